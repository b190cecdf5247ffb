// Tests of the tick count: the fake clock (set, advance, wrap) and the monotonic real clock.
// The real clock is read across a short sleep only; its figures are bounds, not exact values.
#include "platform/SystemClock.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(SystemClock, FakeClockSetsAdvancesAndWraps)
{
    SystemClock::UseFake(100);
    EXPECT_TRUE(SystemClock::IsFake());
    EXPECT_EQ(SystemClock::Ticks(), 100u);
    SystemClock::AdvanceFake(50);
    EXPECT_EQ(SystemClock::Ticks(), 150u);
    SystemClock::SetFake(0xFFFFFFF0u);
    SystemClock::AdvanceFake(0x20);
    EXPECT_EQ(SystemClock::Ticks(), 0x10u);
    SystemClock::UseReal();
    EXPECT_FALSE(SystemClock::IsFake());
}

TEST(SystemClock, SleepingOnTheFakeClockMovesItOnWithoutWaiting)
{
    SystemClock::UseFake(1000);
    SystemClock::Sleep(5);
    EXPECT_EQ(SystemClock::Ticks(), 1005u);
    SystemClock::UseReal();
    const std::uint32_t start = SystemClock::Ticks();
    SystemClock::Sleep(20);
    const std::uint32_t elapsed = SystemClock::Ticks() - start;
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 10000u);
}

TEST(SystemClock, RealClockRunsForward)
{
    SystemClock::UseReal();
    const std::uint32_t start = SystemClock::Ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::uint32_t elapsed = SystemClock::Ticks() - start;
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 10000u);
}

} // namespace
