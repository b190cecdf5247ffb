// The engine's input over the scripted devices: set-up and its log lines, held and newly pressed keys and
// buttons, sensitivity and inversion, the bounded cursor, lost focus and re-acquire, and the result texts.
#include "engine/Input.h"

#include "engine/Log.h"
#include "platform/null/NullInput.h"
#include "platform/sdl/SdlEvents.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlWindow.h"
#include "tests/support/FileText.h"
#include "tests/support/OtherXClient.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ServerFocus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

long NoProcedure(WindowHandle, unsigned, std::uintptr_t, std::intptr_t)
{
    return 0;
}

// An input over a fresh script, initialised; the script stays owned by the input.
struct InputFixture : ::testing::Test
{
    ScratchFolder folder;  // made first, left last: the input's release is logged there too
    NullInput* script = new NullInput();
    Input input{script};

    void SetUp() override
    {
        ASSERT_TRUE(input.Init(nullptr, nullptr));
    }

    void Polls(int count)
    {
        for (int i = 0; i < count; ++i)
            input.Poll();
    }
};

const char* const InitLog = "\nInitiate DirectInput8\n"
                            " Initiate Keyboard...ok\n"
                            " Initiate Mouse...ok\n"
                            "DirectInput8 successfully initiated\n\n";

TEST(InputSetUp, InitLogsEachStepAndReleaseLetsGoOfBothDevices)
{
    ScratchFolder folder;
    auto* script = new NullInput();
    {
        Input input(script);
        EXPECT_TRUE(input.Init(reinterpret_cast<void*>(0x10), reinterpret_cast<WindowHandle>(0x20)));
        EXPECT_EQ(LogText(), InitLog);
        EXPECT_EQ(input.Instance, reinterpret_cast<void*>(0x10));
        EXPECT_EQ(input.Window, reinterpret_cast<WindowHandle>(0x20));
        ASSERT_NE(input.Keyboard, nullptr);
        ASSERT_NE(input.Mouse, nullptr);
        EXPECT_EQ(input.DirectInput, script);
        EXPECT_EQ(script->LiveDevices(), 2);

        input.Release();
        EXPECT_EQ(input.Keyboard, nullptr);
        EXPECT_EQ(input.Mouse, nullptr);
        EXPECT_EQ(input.DirectInput, nullptr);
        EXPECT_EQ(script->LiveDevices(), 0);
        EXPECT_FALSE(script->IsOpen());
        EXPECT_EQ(LogText(), std::string(InitLog) + "Releasing DirectInput\n - Releasing Keyboard\n"
                                                    " - Releasing Mouse\n");
        input.Poll(); // nothing left to read
    }
}

TEST(InputSetUp, WithoutAServiceInitFailsAndPollReadsNothing)
{
    ScratchFolder folder;
    Input input;
    EXPECT_FALSE(input.Init(nullptr, nullptr));
    EXPECT_EQ(LogText(), "\nInitiate DirectInput8\n DirectInput8Create failed!\n");
    input.Poll();
    EXPECT_FALSE(input.KeyDown(DIK_ESCAPE));
    EXPECT_EQ(input.MouseX, 0.0f);
}

struct FailureCase
{
    InputCall call;
    InputDeviceKind kind;
    InputResult code;
    std::string log;
    bool keyboardKept;
    bool mouseKept;
};

TEST(InputSetUp, EachFailedStepLogsItsTextAndStopsThere)
{
    const std::string start = "\nInitiate DirectInput8\n";
    const std::string keyboardOk = " Initiate Keyboard...ok\n";
    ScratchFolder folder;
    const FailureCase cases[] = {
        {InputCall::Open, InputDeviceKind::SysKeyboard, DIERR_GENERIC, " DirectInput8Create failed!\n", false, false},
        {InputCall::CreateDevice, InputDeviceKind::SysKeyboard, DIERR_DEVICENOTREG,
         " Initiate Keyboard...  CreateDevice failed! (Keyboard)\nKeyboard Error!\n\n", false, false},
        {InputCall::SetDataFormat, InputDeviceKind::SysKeyboard, DIERR_INVALIDPARAM,
         " Initiate Keyboard...  SetDataFormat failed! (Keyboard)\nKeyboard Error!\n\n", true, false},
        {InputCall::SetCooperativeLevel, InputDeviceKind::SysKeyboard, DIERR_INVALIDPARAM,
         " Initiate Keyboard...  SetCooperativeLevel failed! (Keyboard) :An invalid parameter was passed to the "
         "returning function, or the object was not in a state that permitted the function to be called. This "
         "value is equal to the E_INVALIDARG standard COM return value. \nKeyboard Error!\n\n",
         true, false},
        {InputCall::SetCooperativeLevel, InputDeviceKind::SysKeyboard, InputError(0x80001234u),
         " Initiate Keyboard...  SetCooperativeLevel failed! (Keyboard) :Unkown Error\nKeyboard Error!\n\n", true,
         false},
        {InputCall::Acquire, InputDeviceKind::SysKeyboard, DIERR_OTHERAPPHASPRIO,
         " Initiate Keyboard...  Acquire failed! (Keyboard)!!!\nKeyboard Error!\n\n", true, false},
        {InputCall::CreateDevice, InputDeviceKind::SysMouse, DIERR_OUTOFMEMORY,
         keyboardOk + " Initiate Mouse...  CreateDevice failed! (Mouse)\nMouse Error!\n\n", true, false},
        {InputCall::SetDataFormat, InputDeviceKind::SysMouse, DIERR_INVALIDPARAM,
         keyboardOk + " Initiate Mouse...  SetDataFormat failed! (Mouse)\nMouse Error!\n\n", true, true},
        {InputCall::SetCooperativeLevel, InputDeviceKind::SysMouse, DIERR_INVALIDPARAM,
         keyboardOk + " Initiate Mouse...  SetCooperativeLevel failed! (Mouse)\nMouse Error!\n\n", true, true},
        {InputCall::SetBufferSize, InputDeviceKind::SysMouse, DIERR_UNSUPPORTED,
         keyboardOk + " Initiate Mouse...  SetProperty failed! (Mouse)!!!\nMouse Error!\n\n", true, true},
        {InputCall::Acquire, InputDeviceKind::SysMouse, DIERR_OTHERAPPHASPRIO,
         keyboardOk + " Initiate Mouse...  Acquire failed! (Mouse)!!!\nMouse Error!\n\n", true, true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.log);
        LogRestart();
        auto* script = new NullInput();
        script->FailCall(c.call, c.code, c.kind);
        Input input(script);
        EXPECT_FALSE(input.Init(nullptr, nullptr));
        EXPECT_EQ(LogText(), start + c.log);
        EXPECT_EQ(input.Keyboard != nullptr, c.keyboardKept);
        EXPECT_EQ(input.Mouse != nullptr, c.mouseKept);
    }
}

TEST(InputSetUp, DevicesAreForegroundNonExclusiveAndTheMouseBuffersThirtyTwo)
{
    auto* script = new NullInput();
    Input input(script);
    ASSERT_TRUE(input.Init(nullptr, nullptr));
    const auto* keyboard = static_cast<const StateInputDevice*>(input.Keyboard);
    const auto* mouse = static_cast<const StateInputDevice*>(input.Mouse);
    EXPECT_EQ(keyboard->CooperativeFlags(), 0x16u);
    EXPECT_EQ(mouse->CooperativeFlags(), 6u);
    EXPECT_EQ(mouse->BufferSize(), 32u);
    EXPECT_TRUE(keyboard->IsAcquired());
    EXPECT_TRUE(mouse->IsAcquired());
}

TEST(InputSetUp, AFailedKeyboardAcquireIsMadeGoodByTheNextPoll)
{
    // The window had no focus at start: the keyboard is kept, the mouse never made, and polling
    // acquires the keyboard once the focus is back.
    auto* script = new NullInput();
    script->SetFocus(false);
    Input input(script);
    EXPECT_FALSE(input.Init(nullptr, nullptr));
    ASSERT_NE(input.Keyboard, nullptr);
    EXPECT_EQ(input.Mouse, nullptr);
    script->Frame().GainFocus().KeyDown(DIK_RETURN);
    input.Poll();
    EXPECT_TRUE(input.KeyPressed(DIK_RETURN));
}

using InputKeys = InputFixture;

TEST_F(InputKeys, HeldKeyIsDownEveryPollButPressedOnlyOnce)
{
    script->Frame().KeyDown(DIK_W).Frame().Frame().KeyUp(DIK_W).Frame().KeyDown(DIK_W);
    input.Poll();
    EXPECT_TRUE(input.KeyDown(DIK_W));
    EXPECT_TRUE(input.KeyPressed(DIK_W));
    EXPECT_FALSE(input.KeyPressed(DIK_W)) << "a second caller in the same frame";
    input.Poll();
    EXPECT_TRUE(input.KeyDown(DIK_W));
    EXPECT_FALSE(input.KeyPressed(DIK_W)) << "still the same press";
    input.Poll();
    EXPECT_FALSE(input.KeyDown(DIK_W));
    EXPECT_FALSE(input.KeyPressed(DIK_W));
    input.Poll();
    EXPECT_TRUE(input.KeyPressed(DIK_W)) << "a new press after a poll saw it up";
    EXPECT_EQ(input.Keys[DIK_W], 0x80);
}

TEST_F(InputKeys, APressNobodyAskedAboutIsReportedByTheFirstCallWhileHeld)
{
    script->Frame().KeyDown(DIK_F11).Frame().Frame();
    Polls(3);
    EXPECT_TRUE(input.KeyPressed(DIK_F11));
    EXPECT_FALSE(input.KeyPressed(DIK_F11));
}

TEST_F(InputKeys, APressReleasedBetweenQuestionsIsGoneWithoutBeingReported)
{
    script->Frame().KeyDown(DIK_M).Frame().KeyUp(DIK_M);
    Polls(2);
    EXPECT_FALSE(input.KeyPressed(DIK_M));
}

TEST_F(InputKeys, KeysAreTakenModulo256)
{
    script->Frame().KeyDown(DIK_ESCAPE).KeyDown(0xFF);
    input.Poll();
    EXPECT_TRUE(input.KeyDown(DIK_ESCAPE + 256));
    EXPECT_TRUE(input.KeyDown(-1));
    EXPECT_TRUE(input.KeyPressed(-255)) << "-255 is Escape";
    EXPECT_FALSE(input.KeyPressed(DIK_ESCAPE));
}

TEST_F(InputKeys, SeveralKeysAtOnce)
{
    script->Frame().KeyDown(DIK_LCONTROL).KeyDown(DIK_SPACE).KeyDown(DIK_UP).KeyDown(DIK_PGDN);
    input.Poll();
    for (int key : {DIK_LCONTROL, DIK_SPACE, DIK_UP, DIK_PGDN})
        EXPECT_TRUE(input.KeyDown(key)) << key;
    EXPECT_FALSE(input.KeyDown(DIK_TAB));
}

using InputButtons = InputFixture;

TEST_F(InputButtons, AClickIsReportedOnceWhileTheButtonIsHeld)
{
    script->Frame().ButtonDown(0).Frame().Frame().ButtonUp(0).Frame().ButtonDown(0).ButtonDown(3);
    input.Poll();
    EXPECT_TRUE(input.MouseDown(0));
    EXPECT_TRUE(input.MouseClicked(0));
    EXPECT_FALSE(input.MouseClicked(0));
    input.Poll();
    EXPECT_TRUE(input.MouseDown(0));
    EXPECT_FALSE(input.MouseClicked(0));
    input.Poll();
    EXPECT_FALSE(input.MouseDown(0));
    EXPECT_FALSE(input.MouseClicked(0));
    input.Poll();
    EXPECT_TRUE(input.MouseClicked(0));
    EXPECT_TRUE(input.MouseClicked(3));
    EXPECT_FALSE(input.MouseClicked(1));
}

TEST_F(InputButtons, ButtonsOutsideTheRangeAreNeverDown)
{
    script->Frame().ButtonDown(0).ButtonDown(1).ButtonDown(2).ButtonDown(3);
    input.Poll();
    for (int button : {-1, 4, 5, 7, 8, 1000}) {
        EXPECT_FALSE(input.MouseDown(button)) << button;
        EXPECT_FALSE(input.MouseClicked(button)) << button;
    }
    EXPECT_TRUE(input.MouseDown(1));
    EXPECT_TRUE(input.MouseDown(2));
}

using InputMouse = InputFixture;

TEST_F(InputMouse, SensitivityScalesEveryDelta)
{
    struct Case
    {
        int sensitivity;
        float factor;
    };
    for (const Case c : {Case{50, 1.0f}, Case{100, 2.0f}, Case{25, 0.5f}, Case{0, 0.0f}}) {
        SCOPED_TRACE(c.sensitivity);
        input.Sensitivity = c.sensitivity;
        input.MouseX = input.MouseY = input.MouseZ = 0.0f;
        script->Frame().Move(10, -4).Wheel(WheelDelta);
        input.Poll();
        EXPECT_FLOAT_EQ(input.DeltaX, 10 * c.factor);
        EXPECT_FLOAT_EQ(input.DeltaY, -4 * c.factor);
        EXPECT_FLOAT_EQ(input.DeltaZ, 120 * c.factor);
        EXPECT_FLOAT_EQ(input.SmoothX, 10 * c.factor);
        EXPECT_FLOAT_EQ(input.MouseX, 10 * c.factor);
        EXPECT_FLOAT_EQ(input.MouseY, 4 * c.factor) << "the cursor's y grows upwards";
        EXPECT_FLOAT_EQ(input.MouseZ, 120 * c.factor);
    }
}

// Any int the settings can hold is a sensitivity: a negative one turns every delta the other way, and the
// ends of the int range times the largest movements neither overflow nor lose their sign.
TEST_F(InputMouse, EveryIntIsASensitivityAndNegativeOnesTurnTheMouseTheOtherWay)
{
    for (const int sensitivity : {-50, -1000, INT_MIN, INT_MAX}) {
        for (const int move : {7, INT_MAX, INT_MIN}) {
            SCOPED_TRACE(std::to_string(sensitivity) + " x " + std::to_string(move));
            input.Sensitivity = sensitivity;
            input.MouseX = input.MouseY = input.MouseZ = 0.0f;
            script->Frame().Move(move, move).Wheel(move);
            input.Poll();
            const float expected = static_cast<float>(move * (sensitivity / 50.0));
            EXPECT_FLOAT_EQ(input.DeltaX, expected);
            EXPECT_FLOAT_EQ(input.SmoothY, expected);
            EXPECT_FLOAT_EQ(input.MouseZ, expected);
            EXPECT_EQ(input.SmoothX < 0.0f, (sensitivity < 0) != (move < 0));
            EXPECT_EQ(input.MouseX, std::clamp(expected, -250.0f, 250.0f));
        }
    }
}

TEST_F(InputMouse, InversionTurnsTheSteeringButNotTheCursor)
{
    Input plain(new NullInput());
    ASSERT_TRUE(plain.Init(nullptr, nullptr));
    auto* plainScript = static_cast<NullInput*>(plain.DirectInput);
    input.Invert = true;
    for (NullInput* s : {script, plainScript})
        s->Frame().Move(3, -20).Frame().Move(0, 7);
    for (int poll = 0; poll < 2; ++poll) {
        input.Poll();
        plain.Poll();
        EXPECT_FLOAT_EQ(input.SmoothY, -plain.SmoothY);
        EXPECT_FLOAT_EQ(input.DeltaY, -plain.DeltaY);
        EXPECT_FLOAT_EQ(input.SmoothX, plain.SmoothX);
        EXPECT_FLOAT_EQ(input.MouseY, plain.MouseY);
        EXPECT_FLOAT_EQ(input.MouseX, plain.MouseX);
    }
    EXPECT_FLOAT_EQ(plain.SmoothY, 7.0f);
    EXPECT_FLOAT_EQ(input.MouseY, 13.0f);
}

TEST_F(InputMouse, SteeringHoldsOnlyTheNewestPoll)
{
    script->Frame().Move(10, 0).Frame().Frame();
    input.Poll();
    EXPECT_FLOAT_EQ(input.SmoothX, 10.0f);
    input.Poll();
    EXPECT_FLOAT_EQ(input.SmoothX, 0.0f);
    EXPECT_FLOAT_EQ(input.DeltaX, 0.0f);
    EXPECT_FLOAT_EQ(input.MouseX, 10.0f);
}

TEST_F(InputMouse, TheCursorStopsAtTheLimitsButTheWheelSumHasNone)
{
    script->Frame().Move(100000, 100000).Wheel(50 * WheelDelta);
    input.Poll();
    EXPECT_FLOAT_EQ(input.MouseX, 250.0f);
    EXPECT_FLOAT_EQ(input.MouseY, -250.0f);
    EXPECT_FLOAT_EQ(input.MouseZ, 6000.0f);
    script->Frame().Move(-3000, -3000).Wheel(-100 * WheelDelta);
    input.Poll();
    EXPECT_FLOAT_EQ(input.MouseX, -250.0f);
    EXPECT_FLOAT_EQ(input.MouseY, 250.0f);
    EXPECT_FLOAT_EQ(input.MouseZ, -6000.0f);
    script->Frame().Move(40, 10);
    input.Poll();
    EXPECT_FLOAT_EQ(input.MouseX, -210.0f) << "the cursor moves back at once from the limit";
    EXPECT_FLOAT_EQ(input.MouseY, 240.0f);

    input.LimitX = 100;
    input.LimitY = 50;
    script->Frame().Move(1000, -1000);
    input.Poll();
    EXPECT_FLOAT_EQ(input.MouseX, 100.0f);
    EXPECT_FLOAT_EQ(input.MouseY, 50.0f);
}

using InputFocus = InputFixture;

TEST_F(InputFocus, LostFocusReadsAsLetGoUntilTheDevicesAreAcquiredAgain)
{
    script->Frame().KeyDown(DIK_W).KeyDown(DIK_TAB).ButtonDown(0).ButtonDown(1).Move(12, 0);
    input.Poll();
    ASSERT_TRUE(input.KeyDown(DIK_W));
    ASSERT_TRUE(input.KeyPressed(DIK_W));
    ASSERT_TRUE(input.MouseDown(0));
    ASSERT_FLOAT_EQ(input.SmoothX, 12.0f);

    // The focus goes while W, TAB and both buttons are held; they are let go in the other window, and
    // movement and presses there never arrive.
    script->Frame().LoseFocus().Move(50, 0).Frame().KeyDown(DIK_S).Move(5, 5);
    for (int poll = 1; poll <= 2; ++poll) {
        SCOPED_TRACE(poll);
        input.Poll();
        EXPECT_FALSE(input.KeyDown(DIK_W)) << "a key held when the focus went is let go";
        EXPECT_FALSE(input.KeyDown(DIK_TAB));
        EXPECT_FALSE(input.KeyDown(DIK_S));
        EXPECT_FALSE(input.KeyPressed(DIK_S)) << "nothing is newly pressed";
        EXPECT_FALSE(input.MouseDown(0)) << "nor a button";
        EXPECT_FALSE(input.MouseDown(1));
        EXPECT_FALSE(input.MouseClicked(0));
        EXPECT_FLOAT_EQ(input.DeltaX, 0.0f) << "raw deltas are 0";
        EXPECT_FLOAT_EQ(input.SmoothX, 0.0f) << "no steering";
        EXPECT_FLOAT_EQ(input.MouseX, 12.0f) << "the cursor stays";
    }
    // One re-acquire per device per poll: a lost keyboard does not keep the mouse from being read.
    EXPECT_EQ(script->Calls(InputCall::Acquire, InputDeviceKind::SysKeyboard), 3);
    EXPECT_EQ(script->Calls(InputCall::Acquire, InputDeviceKind::SysMouse), 3);

    // Back in the window: both devices are acquired again; W was let go outside the window.
    script->Frame().GainFocus().Move(7, 0).Frame().Move(1, 0).KeyDown(DIK_W);
    input.Poll();
    EXPECT_FALSE(input.KeyDown(DIK_W));
    EXPECT_FALSE(input.MouseDown(1));
    EXPECT_FLOAT_EQ(input.DeltaX, 0.0f) << "movement before the re-acquire is dropped";
    input.Poll();
    EXPECT_FLOAT_EQ(input.DeltaX, 1.0f);
    EXPECT_FLOAT_EQ(input.MouseX, 13.0f);
    EXPECT_TRUE(input.KeyPressed(DIK_W)) << "a new press";
    EXPECT_EQ(script->FramesLeft(), 0);
}

TEST_F(InputFocus, AKeyHeldAllThroughTheLostFocusIsNotPressedAgainWhenItComesBack)
{
    script->Frame().KeyDown(DIK_P).ButtonDown(0);
    input.Poll();
    ASSERT_TRUE(input.KeyPressed(DIK_P));
    ASSERT_TRUE(input.MouseClicked(0));

    script->Frame().LoseFocus();
    input.Poll();
    EXPECT_FALSE(input.KeyDown(DIK_P));
    EXPECT_FALSE(input.MouseDown(0));

    // The focus comes back and the window system reports P and the button still held: held again, but the
    // press was reported before the focus went.
    script->Frame().GainFocus().KeyDown(DIK_P).ButtonDown(0);
    input.Poll();
    EXPECT_TRUE(input.KeyDown(DIK_P));
    EXPECT_FALSE(input.KeyPressed(DIK_P)) << "the press reported before the focus went";
    EXPECT_TRUE(input.MouseDown(0));
    EXPECT_FALSE(input.MouseClicked(0));

    // Let go and pressed again: a new press.
    script->Frame().KeyUp(DIK_P).ButtonUp(0).Frame().KeyDown(DIK_P).ButtonDown(0);
    Polls(2);
    EXPECT_TRUE(input.KeyPressed(DIK_P));
    EXPECT_TRUE(input.MouseClicked(0));
}

TEST_F(InputFocus, AReadThatFailsOtherwiseKeepsThePreviousState)
{
    script->Frame().KeyDown(DIK_W).ButtonDown(0).Move(12, 0);
    input.Poll();
    ASSERT_TRUE(input.KeyDown(DIK_W));

    struct Case {
        const char* what;
        InputDeviceKind failing;
        bool keysKept;
    };
    const Case cases[] = {
        {"the keyboard fails: the poll stops there", InputDeviceKind::SysKeyboard, true},
        {"the mouse fails: the keys are read, the buttons and steering stay", InputDeviceKind::SysMouse, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script->FailCall(InputCall::GetDeviceState, DIERR_GENERIC, c.failing);
        const float steering = input.SmoothX;
        script->Frame().KeyUp(DIK_W).ButtonUp(0).Move(3, 0);
        input.Poll();
        EXPECT_EQ(input.KeyDown(DIK_W), c.keysKept);
        EXPECT_TRUE(input.MouseDown(0));
        EXPECT_FLOAT_EQ(input.SmoothX, steering);
        EXPECT_FLOAT_EQ(input.DeltaX, 0.0f);
        script->FailCall(InputCall::GetDeviceState, DI_OK, c.failing);
        script->Frame().KeyDown(DIK_W).ButtonDown(0).Move(12, 0);
        input.Poll();
        ASSERT_TRUE(input.KeyDown(DIK_W));
    }
}

// Polls the input until the condition holds, for at most about ten seconds (the X server and SDL take their
// time; SDL reports a lost focus a moment after the server moved it); whether it came to hold.
template <class Condition>
bool PollUntil(Input& input, Condition condition)
{
    for (int i = 0; i < 1000; ++i) {
        input.Poll();
        if (condition())
            return true;
        SDL_Delay(10);
    }
    return false;
}

// The real input on a real window under an X server: W and the left button are pressed in the window, another
// program's window takes the focus and W is let go there, where the game never hears of it. The server is the
// test's own: on a shared one every SDL window another test shows takes the focus (there is no window manager).
TEST(InputOnSdl, WhatIsHeldWhenAnotherWindowTakesTheFocusReadsAsLetGo)
{
    PrivateXServer server;
    if (!server.Started())
        GTEST_SKIP() << server.Failure();
    DisplayFor test(server.Display());
    ScratchFolder folder;
    // SDL drops a click that comes within a few milliseconds of the focus, taken as the click that brought it.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SdlWindow windows;
    ASSERT_TRUE(windows.VideoReady());
    ASSERT_TRUE(windows.RegisterClass(WindowClass{"Ondrel Engine Class", &NoProcedure}));
    WindowHandle main = windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 320, 240);
    ASSERT_NE(main, nullptr);
    windows.ShowWindow(main);
    SDL_Window* native = SdlWindow::Handle(main);
    const unsigned long own = OtherXClient::WindowId(native);
    ASSERT_NE(own, 0u) << "the window is not on X11";
    {
        Input input(new SdlInput());
        input.Init(nullptr, main);
        ASSERT_TRUE(OtherXClient::GiveFocus(own));
        ASSERT_TRUE(PollUntil(input, [&] { return SDL_GetKeyboardFocus() == native; })) << "the focus never came";
        input.Keyboard->Acquire();
        input.Mouse->Acquire();

        ASSERT_TRUE(OtherXClient::SendKey(own, "w", true));
        ASSERT_TRUE(OtherXClient::SendButton(own, 1, true));
        ASSERT_TRUE(PollUntil(input, [&] { return input.KeyDown(DIK_W) && input.MouseDown(0); }))
            << "W and the left button never arrived";
        ASSERT_TRUE(input.KeyPressed(DIK_W));

        const unsigned long other = OtherXClient::TakeFocus();
        ASSERT_NE(other, 0u);
        ASSERT_TRUE(PollUntil(input, [&] { return !SdlEvents::HasFocus(); })) << "the focus never went";
        ASSERT_TRUE(OtherXClient::SendKey(other, "w", false));
        ASSERT_TRUE(OtherXClient::SendButton(other, 1, false));
        for (int poll = 0; poll < 3; ++poll) {
            SCOPED_TRACE(poll);
            input.Poll();
            EXPECT_FALSE(input.KeyDown(DIK_W)) << "W let go in the other window is still held";
            EXPECT_FALSE(input.MouseDown(0)) << "the button let go in the other window is still held";
        }

        // Back in the window: W was let go, and a new press is a new press.
        ASSERT_TRUE(OtherXClient::GiveFocus(own));
        ASSERT_TRUE(PollUntil(input, [&] { return SdlEvents::HasFocus(); })) << "the focus never came back";
        input.Poll();
        EXPECT_FALSE(input.KeyDown(DIK_W));
        ASSERT_TRUE(OtherXClient::SendKey(own, "w", true));
        ASSERT_TRUE(PollUntil(input, [&] { return input.KeyDown(DIK_W); }));
        EXPECT_TRUE(input.KeyPressed(DIK_W));
        OtherXClient::SendKey(own, "w", false);
    }
    windows.DestroyWindow(main);
    SDL_ResetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH);
}

// Counts the key downs SDL makes of one key that it calls repeats, as it makes them: the X server's key repeat at
// work while the key is held.
class RepeatCount
{
public:
    explicit RepeatCount(SDL_Scancode counted) : key(counted) { SDL_AddEventWatch(&Count, this); }
    ~RepeatCount() { SDL_DelEventWatch(&Count, this); }
    RepeatCount(const RepeatCount&) = delete;
    RepeatCount& operator=(const RepeatCount&) = delete;

    int Repeats() const { return repeats; }

private:
    static int SDLCALL Count(void* user, SDL_Event* event)
    {
        auto* self = static_cast<RepeatCount*>(user);
        if (event->type == SDL_KEYDOWN && event->key.keysym.scancode == self->key && event->key.repeat != 0)
            ++self->repeats;
        return 0;
    }

    SDL_Scancode key;
    int repeats = 0;
};

// The real input on a window of a test's own X server, whose keyboard the test holds keys on as the player does,
// with another program's window to take the focus.
class HeldKeyOnSdl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.Started())
            GTEST_SKIP() << server.Failure();
        display = std::make_unique<DisplayFor>(server.Display());
        windows = std::make_unique<SdlWindow>();
        ASSERT_TRUE(windows->VideoReady());
        ASSERT_TRUE(windows->RegisterClass(WindowClass{"Ondrel Engine Class", &NoProcedure}));
        main = windows->CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 320, 240);
        ASSERT_NE(main, nullptr);
        windows->ShowWindow(main);
        native = SdlWindow::Handle(main);
        own = OtherXClient::WindowId(native);
        ASSERT_NE(own, 0u) << "the window is not on X11";
        input = std::make_unique<Input>(new SdlInput());
        input->Init(nullptr, main);
    }

    void TearDown() override
    {
        input.reset();
        if (windows != nullptr && main != nullptr)
            windows->DestroyWindow(main);
        windows.reset();
        display.reset();
    }

    void FocusOwn()
    {
        ASSERT_TRUE(OtherXClient::GiveFocus(own));
        ASSERT_TRUE(PollUntil(*input, [&] { return SdlEvents::HasFocus() && SDL_GetKeyboardFocus() == native; }))
            << "the focus never came";
    }

    void FocusAway()
    {
        ASSERT_NE(OtherXClient::TakeFocus(), 0u);
        ASSERT_TRUE(PollUntil(*input, [&] { return !SdlEvents::HasFocus(); })) << "the focus never went";
        input->Poll();
        EXPECT_FALSE(input->KeyDown(DIK_M)) << "held while the focus is elsewhere";
    }

    // M held or let go on the server, and polled until the input reads it so.
    void HoldM(bool held)
    {
        ASSERT_TRUE(OtherXClient::HoldKey("m", held));
        ASSERT_TRUE(PollUntil(*input, [&] { return input->KeyDown(DIK_M) == held; }))
            << (held ? "the press never came" : "the release never came");
    }

    PrivateXServer server;
    std::unique_ptr<DisplayFor> display;
    ScratchFolder folder;
    std::unique_ptr<SdlWindow> windows;
    WindowHandle main = nullptr;
    SDL_Window* native = nullptr;
    unsigned long own = 0;
    std::unique_ptr<Input> input;
};

// A key held on the X server's keyboard while another program's window takes the focus and gives it back: SDL
// starts the keyboard afresh at the focus, without the held key, and the server's key repeat then brings it back
// as a key down SDL takes for a new press. The key reads held again and is never pressed a second time, with the
// key repeat on or off; let go and pressed again, it is a new press. A key let go while the focus was elsewhere and
// pressed after it came back is one new press.
TEST_F(HeldKeyOnSdl, AKeyHeldThroughAFocusSwitchIsNotPressedAgain)
{
    struct Case
    {
        const char* what;
        bool keyRepeat;
        bool letGoAway;
    };
    const Case cases[] = {
        {"held all through, key repeat on", true, false},
        {"held all through, key repeat off", false, false},
        {"let go while away and pressed after, key repeat on", true, true},
        {"let go while away and pressed after, key repeat off", false, true},
    };
    const RepeatCount repeatCount(SDL_SCANCODE_M);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The repeat starts soon after a press and comes quickly, so that a few hundred polls see many.
        ASSERT_TRUE(OtherXClient::SetKeyRepeat(c.keyRepeat, 150, 20));
        ASSERT_NO_FATAL_FAILURE(FocusOwn());
        ASSERT_NO_FATAL_FAILURE(HoldM(true));
        EXPECT_TRUE(input->KeyPressed(DIK_M)) << "the first press";

        ASSERT_NO_FATAL_FAILURE(FocusAway());
        if (c.letGoAway) {
            ASSERT_TRUE(OtherXClient::HoldKey("m", false));
        }
        ASSERT_NO_FATAL_FAILURE(FocusOwn());
        if (c.letGoAway) {
            for (int poll = 0; poll < 3; ++poll) {
                input->Poll();
                EXPECT_FALSE(input->KeyDown(DIK_M)) << "let go while away, read held after the focus came back";
            }
            ASSERT_NO_FATAL_FAILURE(HoldM(true));
            EXPECT_TRUE(input->KeyPressed(DIK_M)) << "pressed after the focus came back: a new press";
        }

        // Held on: at least 300 polls and, with the key repeat on, until SDL has made three repeats of it (the
        // first key down the repeat brings is not one: SDL takes it for a new press).
        const int repeatsBefore = repeatCount.Repeats();
        int presses = 0;
        int firstHeld = -1;
        int upAfterHeld = 0;
        int polls = 0;
        for (; polls < 3000; ++polls) {
            if (polls >= 300 && (!c.keyRepeat || repeatCount.Repeats() - repeatsBefore >= 3))
                break;
            if (polls > 0) {
                SDL_Delay(5);
                input->Poll();
            }
            if (input->KeyDown(DIK_M) && firstHeld < 0)
                firstHeld = polls;
            else if (!input->KeyDown(DIK_M) && firstHeld >= 0)
                ++upAfterHeld;
            if (input->KeyPressed(DIK_M))
                ++presses;
        }
        ASSERT_LT(polls, 3000) << "the key repeat never came";
        EXPECT_EQ(presses, 0) << "presses reported again (first held at poll " << firstHeld << " of " << polls << ")";
        EXPECT_GE(firstHeld, 0) << "never read held again";
        // As soon as the server says it is held: by the poll after the one that brought the focus back (the focus
        // may come between the keyboard's read and the mouse's).
        EXPECT_LE(firstHeld, 1) << "read let go after the focus came back";
        EXPECT_EQ(upAfterHeld, 0) << "read let go while held";

        // Let go and pressed again: one new press.
        ASSERT_NO_FATAL_FAILURE(HoldM(false));
        EXPECT_FALSE(input->KeyPressed(DIK_M));
        ASSERT_NO_FATAL_FAILURE(HoldM(true));
        EXPECT_TRUE(input->KeyPressed(DIK_M)) << "a new press";
        EXPECT_FALSE(input->KeyPressed(DIK_M));
        ASSERT_NO_FATAL_FAILURE(HoldM(false));
    }
}

// A key held into the focus with the key repeat off is held by the server's word alone (SDL holds it up). Let go
// while another program has the keyboard grabbed (as a window manager does for its shortcuts), the release goes
// there and SDL keeps the focus; the server's word at the grab's end lets go of it.
TEST_F(HeldKeyOnSdl, AKeyHeldIntoTheFocusAndLetGoUnderAnotherClientsGrabReadsLetGo)
{
    ASSERT_TRUE(OtherXClient::SetKeyRepeat(false, 150, 20));
    ASSERT_NO_FATAL_FAILURE(FocusOwn());
    ASSERT_NO_FATAL_FAILURE(HoldM(true));
    ASSERT_NO_FATAL_FAILURE(FocusAway());
    ASSERT_NO_FATAL_FAILURE(FocusOwn());
    ASSERT_TRUE(PollUntil(*input, [&] { return input->KeyDown(DIK_M); })) << "M never read held again";

    ASSERT_TRUE(OtherXClient::GrabKeyboard(true));
    ASSERT_TRUE(OtherXClient::HoldKey("m", false));
    ASSERT_TRUE(OtherXClient::GrabKeyboard(false));
    EXPECT_TRUE(PollUntil(*input, [&] { return !input->KeyDown(DIK_M); })) << "M let go under the grab is still held";
    EXPECT_TRUE(SdlEvents::HasFocus());
}

// Another program's window has the focus, and a key (O, which opens the options in a game), a click and the
// pointer's moves still reach the window (a program may send them there, and the pointer moves over it): none of it
// acts once the focus is back, neither as a press, nor as a click, nor as steering or a move of the cursor.
TEST_F(HeldKeyOnSdl, WhatCameWhileTheFocusWasElsewhereDoesNotActWhenItComesBack)
{
    ASSERT_NO_FATAL_FAILURE(FocusOwn());
    input->Poll();
    const float cursorX = input->MouseX, cursorY = input->MouseY;
    ASSERT_NO_FATAL_FAILURE(FocusAway());
    ASSERT_TRUE(ServerFocus::PointBeside(own));
    ASSERT_TRUE(OtherXClient::SendKey(own, "o", true));
    ASSERT_TRUE(OtherXClient::SendKey(own, "o", false));
    ASSERT_TRUE(OtherXClient::SendButton(own, 1, true));
    ASSERT_TRUE(OtherXClient::SendButton(own, 1, false));
    ASSERT_TRUE(ServerFocus::PointInto(own));
    for (int poll = 0; poll < 3; ++poll) {
        input->Poll();
        EXPECT_FALSE(input->KeyDown(DIK_O)) << "held without the focus";
    }

    // Every poll is asked, as a game's frame asks: from the one that sees the focus back to three after it.
    ASSERT_TRUE(OtherXClient::GiveFocus(own));
    int pollsAfter = -1;
    for (int poll = 0; poll < 1000 && pollsAfter < 3; ++poll) {
        SCOPED_TRACE(poll);
        SDL_Delay(10);
        input->Poll();
        if (pollsAfter >= 0 || (SdlEvents::HasFocus() && SDL_GetKeyboardFocus() == native))
            ++pollsAfter;
        EXPECT_FALSE(input->KeyPressed(DIK_O)) << "O pressed while the focus was elsewhere";
        EXPECT_FALSE(input->MouseClicked(0)) << "the click that came while the focus was elsewhere";
        EXPECT_FLOAT_EQ(input->DeltaX, 0.0f) << "steering from the moves while the focus was elsewhere";
        EXPECT_FLOAT_EQ(input->DeltaY, 0.0f) << "steering from the moves while the focus was elsewhere";
        EXPECT_FLOAT_EQ(input->MouseX, cursorX);
        EXPECT_FLOAT_EQ(input->MouseY, cursorY);
        if (HasFailure())
            break;
    }
    if (!HasFailure()) {
        ASSERT_EQ(pollsAfter, 3) << "the focus never came back";
    }
    // What comes now acts.
    ASSERT_TRUE(OtherXClient::SendKey(own, "o", true));
    EXPECT_TRUE(PollUntil(*input, [&] { return input->KeyPressed(DIK_O); })) << "a press with the focus back";
    OtherXClient::SendKey(own, "o", false);
}

// Where the server's focus follows the pointer (as once no window manager is left), the keys go to the window the
// pointer is in, and SDL takes no focus from that: the keys are taken while the pointer is in the window and are
// another window's while it is off it. A key held while the pointer goes off the window and comes back reads held
// again at once and is not pressed a second time (the key repeat is off: only the server's word says it is held).
TEST_F(HeldKeyOnSdl, WhereTheFocusFollowsThePointerTheKeysAreTakenInTheWindow)
{
    ASSERT_TRUE(OtherXClient::SetKeyRepeat(false, 150, 20));
    // M pressed once with the window's own focus, so that its key code is known.
    ASSERT_NO_FATAL_FAILURE(FocusOwn());
    ASSERT_NO_FATAL_FAILURE(HoldM(true));
    ASSERT_NO_FATAL_FAILURE(HoldM(false));

    ASSERT_TRUE(ServerFocus::PointInto(own));
    ASSERT_TRUE(OtherXClient::GiveFocus(ServerFocus::PointerRoot));
    ASSERT_TRUE(PollUntil(*input, [&] { return SDL_GetKeyboardFocus() == nullptr; })) << "SDL kept its focus";
    input->Poll();  // SDL's word that it lost the focus is taken
    EXPECT_TRUE(SdlEvents::HasFocus()) << "the keys come to the window, and it has no focus";
    ASSERT_NO_FATAL_FAILURE(HoldM(true));
    EXPECT_TRUE(input->KeyPressed(DIK_M));

    ASSERT_TRUE(ServerFocus::PointBeside(own));
    ASSERT_TRUE(PollUntil(*input, [&] { return !SdlEvents::HasFocus(); })) << "the keys went with the pointer";
    input->Poll();
    EXPECT_FALSE(input->KeyDown(DIK_M)) << "held while the keys go to another window";

    ASSERT_TRUE(ServerFocus::PointInto(own));
    ASSERT_TRUE(PollUntil(*input, [&] { return SdlEvents::HasFocus(); })) << "the keys never came back";
    // By the poll after the one that brought the focus back (it may come between the keyboard's read and the
    // mouse's).
    input->Poll();
    EXPECT_TRUE(input->KeyDown(DIK_M)) << "held all through, read let go when the pointer came back";
    EXPECT_FALSE(input->KeyPressed(DIK_M)) << "held all through, pressed a second time";

    ASSERT_NO_FATAL_FAILURE(HoldM(false));
    ASSERT_NO_FATAL_FAILURE(HoldM(true));
    EXPECT_TRUE(input->KeyPressed(DIK_M)) << "a new press";
    ASSERT_NO_FATAL_FAILURE(HoldM(false));
}

TEST(InputResultTexts, EveryCodeOfTheTableHasItsText)
{
    const InputResult codes[] = {
        DI_OK, DI_BUFFEROVERFLOW, DI_POLLEDDEVICE, DI_DOWNLOADSKIPPED, DI_EFFECTRESTARTED, DI_TRUNCATED,
        DI_SETTINGSNOTSAVED, DI_TRUNCATEDANDRESTARTED, DI_WRITEPROTECT, DIERR_OLDDIRECTINPUTVERSION,
        DIERR_BETADIRECTINPUTVERSION, DIERR_BADDRIVERVER, DIERR_DEVICENOTREG, DIERR_NOTFOUND, DIERR_INVALIDPARAM,
        DIERR_NOINTERFACE, DIERR_GENERIC, DIERR_OUTOFMEMORY, DIERR_UNSUPPORTED, DIERR_NOTINITIALIZED,
        DIERR_ALREADYINITIALIZED, DIERR_NOAGGREGATION, DIERR_INPUTLOST, DIERR_ACQUIRED, DIERR_NOTACQUIRED,
        DIERR_HANDLEEXISTS, DIERR_NOTEXCLUSIVEACQUIRED, DIERR_INCOMPLETEEFFECT, DIERR_NOTBUFFERED,
        DIERR_EFFECTPLAYING, DIERR_UNPLUGGED, DIERR_REPORTFULL, DIERR_MAPFILEFAIL, DIERR_DEVICEFULL,
        DIERR_MOREDATA, DIERR_NOTDOWNLOADED, DIERR_HASEFFECTS,
    };
    static_assert(sizeof codes / sizeof codes[0] == 37, "the table holds 37 codes");
    for (std::size_t i = 0; i < 37; ++i) {
        const std::string text = Input::ErrorText(codes[i]);
        SCOPED_TRACE(text);
        EXPECT_NE(text, "Unkown Error");
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(codes[i], codes[j]) << "codes are distinct";
        const char last = text.back();
        if (codes[i] == DI_BUFFEROVERFLOW || codes[i] == DI_EFFECTRESTARTED)
            EXPECT_EQ(last, '.');
        else
            EXPECT_EQ(last, ' ');
        if (codes[i] != DIERR_ALREADYINITIALIZED && last == ' ') {
            EXPECT_EQ(text[text.size() - 2], '.');
        }
    }
    EXPECT_STREQ(Input::ErrorText(DIERR_ALREADYINITIALIZED), "This object is already initialized ");
    EXPECT_STREQ(Input::ErrorText(DIERR_INPUTLOST), "Access to the input device has been lost. It must be reacquired. ");
    EXPECT_STREQ(Input::ErrorText(DIERR_NOTACQUIRED), "The operation cannot be performed unless the device is acquired. ");
    EXPECT_STREQ(Input::ErrorText(DI_NOTATTACHED), Input::ErrorText(DI_BUFFEROVERFLOW));
    EXPECT_STREQ(Input::ErrorText(DIERR_OTHERAPPHASPRIO), Input::ErrorText(DIERR_HANDLEEXISTS)) << "same value";
}

TEST(InputResultTexts, CodesWithoutAnEntryAreUnknown)
{
    for (InputResult code : {InputResult{5}, InputResult{-1}, DIERR_PENDING, DIERR_INSUFFICIENTPRIVS,
                             InputError(0x8007FFFFu)})
        EXPECT_STREQ(Input::ErrorText(code), "Unkown Error") << code;
}

} // namespace
