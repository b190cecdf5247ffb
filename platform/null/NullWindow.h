// The window system of tests: makes no real window, records the boxes shown and the display-mode requests,
// and lets a test inject messages and close requests and choose what fails.
#pragma once

#include "platform/Window.h"

#include <string>
#include <vector>

class NullWindow : public WindowSystem {
public:
    NullWindow() = default;

    // With false, class registration fails (as on a machine without a display).
    void SetCanCreateWindows(bool can) { canCreate = can; }
    // With false, display-mode changes report DISP_CHANGE_FAILED.
    void SetDisplayChangeSucceeds(bool succeeds) { displayChangeSucceeds = succeeds; }
    // Queues a message as if the system had sent it (the window may be null).
    void InjectMessage(const WindowMessage& message) { injected.push_back(message); }

    const std::vector<ShownMessageBox>& Boxes() const { return boxes; }
    bool CursorVisible() const { return cursorVisible; }

protected:
    bool CanCreateWindows() override { return canCreate; }
    bool CreateNative(WindowRecord& window) override;
    void ShowNative(WindowRecord&) override {}
    void DestroyNative(WindowRecord&) override {}
    void PumpEvents() override;
    void ShowBox(WindowHandle owner, const char* text, const char* caption, MessageBoxIcon icon) override;
    void ApplyCursor(bool visible) override { cursorVisible = visible; }
    bool ApplyDisplayMode(const DisplayMode*, unsigned) override { return displayChangeSucceeds; }

private:
    bool canCreate = true;
    bool displayChangeSucceeds = true;
    bool cursorVisible = true;
    std::vector<ShownMessageBox> boxes;
    std::vector<WindowMessage> injected;
};
