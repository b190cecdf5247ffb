// Benchmarks of the ground on a 513 x 513 grid: the height query per call, inside and outside the grid, and a
// frame of chunks, ten casters' shadows and grass at the centre, on the null device and on OpenGL at 800 x 600.
#include "engine/Engine.h"
#include "engine/Ground.h"
#include "engine/Level.h"
#include "engine/Renderer.h"
#include "engine/SceneObject.h"
#include "platform/GraphicsDevice.h"
#include "platform/SystemClock.h"
#include "platform/gl/PresentPacer.h"
#include "platform/null/NullBackends.h"
#include "tools/ModelWriter.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void PutInt32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(std::uint32_t(value) >> shift));
}

// A 513 x 513 ground of rolling heights with a 512 x 512 colour map, read from a terrain block.
template <typename G = Ground>
std::unique_ptr<G> MakeGround(::Level* level = nullptr)
{
    const int n = 513;
    const int m = 512;
    std::vector<std::uint8_t> block(512, 0);
    PutInt32(block, n);
    std::uint32_t seed = 1;
    for (int i = 0; i < n * n; ++i) {
        seed = seed * 1103515245u + 12345u;
        block.push_back(std::uint8_t(100 + (seed >> 16) % 50));
    }
    block.insert(block.end(), std::size_t(n) * n, 0x80);
    block.insert(block.end(), 512, 0);
    PutInt32(block, m);
    block.insert(block.end(), std::size_t(m) * m * 4, 0x60);
    block.insert(block.end(), 512, 0);
    block.insert(block.end(), std::size_t(m) * m, 255);
    block.insert(block.end(), 512, 0);
    std::FILE* file = std::tmpfile();
    std::fwrite(block.data(), 1, block.size(), file);
    std::fseek(file, 0, SEEK_SET);
    auto ground = std::make_unique<G>(level);
    ground->Load(file);
    std::fclose(file);
    return ground;
}

std::vector<float> Positions(float low, float high)
{
    std::vector<float> out(8192);
    std::uint32_t seed = 7;
    for (float& p : out) {
        seed = seed * 1103515245u + 12345u;
        p = low + (high - low) * float((seed >> 8) & 0xFFFF) / 65536.0f;
    }
    return out;
}

void HeightAtInside(benchmark::State& state)
{
    std::unique_ptr<Ground> ground = MakeGround();
    const std::vector<float> p = Positions(0.0f, 511.9f);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ground->HeightAt(p[i], p[i + 1]));
        i = (i + 2) & 8191;
    }
}
BENCHMARK(HeightAtInside);

void HeightAtOutside(benchmark::State& state)
{
    std::unique_ptr<Ground> ground = MakeGround();
    const std::vector<float> p = Positions(-600.0f, -1.0f);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ground->HeightAt(p[i], p[i + 1]));
        i = (i + 2) & 8191;
    }
}
BENCHMARK(HeightAtOutside);

class ShadowedGround : public Ground {
public:
    using Ground::Ground;
    bool ShadowsOn() const override { return true; }
};

// A scratch folder below /tmp with the casters' model, worked in while the benchmark runs.
class ScratchData {
public:
    ScratchData()
    {
        char folder[] = "/tmp/groundbenchXXXXXX";
        if (::mkdtemp(folder) == nullptr || ::getcwd(previous, sizeof previous) == nullptr ||
            ::chdir(folder) != 0)
            return;
        ::mkdir("objects", 0755);
        ModelWriter model;
        model.MaterialSets.push_back(ModelWriter::PlainMaterialSet("plain"));
        ModelWriterBone root;
        root.Name = "Root";
        model.Bones.push_back(root);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            ModelWriterVertex vertex = ModelWriter::MakeVertex(c[0], 0, c[1], 0, 0);
            ModelWriter::SetInfluence(vertex, 0, 0, 100, c[0], 0, c[1]);
            model.Vertices.push_back(vertex);
        }
        for (const auto& f : {std::vector<int>{0, 1, 2}, std::vector<int>{0, 2, 3}}) {
            ModelWriterFace face;
            for (int i = 0; i < 3; ++i)
                face.Vertices[i] = f[std::size_t(i)];
            model.Faces.push_back(face);
        }
        model.Save("objects/plate.3do");
        // An 800 x 600 window that presents without waiting for the display.
        if (std::FILE* settings = std::fopen("settings.cfg", "wb")) {
            std::fputs("WindowWidth=800;\nWindowHeight=600;\nVSync=FALSE;\nFullScreen=FALSE;\n", settings);
            std::fclose(settings);
        }
    }
    ~ScratchData()
    {
        if (previous[0] != '\0' && ::chdir(previous) != 0)
            std::perror("chdir");
    }

private:
    char previous[4096] = {};
};

// One frame per iteration at the centre of the grid, 20 units up, looking 25 degrees down along +z: the ground
// with the shadows of ten plates ahead, then the grass, inside a scene (and presented on a real device).
void RunGroundFrames(benchmark::State& state, Engine& engine, bool present, NullDevice* recorder = nullptr)
{
    auto level = std::make_unique<Level>(&engine);
    std::unique_ptr<ShadowedGround> ground = MakeGround<ShadowedGround>(level.get());
    for (int i = 0; i < 10; ++i) {
        auto* plate = new SceneObject(&engine);
        level->Adopt(plate);
        plate->SetModel("plate.3do", 1.0f);
        const float x = 246.0f + float(i % 5) * 5.0f;
        const float z = 266.0f + float(i / 5) * 10.0f;
        plate->Placement.position.Set(x, ground->HeightAt(x, z) + 2.0f, z);
        plate->Visible = true;
        level->AddObject(plate);
    }
    Orientation* camera = engine.Renderer->Camera;
    const float pitch = 25.0f * 3.14159f / 180.0f;
    camera->Reset();
    camera->position.Set(256.0f, 20.0f, 256.0f);
    camera->forward.Set(0.0f, -std::sin(pitch), std::cos(pitch));
    camera->up.Set(0.0f, std::cos(pitch), std::sin(pitch));
    engine.Renderer->ApplyCamera();
    IDirect3DDevice9* device = engine.Renderer->Device;
    auto frame = [&] {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000042u, 1.0f, 0);
        ground->Render();
        ground->RenderGrass();
        device->EndScene();
    };
    if (recorder != nullptr) {
        // One recorded frame tells what a frame holds; the timed frames run without the call log, which would
        // grow by every call.
        frame();
        frame();
        recorder->Log().ClearCalls();
        frame();
        int chunks = 0, shadowed = 0, shells = 0, casters = 0;
        for (const DrawRecord& draw : recorder->Log().Draws) {
            const DWORD fvf = draw.State.Fvf();
            chunks += fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2) ? 1 : 0;
            shadowed += fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3) ? 1 : 0;
            shells += fvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1) ? 1 : 0;
            casters += fvf == D3DFVF_XYZ ? 1 : 0;
        }
        state.counters["chunks"] = chunks + shadowed;
        state.counters["shadowMaps"] = shadowed;
        state.counters["casterDraws"] = casters;
        state.counters["grassShells"] = shells;
        recorder->SetLog(nullptr);
    }
    for (auto _ : state) {
        frame();
        if (present)
            engine.Renderer->Present(nullptr);
    }
    ground->Release();
}

void GroundFrameNullDevice(benchmark::State& state)
{
    ScratchData data;
    SystemClock::UseFake(1000);
    {
        NullBackends backends;
        auto engine = std::make_unique<Engine>(&backends);
        if (!engine->Init()) {
            state.SkipWithError("the null engine did not start");
        } else {
            RunGroundFrames(state, *engine, false, backends.Device());
        }
    }
    SystemClock::UseReal();
}
BENCHMARK(GroundFrameNullDevice)->Unit(benchmark::kMicrosecond);

void GroundFrameGl(benchmark::State& state)
{
    ScratchData data;
    SystemClock::UseFake(1000);
    // The frames are measured as the device gives them, not held to the display's refresh.
    PresentPacer::SetWaitingAllowed(false);
    {
        auto engine = std::make_unique<Engine>();
        if (!engine->Init())
            state.SkipWithError("no OpenGL display");
        else
            RunGroundFrames(state, *engine, true);
    }
    SystemClock::UseReal();
}
BENCHMARK(GroundFrameGl)->Unit(benchmark::kMillisecond);

} // namespace
