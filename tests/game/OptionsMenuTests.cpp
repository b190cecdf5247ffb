// Tests of the options dialog, clicked through on the null backends: the resolution shown and applied (and
// the device reset only when the display changed), particle steps, the language switch and its relabelling,
// switches applied only by Ok or Apply, the music in and out of a mission, and the way in from the main menu.
#include "game/MyEngine.h"

#include "engine/BitmapFile.h"
#include "engine/Font.h"
#include "engine/Input.h"
#include "engine/Language.h"
#include "engine/Renderer.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "platform/AudioDevice.h"
#include "platform/Window.h"
#include "tests/support/FrontendHarness.h"
#include "tests/support/RendererHarness.h"
#include "tests/support/SoundFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Control centres.
constexpr float ResolutionDown[] = {-0.85f, 0.7f};
constexpr float ResolutionUp[] = {-0.45f, 0.7f};
constexpr float OkButton[] = {0.7f, 0.7f};
constexpr float ApplyButton[] = {0.7f, 0.58f};
constexpr float CancelButton[] = {0.7f, 0.46f};
constexpr float ParticlesUp[] = {-0.45f, 0.58f};
constexpr float ParticlesDown[] = {-0.85f, 0.58f};
constexpr float InvertBox[] = {0.0f, 0.7f};
constexpr float LanguageUp[] = {0.35f, 0.58f};
constexpr float LanguageDown[] = {-0.05f, 0.58f};
constexpr float VSyncBox[] = {-0.85f, 0.46f};
constexpr float MeadowBox[] = {-0.85f, 0.1f};
constexpr float ShadowsBox[] = {-0.85f, -0.02f};
constexpr float MusicBox[] = {-0.85f, -0.14f};

class OptionsMenuTest : public FrontendTest {
protected:
    void SetUp() override
    {
        FrontendTest::SetUp();
        backends.Stepping.Step = 10;  // the dialog takes a click once the clock has passed it
    }

public:
    // A click on the control, released in the next frame (which the dialog waits for); the dialog takes the
    // next click only after a pass that saw the button up.
    OptionsMenuTest& Press(const float* at)
    {
        script->Click(at[0], at[1]).Idle(2);
        return *this;
    }
    OptionsMenuTest& Escape()
    {
        script->Key(DIK_ESCAPE).Idle(1);
        return *this;
    }
    std::size_t DisplayRequests() const { return backends.Stepping.DisplayRequests().size(); }
    int Resets() { return Calls().Count(DeviceCall::Reset); }
};

TEST_F(OptionsMenuTest, ShowsTheBackBufferResolutionAndOkWithoutChangesLeavesTheDisplay)
{
    struct Case {
        UINT Width;
        UINT Height;
        const char* Shown;
    };
    const Case cases[] = {{1024, 768, "1024x768"}, {1920, 1080, "800x600"}, {640, 480, "640x480"}};
    for (const Case& c : cases) {
        app.Renderer->PresentParameters.BackBufferWidth = c.Width;
        app.Renderer->PresentParameters.BackBufferHeight = c.Height;
        const std::size_t from = Calls().Draws.size();
        const std::size_t requests = DisplayRequests();
        const int resets = Resets();
        Press(OkButton);
        app.RunOptionsMenu();
        EXPECT_EQ(TextAt(-0.9f, -0.4f, 0.7f, from).substr(0, std::string(c.Shown).size()), c.Shown);
        EXPECT_EQ(DisplayRequests(), requests) << c.Shown;
        EXPECT_EQ(Resets(), resets) << c.Shown;
        EXPECT_EQ(app.Renderer->Width, 800) << c.Shown;
        EXPECT_EQ(app.Renderer->PresentParameters.BackBufferWidth, c.Width) << c.Shown;
    }
}

TEST_F(OptionsMenuTest, ResolutionButtonsChangeTheDisplayOnApply)
{
    // Down from 800 x 600 to 640 x 480, applied with Ok.
    Press(ResolutionDown).Press(OkButton);
    app.RunOptionsMenu();
    ASSERT_EQ(DisplayRequests(), 1u);
    const DisplayModeRequest& request = backends.Stepping.DisplayRequests().back();
    EXPECT_EQ(request.mode.Size, 148u);
    EXPECT_EQ(request.mode.Fields, DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT);
    EXPECT_EQ(request.mode.PelsWidth, 640u);
    EXPECT_EQ(request.mode.PelsHeight, 480u);
    EXPECT_EQ(request.mode.BitsPerPel, 32u);
    EXPECT_EQ(request.flags, CDS_FULLSCREEN);
    EXPECT_EQ(app.Renderer->Width, 640);
    EXPECT_EQ(app.Renderer->Height, 480);
    EXPECT_EQ(app.Renderer->PresentParameters.BackBufferWidth, 640u);
    EXPECT_GE(Resets(), 1);

    // ">" at 1600 x 1200 stays there but still counts as a change: Apply resets again.
    app.Renderer->PresentParameters.BackBufferWidth = 1600;
    const int resets = Resets();
    Press(ResolutionUp).Press(ApplyButton).Escape();
    app.RunOptionsMenu();
    ASSERT_EQ(DisplayRequests(), 2u);
    EXPECT_EQ(backends.Stepping.DisplayRequests().back().mode.PelsWidth, 1600u);
    EXPECT_EQ(app.Renderer->Height, 1200);
    EXPECT_GT(Resets(), resets);

    // Vsync toggled on and off again is a change too, and stays on.
    Press(VSyncBox).Press(VSyncBox).Press(OkButton);
    app.RunOptionsMenu();
    EXPECT_EQ(DisplayRequests(), 3u);
    EXPECT_TRUE(app.Renderer->VSync);
    EXPECT_EQ(app.Renderer->PresentParameters.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);

    // Vsync off.
    Press(VSyncBox).Press(OkButton);
    app.RunOptionsMenu();
    EXPECT_FALSE(app.Renderer->VSync);
    EXPECT_EQ(app.Renderer->PresentParameters.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
}

TEST_F(OptionsMenuTest, ParticlesStepByTwentyFiveWithinTheirBounds)
{
    struct Case {
        int Start;
        std::vector<const float*> Clicks;
        int Result;
    };
    const Case cases[] = {
        {100, {ParticlesUp, ParticlesUp}, 150},
        {190, {ParticlesUp}, 215},  // the remainder is kept
        {200, {ParticlesUp}, 200},
        {30, {ParticlesDown}, 5},
        {25, {ParticlesDown}, 25},
    };
    for (const Case& c : cases) {
        app.ParticleDetail = c.Start;
        for (const float* at : c.Clicks)
            Press(at);
        Press(OkButton);
        const std::size_t from = Calls().Draws.size();
        app.RunOptionsMenu();
        EXPECT_EQ(app.ParticleDetail, c.Result) << c.Start;
        const std::string shown = TextAt(-0.95f, -0.4f, 0.58f, from);
        EXPECT_NE(shown.find(std::to_string(c.Result) + "% Particles"), std::string::npos) << shown;
    }
}

TEST_F(OptionsMenuTest, LanguageButtonsFlipGermanAndEnglishAndApplyRelabels)
{
    ASSERT_EQ(GetLanguage(), 1);
    // "<" and ">" both turn English into German and back; only Apply switches the language.
    Press(LanguageDown).Press(LanguageUp).Press(LanguageUp);
    const std::size_t from = Calls().Draws.size();
    Press(ApplyButton).Escape();
    app.RunOptionsMenu();
    EXPECT_EQ(GetLanguage(), 0);
    // Before Apply the title was English; the frames after it show the German one.
    EXPECT_NE(TextAt(-1.0f, 0.9f, from).find("Options Menu"), std::string::npos);
    EXPECT_NE(TextAt(-1.0f, 0.9f, from).find("Brumwick Optionsmen\xFC"), std::string::npos);
    EXPECT_NE(TextAt(-1.0f, 0.58f, from).find("Deutsch"), std::string::npos);

    Press(LanguageDown).Press(OkButton);
    app.RunOptionsMenu();
    EXPECT_EQ(GetLanguage(), 1);
}

TEST_F(OptionsMenuTest, SwitchesTakeEffectOnlyWithOkOrApply)
{
    const bool invert = app.Input->Invert;
    app.DrawGras = true;
    app.DrawShadow = false;
    // Toggled and cancelled: nothing changes; Escape right after opening neither.
    Press(InvertBox).Press(MeadowBox).Press(ShadowsBox).Press(CancelButton);
    app.RunOptionsMenu();
    Escape();
    app.RunOptionsMenu();
    EXPECT_EQ(app.Input->Invert, invert);
    EXPECT_TRUE(app.DrawGras);
    EXPECT_FALSE(app.DrawShadow);
    EXPECT_EQ(DisplayRequests(), 0u);

    // Applied, then toggled again and cancelled: the applied values stay.
    Press(InvertBox).Press(MeadowBox).Press(ShadowsBox).Press(ApplyButton).Press(MeadowBox).Press(CancelButton);
    app.RunOptionsMenu();
    EXPECT_EQ(app.Input->Invert, !invert);
    EXPECT_FALSE(app.DrawGras);
    EXPECT_TRUE(app.DrawShadow);
}

TEST_F(OptionsMenuTest, MusicSwitchStopsTheMenuMusicOrTheMissionLoop)
{
    // Outside a mission it is the music setting itself.
    app.Sound->PlayMusic("sounds\\menu.mp3");
    ASSERT_TRUE(app.Sound->MusicOn);
    Press(MusicBox).Press(OkButton);
    app.RunOptionsMenu();
    EXPECT_FALSE(app.Sound->MusicOn);
    EXPECT_FALSE(backends.Sound.Music->Running);
    Press(MusicBox).Press(OkButton);
    app.RunOptionsMenu();
    EXPECT_TRUE(app.Sound->MusicOn);

    // During a mission it stops and starts the mission loop and leaves the setting alone.
    SoundFiles::WaveShape shape;
    ASSERT_TRUE(SoundFiles::WriteWave("sounds/game.wav", shape));
    Sound* loop = app.Sound->GetSound("game.wav", false);
    app.GameMusic = loop->Play(true);
    ASSERT_NE(app.GameMusic, nullptr);
    app.InMission = true;
    Press(MusicBox).Press(OkButton);
    app.RunOptionsMenu();
    std::uint32_t status = 0;
    app.GameMusic->GetStatus(&status);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    EXPECT_TRUE(app.Sound->MusicOn);
    // The box opens from the setting, checked: Ok plays the loop again.
    Press(OkButton);
    app.RunOptionsMenu();
    app.GameMusic->GetStatus(&status);
    EXPECT_NE(status & DSBSTATUS_PLAYING, 0u);
    app.InMission = false;
    app.GameMusic = nullptr;
}

TEST_F(OptionsMenuTest, MainMenuOptionsItemOpensTheDialog)
{
    script->Click(0.0f, 0.05f).Idle(1);  // Options
    const std::size_t from = Calls().Draws.size();
    Escape();
    script->Key(DIK_ESCAPE).Key(DIK_RETURN);  // then leave the game
    EXPECT_EQ(menu->RunMainMenu(), 0);
    EXPECT_NE(TextAt(-1.0f, 0.9f, from).find("Options Menu"), std::string::npos);
}

TEST_F(OptionsMenuTest, ClosingTheWindowEndsTheDialog)
{
    expectWindowOpen = false;
    Calls().Paused = true;
    app.ParticleDetail = 100;
    Press(ParticlesUp);  // changed but never applied
    app.RunOptionsMenu();
    EXPECT_TRUE(app.WindowDestroyed);
    EXPECT_EQ(app.ParticleDetail, 100);
}

// The dialog with the generated data set's skin and font, as the player sees it.
class GeneratedOptionsMenuTest : public OptionsMenuTest {
public:
    GeneratedOptionsMenuTest() { generatedData = true; }
};

// The labels between two arrow buttons (the resolution, the particles, the language) keep clear of both
// buttons as drawn, their shadows included, for every value the buttons step through, in every language.
TEST_F(GeneratedOptionsMenuTest, LabelsBetweenTheArrowButtonsKeepClearOfThem)
{
    for (int language : {0, 1, 2}) {
        SetLanguage(language);
        app.ParticleDetail = 25;
        app.Renderer->PresentParameters.BackBufferWidth = 640;
        app.Renderer->PresentParameters.BackBufferHeight = 480;
        for (int i = 0; i < 8; ++i)
            Press(ParticlesUp);  // 50 ... 200, and 200 again
        for (int i = 0; i < 5; ++i)
            Press(ResolutionUp);  // 800x600 ... 1600x1200
        Press(LanguageUp).Press(LanguageUp);
        Escape();
        app.RunOptionsMenu();
    }
    ASSERT_NE(app.Renderer->Font, nullptr);
    const UINT font = DeviceTextureId(app.Renderer->Font->Texture);
    ASSERT_NE(font, 0u);
    struct Row {
        const char* What;
        const float* Down;
        const float* Up;
    };
    const Row rows[] = {{"resolution", ResolutionDown, ResolutionUp},
                        {"particles", ParticlesDown, ParticlesUp},
                        {"language", LanguageDown, LanguageUp}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.What);
        const float y = row.Down[1];
        float downRight = -10.0f;
        float upLeft = 10.0f;
        float textLeft = 10.0f;
        float textRight = -10.0f;
        int glyphs = 0;
        for (const DrawRecord& d : Calls().Draws) {
            float left = d.VertexFloat(0, 0);
            float right = left;
            for (UINT v = 1; v < 4; ++v) {
                left = std::fmin(left, d.VertexFloat(v, 0));
                right = std::fmax(right, d.VertexFloat(v, 0));
            }
            const float centreX = (left + right) / 2.0f;
            if (d.State.TextureId(0) != font) {
                // The buttons' pictures over their rectangles.
                if (std::fabs(CentreY(&d) - y) > 1e-3f)
                    continue;
                if (std::fabs(centreX - row.Down[0]) < 1e-3f)
                    downRight = std::fmax(downRight, right);
                if (std::fabs(centreX - row.Up[0]) < 1e-3f)
                    upLeft = std::fmin(upLeft, left);
                continue;
            }
            // The label's glyphs and their shadows (just below), not the buttons' black arrows.
            if (Colour(&d) == 0xFF000000u || std::fabs(CentreY(&d) - y) > 0.01f || centreX < row.Down[0] ||
                centreX > row.Up[0])
                continue;
            ++glyphs;
            textLeft = std::fmin(textLeft, left);
            textRight = std::fmax(textRight, right);
        }
        ASSERT_GT(glyphs, 0);
        ASSERT_GT(downRight, -10.0f) << "no left button drawn";
        ASSERT_LT(upLeft, 10.0f) << "no right button drawn";
        // A gap of at least 3 pixels at 800 x 600 on either side.
        EXPECT_GT(textLeft, downRight + 0.0075f) << "the label runs into the button before it";
        EXPECT_LT(textRight, upLeft - 0.0075f) << "the label runs into the button after it";
    }
}

// The player aims with the cursor's tip: put on a check box as drawn, it toggles that box. The tip is found in
// the skin's alpha map (the cursor slice is its top-left tile; its opaque pixel nearest the slice's top-left
// corner) and placed on the screen by the cursor as drawn.
TEST_F(GeneratedOptionsMenuTest, TheCursorTipOnACheckBoxTogglesThatBox)
{
    BitmapFile alphaMap;
    ASSERT_TRUE(alphaMap.LoadBmp("TEXTURES/std_gui_a.bmp"));
    const int tile = alphaMap.Width / 8;
    int tipX = -1;
    int tipY = -1;
    for (int y = 0; y < tile; ++y)
        for (int x = 0; x < tile; ++x)
            if ((alphaMap.Pixels[y * alphaMap.Width + x] & 0xFF) > 128 && (tipX < 0 || x + y < tipX + tipY)) {
                tipX = x;
                tipY = y;
            }
    ASSERT_GE(tipX, 0) << "the cursor slice is empty";

    // One frame shows where the cursor is drawn: the quad of twice its size 0.1 (four thirds as high).
    Escape();
    app.RunOptionsMenu();
    const UINT font = DeviceTextureId(app.Renderer->Font->Texture);
    const UINT flare = DeviceTextureId(app.FlareTexture);
    const DrawRecord* cursor = nullptr;
    for (const DrawRecord& d : Calls().Draws)
        if (d.State.TextureId(0) != font && d.State.TextureId(0) != flare &&
            std::fabs(Right(&d) - Left(&d) - 0.2f) < 1e-4f && std::fabs(Top(&d) - Bottom(&d) - 0.8f / 3.0f) < 1e-4f)
            cursor = &d;
    ASSERT_NE(cursor, nullptr);
    const float tipU = (float(tipX) + 0.5f) / float(tile);
    const float tipV = (float(tipY) + 0.5f) / float(tile);
    const float tipDx = tipU * (Right(cursor) - Left(cursor)) - (Right(cursor) - Left(cursor)) / 2.0f;
    const float tipDy = tipV * (Bottom(cursor) - Top(cursor)) - (Bottom(cursor) - Top(cursor)) / 2.0f;

    app.DrawGras = false;
    app.DrawShadow = false;
    const float aimed[] = {MeadowBox[0] - tipDx, MeadowBox[1] - tipDy};
    Press(aimed).Press(OkButton);
    app.RunOptionsMenu();
    EXPECT_TRUE(app.DrawGras) << "the meadow box under the tip was not toggled";
    EXPECT_FALSE(app.DrawShadow) << "the shadows box below it was toggled instead";
}

} // namespace
