// The game particle kinds and their pools, and the world effects the application offers to game objects:
// explosion and magic bursts, coloured lights, area damage and the follow camera.
#include "engine/Engine.h"
#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/Particle.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"
#include "tests/support/WorldFixtures.h"
#include "tests/support/WorldHarness.h"
#include "world/GameParticles.h"
#include "world/WorldEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <typeinfo>

namespace {

// The clock is a fake one that starts at 100000 ms, so the game clock reads 0 when the engine is made.
struct FakeClock {
    FakeClock() { SystemClock::UseFake(100000); }
    ~FakeClock() { SystemClock::UseReal(); }
};

class WorldEffects : public ::testing::Test {
protected:
    WorldEffects() : Pools(World.App) {
        World.App.FrameFactor = 1.0f;
        World.App.ParticleDetail = 100;
        SeedRandom(7);
    }

    FakeClock Clock;
    WorldHarness World;
    GamePools Pools;
};

TEST_F(WorldEffects, GamePoolsFollowTheEnginePoolsWithTheirKindsAndCapacities) {
    ASSERT_TRUE(World.Started);
    MyEngine& app = World.App;
    const struct {
        int Pool;
        int Capacity;
        const std::type_info& Kind;
    } pools[] = {
        {app.WavePool, 128, typeid(WaveParticle)},       {app.RavenPool, 128, typeid(RavenParticle)},
        {app.LightPool, 128, typeid(LightParticle)},     {app.FeatherPool, 128, typeid(FeatherParticle)},
        {app.EmberPool, 256, typeid(EmberParticle)},
    };
    const int firstGamePool = std::max(app.FlarePool, app.FlamePool) + 1;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pools[i].Pool, firstGamePool + i);
        EXPECT_EQ(app.PoolCapacity[pools[i].Pool], pools[i].Capacity);
        EXPECT_EQ(app.PoolLive[pools[i].Pool], 0);
        Particle* first = app.ParticlePools[pools[i].Pool][0];
        Particle* last = app.ParticlePools[pools[i].Pool][pools[i].Capacity - 1];
        EXPECT_EQ(typeid(*first), pools[i].Kind);
        EXPECT_NE(first, last);
        EXPECT_EQ(static_cast<GroundParticle*>(last)->App, &app);
    }
}

}  // namespace
