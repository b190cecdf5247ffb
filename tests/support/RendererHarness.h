// Test helpers for the renderer: the standard test images and a Renderer initialised on the null recording
// device in a scratch working folder of its own.
#pragma once

#include "engine/Renderer.h"
#include "platform/null/NullDevice.h"
#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace TestImages {

// The ARGB word of the test image's pixel at (x, y): a pattern that differs in every channel.
std::uint32_t Pattern(int x, int y);
// Writes a 24-bit BMP of the pattern (textures\<name>, below the working folder).
void WritePattern(const std::string& name, int width, int height);
// Writes an 8-bit alpha map whose index at (x, y) is (x * 16 + y * 3) mod 256.
void WriteAlpha(const std::string& name, int width, int height);
std::uint8_t AlphaPattern(int x, int y);
// Writes the font image (256 x 256, 16 x 16 pixel cells) and its alpha map: glyph c is opaque in columns
// 0..FontGlyphColumns(c) of rows 0..14; cells with -1 are transparent.
void WriteFont(const std::string& name);
int FontGlyphColumns(int c);

} // namespace TestImages

// The device texture id of a texture; 0 with a test failure when the texture or its device texture is
// missing (a missing data file, a data path that did not fit), so a lookup never dereferences null.
UINT DeviceTextureId(const Texture* texture);

// A Renderer initialised at width x height on a NullGraphics backend, in a scratch folder holding
// textures\dummy.bmp and textures\font.bmp with its alpha map.
class RendererHarness {
public:
    struct Options {
        NullProfile Profile = NullProfile::Default();
        int Width = 800;
        int Height = 600;
        bool FullScreen = false;
        bool VSync = false;
        bool WriteFont = true;
        bool Init = true;
        bool ShortFolder = false;  // work in a short folder below /tmp (see ScratchPlace)
    };
    RendererHarness();
    explicit RendererHarness(const Options& options);
    ~RendererHarness();

    // Init (when Options::Init was false); returns its result.
    bool Init();

    NullDevice* Device() const { return Graphics.Device(); }
    DeviceLog& Calls() const { return Graphics.Device()->Log(); }

    ScratchFolder Folder;
    mutable NullGraphics Graphics;
    Renderer* Render;
    bool InitResult;
};
