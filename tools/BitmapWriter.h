// Writes the image files the engine reads: 24-bit BMP colour images, 8-bit BMP alpha maps (with a grey
// palette) and the scrambled GRF form of either.
#pragma once

#include "tools/Picture.h"

#include <cstdint>
#include <string>
#include <vector>

class BitmapWriter {
public:
    // The bytes of a 24-bit BMP of the picture's colour (alpha left out), rows bottom-up, padded to 4 bytes.
    static std::vector<std::uint8_t> EncodeBmp24(const Picture& picture);
    // The bytes of an 8-bit BMP holding one index per pixel (top row first in the vector).
    static std::vector<std::uint8_t> EncodeBmp8(int width, int height, const std::vector<std::uint8_t>& indices);
    // The GRF form of BMP bytes: every byte exclusive-or the shared key.
    static std::vector<std::uint8_t> ToGrf(std::vector<std::uint8_t> bmp);

    // Writes bytes as a file, whole: through a temporary file that replaces the old one only once it is written
    // (FileSystem::WriteReplacing), so a reader sees the old file or the new one. A file without a write bit is
    // replaced where this user may write it all the same (root), as writing over it would, and keeps its bits.
    // False when it cannot be written completely; the old file then stays as it was, and reason (when given)
    // says why.
    static bool SaveBytes(const std::string& path, const std::vector<std::uint8_t>& bytes,
                          std::string* reason = nullptr);
    // Writes the picture's colour as a 24-bit BMP, whole as SaveBytes does; false on a write failure.
    static bool SaveBmp24(const std::string& path, const Picture& picture, std::string* reason = nullptr);
    // Writes the picture's alpha bytes as an 8-bit alpha map; false on a write failure.
    static bool SaveAlpha8(const std::string& path, const Picture& picture, std::string* reason = nullptr);
    // Writes the picture's colour as a GRF file; false on a write failure.
    static bool SaveGrf(const std::string& path, const Picture& picture);
};
