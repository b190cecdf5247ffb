// What the X server says of the screen our windows are on while the program runs: that it changed (its size, a
// monitor's mode or place, the desktop's work area), and where a window lies on it with the monitor it is on.
#pragma once

#include <SDL.h>

// SDL reads the displays once, when video starts: a screen whose mode is changed later (xrandr) keeps its first
// size there. This asks the server itself. Everything here does nothing (and answers false) when SDL does not
// run on X11.
class X11Screen
{
public:
    // Where a window lies and what of the screen is there, in the root window's coordinates.
    struct Placement
    {
        SDL_Rect window;   // the window as the server has it
        SDL_Rect monitor;  // the whole monitor it is on
        SDL_Rect usable;   // that monitor without the desktop's panels (its work area); empty when they cover it
    };

    // Asks the server, on the window's connection, to tell of the screen's changes: the root window's size and
    // properties (among them the work area), and RandR's notices of the screen and its monitors (asked of the
    // window itself, so that what SDL asked of the root window stays as it is). Called for every window the
    // window system makes.
    static void Watch(SDL_Window* window);
    // Takes the X events SDL hands out as SDL_SYSWMEVENT, as SDL makes them (X11Windows gives them here): the
    // root window's new size, a RandR notice and a change of the work area mark the screen changed. Asks the
    // server nothing.
    static void HandleEvent(const SDL_Event& event);
    // True once for every time the screen was marked changed since the last call.
    static bool TakeChange();
    // Where the window lies now, and the monitor that holds its top left corner (else the one that shows the most
    // of it, else the screen's first; the whole screen where the server has no RandR 1.3), as the server has
    // them: the usable part is the monitor within the desktop's work area, where the desktop tells one. False
    // when the window is gone or not on X11, or the server did not answer, leaving the placement untouched.
    static bool Read(SDL_Window* window, Placement* placement);
    // Moves and sizes the window on the server (under a window manager, asks the manager to); false when it is
    // not on X11.
    static bool MoveResize(SDL_Window* window, const SDL_Rect& place);
};
