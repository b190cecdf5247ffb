// Tests of the scene-object family: defaults, actor movement at any frame factor, hits and their limits, the
// view cone, projectile flight and its hit test through the grid, pick-ups taken and spinning, and what the
// objects draw on the recording device (models with lighting, the shot's flare, the pick-up's sparkles).
#include "engine/Actor.h"
#include "engine/Engine.h"
#include "engine/GameClock.h"
#include "engine/Level.h"
#include "engine/ModelInstance.h"
#include "engine/Particle.h"
#include "engine/Pickup.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "engine/SceneObject.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"
#include "platform/null/NullBackends.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Records the order of its steps and may change the step.
class Walker : public Actor {
public:
    explicit Walker(Engine* app) : Actor(app) {}
    // Update calls this hook first; the movement test expects "pre adjust " after one update, so
    // each hook runs once per update, in that order.
    void PreUpdate() override { steps += "pre "; }
    // Update passes the step it is about to apply by pointer. Scaling it here changes how far the
    // walker moves, but the velocity is damped on its own: in the halved case the position reaches
    // z = 2 while the velocity becomes 4 × 0.97.
    void AdjustStep(Vector* step) override
    {
        steps += "adjust ";
        if (halveStep)
            step->Scale(0.5f);
    }
    // Record of the hook calls, appended in call order.
    std::string steps;
    bool halveStep = false;
};

// Takes pick-ups when told to, and counts the offers.
class Collector : public Actor {
public:
    explicit Collector(Engine* app) : Actor(app) {}
    // Every offer is counted, taken or not. Returning true takes the pick-up, and the pick-up
    // tests show that no later actor in the list is then asked.
    bool TryPickup(Pickup*) override
    {
        ++offers;
        return takes;
    }
    bool takes = false;
    int offers = 0;
};

// Counts hits, then runs the base OnHit, so damage still lands and a test can check both the count
// and the health.
class Counted : public Actor {
public:
    explicit Counted(Engine* app) : Actor(app) {}
    void OnHit(Projectile* shot) override
    {
        ++hits;
        Actor::OnHit(shot);
    }
    int hits = 0;
};

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake clock is held at 1000, so launch times and lifetimes move only through
        // AdvanceFake.
        SystemClock::UseFake(1000);
        engine = std::make_unique<Engine>(&backends);
        engine->FrameFactor = 1.0f;
    }
    void TearDown() override
    {
        // The engine is destroyed first, so its teardown runs while the fake clock is still in
        // use.
        engine.reset();
        SystemClock::UseReal();
    }

    // Declared before the backends and the engine, so C++ member order destroys it after both.
    ScratchFolder folder;
    NullBackends backends;
    std::unique_ptr<Engine> engine;
};

TEST_F(ObjectTest, ConstructorsSetTheDefaults)
{
    SceneObject object(engine.get());
    // Kind is 0 here, 1 for Actor and Projectile, and 2 for Pickup, as the checks below show.
    EXPECT_EQ(object.Kind, 0);
    EXPECT_EQ(object.Radius, 1.0f);
    EXPECT_EQ(object.Scale, 1.0f);
    EXPECT_EQ(object.Flags, 0u);
    EXPECT_EQ(object.Model, nullptr);
    EXPECT_EQ(object.App, engine.get());
    EXPECT_EQ(object.Renderer, engine->Renderer);
    // A fresh placement sits at the origin, facing +z.
    EXPECT_FALSE(object.Placement.position.Differs(Vector(0, 0, 0)));
    EXPECT_FALSE(object.Placement.forward.Differs(Vector(0, 0, 1)));
    EXPECT_FALSE(object.PreviousPosition.Differs(Vector(0, 0, 0)));

    Actor actor(engine.get());
    EXPECT_EQ(actor.Kind, 1);
    EXPECT_EQ(actor.Health, 100.0f);
    EXPECT_EQ(actor.MaxHealth, 100.0f);
    EXPECT_FALSE(actor.Invulnerable);
    EXPECT_EQ(actor.LastAttacker, nullptr);
    EXPECT_FALSE(actor.Velocity.Differs(Vector(0, 0, 0)));
    EXPECT_FALSE(actor.Thrust.Differs(Vector(0, 0, 0)));

    Projectile shot(engine.get());
    EXPECT_EQ(shot.Kind, 1);
    EXPECT_EQ(shot.Lifetime, 3000u);
    EXPECT_EQ(shot.ReloadTime, 500u);
    EXPECT_EQ(shot.Owner, nullptr);
    EXPECT_EQ(shot.HitObject, nullptr);
    EXPECT_EQ(shot.SpeedFactor, 1.0f);
    EXPECT_EQ(shot.Damage, 30.0f);
    EXPECT_EQ(shot.LaunchSound, nullptr);

    Pickup item(engine.get());
    EXPECT_EQ(item.Kind, 2);
    EXPECT_TRUE(item.InLevel);
    EXPECT_EQ(item.ItemKind, 0);
}

struct MoveCase {
    float factor;
    Vector thrust, velocity;            // before
    Vector position, velocityAfter;     // after one update from the origin
};

// From the cases: the velocity first gains thrust × factor, the position then moves by that
// velocity × factor, and only then is the velocity multiplied by 0.97 to the power of the factor.
// Take factor 2, thrust (0, 0.5, 0) and velocity (1, 0, 0): the velocity becomes (1, 1, 0), the
// position (2, 2, 0), and the velocity then (d2, d2, 0).
TEST_F(ObjectTest, ActorsMoveByDampedVelocityScaledByTheFrameFactor)
{
    // Damping for one frame and for two frames at factor 1.
    const float d1 = 0.97f, d2 = 0.97f * 0.97f;
    const MoveCase cases[] = {
        {1.0f, Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 0, 0), Vector(d1, 0, 0)},
        {2.0f, Vector(0, 0.5f, 0), Vector(1, 0, 0), Vector(2, 2, 0), Vector(d2, d2, 0)},
        {0.5f, Vector(0, 0, 2), Vector(0, 0, 0), Vector(0, 0, 0.5f), Vector(0, 0, std::sqrt(d1))},
        // A factor of 0 moves nothing and leaves the velocity undamped.
        {0.0f, Vector(1, 1, 1), Vector(3, 0, 0), Vector(0, 0, 0), Vector(3, 0, 0)},
    };
    for (const MoveCase& c : cases) {
        engine->FrameFactor = c.factor;
        Walker walker(engine.get());
        walker.Placement.position.Set(0, 0, 0);
        // Set far from the origin, so the check below proves Update copied the position before
        // moving.
        walker.PreviousPosition.Set(9, 9, 9);
        walker.Thrust = c.thrust;
        walker.Velocity = c.velocity;
        // Health is still the default 100, so Update reports the walker alive.
        EXPECT_TRUE(walker.Update());
        EXPECT_EQ(walker.steps, "pre adjust ");
        EXPECT_FALSE(walker.PreviousPosition.Differs(Vector(0, 0, 0))) << "factor " << c.factor;
        EXPECT_FALSE(walker.Placement.position.Differs(c.position)) << "factor " << c.factor;
        EXPECT_FALSE(walker.Velocity.Differs(c.velocityAfter)) << "factor " << c.factor;
    }

    engine->FrameFactor = 1.0f;
    // The step handed to AdjustStep is velocity × factor = (0, 0, 4); halving it moves the walker
    // to z = 2.
    Walker halved(engine.get());
    halved.halveStep = true;
    halved.Velocity.Set(0, 0, 4);
    halved.Update();
    EXPECT_FALSE(halved.Placement.position.Differs(Vector(0, 0, 2)));
    EXPECT_FALSE(halved.Velocity.Differs(Vector(0, 0, 4 * d1)));  // the velocity keeps its own damping
}

// Update returns whether Health is strictly above zero: 0.01 lives, while 0 and below do not.
TEST_F(ObjectTest, AnActorIsAliveWhileHealthIsAboveZero)
{
    Actor actor(engine.get());
    actor.Health = 0.01f;
    EXPECT_TRUE(actor.Update());
    actor.Health = 0.0f;
    EXPECT_FALSE(actor.Update());
    actor.Health = -5.0f;
    EXPECT_FALSE(actor.Update());
}

struct HitCase {
    float health, damage;
    bool invulnerable;
    float after;
};

// Health becomes health minus damage, held between 0 and MaxHealth. So 90 - (-30) = 120 is held to
// 100, and 20 - 30 = -10 is held to 0. An invulnerable actor keeps its health.
TEST_F(ObjectTest, HitsTakeDamageWithinZeroAndTheMaximum)
{
    const HitCase cases[] = {
        {100, 30, false, 70},
        {20, 30, false, 0},     // never below 0
        {90, -30, false, 100},  // negative damage heals, up to the maximum
        {50, -10, false, 60},
        {50, 30, true, 50},     // invulnerable
    };
    for (const HitCase& c : cases) {
        Actor actor(engine.get());
        Projectile shot(engine.get());
        actor.Health = c.health;
        actor.Invulnerable = c.invulnerable;
        shot.Damage = c.damage;
        actor.OnHit(&shot);
        EXPECT_EQ(actor.Health, c.after) << c.health << " - " << c.damage;
    }
}

TEST_F(ObjectTest, CollisionIsStrictlyInsideTheActorsRadius)
{
    Actor actor(engine.get());
    SceneObject other(engine.get());
    actor.Radius = 2.0f;
    other.Placement.position.Set(2.0f, 0, 0);
    EXPECT_FALSE(actor.Collides(&other));
    other.Placement.position.Set(1.99f, 0, 0);
    EXPECT_TRUE(actor.Collides(&other));
    other.Placement.position.Set(0, -1.5f, 1.0f);
    EXPECT_TRUE(actor.Collides(&other));
    EXPECT_FALSE(actor.Collides(nullptr));
}

struct ViewCase {
    Vector position;
    bool visible;
};

TEST_F(ObjectTest, VisibilityIsAConeFromEightUnitsBehindTheCameraUpToTheFarClip)
{
    // With the camera at the origin facing +z, the cone starts at (0, 0, -8). So z = -7 lies one
    // unit ahead of that point and z = -9 one unit behind it. z = 92 is 100 from it, equal to
    // FarClip, and fails. For (8, 0, 2) the ray from the apex is (8, 0, 10), giving a cosine of 10
    // / sqrt(164) ≈ 0.781.
    auto renderer = std::make_unique<Renderer>();
    renderer->FarClip = 100.0f;
    // Camera at the origin looking along +z.
    const ViewCase cases[] = {
        {Vector(0, 0, 50), true},
        {Vector(0, 0, 91.5f), true},
        {Vector(0, 0, 92), false},    // test-point depth equals the far clip
        {Vector(0, 0, -7), true},     // just behind the camera: the test point is still ahead
        {Vector(0, 0, -9), false},
        {Vector(8.0f, 0, 2), true},   // cos 0.781
        {Vector(8.6f, 0, 2), false},  // cos 0.758
        {Vector(0, -8.6f, 2), false},
    };
    for (const ViewCase& c : cases) {
        SceneObject object(engine.get());
        object.Renderer = renderer.get();
        object.Placement.position = c.position;
        // Starts at the opposite value, so the check proves UpdateVisibility wrote the flag.
        object.Visible = !c.visible;
        object.UpdateVisibility();
        EXPECT_EQ(object.Visible, c.visible) << c.position.x << " " << c.position.y << " " << c.position.z;
    }

    // The camera turned and moved: the cone follows it.
    renderer->Camera->position.Set(100, 0, 100);
    renderer->Camera->Yaw(90.0f);  // now looking along -x
    SceneObject object(engine.get());
    object.Renderer = renderer.get();
    // After the turn the camera faces -x, so x = 60 is 40 units ahead and x = 140 is 40 units
    // behind, well past the eight-unit margin.
    object.Placement.position.Set(60, 0, 100);
    EXPECT_TRUE(object.IsVisible());
    object.Placement.position.Set(140, 0, 100);
    EXPECT_FALSE(object.IsVisible());

    // With no renderer, nothing counts as visible.
    object.Renderer = nullptr;
    EXPECT_FALSE(object.IsVisible());
}

TEST_F(ObjectTest, AShotFliesStraightUntilItsLifetimeHasPassed)
{
    Projectile shot(engine.get());
    shot.Placement.Yaw(-90.0f);  // forward along +x
    shot.Placement.position.Set(-1000, 0, 0);  // outside every cell
    // Launch stamps the current game time and sets the velocity to the unit forward vector.
    shot.Launch();
    EXPECT_EQ(shot.LaunchTime, GameClock::Now());
    EXPECT_FALSE(shot.Velocity.Differs(Vector(1, 0, 0)));

    shot.SpeedFactor = 2.0f;
    shot.Thrust.Set(0, 5, 0);  // plays no part
    engine->FrameFactor = 1.5f;
    SystemClock::AdvanceFake(3000);  // launch + lifetime is not below now: alive
    EXPECT_TRUE(shot.Update());
    EXPECT_FALSE(shot.PreviousPosition.Differs(Vector(-1000, 0, 0)));
    // The step is velocity × SpeedFactor × FrameFactor = 1 × 2 × 1.5 = 3 along x, taking the shot
    // from -1000 to -997.
    EXPECT_FALSE(shot.Placement.position.Differs(Vector(-997, 0, 0)));
    EXPECT_FALSE(shot.Velocity.Differs(Vector(1, 0, 0)));  // no damping

    // One tick past launch plus lifetime the shot dies: Update returns false and sets Health to 0.
    SystemClock::AdvanceFake(1);
    EXPECT_FALSE(shot.Update());
    EXPECT_EQ(shot.Health, 0.0f);
    EXPECT_FALSE(shot.Placement.position.Differs(Vector(-997, 0, 0)));  // a dead shot does not move
}

class ShotTest : public ObjectTest {
protected:
    // The level becomes the engine's world, so shots and pick-ups search it.
    void SetUp() override
    {
        ObjectTest::SetUp();
        level = new Level(engine.get());
        engine->World = level;
    }
    template <class T>
    T* Place(float x, float z, float radius = 1.0f)
    {
        T* object = new T(engine.get());
        object->Placement.position.Set(x, 0, z);
        object->Radius = radius;
        level->Adopt(object);
        level->AddObject(object);
        return object;
    }
    Level* level = nullptr;  // owned by the engine
};

TEST_F(ShotTest, AShotSkipsItsOwnerAndHitsTheFirstActorOfItsCellThatItTouches)
{
    Counted* shooter = Place<Counted>(40, 100, 3);
    Place<SceneObject>(40.2f, 100);               // scenery: no actor, passed over
    Counted* target = Place<Counted>(40.5f, 100, 2);
    Counted* second = Place<Counted>(40.5f, 100, 2);  // also touched, but one shot hits one object
    Counted* across = Place<Counted>(63.9f, 100, 30);  // touches, but stands in the next cell
    // Objects added after the last level update are not yet in the grid, and the hit test would
    // miss them.
    level->Update();  // the grid now holds them

    Orientation aim;
    aim.position.Set(40, 0, 100);
    Projectile* shot = level->SpawnProjectile(&aim, 0, shooter);
    ASSERT_NE(shot, nullptr);
    const float before = target->Health;
    // A hit ends the shot on its first update: Update returns false, health drops to 0 and the hit
    // object is recorded.
    EXPECT_FALSE(shot->Update());
    EXPECT_EQ(shot->Health, 0.0f);
    EXPECT_EQ(shot->HitObject, target);
    EXPECT_EQ(target->hits, 1);
    // The default shot damage of 30 passes through Counted to Actor::OnHit.
    EXPECT_EQ(target->Health, before - 30.0f);
    EXPECT_EQ(second->hits, 0);
    EXPECT_EQ(shooter->hits, 0);
    EXPECT_EQ(across->hits, 0);
    EXPECT_FALSE(shot->Placement.position.Differs(Vector(40, 0, 100)));  // a hit shot does not move
}

TEST_F(ShotTest, AShotAlongsideOnlyItsOwnerOrInAnotherCellHitsNothing)
{
    Counted* shooter = Place<Counted>(10, 10, 5);
    Counted* neighbour = Place<Counted>(33, 10, 5);  // 1 unit from the shot, but in the next cell
    level->Update();
    Orientation aim;
    aim.position.Set(31.9f, 0, 10);
    Projectile* shot = level->SpawnProjectile(&aim, 0, shooter);
    // The grid still lists the shooter in its old cell, and it is the owner anyway, so the shot's
    // cell holds nothing it can hit.
    shooter->Placement.position.Set(31.9f, 0, 10);  // moved onto the shot after the rebuild: still in its old cell
    // No hit and time left, so the shot stays alive.
    EXPECT_TRUE(shot->Update());
    EXPECT_EQ(shot->HitObject, nullptr);
    EXPECT_EQ(neighbour->hits, 0);
}

TEST_F(ShotTest, AnInvulnerableTargetStillStopsTheShot)
{
    Counted* target = Place<Counted>(100, 100, 2);
    target->Invulnerable = true;
    level->Update();
    Orientation aim;
    aim.position.Set(100, 0, 100.5f);
    // A shot with no owner has no object to skip.
    Projectile* shot = level->SpawnProjectile(&aim, 0, nullptr);
    EXPECT_FALSE(shot->Update());
    EXPECT_EQ(shot->HitObject, target);
    EXPECT_EQ(target->hits, 1);
    // OnHit ran, but the invulnerable actor kept its health, and the shot still ended.
    EXPECT_EQ(target->Health, 100.0f);
}

TEST_F(ShotTest, TheFirstActorInTheListThatWantsAPickupTakesItAndATakenPickupDoesNotSpin)
{
    Place<SceneObject>(50, 50, 5);                 // scenery beside it is not asked
    Collector* refuses = Place<Collector>(50, 50.5f);
    Collector* first = Place<Collector>(50.5f, 50);
    Collector* second = Place<Collector>(50, 49.5f);
    first->takes = true;
    second->takes = true;
    Pickup item(engine.get());
    item.Placement.position.Set(50, 0, 50);
    const Vector forward = item.Placement.forward;
    // Actors are asked in the order they were added, and the scenery object is not asked at all.
    // Update returns false once one takes the item: refuses declines, first takes it, and second
    // is never asked.
    EXPECT_FALSE(item.Update());
    EXPECT_EQ(refuses->offers, 1);
    EXPECT_EQ(first->offers, 1);
    EXPECT_EQ(second->offers, 0);
    // A taken item skips its spin, so its facing is unchanged.
    EXPECT_FALSE(item.Placement.forward.Differs(forward));
}

TEST_F(ShotTest, APickupNobodyTakesSpinsTwoDegreesPerFrameUnit)
{
    // Squared distance below 1.5 x the radius squared: radius 2 reaches sqrt(6) = 2.449.
    Collector* near = Place<Collector>(10, 12.44f, 2);
    // This one stands 2.46 away: 2.46² ≈ 6.05 is not below 6, so it is never asked, even though it
    // would take the item.
    Collector* far = Place<Collector>(10, 7.54f, 2);
    near->takes = false;
    far->takes = true;
    Pickup item(engine.get());
    item.Placement.position.Set(10, 0, 10);
    engine->FrameFactor = 1.5f;
    // Nobody took the item, so Update returns true and the item turns by 2 × 1.5 = 3 degrees of
    // yaw.
    EXPECT_TRUE(item.Update());
    EXPECT_EQ(near->offers, 1);
    EXPECT_EQ(far->offers, 0);
    Orientation expected;
    expected.Yaw(3.0f);
    EXPECT_FALSE(item.Placement.forward.Differs(expected.forward));
    EXPECT_FALSE(item.Placement.right.Differs(expected.right));
}

// An engine started on the null backends, with a triangle model in OBJECTS.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemClock::UseFake(1000);
        ::mkdir("objects", 0755);
        // SetModel later loads this file by its bare name, so it must be in the objects folder.
        ModelFixtures::Triangle().Save("objects/tri.3do");
        engine = std::make_unique<Engine>(&backends);
        ASSERT_TRUE(engine->Init());
        engine->FrameFactor = 1.0f;
        // Clears what Init sent to the device, so the tests count only their own calls.
        calls().ClearCalls();
    }
    void TearDown() override
    {
        engine.reset();
        SystemClock::UseReal();
    }
    // The recording device's log of calls and draws.
    DeviceLog& calls() { return backends.Device()->Log(); }

    ScratchFolder folder;
    NullBackends backends;
    std::unique_ptr<Engine> engine;
};

TEST_F(DrawTest, AModelIsDrawnLitWithTheFramesLightsAndFreedOnce)
{
    SceneObject object(engine.get());
    // With no model, neither Draw nor DrawShadow sends anything to the device.
    object.Draw();  // no model: nothing
    EXPECT_TRUE(calls().Calls.empty());
    object.DrawShadow();
    EXPECT_TRUE(calls().Calls.empty());

    // SetModel takes the bare file name and applies the scale to both the object and the new
    // instance.
    ModelInstance* model = object.SetModel("tri.3do", 2.0f);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(object.Model, model);
    EXPECT_STREQ(object.ModelFile, "tri.3do");
    EXPECT_EQ(object.Scale, 2.0f);
    EXPECT_EQ(model->Scale, 2.0f);

    object.Placement.position.Set(5, 0, 5);
    // One light next to the object and one far away; only the near one is enabled, in light slot
    // 1.
    engine->AddLight(Vector(5, 1, 5), 3.0f, 0xFFFF0000u);
    engine->AddLight(Vector(50, 0, 50), 3.0f, 0xFFFF0000u);
    object.Visible = false;  // Draw does not test it
    calls().ClearCalls();
    object.Draw();
    const CallRecord* on = calls().First(DeviceCall::SetRenderState, D3DRS_LIGHTING, 1);
    const CallRecord* light = calls().First(DeviceCall::LightEnable, 1, 1);
    ASSERT_NE(on, nullptr);
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(calls().DrawCount(), 1);
    // The search starts at the draw's call index, so it finds lighting switched off only after the
    // draw.
    const CallRecord* off = calls().First(DeviceCall::SetRenderState, D3DRS_LIGHTING, 0, DeviceLog::Any,
                                          calls().Draws[0].CallIndex);
    ASSERT_NE(off, nullptr);
    // The device sees lighting on, then the near light, then the draw.
    EXPECT_LT(calls().IndexOf(on), calls().IndexOf(light));
    EXPECT_LT(calls().IndexOf(light), calls().Draws[0].CallIndex);
    EXPECT_EQ(calls().Count(DeviceCall::LightEnable, 2, 1), 0);  // the far light is not used
    EXPECT_TRUE(calls().Draws[0].Indexed);
    EXPECT_EQ(calls().Draws[0].State.RenderState(D3DRS_LIGHTING), 1u);

    calls().ClearCalls();
    backends.Device()->BeginScene();  // the shadow pass draws inside the terrain's scene
    object.DrawShadow();
    backends.Device()->EndScene();
    EXPECT_EQ(calls().DrawCount(), 1);

    // A second FreeModel on an already freed object is allowed and leaves Model null.
    object.FreeModel();
    EXPECT_EQ(object.Model, nullptr);
    object.FreeModel();
    EXPECT_EQ(object.Model, nullptr);
}

TEST_F(DrawTest, AShotWithoutAModelDrawsTheFlare)
{
    Projectile shot(engine.get());
    shot.Placement.position.Set(0, 0, 10);
    // With no model, the shot draws its flare as one non-indexed draw with additive blending:
    // source alpha over the existing colour at full weight.
    shot.Draw();
    ASSERT_EQ(calls().DrawCount(), 1);
    const DrawRecord& draw = calls().Draws[0];
    EXPECT_FALSE(draw.Indexed);
    EXPECT_EQ(draw.State.RenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(draw.State.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));

    calls().ClearCalls();
    // Once a model is set, the same Draw makes one indexed model draw instead of the flare.
    ASSERT_NE(shot.SetModel("tri.3do", 1.0f), nullptr);
    shot.Draw();
    ASSERT_EQ(calls().DrawCount(), 1);
    EXPECT_TRUE(calls().Draws[0].Indexed);
    shot.FreeModel();
}

TEST_F(DrawTest, APickupSparklesOnlyWhileInTheLevel)
{
    Pickup item(engine.get());
    item.Placement.position.Set(0, 0, 10);
    engine->FrameFactor = 60.0f;  // one frame a second: five sparkles this frame
    // Index of the engine's flare pool; PoolLive counts that pool's live particles.
    const int pool = engine->FlarePool;
    ASSERT_GE(pool, 0);
    // Outside the level, Draw adds no sparkles.
    item.InLevel = false;
    item.Draw();
    EXPECT_EQ(engine->PoolLive[pool], 0);

    item.InLevel = true;
    // A fixed seed makes the random spins repeatable.
    SeedRandom(7);
    item.Draw();
    ASSERT_EQ(engine->PoolLive[pool], 5);
    for (int i = 0; i < 5; ++i) {
        const Particle* sparkle = engine->ParticlePools[pool][i];
        // Each sparkle starts 0.3 from the item in the horizontal plane and stands still. It spins
        // at 250.5 to 499.5 in either direction, grows from size 0 to 0.3, and fades from full to
        // zero alpha.
        EXPECT_NEAR(sparkle->Offset.Length(), 0.3f, 1e-4f);
        EXPECT_EQ(sparkle->Offset.y, 0.0f);
        EXPECT_FALSE(sparkle->Velocity.Differs(Vector(0, 0, 0)));
        const float spin = std::fabs(sparkle->Spin);
        EXPECT_GE(spin, 250.5f);
        EXPECT_LE(spin, 499.5f);
        EXPECT_EQ(sparkle->StartSize, 0.0f);
        EXPECT_EQ(sparkle->EndSize, 0.3f);
        EXPECT_EQ(sparkle->StartColour.a, 1.0f);
        EXPECT_EQ(sparkle->EndColour.a, 0.0f);
        EXPECT_EQ(sparkle->EndColour.r, 1.0f);
    }
    EXPECT_EQ(calls().DrawCount(), 0);  // no model: only sparkles
}

TEST_F(DrawTest, ALaunchSoundPlaysInThreeDimensions)
{
    SoundFiles::MakeFolder("sounds");
    SoundFiles::WaveShape mono;
    ASSERT_TRUE(SoundFiles::WriteWave("sounds/shot.wav", mono));
    Projectile shot(engine.get());
    // The wave file is found by its bare name in the sounds folder made above.
    shot.LaunchSound = engine->Sound->GetSound("shot.wav", true);
    shot.Placement.position.Set(1, 0, 1);
    // Counts Play events on the null audio backend, so the launch must add exactly one.
    const int before = backends.Sound.CountEvents(NullAudioEvent::Play);
    shot.Launch();
    EXPECT_EQ(backends.Sound.CountEvents(NullAudioEvent::Play), before + 1);
}

} // namespace
