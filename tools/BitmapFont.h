// The data builder's own small bitmap font: one glyph of up to 5 x 9 dots per character (printable ASCII, the
// German letters, é and ç of code page 1252), used to draw "font.bmp" and the texts on the interface pictures.
#pragma once

#include "tools/Picture.h"

#include <cstdint>

class BitmapFont {
public:
    static constexpr int Rows = 9; // 7 rows above the base line, 2 for descenders
    static constexpr int MaxColumns = 5;

    // The glyph's dots, rows separated by '/', '#' set; null for a character without a glyph.
    static const char* Pattern(unsigned char c);
    // Columns of the glyph (0 for none).
    static int Columns(unsigned char c);
    // Whether dot (column, row) of the glyph is set.
    static bool Dot(unsigned char c, int column, int row);

    // Width in dots of a text (one dot of spacing between glyphs, three for a blank).
    static int TextDots(const char* text);
    // Draws the text with its top-left corner at (x, y), each dot a square of the scale given, with a dark
    // outline of one dot when outline is not 0.
    static void DrawText(Picture& picture, int x, int y, const char* text, int scale, std::uint32_t argb,
                         std::uint32_t outline = 0);
    // Draws the text centred on x.
    static void DrawCentred(Picture& picture, int centreX, int y, const char* text, int scale, std::uint32_t argb,
                            std::uint32_t outline = 0);

    // The font image: 16 x 16 cells of cell pixels, glyph c in cell (c mod 16, c div 16), drawn white with its
    // shape in the alpha from the cell's left edge, so the font's width scan finds its right edge. A faint mark
    // (alpha 1) with one empty column between it and the ink gives every glyph its advance, and the blank its
    // width: as narrow as the font can draw the glyph whole (it shows 31/32 of the advance in the cell). The dots
    // of Ä, Ö and Ü stand higher there than in the glyph table, in the cell's top margin, so that their gap over
    // the letter still shows where the font is drawn small.
    static Picture FontImage(int cell);
};
