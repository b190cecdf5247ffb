// MP3 encoding of the data set's music through libmp3lame (constant bit rate, no tags beyond LAME's own
// header frame), so the music player's MP3 decoder can play it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Mp3Encoder {
public:
    // Whether this build can encode MP3 (libmp3lame was found).
    static bool Available();
    // The MP3 bytes of 16-bit samples (interleaved when stereo) at the rate given; empty when encoding fails
    // or is not available.
    static std::vector<std::uint8_t> Encode(const std::vector<std::int16_t>& samples, int channels, int rate, int kbps);
};
