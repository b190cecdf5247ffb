// Where the X server sends the keys: to a window of ours when it has the focus, and when the focus lies above it
// (the root, where the server lets the keys follow the pointer, as it does once no window manager is left) with
// the pointer in it, which SDL does not count as a focus; and the focus taken at a click or a show of the window
// while no window manager runs.
#pragma once

#include <SDL.h>

struct _XDisplay;

// SDL's own focus ends where the X server's focus merely follows the pointer: the server sends the keys to the
// window under the pointer, and SDL takes no focus from that. What the server says of the focus and the pointer is
// followed here for every watched window, and where the answer of KeysHere changes an event of ours is added to
// SDL's queue, in its place among the key events that follow or went before. Without a window manager nobody else
// gives the window the focus: a click into it and a show of it (another program may hide and show it again) give it
// the focus, which goes back to the pointer when the window goes. Nothing happens when SDL does not run on X11.
class X11Focus
{
public:
    // Follows the window from now on, as not reached by the keys until the server says so (X11Windows calls it for
    // every window it watches); Forget ends that, ForgetAll for every window (when video closes).
    static void Watch(_XDisplay* display, unsigned long window);
    static void Forget(_XDisplay* display, unsigned long window);
    static void ForgetAll();
    // Takes the X events SDL hands out as SDL_SYSWMEVENT, as SDL makes them (X11Windows' event filter gives them
    // here): focus in and out, the pointer's entering and leaving, a window's map, unmap and destruction, and a
    // click into a followed window, which takes the focus when no window manager runs (as does a map).
    static void HandleEvent(const SDL_Event& event);
    // True while the server sends the keys to a followed window: it has the focus, or the pointer is in it while
    // the focus lies above it.
    static bool KeysHere();
    // True when the event is the one added to SDL's queue where KeysHere changes; *here is its new answer.
    static bool IsChange(const SDL_Event& event, bool* here);
};
