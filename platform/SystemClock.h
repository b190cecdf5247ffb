// The millisecond tick count of the system (an unsigned 32-bit count that wraps after about 49.7 days),
// with a settable fake so tests can drive time, including across the wrap.
#pragma once

#include <cstdint>

namespace SystemClock {

// Milliseconds since an arbitrary start, wrapping at 2^32; the fake's value while the fake is in use.
std::uint32_t Ticks();

// Switches to the fake clock, reading the given value until it is set or advanced.
void UseFake(std::uint32_t start);
void SetFake(std::uint32_t now);
void AdvanceFake(std::uint32_t milliseconds);

// Waits this long; on the fake clock nothing waits and the fake moves on by that much instead.
void Sleep(std::uint32_t milliseconds);

// Back to the monotonic system clock.
void UseReal();

bool IsFake();

} // namespace SystemClock
