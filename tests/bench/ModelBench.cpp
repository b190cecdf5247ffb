// Model benchmarks: loading a 5,000-vertex model, loading 60,000-face models (one triangle repeated, and a
// grid in four material sets) with their normals as the model registry does, and skinning 50 instances of a
// 1,000-vertex model per frame with a clip playing.
#include "engine/Log.h"
#include "engine/Model.h"
#include "engine/ModelInstance.h"
#include "platform/SystemClock.h"
#include "tools/ModelWriter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A grid of columns x rows distinct vertices, two triangles per cell, gently curved so the normal pass does
// its real work; the vertices hang on a chain of bones along x, two bones each.
ModelWriter Grid(int columns, int rows, int bones)
{
    ModelWriter model;
    model.MaterialSets.push_back(ModelWriter::PlainMaterialSet("grid"));
    for (int b = 0; b < bones; ++b) {
        ModelWriterBone bone;
        bone.Name = "Bone" + std::to_string(b);
        // Bones are spaced evenly along x: with 100 columns and 8 bones, bone 3 sits at 37.5.
        bone.Position[0] = static_cast<float>(b * columns) / static_cast<float>(bones);
        // Each bone's parent is the one before it, making a chain whose root has parent -1.
        bone.Parent = b - 1;
        model.Bones.push_back(bone);
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            float x = static_cast<float>(c), z = static_cast<float>(r);
            // A parabola in x centred on the grid's middle: with 100 columns, x = 0 gives y = 25
            // and x = 50 gives 0.
            float y = 0.01f * (x - columns / 2.0f) * (x - columns / 2.0f);
            ModelWriterVertex v = ModelWriter::MakeVertex(x, y, z, x / columns, z / rows);
            // Integer division assigns columns to bones in equal bands: c = 99 with 8 bones and
            // 100 columns gives 792 / 100 = 7; next falls back to the same bone for the last band.
            int b = c * bones / columns;
            int next = b + 1 < bones ? b + 1 : b;
            // The offsets are taken relative to each bone's x position, with a 70/30 split between
            // the two bones.
            ModelWriter::SetInfluence(v, 0, b, 70, x - model.Bones[b].Position[0], y, z);
            ModelWriter::SetInfluence(v, 1, next, 30, x - model.Bones[next].Position[0], y, z);
            model.Vertices.push_back(v);
        }
    }
    // Each cell gives two triangles, so the face count is (columns - 1) x (rows - 1) x 2; 174 x
    // 174 gives 173 x 173 x 2 = 59,858.
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            int i = r * columns + c;
            ModelWriterFace a;
            a.Vertices[0] = i;
            a.Vertices[1] = i + columns;
            a.Vertices[2] = i + 1;
            ModelWriterFace b;
            b.Vertices[0] = i + 1;
            b.Vertices[1] = i + columns;
            b.Vertices[2] = i + columns + 1;
            model.Faces.push_back(a);
            model.Faces.push_back(b);
        }
    }
    ModelWriterClip clip;
    clip.Name = "Bend";
    clip.LastKeyTime = 3600;
    // Tracks start at bone 1, so the root is not animated.
    for (int b = 1; b < bones; ++b) {
        ModelWriterTrack track;
        track.BoneName = model.Bones[static_cast<std::size_t>(b)].Name;
        // The key's first value matches the spacing between bones; the bent key at 3600 differs
        // only in its third argument and its forward vector.
        float step = static_cast<float>(columns) / static_cast<float>(bones);
        track.Keys.push_back(ModelWriter::MakeKey(0, step, 0, 0));
        ModelWriterKey bent = ModelWriter::MakeKey(3600, step, 1, 0);
        bent.Forward[0] = 0.2f;
        track.Keys.push_back(bent);
        clip.Tracks.push_back(track);
    }
    model.Clips.push_back(clip);
    return model;
}

void ModelLoad5000Vertices(benchmark::State& state)
{
    const bool withNormals = state.range(0) != 0;
    // 100 x 50 gives the 5,000 vertices checked below; the file is written once, outside the timed
    // loop.
    Grid(100, 50, 8).Save("bench-5000.3do");
    for (auto _ : state) {
        Model model(nullptr);
        model.Load("bench-5000.3do");
        if (withNormals) {
            // Posing comes before the normal pass, the order the label gives for the model
            // registry.
            model.UpdatePose(nullptr);
            model.ComputeNormals();
        }
        benchmark::DoNotOptimize(model.VertexCount);
        if (model.VertexCount != 5000)
            state.SkipWithError("the grid did not load with 5000 vertices");
    }
    state.SetLabel(withNormals ? "load, pose and normals (as the model registry does)" : "load only");
}
BENCHMARK(ModelLoad5000Vertices)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One triangle repeated faceCount times: every face shares every place with every other one.
ModelWriter RepeatedTriangle(int faceCount)
{
    ModelWriter model;
    model.MaterialSets.push_back(ModelWriter::PlainMaterialSet("one"));
    model.Vertices.push_back(ModelWriter::MakeVertex(0, 0, 0, 0, 0));
    model.Vertices.push_back(ModelWriter::MakeVertex(1, 0, 0, 1, 0));
    model.Vertices.push_back(ModelWriter::MakeVertex(0.3f, 1, 0.6f, 0, 1));
    ModelWriterFace face;
    face.Vertices[0] = 0;
    face.Vertices[1] = 1;
    face.Vertices[2] = 2;
    // faceCount copies of the same three-index face.
    model.Faces.assign(static_cast<std::size_t>(faceCount), face);
    return model;
}

// A curved grid of 174 x 174 vertices (59,858 faces) whose faces take turns in four material sets.
ModelWriter GridInFourSets()
{
    ModelWriter model = Grid(174, 174, 8);
    for (int s = 1; s < 4; ++s)
        model.MaterialSets.push_back(ModelWriter::PlainMaterialSet(("set" + std::to_string(s)).c_str()));
    // Spreads faces over the four sets: faces 0 to 4 get sets 0, 3, 2, 1, 0.
    for (std::size_t f = 0; f < model.Faces.size(); ++f)
        model.Faces[f].Material = static_cast<std::int32_t>((f * 7 + f / 5) % 4);
    return model;
}

void ModelLoad60000Faces(benchmark::State& state)
{
    const bool repeated = state.range(0) == 0;
    // The source is kept to compare its face count with what loaded.
    const ModelWriter source = repeated ? RepeatedTriangle(60000) : GridInFourSets();
    const char* path = repeated ? "bench-60000-repeated.3do" : "bench-60000-grid.3do";
    source.Save(path);
    for (auto _ : state) {
        Model model(nullptr);
        model.Load(path);
        model.UpdatePose(nullptr);
        model.ComputeNormals();
        benchmark::DoNotOptimize(model.Vertices);
        if (model.FaceCount != static_cast<int>(source.Faces.size()))
            state.SkipWithError("the model did not load all its faces");
    }
    state.SetLabel(repeated ? "one triangle 60000 times: load, pose and normals"
                            : "grid of 59858 faces in 4 sets: load, pose and normals");
}
BENCHMARK(ModelLoad60000Faces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void ModelSkin50Instances1000Vertices(benchmark::State& state)
{
    // 40 x 25 gives 1,000 vertices.
    Grid(40, 25, 8).Save("bench-1000.3do");
    Model model(nullptr);
    model.Load("bench-1000.3do");
    model.UpdatePose(nullptr);
    model.ComputeNormals();
    std::vector<std::unique_ptr<ModelInstance>> instances;
    // The clock is reset to 0 before the instances start their clip, so every run plays the clip
    // from the same fake time.
    SystemClock::UseFake(0);
    for (int i = 0; i < 50; ++i) {
        // Each instance returned by CreateInstance is held in a unique_ptr and freed with the
        // vector.
        instances.emplace_back(model.CreateInstance(1.0f));
        instances.back()->PlayAnimation("Bend", true);
    }
    Orientation placement;
    for (auto _ : state) {
        // 16 fake milliseconds per iteration, so each timed frame advances the clip.
        SystemClock::AdvanceFake(16);
        for (auto& instance : instances)
            instance->UpdatePose(placement);
        benchmark::DoNotOptimize(instances.back()->VertexData[0]);
    }
    SystemClock::UseReal();
    state.SetLabel("one frame: 50 instances x 1000 vertices, clip applied, bones updated, skinned");
    state.counters["vertices"] = static_cast<double>(model.VertexCount);
}
BENCHMARK(ModelSkin50Instances1000Vertices)->Unit(benchmark::kMicrosecond);

} // namespace
