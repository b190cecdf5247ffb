// Keeps the OpenGL device's presents to the display's refresh where the driver shows each swap at once although
// the presentation interval asks it to wait (software rasteriser, virtual X servers), or copies it slowly without
// waiting, and leaves alone a driver that waits itself.
#pragma once

#include <cstdint>

// The time source of the pacer: a steady clock in microseconds and a sleep until a time of that clock.
class PaceClock
{
public:
    virtual ~PaceClock() = default;
    virtual std::int64_t Now() = 0;
    virtual void SleepUntil(std::int64_t when) = 0;

    // The process's steady clock.
    static PaceClock& System();
};

// Told the swap interval the device asked for, whether the driver took it and the display's refresh rate as far
// as it is known, and called around each swap. With the interval of one refresh or more it waits after the swap
// until one told period has passed since the last deadline whenever the driver does not wait itself: always when
// the driver refused the interval, and when it took it but shows more frames than the rate allows.
//
// A driver that took the interval is watched unpaced first: one that waits for the refresh cannot show frames
// faster than the display refreshes, however its frames' work varies, so the time its swaps' ends lie apart
// keeps up with the told period over any run of frames, but for the swaps it lets queue ahead and its wake-ups'
// noise. The pacer keeps the time by which a run of frames came sooner than the rate allows (its excess: each
// interval between two swaps' ends shorter than the period, less a tolerance for a rate rounded to whole hertz,
// adds to it, each longer one takes from it, and it never goes below nothing); once that excess reaches
// ExcessToPace periods the driver does not wait, and is paced. A paced driver is watched unpaced again every
// WatchAgainSeconds, so that one that has come to wait (or was taken for one that does not) is left alone again;
// one that does not wait shows about ExcessToPace frames more than the rate then.
//
// Where the rate is not known (then 60 Hz) or stale and lower than the display's, a driver that waits is held to
// the told rate. The interval 0 never waits. A present that comes later than its deadline does not wait, and the
// schedule is kept up to CreditPeriods behind it: the frames after it that come sooner than the period make up
// the time, so the waits on the short frames of a game whose frames take about a period, some shorter and some
// longer, are made up by its long ones and cost it little of the rate it runs at alone. A present later than
// that moves the schedule to CreditPeriods behind it. The frames after a late one come without a wait until they
// have made up the schedule, each by as much as it is shorter than a period: CreditPeriods frames that take next
// to no time, more the longer they take (after a stall of seconds 16 frames of half a period, 50 of 0.84 of
// one). Since each present moves the schedule one period on, no second shows more than the rate and
// CreditPeriods + 1 frames all the same. While a driver that took the interval is watched the schedule is kept
// too, without waits and never ahead of the present, so one paced again keeps what its late frames left to make
// up.
class PresentPacer
{
public:
    // The excess, in told periods, at which a driver that took the interval is judged not to wait: a driver that
    // waits and lets two swaps queue ahead of the refresh shows less than two when its queue fills.
    static constexpr int ExcessToPace = 3;
    // The share of a period by which frames may come sooner than the told rate without adding to the excess: a
    // rate rounded to whole hertz (59.5 to 60.5 Hz told as 60) and the clock's noise.
    static constexpr int PeriodTolerance = 50;  // 1/50 of a period
    // How long a paced driver that took the interval is paced before it is watched unpaced again.
    static constexpr int WatchAgainSeconds = 10;
    // The periods the schedule is kept behind a late present at most, and so the time the frames after it may
    // make up without a wait: enough that the time waited on the short frames of a game whose frames take about
    // a period is made up by its long ones, little enough that no second shows more than the rate and
    // CreditPeriods + 1 frames (1.15 times the rate at 60 Hz).
    static constexpr int CreditPeriods = 8;
    // The refresh rate assumed when the display's cannot be known.
    static constexpr int DefaultRefreshRate = 60;

    // On the system clock when clock is null; the clock must outlive the pacer (or be replaced first).
    explicit PresentPacer(PaceClock* clock = nullptr);

    void SetClock(PaceClock* clock);
    // interval 0 presents at once, 1 (or more) waits for that many refreshes; driverTookIt is false when the
    // driver refused the swap interval; refreshRate in Hz, 0 or less when unknown (then 60). Starts watching anew.
    void Configure(int interval, bool driverTookIt, int refreshRate);

    // Called before and after each swap. The driver is judged by its swaps' ends alone; the start is kept so that
    // the device and the tests' simulated drivers mark the whole swap.
    void BeforeSwap();
    // Judges the swap just made, then waits until the next deadline when the driver is paced.
    void AfterSwap();
    // The display's refresh rate now (0 or less when unknown): when it is not the one configured (the window went
    // to another display, or the display's mode changed), the period follows and watching starts anew.
    void FollowRefreshRate(int refreshRate);

    // True when presents are paced by this pacer now (the next AfterSwap waits unless it is late).
    bool Pacing() const;
    // The time between two deadlines, in microseconds.
    std::int64_t Period() const { return PeriodLength; }
    // How many times AfterSwap has waited for a deadline.
    unsigned long Waits() const { return WaitCount; }

    // The switch for the whole process, on at start: test programs and benchmarks that present many frames turn
    // it off so that they run unpaced; the interval the driver is given stays as it was.
    static void SetWaitingAllowed(bool allowed);
    static bool WaitingAllowed();

private:
    void StartWatching();
    void Judge(std::int64_t now);

    PaceClock* Clock;
    int Interval = 1;
    bool DriverRefused = false;
    int Rate = DefaultRefreshRate;
    std::int64_t PeriodLength = 1000000 / DefaultRefreshRate;

    // A driver that took the interval: paced (judged not to wait) or watched, and while watched the excess of its
    // frames; while paced, when it is watched again.
    bool Paced = false;
    std::int64_t Excess = 0;
    std::int64_t WatchAgainAt = 0;

    std::int64_t LastEnd = 0;
    bool HaveLastEnd = false;
    std::int64_t Deadline = 0;
    bool HaveDeadline = false;
    unsigned long WaitCount = 0;
};
