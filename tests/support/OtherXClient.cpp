// A second X connection that destroys or reads a window of the program's, found through SDL's window info.
#include "tests/support/OtherXClient.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace {

// The X window of the SDL window; 0 when it has none.
::Window XWindowOf(SDL_Window* window) {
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

} // namespace

bool OtherXClient::KeepContents(SDL_Window* window) {
    const ::Window id = XWindowOf(window);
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
    const ::Window id = XWindowOf(window);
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
    const ::Window id = XWindowOf(window);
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
