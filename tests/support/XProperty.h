// Reading a window's property through an X connection of a test's own: the 32-bit items of window manager and
// drag and drop properties (_NET_WORKAREA, WM_STATE, XdndAware and the like).
#pragma once

#include <X11/Xlib.h>

#include <vector>

// The property's items when the window has it with 32-bit items of the type (AnyPropertyType for any), at most
// count of them; none when it has not, or the window is gone.
std::vector<long> ReadXProperty(Display* display, Window window, const char* name, Atom type, long count);
