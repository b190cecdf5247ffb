// Tests of the program's random generator: the classic sequence for a seed, the range and reseeding.
// The sequence is that of the classic C library generator, so values match on every machine.
#include "platform/Random.h"

#include <gtest/gtest.h>

namespace {

TEST(Random, KnownSequenceOfTheClassicGenerator)
{
    SeedRandom(1);
    const int expected[] = {16838, 5758, 10113, 17515, 31051};
    for (int value : expected)
        EXPECT_EQ(Random(), value);
}

TEST(Random, SameSeedSameSequenceAndRange)
{
    SeedRandom(12345);
    int first[100];
    for (int& value : first) {
        value = Random();
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 32767);
    }
    SeedRandom(12345);
    for (int value : first)
        EXPECT_EQ(Random(), value);
    SeedRandom(0xFFFFFFFFu);
    EXPECT_GE(Random(), 0);
}

} // namespace
