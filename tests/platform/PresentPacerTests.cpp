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

    // A swap the driver holds until a refresh after the last one shows that it waits after all.
    Frame(pacer, clock, 2000, Period60 - 2000);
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

// A display refreshing every period from time 0 on the test's clock, and a driver that took the interval: one
// that waits holds each swap until the first refresh after the swap began (one frame per refresh); one that does
// not comes back after its copy, at once or slowly (a software rasteriser copying a large window).
struct Driver {
    const char* name;
    bool waits;
    int copyPerPeriod;  // the copy's length in 1/12 of a period
};

void DriverFrame(PresentPacer& pacer, TestPaceClock& clock, const Driver& driver, std::int64_t work)
{
    const std::int64_t period = pacer.Period();
    clock.Time += work;
    pacer.BeforeSwap();
    if (driver.waits)
        clock.Time = (clock.Time / period + 1) * period;
    else
        clock.Time += period * driver.copyPerPeriod / 12;
    pacer.AfterSwap();
}

constexpr Driver Drivers[] = {
    {"a driver that waits", true, 0},
    {"a driver that shows at once", false, 0},
    {"a driver whose copy takes a third of a period and does not wait", false, 4},
    {"a driver whose copy takes half a period and does not wait", false, 6},
};

// Only a driver that waits is left to wait: one that does not is paced to the refresh however long its swap
// takes, since its frames come faster than the refresh allows. A late frame does not wait, is not made up by
// a burst and changes neither judgement.
TEST(PresentPacer, OnlyADriverThatWaitsIsLeftToWaitHoweverLongItsSwapsTake)
{
    PresentWaitsAllowed allowed(true);
    for (const int rate : {60, 75, 144}) {
        for (const Driver& driver : Drivers) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << driver.name);
            TestPaceClock clock;
            PresentPacer pacer(&clock);
            pacer.Configure(1, true, rate);
            const std::int64_t period = pacer.Period();
            for (int frame = 0; frame < 30; ++frame)
                DriverFrame(pacer, clock, driver, 1000);
            EXPECT_EQ(pacer.Pacing(), !driver.waits);
            const unsigned long waits = pacer.Waits();
            // One frame per refresh, held by the driver or by the pacer.
            std::int64_t last = clock.Time;
            int apart = 0;
            for (int frame = 0; frame < 30; ++frame) {
                DriverFrame(pacer, clock, driver, 1000);
                apart += clock.Time - last == period ? 1 : 0;
                last = clock.Time;
            }
            EXPECT_EQ(apart, 30) << "frames one period apart";
            EXPECT_EQ(pacer.Waits() - waits, driver.waits ? 0u : 30u);

            // A frame of three refreshes: no wait after it, and the next deadline one period after it.
            const std::size_t sleeps = clock.Sleeps.size();
            DriverFrame(pacer, clock, driver, 3 * period);
            EXPECT_EQ(clock.Sleeps.size(), sleeps);
            const std::int64_t late = clock.Time;
            for (int frame = 0; frame < 5; ++frame)
                DriverFrame(pacer, clock, driver, 1000);
            EXPECT_EQ(pacer.Pacing(), !driver.waits);
            if (!driver.waits) {
                EXPECT_EQ(clock.Sleeps.size(), sleeps + 5);
                if (clock.Sleeps.size() > sleeps) {
                    EXPECT_EQ(clock.Sleeps[sleeps], late + period);
                }
            } else {
                EXPECT_EQ(clock.Sleeps.size(), sleeps);
            }
        }
    }
}

// A driver paced on swaps that came back at once stays paced when its swaps grow slow (a larger window): the held
// swap after a wait is looked at once without a wait, and comes less than a period after the last. One that
// starts to hold its swaps until the refresh is left to wait.
TEST(PresentPacer, APacedDriverWhoseSwapsGrowHeldIsLookedAtOnceWithoutAWait)
{
    PresentWaitsAllowed allowed(true);
    const Driver atOnce = {"at once", false, 0};
    for (const int rate : {60, 75, 144}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        {
            TestPaceClock clock;
            PresentPacer pacer(&clock);
            pacer.Configure(1, true, rate);
            for (int frame = 0; frame < 20; ++frame)
                DriverFrame(pacer, clock, atOnce, 1000);
            ASSERT_TRUE(pacer.Pacing());
            const Driver slow = {"slow", false, 6};
            const unsigned long waits = pacer.Waits();
            for (int frame = 0; frame < 40; ++frame)
                DriverFrame(pacer, clock, slow, 1000);
            EXPECT_TRUE(pacer.Pacing());
            EXPECT_GE(pacer.Waits() - waits, 38u) << "more than two presents without a wait";
        }
        {
            TestPaceClock clock;
            PresentPacer pacer(&clock);
            pacer.Configure(1, true, rate);
            for (int frame = 0; frame < 20; ++frame)
                DriverFrame(pacer, clock, atOnce, 1000);
            ASSERT_TRUE(pacer.Pacing());
            const std::int64_t period = pacer.Period();
            // After a wait, the swap is held for most of a period (the refresh comes then); the present after
            // it, made without a wait, is held until the next refresh.
            Frame(pacer, clock, 1000, period - 2000);
            EXPECT_FALSE(pacer.Pacing()) << "the next present waits";
            const unsigned long waits = pacer.Waits();
            for (int frame = 0; frame < 20; ++frame)
                Frame(pacer, clock, 1000, period - 1000);
            EXPECT_FALSE(pacer.Pacing());
            EXPECT_EQ(pacer.Waits(), waits);
        }
    }
}

// The period follows the display's rate as it changes (the window went to another display, or its mode
// changed); the judgement of the driver starts anew, and an unchanged rate changes nothing.
TEST(PresentPacer, ThePeriodFollowsTheDisplaysRate)
{
    PresentWaitsAllowed allowed(true);
    TestPaceClock clock;
    PresentPacer pacer(&clock);
    pacer.Configure(1, true, 60);
    const Driver atOnce = {"at once", false, 0};
    for (int frame = 0; frame < 20; ++frame)
        DriverFrame(pacer, clock, atOnce, 1000);
    ASSERT_TRUE(pacer.Pacing());
    pacer.FollowRefreshRate(60);
    pacer.FollowRefreshRate(0);
    EXPECT_TRUE(pacer.Pacing()) << "an unchanged rate (60 Hz, or unknown) started the judgement anew";
    EXPECT_EQ(pacer.Period(), Period60);
    pacer.FollowRefreshRate(144);
    EXPECT_EQ(pacer.Period(), 6944);
    EXPECT_FALSE(pacer.Pacing());
    for (int frame = 0; frame < 20; ++frame)
        DriverFrame(pacer, clock, atOnce, 1000);
    EXPECT_TRUE(pacer.Pacing());
    ASSERT_GE(clock.Sleeps.size(), 2u);
    EXPECT_EQ(clock.Sleeps.back() - clock.Sleeps[clock.Sleeps.size() - 2], 6944);
    pacer.FollowRefreshRate(-1);
    EXPECT_EQ(pacer.Period(), Period60);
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
