// Tests of the game clock on the fake tick count: start, pause and resume, scale and the 32-bit wrap.
// The fake tick count drives every case, so results do not depend on the machine.
#include "engine/GameClock.h"

#include "platform/SystemClock.h"

#include <gtest/gtest.h>

namespace {

class GameClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemClock::UseFake(10000);
        GameClock::SetScale(1.0f);
        GameClock::Start();
    }
    void TearDown() override
    {
        GameClock::SetScale(1.0f);
        SystemClock::UseReal();
    }
};

TEST_F(GameClockTest, CountsFromStart)
{
    EXPECT_EQ(GameClock::Now(), 0u);
    SystemClock::AdvanceFake(1234);
    EXPECT_EQ(GameClock::Now(), 1234u);
}

TEST_F(GameClockTest, ResumeContinuesFromThePausedReading)
{
    SystemClock::AdvanceFake(1000);
    GameClock::Pause();
    SystemClock::AdvanceFake(500);
    EXPECT_EQ(GameClock::Now(), 1500u);  // the clock runs on while paused
    GameClock::Resume();
    EXPECT_EQ(GameClock::Now(), 1000u);
    SystemClock::AdvanceFake(20);
    EXPECT_EQ(GameClock::Now(), 1020u);

    // A resume without a new pause moves the start by the time since that older pause.
    SystemClock::AdvanceFake(80);
    GameClock::Resume();
    EXPECT_EQ(GameClock::Now(), 500u);
}

TEST_F(GameClockTest, ScaleMultipliesTheWholeElapsedTime)
{
    SystemClock::AdvanceFake(1000);
    GameClock::SetScale(0.5f);
    EXPECT_EQ(GameClock::Now(), 500u);
    GameClock::SetScale(2.0f);
    EXPECT_EQ(GameClock::Now(), 2000u);
    GameClock::SetScale(0.333f);
    EXPECT_EQ(GameClock::Now(), 333u);
}

TEST_F(GameClockTest, CorrectAcrossTheTickWrap)
{
    SystemClock::UseFake(0xFFFFFF00u);
    GameClock::Start();
    SystemClock::AdvanceFake(0x100);  // the tick count wraps to 0
    EXPECT_EQ(SystemClock::Ticks(), 0u);
    EXPECT_EQ(GameClock::Now(), 256u);
    SystemClock::AdvanceFake(1000);
    EXPECT_EQ(GameClock::Now(), 1256u);
}

TEST_F(GameClockTest, ReadsEveryMillisecondLongAfterStart)
{
    // Ten hours in: a scale of 1 still gives the exact elapsed milliseconds.
    SystemClock::AdvanceFake(36000001u);
    EXPECT_EQ(GameClock::Now(), 36000001u);
}

} // namespace
