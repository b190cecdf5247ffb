// The BMP/GRF reader: headers checked against the file before anything is allocated, rows read with their
// four-byte padding, bottom-up files (positive height) and top-down files (negative height) both the right way up.
#include "engine/BitmapFile.h"

#include "engine/Log.h"
#include "platform/LittleEndian.h"

#include <cstdio>
#include <cstring>
#include <vector>

void ScrambleGrf(std::uint8_t* bytes, std::size_t count)
{
    // Exclusive-or with the same byte undoes itself, so this one function both scrambles and
    // unscrambles.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] ^= GrfKeyByte;
}

namespace {

void LogBad(const char* path, const char* reason)
{
    Log("\nBad image ");
    Log(path);
    Log(": ");
    Log(reason);
    Log("\n");
}

} // namespace

BitmapFile::BitmapFile() : Pixels(nullptr), Width(0), Height(0)
{
    // Zeroed headers make BitsPerPixel return 0 before anything is loaded.
    std::memset(FileHeader, 0, sizeof FileHeader);
    std::memset(InfoHeader, 0, sizeof InfoHeader);
}

BitmapFile::~BitmapFile()
{
    Free();
}

void BitmapFile::Free()
{
    // Width and Height need resetting only when pixels are held, because Load sets all three
    // together and only on success.
    if (Pixels == nullptr)
        return;
    delete[] Pixels;
    Pixels = nullptr;
    Width = 0;
    Height = 0;
}

int BitmapFile::BitsPerPixel() const
{
    // These are bytes 14 and 15 of the 40-byte info header, read little-endian.
    return int(ReadLe16(InfoHeader + 14));
}

bool BitmapFile::LoadBmp(const char* path)
{
    return Load(path, 0);
}

bool BitmapFile::LoadGrf(const char* path)
{
    // Load is the same reader with the key. LoadBmp passes 0, with which every exclusive-or below
    // leaves the bytes unchanged.
    return Load(path, GrfKeyByte);
}

bool BitmapFile::Load(const char* path, std::uint8_t key)
{
    // The old image and headers are cleared up front, so a failed load never leaves the previous
    // image's pixels or header values behind.
    Free();
    std::memset(FileHeader, 0, sizeof FileHeader);
    std::memset(InfoHeader, 0, sizeof InfoHeader);
    if (path == nullptr)
        return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;

    bool ok = false;
    // The do/while(false) lets each failed check break out to the single fclose below.
    do {
        if (std::fseek(file, 0, SEEK_END) != 0) {
            LogBad(path, "cannot be read");
            break;
        }
        const long fileSize = std::ftell(file);
        std::rewind(file);
        // ftell returns -1 on failure, which the 54-byte test also turns away. The 54 bytes are
        // the two headers, 14 + 40.
        if (fileSize < 54 || std::fread(FileHeader, 1, 14, file) != 14 ||
            std::fread(InfoHeader, 1, 40, file) != 40) {
            LogBad(path, "file too short for its headers");
            break;
        }
        // Only the headers are unscrambled here. Pixel bytes are unscrambled one by one as they
        // are converted.
        for (std::uint8_t& b : FileHeader)
            b ^= key;
        for (std::uint8_t& b : InfoHeader)
            b ^= key;

        const std::uint32_t offset = ReadLe32(FileHeader + 10);
        const std::int32_t width = ReadLeI32(InfoHeader + 4);
        const std::int32_t storedHeight = ReadLeI32(InfoHeader + 8);
        const int bits = BitsPerPixel();
        if (width <= 0 || width > MaxImageSide || storedHeight == 0 || storedHeight < -MaxImageSide ||
            storedHeight > MaxImageSide) {
            LogBad(path, "width or height out of range");
            break;
        }
        if (bits != 8 && bits != 24 && bits != 32) {
            LogBad(path, "only 8, 24 and 32 bits per pixel are read");
            break;
        }
        // Run-length compressed files would read as noise; bit fields are only the plain layout of 32-bit files.
        const std::uint32_t compression = ReadLe32(InfoHeader + 16);
        if (compression != 0 && !(compression == 3 && bits == 32)) {
            LogBad(path, "compressed images are not read");
            break;
        }
        const bool topDown = storedHeight < 0;
        const std::int32_t height = topDown ? -storedHeight : storedHeight;
        const std::size_t bytesPerPixel = std::size_t(bits) / 8;
        // Width and height are at most 16384 and a pixel at most 4 bytes: every product below fits in 64 bits.
        const std::uint64_t rowBytes = ((std::uint64_t(width) * bytesPerPixel + 3) / 4) * 4;
        const std::uint64_t dataBytes = rowBytes * std::uint64_t(height);
        // Offset is checked against the file size before the subtraction, so fileSize - offset
        // cannot wrap, and long(offset) below stays within the file size.
        if (offset < 54 || std::uint64_t(offset) > std::uint64_t(fileSize) ||
            dataBytes > std::uint64_t(fileSize) - offset) {
            LogBad(path, "pixel data lies outside the file");
            break;
        }
        if (std::fseek(file, long(offset), SEEK_SET) != 0) {
            LogBad(path, "cannot seek to the pixel data");
            break;
        }

        std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
        // Rows are decoded into a local array that goes to Pixels only once every row is read, so
        // a short file leaves the object empty.
        std::uint32_t* pixels = new std::uint32_t[std::size_t(width) * std::size_t(height)];
        bool complete = true;
        for (std::int32_t fileRow = 0; fileRow < height; ++fileRow) {
            if (std::fread(row.data(), 1, row.size(), file) != row.size()) {
                complete = false;
                break;
            }
            // In a bottom-up file of height 4, the first row in the file becomes y 3.
            const std::int32_t y = topDown ? fileRow : height - 1 - fileRow;
            std::uint32_t* out = pixels + std::size_t(y) * std::size_t(width);
            const std::uint8_t* in = row.data();
            for (std::int32_t x = 0; x < width; ++x, in += bytesPerPixel) {
                // For 8-bit files b1 and b2 are 0, so the byte lands in the blue channel alone. A
                // 32-bit pixel's fourth byte is not read, and alpha is always 255.
                std::uint32_t b0 = std::uint8_t(in[0] ^ key);
                std::uint32_t b1 = bytesPerPixel >= 2 ? std::uint8_t(in[1] ^ key) : 0u;
                std::uint32_t b2 = bytesPerPixel >= 3 ? std::uint8_t(in[2] ^ key) : 0u;
                out[x] = b0 | (b1 << 8) | (b2 << 16) | 0xFF000000u;
            }
        }
        if (!complete) {
            delete[] pixels;
            LogBad(path, "file cut short in its pixel data");
            break;
        }
        Pixels = pixels;
        Width = width;
        Height = height;
        ok = true;
    } while (false);

    std::fclose(file);
    return ok;
}
