// Keyboard and mouse from SDL2 events: SDL scancodes become the DIK scan codes of the keyboard state,
// mouse motion is relative (the pointer is captured while the mouse is acquired), the wheel counts 120 a notch.
#pragma once

#include "platform/InputSystemBase.h"
#include "platform/sdl/SdlEvents.h"

#include <SDL.h>

// The scan code for an SDL key; 0 for a key the keyboard state has no byte for.
int SdlScancodeToDik(SDL_Scancode scancode);

// The SDL mouse button (SDL_BUTTON_LEFT ...) as a button of the mouse state (0 left, 1 right, 2 middle,
// 3 fourth); -1 for a button the state does not hold.
int SdlButtonToMouseButton(int sdlButton);

class SdlInput final : public InputSystemBase
{
public:
    // Presses are latched: the events of a key tapped between two polls both arrive before the next read.
    SdlInput() { LatchPresses(true); }
    ~SdlInput() override;

    // Feeds one event into the state (keys, buttons, motion, wheel, window focus: SDL's word or the X server's);
    // other events are ignored.
    void HandleEvent(const SDL_Event& event);

protected:
    InputResult OpenBackend() override;
    void CloseBackend() override;
    void BeforeRead(InputDeviceKind kind, bool retry) override;
    void MouseAcquired(bool acquired) override;

private:
    static void OnEvent(const SDL_Event& event, void* user);

    bool eventsStarted = false;
    bool relativeMouse = false;
    SdlEvents::FocusWords focusWords;
};
