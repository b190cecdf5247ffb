// The X server's keyboard focus and pointer as a test reads and moves them through connections of its own, as the
// player's mouse and other programs move them: where the focus is, the pointer put into a window or beside it, a
// click of the server's own mouse, and a window hidden and shown again by another program.
#pragma once

class ServerFocus {
public:
    // The focus that follows the pointer (the server sends the keys to the window under it), as X calls it.
    static constexpr unsigned long PointerRoot = 1;

    // The window with the keyboard focus as the server has it now: PointerRoot when it follows the pointer, 0 when
    // there is none (or no connection could be made).
    static unsigned long Focus();
    // Waits for at most about twenty seconds until the focus is the one given; whether it came.
    static bool WaitForFocus(unsigned long focus);
    // Moves the pointer into the middle of the window, as the player's mouse does (the server's entering and
    // leaving follow); false when it could not.
    static bool PointInto(unsigned long window);
    // Moves the pointer onto a corner of the screen the window does not cover; false when it covers all four or
    // the pointer could not be moved.
    static bool PointBeside(unsigned long window);
    // Presses and lets go the button (1 left, 2 middle, 3 right) of the server's own mouse (through XTest), where
    // the pointer is; false when it could not.
    static bool Click(int button);
    // Hides (unmaps) the window and shows (maps) it again through a connection of its own, as another program
    // may, and waits until the server has done both; false when it could not.
    static bool HideAndShow(unsigned long window);
    // The window the window lies in (a window manager's frame, or the root), and the root of its screen; 0 when
    // they cannot be had.
    static unsigned long Parent(unsigned long window);
    static unsigned long Root(unsigned long window);
    // Waits for at most about twenty seconds until the window is viewable in the parent given (the root, once a
    // window manager has given it back); whether it came.
    static bool WaitUntilShownIn(unsigned long window, unsigned long parent);
    // Waits for at most about twenty seconds until the window is viewable in a frame other than the one given (a
    // window manager that took over has framed it anew: its parent is neither that frame nor the root); whether it
    // came.
    static bool WaitUntilFramedAnew(unsigned long window, unsigned long oldFrame);
};
