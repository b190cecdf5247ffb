// Missions 3 to 5 inside the application's campaign loop: started by StartLevel at their start points, and
// the fifth played frame by frame through the real frame loop to its end, the save and the end screen.
#include "engine/GameClock.h"
#include "engine/Language.h"
#include "game/Menu.h"
#include "game/Mission.h"
#include "game/Mission03.h"
#include "game/Mission04.h"
#include "game/Mission05.h"
#include "game/MyEngine.h"
#include "game/SaveGame.h"
#include "platform/InputDevice.h"
#include "tests/support/AppHarness.h"
#include "tests/support/SoundFiles.h"
#include "world/GameLevel.h"
#include "world/Item.h"
#include "world/Player.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Starts the application through the harness after writing three wave files under "sounds", gives
// it a Menu and selects language 1, which TearDown sets back to 0. Script reads the running
// mission as a CampaignMission, and Keys queues scripted frames and key taps. Satisfy meets the
// objective the mission is waiting on by zeroing target health, marking items as out of the level
// or moving the player onto the point. The first test starts missions 3 to 5 with StartLevel and
// takes each one down again by hand, mission first and level after. The second queues the frames
// of mission 5 and lets PlayMission run them to the save and the end screen.
class MissionCampaign : public ::testing::Test {
protected:
    void SetUp() override {
        SoundFiles::MakeFolder("sounds");
        SoundFiles::WriteWave("sounds/game.wav", SoundFiles::WaveSpec());
        SoundFiles::WriteWave("sounds/WindLoop Stereo.WAV", SoundFiles::WaveSpec());
        SoundFiles::WriteWave("sounds/GrollenVulkanLevel Loop.WAV", SoundFiles::WaveSpec());
        // A failed start stops SetUp here, before App() dereferences Harness.App to install the
        // menu.
        ASSERT_TRUE(Harness.Start());
        App().Menu = new Menu(&App());
        SetLanguage(1);
    }
    void TearDown() override { SetLanguage(0); }

    MyEngine& App() { return *Harness.App; }
    // The static_cast is unchecked, so every caller relies on the running mission being a
    // CampaignMission; a null mission stays null.
    CampaignMission* Script() { return static_cast<CampaignMission*>(App().Mission); }
    ScriptedInput& Keys() { return Harness.Backends.Script(); }

    // Meets the waiting objective of the running mission directly.
    void Satisfy() {
        GameMission* mission = Script();
        // Before a mission starts and after the campaign frees it, App().Mission is null and
        // Satisfy does nothing.
        if (mission == nullptr)
            return;
        if (auto* kill = dynamic_cast<KillAllObjective*>(mission->Objective)) {
            for (int i = 0; i < kill->Count; ++i)
                kill->Targets[i]->Health = 0.0f;
        } else if (auto* collect = dynamic_cast<CollectAllObjective*>(mission->Objective)) {
            for (int i = 0; i < collect->Count; ++i)
                collect->Items[i]->InLevel = false;
        } else if (auto* reach = dynamic_cast<ReachPointObjective*>(mission->Objective)) {
            App().Player->Placement.position = reach->Target;
        }
    }

    AppHarness Harness;
};

TEST_F(MissionCampaign, StartLevelPutsThePlayerAtEachMissionsStartPoint) {
    struct Case {
        int Mission;
        float X, Y, Z;
        int FirstTargets;
    };
    // Each case gives the mission number, its expected start position and the size of its first
    // kill-all objective; for example, mission 5 starts at (249, 11, 266.6) and waits on 8
    // targets.
    const Case cases[] = {{3, 254.0f, 3.0f, 286.0f, 10}, {4, 249.0f, 5.0f, 214.0f, 10}, {5, 249.0f, 11.0f, 266.6f, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mission " + std::to_string(c.Mission));
        App().StartLevel(c.Mission);
        ASSERT_NE(Script(), nullptr);
        EXPECT_EQ(Script()->Step, 1);
        EXPECT_FALSE(App().CurrentLevel->RainOn);
        EXPECT_FALSE(App().CurrentLevel->StormOn);
        EXPECT_FLOAT_EQ(App().Player->Placement.position.x, c.X);
        EXPECT_FLOAT_EQ(App().Player->Placement.position.y, c.Y);
        EXPECT_FLOAT_EQ(App().Player->Placement.position.z, c.Z);
        auto* first = dynamic_cast<KillAllObjective*>(Script()->Objective);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->Count, c.FirstTargets);
        EXPECT_NE(std::string(App().LastOrder).find(
                      c.Mission == 3 ? Mission03::Texts[2].English
                                     : c.Mission == 4 ? Mission04::Texts[2].English : Mission05::Texts[2].English),
                  std::string::npos);
        // The campaign loop frees the mission before the level.
        delete App().Mission;
        // World and CurrentLevel are cleared before the level is released and deleted, so the next
        // StartLevel in the loop finds no pointer into freed memory.
        App().Mission = nullptr;
        App().World = nullptr;
        GameLevel* level = App().CurrentLevel;
        App().CurrentLevel = nullptr;
        level->Release();
        delete level;
    }
}

TEST_F(MissionCampaign, FifthMissionPlayedInTheFrameLoopEndsFiveSecondsAfterItsLastStepWithTheEndScreen) {
    App().Player->Mission = 5;
    // The end of mission 5 saves into this slot; it is a local, so the application's pointer to it
    // is cleared before the test returns.
    SaveSlot slot(&App(), 2);
    App().ActiveSaveSlot = &slot;
    std::uint32_t finishedAt = 0;
    // These frames only run when PlayMission plays the frame loop below. Each frame meets the
    // objective while Step is at most StepCount, and the four extra frames record the game time of
    // the first frame that finds the script past its last step.
    for (int frame = 0; frame < Mission05::StepCount + 4; ++frame) {
        Keys().Frame().Do([&] {
            if (Script() == nullptr)
                return;
            if (Script()->Step <= Mission05::StepCount)
                Satisfy();
            else if (finishedAt == 0)
                finishedAt = GameClock::Now();
        }).Advance(10);
    }
    // The frame loop goes on until the scheduled end, whatever the player does meanwhile.
    Keys().Frame().Do([&] {
        ASSERT_NE(Script(), nullptr);
        EXPECT_TRUE(Script()->AccomplishedFirst);
        EXPECT_TRUE(Script()->AccomplishedSecond);
        EXPECT_EQ(Script()->Step, Mission05::StepCount + 1);
    }).Advance(4900);
    int savedMission = 0;
    // These 200 ms carry the loop past the scheduled end, which is when the save is written.
    Keys().Frame().Advance(200);
    // The end picture and the credits each wait for Return; mission 6 was saved before them.
    Keys().Frame().Do([&] {
        SaveSlot readBack(&App(), 2);
        // A slot that cannot be read back leaves -1, and the expectation of 6 then fails.
        savedMission = readBack.Read() ? readBack.Record.Mission : -1;
    });
    // Two Return taps in consecutive frames dismiss the end picture and then the credits, so
    // PlayMission can run every queued frame and return.
    Keys().Tap(DIK_RETURN).Frame().Tap(DIK_RETURN);
    App().PlayMission();
    App().ActiveSaveSlot = nullptr;
    EXPECT_NE(finishedAt, 0u);
    EXPECT_EQ(savedMission, 6);
    EXPECT_EQ(App().Player->Mission, 6);
    EXPECT_FALSE(App().ContinueCampaign);
    EXPECT_EQ(App().Mission, nullptr);
}

}  // namespace
