// The engine on its real backends (SDL2 window, OpenGL, OpenAL on its null output): start-up with the
// start-up picture, 120 frames of a level with particles, the picture read back, and the settings written.
// Needs an X display; scripts/test runs it under Xvfb with Mesa's software OpenGL.
#include "engine/Engine.h"

#include "engine/Level.h"
#include "engine/Particle.h"
#include "engine/Renderer.h"
#include "platform/gl/GlDevice.h"
#include "tests/support/FileText.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/OtherXClient.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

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
    { std::ofstream("settings.cfg") << "Language=1;\nWindowWidth=320;\nWindowHeight=240;\n"; }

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
    for (const char* key : {"WindowWidth=320;", "WindowHeight=240;", "ParticleDetail=", "MouseSensitivity="})
        EXPECT_NE(saved.find(key), std::string::npos) << key << " missing from\n" << saved;
}

} // namespace
