// The model loader's vertex merging, face order and smoothed normals against the plain pairwise loops they
// replace (kept here as the reference): the same vertices, the same faces in the same order and the same
// normals to the bit, on every model of the data set, on random models and on many identical faces.
#include "engine/Material.h"
#include "engine/Model.h"
#include "engine/Vector.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/ScratchFolder.h"
#include "tools/ModelGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint32_t Bits(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

Vector PositionOf(const ModelWriterVertex& vertex)
{
    return Vector(vertex.Position[0], vertex.Position[1], vertex.Position[2]);
}

// The reference: the loader's vertex merge, face insertion and normal pass as pairwise walks.
namespace Reference {

// For every file vertex the position in the vertex list of the vertex it stands for; listed receives the
// file index of every listed vertex.
std::vector<int> MergeVertices(const ModelWriter& model, std::vector<int>* listed)
{
    std::vector<int> standsFor;
    for (std::size_t i = 0; i < model.Vertices.size(); ++i) {
        const ModelWriterVertex& vertex = model.Vertices[i];
        int found = -1;
        for (std::size_t l = 0; l < listed->size() && found == -1; ++l) {
            const ModelWriterVertex& other = model.Vertices[static_cast<std::size_t>((*listed)[l])];
            if (PositionOf(other).Equals(PositionOf(vertex)) && other.TexCoords[0] == vertex.TexCoords[0] &&
                other.TexCoords[1] == vertex.TexCoords[1])
                found = static_cast<int>(l);
        }
        if (found == -1) {
            found = static_cast<int>(listed->size());
            listed->push_back(static_cast<int>(i));
        }
        standsFor.push_back(found);
    }
    return standsFor;
}

// The file indices of the faces in list order: each face goes in front when the first face's set is
// greater, otherwise after the walk over the faces whose successors have a smaller set.
std::vector<int> FaceOrder(const ModelWriter& model)
{
    std::vector<int> order;
    for (std::size_t i = 0; i < model.Faces.size(); ++i) {
        const int key = model.Faces[i].Material;
        auto keyAt = [&](std::size_t at) { return model.Faces[static_cast<std::size_t>(order[at])].Material; };
        if (order.empty()) {
            order.push_back(static_cast<int>(i));
        } else if (keyAt(0) > key) {
            order.insert(order.begin(), static_cast<int>(i));
        } else {
            std::size_t p = 0;
            while (p + 1 < order.size() && keyAt(p + 1) < key)
                ++p;
            order.insert(order.begin() + static_cast<std::ptrdiff_t>(p + 1), static_cast<int>(i));
        }
    }
    return order;
}

// Every face against every later face.
void ComputeNormals(Model& model)
{
    for (ListNode<ModelFace>* node = model.Faces; node != nullptr; node = node->Next) {
        ModelFace* face = node->Item;
        face->ComputeNormal();
        for (ModelVertex* vertex : face->Vertices)
            vertex->BindNormal.Set(face->Normal.x, face->Normal.y, face->Normal.z);
    }
    for (ListNode<ModelFace>* f = model.Faces; f != nullptr; f = f->Next) {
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
    for (ListNode<ModelVertex>* node = model.Vertices; node != nullptr; node = node->Next)
        node->Item->BindNormal.Normalize();
}

} // namespace Reference

std::vector<ModelVertex*> VertexList(const Model& model)
{
    std::vector<ModelVertex*> vertices;
    for (ListNode<ModelVertex>* node = model.Vertices; node != nullptr; node = node->Next)
        vertices.push_back(node->Item);
    return vertices;
}

std::vector<ModelFace*> FaceList(const Model& model)
{
    std::vector<ModelFace*> faces;
    for (ListNode<ModelFace>* node = model.Faces; node != nullptr; node = node->Next)
        faces.push_back(node->Item);
    return faces;
}

int IndexOf(const std::vector<ModelVertex*>& vertices, const ModelVertex* vertex)
{
    for (std::size_t i = 0; i < vertices.size(); ++i)
        if (vertices[i] == vertex)
            return static_cast<int>(i);
    return -1;
}

// Loads the model twice, once with the loader's own passes and once with the reference normal pass, and
// compares vertices, face order and normals with the reference. All faces must name valid indices.
void ExpectSameAsReference(const ModelWriter& source, const std::string& name)
{
    SCOPED_TRACE(name);
    const std::string path = ModelFixtures::Write(source, name.c_str());
    Model model(nullptr);
    model.Load(path.c_str());
    model.UpdatePose(nullptr);
    model.ComputeNormals();
    Model reference(nullptr);
    reference.Load(path.c_str());
    reference.UpdatePose(nullptr);
    Reference::ComputeNormals(reference);

    // Vertices: the same listed in the same order.
    std::vector<int> listed;
    const std::vector<int> standsFor = Reference::MergeVertices(source, &listed);
    const std::vector<ModelVertex*> vertices = VertexList(model);
    ASSERT_EQ(vertices.size(), listed.size());
    ASSERT_EQ(model.VertexCount, static_cast<int>(listed.size()));
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const ModelWriterVertex& file = source.Vertices[static_cast<std::size_t>(listed[i])];
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(Bits((&vertices[i]->BindPosition.x)[k]), Bits(file.Position[k])) << "vertex " << i;
        ASSERT_EQ(Bits(vertices[i]->TexCoords[0]), Bits(file.TexCoords[0])) << "vertex " << i;
        ASSERT_EQ(Bits(vertices[i]->TexCoords[1]), Bits(file.TexCoords[1])) << "vertex " << i;
        ASSERT_STREQ(vertices[i]->Name, ("V#" + std::to_string(i + 1)).c_str());
    }

    // Faces: the same corners and sets in the same order.
    const std::vector<int> order = Reference::FaceOrder(source);
    const std::vector<ModelFace*> faces = FaceList(model);
    ASSERT_EQ(faces.size(), order.size());
    ASSERT_EQ(model.FaceCount, static_cast<int>(order.size()));
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const ModelWriterFace& file = source.Faces[static_cast<std::size_t>(order[i])];
        ASSERT_EQ(faces[i]->Material->Index, file.Material) << "face " << i;
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(IndexOf(vertices, faces[i]->Vertices[k]),
                      standsFor[static_cast<std::size_t>(file.Vertices[k])])
                << "face " << i << " corner " << k;
    }

    // Normals to the bit.
    const std::vector<ModelVertex*> expected = VertexList(reference);
    ASSERT_EQ(expected.size(), vertices.size());
    int differing = 0;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const float got = (&vertices[i]->BindNormal.x)[k];
            const float want = (&expected[i]->BindNormal.x)[k];
            if (Bits(got) != Bits(want) && ++differing <= 5)
                ADD_FAILURE() << "vertex " << i << " normal component " << k << ": " << std::hexfloat << got
                              << " instead of " << want;
        }
    }
    EXPECT_EQ(differing, 0);
}

// A random model: vertices on a small lattice, many of them moved by a little less, exactly or a little more
// than the merge tolerance, some with -0 coordinates, u and v from a few values (so vertices merge and stay
// apart in every way); faces in several material sets in random order, some naming one vertex twice, some
// repeated many times over, some in flat fans (long runs of one normal).
ModelWriter RandomModel(unsigned seed, int vertexCount, int faceCount, bool withNonFinite)
{
    std::mt19937 random(seed);
    ModelWriter model;
    for (int s = 0; s < 4; ++s)
        model.MaterialSets.push_back(ModelWriter::PlainMaterialSet(("set" + std::to_string(s)).c_str()));
    const float nudges[] = {0.0f, 0.0f, 0.0f, 0.001f, -0.001f, 0.002f, -0.002f, 0.0019f, 0.0021f, -0.0021f};
    const float uvs[] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < vertexCount; ++i) {
        float p[3];
        for (float& c : p) {
            c = static_cast<float>(static_cast<int>(random() % 5)) * 0.5f + nudges[random() % 10];
            if (c == 0.0f && random() % 2 == 0)
                c = -0.0f;
        }
        if (random() % 7 == 0)
            p[1] = 0.0f;  // a flat floor: many faces with one normal
        model.Vertices.push_back(ModelWriter::MakeVertex(p[0], p[1], p[2], uvs[random() % 3], uvs[random() % 2]));
    }
    if (withNonFinite) {
        model.Vertices[1].Position[0] = std::numeric_limits<float>::quiet_NaN();
        model.Vertices[2].Position[2] = std::numeric_limits<float>::infinity();
        model.Vertices[3].Position[1] = -std::numeric_limits<float>::infinity();
    }
    while (static_cast<int>(model.Faces.size()) < faceCount) {
        ModelWriterFace face;
        for (int& v : face.Vertices)
            v = static_cast<int>(random() % static_cast<unsigned>(vertexCount));
        if (random() % 10 == 0)
            face.Vertices[2] = face.Vertices[0];
        face.Material = static_cast<int>(random() % 4);
        const int copies = random() % 20 == 0 ? 1 + static_cast<int>(random() % 40) : 1;
        for (int c = 0; c < copies; ++c)
            model.Faces.push_back(face);
    }
    return model;
}

TEST(ModelReferenceTest, DataSetModelsMatchTheReference)
{
    ScratchFolder folder;
    for (const std::string& recipe : ModelGenerator::Recipes()) {
        const ModelWriter source = ModelGenerator::Make(recipe);
        ExpectSameAsReference(source, recipe + ".3do");
        if (HasFatalFailure())
            return;
    }
}

TEST(ModelReferenceTest, RandomModelsMatchTheReference)
{
    ScratchFolder folder;
    const struct {
        unsigned Seed;
        int Vertices, Faces;
        bool NonFinite;
    } cases[] = {
        {1, 60, 400, false},    // a dense model: every place shared by many faces
        {2, 400, 1500, false},
        {3, 1500, 2500, false}, // sparse
        {4, 200, 1200, true},   // with NaN and infinite coordinates
    };
    for (const auto& c : cases) {
        ExpectSameAsReference(RandomModel(c.Seed, c.Vertices, c.Faces, c.NonFinite),
                              "random" + std::to_string(c.Seed) + ".3do");
        if (HasFatalFailure())
            return;
    }
}

TEST(ModelReferenceTest, ManyIdenticalFacesMatchTheReference)
{
    // Every face adds the normal of every later one at each corner: sums of up to two million equal
    // normals, which the loop rounds step by step (they stop growing long before the end).
    ScratchFolder folder;
    const float tilts[][3] = {{0.0f, 0.0f, 1.0f}, {0.3f, 0.7f, 1.0f}, {1.0f, 1.0f, 1.0f}};
    for (const auto& tilt : tilts) {
        ModelWriter model = ModelFixtures::Triangle();
        model.Vertices[2].Position[0] = tilt[0];
        model.Vertices[2].Position[1] = tilt[1] + 1.0f;
        model.Vertices[2].Position[2] = tilt[2];
        ModelWriterFace face = model.Faces[0];
        model.Faces.assign(2000, face);
        ExpectSameAsReference(model, "identical.3do");
        if (HasFatalFailure())
            return;
    }
}

TEST(ModelReferenceTest, FacesAddedAfterLoadingKeepTheOrder)
{
    // Faces added by hand after the load (the tables are made anew from the list) land where the walk
    // puts them: A (set 0), B (set 0), C (set 1), D (set 0), then E (set 1) and F (set 2) give A, D, B, E,
    // C, F.
    ScratchFolder folder;
    ModelWriter source = ModelFixtures::Triangle();
    source.MaterialSets.push_back(ModelWriter::PlainMaterialSet("second"));
    source.MaterialSets.push_back(ModelWriter::PlainMaterialSet("third"));
    source.Faces.clear();
    const int sets[] = {0, 0, 1, 0};
    for (int set : sets)
        source.Faces.push_back(ModelFixtures::Face(0, 1, 2, set));
    const std::string path = ModelFixtures::Write(source, "order.3do");
    Model model(nullptr);
    model.Load(path.c_str());
    std::vector<ModelFace*> loaded = FaceList(model);
    ASSERT_EQ(loaded.size(), 4u);
    std::vector<MaterialSet*> setList;
    for (ListNode<MaterialSet>* node = model.Materials; node != nullptr; node = node->Next)
        setList.push_back(node->Item);
    ASSERT_EQ(setList.size(), 3u);
    ModelFace* e = new ModelFace;
    ModelFace* f = new ModelFace;
    for (ModelFace* face : {e, f})
        for (int k = 0; k < 3; ++k)
            face->Vertices[k] = loaded[0]->Vertices[k];
    e->Material = setList[1];
    f->Material = setList[2];
    EXPECT_TRUE(model.AddFace(e));
    EXPECT_TRUE(model.AddFace(f));
    EXPECT_FALSE(model.AddFace(e));  // already listed
    EXPECT_FALSE(model.AddFace(loaded[2]));
    const std::vector<ModelFace*> faces = FaceList(model);
    ASSERT_EQ(faces.size(), 6u);
    // Loaded as A, D, B, C.
    EXPECT_EQ(faces[0], loaded[0]);
    EXPECT_EQ(faces[1], loaded[1]);
    EXPECT_EQ(faces[2], loaded[2]);
    EXPECT_EQ(faces[3], e);
    EXPECT_EQ(faces[4], loaded[3]);
    EXPECT_EQ(faces[5], f);
    EXPECT_EQ(model.FaceCount, 6);
}

} // namespace
