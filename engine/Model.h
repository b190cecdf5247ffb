// The ".3do" model: material sets, bones, vertices with up to four weighted bone influences, triangles kept
// grouped by material set, and animation clips; loaded once, then the source of model instances.
#pragma once

#include "engine/Vector.h"

#include <cstdint>
#include <memory>

class AnimationClip;
class Bone;
class MaterialSet;
class ModelFileReader;
class ModelInstance;
class Renderer;
struct ModelLookup;
struct Orientation;

// A node of the model's doubly linked lists; a list is reached through its first node.
template <typename T>
struct ListNode {
    ListNode* Next = nullptr;
    ListNode* Previous = nullptr;
    T* Item = nullptr;

    // Links this node directly after previous (which stays linked to what followed it, now after this).
    void InsertAfter(ListNode* previous)
    {
        Previous = previous;
        Next = previous->Next;
        if (Next != nullptr)
            Next->Previous = this;
        previous->Next = this;
    }
};

class ModelVertex {
public:
    char Name[12];            // "V#" and the vertex's list number
    Vector Position;          // after skinning
    Vector Normal;            // after skinning
    Vector BindPosition;      // from the file
    Vector BindNormal;        // from Model::ComputeNormals
    Vector Offsets[4];        // the vertex in each influence bone's frame
    float TexCoords[16];      // u, v and 14 floats carried along
    Bone* Bones[4];           // null: slot empty
    float Weights[4];         // normalised
    std::int32_t RawWeights[4];
    bool Skinned;             // at least one influence was added
    int Index;                // position in the model's vertex list, set by Model::CreateInstance

    ModelVertex();

    // Fills the slot (0..3) with the bone, the offset and the integer weight and normalises the weights;
    // nothing for a null bone or a slot outside 0..3.
    void AddInfluence(Bone* bone, const Vector& offset, int slot, std::int32_t weight);

    // Float weights from the integer ones: each divided by their sum (10,000,000 for a sum of 0).
    void NormalizeWeights();

    // Position and normal from the influence bones' world frames; a vertex without influences keeps its
    // bind position and normal.
    void Skin();
};

class ModelFace {
public:
    Vector Normal;
    ModelVertex* Vertices[3];
    MaterialSet* Material;

    ModelFace();

    // The normalised cross product (p1 - p0) x (p2 - p0) of the current positions; zero stays zero.
    void ComputeNormal();
};

class Model {
public:
    static constexpr int MaxClips = 1024;
    static constexpr int MaxMaterialSets = 1024;
    static constexpr int PathSize = 512;

    int FaceCount;
    int VertexCount;
    int MaterialCount;
    int BoneCount;
    ListNode<ModelFace>* Faces;
    ListNode<ModelVertex>* Vertices;
    ListNode<MaterialSet>* Materials;
    ListNode<Bone>* Bones;
    ::Renderer* Renderer;
    char Path[PathSize];
    AnimationClip* Clips[MaxClips];
    int ClipCount;

    explicit Model(::Renderer* renderer);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // Reads the file at path. A file that cannot be opened, or one that ends early or whose counts do not fit
    // its size, is logged ("Error while loading Object " and the path) and leaves the model empty. Bad entries
    // inside an otherwise readable file (an index out of range, a parent cycle) are logged and left out.
    void Load(const char* path);

    // Poses the model's own bones (roots placed at placement when given) and skins its vertices.
    void UpdatePose(const Orientation* placement);

    // Vertex normals from the posed faces, smoothed across faces less than about 72.5 degrees apart: each
    // vertex of a face adds the normal of every later face in the list that has a vertex at its place (within
    // 0.002). The sums are those of the face-by-face loop, bit for bit, found through the faces grouped by
    // place, so a model costs about its own size rather than its face count squared.
    void ComputeNormals();

    // Append when not yet listed; false (nothing changed) for null or an item already in the list.
    bool AddMaterial(MaterialSet* set);
    bool AddBone(Bone* bone);

    // The vertex to use for vertex: the first listed vertex at the same place (within 0.002) with the same
    // u and v, or vertex itself, now listed and named. Null for null. Listed vertices are found by place in a
    // table, not by a walk along the list.
    ModelVertex* AddVertex(ModelVertex* vertex);

    // Inserts the face so that faces stay grouped by material set in ascending set order. False (nothing
    // changed) for a face with a missing vertex or material set, or one already listed.
    bool AddFace(ModelFace* face);

    // A new instance with its own bones and vertex arrays (defined with ModelInstance). Never null.
    ModelInstance* CreateInstance(float scale);

    // Frees everything the model holds and leaves it empty.
    void Clear();

private:
    bool Read(ModelFileReader& in, const char** failure);
    // The tables beside the vertex and face lists, brought up to date with the lists when they are not.
    ModelLookup& VertexLookup();
    ModelLookup& FaceLookup();
    // The face after which a face of the given set key goes (the list holds a face with a smaller or equal key).
    ListNode<ModelFace>* FaceInsertionPoint(int key);

    // Made while faces and vertices are added and dropped when the loading is done.
    std::unique_ptr<ModelLookup> lookup_;
};
