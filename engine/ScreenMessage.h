// On-screen messages: the engine's short list of texts shown for ten seconds each over the 3D picture, and
// the padded number logging used for their time-stamped echo in "log.txt".
#pragma once

#include <cstdint>

struct ScreenMessage {
    char Text[1024];            // at most 1023 characters; may hold the font's colour codes
    std::uint32_t Expiry;       // game-clock time (ms) at which it disappears
    std::uint32_t Colour;       // ARGB colour of the text
};

// Logs the value in decimal with leading zeros up to `width` digits (7 with width 2 gives "07").
void LogIntPadded(int value, int width);
