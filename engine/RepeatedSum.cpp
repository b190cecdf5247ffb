// Repeated float addition in few steps: inside one binade every float is a whole multiple of the same unit,
// so after at most one addition the sum moves by a fixed number of units each time until it leaves the binade.
#include "engine/RepeatedSum.h"

#include <cmath>
#include <cstring>

namespace {

std::uint32_t Bits(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Takes as many of the additions as can be done at once from *sum, writes the sum after them and returns how
// many they were; 0 when the next addition has to be done on its own (a zero or non-finite operand, a step that
// leaves the binade or rounds to zero, a tie from an odd multiple of the unit).
//
// With the sum s = a units (a whole, u the unit of s's binade, s > 0 after mirroring the signs) and the value
// x = X units, an addition whose exact result stays inside the binade rounds on the unit grid: a becomes
// a + X rounded to a whole number, halves to even. Away from halves that is a + round(X) whatever a is; at a
// half it is a + q or a + q + 1 (q = floor(X)), whichever is even, so from an even a the increment is the even
// one of q and q + 1 every time.
std::uint64_t AddManyAtOnce(float* sum, float value, std::uint64_t times)
{
    const float s = *sum;
    if (!std::isfinite(s) || !std::isfinite(value) || s == 0.0f || value == 0.0f)
        return 0;
    const double magnitude = std::fabs(double(s));
    const double step = s < 0.0f ? -double(value) : double(value);

    // The binade of |s|, in units: [low, high) is where an exact sum must lie to be rounded on the unit grid.
    double unit = 0x1p-149;
    double low = 1.0;  // a sum that would round to zero is left to a single addition (its sign)
    double high = 0x1p23;
    if (magnitude >= 0x1p-126) {
        int exponent = 0;
        std::frexp(magnitude, &exponent);  // magnitude in [2^(exponent - 1), 2^exponent)
        unit = std::ldexp(1.0, exponent - 24);
        low = 0x1p23;
        // In the binade below infinity a sum from half a unit under 2^128 on rounds to infinity.
        high = exponent == 128 ? 0x1p24 - 0.5 : 0x1p24;
    }
    const double a = magnitude / unit;  // whole, low <= a < high
    const double x = step / unit;       // exact: the unit is a power of two
    // The next exact sum a + x must lie in [low, high); compared without forming it (x may be tiny).
    if (!(x >= low - a && x < high - a))
        return 0;

    const double whole = std::floor(x);  // |x| < 2^25 here, so both are exact
    const double fraction = x - whole;
    double increment = 0.0;
    if (fraction == 0.5) {
        if (std::fmod(a, 2.0) != 0.0)
            return 0;
        increment = std::fmod(whole, 2.0) == 0.0 ? whole : whole + 1.0;
    } else {
        increment = fraction < 0.5 ? whole : whole + 1.0;
    }
    if (increment == 0.0)
        return times;  // the sum no longer changes

    // count = the number of additions j = 0, 1, ... whose exact sum a + j increment + x stays in [low, high).
    // |increment| >= 1 and x has at most 24 significant bits above 2^-24, so every product and room is exact.
    double count = 0.0;
    if (increment > 0.0) {
        const double room = (high - a) - x;  // j increment < room
        count = std::ceil(room / increment);
        while (count > 0.0 && (count - 1.0) * increment >= room)
            count -= 1.0;
        while (count * increment < room)
            count += 1.0;
    } else {
        const double room = (a - low) + x;  // j |increment| <= room
        count = std::floor(room / -increment) + 1.0;
        while (count > 0.0 && (count - 1.0) * -increment > room)
            count -= 1.0;
        while (count * -increment <= room)
            count += 1.0;
    }
    if (count <= 0.0)
        return 0;
    const std::uint64_t taken = double(times) < count ? times : std::uint64_t(count);
    const double result = (a + double(taken) * increment) * unit;  // a multiple of the unit inside the binade
    *sum = float(s < 0.0f ? -result : result);
    return taken;
}

} // namespace

float AddRepeatedly(float sum, float value, std::uint64_t times)
{
    while (times > 0) {
        float jumped = sum;
        const std::uint64_t taken = AddManyAtOnce(&jumped, value, times);
        if (taken > 0) {
            sum = jumped;
            times -= taken;
            continue;
        }
        const float next = sum + value;
        --times;
        // Each addition depends on the sum alone: one that changes nothing changes nothing ever after.
        if (Bits(next) == Bits(sum))
            return sum;
        sum = next;
    }
    return sum;
}
