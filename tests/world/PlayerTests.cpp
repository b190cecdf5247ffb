// The player's avatar on a started application with a game level in play: experience and levels, lives,
// regeneration, the magic items, pick-ups, the keys and mouse, casting and save slots, on the fake clock.
#include "engine/AnimationClip.h"
#include "engine/GameClock.h"
#include "engine/ModelInstance.h"
#include "engine/Particle.h"
#include "engine/Ground.h"
#include "engine/Input.h"
#include "engine/Language.h"
#include "engine/Pickup.h"
#include "engine/Projectile.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "game/MyEngine.h"
#include "platform/InputDevice.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/SoundFiles.h"
#include "tests/support/TerrainBlock.h"
#include "tests/support/WorldHarness.h"
#include "world/Character.h"
#include "world/GameLevel.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/SpellKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A game level whose factory makes the player's shots even where the level's own table makes none.
class ShotLevel : public GameLevel {
public:
    explicit ShotLevel(MyEngine* app) : GameLevel(app), Game(app) {}

    // The level's own factory is asked first, and a shot is built here only when that factory
    // returns nullptr. Any type the level already makes keeps the level's object. The fallback
    // covers the eight player spells and the enemy shot; every other type still gives nullptr.
    Projectile* CreateProjectile(int shotType) override {
        Projectile* shot = GameLevel::CreateProjectile(shotType);
        if (shot == nullptr) {
            switch (shotType) {
            case Shot::Water: shot = new WaterSpell(Game); break;
            case Shot::Crystal: shot = new CrystalSpell(Game); break;
            case Shot::Air: shot = new AirSpell(Game); break;
            case Shot::Plant: shot = new PlantSpell(Game); break;
            case Shot::Earth: shot = new EarthSpell(Game); break;
            case Shot::Light: shot = new LightSpell(Game); break;
            case Shot::Fireball: shot = new FireballSpell(Game); break;
            case Shot::Owl: shot = new OwlSpell(Game); break;
            case Shot::Enemy: shot = new EnemyShot(Game); break;
            default: return nullptr;
            }
            // Kind is set only on the fallback objects. The shots are later compared against the
            // requested type, so the owl must read Shot::Owl.
            shot->Kind = shotType;
        }
        return shot;
    }

    // The application handed to each fallback spell's constructor. It is set in the constructor
    // and not changed afterwards.
    MyEngine* Game;
};

// A model with one bone and a cube of side 2 around it, and the seven flight clips of the avatar.
ModelWriter CubeModel() {
    ModelWriter model;
    model.MaterialSets.push_back(ModelWriter::PlainMaterialSet("skin", "skin.bmp"));
    ModelWriterBone body;
    body.Name = "Body";
    model.Bones.push_back(body);
    // Bits 0, 1 and 2 of i choose the signs of x, y and z, so i runs over all eight corners from
    // -1 to 1. For example, i = 5 (binary 101) gives (1, -1, 1). Each vertex is tied only to bone
    // 0 with weight 100.
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? 1.0f : -1.0f;
        const float y = (i & 2) ? 1.0f : -1.0f;
        const float z = (i & 4) ? 1.0f : -1.0f;
        ModelWriterVertex v = ModelWriter::MakeVertex(x, y, z, 0, 0);
        ModelWriter::SetInfluence(v, 0, 0, 100, x, y, z);
        model.Vertices.push_back(v);
    }
    // Only four triangles are listed. Vertices 0 to 3 all have z = -1 and 4 to 7 have z = 1, so
    // the model has just the two squares across z and is open at its sides. The crate below
    // depends on the square at z = -1.
    const int faces[4][3] = {{0, 1, 2}, {1, 3, 2}, {4, 5, 6}, {5, 7, 6}};
    for (const auto& f : faces)
        model.Faces.push_back(ModelFixtures::Face(f[0], f[1], f[2]));
    // These are the seven clips that the flight-state changes start. Each has one track on the
    // Body bone with two equal keys at 0 and 3600, so playing one never moves the cube.
    for (const char* name : {"louiboost", "zozi-speedup", "zozi-langsamfliegen", "zozi-starten", "zozi-speeddown",
                             "zozi-sitzen", "zozi-anhalten"}) {
        ModelWriterClip clip;
        clip.Name = name;
        clip.LastKeyTime = 3600;
        ModelWriterTrack track;
        track.BoneName = "Body";
        track.Keys.push_back(ModelWriter::MakeKey(0, 0, 0, 0));
        track.Keys.push_back(ModelWriter::MakeKey(3600, 0, 0, 0));
        clip.Tracks.push_back(track);
        model.Clips.push_back(clip);
    }
    return model;
}

// Turns a null clip into the text "(none)" so that EXPECT_STREQ can compare it, as the
// flight-state table does for a frame that starts no clip.
const char* ClipName(const AnimationClip* clip) { return clip != nullptr ? clip->Name : "(none)"; }

// Message colours are compared as stored numbers: level-ups and refusals carry Yellow, and
// experience gains carry ExperienceColour.
constexpr std::uint32_t Yellow = 0xFFFFFF00;
constexpr std::uint32_t ExperienceColour = 0xFFFFFF80;

class PlayerTest : public ::testing::Test {
protected:
    // The fake clock is installed before GameClock::Start, so game time starts from a known value.
    // English makes the message texts comparable, and the fixed seed makes any random choice the
    // same on every run. The new ShotLevel becomes the application's world, current level and
    // terrain before the player is built against it.
    PlayerTest() {
        SystemClock::UseFake(100000);
        GameClock::Start();
        SetLanguage(1);
        SeedRandom(7);
        App().FrameFactor = 1.0f;
        Level = new ShotLevel(&App());
        App().World = Level;
        App().CurrentLevel = Level;
        App().Terrain = Level->Terrain;
        Hero = std::make_unique<Player>(&App());
        App().Player = Hero.get();
        // DenialTime is static and shared by every Player. Without this reset, a refusal in an
        // earlier case could hold back the once-a-second refusal message here.
        Player::DenialTime = 0;
        // Game time moves 1000 ms past its start before any case runs. This makes Now() nonzero,
        // so it can be told apart from the zero that LastHitTime and BoostBlockedUntil keep when
        // nothing has happened.
        Advance(1000);
    }

    // The application is pointed back at the harness's own level and terrain before the test level
    // is released and deleted, so it never keeps the address of a deleted level. AlliesHurtCount
    // is cleared because one case sets it on the shared application. The player goes last.
    ~PlayerTest() override {
        App().Player = nullptr;
        App().AlliesHurtCount = 0;
        App().World = Harness.Level;
        App().CurrentLevel = Harness.Level;
        App().Terrain = Harness.Level->Terrain;
        Level->Release();
        delete Level;
        Hero.reset();
        SystemClock::UseReal();
    }

    MyEngine& App() { return Harness.App; }
    NullInput& Script() { return Harness.Backends.InputScript(); }
    // Advance moves the fake system clock, and Now reads the game clock running on it. The
    // expectations such as PowerUpEnd == Now() + duration count on Now growing by exactly the
    // advanced milliseconds.
    static void Advance(std::uint32_t ms) { SystemClock::AdvanceFake(ms); }
    static std::uint32_t Now() { return GameClock::Now(); }

    // The texts of the messages shown so far, oldest first; the list is emptied.
    std::vector<std::string> TakeMessages() {
        std::vector<std::string> texts;
        for (int i = 0; i < App().MessageCount; ++i) texts.emplace_back(App().Messages[i].Text);
        // Zeroing the count is what empties the list. The next message then lands at index 0
        // again, which the colour checks on Messages[0] depend on.
        App().MessageCount = 0;
        return texts;
    }
    std::uint32_t LastColour() const { return Harness.App.Messages[Harness.App.MessageCount - 1].Colour; }

    // A flat ground of 33 x 33 units at height 0.
    void LoadFlatGround() {
        std::FILE* file = TerrainFile(TerrainBlock::Flat(33, 32, 0).Bytes());
        ASSERT_NE(file, nullptr);
        // The ground is loaded into the test level's terrain, the same object the fixture handed
        // to the application as App().Terrain.
        ASSERT_TRUE(Level->Terrain->Load(file));
        std::fclose(file);
    }

    // One poll of the input with the events given for this frame, then the player's control.
    void Control() {
        // Poll picks up the events scripted through Script().Frame(), and HandleInput reads the
        // resulting key and mouse state. Each Control() call is therefore one frame of input.
        App().Input->Poll();
        Hero->HandleInput();
    }

    Projectile* LastShot() const {
        // The newest projectile is the last one in the list; the result is nullptr while the list
        // is empty.
        return Level->ProjectileCount > 0 ? Level->Projectiles[Level->ProjectileCount - 1] : nullptr;
    }

    // Declared first, so it is built before and destroyed after the other members. The application
    // therefore exists for the whole of the fixture's constructor and destructor bodies.
    WorldHarness Harness;
    ShotLevel* Level = nullptr;
    std::unique_ptr<Player> Hero;
};

// ---- construction, experience, level formulas, regeneration ------------------------------------------------

TEST_F(PlayerTest, ANewPlayerStartsAtLevelOneAndItsFirstFrameCutsTheManaTo150) {
    EXPECT_EQ(Hero->Level, 1);
    EXPECT_EQ(Hero->Experience, 0);
    EXPECT_EQ(Hero->Lives, 3);
    EXPECT_FLOAT_EQ(Hero->Health, 750.0f);
    EXPECT_FLOAT_EQ(Hero->MaxHealth, 750.0f);
    EXPECT_FLOAT_EQ(Hero->Mana, 200.0f);
    EXPECT_EQ(Hero->Team, Character::TeamFriends);
    EXPECT_EQ(Hero->HostileMask, Character::TeamEnemies);
    EXPECT_EQ(Hero->SelectedItem, 0);
    EXPECT_EQ(Hero->SelectedSpell, 0);
    EXPECT_EQ(Hero->ActivePowerUp, -1);
    for (int slot = 0; slot < Player::ItemCountSize; ++slot)
        EXPECT_EQ(Hero->ItemCounts[slot], slot < Player::ItemSlotCount ? 2 : 0) << slot;
    for (int kind = 0; kind < Player::SpellCount; ++kind) EXPECT_NE(Hero->Spells[kind], nullptr) << kind;
    EXPECT_NE(Hero->MapIcon, nullptr);
    ASSERT_NE(Hero->BonusSound, nullptr);
    ASSERT_NE(Hero->OutOfManaSound, nullptr);
    EXPECT_STREQ(Hero->BonusSound->Name, "bonus.wav");
    EXPECT_STREQ(Hero->OutOfManaSound->Name, "oom.wav");

    // The first Update sets the level-1 maxima. Mana starts at 200 and is cut down to the new
    // MaxMana of 150, while health already equals its maximum of 750.
    Level->AddObject(Hero.get());
    EXPECT_TRUE(Hero->Update());
    EXPECT_FLOAT_EQ(Hero->MaxMana, 150.0f);
    EXPECT_FLOAT_EQ(Hero->Mana, 150.0f);
    EXPECT_FLOAT_EQ(Hero->Health, 750.0f);
}

TEST_F(PlayerTest, ExperienceRaisesTheLevelOncePer1800PointsWithAMessageEach) {
    // Worked case: 3700 points give two level-ups, leaving 3700 - 2 x 1800 = 100. Each level-up
    // adds 50 health and 50 mana to the 500 and 100 set below, giving 600 and 200, with one
    // experience message followed by two level messages.
    struct Case {
        int points;
        int level;
        int left;
        int levelUps;
    } cases[] = {{1799, 1, 1799, 0}, {1800, 2, 0, 1}, {3700, 3, 100, 2}};
    for (const Case& c : cases) {
        // A fresh player is built for each case, so level and experience never carry over from the
        // previous case.
        Player player(&App());
        player.Mana = 100.0f;
        player.Health = 500.0f;
        TakeMessages();
        player.AddExperience(c.points, nullptr);
        EXPECT_EQ(player.Level, c.level) << c.points;
        EXPECT_EQ(player.Experience, c.left) << c.points;
        EXPECT_FLOAT_EQ(player.Health, 500.0f + 50.0f * static_cast<float>(c.levelUps)) << c.points;
        EXPECT_FLOAT_EQ(player.Mana, 100.0f + 50.0f * static_cast<float>(c.levelUps)) << c.points;
        std::vector<std::string> texts = TakeMessages();
        ASSERT_EQ(texts.size(), 1u + static_cast<unsigned>(c.levelUps)) << c.points;
        EXPECT_EQ(texts[0], "You have earned experience!");
        EXPECT_EQ(App().Messages[0].Colour, ExperienceColour);
        for (int i = 1; i <= c.levelUps; ++i) {
            EXPECT_EQ(texts[static_cast<std::size_t>(i)], "You have reached a new level!!!");
            EXPECT_EQ(App().Messages[i].Colour, Yellow);
        }
    }

    // A text passed in replaces the default experience message but keeps the experience colour.
    // Ten points are far below a level-up, so exactly one message follows.
    Hero->AddExperience(10, "By banning the minion of evil, you earn a bit experience!");
    ASSERT_EQ(App().MessageCount, 1);
    EXPECT_STREQ(App().Messages[0].Text, "By banning the minion of evil, you earn a bit experience!");
    EXPECT_EQ(App().Messages[0].Colour, ExperienceColour);
}

TEST_F(PlayerTest, ExperienceEarnedWhileDeadIsLostWithoutAMessage) {
    // Zero health counts as dead. For a living player, 5000 points would bring two level-ups and
    // 1400 left over; here none of it is kept.
    Hero->Health = 0.0f;
    Hero->AddExperience(5000, nullptr);
    EXPECT_EQ(Hero->Experience, 0);
    EXPECT_EQ(Hero->Level, 1);
    EXPECT_EQ(App().MessageCount, 0);
}

TEST_F(PlayerTest, TheLevelSetsTheMaximaTheBonusAndTheRegenerationEachFrame) {
    // Worked numbers against level 1 (750 health, 150 mana, mana regeneration 0.01): level 3
    // raises the maxima by 100 and 50 a level to 950 and 250, the damage bonus by 0.05 a level to
    // 0.1, and mana regeneration by 0.003 a level to 0.016. The rates apply per unit of
    // FrameFactor, so at 2.0 health gains 0.08 and mana 0.032.
    Level->AddObject(Hero.get());
    Hero->Level = 3;
    Hero->Health = 500.0f;
    Hero->Mana = 100.0f;
    App().FrameFactor = 2.0f;
    ASSERT_TRUE(Hero->Update());
    EXPECT_FLOAT_EQ(Hero->MaxHealth, 950.0f);
    EXPECT_FLOAT_EQ(Hero->MaxMana, 250.0f);
    EXPECT_FLOAT_EQ(Hero->DamageBonus, 0.1f);
    EXPECT_FLOAT_EQ(Hero->HealthRegen, 0.04f);
    EXPECT_FLOAT_EQ(Hero->ManaRegen, 0.016f);
    EXPECT_FLOAT_EQ(Hero->Health, 500.08f);
    EXPECT_FLOAT_EQ(Hero->Mana, 100.032f);

    // Close to the maxima both stop there.
    Hero->Health = 949.99f;
    Hero->Mana = 249.99f;
    // FrameFactor is still 2, so both gains (0.08 and 0.032) would overshoot the maxima. The
    // values stop at exactly 950 and 250.
    Hero->Update();
    EXPECT_FLOAT_EQ(Hero->Health, 950.0f);
    EXPECT_FLOAT_EQ(Hero->Mana, 250.0f);
}

TEST_F(PlayerTest, HurtAlliesSlowTheManaRegenerationUntilTwentyStopIt) {
    // Without hurt allies counted (outside a mission) the full rate applies.
    Hero->Update();
    EXPECT_FLOAT_EQ(Hero->ManaRegen, 0.01f);

    // The shares fit (1 - hurt / 20) squared: 10 hurt gives 0.5 squared = 0.25, and 19 gives 0.05
    // squared = 0.0025. From 20 on the share stays 0 rather than turning positive again, as the
    // formula alone would at 35.
    struct Case {
        int hurt;
        float share;
    } cases[] = {{0, 1.0f}, {10, 0.25f}, {19, 0.0025f}, {20, 0.0f}, {35, 0.0f}};
    for (const Case& c : cases) {
        App().AlliesHurtCount = c.hurt;
        // Mana is reset each round, so the rise after one Update at FrameFactor 1 equals the rate
        // itself.
        Hero->Mana = 10.0f;
        Hero->Update();
        EXPECT_NEAR(Hero->ManaRegen, 0.01f * c.share, 1e-7f) << c.hurt;
        EXPECT_NEAR(Hero->Mana, 10.0f + 0.01f * c.share, 1e-5f) << c.hurt;
    }
}

TEST_F(PlayerTest, ADeadPlayerNeitherRegeneratesNorStaysAlive) {
    // Update returns false for a dead player and changes neither value, so regeneration can never
    // lift it back above zero.
    Hero->Health = 0.0f;
    Hero->Mana = 10.0f;
    EXPECT_FALSE(Hero->Update());
    EXPECT_FLOAT_EQ(Hero->Health, 0.0f);
    EXPECT_FLOAT_EQ(Hero->Mana, 10.0f);
}

// ---- death, lives, revival, hits ---------------------------------------------------------------------------

TEST_F(PlayerTest, DeathTellsWhoKilledThePlayerAndWhetherLivesAreLeft) {
    // The attacker of each case chooses the second line: an Enemy gives the dark-powers text, the
    // player itself the own-fault text, and nullptr only the first line. The last line follows the
    // Lives value at the call: 0 gives the final text, any other count the call for resurrection.
    EnemyShot witchShot(&App());
    Enemy witch(&App());
    struct Case {
        Actor* attacker;
        int lives;
        std::vector<std::string> texts;
    } cases[] = {
        {&witch, 2,
         {"Well, you died ...", "You have been killed by the dark powers! Sorry, bud ...",
          "You lost a life. Hit [ENTER] for resurrection ..."}},
        {Hero.get(), 1,
         {"Well, you died ...", "and it is your own fault! So don't blame me ...",
          "You lost a life. Hit [ENTER] for resurrection ..."}},
        {&witch, 0,
         {"Well, you died ...", "You have been killed by the dark powers! Sorry, bud ...",
          "You lost all your lifes. Zerevadud is now without hope ..."}},
        {nullptr, 2, {"Well, you died ..."}},
    };
    for (const Case& c : cases) {
        Hero->Health = 0.0f;  // a dead player earns nothing for its own death
        Hero->LastAttacker = c.attacker;
        Hero->Lives = c.lives;
        Hero->OnDeath();
        EXPECT_EQ(TakeMessages(), c.texts) << c.lives;
    }
}

TEST_F(PlayerTest, RevivalPutsThePlayerBackAtTheStartWithFullHealthAndMana) {
    Level->AddObject(Hero.get());
    Hero->Level = 2;
    Hero->Update();
    Hero->RespawnPoint.Set(100.0f, 5.0f, 120.0f);
    // The player is turned 30 degrees, so a forward.z of 1 after revival shows that the facing was
    // reset rather than kept.
    Hero->Placement.Yaw(30.0f);
    Hero->Placement.position.Set(300.0f, 20.0f, 300.0f);
    Hero->Velocity.Set(1.0f, 0.0f, 0.0f);
    Hero->Thrust.Set(0.0f, 0.0f, 0.1f);
    Hero->Health = -5.0f;
    Hero->Mana = 3.0f;
    Level->Update();  // the level drops the dead player
    ASSERT_EQ(Level->ObjectCount, 0);
    TakeMessages();

    // The Update above at level 2 set the maxima to 750 + 100 = 850 health and 150 + 50 = 200
    // mana, which is what Revive restores. It also moves the player to RespawnPoint facing +z,
    // clears velocity and thrust, lists it in the level again and counts one life off.
    Hero->Revive();
    EXPECT_EQ(Hero->Lives, 2);
    EXPECT_EQ(Level->ObjectCount, 1);
    EXPECT_FLOAT_EQ(Hero->Health, 850.0f);
    EXPECT_FLOAT_EQ(Hero->Mana, 200.0f);
    EXPECT_FLOAT_EQ(Hero->Placement.position.x, 100.0f);
    EXPECT_FLOAT_EQ(Hero->Placement.position.z, 120.0f);
    EXPECT_FLOAT_EQ(Hero->Placement.forward.z, 1.0f);
    EXPECT_FLOAT_EQ(Hero->Velocity.Length(), 0.0f);
    EXPECT_FLOAT_EQ(Hero->Thrust.Length(), 0.0f);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The master revives you!"});

    // Dead again with no lives left, and dropped by the level as before: only the lives keep it dead.
    Hero->Lives = 0;
    Hero->Health = 0.0f;
    Level->Update();
    ASSERT_EQ(Level->ObjectCount, 0);
    TakeMessages();
    // With Lives at 0, Revive does nothing: no health, no list entry and no message.
    Hero->Revive();
    EXPECT_FLOAT_EQ(Hero->Health, 0.0f);
    EXPECT_EQ(Hero->Lives, 0);
    EXPECT_EQ(Level->ObjectCount, 0);
    EXPECT_EQ(App().MessageCount, 0);
}

TEST_F(PlayerTest, KilledInTheProjectilePassThePlayerIsRevivedOnlyAfterTheLevelHasDroppedIt) {
    Level->AddObject(Hero.get());
    Hero->Placement.position.Set(100.0f, 5.0f, 100.0f);
    Hero->RespawnPoint.Set(100.0f, 5.0f, 120.0f);
    Actor witch(&App());
    witch.Team = Character::TeamEnemies;
    witch.HostileMask = Character::TeamFriends;
    Orientation aim;
    aim.position.Set(100.0f, 5.0f, 100.0f);
    // The shot is owned by an enemy-team actor hostile to the friends' team, so it may hit the
    // player. It starts at the player's own position, and its damage of 10000 is far more than the
    // 750 health the player has.
    Projectile* shot = Level->SpawnProjectile(&aim, Shot::Enemy, &witch);
    ASSERT_NE(shot, nullptr);
    shot->Damage = 10000.0f;
    // The lambda counts the list entries equal to the player instead of only checking whether it
    // is there. This lets the later checks see whether revival listed it twice.
    auto liveEntries = [this] {
        int n = 0;
        for (int i = 0; i < Level->ObjectCount; ++i) n += Level->Objects[i] == Hero.get() ? 1 : 0;
        return n;
    };

    // The shot kills the player after the player's own update: the player is still listed. Return in this
    // frame's keys revives nothing.
    Level->Update();
    ASSERT_LE(Hero->Health, 0.0f);
    ASSERT_EQ(liveEntries(), 1);
    TakeMessages();
    Hero->Revive();
    EXPECT_EQ(liveEntries(), 1);
    EXPECT_EQ(Hero->Lives, 3);
    EXPECT_LE(Hero->Health, 0.0f);
    EXPECT_TRUE(TakeMessages().empty());

    // The next pass drops it with its death; then Return revives it, listed once.
    Level->Update();
    EXPECT_EQ(liveEntries(), 0);
    EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Well, you died ...",
                                                         "You have been killed by the dark powers! Sorry, bud ...",
                                                         "You lost a life. Hit [ENTER] for resurrection ..."}));
    Hero->Revive();
    EXPECT_EQ(liveEntries(), 1);
    EXPECT_EQ(Hero->Lives, 2);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The master revives you!"});

    // The next death runs its death operation once.
    Hero->Health = 0.0f;
    // Health is set to zero without any shot, and the level's pass still runs the death. Counting
    // the first death text shows it appears exactly once in this pass.
    Level->Update();
    EXPECT_EQ(liveEntries(), 0);
    const std::vector<std::string> texts = TakeMessages();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string("Well, you died ...")), 1);
}

TEST_F(PlayerTest, OwnWaterSpellsNeverHurtButEveryOtherHitBlocksTheBoost) {
    // A WaterSpell owned by the player is ignored entirely: health stays at 750, and neither
    // LastHitTime nor BoostBlockedUntil leaves 0.
    WaterSpell water(&App());
    water.Kind = Shot::Water;
    water.Owner = Hero.get();
    water.Damage = 50.0f;
    Hero->OnHit(&water);
    EXPECT_FLOAT_EQ(Hero->Health, 750.0f);
    EXPECT_EQ(Hero->LastHitTime, 0u);
    EXPECT_EQ(Hero->BoostBlockedUntil, 0u);

    // An own spell of any other kind hurts for its full damage, 750 - 100 = 650. It also stamps
    // the hit time and blocks the boost for 5000 ms.
    FireballSpell fireball(&App());
    fireball.Kind = Shot::Fireball;
    fireball.Owner = Hero.get();
    fireball.Damage = 100.0f;
    Hero->OnHit(&fireball);
    EXPECT_FLOAT_EQ(Hero->Health, 650.0f);
    EXPECT_EQ(Hero->LastHitTime, Now());
    EXPECT_EQ(Hero->BoostBlockedUntil, Now() + 5000);

    Enemy witch(&App());
    EnemyShot shot(&App());
    shot.Kind = Shot::Water;  // an enemy's shot of type 0 is no own water spell
    shot.Owner = &witch;
    shot.Damage = 25.0f;
    // The clock moves on first, so LastHitTime must be renewed by this hit rather than left from
    // the fireball.
    Advance(100);
    Hero->OnHit(&shot);
    EXPECT_FLOAT_EQ(Hero->Health, 625.0f);
    EXPECT_EQ(Hero->LastHitTime, Now());
}

TEST_F(PlayerTest, AMissionResetKeepsManaExperienceAndItems) {
    // Each field is moved away from its start value, so the checks can tell the reset fields
    // (lives, health, counters, selection, flight, timing, orientation) apart from the kept ones
    // (level, experience, mana, items and PowerUpEnd).
    Hero->Level = 2;
    Hero->Experience = 700;
    Hero->Mana = 42.0f;
    Hero->ItemCounts[3] = 5;
    Hero->PowerUpEnd = 1234;
    Hero->Lives = 1;
    Hero->Health = 10.0f;
    Hero->BookPage = 1;
    Hero->Chickens = Hero->Pots = Hero->Faeries = Hero->Frogs = Hero->StartledAnimals = 4;
    Hero->ActivePowerUp = 2;
    Hero->SelectedSpell = 5;
    Hero->AutoFly = 1;
    Hero->NextShotTime = 99999;
    Hero->Velocity.Set(1.0f, 2.0f, 3.0f);
    Hero->Placement.Pitch(40.0f);
    Hero->ResetForMission();
    EXPECT_EQ(Hero->Lives, 3);
    EXPECT_FLOAT_EQ(Hero->Health, Hero->MaxHealth);
    EXPECT_EQ(Hero->BookPage + Hero->Chickens + Hero->Pots + Hero->Faeries + Hero->Frogs, 0);
    EXPECT_EQ(Hero->StartledAnimals, 0);
    EXPECT_EQ(Hero->ActivePowerUp, -1);
    EXPECT_EQ(Hero->SelectedSpell, 0);
    EXPECT_EQ(Hero->AutoFly, 0);
    EXPECT_EQ(Hero->NextShotTime, 0u);
    EXPECT_FLOAT_EQ(Hero->Velocity.Length(), 0.0f);
    EXPECT_FLOAT_EQ(Hero->Placement.up.y, 1.0f);
    EXPECT_FLOAT_EQ(Hero->Placement.forward.z, 1.0f);
    EXPECT_EQ(Hero->Level, 2);
    EXPECT_EQ(Hero->Experience, 700);
    EXPECT_FLOAT_EQ(Hero->Mana, 42.0f);
    EXPECT_EQ(Hero->ItemCounts[3], 5);
    EXPECT_EQ(Hero->PowerUpEnd, 1234u);
}

// ---- items --------------------------------------------------------------------------------------------------

TEST_F(PlayerTest, EachTimedItemWorksForItsDurationAndEndsWithItsMessage) {
    Level->AddObject(Hero.get());
    struct Case {
        int slot;
        std::uint32_t duration;
        const char* use;
        const char* end;
    } cases[] = {
        {Player::SlotDragonEgg, 10000, "Your spells affect a larger range now!", "The dragon's powers vanished!"},
        {Player::SlotFaeryJewel, 10000, "The faery powers heal your wounds!", "The healing powers cease to exist!"},
        {Player::SlotMushroom, 30000, "Eating the mushroom you can think and cast quicker!",
         "Well, back to normal magic ..."},
        {Player::SlotMagicPowder, 10000, "You inhale the powder gaining new magical strength!",
         "The powder is used up!"},
    };
    // Every timed slot runs on the same player. The Update before each use sets the maxima, and
    // the lowered health and mana leave room for the faery and powder gains to show. Each use
    // takes one of the two items the player starts with.
    for (const Case& c : cases) {
        Hero->Update();
        Hero->Health = 300.0f;
        Hero->Mana = 50.0f;
        TakeMessages();
        Hero->UseItem(c.slot);
        EXPECT_EQ(Hero->ItemCounts[c.slot], 1) << c.slot;
        EXPECT_EQ(Hero->ActivePowerUp, c.slot);
        EXPECT_EQ(Hero->PowerUpEnd, Now() + c.duration);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.use});

        Advance(c.duration);  // the last frame of the effect: the end is not yet before now
        Hero->Update();
        // Subtracting the ordinary regeneration leaves only the item's share. The expected 0.75
        // and 0.15 are a thousandth of this level-1 player's 750 health and 150 mana.
        const float healthGain = Hero->Health - 300.0f - Hero->HealthRegen;
        const float manaGain = Hero->Mana - 50.0f - Hero->ManaRegen;
        EXPECT_EQ(Hero->AreaSpell, c.slot == Player::SlotDragonEgg ? 1 : 0) << c.slot;
        EXPECT_FLOAT_EQ(Hero->ReloadFactor, c.slot == Player::SlotMushroom ? 0.5f : 1.0f) << c.slot;
        EXPECT_NEAR(healthGain, c.slot == Player::SlotFaeryJewel ? 0.75f : 0.0f, 1e-3f) << c.slot;
        EXPECT_NEAR(manaGain, c.slot == Player::SlotMagicPowder ? 0.15f : 0.0f, 1e-3f) << c.slot;
        EXPECT_EQ(App().MessageCount, 0);

        // One millisecond later PowerUpEnd lies before now. The effect ends on this Update with
        // its own message and its flags back to normal, so the next case can start its item.
        Advance(1);
        Hero->Update();
        EXPECT_EQ(Hero->ActivePowerUp, -1) << c.slot;
        EXPECT_EQ(Hero->AreaSpell, 0);
        EXPECT_FLOAT_EQ(Hero->ReloadFactor, 1.0f);
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{c.end});
    }
}

TEST_F(PlayerTest, RefusedItemsAreToldOncePerSecond) {
    // A SelectedItem and slot of -1 mean no item. The refusal is shown in Yellow.
    Hero->SelectedItem = -1;
    Hero->UseItem(-1);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"You do not have this magic item!"});
    EXPECT_EQ(App().Messages[0].Colour, Yellow);
    // Exactly 1000 ms later is still inside the pause. The message returns only once more than a
    // second has passed since the last one.
    Advance(1000);
    Hero->UseItem(-1);
    EXPECT_EQ(App().MessageCount, 0);  // not before the second has passed
    Advance(1);
    // An empty slot is refused in the same way as no slot.
    Hero->ItemCounts[2] = 0;
    Hero->UseItem(2);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"You do not have this magic item!"});

    // Two seconds clear the pause. While the dragon egg is active, any other timed item is refused
    // with a different text, and nothing is spent.
    Advance(2000);
    Hero->UseItem(Player::SlotDragonEgg);
    TakeMessages();
    Hero->UseItem(Player::SlotFaeryJewel);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"You cannot use this one! Another item is active!"});
    EXPECT_EQ(Hero->ItemCounts[Player::SlotFaeryJewel], 2);
    EXPECT_EQ(Hero->ActivePowerUp, Player::SlotDragonEgg);
}

TEST_F(PlayerTest, TheOwlFliesOffFromThePlayerAndBlocksOtherItemsForFiveSeconds) {
    // The owl shot starts at the player's position. The item runs for 5000 ms, during which other
    // items are refused, and it ends without a message, unlike the timed items.
    Hero->Placement.position.Set(200.0f, 20.0f, 210.0f);
    Hero->UseItem(Player::SlotOwl);
    EXPECT_EQ(Hero->ItemCounts[Player::SlotOwl], 1);
    EXPECT_EQ(Hero->ActivePowerUp, Player::SlotOwl);
    EXPECT_EQ(Hero->PowerUpEnd, Now() + 5000);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Your little friend sets out for a rampage!"});
    ASSERT_EQ(Level->ProjectileCount, 1);
    Projectile* owl = LastShot();
    EXPECT_EQ(owl->Kind, Shot::Owl);
    EXPECT_EQ(owl->Owner, Hero.get());
    EXPECT_FLOAT_EQ(owl->Placement.position.x, 200.0f);
    EXPECT_FLOAT_EQ(owl->Placement.position.z, 210.0f);

    // 4999 ms is still within the owl's time; two more milliseconds make 5001, past PowerUpEnd.
    Advance(4999);
    Hero->UseItem(Player::SlotDragonEgg);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"You cannot use this one! Another item is active!"});
    Advance(2);
    Hero->Update();
    EXPECT_EQ(App().MessageCount, 0);  // the owl ends silently
    Hero->UseItem(Player::SlotDragonEgg);
    EXPECT_EQ(Hero->ActivePowerUp, Player::SlotDragonEgg);
}

TEST_F(PlayerTest, TheShootingStarNeedsAGroundPointAndDropsTenSlowFireballs) {
    LoadFlatGround();
    // Level 5 gives a damage bonus of 0.2 after this Update, which the falling fireballs must not
    // carry. The avatar hovers 10 units over the flat ground near its middle.
    Hero->Level = 5;
    Hero->Update();
    Hero->Placement.position.Set(16.0f, 10.0f, 16.0f);

    // Level flight looks past the ground: nothing is spent, nothing starts.
    Hero->UseItem(Player::SlotShootingStar);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Would you aim at the ground, please!"});
    EXPECT_EQ(Hero->ItemCounts[Player::SlotShootingStar], 2);
    EXPECT_EQ(Hero->ActivePowerUp, -1);
    EXPECT_EQ(Level->ProjectileCount, 0);

    // Pitched 60 degrees down, the view meets the ground. Only then is one shooting star spent and
    // ten fireballs placed.
    Hero->Placement.Pitch(-60.0f);
    ASSERT_LT(Hero->Placement.forward.y, -0.5f);
    Hero->UseItem(Player::SlotShootingStar);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"A shower of fire and sulfur comes from above!"});
    EXPECT_EQ(Hero->ItemCounts[Player::SlotShootingStar], 1);
    EXPECT_EQ(Hero->ActivePowerUp, Player::SlotShootingStar);
    EXPECT_EQ(Hero->PowerUpEnd, Now() + 10000);
    ASSERT_EQ(Level->ProjectileCount, 10);
    // A freshly built FireballSpell gives the template damage to compare against.
    const float ownDamage = FireballSpell(&App()).Damage;
    for (int i = 0; i < Level->ProjectileCount; ++i) {
        Projectile* fireball = Level->Projectiles[i];
        EXPECT_EQ(fireball->Kind, Shot::Fireball);
        EXPECT_EQ(fireball->Owner, Hero.get());
        EXPECT_FLOAT_EQ(fireball->SpeedFactor, 0.2f);
        EXPECT_EQ(fireball->Lifetime, 20000u);
        EXPECT_FLOAT_EQ(fireball->Damage, ownDamage);  // no damage bonus
        // High above the ground point, falling steeply along (0.3, -1, 0.3).
        EXPECT_GT(fireball->Placement.position.y, 35.0f);
        EXPECT_LT(fireball->Placement.forward.y, -0.9f);
        EXPECT_NEAR(fireball->Placement.forward.x, fireball->Placement.forward.z, 1e-5f);
    }
}

TEST_F(PlayerTest, ItemSelectionWrapsOverTheTenSlotsAndSkipsEmptyOnes) {
    // Only slots 1, 4 and 9 hold items. Stepping forward from -1 visits 1, 4 and 9, then wraps to
    // 1. Stepping back from 1 wraps to 9, and stepping back from -1 also starts at 9.
    for (int& count : Hero->ItemCounts) count = 0;
    Hero->ItemCounts[1] = 1;
    Hero->ItemCounts[4] = 3;
    Hero->ItemCounts[9] = 1;
    Hero->SelectedItem = -1;
    Hero->SelectNextItem(+1);
    EXPECT_EQ(Hero->SelectedItem, 1);
    Hero->SelectNextItem(+1);
    EXPECT_EQ(Hero->SelectedItem, 4);
    Hero->SelectNextItem(+1);
    EXPECT_EQ(Hero->SelectedItem, 9);
    Hero->SelectNextItem(+1);
    EXPECT_EQ(Hero->SelectedItem, 1);
    Hero->SelectNextItem(-1);
    EXPECT_EQ(Hero->SelectedItem, 9);
    Hero->SelectedItem = -1;
    Hero->SelectNextItem(-1);
    EXPECT_EQ(Hero->SelectedItem, 9);

    // Using the last of the selected item moves the selection on; with nothing left it is -1.
    Hero->SelectedItem = 1;
    // Slot 1 held a single item, so using it empties the slot, and the selection steps forward to
    // the next filled slot, 4.
    Hero->UseItem(1);
    EXPECT_EQ(Hero->SelectedItem, 4);
    for (int& count : Hero->ItemCounts) count = 0;
    Hero->SelectNextItem(+1);
    EXPECT_EQ(Hero->SelectedItem, -1);
}

TEST_F(PlayerTest, PickUpsFillTheInventoryAndTheCarriedThings) {
    struct Case {
        int kind;
        bool taken;
        const char* message;
    } cases[] = {
        {PickupKind::DragonEgg, true, "Dragon's egg collected!"},
        {PickupKind::FaeryJewel, true, "Faery jewel collected!"},
        {PickupKind::Mushroom, true, "Magic mushroom collected. Delicious!"},
        {PickupKind::MagicPowder, true, "Sparkling magical powder collected!"},
        {PickupKind::Owl, true, "Ah, well! An enchanted owl! Not very wise, but very useful indeed!"},
        {PickupKind::ShootingStar, true, "You now own the power of the stars! Handle with care!"},
        {PickupKind::Chicken, true, nullptr},
        {PickupKind::PotOfGold, true, nullptr},
        {PickupKind::Faery, true, nullptr},
        {PickupKind::Frog, true, nullptr},
        {PickupKind::BookPage, true, nullptr},
        {PickupKind::Plain, false, nullptr},
        {1, false, nullptr},
        {12, false, nullptr},
        {15, false, nullptr},
    };
    // All counts start at 0 with nothing selected, so the final counts of 1 show each item kind
    // reached its own slot once. The carried kinds raise their counters silently, while the plain
    // kind and the bare numbers are not taken.
    for (int& count : Hero->ItemCounts) count = 0;
    Hero->SelectedItem = -1;
    for (const Case& c : cases) {
        Pickup pickup(&App());
        pickup.ItemKind = c.kind;
        EXPECT_EQ(Hero->TryPickup(&pickup), c.taken) << c.kind;
        std::vector<std::string> texts = TakeMessages();
        if (c.message != nullptr) {
            EXPECT_EQ(texts, std::vector<std::string>{c.message}) << c.kind;
        } else {
            EXPECT_TRUE(texts.empty()) << c.kind;
        }
        // The first item taken while nothing is selected selects its slot.
        if (c.kind == PickupKind::DragonEgg) {
            EXPECT_EQ(Hero->SelectedItem, 0);
        }
    }
    for (int slot = 0; slot < Player::ItemSlotCount; ++slot) EXPECT_EQ(Hero->ItemCounts[slot], 1) << slot;
    EXPECT_EQ(Hero->Chickens, 1);
    EXPECT_EQ(Hero->Pots, 1);
    EXPECT_EQ(Hero->Faeries, 1);
    EXPECT_EQ(Hero->Frogs, 1);
    EXPECT_EQ(Hero->BookPage, 1);
}

// ---- keys and mouse -----------------------------------------------------------------------------------------

TEST_F(PlayerTest, SpellKeysSelectOnlySpellsOfThePlayersLevel) {
    // For each level, key k + 1 selects spell k only when k + 1 is at most that level: level 1
    // allows only key 1, and level 9 allows all seven. Press and release come in separate frames,
    // so every press is new.
    const int keys[] = {DIK_1, DIK_2, DIK_3, DIK_4, DIK_5, DIK_6, DIK_7};
    for (int level : {1, 4, 7, 9}) {
        Hero->Level = level;
        for (int k = 0; k < 7; ++k) {
            Hero->SelectedSpell = 0;
            Script().Frame().KeyDown(keys[k]);
            Control();
            Script().Frame().KeyUp(keys[k]);
            Control();
            EXPECT_EQ(Hero->SelectedSpell, k + 1 <= level ? k : 0) << "level " << level << " key " << k + 1;
        }
    }
    // Key 1 selects spell 0 on the press frame itself, whatever spell was chosen before.
    Hero->SelectedSpell = 3;
    Script().Frame().KeyDown(DIK_1);
    Control();
    EXPECT_EQ(Hero->SelectedSpell, 0);
    Script().Frame().KeyUp(DIK_1);
    Control();

    // The mouse wheel is no spell control.
    Hero->SelectedSpell = 2;
    Script().Frame().Wheel(120);
    Control();
    Script().Frame().Wheel(-240);
    Control();
    EXPECT_EQ(Hero->SelectedSpell, 2);
}

TEST_F(PlayerTest, ThrottleAutoFlyAndStrafeFollowTheKeys) {
    // Back starts auto-fly at the forward throttle of 0.003. S gives -0.002 and ends auto-fly, and
    // W cannot override a held S. With only W held the forward throttle returns, and with no key
    // held it is 0.
    Control();
    EXPECT_FLOAT_EQ(Hero->Throttle, 0.0f);

    Script().Frame().KeyDown(DIK_BACK);
    Control();
    EXPECT_EQ(Hero->AutoFly, 1);
    EXPECT_FLOAT_EQ(Hero->Throttle, 0.003f);
    Script().Frame().KeyUp(DIK_BACK);
    Control();
    EXPECT_FLOAT_EQ(Hero->Throttle, 0.003f);  // auto-fly goes on without a key

    Script().Frame().KeyDown(DIK_S);
    Control();
    EXPECT_FLOAT_EQ(Hero->Throttle, -0.002f);
    EXPECT_EQ(Hero->AutoFly, 0);
    Script().Frame().KeyDown(DIK_W);  // backwards wins over forwards
    Control();
    EXPECT_FLOAT_EQ(Hero->Throttle, -0.002f);
    Script().Frame().KeyUp(DIK_S);
    Control();
    EXPECT_FLOAT_EQ(Hero->Throttle, 0.003f);
    Script().Frame().KeyUp(DIK_W);
    Control();
    EXPECT_FLOAT_EQ(Hero->Throttle, 0.0f);

    // Turned 90 degrees, the strafe thrust follows the avatar's right axis at 0.001. Thrust starts
    // at zero, so the zero length afterwards means the single left push of 0.001 takes back D's
    // push from the frame before.
    Hero->Placement.Yaw(90.0f);
    const Vector right = Hero->Placement.right;
    Hero->Thrust.Set(0.0f, 0.0f, 0.0f);
    Script().Frame().KeyDown(DIK_D);
    Control();
    EXPECT_NEAR(Hero->Thrust.x, right.x * 0.001f, 1e-7f);
    EXPECT_NEAR(Hero->Thrust.z, right.z * 0.001f, 1e-7f);
    Script().Frame().KeyUp(DIK_D).KeyDown(DIK_LEFT).KeyDown(DIK_A);
    Control();
    EXPECT_NEAR(Hero->Thrust.Length(), 0.0f, 1e-7f);  // one strafe left, whichever keys
}

TEST_F(PlayerTest, ItemKeysAndTheAvatarSwitch) {
    // Return and Right Ctrl are both keys for the selected item.
    Hero->SelectedItem = Player::SlotMushroom;
    Script().Frame().KeyDown(DIK_RETURN).KeyDown(DIK_RCONTROL);
    Control();
    EXPECT_EQ(Hero->ActivePowerUp, Player::SlotMushroom);
    EXPECT_EQ(Hero->ItemCounts[Player::SlotMushroom], 1);  // two keys at once use it once
    Script().Frame().KeyUp(DIK_RETURN).KeyUp(DIK_RCONTROL);
    Control();

    // Setting PowerUpEnd to 0 lets the mushroom count as over, so F4 may start the magic powder
    // directly, whichever slot is selected.
    Hero->PowerUpEnd = 0;
    Script().Frame().KeyDown(DIK_F4);
    Control();
    EXPECT_EQ(Hero->ActivePowerUp, Player::SlotMagicPowder);
    Script().Frame().KeyUp(DIK_F4);
    Control();

    // From slot 0, Page Up steps back and wraps to slot 5, the last filled of the six item slots.
    // Page Down then steps forward and wraps to 0.
    Hero->SelectedItem = 0;
    Script().Frame().KeyDown(DIK_PRIOR);
    Control();
    EXPECT_EQ(Hero->SelectedItem, 5);
    Script().Frame().KeyUp(DIK_PRIOR).KeyDown(DIK_NEXT);
    Control();
    EXPECT_EQ(Hero->SelectedItem, 0);

    // F11 flips ShowAvatar only on a new press. It starts at 1, the first press makes it 0, and
    // after a release frame the next press makes it 1 again.
    Script().Frame().KeyDown(DIK_F11);
    Control();
    EXPECT_EQ(Hero->ShowAvatar, 0);
    Script().Frame().KeyUp(DIK_F11);
    Control();
    Script().Frame().KeyDown(DIK_F11);
    Control();
    EXPECT_EQ(Hero->ShowAvatar, 1);
}

TEST_F(PlayerTest, MouseSteeringIsLimitedPerFrameAndFrozenByLeftCtrl) {
    // The move of (100, -100) with button 1 held is cut to 20 and 30 units; at 0.125 degrees a
    // unit that gives 2.5 degrees of yaw and 3.75 of pitch. The rates 1.0 and 1.5 stand in the
    // same 20 to 30 ratio, and button 1 requests the boost.
    Script().Frame().Move(100, -100).ButtonDown(1);
    Control();
    // 20 units at most horizontally: 2.5 degrees about the up axis; 30 vertically: 3.75 degrees of pitch.
    const Vector& forward = Hero->Placement.forward;
    const float degrees = 180.0f / 3.14159265f;
    EXPECT_GT(forward.x, 0.0f);  // the mouse to the right turns the avatar to the right
    EXPECT_NEAR(std::atan2(forward.x, forward.z) * degrees, 2.5f, 1e-3f);
    EXPECT_NEAR(std::fabs(std::asin(forward.y)) * degrees, 3.75f, 1e-3f);
    EXPECT_FLOAT_EQ(Hero->YawRate, 1.0f);
    EXPECT_FLOAT_EQ(Hero->PitchRate, 1.5f);
    EXPECT_EQ(Hero->BoostRequested, 1);

    // Left Ctrl: no steering, and the boost request keeps its value without the button.
    const Vector before = Hero->Placement.forward;
    Script().Frame().KeyDown(DIK_LCONTROL).ButtonUp(1).Move(50, 50);
    Control();
    EXPECT_FLOAT_EQ(Hero->Placement.forward.x, before.x);
    EXPECT_FLOAT_EQ(Hero->Placement.forward.y, before.y);
    EXPECT_FLOAT_EQ(Hero->YawRate, 1.0f);
    EXPECT_EQ(Hero->BoostRequested, 1);
    // Releasing Left Ctrl with button 1 already up clears the boost request on that same frame.
    Script().Frame().KeyUp(DIK_LCONTROL);
    Control();
    EXPECT_EQ(Hero->BoostRequested, 0);
}

TEST_F(PlayerTest, ADeadPlayerIgnoresEveryKey) {
    // Health is 0 with auto-fly on and level 7, so key 3 would be a valid spell for a living
    // player. W, F1, key 3, Space, a mouse move and button 1 all arrive in one frame, yet
    // everything stays at rest.
    Hero->Health = 0.0f;
    Hero->AutoFly = 1;
    Script().Frame().KeyDown(DIK_W).KeyDown(DIK_F1).KeyDown(DIK_3).KeyDown(DIK_SPACE).Move(40, 0).ButtonDown(1);
    Hero->Level = 7;
    Control();
    EXPECT_FLOAT_EQ(Hero->Throttle, 0.0f);
    EXPECT_EQ(Hero->ActivePowerUp, -1);
    EXPECT_EQ(Hero->SelectedSpell, 0);
    EXPECT_EQ(Level->ProjectileCount, 0);
    EXPECT_FLOAT_EQ(Hero->Placement.forward.z, 1.0f);
    EXPECT_EQ(Hero->BoostRequested, 0);
}

// ---- flight states and boost --------------------------------------------------------------------------------

TEST_F(PlayerTest, TheBoostIsRefusedWhileBlockedAndTheThrottleGivesTheFlightState) {
    // With throttle 0, the first Update sets both the state and the previous state to hovering; a
    // throttle of 0.003 then gives flying.
    Level->AddObject(Hero.get());
    Hero->Throttle = 0.0f;
    Hero->Update();
    EXPECT_EQ(Hero->FlightState, Player::FlightHovering);
    EXPECT_EQ(Hero->PreviousFlightState, Player::FlightHovering);

    Hero->Throttle = 0.003f;
    Hero->Update();
    EXPECT_EQ(Hero->FlightState, Player::FlightFlying);

    // A request made while BoostBlockedUntil is 100 ms ahead is dropped and leaves the ordinary
    // forward throttle of 0.003. After 101 ms a new request doubles it to 0.006, the state becomes
    // boosting, and BoostRequestedBefore remembers the request.
    Hero->BoostBlockedUntil = Now() + 100;
    Hero->Throttle = 0.0f;
    Hero->BoostRequested = 1;
    Hero->Update();
    EXPECT_FLOAT_EQ(Hero->Throttle, 0.003f);
    EXPECT_EQ(Hero->BoostRequested, 0);
    EXPECT_EQ(Hero->FlightState, Player::FlightFlying);

    Advance(101);
    Hero->BoostRequested = 1;
    Hero->Update();
    EXPECT_FLOAT_EQ(Hero->Throttle, 0.006f);
    EXPECT_EQ(Hero->FlightState, Player::FlightBoosting);
    EXPECT_EQ(Hero->BoostRequestedBefore, 1);
}

TEST_F(PlayerTest, EachChangeOfTheFlightStateStartsItsClips) {
    ModelFixtures::WriteObject(CubeModel(), "flyer.3do");
    // The avatar's model of its start goes before another takes its place (the player's own FreeModel keeps it).
    Hero->SceneObject::FreeModel();
    ASSERT_NE(Hero->SetModel("flyer.3do", 0.25f), nullptr);
    ModelInstance* model = Hero->Model;
    struct Case {
        float throttle;
        bool boost;
        int state;
        const char* loop;
        const char* once;
    } cases[] = {
        {0.0f, false, Player::FlightHovering, "zozi-sitzen", "zozi-anhalten"},
        {0.003f, false, Player::FlightFlying, "zozi-langsamfliegen", "zozi-starten"},
        {0.003f, false, Player::FlightFlying, "(none)", "(none)"},  // no change, no clip
        {0.0f, true, Player::FlightBoosting, "louiboost", "zozi-speedup"},
        {0.003f, false, Player::FlightFlying, "zozi-langsamfliegen", "zozi-speeddown"},
        {-0.002f, false, Player::FlightHovering, "zozi-sitzen", "zozi-anhalten"},
    };
    // Both clip pointers are cleared before each Update, so any clip found afterwards was started
    // in that frame. Leaving boosting for flying starts the speed-down clip rather than the start
    // clip, and a negative throttle counts as hovering.
    for (const Case& c : cases) {
        model->LoopClip = nullptr;
        model->OneShotClip = nullptr;
        Hero->Throttle = c.throttle;
        Hero->BoostRequested = c.boost ? 1 : 0;
        Hero->Update();
        EXPECT_EQ(Hero->FlightState, c.state) << c.loop;
        EXPECT_STREQ(ClipName(model->LoopClip), c.loop);
        EXPECT_STREQ(ClipName(model->OneShotClip), c.once);
    }
    // The level does not free the avatar's model.
    Hero->FreeModel();
    EXPECT_EQ(Hero->Model, model);
}

TEST_F(PlayerTest, TheAvatarSlidesAlongTheModelsOfNearbyObjects) {
    ModelFixtures::WriteObject(CubeModel(), "crate.3do");
    Actor* crate = new Actor(&App());
    Level->Adopt(crate);
    // The crate is the same cube at scale 1, posed at z = 100, so its square at z = -1 lies at z =
    // 99 in the world.
    ASSERT_NE(crate->SetModel("crate.3do", 1.0f), nullptr);
    crate->Placement.position.Set(100.0f, 10.0f, 100.0f);
    crate->Model->UpdatePose(crate->Placement);
    Level->AddObject(crate);
    Level->AddObject(Hero.get());
    Hero->Placement.position.Set(100.0f, 10.0f, 97.5f);

    Vector into(0.3f, 0.0f, 2.0f);  // reaches the face at z = 99
    // From z = 97.5, a step of 2 would end at 99.5, past that square. AdjustStep keeps the
    // sideways 0.3 and removes the part that crosses the face.
    Hero->AdjustStep(&into);
    EXPECT_NEAR(into.x, 0.3f, 1e-5f);
    EXPECT_NEAR(into.y, 0.0f, 1e-5f);
    EXPECT_NEAR(into.z, 0.0f, 1e-5f);

    Vector away(0.3f, 0.0f, -2.0f);
    // A step away from the face is left whole.
    Hero->AdjustStep(&away);
    EXPECT_FLOAT_EQ(away.z, -2.0f);

    Vector tooShort(0.0f, 0.0f, 1.0f);  // ends before the face
    Hero->AdjustStep(&tooShort);
    EXPECT_FLOAT_EQ(tooShort.z, 1.0f);

    // Objects 10 units away or more are not looked at.
    crate->Placement.position.Set(100.0f, 10.0f, 108.0f);
    crate->Model->UpdatePose(crate->Placement);
    Hero->Placement.position.Set(100.0f, 10.0f, 97.0f);
    Vector far(0.0f, 0.0f, 12.0f);
    Hero->AdjustStep(&far);
    EXPECT_FLOAT_EQ(far.z, 12.0f);
}

TEST_F(PlayerTest, TheTrailSparklesFollowTheSpeedAndTheAvatarSwitch) {
    App().ParticleDetail = 100;
    const int pool = App().FlarePool;
    ASSERT_GE(pool, 0);
    Hero->Placement.position.Set(1.0f, 1.0f, 1.0f);
    Hero->Velocity.Set(0.0f, 0.0f, 2.0f);  // 601 sparkles a second: 10 in a frame at 60 frames a second
    Hero->Visible = true;
    Hero->ShowAvatar = 0;
    // With ShowAvatar at 0 no sparkles are made. With it at 1, 601 a second gives 10 in a frame
    // because 601 / 60 = 10.02 is rounded down.
    Hero->Draw();
    EXPECT_EQ(App().PoolLive[pool], 0);

    Hero->ShowAvatar = 1;
    Hero->Draw();
    ASSERT_EQ(App().PoolLive[pool], 10);
    const Particle* sparkle = App().ParticlePools[pool][0];
    EXPECT_EQ(sparkle->DestBlend, 2);
    EXPECT_EQ(sparkle->Lifetime, 200);
    EXPECT_FLOAT_EQ(sparkle->StartSize, 0.1f);
    EXPECT_FLOAT_EQ(sparkle->EndSize, 0.0f);
    EXPECT_FLOAT_EQ(sparkle->StartColour.b, 1.0f);
    EXPECT_FLOAT_EQ(sparkle->EndColour.b, 0.1f);
    EXPECT_LE(sparkle->Offset.y, -0.04f + 1e-6f);  // below the avatar
    EXPECT_GE(sparkle->Offset.y, -0.138f - 1e-6f);

    // An invisible player adds no sparkles, so the count stays at the 10 from the earlier Draw.
    Hero->Visible = false;
    Hero->Draw();
    EXPECT_EQ(App().PoolLive[pool], 10);
}

TEST_F(PlayerTest, PickUpsItemsCastsAndTheBoostPlayTheirSounds) {
    // A short wave file is written for each sound, and the next serial of the fake audio is noted
    // before it loads. Each sound's buffers therefore lie between its own note and the next. The
    // final entry, with an empty name, closes the last sound's range and never names a sound
    // itself.
    SoundFiles::MakeFolder("sounds");
    SoundFiles::WaveShape shape;
    shape.Frames = 2205;
    NullAudio& audio = Harness.Backends.Sound;
    std::vector<std::pair<int, std::string>> firstSerials;  // the first buffer serial of each sound
    auto load = [&](const char* name) {
        EXPECT_TRUE(SoundFiles::WriteWave(std::string("sounds/") + name, shape));
        firstSerials.emplace_back(audio.NextSerial, name);
        return App().Sound->GetSound(name, false);
    };
    App().ItemSound = load("item.wav");
    App().DenialSound = load("denial.wav");
    App().BoostSound = load("boost.wav");
    App().FrogSound = load("frog.wav");
    Player player(&App());
    App().Player = &player;  // the application's player never thinks
    // The fixture's player has asked for "bonus.wav" and "oom.wav" before the files existed.
    player.BonusSound = load("bonus2.wav");
    player.OutOfManaSound = load("oom2.wav");
    firstSerials.emplace_back(audio.NextSerial, "");
    std::size_t seen = audio.Events.size();
    // Only the events since the previous call are walked. Play events are kept and named by the
    // serial range that holds their buffer; seen moves on, so each play is reported once.
    auto played = [&]() {
        std::vector<std::string> names;
        for (; seen < audio.Events.size(); ++seen) {
            const NullAudioEvent& event = audio.Events[seen];
            if (event.Type != NullAudioEvent::Play) continue;
            for (std::size_t i = 0; i + 1 < firstSerials.size(); ++i)
                if (event.Buffer >= firstSerials[i].first && event.Buffer < firstSerials[i + 1].first &&
                    !firstSerials[i].second.empty())
                    names.push_back(firstSerials[i].second);
        }
        return names;
    };
    using Names = std::vector<std::string>;

    // Picking up a dragon egg plays the player's own bonus sound, while a frog plays the
    // application's frog sound instead.
    Pickup egg(&App());
    egg.ItemKind = PickupKind::DragonEgg;
    player.TryPickup(&egg);
    EXPECT_EQ(played(), Names{"bonus2.wav"});
    Pickup frog(&App());
    frog.ItemKind = PickupKind::Frog;
    player.TryPickup(&frog);
    EXPECT_EQ(played(), Names{"frog.wav"});

    // Using the egg plays the item sound. The owl, refused while the egg is active, plays the
    // denial sound.
    player.UseItem(Player::SlotDragonEgg);
    EXPECT_EQ(played(), Names{"item.wav"});
    player.UseItem(Player::SlotOwl);
    EXPECT_EQ(played(), Names{"denial.wav"});

    // With no mana at all, the light spell gives the player's out-of-mana sound.
    player.SelectedSpell = Shot::Light;
    player.Mana = 0.0f;
    player.Shoot();
    EXPECT_EQ(played(), Names{"oom2.wav"});

    // A boost request with no block set plays the boost sound on the Update that starts the boost.
    player.BoostRequested = 1;
    player.Update();
    EXPECT_EQ(played(), Names{"boost.wav"});
    player.Update();
    EXPECT_EQ(played(), Names{});  // only the first frame of a boost
    // The application's player is set back to the fixture's before the local player goes out of
    // scope.
    App().Player = Hero.get();
}

TEST_F(PlayerTest, TheGroundGlowsUnderTheAvatarWithItsSpeedEvenWhenItIsHidden) {
    LoadFlatGround();
    Ground* ground = Level->Terrain;
    const int under = ground->GridIndex(16, 16);  // one unit ahead of the avatar and one above it
    const int outside = ground->GridIndex(16, 25);
    const std::uint32_t before = ground->Colours[under];
    // The avatar is hidden, so only its speed decides the light. The grid point at z = 25 lies ten
    // units ahead, outside the radius of 5, and keeps its base colour.
    Hero->Placement.position.Set(16.0f, 0.5f, 15.0f);
    Hero->ShowAvatar = 0;

    Hero->Velocity.Set(0.0f, 0.0f, 0.0f);  // at rest the light has no radius
    Hero->UpdateVisibility();
    EXPECT_EQ(ground->Colours[under], before);

    Hero->Velocity.Set(0.0f, 0.0f, 0.1f);  // radius 5
    Hero->UpdateVisibility();
    EXPECT_NE(ground->Colours[under], before);
    EXPECT_EQ(ground->Colours[outside], ground->BaseColours[outside]);
}

// ---- casting --------------------------------------------------------------------------------------------------

TEST_F(PlayerTest, EachSpellIsCastWithItsTemplateValuesAndTheLevelBonus) {
    // Level 7 gives a damage bonus of 0.3, so each shot carries 1.3 times its spell's template
    // damage. Ten seconds before each cast clear the reload and boost block of the previous cast,
    // mana is refilled, and AreaSpell alternates so both values reach the shots.
    Hero->Level = 7;
    Hero->Update();
    ASSERT_FLOAT_EQ(Hero->DamageBonus, 0.3f);
    // The yaw of -90 degrees gives the right and forward axes nonzero x and z parts, so the launch
    // offset shows in both coordinates.
    Hero->Placement.Yaw(-90.0f);
    Hero->Placement.position.Set(100.0f, 10.0f, 100.0f);
    for (int kind = 0; kind < Player::SpellCount; ++kind) {
        Advance(10000);
        Hero->Mana = 100.0f;
        Hero->AreaSpell = static_cast<std::uint8_t>(kind % 2);
        Hero->SelectedSpell = kind;
        const Spell* spell = Hero->Spells[kind];
        ASSERT_TRUE(Hero->Shoot()) << kind;
        Projectile* shot = LastShot();
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->Kind, kind);
        EXPECT_EQ(shot->Owner, Hero.get());
        EXPECT_FLOAT_EQ(shot->Damage, spell->Damage * 1.3f) << kind;
        EXPECT_FLOAT_EQ(Hero->Mana, 100.0f - spell->ManaCost) << kind;
        EXPECT_EQ(Hero->NextShotTime, Now() + spell->ReloadTime) << kind;
        EXPECT_EQ(Hero->BoostBlockedUntil, Now() + 5000) << kind;
        EXPECT_EQ(static_cast<Spell*>(shot)->AreaSpell, kind % 2) << kind;
        // Launched 0.25 along the right axis and 0.1 along the forward axis, in the forward direction.
        const Orientation& frame = Hero->Placement;
        EXPECT_NEAR(shot->Placement.position.x, 100.0f + frame.right.x * 0.25f + frame.forward.x * 0.1f, 1e-4f);
        EXPECT_NEAR(shot->Placement.position.z, 100.0f + frame.right.z * 0.25f + frame.forward.z * 0.1f, 1e-4f);
        EXPECT_NEAR(shot->Placement.forward.x, frame.forward.x, 1e-6f);
    }
}

TEST_F(PlayerTest, TheReloadTimeRunsOnTheClockAndTheMushroomHalvesIt) {
    Hero->SelectedSpell = Shot::Fireball;
    // Plenty of mana leaves the reload as the only thing that can refuse a cast.
    Hero->Mana = 1000.0f;
    const std::uint32_t reload = Hero->Spells[Shot::Fireball]->ReloadTime;
    ASSERT_TRUE(Hero->Shoot());
    EXPECT_EQ(Level->ProjectileCount, 1);
    Advance(reload);
    EXPECT_FALSE(Hero->Shoot());  // at the reload's end the next shot still waits
    Advance(1);
    EXPECT_TRUE(Hero->Shoot());
    EXPECT_EQ(Level->ProjectileCount, 2);

    // After the mushroom is used, an Update sets ReloadFactor to 0.5. The next reload is then the
    // integer half, reload / 2, and again a cast must wait until one millisecond past it.
    Level->AddObject(Hero.get());
    Hero->UseItem(Player::SlotMushroom);
    Hero->Update();
    ASSERT_FLOAT_EQ(Hero->ReloadFactor, 0.5f);
    Advance(reload + 1);
    ASSERT_TRUE(Hero->Shoot());
    EXPECT_EQ(Hero->NextShotTime, Now() + reload / 2);
    Advance(reload / 2);
    EXPECT_FALSE(Hero->Shoot());
    Advance(1);
    EXPECT_TRUE(Hero->Shoot());
}

TEST_F(PlayerTest, WithoutEnoughManaTheFireButtonCastsWaterWithAWarningEveryThreeSeconds) {
    Hero->SelectedSpell = Shot::Earth;
    const float cost = Hero->Spells[Shot::Earth]->ManaCost;
    ASSERT_GT(cost, 0.0f);

    // Exactly the cost is enough and leaves nothing.
    Hero->Mana = cost;
    ASSERT_TRUE(Hero->Shoot());
    EXPECT_EQ(LastShot()->Kind, Shot::Earth);
    EXPECT_FLOAT_EQ(Hero->Mana, 0.0f);
    EXPECT_EQ(App().MessageCount, 0);

    Hero->BoostBlockedUntil = 0;
    Advance(10000);
    // Half a point short, the button casts a free water spell instead. It uses water's reload,
    // spends no mana and sets no boost block, and the warning then pauses for 3000 ms.
    Hero->Mana = cost - 0.5f;
    ASSERT_TRUE(Hero->Shoot());
    EXPECT_EQ(LastShot()->Kind, Shot::Water);
    EXPECT_FLOAT_EQ(Hero->Mana, cost - 0.5f);
    EXPECT_EQ(Hero->BoostBlockedUntil, 0u);  // the free water spell does not block boosting
    EXPECT_EQ(Hero->NextShotTime, Now() + Hero->Spells[Shot::Water]->ReloadTime);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Not enough magical power for this spell!"});
    EXPECT_EQ(Hero->OutOfManaUntil, Now() + 3000);

    for (int i = 0; i < 7; ++i) {  // 7 x 401 ms: within the three seconds
        Advance(401);
        ASSERT_TRUE(Hero->Shoot());
    }
    EXPECT_EQ(App().MessageCount, 0);
    // The eighth wait of 401 ms brings the total to 3208 ms, past OutOfManaUntil, so the warning
    // shows again.
    Advance(401);
    ASSERT_TRUE(Hero->Shoot());
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Not enough magical power for this spell!"});
}

TEST_F(PlayerTest, AFullProjectileListMakesNoShotAndStartsNoReload) {
    while (Level->ProjectileCount < Level::MaxLive) Level->SpawnProjectile(nullptr, Shot::Enemy, nullptr);
    // The list is filled with enemy shots before the cast. Shoot still reports true, yet no
    // projectile is added, no reload starts and no mana is spent.
    Hero->SelectedSpell = Shot::Crystal;
    Hero->Mana = 100.0f;
    EXPECT_TRUE(Hero->Shoot());
    EXPECT_EQ(Level->ProjectileCount, Level::MaxLive);
    EXPECT_EQ(Hero->NextShotTime, 0u);
    EXPECT_FLOAT_EQ(Hero->Mana, 100.0f);
    EXPECT_EQ(Hero->BoostBlockedUntil, Now() + 5000);  // the paid cast still blocks the boost
}

TEST_F(PlayerTest, TheFireButtonAndSpaceCast) {
    Hero->Mana = 100.0f;
    Script().Frame().ButtonDown(0);
    Control();
    EXPECT_EQ(Level->ProjectileCount, 1);
    Script().Frame().ButtonUp(0);
    // The 1000 ms let any reload pass, so the unchanged count after the release comes from the
    // released button alone.
    Advance(1000);
    Control();
    EXPECT_EQ(Level->ProjectileCount, 1);
    Script().Frame().KeyDown(DIK_SPACE);
    Control();
    EXPECT_EQ(Level->ProjectileCount, 2);
}

// ---- save slots ------------------------------------------------------------------------------------------------

TEST_F(PlayerTest, ASaveSlotGivesLevelMissionExperienceAndTheSixItemCounts) {
    // A zeroed record with counts 1, 2, 3 and so on, one per slot. The player's slot 7 with 9
    // items, its mana and its lives are left untouched by ApplySaveSlot.
    PlayerProgress slot{};
    slot.Level = 4;
    slot.Mission = 3;
    slot.Experience = 1234;
    for (int i = 0; i < PlayerProgress::ItemCount; ++i) slot.ItemCounts[i] = i + 1;
    Hero->Mana = 77.0f;
    Hero->Lives = 2;
    Hero->ItemCounts[7] = 9;
    Hero->ApplySaveSlot(slot);
    EXPECT_EQ(Hero->Level, 4);
    EXPECT_EQ(Hero->Mission, 3);
    EXPECT_EQ(Hero->Experience, 1234);
    for (int i = 0; i < Player::ItemSlotCount; ++i) EXPECT_EQ(Hero->ItemCounts[i], i + 1) << i;
    EXPECT_EQ(Hero->ItemCounts[7], 9);
    EXPECT_FLOAT_EQ(Hero->Mana, 77.0f);
    EXPECT_EQ(Hero->Lives, 2);

    // A damaged record: no level below 1, no negative count (which could be used without end).
    slot.Level = -3;
    slot.ItemCounts[2] = -5;
    // A level of -3 becomes 1 and a count of -5 becomes 0, so using slot 2 afterwards changes
    // nothing.
    Hero->ApplySaveSlot(slot);
    EXPECT_EQ(Hero->Level, 1);
    EXPECT_EQ(Hero->ItemCounts[2], 0);
    Hero->UseItem(2);
    EXPECT_EQ(Hero->ActivePowerUp, -1);
    EXPECT_EQ(Hero->ItemCounts[2], 0);
}

}  // namespace
