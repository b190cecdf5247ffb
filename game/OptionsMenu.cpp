// The options dialog: resolution, colour depth, vsync, texture compression, meadow, shadows, music, mouse
// inversion, particle density and language, applied with Ok or Apply and saved when the program ends.
#include "game/MyEngine.h"

#include "engine/Dialog.h"
#include "engine/GuiSkin.h"
#include "engine/Input.h"
#include "engine/Language.h"
#include "engine/Renderer.h"
#include "engine/SoundSystem.h"
#include "engine/Widget.h"
#include "world/InterfaceText.h"
#include "platform/AudioDevice.h"
#include "platform/Window.h"

#include <cstdio>
#include <cstdlib>

namespace {

// One selectable display size; the dialog keeps only an index into the list below.
struct Resolution {
    int Width;
    int Height;
};

// Ordered from smallest to largest, so the left and right arrows step the index down and up;
// ResolutionCount must match the number of entries here.
const Resolution Resolutions[] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 960}, {1600, 1200}};
constexpr int ResolutionCount = 6;

// The language names by language number; the dialog's buttons switch between the first two.
const char* const LanguageNames[] = {"Deutsch", "English", ("Fran\xE7" "ais")};

// Any language number outside 0..2 gives an empty name instead of reading past the table.
const char* LanguageName(int language)
{
    return language >= 0 && language < 3 ? LanguageNames[language] : "";
}

constexpr std::uint32_t White = 0xFFFFFFFFu;
constexpr std::uint32_t Black = 0xFF000000u;

// Command ids of the controls.
enum : int {
    // Escape also comes back from Run as 1, so it ends the dialog like Cancel, and nothing since
    // the last Apply is kept.
    IdCancel = 1,
    IdOk = 2,
    IdResolutionDown = 100,
    IdResolutionUp = 101,
    IdApply = 102,
    IdInvertMouse = 103,
    IdParticlesUp = 105,
    IdParticlesDown = 106,
    // Shared by the VSync, 32bit and compression boxes: a click on any of them only marks the
    // display as changed, and their checked states are read when Ok or Apply comes.
    IdDisplay = 107,
    IdMeadow = 108,
    IdShadows = 109,
    IdLanguageUp = 110,
    IdLanguageDown = 111,
    IdMusic = 112,
};

// Every arrow button is 0.1 by 0.1, with its arrow glyph as black text.
void MakeArrow(Button& button, int id, float x, float y, const char* arrow)
{
    button.SetId(id);
    button.SetPosition(x, y);
    button.SetSize(0.1f, 0.1f);
    button.SetText(arrow, 0.04f, Black);
}

void MakeBox(CheckBox& box, int id, float x, float y, bool checked)
{
    box.SetId(id);
    box.SetPosition(x, y);
    box.SetChecked(checked);
}

} // namespace

// Without a renderer, input or sound system it returns at once and shows no dialog.
void MyEngine::RunOptionsMenu()
{
    if (Renderer == nullptr || Input == nullptr || Sound == nullptr)
        return;

    GuiSkin skin(this);
    skin.Load("textures//std_gui.bmp");
    skin.SetButtonSize(0.25f, 0.1f);
    Dialog dialog(&skin);
    dialog.SetBackground("menu.bmp");

    // Matched by back-buffer width only, and the last match wins. A width of 1024 picks index 2,
    // while a width in none of the entries falls back to index 1 (800x600).
    int resolution = 1;
    for (int i = 0; i < ResolutionCount; ++i)
        if (static_cast<UINT>(Resolutions[i].Width) == Renderer->PresentParameters.BackBufferWidth)
            resolution = i;
    // The dialog edits these copies and the boxes' states; the game only sees them on Ok or Apply.
    int particles = ParticleDetail;
    int language = GetLanguage();
    bool displayChanged = false;

    Button resolutionDown(&skin), resolutionUp(&skin), ok(&skin), apply(&skin), cancel(&skin);
    Button particlesUp(&skin), particlesDown(&skin), languageUp(&skin), languageDown(&skin);
    Widget title(&skin), resolutionText(&skin), particleText(&skin), languageText(&skin);
    CheckBox invertMouse(&skin), vsync(&skin), colourDepth(&skin), compression(&skin), meadow(&skin),
        shadows(&skin), music(&skin);

    MakeArrow(resolutionDown, IdResolutionDown, -0.85f, 0.7f, "<");
    MakeArrow(resolutionUp, IdResolutionUp, -0.45f, 0.7f, ">");
    ok.SetId(IdOk);
    ok.SetPosition(0.7f, 0.7f);
    ok.SetText("Ok", 0.04f, Black);
    apply.SetId(IdApply);
    apply.SetPosition(0.7f, 0.58f);
    cancel.SetId(IdCancel);
    cancel.SetPosition(0.7f, 0.46f);
    title.SetPosition(0.0f, 0.9f);
    resolutionText.SetPosition(-0.65f, 0.7f);
    particleText.SetPosition(-0.65f, 0.58f);
    MakeArrow(particlesUp, IdParticlesUp, -0.45f, 0.58f, ">");
    MakeArrow(particlesDown, IdParticlesDown, -0.85f, 0.58f, "<");
    MakeBox(invertMouse, IdInvertMouse, 0.0f, 0.7f, Input->Invert);
    MakeArrow(languageUp, IdLanguageUp, 0.35f, 0.58f, ">");
    MakeArrow(languageDown, IdLanguageDown, -0.05f, 0.58f, "<");
    languageText.SetPosition(0.15f, 0.58f);
    languageText.SetText(LanguageName(language), 0.05f, White);
    MakeBox(vsync, IdDisplay, -0.85f, 0.46f,
            Renderer->PresentParameters.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE);
    vsync.SetText("VSync", 0.05f, White);
    MakeBox(colourDepth, IdDisplay, -0.85f, 0.34f, Renderer->BitDepth == 32);
    colourDepth.SetText("32bit", 0.05f, White);
    MakeBox(compression, IdDisplay, -0.85f, 0.22f, Renderer->TextureCompression);
    MakeBox(meadow, IdMeadow, -0.85f, 0.1f, DrawGras);
    MakeBox(shadows, IdShadows, -0.85f, -0.02f, DrawShadow);
    MakeBox(music, IdMusic, -0.85f, -0.14f, Sound->MusicOn);

    // Every text of the table, in the current language; called again when Apply changes the language.
    auto setTableTexts = [&]() {
        apply.SetText(UiText(UiApply), 0.04f, Black);
        cancel.SetText(UiText(UiCancel), 0.04f, Black);
        title.SetText(UiText(UiOptionsTitle), 0.05f, White);
        resolutionDown.SetDescription(UiText(UiLowerResolution));
        resolutionUp.SetDescription(UiText(UiHigherResolution));
        particlesUp.SetDescription(UiText(UiHigherDensity));
        particlesDown.SetDescription(UiText(UiLowerDensity));
        languageUp.SetDescription(UiText(UiChooseLanguage));
        languageDown.SetDescription(UiText(UiChooseLanguage));
        invertMouse.SetText(UiText(UiInvertMouse), 0.05f, White);
        invertMouse.SetDescription(UiText(UiInvertMouseHint));
        vsync.SetDescription(UiText(UiVSyncHint));
        colourDepth.SetDescription(UiText(UiColourDepthHint));
        compression.SetText(UiText(UiTextureCompression), 0.05f, White);
        compression.SetDescription(UiText(UiTextureCompressionHint));
        meadow.SetText(UiText(UiMeadow), 0.05f, White);
        meadow.SetDescription(UiText(UiMeadowHint));
        shadows.SetText(UiText(UiShadows), 0.05f, White);
        shadows.SetDescription(UiText(UiShadowsHint));
        music.SetText(UiText(UiMusic), 0.05f, White);
        music.SetDescription(UiText(UiMusicHint));
    };
    setTableTexts();

    Button* buttons[] = {&resolutionDown, &resolutionUp, &ok, &apply, &cancel,
                         &particlesUp, &particlesDown, &languageUp, &languageDown};
    for (Button* button : buttons)
        dialog.AddButton(button);
    Widget* labels[] = {&title, &resolutionText, &particleText, &languageText};
    for (Widget* label : labels)
        dialog.AddLabel(label);
    CheckBox* boxes[] = {&invertMouse, &vsync, &colourDepth, &compression, &meadow, &shadows, &music};
    for (CheckBox* box : boxes)
        dialog.AddCheckBox(box);

    char text[Widget::MaxLabel];
    int result = 0;
    // Each pass rewrites the resolution and particle labels from the current copies before waiting
    // for the next command. A particle value of 75 shows as "75%" followed by the particles text.
    while (result != IdCancel && result != IdOk) {
        std::snprintf(text, sizeof text, "%dx%d", Resolutions[resolution].Width, Resolutions[resolution].Height);
        resolutionText.SetText(text, 0.05f, White);
        std::snprintf(text, sizeof text, "%d%% %s", particles, UiText(UiParticles));
        particleText.SetText(text, 0.05f, White);
        Sound->UpdateMusic();

        // Run answers Escape (1) once the window is gone, which ends the dialog too.
        result = dialog.Run();
        switch (result) {
        // At either end of the list the index stays put, but the display is still marked as
        // changed, so the next Ok or Apply resets the device anyway.
        case IdResolutionDown:
            if (resolution != 0)
                --resolution;
            displayChanged = true;
            break;
        case IdResolutionUp:
            if (resolution != ResolutionCount - 1)
                ++resolution;
            displayChanged = true;
            break;
        case IdParticlesUp:
            // Steps of 25, raised only while below 200 and lowered only while above 25. From 175
            // one press gives 200, and another press leaves it at 200.
            if (particles < 200)
                particles += 25;
            break;
        case IdParticlesDown:
            if (particles > 25)
                particles -= 25;
            break;
        case IdDisplay:
            displayChanged = true;
            break;
        case IdLanguageUp:
            // Only 0 and 1 are reachable. Up maps 0 to 1 and 1 to 0, while a current 2 becomes 0.
            language = (language + 1) % 2;
            languageText.SetText(LanguageName(language), 0.05f, White);
            break;
        case IdLanguageDown:
            // Down maps 0 to 1 through abs(-1) and 1 to 0, while a current 2 gives abs(1) % 2,
            // which is 1.
            language = std::abs(language - 1) % 2;
            languageText.SetText(LanguageName(language), 0.05f, White);
            break;
        default:
            break;
        }
        // Every result other than Ok or Apply only updates the dialog's own state and loops back.
        // Cancel ends the loop here without applying anything.
        if (result != IdOk && result != IdApply)
            continue;

        ParticleDetail = particles;
        Input->Invert = invertMouse.Checked;
        DrawGras = meadow.Checked;
        DrawShadow = shadows.Checked;
        // During a mission only the playing loop buffer is started or stopped, and only if one
        // exists. Outside a mission the sound system's music switch is set instead.
        if (InMission) {
            if (GameMusic != nullptr) {
                if (music.Checked)
                    GameMusic->Play(DSBPLAY_LOOPING);
                else
                    GameMusic->Stop();
            }
        } else {
            Sound->SetMusicEnabled(music.Checked);
        }
        // Once set, displayChanged is never cleared, so after one display change every later Apply
        // or Ok applies the display again and resets the device.
        if (displayChanged) {
            Renderer->BitDepth = colourDepth.Checked ? 32 : 16;
            Renderer->VSync = vsync.Checked;
            Renderer->TextureCompression = compression.Checked;
            // VSync on waits for the default interval; off presents immediately, which is the same
            // test used when the box was first checked.
            Renderer->PresentParameters.PresentationInterval =
                vsync.Checked ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
            const Resolution& chosen = Resolutions[resolution];
            Renderer->PresentParameters.BackBufferWidth = static_cast<UINT>(chosen.Width);
            Renderer->PresentParameters.BackBufferHeight = static_cast<UINT>(chosen.Height);
            Renderer->Width = chosen.Width;
            Renderer->Height = chosen.Height;
            DisplayMode mode = {};
            mode.Size = 148;
            mode.Fields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
            mode.BitsPerPel = static_cast<unsigned>(Renderer->BitDepth);
            mode.PelsWidth = static_cast<unsigned>(chosen.Width);
            mode.PelsHeight = static_cast<unsigned>(chosen.Height);
            // The screen mode is switched first, and the device is reset afterwards, so the reset
            // works with the new back-buffer size and depth.
            Platform().Windows().ChangeDisplaySettings(&mode, CDS_FULLSCREEN);
            Renderer->ResetDevice();
        }
        // After a language change every table text is set again in the new language. The language
        // name label was already updated when its arrow was pressed.
        if (language != GetLanguage()) {
            SetLanguage(language);
            setTableTexts();
        }
    }
}
