// The generated models as the engine loads them from the data set, seen at rest from the four sides: the
// outline of a building has no see-through hole inside it, and robed figures and joined parts are one piece.
#include "engine/Material.h"
#include "engine/Model.h"
#include "engine/ModelInstance.h"
#include "engine/Orientation.h"
#include "tests/support/DataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Point {
    float X, Y, Z;
};

Point Minus(Point a, Point b)
{
    return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}

Point Cross(Point a, Point b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

float Dot(Point a, Point b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

struct Triangle {
    Point Corners[3];
};

// The opaque triangles of the model file at rest, loaded and posed as the renderer's registry does it and
// placed at the origin. Additive glow is left out: it hides nothing behind it.
std::vector<Triangle> OpaqueTrianglesAtRest(const std::string& file)
{
    std::unique_ptr<Model> model(new Model(nullptr));
    model->Load(("OBJECTS/" + file).c_str());
    model->UpdatePose(nullptr);
    model->ComputeNormals();
    std::unique_ptr<ModelInstance> instance(model->CreateInstance(1.0f));
    instance->UpdatePose(Orientation());
    std::vector<Triangle> out;
    for (int m = 0; m < instance->MaterialCount; ++m) {
        const MaterialSet* set = instance->Materials[m];
        const int level = set->ChosenLevel();
        if (level < 0 || set->Materials[level][0]->AlphaBlend)
            continue;
        for (int f = instance->FirstFace[m]; f >= 0 && f < instance->FirstFace[m] + instance->MaterialFaceCount[m];
             ++f) {
            Triangle t;
            for (int k = 0; k < 3; ++k) {
                const float* v =
                    instance->VertexData + std::size_t(instance->Indices[3 * f + k]) * ModelInstance::VertexFloats;
                t.Corners[k] = {v[0], v[1], v[2]};
            }
            out.push_back(t);
        }
    }
    return out;
}

// A side the model is seen from: the direction towards the viewer and a horizontal axis across the view.
struct Side {
    const char* Name;
    Point Towards;
    Point Across;
};

// The models face +z: their doors and faces are seen from the front.
const Side Sides[] = {{"front", {0, 0, 1}, {1, 0, 0}},
                      {"back", {0, 0, -1}, {-1, 0, 0}},
                      {"left", {-1, 0, 0}, {0, 0, 1}},
                      {"right", {1, 0, 0}, {0, 0, -1}}};

// The outline seen from a side, orthographically, on a grid of square cells 1/800 of the outline's height
// with a free border around it: a cell is covered where a face the renderer draws from that side touches it
// (one facing the viewer; the others are culled).
class Outline {
public:
    Outline(const std::vector<Triangle>& faces, const Side& side)
    {
        std::vector<Triangle> drawn;
        float low[2] = {1e30f, 1e30f}, high[2] = {-1e30f, -1e30f};
        for (const Triangle& t : faces) {
            const Point normal = Cross(Minus(t.Corners[1], t.Corners[0]), Minus(t.Corners[2], t.Corners[0]));
            if (!(Dot(normal, side.Towards) > 0.0f))
                continue;
            Triangle flat;
            for (int k = 0; k < 3; ++k) {
                flat.Corners[k] = {Dot(t.Corners[k], side.Across), t.Corners[k].Y, 0};
                low[0] = std::min(low[0], flat.Corners[k].X);
                high[0] = std::max(high[0], flat.Corners[k].X);
                low[1] = std::min(low[1], flat.Corners[k].Y);
                high[1] = std::max(high[1], flat.Corners[k].Y);
            }
            drawn.push_back(flat);
        }
        if (drawn.empty())
            return;
        const float cell = (high[1] - low[1]) / 800.0f;
        Width = int((high[0] - low[0]) / cell) + 5;
        Height = 805;
        Covered.assign(std::size_t(Width) * std::size_t(Height), 0);
        for (Triangle& t : drawn) {
            for (Point& c : t.Corners)
                c = {(c.X - low[0]) / cell + 2.0f, (c.Y - low[1]) / cell + 2.0f, 0};
            Cover(t);
        }
    }

    bool Empty() const { return Covered.empty(); }
    int CoveredCells() const { return int(std::count(Covered.begin(), Covered.end(), 1)); }

    // Cells not covered and not reachable from the border through other such cells: see-through holes.
    int HoleCells() const
    {
        std::vector<char> reached(Covered.size(), 0);
        std::vector<int> seeds;
        for (int x = 0; x < Width; ++x)
            seeds.insert(seeds.end(), {x, (Height - 1) * Width + x});
        for (int y = 0; y < Height; ++y)
            seeds.insert(seeds.end(), {y * Width, y * Width + Width - 1});
        Fill(seeds, 0, &reached);
        int holes = 0;
        for (std::size_t i = 0; i < Covered.size(); ++i)
            holes += !Covered[i] && !reached[i];
        return holes;
    }

    // Separate pieces of the outline (covered cells joined along their edges), each with its cell count.
    std::vector<int> Pieces() const
    {
        std::vector<char> reached(Covered.size(), 0);
        std::vector<int> pieces;
        for (std::size_t i = 0; i < Covered.size(); ++i)
            if (Covered[i] && !reached[i])
                pieces.push_back(Fill({int(i)}, 1, &reached));
        return pieces;
    }

private:
    // Covers every cell the triangle touches, row by row: in a row the triangle's part is convex, so it touches
    // the cells across the span of its corners there.
    void Cover(const Triangle& t)
    {
        const float bottom = std::min({t.Corners[0].Y, t.Corners[1].Y, t.Corners[2].Y});
        const float top = std::max({t.Corners[0].Y, t.Corners[1].Y, t.Corners[2].Y});
        for (int row = std::max(0, int(std::floor(bottom))); row < Height && float(row) <= top; ++row) {
            const float y0 = std::max(float(row), bottom), y1 = std::min(float(row + 1), top);
            float left = 1e30f, right = -1e30f;
            for (int k = 0; k < 3; ++k) {
                const Point a = t.Corners[k], b = t.Corners[(k + 1) % 3];
                if (a.Y >= y0 && a.Y <= y1) {
                    left = std::min(left, a.X);
                    right = std::max(right, a.X);
                }
                for (const float y : {y0, y1})
                    if ((a.Y - y) * (b.Y - y) < 0.0f) {
                        const float x = a.X + (b.X - a.X) * (y - a.Y) / (b.Y - a.Y);
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            }
            if (left > right)
                continue;
            for (int x = std::max(0, int(std::floor(left))); x < Width && float(x) <= right; ++x)
                Covered[std::size_t(row) * std::size_t(Width) + std::size_t(x)] = 1;
        }
    }

    // Marks the cells of the given coverage that the seeds reach through edge neighbours; their count.
    int Fill(const std::vector<int>& seeds, char covered, std::vector<char>* reached) const
    {
        std::vector<int> stack;
        auto visit = [&](int i) {
            if (Covered[std::size_t(i)] == covered && !(*reached)[std::size_t(i)]) {
                (*reached)[std::size_t(i)] = 1;
                stack.push_back(i);
            }
        };
        for (int i : seeds)
            visit(i);
        int count = 0;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            ++count;
            const int x = i % Width, y = i / Width;
            if (x > 0)
                visit(i - 1);
            if (x + 1 < Width)
                visit(i + 1);
            if (y > 0)
                visit(i - Width);
            if (y + 1 < Height)
                visit(i + Width);
        }
        return count;
    }

    int Width = 0, Height = 0;
    std::vector<char> Covered;
};

std::string Cells(const std::vector<int>& pieces)
{
    std::string text;
    for (int cells : pieces)
        text += (text.empty() ? "" : ", ") + std::to_string(cells);
    return text + " cells";
}

class GeneratedModels : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(DataSet::LinkHere()); }
};

TEST_F(GeneratedModels, BuildingsAreClosedFromEverySide)
{
    for (const char* file : {"haus01.3do", "haus02.3do", "scheune01.3do", "schmiede01.3do", "mill.3do",
                             "turm01.3do", "gnomehut01.3do"}) {
        const std::vector<Triangle> faces = OpaqueTrianglesAtRest(file);
        ASSERT_FALSE(faces.empty()) << file;
        for (const Side& side : Sides) {
            const Outline outline(faces, side);
            ASSERT_FALSE(outline.Empty()) << file << " from the " << side.Name;
            const int holes = outline.HoleCells();
            EXPECT_EQ(holes, 0) << file << " from the " << side.Name << ": " << holes
                                << " see-through cells inside an outline of " << outline.CoveredCells() + holes;
        }
    }
}

TEST_F(GeneratedModels, FiguresAndJoinedPartsAreOnePieceFromEverySide)
{
    // The robed figures (the avatar, witches, master witches, the master mage, leprechauns, the faery), the
    // dragon with its wings, the sheep with its legs and ears, the mill's wings and the goblin's key.
    for (const char* file : {"zozi.3do", "witch.3do", "bigwitch.3do", "mage.3do", "kobold.3do", "fee.3do",
                             "drache1.3do", "sheep.3do", "millwings.3do", "gkey.3do"}) {
        const std::vector<Triangle> faces = OpaqueTrianglesAtRest(file);
        ASSERT_FALSE(faces.empty()) << file;
        for (const Side& side : Sides) {
            const std::vector<int> pieces = Outline(faces, side).Pieces();
            EXPECT_EQ(pieces.size(), 1u) << file << " from the " << side.Name << ": pieces of " << Cells(pieces);
        }
    }
}

} // namespace
