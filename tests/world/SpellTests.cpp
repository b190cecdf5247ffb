// Spells and shots in a level in play: each kind's numbers, lights and launch, ground contact, homing,
// the area impact, the splash, plant, fireball and owl impacts, trails and the shared models.
#include "engine/Actor.h"
#include "engine/Engine.h"
#include "engine/GameClock.h"
#include "engine/Log.h"
#include "engine/Ground.h"
#include "engine/ModelInstance.h"
#include "engine/Particle.h"
#include "engine/Renderer.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "engine/Texture.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FileText.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/WorldFixtures.h"
#include "tests/support/WorldHarness.h"
#include "world/Character.h"
#include "world/GameParticles.h"
#include "world/SpellKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace {

// The class of each shot type, as the level's factory makes them.
Spell* MakeShot(MyEngine* app, int type) {
    // Maps each listed Shot value to its class with a new, unowned object and returns nullptr for
    // any other value; Fire dereferences the result at once, so it must be given one of these
    // types.
    switch (type) {
    case Shot::Water: return new WaterSpell(app);
    case Shot::Crystal: return new CrystalSpell(app);
    case Shot::Air: return new AirSpell(app);
    case Shot::Plant: return new PlantSpell(app);
    case Shot::Earth: return new EarthSpell(app);
    case Shot::Light: return new LightSpell(app);
    case Shot::Fireball: return new FireballSpell(app);
    case Shot::Homing: return new HomingShot(app);
    case Shot::Owl: return new OwlSpell(app);
    case Shot::Enemy: return new EnemyShot(app);
    case Shot::Pumpkin: return new PumpkinShot(app);
    case Shot::Cannonball: return new CannonballShot(app);
    default: return nullptr;
    }
}

// Returns the angle in degrees, from 0 to 180, by taking the arc cosine of the normalised dot
// product; both vectors must have nonzero length.
float AngleBetween(const Vector& a, const Vector& b) {
    // Rounding can push the cosine of nearly parallel vectors just past 1 or -1, where acos gives
    // NaN, so it is clamped to [-1, 1] first.
    const float c = a.Dot(b) / (a.Length() * b.Length());
    return std::acos(std::fmin(1.0f, std::fmax(-1.0f, c))) * 180.0f / 3.14159265f;
}

// Each test gets a fresh world with flat ground, a fixed random seed and a fake clock, and fires
// shots the way the level spawns them.
class Spells : public ::testing::Test {
protected:
    // Pools is built from World.App, which works because World is declared, and so constructed,
    // before Pools.
    Spells() : Pools(World.App) {
        App.FrameFactor = 1.0f;
        // Spark and trail counts scale with this detail value: in the splash cases, 100 gives six
        // water sparks and 50 gives three.
        App.ParticleDetail = 100;
        // A fixed seed makes the random rolls, spark counts and feather times repeat from run to
        // run.
        SeedRandom(11);
        // Flat ground at height 2.0 over 0..32 in x and z.
        Flat = LoadFlatTerrain(World.Level->Terrain, 33, 20);
    }

    // What the level's SpawnProjectile does with a shot of the type: frame, owner, listed, launched.
    Spell* Fire(int type, const Vector& at, const Vector& forward, Actor* owner) {
        // The type must be one that MakeShot knows. Kind is set by hand because the constructors
        // shown never set it.
        Spell* shot = MakeShot(&App, type);
        shot->Kind = type;
        World.Level->Adopt(shot);
        Orientation frame;
        frame.position.Assign(at);
        frame.forward.Assign(forward);
        // Orthonormalize builds right and up from the forward given here before the frame is
        // copied into the shot.
        frame.Orthonormalize();
        shot->Placement.CopyFrom(&frame);
        // The owner is set before Launch because the owl picks its target when launched: its
        // HomingTarget is already set when Fire returns.
        shot->Owner = owner;
        // Listing the shot in Projectiles lets Level->Update move it and drop it from the list
        // once its health reaches zero.
        World.Level->Projectiles[World.Level->ProjectileCount++] = shot;
        // Launch comes last: it stamps LaunchTime, sets Velocity from forward and rolls the frame
        // by a random angle.
        shot->Launch();
        return shot;
    }

    // A plain actor listed in the level.
    Actor* Place(const Vector& at, std::uint32_t team, std::uint32_t hostileMask, float radius = 1.0f) {
        // Health is left at its default, which the area test takes to be 100.
        Actor* actor = new Actor(&App);
        actor->Placement.position.Assign(at);
        actor->Team = team;
        actor->HostileMask = hostileMask;
        actor->Radius = radius;
        World.Level->Adopt(actor);
        // AddObject puts the actor in the level's object list, so shot hits, area damage and owl
        // targeting can find it. Adopt alone does not do that.
        World.Level->AddObject(actor);
        return actor;
    }

    // Counts the particles now alive in the given pool. Tests compare this count before and after
    // an impact or draw.
    int Live(int pool) const { return Pools.Live(pool); }

    // Takes back the launch roll: right (1, 0, 0) and up (0, 1, 0) for a shot flying along +z.
    static HomingSpell* Unrolled(Spell* shot) {
        shot->Placement.right.Set(1, 0, 0);
        shot->Placement.up.Set(0, 1, 0);
        return static_cast<HomingSpell*>(shot);
    }

    // Starts at 100000 ms and is declared first, so it exists before World is built and is
    // destroyed after it.
    FakeClock Clock{100000};
    WorldHarness World;
    MyEngine& App = World.App;
    GamePools Pools;
    // Set only when the flat terrain loaded; tests that depend on the ground height assert it
    // first.
    bool Flat = false;
};

// Checks the constructor's values for every type in the table, then the light each shot adds when
// made visible.
TEST_F(Spells, EachShotTypeCarriesItsNumbersLightIconAndLaunchSound) {
    ASSERT_TRUE(World.Started);
    const struct {
        int Type;
        float Damage, Speed;
        std::uint32_t Reload;
        float Mana;
        std::uint32_t Lifetime;
        float LightRadius;
        std::uint32_t LightColour;
        const char* Icon;   // null: none
        const char* Sound;  // null: none
    } kinds[] = {
        {Shot::Water, 50, 0.6f, 400, 0, 3000, 10, 0xFF505050u, "zstufe1_hud.bmp", "schusswasser.wav"},
        {Shot::Crystal, 75, 0.6f, 500, 5, 3000, 10, 0xFFFFFFFFu, "zstufe2_hud.bmp", "schusskristall.wav"},
        {Shot::Air, 100, 0.6f, 700, 5, 3000, 10, 0xFFD0D0FFu, "zstufe3_hud.bmp", "schussluft.wav"},
        {Shot::Plant, 70, 0.6f, 400, 3, 3000, 10, 0xFFFF0A0Au, "zstufe4_hud.bmp", "schusspflanze.wav"},
        {Shot::Earth, 80, 0.6f, 250, 6, 3000, 10, 0xFFD0D000u, "zstufe5_hud.bmp", "schusserde.wav"},
        {Shot::Light, 150, 0.6f, 700, 9, 3000, 10, 0xFFFF0A0Au, "zstufe6_hud.bmp", "schusslicht.wav"},
        {Shot::Fireball, 1000, 0.2f, 5000, 50, 15000, 10, 0xFFFFCF00u, "zstufe7_hud.bmp", "schussfeuerball.wav"},
        {Shot::Homing, 20, 0.3f, 400, 0, 3000, 10, 0xFFFFFFFFu, nullptr, nullptr},
        {Shot::Owl, 400, 0.1f, 400, 0, 15000, 5, 0xFFD0A000u, nullptr, nullptr},
        {Shot::Enemy, 20, 0.5f, 400, 0, 3000, 7, 0xFFFF2020u, nullptr, nullptr},
        {Shot::Pumpkin, 20, 0.3f, 400, 0, 3000, 7, 0xFFFFFF20u, nullptr, "k\xFC" "rbisgeschoss.wav"},
        {Shot::Cannonball, 20, 0.6f, 400, 0, 3000, 5, 0xFFD0D000u, nullptr, nullptr},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.Type);
        // These shots are not adopted by the level or listed in Projectiles, so the unique_ptr
        // deletes each one at the end of the loop.
        std::unique_ptr<Spell> shot(MakeShot(&App, kind.Type));
        EXPECT_FLOAT_EQ(shot->Damage, kind.Damage);
        EXPECT_FLOAT_EQ(shot->SpeedFactor, kind.Speed);
        EXPECT_EQ(shot->ReloadTime, kind.Reload);
        EXPECT_FLOAT_EQ(shot->ManaCost, kind.Mana);
        EXPECT_EQ(shot->Lifetime, kind.Lifetime);
        EXPECT_FALSE(shot->AreaSpell);
        // Random holds a value in the 0..32767 range.
        EXPECT_GE(shot->Random, 0);
        EXPECT_LE(shot->Random, 32767);
        if (kind.Icon == nullptr) {
            EXPECT_EQ(shot->HudIcon, nullptr);
        } else {
            ASSERT_NE(shot->HudIcon, nullptr);
            // Icon names are compared ignoring case, while sound names must match byte for byte.
            EXPECT_EQ(strcasecmp(shot->HudIcon->Name, kind.Icon), 0) << shot->HudIcon->Name;
        }
        if (kind.Sound == nullptr) {
            EXPECT_EQ(shot->LaunchSound, nullptr);
        } else {
            ASSERT_NE(shot->LaunchSound, nullptr);
            EXPECT_STREQ(shot->LaunchSound->Name, kind.Sound);
        }
        // UpdateVisibility places its light at the shot's position, so the position is set to a
        // known point first.
        shot->Placement.position.Set(10.0f, 5.0f, 12.0f);
        const int before = App.LightCount;
        shot->UpdateVisibility();
        ASSERT_EQ(App.LightCount, before + 1);
        // Lights are appended, so the light at the old count is the one this shot just added.
        const PointLight& light = App.Lights[before];
        EXPECT_FLOAT_EQ(light.Range, kind.LightRadius);
        EXPECT_EQ(light.Colour, kind.LightColour);
        EXPECT_FALSE(light.Position.Differs(shot->Placement.position));
    }
    // These values are specific to one class each and have no column in the table.
    EXPECT_FLOAT_EQ(FireballSpell(&App).BlastRadius, 10.0f);
    EXPECT_FLOAT_EQ(HomingShot(&App).TurnRate, 1.2f);
    EXPECT_FLOAT_EQ(OwlSpell(&App).TurnRate, 1.0f);
    EXPECT_EQ(OwlSpell(&App).HomingTarget, nullptr);
}

// The log is written in UTF-8: the pumpkin shot's sound, whose name the game keeps in Windows-1252, is named in
// UTF-8 when its file is missing, as a terminal or an editor shows it ("k\xC3\xBC" "rbisgeschoss.wav").
TEST_F(Spells, AMissingSoundIsNamedInTheLogInUtf8) {
    // Clears the log so the search below sees only what this shot's construction wrote.
    LogRestart();
    std::unique_ptr<Spell> shot(MakeShot(&App, Shot::Pumpkin));
    ASSERT_NE(shot->LaunchSound, nullptr);
    const std::string log = LogText();
    // The missing file is reported with its sounds folder prefix and the name converted to UTF-8.
    EXPECT_NE(log.find("sounds\\k\xC3\xBC" "rbisgeschoss.wav not found!\n"), std::string::npos) << log;
    // No raw single-byte form of the name may appear anywhere in the log.
    EXPECT_EQ(log.find("\xFC"), std::string::npos) << log;
}

// Launch rolls the shot's frame by a random whole number of degrees and records the current game
// time.
TEST_F(Spells, LaunchSetsTheTimeAndVelocityAndRollsTheFrameByARandomWholeDegree) {
    // The first draw after the seed goes to the shot's own value at construction and the second
    // gives the roll. Reseeding makes Fire repeat the same two draws.
    SeedRandom(99);
    Random();  // the shot's own random value, drawn when it is made
    const int roll = Random() % 360;
    SeedRandom(99);
    // Moving the clock on means LaunchTime must come from the current time and not from the
    // clock's starting value.
    SystemClock::AdvanceFake(250);
    const std::uint32_t now = GameClock::Now();
    Spell* shot = Fire(Shot::Enemy, Vector(16, 10, 16), Vector(0, 0, 1), nullptr);
    EXPECT_EQ(shot->LaunchTime, now);
    // At launch the velocity is the unit forward vector; it is not scaled by SpeedFactor.
    EXPECT_FALSE(shot->Velocity.Differs(Vector(0, 0, 1)));
    EXPECT_FALSE(shot->Placement.forward.Differs(Vector(0, 0, 1)));
    // The angle between right and x folds the roll into 0..180: a roll of 270 gives 90, a roll of
    // 90 gives 90.
    EXPECT_NEAR(AngleBetween(shot->Placement.right, Vector(1, 0, 0)), roll > 180 ? 360 - roll : roll, 0.05f);
}

// Ground contact ends a shot only when it is strictly below the ground height.
TEST_F(Spells, AShotBelowTheGroundEndsOnItButOneExactlyAtTheGroundFliesOn) {
    ASSERT_TRUE(Flat);
    ASSERT_FLOAT_EQ(World.Level->Terrain->HeightAt(16.0f, 16.0f), 2.0f);

    // A shot at exactly the ground height of 2.0 keeps its health after PreUpdate.
    Spell* level = Fire(Shot::Enemy, Vector(16, 2.0f, 16), Vector(0, 0, 1), nullptr);
    level->PreUpdate();
    EXPECT_GT(level->Health, 0.0f);

    // Pointing almost straight down, the enemy shot moves 0.5 a frame.
    Spell* diving = Fire(Shot::Enemy, Vector(10, 2.2f, 10), Vector(0, -1, 0.0001f), nullptr);
    World.Level->Update();
    EXPECT_GT(diving->Health, 0.0f);  // 0.5 down to 1.7 happens in this frame's move
    World.Level->Update();            // below the ground now: it stops on the ground and is removed
    EXPECT_FLOAT_EQ(diving->Health, 0.0f);
    // The ending shot is set back up onto the ground height.
    EXPECT_FLOAT_EQ(diving->Placement.position.y, 2.0f);
    for (int i = 0; i < World.Level->ProjectileCount; ++i)
        EXPECT_NE(World.Level->Projectiles[i], diving);

    // Off the grid the ground height is -1: only a shot below that ends there.
    Spell* outside = Fire(Shot::Enemy, Vector(-5, -0.5f, -5), Vector(0, 0, 1), nullptr);
    outside->PreUpdate();
    EXPECT_GT(outside->Health, 0.0f);
    outside->Placement.position.y = -1.5f;
    outside->PreUpdate();
    // Moved to -1.5, it is clamped up to -1 and its health drops to zero.
    EXPECT_FLOAT_EQ(outside->Placement.position.y, -1.0f);
    EXPECT_FLOAT_EQ(outside->Health, 0.0f);
}

// With a lifetime of 3000, Update still returns true at an age of exactly 3000 ms and false one
// millisecond later: the shot ends only once its age is past the lifetime.
TEST_F(Spells, AShotEndsAfterItsLifetime) {
    Spell* shot = Fire(Shot::Enemy, Vector(16, 20, 16), Vector(0, 0, 1), nullptr);
    SystemClock::AdvanceFake(3000);
    EXPECT_TRUE(shot->Update());
    SystemClock::AdvanceFake(1);
    EXPECT_FALSE(shot->Update());
}

// With right set to +x, the target 50 units along x is on the shot's right. A radius of 0 makes
// the aim point the target's centre.
TEST_F(Spells, AHomingShotTurnsTowardsATargetOnItsRightAtItsTurnRate) {
    Actor* target = Place(Vector(66, 10, 16), Character::TeamEnemies, 0, 0.0f);
    HomingSpell* shot = Unrolled(Fire(Shot::Homing, Vector(16, 10, 16), Vector(0, 0, 1), nullptr));
    shot->HomingTarget = target;
    ASSERT_TRUE(shot->Update());
    // One full frame turns by TurnRate times FrameFactor: 1.2 x 1 = 1.2 degrees. The target is at
    // the same height, so there is no pitch.
    EXPECT_NEAR(AngleBetween(shot->Placement.forward, Vector(0, 0, 1)), 1.2f, 0.01f);
    EXPECT_GT(shot->Placement.forward.x, 0.0f);
    EXPECT_NEAR(shot->Placement.forward.y, 0.0f, 1e-5f);
    // Velocity is kept equal to the new forward after the turn.
    EXPECT_FALSE(shot->Velocity.Differs(shot->Placement.forward));

    // Half a frame turns half as far.
    App.FrameFactor = 0.5f;
    const Vector before(shot->Placement.forward);
    shot->Update();
    EXPECT_NEAR(AngleBetween(shot->Placement.forward, before), 0.6f, 0.01f);

    // Given time it flies at the target.
    App.FrameFactor = 1.0f;
    // A hundred frames allow up to 120 degrees of turning, more than the shot needs to end up
    // aimed at the target within 2 degrees.
    for (int i = 0; i < 100; ++i)
        shot->Update();
    Vector toTarget;
    target->Placement.position.Minus(&toTarget, shot->Placement.position);
    EXPECT_LT(AngleBetween(shot->Placement.forward, toTarget), 2.0f);
}

// The first argument of TurnToTarget is the offset from the shot to the target, as these cases
// show; the second is the most it may turn this frame.
TEST_F(Spells, HomingClimbsOnlyOnceTheHorizontalErrorIsBelowSixtyDegrees) {
    // Straight above: no yaw, the pitch alone raises the nose.
    HomingSpell* up = Unrolled(Fire(Shot::Homing, Vector(16, 5, 16), Vector(0, 0, 1), nullptr));
    // With no horizontal error at all, the nose pitches up by the full 1.2 degrees and forward.x
    // stays zero.
    up->TurnToTarget(Vector(0, 10, 0), 1.2f);
    EXPECT_NEAR(AngleBetween(up->Placement.forward, Vector(0, 0, 1)), 1.2f, 0.01f);
    EXPECT_GT(up->Placement.forward.y, 0.0f);
    EXPECT_NEAR(up->Placement.forward.x, 0.0f, 1e-5f);

    // Behind and below: a turn about the vertical only.
    HomingSpell* back = Unrolled(Fire(Shot::Homing, Vector(16, 5, 16), Vector(0, 0, 1), nullptr));
    // The target is nearly 180 degrees behind, so only the yaw is applied even though it lies 3
    // units below.
    back->TurnToTarget(Vector(0.5f, -3, -10), 1.2f);
    EXPECT_NEAR(back->Placement.forward.y, 0.0f, 1e-5f);
    EXPECT_NEAR(AngleBetween(back->Placement.forward, Vector(0, 0, 1)), 1.2f, 0.01f);

    // Ahead and a little below: yaw and pitch in the same step.
    HomingSpell* ahead = Unrolled(Fire(Shot::Homing, Vector(16, 5, 16), Vector(0, 0, 1), nullptr));
    // Straight ahead and slightly low, the horizontal error is under 60 degrees, so the nose dips.
    ahead->TurnToTarget(Vector(0, -1, 10), 1.2f);
    EXPECT_LT(ahead->Placement.forward.y, 0.0f);

    // A target at the shot's own position changes nothing this frame.
    HomingSpell* same = Unrolled(Fire(Shot::Homing, Vector(16, 5, 16), Vector(0, 0, 1), nullptr));
    const Orientation frame = same->Placement;
    // A zero offset gives no direction to turn towards, and the frame stays unchanged.
    same->TurnToTarget(Vector(0, 0, 0), 1.2f);
    EXPECT_FALSE(same->Placement.Differs(&frame));
}

// Area damage is (10 - d) x Damage / 10 for an actor at distance d below 10. The caster is hit
// too, and invulnerable actors are skipped.
TEST_F(Spells, AnAreaImpactHurtsEverythingWithinTenUnitsTheCasterIncluded) {
    Actor* caster = Place(Vector(14, 10, 16), Character::TeamFriends, Character::TeamEnemies);
    Actor* near = Place(Vector(16, 10, 18.5f), Character::TeamEnemies, 0);
    Actor* edge = Place(Vector(26, 10, 16), Character::TeamEnemies, 0);
    Actor* guarded = Place(Vector(17, 10, 16), Character::TeamEnemies, 0);
    guarded->Invulnerable = true;
    // The ring particle should carry this texture, so it is loaded before the impact.
    App.MageWaveTexture = App.Renderer->GetTexture("magewave.bmp", true, true);

    // The crystal shot's own splash still happens; Damage and AreaSpell are set so the area part
    // applies as well.
    Spell* shot = Fire(Shot::Crystal, Vector(16, 10, 16), Vector(0, 0, 1), caster);
    shot->Damage = 100.0f;
    shot->AreaSpell = 1;
    const int rings = Live(App.WavePool);
    shot->OnDeath();
    EXPECT_FLOAT_EQ(caster->Health, 100.0f - 80.0f);   // 2 units: (10 - 2) x 100 / 10
    // The offset is (0, 0, 2.5), a distance of 2.5: (10 - 2.5) x 100 / 10 = 75.
    EXPECT_FLOAT_EQ(near->Health, 100.0f - 75.0f);     // 2.5 units
    EXPECT_FLOAT_EQ(edge->Health, 100.0f);             // exactly 10 units: out of reach
    EXPECT_FLOAT_EQ(guarded->Health, 100.0f);
    EXPECT_EQ(near->LastAttacker, nullptr);            // a plain actor's OnHit remembers nothing
    ASSERT_EQ(Live(App.WavePool), rings + 1);
    // The new ring sits at the old live count in the pool, which shows pools append.
    EXPECT_EQ(App.ParticlePools[App.WavePool][rings]->Texture, App.MageWaveTexture);

    // Without the flag only the splash happens; with the ring pool exhausted the damage still comes.
    Spell* plain = Fire(Shot::Crystal, Vector(16, 10, 16), Vector(0, 0, 1), caster);
    // AreaSpell is false by default, so this impact leaves near at 25.
    plain->OnDeath();
    EXPECT_FLOAT_EQ(near->Health, 25.0f);
    // Setting the live count to the capacity makes the ring pool look full.
    App.PoolLive[App.WavePool] = App.PoolCapacity[App.WavePool];
    Spell* full = Fire(Shot::Water, Vector(16, 10, 16), Vector(0, 0, 1), caster);
    full->Damage = 10.0f;
    full->AreaSpell = 1;
    full->OnDeath();
    // 10 damage at 2.5 units: (10 - 2.5) x 10 / 10 = 7.5.
    EXPECT_FLOAT_EQ(near->Health, 25.0f - 7.5f);
}

// The impact sound is loaded so the splash impact has one to play.
TEST_F(Spells, ASplashImpactMakesFourSplashesItsSparksByDetailAndOneFlash) {
    App.ImpactSound = App.Sound->GetSound("explo.wav", true);
    const struct {
        int Type;
        int Detail;
        int Flares, Flames;  // expected new particles in the engine's two pools
    } cases[] = {
        {Shot::Water, 100, 6, 4},   {Shot::Water, 0, 0, 4},  {Shot::Water, 50, 3, 4},
        {Shot::Crystal, 200, 12, 4}, {Shot::Air, 100, 4, 6}, {Shot::Light, 100, 4, 6},
        {Shot::Earth, 25, 4, 1},
    };
    // Each case checks the new flare and flame counts for its type and detail. The flash count is
    // always one.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.Type << " detail " << c.Detail);
        App.ParticleDetail = c.Detail;
        Spell* shot = Fire(c.Type, Vector(16, 10, 16), Vector(0, 0, 1), nullptr);
        const int flares = Live(App.FlarePool), flames = Live(App.FlamePool), lights = Live(App.LightPool);
        shot->OnDeath();
        EXPECT_EQ(Live(App.FlarePool) - flares, c.Flares);
        EXPECT_EQ(Live(App.FlamePool) - flames, c.Flames);
        ASSERT_EQ(Live(App.LightPool) - lights, 1);
        // The flash is the first new entry in the light pool.
        Particle* flash = App.ParticlePools[App.LightPool][lights];
        EXPECT_FLOAT_EQ(flash->StartSize, 10.0f);
        EXPECT_FLOAT_EQ(flash->EndSize, 0.0f);
    }
    // The water flash runs from (1, 1, 0.3) to (0.3, 0.3, 1); its splashes are still, 900 ms, additive.
    App.ParticleDetail = 0;
    const int flames = Live(App.FlamePool), lights = Live(App.LightPool);
    Fire(Shot::Water, Vector(16, 10, 16), Vector(0, 0, 1), nullptr)->OnDeath();
    const Particle* splash = App.ParticlePools[App.FlamePool][flames];
    EXPECT_EQ(splash->Lifetime, 900);
    // A DestBlend of 2 is the additive blend checked again in the billboard test.
    EXPECT_EQ(splash->DestBlend, 2);
    EXPECT_FLOAT_EQ(splash->StartSize, 0.5f);
    EXPECT_FALSE(splash->Velocity.Differs(Vector(0, 0, 0)));
    const Particle* flash = App.ParticlePools[App.LightPool][lights];
    EXPECT_FLOAT_EQ(flash->StartColour.b, 0.3f);
    EXPECT_FLOAT_EQ(flash->EndColour.b, 1.0f);
}

// Only a hit on an actor the caster is hostile to heals the caster, and the heal stops at
// MaxHealth.
TEST_F(Spells, APlantHitOnAnEnemyHealsTheCasterButOneOnAFriendDoesNot) {
    Actor* caster = Place(Vector(10, 10, 10), Character::TeamFriends, Character::TeamEnemies);
    caster->MaxHealth = 200.0f;
    caster->Health = 150.0f;
    Actor* foe = Place(Vector(16, 10, 16), Character::TeamEnemies, Character::TeamFriends);
    Actor* friendly = Place(Vector(20, 10, 20), Character::TeamFriends, Character::TeamEnemies);

    Spell* kill = Fire(Shot::Plant, Vector(16, 10, 16), Vector(0, 0, 1), caster);
    kill->Damage = 500.0f;
    const int flames = Live(App.FlamePool), lights = Live(App.LightPool);
    // One level update moves the shot into the foe, kills the foe, ends the shot and runs its
    // impact.
    World.Level->Update();  // the hit, the death of the shot and its impact
    EXPECT_EQ(kill->HitObject, foe);
    EXPECT_FLOAT_EQ(foe->Health, 0.0f);
    // This killing hit raises the caster from 150 to 180.
    EXPECT_FLOAT_EQ(caster->Health, 180.0f);
    EXPECT_EQ(Live(App.LightPool) - lights, 1);
    EXPECT_EQ(Live(App.FlamePool) - flames, 10);  // ten drifting leaves (the trail is drawn, not updated)

    Spell* top = Fire(Shot::Plant, Vector(16, 10, 16), Vector(0, 0, 1), caster);
    top->HitObject = foe;
    top->OnDeath();
    // A second heal from 180 would pass the 200 maximum and is clamped.
    EXPECT_FLOAT_EQ(caster->Health, 200.0f);  // limited to the maximum

    caster->Health = 50.0f;
    Spell* wrong = Fire(Shot::Plant, Vector(20, 10, 20), Vector(0, 0, 1), caster);
    // HitObject is set by hand to an actor the caster is not hostile to, so no heal follows.
    wrong->HitObject = friendly;
    wrong->OnDeath();
    EXPECT_FLOAT_EQ(caster->Health, 50.0f);
}

// The fireball explodes on death and hurts everything within its BlastRadius of 10. Setting
// AreaSpell adds no second ring.
TEST_F(Spells, TheFireballExplodesAndHurtsItsBlastRadiusWhateverTheAreaFlag) {
    App.ParticleDetail = 100;
    Actor* caster = Place(Vector(10, 10, 16), Character::TeamFriends, Character::TeamEnemies);
    // The fireball is at z = 16, so this foe is 5 units away: (10 - 5) x 1000 / 10 = 500.
    Actor* foe = Place(Vector(21, 10, 16), Character::TeamEnemies, 0);
    foe->MaxHealth = foe->Health = 2000.0f;
    Spell* fireball = Fire(Shot::Fireball, Vector(16, 10, 16), Vector(0, 0, 1), caster);
    fireball->AreaSpell = 1;
    const int rings = Live(App.WavePool), flames = Live(App.FlamePool);
    fireball->OnDeath();
    EXPECT_FLOAT_EQ(foe->Health, 2000.0f - 500.0f);     // 5 units of 10
    // The caster is 6 units away and takes (10 - 6) x 1000 / 10 = 400, more than its 100 health,
    // and ends at zero.
    EXPECT_FLOAT_EQ(caster->Health, 0.0f);              // 6 units: 400 of its 100
    EXPECT_EQ(Live(App.WavePool) - rings, 1);           // the explosion's ring only
    EXPECT_EQ(Live(App.FlamePool) - flames, 20);        // the explosion's fire
    // No ember left by the explosion is set to keep burning.
    for (int i = 0; i < Live(App.EmberPool); ++i)
        EXPECT_FALSE(static_cast<EmberParticle*>(App.ParticlePools[App.EmberPool][i])->KeepBurning);
}

// Measured from the owl, three hostiles are 4 units away; the friend is ignored, and the first
// hostile found at that distance is taken.
TEST_F(Spells, TheOwlHuntsTheNearestHostileStaysAboveTheGroundAndExplodes) {
    ASSERT_TRUE(Flat);
    Actor* caster = Place(Vector(16, 5, 10), Character::TeamFriends, Character::TeamEnemies);
    Place(Vector(16, 5, 30), Character::TeamEnemies, 0);
    Actor* nearest = Place(Vector(20, 5, 16), Character::TeamEnemies, 0);
    Place(Vector(16, 5, 12), Character::TeamFriends, 0);  // nearer, but a friend
    Actor* tie = Place(Vector(12, 5, 16), Character::TeamEnemies, 0);

    OwlSpell* owl = static_cast<OwlSpell*>(Fire(Shot::Owl, Vector(16, 5, 16), Vector(0, 0, 1), caster));
    EXPECT_EQ(owl->HomingTarget, nearest);  // as near as the later one: the first found wins
    (void)tie;

    // Without anything hostile it flies straight.
    Actor* loner = Place(Vector(5, 5, 5), 0, Character::TeamEnemies << 4);
    OwlSpell* straight = static_cast<OwlSpell*>(Fire(Shot::Owl, Vector(16, 2.2f, 16), Vector(0, -1, 1), loner));
    EXPECT_EQ(straight->HomingTarget, nullptr);
    // The owl starts 0.2 above the ground and dives, but it is lifted to at least one unit above
    // the ground before each move.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(straight->Update());
    EXPECT_GE(straight->Placement.position.y, 3.0f - 0.1f);  // kept a unit above the ground before each move
    EXPECT_GT(straight->Health, 0.0f);

    // The impact: explosion, 400 damage falling off over 10 units, fifty feathers.
    App.ParticleDetail = 0;
    Actor* victim = Place(Vector(16, 5, 21), Character::TeamEnemies, 0);
    // The owl has not moved, so the victim is 5 units from it: (10 - 5) x 400 / 10 = 200.
    victim->MaxHealth = victim->Health = 1000.0f;
    const int feathers = Live(App.FeatherPool), rings = Live(App.WavePool);
    owl->AreaSpell = 1;
    owl->OnDeath();
    EXPECT_FLOAT_EQ(victim->Health, 1000.0f - 200.0f);
    EXPECT_EQ(Live(App.FeatherPool) - feathers, 50);
    EXPECT_EQ(Live(App.WavePool) - rings, 1);
    const Particle* feather = App.ParticlePools[App.FeatherPool][feathers];
    EXPECT_GE(feather->Lifetime, 5500);
    EXPECT_LT(feather->Lifetime, 7500);
    // The bound allows a rise of up to 19 x 0.0003.
    EXPECT_LE(feather->Velocity.y, 19 * 0.0003f + 1e-6f);
    EXPECT_NEAR(feather->SpinAxis.Length(), 1.0f, 1e-4f);
    EXPECT_GE(std::fabs(feather->Spin), 100.0f);
}

// Trail emitters change a rate per second into a whole count per frame at 60 frames a second and
// drop the fraction.
TEST_F(Spells, TrailsFollowTheirRatesAndPoints) {
    App.ParticleDetail = 100;
    App.FrameFactor = 1.0f;  // 60 frames a second
    // The enemy shot: 150 a second -> 2 a frame, ahead of the shot along its last step.
    Spell* shot = Fire(Shot::Enemy, Vector(16, 10, 16), Vector(0, 0, 1), nullptr);
    // The previous position one unit behind sets the last step, along which the trail is placed.
    shot->PreviousPosition.Set(16, 10, 15);
    int flames = Live(App.FlamePool);
    // 150 / 60 = 2.5 is cut to 2 particles this frame.
    shot->Draw();
    ASSERT_EQ(Live(App.FlamePool) - flames, 2);
    Particle* second = App.ParticlePools[App.FlamePool][flames + 1];
    // The second particle sits half the last step ahead of the shot, at z = 16.5.
    EXPECT_FALSE(second->Origin.Differs(Vector(16, 10, 16.5f)));
    EXPECT_EQ(second->Lifetime, 130);
    EXPECT_LE(std::fabs(second->Offset.x), 0.05f);

    // The light spell: 200 a second -> 3 points of two sparks, moving apart along the up axis.
    Spell* light = Fire(Shot::Light, Vector(16, 10, 16), Vector(0, 0, 1), nullptr);
    // 200 / 60 = 3.33 gives 3 points over the 3-unit step back to z = 13, with two sparks at each
    // point.
    light->PreviousPosition.Set(16, 10, 13);
    flames = Live(App.FlamePool);
    light->Draw();
    ASSERT_EQ(Live(App.FlamePool) - flames, 6);
    const Particle* a = App.ParticlePools[App.FlamePool][flames];
    const Particle* b = App.ParticlePools[App.FlamePool][flames + 1];
    EXPECT_FALSE(a->Origin.Differs(Vector(16, 10, 14)));  // i = 2 of 3 first, back towards the previous one
    EXPECT_NEAR(a->Velocity.Length(), 0.02f, 1e-6f);
    // The two sparks of a point have equal and opposite velocities, so they move apart.
    EXPECT_FALSE(a->Velocity.Differs(Vector(-b->Velocity.x, -b->Velocity.y, -b->Velocity.z)));

    // The owl: 3 a second, a feather every twentieth frame on average; its frame is upright when drawn.
    Spell* owl = Fire(Shot::Owl, Vector(16, 10, 16), Vector(0, 0.5f, 1), nullptr);
    const int feathers = Live(App.FeatherPool);
    // At 3 / 60 = 0.05 feathers a frame, 400 draws give about 20 on average. The bounds leave room
    // for the random draw.
    for (int i = 0; i < 400; ++i)
        owl->Draw();
    EXPECT_GT(Live(App.FeatherPool) - feathers, 5);
    EXPECT_LT(Live(App.FeatherPool) - feathers, 50);
    // Drawing the owl rebuilds its frame with right level, even though it was fired climbing.
    EXPECT_NEAR(owl->Placement.right.y, 0.0f, 1e-5f);

    // No detail, no trail.
    App.ParticleDetail = 0;
    flames = Live(App.FlamePool);
    shot->Draw();
    light->Draw();
    EXPECT_EQ(Live(App.FlamePool), flames);
}

// Fog is switched on before each draw so the test can see whether the billboard's own draw turned
// it off and whether it was restored afterwards.
TEST_F(Spells, GlowingBillboardsAreAdditiveAndTheFireballsIgnoreTheFog) {
    NullDevice* device = World.Backends.Device();
    ASSERT_NE(device, nullptr);
    const struct {
        int Type;
        bool FogOff;
    } kinds[] = {{Shot::Water, false}, {Shot::Crystal, false}, {Shot::Air, true}, {Shot::Light, true},
                 {Shot::Fireball, true}, {Shot::Homing, false}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.Type);
        device->SetRenderState(D3DRS_FOGENABLE, 1);
        Spell* shot = Fire(kind.Type, Vector(16, 10, 16), Vector(0, 0, 1), nullptr);
        const size_t draws = device->Log().Draws.size();
        shot->Draw();
        ASSERT_GT(device->Log().Draws.size(), draws);
        // The first draw recorded for the shot is its billboard. Its state must use additive
        // blending.
        const DrawRecord& billboard = device->Log().Draws[draws];
        EXPECT_EQ(billboard.State.RenderState(D3DRS_DESTBLEND), 2u);
        EXPECT_EQ(billboard.State.RenderState(D3DRS_FOGENABLE), kind.FogOff ? 0u : 1u);
        DWORD fog = 0;
        // After the draw, fog is back on whatever the billboard used.
        device->GetRenderState(D3DRS_FOGENABLE, &fog);
        EXPECT_EQ(fog, 1u);
    }
}

// The weave adds 0.02 x sin(0.01 x phase) x FrameFactor on each axis. x and z lag t by Random mod
// 1000 and Random mod 20000, with unsigned 32-bit wrap.
TEST_F(Spells, TheWaterSpellWeavesWithItsOwnPhaseInFullPrecision) {
    // Early in the flight the differences with the phase wrap below zero to values near 2^32; the weave
    // there is as smooth as anywhere else.
    struct Case {
        std::int32_t Random;
        std::uint32_t Age;
        float Factor;
    } cases[] = {
        {1234, 300, 1.0f}, {999, 1, 1.0f}, {19999, 5000, 0.5f}, {777, 776, 2.0f}, {32767, 12345, 1.0f}, {0, 0, 1.0f},
    };
    // Random 1234 at age 300 gives 300 - 234 = 66 with no wrap. Random 999 at age 1 wraps to
    // 4294966298.
    for (const Case& c : cases) {
        SCOPED_TRACE("random " + std::to_string(c.Random) + ", age " + std::to_string(c.Age));
        Spell* water = Fire(Shot::Water, Vector(0, 0, 0), Vector(0, 0, 1), nullptr);
        water->Random = c.Random;
        App.FrameFactor = c.Factor;
        // Each shot is launched at the current time, so moving the clock by Age makes t equal Age,
        // as the assertion checks.
        SystemClock::AdvanceFake(c.Age);
        const std::uint32_t t = GameClock::Now() - water->LaunchTime;
        ASSERT_EQ(t, c.Age);
        // Starting at the origin makes the position after Draw equal to this frame's weave alone.
        water->Placement.position.Set(0, 0, 0);
        water->Draw();
        const Vector& moved = water->Placement.position;
        const double r = c.Random;
        const double f = c.Factor;
        // The fmod terms reproduce the unsigned wrap in double. A float argument near 4.3e7
        // radians has a spacing of 4, so only full precision can meet the 1e-8 bound.
        const double dx = 0.02 * std::sin(0.01 * (std::fmod(double(t) - std::fmod(r, 1000.0) + 4294967296.0,
                                                            4294967296.0))) * f;
        const double dy = 0.02 * std::sin(0.01 * double(t)) * f;
        const double dz = 0.02 * std::sin(0.01 * (std::fmod(double(t) - std::fmod(r, 20000.0) + 4294967296.0,
                                                            4294967296.0))) * f;
        EXPECT_NEAR(moved.x, dx, 1e-8);
        EXPECT_NEAR(moved.y, dy, 1e-8);
        EXPECT_NEAR(moved.z, dz, 1e-8);
    }
}

TEST_F(Spells, ShotsDrawTheSharedModelsAndNeverFreeThem) {
    // One triangle model file is written and loaded twice, at scales 2 and 4, as the engine's two
    // shared cannonball models.
    ModelFixtures::WriteObject(ModelFixtures::Triangle(), "cannonball.3do");
    App.CannonballModel = App.Renderer->GetModel("cannonball.3do", 2.0f);
    App.BigCannonballModel = App.Renderer->GetModel("cannonball.3do", 4.0f);
    ASSERT_NE(App.CannonballModel, nullptr);

    Spell* ball = Fire(Shot::Cannonball, Vector(16, 10, 16), Vector(0, 0, 1), nullptr);
    EXPECT_EQ(ball->Model, App.CannonballModel);
    // The cannonball shot takes the smaller shared model and a radius of 0.3.
    EXPECT_FLOAT_EQ(ball->Radius, 0.3f);
    std::unique_ptr<Spell> earth(MakeShot(&App, Shot::Earth));
    EXPECT_EQ(earth->Model, App.BigCannonballModel);

    // FreeModel clears each shot's pointer but leaves the shared models' vertex data in place.
    ball->FreeModel();
    earth->FreeModel();
    EXPECT_EQ(ball->Model, nullptr);
    EXPECT_NE(App.CannonballModel->VertexData, nullptr);
    EXPECT_NE(App.BigCannonballModel->VertexData, nullptr);

    // A model of the shot's own is freed as any object's.
    ASSERT_NE(earth->SetModel("cannonball.3do", 1.0f), nullptr);
    earth->FreeModel();
    EXPECT_EQ(earth->Model, nullptr);
    // The shots never free the shared models, so the test frees them itself and clears the
    // engine's pointers.
    for (ModelInstance** shared : {&App.CannonballModel, &App.BigCannonballModel}) {
        (*shared)->Free();
        delete *shared;
        *shared = nullptr;
    }
}

}  // namespace
