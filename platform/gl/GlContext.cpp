// The OpenGL context on an SDL window: a 2.1 compatibility request (drivers give a later compatibility
// version where they have one), the entry points and the driver's strings.
#include "platform/gl/GlContext.h"

#include "platform/sdl/X11Windows.h"

#include <cstdio>

namespace
{
std::string GlString(GLenum name)
{
    const char* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}
}

GlContext::~GlContext()
{
    Destroy();
}

bool GlContext::Fail(const std::string& why)
{
    Failure = why;
    Destroy();
    Failure = why;
    return false;
}

bool GlContext::Create(SDL_Window* window)
{
    Destroy();
    Failure.clear();
    if (!window)
        return Fail("no window to draw on");
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
        return Fail("the window was not made for OpenGL");

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Context = SDL_GL_CreateContext(window);
    if (!Context)
        return Fail(std::string("SDL could not make an OpenGL context: ") + SDL_GetError());
    Owner = window;
    OwnerId = SDL_GetWindowID(window);
    if (SDL_GL_MakeCurrent(window, Context) != 0)
        return Fail(std::string("SDL could not make the OpenGL context current: ") + SDL_GetError());

    VendorText = GlString(GL_VENDOR);
    RendererText = GlString(GL_RENDERER);
    VersionText = GlString(GL_VERSION);
    if (std::sscanf(VersionText.c_str(), "%d.%d", &Major, &Minor) != 2)
        Major = Minor = 0;
    if (Major < 2 || (Major == 2 && Minor < 1))
        return Fail("OpenGL 2.1 or later is needed, the driver offers \"" + VersionText + "\"");

    const char* why = nullptr;
    if (!Functions.Load(&why))
        return Fail(why ? why : "OpenGL entry points are missing");
    return true;
}

void GlContext::Destroy()
{
    if (Context)
    {
        if (SDL_GL_GetCurrentContext() == Context && WindowAlive())
            SDL_GL_MakeCurrent(Owner, nullptr);
        SDL_GL_DeleteContext(Context);
        // Errors about a window that went away under the context arrive now, while they are still let pass.
        X11Windows::Sync();
    }
    Context = nullptr;
    Owner = nullptr;
    OwnerId = 0;
    ServerRefresh = X11Refresh();
    Functions = GlApi();
    VendorText.clear();
    RendererText.clear();
    VersionText.clear();
    Major = Minor = 0;
}

bool GlContext::WindowAlive() const
{
    // A destroyed window's pointer must not reach SDL again; its id no longer finds it. A window destroyed
    // by another program is still SDL's, but its drawable is gone.
    return Owner && OwnerId != 0 && SDL_GetWindowFromID(OwnerId) == Owner && !X11Windows::Gone(Owner);
}

bool GlContext::MakeCurrent()
{
    if (!Context || !WindowAlive())
        return false;
    if (SDL_GL_GetCurrentContext() == Context && SDL_GL_GetCurrentWindow() == Owner)
        return true;
    return SDL_GL_MakeCurrent(Owner, Context) == 0;
}

void GlContext::Swap()
{
    if (Context && WindowAlive())
        SDL_GL_SwapWindow(Owner);
}

bool GlContext::SetSwapInterval(int interval)
{
    return MakeCurrent() && SDL_GL_SetSwapInterval(interval) == 0;
}

void GlContext::DrawableSize(int* width, int* height) const
{
    int w = 0, h = 0;
    // The X server knows the real size: a full-screen window without a window manager keeps the size it was
    // made with while SDL reports the desktop's.
    if (WindowAlive() && !X11Windows::RealSize(Owner, &w, &h) && WindowAlive())
        SDL_GL_GetDrawableSize(Owner, &w, &h);
    if (width)
        *width = w;
    if (height)
        *height = h;
}

int GlContext::RefreshRate() const
{
    if (!WindowAlive())
        return 0;
    // SDL fills in the display modes once, when video starts, and has 0 where the mode has no timings.
    const int server = ServerRefresh.Rate(Owner, SDL_GetTicks64());
    if (server > 0)
        return server;
    SDL_DisplayMode mode = {};
    // A window in a full-screen mode of its own is shown at that mode's rate. Every other window (a full-screen
    // window the size of the desktop too) is shown at the rate of its display's current mode; SDL's display
    // mode of such a window is the full-screen mode nearest its size, in which it is not shown.
    if ((SDL_GetWindowFlags(Owner) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN &&
        SDL_GetWindowDisplayMode(Owner, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    const int display = SDL_GetWindowDisplayIndex(Owner);
    if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 0;
}
