// A picture being drawn by the data builder: width x height ARGB words (byte 0 blue, 1 green, 2 red, 3 alpha),
// top row first, with the few drawing operations the procedural textures are made of.
#pragma once

#include <cstdint>
#include <vector>

// Seeded value noise and a small deterministic random generator, shared by the generators.
class NoiseField {
public:
    explicit NoiseField(std::uint32_t seed);
    // Smooth noise in 0..1 at (x, y) with the lattice period given (the pattern tiles every period units).
    float At(float x, float y, int period) const;
    // Sum of octaves, each twice the frequency and half the weight of the one before, in 0..1; tiles every
    // period units.
    float Fractal(float x, float y, int period, int octaves) const;

private:
    float Lattice(int x, int y) const;
    std::uint32_t seed_;
};

class RandomStream {
public:
    explicit RandomStream(std::uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    // The next value of the stream.
    std::uint32_t Next();
    // A float in 0..1.
    float Unit();
    // A float in lo..hi.
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

private:
    std::uint32_t state_;
};

// Packs 0..1 channels (clamped) into an ARGB word.
std::uint32_t Argb(float r, float g, float b, float a = 1.0f);
// Mixes two ARGB words channel by channel: t = 0 gives a, 1 gives b.
std::uint32_t MixArgb(std::uint32_t a, std::uint32_t b, float t);
// Scales the colour channels of an ARGB word (alpha kept).
std::uint32_t ScaleRgb(std::uint32_t argb, float factor);

class Picture {
public:
    Picture() = default;
    Picture(int width, int height, std::uint32_t fill = 0xFF000000u);

    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;

    // The pixel at (x, y); coordinates wrap around, so tiling patterns can be drawn across the edges.
    std::uint32_t& At(int x, int y);
    std::uint32_t Get(int x, int y) const;
    // Blends the colour over the pixel with the coverage given (0..1) times the colour's own alpha; the alpha
    // byte of the picture grows toward opaque.
    void Blend(int x, int y, std::uint32_t argb, float coverage = 1.0f);

    void Fill(std::uint32_t argb);
    // A vertical gradient from the top colour to the bottom colour.
    void VerticalGradient(std::uint32_t top, std::uint32_t bottom);
    // Filled rectangle (blended, inclusive of x0/y0, exclusive of x1/y1).
    void Rect(int x0, int y0, int x1, int y1, std::uint32_t argb);
    // Filled disc with a soft edge one pixel wide.
    void Disc(float cx, float cy, float radius, std::uint32_t argb);
    // A ring between the two radii, soft edges.
    void Ring(float cx, float cy, float inner, float outer, std::uint32_t argb);
    // A thick line with round ends.
    void Line(float x0, float y0, float x1, float y1, float thickness, std::uint32_t argb);
    // A filled triangle.
    void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, std::uint32_t argb);
    // A radial glow: alpha and colour fall from the centre to the radius (power shapes the fall).
    void Glow(float cx, float cy, float radius, std::uint32_t argb, float power = 2.0f);
    // Multiplies every pixel's colour by 1 - amount + amount x noise (tiling noise of the period given).
    void Mottle(const NoiseField& noise, int period, int octaves, float amount);
    // Sets every alpha byte to the value given.
    void SetAlpha(std::uint8_t alpha);
    // Alpha byte of every pixel as an 8-bit map (top row first).
    std::vector<std::uint8_t> AlphaBytes() const;
    // Every pixel's alpha scaled by a radial fall-off to 0 at the picture's edge (a round sprite).
    void RoundMask(float softness);
    // Draws the other picture scaled to the rectangle (nearest texel, blended by its alpha).
    void Paste(const Picture& other, int x0, int y0, int width, int height);
};
