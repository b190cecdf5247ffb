// The enemy AI, movement and kinds, run frame by frame in a started application with a game level in play,
// a seeded random generator and a fake clock: targeting, the attack runs, firing, retaliation, the flight
// clamps, the kinds' values and looks, the leprechaun, the dragon and the farm animals.
#include "engine/AnimationClip.h"
#include "engine/Bone.h"
#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/ModelInstance.h"
#include "engine/Particle.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"
#include "tests/support/FileText.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TerrainBlock.h"
#include "tests/support/WorldFixtures.h"
#include "tests/support/WorldHarness.h"
#include "world/Dragon.h"
#include "world/Enemy.h"
#include "world/EnemyKinds.h"
#include "world/FarmAnimal.h"
#include "world/Leprechaun.h"
#include "world/Player.h"
#include "world/SpellKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each test runs on an EnemyWorld fixture that swaps a fresh ShotLevel into the harness
// application, starts the game clock on a fake system clock so GameClock::Now() reads 5000, seeds
// the random generator with 7 and sets the frame factor to 1. Teardown puts the harness level and
// the real clock back. Objects go into the level through Add, Mark or ShotFrom. Frames drives
// whole level updates in 16 ms steps, while many tests call Think, Shoot, Update, Draw or OnHit
// directly to check one step at a time. Creature writes the model files the kinds load, so bone
// lookups and clip lengths are under the test's control.
const float kDegrees = 180.0f / 3.14159265f;

// A level whose shot factory makes plain projectiles of the asked type, so the shooters can be watched
// without the spells' own behaviour.
class ShotLevel : public GameLevel {
public:
    explicit ShotLevel(MyEngine* app) : GameLevel(app) {}
    // Each fired shot is a bare Projectile whose Kind records the requested type, so tests can
    // count shots in level->Projectiles and compare Kind with the shooter's ShotType.
    Projectile* CreateProjectile(int shotType) override {
        Projectile* shot = new Projectile(App);
        shot->Kind = shotType;
        return shot;
    }
};

// The cosine is clamped to [-1, 1] before acos, so rounding on nearly parallel vectors cannot give
// NaN. A zero-length vector makes the division undefined.
float AngleBetween(const Vector& a, const Vector& b) {
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, a.Dot(b) / (a.Length() * b.Length())))) * kDegrees;
}

// A small model with the named bones (the first is the root, the others its children), one clip per name
// lasting the given ticks at 3.6 ticks a millisecond.
ModelWriter Creature(const std::vector<std::string>& bones, const std::vector<std::pair<std::string, int>>& clips) {
    // Starts from the two-bone fixture so the writer's other fields are filled. Each bone after
    // the root hangs from bone 0 and is offset along x by its index, so no two bones share a
    // position.
    ModelWriter model = ModelFixtures::TwoBones();
    model.Bones.resize(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        model.Bones[i].Name = bones[i];
        model.Bones[i].Parent = i == 0 ? -1 : 0;
        model.Bones[i].Position[0] = static_cast<float>(i);
    }
    // Each clip animates only bones[1] with two identical keys at tick 0 and at the clip's length,
    // so bones needs at least two names whenever clips is not empty. For example, 3600 ticks make
    // a 1000 ms clip, and 0 ticks put both keys at the same time.
    model.Clips.clear();
    for (const auto& clip : clips) {
        ModelWriterClip c;
        c.Name = clip.first;
        c.LastKeyTime = static_cast<std::uint32_t>(clip.second);
        ModelWriterTrack track;
        track.BoneName = bones[1];
        track.Keys.push_back(ModelWriter::MakeKey(0, 0, 1, 0));
        track.Keys.push_back(ModelWriter::MakeKey(static_cast<std::uint32_t>(clip.second), 0, 1, 0));
        c.Tracks.push_back(track);
        model.Clips.push_back(c);
    }
    return model;
}

class EnemyWorld : public ::testing::Test {
protected:
    // The fake clock is set before GameClock::Start, and the 5000 ms advance gives timers a
    // nonzero Now. App is a reference into the harness, so every pointer swapped here is restored
    // in the destructor.
    EnemyWorld() : App(world.App) {
        SystemClock::UseFake(100000);
        GameClock::Start();
        SystemClock::AdvanceFake(5000);
        // A fixed seed makes every random draw in a test repeat from run to run.
        SeedRandom(7);
        level = new ShotLevel(&App);
        App.World = level;
        App.CurrentLevel = level;
        // The application shares the new level's terrain object, so FlatGround's loads are the
        // ground the enemies see.
        App.Terrain = level->Terrain;
        // At 1 each Update applies the per-frame decays once; BankingDecaysAndStaysWithin45 raises
        // it to 2.
        App.FrameFactor = 1.0f;
    }
    // The player is cleared from the application and the harness level restored before this level
    // is released and deleted. The player is deleted separately because MakePlayer never hands it
    // to the level, and deleting a null player does nothing.
    ~EnemyWorld() override {
        App.Player = nullptr;
        App.World = world.Level;
        App.CurrentLevel = world.Level;
        App.Terrain = world.Level->Terrain;
        level->Release();
        delete level;
        delete player;
        SystemClock::UseReal();
    }

    // A flat terrain over 0..128 at the height in tenths.
    void FlatGround(std::uint8_t tenths) {
        // 129 samples span 0..128. The height byte is in tenths, so FlatGround(20) puts the ground
        // at 2.0 and FlatGround(10) at 1.0.
        std::FILE* file = TerrainFile(TerrainBlock::Flat(129, 32, tenths).Bytes());
        // An ASSERT here returns only from this helper: a failed load is still reported, but the
        // test goes on with the old terrain.
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(level->Terrain->Load(file));
        std::fclose(file);
    }

    template <class T>
    T* Add(T* object, float x, float y, float z) {
        level->Adopt(object);
        object->Placement.position.Set(x, y, z);
        level->AddObject(object);
        return object;
    }

    // A plain actor of the team, listed in the level.
    Actor* Mark(std::uint32_t team, float x, float y, float z) {
        Actor* actor = Add(new Actor(&App), x, y, z);
        actor->Team = team;
        return actor;
    }

    // Never adopted or listed by the level, so the fixture's destructor owns this player and
    // deletes it.
    Player* MakePlayer(float x, float y, float z) {
        player = new Player(&App);
        player->Placement.position.Set(x, y, z);
        App.Player = player;
        return player;
    }

    // A shot owned by the shooter that has not been launched into the level.
    Projectile* ShotFrom(Actor* owner, float damage, int kind = Shot::Enemy) {
        Projectile* shot = new Projectile(&App);
        level->Adopt(shot);
        shot->Owner = owner;
        shot->Damage = damage;
        shot->Kind = kind;
        return shot;
    }

    // The fake clock moves 16 ms before each level update, so game-clock timers advance about 60
    // times a second.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            SystemClock::AdvanceFake(16);
            level->Update();
        }
    }

    WorldHarness world;
    MyEngine& App;
    ShotLevel* level = nullptr;
    Player* player = nullptr;
};

// ---- Targeting ------------------------------------------------------------------------------------------

TEST_F(EnemyWorld, FindTargetTakesTheNearestHostileActorStrictlyInsideTheRange) {
    Witch* witch = Add(new Witch(&App), 100, 20, 100);
    Mark(Character::TeamEnemies, 100, 20, 105);                    // its own side
    // Hostile but invulnerable, so the search passes it over.
    Mark(Character::TeamFriends, 100, 20, 106)->Invulnerable = true;
    Add(new SceneObject(&App), 100, 20, 107);                      // no team at all
    Mark(Character::TeamFriends, 150, 20, 100);                    // exactly at the range of 50
    // At 49.9 units this is the only hostile actor in range, so it is taken.
    Actor* inside = Mark(Character::TeamFriends, 100, 20, 149.9f);
    witch->FindTarget();
    EXPECT_EQ(witch->Target, inside);
    // Each pick is counted on the chosen target.
    EXPECT_EQ(inside->AttackerCount, 1);

    Actor* nearer = Mark(Character::TeamFriends | 2, 100, 20, 130);  // any shared bit will do
    // Clearing Target forces a fresh search. The actor at 30 now beats the one at 49.9.
    witch->Target = nullptr;
    witch->FindTarget();
    EXPECT_EQ(witch->Target, nearer);

    // Nearer than 10 ends the search, although a nearer one follows in the list.
    Actor* close = Mark(Character::TeamFriends, 100, 20, 109);
    // At 2 units this actor is nearer, but the search has already stopped at the 9-unit actor
    // listed before it.
    Mark(Character::TeamFriends, 100, 20, 102);
    witch->Target = nullptr;
    witch->FindTarget();
    EXPECT_EQ(witch->Target, close);
}

TEST_F(EnemyWorld, AtMostThreeEnemiesPickOneTargetInAFrame) {
    Actor* farm = Mark(Character::TeamFriends, 100, 1, 100);
    Witch* witches[4];
    // Spaced 2 apart at z 80, so each is about 28 units from the target, well inside the range.
    for (int i = 0; i < 4; ++i) witches[i] = Add(new Witch(&App), 100.0f + 2.0f * i, 20, 80);
    Frames(1);
    for (int i = 0; i < 3; ++i) {
        // Only the first three in list order get to search in this frame.
        EXPECT_EQ(witches[i]->Target, farm) << i;
        EXPECT_EQ(witches[i]->State, Enemy::StateAttack) << i;
    }
    EXPECT_EQ(witches[3]->Target, nullptr);
    EXPECT_EQ(witches[3]->State, Enemy::StateIdle);
    // Next frame the count starts again, and those that hold the target do not count.
    Frames(1);
    EXPECT_EQ(witches[3]->Target, farm);
    EXPECT_EQ(witches[3]->State, Enemy::StateAttack);
}

TEST_F(EnemyWorld, WithoutATargetAnEnemyCirclesAtLowThrottle) {
    Witch* witch = Add(new Witch(&App), 100, 20, 100);
    Frames(1);
    EXPECT_EQ(witch->State, Enemy::StateIdle);
    // Taken after the first frame, so the measured turn belongs to a single Update.
    const Vector before = witch->Placement.forward;
    Frames(1);
    // Idle throttle of 0.0015 and one degree of turn per Update at frame factor 1.
    EXPECT_FLOAT_EQ(witch->Throttle, 0.0015f);
    EXPECT_NEAR(AngleBetween(before, witch->Placement.forward), 1.0f, 0.01f);
    EXPECT_NEAR(witch->YawRate, -40.0f * 0.98f, 1e-4f);  // set by Think, decayed once by Update
}

TEST_F(EnemyWorld, DeadTargetsAreGivenUp) {
    MakePlayer(100, 20, 90);
    Witch* witch = Add(new Witch(&App), 100, 20, 100);
    witch->Target = player;
    // Any health above zero keeps the player as the target.
    player->Health = 0.5f;
    witch->Think();
    EXPECT_EQ(witch->Target, player);
    player->Health = 0.0f;
    witch->Think();
    EXPECT_EQ(witch->Target, nullptr);

    // Another target is given up at 10 health (but may be found again at once, so it is made invulnerable).
    Actor* tower = Mark(Character::TeamFriends, 100, 20, 110);
    tower->Invulnerable = true;
    witch->Target = tower;
    // 10.5 keeps the tower and exactly 10 drops it, so a target other than the player must have
    // more than 10 health to be kept.
    tower->Health = 10.5f;
    witch->Think();
    EXPECT_EQ(witch->Target, tower);
    tower->Health = 10.0f;
    witch->Think();
    EXPECT_EQ(witch->Target, nullptr);
}

// ---- Attack runs and firing -----------------------------------------------------------------------------

TEST_F(EnemyWorld, FacingItsTargetAnApproachingEnemyFiresOneAimedShot) {
    Actor* farm = Mark(Character::TeamFriends, 100, 20, 130);
    Witch* witch = Add(new Witch(&App), 100, 20, 100);
    witch->Target = farm;
    // Think acts on the distance stored by the previous Think, so 30 is seeded here for the first
    // call.
    witch->TargetDistance = 30.0f;
    witch->Think();
    ASSERT_EQ(level->ProjectileCount, 1);
    Projectile* shot = level->Projectiles[0];
    // 10 is the witch's ShotType in the kinds table.
    EXPECT_EQ(shot->Kind, 10);
    EXPECT_EQ(shot->Owner, witch);
    EXPECT_FLOAT_EQ(shot->Damage, 50.0f);
    EXPECT_EQ(shot->HomingTarget, farm);
    // The shot starts half a unit ahead of the witch along its initial forward axis, +z.
    EXPECT_TRUE(shot->Placement.position.Equals(Vector(100, 20, 100.5f)));
    // The next shot waits the witch's 500 ms FireInterval.
    EXPECT_EQ(witch->NextShotTime, GameClock::Now() + 500u);
    EXPECT_EQ(witch->AttackMode, Enemy::AttackApproach);
    // The timer now refuses a second shot in the same frame.
    EXPECT_FALSE(witch->Shoot());
    EXPECT_EQ(level->ProjectileCount, 1);
}

TEST_F(EnemyWorld, AShotRefusedByTheLevelStillCountsAsFired) {
    Witch* witch = Add(new Witch(&App), 100, 20, 100);
    // With Level::MaxLive projectiles already live, the level refuses the new one.
    level->ProjectileCount = Level::MaxLive;
    EXPECT_TRUE(witch->Shoot());
    EXPECT_EQ(witch->NextShotTime, 0u);  // tries again next frame
    // Set back to zero so the faked count does not outlast this check.
    level->ProjectileCount = 0;
}

TEST_F(EnemyWorld, ApproachTurnsIntoAPassNearTheGroundAndBackFarAway) {
    FlatGround(0);
    Actor* farm = Mark(Character::TeamFriends, 100, 0.5f, 100);
    Skull* skull = Add(new Skull(&App), 100, 4, 90);  // 3.5 above a target that stands on the ground
    skull->Target = farm;
    // 10.6 is the true distance, sqrt(10² + 3.5²), seeded so the first Think need not measure it.
    skull->TargetDistance = 10.6f;
    skull->Think();
    EXPECT_EQ(skull->AttackMode, Enemy::AttackPass);
    // 20 ahead on the level, climbing 6 because that point is less than 10 above the ground.
    EXPECT_NEAR(skull->PassDirection.x, 0.0f, 1e-4f);
    EXPECT_NEAR(skull->PassDirection.y, 6.0f, 1e-4f);
    EXPECT_NEAR(skull->PassDirection.z, 20.0f, 1e-4f);

    // No shot in a pass, and beyond 20 units the next approach begins.
    skull->Think();
    EXPECT_EQ(skull->AttackMode, Enemy::AttackPass);
    // A pass runs at 0.3 of the skull's flight speed of 0.02, and an approach, below, at 0.2.
    EXPECT_FLOAT_EQ(skull->Throttle, 0.02f * 0.3f);
    farm->Placement.position.Set(100, 30, 125);  // high above the ground: no pass for the height
    const int shots = level->ProjectileCount;
    // The target is now about 43.6 away, beyond 20, so this Think switches back to an approach.
    skull->Think();
    EXPECT_EQ(skull->AttackMode, Enemy::AttackApproach);
    // The switch itself fires nothing.
    EXPECT_EQ(level->ProjectileCount, shots);
    skull->Think();
    EXPECT_EQ(skull->AttackMode, Enemy::AttackApproach);
    EXPECT_FLOAT_EQ(skull->Throttle, 0.02f * 0.2f);

    // Closer than 4 also ends the approach.
    farm->Placement.position.Set(100, 12, 92);
    // The target is 2 up and 2 ahead, about 2.8 away.
    skull->Placement.position.Set(100, 10, 90);
    skull->Think();  // measures the distance
    // Acting on the measured 2.8, which is under 4, the skull turns from the approach into a pass.
    skull->Think();
    EXPECT_EQ(skull->AttackMode, Enemy::AttackPass);
}

TEST_F(EnemyWorld, OnlyALaterHitInAPassGivesARandomEvasiveTurn) {
    Actor* farm = Mark(Character::TeamFriends, 100, 20, 110);
    Witch* witch = Add(new Witch(&App), 100, 20, 100);
    witch->Target = farm;
    witch->AttackMode = Enemy::AttackPass;
    // Put straight into a pass with a known direction, so any evasive change shows.
    witch->PassDirection.Set(0, 0, 1);
    witch->Think();  // notes the full health
    EXPECT_FLOAT_EQ(witch->NotedHealth, 500.0f);
    // Health is looked at again no sooner than 3000 ms later.
    EXPECT_EQ(witch->EvasiveTime, GameClock::Now() + 3000u);

    witch->Health = 450.0f;  // the first hit, at full health
    // 3001 ms is just past the check time.
    SystemClock::AdvanceFake(3001);
    witch->Think();
    EXPECT_FLOAT_EQ(witch->NotedHealth, 450.0f);
    // The first loss, taken from full health, only updates the noted value, and the pass direction
    // stays.
    EXPECT_TRUE(witch->PassDirection.Equals(Vector(0, 0, 1)));

    witch->Health = 400.0f;  // too soon after the last check
    SystemClock::AdvanceFake(1000);
    // Only 1000 ms after the last check, so the new loss is not looked at yet.
    witch->Think();
    EXPECT_FLOAT_EQ(witch->NotedHealth, 450.0f);

    // 2001 ms more puts the clock past the 3000 ms window again.
    SystemClock::AdvanceFake(2001);
    // The seed is used twice: first to predict the two draws, then reset so Think draws the same
    // pair. The first draw becomes the z part and the second the x part, each Random() % 40 - 20.
    SeedRandom(11);
    const float b = static_cast<float>(Random() % 40 - 20);
    const float a = static_cast<float>(Random() % 40 - 20);
    SeedRandom(11);
    witch->Think();
    Vector expected(a, 0, b);
    expected.Normalize();
    // The new direction is that pair normalised, with no vertical part.
    EXPECT_TRUE(witch->PassDirection.Equals(expected));
    EXPECT_FLOAT_EQ(witch->NotedHealth, 400.0f);
}

TEST_F(EnemyWorld, AStruckEnemyTurnsOnAHostileShooterFromItsNextThink) {
    MakePlayer(100, 20, 200);  // far outside the attack range
    Witch* witch = Add(new Witch(&App), 100, 20, 100);
    // One frame puts it idle, since the player is beyond its range.
    Frames(1);
    ASSERT_EQ(witch->State, Enemy::StateIdle);

    // Another enemy's shot hurts but makes it attack nobody.
    Witch* other = Add(new Witch(&App), 120, 20, 100);
    // 30 damage comes off 500 health, and the shooter is noted even though it is on the witch's
    // own side.
    witch->OnHit(ShotFrom(other, 30.0f));
    EXPECT_FLOAT_EQ(witch->Health, 470.0f);
    EXPECT_EQ(witch->LastAttacker, other);
    witch->Think();
    EXPECT_EQ(witch->Target, nullptr);
    EXPECT_EQ(witch->State, Enemy::StateIdle);

    // OnHit only records the attacker. The turn comes from the next Think, here inside Frames.
    witch->OnHit(ShotFrom(player, 30.0f));
    EXPECT_EQ(witch->LastAttacker, player);
    EXPECT_EQ(witch->Target, nullptr);
    Frames(1);
    EXPECT_EQ(witch->Target, player);
    EXPECT_EQ(witch->State, Enemy::StateAttack);
    EXPECT_EQ(player->AttackerCount, 0);  // retaliation does not count as a pick

    // A dead shooter is forgotten after this last turn.
    player->Health = 0.0f;
    // Think clears LastAttacker once the shooter's health is zero.
    witch->Think();
    EXPECT_EQ(witch->LastAttacker, nullptr);
}

TEST_F(EnemyWorld, ThePlayerThinksOnlyWhenAskedTo) {
    MakePlayer(100, 20, 100);
    player->State = Enemy::StateIdle;
    player->Throttle = 0.003f;
    // The qualified call runs Enemy's Update on the player instead of any override the player has.
    player->Enemy::Update();
    // Without ThinkAsPlayer the throttle and yaw rate stay as set, so no thinking took place.
    EXPECT_FLOAT_EQ(player->Throttle, 0.003f);
    EXPECT_FLOAT_EQ(player->YawRate, 0.0f);
    player->ThinkAsPlayer = true;
    player->Enemy::Update();
    // With it, the idle think sets the same 0.0015 throttle seen for the witch.
    EXPECT_FLOAT_EQ(player->Throttle, 0.0015f);
}

// ---- Movement -------------------------------------------------------------------------------------------

TEST_F(EnemyWorld, FlightIsCappedAtHeight50AndKeptInsideTheLevel) {
    struct Case {
        float x, y, z;
        float wantX, wantY, wantZ;
    };
    // Heights above 50 are cut to 50, and x and z are held in 40..472: 500 becomes 472, 10 becomes
    // 40, 473 becomes 472 and 39.9 becomes 40. A position on both limits stays where it is.
    const Case cases[] = {
        {100, 80, 100, 100, 50, 100},
        {10, 20, 500, 40, 20, 472},
        {473, 20, 39.9f, 472, 20, 40},
        {40, 50, 472, 40, 50, 472},
    };
    // A new enemy for each case, listed in the level until teardown.
    for (const Case& c : cases) {
        Enemy* enemy = Add(new Enemy(&App), c.x, c.y, c.z);
        enemy->State = 0;  // no state: Think leaves it alone
        enemy->Update();
        EXPECT_NEAR(enemy->Placement.position.x, c.wantX, 1e-4f) << c.x;
        EXPECT_NEAR(enemy->Placement.position.y, c.wantY, 1e-4f) << c.y;
        EXPECT_NEAR(enemy->Placement.position.z, c.wantZ, 1e-4f) << c.z;
    }
}

TEST_F(EnemyWorld, BelowTheGroundAnEnemyIsLiftedAndLosesOnlyTheVelocityIntoIt) {
    FlatGround(20);
    Enemy* enemy = Add(new Enemy(&App), 60, 1, 60);
    enemy->Velocity.Set(0.1f, -0.3f, 0.2f);
    // PreUpdate samples the ground at 2.0 and lifts the enemy, which is 1 below it, to half a unit
    // above: 2.0 + 0.5 = 2.5.
    enemy->PreUpdate();
    EXPECT_FLOAT_EQ(enemy->GroundHeight, 2.0f);
    EXPECT_FLOAT_EQ(enemy->Placement.position.y, 2.5f);
    // Only the downward y velocity is dropped; x and z are kept.
    EXPECT_TRUE(enemy->Velocity.Equals(Vector(0.1f, 0.0f, 0.2f)));
    // Above the ground nothing changes.
    enemy->Placement.position.y = 5.0f;
    enemy->Velocity.Set(0.0f, -0.3f, 0.0f);
    enemy->PreUpdate();
    EXPECT_FLOAT_EQ(enemy->Placement.position.y, 5.0f);
    EXPECT_FLOAT_EQ(enemy->Velocity.y, -0.3f);
}

TEST_F(EnemyWorld, ThrustFollowsTheThrottleLessClimbingMoreDiving) {
    struct Case {
        Vector forward, up;
        float factor;
    };
    // Level flight gives the throttle itself, nose straight up half of it and nose straight down
    // one and a half times. In each case up is perpendicular to forward.
    const Case cases[] = {
        {Vector(0, 0, 1), Vector(0, 1, 0), 1.0f},
        {Vector(0, 1, 0), Vector(0, 0, -1), 0.5f},
        {Vector(0, -1, 0), Vector(0, 0, 1), 1.5f},
    };
    for (const Case& c : cases) {
        Enemy* enemy = Add(new Enemy(&App), 100, 20, 100);
        enemy->State = 0;
        enemy->Placement.forward.Assign(c.forward);
        enemy->Placement.up.Assign(c.up);
        enemy->Throttle = 0.01f;
        enemy->Update();
        Vector want;
        // The wanted thrust points along forward with length throttle x factor.
        c.forward.Scaled(&want, 0.01f * c.factor);
        EXPECT_TRUE(enemy->Thrust.Equals(want)) << c.factor;
        EXPECT_NEAR(enemy->Thrust.Length(), 0.01f * c.factor, 1e-6f);
    }
}

TEST_F(EnemyWorld, BankingDecaysAndStaysWithin45) {
    Enemy* enemy = Add(new Enemy(&App), 100, 20, 100);
    enemy->State = 0;
    enemy->YawRate = 10.0f;
    enemy->PitchRate = -100.0f;
    enemy->Update();
    // 10 x 0.98 = 9.8: one decay per Update at frame factor 1.
    EXPECT_FLOAT_EQ(enemy->YawRate, 9.8f);
    // -100 decays to -98 and is then held at -45. Clamping before the decay would have given
    // -44.1.
    EXPECT_FLOAT_EQ(enemy->PitchRate, -45.0f);
    // At frame factor 2 the 0.98 decay is applied twice.
    App.FrameFactor = 2.0f;
    enemy->Update();
    EXPECT_NEAR(enemy->YawRate, 9.8f * 0.98f * 0.98f, 1e-4f);
}

TEST_F(EnemyWorld, TurnTowardsNormalisesTheCallersDirectionAndTurnsAtMostTheRate) {
    Enemy* enemy = Add(new Enemy(&App), 100, 20, 100);
    Vector right(3, 0, 4);
    enemy->Placement.forward.Set(0, 0, 1);
    // TurnTowards normalises the passed vector in place, so (3, 0, 4) becomes (0.6, 0, 0.8).
    enemy->TurnTowards(right, 1.0f);
    EXPECT_TRUE(right.Equals(Vector(0.6f, 0, 0.8f)));

    // Yaw: a direction to the right turns the forward axis one degree that way.
    enemy->Placement.Reset();
    enemy->YawRate = 0.0f;
    Vector side(1, 0, 0);
    enemy->TurnTowards(side, 1.0f);
    EXPECT_NEAR(enemy->Placement.forward.x, std::sin(1.0f / kDegrees), 1e-5f);
    // YawRate records the degrees turned in this call.
    EXPECT_FLOAT_EQ(enemy->YawRate, 1.0f);
    EXPECT_FLOAT_EQ(enemy->PitchRate, 0.0f);  // 89 degrees to go: no pitch yet

    // Pitch: a direction above turns the nose up, twice the rate with a rate factor of 2.
    enemy->Placement.Reset();
    Vector above(0, 1, 1);
    enemy->TurnTowards(above, 2.0f);
    EXPECT_NEAR(enemy->Placement.forward.y, std::sin(2.0f / kDegrees), 1e-5f);
    // A nose-up turn shows as a negative PitchRate equal to the degrees turned.
    EXPECT_FLOAT_EQ(enemy->PitchRate, -2.0f);

    // Turning on, the forward axis comes to the direction.
    Vector goal(-3, 2, -5);
    // At most 1 degree a call, 400 calls cover any angle up to 180. A fresh copy is passed each
    // time because TurnTowards normalises its argument.
    for (int i = 0; i < 400; ++i) {
        Vector d = goal;
        enemy->TurnTowards(d, 1.0f);
    }
    goal.Normalize();
    EXPECT_LT(AngleBetween(enemy->Placement.forward, goal), 0.05f);

    // A zero direction changes nothing, not even the axes' lengths.
    enemy->Placement.forward.Set(0, 0, 2);
    Vector none(0, 0, 0);
    enemy->TurnTowards(none, 1.0f);
    EXPECT_TRUE(enemy->Placement.forward.Equals(Vector(0, 0, 2)));
}

TEST_F(EnemyWorld, TheModelIsDrawnBankedByTheTurnRatesWhileThePlacementStays) {
    // Written before the witch is added, since it has a model once Add returns; this model has no
    // clips.
    ModelFixtures::WriteObject(Creature({"Root", "broom"}, {}), "witch.3do");
    Witch* witch = Add(new Witch(&App), 0, 5, 20);
    ASSERT_NE(witch->Model, nullptr);
    witch->Velocity.Set(0.1f, 0, 0);  // banking factor 3 x 0.1 + 0.2 = 0.5
    witch->YawRate = 10.0f;           // roll 0.5 x 10 x 2 = 10 degrees
    witch->PitchRate = 4.0f;          // pitch 0.5 x 4 x 0.5 = 1 degree
    // Drawing while invisible does not place the model, so the model's last placement is not the
    // witch's yet.
    witch->Visible = false;
    witch->Draw();
    EXPECT_FALSE(witch->Model->LastPlacement.position.Equals(witch->Placement.position));
    witch->Visible = true;
    witch->Draw();
    const Orientation& drawn = witch->Model->LastPlacement;
    EXPECT_TRUE(drawn.position.Equals(witch->Placement.position));
    // Forward tilts by the 1 degree of pitch and right by the 10 degrees of roll.
    EXPECT_NEAR(AngleBetween(drawn.forward, witch->Placement.forward), 1.0f, 0.01f);
    EXPECT_NEAR(AngleBetween(drawn.right, witch->Placement.right), 10.0f, 0.01f);
    // The bank goes only into the drawn copy; the witch's own up axis is untouched.
    EXPECT_TRUE(witch->Placement.up.Equals(Vector(0, 1, 0)));
}

// ---- The kinds ------------------------------------------------------------------------------------------

TEST_F(EnemyWorld, EachKindTakesItsValuesScaledByTheDifficulty) {
    // 1.3 shows which values scale: health and shot damage do, the rest stay fixed.
    App.DifficultyFactor = 1.3f;
    struct Want {
        Enemy* enemy;
        float health, damage;
        int shotType, interval, experience;
        float speed, turnRate, radius, dropChance, iconSize;
    };
    // Each row lists base health, base damage, shot type, fire interval in ms, experience, flight
    // speed, turn rate, radius, drop chance and map icon size.
    const Want kinds[] = {
        {new Witch(&App), 500, 50, 10, 500, 20, 0.01f, 1.0f, 1.0f, 0.33f, 0.03f},
        {new MasterWitch(&App), 1500, 90, 5, 1000, 200, 0.015f, 2.0f, 1.0f, 1.0f, 0.04f},
        {new Pumpkin(&App), 300, 50, 11, 500, 10, 0.01f, 1.0f, 1.5f, 0.33f, 0.02f},
        {new Ghost(&App), 500, 50, 2, 1500, 10, 0.01f, 1.0f, 2.0f, 0.33f, 0.03f},
        {new Skull(&App), 300, 60, 10, 1000, 20, 0.02f, 1.0f, 1.0f, 0.33f, 0.02f},
        {new FlyingGoblin(&App), 500, 50, 12, 1000, 20, 0.01f, 2.0f, 1.0f, 0.33f, 0.04f},
        {new Leprechaun(&App), 500, 150, 8, 2000, 10, 0.01f, 1.0f, 2.0f, 0.33f, 0.04f},
        {new Dragon(&App), 2000, 200, 6, 3000, 50, 0.01f, 1.0f, 5.0f, 1.0f, 0.035f},
    };
    for (const Want& k : kinds) {
        // No AddObject here: every checked value is in place once the enemy is adopted.
        level->Adopt(k.enemy);
        EXPECT_FLOAT_EQ(k.enemy->MaxHealth, k.health * 1.3f) << k.health;
        EXPECT_FLOAT_EQ(k.enemy->Health, k.enemy->MaxHealth);
        EXPECT_FLOAT_EQ(k.enemy->ShotDamage, k.damage * 1.3f) << k.health;
        EXPECT_EQ(k.enemy->ShotType, k.shotType);
        EXPECT_EQ(k.enemy->FireInterval, k.interval);
        EXPECT_EQ(k.enemy->Experience, k.experience);
        EXPECT_FLOAT_EQ(k.enemy->FlightSpeed, k.speed);
        EXPECT_FLOAT_EQ(k.enemy->TurnRate, k.turnRate);
        EXPECT_FLOAT_EQ(k.enemy->Radius, k.radius);
        EXPECT_FLOAT_EQ(k.enemy->DropChance, k.dropChance);
        EXPECT_FLOAT_EQ(k.enemy->MapIconSize, k.iconSize);
        EXPECT_EQ(k.enemy->Team, Character::TeamEnemies);
        EXPECT_EQ(k.enemy->HostileMask, Character::TeamFriends);
        EXPECT_NE(k.enemy->Flags & Enemy::FlagEnemy, 0u);
        // HurtEffects must be true exactly when the shot type is 12, which only the flying goblin
        // row has.
        EXPECT_FALSE(k.enemy->HurtEffects == (k.shotType != 12)) << "only the flying goblin shows its hurt";
    }
    EXPECT_FLOAT_EQ(kinds[1].enemy->AttackRange, 60.0f);
    EXPECT_STREQ(kinds[1].enemy->ModelFile, "bigwitch.3do");
    EXPECT_STREQ(kinds[3].enemy->Name, "Vergessene Seele");
    // The leprechaun starts idle, while the witch starts already attacking in approach mode.
    EXPECT_EQ(kinds[6].enemy->State, Enemy::StateIdle);
    EXPECT_EQ(kinds[0].enemy->State, Enemy::StateAttack);
    EXPECT_EQ(kinds[0].enemy->AttackMode, Enemy::AttackApproach);
}

TEST_F(EnemyWorld, AMasterWitchHuntsOnlyThePlayer) {
    // 61 away, just beyond the master witch's AttackRange of 60.
    MakePlayer(100, 20, 161);
    MasterWitch* witch = Add(new MasterWitch(&App), 100, 20, 100);
    Mark(Character::TeamFriends, 100, 20, 105);  // a friend close by is never its target
    witch->FindTarget();
    EXPECT_EQ(witch->Target, nullptr);
    // At 59, inside the range, the player is found.
    player->Placement.position.Set(100, 20, 159);
    witch->FindTarget();
    EXPECT_EQ(witch->Target, player);
    // Once held, the player stays its target however far he flies.
    player->Placement.position.Set(100, 20, 400);
    witch->Think();
    EXPECT_EQ(witch->Target, player);
}

TEST_F(EnemyWorld, TrailsAreEmittedOnlyWhileVisibleWithTheKindsLook) {
    App.ParticleDetail = 1000;  // 10 x the rate: steady counts at 60 frames per second
    // Near the camera, so the pools do not refuse the particles for their distance.
    Witch* witch = Add(new Witch(&App), 20, 10, 20);
    witch->Velocity.Set(1, 0, 0);
    witch->Visible = false;
    witch->Draw();
    // Nothing is emitted while invisible.
    EXPECT_EQ(App.PoolLive[App.FlarePool], 0);
    witch->Visible = true;
    witch->Draw();
    ASSERT_EQ(App.PoolLive[App.FlarePool], 50);  // 301 a second x 10 / 60
    // The first spark carries the witch trail's colours, size, lifetime and blend. It stays put,
    // with only a small random offset from its origin.
    const Particle* spark = App.ParticlePools[App.FlarePool][0];
    EXPECT_FLOAT_EQ(spark->StartColour.b, 1.0f);
    EXPECT_FLOAT_EQ(spark->EndColour.g, 1.0f);
    EXPECT_FLOAT_EQ(spark->EndColour.b, 0.1f);
    EXPECT_FLOAT_EQ(spark->StartSize, 0.5f);
    EXPECT_EQ(spark->Lifetime, 500);
    EXPECT_EQ(spark->DestBlend, 2);
    EXPECT_LE(std::fabs(spark->Offset.x), 0.15f);
    EXPECT_TRUE(spark->Velocity.Equals(Vector(0, 0, 0)));

    // The skull spreads its red trail along its last step.
    Skull* skull = Add(new Skull(&App), 10, 10, 20);
    // The last step runs from x 0 to x 10, so the 50 particles are spread 0.2 apart along it,
    // particle i at 10 x i / 50.
    skull->PreviousPosition.Set(0, 10, 20);
    skull->Velocity.Set(1, 0, 0);
    skull->Visible = true;
    skull->Draw();
    ASSERT_EQ(App.PoolLive[App.FlamePool], 50);
    for (int i = 0; i < 50; ++i) {
        const Particle* p = App.ParticlePools[App.FlamePool][i];
        EXPECT_NEAR(p->Origin.x, 10.0f * i / 50.0f, 1e-4f);
        EXPECT_FLOAT_EQ(p->StartColour.g, 0.1f);
        EXPECT_EQ(p->Lifetime, 700);
    }
}

TEST_F(EnemyWorld, ASkullBitesWhenItsTimerAllowsAShot) {
    // The skull's model with its bite clip of 360 ticks, that is 100 ms.
    ModelFixtures::WriteObject(Creature({"Root", "jaw"}, {{"totenkoppbeissen", 360}}), "skulli.3do");
    Skull* skull = Add(new Skull(&App), 100, 20, 100);
    ASSERT_NE(skull->Model, nullptr);
    // With the timer 10 ms ahead the shot is refused and no bite clip starts.
    skull->NextShotTime = GameClock::Now() + 10;
    EXPECT_FALSE(skull->Shoot());
    EXPECT_EQ(skull->Model->OneShotClip, nullptr);
    // A shot refused by a full level still bites.
    level->ProjectileCount = Level::MaxLive;
    skull->NextShotTime = 0;
    EXPECT_TRUE(skull->Shoot());
    level->ProjectileCount = 0;
    // The bite plays as the model's one-shot clip.
    ASSERT_NE(skull->Model->OneShotClip, nullptr);
    EXPECT_STREQ(skull->Model->OneShotClip->Name, "totenkoppbeissen");
}

TEST_F(EnemyWorld, TheFlyingGoblinFindsItsRotorAndKeyNodes) {
    // Two model files: the goblin with its rotor and key bones, and the rotor model it carries.
    ModelFixtures::WriteObject(Creature({"Root", "grotor", "gkey"}, {}), "fluggoblin.3do");
    ModelFixtures::WriteObject(Creature({"Root", "blade"}, {}), "grotor.3do");
    FlyingGoblin* goblin = Add(new FlyingGoblin(&App), 20, 10, 20);
    ASSERT_NE(goblin->Model, nullptr);
    // The goblin keeps pointers to the bones named grotor and gkey.
    EXPECT_EQ(goblin->RotorNode, goblin->Model->FindBone("grotor"));
    EXPECT_EQ(goblin->KeyNode, goblin->Model->FindBone("gkey"));
    ASSERT_NE(goblin->Rotor, nullptr);
    EXPECT_FLOAT_EQ(goblin->Rotor->Scale, 5.0f);
    goblin->Visible = true;
    // Hurt and with high particle detail, so the smoke from this Draw can be counted.
    goblin->Hurt = true;
    App.ParticleDetail = 1000;
    goblin->Draw();
    EXPECT_GT(App.PoolLive[App.FlamePool], 0);  // hurt: smoke
    // The rotor turns 0.7 degrees per game-clock millisecond: at 5000 ms 3500 degrees, 100 off its node.
    ASSERT_EQ(GameClock::Now(), 5000u);
    EXPECT_NEAR(AngleBetween(goblin->Rotor->LastPlacement.forward, goblin->RotorNode->World.forward), 100.0f, 0.1f);
    EXPECT_TRUE(goblin->Rotor->LastPlacement.position.Equals(goblin->RotorNode->World.position));
}

// ---- Leprechaun -----------------------------------------------------------------------------------------

TEST_F(EnemyWorld, ALeprechaunShootsOnlyStandingWithThePlayerNearAndAhead) {
    // Ground at 1.0, the height the leprechaun stands on.
    FlatGround(10);
    struct Case {
        float angle, distance, above;
        bool shoots;
    };
    // The player's height does not count for the facing; the leprechaun turns 2 degrees first.
    const Case cases[] = {
        {0, 30, 20, true}, {27, 30, 0, true}, {30, 30, 0, false}, {0, 41, 0, false}, {0, 20, 40, false},
    };
    MakePlayer(0, 0, 0);
    for (const Case& c : cases) {
        // A fresh leprechaun for each case, standing on the ground at (60, 1, 60).
        Leprechaun* lep = Add(new Leprechaun(&App), 60, 1, 60);
        const float a = c.angle / kDegrees;
        // The player is placed at the case's angle from +z and at its distance, raised by c.above.
        player->Placement.position.Set(60 + c.distance * std::sin(a), 1 + c.above, 60 + c.distance * std::cos(a));
        const int before = level->ProjectileCount;
        lep->Think();
        EXPECT_EQ(level->ProjectileCount - before, c.shoots ? 1 : 0) << c.angle << " " << c.distance;
        // Shooting or not, it stays idle with zero throttle.
        EXPECT_EQ(lep->State, Enemy::StateIdle);
        EXPECT_FLOAT_EQ(lep->Throttle, 0.0f);
        if (c.shoots) {
            const Projectile* shot = level->Projectiles[level->ProjectileCount - 1];
            EXPECT_EQ(shot->Kind, 8);
            EXPECT_EQ(shot->HomingTarget, player);
            // 150 is the leprechaun's base damage.
            EXPECT_FLOAT_EQ(shot->Damage, 150.0f);
        }
    }
}

TEST_F(EnemyWorld, AStartledLeprechaunRunsToAPointOnTheGroundAndStandsAgain) {
    FlatGround(10);
    // 13.9 away, close enough to startle it.
    MakePlayer(60, 1, 73.9f);
    Leprechaun* lep = Add(new Leprechaun(&App), 60, 1, 60);
    lep->Think();
    EXPECT_EQ(player->StartledAnimals, 1);
    EXPECT_EQ(lep->State, Enemy::StateFlee);
    Vector run;
    lep->FleePoint.Minus(&run, lep->Placement.position);
    // The flee point lies 10 units away on the level, at ground height.
    EXPECT_NEAR(std::hypot(run.x, run.z), 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ(lep->FleePoint.y, 1.0f);
    // Running throttle of 0.003.
    EXPECT_FLOAT_EQ(lep->Throttle, 0.003f);
    lep->Think();
    EXPECT_EQ(player->StartledAnimals, 1);  // once per flight

    // A hit while running picks a new point at once.
    const Vector first = lep->FleePoint;
    // Only 10 damage, so it keeps running.
    lep->OnHit(ShotFrom(player, 10.0f));
    EXPECT_TRUE(lep->FleePoint.Differs(first));
    EXPECT_EQ(lep->LastAttacker, player);

    // It runs there on the ground (turning 2 degrees a frame as it goes), never shooting, and stands once
    // within 1 unit.
    player->Placement.position.Set(120, 1, 120);
    // Bounded at 600 frames, about ten seconds of fake time; the loop ends as soon as it stands.
    for (int i = 0; i < 600 && lep->State == Enemy::StateFlee; ++i) {
        Frames(1);
        EXPECT_FLOAT_EQ(lep->Placement.position.y, 1.0f);
        // Running on the ground leaves YawRate at zero, so the drawn model does not bank.
        EXPECT_FLOAT_EQ(lep->YawRate, 0.0f);
    }
    EXPECT_EQ(lep->State, Enemy::StateIdle);
    EXPECT_LT(DistanceSquared(lep->FleePoint, lep->Placement.position), 1.0f + 1e-4f);
    // No shot was fired at any point in this test.
    EXPECT_EQ(level->ProjectileCount, 0);
}

// ---- Dragon ---------------------------------------------------------------------------------------------

class DragonWorld : public EnemyWorld {
protected:
    // Writes drache1.3do with a flight clip of the given ticks and a 3600-tick fire clip, then
    // adds the dragon at (100, 30, 100). EXPECT stands in for ASSERT because ASSERT cannot be used
    // in a function that returns a pointer, so callers assert on the model again.
    Dragon* MakeDragon(const std::vector<std::string>& bones, int flightTicks) {
        ModelFixtures::WriteObject(Creature(bones, {{"drachefliegen", flightTicks}, {"drachefeuern3", 3600}}),
                                   "drache1.3do");
        Dragon* dragon = Add(new Dragon(&App), 100, 30, 100);
        EXPECT_NE(dragon->Model, nullptr);
        return dragon;
    }
};

TEST_F(DragonWorld, ItBreathesFireOnlyFromTheStartOfAFlightLoopASecondLater) {
    std::vector<std::string> bones = {"Root", "bone15"};
    Dragon* dragon = MakeDragon(bones, 3600);  // the flight loop lasts 1000 ms
    ASSERT_NE(dragon->Model, nullptr);
    // 3600 ticks at 3.6 a millisecond make 1000 ms.
    ASSERT_EQ(dragon->Model->LoopClip->GetDuration(), 1000u);
    Actor* farm = Mark(Character::TeamFriends, 100, 30, 130);
    dragon->Target = farm;

    SystemClock::AdvanceFake(1500);  // half-way through a loop
    // Away from the start of a loop, Shoot declines and arms nothing.
    EXPECT_FALSE(dragon->Shoot());
    EXPECT_EQ(dragon->FireTime, 0u);
    // 2050 ms after the dragon was added is 50 ms into a loop.
    SystemClock::AdvanceFake(550);  // 50 ms into the next loop
    // Even when it arms, Shoot returns false; the fireball comes later from Update.
    EXPECT_FALSE(dragon->Shoot());
    const std::uint32_t armed = GameClock::Now();
    // The fireball is due 1000 ms after arming, and the next shot 3000 ms after it, the dragon's
    // FireInterval.
    EXPECT_EQ(dragon->FireTime, armed + 1000u);
    EXPECT_EQ(dragon->NextShotTime, armed + 3000u);
    ASSERT_NE(dragon->Model->OneShotClip, nullptr);
    // Arming plays the fire clip once.
    EXPECT_STREQ(dragon->Model->OneShotClip->Name, "drachefeuern3");

    // Posing the model gives bone15 a world position for the fireball to start from.
    dragon->Model->UpdatePose(dragon->Placement);
    SystemClock::AdvanceFake(500);
    // 500 ms on, the fire time has not come yet.
    dragon->Update();
    EXPECT_EQ(level->ProjectileCount, 0);
    // Now 1001 ms after arming, past the fire time.
    SystemClock::AdvanceFake(501);
    dragon->Update();
    ASSERT_EQ(level->ProjectileCount, 1);
    const Projectile* fireball = level->Projectiles[0];
    EXPECT_EQ(fireball->Kind, 6);
    EXPECT_EQ(fireball->Owner, dragon);
    EXPECT_FLOAT_EQ(fireball->Damage, 200.0f);
    EXPECT_FLOAT_EQ(fireball->SpeedFactor, 1.5f);
    EXPECT_TRUE(fireball->Placement.position.Equals(dragon->Model->FindBone("bone15")->World.position));
    EXPECT_TRUE(fireball->Placement.forward.Equals(dragon->Placement.forward));
    // FireTime goes back to 0 once the fireball is out.
    EXPECT_EQ(dragon->FireTime, 0u);
}

TEST_F(DragonWorld, WithoutItsMouthNodeTheArmedFireballIsDropped) {
    // This model has no bone15.
    Dragon* dragon = MakeDragon({"Root", "neck"}, 3600);
    // Armed already, so the next Update is due to fire.
    dragon->FireTime = GameClock::Now();
    SystemClock::AdvanceFake(1);
    dragon->Update();
    EXPECT_EQ(dragon->FireTime, 0u);
    EXPECT_EQ(level->ProjectileCount, 0);
    // The missing bone's name is written to the log.
    EXPECT_NE(LogText().find("bone15"), std::string::npos);
}

TEST_F(DragonWorld, AFlightClipOfNoLengthNeverArmsAFireball) {
    Dragon* dragon = MakeDragon({"Root", "bone15"}, 0);
    ASSERT_NE(dragon->Model->LoopClip, nullptr);
    ASSERT_EQ(dragon->Model->LoopClip->GetDuration(), 0u);
    // Shoot is tried at several times, and none of them arms a fireball or starts the shot timer.
    for (int i = 0; i < 5; ++i) {
        SystemClock::AdvanceFake(37);
        EXPECT_FALSE(dragon->Shoot());
    }
    EXPECT_EQ(dragon->FireTime, 0u);
    EXPECT_EQ(dragon->NextShotTime, 0u);
}

TEST_F(DragonWorld, ItsDeathDrawsOneRandomNumberPerNodeAndBurstsAtAboutOneInTwenty) {
    GamePools pools(App);
    std::vector<std::string> bones = {"Root"};
    // 39 more bones, 40 in all.
    for (int i = 1; i < 40; ++i) bones.push_back("bone" + std::to_string(i));
    Dragon* dragon = MakeDragon(bones, 3600);
    ASSERT_EQ(dragon->Model->BoneCount, 40);
    dragon->Placement.position.Set(0, 5, 20);  // in front of the camera
    dragon->Model->UpdatePose(dragon->Placement);
    // The seeds whose forty draws hold no multiple of 20, and those with some.
    auto bursts = [](unsigned seed) {
        SeedRandom(seed);
        int count = 0;
        // A burst comes on a draw that is a multiple of 20.
        for (int i = 0; i < 40; ++i) count += Random() % 20 == 0 ? 1 : 0;
        return count;
    };
    // The loops find the first seed with no such draw among its first 40 and the first with at
    // least one.
    unsigned quiet = 1;
    while (bursts(quiet) != 0) ++quiet;
    unsigned loud = 1;
    while (bursts(loud) == 0) ++loud;

    SeedRandom(quiet);
    dragon->OnDeath();
    const int next = Random();
    SeedRandom(quiet);
    for (int i = 0; i < 40; ++i) Random();
    // After a quiet death the next number equals the seed's 41st draw, so exactly 40 draws were
    // used: one per bone.
    EXPECT_EQ(next, Random());  // one draw per node and no explosion
    EXPECT_EQ(pools.Live(App.WavePool), 0);

    // An explosion draws numbers of its own, so only the first burst is certain.
    SeedRandom(loud);
    dragon->OnDeath();
    ASSERT_GE(pools.Live(App.WavePool), 1);  // one shock ring per explosion
    // Unlike the magic deaths, this explosion releases no ravens.
    EXPECT_EQ(pools.Live(App.RavenPool), 0);
    const Vector ring = App.ParticlePools[App.WavePool][0]->Origin;
    bool atNode = false;
    for (int i = 0; i < dragon->Model->BoneCount; ++i)
        atNode = atNode || ring.Equals(dragon->Model->Bones[i].World.position);
    EXPECT_TRUE(atNode);
}

TEST_F(DragonWorld, ADragonNeverDrawnFiresAndBurstsWhereItFliesNotAtItsBindPose) {
    GamePools pools(App);
    App.ParticleDetail = 100;
    std::vector<std::string> bones = {"Root", "bone15"};
    // Bone 1 is the mouth bone, bone15; the rest bring the count to 40.
    for (int i = 2; i < 40; ++i) bones.push_back("node" + std::to_string(i));
    Dragon* dragon = MakeDragon(bones, 3600);
    ASSERT_NE(dragon->Model, nullptr);
    // Moved away from where the model was created; nothing poses or draws it here.
    dragon->Placement.position.Set(300, 30, 300);
    // The camera looks on from nearby, so the bursts' particles are not refused as too far away; the dragon
    // itself is never drawn.
    Orientation camera;
    camera.position.Set(300, 30, 280);
    // Puts the renderer's camera back when the test ends, even after a failed ASSERT returns
    // early.
    struct CameraSwap {
        Renderer* renderer;
        Orientation* before;
        ~CameraSwap() { renderer->Camera = before; }
    } swap{App.Renderer, App.Renderer->Camera};
    App.Renderer->Camera = &camera;
    // True within 5 units of the dragon's current position.
    auto nearDragon = [dragon](const Vector& at) {
        Vector d;
        at.Minus(&d, dragon->Placement.position);
        return d.Length() < 5.0f;
    };

    // Armed by hand with no UpdatePose or Draw before it, so the fireball lands near the dragon
    // only if the bones follow its placement.
    dragon->FireTime = GameClock::Now();
    SystemClock::AdvanceFake(1);
    dragon->Update();
    ASSERT_EQ(level->ProjectileCount, 1);
    EXPECT_TRUE(nearDragon(level->Projectiles[0]->Placement.position))
        << level->Projectiles[0]->Placement.position.x << ", " << level->Projectiles[0]->Placement.position.y
        << ", " << level->Projectiles[0]->Placement.position.z;

    // Moved since: its death bursts come from where it is now.
    dragon->Placement.position.Set(310, 32, 305);
    // Same search as before: the first seed whose 40 draws hold a multiple of 20.
    unsigned seed = 1;
    for (;; ++seed) {
        SeedRandom(seed);
        int bursts = 0;
        for (int i = 0; i < 40; ++i) bursts += Random() % 20 == 0 ? 1 : 0;
        if (bursts > 0) break;
    }
    SeedRandom(seed);
    dragon->OnDeath();
    ASSERT_GE(pools.Live(App.WavePool), 1);
    // Every ring, not only the first, must be near the moved dragon.
    for (int i = 0; i < pools.Live(App.WavePool); ++i)
        EXPECT_TRUE(nearDragon(App.ParticlePools[App.WavePool][i]->Origin)) << "ring " << i;
}

TEST_F(EnemyWorld, EachKindDiesWithItsOwnEffect) {
    GamePools pools(App);
    App.ParticleDetail = 100;
    struct Case {
        Enemy* enemy;
        bool magic;  // a magic burst with ravens; otherwise an explosion
    };
    const Case cases[] = {
        {new Witch(&App), true},  {new MasterWitch(&App), true},  {new Pumpkin(&App), true},
        {new Ghost(&App), true},  {new Leprechaun(&App), true},   {new Skull(&App), false},
        {new FlyingGoblin(&App), false},
    };
    for (const Case& c : cases) {
        level->Adopt(c.enemy);
        c.enemy->Placement.position.Set(0, 5, 20);
        // Live counts are cleared by hand so each kind's death is counted alone.
        for (int pool = 0; pool < App.PoolCount; ++pool) App.PoolLive[pool] = 0;
        c.enemy->OnDeath();
        // One shock ring for each death.
        EXPECT_EQ(pools.Live(App.WavePool), 1) << c.enemy->ModelFile;
        EXPECT_EQ(pools.Live(App.RavenPool) > 0, c.magic) << c.enemy->ModelFile;
        ASSERT_GT(pools.Live(App.WavePool), 0);
        // The ring is centred on the enemy's position.
        EXPECT_TRUE(App.ParticlePools[App.WavePool][0]->Origin.Equals(Vector(0, 5, 20)));
    }
}

TEST_F(EnemyWorld, EachKindLightsItselfInItsColour) {
    struct Case {
        Enemy* enemy;
        float radius;
        std::uint32_t colour;
        // When set, the light is added only while the enemy is in front of the camera.
        bool onlyInView;
    };
    const Case cases[] = {
        {new Witch(&App), 9.0f, 0xFFA07000u, false},  {new MasterWitch(&App), 9.0f, 0xFFA07000u, false},
        {new Pumpkin(&App), 9.0f, 0xFFFFFF00u, false}, {new Skull(&App), 9.0f, 0xFFFFFF00u, false},
        {new Ghost(&App), 5.0f, 0xFFA0A0A0u, true},
    };
    for (const Case& c : cases) {
        level->Adopt(c.enemy);
        for (float z : {20.0f, -20.0f}) {  // in front of the camera, then behind it
            c.enemy->Placement.position.Set(0, 0, z);
            // Cleared before each visibility update, so LightCount holds this enemy's light alone.
            App.ClearLights();
            c.enemy->UpdateVisibility();
            const bool lit = !c.onlyInView || z > 0.0f;
            ASSERT_EQ(App.LightCount, lit ? 1 : 0) << c.enemy->ModelFile << " " << z;
            if (!lit) continue;
            EXPECT_FLOAT_EQ(App.Lights[0].Range, c.radius);
            EXPECT_EQ(App.Lights[0].Colour, c.colour);
            EXPECT_TRUE(App.Lights[0].Position.Equals(Vector(0, 0, z)));
        }
    }
    // The dragon, the leprechaun and an unhurt flying goblin add no light of their own.
    Dragon* dragon = Add(new Dragon(&App), 0, 0, 20);
    App.ClearLights();
    dragon->UpdateVisibility();
    EXPECT_EQ(App.LightCount, 0);
}

// ---- Farm animals ---------------------------------------------------------------------------------------

TEST_F(EnemyWorld, AFarmAnimalIsASheepOnlyByTheFirstFiveLettersOfItsModel) {
    struct Case {
        const char* file;
        int kind;
    };
    // Only a name whose first five letters spell sheep, in any case, makes a sheep: Sheep_white
    // and SHEEP do, while blacksheep and she do not. An empty name falls to the boar as well.
    const Case cases[] = {{"Sheep_white.3do", FarmAnimal::KindSheep}, {"SHEEP.3do", FarmAnimal::KindSheep},
                          {"wschwein.3do", FarmAnimal::KindBoar},     {"blacksheep.3do", FarmAnimal::KindBoar},
                          {"she", FarmAnimal::KindBoar},              {"", FarmAnimal::KindBoar}};
    for (const Case& c : cases) {
        FarmAnimal* animal = new FarmAnimal(&App);
        level->Adopt(animal);
        // ModelFile is a fixed array, filled before AddObject so the listing can choose the kind
        // from it.
        std::snprintf(animal->ModelFile, sizeof animal->ModelFile, "%s", c.file);
        animal->Radius = 3.0f;
        // Listing rewrites ModelFile, Scale and Radius by kind, replacing the radius of 3.
        level->AddObject(animal);
        EXPECT_EQ(animal->Kind, c.kind) << c.file;
        EXPECT_STREQ(animal->ModelFile, c.kind == FarmAnimal::KindSheep ? "sheep.3do" : "wschwein.3do");
        EXPECT_FLOAT_EQ(animal->Scale, c.kind == FarmAnimal::KindSheep ? 3.0f : 0.5f);
        EXPECT_FLOAT_EQ(animal->Radius, 1.0f);
        EXPECT_FLOAT_EQ(animal->MapIconSize, 0.02f);
        EXPECT_EQ(animal->Team, Character::TeamFriends);
        EXPECT_EQ(animal->CarriedItem, nullptr);
    }
}

TEST_F(EnemyWorld, ASheepFleesThePlayerOncePerFlightAndGrazesAgain) {
    FlatGround(10);
    MakePlayer(60, 1, 65);  // standing still 5 units away
    FarmAnimal* sheep = Add(new FarmAnimal(&App), 60, 1, 60);
    // The first frame startles it.
    Frames(1);
    EXPECT_EQ(player->StartledAnimals, 1);
    EXPECT_EQ(sheep->State, Enemy::StateFlee);
    Vector run;
    sheep->FleePoint.Minus(&run, sheep->Placement.position);
    // The flee point is about 5 away on the level.
    EXPECT_NEAR(std::hypot(run.x, run.z), 5.0f, 0.1f);
    EXPECT_FLOAT_EQ(sheep->FleePoint.y, 1.0f);
    int frames = 0;
    // The run is bounded at 1000 frames.
    while (sheep->State == Enemy::StateFlee && frames < 1000) {
        Frames(1);
        ++frames;
        EXPECT_FLOAT_EQ(sheep->Placement.position.y, 1.0f);
        EXPECT_FLOAT_EQ(sheep->YawRate, 0.0f);
        if (sheep->State == Enemy::StateFlee) {
            // While it flees, the startle is not counted again.
            EXPECT_EQ(player->StartledAnimals, 1);
        }
    }
    ASSERT_EQ(sheep->State, Enemy::StateIdle);
    EXPECT_LT(DistanceSquared(sheep->FleePoint, sheep->Placement.position), 1.0f);
    // Grazing again: within 8 units of the player it is startled once more.
    const bool near = DistanceSquared(sheep->Placement.position, player->Placement.position) < 64.0f;
    Frames(1);
    EXPECT_EQ(player->StartledAnimals, near ? 2 : 1);
    // Standing on the sheep's spot is sure to startle it again.
    player->Placement.position.Assign(sheep->Placement.position);
    Frames(1);
    EXPECT_GE(player->StartledAnimals, 2);
}

TEST_F(EnemyWorld, AFarmAnimalIsNeverKilledByShotsAndFleesFromThem) {
    FlatGround(10);
    MakePlayer(120, 1, 120);
    FarmAnimal* sheep = Add(new FarmAnimal(&App), 60, 1, 60);
    Witch* witch = Add(new Witch(&App), 30, 30, 30);
    sheep->Health = 20.0f;
    sheep->OnHit(ShotFrom(witch, 50.0f));
    // A 50-damage shot at 20 health leaves 10, not zero.
    EXPECT_FLOAT_EQ(sheep->Health, 10.0f);
    EXPECT_EQ(sheep->State, Enemy::StateFlee);
    // A shot from an enemy is not noted as the attacker.
    EXPECT_EQ(sheep->LastAttacker, nullptr);
    EXPECT_TRUE(sheep->Update());

    // While invulnerable, the next shot takes nothing.
    sheep->Invulnerable = true;
    sheep->OnHit(ShotFrom(witch, 50.0f));
    EXPECT_FLOAT_EQ(sheep->Health, 10.0f);
}

TEST_F(EnemyWorld, ThePlayersWaterHealsAFarmAnimalWithSparklesWhileItStaysLow) {
    MakePlayer(120, 1, 120);
    FarmAnimal* sheep = Add(new FarmAnimal(&App), 60, 1, 60);
    App.ParticleDetail = 100;
    struct Case {
        float from, to;
        int sparkles;
    };
    // Each shot of the player's water heals 25, capped at 100: 40 goes to 65, 60 to 85 and 90
    // stops at 100. Only the lowest case gives sparkles, 20 in each pool.
    const Case cases[] = {{40, 65, 20}, {60, 85, 0}, {90, 100, 0}};
    for (const Case& c : cases) {
        // Both pools are cleared so each case counts its own sparkles.
        App.PoolLive[App.FlarePool] = 0;
        App.PoolLive[App.FlamePool] = 0;
        sheep->Health = c.from;
        sheep->State = Enemy::StateIdle;
        // The shot's 500 damage plays no part in the player's water.
        sheep->OnHit(ShotFrom(player, 500.0f, Shot::Water));
        EXPECT_FLOAT_EQ(sheep->Health, c.to) << c.from;
        EXPECT_EQ(App.PoolLive[App.FlarePool], c.sparkles) << c.from;
        EXPECT_EQ(App.PoolLive[App.FlamePool], c.sparkles) << c.from;
        EXPECT_EQ(sheep->State, Enemy::StateIdle);  // no flight from water
    }
    // Water of anyone else hurts like any shot.
    Witch* witch = Add(new Witch(&App), 30, 30, 30);
    sheep->Health = 100.0f;
    sheep->OnHit(ShotFrom(witch, 30.0f, Shot::Water));
    EXPECT_FLOAT_EQ(sheep->Health, 70.0f);
    EXPECT_EQ(sheep->State, Enemy::StateFlee);
}

TEST_F(EnemyWorld, AGrazingBoarWalksInSlowCirclesAndAHurtAnimalRuns) {
    FlatGround(10);
    MakePlayer(120, 1, 120);
    FarmAnimal* boar = new FarmAnimal(&App);
    // The model name is set before Add, so listing makes it a boar.
    std::snprintf(boar->ModelFile, sizeof boar->ModelFile, "%s", "wschwein.3do");
    Add(boar, 60, 1, 60);
    ASSERT_EQ(boar->Kind, FarmAnimal::KindBoar);
    const Vector before = boar->Placement.forward;
    boar->Think();
    // Grazing means a throttle of 0.0003 and half a degree of turn per Think.
    EXPECT_FLOAT_EQ(boar->Throttle, 0.0003f);
    EXPECT_NEAR(AngleBetween(before, boar->Placement.forward), 0.5f, 0.01f);
    EXPECT_EQ(boar->State, Enemy::StateIdle);
    boar->Hurt = true;
    boar->Think();
    EXPECT_EQ(boar->State, Enemy::StateFlee);
    // Running throttle of 0.002.
    EXPECT_FLOAT_EQ(boar->Throttle, 0.002f);
    EXPECT_EQ(player->StartledAnimals, 0);  // hurt, not startled

    // Without a player a farm animal does nothing at all.
    App.Player = nullptr;
    // Raised off the ground; with no player, Think leaves it there.
    boar->Placement.position.y = 7.0f;
    boar->Think();
    EXPECT_FLOAT_EQ(boar->Placement.position.y, 7.0f);
}

}  // namespace
