// The game particle kinds and their pools, and the world effects the application offers to game objects:
// explosion and magic bursts, coloured lights, area damage and the follow camera.
#include "engine/Engine.h"
#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/Particle.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"
#include "tests/support/FakeClock.h"
#include "tests/support/WorldFixtures.h"
#include "tests/support/WorldHarness.h"
#include "engine/Actor.h"
#include "engine/Level.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "world/GameLevel.h"
#include "world/GameParticles.h"
#include "world/Player.h"
#include "world/WorldEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

// Each test gets a started harness world that runs at frame factor 1 with detail 100, a seeded
// generator and a flat terrain. Members are built in declaration order, so the fake clock exists
// before the harness makes the engine, and World is built before Pools reads World.App.
class WorldEffects : public ::testing::Test {
protected:
    WorldEffects() : Pools(World.App) {
        App.FrameFactor = 1.0f;
        App.ParticleDetail = 100;
        SeedRandom(7);
        // Tests that read ground heights first assert Flat, so a failed terrain load shows up as a
        // failed assertion rather than as wrong heights.
        Flat = LoadFlatTerrain(World.Level->Terrain, 33, 20);  // height 2.0 over 0..32
    }

    // The slots handed out are the first Live(pool) entries of the pool's array, so At counts from
    // the oldest handed-out slot and Newest is the slot at Live minus one.
    int Live(int pool) const { return Pools.Live(pool); }
    // The particle the pool handed out last.
    Particle* Newest(int pool) const { return App.ParticlePools[pool][Live(pool) - 1]; }
    Particle* At(int pool, int index) const { return App.ParticlePools[pool][index]; }

    // Only the position is set; the rest of the frame keeps Orientation's defaults.
    static Orientation FrameAt(float x, float y, float z) {
        Orientation frame;
        frame.position.Set(x, y, z);
        return frame;
    }

    FakeClock Clock{100000};  // so the game clock reads 0 when the engine is made
    WorldHarness World;
    MyEngine& App = World.App;
    GamePools Pools;
    bool Flat = false;
};

// An actor that keeps what each hit carried.
class HitRecorder : public Actor {
public:
    explicit HitRecorder(Engine* app) : Actor(app) {}
    // The shot's fields are copied at hit time because area damage reuses one shot for every hit
    // and rewrites it between calls. The call then goes on to Actor::OnHit, so health still drops
    // as usual.
    void OnHit(Projectile* shot) override {
        ++Hits;
        LastShot = shot;
        LastDamage = shot->Damage;
        LastOwner = shot->Owner;
        LastKind = shot->Kind;
        Actor::OnHit(shot);
    }
    int Hits = 0;
    Projectile* LastShot = nullptr;
    float LastDamage = 0.0f;
    Actor* LastOwner = nullptr;
    int LastKind = -1;
};

// Replays the draws of an explosion at full rounds and returns how many embers it makes; the generator is
// left where the explosion leaves it.
int ReplayExplosion(int rounds) {
    // Each round draws one coin; an even coin makes an ember and takes five more draws, then the
    // fire takes five. A round with an ember uses 11 draws and one without uses 6. This order must
    // match SpawnExplosion draw for draw, or the check on the next draw fails.
    int embers = 0;
    for (int round = 0; round < rounds; ++round) {
        if (Random() % 2 == 0) {
            ++embers;
            for (int i = 0; i < 5; ++i)  // the reset's roll, the lifetime, the throw in x, y, z
                Random();
        }
        for (int i = 0; i < 5; ++i)      // the fire: the reset's roll, the throw, the roll over its life
            Random();
    }
    return embers;
}

// Replays a magic burst: how many embers and green fires it makes.
void ReplayMagicBurst(int rounds, int* embers, int* fires) {
    *embers = *fires = 0;
    // Each round takes six raven draws, then a one-in-four coin for an ember (plus four draws),
    // then a one-in-two coin for a fire (plus five). A round therefore uses between 8 and 17
    // draws.
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < 6; ++i)      // the raven: the reset's roll, x, y, z, its spin, its lifetime
            Random();
        if (Random() % 4 == 0) {
            ++*embers;
            for (int i = 0; i < 4; ++i)  // the reset's roll, the throw
                Random();
        }
        if (Random() % 2 == 0) {
            ++*fires;
            for (int i = 0; i < 5; ++i)
                Random();
        }
    }
}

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
    // The game pools follow directly after the later of the engine's own two pools, in the order
    // wave, raven, light, feather, ember.
    const int firstGamePool = std::max(app.FlarePool, app.FlamePool) + 1;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pools[i].Pool, firstGamePool + i);
        EXPECT_EQ(app.PoolCapacity[pools[i].Pool], pools[i].Capacity);
        EXPECT_EQ(app.PoolLive[pools[i].Pool], 0);
        // Checking only the first and last slot shows that the whole capacity was filled with
        // distinct objects. The cast of the last slot assumes every game kind derives from
        // GroundParticle.
        Particle* first = app.ParticlePools[pools[i].Pool][0];
        Particle* last = app.ParticlePools[pools[i].Pool][pools[i].Capacity - 1];
        EXPECT_EQ(typeid(*first), pools[i].Kind);
        EXPECT_NE(first, last);
        EXPECT_EQ(static_cast<GroundParticle*>(last)->App, &app);
    }
}

// There is one round for each 5 points of detail, in whole rounds: 25 gives 5 and 200 gives 40. A
// detail of 4 rounds down to 0, and zero or negative detail also gives 0. The single ring is made
// whatever the detail.
TEST_F(WorldEffects, AnExplosionMakesItsRoundsOfFireAndEmbersAndOneRingByDetail) {
    const struct {
        int Detail;
        int Rounds;
    } cases[] = {{100, 20}, {25, 5}, {200, 40}, {4, 0}, {0, 0}, {-30, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Detail);
        App.Reset();
        App.ParticleDetail = c.Detail;
        // The test seeds, replays the draws and records the draw that follows, then seeds again
        // and spawns. If the draw after the spawn equals the recorded one, the spawn made exactly
        // the replayed draws.
        SeedRandom(1234);
        const int embers = ReplayExplosion(c.Rounds);
        const int next = Random();
        SeedRandom(1234);
        App.SpawnExplosion(FrameAt(16, 10, 16), 0);
        EXPECT_EQ(Live(App.FlamePool), c.Rounds);
        EXPECT_EQ(Live(App.EmberPool), embers);
        EXPECT_EQ(Live(App.WavePool), 1);
        EXPECT_EQ(Random(), next);  // the same draws in the same order
        // With 20 fair coins, a count from 4 to 16 is expected, so a result outside that range
        // points to a coin that is not even.
        if (c.Rounds == 20) {
            EXPECT_GT(embers, 3);
            EXPECT_LT(embers, 17);
        }
    }

    App.Reset();
    App.ParticleDetail = 100;
    App.SpawnExplosion(FrameAt(16, 10, 16), 0);
    ASSERT_GT(Live(App.EmberPool), 0);
    for (int i = 0; i < Live(App.EmberPool); ++i) {
        const EmberParticle* ember = static_cast<EmberParticle*>(At(App.EmberPool, i));
        EXPECT_GE(ember->Lifetime, 1000);
        EXPECT_LT(ember->Lifetime, 4000);
        EXPECT_FLOAT_EQ(ember->StartSize, 1.0f);
        EXPECT_FLOAT_EQ(ember->EndSize, 0.3f);
        EXPECT_FLOAT_EQ(ember->EndColour.a, 1.0f);
        EXPECT_EQ(ember->DestBlend, 2);
        EXPECT_GE(ember->Offset.y, 0.0f);
        EXPECT_LE(std::fabs(ember->Offset.x), 0.5f);
        // The velocity is a tenth of the offset, so each ember flies outward from the point where
        // it starts.
        EXPECT_FALSE(ember->Velocity.Differs(Vector(ember->Offset.x * 0.1f, ember->Offset.y * 0.1f,
                                                    ember->Offset.z * 0.1f)));
        EXPECT_EQ(ember->Kind, EmberParticle::KindFire);
        EXPECT_TRUE(ember->KeepBurning);
    }
    for (int i = 0; i < Live(App.FlamePool); ++i) {
        const Particle* fire = At(App.FlamePool, i);
        EXPECT_EQ(fire->Lifetime, 1500);
        EXPECT_FLOAT_EQ(fire->EndSize, 3.0f);
        EXPECT_GE(fire->RollChange, -360.0f);
        EXPECT_LT(fire->RollChange, 360.0f);
        // A fire with a zero offset has no direction to be thrown along, so only fires with an
        // offset are held to speed 0.02.
        if (fire->Offset.Length() > 0.0f) {
            EXPECT_NEAR(fire->Velocity.Length(), 0.02f, 1e-6f);
        }
    }
    EXPECT_FLOAT_EQ(Newest(App.WavePool)->Offset.y, 0.2f);
}

TEST_F(WorldEffects, EmbersOfKindTwoDieOnLandingAndBurnAgainWhenALaterExplosionReusesThem) {
    // Embers of this kind must come out with KeepBurning false.
    App.SpawnExplosion(FrameAt(16, 10, 16), MyEngine::ExplosionEmbersDie);
    const int embers = Live(App.EmberPool);
    ASSERT_GT(embers, 0);
    for (int i = 0; i < embers; ++i)
        EXPECT_FALSE(static_cast<EmberParticle*>(At(App.EmberPool, i))->KeepBurning);
    App.Reset();
    // After Reset, the same slots are handed out again. This explosion must set KeepBurning back
    // to true, or the flag left by the last user would stay.
    App.SpawnExplosion(FrameAt(16, 10, 16), 0);
    ASSERT_GT(Live(App.EmberPool), 0);
    for (int i = 0; i < Live(App.EmberPool); ++i)
        EXPECT_TRUE(static_cast<EmberParticle*>(At(App.EmberPool, i))->KeepBurning);
}

TEST_F(WorldEffects, AMagicBurstMakesRavensGreenEmbersAndFireAndItsRingAtOneHeight) {
    SeedRandom(77);
    int embers = 0, fires = 0;
    ReplayMagicBurst(20, &embers, &fires);
    const int next = Random();
    SeedRandom(77);
    App.SpawnMagicBurst(FrameAt(16, 10, 16));
    // Twenty ravens at detail 100 matches the explosion's twenty rounds.
    EXPECT_EQ(Live(App.RavenPool), 20);
    EXPECT_EQ(Live(App.EmberPool), embers);
    EXPECT_EQ(Live(App.FlamePool), fires);
    EXPECT_EQ(Live(App.WavePool), 1);
    EXPECT_EQ(Random(), next);
    for (int i = 0; i < Live(App.RavenPool); ++i) {
        const Particle* raven = At(App.RavenPool, i);
        EXPECT_FALSE(raven->SpinAxis.Differs(Vector(0, 1, 0)));
        EXPECT_GE(raven->Spin, -500.0f);
        EXPECT_LT(raven->Spin, 500.0f);
        EXPECT_GE(raven->Lifetime, 4000);
        EXPECT_LT(raven->Lifetime, 6000);
        EXPECT_LE(std::fabs(raven->Offset.y), 0.25f);
        if (raven->Offset.Length() > 0.0f) {
            EXPECT_NEAR(raven->Velocity.Length(), 0.02f, 1e-6f);
        }
    }
    for (int i = 0; i < Live(App.EmberPool); ++i) {
        const EmberParticle* ember = static_cast<EmberParticle*>(At(App.EmberPool, i));
        EXPECT_EQ(ember->Kind, EmberParticle::KindMagicFire);
        EXPECT_TRUE(ember->KeepBurning);
        // The burst leaves each ember with the lifetime its reset gave it.
        EXPECT_EQ(ember->Lifetime, 1000);  // the reset's
    }
    for (int i = 0; i < Live(App.FlamePool); ++i)
        EXPECT_FLOAT_EQ(At(App.FlamePool, i)->StartColour.g, 1.0f);

    // The ring lies 0.2 above the burst however often the same particle is reused, after a burst as after
    // an explosion, and whatever height an earlier user left in it.
    Particle* ring = Newest(App.WavePool);
    EXPECT_FLOAT_EQ(ring->Offset.y, 0.2f);
    // Each pass gets the same ring slot back, so any offset that piled up with reuse would show as
    // a drift away from 0.2.
    for (int banishment = 2; banishment <= 12; ++banishment) {
        App.Reset();
        App.SpawnMagicBurst(FrameAt(16, 10, 16));
        ASSERT_EQ(Newest(App.WavePool), ring);
        EXPECT_FLOAT_EQ(ring->Offset.y, 0.2f) << "burst " << banishment;
    }
    App.Reset();
    App.SpawnExplosion(FrameAt(16, 10, 16), 0);
    EXPECT_FLOAT_EQ(ring->Offset.y, 0.2f);
    // The height of 3.0 stands in for what an earlier user might leave in the slot; the burst must
    // set 0.2 outright rather than adjust what it finds.
    ring->Offset.y = 3.0f;
    App.Reset();
    App.SpawnMagicBurst(FrameAt(16, 10, 16));
    ASSERT_EQ(Newest(App.WavePool), ring);
    EXPECT_FLOAT_EQ(ring->Offset.y, 0.2f);

    // With too little detail a burst is its sound and its ring.
    App.Reset();
    // A detail of 4 gives zero rounds, just as it does for the explosion.
    App.ParticleDetail = 4;
    App.SpawnMagicBurst(FrameAt(16, 10, 16));
    EXPECT_EQ(Live(App.RavenPool), 0);
    EXPECT_EQ(Live(App.WavePool), 1);
}

TEST_F(WorldEffects, ColouredLightsReachTheEngineListAndThePaintedTerrain) {
    ASSERT_TRUE(Flat);
    Ground* ground = World.Level->Terrain;
    // The cell under the light is read before and after the light is added.
    const std::uint32_t before = ground->Colours[ground->GridIndex(16, 16)];
    const int lights = App.LightCount;
    App.AddDynamicLight(Vector(16.0f, 4.0f, 16.0f), 6.0f, 0xFFFF0000u);
    ASSERT_EQ(App.LightCount, lights + 1);
    EXPECT_FLOAT_EQ(App.Lights[lights].Range, 6.0f);
    EXPECT_EQ(App.Lights[lights].Colour, 0xFFFF0000u);
    EXPECT_FALSE(App.Lights[lights].Position.Differs(Vector(16, 4, 16)));
    const std::uint32_t after = ground->Colours[ground->GridIndex(16, 16)];
    // The byte at bits 16 to 23, the one the light's colour fills, must rise. The low two bytes,
    // which that colour leaves at zero, must not change.
    EXPECT_GT((after >> 16) & 0xFF, (before >> 16) & 0xFF);
    EXPECT_EQ(after & 0xFFFF, before & 0xFFFF);
    // A cell well away from the light keeps its base colour, so the painting stays near the light.
    EXPECT_EQ(ground->Colours[ground->GridIndex(28, 28)], ground->BaseColours[ground->GridIndex(28, 28)]);

    // Without a level only the engine's list takes it; the list stops at 1024.
    App.CurrentLevel = nullptr;
    // The 1100 calls overrun the list; the count stops at kMaxLights and the extra lights are
    // dropped.
    for (int i = 0; i < 1100; ++i)
        App.AddDynamicLight(Vector(1, 1, 1), 2.0f, 0xFF00FF00u);
    EXPECT_EQ(App.LightCount, Engine::kMaxLights);
    // The level is put back for the code that follows.
    App.CurrentLevel = World.Level;
}

// The loss is the damage times one minus distance over radius. At 2.5 of 10 that is 200 × 0.75 =
// 150, and at 9.99 it is 200 × 0.001 = 0.2. At the radius itself there is no loss and no hit is
// counted.
TEST_F(WorldEffects, AreaDamageFallsOffLinearlyToTheRadiusAndSkipsTheInvulnerable) {
    const struct {
        float Distance;
        float Loss;
    } cases[] = {{0.0f, 200.0f}, {2.5f, 150.0f}, {5.0f, 100.0f}, {9.99f, 0.2f}, {10.0f, 0.0f}, {12.0f, 0.0f}};
    HitRecorder* targets[6];
    for (int i = 0; i < 6; ++i) {
        targets[i] = new HitRecorder(&App);
        targets[i]->MaxHealth = targets[i]->Health = 1000.0f;
        targets[i]->Placement.position.Set(16.0f + cases[i].Distance, 10.0f, 16.0f);
        World.Level->Adopt(targets[i]);
        World.Level->AddObject(targets[i]);
    }
    // The invulnerable actor stands at the very centre, so any hit on it would be the full 200.
    HitRecorder* guarded = new HitRecorder(&App);
    guarded->Invulnerable = true;
    guarded->Placement.position.Set(16, 10, 16);
    World.Level->Adopt(guarded);
    World.Level->AddObject(guarded);
    // A plain scene object at the centre shows that damage passes over things that are not actors.
    SceneObject* scenery = new SceneObject(&App);
    scenery->Placement.position.Set(16, 10, 16);
    World.Level->Adopt(scenery);
    World.Level->AddObject(scenery);

    // The shared shot does not exist before the first call makes it.
    EXPECT_EQ(App.AreaDamageShot, nullptr);
    App.DamageArea(Vector(16, 10, 16), 200.0f, 10.0f, targets[0], 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(cases[i].Distance);
        EXPECT_NEAR(1000.0f - targets[i]->Health, cases[i].Loss, 1e-3f);
        EXPECT_EQ(targets[i]->Hits, cases[i].Loss > 0.0f ? 1 : 0);
    }
    EXPECT_EQ(guarded->Hits, 0);  // the shooter itself (target 0) is hurt like anything else
    EXPECT_EQ(targets[0]->LastOwner, targets[0]);
    EXPECT_EQ(targets[1]->LastKind, 6);
    Projectile* shared = App.AreaDamageShot;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(targets[1]->LastShot, shared);

    // Target 1 at 2.5 against radius 3 loses 10 × (1 − 2.5/3) = 10 × 0.5/3 ≈ 1.67. Target 2 at 5
    // is outside the radius, so its hit count stays at 1.
    App.DamageArea(Vector(16, 10, 16), 10.0f, 3.0f, targets[1], 9);
    EXPECT_EQ(App.AreaDamageShot, shared);  // made once for the whole run
    EXPECT_EQ(targets[1]->LastKind, 9);
    EXPECT_NEAR(targets[1]->LastDamage, 10.0f * 0.5f / 3.0f, 1e-5f);
    EXPECT_EQ(targets[2]->Hits, 1);
    // The test frees the shot and clears the field, so nothing later reaches the freed shot.
    delete shared;
    App.AreaDamageShot = nullptr;
}

TEST_F(WorldEffects, TheFollowCameraClosesHalfTheWayEachCallBehindAndAboveTheAvatar) {
    Player* avatar = new Player(&App);
    App.Player = avatar;
    Orientation* camera = App.Renderer->Camera;
    avatar->Placement.position.Set(16, 5, 16);
    avatar->Velocity.Set(0, 0, 0);

    // At rest, the camera's goal is 0.6 above and 1.5 behind the avatar, at (16, 5.6, 14.5). The
    // first call lands halfway between that goal and (16, 5, 16).
    App.UpdateFollowCamera();
    EXPECT_FALSE(camera->position.Differs(Vector(16, 5.3f, 15.25f)));
    Vector look;
    // The camera looks at a point 0.6 above the avatar.
    Vector(16, 5.6f, 16).Minus(&look, camera->position);
    look.Normalize();
    EXPECT_FALSE(camera->forward.Differs(look));
    EXPECT_NEAR(camera->up.Dot(camera->forward), 0.0f, 1e-5f);
    // Forty halvings shrink the remaining gap below float precision.
    for (int i = 0; i < 40; ++i)
        App.UpdateFollowCamera();
    EXPECT_FALSE(camera->position.Differs(Vector(16, 5.6f, 14.5f)));

    // Speed 1 puts it 1.5 + 6 units behind; turned with the avatar, behind is where the avatar came from.
    avatar->Velocity.Set(1, 0, 0);
    // Facing +x, behind means −x. The camera rests level with the look point at 5.6, so its
    // forward direction comes out horizontal.
    avatar->Placement.forward.Set(1, 0, 0);
    avatar->Placement.right.Set(0, 0, -1);
    for (int i = 0; i < 60; ++i)
        App.UpdateFollowCamera();
    EXPECT_FALSE(camera->position.Differs(Vector(16 - 7.5f, 5.6f, 16)));
    EXPECT_FALSE(camera->forward.Differs(Vector(1, 0, 0)));

    // The orbit frame turns the offset before it goes into the avatar's frame.
    App.CameraOrbit.forward.Set(1, 0, 0);
    App.CameraOrbit.right.Set(0, 0, -1);
    for (int i = 0; i < 60; ++i)
        App.UpdateFollowCamera();
    EXPECT_FALSE(camera->position.Differs(Vector(16, 5.6f, 16 + 7.5f)));

    // The engine's pointer is cleared before the avatar is freed.
    App.Player = nullptr;
    delete avatar;
}

// A light spawned at y 0 over ground at height 2 is lifted to 2.5, while its origin stays at 0. An
// origin of 9, already above that, is used as it is.
TEST_F(WorldEffects, GroundParticlesStayHalfAUnitAboveTheGround) {
    ASSERT_TRUE(Flat);
    Particle* light = App.SpawnParticle(Vector(16, 0, 16), App.LightPool);
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->Update());
    EXPECT_FLOAT_EQ(light->Position.y, 2.5f);
    EXPECT_FLOAT_EQ(light->Origin.y, 0.0f);
    light->Origin.y = 9.0f;
    light->Update();
    EXPECT_FLOAT_EQ(light->Position.y, 9.0f);
    // Once 1001 ms have passed, the light's life is over and Update reports it dead.
    SystemClock::AdvanceFake(1001);
    EXPECT_FALSE(light->Update());
}

TEST_F(WorldEffects, ARingGrowsAsTheSquareRootOfItsLifeAndKeepsItsOffsetOnReuse) {
    App.WaveTexture = App.Renderer->GetTexture("welle.bmp", true, true);
    NullDevice* device = World.Backends.Device();
    ASSERT_NE(device, nullptr);
    // Keeping the vertices lets the test read the drawn quad back.
    device->Log().KeepVertices = true;

    Particle* ring = App.SpawnParticle(Vector(16, 10, 16), App.WavePool);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->Texture, App.WaveTexture);
    EXPECT_EQ(ring->Lifetime, 1000);
    EXPECT_EQ(ring->DestBlend, 2);
    // At 300 of 1000 ms, the size is 0.3, the fraction of life used. The quad's half width is 5 ×
    // √0.3 ≈ 2.74, so the radius grows as the square root of that fraction.
    SystemClock::AdvanceFake(300);
    ASSERT_TRUE(ring->Update());
    EXPECT_FLOAT_EQ(ring->Size, 0.3f);
    const size_t draws = device->Log().Draws.size();
    ring->Draw();
    ASSERT_EQ(device->Log().Draws.size(), draws + 1);
    const DrawRecord& quad = device->Log().Draws.back();
    EXPECT_EQ(quad.Type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(quad.PrimitiveCount, 2u);
    EXPECT_EQ(quad.Stride, 24u);
    // The second argument to VertexFloat is a byte offset into the 24-byte vertex.
    EXPECT_NEAR(quad.VertexFloat(0, 0) - 16.0f, 5.0f * std::sqrt(0.3f), 1e-4f);
    EXPECT_NEAR(quad.VertexFloat(2, 8) - 16.0f, -5.0f * std::sqrt(0.3f), 1e-4f);
    EXPECT_FLOAT_EQ(quad.VertexFloat(1, 4), 10.0f);
    EXPECT_FLOAT_EQ(quad.VertexFloat(1, 16), 1.0f);  // u of the second corner
    // The ring writes no depth and is not culled, so it shows from above and below and does not
    // hide what is drawn after it.
    EXPECT_EQ(quad.State.RenderState(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(quad.State.RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    EXPECT_EQ(quad.State.RenderState(D3DRS_DESTBLEND), 2u);

    // The full 1000 ms brings the ring to full size with zero alpha. Update still reports it alive
    // at exactly the end of its life.
    SystemClock::AdvanceFake(700);
    ASSERT_TRUE(ring->Update());
    EXPECT_FLOAT_EQ(ring->Size, 1.0f);
    EXPECT_EQ(ring->Colour >> 24, 0u);

    // Reused, it keeps what its last user changed, except the texture.
    ring->Offset.Set(0, 3, 0);
    ring->Texture = nullptr;
    App.Reset();
    Particle* again = App.SpawnParticle(Vector(16, 10, 16), App.WavePool);
    EXPECT_EQ(again, ring);
    EXPECT_FLOAT_EQ(again->Offset.y, 3.0f);
    EXPECT_EQ(again->Texture, App.WaveTexture);
}

TEST_F(WorldEffects, AnEmberFallsLandsGlowsLongerAndMayDieOnLanding) {
    ASSERT_TRUE(Flat);
    for (const bool keepBurning : {true, false}) {
        SCOPED_TRACE(keepBurning);
        App.Reset();  // empties the pools; the frame factor is put back to 60 frames a second below
        App.FrameFactor = 1.0f;
        EmberParticle* ember = static_cast<EmberParticle*>(App.SpawnParticle(Vector(16, 5, 16), App.EmberPool));
        ASSERT_NE(ember, nullptr);
        EXPECT_FALSE(ember->Landed);
        ember->Lifetime = 5000;
        ember->KeepBurning = keepBurning;
        ember->Kind = EmberParticle::KindFire;
        float fall = 0.0f;
        int frames = 0;
        bool alive = true;
        // The frame cap of 200 keeps the loop from running forever if the ember never lands. Until
        // landing, its downward speed grows every frame.
        while (!ember->Landed && frames < 200) {
            SystemClock::AdvanceFake(16);
            alive = ember->Update();
            ++frames;
            if (!ember->Landed) {
                EXPECT_LT(ember->Velocity.y, fall);
                fall = ember->Velocity.y;
                EXPECT_GT(ember->Position.y, 2.2f);
            }
        }
        ASSERT_TRUE(ember->Landed);
        EXPECT_GT(frames, 20);  // three units at ever faster speed take a while
        // It comes to rest at ground height 2 plus 0.2, with no velocity left. Landing adds
        // between 4000 and 8000 ms to its 5000 ms lifetime.
        EXPECT_FLOAT_EQ(ember->Position.y, 2.2f);
        EXPECT_FALSE(ember->Velocity.Differs(Vector(0, 0, 0)));
        EXPECT_GE(ember->Lifetime, 9000);
        EXPECT_LT(ember->Lifetime, 13000);
        EXPECT_EQ(alive, keepBurning);
    }
}

TEST_F(WorldEffects, ALandedEmberLightsWithRadiusSevenUntilItsLastSecondThenLess) {
    EmberParticle* ember = static_cast<EmberParticle*>(App.SpawnParticle(Vector(16, 10, 16), App.EmberPool));
    ASSERT_NE(ember, nullptr);
    ember->Landed = true;
    ember->Lifetime = 3000;
    const struct {
        std::uint32_t Advance;
        float Radius;
    } steps[] = {{1000, 7.0f}, {1500, 1.75f}, {400, 0.07f}};
    for (const auto& step : steps) {
        SystemClock::AdvanceFake(step.Advance);
        const int lights = App.LightCount;
        ASSERT_TRUE(ember->Update());
        ASSERT_EQ(App.LightCount, lights + 1);
        EXPECT_NEAR(App.Lights[lights].Range, step.Radius, 1e-4f);
        EXPECT_EQ(App.Lights[lights].Colour, 0xFF303000u);
        EXPECT_FLOAT_EQ(App.Lights[lights].Position.y, ember->Position.y + 2.0f);
    }
}

TEST_F(WorldEffects, EmberFlamesTakeTheColoursOfTheirKind) {
    App.ParticleDetail = 1000;  // 200 flames a second: 3 a frame at 60 frames a second
    EmberParticle* ember = static_cast<EmberParticle*>(App.SpawnParticle(Vector(16, 10, 16), App.EmberPool));
    ASSERT_NE(ember, nullptr);
    ember->Kind = EmberParticle::KindMagicFire;
    ember->Landed = true;
    const int before = Live(App.FlamePool);
    ASSERT_TRUE(ember->Update());
    // At 200 flames a second and 60 frames a second, one frame gives at least 3.
    ASSERT_GE(Live(App.FlamePool) - before, 3);
    for (int i = before; i < Live(App.FlamePool); ++i) {
        const Particle* flame = At(App.FlamePool, i);
        // Only flames with a lifetime of 400 are checked; the other entries are smoke.
        if (flame->Lifetime != 400)
            continue;  // smoke
        EXPECT_EQ(flame->DestBlend, 6);
        EXPECT_TRUE(flame->StartColour.g == 1.0f || flame->StartColour.b == 1.0f);
        EXPECT_FALSE(flame->Velocity.Differs(Vector(0, 0.02f, 0)));
        EXPECT_FLOAT_EQ(flame->EndColour.a, 0.0f);
    }
}

TEST_F(WorldEffects, ALightParticleIsALightOfItsSizeAndColourAUnitAboveIt) {
    Particle* light = App.SpawnParticle(Vector(16, 10, 16), App.LightPool);
    ASSERT_NE(light, nullptr);
    light->StartSize = 10.0f;
    light->StartColour.Set(1, 0, 0, 1);
    light->EndColour.Set(1, 0, 0, 1);
    SystemClock::AdvanceFake(250);
    light->Update();
    const int lights = App.LightCount;
    // The light is added by Draw, not by Update.
    light->Draw();
    ASSERT_EQ(App.LightCount, lights + 1);
    EXPECT_FLOAT_EQ(App.Lights[lights].Range, 7.5f);
    EXPECT_EQ(App.Lights[lights].Colour, 0xFFFF0000u);
    EXPECT_FALSE(App.Lights[lights].Position.Differs(Vector(16, 11, 16)));
}

TEST_F(WorldEffects, ARavenFacesAwayFromItsLastMove) {
    RavenParticle* raven = static_cast<RavenParticle*>(App.SpawnParticle(Vector(16, 10, 16), App.RavenPool));
    ASSERT_NE(raven, nullptr);
    raven->Velocity.Set(0.02f, 0, 0);
    // Two rounds of update and draw give the raven a previous position before its heading is
    // taken. It then faces −x while moving +x.
    raven->Update();
    raven->Draw();
    raven->Update();
    raven->Draw();
    EXPECT_FALSE(raven->Frame.forward.Differs(Vector(-1, 0, 0)));
    EXPECT_FALSE(raven->Frame.position.Differs(raven->Position));
    EXPECT_FALSE(raven->PreviousPosition.Differs(raven->Position));
    // Standing still it keeps its heading.
    raven->Velocity.Set(0, 0, 0);
    // Without movement there is no direction to turn to, so the heading stays as it was.
    raven->Update();
    raven->Draw();
    EXPECT_FALSE(raven->Frame.forward.Differs(Vector(-1, 0, 0)));
}

TEST_F(WorldEffects, AFeatherTakesARandomAttitudeAndTumblesByATenthOfItsRate) {
    SeedRandom(5);
    // After the reset's roll, the attitude is drawn as z, y, x, each from −50 to 49. Three draws
    // are skipped, then comes a rate from 50 to 149 and a coin for its sign.
    Random();  // the reset's roll
    const float z = static_cast<float>(Random() % 100 - 50);
    const float y = static_cast<float>(Random() % 100 - 50);
    const float x = static_cast<float>(Random() % 100 - 50);
    for (int i = 0; i < 3; ++i)
        Random();
    float rate = static_cast<float>(Random() % 100 + 50);
    if (Random() % 2 == 0)
        rate = -rate;
    SeedRandom(5);
    FeatherParticle* feather = static_cast<FeatherParticle*>(App.SpawnParticle(Vector(16, 10, 16), App.FeatherPool));
    ASSERT_NE(feather, nullptr);
    Vector forward(x, y, z);
    forward.Normalize();
    EXPECT_FALSE(feather->Frame.forward.Differs(forward));
    EXPECT_FLOAT_EQ(feather->TumbleRate, rate);
    EXPECT_NEAR(feather->TumbleAxis.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(feather->Frame.right.Dot(feather->Frame.forward), 0.0f, 1e-5f);

    // Rate -120 about an axis across its forward axis: 12 degrees a frame at 60 frames a second.
    feather->TumbleRate = -120.0f;
    // The frame starts again from its reset, facing +z, which is the direction the turn is
    // measured from.
    feather->Frame.Reset();
    feather->TumbleAxis.Set(1, 0, 0);
    feather->Update();
    // Draw applies the tumble, a tenth of the rate scaled by the frame factor. At factor 1 that is
    // 12 degrees; a further draw at factor 0.5 adds 6, for 18.
    feather->Draw();
    const float turned = std::acos(feather->Frame.forward.Dot(Vector(0, 0, 1))) * 180.0f / 3.14159265f;
    EXPECT_NEAR(turned, 12.0f, 1e-3f);
    App.FrameFactor = 0.5f;
    feather->Draw();
    const float more = std::acos(feather->Frame.forward.Dot(Vector(0, 0, 1))) * 180.0f / 3.14159265f;
    EXPECT_NEAR(more, 18.0f, 1e-3f);
}

}  // namespace
