// Writes ".3do" model files in the layout the engine's model loader reads: all numbers little-endian, 32-bit,
// names in fixed zero-padded fields, shader texts without a terminating zero.
#include "tools/ModelWriter.h"

#include "tools/BitmapWriter.h"

#include <cstring>

namespace {

class ByteSink {
public:
    std::vector<unsigned char> Bytes;

    void U32(std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            Bytes.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
    }
    // Signed and float values reuse U32 on their raw bit pattern, copied with memcpy rather than
    // converted, so -1 is written as FF FF FF FF and a float keeps its exact bits.
    void I32(std::int32_t value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    void F32(float value)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    void Floats(const float* values, int count)
    {
        for (int i = 0; i < count; ++i)
            F32(values[i]);
    }
    // The name's bytes, cut to the field, then zero bytes up to its size.
    void Name(const std::string& name, std::size_t size)
    {
        // Example: "abc" in a 32-byte field gives 3 name bytes and 29 zeros; a 40-byte name in
        // that field keeps its first 32 bytes and gets no zero at all.
        std::size_t used = name.size() < size ? name.size() : size;
        Bytes.insert(Bytes.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(used));
        Bytes.insert(Bytes.end(), size - used, 0);
    }
    void Text(const std::string& text) { Bytes.insert(Bytes.end(), text.begin(), text.end()); }
    void Zeros(std::size_t count) { Bytes.insert(Bytes.end(), count, 0); }
    // The current length, which Encode and WriteMaterial record as the offset of the field about
    // to be written.
    std::size_t Here() const { return Bytes.size(); }
};

// Writes one material: the fixed part of 4268 bytes (4 + 16 × 260 layer bytes + 20 state + 64
// colour + 4 power + four 4-byte shader flag and length fields), with each shader text placed
// right after its length field.
void WriteMaterial(ByteSink& out, const ModelWriterMaterial& m, ModelWriterLayout* layout)
{
    out.I32(m.Valid);
    for (const ModelWriterMaterial::Layer& layer : m.Layers) {
        out.Name(layer.Name, 256);
        out.I32(layer.Enabled);
    }
    out.I32(m.AlphaBlend);
    out.I32(m.CullMode);
    out.I32(m.ZEnable);
    out.I32(m.ZFunc);
    out.I32(m.ZWrite);
    out.Floats(m.Ambient, 4);
    out.Floats(m.Diffuse, 4);
    out.Floats(m.Specular, 4);
    out.Floats(m.Emissive, 4);
    out.F32(m.Power);
    out.I32(m.VertexShaderOn);
    // The offset is taken before the length is written, so it points at the length field itself,
    // which PatchU32 can then overwrite.
    if (layout)
        layout->ShaderLengths.push_back(out.Here());
    out.U32(static_cast<std::uint32_t>(m.VertexShaderText.size()));
    out.Text(m.VertexShaderText);
    out.I32(m.PixelShaderOn);
    if (layout)
        layout->ShaderLengths.push_back(out.Here());
    out.U32(static_cast<std::uint32_t>(m.PixelShaderText.size()));
    out.Text(m.PixelShaderText);
}

} // namespace

std::vector<unsigned char> ModelWriter::Encode(ModelWriterLayout* layout) const
{
    // The layout is reset because its offset lists are only ever appended to; without this a
    // reused layout would mix the offsets of two encodings.
    if (layout)
        *layout = ModelWriterLayout();
    ByteSink out;

    if (layout)
        layout->MaterialCount = out.Here();
    out.U32(static_cast<std::uint32_t>(MaterialSets.size()));
    for (const ModelWriterMaterialSet& set : MaterialSets) {
        out.Name(set.Name, 256);
        // All 15 materials of every set are written, valid or not, level by level: level 0 passes
        // 0..2, then level 1, and so on.
        for (int level = 0; level < 5; ++level)
            for (int pass = 0; pass < 3; ++pass)
                WriteMaterial(out, set.Materials[level][pass], layout);
    }

    if (layout)
        layout->BoneCount = out.Here();
    out.U32(static_cast<std::uint32_t>(Bones.size()));
    for (const ModelWriterBone& bone : Bones) {
        out.Name(bone.Name, 32);
        out.Floats(bone.Position, 3);
        out.Floats(bone.Forward, 3);
        out.Floats(bone.Up, 3);
        out.Floats(bone.Right, 3);
        // Each bone record is 84 bytes: a 32-byte name, four 3-float vectors and the parent index.
        out.I32(bone.Parent);
    }

    if (layout)
        layout->VertexCount = out.Here();
    out.U32(static_cast<std::uint32_t>(Vertices.size()));
    if (layout)
        layout->FirstVertex = out.Here();
    for (const ModelWriterVertex& vertex : Vertices) {
        out.Floats(vertex.Position, 3);
        out.Floats(vertex.TexCoords, 16);
        // All four influence slots are written whether used or not, so each vertex is 12 + 64 + 4
        // × 20 = 156 bytes.
        for (const ModelWriterInfluence& influence : vertex.Influences) {
            out.I32(influence.Bone);
            out.I32(influence.Weight);
            out.Floats(influence.Offset, 3);
        }
    }

    if (layout)
        layout->FaceCount = out.Here();
    out.U32(static_cast<std::uint32_t>(Faces.size()));
    if (layout)
        layout->FirstFace = out.Here();
    // Each face is 16 bytes: three vertex indices, then the material index; indices are not
    // checked against the vertex count.
    for (const ModelWriterFace& face : Faces) {
        for (std::int32_t index : face.Vertices)
            out.I32(index);
        out.I32(face.Material);
    }

    if (layout)
        layout->ClipCount = out.Here();
    out.U32(static_cast<std::uint32_t>(Clips.size()));
    if (layout)
        layout->FirstClip = out.Here();
    for (const ModelWriterClip& clip : Clips) {
        out.Name(clip.Name, 1024);
        out.U32(clip.LastKeyTime);
        out.F32(clip.TimeScale);
        // One entry per clip in file order, so TrackCounts[i] belongs to Clips[i].
        if (layout)
            layout->TrackCounts.push_back(out.Here());
        out.U32(static_cast<std::uint32_t>(clip.Tracks.size()));
        for (const ModelWriterTrack& track : clip.Tracks) {
            out.Name(track.BoneName, 1024);
            // One entry per track across all clips, in the order written, not grouped per clip.
            if (layout)
                layout->KeyCounts.push_back(out.Here());
            out.U32(static_cast<std::uint32_t>(track.Keys.size()));
            for (const ModelWriterKey& key : track.Keys) {
                out.Floats(key.Forward, 3);
                out.Floats(key.Up, 3);
                out.Floats(key.Right, 3);
                out.Floats(key.Position, 3);
                out.U32(key.Time);
                // Each key ends with 32 zero bytes, making the record 48 + 4 + 32 = 84 bytes.
                out.Zeros(32);
            }
        }
    }
    return out.Bytes;
}

bool ModelWriter::Save(const char* path, std::string* reason) const
{
    return SaveBytes(Encode(), path, reason);
}

bool ModelWriter::SaveBytes(const std::vector<unsigned char>& bytes, const char* path, std::string* reason)
{
    // A null path fails before anything is written, with its own reason text.
    if (path == nullptr) {
        if (reason != nullptr)
            *reason = "no file name";
        return false;
    }
    return BitmapWriter::SaveBytes(path, bytes, reason);
}

bool ModelWriter::PatchU32(std::vector<unsigned char>& bytes, std::size_t offset, std::uint32_t value)
{
    // Testing offset first keeps bytes.size() - offset from wrapping; with 10 bytes, offset 7
    // fails (3 left) and offset 6 writes bytes 6..9.
    if (offset > bytes.size() || bytes.size() - offset < 4)
        return false;
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
    return true;
}

ModelWriterMaterialSet ModelWriter::PlainMaterialSet(const char* name, const char* texture)
{
    ModelWriterMaterialSet set;
    set.Name = name ? name : "";
    // Only level 0, pass 0 is marked valid; the other 14 materials keep Valid 0 but are still
    // encoded in full by Encode.
    set.Materials[0][0].Valid = 1;
    if (texture != nullptr) {
        set.Materials[0][0].Layers[0].Name = texture;
        set.Materials[0][0].Layers[0].Enabled = 1;
    }
    return set;
}

ModelWriterVertex ModelWriter::MakeVertex(float x, float y, float z, float u, float v)
{
    ModelWriterVertex vertex;
    vertex.Position[0] = x;
    vertex.Position[1] = y;
    vertex.Position[2] = z;
    vertex.TexCoords[0] = u;
    vertex.TexCoords[1] = v;
    return vertex;
}

void ModelWriter::SetInfluence(ModelWriterVertex& vertex, int slot, int bone, int weight, float ox, float oy,
                               float oz)
{
    // A slot outside 0..3 is ignored silently and the vertex stays unchanged.
    if (slot < 0 || slot > 3)
        return;
    ModelWriterInfluence& influence = vertex.Influences[slot];
    influence.Bone = bone;
    influence.Weight = weight;
    influence.Offset[0] = ox;
    influence.Offset[1] = oy;
    influence.Offset[2] = oz;
}

ModelWriterKey ModelWriter::MakeKey(std::uint32_t time, float x, float y, float z)
{
    ModelWriterKey key;
    key.Time = time;
    key.Position[0] = x;
    key.Position[1] = y;
    key.Position[2] = z;
    return key;
}
