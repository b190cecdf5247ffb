// Test helpers for image files: BMP bytes built from plain pixel rows, files written to the scratch folder,
// the committed fixtures and the log read back.
#pragma once

#include "tests/support/FileText.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ImageFiles {

// A BMP file of width x height pixels at 8, 24 or 32 bits. pixelBytes holds the rows top row first, each
// width x bits/8 bytes without padding; the file stores them bottom-up (or top-down with a negative height
// when topDown), padded to four bytes. 8-bit files carry a 256-entry grey palette.
std::vector<std::uint8_t> BmpBytes(int width, int height, int bits, const std::vector<std::uint8_t>& pixelBytes,
                                   bool topDown = false);

// A 24-bit BMP from ARGB words (alpha dropped), top row first.
std::vector<std::uint8_t> Bmp24(int width, int height, const std::vector<std::uint32_t>& argb);

// An 8-bit BMP whose index values are the given bytes, top row first.
std::vector<std::uint8_t> Bmp8(int width, int height, const std::vector<std::uint8_t>& indices);

// Writes the bytes to path (creating the folder it is in); false when that fails.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The file's bytes; empty when it cannot be read.
std::vector<std::uint8_t> ReadFile(const std::string& path);

// tests/fixtures/<name> of the source tree.
std::string FixturePath(const std::string& name);

// The text of "log.txt" in the working folder (the one reader of it, kept under this name too).
using ::LogText;

} // namespace ImageFiles
