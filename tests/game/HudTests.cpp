// Tests of the HUD and the map and orders screen on the null recorder: what is drawn where, in which colour
// and with which picture, for the states where a wrong position, colour or state would show.
#include "game/MyEngine.h"

#include "engine/BitmapFile.h"
#include "engine/Font.h"
#include "engine/GameClock.h"
#include "engine/Language.h"
#include "engine/Level.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "game/Mission.h"
#include "game/Mission01.h"
#include "game/Mission02.h"
#include "game/Mission03.h"
#include "game/Mission04.h"
#include "game/Mission05.h"
#include "platform/SystemClock.h"
#include "tests/support/AppHarness.h"
#include "tests/support/DataSet.h"
#include "tests/support/RendererHarness.h"
#include "engine/Ground.h"
#include "engine/GroundChunk.h"
#include "world/Character.h"
#include "world/GameLevel.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/Spell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const std::uint32_t kWhite = 0xFFFFFFFFu;

// One text drawn by the font: its characters read back from the glyphs' texture coordinates.
struct DrawnText {
    std::string text;
    float x;          // left edge of the first glyph
    float y;          // lower edge of the first glyph
    std::uint32_t colour;
};

class HudTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestImages::WriteFont("font.bmp");
        for (const char* name : {"HUDGlow.bmp", "fadenkr.bmp", "cneedle.bmp", "compassneu.bmp", "bar01.bmp",
                                 "bar02.bmp", "bar04.bmp", "zsglass.bmp", "flamme.bmp", "hudegg.bmp", "hudjuwel.bmp",
                                 "hudpilz.bmp", "hudpulver.bmp", "hudowl.bmp", "hudstar.bmp", "flare01.bmp",
                                 "flame.bmp", "mapback.bmp", "hudmage.bmp", "chickenhud.bmp", "mapgold.bmp",
                                 "mapfee.bmp", "mapfrog.bmp", "page_hud.bmp", "arrow.bmp", "mapsheep.bmp",
                                 "heart.bmp", "logo.bmp", "spell0.bmp", "spell1.bmp", "spell2.bmp", "spell3.bmp",
                                 "spell4.bmp", "spell5.bmp", "spell6.bmp", "chunk.bmp", "enemy.bmp"})
            TestImages::WritePattern(name, 4, 4);
        ASSERT_TRUE(Harness.Start());
        player = App().Player;
        player->Health = 500.0f;
        player->MaxHealth = 750.0f;
        player->LastHitTime = 0;
        player->SelectedItem = -1;
        player->ActivePowerUp = -1;
        for (int k = 0; k < ::Player::SpellCount; ++k) {
            if (player->Spells[k] == nullptr)
                player->Spells[k] = new Spell(&App());
            const std::string name = "spell" + std::to_string(k) + ".bmp";
            player->Spells[k]->HudIcon = App().Renderer->GetTexture(name.c_str(), true, true);
        }
        calls = &Harness.Device()->Log();
        calls->KeepVertices = true;
        calls->ClearCalls();
    }

    MyEngine& App() const { return *Harness.App; }
    // 0 stands for no texture: a null texture, or one that has no device texture.
    static UINT Id(const Texture* texture) {
        return texture != nullptr && texture->DeviceTexture != nullptr ? texture->DeviceTexture->Id : 0;
    }
    // The draws made with the texture, in order.
    std::vector<const DrawRecord*> DrawsOf(const Texture* texture) const {
        std::vector<const DrawRecord*> found;
        const UINT id = Id(texture);
        for (const DrawRecord& draw : calls->Draws)
            if (id != 0 && draw.State.TextureId(0) == id)
                found.push_back(&draw);
        return found;
    }
    // Gives the position in draw order of the texture's first draw, or -1 if it is not drawn. The
    // tests compare two such indices to check which picture lies over the other.
    int IndexOfFirst(const Texture* texture) const {
        const UINT id = Id(texture);
        for (std::size_t i = 0; i < calls->Draws.size(); ++i)
            if (calls->Draws[i].State.TextureId(0) == id)
                return static_cast<int>(i);
        return -1;
    }
    // Every text the font drew (a shadowed text appears twice: shadow, then the text).
    std::vector<DrawnText> Texts() const {
        std::vector<DrawnText> texts;
        const UINT font = Id(App().Renderer->Font->Texture);
        // Each glyph is its own draw. Glyphs whose call indices follow one another form one text,
        // and a gap starts a new one. Starting at -2 makes previous + 1 equal -1, which no call
        // index matches, so the first glyph opens a text.
        int previous = -2;
        for (const DrawRecord& draw : calls->Draws) {
            if (draw.State.TextureId(0) != font)
                continue;
            const float u = draw.VertexFloat(0, 16);
            const float v = draw.VertexFloat(0, 20);
            // The font picture holds 16 by 16 characters, so the code is column + 16 * row, read
            // from the first vertex's u and v. For example, u 0.0625 and v 0.25 give column 1, row
            // 4 and code 65.
            const int c = static_cast<int>(std::lround(u * 16.0f)) + 16 * static_cast<int>(std::floor(v * 16.0f));
            if (draw.CallIndex != previous + 1)
                texts.push_back({"", draw.VertexFloat(0, 0), draw.VertexFloat(0, 4), draw.VertexDword(0, 12)});
            texts.back().text += static_cast<char>(c);
            previous = draw.CallIndex;
        }
        return texts;
    }
    const DrawnText* FindText(const std::string& text) const {
        // The texts are kept in a static so the returned pointer outlives the call. The next
        // FindText overwrites them, so use a found pointer before calling FindText again.
        static std::vector<DrawnText> kept;
        kept = Texts();
        const DrawnText* found = nullptr;
        for (const DrawnText& drawn : kept)
            if (drawn.text == text)
                found = &drawn;   // the last one: the text over its shadow
        return found;
    }
    // Moves the clock on to the next time whose half-second period is even (or odd).
    void ToPeriod(bool even) {
        // Steps the fake system clock by 100 ms until the period Now / 500 has the wanted parity.
        // From Now 1000, wanting odd, five steps reach 1500, which is period 3. The loop ends only
        // if GameClock::Now follows the fake clock.
        while (((GameClock::Now() / 500) % 2 == 0) != even)
            SystemClock::AdvanceFake(100);
    }
    // The centre of a drawn quad or sprite (the mean of its four corners).
    static float CentreX(const DrawRecord* draw) {
        // Averaging the four corners gives the centre of a turned sprite too, where no single
        // corner would.
        float sum = 0.0f;
        for (UINT i = 0; i < 4; ++i)
            sum += draw->VertexFloat(i, 0);
        return sum / 4.0f;
    }
    static float CentreY(const DrawRecord* draw) {
        float sum = 0.0f;
        for (UINT i = 0; i < 4; ++i)
            sum += draw->VertexFloat(i, 4);
        return sum / 4.0f;
    }

    AppHarness Harness;
    ::Player* player = nullptr;
    DeviceLog* calls = nullptr;
};

// Two passes: first the HUD hidden with a living player, then the HUD shown with health 0. Both
// must draw nothing and still leave alpha blending off and wrap addressing on sampler 0.
TEST_F(HudTest, HiddenOrDeadDrawsNothingButStillResetsTheStates) {
    for (int pass = 0; pass < 2; ++pass) {
        App().HudVisible = pass != 0;
        player->Health = pass != 0 ? 0.0f : 500.0f;
        calls->ClearCalls();
        App().DrawHud();
        EXPECT_EQ(calls->DrawCount(), 0);
        EXPECT_EQ(calls->LastRenderState(D3DRS_ALPHABLENDENABLE), 0u);
        // Last gives null when no such call was made since the log was cleared, hence the ASSERTs
        // before reading its value, C.
        const CallRecord* u = calls->Last(DeviceCall::SetSamplerState, 0, D3DSAMP_ADDRESSU);
        const CallRecord* v = calls->Last(DeviceCall::SetSamplerState, 0, D3DSAMP_ADDRESSV);
        ASSERT_NE(u, nullptr);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(u->C, static_cast<DWORD>(D3DTADDRESS_WRAP));
        EXPECT_EQ(v->C, static_cast<DWORD>(D3DTADDRESS_WRAP));
    }
}

TEST_F(HudTest, HitFlashReachesInFromTheCornersAndFadesWithinASecond) {
    struct Case {
        std::uint32_t since;
        int quads;       // glows and flash quads with "HUDGlow.bmp"
        float edge;      // the flash's inner corner
        std::uint32_t alpha;
    };
    // Times since the hit, in ms. At 0 the inner corners sit 0.2 from the centre at full alpha. At
    // 500 ms they are 0.35 away at alpha 127. At 1000 ms only the two corner glows are left.
    const Case cases[] = {{0, 6, 0.2f, 255}, {500, 6, 0.35f, 127}, {1000, 2, 0.0f, 0}};
    for (const Case& c : cases) {
        // Subtracting from Now places the last hit that far in the past.
        player->LastHitTime = GameClock::Now() - c.since;
        calls->ClearCalls();
        App().DrawHud();
        const auto glows = DrawsOf(App().HudGlowTexture);
        ASSERT_EQ(static_cast<int>(glows.size()), c.quads) << c.since;
        // The corner glows: mirrored on the left, both in pale blue at half alpha.
        EXPECT_EQ(glows[0]->VertexDword(0, 12), 0x7F7F7FFFu);
        EXPECT_GT(glows[0]->VertexFloat(0, 0), 0.48f);
        EXPECT_LT(glows[1]->VertexFloat(0, 0), -0.48f);
        if (c.quads == 6) {
            // The four flash quads come in this order: top right, top left, bottom left, bottom
            // right. Each first vertex lies at its corner's signs times the case's edge.
            const float corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
            for (int i = 0; i < 4; ++i) {
                const DrawRecord* flash = glows[static_cast<std::size_t>(2 + i)];
                EXPECT_NEAR(flash->VertexFloat(0, 0), corners[i][0] * c.edge, 1e-5f);
                EXPECT_NEAR(flash->VertexFloat(0, 4), corners[i][1] * c.edge, 1e-5f);
                // The flash must be pure red. Its alpha is checked within 1, so rounding either
                // way at the half-way point passes.
                EXPECT_EQ(flash->VertexDword(0, 12) & 0x00FFFFFFu, 0x00FF0000u);
                EXPECT_NEAR(static_cast<double>(flash->VertexDword(0, 12) >> 24), c.alpha, 1.0);
            }
        }
    }
}

TEST_F(HudTest, GaugesFillFromTheRightEndWithRoundedUpPercentages) {
    struct Case {
        float fraction;
        const char* text;
    };
    // 0.333 must show as 34%, not 33%. The cases 0 and 1 check the two ends.
    for (const Case& c : {Case{0.0f, "0%"}, Case{0.5f, "50%"}, Case{0.333f, "34%"}, Case{1.0f, "100%"}}) {
        calls->ClearCalls();
        App().DrawGauge(-0.85f, c.fraction, nullptr);
        const auto bars = DrawsOf(App().Bar02Texture);   // null takes "bar02.bmp"
        ASSERT_EQ(bars.size(), 1u);
        const DrawRecord* bar = bars[0];
        EXPECT_EQ(bar->Type, D3DPT_TRIANGLEFAN);
        EXPECT_EQ(bar->PrimitiveCount, 2u);
        EXPECT_EQ(bar->State.RenderState(D3DRS_ZENABLE), 0u);
        EXPECT_EQ(bar->State.RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
        // The bar's right end stays at 0.9712 and its left end moves. At 0.5 the left end lies at
        // 0.9712 - 0.5 * 0.2952 = 0.8236. At 0 the bar has no width but is still one draw.
        const float right = 0.9712f;
        const float length = 0.2952f;
        EXPECT_NEAR(bar->VertexFloat(0, 0), right - c.fraction * length, 1e-5f);
        // The bar is 0.0324 high: 0.0162 above and below the row's y.
        EXPECT_NEAR(bar->VertexFloat(0, 4), -0.85f + 0.0162f, 1e-5f);
        EXPECT_NEAR(bar->VertexFloat(2, 0), right, 1e-5f);
        EXPECT_NEAR(bar->VertexFloat(2, 4), -0.85f - 0.0162f, 1e-5f);
        // u runs from 0 to the fraction, so the bar shows the left part of its picture unstretched
        // instead of squeezing the whole picture into it.
        EXPECT_NEAR(bar->VertexFloat(2, 16), c.fraction, 1e-6f);   // u: the left part of the image
        EXPECT_NEAR(bar->VertexFloat(0, 16), 0.0f, 1e-6f);
        // The frame is mirrored: its left edge at 1.0.
        const auto frames = DrawsOf(App().GaugeFrameTexture);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_FLOAT_EQ(frames[0]->VertexFloat(0, 0), 1.0f);
        EXPECT_FLOAT_EQ(frames[0]->VertexFloat(2, 0), 0.64f);
        const DrawnText* text = FindText(c.text);
        ASSERT_NE(text, nullptr) << c.text;
        EXPECT_EQ(text->colour, 0xFFFFE000u);
        EXPECT_LT(text->x, 0.65f);   // right-aligned at the frame's left end
        // Depth testing and counter-clockwise culling are back on after the gauge, though it was
        // drawn with both off.
        EXPECT_EQ(calls->LastRenderState(D3DRS_ZENABLE), 1u);
        EXPECT_EQ(calls->LastRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    }
}

// Each gauge row of the whole HUD shows its own value with its own picture: health full, mana empty and
// experience half way, so a value or a picture on the wrong row shows.
TEST_F(HudTest, GaugesShowHealthManaAndExperienceEachOnItsOwnRow) {
    // Health is full, mana is 0 of 200, and experience is 900 of the 1800 points per level, that
    // is 0.5.
    player->Health = player->MaxHealth;
    player->MaxMana = 200.0f;
    player->Mana = 0.0f;
    player->PointsPerLevel = 1800;
    player->Experience = 900;
    App().DrawHud();
    struct Row {
        const char* name;
        const Texture* bar;
        float y;
        float fraction;
        const char* text;
    };
    const Row rows[] = {
        {"health", App().Bar04Texture, -0.8f, 1.0f, "100%"},
        {"mana", App().Bar02Texture, -0.85f, 0.0f, "0%"},
        {"experience", App().Bar01Texture, -0.9f, 0.5f, "50%"},
    };
    // Each row's bar, extent and text are checked against that row's y, so a swapped row would put
    // one of them 0.05 off.
    for (const Row& row : rows) {
        const auto bars = DrawsOf(row.bar);
        ASSERT_EQ(bars.size(), 1u) << row.name;
        const DrawRecord* bar = bars[0];
        EXPECT_NEAR(bar->VertexFloat(0, 4), row.y + 0.0162f, 1e-5f) << row.name;
        EXPECT_NEAR(bar->VertexFloat(2, 4), row.y - 0.0162f, 1e-5f) << row.name;
        EXPECT_NEAR(bar->VertexFloat(0, 0), 0.9712f - row.fraction * 0.2952f, 1e-5f) << row.name;
        EXPECT_NEAR(bar->VertexFloat(2, 16), row.fraction, 1e-6f) << row.name;
        const DrawnText* text = FindText(row.text);
        ASSERT_NE(text, nullptr) << row.name << ": " << row.text;
        // The text's lower edge sits 0.015 below the row's centre.
        EXPECT_NEAR(text->y + 0.015f, row.y, 1e-5f) << row.name << ": " << row.text;   // centred on the row
    }
    // The three frames come in row order, from -0.8 at the top down to -0.9.
    std::vector<float> frames;
    for (const DrawRecord* frame : DrawsOf(App().GaugeFrameTexture))
        frames.push_back(CentreY(frame));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_NEAR(frames[0], -0.8f, 1e-5f);
    EXPECT_NEAR(frames[1], -0.85f, 1e-5f);
    EXPECT_NEAR(frames[2], -0.9f, 1e-5f);
}

// Spell 2 costs 50 mana. With 49 mana its large icon is grey and gets no glow. With 50, exactly
// the cost, it is white and gets two glows. Level 3 sets how much of the arc is lit.
TEST_F(HudTest, SpellSelectorGreysTheSelectedSpellWithoutManaAndTheArcByLevel) {
    player->SelectedSpell = 2;
    player->Spells[2]->ManaCost = 50.0f;
    player->Level = 3;
    for (int withMana = 0; withMana < 2; ++withMana) {
        player->Mana = withMana != 0 ? 50.0f : 49.0f;
        calls->ClearCalls();
        App().DrawSpellSelector();
        const auto selected = DrawsOf(player->Spells[2]->HudIcon);
        ASSERT_EQ(selected.size(), 2u);   // the large icon, then its place in the arc
        EXPECT_NEAR(CentreX(selected[0]), -0.9f, 1e-5f);
        EXPECT_NEAR(CentreY(selected[0]), 0.87f, 1e-5f);
        EXPECT_EQ(selected[0]->VertexDword(0, 12), withMana != 0 ? kWhite : 0xFF808080u);
        // The icon is blended normally, while the glows are added (destination factor one).
        EXPECT_EQ(selected[0]->State.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
        const auto glows = DrawsOf(App().FlareTexture);
        EXPECT_EQ(glows.size(), withMana != 0 ? 2u : 0u);
        for (const DrawRecord* glow : glows)
            EXPECT_EQ(glow->State.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    }
    // Level 3: spells 0..2 are there, 3..6 greyed and half transparent.
    const float arc[7][2] = {{-0.94f, 0.34f}, {-0.9f, 0.5f}, {-0.84f, 0.65f}, {-0.75f, 0.76f},
                             {-0.66f, 0.82f}, {-0.56f, 0.86f}, {-0.46f, 0.88f}};
    // These checks read the draws of the last pass, the one with 50 mana.
    for (int k = 0; k < 7; ++k) {
        const auto icons = DrawsOf(player->Spells[k]->HudIcon);
        ASSERT_FALSE(icons.empty());
        // The last draw of each spell's picture is its place in the arc. For spell 2 the large
        // icon comes first.
        const DrawRecord* icon = icons.back();
        EXPECT_NEAR(CentreX(icon), arc[k][0], 1e-5f) << k;
        EXPECT_NEAR(CentreY(icon), arc[k][1], 1e-5f) << k;
        EXPECT_EQ(icon->VertexDword(0, 12), k <= 2 ? kWhite : 0xC0808080u) << k;
    }
}

// Only slot 1 holds items, three of them. Slot 4 is selected though empty, so the ring must follow
// the selection, not the counts.
TEST_F(HudTest, InventoryGreysEmptySlotsAndRingsTheSelectedOne) {
    for (int i = 0; i < 6; ++i)
        player->ItemCounts[i] = i == 1 ? 3 : 0;
    player->SelectedItem = 4;   // empty, still ringed
    App().DrawInventory();
    const float at[6][2] = {{0.52f, 0.9f}, {0.62f, 0.86f}, {0.72f, 0.78f}, {0.82f, 0.66f}, {0.9f, 0.52f},
                            {0.94f, 0.36f}};
    for (int i = 0; i < 6; ++i) {
        const auto icons = DrawsOf(App().ItemIcons[i]);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_NEAR(CentreX(icons[0]), at[i][0], 1e-5f);
        EXPECT_NEAR(CentreY(icons[0]), at[i][1], 1e-5f);
        // Empty slots are tinted grey at full alpha, and the filled one is white.
        EXPECT_EQ(icons[0]->VertexDword(0, 12), i == 1 ? kWhite : 0xFF7F7F7Fu);
    }
    const DrawnText* three = FindText("3");
    ASSERT_NE(three, nullptr);
    // The count starts 0.03 right of its slot's centre and is drawn in yellow.
    EXPECT_NEAR(three->x, 0.62f + 0.03f, 1e-5f);
    EXPECT_EQ(three->colour, 0xFFFFFF00u);
    // Glows only behind the slot holding items, plus the six comet heads of the ring; sixty tail sprites.
    EXPECT_EQ(DrawsOf(App().FlareTexture).size(), 2u + 6u);
    // Each tail sprite lies around the selected slot at (0.9, 0.52). Dividing the x distance by
    // 0.75 turns the ellipse into a circle of radius 0.07, within 1e-4.
    const auto tails = DrawsOf(App().FlameTexture);
    ASSERT_EQ(tails.size(), 60u);
    for (const DrawRecord* tail : tails) {
        const float dx = (CentreX(tail) - 0.9f) / 0.75f;
        const float dy = CentreY(tail) - 0.52f;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.07f, 1e-4f);
    }
    // Alpha falls along the drawn sprites: 255 for the first, then 127, 76, and 25 for the tenth.
    // The values are checked exactly, so a change in the fade shows.
    EXPECT_EQ(tails[0]->VertexDword(0, 12) >> 24, 255u);
    EXPECT_EQ(tails[1]->VertexDword(0, 12) >> 24, 127u);
    EXPECT_EQ(tails[2]->VertexDword(0, 12) >> 24, 76u);
    EXPECT_EQ(tails[9]->VertexDword(0, 12) >> 24, 25u);
}

// The item shows its time left in whole seconds: 11900 ms as 11 and 4600 ms as 4. With 5400 ms or
// 0 ms left, nothing at all must be drawn.
TEST_F(HudTest, ActiveItemShowsWholeSecondsAndBlinksAtTheEnd) {
    player->ActivePowerUp = 2;
    struct Case {
        std::uint32_t left;   // ms
        const char* text;     // null: nothing shown
    };
    const Case cases[] = {{11900, "11"}, {4600, "4"}, {5400, nullptr}, {0, nullptr}};
    for (const Case& c : cases) {
        // PowerUpEnd is the clock time at which the power-up ends, so it is set to Now plus the
        // time left.
        player->PowerUpEnd = GameClock::Now() + c.left;
        calls->ClearCalls();
        App().DrawActiveItem();
        const auto icons = DrawsOf(App().ItemIcons[2]);
        if (c.text == nullptr) {
            EXPECT_EQ(calls->DrawCount(), 0) << c.left;
            continue;
        }
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_NEAR(CentreX(icons[0]), 0.9f, 1e-5f);
        EXPECT_EQ(DrawsOf(App().FlareTexture).size(), 3u);
        const DrawnText* text = FindText(c.text);
        ASSERT_NE(text, nullptr) << c.left;
        EXPECT_EQ(text->colour, 0xFFFFFF00u);
    }
    // With no active power-up, nothing is drawn even though 20 s remain.
    player->ActivePowerUp = -1;
    player->PowerUpEnd = GameClock::Now() + 20000;
    calls->ClearCalls();
    App().DrawActiveItem();
    EXPECT_EQ(calls->DrawCount(), 0);
}

TEST_F(HudTest, CompassNeedleTurnsAgainstTheHeading) {
    struct Case {
        float fx, fz;
        float heading;
    };
    // Facing +z is heading 0, +x is 90, -z is 180 and -x is -90.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 0, 90}, Case{0, -1, 180}, Case{-1, 0, -90}}) {
        player->Placement.Reset();
        player->Placement.forward.Set(c.fx, 0.0f, c.fz);
        // right = up x forward
        player->Placement.right.Set(c.fz, 0.0f, -c.fx);
        calls->ClearCalls();
        App().DrawCompass(0.0f, 0.8f);
        const auto needles = DrawsOf(App().NeedleTexture);
        ASSERT_EQ(needles.size(), 1u);
        // Copied because the next ClearCalls invalidates the pointers into the log.
        const DrawRecord needle = *needles[0];
        ASSERT_EQ(DrawsOf(App().CompassTexture).size(), 1u);
        EXPECT_GT(IndexOfFirst(App().CompassTexture), IndexOfFirst(App().NeedleTexture));   // the rose lies over it
        calls->ClearCalls();
        // The reference is the same sprite at the compass's place, size 0.12, turned by minus the
        // heading. The needle's corners must match it within 1e-4.
        App().Renderer->DrawSprite2D(0.0f, 0.8f, 0.12f, App().NeedleTexture, kWhite, -c.heading);
        ASSERT_EQ(calls->DrawCount(), 1);
        for (UINT i = 0; i < 4; ++i) {
            EXPECT_NEAR(needle.VertexFloat(i, 0), calls->Draws[0].VertexFloat(i, 0), 1e-4f) << c.heading;
            EXPECT_NEAR(needle.VertexFloat(i, 4), calls->Draws[0].VertexFloat(i, 4), 1e-4f) << c.heading;
        }
    }
}

// One full DrawHud with known counts checks the texts, the arc at a high level, the order of page
// and chickens, the crosshair and the blend state at the end.
TEST_F(HudTest, WholeHudShowsCountsLevelAndNewOrders) {
    player->Lives = 2;
    player->Level = 10;
    player->StartledAnimals = 4;
    player->Chickens = 2;
    player->BookPage = 1;
    App().NewOrders = true;
    App().DrawHud();
    const DrawnText* lives = FindText("x2");
    ASSERT_NE(lives, nullptr);
    EXPECT_NEAR(lives->x, 0.51f, 1e-5f);
    EXPECT_NE(FindText("x4"), nullptr);
    EXPECT_NE(FindText("x0"), nullptr);   // no allies objective: none hurt
    const DrawnText* level = FindText("Level: 10");
    ASSERT_NE(level, nullptr);
    // The level text is right-aligned so that it ends left of 0.99, and it has the same colour as
    // the gauge percentages.
    EXPECT_LT(level->x, 0.99f);
    EXPECT_EQ(level->colour, 0xFFFFE000u);
    EXPECT_NE(FindText("New orders! Hit [Tab]!"), nullptr);
    // Level 10: every spell of the arc is white.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(DrawsOf(player->Spells[k]->HudIcon).back()->VertexDword(0, 12), kWhite);
    // The page, then the chickens over it from the same start.
    const int page = IndexOfFirst(App().PageIconTexture);
    // Two chickens give two icons. The second is set 0.02 left of the first, at y -0.21.
    const auto chickens = DrawsOf(App().ChickenIconTexture);
    ASSERT_EQ(chickens.size(), 2u);
    EXPECT_LT(page, IndexOfFirst(App().ChickenIconTexture));
    EXPECT_NEAR(CentreX(chickens[0]), 0.9f, 1e-5f);
    EXPECT_NEAR(CentreX(chickens[1]), 0.88f, 1e-5f);
    EXPECT_NEAR(CentreY(chickens[1]), -0.21f, 1e-5f);
    // The crosshair is added over the view.
    const auto crosshair = DrawsOf(App().CrosshairTexture);
    ASSERT_EQ(crosshair.size(), 1u);
    // The crosshair is drawn with destination factor one, its first corner at (-0.09, 0.06).
    EXPECT_EQ(crosshair[0]->State.RenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_FLOAT_EQ(crosshair[0]->VertexFloat(0, 0), -0.09f);
    EXPECT_FLOAT_EQ(crosshair[0]->VertexFloat(0, 4), 0.06f);
    EXPECT_EQ(calls->LastRenderState(D3DRS_ALPHABLENDENABLE), 0u);
}

// An allies objective whose answer the test chooses.
class ChosenAllies : public AlliesUnhurtObjective {
public:
    explicit ChosenAllies(MyEngine* app) : AlliesUnhurtObjective(app) {}
    void Check() override {
        Met = HurtAllies == 0;
        HurtCount = HurtAllies;
    }
    int HurtAllies = 0;
};

TEST_F(HudTest, HurtAllyMakesTheFlameBlink) {
    // With 7 animals, that count's text, x7, differs from both hurt counts checked below.
    player->StartledAnimals = 7;
    ChosenAllies* allies = new ChosenAllies(&App());
    // The app holds the objective from here on. The test keeps the pointer to change HurtAllies.
    App().AlliesObjective = allies;
    struct Case {
        int hurt;
        bool even;
        std::uint32_t colour;
        float size;
    };
    // With 2 hurt, the flame blinks: in an even period it is white and larger, and in an odd one
    // half transparent and smaller. With none hurt, it stays half transparent and small even in an
    // even period.
    const Case cases[] = {{2, true, kWhite, 0.035f}, {2, false, 0x80FFFFFFu, 0.03f}, {0, true, 0x80FFFFFFu, 0.03f}};
    for (const Case& c : cases) {
        allies->HurtAllies = c.hurt;
        ToPeriod(c.even);
        calls->ClearCalls();
        App().DrawHud();
        const auto flames = DrawsOf(App().FlameIconTexture);
        ASSERT_EQ(flames.size(), 1u);
        EXPECT_EQ(flames[0]->VertexDword(0, 12), c.colour);
        EXPECT_NEAR(CentreX(flames[0]), 0.16f, 1e-5f);
        // The blinking flame is the larger one.
        float top = -1.0f;
        for (UINT i = 0; i < 4; ++i)
            top = std::max(top, flames[0]->VertexFloat(i, 4));
        // The flame's top must lie between size and 1.5 times size above y 0.85.
        EXPECT_GT(top - 0.85f, c.size) << c.size;
        EXPECT_LT(top - 0.85f, c.size * 1.5f) << c.size;
        const DrawnText* count = FindText("x" + std::to_string(c.hurt));
        ASSERT_NE(count, nullptr);
        // The hurt count sits at x 0.2, right of the flame at 0.16.
        EXPECT_NEAR(count->x, 0.2f, 1e-5f);
    }
}

// Adds a fresh level as both world and current level, and marks the player on the map with the
// arrow at size 0.05. The helpers place characters and items in that level.
class MapTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        level = new GameLevel(&App());
        App().World = level;
        App().CurrentLevel = level;
        player->MapIcon = App().ArrowTexture;
        player->MapIconSize = 0.05f;
    }
    // Each character is adopted by the level and listed as an object with icon size 0.04. The icon
    // may be null.
    Character* AddCharacter(float x, float z, Texture* icon) {
        Character* character = new Character(&App());
        character->Placement.position.Set(x, 0.0f, z);
        character->MapIcon = icon;
        character->MapIconSize = 0.04f;
        level->Adopt(character);
        level->AddObject(character);
        return character;
    }
    // Items are listed as pickups, not as objects.
    Item* AddItem(float x, float z, int kind) {
        Item* item = new Item(&App());
        item->ItemKind = kind;
        item->Placement.position.Set(x, 0.0f, z);
        level->Adopt(item);
        level->AddPickup(item);
        return item;
    }
    GameLevel* level = nullptr;
};

// The player at (256, 256) faces +x, and one enemy stands at x 0, z 512. A point maps to x = (X /
// 16 * 0.05 - 0.8) * 0.75 and y = Z / 16 * 0.05 - 0.8. So the player lands at (0, 0) and the enemy
// at (-0.6, 0.8).
TEST_F(MapTest, IconsSitByTheMapRuleAndThePlayerArrowComesLast) {
    Texture* enemyIcon = App().Renderer->GetTexture("enemy.bmp", true, true);
    player->Placement.Reset();
    player->Placement.forward.Set(1.0f, 0.0f, 0.0f);
    player->Placement.right.Set(0.0f, 0.0f, -1.0f);
    player->Placement.position.Set(256.0f, 10.0f, 256.0f);
    // The player is listed first, so an arrow drawn after the enemy shows the drawing does not
    // follow the list order.
    level->AddObject(player);                    // listed before the others
    AddCharacter(0.0f, 512.0f, enemyIcon);
    App().LastOrder[0] = 'Q';
    App().LastOrder[1] = '\0';
    App().NewOrders = true;
    calls->ClearCalls();
    App().DrawMapScreen();
    // Showing the map clears the new-orders flag.
    EXPECT_FALSE(App().NewOrders);
    ASSERT_EQ(calls->Clears.size(), 1u);
    EXPECT_EQ(calls->Clears[0].Flags, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    EXPECT_FLOAT_EQ(calls->Clears[0].Z, 1.0f);
    ASSERT_EQ(DrawsOf(App().MapBackTexture).size(), 1u);

    const auto enemy = DrawsOf(enemyIcon);
    ASSERT_EQ(enemy.size(), 1u);
    EXPECT_NEAR(CentreX(enemy[0]), -0.6f, 1e-5f);    // x 0 -> -0.6, z 512 -> 0.8
    EXPECT_NEAR(CentreY(enemy[0]), 0.8f, 1e-5f);
    const auto arrow = DrawsOf(App().ArrowTexture);
    ASSERT_EQ(arrow.size(), 1u);
    EXPECT_NEAR(CentreX(arrow[0]), 0.0f, 1e-5f);
    EXPECT_NEAR(CentreY(arrow[0]), 0.0f, 1e-5f);
    EXPECT_GT(IndexOfFirst(App().ArrowTexture), IndexOfFirst(enemyIcon));
    // Copied before ClearCalls. A reference sprite turned by 90 degrees must give the same
    // corners.
    const DrawRecord drawn = *arrow[0];
    // Facing +x: the arrow is turned by 90 degrees.
    calls->ClearCalls();
    App().Renderer->DrawSprite2D(0.0f, 0.0f, 0.05f, App().ArrowTexture, kWhite, 90.0f);
    for (UINT i = 0; i < 4; ++i)
        EXPECT_NEAR(drawn.VertexFloat(i, 0), calls->Draws[0].VertexFloat(i, 0), 1e-5f);

    // The portrait and the order text.
    calls->ClearCalls();
    // A second DrawMapScreen, with the flag now off, still shows the portrait and the last order.
    App().DrawMapScreen();
    const auto mage = DrawsOf(App().MageIconTexture);
    ASSERT_EQ(mage.size(), 1u);
    EXPECT_NEAR(CentreX(mage[0]), -0.6f, 1e-5f);
    EXPECT_NEAR(CentreY(mage[0]), -0.8f, 1e-5f);
    EXPECT_NE(FindText("Q"), nullptr);
    EXPECT_EQ(calls->LastRenderState(D3DRS_ALPHABLENDENABLE), 0u);
}

// The friendly player sees a hurt enemy target and a hurt friend with no icon. In an even period
// the target shows and no flame is drawn. In an odd one the target is hidden and a flame marks the
// friend.
TEST_F(MapTest, TargetsBlinkAgainstTheFlamesOfHurtFriends) {
    Texture* enemyIcon = App().Renderer->GetTexture("enemy.bmp", true, true);
    player->Team = Character::TeamFriends;
    player->HostileMask = Character::TeamEnemies;
    level->AddObject(player);
    Character* target = AddCharacter(100.0f, 100.0f, enemyIcon);
    target->MissionTarget = true;
    target->Team = Character::TeamEnemies;
    target->Hurt = true;                             // a hurt enemy gets no flame
    Character* friendly = AddCharacter(200.0f, 200.0f, nullptr);
    friendly->Team = Character::TeamFriends;
    friendly->Hurt = true;

    ToPeriod(true);
    calls->ClearCalls();
    App().DrawMapScreen();
    EXPECT_EQ(DrawsOf(enemyIcon).size(), 1u);
    EXPECT_EQ(DrawsOf(App().FlameIconTexture).size(), 0u);

    ToPeriod(false);
    calls->ClearCalls();
    App().DrawMapScreen();
    EXPECT_EQ(DrawsOf(enemyIcon).size(), 0u);
    const auto flames = DrawsOf(App().FlameIconTexture);
    ASSERT_EQ(flames.size(), 1u);
    // The friend at (200, 200) maps to y = 200 / 16 * 0.05 - 0.8 = -0.175 and x = -0.175 * 0.75 =
    // -0.13125.
    EXPECT_NEAR(CentreX(flames[0]), (200.0f / 16.0f * 0.05f - 0.8f) * 0.75f, 1e-5f);
    EXPECT_NEAR(CentreY(flames[0]), 200.0f / 16.0f * 0.05f - 0.8f, 1e-5f);
}

// Five item kinds get their own map icon, and a dragon egg gets none. The page is a target, so it
// blinks while the others stay.
TEST_F(MapTest, ItemsOfTheMissionKindsHaveIconsAndTargetsBlink) {
    AddItem(64.0f, 64.0f, PickupKind::Chicken);
    AddItem(96.0f, 64.0f, PickupKind::PotOfGold);
    AddItem(128.0f, 64.0f, PickupKind::Faery);
    AddItem(160.0f, 64.0f, PickupKind::Frog);
    Item* page = AddItem(192.0f, 64.0f, PickupKind::BookPage);
    page->MissionTarget = true;
    AddItem(224.0f, 64.0f, PickupKind::DragonEgg);   // no icon on the map
    ToPeriod(true);
    calls->ClearCalls();
    App().DrawMapScreen();
    for (Texture* icon : {App().ChickenIconTexture, App().GoldIconTexture, App().FaeryIconTexture,
                          App().FrogIconTexture, App().PageIconTexture})
        EXPECT_EQ(DrawsOf(icon).size(), 1u);
    EXPECT_EQ(DrawsOf(App().ItemIcons[0]).size(), 0u);
    const auto chicken = DrawsOf(App().ChickenIconTexture);
    // The chicken at x 64 maps to (64 / 16 * 0.05 - 0.8) * 0.75 = -0.45.
    EXPECT_NEAR(CentreX(chicken[0]), (64.0f / 16.0f * 0.05f - 0.8f) * 0.75f, 1e-5f);
    ToPeriod(false);
    calls->ClearCalls();
    App().DrawMapScreen();
    EXPECT_EQ(DrawsOf(App().PageIconTexture).size(), 0u);
    EXPECT_EQ(DrawsOf(App().ChickenIconTexture).size(), 1u);
}

TEST_F(MapTest, TerrainTilesFormTheMosaicAndTabReplacesTheFrame) {
    // Two chunk-table entries: [0][0] and [15][1]; the rest stay empty.
    Texture* tile = App().Renderer->GetTexture("chunk.bmp", true, true);
    Ground* ground = level->Terrain;
    ASSERT_NE(ground, nullptr);
    // Both chunks are made with 0, 0, so their place comes only from the table entry they are put
    // in.
    GroundChunk* chunks[2] = {new GroundChunk(ground, 0, 0), new GroundChunk(ground, 0, 0)};
    chunks[0]->Texture = tile;
    chunks[1]->Texture = tile;
    ground->Chunks[0][0] = chunks[0];
    ground->Chunks[15][1] = chunks[1];
    App().MapScreen = true;
    calls->ClearCalls();
    // With MapScreen set, RenderFrame draws the map in place of the 3D view.
    App().RenderFrame(nullptr);
    const auto tiles = DrawsOf(tile);
    // The entries are cleared and the chunks deleted before any ASSERT, so a failing check does
    // not leave deleted chunks in the ground.
    ground->Chunks[0][0] = nullptr;
    ground->Chunks[15][1] = nullptr;
    chunks[0]->Texture = nullptr;
    chunks[1]->Texture = nullptr;
    delete chunks[0];
    delete chunks[1];
    ASSERT_EQ(tiles.size(), 2u);
    // Tiles are 2c wide with c = 0.05, and index i counts from -8. [0][0] gives centre x 2 * (-8 *
    // 0.0375) + 0.05 = -0.55 and y -0.75. [15][1] gives x 0.575 and y -0.65, so the first index is
    // the column and the second the row.
    const float c = 0.05f;
    EXPECT_NEAR(CentreX(tiles[0]), 2.0f * (-8.0f * c * 0.75f) + c, 1e-5f);
    EXPECT_NEAR(CentreY(tiles[0]), 2.0f * -8.0f * c + c, 1e-5f);
    EXPECT_NEAR(tiles[0]->VertexFloat(0, 4), -0.8f, 1e-5f);   // the first row at the lower edge
    EXPECT_NEAR(CentreX(tiles[1]), 2.0f * (7.0f * c * 0.75f) + c, 1e-5f);
    EXPECT_NEAR(CentreY(tiles[1]), 2.0f * -7.0f * c + c, 1e-5f);
    // The map replaced the frame: no scene of the 3D view was drawn around it.
    EXPECT_EQ(DrawsOf(App().CrosshairTexture).size(), 0u);
    App().MapScreen = false;
}

// The map screen with the generated data set's portrait and font, as the player sees it.
class GeneratedMapTest : public ::testing::Test {
protected:
    // Links the generated data set and starts on it. ASSERT_NO_FATAL_FAILURE stops SetUp when the
    // linking failed.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DataSet::LinkHere());
        ASSERT_TRUE(Harness.Start());
        calls = &Harness.Device()->Log();
        calls->KeepVertices = true;
    }
    // Language 1 is set back after each test, whichever language the test ended on.
    void TearDown() override { SetLanguage(1); }

    AppHarness Harness;
    DeviceLog* calls = nullptr;
};

// The master's portrait is drawn over the order line, which is centred below it and as long as the order is:
// its picture leaves the line's band clear, so no order of any mission, in either language, is covered.
TEST_F(GeneratedMapTest, TheMastersPortraitLeavesEveryOrderLineUncovered) {
    MyEngine& app = *Harness.App;
    BitmapFile alphaMap;
    ASSERT_TRUE(alphaMap.LoadBmp("TEXTURES/hudmage_a.bmp"));
    // Finds the bounding box of the portrait's pixels whose low byte in the alpha map is not zero.
    // A fully clear map leaves bottom at -1.
    int top = alphaMap.Height, bottom = -1, left = alphaMap.Width, right = -1;
    for (int y = 0; y < alphaMap.Height; ++y)
        for (int x = 0; x < alphaMap.Width; ++x)
            if ((alphaMap.Pixels[y * alphaMap.Width + x] & 0xFF) != 0) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "an empty portrait";
    // The opaque part must span at least a third of the picture's height, so a near-empty portrait
    // cannot pass.
    EXPECT_GE(bottom - top, alphaMap.Height / 3) << "a portrait that can be made out";

    const UINT font = DeviceTextureId(app.Renderer->Font->Texture);
    const UINT portrait = DeviceTextureId(app.MageIconTexture);
    ASSERT_NE(font, 0u);
    ASSERT_NE(portrait, 0u);
    struct Lines {
        const LocalText* Texts;
        int Count;
    };
    const Lines missions[] = {{Mission01::Texts, Mission01::TextCount}, {Mission02::Texts, Mission02::TextCount},
                              {Mission03::Texts, Mission03::TextCount}, {Mission04::Texts, Mission04::TextCount},
                              {Mission05::Texts, Mission05::TextCount}};
    int covered = 0;
    std::string firstCovered;
    int underThePortrait = 0;
    // Each text of the five missions is shown in both languages, and the map is drawn for each.
    for (int language : {0, 1}) {
        SetLanguage(language);
        for (const Lines& mission : missions)
            for (int i = 0; i < mission.Count; ++i) {
                app.ShowMasterText(mission.Texts[i]);
                calls->ClearCalls();
                app.DrawMapScreen();
                // The portrait's opaque part on the screen, through the sprite as drawn (its first corner is
                // the picture's top left, its third the bottom right).
                const DrawRecord* sprite = nullptr;
                for (const DrawRecord& d : calls->Draws)
                    if (d.State.TextureId(0) == portrait)
                        sprite = &d;
                ASSERT_NE(sprite, nullptr);
                const float x0 = sprite->VertexFloat(0, 0), y0 = sprite->VertexFloat(0, 4);
                const float x1 = sprite->VertexFloat(2, 0), y1 = sprite->VertexFloat(2, 4);
                // Scales the picture's pixel box onto the sprite; right + 1 and bottom + 1 take
                // the far edge of the last pixel. With a picture 64 wide, left 10 and the sprite
                // from -0.8 to -0.4, opaqueLeft is -0.8 + 0.4 * 10 / 64 = -0.7375.
                const float opaqueLeft = x0 + (x1 - x0) * float(left) / float(alphaMap.Width);
                const float opaqueRight = x0 + (x1 - x0) * float(right + 1) / float(alphaMap.Width);
                const float opaqueBottom = y0 + (y1 - y0) * float(bottom + 1) / float(alphaMap.Height);
                // Every glyph of the order line (and of its shadow) beside the portrait's opaque part or below
                // it with a gap of a pixel at 600 lines.
                bool under = false;
                bool touched = false;
                for (const DrawRecord& d : calls->Draws) {
                    if (d.State.TextureId(0) != font)
                        continue;
                    float glyphLeft = d.VertexFloat(0, 0), glyphRight = glyphLeft;
                    float glyphBottom = d.VertexFloat(0, 4), glyphTop = glyphBottom;
                    for (UINT v = 1; v < 4; ++v) {
                        glyphLeft = std::fmin(glyphLeft, d.VertexFloat(v, 0));
                        glyphRight = std::fmax(glyphRight, d.VertexFloat(v, 0));
                        glyphBottom = std::fmin(glyphBottom, d.VertexFloat(v, 4));
                        glyphTop = std::fmax(glyphTop, d.VertexFloat(v, 4));
                    }
                    // A glyph is on the order line when its centre y is within 0.01 of -0.84.
                    // Glyphs wholly to either side of the opaque part are skipped.
                    const bool onTheLine = std::fabs((glyphBottom + glyphTop) / 2.0f + 0.84f) < 0.01f;
                    if (!onTheLine || glyphRight <= opaqueLeft || glyphLeft >= opaqueRight)
                        continue;
                    under = true;
                    // Clip space spans 2 across 600 lines, so 2/600 is one pixel. A glyph whose
                    // top comes closer than that to the opaque bottom counts as covered.
                    touched = touched || glyphTop > opaqueBottom - 2.0f / 600.0f;
                }
                underThePortrait += under ? 1 : 0;
                // Only the first covered order is kept, for the failure message.
                if (touched && ++covered == 1)
                    firstCovered = app.LastOrder;
            }
    }
    EXPECT_EQ(covered, 0) << "orders the portrait covers, the first: " << firstCovered;
    // At least 100 lines must pass under the portrait, so the check is not met only by lines that
    // stay to its side.
    EXPECT_GT(underThePortrait, 100) << "orders long enough to pass under the portrait";
}

} // namespace
