// Colour::Set and the ARGB packing helpers.
// Packing adds the four truncated parts, so out-of-range channels carry into their neighbours.
#include "engine/Colour.h"

#include <cmath>

namespace {
// trunc(value x 255), held within a range where the sum below cannot overflow (NaN counts as 0).
std::int64_t Part(float value)
{
    double scaled = std::trunc(static_cast<double>(value) * 255.0);
    if (!(scaled == scaled))
        return 0;
    if (scaled > 4294967296.0)
        scaled = 4294967296.0;
    if (scaled < -4294967296.0)
        scaled = -4294967296.0;
    return static_cast<std::int64_t>(scaled);
}
} // namespace

void Colour::Set(float nr, float ng, float nb, float na)
{
    r = nr;
    g = ng;
    b = nb;
    a = na;
}

std::uint32_t PackArgb(float r, float g, float b, float a)
{
    const std::uint64_t sum = static_cast<std::uint64_t>(Part(a)) * 16777216u +
                              static_cast<std::uint64_t>(Part(r)) * 65536u +
                              static_cast<std::uint64_t>(Part(g)) * 256u + static_cast<std::uint64_t>(Part(b));
    return static_cast<std::uint32_t>(sum);
}

void UnpackArgb(std::uint32_t argb, float* r, float* g, float* b, float* a)
{
    *a = static_cast<float>((argb >> 24) & 0xFF) / 255.0f;
    *r = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    *g = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    *b = static_cast<float>(argb & 0xFF) / 255.0f;
}
