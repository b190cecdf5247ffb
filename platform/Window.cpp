// The shared bookkeeping of the window services: classes, windows, the message queue, the cursor count and
// the display-mode requests. Backends add the native window, events, boxes and cursor.
#include "platform/Window.h"

#include <algorithm>

WindowSystem::~WindowSystem() = default;

bool WindowSystem::RegisterClass(const WindowClass& windowClass)
{
    // A backend that can make no windows refuses every class, so CreateWindow later finds no class
    // and returns null.
    if (windowClass.className == nullptr || windowClass.className[0] == '\0' || !CanCreateWindows())
        return false;
    if (FindClass(windowClass.className) != nullptr)
        return false;
    classes.push_back({windowClass.className, windowClass.procedure});
    return true;
}

const WindowSystem::RegisteredClass* WindowSystem::FindClass(const char* name) const
{
    for (const RegisteredClass& registered : classes)
        if (registered.name == name)
            return &registered;
    return nullptr;
}

WindowHandle WindowSystem::CreateWindow(const char* className, const char* caption, int left, int top,
                                        int width, int height)
{
    // A null name is stopped here because FindClass compares by text.
    const RegisteredClass* known = className != nullptr ? FindClass(className) : nullptr;
    if (known == nullptr)
        return nullptr;
    auto window = std::make_unique<WindowRecord>();
    window->ClassName = className;
    window->Caption = caption != nullptr ? caption : "";
    window->Left = left;
    window->Top = top;
    window->Width = width;
    window->Height = height;
    // Kept apart from Width and Height, which CreateNative may change to fit the screen.
    window->AskedWidth = width;
    window->AskedHeight = height;
    window->Procedure = known->procedure;
    // On failure the record is freed with the unique_ptr and never listed.
    if (!CreateNative(*window))
        return nullptr;
    windows.push_back(std::move(window));
    return windows.back().get();
}

bool WindowSystem::ShowWindow(WindowHandle window)
{
    if (window == nullptr || window->Destroyed)
        return false;
    window->Visible = true;
    ShowNative(*window);
    return true;
}

bool WindowSystem::UpdateWindow(WindowHandle window)
{
    return window != nullptr && !window->Destroyed;
}

bool WindowSystem::DestroyWindow(WindowHandle window)
{
    if (window == nullptr || window->Destroyed)
        return false;
    if (window->Procedure != nullptr)
        window->Procedure(window, WM_DESTROY, 0, 0);
    // The procedure may itself call DestroyWindow; that nested call has already done the native
    // teardown and cleared the queue, so neither is done twice.
    if (window->Destroyed)  // the procedure destroyed it itself
        return true;
    DestroyNative(*window);
    window->Destroyed = true;
    window->Visible = false;
    // Drops the window's pending messages so PeekMessage never returns them; WM_QUIT carries a
    // null window and stays.
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [window](const WindowMessage& message) { return message.window == window; }),
                queue.end());
    return true;
}

bool WindowSystem::PeekMessage(WindowMessage* out)
{
    // The backend's events are gathered on every call, before the oldest message is taken, so
    // messages come out in the order they were queued.
    PumpEvents();
    if (queue.empty())
        return false;
    *out = queue.front();
    queue.pop_front();
    return true;
}

bool WindowSystem::PostMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                               std::intptr_t lParam)
{
    if (window == nullptr || window->Destroyed)
        return false;
    queue.push_back({window, message, wParam, lParam});
    return true;
}

void WindowSystem::PostQuitMessage(int exitCode)
{
    // Queued behind any pending messages, not ahead of them.
    queue.push_back({nullptr, WM_QUIT, static_cast<std::uintptr_t>(exitCode), 0});
}

void WindowSystem::RequestClose(WindowHandle window)
{
    if (window == nullptr || window->Destroyed)
        return;
    // Several close requests before the loop runs yield one WM_CLOSE.
    for (const WindowMessage& message : queue)
        if (message.window == window && message.message == WM_CLOSE)
            return;
    PostMessage(window, WM_CLOSE, 0, 0);
}

void WindowSystem::TranslateMessage(const WindowMessage&) {}

long WindowSystem::DispatchMessage(const WindowMessage& message)
{
    WindowHandle window = message.window;
    // WM_QUIT has a null window, so it reaches no procedure and gives 0.
    if (window == nullptr || window->Destroyed || window->Procedure == nullptr)
        return 0;
    return window->Procedure(window, message.message, message.wParam, message.lParam);
}

long WindowSystem::DefWindowProc(WindowHandle window, unsigned message, std::uintptr_t, std::intptr_t)
{
    if (message == WM_CLOSE)
        DestroyWindow(window);
    return 0;
}

int WindowSystem::MessageBox(WindowHandle owner, const char* text, const char* caption, MessageBoxIcon icon)
{
    ShowBox(owner, text != nullptr ? text : "", caption != nullptr ? caption : "", icon);
    // IDOK whatever way the box was closed.
    return IDOK;
}

int WindowSystem::ShowCursor(bool show)
{
    // Starting at 0, hide, hide, show gives -1, -2, -1: the cursor stays hidden until a second
    // show brings the count to 0.
    cursorCount += show ? 1 : -1;
    ApplyCursor(cursorCount >= 0);
    return cursorCount;
}

int WindowSystem::ChangeDisplaySettings(const DisplayMode* mode, unsigned flags)
{
    const bool applied = ApplyDisplayMode(mode, flags);
    DisplayModeRequest request = {};
    request.hasMode = mode != nullptr;
    if (mode != nullptr)
        request.mode = *mode;
    request.flags = flags;
    request.result = applied ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
    // Failed requests are recorded too.
    displayRequests.push_back(request);
    if (applied)
        fullScreen = mode != nullptr && (flags & CDS_FULLSCREEN) != 0;
    return request.result;
}

WindowHandle WindowSystem::MainWindow() const
{
    for (const auto& window : windows)
        if (!window->Destroyed)
            return window.get();
    return nullptr;
}
