// The controls of the dialogs: a plain text label and, derived from it, the push button and the check box,
// each a rectangle centred on its position in screen coordinates (-1..1, y up) drawn with the skin's pictures.
#pragma once

#include <cstdint>

class GuiSkin;

class Widget {
public:
    static constexpr int MaxLabel = 256;
    static constexpr int MaxDescription = 1024;

    // An empty label of the skin: size 0, black, id 0, centred text; null skin allowed (draws nothing).
    explicit Widget(GuiSkin* skin);
    virtual ~Widget();

    // Slot 0: the point lies in the rectangle, edges included.
    virtual bool HitTest(float x, float y);
    // Slot 1: the label with its shadow at the position, in its alignment.
    virtual void Draw();

    // The label (null clears it; cut to 255 characters), its font size and ARGB colour.
    void SetText(const char* label, float size, std::uint32_t argbColour);
    void SetPosition(float x, float y);
    void SetSize(float width, float height);
    // The hover text the dialog shows (null clears it; cut to 1023 characters).
    void SetDescription(const char* text);
    // The command id the dialog returns when the control is clicked.
    void SetId(int id);

    GuiSkin* Skin;
    char Label[MaxLabel];
    float TextSize;
    std::uint32_t Colour;
    char Description[MaxDescription];
    float Width;
    float Height;
    int Id;
    float X;
    float Y;
    int Alignment;  // 1 left, 2 centred, 3 right
};

class Button : public Widget {
public:
    // A button of the skin's button size, never pressed.
    explicit Button(GuiSkin* skin);

    // Slot 1: the pressed picture, its label moved down and right, for 50 ms after a press; else the
    // button picture with the label centred. No picture without a loaded skin.
    void Draw() override;

    // Press time = the game clock now.
    void Press();

    std::uint32_t PressTime;  // game-clock ms; 0 = never pressed
};

class CheckBox : public Widget {
public:
    // An unchecked box, square on a 4:3 screen (the skin's check size x 3/4 wide, the check size high).
    explicit CheckBox(GuiSkin* skin);

    // Slot 0: the box or the label to its right.
    bool HitTest(float x, float y) override;
    // Slot 1: the checked or unchecked picture and the label left-aligned to its right.
    void Draw() override;

    void Toggle();
    void SetChecked(bool checked);

    bool Checked;
};
