// Missions 3, 4 and 5 played step by step on the null backends: each objective is met directly (targets'
// health to 0, items taken, the player moved to the point) and the master's lines, rewards, bursts, the
// next objectives and the accomplished end are checked after every step.
#include "engine/GameClock.h"
#include "engine/Language.h"
#include "engine/Log.h"
#include "engine/ModelInstance.h"
#include "game/Mission.h"
#include "game/Mission01.h"
#include "game/Mission02.h"
#include "game/Mission03.h"
#include "game/Mission04.h"
#include "game/Mission05.h"
#include "game/MyEngine.h"
#include "platform/SystemClock.h"
#include "tests/support/WorldHarness.h"
#include "world/Character.h"
#include "world/EnemyKinds.h"
#include "world/Item.h"
#include "world/Player.h"

#include <gtest/gtest.h>

#include "platform/Random.h"
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives campaign missions through their scripts and checks what each step produces. The fixture
// sets up a fake system clock, a fixed language and random seed, and a Player registered on the
// harness's engine. Play runs a table of StepCase rows in order. For each row, an Update with the
// objective unmet must change nothing. Satisfy then meets the objective and a second Update must
// advance the step with the listed master lines, reward and burst, after which CheckObjective
// inspects the new objective. Master lines are picked out of App().Messages by MasterColour, so
// MessageCount is emptied before each call whose lines are compared. The MissionTexts tests read
// the text tables directly and use no fixture.
constexpr std::uint32_t MasterColour = 0xFFFFFFFFu;

// Which kind of objective a step leaves behind. ReachStart also requires the target to equal the
// start point, ReachFaery checks only the kind, and Finished checks nothing.
enum class Next { KillAll, CollectAll, ReachStart, ReachFaery, Finished };

// One step of a script: the records the master speaks, the experience handed out, the start point's burst,
// and what the following objective asks for (targets or items listed).
struct StepCase {
    // The mission's Step before this row runs; after the satisfying Update it must be Step + 1, so
    // rows must count up from 1 without gaps.
    int Step;
    // Indices into the mission's text table in the order they must be spoken; compared as English
    // lines with the "Master:'" prefix.
    std::vector<int> Texts;
    // Expected change of TotalExperience across the satisfying Update, e.g. 100 for a wave step, 0
    // for most others.
    int Reward;
    // Expected App().StartBurst after the step; Play clears the flag before each row, so true
    // means this step set it.
    bool Burst;
    Next Then;
    // Targets or items the next objective must list; only read for KillAll and CollectAll, so the
    // other rows carry 0.
    int Count;
};

// True only when this exact pointer is among the first ObjectCount entries of the level; a linear
// search by identity, not by value.
bool IsLive(const Level* level, const SceneObject* object) {
    for (int i = 0; i < level->ObjectCount; ++i)
        if (level->Objects[i] == object)
            return true;
    return false;
}

// Same identity search over the level's first PickupCount pickups.
bool IsLivePickup(const Level* level, const Pickup* pickup) {
    for (int i = 0; i < level->PickupCount; ++i)
        if (level->Pickups[i] == pickup)
            return true;
    return false;
}

class MissionPlay : public ::testing::Test {
protected:
    // The fake clock is installed before GameClock::Start so game time starts from it, and the
    // fixed seed makes random placements repeat on every run. Language 1 is the one whose lines
    // Expected builds from the English column.
    MissionPlay() {
        SystemClock::UseFake(100000);
        GameClock::Start();
        SetLanguage(1);
        SeedRandom(11);
        App().MessageLogEcho = false;
        Hero = std::make_unique<Player>(&App());
        App().Player = Hero.get();
        Away();
    }

    // Clears the engine's non-owning pointer to Hero before the member unique_ptr destroys the
    // player, then puts the real clock back.
    ~MissionPlay() override {
        App().Player = nullptr;
        SystemClock::UseReal();
    }

    MyEngine& App() { return Harness.App; }
    GameLevel* Level() { return Harness.Level; }

    // The player somewhere far from every point a script names.
    void Away() { Hero->Placement.position.Set(40.0f, 10.0f, 40.0f); }

    // Folds level and experience into one number so a reward is measured as a single difference,
    // e.g. level 2 with 30 experience counts as 2 * StartPointsPerLevel + 30.
    int TotalExperience() const { return Hero->Level * Player::StartPointsPerLevel + Hero->Experience; }

    // The master's lines added since the message list was last emptied.
    std::vector<std::string> MasterLines() {
        // Keeps list order and skips any message of another colour, so only the master's lines are
        // compared.
        std::vector<std::string> lines;
        for (int i = 0; i < App().MessageCount; ++i)
            if (App().Messages[i].Colour == MasterColour)
                lines.emplace_back(App().Messages[i].Text);
        return lines;
    }

    // Builds the lines the master should have spoken, in record order, from the English column
    // with the same prefix the messages carry.
    static std::vector<std::string> Expected(const LocalText* table, const std::vector<int>& records) {
        std::vector<std::string> lines;
        for (int record : records)
            lines.push_back(std::string("Master:'") + table[record].English + "'");
        return lines;
    }

    // Meets the waiting objective directly.
    void Satisfy(GameMission& mission) {
        // dynamic_cast yields null on a null or other objective, so then nothing is changed and
        // the next Update must decide on its own. Killing sets every listed target's health to 0,
        // and collecting marks each item as no longer in the level.
        if (auto* kill = dynamic_cast<KillAllObjective*>(mission.Objective)) {
            for (int i = 0; i < kill->Count; ++i)
                kill->Targets[i]->Health = 0.0f;
        } else if (auto* collect = dynamic_cast<CollectAllObjective*>(mission.Objective)) {
            for (int i = 0; i < collect->Count; ++i)
                collect->Items[i]->InLevel = false;
        } else if (auto* reach = dynamic_cast<ReachPointObjective*>(mission.Objective)) {
            // Copies the target exactly, so whatever distance the objective allows is met.
            Hero->Placement.position = reach->Target;
        }
    }

    // The objective a step has just set asks for what the case says, and what it lists is in play.
    void CheckObjective(const CampaignMission& mission, Next then, int count) {
        // ASSERT failures here return only from this helper; Play goes on with the remaining
        // checks of the row.
        switch (then) {
        case Next::KillAll: {
            auto* kill = dynamic_cast<KillAllObjective*>(mission.Objective);
            ASSERT_NE(kill, nullptr);
            EXPECT_EQ(kill->Count, count);
            for (int i = 0; i < kill->Count; ++i) {
                // Every target must be a Character flagged as a mission target, alive and present
                // in the level, i.e. actually put into play by the step.
                auto* target = dynamic_cast<Character*>(kill->Targets[i]);
                ASSERT_NE(target, nullptr);
                EXPECT_TRUE(target->MissionTarget);
                EXPECT_GT(target->Health, 0.0f);
                EXPECT_TRUE(IsLive(Level(), target));
            }
            break;
        }
        case Next::CollectAll: {
            auto* collect = dynamic_cast<CollectAllObjective*>(mission.Objective);
            ASSERT_NE(collect, nullptr);
            EXPECT_EQ(collect->Count, count);
            for (int i = 0; i < collect->Count; ++i) {
                // Every listed item must be a flagged Item still in the level, so it can be taken.
                auto* item = dynamic_cast<Item*>(collect->Items[i]);
                ASSERT_NE(item, nullptr);
                EXPECT_TRUE(item->MissionTarget);
                EXPECT_TRUE(item->InLevel);
            }
            break;
        }
        case Next::ReachStart: {
            auto* reach = dynamic_cast<ReachPointObjective*>(mission.Objective);
            ASSERT_NE(reach, nullptr);
            // Compared per coordinate with float tolerance, which only holds if the objective's
            // target was set from the mission's own start point.
            EXPECT_FLOAT_EQ(reach->Target.x, mission.StartPoint.x);
            EXPECT_FLOAT_EQ(reach->Target.y, mission.StartPoint.y);
            EXPECT_FLOAT_EQ(reach->Target.z, mission.StartPoint.z);
            break;
        }
        case Next::ReachFaery:
            // The meeting point itself is checked in the Mission04 faery test.
            EXPECT_NE(dynamic_cast<ReachPointObjective*>(mission.Objective), nullptr);
            break;
        case Next::Finished:
            break;
        }
    }

    // Start, then every step of the table in turn; the script must wait while its objective is unmet, run the
    // step in the frame it is met and stay silent after the last one.
    void Play(CampaignMission& mission, const LocalText* table, int stepCount, Next first, int firstCount,
              const std::vector<StepCase>& steps) {
        // Emptied first so only the lines of Start are compared; Start must speak records 0, 1 and
        // 2 and set step 1.
        App().MessageCount = 0;
        mission.Start();
        EXPECT_EQ(mission.Step, 1);
        EXPECT_EQ(MasterLines(), Expected(table, {0, 1, 2}));
        CheckObjective(mission, first, firstCount);
        // The table must cover every step the mission declares, so no step goes unchecked.
        ASSERT_EQ(static_cast<int>(steps.size()), stepCount);

        for (const StepCase& c : steps) {
            SCOPED_TRACE("step " + std::to_string(c.Step));
            ASSERT_EQ(mission.Step, c.Step);
            App().MessageCount = 0;
            App().StartBurst = false;
            // The player is away and nothing is killed or taken, so this Update must neither
            // advance nor speak.
            mission.Update();
            EXPECT_EQ(mission.Step, c.Step) << "ran before its objective was met";
            EXPECT_TRUE(MasterLines().empty());

            // Taken after the waiting Update, so only experience given by the satisfying step is
            // counted.
            const int before = TotalExperience();
            Satisfy(mission);
            mission.Update();
            EXPECT_EQ(mission.Step, c.Step + 1);
            EXPECT_EQ(MasterLines(), Expected(table, c.Texts));
            EXPECT_EQ(TotalExperience() - before, c.Reward);
            EXPECT_EQ(App().StartBurst, c.Burst);
            CheckObjective(mission, c.Then, c.Count);
            // Until the last row, neither the accomplished flag nor an end time may be set.
            if (c.Then != Next::Finished) {
                EXPECT_FALSE(mission.AccomplishedFirst);
                EXPECT_EQ(App().EndTime, 0u);
            }
            // Moved away so the next row's waiting check is not met by the player still standing
            // on the previous target, e.g. a ReachStart followed by another ReachStart.
            Away();
        }

        EXPECT_TRUE(mission.AccomplishedFirst);
        EXPECT_TRUE(mission.AccomplishedSecond);
        // Compared exactly, so game time must not move between the last step and this line.
        EXPECT_EQ(App().EndTime, GameClock::Now() + 5000u);
        EXPECT_EQ(mission.Step, stepCount + 1);

        // The last objective stays met; the script says nothing more.
        App().MessageCount = 0;
        // With the last objective met again, two more Updates must neither advance nor speak.
        Satisfy(mission);
        mission.Update();
        mission.Update();
        EXPECT_EQ(mission.Step, stepCount + 1);
        EXPECT_TRUE(MasterLines().empty());
    }

    WorldHarness Harness;
    // Owned by the fixture; App().Player only points at it.
    std::unique_ptr<Player> Hero;
};

using N = Next;

// Before Start the mission must already know its start point, weather flags and pool sizes, and
// its faeries must exist as Faery pickups that are not yet in the level.
TEST_F(MissionPlay, Mission03ToTheEnd) {
    ASSERT_TRUE(Harness.Started);
    auto mission = std::make_unique<Mission03>(&App());
    EXPECT_FLOAT_EQ(mission->StartPoint.x, 254.0f);
    EXPECT_FLOAT_EQ(mission->StartPoint.y, 3.0f);
    EXPECT_FLOAT_EQ(mission->StartPoint.z, 286.0f);
    EXPECT_FALSE(mission->Rain);
    EXPECT_FALSE(mission->Storm);
    EXPECT_EQ(mission->PoolCount[PoolKind::Witch], 27);
    EXPECT_EQ(mission->PoolCount[PoolKind::Skull], 18);
    EXPECT_EQ(mission->PoolCount[PoolKind::Ghost], 13);
    EXPECT_EQ(mission->PoolCount[PoolKind::FlyingGoblin], 5);
    EXPECT_EQ(mission->PoolCount[PoolKind::GoblinTurret], 5);
    for (Item* faery : mission->Faeries) {
        ASSERT_NE(faery, nullptr);
        EXPECT_EQ(faery->ItemKind, PickupKind::Faery);
        EXPECT_FALSE(IsLivePickup(Level(), faery));
    }

    const std::vector<StepCase> steps = {
        {1, {3, 4, 5}, 0, true, N::KillAll, 1},
        {2, {6, 7}, 0, false, N::CollectAll, 1},
        {3, {8, 9}, 0, true, N::ReachStart, 0},
        {4, {10, 11, 12, 13}, 100, true, N::KillAll, 10},
        {5, {14, 15}, 0, true, N::KillAll, 1},
        {6, {16, 17}, 0, false, N::CollectAll, 1},
        {7, {18}, 0, false, N::ReachStart, 0},
        {8, {19, 20, 21}, 100, true, N::KillAll, 12},
        {9, {22, 23, 24}, 0, false, N::KillAll, 1},
        {10, {25, 26}, 0, false, N::CollectAll, 1},
        {11, {27, 28}, 0, false, N::ReachStart, 0},
        {12, {29, 30, 31}, 100, true, N::KillAll, 8},
        {13, {32, 33, 34, 35}, 0, true, N::KillAll, 1},
        {14, {36}, 0, false, N::CollectAll, 1},
        {15, {37}, 0, false, N::ReachStart, 0},
        {16, {38, 39, 40, 41}, 100, true, N::CollectAll, 4},
        {17, {42}, 0, false, N::ReachStart, 0},
        {18, {43, 44}, 50, true, N::KillAll, 1},
        {19, {45}, 0, false, N::CollectAll, 1},
        {20, {46}, 0, false, N::ReachStart, 0},
        {21, {47, 48}, 100, true, N::KillAll, 10},
        {22, {49, 50}, 0, false, N::KillAll, 1},
        {23, {51}, 0, true, N::CollectAll, 1},
        {24, {52}, 0, false, N::ReachStart, 0},
        {25, {53, 54, 55, 56}, 100, true, N::KillAll, 10},
        {26, {57}, 0, false, N::KillAll, 1},
        {27, {61}, 0, true, N::CollectAll, 1},
        {28, {62}, 0, false, N::ReachStart, 0},
        {29, {63, 64}, 0, true, N::Finished, 0},
    };
    // Start leaves a kill objective with ten targets before the first row runs.
    Play(*mission, Mission03::Texts, Mission03::StepCount, N::KillAll, 10, steps);

    // Every pool is used up exactly; the fifth faery never comes out.
    for (int kind : {PoolKind::Witch, PoolKind::Skull, PoolKind::Ghost, PoolKind::FlyingGoblin,
                     PoolKind::GoblinTurret})
        EXPECT_EQ(mission->PoolNext[kind], mission->PoolCount[kind]) << "kind " << kind;
    EXPECT_FALSE(IsLivePickup(Level(), mission->Faeries[4]));
    // All master witches are still in the level after the end.
    for (int i = 0; i < CampaignMission::MasterWitchCount; ++i)
        EXPECT_TRUE(IsLive(Level(), mission->MasterWitches[i])) << "master witch " << i;
}

// Stops with step 16 next, then runs it: the step that puts the four faeries out.
TEST_F(MissionPlay, Mission03FaeriesComeOutWithTwoFreeWitchesEach) {
    ASSERT_TRUE(Harness.Started);
    auto mission = std::make_unique<Mission03>(&App());
    mission->Start();
    // Each pass meets the current objective and runs one step; Away keeps the next reach objective
    // from being met in advance.
    while (mission->Step < 16) {
        Satisfy(*mission);
        mission->Update();
        Away();
    }
    const int witchesBefore = mission->PoolNext[PoolKind::Witch];
    Satisfy(*mission);
    mission->Update();
    ASSERT_EQ(mission->Step, 17);
    // Eight witches drawn by one step: two for each of the four faeries.
    EXPECT_EQ(mission->PoolNext[PoolKind::Witch] - witchesBefore, 8);

    // Expected faery positions in Faeries order, as x and z.
    const float places[4][2] = {{138.0f, 324.0f}, {254.0f, 209.0f}, {130.0f, 153.0f}, {113.0f, 278.0f}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("faery " + std::to_string(i));
        Item* faery = mission->Faeries[i];
        EXPECT_TRUE(IsLivePickup(Level(), faery));
        EXPECT_FLOAT_EQ(faery->Placement.position.x, places[i][0]);
        EXPECT_FLOAT_EQ(faery->Placement.position.z, places[i][1]);
        // Its two guards stand around the faery, attack, but are nobody's target.
        for (int g = 0; g < 2; ++g) {
            // Guards are drawn from the pool in faery order, two at a time, e.g. faery 2 gets
            // witches witchesBefore + 4 and + 5.
            Character* guard = mission->Pools[PoolKind::Witch][witchesBefore + 2 * i + g];
            EXPECT_TRUE(IsLive(Level(), guard));
            EXPECT_FALSE(guard->MissionTarget);
            // The allowed box runs from 10 below to 9 above the faery on both axes.
            EXPECT_GE(guard->Placement.position.x, places[i][0] - 10.0f);
            EXPECT_LE(guard->Placement.position.x, places[i][0] + 9.0f);
            EXPECT_GE(guard->Placement.position.z, places[i][1] - 10.0f);
            EXPECT_LE(guard->Placement.position.z, places[i][1] + 9.0f);
        }
    }

    // The faeries alone are waited for: the guards live on.
    Satisfy(*mission);
    // Only the four faeries were marked taken, so step 17 running here shows the guards were never
    // part of the objective.
    mission->Update();
    EXPECT_EQ(mission->Step, 18);
    EXPECT_GT(mission->Pools[PoolKind::Witch][witchesBefore]->Health, 0.0f);
}

// Checks start point, pool sizes and the frogs and pots of gold before Start.
TEST_F(MissionPlay, Mission04ToTheEnd) {
    ASSERT_TRUE(Harness.Started);
    auto mission = std::make_unique<Mission04>(&App());
    EXPECT_FLOAT_EQ(mission->StartPoint.x, 249.0f);
    EXPECT_FLOAT_EQ(mission->StartPoint.y, 5.0f);
    EXPECT_FLOAT_EQ(mission->StartPoint.z, 214.0f);
    EXPECT_EQ(mission->PoolCount[PoolKind::Witch], 37);
    EXPECT_EQ(mission->PoolCount[PoolKind::Leprechaun], 4);
    EXPECT_EQ(mission->PoolCount[PoolKind::FlyingGoblin], 15);
    EXPECT_EQ(mission->PoolCount[PoolKind::Dragon], 3);
    EXPECT_EQ(mission->PoolCount[PoolKind::GoblinTurret], 8);
    EXPECT_EQ(mission->PoolCount[PoolKind::Ghost], 10);
    for (Item* frog : mission->Frogs) {
        ASSERT_NE(frog, nullptr);
        EXPECT_EQ(frog->ItemKind, PickupKind::Frog);
    }
    for (Item* pot : mission->Pots) {
        ASSERT_NE(pot, nullptr);
        EXPECT_EQ(pot->ItemKind, PickupKind::PotOfGold);
    }

    const std::vector<StepCase> steps = {
        {1, {3, 4, 5}, 0, true, N::KillAll, 1},
        {2, {6, 7}, 0, false, N::CollectAll, 1},
        {3, {8}, 0, true, N::ReachStart, 0},
        {4, {9, 10, 11}, 100, true, N::KillAll, 5},
        {5, {12, 13, 14}, 0, true, N::KillAll, 1},
        {6, {15, 16}, 0, false, N::CollectAll, 1},
        {7, {17}, 0, false, N::ReachStart, 0},
        {8, {18, 19, 20}, 100, true, N::CollectAll, 3},
        {9, {21}, 0, false, N::ReachStart, 0},
        {10, {23, 24, 25, 26}, 100, false, N::KillAll, 1},
        {11, {27, 28}, 0, false, N::CollectAll, 1},
        {12, {29}, 0, false, N::ReachStart, 0},
        {13, {30, 31, 32, 33, 34}, 100, true, N::KillAll, 12},
        {14, {35}, 0, true, N::KillAll, 1},
        {15, {36, 37}, 0, false, N::CollectAll, 1},
        {16, {38}, 0, false, N::ReachStart, 0},
        {17, {39, 40, 41, 42}, 100, true, N::KillAll, 10},
        {18, {43, 44}, 0, true, N::KillAll, 3},
        {19, {45, 46, 47}, 0, true, N::KillAll, 6},
        {20, {48, 49}, 0, false, N::KillAll, 1},
        {21, {50}, 0, false, N::CollectAll, 1},
        {22, {51}, 0, false, N::ReachStart, 0},
        {23, {52, 53, 54}, 100, true, N::CollectAll, 4},
        {24, {55}, 0, false, N::ReachFaery, 0},
        {25, {56, 57, 58}, 0, false, N::KillAll, 1},
        {26, {59}, 0, true, N::CollectAll, 1},
        {27, {60}, 0, false, N::ReachStart, 0},
        {28, {61, 62, 63}, 100, true, N::KillAll, 5},
        {29, {64, 65}, 0, true, N::KillAll, 5},
        {30, {66, 67, 68}, 0, true, N::KillAll, 3},
        {31, {69, 70}, 0, false, N::KillAll, 1},
        {32, {71}, 0, true, N::CollectAll, 1},
        {33, {72}, 0, false, N::ReachStart, 0},
        {34, {73, 74}, 0, false, N::Finished, 0},
    };
    // Start leaves a kill objective with ten targets.
    Play(*mission, Mission04::Texts, Mission04::StepCount, N::KillAll, 10, steps);

    // Only 34 of the 37 witches are drawn over the whole script; every other kind is used up.
    EXPECT_EQ(mission->PoolNext[PoolKind::Witch], 34);
    for (int kind : {PoolKind::Leprechaun, PoolKind::FlyingGoblin, PoolKind::Dragon, PoolKind::GoblinTurret,
                     PoolKind::Ghost})
        EXPECT_EQ(mission->PoolNext[kind], mission->PoolCount[kind]) << "kind " << kind;
    // The faery stays in the level to the end.
    EXPECT_TRUE(IsLive(Level(), mission->Faery));
}

// The faery is built with the mission but is not in the level before her step; she is
// invulnerable, friendly and shown with the faery map icon.
TEST_F(MissionPlay, Mission04LeprechaunsCarryTheGoldAndTheFaeryIsMetWhereSheStands) {
    ASSERT_TRUE(Harness.Started);
    auto mission = std::make_unique<Mission04>(&App());
    Character* faery = mission->Faery;
    ASSERT_NE(faery, nullptr);
    EXPECT_TRUE(faery->Invulnerable);
    EXPECT_EQ(faery->MapIcon, App().FaeryIconTexture);
    EXPECT_STREQ(faery->ModelFile, "fee.3do");
    EXPECT_FLOAT_EQ(faery->Scale, 0.2f);
    EXPECT_EQ(faery->Team, Character::TeamFriends);
    EXPECT_FALSE(IsLive(Level(), faery));

    LogRestart();
    mission->Start();
    // Advances until step 23 is next; the Satisfy and Update below run it and leave the gold
    // objective.
    while (mission->Step < 23) {
        Satisfy(*mission);
        mission->Update();
        Away();
    }
    Satisfy(*mission);
    mission->Update();
    ASSERT_EQ(mission->Step, 24);

    // Each leprechaun is in play and carries its pot; the pots are not in the level yet.
    auto* gold = dynamic_cast<CollectAllObjective*>(mission->Objective);
    ASSERT_NE(gold, nullptr);
    ASSERT_EQ(gold->Count, 4);
    const float places[4][2] = {{426.0f, 237.0f}, {431.0f, 238.0f}, {438.0f, 235.0f}, {434.0f, 246.0f}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("leprechaun " + std::to_string(i));
        Character* leprechaun = mission->Pools[PoolKind::Leprechaun][i];
        EXPECT_TRUE(IsLive(Level(), leprechaun));
        EXPECT_TRUE(leprechaun->MissionTarget);
        EXPECT_FLOAT_EQ(leprechaun->Placement.position.x, places[i][0]);
        EXPECT_FLOAT_EQ(leprechaun->Placement.position.y, 10.0f);
        EXPECT_FLOAT_EQ(leprechaun->Placement.position.z, places[i][1]);
        // The carried item and the objective item are the same pot pointer, in the same order as
        // Pots.
        EXPECT_EQ(leprechaun->CarriedItem, mission->Pots[i]);
        EXPECT_EQ(gold->Items[i], mission->Pots[i]);
        EXPECT_TRUE(mission->Pots[i]->MissionTarget);
        EXPECT_FALSE(IsLivePickup(Level(), mission->Pots[i]));
    }
    // Only four of the five pots belong to this objective.
    EXPECT_FALSE(mission->Pots[4]->MissionTarget);

    // The gold taken: the faery comes out with five free witches, and the player must fly to her.
    const int witchesBefore = mission->PoolNext[PoolKind::Witch];
    // Set before the step so that the later meeting step can be seen taking the pots away.
    Hero->Pots = 4;
    Satisfy(*mission);
    mission->Update();
    ASSERT_EQ(mission->Step, 25);
    // Step 24 draws five witches and puts the faery into the level.
    EXPECT_EQ(mission->PoolNext[PoolKind::Witch] - witchesBefore, 5);
    EXPECT_TRUE(IsLive(Level(), faery));
    auto* meeting = dynamic_cast<ReachPointObjective*>(mission->Objective);
    ASSERT_NE(meeting, nullptr);
    EXPECT_FLOAT_EQ(meeting->Target.x, 274.0f);
    EXPECT_FLOAT_EQ(meeting->Target.y, 7.0f);
    EXPECT_FLOAT_EQ(meeting->Target.z, 435.0f);
    // A copy: the faery moving later does not move the meeting point.
    faery->Placement.position.Set(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(meeting->Target.x, 274.0f);

    // Back at the master's start point is not enough.
    Hero->Placement.position = mission->StartPoint;
    mission->Update();
    EXPECT_EQ(mission->Step, 25);
    // 1.5 units off the target along z is still close enough for the step to run.
    Hero->Placement.position.Set(274.0f, 7.0f, 436.5f);
    mission->Update();
    EXPECT_EQ(mission->Step, 26);
    // Step 25 empties the player's pot count.
    EXPECT_EQ(Hero->Pots, 0);
}

// Checks start point and pool sizes, the master witch pool included, before Start.
TEST_F(MissionPlay, Mission05ToTheEnd) {
    ASSERT_TRUE(Harness.Started);
    auto mission = std::make_unique<Mission05>(&App());
    EXPECT_FLOAT_EQ(mission->StartPoint.x, 249.0f);
    EXPECT_FLOAT_EQ(mission->StartPoint.y, 11.0f);
    EXPECT_FLOAT_EQ(mission->StartPoint.z, 266.6f);
    EXPECT_EQ(mission->PoolCount[PoolKind::Witch], 20);
    EXPECT_EQ(mission->PoolCount[PoolKind::FlyingGoblin], 17);
    EXPECT_EQ(mission->PoolCount[PoolKind::Dragon], 19);
    EXPECT_EQ(mission->PoolCount[PoolKind::GoblinTurret], 12);
    EXPECT_EQ(mission->PoolCount[PoolKind::MasterWitch], 9);

    const std::vector<StepCase> steps = {
        {1, {3, 4}, 0, false, N::CollectAll, 1},
        {2, {5}, 0, true, N::ReachStart, 0},
        {3, {6, 7, 8}, 100, true, N::KillAll, 1},
        {4, {9, 10}, 0, false, N::CollectAll, 1},
        {5, {11}, 0, true, N::ReachStart, 0},
        {6, {12, 13, 14}, 100, true, N::KillAll, 9},
        {7, {16, 17}, 0, false, N::CollectAll, 1},
        {8, {18}, 0, true, N::ReachStart, 0},
        {9, {19, 20}, 100, true, N::KillAll, 1},
        {10, {21, 22}, 0, false, N::CollectAll, 1},
        {11, {23}, 0, true, N::ReachStart, 0},
        {12, {24, 25, 26}, 100, true, N::KillAll, 3},
        {13, {27, 28}, 0, false, N::KillAll, 1},
        {14, {29, 30}, 0, false, N::CollectAll, 1},
        {15, {31}, 0, false, N::ReachStart, 0},
        {16, {32, 33, 34, 35}, 100, true, N::KillAll, 8},
        {17, {36}, 0, true, N::KillAll, 1},
        {18, {37, 38}, 0, false, N::CollectAll, 1},
        {19, {39}, 0, false, N::ReachStart, 0},
        {20, {40, 41, 42, 43}, 100, true, N::KillAll, 8},
        {21, {44}, 0, false, N::CollectAll, 2},
        {22, {45}, 0, true, N::ReachStart, 0},
        {23, {46, 47}, 100, true, N::KillAll, 1},
        {24, {48}, 0, false, N::CollectAll, 1},
        {25, {49}, 0, false, N::ReachStart, 0},
        {26, {50, 51, 52, 53}, 100, true, N::KillAll, 6},
        {27, {54}, 0, false, N::CollectAll, 1},
        {28, {55}, 0, true, N::ReachStart, 0},
        {29, {46, 47}, 0, true, N::KillAll, 1},
        {30, {58}, 0, true, N::CollectAll, 1},
        {31, {59}, 0, false, N::ReachStart, 0},
        {32, {60, 61, 62}, 100, true, N::KillAll, 10},
        {33, {63, 64, 65, 66}, 0, false, N::KillAll, 3},
        {34, {67, 68}, 0, true, N::CollectAll, 1},
        {35, {69}, 0, false, N::ReachStart, 0},
        {36, {70}, 0, false, N::Finished, 0},
    };
    // Start leaves a kill objective with eight targets.
    Play(*mission, Mission05::Texts, Mission05::StepCount, N::KillAll, 8, steps);

    // Pools are drawn only in part: 6 of 20 witches, 17 of 19 dragons and 3 of 9 master witches,
    // while goblins and turrets are used up.
    EXPECT_EQ(mission->PoolNext[PoolKind::Witch], 6);
    EXPECT_EQ(mission->PoolNext[PoolKind::FlyingGoblin], 17);
    EXPECT_EQ(mission->PoolNext[PoolKind::Dragon], 17);
    EXPECT_EQ(mission->PoolNext[PoolKind::GoblinTurret], 12);
    EXPECT_EQ(mission->PoolNext[PoolKind::MasterWitch], 3);
    // Master witches 0 to 5 remain in the level and number 6 never enters it.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(IsLive(Level(), mission->MasterWitches[i])) << "master witch " << i;
    EXPECT_FALSE(IsLive(Level(), mission->MasterWitches[6]));
}

TEST_F(MissionPlay, Mission05FaeriesComeOutWhereTheirGuardsWere) {
    ASSERT_TRUE(Harness.Started);
    auto mission = std::make_unique<Mission05>(&App());
    mission->Start();
    // One row per step that puts faeries out; X and Z entries beyond Count are not read.
    struct Place {
        int Step;       // the step that puts the faeries out
        int First;      // the first faery it puts out
        int Count;
        float X[2];
        float Z[2];
    };
    // Rows must be in rising step order, since the loop only moves forward. For example, step 21
    // puts faeries 2 and 3 out at (238, 96) and (246, 90).
    const Place places[] = {
        {1, 0, 1, {79.0f, 0.0f}, {132.0f, 0.0f}},
        {7, 1, 1, {145.0f, 0.0f}, {333.0f, 0.0f}},
        {21, 2, 2, {238.0f, 246.0f}, {96.0f, 90.0f}},
        {27, 4, 1, {385.0f, 144.0f}, {144.0f, 0.0f}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE("step " + std::to_string(p.Step));
        while (mission->Step < p.Step) {
            Satisfy(*mission);
            mission->Update();
            Away();
        }
        Satisfy(*mission);
        mission->Update();
        // Running p.Step must leave a collect objective naming exactly the faeries that step put
        // out, in Faeries order.
        ASSERT_EQ(mission->Step, p.Step + 1);
        auto* collect = dynamic_cast<CollectAllObjective*>(mission->Objective);
        ASSERT_NE(collect, nullptr);
        ASSERT_EQ(collect->Count, p.Count);
        for (int k = 0; k < p.Count; ++k) {
            Item* faery = mission->Faeries[p.First + k];
            EXPECT_EQ(collect->Items[k], faery);
            EXPECT_TRUE(IsLivePickup(Level(), faery));
            EXPECT_TRUE(faery->MissionTarget);
            EXPECT_FLOAT_EQ(faery->Placement.position.x, p.X[k]);
            EXPECT_FLOAT_EQ(faery->Placement.position.z, p.Z[k]);
        }
    }
}

// Runs until step 34 is next, so step 33 has set the objective against the high witches.
TEST_F(MissionPlay, Mission05HighWitchesComeFromThePoolAndAllThreeAreWaitedFor) {
    ASSERT_TRUE(Harness.Started);
    auto mission = std::make_unique<Mission05>(&App());
    mission->Start();
    while (mission->Step < 34) {
        Satisfy(*mission);
        mission->Update();
        Away();
    }
    auto* high = dynamic_cast<KillAllObjective*>(mission->Objective);
    ASSERT_NE(high, nullptr);
    ASSERT_EQ(high->Count, 3);
    for (int i = 0; i < 3; ++i) {
        // The targets are the first three entries of the master witch pool, each a MasterWitch
        // placed in a box around x 331 to 350 and z 427 to 446.
        EXPECT_EQ(high->Targets[i], mission->Pools[PoolKind::MasterWitch][i]);
        EXPECT_NE(dynamic_cast<MasterWitch*>(high->Targets[i]), nullptr);
        const Vector& at = high->Targets[i]->Placement.position;
        EXPECT_GE(at.x, 331.0f);
        EXPECT_LE(at.x, 350.0f);
        EXPECT_GE(at.z, 427.0f);
        EXPECT_LE(at.z, 446.0f);
    }
    // Two of three dead must not be enough; the step waits for all listed targets.
    high->Targets[0]->Health = 0.0f;
    high->Targets[1]->Health = 0.0f;
    mission->Update();
    EXPECT_EQ(mission->Step, 34);
    high->Targets[2]->Health = 0.0f;
    mission->Update();
    EXPECT_EQ(mission->Step, 35);
}

// In German the master speaks the German records, with the German prefix.
TEST_F(MissionPlay, InGermanTheMasterSpeaksTheGermanLines) {
    // Language 0 gives German lines with the "Meister:'" prefix; the fixture's constructor sets
    // language 1 again for every test.
    ASSERT_TRUE(Harness.Started);
    SetLanguage(0);
    struct Case {
        std::unique_ptr<CampaignMission> Mission;
        const LocalText* Texts;
    };
    // All three missions are built before any is started, then each is started in turn with the
    // message list emptied.
    Case cases[] = {{std::make_unique<Mission03>(&App()), Mission03::Texts},
                    {std::make_unique<Mission04>(&App()), Mission04::Texts},
                    {std::make_unique<Mission05>(&App()), Mission05::Texts}};
    for (Case& c : cases) {
        App().MessageCount = 0;
        c.Mission->Start();
        const std::vector<std::string> lines = MasterLines();
        ASSERT_EQ(lines.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(lines[i], std::string("Meister:'") + c.Texts[i].German + "'");
        // The last line Start speaks is also stored as the current order.
        EXPECT_EQ(std::string(App().LastOrder), lines[2]);
    }
    SetLanguage(1);
}

// Without a level nothing is put into play and the missions free what they made themselves.
TEST_F(MissionPlay, WithoutALevelTheMissionsStartAndGoQuietly) {
    // With no current level, Start and one step must still run, and destroying the mission must
    // leave the harness level untouched.
    ASSERT_TRUE(Harness.Started);
    App().CurrentLevel = nullptr;
    std::unique_ptr<CampaignMission> missions[] = {std::make_unique<Mission03>(&App()),
                                                   std::make_unique<Mission04>(&App()),
                                                   std::make_unique<Mission05>(&App())};
    for (auto& mission : missions) {
        mission->Start();
        EXPECT_EQ(mission->Step, 1);
        Satisfy(*mission);
        mission->Update();
        EXPECT_EQ(mission->Step, 2);
        mission.reset();
    }
    // The level is restored before the counts are read; both must still be 0, so nothing was added
    // to it.
    App().CurrentLevel = Level();
    EXPECT_EQ(Level()->ObjectCount, 0);
    EXPECT_EQ(Level()->PickupCount, 0);
}

// Every record has all three text pointers, a non-empty German text and an empty French one.
// English may be empty only for the listed records, e.g. records 71 and 72 of Mission05.
TEST(MissionTexts, EveryRecordHasGermanAndEnglishAndAnEmptyThirdLanguage) {
    struct Table {
        const LocalText* Texts;
        int Count;
        std::vector<int> GermanOnly;
    };
    const Table tables[] = {
        {Mission03::Texts, Mission03::TextCount, {}},
        {Mission04::Texts, Mission04::TextCount, {}},
        {Mission05::Texts, Mission05::TextCount, {71, 72}},
    };
    for (const Table& t : tables) {
        for (int i = 0; i < t.Count; ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            const LocalText& text = t.Texts[i];
            ASSERT_NE(text.German, nullptr);
            ASSERT_NE(text.English, nullptr);
            ASSERT_NE(text.French, nullptr);
            EXPECT_GT(std::string(text.German).size(), 0u);
            EXPECT_EQ(std::string(text.French), "");
            bool germanOnly = false;
            // Membership test of i in GermanOnly.
            for (int g : t.GermanOnly)
                germanOnly = germanOnly || g == i;
            EXPECT_EQ(std::string(text.English).empty(), germanOnly);
        }
    }
}

// A German player tells the kinds apart: leprechauns are always "Kobolde", goblins always "Goblins", in every
// record of every mission, and each line that names one kind in English names it in German too.
TEST(MissionTexts, LeprechaunsAndGoblinsHaveAWordEachInGerman) {
    struct Table {
        int Mission;
        const LocalText* Texts;
        int Count;
    };
    const Table tables[] = {
        {1, Mission01::Texts, Mission01::TextCount}, {2, Mission02::Texts, Mission02::TextCount},
        {3, Mission03::Texts, Mission03::TextCount}, {4, Mission04::Texts, Mission04::TextCount},
        {5, Mission05::Texts, Mission05::TextCount},
    };
    // Plain substring search, so compound words such as "Koboldgold" also count.
    auto has = [](const char* text, const char* word) { return std::string(text).find(word) != std::string::npos; };
    std::vector<std::string> leprechaunLines, goblinLines;
    for (const Table& t : tables)
        for (int i = 0; i < t.Count; ++i) {
            const LocalText& text = t.Texts[i];
            const std::string where = "mission " + std::to_string(t.Mission) + " record " + std::to_string(i);
            const bool kobold = has(text.German, "Kobold");
            const bool goblin = has(text.German, "Goblin");
            EXPECT_FALSE(kobold && goblin) << where;
            if (has(text.English, "eprechaun")) {
                EXPECT_TRUE(kobold && !goblin) << where << ": " << text.German;
            }
            if (has(text.English, "oblin")) {
                EXPECT_TRUE(goblin && !kobold) << where << ": " << text.German;
            }
            if (kobold)
                leprechaunLines.push_back(where);
            if (goblin)
                goblinLines.push_back(where);
        }
    // Exact lists in table order, so any new or removed German line using either word must be
    // changed here as well.
    const std::vector<std::string> leprechauns = {"mission 1 record 40", "mission 1 record 41", "mission 4 record 53"};
    const std::vector<std::string> goblins = {
        "mission 3 record 54", "mission 3 record 55", "mission 4 record 10", "mission 4 record 11",
        "mission 4 record 14", "mission 4 record 41", "mission 4 record 44", "mission 4 record 46",
        "mission 5 record 2",  "mission 5 record 15", "mission 5 record 42", "mission 5 record 43",
        "mission 5 record 44"};
    EXPECT_EQ(leprechaunLines, leprechauns);
    EXPECT_EQ(goblinLines, goblins);
}

TEST(MissionTexts, GermanLinesAreSpelledRight) {
    // Each hex escape ends its literal so that following letters such as 'c' are not read as more
    // hex digits of the same escape.
    EXPECT_STREQ(Mission01::Texts[19].German,
                 "Beeil dich zur\xFC" "ckzukommen, solange die H\xE4" "hnchen noch warm sind!");
    EXPECT_STREQ(Mission03::Texts[4].German, "Ich glaube, ich wei\xDF, wer dahintersteckt.");
    EXPECT_STREQ(Mission04::Texts[48].German, "Gut gemacht! Jetzt finde die Meisterhexe, die dahintersteckt.");
    // rfind from position 0 is a starts-with test for this German line.
    EXPECT_EQ(std::string(Mission03::Texts[23].German).rfind("Um sicherzugehen, ", 0), 0u);
}

}  // namespace
