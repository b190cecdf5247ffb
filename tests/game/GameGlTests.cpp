// The game as a player sees it: MyEngine on SDL2 and the OpenGL device with the generated data set, mission 1
// started as the campaign starts it and the font's umlauts at the dialogs' sizes, the frames read back from the
// back buffer. Needs an X display (scripts/test runs it under xvfb-run).
#include "engine/Font.h"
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

// A glyph drawn white on black in a box of the frame, as it shows its dots: per side (the two leftmost and the
// two rightmost lit columns of its picture, where the dots of ä, ö, ü and of their capitals stand), from the
// top, the brightest row of the first ink (at 40 % of the stroke or more) and the darkest row after it before the
// letter below brightens to 40 % again, both as a share of the glyph's brightest pixel, its stroke; a side whose
// first ink runs into the letter without such a dip has its gap as bright as its dots. Bottom is the lowest row
// at half the stroke or more.
struct GlyphPicture {
    struct Side {
        double Dots = 0.0;
        double Gap = 1.0;
    };
    bool Drawn = false;
    int Bottom = -1;
    Side Sides[2];
};

double Brightness(const Frame& frame, int x, int y)
{
    const DWORD p = frame.Pixels[std::size_t(y) * frame.Width + std::size_t(x)];
    return double((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 765.0;
}

GlyphPicture Glyph(const Frame& frame, int left, int top, int width, int height)
{
    GlyphPicture glyph;
    double stroke = 0.0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            stroke = std::max(stroke, Brightness(frame, x, y));
    int minX = left + width, maxX = -1;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) {
            const double b = Brightness(frame, x, y);
            if (b > 0.1 * stroke) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
            if (b >= 0.5 * stroke)
                glyph.Bottom = y - top;
        }
    if (stroke <= 0.0 || maxX - minX < 3)
        return glyph;
    glyph.Drawn = true;
    for (int side = 0; side < 2; ++side) {
        const int first = side == 0 ? minX : maxX - 1;
        std::vector<double> p;
        for (int y = top; y < top + height; ++y)
            p.push_back(std::max(Brightness(frame, first, y), Brightness(frame, first + 1, y)) / stroke);
        const std::size_t rows = p.size();
        std::size_t y = 0;
        while (y < rows && p[y] < 0.4)
            ++y;
        while (y + 1 < rows && p[y + 1] >= p[y])
            ++y;
        GlyphPicture::Side& s = glyph.Sides[side];
        s.Dots = y < rows ? p[y] : 0.0;
        while (y + 1 < rows && p[y + 1] <= p[y])
            ++y;
        bool letterBelow = false;
        for (std::size_t below = y + 1; below < rows; ++below)
            letterBelow = letterBelow || p[below] >= 0.4;
        s.Gap = letterBelow ? p[y] : s.Dots;
    }
    return glyph;
}

// The capital umlauts of the dialogs' German texts ("Übernehmen") at the options dialog's text sizes on an
// 800 x 600 screen, 12 and 15 pixels high, each at eight places between pixels: over each dot a row between the
// dots and the letter stays below 30 % of the stroke's brightness, the dots reach 40 % or more, and the letter
// stands on the base line of its plain letter. The small umlauts and the plain letters are measured beside them.
TEST_F(GameOnGl, CapitalUmlautsShowTheirDotsApartFromTheLetterAtTheDialogsTextSizes)
{
    struct Letter {
        const char* Text;
        const char* Name;
        int Plain;  // for a capital umlaut the plain letter's place in this table, else -1
    };
    const Letter letters[] = {{"\xC4", "Ä", 6},  {"\xD6", "Ö", 7},  {"\xDC", "Ü", 8},
                              {"\xE4", "ä", -1}, {"\xF6", "ö", -1}, {"\xFC", "ü", -1},
                              {"A", "A", -1},    {"O", "O", -1},    {"U", "U", -1}};
    const int count = int(sizeof letters / sizeof letters[0]);
    const float sizes[] = {0.04f, 0.05f};
    const int phases = 8, boxWidth = 32, boxHeight = 28;
    app->Renderer->Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    // A row of boxes per size and letter, a box per place: the glyph's top left corner near (4, 4) in its box,
    // moved by a fraction of a pixel each way.
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < phases; ++k) {
                const float px = float(k * boxWidth + 4) + float(k) / float(phases);
                const float py = float((s * count + i) * boxHeight + 4) + float(k * 3 % phases) / float(phases);
                const float x = -1.0f + 2.0f * px / 800.0f, top = 1.0f - 2.0f * py / 600.0f;
                app->Renderer->Font->DrawText(x, top - sizes[s] * 0.5f, letters[i].Text, sizes[s], 0xFFFFFFFFu, 0,
                                              false);
            }
    Frame frame;
    ASSERT_TRUE(gl->ReadSurface(app->Renderer->BackBuffer, &frame.Pixels, &frame.Width, &frame.Height));
    ASSERT_EQ(frame.Width, 800u);
    ASSERT_EQ(frame.Height, 600u);

    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < count; ++i) {
            const Letter& letter = letters[i];
            SCOPED_TRACE(std::string(letter.Name) + " at " + std::to_string(sizes[s]));
            double dotsLeast = 1.0, gapLeast = 1.0, gapMost = 0.0;
            for (int k = 0; k < phases; ++k) {
                const GlyphPicture glyph = Glyph(frame, k * boxWidth, (s * count + i) * boxHeight, boxWidth, boxHeight);
                ASSERT_TRUE(glyph.Drawn);
                for (const GlyphPicture::Side& side : glyph.Sides) {
                    dotsLeast = std::min(dotsLeast, side.Dots);
                    gapLeast = std::min(gapLeast, side.Gap);
                    gapMost = std::max(gapMost, side.Gap);
                }
                if (letter.Plain >= 0) {
                    const GlyphPicture plain =
                        Glyph(frame, k * boxWidth, (s * count + letter.Plain) * boxHeight, boxWidth, boxHeight);
                    EXPECT_EQ(glyph.Bottom, plain.Bottom) << "not on the plain letter's base line at place " << k;
                }
            }
            std::printf("%s at %.2f (%2.0f px high): first ink %.2f or more of the stroke, the darkest row below it "
                        "%.2f to %.2f\n",
                        letter.Name, double(sizes[s]), double(sizes[s]) * 300.0, dotsLeast, gapLeast, gapMost);
            if (letter.Plain >= 0) {
                EXPECT_GE(dotsLeast, 0.4) << "dots too faint to see";
                EXPECT_LT(gapMost, 0.3) << "the dots run into the letter below them";
            }
        }
}

} // namespace
