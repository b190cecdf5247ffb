// DXT5 block compression: alpha from its range with eight steps, colour end points from the principal axis of
// the block's colours, each pixel given the nearest palette entry; and the matching decompression.
#include "platform/Dxt5.h"

#include "platform/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Dxt5 {

namespace {

struct Rgb {
    int r, g, b;
};

// Expands a 5:6:5 word by repeating each field's top bits into its low bits, so the extremes stay
// exact: red 31 gives 248|7 = 255, red 16 gives 128|4 = 132, and green 63 gives 252|3 = 255.
Rgb Unpack565(std::uint16_t c)
{
    int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Rounds each channel, clamped to 0..255, to the nearest of its field's levels; for example red
// 200 gives round(200*31/255) = round(24.3) = 24, which Unpack565 turns back into 192|6 = 198.
std::uint16_t Pack565(float r, float g, float b)
{
    auto quantise = [](float value, int levels) {
        int q = int(std::lround(std::clamp(value, 0.0f, 255.0f) * levels / 255.0f));
        return std::clamp(q, 0, levels);
    };
    return std::uint16_t((quantise(r, 31) << 11) | (quantise(g, 63) << 5) | quantise(b, 31));
}

// When c0 > c1 as 16-bit numbers, the two middle entries sit a third and two thirds of the way
// between the ends; otherwise entry 2 is the midpoint and entry 3 is black. CompressBlock writes
// only c0 > c1 or equal ends, so it uses only the first rule.
void ColourPalette(std::uint16_t c0, std::uint16_t c1, Rgb palette[4])
{
    palette[0] = Unpack565(c0);
    palette[1] = Unpack565(c1);
    if (c0 > c1) {
        palette[2] = {(2 * palette[0].r + palette[1].r) / 3, (2 * palette[0].g + palette[1].g) / 3,
                      (2 * palette[0].b + palette[1].b) / 3};
        palette[3] = {(palette[0].r + 2 * palette[1].r) / 3, (palette[0].g + 2 * palette[1].g) / 3,
                      (palette[0].b + 2 * palette[1].b) / 3};
    } else {
        palette[2] = {(palette[0].r + palette[1].r) / 2, (palette[0].g + palette[1].g) / 2,
                      (palette[0].b + palette[1].b) / 2};
        palette[3] = {0, 0, 0};
    }
}

// With a0 > a1, six levels lie evenly between: a0 = 255 and a1 = 0 give 218, 182 and so on down to
// 36 in entry 7. Otherwise four lie between, and entries 6 and 7 are fixed at 0 and 255.
void AlphaPalette(int a0, int a1, int palette[8])
{
    palette[0] = a0;
    palette[1] = a1;
    if (a0 > a1) {
        for (int i = 1; i < 7; i++)
            palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; i++)
            palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
}

} // namespace

void CompressBlock(const DWORD pixels[16], BYTE block[16])
{
    // Alpha: the block's range in eight steps.
    int minAlpha = 255, maxAlpha = 0;
    for (int i = 0; i < 16; i++) {
        int a = int(pixels[i] >> 24);
        minAlpha = std::min(minAlpha, a);
        maxAlpha = std::max(maxAlpha, a);
    }
    std::uint64_t alphaBits = 0;
    // One alpha throughout (every opaque image) is entry 0 of its palette for every pixel.
    if (minAlpha != maxAlpha) {
        int alphas[8];
        // The two values differ here, so passing the larger one first always selects the
        // eight-level rule.
        AlphaPalette(maxAlpha, minAlpha, alphas);
        for (int i = 0; i < 16; i++) {
            // The starting error exceeds any difference of two 0..255 values, so k = 0 is always
            // taken first; the strict comparison keeps the lowest index on a tie.
            int a = int(pixels[i] >> 24), best = 0, bestError = 1 << 20;
            for (int k = 0; k < 8; k++) {
                int error = std::abs(alphas[k] - a);
                if (error < bestError) {
                    bestError = error;
                    best = k;
                }
            }
            // Sixteen 3-bit indices fill the low 48 bits, with pixel 0 lowest.
            alphaBits |= std::uint64_t(best) << (3 * i);
        }
    }
    // With one alpha throughout, both ends equal it and every index stays 0.
    block[0] = BYTE(maxAlpha);
    block[1] = BYTE(minAlpha);
    for (int i = 0; i < 6; i++)
        block[2 + i] = BYTE(alphaBits >> (8 * i));

    // Colour: end points where the colours' principal axis leaves the block's colours.
    float r[16], g[16], b[16], mean[3] = {0, 0, 0};
    for (int i = 0; i < 16; i++) {
        r[i] = float((pixels[i] >> 16) & 0xFF);
        g[i] = float((pixels[i] >> 8) & 0xFF);
        b[i] = float(pixels[i] & 0xFF);
        // Adding each value divided by 16 builds the mean of the 16 pixels directly.
        mean[0] += r[i] / 16;
        mean[1] += g[i] / 16;
        mean[2] += b[i] / 16;
    }
    // The symmetric covariance matrix needs only its six upper entries; it stays unscaled because
    // only the axis direction is used.
    float cov[6] = {0, 0, 0, 0, 0, 0};  // rr rg rb gg gb bb
    for (int i = 0; i < 16; i++) {
        float dr = r[i] - mean[0], dg = g[i] - mean[1], db = b[i] - mean[2];
        cov[0] += dr * dr;
        cov[1] += dr * dg;
        cov[2] += dr * db;
        cov[3] += dg * dg;
        cov[4] += dg * db;
        cov[5] += db * db;
    }
    // Start the power iteration from the covariance column of the largest spread, which is never orthogonal to
    // the principal axis (a fixed start such as (1, 1, 1) can be).
    float axis[3] = {cov[0], cov[1], cov[2]};
    // On ties, green's column wins when its spread beats red's and at least equals blue's; blue's
    // must beat both strictly; otherwise red's column stays.
    if (cov[3] > cov[0] && cov[3] >= cov[5]) {
        axis[0] = cov[1];
        axis[1] = cov[3];
        axis[2] = cov[4];
    } else if (cov[5] > cov[0] && cov[5] > cov[3]) {
        axis[0] = cov[2];
        axis[1] = cov[4];
        axis[2] = cov[5];
    }
    // Repeated multiplication by the covariance matrix turns the axis toward its dominant
    // direction. Dividing by the largest component keeps the numbers bounded but leaves the axis
    // not of unit length.
    for (int iteration = 0; iteration < 8; iteration++) {
        float x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
        float y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
        float z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        float length = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
        // A near-zero product stops the loop with the axis as it was. For example, when all 16
        // pixels share one colour, every covariance is 0.
        if (length < 1e-6f)
            break;
        axis[0] = x / length;
        axis[1] = y / length;
        axis[2] = z / length;
    }
    float minT = 1e30f, maxT = -1e30f;
    for (int i = 0; i < 16; i++) {
        // t is each pixel's offset from the mean dotted with the axis; its extremes mark the two
        // ends of the block's spread along it.
        float t = (r[i] - mean[0]) * axis[0] + (g[i] - mean[1]) * axis[1] + (b[i] - mean[2]) * axis[2];
        minT = std::min(minT, t);
        maxT = std::max(maxT, t);
    }
    // The axis is not of unit length, so t is divided by its squared length to project onto the
    // line. A zero axis gets 1 instead, and both ends then fall on the mean.
    float norm = axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2];
    if (norm < 1e-12f)
        norm = 1.0f;
    std::uint16_t c0 = Pack565(mean[0] + axis[0] * maxT / norm, mean[1] + axis[1] * maxT / norm,
                               mean[2] + axis[2] * maxT / norm);
    std::uint16_t c1 = Pack565(mean[0] + axis[0] * minT / norm, mean[1] + axis[1] * minT / norm,
                               mean[2] + axis[2] * minT / norm);
    // Putting the larger value in c0 makes the decoder choose the four-colour rule; equal ends
    // stay as they are.
    if (c0 < c1)
        std::swap(c0, c1);
    DWORD colourBits = 0;
    // With equal ends every index stays 0, which decodes to that one colour.
    if (c0 != c1) {
        Rgb palette[4];
        ColourPalette(c0, c1, palette);
        for (int i = 0; i < 16; i++) {
            const int pr = int((pixels[i] >> 16) & 0xFF), pg = int((pixels[i] >> 8) & 0xFF), pb = int(pixels[i] & 0xFF);
            int error[4];
            for (int k = 0; k < 4; k++) {
                int dr = palette[k].r - pr, dg = palette[k].g - pg, db = palette[k].b - pb;
                error[k] = dr * dr + dg * dg + db * db;
            }
            // The first entry of the smallest error.
            int best = 0;
            for (int k = 1; k < 4; k++)
                best = error[k] < error[best] ? k : best;
            // Sixteen 2-bit indices fill the word, with pixel 0 in the lowest two bits.
            colourBits |= DWORD(best) << (2 * i);
        }
    }
    // The end points are stored low byte first, followed by the index word, also low byte first.
    block[8] = BYTE(c0);
    block[9] = BYTE(c0 >> 8);
    block[10] = BYTE(c1);
    block[11] = BYTE(c1 >> 8);
    for (int i = 0; i < 4; i++)
        block[12 + i] = BYTE(colourBits >> (8 * i));
}

void DecompressBlock(const BYTE block[16], DWORD pixels[16])
{
    int alphas[8];
    // The stored ends choose each rule, so blocks with either order decode, including kinds
    // CompressBlock never writes.
    AlphaPalette(block[0], block[1], alphas);
    std::uint64_t alphaBits = 0;
    for (int i = 0; i < 6; i++)
        alphaBits |= std::uint64_t(block[2 + i]) << (8 * i);
    std::uint16_t c0 = ReadLe16(block + 8);
    std::uint16_t c1 = ReadLe16(block + 10);
    Rgb palette[4];
    ColourPalette(c0, c1, palette);
    DWORD colourBits = ReadLe32(block + 12);
    for (int i = 0; i < 16; i++) {
        // Pixel i's 3-bit alpha index and 2-bit colour index pick its entries; alpha goes in the
        // top byte, then red, green and blue.
        DWORD a = DWORD(alphas[(alphaBits >> (3 * i)) & 7]);
        const Rgb& c = palette[(colourBits >> (2 * i)) & 3];
        pixels[i] = (a << 24) | (DWORD(c.r) << 16) | (DWORD(c.g) << 8) | DWORD(c.b);
    }
}

void Compress(const void* src, UINT srcPitch, UINT width, UINT height, void* dest, UINT destPitch)
{
    const BYTE* source = static_cast<const BYTE*>(src);
    BYTE* target = static_cast<BYTE*>(dest);
    // Each row of blocks covers four pixel rows and sits destPitch bytes after the previous one. A
    // width or height of 0 gives no blocks, so height - 1 and width - 1 are never reached.
    for (UINT by = 0; by < BlocksDown(height); by++) {
        for (UINT bx = 0; bx < BlocksAcross(width); bx++) {
            DWORD pixels[16];
            for (UINT y = 0; y < 4; y++) {
                // Clamping repeats the last row and column into partial blocks; with width 5, the
                // block at bx = 1 reads column 4 four times.
                UINT row = std::min(by * 4 + y, height - 1);
                for (UINT x = 0; x < 4; x++) {
                    UINT column = std::min(bx * 4 + x, width - 1);
                    // Each pixel is 4 bytes; memcpy reads it whatever the row's alignment.
                    std::memcpy(&pixels[y * 4 + x], source + std::size_t(row) * srcPitch + std::size_t(column) * 4, 4);
                }
            }
            CompressBlock(pixels, target + std::size_t(by) * destPitch + std::size_t(bx) * 16);
        }
    }
}

void Decompress(const void* src, UINT srcPitch, UINT width, UINT height, void* dest, UINT destPitch)
{
    const BYTE* source = static_cast<const BYTE*>(src);
    BYTE* target = static_cast<BYTE*>(dest);
    for (UINT by = 0; by < BlocksDown(height); by++) {
        for (UINT bx = 0; bx < BlocksAcross(width); bx++) {
            DWORD pixels[16];
            DecompressBlock(source + std::size_t(by) * srcPitch + std::size_t(bx) * 16, pixels);
            // Only pixels inside the image are written, so the padding of a partial block is
            // dropped.
            for (UINT y = 0; y < 4 && by * 4 + y < height; y++)
                for (UINT x = 0; x < 4 && bx * 4 + x < width; x++)
                    std::memcpy(target + std::size_t(by * 4 + y) * destPitch + std::size_t(bx * 4 + x) * 4,
                                &pixels[y * 4 + x], 4);
        }
    }
}

} // namespace Dxt5
