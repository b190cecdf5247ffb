// Adding one float to a running float sum many times over, with the result of the plain loop (every addition
// rounded to float, to nearest even) but in time that grows with the binades crossed, not with the count.
#pragma once

#include <cstdint>

// The value of `for (times) sum += value;` done in float arithmetic, bit for bit: +0 and -0, subnormals,
// infinities and NaN included.
float AddRepeatedly(float sum, float value, std::uint64_t times);
