// The OpenGL device against small golden pictures read back from its targets, with the same drawing code run
// on the null recorder to check the states it records. Needs an X display (scripts/test runs under xvfb-run).
#include "platform/D3DX.h"
#include "platform/DeviceLog.h"
#include "platform/ShaderAssembler.h"
#include "platform/gl/GlContext.h"
#include "platform/gl/GlDevice.h"
#include "platform/gl/GlDirect3D.h"
#include "platform/gl/GlTexture.h"
#include "platform/null/NullDevice.h"
#include "platform/sdl/SdlWindow.h"
#include "platform/sdl/X11Windows.h"
#include "tests/support/OtherXClient.h"
#include "tests/support/PacedPresents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The Direct3D BOOL values as plain constants, used for boolean render states such as
// D3DRS_ZENABLE and for the present parameters' Windowed and EnableAutoDepthStencil flags.
constexpr BOOL TRUE = 1, FALSE = 0;
// ScreenX, ScreenY, TexelAlignedQuad and the pixel loops all assume this size; only the Reset test
// gives the back buffer another size, and it sets this one again before it ends.
constexpr UINT Size = 32;  // back buffer width and height
// Opaque black, the clear colour Run uses by default; tests compare against it to show that a
// pixel was left untouched.
constexpr D3DCOLOR Black = 0xFF000000u;

// The members follow the FVF's order, position then colour then one coordinate pair, so an array
// of them goes to DrawPrimitiveUP with sizeof(Vertex2D) as the stride.
struct Vertex2D  // D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, 24 bytes
{
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};
// The FVF that Quad, Strip and the 2D tests declare for Vertex2D; the null log's Fvf() is compared
// with it.
constexpr DWORD Fvf2D = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// No padding, so the 24-byte stride handed to the draws matches what Fvf2D declares; the quad test
// checks that stride in the null log.
static_assert(sizeof(Vertex2D) == 24);

// 12 bytes of position, 4 of colour and 24 of three coordinate pairs; the grass test declares only
// one pair for it and passes the 40-byte stride, so the device must step by the stride, not by the
// size the FVF implies.
struct GroundVertex  // the terrain's 40-byte vertex: position, colour, three coordinate pairs
{
    float x, y, z;
    D3DCOLOR colour;
    float u0, v0, u1, v1, u2, v2;
};
static_assert(sizeof(GroundVertex) == 40);

// The normal sits between position and coordinates, as the FVF's order requires; used by the
// model-shader, lighting and gathering tests.
struct ModelVertex  // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32 bytes
{
    float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(ModelVertex) == 32);

// Screen pixels (Direct3D's: pixel centres on whole numbers, y down) to clip coordinates of a Size target.
float ScreenX(float x) { return x / (Size / 2.0f) - 1.0f; }
// Like ScreenX (ScreenX(0) is -1, ScreenX(16) is 0, ScreenX(-0.5) is -1.03125), with y flipped:
// ScreenY(0) is 1, ScreenY(-0.5) is 1.03125 and ScreenY(31.5) is -0.96875, so pixel row 0 lies at
// the top of clip space.
float ScreenY(float y) { return 1.0f - y / (Size / 2.0f); }

// A quad as the renderer's 2D draw makes it: a fan of two triangles, (left, top) first, texture v down.
void Quad(GraphicsDevice* device, float left, float top, float right, float bottom, D3DCOLOR colour, float z = 1.0f)
{
    // Top-left, bottom-left, bottom-right, top-right runs counter-clockwise on the screen, so
    // under Direct3D's default culling of counter-clockwise faces the quad would vanish; it is
    // drawn with culling off, as Flat2D sets it. v is 0 at the top.
    const Vertex2D v[4] = {{left, top, z, colour, 0, 0},
                           {left, bottom, z, colour, 0, 1},
                           {right, bottom, z, colour, 1, 1},
                           {right, top, z, colour, 1, 0}};
    // Set on every call because other draws in the same test (LayoutQuad, the lighting grid, the
    // ground) leave a different FVF set.
    device->SetFVF(Fvf2D);
    // A fan over four corners gives triangles (0, 1, 2) and (0, 2, 3): one draw of two primitives,
    // as the first test finds in the null log.
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(Vertex2D));
}

// The whole target, placed so texel centres meet pixel centres (Direct3D's -0.5 pixel offset).
void TexelAlignedQuad(GraphicsDevice* device, D3DCOLOR colour = 0xFFFFFFFFu)
{
    // The edges lie half a pixel outside the outer pixel centres, so every column gets an equal
    // share of u: a 2-texel texture gives 16 pixels per texel, with pixels 15 and 16 on either
    // side of the texel border.
    Quad(device, ScreenX(-0.5f), ScreenY(-0.5f), ScreenX(Size - 0.5f), ScreenY(Size - 0.5f), colour);
}

// The 2D state the renderer uses, with the stage taking only the vertex colour (or only the texture).
void Flat2D(GraphicsDevice* device, DWORD arg = D3DTA_DIFFUSE)
{
    // Lighting off, so the stage sees the vertex colour as given rather than a lit result.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Depth testing off, so a 2D quad shows whatever z it was given; tests that need depth turn it
    // on after calling this.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Culling off, since Quad's fan runs counter-clockwise on the screen.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // SELECTARG1 passes argument 1 through unchanged, so each pixel is exactly the vertex colour
    // or exactly the texel, which lets the tests compare with tolerance 0.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, arg);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, arg);
}

// A texture filled with ARGB words (top row first) through the D3DX upload, as the engine fills them.
GraphicsTexture* MakeTexture(GraphicsDevice* device, UINT w, UINT h, const std::vector<DWORD>& pixels,
                             D3DFORMAT format = D3DFMT_A8R8G8B8, DWORD usage = 0)
{
    // Starts null, so the early return below hands back null.
    GraphicsTexture* texture = nullptr;
    // On failure nothing is uploaded and null is returned; tests check the result with ASSERT_NE
    // before using it.
    if (FAILED(device->CreateTexture(w, h, 1, usage, format, D3DPOOL_MANAGED, &texture, nullptr)))
        return nullptr;
    GraphicsSurface* surface = nullptr;
    // Level 0 only: textures made with D3DUSAGE_AUTOGENMIPMAP get their lower levels from
    // GenerateMipSubLevels in the mip tests.
    texture->GetSurfaceLevel(0, &surface);
    const RECT rect = {0, 0, LONG(w), LONG(h)};
    // The source is always A8R8G8B8 with a pitch of four bytes per pixel, whatever the texture's
    // own format: D3DX converts on upload, so the DXT5 cases compress the same words. pixels must
    // hold w x h words, row by row from the top.
    D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, pixels.data(), D3DFMT_A8R8G8B8, w * 4, nullptr, &rect,
                              D3DX_FILTER_NONE, 0);
    // GetSurfaceLevel adds a reference to the surface; releasing it here leaves the caller holding
    // only the texture, which it must Release.
    surface->Release();
    return texture;
}

// Byte 2 of an ARGB word: 0xFF20C040 gives 0x20. Green and Blue take bytes 1 and 0 the same way.
int Red(DWORD c) { return int((c >> 16) & 0xFF); }
int Green(DWORD c) { return int((c >> 8) & 0xFF); }
int Blue(DWORD c) { return int(c & 0xFF); }

// Colours compared per channel within a tolerance (alpha is not compared: the back buffer has none).
::testing::AssertionResult Near(DWORD actual, DWORD expected, int tolerance = 2)
{
    // Each channel must be within tolerance on its own: with the default 2, 0xFF7E007F matches
    // 0xFF80007F, while a difference of 3 in any one channel fails.
    if (std::abs(Red(actual) - Red(expected)) <= tolerance && std::abs(Green(actual) - Green(expected)) <= tolerance &&
        std::abs(Blue(actual) - Blue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    // Room for the fixed text and two six-digit hex colours.
    char text[96];
    std::snprintf(text, sizeof(text), "colour %06X, expected %06X", unsigned(actual & 0xFFFFFF), unsigned(expected & 0xFFFFFF));
    // The failure carries both colours, so ASSERT and EXPECT messages show the actual pixel next
    // to the expected one.
    return ::testing::AssertionFailure() << text;
}

// Present parameters shared by the GL device and the null recorder, so both see the same back
// buffer size and format; the defaults give a 32 x 32 target.
D3DPRESENT_PARAMETERS Parameters(UINT width = Size, UINT height = Size)
{
    D3DPRESENT_PARAMETERS p = {};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    // X8R8G8B8 has no alpha, which is why Near ignores alpha and why pictures compared directly
    // are masked with 0xFFFFFF.
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = TRUE;
    // A 24-bit automatic depth buffer, which the depth, clear and gathering tests clear and test
    // against.
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D24X8;
    // Immediate presents, so no present in the tests waits for the display; the pacing and Reset
    // tests set other intervals through Reset.
    p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return p;
}

// The window procedure of the registered class: every message gets 0 and nothing else is done with
// it.
long TestWindowProcedure(WindowHandle, unsigned, std::uintptr_t, std::intptr_t)
{
    return 0;
}

// One window of the program's class on the SDL backend, with a GL device on it.
// The driver as it is, and the same driver made to go without clip control, BGRA vertex arrays and S3TC.
struct DriverCase
{
    // Shown in failure messages through PrintTo and used as the suffix of each instantiated test's
    // name.
    const char* Name;
    // Handed to the factory before the device is made; the device takes its features from the
    // limits in force at creation.
    GlFeatureLimits Limits;
};
// Every TEST_P runs once per entry: with the driver's full features and with the limited set.
const DriverCase Drivers[] = {{"Full", GlFeatureLimits()}, {"Weak", GlFeatureLimits{true, true, true, false}}};

// GoogleTest calls this to print the parameter, so messages show Full or Weak rather than the
// struct's bytes.
void PrintTo(const DriverCase& driver, std::ostream* out)
{
    *out << driver.Name;
}

// Shared by the parameterised tests: SetUp makes a window, a GL device on it and a null device
// with the same parameters, TearDown releases them, Run draws the same code into both, and Pixels
// reads the GL device's result back.
class GlDeviceTest : public ::testing::TestWithParam<DriverCase>
{
protected:
    // Every path that cannot give a working device skips the test instead of failing it, so a
    // machine without a display or without OpenGL reports skips.
    void SetUp() override
    {
        // An empty DISPLAY counts as unset.
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display (DISPLAY is unset): the OpenGL device tests need one; scripts/test "
                            "runs them under xvfb-run";
        // An X server that resets itself whenever its last client leaves (Xvfb without -noreset) refuses
        // connections for a moment meanwhile; SDL then falls back to its off-screen driver. Try again, but
        // only until the display has failed once for good.
        static bool displayFailed = false;
        // Up to 20 tries 50 ms apart, about one second in all; displayFailed is static, so once
        // the display has failed, every later test in the run skips at once instead of waiting
        // that second again.
        for (int attempt = 0; attempt < 20 && !displayFailed; ++attempt)
        {
            // A fresh SdlWindow for each try, since one that came up on a driver other than x11 is
            // thrown away.
            Windows = std::make_unique<SdlWindow>();
            const char* driver = SDL_GetCurrentVideoDriver();
            // Only the x11 driver counts: the device refuses SDL's off-screen driver, as the
            // no-display test checks.
            if (Windows->VideoReady() && driver && std::strcmp(driver, "x11") == 0)
                break;
            // Reset before the delay, so when every try fails Windows is null and the check below
            // skips.
            Windows.reset();
            SDL_Delay(50);
        }
        if (!Windows)
        {
            // Remembered for the rest of the run; see the loop above.
            displayFailed = true;
            GTEST_SKIP() << "SDL video could not be started on the X display DISPLAY=" << display;
        }
        Windows->SetMessageBoxesToStderr(true);
        Windows->RegisterClass(WindowClass{"Ondrel Engine Class", &TestWindowProcedure});
        Window = Windows->CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, int(Size), int(Size));
        if (!Window)
            GTEST_SKIP() << "no SDL window could be made";
        Windows->ShowWindow(Window);
        Factory = new GlDirect3D();
        // Set before CreateDevice, since the limits in force then are the ones the device keeps;
        // the mip test relies on this to make a second device with other limits.
        Factory->SetFeatureLimits(GetParam().Limits);
        D3DPRESENT_PARAMETERS p = Parameters();
        GraphicsDevice* made = nullptr;
        // The device is made on the window's SDL handle; on failure the factory's FailureText
        // gives the reason and the test is skipped.
        const HRESULT result = Factory->CreateDevice(0, D3DDEVTYPE_HAL, SdlWindow::Handle(Window),
                                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &made);
        if (FAILED(result))
            GTEST_SKIP() << "no OpenGL device: " << Factory->FailureText();
        // CreateDevice hands back the GraphicsDevice interface; the tests need the GlDevice
        // members for read-back, GL draw counts, gathering and the pacer.
        Device = static_cast<GlDevice*>(made);
        // The default profile's caps and the same present parameters, so the draws the null device
        // records come from the same state calls the GL device received in Run.
        Null = new NullDevice(NullProfile::Default().Caps, Parameters());
    }

    // Tests that release Device themselves set it to null, so it is neither released twice nor
    // asked for a GL error after release.
    void TearDown() override
    {
        if (Null)
            Null->Release();
        if (Device)
        {
            // Any OpenGL error left over from the test body fails the test here, after all its own
            // checks have run.
            EXPECT_EQ(Device->TakeGlError(), 0u) << "OpenGL reported an error during the test";
            // The order is device, then factory, then the SDL window system last.
            Device->Release();
        }
        if (Factory)
            Factory->Release();
        // Dropping the SdlWindow last ends the window system after every device made on it is
        // gone.
        Windows.reset();
    }

    // Runs the drawing code on both devices inside a scene, after a black clear.
    void Run(const std::function<void(GraphicsDevice*)>& draw, D3DCOLOR clear = Black)
    {
        // The GL device draws first; a fatal assertion inside draw returns only from that call of
        // the lambda, so the null device still runs and the GL scene is still ended.
        for (GraphicsDevice* device : {static_cast<GraphicsDevice*>(Device), static_cast<GraphicsDevice*>(Null)})
        {
            device->BeginScene();
            // Colour and depth are cleared together, depth to 1.0, so each Run starts from an
            // empty depth buffer.
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
            draw(device);
            device->EndScene();
        }
    }

    // Reads the GL device only, since the null device holds no pixels. With no surface given the
    // back buffer is read, row by row from the top.
    std::vector<DWORD> Pixels(GraphicsSurface* surface = nullptr)
    {
        std::vector<DWORD> pixels;
        UINT w = 0, h = 0;
        // A failed read is reported here and leaves the vector empty, so the At that follows
        // throws out of range and fails the test instead of reading past the end.
        EXPECT_TRUE(Device->ReadSurface(surface ? surface : Device->BackBuffer(), &pixels, &w, &h));
        return pixels;
    }

    // Pixel (x, y) of a row-major picture; pass width for pictures that are not 32 wide.
    static DWORD At(const std::vector<DWORD>& pixels, UINT x, UINT y, UINT width = Size)
    {
        return pixels.at(size_t(y) * width + x);
    }

    // Owns SDL for the fixture; reset in TearDown after every device is released.
    std::unique_ptr<SdlWindow> Windows;
    // The window the device draws into; some tests destroy it themselves.
    WindowHandle Window = nullptr;
    // Released in TearDown after the device; some tests make further devices with it.
    GlDirect3D* Factory = nullptr;
    // Null when a test has released the device itself.
    GlDevice* Device = nullptr;
    // Receives the same drawing as Device in Run and logs the state of each draw; it has no pixels
    // to read.
    NullDevice* Null = nullptr;
};
}

// ---------------------------------------------------------------------------------------------------------

namespace
{
// Turns assembly text into the token stream the devices take; an assembly error fails the current
// test with the assembler's message and returns whatever tokens were produced.
std::vector<DWORD> Assemble(const char* text)
{
    std::vector<DWORD> tokens;
    std::string error;
    EXPECT_TRUE(AssembleShader(text, std::strlen(text), &tokens, &error)) << error;
    return tokens;
}

// m4x4 takes the dot product of v0 with c0, c1, c2 and c3 in turn, so c0..c3 must hold the
// transpose of a D3DX matrix: D3DX multiplies row vectors, and the columns of M are the rows of
// its transpose. The colour passes through unchanged.
const char* const TransformShader = "vs_1_1\n"
                                    "dcl_position v0\n"
                                    "dcl_color v1\n"
                                    "m4x4 oPos, v0, c0\n"
                                    "mov oD0, v1\n";
}

TEST_P(GlDeviceTest, QuadCoversThePixelsWhoseCentresLieInsideAsDirect3DPutsThem)
{
    // Edges a quarter pixel past whole numbers: Direct3D 9 covers centres 9..24 across and 5..12 down; OpenGL's
    // own centres (half a pixel further) would give 8..23 and 4..11.
    const D3DCOLOR colour = 0xFF20C040u;
    // Both devices receive the same quad; only the GL device's pixels are compared, and only the
    // null device's log is checked below.
    Run([&](GraphicsDevice* d) {
        Flat2D(d);
        Quad(d, ScreenX(8.25f), ScreenY(4.25f), ScreenX(24.25f), ScreenY(12.25f), colour);
    });
    const std::vector<DWORD> pixels = Pixels();
    for (UINT y = 0; y < Size; ++y)
        for (UINT x = 0; x < Size; ++x)
        {
            const bool inside = x >= 9 && x <= 24 && y >= 5 && y <= 12;
            // Tolerance 0: a row or column off by one fails at its first wrong pixel, and ASSERT
            // stops there instead of listing hundreds.
            ASSERT_TRUE(Near(At(pixels, x, y), inside ? colour : Black, 0)) << "pixel " << x << ", " << y;
        }

    // The draw as the helpers make it: one fan of two primitives, the 24-byte stride and Flat2D's
    // states.
    const DrawRecord* draw = Null->Log().LastDraw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->Type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draw->PrimitiveCount, 2u);
    EXPECT_EQ(draw->Stride, 24u);
    EXPECT_EQ(draw->State.Fvf(), Fvf2D);
    EXPECT_EQ(draw->State.RenderState(D3DRS_ZENABLE), DWORD(FALSE));
    EXPECT_EQ(draw->State.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
}

// Each case draws one white triangle over the upper-left half of the target and reads pixel (4,
// 4), which lies inside it: full green means the triangle was kept, black means it was culled.
TEST_P(GlDeviceTest, CullModesFollowDirect3DWinding)
{
    // Top-left, top-right, bottom-left runs clockwise on the screen: Direct3D's front face.
    struct Case
    {
        DWORD Cull;
        bool Clockwise;
        bool Drawn;
    } cases[] = {{D3DCULL_CCW, true, true}, {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false},
                 {D3DCULL_CW, false, true}, {D3DCULL_NONE, false, true}};
    // D3DCULL_CCW removes counter-clockwise triangles and D3DCULL_CW clockwise ones, so a triangle
    // survives only when the mode names the other winding, or NONE.
    for (const Case& c : cases)
    {
        Run([&](GraphicsDevice* d) {
            Flat2D(d);
            d->SetRenderState(D3DRS_CULLMODE, c.Cull);
            const Vertex2D tl = {-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0}, tr = {1, 1, 0.5f, 0xFFFFFFFFu, 0, 0},
                           bl = {-1, -1, 0.5f, 0xFFFFFFFFu, 0, 0};
            // cw runs top-left, top-right, bottom-left; ccw is the same corners with the last two
            // swapped, so both cover the same pixels.
            const Vertex2D cw[3] = {tl, tr, bl}, ccw[3] = {tl, bl, tr};
            d->SetFVF(Fvf2D);
            d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, c.Clockwise ? cw : ccw, sizeof(Vertex2D));
        });
        // Only the GL picture is checked: the null device logs the draw whatever the cull mode.
        EXPECT_EQ(Green(At(Pixels(), 4, 4)) == 255, c.Drawn) << "cull " << c.Cull << (c.Clockwise ? " clockwise" : " counter-clockwise");
    }
}

// A 2 x 2 texture uploaded top row first must show red at the top-left in the back buffer and,
// after Present, in the window; a picture turned upside down anywhere on the way would put blue
// there.
TEST_P(GlDeviceTest, TextureTopLeftTexelShowsAtTheTopLeftInTargetAndWindow)
{
    const DWORD red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu;
    Run([&](GraphicsDevice* d) {
        // Made on each device in turn, so the null device's log also keeps the texture's pixels.
        GraphicsTexture* texture = MakeTexture(d, 2, 2, {red, green, blue, white});
        ASSERT_NE(texture, nullptr);
        Flat2D(d, D3DTA_TEXTURE);
        d->SetTexture(0, texture);
        // Texel-aligned, so each texel covers one 16 x 16 quarter: (15, 15) and (16, 0) are the
        // last and first pixels on either side of the borders.
        TexelAlignedQuad(d);
        d->SetTexture(0, nullptr);
        texture->Release();
    });
    const std::vector<DWORD> pixels = Pixels();
    EXPECT_TRUE(Near(At(pixels, 0, 0), red, 0));
    EXPECT_TRUE(Near(At(pixels, 15, 15), red, 0));
    EXPECT_TRUE(Near(At(pixels, 16, 0), green, 0));
    EXPECT_TRUE(Near(At(pixels, 31, 15), green, 0));
    EXPECT_TRUE(Near(At(pixels, 0, 16), blue, 0));
    EXPECT_TRUE(Near(At(pixels, 15, 31), blue, 0));
    EXPECT_TRUE(Near(At(pixels, 31, 31), white, 0));

    // Present shows the picture the right way up in the window.
    ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<DWORD> window;
    int w = 0, h = 0;
    // ReadWindow gives what Present put in the window, at the window's size, which must still be
    // 32 x 32.
    ASSERT_TRUE(Device->ReadWindow(&window, &w, &h));
    ASSERT_EQ(w, int(Size));
    ASSERT_EQ(h, int(Size));
    // Two pixels in from three corners, enough to tell which way up the window picture is.
    EXPECT_TRUE(Near(At(window, 2, 2), red, 0));
    EXPECT_TRUE(Near(At(window, 29, 2), green, 0));
    EXPECT_TRUE(Near(At(window, 2, 29), blue, 0));

    // One texture was made on the null device in this test, and it holds the four words in the
    // order given.
    ASSERT_EQ(Null->Log().Textures.size(), 1u);
    EXPECT_EQ(Null->Log().Textures[0].Pixels(), (std::vector<DWORD>{red, green, blue, white}));
}

// Each case blends a full-target quad over a cleared colour and checks pixel (10, 10) against the
// blend worked by hand; the default tolerance of 2 allows for alpha rounding.
TEST_P(GlDeviceTest, AlphaBlendingFactors)
{
    struct Case
    {
        DWORD Source, Destination;
        D3DCOLOR Clear, Colour, Expected;
    } cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFF0000FFu, 0x80FF0000u, 0xFF80007Fu},
        {D3DBLEND_ONE, D3DBLEND_ONE, 0xFF404040u, 0xFF204060u, 0xFF6080A0u},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0xFF404040u, 0x40FF0000u, 0xFF804040u},
    };
    // SRCALPHA / INVSRCALPHA with alpha 0x80 (128 / 255, about 0.502): red 255 x 0.502 = 128
    // (0x80) over blue 255 x 0.498 = 127 (0x7F). ONE / ONE adds: 0x40 + 0x20 = 0x60, 0x40 + 0x40 =
    // 0x80, 0x40 + 0x60 = 0xA0. SRCALPHA / ONE with alpha 0x40: red 255 x 0.251 = 64, plus the
    // clear's 0x40 gives 0x80.
    for (const Case& c : cases)
    {
        Run(
            [&](GraphicsDevice* d) {
                Flat2D(d);
                d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                d->SetRenderState(D3DRS_SRCBLEND, c.Source);
                d->SetRenderState(D3DRS_DESTBLEND, c.Destination);
                TexelAlignedQuad(d, c.Colour);
                // Blending is turned off after the draw so it does not carry into the next case;
                // the null log still shows it on, as it was at the draw.
                d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
            },
            c.Clear);
        EXPECT_TRUE(Near(At(Pixels(), 10, 10), c.Expected)) << "blend " << c.Source << " / " << c.Destination;
        const DrawRecord* draw = Null->Log().LastDraw();
        ASSERT_NE(draw, nullptr);
        EXPECT_EQ(draw->State.RenderState(D3DRS_ALPHABLENDENABLE), DWORD(TRUE));
        EXPECT_EQ(draw->State.RenderState(D3DRS_SRCBLEND), c.Source);
        EXPECT_EQ(draw->State.RenderState(D3DRS_DESTBLEND), c.Destination);
    }
}

namespace
{
// Two white walls seen through the game's perspective: the left one near (2 units), the right one far (50).
void FogScene(GraphicsDevice* d, DWORD mode)
{
    // A 60-degree vertical field of view with aspect 1, near 0.1 and far 100; world and view are
    // not set here, so the quads' z serves as their eye depth.
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 3.0f, 1.0f, 0.1f, 100.0f);
    d->SetTransform(D3DTS_PROJECTION, &projection);
    Flat2D(d);
    d->SetRenderState(D3DRS_FOGENABLE, TRUE);
    d->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00u);
    // The mode comes from the caller; start, end and density are all set, each mode reading the
    // ones it uses.
    d->SetRenderState(D3DRS_FOGTABLEMODE, mode);
    d->SetRenderState(D3DRS_FOGSTART, FloatToDword(5.0f));
    d->SetRenderState(D3DRS_FOGEND, FloatToDword(10.0f));
    d->SetRenderState(D3DRS_FOGDENSITY, FloatToDword(0.5f));
    // The near wall: x from -4 to 0 at depth 2 projects through the 1.732 scale of a 60-degree
    // view to clip x -3.46 to 0, filling the left half; pixel (5, 16) lies on it.
    Quad(d, -4.0f, 4.0f, 0.0f, -4.0f, 0xFFFFFFFFu, 2.0f);
    // The far wall: x from 0 to 100 at depth 50 projects to 0 through 3.46, the right half; pixel
    // (26, 16) lies on it, and its y of 100 either way runs past the top and bottom.
    Quad(d, 0.0f, 100.0f, 100.0f, -100.0f, 0xFFFFFFFFu, 50.0f);
    // Fog is off again before the caller goes on, so later draws are not fogged.
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
}
}

// The far wall at depth 50 lies past the linear end of 10, and EXP's e^(-0.5 x 50) and EXP2's
// e^(-(0.5 x 50)^2) are both about zero, so it takes the full fog colour in every mode.
TEST_P(GlDeviceTest, FogReachesItsColourAtFarDepth)
{
    for (DWORD mode : {DWORD(D3DFOG_LINEAR), DWORD(D3DFOG_EXP), DWORD(D3DFOG_EXP2)})
    {
        Run([&](GraphicsDevice* d) { FogScene(d, mode); });
        const std::vector<DWORD> pixels = Pixels();
        EXPECT_TRUE(Near(At(pixels, 26, 16), 0xFF00FF00u, 3)) << "fog mode " << mode;
        // Only linear fog leaves the near wall white: depth 2 is before the start of 5, while EXP
        // and EXP2 at depth 2 keep only e^(-1), about 37 %, of the white.
        if (mode == D3DFOG_LINEAR)
        {
            EXPECT_TRUE(Near(At(pixels, 5, 16), 0xFFFFFFFFu, 3)) << "before the fog start";
        }
        const DrawRecord* draw = Null->Log().LastDraw();
        ASSERT_NE(draw, nullptr);
        // The recorder shows the mode, and the end as the float FloatToDword packed into the
        // state.
        EXPECT_EQ(draw->State.RenderState(D3DRS_FOGTABLEMODE), mode);
        EXPECT_EQ(draw->State.RenderStateFloat(D3DRS_FOGEND), 10.0f);
    }
}

TEST_P(GlDeviceTest, FogUnderAnOrthographicProjectionGoesByProjectedDepth)
{
    // The shadow pass draws with the level's fog on and an orthographic projection: Direct3D then fogs by
    // the projected depth 0..1, so the game's EXP2 fog (density 0.015) leaves the picture as it is, while
    // linear fog from 0.2 to 0.6 takes a wall at eye depth 50 (projected 0.416) 54 % of the way.
    struct Case
    {
        DWORD Mode;
        float Start, End, Density;
        D3DCOLOR Expected;
    } cases[] = {{D3DFOG_EXP2, 60.5f, 110.0f, 0.015f, 0xFFFFFFFFu}, {D3DFOG_LINEAR, 0.2f, 0.6f, 1.0f, 0xFF75FF75u}};
    // One shader for every case, made on the GL device only, since this test draws on it alone
    // without Run.
    const std::vector<DWORD> tokens = Assemble(TransformShader);
    VertexShader* vs = nullptr;
    ASSERT_EQ(Device->CreateVertexShader(tokens.data(), &vs), D3D_OK);
    // The wall's projected depth is (50 - 0.1) / (120 - 0.1) = 0.416. Linear fog keeps (0.6 -
    // 0.416) / (0.6 - 0.2) = 0.46 of the white, so red and blue are 255 x 0.46 = 117 (0x75) while
    // green stays 255. EXP2 keeps e^(-(0.015 x 0.416)^2), which rounds to all of it.
    for (const Case& c : cases)
        for (bool shader : {false, true})
        {
            // No Run: the null device takes no part, and only the colour is cleared, since Flat2D
            // leaves depth testing off.
            Device->BeginScene();
            Device->Clear(0, nullptr, D3DCLEAR_TARGET, Black, 1.0f, 0);
            D3DXMATRIX projection, transposed;
            // 20 units wide and high, near 0.1 and far 120, so depth 50 projects to 0.416.
            D3DXMatrixOrthoLH(&projection, 20.0f, 20.0f, 0.1f, 120.0f);
            Device->SetTransform(D3DTS_PROJECTION, &projection);
            // The same matrix for the shader case, transposed for m4x4's row dot products; the
            // fixed-function case uses the projection transform set above.
            D3DXMatrixTranspose(&transposed, &projection);
            Device->SetVertexShaderConstantF(0, &transposed.m[0][0], 4);
            // With a null shader the fixed function draws; either way the fog must come from the
            // projected depth.
            Device->SetVertexShader(shader ? vs : nullptr);
            Flat2D(Device);
            Device->SetRenderState(D3DRS_FOGENABLE, TRUE);
            Device->SetRenderState(D3DRS_FOGCOLOR, 0xFF00FF00u);
            Device->SetRenderState(D3DRS_FOGTABLEMODE, c.Mode);
            Device->SetRenderState(D3DRS_FOGSTART, FloatToDword(c.Start));
            Device->SetRenderState(D3DRS_FOGEND, FloatToDword(c.End));
            Device->SetRenderState(D3DRS_FOGDENSITY, FloatToDword(c.Density));
            // At depth 50 the 20 x 20 quad fills the whole target, so the centre pixel (16, 16)
            // shows the fog.
            Quad(Device, -10.0f, 10.0f, 10.0f, -10.0f, 0xFFFFFFFFu, 50.0f);
            Device->SetRenderState(D3DRS_FOGENABLE, FALSE);
            // Unset before the next case, which may draw without the shader.
            Device->SetVertexShader(nullptr);
            Device->EndScene();
            EXPECT_TRUE(Near(At(Pixels(), 16, 16), c.Expected, 4)) << "fog mode " << c.Mode << (shader ? " with a vertex shader" : "");
        }
    vs->Release();
}

// The combination the ground uses, one texel per texture; the null log then shows the 32-bit
// indices and each stage's operation as recorded.
TEST_P(GlDeviceTest, ThreeStagesCombineAsTheGroundDoes)
{
    // (texture 0 + diffuse) x texture 1 x texture 2, each texture one texel.
    Run([&](GraphicsDevice* d) {
        GraphicsTexture* t0 = MakeTexture(d, 1, 1, {0xFF404040u});
        GraphicsTexture* t1 = MakeTexture(d, 1, 1, {0xFF80FFFFu});
        GraphicsTexture* t2 = MakeTexture(d, 1, 1, {0xFFFFFF80u});
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetTexture(0, t0);
        d->SetTexture(1, t1);
        d->SetTexture(2, t2);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        // Stages 1 and 2 each multiply the running result by their own texture.
        for (DWORD stage : {1u, 2u})
        {
            d->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
        }
        const D3DCOLOR diffuse = 0xFF208010u;
        const GroundVertex v[4] = {{-1, 1, 0.5f, diffuse, 0, 0, 0, 0, 0, 0},
                                   {1, 1, 0.5f, diffuse, 1, 0, 1, 0, 1, 0},
                                   {-1, -1, 0.5f, diffuse, 0, 1, 0, 1, 0, 1},
                                   {1, -1, 0.5f, diffuse, 1, 1, 1, 1, 1, 1}};
        // 32-bit indices; a strip over corners 0 to 3 gives two triangles over the whole target.
        const UINT indices[4] = {0, 1, 2, 3};
        d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3);
        // D3DFVF_TEX3 declares all three coordinate pairs of the 40-byte vertex, one per stage.
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, 2, indices, D3DFMT_INDEX32, v, sizeof(GroundVertex));
        // Stages 2 and 1 switched off and the textures unbound, so nothing drawn after this is
        // multiplied by them.
        d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        for (DWORD stage : {0u, 1u, 2u})
            d->SetTexture(stage, nullptr);
        t0->Release();
        t1->Release();
        t2->Release();
    });
    // (0x60, 0xC0, 0x50) after the add; x (0.5, 1, 1); x (1, 1, 0.5).
    EXPECT_TRUE(Near(At(Pixels(), 16, 16), 0xFF30C028u, 2));
    const DrawRecord* draw = Null->Log().LastDraw();
    ASSERT_NE(draw, nullptr);
    // The recorder keeps the index format with the draw.
    EXPECT_EQ(draw->IndexFormat, D3DFMT_INDEX32);
    EXPECT_EQ(draw->State.StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_ADD));
    EXPECT_EQ(draw->State.StageState(2, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
}

// Both index streams point past the three vertices given, 7 in the 32-bit one and 3 in the 16-bit
// one: the device must refuse each draw with D3DERR_INVALIDCALL rather than read beyond the vertex
// array, and nothing reaches the target.
TEST_P(GlDeviceTest, IndexedDrawReadingPastItsVerticesDrawsNothing)
{
    const Vertex2D v[3] = {{-1, 1, 0.5f, 0xFFFFFFFFu, 0, 0}, {1, 1, 0.5f, 0xFFFFFFFFu, 0, 0}, {-1, -1, 0.5f, 0xFFFFFFFFu, 0, 0}};
    const UINT wide[3] = {0, 1, 7};
    const std::uint16_t narrow[3] = {0, 3, 2};
    Device->BeginScene();
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, Black, 1.0f, 0);
    Flat2D(Device);
    Device->SetFVF(Fvf2D);
    // NumVertices 3 from MinVertexIndex 0 allows only indices 0, 1 and 2.
    EXPECT_EQ(Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, wide, D3DFMT_INDEX32, v, sizeof(Vertex2D)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 1, narrow, D3DFMT_INDEX16, v, sizeof(Vertex2D)),
              D3DERR_INVALIDCALL);
    Device->EndScene();
    // (4, 4) lies inside the triangle that indices 0, 1, 2 would make, so black shows neither draw
    // put anything there.
    EXPECT_TRUE(Near(At(Pixels(), 4, 4), Black, 0));
}

// u runs 0 to 4 across the 32 columns, so each repeat of the 2-texel texture spans 8 pixels, 4
// black then 4 white.
TEST_P(GlDeviceTest, Count2TextureTransformRepeatsTheGrassFourTimes)
{
    // A texture black on the left, white on the right; the grass pass scales its identity transform by 4
    // and draws the 40-byte ground vertices declared with one coordinate pair.
    Run([&](GraphicsDevice* d) {
        GraphicsTexture* texture = MakeTexture(d, 2, 2, {0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu});
        Flat2D(d, D3DTA_TEXTURE);
        D3DXMATRIX m;
        // Starts from the transform the device holds, identity on a fresh device, and scales every
        // element, m[3][3] included.
        d->GetTransform(D3DTS_TEXTURE0, &m);
        for (auto& row : m.m)
            for (float& value : row)
                value *= 4.0f;
        d->SetTransform(D3DTS_TEXTURE0, &m);
        // COUNT2 keeps the first two results of the transformed coordinate, so u' = 4u and v' =
        // 4v; without the flag the transform is not applied and the texture shows once.
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        d->SetTexture(0, texture);
        const float l = ScreenX(-0.5f), t = ScreenY(-0.5f), r = ScreenX(Size - 0.5f), b = ScreenY(Size - 0.5f);
        // Only the first pair (u0, v0) is filled; the other two are zero and must be stepped over
        // by the 40-byte stride.
        const GroundVertex v[4] = {{l, t, 0.5f, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0},
                                   {r, t, 0.5f, 0xFFFFFFFFu, 1, 0, 0, 0, 0, 0},
                                   {l, b, 0.5f, 0xFFFFFFFFu, 0, 1, 0, 0, 0, 0},
                                   {r, b, 0.5f, 0xFFFFFFFFu, 1, 1, 0, 0, 0, 0}};
        // One coordinate pair declared while the stride is 40, as the grass pass draws the ground
        // vertices.
        d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        // Top-left, top-right, bottom-left, bottom-right as a strip covers the target with two
        // triangles.
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(GroundVertex));
        // Texture transform off again, so later draws use their coordinates as given.
        d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d->SetTexture(0, nullptr);
        texture->Release();
    });
    const std::vector<DWORD> pixels = Pixels();
    for (UINT x = 0; x < Size; ++x)
    {
        // Pixel x has u = 4 x (x + 0.5) / 32: pixel 3 gives 0.44, texel 0 (black); pixel 4 gives
        // 0.56, texel 1 (white); pixel 8 gives 1.06, which wraps to texel 0.
        const DWORD expected = (x / 4) % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
        EXPECT_TRUE(Near(At(pixels, x, 3), expected, 0)) << "column " << x;
        EXPECT_TRUE(Near(At(pixels, x, 28), expected, 0)) << "column " << x;
    }
    const DrawRecord* draw = Null->Log().LastDraw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->Stride, 40u);
    EXPECT_EQ(draw->State.StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_COUNT2));
    // m[3][3] of 4 shows the recorder kept the whole scaled matrix.
    EXPECT_EQ(draw->State.Transform(D3DTS_TEXTURE0).m[3][3], 4.0f);
}

// Depth testing under each function, then a quad exactly on the near plane.
TEST_P(GlDeviceTest, DepthTestComparesAndDepthRunsZeroToOne)
{
    struct Case
    {
        DWORD Function;
        D3DCOLOR Expected;
    } cases[] = {{D3DCMP_LESSEQUAL, 0xFF00FF00u}, {D3DCMP_LESS, 0xFFFF0000u}, {D3DCMP_ALWAYS, 0xFF0000FFu}};
    // The red quad writes depth 0.5 over the clear's 1.0. Green at the same 0.5 passes LESSEQUAL
    // but not LESS; blue at 0.7 passes only ALWAYS, which also let green through first. The white
    // quad behind the near plane never shows, so each case ends with the last quad its function
    // let through.
    for (const Case& c : cases)
    {
        Run([&](GraphicsDevice* d) {
            Flat2D(d);
            d->SetRenderState(D3DRS_ZENABLE, TRUE);
            // Drawn under the default function, LESSEQUAL, which 0.5 against the cleared 1.0
            // passes.
            Quad(d, -1, 1, 1, -1, 0xFFFF0000u, 0.5f);
            d->SetRenderState(D3DRS_ZFUNC, c.Function);
            Quad(d, -1, 1, 1, -1, 0xFF00FF00u, 0.5f);
            Quad(d, -1, 1, 1, -1, 0xFF0000FFu, 0.7f);
            // Behind the near plane (z below 0): clipped away whatever the test.
            Quad(d, -1, 1, 1, -1, 0xFFFFFFFFu, -0.25f);
            // Put back so the next case's red quad starts under LESSEQUAL again.
            d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        });
        EXPECT_TRUE(Near(At(Pixels(), 16, 16), c.Expected, 0)) << "z function " << c.Function;
        // Draws[size - 2] is the blue quad, drawn while the case's function was set.
        EXPECT_EQ(Null->Log().Draws.at(Null->Log().Draws.size() - 2).State.RenderState(D3DRS_ZFUNC), c.Function);
    }
    // The near plane itself is inside.
    Run([&](GraphicsDevice* d) {
        Flat2D(d);
        // Depth 0 is the near plane itself; Direct3D's 0 to 1 depth range keeps it, so the white
        // quad covers the clear.
        Quad(d, -1, 1, 1, -1, 0xFFFFFFFFu, 0.0f);
    });
    EXPECT_TRUE(Near(At(Pixels(), 16, 16), 0xFFFFFFFFu, 0));
}

// A 16 x 16 render target cleared white with its top half drawn red must read back with row 0 red,
// and sampled over the back buffer must put red in rows 0 to 15.
TEST_P(GlDeviceTest, RenderTargetIsDrawnAndSampledTheRightWayUp)
{
    Run([&](GraphicsDevice* d) {
        GraphicsTexture* target = nullptr;
        // Made on each device in turn inside Run, as a render target in the default pool.
        ASSERT_EQ(d->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
                  D3D_OK);
        GraphicsSurface* surface = nullptr;
        GraphicsSurface* back = nullptr;
        target->GetSurfaceLevel(0, &surface);
        // GetRenderTarget adds a reference to the back buffer; it is kept to switch back and
        // released at the end.
        d->GetRenderTarget(0, &back);
        // Clears and draws now go to the texture's surface until the back buffer is set again.
        d->SetRenderTarget(0, surface);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
        Flat2D(d);
        // Clip y from 1 to 0 is the top half in Direct3D's y-up clip space.
        Quad(d, -1, 1, 1, 0, 0xFFFF0000u);  // the top half red
        // Only the GL device can be read back; the null device receives the same state calls
        // without it.
        if (d == Device)
        {
            std::vector<DWORD> own;
            UINT w = 0, h = 0;
            ASSERT_TRUE(Device->ReadSurface(surface, &own, &w, &h));
            ASSERT_EQ(w, 16u);
            EXPECT_TRUE(Near(own.at(0), 0xFFFF0000u, 0)) << "first row of the target";
            // Index 15 x 16 is the first pixel of row 15, the target's last row.
            EXPECT_TRUE(Near(own.at(15 * 16), 0xFFFFFFFFu, 0)) << "last row of the target";
        }
        // Back to the back buffer, so the next draw samples the target into it.
        d->SetRenderTarget(0, back);
        Flat2D(d, D3DTA_TEXTURE);
        d->SetTexture(0, target);
        // The 16 x 16 texture stretched over 32 x 32 pixels: each texel covers 2 x 2 pixels, so
        // texel row 7, the last red one, ends at pixel row 15.
        TexelAlignedQuad(d);
        d->SetTexture(0, nullptr);
        surface->Release();
        back->Release();
        target->Release();
    });
    // (5, 13) and (5, 18) lie on either side of the red and white border at row 16.
    const std::vector<DWORD> pixels = Pixels();
    EXPECT_TRUE(Near(At(pixels, 5, 2), 0xFFFF0000u, 0));
    EXPECT_TRUE(Near(At(pixels, 5, 13), 0xFFFF0000u, 0));
    EXPECT_TRUE(Near(At(pixels, 5, 18), 0xFFFFFFFFu, 0));
    EXPECT_TRUE(Near(At(pixels, 5, 30), 0xFFFFFFFFu, 0));

    const DeviceLog& log = Null->Log();
    // One clear of the back buffer from Run and one of the render target, which must carry another
    // target id.
    ASSERT_EQ(log.Clears.size(), 2u);
    EXPECT_EQ(log.Clears[1].Flags, D3DCLEAR_TARGET);
    EXPECT_EQ(log.Clears[1].Colour, 0xFFFFFFFFu);
    EXPECT_NE(log.Clears[1].TargetId, log.Clears[0].TargetId);
    ASSERT_EQ(log.DrawCount(), 2);
    // The first draw went into the render target and the second into the back buffer.
    EXPECT_EQ(log.Draws[0].State.RenderTargetId(), log.Clears[1].TargetId);
    EXPECT_EQ(log.Draws[1].State.RenderTargetId(), log.Clears[0].TargetId);
}

TEST_P(GlDeviceTest, LightsInWorldSpaceBrightenALitQuad)
{
    // A 9 x 9 grid facing the camera at z = 10, lit through the given light slot. The shifted cases move grid,
    // light and camera 10 units along x: lights are given in world space, so the picture stays the same.
    struct Case
    {
        const char* Name;
        D3DLIGHTTYPE Type;
        D3DVECTOR Vector;  // position of a point light, direction of a directional one
        float Shift;
        DWORD Slot;
        int LeftMin, LeftMax, RightMin, RightMax;  // green at the left and right middle of the picture
    } cases[] = {
        {"point light near the left edge", D3DLIGHT_POINT, {-7.5f, 0.0f, 8.0f}, 0.0f, 0, 200, 255, 0, 60},
        {"the same with the view moved", D3DLIGHT_POINT, {-7.5f, 0.0f, 8.0f}, 10.0f, 3, 200, 255, 0, 60},
        {"directional light onto the face", D3DLIGHT_DIRECTIONAL, {0.0f, 0.0f, 1.0f}, 0.0f, 0, 250, 255, 250, 255},
        {"directional light from behind", D3DLIGHT_DIRECTIONAL, {0.0f, 0.0f, -1.0f}, 10.0f, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        Run([&](GraphicsDevice* d) {
            // A white 1 x 1 texture modulated with the lit diffuse colour, so the picture is the
            // lighting alone.
            GraphicsTexture* white = MakeTexture(d, 1, 1, {0xFFFFFFFFu});
            D3DXMATRIX projection, view;
            // x and y from -10 to 10 fill the target, so the grid's 20 x 20 covers all of it.
            D3DXMatrixOrthoLH(&projection, 20.0f, 20.0f, 0.1f, 100.0f);
            // The view moves everything by -Shift along x, bringing the shifted grid back in front
            // of the camera; lights are given in world space, so the point light moves by Shift
            // with the grid.
            D3DXMatrixTranslation(&view, -c.Shift, 0.0f, 0.0f);
            d->SetTransform(D3DTS_PROJECTION, &projection);
            d->SetTransform(D3DTS_VIEW, &view);
            d->SetRenderState(D3DRS_LIGHTING, TRUE);
            d->SetRenderState(D3DRS_ZENABLE, FALSE);
            d->SetTexture(0, white);
            d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
            D3DMATERIAL9 material = {};
            material.Diffuse = {1, 1, 1, 1};
            d->SetMaterial(&material);
            D3DLIGHT9 light = {};
            light.Type = c.Type;
            light.Diffuse = {1, 1, 1, 1};
            // A directional light has no position, so only its direction is set.
            if (c.Type == D3DLIGHT_POINT)
                light.Position = {c.Vector.x + c.Shift, c.Vector.y, c.Vector.z};
            else
                light.Direction = c.Vector;
            // Range well past the grid, and Attenuation0 of 1 with the others 0, so a point
            // light's strength does not fall with distance; only the angle to each vertex changes
            // its brightness.
            light.Range = 100.0f;
            light.Attenuation0 = 1.0f;
            d->SetLight(c.Slot, &light);
            d->LightEnable(c.Slot, TRUE);

            std::vector<ModelVertex> vertices;
            // 9 x 9 vertices 2.5 apart span x from Shift - 10 to Shift + 10 and y from 10 down to
            // -10, all at z 10 with normals toward the camera.
            for (int j = 0; j < 9; ++j)
                for (int i = 0; i < 9; ++i)
                    vertices.push_back({c.Shift - 10.0f + 2.5f * i, 10.0f - 2.5f * j, 10.0f, 0, 0, -1, 0, 0});
            std::vector<UINT> indices;  // wound clockwise as seen: the default culling keeps them
            for (UINT j = 0; j < 8; ++j)
                for (UINT i = 0; i < 8; ++i)
                {
                    // a and b are neighbours in one row, e and f the two below them; (a, b, e) and
                    // (b, f, e) split each of the 8 x 8 cells.
                    const UINT a = j * 9 + i, b = a + 1, e = a + 9, f = e + 1;
                    indices.insert(indices.end(), {a, b, e, b, f, e});
                }
            d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
            d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertices.size()), UINT(indices.size() / 3),
                                      indices.data(), D3DFMT_INDEX32, vertices.data(), sizeof(ModelVertex));
            // Light and lighting off again, so the next case starts with only its own slot on.
            d->LightEnable(c.Slot, FALSE);
            d->SetRenderState(D3DRS_LIGHTING, FALSE);
            d->SetTexture(0, nullptr);
            white->Release();
        });
        const std::vector<DWORD> pixels = Pixels();
        // Pixel 4 is at clip x -0.75, world x -7.5 + Shift, just under the point light 2 units in
        // front: N·L is 1, so green is near 255. Pixel 28 is at 7.5, 15 along and 2 in front of
        // the light: N·L = 2 / √229 = 0.13, about 34, inside the 0 to 60 allowed.
        const int left = Green(At(pixels, 4, 16)), right = Green(At(pixels, 28, 16));
        EXPECT_GE(left, c.LeftMin) << c.Name;
        EXPECT_LE(left, c.LeftMax) << c.Name;
        EXPECT_GE(right, c.RightMin) << c.Name;
        EXPECT_LE(right, c.RightMax) << c.Name;

        const DrawRecord* draw = Null->Log().LastDraw();
        ASSERT_NE(draw, nullptr);
        EXPECT_TRUE(draw->Indexed);
        EXPECT_EQ(draw->State.RenderState(D3DRS_LIGHTING), DWORD(TRUE));
        EXPECT_TRUE(draw->State.LightEnabled(c.Slot));
        EXPECT_EQ(draw->State.Light(c.Slot).Type, c.Type);
    }
}

TEST_P(GlDeviceTest, SamplerAddressingClampsOrWrapsPerStage)
{
    // Coordinates 0..2 across a texture black on the left, white on the right.
    struct Case
    {
        DWORD Address;
        DWORD Expected[4];  // at x = 4, 12, 20, 28
    } cases[] = {{D3DTADDRESS_WRAP, {0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu}},
                 {D3DTADDRESS_CLAMP, {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}}};
    // Pixel x gets u = 2 x (x + 0.5) / 32: 0.28 and 0.78 at x 4 and 12, 1.28 and 1.78 at x 20 and
    // 28. WRAP takes the fraction, giving black, white, black, white; CLAMP holds the last two at
    // u = 1, the white texel.
    for (const Case& c : cases)
    {
        Run([&](GraphicsDevice* d) {
            GraphicsTexture* texture = MakeTexture(d, 2, 1, {0xFF000000u, 0xFFFFFFFFu});
            Flat2D(d, D3DTA_TEXTURE);
            d->SetTexture(0, texture);
            d->SetSamplerState(0, D3DSAMP_ADDRESSU, c.Address);
            d->SetSamplerState(0, D3DSAMP_ADDRESSV, c.Address);
            const float l = ScreenX(-0.5f), t = ScreenY(-0.5f), r = ScreenX(Size - 0.5f), b = ScreenY(Size - 0.5f);
            // u runs 0 to 2 across and v 0 to 1 down, in strip order.
            const Vertex2D v[4] = {{l, t, 0.5f, 0xFFFFFFFFu, 0, 0}, {r, t, 0.5f, 0xFFFFFFFFu, 2, 0},
                                   {l, b, 0.5f, 0xFFFFFFFFu, 0, 1}, {r, b, 0.5f, 0xFFFFFFFFu, 2, 1}};
            d->SetFVF(Fvf2D);
            d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex2D));
            // Addressing back to WRAP, Direct3D's default, so the next case sets only its own
            // mode.
            d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
            d->SetTexture(0, nullptr);
            texture->Release();
        });
        const std::vector<DWORD> pixels = Pixels();
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(Near(At(pixels, UINT(4 + 8 * i), 16), c.Expected[i], 0)) << "address " << c.Address << ", x " << 4 + 8 * i;
        // The recorder kept the case's U addressing for the draw, made before it was set back.
        EXPECT_EQ(Null->Log().LastDraw()->State.SamplerState(0, D3DSAMP_ADDRESSU), c.Address);
    }
}

namespace
{
// A triangle through a matrix, by the fixed function (projection) or by the shader (c0..c3 transposed, as
// materials set them).
void TransformedTriangle(GraphicsDevice* d, VertexShader* shader)
{
    D3DXMATRIX scale, move, m, transposed;
    D3DXMatrixIdentity(&scale);
    scale.m[0][0] = scale.m[1][1] = 0.5f;
    D3DXMatrixTranslation(&move, 0.4f, -0.2f, 0.25f);
    // D3DX multiplies row vectors, so m scales first and moves second: corner (-1, 1) becomes
    // (-0.5, 0.5) and then (-0.1, 0.3); (-1, -1) becomes (-0.1, -0.7); z 0.5 becomes 0.75.
    D3DXMatrixMultiply(&m, &scale, &move);
    Flat2D(d);
    if (shader)
    {
        // Transposed so that m4x4's dot products with c0..c3 give the fixed function's row-vector
        // product with m.
        D3DXMatrixTranspose(&transposed, &m);
        d->SetVertexShaderConstantF(0, &transposed.m[0][0], 4);
        d->SetVertexShader(shader);
    }
    else
        d->SetTransform(D3DTS_PROJECTION, &m);
    // An orange triangle over the upper-left half of clip space before the transform.
    const Vertex2D v[3] = {{-1, 1, 0.5f, 0xFFFF8000u, 0, 0}, {1, 1, 0.5f, 0xFFFF8000u, 0, 0}, {-1, -1, 0.5f, 0xFFFF8000u, 0, 0}};
    d->SetFVF(Fvf2D);
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex2D));
    // Shader and projection are put back, so a second call starts from the same state whichever
    // path the first took.
    d->SetVertexShader(nullptr);
    D3DXMatrixIdentity(&m);
    d->SetTransform(D3DTS_PROJECTION, &m);
}
}

TEST_P(GlDeviceTest, VertexShaderTransformsATriangleWithC0ToC3)
{
    const std::vector<DWORD> tokens = Assemble(TransformShader);
    std::vector<DWORD> fixedPixels;
    // The fixed function's picture is the reference the shader must match pixel for pixel.
    Run([&](GraphicsDevice* d) { TransformedTriangle(d, nullptr); });
    fixedPixels = Pixels();

    VertexShader* glShader = nullptr;
    VertexShader* nullShader = nullptr;
    ASSERT_EQ(Device->CreateVertexShader(tokens.data(), &glShader), D3D_OK) << Device->ShaderFailure();
    ASSERT_EQ(Null->CreateVertexShader(tokens.data(), &nullShader), D3D_OK);
    // Each device is given the shader it made itself.
    Run([&](GraphicsDevice* d) { TransformedTriangle(d, d == Device ? glShader : nullShader); });
    const std::vector<DWORD> shaderPixels = Pixels();

    // Same pixels either way: the triangle's corner (-1, 1) lands at (-0.1, 0.3), (1, 1) at (0.9, 0.3).
    int covered = 0;
    // covered counts pure red pixels, so two pictures with no triangle at all, equal to each
    // other, cannot pass.
    for (size_t i = 0; i < shaderPixels.size(); ++i)
    {
        ASSERT_TRUE(Near(shaderPixels[i], fixedPixels[i], 0)) << "pixel " << i % Size << ", " << i / Size;
        covered += Red(shaderPixels[i]) == 255 ? 1 : 0;
    }
    EXPECT_GT(covered, 20);
    // (16, 12) is clip (0, 0.25), inside the moved triangle; (4, 12) is clip (-0.75, 0.25), left
    // of its edge at x -0.1.
    EXPECT_TRUE(Near(At(shaderPixels, 16, 12), 0xFFFF8000u, 0));
    EXPECT_TRUE(Near(At(shaderPixels, 4, 12), Black, 0));

    const DrawRecord* draw = Null->Log().LastDraw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->State.VertexShaderId(), nullShader->Id);
    // c0 is the first row of the transposed matrix, the first column of m: 0.5 from the scale and
    // 0.4 from the move.
    EXPECT_FLOAT_EQ(draw->State.VertexConstant(0)[0], 0.5f);
    EXPECT_FLOAT_EQ(draw->State.VertexConstant(0)[3], 0.4f);
    glShader->Release();
    nullShader->Release();
}

TEST_P(GlDeviceTest, ModelShadersSampleTheTextureTheRightWayUp)
{
    // The material shaders of the models: position through c0..c3, coordinates through oT0 into texld. Drawn
    // on texel-aligned corners, every pixel takes its quadrant's texel as the fixed function does.
    const std::vector<DWORD> vsTokens = Assemble("vs_1_1\n"
                                                 "dcl_position v0\n"
                                                 "dcl_texcoord v2\n"
                                                 "m4x4 oPos, v0, c0\n"
                                                 "mov oT0, v2\n");
    // Samples s0 at t0 and writes the texel unchanged, so every pixel must equal a texel exactly.
    const std::vector<DWORD> psTokens = Assemble("ps_2_0\n"
                                                 "dcl t0\n"
                                                 "dcl_2d s0\n"
                                                 "texld r0, t0, s0\n"
                                                 "mov oC0, r0\n");
    const DWORD red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu;
    Run([&](GraphicsDevice* d) {
        VertexShader* vs = nullptr;
        PixelShader* ps = nullptr;
        // An ASSERT here ends only this device's drawing; see Run.
        ASSERT_EQ(d->CreateVertexShader(vsTokens.data(), &vs), D3D_OK);
        ASSERT_EQ(d->CreatePixelShader(psTokens.data(), &ps), D3D_OK);
        GraphicsTexture* texture = MakeTexture(d, 2, 2, {red, green, blue, white});
        Flat2D(d);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        d->SetVertexShaderConstantF(0, &identity.m[0][0], 4);
        d->SetVertexShader(vs);
        d->SetPixelShader(ps);
        d->SetTexture(0, texture);
        const float l = ScreenX(-0.5f), t = ScreenY(-0.5f), r = ScreenX(Size - 0.5f), b = ScreenY(Size - 0.5f);
        // Two triangles, (l, t), (r, t), (l, b) and (r, t), (r, b), (l, b), both clockwise on the
        // screen, so the CCW culling set below keeps them; v is 0 at the top.
        const ModelVertex v[6] = {{l, t, 0.5f, 0, 0, -1, 0, 0}, {r, t, 0.5f, 0, 0, -1, 1, 0}, {l, b, 0.5f, 0, 0, -1, 0, 1},
                                  {r, t, 0.5f, 0, 0, -1, 1, 0}, {r, b, 0.5f, 0, 0, -1, 1, 1}, {l, b, 0.5f, 0, 0, -1, 0, 1}};
        // Counter-clockwise culling, so a triangle that reached the screen with its winding turned
        // would drop out and leave black.
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(ModelVertex));
        d->SetVertexShader(nullptr);
        d->SetPixelShader(nullptr);
        d->SetTexture(0, nullptr);
        texture->Release();
        vs->Release();
        ps->Release();
    });
    const std::vector<DWORD> pixels = Pixels();
    for (UINT y = 0; y < Size; ++y)
        for (UINT x = 0; x < Size; ++x)
        {
            // Quadrants as in the fixed-function texture test: texel-aligned, each texel gives 16
            // x 16 pixels.
            const DWORD expected = y < 16 ? (x < 16 ? red : green) : (x < 16 ? blue : white);
            ASSERT_TRUE(Near(At(pixels, x, y), expected, 0)) << "pixel " << x << ", " << y;
        }
    const DrawRecord* draw = Null->Log().LastDraw();
    ASSERT_NE(draw, nullptr);
    EXPECT_NE(draw->State.VertexShaderId(), 0u);
    EXPECT_NE(draw->State.PixelShaderId(), 0u);
    EXPECT_EQ(draw->Stride, 32u);
}

TEST_P(GlDeviceTest, PixelShaderModulatesTextureAndColourAndShadersFog)
{
    const std::vector<DWORD> pixelTokens = Assemble("ps_2_0\n"
                                                    "dcl t0.xy\n"
                                                    "dcl v0\n"
                                                    "dcl_2d s0\n"
                                                    "texld r0, t0, s0\n"
                                                    "mul r0, r0, v0\n"
                                                    "mov oC0, r0\n");
    PixelShader* shader = nullptr;
    ASSERT_EQ(Device->CreatePixelShader(pixelTokens.data(), &shader), D3D_OK) << Device->ShaderFailure();
    // Made on the GL device only: this test draws without Run, so the null device takes no part.
    GraphicsTexture* texture = MakeTexture(Device, 1, 1, {0xFF80FF40u});
    Device->BeginScene();
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, Black, 1.0f, 0);
    Flat2D(Device);
    Device->SetTexture(0, texture);
    Device->SetPixelShader(shader);
    TexelAlignedQuad(Device, 0xFFFF80FFu);
    Device->SetPixelShader(nullptr);
    Device->EndScene();
    // Texel 0x80FF40 times vertex colour 0xFF80FF: 0x80 x 1, 0xFF x 0x80 / 255 and 0x40 x 1 give
    // 0x808040.
    EXPECT_TRUE(Near(At(Pixels(), 16, 16), 0xFF808040u, 2));

    // Vertex and pixel shader drawing the fog scene: the far wall takes the fog colour.
    const std::vector<DWORD> vertexTokens = Assemble(TransformShader);
    // Passes the vertex colour through, so any fog in the picture is applied by the device after
    // the shader.
    const std::vector<DWORD> colourTokens = Assemble("ps_2_0\ndcl v0\nmov oC0, v0\n");
    VertexShader* vs = nullptr;
    PixelShader* ps = nullptr;
    ASSERT_EQ(Device->CreateVertexShader(vertexTokens.data(), &vs), D3D_OK) << Device->ShaderFailure();
    ASSERT_EQ(Device->CreatePixelShader(colourTokens.data(), &ps), D3D_OK) << Device->ShaderFailure();
    D3DXMATRIX projection, transposed;
    D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 3.0f, 1.0f, 0.1f, 100.0f);
    D3DXMatrixTranspose(&transposed, &projection);
    Device->BeginScene();
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, Black, 1.0f, 0);
    // The perspective of FogScene, transposed into c0..c3, which the shader reads in place of the
    // projection transform FogScene sets.
    Device->SetVertexShaderConstantF(0, &transposed.m[0][0], 4);
    Device->SetVertexShader(vs);
    Device->SetPixelShader(ps);
    // The far wall must still turn green and the near one stay white, with the fog taken from the
    // depth the vertex shader gives.
    FogScene(Device, D3DFOG_LINEAR);
    Device->SetVertexShader(nullptr);
    Device->SetPixelShader(nullptr);
    Device->EndScene();
    std::vector<DWORD> pixels = Pixels();
    EXPECT_TRUE(Near(At(pixels, 26, 16), 0xFF00FF00u, 3));
    EXPECT_TRUE(Near(At(pixels, 5, 16), 0xFFFFFFFFu, 3));

    // The vertex shader alone, with the fixed-function stages and fog after it.
    Device->SetTexture(0, nullptr);
    // No texture and no pixel shader: the stage Flat2D set takes the vertex shader's oD0 colour,
    // and fog follows it.
    Device->BeginScene();
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, Black, 1.0f, 0);
    Device->SetVertexShader(vs);
    FogScene(Device, D3DFOG_LINEAR);
    Device->SetVertexShader(nullptr);
    Device->EndScene();
    pixels = Pixels();
    EXPECT_TRUE(Near(At(pixels, 26, 16), 0xFF00FF00u, 3));
    EXPECT_TRUE(Near(At(pixels, 5, 16), 0xFFFFFFFFu, 3));

    texture->Release();
    shader->Release();
    vs->Release();
    ps->Release();
}

TEST_P(GlDeviceTest, ProgramTheDriverRefusesFailsWithItsMessage)
{
    std::string why;
    // FROB is no instruction of the ARB vertex program language, so the driver refuses the text
    // and the message handed back says so.
    EXPECT_FALSE(Device->CheckProgramText(false, "!!ARBvp1.0\nFROB result.position, vertex.position;\nEND\n", &why));
    EXPECT_NE(why.find("refused"), std::string::npos) << why;
    // The same program with MOV is accepted, so the refusal above came from the bad instruction.
    EXPECT_TRUE(Device->CheckProgramText(false, "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n", &why));

    // A stream that is not a shader at all fails creation and leaves no shader.
    const DWORD garbage[] = {0x12345678u, ShaderEndToken};
    // A non-null value beforehand shows that failed creation writes null to the output.
    VertexShader* shader = reinterpret_cast<VertexShader*>(1);
    EXPECT_TRUE(FAILED(Device->CreateVertexShader(garbage, &shader)));
    EXPECT_EQ(shader, nullptr);
}

TEST_P(GlDeviceTest, ClearReachesOnlyItsRectanglesAndIgnoresWriteMasks)
{
    Run([&](GraphicsDevice* d) {
        // Depth writes and colour writes off: Clear must still fill both inside its rectangle.
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        // D3DRECT runs up to but not including x2 and y2: pixels x 4 to 7, y 2 to 5.
        const D3DRECT rect = {4, 2, 8, 6};
        // Depth 0.25 inside the rectangle; the rest keeps Run's clear of 1.0.
        d->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000u, 0.25f, 0);
        // The z buffer was cleared to 0.25 inside the rectangle despite z writes being off.
        d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        Flat2D(d);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        // The blue quad at 0.5 passes LESSEQUAL against 1.0 outside the rectangle and fails
        // against 0.25 inside, so the clear's red stays only there.
        Quad(d, -1, 1, 1, -1, 0xFF0000FFu, 0.5f);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    });
    const std::vector<DWORD> pixels = Pixels();
    EXPECT_TRUE(Near(At(pixels, 4, 2), 0xFFFF0000u, 0));
    EXPECT_TRUE(Near(At(pixels, 7, 5), 0xFFFF0000u, 0));
    // (8, 5) and (7, 6) are the first pixels past the rectangle's right and bottom edges, (3, 2)
    // the first past its left.
    EXPECT_TRUE(Near(At(pixels, 8, 5), 0xFF0000FFu, 0));
    EXPECT_TRUE(Near(At(pixels, 7, 6), 0xFF0000FFu, 0));
    EXPECT_TRUE(Near(At(pixels, 3, 2), 0xFF0000FFu, 0));
    EXPECT_EQ(Null->Log().Clears.back().RectCount, 1u);
}

TEST_P(GlDeviceTest, MipChainsOfArgbAndDxt5TexturesAreMadeAndSampled)
{
    // A 16 x 16 checker seen through a 2 x 2 pixel quad: the level with one texel per pixel is grey.
    std::vector<DWORD> checker(16 * 16);
    // Neighbouring texels alternate black and white, so any level averaged over 2 x 2 blocks is
    // grey.
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 16; ++x)
            checker[y * 16 + x] = ((x + y) % 2) ? 0xFFFFFFFFu : 0xFF000000u;
    // One colour everywhere, whose DXT5 encoding stays close to it at every level.
    std::vector<DWORD> solid(16 * 16, 0xFF2080C0u);
    struct Case
    {
        D3DFORMAT Format;
        const std::vector<DWORD>* Pixels;
        DWORD Expected;
        int Tolerance;
    } cases[] = {{D3DFMT_A8R8G8B8, &checker, 0xFF808080u, 24},
                 {D3DFMT_DXT5, &solid, 0xFF2080C0u, 12},
                 {D3DFMT_DXT5, &checker, 0xFF808080u, 24}};
    // The device as made, and one that gives DXT5 to the driver compressed even on a software rasteriser
    // (where the device otherwise decodes it), so both ways of keeping DXT5 are sampled.
    GlFeatureLimits compressed = GetParam().Limits;
    // Only the second device is made with KeepDxt5; the fixture's device keeps the parameter's
    // limits.
    compressed.KeepDxt5 = true;
    Factory->SetFeatureLimits(compressed);
    D3DPRESENT_PARAMETERS p = Parameters();
    GraphicsDevice* second = nullptr;
    ASSERT_EQ(Factory->CreateDevice(0, D3DDEVTYPE_HAL, SdlWindow::Handle(Window), D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &p, &second),
              D3D_OK);
    // Put back at once, so only the second device is made with DXT5 kept compressed.
    Factory->SetFeatureLimits(GetParam().Limits);
    // Every case on both devices: the fixture's and the one that keeps DXT5 compressed.
    for (GlDevice* device : {Device, static_cast<GlDevice*>(second)})
        for (const Case& c : cases)
        {
            // A full mip chain is asked for; GenerateMipSubLevels below fills it from level 0 with
            // the linear filter.
            GraphicsTexture* texture = MakeTexture(device, 16, 16, *c.Pixels, c.Format, D3DUSAGE_AUTOGENMIPMAP);
            ASSERT_NE(texture, nullptr);
            texture->SetAutoGenFilterType(D3DTEXF_LINEAR);
            texture->GenerateMipSubLevels();
            device->BeginScene();
            // Magenta, so a pixel the quad missed fails clearly against grey or the solid colour.
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF00FFu, 1.0f, 0);
            Flat2D(device, D3DTA_TEXTURE);
            device->SetTexture(0, texture);
            device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
            // Edges at 9.5 and 11.5 cover pixel centres 10 and 11 on each axis: 2 x 2 pixels over
            // 16 x 16 texels, so the mip filter must reach the 2 x 2 level, where the checker has
            // become grey.
            Quad(device, ScreenX(-0.5f + 10), ScreenY(-0.5f + 10), ScreenX(1.5f + 10), ScreenY(1.5f + 10), 0xFFFFFFFFu);
            device->SetTexture(0, nullptr);
            device->EndScene();
            std::vector<DWORD> pixels;
            // Read through the device that drew, since Pixels reads only the fixture's device.
            ASSERT_TRUE(device->ReadSurface(device->BackBuffer(), &pixels, nullptr, nullptr));
            EXPECT_TRUE(Near(At(pixels, 10, 10), c.Expected, c.Tolerance))
                << "format " << c.Format << (device == Device ? "" : ", kept compressed");
            texture->Release();
        }
    // The second device's GL errors are checked here, as TearDown checks only Device.
    EXPECT_EQ(static_cast<GlDevice*>(second)->TakeGlError(), 0u);
    second->Release();
}

TEST_P(GlDeviceTest, MipLevelsAreTheMeansOfTheLevelAboveAndFollowANewUpload)
{
    // A 4 x 2 texture: level 1 (2 x 1) holds the rounded means of the 2 x 2 blocks of level 0 as stored, level
    // 2 (1 x 1) the mean of those; a second upload of other pixels remakes the chain, and a
    // GenerateMipSubLevels after it changes nothing. DXT5 levels are compressed again, so they are compared
    // within the error of 5- and 6-bit end colours.
    auto levelPixels = [&](GraphicsTexture* texture, int level, UINT count) {
        std::vector<DWORD> pixels(count);
        GLint previous = 0;
        // The binding is saved and put back around the direct GL reads, so whatever the device had
        // bound is bound again afterwards.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, static_cast<GlTexture*>(texture)->GlName());
        // GL_BGRA with unsigned bytes writes B, G, R, A in memory, which on a little-endian
        // machine is the ARGB word the test compares.
        glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        return pixels;
    };
    // Per byte, alpha included: the four values plus 2, divided by 4, which rounds the mean.
    auto mean = [](DWORD a, DWORD b, DWORD c, DWORD d) {
        DWORD result = 0;
        for (int shift = 0; shift < 32; shift += 8)
            result |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF) + ((c >> shift) & 0xFF) +
                        ((d >> shift) & 0xFF) + 2) / 4) << shift;
        return result;
    };
    const std::vector<DWORD> first = {0xFF000000u, 0xFF040404u, 0xFF808080u, 0xFFFFFFFFu,
                                      0xFF000000u, 0xFF030303u, 0xFF808080u, 0xFF000000u};
    const std::vector<DWORD> second(8, 0xFF2080C0u);
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_DXT5})
    {
        SCOPED_TRACE(format == D3DFMT_DXT5 ? "DXT5" : "A8R8G8B8");
        // A8R8G8B8 levels must match exactly; recompressed DXT5 levels may differ by 8 per
        // channel.
        const int tolerance = format == D3DFMT_DXT5 ? 8 : 0;
        GraphicsTexture* texture = MakeTexture(Device, 4, 2, first, format, D3DUSAGE_AUTOGENMIPMAP);
        ASSERT_NE(texture, nullptr);
        // The texture must have mip levels at all before their contents are compared.
        ASSERT_TRUE(static_cast<GlTexture*>(texture)->HasMips());
        texture->GenerateMipSubLevels();
        // For DXT5, level 0 holds the decoded compressed colours, not the words uploaded, so the
        // expected means come from what is stored.
        const std::vector<DWORD> stored = texture->ReadPixels();  // level 0 as the texture holds it
        ASSERT_EQ(stored.size(), 8u);
        const DWORD left = mean(stored[0], stored[1], stored[4], stored[5]);
        const DWORD right = mean(stored[2], stored[3], stored[6], stored[7]);
        if (format == D3DFMT_A8R8G8B8)
        {
            EXPECT_EQ(left, 0xFF020202u);   // (0 + 4 + 0 + 3 + 2) / 4
            EXPECT_EQ(right, 0xFF808080u);  // (128 + 255 + 128 + 0 + 2) / 4
        }
        // Level 1 of a 4 x 2 texture is 2 x 1: one texel for each of the left and right 2 x 2
        // blocks.
        const std::vector<DWORD> level1 = levelPixels(texture, 1, 2);
        EXPECT_TRUE(Near(level1[0], left, tolerance));
        EXPECT_TRUE(Near(level1[1], right, tolerance));
        // The one row of level 1 stands for both rows of the block.
        EXPECT_TRUE(Near(levelPixels(texture, 2, 1)[0], mean(left, right, left, right), tolerance + 2));

        GraphicsSurface* surface = nullptr;
        texture->GetSurfaceLevel(0, &surface);
        const RECT rect = {0, 0, 4, 2};
        // A second upload of level 0 with a pitch of 16 bytes (4 pixels of 4 bytes); levels 1 and
        // 2 must then show the new solid colour rather than the old means.
        D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, second.data(), D3DFMT_A8R8G8B8, 16, nullptr, &rect,
                                  D3DX_FILTER_NONE, 0);
        surface->Release();
        texture->GenerateMipSubLevels();
        EXPECT_TRUE(Near(levelPixels(texture, 1, 2)[1], 0xFF2080C0u, tolerance));
        EXPECT_TRUE(Near(levelPixels(texture, 2, 1)[0], 0xFF2080C0u, tolerance));
        texture->Release();
    }
}

TEST_P(GlDeviceTest, MipLevelsOfOddSizesTakeTheirLastRowAndColumn)
{
    // Grey textures of odd sizes (the levels are half as wide and high, rounded down): each texel of a level
    // is the rounded mean of its 2 x 2 block of the level above, and on an odd side the last block also takes
    // the last row or column, so none is lost. The means below are worked out by hand.
    struct Case
    {
        UINT Width, Height;
        std::vector<int> Level0;
        std::vector<std::vector<int>> Levels;  // level 1, 2, ... top row first
    } cases[] = {
        // 5 x 3 -> 2 x 1: columns 0-1 and 2-4 over rows 0-2, (330 / 6, 720 / 9); then 1 x 1: 135 / 2 rounded up.
        {5, 3, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140}, {{55, 80}, {68}}},
        // 7 x 1 -> 3 x 1: columns 0-1, 2-3 and 4-6; then 1 x 1: 130 / 3.
        {7, 1, {0, 10, 20, 30, 40, 50, 210}, {{5, 25, 100}, {43}}},
        // 3 x 3 -> 1 x 1: all nine.
        {3, 3, {0, 30, 60, 90, 120, 150, 180, 210, 240}, {{120}}},
        // 1 x 3 -> 1 x 1: the one column's three rows.
        {1, 3, {0, 100, 200}, {{100}}},
    };
    // The value in red, green and blue with full alpha: 55 gives 55 in each channel.
    auto grey = [](int value) { return 0xFF000000u | DWORD(value) * 0x010101u; };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
        std::vector<DWORD> pixels;
        for (int value : c.Level0)
            pixels.push_back(grey(value));
        GraphicsTexture* texture = MakeTexture(Device, c.Width, c.Height, pixels, D3DFMT_A8R8G8B8,
                                               D3DUSAGE_AUTOGENMIPMAP);
        ASSERT_NE(texture, nullptr);
        texture->GenerateMipSubLevels();
        GLint previous = 0;
        // Saved and put back around the GL queries, as in the test above.
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(GL_TEXTURE_2D, static_cast<GlTexture*>(texture)->GlName());
        GLint top = -1;
        // GL_TEXTURE_MAX_LEVEL is the index of the last level: 2 for 5 x 3 and 7 x 1, 1 for 3 x 3
        // and 1 x 3.
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &top);
        EXPECT_EQ(top, GLint(c.Levels.size()));
        for (std::size_t level = 0; level < c.Levels.size(); ++level)
        {
            std::vector<DWORD> got(c.Levels[level].size());
            // Levels[level] holds level level + 1, since level 0 is the upload itself.
            glGetTexImage(GL_TEXTURE_2D, GLint(level + 1), GL_BGRA, GL_UNSIGNED_BYTE, got.data());
            for (std::size_t i = 0; i < got.size(); ++i)
                EXPECT_TRUE(Near(got[i], grey(c.Levels[level][i]), 0)) << "level " << level + 1 << ", texel " << i;
        }
        glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        texture->Release();
    }
}

TEST_P(GlDeviceTest, WithoutProgramsShaderVersionsAreZeroAndShadersFail)
{
    GlDirect3D* weak = new GlDirect3D();
    // Limits for this factory only; the fixture's factory and device are left as they were.
    weak->SetFeatureLimits(GlFeatureLimits{false, false, false, true});
    D3DCAPS9 caps = {};
    ASSERT_EQ(weak->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The low 16 bits of a Direct3D shader version hold the major and minor numbers; 0 there means
    // no shader model.
    EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0u);
    EXPECT_EQ(caps.PixelShaderVersion & 0xFFFF, 0u);

    // A second device on the same window, with its own context; both keep working.
    D3DPRESENT_PARAMETERS p = Parameters();
    GraphicsDevice* made = nullptr;
    // Behaviour flags 0, on the same window as the fixture's device, which stays alive.
    ASSERT_EQ(weak->CreateDevice(0, D3DDEVTYPE_HAL, SdlWindow::Handle(Window), 0, &p, &made), D3D_OK)
        << weak->FailureText();
    GlDevice* second = static_cast<GlDevice*>(made);
    ASSERT_EQ(second->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0u);
    // Tokens for the transform shader, assembled here without the EXPECT that Assemble adds.
    const std::vector<DWORD> tokens = [] {
        std::vector<DWORD> t;
        std::string error;
        AssembleShader(TransformShader, std::strlen(TransformShader), &t, &error);
        return t;
    }();
    VertexShader* shader = nullptr;
    // With no shader support the device refuses the shader with D3DERR_INVALIDCALL and writes
    // null.
    EXPECT_EQ(second->CreateVertexShader(tokens.data(), &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    second->BeginScene();
    second->Clear(0, nullptr, D3DCLEAR_TARGET, Black, 1.0f, 0);
    Flat2D(second);
    Quad(second, -1, 1, 1, -1, 0xFF00FF00u);
    second->EndScene();
    std::vector<DWORD> pixels;
    ASSERT_TRUE(second->ReadSurface(second->BackBuffer(), &pixels, nullptr, nullptr));
    EXPECT_TRUE(Near(At(pixels, 16, 16), 0xFF00FF00u, 0));

    // The fixture's device still draws after the second device's work: each keeps its own context.
    Run([&](GraphicsDevice* d) {
        Flat2D(d);
        Quad(d, -1, 1, 1, -1, 0xFFFF0000u);
    });
    EXPECT_TRUE(Near(At(Pixels(), 16, 16), 0xFFFF0000u, 0));
    second->Release();
    weak->Release();
}

TEST_P(GlDeviceTest, CapsAndIdentifierComeFromTheDriver)
{
    D3DCAPS9 caps = {};
    ASSERT_EQ(Device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.DeviceType, D3DDEVTYPE_HAL);
    // Shader model 2 for both stages, the pixel shader exactly 2.0.
    EXPECT_EQ(D3DSHADER_VERSION_MAJOR(caps.VertexShaderVersion), 2u);
    EXPECT_EQ(D3DSHADER_VERSION_MAJOR(caps.PixelShaderVersion), 2u);
    EXPECT_EQ(D3DSHADER_VERSION_MINOR(caps.PixelShaderVersion), 0u);
    // 8 lights, more than the slots 0 to 5 the lighting tests use.
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_GE(caps.MaxTextureWidth, 1024u);
    EXPECT_GE(caps.MaxTextureBlendStages, 3u);
    D3DCAPS9 factoryCaps = {};
    ASSERT_EQ(Factory->GetDeviceCaps(0, D3DDEVTYPE_HAL, &factoryCaps), D3D_OK);
    // The factory's caps, asked without a device, give the same pixel shader version as the
    // device's own.
    EXPECT_EQ(factoryCaps.PixelShaderVersion, caps.PixelShaderVersion);

    D3DADAPTER_IDENTIFIER9 id = {};
    ASSERT_EQ(Factory->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_GT(std::strlen(id.Description), 0u);  // the renderer string, e.g. "llvmpipe (LLVM ...)"
    EXPECT_GT(std::strlen(id.Driver), 0u);       // the version string, e.g. "4.5 (Compatibility Profile) Mesa"
    // atof reads the leading number of the driver's version string and stops at the first
    // character that is not part of it.
    EXPECT_GE(std::atof(id.Driver), 2.1);
    D3DDISPLAYMODE mode = {};
    ASSERT_EQ(Factory->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_GT(mode.Width, 0u);
    // The desktop mode is reported in the back buffer format the tests use.
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
}

TEST_P(GlDeviceTest, ResetResizesTheBackBufferAndKeepsDrawing)
{
    D3DPRESENT_PARAMETERS p = Parameters(48, 24);
    // Only the back buffer becomes 48 x 24; the window stays 32 x 32.
    ASSERT_EQ(Device->Reset(&p), D3D_OK);
    EXPECT_EQ(Device->BackBuffer()->Desc.Width, 48u);
    Device->BeginScene();
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 1.0f, 0);
    Device->EndScene();
    std::vector<DWORD> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(Device->ReadSurface(Device->BackBuffer(), &pixels, &w, &h));
    EXPECT_EQ(w, 48u);
    EXPECT_EQ(h, 24u);
    // Index 47 + 23 x 48 = 1151 is the last pixel, so the clear reached the whole new size.
    EXPECT_TRUE(Near(pixels.at(47 + 23 * 48), 0xFF102030u, 0));

    // The 48 x 24 picture fills the 32 x 32 window, scaled: left half red, right half blue.
    Device->BeginScene();
    // The left and right halves of the 48-wide buffer.
    const D3DRECT left = {0, 0, 24, 24}, right = {24, 0, 48, 24};
    Device->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    Device->Clear(1, &right, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    Device->EndScene();
    std::vector<DWORD> window;
    int ww = 0, wh = 0;
    // Read at the window's 32 x 32: 24 of 48 buffer columns become 16 window columns, so x 3 and
    // 12 are red and x 20 and 28 blue, in any row.
    ASSERT_TRUE(Device->ReadWindow(&window, &ww, &wh));
    EXPECT_TRUE(Near(At(window, 3, 3), 0xFFFF0000u, 0));
    EXPECT_TRUE(Near(At(window, 12, 28), 0xFFFF0000u, 0));
    EXPECT_TRUE(Near(At(window, 20, 3), 0xFF0000FFu, 0));
    EXPECT_TRUE(Near(At(window, 28, 28), 0xFF0000FFu, 0));
    EXPECT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // Back to 32 x 32 with the default interval, which must give a swap interval of 1.
    p = Parameters();
    p.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    ASSERT_EQ(Device->Reset(&p), D3D_OK);
    EXPECT_EQ(Device->SwapInterval(), 1);
}

// The default interval waits for the display's refresh where the driver does not: a driver that refuses the swap
// interval (the software rasteriser on a virtual X server does) from the second present on, one that takes it
// once its frames have come faster than the rate allows (its swaps come back at once on the test's clock, which
// stands still during them).
// The immediate interval never waits, and neither does a device while waiting is switched off.
TEST_P(GlDeviceTest, TheDefaultIntervalWaitsForTheRefreshWhereTheDriverDoesNot)
{
    // A clock the test drives: time moves only where the loop adds to it, and the pacer's sleeps
    // are recorded on it.
    TestPaceClock clock;
    // Set on the pacer before the cases and cleared at the end, before TearDown releases the
    // device.
    Device->Pacer().SetClock(&clock);
    struct Case
    {
        const char* Name;
        UINT Interval;
        bool Allowed;
        bool Waits;
    } cases[] = {{"default", D3DPRESENT_INTERVAL_DEFAULT, true, true},
                 {"immediate", D3DPRESENT_INTERVAL_IMMEDIATE, true, false},
                 {"default, waiting switched off", D3DPRESENT_INTERVAL_DEFAULT, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        // Allows or forbids waiting in presents while this object lives, which is one case.
        PresentWaitsAllowed allowed(c.Allowed);
        D3DPRESENT_PARAMETERS p = Parameters();
        p.PresentationInterval = c.Interval;
        ASSERT_EQ(Device->Reset(&p), D3D_OK);
        // IMMEDIATE gives swap interval 0, DEFAULT gives 1.
        EXPECT_EQ(Device->SwapInterval(), c.Interval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
        // Waits counts over the device's whole life, so each case takes the difference.
        const unsigned long before = Device->Pacer().Waits();
        // Enough presents for frames a millisecond apart to come ExcessToPace periods sooner than the rate
        // allows, then some paced ones.
        const int frames = PresentPacer::ExcessToPace + 2 + 4;
        // ExcessToPace + 6 presents 1 ms apart on the test clock, far faster than a 60 Hz refresh
        // of about 16.7 ms.
        for (int frame = 0; frame < frames; ++frame)
        {
            Device->BeginScene();
            Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | DWORD(frame), 1.0f, 0);
            Device->EndScene();
            ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            // One millisecond in the pacer's microseconds, as Period is 1000000 / rate.
            clock.Time += 1000;
        }
        // No waits when the case must not wait; a wait on every present but the first when the
        // driver refused the swap interval; some waits, once the frames ran ahead of the rate,
        // when it took it.
        const unsigned long waits = Device->Pacer().Waits() - before;
        if (!c.Waits)
            EXPECT_EQ(waits, 0u);
        else if (!Device->SwapIntervalTaken())
            EXPECT_EQ(waits, unsigned(frames - 1));
        else
            EXPECT_GT(waits, 0u);
        if (c.Waits)
        {
            // One refresh apart: the rate of the mode the window is shown in, 60 Hz when it is not known.
            ASSERT_GE(clock.Sleeps.size(), 2u);
            EXPECT_EQ(clock.Sleeps[clock.Sleeps.size() - 1] - clock.Sleeps[clock.Sleeps.size() - 2],
                      Device->Pacer().Period());
            const int rate = Device->Context().RefreshRate();
            // 1000000 / 60 = 16666 microseconds when the mode's rate is 0 or less.
            EXPECT_EQ(Device->Pacer().Period(), 1000000 / (rate > 0 ? rate : 60));
        }
    }
    // Records in the test report whether the driver took the swap interval, which decides the
    // branch taken above.
    RecordProperty("SwapIntervalTaken", Device->SwapIntervalTaken() ? "yes" : "no");
    Device->Pacer().SetClock(nullptr);
}

// Runs with or without a display: a backend with no display fails with a clear reason and no crash.
TEST(GlDeviceNoDisplay, FailsClearlyWithoutADisplay)
{
    // Copies a variable's value, or gives null when it is unset, so each one can be put back
    // exactly, unset included.
    auto saved = [](const char* name) {
        const char* value = std::getenv(name);
        return value ? std::make_unique<std::string>(value) : nullptr;
    };
    const std::unique_ptr<std::string> display = saved("DISPLAY"), wayland = saved("WAYLAND_DISPLAY"),
                                       driver = saved("SDL_VIDEODRIVER");
    // With neither X nor Wayland named, SDL's x11 driver has no display to open.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    {
        // No video driver at all.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        GlDirect3D* factory = new GlDirect3D();
        D3DDISPLAYMODE mode = {};
        EXPECT_EQ(factory->GetAdapterDisplayMode(0, &mode), D3DERR_NOTAVAILABLE);
        EXPECT_NE(factory->FailureText().find("no display"), std::string::npos) << factory->FailureText();
        D3DCAPS9 caps = {};
        EXPECT_EQ(factory->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
        D3DPRESENT_PARAMETERS p = Parameters();
        // A non-null value beforehand shows that the refused creation writes null to the output.
        GraphicsDevice* device = reinterpret_cast<GraphicsDevice*>(1);
        // A null window is refused as an invalid call.
        EXPECT_EQ(factory->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &p, &device), D3DERR_INVALIDCALL);
        EXPECT_EQ(device, nullptr);
        factory->Release();
    }
    {
        // SDL's off-screen driver makes windows, but nothing would be seen: refused as no display.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // SDL_InitSubSystem returns 0 on success; where even the off-screen driver cannot start,
        // this part is passed over.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
        {
            // Hidden 16 x 16 OpenGL window; when SDL cannot make one, the factory is only made and
            // released.
            SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
            GlDirect3D* factory = new GlDirect3D();
            D3DPRESENT_PARAMETERS p = Parameters();
            GraphicsDevice* device = nullptr;
            if (window)
            {
                // A window exists but no display does: refused as not available, with the same
                // reason text.
                EXPECT_EQ(factory->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &p, &device), D3DERR_NOTAVAILABLE);
                EXPECT_EQ(device, nullptr);
                EXPECT_NE(factory->FailureText().find("no display"), std::string::npos) << factory->FailureText();
                SDL_DestroyWindow(window);
            }
            factory->Release();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }
    // Ends every SDL subsystem this test started before the environment is restored.
    SDL_Quit();

    if (display)
        setenv("DISPLAY", display->c_str(), 1);
    if (wayland)
        setenv("WAYLAND_DISPLAY", wayland->c_str(), 1);
    // SDL_VIDEODRIVER, set by this test, is unset again when it was unset before.
    if (driver)
        setenv("SDL_VIDEODRIVER", driver->c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

TEST_P(GlDeviceTest, DeviceOutlivingItsWindowFailsQuietly)
{
    // Closing the window destroys it before the renderer lets go of the device.
    GraphicsTexture* texture = MakeTexture(Device, 1, 1, {0xFFFFFFFFu});
    ASSERT_NE(texture, nullptr);
    // The window goes first, while the device and a texture on it still exist.
    EXPECT_TRUE(Windows->DestroyWindow(Window));
    EXPECT_TRUE(FAILED(Device->Present(nullptr, nullptr, nullptr, nullptr)));
    Device->BeginScene();
    EXPECT_TRUE(FAILED(Device->Clear(0, nullptr, D3DCLEAR_TARGET, Black, 1.0f, 0)));
    Flat2D(Device);
    // Three zeroed vertices: their content does not matter, since the draw must fail.
    EXPECT_TRUE(FAILED(Device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, std::vector<Vertex2D>(3).data(), sizeof(Vertex2D))));
    Device->EndScene();
    std::vector<DWORD> pixels;
    // Read-back fails as well, without ending the test.
    EXPECT_FALSE(Device->ReadSurface(Device->BackBuffer(), &pixels, nullptr, nullptr));
    Device->Release();
    // Released and nulled here, so TearDown neither releases it again nor asks it for a GL error.
    Device = nullptr;
    // The texture outlives its device and must still release quietly.
    texture->Release();
}

TEST_P(GlDeviceTest, WindowDestroyedByAnotherProgramFailsQuietly)
{
    // Another program destroys the window while the device draws on it: the X errors that brings do not end
    // the program; presents fail until the window system has closed the window, and the device goes cleanly.
    GraphicsTexture* texture = MakeTexture(Device, 1, 1, {0xFFFFFFFFu});
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // A separate X connection destroys the window while the device is still on it.
    ASSERT_TRUE(OtherXClient::DestroyWindow(SdlWindow::Handle(Window)));
    for (int frame = 0; frame < 3; ++frame)
    {
        Device->BeginScene();
        Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Black, 1.0f, 0);
        Device->EndScene();
        // Each of three presents fails without ending the program.
        EXPECT_TRUE(FAILED(Device->Present(nullptr, nullptr, nullptr, nullptr))) << frame;
    }
    // The window system now reports the window gone.
    EXPECT_TRUE(X11Windows::Gone(SdlWindow::Handle(Window)));
    std::vector<DWORD> pixels;
    EXPECT_FALSE(Device->ReadWindow(&pixels, nullptr, nullptr));
    WindowMessage message;
    // The loss reaches the program's queue as WM_CLOSE for this window.
    ASSERT_TRUE(Windows->PeekMessage(&message));
    EXPECT_EQ(message.message, WM_CLOSE);
    EXPECT_EQ(message.window, Window);
    Device->Release();
    Device = nullptr;
    texture->Release();
    // Destroying the window through SDL afterwards still succeeds.
    EXPECT_TRUE(Windows->DestroyWindow(Window));
}

TEST_P(GlDeviceTest, WindowOpensPresentsAndClosesCleanly)
{
    for (int frame = 0; frame < 3; ++frame)
    {
        Device->BeginScene();
        // A different clear each frame: blue 0, 40 and 80.
        Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u | DWORD(frame * 40), 1.0f, 0);
        Device->EndScene();
        ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    const RECT part = {0, 0, 16, 16};
    // A present of the 16 x 16 top-left part of the back buffer only.
    EXPECT_EQ(Device->Present(nullptr, &part, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3D_OK);
    Device->Release();
    // The device goes before the window here, the reverse of the two tests above.
    Device = nullptr;
    EXPECT_TRUE(Windows->DestroyWindow(Window));
}

namespace
{
// A glyph quad as the font makes it: a strip of two triangles, bottom left first.
void Strip(GraphicsDevice* device, float left, float top, float right, float bottom, D3DCOLOR colour)
{
    // Bottom-left, top-left, bottom-right, top-right: the strip's first triangle runs clockwise on
    // the screen, the opposite of Quad's fan, so both windings pass through the gathering.
    const Vertex2D v[4] = {{left, bottom, 1.0f, colour, 0, 1},
                           {left, top, 1.0f, colour, 0, 0},
                           {right, bottom, 1.0f, colour, 1, 1},
                           {right, top, 1.0f, colour, 1, 0}};
    device->SetFVF(Fvf2D);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex2D));
}

// Small overlapping blended quads, fans, strips and a list, with the states between them set and set back as
// every 2D draw does, a real change of blending and of texture between two quads, and a texture that is
// filled anew between two quads that use it.
void SmallDraws(GraphicsDevice* d, GraphicsTexture* pattern, GraphicsTexture* other, GraphicsTexture* refilled)
{
    Flat2D(d);
    // The stage multiplies texture by vertex colour in both colour and alpha, so texels and quad
    // colours both show in the blend.
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetTexture(0, pattern);
    // Six quads 0.2 apart and 0.5 wide, each overlapping the ones before it, so the order of
    // blending shows.
    for (int i = 0; i < 6; ++i)
    {
        const float x = -0.9f + 0.2f * float(i);
        // The colour steps by a fixed word per quad, giving each quad its own alpha and colour.
        Quad(d, x, 0.9f, x + 0.5f, 0.3f, 0x40FFFFFFu + DWORD(i) * 0x20103050u);
        // Set and set back, as a 2D draw leaves the states after itself.
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    // A real change of blend: the next quad adds onto the target.
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Quad(d, -0.6f, 0.5f, 0.1f, -0.2f, 0x80C08040u);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Quad(d, -0.2f, 0.4f, 0.5f, -0.3f, 0xA04080C0u);
    // A real change of texture for one quad, then back to the pattern.
    d->SetTexture(0, other);
    Quad(d, 0.0f, 0.2f, 0.8f, -0.5f, 0xC0FFFFFFu);
    d->SetTexture(0, pattern);
    // Eight strips 0.23 apart and 0.3 wide, overlapping as the quads do.
    for (int i = 0; i < 8; ++i)
    {
        const float x = -0.95f + 0.23f * float(i);
        Strip(d, x, -0.3f, x + 0.3f, -0.7f, 0xFF000000u + DWORD(i) * 0x00201C18u);
    }
    // Two separate triangles with a colour per corner; the FVF is still the one the strips set.
    const Vertex2D list[6] = {{-1.0f, -0.6f, 1.0f, 0x80FF0000u, 0, 0}, {-0.2f, -1.0f, 1.0f, 0x8000FF00u, 1, 1},
                              {-1.0f, -1.0f, 1.0f, 0x800000FFu, 0, 1}, {0.2f, -0.6f, 1.0f, 0xFFFFFF00u, 0, 0},
                              {1.0f, -0.6f, 1.0f, 0x40FFFFFFu, 1, 0},  {0.6f, -1.0f, 1.0f, 0xC000FFFFu, 1, 1}};
    d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, list, sizeof(Vertex2D));
    // The refilled texture: white in the upper quad, drawn before the texture turns blue.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetTexture(0, refilled);
    // x 0.6 to 1.0 and y 1.0 to 0.7 cover pixel columns 26 to 31 and rows 0 to 4, so (28, 1) shows
    // this quad.
    Quad(d, 0.6f, 1.0f, 1.0f, 0.7f, 0xFFFFFFFFu);
    GraphicsSurface* surface = nullptr;
    refilled->GetSurfaceLevel(0, &surface);
    const DWORD blue = 0xFF0000FFu;
    const RECT rect = {0, 0, 1, 1};
    // The refill comes between two draws of the texture: a gathered draw still waiting must be
    // drawn before the texture changes, or the quad above would show blue.
    D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, &blue, D3DFMT_A8R8G8B8, 4, nullptr, &rect, D3DX_FILTER_NONE, 0);
    surface->Release();
    // y 0.6 to 0.3 covers rows 7 to 11 ((1 - y) x 16 runs 6.4 to 11.2), so (28, 8) shows the new
    // blue.
    Quad(d, 0.6f, 0.6f, 1.0f, 0.3f, 0xFFFFFFFFu);
    d->SetTexture(0, nullptr);
}
}

TEST_P(GlDeviceTest, GatheredDrawsGiveThePixelsOfSeparateOnes)
{
    std::vector<DWORD> texels;
    // Sixteen half-transparent texels, stepping in colour by a fixed word.
    for (int i = 0; i < 16; ++i)
        texels.push_back(0x80000000u + DWORD(i) * 0x05100F0Bu);
    std::vector<DWORD> picture[2];
    unsigned long calls[2] = {};
    for (int separate = 0; separate < 2; ++separate)
    {
        // Gathering on for the first pass and off for the second; the textures are made anew for
        // each.
        Device->SetGathering(separate == 0);
        GraphicsTexture* pattern = MakeTexture(Device, 4, 4, texels);
        GraphicsTexture* other = MakeTexture(Device, 1, 1, {0xFF30E080u});
        GraphicsTexture* refilled = MakeTexture(Device, 1, 1, {0xFFFFFFFFu});
        ASSERT_TRUE(pattern && other && refilled);
        // Only the GL draw calls of this pass count.
        const unsigned long before = Device->GlDrawCalls();
        Device->BeginScene();
        Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040u, 1.0f, 0);
        SmallDraws(Device, pattern, other, refilled);
        Device->EndScene();
        picture[separate] = Pixels();
        calls[separate] = Device->GlDrawCalls() - before;
        pattern->Release();
        other->Release();
        refilled->Release();
    }
    ASSERT_EQ(picture[0].size(), picture[1].size());
    int differing = 0;
    for (std::size_t i = 0; i < picture[0].size(); ++i)
        differing += (picture[0][i] & 0xFFFFFF) != (picture[1][i] & 0xFFFFFF) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "pixels differ between gathered and separate draws";
    // Apart, each draw is one GL call: 9 quads, 8 strips, 1 list and 2 quads of the refilled
    // texture make 20.
    EXPECT_EQ(calls[1], 20u);
    // The gathered count is checked only where the driver has BGRA vertex arrays.
    if (!GetParam().Limits.NoBgraArrays)
    {
        EXPECT_LT(calls[0], 8u) << "the draws that share their states are gathered";
    }
    // The texture filled anew between two draws: the first shows the old white, the second the new blue.
    EXPECT_TRUE(Near(At(picture[0], 28, 1), 0xFFFFFFFFu, 0));
    EXPECT_TRUE(Near(At(picture[0], 28, 8), 0xFF0000FFu, 0));
}

TEST_P(GlDeviceTest, GatheredDrawsAreDrawnBeforeTargetChangesClearsAndReadsBack)
{
    GraphicsTexture* target = nullptr;
    ASSERT_EQ(Device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    GraphicsSurface* surface = nullptr;
    GraphicsSurface* back = nullptr;
    target->GetSurfaceLevel(0, &surface);
    Device->GetRenderTarget(0, &back);
    Device->BeginScene();
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Black, 1.0f, 0);
    Flat2D(Device);
    // Red into the upper-left quarter of the back buffer; switching the target next must draw it
    // first.
    Quad(Device, -1, 1, 0, 0, 0xFFFF0000u);  // upper left red, into the back buffer
    Device->SetRenderTarget(0, surface);
    Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    Quad(Device, -1, 1, 1, 0, 0xFF00FF00u);  // the target's upper half green
    std::vector<DWORD> own;
    // Reading the target back must first draw the green quad still waiting.
    ASSERT_TRUE(Device->ReadSurface(surface, &own, nullptr, nullptr));
    EXPECT_TRUE(Near(own.at(0), 0xFF00FF00u, 0));
    EXPECT_TRUE(Near(own.at(15 * 16), 0xFFFFFFFFu, 0));
    // Back to the back buffer for the remaining quads and clear.
    Device->SetRenderTarget(0, back);
    Quad(Device, 0, 0, 1, -1, 0xFF0000FFu);  // lower right blue
    // A clear of a rectangle after a draw that covers it: the draw comes first.
    Quad(Device, 0, 1, 1, 0, 0xFFFFFF00u);
    // The upper-right quarter, x 16 to 31 and y 0 to 15, cleared after the yellow quad that
    // covered it: the grey must win.
    const D3DRECT corner = {Size / 2, 0, Size, Size / 2};
    Device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
    Device->EndScene();
    const std::vector<DWORD> pixels = Pixels();
    // (4, 28) in the lower-left quarter was never drawn and keeps the black clear.
    EXPECT_TRUE(Near(At(pixels, 4, 4), 0xFFFF0000u, 0));
    EXPECT_TRUE(Near(At(pixels, 28, 28), 0xFF0000FFu, 0));
    EXPECT_TRUE(Near(At(pixels, 28, 4), 0xFF808080u, 0));
    EXPECT_TRUE(Near(At(pixels, 4, 28), Black, 0));
    surface->Release();
    back->Release();
    target->Release();
}

namespace
{
// Position, normal and colour, in the FVF's order; used by the lit quads that take their colour
// from the vertex.
struct LitVertex  // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE, 28 bytes
{
    float x, y, z, nx, ny, nz;
    D3DCOLOR colour;
};
static_assert(sizeof(LitVertex) == 28);

// The vertex layouts of the gathered draws: the 2D quad's, lit with the colour in the vertices, and lit
// without a vertex colour (the material's, as the models are).
enum class Layout
{
    // Quad's 24-byte vertex with colour and coordinates, drawn unlit by Flat2D.
    Flat,
    // LitVertex: a normal and a colour, no coordinates.
    LitColour,
    // ModelVertex: a normal and coordinates but no colour, so the material gives the colour.
    LitMaterial
};

// A quad at depth 0.5 facing the camera, as a fan of two triangles in the given layout.
void LayoutQuad(GraphicsDevice* d, Layout layout, float left, float top, float right, float bottom, D3DCOLOR colour)
{
    // Corner order as in Quad: top-left, bottom-left, bottom-right, top-right.
    const float corners[4][2] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    // Flat is Quad itself, at depth 0.5.
    if (layout == Layout::Flat)
    {
        Quad(d, left, top, right, bottom, colour, 0.5f);
        return;
    }
    if (layout == Layout::LitColour)
    {
        LitVertex v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = {corners[i][0], corners[i][1], 0.5f, 0.0f, 0.0f, -1.0f, colour};
        d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
        d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(LitVertex));
        return;
    }
    // The colour argument is not used here: these vertices have none.
    ModelVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {corners[i][0], corners[i][1], 0.5f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f};
    d->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(ModelVertex));
}

// The matrix into c0..c3, transposed for m4x4.
void SetTransposedConstants(GraphicsDevice* d, const D3DXMATRIX& m)
{
    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &m);
    d->SetVertexShaderConstantF(0, &transposed.m[0][0], 4);
}

// Everything the cases below change, set to where they start: no transform, no fog, no lighting (but one
// white light straight onto the quads and a white material ready), no shaders, the vertex colour alone.
void GatherBaseState(GraphicsDevice* d)
{
    // Also turns culling off, so the fans are drawn whatever their winding.
    Flat2D(d);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
        d->SetTransform(t, &identity);
    SetTransposedConstants(d, identity);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // Ambient light 0, so the lights and emissive colour are all that lights a vertex.
    d->SetRenderState(D3DRS_AMBIENT, 0);
    d->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    // Diffuse from the vertex colour and ambient from the material; a white light straight onto a
    // lit vertex-colour quad therefore gives its colour back unchanged, and vertices with no
    // colour take the white material.
    d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    d->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    D3DMATERIAL9 material = {};
    material.Diffuse = {1, 1, 1, 1};
    d->SetMaterial(&material);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    // Direction +z, into the scene: the quads' normals face -z, so N·L is 1.
    light.Direction = {0.0f, 0.0f, 1.0f};
    d->SetLight(0, &light);
    d->LightEnable(0, TRUE);
    // Light 1 off; one case turns it on.
    d->LightEnable(1, FALSE);
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    d->SetTexture(0, nullptr);
}
}

TEST_P(GlDeviceTest, GatheredDrawsAroundAStateChangeGiveThePixelsOfSeparateOnes)
{
    // Two overlapping quads, a change of state, two more quads: drawn gathered and each by itself, the
    // pictures are the same, the change shows on the last quad, and the draws on either side of the change
    // are gathered (on a driver with BGRA vertex arrays). The expected colours are worked out by hand from
    // the quads' colours (the last one is grey 128) and the changed state.
    const std::vector<DWORD> transformTokens = Assemble(TransformShader);
    // TransformShader with the colour multiplied by c4.
    const std::vector<DWORD> tintTokens = Assemble("vs_1_1\n"
                                                   "dcl_position v0\n"
                                                   "dcl_color v1\n"
                                                   "m4x4 oPos, v0, c0\n"
                                                   "mul oD0, v1, c4\n");
    const std::vector<DWORD> pixelTokens = Assemble("ps_2_0\n"
                                                    "dcl v0\n"
                                                    "mul r0, v0, c0\n"
                                                    "mov oC0, r0\n");
    VertexShader* transform = nullptr;
    VertexShader* tint = nullptr;
    PixelShader* pixel = nullptr;
    ASSERT_EQ(Device->CreateVertexShader(transformTokens.data(), &transform), D3D_OK) << Device->ShaderFailure();
    ASSERT_EQ(Device->CreateVertexShader(tintTokens.data(), &tint), D3D_OK) << Device->ShaderFailure();
    ASSERT_EQ(Device->CreatePixelShader(pixelTokens.data(), &pixel), D3D_OK) << Device->ShaderFailure();

    // moved is translated by (-0.2, -0.1); halved scales x and y by 0.5.
    D3DXMATRIX moved, halved;
    D3DXMatrixTranslation(&moved, -0.2f, -0.1f, 0.0f);
    D3DXMatrixIdentity(&halved);
    halved.m[0][0] = halved.m[1][1] = 0.5f;
    // warm scales red, green and blue by 1, 0.5 and 0.25: grey 128 becomes 0x80, 0x40, 0x20.
    const float white[4] = {1, 1, 1, 1}, warm[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    auto nothing = [](GraphicsDevice*) {};
    auto lit = [](GraphicsDevice* d) { d->SetRenderState(D3DRS_LIGHTING, TRUE); };
    auto material = [](GraphicsDevice* d, D3DCOLORVALUE diffuse, D3DCOLORVALUE emissive) {
        D3DMATERIAL9 m = {};
        m.Diffuse = diffuse;
        m.Emissive = emissive;
        d->SetMaterial(&m);
    };
    // Expected colours on grey 128: an emissive red of 0.25 adds 64 to red, 192 (0xC0); the
    // material's diffuse (0.25, 0.5, 1) in place of the vertex colour gives 64, 128, 255; the
    // material (0.5, 1, 0.25) gives 128, 255, 64.
    struct Case
    {
        const char* Name;
        // (26, 8) is clip (0.625, 0.5), inside the last quad at x 0.3 to 0.95, y 0.8 to 0.2; (19,
        // 13) is clip (0.1875, 0.1875), inside it only once it is moved to x 0.1 to 0.75, y 0.7 to
        // 0.1 or halved to x 0.15 to 0.475, y 0.4 to 0.1.
        Layout First, Second;
        std::function<void(GraphicsDevice*)> Prepare, Change;
        UINT X, Y;  // a pixel that the last quad covers after the change
        D3DCOLOR Expected;
        // Apart, each quad is one GL call, 4 in all; gathered, the two quads on either side of the
        // change share one call, giving 2, or 1 when nothing changed.
        unsigned long CallsApart, CallsGathered;
    };
    // The last quad covers (26, 8) where it is; moved by (-0.2, -0.1) or halved it covers (19, 13) instead.
    const Case cases[] = {
        {"nothing changed", Layout::Flat, Layout::Flat, nothing, nothing, 26, 8, 0xFF808080u, 4, 1},
        {"world moved", Layout::Flat, Layout::Flat, nothing,
         [&](GraphicsDevice* d) { d->SetTransform(D3DTS_WORLD, &moved); }, 19, 13, 0xFF808080u, 4, 2},
        {"view moved", Layout::Flat, Layout::Flat, nothing,
         [&](GraphicsDevice* d) { d->SetTransform(D3DTS_VIEW, &moved); }, 19, 13, 0xFF808080u, 4, 2},
        {"projection halved", Layout::Flat, Layout::Flat, nothing,
         [&](GraphicsDevice* d) { d->SetTransform(D3DTS_PROJECTION, &halved); }, 19, 13, 0xFF808080u, 4, 2},
        {"fog colour from blue to red, half way at depth 0.5", Layout::Flat, Layout::Flat,
         [](GraphicsDevice* d) {
             // Linear fog from 0 to 1 at depth 0.5 keeps half the grey and takes half the fog
             // colour: after the change red is 0.5 x 128 + 0.5 x 255 = 192 (0xC0), green and blue
             // 0.5 x 128 = 64 (0x40).
             d->SetRenderState(D3DRS_FOGENABLE, TRUE);
             d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
             d->SetRenderState(D3DRS_FOGSTART, FloatToDword(0.0f));
             d->SetRenderState(D3DRS_FOGEND, FloatToDword(1.0f));
             d->SetRenderState(D3DRS_FOGCOLOR, 0xFF0000FFu);
         },
         [](GraphicsDevice* d) { d->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000u); }, 26, 8, 0xFFC04040u, 4, 2},
        {"lit by the vertex colours, nothing changed", Layout::LitColour, Layout::LitColour, lit, nothing, 26, 8,
         0xFF808080u, 4, 1},
        {"lit by the vertex colours, light colour changed", Layout::LitColour, Layout::LitColour, lit,
         [](GraphicsDevice* d) {
             // A light of (1, 0.5, 0.25) on grey 128 gives 128, 64 and 32: 0xFF804020.
             D3DLIGHT9 light = {};
             light.Type = D3DLIGHT_DIRECTIONAL;
             light.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
             light.Direction = {0.0f, 0.0f, 1.0f};
             d->SetLight(0, &light);
         },
         26, 8, 0xFF804020u, 4, 2},
        {"lit by the vertex colours, a second light turned on", Layout::LitColour, Layout::LitColour, lit,
         [](GraphicsDevice* d) {
             // The second light adds 0.5 of blue: 128 x 1.5 = 192 in blue, giving 0xFF8080C0.
             D3DLIGHT9 light = {};
             light.Type = D3DLIGHT_DIRECTIONAL;
             light.Diffuse = {0.0f, 0.0f, 0.5f, 1.0f};
             light.Direction = {0.0f, 0.0f, 1.0f};
             d->SetLight(1, &light);
             d->LightEnable(1, TRUE);
         },
         26, 8, 0xFF8080C0u, 4, 2},
        {"lit by the vertex colours, view moved", Layout::LitColour, Layout::LitColour, lit,
         [&](GraphicsDevice* d) { d->SetTransform(D3DTS_VIEW, &moved); }, 19, 13, 0xFF808080u, 4, 2},
        {"lit by the vertex colours, material emissive changed", Layout::LitColour, Layout::LitColour, lit,
         [&](GraphicsDevice* d) { material(d, {1, 1, 1, 1}, {0.25f, 0.0f, 0.0f, 0.0f}); }, 26, 8, 0xFFC08080u, 4,
         2},
        {"lit, diffuse source from the vertex colour to the material", Layout::LitColour, Layout::LitColour,
         [&](GraphicsDevice* d) {
             // The material is set before the change, so only the switch of diffuse source differs
             // between the two pairs of quads.
             lit(d);
             material(d, {0.25f, 0.5f, 1.0f, 1.0f}, {0, 0, 0, 0});
         },
         [](GraphicsDevice* d) { d->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL); }, 26, 8,
         0xFF4080FFu, 4, 2},
        {"lit by the material, its diffuse colour changed", Layout::LitMaterial, Layout::LitMaterial, lit,
         [&](GraphicsDevice* d) { material(d, {0.5f, 1.0f, 0.25f, 1.0f}, {0, 0, 0, 0}); }, 26, 8, 0xFF80FF40u, 4,
         2},
        {"lit by the vertex colours, then one unlit quad, then lit by the same material", Layout::LitColour,
         Layout::LitMaterial, lit,
         [](GraphicsDevice* d) {
             // One unlit quad, a fifth GL call apart; gathered it splits the lit draws into 3
             // calls, and the last two quads take the white material from GatherBaseState.
             d->SetRenderState(D3DRS_LIGHTING, FALSE);
             Quad(d, -0.95f, -0.6f, -0.6f, -0.95f, 0xFF00FF00u, 0.5f);
             d->SetRenderState(D3DRS_LIGHTING, TRUE);
         },
         26, 8, 0xFFFFFFFFu, 5, 3},
        {"vertex shader constants moved", Layout::Flat, Layout::Flat,
         [&](GraphicsDevice* d) { d->SetVertexShader(transform); },
         [&](GraphicsDevice* d) { SetTransposedConstants(d, moved); }, 19, 13, 0xFF808080u, 4, 2},
        {"pixel shader constant changed", Layout::Flat, Layout::Flat,
         [&](GraphicsDevice* d) {
             // Multiplies the vertex colour by c0: white leaves grey 128 as it is, warm gives
             // 0xFF804020.
             d->SetPixelShader(pixel);
             d->SetPixelShaderConstantF(0, white, 1);
         },
         [&](GraphicsDevice* d) { d->SetPixelShaderConstantF(0, warm, 1); }, 26, 8, 0xFF804020u, 4, 2},
        {"vertex shader changed", Layout::Flat, Layout::Flat,
         [&](GraphicsDevice* d) {
             // c4 is set to warm before the change, so the tint shader turns grey 128 into
             // 0xFF804020.
             d->SetVertexShader(transform);
             d->SetVertexShaderConstantF(4, warm, 1);
         },
         [&](GraphicsDevice* d) { d->SetVertexShader(tint); }, 26, 8, 0xFF804020u, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.Name);
        std::vector<DWORD> picture[2];
        unsigned long calls[2] = {};
        for (int apart = 0; apart < 2; ++apart)
        {
            // Gathered first, then each draw by itself.
            Device->SetGathering(apart == 0);
            const unsigned long before = Device->GlDrawCalls();
            Device->BeginScene();
            Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Black, 1.0f, 0);
            // Both passes start from the same state.
            GatherBaseState(Device);
            c.Prepare(Device);
            LayoutQuad(Device, c.First, -0.9f, 0.8f, -0.1f, 0.0f, 0xFF4080C0u);
            LayoutQuad(Device, c.First, -0.5f, 0.4f, 0.3f, -0.4f, 0xFFC06020u);
            c.Change(Device);
            LayoutQuad(Device, c.Second, -0.1f, 0.0f, 0.7f, -0.8f, 0xFF40C080u);
            LayoutQuad(Device, c.Second, 0.3f, 0.8f, 0.95f, 0.2f, 0xFF808080u);
            // Everything back to base, so the next case's Prepare starts from the same state.
            GatherBaseState(Device);
            Device->EndScene();
            picture[apart] = Pixels();
            calls[apart] = Device->GlDrawCalls() - before;
        }
        ASSERT_EQ(picture[0].size(), picture[1].size());
        int differing = 0;
        for (std::size_t i = 0; i < picture[0].size(); ++i)
            differing += (picture[0][i] & 0xFFFFFF) != (picture[1][i] & 0xFFFFFF) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "pixels differ between gathered and separate draws";
        EXPECT_TRUE(Near(At(picture[0], c.X, c.Y), c.Expected)) << "the last quad after the change";
        // Drawn apart the count is exact on every driver.
        EXPECT_EQ(calls[1], c.CallsApart);
        if (!GetParam().Limits.NoBgraArrays)
        {
            EXPECT_EQ(calls[0], c.CallsGathered) << "draws gathered on either side of the change";
        }
    }
    // Gathering is left on when the test ends.
    Device->SetGathering(true);
    transform->Release();
    tint->Release();
    pixel->Release();
}

// Full screen on an X server without a window manager: SDL reports the desktop's size for the window, but the
// server leaves it at the size it was made with. The picture is scaled to the window as it really is, which
// another client reading the window sees whole: each corner shows its own quarter of the picture.
TEST(GlDeviceFullScreen, PresentFillsTheWindowAsTheServerHasIt)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display (DISPLAY is unset)";
    SdlWindow windows;
    windows.SetMessageBoxesToStderr(true);
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!windows.VideoReady() || !driver || std::strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "SDL video is not on X11 here";
    // Asks for a 640 x 480 full-screen mode at 32 bits per pixel; the flags name the fields that
    // are set.
    DisplayMode mode = {148, DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT, 32, 640, 480};
    ASSERT_EQ(windows.ChangeDisplaySettings(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    ASSERT_TRUE(windows.RegisterClass(WindowClass{"Ondrel Engine Class", &TestWindowProcedure}));
    WindowHandle window = windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 96, 64);
    ASSERT_NE(window, nullptr);
    windows.ShowWindow(window);
    // The device and the other X client both work on this SDL window.
    SDL_Window* native = SdlWindow::Handle(window);
    // Other tests' windows may lie over this one on the shared server: its own contents are read back.
    ASSERT_TRUE(OtherXClient::KeepContents(native)) << "the X server cannot keep a window's contents";
    // Another client's window over the screen's top-left 40 x 30, where this window was placed;
    // the read below must still give this window's own contents.
    ASSERT_TRUE(OtherXClient::CoverScreen(0, 0, 40, 30));

    GlDirect3D* factory = new GlDirect3D();
    D3DPRESENT_PARAMETERS p = Parameters();
    GraphicsDevice* made = nullptr;
    // The reason is copied out before the factory is released, then the test is skipped.
    if (FAILED(factory->CreateDevice(0, D3DDEVTYPE_HAL, native, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &made)))
    {
        const std::string why = factory->FailureText();
        factory->Release();
        GTEST_SKIP() << "no OpenGL device: " << why;
    }
    GlDevice* device = static_cast<GlDevice*>(made);
    const D3DCOLOR quarters[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};  // TL, TR, BL, BR
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, Black, 1.0f, 0);
    Flat2D(device);
    // Each quad covers one 16 x 16 quarter of the 32 x 32 back buffer, texel-aligned as in
    // TexelAlignedQuad.
    const float half = Size / 2.0f;
    Quad(device, ScreenX(-0.5f), ScreenY(-0.5f), ScreenX(half - 0.5f), ScreenY(half - 0.5f), quarters[0]);
    Quad(device, ScreenX(half - 0.5f), ScreenY(-0.5f), ScreenX(Size - 0.5f), ScreenY(half - 0.5f), quarters[1]);
    Quad(device, ScreenX(-0.5f), ScreenY(half - 0.5f), ScreenX(half - 0.5f), ScreenY(Size - 0.5f), quarters[2]);
    Quad(device, ScreenX(half - 0.5f), ScreenY(half - 0.5f), ScreenX(Size - 0.5f), ScreenY(Size - 0.5f), quarters[3]);
    device->EndScene();
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Waits for the X server to carry out the requests, so the other client reads the finished
    // picture.
    X11Windows::Sync();

    std::vector<std::uint32_t> shown;
    int width = 0, height = 0;
    ASSERT_TRUE(OtherXClient::ReadWindow(native, &shown, &width, &height));
    int reportedWidth = 0, reportedHeight = 0;
    // SDL's size is recorded beside the size the server really has, so a failure shows both.
    SDL_GL_GetDrawableSize(native, &reportedWidth, &reportedHeight);
    RecordProperty("ReportedSize", std::to_string(reportedWidth) + "x" + std::to_string(reportedHeight));
    RecordProperty("RealSize", std::to_string(width) + "x" + std::to_string(height));
    ASSERT_GT(width, 8);
    ASSERT_GT(height, 8);
    // One eighth in from each edge, well inside each quarter however the picture is scaled: for a
    // 96 x 64 window x is 12 or 83 and y 8 or 55.
    const int xs[2] = {width / 8, width - 1 - width / 8};
    const int ys[2] = {height / 8, height - 1 - height / 8};
    for (int corner = 0; corner < 4; ++corner)
    {
        // corner % 2 picks left or right and corner / 2 top or bottom, matching the order of
        // quarters.
        const int x = xs[corner % 2], y = ys[corner / 2];
        EXPECT_TRUE(Near(shown[size_t(y) * size_t(width) + size_t(x)], quarters[corner]))
            << "corner " << corner << " at " << x << "," << y << " of " << width << "x" << height
            << " (SDL reports " << reportedWidth << "x" << reportedHeight << ")";
    }
    // The device reads the window at the same size.
    std::vector<DWORD> read;
    int readWidth = 0, readHeight = 0;
    // The device's own read of the window must give the server's size, not SDL's.
    ASSERT_TRUE(device->ReadWindow(&read, &readWidth, &readHeight));
    EXPECT_EQ(readWidth, width);
    EXPECT_EQ(readHeight, height);

    device->Release();
    factory->Release();
    EXPECT_TRUE(windows.DestroyWindow(window));
}

// Each instance is named after its DriverCase, so test names end in Full or Weak.
INSTANTIATE_TEST_SUITE_P(Drivers, GlDeviceTest, ::testing::ValuesIn(Drivers),
                         [](const ::testing::TestParamInfo<DriverCase>& info) { return std::string(info.param.Name); });
