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
    HaveDeadline = false;
}

void PresentPacer::Configure(int interval, bool driverTookIt, int refreshRate)
{
    Interval = std::max(interval, 0);
    DriverRefused = Interval > 0 && !driverTookIt;
    const int rate = refreshRate > 0 ? refreshRate : DefaultRefreshRate;
    PeriodLength = std::int64_t(std::max(Interval, 1)) * 1000000 / rate;
    QuickRun = 0;
    HaveFrameStart = false;
    HaveDeadline = false;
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

void PresentPacer::AfterSwap()
{
    const std::int64_t now = Clock->Now();
    if (Interval > 0 && !DriverRefused)
    {
        // A driver that waits holds the swap until the refresh: a frame shorter than most of a period whose swap
        // came back at once was shown without waiting. A long frame says nothing either way.
        const std::int64_t swap = now - SwapStart;
        const std::int64_t frame = HaveFrameStart ? now - FrameStart : PeriodLength;
        if (swap >= PeriodLength / 4)
            QuickRun = 0;
        else if (frame < PeriodLength * 3 / 4)
            QuickRun = std::min(QuickRun + 1, QuickSwapsToPace);
    }
    if (Pacing())
    {
        std::int64_t target = HaveDeadline ? Deadline + PeriodLength : now;
        if (target > now)
        {
            Clock->SleepUntil(target);
            ++WaitCount;
        }
        else
            target = now;
        Deadline = target;
        HaveDeadline = true;
    }
    else
        HaveDeadline = false;
    // The next frame starts after the wait: what is measured of it is the frame's own work and its swap.
    FrameStart = Clock->Now();
    HaveFrameStart = true;
}

void PresentPacer::SetWaitingAllowed(bool allowed)
{
    waitingAllowed = allowed;
}

bool PresentPacer::WaitingAllowed()
{
    return waitingAllowed;
}
