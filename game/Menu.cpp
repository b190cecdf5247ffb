// The front-end screens: each polls the input, draws a whole picture out of 2D quads, sprites and text,
// presents it and keeps the music running, until its keys or clicks end it or the window is gone.
#include "game/Menu.h"

#include "engine/Colour.h"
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
#include "platform/InputDevice.h"
#include "platform/Random.h"
#include "world/Player.h"

#include <cmath>
#include <cstdio>

namespace {

// Besides tinting, White serves in DrawCreditLine as a mask that keeps every bit of the faded
// colour.
constexpr std::uint32_t White = 0xFFFFFFFFu;
constexpr std::uint32_t Yellow = 0xFFFFFF00u;
// Greyed is the tint and the text colour of save slots that are not in use.
constexpr std::uint32_t Greyed = 0xA0A0A0A0u;
// These alignment codes go to the font's draw calls: labels and slot texts are drawn left-aligned,
// while buttons, questions and credits are centred.
constexpr int AlignLeft = 0;
constexpr int AlignCentre = 2;

// Callers multiply these clock ticks by small factors, such as 0.001 or 0.002, to get slow sine
// motion.
float Now() { return static_cast<float>(GameClock::Now()); }

// Clamp01 limits the hover fade and the credit alpha to the range 0 to 1, so 1.5 becomes 1 and
// -0.2 becomes 0.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The main-menu item pictures: German, English.
const char* const ItemPictures[Menu::ItemCount][2] = {
    {"mnewgame.bmp", "emnewgame.bmp"},
    {"moptions.bmp", "emoptions.bmp"},
    {"mcredits.bmp", "mcredits.bmp"},
    {"mexit.bmp", "emexit.bmp"},
};

// Each entry is one scrolling credit line. StartY is its height when the credits start, and
// DrawCreditLine raises it with time, so lines that start lower appear later.
struct CreditLine {
    float StartY;
    float Size;
    std::uint32_t Mask;
    const char* Text;  // null: the title of the interface text table
};

// StartY values fall in order, so the lines rise onto the screen in this order, mostly 0.07 apart.
const CreditLine Credits[] = {
    {-0.9f, 0.1f, White, nullptr},
    {-1.0f, 0.07f, White, "a game by Ondrel Studios"},
    {-1.35f, 0.07f, White, "Idea & Design"},
    {-1.4f, 0.03f, White, "(Verantwortlicher)"},
    {-1.45f, 0.07f, Yellow, "Jonas Albrecht"},
    {-1.65f, 0.07f, White, "Programming"},
    {-1.72f, 0.07f, Yellow, "Mira Castell"},
    {-1.92f, 0.07f, White, "Graphics"},
    {-1.99f, 0.07f, Yellow, "Lena Vogt"},
    {-2.06f, 0.07f, Yellow, "Tobias Rainer"},
    {-2.26f, 0.07f, White, "Sound & Music"},
    {-2.33f, 0.07f, Yellow, "Felix Brandt"},
    {-2.53f, 0.07f, White, "Klangwerk Tonstudio"},
    {-2.6f, 0.07f, Yellow, "Sarah Lindqvist"},
    {-2.8f, 0.07f, White, "Special Thanks To"},
    {-2.87f, 0.07f, Yellow, "Anna Weber"},
    {-2.94f, 0.07f, Yellow, "Paul Hoffmann"},
    {-3.01f, 0.07f, Yellow, "Clara Neumann"},
};

} // namespace

// Changing HoveredItem later resets HoverStart, so the grow effect on a hovered item always counts
// from the moment the pointer reached it.
Menu::Menu(MyEngine* app)
    : TitleTexture(nullptr), TitleTextureEnglish(nullptr), Backdrop(nullptr), CursorTexture(nullptr),
      Input(app->Input), Renderer(app->Renderer), App(app), Sound(app->Sound), CreditsStart(0), Stars(),
      HoveredItem(1), HoverStart(0), Slots(), KeptSlot(nullptr)
{
    TitleTexture = Renderer->GetTexture("title.bmp", true, true);
    TitleTextureEnglish = Renderer->GetTexture("title_e.bmp", true, true);
    Backdrop = Renderer->GetTexture("menu.bmp", true, true);
    CursorTexture = Renderer->GetTexture("zeiger.bmp", true, true);
    // Each star's x and y are offsets in hundredths that DrawStars scales by the spread it is
    // given. z is not depth: DrawStars adds it to the time, so each star pulses at its own moment.
    for (Vector& star : Stars) {
        const float x = static_cast<float>(Random() % 200 - 100) * 0.01f;
        const float y = static_cast<float>(Random() % 200 - 100) * 0.01f;
        const float z = static_cast<float>(Random() % 2000);
        star.Set(x, y, z);
    }
}

// Every slot object is freed except the one App still holds as ActiveSaveSlot.
Menu::~Menu()
{
    FreeSlots();
    if (KeptSlot != nullptr && KeptSlot != App->ActiveSaveSlot)
        delete KeptSlot;
}

// FreeSlots empties Slots. The slot that equals App->ActiveSaveSlot moves into KeptSlot instead of
// being deleted, replacing any older kept slot. Afterwards KeptSlot is either null or the active
// slot.
void Menu::FreeSlots()
{
    for (SaveSlot*& slot : Slots) {
        if (slot == nullptr)
            continue;
        if (slot == App->ActiveSaveSlot) {
            if (KeptSlot != nullptr && KeptSlot != slot)
                delete KeptSlot;
            KeptSlot = slot;
        } else {
            delete slot;
        }
        slot = nullptr;
    }
    // An earlier kept slot that App has since replaced with another active slot is freed here.
    if (KeptSlot != nullptr && KeptSlot != App->ActiveSaveSlot) {
        delete KeptSlot;
        KeptSlot = nullptr;
    }
}

// Returns false once the window is gone. Each screen loop then leaves without drawing or
// presenting another frame.
bool Menu::BeginFrame()
{
    // The screens run outside the frame loop: they take the window's messages themselves, so closing the
    // window ends them.
    App->PumpMessage();
    if (App->WindowDestroyed)
        return false;
    Input->Poll();
    return true;
}

// The pointer is scaled into the same coordinates the quads are drawn in, so the hit tests compare
// it directly with the drawn rectangles.
float Menu::PointerX() const { return Input->MouseX / static_cast<float>(Input->LimitX); }

float Menu::PointerY() const { return Input->MouseY / static_cast<float>(Input->LimitY); }

// Turning blending on sets source alpha together with the given destination factor. Turning it off
// only disables blending and leaves the factors as they were.
void Menu::SetBlending(bool on, std::uint32_t destination)
{
    IDirect3DDevice9* device = Renderer->Device;
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, on ? 1u : 0u);
    if (on) {
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, destination);
    }
}

// If the renderer has no font, nothing is drawn and no error is raised.
void Menu::Text(float x, float y, const char* text, float size, std::uint32_t argb, int align, bool shadow)
{
    if (Renderer->Font == nullptr)
        return;
    if (shadow)
        Renderer->Font->DrawTextShadowed(x, y, text, size, argb, align);
    else
        Renderer->Font->DrawText(x, y, text, size, argb, align, false);
}

// The pointer sprite is drawn with normal alpha blending. The destination factor then switches to
// ONE, so the three flare sprites add light, and two of them turn in opposite directions.
// DESTBLEND is left at ONE, so later drawing must set the blending again, as DrawBackground and
// the loops do.
void Menu::DrawCursor(float x, float y)
{
    const float now = Now();
    SetBlending(true, D3DBLEND_INVSRCALPHA);
    Renderer->DrawSprite2D(x, y, 0.1f, CursorTexture, White, 0.0f);
    Renderer->Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Renderer->DrawSprite2D(x, y, 0.17f, App->FlareTexture, 0x3FFFFFFFu, 0.0f);
    Renderer->DrawSprite2D(x, y, 0.07f, App->FlareTexture, 0xAFFFFFFFu, now * 0.01f);
    Renderer->DrawSprite2D(x, y, 0.09f, App->FlareTexture, 0xAF0000FFu, now * -0.015f);
}

void Menu::DrawStars(float cx, float cy, float sx, float sy, std::uint32_t argbColour)
{
    const float now = Now();
    for (const Vector& star : Stars) {
        // The size swings between 0 and 0.02. Each star's z shifts the phase of the sine, so the
        // stars pulse out of step.
        const float size = std::fabs(std::sin((now + star.z) * 0.002f) * 0.02f);
        Renderer->DrawSprite2D(cx + sx * star.x, cy + sy * star.y, size, App->FlareTexture, argbColour, now * 0.1f);
    }
}

void Menu::DrawTitle()
{
    // p swings between 0.99 and 1.01. The title quad is 1.6·p wide and one third as tall, centred
    // at y 0.7, and the stars are spread over the same box.
    const float p = 1.0f + 0.01f * std::sin(Now() * 0.001f);
    Texture* title = GetLanguage() == 1 ? TitleTextureEnglish : TitleTexture;
    Renderer->Draw2DQuad(-0.8f * p, 0.7f + 0.8f * p / 3.0f, 0.8f * p, 0.7f - 0.8f * p / 3.0f, title, White);
    DrawStars(0.0f, 0.7f, 0.8f, 0.8f / 3.0f, White);
}

void Menu::DrawBackground()
{
    // The backdrop is drawn opaque, and the logo and the title go on top, so each frame starts
    // from a full picture.
    SetBlending(false, D3DBLEND_INVSRCALPHA);
    Renderer->Draw2DQuad(-1.0f, 1.0f, 1.0f, -1.0f, Backdrop, White);
    App->DrawLogo();
    DrawTitle();
}

// Confirm runs its own frame loop and returns true on a Yes click or Return. It returns false on a
// No click, on Escape, or when the window closes. If Return and Escape come in the same frame, No
// wins because it is checked last.
bool Menu::Confirm(const char* question)
{
    Texture* parchment = Renderer->GetTexture("parchment01.bmp", true, true);
    bool answer = false;
    bool done = false;
    while (!done) {
        if (!BeginFrame())
            return false;
        DrawBackground();
        SetBlending(true, D3DBLEND_INVSRCALPHA);

        // The parchment's half-width is h = w/2 + 0.2, where w is at least 0.3. For example, text
        // width 12.5 gives w 1.0 and h 0.7.
        float w = Renderer->Font != nullptr ? Renderer->Font->TextWidth(question) * 0.08f : 0.0f;
        if (w < 0.3f)
            w = 0.3f;
        const float h = w / 2.0f + 0.2f;
        Renderer->Draw2DQuad(-h, 0.3f, h, -0.3f, parchment, White);
        Text(0.0f, 0.1f, question, 0.08f, White, AlignCentre, true);
        Text(-0.13f, -0.07f, UiText(UiYes), 0.06f, 0xFFFFFFC0u, AlignCentre, true);
        Text(0.13f, -0.07f, UiText(UiNo), 0.06f, 0xFFFFFFC0u, AlignCentre, true);

        const float mx = PointerX();
        const float my = PointerY();
        DrawCursor(mx, my);

        const bool clicked = Input->MouseClicked(0);
        // The hit boxes lie within 0.05 of the Yes/No row at y -0.07 and within 0.1 of the labels
        // at x ±0.13.
        const bool onRow = std::fabs(my + 0.07f) < 0.05f;
        const bool onYes = clicked && onRow && std::fabs(mx + 0.13f) < 0.1f;
        const bool onNo = clicked && onRow && std::fabs(mx - 0.13f) < 0.1f;
        if (onYes || Input->KeyPressed(DIK_RETURN)) {
            answer = true;
            done = true;
        }
        if (onNo || Input->KeyPressed(DIK_ESCAPE)) {
            answer = false;
            done = true;
        }
        Renderer->Present(nullptr);
    }
    return answer;
}

// RunMainMenu returns 1 only when the save-slot screen starts or loads a game. It returns 0 after
// a confirmed quit or a closed window.
int Menu::RunMainMenu()
{
    Sound->PlayMusic("sounds\\menu.mp3");
    const int english = GetLanguage() == 1 ? 1 : 0;
    Texture* items[ItemCount];
    std::uint32_t phases[ItemCount];
    // The ItemPictures column is chosen by language. The random phases of up to 4999 ticks make
    // the items sway out of step.
    for (int k = 0; k < ItemCount; ++k)
        items[k] = Renderer->GetTexture(ItemPictures[k][english], true, true);
    for (std::uint32_t& phase : phases)
        phase = static_cast<std::uint32_t>(Random() % 5000);

    int result = 0;
    bool done = false;
    while (!done) {
        if (!BeginFrame()) {
            result = 0;
            break;
        }
        if (Input->KeyPressed(DIK_ESCAPE)) {
            result = 0;
            // Escape ends the menu only if the quit is confirmed. Confirm also returns false when
            // the window closes, so WindowDestroyed is checked on its own.
            done = Confirm(UiText(UiReallyQuit));
            if (App->WindowDestroyed)
                break;
        }
        DrawBackground();

        const float mx = PointerX();
        const float my = PointerY();
        int item = -1;
        // These bands match the drawn rows at 0.3 − 0.25·(k−1), ±0.1. For example, item 3 is
        // centred at -0.2, giving the band -0.3 to -0.1. The bands do not grow with the hover
        // scale.
        if (std::fabs(mx) < 0.3f) {
            if (my > 0.2f && my < 0.4f)
                item = 1;
            else if (my > -0.05f && my < 0.15f)
                item = 2;
            else if (my > -0.3f && my < -0.1f)
                item = 3;
            else if (my > -0.55f && my < -0.35f)
                item = 4;
        }
        const std::uint32_t nowTicks = GameClock::Now();
        // Any change, including moving off every item to -1, restarts the hover fade.
        if (item != HoveredItem) {
            HoveredItem = item;
            HoverStart = nowTicks;
        }

        SetBlending(true, D3DBLEND_INVSRCALPHA);
        for (int k = 1; k <= ItemCount; ++k) {
            const float t = static_cast<float>(nowTicks + phases[k - 1]);
            const float row = 0.3f - 0.25f * static_cast<float>(k - 1);
            const float x = 0.002f * std::sin(t * 0.002f);
            const float y = row + 0.002f * std::sin(t * 0.003f);
            float s = 1.0f + 0.05f * std::sin(t * 0.001f);
            if (k == HoveredItem) {
                // e climbs from 0 to 1 over 1000 ticks. For example, after 500 ticks e is 0.5, the
                // stars are half visible and the picture is 10% larger.
                const float e = Clamp01(static_cast<float>(nowTicks - HoverStart) * 0.001f);
                DrawStars(0.0f, row, 0.35f, 0.08f, PackArgb(1.0f, 1.0f, 1.0f, e));
                s += 0.2f * e;
            }
            // The quad is 0.6·s wide and 0.2·s tall, around the swaying centre.
            Renderer->Draw2DQuad(x - 0.3f * s, y + 0.1f * s, x + 0.3f * s, y - 0.1f * s, items[k - 1], White);
        }
        DrawCursor(mx, my);

        if (Input->MouseClicked(0)) {
            switch (item) {
            case 1:
                if (RunSaveSlots() == 1) {
                    result = 1;
                    done = true;
                }
                break;
            case 2:
                App->RunOptionsMenu();
                break;
            case 3:
                RunCredits();
                // The credits switch to their own music, so the menu music is started again here.
                Sound->PlayMusic("sounds\\menu.mp3");
                break;
            case 4:
                result = 0;
                done = Confirm(UiText(UiReallyQuit));
                break;
            default:
                break;
            }
            // A sub-screen may have ended because the window closed. In that case the loop leaves
            // at once with result 0.
            if (App->WindowDestroyed) {
                result = 0;
                break;
            }
        }
        Renderer->Present(nullptr);
        Sound->UpdateMusic();
    }
    // Music stops on every way out of the menu.
    Sound->StopMusic();
    return result;
}

void Menu::ReadSaveSlots()
{
    for (SaveSlot* slot : Slots)
        if (slot != nullptr)
            slot->Read();
}

// Each visit builds fresh slot objects after FreeSlots has set the active one aside in KeptSlot.
// RunSaveSlots returns 1 when a slot is started or loaded. Escape, Abbrechen or a closed window
// give 0.
int Menu::RunSaveSlots()
{
    Texture* rowPicture = Renderer->GetTexture("loadbk.bmp", true, true);
    Texture* parchment = Renderer->GetTexture("parchment01.bmp", true, true);
    FreeSlots();
    for (int k = 0; k < SlotCount; ++k)
        Slots[k] = new SaveSlot(App, k);
    ReadSaveSlots();

    int selected = -1;
    int result = 0;
    bool done = false;
    char text[64];
    while (!done) {
        if (!BeginFrame())
            break;
        if (Input->KeyPressed(DIK_ESCAPE))
            done = true;
        DrawBackground();

        for (int k = 0; k < SlotCount; ++k) {
            // Rows begin at y 0.35 and step down by 0.1, each 0.08 tall. The click test below uses
            // the same numbers.
            const float y = 0.35f - 0.1f * static_cast<float>(k);
            SetBlending(true, D3DBLEND_INVSRCALPHA);
            const std::uint32_t c = Slots[k]->InUse ? White : Greyed;
            Renderer->Draw2DQuad(-0.82f, y + 0.04f, 0.1f, y - 0.04f, rowPicture, c);
            Text(-0.8f, y, Slots[k]->SlotText(), 0.05f, k == selected ? Yellow : c, AlignLeft, true);
        }
        // The cancel label's hit box is |mx| < 0.1 and |my + 0.8| < 0.05.
        Text(0.0f, -0.8f, "Abbrechen", 0.08f, White, AlignCentre, true);

        const float mx = PointerX();
        const float my = PointerY();
        // Only slots whose mission is below SaveGame::LastMission can be loaded. The value is
        // computed again after clicks, because a new selection or a deletion changes it.
        bool canLoad = selected >= 0 && Slots[selected]->Record.Mission < SaveGame::LastMission;

        // A right click clears the selection.
        if (Input->MouseClicked(1))
            selected = -1;
        if (Input->MouseClicked(0)) {
            if (mx > -0.82f && mx < 0.1f) {
                for (int k = 0; k < SlotCount; ++k) {
                    const float y = 0.35f - 0.1f * static_cast<float>(k);
                    if (my > y - 0.04f && my < y + 0.04f)
                        selected = k;
                }
            }
            // selectedY is computed even for -1, but the test only uses it when a slot is
            // selected. The strip from 0.12 to 0.2 to the right of the selected row deletes that
            // slot after confirmation.
            const float selectedY = 0.35f - 0.1f * static_cast<float>(selected);
            if (selected >= 0 && mx > 0.12f && mx < 0.2f && my > selectedY - 0.04f && my < selectedY + 0.04f) {
                if (Confirm(UiText(UiReallyDelete)))
                    Slots[selected]->Delete();
                if (App->WindowDestroyed)
                    break;
            }
            canLoad = selected >= 0 && Slots[selected]->Record.Mission < SaveGame::LastMission;
            // The buttons sit on y -0.4 and are 0.17 wide: Start at 0.535 for an empty slot, or
            // Load at 0.435 and Delete at 0.635 for a used one. These match the buttons drawn
            // below.
            if (selected >= 0 && std::fabs(my + 0.4f) < 0.05f) {
                SaveSlot* slot = Slots[selected];
                bool play = false;
                if (!slot->InUse) {
                    play = std::fabs(mx - 0.535f) < 0.085f;
                } else {
                    play = canLoad && std::fabs(mx - 0.435f) < 0.085f;
                    if (std::fabs(mx - 0.635f) < 0.085f) {
                        if (Confirm(UiText(UiReallyDelete)))
                            slot->Delete();
                        if (App->WindowDestroyed)
                            break;
                    }
                }
                // The player takes the slot's progress before leaving. break skips this frame's
                // cursor and Present.
                if (play) {
                    if (App->Player != nullptr)
                        App->Player->ApplySaveSlot(slot->Progress());
                    result = 1;
                    break;
                }
            }
            if (std::fabs(mx) < 0.1f && std::fabs(my + 0.8f) < 0.05f) {
                result = 0;
                done = true;
            }
            canLoad = selected >= 0 && Slots[selected]->Record.Mission < SaveGame::LastMission;
        }

        if (selected >= 0) {
            const SaveSlot* slot = Slots[selected];
            SetBlending(true, D3DBLEND_INVSRCALPHA);
            Renderer->Draw2DQuad(0.21f, 0.55f, 0.86f, -0.7f, parchment, White);
            Text(0.36f, 0.25f, "Mission:", 0.05f, Yellow, AlignLeft, true);
            std::snprintf(text, sizeof text, "%d", static_cast<int>(slot->Record.Mission));
            Text(0.36f, 0.2f, text, 0.05f, Yellow, AlignLeft, true);
            Text(0.36f, 0.15f, "Level:", 0.05f, Yellow, AlignLeft, true);
            std::snprintf(text, sizeof text, "%d", static_cast<int>(slot->Record.Level));
            Text(0.36f, 0.1f, text, 0.05f, Yellow, AlignLeft, true);
            Text(0.36f, 0.05f, UiText(UiExperience), 0.05f, Yellow, AlignLeft, true);
            // If there is no player or the per-level value is not positive, the start value is
            // used, so the division never divides by zero. For example, 250 experience at 1000 per
            // level prints 25%, where "%%" writes the percent sign.
            std::int64_t perLevel = App->Player != nullptr ? App->Player->PointsPerLevel : 0;
            if (perLevel <= 0)
                perLevel = Player::StartPointsPerLevel;
            const std::int64_t percent = static_cast<std::int64_t>(slot->Record.Experience) * 100 / perLevel;
            std::snprintf(text, sizeof text, "%lld%%", static_cast<long long>(percent));
            Text(0.36f, 0.0f, text, 0.05f, Yellow, AlignLeft, true);
            // Date and time are shown only for slots in use.
            if (slot->InUse) {
                Text(0.36f, -0.05f, UiText(UiDate), 0.05f, Yellow, AlignLeft, true);
                Text(0.36f, -0.1f, slot->DateText(), 0.05f, Yellow, AlignLeft, true);
                Text(0.36f, -0.15f, UiText(UiTime), 0.05f, Yellow, AlignLeft, true);
                Text(0.36f, -0.2f, slot->TimeText(), 0.05f, Yellow, AlignLeft, true);
            }

            struct Button {
                float X;
                const char* Word;
            };
            // An empty slot gets one button and a used slot gets one or two, so two entries always
            // suffice.
            Button buttons[2];
            int count = 0;
            if (!slot->InUse) {
                buttons[count++] = {0.535f, "Start"};
            } else {
                if (canLoad)
                    buttons[count++] = {0.435f, "Load"};
                buttons[count++] = {0.635f, "Delete"};
            }
            for (int b = 0; b < count; ++b) {
                Renderer->Draw2DQuad(buttons[b].X - 0.085f, -0.4f + 0.0425f, buttons[b].X + 0.085f, -0.4f - 0.0425f,
                                     rowPicture, White);
                Text(buttons[b].X, -0.4f, buttons[b].Word, 0.06f, White, AlignCentre, false);
            }
        }

        DrawCursor(mx, my);
        Renderer->Present(nullptr);
        Sound->UpdateMusic();
    }
    // result is 1 only after play, which needs selected >= 0, so the index is valid here.
    if (result == 1)
        App->ActiveSaveSlot = Slots[selected];
    return result;
}

// The line rises 0.07 for every 1000 ticks. Its alpha is clamp((0.7 − |y + 0.2|)·1.8), which is
// full within 0.144 of y -0.2 and zero outside -0.9 to 0.5. For example, y 0.3 gives 0.36. ANDing
// with the mask adds the line's colour.
void Menu::DrawCreditLine(float y0, const char* text, float size, std::uint32_t colourMask)
{
    const float elapsed = static_cast<float>(GameClock::Now() - CreditsStart);
    const float y = y0 + elapsed * 0.001f * 0.07f;
    const float a = Clamp01((0.7f - std::fabs(y + 0.2f)) * 1.8f);
    Text(0.0f, y, text, size, PackArgb(1.0f, 1.0f, 1.0f, a) & colourMask, AlignCentre, true);
}

void Menu::RunCredits()
{
    Sound->PlayMusic("sounds\\victory.mp3");
    // Resetting the start time makes every visit begin with all lines below the screen.
    CreditsStart = GameClock::Now();
    bool done = false;
    while (!done) {
        if (!BeginFrame())
            break;
        if (Input->KeyPressed(DIK_ESCAPE) || Input->KeyPressed(DIK_RETURN))
            done = true;
        DrawBackground();
        for (const CreditLine& line : Credits)
            DrawCreditLine(line.StartY, line.Text != nullptr ? line.Text : UiText(UiTitle), line.Size, line.Mask);
        Renderer->Present(nullptr);
        const std::uint32_t now = GameClock::Now();
        // Unsigned subtraction keeps the elapsed time right across a clock wrap. After CreditsLoop
        // ticks the scroll starts over from the bottom.
        if (now - CreditsStart > CreditsLoop)
            CreditsStart = now;
        Sound->UpdateMusic();
    }
    Sound->StopMusic();
}

void Menu::RunEndScreen()
{
    Sound->PlayMusic("sounds\\victory.mp3");
    // Language 0 picks the German picture and any other language picks the English one.
    Texture* picture = Renderer->GetTexture(GetLanguage() == 0 ? "end_d.bmp" : "end_e.bmp", true, true);
    bool done = false;
    while (!done) {
        if (!BeginFrame())
            break;
        if (Input->KeyPressed(DIK_ESCAPE) || Input->KeyPressed(DIK_RETURN))
            done = true;
        SetBlending(false, D3DBLEND_INVSRCALPHA);
        Renderer->Draw2DQuad(-1.0f, 1.0f, 1.0f, -1.0f, picture, White);
        App->DrawLogo();
        Renderer->Present(nullptr);
        Sound->UpdateMusic();
    }
    // This screen's picture is released when it ends.
    Renderer->ReleaseTexture(picture);
}
