// Tests of FloatToText (truncation, padding, sign, bounds) and of the ARGB packing helpers.
// Expected texts are the engine's own: truncation, never rounding; channels that overflow carry.
#include "engine/Colour.h"
#include "engine/TextFormat.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(FloatToText, TruncatesAndPads)
{
    const struct {
        int decimals;
        float value;
        const char* expected;
    } cases[] = {
        {1, 2.96f, "2.9"},    {3, 0.05f, "0.050"}, {2, -3.25f, "-3.25"}, {0, 7.9f, "7"},
        {-2, 7.9f, "7"},      {2, 0.0f, "0.00"},   {1, -0.5f, "-0.5"},   {2, 100.0f, "100.00"},
        {0, -12.7f, "-12"},   {2, 1.01f, "1.00"},  {4, 3.1416f, "3.1415"},
        {0, 4294967296.0f, "4294967296"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(FloatToText(c.decimals, c.value), c.expected) << c.decimals << " " << c.value;
}

TEST(FloatToText, StaysInsideItsBuffer)
{
    const char* text = FloatToText(50, -3.4e38f);
    const std::string copy(text);
    EXPECT_EQ(copy.substr(0, 4), "-339");
    EXPECT_EQ(copy.size(), 1 + 39 + 1 + 9u);  // sign, 39 digits, the point, at most 9 decimals
    EXPECT_STREQ(FloatToText(2, 1.0f / 0.0f), "inf");
}

TEST(FloatToText, NextCallOverwritesTheText)
{
    const char* first = FloatToText(1, 1.5f);
    const char* second = FloatToText(1, 2.5f);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "2.5");
}

TEST(Colour, PackArgb)
{
    EXPECT_EQ(PackArgb(1, 0, 0, 1), 0xFFFF0000u);
    EXPECT_EQ(PackArgb(1, 1, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(PackArgb(0, 0, 0, 0), 0u);
    EXPECT_EQ(PackArgb(0.5f, 0.25f, 0.75f, 0.5f), 0x7F7F3FBFu);
    // Parts are added: a blue of 2.0 (510) carries into green, a red of 1.01 (257) into alpha.
    EXPECT_EQ(PackArgb(0, 0, 2.0f, 0), 0x000001FEu);
    EXPECT_EQ(PackArgb(1.01f, 0, 0, 0), 0x01010000u);
    EXPECT_EQ(PackArgb(0, 0, -1.0f / 255.0f, 1), 0xFEFFFFFFu);
}

TEST(Colour, UnpackArgbAndSet)
{
    float r = -1, g = -1, b = -1, a = -1;
    UnpackArgb(0x80FF8000u, &r, &g, &b, &a);
    EXPECT_FLOAT_EQ(r, 1.0f);
    EXPECT_NEAR(g, 0.502f, 0.001f);
    EXPECT_FLOAT_EQ(b, 0.0f);
    EXPECT_NEAR(a, 0.502f, 0.001f);

    Colour colour;
    colour.Set(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FLOAT_EQ(colour.r, 0.1f);
    EXPECT_FLOAT_EQ(colour.a, 0.4f);
    EXPECT_EQ(PackArgb(colour.r, colour.g, colour.b, colour.a), PackArgb(0.1f, 0.2f, 0.3f, 0.4f));
}

} // namespace
