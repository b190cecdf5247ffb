// The bitmap font on the null recording device: the width scan, colour codes (low digit first), widths and
// stripping, glyph placement and alignment, the shadow, the states a text leaves, and a missing font image.
#include "engine/Font.h"

#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "tests/support/RendererHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Turns the fixture image's column count for glyph c into the width the font should measure, in
// cell widths. For example, 7 opaque columns give 7 / 16 = 0.4375, and a negative count (no
// columns) gives 0.
float GlyphWidth(int c)
{
    const int columns = TestImages::FontGlyphColumns(c);
    return columns >= 0 ? float(columns) / 16.0f : 0.0f;
}

// Each test gets its own RendererHarness, so calls and device states recorded in one test do not
// carry into the next.
class FontTest : public ::testing::Test {
protected:
    // Assumes the harness set up the renderer with a non-null Font; the test at the end of the
    // file checks InitResult before relying on this.
    Font& font() { return *h.Render->Font; }
    RendererHarness h;
};

TEST_F(FontTest, WidthsComeFromTheRightmostOpaqueColumn)
{
    EXPECT_FLOAT_EQ(font().Widths['A'], GlyphWidth('A'));
    EXPECT_FLOAT_EQ(font().Widths[15], 15.0f / 16.0f);  // the widest glyph measures (cellW - 1) / cellW
    EXPECT_FLOAT_EQ(font().Widths[' '], 0.0f);          // an empty cell
    EXPECT_FLOAT_EQ(font().Widths[1], 0.0f);            // the last row of a cell is not looked at
    EXPECT_FLOAT_EQ(font().Widths[0xE4], GlyphWidth(0xE4));  // umlauts have their own cells
    // The test also requires that the font texture has compression switched off.
    EXPECT_EQ(font().Texture->AllowCompression, false);
}

TEST_F(FontTest, ParseHexByteTakesTheLowDigitFirst)
{
    struct Case {
        const char* digits;
        unsigned value;
    };
    // The first character is the low nibble and the second the high one: "F0" gives 0x0F and "a1"
    // gives 0x1A, so lower case is accepted. A character that is not a hex digit counts as 0, so
    // "Zz" gives 0x00 and "9G" gives 0x09.
    const Case cases[] = {{"00", 0x00}, {"F0", 0x0F}, {"0F", 0xF0}, {"a1", 0x1A}, {"Zz", 0x00}, {"9G", 0x09}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseHexByte(c.digits), c.value) << c.digits;
}

TEST_F(FontTest, TextWidthSkipsCodesAndStopsAtAShortOne)
{
    // zero is the width of glyph 0, which a full code ending the text adds to the measurement.
    const float a = GlyphWidth('a'), b = GlyphWidth('b'), tilde = GlyphWidth('~'), zero = GlyphWidth(0);
    struct Case {
        const char* text;
        float width;
    };
    // A code directly after another code is measured as plain characters: one tilde, four 'F' and
    // four '0' glyphs. StripColourCodes, by contrast, drops codes that follow one another.
    const Case cases[] = {
        {"ab", a + b},
        {"a~FF00FF00b", a + b},
        {"a~FF00FF00~FF00FF00b", a + tilde + GlyphWidth('F') * 4 + GlyphWidth('0') * 4 + b},  // second "~" a glyph
        {"ab~12", a + b},                                                                // short code ends the text
        {"ab~FF00FF00", a + b + zero},                                                   // code at the end: glyph 0
        {"", 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(font().TextWidth(c.text), c.width) << c.text;
    // A null text measures 0 and does not fail.
    EXPECT_FLOAT_EQ(font().TextWidth(nullptr), 0.0f);
}

TEST_F(FontTest, StripColourCodesCopiesTheTextWithoutThem)
{
    struct Case {
        const char* text;
        const char* stripped;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"~FFFFFFFFHello ~00FF00FFWorld", "Hello World"},
        {"~FFFFFFFF~00000000x", "x"},  // codes in a row are all skipped
        {"ab~12", "ab"},
        {"ab~FFFFFFFF", "ab"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The result is a new[] buffer that the caller owns, so it is freed with delete[] below.
        char* stripped = Font::StripColourCodes(c.text);
        EXPECT_STREQ(stripped, c.stripped) << c.text;
        delete[] stripped;
    }
    // A null text returns an empty string, and the same pointer comes back on each call, which the
    // next check compares.
    const char* empty = Font::StripColourCodes(nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(empty, Font::StripColourCodes(nullptr));  // shared, not to be freed
}

TEST_F(FontTest, GlyphsArePlacedAndAdvancedAsTheWidthsSay)
{
    // Clears the recorded calls so that Draws[0] is the first glyph of this text.
    h.Calls().ClearCalls();
    const float size = 0.1f;
    font().DrawText(-0.5f, 0.2f, "A\xE4", size, 0xFFFFFFFFu, 0, false);
    ASSERT_EQ(h.Calls().DrawCount(), 2);
    // The quad's bottom is y - size / 2, here 0.2 - 0.05 = 0.15. span is the UV height of one
    // sampled cell, 0.0625 * 31 / 32 ≈ 0.0605, and it is scaled by w for the UV width.
    const float bottom = 0.2f - size * 0.5f, span = 0.0625f * 31.0f / 32.0f;
    float x = -0.5f;
    const unsigned char chars[2] = {'A', 0xE4};
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        const DrawRecord& d = h.Calls().Draws[std::size_t(g)];
        EXPECT_EQ(d.Type, D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(d.PrimitiveCount, 2u);
        EXPECT_EQ(d.Stride, 24u);
        const float w = GlyphWidth(chars[g]);
        // Cells lie 16 to a row, each 1/16 of the texture. 'A' (65) is column 1, row 4, giving
        // left 0.0625 and top 0.25. 0xE4 (228) is column 4, row 14, giving left 0.25 and top
        // 0.875.
        const float left = float(chars[g] % 16) * 0.0625f, top = float(chars[g] / 16) * 0.0625f;
        // The strip order is bottom-left, top-left, bottom-right, top-right. The quad is only size
        // * 0.75 * w wide.
        const float expected[4][4] = {{x, bottom, left, top + span},
                                      {x, bottom + size, left, top},
                                      {x + size * 0.75f * w, bottom, left + w * span, top + span},
                                      {x + size * 0.75f * w, bottom + size, left + w * span, top}};
        // Each 24-byte vertex holds position floats at offsets 0, 4 and 8, the diffuse colour at
        // 12, and UV at 16 and 20. This layout matches the XYZ | DIFFUSE | TEX1 vertex format
        // checked later.
        for (UINT v = 0; v < 4; ++v) {
            EXPECT_FLOAT_EQ(d.VertexFloat(v, 0), expected[v][0]);
            EXPECT_FLOAT_EQ(d.VertexFloat(v, 4), expected[v][1]);
            EXPECT_FLOAT_EQ(d.VertexFloat(v, 8), 0.0f);
            EXPECT_FLOAT_EQ(d.VertexFloat(v, 16), expected[v][2]);
            EXPECT_FLOAT_EQ(d.VertexFloat(v, 20), expected[v][3]);
        }
        // The pen advances by the full size * w rather than by the narrower quad width, which
        // leaves a gap between glyphs.
        x += size * w;
    }
}

TEST_F(FontTest, AlignmentUsesTheAdvances)
{
    const char* text = "Hello";
    // The width in screen units is the measured width times the size passed to DrawText.
    const float width = font().TextWidth(text) * 0.2f;
    struct Case {
        int align;
        float left;
    };
    // Alignments 0 and 1 both start at x, 2 and 6 centre on x, and 3 ends at x. These are the only
    // values the test checks.
    const Case cases[] = {{0, 0.3f}, {1, 0.3f}, {2, 0.3f - width * 0.5f}, {3, 0.3f - width}, {6, 0.3f - width * 0.5f}};
    for (const Case& c : cases) {
        h.Calls().ClearCalls();
        font().DrawText(0.3f, 0.0f, text, 0.2f, 0xFFFFFFFFu, c.align, false);
        ASSERT_GT(h.Calls().DrawCount(), 0);
        EXPECT_FLOAT_EQ(h.Calls().Draws[0].VertexFloat(0, 0), c.left) << "align " << c.align;
    }
}

TEST_F(FontTest, ColourCodesColourTheFollowingGlyphsButNotTheShadow)
{
    h.Calls().ClearCalls();
    // The shadow pass and the text pass each run in their own scene, which gives two BeginScene
    // calls. Each pass draws one strip per glyph, and the colour code draws nothing.
    font().DrawTextShadowed(0.0f, 0.0f, "a~FF00FF00b", 0.1f, 0xFFFFFFFFu, 0);
    // Shadow: two glyphs in black at 90 % alpha, 0.004 right and below; then the text itself.
    ASSERT_EQ(h.Calls().DrawCount(), 4);
    const DrawRecord* d = h.Calls().Draws.data();
    // The shadow alpha is the text alpha times 0.9, truncated: 255 * 0.9 = 229.5 becomes 0xE5.
    EXPECT_EQ(d[0].VertexDword(0, 12), 0xE5000000u);
    EXPECT_EQ(d[1].VertexDword(0, 12), 0xE5000000u);
    // The first glyph uses the colour that was passed in. Only glyphs after the code take the
    // code's colour.
    EXPECT_EQ(d[2].VertexDword(0, 12), 0xFFFFFFFFu);
    EXPECT_EQ(d[3].VertexDword(0, 12), 0xFF00FF00u);  // alpha FF, red 00, green FF, blue 00
    EXPECT_FLOAT_EQ(d[0].VertexFloat(0, 0), 0.004f);
    EXPECT_FLOAT_EQ(d[0].VertexFloat(0, 4), -0.004f - 0.05f);
    EXPECT_EQ(h.Calls().Count(DeviceCall::BeginScene), 2);

    struct Case {
        std::uint32_t colour, shadow;
    };
    // The same rule gives 128 → 115.2 → 0x73, 10 → 9 → 0x09 and 0 → 0. The colour's RGB is always
    // dropped to black.
    for (Case c : {Case{0x80FFFFFFu, 0x73000000u}, Case{0x00FFFFFFu, 0x00000000u}, Case{0x0A123456u, 0x09000000u}}) {
        h.Calls().ClearCalls();
        font().DrawTextShadowed(0.0f, 0.0f, "a", 0.1f, c.colour, 0);
        ASSERT_EQ(h.Calls().DrawCount(), 2);
        EXPECT_EQ(h.Calls().Draws[0].VertexDword(0, 12), c.shadow);
    }
}

TEST_F(FontTest, ShortCodeEndsTheTextAndTheStatesAreRestored)
{
    D3DMATRIX view;
    std::memset(&view, 0, sizeof view);
    // A non-identity view matrix and a mirror address mode are set before drawing, so the later
    // checks can tell kept states from reset ones.
    view.m[0][0] = view.m[1][1] = view.m[2][2] = view.m[3][3] = 2.0f;
    h.Render->Device->SetTransform(D3DTS_VIEW, &view);
    h.Render->Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    h.Calls().ClearCalls();
    font().DrawText(0.0f, 0.0f, "AB~12", 0.1f, 0xFFFFFFFFu, 0, false);
    ASSERT_EQ(h.Calls().DrawCount(), 2);
    // States seen by the first glyph draw: no depth test, no culling, alpha blending, clamped
    // addressing and the font texture, all inside one scene.
    const DrawRecord& d = h.Calls().Draws[0];
    EXPECT_EQ(d.State.Fvf(), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    EXPECT_EQ(d.State.RenderState(D3DRS_ZENABLE), DWORD(D3DZB_FALSE));
    EXPECT_EQ(d.State.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
    EXPECT_EQ(d.State.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(d.State.RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(d.State.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(d.State.SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(d.State.SamplerState(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(d.State.TextureId(0), DeviceTextureId(font().Texture));
    EXPECT_EQ(d.SceneDepth, 1);

    // Afterwards the scene is ended, and depth, culling, blending and addressing hold fixed
    // values. ADDRESSU ends as WRAP, not the MIRROR set earlier. The view matrix is left as set,
    // and the projection matches the renderer's Projection.
    const DeviceStateBlock& s = h.Device()->State();
    EXPECT_EQ(h.Device()->SceneDepth(), 0);
    EXPECT_EQ(h.Calls().Count(DeviceCall::EndScene), 1);
    EXPECT_EQ(s.RenderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
    EXPECT_EQ(s.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(s.RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(s.RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(s.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(s.SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(s.SamplerState(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(s.Transform(D3DTS_VIEW).m[0][0], 2.0f);
    EXPECT_EQ(std::memcmp(&s.Transform(D3DTS_PROJECTION), &h.Render->Projection, sizeof(D3DMATRIX)), 0);
}

TEST(FontMissing, MissingImageDrawsZeroWidthGlyphsAndLeavesTheTextStates)
{
    RendererHarness::Options options;
    // The harness runs without writing the font image, and initialisation is still expected to
    // succeed.
    options.WriteFont = false;
    RendererHarness h(options);
    ASSERT_TRUE(h.InitResult);
    Font& font = *h.Render->Font;
    for (float w : font.Widths)
        EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(font.TextWidth("Hello"), 0.0f);
    // Blend factors are set to ONE/ONE first to show that drawing leaves SRCALPHA/INVSRCALPHA in
    // place whatever was set before.
    h.Render->Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    h.Render->Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    h.Calls().ClearCalls();
    font.DrawTextShadowed(0.0f, 0.0f, "Hello", 0.1f, 0xFFFFFFFFu, 2);
    // Shadow and text: five glyph strips each, every one without width, in one scene per pass.
    ASSERT_EQ(h.Calls().DrawCount(), 10);
    // Vertices 0 and 2 share the same x, so the first quad has no width.
    EXPECT_FLOAT_EQ(h.Calls().Draws[0].VertexFloat(0, 0), h.Calls().Draws[0].VertexFloat(2, 0));
    EXPECT_EQ(h.Calls().Count(DeviceCall::BeginScene), 2);
    const DeviceStateBlock& s = h.Device()->State();
    EXPECT_EQ(h.Device()->SceneDepth(), 0);
    EXPECT_EQ(s.RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(s.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(s.RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(s.RenderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
    EXPECT_EQ(s.SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
}

} // namespace
