// Keyboard and mouse input: device set-up with its log lines, the per-frame poll with one re-acquire per device
// (a lost one reads as let go), the press latches, sensitivity, inversion, the bounded cursor, the result texts.
#include "engine/Input.h"

#include "engine/Log.h"
#include "platform/SafeRelease.h"

#include <cstring>

namespace {

// Pairs a device result with its text for ErrorText.
struct ResultText
{
    InputResult code;
    const char* text;
};

// The documented description of every result code the devices give.
const ResultText ResultTexts[] = {
    {DI_OK, "The operation completed successfully. "},
    {DI_BUFFEROVERFLOW, "The device buffer overflowed and some input was lost. This value is equal to the "
                        "S_FALSE standard COM return value."},
    {DI_POLLEDDEVICE, "The device is a polled device. As a result, device buffering does not collect any data "
                      "and event notifications are not signaled until the IDirectInputDevice8::Poll method is called. "},
    {DI_DOWNLOADSKIPPED, "The parameters of the effect were successfully updated, but the effect could not be "
                         "downloaded because the associated device was not acquired in exclusive mode. "},
    {DI_EFFECTRESTARTED, "The effect was stopped, the parameters were updated, and the effect was restarted."},
    {DI_TRUNCATED, "The parameters of the effect were successfully updated, but some of them were beyond the "
                   "capabilities of the device and were truncated to the nearest supported value. "},
    {DI_SETTINGSNOTSAVED, "The action map was applied to the device, but the settings could not be saved. "},
    {DI_TRUNCATEDANDRESTARTED, "Equal to DI_EFFECTRESTARTED | DI_TRUNCATED. "},
    {DI_WRITEPROTECT, "A SUCCESS code indicating that settings cannot be modified. "},
    {DIERR_OLDDIRECTINPUTVERSION, "The application requires a newer version of DirectInput. "},
    {DIERR_BETADIRECTINPUTVERSION, "The application was written for an unsupported prerelease version of "
                                   "DirectInput. "},
    {DIERR_BADDRIVERVER, "The object could not be created due to an incompatible driver version or mismatched "
                         "or incomplete driver components. "},
    {DIERR_DEVICENOTREG, "The device or device instance is not registered with DirectInput. This value is equal "
                         "to the REGDB_E_CLASSNOTREG standard COM return value. "},
    {DIERR_NOTFOUND, "The requested object does not exist. "},
    {DIERR_INVALIDPARAM, "An invalid parameter was passed to the returning function, or the object was not in a "
                         "state that permitted the function to be called. This value is equal to the "
                         "E_INVALIDARG standard COM return value. "},
    {DIERR_NOINTERFACE, "The object does not support the specified interface. This value is equal to the "
                        "E_NOINTERFACE standard COM return value. "},
    {DIERR_GENERIC, "An undetermined error occurred inside the DirectInput subsystem. This value is equal to the "
                    "E_FAIL standard COM return value. "},
    {DIERR_OUTOFMEMORY, "The DirectInput subsystem could not allocate sufficient memory to complete the call. "
                        "This value is equal to the E_OUTOFMEMORY standard COM return value. "},
    {DIERR_UNSUPPORTED, "The function called is not supported at this time. This value is equal to the "
                        "E_NOTIMPL standard COM return value. "},
    {DIERR_NOTINITIALIZED, "This object has not been initialized. "},
    {DIERR_ALREADYINITIALIZED, "This object is already initialized "},
    {DIERR_NOAGGREGATION, "This object does not support aggregation. "},
    {DIERR_INPUTLOST, "Access to the input device has been lost. It must be reacquired. "},
    {DIERR_ACQUIRED, "The operation cannot be performed while the device is acquired. "},
    {DIERR_NOTACQUIRED, "The operation cannot be performed unless the device is acquired. "},
    {DIERR_HANDLEEXISTS, "The device already has an event notification associated with it. This value is equal "
                         "to the E_ACCESSDENIED standard COM return value. "},
    {DIERR_NOTEXCLUSIVEACQUIRED, "The operation cannot be performed unless the device is acquired in "
                                 "DISCL_EXCLUSIVE mode. "},
    {DIERR_INCOMPLETEEFFECT, "The effect could not be downloaded because essential information is missing. For "
                             "example, no axes have been associated with the effect, or no type-specific "
                             "information has been supplied. "},
    {DIERR_NOTBUFFERED, "The device is not buffered. Set the DIPROP_BUFFERSIZE property to enable buffering. "},
    {DIERR_EFFECTPLAYING, "The parameters were updated in memory but were not downloaded to the device because "
                          "the device does not support updating an effect while it is still playing. "},
    {DIERR_UNPLUGGED, "The operation could not be completed because the device is not plugged in. "},
    {DIERR_REPORTFULL, "More information was requested to be sent than can be sent to the device. "},
    {DIERR_MAPFILEFAIL, "An error has occurred either reading the vendor-supplied action-mapping file for the "
                        "device or reading or writing the user configuration mapping file for the device. "},
    {DIERR_DEVICEFULL, "The device is full. "},
    {DIERR_MOREDATA, "Not all the requested information fit into the buffer. "},
    {DIERR_NOTDOWNLOADED, "The effect is not downloaded. "},
    {DIERR_HASEFFECTS, "The device cannot be reinitialized because effects are attached to it. "},
};

// The device says its input went elsewhere (the window lost the focus): nothing of it is held here any more.
bool InputGone(InputResult read)
{
    // Only these two codes count as lost focus; Poll handles any other failure by ending the poll
    // for that frame.
    return read == DIERR_INPUTLOST || read == DIERR_NOTACQUIRED;
}

} // namespace

Input::Input(InputSystem* system) : System(system) {}

Input::~Input()
{
    // The input owns System: the devices made through it are let go before it is deleted.
    Release();
    delete System;
}

bool Input::Init(void* instance, WindowHandle window)
{
    Log("\nInitiate DirectInput8\n");
    // Stored first, because both devices' cooperative level needs the window.
    Window = window;
    Instance = instance;

    // A missing system counts as a failed open; DirectInput is set only after a successful open.
    if (System == nullptr || InputFailed(System->Open(instance, DIRECTINPUT_VERSION))) {
        Log(" DirectInput8Create failed!\n");
        return false;
    }
    DirectInput = System;

    // The keyboard is made before the mouse; a keyboard failure stops Init before the mouse
    // exists, and devices already made stay until Release.
    if (!InitKeyboard()) {
        Log("Keyboard Error!\n\n");
        return false;
    }
    if (!InitMouse()) {
        Log("Mouse Error!\n\n");
        return false;
    }
    Log("DirectInput8 successfully initiated\n\n");
    return true;
}

bool Input::InitKeyboard()
{
    Log(" Initiate Keyboard...");
    if (InputFailed(DirectInput->CreateDevice(InputDeviceKind::SysKeyboard, &Keyboard))) {
        Log("  CreateDevice failed! (Keyboard)\n");
        return false;
    }
    if (InputFailed(Keyboard->SetDataFormat(InputDataFormat::Keyboard))) {
        Log("  SetDataFormat failed! (Keyboard)\n");
        return false;
    }
    // Non-exclusive foreground: the keyboard is shared with other programs, is acquired only while
    // the window has the focus, and has the Windows key disabled.
    const InputResult level =
        Keyboard->SetCooperativeLevel(Window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
    if (InputFailed(level)) {
        Log("  SetCooperativeLevel failed! (Keyboard) :");
        // This is the one step that logs the device's result text.
        Log(ErrorText(level));
        Log("\n");
        return false;
    }
    if (InputFailed(Keyboard->Acquire())) {
        Log("  Acquire failed! (Keyboard)!!!\n");
        return false;
    }
    Log("ok\n");
    return true;
}

bool Input::InitMouse()
{
    Log(" Initiate Mouse...");
    if (InputFailed(DirectInput->CreateDevice(InputDeviceKind::SysMouse, &Mouse))) {
        Log("  CreateDevice failed! (Mouse)\n");
        return false;
    }
    if (InputFailed(Mouse->SetDataFormat(InputDataFormat::Mouse))) {
        Log("  SetDataFormat failed! (Mouse)\n");
        return false;
    }
    if (InputFailed(Mouse->SetCooperativeLevel(Window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND))) {
        Log("  SetCooperativeLevel failed! (Mouse)\n");
        return false;
    }
    // The state is always read at once; the buffer is never read.
    if (InputFailed(Mouse->SetBufferSize(32))) {
        Log("  SetProperty failed! (Mouse)!!!\n");
        return false;
    }
    // A failed Acquire fails Init here, whereas in Poll a failed read instead leads to one Acquire
    // and a retry.
    if (InputFailed(Mouse->Acquire())) {
        Log("  Acquire failed! (Mouse)!!!\n");
        return false;
    }
    Log("ok\n");
    return true;
}

void Input::Poll()
{
    // Deltas are cleared every frame, so a frame whose mouse read fails, is lost or is skipped
    // reports no movement.
    DeltaX = 0.0f;
    DeltaY = 0.0f;
    DeltaZ = 0.0f;

    if (Keyboard) {
        // One re-acquire and one retry per frame; a read that still fails is sorted below, and the
        // next poll tries again.
        InputResult read = Keyboard->GetDeviceState(sizeof Keys, Keys);
        if (InputFailed(read)) {
            Keyboard->Acquire();
            read = Keyboard->GetDeviceState(sizeof Keys, Keys);
        }
        if (InputGone(read)) {
            // Without the focus the keys are let go elsewhere: none is held here. Their latches stay, so a key
            // still held when the focus comes back is not reported pressed a second time; a read that sees it
            // up clears its latch as ever.
            std::memset(Keys, 0, sizeof Keys);
        } else if (InputFailed(read)) {
            // Any other keyboard failure ends the whole poll, so the mouse is not read this frame
            // either.
            return;
        } else {
            // Each key seen up frees its latch, so KeyPressed can report its next press once.
            for (int key = 0; key < 256; ++key) {
                if ((Keys[key] & KeyDownBit) == 0)
                    KeyLatch[key] = false;
            }
        }
    }

    if (Mouse) {
        MouseState state{};
        InputResult read = Mouse->GetDeviceState(sizeof state, &state);
        if (InputFailed(read)) {
            Mouse->Acquire();
            read = Mouse->GetDeviceState(sizeof state, &state);
        }
        if (InputGone(read)) {
            // The same for the mouse: no button held and no steering; the cursor stays where it was.
            SmoothX = 0.0f;
            SmoothY = 0.0f;
            for (bool& button : Buttons)
                button = false;
            return;
        }
        if (InputFailed(read))
            return;

        // Sensitivity scales the raw counts: at 50 a count of 10 moves 10 units, at 100 it moves
        // 20.
        const double k = Sensitivity / 50.0;
        DeltaX = static_cast<float>(state.lX * k);
        DeltaY = static_cast<float>(state.lY * k);
        DeltaZ = static_cast<float>(state.lZ * k);

        // The cursor's y grows upwards; inversion only turns the steering.
        MouseX += DeltaX;
        MouseY -= DeltaY;
        // The wheel accumulates in MouseZ; unlike x and y, it is never bounded below.
        MouseZ += DeltaZ;

        // Inversion comes after the cursor has moved, so it turns only DeltaY and the steering in
        // SmoothY.
        if (Invert)
            DeltaY = -DeltaY;

        SmoothX = DeltaX;
        SmoothY = DeltaY;

        // Only buttons 0 to 3 are read; each one seen up frees its latch for MouseClicked.
        for (int b = 0; b < 4; ++b) {
            Buttons[b] = state.rgbButtons[b] != 0;
            if (!Buttons[b])
                ButtonLatch[b] = false;
        }

        // The cursor is clamped after moving: with LimitX 100, MouseX 95 plus a delta of 10 ends
        // at 100.
        const float limitX = static_cast<float>(LimitX);
        const float limitY = static_cast<float>(LimitY);
        if (MouseX > limitX)
            MouseX = limitX;
        if (MouseX < -limitX)
            MouseX = -limitX;
        if (MouseY > limitY)
            MouseY = limitY;
        if (MouseY < -limitY)
            MouseY = -limitY;
    }
}

bool Input::KeyDown(int key) const
{
    // Only the low eight bits of key are used, so any int indexes the 256 entries: 0x1C and 0x11C
    // read the same key.
    return (Keys[key & 0xFF] & KeyDownBit) != 0;
}

bool Input::KeyPressed(int key)
{
    const int index = key & 0xFF;
    // A held key is reported once until a read sees it up; this call sets the latch, so a second
    // caller in the same frame gets false.
    if ((Keys[index] & KeyDownBit) == 0 || KeyLatch[index])
        return false;
    KeyLatch[index] = true;
    return true;
}

bool Input::MouseDown(int button) const
{
    // Buttons outside 0 to 7 read as up.
    if (button < 0 || button >= 8)
        return false;
    return Buttons[button];
}

bool Input::MouseClicked(int button)
{
    if (button < 0 || button >= 8)
        return false;
    if (!Buttons[button] || ButtonLatch[button])
        return false;
    ButtonLatch[button] = true;
    return true;
}

const char* Input::ErrorText(InputResult result)
{
    // The first entry with a matching code wins; codes not in the table get a fixed text instead
    // of null, so callers can log the result directly.
    for (const ResultText& entry : ResultTexts) {
        if (entry.code == result)
            return entry.text;
    }
    return "Unkown Error";
}

void Input::Release()
{
    Log("Releasing DirectInput\n");
    // Each device is unacquired, released and nulled, so a later Release, such as the
    // destructor's, skips it.
    if (Keyboard) {
        Log(" - Releasing Keyboard\n");
        Keyboard->Unacquire();
        Keyboard->Release();
        Keyboard = nullptr;
    }
    if (Mouse) {
        Log(" - Releasing Mouse\n");
        Mouse->Unacquire();
        Mouse->Release();
        Mouse = nullptr;
    }
    SafeRelease(DirectInput);
}
