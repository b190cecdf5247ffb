// What the X server knows of the keyboard and SDL leaves out of its key events: the keys still held when a window
// of ours gets the focus back, and the release of a key SDL never saw pressed.
#pragma once

#include <SDL.h>

// SDL starts the keyboard afresh when a window of ours gets the focus: a key held all through reads up until the
// server's key repeat brings it back as a key down SDL takes for a new press (with the repeat off, until it is
// pressed again), and SDL drops the release of a key it holds up. The server says better: just after the focus
// it says which keys are held (its keymap notice), and it sends the window the release of every key let go
// there. From these SDL's key events are completed, in their place in SDL's queue: a key down for each key the
// server holds when the keys come to us (and SDL does not hold it; where the server's focus follows the pointer
// into our window, SDL takes no focus and its key state is stale, and every key the server holds counts), a key up
// for each release SDL drops. The X key code of
// an SDL scancode is not to be had from SDL: it is learnt from the keys pressed in our windows (SDL makes its key
// down directly after it hands out the X key press), so only a key pressed in a window of ours before is completed.
// Nothing happens when SDL does not run on X11.
class X11Keyboard
{
public:
    // Starts learning and completing, for an input service on SDL (counted: every Start has its Stop); SDL's
    // events must be running. The last Stop forgets the key codes learnt.
    static void Start();
    static void Stop();
    // Takes the X events SDL hands out as SDL_SYSWMEVENT, as SDL makes them, before SDL works on them (X11Windows'
    // event filter gives them here): a key press is paired with the key down SDL makes of it, a release SDL will
    // drop and the keymap notice after the focus add their key events to SDL's queue.
    static void HandleEvent(const SDL_Event& event);
};
