// The present pacer: the watch of a driver's frames against the told rate that tells one that waits for the
// refresh from one that does not, the deadlines one told period apart and the sleep until them.
#include "platform/gl/PresentPacer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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
    HaveDeadline = false;
    // Times of the clock before stand for nothing on this one.
    if (Paced)
        StartWatching();
}

void PresentPacer::Configure(int interval, bool driverTookIt, int refreshRate)
{
    Interval = std::max(interval, 0);
    DriverRefused = Interval > 0 && !driverTookIt;
    Rate = refreshRate > 0 ? refreshRate : DefaultRefreshRate;
    PeriodLength = std::int64_t(std::max(Interval, 1)) * 1000000 / Rate;
    StartWatching();
    HaveLastEnd = false;
    HaveDeadline = false;
}

void PresentPacer::FollowRefreshRate(int refreshRate)
{
    if ((refreshRate > 0 ? refreshRate : DefaultRefreshRate) != Rate)
        Configure(Interval, !DriverRefused, refreshRate);
}

void PresentPacer::StartWatching()
{
    Paced = false;
    Excess = 0;
}

bool PresentPacer::Pacing() const
{
    return Interval > 0 && WaitingAllowed() && (DriverRefused || Paced);
}

void PresentPacer::BeforeSwap() {}

void PresentPacer::Judge(std::int64_t now)
{
    if (Paced)
    {
        if (now >= WatchAgainAt)
            StartWatching();
        return;
    }
    if (!HaveLastEnd)
        return;
    // Frames a little sooner than the period say nothing: the rate told may be rounded, the clock noisy.
    const std::int64_t soonest = PeriodLength - PeriodLength / PeriodTolerance;
    Excess = std::max<std::int64_t>(Excess + soonest - (now - LastEnd), 0);
    if (Excess >= ExcessToPace * PeriodLength)
    {
        // Paced from this present on, on the schedule kept while it was watched: it waits until a period after
        // the swap before at the latest.
        Paced = true;
        WatchAgainAt = now + std::int64_t(WatchAgainSeconds) * 1000000;
    }
}

void PresentPacer::AfterSwap()
{
    const std::int64_t now = Clock->Now();
    // A driver that took the interval is judged, and watched while it is not paced.
    const bool tookTheInterval = Interval > 0 && !DriverRefused;
    if (tookTheInterval)
        Judge(now);
    // The schedule is never further behind a present than the credit.
    const std::int64_t furthestBehind = now - CreditPeriods * PeriodLength;
    if (Pacing())
    {
        const std::int64_t target = HaveDeadline ? Deadline + PeriodLength : now;
        if (target > now)
        {
            Clock->SleepUntil(target);
            ++WaitCount;
        }
        Deadline = std::max(target, furthestBehind);
        HaveDeadline = true;
    }
    else if (tookTheInterval)
    {
        // Watched: the schedule is kept without a wait, a present sooner than it taken as its deadline.
        Deadline = HaveDeadline ? std::clamp(Deadline + PeriodLength, furthestBehind, now) : now;
        HaveDeadline = true;
    }
    else
        HaveDeadline = false;
    LastEnd = now;
    HaveLastEnd = true;
}

void PresentPacer::SetWaitingAllowed(bool allowed)
{
    waitingAllowed = allowed;
}

bool PresentPacer::WaitingAllowed()
{
    return waitingAllowed;
}
