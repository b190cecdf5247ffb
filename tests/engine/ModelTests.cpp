// Tests of the ".3do" model: the file layout as the tools' writer makes it, vertex merging, face order,
// posing and normals, and damaged files (cut short, impossible counts, bad indices, unterminated names),
// each of which must load as an empty or a trimmed model with a log line. Also built with AddressSanitizer.
#include "engine/AnimationClip.h"
#include "engine/Bone.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/Model.h"
#include "engine/ModelInstance.h"
#include "tests/support/FileText.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/VectorChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Walks the singly linked list from model.Faces and copies each item pointer in list order, so
// tests can index faces by their position; the pointers stay owned by the model, and an empty
// model gives an empty vector.
std::vector<ModelFace*> FaceList(const Model& model)
{
    std::vector<ModelFace*> faces;
    for (ListNode<ModelFace>* node = model.Faces; node != nullptr; node = node->Next)
        faces.push_back(node->Item);
    return faces;
}

// Same walk over model.Vertices; a test's indices into the result are list positions, which after
// merging need not match the vertex indices in the file.
std::vector<ModelVertex*> VertexList(const Model& model)
{
    std::vector<ModelVertex*> vertices;
    for (ListNode<ModelVertex>* node = model.Vertices; node != nullptr; node = node->Next)
        vertices.push_back(node->Item);
    return vertices;
}

// Same walk over model.Bones, in the order the loader linked them.
std::vector<Bone*> BoneList(const Model& model)
{
    std::vector<Bone*> bones;
    for (ListNode<Bone>* node = model.Bones; node != nullptr; node = node->Next)
        bones.push_back(node->Item);
    return bones;
}

// Checks both the counts and the list heads, so a failed load that leaves a count set but frees
// its list, or the reverse, fails here; the damaged-file tests call it after every bad load.
void ExpectEmpty(const Model& model)
{
    EXPECT_EQ(model.MaterialCount, 0);
    EXPECT_EQ(model.BoneCount, 0);
    EXPECT_EQ(model.VertexCount, 0);
    EXPECT_EQ(model.FaceCount, 0);
    EXPECT_EQ(model.ClipCount, 0);
    EXPECT_EQ(model.Faces, nullptr);
    EXPECT_EQ(model.Vertices, nullptr);
    EXPECT_EQ(model.Materials, nullptr);
    EXPECT_EQ(model.Bones, nullptr);
}

class ModelFile : public ::testing::Test {
protected:
    // Each test works in a folder of its own, so tests may run side by side.
    void SetUp() override
    {
        Folder.reset(new ScratchFolder);
        Log("");  // empties log.txt
    }
    // Drops the folder after each test, before the next test's SetUp makes a new one.
    void TearDown() override { Folder.reset(); }
    std::unique_ptr<ScratchFolder> Folder;
};

TEST_F(ModelFile, ReadsEverySectionAsWritten)
{
    ModelWriter source = ModelFixtures::TwoBones();
    // Gives slots [0][0] and [2][0] values that the checks below look for one field at a time;
    // slot [1][0] is left untouched and must load as not valid.
    source.MaterialSets[0].Materials[0][0].AlphaBlend = 1;
    source.MaterialSets[0].Materials[0][0].CullMode = 1;
    source.MaterialSets[0].Materials[0][0].Ambient[0] = 0.25f;
    source.MaterialSets[0].Materials[0][0].Diffuse[0] = 0.5f;
    source.MaterialSets[0].Materials[2][0].Valid = 1;
    source.MaterialSets[0].Materials[2][0].VertexShaderText = "vs_1_1\nm4x4 oPos, v0, c0\n";
    source.MaterialSets[0].Materials[2][0].Layers[9].Name = "layer9.bmp";
    source.MaterialSets[0].Materials[2][0].Layers[9].Enabled = 1;
    std::vector<unsigned char> bytes = source.Encode();
    // The fixed part of a material record is 4268 bytes: one set is its name and fifteen records.
    const std::size_t shaderText = source.MaterialSets[0].Materials[2][0].VertexShaderText.size();
    // The expected size adds the shader text length to the fixed sizes, so a writer that pads,
    // drops or doubles the text changes the total before any loading is tested.
    EXPECT_EQ(bytes.size(), 4 + 256 + 15 * ModelWriter::MaterialRecordSize + shaderText + 4 + 2 * 84 + 4 +
                                5 * 156 + 4 + 3 * 16 + 4 + (1024 + 12 + 1028 + 2 * 84) * 2);

    Model model(nullptr);
    model.Load(ModelFixtures::Write(source, "two-bones.3do").c_str());
    ASSERT_EQ(model.MaterialCount, 1);
    ASSERT_EQ(model.BoneCount, 2);
    EXPECT_EQ(model.VertexCount, 5);
    EXPECT_EQ(model.FaceCount, 3);
    ASSERT_EQ(model.ClipCount, 2);
    // An empty log means the loader had nothing to trim or repair in a well-formed file.
    EXPECT_EQ(LogText(), "");

    MaterialSet* set = model.Materials->Item;
    EXPECT_STREQ(set->Name, "skin");
    const Material* plain = set->Materials[0][0];
    EXPECT_EQ(plain->Valid, 1);
    EXPECT_TRUE(plain->AlphaBlend);
    EXPECT_EQ(plain->CullMode, 1);
    EXPECT_TRUE(plain->ZEnable);
    EXPECT_EQ(plain->ZFunc, 4);
    EXPECT_FLOAT_EQ(plain->D3DMaterial.Ambient.r, 0.25f);  // stored ambient first
    EXPECT_FLOAT_EQ(plain->D3DMaterial.Diffuse.r, 0.5f);
    EXPECT_STREQ(plain->Layers[0].Name, "skin.bmp");
    EXPECT_TRUE(plain->Layers[0].Enabled);
    const Material* shaded = set->Materials[2][0];
    EXPECT_EQ(shaded->Valid, 1);
    EXPECT_STREQ(shaded->VertexShaderText, "vs_1_1\nm4x4 oPos, v0, c0\n");
    EXPECT_EQ(shaded->PixelShaderText, nullptr);
    EXPECT_STREQ(shaded->Layers[9].Name, "layer9.bmp");
    EXPECT_EQ(shaded->Layers[9].Texture, nullptr);
    EXPECT_EQ(set->Materials[1][0]->Valid, 0);

    std::vector<Bone*> bones = BoneList(model);
    EXPECT_STREQ(bones[0]->Name, "Root");
    EXPECT_STREQ(bones[1]->Name, "Arm");
    EXPECT_EQ(bones[1]->Parent, bones[0]);
    ExpectVector(bones[1]->LocalPosition, 0, 1, 0);
    EXPECT_EQ(bones[0]->InfluenceCount, 3);
    EXPECT_EQ(bones[1]->InfluenceCount, 3);

    std::vector<ModelVertex*> vertices = VertexList(model);
    EXPECT_STREQ(vertices[0]->Name, "V#1");
    EXPECT_STREQ(vertices[4]->Name, "V#5");
    ExpectVector(vertices[3]->BindPosition, 1, 2, 0);
    EXPECT_EQ(vertices[3]->Bones[2], bones[1]);  // the slot as in the file
    EXPECT_FLOAT_EQ(vertices[3]->Weights[2], 1.0f);
    EXPECT_FLOAT_EQ(vertices[4]->Weights[0], 0.5f);
    EXPECT_FLOAT_EQ(vertices[4]->TexCoords[1], 0.5f);

    const AnimationClip* wave = model.Clips[0];
    EXPECT_STREQ(wave->Name, "Wave");
    EXPECT_EQ(wave->LastKeyTime, 396u);
    EXPECT_EQ(wave->TracksUsed, 1);
    EXPECT_EQ(wave->KeyCounts[0], 2);
    EXPECT_EQ(wave->Owner, &model);
    EXPECT_EQ(wave->GetDuration(), 110u);
}

// A missing file still records its path and writes one log line, with no ": detail" after the path
// as the cut files have.
TEST_F(ModelFile, MissingFileGivesEmptyModelAndLogLine)
{
    Model model(nullptr);
    model.Load("fixtures/models/no-such-file.3do");
    ExpectEmpty(model);
    EXPECT_STREQ(model.Path, "fixtures/models/no-such-file.3do");
    EXPECT_EQ(LogText(), "Error while loading Object fixtures/models/no-such-file.3do\n");
    // An instance of an empty model has zero vertices and faces; the test owns the instance and
    // deletes it.
    ModelInstance* instance = model.CreateInstance(1.0f);
    EXPECT_EQ(instance->VertexCount, 0);
    EXPECT_EQ(instance->FaceCount, 0);
    delete instance;
}

// The cases bracket the merge rule: exactly 0.002 apart still merges and 0.00201 does not, so the
// distance limit is inclusive, while any difference in u or v keeps the vertices apart.
TEST_F(ModelFile, VerticesMergeWithinTwoThousandthsAndEqualTextureCoordinates)
{
    struct Case {
        const char* what;
        float dx, du, dv;
        bool merged;
    } cases[] = {
        {"same place", 0, 0, 0, true},
        {"exactly 0.002 apart", 0.002f, 0, 0, true},
        {"a little more than 0.002 apart", 0.00201f, 0, 0, false},
        {"other u", 0, 0.25f, 0, false},
        {"other v", 0, 0, 0.25f, false},
    };
    for (const Case& c : cases) {
        // A fresh triangle for each case, so the vertex and face added below do not pile up across
        // cases.
        ModelWriter source = ModelFixtures::Triangle();
        // A fourth vertex near vertex 0 and a face that names it.
        source.Vertices.push_back(ModelWriter::MakeVertex(c.dx, 0, 0, c.du, c.dv));
        source.Faces.push_back(ModelFixtures::Face(3, 2, 1));
        Model model(nullptr);
        model.Load(ModelFixtures::Write(source, "merge.3do").c_str());
        EXPECT_EQ(model.VertexCount, c.merged ? 3 : 4) << c.what;
        std::vector<ModelVertex*> vertices = VertexList(model);
        std::vector<ModelFace*> faces = FaceList(model);
        ASSERT_EQ(faces.size(), 2u) << c.what;
        // The face that named the new vertex (listed second) uses the earlier one when they merge.
        EXPECT_EQ(faces[1]->Vertices[0], vertices[c.merged ? 0 : 3]) << c.what;
        // Each face vertex is compared with every listed vertex; since the listed pointers differ
        // from each other, two faces times three vertices gives 6 only if every face vertex is
        // found exactly once.
        int listed = 0;
        for (ModelFace* f : faces)
            for (ModelVertex* v : f->Vertices)
                for (ModelVertex* w : vertices)
                    listed += v == w;
        EXPECT_EQ(listed, 6) << c.what;  // every face vertex is a listed vertex
    }
}

TEST_F(ModelFile, FacesAreGroupedByMaterialSetInTheirOwnOrder)
{
    // Faces read as A (set 0), B (set 0), C (set 1), D (set 0) end as A, D, B, C.
    ModelWriter source;
    source.MaterialSets.push_back(ModelWriter::PlainMaterialSet("zero"));
    source.MaterialSets.push_back(ModelWriter::PlainMaterialSet("one"));
    // x is i, so the twelve vertices lie 1 apart and none merge; face f uses vertices 3f, 3f+1 and
    // 3f+2, which makes each face identifiable by its first vertex.
    for (int i = 0; i < 12; ++i)
        source.Vertices.push_back(ModelWriter::MakeVertex(static_cast<float>(i), static_cast<float>(i % 2), 0,
                                                          0, 0));
    const int sets[4] = {0, 0, 1, 0};
    for (int f = 0; f < 4; ++f)
        source.Faces.push_back(ModelFixtures::Face(3 * f, 3 * f + 1, 3 * f + 2, sets[f]));
    Model model(nullptr);
    model.Load(ModelFixtures::Write(source, "order.3do").c_str());
    std::vector<ModelVertex*> vertices = VertexList(model);
    std::vector<ModelFace*> faces = FaceList(model);
    ASSERT_EQ(faces.size(), 4u);
    const std::size_t expected[4] = {0, 3, 1, 2};  // A, D, B, C by their first vertex
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(faces[i]->Vertices[0], vertices[3 * expected[i]]) << "position " << i;

    ModelInstance* instance = model.CreateInstance(1.0f);
    EXPECT_EQ(instance->MaterialCount, 2);
    // Set 0 holds A, D and B, so its 3 faces start at 0; set 1 holds C alone, starting at face 3.
    EXPECT_EQ(instance->FirstFace[0], 0);
    EXPECT_EQ(instance->MaterialFaceCount[0], 3);
    EXPECT_EQ(instance->FirstFace[1], 3);
    EXPECT_EQ(instance->MaterialFaceCount[1], 1);
    // Index 3 is the first index of the second face in order (D, made from vertices 9 to 11), and
    // index 9 is the first index of the fourth face (C, vertices 6 to 8).
    EXPECT_EQ(instance->Indices[3], 9u);   // D's first vertex
    EXPECT_EQ(instance->Indices[9], 6u);   // C's first vertex
    delete instance;
}

TEST_F(ModelFile, PosingKeepsUnboundVerticesAndZeroWeightsGiveTheOrigin)
{
    ModelWriter source = ModelFixtures::Triangle();
    ModelWriterBone bone;
    bone.Name = "Only";
    bone.Position[0] = 3;
    source.Bones.push_back(bone);
    // Vertex 1 hangs on the bone with weight 0 in its only slot.
    ModelWriter::SetInfluence(source.Vertices[1], 0, 0, 0, 1, 1, 1);
    Model model(nullptr);
    model.Load(ModelFixtures::Write(source, "weights.3do").c_str());
    model.UpdatePose(nullptr);
    std::vector<ModelVertex*> vertices = VertexList(model);
    ExpectVector(vertices[0]->Position, 0, 0, 0);
    ExpectVector(vertices[2]->Position, 1, 0, 0);  // no influences: the file position
    // The weight of 0 is kept as 0 rather than being replaced by a normalised 1.
    EXPECT_EQ(vertices[1]->Weights[0], 0.0f);
    ExpectVector(vertices[1]->Position, 0, 0, 0);  // all weights 0: the origin

    // Placed roots carry their vertices.
    ModelWriter::SetInfluence(source.Vertices[1], 0, 0, 5, 1, 1, 1);
    Model placed(nullptr);
    placed.Load(ModelFixtures::Write(source, "weights.3do").c_str());
    Orientation at;
    at.position.Set(10, 0, 0);
    placed.UpdatePose(&at);
    ExpectVector(VertexList(placed)[1]->Position, 11, 1, 1);
}

TEST_F(ModelFile, NormalsAreSmoothedAcrossGentleEdgesOnly)
{
    // A flat square of two triangles, and a third triangle folded at right angles along the square's edge.
    ModelWriter source;
    source.MaterialSets.push_back(ModelWriter::PlainMaterialSet("plain"));
    source.Vertices.push_back(ModelWriter::MakeVertex(0, 0, 0, 0, 0));
    source.Vertices.push_back(ModelWriter::MakeVertex(0, 0, 1, 0, 1));
    source.Vertices.push_back(ModelWriter::MakeVertex(1, 0, 0, 1, 0));
    source.Vertices.push_back(ModelWriter::MakeVertex(1, 0, 1, 1, 1));
    source.Vertices.push_back(ModelWriter::MakeVertex(0, 1, 0, 0.5f, 0.5f));
    // Faces 0 and 1 form the square in the y = 0 plane; face 2 stands in the x = 0 plane along the
    // square's edge from vertex 0 to vertex 1.
    const int faces[3][3] = {{0, 1, 2}, {2, 1, 3}, {0, 4, 1}};
    for (const auto& f : faces)
        source.Faces.push_back(ModelFixtures::Face(f[0], f[1], f[2]));
    Model model(nullptr);
    model.Load(ModelFixtures::Write(source, "normals.3do").c_str());
    model.UpdatePose(nullptr);
    model.ComputeNormals();
    // Faces of one set land second after the first one: the list is face 0, face 2, face 1.
    std::vector<ModelFace*> list = FaceList(model);
    ExpectVector(list[0]->Normal, 0, 1, 0);  // (0,0,1) x (1,0,0)
    ExpectVector(list[1]->Normal, 1, 0, 0);  // the folded face
    ExpectVector(list[2]->Normal, 0, 1, 0);
    std::vector<ModelVertex*> vertices = VertexList(model);
    // A vertex takes the normal of the last face in list order that uses it, plus the normals of later
    // faces less than 72.5 degrees away that share its place: vertex 0 keeps the folded face's normal (the
    // square's faces are 90 degrees from it), vertex 1 ends on the square's normal although the folded
    // face is the last in the file that uses it.
    ExpectVector(vertices[0]->BindNormal, 1, 0, 0);
    ExpectVector(vertices[1]->BindNormal, 0, 1, 0);
    // Vertices 2 and 3 are used only by the square, so they get its normal.
    ExpectVector(vertices[2]->BindNormal, 0, 1, 0);
    ExpectVector(vertices[3]->BindNormal, 0, 1, 0);
    // Vertex 4 is used only by the folded face.
    ExpectVector(vertices[4]->BindNormal, 1, 0, 0);
}

// ----- Damaged files ---------------------------------------------------------------------------------------

TEST_F(ModelFile, EveryCutOfTheFileGivesAnEmptyModelWithALogLine)
{
    ModelWriter source = ModelFixtures::TwoBones();
    source.MaterialSets[0].Materials[0][0].PixelShaderText = "ps_2_0\nmov oC0, v0\n";
    // The layout records the byte offsets of the count and length fields, which the cuts and
    // patches below aim at.
    ModelWriterLayout layout;
    std::vector<unsigned char> bytes = source.Encode(&layout);
    // Every cut inside the sections after the materials, and cuts around every field of the materials.
    std::vector<std::size_t> cuts;
    // Between byte 300 and the bone count, which is inside the material records, only every 61st
    // cut is tried; everywhere else every length is tried, from 0 up to one byte short of the
    // whole file.
    for (std::size_t n = 0; n < bytes.size(); n += (n < layout.BoneCount && n > 300) ? 61 : 1)
        cuts.push_back(n);
    // The 24 bytes from each shader length field on are cut one at a time, so a cut just before,
    // inside and after each length field and its text is tried.
    for (std::size_t offset : layout.ShaderLengths)
        for (std::size_t n = offset; n < offset + 24 && n < bytes.size(); ++n)
            cuts.push_back(n);
    for (std::size_t n : cuts) {
        // The file is the first n bytes of the encoded model.
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        // Restarting the log for each cut makes the check below see only this load's line.
        LogRestart();
        Model model(nullptr);
        model.Load(ModelFixtures::WriteBytes(cut, "cut.3do").c_str());
        SCOPED_TRACE("cut at " + std::to_string(n));
        ExpectEmpty(model);
        // rfind with a start of 0 returns 0 only when the log begins with the prefix, so the error
        // must be the first thing logged.
        EXPECT_EQ(LogText().rfind("Error while loading Object fixtures/models/cut.3do: ", 0), 0u);
        // Stops at the first failing cut, since one fault would otherwise repeat for thousands of
        // cuts.
        if (HasFailure())
            break;
    }
    // The whole file loads.
    Model whole(nullptr);
    // The uncut bytes must still load, which shows that the cut, and not the encoding, emptied the
    // models above.
    whole.Load(ModelFixtures::WriteBytes(bytes, "whole.3do").c_str());
    EXPECT_EQ(whole.ClipCount, 2);
}

TEST_F(ModelFile, CountsBeyondTheFileGiveAnEmptyModelWithALogLine)
{
    ModelWriter source = ModelFixtures::TwoBones();
    source.MaterialSets[0].Materials[0][0].VertexShaderText = "vs_1_1\n";
    ModelWriterLayout layout;
    std::vector<unsigned char> bytes = source.Encode(&layout);
    struct Case {
        const char* what;
        std::size_t offset;
    } cases[] = {
        {"material sets", layout.MaterialCount},   {"bones", layout.BoneCount},
        {"vertices", layout.VertexCount},          {"faces", layout.FaceCount},
        {"clips", layout.ClipCount},               {"tracks", layout.TrackCounts[0]},
        {"keys", layout.KeyCounts[1]},             {"vertex shader text", layout.ShaderLengths[0]},
        {"pixel shader text", layout.ShaderLengths[1]},
    };
    // The largest unsigned 32-bit value, a value with only the top bit set, the largest signed
    // value, 2 to the 28th, and 70000 are each written over every count field in turn.
    const std::uint32_t values[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x10000000u, 70000u};
    for (const Case& c : cases) {
        for (std::uint32_t value : values) {
            std::vector<unsigned char> patched = bytes;
            // PatchU32 overwrites four bytes at the offset and fails when they would not fit in
            // the file.
            ASSERT_TRUE(ModelWriter::PatchU32(patched, c.offset, value));
            LogRestart();
            Model model(nullptr);
            model.Load(ModelFixtures::WriteBytes(patched, "count.3do").c_str());
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(value));
            ExpectEmpty(model);
            // Here the error line may appear anywhere in the log, unlike the cut test, which wants
            // it first.
            EXPECT_NE(LogText().find("Error while loading Object"), std::string::npos);
        }
    }
}

TEST_F(ModelFile, BadParentsAndCyclesLeaveRoots)
{
    ModelWriter source = ModelFixtures::TwoBones();
    ModelWriterBone extra;
    // Six default bones replace the fixture's two and are then named and parented from the tables
    // below.
    source.Bones.assign(6, extra);
    const char* names[6] = {"A", "B", "C", "D", "E", "F"};
    const int parents[6] = {1, 0, 2, 99, -7, 0};  // A<->B a cycle, C itself, D and E outside the bones
    for (int i = 0; i < 6; ++i) {
        source.Bones[static_cast<std::size_t>(i)].Name = names[i];
        source.Bones[static_cast<std::size_t>(i)].Parent = parents[i];
    }
    for (ModelWriterVertex& v : source.Vertices)
        for (ModelWriterInfluence& influence : v.Influences)
            influence.Bone = influence.Bone >= 0 ? 5 : -1;
    Model model(nullptr);
    model.Load(ModelFixtures::Write(source, "parents.3do").c_str());
    std::vector<Bone*> bones = BoneList(model);
    ASSERT_EQ(bones.size(), 6u);
    // A asks for B first and gets it; B then asks for A, which would close the loop, so B stays a
    // root and gets a log line.
    EXPECT_EQ(bones[0]->Parent, bones[1]);   // attached first, in file order
    EXPECT_EQ(bones[1]->Parent, nullptr);    // would close the cycle
    EXPECT_EQ(bones[2]->Parent, nullptr);
    EXPECT_EQ(bones[3]->Parent, nullptr);
    EXPECT_EQ(bones[4]->Parent, nullptr);
    EXPECT_EQ(bones[5]->Parent, bones[0]);
    std::string log = LogText();
    EXPECT_NE(log.find("bone 'B' cannot hang on parent 0"), std::string::npos) << log;
    EXPECT_NE(log.find("bone 'D' cannot hang on parent 99"), std::string::npos) << log;
    // Posing and instancing the repaired tree terminate.
    model.UpdatePose(nullptr);
    ModelInstance* instance = model.CreateInstance(1.0f);
    Orientation at;
    instance->UpdatePose(at);
    // The instance copies the model's repaired parents by index, so its bone 0 hangs on its own
    // bone 1.
    EXPECT_EQ(instance->Bones[0].Parent, &instance->Bones[1]);
    delete instance;
}

TEST_F(ModelFile, ASeventeenthChildStaysARoot)
{
    ModelWriter source = ModelFixtures::Triangle();
    ModelWriterBone root;
    root.Name = "Root";
    source.Bones.push_back(root);
    // Eighteen bones in all: the root and seventeen children that all name bone 0 as parent.
    for (int i = 0; i < 17; ++i) {
        ModelWriterBone child;
        child.Name = "Child" + std::to_string(i);
        child.Parent = 0;
        source.Bones.push_back(child);
    }
    Model model(nullptr);
    model.Load(ModelFixtures::Write(source, "children.3do").c_str());
    std::vector<Bone*> bones = BoneList(model);
    // Only 16 children are taken, so Child0 to Child15 (bones 1 to 16) attach and Child16 (bone
    // 17) stays a root.
    EXPECT_EQ(bones[0]->ChildCount, 16);
    EXPECT_EQ(bones[16]->Parent, bones[0]);
    EXPECT_EQ(bones[17]->Parent, nullptr);
}

TEST_F(ModelFile, BadInfluencesLeaveTheirSlotsEmptyAndBadFacesAreSkipped)
{
    ModelWriter source = ModelFixtures::TwoBones();
    // The fixture has only bones 0 and 1, so bone 2 names none; the slot must be emptied and its
    // raw weight set to 0.
    ModelWriter::SetInfluence(source.Vertices[0], 1, 2, 100, 5, 5, 5);   // bone 2 does not exist
    ModelWriter::SetInfluence(source.Vertices[1], 3, -5, 100, 5, 5, 5);  // neither does -5
    ModelWriterFace bad;
    // The four faces name vertex 5 of five vertices (0 to 4), vertex -1, set 1 of one set, and set
    // -1.
    const std::int32_t badFaces[][4] = {{0, 1, 5}, {-1, 1, 2}, {0, 1, 2}, {0, 1, 2}};
    const std::int32_t badSets[] = {0, 0, 1, -1};
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k)
            bad.Vertices[k] = badFaces[i][k];
        bad.Material = badSets[i];
        source.Faces.push_back(bad);
    }
    Model model(nullptr);
    model.Load(ModelFixtures::Write(source, "indices.3do").c_str());
    EXPECT_EQ(model.FaceCount, 3);  // the three sound faces
    std::vector<ModelVertex*> vertices = VertexList(model);
    EXPECT_EQ(vertices[0]->Bones[1], nullptr);
    EXPECT_EQ(vertices[0]->RawWeights[1], 0);
    // With slot 1 emptied, the remaining weight of slot 0 is normalised to 1.
    EXPECT_FLOAT_EQ(vertices[0]->Weights[0], 1.0f);
    EXPECT_EQ(vertices[1]->Bones[3], nullptr);
    std::string log = LogText();
    EXPECT_NE(log.find("2 vertex influences name no bone"), std::string::npos) << log;
    EXPECT_NE(log.find("4 faces name a vertex or material set"), std::string::npos) << log;
    ModelInstance* instance = model.CreateInstance(1.0f);
    EXPECT_EQ(instance->InfluenceCounts[0], 1);
    // Every index of the instance must fall inside its vertex array, which shows the skipped faces
    // left no stale indices behind.
    for (int i = 0; i < instance->FaceCount * 3; ++i)
        EXPECT_LT(instance->Indices[i], static_cast<std::uint32_t>(instance->VertexCount));
    delete instance;
}

TEST_F(ModelFile, NamesThatFillTheirFieldsAreCutInsideThem)
{
    ModelWriter source = ModelFixtures::TwoBones();
    // Each name fills or overflows its fixed field (256, 256, 32, 1024 and 1024 bytes), and the
    // load must keep one byte short of the field, as the checks show: 300 s's become 255.
    source.MaterialSets[0].Name = std::string(300, 's');
    source.MaterialSets[0].Materials[0][0].Layers[0].Name = std::string(256, 'l');
    source.Bones[1].Name = std::string(32, 'b');
    source.Clips[0].Name = std::string(1024, 'c');
    source.Clips[0].Tracks[0].BoneName = std::string(1024, 'b');
    Model model(nullptr);
    model.Load(ModelFixtures::Write(source, "names.3do").c_str());
    ASSERT_EQ(model.ClipCount, 2);
    EXPECT_EQ(std::string(model.Materials->Item->Name), std::string(255, 's'));
    EXPECT_EQ(std::string(model.Materials->Item->Materials[0][0]->Layers[0].Name), std::string(255, 'l'));
    EXPECT_EQ(std::string(BoneList(model)[1]->Name), std::string(31, 'b'));
    EXPECT_EQ(std::string(model.Clips[0]->Name), std::string(1023, 'c'));
    EXPECT_EQ(std::string(model.Clips[0]->TrackNames[0]), std::string(1023, 'b'));
    // The track's name is now 1023 b's, so the name "Arm" finds no track.
    EXPECT_EQ(model.Clips[0]->FindTrack("Arm"), -1);
}

TEST_F(ModelFile, WeightSumsThatOverflowThirtyTwoBitsAreNormalised)
{
    ModelWriter source = ModelFixtures::TwoBones();
    // The two weights of vertex 4 are each the largest signed 32-bit value, so their 32-bit sum
    // would overflow; each must still come out as half.
    ModelWriter::SetInfluence(source.Vertices[4], 0, 0, 0x7FFFFFFF, 0, 1, 0);
    ModelWriter::SetInfluence(source.Vertices[4], 1, 1, 0x7FFFFFFF, 0, 0, 0);
    // Two weights at the smallest signed 32-bit value; their sum, too, does not fit in 32 bits,
    // and the three weights must still add up to 1.
    ModelWriter::SetInfluence(source.Vertices[3], 0, 1, -0x7FFFFFFF - 1, 1, 1, 0);
    ModelWriter::SetInfluence(source.Vertices[3], 1, 1, -0x7FFFFFFF - 1, 1, 1, 0);
    Model model(nullptr);
    model.Load(ModelFixtures::Write(source, "weights-overflow.3do").c_str());
    std::vector<ModelVertex*> vertices = VertexList(model);
    EXPECT_FLOAT_EQ(vertices[4]->Weights[0], 0.5f);
    EXPECT_FLOAT_EQ(vertices[4]->Weights[1], 0.5f);
    EXPECT_NEAR(vertices[3]->Weights[0] + vertices[3]->Weights[1] + vertices[3]->Weights[2], 1.0f, 1e-6f);
    // A sum of 0 keeps its rule: the weights are divided by 10,000,000.
    ModelWriter::SetInfluence(source.Vertices[4], 0, 0, 5000000, 0, 1, 0);
    ModelWriter::SetInfluence(source.Vertices[4], 1, 1, -5000000, 0, 0, 0);
    Model zero(nullptr);
    zero.Load(ModelFixtures::Write(source, "weights-zero.3do").c_str());
    EXPECT_FLOAT_EQ(VertexList(zero)[4]->Weights[0], 0.5f);
    EXPECT_FLOAT_EQ(VertexList(zero)[4]->Weights[1], -0.5f);
}

TEST_F(ModelFile, ClipsAndTracksBeyondTheTablesAreDropped)
{
    ModelWriter source = ModelFixtures::TwoBones();
    ModelWriterClip many;
    many.Name = "Many";
    ModelWriterTrack track;
    track.BoneName = "Arm";
    // The clip has 1025 tracks: all name "Arm" except the last, "Root", which alone holds a key at
    // time 99999.
    many.Tracks.assign(1025, track);
    many.Tracks.back().BoneName = "Root";
    many.Tracks.back().Keys.push_back(ModelWriter::MakeKey(99999, 1, 2, 3));
    source.Clips.push_back(many);
    ModelWriterClip small;
    small.Name = "Small";
    // The fixture's two clips, then "Many", then 1023 copies of "Small" make 1026 clips, two more
    // than are kept.
    source.Clips.resize(1026, small);
    Model model(nullptr);
    model.Load(ModelFixtures::Write(source, "many-clips.3do").c_str());
    EXPECT_EQ(model.ClipCount, 1024);
    ASSERT_STREQ(model.Clips[2]->Name, "Many");
    EXPECT_EQ(model.Clips[2]->TracksUsed, 1024);
    // The 1025th track is dropped, so "Root" is not found, and its key at 99999 does not raise
    // LastKeyTime, which keeps the value the kept tracks give it.
    EXPECT_EQ(model.Clips[2]->FindTrack("Root"), -1);
    EXPECT_EQ(model.Clips[2]->LastKeyTime, 1u);
    std::string log = LogText();
    EXPECT_NE(log.find("1026 animation clips, only the first 1024 are kept"), std::string::npos) << log;
    EXPECT_NE(log.find("1025 tracks in one clip"), std::string::npos) << log;
}

TEST_F(ModelFile, MaterialSetsBeyondTheTableArePassedOver)
{
    ModelWriter source = ModelFixtures::Triangle();
    // 1025 sets in all; only the last one has pixel shader text, so passing over it means reading
    // its variable-length text to reach the bones that follow.
    source.MaterialSets.resize(1025, ModelWriter::PlainMaterialSet("more"));
    source.MaterialSets.back().Materials[0][0].PixelShaderText = "ps_2_0\n";
    // Face 0 names set 1024, which is dropped, so only the added face, on set 1023, is kept.
    source.Faces[0].Material = 1024;  // a set that is not kept
    ModelWriterFace kept;
    kept.Vertices[0] = 2;
    kept.Vertices[1] = 1;
    kept.Vertices[2] = 0;
    kept.Material = 1023;
    source.Faces.push_back(kept);
    ModelWriterBone bone;
    bone.Name = "AfterTheSets";
    source.Bones.push_back(bone);
    Model model(nullptr);
    model.Load(ModelFixtures::Write(source, "many-sets.3do").c_str());
    EXPECT_EQ(model.MaterialCount, 1024);
    EXPECT_EQ(model.FaceCount, 1);
    ASSERT_EQ(model.BoneCount, 1);
    // The bone is read correctly only if the loader passed over the dropped set byte for byte.
    EXPECT_STREQ(model.Bones->Item->Name, "AfterTheSets");
}

} // namespace
