// A second X connection that destroys, resizes, reads, finds, focuses or sends input to windows of the program's
// (found through SDL's window info or by their names), or makes and destroys one of its own; and the keyboard and
// the pointer of the server itself (keys, motion and buttons through XTest, the key repeat); the screen as a whole
// (read back, its work area told, a panel put on it).
#include "tests/support/OtherXClient.h"
#include "tests/support/XProperty.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The X window of the SDL window; 0 when it has none.
::Window XWindowOf(SDL_Window* window) {
    if (window == nullptr)
        return 0;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's SDL version filled in. A window on any video driver
    // other than X11 also gives 0.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

// The connection that keeps redirects and covering windows alive (they end with the client that made them), to
// the display DISPLAY names, with the window it takes the focus into. A test that moves DISPLAY to an X server of
// its own gets a connection there, and so does the next server on a display whose server has ended; the one before
// is left open, as its server may be gone (closing a broken connection is an error that ends the program), and kept
// among those left.
struct LastingClient {
    // The DISPLAY value this connection was opened for; a different value on a later call opens a
    // new connection.
    std::string name;
    Display* display = nullptr;
    ::Window focusTaker = 0;
    // Connections replaced without being closed; they are only kept here.
    std::vector<Display*> left;
};

// The lasting connection as it is (none made yet, or dropped); never freed, as the connection is never closed.
LastingClient& Client() {
    static LastingClient* client = new LastingClient();
    return *client;
}

LastingClient& LastingConnection() {
    LastingClient& client = Client();
    const char* named = std::getenv("DISPLAY");
    const std::string name = named != nullptr ? named : "";
    // XOpenDisplay(nullptr) follows DISPLAY. When it fails, display stays null and the next call
    // tries again. focusTaker is cleared because that window belonged to the old connection.
    if (client.display == nullptr || client.name != name) {
        if (client.display != nullptr)
            client.left.push_back(client.display);
        client.display = XOpenDisplay(nullptr);
        client.name = name;
        client.focusTaker = 0;
    }
    return client;
}

Display* Lasting() {
    return LastingConnection().display;
}

// A window that goes while it is looked at is nothing to end the test for.
int IgnoreErrors(Display*, XErrorEvent*) {
    // Installed around tree walks so that a BadWindow error from a window destroyed mid-walk does
    // not reach Xlib's default handler, which ends the program.
    return 0;
}

// The window or one below it whose name is the text; 0 when none.
::Window FindNamed(Display* display, ::Window window, const std::string& name) {
    // The name as it is stored (SDL stores UTF-8, which XFetchName does not hand out).
    XTextProperty windowName = {};
    // The stored bytes are compared with nitems as the length, and only for 8-bit data. Xlib
    // allocates the value, so it is freed with XFree whether or not it matched.
    if (XGetWMName(display, window, &windowName) != 0 && windowName.value != nullptr) {
        const bool found = windowName.format == 8 &&
                           name == std::string(reinterpret_cast<const char*>(windowName.value), windowName.nitems);
        XFree(windowName.value);
        if (found)
            return window;
    }
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    // A window that vanished before its children were listed gives 0 for that branch.
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
        return 0;
    ::Window found = 0;
    // Depth-first over the children, stopping at the first match.
    for (unsigned int i = 0; i < count && found == 0; ++i)
        found = FindNamed(display, children[i], name);
    if (children != nullptr)
        XFree(children);
    return found;
}

} // namespace

void OtherXClient::ServerEnded(const std::string& display) {
    LastingClient& client = Client();
    // The connection is only set aside, never closed; the next LastingConnection call opens a new
    // one for the same name.
    if (client.name == display && client.display != nullptr) {
        client.left.push_back(client.display);
        client.display = nullptr;
    }
}

unsigned long OtherXClient::WindowId(SDL_Window* window) {
    return XWindowOf(window);
}

unsigned long OtherXClient::FindWindowNamed(const std::string& name) {
    // Each call opens a fresh connection and closes it. XSync runs before the handler is restored,
    // so errors raised by the walk still arrive while IgnoreErrors is installed; the handler is
    // process-wide for that time.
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

unsigned long OtherXClient::WaitForWindowNamed(const std::string& name, int seconds) {
    // Polls every 10 ms, seconds × 100 times: 2 seconds is 200 tries plus the search time. A
    // seconds of 0 or less returns 0 without looking.
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (const unsigned long window = FindWindowNamed(name))
            return window;
        usleep(10000);
    }
    return 0;
}

bool OtherXClient::GiveFocus(unsigned long window) {
    Display* display = Lasting();
    if (display == nullptr || window == 0)
        return false;
    // True only means the request was sent and synced; whether focus actually moved is not
    // checked.
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    return true;
}

unsigned long OtherXClient::TakeFocus() {
    LastingClient& client = LastingConnection();
    Display* display = client.display;
    ::Window& own = client.focusTaker;
    if (display == nullptr)
        return 0;
    // A 1×1 override-redirect window, which a window manager neither frames nor places, made once
    // per lasting connection and reused afterwards.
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
    // A connection of its own, so that a forked test process may send too.
    Display* other = XOpenDisplay(nullptr);
    // Key names go through XStringToKeysym, such as "Return". A null key, an unknown name or a
    // zero window fails without sending.
    const KeySym symbol = key != nullptr ? XStringToKeysym(key) : NoSymbol;
    if (other == nullptr || window == 0 || symbol == NoSymbol) {
        if (other != nullptr)
            XCloseDisplay(other);
        return false;
    }
    XEvent event = {};
    event.xkey.type = down ? KeyPress : KeyRelease;
    event.xkey.display = other;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(other);
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(other, symbol);
    // Propagate True lets the event travel up to ancestors when the window itself does not select
    // it. The result only says the event could be sent, not that anyone received it.
    const Status sent = XSendEvent(other, window, True, down ? KeyPressMask : KeyReleaseMask, &event);
    XSync(other, False);
    XCloseDisplay(other);
    return sent != 0;
}

bool OtherXClient::HoldKey(const char* key, bool held) {
    Display* display = Lasting();
    const KeySym symbol = key != nullptr ? XStringToKeysym(key) : NoSymbol;
    int event = 0, error = 0, major = 0, minor = 0;
    // XTest fakes input at the server, so the key goes wherever focus is, unlike SendKey. A keysym
    // with no keycode in the current map fails.
    if (display == nullptr || symbol == NoSymbol || !XTestQueryExtension(display, &event, &error, &major, &minor))
        return false;
    const KeyCode code = XKeysymToKeycode(display, symbol);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(display, code, held ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

bool OtherXClient::MovePointer(int dx, int dy) {
    Display* display = Lasting();
    int event = 0, error = 0, major = 0, minor = 0;
    if (display == nullptr || !XTestQueryExtension(display, &event, &error, &major, &minor))
        return false;
    // Moves the pointer by dx, dy from where it is, not to a fixed place.
    XTestFakeRelativeMotionEvent(display, dx, dy, CurrentTime);
    XSync(display, False);
    return true;
}

bool OtherXClient::HoldButton(int button, bool held) {
    Display* display = Lasting();
    int event = 0, error = 0, major = 0, minor = 0;
    // X numbers buttons from 1, so 0 and negative values fail.
    if (display == nullptr || button < 1 || !XTestQueryExtension(display, &event, &error, &major, &minor))
        return false;
    XTestFakeButtonEvent(display, static_cast<unsigned int>(button), held ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

bool OtherXClient::GrabKeyboard(bool grabbed) {
    Display* display = Lasting();
    if (display == nullptr)
        return false;
    bool done = true;
    if (grabbed)
        done = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
               GrabSuccess;
    else
        XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return done;
}

bool OtherXClient::SetKeyRepeat(bool on, unsigned delay, unsigned interval) {
    Display* display = Lasting();
    if (display == nullptr)
        return false;
    XKeyboardControl control = {};
    control.auto_repeat_mode = on ? AutoRepeatModeOn : AutoRepeatModeOff;
    XChangeKeyboardControl(display, KBAutoRepeatMode, &control);
    // Delay and interval are in milliseconds. The rate is set only when turning repeat on; turning
    // it off reports true.
    const bool rateSet = !on || XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay, interval) == True;
    XSync(display, False);
    return rateSet;
}

bool OtherXClient::SendButton(unsigned long window, int button, bool down) {
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr || window == 0) {
        if (other != nullptr)
            XCloseDisplay(other);
        return false;
    }
    XEvent event = {};
    event.xbutton.type = down ? ButtonPress : ButtonRelease;
    event.xbutton.display = other;
    event.xbutton.window = window;
    event.xbutton.root = DefaultRootWindow(other);
    event.xbutton.time = CurrentTime;
    event.xbutton.same_screen = True;
    event.xbutton.button = static_cast<unsigned int>(button);
    // The press is placed at (10, 10) in the window's own coordinates.
    event.xbutton.x = 10;
    event.xbutton.y = 10;
    const Status sent = XSendEvent(other, window, True, down ? ButtonPressMask : ButtonReleaseMask, &event);
    XSync(other, False);
    XCloseDisplay(other);
    return sent != 0;
}

unsigned long OtherXClient::MakeClosableWindow(const std::string& name) {
    Display* display = Lasting();
    if (display == nullptr)
        return 0;
    const ::Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 20, 0, 0, 0);
    XStoreName(display, window, name.c_str());
    // Declaring WM_DELETE_WINDOW makes a close request arrive as the ClientMessage that
    // ReceivedClose looks for. The window is made on the lasting connection so it outlives this
    // call.
    Atom closing = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &closing, 1);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

void OtherXClient::RemoveWindow(unsigned long window) {
    if (Display* display = Lasting()) {
        XDestroyWindow(display, window);
        XSync(display, False);
    }
}

bool OtherXClient::ReceivedClose(unsigned long window, bool wait) {
    Display* display = Lasting();
    if (display == nullptr)
        return false;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom closing = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With wait set, this polls up to 2000 times at 10 ms, about 20 s. XSync first pulls pending
    // events into the queue. Every ClientMessage for the window is taken off the queue, including
    // ones that are not a close.
    for (int i = 0; i < 2000; ++i) {
        XSync(display, False);
        XEvent event;
        while (XCheckTypedWindowEvent(display, window, ClientMessage, &event))
            if (event.xclient.message_type == protocols && event.xclient.format == 32 &&
                static_cast<Atom>(event.xclient.data.l[0]) == closing)
                return true;
        if (!wait)
            return false;
        usleep(10000);
    }
    return false;
}

bool OtherXClient::KeepContents(SDL_Window* window) {
    const ::Window id = XWindowOf(window);
    Display* display = Lasting();
    int event = 0, error = 0;
    if (id == 0 || display == nullptr || !XCompositeQueryExtension(display, &event, &error))
        return false;
    // Automatic redirection keeps an off-screen copy of the window's contents that the server
    // still paints. It is tied to the lasting client, so it lasts as long as that connection.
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
    // The cover is neither returned nor destroyed here; it stays, raised above other windows,
    // while the lasting connection lives.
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
    // Destroyed through another client, so the program learns of it only through the server's
    // notification.
    XDestroyWindow(other, id);
    XSync(other, False);
    XCloseDisplay(other);
    return true;
}

bool OtherXClient::ResizeWindow(SDL_Window* window, int width, int height, int times) {
    const ::Window id = XWindowOf(window);
    if (id == 0)
        return false;
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr)
        return false;
    // Sends `times` resize requests, the last one at the asked size: times 3 with width 100 sends
    // 102, 101, then 100. A times of 0 or less sends none but still returns true.
    for (int left = times - 1; left >= 0; --left)
        XResizeWindow(other, id, static_cast<unsigned>(width + left), static_cast<unsigned>(height));
    XSync(other, False);
    XCloseDisplay(other);
    return true;
}

unsigned long OtherXClient::GoneWindow() {
    // Made on the lasting connection: the id stays this client's, so no other client gets it in the meantime.
    Display* display = Lasting();
    if (display == nullptr)
        return 0;
    // The id stays allocated to the lasting client after the destroy, so it names no live window
    // and is not handed to anyone else.
    const ::Window frame = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0);
    XDestroyWindow(display, frame);
    XSync(display, False);
    return frame;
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
    // The geometry gives the size to read. A window of zero width or height, or one that cannot be
    // read, returns false and leaves width and height unset.
    if (XGetGeometry(other, id, &root, &x, &y, &w, &h, &border, &depth) != 0 && w > 0 && h > 0) {
        XImage* image = XGetImage(other, id, 0, 0, w, h, AllPlanes, ZPixmap);
        if (image != nullptr) {
            pixels->assign(static_cast<std::size_t>(w) * h, 0);
            // Rows are stored one after another at row × w + column. Each value keeps the pixel's
            // low 24 bits and gets a top byte of 0xFF.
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

bool OtherXClient::PlaceOnScreen(SDL_Window* window, int* x, int* y, int* width, int* height) {
    const ::Window id = XWindowOf(window);
    if (id == 0)
        return false;
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr)
        return false;
    XErrorHandler previous = XSetErrorHandler(&IgnoreErrors);
    bool placed = false;
    // Waits up to 2000 × 10 ms for the window to be viewable. It then maps the window's (0, 0) to
    // root coordinates, so x and y are where its inside starts, not a manager's frame.
    for (int i = 0; i < 2000 && !placed; ++i) {
        XWindowAttributes attributes = {};
        if (XGetWindowAttributes(other, id, &attributes) != 0 && attributes.map_state == IsViewable) {
            ::Window child = 0;
            int left = 0, top = 0;
            if (XTranslateCoordinates(other, id, DefaultRootWindow(other), 0, 0, &left, &top, &child) != 0) {
                *x = left;
                *y = top;
                *width = attributes.width;
                *height = attributes.height;
                placed = true;
            }
        }
        if (!placed)
            usleep(10000);
    }
    XSync(other, False);
    XSetErrorHandler(previous);
    XCloseDisplay(other);
    return placed;
}

bool OtherXClient::ReadScreen(std::vector<std::uint32_t>* pixels, int* width, int* height) {
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr || pixels == nullptr) {
        if (other != nullptr)
            XCloseDisplay(other);
        return false;
    }
    // Reads the whole default screen through the root window, stored in the same row order and
    // pixel form as ReadWindow.
    const int w = DisplayWidth(other, DefaultScreen(other));
    const int h = DisplayHeight(other, DefaultScreen(other));
    XImage* image = XGetImage(other, DefaultRootWindow(other), 0, 0, static_cast<unsigned>(w),
                              static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (image != nullptr) {
        pixels->assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        for (int row = 0; row < h; ++row)
            for (int column = 0; column < w; ++column)
                (*pixels)[static_cast<std::size_t>(row * w + column)] =
                    0xFF000000u | static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xFFFFFFu);
        XDestroyImage(image);
        *width = w;
        *height = h;
    }
    XCloseDisplay(other);
    return image != nullptr;
}

namespace {

// The desktop's work area as the root window tells it (the first desktop's); false when it tells none.
bool WorkArea(Display* display, long area[4]) {
    // _NET_WORKAREA holds x, y, width and height for each desktop in turn; only the first four are
    // used.
    const std::vector<long> told = ReadXProperty(display, DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL, 4);
    if (told.size() != 4)
        return false;
    std::copy(told.begin(), told.end(), area);
    return true;
}

} // namespace

bool OtherXClient::SetWorkArea(int x, int y, int width, int height) {
    Display* display = Lasting();
    if (display == nullptr)
        return false;
    // Written as longs because Xlib takes format-32 property data as long. The root property is
    // set directly, in place of a window manager.
    const long area[4] = {x, y, width, height};
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_WORKAREA", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
    XSync(display, False);
    return true;
}

bool OtherXClient::MakeTopPanel(int rows) {
    Display* display = Lasting();
    if (display == nullptr)
        return false;
    // A full-width window `rows` high at the top, typed as a dock so that a manager reserves space
    // for it.
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const ::Window panel = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                                               static_cast<unsigned>(screenWidth), static_cast<unsigned>(rows), 0, 0,
                                               0x404040u);
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dock), 1);
    // Left, right, top, bottom; then the start and end of each side's stretch.
    const long strut[12] = {0, 0, rows, 0, 0, 0, 0, 0, 0, screenWidth - 1, 0, 0};
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    // The older property takes only the first four values (left, right, top, bottom).
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(strut), 4);
    // Its place is its own (a manager does not place it anew when the screen changes).
    XSizeHints hints = {};
    hints.flags = USPosition | PPosition;
    XSetWMNormalHints(display, panel, &hints);
    XMapWindow(display, panel);
    XSync(display, False);
    // Waits up to 2000 × 10 ms for a manager to shrink the work area below the panel. With rows 30
    // on a 768-row screen, the area must start at y ≥ 30 and end at or above 768. Without a
    // manager that updates it, the result is false.
    for (int i = 0; i < 2000; ++i) {
        long area[4] = {};
        if (WorkArea(display, area) && area[1] >= rows &&
            area[1] + area[3] <= DisplayHeight(display, DefaultScreen(display)))
            return true;
        usleep(10000);
    }
    return false;
}
