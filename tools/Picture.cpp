// The data builder's pictures: pixel access, blending, gradients, soft-edged shapes, value noise and
// alpha masks, all deterministic.
#include "tools/Picture.h"

#include <algorithm>
#include <cmath>

namespace {

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Cubic ease 3t² − 2t³. Its slope is zero at 0 and 1, so neighbouring noise cells meet without a
// crease. For example, t = 0.25 gives 0.15625.
float Smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// C++ % keeps the sign of v, so negatives are shifted up by n. For example, Wrap(-1, 5) gives -1 %
// 5 = -1, then 4. n must be positive.
int Wrap(int v, int n)
{
    int r = v % n;
    return r < 0 ? r + n : r;
}

// A byte of the word as 0..1. Shift 24 is alpha, 16 red, 8 green and 0 blue.
float Channel(std::uint32_t argb, int shift)
{
    return float((argb >> shift) & 0xFF) / 255.0f;
}

} // namespace

NoiseField::NoiseField(std::uint32_t seed) : seed_(seed * 747796405u + 2891336453u) {}

// Hashes an integer lattice point to 0..1 from the low 16 bits of the mixed value. The same seed
// and point always give the same value, which keeps every picture reproducible.
float NoiseField::Lattice(int x, int y) const
{
    std::uint32_t h = seed_ ^ (std::uint32_t(x) * 374761393u) ^ (std::uint32_t(y) * 668265263u);
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFF) / 65535.0f;
}

// Bilinear interpolation of the four corner values around (x, y), weighted by the smoothed
// fractions. The corners are wrapped by period, so x and x + period sample the same lattice. A
// period below 1 becomes 1, which makes every corner the same point and the result constant.
float NoiseField::At(float x, float y, int period) const
{
    if (period < 1)
        period = 1;
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    const float tx = Smooth(x - fx), ty = Smooth(y - fy);
    const int x0 = Wrap(ix, period), x1 = Wrap(ix + 1, period);
    const int y0 = Wrap(iy, period), y1 = Wrap(iy + 1, period);
    const float a = Lattice(x0, y0), b = Lattice(x1, y0), c = Lattice(x0, y1), d = Lattice(x1, y1);
    return (a + (b - a) * tx) * (1.0f - ty) + (c + (d - c) * tx) * ty;
}

// Each octave doubles both the coordinates and the period, so every octave still repeats after the
// caller's original period units. Dividing by the summed weights keeps the result in 0..1. For
// example, 3 octaves weigh 1, 0.5 and 0.25, a total of 1.75. Zero or negative octaves return 0.
float NoiseField::Fractal(float x, float y, int period, int octaves) const
{
    float sum = 0.0f, weight = 1.0f, total = 0.0f;
    for (int o = 0; o < octaves; ++o) {
        sum += At(x, y, period) * weight;
        total += weight;
        x *= 2.0f;
        y *= 2.0f;
        period *= 2;
        weight *= 0.5f;
    }
    return total > 0.0f ? sum / total : 0.0f;
}

std::uint32_t RandomStream::Next()
{
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// Uses the low 24 bits, which a float holds exactly. Dividing by 0xFFFFFF makes both 0 and 1
// reachable.
float RandomStream::Unit()
{
    return float(Next() & 0xFFFFFF) / float(0xFFFFFF);
}

std::uint32_t Argb(float r, float g, float b, float a)
{
    // Clamps, scales and rounds to the nearest byte. For example, 0.5 gives 128.
    auto byte = [](float v) { return std::uint32_t(Clamp01(v) * 255.0f + 0.5f); };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

// All four bytes are mixed, alpha included. For example, halfway between bytes 0x00 and 0xFF gives
// 128 in that channel.
std::uint32_t MixArgb(std::uint32_t a, std::uint32_t b, float t)
{
    t = Clamp01(t);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        float v = Channel(a, shift) * (1.0f - t) + Channel(b, shift) * t;
        out |= std::uint32_t(v * 255.0f + 0.5f) << shift;
    }
    return out;
}

std::uint32_t ScaleRgb(std::uint32_t argb, float factor)
{
    // Factors above 1 brighten, but Argb clamps each channel at 255. Alpha passes through
    // unscaled.
    return Argb(Channel(argb, 16) * factor, Channel(argb, 8) * factor, Channel(argb, 0) * factor, Channel(argb, 24));
}

Picture::Picture(int width, int height, std::uint32_t fill)
    : Width(width), Height(height), Pixels(std::size_t(width) * std::size_t(height), fill)
{
}

std::uint32_t& Picture::At(int x, int y)
{
    // Both coordinates wrap, so (-1, 0) is the last pixel of the top row. Get below does the same
    // for const pictures.
    return Pixels[std::size_t(Wrap(y, Height)) * std::size_t(Width) + std::size_t(Wrap(x, Width))];
}

std::uint32_t Picture::Get(int x, int y) const
{
    return Pixels[std::size_t(Wrap(y, Height)) * std::size_t(Width) + std::size_t(Wrap(x, Width))];
}

// Unlike At, out-of-range coordinates are ignored rather than wrapped, so shapes clip at the
// edges. Colour is mixed by a = coverage × source alpha. Alpha becomes oldA + (1 − oldA)·a, for
// example 0.5 and 0.5 give 0.75.
void Picture::Blend(int x, int y, std::uint32_t argb, float coverage)
{
    if (x < 0 || y < 0 || x >= Width || y >= Height)
        return;
    const float a = Clamp01(coverage) * Channel(argb, 24);
    if (a <= 0.0f)
        return;
    std::uint32_t& p = At(x, y);
    const float oldA = Channel(p, 24);
    const float r = Channel(p, 16) * (1.0f - a) + Channel(argb, 16) * a;
    const float g = Channel(p, 8) * (1.0f - a) + Channel(argb, 8) * a;
    const float b = Channel(p, 0) * (1.0f - a) + Channel(argb, 0) * a;
    p = Argb(r, g, b, oldA + (1.0f - oldA) * a);
}

void Picture::Fill(std::uint32_t argb)
{
    std::fill(Pixels.begin(), Pixels.end(), argb);
}

void Picture::VerticalGradient(std::uint32_t top, std::uint32_t bottom)
{
    for (int y = 0; y < Height; ++y) {
        // A picture one row high takes the top colour, which avoids dividing by zero.
        const std::uint32_t c = MixArgb(top, bottom, Height > 1 ? float(y) / float(Height - 1) : 0.0f);
        for (int x = 0; x < Width; ++x)
            At(x, y) = c;
    }
}

void Picture::Rect(int x0, int y0, int x1, int y1, std::uint32_t argb)
{
    // The loop bounds clip the rectangle to the picture; an empty or inverted rectangle draws
    // nothing.
    for (int y = std::max(0, y0); y < std::min(Height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(Width, x1); ++x)
            Blend(x, y, argb);
}

void Picture::Disc(float cx, float cy, float radius, std::uint32_t argb)
{
    // A negative inner radius switches off the inner edge term in Ring, giving a solid disc.
    Ring(cx, cy, -1.0f, radius, argb);
}

void Picture::Ring(float cx, float cy, float inner, float outer, std::uint32_t argb)
{
    // The box is padded by one pixel so the half-pixel soft edge beyond outer is still visited.
    const int x0 = int(std::floor(cx - outer - 1)), x1 = int(std::ceil(cx + outer + 1));
    const int y0 = int(std::floor(cy - outer - 1)), y1 = int(std::ceil(cy + outer + 1));
    for (int y = std::max(0, y0); y <= std::min(Height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(Width - 1, x1); ++x) {
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            // d is measured from the pixel centre. Coverage falls from 1 to 0 as d passes from
            // outer − 0.5 to outer + 0.5. The inner edge mirrors this. For example, outer 4 and d
            // 4.2 give 0.3.
            const float cover = Clamp01(outer - d + 0.5f) * (inner < 0.0f ? 1.0f : Clamp01(d - inner + 0.5f));
            if (cover > 0.0f)
                Blend(x, y, argb, cover);
        }
}

void Picture::Line(float x0, float y0, float x1, float y1, float thickness, std::uint32_t argb)
{
    const float half = thickness * 0.5f;
    const int bx0 = int(std::floor(std::min(x0, x1) - half - 1)), bx1 = int(std::ceil(std::max(x0, x1) + half + 1));
    const int by0 = int(std::floor(std::min(y0, y1) - half - 1)), by1 = int(std::ceil(std::max(y0, y1) + half + 1));
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    for (int y = std::max(0, by0); y <= std::min(Height - 1, by1); ++y)
        for (int x = std::max(0, bx0); x <= std::min(Width - 1, bx1); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // Projects the pixel centre onto the segment. Clamping t to 0..1 measures the distance
            // to the nearer end beyond the segment, which rounds the ends. A zero-length line
            // draws a dot.
            float t = len2 > 0.0f ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0.0f;
            t = Clamp01(t);
            const float d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
            const float cover = Clamp01(half - d + 0.5f);
            if (cover > 0.0f)
                Blend(x, y, argb, cover);
        }
}

void Picture::Triangle(float x0, float y0, float x1, float y1, float x2, float y2, std::uint32_t argb)
{
    const int bx0 = int(std::floor(std::min({x0, x1, x2}))), bx1 = int(std::ceil(std::max({x0, x1, x2})));
    const int by0 = int(std::floor(std::min({y0, y1, y2}))), by1 = int(std::ceil(std::max({y0, y1, y2})));
    // Twice the signed area. Dividing the edge functions by it makes all three weights
    // non-negative inside for either winding. A degenerate triangle draws nothing. The edge is
    // hard, not soft.
    const float area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (area == 0.0f)
        return;
    for (int y = std::max(0, by0); y <= std::min(Height - 1, by1); ++y)
        for (int x = std::max(0, bx0); x <= std::min(Width - 1, bx1); ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float w0 = ((x1 - px) * (y2 - py) - (x2 - px) * (y1 - py)) / area;
            const float w1 = ((x2 - px) * (y0 - py) - (x0 - px) * (y2 - py)) / area;
            const float w2 = 1.0f - w0 - w1;
            if (w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f)
                Blend(x, y, argb);
        }
}

void Picture::Glow(float cx, float cy, float radius, std::uint32_t argb, float power)
{
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // Visits every pixel, not a box. Coverage is (1 − d)^power with d as a fraction of the
            // radius. For example, d 0.5 with power 2 gives 0.25.
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy) / radius;
            if (d < 1.0f)
                Blend(x, y, argb, std::pow(1.0f - d, power));
        }
}

void Picture::Mottle(const NoiseField& noise, int period, int octaves, float amount)
{
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // Coordinates are scaled so the picture's width and height each span period lattice
            // units. The tiling noise therefore repeats exactly across the picture's edges.
            const float n = noise.Fractal(float(x) * float(period) / float(Width),
                                          float(y) * float(period) / float(Height), period, octaves);
            // The factor runs from 1 − amount at n = 0 to 1 + amount at n = 1, and is 1 at n =
            // 0.5.
            At(x, y) = ScaleRgb(At(x, y), 1.0f - amount + amount * 2.0f * n);
        }
}

void Picture::SetAlpha(std::uint8_t alpha)
{
    // Only the top byte changes; the colour bytes are kept.
    for (std::uint32_t& p : Pixels)
        p = (p & 0x00FFFFFFu) | (std::uint32_t(alpha) << 24);
}

std::vector<std::uint8_t> Picture::AlphaBytes() const
{
    std::vector<std::uint8_t> out(Pixels.size());
    for (std::size_t i = 0; i < Pixels.size(); ++i)
        out[i] = std::uint8_t(Pixels[i] >> 24);
    return out;
}

void Picture::RoundMask(float softness)
{
    const float cx = float(Width) * 0.5f, cy = float(Height) * 0.5f;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            // Distance is normalised per axis, so 1 is the ellipse touching the picture's edges.
            const float d = std::hypot((float(x) + 0.5f - cx) / cx, (float(y) + 0.5f - cy) / cy);
            // k is 0 at that edge and 1 from 1 − softness inward. For example, softness 0.2 and d
            // 0.9 give 0.5. The floor on softness avoids dividing by zero.
            const float k = Clamp01((1.0f - d) / std::max(softness, 0.001f));
            std::uint32_t& p = At(x, y);
            // Existing alpha is multiplied by k rather than replaced, so earlier transparency
            // survives.
            p = (p & 0x00FFFFFFu) | (std::uint32_t(float(p >> 24) * k + 0.5f) << 24);
        }
}

void Picture::Paste(const Picture& other, int x0, int y0, int width, int height)
{
    if (other.Width <= 0 || other.Height <= 0 || width <= 0 || height <= 0)
        return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Nearest source texel by integer division. For example, a 16-wide picture pasted 32
            // wide shows each texel twice. Blend clips anything outside this picture.
            const std::uint32_t c = other.Get(x * other.Width / width, y * other.Height / height);
            Blend(x0 + x, y0 + y, c);
        }
}
