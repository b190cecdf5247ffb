// Benchmark of the particle pass: 4096 live particles updated and drawn as billboards each frame, on the null
// recording device and (when a display is there) on the OpenGL device.
#include "engine/Engine.h"
#include "engine/Particle.h"
#include "engine/Renderer.h"
#include "platform/GraphicsDevice.h"
#include "platform/SystemClock.h"
#include "platform/gl/PresentPacer.h"
#include "platform/null/NullBackends.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

const int kLive = 4096;

// Fills the flare pool with particles that outlive the run, spread in front of the camera.
void FillFlares(Engine& engine)
{
    for (int i = 0; i < kLive; ++i) {
        Particle* p = engine.SpawnParticle(Vector(static_cast<float>(i % 64) * 0.1f - 3.2f,
                                                  static_cast<float>(i / 64) * 0.1f - 3.2f, 10.0f),
                                           engine.FlarePool);
        if (p == nullptr)
            return;
        p->Lifetime = 1 << 30;
        p->Velocity.Set(0.0f, 0.001f, 0.0f);
        p->Spin = (i % 3) == 0 ? 90.0f : 0.0f;
        p->RollChange = 45.0f;
    }
}

// One frame per iteration: the particle pass inside a scene, then (on a real device) the present that
// flushes it; the null device's call log is emptied between frames, outside the timing.
void RunFrames(benchmark::State& state, Engine& engine, NullDevice* recorder, bool present)
{
    FillFlares(engine);
    engine.FrameFactor = 1.0f;
    IDirect3DDevice9* device = engine.Renderer->Device;
    for (auto _ : state) {
        device->BeginScene();
        engine.DrawParticles();
        device->EndScene();
        if (present)
            engine.Renderer->Present(nullptr);
        SystemClock::AdvanceFake(16);
        if (recorder != nullptr) {
            state.PauseTiming();
            recorder->Log().ClearCalls();
            state.ResumeTiming();
        }
    }
    state.counters["live"] = static_cast<double>(engine.ParticlesDrawn);
    state.counters["particles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kLive, benchmark::Counter::kIsRate);
}

void BM_Particles4096_NullDevice(benchmark::State& state)
{
    SystemClock::UseFake(1000);
    NullBackends backends;
    auto engine = std::make_unique<Engine>(&backends);
    if (!engine->Init()) {
        state.SkipWithError("the null engine did not start");
        return;
    }
    RunFrames(state, *engine, backends.Device(), false);
    engine.reset();
    SystemClock::UseReal();
}
BENCHMARK(BM_Particles4096_NullDevice)->Unit(benchmark::kMicrosecond);

// The update alone (movement, spin, size and colour), without drawing.
void BM_Particles4096_UpdateOnly(benchmark::State& state)
{
    SystemClock::UseFake(1000);
    NullBackends backends;
    auto engine = std::make_unique<Engine>(&backends);
    if (!engine->Init()) {
        state.SkipWithError("the null engine did not start");
        return;
    }
    FillFlares(*engine);
    engine->FrameFactor = 1.0f;
    for (auto _ : state) {
        engine->UpdateParticles();
        SystemClock::AdvanceFake(16);
    }
    state.counters["live"] = static_cast<double>(engine->PoolLive[engine->FlarePool]);
    engine.reset();
    SystemClock::UseReal();
}
BENCHMARK(BM_Particles4096_UpdateOnly)->Unit(benchmark::kMicrosecond);

void BM_Particles4096_Gl(benchmark::State& state)
{
    ::setenv("ALSOFT_DRIVERS", "null", 1);
    SystemClock::UseFake(1000);
    // The frames are measured as the device gives them, not held to the display's refresh.
    PresentPacer::SetWaitingAllowed(false);
    auto engine = std::make_unique<Engine>();
    if (!engine->Init()) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    RunFrames(state, *engine, nullptr, true);
    engine.reset();
    SystemClock::UseReal();
}
BENCHMARK(BM_Particles4096_Gl)->Unit(benchmark::kMicrosecond);

} // namespace
