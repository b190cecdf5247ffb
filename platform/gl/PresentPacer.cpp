// The present pacer: the judgement whether the driver held the swap, the deadlines one refresh apart and the
// sleep until them on the steady clock.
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
    HaveFrameStart = false;
    WaitedBefore = false;
    HaveDeadline = false;
}

void PresentPacer::Configure(int interval, bool driverTookIt, int refreshRate)
{
    Interval = std::max(interval, 0);
    DriverRefused = Interval > 0 && !driverTookIt;
    Rate = refreshRate > 0 ? refreshRate : DefaultRefreshRate;
    PeriodLength = std::int64_t(std::max(Interval, 1)) * 1000000 / Rate;
    QuickRun = 0;
    SlowSwaps = false;
    HaveFrameStart = false;
    WaitedBefore = false;
    HaveDeadline = false;
}

void PresentPacer::FollowRefreshRate(int refreshRate)
{
    if ((refreshRate > 0 ? refreshRate : DefaultRefreshRate) != Rate)
        Configure(Interval, !DriverRefused, refreshRate);
}

bool PresentPacer::DriverWaits() const
{
    return !DriverRefused && QuickRun < QuickSwapsToPace;
}

bool PresentPacer::Pacing() const
{
    return Interval > 0 && WaitingAllowed() && !DriverWaits();
}

void PresentPacer::BeforeSwap()
{
    SwapStart = Clock->Now();
}

void PresentPacer::Judge(std::int64_t swap, std::int64_t frame)
{
    // A driver that waits holds the swap until the refresh, and shows at most one frame per refresh.
    const bool held = swap >= PeriodLength / 4;
    const bool shortFrame = frame < PeriodLength * 3 / 4;
    if (!WaitedBefore)
    {
        // The frame is the time since the last swap ended. Less than most of a period: the driver showed it
        // without waiting, however long its swap took (a slow copy). A held swap a period or more after the last
        // one is a driver that waits. A long frame whose swap came back at once says nothing.
        if (shortFrame)
        {
            QuickRun = std::min(QuickRun + 1, QuickSwapsToPace);
            SlowSwaps = SlowSwaps || held;
        }
        else if (held)
        {
            QuickRun = 0;
            SlowSwaps = false;
        }
    }
    else if (!held)
    {
        // The frame is its own work and swap, after our wait: one shorter than most of a period whose swap came
        // back at once was shown without waiting.
        if (shortFrame)
            QuickRun = std::min(QuickRun + 1, QuickSwapsToPace);
    }
    else if (!SlowSwaps)
    {
        // Held after our wait: a driver that waits after all, or one whose swap is merely slow. The next present
        // is made without a wait, so that the time between the two swaps' ends tells.
        QuickRun = std::min(QuickRun, QuickSwapsToPace - 1);
    }
}

void PresentPacer::AfterSwap()
{
    const std::int64_t now = Clock->Now();
    if (Interval > 0 && !DriverRefused)
        Judge(now - SwapStart, HaveFrameStart ? now - FrameStart : PeriodLength);
    bool waited = false;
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
        HaveDeadline = false;
    // The next frame starts after the wait: what is measured of it is the frame's own work and its swap, or,
    // without a wait, the time since this swap ended.
    FrameStart = Clock->Now();
    HaveFrameStart = true;
    WaitedBefore = waited;
}

void PresentPacer::SetWaitingAllowed(bool allowed)
{
    waitingAllowed = allowed;
}

bool PresentPacer::WaitingAllowed()
{
    return waitingAllowed;
}
