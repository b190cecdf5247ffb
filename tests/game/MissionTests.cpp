// Tests of the mission framework and the mission scripts: the objective kinds, the enemy pools made in advance
// and placed by spawning, the step actions, and the missions played step by step to their accomplished end.
#include "engine/GameClock.h"
#include "engine/Language.h"
#include "game/Mission.h"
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
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string ReadLog() {
    std::ifstream file("log.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A started application with a level of its own in play and a player in it; the level is released before the
// player goes, so nothing it lists is gone when it frees the models.
class MissionTest : public ::testing::Test {
protected:
    MissionTest() {
        SystemClock::UseFake(100000);
        GameClock::Start();
        SetLanguage(1);
        SeedRandom(7);
        Level = new GameLevel(&App());
        App().World = Level;
        App().CurrentLevel = Level;
        App().Terrain = Level->Terrain;
        Hero = std::make_unique<Player>(&App());
        App().Player = Hero.get();
        Level->AddObject(Hero.get());
    }

    ~MissionTest() override {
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
        Level->Adopt(item);
        return item;
    }

    // An ally of the player's side, in the level.
    Building* NewAlly() {
        Building* ally = new Building(&App());
        Level->Adopt(ally);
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
    EXPECT_TRUE(objective.IsMet()) << "an empty list is met";

    Pumpkin first(&App());
    Pumpkin second(&App());
    objective.Add(&first);
    objective.Add(&second);
    EXPECT_FALSE(objective.IsMet()) << "targets never put into the level keep it unmet";
    first.Health = 0.0f;
    EXPECT_FALSE(objective.IsMet());
    second.Health = -3.0f;
    EXPECT_TRUE(objective.IsMet());
    second.Health = 0.5f;
    EXPECT_FALSE(objective.IsMet()) << "the test runs anew every time";
}

TEST_F(MissionTest, ObjectiveListsIgnoreEntriesBeyondTheirRoom) {
    auto kill = std::make_unique<KillAllObjective>(&App());
    auto collect = std::make_unique<CollectAllObjective>(&App());
    Pumpkin target(&App());
    Item item(&App());
    for (int i = 0; i < KillAllObjective::MaxTargets + 5; ++i) {
        kill->Add(&target);
        collect->Add(&item);
    }
    EXPECT_EQ(kill->Count, 1024);
    EXPECT_EQ(collect->Count, 1024);
}

TEST_F(MissionTest, CollectAllWaitsForEveryItemToLeaveTheLevel) {
    CollectAllObjective objective(&App());
    EXPECT_TRUE(objective.IsMet());
    Item* first = NewItem();
    Item* second = NewItem();
    objective.Add(first);
    objective.Add(second);
    EXPECT_FALSE(objective.IsMet()) << "a new item counts as in the level until it is collected";
    Level->AddPickup(first);
    Level->AddPickup(second);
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
    App().Player = Hero.get();
}

TEST_F(MissionTest, AlliesUnhurtCountsOnlyHurtObjectsOfThePlayersTeam) {
    AlliesUnhurtObjective objective(&App());
    Building* whole = NewAlly();
    Building* atLimit = NewAlly();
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
    EXPECT_TRUE(objective.IsMet()) << "the player, enemies and other team sets do not count";

    whole->Health = 0.5f * whole->MaxHealth;
    atLimit->Health = 0.79f * atLimit->MaxHealth;
    EXPECT_FALSE(objective.IsMet());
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
    EXPECT_TRUE(mission.AccomplishedSecond);
    EXPECT_FALSE(mission.Rain);
    EXPECT_FALSE(mission.Storm);
    EXPECT_EQ(mission.Level, Level);
    EXPECT_FLOAT_EQ(mission.StartPoint.x, 230.0f);
    EXPECT_FLOAT_EQ(mission.StartPoint.y, 7.0f);
    EXPECT_FLOAT_EQ(mission.StartPoint.z, 251.0f);
    for (int kind = 0; kind < CampaignMission::PoolKindCount; ++kind) EXPECT_EQ(mission.PoolCount[kind], 0);
    if (mission.BookPage != nullptr) {
        EXPECT_EQ(mission.BookPage->ItemKind, PickupKind::BookPage);
        EXPECT_TRUE(mission.BookPage->MissionTarget);
        EXPECT_EQ(Level->PickupCount, 0) << "made, not put out";
    }
    mission.Start();
    for (MasterWitch* witch : mission.MasterWitches) EXPECT_NE(witch, nullptr);
    EXPECT_EQ(Level->ObjectCount, 1) << "the witches wait; only the player is in play";
}

TEST_F(MissionTest, PoolsAreMadeInAdvanceWithTheirKindsAndWaitOutsideTheLevel) {
    CampaignMission mission(&App());
    const int adoptedBefore = Level->AdoptedCount();
    for (int kind = 0; kind < 10; ++kind) mission.FillPool(kind, 2);
    mission.FillPool(12, 1);
    mission.FillPool(-1, 5);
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
    EXPECT_EQ(mission.PoolCount[12], 1);
    EXPECT_EQ(mission.Pools[12][0], nullptr);
    EXPECT_EQ(Level->ObjectCount, 1) << "pool members wait outside the level";
    EXPECT_EQ(Level->AdoptedCount() - adoptedBefore, 18) << "the level frees the 18 members with itself";

    mission.FillPool(PoolKind::Ghost, 250);
    EXPECT_EQ(mission.PoolCount[PoolKind::Ghost], CampaignMission::PoolSize) << "a pool holds at most 100";
}

TEST_F(MissionTest, TakeFromPoolHandsOutEachMemberOnceThenLogsAndRefuses) {
    CampaignMission mission(&App());
    mission.FillPool(PoolKind::Leprechaun, 2);
    Character* first = mission.TakeFromPool(PoolKind::Leprechaun);
    Character* second = mission.TakeFromPool(PoolKind::Leprechaun);
    EXPECT_EQ(first, mission.Pools[PoolKind::Leprechaun][0]);
    EXPECT_EQ(second, mission.Pools[PoolKind::Leprechaun][1]);
    EXPECT_EQ(ReadLog().find("Critical Object Error"), std::string::npos);

    EXPECT_EQ(mission.TakeFromPool(PoolKind::Leprechaun), nullptr)
        << "the first member is already in play and is not handed out a second time";
    EXPECT_EQ(mission.PoolNext[PoolKind::Leprechaun], 2);
    EXPECT_NE(ReadLog().find("Critical Object Error\n3\n"), std::string::npos) << ReadLog();
    EXPECT_EQ(mission.TakeFromPool(PoolKind::Witch), nullptr) << "a pool never filled";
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
        EXPECT_FLOAT_EQ(member->Placement.position.y, 10.0f);
        EXPECT_GE(member->Placement.position.x, 133.0f);
        EXPECT_LE(member->Placement.position.x, 152.0f);
        EXPECT_GE(member->Placement.position.z, 302.0f);
        EXPECT_LE(member->Placement.position.z, 321.0f);
    }
    EXPECT_FALSE(objective.IsMet());

    mission.SpawnGroup(10.0f, 10.0f, PoolKind::Witch, 2, nullptr);
    EXPECT_EQ(Level->ObjectCount, 7);
    EXPECT_FALSE(mission.Pools[PoolKind::Witch][0]->MissionTarget) << "a free group is no target";
    EXPECT_EQ(objective.Count, 4);

    mission.SpawnGroup(10.0f, 10.0f, PoolKind::Pumpkin, 5, &objective);
    EXPECT_EQ(objective.Count, 6) << "a used-up pool places no more";
    EXPECT_EQ(Level->ObjectCount, 9);
}

TEST_F(MissionTest, StepActionsSetTheObjectivesTheScriptsWaitFor) {
    CampaignMission mission(&App());
    mission.Start();
    if (mission.BookPage == nullptr) {
        mission.BookPage = NewItem();  // the level's item maker is not in this tree yet
        mission.BookPage->MissionTarget = true;
    }

    mission.PlaceMasterWitch(2, 379.0f, 7.0f, 359.0f);
    KillAllObjective* kill = dynamic_cast<KillAllObjective*>(mission.Objective);
    ASSERT_NE(kill, nullptr);
    ASSERT_EQ(kill->Count, 1);
    EXPECT_EQ(kill->Targets[0], mission.MasterWitches[2]);
    EXPECT_TRUE(mission.MasterWitches[2]->MissionTarget);
    EXPECT_FLOAT_EQ(mission.MasterWitches[2]->Placement.position.x, 379.0f);
    EXPECT_FLOAT_EQ(mission.MasterWitches[2]->Placement.position.y, 7.0f);
    EXPECT_EQ(Level->ObjectCount, 2);

    mission.PlacePage(379.0f, 359.0f);
    CollectAllObjective* collect = dynamic_cast<CollectAllObjective*>(mission.Objective);
    ASSERT_NE(collect, nullptr);
    ASSERT_EQ(collect->Count, 1);
    EXPECT_EQ(collect->Items[0], mission.BookPage);
    EXPECT_EQ(Level->PickupCount, 1);
    EXPECT_FLOAT_EQ(mission.BookPage->Placement.position.x, 379.0f);
    EXPECT_FLOAT_EQ(mission.BookPage->Placement.position.z, 359.0f);

    mission.StartPoint.Set(171.0f, 7.0f, 175.0f);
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

    mission.Step = 7;
    SystemClock::AdvanceFake(1234);
    const std::uint32_t now = GameClock::Now();
    mission.Finish();
    EXPECT_EQ(mission.Step, 8);
    EXPECT_TRUE(mission.AccomplishedFirst);
    EXPECT_TRUE(mission.AccomplishedSecond);
    EXPECT_EQ(App().EndTime, now + 5000u);
}

TEST_F(MissionTest, StepReadyTestsTheObjectiveEveryFrameButRunsOnlyWaitingSteps) {
    CampaignMission mission(&App());
    EXPECT_FALSE(mission.StepReady(3)) << "no objective";
    AlliesUnhurtObjective* allies = new AlliesUnhurtObjective(&App());
    mission.SetObjective(allies);
    Building* ally = NewAlly();
    ally->Health = 1.0f;
    const int cases[][2] = {{0, 0}, {1, 1}, {3, 1}, {4, 0}};
    for (const auto& c : cases) {
        mission.Step = c[0];
        allies->HurtCount = 99;
        EXPECT_FALSE(mission.StepReady(3)) << "unmet at step " << c[0];
        EXPECT_EQ(allies->HurtCount, 1) << "tested at step " << c[0];
        ally->Health = ally->MaxHealth;
        EXPECT_EQ(mission.StepReady(3), c[1] == 1) << "met at step " << c[0];
        ally->Health = 1.0f;
    }
}

}  // namespace
