// SDL2 windows: creation with SDL_WINDOW_OPENGL and no border, within the screen's usable area (and again when the
// screen changes), close events (and a window destroyed from outside, and SIGTERM, SIGINT and SIGHUP) turned into
// WM_CLOSE through the shared event pump, message boxes (a signal ends them too), cursor, display mode.
#include "platform/sdl/SdlWindow.h"

#include "platform/FileSystem.h"
#include "platform/HangUpSignal.h"
#include "platform/sdl/BoxSignals.h"
#include "platform/sdl/SdlEvents.h"
#include "platform/sdl/X11Screen.h"
#include "platform/sdl/X11Windows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

SdlWindow::SdlWindow()
{
    videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!videoReady)
        std::fprintf(stderr, "SDL video could not be started: %s\n", SDL_GetError());
    const char* boxes = std::getenv("BRUMWICK_MESSAGE_BOXES");
    boxesToStderr = boxes != nullptr && std::strcmp(boxes, "stderr") == 0;
    if (videoReady) {
        // The X server's own events tell when a window is destroyed by another program.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        // SDL's event subsystem asks for a quit on SIGTERM and SIGINT from now on; a SIGHUP asks for the same
        // (the pump turns it into SDL's quit event).
        HangUpSignal::Catch();
    }
    SdlEvents::AddListener(&SdlWindow::OnEvent, this);
}

SdlWindow::~SdlWindow()
{
    SdlEvents::RemoveListener(&SdlWindow::OnEvent, this);
    for (const auto& window : Windows()) {
        if (!window->Destroyed && window->Native != nullptr) {
            SDL_DestroyWindow(static_cast<SDL_Window*>(window->Native));
            X11Windows::Forget(static_cast<SDL_Window*>(window->Native));
            window->Native = nullptr;
            window->Destroyed = true;
        }
    }
    if (videoReady) {
        SDL_ShowCursor(SDL_ENABLE);
        X11Windows::QuitVideo();
        HangUpSignal::Release();
    }
    // The last SDL user releases what SDL itself holds (its system bus connection among them).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
        SDL_Quit();
}

SDL_Window* SdlWindow::Handle() const
{
    return Handle(MainWindow());
}

SDL_Window* SdlWindow::Handle(WindowHandle window)
{
    if (window == nullptr || window->Destroyed)
        return nullptr;
    return static_cast<SDL_Window*>(window->Native);
}

namespace {

// How thin a fitted window may get: one of the picture's shape that would be thinner on a side is held at this
// there (where the area allows), the picture stretched into it.
const int kMinFittedWidth = 320;
const int kMinFittedHeight = 240;

// The display the point is on; the first one when it is on none.
int DisplayAt(int x, int y)
{
    const SDL_Point corner = {x, y};
    return std::max(SDL_GetPointDisplayIndex(&corner), 0);
}

// Keeps the rectangle of a window within the usable area of a display (the display without the desktop's
// panels): a window larger than the area becomes the largest of the same shape that fits, though never thinner
// than 320 x 240 where the area is larger; one that fits keeps its size. Either is moved onto the area where it
// lies partly outside it. Nothing changes when the area is empty.
void FitInto(const SDL_Rect& area, int* left, int* top, int* width, int* height)
{
    if (area.w <= 0 || area.h <= 0)
        return;
    if (*width > area.w || *height > area.h) {
        const long long w = *width;
        const long long h = *height;
        // The side that is too long by the larger factor gives the scale; the other is rounded to the nearest.
        if (w * area.h >= h * area.w) {
            *height = std::max(std::min(kMinFittedHeight, area.h), static_cast<int>((h * area.w + w / 2) / w));
            *width = area.w;
        } else {
            *width = std::max(std::min(kMinFittedWidth, area.w), static_cast<int>((w * area.h + h / 2) / h));
            *height = area.h;
        }
    }
    *left = std::min(std::max(*left, area.x), area.x + area.w - *width);
    *top = std::min(std::max(*top, area.y), area.y + area.h - *height);
}

// Keeps the rectangle of a window within the usable area of the display its top left corner is on, where the
// desktop tells its panels (on X11 its work area). Nothing changes when the area cannot be had.
void FitIntoUsableArea(int* left, int* top, int* width, int* height)
{
    SDL_Rect area = {};
    if (SDL_GetDisplayUsableBounds(DisplayAt(*left, *top), &area) != 0)
        return;
    FitInto(area, left, top, width, height);
}

// A full-screen window covers the whole of the display, whatever size it was asked for: the desktop's mode is
// never changed, so that is the size the screen has. Nothing changes when the bounds are empty.
void Cover(const SDL_Rect& bounds, int* left, int* top, int* width, int* height)
{
    if (bounds.w <= 0 || bounds.h <= 0)
        return;
    *left = bounds.x;
    *top = bounds.y;
    *width = bounds.w;
    *height = bounds.h;
}

// A full-screen window covers the display its top left corner is on. Nothing changes when the display's bounds
// cannot be had.
void CoverDisplay(int* left, int* top, int* width, int* height)
{
    SDL_Rect bounds = {};
    if (SDL_GetDisplayBounds(DisplayAt(*left, *top), &bounds) != 0)
        return;
    Cover(bounds, left, top, width, height);
}

} // namespace

bool SdlWindow::CreateNative(WindowRecord& window)
{
    if (!videoReady)
        return false;
    // The class name becomes the X11 window class, where the desktop shows it.
    SDL_SetHint("SDL_VIDEO_X11_WMCLASS", window.ClassName.c_str());
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    if (FullScreen())
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int left = window.Left;
    int top = window.Top;
    int width = window.Width > 0 ? window.Width : 1;
    int height = window.Height > 0 ? window.Height : 1;
    // A window larger than the screen would hide its own lower and right parts (the options' Ok among them);
    // the device's picture keeps its size and is scaled into the window. Without a window manager nobody else
    // makes a full-screen window the screen's size.
    if (FullScreen())
        CoverDisplay(&left, &top, &width, &height);
    else
        FitIntoUsableArea(&left, &top, &width, &height);
    const std::string caption = FileSystem::Windows1252ToUtf8(window.Caption);
    SDL_Window* native = SDL_CreateWindow(caption.c_str(), left, top, width, height, flags);
    if (native == nullptr) {
        std::fprintf(stderr, "SDL window could not be created: %s\n", SDL_GetError());
        return false;
    }
    window.Left = left;
    window.Top = top;
    window.Width = width;
    window.Height = height;
    window.Native = native;
    X11Windows::Watch(native);
    X11Screen::Watch(native);
    return true;
}

void SdlWindow::ShowNative(WindowRecord& window)
{
    if (window.Native != nullptr) {
        SDL_ShowWindow(static_cast<SDL_Window*>(window.Native));
        SDL_RaiseWindow(static_cast<SDL_Window*>(window.Native));
    }
}

void SdlWindow::DestroyNative(WindowRecord& window)
{
    if (window.Native != nullptr) {
        SDL_DestroyWindow(static_cast<SDL_Window*>(window.Native));
        X11Windows::Forget(static_cast<SDL_Window*>(window.Native));
    }
    window.Native = nullptr;
}

void SdlWindow::PumpEvents()
{
    SdlEvents::Pump();
    if (X11Screen::TakeChange())
        FollowScreen();
    // A window destroyed by another program closes as if its close button was pressed.
    for (const auto& window : Windows())
        if (!window->Destroyed && window->Native != nullptr &&
            X11Windows::Gone(static_cast<SDL_Window*>(window->Native)))
            RequestClose(window.get());
}

void SdlWindow::FollowScreen()
{
    // The screen's size or monitors or the desktop's panels changed: each window is placed as it would be made
    // now, from what the server says (SDL keeps the displays it found at the start). A full-screen window covers
    // its monitor at its new size; another one is fitted from the size it was asked for into the usable area,
    // and stays as it is where that changes nothing.
    for (const auto& each : Windows()) {
        WindowRecord& window = *each;
        SDL_Window* native = static_cast<SDL_Window*>(window.Native);
        X11Screen::Placement placement = {};
        if (window.Destroyed || native == nullptr || X11Windows::Gone(native) || !X11Screen::Read(native, &placement))
            continue;
        const bool fullScreen = (SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN) != 0;
        // Where the desktop's panels leave no usable area, the window stays as it is (as it would be made).
        const SDL_Rect& area = fullScreen ? placement.monitor : placement.usable;
        if (area.w <= 0 || area.h <= 0)
            continue;
        int left = placement.window.x;
        int top = placement.window.y;
        int width = std::max(window.AskedWidth, 1);
        int height = std::max(window.AskedHeight, 1);
        if (fullScreen)
            Cover(area, &left, &top, &width, &height);
        else
            FitInto(area, &left, &top, &width, &height);
        if (left == placement.window.x && top == placement.window.y && width == placement.window.w &&
            height == placement.window.h)
            continue;
        // SDL does not size a full-screen window (it holds it at the display's size SDL knows): that one is sized
        // on the server. Another one SDL sizes, with the limits it gives a window manager (the player cannot
        // resize the window, so its limits are its size).
        if (fullScreen) {
            X11Screen::MoveResize(native, SDL_Rect{left, top, width, height});
        } else {
            SDL_SetWindowSize(native, width, height);
            SDL_SetWindowPosition(native, left, top);
        }
        window.Left = left;
        window.Top = top;
        window.Width = width;
        window.Height = height;
    }
}

void SdlWindow::OnEvent(const SDL_Event& event, void* user)
{
    SdlWindow* self = static_cast<SdlWindow*>(user);
    if (event.type == SDL_SYSWMEVENT) {
        X11Windows::HandleEvent(event);
    } else if (event.type == SDL_QUIT) {
        self->RequestClose(self->MainWindow());
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
        self->RequestClose(self->FindWindow(event.window.windowID));
    }
}

WindowHandle SdlWindow::FindWindow(Uint32 windowId) const
{
    SDL_Window* native = SDL_GetWindowFromID(windowId);
    if (native == nullptr)
        return nullptr;
    for (const auto& window : Windows())
        if (!window->Destroyed && window->Native == native)
            return window.get();
    return nullptr;
}

void SdlWindow::ShowBox(WindowHandle owner, const char* text, const char* caption, MessageBoxIcon icon)
{
    const std::string utf8Caption = FileSystem::Windows1252ToUtf8(caption);
    const std::string utf8Text = FileSystem::Windows1252ToUtf8(text);
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == MessageBoxIcon::Error)
        flags = SDL_MESSAGEBOX_ERROR;
    else if (icon == MessageBoxIcon::Exclamation)
        flags = SDL_MESSAGEBOX_WARNING;
    if (!boxesToStderr && videoReady) {
        bool shown = false;
        {
            // SIGTERM, SIGINT and SIGHUP end the box as OK does.
            BoxSignals signals(utf8Caption);
            shown = SDL_ShowSimpleMessageBox(flags, utf8Caption.c_str(), utf8Text.c_str(), Handle(owner)) == 0;
        }
        if (shown)
            return;
    }
    std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
}

void SdlWindow::ApplyCursor(bool visible)
{
    if (videoReady)
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

bool SdlWindow::ApplyDisplayMode(const DisplayMode* mode, unsigned)
{
    // Full screen is a borderless window of the desktop's size: the desktop mode itself is never changed.
    if (!videoReady)
        return false;
    if (mode == nullptr)
        return true;
    if ((mode->Fields & DM_PELSWIDTH) != 0 && mode->PelsWidth == 0)
        return false;
    if ((mode->Fields & DM_PELSHEIGHT) != 0 && mode->PelsHeight == 0)
        return false;
    return SDL_GetNumVideoDisplays() > 0;
}

std::unique_ptr<WindowSystem> CreateSdlWindowSystem()
{
    return std::make_unique<SdlWindow>();
}
