// The bitmap font: the width scan over the font image's kept pixels, the "~AARRGGBB"-style colour codes
// (low digit first in each byte) and one two-triangle strip per glyph inside one scene per call.
#include "engine/Font.h"

#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "platform/TextureAddressing.h"

#include <cstring>

namespace {

const int kCodeLength = 9;  // "~" and eight hex digits

// Maps one hex digit, upper or lower case, to 0 to 15. Any other character gives 0, so a malformed
// code yields zero bits instead of failing.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// The colour of the code whose eight digits start at digits.
std::uint32_t CodeColour(const char* digits)
{
    // The bytes follow the text's order from alpha down to blue, each read low nibble first: the
    // digits "F0000000" give 0x0F000000.
    return (std::uint32_t(ParseHexByte(digits)) << 24) | (std::uint32_t(ParseHexByte(digits + 2)) << 16) |
           (std::uint32_t(ParseHexByte(digits + 4)) << 8) | std::uint32_t(ParseHexByte(digits + 6));
}

char emptyText[1] = {'\0'};

} // namespace

std::uint8_t ParseHexByte(const char* digits)
{
    // Example: "A3" gives 10 | (3 << 4) = 0x3A.
    return std::uint8_t(HexDigit(digits[0]) | (HexDigit(digits[1]) << 4));
}

Font::Font(::Renderer* renderer, const char* file) : Renderer(renderer), Texture(nullptr)
{
    std::memset(Widths, 0, sizeof Widths);
    std::memset(Quad, 0, sizeof Quad);
    Texture = Renderer->GetTexture(file, false, true);
    // A missing image has no pixels: every width stays 0 and nothing is read.
    if (Texture == nullptr || Texture->Pixels == nullptr)
        return;
    // The image is cut into a 16 x 16 grid. A 256-pixel-wide image gives 16-pixel cells, and glyph
    // c sits at column c % 16, row c / 16.
    const int cellW = Texture->Width / 16;
    const int cellH = Texture->Height / 16;
    for (int cy = 0; cy < 16; ++cy)
        for (int cx = 0; cx < 16; ++cx) {
            bool found = false;
            // Columns are scanned from the right, and the first one holding any pixel with nonzero
            // alpha sets the width. The cell's bottom row is never examined. A last visible column
            // 9 in a 16-wide cell gives 9 / 16 = 0.5625, and a glyph with no visible pixel keeps
            // 0.
            for (int x = cellW - 1; x >= 0 && !found; --x)
                for (int y = 0; y <= cellH - 2; ++y) {
                    const std::uint32_t pixel =
                        Texture->Pixels[std::size_t(cy * cellH + y) * std::size_t(Texture->Width) +
                                        std::size_t(cx * cellW + x)];
                    if ((pixel >> 24) != 0) {
                        Widths[cy * 16 + cx] = float(x) / float(cellW);
                        found = true;
                        // This leaves the row loop, and found then ends the column loop.
                        break;
                    }
                }
        }
}

float Font::TextWidth(const char* text) const
{
    if (text == nullptr)
        return 0.0f;
    const int length = int(std::strlen(text));
    float sum = 0.0f;
    for (int i = 0; i < length; ++i) {
        if (text[i] == '~') {
            // A "~" followed by fewer than eight characters ends the measure. Otherwise the
            // nine-character code is skipped and the character after it is counted, the same walk
            // DrawText takes.
            if (length - i - 1 < kCodeLength - 1)
                break;
            i += kCodeLength;
        }
        sum += Widths[static_cast<unsigned char>(text[i])];
    }
    return sum;
}

char* Font::StripColourCodes(const char* text)
{
    if (text == nullptr)
        return emptyText;
    const std::size_t length = std::strlen(text);
    // The output is never longer than the input, and the zero fill keeps it terminated wherever
    // copying stops.
    char* result = new char[length + 1];
    std::memset(result, 0, length + 1);
    std::size_t out = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Back-to-back codes are all skipped, and a code at the end stops the copy. This loop does
        // not check that eight digits follow.
        while (i < length && text[i] == '~')
            i += kCodeLength;
        if (i >= length)
            break;
        result[out++] = text[i];
    }
    return result;
}

void Font::DrawText(float x, float y, const char* text, float size, std::uint32_t argb, std::int32_t align,
                    bool shadowPass)
{
    // A font whose image is missing still draws: its glyphs are the dummy texture with no width.
    if (Texture == nullptr || text == nullptr)
        return;
    IDirect3DDevice9* device = Renderer->Device;
    SetTextureAddressing(device, 0, D3DTADDRESS_CLAMP);
    // Alignments 0 and 1 both keep x as the left end. Centred text of width 2.0 at size 0.05 moves
    // left by 0.05.
    if ((align & 3) == 2)
        x -= TextWidth(text) * size * 0.5f;
    else if ((align & 3) == 3)
        x -= TextWidth(text) * size;

    D3DMATRIX savedView;
    device->GetTransform(D3DTS_VIEW, &savedView);
    // Identity view and projection make x and y plain screen coordinates.
    const D3DMATRIX* identity = reinterpret_cast<const D3DMATRIX*>(&Renderer->Identity);
    device->SetTransform(D3DTS_VIEW, identity);
    device->SetTransform(D3DTS_PROJECTION, identity);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    Texture->Bind(0);

    const float bottom = y - size * 0.5f;
    device->BeginScene();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    const int length = int(std::strlen(text));
    const float cell = 1.0f / 16.0f;
    // Texture rows and columns are sampled over 31/32 of a cell, never its full extent.
    const float span = cell * 31.0f / 32.0f;
    for (int i = 0; i < length; ++i) {
        if (text[i] == '~') {
            if (length - i - 1 < kCodeLength - 1)
                break;
            // A code changes the colour for every later glyph in this call. The shadow pass keeps
            // its black so codes do not tint the shadow.
            if (!shadowPass)
                argb = CodeColour(text + i + 1);
            i += kCodeLength;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const float w = Widths[c];
        const float left = float(c % 16) * cell;
        const float top = float(c / 16) * cell;
        // The quad is 0.75 of the advance wide, while the pen moves by size * w.
        const float right = x + size * 0.75f * w;
        Quad[0] = {x, bottom, 0.0f, argb, left, top + span};
        Quad[1] = {x, bottom + size, 0.0f, argb, left, top};
        Quad[2] = {right, bottom, 0.0f, argb, left + w * span, top + span};
        Quad[3] = {right, bottom + size, 0.0f, argb, left + w * span, top};
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, Quad, sizeof(FontVertex));
        x += size * w;
    }
    device->EndScene();

    // Only the view is put back as it was. The projection comes from the renderer, and depth,
    // culling, blending and addressing are set to fixed values, not to their earlier ones.
    device->SetTransform(D3DTS_VIEW, &savedView);
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&Renderer->Projection));
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    SetTextureAddressing(device, 0, D3DTADDRESS_WRAP);
}

void Font::DrawTextShadowed(float x, float y, const char* text, float size, std::uint32_t argb, std::int32_t align)
{
    // Only the alpha is kept, scaled to 90 %, and the colour is zero: alpha 0xFF gives 255 * 90 /
    // 100 = 229, so 0xE5000000.
    const std::uint32_t shadow = (((argb >> 24) * 90u) / 100u) << 24;
    // The shadow is drawn first so the text lands over it.
    DrawText(x + 0.004f, y - 0.004f, text, size, shadow, align, true);
    DrawText(x, y, text, size, argb, align, false);
}
