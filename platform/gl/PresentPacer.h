// Keeps the OpenGL device's presents to the display's refresh where the driver shows each swap at once although
// the presentation interval asks it to wait (software rasteriser, virtual X servers), or copies it slowly without
// waiting, and leaves alone a driver that waits itself, whatever rate the display was said to have.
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
// the driver refused the interval, and when it took it but is judged not to wait.
//
// The told rate may be wrong (unknown, or stale after the display's mode changed), so a driver that took the
// interval is judged by whether it takes up a wait of ours. After a swap that ended less than a told period after
// the one before (the interval I between the two swaps' ends, without a wait of ours in between), the pacer
// sleeps a while before the next frame. A driver that waits keeps its frames on the display's refreshes: the
// sleep comes out of the time it would have spent waiting, or the frame is shown one refresh later. A driver
// that does not wait shows it the sleep later. Where the swap was held a good part of the frame the sleep is half
// the swap, and the next frame tells: a driver that waits in its swap ends it as before, the swap that much
// shorter; one that does not keeps its swap's length. Otherwise the sleep is half the interval and the two frames
// after it tell: a driver that waits (in its swap, or in the next frame's first call) shows the second of them 2I
// or 3I after the swap before the sleep, one that does not 2I plus the sleep. A verdict needs several probes that
// agree; probes that tell nothing are not counted. Intervals not shorter than the told period need no pacing
// either way and are not probed.
//
// A driver judged to wait is left alone: no waits, no probes, until its intervals leave the grid of the refresh
// seen (a whole number of refreshes apart) for several frames in a row; then it is judged anew. A driver judged
// not to wait is paced; when its swaps come longer or shorter than before, the next present is made without a
// wait and probed once: a driver that does not wait stays paced, one that now waits is judged anew and left to
// wait. Judging also starts anew on Configure and when the rate followed changes. The interval 0 never waits. A
// present that comes later than its deadline does not wait and starts the schedule anew, so late frames are not
// followed by a burst.
//
// What the probes cannot tell: a driver that waits in the next frame's first call, whose frames take longer
// than a refresh but less than the told period, can look like one that does not wait (then it is paced), and
// frames whose work changes by much more than a quarter from one to the next make the probes tell little.
class PresentPacer
{
public:
    // Probes in a row that agree before a driver that took the interval is judged.
    static constexpr int ProbesToJudge = 3;
    // Probes after which a judgement is taken from the majority of those that told something. When they are
    // even, a driver whose frames were not evenly apart is paced; otherwise it is left to wait and judged again
    // UndecidedPresents presents later.
    static constexpr int MostProbes = 12;
    static constexpr int UndecidedPresents = 600;
    // Intervals in a row off the grid of the refresh seen before a driver left to wait is judged anew.
    static constexpr int OffGridToJudgeAnew = 8;
    // The refresh rate assumed when the display's cannot be known.
    static constexpr int DefaultRefreshRate = 60;

    // On the system clock when clock is null; the clock must outlive the pacer (or be replaced first).
    explicit PresentPacer(PaceClock* clock = nullptr);

    void SetClock(PaceClock* clock);
    // interval 0 presents at once, 1 (or more) waits for that many refreshes; driverTookIt is false when the
    // driver refused the swap interval; refreshRate in Hz, 0 or less when unknown (then 60). Starts judging anew.
    void Configure(int interval, bool driverTookIt, int refreshRate);

    void BeforeSwap();
    // Judges the swap just made, then waits until the next deadline when the driver is paced, or probes it.
    void AfterSwap();
    // The display's refresh rate now (0 or less when unknown): when it is not the one configured (the window went
    // to another display, or the display's mode changed), the period follows and judging starts anew.
    void FollowRefreshRate(int refreshRate);

    // True when presents are paced by this pacer now (the next AfterSwap waits unless it is late).
    bool Pacing() const;
    // True when the driver took the interval and has been judged to wait (it is left alone).
    bool JudgedWaiting() const { return State == Judgement::LeftAlone; }
    // The time between two deadlines, in microseconds.
    std::int64_t Period() const { return PeriodLength; }
    // How many times AfterSwap has waited, for a deadline or to probe the driver.
    unsigned long Waits() const { return WaitCount; }
    // How many of those waits were probes.
    unsigned long Probes() const { return ProbeCount; }

    // The switch for the whole process, on at start: test programs and benchmarks that present many frames turn
    // it off so that they run unpaced (and unprobed); the interval the driver is given stays as it was.
    static void SetWaitingAllowed(bool allowed);
    static bool WaitingAllowed();

private:
    enum class Judgement
    {
        Judging,    // not yet judged: not paced, probed while its intervals are shorter than the told period
        LeftAlone,  // judged to wait
        Paced,      // judged not to wait
        Checking,   // paced, but its swaps grew held: the next present is made without a wait and probed once
    };
    enum class Vote
    {
        None,
        Waits,
        DoesNotWait,
    };
    // One frame measured without a wait of ours before it: the interval between its swap's end and the one
    // before, and its swap's length.
    struct Frame
    {
        std::int64_t interval = 0;
        std::int64_t swap = 0;
    };

    void StartJudging();
    void Judge(std::int64_t now, std::int64_t swap);
    void Measured(const Frame& frame);
    // For a driver left alone: whether the frame (one of many off the refresh's grid, or the end of an undecided
    // judgement's while) starts judging anew.
    bool JudgeAnew(const Frame& frame);
    void Probed(Vote vote);
    // Whether the frame's swap was held long enough for the probe after it to sleep half of it.
    static bool ProbesTheSwap(const Frame& frame);
    static Vote TellBySwap(const Frame& before, std::int64_t slept, const Frame& probed);
    static Vote TellByIntervals(const Frame& before, std::int64_t slept, std::int64_t twoFrames);
    std::int64_t NoPacingNeeded() const;

    PaceClock* Clock;
    int Interval = 1;
    bool DriverRefused = false;
    int Rate = DefaultRefreshRate;
    std::int64_t PeriodLength = 1000000 / DefaultRefreshRate;

    Judgement State = Judgement::Judging;
    int AgreeingVotes = 0;
    Vote LastVote = Vote::None;
    int ProbesMade = 0;
    int WaitVotes = 0;
    int NotWaitVotes = 0;
    // While judging: the intervals of the last probes that said the driver waits, and the shortest and longest
    // swap seen.
    std::int64_t WaitingBases[ProbesToJudge] = {};
    std::int64_t ShortestSwap = -1;
    std::int64_t LongestSwap = 0;
    // The shortest and longest interval a probe started from.
    std::int64_t ShortestBase = 0;
    std::int64_t LongestBase = 0;
    // Left alone: the refresh seen, the run of intervals off its grid, and when an undecided judgement is taken
    // up again.
    std::int64_t RefreshSeen = 0;
    int OffGridRun = 0;
    int UndecidedLeft = 0;
    // Paced: the shortest and longest swap of the driver seen so far.
    std::int64_t SwapLow = 0;
    std::int64_t SwapHigh = 0;

    std::int64_t SwapStart = 0;
    std::int64_t LastEnd = 0;
    bool HaveLastEnd = false;
    // The last AfterSwap waited for a deadline or probed (then ProbeSleep is the time it slept).
    bool WaitedBefore = false;
    bool ProbeBefore = false;
    std::int64_t ProbeSleep = 0;
    // The frame after a probe's sleep that did not sleep half a held swap: the one after it is measured too.
    bool SecondAfterProbe = false;
    Frame ProbedFirst;
    std::int64_t ProbeDue = 0;
    Frame ProbeBase;
    std::int64_t Deadline = 0;
    bool HaveDeadline = false;
    unsigned long WaitCount = 0;
    unsigned long ProbeCount = 0;
};
