// The renderer on the OpenGL backend in a real window (run under Xvfb by scripts/test): a full-screen 2D
// quad fills the window the right way up, and text appears where the null recorder says it is drawn.
#include "engine/Font.h"
#include "engine/Orientation.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "platform/gl/GlDevice.h"
#include "platform/gl/GlDirect3D.h"
#include "platform/sdl/SdlWindow.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/RendererHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The window, the renderer's back buffer and every pixel index below use this size; a pixel (x, y)
// sits at index y * kWidth + x, top row first.
const int kWidth = 800;
const int kHeight = 600;

// Ignores every message and returns 0. It exists only so that the window class can be registered
// before the window is made.
long Procedure(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    (void)window;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 0;
}

// Drops the alpha byte so that the comparisons check only the colour, e.g. 0xFFC08040 becomes
// 0xC08040.
std::uint32_t Rgb(std::uint32_t argb)
{
    return argb & 0x00FFFFFFu;
}

class RendererGlTest : public ::testing::Test {
protected:
    // The order matters. The window must exist before Init, which takes its native handle. The
    // image files must be in the scratch folder before Init, which loads the dummy texture and the
    // font. A missing display or device skips the test rather than failing it.
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        // An empty DISPLAY counts as unset, as well as a missing one.
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "DISPLAY is unset: the OpenGL renderer test needs an X display (scripts/test runs it "
                            "under xvfb-run)";
        windows = std::make_unique<SdlWindow>();
        windows->SetMessageBoxesToStderr(true);
        ASSERT_TRUE(windows->VideoReady());
        ASSERT_TRUE(windows->RegisterClass({"Ondrel Engine Class", &Procedure}));
        window = windows->CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, kWidth, kHeight);
        ASSERT_NE(window, nullptr);
        windows->ShowWindow(window);

        // The scratch folder becomes the working folder that the files below are written to and
        // that the renderer reads its data from.
        folder = std::make_unique<ScratchFolder>();
        TestImages::WritePattern("dummy.bmp", 2, 2);
        TestImages::WriteFont("font.bmp");
        // The start-up picture: four quadrants of one colour each.
        const std::uint32_t quadrants[4] = {0xFFC08040u, 0xFF20A0E0u, 0xFF10F010u, 0xFFF0F0F0u};
        std::vector<std::uint32_t> pixels;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                pixels.push_back(quadrants[(y >= 4 ? 2 : 0) + (x >= 8 ? 1 : 0)]);
        ImageFiles::WriteFile("textures/startup.bmp", ImageFiles::Bmp24(16, 8, pixels));

        // The backend is installed before the renderer is created so that Init makes its device
        // through OpenGL; TearDown uninstalls it again.
        InstallGlDirect3D();
        renderer = std::make_unique<Renderer>();
        renderer->Width = kWidth;
        renderer->Height = kHeight;
        // The log text is attached to the skip message, so the reason the device failed shows in
        // the test output.
        if (!renderer->Init(window->Native, nullptr))
            GTEST_SKIP() << "no OpenGL device here: " << ImageFiles::LogText();
        // The cast checks that the device really is the OpenGL one, whose ReadSurface,
        // PresentCount, SetGathering and GlDrawCalls the tests use.
        device = dynamic_cast<GlDevice*>(renderer->Device);
        ASSERT_NE(device, nullptr);
    }

    // This undoes SetUp in reverse order. The renderer can be null when SetUp skipped before
    // creating it, hence the check.
    void TearDown() override
    {
        if (renderer)
            renderer->Release();
        renderer.reset();
        // With no backend installed, later tests start without the OpenGL one.
        InstallDirect3D(nullptr);
        folder.reset();
        windows.reset();
    }

    // The picture the device made for the window (its back buffer, top row first), then presented. The
    // window's front buffer is not read: under Xvfb with Mesa its contents after the swap are not defined.
    std::vector<DWORD> Picture()
    {
        // The surface is read before Present. The check that PresentCount is 1 means each test may
        // call Picture only once.
        std::vector<DWORD> pixels;
        UINT width = 0, height = 0;
        EXPECT_TRUE(device->ReadSurface(renderer->BackBuffer, &pixels, &width, &height));
        EXPECT_EQ(width, UINT(kWidth));
        EXPECT_EQ(height, UINT(kHeight));
        renderer->Present(nullptr);
        EXPECT_EQ(device->PresentCount(), 1u);
        return pixels;
    }

    std::unique_ptr<SdlWindow> windows;
    WindowHandle window = nullptr;
    std::unique_ptr<ScratchFolder> folder;
    std::unique_ptr<Renderer> renderer;
    GlDevice* device = nullptr;
};

TEST_F(RendererGlTest, StartUpPictureFillsTheWindow)
{
    // Loads the quadrant image that SetUp wrote to textures/startup.bmp.
    Texture* picture = renderer->GetTexture("startup.bmp", false, true);
    ASSERT_NE(picture->DeviceTexture, nullptr);
    // The window is cleared to opaque black, so any pixel the quad misses is counted in the black
    // tally below.
    renderer->Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    // The corners -1, 1, 1, -1 span the whole clip space, with the image's first row at the top
    // edge.
    renderer->Draw2DQuad(-1.0f, 1.0f, 1.0f, -1.0f, picture, 0xFFFFFFFFu);
    const std::vector<DWORD> pixels = Picture();
    ASSERT_EQ(pixels.size(), std::size_t(kWidth * kHeight));
    // Every pixel is covered (nothing of the black clear is left), and the quadrants are where the image has
    // them: its top row at the top of the window.
    int black = 0;
    for (DWORD p : pixels)
        black += Rgb(p) == 0 ? 1 : 0;
    EXPECT_EQ(black, 0);
    // Pixels are in rows, top row first. (kWidth - 11, 10) is therefore near the top-right corner,
    // which should be the second quadrant.
    auto at = [&](int x, int y) { return Rgb(pixels[std::size_t(y * kWidth + x)]); };
    EXPECT_EQ(at(10, 10), 0xC08040u);
    EXPECT_EQ(at(kWidth - 11, 10), 0x20A0E0u);
    EXPECT_EQ(at(10, kHeight - 11), 0x10F010u);
    EXPECT_EQ(at(kWidth - 11, kHeight - 11), 0xF0F0F0u);
    // The extreme corner pixels show that no edge row or column is left with a neighbouring
    // colour.
    EXPECT_EQ(at(0, 0), 0xC08040u);
    EXPECT_EQ(at(kWidth - 1, kHeight - 1), 0xF0F0F0u);
}

TEST_F(RendererGlTest, TextAppearsWhereTheNullRecorderDrawsIt)
{
    // Two glyphs give two quads, which is why the null recorder must see exactly two draws.
    const char* text = "OO";
    const float x = -0.5f, y = 0.25f, size = 0.2f;

    // Where the null recorder sees the glyph quads.
    float left = 9, right = -9, bottom = 9, top = -9;
    {
        // A separate renderer on the null recording device. Vertex offsets 0 and 4 are each
        // vertex's x and y floats in clip space.
        RendererHarness null;
        null.Calls().ClearCalls();
        null.Render->Font->DrawText(x, y, text, size, 0xFFFFFFFFu, 0, false);
        ASSERT_EQ(null.Calls().DrawCount(), 2);
        for (const DrawRecord& d : null.Calls().Draws)
            for (UINT v = 0; v < 4; ++v) {
                left = std::min(left, d.VertexFloat(v, 0));
                right = std::max(right, d.VertexFloat(v, 0));
                bottom = std::min(bottom, d.VertexFloat(v, 4));
                top = std::max(top, d.VertexFloat(v, 4));
            }
    }
    // The harness goes out of scope here, so the OpenGL backend is installed again before drawing
    // on the real renderer.
    InstallGlDirect3D();  // the null harness uninstalled its backend
    // Clip space is mapped to pixels, with y flipped because pixel rows run downwards. For
    // example, left = -0.5 gives (0.5 / 2) * 800 = 200, and top = 0.25 gives (0.75 / 2) * 600 =
    // 225.
    const int expectLeft = int((left + 1) / 2 * kWidth), expectRight = int((right + 1) / 2 * kWidth);
    const int expectTop = int((1 - top) / 2 * kHeight), expectBottom = int((1 - bottom) / 2 * kHeight);

    renderer->Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    renderer->Font->DrawText(x, y, text, size, 0xFFFFFFFFu, 0, false);
    const std::vector<DWORD> pixels = Picture();
    ASSERT_EQ(pixels.size(), std::size_t(kWidth * kHeight));
    int minX = kWidth, maxX = -1, minY = kHeight, maxY = -1;
    for (int py = 0; py < kHeight; ++py)
        for (int px = 0; px < kWidth; ++px)
            if ((pixels[std::size_t(py * kWidth + px)] & 0xFF) > 128) {
                minX = std::min(minX, px);
                maxX = std::max(maxX, px);
                minY = std::min(minY, py);
                maxY = std::max(maxY, py);
            }
    ASSERT_GE(maxX, 0) << "no text drawn";
    // Two pixels of slack cover the truncation by int() and the rasteriser's rounding of the glyph
    // edges.
    EXPECT_NEAR(minX, expectLeft, 2);
    EXPECT_NEAR(maxX, expectRight, 2);
    EXPECT_NEAR(minY, expectTop, 2);
    EXPECT_NEAR(maxY, expectBottom, 2);
}

// The overlay as the HUD draws it: mirrored glow quads, runs of rotated sprites of one texture (a comet ring)
// and of changing textures, shadowed text with a colour code, and billboards in the world.
void DrawOverlay(Renderer& renderer, Texture* sprite, Texture* glow)
{
    IDirect3DDevice9* device = renderer.Device;
    // This clear colour is what the test counts as unlit.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The second quad has its x values reversed, so the same glow texture is drawn mirrored on the
    // other side.
    renderer.Draw2DQuad(0.5f, 0.5f, 1.0f, 1.0f, glow, 0x7F7F7FFFu);
    renderer.Draw2DQuad(-0.5f, 0.5f, -1.0f, 1.0f, glow, 0x7F7F7FFFu);
    // Additive blending is used for the ring of sprites.
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    for (int k = 0; k < 10; ++k) {
        // Each sprite is turned further and placed further round the ring. Alpha falls by 20 per
        // sprite, from 255 to 75 at k = 9, and size falls from 0.08 to 0.035.
        const float a = 0.3f - float(k) * 0.0785f;
        renderer.DrawSprite2D(0.2f + std::sin(a) * 0.3f, 0.1f + std::cos(a) * 0.4f, 0.08f - 0.005f * float(k), sprite,
                              0x00FFFFFFu | (std::uint32_t(255 - 20 * k) << 24), a);
    }
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Sprite and glow alternate, so each sprite of this run has a different texture from the one
    // before it.
    for (int i = 0; i < 6; ++i)
        renderer.DrawSprite2D(-0.8f + 0.25f * float(i), -0.2f, 0.1f, i % 2 == 0 ? sprite : glow, 0xFFFFFFFFu, 0.0f);
    renderer.Font->DrawTextShadowed(-0.9f, -0.5f, "Level: 7 ~FF00FF00x12", 0.08f, 0xFFFFE000u, 1);
    renderer.Font->DrawTextShadowed(0.0f, -0.75f, "New orders!", 0.06f, 0xFFFFFFFFu, 2);
    // Blending is switched off before the billboards, which set their own blending and switch it
    // off again afterwards.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    for (int i = 0; i < 8; ++i)
        renderer.DrawBillboard(Vector(-1.5f + 0.4f * float(i), 0.2f * float(i % 3), 6.0f), 0.4f, sprite,
                               0xC0FFFFFFu, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 20.0f * float(i));
    device->EndScene();
}

// The same overlay is drawn with gathering on and then off. The pixels must match exactly, and the
// gathered pass must need fewer than a third of the OpenGL draw calls.
TEST_F(RendererGlTest, GatheredOverlayDrawsGiveThePixelsOfSeparateOnes)
{
    TestImages::WritePattern("sprite.bmp", 16, 16);
    TestImages::WriteAlpha("sprite_a.bmp", 16, 16);
    TestImages::WritePattern("glow.bmp", 8, 8);
    Texture* sprite = renderer->GetTexture("sprite.bmp", false, true);
    Texture* glow = renderer->GetTexture("glow.bmp", false, true);
    ASSERT_NE(sprite->DeviceTexture, nullptr);
    ASSERT_NE(glow->DeviceTexture, nullptr);
    renderer->Camera->Reset();
    renderer->ApplyCamera();

    std::vector<DWORD> picture[2];
    unsigned long calls[2] = {};
    for (int separate = 0; separate < 2; ++separate) {
        // When separate is 0 the draws are gathered, so picture[0] and calls[0] belong to the
        // gathered pass.
        device->SetGathering(separate == 0);
        const unsigned long before = device->GlDrawCalls();
        DrawOverlay(*renderer, sprite, glow);
        UINT width = 0, height = 0;
        ASSERT_TRUE(device->ReadSurface(renderer->BackBuffer, &picture[separate], &width, &height));
        // GlDrawCalls keeps counting across both passes, so each pass takes the difference.
        calls[separate] = device->GlDrawCalls() - before;
    }
    ASSERT_EQ(picture[0].size(), std::size_t(kWidth * kHeight));
    ASSERT_EQ(picture[1].size(), picture[0].size());
    int differing = 0, lit = 0;
    for (std::size_t i = 0; i < picture[0].size(); ++i) {
        differing += Rgb(picture[0][i]) != Rgb(picture[1][i]) ? 1 : 0;
        // Lit pixels are counted in the separate pass; they already match the gathered pass when
        // differing is 0.
        lit += Rgb(picture[1][i]) != 0x102030u ? 1 : 0;
    }
    EXPECT_EQ(differing, 0) << "pixels differ between gathered and separate draws";
    EXPECT_GT(lit, kWidth * kHeight / 20) << "the overlay draws something";
    // For example, 20 gathered calls against 61 separate calls pass (60 < 61), while 20 against 60
    // fail.
    EXPECT_LT(calls[0] * 3, calls[1]) << "gathered: " << calls[0] << " OpenGL draws, separate: " << calls[1];
}

} // namespace
