// Writes ".3do" model files: material sets, bones, weighted vertices, faces and animation clips, in exactly
// the layout the engine's model loader reads. Shared by the data builder and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One material record (4268 bytes plus the two shader texts).
struct ModelWriterMaterial {
    struct Layer {
        std::string Name;  // written into 256 bytes; a name of 256 bytes or more fills the field without a zero
        std::int32_t Enabled = 0;
    };
    std::int32_t Valid = 0;
    Layer Layers[16];
    std::int32_t AlphaBlend = 0;
    std::int32_t CullMode = 3;
    std::int32_t ZEnable = 1;
    std::int32_t ZFunc = 4;
    std::int32_t ZWrite = 1;
    float Ambient[4] = {0.3f, 0.3f, 0.3f, 0.3f};
    float Diffuse[4] = {0.7f, 0.7f, 0.7f, 0.7f};
    float Specular[4] = {0, 0, 0, 0};
    float Emissive[4] = {0, 0, 0, 0};
    float Power = 0.01f;
    std::int32_t VertexShaderOn = 0;
    std::string VertexShaderText;
    std::int32_t PixelShaderOn = 0;
    std::string PixelShaderText;
};

struct ModelWriterMaterialSet {
    std::string Name;
    ModelWriterMaterial Materials[5][3];  // quality level 0..4, pass 0..2
};

struct ModelWriterBone {
    std::string Name;  // 32 bytes in the file
    float Position[3] = {0, 0, 0};
    float Forward[3] = {0, 0, 1};
    float Up[3] = {0, 1, 0};
    float Right[3] = {1, 0, 0};
    std::int32_t Parent = -1;
};

struct ModelWriterInfluence {
    std::int32_t Bone = -1;  // -1: no influence in this slot
    std::int32_t Weight = 0;
    float Offset[3] = {0, 0, 0};
};

struct ModelWriterVertex {
    float Position[3] = {0, 0, 0};
    float TexCoords[16] = {};  // u, v, then 14 floats the engine carries but does not use
    ModelWriterInfluence Influences[4];
};

struct ModelWriterFace {
    std::int32_t Vertices[3] = {0, 0, 0};
    std::int32_t Material = 0;
};

struct ModelWriterKey {
    float Forward[3] = {0, 0, 1};
    float Up[3] = {0, 1, 0};
    float Right[3] = {1, 0, 0};
    float Position[3] = {0, 0, 0};
    std::uint32_t Time = 0;
};

struct ModelWriterTrack {
    std::string BoneName;  // 1024 bytes in the file
    std::vector<ModelWriterKey> Keys;
};

struct ModelWriterClip {
    std::string Name;  // 1024 bytes in the file
    std::uint32_t LastKeyTime = 1;
    float TimeScale = 3.6f;
    std::vector<ModelWriterTrack> Tracks;
};

// Where the counts of the last encoded file sit, for tools and tests that patch a file.
struct ModelWriterLayout {
    std::size_t MaterialCount = 0;
    std::size_t BoneCount = 0;
    std::size_t VertexCount = 0;
    std::size_t FaceCount = 0;
    std::size_t ClipCount = 0;
    std::size_t FirstVertex = 0;  // the first vertex record
    std::size_t FirstFace = 0;    // the first face record
    std::size_t FirstClip = 0;    // the first clip's name
    std::vector<std::size_t> ShaderLengths;  // every shader text length field, in file order
    std::vector<std::size_t> TrackCounts;    // every clip's track count field
    std::vector<std::size_t> KeyCounts;      // every track's key count field
};

class ModelWriter {
public:
    std::vector<ModelWriterMaterialSet> MaterialSets;
    std::vector<ModelWriterBone> Bones;
    std::vector<ModelWriterVertex> Vertices;
    std::vector<ModelWriterFace> Faces;
    std::vector<ModelWriterClip> Clips;

    // Size of a material record without its shader texts.
    static constexpr std::size_t MaterialRecordSize = 4268;
    static constexpr std::size_t BoneRecordSize = 84;
    static constexpr std::size_t VertexRecordSize = 156;
    static constexpr std::size_t FaceRecordSize = 16;
    static constexpr std::size_t KeyRecordSize = 84;

    // The file's bytes; layout (when given) receives the positions of the count fields.
    std::vector<unsigned char> Encode(ModelWriterLayout* layout = nullptr) const;

    // Writes the file, whole, as SaveBytes does; false when it cannot be written completely.
    bool Save(const char* path, std::string* reason = nullptr) const;

    // Writes bytes as a file, whole, as BitmapWriter::SaveBytes does (a reader sees the old file or the new one);
    // false when it cannot be written completely, the old file then staying as it was (reason, when given, says
    // why).
    static bool SaveBytes(const std::vector<unsigned char>& bytes, const char* path, std::string* reason = nullptr);

    // Patches a little-endian 32-bit value at the offset; false when it does not fit in the bytes.
    static bool PatchU32(std::vector<unsigned char>& bytes, std::size_t offset, std::uint32_t value);

    // Helpers for building models in code.
    // A material set whose level 0, pass 0 material is valid (all others absent).
    static ModelWriterMaterialSet PlainMaterialSet(const char* name, const char* texture = nullptr);
    // A vertex at (x, y, z) with texture coordinates (u, v) and no influences.
    static ModelWriterVertex MakeVertex(float x, float y, float z, float u, float v);
    // Sets influence slot of a vertex: bone index, integer weight and the offset in that bone's frame.
    static void SetInfluence(ModelWriterVertex& vertex, int slot, int bone, int weight, float ox, float oy,
                             float oz);
    // A key with identity axes at the position.
    static ModelWriterKey MakeKey(std::uint32_t time, float x, float y, float z);
};
