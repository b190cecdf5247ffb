// The game as a player sees it: MyEngine on SDL2 and the OpenGL device with the generated data set, mission 1
// started as the campaign starts it, its frames read back from the back buffer. Needs an X display
// (scripts/test runs it under xvfb-run).
#include "engine/Renderer.h"
#include "game/MyEngine.h"
#include "platform/SystemClock.h"
#include "platform/gl/GlDevice.h"
#include "tests/support/AppHarness.h"
#include "tests/support/DataSet.h"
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

int Brightness(DWORD argb)
{
    return int(argb >> 16 & 0xFF) + int(argb >> 8 & 0xFF) + int(argb & 0xFF);
}

// How the lower half of the picture (the ground below the horizon) changes from one frame to another: the share
// (in per cent) of its pixels that are darker in the second by more than a tenth of their brightness, and the
// median ratio of their brightness after to before.
struct Darkening {
    double Share = 0.0;
    double MedianRatio = 1.0;
};

Darkening Compare(const Frame& before, const Frame& after)
{
    Darkening result;
    if (before.Pixels.size() != after.Pixels.size() || before.Pixels.empty())
        return result;
    std::vector<double> ratios;
    int total = 0;
    for (UINT y = before.Height / 2; y < before.Height; ++y)
        for (UINT x = 0; x < before.Width; ++x) {
            const std::size_t i = std::size_t(y) * before.Width + x;
            const int was = Brightness(before.Pixels[i]);
            const int now = Brightness(after.Pixels[i]);
            ++total;
            if ((was - now) * 10 > was && was - now > 12)
                ratios.push_back(double(now) / double(was));
        }
    result.Share = 100.0 * double(ratios.size()) / double(total);
    if (!ratios.empty()) {
        std::nth_element(ratios.begin(), ratios.begin() + std::ptrdiff_t(ratios.size() / 2), ratios.end());
        result.MedianRatio = ratios[ratios.size() / 2];
    }
    return result;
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
        std::string failure;
        const std::string data = DataSet::Folder(&failure);
        ASSERT_TRUE(failure.empty()) << failure;
        DataSet::LinkInto(data);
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

    const Darkening shadows = Compare(plain, shadowed);
    // What changes between two draws of the same frame without shadows (the rain moves on) is noise.
    const Darkening noise = Compare(plain, again);
    std::printf("lower half darker with shadows on: %.2f %% (drawn again without them: %.2f %%); median "
                "brightness in the shadow %.2f of the ground's\n",
                shadows.Share, noise.Share, shadows.MedianRatio);
    EXPECT_GT(shadows.Share, 2.0) << "of the ground below the horizon gets darker with shadows on";
    EXPECT_GT(shadows.Share, 10.0 * noise.Share) << "the shadows stand out from what changes between frames";
    EXPECT_GT(shadows.MedianRatio, 0.35) << "a soft shadow, not a black one";
    EXPECT_LT(shadows.MedianRatio, 0.7) << "a shadow that shows";
}

} // namespace
