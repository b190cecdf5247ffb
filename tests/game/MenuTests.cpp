// Tests of the front-end screens on the null backends, each driven by scripted mouse and keys to its outcome:
// the yes/no dialog's answers, the main menu's items and quit question, the save-slot screen starting, loading
// and deleting slots, the credits' scroll and restart, the end picture per language, and the closed window.
#include "game/Menu.h"

#include "engine/BitmapFile.h"
#include "engine/Font.h"
#include "engine/GameClock.h"
#include "engine/Input.h"
#include "engine/Language.h"
#include "engine/Renderer.h"
#include "engine/SoundSystem.h"
#include "engine/Texture.h"
#include "world/InterfaceText.h"
#include "game/MyEngine.h"
#include "game/SaveGame.h"
#include "platform/SystemClock.h"
#include "platform/SystemInfo.h"
#include "platform/null/NullBackends.h"
#include "tests/support/FrontendHarness.h"
#include "tests/support/RendererHarness.h"
#include "tests/support/ScratchFolder.h"
#include "world/Player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class MenuTest : public FrontendTest {};

TEST_F(MenuTest, ConstructionAsksForThePicturesAndScattersTheStars)
{
    EXPECT_STREQ(menu->Backdrop->Name, "menu.bmp");
    EXPECT_STREQ(menu->TitleTexture->Name, "title.bmp");
    EXPECT_STREQ(menu->TitleTextureEnglish->Name, "title_e.bmp");
    EXPECT_STREQ(menu->CursorTexture->Name, "zeiger.bmp");
    EXPECT_EQ(menu->HoveredItem, 1);
    EXPECT_EQ(menu->HoverStart, 0u);
    bool spread = false;
    for (const Vector& star : menu->Stars) {
        EXPECT_GE(star.x, -1.0f);
        EXPECT_LT(star.x, 1.0f);
        EXPECT_GE(star.y, -1.0f);
        EXPECT_LT(star.y, 1.0f);
        EXPECT_GE(star.z, 0.0f);
        EXPECT_LT(star.z, 2000.0f);
        spread = spread || star.x != menu->Stars[0].x;
    }
    EXPECT_TRUE(spread);
}

TEST_F(MenuTest, ConfirmAnswers)
{
    struct Case {
        const char* What;
        std::function<void(Script&)> Input;
        bool Answer;
    };
    const Case cases[] = {
        {"click on Yes", [](Script& s) { s.Click(-0.13f, -0.07f); }, true},
        {"click on No", [](Script& s) { s.Click(0.13f, -0.07f); }, false},
        {"Return", [](Script& s) { s.Key(DIK_RETURN); }, true},
        {"Escape", [](Script& s) { s.Key(DIK_ESCAPE); }, false},
        {"click between the words, then Return",
         [](Script& s) { s.Click(0.0f, -0.07f).Click(-0.13f, 0.2f).Key(DIK_RETURN); }, true},
        {"Return and Escape in one frame", [](Script& s) { s.Keys(DIK_RETURN, DIK_ESCAPE); }, false},
    };
    for (const Case& c : cases) {
        c.Input(*script);
        const int before = Presents();
        EXPECT_EQ(menu->Confirm("Really?"), c.Answer) << c.What;
        EXPECT_FALSE(app.WindowDestroyed) << c.What;
        // Each frame is presented, the last one included; clicks beside the words go unanswered.
        const int frames = Presents() - before;
        EXPECT_GE(frames, 1) << c.What;
        if (std::string(c.What).find("between") != std::string::npos) {
            EXPECT_EQ(frames, 4) << c.What;  // two clicks, a frame between them, the key
        }
    }
}

TEST_F(MenuTest, ConfirmDrawsTheParchmentToFitTheQuestion)
{
    script->Key(DIK_RETURN);
    ASSERT_TRUE(menu->Confirm("?"));
    std::vector<const DrawRecord*> parchment = QuadsOf("parchment01.bmp");
    ASSERT_FALSE(parchment.empty());
    // A short question gets the smallest parchment.
    EXPECT_FLOAT_EQ(Left(parchment.back()), -0.35f);
    EXPECT_FLOAT_EQ(Right(parchment.back()), 0.35f);
    EXPECT_FLOAT_EQ(Top(parchment.back()), 0.3f);
    EXPECT_FLOAT_EQ(Bottom(parchment.back()), -0.3f);
    // It is drawn over the backdrop, with blending by alpha.
    EXPECT_EQ(parchment.back()->State.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(parchment.back()->State.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    ASSERT_FALSE(QuadsOf("menu.bmp").empty());
    EXPECT_LT(QuadsOf("menu.bmp").back()->CallIndex, parchment.back()->CallIndex);
    EXPECT_EQ(QuadsOf("menu.bmp").back()->State.RenderState(D3DRS_ALPHABLENDENABLE), 0u);

    // A long one grows it by half its width and 0.2 on each side.
    const char* question = "A much longer question than the smallest parchment can hold?";
    const float w = app.Renderer->Font->TextWidth(question) * 0.08f;
    ASSERT_GT(w, 0.3f);
    const std::size_t from = Calls().Draws.size();
    script->Key(DIK_ESCAPE);
    EXPECT_FALSE(menu->Confirm(question));
    parchment = QuadsOf("parchment01.bmp", from);
    ASSERT_FALSE(parchment.empty());
    EXPECT_FLOAT_EQ(Left(parchment.back()), -(w / 2.0f + 0.2f));
    EXPECT_FLOAT_EQ(Right(parchment.back()), w / 2.0f + 0.2f);
}

TEST_F(MenuTest, CursorDrawsThePointerThenThreeAdditiveGlows)
{
    menu->DrawCursor(0.25f, -0.5f);
    ASSERT_EQ(Calls().DrawCount(), 4);
    const DrawRecord* pointer = &Calls().Draws[0];
    EXPECT_EQ(pointer->State.TextureId(0), Id("zeiger.bmp"));
    EXPECT_EQ(pointer->State.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    const std::uint32_t glows[] = {0x3FFFFFFFu, 0xAFFFFFFFu, 0xAF0000FFu};
    for (int i = 0; i < 3; ++i) {
        const DrawRecord* glow = &Calls().Draws[std::size_t(1 + i)];
        EXPECT_EQ(glow->State.TextureId(0), Id("flare01.bmp"));
        EXPECT_EQ(glow->State.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
        EXPECT_EQ(Colour(glow), glows[i]);
    }
    EXPECT_EQ(Calls().LastRenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));  // left additive
}

TEST_F(MenuTest, MainMenuIgnoresEmptyClicksAsksBeforeQuittingAndLeaves)
{
    script->Click(0.6f, 0.0f)      // beside the items: nothing
        .Click(0.0f, 0.7f)         // above them: nothing
        .Key(DIK_ESCAPE)           // the quit question ...
        .Click(0.13f, -0.07f)      // ... answered no
        .Click(0.0f, -0.45f)       // Exit: the question again ...
        .Key(DIK_RETURN);          // ... answered yes
    EXPECT_EQ(menu->RunMainMenu(), 0);
    EXPECT_FALSE(app.WindowDestroyed);
    EXPECT_NE(MusicPath().find("sounds/menu.mp3"), std::string::npos);
    ASSERT_NE(backends.Sound.Music, nullptr);
    EXPECT_FALSE(backends.Sound.Music->Running);  // stopped when the menu ends
    EXPECT_EQ(app.ActiveSaveSlot, nullptr);
    EXPECT_EQ(menu->HoveredItem, 4);  // the Exit item was under the pointer at the end
}

TEST_F(MenuTest, HoveredItemGrowsAndGathersStarsWithinASecond)
{
    backends.Stepping.Step = 100;
    script->Point(0.0f, 0.05f).Idle(14).Key(DIK_ESCAPE).Key(DIK_RETURN);
    const std::uint32_t start = GameClock::Now();
    EXPECT_EQ(menu->RunMainMenu(), 0);
    EXPECT_EQ(menu->HoveredItem, 2);
    EXPECT_GT(menu->HoverStart, start);

    // English pictures; the hovered Options item is a fifth larger than the others once a second has passed.
    EXPECT_TRUE(QuadsOf("moptions.bmp").empty());
    const std::vector<const DrawRecord*> options = QuadsOf("emoptions.bmp");
    const std::vector<const DrawRecord*> exit = QuadsOf("emexit.bmp");
    ASSERT_GE(options.size(), 12u);
    ASSERT_EQ(options.size(), exit.size());
    const float grownWidth = Right(options[11]) - Left(options[11]);
    const float plainWidth = Right(exit[11]) - Left(exit[11]);
    EXPECT_NEAR(grownWidth, 0.6f * 1.2f, 0.6f * 0.05f + 1e-4f);
    EXPECT_NEAR(plainWidth, 0.6f, 0.6f * 0.05f + 1e-4f);
    EXPECT_NEAR(Top(options[11]) + Bottom(options[11]), 2.0f * 0.05f, 0.005f);  // row centre 0.3 - 0.25

    // The stars behind it fade in: their alpha follows the time since the hover began.
    bool faint = false;
    bool full = false;
    for (const DrawRecord& d : Calls().Draws) {
        if (d.State.TextureId(0) != Id("flare01.bmp"))
            continue;
        float low = 10.0f;
        float high = -10.0f;
        for (UINT v = 0; v < 4; ++v) {
            low = std::fmin(low, d.VertexFloat(v, 4));
            high = std::fmax(high, d.VertexFloat(v, 4));
        }
        const float centre = (low + high) / 2.0f;
        if (high - low > 0.08f || centre > 0.14f || centre < -0.04f)
            continue;  // the pointer's glows and the title's stars
        const std::uint32_t alpha = d.VertexDword(0, 12) >> 24;
        if ((d.VertexDword(0, 12) & 0x00FFFFFFu) != 0x00FFFFFFu)
            continue;
        faint = faint || (alpha > 0 && alpha < 0x80);
        full = full || alpha == 0xFF;
    }
    EXPECT_TRUE(faint);
    EXPECT_TRUE(full);
}

TEST_F(MenuTest, NewGameOpensTheSlotsAndLoadingSlotThreeStartsTheCampaign)
{
    WriteSaveFile(3, 4, 2, 900);
    player->Level = 9;
    script->Click(0.0f, 0.3f)        // New Game
        .Click(-0.3f, 0.05f)         // the row of slot 3
        .Click(0.435f, -0.4f);       // Load
    EXPECT_EQ(menu->RunMainMenu(), 1);
    ASSERT_NE(app.ActiveSaveSlot, nullptr);
    EXPECT_EQ(app.ActiveSaveSlot, menu->Slots[3]);
    EXPECT_EQ(app.ActiveSaveSlot->Slot, 3);
    EXPECT_TRUE(app.ActiveSaveSlot->InUse);
    EXPECT_EQ(player->Level, 4);
    EXPECT_EQ(player->Mission, 2);
    EXPECT_EQ(player->Experience, 900);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(player->ItemCounts[i], 1);
    // The ten rows were listed, slot 3 at full strength and the empty ones greyed.
    // Its panel: mission 2, level 4, 900 of 1800 points as 50 %, the date and time of the save.
    EXPECT_NE(TextAt(0.36f, 0.2f).find("2"), std::string::npos);
    EXPECT_NE(TextAt(0.36f, 0.1f).find("4"), std::string::npos);
    EXPECT_NE(TextAt(0.36f, 0.0f).find("50%"), std::string::npos) << TextAt(0.36f, 0.0f);
    EXPECT_NE(TextAt(0.36f, -0.1f).find("07-14-2031"), std::string::npos) << TextAt(0.36f, -0.1f);
    EXPECT_NE(TextAt(0.36f, -0.2f).find("18:05:09"), std::string::npos);
    EXPECT_NE(TextAt(-0.8f, 0.05f).find("Savegame #04   07-14-2031 18:05:09"), std::string::npos);
    std::vector<const DrawRecord*> rows = QuadsOf("loadbk.bmp");
    int full = 0;
    int greyed = 0;
    for (const DrawRecord* d : rows) {
        if (Left(d) != -0.82f)
            continue;
        if (Colour(d) == 0xFFFFFFFFu) {
            ++full;
            EXPECT_NEAR(Top(d), 0.35f - 0.3f + 0.04f, 1e-5f);
        } else {
            ++greyed;
            EXPECT_EQ(Colour(d), 0xA0A0A0A0u);
        }
    }
    EXPECT_GT(full, 0);
    EXPECT_EQ(greyed, 9 * full);
}

TEST_F(MenuTest, SlotPanelShowsLoadAndDeleteForAGameInProgressOnlyDeleteForAFinishedOne)
{
    WriteSaveFile(3, 2, 2, 900);
    WriteSaveFile(5, 7, 6, 0);
    // Slot 3 selected: its panel and both buttons; then slot 5 (finished): Load is neither drawn nor answered.
    script->Click(-0.3f, 0.05f).Idle(1).Click(-0.3f, -0.15f).Idle(1).Click(0.435f, -0.4f).Idle(1)
        .Key(DIK_ESCAPE);
    EXPECT_EQ(menu->RunSaveSlots(), 0);
    EXPECT_EQ(app.ActiveSaveSlot, nullptr);
    EXPECT_EQ(player->Mission, 1);  // nothing applied

    // Button quads are the loadbk quads on the y = -0.4 line; count them per frame by their left edges.
    int loadButtons = 0;
    int deleteButtons = 0;
    for (const DrawRecord* d : QuadsOf("loadbk.bmp")) {
        if (std::fabs((Top(d) + Bottom(d)) / 2.0f + 0.4f) > 1e-4f || Left(d) == -0.82f)
            continue;
        if (std::fabs(Left(d) - (0.435f - 0.085f)) < 1e-4f)
            ++loadButtons;
        else if (std::fabs(Left(d) - (0.635f - 0.085f)) < 1e-4f)
            ++deleteButtons;
        else
            ADD_FAILURE() << "a button at " << Left(d);
    }
    EXPECT_GT(loadButtons, 0);
    EXPECT_GT(deleteButtons, loadButtons);  // slot 5's frames show Delete alone
    EXPECT_FALSE(QuadsOf("parchment01.bmp").empty());
}

TEST_F(MenuTest, StartingAnEmptySlotBeginsANewGame)
{
    player->Level = 9;
    player->Mission = 4;
    player->Experience = 1000;
    player->ItemCounts[2] = 5;
    script->Click(-0.3f, 0.35f).Click(0.535f, -0.4f);
    EXPECT_EQ(menu->RunSaveSlots(), 1);
    ASSERT_EQ(app.ActiveSaveSlot, menu->Slots[0]);
    EXPECT_FALSE(app.ActiveSaveSlot->InUse);
    EXPECT_EQ(player->Level, 1);
    EXPECT_EQ(player->Mission, 1);
    EXPECT_EQ(player->Experience, 0);
    EXPECT_EQ(player->ItemCounts[2], 0);
    // The empty slot's panel: mission 1, level 1, 0 %, no date; its row reads "New Game".
    EXPECT_NE(TextAt(0.36f, 0.0f).find("0%"), std::string::npos) << TextAt(0.36f, 0.0f);
    EXPECT_EQ(TextAt(0.36f, -0.1f), "");
    EXPECT_NE(TextAt(-0.8f, 0.35f).find("New Game"), std::string::npos);
}

TEST_F(MenuTest, DeletingAsksFirstAndARightClickClearsTheSelection)
{
    WriteSaveFile(4, 3, 3, 100);
    WriteSaveFile(2, 3, 3, 100);
    script->Click(-0.3f, 0.15f)           // slot 2
        .Click(0.16f, 0.15f)              // the delete mark beside its row ...
        .Click(0.13f, -0.07f)             // ... answered no
        .Click(-0.3f, -0.05f)             // slot 4
        .Click(0.635f, -0.4f)             // Delete ...
        .Key(DIK_RETURN)                  // ... answered yes
        .Idle(2);
    script->Click(0.0f, 0.0f, 1)          // right click: no selection
        .Idle(2)
        .Click(0.0f, -0.8f);              // Abbrechen
    EXPECT_EQ(menu->RunSaveSlots(), 0);
    EXPECT_TRUE(std::ifstream("Savegame02.sav").good());
    EXPECT_FALSE(std::ifstream("Savegame04.sav").good());
    EXPECT_TRUE(menu->Slots[2]->InUse);
    EXPECT_FALSE(menu->Slots[4]->InUse);
    EXPECT_EQ(app.ActiveSaveSlot, nullptr);

    // After the delete the emptied slot offers Start; after the right click no panel is drawn any more.
    bool start = false;
    for (const DrawRecord* d : QuadsOf("loadbk.bmp"))
        start = start || std::fabs(Left(d) - (0.535f - 0.085f)) < 1e-4f;
    EXPECT_TRUE(start);
    const std::vector<const DrawRecord*> panels = QuadsOf("parchment01.bmp");
    const std::vector<const DrawRecord*> backdrops = QuadsOf("menu.bmp");
    ASSERT_FALSE(panels.empty());
    ASSERT_GE(backdrops.size(), 4u);
    EXPECT_LT(panels.back()->CallIndex, backdrops[backdrops.size() - 4]->CallIndex);
}

TEST_F(MenuTest, TheActiveSlotOfAnEarlierVisitStaysValid)
{
    WriteSaveFile(3, 2, 2, 900);
    script->Click(-0.3f, 0.05f).Click(0.435f, -0.4f);
    ASSERT_EQ(menu->RunSaveSlots(), 1);
    SaveSlot* active = app.ActiveSaveSlot;
    ASSERT_NE(active, nullptr);

    script->Key(DIK_ESCAPE);
    EXPECT_EQ(menu->RunSaveSlots(), 0);
    EXPECT_EQ(app.ActiveSaveSlot, active);
    for (SaveSlot* slot : menu->Slots)
        EXPECT_NE(slot, active);  // fresh slots for the new visit
    EXPECT_EQ(active->Slot, 3);
    EXPECT_TRUE(active->InUse);
    player->Mission = 3;
    active->Capture(player);
    EXPECT_TRUE(active->Write());

    // Choosing another slot replaces it.
    script->Click(-0.3f, 0.25f).Click(0.535f, -0.4f);
    EXPECT_EQ(menu->RunSaveSlots(), 1);
    EXPECT_EQ(app.ActiveSaveSlot, menu->Slots[1]);
}

TEST_F(MenuTest, CreditLinesRiseAndFade)
{
    menu->CreditsStart = GameClock::Now() - 10000;  // 0.7 up: the title line is at -0.2, fully shown
    menu->DrawCreditLine(-0.9f, "A", 0.1f, 0xFFFFFFFFu);
    ASSERT_EQ(Calls().DrawCount(), 2);  // shadow and glyph
    const DrawRecord* glyph = &Calls().Draws[1];
    EXPECT_NEAR(CentreY(glyph), -0.2f, 1e-4f);
    EXPECT_EQ(Colour(glyph), 0xFFFFFFFFu);

    Calls().ClearCalls();
    menu->DrawCreditLine(-1.2f, "A", 0.07f, 0xFFFFFF00u);  // at -0.5: a = (0.7 - 0.3) x 1.8 = 0.72
    ASSERT_EQ(Calls().DrawCount(), 2);
    const std::uint32_t faded = Colour(&Calls().Draws[1]);
    EXPECT_EQ(faded & 0x00FFFFFFu, 0x00FFFF00u);
    EXPECT_NEAR(static_cast<double>(faded >> 24), 0.72 * 255.0, 1.0);

    Calls().ClearCalls();
    menu->DrawCreditLine(-2.0f, "A", 0.07f, 0xFFFFFFFFu);  // at -1.3: invisible
    ASSERT_EQ(Calls().DrawCount(), 2);
    EXPECT_EQ(Colour(&Calls().Draws[1]) >> 24, 0u);
}

TEST_F(MenuTest, CreditsScrollAgainAfterFiftySecondsAndEscapeLeaves)
{
    backends.Stepping.Step = 1000;
    const std::uint32_t start = GameClock::Now();
    script->Idle(54).Key(DIK_ESCAPE);
    menu->RunCredits();
    EXPECT_EQ(menu->CreditsStart, start + 51000);
    EXPECT_EQ(Presents(), 55);
    EXPECT_NE(MusicPath().find("sounds/victory.mp3"), std::string::npos);
    EXPECT_FALSE(backends.Sound.Music->Running);
    EXPECT_TRUE(QuadsOf("zeiger.bmp").empty());  // no pointer on the credits

    // Return leaves at once too.
    script->Key(DIK_RETURN);
    const int before = Presents();
    menu->RunCredits();
    EXPECT_EQ(Presents() - before, 1);
}

TEST_F(MenuTest, EndPictureFollowsTheLanguageAndIsReleased)
{
    for (int language : {1, 0}) {
        SetLanguage(language);
        const char* picture = language == 0 ? "end_d.bmp" : "end_e.bmp";
        const char* other = language == 0 ? "end_e.bmp" : "end_d.bmp";
        const std::size_t from = Calls().Draws.size();
        const UINT id = Id(picture);
        const UINT otherId = Id(other);
        script->Idle(2).Key(DIK_RETURN);
        menu->RunEndScreen();
        int drawn = 0;
        for (std::size_t i = from; i < Calls().Draws.size(); ++i) {
            const DrawRecord& d = Calls().Draws[i];
            EXPECT_NE(d.State.TextureId(0), otherId);
            if (d.State.TextureId(0) == id) {
                ++drawn;
                EXPECT_FLOAT_EQ(Left(&d), -1.0f);
                EXPECT_FLOAT_EQ(Top(&d), 1.0f);
                EXPECT_FLOAT_EQ(Right(&d), 1.0f);
                EXPECT_FLOAT_EQ(Bottom(&d), -1.0f);
                EXPECT_EQ(d.State.RenderState(D3DRS_ALPHABLENDENABLE), 0u);
            }
        }
        EXPECT_EQ(drawn, 3) << picture;
        // Gone from the registry: asking again makes a new texture.
        for (int t = 0; t < app.Renderer->TextureCount; ++t)
            EXPECT_STRNE(app.Renderer->Textures[t]->Name, picture);
        EXPECT_NE(MusicPath().find("sounds/victory.mp3"), std::string::npos);
        EXPECT_TRUE(backends.Sound.Music->Running);  // it goes on into the credits
        app.Renderer->ReleaseTexture(app.Renderer->GetTexture(other, true, true));
    }
}

TEST_F(MenuTest, EveryScreenEndsWhenTheWindowIsClosed)
{
    struct Case {
        const char* What;
        std::function<void(Menu&)> Run;
    };
    const Case cases[] = {
        {"yes/no dialog", [](Menu& m) { EXPECT_FALSE(m.Confirm("Really?")); }},
        {"main menu", [](Menu& m) { EXPECT_EQ(m.RunMainMenu(), 0); }},
        {"save slots", [](Menu& m) { EXPECT_EQ(m.RunSaveSlots(), 0); }},
        {"credits", [](Menu& m) { m.RunCredits(); }},
        {"end picture", [](Menu& m) { m.RunEndScreen(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FrontendBackends closing;
        MyEngine other(&closing);
        ASSERT_TRUE(other.Engine::Init());
        Menu screens(&other);
        // One frame runs, the window closes in the second.
        closing.Stepping.PostMessage(other.Window, 0x0400, 0, 0);
        closing.Stepping.RequestClose(other.Window);
        const int before = closing.Device()->Log().Count(DeviceCall::Present);
        c.Run(screens);
        EXPECT_TRUE(other.WindowDestroyed);
        EXPECT_LE(closing.Device()->Log().Count(DeviceCall::Present) - before, 1);
    }
}

// The main menu with the pictures the player gets: the generated data set's.
class GeneratedMenuTest : public FrontendTest {
public:
    GeneratedMenuTest() { generatedData = true; }

protected:
    // Indices of the draws from `from` on that the test accepts.
    std::vector<std::size_t> DrawsWhere(const std::function<bool(const DrawRecord&)>& test, std::size_t from = 0)
    {
        std::vector<std::size_t> found;
        for (std::size_t i = from; i < Calls().Draws.size(); ++i)
            if (test(Calls().Draws[i]))
                found.push_back(i);
        return found;
    }
    // Glyphs (not shadows) of text drawn in lines of the size given, or centred at the height given.
    std::vector<std::size_t> Glyphs(float size, float centreY)
    {
        const UINT font = DeviceTextureId(app.Renderer->Font->Texture);
        return DrawsWhere([&](const DrawRecord& d) {
            if (d.State.TextureId(0) != font || (Colour(&d) & 0x00FFFFFFu) == 0)
                return false;
            float low = d.VertexFloat(0, 4);
            float high = low;
            for (UINT v = 1; v < 4; ++v) {
                low = std::fmin(low, d.VertexFloat(v, 4));
                high = std::fmax(high, d.VertexFloat(v, 4));
            }
            const float height = high - low;
            return (size > 0.0f && std::fabs(height - size) < 1e-4f) ||
                   (size <= 0.0f && std::fabs(CentreY(&d) - centreY) < 1e-3f);
        });
    }
    std::vector<std::size_t> QuadIndices(const char* picture)
    {
        const UINT id = Id(picture);
        return DrawsWhere([&](const DrawRecord& d) { return d.State.TextureId(0) == id; });
    }
};

// The player aims with the arrow's tip: put on the centre of an item as drawn, it opens that item. The tip is
// found in the pointer picture's alpha map (its opaque pixel nearest the top-left corner) and placed on the
// screen by the pointer sprite as drawn.
TEST_F(GeneratedMenuTest, TheArrowTipOnAnItemsDrawnCentreOpensThatItem)
{
    BitmapFile alphaMap;
    ASSERT_TRUE(alphaMap.LoadBmp("TEXTURES/zeiger_a.bmp"));
    int tipX = -1;
    int tipY = -1;
    for (int y = 0; y < alphaMap.Height; ++y)
        for (int x = 0; x < alphaMap.Width; ++x)
            if ((alphaMap.Pixels[y * alphaMap.Width + x] & 0xFF) > 128 && (tipX < 0 || x + y < tipX + tipY)) {
                tipX = x;
                tipY = y;
            }
    ASSERT_GE(tipX, 0) << "the pointer picture is empty";
    const float tipU = (float(tipX) + 0.5f) / float(alphaMap.Width);
    const float tipV = (float(tipY) + 0.5f) / float(alphaMap.Height);

    // One frame of the menu shows where the items and the pointer are drawn.
    script->Idle(1).Key(DIK_ESCAPE).Key(DIK_RETURN);
    ASSERT_EQ(menu->RunMainMenu(), 0);
    const char* const items[Menu::ItemCount] = {"emnewgame.bmp", "emoptions.bmp", "mcredits.bmp", "emexit.bmp"};
    float centreX[Menu::ItemCount];
    float centreY[Menu::ItemCount];
    for (int k = 0; k < Menu::ItemCount; ++k) {
        const std::vector<const DrawRecord*> quads = QuadsOf(items[k]);
        ASSERT_FALSE(quads.empty()) << items[k];
        centreX[k] = (Left(quads.front()) + Right(quads.front())) / 2.0f;
        centreY[k] = CentreY(quads.front());
    }
    const std::vector<const DrawRecord*> pointers = QuadsOf("zeiger.bmp");
    ASSERT_FALSE(pointers.empty());
    const DrawRecord* pointer = pointers.front();
    const float pointerX = (Left(pointer) + Right(pointer)) / 2.0f;
    const float pointerY = CentreY(pointer);
    const float tipDx = Left(pointer) + tipU * (Right(pointer) - Left(pointer)) - pointerX;
    const float tipDy = Top(pointer) + tipV * (Bottom(pointer) - Top(pointer)) - pointerY;

    // Each item clicked with the tip on its centre: the save slots, the options dialog and the credits are
    // left with Escape (the dialog waits for the key to be let go), the quit question is answered yes.
    Calls().ClearCalls();
    for (int k = 0; k + 1 < Menu::ItemCount; ++k)
        script->Click(centreX[k] - tipDx, centreY[k] - tipDy).Key(DIK_ESCAPE).Idle(2);
    script->Click(centreX[3] - tipDx, centreY[3] - tipDy).Key(DIK_RETURN);
    EXPECT_EQ(menu->RunMainMenu(), 0);

    // What each screen alone draws: the slot rows, the dialog's title (at 0.9), the credits' lines of size
    // 0.07, the question's parchment; one after the other, in the order of the clicks.
    const std::vector<std::size_t> opened[Menu::ItemCount] = {
        QuadIndices("loadbk.bmp"), Glyphs(0.0f, 0.9f), Glyphs(0.07f, 0.0f), QuadIndices("parchment01.bmp")};
    const char* const screens[Menu::ItemCount] = {"save slots", "options", "credits", "quit question"};
    for (int k = 0; k < Menu::ItemCount; ++k) {
        SCOPED_TRACE(screens[k]);
        ASSERT_FALSE(opened[k].empty()) << "the click with the tip on " << items[k] << " did not open it";
        if (k > 0 && !opened[k - 1].empty()) {
            EXPECT_LT(opened[k - 1].back(), opened[k].front());
        }
    }
}

TEST_F(MenuTest, QuitQuestionInTheMainMenuEndsTheGameWhenTheWindowCloses)
{
    // The quit question is up when the watchdog closes the window; nothing else ends it.
    script->Key(DIK_ESCAPE);
    Calls().Paused = true;
    expectWindowOpen = false;
    EXPECT_EQ(menu->RunMainMenu(), 0);
    EXPECT_TRUE(app.WindowDestroyed);
}

} // namespace
