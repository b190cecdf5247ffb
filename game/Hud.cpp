// The HUD drawn over the 3D view every frame and the map and orders screen that replaces it while TAB is
// held.
#include "game/MyEngine.h"

#include "engine/Colour.h"
#include "engine/Font.h"
#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/GroundChunk.h"
#include "engine/Level.h"
#include "engine/Renderer.h"
#include "engine/TextFormat.h"
#include "engine/Texture.h"
#include "world/InterfaceText.h"
#include "game/Mission.h"
#include "platform/GraphicsDevice.h"
#include "world/Character.h"
#include "world/GameLevel.h"
#include "world/Item.h"
#include "world/Player.h"
#include "world/Spell.h"

#include <cmath>
#include <cstdio>

namespace {
const std::uint32_t kWhite = 0xFFFFFFFFu;
const std::uint32_t kYellow = 0xFFFFFF00u;
const std::uint32_t kGold = 0xFFFFE000u;
// These are rounded to five decimals. They set the comet spacing and tails, and the degree
// conversion in Heading.
const float kPi = 3.14159f;
const float kTwoPi = 6.28318f;
const float kAspect = 0.75f;   // sprite widths on a 4:3 display

// The spell arc of the selector, spells 0..6.
const float kSpellArc[Player::SpellCount][2] = {
    {-0.94f, 0.34f}, {-0.9f, 0.5f}, {-0.84f, 0.65f}, {-0.75f, 0.76f}, {-0.66f, 0.82f}, {-0.56f, 0.86f},
    {-0.46f, 0.88f},
};
// The inventory, slots 0..5.
const float kInventory[MyEngine::ItemIconCount][2] = {
    {0.52f, 0.9f}, {0.62f, 0.86f}, {0.72f, 0.78f}, {0.82f, 0.66f}, {0.9f, 0.52f}, {0.94f, 0.36f},
};

// Normal blends by source alpha over the scene. Additive adds source x alpha, so overlapping
// flares brighten instead of covering each other.
enum class Blend { Normal, Additive };

// Each call enables blending and sets both factors, so the state left by earlier drawing does not
// matter.
void SetBlending(IDirect3DDevice9* device, Blend blend) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, blend == Blend::Additive ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
}

// A missing picture is not drawn (the renderer would show whatever texture was bound last).
void Sprite(Renderer* renderer, float x, float y, float size, Texture* texture, std::uint32_t colour,
            float angle) {
    if (texture != nullptr)
        renderer->DrawSprite2D(x, y, size, texture, colour, angle);
}

void Quad(Renderer* renderer, float x0, float y0, float x1, float y1, Texture* texture, std::uint32_t colour) {
    if (texture != nullptr)
        renderer->Draw2DQuad(x0, y0, x1, y1, texture, colour);
}

void Text(Renderer* renderer, float x, float y, const char* text, float size, std::uint32_t colour, int align) {
    if (renderer->Font != nullptr)
        renderer->Font->DrawTextShadowed(x, y, text, size, colour, align);
}

std::uint32_t WhiteWithAlpha(float alpha) {
    return PackArgb(1.0f, 1.0f, 1.0f, alpha);
}

// The heading in degrees of an object's placement on the ground plane: 0 facing +z, 90 facing +x, 180
// facing -z, -90 facing -x.
float Heading(const Orientation& placement) {
    // Only the horizontal parts of the forward and right axes are used, so a tilted object still
    // gets its ground-plane heading.
    Vector forward(placement.forward.x, 0.0f, placement.forward.z);
    Vector right(placement.right.x, 0.0f, placement.right.z);
    if (forward.Length() <= 0.0f)
        return 0.0f;
    forward.Normalize();
    if (right.Length() > 0.0f)
        right.Normalize();
    // forward.x is the sine of the heading. It is clamped because rounding can push it just past
    // 1, where asin is undefined.
    float sine = forward.x;
    if (sine > 1.0f)
        sine = 1.0f;
    if (sine < -1.0f)
        sine = -1.0f;
    float angle = std::asin(sine) * 180.0f / kPi;
    // asin covers only -90..90, and a negative right.x means the object faces toward -z, so the
    // angle is mirrored. Example: forward (0.707, 0, -0.707) with right (-0.707, 0, -0.707) gives
    // asin 45, mirrored to 135.
    if (right.x < 0.0f)
        angle = 180.0f - angle;
    return angle;
}

// Where a world position lies on the map: the 512 x 512 square fills x -0.6..0.6 and y -0.8..0.8.
float MapX(float x) {
    // 16 world units map to 0.05 of screen, so 512 units span 1.6. Examples: x 0 maps to (0 - 0.8)
    // x 0.75 = -0.6, x 512 maps to (1.6 - 0.8) x 0.75 = 0.6, and z 256 maps to y 0.
    return (x / 16.0f * 0.05f - 0.8f) * kAspect;
}
float MapY(float z) {
    return z / 16.0f * 0.05f - 0.8f;
}

// Sine of a time in ms times the rate (radians), in double so that long runs keep their precision.
float Wave(double rate, std::uint32_t now) {
    // Example: a rate of 0.001 gives one full wave every 2 pi / 0.001, about 6283 ms.
    return static_cast<float>(std::sin(rate * static_cast<double>(now)));
}

// A bar's fill: a part divided by its whole, 0 when the whole is not positive.
float Fraction(float part, float whole) {
    return whole > 0.0f ? part / whole : 0.0f;
}

// The field order matches the FVF D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 used in DrawGauge:
// position, diffuse colour, then one texture coordinate pair.
struct GaugeVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};
} // namespace

void MyEngine::DrawHud() {
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    IDirect3DDevice9* device = Renderer->Device;
    ::Player* player = Player;
    // Nothing of the HUD is drawn while it is hidden, without a player, or at health 0 or below;
    // the state reset at the end runs in every case.
    if (HudVisible && player != nullptr && player->Health > 0.0f) {
        const std::uint32_t now = GameClock::Now();
        char text[64];

        // Corner glows facing the centre.
        SetBlending(device, Blend::Normal);
        // g swings between 0.49 and 0.51, so the two upper corner glows breathe slightly about
        // every 6.3 seconds.
        const float g = 0.5f + 0.01f * Wave(0.001, now);
        const std::uint32_t glow = PackArgb(0.5f, 0.5f, 1.0f, 0.5f);
        Quad(Renderer, g, g, 1.0f, 1.0f, HudGlowTexture, glow);
        Quad(Renderer, -g, g, -1.0f, 1.0f, HudGlowTexture, glow);

        // The red flash of a hit, fading within a second.
        float k = 1.0f - static_cast<float>(now - player->LastHitTime) * 0.001f;
        // k falls from 1 at the hit to 0 one second later. Example: 250 ms after a hit, k is 0.75
        // and e is 0.5 - 0.225 = 0.275, so the four quads reach from ±0.275 to the corners at
        // alpha 0.75.
        if (k < 0.0f)
            k = 0.0f;
        if (k > 0.0f) {
            const std::uint32_t red = PackArgb(1.0f, 0.0f, 0.0f, k);
            const float e = 0.5f - 0.3f * k;
            Quad(Renderer, e, e, 1.0f, 1.0f, HudGlowTexture, red);
            Quad(Renderer, -e, e, -1.0f, 1.0f, HudGlowTexture, red);
            Quad(Renderer, -e, -e, -1.0f, -1.0f, HudGlowTexture, red);
            Quad(Renderer, e, -e, 1.0f, -1.0f, HudGlowTexture, red);
        }

        DrawSpellSelector();
        DrawInventory();
        DrawActiveItem();

        // Allies: the flame blinks while one is hurt.
        SetBlending(device, Blend::Normal);
        // Without an allies objective, the allies count as unhurt.
        const bool alliesUnhurt = AlliesObjective == nullptr || AlliesObjective->IsMet();
        // (now / 500) % 2 alternates every 500 ms. In even half-seconds the larger, opaque flame
        // shows; otherwise a smaller one shows at alpha 0x80.
        if (!alliesUnhurt && (now / 500) % 2 == 0)
            Sprite(Renderer, 0.16f, 0.85f, 0.035f, FlameIconTexture, kWhite, 0.0f);
        else
            Sprite(Renderer, 0.16f, 0.85f, 0.03f, FlameIconTexture, 0x80FFFFFFu, 0.0f);

        // The sheep icon pulses between sizes 0.028 and 0.032, about once every 1.2 seconds.
        Sprite(Renderer, -0.24f, 0.85f, 0.03f + 0.002f * Wave(0.0052, now), SheepIconTexture, kWhite, 0.0f);

        Sprite(Renderer, 0.48f, -0.86f, 0.08f, HeartTexture, kWhite, 0.0f);
        std::snprintf(text, sizeof(text), "x%d", static_cast<int>(player->Lives));
        Text(Renderer, 0.51f, -0.86f, text, 0.05f, kYellow, 1);

        std::snprintf(text, sizeof(text), "x%d",
                      AlliesObjective != nullptr ? static_cast<int>(AlliesObjective->HurtCount) : 0);
        Text(Renderer, 0.2f, 0.85f, text, 0.05f, kYellow, 1);
        std::snprintf(text, sizeof(text), "x%d", static_cast<int>(player->StartledAnimals));
        Text(Renderer, -0.2f, 0.85f, text, 0.05f, kYellow, 1);

        SetBlending(device, Blend::Additive);
        // Drawn additively with alpha between 0.8 and 1.0, the crosshair pulses about every 1.26
        // seconds.
        Quad(Renderer, -0.09f, 0.06f, 0.09f, -0.06f, CrosshairTexture, WhiteWithAlpha(0.9f + 0.1f * Wave(0.005, now)));

        DrawCompass(0.0f, 0.8f);

        std::snprintf(text, sizeof(text), "Level: %d", static_cast<int>(player->Level));
        Text(Renderer, 0.99f, -0.76f, text, 0.04f, kGold, 3);

        // The three gauges stand 0.05 apart from y -0.8 downward: health, mana, then experience
        // over points per level.
        DrawGauge(-0.8f, Fraction(player->Health, player->MaxHealth), Bar04Texture);
        DrawGauge(-0.85f, Fraction(player->Mana, player->MaxMana), Bar02Texture);
        DrawGauge(-0.9f, Fraction(static_cast<float>(player->Experience), static_cast<float>(player->PointsPerLevel)),
                  Bar01Texture);

        // The things carried for the master, each a stack; later stacks lie over earlier ones.
        SetBlending(device, Blend::Normal);
        struct Stack {
            std::int32_t count;
            Texture* icon;
            float x, y;
        };
        // Pages and chickens share the origin (0.9, -0.2), and gold, faeries and frogs share (0.9,
        // -0.5); the array order decides which stack lies on top.
        const Stack stacks[] = {
            {player->BookPage, PageIconTexture, 0.9f, -0.2f}, {player->Chickens, ChickenIconTexture, 0.9f, -0.2f},
            {player->Pots, GoldIconTexture, 0.9f, -0.5f},     {player->Faeries, FaeryIconTexture, 0.9f, -0.5f},
            {player->Frogs, FrogIconTexture, 0.9f, -0.5f},
        };
        // Each item in a stack shifts 0.02 left and 0.01 down. Example: three pages are drawn at
        // (0.9, -0.2), (0.88, -0.21) and (0.86, -0.22); a count of 0 or below draws none.
        for (const Stack& stack : stacks)
            for (int i = 0; i < stack.count; ++i)
                Sprite(Renderer, stack.x - 0.02f * static_cast<float>(i), stack.y - 0.01f * static_cast<float>(i),
                       0.1f, stack.icon, kWhite, 0.0f);

        if (NewOrders) {
            // b runs from 127 to 255 and goes into the red and green bytes with blue 0, so the
            // text pulses in yellow. Example: b = 255 gives 0xFFFFFF00.
            const std::uint32_t b = static_cast<std::uint32_t>((0.75f + 0.25f * Wave(0.01, now)) * 255.0f);
            Text(Renderer, 0.0f, 0.65f, UiText(UiNewOrders), 0.04f, 0xFF000000u + b * 0x10000u + b * 0x100u, 2);
        }
    }
    // Whichever branch ran, blending ends off, and stage-0 addressing ends as WRAP in both U and
    // V.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
}

void MyEngine::DrawSpellSelector() {
    ::Player* player = Player;
    IDirect3DDevice9* device = Renderer->Device;
    const std::uint32_t now = GameClock::Now();
    const int selected = player->SelectedSpell;
    // An out-of-range selection leaves spell null, which shows neither the large icon nor the
    // flares.
    Spell* spell = selected >= 0 && selected < ::Player::SpellCount ? player->Spells[selected] : nullptr;

    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    std::uint32_t iconColour = 0xFF808080u;
    // The two flares turn in opposite directions. The icon is full white only when the player has
    // mana for the selected spell; otherwise it is grey (0xFF808080).
    if (spell != nullptr && player->Mana >= spell->ManaCost) {
        SetBlending(device, Blend::Additive);
        const double t = static_cast<double>(now);
        Sprite(Renderer, -0.9f, 0.87f, 0.18f, FlareTexture, 0xAFFFFFFFu, static_cast<float>(0.017 * t + 100.0));
        Sprite(Renderer, -0.9f, 0.87f, 0.207f, FlareTexture, 0xAFFFFFFFu, static_cast<float>(-0.021 * t));
        iconColour = kWhite;
    }
    SetBlending(device, Blend::Normal);
    if (spell != nullptr)
        Sprite(Renderer, -0.9f, 0.87f, 0.09f, spell->HudIcon, iconColour, 0.0f);

    for (int k = 0; k < ::Player::SpellCount; ++k) {
        Spell* arcSpell = player->Spells[k];
        if (arcSpell == nullptr)
            continue;
        // Spell k is lit from level k + 1 on, and spell 0 always; the others are drawn grey at
        // alpha 0xC0. Example: at level 3, spells 0, 1 and 2 are lit.
        const std::uint32_t colour = k == 0 || player->Level >= k + 1 ? kWhite : 0xC0808080u;
        Sprite(Renderer, kSpellArc[k][0], kSpellArc[k][1], 0.05f, arcSpell->HudIcon, colour, 0.0f);
    }
}

void MyEngine::DrawInventory() {
    ::Player* player = Player;
    IDirect3DDevice9* device = Renderer->Device;
    const std::uint32_t now = GameClock::Now();
    const double t = static_cast<double>(now);
    char text[32];
    // A slot without an icon is skipped entirely, its count text included.
    for (int i = 0; i < ItemIconCount; ++i) {
        if (ItemIcons[i] == nullptr)
            continue;
        const float x = kInventory[i][0];
        const float y = kInventory[i][1];
        SetBlending(device, Blend::Normal);
        std::uint32_t iconColour = 0xFF7F7F7Fu;
        // A slot holding at least one item gets two counter-turning additive flares and a white
        // icon; an empty slot's icon is drawn in half grey (0x7F).
        if (player->ItemCounts[i] > 0) {
            SetBlending(device, Blend::Additive);
            Sprite(Renderer, x, y, 0.1f, FlareTexture, kWhite, static_cast<float>(0.015 * t));
            Sprite(Renderer, x, y, 0.12f, FlareTexture, kWhite, static_cast<float>(-0.02 * t));
            iconColour = kWhite;
        }
        SetBlending(device, Blend::Normal);
        Sprite(Renderer, x, y, 0.04f, ItemIcons[i], iconColour, 0.0f);
        std::snprintf(text, sizeof(text), "%d", static_cast<int>(player->ItemCounts[i]));
        Text(Renderer, x + 0.03f, y - 0.05f, text, 0.04f, kYellow, 1);

        if (i != player->SelectedItem)
            continue;
        // A ring of six comets turning around the selected slot.
        SetBlending(device, Blend::Additive);
        // The ring turns 0.002 radians per ms, a full turn in about 3.1 seconds. Its horizontal
        // radius is scaled by kAspect so that it looks round.
        const double a0 = 0.002 * t;
        const double radius = 0.07;
        for (int j = 0; j < 6; ++j) {
            // The six comet heads lie 60 degrees apart.
            const double head = a0 + static_cast<double>(j) * kTwoPi / 6.0;
            for (int k = 0; k < 10; ++k) {
                // Each tail has 10 flames stepping back pi/40 from the head, so the tail trails 9
                // x 4.5 = 40.5 degrees behind it.
                const double a = head - static_cast<double>(k) * kPi / 40.0;
                // 10 / (k + 1) is integer division, so the alpha falls in steps: k 0 gives 255, k
                // 1 gives 127, k 2 gives 76, k 3 and 4 give 51, and k 5 to 9 give 25. Flame size
                // shrinks from 0.02 to 0.0065 along the tail.
                const std::uint32_t alpha = static_cast<std::uint32_t>(25.5f * static_cast<float>(10 / (k + 1)));
                Sprite(Renderer, x + static_cast<float>(std::sin(a) * radius * kAspect),
                       y + static_cast<float>(std::cos(a) * radius), 0.02f - 0.0015f * static_cast<float>(k),
                       FlameTexture, (alpha << 24) | 0x00FFFFFFu, static_cast<float>(a));
            }
            // Each head is drawn after its tail, so it lies on top of it.
            Sprite(Renderer, x + static_cast<float>(std::sin(head) * radius * kAspect),
                   y + static_cast<float>(std::cos(head) * radius), 0.04f, FlareTexture,
                   kWhite, 0.0f);
        }
    }
}

void MyEngine::DrawActiveItem() {
    ::Player* player = Player;
    const std::uint32_t now = GameClock::Now();
    // -1 means no power-up, and a power-up whose end time has passed draws nothing.
    if (player->ActivePowerUp == -1 || !(player->PowerUpEnd > now))
        return;
    const std::uint32_t halfSeconds = (player->PowerUpEnd - now) / 500;
    // In the last 5.5 seconds the display blinks because even half-second counts are skipped.
    // Example: 4800 ms left gives 9, which is drawn; 4300 ms gives 8, which is hidden.
    if (halfSeconds <= 10 && halfSeconds % 2 == 0)
        return;
    IDirect3DDevice9* device = Renderer->Device;
    const double t = static_cast<double>(now);
    SetBlending(device, Blend::Additive);
    // Red, green and blue additive flares turn at different speeds around the active item; the
    // blue one also pulses in size.
    Sprite(Renderer, 0.9f, 0.87f, 0.09f * 2.1f, FlareTexture, 0xFFFF0000u, static_cast<float>(0.05 * t));
    Sprite(Renderer, 0.9f, 0.87f, 0.09f * 2.2f, FlareTexture, 0xFF00FF00u, static_cast<float>(-0.06 * t));
    Sprite(Renderer, 0.9f, 0.87f, (2.0f + 0.05f * Wave(0.009, now)) * 0.09f, FlareTexture, 0xFF0000FFu,
           static_cast<float>(-0.02 * t));

    SetBlending(device, Blend::Normal);
    const int slot = player->ActivePowerUp;
    if (slot >= 0 && slot < ItemIconCount)
        Sprite(Renderer, 0.9f, 0.87f, 0.09f + 0.005f * Wave(0.005, now), ItemIcons[slot], kWhite,
               5.0f * Wave(0.001, now));
    char text[32];
    // halfSeconds / 2 is integer division, so the countdown shows whole seconds. Example: 7300 ms
    // left gives 14 half-seconds and shows 7.
    std::snprintf(text, sizeof(text), "%s", FloatToText(0, static_cast<float>(halfSeconds / 2)));
    Text(Renderer, 0.9f, 0.87f, text, 0.063f, kYellow, 2);
}

void MyEngine::DrawCompass(float x, float y) {
    IDirect3DDevice9* device = Renderer->Device;
    const float heading = Player != nullptr ? Heading(Player->Placement) : 0.0f;
    SetBlending(device, Blend::Normal);
    // The needle turns by the negative heading, and the compass face, drawn after it, lies on top.
    Sprite(Renderer, x, y, 0.12f, NeedleTexture, kWhite, -heading);
    Quad(Renderer, x - 0.12f, y + 0.16f, x + 0.12f, y - 0.16f, CompassTexture, kWhite);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

void MyEngine::DrawGauge(float y, float fraction, Texture* fill) {
    IDirect3DDevice9* device = Renderer->Device;
    // A gauge without its own fill falls back to the Bar02 fill.
    if (fill == nullptr)
        fill = Bar02Texture;
    const float w = 0.18f;
    SetBlending(device, Blend::Normal);
    if (fill != nullptr)
        fill->Bind(0);
    // View and projection are saved and replaced by identity for the bar, then restored in reverse
    // order after it.
    Renderer->PushTransform(D3DTS_VIEW);
    Renderer->PushTransform(D3DTS_PROJECTION);
    const D3DMATRIX* identity = reinterpret_cast<const D3DMATRIX*>(&Renderer->Identity);
    device->SetTransform(D3DTS_VIEW, identity);
    device->SetTransform(D3DTS_PROJECTION, identity);
    // Culling and depth testing are off for the bar; afterwards they are set to CCW culling and
    // depth testing on.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);

    // Example with w = 0.18: length = 0.2952, right edge = 1 - 0.18 - 0.144 + 0.2952 = 0.9712, and
    // half height = 0.0162. At fraction 0.5 the bar spans x 0.8236..0.9712.
    const float length = 2.0f * w * 0.82f;
    const float right = 1.0f - w - 0.8f * w + length;
    const float half = w * 0.27f / 3.0f;
    const float filled = fraction * length;
    // The bar grows leftward from a fixed right edge, and u runs only over 0..fraction, so the
    // fill texture is cropped rather than squeezed.
    const GaugeVertex bar[4] = {
        {right - filled, y + half, 1.0f, kWhite, 0.0f, 0.0f},
        {right - filled, y - half, 1.0f, kWhite, 0.0f, 1.0f},
        {right, y - half, 1.0f, kWhite, fraction, 1.0f},
        {right, y + half, 1.0f, kWhite, fraction, 0.0f},
    };
    // The bar is drawn inside its own BeginScene/EndScene pair, as a fan of two triangles over the
    // four vertices.
    device->BeginScene();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, bar, sizeof(GaugeVertex));
    device->EndScene();

    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    Renderer->PopTransform(D3DTS_PROJECTION);
    Renderer->PopTransform(D3DTS_VIEW);

    SetBlending(device, Blend::Normal);
    Quad(Renderer, 1.0f, y + 0.03f, 0.64f, y - 0.03f, GaugeFrameTexture, kWhite);

    char text[32];
    // The percentage is rounded up, and FloatToText with 0 decimals writes it without a point; %%
    // adds the percent sign. Example: fraction 0.501 shows "51%".
    std::snprintf(text, sizeof(text), "%s%%", FloatToText(0, std::ceil(100.0f * fraction)));
    Text(Renderer, 0.65f, y, text, 0.03f, kGold, 3);
}

void MyEngine::DrawLogo() {
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    SetBlending(Renderer->Device, Blend::Additive);
    Quad(Renderer, -0.9f, -0.6f, -0.6f, -0.9f, LogoTexture, kWhite);
}

void MyEngine::DrawMapScreen() {
    // The new-orders notice is cleared as soon as the map opens, even when nothing can be drawn.
    NewOrders = false;
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    IDirect3DDevice9* device = Renderer->Device;
    const float c = 0.05f;
    // Colour and depth are both cleared, so the map replaces the 3D view instead of lying over it.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(0, 0, 0, 0), 1.0f, 0);
    Quad(Renderer, -1.0f, 1.0f, 1.0f, -1.0f, MapBackTexture, kWhite);

    // The terrain's baked colour textures as a 16 x 16 mosaic, the first row of each at its lower edge.
    Ground* ground = CurrentLevel != nullptr ? CurrentLevel->Terrain : nullptr;
    if (ground != nullptr) {
        for (int i = 0; i < 16; ++i) {
            for (int j = 0; j < 16; ++j) {
                GroundChunk* chunk = ground->Chunks[i][j];
                if (chunk == nullptr || chunk->Texture == nullptr)
                    continue;
                const float x = 2.0f * (static_cast<float>(i - 8) * c * kAspect) + c;
                // Each tile is 2c high and 2c x kAspect wide. Example for y: row 0 centres at 2 x
                // (-8) x 0.05 + 0.05 = -0.75 and spans -0.8..-0.7, and row 15 spans 0.7..0.8.
                const float y = 2.0f * static_cast<float>(j - 8) * c + c;
                // The lower y is passed first, unlike the other quads, which puts each texture's
                // first row at the tile's lower edge.
                Renderer->Draw2DQuad(x - c * kAspect, y - c, x + c * kAspect, y + c, chunk->Texture, kWhite);
            }
        }
    }

    Text(Renderer, 0.0f, -0.84f, LastOrder, 0.05f, kWhite, 2);

    SetBlending(device, Blend::Normal);
    Sprite(Renderer, -0.6f, -0.8f, 0.1f, MageIconTexture, kWhite, 0.0f);

    // Computed once, so all blinking map icons switch together in the same half-second.
    const bool evenPeriod = (GameClock::Now() / 500) % 2 == 0;
    ::Player* player = Player;
    if (World != nullptr) {
        // Every other icon first, the player's arrow last; mission targets blink.
        for (int pass = 0; pass < 5; ++pass) {
            for (int n = 0; n < World->ObjectCount; ++n) {
                SceneObject* object = World->Objects[n];
                Character* character = dynamic_cast<Character*>(object);
                if (character == nullptr)
                    continue;
                const bool isPlayer = object == player;
                // Other characters draw in pass 0 and the player in pass 2, so the player's icon
                // lies over the rest.
                if ((isPlayer ? 2 : 0) != pass)
                    continue;
                // Characters without a map icon never show, and mission targets hide in the odd
                // half-seconds.
                if (character->MapIcon == nullptr || (character->MissionTarget && !evenPeriod))
                    continue;
                const Vector& at = object->Placement.position;
                // Only the player's icon turns with its heading; every other icon is drawn
                // upright.
                Renderer->DrawSprite2D(MapX(at.x), MapY(at.z), character->MapIconSize, character->MapIcon, kWhite,
                                       isPlayer ? Heading(object->Placement) : 0.0f);
            }
        }
        // Hurt friends of the player burn in the other half-seconds.
        if (!evenPeriod && player != nullptr) {
            for (int n = 0; n < World->ObjectCount; ++n) {
                Character* character = dynamic_cast<Character*>(World->Objects[n]);
                // A character counts as a friend when none of its team bits are in the player's
                // hostile mask.
                if (character == nullptr || character == player || !character->Hurt ||
                    (character->Team & player->HostileMask) != 0)
                    continue;
                const Vector& at = character->Placement.position;
                Sprite(Renderer, MapX(at.x), MapY(at.z), 0.03f, FlameIconTexture, kWhite, 0.0f);
            }
        }
        for (int n = 0; n < World->PickupCount; ++n) {
            Pickup* pickup = World->Pickups[n];
            if (pickup == nullptr || !pickup->InLevel)
                continue;
            Texture* icon = nullptr;
            // Only these five kinds have a map icon; any other pickup is skipped.
            switch (pickup->ItemKind) {
            case PickupKind::Chicken: icon = ChickenIconTexture; break;
            case PickupKind::PotOfGold: icon = GoldIconTexture; break;
            case PickupKind::Faery: icon = FaeryIconTexture; break;
            case PickupKind::Frog: icon = FrogIconTexture; break;
            case PickupKind::BookPage: icon = PageIconTexture; break;
            default: break;
            }
            // Only pickups that are Items can be mission targets and blink; any other pickup
            // always shows.
            const Item* item = dynamic_cast<const Item*>(pickup);
            if (icon == nullptr || (item != nullptr && item->MissionTarget && !evenPeriod))
                continue;
            const Vector& at = pickup->Placement.position;
            Renderer->DrawSprite2D(MapX(at.x), MapY(at.z), 0.03f, icon, kWhite, 0.0f);
        }
    }
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}
