// The state both input backends keep and the acquire/lost rules of the devices over it.
// A foreground device loses its input when the window loses the focus and has to be acquired again.
#include "platform/InputSystemBase.h"

#include <cstring>
#include <limits>

namespace {

// Adds in 64 bits and clamps to the int32 range instead of wrapping, so a large build-up of
// movement stops at the limit: INT32_MAX + 5 gives INT32_MAX, and INT32_MIN + -1 gives INT32_MIN.
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b)
{
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (sum < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(sum);
}

// A keyboard accepts only the keyboard format and a mouse only the mouse format; SetDataFormat
// rejects any other.
InputDataFormat FormatOf(InputDeviceKind kind)
{
    return kind == InputDeviceKind::SysKeyboard ? InputDataFormat::Keyboard : InputDataFormat::Mouse;
}

// The exact size GetDeviceState demands: 256 for a keyboard, 16 for a mouse.
std::uint32_t StateSizeOf(InputDeviceKind kind)
{
    return kind == InputDeviceKind::SysKeyboard ? KeyboardStateSize : static_cast<std::uint32_t>(sizeof(MouseState));
}

} // namespace

StateInputDevice::StateInputDevice(InputSystemBase& owner, InputDeviceKind deviceKind)
    : system(&owner), kind(deviceKind)
{
}

// Passes on only a failing code from the hook and turns any success code into DI_OK (0), so
// callers can test the result as a plain truth value. A device with no system gets DI_OK here.
InputResult StateInputDevice::Refused(InputCall call) const
{
    const InputResult result = system ? system->Intercept(call, kind) : DI_OK;
    return InputFailed(result) ? result : DI_OK;
}

// Takes this device out of its owner's list, so the owner never reaches a freed device later.
StateInputDevice::~StateInputDevice()
{
    if (system)
        system->DeviceGone(this);
}

InputResult StateInputDevice::SetDataFormat(InputDataFormat format)
{
    if (const InputResult refused = Refused(InputCall::SetDataFormat))
        return refused;
    if (acquired)
        return DIERR_ACQUIRED;
    if (format != FormatOf(kind))
        return DIERR_INVALIDPARAM;
    formatSet = true;
    return DI_OK;
}

// The window is not used. Exactly one of exclusive/nonexclusive and exactly one of
// foreground/background must be set, with no unknown bits. For example, 0x05
// (exclusive|foreground) is accepted, while 0x03 or 0x04 is rejected.
InputResult StateInputDevice::SetCooperativeLevel(void*, std::uint32_t newFlags)
{
    if (const InputResult refused = Refused(InputCall::SetCooperativeLevel))
        return refused;
    if (acquired)
        return DIERR_ACQUIRED;
    const bool exclusive = (newFlags & DISCL_EXCLUSIVE) != 0;
    const bool nonExclusive = (newFlags & DISCL_NONEXCLUSIVE) != 0;
    const bool foreground = (newFlags & DISCL_FOREGROUND) != 0;
    const bool background = (newFlags & DISCL_BACKGROUND) != 0;
    const std::uint32_t known = DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_BACKGROUND |
                                DISCL_NOWINKEY;
    if (exclusive == nonExclusive || foreground == background || (newFlags & ~known) != 0)
        return DIERR_INVALIDPARAM;
    if (kind == InputDeviceKind::SysKeyboard && exclusive && background)
        return DIERR_UNSUPPORTED;
    flags = newFlags;
    return DI_OK;
}

// Only stored; the reads below never use it.
InputResult StateInputDevice::SetBufferSize(std::uint32_t entries)
{
    if (const InputResult refused = Refused(InputCall::SetBufferSize))
        return refused;
    if (acquired)
        return DIERR_ACQUIRED;
    bufferSize = entries;
    return DI_OK;
}

InputResult StateInputDevice::Acquire()
{
    if (!system || !system->IsOpen())
        return DIERR_NOTINITIALIZED;
    // Noted before the hook runs, so even a refused Acquire marks the next read as a retry when
    // the read before it failed.
    retryPending = lastReadFailed;
    if (const InputResult refused = Refused(InputCall::Acquire))
        return refused;
    if (!formatSet)
        return DIERR_INVALIDPARAM;
    // A lost device falls through and is acquired again.
    if (acquired && !lost)
        return DI_NOEFFECT;
    // A foreground device cannot be acquired without focus, and the attempt also clears any
    // earlier acquired or lost state.
    if (IsForeground() && !system->HasFocus()) {
        acquired = false;
        lost = false;
        return DIERR_OTHERAPPHASPRIO;
    }
    acquired = true;
    lost = false;
    // Drops movement from before the acquire, so the first read reports only motion made while
    // acquired.
    if (kind == InputDeviceKind::SysMouse) {
        system->ClearMotion();
        system->MouseAcquired(true);
    }
    return DI_OK;
}

InputResult StateInputDevice::Unacquire()
{
    if (!acquired)
        return DI_NOEFFECT;
    acquired = false;
    lost = false;
    if (kind == InputDeviceKind::SysMouse && system)
        system->MouseAcquired(false);
    return DI_OK;
}

// Only acquired foreground devices are marked lost; background devices keep reading without focus.
void StateInputDevice::FocusLost()
{
    if (acquired && IsForeground()) {
        lost = true;
        if (kind == InputDeviceKind::SysMouse && system)
            system->MouseAcquired(false);
    }
}

InputResult StateInputDevice::GetDeviceState(std::uint32_t size, void* data)
{
    if (!system || !system->IsOpen())
        return DIERR_NOTINITIALIZED;
    // The retry mark is used up by exactly one read, whether or not that read succeeds.
    const bool retry = retryPending;
    retryPending = false;
    system->BeforeRead(kind, retry);
    InputResult result = Refused(InputCall::GetDeviceState);
    if (InputFailed(result)) {
        lastReadFailed = true;
        return result;
    }
    if (acquired && lost) {
        // The input went elsewhere: reported once, after which the device is simply not acquired.
        acquired = false;
        lost = false;
        result = DIERR_INPUTLOST;
    } else if (!acquired) {
        result = DIERR_NOTACQUIRED;
    } else if (data == nullptr || size != StateSizeOf(kind)) {
        result = DIERR_INVALIDPARAM;
    } else if (kind == InputDeviceKind::SysKeyboard) {
        system->ReadKeyboard(static_cast<std::uint8_t*>(data));
    } else {
        MouseState state;
        system->ReadMouse(state);
        std::memcpy(data, &state, sizeof state);
    }
    // Remembered so that the next Acquire can flag the read after it as a retry.
    lastReadFailed = InputFailed(result);
    return result;
}

// Deleting the device runs its destructor, which unregisters it from the system.
void StateInputDevice::Release()
{
    Unacquire();
    delete this;
}

InputSystemBase::InputSystemBase() = default;

// Detaches each device still alive, since devices can outlive the system that made them.
InputSystemBase::~InputSystemBase()
{
    for (int i = 0; i < deviceCount; ++i)
        devices[i]->Detach();
    deviceCount = 0;
}

InputResult InputSystemBase::Open(void*, std::uint32_t version)
{
    if (open)
        return DIERR_ALREADYINITIALIZED;
    // The hook is asked before the version check. The version must equal 0x0800 exactly: a higher
    // one gives DIERR_OLDDIRECTINPUTVERSION and a lower one gives DIERR_BETADIRECTINPUTVERSION.
    if (const InputResult refused = Intercept(InputCall::Open, InputDeviceKind::SysKeyboard); InputFailed(refused))
        return refused;
    if (version > DIRECTINPUT_VERSION)
        return DIERR_OLDDIRECTINPUTVERSION;
    if (version < DIRECTINPUT_VERSION)
        return DIERR_BETADIRECTINPUTVERSION;
    const InputResult result = OpenBackend();
    // A backend that fails to open leaves the service closed, so Open can be called again.
    if (InputFailed(result))
        return result;
    open = true;
    return DI_OK;
}

InputResult InputSystemBase::CreateDevice(InputDeviceKind kind, InputDevice** device)
{
    // The out pointer is nulled before any other check, so every later failure leaves *device
    // null.
    if (device == nullptr)
        return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (!open)
        return DIERR_NOTINITIALIZED;
    if (kind != InputDeviceKind::SysKeyboard && kind != InputDeviceKind::SysMouse)
        return DIERR_DEVICENOTREG;
    if (const InputResult refused = Intercept(InputCall::CreateDevice, kind); InputFailed(refused))
        return refused;
    // The devices live in a fixed array; releasing a device frees its slot through DeviceGone.
    if (deviceCount >= MaxDevices)
        return DIERR_OUTOFMEMORY;
    auto* made = new StateInputDevice(*this, kind);
    devices[deviceCount++] = made;
    *device = made;
    return DI_OK;
}

// Devices are unacquired but stay alive; their reads then fail with DIERR_NOTINITIALIZED until the
// service is opened again.
void InputSystemBase::Release()
{
    if (!open)
        return;
    for (int i = 0; i < deviceCount; ++i)
        devices[i]->Unacquire();
    CloseBackend();
    open = false;
}

void InputSystemBase::SetKey(int scanCode, bool down)
{
    // Out-of-range codes are ignored. A press without focus is dropped, but a release is always
    // applied so no key stays stuck down.
    if (scanCode < 0 || scanCode >= static_cast<int>(KeyboardStateSize) || (down && !focus))
        return;
    keys[scanCode] = down ? KeyDownBit : 0;
    // With latching on, a press stays noted until the next read, so a key pressed and released
    // between two reads still shows as down once.
    if (down && latchPresses)
        keyPressed[scanCode] = true;
}

void InputSystemBase::SetButton(int button, bool down)
{
    if (button < 0 || button >= 4 || (down && !focus))
        return;
    buttons[button] = down;
    if (down && latchPresses)
        buttonPressed[button] = true;
}

// Movement without focus is dropped. Sums saturate rather than wrap.
void InputSystemBase::AddMotion(std::int32_t dx, std::int32_t dy)
{
    if (!focus)
        return;
    motionX = SaturatingAdd(motionX, dx);
    motionY = SaturatingAdd(motionY, dy);
}

void InputSystemBase::AddWheel(std::int32_t dz)
{
    if (!focus)
        return;
    motionZ = SaturatingAdd(motionZ, dz);
}

// Only a change acts. Losing focus clears all state before marking devices lost, so nothing
// pressed before the loss is reported afterwards.
void InputSystemBase::SetFocus(bool hasFocus)
{
    if (focus == hasFocus)
        return;
    focus = hasFocus;
    if (!hasFocus) {
        ClearState();
        for (int i = 0; i < deviceCount; ++i)
            devices[i]->FocusLost();
    }
}

void InputSystemBase::ClearState()
{
    std::memset(keys, 0, sizeof keys);
    for (bool& pressed : keyPressed)
        pressed = false;
    for (bool& button : buttons)
        button = false;
    for (bool& pressed : buttonPressed)
        pressed = false;
    ClearMotion();
}

// Latched presses show as down in this read only. For example, a key pressed and released since
// the last read has keys 0 and its latch set, so it reads 0x80 now and 0 on the next read.
void InputSystemBase::ReadKeyboard(std::uint8_t* out)
{
    std::memcpy(out, keys, sizeof keys);
    for (std::uint32_t key = 0; key < KeyboardStateSize; ++key) {
        if (keyPressed[key])
            out[key] = KeyDownBit;
        keyPressed[key] = false;
    }
}

// Motion is a delta since the previous read: it is handed out and then reset.
void InputSystemBase::ReadMouse(MouseState& out)
{
    out.lX = motionX;
    out.lY = motionY;
    out.lZ = motionZ;
    for (int b = 0; b < 4; ++b) {
        out.rgbButtons[b] = buttons[b] || buttonPressed[b] ? KeyDownBit : 0;
        buttonPressed[b] = false;
    }
    ClearMotion();
}

void InputSystemBase::ClearMotion()
{
    motionX = 0;
    motionY = 0;
    motionZ = 0;
}

// Swap-removes the device with the last entry, so the order of the devices is not kept. A pointer
// that is not in the list is ignored.
void InputSystemBase::DeviceGone(StateInputDevice* device)
{
    for (int i = 0; i < deviceCount; ++i) {
        if (devices[i] == device) {
            devices[i] = devices[--deviceCount];
            devices[deviceCount] = nullptr;
            return;
        }
    }
}

// The default hooks do nothing and succeed, so the base system works from its own state alone.
void InputSystemBase::BeforeRead(InputDeviceKind, bool) {}

void InputSystemBase::MouseAcquired(bool) {}

InputResult InputSystemBase::Intercept(InputCall, InputDeviceKind) { return DI_OK; }

InputResult InputSystemBase::OpenBackend() { return DI_OK; }

void InputSystemBase::CloseBackend() {}
