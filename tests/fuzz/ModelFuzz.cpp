// Fuzz target of the ".3do" model loader: the file asked for through the renderer's model registry (load,
// pose, normals, instance), then the instance posed, animated, drawn, drawn as a shadow and ray-picked.
#include "tests/fuzz/FuzzTargets.h"

#include "engine/AnimationClip.h"
#include "engine/Bone.h"
#include "engine/ModelInstance.h"
#include "engine/Orientation.h"
#include "engine/Renderer.h"
#include "game/MyEngine.h"
#include "platform/SystemClock.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

// Every index of the instance's arrays points inside them.
void CheckInstance(const ModelInstance& instance)
{
    // The face loop reads three indices per face, and the compare is unsigned. Once inside turns
    // false, every later loop is skipped and each following check repeats the failure.
    bool inside = true;
    for (int i = 0; i < instance.FaceCount * 3 && inside; ++i)
        inside = instance.Indices[i] < std::uint32_t(instance.VertexCount);
    Fuzz::Check(inside, "a face of the instance names a vertex it does not have");
    for (int v = 0; v < instance.VertexCount && inside; ++v) {
        // A vertex takes zero to four bone influences. BoneIndices is indexed by rank first, then
        // by vertex.
        inside = instance.InfluenceCounts[v] >= 0 && instance.InfluenceCounts[v] <= 4;
        for (int rank = 0; rank < instance.InfluenceCounts[v] && inside; ++rank)
            inside = instance.BoneIndices[rank][v] >= 0 && instance.BoneIndices[rank][v] < instance.BoneCount;
    }
    Fuzz::Check(inside, "a vertex of the instance names a bone it does not have");
    // Every face belongs to exactly one material group, so the groups' face counts must add up to
    // FaceCount.
    int faces = 0;
    for (int m = 0; m < instance.MaterialCount; ++m)
        faces += instance.MaterialFaceCount[m];
    Fuzz::Check(faces == instance.FaceCount, "the material groups do not add up to the faces");
}

} // namespace

namespace FuzzTargets {

int FuzzModel(const std::uint8_t* data, std::size_t size)
{
    MyEngine& app = Fuzz::App();
    ::Renderer* renderer = app.Renderer;
    // The file is written under objects/, while GetModel is asked for the bare name.
    if (!Fuzz::WriteFile("objects/fuzz.3do", data, size))
        return 0;
    Fuzz::RegistryMark mark(renderer);
    ModelInstance* instance = renderer->GetModel("fuzz.3do", 1.5f);
    // A null instance means the file was refused. Then only the trim runs.
    if (instance != nullptr) {
        CheckInstance(*instance);
        Orientation placement;
        placement.position.Set(20.0f, 3.0f, 20.0f);
        placement.Yaw(30.0f);
        instance->UpdatePose(placement);
        // The first clip loops for 40 ms of fake time and is posed again. Then the last clip plays
        // once while 1000 ms pass. With one clip, both are the same clip.
        if (instance->ClipCount > 0) {
            instance->PlayAnimation(instance->Clips[0]->Name, true);
            SystemClock::AdvanceFake(40);
            instance->UpdatePose(placement);
            instance->PlayAnimation(instance->Clips[instance->ClipCount - 1]->Name, false);
            SystemClock::AdvanceFake(1000);
        }
        instance->Draw(placement);
        // Only the shadow pass is bracketed by BeginScene and EndScene.
        renderer->Device->BeginScene();
        instance->DrawShadow(placement);
        renderer->Device->EndScene();
        // The last bone is looked up by its own name. The result is not used.
        if (instance->BoneCount > 0)
            instance->FindBone(instance->Bones[instance->BoneCount - 1].Name);
        // The instance stands at (20, 3, 20). This ray starts 27 units above it and runs 40 units
        // straight down to y = -10, so it passes through the placement.
        Vector above(20.0f, 30.0f, 20.0f);
        Vector down(0.0f, -40.0f, 0.0f);
        instance->RayPick(above, down);
        // The second ray runs at height 3.5 from x = 0 to x = 40 and drifts 0.5 in z, so it
        // crosses x = 20 at z = 20.25, beside the placement.
        Vector side(0.0f, 3.5f, 20.0f);
        Vector across(40.0f, 0.0f, 0.5f);
        instance->RayPick(side, across);
        // The instance from GetModel is deleted here.
        delete instance;
    }
    mark.Trim(false);
    return 0;
}

} // namespace FuzzTargets
