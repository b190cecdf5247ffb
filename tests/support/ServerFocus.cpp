// Each question and move on a connection of its own, closed after the server has done what it asked: the focus
// read, the pointer warped (the server makes the same crossings as for a move of the mouse), a window unmapped
// and mapped, its parent looked up; a click is the server's own mouse's, through OtherXClient.
#include "tests/support/ServerFocus.h"

#include "tests/support/OtherXClient.h"

#include <X11/Xlib.h>

#include <unistd.h>

namespace {

// A window that goes while it is looked at is nothing to end the test for.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// A connection to the display DISPLAY names that lets errors pass while it lives, closed after a sync.
class Connection {
public:
    Connection() : display(XOpenDisplay(nullptr))
    {
        if (display != nullptr)
            previous = XSetErrorHandler(&IgnoreErrors);
    }
    ~Connection()
    {
        if (display == nullptr)
            return;
        XSync(display, False);
        XSetErrorHandler(previous);
        XCloseDisplay(display);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Display* const display;

private:
    XErrorHandler previous = nullptr;
};

// The window's place on the screen and its size; false when it cannot be had.
bool PlaceOf(Display* display, ::Window window, int* x, int* y, int* width, int* height)
{
    XWindowAttributes attributes = {};
    ::Window child = 0;
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child) == 0)
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

} // namespace

unsigned long ServerFocus::Focus()
{
    Connection connection;
    if (connection.display == nullptr)
        return 0;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(connection.display, &focus, &revert);
    return focus;
}

bool ServerFocus::WaitForFocus(unsigned long focus)
{
    for (int i = 0; i < 2000; ++i) {
        if (Focus() == focus)
            return true;
        usleep(10000);
    }
    return false;
}

bool ServerFocus::PointInto(unsigned long window)
{
    Connection connection;
    int x = 0, y = 0, width = 0, height = 0;
    if (connection.display == nullptr || !PlaceOf(connection.display, window, &x, &y, &width, &height))
        return false;
    XWarpPointer(connection.display, None, DefaultRootWindow(connection.display), 0, 0, 0, 0, x + width / 2,
                 y + height / 2);
    return true;
}

bool ServerFocus::PointBeside(unsigned long window)
{
    Connection connection;
    Display* display = connection.display;
    int x = 0, y = 0, width = 0, height = 0;
    if (display == nullptr || !PlaceOf(display, window, &x, &y, &width, &height))
        return false;
    const int right = DisplayWidth(display, DefaultScreen(display)) - 1;
    const int bottom = DisplayHeight(display, DefaultScreen(display)) - 1;
    const int corners[4][2] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};
    for (const auto& corner : corners) {
        const bool inside =
            corner[0] >= x && corner[0] < x + width && corner[1] >= y && corner[1] < y + height;
        if (!inside) {
            XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, corner[0], corner[1]);
            return true;
        }
    }
    return false;
}

bool ServerFocus::Click(int button)
{
    return OtherXClient::HoldButton(button, true) && OtherXClient::HoldButton(button, false);
}

bool ServerFocus::HideAndShow(unsigned long window)
{
    Connection connection;
    if (connection.display == nullptr || window == 0)
        return false;
    XUnmapWindow(connection.display, window);
    XSync(connection.display, False);
    XMapWindow(connection.display, window);
    return true;
}

namespace {

// The window's parent and root; false when they cannot be had.
bool Tree(unsigned long window, ::Window* parent, ::Window* root)
{
    Connection connection;
    if (connection.display == nullptr)
        return false;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(connection.display, window, root, parent, &children, &count) == 0)
        return false;
    if (children != nullptr)
        XFree(children);
    return true;
}

bool Viewable(unsigned long window)
{
    Connection connection;
    XWindowAttributes attributes = {};
    return connection.display != nullptr && XGetWindowAttributes(connection.display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// Waits for at most about twenty seconds until the window is viewable in a parent the test accepts.
template <class Accepted>
bool WaitForParent(unsigned long window, Accepted accepted)
{
    for (int i = 0; i < 2000; ++i) {
        ::Window parent = 0, root = 0;
        if (Tree(window, &parent, &root) && accepted(parent, root) && Viewable(window))
            return true;
        usleep(10000);
    }
    return false;
}

} // namespace

unsigned long ServerFocus::Parent(unsigned long window)
{
    ::Window parent = 0, root = 0;
    return Tree(window, &parent, &root) ? parent : 0;
}

unsigned long ServerFocus::Root(unsigned long window)
{
    ::Window parent = 0, root = 0;
    return Tree(window, &parent, &root) ? root : 0;
}

bool ServerFocus::WaitUntilShownIn(unsigned long window, unsigned long parent)
{
    return WaitForParent(window, [&](::Window now, ::Window) { return now == parent; });
}

bool ServerFocus::WaitUntilFramedAnew(unsigned long window, unsigned long oldFrame)
{
    return WaitForParent(window, [&](::Window now, ::Window root) { return now != oldFrame && now != root; });
}
