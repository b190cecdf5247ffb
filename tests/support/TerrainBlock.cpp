// Terrain blocks of the level file made in memory for tests: the block bytes in the order the level file
// holds them, and temporary files to read them from.
#include "tests/support/TerrainBlock.h"

#include <algorithm>

namespace {

// Goes through the unsigned value and writes it low byte first, so -1 writes FF FF FF FF.
void PutInt32(std::vector<std::uint8_t>& out, std::int32_t value)
{
    const std::uint32_t v = std::uint32_t(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(std::uint8_t(v >> shift));
}

// A fixed field of 512 bytes, padded with zeros. Longer names are cut, and a name of 512 or more
// bytes has no terminating zero.
void PutName(std::vector<std::uint8_t>& out, const std::string& name)
{
    std::vector<std::uint8_t> field(512, 0);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 512), field.begin());
    out.insert(out.end(), field.begin(), field.end());
}

// Always exactly count bytes: missing ones become fill and extra ones are dropped, so vectors of
// the wrong size still keep the layout.
void PutBytes(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes, std::size_t count,
              std::uint8_t fill)
{
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(i < bytes.size() ? bytes[i] : fill);
}

} // namespace

// Only the heights are filled. Alpha, colour and intensity stay empty, so Bytes writes zeros for
// them, and 255 for the intensity.
TerrainBlock TerrainBlock::Flat(std::int32_t n, std::int32_t m, std::uint8_t tenths)
{
    TerrainBlock block;
    block.N = n;
    block.M = m;
    block.Heights.assign(std::size_t(n) * std::size_t(n), tenths);
    return block;
}

std::vector<std::uint8_t> TerrainBlock::Bytes() const
{
    // Sizes no test writes out in full (a claimed N or M far beyond the file) give a block without those bytes.
    const std::size_t limit = std::size_t(1) << 25;
    std::size_t vertices = N > 0 ? std::size_t(N) * std::size_t(N) : 0;
    std::size_t texels = M > 0 ? std::size_t(M) * std::size_t(M) : 0;
    if (vertices * 2 > limit)
        vertices = 0;
    if (texels * 5 > limit)
        texels = 0;
    // The names, sizes and arrays follow one another in a fixed order: heights, colour, intensity,
    // texture.
    std::vector<std::uint8_t> out;
    PutName(out, HeightName);
    PutInt32(out, N);
    PutBytes(out, Heights, vertices, 0);
    PutBytes(out, Alpha, vertices, 0);
    PutName(out, ColourName);
    PutInt32(out, M);
    PutBytes(out, ColourMap, texels * 4, 0);
    PutName(out, IntensityName);
    PutBytes(out, Intensity, texels, 255);
    PutName(out, TextureName);
    return out;
}

std::FILE* TerrainFile(const std::vector<std::uint8_t>& bytes)
{
    // tmpfile removes the file itself once it is closed.
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        return nullptr;
    // The block starts 1024 bytes in, and the four trailer bytes follow it, so a read past the
    // block's end finds them rather than the end of the file.
    const std::vector<std::uint8_t> header(1024, 0);
    const std::uint8_t trailer[4] = {0xAB, 0xAB, 0xAB, 0xAB};
    std::fwrite(header.data(), 1, header.size(), file);
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fwrite(trailer, 1, sizeof trailer, file);
    std::fflush(file);
    // Left positioned at the block, so the reader under test starts there.
    std::fseek(file, 1024, SEEK_SET);
    return file;
}

// Returns the whole file, header and trailer included, and leaves the position at the end of what
// was read. A failed size or short read gives an empty vector.
std::vector<std::uint8_t> FileBytes(std::FILE* file)
{
    std::vector<std::uint8_t> out;
    std::fflush(file);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    out.resize(size > 0 ? std::size_t(size) : 0);
    if (!out.empty() && std::fread(out.data(), 1, out.size(), file) != out.size())
        out.clear();
    return out;
}
