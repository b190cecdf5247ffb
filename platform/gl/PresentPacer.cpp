// The present pacer: the probes that tell a driver that waits for the refresh from one that does not, the
// deadlines one told period apart and the sleep until them on the steady clock.
#include "platform/gl/PresentPacer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
std::atomic<bool> waitingAllowed{true};

class SteadyClock : public PaceClock
{
public:
    std::int64_t Now() override
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void SleepUntil(std::int64_t when) override
    {
        std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(when)));
    }
};
}

PaceClock& PaceClock::System()
{
    static SteadyClock clock;
    return clock;
}

PresentPacer::PresentPacer(PaceClock* clock) : Clock(clock ? clock : &PaceClock::System()) {}

void PresentPacer::SetClock(PaceClock* clock)
{
    Clock = clock ? clock : &PaceClock::System();
    HaveLastEnd = false;
    WaitedBefore = false;
    ProbeBefore = false;
    SecondAfterProbe = false;
    HaveDeadline = false;
}

void PresentPacer::Configure(int interval, bool driverTookIt, int refreshRate)
{
    Interval = std::max(interval, 0);
    DriverRefused = Interval > 0 && !driverTookIt;
    Rate = refreshRate > 0 ? refreshRate : DefaultRefreshRate;
    PeriodLength = std::int64_t(std::max(Interval, 1)) * 1000000 / Rate;
    StartJudging();
    HaveLastEnd = false;
    WaitedBefore = false;
    ProbeBefore = false;
    SecondAfterProbe = false;
}

void PresentPacer::FollowRefreshRate(int refreshRate)
{
    if ((refreshRate > 0 ? refreshRate : DefaultRefreshRate) != Rate)
        Configure(Interval, !DriverRefused, refreshRate);
}

void PresentPacer::StartJudging()
{
    State = Judgement::Judging;
    AgreeingVotes = 0;
    LastVote = Vote::None;
    ProbesMade = 0;
    WaitVotes = 0;
    NotWaitVotes = 0;
    ShortestSwap = -1;
    LongestSwap = 0;
    ShortestBase = 0;
    LongestBase = 0;
    RefreshSeen = 0;
    OffGridRun = 0;
    UndecidedLeft = 0;
    SwapLow = 0;
    SwapHigh = 0;
    HaveDeadline = false;
}

bool PresentPacer::Pacing() const
{
    return Interval > 0 && WaitingAllowed() && (DriverRefused || State == Judgement::Paced);
}

std::int64_t PresentPacer::NoPacingNeeded() const
{
    // A little below the period, for the rate rounded to whole hertz and the clock's noise.
    return PeriodLength - PeriodLength / 128;
}

void PresentPacer::BeforeSwap()
{
    SwapStart = Clock->Now();
}

bool PresentPacer::ProbesTheSwap(const Frame& frame)
{
    return frame.swap >= frame.interval / 8;
}

PresentPacer::Vote PresentPacer::TellBySwap(const Frame& before, std::int64_t slept, const Frame& probed)
{
    // The sleep was half the held swap. A driver that waits in its swap takes it up: the frame ends on the
    // refresh as before, its swap that much shorter. One that does not wait keeps its swap's length and shows the
    // frame the sleep later.
    const std::int64_t longer = probed.interval - before.interval;
    const std::int64_t half = slept / 2;
    const std::int64_t shorterSwap = before.swap - probed.swap;
    if (std::llabs(longer) < half && shorterSwap > half)
        return Vote::Waits;
    if (longer >= half && std::llabs(shorterSwap) < half)
        return Vote::DoesNotWait;
    return Vote::None;
}

PresentPacer::Vote PresentPacer::TellByIntervals(const Frame& before, std::int64_t slept, std::int64_t twoFrames)
{
    // The sleep was half the interval, and the two frames after it are measured together: a driver that waits
    // shows the second at the refresh it would have shown it at, or at the one after (a driver that waits in the
    // next frame's first call may show the first frame late, but holds the second to the refresh). One that does
    // not wait shows both the sleep later. The nearer outcome tells, when it is near enough.
    const std::int64_t longer = twoFrames - 2 * before.interval;
    const std::int64_t near = before.interval / 4;
    const std::int64_t fromWaiting = std::min(std::llabs(longer), std::llabs(longer - before.interval));
    const std::int64_t fromNotWaiting = std::llabs(longer - slept);
    if (fromWaiting < fromNotWaiting && fromWaiting < near)
        return Vote::Waits;
    if (fromNotWaiting < fromWaiting && fromNotWaiting <= near)
        return Vote::DoesNotWait;
    return Vote::None;
}

void PresentPacer::Probed(Vote vote)
{
    if (State == Judgement::Checking)
    {
        if (vote == Vote::DoesNotWait)
        {
            // Still a driver that does not wait, with swaps of another length now.
            State = Judgement::Paced;
            HaveDeadline = false;
            return;
        }
        // Judged anew, this probe the first.
        StartJudging();
    }
    if (State != Judgement::Judging)
        return;
    ++ProbesMade;
    if (vote != Vote::None)
    {
        AgreeingVotes = vote == LastVote ? AgreeingVotes + 1 : 1;
        LastVote = vote;
        if (vote == Vote::Waits)
        {
            WaitingBases[WaitVotes % ProbesToJudge] = ProbeBase.interval;
            ++WaitVotes;
        }
        else
            ++NotWaitVotes;
    }
    Vote verdict = Vote::None;
    if (AgreeingVotes >= ProbesToJudge)
        verdict = LastVote;
    else if (ProbesMade >= MostProbes)
    {
        verdict = WaitVotes > NotWaitVotes ? Vote::Waits : NotWaitVotes > WaitVotes ? Vote::DoesNotWait : Vote::None;
        // Even: the rhythm decides. A driver that waits keeps its frames on the refresh, one apart while they
        // fit; frames apart by as much as they took say nothing of a refresh.
        if (verdict == Vote::None && LongestBase - ShortestBase > ShortestBase / 4)
            verdict = Vote::DoesNotWait;
    }
    else
        return;
    if (verdict == Vote::DoesNotWait)
    {
        State = Judgement::Paced;
        SwapLow = std::max<std::int64_t>(ShortestSwap, 0);
        SwapHigh = LongestSwap;
        HaveDeadline = false;
        return;
    }
    // Judged to wait, or undecided: left to wait, an undecided judgement only for a while. The refresh seen is
    // the middle one of the last probes' intervals that said so (the first after a start may be cut short).
    std::int64_t refresh = ProbeBase.interval;
    if (WaitVotes >= ProbesToJudge)
    {
        std::int64_t bases[ProbesToJudge];
        std::copy(WaitingBases, WaitingBases + ProbesToJudge, bases);
        std::nth_element(bases, bases + ProbesToJudge / 2, bases + ProbesToJudge);
        refresh = bases[ProbesToJudge / 2];
    }
    else if (WaitVotes > 0)
        refresh = *std::max_element(WaitingBases, WaitingBases + WaitVotes);
    const int undecided = verdict == Vote::None ? UndecidedPresents : 0;
    StartJudging();
    State = Judgement::LeftAlone;
    RefreshSeen = refresh;
    UndecidedLeft = undecided;
}

bool PresentPacer::JudgeAnew(const Frame& frame)
{
    if (UndecidedLeft > 0)
        return --UndecidedLeft == 0;
    if (RefreshSeen <= 0)
        return true;
    // A driver that waits shows its frames a whole number of refreshes apart; one whose frames come off that grid,
    // frame after frame, waits no longer or shows on a display of another rate now.
    const std::int64_t refreshes = std::max<std::int64_t>((frame.interval + RefreshSeen / 2) / RefreshSeen, 1);
    if (std::llabs(frame.interval - refreshes * RefreshSeen) > RefreshSeen / 8)
        return ++OffGridRun >= OffGridToJudgeAnew;
    OffGridRun = 0;
    // Frames one refresh apart keep the refresh seen to the display's.
    if (refreshes == 1)
        RefreshSeen += (frame.interval - RefreshSeen) / 8;
    return false;
}

void PresentPacer::Measured(const Frame& frame)
{
    bool probe = false;
    switch (State)
    {
    case Judgement::Judging:
        probe = frame.interval < NoPacingNeeded();
        break;
    case Judgement::Checking:
        // A swap held until a period or more after the last one needs no pacing: it is judged anew.
        if (frame.interval >= NoPacingNeeded())
            StartJudging();
        else
            probe = true;
        break;
    case Judgement::LeftAlone:
        if (JudgeAnew(frame))
        {
            StartJudging();
            probe = frame.interval < NoPacingNeeded();
        }
        break;
    case Judgement::Paced:
        break;
    }
    if (probe && WaitingAllowed())
    {
        ShortestBase = ShortestBase > 0 ? std::min(ShortestBase, frame.interval) : frame.interval;
        LongestBase = std::max(LongestBase, frame.interval);
        ProbeBase = frame;
        ProbeDue = ProbesTheSwap(frame) ? frame.swap / 2 : frame.interval / 2;
    }
}

void PresentPacer::Judge(std::int64_t now, std::int64_t swap)
{
    if (State == Judgement::Judging || State == Judgement::Checking)
    {
        ShortestSwap = ShortestSwap >= 0 ? std::min(ShortestSwap, swap) : swap;
        LongestSwap = std::max(LongestSwap, swap);
    }
    if (State == Judgement::Paced)
    {
        // Swaps of another length than before: a driver that waits now (its swaps held until the refresh, as
        // long as our deadline leaves to it), or one whose copy grew or shrank (another window size).
        if (swap > SwapHigh + PeriodLength / 8 || swap < SwapLow - PeriodLength / 8)
        {
            State = Judgement::Checking;
            SwapLow = std::min(SwapLow, swap);
            SwapHigh = std::max(SwapHigh, swap);
        }
        return;
    }
    if (!HaveLastEnd)
        return;
    const Frame frame = {now - LastEnd, swap};
    if (ProbeBefore)
    {
        // The frame after a probe's sleep.
        if (State == Judgement::Checking)
        {
            SwapLow = std::min({SwapLow, ProbeBase.swap, swap});
            SwapHigh = std::max({SwapHigh, ProbeBase.swap, swap});
        }
        if (ProbesTheSwap(ProbeBase))
            Probed(TellBySwap(ProbeBase, ProbeSleep, frame));
        else
        {
            ProbedFirst = frame;
            SecondAfterProbe = true;
        }
        return;
    }
    if (SecondAfterProbe)
    {
        SecondAfterProbe = false;
        Probed(TellByIntervals(ProbeBase, ProbeSleep, ProbedFirst.interval + frame.interval));
        return;
    }
    if (!WaitedBefore)
        Measured(frame);
}

void PresentPacer::AfterSwap()
{
    const std::int64_t now = Clock->Now();
    ProbeDue = 0;
    if (Interval > 0 && !DriverRefused)
        Judge(now, now - SwapStart);
    bool waited = false;
    bool probed = false;
    if (Pacing())
    {
        std::int64_t target = HaveDeadline ? Deadline + PeriodLength : now;
        if (target > now)
        {
            Clock->SleepUntil(target);
            ++WaitCount;
            waited = true;
        }
        else
            target = now;
        Deadline = target;
        HaveDeadline = true;
    }
    else
    {
        HaveDeadline = false;
        if (ProbeDue > 0 && WaitingAllowed())
        {
            Clock->SleepUntil(now + ProbeDue);
            ++WaitCount;
            ++ProbeCount;
            probed = true;
        }
    }
    // What the next swap's end is measured against: this swap's end, with or without a wait of ours after it.
    LastEnd = now;
    HaveLastEnd = true;
    WaitedBefore = waited || probed;
    ProbeBefore = probed;
    if (probed)
        ProbeSleep = Clock->Now() - now;
}

void PresentPacer::SetWaitingAllowed(bool allowed)
{
    waitingAllowed = allowed;
}

bool PresentPacer::WaitingAllowed()
{
    return waitingAllowed;
}
