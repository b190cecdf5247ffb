// Another program on the same X display, for tests of what the program does when its windows are treated from
// outside: destroyed under it, read back as the X server shows them, given or robbed of the focus, sent keys, or
// placed on a desktop with panels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

class OtherXClient {
public:
    // Destroys the SDL window's X window through a connection of its own (as "xdotool windowclose" does) and
    // waits until the server has done it; false when the window is not on X11 or no connection could be made.
    static bool DestroyWindow(SDL_Window* window);
    // Keeps the window's contents in a picture of its own on the server (a compositing redirect), so reading it
    // back gives what the program drew even where other windows lie over it (tests share one X server). Call
    // before drawing; false when the window is not on X11 or the server cannot keep it.
    static bool KeepContents(SDL_Window* window);
    // Resizes the SDL window's X window through a connection of its own, times times (a flood of configure
    // notices), the last time to width x height, and waits until the server has done it; false when the window
    // is not on X11 or no connection could be made.
    static bool ResizeWindow(SDL_Window* window, int width, int height, int times);
    // The id of a window this client made and destroyed (as a window manager destroys its frame round a window):
    // it names nothing any more. 0 when no connection could be made.
    static unsigned long GoneWindow();
    // Puts a window of this client's over the screen's rectangle (as another test's window may be); false
    // when no connection could be made. It stays for the rest of the process.
    static bool CoverScreen(int x, int y, int width, int height);
    // The X window's contents as ARGB words (alpha 0xFF), top row first, with its size as the server has it;
    // false when the window is not on X11 or cannot be read.
    static bool ReadWindow(SDL_Window* window, std::vector<std::uint32_t>* pixels, int* width, int* height);

    // Waits for at most about twenty seconds until the SDL window's X window is shown (viewable: under a window
    // manager, once the manager has placed and mapped it), then gives its place on the screen (root coordinates)
    // and its size as the server has them; false when it is not on X11, not shown by then or no connection could
    // be made.
    static bool PlaceOnScreen(SDL_Window* window, int* x, int* y, int* width, int* height);
    // The whole screen as the server shows it (the root window with every window on it) as ARGB words (alpha
    // 0xFF), top row first, with its size; false when it cannot be read.
    static bool ReadScreen(std::vector<std::uint32_t>* pixels, int* width, int* height);
    // Says on the root window that the desktop's usable area (its work area, _NET_WORKAREA) is the rectangle, as a
    // desktop with panels does; false when no connection could be made. It stays while the server runs.
    static bool SetWorkArea(int x, int y, int width, int height);
    // A panel of this client's along the top of the screen, rows high, that asks a window manager to keep those
    // rows free (a dock with a strut, as a desktop's panel is); then waits for at most about twenty seconds until
    // the work area the manager tells leaves them out. False when no connection could be made or the work area
    // did not follow. It stays for the rest of the process.
    static bool MakeTopPanel(int rows);

    // The X server of the display (":N") has ended: the connection kept there is dropped without a word to it (a
    // close would be an error on the broken connection), so that a later server on that display gets a new one.
    static void ServerEnded(const std::string& display);

    // The X window of the SDL window; 0 when it is not on X11.
    static unsigned long WindowId(SDL_Window* window);
    // The first window anywhere on the screen whose name (the title a desktop shows) is the text; 0 when there
    // is none or no connection could be made.
    static unsigned long FindWindowNamed(const std::string& name);
    // That window, waited for up to the seconds; 0 when it did not come.
    static unsigned long WaitForWindowNamed(const std::string& name, int seconds);
    // Gives the keyboard focus to the window and waits until the server has done it; false when it could not.
    static bool GiveFocus(unsigned long window);
    // Takes the keyboard focus into a window of this client's (made the first time, 1 x 1 in the screen's
    // corner, as another program's window); its id, or 0 when no connection could be made.
    static unsigned long TakeFocus();
    // Sends the window a key (an X key name such as "w" or "Return") pressed or let go, or a mouse button
    // (1 left, 2 middle, 3 right), as the server would deliver them there, through a connection of its own
    // (a forked process may send too); false when it could not.
    static bool SendKey(unsigned long window, const char* key, bool down);
    // Holds the key (an X key name) down on the X server's keyboard, or lets it go, as the player's keyboard does
    // (through XTest): the server's own key state follows, its key repeat runs while the key is held, and the
    // events go to whichever window has the focus. False when it could not.
    static bool HoldKey(const char* key, bool held);
    // Moves the X server's pointer by (dx, dy), or holds a mouse button (1 left, 2 middle, 3 right) down or lets it
    // go, as the player's mouse does (through XTest): a program that reads the mouse's own motion (SDL's relative
    // mode) gets it as such, and the events go where the pointer is or to the window that grabbed it. False when
    // it could not.
    static bool MovePointer(int dx, int dy);
    static bool HoldButton(int button, bool held);
    // Grabs the keyboard for this client (as a window manager does while it handles a shortcut), or lets it go;
    // false when it could not.
    static bool GrabKeyboard(bool grabbed);
    // Switches the server's key repeat on (a held key repeats after delay milliseconds, then every interval
    // milliseconds) or off; false when it could not.
    static bool SetKeyRepeat(bool on, unsigned delay, unsigned interval);
    static bool SendButton(unsigned long window, int button, bool down);
    // A window of this client's with the name that asks to be told when a window manager closes it, as a
    // dialog does; its id, or 0 when no connection could be made. RemoveWindow destroys such a window.
    static unsigned long MakeClosableWindow(const std::string& name);
    static void RemoveWindow(unsigned long window);
    // Waits for at most about twenty seconds for the close a window manager sends to the window of this
    // client's (with wait false, only takes what has come so far); whether it came.
    static bool ReceivedClose(unsigned long window, bool wait);
};
