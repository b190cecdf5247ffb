// Tests of the dialog toolkit on the null backends: the skin cut into its pictures, clicks taken once per press
// through the run loop, check boxes, the hover description, what each draw leaves on the recording device,
// the cursor and its limits, and a run whose window is closed.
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
#include "platform/SystemClock.h"
#include "platform/null/NullBackends.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/RendererHarness.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSkinWidth = 64;   // tiles of 8 pixels
// With 8-pixel tiles, the height of 32 holds the four rows the cut reads: cursor at y 0, button at
// 8, pressed button at 16 and both check boxes at 24.
constexpr int kSkinHeight = 32;
// The fake system clock starts here, and SetClock adds game time to it. SetClock(5000) therefore
// sets the ticks to 105000, and the tests then expect PressTime 5000, so the game clock counts
// from the engine's creation.
constexpr std::uint32_t kClockStart = 100000;  // system ticks when the engine is made
constexpr std::uint32_t kDialogTime = 5000;    // game-clock reading while the tests run

// Puts x in the red byte and y in the green byte under a fixed blue and full alpha, so every cut
// pixel tells where in the skin it came from. For example, (8, 24) gives 0xFF081855.
std::uint32_t SkinColour(int x, int y) { return 0xFF000000u | std::uint32_t(x) << 16 | std::uint32_t(y) << 8 | 0x55u; }
// Gives an alpha byte that differs from pixel to pixel, so the merge of the alpha map can be
// checked per pixel. For example, (0, 16) gives 80.
std::uint8_t SkinAlpha(int x, int y) { return std::uint8_t((x * 3 + y * 5) & 0xFF); }

void WriteSkin(int width, int height, bool withAlpha)
{
    // Both maps are filled row by row with y in the outer loop, so index y * width + x holds pixel
    // (x, y) in each.
    std::vector<std::uint32_t> colour;
    std::vector<std::uint8_t> alpha;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            colour.push_back(SkinColour(x, y));
            alpha.push_back(SkinAlpha(x, y));
        }
    // The skin loader pairs this alpha map with the skin by its name: removing it in the second
    // test makes the pictures opaque.
    ImageFiles::WriteFile("textures/std_gui.bmp", ImageFiles::Bmp24(width, height, colour));
    if (withAlpha)
        ImageFiles::WriteFile("textures/std_gui_a.bmp", ImageFiles::Bmp8(width, height, alpha));
}

// A dialog that counts its frames and closes the window at a chosen frame, so that no run can hang a test.
class TestDialog : public Dialog {
public:
    // Only references are kept, so the backends and the engine must outlive the dialog.
    TestDialog(GuiSkin* skin, NullBackends& backends, Engine& engine)
        : Dialog(skin), Backends(backends), Owner(engine)
    {
    }
    void DrawBackground() override
    {
        // Frames counts the calls the dialog makes to DrawBackground, one for each frame it draws,
        // so the tests read the number of drawn frames from it.
        ++Frames;
        if (Frames == CloseAtFrame) {
            // A message is posted ahead of the close request, so the run meets the close only
            // after handling this message.
            if (MessageBeforeClose)
                Backends.Window.PostMessage(Owner.Window, 0x0400, 0, 0);
            Backends.Window.RequestClose(Owner.Window);
        }
        Dialog::DrawBackground();
    }
    NullBackends& Backends;
    Engine& Owner;
    int Frames = 0;
    // By default the window closes at frame 500, which ends any run whose input script never
    // clicks.
    int CloseAtFrame = 500;
    bool MessageBeforeClose = false;  // the close is then taken one message later
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fake clock is set before the engine is made, so the engine reads kClockStart as its
        // start. The images are written before Init because Init and the skin load them from the
        // scratch folder.
        SystemClock::UseFake(kClockStart);
        TestImages::WriteFont("font.bmp");
        TestImages::WritePattern("flare01.bmp", 8, 8);
        TestImages::WritePattern("menu.bmp", 16, 16);
        WriteSkin(kSkinWidth, kSkinHeight, true);
        engine = std::make_unique<Engine>(&backends);
        // A failed Init stops the test here, before any body touches the engine.
        ASSERT_TRUE(engine->Init());
        SetClock(kDialogTime);
    }
    void TearDown() override
    {
        // The skin goes before the engine, because its pictures are counted by the engine's
        // renderer until the skin is destroyed. The real clock is then restored for tests outside
        // this fixture.
        skin.reset();
        engine.reset();
        SystemClock::UseReal();
    }

    static void SetClock(std::uint32_t gameTime) { SystemClock::SetFake(kClockStart + gameTime); }

    GuiSkin& MakeSkin(bool load = true)
    {
        // Replacing the pointer destroys any earlier skin and releases its pictures, so one test
        // can load several skins in turn. The path keeps its double slash, and the loader's log
        // messages echo it as given.
        skin = std::make_unique<GuiSkin>(engine.get());
        if (load)
            skin->Load("textures//std_gui.bmp");
        return *skin;
    }

    NullInput& Script() { return backends.InputScript(); }
    NullDevice& Device() { return *backends.Device(); }
    DeviceLog& Calls() { return backends.Device()->Log(); }

    // The mouse movement that puts the cursor at (x, y) from where it stands (the cursor is +-250 pixels).
    NullInput& MoveTo(float x, float y)
    {
        // Scales by 250 and rounds, so 0.4 becomes 100 pixels, then moves by the difference from
        // the tracked position. Each call opens a new script frame. The tracked position starts at
        // (0, 0) and stays in step with the dialog only while targets lie within -1..1, because
        // the dialog clamps its cursor and this helper does not.
        const int px = int(std::lround(x * 250.0f)), py = int(std::lround(y * 250.0f));
        const int dx = px - cursorX, dy = py - cursorY;
        cursorX = px;
        cursorY = py;
        return Script().Frame().Move(dx, -dy);  // the cursor's y grows upwards
    }

    // A click at (x, y): move there, press, hold for a frame, release.
    void ClickAt(float x, float y)
    {
        MoveTo(x, y);
        // This makes four frames in all: the move, the press, one frame held, and the release.
        Script().Frame().ButtonDown(0).Frame().Frame().ButtonUp(0);
    }

    DWORD CurrentState(D3DRENDERSTATETYPE state)
    {
        // Reads the device's state as it stands after the draws, so a test can check what a draw
        // left behind.
        DWORD value = 0;
        Device().GetRenderState(state, &value);
        return value;
    }

    ScratchFolder folder;
    NullBackends backends;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<GuiSkin> skin;
    int cursorX = 0;
    int cursorY = 0;
};

TEST_F(GuiTest, SkinIsCutIntoFivePicturesWithTheAlphaMap)
{
    // The count is taken first, so only the skin's own pictures enter the comparison below.
    const int texturesBefore = engine->Renderer->TextureCount;
    GuiSkin& s = MakeSkin();
    EXPECT_EQ(s.ImageWidth, kSkinWidth);
    struct Slice {
        Texture* texture;
        int w, h, x, y;
    };
    // The sizes and the top-left corners are given in pixels of the skin image.
    const Slice slices[] = {
        {s.CursorTexture, 8, 8, 0, 0},        {s.ButtonTexture, 16, 8, 0, 8},  {s.PressedButtonTexture, 16, 8, 0, 16},
        {s.CheckOffTexture, 8, 8, 0, 24},     {s.CheckOnTexture, 8, 8, 8, 24},
    };
    for (const Slice& slice : slices) {
        ASSERT_NE(slice.texture, nullptr);
        ASSERT_NE(slice.texture->DeviceTexture, nullptr);
        EXPECT_EQ(slice.texture->Width, slice.w);
        EXPECT_EQ(slice.texture->Height, slice.h);
        // The pictures are made from memory out of the cut pixels, not loaded as files.
        EXPECT_FALSE(slice.texture->FromFile);
        const TextureRecord* record = Calls().FindTexture(DeviceTextureId(slice.texture));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->Desc.Format, D3DFMT_A8R8G8B8);
        const std::vector<DWORD> pixels = record->Pixels();
        ASSERT_EQ(pixels.size(), std::size_t(slice.w * slice.h));
        for (int j = 0; j < slice.h; ++j)
            for (int i = 0; i < slice.w; ++i) {
                // Each expected texel keeps the skin pixel's red, green and blue and takes the
                // alpha-map byte at the same image position as its top byte.
                const std::uint32_t expected = (SkinColour(slice.x + i, slice.y + j) & 0x00FFFFFFu) |
                                               std::uint32_t(SkinAlpha(slice.x + i, slice.y + j)) << 24;
                ASSERT_EQ(pixels[std::size_t(j * slice.w + i)], expected) << "pixel " << i << "," << j;
            }
    }
    // The renderer keeps them (for a device reset) until the skin goes.
    EXPECT_EQ(engine->Renderer->TextureCount, texturesBefore + 5);
    // Destroying the skin must remove all five pictures from the renderer's count.
    skin.reset();
    EXPECT_EQ(engine->Renderer->TextureCount, texturesBefore);
}

TEST_F(GuiTest, SkinWithoutAlphaMapOrTooShortStaysInsideItsImages)
{
    // Without the alpha map the pictures are opaque.
    std::remove("textures/std_gui_a.bmp");
    GuiSkin& opaque = MakeSkin();
    ASSERT_NE(opaque.CheckOnTexture, nullptr);
    // The check-on picture starts at skin pixel (8, 24). Without the alpha map its alpha is forced
    // to 0xFF.
    EXPECT_EQ(opaque.CheckOnTexture->Pixels[0], 0xFF000000u | (SkinColour(8, 24) & 0x00FFFFFFu));

    // An image too short for the check box row: the rows it lacks are transparent, nothing is read beyond it.
    WriteSkin(kSkinWidth, 20, true);
    GuiSkin& shortSkin = MakeSkin();
    ASSERT_NE(shortSkin.PressedButtonTexture, nullptr);
    EXPECT_EQ(shortSkin.PressedButtonTexture->Pixels[0],
              (SkinColour(0, 16) & 0x00FFFFFFu) | std::uint32_t(SkinAlpha(0, 16)) << 24);
    // Index 16 * 4 is row 4 of the 16-pixel-wide pressed picture, which is image row 20. That is
    // past the last row, 19, so the texel stays zero.
    EXPECT_EQ(shortSkin.PressedButtonTexture->Pixels[16 * 4], 0u);  // row 20 of the image does not exist
    // The check-off picture is 8 by 8, so all 64 texels come from absent rows.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(shortSkin.CheckOffTexture->Pixels[i], 0u);

    // An alpha map smaller than the skin gives its pixels where it has them, opaque beyond.
    WriteSkin(kSkinWidth, kSkinHeight, false);
    // The 4-by-4 map of 7s replaces the alpha file, because WriteSkin without alpha writes only
    // the colour image.
    std::vector<std::uint8_t> small(16, 7);
    ImageFiles::WriteFile("textures/std_gui_a.bmp", ImageFiles::Bmp8(4, 4, small));
    GuiSkin& smallAlpha = MakeSkin();
    // The cursor's first texel is image pixel (0, 0), inside the small map, while the check-on
    // texel (8, 24) lies outside it.
    EXPECT_EQ(smallAlpha.CursorTexture->Pixels[0] >> 24, 7u);
    EXPECT_EQ(smallAlpha.CheckOnTexture->Pixels[0] >> 24, 0xFFu);

    // An image too narrow to cut, and a missing one, leave the skin without pictures.
    WriteSkin(4, 4, true);
    GuiSkin& narrow = MakeSkin();
    EXPECT_EQ(narrow.CursorTexture, nullptr);
    EXPECT_NE(ImageFiles::LogText().find("GUI skin too small to cut: textures//std_gui.bmp\n"), std::string::npos);
    skin = std::make_unique<GuiSkin>(engine.get());
    skin->Load("textures//missing.bmp");
    EXPECT_EQ(skin->ButtonTexture, nullptr);
    // A missing file leaves ImageWidth at 0 as well as the pictures null.
    EXPECT_EQ(skin->ImageWidth, 0);
}

TEST_F(GuiTest, ControlsTakeTheirSizesAndTextsAreCut)
{
    GuiSkin& s = MakeSkin();
    // One call sizes both kinds of control. A check box takes the height with a width of 0.75
    // times it: 0.1 gives 0.075.
    s.SetButtonSize(0.25f, 0.1f);
    Button button(&s);
    CheckBox box(&s);
    EXPECT_FLOAT_EQ(button.Width, 0.25f);
    EXPECT_FLOAT_EQ(button.Height, 0.1f);
    EXPECT_FLOAT_EQ(box.Width, 0.075f);
    EXPECT_FLOAT_EQ(box.Height, 0.1f);
    EXPECT_EQ(button.Id, 0);
    EXPECT_EQ(button.Alignment, 2);
    EXPECT_EQ(button.PressTime, 0u);
    EXPECT_FALSE(box.Checked);

    const std::string longText(3000, 'x');
    button.SetText(longText.c_str(), 0.04f, 0xFF000000u);
    button.SetDescription(longText.c_str());
    // Texts are cut rather than rejected: a label keeps 255 characters and a description keeps
    // 1023.
    EXPECT_EQ(std::strlen(button.Label), 255u);
    EXPECT_EQ(std::strlen(button.Description), 1023u);
    // A null text leaves an empty label.
    button.SetText(nullptr, 0.04f, 0);
    EXPECT_STREQ(button.Label, "");

    // 32 of each kind; the rest are ignored.
    Dialog dialog(&s);
    std::vector<std::unique_ptr<Button>> buttons;
    // The same buttons are also added as labels. Both lists stop at 32, and the eight extra of
    // each are dropped.
    for (int i = 0; i < 40; ++i) {
        buttons.push_back(std::make_unique<Button>(&s));
        dialog.AddButton(buttons.back().get());
        dialog.AddLabel(buttons.back().get());
    }
    EXPECT_EQ(dialog.ButtonCount, 32);
    EXPECT_EQ(dialog.LabelCount, 32);
}

TEST_F(GuiTest, HitTestsIncludeTheEdgesAndTheCheckBoxLabel)
{
    GuiSkin& s = MakeSkin();
    Button button(&s);  // 0.2 x 0.1
    // A default button of 0.2 by 0.1 centred at (0.5, 0.25) covers x 0.4..0.6 and y 0.2..0.3,
    // edges included.
    button.SetPosition(0.5f, 0.25f);
    CheckBox box(&s);   // 0.075 x 0.1
    box.SetText("Music", 0.05f, 0xFFFFFFFFu);
    const float half = box.Width / 2;
    // The box's hit area runs from its left edge to its right half-width plus the label's width at
    // size 0.05.
    const float labelEnd = half + engine->Renderer->Font->TextWidth("Music") * 0.05f;
    // This keeps x 0.05 over the label, so the last case tests only the vertical limit of 0.05.
    ASSERT_GT(labelEnd, 0.06f);
    struct Case {
        Widget* widget;
        float x, y;
        bool hit;
    };
    const Case cases[] = {
        {&button, 0.4f, 0.25f, true},          {&button, 0.6f, 0.3f, true},
        {&button, 0.39f, 0.25f, false},        {&button, 0.5f, 0.31f, false},
        {&box, -half, box.Height / 2, true},   {&box, -half - 0.001f, 0.0f, false},
        {&box, labelEnd, -box.Height / 2, true}, {&box, labelEnd + 0.001f, 0.0f, false},
        {&box, 0.05f, -0.051f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.widget->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
}

TEST_F(GuiTest, ClickOnButtonReturnsItsIdOnlyAfterTheRelease)
{
    GuiSkin& s = MakeSkin();
    TestDialog dialog(&s, backends, *engine);
    Button ok(&s), cancel(&s);
    ok.SetId(2);
    ok.SetPosition(0.4f, 0.2f);
    cancel.SetId(7);
    cancel.SetPosition(-0.4f, 0.2f);
    // Cancel is added first, so ok winning shows the hit comes from the position and not from the
    // order.
    dialog.AddButton(&cancel);
    dialog.AddButton(&ok);

    MoveTo(0.4f, 0.2f);
    // The script has five frames: the move, the press, two held frames, and the release.
    Script().Frame().ButtonDown(0).Frame().Frame().Frame().ButtonUp(0);
    EXPECT_EQ(dialog.Run(), 2);
    // Move, click (and the frame showing it), then polls while the button is held, until it is up.
    EXPECT_EQ(dialog.Frames, 2);
    // No script frames are left, so the run went on reading input through the release before
    // returning.
    EXPECT_EQ(Script().FramesLeft(), 0);
    // The clock stands still, so the press is stamped with the game time kDialogTime.
    EXPECT_EQ(ok.PressTime, kDialogTime);
    EXPECT_EQ(cancel.PressTime, 0u);
    EXPECT_EQ(dialog.ResultTime, kDialogTime);
    // The last frame showed the pressed picture.
    bool pressedShown = false;
    for (const DrawRecord& d : Calls().Draws)
        pressedShown |= d.State.TextureId(0) == DeviceTextureId(s.PressedButtonTexture);
    EXPECT_TRUE(pressedShown);

    // The next run starts afresh; Escape returns 1 even over a button, once Escape is up again.
    MoveTo(-0.4f, 0.2f);
    // Escape is held for two frames. The run returns 1 only after the key-up, consuming the whole
    // script.
    Script().Frame().KeyDown(DIK_ESCAPE).Frame().Frame().KeyUp(DIK_ESCAPE);
    EXPECT_EQ(dialog.Run(), 1);
    // The cursor over cancel does not press it when Escape ends the run.
    EXPECT_EQ(cancel.PressTime, 0u);
    EXPECT_EQ(Script().FramesLeft(), 0);
}

TEST_F(GuiTest, HeldButtonDraggedOntoAnotherControlDoesNotClickIt)
{
    GuiSkin& s = MakeSkin();
    Dialog dialog(&s);
    Button a(&s), b(&s);
    a.SetId(20);
    a.SetPosition(-0.5f, 0.0f);
    b.SetId(21);
    b.SetPosition(0.5f, 0.0f);
    dialog.AddButton(&a);
    dialog.AddButton(&b);

    // Update is called directly here. Each call takes one script frame, and the move and the press
    // share this first frame.
    MoveTo(-0.5f, 0.0f).ButtonDown(0);
    dialog.Update();
    EXPECT_EQ(dialog.ResultId, 20);
    MoveTo(0.5f, 0.0f);  // still held
    // The clock moves on by 10, so a press on b would show as a new time.
    SetClock(kDialogTime + 10);
    dialog.Update();
    EXPECT_EQ(dialog.ResultId, 20);
    EXPECT_EQ(b.PressTime, 0u);
    // The drag is still hovering over b, and b has no description, so the hover gives its empty
    // text rather than null.
    EXPECT_STREQ(dialog.HoveredDescription, "");
    Script().Frame().ButtonUp(0);
    dialog.Update();
    // The release alone returns no id. It only marks the mouse as released.
    EXPECT_TRUE(dialog.MouseReleased);
    Script().Frame().ButtonDown(0);
    dialog.Update();
    EXPECT_EQ(dialog.ResultId, 21);
    // A fresh press over b is taken and stamped with the advanced clock.
    EXPECT_EQ(b.PressTime, kDialogTime + 10);
    EXPECT_EQ(dialog.ResultTime, kDialogTime + 10);
}

TEST_F(GuiTest, CheckBoxTogglesOncePerClickAlsoOnItsLabel)
{
    GuiSkin& s = MakeSkin();
    TestDialog dialog(&s, backends, *engine);
    CheckBox box(&s);
    box.SetId(109);
    box.SetPosition(-0.6f, 0.0f);
    box.SetText("Shadows", 0.05f, 0xFFFFFFFFu);
    dialog.AddCheckBox(&box);

    ClickAt(-0.6f, 0.0f);
    // A click on a check box ends the run with the box's id and toggles it.
    EXPECT_EQ(dialog.Run(), 109);
    EXPECT_TRUE(box.Checked);

    // On the label, held for several frames: one toggle.
    const float onLabel = -0.6f + 0.0375f + engine->Renderer->Font->TextWidth("Shadows") * 0.05f - 0.01f;
    MoveTo(onLabel, 0.02f);
    // The button is held for three frames before the release, yet the box is toggled only once.
    Script().Frame().ButtonDown(0).Frame().Frame().Frame().Frame().ButtonUp(0);
    EXPECT_EQ(dialog.Run(), 109);
    EXPECT_FALSE(box.Checked);
    // SetChecked sets the state directly, without a click.
    box.SetChecked(true);
    EXPECT_TRUE(box.Checked);
}

// The same held press frame after frame, as a caller that keeps updating the dialog gives it: the box toggles
// on the first frame only, and the press dragged onto a button does not click it.
TEST_F(GuiTest, CheckBoxHeldOverManyUpdatesTogglesOnce)
{
    GuiSkin& s = MakeSkin();
    Dialog dialog(&s);
    CheckBox box(&s);
    box.SetId(109);
    box.SetPosition(-0.5f, 0.0f);
    Button button(&s);
    button.SetId(20);
    button.SetPosition(0.5f, 0.0f);
    dialog.AddCheckBox(&box);
    dialog.AddButton(&button);

    // The loop's first Update takes the frame holding the move and the press, and each later pass
    // adds one empty frame, so the button stays held throughout.
    MoveTo(-0.5f, 0.0f).ButtonDown(0);
    for (int frame = 0; frame < 5; ++frame) {
        if (frame > 0)
            Script().Frame();
        dialog.Update();
        // The box stays checked through all five updates: the held press toggled it only on the
        // first.
        EXPECT_TRUE(box.Checked) << "frame " << frame;
        EXPECT_EQ(dialog.ResultId, 109) << "frame " << frame;
    }
    MoveTo(0.5f, 0.0f);  // still held
    dialog.Update();
    // A press that began on the box and is dragged onto the button does not press the button.
    EXPECT_EQ(button.PressTime, 0u);
    EXPECT_EQ(dialog.ResultId, 109);

    // Released and pressed again on the box: the second toggle, again only once.
    MoveTo(-0.5f, 0.0f).ButtonUp(0);
    dialog.Update();
    EXPECT_TRUE(box.Checked);
    Script().Frame().ButtonDown(0);
    for (int frame = 0; frame < 3; ++frame) {
        if (frame > 0)
            Script().Frame();
        dialog.Update();
        EXPECT_FALSE(box.Checked) << "second press, frame " << frame;
    }
    // Ten updates have taken ten frames, so each Update read exactly one frame.
    EXPECT_EQ(Script().FramesLeft(), 0);
}

TEST_F(GuiTest, OverlappingControlsClickTheFirstAndDescribeTheLast)
{
    GuiSkin& s = MakeSkin();
    Dialog dialog(&s);
    // All three controls sit at the origin, where the cursor starts, so they overlap under it.
    Button first(&s), second(&s);
    CheckBox box(&s);
    first.SetId(10);
    second.SetId(11);
    box.SetId(12);
    first.SetDescription("first");
    second.SetDescription("second");
    box.SetDescription("box");
    dialog.AddButton(&first);
    dialog.AddButton(&second);
    dialog.AddCheckBox(&box);

    Script().Frame().ButtonDown(0);
    dialog.Update();
    // Only the first button added is pressed. The second is not, and the box does not toggle, so a
    // single press acts on a single control.
    EXPECT_EQ(dialog.ResultId, 10);
    EXPECT_EQ(first.PressTime, kDialogTime);
    EXPECT_EQ(second.PressTime, 0u);
    EXPECT_FALSE(box.Checked);
    // The description, by contrast, comes from the last control under the cursor, here the check
    // box.
    EXPECT_STREQ(dialog.HoveredDescription, "box");
    EXPECT_FALSE(dialog.MouseReleased);
}

TEST_F(GuiTest, HoverDescriptionFollowsTheCursor)
{
    GuiSkin& s = MakeSkin();
    Dialog dialog(&s);
    Button left(&s);
    CheckBox right(&s);
    left.SetPosition(-0.5f, 0.0f);
    left.SetDescription("Lower the resolution");
    right.SetPosition(0.5f, 0.0f);
    right.SetDescription("Mouse inverted");
    dialog.AddButton(&left);
    dialog.AddCheckBox(&right);
    Calls().KeepVertices = true;

    struct Step {
        float x, y;
        const char* expected;
    };
    const Step steps[] = {
        {-0.5f, 0.0f, "Lower the resolution"}, {0.5f, 0.04f, "Mouse inverted"}, {0.0f, 0.0f, nullptr},
        {-0.52f, -0.048f, "Lower the resolution"},
    };
    for (const Step& step : steps) {
        MoveTo(step.x, step.y);
        dialog.Update();
        // Every target is a whole number of 1/250 steps, so the dialog's cursor matches it almost
        // exactly.
        EXPECT_NEAR(dialog.MouseX, step.x, 1e-6f);
        EXPECT_NEAR(dialog.MouseY, step.y, 1e-6f);
        Calls().ClearCalls();
        dialog.Draw();
        // The description is drawn centred at the bottom in light grey, without shadow.
        std::vector<const DrawRecord*> grey;
        for (const DrawRecord& d : Calls().Draws)
            if (d.VertexDword(0, 12) == 0xFFD0D0D0u)
                grey.push_back(&d);
        if (step.expected == nullptr) {
            EXPECT_EQ(dialog.HoveredDescription, nullptr);
            EXPECT_TRUE(grey.empty());
            continue;
        }
        ASSERT_NE(dialog.HoveredDescription, nullptr);
        EXPECT_STREQ(dialog.HoveredDescription, step.expected);
        ASSERT_FALSE(grey.empty());
        const float width = engine->Renderer->Font->TextWidth(step.expected) * 0.05f;
        // The first glyph starts half the text's width left of 0, so the text is centred. Its
        // first vertex sits half the text size below -0.8, as the button label's sits below its
        // centre.
        EXPECT_NEAR(grey.front()->VertexFloat(0, 0), -width * 0.5f, 1e-5f);
        EXPECT_NEAR(grey.front()->VertexFloat(0, 4), -0.8f - 0.025f, 1e-5f);
        // Each Draw presents exactly once.
        EXPECT_EQ(Calls().Count(DeviceCall::Present), 1);
    }
}

TEST_F(GuiTest, ButtonDrawShowsThePressForFiftyMillisecondsAndSwitchesBlendingOff)
{
    GuiSkin& s = MakeSkin();
    Button button(&s);
    button.SetPosition(0.1f, -0.2f);
    button.SetText("Ok", 0.04f, 0xFF000000u);
    Calls().KeepVertices = true;
    // Blending is switched off first, so the checks below show the draw turns it on and leaves it
    // off again.
    Device().SetRenderState(D3DRS_ALPHABLENDENABLE, 0);

    struct Case {
        bool press;
        std::uint32_t after;
        bool pressed;
    };
    // The press is at kDialogTime and the draw comes 0, 50 or 51 ms later. The pressed picture
    // shows up to 50 ms and not at 51.
    const Case cases[] = {{false, 0, false}, {true, 0, true}, {true, 50, true}, {true, 51, false}};
    for (const Case& c : cases) {
        SetClock(kDialogTime);
        // PressTime is reset to 0 before each case, so every case starts unpressed.
        button.PressTime = 0;
        if (c.press)
            button.Press();
        SetClock(kDialogTime + c.after);
        Calls().ClearCalls();
        button.Draw();
        ASSERT_GE(Calls().DrawCount(), 3);  // the picture, then the two glyphs
        const DrawRecord& quad = Calls().Draws.front();
        const Texture* expected = c.pressed ? s.PressedButtonTexture : s.ButtonTexture;
        EXPECT_EQ(quad.State.TextureId(0), DeviceTextureId(expected));
        EXPECT_EQ(quad.State.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(quad.State.RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
        EXPECT_EQ(quad.State.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
        // The rectangle: left, top first.
        EXPECT_NEAR(quad.VertexFloat(0, 0), 0.0f, 1e-6f);
        // The centre (0.1, -0.2) and the size 0.2 by 0.1 give a top at -0.2 + 0.05 = -0.15 and a
        // bottom at -0.25.
        EXPECT_NEAR(quad.VertexFloat(0, 4), -0.15f, 1e-6f);
        EXPECT_NEAR(quad.VertexFloat(2, 0), 0.2f, 1e-6f);
        EXPECT_NEAR(quad.VertexFloat(2, 4), -0.25f, 1e-6f);
        // The label is centred, moved right and down while pressed, and has no shadow.
        const float textLeft = 0.1f - engine->Renderer->Font->TextWidth("Ok") * 0.04f * 0.5f;
        const DrawRecord& glyph = Calls().Draws[1];
        EXPECT_NEAR(glyph.VertexFloat(0, 0), textLeft + (c.pressed ? 0.005f : 0.0f), 1e-5f);
        EXPECT_NEAR(glyph.VertexFloat(0, 4), -0.2f - 0.02f - (c.pressed ? 0.005f : 0.0f), 1e-5f);
        // Exactly three draws are made, so the button's text has no shadow pass.
        EXPECT_EQ(Calls().DrawCount(), 3);
        // The draw leaves the device's blending off, as it was before.
        EXPECT_EQ(CurrentState(D3DRS_ALPHABLENDENABLE), 0u);
    }
}

TEST_F(GuiTest, CheckBoxAndLabelDrawTheirTextsWithShadows)
{
    GuiSkin& s = MakeSkin();
    CheckBox box(&s);
    box.SetPosition(-0.85f, 0.46f);
    box.SetText("VSync", 0.05f, 0xFFFFFFFFu);
    Calls().KeepVertices = true;
    for (bool checked : {false, true}) {
        box.SetChecked(checked);
        Calls().ClearCalls();
        box.Draw();
        // The shadow's five glyphs come first, then the text's five, so Draws[1] and Draws[6] are
        // the first of each.
        ASSERT_EQ(Calls().DrawCount(), 1 + 2 * 5);  // the box, the shadow and the text of five letters
        const DrawRecord& quad = Calls().Draws.front();
        EXPECT_EQ(quad.State.TextureId(0), DeviceTextureId(checked ? s.CheckOnTexture : s.CheckOffTexture));
        EXPECT_EQ(quad.State.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
        const DrawRecord& shadow = Calls().Draws[1];
        const DrawRecord& text = Calls().Draws[6];
        EXPECT_EQ(shadow.VertexDword(0, 12), 0xE5000000u);
        EXPECT_EQ(text.VertexDword(0, 12), 0xFFFFFFFFu);
        // The text starts right of the box, after the half width 0.0375 and a gap of 0.3 times the
        // size: 0.015.
        EXPECT_NEAR(text.VertexFloat(0, 0), -0.85f + 0.0375f + 0.05f * 0.3f, 1e-5f);  // left-aligned
        // The shadow is the same text moved 0.004 to the right, in a nearly opaque black.
        EXPECT_NEAR(shadow.VertexFloat(0, 0), text.VertexFloat(0, 0) + 0.004f, 1e-5f);
        EXPECT_EQ(CurrentState(D3DRS_ALPHABLENDENABLE), 0u);
    }

    // A plain label in its own alignment (2 at construction: centred).
    Widget label(&s);
    label.SetPosition(0.0f, 0.9f);
    label.SetText("Optionen", 0.05f, 0xFFFFFFFFu);
    Calls().ClearCalls();
    label.Draw();
    // Eight letters are drawn twice each, shadow and text, so Draws[8] is the first text glyph.
    ASSERT_EQ(Calls().DrawCount(), 16);
    const float width = engine->Renderer->Font->TextWidth("Optionen") * 0.05f;
    EXPECT_NEAR(Calls().Draws[8].VertexFloat(0, 0), -width * 0.5f, 1e-5f);
}

TEST_F(GuiTest, CursorDrawsItsPictureAndThreeTurningGlowsAndRestoresBlending)
{
    GuiSkin& s = MakeSkin();
    Calls().KeepVertices = true;
    // The cursor is drawn once with blending off and once with it on, to show it restores
    // whichever state it found.
    for (DWORD before : {0u, 1u}) {
        Device().SetRenderState(D3DRS_ALPHABLENDENABLE, before);
        SetClock(kDialogTime);
        Calls().ClearCalls();
        s.DrawCursor(0.2f, -0.3f, 0.1f);
        ASSERT_EQ(Calls().DrawCount(), 4);
        const DrawRecord& cursor = Calls().Draws[0];
        EXPECT_EQ(cursor.State.TextureId(0), DeviceTextureId(s.CursorTexture));
        EXPECT_EQ(cursor.State.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
        EXPECT_EQ(cursor.State.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
        EXPECT_NEAR(cursor.VertexFloat(0, 0), 0.1f, 1e-6f);
        // The vertical half size is 0.1 * 4 / 3, so the cursor is square on a 4:3 screen.
        EXPECT_NEAR(cursor.VertexFloat(0, 4), -0.3f + 0.1f * 4.0f / 3.0f, 1e-6f);
        EXPECT_NEAR(cursor.VertexFloat(2, 0), 0.3f, 1e-6f);
        EXPECT_NEAR(cursor.VertexFloat(2, 4), -0.3f - 0.1f * 4.0f / 3.0f, 1e-6f);

        const std::uint32_t colours[3] = {0x3FFFFFFFu, 0xAFFFFFFFu, 0xAF0000FFu};
        const float sizes[3] = {0.17f, 0.07f, 0.09f};
        // The glow angles are in degrees and follow the game time: at 5000 they are 0, 50 and -75.
        const float angles[3] = {0.0f, kDialogTime * 0.01f, kDialogTime * -0.015f};
        int sense = 0;  // the rotation's sense as the first turning glow shows it; the second must agree
        for (int i = 0; i < 3; ++i) {
            const DrawRecord& glow = Calls().Draws[std::size_t(i + 1)];
            EXPECT_EQ(glow.State.TextureId(0), DeviceTextureId(engine->FlareTexture));
            EXPECT_EQ(glow.State.RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
            EXPECT_EQ(glow.State.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
            EXPECT_EQ(glow.VertexDword(0, 12), colours[i]);
            // The first corner is the centre plus U - R, U the turned (0, size) and R the turned (size, 0).
            const float offsetX = glow.VertexFloat(0, 0) - 0.2f;
            // Scaling by 3/4 undoes the vertical stretch, so the corner offset can be compared
            // with an unscaled rotation.
            const float offsetY = (glow.VertexFloat(0, 4) + 0.3f) * 3.0f / 4.0f;
            EXPECT_NEAR(std::hypot(offsetX, offsetY), sizes[i] * std::sqrt(2.0f), 1e-4f);
            if (i == 0) {
                EXPECT_NEAR(offsetX, -sizes[i], 1e-5f);
                EXPECT_NEAR(offsetY, sizes[i], 1e-5f);
            } else {
                // Turned by the signed angle, in the rotation's one sense: the corner U - R.
                const float a = angles[i] * 3.14159265f / 180.0f;
                const float c = std::cos(a) * sizes[i], sn = std::sin(a) * sizes[i];
                const bool plus = std::fabs(offsetX + sn + c) < 1e-4f && std::fabs(offsetY - (c - sn)) < 1e-4f;
                const bool minus = std::fabs(offsetX - (sn - c)) < 1e-4f && std::fabs(offsetY - (c + sn)) < 1e-4f;
                // The corner must match exactly one of the two senses of rotation, and both
                // turning glows must agree on it.
                EXPECT_NE(plus, minus) << i << ": " << offsetX << "," << offsetY;
                if (sense == 0)
                    sense = plus ? 1 : -1;
                EXPECT_EQ(sense, plus ? 1 : -1) << i;
            }
        }
        EXPECT_EQ(CurrentState(D3DRS_ALPHABLENDENABLE), before);
        // The blend mode is left as the glows set it; only the blending switch is restored.
        EXPECT_EQ(CurrentState(D3DRS_DESTBLEND), DWORD(D3DBLEND_ONE));
    }
    SetClock(kDialogTime + 1000);
    Calls().ClearCalls();
    s.DrawCursor(0.2f, -0.3f, 0.1f);
    const float turned = Calls().Draws[2].VertexFloat(0, 0);
    SetClock(kDialogTime);
    Calls().ClearCalls();
    s.DrawCursor(0.2f, -0.3f, 0.1f);
    // A second later the second glow's corner has moved, so the turning follows the clock.
    EXPECT_GT(std::fabs(turned - Calls().Draws[2].VertexFloat(0, 0)), 1e-3f);
}

TEST_F(GuiTest, CursorStopsAtTheScreenEdges)
{
    GuiSkin& s = MakeSkin();
    Dialog dialog(&s);
    struct Step {
        int dx, dy;
        float x, y;
    };
    // Moves are in pixels, 250 per unit, with y growing down. The clamp acts on each move, so an
    // overshoot is lost: after (1, 1), moving by (-100, 50) gives (0.6, 0.8).
    const Step steps[] = {{1000, -1000, 1.0f, 1.0f}, {-100, 50, 0.6f, 0.8f}, {-5000, 9000, -1.0f, -1.0f},
                          {125, -125, -0.5f, -0.5f}};
    for (const Step& step : steps) {
        Script().Frame().Move(step.dx, step.dy);
        dialog.Update();
        EXPECT_FLOAT_EQ(dialog.MouseX, step.x);
        EXPECT_FLOAT_EQ(dialog.MouseY, step.y);
    }
    // The cursor is drawn where the dialog has it.
    Calls().KeepVertices = true;
    Calls().ClearCalls();
    dialog.Draw();
    const DrawRecord* cursor = nullptr;
    for (const DrawRecord& d : Calls().Draws)
        if (d.State.TextureId(0) == DeviceTextureId(s.CursorTexture))
            cursor = &d;
    ASSERT_NE(cursor, nullptr);
    // The cursor at x -0.5 with size 0.1 starts at -0.6. The last draw with the cursor picture is
    // taken as the cursor.
    EXPECT_NEAR(cursor->VertexFloat(0, 0), -0.6f, 1e-5f);
}

TEST_F(GuiTest, FrameClearsDrawsInOrderAndPresents)
{
    GuiSkin& s = MakeSkin();
    Dialog dialog(&s);
    dialog.SetBackground("menu.bmp");
    ASSERT_NE(dialog.Background, nullptr);
    Button button(&s);
    CheckBox box(&s);
    Widget label(&s);
    label.SetText("T", 0.05f, 0xFFFFFFFFu);
    dialog.AddLabel(&label);
    dialog.AddCheckBox(&box);
    dialog.AddButton(&button);
    Calls().ClearCalls();
    dialog.Draw();
    ASSERT_EQ(Calls().Clears.size(), 1u);
    // One clear per frame empties the target and sets depth to 1.0.
    EXPECT_EQ(Calls().Clears[0].Flags, DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
    EXPECT_FLOAT_EQ(Calls().Clears[0].Z, 1.0f);
    const std::vector<UINT> expected = {
        DeviceTextureId(dialog.Background), DeviceTextureId(s.ButtonTexture),
        DeviceTextureId(s.CheckOffTexture),
    };
    ASSERT_GE(Calls().DrawCount(), 3);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Calls().Draws[i].State.TextureId(0), expected[i]) << i;
    EXPECT_EQ(Calls().Draws.back().State.TextureId(0), DeviceTextureId(engine->FlareTexture));
    EXPECT_EQ(Calls().Count(DeviceCall::Present), 1);
    const CallRecord* present = Calls().Last(DeviceCall::Present);
    // Present is the last call of the frame, after the cursor's glow.
    EXPECT_EQ(Calls().IndexOf(present), int(Calls().Calls.size()) - 1);
}

TEST_F(GuiTest, MissingSkinAndBackgroundDrawNothingButTheTexts)
{
    std::remove("textures/std_gui.bmp");
    GuiSkin& s = MakeSkin();
    TestDialog dialog(&s, backends, *engine);
    dialog.SetBackground("nothere.bmp");
    Button button(&s);
    button.SetId(5);
    button.SetText("Ok", 0.04f, 0xFF000000u);
    CheckBox box(&s);
    dialog.AddButton(&button);
    dialog.AddCheckBox(&box);
    Calls().ClearCalls();
    // The button's default position is the origin, so the click lands on it.
    ClickAt(0.0f, 0.0f);
    EXPECT_EQ(dialog.Run(), 5);
    // Per frame: the two glyphs of the label and the three glows; no quad for the missing pictures.
    EXPECT_EQ(Calls().DrawCount(), dialog.Frames * 5);

    // A skin without an engine has nothing to draw with, and its dialog returns at once.
    GuiSkin idleSkin(nullptr);
    idleSkin.Load("textures//menu.bmp");
    EXPECT_EQ(idleSkin.CursorTexture, nullptr);
    idleSkin.DrawCursor(0.0f, 0.0f, 0.1f);
    Dialog idleDialog(&idleSkin);
    Button idleButton(&idleSkin);
    idleDialog.AddButton(&idleButton);
    idleDialog.SetBackground("menu.bmp");
    idleDialog.Update();
    idleDialog.Draw();
    EXPECT_EQ(idleDialog.Run(), 1);
}

// With the renderer's dummy picture at hand, a background whose file is missing is drawn as the dummy over
// the whole screen, first after the clear, as every missing texture is.
class GuiDummyTest : public GuiTest {
protected:
    void SetUp() override
    {
        // The dummy image is written before the base SetUp, so the engine's Init can find it.
        TestImages::WritePattern("dummy.bmp", 2, 2);
        GuiTest::SetUp();
    }
};

TEST_F(GuiDummyTest, AMissingBackgroundIsDrawnAsTheDummyTextureOverTheWholeScreen)
{
    Texture* dummy = engine->Renderer->DummyTexture;
    ASSERT_NE(dummy, nullptr);
    ASSERT_NE(dummy->DeviceTexture, nullptr);
    GuiSkin& s = MakeSkin();
    Dialog dialog(&s);
    dialog.SetBackground("nothere.bmp");
    ASSERT_NE(dialog.Background, nullptr);
    // A background whose file is missing still gets a texture object, but with no device texture.
    EXPECT_EQ(dialog.Background->DeviceTexture, nullptr);
    Button button(&s);
    dialog.AddButton(&button);
    Calls().KeepVertices = true;
    Calls().ClearCalls();
    dialog.Draw();
    ASSERT_EQ(Calls().Clears.size(), 1u);
    ASSERT_GE(Calls().DrawCount(), 2);
    const DrawRecord& background = Calls().Draws[0];
    EXPECT_LT(Calls().Clears[0].CallIndex, background.CallIndex);
    EXPECT_EQ(background.State.TextureId(0), dummy->DeviceTexture->Id);
    EXPECT_EQ(background.PrimitiveCount, 2u);
    // The corners run top-left, bottom-left, bottom-right, top-right, covering -1..1 in both axes
    // as two triangles in white.
    const float corners[4][2] = {{-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}};
    for (UINT v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(background.VertexFloat(v, 0), corners[v][0]) << v;
        EXPECT_FLOAT_EQ(background.VertexFloat(v, 4), corners[v][1]) << v;
        EXPECT_EQ(background.VertexDword(v, 12), 0xFFFFFFFFu) << v;
    }
    // The button's picture follows right after the background.
    EXPECT_EQ(Calls().Draws[1].State.TextureId(0), s.ButtonTexture->DeviceTexture->Id);
}

TEST_F(GuiTest, RunWaitingForAClickReturnsWhenTheWindowIsClosed)
{
    GuiSkin& s = MakeSkin();
    Button button(&s);
    button.SetId(2);
    TestDialog dialog(&s, backends, *engine);
    dialog.AddButton(&button);
    // With no input the run waits for a click until the window closes at frame 3. It then returns
    // 1, and the window has been destroyed.
    dialog.CloseAtFrame = 3;
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_EQ(dialog.Frames, 3);
    EXPECT_TRUE(engine->WindowDestroyed);
    EXPECT_EQ(button.PressTime, 0u);
}

TEST_F(GuiTest, RunWaitingForTheReleaseReturnsWhenTheWindowIsClosed)
{
    GuiSkin& s = MakeSkin();
    Button button(&s);
    button.SetId(2);
    TestDialog dialog(&s, backends, *engine);
    dialog.AddButton(&button);
    dialog.CloseAtFrame = 1;
    // The button is pressed on the first frame. The close request is queued behind the posted
    // message, so it is taken while the run waits for the release.
    dialog.MessageBeforeClose = true;  // the close arrives while the button is held after the click
    Script().Frame().ButtonDown(0);
    // The press was taken, yet the closed window makes Run return 1 rather than the button's id 2.
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_EQ(button.PressTime, kDialogTime);
    EXPECT_EQ(dialog.Frames, 1);
    EXPECT_TRUE(engine->WindowDestroyed);

    // Once the window is gone every later run returns at once.
    EXPECT_EQ(dialog.Run(), 1);
    EXPECT_EQ(dialog.Frames, 1);
}

} // namespace
