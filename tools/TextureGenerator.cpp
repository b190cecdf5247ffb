// The procedural pictures of the data set. Every recipe is deterministic: its noise and random values are
// seeded from the recipe's name.
#include "tools/TextureGenerator.h"

#include "tools/BitmapFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float Pi = 3.14159265f;

// Hashes the text's bytes with 32-bit FNV-1a, so the same recipe name always yields the same seed
// and so the same noise and random values. Unsigned arithmetic wraps modulo 2^32, which keeps the
// multiply's overflow defined. An empty text returns the starting value unchanged.
std::uint32_t Seed(const std::string& text)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

// Cuts the text at every colon and keeps empty pieces, so the result always has at least one
// element and Make can read part[0] without a check. For example, "loading:3:de" gives {"loading",
// "3", "de"}, "a::" gives {"a", "", ""} and "" gives {""}.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t colon = text.find(':', start);
        // For the last piece the length is npos, which makes substr take the rest of the text.
        parts.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return parts;
}

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// Indexed by the Swatch enumeration and sized by Swatch::Count. Palette and SwatchColour read it
// and use the grey fallback for any index outside it.
const std::uint32_t SwatchColours[Swatch::Count] = {
    0xFF8A5A2E, 0xFF5A3A1E, 0xFFE8DCC0, 0xFFA0402A, 0xFF9A9A92, 0xFF5E5E5A, 0xFF5C9A3A, 0xFF2E6A2A,
    0xFFF0C8A0, 0xFF3A4A9A, 0xFF2A2A3A, 0xFF6A2A8A, 0xFFC02A2A, 0xFFE87A1A, 0xFFF0D030, 0xFFD8B040,
    0xFFF4F4F4, 0xFF1A1A1A, 0xFF808080, 0xFF2A5AD0, 0xFF8AC8F0, 0xFF3AB03A, 0xFF1A5A1A, 0xFF6A4A2A,
    0xFFEAE6DA, 0xFFF0A0B0, 0xFFE6E0C8, 0xFFB0B8C0, 0xFF4A4A52, 0xFFE0501A, 0xFFFFB030, 0xFFFFF0A0,
    0xFFF08A1A, 0xFF4A7A1A, 0xFFB09A7A, 0xFFE0A020, 0xFFFFFFFF, 0xFF3A2A1A, 0xFF9A7A4A, 0xFFE0C870,
    0xFFC8E0FF, 0xFF4AA03A, 0xFFF0E8D8, 0xFFD02A2A, 0xFFE8E0A0, 0xFF40E0E0, 0xFFE080F0, 0xFFF0E6C8,
    0xFFC88A3A, 0xFFE8D8A8, 0xFF2A8A8A, 0xFF4A6A2A, 0xFFD8C890, 0xFF2A2622, 0xFF8A4A2A, 0xFFC0703A,
};

// ---- small pictures and icons ---------------------------------------------------------------------------

// The renderer's stand-in for a picture that failed to load, and the colour the shadow casters draw into the
// white shadow map, which the ground is multiplied by: a plain grey of half brightness, so a missing picture
// shows as a neutral "no picture" and a shadow halves the ground's brightness under it.
Picture Dummy()
{
    return Picture(8, 8, 0xFF808080u);
}

// Two glows share the centre on a fully transparent picture: a wide one over the whole radius with
// falloff 2.2, then a tight core of radius 10 with falloff 1.0.
Picture Flare()
{
    Picture p(64, 64, 0x00000000u);
    p.Glow(32, 32, 32, 0xFFFFFFFFu, 2.2f);
    p.Glow(32, 32, 10, 0xFFFFFFFFu, 1.0f);
    return p;
}

// Alpha falls with the distance d from the centre (0 there, 1 at 32 pixels) and is scaled by
// fractal noise, then squared for a softer fringe. Corners beyond d = 1 go negative and clamp to
// 0. For example, near the centre with d about 0.02 and n = 0.5, a = 0.98 and the alpha is about
// 0.96.
Picture Flame(std::uint32_t seed)
{
    Picture p(64, 64, 0x00000000u);
    NoiseField noise(seed);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // 31.5 is the middle of a 64-pixel row whose pixels run from 0 to 63.
            const float d = std::hypot(float(x) - 31.5f, float(y) - 31.5f) / 32.0f;
            const float n = noise.Fractal(float(x) / 8.0f, float(y) / 8.0f, 8, 3);
            const float a = Clamp01((1.0f - d) * (0.6f + 0.8f * n));
            // The last argument is the alpha. The third channel rises toward the centre and the
            // second rises with the noise.
            p.At(x, y) = Argb(1.0f, 0.85f + 0.15f * n, 0.6f + 0.4f * (1.0f - d), a * a);
        }
    return p;
}

// The background keeps the ring colour's RGB with zero alpha, so transparent texels carry the same
// colour as the ring. The glow uses that colour at alpha 0x40.
Picture RingPicture(std::uint32_t colour)
{
    Picture p(128, 128, colour & 0x00FFFFFFu);
    p.Ring(64, 64, 40, 60, colour);
    p.Glow(64, 64, 64, (colour & 0x00FFFFFFu) | 0x40000000u, 3.0f);
    return p;
}

// Draws a shaft, then 22 pairs of barbs whose half-width follows half a sine wave: i = 0 gives
// about 1.9 pixels, i = 10 gives about 14, and it tapers again toward i = 21. Each barb rises 5
// pixels outward. The transparent background shares the left barbs' RGB.
Picture Feather()
{
    Picture p(64, 64, 0x00E8E0D0u);
    p.Line(32, 60, 32, 4, 2, 0xFF806A50u);
    for (int i = 0; i < 22; ++i) {
        const float y = 8.0f + float(i) * 2.2f;
        const float w = 14.0f * std::sin(float(i + 1) / 23.0f * Pi);
        p.Line(32, y, 32 - w, y - 5, 2.2f, 0xFFE8E0D0u);
        p.Line(32, y, 32 + w, y - 5, 2.2f, 0xFFE0D8C8u);
    }
    return p;
}

// The rim disc (radius 29) goes first and the fill (radius 26) over it, leaving a 3-pixel rim.
// Swapping the two calls would hide the fill.
void IconDisc(Picture& p, std::uint32_t fill, std::uint32_t rim)
{
    p.Disc(32, 32, 29, rim);
    p.Disc(32, 32, 26, fill);
}

// Chooses a hand-drawn 64×64 shape by name on a transparent picture. The calls run in order, so
// each shape is drawn over the ones before it. Any other name gets a plain grey disc, and Make
// still reports the recipe as known.
Picture Icon(const std::string& what)
{
    Picture p(64, 64, 0x00000000u);
    if (what == "flame") {
        p.Disc(32, 42, 16, 0xFFE05010u);
        p.Triangle(16, 42, 48, 42, 32, 4, 0xFFE05010u);
        p.Disc(32, 46, 9, 0xFFFFC040u);
        p.Triangle(23, 46, 41, 46, 32, 20, 0xFFFFC040u);
    } else if (what == "sheep") {
        // Seven wool discs in rows of four: i = 0..3 sit at y 26 and x 18, 27, 36, 45, and i =
        // 4..6 sit at y 36.
        for (int i = 0; i < 7; ++i)
            p.Disc(18.0f + float(i % 4) * 9.0f, 26.0f + float(i / 4) * 10.0f, 10, 0xFFF4F0E6u);
        p.Disc(50, 24, 8, 0xFF2A2A2Au);
        p.Rect(20, 40, 24, 56, 0xFF2A2A2Au);
        p.Rect(40, 40, 44, 56, 0xFF2A2A2Au);
    } else if (what == "heart") {
        p.Disc(22, 24, 13, 0xFFE01A2Au);
        p.Disc(42, 24, 13, 0xFFE01A2Au);
        p.Triangle(9, 28, 55, 28, 32, 58, 0xFFE01A2Au);
        p.Disc(20, 20, 4, 0xFFFF9A9Au);
    } else if (what == "page") {
        p.Rect(14, 6, 50, 58, 0xFFF0E6C8u);
        for (int i = 0; i < 7; ++i)
            p.Rect(19, 14 + i * 6, 45 - (i % 3) * 5, 16 + i * 6, 0xFF6A4A2Au);
        p.Disc(40, 48, 5, 0xFFC02A2Au);
    } else if (what == "chicken") {
        p.Disc(36, 30, 18, 0xFFC88A3Au);
        p.Disc(30, 26, 10, 0xFFE0A85Au);
        p.Line(20, 44, 8, 58, 6, 0xFFF0E8D8u);
        p.Disc(7, 59, 4, 0xFFF0E8D8u);
    } else if (what == "gold") {
        p.Disc(32, 40, 20, 0xFF2A2A2Au);
        p.Rect(12, 24, 52, 30, 0xFF3A3A3Au);
        for (int i = 0; i < 6; ++i)
            p.Disc(18.0f + float(i) * 5.5f, 22.0f - float(i % 2) * 4.0f, 6, 0xFFF0C830u);
    } else if (what == "faery") {
        p.Disc(20, 26, 12, 0xA0C8E0FFu);
        p.Disc(44, 26, 12, 0xA0C8E0FFu);
        p.Disc(32, 16, 7, 0xFFF0C8A0u);
        p.Triangle(24, 56, 40, 56, 32, 22, 0xFF40C060u);
        p.Glow(32, 32, 32, 0x60FFFFA0u, 2.0f);
    } else if (what == "frog") {
        p.Disc(32, 38, 20, 0xFF4AA03Au);
        p.Disc(20, 20, 8, 0xFF4AA03Au);
        p.Disc(44, 20, 8, 0xFF4AA03Au);
        p.Disc(20, 19, 4, 0xFFFFFFFFu);
        p.Disc(44, 19, 4, 0xFFFFFFFFu);
        p.Disc(20, 19, 2, 0xFF000000u);
        p.Disc(44, 19, 2, 0xFF000000u);
        p.Line(22, 44, 42, 44, 2, 0xFF1A4A1Au);
    } else if (what == "egg") {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                // An ellipse centred on (32, 36) with horizontal radius 20 and vertical radius 28
                // above the centre row but 22 below it, so the egg is taller at the top.
                const float dx = (float(x) - 32.0f) / 20.0f, dy = (float(y) - 36.0f) / (y < 36 ? 28.0f : 22.0f);
                if (dx * dx + dy * dy < 1.0f)
                    p.At(x, y) = ((x / 6 + y / 6) % 3 == 0) ? 0xFF3A8A3Au : 0xFFB0D080u;
            }
    } else if (what == "jewel") {
        p.Triangle(12, 24, 52, 24, 32, 58, 0xFF20C0D0u);
        p.Triangle(12, 24, 22, 10, 42, 10, 0xFF60E8F0u);
        p.Triangle(12, 24, 42, 10, 52, 24, 0xFF40D8E8u);
        p.Line(22, 24, 32, 56, 1.5f, 0x80FFFFFFu);
    } else if (what == "mushroom") {
        p.Rect(26, 30, 38, 58, 0xFFF0E8D8u);
        p.Disc(32, 30, 24, 0xFFD02A2Au);
        p.Rect(6, 31, 58, 56, 0x00000000u);
        // Clears every pixel in rows 31 to 55 more than 6 pixels from the centre column, removing
        // the cap's lower half. Columns 26 to 38 are kept, so the stem drawn first still shows.
        for (int y = 31; y < 56; ++y)
            for (int x = 0; x < 64; ++x)
                if (std::abs(x - 32) > 6)
                    p.At(x, y) = 0x00000000u;
        p.Disc(22, 20, 4, 0xFFFFFFFFu);
        p.Disc(38, 14, 3, 0xFFFFFFFFu);
        p.Disc(44, 24, 3, 0xFFFFFFFFu);
    } else if (what == "powder") {
        p.Disc(32, 40, 18, 0xFF8A5AC0u);
        p.Rect(26, 10, 38, 24, 0xFF8A5AC0u);
        p.Rect(24, 6, 40, 11, 0xFF6A4A2Au);
        // The multiplications by 37 and 17 modulo 25 and 20 scatter the nine specks: i = 1 lands
        // at (32, 47) and i = 2 at (44, 44).
        for (int i = 0; i < 9; ++i)
            p.Disc(20.0f + float(i * 37 % 25), 30.0f + float(i * 17 % 20), 1.8f, 0xFFFFF0FFu);
    } else if (what == "owl") {
        p.Disc(32, 36, 22, 0xFF8A6A4Au);
        p.Disc(23, 28, 9, 0xFFF0E0B0u);
        p.Disc(41, 28, 9, 0xFFF0E0B0u);
        p.Disc(23, 28, 4, 0xFF1A1A1Au);
        p.Disc(41, 28, 4, 0xFF1A1A1Au);
        p.Triangle(29, 34, 35, 34, 32, 42, 0xFFE0A020u);
        p.Triangle(12, 18, 20, 16, 14, 6, 0xFF8A6A4Au);
        p.Triangle(52, 18, 44, 16, 50, 6, 0xFF8A6A4Au);
    } else if (what == "star") {
        // Each of the five points is two triangles from the centre: one to the tip at radius 28
        // and one back to an inner vertex at radius 11 halfway to the next point, in two shades
        // for a bevel. a0 starts at -π/2, which puts the first point straight up because y grows
        // downward.
        for (int i = 0; i < 5; ++i) {
            const float a0 = -Pi / 2 + float(i) * 2 * Pi / 5, a1 = a0 + 2 * Pi / 5;
            p.Triangle(32, 32, 32 + 28 * std::cos(a0), 32 + 28 * std::sin(a0), 32 + 11 * std::cos(a0 + Pi / 5),
                       32 + 11 * std::sin(a0 + Pi / 5), 0xFFFFE040u);
            p.Triangle(32, 32, 32 + 28 * std::cos(a1), 32 + 28 * std::sin(a1), 32 + 11 * std::cos(a0 + Pi / 5),
                       32 + 11 * std::sin(a0 + Pi / 5), 0xFFFFD020u);
        }
        p.Glow(32, 32, 32, 0x60FFFFFFu, 2.0f);
    } else if (what == "mage") {
        // The master's portrait on the map screen, where the order line passes under the picture's lower
        // half: a bust in the upper half and a bit (rows 0 to 33), the rest left clear.
        p.Triangle(10, 34, 54, 34, 32, 17, 0xFF3A4A9Au);
        p.Triangle(21, 13, 43, 13, 32, 0, 0xFF3A4A9Au);
        p.Rect(17, 11, 47, 14, 0xFF2E3C82u);
        p.Disc(32, 19, 6, 0xFFF0C8A0u);
        p.Triangle(26, 21, 38, 21, 32, 33, 0xFFF4F4F4u);
        p.Disc(32, 3, 2.5f, 0xFFFFE040u);
    } else if (what == "henge") {
        // Eight 8×8 stones on a circle of radius 22 at 45° steps. For example, i = 0 gives x = 54,
        // y = 32 and the square 50..58 × 28..36.
        for (int i = 0; i < 8; ++i) {
            const float a = float(i) * Pi / 4;
            const float x = 32 + 22 * std::cos(a), y = 32 + 22 * std::sin(a);
            p.Rect(int(x) - 4, int(y) - 4, int(x) + 4, int(y) + 4, 0xFF9A9A92u);
        }
        p.Disc(32, 32, 6, 0xFF40E040u);
    } else if (what == "hut") {
        p.Rect(14, 32, 50, 58, 0xFF6A4A2Au);
        p.Triangle(8, 34, 56, 34, 32, 8, 0xFF4A7A1Au);
        p.Rect(28, 42, 36, 58, 0xFF2A1A0Au);
    } else if (what == "pig") {
        p.Disc(30, 34, 20, 0xFF6A4A2Au);
        p.Disc(50, 32, 10, 0xFF7A5A3Au);
        p.Disc(56, 34, 4, 0xFFC08A7Au);
        p.Triangle(46, 22, 52, 22, 48, 12, 0xFF4A3A1Au);
        p.Rect(18, 48, 22, 60, 0xFF3A2A1Au);
        p.Rect(36, 48, 40, 60, 0xFF3A2A1Au);
    } else if (what == "witch" || what == "masterwitch") {
        // Both names share the drawing; only the robe colour and the extra disc differ.
        const std::uint32_t robe = what == "witch" ? 0xFF2A2A3Au : 0xFF6A2A8Au;
        p.Line(6, 48, 58, 40, 3, 0xFF9A7A4Au);
        p.Triangle(18, 46, 44, 44, 30, 18, robe);
        p.Disc(30, 18, 7, 0xFF8AC070u);
        p.Triangle(18, 14, 42, 14, 32, 0, robe);
        if (what == "masterwitch")
            p.Disc(32, 8, 3, 0xFFFFE040u);
    } else if (what == "pumpkin") {
        p.Disc(32, 36, 22, 0xFFF08A1Au);
        p.Rect(29, 8, 35, 16, 0xFF4A7A1Au);
        p.Triangle(18, 30, 28, 30, 23, 22, 0xFF1A1A1Au);
        p.Triangle(36, 30, 46, 30, 41, 22, 0xFF1A1A1Au);
        p.Rect(20, 42, 44, 46, 0xFF1A1A1Au);
    } else if (what == "ghost") {
        p.Disc(32, 26, 18, 0xD0E0F0FFu);
        p.Rect(14, 26, 50, 52, 0xD0E0F0FFu);
        // Four discs along y = 52, at x 18.5, 27.5, 36.5 and 45.5, round off the bottom of the
        // body rectangle into a wavy hem.
        for (int i = 0; i < 4; ++i)
            p.Disc(18.5f + float(i) * 9.0f, 52, 4.5f, 0xD0E0F0FFu);
        p.Disc(25, 24, 4, 0xFF1A1A2Au);
        p.Disc(39, 24, 4, 0xFF1A1A2Au);
    } else if (what == "skull") {
        p.Disc(32, 28, 20, 0xFFE6E0C8u);
        p.Rect(22, 40, 42, 54, 0xFFE6E0C8u);
        p.Disc(24, 28, 6, 0xFF1A1A1Au);
        p.Disc(40, 28, 6, 0xFF1A1A1Au);
        p.Triangle(29, 42, 35, 42, 32, 36, 0xFF1A1A1Au);
        // Four 2-pixel-wide teeth at x 24, 29, 34 and 39.
        for (int i = 0; i < 4; ++i)
            p.Rect(24 + i * 5, 48, 26 + i * 5, 54, 0xFF1A1A1Au);
    } else if (what == "goblin") {
        p.Disc(32, 38, 14, 0xFF4A8A2Au);
        p.Line(6, 14, 58, 14, 4, 0xFFB0B8C0u);
        p.Rect(30, 14, 34, 26, 0xFF4A4A52u);
        p.Triangle(16, 34, 20, 40, 8, 30, 0xFF4A8A2Au);
        p.Triangle(48, 34, 44, 40, 56, 30, 0xFF4A8A2Au);
        p.Disc(27, 36, 3, 0xFFFFE040u);
        p.Disc(37, 36, 3, 0xFFFFE040u);
    } else if (what == "turret") {
        p.Rect(12, 30, 52, 46, 0xFF6A4A2Au);
        p.Line(30, 32, 58, 14, 8, 0xFF4A4A52u);
        p.Disc(20, 48, 9, 0xFF3A2A1Au);
        p.Disc(44, 48, 9, 0xFF3A2A1Au);
    } else if (what == "leprechaun") {
        p.Triangle(16, 58, 48, 58, 32, 24, 0xFF1A8A2Au);
        p.Disc(32, 22, 9, 0xFFF0C8A0u);
        p.Rect(20, 8, 44, 12, 0xFF1A6A1Au);
        p.Rect(25, 0, 39, 9, 0xFF1A6A1Au);
        p.Rect(25, 6, 39, 8, 0xFFF0D030u);
        p.Disc(32, 30, 5, 0xFFC05A1Au);
    } else if (what == "dragon") {
        p.Disc(32, 36, 12, 0xFFB02A1Au);
        p.Triangle(32, 30, 2, 10, 12, 40, 0xFF8A1A1Au);
        p.Triangle(32, 30, 62, 10, 52, 40, 0xFF8A1A1Au);
        p.Triangle(26, 30, 38, 30, 32, 8, 0xFFB02A1Au);
        p.Triangle(28, 44, 36, 44, 32, 62, 0xFFB02A1Au);
        p.Disc(29, 14, 2, 0xFFFFE040u);
        p.Disc(35, 14, 2, 0xFFFFE040u);
    } else {
        IconDisc(p, 0xFF808080u, 0xFF404040u);
    }
    return p;
}

// The colour repeats every seven spells: spell 1 and spell 8 both use the first entry. The centred
// label is the single character '0' + spell.
Picture SpellIcon(int spell)
{
    static const std::uint32_t colours[7] = {0xFF3A8AF0u, 0xFFE0F0FFu, 0xFFB0C8FFu, 0xFF3AB03Au,
                                             0xFF9A6A3Au, 0xFFFFF080u, 0xFFFF7A1Au};
    Picture p(64, 64, 0x00000000u);
    const std::uint32_t c = colours[(spell - 1) % 7];
    p.Disc(32, 32, 30, 0xFF2A1A0Au);
    // A darker copy of the spell colour (45 % brightness) under the glow gives the disc depth.
    p.Disc(32, 32, 27, ScaleRgb(c, 0.45f));
    p.Glow(32, 32, 26, c, 1.2f);
    p.Glow(26, 24, 10, 0xC0FFFFFFu, 1.5f);
    char digit[2] = {char('0' + spell), 0};
    BitmapFont::DrawCentred(p, 33, 16, digit, 3, 0xFFFFFFFFu, 0xFF000000u);
    return p;
}

// The HUD lays this picture into the screen's corners with the picture's lower right corner in the screen
// corner (mirrored for the left side and the bottom): the glow is strongest there and fades out before it
// reaches the picture's top and left edges, so no edge of the quad shows.
Picture HudGlow()
{
    // dx and dy measure from the centre of the bottom-right pixel. t = 1 − distance/256 and the
    // alpha is t^1.7. That pixel gets about 0.995, pixel (0, 255) is about 256 away and gets about
    // 0, and the top-left corner (about 361 away) clamps to 0.
    const int size = 256;
    // Only the alpha varies; the RGB stays white everywhere, so the colour does not darken as the
    // glow fades.
    Picture p(size, size, 0x00FFFFFFu);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = float(size - 1 - x) + 0.5f, dy = float(size - 1 - y) + 0.5f;
            const float t = Clamp01(1.0f - std::hypot(dx, dy) / float(size));
            p.At(x, y) = Argb(1.0f, 1.0f, 1.0f, std::pow(t, 1.7f));
        }
    return p;
}

Picture Crosshair()
{
    Picture p(64, 64, 0x00000000u);
    // A ring of radius 14 to 17 with four 2-pixel ticks from 2 to 14 pixels beyond it in each
    // direction, and a dot in the centre.
    p.Ring(32, 32, 14, 17, 0xFFFFFFFFu);
    p.Line(32, 2, 32, 14, 2, 0xFFFFFFFFu);
    p.Line(32, 50, 32, 62, 2, 0xFFFFFFFFu);
    p.Line(2, 32, 14, 32, 2, 0xFFFFFFFFu);
    p.Line(50, 32, 62, 32, 2, 0xFFFFFFFFu);
    p.Disc(32, 32, 2, 0xFFFF4040u);
    return p;
}

// Eight spikes at 45° steps starting along +x. Even ones (every 90°) are 50 long and pale; odd
// ones are 32 long and darker. Each spike is a triangle with a 12-pixel base across its direction.
Picture Compass()
{
    Picture p(128, 128, 0x00000000u);
    p.Disc(64, 64, 62, 0xC0402A10u);
    p.Ring(64, 64, 56, 62, 0xFFD8B040u);
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * Pi / 4;
        const float len = i % 2 == 0 ? 50.0f : 32.0f;
        // The two base corners lie 6 pixels either side of the centre along a + π/2, perpendicular
        // to the spike.
        p.Triangle(64 + 6 * std::cos(a + Pi / 2), 64 + 6 * std::sin(a + Pi / 2), 64 - 6 * std::cos(a + Pi / 2),
                   64 - 6 * std::sin(a + Pi / 2), 64 + len * std::cos(a), 64 + len * std::sin(a),
                   i % 2 == 0 ? 0xFFF0E6C8u : 0xFFB09A7Au);
    }
    BitmapFont::DrawCentred(p, 64, 2, "N", 2, 0xFFFF4040u);
    return p;
}

Picture Needle()
{
    Picture p(64, 64, 0x00000000u);
    p.Triangle(26, 32, 38, 32, 32, 2, 0xFFE02A2Au);
    p.Triangle(26, 32, 38, 32, 32, 62, 0xFFF4F4F4u);
    p.Disc(32, 32, 4, 0xFFD8B040u);
    return p;
}

Picture GaugeFrame()
{
    Picture p(256, 32, 0x00000000u);
    p.Rect(0, 0, 256, 32, 0x60FFFFFFu);
    p.Rect(4, 4, 252, 28, 0x00000000u);
    // At assigns the texel outright, so the inner area ends with exactly this faint value whatever
    // the Rect calls above left there.
    for (int y = 4; y < 28; ++y)
        for (int x = 4; x < 252; ++x)
            p.At(x, y) = 0x20FFFFFFu;
    // A 2-pixel bevel: the top and left edges light, the bottom and right dark. A faint highlight
    // strip sits under the top edge.
    p.Rect(0, 0, 256, 2, 0xFFD8D8E8u);
    p.Rect(0, 30, 256, 32, 0xFF606070u);
    p.Rect(0, 0, 2, 32, 0xFFD8D8E8u);
    p.Rect(254, 0, 256, 32, 0xFF606070u);
    p.Rect(8, 6, 248, 9, 0x50FFFFFFu);
    return p;
}

Picture Bar(std::uint32_t colour)
{
    Picture p(256, 32, 0xFF000000u);
    // Shade runs from 1.25 at the top row to 0.55 at the bottom, plus 0.3 in the first 8 rows. A
    // horizontal ripple scales it by 0.92 to 1.0. Row 0 therefore peaks at 1.55, and row 31 ends
    // at at most 0.55.
    for (int y = 0; y < 32; ++y) {
        const float t = float(y) / 31.0f;
        const float shade = 1.25f - 0.7f * t + (y < 8 ? 0.3f : 0.0f);
        for (int x = 0; x < 256; ++x)
            p.At(x, y) = ScaleRgb(colour, shade * (0.92f + 0.08f * std::sin(float(x) * 0.2f)));
    }
    p.SetAlpha(230);
    return p;
}

Picture Logo()
{
    Picture p(128, 128, 0x00000000u);
    p.Disc(64, 64, 60, 0xE0202050u);
    p.Ring(64, 64, 54, 60, 0xFFD8B040u);
    BitmapFont::DrawCentred(p, 64, 26, "B", 8, 0xFFF0E6C8u, 0xFF101020u);
    p.Line(24, 104, 104, 88, 4, 0xFF9A7A4Au);
    p.Glow(104, 30, 18, 0xFFFFF0A0u, 1.5f);
    return p;
}

Picture Arrow()
{
    Picture p(64, 64, 0x00000000u);
    p.Triangle(32, 2, 8, 34, 56, 34, 0xFFFFE040u);
    p.Rect(24, 34, 40, 62, 0xFFFFE040u);
    return p;
}

// Mottles a plain colour, then fades the alpha in from each edge over edge × size pixels,
// roughened by noise. It also darkens the RGB to 70 % where the alpha is 0. With width 512 and
// edge 0.04 the ramp is about 20.5 pixels, so x = 10 with n = 0.5 gives an alpha of about 0.49.
Picture Parchment(int width, int height, std::uint32_t seed, float edge, std::uint32_t colour = 0xFFE8D8A8u)
{
    Picture p(width, height, colour);
    NoiseField noise(seed);
    p.Mottle(noise, 6, 4, 0.18f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // min(x, width − 1 − x) is the distance to the nearer left or right edge. The nearer
            // of the two axes decides the alpha.
            const float dx = std::min(x, width - 1 - x) / (float(width) * edge);
            const float dy = std::min(y, height - 1 - y) / (float(height) * edge);
            const float n = noise.At(float(x) / 9.0f, float(y) / 9.0f, 1 << 20);
            const float a = Clamp01(std::min(dx, dy) * (0.7f + 0.6f * n));
            std::uint32_t& c = p.At(x, y);
            // a is clamped to 0..1, so the shifted alpha stays within 0..255 and cannot spill into
            // the RGB bits.
            c = (ScaleRgb(c, 0.7f + 0.3f * a) & 0x00FFFFFFu) | (std::uint32_t(a * 255.0f) << 24);
        }
    return p;
}

Picture MapBack()
{
    Picture p = Parchment(512, 512, 77, 0.04f);
    // A separate seed (78, not the parchment's 77) keeps the lines independent of the mottle.
    NoiseField noise(78);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const float n = noise.Fractal(float(x) / 64.0f, float(y) / 64.0f, 8, 4);
            // fmod(12n, 1) < 0.08 marks a thin band just above each multiple of 1/12 of the noise
            // value, giving contour-like lines.
            if (std::fmod(n * 12.0f, 1.0f) < 0.08f)
                p.Blend(x, y, 0xFF8A6A3Au, 0.5f);
        }
    p.SetAlpha(255);
    return p;
}

// The parchment of the yes/no dialog and the save-slot details: an old, dark scroll with a gilded rim, on
// which the white and yellow texts drawn over it stand out.
Picture DarkParchment()
{
    const int size = 256;
    Picture p = Parchment(size, size, 71, 0.12f, 0xFF4A3220u);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // A thin gold rule inside the fading edge.
            const float inset = float(std::min(std::min(x, size - 1 - x), std::min(y, size - 1 - y)));
            // The rule peaks at inset 22 and falls to 0 at 1.6 pixels away. Insets are whole
            // numbers, so only 21, 22 and 23 are gilded, with weights 0.375, 1 and 0.375.
            const float rule = Clamp01(1.0f - std::fabs(inset - 22.0f) / 1.6f);
            if (rule > 0.0f) {
                std::uint32_t& c = p.At(x, y);
                // Mixes only the RGB and keeps the parchment's own alpha, so the rule fades with
                // the scroll's edge.
                c = (MixArgb(c, 0xFFC8A050u, rule * 0.8f) & 0x00FFFFFFu) | (c & 0xFF000000u);
            }
        }
    return p;
}

Picture SlotRow()
{
    // A translucent dark fill with a 2-pixel border on all four sides.
    Picture p(256, 32, 0xC0201810u);
    p.Rect(0, 0, 256, 2, 0xFFD8B040u);
    p.Rect(0, 30, 256, 32, 0xFFD8B040u);
    p.Rect(0, 0, 2, 32, 0xFFD8B040u);
    p.Rect(254, 0, 256, 32, 0xFFD8B040u);
    return p;
}

// An arrow head pointing up and left with its tip at (x, y), a pale rim around a gold fill, reaching length
// pixels to the right and down.
void ArrowHead(Picture& p, float x, float y, float length)
{
    // The outer triangle has its tip at (x, y) and two corners mirrored across the diagonal, at (x
    // + length, y + wide) and (x + wide, y + length). For length 24, wide is 10.08 and rim is
    // max(1.5, 2.88) = 2.88.
    const float wide = length * 0.42f;
    p.Triangle(x, y, x + length, y + wide, x + wide, y + length, 0xFFF0E6C8u);
    const float rim = std::max(1.5f, length * 0.12f);
    // The inner triangle is the outer one pulled inward by rim-based offsets, so the first colour
    // shows as a rim around the fill.
    p.Triangle(x + rim, y + rim, x + length - 2.2f * rim, y + wide + 0.2f * rim, x + wide + 0.2f * rim,
               y + length - 2.2f * rim, 0xFFD8B040u);
}

// The menus' pointer, drawn centred on the point the clicks are tested at: the arrow's tip is the picture's
// centre and the arrow (head and wand) fills the lower right quarter.
Picture Pointer()
{
    const int size = 64;
    Picture p(size, size, 0x00000000u);
    // size / 2 is an integer division, so c is exactly 32.
    const float c = float(size / 2);
    // The wand runs from (44, 44) to (61, 61) and is drawn before the head, so the head covers the
    // wand's join.
    p.Line(c + 12, c + 12, c + 29, c + 29, 4, 0xFF6A4A2Au);
    ArrowHead(p, c, c, 24.0f);
    return p;
}

// A night sky with a gradient, stars and a line of dark hills: the base of the interface pictures.
Picture NightScene(int width, int height, std::uint32_t seed)
{
    Picture p(width, height);
    p.VerticalGradient(0xFF0A0A30u, 0xFF3A2A6Au);
    RandomStream rnd(seed);
    // One star per 900 pixels (291 for 512×512), placed only in the top 70 % of the height. The
    // hills drawn afterwards cover any stars below their line.
    for (int i = 0; i < width * height / 900; ++i) {
        const float x = rnd.Range(0, float(width)), y = rnd.Range(0, float(height) * 0.7f);
        p.Disc(x, y, rnd.Range(0.4f, 1.4f), Argb(1, 1, 0.9f, rnd.Range(0.4f, 1.0f)));
    }
    p.Glow(float(width) * 0.8f, float(height) * 0.18f, float(height) * 0.16f, 0x80FFF0C0u, 2.0f);
    p.Disc(float(width) * 0.8f, float(height) * 0.18f, float(height) * 0.06f, 0xFFFFF4D0u);
    // seed + 1 keeps the hill noise separate from the star stream seeded with seed.
    NoiseField noise(seed + 1);
    for (int x = 0; x < width; ++x) {
        // Each column gets a hill top h. From there to the bottom the column is overwritten with a
        // dark gradient.
        const float h = float(height) * (0.72f + 0.1f * noise.Fractal(float(x) / 80.0f, 0.5f, 1 << 16, 3));
        for (int y = int(h); y < height; ++y)
            p.At(x, y) = MixArgb(0xFF101A14u, 0xFF050A08u, float(y - int(h)) / float(height));
    }
    return p;
}

// Picks the largest whole scale at which the text's dot width fits into width, capped at maxScale
// and never below 1. If TextDots returned 40 for a width of 440, 440 / 40 = 11 would be capped to
// 10. A zero dot count uses maxScale.
int FitScale(const char* text, int width, int maxScale)
{
    const int dots = BitmapFont::TextDots(text);
    int scale = dots > 0 ? width / dots : maxScale;
    return std::max(1, std::min(scale, maxScale));
}

Picture Startup(bool german)
{
    Picture p = NightScene(512, 512, 11);
    BitmapFont::DrawCentred(p, 256, 150, "Brumwick", FitScale("Brumwick", 440, 10), 0xFFF0D060u, 0xFF201000u);
    const char* line = german ? "wird geladen ..." : "loading ...";
    BitmapFont::DrawCentred(p, 256, 300, line, 3, 0xFFE0E0F0u, 0xFF000000u);
    return p;
}

Picture Title(bool german)
{
    Picture p(512, 128, 0x00000000u);
    p.Glow(256, 64, 250, 0x70402080u, 1.5f);
    BitmapFont::DrawCentred(p, 256, 8, "Brumwick", FitScale("Brumwick", 420, 9), 0xFFF0D060u, 0xFF301000u);
    const char* sub = german ? "Der Zauberlehrling" : "The Apprentice";
    BitmapFont::DrawCentred(p, 256, 96, sub, 3, 0xFFE0E0FFu, 0xFF100820u);
    return p;
}

Picture MenuItem(const std::string& text)
{
    Picture p(256, 64, 0x00000000u);
    // A translucent panel inset 8 pixels sideways and 6 vertically. Its alpha ramps up over 24
    // pixels horizontally and 12 vertically to at most 0.55.
    for (int y = 6; y < 58; ++y)
        for (int x = 8; x < 248; ++x) {
            const float dx = std::min(x - 8, 247 - x) / 24.0f, dy = std::min(y - 6, 57 - y) / 12.0f;
            p.At(x, y) = Argb(0.15f, 0.1f, 0.3f, 0.55f * Clamp01(std::min(dx, dy)));
        }
    // The label is fitted to 220 pixels at scale 5 or less, so long texts shrink instead of
    // overflowing the 256-pixel item.
    const int scale = FitScale(text.c_str(), 220, 5);
    // Centres the label's rows on y = 32, then shifts it down by one scale step.
    BitmapFont::DrawCentred(p, 128, 32 - BitmapFont::Rows * scale / 2 + scale, text.c_str(), scale, 0xFFF0E6C8u,
                            0xFF201008u);
    return p;
}

Picture EndPicture(bool german)
{
    Picture p = NightScene(512, 512, 21);
    p.Glow(256, 380, 300, 0x80FFC060u, 1.5f);
    BitmapFont::DrawCentred(p, 256, 140, german ? "Ende" : "The End", 9, 0xFFF0D060u, 0xFF201000u);
    BitmapFont::DrawCentred(p, 256, 270, german ? "Das Land ist frei!" : "The land is free!", 3, 0xFFFFFFFFu,
                            0xFF000000u);
    return p;
}

Picture Loading(int mission, bool german)
{
    // Seeding with 30 + mission gives each mission its own stars and hills.
    Picture p = NightScene(512, 512, 30u + std::uint32_t(mission));
    const std::string title = (german ? "Mission " : "Mission ") + std::to_string(mission);
    BitmapFont::DrawCentred(p, 256, 150, title.c_str(), 7, 0xFFF0D060u, 0xFF201000u);
    BitmapFont::DrawCentred(p, 256, 300, german ? "Lade ..." : "Loading ...", 3, 0xFFE0E0F0u, 0xFF000000u);
    return p;
}

Picture Backdrop()
{
    Picture p = NightScene(512, 512, 5);
    NoiseField noise(6);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            // The colour is blended only where the noise exceeds 0.55, at a weight of up to 0.35.
            // For example, n = 0.85 gives (0.3 × 1.5) × 0.35, about 0.16.
            const float n = noise.Fractal(float(x) / 128.0f, float(y) / 128.0f, 4, 4);
            p.Blend(x, y, 0xFF6A4A9Au, Clamp01((n - 0.55f) * 1.5f) * 0.35f);
        }
    return p;
}

Picture GroundDetail()
{
    Picture p(256, 256, 0xFFE0E0E0u);
    NoiseField noise(41);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float n = noise.Fractal(float(x) / 16.0f, float(y) / 16.0f, 16, 4);
            // Brightness is 0.72 + 0.28 n in equal amounts in all three channels, a grey detail
            // map.
            const float v = 0.72f + 0.28f * n;
            p.At(x, y) = Argb(v, v, v);
        }
    return p;
}

Picture Grass()
{
    Picture p(128, 128, 0x003A8A2Au);
    // The fixed seed 51 makes the 900 dots the same on every build. Each dot's channels scale
    // together with g, so only its brightness varies.
    RandomStream rnd(51);
    for (int i = 0; i < 900; ++i) {
        const float x = rnd.Range(0, 128), y = rnd.Range(0, 128);
        const float g = rnd.Range(0.45f, 0.85f);
        p.Disc(x, y, rnd.Range(0.7f, 1.6f), Argb(0.25f * g, g, 0.15f * g, 1.0f));
    }
    return p;
}

Picture GuiSkin()
{
    // An 8×8 grid of 32-pixel slices. Row 0 holds the cursor in column 0, rows 1 and 2 hold the
    // normal and pressed buttons (two slices wide each), and row 3 holds the empty and ticked
    // check boxes in columns 0 and 1.
    const int t = 32;
    Picture p(8 * t, 8 * t, 0x00000000u);
    // cursor: the dialog tests its clicks at the slice's centre, so the arrow's tip is there and the arrow
    // fills the slice's lower right quarter
    ArrowHead(p, float(t / 2), float(t / 2), float(t / 2 - 1));
    // button and pressed button: pale gilded parchment with a dark frame, so the dialog's black labels read
    // well on them; the pressed one is darker and lit from below.
    NoiseField grain(Seed("gui-skin"));
    for (int k = 0; k < 2; ++k) {
        // k = 0 draws the normal button at row 1 and k = 1 the pressed one at row 2.
        const int y0 = t * (1 + k);
        const std::uint32_t top = k == 0 ? 0xFFF4E6C0u : 0xFFC8AE74u;
        const std::uint32_t bottom = k == 0 ? 0xFFD8BE84u : 0xFFE0CA94u;
        for (int y = 0; y < t; ++y)
            for (int x = 0; x < 2 * t; ++x) {
                // Sampling at y0 + y gives the two buttons different grain instead of identical
                // copies.
                const float n = grain.Fractal(float(x) / 6.0f, float(y0 + y) / 6.0f, 1 << 12, 3);
                // A vertical gradient from top to bottom colour, scaled by 0.94 + 0.1 n for a
                // grainy finish.
                p.At(x, y0 + y) = ScaleRgb(MixArgb(top, bottom, float(y) / float(t - 1)), 0.94f + 0.1f * n);
            }
        // A 2-pixel dark frame on all four sides of the 64×32 button.
        p.Rect(0, y0, 2 * t, y0 + 2, 0xFF4A2E14u);
        p.Rect(0, y0 + t - 2, 2 * t, y0 + t, 0xFF4A2E14u);
        p.Rect(0, y0, 2, y0 + t, 0xFF4A2E14u);
        p.Rect(2 * t - 2, y0, 2 * t, y0 + t, 0xFF4A2E14u);
        // A one-pixel line under the top edge and one above the bottom edge. Their tones swap for
        // the pressed button, so it looks lit from below.
        p.Rect(2, y0 + 2, 2 * t - 2, y0 + 3, k == 0 ? 0xFFFFF8E0u : 0xFF9A8050u);
        p.Rect(2, y0 + t - 3, 2 * t - 2, y0 + t - 2, k == 0 ? 0xFFB09060u : 0xFFF0E0B8u);
    }
    // check boxes
    for (int k = 0; k < 2; ++k) {
        // Both boxes draw a rim and a dark inside; only k = 1 also gets the two-stroke tick.
        const int x0 = k * t, y0 = 3 * t;
        p.Rect(x0 + 2, y0 + 2, x0 + t - 2, y0 + t - 2, 0xFFD8B040u);
        p.Rect(x0 + 5, y0 + 5, x0 + t - 5, y0 + t - 5, 0xFF201810u);
        if (k == 1) {
            p.Line(float(x0 + 8), float(y0 + 16), float(x0 + 14), float(y0 + 23), 3, 0xFF60F060u);
            p.Line(float(x0 + 14), float(y0 + 23), float(x0 + 25), float(y0 + 8), 3, 0xFF60F060u);
        }
    }
    return p;
}

Picture Palette()
{
    // Swatch i sits in column i % n and row i / n of an n×n grid of s×s cells, the same layout
    // SwatchUv reads back. Cells past Swatch::Count stay grey.
    const int s = TextureGenerator::SwatchPixels, n = TextureGenerator::Swatches;
    Picture p(n * s, n * s, 0xFF808080u);
    NoiseField noise(61);
    for (int i = 0; i < n * n; ++i) {
        const std::uint32_t c = i < Swatch::Count ? SwatchColours[i] : 0xFF808080u;
        const int x0 = (i % n) * s, y0 = (i / n) * s;
        const bool grain = i == Swatch::Wood || i == Swatch::DarkWood || i == Swatch::Broom;
        const bool bricks = i == Swatch::Stone || i == Swatch::DarkStone;
        const bool tiles = i == Swatch::Roof;
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                // The base shading varies from 0.85 with fractal noise sampled in picture
                // coordinates, so neighbouring swatches do not repeat the same pattern.
                float k = 0.85f + 0.3f * noise.Fractal(float(x0 + x) / 8.0f, float(y0 + y) / 8.0f, 1 << 12, 3);
                // Wood swatches get sine stripes along y, bent by noise for a grain.
                if (grain)
                    k *= 0.85f + 0.15f * std::sin(float(y) * 0.9f +
                                                  3.0f * noise.At(float(x) / 6.0f, float(y) / 20.0f, 1 << 12));
                // Mortar lines fall on every 16th row and every 16th column, shifted 8 columns on
                // alternate courses. For example, on rows 16 to 31 the vertical joints sit at x =
                // 8 and 24.
                if (bricks && ((y % 16) < 1 || ((x + ((y / 16) % 2) * 8) % 16) < 1))
                    k *= 0.6f;
                // Roof tiles get a darker line every 8 rows.
                if (tiles && (y % 8) < 1)
                    k *= 0.65f;
                p.At(x0 + x, y0 + y) = ScaleRgb(c, k);
            }
    }
    return p;
}

Picture MagicGlow()
{
    Picture p(64, 64, 0xFF000000u);
    p.Glow(32, 32, 32, 0xFFFFFFFFu, 1.3f);
    p.SetAlpha(255);
    return p;
}

// ---- sky faces --------------------------------------------------------------------------------------------

// Direction of the sky-box texel: the faces' corners as the sky box lays them out, v = 0 at the top.
void FaceDirection(int face, float u, float v, float* d)
{
    // Five faces, each with four corner directions. Every face holds one coordinate at ±1: face 0
    // has y = +1 (the top), face 1 z = −1, face 2 x = +1, face 3 z = +1 and face 4 x = −1.
    static const float corners[5][4][3] = {
        {{+1, +1, +1}, {-1, +1, +1}, {-1, +1, -1}, {+1, +1, -1}},
        {{+1, +1, -1}, {-1, +1, -1}, {-1, -1, -1}, {+1, -1, -1}},
        {{+1, +1, +1}, {+1, +1, -1}, {+1, -1, -1}, {+1, -1, +1}},
        {{-1, +1, +1}, {+1, +1, +1}, {+1, -1, +1}, {-1, -1, +1}},
        {{-1, +1, -1}, {-1, +1, +1}, {-1, -1, +1}, {-1, -1, -1}},
    };
    // Corner 0 is (u 0, v 0), 1 is (1, 0), 2 is (1, 1), 3 is (0, 1).
    for (int k = 0; k < 3; ++k) {
        // Bilinear interpolation between the corners. On face 0, u = v = 0.5 gives (0, 1, 0),
        // straight up.
        const float top = corners[face][0][k] * (1 - u) + corners[face][1][k] * u;
        const float bottom = corners[face][3][k] * (1 - u) + corners[face][2][k] * u;
        d[k] = top * (1 - v) + bottom * v;
    }
    // One coordinate is always ±1 on the face, so len is at least 1 and the division is never by
    // zero.
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k)
        d[k] /= len;
}

// The sky colour follows the elevation e = d[1]. Above the horizon it mixes toward the zenith by
// e^0.6; below, it reaches the ground colour at e = −0.25. Any style other than the three named
// keeps the default values.
Picture SkyFace(const std::string& style, int face)
{
    const int size = 256;
    Picture p(size, size);
    NoiseField noise(Seed("sky:" + style));
    std::uint32_t zenith = 0xFF2A5AC0u, horizon = 0xFFB0D0F0u, below = 0xFF6A8A6Au, cloud = 0xFFFFFFFFu;
    float cover = 0.35f;
    if (style == "cloud") {
        zenith = 0xFF5A6A80u, horizon = 0xFF9AA4B0u, below = 0xFF4A5248u, cloud = 0xFFD0D4DAu, cover = 0.75f;
    } else if (style == "night") {
        zenith = 0xFF04061Au, horizon = 0xFF1A2040u, below = 0xFF080A10u, cloud = 0xFF303650u, cover = 0.25f;
    } else if (style == "fire") {
        zenith = 0xFF3A0A0Au, horizon = 0xFFC04A1Au, below = 0xFF2A0A06u, cloud = 0xFF4A3A3Au, cover = 0.6f;
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float d[3];
            FaceDirection(face, (float(x) + 0.5f) / float(size), (float(y) + 0.5f) / float(size), d);
            const float e = d[1];
            std::uint32_t c = e >= 0.0f ? MixArgb(horizon, zenith, std::pow(e, 0.6f))
                                        : MixArgb(horizon, below, std::min(1.0f, -e * 4.0f));
            if (e > 0.02f) {
                // Projects the clouds onto a plane over the viewer: k = 3 / (e + 0.25) is 2.4
                // straight up but 10 at e = 0.05, so clouds shrink toward the horizon.
                const float k = 3.0f / (e + 0.25f);
                const float n = noise.Fractal(d[0] * k + 100.0f, d[2] * k + 100.0f, 1 << 16, 5);
                // The threshold is (1 − cover) × 0.7: 0.455 by default and 0.175 for "cloud".
                // Clouds also fade out below e = 1/6, reaching none at the horizon.
                const float amount = Clamp01((n - (1.0f - cover) * 0.7f) * 2.5f) * Clamp01(e * 6.0f);
                c = MixArgb(c, cloud, amount * 0.9f);
                if (style == "night") {
                    // Quantises the direction onto a 1/300 grid and hashes each cell with a
                    // sine-based hash. Only cells hashing above 0.996 become stars, with
                    // brightness rising from 0 to 1 over that last 0.004 and dimmed by cloud
                    // cover.
                    const float sx = std::floor(d[0] * 300.0f), sy = std::floor(d[1] * 300.0f),
                                sz = std::floor(d[2] * 300.0f);
                    const float h =
                        std::fmod(std::fabs(std::sin(sx * 12.9898f + sy * 78.233f + sz * 37.719f) * 43758.5453f), 1.0f);
                    if (h > 0.996f)
                        c = MixArgb(c, 0xFFFFFFF0u, (h - 0.996f) * 250.0f * (1.0f - amount));
                }
            }
            // A glow band from e = −0.2 to 0.15, strongest (0.4) at e = −0.02. At e = 0.15 it has
            // faded to about 0.02, and at e = −0.2 to 0.
            if (style == "fire" && e < 0.15f && e > -0.2f)
                c = MixArgb(c, 0xFFFF7A20u, 0.4f * (1.0f - std::fabs(e + 0.02f) / 0.18f));
            p.At(x, y) = c;
        }
    return p;
}

} // namespace

void TextureGenerator::SwatchUv(int swatch, float* u, float* v, float* half)
{
    // Returns the centre of the swatch's cell in 0..1 texture space. half is 40 % of the cell, so
    // a 0.1-cell margin separates the sampled area from the neighbouring cells. With Swatches at
    // 8, for example, swatch 10 gives u = 0.3125, v = 0.1875 and half = 0.05.
    const float cell = 1.0f / float(Swatches);
    *u = (float(swatch % Swatches) + 0.5f) * cell;
    *v = (float(swatch / Swatches) + 0.5f) * cell;
    *half = cell * 0.4f;
}

unsigned TextureGenerator::SwatchColour(int swatch)
{
    // Out-of-range indices fall back to the same grey that Palette puts in unused cells.
    return swatch >= 0 && swatch < Swatch::Count ? SwatchColours[swatch] : 0xFF808080u;
}

Picture TextureGenerator::Make(const std::string& recipe, bool* known)
{
    // known is set true first and cleared only at the final fallthrough. Any recognised head
    // counts as known whatever its arguments are.
    if (known != nullptr)
        *known = true;
    // Split always returns at least one piece, so part[0] exists even for an empty recipe. Missing
    // arguments read as an empty string, and any unmatched argument takes the last choice of a
    // conditional.
    const std::vector<std::string> part = Split(recipe);
    const std::string& head = part[0];
    const std::string arg = part.size() > 1 ? part[1] : std::string();
    if (head == "dummy")
        return Dummy();
    if (head == "font")
        return BitmapFont::FontImage(32);
    if (head == "flare")
        return Flare();
    // Seeding from the whole recipe, not just the head, makes "flame:a" and "flame:b" different
    // flames.
    if (head == "flame")
        return Flame(Seed(recipe));
    if (head == "startup")
        return Startup(arg == "de");
    if (head == "ground-detail")
        return GroundDetail();
    if (head == "grass")
        return Grass();
    if (head == "gui-skin")
        return GuiSkin();
    if (head == "ring")
        return RingPicture(arg == "blue" ? 0xFF6080FFu : 0xFFFFFFFFu);
    if (head == "feather")
        return Feather();
    if (head == "hud-glow")
        return HudGlow();
    if (head == "icon")
        return Icon(arg);
    if (head == "crosshair")
        return Crosshair();
    if (head == "compass")
        return Compass();
    if (head == "needle")
        return Needle();
    if (head == "gauge-frame")
        return GaugeFrame();
    if (head == "bar")
        return Bar(arg == "gold" ? 0xFFE0B030u : (arg == "blue" ? 0xFF3060E0u : 0xFFD02A2Au));
    if (head == "logo")
        return Logo();
    if (head == "arrow")
        return Arrow();
    if (head == "map-back")
        return MapBack();
    // atoi returns 0 for an empty or non-numeric argument.
    if (head == "spell")
        return SpellIcon(std::atoi(arg.c_str()));
    if (head == "title")
        return Title(arg == "de");
    if (head == "backdrop")
        return Backdrop();
    if (head == "pointer")
        return Pointer();
    if (head == "parchment")
        return DarkParchment();
    if (head == "slot-row")
        return SlotRow();
    if (head == "item")
        return MenuItem(arg);
    if (head == "end")
        return EndPicture(arg == "de");
    // The language is the third part here, as in "loading:3:de".
    if (head == "loading")
        return Loading(std::atoi(arg.c_str()), part.size() > 2 && part[2] == "de");
    if (head == "palette")
        return Palette();
    if (head == "magic-glow")
        return MagicGlow();
    // Needs both a style and a face; "sky:night" alone falls through as unknown. The face is taken
    // modulo 5, so "sky:cloud:7" draws face 2.
    if (head == "sky" && part.size() > 2)
        return SkyFace(arg, std::atoi(part[2].c_str()) % 5);
    if (known != nullptr)
        *known = false;
    // An unknown recipe gets an 8×8 picture filled with one colour, with known set false.
    return Picture(8, 8, 0xFFFF00FFu);
}
