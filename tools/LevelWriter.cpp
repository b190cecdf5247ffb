// The level file layout: little-endian 32-bit numbers, NUL-terminated names in fixed zero-padded fields,
// object records of 1572 bytes whose reserved tail is written as zero bytes and skipped when read.
#include "tools/LevelWriter.h"

#include "engine/Ground.h"
#include "platform/FileSystem.h"

#include <cstring>

namespace {

// True only when fwrite took every byte, so a short write, such as on a full disk, turns the
// caller's chain of && false.
bool Put(std::FILE* file, const void* data, std::size_t bytes)
{
    return std::fwrite(data, 1, bytes, file) == bytes;
}

// Lowest byte first, whatever the host's byte order: 0x11223344 goes out as the bytes 44 33 22 11,
// which GetU32 puts back together.
bool PutU32(std::FILE* file, std::uint32_t v)
{
    const unsigned char b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    return Put(file, b, 4);
}

bool PutF32(std::FILE* file, float v)
{
    std::uint32_t bits;
    // The float's bit pattern is copied into the integer as it stands, with no numeric conversion,
    // so GetF32 gets back the same value bit for bit.
    std::memcpy(&bits, &v, 4);
    return PutU32(file, bits);
}

// The name cut to leave room for its terminator, then zero bytes to the field's end.
bool PutName(std::FILE* file, const std::string& name, std::size_t field)
{
    std::vector<char> bytes(field, 0);
    // At most field - 1 bytes are copied, so the last byte stays zero. With a field of 256, a
    // 300-character name keeps its first 255 characters, and a 10-character name is followed by
    // 246 zero bytes.
    std::memcpy(bytes.data(), name.data(), name.size() < field ? name.size() : field - 1);
    return Put(file, bytes.data(), field);
}

bool Get(std::FILE* file, void* data, std::size_t bytes)
{
    // A file that ends before all the bytes are read gives false, which stops the reader's chain
    // of &&.
    return std::fread(data, 1, bytes, file) == bytes;
}

bool GetU32(std::FILE* file, std::uint32_t* v)
{
    unsigned char b[4];
    if (!Get(file, b, 4))
        return false;
    *v = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
    return true;
}

bool GetI32(std::FILE* file, std::int32_t* v)
{
    std::uint32_t bits;
    if (!GetU32(file, &bits))
        return false;
    // The bits are taken as they stand, so a stored 0xFFFFFFFF reads as -1.
    std::memcpy(v, &bits, 4);
    return true;
}

bool GetF32(std::FILE* file, float* v)
{
    std::uint32_t bits;
    if (!GetU32(file, &bits))
        return false;
    std::memcpy(v, &bits, 4);
    return true;
}

bool GetName(std::FILE* file, std::string* name, std::size_t field)
{
    // The buffer is one byte longer than the field and zeroed, so a field with no zero byte still
    // ends. The string stops at the first zero byte, which drops the padding.
    std::vector<char> bytes(field + 1, 0);
    if (!Get(file, bytes.data(), field))
        return false;
    *name = bytes.data();
    return true;
}

bool WriteBody(std::FILE* file, Ground& ground, const LevelFileData& data)
{
    const std::vector<char> header(LevelWriter::HeaderSize, 0);
    // The order of these writes is the file layout that Read walks. Once a step fails, ok stays
    // false and the && skips every later write.
    if (!Put(file, header.data(), header.size()) || !ground.Save(file))
        return false;
    bool ok = PutU32(file, data.FogTableMode) && PutF32(file, data.FogStart) && PutF32(file, data.FogEnd) &&
              PutF32(file, data.FogDensity) && PutU32(file, data.FogColour);
    for (const std::string& face : data.SkyFaces)
        ok = ok && PutName(file, face, 256);
    ok = ok && PutU32(file, std::uint32_t(data.Objects.size()));
    // Each record's filled fields take 560 bytes: 4 type, 12 position, 256 model, 20 for scale to
    // yaw, 256 name, 4 flags and 8 health. This leaves 1572 - 560 = 1012 zero bytes of tail.
    const std::vector<char> reserved(LevelObjectRecord::Size - LevelObjectRecord::FilledSize, 0);
    for (const LevelObjectRecord& r : data.Objects) {
        ok = ok && PutU32(file, std::uint32_t(r.TypeId)) && PutF32(file, r.Position[0]) &&
             PutF32(file, r.Position[1]) && PutF32(file, r.Position[2]) && PutName(file, r.ModelFile, 256) &&
             PutF32(file, r.Scale) && PutF32(file, r.Radius) && PutF32(file, r.Roll) && PutF32(file, r.Pitch) &&
             PutF32(file, r.Yaw) && PutName(file, r.Name, 256) && PutU32(file, r.Flags) && PutF32(file, r.MaxHealth) &&
             PutF32(file, r.Health) && Put(file, reserved.data(), reserved.size());
    }
    return ok;
}

} // namespace

bool LevelWriter::Save(const std::string& path, Ground& ground, const LevelFileData& data, std::string* reason)
{
    // WriteReplacing calls the lambda with the file it opened; the lambda captures ground and data
    // by reference.
    return FileSystem::WriteReplacing(
        path, [&](std::FILE* file) { return WriteBody(file, ground, data); }, reason,
        FileSystem::ReadOnlyFiles::ForThisUser);
}

bool LevelWriter::Read(const std::string& path, LevelFileData* data, TerrainBlockInfo* terrain)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    // The grid size sits 512 bytes into the terrain block, at offset 1536. Only sizes from 1 to
    // 2049 are accepted, so the products below stay well inside a long.
    bool ok = std::fseek(file, HeaderSize + 512, SEEK_SET) == 0 && GetI32(file, &terrain->GridSize) &&
              terrain->GridSize > 0 && terrain->GridSize <= 2049;
    const long n2 = ok ? long(terrain->GridSize) * long(terrain->GridSize) : 0;
    // Skips 2 bytes per grid point plus 512 to reach the colour-map size, which is accepted from 1
    // to 4096.
    ok = ok && std::fseek(file, 2 * n2 + 512, SEEK_CUR) == 0 && GetI32(file, &terrain->ColourMapSize) &&
         terrain->ColourMapSize > 0 && terrain->ColourMapSize <= 4096;
    const long m2 = ok ? long(terrain->ColourMapSize) * long(terrain->ColourMapSize) : 0;
    // Skips 5 bytes per colour texel plus 1024, which lands on the fog values.
    ok = ok && std::fseek(file, 5 * m2 + 1024, SEEK_CUR) == 0;
    if (ok)
        terrain->Bytes = std::uint64_t(2056 + 2 * n2 + 5 * m2);
    ok = ok && GetU32(file, &data->FogTableMode) && GetF32(file, &data->FogStart) && GetF32(file, &data->FogEnd) &&
         GetF32(file, &data->FogDensity) && GetU32(file, &data->FogColour);
    for (std::string& face : data->SkyFaces)
        ok = ok && GetName(file, &face, 256);
    std::uint32_t count = 0;
    // A count above 100000 makes the read fail before any record is read.
    ok = ok && GetU32(file, &count) && count <= 100000;
    // Cleared even when an earlier step failed, so no records from a previous use of data remain.
    data->Objects.clear();
    for (std::uint32_t i = 0; ok && i < count; ++i) {
        LevelObjectRecord r;
        std::uint32_t type = 0;
        ok = GetU32(file, &type) && GetF32(file, &r.Position[0]) && GetF32(file, &r.Position[1]) &&
             GetF32(file, &r.Position[2]) && GetName(file, &r.ModelFile, 256) && GetF32(file, &r.Scale) &&
             GetF32(file, &r.Radius) && GetF32(file, &r.Roll) && GetF32(file, &r.Pitch) && GetF32(file, &r.Yaw) &&
             GetName(file, &r.Name, 256) && GetU32(file, &r.Flags) && GetF32(file, &r.MaxHealth) &&
             GetF32(file, &r.Health);
        // A record cut off inside its filled fields is not kept.
        if (!ok)
            break;
        r.TypeId = std::int32_t(type);
        data->Objects.push_back(r);
        // The reserved bytes of the last record may be missing.
        ok = std::fseek(file, long(LevelObjectRecord::Size - LevelObjectRecord::FilledSize), SEEK_CUR) == 0;
    }
    std::fclose(file);
    return ok;
}
