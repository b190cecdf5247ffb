// How fast the null device records draws: 10,000 quads of two triangles per iteration, with the state a 2D
// quad sets around each draw, and with the vertices kept.
#include "platform/null/NullDevice.h"

#include <benchmark/benchmark.h>

namespace {

struct Vertex {
    float x, y, z;
    DWORD colour;
    float u, v;
};

const Vertex Quad[4] = {
    {-1, 1, 1, 0xFFFFFFFF, 0, 0}, {-1, -1, 1, 0xFFFFFFFF, 0, 1}, {1, -1, 1, 0xFFFFFFFF, 1, 1}, {1, 1, 1, 0xFFFFFFFF, 1, 0}};

constexpr int Draws = 10000;

class Device {
public:
    Device()
    {
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = 800;
        parameters.BackBufferHeight = 600;
        parameters.EnableAutoDepthStencil = 1;
        parameters.AutoDepthStencilFormat = D3DFMT_D24X8;
        Graphics.Factory().CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                        &Interface);
        Null = Graphics.Device();
        Interface->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &Texture, nullptr);
    }
    ~Device()
    {
        Interface->SetTexture(0, nullptr);
        Texture->Release();
        Interface->Release();
    }
    NullGraphics Graphics;
    GraphicsDevice* Interface = nullptr;
    NullDevice* Null = nullptr;
    GraphicsTexture* Texture = nullptr;
};

// Only the draw calls, inside one scene.
void BM_NullDevice10000Draws(benchmark::State& state)
{
    Device device;
    GraphicsDevice* d = device.Interface;
    d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    for (auto _ : state) {
        device.Null->Log().ClearCalls();
        d->BeginScene();
        for (int i = 0; i < Draws; i++)
            d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, Quad, sizeof(Vertex));
        d->EndScene();
        benchmark::DoNotOptimize(device.Null->Log().Draws.data());
    }
    state.SetItemsProcessed(state.iterations() * Draws);
}
BENCHMARK(BM_NullDevice10000Draws)->Unit(benchmark::kMillisecond);

// Each draw as a 2D quad makes it: sampler addressing, texture, cull and z states, its own scene pair, and the
// states set back afterwards (about a dozen calls a draw, each state change copying a part of the state).
void BM_NullDevice10000QuadsWithStates(benchmark::State& state)
{
    Device device;
    GraphicsDevice* d = device.Interface;
    for (auto _ : state) {
        device.Null->Log().ClearCalls();
        d->BeginScene();
        for (int i = 0; i < Draws; i++) {
            d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            d->SetTexture(0, device.Texture);
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            d->SetRenderState(D3DRS_ZENABLE, 0);
            d->BeginScene();
            d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, Quad, sizeof(Vertex));
            d->EndScene();
            d->SetRenderState(D3DRS_ZENABLE, 1);
            d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
            d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        }
        d->EndScene();
        benchmark::DoNotOptimize(device.Null->Log().Draws.data());
    }
    state.SetItemsProcessed(state.iterations() * Draws);
}
BENCHMARK(BM_NullDevice10000QuadsWithStates)->Unit(benchmark::kMillisecond);

// The draws with their vertices kept.
void BM_NullDevice10000DrawsKeepingVertices(benchmark::State& state)
{
    Device device;
    GraphicsDevice* d = device.Interface;
    device.Null->Log().KeepVertices = true;
    d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    for (auto _ : state) {
        device.Null->Log().ClearCalls();
        d->BeginScene();
        for (int i = 0; i < Draws; i++)
            d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, Quad, sizeof(Vertex));
        d->EndScene();
        benchmark::DoNotOptimize(device.Null->Log().Draws.data());
    }
    state.SetItemsProcessed(state.iterations() * Draws);
}
BENCHMARK(BM_NullDevice10000DrawsKeepingVertices)->Unit(benchmark::kMillisecond);

} // namespace
