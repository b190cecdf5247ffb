// The renderer on the null recording device: start-up and its log, caps and shader level, default states,
// the transform stack, camera, present and lost-device recovery, error texts, the registries and the quads.
#include "engine/Renderer.h"

#include "engine/Font.h"
#include "engine/Log.h"
#include "engine/Model.h"
#include "engine/ModelInstance.h"
#include "engine/Orientation.h"
#include "engine/Settings.h"
#include "engine/Texture.h"
#include "platform/D3DX.h"
#include "tests/support/FileText.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/RendererHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Options = RendererHarness::Options;

// Returns a translation matrix by value, so it can be used in expressions and as a saved copy.
D3DMATRIX Translation(float x, float y, float z)
{
    D3DMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// Compares element by element and stops at the first element more than the tolerance apart.
bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b, float tolerance = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > tolerance)
                return false;
    return true;
}

// Relies on the engine's Matrix being laid out as the sixteen floats of a D3DMATRIX.
const D3DMATRIX& AsD3D(const Matrix& m)
{
    return *reinterpret_cast<const D3DMATRIX*>(&m);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Options with every default except the device profile the null factory reports.
Options WithProfile(const NullProfile& profile)
{
    Options options;
    options.Profile = profile;
    return options;
}

// ---------------------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------------------

TEST(RendererInit, LogsTheStartAndTheCapsInOrder)
{
    RendererHarness::Options options;
    options.ShortFolder = true;  // the data paths fit, whatever the checkout's folder
    RendererHarness h(options);
    ASSERT_TRUE(h.InitResult);
    const D3DCAPS9& caps = h.Graphics.Factory().Profile.Caps;
    auto n = [](DWORD v) { return std::to_string(v); };
    // The expected start of the log is built from the profile's caps. Note that the projected
    // bump-environment line is inverted: a set bit means "not supported".
    std::string expected = std::string("Init Direct3D 9...") + "\nAdapter\n" + " Driver:      " +
                           h.Render->AdapterDriver + "\n" + " Description: " + h.Render->AdapterDescription +
                           "\n" + "\nCurrent Device Caps: \n" + "-Max Active Lights:" + n(caps.MaxActiveLights) +
                           "\n" + "-Texture Caps:\n" + "  Alpha Textures: " +
                           ((caps.TextureCaps & D3DPTEXTURECAPS_ALPHA) ? "supported" : "not supported") + "\n" +
                           "  Cubemaps: " +
                           ((caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) ? "supported" : "not supported") + "\n" +
                           "  Projected bump-environment loopkup operation: " +
                           ((caps.TextureCaps & D3DPTEXTURECAPS_NOPROJECTEDBUMPENV) ? "not supported" : "supported") +
                           "\n" + "  Blend Stages:" + n(caps.MaxTextureBlendStages) + "\n" + "  Texture Size:" +
                           n(caps.MaxTextureWidth) + "x" + n(caps.MaxTextureHeight) + "\n";
    const std::string log = ImageFiles::LogText();
    // Only the prefix is compared, because the shader, blend-matrix and optional anisotropy lines
    // follow it.
    EXPECT_EQ(log.substr(0, expected.size()), expected);
    EXPECT_TRUE(Contains(log, "-Vertex Shader: 2.0\n-Pixel Shader: 2.0\n-MaxVertexBlendMatrices: "));
    // The anisotropy lines are written only when the raster caps report anisotropic filtering.
    if (caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) {
        EXPECT_TRUE(Contains(log, "  Antisotropic Filter: supported\n  Maximum Anisotropic Filter: " +
                                      n(caps.MaxAnisotropy) + "x\n"));
    }
    // The default profile is a hardware device, so no software-device warning appears.
    EXPECT_FALSE(Contains(log, "Warnung"));
    // The dummy texture and the font are loaded before the end line.
    const std::size_t dummy = log.find("Loading 2D Texture :");
    const std::size_t end = log.find("\nDirect3D 9  Initiated!\n\n");
    ASSERT_NE(dummy, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(dummy, end);
    // The end line is the very last text written, so nothing is logged after Init finishes.
    EXPECT_EQ(end + std::strlen("\nDirect3D 9  Initiated!\n\n"), log.size());
    EXPECT_TRUE(Contains(log, std::string(h.Render->TextureDirectory) + "dummy.bmp\n"));
    EXPECT_TRUE(Contains(log, std::string(h.Render->TextureDirectory) + "font.bmp\n"));
    EXPECT_NE(h.Render->DummyTexture, nullptr);
    EXPECT_NE(h.Render->DummyTexture->DeviceTexture, nullptr);
    EXPECT_NE(h.Render->Font, nullptr);
    EXPECT_NE(h.Render->BackBuffer, nullptr);
}

TEST(RendererInit, DirectoriesAreTheUpperCasedWorkingFolder)
{
    ScratchFolder folder(ScratchPlace::Short);
    Renderer renderer;
    std::string upper = folder.Path();
    // Each char goes through unsigned char before toupper, so bytes above 127 are not passed as
    // negative values.
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // The directories use backslash separators and end with one, and the working folder is
    // upper-cased.
    EXPECT_EQ(std::string(renderer.BaseDirectory), upper + "\\");
    EXPECT_EQ(std::string(renderer.TextureDirectory), upper + "\\TEXTURES\\");
    EXPECT_EQ(std::string(renderer.ObjectDirectory), upper + "\\OBJECTS\\");
    // Paths built from them find the files of the working folder, in any letter case.
    ASSERT_TRUE(ImageFiles::WriteFile("Textures/Some.BMP", {1, 2, 3}));
    // The upper-case, backslash path is mapped back to the relative file as it is spelled on disk.
    EXPECT_EQ(renderer.FindDataFile((std::string(renderer.TextureDirectory) + "some.bmp").c_str()),
              "Textures/Some.BMP");
    // A path that climbs out of the working folder with "..", or an absolute path outside it,
    // gives an empty result.
    EXPECT_EQ(renderer.FindDataFile((std::string(renderer.TextureDirectory) + "..\\..\\x.bmp").c_str()), "");
    EXPECT_EQ(renderer.FindDataFile("/etc/passwd"), "");
}

TEST(RendererInit, WorkingFolderTooLongForTheDirectoriesReadsDataRelativeToIt)
{
    ScratchFolder folder;
    // Deep enough that folder + "OBJECTS\\" no longer fits in 256 characters.
    std::string deep = folder.Path();
    // Each step adds 41 characters until the path holds at least 300.
    while (deep.size() < 300) {
        deep += "/" + std::string(40, 'd');
        ::mkdir(deep.c_str(), 0755);  // may be left from an earlier run
    }
    // Changing into the deep folder is what makes the working folder too long for the directory
    // buffers.
    ASSERT_EQ(::chdir(deep.c_str()), 0);
    LogRestart();
    ASSERT_TRUE(ImageFiles::WriteFile("textures/dummy.bmp", ImageFiles::Bmp24(1, 1, {0xFFFFFFFFu})));
    {
        Renderer renderer;
        // The paths still count as valid, because the directories fall back to ones relative to
        // the working folder.
        EXPECT_TRUE(renderer.DataPathsValid);
        EXPECT_STREQ(renderer.BaseDirectory, "");
        EXPECT_STREQ(renderer.TextureDirectory, "TEXTURES\\");
        EXPECT_STREQ(renderer.ObjectDirectory, "OBJECTS\\");
        EXPECT_EQ(renderer.FindDataFile((std::string(renderer.TextureDirectory) + "DUMMY.BMP").c_str()),
                  "textures/dummy.bmp");
        // The relative fallback still refuses a path that climbs out of the working folder.
        EXPECT_EQ(renderer.FindDataFile("TEXTURES\\..\\..\\x.bmp"), "");
    }
    // One line says why.
    EXPECT_NE(LogText().find("Working folder too long for the data paths"), std::string::npos);
    // Work goes back to the scratch folder, and the log is restarted there, so later code runs in
    // the scratch folder again.
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    LogRestart();
}

// A constructed renderer before Init: no device, empty registries, default clip planes and a
// camera facing +z.
TEST(RendererInit, ConstructorDefaults)
{
    ScratchFolder folder;
    Renderer renderer;
    EXPECT_EQ(renderer.TransformDepth, 0);
    EXPECT_FLOAT_EQ(renderer.FarClip, 100.0f);
    EXPECT_FLOAT_EQ(renderer.NearClip, 0.1f);
    EXPECT_TRUE(renderer.TextureCompression);
    EXPECT_EQ(renderer.ShaderLevel, 0);
    EXPECT_EQ(renderer.Device, nullptr);
    EXPECT_EQ(renderer.TextureCount, 0);
    EXPECT_EQ(renderer.ModelCount, 0);
    ASSERT_NE(renderer.Camera, nullptr);
    EXPECT_FLOAT_EQ(renderer.Camera->forward.z, 1.0f);
    for (Texture* bound : renderer.BoundTextures)
        EXPECT_EQ(bound, nullptr);
}

// The first block installs no backend, so Init fails at the very first step and the log holds
// exactly two lines.
TEST(RendererInit, FailsWithoutABackendOrADevice)
{
    {
        ScratchFolder folder(ScratchPlace::Short);
        Renderer renderer;
        EXPECT_FALSE(renderer.Init(nullptr, nullptr));
        EXPECT_EQ(ImageFiles::LogText(), "Init Direct3D 9...\n  Direct3DCreate9 Error!\n");
        renderer.Release();
    }
    Options options;
    options.Init = false;
    options.ShortFolder = true;
    RendererHarness h(options);
    // Here the factory exists but device creation fails. The log then carries the text of
    // D3DERR_NOTAVAILABLE, and no device pointer is left behind.
    h.Graphics.Factory().FailCreateDevice = true;
    EXPECT_FALSE(h.Init());
    EXPECT_EQ(ImageFiles::LogText(), std::string("Init Direct3D 9...\nDirect3D CreateDevice Error! \n") +
                                         Renderer::ErrorText(D3DERR_NOTAVAILABLE) + "\n");
    EXPECT_EQ(h.Render->Device, nullptr);
}

TEST(RendererInit, ShaderLevelFollowsThePixelShaderVersion)
{
    struct Case {
        UINT major, minor;
        int level;
    };
    // Only exact versions map to a level. 1.0 to 1.3 give 1, 1.4 gives 2, 2.0 gives 3 and 3.0
    // gives 4; for example, 1.5, 2.1, 3.1, 0.9 and 4.0 all give 0.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 3, 1}, {1, 4, 2}, {1, 5, 0}, {2, 0, 3},
                          {2, 1, 0}, {3, 0, 4}, {3, 1, 0}, {4, 0, 0}, {0, 9, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor));
        // The vertex shader version is fixed at 1.1, so only the pixel shader version varies
        // between cases.
        RendererHarness h(WithProfile(NullProfile::WithShaders(1, 1, c.major, c.minor)));
        ASSERT_TRUE(h.InitResult);
        EXPECT_EQ(h.Render->ShaderLevel, c.level);
        EXPECT_EQ(h.Render->PixelShaderVersion[0], c.major);
        EXPECT_EQ(h.Render->PixelShaderVersion[1], c.minor);
        EXPECT_EQ(h.Render->VertexShaderVersion[0], 1);
        EXPECT_EQ(h.Render->VertexShaderVersion[1], 1);
        EXPECT_TRUE(Contains(ImageFiles::LogText(), "-Vertex Shader: 1.1\n-Pixel Shader: " + std::to_string(c.major) +
                                                        "." + std::to_string(c.minor) + "\n"));
    }
}

TEST(RendererInit, UnreadableCapsLeaveShaderLevelZero)
{
    Options options;
    options.Init = false;
    RendererHarness h(options);
    // Failing to read the caps does not fail Init. The caps section of the log is left empty, and
    // the shader level stays 0.
    h.Graphics.Factory().FailGetDeviceCaps = true;
    ASSERT_TRUE(h.Init());
    EXPECT_EQ(h.Render->ShaderLevel, 0);
    const std::string log = ImageFiles::LogText();
    EXPECT_TRUE(Contains(log, "\nCurrent Device Caps: \n\nDirect3D GetDeviceCaps Error! \n"));
    EXPECT_FALSE(Contains(log, "-Max Active Lights:"));
}

TEST(RendererInit, SoftwareDeviceIsWarnedAbout)
{
    NullProfile profile = NullProfile::Default();
    profile.Caps.DeviceType = D3DDEVTYPE_REF;  // 2: lowest bit clear
    RendererHarness h(WithProfile(profile));
    // In UTF-8, as the log is written.
    EXPECT_TRUE(Contains(ImageFiles::LogText(), " Warnung, Keine Hardwarebeschleunigung m\xC3\xB6glich!\n"));
}

TEST(RendererInit, AdapterStringsAreCutToTheirBuffers)
{
    NullProfile profile = NullProfile::Default();
    // Description gets no terminator, and Driver is 300 characters long. Both come out as 255
    // characters, the size of the renderer's buffers less one for the terminator.
    std::memset(profile.Identifier.Description, 'D', sizeof profile.Identifier.Description);  // no terminator
    std::memset(profile.Identifier.Driver, 'R', 300);
    profile.Identifier.Driver[300] = '\0';
    RendererHarness h(WithProfile(profile));
    ASSERT_TRUE(h.InitResult);
    EXPECT_EQ(std::strlen(h.Render->AdapterDescription), 255u);
    EXPECT_EQ(std::strlen(h.Render->AdapterDriver), 255u);
}

TEST(RendererInit, DefaultStatesProjectionAndPresentParameters)
{
    struct Case {
        int width, height;
        bool fullScreen, vsync;
        D3DSWAPEFFECT swap;
        UINT interval;
    };
    // Full screen uses FLIP and windowed uses DISCARD. IMMEDIATE is chosen only for full screen
    // without vsync; a window gets DEFAULT whatever vsync is.
    const Case cases[] = {
        {800, 600, false, false, D3DSWAPEFFECT_DISCARD, D3DPRESENT_INTERVAL_DEFAULT},
        {1024, 640, false, true, D3DSWAPEFFECT_DISCARD, D3DPRESENT_INTERVAL_DEFAULT},
        {800, 600, true, true, D3DSWAPEFFECT_FLIP, D3DPRESENT_INTERVAL_DEFAULT},
        {640, 480, true, false, D3DSWAPEFFECT_FLIP, D3DPRESENT_INTERVAL_IMMEDIATE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.fullScreen ? " full" : " window") + (c.vsync ? " vsync" : ""));
        Options options;
        options.Width = c.width;
        options.Height = c.height;
        options.FullScreen = c.fullScreen;
        options.VSync = c.vsync;
        RendererHarness h(options);
        ASSERT_TRUE(h.InitResult);
        const D3DPRESENT_PARAMETERS& p = h.Device()->PresentParameters();
        EXPECT_EQ(p.BackBufferWidth, UINT(c.width));
        EXPECT_EQ(p.BackBufferHeight, UINT(c.height));
        EXPECT_EQ(p.BackBufferFormat, h.Graphics.Factory().Profile.DisplayMode.Format);
        EXPECT_EQ(p.BackBufferCount, 1u);
        EXPECT_TRUE(p.EnableAutoDepthStencil);
        EXPECT_EQ(p.AutoDepthStencilFormat, D3DFMT_D24X8);
        EXPECT_EQ(p.Windowed != 0, !c.fullScreen);
        EXPECT_EQ(p.SwapEffect, c.swap);
        EXPECT_EQ(p.PresentationInterval, c.interval);

        const DeviceStateBlock& s = h.Device()->State();
        EXPECT_EQ(s.StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(s.StageState(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
        EXPECT_EQ(s.StageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
        EXPECT_EQ(s.StageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(s.StageState(0, D3DTSS_ALPHAARG1), D3DTA_TEXTURE);
        EXPECT_EQ(s.StageState(0, D3DTSS_ALPHAARG2), D3DTA_DIFFUSE);
        EXPECT_EQ(s.RenderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
        EXPECT_EQ(s.RenderState(D3DRS_LIGHTING), 0u);
        EXPECT_EQ(s.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
        EXPECT_EQ(s.RenderState(D3DRS_ZWRITEENABLE), 1u);
        EXPECT_EQ(s.RenderState(D3DRS_ALPHABLENDENABLE), 0u);

        // The aspect is 1.5 whatever the back-buffer size.
        D3DXMATRIX projection;
        // The field of view is a third of pi, and the planes match the constructor's NearClip of
        // 0.1 and FarClip of 100.
        D3DXMatrixPerspectiveFovLH(&projection, 3.14159265f / 3.0f, 1.5f, 0.1f, 100.0f);
        EXPECT_TRUE(SameMatrix(s.Transform(D3DTS_PROJECTION), projection));
        EXPECT_TRUE(SameMatrix(AsD3D(h.Render->Projection), projection));
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        EXPECT_TRUE(SameMatrix(s.Transform(D3DTS_WORLD), identity));
    }
}

TEST(RendererInit, SettingsAreReadOnlyWhenPresent)
{
    struct Case {
        const char* lines;
        bool compression, vsync;
    };
    // The fields start as TextureCompression on and VSync on (set by the engine before Init).
    const Case cases[] = {
        {"", true, true},
        {"TextureCompression=FALSE;", false, true},
        {"vsync=FALSE;", true, false},
        {"TEXTURECOMPRESSION=TRUE;\nVSync=TRUE;", true, true},
    };
    // Each case starts from a fresh harness and a fresh Settings, so no key carries over from an
    // earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Options options;
        options.Init = false;
        RendererHarness h(options);
        Settings settings("settings.cfg");
        std::string lines = c.lines;
        // The text is split at '\n', and each line is passed to ParseLine. &line[0] gives it a
        // writable buffer. An empty text passes no line, so both fields keep their start values.
        for (std::size_t start = 0; start < lines.size();) {
            std::size_t end = lines.find('\n', start);
            std::string line = lines.substr(start, end == std::string::npos ? std::string::npos : end - start);
            settings.ParseLine(&line[0]);
            start = end == std::string::npos ? lines.size() : end + 1;
        }
        // This matches what the engine does before Init, so that a missing VSync key leaves it on.
        h.Render->VSync = true;
        ASSERT_TRUE(h.Render->Init(nullptr, &settings));
        EXPECT_EQ(h.Render->TextureCompression, c.compression);
        EXPECT_EQ(h.Render->VSync, c.vsync);
    }
}

// After Release, the registries are empty, the pointers are null, the device's textures are freed,
// and the device is released once.
TEST(RendererInit, ReleaseFreesEverythingOnce)
{
    RendererHarness h;
    NullDevice* device = h.Device();
    // The extra reference keeps the null device alive after the renderer has released its own.
    device->AddRef();  // to look at it after the release
    TestImages::WritePattern("stone.bmp", 2, 2);
    h.Render->GetTexture("stone.bmp", true, true);
    // The instance is the caller's; the release frees the model it was made from.
    std::unique_ptr<ModelInstance> witch(h.Render->GetModel("witch.3do", 1.0f));
    // The log is restarted, so the exact comparison below sees only the lines written by Release.
    LogRestart();
    h.Render->Release();
    EXPECT_EQ(ImageFiles::LogText(), "Releasing Direct3D\n - Releasing 3D-Meshs:\n");
    EXPECT_EQ(h.Render->TextureCount, 0);
    EXPECT_EQ(h.Render->ModelCount, 0);
    EXPECT_EQ(h.Render->Device, nullptr);
    EXPECT_EQ(h.Render->Direct3D, nullptr);
    EXPECT_EQ(h.Render->Font, nullptr);
    EXPECT_EQ(h.Render->DummyTexture, nullptr);
    // Every texture was released; the device keeps only what is still bound to its stages.
    for (GraphicsResource* resource : device->Resources()) {
        bool bound = false;
        for (DWORD stage = 0; stage < SamplerCount; ++stage)
            bound = bound || device->BoundTexture(stage) == resource;
        EXPECT_TRUE(bound);
    }
    EXPECT_EQ(device->Release(), 1u);           // only the factory's reference is left
}

// ---------------------------------------------------------------------------------------------------------
// Transforms and camera
// ---------------------------------------------------------------------------------------------------------

TEST(RendererTransforms, StackIgnoresPushWhenFullAndPopWhenEmpty)
{
    RendererHarness h;
    Renderer& r = *h.Render;
    IDirect3DDevice9* device = r.Device;
    // The stack is filled to its 1024 entries, each push saving a view translated by i along x.
    for (int i = 0; i < Renderer::MaxTransforms; ++i) {
        D3DMATRIX m = Translation(float(i), 0, 0);
        device->SetTransform(D3DTS_VIEW, &m);
        r.PushTransform(D3DTS_VIEW);
    }
    EXPECT_EQ(r.TransformDepth, 1024);
    D3DMATRIX beyond = Translation(9999, 0, 0);
    device->SetTransform(D3DTS_VIEW, &beyond);
    // A push on a full stack does not even read the device's transform, so no GetTransform call is
    // added.
    const int before = h.Calls().Count(DeviceCall::GetTransform);
    r.PushTransform(D3DTS_VIEW);  // ignored
    EXPECT_EQ(r.TransformDepth, 1024);
    EXPECT_EQ(h.Calls().Count(DeviceCall::GetTransform), before);

    // The matching pop of the ignored push restores the last saved entry instead.
    r.PopTransform(D3DTS_VIEW);
    EXPECT_TRUE(SameMatrix(h.Device()->State().Transform(D3DTS_VIEW), Translation(1023, 0, 0)));
    // The remaining 1023 pops empty the stack, and the last of them restores translation 0.
    for (int i = 1022; i >= 0; --i)
        r.PopTransform(D3DTS_VIEW);
    EXPECT_EQ(r.TransformDepth, 0);
    EXPECT_TRUE(SameMatrix(h.Device()->State().Transform(D3DTS_VIEW), Translation(0, 0, 0)));

    // A pop on an empty stack makes no SetTransform call.
    const int sets = h.Calls().Count(DeviceCall::SetTransform);
    r.PopTransform(D3DTS_VIEW);  // empty: nothing
    EXPECT_EQ(r.TransformDepth, 0);
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTransform), sets);
}

// The saved matrices share a single stack, so popping in the reverse order of the pushes gives
// each state its own matrix back.
TEST(RendererTransforms, OneStackForAllStates)
{
    RendererHarness h;
    Renderer& r = *h.Render;
    D3DMATRIX view = Translation(1, 2, 3), projection = Translation(4, 5, 6);
    r.Device->SetTransform(D3DTS_VIEW, &view);
    r.Device->SetTransform(D3DTS_PROJECTION, &projection);
    r.PushTransform(D3DTS_VIEW);
    r.PushTransform(D3DTS_PROJECTION);
    D3DMATRIX other = Translation(7, 7, 7);
    r.Device->SetTransform(D3DTS_VIEW, &other);
    r.Device->SetTransform(D3DTS_PROJECTION, &other);
    r.PopTransform(D3DTS_PROJECTION);
    r.PopTransform(D3DTS_VIEW);
    EXPECT_TRUE(SameMatrix(h.Device()->State().Transform(D3DTS_VIEW), view));
    EXPECT_TRUE(SameMatrix(h.Device()->State().Transform(D3DTS_PROJECTION), projection));
}

TEST(RendererTransforms, TranslateViewAndCamera)
{
    RendererHarness h;
    Renderer& r = *h.Render;
    Orientation camera;
    camera.position.Set(10, 20, 30);
    camera.forward.Set(0, 0, 2);  // not unit: ApplyCamera orthonormalises the camera itself
    r.Camera = &camera;
    r.ApplyCamera();
    EXPECT_FLOAT_EQ(camera.forward.z, 1.0f);
    Matrix expected;
    camera.GetViewMatrix(&expected);
    const D3DMATRIX view = h.Device()->State().Transform(D3DTS_VIEW);
    EXPECT_TRUE(SameMatrix(view, AsD3D(expected)));

    // The translation is multiplied onto the view from the left through one MultiplyTransform
    // call, so the expected result is t × view.
    r.TranslateView(1, 2, 3, D3DTS_VIEW);
    D3DMATRIX t = Translation(1, 2, 3), product;
    D3DXMatrixMultiply(&product, &t, &view);
    EXPECT_TRUE(SameMatrix(h.Device()->State().Transform(D3DTS_VIEW), product));
    EXPECT_EQ(h.Calls().Count(DeviceCall::MultiplyTransform, D3DTS_VIEW), 1);
}

// ---------------------------------------------------------------------------------------------------------
// Present, lost device, reset
// ---------------------------------------------------------------------------------------------------------

TEST(RendererPresent, LostDeviceWaitsThenRebuildsTexturesAndTargets)
{
    RendererHarness h;
    Renderer& r = *h.Render;
    TestImages::WritePattern("wall.bmp", 4, 4);
    Texture* wall = r.GetTexture("wall.bmp", false, true);
    // A code-made texture with an empty name; its pixels are kept in memory, so a reset can upload
    // them again.
    Texture* made = r.GetTexture("", false, false);
    made->AllocatePixels(2, 1);
    made->Pixels[0] = 0x11223344u;
    made->Pixels[1] = 0x55667788u;
    ASSERT_TRUE(made->Create(D3DFORMAT(0)));
    ASSERT_TRUE(made->Upload());
    // A render target made by hand and added to the registry, so that the reset recreates it with
    // its size and usage.
    Texture* target = new Texture(&r);
    target->AllocatePixels(64, 32);
    ASSERT_TRUE(target->CreateRenderTarget());
    r.AddTexture(target);
    wall->Bind(1);
    ASSERT_EQ(r.BoundTextures[1], wall);

    // With 2, the first Present finds the device not yet resettable and the second resets it. With
    // 1, as in the tests below, the first Present resets it.
    h.Device()->LoseDevice(2);
    h.Calls().ClearCalls();
    r.Present(nullptr);  // lost, cannot be reset yet: nothing
    EXPECT_EQ(h.Calls().Count(DeviceCall::Reset), 0);
    EXPECT_FALSE(Contains(ImageFiles::LogText(), "RESET"));
    // While waiting, the binding cache is left alone.
    EXPECT_EQ(r.BoundTextures[1], wall);
    r.Present(nullptr);  // now it can be reset
    EXPECT_EQ(h.Calls().Count(DeviceCall::Reset), 1);
    const CallRecord* reset = h.Calls().Last(DeviceCall::Reset);
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->Result, D3D_OK);
    const std::string log = ImageFiles::LogText();
    EXPECT_TRUE(Contains(log, "\n RESET Direct 3D!!!! \n"));
    EXPECT_FALSE(Contains(log, "Reset call failed!"));
    EXPECT_EQ(h.Device()->TestCooperativeLevel(), D3D_OK);

    // Cache cleared; every texture has a new device texture with its kept pixels.
    for (Texture* bound : r.BoundTextures)
        EXPECT_EQ(bound, nullptr);
    for (Texture* t : {wall, made})
        ASSERT_NE(t->DeviceTexture, nullptr);
    // The wall texture is rebuilt from the kept pixels and holds the 4 × 4 pattern again.
    std::vector<DWORD> pixels = wall->DeviceTexture->ReadPixels();
    ASSERT_EQ(pixels.size(), 16u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pixels[std::size_t(y * 4 + x)], TestImages::Pattern(x, y));
    EXPECT_EQ(made->DeviceTexture->ReadPixels(), (std::vector<DWORD>{0x11223344u, 0x55667788u}));
    ASSERT_NE(target->DeviceTexture, nullptr);
    EXPECT_TRUE(target->IsRenderTarget);
    D3DSURFACE_DESC desc;
    target->DeviceTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Usage & D3DUSAGE_RENDERTARGET, D3DUSAGE_RENDERTARGET);
    EXPECT_EQ(desc.Width, 64u);
    // The back buffer is fetched again after the reset.
    EXPECT_NE(r.BackBuffer, nullptr);
    // Default states are back, and the next bind reaches the device again.
    EXPECT_EQ(h.Device()->State().RenderState(D3DRS_LIGHTING), 0u);
    // The reset cleared the cache, so binding the same texture again reaches the device with one
    // more SetTexture call.
    const int binds = h.Calls().Count(DeviceCall::SetTexture, 1);
    wall->Bind(1);
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTexture, 1), binds + 1);
    EXPECT_EQ(h.Device()->BoundTexture(1), wall->DeviceTexture);
}

// A render target still bound to a stage does not block the reset. The stage is empty afterwards,
// and a new bind sets the new device texture.
TEST(RendererPresent, RenderTargetStillBoundDoesNotBlockTheReset)
{
    RendererHarness h;
    Renderer& r = *h.Render;
    Texture* target = new Texture(&r);
    target->AllocatePixels(32, 32);
    ASSERT_TRUE(target->CreateRenderTarget());
    r.AddTexture(target);
    target->Bind(2);  // as the terrain leaves its shadow map on a stage
    ASSERT_EQ(h.Device()->BoundTexture(2), target->DeviceTexture);
    h.Device()->LoseDevice(1);
    r.Present(nullptr);
    EXPECT_FALSE(Contains(ImageFiles::LogText(), "Reset call failed!"));
    EXPECT_EQ(h.Device()->TestCooperativeLevel(), D3D_OK);
    ASSERT_NE(target->DeviceTexture, nullptr);
    EXPECT_EQ(h.Device()->BoundTexture(2), nullptr);
    target->Bind(2);
    EXPECT_EQ(h.Device()->BoundTexture(2), target->DeviceTexture);
}

// One failed reset is logged with its error text and with the cooperative level that followed,
// DEVICENOTRESET, and presenting still goes on.
TEST(RendererPresent, FailedResetIsLoggedAndTheRendererGoesOn)
{
    RendererHarness h;
    h.Device()->LoseDevice(1);
    h.Device()->FailReset(1);
    h.Render->Present(nullptr);
    const std::string log = ImageFiles::LogText();
    EXPECT_TRUE(Contains(log, std::string("Reset call failed! ") + Renderer::ErrorText(D3DERR_INVALIDCALL) + "\n"));
    EXPECT_TRUE(Contains(log, std::string("TestCooperativeLevel:") + Renderer::ErrorText(D3DERR_DEVICENOTRESET)));
    // The next present resets again and succeeds.
    h.Render->Present(nullptr);
    EXPECT_EQ(h.Device()->TestCooperativeLevel(), D3D_OK);
    EXPECT_NE(h.Render->DummyTexture->DeviceTexture, nullptr);
}

// A Present that succeeds makes no TestCooperativeLevel call, whether it presents the whole window
// or a rectangle.
TEST(RendererPresent, PresentsTheWholeWindowOrARectangle)
{
    RendererHarness h;
    h.Calls().ClearCalls();
    h.Render->Present(nullptr);
    const RECT part = {0, 0, 10, 10};
    h.Render->Present(&part);
    EXPECT_EQ(h.Calls().Count(DeviceCall::Present), 2);
    EXPECT_EQ(h.Calls().Count(DeviceCall::TestCooperativeLevel), 0);
}

TEST(RendererErrors, DocumentedTextsAndUnknownCodes)
{
    EXPECT_STREQ(Renderer::ErrorText(D3D_OK), "No error occurred.");
    EXPECT_STREQ(Renderer::ErrorText(E_INVALIDARG), "An invalid parameter was passed to the returning function.");
    EXPECT_STREQ(Renderer::ErrorText(E_FAIL), "An undetermined error occurred inside the Direct3D subsystem.");
    EXPECT_STREQ(Renderer::ErrorText(D3DERR_DEVICENOTRESET), "The device has been lost but can be reset at this time.");
    for (HRESULT code : {D3DOK_NOAUTOGEN, D3DERR_WRONGTEXTUREFORMAT, D3DERR_UNSUPPORTEDCOLOROPERATION,
                         D3DERR_UNSUPPORTEDCOLORARG, D3DERR_UNSUPPORTEDALPHAOPERATION, D3DERR_UNSUPPORTEDALPHAARG,
                         D3DERR_TOOMANYOPERATIONS, D3DERR_CONFLICTINGTEXTUREFILTER, D3DERR_UNSUPPORTEDFACTORVALUE,
                         D3DERR_CONFLICTINGRENDERSTATE, D3DERR_UNSUPPORTEDTEXTUREFILTER,
                         D3DERR_CONFLICTINGTEXTUREPALETTE, D3DERR_DRIVERINTERNALERROR, D3DERR_NOTFOUND,
                         D3DERR_MOREDATA, D3DERR_DEVICELOST, D3DERR_NOTAVAILABLE, D3DERR_OUTOFVIDEOMEMORY,
                         D3DERR_INVALIDDEVICE, D3DERR_INVALIDCALL, E_OUTOFMEMORY})
        EXPECT_STRNE(Renderer::ErrorText(code), "Unkown Error") << std::hex << code;
    // These codes have no text, so each gets the fixed fallback string.
    for (HRESULT code : {HRESULT(1), HRESULT(0x80004001u), MakeD3DResult(1), HRESULT(-1)})
        EXPECT_STREQ(Renderer::ErrorText(code), "Unkown Error") << std::hex << code;
}

// ---------------------------------------------------------------------------------------------------------
// Registries
// ---------------------------------------------------------------------------------------------------------

TEST(RendererRegistry, FileTexturesAreSharedWithoutRegardToCase)
{
    RendererHarness h;
    Renderer& r = *h.Render;
    TestImages::WritePattern("Stone.bmp", 2, 2);
    const int count = r.TextureCount;
    // The second request differs in letter case and in its second argument, yet gets the same
    // entry, and the name stays as first requested.
    Texture* a = r.GetTexture("stone.bmp", true, true);
    Texture* b = r.GetTexture("STONE.BMP", false, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(r.TextureCount, count + 1);
    EXPECT_STREQ(a->Name, "stone.bmp");
    // Code-made textures are never shared (but a request of a registered file name gets the file texture).
    Texture* c = r.GetTexture("chunk", true, false);
    Texture* d = r.GetTexture("chunk", true, false);
    EXPECT_NE(c, d);
    EXPECT_EQ(r.TextureCount, count + 3);
    EXPECT_EQ(c->DeviceTexture, nullptr);
    // A request for a registered file name gets the file texture, even when the third argument is
    // false.
    EXPECT_EQ(r.GetTexture("Stone.bmp", true, false), a);
    // A texture made elsewhere with a registered file name stays the caller's.
    Texture* mine = new Texture(&r);
    mine->SetName("STONE.bmp", false, false);
    r.AddTexture(mine);
    EXPECT_EQ(r.TextureCount, count + 3);
    delete mine;
    Texture* other = new Texture(&r);
    other->SetName("other.bmp", false, false);
    r.AddTexture(other);
    EXPECT_EQ(r.TextureCount, count + 4);
    EXPECT_EQ(r.Textures[r.TextureCount - 1], other);
}

TEST(RendererRegistry, ReleaseMovesTheLastEntryAndClearsTheBindings)
{
    RendererHarness h;
    Renderer& r = *h.Render;
    TestImages::WritePattern("one.bmp", 2, 2);
    TestImages::WritePattern("two.bmp", 2, 2);
    TestImages::WritePattern("three.bmp", 2, 2);
    Texture* one = r.GetTexture("one.bmp", false, true);
    r.GetTexture("two.bmp", false, true);
    Texture* three = r.GetTexture("three.bmp", false, true);
    // The released texture's slot is found first, so the test can see what moves into it.
    int index = -1;
    for (int i = 0; i < r.TextureCount; ++i)
        if (r.Textures[i] == one)
            index = i;
    ASSERT_GE(index, 0);
    const int count = r.TextureCount;
    one->Bind(2);
    ASSERT_EQ(r.BoundTextures[2], one);
    // Releasing moves the last entry, three, into the freed slot and clears the stage that held
    // the texture. Releasing a null pointer changes nothing.
    r.ReleaseTexture(one);
    EXPECT_EQ(r.TextureCount, count - 1);
    EXPECT_EQ(r.Textures[index], three);
    EXPECT_EQ(r.BoundTextures[2], nullptr);
    r.ReleaseTexture(nullptr);
    EXPECT_EQ(r.TextureCount, count - 1);
    // A new request loads the file again.
    Texture* again = r.GetTexture("one.bmp", false, true);
    EXPECT_NE(again->DeviceTexture, nullptr);
    EXPECT_EQ(r.TextureCount, count);
}

TEST(RendererRegistry, ModelsAreLoadedOncePerPathWithoutRegardToCase)
{
    RendererHarness h;
    Renderer& r = *h.Render;
    // Each request gives an instance of the caller's own.
    std::unique_ptr<ModelInstance> witch(r.GetModel("witch.3do", 1.0f));
    std::unique_ptr<ModelInstance> bigWitch(r.GetModel("WITCH.3DO", 2.0f));
    EXPECT_EQ(r.ModelCount, 1);
    // The stored path is the object directory followed by the name as first requested.
    EXPECT_EQ(std::string(r.Models[0]->Path), std::string(r.ObjectDirectory) + "witch.3do");
    std::unique_ptr<ModelInstance> ghost(r.GetModel("ghost.3do", 1.0f));
    EXPECT_EQ(r.ModelCount, 2);
    // A name too long for the model's path is not loaded.
    EXPECT_EQ(r.GetModel(std::string(600, 'x').c_str(), 1.0f), nullptr);
    EXPECT_EQ(r.ModelCount, 2);
}

// ---------------------------------------------------------------------------------------------------------
// 2D quads, sprites, billboards
// ---------------------------------------------------------------------------------------------------------

class RendererDrawing : public ::testing::Test {
protected:
    // The view is set to a known translation so that the tests can check that 2D draws restore it.
    // The call log is cleared so that only the draw's own calls are recorded.
    void SetUp() override
    {
        TestImages::WritePattern("quad.bmp", 4, 4);
        texture = h.Render->GetTexture("quad.bmp", false, true);
        ASSERT_NE(texture->DeviceTexture, nullptr);
        D3DMATRIX view = Translation(3, 4, 5);
        h.Render->Device->SetTransform(D3DTS_VIEW, &view);
        savedView = view;
        h.Calls().ClearCalls();
    }

    // The state left behind that every 2D draw shares.
    void ExpectRestored2D()
    {
        // After a 2D draw, depth testing and culling are back on, view and projection are
        // restored, no scene is left open, and the transform stack is empty.
        const DeviceStateBlock& s = h.Device()->State();
        EXPECT_EQ(s.RenderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
        EXPECT_EQ(s.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
        EXPECT_TRUE(SameMatrix(s.Transform(D3DTS_VIEW), savedView));
        EXPECT_TRUE(SameMatrix(s.Transform(D3DTS_PROJECTION), AsD3D(h.Render->Projection)));
        // Depth 0 shows that a draw made outside a scene opened its own scene and closed it again.
        EXPECT_EQ(h.Device()->SceneDepth(), 0);
        EXPECT_EQ(h.Render->TransformDepth, 0);
    }

    // A 2D draw is a two-triangle fan of 24-byte vertices. Offsets 0, 4 and 8 hold x, y and z,
    // offset 12 the diffuse colour, and offsets 16 and 20 u and v. It is drawn in clip space
    // through identity matrices, with depth and culling off.
    void ExpectDrawn2D(const DrawRecord& d)
    {
        EXPECT_EQ(d.Type, D3DPT_TRIANGLEFAN);
        EXPECT_EQ(d.PrimitiveCount, 2u);
        EXPECT_EQ(d.Stride, 24u);
        // Depth 1 is the draw's own scene, because SetUp left no scene open.
        EXPECT_EQ(d.SceneDepth, 1);
        EXPECT_EQ(d.State.Fvf(), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        EXPECT_EQ(d.State.RenderState(D3DRS_ZENABLE), DWORD(D3DZB_FALSE));
        EXPECT_EQ(d.State.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_NONE));
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        EXPECT_TRUE(SameMatrix(d.State.Transform(D3DTS_VIEW), identity));
        EXPECT_TRUE(SameMatrix(d.State.Transform(D3DTS_PROJECTION), identity));
        EXPECT_EQ(d.State.TextureId(0), DeviceTextureId(texture));
    }

    RendererHarness h;
    Texture* texture = nullptr;
    D3DMATRIX savedView;
};

TEST_F(RendererDrawing, QuadCoversItsRectangleAndRestoresStates)
{
    // The mirror addressing set here shows that Draw2DQuad forces clamp while drawing, whatever
    // was set before.
    h.Render->Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    h.Render->Draw2DQuad(-1.0f, 0.5f, 0.25f, -0.75f, texture, 0x80FF0000u);
    ASSERT_EQ(h.Calls().DrawCount(), 1);
    const DrawRecord& d = h.Calls().Draws[0];
    ExpectDrawn2D(d);
    EXPECT_EQ(d.State.SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(d.State.SamplerState(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
    // Corners in fan order: top-left, bottom-left, bottom-right, top-right, with uv (0,0), (0,1),
    // (1,1), (1,0) and z = 1.
    const float expected[4][5] = {{-1, 0.5f, 1, 0, 0}, {-1, -0.75f, 1, 0, 1}, {0.25f, -0.75f, 1, 1, 1},
                                  {0.25f, 0.5f, 1, 1, 0}};
    for (UINT v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(d.VertexFloat(v, 0), expected[v][0]);
        EXPECT_FLOAT_EQ(d.VertexFloat(v, 4), expected[v][1]);
        EXPECT_FLOAT_EQ(d.VertexFloat(v, 8), expected[v][2]);
        EXPECT_EQ(d.VertexDword(v, 12), 0x80FF0000u);
        EXPECT_FLOAT_EQ(d.VertexFloat(v, 16), expected[v][3]);
        EXPECT_FLOAT_EQ(d.VertexFloat(v, 20), expected[v][4]);
    }
    ExpectRestored2D();
    // Addressing is WRAP afterwards, whatever it was before.
    EXPECT_EQ(h.Device()->State().SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(h.Device()->State().SamplerState(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
}

TEST_F(RendererDrawing, QuadsInsideTheFramesSceneNest)
{
    h.Render->Device->BeginScene();
    h.Render->Draw2DQuad(-1, 1, 1, -1, texture, 0xFFFFFFFFu);
    h.Render->Device->EndScene();
    ASSERT_EQ(h.Calls().DrawCount(), 1);
    // Inside the frame's own scene the draw nests a second one, and its draw call still succeeds.
    EXPECT_EQ(h.Calls().Draws[0].SceneDepth, 2);
    EXPECT_EQ(h.Calls().Calls[std::size_t(h.Calls().Draws[0].CallIndex)].Result, D3D_OK);
}

TEST_F(RendererDrawing, SpriteStaysSquareAndLeavesAddressingAlone)
{
    h.Render->Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_MIRROR);
    h.Render->DrawSprite2D(0.25f, -0.5f, 0.1f, texture, 0xFF00FF00u, 0.0f);
    h.Render->DrawSprite2D(0.25f, -0.5f, 0.1f, texture, 0xFF00FF00u, 90.0f);
    ASSERT_EQ(h.Calls().DrawCount(), 2);
    const DrawRecord& flat = h.Calls().Draws[0];
    ExpectDrawn2D(flat);
    EXPECT_EQ(flat.State.SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_MIRROR));
    // The y half-extent is size × 4/3. With size 0.1, x runs from 0.15 to 0.35 and y from about
    // -0.633 to -0.367.
    const float k = 4.0f / 3.0f;
    const float corners[4][2] = {{0.15f, -0.5f + 0.1f * k}, {0.15f, -0.5f - 0.1f * k}, {0.35f, -0.5f - 0.1f * k},
                                 {0.35f, -0.5f + 0.1f * k}};
    for (UINT v = 0; v < 4; ++v) {
        EXPECT_NEAR(flat.VertexFloat(v, 0), corners[v][0], 1e-6f);
        EXPECT_NEAR(flat.VertexFloat(v, 4), corners[v][1], 1e-6f);
        EXPECT_FLOAT_EQ(flat.VertexFloat(v, 8), 1.0f);
    }
    // Turned by 90 degrees: the first corner (U - R) moves to a side, the sprite keeps its extent.
    const DrawRecord& turned = h.Calls().Draws[1];
    float minX = 9, maxX = -9, minY = 9, maxY = -9;
    for (UINT v = 0; v < 4; ++v) {
        minX = std::min(minX, turned.VertexFloat(v, 0));
        maxX = std::max(maxX, turned.VertexFloat(v, 0));
        minY = std::min(minY, turned.VertexFloat(v, 4));
        maxY = std::max(maxY, turned.VertexFloat(v, 4));
    }
    EXPECT_NEAR(maxX - minX, 0.2f, 1e-5f);
    // After the 90-degree turn the extents are unchanged, so the 4/3 scale is applied to y after
    // the rotation.
    EXPECT_NEAR(maxY - minY, 0.2f * k, 1e-5f);
    // U = (0, size, 0) turned by 90 degrees lies along x: corner 0 minus corner 1 is 2 U.
    const float ux = (turned.VertexFloat(0, 0) - turned.VertexFloat(1, 0)) / 2;
    const float uy = (turned.VertexFloat(0, 4) - turned.VertexFloat(1, 4)) / 2;
    EXPECT_NEAR(std::fabs(ux), 0.1f, 1e-5f);
    EXPECT_NEAR(uy, 0.0f, 1e-5f);
    ExpectRestored2D();
    // Unlike Draw2DQuad, a sprite leaves the sampler addressing as it found it.
    EXPECT_EQ(h.Device()->State().SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_MIRROR));
}

TEST_F(RendererDrawing, BillboardsFaceTheCameraWithinTheFarClip)
{
    Renderer& r = *h.Render;
    Orientation camera;
    camera.position.Set(1, 2, 3);
    r.Camera = &camera;
    h.Calls().ClearCalls();
    // Behind the camera: nothing at all, not even a state change.
    r.DrawBillboard(Vector(1, 2, 2.99f), 1.0f, texture, 0xFFFFFFFFu, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0.0f);
    r.DrawBillboard(Vector(1, 2, 3 + 100.01f), 1.0f, texture, 0xFFFFFFFFu, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0.0f);
    EXPECT_EQ(h.Calls().Calls.size(), 0u);

    // Exactly at the far clip distance: drawn.
    r.DrawBillboard(Vector(1, 2, 103), 0.5f, texture, 0xFF123456u, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0.0f);
    ASSERT_EQ(h.Calls().DrawCount(), 1);
    const DrawRecord& d = h.Calls().Draws[0];
    EXPECT_EQ(d.Type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(d.PrimitiveCount, 2u);
    EXPECT_EQ(d.Stride, 24u);
    EXPECT_EQ(d.State.RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(d.State.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
    EXPECT_EQ(d.State.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    // During the draw, depth writes are off and depth testing is on. Afterwards, writes are back
    // on and blending is off, but the blend factors stay as given.
    EXPECT_EQ(d.State.RenderState(D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(d.State.RenderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
    EXPECT_EQ(d.State.TextureId(0), DeviceTextureId(texture));
    // P + U - R, P + U + R, P - U + R, P - U - R with camera up (0,1,0) and right (1,0,0).
    const float corners[4][5] = {{0.5f, 2.5f, 103, 0, -1}, {1.5f, 2.5f, 103, 1, -1}, {1.5f, 1.5f, 103, 1, 0},
                                 {0.5f, 1.5f, 103, 0, 0}};
    for (UINT v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(d.VertexFloat(v, 0), corners[v][0]);
        EXPECT_FLOAT_EQ(d.VertexFloat(v, 4), corners[v][1]);
        EXPECT_FLOAT_EQ(d.VertexFloat(v, 8), corners[v][2]);
        EXPECT_FLOAT_EQ(d.VertexFloat(v, 16), corners[v][3]);
        EXPECT_FLOAT_EQ(d.VertexFloat(v, 20), corners[v][4]);
        EXPECT_EQ(d.VertexDword(v, 12), 0xFF123456u);
    }
    const DeviceStateBlock& s = h.Device()->State();
    EXPECT_EQ(s.RenderState(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(s.RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(s.RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(s.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
    EXPECT_EQ(h.Device()->SceneDepth(), 0);

    // Rolled by 90 degrees the quad is still a square of the same size; without a texture stage 0 is kept.
    h.Calls().ClearCalls();
    // With a null texture, no SetTexture call is made, and the roll is 90 degrees.
    r.DrawBillboard(Vector(1, 2, 13), 0.5f, nullptr, 0xFFFFFFFFu, D3DBLEND_ONE, D3DBLEND_ONE, 90.0f);
    ASSERT_EQ(h.Calls().DrawCount(), 1);
    EXPECT_EQ(h.Calls().Count(DeviceCall::SetTexture), 0);
    const DrawRecord& rolled = h.Calls().Draws[0];
    for (UINT v = 0; v < 4; ++v) {
        // Each corner stays 0.5 from the centre in both x and y, so the rolled quad is the same
        // square.
        EXPECT_NEAR(std::fabs(rolled.VertexFloat(v, 0) - 1.0f), 0.5f, 1e-5f);
        EXPECT_NEAR(std::fabs(rolled.VertexFloat(v, 4) - 2.0f), 0.5f, 1e-5f);
    }
    // Unrolled, corner 0 would be at (0.5, 2.5): the roll has moved it to a neighbouring corner.
    EXPECT_GT(std::fabs(rolled.VertexFloat(0, 0) - 0.5f) + std::fabs(rolled.VertexFloat(0, 4) - 2.5f), 0.9f);
}

} // namespace
