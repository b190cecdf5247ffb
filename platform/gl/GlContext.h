// The OpenGL context of the GL device: made on an SDL window (created with SDL_WINDOW_OPENGL), an OpenGL 2.1
// or later compatibility context, with its entry points, its strings and the swap interval.
#pragma once

#include "platform/gl/GlApi.h"
#include "platform/sdl/X11Refresh.h"

#include <SDL2/SDL.h>
#include <string>

class GlContext
{
public:
    GlContext() = default;
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    ~GlContext();

    // Makes the context on the window and makes it current; false (with FailureText saying why) when the
    // window is null, SDL cannot make an OpenGL context on it, the version is below 2.1 or framebuffer
    // objects are missing.
    bool Create(SDL_Window* window);
    void Destroy();
    bool IsCreated() const { return Context != nullptr; }

    // Makes the context current on this thread again; false when SDL refuses or the window is gone.
    bool MakeCurrent();
    // False once the window the context was made on has been destroyed, by us or by another program (the
    // context then draws nowhere).
    bool WindowAlive() const;
    // Shows the window's back buffer.
    void Swap();
    // 1 waits for the vertical retrace, 0 presents at once; false when the driver refuses the interval.
    bool SetSwapInterval(int interval);
    // The window's drawable size in pixels as the window system has it (0 x 0 without a window).
    void DrawableSize(int* width, int* height) const;
    // The refresh rate in Hz the window is shown at; 0 when it cannot be known. On X11 the rate of the mode of
    // the CRTC that shows most of the window, as the server's RandR has it now (asked again at most once a second,
    // and at once when the window goes to another display); otherwise, or where RandR gives none, SDL's: the
    // window's own full-screen mode's when it has one, else its display's current mode's as SDL read it.
    int RefreshRate() const;

    const GlApi& Api() const { return Functions; }
    // For turning features off before a device is made on the context.
    GlApi& EditableApi() { return Functions; }
    const std::string& Vendor() const { return VendorText; }
    const std::string& Renderer() const { return RendererText; }
    const std::string& Version() const { return VersionText; }
    int MajorVersion() const { return Major; }
    int MinorVersion() const { return Minor; }
    // Why the last Create failed ("" after a success).
    const std::string& FailureText() const { return Failure; }
    SDL_Window* Window() const { return Owner; }

private:
    bool Fail(const std::string& why);

    SDL_Window* Owner = nullptr;
    Uint32 OwnerId = 0;
    // What the X server said of the rate, kept for a while.
    mutable X11Refresh ServerRefresh;
    SDL_GLContext Context = nullptr;
    GlApi Functions;
    std::string VendorText, RendererText, VersionText, Failure;
    int Major = 0, Minor = 0;
};
