// Tests of the present pacer on a clock of the test's own: when it waits for the refresh and when not, how far
// apart its deadlines lie, and how it judges a driver that took the swap interval.
#include "platform/gl/PresentPacer.h"
#include "tests/support/PacedPresents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

// A late present does not wait. The schedule is kept up to CreditPeriods behind it, so the short frames after it
// make up the refreshes it missed, that far and no further: one later than that is followed by CreditPeriods
// frames without a wait, and the next wait is a period after it.
TEST(PresentPacer, ALateFrameDoesNotWaitAndIsMadeUpAsFarAsTheCredit)
{
    PresentWaitsAllowed allowed(true);
    constexpr int credit = PresentPacer::CreditPeriods;
    struct Case {
        const char* name;
        std::int64_t frame;  // the late frame's work
        int unwaited;        // the frames after it that do not wait
        int nextDeadline;    // the next wait's deadline in periods after the last one before, or 0: a period
                             // after the late present
    } const cases[] = {
        {"a frame of one and a half refreshes", Period60 * 3 / 2, 0, 2},
        {"a frame of two and a half refreshes", Period60 * 5 / 2, 1, 3},
        {"a frame of three refreshes", 3 * Period60, 2, 4},
        {"a frame of as many refreshes as the credit and a half", Period60 * (2 * credit + 1) / 2, credit - 1,
         credit + 1},
        {"a frame of ten refreshes more than the credit", (credit + 10) * Period60, credit, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPaceClock clock;
        PresentPacer pacer(&clock);
        pacer.Configure(1, false, 60);
        Frame(pacer, clock, 1000);
        Frame(pacer, clock, 1000);
        ASSERT_EQ(clock.Sleeps.size(), 1u);
        const std::int64_t scheduled = clock.Sleeps.back();
        Frame(pacer, clock, c.frame);
        EXPECT_EQ(clock.Sleeps.size(), 1u) << "no wait after the late frame";
        const std::int64_t late = clock.Time;
        int unwaited = 0;
        while (clock.Sleeps.size() < 2 && unwaited <= credit) {
            Frame(pacer, clock, 1000);
            unwaited += clock.Sleeps.size() < 2 ? 1 : 0;
        }
        EXPECT_EQ(unwaited, c.unwaited);
        ASSERT_EQ(clock.Sleeps.size(), 2u);
        EXPECT_EQ(clock.Sleeps.back(), c.nextDeadline > 0 ? scheduled + c.nextDeadline * Period60 : late + Period60);
    }
}

TEST(PresentPacer, ADriverThatTookTheIntervalIsPacedOnceItsFramesComeFasterThanTheRate)
{
    PresentWaitsAllowed allowed(true);
    TestPaceClock clock;
    PresentPacer pacer(&clock);
    pacer.Configure(1, true, 60);
    // Short frames whose swaps return at once: each comes most of a period sooner than the rate allows, and once
    // they have come ExcessToPace periods sooner in all the driver is paced, from that present on: it waits until
    // a period after the swap before.
    int presents = 0;
    std::int64_t before = 0;
    while (!pacer.Pacing() && presents < 100) {
        EXPECT_TRUE(clock.Sleeps.empty());
        before = clock.Time;
        Frame(pacer, clock, 2000);
        ++presents;
    }
    EXPECT_GT(presents, PresentPacer::ExcessToPace) << "more than that many presents make that many periods";
    EXPECT_LE(presents, PresentPacer::ExcessToPace + 2);
    ASSERT_EQ(clock.Sleeps.size(), 1u);
    EXPECT_EQ(clock.Sleeps.back(), before + Period60);
    const std::int64_t scheduled = clock.Time;
    Frame(pacer, clock, 2000);
    ASSERT_EQ(clock.Sleeps.size(), 2u);
    EXPECT_EQ(clock.Sleeps.back(), scheduled + Period60);

    // Long frames and swaps held until the refresh keep it paced, until it is watched again WatchAgainSeconds
    // after it was paced: a driver that waits now is left alone from then on.
    const std::int64_t paced = before + 2000;
    while (clock.Time < paced + PresentPacer::WatchAgainSeconds * 1000000 - Period60) {
        Frame(pacer, clock, 2000, Period60 - 2000);
        ASSERT_TRUE(pacer.Pacing()) << clock.Time - paced << " us after it was paced";
    }
    for (int frame = 0; frame < 3; ++frame)
        Frame(pacer, clock, 2000, Period60 - 2000);
    EXPECT_FALSE(pacer.Pacing());
    const unsigned long waits = pacer.Waits();
    for (int frame = 0; frame < 600; ++frame)
        Frame(pacer, clock, 2000, Period60 - 2000);
    EXPECT_FALSE(pacer.Pacing());
    EXPECT_EQ(pacer.Waits(), waits);

    // Long frames on a driver not yet judged do not make it paced.
    pacer.Configure(1, true, 60);
    for (int frame = 0; frame < 20; ++frame)
        Frame(pacer, clock, Period60);
    EXPECT_FALSE(pacer.Pacing());
}

// A paced driver whose watch again begins with a late frame keeps its schedule through the watch: its frames
// come without a wait while it is watched, and once it is paced again the frames after the late one still make
// up the refreshes it missed, as far as the credit, as a paced driver's frames would.
TEST(PresentPacer, TheScheduleIsKeptWhileAPacedDriverIsWatchedAgain)
{
    PresentWaitsAllowed allowed(true);
    constexpr int credit = PresentPacer::CreditPeriods;
    struct Case {
        const char* name;
        int late;          // the late frame's length in periods
        int unwaited;      // the frames after it that do not wait
        bool onSchedule;   // the next wait on the schedule kept, or else a period after the late present
    } const cases[] = {
        {"a frame of six refreshes", 6, 5, true},
        {"a frame of as many refreshes as the credit and one", credit + 1, credit, true},
        {"a frame of four refreshes more than the credit", credit + 4, credit, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPaceClock clock;
        PresentPacer pacer(&clock);
        pacer.Configure(1, true, 60);
        // Swaps that return at once: paced after a few presents, and watched again WatchAgainSeconds later.
        std::int64_t pacedAt = 0;  // the present judged: its swap's end
        for (int presents = 0; !pacer.Pacing() && presents < 100; ++presents) {
            pacedAt = clock.Time + 1000;
            Frame(pacer, clock, 1000);
        }
        ASSERT_TRUE(pacer.Pacing());
        const std::int64_t watchAgainAt = pacedAt + PresentPacer::WatchAgainSeconds * 1000000;
        while (clock.Time + c.late * Period60 < watchAgainAt) {
            Frame(pacer, clock, 1000);
            ASSERT_TRUE(pacer.Pacing());
        }
        const std::int64_t scheduled = clock.Sleeps.back();
        ASSERT_EQ(clock.Time, scheduled) << "the frame before waited for its deadline";
        const std::size_t sleeps = clock.Sleeps.size();

        // The late frame is the first one watched again: no wait after it, nor after the frames watched.
        Frame(pacer, clock, c.late * Period60);
        ASSERT_GE(clock.Time, watchAgainAt);
        EXPECT_FALSE(pacer.Pacing()) << "watched again";
        const std::int64_t late = clock.Time;
        int unwaited = 0;
        while (clock.Sleeps.size() == sleeps && unwaited <= credit + 1) {
            Frame(pacer, clock, 1000);
            unwaited += clock.Sleeps.size() == sleeps ? 1 : 0;
        }
        EXPECT_TRUE(pacer.Pacing()) << "paced again";
        EXPECT_EQ(unwaited, c.unwaited);
        ASSERT_EQ(clock.Sleeps.size(), sleeps + 1);
        // On the schedule kept: as many periods after the last deadline before as frames came since (the late
        // one, those without a wait and the one that waited).
        const int frames = unwaited + 2;
        EXPECT_EQ(clock.Sleeps.back(), c.onSchedule ? scheduled + frames * Period60 : late + Period60);
    }
}

// Configure starts a new schedule (the device was made again, its interval or the display's rate changed): the
// refreshes a late frame left to make up before are forgotten, the first present after it does not wait and the
// next one waits a new period after it. A driver that took the interval is watched anew as a fresh one is.
TEST(PresentPacer, ConfigureStartsANewSchedule)
{
    PresentWaitsAllowed allowed(true);
    struct Case {
        const char* name;
        int interval;
        int refreshRate;
        bool byTheRate;  // told by FollowRefreshRate rather than Configure
        std::int64_t period;
    } const cases[] = {
        {"the same interval and rate again", 1, 60, false, Period60},
        {"a display of 144 Hz", 1, 144, false, 6944},
        {"a display of 144 Hz followed", 1, 144, true, 6944},
        {"two refreshes", 2, 60, false, 33333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPaceClock clock;
        PresentPacer pacer(&clock);
        pacer.Configure(1, false, 60);
        for (int frame = 0; frame < 5; ++frame)
            Frame(pacer, clock, 1000);
        // A late frame leaves five refreshes to make up on the old schedule.
        Frame(pacer, clock, 6 * Period60);
        const std::size_t sleeps = clock.Sleeps.size();
        if (c.byTheRate)
            pacer.FollowRefreshRate(c.refreshRate);
        else
            pacer.Configure(c.interval, false, c.refreshRate);
        EXPECT_EQ(pacer.Period(), c.period);
        Frame(pacer, clock, 1000);
        EXPECT_EQ(clock.Sleeps.size(), sleeps) << "the first present on the new schedule waits for nothing";
        const std::int64_t first = clock.Time;
        Frame(pacer, clock, 1000);
        ASSERT_EQ(clock.Sleeps.size(), sleeps + 1) << "the second waits: nothing is left to make up";
        EXPECT_EQ(clock.Sleeps.back(), first + c.period);
    }

    // A driver that took the interval is watched anew from the next present on, whether it was still watched
    // or paced: paced after as many presents as a new pacer's driver is, the present before the Configure
    // counting for nothing.
    auto presentsUntilPaced = [](PresentPacer& pacer, TestPaceClock& clock) {
        int presents = 0;
        while (!pacer.Pacing() && presents < 100) {
            Frame(pacer, clock, 1000);
            ++presents;
        }
        return presents;
    };
    TestPaceClock newClock;
    PresentPacer newPacer(&newClock);
    newPacer.Configure(1, true, 60);
    const int byANewPacer = presentsUntilPaced(newPacer, newClock);
    for (const int before : {2, 20}) {
        SCOPED_TRACE(testing::Message() << before << " presents before");
        TestPaceClock clock;
        PresentPacer pacer(&clock);
        pacer.Configure(1, true, 60);
        for (int frame = 0; frame < before; ++frame)
            Frame(pacer, clock, 1000);
        pacer.Configure(1, true, 60);
        EXPECT_FALSE(pacer.Pacing());
        EXPECT_EQ(presentsUntilPaced(pacer, clock), byANewPacer);
    }
}

// Frames a little sooner than the rate told (a rate rounded to whole hertz: a display of 60.4 Hz told as 60) are
// left alone however long they go on; frames that come sooner by more are paced in the end, and the sooner the
// quicker.
TEST(PresentPacer, FramesWithinARoundedRateAreLeftAloneAndSoonerOnesPaced)
{
    PresentWaitsAllowed allowed(true);
    struct Case {
        const char* name;
        std::int64_t interval;
        int pacedWithin;  // presents, or 0 for never
    } const cases[] = {
        {"a period apart", Period60, 0},
        {"1 % sooner than the rate", Period60 * 99 / 100, 0},
        {"1.5 % sooner than the rate", Period60 * 985 / 1000, 0},
        {"3 % sooner than the rate", Period60 * 97 / 100, 500},
        {"10 % sooner than the rate", Period60 * 9 / 10, 60},
        {"half a period apart", Period60 / 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPaceClock clock;
        PresentPacer pacer(&clock);
        pacer.Configure(1, true, 60);
        int presents = 0;
        while (!pacer.Pacing() && presents < 5000) {
            Frame(pacer, clock, c.interval);
            ++presents;
        }
        if (c.pacedWithin == 0)
            EXPECT_FALSE(pacer.Pacing()) << "paced after " << presents << " presents";
        else
            EXPECT_LE(presents, c.pacedWithin);
    }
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
// takes, since its frames come faster than the refresh allows. A late frame does not wait, the frames after it
// make up no more than the refreshes it missed, and it changes neither judgement.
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

            // A frame of three refreshes: no wait after it, and the short frames after it make up the refreshes
            // it missed, no more: the next wait is on the schedule kept, as many periods after the last deadline
            // before as frames came since.
            const std::size_t sleeps = clock.Sleeps.size();
            const std::int64_t scheduled = sleeps > 0 ? clock.Sleeps.back() : 0;
            DriverFrame(pacer, clock, driver, 3 * period);
            EXPECT_EQ(clock.Sleeps.size(), sleeps);
            int frames = 1;
            while (clock.Sleeps.size() == sleeps && frames <= PresentPacer::CreditPeriods + 1) {
                DriverFrame(pacer, clock, driver, 1000);
                ++frames;
            }
            EXPECT_EQ(pacer.Pacing(), !driver.waits);
            if (!driver.waits) {
                ASSERT_EQ(clock.Sleeps.size(), sleeps + 1);
                EXPECT_GT(frames, 3) << "the refreshes missed are made up";
                EXPECT_EQ(clock.Sleeps.back(), scheduled + frames * period) << frames << " frames";
            } else {
                EXPECT_EQ(clock.Sleeps.size(), sleeps);
            }
        }
    }
}

// A driver paced on swaps that came back at once stays paced when its swaps grow slow (a larger window to copy):
// its frames still come faster than the rate allows.
TEST(PresentPacer, APacedDriverStaysPacedWhenItsSwapsGrowSlow)
{
    PresentWaitsAllowed allowed(true);
    const Driver atOnce = {"at once", false, 0};
    const Driver slow = {"slow", false, 6};
    for (const int rate : {60, 75, 144}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        TestPaceClock clock;
        PresentPacer pacer(&clock);
        pacer.Configure(1, true, rate);
        for (int frame = 0; frame < 20; ++frame)
            DriverFrame(pacer, clock, atOnce, 1000);
        ASSERT_TRUE(pacer.Pacing());
        const unsigned long waits = pacer.Waits();
        for (int frame = 0; frame < 40; ++frame)
            DriverFrame(pacer, clock, slow, 1000);
        EXPECT_TRUE(pacer.Pacing());
        EXPECT_EQ(pacer.Waits() - waits, 40u) << "every present waits";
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

// A display that refreshes every period from time 0 on the test's clock, whatever rate the pacer was told, and a
// driver that took the interval on it. One that waits shows one frame per refresh at most: it lets a number of
// swaps wait ahead of the refresh (none: it holds each swap until its frame is shown) and holds the swap after
// them until the oldest is shown, or returns at once and holds the next frame's first call until the frame before
// was shown; it comes back from a refresh up to its lateness after it. One that does not wait returns at once or
// after a copy of its own length.
enum class Shows { Queued, BeforeTheNextFrame, AtOnce, AfterACopy };

struct DisplayDriver {
    const char* name;
    Shows shows;
    int queued;               // the swaps a driver that waits lets wait ahead of the refresh
    std::int64_t lateness;    // how late it comes back from a refresh, at most
    std::int64_t copyMicros;  // the copy of one that copies without waiting
    int copyTwelfths;         // and more of it in 1/12 of the display's period
    bool Waits() const { return shows == Shows::Queued || shows == Shows::BeforeTheNextFrame; }
};

constexpr DisplayDriver WaitsInItsSwap = {"waits in its swap", Shows::Queued, 0, 0, 0, 0};
constexpr DisplayDriver WaitsInItsSwapLate = {"waits in its swap, woken up to 0.3 ms late", Shows::Queued, 0, 300, 0, 0};
constexpr DisplayDriver WaitsInTheNextFrame = {"waits in the next frame's first call", Shows::BeforeTheNextFrame, 0, 100,
                                               0, 0};
constexpr DisplayDriver QueuesOne = {"lets one swap queue ahead", Shows::Queued, 1, 100, 0, 0};
constexpr DisplayDriver QueuesTwo = {"lets two swaps queue ahead, woken up to 0.3 ms late", Shows::Queued, 2, 300, 0, 0};
constexpr DisplayDriver ShowsAtOnce = {"shows at once", Shows::AtOnce, 0, 0, 0, 0};
constexpr DisplayDriver Copies3ms = {"copies 3 ms without waiting", Shows::AfterACopy, 0, 0, 3000, 0};
constexpr DisplayDriver Copies5ms = {"copies 5 ms without waiting", Shows::AfterACopy, 0, 0, 5000, 0};
constexpr DisplayDriver CopiesAThird = {"copies a third of a refresh without waiting", Shows::AfterACopy, 0, 0, 0, 4};
constexpr DisplayDriver DisplayDrivers[] = {WaitsInItsSwap, WaitsInItsSwapLate, WaitsInTheNextFrame, QueuesOne,
                                            QueuesTwo,      ShowsAtOnce,        Copies3ms,           Copies5ms,
                                            CopiesAThird};

// A small generator of the test's own, so that every run of a seed is the same.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state(seed * 2654435761u + 1u) {}
    // 0 to range, evenly.
    std::int64_t Upto(std::int64_t range)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return range > 0 ? std::int64_t(state % std::uint32_t(range + 1)) : 0;
    }

private:
    std::uint32_t state;
};

class SimulatedDisplay {
public:
    SimulatedDisplay(TestPaceClock& clock, PresentPacer& pacer, const DisplayDriver& driver, std::int64_t period)
        : clock(clock), pacer(pacer), driver(driver), period(period)
    {
    }

    // The driver or the display's mode changes while the program runs.
    void Change(const DisplayDriver& to, std::int64_t toPeriod)
    {
        driver = to;
        period = toPeriod;
    }

    // One frame of the given work and its present; the time it reached the screen is kept: the refresh that
    // showed it where the driver waits, its swap's end where it does not.
    void Frame(std::int64_t work, Noise& noise)
    {
        if (driver.shows == Shows::BeforeTheNextFrame && !Shown.empty() && clock.Time < Shown.back())
            clock.Time = Shown.back() + noise.Upto(driver.lateness);
        clock.Time += work;
        pacer.BeforeSwap();
        if (driver.Waits()) {
            // Shown at the next refresh that shows no frame before it.
            std::int64_t at = (clock.Time / period + 1) * period;
            if (!Shown.empty())
                at = std::max(at, Shown.back() + period);
            Shown.push_back(at);
            // More frames waiting to be shown than the driver lets queue, this one among them: held until the
            // oldest of them is.
            const std::size_t waiting = std::size_t(driver.queued) + 1;
            if (driver.shows == Shows::Queued && Shown.size() >= waiting &&
                Shown[Shown.size() - waiting] > clock.Time)
                clock.Time = Shown[Shown.size() - waiting] + noise.Upto(driver.lateness);
        } else {
            clock.Time += driver.copyMicros + period * driver.copyTwelfths / 12;
            Shown.push_back(clock.Time);
        }
        pacer.AfterSwap();
    }

    std::vector<std::int64_t> Shown;

private:
    TestPaceClock& clock;
    PresentPacer& pacer;
    DisplayDriver driver;
    std::int64_t period;
};

// The work of a run's frames, a new amount each frame: work plus or minus a share of it, evenly; or, with a
// spread in logs, a lognormal amount whose median is work (a frame now and then far longer than most).
struct FrameLoad {
    std::int64_t work;
    int spreadPercent;
    int logSpreadPercent = 0;  // the deviation of the amount's logarithm in 1/100, 0 for an even spread
};

// The driver's wake-ups draw from a generator of their own, so that a run paced and one alone do the same work
// frame by frame, however often the driver holds them.
class LoadedFrames {
public:
    LoadedFrames(SimulatedDisplay& display, FrameLoad load, std::uint32_t seed)
        : display(display), load(load), noise(seed), wakeUps(seed ^ 0x5bd1e995u)
    {
    }
    void operator()()
    {
        if (load.logSpreadPercent > 0) {
            // A normal deviate from two even ones (Box and Muller's way).
            constexpr std::int64_t steps = 1 << 24;
            const double u = double(noise.Upto(steps - 1) + 1) / steps;
            const double v = double(noise.Upto(steps - 1)) / steps;
            const double normal = std::sqrt(-2 * std::log(u)) * std::cos(6.283185307179586 * v);
            display.Frame(std::int64_t(double(load.work) * std::exp(normal * load.logSpreadPercent / 100)), wakeUps);
            return;
        }
        const std::int64_t spread = load.work * load.spreadPercent / 100;
        display.Frame(load.work - spread + noise.Upto(2 * spread), wakeUps);
    }

private:
    SimulatedDisplay& display;
    FrameLoad load;
    Noise noise;
    Noise wakeUps;
};

// What the display showed from a time on: frames a second over the whole stretch and in its fullest second, and
// the refreshes in it that showed no new frame.
struct ShownStretch {
    double framesASecond = 0;
    int fullestSecond = 0;
    std::int64_t refreshes = 0;
    std::int64_t refreshesMissed = 0;
};

ShownStretch MeasureShown(const std::vector<std::int64_t>& shown, std::int64_t from, std::int64_t period)
{
    ShownStretch stretch;
    const auto first = std::lower_bound(shown.begin(), shown.end(), from);
    if (shown.end() - first < 2)
        return stretch;
    const std::int64_t span = shown.back() - *first;
    stretch.framesASecond = double(shown.end() - first - 1) * 1e6 / double(span);
    for (std::int64_t second = from; second + 1000000 <= shown.back(); second += 1000000) {
        const auto a = std::lower_bound(first, shown.end(), second);
        const auto b = std::lower_bound(a, shown.end(), second + 1000000);
        stretch.fullestSecond = std::max(stretch.fullestSecond, int(b - a));
    }
    stretch.refreshes = span / period;
    for (auto i = first + 1; i != shown.end(); ++i)
        stretch.refreshesMissed += std::max<std::int64_t>((*i - *(i - 1) + period / 2) / period - 1, 0);
    return stretch;
}

// The display's refresh, in microseconds, and the rate the X server gives for it (rounded to whole hertz).
struct DisplayRate {
    std::int64_t period;
    int rate;
};
constexpr DisplayRate DisplayRates[] = {{1000000 / 60, 60}, {16683, 60},         {16556, 60},
                                        {1000000 / 75, 75}, {1000000 / 120, 120}, {1000000 / 144, 144},
                                        {1000000 / 165, 165}, {1000000 / 240, 240}};

struct ToldRate {
    const char* name;
    bool right;
    int rate;  // when not right: 0 for none
    int Of(const DisplayRate& display) const { return right ? display.rate : rate; }
};
constexpr ToldRate ToldRates[] = {{"the rate told right", true, 0}, {"no rate told", false, 0},
                                  {"a stale 60 Hz told", false, 60}};

constexpr std::int64_t JudgingTime = 2000000;

// A change while the program runs: the driver, or the display's mode (and with it the rate told, where the X
// server's rate is followed), at a time of the run.
struct RunChange {
    std::int64_t at;
    DisplayDriver driver;
    DisplayRate display;
    bool toldFollows;
};

// One run: the driver on the display with the pacer told a rate, for the given time; what the display showed
// after the first two seconds (or two seconds after the change, and as long as the watch again takes more where
// the driver came to wait), and with waiting switched off (the driver alone) for the same frames.
struct PacedRun {
    ShownStretch paced;
    ShownStretch alone;
};

PacedRun RunPaced(const DisplayDriver& driver, const DisplayRate& display, int told, FrameLoad load,
                  std::uint32_t seed, std::int64_t time, const RunChange* change = nullptr)
{
    std::int64_t from = JudgingTime;
    if (change) {
        from = change->at + JudgingTime;
        if (change->driver.Waits() && !driver.Waits())
            from += PresentPacer::WatchAgainSeconds * 1000000;
    }
    PacedRun run;
    for (const bool allowed : {true, false}) {
        PresentWaitsAllowed waits(allowed);
        TestPaceClock clock;
        clock.Time = 0;
        PresentPacer pacer(&clock);
        pacer.Configure(1, true, told);
        SimulatedDisplay shown(clock, pacer, driver, display.period);
        LoadedFrames frame(shown, load, seed);
        bool changed = false;
        while (clock.Time < time) {
            if (change && !changed && clock.Time >= change->at) {
                changed = true;
                shown.Change(change->driver, change->display.period);
                if (change->toldFollows)
                    pacer.FollowRefreshRate(change->display.rate);
            }
            frame();
        }
        (allowed ? run.paced : run.alone) =
            MeasureShown(shown.Shown, from, change ? change->display.period : display.period);
    }
    return run;
}

// How far a run may be off, in 1/100: how many fewer frames than 60 a second or alone (whichever is fewer) a
// driver that waits may show when told no rate or a stale one lower than the display's, and how many frames of
// the told rate's any second may show of one that does not wait.
struct RunBounds {
    int heldShortPercent;
    int fullestPercent;
};
constexpr RunBounds ShortFrames = {1, 110};

// What a run must show. A driver that waits, told the rate right: every refresh the driver fills alone is filled
// (at most 1 % fewer); told none or a stale one, at least 60 frames a second (or as many as alone), within the
// bound. One that does not wait: the told rate (60 when none) within 3 % over the run where it runs faster alone,
// as fast as alone otherwise, and no second with more of the told rate's frames than the bound.
std::string CheckRun(const DisplayDriver& driver, const DisplayRate& display, const ToldRate& told, const PacedRun& run,
                     const RunBounds& bounds = ShortFrames)
{
    std::ostringstream fault;
    const int toldRate = told.Of(display) > 0 ? told.Of(display) : PresentPacer::DefaultRefreshRate;
    if (driver.Waits()) {
        if (toldRate >= display.rate) {
            const std::int64_t missed = run.paced.refreshesMissed - run.alone.refreshesMissed;
            if (missed * 100 > run.paced.refreshes)
                fault << missed << " of " << run.paced.refreshes << " refreshes missed that the driver fills alone";
        } else if (run.paced.framesASecond * 100 <
                   std::min(60.0, run.alone.framesASecond) * (100 - bounds.heldShortPercent))
            fault << run.paced.framesASecond << " frames a second, " << run.alone.framesASecond << " alone";
        return fault.str();
    }
    const double expected = std::min(double(toldRate), run.alone.framesASecond);
    if (run.paced.framesASecond > toldRate * 1.03 || run.paced.framesASecond < expected * 0.97)
        fault << run.paced.framesASecond << " frames a second (" << toldRate << " told, "
              << run.alone.framesASecond << " alone)";
    if (run.paced.fullestSecond * 100 > toldRate * bounds.fullestPercent)
        fault << (fault.tellp() > 0 ? "; " : "") << run.paced.fullestSecond << " frames in one second";
    return fault.str();
}

// Collects the faults of a table's runs and reports how many there were and the first of them.
class Faults {
public:
    void Add(const std::string& run, const std::string& fault)
    {
        ++runs;
        if (fault.empty())
            return;
        if (found.size() < 25)
            found.push_back(run + ": " + fault);
        ++count;
    }
    ~Faults()
    {
        std::string all;
        for (const std::string& f : found)
            all += f + "\n";
        EXPECT_EQ(count, 0) << "of " << runs << " runs, the first:\n" << all;
    }

private:
    int runs = 0;
    int count = 0;
    std::vector<std::string> found;
};

// The driver kinds x the display's rates x the rates told x the loads x seeds, each run for the given time of the
// fake clock, judged as CheckRun judges within the bounds.
void CheckEveryDriverAndRate(const std::vector<ToldRate>& toldRates, const std::vector<FrameLoad>& loads,
                             std::int64_t time, const RunBounds& bounds)
{
    Faults faults;
    for (const DisplayDriver& driver : DisplayDrivers)
        for (const DisplayRate& display : DisplayRates)
            for (const ToldRate& told : toldRates)
                for (const FrameLoad& load : loads)
                    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
                        const PacedRun run = RunPaced(driver, display, told.Of(display), load, seed, time);
                        std::ostringstream name;
                        name << "a driver that " << driver.name << ", a display of " << display.period << " us ("
                             << display.rate << " Hz), " << told.name << ", work " << load.work << " us ";
                        if (load.logSpreadPercent > 0)
                            name << "lognormal, deviation " << load.logSpreadPercent << " %";
                        else
                            name << "+-" << load.spreadPercent << " %";
                        name << ", seed " << seed;
                        faults.Add(name.str(), CheckRun(driver, display, told, run, bounds));
                    }
}

// Work of 1 to 8 ms varying from frame to frame by 10 to 50 %: a driver that does not wait is held to the rate
// with no second beyond 1.1 times its frames.
TEST(PresentPacer, WhatTheDisplayShowsOfEveryDriverRateAndLoad)
{
    CheckEveryDriverAndRate({std::begin(ToldRates), std::end(ToldRates)},
                            {{1000, 10}, {1000, 50}, {3000, 30}, {5000, 10}, {5000, 30}, {5000, 50}, {8000, 10},
                             {8000, 30}, {8000, 50}},
                            12000000, ShortFrames);
}

// Work of 12 to 25 ms, about a refresh at 60 Hz or longer, varying from frame to frame by 50 to 95 %, or
// lognormal (a game on a software rasteriser, a busy machine): a driver that does not wait shows as many frames
// as alone or the rate, whichever is fewer (within 3 %), the time waited on its short frames made up by its long
// ones, with no second beyond 1.15 times the rate's frames. One that waits is as fast as alone told the rate
// right; told a lower one it is held to it as one that does not wait is. A lognormal load's longest frames are
// few and come unevenly, so its runs are longer: over 10 s one whose frames take a period on the whole may lose
// more than 3 % to the waits on its short ones. No rate told is 60 Hz told, as the stale rate is: the runs of one
// of them are enough.
TEST(PresentPacer, WhatTheDisplayShowsOfFramesOfAboutARefreshThatVaryWidely)
{
    constexpr RunBounds varyingWidely = {3, 115};
    const std::vector<ToldRate> told = {ToldRates[0], ToldRates[2]};
    std::vector<FrameLoad> loads;
    for (const std::int64_t work : {12000, 15000, 17000, 20000, 25000})
        for (const int spread : {50, 75, 95})
            loads.push_back({work, spread});
    CheckEveryDriverAndRate(told, loads, 12000000, varyingWidely);
    CheckEveryDriverAndRate(told, {{12000, 0, 60}, {14000, 0, 60}, {17000, 0, 60}}, 60000000, varyingWidely);
}

// The pacing follows a driver that changes while the program runs, and a display whose mode changes: a driver
// that comes to wait is left alone again once it is watched again, one that stops waiting is paced, and a new
// rate followed is watched anew. Judged as the table above judges, on the stretch after the change.
TEST(PresentPacer, ThePacingFollowsADriverOrDisplayThatChanges)
{
    constexpr DisplayRate At60 = {1000000 / 60, 60};
    constexpr DisplayRate At144 = {1000000 / 144, 144};
    constexpr ToldRate Right = ToldRates[0];
    constexpr ToldRate Stale60 = ToldRates[2];
    struct Case {
        const char* name;
        DisplayDriver before;
        DisplayRate displayBefore;
        DisplayDriver after;
        DisplayRate displayAfter;
        ToldRate told;  // after the change; before it the rate told is the display's
    } const cases[] = {
        {"waits in its swap, then shows at once", WaitsInItsSwap, At144, ShowsAtOnce, At144, Right},
        {"waits in the next frame's first call, then copies 5 ms", WaitsInTheNextFrame, At144, Copies5ms, At144, Right},
        {"shows at once, then waits in its swap", ShowsAtOnce, At144, WaitsInItsSwapLate, At144, Right},
        {"copies 5 ms, then waits in the next frame's first call", Copies5ms, At60, WaitsInTheNextFrame, At60, Right},
        {"copies 3 ms, then lets two swaps queue ahead", Copies3ms, At144, QueuesTwo, At144, Right},
        {"waits at 60 Hz, then the display runs at 144 Hz", WaitsInItsSwap, At60, WaitsInItsSwap, At144, Right},
        {"waits at 144 Hz, then the display runs at 60 Hz", QueuesOne, At144, QueuesOne, At60, Right},
        {"shows at once at 60 Hz, then the display runs at 144 Hz", ShowsAtOnce, At60, ShowsAtOnce, At144, Right},
        {"waits at 60 Hz, then the display runs at 144 Hz told as before", WaitsInTheNextFrame, At60,
         WaitsInTheNextFrame, At144, Stale60},
    };
    const FrameLoad loads[] = {{1000, 10}, {3000, 50}, {5000, 30}};
    Faults faults;
    for (const Case& c : cases)
        for (const FrameLoad& load : loads)
            for (std::uint32_t seed = 1; seed <= 3; ++seed) {
                const RunChange change = {8000000, c.after, c.displayAfter, c.told.right};
                const PacedRun run =
                    RunPaced(c.before, c.displayBefore, c.displayBefore.rate, load, seed, 30000000, &change);
                std::ostringstream name;
                name << c.name << ", work " << load.work << " us +-" << load.spreadPercent << " %, seed " << seed;
                faults.Add(name.str(), CheckRun(c.after, c.displayAfter, c.told, run));
            }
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
