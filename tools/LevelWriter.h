// Writes and reads the level files "missionNN.lvl": a 1024-byte header of zero bytes, the terrain block
// written by Ground::Save, the fog values, the five sky-face names and the placed object records.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class Ground;

struct LevelObjectRecord {
    static constexpr std::size_t Size = 1572;      // bytes of a record in the file
    static constexpr std::size_t FilledSize = 560; // bytes up to and including the health field

    std::int32_t TypeId = 0;
    float Position[3] = {0, 0, 0};
    std::string ModelFile; // 256 bytes in the file
    float Scale = 1.0f;
    float Radius = 1.0f;
    float Roll = 0.0f, Pitch = 0.0f, Yaw = 0.0f; // degrees
    std::string Name;                            // 256 bytes in the file
    std::uint32_t Flags = 0;                     // bit 0: static, invulnerable scenery
    float MaxHealth = 100.0f;
    float Health = 100.0f;
};

struct LevelFileData {
    std::uint32_t FogTableMode = 2;
    float FogStart = 60.5f;
    float FogEnd = 110.0f;
    float FogDensity = 0.015f;
    std::uint32_t FogColour = 0xFF000042u;
    std::string SkyFaces[5]; // 256 bytes each in the file
    std::vector<LevelObjectRecord> Objects;
};

// What the reader found of the terrain block (it is read back in full by Ground::Load).
struct TerrainBlockInfo {
    std::int32_t GridSize = 0;      // N
    std::int32_t ColourMapSize = 0; // M
    std::uint64_t Bytes = 0;        // 2056 + 2 N x N + 5 M x M
};

class LevelWriter {
public:
    static constexpr long HeaderSize = 1024;

    // Writes the level file: zero header, the ground's terrain block (Ground::Save), fog, sky names, the object
    // count and every record in full (its reserved bytes zero), whole: through a temporary file that replaces
    // the old one only once it is written (FileSystem::WriteReplacing); a file without a write bit is replaced
    // where this user may write it (root), as SaveBytes does. False when the file cannot be written or the ground
    // refuses to save; the old file then stays as it was, and reason (when given) says why.
    static bool Save(const std::string& path, Ground& ground, const LevelFileData& data,
                     std::string* reason = nullptr);

    // Reads a level file back: the terrain block's sizes (the block itself is skipped), fog, sky names and the
    // records; a last record that ends after its health field is accepted. False, with what was read so far,
    // when the file cannot be opened, a size is out of range or the file ends early.
    static bool Read(const std::string& path, LevelFileData* data, TerrainBlockInfo* terrain);
};
