// The window's refresh rate from RandR on SDL's X connection (through XCB, so that the server's errors come back
// to the request), read again at most once a second.
#include "platform/sdl/X11Refresh.h"

#include "platform/sdl/XcbReplies.h"

#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using XcbReplies::Answer;

// Worked example: a dot clock of 148500000 with hTotal 2200 and vTotal 1125 gives 148500000 /
// (2200 * 1125) = 60; the same mode interlaced halves the lines to 562.5 and gives 120, the field
// rate.
double X11Refresh::ModeRate(std::uint32_t dotClock, std::uint16_t hTotal, std::uint16_t vTotal, std::uint32_t flags)
{
    double lines = vTotal;
    if (flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN)
        lines *= 2;
    if (flags & XCB_RANDR_MODE_FLAG_INTERLACE)
        lines /= 2;
    if (dotClock == 0 || hTotal == 0 || lines <= 0)
        return 0;
    return double(dotClock) / (double(hTotal) * lines);
}

int X11Refresh::LargestOverlap(const Area& window, const Area* areas, int count)
{
    int best = -1;
    long long bestCovered = 0;
    for (int i = 0; i < count; ++i)
    {
        const Area& area = areas[i];
        // The edges are summed in long long so that x + width cannot overflow int; a negative
        // width or height means no overlap. Example: window {0,0,100,100} and area {50,50,200,200}
        // give 50 by 50, so 2500 covered.
        const long long width = std::min<long long>(window.x + window.width, area.x + area.width) -
                                std::max<long long>(window.x, area.x);
        const long long height = std::min<long long>(window.y + window.height, area.y + area.height) -
                                 std::max<long long>(window.y, area.y);
        // The strict comparison keeps the first of equally large overlaps.
        if (width > 0 && height > 0 && width * height > bestCovered)
        {
            best = i;
            bestCovered = width * height;
        }
    }
    return best;
}

int X11Refresh::Rate(SDL_Window* window, std::uint64_t nowMs)
{
    const int display = window ? SDL_GetWindowDisplayIndex(window) : -1;
    // The time difference is unsigned, so a nowMs earlier than ReadAt wraps to a large value and
    // forces a new reading.
    if (!HaveRead || window != Window || display != DisplayIndex || nowMs - ReadAt >= ReadEveryMs)
    {
        Cached = Read(window);
        Window = window;
        DisplayIndex = display;
        ReadAt = nowMs;
        HaveRead = true;
    }
    return Cached;
}

int X11Refresh::Read(SDL_Window* window)
{
    // Reset first so that every early return below leaves Crtc() all zero.
    Chosen = Area{0, 0, 0, 0};
    if (window == nullptr)
        return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return 0;
    xcb_connection_t* connection = XGetXCBConnection(info.info.x11.display);
    if (connection == nullptr || xcb_connection_has_error(connection))
        return 0;
    // Counted once the connection is usable, before the RandR version check, so a reading that
    // stops at that check still counts.
    ++ReadCount;
    if (!XcbReplies::RandrAtLeast(connection, 1, 3))
        return 0;
    const xcb_window_t id = xcb_window_t(info.info.x11.window);

    // Where the window is on its screen: its size, and its origin in the root window's coordinates.
    xcb_generic_error_t* error = nullptr;
    const auto geometry = Answer(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), &error), error);
    if (!geometry)
        return 0;
    // Both requests go out before either reply is waited on, so the two answers cost one round
    // trip.
    const xcb_translate_coordinates_cookie_t origin = xcb_translate_coordinates(connection, id, geometry->root, 0, 0);
    const xcb_randr_get_screen_resources_current_cookie_t resourcesAsked =
        xcb_randr_get_screen_resources_current(connection, geometry->root);
    // The error slot is cleared before each reply so that one request's error is not passed on
    // with the next answer.
    error = nullptr;
    const auto place = Answer(xcb_translate_coordinates_reply(connection, origin, &error), error);
    error = nullptr;
    const auto resources =
        Answer(xcb_randr_get_screen_resources_current_reply(connection, resourcesAsked, &error), error);
    if (!place || !resources)
        return 0;
    const Area shown = {place->dst_x, place->dst_y, geometry->width, geometry->height};

    // Every CRTC's place and mode.
    std::vector<Area> areas;
    std::vector<xcb_randr_mode_t> modes;
    // Areas and modes are filled in step, so the index LargestOverlap returns picks the CRTC's
    // mode as well.
    for (const XcbReplies::Crtc& crtc : XcbReplies::ShowingCrtcs(connection, *resources))
    {
        areas.push_back(Area{crtc.x, crtc.y, crtc.width, crtc.height});
        modes.push_back(crtc.mode);
    }
    const int chosen = LargestOverlap(shown, areas.data(), int(areas.size()));
    if (chosen < 0)
        return 0;
    Chosen = areas[std::size_t(chosen)];
    const xcb_randr_mode_info_t* mode = xcb_randr_get_screen_resources_current_modes(resources.get());
    const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
    // The mode is looked up by id among the resources' modes; lround turns 59.94 into 60. When no
    // mode has that id, the reading gives 0.
    for (int i = 0; i < modeCount; ++i)
    {
        if (mode[i].id == modes[std::size_t(chosen)])
            return int(std::lround(ModeRate(mode[i].dot_clock, mode[i].htotal, mode[i].vtotal, mode[i].mode_flags)));
    }
    return 0;
}
