// Tests of the present pacer on a clock of the test's own: when it waits for the refresh and when not, how far
// apart its deadlines lie, and how it judges a driver that took the swap interval.
#include "platform/gl/PresentPacer.h"
#include "tests/support/PacedPresents.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// One frame: its work, then a swap that the driver holds for the given time.
void Frame(PresentPacer& pacer, TestPaceClock& clock, std::int64_t work, std::int64_t swapHeld = 0)
{
    clock.Time += work;
    pacer.BeforeSwap();
    clock.Time += swapHeld;
    pacer.AfterSwap();
}

constexpr std::int64_t Period60 = 1000000 / 60;

TEST(PresentPacer, WaitsOrNotByIntervalDriverAndSwitch)
{
    struct Case {
        const char* name;
        int interval;
        bool driverTookIt;
        bool allowed;
        bool waits;
    } cases[] = {
        {"one refresh, the driver refused the interval", 1, false, true, true},
        {"one refresh, the driver took it and holds its swaps", 1, true, true, false},
        {"immediate, the driver refused the interval", 0, false, true, false},
        {"immediate, the driver took it", 0, true, true, false},
        {"one refresh, refused, waiting switched off", 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresentWaitsAllowed allowed(c.allowed);
        TestPaceClock clock;
        PresentPacer pacer(&clock);
        pacer.Configure(c.interval, c.driverTookIt, 0);
        // A waiting driver holds each short frame's swap until the refresh.
        const std::int64_t held = c.driverTookIt ? Period60 - 2000 : 0;
        for (int frame = 0; frame < 20; ++frame)
            Frame(pacer, clock, 2000, held);
        EXPECT_EQ(pacer.Pacing(), c.waits);
        if (c.waits)
            EXPECT_EQ(pacer.Waits(), 19u) << "every present after the first waits";
        else
            EXPECT_EQ(pacer.Waits(), 0u);
    }
}

TEST(PresentPacer, DeadlinesLieOneRefreshApartAtTheDisplaysRate)
{
    PresentWaitsAllowed allowed(true);
    struct Case {
        int refreshRate;
        int interval;
        std::int64_t period;
    } cases[] = {{0, 1, 16666}, {-5, 1, 16666}, {60, 1, 16666}, {75, 1, 13333}, {144, 1, 6944}, {60, 2, 33333}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.refreshRate << " Hz, interval " << c.interval);
        TestPaceClock clock;
        PresentPacer pacer(&clock);
        pacer.Configure(c.interval, false, c.refreshRate);
        EXPECT_EQ(pacer.Period(), c.period);
        Frame(pacer, clock, 1000);
        const std::int64_t first = clock.Time;
        for (int frame = 0; frame < 10; ++frame)
            Frame(pacer, clock, 1000 + frame * 100);
        ASSERT_EQ(clock.Sleeps.size(), 10u);
        for (std::size_t i = 0; i < clock.Sleeps.size(); ++i)
            EXPECT_EQ(clock.Sleeps[i], first + std::int64_t(i + 1) * c.period) << "deadline " << i;
    }
}

TEST(PresentPacer, ALateFrameDoesNotWaitAndIsNotMadeUpByABurst)
{
    PresentWaitsAllowed allowed(true);
    TestPaceClock clock;
    PresentPacer pacer(&clock);
    pacer.Configure(1, false, 60);
    Frame(pacer, clock, 1000);
    Frame(pacer, clock, 1000);
    ASSERT_EQ(clock.Sleeps.size(), 1u);
    // A frame of three refreshes: no wait after it.
    Frame(pacer, clock, 3 * Period60);
    EXPECT_EQ(clock.Sleeps.size(), 1u);
    const std::int64_t late = clock.Time;
    // The next deadline is one refresh after the late present, not the ones it missed.
    Frame(pacer, clock, 1000);
    ASSERT_EQ(clock.Sleeps.size(), 2u);
    EXPECT_EQ(clock.Sleeps.back(), late + Period60);
}

TEST(PresentPacer, ADriverThatTookTheIntervalIsPacedOnceItsSwapsComeBackAtOnce)
{
    PresentWaitsAllowed allowed(true);
    TestPaceClock clock;
    PresentPacer pacer(&clock);
    pacer.Configure(1, true, 60);
    // The first present after configuring has no frame before it to judge by.
    Frame(pacer, clock, 2000);
    // Short frames whose swaps return at once: judged after QuickSwapsToPace of them.
    for (int frame = 0; frame < PresentPacer::QuickSwapsToPace; ++frame) {
        EXPECT_FALSE(pacer.Pacing()) << frame;
        Frame(pacer, clock, 2000);
    }
    EXPECT_TRUE(pacer.Pacing());
    EXPECT_EQ(pacer.Waits(), 0u) << "the first paced present only sets the schedule";
    Frame(pacer, clock, 2000);
    EXPECT_EQ(pacer.Waits(), 1u);

    // Long frames say nothing either way.
    for (int frame = 0; frame < 20; ++frame)
        Frame(pacer, clock, Period60);
    EXPECT_TRUE(pacer.Pacing());

    // A swap the driver holds for a good part of a refresh shows that it waits after all.
    Frame(pacer, clock, 2000, Period60 / 2);
    EXPECT_FALSE(pacer.Pacing());
    const unsigned long waits = pacer.Waits();
    for (int frame = 0; frame < 20; ++frame)
        Frame(pacer, clock, 2000, Period60 - 2000);
    EXPECT_EQ(pacer.Waits(), waits);

    // Long frames on a driver not yet judged do not make it paced.
    pacer.Configure(1, true, 60);
    for (int frame = 0; frame < 20; ++frame)
        Frame(pacer, clock, Period60);
    EXPECT_FALSE(pacer.Pacing());
}

TEST(PresentPacer, TheWaitSwitchHoldsForTheWholeProcessAndSparesTheJudgement)
{
    TestPaceClock clock;
    PresentPacer pacer(&clock);
    {
        PresentWaitsAllowed allowed(false);
        pacer.Configure(1, false, 60);
        for (int frame = 0; frame < 5; ++frame)
            Frame(pacer, clock, 1000);
        EXPECT_FALSE(pacer.Pacing());
        EXPECT_TRUE(clock.Sleeps.empty());
    }
    PresentWaitsAllowed allowed(true);
    EXPECT_TRUE(pacer.Pacing());
    Frame(pacer, clock, 1000);
    Frame(pacer, clock, 1000);
    EXPECT_EQ(clock.Sleeps.size(), 1u);
}

} // namespace
