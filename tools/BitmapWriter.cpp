// BMP and GRF encoding for the data builder: the 14-byte file header, the 40-byte info header, an optional
// palette, then the rows bottom-up padded to four bytes.
#include "tools/BitmapWriter.h"

#include "engine/BitmapFile.h"
#include "platform/FileSystem.h"

#include <cstdio>

namespace {

// Writes the low byte first, so 0x1234 goes out as 0x34, 0x12, the little-endian order every BMP
// header field uses.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v & 0xFF));
    out.push_back(std::uint8_t((v >> 8) & 0xFF));
}

// Two halves, low half first: 0x00010036 becomes the bytes 36 00 01 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Builds only the 14-byte file header and the 40-byte info header, 54 bytes in all; the caller
// appends the palette and the rows. Each row is rounded up to four bytes: width 5 at 24 bits is 15
// bytes, and (15 + 3) & ~3 gives 16.
std::vector<std::uint8_t> Headers(int width, int height, int bits, std::uint32_t paletteBytes)
{
    const std::uint32_t row = (std::uint32_t(width) * std::uint32_t(bits / 8) + 3u) & ~3u;
    const std::uint32_t dataOffset = 54u + paletteBytes;
    const std::uint32_t imageBytes = row * std::uint32_t(height);
    std::vector<std::uint8_t> out;
    out.reserve(dataOffset + imageBytes);
    out.push_back('B');
    out.push_back('M');
    // The file size counts the headers, the palette and the padded rows.
    Put32(out, dataOffset + imageBytes);
    Put32(out, 0);
    Put32(out, dataOffset);
    Put32(out, 40);
    Put32(out, std::uint32_t(width));
    // A positive height marks the rows as stored bottom-up, which is why both encoders count y
    // down from the last row.
    Put32(out, std::uint32_t(height));
    Put16(out, 1);
    Put16(out, std::uint32_t(bits));
    Put32(out, 0); // uncompressed
    Put32(out, imageBytes);
    Put32(out, 2835);
    Put32(out, 2835);
    // Colours used: 256 for the 8-bit form, matching its 1024-byte palette of 256 four-byte
    // entries; 0 otherwise.
    Put32(out, bits == 8 ? 256 : 0);
    Put32(out, 0);
    return out;
}

} // namespace

std::vector<std::uint8_t> BitmapWriter::EncodeBmp24(const Picture& picture)
{
    std::vector<std::uint8_t> out = Headers(picture.Width, picture.Height, 24, 0);
    // Pad bytes per row. Width 5 needs 15 bytes, so 1 pad byte. Width 4 needs 12 bytes, and the
    // outer % 4 turns 4 - 0 into 0.
    const int pad = (4 - (picture.Width * 3) % 4) % 4;
    for (int y = picture.Height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.Width; ++x) {
            // The pixel holds red in bits 16..23 and blue in the low byte. BMP wants blue, green,
            // red, so the top byte (alpha) is left out.
            const std::uint32_t p = picture.Pixels[std::size_t(y) * std::size_t(picture.Width) + std::size_t(x)];
            out.push_back(std::uint8_t(p & 0xFF));
            out.push_back(std::uint8_t((p >> 8) & 0xFF));
            out.push_back(std::uint8_t((p >> 16) & 0xFF));
        }
        out.insert(out.end(), std::size_t(pad), 0);
    }
    return out;
}

std::vector<std::uint8_t> BitmapWriter::EncodeBmp8(int width, int height, const std::vector<std::uint8_t>& indices)
{
    std::vector<std::uint8_t> out = Headers(width, height, 8, 1024);
    // A grey palette: entry i is blue, green and red all equal to i, plus a zero byte, so each
    // index reads as its own brightness.
    for (int i = 0; i < 256; ++i) {
        out.push_back(std::uint8_t(i));
        out.push_back(std::uint8_t(i));
        out.push_back(std::uint8_t(i));
        out.push_back(0);
    }
    const int pad = (4 - width % 4) % 4;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            // Indices shorter than width × height give 0 for the missing pixels instead of reading
            // past the vector.
            out.push_back(i < indices.size() ? indices[i] : 0);
        }
        out.insert(out.end(), std::size_t(pad), 0);
    }
    return out;
}

// The by-value parameter is scrambled in place and handed back.
std::vector<std::uint8_t> BitmapWriter::ToGrf(std::vector<std::uint8_t> bmp)
{
    ScrambleGrf(bmp.data(), bmp.size());
    return bmp;
}

bool BitmapWriter::SaveBytes(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* reason)
{
    // No bytes are no write: an empty vector's data may be null, which fwrite must not be given.
    return FileSystem::WriteReplacing(
        path,
        [&bytes](std::FILE* file) {
            return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        },
        reason, FileSystem::ReadOnlyFiles::ForThisUser);
}

bool BitmapWriter::SaveBmp24(const std::string& path, const Picture& picture, std::string* reason)
{
    return SaveBytes(path, EncodeBmp24(picture), reason);
}

bool BitmapWriter::SaveAlpha8(const std::string& path, const Picture& picture, std::string* reason)
{
    return SaveBytes(path, EncodeBmp8(picture.Width, picture.Height, picture.AlphaBytes()), reason);
}

bool BitmapWriter::SaveGrf(const std::string& path, const Picture& picture)
{
    // No reason pointer is passed, so a failure shows only as false.
    return SaveBytes(path, ToGrf(EncodeBmp24(picture)));
}
