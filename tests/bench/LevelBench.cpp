// Level benchmark: 1,000 live objects (moving, with a small skinned model) and 500 shots, one Update plus the
// level's draw on the null device per frame, with the heap allocations of each frame counted through a
// replaced global operator new.
#include "engine/Actor.h"
#include "engine/Engine.h"
#include "engine/Level.h"
#include "engine/Pickup.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"
#include "platform/null/NullBackends.h"
#include "tests/bench/CountedAllocations.h"
#include "tools/ModelWriter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>


namespace {

// Side length of the square play area; every object, shot and pickup is placed in [0, kWorld) on x
// and z.
const float kWorld = 512.0f;

// Moves a coordinate that has left [0, kWorld) back in by one side length, so -1 becomes 511 and
// 513 becomes 1; only one step is taken, so 1030 would come back as 518, still outside.
float Wrap(float v) { return v < 0.0f ? v + kWorld : (v >= kWorld ? v - kWorld : v); }

// A unit cube on one bone: 8 vertices, 12 faces.
void WriteCube(const char* path)
{
    ModelWriter model;
    model.MaterialSets.push_back(ModelWriter::PlainMaterialSet("cube"));
    ModelWriterBone root;
    root.Name = "Root";
    model.Bones.push_back(root);
    for (int i = 0; i < 8; ++i) {
        // Bits of i pick the corner: bit 0 sets x, bit 1 sets y, bit 2 sets z, so i = 6 gives
        // (-0.5, 1, 0.5); the cube stands on y = 0 rather than being centred on it.
        const float x = (i & 1) ? 0.5f : -0.5f, y = (i & 2) ? 1.0f : 0.0f, z = (i & 4) ? 0.5f : -0.5f;
        // Texture coordinates come from x and z shifted by 0.5, mapping the cube's [-0.5, 0.5]
        // span onto [0, 1].
        ModelWriterVertex v = ModelWriter::MakeVertex(x, y, z, x + 0.5f, z + 0.5f);
        // Every vertex hangs on bone 0 alone with weight 100, its offset being its own position
        // since the root bone is left at the origin.
        ModelWriter::SetInfluence(v, 0, 0, 100, x, y, z);
        model.Vertices.push_back(v);
    }
    // Triangles index the eight corners from the loop above, two per side of the cube.
    const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                              {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    for (const auto& f : faces) {
        ModelWriterFace face;
        face.Vertices[0] = f[0];
        face.Vertices[1] = f[1];
        face.Vertices[2] = f[2];
        model.Faces.push_back(face);
    }
    // The path is relative, so this writes under whatever folder is current; Scene changes into
    // its temporary folder first.
    model.Save(path);
}

// Wanders under a steady thrust, kept inside the level's square.
class Wanderer : public Actor {
public:
    explicit Wanderer(Engine* app) : Actor(app) {}
    void PreUpdate() override
    {
        // Only x and z are wrapped; height is left to the engine.
        Placement.position.x = Wrap(Placement.position.x);
        Placement.position.z = Wrap(Placement.position.z);
    }
};

// A shot that flies above the objects (so it never hits one) and wraps around the square.
class Circler : public Projectile {
public:
    explicit Circler(Engine* app) : Projectile(app) {}
    void PreUpdate() override
    {
        Placement.position.x = Wrap(Placement.position.x);
        Placement.position.z = Wrap(Placement.position.z);
    }
};

class BenchLevel : public Level {
public:
    explicit BenchLevel(::Engine* engine) : Level(engine) {}
    // Only kind 0 yields a shot; any other kind returns nullptr, which the scene setup treats as
    // fatal.
    Projectile* CreateProjectile(int kind) override { return kind == 0 ? new Circler(Engine) : nullptr; }
};

// Scales Random() by 32767 onto [low, high]: 0 gives low, 32767 gives high, and 16384 with (0,
// 512) gives about 256.0.
float Uniform(float low, float high) { return low + (high - low) * static_cast<float>(Random()) / 32767.0f; }

struct Scene {
    Scene()
    {
        // mkdtemp rewrites the XXXXXX in place, which is why this is a writable char array and not
        // a string literal.
        char folder[] = "/tmp/levelbench.XXXXXX";
        if (::mkdtemp(folder) == nullptr || ::chdir(folder) != 0)
            std::abort();
        ::mkdir("objects", 0755);
        WriteCube("objects/cube.3do");
        // The fake clock is installed before the engine is made, so the engine starts on fake
        // time.
        SystemClock::UseFake(1000);
        engine = std::make_unique<Engine>(&backends);
        if (!engine->Init())
            std::abort();
        engine->FrameFactor = 1.0f;
        engine->Renderer->FarClip = 200.0f;
        engine->Renderer->Camera->position.Set(256.0f, 30.0f, 100.0f);
        level = new BenchLevel(engine.get());
        engine->World = level;
        // A fixed seed makes the placements, headings and thrusts the same in every process.
        SeedRandom(1);
        for (int i = 0; i < 1000; ++i) {
            auto* object = new Wanderer(engine.get());
            level->Adopt(object);
            object->SetModel("cube.3do", 1.0f);
            object->Placement.position.Set(Uniform(0, kWorld), 0.0f, Uniform(0, kWorld));
            object->Placement.Yaw(Uniform(0, 360));
            // Each object drifts with a thrust of at most 0.003 on x and z and none upward.
            object->Thrust.Set(Uniform(-0.003f, 0.003f), 0.0f, Uniform(-0.003f, 0.003f));
            level->AddObject(object);
        }
        for (int i = 0; i < 500; ++i) {
            Orientation aim;
            aim.Yaw(Uniform(0, 360));
            aim.position.Set(Uniform(0, kWorld), 10.0f, Uniform(0, kWorld));
            // Kind 0 goes through BenchLevel::CreateProjectile, so each shot here is a Circler.
            Projectile* shot = level->SpawnProjectile(&aim, 0, nullptr);
            if (shot == nullptr)
                std::abort();
            shot->SpeedFactor = 0.5f;
        }
        for (int i = 0; i < 20; ++i) {
            auto* item = new Pickup(engine.get());
            level->Adopt(item);
            item->SetModel("cube.3do", 0.5f);
            item->Placement.position.Set(Uniform(0, kWorld), 20.0f, Uniform(0, kWorld));
            level->AddPickup(item);
        }
    }
    ~Scene() { SystemClock::UseReal(); }

    // One frame: the level update, then its pre-render and render passes inside a single scene
    // pair.
    void Frame()
    {
        level->Update();
        IDirect3DDevice9* device = engine->Renderer->Device;
        device->BeginScene();
        level->PreRender();
        level->Render();
        device->EndScene();
    }

    NullBackends backends;
    std::unique_ptr<Engine> engine;
    BenchLevel* level = nullptr;  // owned by the engine
};

Scene& TheScene()
{
    // Built on first use and never deleted, so both benchmarks share one scene and the second
    // continues from wherever the first left it.
    static Scene* scene = new Scene();  // kept to the end of the program
    return *scene;
}

void Run(benchmark::State& state, bool recorder)
{
    Scene& scene = TheScene();
    NullDevice* device = scene.backends.Device();
    // Without the recorder the device's log is detached by passing nullptr; with it, the device is
    // pointed back at its own log.
    device->SetLog(recorder ? &device->Log() : nullptr);
    // The log is emptied after each warm-up frame so measured frames start with no recorded calls.
    for (int i = 0; i < 20; ++i) {  // into the steady state
        scene.Frame();
        device->Log().ClearCalls();
    }
    long long allocated = 0;
    long long draws = 0;
    for (auto _ : state) {
        // Only allocations made inside Frame are counted; the log reading and clearing below fall
        // outside both the count and the timing.
        const long long before = CountedAllocations::Count();
        scene.Frame();
        allocated += CountedAllocations::Count() - before;
        state.PauseTiming();
        draws += device->Log().DrawCount();
        device->Log().ClearCalls();
        state.ResumeTiming();
    }
    // Totals are averaged over iterations, e.g. 300 allocations over 100 frames gives 3 per frame.
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(allocated) / frames;
    state.counters["objects"] = scene.level->ObjectCount;
    state.counters["projectiles"] = scene.level->ProjectileCount;
    int visible = 0;
    // Visibility is read once after the loop, so it reflects the last frame only.
    for (int i = 0; i < scene.level->ObjectCount; ++i)
        visible += scene.level->Objects[i]->Visible ? 1 : 0;
    state.counters["visible_objects"] = visible;
    if (recorder)
        state.counters["draws_per_frame"] = static_cast<double>(draws) / frames;
    // The log is reattached, so the scene is left with the device recording whichever variant ran.
    device->SetLog(&device->Log());
}

// The engine alone: the device's call recorder detached.
void BM_LevelFrame(benchmark::State& state) { Run(state, false); }
// With the null device recording every call (its own records allocate).
void BM_LevelFrameRecorded(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelFrameRecorded)->Unit(benchmark::kMillisecond);

} // namespace
