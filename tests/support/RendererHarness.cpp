// The renderer test harness: the standard test images and a null-device renderer.
#include "tests/support/RendererHarness.h"

#include "engine/Log.h"
#include "engine/Texture.h"
#include "platform/GraphicsDevice.h"
#include "tests/support/ImageFiles.h"

#include <gtest/gtest.h>


namespace TestImages {

std::uint32_t Pattern(int x, int y)
{
    // Alpha always 0xFF; red x * 37 + y, green y * 11 + 5, blue x + y * 7 + 1, each mod 256: (1,
    // 2) gives 0xFF271B10.
    return 0xFF000000u | (std::uint32_t((x * 37 + y) & 0xFF) << 16) | (std::uint32_t((y * 11 + 5) & 0xFF) << 8) |
           std::uint32_t((x + y * 7 + 1) & 0xFF);
}

void WritePattern(const std::string& name, int width, int height)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(Pattern(x, y));
    ImageFiles::WriteFile("textures/" + name, ImageFiles::Bmp24(width, height, pixels));
}

std::uint8_t AlphaPattern(int x, int y)
{
    // (17, 1) gives 272 + 3 = 275, which wraps to 19.
    return std::uint8_t((x * 16 + y * 3) & 0xFF);
}

void WriteAlpha(const std::string& name, int width, int height)
{
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.push_back(AlphaPattern(x, y));
    ImageFiles::WriteFile("textures/" + name, ImageFiles::Bmp8(width, height, indices));
}

int FontGlyphColumns(int c)
{
    // Space gives -1 (a clear cell) and character 1 gives -2; others use c mod 16, so 'A' (65) is
    // opaque in columns 0 and 1.
    if (c == ' ')
        return -1;
    if (c == 1)
        return -2;  // only the last row of the cell is opaque
    return c % 16;
}

void WriteFont(const std::string& name)
{
    const int size = 256, cell = 16;
    // Every colour pixel is opaque white, so the alpha map alone shapes the glyphs.
    std::vector<std::uint32_t> colour(std::size_t(size) * size, 0xFFFFFFFFu);
    std::vector<std::uint8_t> alpha(std::size_t(size) * size, 0);
    for (int c = 0; c < 256; ++c) {
        // Cells run 16 to a row: c = 65 lies at left 16, top 64.
        const int left = (c % 16) * cell, top = (c / 16) * cell;
        const int columns = FontGlyphColumns(c);
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                // Row 15 is clear for every glyph with columns of 0 or more; -1 leaves the whole
                // cell clear, -2 only that row opaque.
                bool opaque = columns >= 0 ? (x <= columns && y < cell - 1) : (columns == -2 && y == cell - 1);
                alpha[std::size_t(top + y) * size + std::size_t(left + x)] = opaque ? 255 : 0;
            }
    }
    ImageFiles::WriteFile("textures/" + name, ImageFiles::Bmp24(size, size, colour));
    // The alpha map's name drops the last four characters: "font.bmp" becomes "font_a.bmp".
    std::string alphaName = name.substr(0, name.size() - 4) + "_a.bmp";
    ImageFiles::WriteFile("textures/" + alphaName, ImageFiles::Bmp8(size, size, alpha));
}

} // namespace TestImages

RendererHarness::RendererHarness() : RendererHarness(Options()) {}

RendererHarness::RendererHarness(const Options& options)
    : Folder(options.ShortFolder ? ScratchPlace::Short : ScratchPlace::ProgramFolder), Graphics(options.Profile), Render(nullptr), InitResult(false)
{
    // Folder, declared first, is set up before these images are written; both are written before
    // the Renderer is made.
    TestImages::WritePattern("dummy.bmp", 2, 2);
    if (options.WriteFont)
        TestImages::WriteFont("font.bmp");
    Render = new Renderer();
    Render->Width = options.Width;
    Render->Height = options.Height;
    Render->FullScreen = options.FullScreen;
    Render->VSync = options.VSync;
    if (options.Init)
        Init();
}

bool RendererHarness::Init()
{
    InitResult = Render->Init(nullptr, nullptr);
    // Vertex keeping is switched on only after Init, and only when the backend made a device.
    if (Graphics.Device() != nullptr)
        Graphics.Device()->Log().KeepVertices = true;
    return InitResult;
}

RendererHarness::~RendererHarness()
{
    // The body runs before Graphics and Folder are destroyed, so the Renderer goes first.
    delete Render;  // releases what is left
}

UINT DeviceTextureId(const Texture* texture)
{
    if (texture == nullptr) {
        // ADD_FAILURE fails the test without stopping it, so the caller goes on with 0.
        ADD_FAILURE() << "the texture is missing";
        return 0;
    }
    if (texture->DeviceTexture == nullptr) {
        ADD_FAILURE() << "texture " << texture->Name << " has no device texture";
        return 0;
    }
    return texture->DeviceTexture->Id;
}
