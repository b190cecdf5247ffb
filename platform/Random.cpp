// The linear congruential generator: next = next * 1103515245 + 12345 in 32 bits,
// giving (next / 65536) % 32768.
#include "platform/Random.h"

#include <cstdint>

namespace {
std::uint32_t randomNext = 1;
}

void SeedRandom(unsigned seed)
{
    randomNext = static_cast<std::uint32_t>(seed);
}

int Random()
{
    randomNext = randomNext * 1103515245u + 12345u;
    return static_cast<int>((randomNext / 65536u) % 32768u);
}
