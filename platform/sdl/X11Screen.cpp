// The screen's changes from the root window's and RandR's notices, and a window's place with its monitor and work
// area read from the server (through XCB on SDL's connection, so that the server's errors come back to the reading).
#include "platform/sdl/X11Screen.h"

#include "platform/sdl/X11Refresh.h"
#include "platform/sdl/XcbReplies.h"

#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

// The connection watched last, its root window, the work area's atom and the first of RandR's event codes (0
// without RandR).
Display* watchedDisplay = nullptr;
unsigned long watchedRoot = 0;
Atom workAreaAtom = None;
int randrFirstEvent = 0;
bool changed = false;

using XcbReplies::Answer;

bool WindowOnX11(SDL_Window* window, Display** display, unsigned long* id)
{
    if (window == nullptr || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return false;
    *display = info.info.x11.display;
    *id = static_cast<unsigned long>(info.info.x11.window);
    return true;
}

SDL_Rect RectOf(const X11Refresh::Area& area)
{
    return SDL_Rect{area.x, area.y, area.width, area.height};
}

// The places of the monitors of the screen whose root window is given (the CRTCs that show a picture); none where
// the server has no RandR 1.3 or did not answer.
std::vector<X11Refresh::Area> Monitors(xcb_connection_t* connection, xcb_window_t root)
{
    std::vector<X11Refresh::Area> areas;
    if (!XcbReplies::RandrAtLeast(connection, 1, 3))
        return areas;
    xcb_generic_error_t* error = nullptr;
    const auto resources = Answer(xcb_randr_get_screen_resources_current_reply(
                                      connection, xcb_randr_get_screen_resources_current(connection, root), &error),
                                  error);
    if (!resources)
        return areas;
    for (const XcbReplies::Crtc& crtc : XcbReplies::ShowingCrtcs(connection, *resources))
        areas.push_back(X11Refresh::Area{crtc.x, crtc.y, crtc.width, crtc.height});
    return areas;
}

// The desktop's usable area as its work area on the root window says it (that of the first desktop, as SDL reads
// it at the start); false when the desktop tells none.
bool WorkArea(xcb_connection_t* connection, xcb_window_t root, SDL_Rect* area)
{
    static const char name[] = "_NET_WORKAREA";
    xcb_generic_error_t* error = nullptr;
    const auto atom = Answer(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), &error), error);
    if (!atom || atom->atom == XCB_NONE)
        return false;
    error = nullptr;
    const auto property = Answer(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_CARDINAL, 0, 4), &error),
        error);
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 16)
        return false;
    const std::uint32_t* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    *area = SDL_Rect{static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[1]),
                     static_cast<std::int32_t>(values[2]), static_cast<std::int32_t>(values[3])};
    return true;
}

} // namespace

void X11Screen::Watch(SDL_Window* window)
{
    Display* display = nullptr;
    unsigned long id = 0;
    if (!WindowOnX11(window, &display, &id))
        return;
    const ::Window root = DefaultRootWindow(display);
    // The root window's new size comes in its configure notice, the work area's change in a property notice;
    // what SDL selected there stays selected.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, root, &attributes) != 0)
        XSelectInput(display, root, attributes.your_event_mask | StructureNotifyMask | PropertyChangeMask);
    watchedDisplay = display;
    watchedRoot = root;
    workAreaAtom = XInternAtom(display, "_NET_WORKAREA", False);
    randrFirstEvent = 0;
    // RandR tells every window that asks of the screen's changes; asked of our window, SDL's selection on the root
    // window stays. A server that refuses (RandR before 1.2) is only not asked.
    xcb_connection_t* connection = XGetXCBConnection(display);
    if (connection != nullptr && !xcb_connection_has_error(connection) && XcbReplies::RandrAtLeast(connection, 1, 2))
    {
        const xcb_void_cookie_t selected = xcb_randr_select_input_checked(
            connection, xcb_window_t(id),
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
        xcb_generic_error_t* error = xcb_request_check(connection, selected);
        std::free(error);
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
        if (extension != nullptr && extension->present)
            randrFirstEvent = extension->first_event;
    }
}

void X11Screen::HandleEvent(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11)
        return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (watchedDisplay == nullptr || x.xany.display != watchedDisplay)
        return;
    if (x.type == ConfigureNotify && x.xconfigure.window == watchedRoot)
        changed = true;
    else if (x.type == PropertyNotify && x.xproperty.window == watchedRoot && x.xproperty.atom == workAreaAtom)
        changed = true;
    // RandR's screen change notice and its notices of monitors (CRTCs, outputs).
    else if (randrFirstEvent != 0 && x.type >= randrFirstEvent && x.type <= randrFirstEvent + XCB_RANDR_NOTIFY)
        changed = true;
}

bool X11Screen::TakeChange()
{
    const bool taken = changed;
    changed = false;
    return taken;
}

bool X11Screen::Read(SDL_Window* window, Placement* placement)
{
    Display* display = nullptr;
    unsigned long id = 0;
    if (!WindowOnX11(window, &display, &id))
        return false;
    xcb_connection_t* connection = XGetXCBConnection(display);
    if (connection == nullptr || xcb_connection_has_error(connection))
        return false;
    xcb_generic_error_t* error = nullptr;
    const auto geometry =
        Answer(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xcb_window_t(id)), &error), error);
    if (!geometry)
        return false;
    error = nullptr;
    const auto origin = Answer(xcb_translate_coordinates_reply(
                                   connection,
                                   xcb_translate_coordinates(connection, xcb_window_t(id), geometry->root, 0, 0),
                                   &error),
                               error);
    error = nullptr;
    const auto screen = Answer(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, geometry->root), &error), error);
    if (!origin || !screen)
        return false;
    const SDL_Rect place = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};

    SDL_Rect monitor = {0, 0, screen->width, screen->height};
    const std::vector<X11Refresh::Area> monitors = Monitors(connection, geometry->root);
    if (!monitors.empty())
    {
        int chosen = -1;
        for (std::size_t i = 0; i < monitors.size() && chosen < 0; ++i)
        {
            const SDL_Rect area = RectOf(monitors[i]);
            const SDL_Point corner = {place.x, place.y};
            if (SDL_PointInRect(&corner, &area))
                chosen = int(i);
        }
        if (chosen < 0)
            chosen = X11Refresh::LargestOverlap(X11Refresh::Area{place.x, place.y, place.w, place.h},
                                                monitors.data(), int(monitors.size()));
        monitor = RectOf(monitors[std::size_t(std::max(chosen, 0))]);
    }
    SDL_Rect usable = monitor;
    SDL_Rect workArea = {};
    if (WorkArea(connection, geometry->root, &workArea) && !SDL_IntersectRect(&monitor, &workArea, &usable))
        usable = SDL_Rect{0, 0, 0, 0};
    placement->window = place;
    placement->monitor = monitor;
    placement->usable = usable;
    return true;
}

bool X11Screen::MoveResize(SDL_Window* window, const SDL_Rect& place)
{
    Display* display = nullptr;
    unsigned long id = 0;
    if (!WindowOnX11(window, &display, &id) || place.w <= 0 || place.h <= 0)
        return false;
    XMoveResizeWindow(display, static_cast<::Window>(id), place.x, place.y, static_cast<unsigned>(place.w),
                      static_cast<unsigned>(place.h));
    XFlush(display);
    return true;
}
