// The refresh rate of the display an SDL window is on, as the X server's RandR has it now: SDL reads the modes
// once, when video starts, and gives 0 where the server's mode has no timings.
#pragma once

#include <SDL.h>

#include <cstdint>

// Reads, on SDL's own X connection, the mode of the CRTC that shows the largest part of the window, and follows
// it cheaply: the server is asked again at most once every ReadEveryMs, or at once for another window or when SDL
// puts the window on another display. Errors the server answers (a window gone meanwhile, a configuration changed
// between two requests) come back to the reading, not to the program's X error handler.
class X11Refresh
{
public:
    static constexpr std::uint64_t ReadEveryMs = 1000;

    // A rectangle in the X screen's coordinates.
    struct Area
    {
        int x, y, width, height;
    };

    // The rate in Hz (rounded) at the time nowMs of a steady millisecond clock, from the last reading while it
    // is recent enough; 0 when SDL does not run on X11, the server has no RandR 1.3 or later, the window is gone
    // or on no CRTC, or its CRTC's mode has no timings (a virtual server's).
    int Rate(SDL_Window* window, std::uint64_t nowMs);
    // How many times the server was asked.
    unsigned long Reads() const { return ReadCount; }
    // Where the CRTC the last reading took the mode of shows its picture (all 0 when it found none).
    const Area& Crtc() const { return Chosen; }

    // A mode's rate from its timings: the dot clock over the pixels of a whole frame (a double-scanned mode draws
    // each line twice, an interlaced one shows a field of half the lines each time); 0 when a timing is 0.
    static double ModeRate(std::uint32_t dotClock, std::uint16_t hTotal, std::uint16_t vTotal, std::uint32_t flags);
    // The index of the area among count that covers the most of the window (the first of those that cover
    // equally much); -1 when none covers any of it.
    static int LargestOverlap(const Area& window, const Area* areas, int count);

private:
    int Read(SDL_Window* window);

    SDL_Window* Window = nullptr;
    int DisplayIndex = -1;
    bool HaveRead = false;
    std::uint64_t ReadAt = 0;
    int Cached = 0;
    Area Chosen = {0, 0, 0, 0};
    unsigned long ReadCount = 0;
};
