// The state both input backends keep: which keys and buttons are down, the mouse movement not yet read,
// the window focus, and the devices with their acquire/lost rules. Backends feed it from their events.
#pragma once

#include "platform/InputDevice.h"

#include <cstdint>

class InputSystemBase;

// The service and device operations, as a backend sees them before they run.
enum class InputCall
{
    Open,
    CreateDevice,
    SetDataFormat,
    SetCooperativeLevel,
    SetBufferSize,
    Acquire,
    GetDeviceState,
};

// A keyboard or mouse over the shared state.
class StateInputDevice final : public InputDevice
{
public:
    StateInputDevice(InputSystemBase& system, InputDeviceKind kind);
    ~StateInputDevice() override;

    InputResult SetDataFormat(InputDataFormat format) override;
    InputResult SetCooperativeLevel(void* window, std::uint32_t flags) override;
    InputResult SetBufferSize(std::uint32_t entries) override;
    InputResult Acquire() override;
    InputResult Unacquire() override;
    InputResult GetDeviceState(std::uint32_t size, void* data) override;
    void Release() override;

    InputDeviceKind Kind() const { return kind; }
    bool IsAcquired() const { return acquired; }
    bool IsForeground() const { return (flags & DISCL_FOREGROUND) != 0; }
    std::uint32_t CooperativeFlags() const { return flags; }
    std::uint32_t BufferSize() const { return bufferSize; }

    // The window lost the focus: a foreground device that was acquired is lost until acquired again.
    void FocusLost();

    // The service was closed or destroyed under the device.
    void Detach() { system = nullptr; acquired = false; }

private:
    InputResult Refused(InputCall call) const;

    InputSystemBase* system;
    InputDeviceKind kind;
    bool formatSet = false;
    std::uint32_t flags = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    std::uint32_t bufferSize = 0;
    bool acquired = false;
    bool lost = false;
    bool lastReadFailed = false;
    bool retryPending = false;
};

// The input service over the shared state; a backend derives from it and calls the feeding operations.
class InputSystemBase : public InputSystem
{
public:
    static constexpr int MaxDevices = 8;

    InputSystemBase();
    ~InputSystemBase() override;
    InputSystemBase(const InputSystemBase&) = delete;
    InputSystemBase& operator=(const InputSystemBase&) = delete;

    InputResult Open(void* instance, std::uint32_t version) override;
    InputResult CreateDevice(InputDeviceKind kind, InputDevice** device) override;
    void Release() override;

    bool IsOpen() const { return open; }
    bool HasFocus() const { return focus; }

    // What the devices see now: the key bytes, the buttons and the movement not yet read.
    const std::uint8_t* KeyBytes() const { return keys; }
    bool ButtonDown(int button) const { return button >= 0 && button < 4 && buttons[button]; }

    // Feeding, from the backend's events. Keys are scan codes 0..255; buttons 0..3; others are ignored. Without
    // the focus a press, a movement or a turn of the wheel is dropped, not kept for later (it was meant for
    // another window, or for none); a release still lets go.
    void SetKey(int scanCode, bool down);
    void SetButton(int button, bool down);
    void AddMotion(std::int32_t dx, std::int32_t dy);
    void AddWheel(std::int32_t dz);
    // Focus loss lets go of every key and button (their releases happen outside the window) and loses the
    // acquired foreground devices.
    void SetFocus(bool hasFocus);
    // Lets go of every key and button and forgets movement not yet read.
    void ClearState();

    // Devices call these. ReadKeyboard/ReadMouse fill the state (the mouse read takes the movement). With
    // press latching on, a key or button pressed since the previous read is read as down once, even when it
    // was let go again before this read.
    void ReadKeyboard(std::uint8_t* out);
    void ReadMouse(MouseState& out);
    void ClearMotion();
    void DeviceGone(StateInputDevice* device);
    int LiveDevices() const { return deviceCount; }

    // Called by a device before it reads its state: a backend takes its pending events here. retry is set
    // when the read directly follows the device's re-acquire after a failed read, in the same poll.
    virtual void BeforeRead(InputDeviceKind kind, bool retry);
    // Called before every service and device operation; a failure code makes the operation fail with it
    // (nothing else happens), DI_OK lets it run. The null backend refuses steps here for tests.
    virtual InputResult Intercept(InputCall call, InputDeviceKind kind);
    // Called when a mouse starts or stops delivering input (a backend may capture the pointer).
    virtual void MouseAcquired(bool acquired);
    // Called by Open and Release so a backend can start or stop its event feed; a failure code stops Open.
    virtual InputResult OpenBackend();
    virtual void CloseBackend();

protected:
    // A backend whose events arrive between reads switches this on, so that a tap shorter than the time
    // between two reads is not lost (off by default: the reads then show the state as it stands).
    void LatchPresses(bool on) { latchPresses = on; }

private:
    bool open = false;
    bool focus = true;
    std::uint8_t keys[KeyboardStateSize] = {};
    bool buttons[4] = {};
    bool latchPresses = false;
    bool keyPressed[KeyboardStateSize] = {};  // pressed since the last keyboard read
    bool buttonPressed[4] = {};               // pressed since the last mouse read
    std::int32_t motionX = 0;
    std::int32_t motionY = 0;
    std::int32_t motionZ = 0;
    StateInputDevice* devices[MaxDevices] = {};
    int deviceCount = 0;
};
