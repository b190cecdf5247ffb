// Tests of the ".3do" writer against the file layout written out by hand: field offsets of the material
// record (4268 bytes before its shader texts, ambient first), bones, vertices, faces, clips and keys.
#include "tools/ModelWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Assembles four bytes in little-endian order, so bytes 01 00 00 00 read as 1. bytes.at throws
// std::out_of_range past the end, so a buffer that is too short fails the test instead of reading
// beyond it.
std::uint32_t U32At(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    return static_cast<std::uint32_t>(bytes.at(offset)) | (static_cast<std::uint32_t>(bytes.at(offset + 1)) << 8) |
           (static_cast<std::uint32_t>(bytes.at(offset + 2)) << 16) |
           (static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24);
}

// Reads the same little-endian word and copies its bits into a float with memcpy, so F32At returns
// the stored float bit for bit.
float F32At(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    std::uint32_t bits = U32At(bytes, offset);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Copies exactly length raw bytes, zeros included, so comparing against std::string("set\0", 4)
// also checks the terminator.
std::string TextAt(const std::vector<unsigned char>& bytes, std::size_t offset, std::size_t length)
{
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// Each field gets a value no other checked field has, so a value found at the wrong offset fails
// the test.
TEST(ModelWriter, WritesEveryFieldAtItsOffset)
{
    ModelWriter model;
    ModelWriterMaterialSet set = ModelWriter::PlainMaterialSet("set", "base.bmp");
    ModelWriterMaterial& m = set.Materials[0][0];
    m.Layers[15].Name = "last.bmp";
    m.Layers[15].Enabled = 1;
    m.AlphaBlend = 1;
    m.CullMode = 2;
    m.ZEnable = 0;
    m.ZFunc = 7;
    m.ZWrite = 0;
    m.Ambient[0] = 0.25f;
    m.Diffuse[0] = 0.5f;
    m.Specular[0] = 0.75f;
    m.Emissive[0] = 1.25f;
    m.Power = 9;
    m.VertexShaderOn = 1;
    m.VertexShaderText = "vs";
    m.PixelShaderOn = 1;
    m.PixelShaderText = "ps_2";
    model.MaterialSets.push_back(set);
    ModelWriterBone bone;
    bone.Name = "Bone";
    bone.Position[0] = 1;
    bone.Forward[0] = 2;
    bone.Up[0] = 3;
    bone.Right[0] = 4;
    bone.Parent = 7;
    model.Bones.push_back(bone);
    ModelWriterVertex vertex = ModelWriter::MakeVertex(5, 6, 7, 0.5f, 0.25f);
    vertex.TexCoords[15] = 8;
    ModelWriter::SetInfluence(vertex, 3, 2, 99, 1.5f, 2.5f, 3.5f);
    model.Vertices.push_back(vertex);
    ModelWriterFace face;
    face.Vertices[2] = 4;
    face.Material = 3;
    model.Faces.push_back(face);
    ModelWriterClip clip;
    clip.Name = "clip";
    clip.LastKeyTime = 360;
    clip.TimeScale = 2;
    ModelWriterTrack track;
    track.BoneName = "Bone";
    ModelWriterKey key = ModelWriter::MakeKey(77, 10, 11, 12);
    key.Forward[0] = 20;
    key.Up[0] = 21;
    key.Right[0] = 22;
    track.Keys.push_back(key);
    clip.Tracks.push_back(track);
    model.Clips.push_back(clip);

    ModelWriterLayout layout;
    std::vector<unsigned char> b = model.Encode(&layout);

    EXPECT_EQ(U32At(b, 0), 1u);
    EXPECT_EQ(TextAt(b, 4, 4), std::string("set\0", 4));
    // r is 260: a 4-byte count, then the set's 256-byte name.
    const std::size_t r = 4 + 256;  // the first material record
    EXPECT_EQ(U32At(b, r), 1u);
    EXPECT_EQ(TextAt(b, r + 4, 9), std::string("base.bmp\0", 9));
    // A layer is a 256-byte name followed by a 4-byte flag. Layer 15 starts at r + 4 + 3900, and
    // the sixteen layers end at r + 4 + 4160 = r + 4164, where alpha blend sits.
    EXPECT_EQ(U32At(b, r + 4 + 256), 1u);
    EXPECT_EQ(TextAt(b, r + 4 + 15 * 260, 8), "last.bmp");
    EXPECT_EQ(U32At(b, r + 4 + 15 * 260 + 256), 1u);
    EXPECT_EQ(U32At(b, r + 4164), 1u);   // alpha blend
    EXPECT_EQ(U32At(b, r + 4168), 2u);   // cull mode
    EXPECT_EQ(U32At(b, r + 4172), 0u);   // z enable
    EXPECT_EQ(U32At(b, r + 4176), 7u);   // z function
    EXPECT_EQ(U32At(b, r + 4180), 0u);   // z write
    // Each colour is four floats (16 bytes), so they start at 4184, 4200, 4216 and 4232, and power
    // follows at 4248.
    EXPECT_EQ(F32At(b, r + 4184), 0.25f);  // ambient first
    EXPECT_EQ(F32At(b, r + 4200), 0.5f);   // diffuse
    EXPECT_EQ(F32At(b, r + 4216), 0.75f);  // specular
    EXPECT_EQ(F32At(b, r + 4232), 1.25f);  // emissive
    EXPECT_EQ(F32At(b, r + 4248), 9.0f);   // power
    EXPECT_EQ(U32At(b, r + 4252), 1u);     // vertex shader on
    // The shader length comes before its text, and the text has no terminator: "vs" fills
    // 4260..4261, so the pixel-shader flag lands at 4262.
    EXPECT_EQ(U32At(b, r + 4256), 2u);
    EXPECT_EQ(TextAt(b, r + 4260, 2), "vs");
    EXPECT_EQ(U32At(b, r + 4262), 1u);     // pixel shader on
    EXPECT_EQ(U32At(b, r + 4266), 4u);
    EXPECT_EQ(TextAt(b, r + 4270, 4), "ps_2");
    // The fixed part of the record is MaterialRecordSize bytes; the two shader texts add 2 + 4
    // more bytes.
    const std::size_t next = r + ModelWriter::MaterialRecordSize + 2 + 4;  // the second record follows directly
    EXPECT_EQ(U32At(b, next), 0u);
    // The entries checked here record where each record's vertex-shader length field lies: [0] is
    // in the first record and [2] is in the second.
    EXPECT_EQ(layout.ShaderLengths[0], r + 4256);
    EXPECT_EQ(layout.ShaderLengths[2], next + 4256);

    // The set holds fifteen records. Only the first one carries shader text, so the bone block
    // starts 6 bytes after fifteen fixed-size records.
    const std::size_t bones = 4 + 256 + 15 * ModelWriter::MaterialRecordSize + 6;
    ASSERT_EQ(layout.BoneCount, bones);
    EXPECT_EQ(U32At(b, bones), 1u);
    // A bone is a 32-byte name, then four 3-float vectors at 32, 44, 56 and 68, then the parent at
    // 80: 84 bytes in all.
    const std::size_t bo = bones + 4;
    EXPECT_EQ(TextAt(b, bo, 5), std::string("Bone\0", 5));
    EXPECT_EQ(F32At(b, bo + 32), 1.0f);  // position
    EXPECT_EQ(F32At(b, bo + 44), 2.0f);  // forward
    EXPECT_EQ(F32At(b, bo + 56), 3.0f);  // up
    EXPECT_EQ(F32At(b, bo + 68), 4.0f);  // right
    EXPECT_EQ(U32At(b, bo + 80), 7u);    // parent

    // A vertex is 156 bytes. Texture floats end at 76, and four 20-byte influence slots follow.
    // Slot 3 starts at 76 + 60 = 136: bone, then 99, then three floats ending with 3.5 at 152. An
    // unset slot holds 0xFFFFFFFF.
    const std::size_t vo = bo + 84 + 4;
    ASSERT_EQ(layout.FirstVertex, vo);
    EXPECT_EQ(F32At(b, vo + 8), 7.0f);
    EXPECT_EQ(F32At(b, vo + 12), 0.5f);   // u
    EXPECT_EQ(F32At(b, vo + 16), 0.25f);  // v
    EXPECT_EQ(F32At(b, vo + 72), 8.0f);   // the last float of the texture block
    EXPECT_EQ(U32At(b, vo + 76), 0xFFFFFFFFu);  // slot 0 empty
    EXPECT_EQ(U32At(b, vo + 136), 2u);          // slot 3: bone, weight, offset
    EXPECT_EQ(U32At(b, vo + 140), 99u);
    EXPECT_EQ(F32At(b, vo + 152), 3.5f);

    // A face is three vertex indices, then the material at offset 12.
    const std::size_t fo = vo + 156 + 4;
    ASSERT_EQ(layout.FirstFace, fo);
    EXPECT_EQ(U32At(b, fo + 8), 4u);
    EXPECT_EQ(U32At(b, fo + 12), 3u);

    // A clip is a 1024-byte name, the last key time, the time scale and the track count. Each
    // track is a 1024-byte bone name and a key count, followed by 84-byte keys: forward, up, right
    // and position, then the key time at 48.
    const std::size_t co = fo + 16 + 4;
    ASSERT_EQ(layout.FirstClip, co);
    EXPECT_EQ(TextAt(b, co, 5), std::string("clip\0", 5));
    EXPECT_EQ(U32At(b, co + 1024), 360u);
    EXPECT_EQ(F32At(b, co + 1028), 2.0f);
    EXPECT_EQ(U32At(b, co + 1032), 1u);
    EXPECT_EQ(TextAt(b, co + 1036, 5), std::string("Bone\0", 5));
    EXPECT_EQ(U32At(b, co + 2060), 1u);
    const std::size_t ko = co + 2064;
    EXPECT_EQ(F32At(b, ko), 20.0f);       // forward
    EXPECT_EQ(F32At(b, ko + 12), 21.0f);  // up
    EXPECT_EQ(F32At(b, ko + 24), 22.0f);  // right
    EXPECT_EQ(F32At(b, ko + 36), 10.0f);  // position
    EXPECT_EQ(U32At(b, ko + 48), 77u);
    // Nothing follows the last key.
    EXPECT_EQ(b.size(), ko + 84);
}

// A 40-character name is cut to the 32-byte field, so no zero remains, and the following float is
// left untouched.
TEST(ModelWriter, NamesAreCutToTheirFieldsAndPatchesStayInside)
{
    ModelWriter model;
    ModelWriterBone bone;
    bone.Name = std::string(40, 'x');
    model.Bones.push_back(bone);
    ModelWriterLayout layout;
    std::vector<unsigned char> b = model.Encode(&layout);
    EXPECT_EQ(TextAt(b, layout.BoneCount + 4, 32), std::string(32, 'x'));  // the field is full, no zero
    EXPECT_EQ(F32At(b, layout.BoneCount + 4 + 32), 0.0f);
    // PatchU32 succeeds only when all four bytes lie inside the buffer: size - 4 is the last
    // offset it accepts, and size - 3 already runs past the end.
    EXPECT_TRUE(ModelWriter::PatchU32(b, b.size() - 4, 5));
    EXPECT_FALSE(ModelWriter::PatchU32(b, b.size() - 3, 5));
    EXPECT_FALSE(ModelWriter::PatchU32(b, b.size() + 10, 5));
}

} // namespace
