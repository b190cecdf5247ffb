// A full-screen modal dialog of labels, buttons and check boxes over an optional background picture: it polls
// the mouse, shows the description of the control under the cursor and returns the id of the control clicked.
#pragma once

#include <cstdint>

class Button;
class CheckBox;
class GuiSkin;
class Texture;
class Widget;

class Dialog {
public:
    static constexpr int MaxWidgets = 32;
    static constexpr int EscapeId = 1;

    // An empty dialog on the skin, without background. The dialog does not own its widgets.
    explicit Dialog(GuiSkin* skin);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Slot 0: the background over the whole screen; nothing when there is none or its picture is missing.
    virtual void DrawBackground();

    // At most 32 of each kind; further ones (and null) are ignored.
    void AddLabel(Widget* label);
    void AddButton(Button* button);
    void AddCheckBox(CheckBox* checkBox);
    // The background picture from the renderer's registry (a missing file draws nothing).
    void SetBackground(const char* file);
    // Result id = id, result time = the game clock now.
    void SetResult(int id);
    // One pass of the input: Escape, the cursor position, the control under it and a click on it.
    void Update();
    // One frame: background, buttons, check boxes, labels, the hovered description and the cursor; presented.
    void Draw();
    // Runs the dialog until a control is clicked (or Escape pressed) and the mouse button and Escape are up
    // again; returns the control's id, 1 for Escape. Returns 1 at once without input, and as soon as the
    // engine's window is gone.
    int Run();

    GuiSkin* Skin;
    Texture* Background;
    float MouseX;
    float MouseY;
    int ResultId;
    std::uint32_t ResultTime;  // 0 = none
    Widget* Labels[MaxWidgets];
    int LabelCount;
    Button* Buttons[MaxWidgets];
    int ButtonCount;
    CheckBox* CheckBoxes[MaxWidgets];
    int CheckBoxCount;
    const char* HoveredDescription;  // null when no control is under the cursor
    bool MouseReleased;              // the left button was up since the last click was taken

private:
    // Takes one window message; true when the engine's window is gone.
    bool WindowGone();
};
