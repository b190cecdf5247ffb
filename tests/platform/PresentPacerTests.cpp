// Tests of the present pacer on a clock of the test's own: when it waits for the refresh and when not, how far
// apart its deadlines lie, and how it judges a driver that took the swap interval.
#include "platform/gl/PresentPacer.h"
#include "tests/support/PacedPresents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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
    // Short frames whose swaps return at once: a frame is followed by a probe (a sleep of half the frame), and the
    // two frames after it show that the driver does not take it up; judged after ProbesToJudge probes that agree.
    for (int probe = 0; probe < PresentPacer::ProbesToJudge; ++probe) {
        EXPECT_FALSE(pacer.Pacing()) << probe;
        const std::int64_t end = clock.Time + 2000;
        Frame(pacer, clock, 2000);
        ASSERT_EQ(clock.Sleeps.size(), std::size_t(probe + 1));
        EXPECT_EQ(clock.Sleeps.back(), end + 1000) << "half the frame";
        Frame(pacer, clock, 2000);
        Frame(pacer, clock, 2000);
    }
    EXPECT_TRUE(pacer.Pacing());
    EXPECT_EQ(pacer.Probes(), unsigned(PresentPacer::ProbesToJudge));
    EXPECT_EQ(pacer.Waits(), pacer.Probes()) << "the first paced present only sets the schedule";
    Frame(pacer, clock, 2000);
    EXPECT_EQ(pacer.Waits(), pacer.Probes() + 1);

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

// A display that refreshes every period from time 0 on the test's clock, whatever rate the pacer was told, and a
// driver that took the interval on it. One that waits shows one frame per refresh: it holds the swap until the
// refresh after it, or returns at once and holds the next frame's first call until the swap before was shown.
// One that does not wait returns at once or after a copy of its own length.
enum class Shows { InItsSwap, BeforeTheNextFrame, AtOnce, AfterACopy };

struct DisplayDriver {
    const char* name;
    Shows shows;
    int copyTwelfths;         // a copy's length in 1/12 of the display's period
    std::int64_t copyMicros;  // or in microseconds
    bool Waits() const { return shows == Shows::InItsSwap || shows == Shows::BeforeTheNextFrame; }
};

constexpr DisplayDriver WaitsInItsSwap = {"waits in its swap", Shows::InItsSwap, 0, 0};
constexpr DisplayDriver WaitsInTheNextFrame = {"waits in the next frame's first call", Shows::BeforeTheNextFrame, 0, 0};
constexpr DisplayDriver ShowsAtOnce = {"shows at once", Shows::AtOnce, 0, 0};
constexpr DisplayDriver Copies5ms = {"copies 5 ms without waiting", Shows::AfterACopy, 0, 5000};
constexpr DisplayDriver DisplayDrivers[] = {
    WaitsInItsSwap,
    WaitsInTheNextFrame,
    ShowsAtOnce,
    {"copies a third of a refresh without waiting", Shows::AfterACopy, 4, 0},
    {"copies half a refresh without waiting", Shows::AfterACopy, 6, 0},
    Copies5ms,
};

class SimulatedDisplay {
public:
    SimulatedDisplay(TestPaceClock& clock, PresentPacer& pacer, const DisplayDriver& driver, int rate)
        : clock(clock), pacer(pacer), driver(driver), period(1000000 / rate)
    {
    }

    // The driver or the display's mode changes while the program runs.
    void Change(const DisplayDriver& to, int rate)
    {
        driver = to;
        period = 1000000 / rate;
        shownAt = 0;
    }

    // One frame of the given work and its present; the time it reached the screen is kept: the refresh it waited
    // for, or its swap's end where the driver does not wait.
    void Frame(std::int64_t work, std::int64_t driverLateness = 0)
    {
        if (driver.shows == Shows::BeforeTheNextFrame && clock.Time < shownAt)
            clock.Time = shownAt + driverLateness;
        clock.Time += work;
        pacer.BeforeSwap();
        switch (driver.shows) {
        case Shows::InItsSwap:
            clock.Time = NextRefresh(clock.Time) + driverLateness;
            break;
        case Shows::BeforeTheNextFrame:
            shownAt = NextRefresh(clock.Time);
            Shown.push_back(shownAt);
            break;
        case Shows::AtOnce:
            break;
        case Shows::AfterACopy:
            clock.Time += driver.copyMicros + period * driver.copyTwelfths / 12;
            break;
        }
        if (driver.shows != Shows::BeforeTheNextFrame)
            Shown.push_back(clock.Time);
        pacer.AfterSwap();
    }

    std::int64_t NextRefresh(std::int64_t time) const { return (time / period + 1) * period; }
    // The time between two frames shown when nothing holds them but the driver: for one that waits the refreshes
    // the frame's work spans.
    std::int64_t NaturalInterval(std::int64_t work) const
    {
        return driver.Waits() ? ((work - 1) / period + 1) * period
                              : work + driver.copyMicros + period * driver.copyTwelfths / 12;
    }

    std::vector<std::int64_t> Shown;

private:
    TestPaceClock& clock;
    PresentPacer& pacer;
    DisplayDriver driver;
    std::int64_t period;
    std::int64_t shownAt = 0;
};

// The pattern of how a run's frames differ: the work of each frame and how late the driver comes back from a
// refresh, from a small generator of the test's own so that every run is the same.
struct FrameLoad {
    const char* name;
    std::int64_t work;
    std::int64_t workSpread;  // each frame's work is work + 0..workSpread
    std::int64_t lateness;    // a waiting driver comes back 0..lateness after the refresh
};

constexpr FrameLoad FrameLoads[] = {
    {"1 ms of work", 1000, 0, 0},
    {"work of 1 to 1.4 ms", 1000, 400, 0},
    {"1 ms of work, jitter of up to 0.1 ms", 1000, 100, 100},
    {"6 ms of work (more than a refresh at 165 and 240 Hz)", 6000, 0, 0},
};

// What the frames of one second showed, after a second and a half to judge the driver in.
struct ShownSecond {
    int frames = 0;
    std::int64_t shortest = 0;
    std::int64_t longest = 0;
    std::size_t sleeps = 0;  // the pacer's waits in that second
};

class LoadedFrames {
public:
    LoadedFrames(SimulatedDisplay& display, const FrameLoad& load) : display(display), load(load) {}
    void operator()() { display.Frame(load.work + Spread(load.workSpread), Spread(load.lateness)); }

private:
    std::int64_t Spread(std::int64_t range)
    {
        noise = noise * 1103515245u + 12345u;
        return range > 0 ? std::int64_t((noise >> 8) % std::uint32_t(range + 1)) : 0;
    }
    SimulatedDisplay& display;
    const FrameLoad& load;
    std::uint32_t noise = 12345;
};

ShownSecond JudgeAndMeasure(TestPaceClock& clock, SimulatedDisplay& display, LoadedFrames& frame)
{
    const std::int64_t start = clock.Time;
    while (clock.Time < start + 1500000)
        frame();
    const std::size_t first = display.Shown.size();
    const std::size_t sleeps = clock.Sleeps.size();
    const std::int64_t measured = display.Shown.back();
    while (display.Shown.back() < measured + 1000000)
        frame();
    ShownSecond second;
    second.frames = int(display.Shown.size() - first) - 1;
    second.shortest = display.Shown.back();
    for (std::size_t i = first; i < display.Shown.size(); ++i) {
        second.shortest = std::min(second.shortest, display.Shown[i] - display.Shown[i - 1]);
        second.longest = std::max(second.longest, display.Shown[i] - display.Shown[i - 1]);
    }
    second.sleeps = clock.Sleeps.size() - sleeps;
    return second;
}

// A driver that waits runs at the display's rate whatever rate the pacer was told (the right one, none, or 60
// while the display has another), its frames one refresh apart and without waits of the pacer's once judged. One
// that does not wait is held to the rate told (60 when none), or runs at its own rate where that is lower.
TEST(PresentPacer, AWaitingDriverRunsAtTheDisplaysRateAndOneThatDoesNotAtTheRateTold)
{
    PresentWaitsAllowed allowed(true);
    struct Told {
        const char* name;
        int Of(int display) const { return right ? display : rate; }
        bool right;
        int rate;
    } const tolds[] = {{"the rate told right", true, 0}, {"no rate told", false, 0}, {"a stale 60 Hz told", false, 60}};
    for (const FrameLoad& load : FrameLoads)
        for (const int rate : {60, 75, 120, 144, 165, 240})
            for (const Told& told : tolds)
                for (const DisplayDriver& driver : DisplayDrivers) {
                    SCOPED_TRACE(testing::Message() << load.name << ", " << rate << " Hz, " << told.name
                                                    << ", a driver that " << driver.name);
                    TestPaceClock clock;
                    PresentPacer pacer(&clock);
                    pacer.Configure(1, true, told.Of(rate));
                    SimulatedDisplay display(clock, pacer, driver, rate);
                    LoadedFrames frame(display, load);
                    const ShownSecond second = JudgeAndMeasure(clock, display, frame);
                    const std::int64_t natural = display.NaturalInterval(load.work + load.workSpread);
                    if (driver.Waits()) {
                        // One refresh apart, or two where a frame takes longer than one.
                        EXPECT_NEAR(second.frames, 1000000 / natural, 1) << "frames a second";
                        EXPECT_GE(second.shortest, natural - load.lateness) << "frames evenly apart";
                        EXPECT_LE(second.longest, natural + load.lateness) << "frames evenly apart";
                        EXPECT_EQ(second.sleeps, 0u) << "waits of the pacer's once judged";
                        EXPECT_FALSE(pacer.Pacing());
                    } else {
                        const int toldRate = told.Of(rate) > 0 ? told.Of(rate) : PresentPacer::DefaultRefreshRate;
                        const std::int64_t toldPeriod = 1000000 / toldRate;
                        if (natural < toldPeriod) {
                            EXPECT_NEAR(second.frames, toldRate, 1) << "frames a second";
                            EXPECT_TRUE(pacer.Pacing());
                            EXPECT_GE(second.shortest, toldPeriod - load.workSpread) << "frames one told period apart";
                        } else {
                            EXPECT_LE(second.frames, toldRate + 1) << "frames a second";
                            EXPECT_GE(second.frames, 1000000 / natural - 1) << "frames a second";
                        }
                    }
                }
}

// The judgement follows a driver that changes while the program runs, and a display whose mode changes while
// the rate told stays: a driver left to wait is judged anew once its frames leave the grid of the refresh seen,
// and a paced one once its swaps grow held.
TEST(PresentPacer, TheJudgementFollowsADriverOrDisplayThatChanges)
{
    PresentWaitsAllowed allowed(true);
    struct Case {
        const char* name;
        int told;
        DisplayDriver before;
        int rateBefore;
        DisplayDriver after;
        int rateAfter;
    } const cases[] = {
        {"waits at 120 Hz told 60, then shows at once", 60, WaitsInItsSwap, 120, ShowsAtOnce, 120},
        {"waits at 144 Hz told 60, then copies 5 ms", 60, WaitsInTheNextFrame, 144, Copies5ms, 144},
        {"waits at 60 Hz told 60, then the display runs at 144 Hz", 60, WaitsInItsSwap, 60, WaitsInItsSwap, 144},
        {"waits at 144 Hz told 60, then the display runs at 240 Hz", 60, WaitsInItsSwap, 144, WaitsInItsSwap, 240},
        {"waits at 144 Hz told 0, then the display runs at 240 Hz", 0, WaitsInTheNextFrame, 144, WaitsInTheNextFrame,
         240},
        {"shows at once told 60, then waits at 144 Hz", 60, ShowsAtOnce, 144, WaitsInItsSwap, 144},
        {"copies 5 ms told 0, then waits at 144 Hz", 0, Copies5ms, 144, WaitsInItsSwap, 144},
        {"copies 5 ms told 120, then waits at 144 Hz", 120, Copies5ms, 144, WaitsInItsSwap, 144},
        {"shows at once told 0, then waits at 240 Hz", 0, ShowsAtOnce, 240, WaitsInItsSwap, 240},
    };
    const FrameLoad& load = FrameLoads[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPaceClock clock;
        PresentPacer pacer(&clock);
        pacer.Configure(1, true, c.told);
        SimulatedDisplay display(clock, pacer, c.before, c.rateBefore);
        LoadedFrames frame(display, load);
        const ShownSecond before = JudgeAndMeasure(clock, display, frame);
        EXPECT_EQ(pacer.Pacing(), !c.before.Waits()) << "before the change";
        EXPECT_GE(before.frames, 59) << "before the change";
        display.Change(c.after, c.rateAfter);
        const ShownSecond after = JudgeAndMeasure(clock, display, frame);
        if (c.after.Waits()) {
            EXPECT_NEAR(after.frames, c.rateAfter, 1) << "frames a second";
            EXPECT_EQ(after.shortest, 1000000 / c.rateAfter) << "frames one refresh apart";
            EXPECT_EQ(after.longest, 1000000 / c.rateAfter) << "frames one refresh apart";
            EXPECT_EQ(after.sleeps, 0u);
            EXPECT_FALSE(pacer.Pacing());
        } else {
            const int toldRate = c.told > 0 ? c.told : PresentPacer::DefaultRefreshRate;
            EXPECT_NEAR(after.frames, toldRate, 1) << "frames a second";
            EXPECT_EQ(after.shortest, 1000000 / toldRate) << "frames one told period apart";
            EXPECT_TRUE(pacer.Pacing());
        }
    }
}

// Probes that tell nothing are not counted: a scripted driver that shows at once takes up half of each probe's
// sleep (the first frame after it is that much shorter), half way between a driver that waits and one that does
// not. After MostProbes of them the rhythm decides: frames evenly apart are left to wait, for
// UndecidedPresents presents, then judged again; frames that came unevenly apart are paced.
TEST(PresentPacer, AJudgementTheProbesCannotMakeIsTakenFromTheRhythm)
{
    PresentWaitsAllowed allowed(true);
    struct Case {
        const char* name;
        std::int64_t works[2];  // the work of the frames a probe starts from, in turn
        bool paced;
    } const cases[] = {
        {"frames evenly apart", {2000, 2000}, false},
        {"frames unevenly apart", {2000, 3000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestPaceClock clock;
        PresentPacer pacer(&clock);
        pacer.Configure(1, true, 60);
        int next = 0;
        std::int64_t base = 0;
        int afterProbe = 0;  // 1 and 2 for the two frames after a probe's sleep
        auto frame = [&] {
            std::int64_t work = base;
            if (afterProbe == 1)
                work = base - base / 4;
            if (afterProbe == 0)
                work = base = c.works[next++ % 2];
            const unsigned long probes = pacer.Probes();
            Frame(pacer, clock, work);
            afterProbe = pacer.Probes() > probes ? 1 : afterProbe == 1 ? 2 : 0;
        };
        frame();
        while (pacer.Probes() < unsigned(PresentPacer::MostProbes) && clock.Time < 10000000)
            frame();
        // The two frames after the last probe.
        frame();
        frame();
        EXPECT_EQ(pacer.Probes(), unsigned(PresentPacer::MostProbes));
        EXPECT_EQ(pacer.Pacing(), c.paced);
        EXPECT_EQ(pacer.JudgedWaiting(), !c.paced);
        if (c.paced)
            continue;
        const std::size_t sleeps = clock.Sleeps.size();
        for (int present = 1; present < PresentPacer::UndecidedPresents; ++present)
            frame();
        EXPECT_EQ(clock.Sleeps.size(), sleeps) << "left alone while undecided";
        frame();
        frame();
        EXPECT_EQ(pacer.Probes(), unsigned(PresentPacer::MostProbes) + 1) << "judged again";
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
