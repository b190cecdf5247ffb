// The ".3do" model: the file reader with every count and index checked, vertex merging, face ordering by
// material set, posing of the model's own bones and the smoothed vertex normals, each in about linear time.
#include "engine/Model.h"

#include "engine/AnimationClip.h"
#include "engine/Bone.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/ModelFileReader.h"
#include "engine/Orientation.h"
#include "engine/RepeatedSum.h"
#include "engine/Renderer.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

// Places are found through cells of 0.004 units, twice the tolerance of Vector::Equals: two points within the
// tolerance lie in the same cell or in neighbouring ones. Non-finite coordinates go in no cell (a NaN matches
// anything along its axis), and are compared with everything.
std::int64_t CellOf(float coordinate)
{
    double cell = std::floor(double(coordinate) * 250.0);
    const double limit = 0x1p62;
    cell = cell < -limit ? -limit : (cell > limit ? limit : cell);
    return static_cast<std::int64_t>(cell);
}

std::uint64_t CellKey(std::int64_t x, std::int64_t y, std::int64_t z)
{
    std::uint64_t key = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    key ^= static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (key << 6) + (key >> 2);
    key ^= static_cast<std::uint64_t>(z) * 0x165667B19E3779F9ull + (key << 6) + (key >> 2);
    return key;
}

bool IsFinite(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Calls visit(key) for the cell of the point and its 26 neighbours.
template <typename Visit>
void ForNeighbourCells(const Vector& point, Visit visit)
{
    const std::int64_t cx = CellOf(point.x), cy = CellOf(point.y), cz = CellOf(point.z);
    for (std::int64_t dx = -1; dx <= 1; ++dx)
        for (std::int64_t dy = -1; dy <= 1; ++dy)
            for (std::int64_t dz = -1; dz <= 1; ++dz)
                visit(CellKey(cx + dx, cy + dy, cz + dz));
}

// The bits of a vector's components with -0 taken as +0 and every NaN as one NaN: vectors with the same key
// compare alike with everything, by Vector::Equals and in sums.
struct VectorKey {
    std::uint32_t Bits[3];
    bool operator==(const VectorKey& other) const
    {
        return Bits[0] == other.Bits[0] && Bits[1] == other.Bits[1] && Bits[2] == other.Bits[2];
    }
};

struct VectorKeyHash {
    std::size_t operator()(const VectorKey& key) const
    {
        return static_cast<std::size_t>(CellKey(key.Bits[0], key.Bits[1], key.Bits[2]));
    }
};

std::uint32_t FloatBits(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The key of a place: equal values (+0 and -0) share one.
VectorKey PlaceKey(const Vector& v)
{
    VectorKey key;
    const float values[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i)
        key.Bits[i] = std::isnan(values[i]) ? 0x7FC00000u : (values[i] == 0.0f ? 0u : FloatBits(values[i]));
    return key;
}

// The key of a face normal: its exact bits (a sum with -0 is not a sum with +0).
VectorKey NormalKey(const Vector& v)
{
    return VectorKey{{FloatBits(v.x), FloatBits(v.y), FloatBits(v.z)}};
}

} // namespace

// The tables beside a model's lists while it is being filled: every listed vertex by place, every listed face,
// and the first face of each material-set group.
struct ModelLookup {
    // Vertices, in list order, and the list state they were taken from.
    ListNode<ModelVertex>* VertexHead = nullptr;
    ListNode<ModelVertex>* VertexTail = nullptr;
    int VertexCount = -1;
    std::vector<ModelVertex*> Listed;
    std::unordered_map<const ModelVertex*, int> ListPosition;
    std::unordered_map<std::uint64_t, int> CellLast;  // the last listed vertex of each cell
    std::vector<int> CellPrevious;                    // the vertex before each one in its cell, or -1
    std::vector<int> Unplaced;                        // vertices with a non-finite coordinate

    // Faces and the list state they were taken from.
    ListNode<ModelFace>* FaceHead = nullptr;
    ListNode<ModelFace>* FaceTail = nullptr;
    int FaceCount = -1;
    std::unordered_set<const ModelFace*> Faces;
    std::map<int, ListNode<ModelFace>*> GroupFirst;

    void AddListed(ModelVertex* vertex)
    {
        const int position = static_cast<int>(Listed.size());
        Listed.push_back(vertex);
        ListPosition[vertex] = position;
        if (!IsFinite(vertex->BindPosition)) {
            Unplaced.push_back(position);
            CellPrevious.push_back(-1);
            return;
        }
        const std::uint64_t key = CellKey(CellOf(vertex->BindPosition.x), CellOf(vertex->BindPosition.y),
                                          CellOf(vertex->BindPosition.z));
        auto found = CellLast.find(key);
        CellPrevious.push_back(found == CellLast.end() ? -1 : found->second);
        CellLast[key] = position;
    }
};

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
    lookup_.reset();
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
    lookup_.reset();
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

ModelLookup& Model::VertexLookup()
{
    if (lookup_ == nullptr)
        lookup_ = std::make_unique<ModelLookup>();
    ModelLookup& lookup = *lookup_;
    const bool current = lookup.VertexHead == Vertices && lookup.VertexCount == VertexCount &&
                         (lookup.VertexTail == nullptr ? Vertices == nullptr : lookup.VertexTail->Next == nullptr);
    if (!current) {
        lookup.Listed.clear();
        lookup.ListPosition.clear();
        lookup.CellLast.clear();
        lookup.CellPrevious.clear();
        lookup.Unplaced.clear();
        lookup.VertexTail = nullptr;
        for (ListNode<ModelVertex>* node = Vertices; node != nullptr; node = node->Next) {
            lookup.AddListed(node->Item);
            lookup.VertexTail = node;
        }
        lookup.VertexHead = Vertices;
        lookup.VertexCount = VertexCount;
    }
    return lookup;
}

ModelVertex* Model::AddVertex(ModelVertex* vertex)
{
    if (vertex == nullptr)
        return nullptr;
    ModelLookup& lookup = VertexLookup();

    // The walk along the list would stop at the first vertex that is this one or matches it.
    int first = -1;
    auto self = lookup.ListPosition.find(vertex);
    if (self != lookup.ListPosition.end())
        first = self->second;
    auto consider = [&](int position) {
        if (first != -1 && position >= first)
            return;
        const ModelVertex* listed = lookup.Listed[static_cast<std::size_t>(position)];
        if (listed->BindPosition.Equals(vertex->BindPosition) && listed->TexCoords[0] == vertex->TexCoords[0] &&
            listed->TexCoords[1] == vertex->TexCoords[1])
            first = position;
    };
    if (IsFinite(vertex->BindPosition)) {
        ForNeighbourCells(vertex->BindPosition, [&](std::uint64_t key) {
            auto cell = lookup.CellLast.find(key);
            if (cell == lookup.CellLast.end())
                return;
            for (int p = cell->second; p != -1; p = lookup.CellPrevious[static_cast<std::size_t>(p)])
                consider(p);
        });
        for (int p : lookup.Unplaced)
            consider(p);
    } else {
        for (int p = 0; p < static_cast<int>(lookup.Listed.size()); ++p)
            consider(p);
    }
    if (first != -1)
        return lookup.Listed[static_cast<std::size_t>(first)];

    ListNode<ModelVertex>* added = new ListNode<ModelVertex>;
    added->Item = vertex;
    if (lookup.VertexTail == nullptr)
        Vertices = added;
    else
        added->InsertAfter(lookup.VertexTail);
    ++VertexCount;
    lookup.AddListed(vertex);
    lookup.VertexTail = added;
    lookup.VertexHead = Vertices;
    lookup.VertexCount = VertexCount;
    // "V#" and the list number, cut to the name's field.
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%d", VertexCount);
    std::size_t at = 2;
    for (const char* d = digits; *d != '\0' && at + 1 < sizeof(vertex->Name); ++d)
        vertex->Name[at++] = *d;
    vertex->Name[at] = '\0';
    return vertex;
}

ModelLookup& Model::FaceLookup()
{
    if (lookup_ == nullptr)
        lookup_ = std::make_unique<ModelLookup>();
    ModelLookup& lookup = *lookup_;
    const bool current = lookup.FaceHead == Faces && lookup.FaceCount == FaceCount &&
                         (lookup.FaceTail == nullptr ? Faces == nullptr : lookup.FaceTail->Next == nullptr);
    if (!current) {
        lookup.Faces.clear();
        lookup.GroupFirst.clear();
        lookup.FaceTail = nullptr;
        for (ListNode<ModelFace>* node = Faces; node != nullptr; node = node->Next) {
            lookup.Faces.insert(node->Item);
            lookup.GroupFirst.emplace(node->Item->Material->Index, node);  // keeps the first of each key
            lookup.FaceTail = node;
        }
        lookup.FaceHead = Faces;
        lookup.FaceCount = FaceCount;
    }
    return lookup;
}

ListNode<ModelFace>* Model::FaceInsertionPoint(int key)
{
    // The list is kept in ascending key order, so the walk "move on while the next face's key is smaller"
    // ends at the last face of a smaller key, or at the first face when its key is the new one.
    ModelLookup& lookup = *lookup_;
    if (Faces->Item->Material->Index == key)
        return Faces;
    auto group = lookup.GroupFirst.lower_bound(key);
    ListNode<ModelFace>* point = group == lookup.GroupFirst.end() ? lookup.FaceTail : group->second->Previous;
    const bool groupKept =
        group == lookup.GroupFirst.end() || group->second->Item->Material->Index == group->first;
    const bool checked = groupKept && point != nullptr && point->Item->Material->Index < key &&
                         (point->Next == nullptr || point->Next->Item->Material->Index >= key);
    if (checked)
        return point;
    // A set key changed since its faces were listed: the walk itself, and the tables are made anew next time.
    lookup.FaceCount = -1;
    ListNode<ModelFace>* p = Faces;
    while (p->Next != nullptr && p->Next->Item->Material->Index < key)
        p = p->Next;
    return p;
}

bool Model::AddFace(ModelFace* face)
{
    if (face == nullptr || face->Vertices[0] == nullptr || face->Vertices[1] == nullptr ||
        face->Vertices[2] == nullptr || face->Material == nullptr)
        return false;
    ModelLookup& lookup = FaceLookup();
    if (lookup.Faces.count(face) != 0)
        return false;

    face->ComputeNormal();
    ListNode<ModelFace>* added = new ListNode<ModelFace>;
    added->Item = face;
    int key = face->Material->Index;
    bool startsGroup = true;
    if (Faces == nullptr) {
        Faces = added;
        lookup.FaceTail = added;
    } else if (Faces->Item->Material->Index > key) {
        added->Next = Faces;
        Faces->Previous = added;
        Faces = added;
    } else {
        ListNode<ModelFace>* p = FaceInsertionPoint(key);
        startsGroup = p->Item->Material->Index != key;
        added->InsertAfter(p);
        if (p == lookup.FaceTail)
            lookup.FaceTail = added;
    }
    ++FaceCount;
    lookup.Faces.insert(face);
    if (startsGroup)
        lookup.GroupFirst[key] = added;
    lookup.FaceHead = Faces;
    if (lookup.FaceCount != -1)
        lookup.FaceCount = FaceCount;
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
    // 1. Face normals, each copied to the face's vertices (a shared vertex keeps the last face's).
    std::vector<ModelFace*> faces;
    faces.reserve(static_cast<std::size_t>(FaceCount > 0 ? FaceCount : 0));
    for (ListNode<ModelFace>* node = Faces; node != nullptr; node = node->Next) {
        ModelFace* face = node->Item;
        face->ComputeNormal();
        for (ModelVertex* vertex : face->Vertices)
            vertex->BindNormal.Set(face->Normal.x, face->Normal.y, face->Normal.z);
        faces.push_back(face);
    }
    const std::size_t faceTotal = faces.size();

    // 2. Every vertex a of a face f adds the normal of every later face g once for each vertex of g at a's
    // place, when the two normals are less than about 72.5 degrees apart. In the face-by-face loop a's sum
    // takes these normals in the order of f, then g; all of one g's are the same value. So the faces are
    // grouped by the places of their vertices, each group in list order and cut into runs of faces with the
    // same normal, and a run is added in one call that gives the bits of adding it face by face.

    // Normals by value, and the normal of every face.
    std::unordered_map<VectorKey, int, VectorKeyHash> normalIds;
    std::vector<const Vector*> normals;
    std::vector<int> faceNormal(faceTotal);
    for (std::size_t f = 0; f < faceTotal; ++f) {
        auto inserted = normalIds.emplace(NormalKey(faces[f]->Normal), static_cast<int>(normals.size()));
        if (inserted.second)
            normals.push_back(&faces[f]->Normal);
        faceNormal[f] = inserted.first->second;
    }

    // Places by value, and the place of every face corner.
    std::unordered_map<VectorKey, int, VectorKeyHash> placeIds;
    std::vector<const Vector*> places;
    std::vector<int> cornerPlace(faceTotal * 3);
    for (std::size_t f = 0; f < faceTotal; ++f) {
        for (int k = 0; k < 3; ++k) {
            const Vector& position = faces[f]->Vertices[k]->BindPosition;
            auto inserted = placeIds.emplace(PlaceKey(position), static_cast<int>(places.size()));
            if (inserted.second)
                places.push_back(&position);
            cornerPlace[f * 3 + static_cast<std::size_t>(k)] = inserted.first->second;
        }
    }
    const std::size_t placeTotal = places.size();

    // The corners at each place, in list order: the face and its normal, and where its run ends.
    std::vector<std::size_t> placeStart(placeTotal + 1, 0);
    for (int place : cornerPlace)
        ++placeStart[static_cast<std::size_t>(place) + 1];
    for (std::size_t p = 0; p < placeTotal; ++p)
        placeStart[p + 1] += placeStart[p];
    std::vector<std::uint32_t> cornerFace(cornerPlace.size());
    std::vector<int> cornerNormal(cornerPlace.size());
    {
        std::vector<std::size_t> fill(placeStart.begin(), placeStart.end() - 1);
        for (std::size_t c = 0; c < cornerPlace.size(); ++c) {
            std::size_t at = fill[static_cast<std::size_t>(cornerPlace[c])]++;
            cornerFace[at] = static_cast<std::uint32_t>(c / 3);
            cornerNormal[at] = faceNormal[c / 3];
        }
    }
    std::vector<std::size_t> runEnd(cornerPlace.size());
    for (std::size_t p = 0; p < placeTotal; ++p) {
        for (std::size_t e = placeStart[p + 1]; e-- > placeStart[p];) {
            bool joins = e + 1 < placeStart[p + 1] && cornerNormal[e + 1] == cornerNormal[e];
            runEnd[e] = joins ? runEnd[e + 1] : e + 1;
        }
    }

    // The places that match each place by Vector::Equals, itself first. Finite places are found through their
    // cells; a place with a non-finite coordinate is compared with every place.
    std::vector<int> unplaced;
    std::unordered_map<std::uint64_t, std::vector<int>> cells;
    for (std::size_t p = 0; p < placeTotal; ++p) {
        if (!IsFinite(*places[p]))
            unplaced.push_back(static_cast<int>(p));
        else
            cells[CellKey(CellOf(places[p]->x), CellOf(places[p]->y), CellOf(places[p]->z))].push_back(
                static_cast<int>(p));
    }
    std::vector<std::size_t> matchStart(placeTotal + 1, 0);
    std::vector<int> matches;
    for (std::size_t p = 0; p < placeTotal; ++p) {
        const Vector& place = *places[p];
        matches.push_back(static_cast<int>(p));
        auto add = [&](int q) {
            if (q != static_cast<int>(p) && place.Equals(*places[static_cast<std::size_t>(q)]))
                matches.push_back(q);
        };
        if (IsFinite(place)) {
            ForNeighbourCells(place, [&](std::uint64_t key) {
                auto cell = cells.find(key);
                if (cell != cells.end())
                    for (int q : cell->second)
                        add(q);
            });
            for (int q : unplaced)
                add(q);
        } else {
            for (std::size_t q = 0; q < placeTotal; ++q)
                add(static_cast<int>(q));
        }
        matchStart[p + 1] = matches.size();
    }

    auto addRun = [&](ModelVertex* vertex, const ModelFace* face, int normal, std::uint64_t count) {
        const Vector& other = *normals[static_cast<std::size_t>(normal)];
        if (!(face->Normal.Dot(other) > 0.3f))
            return;
        vertex->BindNormal.x = AddRepeatedly(vertex->BindNormal.x, other.x, count);
        vertex->BindNormal.y = AddRepeatedly(vertex->BindNormal.y, other.y, count);
        vertex->BindNormal.z = AddRepeatedly(vertex->BindNormal.z, other.z, count);
    };
    std::vector<std::pair<std::uint32_t, int>> merged;  // (face, normal) of the later corners of several places
    for (std::size_t f = 0; f < faceTotal; ++f) {
        const ModelFace* face = faces[f];
        for (int k = 0; k < 3; ++k) {
            ModelVertex* vertex = face->Vertices[k];
            // A vertex named twice by one face adds each sum twice (once per corner, face by face): the
            // corners are taken together as one with the count doubled.
            bool seen = false;
            std::uint64_t corners = 0;
            for (int j = 0; j < 3; ++j) {
                if (face->Vertices[j] == vertex) {
                    seen = seen || j < k;
                    ++corners;
                }
            }
            if (seen)
                continue;
            const std::size_t place = static_cast<std::size_t>(cornerPlace[f * 3 + static_cast<std::size_t>(k)]);
            const std::uint32_t after = static_cast<std::uint32_t>(f);
            if (matchStart[place + 1] - matchStart[place] == 1) {
                const std::uint32_t* begin = cornerFace.data() + placeStart[place];
                const std::uint32_t* end = cornerFace.data() + placeStart[place + 1];
                std::size_t e = static_cast<std::size_t>(std::upper_bound(begin, end, after) - cornerFace.data());
                while (e < placeStart[place + 1]) {
                    addRun(vertex, face, cornerNormal[e], corners * (runEnd[e] - e));
                    e = runEnd[e];
                }
                continue;
            }
            merged.clear();
            for (std::size_t m = matchStart[place]; m < matchStart[place + 1]; ++m) {
                const std::size_t other = static_cast<std::size_t>(matches[m]);
                const std::uint32_t* begin = cornerFace.data() + placeStart[other];
                const std::uint32_t* end = cornerFace.data() + placeStart[other + 1];
                for (const std::uint32_t* c = std::upper_bound(begin, end, after); c != end; ++c)
                    merged.emplace_back(*c, cornerNormal[static_cast<std::size_t>(c - cornerFace.data())]);
            }
            std::sort(merged.begin(), merged.end());
            for (std::size_t e = 0; e < merged.size();) {
                std::size_t next = e + 1;
                while (next < merged.size() && merged[next].second == merged[e].second)
                    ++next;
                addRun(vertex, face, merged[e].second, corners * (next - e));
                e = next;
            }
        }
    }

    // 3. Unit normals.
    for (ListNode<ModelVertex>* node = Vertices; node != nullptr; node = node->Next)
        node->Item->BindNormal.Normalize();
}
