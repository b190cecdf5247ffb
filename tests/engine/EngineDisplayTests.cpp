// The engine on its real backends (SDL2 window, OpenGL, OpenAL on its null output): start-up with the
// start-up picture, 120 frames of a level with particles, the picture read back, and the settings written; the
// window on a small screen of its own, with and without a window manager and a panel, also while the screen's
// mode (Xorg's dummy driver) or its panel changes. Needs an X display (or Xvfb); scripts/test runs it under Xvfb
// with Mesa's software OpenGL.
#include "engine/Engine.h"

#include "engine/Dialog.h"
#include "engine/GuiSkin.h"
#include "engine/Input.h"
#include "engine/Level.h"
#include "engine/Particle.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "engine/Widget.h"
#include "platform/gl/GlDevice.h"
#include "platform/gl/GlDirect3D.h"
#include "platform/sdl/X11Windows.h"
#include "tests/support/FileText.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/OtherXClient.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TimedXServer.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::uint32_t kStartupColour = 0xFFC08040u;

// An empty level: cleared black each frame, a few particles in front of the camera, 120 frames (unless its
// window is destroyed from outside before).
class ParticleLevel : public Level {
public:
    explicit ParticleLevel(::Engine* engine) : Level(engine) {}
    void PreRender() override
    {
        Renderer->Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    }
    void Update() override
    {
        ++Frames;
        for (int i = 0; i < 4; ++i) {
            Particle* p = Engine->SpawnParticle(Vector(static_cast<float>(i) - 1.5f, 0.0f, 6.0f), Engine->FlarePool);
            if (p == nullptr)
                continue;
            p->Lifetime = 100000;
            p->StartSize = 0.8f;
            p->EndSize = 0.8f;
            p->EndColour.Set(1.0f, 1.0f, 1.0f, 1.0f);
        }
        if (Frames == CloseFromOutsideAt)
            ClosedFromOutside = OtherXClient::DestroyWindow(static_cast<SDL_Window*>(Engine->Window->Native));
        if (Frames >= 120)
            Engine->QuitFlag = true;
    }
    int Frames = 0;
    int CloseFromOutsideAt = 0;   // the frame at which another program destroys the window; 0 = never
    bool ClosedFromOutside = false;
};

// How many pixels are not black.
int Lit(const std::vector<DWORD>& pixels)
{
    int lit = 0;
    for (DWORD p : pixels)
        lit += (p & 0x00FFFFFFu) != 0 ? 1 : 0;
    return lit;
}

bool ReadBackBuffer(Engine& engine, std::vector<DWORD>* pixels, UINT* width, UINT* height)
{
    GlDevice* device = dynamic_cast<GlDevice*>(engine.Renderer->Device);
    return device != nullptr && device->ReadSurface(engine.Renderer->BackBuffer, pixels, width, height);
}

// The real backends in a folder of the test's own, sound on OpenAL's null output.
class EngineDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "DISPLAY is unset: this test needs an X display (scripts/test runs it under Xvfb)";
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        ::setenv("BRUMWICK_MESSAGE_BOXES", "stderr", 1);  // a failure must not wait for a click
    }

    ScratchFolder folder;
};

TEST_F(EngineDisplayTest, RunsFramesOnTheRealBackendsAndSavesTheSettings)
{
    ImageFiles::WriteFile("textures/startup_e.bmp",
                          ImageFiles::Bmp24(64, 64, std::vector<std::uint32_t>(64 * 64, kStartupColour)));
    ImageFiles::WriteFile("textures/flare01.bmp",
                          ImageFiles::Bmp24(16, 16, std::vector<std::uint32_t>(16 * 16, 0xFFFFFFFFu)));
    { std::ofstream("settings.cfg") << "Language=1;\n"; }

    {
        auto engine = std::make_unique<Engine>();
        ASSERT_TRUE(engine->Init()) << "the engine did not start on the real backends";
        ASSERT_NE(engine->Window, nullptr);
        EXPECT_EQ(engine->Window->Width, 800);
        EXPECT_EQ(engine->Window->Height, 600);

        // The start-up picture fills the back buffer.
        std::vector<DWORD> pixels;
        UINT width = 0, height = 0;
        ASSERT_TRUE(ReadBackBuffer(*engine, &pixels, &width, &height));
        ASSERT_EQ(width, 800u);
        ASSERT_EQ(height, 600u);
        const DWORD centre = pixels[static_cast<std::size_t>(300 * 800 + 400)];
        EXPECT_EQ(centre & 0x00FFFFFFu, kStartupColour & 0x00FFFFFFu) << std::hex << centre;

        auto* level = new ParticleLevel(engine.get());
        engine->World = level;
        engine->Reset();
        engine->FrameLoop();
        EXPECT_EQ(level->Frames, 120);
        EXPECT_GT(engine->ParticlesDrawn, 0);

        ASSERT_TRUE(ReadBackBuffer(*engine, &pixels, &width, &height));
        const int lit = Lit(pixels);
        EXPECT_GT(lit, 1000) << "the particles did not reach the picture";
        EXPECT_LT(lit, static_cast<int>(pixels.size()));  // the black clear shows around them
    }

    const std::string saved = FileText("settings.cfg");
    for (const char* key : {"TextureCompression=", "VSync=", "Fullscreen=FALSE;", "BitDepth=32;", "WindowWidth=800;",
                            "WindowHeight=600;", "ParticleDetail=100;", "PlayMusic=TRUE;", "InvertMouse=FALSE;",
                            "MouseSensitivity=50;"})
        EXPECT_NE(saved.find(key), std::string::npos) << key << " missing from\n" << saved;
}

// The window destroyed by another program while the frame loop runs (as "xdotool windowclose" does) ends the
// run as the close button does: the loop stops, and the engine's release logs and saves the settings.
TEST_F(EngineDisplayTest, AWindowDestroyedFromOutsideEndsTheRunThroughTheNormalShutdown)
{
    { std::ofstream("settings.cfg") << "Language=1;\nWindowWidth=640;\nWindowHeight=480;\n"; }

    int frames = 0;
    {
        auto engine = std::make_unique<Engine>();
        ASSERT_TRUE(engine->Init()) << "the engine did not start on the real backends";
        ASSERT_NE(engine->Window, nullptr);
        auto* level = new ParticleLevel(engine.get());
        level->CloseFromOutsideAt = 5;
        engine->World = level;
        engine->Reset();
        engine->FrameLoop();
        frames = level->Frames;
        ASSERT_TRUE(level->ClosedFromOutside) << "the window is not an X window";
        EXPECT_TRUE(engine->WindowDestroyed);
        EXPECT_LT(frames, 120) << "the run went on after its window was gone";
        EXPECT_TRUE(engine->QuitFlag);
        // A later run of the loop ends at once, as after the close button.
        engine->QuitFlag = false;
        engine->FrameLoop();
        EXPECT_EQ(level->Frames, frames);
    }

    const std::string log = FileText("log.txt");
    EXPECT_NE(log.find("Engine Release!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Releasing Direct3D\n"), std::string::npos) << log;
    const std::string saved = FileText("settings.cfg");
    for (const char* key : {"WindowWidth=640;", "WindowHeight=480;", "ParticleDetail=", "MouseSensitivity="})
        EXPECT_NE(saved.find(key), std::string::npos) << key << " missing from\n" << saved;
}

// The real backends with an OpenGL driver whose largest texture is 2048 a side (as on older hardware).
class SmallTextureBackends : public PlatformBackends {
public:
    WindowSystem& Windows() override { return Real->Windows(); }
    void InstallGraphics() override
    {
        Real->InstallGraphics();
        Direct3D* installed = Direct3DCreate9(D3D_SDK_VERSION);
        GlDirect3D* gl = dynamic_cast<GlDirect3D*>(installed);
        if (gl != nullptr) {
            GlFeatureLimits limits;
            limits.MaxTextureSize = 2048;
            gl->SetFeatureLimits(limits);
        }
        if (installed != nullptr)
            installed->Release();
    }
    InputSystem* CreateInputSystem() override { return Real->CreateInputSystem(); }
    AudioBackend* Audio() override { return Real->Audio(); }

private:
    std::unique_ptr<PlatformBackends> Real = CreateRealBackends();
};

// A picture larger than the device's largest back buffer (its largest texture on OpenGL) is drawn at 800 x 600,
// with a line in the log, instead of ending the game; "settings.cfg" then keeps 800 x 600.
TEST_F(EngineDisplayTest, APictureLargerThanTheDeviceDrawsIsDrawnAt800x600)
{
    { std::ofstream("settings.cfg") << "Language=1;\nWindowWidth=3840;\nWindowHeight=2160;\n"; }
    {
        SmallTextureBackends backends;
        auto engine = std::make_unique<Engine>(&backends);
        ASSERT_TRUE(engine->Init()) << "the engine did not start on a device that draws 2048 a side";
        EXPECT_EQ(engine->Renderer->Width, 800);
        EXPECT_EQ(engine->Renderer->Height, 600);
        std::vector<DWORD> pixels;
        UINT width = 0, height = 0;
        ASSERT_TRUE(ReadBackBuffer(*engine, &pixels, &width, &height));
        EXPECT_EQ(width, 800u);
        EXPECT_EQ(height, 600u);
        auto* level = new ParticleLevel(engine.get());
        engine->World = level;
        engine->Reset();
        engine->FrameLoop();
        EXPECT_EQ(level->Frames, 120);
    }
    const std::string log = FileText("log.txt");
    EXPECT_NE(log.find("Window size 3840x2160 is larger than the graphics device can draw (2048x2048), using "
                       "800x600\n"),
              std::string::npos)
        << log;
    const std::string saved = FileText("settings.cfg");
    for (const char* key : {"WindowWidth=800;", "WindowHeight=600;"})
        EXPECT_NE(saved.find(key), std::string::npos) << key << " missing from\n" << saved;
}

// The desktops a window opens on: a screen of 1024 x 768 on an X server of the test's own, without and with a
// window manager (openbox), each also with a panel of 40 rows along the top that the desktop tells of (without a
// manager the work area on the root window, as a desktop tells it; under the manager a dock that keeps its rows
// free, from which the manager tells the work area).
struct Desktop {
    const char* Name;
    bool Manager;
    bool Panel;
};

void PrintTo(const Desktop& desktop, std::ostream* out)
{
    *out << desktop.Name;
}

const int kScreenWidth = 1024;
const int kScreenHeight = 768;
const int kPanelRows = 40;

// The window sizes the settings ask for, as the options' table and a hand-edited "settings.cfg" give them.
struct Requested {
    const char* Name;
    int Width;
    int Height;
    bool Thin = false;  // of its shape the window would be thinner than 320 x 240 on the screen
};

const Requested kRequested[] = {
    {"fits", 800, 600},           {"as large as the screen", 1024, 768}, {"wider", 1600, 600},
    {"taller", 640, 1000},        {"both larger", 1600, 1200},           {"both larger, another shape", 1280, 1024},
    {"far wider", 8192, 480, true}, {"far taller", 640, 8192, true},
};

// The options dialog's Ok and Apply, where it puts them, and the counts of mouse motion that move the cursor by
// one unit of the picture (250 at the default sensitivity).
const float kOkX = 0.7f, kOkY = 0.7f, kApplyX = 0.7f, kApplyY = 0.58f;
// The main menu's Exit: the place its pointer test takes for it.
const float kExitX = 0.0f, kExitY = -0.45f, kExitHalfWidth = 0.3f, kExitHalfHeight = 0.1f;
const float kCountsPerUnit = 250.0f;

bool Near(std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d < -12 || d > 12)
            return false;
    }
    return true;
}

// SDL's mouse events, as the pointer's moves and the left button make them in the window.
void PushMouse(SDL_Window* window, int dx, int dy, int button)
{
    SDL_Event event = {};
    if (button == 0) {
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(window);
        event.motion.xrel = dx;
        event.motion.yrel = dy;
    } else {
        event.type = button > 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SDL_GetWindowID(window);
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = button > 0 ? SDL_PRESSED : SDL_RELEASED;
    }
    SDL_PushEvent(&event);
}

// The cases of a window on a desktop of its own: the X server the case starts, and around it openbox where the
// desktop has a manager and a panel's rows at the top of the screen where it has one. No message box waits for a
// click, and the sound stays silent.
template <class Server> class DesktopTest : public ::testing::TestWithParam<Desktop> {
protected:
    // Starts the desktop around the server, once SetUp has started it.
    void StartTheDesktop()
    {
        display = std::make_unique<DisplayFor>(server->Display());
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        ::setenv("BRUMWICK_MESSAGE_BOXES", "stderr", 1);  // a failure must not wait for a click
        if (GetParam().Manager) {
            manager = std::make_unique<WindowManager>();
            ASSERT_TRUE(manager->Started()) << manager->Failure();
        }
        if (GetParam().Panel && GetParam().Manager) {
            ASSERT_TRUE(OtherXClient::MakeTopPanel(kPanelRows)) << "the manager did not keep the panel's rows";
        } else if (GetParam().Panel) {
            ASSERT_TRUE(OtherXClient::SetWorkArea(0, kPanelRows, kScreenWidth, kScreenHeight - kPanelRows));
        }
    }

    void TearDown() override
    {
        manager.reset();
        display.reset();
        server.reset();
    }

    ScratchFolder folder;
    std::unique_ptr<Server> server;
    std::unique_ptr<DisplayFor> display;
    std::unique_ptr<WindowManager> manager;
};

class LargeWindowTest : public DesktopTest<PrivateXServer> {
protected:
    void SetUp() override
    {
        server = std::make_unique<PrivateXServer>(kScreenWidth, kScreenHeight);
        if (!server->Started())
            GTEST_SKIP() << server->Failure();
        StartTheDesktop();
    }
};

// What the player sees of a picture of the size asked for shown in the window at x, y, w x h on the screen (of
// the size given): the device keeps the picture at that size and shows it in the whole window as the server has
// it; what the screen shows at the picture's corners and at the places of the options' Ok and Apply and the main
// menu's Exit is what the picture has there, and the cursor moved onto Ok, Apply or Exit clicks it and is shown
// on it.
void ExpectThePictureScaledIntoTheWindow(Engine& engine, int width, int height, int x, int y, int w, int h,
                                         int screenWidth = kScreenWidth, int screenHeight = kScreenHeight)
{
    SDL_Window* native = static_cast<SDL_Window*>(engine.Window->Native);
    EXPECT_EQ(engine.Renderer->PresentParameters.BackBufferWidth, static_cast<UINT>(width));
    EXPECT_EQ(engine.Renderer->PresentParameters.BackBufferHeight, static_cast<UINT>(height));
    std::vector<DWORD> pixels;
    UINT backWidth = 0, backHeight = 0;
    ASSERT_TRUE(ReadBackBuffer(engine, &pixels, &backWidth, &backHeight));
    EXPECT_EQ(backWidth, static_cast<UINT>(width));
    EXPECT_EQ(backHeight, static_cast<UINT>(height));
    GlDevice* device = dynamic_cast<GlDevice*>(engine.Renderer->Device);
    ASSERT_NE(device, nullptr);
    int shownWidth = 0, shownHeight = 0;
    ASSERT_TRUE(device->ReadWindow(&pixels, &shownWidth, &shownHeight));
    EXPECT_EQ(shownWidth, w);
    EXPECT_EQ(shownHeight, h);

    // The cursor moved onto Ok clicks Ok, then onto Apply clicks Apply, then onto Exit clicks Exit.
    GuiSkin skin(&engine);
    skin.SetButtonSize(0.25f, 0.1f);
    Button ok(&skin), apply(&skin), exit(&skin);
    ok.SetId(2);
    ok.SetPosition(kOkX, kOkY);
    apply.SetId(102);
    apply.SetPosition(kApplyX, kApplyY);
    exit.SetId(4);
    exit.SetPosition(kExitX, kExitY);
    exit.SetSize(2.0f * kExitHalfWidth, 2.0f * kExitHalfHeight);
    Dialog dialog(&skin);
    dialog.AddButton(&ok);
    dialog.AddButton(&apply);
    dialog.AddButton(&exit);
    dialog.Update();  // what is pending goes first, so the cursor starts where it is
    const float startX = dialog.MouseX, startY = dialog.MouseY;
    const auto click = [&](float fromX, float fromY, float toX, float toY, int id, const char* name) {
        PushMouse(native, static_cast<int>(std::lround((toX - fromX) * kCountsPerUnit)),
                  -static_cast<int>(std::lround((toY - fromY) * kCountsPerUnit)), 0);
        PushMouse(native, 0, 0, 1);
        dialog.Update();
        EXPECT_EQ(dialog.ResultId, id) << "the click at " << dialog.MouseX << "," << dialog.MouseY << " missed "
                                       << name;
        PushMouse(native, 0, 0, -1);
        dialog.Update();
    };
    click(startX, startY, kExitX, kExitY, 4, "Exit");
    click(kExitX, kExitY, kOkX, kOkY, 2, "Ok");
    click(kOkX, kOkY, kApplyX, kApplyY, 102, "Apply");

    // A picture with its corners, Ok, Apply, Exit and the cursor (over Apply) marked, presented and read from the
    // screen: each mark is on the screen where the window shows that place of the picture.
    struct Mark {
        const char* Name;
        float X, Y;       // the mark's centre in the picture
        float HalfWidth;  // and its half sizes
        float HalfHeight;
        std::uint32_t Colour;
    };
    const Mark marks[] = {
        {"top left corner", -0.95f, 0.95f, 0.05f, 0.05f, 0xFFFF0000u},
        {"top right corner", 0.95f, 0.95f, 0.05f, 0.05f, 0xFF00FF00u},
        {"bottom left corner", -0.95f, -0.95f, 0.05f, 0.05f, 0xFF0000FFu},
        {"bottom right corner", 0.95f, -0.95f, 0.05f, 0.05f, 0xFFFF00FFu},
        {"Ok", kOkX, kOkY, 0.125f, 0.05f, 0xFF00FFFFu},
        {"Apply", kApplyX, kApplyY, 0.125f, 0.05f, 0xFF808000u},
        {"Exit", kExitX, kExitY, kExitHalfWidth, kExitHalfHeight, 0xFF008080u},
        {"the cursor", dialog.MouseX, dialog.MouseY, 0.02f, 0.02f, 0xFFFFFF00u},
    };
    Texture* white = engine.Renderer->GetTexture("white.bmp", false, true);
    engine.Renderer->Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    for (const Mark& mark : marks)
        engine.Renderer->Draw2DQuad(mark.X - mark.HalfWidth, mark.Y + mark.HalfHeight, mark.X + mark.HalfWidth,
                                    mark.Y - mark.HalfHeight, white, mark.Colour);
    engine.Renderer->Present(nullptr);
    X11Windows::Sync();
    std::vector<std::uint32_t> screen;
    int shownScreenWidth = 0, shownScreenHeight = 0;
    ASSERT_TRUE(OtherXClient::ReadScreen(&screen, &shownScreenWidth, &shownScreenHeight));
    ASSERT_EQ(shownScreenWidth, screenWidth);
    ASSERT_EQ(shownScreenHeight, screenHeight);
    for (const Mark& mark : marks) {
        // Ok and Apply are looked at beside the cursor's square, which lies over Apply.
        const float px = mark.HalfWidth > 0.1f ? mark.X - 0.07f : mark.X;
        const int sx = x + static_cast<int>((px + 1.0f) * 0.5f * static_cast<float>(w));
        const int sy = y + static_cast<int>((1.0f - mark.Y) * 0.5f * static_cast<float>(h));
        const bool onScreen = sx >= 0 && sx < screenWidth && sy >= 0 && sy < screenHeight;
        EXPECT_TRUE(onScreen) << mark.Name << " at " << sx << "," << sy << " is off the screen";
        if (!onScreen)
            continue;
        const std::uint32_t shown = screen[static_cast<std::size_t>(sy * screenWidth + sx)];
        EXPECT_TRUE(Near(shown, mark.Colour)) << mark.Name << " at " << sx << "," << sy << " shows " << std::hex
                                              << shown << " instead of " << mark.Colour;
    }
    engine.Renderer->ReleaseTexture(white);
}

// "settings.cfg" after the engine's end keeps the size asked for, and full screen as it was.
void ExpectTheSettingsKept(int width, int height, bool fullScreen)
{
    const std::string saved = FileText("settings.cfg");
    EXPECT_NE(saved.find("WindowWidth=" + std::to_string(width) + ";"), std::string::npos) << saved;
    EXPECT_NE(saved.find("WindowHeight=" + std::to_string(height) + ";"), std::string::npos) << saved;
    EXPECT_NE(saved.find(fullScreen ? "FullScreen=TRUE;" : "FullScreen=FALSE;"), std::string::npos) << saved;
}

// A window's place on the screen as "WxH+X+Y".
std::string PlaceText(int x, int y, int w, int h)
{
    return std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
}

// Starts the engine on the real backends with "settings.cfg" asking for the size and full screen or not, reads
// where its window lies on the screen as the X server has it and records that as the test's property "<name>
// window" or "<name> full screen". A failure leaves engine empty.
void StartShown(const char* name, int width, int height, bool fullScreen, std::unique_ptr<Engine>* engine, int* x,
                int* y, int* w, int* h)
{
    {
        std::ofstream("settings.cfg") << "Language=1;\nFullScreen=" << (fullScreen ? "TRUE" : "FALSE")
                                      << ";\nWindowWidth=" << width << ";\nWindowHeight=" << height << ";\n";
    }
    auto started = std::make_unique<Engine>();
    ASSERT_TRUE(started->Init()) << "the engine did not start on the real backends";
    ASSERT_NE(started->Window, nullptr);
    ASSERT_TRUE(OtherXClient::PlaceOnScreen(static_cast<SDL_Window*>(started->Window->Native), x, y, w, h))
        << "the window was not shown";
    ::testing::Test::RecordProperty(std::string(name) + (fullScreen ? " full screen" : " window"),
                                    PlaceText(*x, *y, *w, *h));
    *engine = std::move(started);
}

// A window the settings ask for that is larger than the usable area of the screen (without the panel) is the
// largest of its shape that fits and lies on that area, though never thinner than 320 x 240; one that fits keeps
// its size. The picture is drawn at the size asked for and scaled into the window, and "settings.cfg" keeps the
// size asked for.
TEST_P(LargeWindowTest, AWindowLargerThanTheScreensUsableAreaIsTheLargestOfItsShapeThatFits)
{
    const Desktop& desktop = GetParam();
    const int areaX = 0, areaY = desktop.Panel ? kPanelRows : 0;
    const int areaWidth = kScreenWidth, areaHeight = kScreenHeight - areaY;
    ImageFiles::WriteFile("textures/white.bmp", ImageFiles::Bmp24(8, 8, std::vector<std::uint32_t>(64, 0xFFFFFFFFu)));

    for (const Requested& requested : kRequested) {
        SCOPED_TRACE(std::string(requested.Name) + ", " + std::to_string(requested.Width) + "x" +
                     std::to_string(requested.Height) + " on " + desktop.Name);
        const int width = requested.Width, height = requested.Height;
        std::unique_ptr<Engine> engine;
        int x = 0, y = 0, w = 0, h = 0;
        StartShown(requested.Name, width, height, false, &engine, &x, &y, &w, &h);
        if (engine == nullptr)
            return;
        if (desktop.Manager) {
            EXPECT_TRUE(WindowManager::Manages(
                OtherXClient::WindowId(static_cast<SDL_Window*>(engine->Window->Native))))
                << "the manager left the window alone";
        }
        EXPECT_GE(x, areaX);
        EXPECT_GE(y, areaY);
        EXPECT_LE(x + w, areaX + areaWidth) << "the window reaches beyond the usable area: " << PlaceText(x, y, w, h);
        EXPECT_LE(y + h, areaY + areaHeight) << "the window reaches beyond the usable area: " << PlaceText(x, y, w, h);
        if (width <= areaWidth && height <= areaHeight) {
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
        } else if (requested.Thin) {
            // Held at 320 x 240 on its thin side, the other side as long as the area.
            EXPECT_EQ(w, width > height ? areaWidth : 320) << w << "x" << h << " is not held at 320 x 240";
            EXPECT_EQ(h, width > height ? 240 : areaHeight) << w << "x" << h << " is not held at 320 x 240";
        } else {
            EXPECT_TRUE(w == areaWidth || h == areaHeight) << w << "x" << h << " is not the largest that fits";
            // Of the same shape, within the rounding of one side to a whole pixel.
            EXPECT_LE(std::abs(w * height - h * width), std::max(width, height) / 2)
                << w << "x" << h << " is not of the shape of " << width << "x" << height;
        }

        ExpectThePictureScaledIntoTheWindow(*engine, width, height, x, y, w, h);
        engine.reset();
        ExpectTheSettingsKept(width, height, false);
    }
}

// Full screen is a window of the whole screen at its corner, whatever size the settings ask for and with or
// without a window manager or a panel (the desktop's video mode is never changed): the picture is drawn at the
// size asked for and scaled into it, and "settings.cfg" keeps that size and full screen.
TEST_P(LargeWindowTest, FullScreenIsAWindowOfTheWholeScreenWithThePictureScaledIntoIt)
{
    const Desktop& desktop = GetParam();
    ImageFiles::WriteFile("textures/white.bmp", ImageFiles::Bmp24(8, 8, std::vector<std::uint32_t>(64, 0xFFFFFFFFu)));
    const Requested sizes[] = {
        {"larger than the screen", 1600, 1200}, {"the screen's size", 1024, 768},
        {"smaller than the screen", 800, 600},  {"smaller, another shape", 1280, 720},
    };
    for (const Requested& requested : sizes) {
        SCOPED_TRACE(std::string(requested.Name) + ", full screen at " + std::to_string(requested.Width) + "x" +
                     std::to_string(requested.Height) + " on " + desktop.Name);
        const int width = requested.Width, height = requested.Height;
        std::unique_ptr<Engine> engine;
        int x = 0, y = 0, w = 0, h = 0;
        StartShown(requested.Name, width, height, true, &engine, &x, &y, &w, &h);
        if (engine == nullptr)
            return;
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(w, kScreenWidth) << "the full-screen window is " << PlaceText(x, y, w, h);
        EXPECT_EQ(h, kScreenHeight) << "the full-screen window is " << PlaceText(x, y, w, h);
        EXPECT_EQ(engine->Renderer->Width, width);
        EXPECT_EQ(engine->Renderer->Height, height);

        ExpectThePictureScaledIntoTheWindow(*engine, width, height, x, y, w, h);
        engine.reset();
        ExpectTheSettingsKept(width, height, true);
    }
}

// A screen whose mode changes while the game runs (xrandr on a desktop): Xorg with its dummy driver, 1024 x 768 at
// the start, then 800 x 600 and back, on the same desktops as above.
const TimedXServer::Mode kLargeMode = {"1024x768_60", 1024, 768,
                                       "65.0 1024 1048 1184 1344 768 771 777 806 -hsync -vsync"};
const TimedXServer::Mode kSmallMode = {"800x600_60", 800, 600, "40.0 800 840 968 1056 600 601 605 628 +hsync +vsync"};

class ChangingScreenTest : public DesktopTest<TimedXServer> {
protected:
    void SetUp() override
    {
        server = std::make_unique<TimedXServer>(folder.Path(), std::vector<TimedXServer::Mode>{kLargeMode, kSmallMode});
        if (!server->Started())
            GTEST_SKIP() << server->Failure();
        ImageFiles::WriteFile("textures/white.bmp",
                              ImageFiles::Bmp24(8, 8, std::vector<std::uint32_t>(64, 0xFFFFFFFFu)));
        StartTheDesktop();
    }

    // Shows the mode on the screen; when it returns, the game's pump has taken every notice the change brought.
    void ChangeTheScreen(Engine& engine, const TimedXServer::Mode& mode)
    {
        ASSERT_TRUE(server->ShowMode(mode.Name)) << "xrandr did not show " << mode.Name;
        X11Windows::Sync();
        engine.Frame();
        X11Windows::Sync();
    }

    // Runs the engine's frames (each pumps its events) until its window lies at the place wanted on the screen,
    // for at most about thirty seconds (a window manager follows in its own time); gives where it lies then (all 0
    // when it is not shown).
    static void RunUntilPlaced(Engine& engine, const SDL_Rect& wanted, SDL_Rect* place)
    {
        SDL_Window* native = static_cast<SDL_Window*>(engine.Window->Native);
        *place = SDL_Rect{0, 0, 0, 0};
        const Uint32 start = SDL_GetTicks();
        do {
            engine.Frame();
            X11Windows::Sync();
            if (!OtherXClient::PlaceOnScreen(native, &place->x, &place->y, &place->w, &place->h))
                *place = SDL_Rect{0, 0, 0, 0};
        } while (!SDL_RectEquals(place, &wanted) && SDL_GetTicks() - start < 30000);
    }

};

std::string PlaceText(const SDL_Rect& place)
{
    return PlaceText(place.x, place.y, place.w, place.h);
}

// Full screen covers the screen at each size it takes while the game runs, with the picture at the size asked for
// scaled into it: the main menu's Exit and the options' Ok lie on a screen that shrank, and a screen that grew is
// covered. "settings.cfg" keeps the size asked for and full screen.
TEST_P(ChangingScreenTest, FullScreenCoversTheScreenAtEachSizeItTakes)
{
    const int width = kLargeMode.Width, height = kLargeMode.Height;
    // The screen's modes: at the start, then the changes while the game runs.
    const std::vector<TimedXServer::Mode> runs[] = {{kLargeMode, kSmallMode, kLargeMode},
                                                    {kSmallMode, kLargeMode, kSmallMode}};
    for (const std::vector<TimedXServer::Mode>& modes : runs) {
        ASSERT_TRUE(server->ShowMode(modes[0].Name));
        std::unique_ptr<Engine> engine;
        int x = 0, y = 0, w = 0, h = 0;
        StartShown(("on " + modes[0].Name).c_str(), width, height, true, &engine, &x, &y, &w, &h);
        if (engine == nullptr)
            return;
        ASSERT_EQ(PlaceText(x, y, w, h), PlaceText(0, 0, modes[0].Width, modes[0].Height));
        for (std::size_t i = 1; i < modes.size(); ++i) {
            const TimedXServer::Mode& mode = modes[i];
            SCOPED_TRACE("full screen started on " + modes[0].Name + ", the screen changed to " + mode.Name +
                         " on " + GetParam().Name);
            ChangeTheScreen(*engine, mode);
            const SDL_Rect screen = {0, 0, mode.Width, mode.Height};
            SDL_Rect place = {};
            RunUntilPlaced(*engine, screen, &place);
            RecordProperty("full screen from " + modes[0].Name + ", then " + mode.Name, PlaceText(place));
            EXPECT_EQ(PlaceText(place), PlaceText(screen)) << "the full-screen window does not cover the screen";
            ExpectThePictureScaledIntoTheWindow(*engine, width, height, place.x, place.y, place.w, place.h,
                                                mode.Width, mode.Height);
        }
        engine.reset();
        ExpectTheSettingsKept(width, height, true);
    }
}

// A window that no longer fits the usable area of a screen that shrank is fitted again as at the start (the
// largest of its shape that fits), with the picture at the size asked for scaled into it; on the screen that grew
// back it has the size asked for again. A window that still fits stays as it is. "settings.cfg" keeps the size
// asked for.
TEST_P(ChangingScreenTest, AWindowThatNoLongerFitsIsFittedAgainAndOneThatFitsStays)
{
    const Desktop& desktop = GetParam();
    const int top = desktop.Panel ? kPanelRows : 0;
    struct Case {
        const char* Name;
        int Width, Height;              // asked for, as the window is on the screen at the start
        int FittedWidth, FittedHeight;  // on the screen that shrank
    } const cases[] = {
        {"larger than the screen that shrank", 1000, 700, 800, 560},
        {"fits the screen that shrank", 640, 480, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(c.Width) + "x" + std::to_string(c.Height) + " on " +
                     desktop.Name);
        std::unique_ptr<Engine> engine;
        int x = 0, y = 0, w = 0, h = 0;
        StartShown(c.Name, c.Width, c.Height, false, &engine, &x, &y, &w, &h);
        if (engine == nullptr)
            return;
        ASSERT_EQ(w, c.Width);
        ASSERT_EQ(h, c.Height);
        const std::string startPlace = PlaceText(x, y, w, h);

        ChangeTheScreen(*engine, kSmallMode);
        // The fitted window lies on the usable area: moved onto it where it would reach beyond.
        const SDL_Rect fitted = {std::min(x, kSmallMode.Width - c.FittedWidth),
                                 std::max(top, std::min(y, kSmallMode.Height - c.FittedHeight)), c.FittedWidth,
                                 c.FittedHeight};
        SDL_Rect place = {};
        RunUntilPlaced(*engine, fitted, &place);
        RecordProperty(std::string(c.Name) + " on " + kSmallMode.Name, PlaceText(place));
        EXPECT_EQ(PlaceText(place), PlaceText(fitted))
            << "the window is not fitted to the screen that shrank (it was " << startPlace << ")";
        ExpectThePictureScaledIntoTheWindow(*engine, c.Width, c.Height, place.x, place.y, place.w, place.h,
                                            kSmallMode.Width, kSmallMode.Height);

        ChangeTheScreen(*engine, kLargeMode);
        const SDL_Rect asked = {fitted.x, fitted.y, c.Width, c.Height};
        RunUntilPlaced(*engine, asked, &place);
        RecordProperty(std::string(c.Name) + " on " + kLargeMode.Name + " again", PlaceText(place));
        EXPECT_EQ(PlaceText(place), PlaceText(asked))
            << "the window does not have the size asked for on the screen that grew back";
        engine.reset();
        ExpectTheSettingsKept(c.Width, c.Height, false);
    }
}

// The desktops of a screen without a panel at the start, for a panel that comes while the game runs.
class ComingPanelTest : public ChangingScreenTest {};

// A panel that comes while the game runs (the desktop tells a smaller usable area) has a window that no longer
// fits the area fitted again, and moved onto it.
TEST_P(ComingPanelTest, AWindowIsFittedAgainToTheUsableAreaAPanelLeaves)
{
    std::unique_ptr<Engine> engine;
    int x = 0, y = 0, w = 0, h = 0;
    StartShown("before the panel", 1000, 740, false, &engine, &x, &y, &w, &h);
    if (engine == nullptr)
        return;
    ASSERT_EQ(PlaceText(x, y, w, h), PlaceText(0, 0, 1000, 740));
    if (GetParam().Manager)
        ASSERT_TRUE(OtherXClient::MakeTopPanel(kPanelRows)) << "the manager did not keep the panel's rows";
    else
        ASSERT_TRUE(OtherXClient::SetWorkArea(0, kPanelRows, kScreenWidth, kScreenHeight - kPanelRows));
    // 728 rows are left: of the shape of 1000 x 740, 984 x 728.
    const SDL_Rect fitted = {0, kPanelRows, 984, kScreenHeight - kPanelRows};
    SDL_Rect place = {};
    RunUntilPlaced(*engine, fitted, &place);
    RecordProperty("with the panel", PlaceText(place));
    EXPECT_EQ(PlaceText(place), PlaceText(fitted)) << "the window is not fitted to the area the panel leaves";
    engine.reset();
    ExpectTheSettingsKept(1000, 740, false);
}

// Every desktop a window is tried on: bare or under openbox, each with and without a panel.
const Desktop kEveryDesktop[] = {Desktop{"a bare screen", false, false}, Desktop{"a screen with a panel", false, true},
                                 Desktop{"openbox", true, false}, Desktop{"openbox with a panel", true, true}};

std::string DesktopName(const ::testing::TestParamInfo<Desktop>& info)
{
    return std::string(info.param.Manager ? "Openbox" : "NoManager") + (info.param.Panel ? "WithAPanel" : "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, ComingPanelTest,
                         ::testing::Values(Desktop{"a bare screen", false, false}, Desktop{"openbox", true, false}),
                         DesktopName);

INSTANTIATE_TEST_SUITE_P(Desktops, ChangingScreenTest, ::testing::ValuesIn(kEveryDesktop), DesktopName);

INSTANTIATE_TEST_SUITE_P(Desktops, LargeWindowTest, ::testing::ValuesIn(kEveryDesktop), DesktopName);

} // namespace
