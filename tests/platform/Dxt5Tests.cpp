// The DXT5 codec: a test image round-trips within the format's error, exact cases stay exact, and images whose
// size is not a multiple of four are handled at the edges.
#include "platform/Dxt5.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

int Channel(DWORD pixel, int shift)
{
    return int((pixel >> shift) & 0xFF);
}

struct Error {
    int Worst[4] = {0, 0, 0, 0};  // blue, green, red, alpha
    double Mean = 0;
};

Error Compare(const std::vector<DWORD>& a, const std::vector<DWORD>& b)
{
    Error error;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); i++)
        for (int c = 0; c < 4; c++) {
            int d = std::abs(Channel(a[i], c * 8) - Channel(b[i], c * 8));
            error.Worst[c] = std::max(error.Worst[c], d);
            sum += d;
        }
    error.Mean = sum / (a.size() * 4.0);
    return error;
}

std::vector<DWORD> RoundTrip(const std::vector<DWORD>& pixels, UINT width, UINT height)
{
    std::vector<BYTE> blocks(Dxt5::CompressedSize(width, height));
    Dxt5::Compress(pixels.data(), width * 4, width, height, blocks.data(), Dxt5::BlocksAcross(width) * 16);
    std::vector<DWORD> back(pixels.size(), 0xDEADBEEF);
    Dxt5::Decompress(blocks.data(), Dxt5::BlocksAcross(width) * 16, width, height, back.data(), width * 4);
    return back;
}

TEST(Dxt5, TestImageRoundTripsWithinTheFormatsError)
{
    // Smooth gradients in every channel plus a hard edge, as a terrain or sky texture has them.
    const UINT width = 64, height = 64;
    std::vector<DWORD> pixels(width * height);
    for (UINT y = 0; y < height; y++)
        for (UINT x = 0; x < width; x++) {
            DWORD r = x * 4, g = y * 4, b = (x + y) * 2, a = x < 32 ? 255 : (y * 4);
            if (x > 40 && y > 40)
                r = 255, g = 0;  // a saturated patch
            pixels[y * width + x] = D3DCOLOR_ARGB(a, r, g, b);
        }
    Error error = Compare(pixels, RoundTrip(pixels, width, height));
    // Colour end points are 5/6/5 bits and a block interpolates four colours along one line; alpha interpolates
    // eight steps over the block's range.
    EXPECT_LE(error.Worst[0], 16);  // blue
    EXPECT_LE(error.Worst[1], 12);  // green
    EXPECT_LE(error.Worst[2], 16);  // red
    EXPECT_LE(error.Worst[3], 3);   // alpha
    EXPECT_LT(error.Mean, 3.0);
}

TEST(Dxt5, ExactCasesStayExact)
{
    // A block of one 5/6/5-exact colour, and alpha of only 0 and 255 (a cut-out).
    DWORD pixels[16], back[16];
    for (int i = 0; i < 16; i++)
        pixels[i] = D3DCOLOR_ARGB(i % 3 == 0 ? 0 : 255, 0xFF, 0x00, 0x84);
    BYTE block[16];
    Dxt5::CompressBlock(pixels, block);
    Dxt5::DecompressBlock(block, back);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(back[i], pixels[i]) << i;

    // Two colours in one block keep both end points exactly.
    for (int i = 0; i < 16; i++)
        pixels[i] = i < 8 ? 0xFFFFFFFF : 0xFF000000;
    Dxt5::CompressBlock(pixels, block);
    Dxt5::DecompressBlock(block, back);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(back[i], pixels[i]) << i;
}

TEST(Dxt5, SizesThatAreNotAMultipleOfFour)
{
    const UINT width = 6, height = 3;
    std::vector<DWORD> pixels(width * height);
    for (UINT i = 0; i < pixels.size(); i++)
        pixels[i] = D3DCOLOR_ARGB(255, i * 4, 255 - i * 4, 64);
    EXPECT_EQ(Dxt5::CompressedSize(width, height), 2u * 16u);
    std::vector<DWORD> back = RoundTrip(pixels, width, height);
    Error error = Compare(pixels, back);
    EXPECT_LE(error.Worst[1], 16);
    EXPECT_EQ(error.Worst[3], 0);
    for (DWORD pixel : back)
        EXPECT_NE(pixel, 0xDEADBEEFu);  // every pixel written, none beyond
}

} // namespace
