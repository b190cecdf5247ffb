// Glyph table of the built-in bitmap font, and its drawing into pictures and into the font image, where each
// glyph stands at the left edge of its cell with a faint mark that sets its advance.
#include "tools/BitmapFont.h"

#include <cstring>

namespace {

struct GlyphEntry {
    unsigned char Code;
    const char* Dots;
    // A capital whose accent is its row 0, over an empty row 1 and a letter two rows shorter than the others:
    // in the font image the accent moves up into the cell's top margin (see FontImage).
    bool RaisedAccent = false;
};

// Rows 0..6 stand above the base line, rows 7..8 hold descenders.
const GlyphEntry Glyphs[] = {
    {'!', "#/#/#/#/#/./#/./."},
    {'"', "#.#/#.#/.../.../.../.../.../.../..."},
    {'#', ".#.#./#####/.#.#./.#.#./#####/.#.#./...../...../....."},
    {'$', "..#../.####/#.#../.###./..#.#/####./..#../...../....."},
    {'%', "##..#/##.#./..#../.#.../#..##/...##/...../...../....."},
    {'&', ".##../#..#./#.#../.#.../#.#.#/#..#./.##.#/...../....."},
    {'\'', "#/#/././././././."},
    {'(', ".#/#./#./#./#./#./.#/../.."},
    {')', "#./.#/.#/.#/.#/.#/#./../.."},
    {'*', "...../.#.#./..#../#####/..#../.#.#./...../...../....."},
    {'+', "...../..#../..#../#####/..#../..#../...../...../....."},
    {',', "./././././#/#/#/."},
    {'-', "..../..../..../####/..../..../..../..../...."},
    {'.', "./././././././#/."},
    {'/', "....#/...#./...#./..#../.#.../.#.../#..../...../....."},
    {'0', ".###./#...#/#..##/#.#.#/##..#/#...#/.###./...../....."},
    {'1', ".#./##./.#./.#./.#./.#./###/.../..."},
    {'2', ".###./#...#/....#/...#./..#../.#.../#####/...../....."},
    {'3', "####./....#/....#/.###./....#/....#/####./...../....."},
    {'4', "...#./..##./.#.#./#..#./#####/...#./...#./...../....."},
    {'5', "#####/#..../####./....#/....#/#...#/.###./...../....."},
    {'6', "..##./.#.../#..../####./#...#/#...#/.###./...../....."},
    {'7', "#####/....#/...#./..#../.#.../.#.../.#.../...../....."},
    {'8', ".###./#...#/#...#/.###./#...#/#...#/.###./...../....."},
    {'9', ".###./#...#/#...#/.####/....#/...#./.##../...../....."},
    {':', "././#/./././#/./."},
    {';', "././#/./././#/#/."},
    {'<', "...#/..#./.#../#.../.#../..#./...#/..../...."},
    {'=', "...../...../#####/...../#####/...../...../...../....."},
    {'>', "#.../.#../..#./...#/..#./.#../#.../..../...."},
    {'?', ".###./#...#/....#/...#./..#../...../..#../...../....."},
    {'@', ".###./#...#/#.###/#.#.#/#.###/#..../.###./...../....."},
    {'A', ".###./#...#/#...#/#####/#...#/#...#/#...#/...../....."},
    {'B', "####./#...#/#...#/####./#...#/#...#/####./...../....."},
    {'C', ".###./#...#/#..../#..../#..../#...#/.###./...../....."},
    {'D', "####./#...#/#...#/#...#/#...#/#...#/####./...../....."},
    {'E', "#####/#..../#..../####./#..../#..../#####/...../....."},
    {'F', "#####/#..../#..../####./#..../#..../#..../...../....."},
    {'G', ".###./#...#/#..../#.###/#...#/#...#/.####/...../....."},
    {'H', "#...#/#...#/#...#/#####/#...#/#...#/#...#/...../....."},
    {'I', "###/.#./.#./.#./.#./.#./###/.../..."},
    {'J', "..###/...#./...#./...#./...#./#..#./.##../...../....."},
    {'K', "#...#/#..#./#.#../##.../#.#../#..#./#...#/...../....."},
    {'L', "#..../#..../#..../#..../#..../#..../#####/...../....."},
    {'M', "#...#/##.##/#.#.#/#.#.#/#...#/#...#/#...#/...../....."},
    {'N', "#...#/##..#/#.#.#/#..##/#...#/#...#/#...#/...../....."},
    {'O', ".###./#...#/#...#/#...#/#...#/#...#/.###./...../....."},
    {'P', "####./#...#/#...#/####./#..../#..../#..../...../....."},
    {'Q', ".###./#...#/#...#/#...#/#.#.#/#..#./.##.#/...../....."},
    {'R', "####./#...#/#...#/####./#.#../#..#./#...#/...../....."},
    {'S', ".####/#..../#..../.###./....#/....#/####./...../....."},
    {'T', "#####/..#../..#../..#../..#../..#../..#../...../....."},
    {'U', "#...#/#...#/#...#/#...#/#...#/#...#/.###./...../....."},
    {'V', "#...#/#...#/#...#/#...#/#...#/.#.#./..#../...../....."},
    {'W', "#...#/#...#/#...#/#.#.#/#.#.#/#.#.#/.#.#./...../....."},
    {'X', "#...#/#...#/.#.#./..#../.#.#./#...#/#...#/...../....."},
    {'Y', "#...#/#...#/.#.#./..#../..#../..#../..#../...../....."},
    {'Z', "#####/....#/...#./..#../.#.../#..../#####/...../....."},
    {'[', "##/#./#./#./#./#./##/../.."},
    {'\\', "#..../.#.../.#.../..#../...#./...#./....#/...../....."},
    {']', "##/.#/.#/.#/.#/.#/##/../.."},
    {'^', "..#../.#.#./#...#/...../...../...../...../...../....."},
    {'_', "...../...../...../...../...../...../...../#####/....."},
    {'`', "#./.#/../../../../../../.."},
    {'a', "..../..../.##./...#/.###/#..#/.###/..../...."},
    {'b', "#.../#.../###./#..#/#..#/#..#/###./..../...."},
    {'c', "..../..../.###/#.../#.../#.../.###/..../...."},
    {'d', "...#/...#/.###/#..#/#..#/#..#/.###/..../...."},
    {'e', "..../..../.##./#..#/####/#.../.###/..../...."},
    {'f', "..##/.#../####/.#../.#../.#../.#../..../...."},
    {'g', "..../..../.###/#..#/#..#/#..#/.###/...#/.##."},
    {'h', "#.../#.../###./#..#/#..#/#..#/#..#/..../...."},
    {'i', "#/./#/#/#/#/#/./."},
    {'j', ".#/../.#/.#/.#/.#/.#/.#/#."},
    {'k', "#.../#.../#..#/#.#./##../#.#./#..#/..../...."},
    {'l', "#./#./#./#./#./#./.#/../.."},
    {'m', "...../...../##.#./#.#.#/#.#.#/#.#.#/#.#.#/...../....."},
    {'n', "..../..../###./#..#/#..#/#..#/#..#/..../...."},
    {'o', "..../..../.##./#..#/#..#/#..#/.##./..../...."},
    {'p', "..../..../###./#..#/#..#/#..#/###./#.../#..."},
    {'q', "..../..../.###/#..#/#..#/#..#/.###/...#/...#"},
    {'r', "..../..../#.##/##../#.../#.../#.../..../...."},
    {'s', "..../..../.###/#.../.##./...#/###./..../...."},
    {'t', ".#../.#../####/.#../.#../.#../..##/..../...."},
    {'u', "..../..../#..#/#..#/#..#/#..#/.###/..../...."},
    {'v', "...../...../#...#/#...#/#...#/.#.#./..#../...../....."},
    {'w', "...../...../#...#/#...#/#.#.#/#.#.#/.#.#./...../....."},
    {'x', "..../..../#..#/#..#/.##./#..#/#..#/..../...."},
    {'y', "..../..../#..#/#..#/#..#/#..#/.###/...#/.##."},
    {'z', "..../..../####/...#/.##./#.../####/..../...."},
    {'{', "..#/.#./.#./#../.#./.#./..#/.../..."},
    {'|', "#/#/#/#/#/#/#/#/."},
    {'}', "#../.#./.#./..#/.#./.#./#../.../..."},
    {'~', "...../...../.#..#/#.#.#/#..#./...../...../...../....."},
    {0xC4, "#...#/...../.###./#...#/#####/#...#/#...#/...../.....", true}, // Ä
    {0xD6, "#...#/...../.###./#...#/#...#/#...#/.###./...../.....", true}, // Ö
    {0xDC, "#...#/...../#...#/#...#/#...#/#...#/.###./...../.....", true}, // Ü
    {0xDF, ".##../#..#./#..#./###../#..#./#..#./#.##./#..../....."}, // ß
    {0xE4, "..../#..#/.##./...#/.###/#..#/.###/..../...."},          // ä
    {0xF6, "..../#..#/.##./#..#/#..#/#..#/.##./..../...."},          // ö
    {0xFC, "..../#..#/..../#..#/#..#/#..#/.###/..../...."},          // ü
    {0xE7, "..../..../.###/#.../#.../#.../.###/..#./.##."},          // ç
    {0xE9, "..#./.#../.##./#..#/####/#.../.###/..../...."},          // é
    {0xB0, ".#./#.#/.#./.../.../.../.../.../..."},                   // °
};

const GlyphEntry* Find(unsigned char c)
{
    for (const GlyphEntry& g : Glyphs)
        if (g.Code == c)
            return &g;
    return nullptr;
}

} // namespace

const char* BitmapFont::Pattern(unsigned char c)
{
    const GlyphEntry* g = Find(c);
    return g != nullptr ? g->Dots : nullptr;
}

int BitmapFont::Columns(unsigned char c)
{
    const char* dots = Pattern(c);
    if (dots == nullptr)
        return 0;
    const char* slash = std::strchr(dots, '/');
    return slash != nullptr ? int(slash - dots) : int(std::strlen(dots));
}

bool BitmapFont::Dot(unsigned char c, int column, int row)
{
    const char* dots = Pattern(c);
    const int columns = Columns(c);
    if (dots == nullptr || column < 0 || column >= columns || row < 0 || row >= Rows)
        return false;
    const std::size_t at = std::size_t(row) * std::size_t(columns + 1) + std::size_t(column);
    return at < std::strlen(dots) && dots[at] == '#';
}

int BitmapFont::TextDots(const char* text)
{
    int dots = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        dots += (*p == ' ' ? 3 : Columns(*p)) + 1;
    return dots > 0 ? dots - 1 : 0;
}

void BitmapFont::DrawText(Picture& picture, int x, int y, const char* text, int scale, std::uint32_t argb,
                          std::uint32_t outline)
{
    for (int pass = outline != 0 ? 0 : 1; pass < 2; ++pass) {
        int pen = x;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
            const int columns = *p == ' ' ? 3 : Columns(*p);
            for (int row = 0; row < Rows; ++row)
                for (int col = 0; col < columns; ++col) {
                    if (!Dot(*p, col, row))
                        continue;
                    const int px = pen + col * scale, py = y + row * scale;
                    if (pass == 0)
                        picture.Rect(px - scale / 2 - 1, py - scale / 2 - 1, px + scale + scale / 2 + 1,
                                     py + scale + scale / 2 + 1, outline);
                    else
                        picture.Rect(px, py, px + scale, py + scale, argb);
                }
            pen += (columns + 1) * scale;
        }
    }
}

void BitmapFont::DrawCentred(Picture& picture, int centreX, int y, const char* text, int scale, std::uint32_t argb,
                             std::uint32_t outline)
{
    DrawText(picture, centreX - TextDots(text) * scale / 2, y, text, scale, argb, outline);
}

Picture BitmapFont::FontImage(int cell)
{
    Picture image(cell * 16, cell * 16, 0x00FFFFFFu);
    const int scale = cell / 10 > 0 ? cell / 10 : 1;
    const int top = (cell - 1 - Rows * scale) / 2;
    for (int c = 0; c < 256; ++c) {
        const int left = (c % 16) * cell, cellTop = (c / 16) * cell;
        int inkEnd = 0;  // the first column right of the ink
        if (c == ' ') {
            inkEnd = 3 * scale;
        } else if (const GlyphEntry* glyph = Find(static_cast<unsigned char>(c))) {
            const int columns = Columns(glyph->Code);
            for (int row = 0; row < Rows; ++row) {
                int rowTop = top + row * scale, rowEnd = rowTop + scale;
                // A raised accent fills the cell from its first pixel row and ends a pixel higher than row 0
                // does, so its gap over the letter is scale + 1 rows deep. In a 32-pixel cell the accent fills
                // rows 0..3 and the gap rows 4..7: whole blocks of the image's half and quarter size copies, which
                // a text drawn 10 to 15 pixels high is sampled from, so the gap stays dark there too.
                if (row == 0 && glyph->RaisedAccent) {
                    rowTop = 0;
                    rowEnd = top + scale - 1;
                }
                for (int col = 0; col < columns; ++col)
                    if (Dot(glyph->Code, col, row))
                        for (int y = rowTop; y < rowEnd; ++y)
                            for (int dx = 0; dx < scale; ++dx)
                                image.At(left + col * scale + dx, cellTop + y) = 0xFFFFFFFFu;
            }
            inkEnd = columns * scale;
        } else {
            continue;
        }
        // The width scan looks for the rightmost pixel that is not fully transparent, and the font shows 31/32
        // of that width of the cell: a mark with one empty column between it and the ink shows all of the
        // ink, and the quarter of the advance that the font keeps free of the glyph spaces the letters.
        const int mark = inkEnd + 1;
        if (mark < cell)
            image.At(left + mark, cellTop) = 0x01FFFFFFu;
    }
    return image;
}
