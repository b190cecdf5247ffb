// The game as a player sees it: MyEngine on SDL2 and the OpenGL device with the generated data set, mission 1
// started as the campaign starts it, its frames read back from the back buffer. Needs an X display
// (scripts/test runs it under xvfb-run).
#include "engine/Renderer.h"
#include "game/MyEngine.h"
#include "platform/SystemClock.h"
#include "platform/gl/GlDevice.h"
#include "tests/support/AppHarness.h"
#include "tests/support/DataSet.h"
#include "tests/support/PictureShade.h"
#include "tests/support/ScratchFolder.h"
#include "world/Player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Frame {
    std::vector<DWORD> Pixels;
    UINT Width = 0;
    UINT Height = 0;
};

// The ground's change from one frame to another, leaving out changes of a few levels (dithering, blending).
PictureShade::Darkening Lower(const Frame& before, const Frame& after)
{
    return PictureShade::LowerHalf(before.Pixels, after.Pixels, before.Width, before.Height, 12);
}

// A fresh folder with the generated data set and the player's settings: an 800 x 600 window, English, grass
// and shadows off.
class GameOnGl : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no X display: the game on OpenGL runs under xvfb-run (scripts/test)";
        ASSERT_NO_FATAL_FAILURE(DataSet::LinkHere());
        std::ofstream("settings.cfg", std::ios::binary)
            << "WindowWidth=800;\nWindowHeight=600;\nFullScreen=FALSE;\nLanguage=1;\nDrawGras=FALSE;\n"
               "DrawShadow=FALSE;\n";
        // The game's time moves only where the test moves it, so a frame can be drawn again unchanged.
        SystemClock::UseFake(100000);
        app = std::make_unique<MyEngine>();
        if (!app->Init())
            GTEST_SKIP() << "the game could not start on the OpenGL device";
        gl = dynamic_cast<GlDevice*>(app->Renderer->Device);
        ASSERT_NE(gl, nullptr);
    }

    void TearDown() override
    {
        FreeApplication(app);
        SystemClock::UseReal();
    }

    // Mission 1 as the campaign loop starts it, then the frames of a player who lets go of the controls.
    void StartMissionOne(int frames)
    {
        app->Player->Mission = 1;
        app->StartLevel(1);
        app->Reset();
        app->InMission = true;
        for (int i = 0; i < frames; ++i) {
            SystemClock::AdvanceFake(20);
            app->Frame();
        }
    }

    // The game's picture of the moment drawn once more, as the back buffer holds it before it is presented.
    Frame Draw()
    {
        app->RenderFrame(nullptr);
        Frame frame;
        EXPECT_TRUE(gl->ReadSurface(app->Renderer->BackBuffer, &frame.Pixels, &frame.Width, &frame.Height));
        return frame;
    }

    ScratchFolder folder;
    std::unique_ptr<MyEngine> app;
    GlDevice* gl = nullptr;
};

// The shadow casters draw with the renderer's dummy picture into the white shadow map, which the ground is
// multiplied by: the generated one must darken the ground visibly, and softly.
TEST_F(GameOnGl, ShadowsDarkenAClearShareOfTheGroundInMissionOneToAboutHalfItsBrightness)
{
    StartMissionOne(60);
    ASSERT_NE(app->World, nullptr);
    app->HudVisible = false;
    app->DrawShadow = false;
    const Frame plain = Draw();
    app->DrawShadow = true;
    const Frame shadowed = Draw();
    app->DrawShadow = false;
    const Frame again = Draw();
    ASSERT_EQ(plain.Width, 800u);
    ASSERT_EQ(plain.Height, 600u);

    const PictureShade::Darkening shadows = Lower(plain, shadowed);
    // What changes between two draws of the same frame without shadows (the rain moves on) is noise.
    const PictureShade::Darkening noise = Lower(plain, again);
    std::printf("lower half darker with shadows on: %.2f %% (drawn again without them: %.2f %%); median "
                "brightness in the shadow %.2f of the ground's\n",
                shadows.Share(), noise.Share(), shadows.MedianRatio);
    EXPECT_GT(shadows.Share(), 2.0) << "of the ground below the horizon gets darker with shadows on";
    EXPECT_GT(shadows.Share(), 10.0 * noise.Share()) << "the shadows stand out from what changes between frames";
    EXPECT_GT(shadows.MedianRatio, 0.35) << "a soft shadow, not a black one";
    EXPECT_LT(shadows.MedianRatio, 0.7) << "a shadow that shows";
}

} // namespace
