// MP3 encoding of the data set's music through libmp3lame (constant bit rate, no tags beyond LAME's own
// header frame), so the music player's MP3 decoder can play it, and where the frames of such a stream start.
#pragma once

#include <cstddef>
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
    // Where the frames of an encoded stream start (LAME's header frame first): from the first frame header on,
    // each frame's length is read from its header (MPEG 1, 2 and 2.5 layer III, not free format), up to the
    // first place that starts no frame. Empty when the bytes start no frame.
    static std::vector<std::size_t> FrameStarts(const std::uint8_t* bytes, std::size_t size);
};
