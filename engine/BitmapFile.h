// Uncompressed BMP images and their scrambled GRF form read into 32-bit pixels (byte 0 blue, 1 green,
// 2 red, 3 alpha = 255), top row first. The GRF key is shared with the tool that writes GRF files.
#pragma once

#include <cstddef>
#include <cstdint>

// Every byte of a GRF file's two headers and of its pixel data is the BMP byte exclusive-or this key.
constexpr std::uint8_t GrfKeyByte = 0xA7;

// Largest width or height the reader accepts.
constexpr std::int32_t MaxImageSide = 16384;

// Turns BMP bytes into GRF bytes and back (exclusive-or of every byte with GrfKeyByte). Scrambling a whole
// file is what the data builder does; the reader only looks at the headers and the pixel data.
void ScrambleGrf(std::uint8_t* bytes, std::size_t count);

class BitmapFile {
public:
    BitmapFile();
    ~BitmapFile();
    BitmapFile(const BitmapFile&) = delete;
    BitmapFile& operator=(const BitmapFile&) = delete;

    // Reads a BMP file (path as given to the C library). False, with no pixels, when the file cannot be
    // opened; false with a log line when its headers are unusable (size 0 or above MaxImageSide, bits per
    // pixel other than 8, 24 or 32, compressed, pixel data outside the file) or the file is cut short.
    bool LoadBmp(const char* path);
    // As LoadBmp, for a file in the GRF form.
    bool LoadGrf(const char* path);
    // Deletes the pixels; width and height 0.
    void Free();

    // Bits per pixel from the info header (0 when nothing is loaded).
    int BitsPerPixel() const;

    std::uint8_t FileHeader[14];
    std::uint8_t InfoHeader[40];
    std::uint32_t* Pixels;
    std::int32_t Width;
    std::int32_t Height;

private:
    bool Load(const char* path, std::uint8_t key);
};
