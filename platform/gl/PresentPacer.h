// Keeps the OpenGL device's presents to the display's refresh where the driver shows each swap at once although
// the presentation interval asks it to wait (software rasterisers, virtual X servers).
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

// Told the swap interval the device asked for and whether the driver took it, and called around each swap. With
// the interval of one refresh it waits after the swap until one refresh period has passed since the last
// deadline whenever the driver does not wait itself: when the driver refused the interval, or when it took it
// but shows frames faster than the refresh allows (a swap ending less than most of a period after the last one,
// however long the swap itself took: a slow copy that does not wait), or its swaps keep coming back at once
// (frames shorter than a period whose swap was not held). A driver that waits holds its swap until the refresh,
// so its swaps end a period or more apart. A swap held for a good part of a period after one of our waits may
// be either; the next present is then made without a wait, and its swap's end tells. The interval 0 never
// waits. A present that comes later than its deadline does not wait and starts the schedule anew, so late
// frames are not followed by a burst.
class PresentPacer
{
public:
    // Swaps in a row that came back at once, in short frames, before a driver that took the interval is judged
    // not to wait.
    static constexpr int QuickSwapsToPace = 8;
    // The refresh rate assumed when the display's cannot be known.
    static constexpr int DefaultRefreshRate = 60;

    // On the system clock when clock is null; the clock must outlive the pacer (or be replaced first).
    explicit PresentPacer(PaceClock* clock = nullptr);

    void SetClock(PaceClock* clock);
    // interval 0 presents at once, 1 (or more) waits for that many refreshes; driverTookIt is false when the
    // driver refused the swap interval; refreshRate in Hz, 0 or less when unknown (then 60). Starts judging anew.
    void Configure(int interval, bool driverTookIt, int refreshRate);

    void BeforeSwap();
    // Judges the swap just made and waits until the next deadline when the driver did not.
    void AfterSwap();
    // The display's refresh rate now (0 or less when unknown): when it is not the one configured (the window went
    // to another display, or the display's mode changed), the period follows and judging starts anew.
    void FollowRefreshRate(int refreshRate);

    // True when presents are paced by this pacer now (the next AfterSwap waits unless it is late).
    bool Pacing() const;
    // The time between two deadlines, in microseconds.
    std::int64_t Period() const { return PeriodLength; }
    // How many times AfterSwap has waited.
    unsigned long Waits() const { return WaitCount; }

    // The switch for the whole process, on at start: test programs and benchmarks that present many frames turn
    // it off so that they run unpaced; the interval the driver is given stays as it was.
    static void SetWaitingAllowed(bool allowed);
    static bool WaitingAllowed();

private:
    bool DriverWaits() const;
    void Judge(std::int64_t swap, std::int64_t frame);

    PaceClock* Clock;
    int Interval = 1;
    bool DriverRefused = false;
    int Rate = DefaultRefreshRate;
    std::int64_t PeriodLength = 1000000 / DefaultRefreshRate;
    int QuickRun = 0;
    // Swaps held for a good part of a period were seen to end less than a period apart: held swaps say nothing.
    bool SlowSwaps = false;
    std::int64_t SwapStart = 0;
    std::int64_t FrameStart = 0;
    bool HaveFrameStart = false;
    // The last AfterSwap waited: the frame measured from FrameStart is the frame's own work and swap, not the
    // time since the last swap ended.
    bool WaitedBefore = false;
    std::int64_t Deadline = 0;
    bool HaveDeadline = false;
    unsigned long WaitCount = 0;
};
