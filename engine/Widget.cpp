// The dialog controls: texts kept within their fields, the rectangle hit tests (the check box's reaching over
// its label) and the drawing with the skin's pictures, the bitmap font and alpha blending.
#include "engine/Widget.h"

#include "engine/Font.h"
#include "engine/GameClock.h"
#include "engine/GuiSkin.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "platform/BoundedText.h"

namespace {

// After a press, the pressed picture shows for this many game-clock milliseconds.
constexpr std::uint32_t kPressedMs = 50;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// The skin can draw: it has a renderer with a device.
bool CanDraw(const GuiSkin* skin)
{
    return skin != nullptr && skin->Renderer != nullptr && skin->Renderer->Device != nullptr;
}

// Standard alpha blending: result = source x source alpha + destination x (1 - source alpha).
// BlendOff only turns blending off and leaves these factors set.
void BlendOn(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
}

void BlendOff(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

// The picture over the widget's rectangle; nothing when the skin has no such picture.
void DrawPicture(const Widget& widget, Texture* picture)
{
    if (picture == nullptr)
        return;
    // The quad runs from the top-left to the bottom-right corner, with y growing upward. Example:
    // a widget at (0, 0) of size 0.2 x 0.1 covers x -0.1..0.1 and y -0.05..0.05.
    const float halfWidth = widget.Width * 0.5f;
    const float halfHeight = widget.Height * 0.5f;
    widget.Skin->Renderer->Draw2DQuad(widget.X - halfWidth, widget.Y + halfHeight, widget.X + halfWidth,
                                      widget.Y - halfHeight, picture, kWhite);
}

} // namespace

Widget::Widget(GuiSkin* skin)
    : Skin(skin),
      TextSize(0.0f),
      Colour(0xFF000000u),
      Width(0.0f),
      Height(0.0f),
      Id(0),
      X(0.0f),
      Y(0.0f),
      Alignment(2)
{
    Label[0] = '\0';
    Description[0] = '\0';
}

Widget::~Widget() = default;

bool Widget::HitTest(float x, float y)
{
    // Edges count as inside. Example: with centre (0, 0) and size 0.2 x 0.1, (0.1, 0.05) hits and
    // (0.101, 0) misses.
    return X - Width / 2 <= x && x <= X + Width / 2 && Y - Height / 2 <= y && y <= Y + Height / 2;
}

void Widget::Draw()
{
    // Unlike the derived controls, the plain label also needs a font; without one it draws
    // nothing.
    if (!CanDraw(Skin) || Skin->Font == nullptr)
        return;
    Skin->Font->DrawTextShadowed(X, Y, Label, TextSize, Colour, Alignment);
}

void Widget::SetText(const char* label, float size, std::uint32_t argbColour)
{
    CopyCut(Label, sizeof Label, label);
    TextSize = size;
    Colour = argbColour;
}

void Widget::SetPosition(float x, float y)
{
    X = x;
    Y = y;
}

void Widget::SetSize(float width, float height)
{
    Width = width;
    Height = height;
}

void Widget::SetDescription(const char* text)
{
    CopyCut(Description, sizeof Description, text);
}

void Widget::SetId(int id)
{
    Id = id;
}

Button::Button(GuiSkin* skin) : Widget(skin), PressTime(0)
{
    if (skin != nullptr)
        SetSize(skin->ButtonWidth, skin->ButtonHeight);
}

void Button::Draw()
{
    if (!CanDraw(Skin))
        return;
    IDirect3DDevice9* device = Skin->Renderer->Device;
    BlendOn(device);
    // Example: after a press at 1000 ms, the pressed picture shows while the clock reads
    // 1000..1050, and the plain picture shows from 1051.
    const bool pressed = PressTime != 0 && GameClock::Now() - PressTime <= kPressedMs;
    DrawPicture(*this, pressed ? Skin->PressedButtonTexture : Skin->ButtonTexture);
    if (Skin->Font != nullptr) {
        if (pressed)
            Skin->Font->DrawText(X + 0.005f, Y - 0.005f, Label, TextSize, Colour, 2, false);
        else
            Skin->Font->DrawText(X, Y, Label, TextSize, Colour, 2, false);
    }
    BlendOff(device);
}

void Button::Press()
{
    PressTime = GameClock::Now();
}

CheckBox::CheckBox(GuiSkin* skin) : Widget(skin), Checked(false)
{
    if (skin != nullptr)
        SetSize(skin->CheckSize * 3.0f / 4.0f, skin->CheckSize);
}

bool CheckBox::HitTest(float x, float y)
{
    // The label's width is the font's text width times the text size, and the hit area reaches
    // that far right of the box's right edge. Without a font only the box counts.
    const float labelWidth =
        Skin != nullptr && Skin->Font != nullptr ? Skin->Font->TextWidth(Label) * TextSize : 0.0f;
    return X - Width / 2 <= x && x <= X + Width / 2 + labelWidth && Y - Height / 2 <= y && y <= Y + Height / 2;
}

void CheckBox::Draw()
{
    if (!CanDraw(Skin))
        return;
    IDirect3DDevice9* device = Skin->Renderer->Device;
    BlendOn(device);
    DrawPicture(*this, Checked ? Skin->CheckOnTexture : Skin->CheckOffTexture);
    if (Skin->Font != nullptr)
        Skin->Font->DrawTextShadowed(X + Width / 2 + TextSize * 0.3f, Y, Label, TextSize, Colour, 1);
    BlendOff(device);
}

void CheckBox::Toggle()
{
    Checked = !Checked;
}

void CheckBox::SetChecked(bool checked)
{
    Checked = checked;
}
