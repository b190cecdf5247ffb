// The generated models as the engine loads them from the data set, at rest: buildings closed from the four sides,
// figures and joined parts in one piece, no two faces fighting over one depth and hung-on parts touching.
#include "engine/Bone.h"
#include "engine/Material.h"
#include "engine/Model.h"
#include "engine/ModelInstance.h"
#include "engine/Orientation.h"
#include "tests/support/DataSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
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

// A face as the renderer draws it: its corners, its vertices' numbers in the instance and its material's
// depth writes and culling.
struct Face {
    Triangle Shape;
    int Vertices[3];
    bool Glow;        // additive, drawn after the rest
    bool WritesDepth;
    bool BothSides;   // not culled: seen from behind too
};

// A model file loaded as the renderer's registry loads it, with an instance of the scale posed at rest at the
// placement.
class PosedModel {
public:
    PosedModel(const std::string& file, float scale, const Orientation& placement) : model_(new Model(nullptr))
    {
        model_->Load(("OBJECTS/" + file).c_str());
        model_->UpdatePose(nullptr);
        model_->ComputeNormals();
        instance_.reset(model_->CreateInstance(scale));
        instance_->UpdatePose(placement);
    }

    std::vector<Face> Faces() const
    {
        std::vector<Face> out;
        for (int m = 0; m < instance_->MaterialCount; ++m) {
            const MaterialSet* set = instance_->Materials[m];
            const int level = set->ChosenLevel();
            if (level < 0)
                continue;
            const Material* material = set->Materials[level][0];
            const int first = instance_->FirstFace[m];
            for (int f = first; f >= 0 && f < first + instance_->MaterialFaceCount[m]; ++f) {
                Face face;
                for (int k = 0; k < 3; ++k) {
                    face.Vertices[k] = int(instance_->Indices[3 * f + k]);
                    const float* v =
                        instance_->VertexData + std::size_t(face.Vertices[k]) * ModelInstance::VertexFloats;
                    face.Shape.Corners[k] = {v[0], v[1], v[2]};
                }
                face.Glow = material->AlphaBlend;
                face.WritesDepth = material->ZWrite;
                face.BothSides = material->CullMode == D3DCULL_NONE;
                out.push_back(face);
            }
        }
        return out;
    }

    // Additive glow is left out: it hides nothing behind it.
    std::vector<Triangle> OpaqueTriangles() const
    {
        std::vector<Triangle> out;
        for (const Face& face : Faces())
            if (!face.Glow)
                out.push_back(face.Shape);
        return out;
    }

    // The world frame of the named node; null when the model has none.
    const Orientation* Node(const char* name) const
    {
        const Bone* node = instance_->FindBone(name);
        return node != nullptr ? &node->World : nullptr;
    }

private:
    std::unique_ptr<Model> model_;
    std::unique_ptr<ModelInstance> instance_;
};

// The opaque triangles of the model file at rest, placed at the origin.
std::vector<Triangle> OpaqueTrianglesAtRest(const std::string& file)
{
    return PosedModel(file, 1.0f, Orientation()).OpaqueTriangles();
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
// (one facing the viewer; the others are culled). Given a depth, only what lies within that depth behind the
// model's front on that side counts: the outline of its front layer.
class Outline {
public:
    Outline(const std::vector<Triangle>& faces, const Side& side, float depth = 1e30f)
    {
        float front = -1e30f;
        for (const Triangle& t : faces)
            for (const Point& c : t.Corners)
                front = std::max(front, Dot(c, side.Towards));
        std::vector<Triangle> drawn;
        float low[2] = {1e30f, 1e30f}, high[2] = {-1e30f, -1e30f};
        for (const Triangle& t : faces) {
            const Point normal = Cross(Minus(t.Corners[1], t.Corners[0]), Minus(t.Corners[2], t.Corners[0]));
            if (!(Dot(normal, side.Towards) > 0.0f))
                continue;
            for (const Triangle& part : InFrontOf(t, side.Towards, front - depth)) {
                Triangle flat;
                for (int k = 0; k < 3; ++k) {
                    flat.Corners[k] = {Dot(part.Corners[k], side.Across), part.Corners[k].Y, 0};
                    low[0] = std::min(low[0], flat.Corners[k].X);
                    high[0] = std::max(high[0], flat.Corners[k].X);
                    low[1] = std::min(low[1], flat.Corners[k].Y);
                    high[1] = std::max(high[1], flat.Corners[k].Y);
                }
                drawn.push_back(flat);
            }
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
    // The part of the triangle whose points p have Dot(p, towards) >= limit, as at most two triangles.
    static std::vector<Triangle> InFrontOf(const Triangle& t, Point towards, float limit)
    {
        std::vector<Point> kept;
        for (int k = 0; k < 3; ++k) {
            const Point p = t.Corners[k], q = t.Corners[(k + 1) % 3];
            const float fp = Dot(p, towards) - limit, fq = Dot(q, towards) - limit;
            if (fp >= 0.0f)
                kept.push_back(p);
            if ((fp >= 0.0f) != (fq >= 0.0f)) {
                const float s = fp / (fp - fq);
                kept.push_back({p.X + (q.X - p.X) * s, p.Y + (q.Y - p.Y) * s, p.Z + (q.Z - p.Z) * s});
            }
        }
        std::vector<Triangle> out;
        for (std::size_t k = 2; k < kept.size(); ++k)
            out.push_back({{kept[0], kept[k - 1], kept[k]}});
        return out;
    }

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

// ---- Faces that share a plane ------------------------------------------------------------------------------

// Points and directions in double precision, so two corners at one place project to one place.
struct Exact {
    double X, Y, Z;
};

Exact ToExact(Point p)
{
    return {double(p.X), double(p.Y), double(p.Z)};
}
Exact operator+(Exact a, Exact b)
{
    return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}
Exact operator-(Exact a, Exact b)
{
    return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
Exact operator*(Exact a, double s)
{
    return {a.X * s, a.Y * s, a.Z * s};
}
double Dot(Exact a, Exact b)
{
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}
Exact Cross(Exact a, Exact b)
{
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
Exact Unit(Exact a)
{
    const double length = std::sqrt(Dot(a, a));
    return length > 0 ? a * (1.0 / length) : a;
}

struct Flat {
    double U, V;
};
using Polygon = std::vector<Flat>;

// The part of the convex polygon where a + b u + c v >= 0.
Polygon KeepWhere(const Polygon& polygon, double a, double b, double c)
{
    Polygon out;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Flat p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        const double fp = a + b * p.U + c * p.V, fq = a + b * q.U + c * q.V;
        if (fp >= 0)
            out.push_back(p);
        if ((fp >= 0) != (fq >= 0)) {
            const double t = fp / (fp - fq);
            out.push_back({p.U + (q.U - p.U) * t, p.V + (q.V - p.V) * t});
        }
    }
    return out;
}

double Area(const Polygon& polygon)
{
    double twice = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Flat p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        twice += p.U * q.V - q.U * p.V;
    }
    return std::fabs(twice) * 0.5;
}

double Perimeter(const Polygon& polygon)
{
    double length = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Flat p = polygon[i], q = polygon[(i + 1) % polygon.size()];
        length += std::hypot(q.U - p.U, q.V - p.V);
    }
    return length;
}

// Where two faces fight over one depth: the depth buffer cannot tell surfaces apart that lie closer than
// this along the view (in model units), and surfaces whose normals lie closer than this angle (degrees) meet
// over wide bands rather than along a line.
constexpr double SameDepth = 1e-3;
constexpr double SameAngle = 3.0;
// Faces that only share an edge overlap in nothing, or in a sliver as wide as the rounding of their corners:
// a fight is wider than this (twice its area over its perimeter, in model units).
constexpr double SmallestFight = 1e-4;

// The area over which face b lies within SameDepth of face a, along a's normal, seen along it: the part of
// the overlap of their outlines in a's plane where b's plane is that close. 0 for faces that turn away from
// each other by more than SameAngle (or do not face the same way, unless one is seen from both sides) and
// for an overlap no wider than SmallestFight.
double FightingArea(const Face& a, const Face& b)
{
    const Exact a0 = ToExact(a.Shape.Corners[0]), a1 = ToExact(a.Shape.Corners[1]), a2 = ToExact(a.Shape.Corners[2]);
    const Exact b0 = ToExact(b.Shape.Corners[0]), b1 = ToExact(b.Shape.Corners[1]), b2 = ToExact(b.Shape.Corners[2]);
    const Exact na = Unit(Cross(a1 - a0, a2 - a0)), nb = Unit(Cross(b1 - b0, b2 - b0));
    const double turn = Dot(na, nb);
    const double limit = std::cos(SameAngle * 3.14159265358979 / 180.0);
    if (!(turn >= limit || ((a.BothSides || b.BothSides) && -turn >= limit)))
        return 0;
    // a's plane: u along its first edge, v across it; the corners of a and b seen along a's normal.
    const Exact u = Unit(a1 - a0), v = Cross(na, u);
    auto flat = [&](Exact p) { return Flat{Dot(p - a0, u), Dot(p - a0, v)}; };
    Polygon overlap = {flat(b0), flat(b1), flat(b2)};
    const Flat fa[3] = {flat(a0), flat(a1), flat(a2)};
    // a's corners run anticlockwise about na in (u, v): inside is left of each edge.
    for (int k = 0; k < 3 && !overlap.empty(); ++k) {
        const Flat p = fa[k], q = fa[(k + 1) % 3];
        overlap = KeepWhere(overlap, p.U * (q.V - p.V) - p.V * (q.U - p.U), -(q.V - p.V), q.U - p.U);
    }
    if (overlap.size() < 3)
        return 0;
    // From the point of a at (u, v) along na to b's plane: depth(u, v) = d0 + du u + dv v.
    const double along = Dot(nb, na);
    const double d0 = Dot(nb, b0 - a0) / along, du = -Dot(nb, u) / along, dv = -Dot(nb, v) / along;
    overlap = KeepWhere(overlap, SameDepth - d0, -du, -dv);
    overlap = KeepWhere(overlap, SameDepth + d0, du, dv);
    if (overlap.size() < 3)
        return 0;
    const double area = Area(overlap);
    return 2 * area > SmallestFight * Perimeter(overlap) ? area : 0;
}

// A pair of faces of one model fighting over one depth, and where.
struct Fight {
    Face A, B;
    double Area;
};

std::string Where(const Triangle& t)
{
    char text[200];
    std::snprintf(text, sizeof text, "(%.3f %.3f %.3f)(%.3f %.3f %.3f)(%.3f %.3f %.3f)", t.Corners[0].X,
                  t.Corners[0].Y, t.Corners[0].Z, t.Corners[1].X, t.Corners[1].Y, t.Corners[1].Z, t.Corners[2].X,
                  t.Corners[2].Y, t.Corners[2].Z);
    return text;
}

// Every pair of faces that fight. Faces under the model, on the ground (at its lowest level, facing down), are
// never seen; two faces that both leave the depth buffer alone are added up in any order and never fight.
std::vector<Fight> Fights(const std::vector<Face>& faces)
{
    float lowest = 1e30f;
    for (const Face& f : faces)
        for (const Point& c : f.Shape.Corners)
            lowest = std::min(lowest, c.Y);
    struct Box {
        float Low[3], High[3];
    };
    std::vector<Box> boxes;
    std::vector<char> seen;
    for (const Face& f : faces) {
        Box box{{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
        bool onGround = true;
        for (const Point& c : f.Shape.Corners) {
            const float p[3] = {c.X, c.Y, c.Z};
            for (int k = 0; k < 3; ++k) {
                box.Low[k] = std::min(box.Low[k], p[k] - float(SameDepth));
                box.High[k] = std::max(box.High[k], p[k] + float(SameDepth));
            }
            onGround = onGround && c.Y <= lowest + 1e-4f;
        }
        const Triangle& s = f.Shape;
        const Point n = Cross(Minus(s.Corners[1], s.Corners[0]), Minus(s.Corners[2], s.Corners[0]));
        boxes.push_back(box);
        seen.push_back(!(onGround && n.Y < 0 && std::fabs(n.X) + std::fabs(n.Z) < -1e-3f * n.Y));
    }
    std::vector<Fight> out;
    for (std::size_t i = 0; i < faces.size(); ++i)
        for (std::size_t j = i + 1; j < faces.size(); ++j) {
            if (!seen[i] || !seen[j] || !(faces[i].WritesDepth || faces[j].WritesDepth))
                continue;
            bool apart = false;
            for (int k = 0; k < 3; ++k)
                apart = apart || boxes[i].High[k] < boxes[j].Low[k] || boxes[j].High[k] < boxes[i].Low[k];
            if (apart)
                continue;
            const double area = std::max(FightingArea(faces[i], faces[j]), FightingArea(faces[j], faces[i]));
            if (area > 0)
                out.push_back({faces[i], faces[j], area});
        }
    return out;
}

// ---- Parts that touch ----------------------------------------------------------------------------------------

// The closest two points of the segments pq and rs are within the distance.
bool SegmentsWithin(Exact p, Exact q, Exact r, Exact s, double distance)
{
    const Exact d1 = q - p, d2 = s - r, w = p - r;
    const double a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, w);
    double sc = 0, tc = 0;
    if (a <= 1e-18 && e <= 1e-18) {
        sc = tc = 0;
    } else if (a <= 1e-18) {
        tc = std::clamp(f / e, 0.0, 1.0);
    } else {
        const double c = Dot(d1, w);
        if (e <= 1e-18) {
            sc = std::clamp(-c / a, 0.0, 1.0);
        } else {
            const double b = Dot(d1, d2), denominator = a * e - b * b;
            sc = denominator > 1e-18 ? std::clamp((b * f - c * e) / denominator, 0.0, 1.0) : 0.0;
            tc = (b * sc + f) / e;
            if (tc < 0) {
                tc = 0;
                sc = std::clamp(-c / a, 0.0, 1.0);
            } else if (tc > 1) {
                tc = 1;
                sc = std::clamp((b - c) / a, 0.0, 1.0);
            }
        }
    }
    const Exact gap = (p + d1 * sc) - (r + d2 * tc);
    return Dot(gap, gap) <= distance * distance;
}

// The point lies within the distance of the triangle's inside (its edges are left to SegmentsWithin).
bool PointOverTriangleWithin(Exact p, const Exact t[3], double distance)
{
    const Exact n = Cross(t[1] - t[0], t[2] - t[0]);
    const double length = std::sqrt(Dot(n, n));
    if (length <= 1e-18)
        return false;
    if (std::fabs(Dot(p - t[0], n)) / length > distance)
        return false;
    for (int k = 0; k < 3; ++k)
        if (Dot(Cross(t[(k + 1) % 3] - t[k], p - t[k]), n) < 0)
            return false;
    return true;
}

// The segment pq passes through the triangle.
bool SegmentCrossesTriangle(Exact p, Exact q, const Exact t[3])
{
    const Exact n = Cross(t[1] - t[0], t[2] - t[0]);
    const double dp = Dot(p - t[0], n), dq = Dot(q - t[0], n);
    if ((dp > 0 && dq > 0) || (dp < 0 && dq < 0) || dp == dq)
        return false;
    const Exact x = p + (q - p) * (dp / (dp - dq));
    for (int k = 0; k < 3; ++k)
        if (Dot(Cross(t[(k + 1) % 3] - t[k], x - t[k]), n) < 0)
            return false;
    return true;
}

// The triangles cross or come within the distance of each other.
bool TrianglesTouch(const Triangle& ta, const Triangle& tb, double distance)
{
    const Exact a[3] = {ToExact(ta.Corners[0]), ToExact(ta.Corners[1]), ToExact(ta.Corners[2])};
    const Exact b[3] = {ToExact(tb.Corners[0]), ToExact(tb.Corners[1]), ToExact(tb.Corners[2])};
    for (int i = 0; i < 3; ++i) {
        if (SegmentCrossesTriangle(a[i], a[(i + 1) % 3], b) || SegmentCrossesTriangle(b[i], b[(i + 1) % 3], a) ||
            PointOverTriangleWithin(a[i], b, distance) || PointOverTriangleWithin(b[i], a, distance))
            return true;
        for (int j = 0; j < 3; ++j)
            if (SegmentsWithin(a[i], a[(i + 1) % 3], b[j], b[(j + 1) % 3], distance))
                return true;
    }
    return false;
}

// The model's parts: faces joined through shared vertices, each a list of triangles.
std::vector<std::vector<Triangle>> Parts(const std::vector<Face>& faces)
{
    std::vector<int> group;
    std::function<int(int)> find = [&](int v) {
        return group[std::size_t(v)] == v ? v : group[std::size_t(v)] = find(group[std::size_t(v)]);
    };
    for (const Face& f : faces)
        for (int v : f.Vertices)
            while (int(group.size()) <= v)
                group.push_back(int(group.size()));
    for (const Face& f : faces)
        for (int k = 1; k < 3; ++k)
            group[std::size_t(find(f.Vertices[k]))] = find(f.Vertices[0]);
    std::vector<int> partOfGroup(group.size(), -1);
    std::vector<std::vector<Triangle>> parts;
    for (const Face& f : faces) {
        int& part = partOfGroup[std::size_t(find(f.Vertices[0]))];
        if (part < 0) {
            part = int(parts.size());
            parts.emplace_back();
        }
        parts[std::size_t(part)].push_back(f.Shape);
    }
    return parts;
}

// The point lies inside the closed surface of the triangles: a ray from it crosses them an odd number of times.
bool Inside(Point p, const std::vector<Triangle>& surface)
{
    const Exact from = ToExact(p), to = from + Exact{1e3, 0.7311e3, 0.4127e3};
    int crossings = 0;
    for (const Triangle& t : surface) {
        const Exact corners[3] = {ToExact(t.Corners[0]), ToExact(t.Corners[1]), ToExact(t.Corners[2])};
        crossings += SegmentCrossesTriangle(from, to, corners);
    }
    return crossings % 2 == 1;
}

constexpr double Touching = 1e-3;  // model units

// The two parts touch (or one lies inside the other).
bool PartsTouch(const std::vector<Triangle>& a, const std::vector<Triangle>& b)
{
    for (const Triangle& ta : a)
        for (const Triangle& tb : b) {
            bool apart = false;
            for (int k = 0; k < 3 && !apart; ++k) {
                auto axis = [k](Point p) { return k == 0 ? p.X : (k == 1 ? p.Y : p.Z); };
                const float loA = std::min({axis(ta.Corners[0]), axis(ta.Corners[1]), axis(ta.Corners[2])});
                const float hiA = std::max({axis(ta.Corners[0]), axis(ta.Corners[1]), axis(ta.Corners[2])});
                const float loB = std::min({axis(tb.Corners[0]), axis(tb.Corners[1]), axis(tb.Corners[2])});
                const float hiB = std::max({axis(tb.Corners[0]), axis(tb.Corners[1]), axis(tb.Corners[2])});
                apart = hiA + float(Touching) < loB || hiB + float(Touching) < loA;
            }
            if (!apart && TrianglesTouch(ta, tb, Touching))
                return true;
        }
    return Inside(a[0].Corners[0], b) || Inside(b[0].Corners[0], a);
}

// The groups of parts that hold together (through parts that touch, and through the ground for what stands
// on it: the parts that reach down to the model's lowest level), each named by its face count and its box.
std::vector<std::string> Groups(const std::vector<Face>& faces, bool ground)
{
    const std::vector<std::vector<Triangle>> parts = Parts(faces);
    const std::size_t groundNode = parts.size();
    std::vector<std::size_t> group(parts.size() + 1);
    for (std::size_t i = 0; i < group.size(); ++i)
        group[i] = i;
    std::function<std::size_t(std::size_t)> find = [&](std::size_t i) {
        return group[i] == i ? i : group[i] = find(group[i]);
    };
    float lowest = 1e30f;
    for (const auto& part : parts)
        for (const Triangle& t : part)
            for (const Point& c : t.Corners)
                lowest = std::min(lowest, c.Y);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (ground)
            for (const Triangle& t : parts[i])
                for (const Point& c : t.Corners)
                    if (c.Y <= lowest + float(Touching))
                        group[find(i)] = find(groundNode);
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            if (find(i) != find(j) && PartsTouch(parts[i], parts[j]))
                group[find(j)] = find(i);
    }
    std::vector<std::string> out;
    for (std::size_t root = 0; root < group.size(); ++root) {
        if (find(root) != root)
            continue;
        Point low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
        int triangles = 0;
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (find(i) == root)
                for (const Triangle& t : parts[i]) {
                    ++triangles;
                    for (const Point& c : t.Corners) {
                        low = {std::min(low.X, c.X), std::min(low.Y, c.Y), std::min(low.Z, c.Z)};
                        high = {std::max(high.X, c.X), std::max(high.Y, c.Y), std::max(high.Z, c.Z)};
                    }
                }
        if (triangles == 0)
            continue;
        char text[160];
        std::snprintf(text, sizeof text, "%s%d faces from (%.2f %.2f %.2f) to (%.2f %.2f %.2f)",
                      find(groundNode) == root && ground ? "the ground and " : "", triangles, low.X, low.Y, low.Z,
                      high.X, high.Y, high.Z);
        out.push_back(text);
    }
    return out;
}

// The model files of the data set, by name.
std::vector<std::string> ModelFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator("OBJECTS"))
        if (entry.path().extension() == ".3do")
            files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The model's extent along the direction.
float Extent(const std::vector<Triangle>& faces, Point along)
{
    float low = 1e30f, high = -1e30f;
    for (const Triangle& t : faces)
        for (const Point& c : t.Corners) {
            low = std::min(low, Dot(c, along));
            high = std::max(high, Dot(c, along));
        }
    return high - low;
}

class GeneratedModels : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(DataSet::LinkHere()); }
};

// A building's outline has no see-through hole from any side, and neither has the outline of its front eighth
// (what lies within an eighth of its depth behind its front on that side): a gable set back under the roof
// leaves a pocket there that the whole outline does not show.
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
            const Outline front(faces, side, Extent(faces, side.Towards) / 8.0f);
            const int pockets = front.HoleCells();
            EXPECT_EQ(pockets, 0) << file << " from the " << side.Name << ": " << pockets
                                  << " cells set back inside the outline of its front eighth of "
                                  << front.CoveredCells() + pockets;
        }
    }
}

TEST_F(GeneratedModels, FiguresAndJoinedPartsAreOnePieceFromEverySide)
{
    // The robed figures (the avatar, witches, master witches, the master mage, leprechauns, the faery), the
    // dragon with its wings, the sheep and the boar with their legs and ears, the mill's wings and the goblin's
    // key.
    for (const char* file : {"zozi.3do", "witch.3do", "bigwitch.3do", "mage.3do", "kobold.3do", "fee.3do",
                             "drache1.3do", "sheep.3do", "wschwein.3do", "millwings.3do", "gkey.3do"}) {
        const std::vector<Triangle> faces = OpaqueTrianglesAtRest(file);
        ASSERT_FALSE(faces.empty()) << file;
        for (const Side& side : Sides) {
            const std::vector<int> pieces = Outline(faces, side).Pieces();
            EXPECT_EQ(pieces.size(), 1u) << file << " from the " << side.Name << ": pieces of " << Cells(pieces);
        }
    }
}

// No two faces of a model lie in one plane, facing the same way, where they overlap: the depth buffer cannot
// tell them apart, and the picture shows one or the other from frame to frame.
TEST_F(GeneratedModels, NoTwoFacesOfAModelFightOverOneDepth)
{
    const std::vector<std::string> files = ModelFiles();
    EXPECT_GE(files.size(), 50u);
    for (const std::string& file : files) {
        const std::vector<Fight> fights = Fights(PosedModel(file, 1.0f, Orientation()).Faces());
        double area = 0;
        for (const Fight& f : fights)
            area += f.Area;
        std::string pairs;
        for (std::size_t i = 0; i < fights.size() && i < 3; ++i)
            pairs += "\n  " + Where(fights[i].A.Shape) + " and " + Where(fights[i].B.Shape) + " over " +
                     std::to_string(fights[i].Area);
        EXPECT_TRUE(fights.empty()) << file << ": " << fights.size() << " pairs of faces fight over "
                                    << area << " square units, such as" << pairs;
    }
}

// The parts the game draws at a node of another model, placed there at rest as the game places them, touch
// the model they hang on: the goblin's rotor (drawn at twice the body's scale) and key, the turret's top (at
// the place of the base's node, turned with the top's own frame) and its two wheels (at the top's nodes), and
// the mill's wings.
TEST_F(GeneratedModels, PartsDrawnAtANodeTouchTheModelTheyHangOn)
{
    auto append = [](std::vector<Triangle>* to, const PosedModel& model) {
        const std::vector<Triangle> more = model.OpaqueTriangles();
        to->insert(to->end(), more.begin(), more.end());
    };
    auto expectOnePiece = [](const std::string& what, const std::vector<Triangle>& faces) {
        for (const Side& side : Sides) {
            const std::vector<int> pieces = Outline(faces, side).Pieces();
            EXPECT_EQ(pieces.size(), 1u) << what << " from the " << side.Name << ": pieces of " << Cells(pieces);
        }
    };
    const PosedModel goblin("fluggoblin.3do", 2.5f, Orientation());
    for (const auto& part : {std::make_pair("grotor", 5.0f), std::make_pair("gkey", 2.5f)}) {
        const Orientation* node = goblin.Node(part.first);
        ASSERT_NE(node, nullptr) << part.first;
        std::vector<Triangle> faces = goblin.OpaqueTriangles();
        append(&faces, PosedModel(std::string(part.first) + ".3do", part.second, *node));
        expectOnePiece(std::string("the goblin with its ") + part.first, faces);
    }

    const PosedModel base("gturretbase.3do", 2.0f, Orientation());
    ASSERT_NE(base.Node("turret"), nullptr);
    Orientation topFrame;
    topFrame.position = base.Node("turret")->position;
    const PosedModel top("gturrettop.3do", 2.0f, topFrame);
    std::vector<Triangle> turret = base.OpaqueTriangles();
    append(&turret, top);
    expectOnePiece("the turret's base with its top", turret);
    for (const char* wheel : {"wheel01", "wheel02"}) {
        ASSERT_NE(top.Node(wheel), nullptr) << wheel;
        std::vector<Triangle> faces = turret;
        append(&faces, PosedModel("gturretwheel01.3do", 2.0f, *top.Node(wheel)));
        expectOnePiece(std::string("the turret with its ") + wheel, faces);
    }

    const PosedModel mill("mill.3do", 2.0f, Orientation());
    ASSERT_NE(mill.Node("rotorhalter"), nullptr);
    std::vector<Triangle> faces = mill.OpaqueTriangles();
    append(&faces, PosedModel("millwings.3do", 2.0f, *mill.Node("rotorhalter")));
    expectOnePiece("the mill with its wings", faces);
}

// The parts of a figure or a joined model touch one another in space, not only in their outlines: a leg that
// ends below the body is hidden inside it in every outline. What stands on the ground (the stall: its counter
// and its posts are apart, each on the ground) may hold together through the ground.
TEST_F(GeneratedModels, FiguresAndJoinedPartsHoldTogether)
{
    const struct {
        const char* File;
        bool OnTheGround;
    } models[] = {{"zozi.3do", false},    {"witch.3do", false},   {"bigwitch.3do", false}, {"mage.3do", false},
                  {"kobold.3do", false},  {"fee.3do", false},     {"drache1.3do", false},  {"sheep.3do", false},
                  {"wschwein.3do", false}, {"millwings.3do", false}, {"gkey.3do", false},  {"kfc.3do", true}};
    for (const auto& model : models) {
        std::vector<Face> faces;
        for (const Face& face : PosedModel(model.File, 1.0f, Orientation()).Faces())
            if (!face.Glow)
                faces.push_back(face);
        ASSERT_FALSE(faces.empty()) << model.File;
        const std::vector<std::string> groups = Groups(faces, model.OnTheGround);
        std::string text;
        for (const std::string& group : groups)
            text += "\n  " + group;
        EXPECT_EQ(groups.size(), 1u) << model.File << " falls apart into" << text;
    }
}

} // namespace
