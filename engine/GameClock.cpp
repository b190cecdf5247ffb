// The game clock over the system tick count: a start tick, a paused-at tick and a scale.
// The product of elapsed time and scale is formed in double precision so a scale of 1 reads every millisecond.
#include "engine/GameClock.h"

#include "platform/SystemClock.h"

#include <cmath>

namespace GameClock {
namespace {
std::uint32_t clockStart = 0;
std::uint32_t clockPausedAt = 0;
float clockScale = 1.0f;
} // namespace

void Start()
{
    clockStart = SystemClock::Ticks();
}

std::uint32_t Now()
{
    const std::uint32_t elapsed = SystemClock::Ticks() - clockStart;
    double scaled = static_cast<double>(elapsed) * static_cast<double>(clockScale);
    if (!(scaled > 0.0))  // negative scale or NaN
        return 0;
    scaled = std::fmod(std::floor(scaled), 4294967296.0);
    return static_cast<std::uint32_t>(scaled);
}

void Pause()
{
    clockPausedAt = SystemClock::Ticks();
}

void Resume()
{
    clockStart += SystemClock::Ticks() - clockPausedAt;
}

void SetScale(float scale)
{
    clockScale = scale;
}

} // namespace GameClock
