// Tests of the mission framework and the mission scripts: the objective kinds, the enemy pools made in advance
// and placed by spawning, the step actions, and the missions played step by step to their accomplished end.
#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/Language.h"
#include "game/Mission.h"
#include "game/Mission01.h"
#include "game/Mission02.h"
#include "game/MyEngine.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"
#include "tests/support/WorldHarness.h"
#include "world/Building.h"
#include "world/Dragon.h"
#include "world/EnemyKinds.h"
#include "world/GameLevel.h"
#include "world/GoblinTurret.h"
#include "world/Item.h"
#include "world/Leprechaun.h"
#include "world/Player.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Tests the objective classes, the enemy pools of CampaignMission, its spawning and step actions,
// and plays Mission01 and Mission02 through every step. MissionTest sets up a fake clock, a fixed
// random seed and language 1. It builds a level and a player of its own, points the application at
// them, and in its destructor points the application back at the harness level. MissionPlayTest
// drives a script with tables of StepCase. For each step it calls Update once while the objective
// is unmet, meets the objective with Satisfy, calls Update again, and then checks the messages,
// the burst flag and the shape of the next objective. ReadLog returns all of log.txt, where
// TakeFromPool records its errors.
std::string ReadLog() {
    std::ifstream file("log.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A started application with a level of its own in play and a player in it; the level is released before the
// player goes, so nothing it lists is gone when it frees the models.
class MissionTest : public ::testing::Test {
protected:
    MissionTest() {
        // The fake system clock is set before GameClock::Start, so game time begins from a known
        // value and moves only through AdvanceFake. The seed of 7 makes the spawn offsets repeat
        // on every run.
        SystemClock::UseFake(100000);
        GameClock::Start();
        SetLanguage(1);
        SeedRandom(7);
        Level = new GameLevel(&App());
        App().World = Level;
        App().CurrentLevel = Level;
        // Ground heights now come from this level's terrain; the placement of the mission-two
        // chickens is checked against it.
        App().Terrain = Level->Terrain;
        Hero = std::make_unique<Player>(&App());
        App().Player = Hero.get();
        // With the player in the object list, ObjectCount starts at 1, and the tests count every
        // placed object above that.
        Level->AddObject(Hero.get());
    }

    ~MissionTest() override {
        // The application is pointed back at the harness level before this level is released, so
        // no application pointer is left aimed at the freed level. The real clock comes back last.
        App().Player = nullptr;
        App().World = Harness.Level;
        App().CurrentLevel = Harness.Level;
        App().Terrain = Harness.Level->Terrain;
        Level->Release();
        delete Level;
        Hero.reset();
        SystemClock::UseReal();
    }

    MyEngine& App() { return Harness.App; }

    // An item made for this level and freed with it.
    Item* NewItem() {
        Item* item = new Item(&App());
        // Adopt only hands the item to the level to free; it goes into neither the object list nor
        // the pickup list.
        Level->Adopt(item);
        return item;
    }

    // An ally of the player's side, in the level.
    Building* NewAlly() {
        Building* ally = new Building(&App());
        Level->Adopt(ally);
        // AddObject puts the building into play, which raises ObjectCount, and the allies
        // objective then sees it.
        Level->AddObject(ally);
        return ally;
    }

    WorldHarness Harness;
    GameLevel* Level = nullptr;
    std::unique_ptr<Player> Hero;
};

// ---- objectives ----

TEST_F(MissionTest, KillAllIsMetOnlyWhenEveryTargetHasNoHealthLeft) {
    KillAllObjective objective(&App());
    EXPECT_EQ(objective.Level, Level);
    // The new objective takes its level from the application, which is why it must be made after
    // the fixture has installed Level.
    EXPECT_TRUE(objective.IsMet()) << "an empty list is met";

    Pumpkin first(&App());
    Pumpkin second(&App());
    objective.Add(&first);
    objective.Add(&second);
    // Pumpkins on the stack start with health above zero. They count as targets even though no
    // level lists them.
    EXPECT_FALSE(objective.IsMet()) << "targets never put into the level keep it unmet";
    first.Health = 0.0f;
    EXPECT_FALSE(objective.IsMet());
    second.Health = -3.0f;
    EXPECT_TRUE(objective.IsMet());
    second.Health = 0.5f;
    // IsMet keeps no latched result, so a target that gains health back makes the objective unmet
    // again.
    EXPECT_FALSE(objective.IsMet()) << "the test runs anew every time";
    // No level frees the models of targets it never held.
    first.FreeModel();
    second.FreeModel();
}

TEST_F(MissionTest, ObjectiveListsIgnoreEntriesBeyondTheirRoom) {
    auto kill = std::make_unique<KillAllObjective>(&App());
    auto collect = std::make_unique<CollectAllObjective>(&App());
    Pumpkin target(&App());
    Item item(&App());
    // Each list accepts the same pointer over and over and silently drops every entry past its
    // room.
    for (int i = 0; i < KillAllObjective::MaxTargets + 5; ++i) {
        kill->Add(&target);
        collect->Add(&item);
    }
    // 1029 adds leave both counts at the cap of 1024.
    EXPECT_EQ(kill->Count, 1024);
    EXPECT_EQ(collect->Count, 1024);
    // No level frees the model of a target it never held.
    target.FreeModel();
}

TEST_F(MissionTest, CollectAllWaitsForEveryItemToLeaveTheLevel) {
    CollectAllObjective objective(&App());
    EXPECT_TRUE(objective.IsMet());
    Item* first = NewItem();
    Item* second = NewItem();
    objective.Add(first);
    objective.Add(second);
    // A new item starts with InLevel set, so it keeps the objective unmet even before it is ever
    // listed as a pickup.
    EXPECT_FALSE(objective.IsMet()) << "a new item counts as in the level until it is collected";
    Level->AddPickup(first);
    Level->AddPickup(second);
    // Clearing InLevel by hand stands in for the player picking the item up.
    first->InLevel = false;
    EXPECT_FALSE(objective.IsMet());
    second->InLevel = false;
    EXPECT_TRUE(objective.IsMet());
}

TEST_F(MissionTest, ReachPointIsMetStrictlyInsideThreeUnits) {
    ReachPointObjective objective(&App());
    objective.Target.Set(100.0f, 10.0f, 50.0f);
    struct Case {
        float x, y, z;
        bool met;
    };
    // The distance to (100, 10, 50) is measured over all three axes and must be below 3. An offset
    // of 3.0 in x fails and 2.9 passes. An offset of 2 in y and z gives about 2.83 and passes,
    // while 2.2 in each gives about 3.11 and fails. An offset of 3.1 in z fails.
    const Case cases[] = {
        {100.0f, 10.0f, 50.0f, true},  {103.0f, 10.0f, 50.0f, false}, {102.9f, 10.0f, 50.0f, true},
        {100.0f, 12.0f, 52.0f, true},  {100.0f, 12.2f, 52.2f, false}, {100.0f, 10.0f, 46.9f, false},
    };
    for (const Case& c : cases) {
        Hero->Placement.position.Set(c.x, c.y, c.z);
        EXPECT_EQ(objective.IsMet(), c.met) << c.x << " " << c.y << " " << c.z;
    }
    App().Player = nullptr;
    EXPECT_FALSE(objective.IsMet()) << "no player, nobody reaches the point";
    // The player pointer is restored before the destructor clears it.
    App().Player = Hero.get();
}

TEST_F(MissionTest, AlliesUnhurtCountsOnlyHurtObjectsOfThePlayersTeam) {
    AlliesUnhurtObjective objective(&App());
    Building* whole = NewAlly();
    Building* atLimit = NewAlly();
    // The objective counts a building as hurt only below 80 % of MaxHealth, so exactly 80 % is
    // still unhurt.
    atLimit->Health = 0.8f * atLimit->MaxHealth;
    EXPECT_TRUE(objective.IsMet()) << "exactly 80 % is unhurt";
    EXPECT_EQ(objective.HurtCount, 0);

    Hero->Health = 1.0f;
    Pumpkin* foe = new Pumpkin(&App());
    Level->Adopt(foe);
    Level->AddObject(foe);
    foe->Health = 1.0f;
    Building* sameBitOnly = NewAlly();
    sameBitOnly->Team = Character::TeamFriends | Character::TeamEnemies;
    sameBitOnly->Health = 1.0f;
    // The objective ignores all three of these at health 1: the player, an enemy pumpkin and a
    // building whose team combines the friends and enemies flags.
    EXPECT_TRUE(objective.IsMet()) << "the player, enemies and other team sets do not count";

    whole->Health = 0.5f * whole->MaxHealth;
    atLimit->Health = 0.79f * atLimit->MaxHealth;
    EXPECT_FALSE(objective.IsMet());
    // 50 % and 79 % are both below the limit, so HurtCount is 2.
    EXPECT_EQ(objective.HurtCount, 2);
    whole->Health = whole->MaxHealth;
    atLimit->Health = atLimit->MaxHealth;
    EXPECT_TRUE(objective.IsMet());
    EXPECT_EQ(objective.HurtCount, 0) << "the count starts over at every test";
}

// ---- the campaign mission: pools, spawning, step actions ----

TEST_F(MissionTest, ACampaignMissionStartsEmptyWithTheSecondFlagAndItsBookPage) {
    CampaignMission mission(&App());
    EXPECT_EQ(mission.Step, 0);
    EXPECT_EQ(mission.Objective, nullptr);
    EXPECT_FALSE(mission.AccomplishedFirst);
    // A new mission starts with the first flag false and the second already true. Finish sets
    // both.
    EXPECT_TRUE(mission.AccomplishedSecond);
    EXPECT_FALSE(mission.Rain);
    EXPECT_FALSE(mission.Storm);
    EXPECT_EQ(mission.Level, Level);
    EXPECT_FLOAT_EQ(mission.StartPoint.x, 230.0f);
    EXPECT_FLOAT_EQ(mission.StartPoint.y, 7.0f);
    EXPECT_FLOAT_EQ(mission.StartPoint.z, 251.0f);
    for (int kind = 0; kind < CampaignMission::PoolKindCount; ++kind) EXPECT_EQ(mission.PoolCount[kind], 0);
    ASSERT_NE(mission.BookPage, nullptr);
    EXPECT_EQ(mission.BookPage->ItemKind, PickupKind::BookPage);
    EXPECT_TRUE(mission.BookPage->MissionTarget);
    // The book page is built with the mission and marked as a target, but it is not yet a pickup
    // of the level.
    EXPECT_EQ(Level->PickupCount, 0) << "made, not put out";
    mission.Start();
    for (MasterWitch* witch : mission.MasterWitches) EXPECT_NE(witch, nullptr);
    // Start creates all the master witches but leaves them outside the level, so the player is
    // still the only object in play.
    EXPECT_EQ(Level->ObjectCount, 1) << "the witches wait; only the player is in play";
}

TEST_F(MissionTest, PoolsAreMadeInAdvanceWithTheirKindsAndWaitOutsideTheLevel) {
    CampaignMission mission(&App());
    // The count is taken after construction, so only the adoptions made by FillPool are measured.
    const int adoptedBefore = Level->AdoptedCount();
    for (int kind = 0; kind < 10; ++kind) mission.FillPool(kind, 2);
    mission.FillPool(12, 1);
    mission.FillPool(-1, 5);
    // Kinds -1 and PoolKindCount are outside the pool array and are ignored.
    mission.FillPool(CampaignMission::PoolKindCount, 5);

    auto is = [](Character* c, int kind) {
        switch (kind) {
        case PoolKind::Witch: return dynamic_cast<Witch*>(c) != nullptr && dynamic_cast<MasterWitch*>(c) == nullptr;
        case PoolKind::Pumpkin: return dynamic_cast<Pumpkin*>(c) != nullptr;
        case PoolKind::Ghost: return dynamic_cast<Ghost*>(c) != nullptr;
        case PoolKind::Leprechaun: return dynamic_cast<Leprechaun*>(c) != nullptr;
        case PoolKind::FlyingGoblin: return dynamic_cast<FlyingGoblin*>(c) != nullptr;
        case PoolKind::GoblinTurret: return dynamic_cast<GoblinTurret*>(c) != nullptr;
        case PoolKind::Skull: return dynamic_cast<Skull*>(c) != nullptr;
        case PoolKind::Dragon: return dynamic_cast<Dragon*>(c) != nullptr;
        case PoolKind::MasterWitch: return dynamic_cast<MasterWitch*>(c) != nullptr;
        default: return c == nullptr;
        }
    };
    for (int kind = 0; kind < 10; ++kind) {
        EXPECT_EQ(mission.PoolCount[kind], 2) << kind;
        EXPECT_EQ(mission.PoolNext[kind], 0) << kind;
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(is(mission.Pools[kind][i], kind)) << kind << " member " << i;
    }
    // A kind with no character to make, such as 12, still counts its entries but leaves them null
    // and adopts nothing. With 20 members counted and only 18 adopted, the difference shows the
    // null entries.
    EXPECT_EQ(mission.PoolCount[12], 1);
    EXPECT_EQ(mission.Pools[12][0], nullptr);
    EXPECT_EQ(Level->ObjectCount, 1) << "pool members wait outside the level";
    EXPECT_EQ(Level->AdoptedCount() - adoptedBefore, 18) << "the level frees the 18 members with itself";

    mission.FillPool(PoolKind::Ghost, 250);
    // A request for 250 members is cut to PoolSize.
    EXPECT_EQ(mission.PoolCount[PoolKind::Ghost], CampaignMission::PoolSize) << "a pool holds at most 100";
}

TEST_F(MissionTest, TakeFromPoolHandsOutEachMemberOnceThenLogsAndRefuses) {
    CampaignMission mission(&App());
    mission.FillPool(PoolKind::Leprechaun, 2);
    // Members are handed out in pool order, and PoolNext moves one step past each member taken.
    Character* first = mission.TakeFromPool(PoolKind::Leprechaun);
    Character* second = mission.TakeFromPool(PoolKind::Leprechaun);
    EXPECT_EQ(first, mission.Pools[PoolKind::Leprechaun][0]);
    EXPECT_EQ(second, mission.Pools[PoolKind::Leprechaun][1]);
    EXPECT_EQ(ReadLog().find("Critical Object Error"), std::string::npos);

    // An exhausted pool returns null, leaves PoolNext at the pool count and writes a "Critical
    // Object Error" entry to the log.
    EXPECT_EQ(mission.TakeFromPool(PoolKind::Leprechaun), nullptr)
        << "the first member is already in play and is not handed out a second time";
    EXPECT_EQ(mission.PoolNext[PoolKind::Leprechaun], 2);
    EXPECT_NE(ReadLog().find("Critical Object Error\n3\n"), std::string::npos) << ReadLog();
    EXPECT_EQ(mission.TakeFromPool(PoolKind::Witch), nullptr) << "a pool never filled";
    // Kinds outside the array return null, and so does a kind whose pool was never filled.
    EXPECT_EQ(mission.TakeFromPool(-2), nullptr);
    EXPECT_EQ(mission.TakeFromPool(40), nullptr);
}

TEST_F(MissionTest, SpawnGroupPlacesPoolMembersAroundThePointAsListedTargets) {
    CampaignMission mission(&App());
    mission.FillPool(PoolKind::Pumpkin, 6);
    mission.FillPool(PoolKind::Witch, 2);
    KillAllObjective objective(&App());

    mission.SpawnGroup(143.0f, 312.0f, PoolKind::Pumpkin, 0, &objective);
    EXPECT_EQ(Level->ObjectCount, 1) << "a group of none places nothing";

    SeedRandom(11);
    // The random source is reseeded to 11, so these two draws predict the offsets of the first
    // member. The first draw goes to z and the second to x, each reduced to 0..19 and shifted by
    // -10. A draw of 15 puts x at 143 + 5 = 148. Every member therefore lands within -10..+9 of
    // the point, which gives the bounds of 133..152 and 302..321 checked below.
    const int dz = Random() % 20;
    const int dx = Random() % 20;
    SeedRandom(11);
    mission.SpawnGroup(143.0f, 312.0f, PoolKind::Pumpkin, 4, &objective);
    ASSERT_EQ(objective.Count, 4);
    EXPECT_EQ(Level->ObjectCount, 5);
    Character* firstMember = mission.Pools[PoolKind::Pumpkin][0];
    EXPECT_FLOAT_EQ(firstMember->Placement.position.x, 143.0f + static_cast<float>(dx) - 10.0f);
    EXPECT_FLOAT_EQ(firstMember->Placement.position.z, 312.0f + static_cast<float>(dz) - 10.0f);
    for (int i = 0; i < 4; ++i) {
        Character* member = mission.Pools[PoolKind::Pumpkin][i];
        EXPECT_EQ(objective.Targets[i], member);
        EXPECT_TRUE(member->MissionTarget);
        // In this level every spawned member stands at height 10.
        EXPECT_FLOAT_EQ(member->Placement.position.y, 10.0f);
        EXPECT_GE(member->Placement.position.x, 133.0f);
        EXPECT_LE(member->Placement.position.x, 152.0f);
        EXPECT_GE(member->Placement.position.z, 302.0f);
        EXPECT_LE(member->Placement.position.z, 321.0f);
    }
    EXPECT_FALSE(objective.IsMet());

    // With a null objective the group is placed in the level but not marked as a target, and no
    // objective list grows.
    mission.SpawnGroup(10.0f, 10.0f, PoolKind::Witch, 2, nullptr);
    EXPECT_EQ(Level->ObjectCount, 7);
    EXPECT_FALSE(mission.Pools[PoolKind::Witch][0]->MissionTarget) << "a free group is no target";
    EXPECT_EQ(objective.Count, 4);

    // Only 2 of the 6 pumpkins are left, so 5 requested adds just 2. That makes 6 targets, and 9
    // objects: the player, 6 pumpkins and 2 witches.
    mission.SpawnGroup(10.0f, 10.0f, PoolKind::Pumpkin, 5, &objective);
    EXPECT_EQ(objective.Count, 6) << "a used-up pool places no more";
    EXPECT_EQ(Level->ObjectCount, 9);
}

TEST_F(MissionTest, StepActionsSetTheObjectivesTheScriptsWaitFor) {
    CampaignMission mission(&App());
    // Start must come first, because PlaceMasterWitch uses the witches it creates.
    mission.Start();
    ASSERT_NE(mission.BookPage, nullptr);

    // Witch 2 is placed at the given point and becomes the only target of a new kill-all
    // objective. The level then holds the player and this witch.
    mission.PlaceMasterWitch(2, 379.0f, 7.0f, 359.0f);
    KillAllObjective* kill = dynamic_cast<KillAllObjective*>(mission.Objective);
    ASSERT_NE(kill, nullptr);
    ASSERT_EQ(kill->Count, 1);
    EXPECT_EQ(kill->Targets[0], mission.MasterWitches[2]);
    EXPECT_TRUE(mission.MasterWitches[2]->MissionTarget);
    EXPECT_FLOAT_EQ(mission.MasterWitches[2]->Placement.position.x, 379.0f);
    EXPECT_FLOAT_EQ(mission.MasterWitches[2]->Placement.position.y, 7.0f);
    EXPECT_EQ(Level->ObjectCount, 2);

    // The book page is moved to (x, z), listed as a pickup and made the only item of a new
    // collect-all objective.
    mission.PlacePage(379.0f, 359.0f);
    CollectAllObjective* collect = dynamic_cast<CollectAllObjective*>(mission.Objective);
    ASSERT_NE(collect, nullptr);
    ASSERT_EQ(collect->Count, 1);
    EXPECT_EQ(collect->Items[0], mission.BookPage);
    EXPECT_EQ(Level->PickupCount, 1);
    EXPECT_FLOAT_EQ(mission.BookPage->Placement.position.x, 379.0f);
    EXPECT_FLOAT_EQ(mission.BookPage->Placement.position.z, 359.0f);

    mission.StartPoint.Set(171.0f, 7.0f, 175.0f);
    // The reach objective copies StartPoint when it is made, so moving StartPoint afterwards does
    // not move its target.
    mission.ReturnToStart();
    ReachPointObjective* reach = dynamic_cast<ReachPointObjective*>(mission.Objective);
    ASSERT_NE(reach, nullptr);
    EXPECT_FLOAT_EQ(reach->Target.x, 171.0f);
    EXPECT_FLOAT_EQ(reach->Target.z, 175.0f);
    mission.StartPoint.Set(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(reach->Target.x, 171.0f) << "the target is a copy";

    Hero->BookPage = 1;
    Hero->Chickens = 4;
    Hero->Pots = 5;
    Hero->Faeries = 2;
    Hero->Frogs = 3;
    // Each Clear call zeroes one of the player's carried counters.
    mission.ClearPage();
    mission.ClearChickens();
    mission.ClearPots();
    mission.ClearFaeries();
    mission.ClearFrogs();
    EXPECT_EQ(Hero->BookPage + Hero->Chickens + Hero->Pots + Hero->Faeries + Hero->Frogs, 0);

    App().StartBurst = false;
    mission.Burst();
    EXPECT_TRUE(App().StartBurst);

    const int experience = Hero->Experience;
    mission.Reward(50);
    EXPECT_EQ(Hero->Experience, experience + 50);

    // Finish moves the script one step on, sets both flags and schedules the end 5000 ms after the
    // current game time. With Step at 7 it becomes 8.
    mission.Step = 7;
    SystemClock::AdvanceFake(1234);
    const std::uint32_t now = GameClock::Now();
    mission.Finish();
    EXPECT_EQ(mission.Step, 8);
    EXPECT_TRUE(mission.AccomplishedFirst);
    EXPECT_TRUE(mission.AccomplishedSecond);
    EXPECT_EQ(App().EndTime, now + 5000u);
}

TEST_F(MissionTest, ReplacedObjectivesStayReadableUntilTheMissionEnds) {
    // An objective that counts how many of its kind have been freed.
    struct Counted : KillAllObjective {
        Counted(MyEngine* app, int* freed) : KillAllObjective(app), Freed(freed) {}
        ~Counted() override { ++*Freed; }
        int* Freed;
    };
    int freed = 0;
    auto* mission = new CampaignMission(&App());
    auto* first = new Counted(&App(), &freed);
    auto* second = new Counted(&App(), &freed);
    // Replacing an objective does not free the old one. The mission keeps every objective it was
    // given, including those made by step actions, until it is deleted.
    mission->SetObjective(first);
    mission->SetObjective(second);
    mission->NewCollectAll();            // a step action replaces the objective as well
    mission->ReturnToStart();
    EXPECT_EQ(freed, 0);
    // A replaced objective can still be tested.
    EXPECT_TRUE(first->IsMet());
    // Both Counted objectives have no targets, so they still report met.
    EXPECT_TRUE(second->IsMet());
    mission->SetObjective(first);        // set again: kept once, freed once
    delete mission;
    // First was handed over twice but is freed once, so the counter reaches 2. The collect and
    // reach objectives are freed as well but do not count.
    EXPECT_EQ(freed, 2);
}

TEST_F(MissionTest, StepReadyTestsTheObjectiveEveryFrameButRunsOnlyWaitingSteps) {
    CampaignMission mission(&App());
    // Without an objective nothing is ready, whatever the step.
    EXPECT_FALSE(mission.StepReady(3)) << "no objective";
    AlliesUnhurtObjective* allies = new AlliesUnhurtObjective(&App());
    mission.SetObjective(allies);
    Building* ally = NewAlly();
    ally->Health = 1.0f;
    // Each pair gives a step and whether a met objective lets StepReady(3) report ready: steps 1
    // and 3 run, steps 0 and 4 do not.
    const int cases[][2] = {{0, 0}, {1, 1}, {3, 1}, {4, 0}};
    for (const auto& c : cases) {
        mission.Step = c[0];
        allies->HurtCount = 99;
        EXPECT_FALSE(mission.StepReady(3)) << "unmet at step " << c[0];
        // HurtCount falls from 99 to 1 at every step, which shows IsMet ran even where the step is
        // not allowed to run.
        EXPECT_EQ(allies->HurtCount, 1) << "tested at step " << c[0];
        ally->Health = ally->MaxHealth;
        EXPECT_EQ(mission.StepReady(3), c[1] == 1) << "met at step " << c[0];
        ally->Health = 1.0f;
    }
}

// ---- the missions played step by step ----

// What one step of a script does: the master's lines it speaks, the objective it leaves (K kill-all,
// C collect-all, R reach-point, with its count), the experience messages and whether the start point bursts.
struct StepCase {
    // The step number the mission must be at before this step runs.
    int step;
    // Indices into the mission's Texts table, in the order the master speaks them.
    std::vector<int> texts;
    // The kind letter of the objective the step leaves behind; '-' skips the check of kind and
    // count.
    char next;
    int count;
    int experienceMessages;
    bool burst;
};

// Adds helpers that read messages, meet objectives, describe the waiting objective and play step
// tables against a mission script.
class MissionPlayTest : public MissionTest {
protected:
    // True when the master's speech reaches the message list in this tree.
    bool SpeechShown() {
        App().LastOrder[0] = '\0';
        App().ShowMasterMessage("probe");
        // If the master's speech never reaches LastOrder in this build, every speech check below
        // is skipped.
        const bool shown = std::strstr(App().LastOrder, "probe") != nullptr;
        // The probe message is dropped so that it cannot show up among the messages of a step.
        App().MessageCount = 0;
        return shown;
    }

    // The messages shown since the last call, oldest first; the list is emptied.
    std::vector<std::string> TakeMessages() {
        std::vector<std::string> texts;
        for (int i = 0; i < App().MessageCount; ++i) texts.emplace_back(App().Messages[i].Text);
        App().MessageCount = 0;
        return texts;
    }

    // The master's lines among the messages: each ends with its quoted text.
    static std::vector<std::string> MasterLines(const std::vector<std::string>& messages) {
        std::vector<std::string> lines;
        // Only lines ending in a quote are treated as the master's lines, and a lone quote
        // character does not count.
        for (const std::string& m : messages)
            if (m.size() > 1 && m.back() == '\'') lines.push_back(m);
        return lines;
    }

    static int Count(const std::vector<std::string>& messages, const char* text) {
        int n = 0;
        for (const std::string& m : messages) n += m == text ? 1 : 0;
        return n;
    }

    bool Listed(const Pickup* item) const {
        // This linear scan tells an item listed as a pickup of the level apart from one still
        // held, for example by a leprechaun.
        for (int i = 0; i < Level->PickupCount; ++i)
            if (Level->Pickups[i] == item) return true;
        return false;
    }

    // Meets the waiting objective: targets lose their health; the player flies onto each item lying in the
    // level and takes it (an item still carried is marked taken directly); the player flies to the point.
    void Satisfy(GameMission& mission) {
        if (auto* kill = dynamic_cast<KillAllObjective*>(mission.Objective)) {
            for (int i = 0; i < kill->Count; ++i) kill->Targets[i]->Health = 0.0f;
        } else if (auto* collect = dynamic_cast<CollectAllObjective*>(mission.Objective)) {
            for (int i = 0; i < collect->Count; ++i) {
                Pickup* item = collect->Items[i];
                // An item the level does not list cannot be flown onto, so it is marked as taken
                // directly.
                if (!Listed(item)) {
                    item->InLevel = false;
                    continue;
                }
                const Vector at = item->Placement.position;
                Hero->Placement.position.Set(at.x, at.y, at.z);
                // Once the player stands on the item, UpdatePickups lets the level collect it, as
                // play would.
                Level->UpdatePickups();
                EXPECT_FALSE(item->InLevel) << "taken by the player";
            }
        } else if (auto* reach = dynamic_cast<ReachPointObjective*>(mission.Objective)) {
            Hero->Placement.position.Set(reach->Target.x, reach->Target.y, reach->Target.z);
        }
    }

    // The objective's kind letter and its count.
    static std::pair<char, int> Shape(const GameMission& mission) {
        if (auto* kill = dynamic_cast<KillAllObjective*>(mission.Objective)) return {'K', kill->Count};
        if (auto* collect = dynamic_cast<CollectAllObjective*>(mission.Objective)) return {'C', collect->Count};
        // A reach objective reports a count of 1, so the step tables can use 1 for every 'R'. Any
        // other objective, or none, reports '-'.
        if (dynamic_cast<ReachPointObjective*>(mission.Objective) != nullptr) return {'R', 1};
        return {'-', 0};
    }

    // The mission's book page and the items of the given kind were made by the level, not put out.
    void ExpectItemsMade(const CampaignMission& mission, Item* const* items, int count, int kind) {
        // An ASSERT in this helper only returns from the helper, so callers must check
        // HasFatalFailure afterwards.
        ASSERT_NE(mission.BookPage, nullptr);
        for (int i = 0; i < count; ++i) {
            ASSERT_NE(items[i], nullptr) << i;
            EXPECT_EQ(items[i]->ItemKind, kind) << i;
            EXPECT_FALSE(Listed(items[i])) << i;
        }
    }

    // Plays the steps of the table: each waits while its objective is unmet, then runs exactly once.
    void Play(GameMission& mission, const LocalText* texts, const std::vector<StepCase>& steps, bool speech) {
        for (const StepCase& c : steps) {
            SCOPED_TRACE("step " + std::to_string(c.step));
            ASSERT_EQ(mission.Step, c.step);
            // The player is parked high above the origin so that it neither reaches a point nor
            // collects an item by chance before Satisfy runs.
            Hero->Placement.position.Set(0.0f, 40.0f, 0.0f);
            TakeMessages();
            mission.Update();
            // The first Update finds the objective unmet, so the step must neither advance nor
            // show a message.
            ASSERT_EQ(mission.Step, c.step) << "the objective is not met yet";
            EXPECT_TRUE(TakeMessages().empty());

            Satisfy(mission);
            // The flag is cleared so that only a burst caused by this step's Update is seen.
            App().StartBurst = false;
            mission.Update();
            EXPECT_EQ(mission.Step, c.step + 1);
            const std::vector<std::string> messages = TakeMessages();
            EXPECT_EQ(App().StartBurst, c.burst);
            EXPECT_EQ(Count(messages, "You have earned experience!"), c.experienceMessages);
            if (speech) {
                const std::vector<std::string> lines = MasterLines(messages);
                ASSERT_EQ(lines.size(), c.texts.size());
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    // A spoken line must end with the record's English text in quotes, for example
                    // 'Fight the witch!' for Mission01 record 3.
                    const std::string said = std::string("'") + texts[c.texts[i]].English + "'";
                    const bool says = lines[i].size() >= said.size() &&
                                      lines[i].compare(lines[i].size() - said.size(), said.size(), said) == 0;
                    EXPECT_TRUE(says) << lines[i] << " should say record " << c.texts[i];
                }
            }
            const std::pair<char, int> shape = Shape(mission);
            if (c.next != '-') {
                EXPECT_EQ(shape.first, c.next);
                EXPECT_EQ(shape.second, c.count);
            }
            // Every target the step leaves in a kill-all objective must be a Character marked as a
            // mission target.
            if (shape.first == 'K') {
                auto* kill = static_cast<KillAllObjective*>(mission.Objective);
                for (int i = 0; i < kill->Count; ++i) {
                    auto* target = dynamic_cast<Character*>(kill->Targets[i]);
                    ASSERT_NE(target, nullptr);
                    EXPECT_TRUE(target->MissionTarget);
                }
            }
            if (shape.first == 'R') {
                auto* reach = static_cast<ReachPointObjective*>(mission.Objective);
                // A reach objective must point back at the start point the test recorded, at
                // height 7.
                EXPECT_FLOAT_EQ(reach->Target.x, mission_start_x);
                EXPECT_FLOAT_EQ(reach->Target.y, 7.0f);
                EXPECT_FLOAT_EQ(reach->Target.z, mission_start_z);
            }
        }
    }

    // Checks the accomplished end: both flags, the end 5000 ms after the last step, silence afterwards.
    void ExpectFinished(GameMission& mission, int stepCount, std::uint32_t finishedAt) {
        EXPECT_EQ(mission.Step, stepCount + 1);
        EXPECT_TRUE(mission.AccomplishedFirst);
        EXPECT_TRUE(mission.AccomplishedSecond);
        EXPECT_EQ(App().EndTime, finishedAt + 5000u);
        // Once the last step has run, meeting the objective again and calling Update twice must
        // change nothing: the step stays put, no burst happens and no message appears.
        Satisfy(mission);
        App().StartBurst = false;
        mission.Update();
        mission.Update();
        EXPECT_EQ(mission.Step, stepCount + 1) << "after the last step the script stays silent";
        EXPECT_FALSE(App().StartBurst);
        EXPECT_TRUE(TakeMessages().empty());
    }

    // Each play test sets these to its mission's start point before any step that leaves a reach
    // objective.
    float mission_start_x = 0.0f;
    float mission_start_z = 0.0f;
};

TEST_F(MissionPlayTest, MissionOneIsPlayedFromTheFirstFarmToTheFreedValley) {
    const bool speech = SpeechShown();
    // Scenery the chickens are put on: three stands in two spellings, and an object that is no stand.
    std::vector<SceneObject*> stands;
    for (const char* file : {"kfc.3do", "barn.3do", "KFC.3DO", "Kfc.table.3do"}) {
        SceneObject* object = new SceneObject(&App());
        std::snprintf(object->ModelFile, sizeof(object->ModelFile), "%s", file);
        // Each object's x is 50 plus the number of stands found so far, so the three stands sit at
        // x 50, 51 and 52.
        object->Placement.position.Set(50.0f + static_cast<float>(stands.size()), 4.0f, 60.0f);
        Level->Adopt(object);
        Level->AddObject(object);
        if (file[0] != 'b') stands.push_back(object);
    }

    Mission01 mission(&App());
    EXPECT_EQ(mission.PoolCount[PoolKind::Witch], 14);
    EXPECT_EQ(mission.PoolCount[PoolKind::Pumpkin], 13);
    EXPECT_EQ(mission.PoolCount[PoolKind::Leprechaun], 5);
    EXPECT_EQ(mission.PoolCount[PoolKind::Ghost], 5);
    EXPECT_EQ(mission.PoolCount[PoolKind::Skull], 0);
    EXPECT_TRUE(mission.Rain);
    EXPECT_TRUE(mission.Storm);
    EXPECT_FLOAT_EQ(mission.StartPoint.x, 230.0f);
    EXPECT_FLOAT_EQ(mission.StartPoint.z, 251.0f);
    // 5 objects: the player and the four scenery objects. None of the enemies is placed yet.
    EXPECT_EQ(Level->ObjectCount, 5) << "the enemies wait in their pools";
    ExpectItemsMade(mission, mission.Chickens, Mission01::ChickenCount, PickupKind::Chicken);
    ExpectItemsMade(mission, mission.Pots, Mission01::PotCount, PickupKind::PotOfGold);
    // The helpers' ASSERTs only left the helpers, so the test ends here on a fatal failure.
    if (HasFatalFailure()) return;
    mission_start_x = 230.0f;
    mission_start_z = 251.0f;

    mission.Start();
    EXPECT_EQ(mission.Step, 1);
    // Start moves the script to step 1, speaks record 0 and leaves a kill-all objective of 4
    // targets.
    ASSERT_EQ(Shape(mission), std::make_pair('K', 4));
    if (speech) {
        const std::vector<std::string> lines = MasterLines(TakeMessages());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(Mission01::Texts[0].English), std::string::npos);
    }

    // Read {4, {8, 9}, 'K', 6, 1, true} this way: step 4 speaks records 8 and 9, leaves a kill-all
    // of 6 targets, shows one experience message and triggers the burst.
    const std::vector<StepCase> first = {
        {1, {1, 2, 3}, 'K', 1, 0, true},  {2, {4, 5}, 'C', 1, 0, false},     {3, {6, 7}, 'R', 1, 0, true},
        {4, {8, 9}, 'K', 6, 1, true},     {5, {10, 11, 12}, 'K', 1, 0, true}, {6, {13, 14}, 'C', 1, 0, false},
        {7, {15}, 'R', 1, 0, false},      {8, {16, 17, 18}, 'C', 3, 1, true},
    };
    Play(mission, Mission01::Texts, first, speech);
    if (HasFatalFailure()) return;
    for (int i = 0; i < 3; ++i) {
        Item* chicken = mission.Chickens[i];
        EXPECT_TRUE(chicken->MissionTarget);
        EXPECT_FLOAT_EQ(chicken->Placement.position.x, stands[i]->Placement.position.x);
        // Each chicken is placed 0.8 above its stand's height of 4.
        EXPECT_FLOAT_EQ(chicken->Placement.position.y, 4.8f) << "0.8 above the stand, not on the ground";
    }
    EXPECT_FALSE(mission.Chickens[3]->MissionTarget) << "only as many chickens as stands";

    Play(mission, Mission01::Texts, {{9, {19}, 'R', 1, 0, false}}, speech);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Hero->Chickens, 3) << "the player took the three chickens";

    const std::vector<StepCase> middle = {
        {10, {20, 21, 22}, 'K', 1, 1, true}, {11, {23, 24}, 'C', 1, 0, false},
        {12, {25}, 'R', 1, 0, false},         {13, {26, 27}, 'K', 5, 1, true},     {14, {28, 29}, 'K', 1, 0, true},
        {15, {30, 31}, 'C', 1, 0, false},     {16, {32}, 'R', 1, 0, false},        {17, {33}, 'K', 8, 1, true},
        {18, {34, 35}, 'K', 1, 0, true},      {19, {36, 37}, 'C', 1, 0, true},     {20, {38}, 'R', 1, 0, false},
        {21, {39, 40, 41}, 'C', 5, 1, true},
    };
    Play(mission, Mission01::Texts, middle, speech);
    if (HasFatalFailure()) return;
    // Step 10 clears the three chickens the player took.
    EXPECT_EQ(Hero->Chickens, 0) << "cleared in step 10";
    // The five leprechauns stand at fixed points and each carries the pot with the same index.
    const float places[5][2] = {{203, 95}, {313, 340}, {260, 340}, {109, 311}, {300, 155}};
    for (int i = 0; i < 5; ++i) {
        Character* leprechaun = mission.Pools[PoolKind::Leprechaun][i];
        EXPECT_EQ(leprechaun->CarriedItem, mission.Pots[i]);
        EXPECT_TRUE(leprechaun->MissionTarget);
        EXPECT_TRUE(mission.Pots[i]->MissionTarget);
        EXPECT_FLOAT_EQ(leprechaun->Placement.position.x, places[i][0]);
        EXPECT_FLOAT_EQ(leprechaun->Placement.position.y, 10.0f);
        EXPECT_FLOAT_EQ(leprechaun->Placement.position.z, places[i][1]);
    }

    const std::vector<StepCase> last = {
        {22, {42}, 'R', 1, 0, false},     {23, {43, 44}, 'K', 1, 1, true},  {24, {45, 46}, 'C', 1, 0, true},
        {25, {47}, 'R', 1, 0, false},     {26, {48, 49}, 'K', 8, 1, true},  {27, {50, 51}, 'K', 1, 0, true},
        {28, {52, 53}, 'C', 1, 0, false}, {29, {54}, 'R', 1, 0, false},     {30, {55, 56}, '-', 0, 1, true},
    };
    // The fake clock is moved so that the end time is checked against a moment that differs from
    // the start.
    SystemClock::AdvanceFake(777);
    // The last step runs separately, so the page count can be seen before step 30 clears it.
    Play(mission, Mission01::Texts, {last.begin(), last.end() - 1}, speech);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Hero->BookPage, 1) << "the last page was taken";
    Play(mission, Mission01::Texts, {last.back()}, speech);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Hero->BookPage, 0);
    ExpectFinished(mission, Mission01::StepCount, GameClock::Now());

    EXPECT_EQ(mission.PoolNext[PoolKind::Witch], 14);
    EXPECT_EQ(mission.PoolNext[PoolKind::Pumpkin], 13);
    EXPECT_EQ(mission.PoolNext[PoolKind::Leprechaun], 5);
    // The script takes 4 of the 5 ghosts, so PoolNext stops at 4.
    EXPECT_EQ(mission.PoolNext[PoolKind::Ghost], 4) << "one ghost stays in its pool";
    for (MasterWitch* witch : mission.MasterWitches) EXPECT_TRUE(witch->MissionTarget);
    EXPECT_EQ(ReadLog().find("Critical Object Error"), std::string::npos);
}

TEST_F(MissionPlayTest, MissionOneWithoutChickenStandsGoesOnInTheNextFrame) {
    Mission01 mission(&App());
    mission.Start();
    // The script jumps to step 8 with an empty kill-all objective, which is already met. Step 8
    // then runs in a level with no stands and finds no chicken to place.
    mission.Step = 8;
    mission.SetObjective(new KillAllObjective(&App()));
    mission.Update();
    ASSERT_EQ(mission.Step, 9);
    // With nothing placed, step 8 leaves a collect-all of 0 items.
    ASSERT_EQ(Shape(mission), std::make_pair('C', 0)) << "no stands, no chickens";
    mission.Update();
    // An empty collect-all is met at once, but the step after it only runs on the next Update.
    EXPECT_EQ(mission.Step, 10) << "the empty objective is met in the next frame";
}

TEST_F(MissionPlayTest, MissionTwoIsPlayedFromTheSheepToTheJourney) {
    const bool speech = SpeechShown();
    Mission02 mission(&App());
    // Each pair gives a pool kind and its size. Every pool is checked again at the end of the test
    // for being used up.
    const int pools[][2] = {{PoolKind::Pumpkin, 24}, {PoolKind::Witch, 18}, {PoolKind::Leprechaun, 2},
                            {PoolKind::Ghost, 24},   {PoolKind::Skull, 6},  {PoolKind::Dragon, 0}};
    for (const auto& pool : pools) EXPECT_EQ(mission.PoolCount[pool[0]], pool[1]) << pool[0];
    EXPECT_TRUE(mission.Rain);
    EXPECT_FALSE(mission.Storm);
    EXPECT_FLOAT_EQ(mission.StartPoint.x, 171.0f);
    EXPECT_FLOAT_EQ(mission.StartPoint.y, 7.0f);
    EXPECT_FLOAT_EQ(mission.StartPoint.z, 175.0f);
    mission_start_x = 171.0f;
    mission_start_z = 175.0f;

    // In this test the chickens are checked only after Start.
    mission.Start();
    ExpectItemsMade(mission, mission.Chickens, Mission02::ChickenCount, PickupKind::Chicken);
    if (HasFatalFailure()) return;
    EXPECT_EQ(mission.Step, 1);
    ASSERT_EQ(Shape(mission), std::make_pair('K', 8));
    if (speech) {
        const std::vector<std::string> lines = MasterLines(TakeMessages());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(Mission02::Texts[0].English), std::string::npos);
    }

    const std::vector<StepCase> first = {
        {1, {1, 2, 3}, 'K', 1, 0, true},      {2, {4, 5}, 'C', 1, 0, false},      {3, {6, 7}, 'R', 1, 0, true},
        {4, {8, 9, 10}, 'K', 10, 1, true},    {5, {11, 12, 13}, 'K', 1, 0, true}, {6, {14, 15}, 'C', 1, 0, false},
        {7, {16}, 'R', 1, 0, false},          {8, {17, 18, 19}, 'K', 10, 1, true}, {9, {20, 21, 22}, 'K', 1, 0, false},
        {10, {23, 24}, 'C', 1, 0, false},     {11, {25}, 'R', 1, 0, false},       {12, {26, 27, 28, 29}, 'K', 10, 1, true},
        {13, {30, 31}, 'K', 1, 0, true},      {14, {32}, 'C', 1, 0, false},       {15, {33}, 'R', 1, 0, false},
        {16, {34, 35}, 'K', 10, 1, true},     {17, {36, 37}, 'K', 1, 0, true},    {18, {38}, 'C', 1, 0, true},
        {19, {39}, 'R', 1, 0, false},         {20, {40, 41, 42}, 'K', 10, 1, true}, {21, {43, 44}, 'K', 1, 0, false},
        {22, {45}, 'C', 1, 0, true},          {23, {46}, 'R', 1, 0, false},
    };
    Play(mission, Mission02::Texts, first, speech);
    if (HasFatalFailure()) return;

    // Step 24: four chickens with a free guard of four pumpkins each, and the experience message twice.
    const int objectsBefore = Level->ObjectCount;
    Hero->Placement.position.Set(0.0f, 40.0f, 0.0f);
    Satisfy(mission);
    TakeMessages();
    mission.Update();
    ASSERT_EQ(mission.Step, 25);
    std::vector<std::uint32_t> experienceColours;
    for (int i = 0; i < App().MessageCount; ++i)
        if (std::strcmp(App().Messages[i].Text, "You have earned experience!") == 0)
            experienceColours.push_back(App().Messages[i].Colour);
    const std::vector<std::uint32_t> expectedColours = {0xFFFFFF80u, 0xFFFFFF00u};
    EXPECT_EQ(experienceColours, expectedColours) << "the standard message, then once more in yellow";
    const std::vector<std::string> messages = TakeMessages();
    if (speech) {
        EXPECT_EQ(MasterLines(messages).size(), 3u);
    }
    ASSERT_EQ(Shape(mission), std::make_pair('C', 4));
    const float places[4][2] = {{419, 356}, {419, 363}, {344, 437}, {340, 445}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(mission.Chickens[i]->MissionTarget);
        EXPECT_FLOAT_EQ(mission.Chickens[i]->Placement.position.x, places[i][0]);
        EXPECT_FLOAT_EQ(mission.Chickens[i]->Placement.position.z, places[i][1]);
        EXPECT_FLOAT_EQ(mission.Chickens[i]->Placement.position.y,
                        Level->Terrain->HeightAt(places[i][0], places[i][1]) + 3.0f) << "on the ground";
    }
    EXPECT_FALSE(mission.Chickens[4]->MissionTarget) << "the fifth chicken is never used";
    // 16 guards, four for each chicken, are added to the level.
    EXPECT_EQ(Level->ObjectCount, objectsBefore + 16);
    for (int i = 0; i < 16; ++i) {
        // The guards are pumpkin pool members 8 to 23. Each stays within 10 units of its chicken,
        // matching the -10..+9 spread of SpawnGroup.
        Character* guard = mission.Pools[PoolKind::Pumpkin][8 + i];
        EXPECT_FALSE(guard->MissionTarget) << "the guards need not be destroyed";
        EXPECT_NEAR(guard->Placement.position.x, places[i / 4][0], 10.0f);
        EXPECT_NEAR(guard->Placement.position.z, places[i / 4][1], 10.0f);
    }

    const std::vector<StepCase> last = {
        {25, {50}, 'R', 1, 0, false}, {26, {51, 52}, 'K', 1, 0, false}, {27, {53}, 'C', 1, 0, true},
        {28, {54}, 'R', 1, 0, false}, {29, {55}, '-', 0, 0, true},
    };
    SystemClock::AdvanceFake(4321);
    Play(mission, Mission02::Texts, last, speech);
    if (HasFatalFailure()) return;
    ExpectFinished(mission, Mission02::StepCount, GameClock::Now());

    // Each PoolNext equals the pool size, so the script took every member, including the empty
    // dragon pool.
    for (const auto& pool : pools) EXPECT_EQ(mission.PoolNext[pool[0]], pool[1]) << "every pool used up";
    EXPECT_EQ(ReadLog().find("Critical Object Error"), std::string::npos);
}

TEST_F(MissionPlayTest, PotsReachTheLevelWhenTheirLeprechaunsDieAndAreCollectedInFlight) {
    App().FrameFactor = 1.0f;
    Mission01 mission(&App());
    mission.Start();
    // The script jumps to step 21 with an empty, already met kill-all objective. Step 21 then runs
    // and hands the five pots to their leprechauns.
    mission.Step = 21;
    mission.SetObjective(new KillAllObjective(&App()));
    mission.Update();
    ASSERT_EQ(mission.Step, 22);
    ASSERT_EQ(Shape(mission), std::make_pair('C', 5));
    EXPECT_EQ(Level->PickupCount, 0) << "the pots are carried, not in the level";

    for (int i = 0; i < Mission01::PotCount; ++i) {
        SCOPED_TRACE("pot " + std::to_string(i));
        Character* leprechaun = mission.Pools[PoolKind::Leprechaun][i];
        Item* pot = mission.Pots[i];
        ASSERT_NE(pot, nullptr);
        // A pot still carried keeps the step at 22.
        mission.Update();
        EXPECT_EQ(mission.Step, 22) << "a pot still carried or lying about keeps the step waiting";

        leprechaun->Health = 0.0f;
        // Once the leprechaun's health reaches zero, UpdateObjects drops its pot as the newest
        // pickup of the level.
        Level->UpdateObjects();
        ASSERT_GT(Level->PickupCount, 0) << "the dead leprechaun drops its pot";
        EXPECT_EQ(Level->Pickups[Level->PickupCount - 1], pot);
        const Vector dropped = pot->Placement.position;
        Hero->Placement.position.Set(dropped.x, dropped.y, dropped.z);
        // Standing on the dropped pot lets UpdatePickups collect it, and the player's pot count
        // goes up by one.
        Level->UpdatePickups();
        EXPECT_FALSE(pot->InLevel);
        EXPECT_EQ(Hero->Pots, i + 1);
        // The player is moved away so that it does not touch the next leprechaun's pot.
        Hero->Placement.position.Set(0.0f, 40.0f, 0.0f);
    }
    mission.Update();
    // Once all five pots are taken, step 22 runs and leaves a reach objective.
    EXPECT_EQ(mission.Step, 23) << "all five pots taken";
    EXPECT_EQ(Shape(mission).first, 'R');
}

TEST(MissionTexts, EveryLineIsGivenInGermanAndEnglishWithAnEmptyThirdLanguage) {
    struct Table {
        const LocalText* texts;
        int count;
    };
    // Both mission tables are checked, each over its own TextCount records.
    const Table tables[] = {{Mission01::Texts, Mission01::TextCount}, {Mission02::Texts, Mission02::TextCount}};
    for (const Table& table : tables) {
        for (int i = 0; i < table.count; ++i) {
            EXPECT_GT(std::strlen(table.texts[i].German), 0u) << i;
            EXPECT_GT(std::strlen(table.texts[i].English), 0u) << i;
            EXPECT_STREQ(table.texts[i].French, "") << i;
            // Umlauts are single Windows-1252 bytes, never the two bytes of UTF-8 (0xC3 and a follow-up).
            const std::string german = table.texts[i].German;
            // The loop stops one byte before the end, so each pair it reads lies inside the
            // string; an empty string runs no pass at all.
            for (std::size_t c = 0; c + 1 < german.size(); ++c) {
                const unsigned char lead = static_cast<unsigned char>(german[c]);
                const unsigned char next = static_cast<unsigned char>(german[c + 1]);
                EXPECT_FALSE(lead == 0xC3u && next >= 0x80u && next <= 0xBFu) << "UTF-8 in record " << i;
            }
        }
    }
    // Fixed records are spot-checked, so a shift in the table's order would show up here.
    EXPECT_STREQ(Mission01::Texts[3].English, "Fight the witch!");
    EXPECT_STREQ(Mission01::Texts[13].English, "You did it!");
    EXPECT_STREQ(Mission01::Texts[0].German, "Der Hof eines Bauern wird von K\xFCrbissen angegriffen! Besch\xFCtze ihn!");
}

}  // namespace
