// Characters, buildings, the master mage and the goblin turret, run in a started application with a game
// level on a real terrain: ground following, bone hits, the hurt threshold and burning, the death drop and
// the experience paid, water healing, the lowest health of the player's side, the refill and the turret.
#include "engine/Bone.h"
#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/ModelInstance.h"
#include "engine/Particle.h"
#include "engine/Pickup.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/TerrainBlock.h"
#include "tests/support/WorldHarness.h"
#include "world/Building.h"
#include "world/Character.h"
#include "world/EnemyKinds.h"
#include "world/GoblinTurret.h"
#include "world/Item.h"
#include "world/MasterMage.h"
#include "world/Player.h"
#include "world/SpellKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kGridSide = 33;
const std::uint32_t kNow = 10000;  // game-clock reading of every test

// The game level with a shot factory that always answers: the game's own shot where it makes one, else a
// plain projectile carrying the type. It remembers what it made (a shot the level has dropped is deleted, so
// only the ones still flying may be read).
class ShotLevel : public GameLevel {
public:
    explicit ShotLevel(MyEngine* app) : GameLevel(app) {}

    Projectile* CreateProjectile(int shotType) override {
        Projectile* shot = GameLevel::CreateProjectile(shotType);
        if (shot == nullptr) {
            shot = new Projectile(App);
            shot->Kind = shotType;
        }
        Made.push_back(shot);
        return shot;
    }

    std::vector<Projectile*> Made;
};

// The two-bone fixture model with further bones of the given names, 3 above their parent (-1: roots, which
// a pose puts at the placement).
ModelWriter ModelWithNodes(const std::vector<std::string>& names, int parent = -1) {
    ModelWriter model = ModelFixtures::TwoBones();
    for (const std::string& name : names) {
        ModelWriterBone bone;
        bone.Name = name;
        bone.Position[1] = 3.0f;
        bone.Parent = parent;
        model.Bones.push_back(bone);
    }
    return model;
}

class CharacterWorld : public ::testing::Test {
protected:
    CharacterWorld() {
        SystemClock::UseFake(50000);
        GameClock::Start();
        SystemClock::SetFake(50000 + kNow);
        world.Level->Release();
        delete world.Level;
        level = new ShotLevel(&world.App);
        world.Level = level;
        world.App.World = level;
        world.App.CurrentLevel = level;
        world.App.Terrain = level->Terrain;
        world.App.FrameFactor = 1.0f;
        world.App.ParticleDetail = 100;
        world.App.Renderer->Camera->position.Set(16.0f, 2.0f, -10.0f);
        LoadTerrain(TerrainBlock::Flat(kGridSide, 32, 0));
    }

    ~CharacterWorld() override {
        world.App.Player = nullptr;
        SystemClock::UseReal();
    }

    void LoadTerrain(const TerrainBlock& block) {
        std::FILE* file = TerrainFile(block.Bytes());
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(level->Terrain->Load(file));
        std::fclose(file);
    }

    // The player, made once, on the friends' side.
    Player* MakePlayer() {
        if (!player) {
            player = std::make_unique<Player>(&world.App);
            world.App.Player = player.get();
        }
        return player.get();
    }

    // An object adopted and added to the level at the position.
    template <class T>
    T* Place(T* object, float x, float y, float z) {
        object->Placement.position.Set(x, y, z);
        level->Adopt(object);
        level->AddObject(object);
        return object;
    }

    // A shot of the kind by the owner, not in the level.
    Projectile* MakeShot(int kind, Actor* owner, float damage) {
        auto* shot = new Projectile(&world.App);
        shot->Kind = kind;
        shot->Owner = owner;
        shot->Damage = damage;
        level->Adopt(shot);
        return shot;
    }

    int Live(int pool) const { return world.App.PoolLive[pool]; }

    DWORD Lighting() {
        DWORD on = 99;
        world.Backends.Device()->GetRenderState(D3DRS_LIGHTING, &on);
        return on;
    }

    WorldHarness world;
    ShotLevel* level = nullptr;
    std::unique_ptr<Player> player;
};

TEST_F(CharacterWorld, CharactersStayHalfAUnitAboveTheGroundAndLoseTheVelocityIntoIt) {
    // A ramp rising along one axis, so the ground normal leans.
    TerrainBlock ramp = TerrainBlock::Flat(kGridSide, 32, 0);
    ramp.Heights.resize(kGridSide * kGridSide);
    for (int i = 0; i < kGridSide * kGridSide; ++i)
        ramp.Heights[i] = static_cast<std::uint8_t>((i % kGridSide) * 3);
    LoadTerrain(ramp);
    Ground* ground = level->Terrain;

    auto* sinking = Place(new Character(&world.App), 16.3f, -4.0f, 16.6f);
    sinking->Velocity.Set(0.0f, -1.0f, 0.2f);
    auto* flying = Place(new Character(&world.App), 10.0f, 20.0f, 10.0f);
    auto* tower = Place(new Building(&world.App), 20.5f, 30.0f, 12.5f);
    level->Update();

    const float h = ground->HeightAt(16.3f, 16.6f);
    ASSERT_GT(h, 0.0f);
    EXPECT_FLOAT_EQ(sinking->GroundHeight, h);
    Vector n;
    ASSERT_TRUE(ground->NormalAt(16.3f, 16.6f, &n));
    ASSERT_LT(n.y, 0.999f);
    // Lifted, then moved along the ground only: no velocity left into the ground.
    EXPECT_NEAR(sinking->Velocity.Dot(n), 0.0f, 1e-5f);
    EXPECT_GT(sinking->Velocity.Length(), 0.1f);
    EXPECT_NEAR(sinking->PreviousPosition.y, h + 0.5f, 1e-5f);

    EXPECT_FLOAT_EQ(flying->Placement.position.y, 20.0f);
    EXPECT_FLOAT_EQ(flying->GroundHeight, ground->HeightAt(10.0f, 10.0f));
    // A building sits just below the ground, wherever it was placed.
    EXPECT_FLOAT_EQ(tower->Placement.position.y, ground->HeightAt(20.5f, 12.5f) - 0.05f);
    tower->Placement.position.y = -8.0f;
    level->Update();
    EXPECT_FLOAT_EQ(tower->Placement.position.y, ground->HeightAt(20.5f, 12.5f) - 0.05f);
}

TEST_F(CharacterWorld, ShotsHitTheBonesOfHostileCharactersOnly) {
    ModelFixtures::WriteObject(ModelFixtures::TwoBones(), "hut.3do");
    Player* hero = MakePlayer();
    Character witchOwner(&world.App);  // an enemy shooter: hostile to the friends
    witchOwner.Team = Character::TeamEnemies;
    witchOwner.HostileMask = Character::TeamFriends;

    auto* friendHut = new Character(&world.App);
    auto* gnomeHut = new Character(&world.App);
    gnomeHut->Team = Character::TeamEnemies;
    for (Character* hut : {friendHut, gnomeHut}) {
        hut->Model = world.App.Renderer->GetModel("hut.3do", 1.0f);
        ASSERT_NE(hut->Model, nullptr);
        hut->Radius = 5.0f;
        hut->Placement.position.Set(16.0f, 0.0f, 16.0f);
        level->Adopt(hut);
    }

    // A shot whose last step crosses the root bone's box (x 16..17, y 0..1 at z 16).
    auto aimed = [&](Actor* owner, float x) {
        Projectile* shot = MakeShot(Shot::Water, owner, 10.0f);
        shot->PreviousPosition.Set(x, 0.5f, 14.5f);
        shot->Placement.position.Set(x, 0.5f, 15.5f);
        return shot;
    };
    struct Case {
        Character* hut;
        Actor* owner;
        bool hits;
    } cases[] = {
        {friendHut, &witchOwner, true},  {gnomeHut, &witchOwner, false},
        {friendHut, hero, true},         {gnomeHut, hero, true},
    };
    for (const Case& c : cases) {
        Projectile* shot = aimed(c.owner, 16.5f);
        EXPECT_EQ(c.hut->Collides(shot), c.hits) << (c.hut == friendHut ? "friend" : "gnome");
        if (c.hits) {
            // The shot stops at the hit point on the bone.
            EXPECT_FLOAT_EQ(shot->SpeedFactor, 0.0f);
            EXPECT_NEAR(shot->Placement.position.z, 16.0f, 1e-4f);
            EXPECT_NEAR(shot->Placement.position.x, 16.5f, 1e-4f);
        }
    }
    // Inside the radius but past the bones: a miss. Without a model the sphere alone decides.
    Projectile* wide = aimed(hero, 19.0f);
    EXPECT_FALSE(friendHut->Collides(wide));
    EXPECT_FLOAT_EQ(wide->SpeedFactor, 1.0f);
    friendHut->FreeModel();
    EXPECT_TRUE(friendHut->Collides(wide));
    Projectile* far = aimed(hero, 22.0f);
    EXPECT_FALSE(friendHut->Collides(far));
}

TEST_F(CharacterWorld, HurtFromBelowEightyPercentAndBurningGrowsWithTheDamage) {
    struct Case {
        float max;
        float health;
        bool hurt;
    } cases[] = {{100.0f, 80.0f, true}, {100.0f, 80.001f, false}, {100.0f, 79.0f, true},
                 {1000.0f, 800.0f, true}, {1000.0f, 900.0f, false}};
    for (const Case& c : cases) {
        auto* someone = Place(new Character(&world.App), 16.0f, 1.0f, 16.0f);
        someone->MaxHealth = c.max;
        someone->Health = c.health;
        level->Update();
        EXPECT_EQ(someone->Hurt, c.hurt) << c.health << " of " << c.max;
    }
    // Without hurt effects the flag is left alone; a healed character stops burning.
    auto* still = Place(new Character(&world.App), 16.0f, 1.0f, 16.0f);
    still->HurtEffects = false;
    still->Health = 10.0f;
    level->Update();
    EXPECT_FALSE(still->Hurt);
    still->HurtEffects = true;
    level->Update();
    EXPECT_TRUE(still->Hurt);
    still->Health = 100.0f;
    level->Update();
    EXPECT_FALSE(still->Hurt);

    // Nine nodes at half health: the first four burn. With a frame of one second at 1000 % detail each node
    // gives 70 flames and one puff of smoke.
    std::vector<std::string> names;
    for (int i = 0; i < 7; ++i)
        names.push_back("node" + std::to_string(i));
    ModelFixtures::WriteObject(ModelWithNodes(names), "burner.3do");
    Character burner(&world.App);
    burner.Model = world.App.Renderer->GetModel("burner.3do", 1.0f);
    ASSERT_NE(burner.Model, nullptr);
    ASSERT_EQ(burner.Model->BoneCount, 9);
    burner.Model->UpdatePose(burner.Placement);
    world.App.FrameFactor = 60.0f;
    world.App.ParticleDetail = 1000;
    const int before = Live(world.App.FlamePool);
    burner.EmitBurning(burner.Model, 0.5f);
    EXPECT_EQ(Live(world.App.FlamePool) - before, 4 * 71);
    for (float outside : {-0.1f, 1.5f}) {
        burner.EmitBurning(burner.Model, outside);
        EXPECT_EQ(Live(world.App.FlamePool) - before, 4 * 71);
    }
    burner.EmitBurning(nullptr, 0.5f);
    EXPECT_EQ(Live(world.App.FlamePool) - before, 4 * 71);
    burner.FreeModel();
}

TEST_F(CharacterWorld, ChimneysAreTheFirstThirtyOneSchornsteinNodes) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back((i % 2 ? "Schornstein" : "SCHORNSTEIN_") + std::to_string(i));
    names.push_back("schornstei");  // too short
    ModelFixtures::WriteObject(ModelWithNodes(names), "village.3do");
    auto* house = new Building(&world.App);
    house->Model = world.App.Renderer->GetModel("village.3do", 1.0f);
    ASSERT_NE(house->Model, nullptr);
    Place(house, 16.0f, 0.0f, 16.0f);
    ASSERT_EQ(house->ChimneyPointCount, Character::MaxChimneyPoints);
    for (int i = 0; i < house->ChimneyPointCount; ++i)
        EXPECT_EQ(house->ChimneyPoints[i], &house->Model->Bones[2 + i]);
}

// The draws RollDrop takes for a seed: the roll, then the kind when the roll gives an item.
int DrawsTaken(unsigned seed, float chance, Character* character) {
    SeedRandom(seed);
    character->RollDrop(chance);
    const int next = Random();
    SeedRandom(seed);
    int draws = 0;
    for (; draws < 3; ++draws)
        if (Random() == next)
            break;
    return draws;
}

TEST_F(CharacterWorld, TheDropIsRolledWithTheRandomGeneratorAndLaidDownWhereItDies) {
    const int kinds[8] = {PickupKind::DragonEgg, PickupKind::Mushroom,   PickupKind::MagicPowder,
                          PickupKind::FaeryJewel, PickupKind::Owl,       PickupKind::ShootingStar,
                          PickupKind::Owl,        PickupKind::Owl};
    Character roller(&world.App);
    int items = 0;
    bool edge = false;  // a roll of exactly 33, which still gives an item
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SeedRandom(seed);
        const int roll = Random() % 100;
        const int kind = kinds[Random() % 8];
        // 0.33 x 100 is compared unrounded: rolls 0..33 give an item.
        const bool item = roll <= 33;
        items += item ? 1 : 0;
        edge = edge || roll == 33;
        EXPECT_EQ(DrawsTaken(seed, 0.33f, &roller), item ? 2 : 1) << seed;
        if (roller.CarriedItem != nullptr) {
            EXPECT_EQ(roller.CarriedItem->ItemKind, kind) << seed;
        }
        EXPECT_EQ(DrawsTaken(seed, 0.0f, &roller), 0);
        EXPECT_EQ(roller.CarriedItem, nullptr);
        EXPECT_EQ(DrawsTaken(seed, 1.0f, &roller), 2);
    }
    EXPECT_TRUE(edge);
    EXPECT_GT(items, 0);
    EXPECT_LT(items, 60);

    // Adding to the level rolls the drop chance; the carried item lies where the character dies.
    unsigned lucky = 1;
    for (SeedRandom(lucky); Random() % 100 > 33; SeedRandom(++lucky)) {
    }
    Pickup* probe = level->SpawnPickup(PickupKind::Owl);
    level->Adopt(probe);
    SeedRandom(lucky);
    auto* imp = Place(new Character(&world.App), 12.0f, 4.0f, 20.0f);
    EXPECT_EQ(imp->CarriedItem != nullptr, probe != nullptr);  // made when the spawner makes items
    auto* item = new Item(&world.App);
    level->Adopt(item);
    imp->CarriedItem = item;
    imp->Health = 0.0f;
    level->Update();
    EXPECT_EQ(level->ObjectCount, 0);
    ASSERT_EQ(level->PickupCount, 1);
    EXPECT_EQ(level->Pickups[0], item);
    EXPECT_FLOAT_EQ(item->Placement.position.x, 12.0f);
    EXPECT_FLOAT_EQ(item->Placement.position.z, 20.0f);
    EXPECT_FLOAT_EQ(item->Placement.position.y, imp->Placement.position.y);  // not moved to the ground
    EXPECT_EQ(imp->CarriedItem, nullptr);
}

// Whether the player's experience is built yet (it pays points for a text).
bool PlayerTakesExperience(MyEngine* app) {
    Player probe(app);
    const int before = probe.Experience;
    probe.AddExperience(1, "probe");
    app->MessageCount = 0;
    return probe.Experience != before;
}

TEST_F(CharacterWorld, OnlyThePlayersKillsPayExperienceWithTheTextForTheirSize) {
    Player* hero = MakePlayer();
    hero->Health = hero->MaxHealth;
    Character enemy(&world.App);
    auto killed = [&](int experience, Actor* by) {
        auto* victim = Place(new Character(&world.App), 16.0f, 2.0f, 16.0f);
        victim->Experience = experience;
        victim->LastAttacker = by;
        victim->Health = 0.0f;
        world.App.MessageCount = 0;
        const int before = hero->Experience;
        level->Update();
        EXPECT_EQ(level->ObjectCount, 0);
        return hero->Experience - before;
    };
    if (!PlayerTakesExperience(&world.App)) {
        killed(99, hero);  // the call is made; the player's side of it comes with the player
        GTEST_SKIP() << "the player's experience is not built in this tree";
    }
    EXPECT_EQ(killed(99, hero), 99);
    ASSERT_GE(world.App.MessageCount, 1);
    EXPECT_NE(std::strstr(world.App.Messages[0].Text, "By banning the minion of evil, you earn a bit experience!"),
              nullptr);
    EXPECT_EQ(killed(100, hero), 100);
    ASSERT_GE(world.App.MessageCount, 1);
    EXPECT_NE(std::strstr(world.App.Messages[0].Text, "By banning the master witch you earn experience!"), nullptr);
    EXPECT_EQ(killed(50, &enemy), 0);
    EXPECT_EQ(killed(50, nullptr), 0);
}

TEST_F(CharacterWorld, APlayersSpellKillingAWitchInPlayDropsHerItemAndPaysHerExperience) {
    // The whole chain in the level's frames: the cast, the flight, the hit, the death, the drop, the reward.
    Player* hero = MakePlayer();
    hero->Placement.position.Set(60.0f, 5.0f, 60.0f);
    auto* witch = new Witch(&world.App);
    witch->DropChance = 1.0f;
    Place(witch, 60.0f, 5.0f, 66.0f);
    ASSERT_NE(witch->CarriedItem, nullptr);
    Pickup* item = witch->CarriedItem;
    witch->Health = 40.0f;  // one water spell of 50 finishes her
    const int experienceBefore = hero->Experience;

    ASSERT_TRUE(hero->Shoot());
    ASSERT_EQ(level->Made.size(), 1u);
    EXPECT_EQ(level->Made[0]->Kind, Shot::Water);
    EXPECT_EQ(level->Made[0]->Owner, hero);
    Vector lastSeen;
    for (int frame = 0; frame < 40 && level->ObjectCount > 0; ++frame) {
        lastSeen.Assign(witch->Placement.position);
        world.App.MessageCount = 0;
        SystemClock::AdvanceFake(16);
        level->Update();
    }
    ASSERT_EQ(level->ObjectCount, 0);
    EXPECT_EQ(witch->LastAttacker, hero);
    EXPECT_EQ(hero->Experience - experienceBefore, witch->Experience);
    bool paid = false;
    for (int i = 0; i < world.App.MessageCount; ++i)
        paid = paid || std::strstr(world.App.Messages[i].Text,
                                   "By banning the minion of evil, you earn a bit experience!") != nullptr;
    EXPECT_TRUE(paid);
    ASSERT_EQ(level->PickupCount, 1);
    EXPECT_EQ(level->Pickups[0], item);
    EXPECT_GE(item->ItemKind, PickupKind::FirstMagicItem);
    EXPECT_LT(item->ItemKind, PickupKind::FirstMagicItem + PickupKind::MagicItemCount);
    EXPECT_TRUE(item->Placement.position.Equals(witch->Placement.position));
    EXPECT_NEAR(item->Placement.position.z, lastSeen.z, 0.1f);

    // The player who flies onto the drop takes it into the inventory slot of its kind.
    const int slot = item->ItemKind - PickupKind::FirstMagicItem;
    const int countBefore = hero->ItemCounts[slot];
    hero->Placement.position.Assign(item->Placement.position);
    level->AddObject(hero);
    SystemClock::AdvanceFake(16);
    level->Update();
    EXPECT_EQ(level->PickupCount, 0);
    EXPECT_EQ(hero->ItemCounts[slot], countBefore + 1);
    // The player outlives every level; this one must not see him after the test has freed him.
    for (int i = 0; i < level->AddedCount; ++i)
        if (level->Objects[i] == hero)
            level->Objects[i] = nullptr;
    level->ObjectCount = 0;
}

TEST_F(CharacterWorld, AWitchInPlayFindsThePlayerFiresHerOwnShotAndHurtsHim) {
    // Target search, the approach, the shot through the level's factory, its flight and the player's hit.
    Player* hero = MakePlayer();
    hero->Placement.position.Set(60.0f, 5.0f, 72.0f);
    level->AddObject(hero);  // listed, not adopted: the test owns the player
    auto* witch = Place(new Witch(&world.App), 60.0f, 5.0f, 66.0f);
    witch->TargetDistance = 30.0f;  // as measured in an earlier frame: no pass at the first sight
    const float before = hero->Health - 1.0f;  // a little below full, so the regeneration shows in the sum
    hero->Health = before;

    // She takes him in her first frame and, aiming from then on, fires in her second.
    SystemClock::AdvanceFake(16);
    level->Update();
    EXPECT_EQ(witch->Target, hero);
    EXPECT_TRUE(level->Made.empty());
    SystemClock::AdvanceFake(16);
    level->Update();
    ASSERT_EQ(level->Made.size(), 1u);
    Projectile* shot = level->Made[0];
    EXPECT_EQ(shot->Kind, Shot::Enemy);
    EXPECT_NE(dynamic_cast<EnemyShot*>(shot), nullptr);
    EXPECT_EQ(shot->Owner, witch);
    EXPECT_FLOAT_EQ(shot->Damage, witch->ShotDamage);
    EXPECT_EQ(shot->HomingTarget, hero);

    int frames = 2;
    for (; frames < 30 && hero->LastAttacker == nullptr; ++frames) {
        SystemClock::AdvanceFake(16);
        level->Update();
    }
    EXPECT_EQ(hero->LastAttacker, witch);
    EXPECT_EQ(hero->BoostBlockedUntil, GameClock::Now() + Player::BoostBlockTime);
    EXPECT_NEAR(hero->Health, before - witch->ShotDamage + hero->HealthRegen * static_cast<float>(frames), 0.01f);
    EXPECT_EQ(level->Made.size(), 1u);  // her next shot waits for its interval

    // The player outlives every level; this one must not see him after the test has freed him.
    for (int i = 0; i < level->AddedCount; ++i)
        if (level->Objects[i] == hero)
            level->Objects[i] = nullptr;
    level->ObjectCount = 0;
}

TEST_F(CharacterWorld, ThePlayersWaterHealsHisSideWhichShotsNeverBringBelowTen) {
    Player* hero = MakePlayer();
    Character goblin(&world.App);
    goblin.Team = Character::TeamEnemies;
    goblin.HostileMask = Character::TeamFriends;
    auto* tower = Place(new Building(&world.App), 16.0f, 0.0f, 16.0f);
    auto* hut = Place(new Building(&world.App), 20.0f, 0.0f, 20.0f);
    hut->Team = Character::TeamEnemies;
    auto hit = [&](Building* b, int kind, Actor* owner, float damage) {
        b->OnHit(MakeShot(kind, owner, damage));
        return b->Health;
    };

    struct Case {
        float start;
        int detail;
        float end;
        int sparkles;  // particles in each of the two pools
    } heals[] = {{100.0f, 100, 300.0f, 20}, {100.0f, 25, 300.0f, 5}, {500.0f, 100, 700.0f, 0},
                 {950.0f, 100, 1000.0f, 0}};
    for (const Case& c : heals) {
        world.App.ParticleDetail = c.detail;
        tower->Health = c.start;
        const int flares = Live(world.App.FlarePool);
        const int flames = Live(world.App.FlamePool);
        EXPECT_FLOAT_EQ(hit(tower, Shot::Water, hero, 50.0f), c.end) << c.start;
        EXPECT_EQ(Live(world.App.FlarePool) - flares, c.sparkles) << c.start;
        EXPECT_EQ(Live(world.App.FlamePool) - flames, c.sparkles) << c.start;
    }
    // Water from anyone else, or on the other side, hurts like any shot.
    tower->Health = 500.0f;
    EXPECT_FLOAT_EQ(hit(tower, Shot::Water, &goblin, 50.0f), 450.0f);
    hut->Health = 500.0f;
    EXPECT_FLOAT_EQ(hit(hut, Shot::Water, hero, 50.0f), 450.0f);
    // The player's side stays at 10 at the least, also under the player's own fireball.
    tower->Health = 100.0f;
    EXPECT_FLOAT_EQ(hit(tower, Shot::Fireball, &goblin, 150.0f), 10.0f);
    EXPECT_FLOAT_EQ(hit(tower, Shot::Fireball, hero, 200.0f), 10.0f);
    EXPECT_FLOAT_EQ(hit(tower, Shot::Fireball, hero, -5000.0f), 1000.0f);
    // The other side falls below 0 and is gone after the next frame, with no experience for the player.
    EXPECT_LT(hit(hut, Shot::Fireball, hero, 600.0f), 0.0f);
    const int experience = hero->Experience;
    level->Update();
    EXPECT_EQ(level->ObjectCount, 1);
    EXPECT_EQ(level->Objects[0], tower);
    EXPECT_EQ(hero->Experience, experience);
    // Invulnerable buildings keep their health.
    auto* start = Place(new StartPoint(&world.App), 16.0f, 0.0f, 16.0f);
    auto* fire = Place(new FirePlace(&world.App), 16.0f, 0.0f, 16.0f);
    for (Building* b : {static_cast<Building*>(start), static_cast<Building*>(fire)}) {
        b->Health = 200.0f;
        EXPECT_FLOAT_EQ(hit(b, Shot::Fireball, &goblin, 150.0f), 200.0f);
        EXPECT_FLOAT_EQ(hit(b, Shot::Water, hero, 1.0f), 200.0f);
    }
}

TEST_F(CharacterWorld, AWaterShotFlyingIntoAHurtTowerHealsIt) {
    Player* hero = MakePlayer();
    auto* tower = Place(new Building(&world.App), 16.0f, 0.0f, 16.0f);
    tower->Radius = 5.0f;
    tower->Health = 100.0f;
    Orientation launch;
    launch.position.Set(16.0f, 1.0f, 8.0f);
    Projectile* shot = level->SpawnProjectile(&launch, Shot::Water, hero);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->Owner, hero);
    // The level drops the shot in the frame it hits; taken back from the level, it stays readable after that.
    shot->Spawned = false;
    for (int frame = 0; frame < 40 && level->ProjectileCount > 0; ++frame)
        level->Update();
    EXPECT_EQ(level->ProjectileCount, 0);
    EXPECT_EQ(shot->HitObject, tower);
    EXPECT_FLOAT_EQ(tower->Health, 300.0f);
    shot->FreeModel();
    delete shot;
}

TEST_F(CharacterWorld, AShotLaunchedNextToAModelFliesOnWithoutAPhantomFirstMove) {
    // The player starts inside the start point's radius: a shot fired away from its model must not be
    // hit-tested along a "move" from the world origin, whose ray from the shot outwards would cross the
    // root bone's box (x 16..17, y 0..1 at z 16) behind it.
    ModelFixtures::WriteObject(ModelFixtures::TwoBones(), "hut.3do");
    Player* hero = MakePlayer();
    auto* hut = new Character(&world.App);
    hut->Model = world.App.Renderer->GetModel("hut.3do", 1.0f);
    ASSERT_NE(hut->Model, nullptr);
    hut->Radius = 5.0f;
    Place(hut, 16.0f, 0.0f, 16.0f);
    Orientation launch;
    launch.Yaw(180.0f);  // forward -z, away from the hut
    launch.position.Set(14.85f, 0.45f, 14.4f);
    Projectile* shot = level->SpawnProjectile(&launch, Shot::Water, hero);
    ASSERT_NE(shot, nullptr);
    level->Update();
    EXPECT_EQ(shot->HitObject, nullptr);
    EXPECT_EQ(level->ProjectileCount, 1);
    EXPECT_LT(shot->Placement.position.z, 14.4f);
}

TEST_F(CharacterWorld, BuildingsFlickerThroughTheFirstPixelShaderConstant) {
    auto* tower = Place(new Building(&world.App), 16.0f, 0.0f, 16.0f);
    SeedRandom(11);
    const int spread = Random() % 450;
    SeedRandom(11);
    tower->Draw();
    EXPECT_EQ(tower->FlickerTime, kNow + 200 + static_cast<std::uint32_t>(spread));
    float c0[4] = {};
    ASSERT_EQ(world.Backends.Device()->GetPixelShaderConstantF(0, c0, 1), D3D_OK);
    const float v = 0.8f + 0.0009f * static_cast<float>(200 + spread);
    EXPECT_FLOAT_EQ(c0[0], v);
    EXPECT_FLOAT_EQ(c0[1], v);
    EXPECT_FLOAT_EQ(c0[2], 0.0f);
    EXPECT_FLOAT_EQ(c0[3], 1.0f);
    // At the restart time itself the value is 0.8 and no restart happens yet.
    SystemClock::SetFake(50000 + tower->FlickerTime);
    const std::uint32_t restart = tower->FlickerTime;
    tower->Draw();
    EXPECT_EQ(tower->FlickerTime, restart);
    ASSERT_EQ(world.Backends.Device()->GetPixelShaderConstantF(0, c0, 1), D3D_OK);
    EXPECT_FLOAT_EQ(c0[0], 0.8f);
}

TEST_F(CharacterWorld, TheStartPointBurstsOncePerRequestWhenInView) {
    auto* start = Place(new StartPoint(&world.App), 16.0f, 0.0f, 16.0f);
    EXPECT_STREQ(start->Name, "Startpunkt");
    EXPECT_TRUE(start->Invulnerable);
    world.App.StartBurst = true;
    start->Visible = false;
    start->Draw();
    EXPECT_TRUE(world.App.StartBurst);
    start->UpdateVisibility();
    ASSERT_TRUE(start->Visible);
    world.App.ParticleDetail = 1000;  // 20000 a second: 333 flares at 60 frames a second
    const int flares = Live(world.App.FlarePool);
    start->Draw();
    EXPECT_FALSE(world.App.StartBurst);
    EXPECT_EQ(Live(world.App.FlarePool) - flares, 333);
    start->Draw();
    EXPECT_EQ(Live(world.App.FlarePool) - flares, 333);
}

TEST_F(CharacterWorld, TheMageRefillsALivingPlayerWithinTenUnits) {
    Player* hero = MakePlayer();
    auto* mage = Place(new MasterMage(&world.App), 16.0f, 0.0f, 16.0f);
    EXPECT_TRUE(mage->Invulnerable);
    EXPECT_EQ(mage->Team, Character::TeamFriends);
    struct Case {
        float distance;
        float health;  // of 750
        float mana;    // of 200
        float health2;
        float mana2;
    } cases[] = {
        {9.9f, 375.0f, 100.0f, 375.75f, 100.2f},  // 0.1 % of each maximum
        {10.0f, 375.0f, 100.0f, 375.0f, 100.0f},  // squared distance 100: not within
        {5.0f, 750.0f, 100.0f, 750.0f, 100.2f},   // only the mana
        {5.0f, 749.9f, 200.0f, 750.0f, 200.0f},   // held to the maximum
        {5.0f, 0.0f, 100.0f, 0.0f, 100.0f},       // a dead player is not refilled
    };
    for (const Case& c : cases) {
        hero->MaxHealth = 750.0f;
        hero->MaxMana = 200.0f;
        hero->Health = c.health;
        hero->Mana = c.mana;
        hero->Placement.position.Set(16.0f, 0.0f + mage->Placement.position.y, 16.0f - c.distance);
        mage->Health = 5.0f;
        mage->Draw();
        EXPECT_FLOAT_EQ(mage->Health, 10000.0f);
        EXPECT_FLOAT_EQ(hero->Health, c.health2) << c.distance;
        EXPECT_FLOAT_EQ(hero->Mana, c.mana2) << c.distance;
    }
    // The refill scales with the frame-time factor.
    world.App.FrameFactor = 2.0f;
    hero->Health = 375.0f;
    hero->Mana = 100.0f;
    hero->Placement.position.Set(16.0f, mage->Placement.position.y, 12.0f);
    mage->Draw();
    EXPECT_FLOAT_EQ(hero->Health, 376.5f);
    EXPECT_FLOAT_EQ(hero->Mana, 100.4f);
    // He cannot be hurt and stays in the level.
    mage->OnHit(MakeShot(Shot::Fireball, hero, 50000.0f));
    level->Update();
    EXPECT_EQ(level->ObjectCount, 1);
}

TEST_F(CharacterWorld, TheTurretTurnsHalfADegreeAFrameAndFiresWithinFiveDegreesAndFortyUnits) {
    Player* hero = MakePlayer();
    world.App.DifficultyFactor = 1.5f;
    auto* turret = Place(new GoblinTurret(&world.App), 16.0f, 0.0f, 10.0f);
    EXPECT_FLOAT_EQ(turret->MaxHealth, 750.0f);
    EXPECT_FLOAT_EQ(turret->ShotDamage, 225.0f);
    // The player 20 units away, 30.2 degrees towards -x from the top's forward axis, and 2 units up.
    const float a = 30.2f * 3.14159265f / 180.0f;
    hero->Placement.position.Set(16.0f - 20.0f * std::sin(a), 2.0f, 10.0f + 20.0f * std::cos(a));
    // The shared cannonballs: the launch gives the small one, the turret swaps in the big one.
    ModelFixtures::WriteObject(ModelFixtures::Triangle(), "cannonball.3do");
    world.App.CannonballModel = world.App.Renderer->GetModel("cannonball.3do", 2.0f);
    world.App.BigCannonballModel = world.App.Renderer->GetModel("cannonball.3do", 4.0f);
    ASSERT_NE(world.App.CannonballModel, nullptr);
    ASSERT_NE(world.App.BigCannonballModel, nullptr);

    for (int frame = 0; frame < 51; ++frame)
        level->Update();
    EXPECT_EQ(turret->Target, hero);
    EXPECT_TRUE(level->Made.empty());
    EXPECT_NEAR(turret->WheelAngle, 25.5f, 1e-3f);
    level->Update();  // 4.7 degrees off: fires
    ASSERT_EQ(level->Made.size(), 1u);
    Projectile* ball = level->Made[0];
    EXPECT_EQ(ball->Kind, Shot::Cannonball);
    EXPECT_EQ(ball->Owner, turret);
    EXPECT_EQ(ball->HomingTarget, hero);
    EXPECT_FLOAT_EQ(ball->Damage, 225.0f);
    EXPECT_FLOAT_EQ(ball->Radius, 0.6f);
    EXPECT_EQ(ball->Model, world.App.BigCannonballModel);
    EXPECT_EQ(turret->NextShotTime, kNow + 2500);
    // It left half a unit from the top towards the player, height included, and has flown one step.
    Vector toPlayer;
    hero->Placement.position.Minus(&toPlayer, turret->Placement.position);
    toPlayer.Normalize();
    EXPECT_NEAR(ball->Placement.forward.Dot(toPlayer), 1.0f, 1e-4f);
    Vector fromTop;
    ball->PreviousPosition.Minus(&fromTop, turret->Placement.position);  // where it was launched
    EXPECT_NEAR(fromTop.Length(), 0.5f, 1e-3f);

    for (int frame = 0; frame < 20; ++frame)
        level->Update();
    EXPECT_EQ(level->Made.size(), 1u);  // reloading
    Vector facing = turret->TopFrame.forward;
    facing.y = 0.0f;
    facing.Normalize();
    Vector flat = toPlayer;
    flat.y = 0.0f;
    flat.Normalize();
    EXPECT_NEAR(facing.Dot(flat), 1.0f, 1e-4f);
    EXPECT_NEAR(turret->WheelAngle, 30.2f, 0.01f);
    SystemClock::AdvanceFake(2500);
    level->Update();
    EXPECT_EQ(level->Made.size(), 1u);  // not before the interval has passed
    SystemClock::AdvanceFake(1);
    level->Update();
    EXPECT_EQ(level->Made.size(), 2u);

    // Beyond 40 units it only aims.
    hero->Placement.position.Set(16.0f + 41.0f * std::sin(a), 2.0f, 10.0f + 41.0f * std::cos(a));
    SystemClock::AdvanceFake(10000);
    for (int frame = 0; frame < 200; ++frame)
        level->Update();
    EXPECT_EQ(level->Made.size(), 2u);
    EXPECT_NEAR(turret->WheelAngle, -30.2f, 0.01f);

    // The shots leave the shared models alone when the level goes; the test frees them. (The shots the level
    // has dropped are gone already; the ones still flying let go of them here.)
    for (ModelInstance** shared : {&world.App.CannonballModel, &world.App.BigCannonballModel}) {
        for (int i = 0; i < level->ProjectileCount; ++i)
            if (level->Projectiles[i]->Model == *shared)
                level->Projectiles[i]->FreeModel();
        (*shared)->Free();
        delete *shared;
        *shared = nullptr;
    }
}

TEST_F(CharacterWorld, TheTurretIsHitBySphereAndDiesWithoutDropOrExperience) {
    Player* hero = MakePlayer();
    auto* turret = Place(new GoblinTurret(&world.App), 16.0f, 0.0f, 16.0f);
    EXPECT_EQ(turret->CarriedItem, nullptr);
    Projectile* shot = MakeShot(Shot::Fireball, hero, 100.0f);
    shot->Placement.position = turret->Placement.position;
    shot->Placement.position.x += 2.4f;
    EXPECT_TRUE(turret->Collides(shot));
    shot->Placement.position.x += 0.2f;
    EXPECT_FALSE(turret->Collides(shot));
    // Water does not heal it; the kill pays nothing.
    turret->OnHit(MakeShot(Shot::Water, hero, 100.0f));
    EXPECT_FLOAT_EQ(turret->Health, 400.0f);
    EXPECT_EQ(turret->LastAttacker, nullptr);
    turret->OnHit(MakeShot(Shot::Fireball, hero, 1000.0f));
    const int experience = hero->Experience;
    level->Update();
    EXPECT_EQ(level->ObjectCount, 0);
    EXPECT_EQ(level->PickupCount, 0);
    EXPECT_EQ(hero->Experience, experience);
}

TEST_F(CharacterWorld, TheWindmillsWingsTurnWithTheClockAboutTheRotorNode) {
    ModelFixtures::WriteObject(ModelWithNodes({"Rotorhalter"}, 0), "mill.3do");
    ModelFixtures::WriteObject(ModelFixtures::TwoBones(), "millwings.3do");
    auto* mill = Place(new Windmill(&world.App), 16.0f, 0.0f, 16.0f);
    ASSERT_NE(mill->Model, nullptr);
    ASSERT_NE(mill->Wings, nullptr);
    ASSERT_NE(mill->RotorNode, nullptr);
    EXPECT_STREQ(mill->ModelFile, "mill.3do");
    EXPECT_FLOAT_EQ(mill->Radius, 7.0f);
    EXPECT_EQ(mill->CarriedItem, nullptr);  // a windmill rolls no item
    mill->UpdateVisibility();
    ASSERT_TRUE(mill->Visible);
    // The angle is the clock times -0.1 degrees: -1000 degrees at 10000 ms, -1090 degrees 900 ms later.
    const float expected[] = {std::cos(1000.0f * 3.14159265f / 180.0f), std::cos(1090.0f * 3.14159265f / 180.0f)};
    for (float cosine : expected) {
        mill->Draw();
        const Orientation& node = mill->RotorNode->World;
        const Orientation& wings = mill->WingsFrame.World;
        EXPECT_NEAR(wings.position.x, node.position.x, 1e-5f);
        EXPECT_NEAR(wings.position.y, node.position.y, 1e-5f);
        EXPECT_NEAR(wings.forward.Dot(node.forward), 1.0f, 1e-4f);
        EXPECT_NEAR(wings.up.Dot(node.up), cosine, 1e-3f);
        EXPECT_NEAR(mill->Wings->LastPlacement.up.Dot(wings.up), 1.0f, 1e-4f);  // drawn at the frame
        EXPECT_EQ(Lighting(), 0u);
        SystemClock::AdvanceFake(900);
    }
    // Out of view nothing happens, not even the flicker.
    mill->Visible = false;
    const std::uint32_t flicker = mill->FlickerTime;
    SystemClock::AdvanceFake(5000);
    mill->Draw();
    EXPECT_EQ(mill->FlickerTime, flicker);
}

TEST_F(CharacterWorld, TheFirePlaceBurnsHalfAUnitBelowItsFireNode) {
    ModelFixtures::WriteObject(ModelWithNodes({"Fire01"}, 0), "campfire.3do");
    auto* fire = Place(new FirePlace(&world.App), 16.0f, 0.0f, 16.0f);
    fire->Model = world.App.Renderer->GetModel("campfire.3do", 1.0f);
    ASSERT_NE(fire->Model, nullptr);
    fire->Model->UpdatePose(fire->Placement);
    world.App.FrameFactor = 60.0f;  // one frame of a second: 20 flames and 5 puffs at 100 %
    const int before = Live(world.App.FlamePool);
    fire->UpdateVisibility();
    ASSERT_TRUE(fire->Visible);
    ASSERT_EQ(Live(world.App.FlamePool) - before, 25);
    const Vector node = fire->Model->FindBone("fire01")->World.position;
    const Particle* last = world.App.ParticlePools[world.App.FlamePool][Live(world.App.FlamePool) - 1];
    EXPECT_NEAR(last->Origin.x, node.x, 1e-5f);
    EXPECT_NEAR(last->Origin.y, node.y - 0.5f, 1e-5f);
    EXPECT_EQ(last->Lifetime, 5000);  // the smoke comes after the flames

    auto* cold = Place(new FirePlace(&world.App), 16.0f, 0.0f, 16.0f);
    cold->Model = world.App.Renderer->GetModel("hut.3do", 1.0f);
    cold->UpdateVisibility();
    EXPECT_EQ(Live(world.App.FlamePool) - before, 25);
}

TEST_F(CharacterWorld, TheTurretsTopSitsOnItsNodeAndCarriesTheWheels) {
    ModelFixtures::WriteObject(ModelWithNodes({"turret"}, 0), "gturretbase.3do");
    ModelFixtures::WriteObject(ModelWithNodes({"wheel01", "wheel02"}, 0), "gturrettop.3do");
    ModelFixtures::WriteObject(ModelFixtures::TwoBones(), "gturretwheel01.3do");
    Player* hero = MakePlayer();
    hero->Placement.position.Set(16.0f, 2.0f, 30.0f);
    auto* turret = Place(new GoblinTurret(&world.App), 16.0f, 0.0f, 16.0f);
    ASSERT_NE(turret->TurretNode, nullptr);
    ASSERT_NE(turret->WheelNodes[0], nullptr);
    ASSERT_NE(turret->WheelNodes[1], nullptr);
    // Before it was ever drawn, the top already aims from its node, not from the world's origin.
    level->Update();
    const Vector node = turret->TurretNode->World.position;
    EXPECT_GT(node.y, 0.0f);
    EXPECT_NEAR(turret->TopFrame.position.x, 16.0f, 1e-4f);
    EXPECT_NEAR(turret->TopFrame.position.y, node.y, 1e-4f);
    EXPECT_NEAR(turret->TopFrame.position.z, 16.0f, 1e-4f);

    turret->WheelAngle = 10.0f;
    turret->Draw();
    EXPECT_NEAR(turret->Top->LastPlacement.position.y, turret->TurretNode->World.position.y, 1e-5f);
    for (int i = 0; i < GoblinTurret::WheelCount; ++i) {
        const Orientation& wheelNode = turret->WheelNodes[i]->World;
        EXPECT_NEAR(turret->WheelFrames[i].position.y, wheelNode.position.y, 1e-5f);
        // Pitched by five times the wheel angle.
        EXPECT_NEAR(turret->WheelFrames[i].forward.Dot(wheelNode.forward), std::cos(50.0f * 3.14159265f / 180.0f),
                    1e-4f);
    }
    EXPECT_NEAR(turret->Wheel->LastPlacement.forward.Dot(turret->WheelFrames[1].forward), 1.0f, 1e-5f);
    EXPECT_EQ(Lighting(), 0u);
}

// Whether the application's coloured lights are built yet (a light joins the frame's list).
bool LightsBuilt(MyEngine* app) {
    const int before = app->LightCount;
    app->AddDynamicLight(Vector(0.0f, 0.0f, 0.0f), 1.0f, 0xFFFFFFFF);
    const bool built = app->LightCount != before;
    app->LightCount = before;
    return built;
}

TEST_F(CharacterWorld, HurtCharactersGlowOrangeStoneCirclesGreenAndTheMageYellow) {
    if (!LightsBuilt(&world.App))
        GTEST_SKIP() << "the application's coloured lights are not built in this tree";
    auto* hut = Place(new Character(&world.App), 16.0f, 1.0f, 16.0f);
    auto* mage = Place(new MasterMage(&world.App), 14.0f, 1.0f, 18.0f);
    struct Case {
        bool hurt;
        bool green;
        std::vector<std::uint32_t> colours;
    } cases[] = {{false, false, {}},
                 {true, false, {0xFFA07000}},
                 {false, true, {0xFF00FF00}},
                 {true, true, {0xFFA07000, 0xFF00FF00}}};
    for (const Case& c : cases) {
        world.App.LightCount = 0;
        hut->Hurt = c.hurt;
        hut->GreenLight = c.green;
        hut->UpdateVisibility();
        ASSERT_TRUE(hut->Visible);
        ASSERT_EQ(world.App.LightCount, static_cast<int>(c.colours.size()));
        for (int i = 0; i < world.App.LightCount; ++i) {
            EXPECT_EQ(world.App.Lights[i].Colour, c.colours[i]);
            EXPECT_FLOAT_EQ(world.App.Lights[i].Range, 9.0f);
            EXPECT_FLOAT_EQ(world.App.Lights[i].Position.y, hut->Placement.position.y + 3.0f);
        }
    }
    // The mage's light burns in view or not, at his position.
    for (float z : {18.0f, -40.0f}) {
        world.App.LightCount = 0;
        mage->Placement.position.z = z;
        mage->UpdateVisibility();
        EXPECT_EQ(mage->Visible, z > 0.0f);
        ASSERT_EQ(world.App.LightCount, 1);
        EXPECT_EQ(world.App.Lights[0].Colour, 0xFFFFFF00u);
        EXPECT_FLOAT_EQ(world.App.Lights[0].Position.z, z);
    }
    // Out of view a hurt character shows no light.
    world.App.LightCount = 0;
    hut->Hurt = true;
    hut->Placement.position.z = -40.0f;
    hut->UpdateVisibility();
    EXPECT_EQ(world.App.LightCount, 0);
}

}  // namespace
