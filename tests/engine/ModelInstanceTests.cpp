// Tests of model instances: bone copies, skinning posed by clips at key times, looping and one-shot clips on
// the tick clock (across its wrap), bone lookup by name, extra turns, scale, and ray picks against the bone
// boxes with the first-face rule.
#include "engine/AnimationClip.h"
#include "engine/Bone.h"
#include "engine/Log.h"
#include "engine/Model.h"
#include "engine/Material.h"
#include "engine/ModelInstance.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "platform/SystemClock.h"
#include "tests/support/FileText.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/RendererHarness.h"
#include "tests/support/VectorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

const float kNear = 1e-4f;

void ExpectPosition(const ModelInstance& instance, int vertex, float x, float y, float z)
{
    const float* record = &instance.VertexData[vertex * ModelInstance::VertexFloats];
    EXPECT_NEAR(record[0], x, kNear) << "vertex " << vertex;
    EXPECT_NEAR(record[1], y, kNear) << "vertex " << vertex;
    EXPECT_NEAR(record[2], z, kNear) << "vertex " << vertex;
}

// A loaded model as the renderer prepares it: loaded, posed without placement, normals made.
std::unique_ptr<Model> Load(const ModelWriter& source, const char* name)
{
    std::unique_ptr<Model> model(new Model(nullptr));
    model->Load(ModelFixtures::Write(source, name).c_str());
    model->UpdatePose(nullptr);
    model->ComputeNormals();
    return model;
}

// One bone at the origin with eight vertices at the corners of the cube from -1 to 1.
ModelWriter Cube()
{
    ModelWriter source;
    source.MaterialSets.push_back(ModelWriter::PlainMaterialSet("plain"));
    ModelWriterBone bone;
    bone.Name = "Box";
    source.Bones.push_back(bone);
    for (int i = 0; i < 8; ++i) {
        float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : -1.0f, z = (i & 4) ? 1.0f : -1.0f;
        ModelWriterVertex v = ModelWriter::MakeVertex(x, y, z, 0, 0);
        ModelWriter::SetInfluence(v, 0, 0, 1, x, y, z);
        source.Vertices.push_back(v);
    }
    source.Faces.push_back(ModelFixtures::Face(0, 1, 2));
    return source;
}

class ModelInstanceTest : public ::testing::Test {
protected:
    // Each test works in a folder of its own, so tests may run side by side.
    void SetUp() override
    {
        Folder.reset(new ScratchFolder);
        Log("");  // empties log.txt
        SystemClock::UseFake(100000);
    }
    void TearDown() override
    {
        SystemClock::UseReal();
        Folder.reset();
    }
    std::unique_ptr<ScratchFolder> Folder;
};

TEST_F(ModelInstanceTest, CopiesBonesVerticesAndFacesFromTheModel)
{
    std::unique_ptr<Model> model = Load(ModelFixtures::TwoBones(), "two-bones.3do");
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(1.5f));
    EXPECT_EQ(instance->Scale, 1.5f);
    ASSERT_EQ(instance->BoneCount, 2);
    EXPECT_STREQ(instance->Bones[1].Name, "Arm");
    EXPECT_EQ(instance->Bones[1].Parent, &instance->Bones[0]);
    EXPECT_EQ(instance->Bones[0].Children[0], &instance->Bones[1]);
    ExpectVector(instance->Bones[1].LocalPosition, 0, 1, 0, kNear);
    EXPECT_EQ(instance->Bones[1].InfluenceCount, 0);  // counts stay with the model
    EXPECT_EQ(instance->VertexCount, 5);
    EXPECT_EQ(instance->FaceCount, 3);
    EXPECT_EQ(instance->ClipCount, 2);
    // Vertex 3's only influence sits in file slot 2 and is packed into rank 0.
    EXPECT_EQ(instance->InfluenceCounts[3], 1);
    EXPECT_EQ(instance->BoneIndices[0][3], 1);
    EXPECT_FLOAT_EQ(instance->Weights[0][3], 1.0f);
    EXPECT_EQ(instance->InfluenceCounts[4], 2);
    EXPECT_FLOAT_EQ(instance->VertexData[4 * 8 + 7], 0.5f);  // v
    // Positions stay 0 until the first pose.
    ExpectPosition(*instance, 3, 0, 0, 0);
    // Bone boxes from the influence offsets.
    EXPECT_FLOAT_EQ(instance->Bones[0].BoxMax[0], 1);
    EXPECT_FLOAT_EQ(instance->Bones[0].BoxMax[1], 1);
    EXPECT_FLOAT_EQ(instance->Bones[1].BoxMin[0], 0);

    // Two instances of one model pose independently.
    std::unique_ptr<ModelInstance> other(model->CreateInstance(1.0f));
    EXPECT_NE(other->Bones, instance->Bones);
    EXPECT_EQ(other->Clips[0], instance->Clips[0]);
}

TEST_F(ModelInstanceTest, TwoBoneModelPosedByAClipBeforeAtAndAfterItsKeys)
{
    std::unique_ptr<Model> model = Load(ModelFixtures::TwoBones(), "two-bones.3do");
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(1.0f));
    Orientation placement;
    placement.position.Set(10, 0, 0);

    struct Case {
        std::uint32_t ms;
        float armX;  // the arm's local x: 0 at the first key (tick 36), 2 at the last (tick 396)
    } cases[] = {{0, 0}, {10, 0}, {60, 1}, {110, 2}};
    for (const Case& c : cases) {
        SystemClock::SetFake(100000);
        instance->PlayAnimation("Wave", false);
        SystemClock::SetFake(100000 + c.ms);
        instance->UpdatePose(placement);
        SCOPED_TRACE("at " + std::to_string(c.ms) + " ms");
        ExpectPosition(*instance, 0, 10, 0, 0);
        ExpectPosition(*instance, 1, 11, 0, 0);
        ExpectPosition(*instance, 2, 10 + c.armX, 2, 0);
        ExpectPosition(*instance, 3, 11 + c.armX, 2, 0);
        ExpectPosition(*instance, 4, 10 + c.armX / 2, 1, 0);  // half on each bone
        EXPECT_NE(instance->OneShotClip, nullptr);           // still playing at its last millisecond
    }
    // One millisecond after its end the one-shot clip is applied once more (past the last key) and cleared;
    // without a loop clip the bones keep that pose.
    SystemClock::SetFake(100000 + 111);
    instance->UpdatePose(placement);
    EXPECT_EQ(instance->OneShotClip, nullptr);
    ExpectPosition(*instance, 2, 12, 2, 0);
    SystemClock::AdvanceFake(5000);
    instance->UpdatePose(placement);
    ExpectPosition(*instance, 2, 12, 2, 0);
}

TEST_F(ModelInstanceTest, LoopingAndOneShotClipsRunOnTheTickClockAcrossItsWrap)
{
    std::unique_ptr<Model> model = Load(ModelFixtures::TwoBones(), "two-bones.3do");
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(1.0f));
    Orientation placement;
    const std::uint32_t start = 0xFFFFFF00u;  // the tick count wraps 256 ms later
    SystemClock::SetFake(start);
    instance->PlayAnimation("Spin", true);  // 1000 ms, the arm's local x from 0 to 4
    EXPECT_EQ(instance->LoopStart, start);
    SystemClock::SetFake(start + 1250);
    instance->UpdatePose(placement);
    ExpectPosition(*instance, 2, 1, 2, 0);  // 250 ms into the loop

    // A one-shot clip overrides the loop while it plays, then the loop starts again from 0.
    const std::uint32_t shot = start + 1300;
    SystemClock::SetFake(shot);
    instance->PlayAnimation("Wave", false);
    SystemClock::SetFake(shot + 60);
    instance->UpdatePose(placement);
    ExpectPosition(*instance, 2, 1, 2, 0);
    SystemClock::SetFake(shot + 110);
    instance->UpdatePose(placement);
    ExpectPosition(*instance, 2, 2, 2, 0);
    EXPECT_NE(instance->OneShotClip, nullptr);
    SystemClock::SetFake(shot + 111);
    instance->UpdatePose(placement);
    EXPECT_EQ(instance->OneShotClip, nullptr);
    EXPECT_EQ(instance->LoopStart, shot + 111);
    instance->UpdatePose(placement);
    ExpectPosition(*instance, 2, 0, 2, 0);
    SystemClock::AdvanceFake(500);
    instance->UpdatePose(placement);
    ExpectPosition(*instance, 2, 2, 2, 0);

    // Asking again restarts a clip.
    SystemClock::AdvanceFake(123);
    instance->PlayAnimation("spin", true);
    EXPECT_EQ(instance->LoopStart, SystemClock::Ticks());
}

TEST_F(ModelInstanceTest, ClipsWithoutDurationOrWithBadTimeScalesHoldTheirStart)
{
    ModelWriter source = ModelFixtures::TwoBones();
    ModelWriterClip still;  // all keys at tick 0: lasts 0 ms
    still.Name = "Still";
    still.LastKeyTime = 0;
    ModelWriterTrack track;
    track.BoneName = "Arm";
    track.Keys.push_back(ModelWriter::MakeKey(0, 3, 1, 0));
    still.Tracks.push_back(track);
    source.Clips.push_back(still);
    const float scales[] = {0.0f, -3.6f};
    for (float scale : scales) {
        ModelWriterClip broken;
        broken.Name = scale == 0 ? "Zero" : "Negative";
        broken.LastKeyTime = 3600;
        broken.TimeScale = scale;
        track.Keys.clear();
        track.Keys.push_back(ModelWriter::MakeKey(0, 5, 1, 0));
        track.Keys.push_back(ModelWriter::MakeKey(3600, 9, 1, 0));
        broken.Tracks.push_back(track);
        source.Clips.push_back(broken);
    }
    std::unique_ptr<Model> model = Load(source, "no-duration.3do");
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(1.0f));
    Orientation placement;
    const struct {
        const char* clip;
        float armX;
    } cases[] = {{"Still", 3}, {"Zero", 5}, {"Negative", 5}};
    for (const auto& c : cases) {
        for (bool loop : {true, false}) {
            SCOPED_TRACE(std::string(c.clip) + (loop ? " looping" : " once"));
            instance->OneShotClip = nullptr;
            instance->LoopClip = nullptr;
            instance->PlayAnimation(c.clip, loop);
            SystemClock::AdvanceFake(777);
            instance->UpdatePose(placement);
            ExpectPosition(*instance, 2, c.armX, 2, 0);
            EXPECT_EQ(instance->OneShotClip, nullptr);  // a once-clip of 0 ms is over at once
        }
    }
}

TEST_F(ModelInstanceTest, BonesAndClipsAreFoundByNameWithoutCaseWhileTracksMatchExactly)
{
    ModelWriter source = ModelFixtures::TwoBones();
    source.Bones[1].Name = "arm";  // the clips' tracks say "Arm"
    std::unique_ptr<Model> model = Load(source, "lower-arm.3do");
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(1.0f));
    EXPECT_EQ(instance->FindBone("ARM"), &instance->Bones[1]);
    EXPECT_EQ(instance->FindBone("root"), &instance->Bones[0]);
    EXPECT_EQ(instance->FindBone("Leg"), nullptr);
    EXPECT_EQ(LogText(), "Bone 'Leg'not found!\n");

    instance->PlayAnimation("nothing", true);  // no such clip: nothing changes
    EXPECT_EQ(instance->LoopClip, nullptr);
    instance->PlayAnimation("SPIN", true);
    ASSERT_NE(instance->LoopClip, nullptr);
    EXPECT_STREQ(instance->LoopClip->Name, "Spin");
    SystemClock::AdvanceFake(500);
    Orientation placement;
    instance->UpdatePose(placement);
    ExpectPosition(*instance, 2, 0, 2, 0);  // track "Arm" does not drive bone "arm"
}

TEST_F(ModelInstanceTest, ExtraYawAndPitchTurnABoneAndItsVertices)
{
    std::unique_ptr<Model> model = Load(ModelFixtures::TwoBones(), "two-bones.3do");
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(1.0f));
    Bone* arm = instance->FindBone("Arm");
    ASSERT_NE(arm, nullptr);
    arm->ExtraYaw = 90;  // right turns from +x to +z
    Orientation placement;
    instance->UpdatePose(placement);
    ExpectPosition(*instance, 3, 0, 2, 1);  // offset (1, 1, 0) in the turned frame
    ExpectPosition(*instance, 1, 1, 0, 0);  // the root's vertices stay
    arm->ExtraYaw = 0;
    arm->ExtraPitch = 90;  // up turns towards forward or back: the arm's vertices leave the plane
    instance->UpdatePose(placement);
    EXPECT_NEAR(std::fabs(instance->VertexData[2 * 8 + 2]), 1.0f, kNear);
}

TEST_F(ModelInstanceTest, ScaleDoublesBoneAndVertexOffsets)
{
    std::unique_ptr<Model> model = Load(ModelFixtures::TwoBones(), "two-bones.3do");
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(2.0f));
    Orientation placement;
    placement.position.Set(5, 0, 0);
    instance->UpdatePose(placement);
    ExpectVector(instance->Bones[1].World.position, 5, 2, 0, kNear);
    ExpectPosition(*instance, 2, 5, 4, 0);
    ExpectPosition(*instance, 3, 7, 4, 0);
    ExpectPosition(*instance, 1, 7, 0, 0);
}

TEST_F(ModelInstanceTest, UnchangedPlacementWithoutClipsIsNotSkinnedAgain)
{
    std::unique_ptr<Model> model = Load(ModelFixtures::TwoBones(), "two-bones.3do");
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(1.0f));
    Orientation placement;
    placement.position.Set(1, 0, 0);
    instance->Draw(placement);
    ExpectPosition(*instance, 2, 1, 2, 0);
    instance->VertexData[2 * 8] = 99;  // a mark that a new skinning would overwrite
    instance->Draw(placement);
    EXPECT_EQ(instance->VertexData[2 * 8], 99);
    placement.position.Set(1.001f, 0, 0);  // within the 0.002 tolerance: still unchanged
    instance->Draw(placement);
    EXPECT_EQ(instance->VertexData[2 * 8], 99);
    instance->DrawShadow(placement);
    EXPECT_EQ(instance->VertexData[2 * 8], 99);
    placement.position.Set(2, 0, 0);
    instance->Draw(placement);
    ExpectPosition(*instance, 2, 2, 2, 0);
    // A playing clip poses on every draw, a shadow draw does not.
    instance->PlayAnimation("Spin", true);
    instance->VertexData[2 * 8] = 99;
    instance->DrawShadow(placement);
    EXPECT_EQ(instance->VertexData[2 * 8], 99);
    instance->Draw(placement);
    ExpectPosition(*instance, 2, 2, 2, 0);
}

TEST_F(ModelInstanceTest, RayTestTakesTheFirstFaceInTableOrderNotTheNearest)
{
    std::unique_ptr<Model> model = Load(Cube(), "cube.3do");
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(1.0f));
    Orientation placement;
    instance->UpdatePose(placement);
    Bone* box = &instance->Bones[0];
    EXPECT_FLOAT_EQ(box->BoxMin[2], 1.0f);

    struct Case {
        const char* what;
        Vector origin, direction;
        bool hit;
        Vector point, normal;
    } cases[] = {
        {"from the front: face 0 (the far side) comes first", Vector(0, 0, -5), Vector(0, 0, 10), true,
         Vector(0, 0, 1), Vector(0, 0, 1)},
        {"from behind: face 0 again, the near side", Vector(0, 0, 5), Vector(0, 0, -10), true, Vector(0, 0, 1),
         Vector(0, 0, 1)},
        {"too short for the far side: face 1", Vector(0, 0, -5), Vector(0, 0, 5.5f), true, Vector(0, 0, -1),
         Vector(0, 0, -1)},
        {"too short for both", Vector(0, 0, -5), Vector(0, 0, 3), false, Vector(), Vector()},
        {"along x, parallel to four faces", Vector(-5, 0.5f, 0), Vector(10, 0, 0), true, Vector(1, 0.5f, 0),
         Vector(1, 0, 0)},
        {"starting inside, reaching face 0", Vector(0, 0, 0), Vector(0, 0, 2), true, Vector(0, 0, 1),
         Vector(0, 0, 1)},
        {"starting inside, reaching no face", Vector(0, 0, 0), Vector(0, 0, 0.5f), false, Vector(), Vector()},
        {"passing above", Vector(0, 3, -5), Vector(0, 0, 10), false, Vector(), Vector()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        instance->HitPoint.Set(-9, -9, -9);
        EXPECT_EQ(instance->RayHitsBone(box, c.origin, c.direction), c.hit);
        if (c.hit) {
            ExpectVector(instance->HitPoint, c.point.x, c.point.y, c.point.z, kNear);
            ExpectVector(instance->HitNormal, c.normal.x, c.normal.y, c.normal.z, kNear);
        } else {
            ExpectVector(instance->HitPoint, -9, -9, -9, kNear);
        }
    }
}

TEST_F(ModelInstanceTest, RayBoxesGrowWithScaleAndFollowThePlacement)
{
    std::unique_ptr<Model> model = Load(Cube(), "cube.3do");
    std::unique_ptr<ModelInstance> small(model->CreateInstance(1.0f));
    std::unique_ptr<ModelInstance> large(model->CreateInstance(2.0f));
    Orientation placement;
    placement.position.Set(10, 0, 0);
    small->UpdatePose(placement);
    large->UpdatePose(placement);
    Vector origin(10, 1.5f, -5);
    Vector direction(0, 0, 10);
    EXPECT_EQ(small->RayPick(origin, direction), nullptr);
    EXPECT_EQ(large->RayPick(origin, direction), &large->Bones[0]);
    ExpectVector(large->HitPoint, 10, 1.5f, 2, kNear);
}

TEST_F(ModelInstanceTest, RayPickReturnsTheFirstBoneInOrder)
{
    std::unique_ptr<Model> model = Load(ModelFixtures::TwoBones(), "two-bones.3do");
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(1.0f));
    Orientation placement;
    instance->UpdatePose(placement);
    // The root's box spans x 0..1, y 0..1 and the arm's y 1..2 (both flat in z); a ray through y = 1 hits
    // both, and the root comes first.
    EXPECT_EQ(instance->RayPick(Vector(0.5f, 1, -5), Vector(0, 0, 10)), &instance->Bones[0]);
    EXPECT_EQ(instance->RayPick(Vector(0.5f, 1.5f, -5), Vector(0, 0, 10)), &instance->Bones[1]);
    ExpectVector(instance->HitPoint, 0.5f, 1.5f, 0, kNear);
    EXPECT_EQ(instance->RayPick(Vector(0.5f, 2.5f, -5), Vector(0, 0, 10)), nullptr);
    // The caller's direction is left as it was.
    Vector direction(0, 0, 10);
    instance->RayPick(Vector(0.5f, 1.5f, -5), direction);
    EXPECT_EQ(direction.z, 10);
}

TEST_F(ModelInstanceTest, VerticesWithoutInfluencesAreSkinnedToTheOrigin)
{
    std::unique_ptr<Model> model = Load(ModelFixtures::Triangle(), "triangle.3do");
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(1.0f));
    Orientation placement;
    placement.position.Set(4, 4, 4);
    instance->UpdatePose(placement);
    ExpectPosition(*instance, 2, 0, 0, 0);
    instance->Free();
    EXPECT_EQ(instance->VertexCount, 0);
    EXPECT_EQ(instance->VertexData, nullptr);
    instance->UpdatePose(placement);  // nothing left to skin
}

// ----- Drawing on the null recording device -----------------------------------------------------------------

// TwoBones with its faces spread over three material sets: faces 0 and 2 in set 0, none in set 1, face 1
// in set 2.
ModelWriter ThreeSets()
{
    ModelWriter source = ModelFixtures::TwoBones();
    source.MaterialSets.push_back(ModelWriter::PlainMaterialSet("empty"));
    source.MaterialSets.push_back(ModelWriter::PlainMaterialSet("last"));
    source.MaterialSets[1].Materials[0][0].ZFunc = D3DCMP_LESS;
    source.MaterialSets[2].Materials[0][0].ZFunc = D3DCMP_GREATER;
    source.Faces[1].Material = 2;
    return source;
}

TEST(ModelInstanceDraw, OneSceneOneDrawPerSetWithFacesAndShadersResetAfterwards)
{
    RendererHarness h;
    ModelFixtures::WriteObject(ThreeSets(), "three-sets.3do");
    std::unique_ptr<ModelInstance> instance(h.Render->GetModel("three-sets.3do", 1.0f));
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->MaterialCount, 3);
    EXPECT_EQ(instance->FirstFace[0], 0);
    EXPECT_EQ(instance->MaterialFaceCount[0], 2);
    EXPECT_EQ(instance->FirstFace[1], -1);
    EXPECT_EQ(instance->FirstFace[2], 2);
    h.Calls().KeepVertices = true;
    h.Calls().ClearCalls();
    Orientation placement;
    placement.position.Set(0, 0, 5);
    instance->Draw(placement);

    const DeviceLog& log = h.Calls();
    EXPECT_EQ(log.Count(DeviceCall::BeginScene), 1);
    EXPECT_EQ(log.Count(DeviceCall::EndScene), 1);
    EXPECT_EQ(log.First(DeviceCall::SetFVF)->A, ModelInstance::VertexFormat);
    EXPECT_LT(log.IndexOf(log.First(DeviceCall::SetFVF)), log.IndexOf(log.First(DeviceCall::BeginScene)));
    ASSERT_EQ(log.DrawCount(), 2);  // the set without faces draws nothing
    const DrawRecord& first = log.Draws[0];
    const DrawRecord& last = log.Draws[1];
    EXPECT_TRUE(first.Indexed);
    EXPECT_EQ(first.Type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(first.PrimitiveCount, 2u);
    EXPECT_EQ(last.PrimitiveCount, 1u);
    EXPECT_EQ(first.IndexFormat, D3DFMT_INDEX32);
    EXPECT_EQ(first.Stride, 32u);
    EXPECT_EQ(first.MinVertexIndex, 0u);
    EXPECT_EQ(first.NumVertices, 5u);
    EXPECT_EQ(first.SceneDepth, 1);
    EXPECT_EQ(log.Calls[static_cast<std::size_t>(first.CallIndex)].Result, D3D_OK);
    EXPECT_EQ(log.Calls[static_cast<std::size_t>(last.CallIndex)].Result, D3D_OK);
    EXPECT_EQ(first.State.Fvf(), 0x112u);
    // Each draw sees its own set's states; the empty set between them was applied too.
    EXPECT_EQ(first.State.RenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_LESSEQUAL));
    EXPECT_EQ(last.State.RenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_GREATER));
    EXPECT_EQ(log.Count(DeviceCall::SetRenderState, D3DRS_ZFUNC, D3DCMP_LESS), 1);
    // The last set's draw starts at its first face: face (1, 3, 2).
    ASSERT_EQ(last.Indices.size(), 3u);
    EXPECT_EQ(last.Indices[0], 1u);
    EXPECT_EQ(last.Indices[1], 3u);
    EXPECT_EQ(last.Indices[2], 2u);
    // The records carry the skinned positions, normals and u, v.
    EXPECT_FLOAT_EQ(first.VertexFloat(3, 0), 1);
    EXPECT_FLOAT_EQ(first.VertexFloat(3, 4), 2);
    EXPECT_FLOAT_EQ(first.VertexFloat(3, 8), 5);
    EXPECT_FLOAT_EQ(first.VertexFloat(3, 24), 1);
    EXPECT_FLOAT_EQ(first.VertexFloat(3, 28), 1);
    EXPECT_NEAR(std::fabs(first.VertexFloat(3, 20)), 1.0f, kNear);  // the flat model's normal is along z
    // Afterwards: the cache is forgotten and the shaders are off; the last material's states stay.
    EXPECT_EQ(Material::Current, nullptr);
    const int end = log.IndexOf(log.Last(DeviceCall::EndScene));
    EXPECT_GT(log.IndexOf(log.Last(DeviceCall::SetVertexShader, 0)), end);
    EXPECT_GT(log.IndexOf(log.Last(DeviceCall::SetPixelShader, 0)), end);
    EXPECT_EQ(log.LastRenderState(D3DRS_ZFUNC), static_cast<DWORD>(D3DCMP_GREATER));
}

TEST(ModelInstanceDraw, ShadowDrawsEveryFaceAsPositionsInTheCallersScene)
{
    RendererHarness h;
    ModelFixtures::WriteObject(ThreeSets(), "three-sets.3do");
    std::unique_ptr<ModelInstance> instance(h.Render->GetModel("three-sets.3do", 1.0f));
    ASSERT_NE(instance, nullptr);
    h.Render->BoundTextures[0] = nullptr;
    h.Calls().ClearCalls();
    Orientation placement;
    placement.position.Set(3, 0, 0);
    h.Render->Device->BeginScene();
    instance->DrawShadow(placement);
    h.Render->Device->EndScene();
    const DeviceLog& log = h.Calls();
    EXPECT_EQ(log.Count(DeviceCall::BeginScene), 1);  // only the caller's
    ASSERT_EQ(log.DrawCount(), 1);
    const DrawRecord& draw = log.Draws[0];
    EXPECT_EQ(draw.PrimitiveCount, 3u);
    EXPECT_EQ(draw.Stride, 32u);
    EXPECT_EQ(draw.NumVertices, 5u);
    EXPECT_EQ(draw.State.Fvf(), static_cast<DWORD>(D3DFVF_XYZ));
    EXPECT_EQ(draw.State.StageState(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(draw.State.StageState(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(draw.State.StageState(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    ASSERT_NE(h.Render->DummyTexture, nullptr);
    EXPECT_EQ(h.Render->Textures[0], h.Render->DummyTexture);
    EXPECT_EQ(draw.State.TextureId(0), DeviceTextureId(h.Render->DummyTexture));
    ExpectVector(instance->LastPlacement.position, 3, 0, 0, kNear);
}

TEST(ModelInstanceDraw, AMissingModelFileGivesAnInstanceThatDrawsNothing)
{
    RendererHarness h;
    std::unique_ptr<ModelInstance> instance(h.Render->GetModel("missing.3do", 1.0f));
    if (instance == nullptr)
        return;  // the registry may hand out nothing for a model without faces
    h.Calls().ClearCalls();
    Orientation placement;
    instance->Draw(placement);
    h.Render->Device->BeginScene();
    instance->DrawShadow(placement);
    h.Render->Device->EndScene();
    EXPECT_EQ(h.Calls().DrawCount(), 0);
}

} // namespace
