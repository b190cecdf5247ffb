// The watched windows with their X ids, the X error handler that lets errors about them pass (marking a
// window gone when the server calls it a bad window or drawable), destroy notices and the real window size.
#include "platform/sdl/X11Windows.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstring>

namespace {

constexpr int kMaxWatched = 32;

struct Watched
{
    SDL_Window* sdl;      // null once forgotten: errors about its id still pass, late as they may come
    Display* display;
    unsigned long id;
    bool gone;
    bool used;
};

Watched watched[kMaxWatched];
int nextEntry = 0;
XErrorHandler previousHandler = nullptr;
bool inHandler = false;
Display* currentDisplay = nullptr;  // the connection of the windows watched last

Watched* FindWindow(SDL_Window* window)
{
    if (window == nullptr)
        return nullptr;
    for (Watched& entry : watched)
        if (entry.used && entry.sdl == window)
            return &entry;
    return nullptr;
}

// The live entry of the id first, else a forgotten one.
Watched* FindId(Display* display, unsigned long id)
{
    Watched* forgotten = nullptr;
    for (Watched& entry : watched) {
        if (!entry.used || entry.display != display || entry.id != id)
            continue;
        if (entry.sdl != nullptr)
            return &entry;
        forgotten = &entry;
    }
    return forgotten;
}

bool WatchedDisplay(Display* display)
{
    for (const Watched& entry : watched)
        if (entry.used && entry.display == display)
            return true;
    return false;
}

int OnXError(Display* display, XErrorEvent* error)
{
    if (Watched* entry = FindId(display, error->resourceid)) {
        // The window went away under us (or is going): nothing to end the program for.
        if (error->error_code == BadWindow || error->error_code == BadDrawable)
            entry->gone = true;
        return 0;
    }
    // The only windows on a connection of ours are our own windows and their drawables: a bad window or
    // drawable there is one that vanished, whatever id SDL's own calls about it name (its event handling asks
    // X_TranslateCoords about ids left over from it). The next look at the window finds it gone.
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && WatchedDisplay(display))
        return 0;
    if (inHandler || previousHandler == nullptr)
        return 0;
    inHandler = true;
    const int result = previousHandler(display, error);
    inHandler = false;
    return result;
}

bool VideoOnX11()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

} // namespace

void X11Windows::Watch(SDL_Window* window)
{
    if (window == nullptr || !VideoOnX11())
        return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return;
    // SDL may hand out the address of a window destroyed earlier: the old entry goes.
    if (Watched* old = FindWindow(window))
        old->sdl = nullptr;
    // A new connection may get the ids of a closed one: entries left from it go.
    const unsigned long id = static_cast<unsigned long>(info.info.x11.window);
    for (Watched& stale : watched)
        if (stale.used && stale.display == info.info.x11.display && stale.id == id)
            stale.used = false;
    Watched& entry = watched[nextEntry];
    nextEntry = (nextEntry + 1) % kMaxWatched;
    entry = Watched{window, info.info.x11.display, id, false, true};
    currentDisplay = info.info.x11.display;
    const XErrorHandler old = XSetErrorHandler(&OnXError);
    if (old != &OnXError)
        previousHandler = old;
}

void X11Windows::Forget(SDL_Window* window)
{
    Watched* entry = FindWindow(window);
    if (entry == nullptr)
        return;
    if (VideoOnX11() && entry->display == currentDisplay)
        XSync(entry->display, False);
    entry->sdl = nullptr;
}

bool X11Windows::Gone(SDL_Window* window)
{
    const Watched* entry = FindWindow(window);
    return entry != nullptr && entry->gone;
}

void X11Windows::HandleEvent(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type != DestroyNotify)
        return;
    if (Watched* entry = FindId(x.xdestroywindow.display, static_cast<unsigned long>(x.xdestroywindow.window)))
        entry->gone = true;
}

bool X11Windows::RealSize(SDL_Window* window, int* width, int* height)
{
    Watched* entry = FindWindow(window);
    if (entry == nullptr || entry->gone || !VideoOnX11() || entry->display != currentDisplay)
        return false;
    ::Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int w = 0;
    unsigned int h = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    // A window destroyed by another client fails here (the handler marks it gone) instead of in the driver.
    if (XGetGeometry(entry->display, static_cast<::Window>(entry->id), &root, &x, &y, &w, &h, &border, &depth) == 0 ||
        entry->gone)
        return false;
    if (width != nullptr)
        *width = static_cast<int>(w);
    if (height != nullptr)
        *height = static_cast<int>(h);
    return true;
}

void X11Windows::Sync()
{
    if (currentDisplay != nullptr && VideoOnX11())
        XSync(currentDisplay, False);
}

void X11Windows::VideoClosing()
{
    Sync();
    for (Watched& entry : watched)
        entry.sdl = nullptr;
    currentDisplay = nullptr;
}
