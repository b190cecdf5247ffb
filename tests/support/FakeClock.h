// The tick clock held at a chosen time for as long as the holder lives, then given back to the real clock.
#pragma once

#include "platform/SystemClock.h"

#include <cstdint>

struct FakeClock {
    explicit FakeClock(std::uint32_t startMs) { SystemClock::UseFake(startMs); }
    ~FakeClock() { SystemClock::UseReal(); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
};
