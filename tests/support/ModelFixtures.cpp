// Small ".3do" models for the model tests, written with the tools' model writer, and the log reader.
#include "ModelFixtures.h"

#include <sys/stat.h>


namespace ModelFixtures {

namespace {

// Makes fixtures/ and fixtures/models/ below the working folder on each call; the mkdir failure
// when they already exist is ignored.
std::string FixturePath(const char* name)
{
    ::mkdir("fixtures", 0755);
    ::mkdir("fixtures/models", 0755);
    return std::string("fixtures/models/") + name;
}

} // namespace

std::string Write(const ModelWriter& model, const char* name)
{
    std::string path = FixturePath(name);
    // Save's outcome is not looked at; the path is returned either way.
    model.Save(path.c_str());
    return path;
}

std::string WriteBytes(const std::vector<unsigned char>& bytes, const char* name)
{
    std::string path = FixturePath(name);
    ModelWriter::SaveBytes(bytes, path.c_str());
    return path;
}

std::string WriteObject(const ModelWriter& model, const char* name)
{
    ::mkdir("objects", 0755);
    std::string path = std::string("objects/") + name;
    model.Save(path.c_str());
    return path;
}

ModelWriterFace Face(int a, int b, int c, int material)
{
    ModelWriterFace face;
    face.Vertices[0] = a;
    face.Vertices[1] = b;
    face.Vertices[2] = c;
    face.Material = material;
    return face;
}

ModelWriter Triangle()
{
    ModelWriter model;
    model.MaterialSets.push_back(ModelWriter::PlainMaterialSet("plain"));
    model.Vertices.push_back(ModelWriter::MakeVertex(0, 0, 0, 0, 0));
    model.Vertices.push_back(ModelWriter::MakeVertex(0, 1, 0, 0, 1));
    model.Vertices.push_back(ModelWriter::MakeVertex(1, 0, 0, 1, 0));
    model.Faces.push_back(Face(0, 1, 2));
    return model;
}

ModelWriter TwoBones()
{
    ModelWriter model;
    model.MaterialSets.push_back(ModelWriter::PlainMaterialSet("skin", "skin.bmp"));
    ModelWriterBone root;
    // Bones are referred to by their index in Bones, so Parent = 0 names root only because root is
    // pushed first. Position[1] = 1 puts the arm one unit up.
    root.Name = "Root";
    ModelWriterBone arm;
    arm.Name = "Arm";
    arm.Position[1] = 1;
    arm.Parent = 0;
    model.Bones.push_back(root);
    model.Bones.push_back(arm);

    ModelWriterVertex v0 = ModelWriter::MakeVertex(0, 0, 0, 0, 0);
    // After the slot comes the bone index, then a weight, then three numbers. Those three equal
    // the vertex's place minus its bone's place: v2 at (0,2,0) on the arm at (0,1,0) gives
    // (0,1,0).
    ModelWriter::SetInfluence(v0, 0, 0, 100, 0, 0, 0);
    ModelWriterVertex v1 = ModelWriter::MakeVertex(1, 0, 0, 1, 0);
    ModelWriter::SetInfluence(v1, 0, 0, 100, 1, 0, 0);
    ModelWriterVertex v2 = ModelWriter::MakeVertex(0, 2, 0, 0, 1);
    ModelWriter::SetInfluence(v2, 0, 1, 100, 0, 1, 0);
    ModelWriterVertex v3 = ModelWriter::MakeVertex(1, 2, 0, 1, 1);
    ModelWriter::SetInfluence(v3, 2, 1, 7, 1, 1, 0);  // any slot will do
    ModelWriterVertex v4 = ModelWriter::MakeVertex(0, 1, 0, 0, 0.5f);
    // Vertex 4 at (0,1,0) is (0,1,0) from the root and (0,0,0) from the arm, split 50 and 50
    // across slots 0 and 1.
    ModelWriter::SetInfluence(v4, 0, 0, 50, 0, 1, 0);
    ModelWriter::SetInfluence(v4, 1, 1, 50, 0, 0, 0);
    model.Vertices = {v0, v1, v2, v3, v4};

    const int faces[3][3] = {{0, 1, 2}, {1, 3, 2}, {0, 1, 4}};
    for (const auto& f : faces)
        model.Faces.push_back(Face(f[0], f[1], f[2]));

    ModelWriterClip wave;
    wave.Name = "Wave";
    // LastKeyTime equals the last key's tick. At 3.6 ticks a millisecond, ticks 36 and 396 are 10
    // ms and 110 ms.
    wave.LastKeyTime = 396;
    ModelWriterTrack track;
    track.BoneName = "Arm";
    track.Keys.push_back(ModelWriter::MakeKey(36, 0, 1, 0));
    track.Keys.push_back(ModelWriter::MakeKey(396, 2, 1, 0));
    wave.Tracks.push_back(track);
    model.Clips.push_back(wave);

    ModelWriterClip spin;
    spin.Name = "Spin";
    spin.LastKeyTime = 3600;
    // The Wave clip already holds its own copy of the track, so clearing the keys here keeps
    // BoneName "Arm" for Spin without changing Wave.
    track.Keys.clear();
    track.Keys.push_back(ModelWriter::MakeKey(0, 0, 1, 0));
    // Tick 3600 at 3.6 ticks a millisecond is 1000 ms.
    track.Keys.push_back(ModelWriter::MakeKey(3600, 4, 1, 0));
    spin.Tracks.push_back(track);
    model.Clips.push_back(spin);
    return model;
}

} // namespace ModelFixtures
