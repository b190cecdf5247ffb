// Model instances: made from a model with their own bones and draw-ready arrays, posed by the playing clip
// on the tick clock, skinned on the processor, drawn one material set at a time, and ray-picked by bone.
#include "engine/ModelInstance.h"

#include "engine/AnimationClip.h"
#include "engine/Bone.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/Model.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "platform/SystemClock.h"

#include <cmath>
#include <strings.h>

ModelInstance::ModelInstance(::Renderer* renderer)
    : BoneCount(0),
      Bones(nullptr),
      VertexCount(0),
      VertexData(nullptr),
      Offsets{},
      BindNormals(nullptr),
      BoneIndices{},
      InfluenceCounts(nullptr),
      Weights{},
      FaceCount(0),
      Indices(nullptr),
      Materials{},
      MaterialCount(0),
      FirstFace{},
      MaterialFaceCount{},
      Renderer(renderer),
      HitPoint(0, 0, 0),
      HitNormal(0, 0, 0),
      Scale(1.0f),
      OneShotClip(nullptr),
      OneShotStart(0),
      LoopClip(nullptr),
      LoopStart(0),
      ClipCount(0),
      Clips{}
{
    for (int m = 0; m < MaxMaterialSets; ++m)
        FirstFace[m] = -1;
}

ModelInstance::~ModelInstance()
{
    Free();
    delete[] Bones;
}

void ModelInstance::Allocate(int boneCount, int vertexCount, int faceCount)
{
    Free();
    delete[] Bones;
    BoneCount = boneCount > 0 ? boneCount : 0;
    Bones = BoneCount > 0 ? new Bone[static_cast<std::size_t>(BoneCount)] : nullptr;
    VertexCount = vertexCount > 0 ? vertexCount : 0;
    std::size_t n = static_cast<std::size_t>(VertexCount);
    if (VertexCount > 0) {
        VertexData = new float[n * VertexFloats]();
        BindNormals = new Vector[n];
        InfluenceCounts = new int[n]();
        for (int rank = 0; rank < 4; ++rank) {
            Offsets[rank] = new Vector[n];
            BoneIndices[rank] = new int[n]();
            Weights[rank] = new float[n]();
        }
    }
    FaceCount = faceCount > 0 ? faceCount : 0;
    Indices = FaceCount > 0 ? new std::uint32_t[static_cast<std::size_t>(FaceCount) * 3]() : nullptr;
}

void ModelInstance::Free()
{
    delete[] VertexData;
    delete[] BindNormals;
    delete[] InfluenceCounts;
    delete[] Indices;
    VertexData = nullptr;
    BindNormals = nullptr;
    InfluenceCounts = nullptr;
    Indices = nullptr;
    for (int rank = 0; rank < 4; ++rank) {
        delete[] Offsets[rank];
        delete[] BoneIndices[rank];
        delete[] Weights[rank];
        Offsets[rank] = nullptr;
        BoneIndices[rank] = nullptr;
        Weights[rank] = nullptr;
    }
    VertexCount = 0;
    FaceCount = 0;
}

// Material sets are numbered in list order, and that number is written into the model's own
// MaterialSet objects. A set at position MaxMaterialSets or beyond gets an Index of at least
// MaterialCount, so its faces are neither counted nor copied. Bones and vertices are renumbered
// the same way, so each instance array mirrors its model list position for position.
ModelInstance* Model::CreateInstance(float scale)
{
    ModelInstance* instance = new ModelInstance(Renderer);
    instance->Scale = scale;

    int m = 0;
    for (ListNode<MaterialSet>* node = Materials; node != nullptr; node = node->Next) {
        MaterialSet* set = node->Item;
        set->Index = m;
        if (m < ModelInstance::MaxMaterialSets) {
            instance->Materials[m] = set;
            instance->FirstFace[m] = -1;
            instance->MaterialFaceCount[m] = 0;
        }
        ++m;
    }
    instance->MaterialCount = m < ModelInstance::MaxMaterialSets ? m : ModelInstance::MaxMaterialSets;

    // Faces of a set beyond the instance's table are left out.
    int faces = 0;
    // This test matches the one in the face loop below, so the count allocated here equals the
    // number of faces written there and Indices is filled exactly.
    for (ListNode<ModelFace>* node = Faces; node != nullptr; node = node->Next)
        if (node->Item->Material->Index >= 0 && node->Item->Material->Index < instance->MaterialCount)
            ++faces;
    int bones = 0;
    for (ListNode<Bone>* node = Bones; node != nullptr; node = node->Next)
        node->Item->Index = bones++;
    int vertices = 0;
    for (ListNode<ModelVertex>* node = Vertices; node != nullptr; node = node->Next)
        node->Item->Index = vertices++;
    // Allocate must follow the renumbering above, because the copies below index the instance
    // arrays by Bone::Index and ModelVertex::Index.
    instance->Allocate(bones, vertices, faces);

    // Parent and child pointers are remapped through Index into the instance's own Bones array, so
    // posing an instance never moves the model's bones.
    for (ListNode<Bone>* node = Bones; node != nullptr; node = node->Next) {
        const Bone* source = node->Item;
        Bone& bone = instance->Bones[source->Index];
        bone.BindPosition.Assign(source->BindPosition);
        bone.BindForward.Assign(source->BindForward);
        bone.BindUp.Assign(source->BindUp);
        bone.BindRight.Assign(source->BindRight);
        bone.LocalPosition.Assign(source->LocalPosition);
        bone.LocalRight.Assign(source->LocalRight);
        bone.LocalUp.Assign(source->LocalUp);
        bone.LocalForward.Assign(source->LocalForward);
        // The world frame is copied too, so skinning and picking have a frame to use before the
        // first UpdatePose.
        bone.World.CopyFrom(&source->World);
        bone.SetName(source->Name);
        bone.Index = source->Index;
        bone.Parent = source->Parent != nullptr ? &instance->Bones[source->Parent->Index] : nullptr;
        bone.ChildCount = source->ChildCount;
        for (int c = 0; c < source->ChildCount; ++c)
            bone.Children[c] = &instance->Bones[source->Children[c]->Index];
    }

    // Each vertex record holds position in floats 0 to 2 and normal in 3 to 5, both written by
    // Skin, then u and v in 6 and 7. Empty influence slots are squeezed out. For example, Bones
    // {A, null, B, null} fill ranks 0 and 1 with A and B, and InfluenceCounts becomes 2.
    for (ListNode<ModelVertex>* node = Vertices; node != nullptr; node = node->Next) {
        const ModelVertex* vertex = node->Item;
        int i = vertex->Index;
        instance->BindNormals[i].Assign(vertex->BindNormal);
        float* record = &instance->VertexData[static_cast<std::size_t>(i) * ModelInstance::VertexFloats];
        record[6] = vertex->TexCoords[0];
        record[7] = vertex->TexCoords[1];
        int rank = 0;
        for (int k = 0; k < 4; ++k) {
            if (vertex->Bones[k] == nullptr)
                continue;
            instance->Offsets[rank][i].Assign(vertex->Offsets[k]);
            instance->Weights[rank][i] = vertex->Weights[k];
            instance->BoneIndices[rank][i] = vertex->Bones[k]->Index;
            ++rank;
        }
        // With a count of 0, Skin's sums stay at zero, so that vertex's record gets a zero
        // position and a zero normal.
        instance->InfluenceCounts[i] = rank;
    }

    int f = 0;
    // Model::AddFace keeps one set's faces together, so each set's faces form one run of Indices.
    // That run starts at FirstFace[set] and holds MaterialFaceCount[set] triangles, which is what
    // Draw passes to the device.
    for (ListNode<ModelFace>* node = Faces; node != nullptr; node = node->Next) {
        const ModelFace* face = node->Item;
        int set = face->Material->Index;
        if (set < 0 || set >= instance->MaterialCount)
            continue;
        if (instance->FirstFace[set] == -1)
            instance->FirstFace[set] = f;
        ++instance->MaterialFaceCount[set];
        for (int k = 0; k < 3; ++k)
            instance->Indices[3 * f + k] = static_cast<std::uint32_t>(face->Vertices[k]->Index);
        ++f;
    }

    // The clip pointers are shared with the model; the clips themselves are not duplicated.
    instance->ClipCount = ClipCount;
    for (int c = 0; c < ClipCount; ++c)
        instance->Clips[c] = Clips[c];

    // The boxes are built from the offsets just copied, so this call must come after the vertex
    // loop.
    instance->ComputeBoneBoxes();
    return instance;
}

// The first bone whose name matches, ignoring case. A null name or no match is logged and gives
// null.
Bone* ModelInstance::FindBone(const char* name)
{
    if (name != nullptr)
        for (int i = 0; i < BoneCount; ++i)
            if (strcasecmp(Bones[i].Name, name) == 0)
                return &Bones[i];
    Log("Bone '");
    Log(name != nullptr ? name : "");
    Log("'not found!\n");
    return nullptr;
}

// The first clip whose name matches, ignoring case, becomes the loop or the one-shot clip, and its
// start is set to now. An unknown name changes nothing. A one-shot clip takes over from the loop
// until it ends.
void ModelInstance::PlayAnimation(const char* name, bool loop)
{
    if (name == nullptr)
        return;
    for (int c = 0; c < ClipCount; ++c) {
        if (strcasecmp(Clips[c]->Name, name) != 0)
            continue;
        if (loop) {
            LoopClip = Clips[c];
            LoopStart = SystemClock::Ticks();
        } else {
            OneShotClip = Clips[c];
            OneShotStart = SystemClock::Ticks();
        }
        return;
    }
}

// Elapsed times are unsigned differences, so they stay right when the tick counter wraps. The loop
// clip runs only while no one-shot clip plays. For example, duration 1000 and 2350 ticks since
// LoopStart apply time 350.
void ModelInstance::UpdatePose(const Orientation& placement)
{
    std::uint32_t now = SystemClock::Ticks();
    if (LoopClip != nullptr && OneShotClip == nullptr) {
        // A clip that lasts 0 ms is held at its start.
        std::uint32_t duration = LoopClip->GetDuration();
        LoopClip->Apply(this, duration != 0 ? (now - LoopStart) % duration : 0);
    }
    if (OneShotClip != nullptr) {
        std::uint32_t elapsed = now - OneShotStart;
        OneShotClip->Apply(this, elapsed);
        // The one-shot clip is applied once more at its final time before it is dropped. LoopStart
        // is then reset, so the loop resumes from its own start rather than mid-cycle.
        if (OneShotClip->GetDuration() < elapsed) {
            OneShotClip = nullptr;
            LoopStart = now;
        }
    }
    // Only root bones take the placement as their bind frame. UpdateTree from each root then poses
    // the bones below it, so non-root bones are skipped here.
    for (int i = 0; i < BoneCount; ++i) {
        Bone& bone = Bones[i];
        if (bone.Parent != nullptr)
            continue;
        bone.BindPosition.Assign(placement.position);
        bone.BindForward.Assign(placement.forward);
        bone.BindUp.Assign(placement.up);
        bone.BindRight.Assign(placement.right);
        bone.UpdateTree(Scale);
    }
    Skin();
}

// Position is the weighted sum over ranks of the bone's 3x4 world matrix, with its translation in
// m[3], m[7] and m[11], applied to the scaled offset. The normal is the weighted sum of the
// rotation part applied to the bind normal, left unnormalised. For example, weight 1, identity
// rotation, translation (5,0,0), offset (1,2,3) and scale 2 give position (7,4,6).
void ModelInstance::Skin()
{
    const float s = Scale;
    for (int i = 0; i < VertexCount; ++i) {
        float px = 0, py = 0, pz = 0, nx = 0, ny = 0, nz = 0;
        const Vector& normal = BindNormals[i];
        int ranks = InfluenceCounts[i];
        for (int n = 0; n < ranks; ++n) {
            const float* m = Bones[BoneIndices[n][i]].World.matrix.m;
            const Vector& o = Offsets[n][i];
            float w = Weights[n][i];
            float ox = o.x * s, oy = o.y * s, oz = o.z * s;
            px += w * (m[0] * ox + m[1] * oy + m[2] * oz + m[3]);
            py += w * (m[4] * ox + m[5] * oy + m[6] * oz + m[7]);
            pz += w * (m[8] * ox + m[9] * oy + m[10] * oz + m[11]);
            nx += w * (m[0] * normal.x + m[1] * normal.y + m[2] * normal.z);
            ny += w * (m[4] * normal.x + m[5] * normal.y + m[6] * normal.z);
            nz += w * (m[8] * normal.x + m[9] * normal.y + m[10] * normal.z);
        }
        float* record = &VertexData[static_cast<std::size_t>(i) * VertexFloats];
        record[0] = px;
        record[1] = py;
        record[2] = pz;
        record[3] = nx;
        record[4] = ny;
        record[5] = nz;
    }
}

// Boxes are in unscaled offset units, and axes 0, 1 and 2 are tested along the bone's right, up
// and forward. BoxMax keeps the largest positive extent and BoxMin the size of the most negative
// one, as a positive number. For example, x offsets of -3 and 2 give BoxMax[0] = 2 and BoxMin[0] =
// 3. Both values only ever grow here.
void ModelInstance::ComputeBoneBoxes()
{
    for (int i = 0; i < VertexCount; ++i) {
        for (int n = 0; n < InfluenceCounts[i]; ++n) {
            Bone& bone = Bones[BoneIndices[n][i]];
            const Vector& o = Offsets[n][i];
            const float values[3] = {o.x, o.y, o.z};
            for (int a = 0; a < 3; ++a) {
                if (values[a] > bone.BoxMax[a])
                    bone.BoxMax[a] = values[a];
                if (values[a] < -bone.BoxMin[a])
                    bone.BoxMin[a] = std::fabs(values[a]);
            }
        }
    }
}

// The length of direction is the ray's reach, so crossings are accepted for t from -0.01 to that
// length. Each of the six box faces is treated as a plane at distance times Scale along its signed
// axis, and the crossing point must lie within the scaled ranges of the other two axes. The first
// face that passes sets HitPoint and HitNormal; it is not necessarily the nearest.
bool ModelInstance::RayHitsBone(Bone* bone, Vector origin, Vector direction)
{
    if (bone == nullptr)
        return false;
    const float s = Scale;
    float length = direction.Length();
    direction.Normalize();
    const Vector& r = bone->World.right;
    const Vector& u = bone->World.up;
    const Vector& f = bone->World.forward;
    const Vector& p = bone->World.position;

    struct Face {
        const Vector* normal;
        float sign;
        float distance;      // along the normal, before scaling
        const Vector* first;
        float firstMax, firstMin;
        const Vector* second;
        float secondMax, secondMin;
    };
    const float* mx = bone->BoxMax;
    const float* mn = bone->BoxMin;
    const Face faces[6] = {
        {&f, 1, mx[2], &u, mx[1], mn[1], &r, mx[0], mn[0]},
        {&f, -1, mn[2], &u, mx[1], mn[1], &r, mx[0], mn[0]},
        {&u, 1, mx[1], &f, mx[2], mn[2], &r, mx[0], mn[0]},
        {&u, -1, mn[1], &f, mx[2], mn[2], &r, mx[0], mn[0]},
        {&r, 1, mx[0], &f, mx[2], mn[2], &u, mx[1], mn[1]},
        {&r, -1, mn[0], &f, mx[2], mn[2], &u, mx[1], mn[1]},
    };
    for (const Face& face : faces) {
        Vector normal(face.normal->x * face.sign, face.normal->y * face.sign, face.normal->z * face.sign);
        float den = direction.Dot(normal);
        // A ray parallel to this face's plane cannot cross it.
        if (den == 0)
            continue;
        Vector centre(p.x + normal.x * face.distance * s, p.y + normal.y * face.distance * s,
                      p.z + normal.z * face.distance * s);
        Vector toCentre(centre.x - origin.x, centre.y - origin.y, centre.z - origin.z);
        float t = normal.Dot(toCentre) / den;
        if (t < -0.01f || t > length)
            continue;
        Vector crossing(origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t);
        Vector fromBone(crossing.x - p.x, crossing.y - p.y, crossing.z - p.z);
        float a = face.first->Dot(fromBone);
        float b2 = face.second->Dot(fromBone);
        if (-face.firstMin * s <= a && a <= face.firstMax * s && -face.secondMin * s <= b2 &&
            b2 <= face.secondMax * s) {
            HitPoint.Assign(crossing);
            HitNormal.Assign(normal);
            return true;
        }
    }
    return false;
}

// Bones are tried in array order and the first one hit wins, not the nearest one.
Bone* ModelInstance::RayPick(Vector origin, Vector direction)
{
    for (int i = 0; i < BoneCount; ++i)
        if (RayHitsBone(&Bones[i], origin, direction))
            return &Bones[i];
    return nullptr;
}

// The instance is reposed when the placement changes or while any clip is set, so animation
// advances every frame. A still instance in the same placement reuses its last skinned vertices.
void ModelInstance::Draw(const Orientation& placement)
{
    if (placement.Differs(&LastPlacement) || OneShotClip != nullptr || LoopClip != nullptr) {
        LastPlacement.CopyFrom(&placement);
        UpdatePose(placement);
    }
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    IDirect3DDevice9* device = Renderer->Device;
    device->SetFVF(VertexFormat);
    device->BeginScene();
    for (int m = 0; m < MaterialCount; ++m) {
        // The set is applied even when it has no faces. Each draw passes the whole vertex range
        // because the indices refer to the full vertex array.
        Materials[m]->Apply(0);
        if (MaterialFaceCount[m] <= 0 || FirstFace[m] < 0 || VertexCount <= 0)
            continue;
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(VertexCount),
                                       static_cast<UINT>(MaterialFaceCount[m]),
                                       &Indices[static_cast<std::size_t>(FirstFace[m]) * 3], D3DFMT_INDEX32,
                                       VertexData, VertexStride);
    }
    device->EndScene();
    Material::ResetCache();
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
}

// The pose is refreshed only when the placement changes; a playing clip alone does not repose
// here. The colour is taken from the texture on stage 0 with stage 1 disabled, and all faces go
// out in one call. With the XYZ format and the full VertexStride, only the first three floats of
// each record are read, which is the position.
void ModelInstance::DrawShadow(const Orientation& placement)
{
    if (placement.Differs(&LastPlacement)) {
        LastPlacement.CopyFrom(&placement);
        UpdatePose(placement);
    }
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    IDirect3DDevice9* device = Renderer->Device;
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    if (Renderer->DummyTexture != nullptr)
        Renderer->DummyTexture->Bind(0);
    device->SetFVF(D3DFVF_XYZ);
    if (FaceCount > 0 && VertexCount > 0)
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(VertexCount),
                                       static_cast<UINT>(FaceCount), Indices, D3DFMT_INDEX32, VertexData,
                                       VertexStride);
}
