// Writes PCM WAV files ("RIFF", "WAVE", a 16-byte "fmt " chunk and a "data" chunk) from float samples,
// 16 bits per sample, mono or interleaved stereo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class WaveWriter {
public:
    // The bytes of a 16-bit PCM file; samples are in -1..1 (clamped), interleaved when channels is 2.
    static std::vector<std::uint8_t> Encode(const std::vector<float>& samples, int channels, int rate);
    // Writes the file, whole, as BitmapWriter::SaveBytes does; false when it cannot be written completely, the
    // old file then staying as it was (reason, when given, says why).
    static bool Save(const std::string& path, const std::vector<float>& samples, int channels, int rate,
                     std::string* reason = nullptr);
    // 16-bit samples of the floats (clamped), as the encoders take them.
    static std::vector<std::int16_t> ToPcm16(const std::vector<float>& samples);
};
