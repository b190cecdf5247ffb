// Another program on the same X display, for tests of what the program does when its window is treated from
// outside: the window destroyed under it, or its pixels read back as the X server shows them.
#pragma once

#include <cstdint>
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
    // Puts a window of this client's over the screen's rectangle (as another test's window may be); false
    // when no connection could be made. It stays for the rest of the process.
    static bool CoverScreen(int x, int y, int width, int height);
    // The X window's contents as ARGB words (alpha 0xFF), top row first, with its size as the server has it;
    // false when the window is not on X11 or cannot be read.
    static bool ReadWindow(SDL_Window* window, std::vector<std::uint32_t>* pixels, int* width, int* height);
};
