// The keyboard and mouse devices: set-up rules, acquire and lost focus, the scripted frames of the null
// backend, the SDL scancode table, SDL events fed by hand and, under a display, pushed through SDL's queue.
#include "platform/InputSystemBase.h"
#include "platform/null/NullInput.h"
#include "platform/sdl/SdlEvents.h"
#include "platform/sdl/SdlInput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Pairs the two devices one service makes so a test can open and release them together; both
// pointers stay null until OpenDevices fills them.
struct Devices
{
    InputDevice* keyboard = nullptr;
    InputDevice* mouse = nullptr;
};

// Makes both devices the way the engine does: standard formats, foreground and non-exclusive, acquired.
Devices OpenDevices(InputSystemBase& system)
{
    // Each step uses EXPECT rather than ASSERT because ASSERT cannot return from a function that
    // returns a value. A failed step is reported and the remaining steps still run.
    Devices made;
    EXPECT_EQ(system.Open(nullptr, DIRECTINPUT_VERSION), DI_OK);
    EXPECT_EQ(system.CreateDevice(InputDeviceKind::SysKeyboard, &made.keyboard), DI_OK);
    EXPECT_EQ(system.CreateDevice(InputDeviceKind::SysMouse, &made.mouse), DI_OK);
    EXPECT_EQ(made.keyboard->SetDataFormat(InputDataFormat::Keyboard), DI_OK);
    EXPECT_EQ(made.mouse->SetDataFormat(InputDataFormat::Mouse), DI_OK);
    // The keyboard also takes DISCL_NOWINKEY, which the cooperative-level cases show is accepted
    // alongside one sharing mode and one focus mode.
    EXPECT_EQ(made.keyboard->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY),
              DI_OK);
    EXPECT_EQ(made.mouse->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    EXPECT_EQ(made.keyboard->Acquire(), DI_OK);
    EXPECT_EQ(made.mouse->Acquire(), DI_OK);
    return made;
}

// Releases both devices and then clears the pointers, so a later use by mistake meets null rather
// than a released object.
void ReleaseDevices(Devices& devices)
{
    devices.keyboard->Release();
    devices.mouse->Release();
    devices = Devices{};
}

TEST(InputDevice, CooperativeLevelsMustNameOneSharingAndOneFocusMode)
{
    // Each row holds a device kind, the flags passed to SetCooperativeLevel and the code that call
    // must return.
    struct Case
    {
        InputDeviceKind kind;
        std::uint32_t flags;
        InputResult expected;
    };
    // The rows require exactly one of exclusive or non-exclusive and one of foreground or
    // background, with no other bits. Exclusive with background is refused with DIERR_UNSUPPORTED
    // for the keyboard, though the mouse accepts it.
    const Case cases[] = {
        {InputDeviceKind::SysKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY, DI_OK},
        {InputDeviceKind::SysMouse, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DI_OK},
        {InputDeviceKind::SysMouse, DISCL_EXCLUSIVE | DISCL_BACKGROUND, DI_OK},
        {InputDeviceKind::SysKeyboard, DISCL_EXCLUSIVE | DISCL_BACKGROUND, DIERR_UNSUPPORTED},
        {InputDeviceKind::SysKeyboard, DISCL_FOREGROUND, DIERR_INVALIDPARAM},
        {InputDeviceKind::SysMouse, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, DIERR_INVALIDPARAM},
        {InputDeviceKind::SysMouse, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND, DIERR_INVALIDPARAM},
        {InputDeviceKind::SysMouse, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | 0x100, DIERR_INVALIDPARAM},
    };
    NullInput system;
    ASSERT_EQ(system.Open(nullptr, DIRECTINPUT_VERSION), DI_OK);
    for (const Case& c : cases) {
        // Names the flag value in any failure, since several rows share a device kind.
        SCOPED_TRACE(c.flags);
        InputDevice* device = nullptr;
        // Each row gets a fresh device, so no row sees the level set by the row before it.
        ASSERT_EQ(system.CreateDevice(c.kind, &device), DI_OK);
        EXPECT_EQ(device->SetCooperativeLevel(nullptr, c.flags), c.expected);
        device->Release();
    }
    // Every row released its device, so the service's count of live devices is back to zero.
    EXPECT_EQ(system.LiveDevices(), 0);
}

TEST(InputDevice, ServiceAndDeviceStepsFailAsTheEngineExpects)
{
    NullInput system;
    // Starts from a non-null junk pointer, so the check below proves that a failed CreateDevice
    // writes null to the out parameter instead of leaving it unchanged.
    InputDevice* device = reinterpret_cast<InputDevice*>(0x1);
    EXPECT_EQ(system.CreateDevice(InputDeviceKind::SysKeyboard, &device), DIERR_NOTINITIALIZED);
    EXPECT_EQ(device, nullptr);
    // Only DIRECTINPUT_VERSION opens the service, and each of these two other versions gets its
    // own refusal code. Neither refusal counts as opening, since the Open that follows succeeds.
    EXPECT_EQ(system.Open(nullptr, 0x0700), DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(system.Open(nullptr, 0x0900), DIERR_OLDDIRECTINPUTVERSION);
    ASSERT_EQ(system.Open(nullptr, DIRECTINPUT_VERSION), DI_OK);
    // A second Open on an open service is refused, and so is CreateDevice with no out pointer.
    EXPECT_EQ(system.Open(nullptr, DIRECTINPUT_VERSION), DIERR_ALREADYINITIALIZED);
    EXPECT_EQ(system.CreateDevice(InputDeviceKind::SysKeyboard, nullptr), DIERR_INVALIDPARAM);

    ASSERT_EQ(system.CreateDevice(InputDeviceKind::SysKeyboard, &device), DI_OK);
    std::uint8_t keys[256];
    // Acquire needs a data format first, and the format must match the kind: a keyboard takes only
    // the keyboard format.
    EXPECT_EQ(device->Acquire(), DIERR_INVALIDPARAM) << "no data format yet";
    EXPECT_EQ(device->SetDataFormat(InputDataFormat::Mouse), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->SetDataFormat(InputDataFormat::Keyboard), DI_OK);
    // Reading before Acquire fails, and a second Acquire gives DI_NOEFFECT. While the device is
    // acquired, neither its format nor its buffer size can change.
    EXPECT_EQ(device->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(device->Acquire(), DI_OK);
    EXPECT_EQ(device->Acquire(), DI_NOEFFECT);
    EXPECT_EQ(device->SetDataFormat(InputDataFormat::Keyboard), DIERR_ACQUIRED);
    EXPECT_EQ(device->SetBufferSize(32), DIERR_ACQUIRED);
    // A read needs the full 256-byte buffer: a 16-byte size or a null buffer is refused even on an
    // acquired device.
    EXPECT_EQ(device->GetDeviceState(16, keys), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->GetDeviceState(sizeof keys, nullptr), DIERR_INVALIDPARAM);
    EXPECT_EQ(device->GetDeviceState(sizeof keys, keys), DI_OK);
    // Unacquire mirrors Acquire, so the second call gives DI_NOEFFECT.
    EXPECT_EQ(device->Unacquire(), DI_OK);
    EXPECT_EQ(device->Unacquire(), DI_NOEFFECT);
    device->Release();
}

TEST(InputDevice, AFailedReadLeavesTheCallersStateUntouched)
{
    NullInput system;
    Devices devices = OpenDevices(system);
    // Key A is down in the null backend, so a read that wrote anything would change byte DIK_A.
    system.SetKey(DIK_A, true);
    devices.keyboard->Unacquire();
    std::uint8_t keys[256];
    // Fills the buffer with a marker so that any byte the failed read wrote would show.
    std::memset(keys, 0x5A, sizeof keys);
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    for (std::uint8_t byte : keys)
        ASSERT_EQ(byte, 0x5A);
    ReleaseDevices(devices);
}

TEST(InputDevice, LostFocusLosesForegroundDevicesUntilAcquiredWithTheFocusBack)
{
    NullInput system;
    Devices devices = OpenDevices(system);
    // A third device, a mouse set to background, shows that losing the focus takes only the
    // foreground devices.
    InputDevice* background = nullptr;
    ASSERT_EQ(system.CreateDevice(InputDeviceKind::SysMouse, &background), DI_OK);
    ASSERT_EQ(background->SetDataFormat(InputDataFormat::Mouse), DI_OK);
    ASSERT_EQ(background->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    ASSERT_EQ(background->Acquire(), DI_OK);
    system.SetKey(DIK_W, true);
    system.SetButton(0, true);

    // Both foreground devices are lost at once, while W and button 0 are held.
    system.SetFocus(false);
    std::uint8_t keys[256];
    MouseState mouse{};
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED) << "lost is told once";
    // Acquire on a lost device is refused with DIERR_OTHERAPPHASPRIO for as long as the focus
    // stays away.
    EXPECT_EQ(devices.keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(devices.mouse->Acquire(), DIERR_OTHERAPPHASPRIO) << "a lost device cannot be had back yet";
    EXPECT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DIERR_NOTACQUIRED);
    EXPECT_EQ(background->GetDeviceState(sizeof mouse, &mouse), DI_OK) << "background devices keep reading";
    EXPECT_EQ(mouse.rgbButtons[0], 0) << "what was held is let go when the focus goes";

    // Once the focus is back, Acquire succeeds again. W reads up because what was held was let go
    // with the focus, not restored with it.
    system.SetFocus(true);
    EXPECT_EQ(devices.keyboard->Acquire(), DI_OK);
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_W], 0);
    background->Release();
    ReleaseDevices(devices);
}

TEST(InputDevice, TheMouseReadTakesTheMovementAndReportsButtonsAsBytes)
{
    NullInput system;
    Devices devices = OpenDevices(system);
    // Motion adds up between reads: x is 3 + 4 = 7 and y is -2 + 0 = -2. One wheel step back reads
    // as -120.
    system.AddMotion(3, -2);
    system.AddMotion(4, 0);
    system.AddWheel(-WheelDelta);
    // Buttons 1 and 3 read 0x80 in their bytes and the others read 0. Button 4 has no byte among
    // the four and is dropped.
    system.SetButton(1, true);
    system.SetButton(3, true);
    system.SetButton(4, true); // the state has no fifth button
    MouseState mouse{};
    ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    EXPECT_EQ(mouse.lX, 7);
    EXPECT_EQ(mouse.lY, -2);
    EXPECT_EQ(mouse.lZ, -120);
    const std::uint8_t expected[4] = {0, 0x80, 0, 0x80};
    EXPECT_EQ(std::memcmp(mouse.rgbButtons, expected, 4), 0);
    // The first read took the movement, so this one gets zero, while button 1 still reads held.
    ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    EXPECT_EQ(mouse.lX, 0);
    EXPECT_EQ(mouse.lZ, 0);
    EXPECT_EQ(mouse.rgbButtons[1], 0x80) << "buttons are state, not movement";

    // Two moves of 2147483000 sum to 4294966000, beyond the 32-bit range. The read clamps lX to
    // 2147483647 instead of wrapping.
    system.AddMotion(2147483000, 0);
    system.AddMotion(2147483000, 0);
    ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    EXPECT_EQ(mouse.lX, 2147483647) << "movement saturates";
    ReleaseDevices(devices);
}

TEST(InputDevice, ClosingTheServiceStopsItsDevices)
{
    NullInput system;
    Devices devices = OpenDevices(system);
    // Releasing the service while its devices still exist makes their reads and Acquire fail with
    // DIERR_NOTINITIALIZED. The devices must still be released on their own.
    system.Release();
    std::uint8_t keys[256];
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTINITIALIZED);
    EXPECT_EQ(devices.keyboard->Acquire(), DIERR_NOTINITIALIZED);
    ReleaseDevices(devices);
    EXPECT_EQ(system.Open(nullptr, DIRECTINPUT_VERSION), DI_OK) << "the service can be opened again";
}

TEST(NullInputScript, OneFramePerPollWhateverTheDevicesRead)
{
    NullInput script;
    Devices devices = OpenDevices(script);
    // Frame() starts a new frame and the calls after it add to that frame, so this builds three
    // frames: D down with x 5, then a move of 1,1, then D up.
    script.Frame().KeyDown(DIK_D).Move(5, 0).Frame().Move(1, 1).Frame().KeyUp(DIK_D);
    std::uint8_t keys[256];
    MouseState mouse{};

    // A poll: keyboard then mouse see the same first frame.
    ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    EXPECT_EQ(keys[DIK_D], 0x80);
    EXPECT_EQ(mouse.lX, 5);
    EXPECT_EQ(script.FramesPlayed(), 1);

    // A poll that reads only the mouse still moves one frame on.
    ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    // The mouse had already seen frame one, so this read plays frame two and gets that frame's
    // move of 1.
    EXPECT_EQ(mouse.lX, 1);
    EXPECT_EQ(script.FramesPlayed(), 2);

    // A device that missed a frame catches up on it without moving on.
    ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_D], 0x80);
    EXPECT_EQ(script.FramesPlayed(), 2);
    // The keyboard has now caught up with the script, so this read plays frame three, where D is
    // up.
    ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(keys[DIK_D], 0);
    EXPECT_EQ(script.FramesLeft(), 0);
    ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK) << "an empty script keeps the state";
    ReleaseDevices(devices);
}

TEST(NullInputScript, TheReadAfterAReacquireStaysInTheSameFrame)
{
    NullInput script;
    Devices devices = OpenDevices(script);
    // Frame one takes the focus away, frame two gives it back and presses G, and frame three lets
    // G go.
    script.Frame().LoseFocus().Frame().GainFocus().KeyDown(DIK_G).Frame().KeyUp(DIK_G);
    std::uint8_t keys[256];
    // The first read plays frame one, so the keyboard learns that it was lost.
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
    EXPECT_EQ(devices.keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    // After the failed Acquire, the read stays in frame one, as FramesPlayed shows.
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(script.FramesPlayed(), 1);

    // This read plays frame two, which returns the focus. The device is still unacquired, so the
    // read fails even though the focus is back.
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(script.FramesPlayed(), 2);
    // Acquire now succeeds, and the read after it is taken from frame two, where G is down, not
    // from frame three.
    EXPECT_EQ(devices.keyboard->Acquire(), DI_OK);
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    EXPECT_EQ(script.FramesPlayed(), 2) << "the retry belongs to the same poll";
    EXPECT_EQ(keys[DIK_G], 0x80);
    ReleaseDevices(devices);
}

TEST(SdlInputKeys, TheGamesKeysHaveTheirScanCodes)
{
    struct Case
    {
        SDL_Scancode scancode;
        int dik;
    };
    // The scan codes as the keyboard sends them (set 1), independent of the constants.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20},
        {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
        {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
        {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
        {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_G, 0x22},
        {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    };
    // The scancode's name in a failure message tells which key was wrong.
    for (const Case& c : cases)
        EXPECT_EQ(SdlScancodeToDik(c.scancode), c.dik) << SDL_GetScancodeName(c.scancode);
    // Unknown, negative and one-past-the-end scancodes all map to 0, the value the next test
    // treats as no code.
    EXPECT_EQ(SdlScancodeToDik(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(SdlScancodeToDik(static_cast<SDL_Scancode>(-5)), 0);
    EXPECT_EQ(SdlScancodeToDik(static_cast<SDL_Scancode>(SDL_NUM_SCANCODES)), 0);
}

TEST(SdlInputKeys, EveryKeyOfAStandardKeyboardHasItsOwnCode)
{
    // The 105 keys of an ISO PC keyboard (the US one lacks the key beside left Shift).
    int owner[256] = {};
    // mapped counts the scancodes that got a code. owner records, for each code, the scancode that
    // took it, with 0 meaning free. This works because every scancode checked is at least
    // SDL_SCANCODE_A.
    int mapped = 0;
    // A scancode fails if it maps to 0 or to a code an earlier scancode already took, and the
    // failure names both keys.
    const auto check = [&](int scancode) {
        const int dik = SdlScancodeToDik(static_cast<SDL_Scancode>(scancode));
        EXPECT_NE(dik, 0) << SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode));
        if (dik == 0)
            return;
        EXPECT_EQ(owner[dik], 0) << SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode)) << " shares with "
                                 << SDL_GetScancodeName(static_cast<SDL_Scancode>(owner[dik]));
        owner[dik] = scancode;
        ++mapped;
    };
    // The first two ranges skip the single scancode between BACKSLASH and SEMICOLON,
    // SDL_SCANCODE_NONUSHASH. It shares DIK_BACKSLASH and is checked on its own below.
    for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_BACKSLASH; ++s)
        check(s); // letters, digits, Return, Escape, Backspace, Tab, Space, punctuation
    for (int s = SDL_SCANCODE_SEMICOLON; s <= SDL_SCANCODE_KP_PERIOD; ++s)
        check(s); // punctuation, Caps Lock, F1-F12, the editing and arrow blocks, the keypad
    check(SDL_SCANCODE_NONUSBACKSLASH);
    check(SDL_SCANCODE_APPLICATION);
    for (int s = SDL_SCANCODE_LCTRL; s <= SDL_SCANCODE_RGUI; ++s)
        check(s);
    // The ranges give 46 + 49 scancodes; adding the two single keys and the eight modifiers makes
    // 105.
    EXPECT_EQ(mapped, 105);
    EXPECT_EQ(SdlScancodeToDik(SDL_SCANCODE_NONUSHASH), DIK_BACKSLASH) << "the ISO key in the US key's place";
}

// Builds a key event whose state matches its type: pressed for SDL_KEYDOWN, released otherwise.
// All other fields start zeroed.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode)
{
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    return event;
}

// Sets only relative motion; the absolute position stays zero.
SDL_Event MotionEvent(int dx, int dy)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    return event;
}

// Builds a mouse button event, setting the state from the type in the same way as KeyEvent.
SDL_Event ButtonEvent(Uint32 type, Uint8 button)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return event;
}

// direction tells whether y is flipped; the events test shows a flipped value counting against a
// normal one.
SDL_Event WheelEvent(int y, Uint32 direction)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    event.wheel.direction = direction;
    return event;
}

// what is a window event kind, such as focus lost or focus gained.
SDL_Event FocusEvent(Uint8 what)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    return event;
}

TEST(SdlInputEvents, EventsBecomeKeyBytesMovementButtonsAndFocus)
{
    // Events go straight to HandleEvent here, with no SDL queue and no devices opened.
    SdlInput input;
    input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LCTRL));
    // F11, pressed and released before KeyBytes is read, leaves its byte at 0. F20 has no code and
    // changes nothing.
    input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F11));
    input.HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_F11));
    input.HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F20)); // no byte for it
    EXPECT_EQ(input.KeyBytes()[DIK_LCONTROL], 0x80);
    EXPECT_EQ(input.KeyBytes()[DIK_F11], 0);

    // The moves sum to 5 and -2. The wheel gives 2 normal notches minus 1 flipped, which is one
    // net notch read as 120.
    input.HandleEvent(MotionEvent(4, -3));
    input.HandleEvent(MotionEvent(1, 1));
    input.HandleEvent(WheelEvent(2, SDL_MOUSEWHEEL_NORMAL));
    input.HandleEvent(WheelEvent(1, SDL_MOUSEWHEEL_FLIPPED));
    // Five buttons go down but there are only four bytes; the second read shows that the middle
    // button is byte 2.
    for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2})
        input.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, button));
    input.HandleEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE));
    MouseState mouse{};
    input.ReadMouse(mouse);
    EXPECT_EQ(mouse.lX, 5);
    EXPECT_EQ(mouse.lY, -2);
    EXPECT_EQ(mouse.lZ, 120) << "two notches away, one towards the user";
    const std::uint8_t expected[4] = {0x80, 0x80, 0x80, 0x80};  // the middle one was pressed since the last read
    EXPECT_EQ(std::memcmp(mouse.rgbButtons, expected, 4), 0);
    // The second read drops the middle button, which was released before the first read, while the
    // other three stay held.
    input.ReadMouse(mouse);
    const std::uint8_t held[4] = {0x80, 0x80, 0, 0x80};
    EXPECT_EQ(std::memcmp(mouse.rgbButtons, held, 4), 0);

    EXPECT_TRUE(input.HasFocus());
    // Losing the focus also clears held keys, so left Control, down since the start, reads 0.
    input.HandleEvent(FocusEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(input.HasFocus());
    EXPECT_EQ(input.KeyBytes()[DIK_LCONTROL], 0);
    input.HandleEvent(FocusEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_TRUE(input.HasFocus());
}

// Pushed events carry this window id; the X server's own focus and pointer events (other test programs
// open windows on the same display) are kept out so the test sees only what it pushes.
constexpr Uint32 PushedMark = 0x7E57;

// Serves as the filter for SDL_SetEventFilter, where 0 drops an event from the queue and 1 keeps
// it. Input and window events are kept only when they carry PushedMark; every other kind passes.
int OnlyPushedEvents(void*, SDL_Event* event)
{
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_WINDOWEVENT:
        // windowID sits at the same place in all of these events.
        return event->window.windowID == PushedMark ? 1 : 0;
    default:
        return 1;
    }
}

// Stamps the mark so the filter lets the event through, then queues it. SDL_PushEvent returns 1
// when the event was added.
void Push(SDL_Event event)
{
    event.window.windowID = PushedMark;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// Events pushed into SDL's own queue reach the devices through their reads, as the menus rely on.
TEST(SdlInputEvents, PushedEventsAreReadAsKeyBytesAndMouseState)
{
    // SDL's video needs an X display here, so without DISPLAY the test is skipped rather than
    // failed.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "no display";
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // The filter is set before the window is made, so the events its creation raises are dropped.
    SDL_SetEventFilter(&OnlyPushedEvents, nullptr);
    SDL_Window* window = SDL_CreateWindow("Brumwick", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        SdlInput input;
        Devices devices = OpenDevices(input);
        std::uint8_t keys[256];
        MouseState mouse{};
        // Take whatever the window's creation left in the queue.
        SDL_Delay(50);
        // These first reads empty the queue and take any movement already gathered, so the checks
        // below see only the pushed events.
        ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
        ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);

        EXPECT_TRUE(SDL_GetRelativeMouseMode()) << "the acquired mouse moves relatively";

        // Escape goes down and up before the next read, yet reads down once; W stays down.
        Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W));
        Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
        Push(KeyEvent(SDL_KEYUP, SDL_SCANCODE_ESCAPE));
        Push(MotionEvent(12, -7));
        Push(WheelEvent(-1, SDL_MOUSEWHEEL_NORMAL));
        Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
        ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
        ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
        EXPECT_EQ(keys[DIK_W], 0x80);
        EXPECT_EQ(keys[DIK_ESCAPE], 0x80) << "pressed since the last read";
        EXPECT_EQ(mouse.lX, 12);
        EXPECT_EQ(mouse.lY, -7);
        // One wheel notch back reads as -120, and the right button is byte 1.
        EXPECT_EQ(mouse.lZ, -120);
        EXPECT_EQ(mouse.rgbButtons[1], 0x80);

        // After this read, W is up and Escape's tap has already been spent.
        Push(KeyEvent(SDL_KEYUP, SDL_SCANCODE_W));
        ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
        EXPECT_EQ(keys[DIK_W], 0);
        EXPECT_EQ(keys[DIK_ESCAPE], 0);

        // The window loses the focus: both devices are lost and cannot be had back until it returns.
        Push(FocusEvent(SDL_WINDOWEVENT_FOCUS_LOST));
        EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
        EXPECT_EQ(devices.keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
        // Each device is told of its own loss on its own read; the keyboard's earlier read does
        // not use up the mouse's.
        EXPECT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DIERR_INPUTLOST);
        // SdlEvents::HasFocus follows the focus the queued events last set, and losing the focus
        // turns relative mouse mode off.
        EXPECT_FALSE(SdlEvents::HasFocus());
        EXPECT_FALSE(SDL_GetRelativeMouseMode()) << "the pointer is let go with the focus";
        Push(FocusEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
        // The keyboard was already told of its loss, so with the focus back its read gives
        // DIERR_NOTACQUIRED, not DIERR_INPUTLOST, until Acquire.
        EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DIERR_NOTACQUIRED);
        EXPECT_EQ(devices.keyboard->Acquire(), DI_OK);
        // Reacquiring the mouse turns relative mode back on.
        EXPECT_EQ(devices.mouse->Acquire(), DI_OK);
        EXPECT_TRUE(SDL_GetRelativeMouseMode());
        Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_PAGEDOWN));
        ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
        // DIK_NEXT is the code that SDL_SCANCODE_PAGEDOWN maps to.
        EXPECT_EQ(keys[DIK_NEXT], 0x80);
        // Releasing the devices turns relative mode off.
        ReleaseDevices(devices);
        EXPECT_FALSE(SDL_GetRelativeMouseMode());
    }
    // Tear-down destroys the window, then removes the filter so later tests queue events
    // unfiltered, then shuts SDL down.
    SDL_DestroyWindow(window);
    SDL_SetEventFilter(nullptr, nullptr);
    SDL_Quit();
}

// A key or button pressed and let go between two reads (a short tap at a low frame rate) is read as down by
// the next read, once; what is held reads down as long as it is held, and a tap whose release happened while
// the window had lost the focus is not reported. Only SDL's event queue is needed, no display.
TEST(SdlInputEvents, ATapBetweenTwoReadsIsReadDownOnce)
{
    SdlInput input;
    Devices devices = OpenDevices(input);
    std::uint8_t keys[256];
    MouseState mouse{};
    // These first reads clear whatever the queue held before the loop.
    ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);

    // Ten rounds show that a tap is caught every time, not only the first.
    for (int tap = 0; tap < 10; ++tap) {
        SCOPED_TRACE(tap);
        Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
        Push(KeyEvent(SDL_KEYUP, SDL_SCANCODE_SPACE));
        Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_1));  // two taps of one key between the same two reads
        Push(KeyEvent(SDL_KEYUP, SDL_SCANCODE_1));
        Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_1));
        Push(KeyEvent(SDL_KEYUP, SDL_SCANCODE_1));
        Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
        Push(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
        // W is pressed only in the first round and never released, so every read below sees it
        // held.
        if (tap == 0)
            Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_W));  // held from here on
        ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
        ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
        // Each tapped key reads down on the read after it; key 1, tapped twice, still reads as a
        // single press. The right button was never pressed.
        EXPECT_EQ(keys[DIK_SPACE], 0x80);
        EXPECT_EQ(keys[DIK_1], 0x80);
        EXPECT_EQ(keys[DIK_W], 0x80);
        EXPECT_EQ(mouse.rgbButtons[0], 0x80);
        EXPECT_EQ(mouse.rgbButtons[1], 0);

        // With nothing new queued, the next reads see the taps as spent and W as still held.
        ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
        ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
        EXPECT_EQ(keys[DIK_SPACE], 0) << "reported once";
        EXPECT_EQ(keys[DIK_1], 0);
        EXPECT_EQ(keys[DIK_W], 0x80) << "still held";
        EXPECT_EQ(mouse.rgbButtons[0], 0);
    }

    // A button held across reads, then let go: down while held, up after.
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
    ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    EXPECT_EQ(mouse.rgbButtons[1], 0x80);
    ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    EXPECT_EQ(mouse.rgbButtons[1], 0x80);
    // The release reaches the next read, which shows the button up.
    Push(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT));
    ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    EXPECT_EQ(mouse.rgbButtons[1], 0);

    // Tapped, then the focus went elsewhere before the read: the press is forgotten with the rest.
    Push(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q));
    Push(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    // Both presses land before the focus loss and both releases after it, all ahead of a single
    // read.
    Push(FocusEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Push(KeyEvent(SDL_KEYUP, SDL_SCANCODE_Q));
    Push(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    Push(FocusEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    // This read handles all six events and reports the loss. The focus is already back by then, so
    // Acquire succeeds at once.
    EXPECT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DIERR_INPUTLOST);
    EXPECT_EQ(devices.keyboard->Acquire(), DI_OK);
    EXPECT_EQ(devices.mouse->Acquire(), DI_OK);
    ASSERT_EQ(devices.keyboard->GetDeviceState(sizeof keys, keys), DI_OK);
    ASSERT_EQ(devices.mouse->GetDeviceState(sizeof mouse, &mouse), DI_OK);
    // Neither the tapped Q and left button nor the held W survive the loss.
    EXPECT_EQ(keys[DIK_Q], 0);
    EXPECT_EQ(keys[DIK_W], 0) << "let go with the focus";
    EXPECT_EQ(mouse.rgbButtons[0], 0);
    ReleaseDevices(devices);
}

} // namespace
