// The BMP and GRF reader: files from a standard writer, row padding and row order, the GRF scrambling, and
// refusal of headers and files that do not hold what they claim.
#include "engine/BitmapFile.h"
#include "engine/Log.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ImageFiles;

namespace {

std::uint32_t Argb(std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

class BitmapFileTest : public ::testing::Test {
protected:
    ScratchFolder folder;  // the files written and the log of each case stay apart
};

// The fixtures im_*.bmp were written by ImageMagick 6.9 (convert) from plain PPM/PGM images:
//   convert colour.ppm -type TrueColor -compress None BMP3:im_colour24.bmp   (5 x 3)
//   convert colour.ppm -type TrueColor im_colour24_v5.bmp                     (same, 124-byte header)
//   convert three.ppm -type TrueColor -compress None BMP3:im_three24.bmp     (3 x 2, rows padded to 12)
//   convert gray.pgm -type Palette -compress None BMP3:im_gray8.bmp          (8 x 4, 8-bit palette)
// with the source values given by the formulas below.
TEST_F(BitmapFileTest, ReadsColourFilesOfAStandardWriter)
{
    for (const char* name : {"images/im_colour24.bmp", "images/im_colour24_v5.bmp"}) {
        SCOPED_TRACE(name);
        BitmapFile image;
        ASSERT_TRUE(image.LoadBmp(FixturePath(name).c_str()));
        ASSERT_EQ(image.Width, 5);
        ASSERT_EQ(image.Height, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(image.Pixels[y * 5 + x],
                          Argb((x * 50 + y * 7) % 256, (y * 80 + x) % 256, (x * y * 30 + 10) % 256))
                    << x << "," << y;
    }
}

TEST_F(BitmapFileTest, ReadsThreePixelWideRowsWithTheirPadding)
{
    const std::uint32_t expected[6] = {Argb(10, 20, 30),    Argb(40, 50, 60),    Argb(70, 80, 90),
                                       Argb(100, 110, 120), Argb(130, 140, 150), Argb(160, 170, 180)};
    BitmapFile image;
    ASSERT_TRUE(image.LoadBmp(FixturePath("images/im_three24.bmp").c_str()));
    ASSERT_EQ(image.Width, 3);
    ASSERT_EQ(image.Height, 2);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image.Pixels[i], expected[i]) << i;

    // The same image from our own writer, and the same image stored top-down (negative height).
    const std::vector<std::uint32_t> pixels(expected, expected + 6);
    for (bool topDown : {false, true}) {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t p : pixels)
            bytes.insert(bytes.end(), {std::uint8_t(p), std::uint8_t(p >> 8), std::uint8_t(p >> 16)});
        ASSERT_TRUE(WriteFile("three.bmp", BmpBytes(3, 2, 24, bytes, topDown)));
        BitmapFile own;
        ASSERT_TRUE(own.LoadBmp("three.bmp"));
        ASSERT_EQ(own.Height, 2);
        EXPECT_EQ(0, std::memcmp(own.Pixels, expected, sizeof expected)) << "topDown " << topDown;
    }
}

TEST_F(BitmapFileTest, EightBitFilesGiveTheirRawIndex)
{
    // The standard writer sorts its palette, so the index differs from the grey: the palette entry of the
    // index read must be the grey of the source image.
    const std::vector<std::uint8_t> file = ReadFile(FixturePath("images/im_gray8.bmp"));
    ASSERT_GT(file.size(), 54u + 1024u);
    BitmapFile image;
    ASSERT_TRUE(image.LoadBmp(FixturePath("images/im_gray8.bmp").c_str()));
    ASSERT_EQ(image.Width, 8);
    ASSERT_EQ(image.Height, 4);
    EXPECT_EQ(image.BitsPerPixel(), 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t p = image.Pixels[y * 8 + x];
            EXPECT_EQ(p & 0xFFFFFF00u, 0xFF000000u) << "only byte 0 carries the index";
            const std::uint8_t grey = file[54 + 4 * (p & 0xFF)];
            EXPECT_EQ(grey, (x * 29 + y * 7) % 256) << x << "," << y;
        }
}

TEST_F(BitmapFileTest, ThirtyTwoBitFilesDropTheFourthByte)
{
    ASSERT_TRUE(WriteFile("rgba.bmp", BmpBytes(2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8})));
    BitmapFile image;
    ASSERT_TRUE(image.LoadBmp("rgba.bmp"));
    EXPECT_EQ(image.Pixels[0], 0xFF030201u);
    EXPECT_EQ(image.Pixels[1], 0xFF070605u);
}

TEST_F(BitmapFileTest, GrfIsTheScrambledBmp)
{
    std::vector<std::uint8_t> bytes = Bmp24(3, 2, {Argb(1, 2, 3), Argb(4, 5, 6), Argb(7, 8, 9), Argb(10, 11, 12),
                                                  Argb(13, 14, 15), Argb(255, 0, 128)});
    std::vector<std::uint8_t> scrambled = bytes;
    ScrambleGrf(scrambled.data(), scrambled.size());
    ASSERT_NE(scrambled, bytes);
    ASSERT_TRUE(WriteFile("image.grf", scrambled));

    BitmapFile plain, grf;
    ASSERT_TRUE(WriteFile("image.bmp", bytes));
    ASSERT_TRUE(plain.LoadBmp("image.bmp"));
    ASSERT_TRUE(grf.LoadGrf("image.grf"));
    ASSERT_EQ(grf.Width, 3);
    ASSERT_EQ(grf.Height, 2);
    EXPECT_EQ(0, std::memcmp(plain.Pixels, grf.Pixels, 6 * sizeof(std::uint32_t)));
    EXPECT_EQ(grf.Pixels[5], Argb(255, 0, 128));

    // Read as a plain BMP, the scrambled headers are refused rather than trusted.
    BitmapFile wrong;
    EXPECT_FALSE(wrong.LoadBmp("image.grf"));
    EXPECT_EQ(wrong.Pixels, nullptr);
}

TEST_F(BitmapFileTest, MissingFileIsFalseWithoutALogLine)
{
    BitmapFile image;
    EXPECT_FALSE(image.LoadBmp("no_such_file.bmp"));
    EXPECT_FALSE(image.LoadGrf("no_such_file.grf"));
    EXPECT_EQ(image.Pixels, nullptr);
    EXPECT_EQ(LogText().find("no_such_file"), std::string::npos);
}

struct BadFile {
    const char* what;
    std::size_t at;       // byte offset to overwrite (0 = none)
    std::uint32_t value;  // little-endian 32-bit value written there
    int size;             // bytes written (2 or 4)
    long cut;             // bytes cut from the end of the file
};

TEST_F(BitmapFileTest, RefusesHeadersAndFilesThatDoNotHold)
{
    const BadFile cases[] = {
        {"width 0", 18, 0, 4, 0},
        {"negative width", 18, 0xFFFFFFFFu, 4, 0},
        {"width above the maximum", 18, 16385, 4, 0},
        {"height 0", 22, 0, 4, 0},
        {"height above the maximum", 22, 16385, 4, 0},
        {"negative height below the maximum", 22, std::uint32_t(-16385), 4, 0},
        {"16 bits per pixel", 28, 16, 2, 0},
        {"1 bit per pixel", 28, 1, 2, 0},
        {"run-length compressed", 30, 1, 4, 0},
        {"largest size in a small file", 18, 16384, 4, 0},
        {"pixel offset past the end", 10, 100000, 4, 0},
        {"pixel offset inside the headers", 10, 20, 4, 0},
        {"pixel offset near 4 GB", 10, 0xFFFFFFF0u, 4, 0},
        {"pixel data cut short", 0, 0, 0, 5},
        {"headers cut short", 0, 0, 0, 60},
    };
    std::vector<std::uint32_t> pixels(4 * 4, Argb(9, 9, 9));
    const std::vector<std::uint8_t> good = Bmp24(4, 4, pixels);
    for (const BadFile& bad : cases) {
        SCOPED_TRACE(bad.what);
        std::vector<std::uint8_t> bytes = good;
        for (int i = 0; i < bad.size; ++i)
            bytes[bad.at + std::size_t(i)] = std::uint8_t(bad.value >> (8 * i));
        bytes.resize(bytes.size() - std::size_t(bad.cut));
        if (std::string(bad.what) == "largest size in a small file")
            bytes[22] = 0, bytes[23] = 0x40;  // 16384 x 16384
        ASSERT_TRUE(WriteFile("bad.bmp", bytes));
        LogRestart();
        BitmapFile image;
        EXPECT_FALSE(image.LoadBmp("bad.bmp"));
        EXPECT_EQ(image.Pixels, nullptr);
        EXPECT_EQ(image.Width, 0);
        EXPECT_NE(LogText().find("Bad image bad.bmp"), std::string::npos) << LogText();
    }
    BitmapFile image;
    ASSERT_TRUE(WriteFile("good.bmp", good));
    EXPECT_TRUE(image.LoadBmp("good.bmp"));
}

} // namespace
