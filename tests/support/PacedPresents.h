// For tests of the OpenGL device's present pacing: a pace clock that moves only when told (or slept on) and
// keeps every sleep, and a holder that allows the waits for its lifetime (the test programs turn them off).
#pragma once

#include "platform/gl/PresentPacer.h"

#include <cstdint>
#include <vector>

class TestPaceClock : public PaceClock {
public:
    std::int64_t Now() override { return Time; }
    void SleepUntil(std::int64_t when) override
    {
        Sleeps.push_back(when);
        if (when > Time)
            Time = when;
    }

    std::int64_t Time = 5000000;
    std::vector<std::int64_t> Sleeps;
};

class PresentWaitsAllowed {
public:
    explicit PresentWaitsAllowed(bool allowed = true) : was(PresentPacer::WaitingAllowed())
    {
        PresentPacer::SetWaitingAllowed(allowed);
    }
    ~PresentWaitsAllowed() { PresentPacer::SetWaitingAllowed(was); }
    PresentWaitsAllowed(const PresentWaitsAllowed&) = delete;
    PresentWaitsAllowed& operator=(const PresentWaitsAllowed&) = delete;

private:
    bool was;
};
