// Tests of the repeated float addition: its result must be the plain loop's to the bit, through binade
// crossings, halfway cases (ties to even), sums that cross zero, subnormals, overflow and NaN.
#include "engine/RepeatedSum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

std::uint32_t Bits(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float Loop(float sum, float value, std::uint64_t times)
{
    for (std::uint64_t i = 0; i < times; ++i)
        sum += value;
    return sum;
}

void ExpectLoop(float sum, float value, std::uint64_t times)
{
    const float expected = Loop(sum, value, times);
    const float got = AddRepeatedly(sum, value, times);
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << std::hexfloat << sum << " + " << value << " x " << times;
        return;
    }
    EXPECT_EQ(Bits(got), Bits(expected))
        << std::hexfloat << sum << " + " << value << " x " << times << ": " << got << " instead of " << expected;
}

// The unit of the last place of f's binade.
double Unit(float f)
{
    int exponent = 0;
    std::frexp(std::fabs(double(f)), &exponent);
    return std::ldexp(1.0, exponent - 24);
}

TEST(RepeatedSumTest, MatchesTheLoopOnChosenCases)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float Sum, Value;
        std::uint64_t Times;
    } cases[] = {
        {0.0f, 1.0f, 0},                     // nothing added
        {0.0f, -0.0f, 3},   {-0.0f, -0.0f, 3}, {-0.0f, 0.0f, 1},  // signs of zero
        {1.0f, -1.0f, 5},   {-1.0f, 1.0f, 1},  {-1.0f, 0.25f, 9},  // through zero and out the other side
        {0.577f, 0.577f, 30000000},           // stops growing at 2^24
        {1.0f, 1.0f, 17000000},               // whole numbers up to and past 2^24, where +1 is a tie
        {16777216.0f, 1.0f, 10},              // 2^24 + 1 ties to 2^24: stuck at once
        {16777218.0f, 1.0f, 10},              // 2^24 + 2 + 1 ties up to 2^24 + 4, then stuck
        {1.0f, 0x1p-24f, 1000},               // half a unit above 1: ties to even, stays 1
        {std::nextafterf(1.0f, 2.0f), 0x1p-24f, 1000},  // from an odd unit: one step up, then stuck
        {1.0f, -0x1p-25f, 1000},              // below 1 the grid is finer: a quarter unit still counts
        {1.0f, -0.3f * 0x1p-23f, 1000000},
        {0x1p-149f, 0x1p-149f, 1 << 24},      // subnormals up into the normal range
        {-0x1p-130f, 0x1p-140f, 100000},      // a subnormal sum shrinking through zero
        {3.0e38f, 1.0e37f, 100},              // overflow to infinity
        {-3.0e38f, -1.0e37f, 100},
        {inf, 1.0f, 3},     {inf, -inf, 2},    {nan, 1.0f, 3}, {1.0f, nan, 2}, {1.0f, inf, 4},
        {0.1f, 0.7f, 12345678},  {-5.0f, 0.001f, 9999999}, {1.0e-3f, -1.0e-7f, 777777},
    };
    for (const Case& c : cases)
        ExpectLoop(c.Sum, c.Value, c.Times);
}

TEST(RepeatedSumTest, MatchesTheLoopOnRandomSumsAndTies)
{
    std::mt19937_64 random(18);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int i = 0; i < 30000; ++i) {
        float sum = float(std::ldexp(unit(random), int(random() % 60) - 30));
        float value = float(std::ldexp(unit(random), int(random() % 60) - 40));
        switch (random() % 6) {
        case 0:  // a value of an odd number of half units of the sum: every addition is a tie
            value = float((double(int(random() % 9) - 4) + 0.5) * Unit(sum));
            break;
        case 1:  // a sum at the bottom of its binade
            sum = float(std::ldexp(1.0, int(random() % 40) - 20));
            break;
        case 2:  // a sum one unit below a power of two
            sum = std::nextafterf(float(std::ldexp(1.0, int(random() % 40) - 20)), 0.0f);
            break;
        case 3:  // subnormal sums and values
            sum = float(std::ldexp(unit(random), -140));
            value = float(std::ldexp(unit(random), -145));
            break;
        default:
            break;
        }
        const std::uint64_t times = random() % (random() % 4 == 0 ? 100000 : 400);
        ExpectLoop(sum, value, times);
        if (HasFailure())
            return;
    }
}

TEST(RepeatedSumTest, MatchesTheLoopNearTheTopOfTheRange)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.5, 1.0);
    for (int i = 0; i < 2000; ++i) {
        const float sum = float(std::ldexp(unit(random), 128 - int(random() % 3)));
        const float value = float(std::ldexp(unit(random) * (random() % 2 ? 1 : -1), 104 + int(random() % 4)));
        ExpectLoop(sum, value, random() % 20000);
        if (HasFailure())
            return;
    }
}

} // namespace
