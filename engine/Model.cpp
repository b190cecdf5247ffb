// The ".3do" model: the file reader with every count and index checked, vertex merging, face ordering by
// material set, posing of the model's own bones and the smoothed vertex normals.
#include "engine/Model.h"

#include "engine/AnimationClip.h"
#include "engine/Bone.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/ModelFileReader.h"
#include "engine/Orientation.h"
#include "engine/Renderer.h"
#include "platform/FileSystem.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::uint64_t BoneRecordSize = 84;
constexpr std::uint64_t VertexRecordSize = 156;
constexpr std::uint64_t FaceRecordSize = 16;
constexpr std::uint64_t KeyRecordSize = 84;
constexpr std::uint64_t ClipHeaderSize = 1024 + 4 + 4 + 4;
constexpr std::uint64_t TrackHeaderSize = 1024 + 4;

void LogLoadError(const char* path, const char* reason)
{
    Log("Error while loading Object ");
    Log(path);
    if (reason != nullptr) {
        Log(": ");
        Log(reason);
    }
    Log("\n");
}

void LogCount(const char* path, const char* what, std::uint64_t count)
{
    Log("Object ");
    Log(path);
    Log(": ");
    LogInt(count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count));
    Log(what);
}

// Reads a section's count; false (with the reason) when the file ends before it or when that many records of
// at least recordSize bytes cannot be in what is left of the file.
bool ReadCount(ModelFileReader& in, std::uint32_t* count, std::uint64_t recordSize, const char* section,
               const char** failure)
{
    static char reason[96];
    if (!in.ReadU32(count)) {
        std::snprintf(reason, sizeof(reason), "the file ends before its %s count", section);
        *failure = reason;
        return false;
    }
    if (!in.Fits(*count, recordSize)) {
        std::snprintf(reason, sizeof(reason), "%u %s records do not fit in the file", *count, section);
        *failure = reason;
        return false;
    }
    return true;
}

template <typename T>
void FreeList(ListNode<T>*& first)
{
    while (first != nullptr) {
        ListNode<T>* next = first->Next;
        delete first->Item;
        delete first;
        first = next;
    }
}

// Appends item to the list unless it is already in it.
template <typename T>
bool AppendUnique(ListNode<T>*& first, T* item)
{
    if (item == nullptr)
        return false;
    ListNode<T>* last = nullptr;
    for (ListNode<T>* node = first; node != nullptr; node = node->Next) {
        if (node->Item == item)
            return false;
        last = node;
    }
    ListNode<T>* added = new ListNode<T>;
    added->Item = item;
    if (last == nullptr)
        first = added;
    else
        added->InsertAfter(last);
    return true;
}

} // namespace

ModelVertex::ModelVertex()
    : Name("V#"), TexCoords{}, Bones{}, Weights{}, RawWeights{}, Skinned(false), Index(0)
{
}

void ModelVertex::AddInfluence(Bone* bone, const Vector& offset, int slot, std::int32_t weight)
{
    if (bone == nullptr || slot < 0 || slot > 3)
        return;
    Bones[slot] = bone;
    Offsets[slot].Set(offset.x, offset.y, offset.z);
    RawWeights[slot] = weight;
    Skinned = true;
    ++bone->InfluenceCount;
    NormalizeWeights();
}

void ModelVertex::NormalizeWeights()
{
    // The sum is taken in 64 bits: four 32-bit weights cannot overflow it.
    std::int64_t sum = 0;
    for (std::int32_t weight : RawWeights)
        sum += weight;
    if (sum == 0)
        sum = 10000000;
    for (int k = 0; k < 4; ++k)
        Weights[k] = static_cast<float>(static_cast<double>(RawWeights[k]) / static_cast<double>(sum));
}

void ModelVertex::Skin()
{
    if (!Skinned) {
        Position.Set(BindPosition.x, BindPosition.y, BindPosition.z);
        Normal.Set(BindNormal.x, BindNormal.y, BindNormal.z);
        return;
    }
    float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0;
    Vector point;
    Vector direction;
    for (int k = 0; k < 4; ++k) {
        if (Bones[k] == nullptr)
            continue;
        const Matrix& m = Bones[k]->World.matrix;
        float w = Weights[k];
        TransformByMatrix(&point, m, Offsets[k]);
        RotateByMatrix(&direction, m, BindNormal);
        px += w * point.x;
        py += w * point.y;
        pz += w * point.z;
        nx += w * direction.x;
        ny += w * direction.y;
        nz += w * direction.z;
    }
    Position.Set(px, py, pz);
    Normal.Set(nx, ny, nz);
}

ModelFace::ModelFace() : Vertices{}, Material(nullptr)
{
}

void ModelFace::ComputeNormal()
{
    Normal.Set(0, 0, 0);
    if (Vertices[0] == nullptr || Vertices[1] == nullptr || Vertices[2] == nullptr)
        return;
    Vector a;
    Vector b;
    Vertices[1]->Position.Minus(&a, Vertices[0]->Position);
    Vertices[2]->Position.Minus(&b, Vertices[0]->Position);
    CrossProduct(&Normal, a, b);
    Normal.Normalize();
}

Model::Model(::Renderer* renderer)
    : FaceCount(0),
      VertexCount(0),
      MaterialCount(0),
      BoneCount(0),
      Faces(nullptr),
      Vertices(nullptr),
      Materials(nullptr),
      Bones(nullptr),
      Renderer(renderer),
      Path{},
      Clips{},
      ClipCount(0)
{
}

Model::~Model()
{
    Clear();
}

void Model::Clear()
{
    FreeList(Faces);
    FreeList(Vertices);
    FreeList(Materials);
    FreeList(Bones);
    for (int i = 0; i < ClipCount; ++i) {
        delete Clips[i];
        Clips[i] = nullptr;
    }
    FaceCount = 0;
    VertexCount = 0;
    MaterialCount = 0;
    BoneCount = 0;
    ClipCount = 0;
}

void Model::Load(const char* path)
{
    if (path == nullptr)
        path = "";
    std::memset(Path, 0, sizeof(Path));
    std::strncpy(Path, path, sizeof(Path) - 1);

    // A path built by the renderer is resolved inside its data folder; a plain data name inside the
    // working folder.
    std::FILE* file = nullptr;
    if (std::strlen(path) < sizeof(Path))
        file = Renderer != nullptr ? Renderer->OpenDataFile(path, "rb") : FileSystem::Open(path, "rb");
    if (file == nullptr) {
        Log("Error while loading Object ");
        Log(path);
        Log("\n");
        return;
    }
    ModelFileReader in(file);
    const char* failure = nullptr;
    bool ok = Read(in, &failure);
    std::fclose(file);
    if (!ok) {
        Clear();
        LogLoadError(path, failure);
    }
}

bool Model::Read(ModelFileReader& in, const char** failure)
{
    // 1. Material sets. A count beyond the fixed table keeps the first sets; the rest are read past.
    std::uint32_t setCount = 0;
    if (!ReadCount(in, &setCount, MaterialSet::MinRecordSize, "material set", failure))
        return false;
    std::vector<MaterialSet*> sets;
    for (std::uint32_t i = 0; i < setCount; ++i) {
        if (i >= static_cast<std::uint32_t>(MaxMaterialSets)) {
            if (!MaterialSet::Skip(in)) {
                *failure = "the file ends inside its material sets";
                return false;
            }
            continue;
        }
        MaterialSet* set = new MaterialSet(Renderer);
        set->Index = static_cast<int>(i);
        if (!set->Read(in)) {
            delete set;
            *failure = "the file ends inside its material sets";
            return false;
        }
        if (AddMaterial(set))
            sets.push_back(set);
        else
            delete set;
    }
    if (setCount > static_cast<std::uint32_t>(MaxMaterialSets))
        LogCount(Path, " material sets, only the first 1024 are kept\n", setCount);

    // 2. Bones, with their parents remembered for the attachment at the end.
    std::uint32_t boneCount = 0;
    if (!ReadCount(in, &boneCount, BoneRecordSize, "bone", failure))
        return false;
    std::vector<Bone*> bones(boneCount, nullptr);
    std::vector<std::int32_t> parents(boneCount, -1);
    for (std::uint32_t i = 0; i < boneCount; ++i) {
        Bone* bone = new Bone;
        float values[12];
        bool ok = in.ReadName(bone->Name, Bone::NameSize) && in.ReadFloats(values, 12) && in.ReadI32(&parents[i]);
        bone->BindPosition.Set(values[0], values[1], values[2]);
        bone->BindForward.Set(values[3], values[4], values[5]);
        bone->BindUp.Set(values[6], values[7], values[8]);
        bone->BindRight.Set(values[9], values[10], values[11]);
        bone->Index = static_cast<int>(i);
        AddBone(bone);
        bones[i] = bone;
        if (!ok) {
            *failure = "the file ends inside its bones";
            return false;
        }
    }

    // 3. Vertices; an influence naming no bone of the file leaves its slot empty.
    std::uint32_t fileVertexCount = 0;
    if (!ReadCount(in, &fileVertexCount, VertexRecordSize, "vertex", failure))
        return false;
    std::vector<ModelVertex*> vertices(fileVertexCount, nullptr);
    std::uint64_t badInfluences = 0;
    for (std::uint32_t i = 0; i < fileVertexCount; ++i) {
        ModelVertex* vertex = new ModelVertex;
        float position[3];
        bool ok = in.ReadFloats(position, 3) && in.ReadFloats(vertex->TexCoords, 16);
        vertex->BindPosition.Set(position[0], position[1], position[2]);
        for (int k = 0; k < 4 && ok; ++k) {
            std::int32_t boneIndex = -1;
            std::int32_t weight = 0;
            float offset[3];
            ok = in.ReadI32(&boneIndex) && in.ReadI32(&weight) && in.ReadFloats(offset, 3);
            vertex->RawWeights[k] = weight;
            vertex->Offsets[k].Set(offset[0], offset[1], offset[2]);
            if (boneIndex == -1)
                continue;
            if (boneIndex < 0 || static_cast<std::uint32_t>(boneIndex) >= boneCount) {
                vertex->RawWeights[k] = 0;
                ++badInfluences;
                continue;
            }
            vertex->AddInfluence(bones[static_cast<std::size_t>(boneIndex)], vertex->Offsets[k], k, weight);
        }
        if (!ok) {
            delete vertex;
            *failure = "the file ends inside its vertices";
            return false;
        }
        ModelVertex* used = AddVertex(vertex);
        if (used != vertex)
            delete vertex;
        vertices[i] = used;
    }
    if (badInfluences > 0)
        LogCount(Path, " vertex influences name no bone and are left out\n", badInfluences);

    // 4. Faces; one naming a vertex or material set the file does not have is left out.
    std::uint32_t faceCount = 0;
    if (!ReadCount(in, &faceCount, FaceRecordSize, "face", failure))
        return false;
    std::uint64_t badFaces = 0;
    for (std::uint32_t i = 0; i < faceCount; ++i) {
        std::int32_t record[4];
        bool ok = true;
        for (std::int32_t& value : record)
            ok = in.ReadI32(&value) && ok;
        if (!ok) {
            *failure = "the file ends inside its faces";
            return false;
        }
        bool valid = record[3] >= 0 && static_cast<std::size_t>(record[3]) < sets.size();
        for (int k = 0; k < 3; ++k)
            valid = valid && record[k] >= 0 && static_cast<std::uint32_t>(record[k]) < fileVertexCount;
        if (!valid) {
            ++badFaces;
            continue;
        }
        ModelFace* face = new ModelFace;
        for (int k = 0; k < 3; ++k)
            face->Vertices[k] = vertices[static_cast<std::size_t>(record[k])];
        face->Material = sets[static_cast<std::size_t>(record[3])];
        if (!AddFace(face))
            delete face;
    }
    if (badFaces > 0)
        LogCount(Path, " faces name a vertex or material set the file does not have and are left out\n",
                 badFaces);

    // 5. Animation clips. Clips and tracks beyond the fixed tables are read past and dropped.
    std::uint32_t clipCount = 0;
    if (!ReadCount(in, &clipCount, ClipHeaderSize, "clip", failure))
        return false;
    if (clipCount > static_cast<std::uint32_t>(MaxClips))
        LogCount(Path, " animation clips, only the first 1024 are kept\n", clipCount);
    for (std::uint32_t c = 0; c < clipCount && c < static_cast<std::uint32_t>(MaxClips); ++c) {
        AnimationClip* clip = new AnimationClip(this);
        Clips[ClipCount++] = clip;
        std::uint32_t trackCount = 0;
        if (!in.ReadName(clip->Name, AnimationClip::NameSize) || !in.ReadU32(&clip->LastKeyTime) ||
            !in.ReadF32(&clip->TimeScale) || !in.ReadU32(&trackCount) ||
            !in.Fits(trackCount, TrackHeaderSize)) {
            *failure = "the file ends inside its animation clips";
            return false;
        }
        if (trackCount > static_cast<std::uint32_t>(AnimationClip::MaxTracks))
            LogCount(Path, " tracks in one clip, only the first 1024 are kept\n", trackCount);
        clip->AllocateTracks(trackCount > static_cast<std::uint32_t>(AnimationClip::MaxTracks)
                                 ? AnimationClip::MaxTracks
                                 : static_cast<int>(trackCount));
        static char trackName[AnimationClip::NameSize];
        for (std::uint32_t t = 0; t < trackCount; ++t) {
            std::uint32_t keyCount = 0;
            if (!in.ReadName(trackName, sizeof(trackName)) || !in.ReadU32(&keyCount) ||
                !in.Fits(keyCount, KeyRecordSize)) {
                *failure = "the file ends inside its animation tracks";
                return false;
            }
            bool kept = t < static_cast<std::uint32_t>(AnimationClip::MaxTracks);
            if (!kept) {
                if (!in.Skip(static_cast<std::size_t>(keyCount) * KeyRecordSize)) {
                    *failure = "the file ends inside its animation tracks";
                    return false;
                }
                continue;
            }
            clip->AddTrack(trackName);
            Orientation key;
            for (std::uint32_t k = 0; k < keyCount; ++k) {
                float values[12];
                std::uint32_t time = 0;
                if (!in.ReadFloats(values, 12) || !in.ReadU32(&time) || !in.Skip(32)) {
                    *failure = "the file ends inside its animation keys";
                    return false;
                }
                key.forward.Set(values[0], values[1], values[2]);
                key.up.Set(values[3], values[4], values[5]);
                key.right.Set(values[6], values[7], values[8]);
                key.position.Set(values[9], values[10], values[11]);
                clip->AddKey(trackName, key, time);
            }
        }
    }

    // 6. Parents, in file order. A parent outside the bones, the bone itself, one of its descendants or a
    // parent without room for another child leaves the bone a root.
    for (std::uint32_t i = 0; i < boneCount; ++i) {
        std::int32_t parent = parents[i];
        if (parent == -1)
            continue;
        bool attached = parent >= 0 && static_cast<std::uint32_t>(parent) < boneCount &&
                        bones[static_cast<std::size_t>(parent)]->AddChild(bones[i]);
        if (!attached) {
            Log("Object ");
            Log(Path);
            Log(": bone '");
            Log(bones[i]->Name);
            Log("' cannot hang on parent ");
            LogInt(parent);
            Log(" and stays a root\n");
        }
    }
    return true;
}

bool Model::AddMaterial(MaterialSet* set)
{
    if (!AppendUnique(Materials, set))
        return false;
    ++MaterialCount;
    return true;
}

bool Model::AddBone(Bone* bone)
{
    if (!AppendUnique(Bones, bone))
        return false;
    ++BoneCount;
    return true;
}

ModelVertex* Model::AddVertex(ModelVertex* vertex)
{
    if (vertex == nullptr)
        return nullptr;
    ListNode<ModelVertex>* last = nullptr;
    for (ListNode<ModelVertex>* node = Vertices; node != nullptr; node = node->Next) {
        ModelVertex* listed = node->Item;
        if (listed == vertex)
            return vertex;
        if (listed->BindPosition.Equals(vertex->BindPosition) && listed->TexCoords[0] == vertex->TexCoords[0] &&
            listed->TexCoords[1] == vertex->TexCoords[1])
            return listed;
        last = node;
    }
    ListNode<ModelVertex>* added = new ListNode<ModelVertex>;
    added->Item = vertex;
    if (last == nullptr)
        Vertices = added;
    else
        added->InsertAfter(last);
    ++VertexCount;
    // "V#" and the list number, cut to the name's field.
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", VertexCount);
    std::size_t at = 2;
    for (const char* d = digits; *d != '\0' && at + 1 < sizeof(vertex->Name); ++d)
        vertex->Name[at++] = *d;
    vertex->Name[at] = '\0';
    return vertex;
}

bool Model::AddFace(ModelFace* face)
{
    if (face == nullptr || face->Vertices[0] == nullptr || face->Vertices[1] == nullptr ||
        face->Vertices[2] == nullptr || face->Material == nullptr)
        return false;
    for (ListNode<ModelFace>* node = Faces; node != nullptr; node = node->Next)
        if (node->Item == face)
            return false;

    face->ComputeNormal();
    ListNode<ModelFace>* added = new ListNode<ModelFace>;
    added->Item = face;
    int key = face->Material->Index;
    if (Faces == nullptr) {
        Faces = added;
    } else if (Faces->Item->Material->Index > key) {
        added->Next = Faces;
        Faces->Previous = added;
        Faces = added;
    } else {
        ListNode<ModelFace>* p = Faces;
        while (p->Next != nullptr && p->Next->Item->Material->Index < key)
            p = p->Next;
        added->InsertAfter(p);
    }
    ++FaceCount;
    return true;
}

void Model::UpdatePose(const Orientation* placement)
{
    for (ListNode<Bone>* node = Bones; node != nullptr; node = node->Next) {
        Bone* bone = node->Item;
        if (bone->Parent != nullptr)
            continue;
        if (placement != nullptr) {
            bone->BindPosition.Set(placement->position.x, placement->position.y, placement->position.z);
            bone->BindForward.Set(placement->forward.x, placement->forward.y, placement->forward.z);
            bone->BindUp.Set(placement->up.x, placement->up.y, placement->up.z);
            bone->BindRight.Set(placement->right.x, placement->right.y, placement->right.z);
        }
        bone->UpdateTree(1.0f);
    }
    for (ListNode<ModelVertex>* node = Vertices; node != nullptr; node = node->Next)
        node->Item->Skin();
}

void Model::ComputeNormals()
{
    for (ListNode<ModelFace>* node = Faces; node != nullptr; node = node->Next) {
        ModelFace* face = node->Item;
        face->ComputeNormal();
        for (ModelVertex* vertex : face->Vertices)
            vertex->BindNormal.Set(face->Normal.x, face->Normal.y, face->Normal.z);
    }
    for (ListNode<ModelFace>* f = Faces; f != nullptr; f = f->Next) {
        ModelFace* face = f->Item;
        for (ListNode<ModelFace>* g = f->Next; g != nullptr; g = g->Next) {
            ModelFace* other = g->Item;
            if (!(face->Normal.Dot(other->Normal) > 0.3f))
                continue;
            for (ModelVertex* a : face->Vertices)
                for (ModelVertex* b : other->Vertices)
                    if (a->BindPosition.Equals(b->BindPosition))
                        a->BindNormal.Add(other->Normal);
        }
    }
    for (ListNode<ModelVertex>* node = Vertices; node != nullptr; node = node->Next)
        node->Item->BindNormal.Normalize();
}
