// Test helpers for image files: a small BMP writer for cases a standard writer will not produce (bad headers,
// cut files), and access to fixtures and the log.
#include "tests/support/ImageFiles.h"

#include "tests/support/ScratchFolder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace ImageFiles {
namespace {

// Stores the low 16 bits of v at `at`, low byte first as BMP headers need; 0x1234 becomes 0x34
// then 0x12.
void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}

// Stores v as four bytes at `at`, least significant byte first.
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Makes every folder before each slash, so "a/b/c.bmp" makes "a" and then "a/b" but not the file
// name. The search starts at index 1 so that the leading slash of an absolute path does not
// produce an empty name. mkdir failures, such as a folder that already exists, are ignored.
void MakeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
}

} // namespace

std::vector<std::uint8_t> BmpBytes(int width, int height, int bits, const std::vector<std::uint8_t>& pixelBytes,
                                   bool topDown)
{
    // For width 3 at 24 bits, rowBytes is 9 and padded is 12. The offset is 54, the 14-byte file
    // header plus the 40-byte info header, with 1024 more bytes of palette for 8-bit files.
    const std::size_t bpp = std::size_t(bits) / 8;
    const std::size_t rowBytes = std::size_t(width) * bpp;
    const std::size_t padded = (rowBytes + 3) / 4 * 4;
    const std::size_t palette = bits == 8 ? 1024 : 0;
    const std::size_t offset = 54 + palette;
    // The buffer starts zeroed, so row padding, reserved fields and the compression field (0,
    // none) need no writes.
    std::vector<std::uint8_t> out(offset + padded * std::size_t(height), 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, std::uint32_t(out.size()));
    Put32(out, 10, std::uint32_t(offset));
    Put32(out, 14, 40);
    Put32(out, 18, std::uint32_t(width));
    // A negative height, wrapped to its 32-bit two's complement, marks the rows as stored top row
    // first.
    Put32(out, 22, std::uint32_t(topDown ? -height : height));
    Put16(out, 26, 1);
    Put16(out, 28, std::uint32_t(bits));
    Put32(out, 34, std::uint32_t(padded * std::size_t(height)));
    if (bits == 8) {
        // Sets 256 colours used. Palette entry i holds i in its blue, green and red bytes with a
        // zero fourth byte, so entry 5 is 05 05 05 00.
        Put32(out, 46, 256);
        for (std::size_t i = 0; i < 256; ++i)
            Put32(out, 54 + i * 4, std::uint32_t(i * 0x010101u));
    }
    for (int y = 0; y < height; ++y) {
        // Bottom-up by default: with height 2, source row 0 goes to file row 1.
        const int fileRow = topDown ? y : height - 1 - y;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const std::size_t from = std::size_t(y) * rowBytes + i;
            // Bytes missing from a short pixelBytes are written as 0, so the file keeps its full
            // size.
            out[offset + std::size_t(fileRow) * padded + i] = from < pixelBytes.size() ? pixelBytes[from] : 0;
        }
    }
    return out;
}

// Each word is split low byte first into blue, green and red, so 0xFF112233 becomes 33 22 11.
std::vector<std::uint8_t> Bmp24(int width, int height, const std::vector<std::uint32_t>& argb)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t p : argb) {
        bytes.push_back(std::uint8_t(p));
        bytes.push_back(std::uint8_t(p >> 8));
        bytes.push_back(std::uint8_t(p >> 16));
    }
    return BmpBytes(width, height, 24, bytes);
}

std::vector<std::uint8_t> Bmp8(int width, int height, const std::vector<std::uint8_t>& indices)
{
    return BmpBytes(width, height, 8, indices);
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    MakeFolders(path);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // The file is closed even when the write was short. The result is true only when every byte
    // was written and the close succeeded.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A stream that failed to open yields an iterator equal to the end one, so an unreadable file
    // gives an empty vector.
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string FixturePath(const std::string& name)
{
    return TestPaths::SourceFolder() + "/tests/fixtures/" + name;
}

} // namespace ImageFiles
