// The four-float colour (r, g, b, a, each 0.0 to 1.0) and its conversion to and from 32-bit ARGB words.
// Used by particles and lights for their start and end colours.
#pragma once

#include <cstdint>

struct Colour {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // Sets all four at once.
    void Set(float r, float g, float b, float a);
};

// trunc(a x 255) x 2^24 + trunc(r x 255) x 2^16 + trunc(g x 255) x 2^8 + trunc(b x 255); the parts are added,
// so values outside 0..1 carry into the neighbouring byte (the sum is taken modulo 2^32).
std::uint32_t PackArgb(float r, float g, float b, float a);
// Each byte of the word / 255: a from bits 24..31, r 16..23, g 8..15, b 0..7.
void UnpackArgb(std::uint32_t argb, float* r, float* g, float* b, float* a);
