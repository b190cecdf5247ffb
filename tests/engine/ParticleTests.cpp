// Tests of particles and the engine's pools: emission counts, spawning limits, the update with removal by
// swapping, the lifetime boundary, and the drawing pass on the null recording device.
#include "engine/Particle.h"

#include "engine/Engine.h"
#include "platform/null/NullBackends.h"
#include "tests/support/ScratchFolder.h"
#include "engine/GameClock.h"
#include "engine/Orientation.h"
#include "engine/Renderer.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A particle whose death is chosen by the test and whose updates are counted.
class ScriptedParticle : public Particle {
public:
    explicit ScriptedParticle(::Engine* engine, int id) : Particle(engine), Id(id) {}
    bool Update() override
    {
        ++Updates;
        return Alive;
    }
    void Draw() override { ++Draws; }
    int Id;
    int Updates = 0;
    int Draws = 0;
    bool Alive = true;
};

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemClock::UseFake(50000);
        engine = std::make_unique<Engine>(&backends);
        SeedRandom(1);
    }
    void TearDown() override
    {
        engine.reset();
        SystemClock::UseReal();
    }

    // A pool of plain particles of the given capacity.
    int AddPool(int capacity)
    {
        storage.emplace_back();
        auto& owned = storage.back();
        for (int i = 0; i < capacity; ++i)
            owned.push_back(std::make_unique<Particle>(engine.get()));
        pointers.emplace_back();
        for (auto& p : owned)
            pointers.back().push_back(p.get());
        return engine->AddParticlePool(pointers.back().data(), capacity);
    }

    ScratchFolder folder;
    NullBackends backends;
    std::unique_ptr<Engine> engine;
    std::vector<std::vector<std::unique_ptr<Particle>>> storage;
    std::vector<std::vector<Particle*>> pointers;
};

TEST_F(ParticleTest, ParticlesThisFrameFollowsDetailAndFrameRate)
{
    struct Case {
        int detail;
        float factor;
        float perSecond;
        int expected;
    };
    const Case cases[] = {
        {100, 1.0f, 120.0f, 2},   // 60 fps, 120 per second: two per frame
        {50, 1.0f, 120.0f, 1},    // half detail: one per frame
        {100, 2.0f, 120.0f, 4},   // 30 fps: twice as many per frame
        {100, 1.0f, 60.0f, 1},    // exactly one per frame (fps equal to the rate)
        {0, 1.0f, 120.0f, 0},     // no detail, no particles
        {0, 1.0f, 100000.0f, 0},
        {100, 0.0f, 120.0f, 0},   // before any timing
        {100, 1.0f, 0.0f, 0},
        {-50, 1.0f, 120.0f, 0},   // a negative setting counts as none (no remainder by zero)
        {100, 1.0f, -120.0f, 0},  // a negative rate emits nothing
    };
    for (const Case& c : cases) {
        engine->ParticleDetail = c.detail;
        engine->FrameFactor = c.factor;
        EXPECT_EQ(engine->ParticlesThisFrame(c.perSecond), c.expected)
            << "detail " << c.detail << " factor " << c.factor << " rate " << c.perSecond;
    }
}

TEST_F(ParticleTest, SlowRatesEmitByChance)
{
    engine->ParticleDetail = 100;
    engine->FrameFactor = 1.0f;
    int total = 0;
    const int frames = 30000;
    for (int i = 0; i < frames; ++i)
        total += engine->ParticlesThisFrame(20.0f);  // one every third frame on average
    EXPECT_NEAR(static_cast<double>(total) / frames, 1.0 / 3.0, 0.02);

    engine->ParticleDetail = -7;  // never a division by zero, never a particle
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(engine->ParticlesThisFrame(20.0f), 0);
    engine->ParticleDetail = 100;
    for (int i = 0; i < 1000; ++i)
        ASSERT_LE(engine->ParticlesThisFrame(1e-30f), 1);  // a vanishing rate must not overflow the chance
}

TEST_F(ParticleTest, AbsurdDetailIsCapped)
{
    engine->ParticleDetail = 2000000000;
    engine->FrameFactor = 1.0f;
    EXPECT_EQ(engine->ParticlesThisFrame(60.0f), Engine::kMaxParticleDetail / 100);
    engine->FrameFactor = 500.0f;  // a stalled frame
    EXPECT_LE(engine->ParticlesThisFrame(1e9f), Engine::kEnginePoolSize);
}

TEST_F(ParticleTest, FullPoolAndBadIndexRefuse)
{
    const int pool = AddPool(4096);
    for (int i = 0; i < 4096; ++i)
        ASSERT_NE(engine->SpawnParticle(Vector(0, 0, 0), pool), nullptr);
    EXPECT_EQ(engine->SpawnParticle(Vector(0, 0, 0), pool), nullptr);
    EXPECT_EQ(engine->PoolLive[pool], 4096);
    EXPECT_EQ(engine->SpawnParticle(Vector(0, 0, 0), pool + 1), nullptr);
    EXPECT_EQ(engine->SpawnParticle(Vector(0, 0, 0), -1), nullptr);

    // One dies: the next spawn gets it back.
    SystemClock::AdvanceFake(500);
    Particle* lastSpawned = pointers[0][4095];
    lastSpawned->StartTime = GameClock::Now() - 2000;
    engine->UpdateParticles();
    EXPECT_EQ(engine->PoolLive[pool], 4095);
    EXPECT_EQ(engine->SpawnParticle(Vector(0, 0, 0), pool), lastSpawned);
}

TEST_F(ParticleTest, PoolRegistrationStopsAt1024)
{
    Particle* none[1] = {nullptr};
    for (int i = engine->PoolCount; i < Engine::kMaxPools; ++i)
        ASSERT_EQ(engine->AddParticlePool(none, 0), i);
    EXPECT_EQ(engine->AddParticlePool(none, 0), -1);
    EXPECT_EQ(engine->SpawnParticle(Vector(0, 0, 0), -1), nullptr);
}

TEST_F(ParticleTest, DeadParticleSwapsWithLastAndIsReplacedInTheSamePass)
{
    std::vector<std::unique_ptr<ScriptedParticle>> owned;
    std::vector<Particle*> array;
    for (int i = 0; i < 6; ++i) {
        owned.push_back(std::make_unique<ScriptedParticle>(engine.get(), i));
        array.push_back(owned.back().get());
    }
    const int pool = engine->AddParticlePool(array.data(), 6);
    for (int i = 0; i < 5; ++i)
        engine->SpawnParticle(Vector(0, 0, 0), pool);
    owned[0]->Alive = false;

    engine->UpdateParticles();
    EXPECT_EQ(engine->PoolLive[pool], 4);
    EXPECT_EQ(array[0], owned[4].get());  // the last live one moved into the freed place
    EXPECT_EQ(array[4], owned[0].get());  // the dead one is the next to be handed out
    EXPECT_EQ(owned[4]->Updates, 1);      // and was updated once in this pass
    EXPECT_EQ(owned[5]->Updates, 0);      // never spawned
    EXPECT_EQ(engine->SpawnParticle(Vector(0, 0, 0), pool), owned[0].get());

    // The last live particle dying is simply cut off.
    owned[0]->Alive = true;
    owned[2]->Alive = false;
    engine->UpdateParticles();
    EXPECT_EQ(engine->PoolLive[pool], 4);
    EXPECT_EQ(array[2], owned[0].get());
}

TEST_F(ParticleTest, LifetimeBoundaryAndInterpolation)
{
    const int pool = AddPool(2);
    engine->FrameFactor = 1.0f;
    Particle* p = engine->SpawnParticle(Vector(10, 20, 30), pool);
    ASSERT_NE(p, nullptr);
    p->Lifetime = 1000;
    p->StartSize = 2.0f;
    p->EndSize = 4.0f;
    p->StartColour.Set(1, 0, 0, 1);
    p->EndColour.Set(0, 0, 1, 0);
    p->StartRoll = 10.0f;
    p->RollChange = 90.0f;
    p->Velocity.Set(1, 0, 0);

    SystemClock::AdvanceFake(500);
    ASSERT_TRUE(p->Update());
    EXPECT_FLOAT_EQ(p->Size, 3.0f);
    EXPECT_FLOAT_EQ(p->Roll, 55.0f);
    EXPECT_EQ(p->Colour, PackArgb(0.5f, 0.0f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(p->Position.x, 11.0f);
    EXPECT_FLOAT_EQ(p->Position.y, 20.0f);

    SystemClock::AdvanceFake(500);  // exactly the lifetime: still alive, at its end values
    engine->FrameFactor = 2.0f;
    ASSERT_TRUE(p->Update());
    EXPECT_FLOAT_EQ(p->Size, 4.0f);
    EXPECT_EQ(p->Colour, PackArgb(0, 0, 1, 0));
    EXPECT_FLOAT_EQ(p->Position.x, 13.0f);  // velocity scaled by the frame factor

    SystemClock::AdvanceFake(1);
    EXPECT_FALSE(p->Update());
    EXPECT_FLOAT_EQ(p->Size, 4.0f);  // a dead particle changes nothing

    p->Lifetime = 0;  // no division by zero: a zero lifetime has passed at once
    EXPECT_FALSE(p->Update());
}

TEST_F(ParticleTest, SpinTurnsTheDrawnOffsetNotTheOffset)
{
    const int pool = AddPool(1);
    Particle* p = engine->SpawnParticle(Vector(0, 0, 0), pool);
    p->Offset.Set(1, 0, 0);
    p->Spin = 180.0f;
    SystemClock::AdvanceFake(500);  // half the lifetime: a quarter turn about y
    ASSERT_TRUE(p->Update());
    EXPECT_FLOAT_EQ(p->Offset.x, 1.0f);
    EXPECT_NEAR(p->Position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(p->Position.z), 1.0f, 1e-5f);
}

TEST_F(ParticleTest, ResetRestoresDefaultsAndStopsAReusedParticle)
{
    const int pool = AddPool(1);
    Particle* p = engine->SpawnParticle(Vector(1, 2, 3), pool);
    p->Velocity.Set(5, 5, 5);
    p->Offset.Set(1, 1, 1);
    p->SourceBlend = 2;
    p->Lifetime = 10;
    SystemClock::AdvanceFake(20);
    engine->UpdateParticles();
    ASSERT_EQ(engine->PoolLive[pool], 0);

    Particle* again = engine->SpawnParticle(Vector(4, 5, 6), pool);
    ASSERT_EQ(again, p);
    EXPECT_EQ(p->SourceBlend, 5);
    EXPECT_EQ(p->DestBlend, 6);
    EXPECT_EQ(p->Lifetime, 1000);
    EXPECT_EQ(p->StartTime, GameClock::Now());
    EXPECT_FLOAT_EQ(p->StartSize, 1.0f);
    EXPECT_FLOAT_EQ(p->EndSize, 0.0f);
    EXPECT_FLOAT_EQ(p->EndColour.a, 0.0f);
    EXPECT_FLOAT_EQ(p->SpinAxis.y, 1.0f);
    EXPECT_GE(p->StartRoll, 0.0f);
    EXPECT_LT(p->StartRoll, 360.0f);
    EXPECT_FLOAT_EQ(p->Velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(p->Offset.x, 0.0f);
    EXPECT_FLOAT_EQ(p->Origin.x, 4.0f);
}

TEST_F(ParticleTest, ResetEmptiesEveryPool)
{
    const int a = AddPool(8);
    const int b = AddPool(8);
    engine->SpawnParticle(Vector(0, 0, 0), a);
    engine->SpawnParticle(Vector(0, 0, 0), b);
    engine->SpawnParticle(Vector(0, 0, 0), b);
    engine->Reset();
    EXPECT_EQ(engine->PoolLive[a], 0);
    EXPECT_EQ(engine->PoolLive[b], 0);
    EXPECT_FLOAT_EQ(engine->FrameFactor, 0.01f);
}

TEST(ParticleDrawTest, FarDistanceAndTheDrawPass)
{
    ScratchFolder folder;
    SystemClock::UseFake(1000);
    NullBackends backends;
    {
        Engine engine(&backends);
        ASSERT_TRUE(engine.Init());
        engine.Renderer->Camera->position.Set(10.0f, 0.0f, 0.0f);
        engine.FrameFactor = 1.0f;

        // Exactly at the far distance is accepted, a hair beyond is refused.
        EXPECT_NE(engine.SpawnParticle(Vector(10.0f, 100.0f, 0.0f), engine.FlarePool), nullptr);
        EXPECT_EQ(engine.SpawnParticle(Vector(10.0f, 100.01f, 0.0f), engine.FlarePool), nullptr);
        EXPECT_NE(engine.SpawnParticle(Vector(10.0f, 0.0f, 5.0f), engine.FlamePool), nullptr);
        EXPECT_NE(engine.SpawnParticle(Vector(11.0f, 0.0f, 5.0f), engine.FlamePool), nullptr);
        EXPECT_EQ(engine.PoolLive[engine.FlarePool], 1);
        EXPECT_EQ(engine.PoolLive[engine.FlamePool], 2);

        DeviceLog& calls = backends.Device()->Log();
        calls.ClearCalls();
        engine.Renderer->Device->BeginScene();
        engine.DrawParticles();
        engine.Renderer->Device->EndScene();
        EXPECT_EQ(engine.ParticlesDrawn, 3);
        EXPECT_EQ(calls.DrawCount(), 3);  // one billboard each
        // Fog is off and blending on while they are drawn; afterwards blending is off and fog on, also in a
        // level that had no fog.
        for (const DrawRecord& draw : calls.Draws) {
            EXPECT_EQ(draw.State.RenderState(D3DRS_FOGENABLE), 0u);
            EXPECT_EQ(draw.State.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
        }
        EXPECT_EQ(calls.LastRenderState(D3DRS_FOGENABLE), 1u);
        EXPECT_EQ(calls.LastRenderState(D3DRS_ALPHABLENDENABLE), 0u);
    }
    SystemClock::UseReal();
}

} // namespace
