// The bitmap font: 256 glyphs in a 16 x 16 grid of "font.bmp", proportional widths measured from the image's
// alpha, "~" colour codes inside the text, three alignments and a drop shadow, drawn in 2D screen coordinates.
#pragma once

#include <cstdint>

class Renderer;
class Texture;

// Two hex digits, the first the low nibble and the second the high nibble; a character that is not a hex
// digit counts as 0.
std::uint8_t ParseHexByte(const char* digits);

// One corner of a glyph quad: D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1.
struct FontVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};

class Font {
public:
    // Loads the image (without compression) and measures the glyph widths; a missing image gives a font
    // that draws nothing.
    Font(::Renderer* renderer, const char* file);

    // Sum of the glyph widths of the characters that would be drawn (times the size for screen units);
    // 0 for null.
    float TextWidth(const char* text) const;
    // A new[] copy without colour codes, owned by the caller; for null a shared empty text not to be freed.
    static char* StripColourCodes(const char* text);
    // Draws one line: x its left end (align & 3: 2 centred on x, 3 ending at x), y its vertical centre, size
    // its height in screen units. The shadow pass ignores colour codes. Nothing is drawn without a font image.
    void DrawText(float x, float y, const char* text, float size, std::uint32_t argb, std::int32_t align,
                  bool shadowPass);
    // The text over its shadow (black at 90 % of the text's alpha, 0.004 right and below).
    void DrawTextShadowed(float x, float y, const char* text, float size, std::uint32_t argb, std::int32_t align);

    ::Renderer* Renderer;
    ::Texture* Texture;
    float Widths[256];
    FontVertex Quad[4];
};
