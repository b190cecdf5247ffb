// The modal dialog: the mouse and Escape read once a pass, the click taken once per press of the left button,
// the frame drawn and presented, and the run loop that returns when the click's frame has been shown.
#include "engine/Dialog.h"

#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/GameClock.h"
#include "engine/GuiSkin.h"
#include "engine/Input.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "engine/Widget.h"
#include "platform/InputDevice.h"

namespace {

// These positions and sizes are in the -1..1 screen range that the full-screen background quad
// also uses.
constexpr float kDescriptionY = -0.8f;
constexpr float kDescriptionSize = 0.05f;
constexpr std::uint32_t kDescriptionColour = 0xFFD0D0D0u;
constexpr float kCursorSize = 0.1f;

} // namespace

// MouseReleased starts true so the very first press of the left button counts.
Dialog::Dialog(GuiSkin* skin)
    : Skin(skin),
      Background(nullptr),
      MouseX(0.0f),
      MouseY(0.0f),
      ResultId(0),
      ResultTime(0),
      Labels{},
      LabelCount(0),
      Buttons{},
      ButtonCount(0),
      CheckBoxes{},
      CheckBoxCount(0),
      HoveredDescription(nullptr),
      MouseReleased(true)
{
}

Dialog::~Dialog() = default;

void Dialog::AddLabel(Widget* label)
{
    // Null widgets and those past MaxWidgets are ignored. The dialog only keeps the pointers, and
    // its destructor deletes none of them.
    if (label != nullptr && LabelCount < MaxWidgets)
        Labels[LabelCount++] = label;
}

void Dialog::AddButton(Button* button)
{
    if (button != nullptr && ButtonCount < MaxWidgets)
        Buttons[ButtonCount++] = button;
}

void Dialog::AddCheckBox(CheckBox* checkBox)
{
    if (checkBox != nullptr && CheckBoxCount < MaxWidgets)
        CheckBoxes[CheckBoxCount++] = checkBox;
}

void Dialog::SetBackground(const char* file)
{
    if (Skin == nullptr || Skin->Renderer == nullptr)
        return;
    Background = Skin->Renderer->GetTexture(file, true, true);
}

void Dialog::SetResult(int id)
{
    ResultId = id;
    // Run treats a nonzero ResultTime that the clock has reached as the end of the dialog, and
    // returns the stored id.
    ResultTime = GameClock::Now();
}

void Dialog::DrawBackground()
{
    if (Background == nullptr || Skin == nullptr || Skin->Renderer == nullptr || Skin->Renderer->Device == nullptr)
        return;
    // A picture whose file is missing shows as the dummy texture, as every missing texture does; when the
    // dummy is missing too there is no picture to show and the quad would take whatever texture was bound.
    const Texture* dummy = Skin->Renderer->DummyTexture;
    if (Background->DeviceTexture == nullptr && (dummy == nullptr || dummy->DeviceTexture == nullptr))
        return;
    Skin->Renderer->Draw2DQuad(-1.0f, 1.0f, 1.0f, -1.0f, Background, 0xFFFFFFFFu);
}

void Dialog::Update()
{
    ::Input* input = Skin != nullptr ? Skin->Input : nullptr;
    if (input == nullptr)
        return;
    input->Poll();
    // The click is armed again only after a pass sees the left button up, so holding the button
    // fires once.
    if (!input->MouseDown(0))
        MouseReleased = true;
    if (input->KeyPressed(DIK_ESCAPE))
        SetResult(EscapeId);

    // The mouse position is divided by the input limits, and a limit of 0 gives 0 instead of a
    // division.
    MouseX = input->LimitX != 0 ? input->MouseX / float(input->LimitX) : 0.0f;
    MouseY = input->LimitY != 0 ? input->MouseY / float(input->LimitY) : 0.0f;
    HoveredDescription = nullptr;

    const bool down = input->MouseDown(0);
    // Every widget under the cursor is tested, buttons before check boxes. When they overlap, the
    // first in that order takes the click, since MouseReleased is then cleared, and the last one's
    // description is shown.
    for (int i = 0; i < ButtonCount; ++i) {
        Button* button = Buttons[i];
        if (!button->HitTest(MouseX, MouseY))
            continue;
        if (down && MouseReleased) {
            SetResult(button->Id);
            button->Press();
            MouseReleased = false;
        }
        HoveredDescription = button->Description;
    }
    for (int i = 0; i < CheckBoxCount; ++i) {
        CheckBox* checkBox = CheckBoxes[i];
        if (!checkBox->HitTest(MouseX, MouseY))
            continue;
        if (down && MouseReleased) {
            SetResult(checkBox->Id);
            checkBox->Toggle();
            MouseReleased = false;
        }
        HoveredDescription = checkBox->Description;
    }
}

void Dialog::Draw()
{
    if (Skin == nullptr || Skin->Renderer == nullptr || Skin->Renderer->Device == nullptr)
        return;
    ::Renderer* renderer = Skin->Renderer;
    // Colour and depth are cleared each frame before the background and widgets are drawn.
    renderer->Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(0, 0, 0, 0), 1.0f, 0);
    DrawBackground();
    for (int i = 0; i < ButtonCount; ++i)
        Buttons[i]->Draw();
    for (int i = 0; i < CheckBoxCount; ++i)
        CheckBoxes[i]->Draw();
    for (int i = 0; i < LabelCount; ++i)
        Labels[i]->Draw();
    if (HoveredDescription != nullptr && Skin->Font != nullptr) {
        // The description is centred on x 0 by moving half its width at this text size to the
        // left.
        const float x = -(Skin->Font->TextWidth(HoveredDescription) * 0.5f * kDescriptionSize);
        Skin->Font->DrawText(x, kDescriptionY, HoveredDescription, kDescriptionSize, kDescriptionColour, 1, false);
    }
    // The cursor is drawn after everything else so it stays on top.
    Skin->DrawCursor(MouseX, MouseY, kCursorSize);
    renderer->Present(nullptr);
}

bool Dialog::WindowGone()
{
    ::Engine* engine = Skin != nullptr ? Skin->Engine : nullptr;
    if (engine == nullptr)
        return false;
    // Closing the window only reaches the engine through its message queue.
    engine->PumpMessage();
    return engine->WindowDestroyed;
}

int Dialog::Run()
{
    // The result is cleared so an earlier run's result is not returned.
    ResultId = 0;
    ResultTime = 0;
    ::Input* input = Skin != nullptr ? Skin->Input : nullptr;
    // Without input the dialog cannot be answered, so it returns EscapeId at once.
    if (input == nullptr) {
        ResultId = EscapeId;
        return ResultId;
    }
    for (;;) {
        if (WindowGone()) {
            ResultId = EscapeId;
            return ResultId;
        }
        // SetResult stamps the current time, so a result set in Update ends the loop on the next
        // pass, after Draw has shown that frame. The inner loop then waits for the left button and
        // Escape to be released, so the press is over when Run returns. Closing the window
        // meanwhile still gives EscapeId.
        if (ResultTime != 0 && ResultTime <= GameClock::Now()) {
            do {
                input->Poll();
                if (WindowGone()) {
                    ResultId = EscapeId;
                    return ResultId;
                }
            } while (input->MouseDown(0) || input->KeyDown(DIK_ESCAPE));
            return ResultId;
        }
        Update();
        Draw();
    }
}
