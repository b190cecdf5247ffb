// The window system on SDL2: a borderless OpenGL-capable window (desktop-sized when full screen; placed again when
// the screen changes), close requests from the SDL event pump, message boxes (stderr without a display), the cursor.
#pragma once

#include "platform/Window.h"

#include <SDL.h>

class SdlWindow : public WindowSystem {
public:
    // Starts SDL's video subsystem; when that fails (no display) class registration fails later.
    SdlWindow();
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // The SDL window of the main window, for the OpenGL device to make its context on; null when none.
    SDL_Window* Handle() const;
    // The SDL window of the given window; null when it is null or destroyed.
    static SDL_Window* Handle(WindowHandle window);
    // With true, message boxes go to stderr only (never a blocking dialog); also set by the environment
    // variable BRUMWICK_MESSAGE_BOXES=stderr.
    void SetMessageBoxesToStderr(bool toStderr) { boxesToStderr = toStderr; }
    bool VideoReady() const { return videoReady; }

protected:
    bool CanCreateWindows() override { return videoReady; }
    bool CreateNative(WindowRecord& window) override;
    void ShowNative(WindowRecord& window) override;
    void DestroyNative(WindowRecord& window) override;
    void PumpEvents() override;
    void ShowBox(WindowHandle owner, const char* text, const char* caption, MessageBoxIcon icon) override;
    void ApplyCursor(bool visible) override;
    bool ApplyDisplayMode(const DisplayMode* mode, unsigned flags) override;

private:
    static void OnEvent(const SDL_Event& event, void* user);
    WindowHandle FindWindow(Uint32 windowId) const;
    // Places every window again after the screen changed (see PumpEvents).
    void FollowScreen();

    bool videoReady = false;
    bool boxesToStderr = false;
};
