// The game clock: milliseconds since GameClock::Start times a scale, with pause and resume. The time base of
// the whole game, read from the system tick count (SystemClock), correct across one wrap of the 32-bit count.
#pragma once

#include <cstdint>

namespace GameClock {

// Clock start = the current tick count.
void Start();
// (ticks - clock start) as an unsigned 32-bit difference, times the scale, truncated.
std::uint32_t Now();
// Records the tick count of the pause; the clock keeps running until Resume.
void Pause();
// Moves the start forward by the time since the last Pause, so the clock continues from its paused reading.
void Resume();
// The factor by which the whole elapsed time is multiplied (1.0 at start).
void SetScale(float scale);

} // namespace GameClock
