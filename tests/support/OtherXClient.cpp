// A second X connection that destroys, reads, finds, focuses or sends input to windows of the program's, found
// through SDL's window info or by their names.
#include "tests/support/OtherXClient.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace {

// The X window of the SDL window; 0 when it has none.
::Window NativeWindow(SDL_Window* window) {
    if (window == nullptr)
        return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

// The connection that keeps redirects and covering windows alive: they end with the client that made them.
Display* Lasting() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

// A window that goes while it is looked at is nothing to end the test for.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// The window or one below it whose name is the text; 0 when none.
::Window FindNamed(Display* display, ::Window window, const std::string& name) {
    char* windowName = nullptr;
    if (XFetchName(display, window, &windowName) != 0 && windowName != nullptr) {
        const bool found = name == windowName;
        XFree(windowName);
        if (found)
            return window;
    }
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    ::Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = FindNamed(display, children[i], name);
    if (children != nullptr)
        XFree(children);
    return found;
}

} // namespace

unsigned long OtherXClient::XWindowOf(SDL_Window* window) {
    return NativeWindow(window);
}

unsigned long OtherXClient::FindWindowNamed(const std::string& name) {
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr)
        return 0;
    XErrorHandler previous = XSetErrorHandler(&IgnoreErrors);
    const ::Window found = FindNamed(other, DefaultRootWindow(other), name);
    XSync(other, False);
    XSetErrorHandler(previous);
    XCloseDisplay(other);
    return found;
}

bool OtherXClient::GiveFocus(unsigned long window) {
    Display* display = Lasting();
    if (display == nullptr || window == 0)
        return false;
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    return true;
}

unsigned long OtherXClient::TakeFocus() {
    static ::Window own = 0;
    Display* display = Lasting();
    if (display == nullptr)
        return 0;
    if (own == 0) {
        XSetWindowAttributes attributes = {};
        attributes.override_redirect = True;
        own = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(display, own);
        XSync(display, False);
    }
    return GiveFocus(own) ? own : 0;
}

bool OtherXClient::SendKey(unsigned long window, const char* key, bool down) {
    Display* display = Lasting();
    const KeySym symbol = key != nullptr ? XStringToKeysym(key) : NoSymbol;
    if (display == nullptr || window == 0 || symbol == NoSymbol)
        return false;
    XEvent event = {};
    event.xkey.type = down ? KeyPress : KeyRelease;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(display, symbol);
    const Status sent = XSendEvent(display, window, True, down ? KeyPressMask : KeyReleaseMask, &event);
    XSync(display, False);
    return sent != 0;
}

bool OtherXClient::SendButton(unsigned long window, int button, bool down) {
    Display* display = Lasting();
    if (display == nullptr || window == 0)
        return false;
    XEvent event = {};
    event.xbutton.type = down ? ButtonPress : ButtonRelease;
    event.xbutton.display = display;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(display);
    event.xbutton.time = CurrentTime;
    event.xbutton.same_screen = True;
    event.xbutton.button = static_cast<unsigned int>(button);
    event.xbutton.x = 10;
    event.xbutton.y = 10;
    const Status sent = XSendEvent(display, window, True, down ? ButtonPressMask : ButtonReleaseMask, &event);
    XSync(display, False);
    return sent != 0;
}

bool OtherXClient::KeepContents(SDL_Window* window) {
    const ::Window id = NativeWindow(window);
    Display* display = Lasting();
    int event = 0, error = 0;
    if (id == 0 || display == nullptr || !XCompositeQueryExtension(display, &event, &error))
        return false;
    XCompositeRedirectWindow(display, id, CompositeRedirectAutomatic);
    XSync(display, False);
    return true;
}

bool OtherXClient::CoverScreen(int x, int y, int width, int height) {
    Display* display = Lasting();
    if (display == nullptr)
        return false;
    XSetWindowAttributes attributes = {};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x808080u;
    const ::Window cover = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                         static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                         CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    return true;
}

bool OtherXClient::DestroyWindow(SDL_Window* window) {
    const ::Window id = NativeWindow(window);
    if (id == 0)
        return false;
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr)
        return false;
    XDestroyWindow(other, id);
    XSync(other, False);
    XCloseDisplay(other);
    return true;
}

bool OtherXClient::ReadWindow(SDL_Window* window, std::vector<std::uint32_t>* pixels, int* width, int* height) {
    const ::Window id = NativeWindow(window);
    if (id == 0 || pixels == nullptr)
        return false;
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr)
        return false;
    bool read = false;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (XGetGeometry(other, id, &root, &x, &y, &w, &h, &border, &depth) != 0 && w > 0 && h > 0) {
        XImage* image = XGetImage(other, id, 0, 0, w, h, AllPlanes, ZPixmap);
        if (image != nullptr) {
            pixels->assign(static_cast<std::size_t>(w) * h, 0);
            for (unsigned int row = 0; row < h; ++row)
                for (unsigned int column = 0; column < w; ++column)
                    (*pixels)[static_cast<std::size_t>(row) * w + column] =
                        0xFF000000u | static_cast<std::uint32_t>(XGetPixel(image, static_cast<int>(column),
                                                                           static_cast<int>(row)) & 0xFFFFFFu);
            XDestroyImage(image);
            read = true;
        }
    }
    XCloseDisplay(other);
    if (read) {
        if (width != nullptr)
            *width = static_cast<int>(w);
        if (height != nullptr)
            *height = static_cast<int>(h);
    }
    return read;
}
