// Our own window and message services: one window of a registered class, a queue of window messages taken
// at most one per call, message boxes, a cursor show/hide counter and the display-mode change.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Window messages (the values the program's window procedure tests).
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_QUIT = 0x0012;

// Results and fields of the display-mode change.
constexpr int DISP_CHANGE_SUCCESSFUL = 0;
constexpr int DISP_CHANGE_FAILED = -1;
constexpr unsigned DM_BITSPERPEL = 0x00040000;
constexpr unsigned DM_PELSWIDTH = 0x00080000;
constexpr unsigned DM_PELSHEIGHT = 0x00100000;
constexpr unsigned CDS_FULLSCREEN = 0x00000004;

// The button a message box was closed with (boxes have only OK).
constexpr int IDOK = 1;

struct WindowRecord;
using WindowHandle = WindowRecord*;

// The procedure of a window class: called for every message dispatched or sent to one of its windows.
using WindowProcedure = long (*)(WindowHandle window, unsigned message, std::uintptr_t wParam,
                                 std::intptr_t lParam);

struct WindowMessage {
    WindowHandle window;  // null for WM_QUIT
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

struct WindowClass {
    const char* className;
    WindowProcedure procedure;
};

enum class MessageBoxIcon { Error, Exclamation, Information };

// A display mode request; Fields says which of the values are set.
struct DisplayMode {
    unsigned Size;  // 148, the size of the record the program fills
    unsigned Fields;
    unsigned BitsPerPel;
    unsigned PelsWidth;
    unsigned PelsHeight;
};

// One window. Handles stay valid (marked Destroyed) until the window system is deleted.
struct WindowRecord {
    std::string ClassName;
    std::string Caption;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // The size the window was made for; the backend may give it another (the screen's, or one that fits there).
    int AskedWidth = 0;
    int AskedHeight = 0;
    bool Visible = false;
    bool Destroyed = false;
    WindowProcedure Procedure = nullptr;
    void* UserData = nullptr;  // free for the window's owner
    void* Native = nullptr;    // the backend's window (SDL_Window* for the SDL backend)
};

// A message box that was shown, as the null backend records it.
struct ShownMessageBox {
    WindowHandle owner;
    std::string caption;
    std::string text;
    MessageBoxIcon icon;
};

// A display-mode change that was asked for.
struct DisplayModeRequest {
    bool hasMode;  // false for the return to the desktop mode (no mode given)
    DisplayMode mode;
    unsigned flags;
    int result;
};

// The window services; the bookkeeping (classes, windows, queue, cursor count, requests) is shared here and
// the backends do the native work.
class WindowSystem {
public:
    virtual ~WindowSystem();

    // Registers a class by name; false when the backend can make no windows or the name is null, empty or
    // already registered.
    bool RegisterClass(const WindowClass& windowClass);
    // A new hidden window of a registered class with the caption and the rectangle (a backend may keep it within
    // the screen; the record holds the rectangle it was made with); null when the class is unknown or the
    // backend fails.
    WindowHandle CreateWindow(const char* className, const char* caption, int left, int top, int width,
                              int height);
    // Shows the window; false for a null or destroyed handle.
    bool ShowWindow(WindowHandle window);
    // Nothing to paint here; false for a null or destroyed handle.
    bool UpdateWindow(WindowHandle window);
    // Sends WM_DESTROY to the window's procedure, then removes the window and its queued messages; false for
    // a null or already destroyed handle.
    bool DestroyWindow(WindowHandle window);

    // Takes the oldest queued message (after gathering the backend's pending events); false when none.
    // At most one message is taken per call.
    bool PeekMessage(WindowMessage* out);
    // Queues a message for a live window; false for a null or destroyed handle.
    bool PostMessage(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // Queues WM_QUIT with the exit code in wParam.
    void PostQuitMessage(int exitCode);
    // What closing the window from outside does: queues WM_CLOSE, unless one is already waiting.
    void RequestClose(WindowHandle window);
    // Nothing to translate (keys are read by the input services).
    void TranslateMessage(const WindowMessage& message);
    // Calls the procedure of the message's window; 0 for WM_QUIT and messages of destroyed windows.
    long DispatchMessage(const WindowMessage& message);
    // The default handling: WM_CLOSE destroys the window; every message gives 0.
    long DefWindowProc(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    // Shows a box with an OK button (owner may be null); returns IDOK.
    int MessageBox(WindowHandle owner, const char* text, const char* caption, MessageBoxIcon icon);
    // Adds 1 (show) or -1 (hide) to the cursor count and returns the new count; the cursor is visible while
    // the count is 0 or more (it starts at 0).
    int ShowCursor(bool show);
    int CursorCount() const { return cursorCount; }
    // Switches the display mode (null: back to the desktop mode); DISP_CHANGE_SUCCESSFUL or
    // DISP_CHANGE_FAILED. A successful change with CDS_FULLSCREEN makes later windows full screen.
    int ChangeDisplaySettings(const DisplayMode* mode, unsigned flags);
    bool FullScreen() const { return fullScreen; }

    // The first window not yet destroyed; null when there is none.
    WindowHandle MainWindow() const;
    const std::vector<DisplayModeRequest>& DisplayRequests() const { return displayRequests; }
    std::size_t QueuedMessages() const { return queue.size(); }

protected:
    // True when the backend can make windows at all.
    virtual bool CanCreateWindows() = 0;
    virtual bool CreateNative(WindowRecord& window) = 0;
    virtual void ShowNative(WindowRecord& window) = 0;
    virtual void DestroyNative(WindowRecord& window) = 0;
    // Moves the backend's pending events into the queue.
    virtual void PumpEvents() = 0;
    virtual void ShowBox(WindowHandle owner, const char* text, const char* caption, MessageBoxIcon icon) = 0;
    virtual void ApplyCursor(bool visible) = 0;
    // False when the mode cannot be set.
    virtual bool ApplyDisplayMode(const DisplayMode* mode, unsigned flags) = 0;

    // Every window made so far, destroyed ones included.
    const std::vector<std::unique_ptr<WindowRecord>>& Windows() const { return windows; }

private:
    struct RegisteredClass {
        std::string name;
        WindowProcedure procedure;
    };
    const RegisteredClass* FindClass(const char* name) const;

    std::vector<RegisteredClass> classes;
    std::vector<std::unique_ptr<WindowRecord>> windows;
    std::deque<WindowMessage> queue;
    std::vector<DisplayModeRequest> displayRequests;
    int cursorCount = 0;
    bool fullScreen = false;
};

// A real window through SDL2 (an OpenGL-capable borderless window; one that is not full screen is kept within the
// usable area of its screen, the largest of its shape that fits when it is larger, and a full-screen one covers
// its whole screen). Registration fails when there is no display to show it on.
std::unique_ptr<WindowSystem> CreateSdlWindowSystem();
// A window system that shows nothing and records everything, for tests (see platform/null/NullWindow.h).
std::unique_ptr<WindowSystem> CreateNullWindowSystem();
