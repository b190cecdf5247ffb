// A model instance: an object's own copy of a model's bones, the vertices and triangles in draw-ready
// arrays, CPU skinning, the looping and one-shot animation clips, flat shadows and ray picks against bones.
#pragma once

#include "engine/Orientation.h"
#include "engine/Vector.h"

#include <cstdint>

class AnimationClip;
class Bone;
class MaterialSet;
class Renderer;

class ModelInstance {
public:
    static constexpr int MaxMaterialSets = 1024;
    static constexpr int MaxClips = 1024;
    static constexpr int VertexStride = 32;          // bytes per vertex record
    static constexpr int VertexFloats = 8;           // position, normal, u, v
    static constexpr std::uint32_t VertexFormat = 0x112;  // position, normal, one texture coordinate pair

    int BoneCount;
    Bone* Bones;                       // own copies, in the model's bone order
    int VertexCount;
    float* VertexData;                 // VertexCount records: position, normal, u, v
    Vector* Offsets[4];                // per influence rank: the vertex in the frame of its n-th bone
    Vector* BindNormals;
    int* BoneIndices[4];               // per rank: index into Bones
    int* InfluenceCounts;              // filled ranks per vertex
    float* Weights[4];                 // per rank
    int FaceCount;
    std::uint32_t* Indices;            // three per face, grouped by material set
    MaterialSet* Materials[MaxMaterialSets];  // the model's sets (shared)
    int MaterialCount;
    int FirstFace[MaxMaterialSets];
    int MaterialFaceCount[MaxMaterialSets];
    ::Renderer* Renderer;
    Orientation LastPlacement;
    Vector HitPoint;
    Vector HitNormal;
    float Scale;
    AnimationClip* OneShotClip;
    std::uint32_t OneShotStart;
    AnimationClip* LoopClip;
    std::uint32_t LoopStart;
    int ClipCount;
    AnimationClip* Clips[MaxClips];    // the model's clips (shared)

    explicit ModelInstance(::Renderer* renderer);
    ~ModelInstance();
    ModelInstance(const ModelInstance&) = delete;
    ModelInstance& operator=(const ModelInstance&) = delete;

    // The first bone whose name equals name without regard to case; null (logged) when none.
    Bone* FindBone(const char* name);

    // Starts the first clip whose name equals name without regard to case, looping or once, from now on
    // the tick clock; a name that matches no clip changes nothing.
    void PlayAnimation(const char* name, bool loop);

    // Applies the playing clip, places the root bones at placement, updates the bone tree and skins.
    void UpdatePose(const Orientation& placement);

    // Vertex positions and normals from the bones' world frames.
    void Skin();

    // The box of influence offsets of every bone.
    void ComputeBoneBoxes();

    // True when the segment from origin along direction (its length is the segment's) crosses a face of
    // the bone's box; HitPoint and HitNormal then hold the crossing.
    bool RayHitsBone(Bone* bone, Vector origin, Vector direction);

    // The first bone in order whose box the segment hits; null when none.
    Bone* RayPick(Vector origin, Vector direction);

    // Draws the instance at the placement, one scene bracket, one draw per material set.
    void Draw(const Orientation& placement);

    // Draws the flat shadow geometry (positions only) inside the caller's scene.
    void DrawShadow(const Orientation& placement);

    // Releases the vertex records and the per-vertex arrays.
    void Free();

    // Prepares the per-vertex arrays for count vertices and faceCount faces (zeroed) and the bones.
    void Allocate(int boneCount, int vertexCount, int faceCount);
};
