// Keyboard and mouse input, polled once per frame: held and newly pressed keys and buttons, the mouse
// deltas scaled by sensitivity (and inverted on request), and a virtual cursor within +-250 on both axes.
#pragma once

#include "platform/InputDevice.h"
#include "platform/Window.h"

#include <cstdint>

class Input
{
public:
    // The input service to use is handed in (SdlInput for the game, NullInput in tests) and owned from then
    // on. Without one, Init fails as if the service could not be created.
    explicit Input(InputSystem* system = nullptr);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Opens the input service and both devices, logging each step; false when the service or a device
    // could not be set up (the devices made so far are kept, and Poll skips a missing one).
    bool Init(void* instance, WindowHandle window);
    // The keyboard device; false (with its log line) when a step failed.
    bool InitKeyboard();
    // The mouse device; false (with its log line) when a step failed.
    bool InitMouse();

    // Reads both devices once; call once per frame before any question. A device that cannot be read is
    // re-acquired once. When that fails because its input went elsewhere (the window lost the focus), it reads
    // as let go: no key or button held, no steering (the cursor and the latches of reported presses stay);
    // when it fails otherwise the poll stops there and the earlier state stays.
    void Poll();

    // The key (taken modulo 256) was held at the last poll.
    bool KeyDown(int key) const;
    // True once per press: held at the last poll and not yet reported.
    bool KeyPressed(int key);
    // Button 0..7 held at the last poll; false for any other number.
    bool MouseDown(int button) const;
    // True once per press of button 0..7; false for any other number.
    bool MouseClicked(int button);

    // The description of an input result code; "Unkown Error" for a code without one.
    static const char* ErrorText(InputResult result);

    // Releases the devices and the service.
    void Release();

    float MouseX = 0.0f;
    float MouseY = 0.0f;
    float MouseZ = 0.0f;
    float SmoothX = 0.0f;
    float SmoothY = 0.0f;
    float DeltaX = 0.0f;
    float DeltaY = 0.0f;
    float DeltaZ = 0.0f;
    std::int32_t LimitX = 250;
    std::int32_t LimitY = 250;
    bool Invert = false;
    std::int32_t Sensitivity = 50;
    InputSystem* DirectInput = nullptr;
    InputDevice* Keyboard = nullptr;
    InputDevice* Mouse = nullptr;
    std::uint8_t Keys[256] = {};
    bool Buttons[8] = {};
    void* Instance = nullptr;
    WindowHandle Window = nullptr;
    bool KeyLatch[256] = {};
    bool ButtonLatch[8] = {};

private:
    // The service handed to the constructor; DirectInput points to it while it is open.
    InputSystem* System;
};
