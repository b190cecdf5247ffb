// The model recipes and a small mesh builder: each part binds wholly to one bone, every triangle is wound so
// its face normal points away from its part's centre, and texture coordinates fall inside the part's swatch.
#include "tools/ModelGenerator.h"

#include "tools/TextureGenerator.h"

#include <cmath>
#include <functional>
#include <map>

namespace {

constexpr float Pi = 3.14159265f;
// Turns degrees into radians: At and Clip take their angles in degrees, and 90 * Rad is about
// 1.5708.
constexpr float Rad = Pi / 180.0f;
// The texture of material set 0, which every part on the solid material samples through its
// swatch.
const char* const PaletteTexture = "objekte01.bmp";
// The texture of the second material set, which GlowMaterial makes on first use.
const char* const GlowTexture = "magie01.bmp";

struct V3 {
    float x, y, z;
};

V3 operator+(V3 a, V3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}
float Dot(V3 a, V3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Cross(V3 a, V3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A rotation (rows are the images of x, y, z) and a translation.
struct Placement {
    // Each axis is the image of a unit vector, so Apply returns Origin + Right·x + Up·y +
    // Forward·z, and the default placement leaves points where they are.
    V3 Right{1, 0, 0}, Up{0, 1, 0}, Forward{0, 0, 1};
    V3 Origin{0, 0, 0};
    V3 Apply(V3 p) const { return Origin + Right * p.x + Up * p.y + Forward * p.z; }
};

// Turns by yaw (about y), then pitch (about x), then roll (about z), degrees.
Placement At(V3 origin, float yaw = 0, float pitch = 0, float roll = 0)
{
    // The three axes are the unit vectors passed through rotate. Yaw 90 turns Forward (0,0,1) into
    // (1,0,0) and Right into (0,0,-1). Pitch 90 turns Up into (0,0,1), which is why a cylinder
    // made with pitch 90 lies along +z.
    Placement t;
    const float cy = std::cos(yaw * Rad), sy = std::sin(yaw * Rad);
    const float cp = std::cos(pitch * Rad), sp = std::sin(pitch * Rad);
    const float cr = std::cos(roll * Rad), sr = std::sin(roll * Rad);
    // Roll is applied first and yaw last, so a roll turns the part about its own z axis before the
    // yaw swings it round.
    auto rotate = [&](V3 v) {
        V3 a{v.x * cr - v.y * sr, v.x * sr + v.y * cr, v.z};       // roll about z
        V3 b{a.x, a.y * cp - a.z * sp, a.y * sp + a.z * cp};       // pitch about x
        return V3{b.x * cy + b.z * sy, b.y, -b.x * sy + b.z * cy}; // yaw about y
    };
    t.Right = rotate({1, 0, 0});
    t.Up = rotate({0, 1, 0});
    t.Forward = rotate({0, 0, 1});
    t.Origin = origin;
    return t;
}

struct Key {
    float TimeMs;
    float Yaw, Pitch, Roll; // degrees
    V3 Move;                // added to the bone's rest position
};

// Builds one model in W. Use picks the swatch, bone and material. Each shape then calls Begin to
// set the part's centre and extent, and emits triangles through Tri, which winds each one away
// from that centre and maps its texture coordinates from it.
class MeshBuilder {
public:
    ModelWriter W;

    MeshBuilder()
    {
        // Material set 0 is the solid palette material. Its first material gets a grey diffuse of
        // 0.85 and an ambient of 0.55, and Use's default material 0 refers to it.
        ModelWriterMaterialSet solid = ModelWriter::PlainMaterialSet("solid", PaletteTexture);
        ModelWriterMaterial& m = solid.Materials[0][0];
        const float diffuse[4] = {0.85f, 0.85f, 0.85f, 1.0f}, ambient[4] = {0.55f, 0.55f, 0.55f, 1.0f};
        for (int i = 0; i < 4; ++i) {
            m.Diffuse[i] = diffuse[i];
            m.Ambient[i] = ambient[i];
        }
        W.MaterialSets.push_back(solid);
        // Bone 0 is the root at the origin, with no parent. Every later bone gets an index from 1
        // up, and Use's default bone 0 binds parts to this root.
        Bone("root", -1, {0, 0, 0});
    }

    // A second material set: the glowing texture drawn additively, without depth writes and both sides.
    int GlowMaterial()
    {
        // The set is made at most once per builder: glow_ starts at -1 and afterwards keeps the
        // set's index. A model with no glowing part holds only set 0.
        if (glow_ >= 0)
            return glow_;
        ModelWriterMaterialSet set = ModelWriter::PlainMaterialSet("glow", GlowTexture);
        ModelWriterMaterial& m = set.Materials[0][0];
        m.AlphaBlend = 1;
        m.ZWrite = 0;
        m.CullMode = 1;
        for (int i = 0; i < 4; ++i) {
            // Diffuse, ambient and emissive are all 1 in every channel.
            m.Diffuse[i] = 1.0f;
            m.Ambient[i] = 1.0f;
            m.Emissive[i] = 1.0f;
        }
        W.MaterialSets.push_back(set);
        // The returned index is the material number that parts pass to Use; with only set 0 before
        // it, the index is 1.
        glow_ = int(W.MaterialSets.size()) - 1;
        return glow_;
    }

    // Positions are in model space, not relative to the parent. positions_ keeps them at the same
    // index as W.Bones, for Vertex and Clip to read.
    int Bone(const std::string& name, int parent, V3 position)
    {
        ModelWriterBone b;
        b.Name = name;
        b.Position[0] = position.x;
        b.Position[1] = position.y;
        b.Position[2] = position.z;
        b.Parent = parent;
        W.Bones.push_back(b);
        positions_.push_back(position);
        return int(W.Bones.size()) - 1;
    }

    int BoneIndex(const std::string& name) const
    {
        // The first bone with the name wins. A name that is not found gives 0, so a track or part
        // for an unknown name falls on the root bone.
        for (std::size_t i = 0; i < W.Bones.size(); ++i)
            if (W.Bones[i].Name == name)
                return int(i);
        return 0;
    }

    // Parts bind to this bone and use this swatch and material until changed.
    MeshBuilder& Use(int swatch, int bone = 0, int material = 0)
    {
        // Returns the builder itself, so a shape can be called in the same expression.
        swatch_ = swatch;
        bone_ = bone;
        material_ = material;
        return *this;
    }

    // A box of the half-extents around the placement's origin.
    void Box(const Placement& at, V3 half)
    {
        V3 c[8];
        // Corner i takes its x sign from bit 0, its y sign from bit 1 and its z sign from bit 2:
        // corner 0 is (-x,-y,-z) and corner 7 is (+x,+y,+z).
        for (int i = 0; i < 8; ++i)
            c[i] = at.Apply({(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z});
        static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                        {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        // With the placement's origin as the part's centre, Tri turns all six faces outward,
        // whatever the corner order in the table.
        Begin(at.Origin, half);
        for (const auto& f : faces)
            QuadFace(c[f[0]], c[f[1]], c[f[2]], c[f[3]]);
    }

    // A (truncated) cone along the placement's up axis from y 0 to height; bottom radius r0, top radius r1.
    void Cylinder(const Placement& at, float r0, float r1, float height, int segments, bool caps = true)
    {
        // The centre is halfway up the axis, so side faces wind outward, the bottom cap faces down
        // and the top cap faces up. The extent uses the larger of the two radii.
        Begin(at.Apply({0, height * 0.5f, 0}), {std::max(r0, r1), height * 0.5f, std::max(r0, r1)});
        for (int i = 0; i < segments; ++i) {
            // Segment i spans the angles i·2π/segments to (i+1)·2π/segments; the last segment ends
            // at 2π, where the first one starts.
            const float a0 = float(i) * 2 * Pi / float(segments), a1 = float(i + 1) * 2 * Pi / float(segments);
            const V3 b0 = at.Apply({r0 * std::cos(a0), 0, r0 * std::sin(a0)});
            const V3 b1 = at.Apply({r0 * std::cos(a1), 0, r0 * std::sin(a1)});
            const V3 t0 = at.Apply({r1 * std::cos(a0), height, r1 * std::sin(a0)});
            const V3 t1 = at.Apply({r1 * std::cos(a1), height, r1 * std::sin(a1)});
            // With a top radius of about zero, the side narrows to a point as one triangle per
            // segment; t0 and t1 are then the same apex.
            if (r1 > 0.0001f)
                QuadFace(b0, b1, t1, t0);
            else
                Tri(b0, b1, t0);
            // Caps are fans from the axis. With caps false the ends stay open, as on the ghost's
            // tail and the hat band; a pointed top gets no cap.
            if (caps) {
                Tri(at.Apply({0, 0, 0}), b0, b1);
                if (r1 > 0.0001f)
                    Tri(at.Apply({0, height, 0}), t0, t1);
            }
        }
    }

    // An ellipsoid of the radii around the placement's origin.
    void Sphere(const Placement& at, V3 radii, int segments = 8, int rings = 5)
    {
        Begin(at.Origin, radii);
        auto point = [&](int ring, int seg) {
            // Latitude runs from -π/2 at ring 0, the bottom pole, to π/2 at the last ring, the top
            // pole. A seg equal to segments lands on seg 0's point again, which closes each band.
            const float lat = -Pi / 2 + Pi * float(ring) / float(rings);
            const float lon = 2 * Pi * float(seg) / float(segments);
            return at.Apply({radii.x * std::cos(lat) * std::cos(lon), radii.y * std::sin(lat),
                             radii.z * std::cos(lat) * std::sin(lon)});
        };
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < segments; ++s) {
                const V3 a = point(r, s), b = point(r, s + 1), c = point(r + 1, s + 1), d = point(r + 1, s);
                // In the bottom ring a and b are both the pole, and in the top ring c and d are,
                // so those rings get one triangle per segment instead of a quad.
                if (r == 0)
                    Tri(a, c, d);
                else if (r == rings - 1)
                    Tri(a, b, c);
                else
                    QuadFace(a, b, c, d);
            }
    }

    // A three-sided prism along the placement's forward axis from -halfDepth to halfDepth: each end is the
    // triangle with its base from -halfWidth to halfWidth on the placement's origin and its apex at height.
    void Prism(const Placement& at, float halfWidth, float height, float halfDepth)
    {
        // The centre is at a third of the height, the centroid of the end triangle, so all five
        // faces wind outward.
        Begin(at.Apply({0, height / 3, 0}), {halfWidth, height * 0.5f, halfDepth});
        V3 c[6];
        for (int end = 0; end < 2; ++end) {
            const float z = end ? halfDepth : -halfDepth;
            c[end * 3] = at.Apply({-halfWidth, 0, z});
            c[end * 3 + 1] = at.Apply({halfWidth, 0, z});
            c[end * 3 + 2] = at.Apply({0, height, z});
        }
        Tri(c[0], c[1], c[2]);
        Tri(c[3], c[4], c[5]);
        // Side i joins edge i→i+1 of the near end to the same edge of the far end.
        for (int i = 0; i < 3; ++i)
            QuadFace(c[i], c[(i + 1) % 3], c[3 + (i + 1) % 3], c[3 + i]);
    }

    // A flat quad seen from both sides (wings, sails, paper), corners in order around it.
    void Sheet(const Placement& at, V3 a, V3 b, V3 c, V3 d)
    {
        const V3 pa = at.Apply(a), pb = at.Apply(b), pc = at.Apply(c), pd = at.Apply(d);
        // n is normal to the sheet. The quad is added twice, wound against centres on either side
        // of it (mid - n, then mid + n), so the two copies face opposite ways.
        const V3 n = Cross(pb - pa, pc - pa);
        const V3 mid = (pa + pb + pc + pd) * 0.25f;
        // The extent is the span from corner a to corner c in the placement's own coordinates,
        // plus 0.01 so that a flat sheet has no zero extent.
        Begin(mid, {std::fabs(a.x - c.x) + 0.01f, std::fabs(a.y - c.y) + 0.01f, std::fabs(a.z - c.z) + 0.01f});
        centre_ = mid - n;
        QuadFace(pa, pb, pc, pd);
        centre_ = mid + n;
        QuadFace(pa, pb, pc, pd);
    }

    // A clip: for each bone a list of keys; times in milliseconds at the default 3.6 ticks per millisecond.
    void Clip(const std::string& name, float lengthMs, const std::map<std::string, std::vector<Key>>& tracks)
    {
        ModelWriterClip clip;
        clip.Name = name;
        // At 3.6 ticks per millisecond, a 1200 ms clip ends at tick 4320.
        clip.TimeScale = 3.6f;
        clip.LastKeyTime = std::uint32_t(lengthMs * 3.6f);
        // Tracks follow the map's order, which is sorted by bone name.
        for (const auto& entry : tracks) {
            const int bone = BoneIndex(entry.first);
            const int parent = W.Bones[std::size_t(bone)].Parent;
            // Keys place a bone relative to its parent. A figure of height 2.2 has its head at (0,
            // 1.584, 0) and its body bone at (0, 0.11, 0), so the head's keys start from (0,
            // 1.474, 0).
            const V3 rest =
                positions_[std::size_t(bone)] - (parent >= 0 ? positions_[std::size_t(parent)] : V3{0, 0, 0});
            ModelWriterTrack track;
            track.BoneName = entry.first;
            for (const Key& k : entry.second) {
                // The rotation is built by At around the rest offset shifted by the key's Move.
                const Placement p = At(rest + k.Move, k.Yaw, k.Pitch, k.Roll);
                ModelWriterKey key;
                // The axes are written in the order forward, up, right, then position.
                const V3 axes[4] = {p.Forward, p.Up, p.Right, p.Origin};
                float* out[4] = {key.Forward, key.Up, key.Right, key.Position};
                for (int i = 0; i < 4; ++i) {
                    out[i][0] = axes[i].x;
                    out[i][1] = axes[i].y;
                    out[i][2] = axes[i].z;
                }
                key.Time = std::uint32_t(k.TimeMs * 3.6f);
                track.Keys.push_back(key);
            }
            clip.Tracks.push_back(track);
        }
        W.Clips.push_back(clip);
    }

private:
    void Begin(V3 centre, V3 extent)
    {
        centre_ = centre;
        // Extents are kept at 0.001 or more, so the divisions in Vertex never divide by zero.
        extent_ = {std::max(extent.x, 0.001f), std::max(extent.y, 0.001f), std::max(extent.z, 0.001f)};
        // Fetches the swatch's centre (cu_, cv_) and its half-size in the texture.
        TextureGenerator::SwatchUv(swatch_, &cu_, &cv_, &half_);
    }

    int Vertex(V3 p)
    {
        // Planar mapping into the swatch: x and z across, y down.
        const V3 d = p - centre_;
        auto clamp1 = [](float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); };
        // u mixes x and z and is clamped to the swatch. A point at (extent_.x, 0, 0) from the
        // centre lands extent_.x/(extent_.x + extent_.z) of the half-width to the right of cu_.
        const float u = cu_ + half_ * clamp1((d.x + d.z) / (extent_.x + extent_.z));
        // The minus gives higher points a smaller v, so the top of a part maps to the swatch's
        // upper edge, cv_ - half_.
        const float v = cv_ - half_ * clamp1(d.y / extent_.y);
        ModelWriterVertex vertex = ModelWriter::MakeVertex(p.x, p.y, p.z, u, v);
        const V3 bonePos = positions_[std::size_t(bone_)];
        // Each vertex hangs wholly on the current bone with weight 100, and stores its offset from
        // that bone's position.
        ModelWriter::SetInfluence(vertex, 0, bone_, 100, p.x - bonePos.x, p.y - bonePos.y, p.z - bonePos.z);
        // Vertices are not shared: each triangle adds three new ones.
        W.Vertices.push_back(vertex);
        return int(W.Vertices.size()) - 1;
    }

    void Tri(V3 a, V3 b, V3 c)
    {
        V3 n = Cross(b - a, c - a);
        // Triangles of about zero area are dropped, such as those at a cone's apex or at a sheet's
        // doubled corner.
        if (Dot(n, n) < 1e-12f)
            return;
        const V3 mid = (a + b + c) * (1.0f / 3.0f);
        // When the normal points back toward the part's centre, swapping b and c reverses the
        // winding, so the face looks away from the centre.
        if (Dot(n, mid - centre_) < 0.0f)
            std::swap(b, c);
        ModelWriterFace face;
        face.Vertices[0] = Vertex(a);
        face.Vertices[1] = Vertex(b);
        face.Vertices[2] = Vertex(c);
        face.Material = material_;
        W.Faces.push_back(face);
    }

    void QuadFace(V3 a, V3 b, V3 c, V3 d)
    {
        // The quad is split along the a–c diagonal.
        Tri(a, b, c);
        Tri(a, c, d);
    }

    // Absolute bone positions, index for index with W.Bones.
    std::vector<V3> positions_;
    // The state that Use sets; glow_ stays -1 until GlowMaterial makes the set.
    int swatch_ = 0, bone_ = 0, material_ = 0, glow_ = -1;
    V3 centre_{0, 0, 0}, extent_{1, 1, 1};
    // The current swatch's texture centre and half-size, set by Begin.
    float cu_ = 0, cv_ = 0, half_ = 0;
};

// Keys of a looping swing about one axis: n keys over the length, sine-shaped, back at the start at the end.
std::vector<Key> Swing(float lengthMs, char axis, float degrees, float phase = 0.0f, V3 bob = {0, 0, 0}, int n = 8)
{
    std::vector<Key> keys;
    // Makes n + 1 keys for t from 0 to 1. The first and last keys give sin(phase) and sin(2π +
    // phase), the same pose, so the loop closes. With n 8 and 1200 ms the keys are 150 ms apart,
    // and with phase 0 the full angle comes at 300 ms.
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / float(n);
        const float s = std::sin(2 * Pi * t + phase);
        Key k{lengthMs * t, 0, 0, 0, bob * std::sin(2 * Pi * t + phase)};
        (axis == 'y' ? k.Yaw : (axis == 'x' ? k.Pitch : k.Roll)) = degrees * s;
        keys.push_back(k);
    }
    return keys;
}

// A one-shot move: from rest to the pose and back.
std::vector<Key> Pulse(float lengthMs, float yaw, float pitch, float roll, V3 move = {0, 0, 0})
{
    // Rest at 0, the full pose at half the length, and rest again at the end: Pulse(500, 0, 20, 0)
    // pitches by 20 degrees at 250 ms.
    return {{0, 0, 0, 0, {0, 0, 0}}, {lengthMs * 0.5f, yaw, pitch, roll, move}, {lengthMs, 0, 0, 0, {0, 0, 0}}};
}

// ---- humanoid figures -----------------------------------------------------------------------------------

struct FigureLook {
    // Swatch numbers for the robe, skin, hat and hair. Height scales every size and position in
    // Figure.
    int Robe = Swatch::Cloth, Skin = Swatch::Skin, Hat = Swatch::DarkCloth, Hair = Swatch::Hair;
    float Height = 1.4f;
    float BroomSize = 0.0f;    // the broom's own scale; 0 keeps it at the figure's height
    float StrawWidth = 0.12f;  // radius of the straw bundle, in broom sizes
    // With PointedHat false, Figure draws a hair cap instead of the hat.
    bool PointedHat = true, Beard = false, Broom = false;
};

// A robed figure: body cone, head, arms and optionally a hat, beard and broom. Bones: root, body, head,
// arml, armr (and broom).
void Figure(MeshBuilder& m, const FigureLook& look)
{
    // Every size and position below is a fraction of h, so a figure of height 1 shows the recipe's
    // proportions in units.
    const float h = look.Height;
    // The head and both arms hang on the body bone. The broom bone further down hangs on the root,
    // so the body's keys do not move the broom; it needs tracks of its own.
    const int body = m.Bone("body", 0, {0, h * 0.05f, 0});
    const int head = m.Bone("head", body, {0, h * 0.72f, 0});
    const int arml = m.Bone("arml", body, {-h * 0.14f, h * 0.62f, 0});
    const int armr = m.Bone("armr", body, {h * 0.14f, h * 0.62f, 0});
    m.Use(look.Robe, body).Cylinder(At({0, h * 0.05f, 0}), h * 0.22f, h * 0.1f, h * 0.62f, 8);
    m.Use(look.Skin, head).Sphere(At({0, h * 0.8f, 0}), {h * 0.11f, h * 0.12f, h * 0.11f}, 8, 5);
    // The neck joins the head to the robe: it starts inside the robe's top and ends inside the head.
    m.Use(look.Skin, head).Cylinder(At({0, h * 0.64f, 0}), h * 0.05f, h * 0.05f, h * 0.08f, 6);
    m.Use(look.Skin, head).Sphere(At({0, h * 0.79f, h * 0.11f}), {h * 0.025f, h * 0.03f, h * 0.04f}, 5, 3);
    m.Use(Swatch::Black, head)
        .Sphere(At({-h * 0.045f, h * 0.83f, h * 0.095f}), {h * 0.018f, h * 0.018f, h * 0.018f}, 4, 3);
    m.Use(Swatch::Black, head)
        .Sphere(At({h * 0.045f, h * 0.83f, h * 0.095f}), {h * 0.018f, h * 0.018f, h * 0.018f}, 4, 3);
    if (look.PointedHat) {
        m.Use(look.Hat, head).Cylinder(At({0, h * 0.88f, 0}), h * 0.2f, h * 0.19f, h * 0.02f, 10);
        // Pitch -10 tips the cone's point back toward -z. Its top radius of 0 closes it to a point
        // 0.3h above the brim.
        m.Use(look.Hat, head).Cylinder(At({0, h * 0.9f, 0}, 0, -10), h * 0.1f, 0.0f, h * 0.3f, 8);
    } else {
        m.Use(look.Hair, head).Sphere(At({0, h * 0.86f, -h * 0.02f}), {h * 0.12f, h * 0.07f, h * 0.12f}, 8, 4);
    }
    if (look.Beard)
        m.Use(Swatch::White, head).Cylinder(At({0, h * 0.76f, h * 0.06f}, 0, 180), h * 0.08f, 0.0f, h * 0.25f, 6);
    // Roll 150 turns the up axis to (-0.5, -0.866, 0). The left sleeve runs 0.3h down and outward
    // from the shoulder to about (-0.29h, 0.36h), near the hand at (-0.27h, 0.38h); the right
    // sleeve mirrors it with -150.
    m.Use(look.Robe, arml).Cylinder(At({-h * 0.14f, h * 0.62f, 0}, 0, 0, 150), h * 0.05f, h * 0.04f, h * 0.3f, 6);
    m.Use(look.Robe, armr).Cylinder(At({h * 0.14f, h * 0.62f, 0}, 0, 0, -150), h * 0.05f, h * 0.04f, h * 0.3f, 6);
    m.Use(look.Skin, arml).Sphere(At({-h * 0.27f, h * 0.38f, 0}), {h * 0.04f, h * 0.04f, h * 0.04f}, 5, 3);
    m.Use(look.Skin, armr).Sphere(At({h * 0.27f, h * 0.38f, 0}), {h * 0.04f, h * 0.04f, h * 0.04f}, 5, 3);
    if (look.Broom) {
        // For Zozi b is 5.6. Laid along +z by pitch 90, the stick runs from z -3.92 to 3.36 and
        // the straw from -5.32 to -3.64.
        const float b = look.BroomSize > 0.0f ? look.BroomSize : h;
        const int broom = m.Bone("broom", 0, {0, h * 0.2f, 0});
        m.Use(Swatch::Broom, broom).Cylinder(At({0, h * 0.2f, -b * 0.7f}, 0, 90), b * 0.025f, b * 0.025f, b * 1.3f, 5);
        const float straw = b * look.StrawWidth;
        m.Use(Swatch::Straw, broom).Cylinder(At({0, h * 0.2f, -b * 0.95f}, 0, 90), straw, straw * 0.25f, b * 0.3f, 8);
    }
}

void Zozi(MeshBuilder& m)
{
    // The follow camera sits 0.6 above the avatar's origin and looks at that height: the rider (drawn at a
    // quarter of its size) stays below the line of sight, so the crosshair and the shots leaving the broom
    // are not hidden behind its back. The broom keeps the length of the avatar's 0.9 collision radius.
    FigureLook look;
    look.Height = 2.2f;
    look.BroomSize = 5.6f;
    look.StrawWidth = 0.07f;  // a slimmer bundle, which the camera looks past in flight
    look.Robe = Swatch::Blue;
    look.Hat = Swatch::Blue;
    look.PointedHat = true;
    look.Broom = true;
    Figure(m, look);
    // Clip lengths in milliseconds for the flying loops.
    const float slow = 1200, fast = 600;
    m.Clip("zozi-langsamfliegen", slow,
           {{"body", Swing(slow, 'x', 4, 0, {0, 0.1f, 0})},
            {"arml", Swing(slow, 'z', 6)},
            {"armr", Swing(slow, 'z', -6)},
            {"broom", Swing(slow, 'x', 3, 0, {0, 0.1f, 0})}});
    m.Clip("louiboost", fast,
           {{"body", Swing(fast, 'x', 10, 0, {0, 0.05f, 0})},
            {"arml", Swing(fast, 'z', 15)},
            {"armr", Swing(fast, 'z', -15)},
            {"broom", Swing(fast, 'x', 6)}});
    // The head turns 20 degrees to either side about y.
    m.Clip("zozi-sitzen", 2000, {{"body", Swing(2000, 'x', 2, 0, {0, 0.05f, 0})}, {"head", Swing(2000, 'y', 20)}});
    m.Clip("zozi-speedup", 500, {{"body", Pulse(500, 0, 20, 0)}, {"broom", Pulse(500, 0, 10, 0)}});
    m.Clip("zozi-speeddown", 500, {{"body", Pulse(500, 0, -15, 0)}, {"broom", Pulse(500, 0, -8, 0)}});
    // At 350 ms the body lifts 0.4 and pitches 15 degrees while both arms roll 40 degrees outward.
    m.Clip("zozi-starten", 700,
           {{"body", Pulse(700, 0, 15, 0, {0, 0.4f, 0})},
            {"arml", Pulse(700, 0, 0, 40)},
            {"armr", Pulse(700, 0, 0, -40)}});
    m.Clip("zozi-anhalten", 700, {{"body", Pulse(700, 0, -20, 0, {0, -0.2f, 0})}, {"broom", Pulse(700, 0, -15, 0)}});
}

void Mage(MeshBuilder& m)
{
    FigureLook look;
    look.Height = 1.5f;
    look.Robe = Swatch::Purple;
    look.Hat = Swatch::Purple;
    look.Beard = true;
    Figure(m, look);
    // The staff stands beside the robe's hem, in the right hand.
    const int staff = m.Bone("staff", 0, {0.35f, 0.7f, 0});
    // The staff runs from the ground to 1.6 at x 0.35, and the glowing orb sits just above its
    // top.
    m.Use(Swatch::DarkWood, staff).Cylinder(At({0.35f, 0, 0}), 0.025f, 0.02f, 1.6f, 5);
    m.Use(Swatch::Glow, staff, m.GlowMaterial()).Sphere(At({0.35f, 1.65f, 0}), {0.09f, 0.09f, 0.09f}, 6, 4);
    m.Clip("magesleep", 3000, {{"head", Swing(3000, 'x', 8, 0)}, {"body", Swing(3000, 'x', 2, 0, {0, -0.01f, 0})}});
}

void Witch(MeshBuilder& m, bool master)
{
    FigureLook look;
    look.Height = 1.3f;
    look.Robe = master ? Swatch::Purple : Swatch::DarkCloth;
    look.Hat = master ? Swatch::Purple : Swatch::Black;
    look.Skin = Swatch::Green;
    look.Broom = true;
    Figure(m, look);
    // Only the master gets the glowing orb, bound to its head bone.
    if (master)
        m.Use(Swatch::Glow, m.BoneIndex("head"), m.GlowMaterial())
            .Sphere(At({0, 1.55f, 0}), {0.08f, 0.08f, 0.08f}, 6, 4);
    // The master's loop is slower, 1400 ms against 1000. The head's swing below runs 1 radian out
    // of phase with the rest.
    const float t = master ? 1400.0f : 1000.0f;
    m.Clip(master ? "uberwitch" : "witchanim", t,
           {{"body", Swing(t, 'z', 5, 0, {0, 0.05f, 0})},
            {"broom", Swing(t, 'z', 5, 0, {0, 0.05f, 0})},
            {"arml", Swing(t, 'x', 25)},
            {"armr", Swing(t, 'x', -25)},
            {"head", Swing(t, 'y', 15, 1.0f)}});
}

// ---- creatures ----------------------------------------------------------------------------------------------

void Pumpkin(MeshBuilder& m)
{
    // The six ribs are one ellipsoid yawed in 30-degree steps from 0 to 150 degrees; since it is
    // symmetric under a half turn, this goes once round.
    const int body = m.Bone("body", 0, {0, 0.5f, 0});
    // Neighbouring ribs would meet at the top and the bottom in nearly one plane: every second one is a hair
    // lower.
    for (int i = 0; i < 6; ++i)
        m.Use(Swatch::Pumpkin, body)
            .Sphere(At({0, 0.5f, 0}, float(i) * 30.0f), {0.55f, i % 2 ? 0.44f : 0.45f, 0.3f}, 8, 5);
    m.Use(Swatch::PumpkinStem, body).Cylinder(At({0, 0.9f, 0}, 0, 0, 10), 0.07f, 0.04f, 0.25f, 5);
    // The third and fourth corners are equal, so each eye is one triangle: Tri drops the second,
    // zero-area half.
    m.Use(Swatch::Fire, body, m.GlowMaterial())
        .Sheet(At({0, 0.6f, 0.5f}), {-0.3f, 0.05f, 0}, {-0.1f, 0.05f, 0}, {-0.2f, 0.22f, 0}, {-0.2f, 0.22f, 0});
    m.Use(Swatch::Fire, body, m.GlowMaterial())
        .Sheet(At({0, 0.6f, 0.5f}), {0.1f, 0.05f, 0}, {0.3f, 0.05f, 0}, {0.2f, 0.22f, 0}, {0.2f, 0.22f, 0});
    // The mouth is a full four-corner quad, wider at the top than at the bottom.
    m.Use(Swatch::Fire, body, m.GlowMaterial())
        .Sheet(At({0, 0.35f, 0.5f}), {-0.25f, 0.1f, 0}, {0.25f, 0.1f, 0}, {0.15f, -0.05f, 0}, {-0.15f, -0.05f, 0});
}

void Ghost(MeshBuilder& m)
{
    // The body and tail use the glow material; the eyes use the solid one.
    const int glow = m.GlowMaterial();
    const int body = m.Bone("body", 0, {0, 1.0f, 0});
    const int tail = m.Bone("tail", body, {0, 0.3f, 0});
    m.Use(Swatch::Ghost, body, glow).Sphere(At({0, 1.3f, 0}), {0.5f, 0.55f, 0.5f}, 8, 5);
    // Pitch 180 hangs the open-ended tail cone down from 1.2 to 0.1, narrowing to 0.05.
    m.Use(Swatch::Ghost, tail, glow).Cylinder(At({0, 1.2f, 0}, 0, 180), 0.5f, 0.05f, 1.1f, 8, false);
    m.Use(Swatch::Black, body).Sphere(At({-0.17f, 1.4f, 0.42f}), {0.08f, 0.11f, 0.05f}, 5, 3);
    m.Use(Swatch::Black, body).Sphere(At({0.17f, 1.4f, 0.42f}), {0.08f, 0.11f, 0.05f}, 5, 3);
    // The tail's swing is shifted 1.2 radians from the body's.
    m.Clip("geistfliegen", 1600,
           {{"body", Swing(1600, 'z', 6, 0, {0, 0.15f, 0})}, {"tail", Swing(1600, 'z', 20, 1.2f)}});
}

void Skull(MeshBuilder& m)
{
    const int head = m.Bone("head", 0, {0, 0.4f, 0});
    // The jaw is a child of the head, so its track is relative to the head.
    const int jaw = m.Bone("jaw", head, {0, 0.25f, -0.05f});
    m.Use(Swatch::Bone, head).Sphere(At({0, 0.45f, 0}), {0.32f, 0.3f, 0.34f}, 8, 5);
    m.Use(Swatch::Black, head).Sphere(At({-0.13f, 0.45f, 0.27f}), {0.08f, 0.08f, 0.06f}, 5, 3);
    m.Use(Swatch::Black, head).Sphere(At({0.13f, 0.45f, 0.27f}), {0.08f, 0.08f, 0.06f}, 5, 3);
    m.Use(Swatch::Bone, jaw).Box(At({0, 0.18f, 0.12f}), {0.2f, 0.06f, 0.16f});
    // A glowing sphere sits behind the face, at z -0.2.
    m.Use(Swatch::Fire, head, m.GlowMaterial()).Sphere(At({0, 0.45f, -0.2f}), {0.25f, 0.25f, 0.25f}, 6, 4);
    // The jaw opens 30 degrees at 250 ms.
    m.Clip("totenkoppbeissen", 500, {{"jaw", Pulse(500, 0, 30, 0)}});
}

void FlyingGoblin(MeshBuilder& m)
{
    const int body = m.Bone("body", 0, {0, 0.4f, 0});
    // These two bones carry no faces in this model. One marks a point 1.0 up; the other marks a
    // point 0.5 up and 0.25 behind.
    m.Bone("grotor", body, {0, 1.0f, 0});
    // The key's shaft starts just inside the body's back.
    m.Bone("gkey", body, {0, 0.5f, -0.25f});
    m.Use(Swatch::Green, body).Sphere(At({0, 0.45f, 0}), {0.3f, 0.35f, 0.28f}, 8, 5);
    m.Use(Swatch::Green, body).Sphere(At({0, 0.85f, 0.05f}), {0.2f, 0.18f, 0.2f}, 8, 4);
    // The ears are cones rolled ±70 degrees, so their points stand out sideways.
    m.Use(Swatch::Green, body).Cylinder(At({-0.18f, 0.9f, 0}, 0, 0, 70), 0.06f, 0.0f, 0.25f, 4);
    m.Use(Swatch::Green, body).Cylinder(At({0.18f, 0.9f, 0}, 0, 0, -70), 0.06f, 0.0f, 0.25f, 4);
    m.Use(Swatch::Yellow, body).Sphere(At({-0.07f, 0.9f, 0.18f}), {0.04f, 0.04f, 0.03f}, 4, 3);
    m.Use(Swatch::Yellow, body).Sphere(At({0.07f, 0.9f, 0.18f}), {0.04f, 0.04f, 0.03f}, 4, 3);
    m.Use(Swatch::Iron, body).Cylinder(At({0, 0.98f, 0}), 0.03f, 0.03f, 0.1f, 4);
    m.Use(Swatch::Iron, body).Cylinder(At({0.25f, 0.45f, 0.1f}, 0, 90), 0.05f, 0.05f, 0.35f, 5);
}

void Rotor(MeshBuilder& m)
{
    // All the rotor's parts bind to the root bone, Use's default.
    m.Use(Swatch::Metal).Cylinder(At({0, 0, 0}), 0.04f, 0.04f, 0.06f, 5);
    // Each blade is 0.6 long.
    m.Use(Swatch::Metal).Box(At({0, 0.04f, 0}), {0.3f, 0.01f, 0.04f});
    // The second blade lies a little lower, so where the blades cross their faces do not share one plane.
    m.Use(Swatch::Metal).Box(At({0, 0.035f, 0}, 90), {0.3f, 0.01f, 0.04f});
}

void GoblinKey(MeshBuilder& m)
{
    // Pitch -90 points the shaft along -z, from the origin to -0.13; the bow's box is centred at
    // -0.14, just beyond it.
    m.Use(Swatch::Gold).Cylinder(At({0, 0, 0}, 0, -90), 0.02f, 0.02f, 0.13f, 4);
    m.Use(Swatch::Gold).Box(At({0, 0, -0.14f}), {0.12f, 0.05f, 0.015f});
}

void TurretBase(MeshBuilder& m)
{
    // The bone sits at 0.55, the plate's top face (0.52 + 0.03).
    m.Bone("turret", 0, {0, 0.55f, 0});
    m.Use(Swatch::DarkWood).Box(At({0, 0.3f, 0}), {0.55f, 0.22f, 0.7f});
    m.Use(Swatch::Iron).Box(At({0, 0.52f, 0}), {0.3f, 0.03f, 0.3f});
}

void TurretTop(MeshBuilder& m)
{
    // These wheel bones carry no faces in this model.
    m.Bone("wheel01", 0, {-0.6f, -0.2f, 0});
    m.Bone("wheel02", 0, {0.6f, -0.2f, 0});
    m.Use(Swatch::Wood).Box(At({0, 0.12f, 0}), {0.42f, 0.12f, 0.45f});
    // Pitch 80 tilts the barrel's axis to (0, 0.174, 0.985). From (0, 0.3, -0.2), its 1.1 length
    // ends near (0, 0.49, 0.88), where the black muzzle disc starts.
    m.Use(Swatch::Iron).Cylinder(At({0, 0.3f, -0.2f}, 0, 80), 0.16f, 0.12f, 1.1f, 8);
    m.Use(Swatch::Black).Cylinder(At({0, 0.49f, 0.88f}, 0, 80), 0.08f, 0.08f, 0.02f, 6);
}

void Wheel(MeshBuilder& m)
{
    // Roll -90 lays the axis along +x, so the wheel spans x -0.05 to 0.05 and the hub -0.07 to
    // 0.07; the hub stands out on both faces.
    m.Use(Swatch::DarkWood).Cylinder(At({-0.05f, 0, 0}, 0, 0, -90), 0.35f, 0.35f, 0.1f, 10);
    m.Use(Swatch::Iron).Cylinder(At({-0.07f, 0, 0}, 0, 0, -90), 0.08f, 0.08f, 0.14f, 6);
}

void Leprechaun(MeshBuilder& m)
{
    FigureLook look;
    look.Height = 1.0f;
    look.Robe = Swatch::DarkGreen;
    look.Hat = Swatch::Green;
    look.Beard = true;
    look.PointedHat = false;
    Figure(m, look);
    // The top hat goes on the head bone, over the hair cap that Figure drew because PointedHat is
    // false.
    const int head = m.BoneIndex("head");
    m.Use(Swatch::Green, head).Cylinder(At({0, 0.88f, 0}), 0.16f, 0.16f, 0.02f, 8);
    m.Use(Swatch::Green, head).Cylinder(At({0, 0.9f, 0}), 0.09f, 0.09f, 0.2f, 8);
    // The band is a little wider than the crown (0.095 against 0.09) and has open ends.
    m.Use(Swatch::Gold, head).Cylinder(At({0, 0.92f, 0}), 0.095f, 0.095f, 0.03f, 8, false);
    // The leg bones hang on the root, not on the body.
    const int legl = m.Bone("legl", 0, {-0.08f, 0.1f, 0});
    const int legr = m.Bone("legr", 0, {0.08f, 0.1f, 0});
    m.Use(Swatch::Black, legl).Box(At({-0.08f, 0.04f, 0.04f}), {0.05f, 0.04f, 0.08f});
    m.Use(Swatch::Black, legr).Box(At({0.08f, 0.04f, 0.04f}), {0.05f, 0.04f, 0.08f});
    // Left and right legs swing in opposite senses, and each arm swings against its leg.
    m.Clip("leprorun", 500,
           {{"legl", Swing(500, 'x', 35)},
            {"legr", Swing(500, 'x', -35)},
            {"arml", Swing(500, 'x', -30)},
            {"armr", Swing(500, 'x', 30)},
            {"body", Swing(500, 'z', 4, 0, {0, 0.03f, 0})}});
    // Both arms pitch -120 degrees at 400 ms.
    m.Clip("leporcast", 800, {{"armr", Pulse(800, 0, -120, 0)}, {"arml", Pulse(800, 0, -120, 0)}});
}

void Dragon(MeshBuilder& m)
{
    const int body = m.Bone("body", 0, {0, 6, 0});
    const int neck = m.Bone("neck", body, {0, 7, 8});
    // The head bone, named bone15, hangs on the neck, which hangs on the body.
    const int head = m.Bone("bone15", neck, {0, 9, 15});
    const int wingl = m.Bone("wingl", body, {-3, 8, 1});
    const int wingr = m.Bone("wingr", body, {3, 8, 1});
    const int tail = m.Bone("tail", body, {0, 6, -7});
    m.Use(Swatch::Red, body).Sphere(At({0, 6, 0}), {3.2f, 3, 8}, 10, 6);
    // The belly reaches a little below the body, so the underside shows it alone.
    m.Use(Swatch::Orange, body).Sphere(At({0, 4.45f, 0.5f}), {2.4f, 1.6f, 6.5f}, 8, 4);
    // Pitch 60 tilts the neck forward and up from (0, 7, 6).
    m.Use(Swatch::Red, neck).Cylinder(At({0, 7, 6}, 0, 60), 1.4f, 0.9f, 9, 8);
    m.Use(Swatch::Red, head).Box(At({0, 9.5f, 15.5f}), {1.4f, 1.1f, 2.6f});
    m.Use(Swatch::Yellow, head).Sphere(At({-0.9f, 10.5f, 15.5f}), {0.35f, 0.35f, 0.35f}, 5, 3);
    m.Use(Swatch::Yellow, head).Sphere(At({0.9f, 10.5f, 15.5f}), {0.35f, 0.35f, 0.35f}, 5, 3);
    m.Use(Swatch::Bone, head).Cylinder(At({-0.8f, 10.5f, 14}, 0, -60), 0.3f, 0, 2.0f, 4);
    m.Use(Swatch::Bone, head).Cylinder(At({0.8f, 10.5f, 14}, 0, -60), 0.3f, 0, 2.0f, 4);
    // Pitch -95 turns the tail's axis to about (0, -0.087, -0.996), so it runs 12 units back and
    // slightly down to a point.
    m.Use(Swatch::Red, tail).Cylinder(At({0, 6, -6}, 0, -95), 1.6f, 0.1f, 12, 8);
    // The wings' roots lie inside the body, also while they beat.
    m.Use(Swatch::DarkCloth, wingl).Sheet(At({0, 0, 0}), {-1.5f, 7, 4}, {-16, 10, 2}, {-13, 8, -6}, {-1.5f, 7, -4});
    m.Use(Swatch::DarkCloth, wingr).Sheet(At({0, 0, 0}), {1.5f, 7, 4}, {16, 10, 2}, {13, 8, -6}, {1.5f, 7, -4});
    // Four legs are bound to the body bone at x ±2 and z ±4. Each stands from 0.5 to 4.0 and is
    // wider at the top.
    for (int i = 0; i < 4; ++i) {
        const float x = (i % 2 == 0) ? -2.0f : 2.0f, z = (i < 2) ? 4.0f : -4.0f;
        m.Use(Swatch::Red, body).Cylinder(At({x, 0.5f, z}), 0.7f, 0.9f, 3.5f, 6);
    }
    // The wings beat as mirror images, ±35 degrees about z.
    m.Clip("drachefliegen", 1500,
           {{"wingl", Swing(1500, 'z', -35)},
            {"wingr", Swing(1500, 'z', 35)},
            {"tail", Swing(1500, 'y', 12, 1.0f)},
            {"body", Swing(1500, 'x', 3, 0, {0, 0.6f, 0})}});
    m.Clip("drachefeuern3", 1200, {{"neck", Pulse(1200, 0, -20, 0)}, {"bone15", Pulse(1200, 0, 25, 0)}});
}

// Sheep and boar share a four-legged body; bone07 is the node the hurt smoke rises from.
void Quadruped(MeshBuilder& m, bool sheep)
{
    // The sheep is scaled by 0.4 and the boar by 3.0; every measurement below is multiplied by s.
    const float s = sheep ? 0.4f : 3.0f;
    const int body = m.Bone("body", 0, {0, 0.55f * s, 0});
    const int head = m.Bone("bone07", body, {0, 0.7f * s, 0.55f * s});
    int legs[4];
    for (int i = 0; i < 4; ++i) {
        // Even i is on the left (x -0.2s) and i < 2 at the front (z +0.3s): leg1 is front left,
        // leg2 front right, leg3 back left and leg4 back right.
        const float x = (i % 2 == 0) ? -0.2f : 0.2f, z = (i < 2) ? 0.3f : -0.3f;
        legs[i] = m.Bone("leg" + std::to_string(i + 1), body, {x * s, 0.4f * s, z * s});
        m.Use(sheep ? Swatch::Black : Swatch::DarkWood, legs[i])
            .Cylinder(At({x * s, 0, z * s}), 0.06f * s, 0.07f * s, (sheep ? 0.4f : 0.52f) * s, 5);
    }
    if (sheep) {
        // Six wool balls in three rows: i/2 gives z -0.25s, 0 and 0.25s, alternating left and
        // right.
        for (int i = 0; i < 6; ++i)
            m.Use(Swatch::Wool, body)
                .Sphere(At({(i % 2 == 0 ? -0.1f : 0.1f) * s, 0.5f * s, (-0.25f + 0.25f * float(i / 2)) * s}),
                        {0.22f * s, 0.2f * s, 0.22f * s}, 7, 4);
        m.Use(Swatch::Black, head).Sphere(At({0, 0.62f * s, 0.5f * s}), {0.11f * s, 0.12f * s, 0.17f * s}, 6, 4);
        m.Use(Swatch::Black, head)
            .Box(At({-0.13f * s, 0.66f * s, 0.52f * s}, 0, 0, 30), {0.07f * s, 0.02f * s, 0.04f * s});
        m.Use(Swatch::Black, head)
            .Box(At({0.13f * s, 0.66f * s, 0.52f * s}, 0, 0, -30), {0.07f * s, 0.02f * s, 0.04f * s});
    } else {
        m.Use(Swatch::Brown, body).Sphere(At({0, 0.6f * s, 0}), {0.28f * s, 0.26f * s, 0.48f * s}, 8, 5);
        m.Use(Swatch::Brown, head).Sphere(At({0, 0.62f * s, 0.55f * s}), {0.16f * s, 0.16f * s, 0.2f * s}, 7, 4);
        m.Use(Swatch::Pink, head).Cylinder(At({0, 0.58f * s, 0.68f * s}, 0, 90), 0.07f * s, 0.06f * s, 0.1f * s, 6);
        m.Use(Swatch::Bone, head).Cylinder(At({-0.07f * s, 0.56f * s, 0.72f * s}, 0, 0, 20), 0.02f * s, 0, 0.1f * s, 4);
        m.Use(Swatch::Bone, head).Cylinder(At({0.07f * s, 0.56f * s, 0.72f * s}, 0, 0, -20), 0.02f * s, 0, 0.1f * s, 4);
        // The ears stand on the head, their bases a little inside it.
        m.Use(Swatch::DarkWood, head)
            .Cylinder(At({-0.1f * s, 0.72f * s, 0.5f * s}, 0, 0, 30), 0.05f * s, 0, 0.12f * s, 4);
        m.Use(Swatch::DarkWood, head)
            .Cylinder(At({0.1f * s, 0.72f * s, 0.5f * s}, 0, 0, -30), 0.05f * s, 0, 0.12f * s, 4);
    }
    // Diagonal pairs move together: leg1 (front left) with leg4 (back right), and leg2 with leg3.
    auto walk = [&](float t, float deg) {
        return std::map<std::string, std::vector<Key>>{{"leg1", Swing(t, 'x', deg)},
                                                       {"leg2", Swing(t, 'x', -deg)},
                                                       {"leg3", Swing(t, 'x', -deg)},
                                                       {"leg4", Swing(t, 'x', deg)},
                                                       {"body", Swing(t, 'x', 2, 0, {0, 0.02f * s, 0})}};
    };
    auto eat = [&](float t) {
        // By 30 percent of the clip the head dips 35 degrees and drops 0.15s, which is 0.06 for
        // the sheep. It eases to 30 degrees, dips again and is back at rest at the end.
        std::vector<Key> keys = {{0, 0, 0, 0, {0, 0, 0}},
                                 {t * 0.3f, 0, 35, 0, {0, -0.15f * s, 0}},
                                 {t * 0.5f, 0, 30, 0, {0, -0.14f * s, 0}},
                                 {t * 0.7f, 0, 35, 0, {0, -0.15f * s, 0}},
                                 {t, 0, 0, 0, {0, 0, 0}}};
        return std::map<std::string, std::vector<Key>>{{"bone07", keys}};
    };
    if (sheep) {
        m.Clip("schaaffood", 2400, eat(2400));
        m.Clip("shaafrun", 400, walk(400, 35));
    } else {
        m.Clip("wschweinfuttern", 2000, eat(2000));
        m.Clip("wschweinsgalopp", 400, walk(400, 40));
    }
}

void Bird(MeshBuilder& m, bool owl)
{
    // The owl is scaled by 0.3 and the raven by 0.8.
    const float s = owl ? 0.3f : 0.8f;
    const int body = m.Bone("body", 0, {0, 0, 0});
    const int wingl = m.Bone("wingl", body, {-0.2f * s, 0.1f * s, 0});
    const int wingr = m.Bone("wingr", body, {0.2f * s, 0.1f * s, 0});
    const int colour = owl ? Swatch::Feather : Swatch::Black;
    m.Use(colour, body).Sphere(At({0, 0, 0}), {0.22f * s, 0.25f * s, 0.4f * s}, 8, 5);
    m.Use(colour, body).Sphere(At({0, 0.15f * s, 0.38f * s}), {0.16f * s, 0.16f * s, 0.16f * s}, 7, 4);
    m.Use(owl ? Swatch::Beak : Swatch::DarkStone, body)
        .Cylinder(At({0, 0.13f * s, 0.5f * s}, 0, 90), 0.05f * s, 0, 0.14f * s, 4);
    if (owl) {
        m.Use(Swatch::Yellow, body)
            .Sphere(At({-0.07f * s, 0.19f * s, 0.5f * s}), {0.05f * s, 0.05f * s, 0.03f * s}, 5, 3);
        m.Use(Swatch::Yellow, body)
            .Sphere(At({0.07f * s, 0.19f * s, 0.5f * s}), {0.05f * s, 0.05f * s, 0.03f * s}, 5, 3);
    }
    // Wings and tail are two-sided sheets at the identity placement, so their corners are in model
    // space.
    m.Use(colour, wingl)
        .Sheet(At({0, 0, 0}), {-0.2f * s, 0.1f * s, 0.2f * s}, {-0.9f * s, 0.1f * s, 0},
               {-0.7f * s, 0.1f * s, -0.3f * s}, {-0.2f * s, 0.1f * s, -0.2f * s});
    m.Use(colour, wingr)
        .Sheet(At({0, 0, 0}), {0.2f * s, 0.1f * s, 0.2f * s}, {0.9f * s, 0.1f * s, 0}, {0.7f * s, 0.1f * s, -0.3f * s},
               {0.2f * s, 0.1f * s, -0.2f * s});
    m.Use(colour, body)
        .Sheet(At({0, 0, 0}), {-0.12f * s, 0, -0.35f * s}, {0.12f * s, 0, -0.35f * s}, {0.2f * s, 0, -0.7f * s},
               {-0.2f * s, 0, -0.7f * s});
    const float t = owl ? 700.0f : 500.0f;
    // The owl's wingbeat is slower, 700 ms against 500.
    m.Clip(owl ? "owl" : "raabe01", t,
           {{"wingl", Swing(t, 'z', -40)},
            {"wingr", Swing(t, 'z', 40)},
            {"body", Swing(t, 'x', 3, 0, {0, 0.03f * s, 0})}});
}

void Faery(MeshBuilder& m)
{
    FigureLook look;
    look.Height = 7.0f;
    look.Robe = Swatch::LightBlue;
    look.PointedHat = false;
    look.Hair = Swatch::Yellow;
    Figure(m, look);
    const int glow = m.GlowMaterial();
    // The wings bone hangs on the figure's body bone.
    const int wings = m.Bone("wings", m.BoneIndex("body"), {0, 4.4f, -0.4f});
    m.Use(Swatch::LightBlue, wings, glow)
        .Sheet(At({0, 0, 0}), {0, 4.4f, -0.4f}, {-3.5f, 6.5f, -0.8f}, {-3.0f, 3.5f, -0.8f}, {0, 3.8f, -0.4f});
    m.Use(Swatch::LightBlue, wings, glow)
        .Sheet(At({0, 0, 0}), {0, 4.4f, -0.4f}, {3.5f, 6.5f, -0.8f}, {3.0f, 3.5f, -0.8f}, {0, 3.8f, -0.4f});
    // A large glowing ellipsoid around the whole figure, bound to the root bone.
    m.Use(Swatch::Glow, 0, glow).Sphere(At({0, 3.5f, 0}), {3.0f, 4.0f, 3.0f}, 8, 5);
    m.Clip("fee-stelle", 1200, {{"wings", Swing(1200, 'y', 25)}, {"body", Swing(1200, 'x', 2, 0, {0, 0.3f, 0})}});
    // The body rises 2.5 by 750 ms while the arms lift sideways.
    m.Clip("fee-heben", 1500,
           {{"body", Pulse(1500, 0, 0, 0, {0, 2.5f, 0})},
            {"arml", Pulse(1500, 0, 0, -90)},
            {"armr", Pulse(1500, 0, 0, 90)},
            {"wings", Swing(1500, 'y', 35)}});
}

void Frog(MeshBuilder& m)
{
    const int body = m.Bone("body", 0, {0, 2, 0});
    const int legl = m.Bone("legl", body, {-2.5f, 1, -2});
    const int legr = m.Bone("legr", body, {2.5f, 1, -2});
    m.Use(Swatch::Frog, body).Sphere(At({0, 2.5f, 0}), {3.2f, 2.2f, 3.6f}, 8, 5);
    m.Use(Swatch::White, body).Sphere(At({-1.4f, 4.6f, 2.2f}), {0.9f, 0.9f, 0.9f}, 6, 4);
    m.Use(Swatch::White, body).Sphere(At({1.4f, 4.6f, 2.2f}), {0.9f, 0.9f, 0.9f}, 6, 4);
    m.Use(Swatch::Black, body).Sphere(At({-1.4f, 4.7f, 3.0f}), {0.4f, 0.4f, 0.3f}, 5, 3);
    m.Use(Swatch::Black, body).Sphere(At({1.4f, 4.7f, 3.0f}), {0.4f, 0.4f, 0.3f}, 5, 3);
    // A gold crown ring on top of the head.
    m.Use(Swatch::Gold, body).Cylinder(At({0, 4.2f, 0}), 1.1f, 1.1f, 0.6f, 8);
    // The hind legs are boxes yawed ±20 degrees.
    m.Use(Swatch::Frog, legl).Box(At({-3, 0.7f, -1.5f}, -20), {1.0f, 0.6f, 2.2f});
    m.Use(Swatch::Frog, legr).Box(At({3, 0.7f, -1.5f}, 20), {1.0f, 0.6f, 2.2f});
    m.Clip(
        "froschzappeln2", 600,
        {{"legl", Swing(600, 'x', 30)}, {"legr", Swing(600, 'x', -30)}, {"body", Swing(600, 'x', 5, 0, {0, 0.6f, 0})}});
}

// ---- items --------------------------------------------------------------------------------------------------

void Cannonball(MeshBuilder& m)
{
    // A sphere of radius 0.15 centred on the origin, bound to the root bone.
    m.Use(Swatch::Iron).Sphere(At({0, 0, 0}), {0.15f, 0.15f, 0.15f}, 8, 5);
}

void Egg(MeshBuilder& m)
{
    m.Use(Swatch::Egg).Sphere(At({0, 0.22f, 0}), {0.16f, 0.22f, 0.16f}, 8, 6);
    m.Use(Swatch::DarkGreen).Sphere(At({0.08f, 0.3f, 0.1f}), {0.04f, 0.05f, 0.03f}, 5, 3);
}

void Jewel(MeshBuilder& m)
{
    // Two cones meet base to base at 0.15: one points 0.2 up, the other, pitched 180, points 0.15
    // down.
    m.Use(Swatch::Jewel).Cylinder(At({0, 0.15f, 0}), 0.2f, 0, 0.2f, 6);
    m.Use(Swatch::Jewel).Cylinder(At({0, 0.15f, 0}, 0, 180), 0.2f, 0, 0.15f, 6);
    m.Use(Swatch::Glow, 0, m.GlowMaterial()).Sphere(At({0, 0.15f, 0}), {0.3f, 0.3f, 0.3f}, 6, 4);
}

void Mushroom(MeshBuilder& m)
{
    m.Use(Swatch::Mushroom).Cylinder(At({0, 0, 0}), 0.07f, 0.06f, 0.25f, 6);
    m.Use(Swatch::MushroomCap).Sphere(At({0, 0.25f, 0}), {0.2f, 0.12f, 0.2f}, 8, 4);
    m.Use(Swatch::White).Sphere(At({0.08f, 0.35f, 0.05f}), {0.03f, 0.02f, 0.03f}, 4, 3);
    m.Use(Swatch::White).Sphere(At({-0.07f, 0.34f, -0.06f}), {0.03f, 0.02f, 0.03f}, 4, 3);
}

void Powder(MeshBuilder& m)
{
    m.Use(Swatch::Powder).Sphere(At({0, 0.14f, 0}), {0.14f, 0.14f, 0.14f}, 8, 5);
    m.Use(Swatch::Powder).Cylinder(At({0, 0.25f, 0}), 0.05f, 0.05f, 0.1f, 6);
    m.Use(Swatch::DarkWood).Cylinder(At({0, 0.34f, 0}), 0.055f, 0.05f, 0.05f, 6);
    // A glow sphere wraps the bag.
    m.Use(Swatch::Glow, 0, m.GlowMaterial()).Sphere(At({0, 0.15f, 0}), {0.22f, 0.22f, 0.22f}, 6, 4);
}

void StarItem(MeshBuilder& m)
{
    // Every second point's faces beside the front and back corners would lie in nearly one plane: each point
    // stands a little further forward than the one before.
    for (int i = 0; i < 5; ++i)
        m.Use(Swatch::Yellow)
            .Cylinder(At({0, 0.1f, 0.003f * float(i - 2)}, 0, 0, float(i) * 72.0f), 0.05f, 0, 0.15f, 4);
    // The centre disc is flattened in z.
    m.Use(Swatch::Yellow).Sphere(At({0, 0.1f, 0}), {0.06f, 0.06f, 0.03f}, 6, 4);
    // A trail sheet runs behind the star, from z 0 to -0.5, sinking a little toward its end.
    m.Use(Swatch::Glow, 0, m.GlowMaterial())
        .Sheet(At({0, 0.1f, 0}), {-0.05f, 0.05f, 0}, {0.05f, 0.05f, 0}, {0.05f, 0.02f, -0.5f}, {-0.05f, 0.02f, -0.5f});
}

void Chicken(MeshBuilder& m)
{
    m.Use(Swatch::Chicken).Sphere(At({0, 0.05f, 0}), {0.08f, 0.05f, 0.06f}, 7, 4);
    m.Use(Swatch::Bone).Cylinder(At({0.06f, 0.05f, 0}, 0, 0, -70), 0.012f, 0.01f, 0.08f, 4);
    m.Use(Swatch::Bone).Sphere(At({0.14f, 0.08f, 0}), {0.02f, 0.02f, 0.02f}, 4, 3);
}

void GoldPot(MeshBuilder& m)
{
    m.Use(Swatch::Black).Cylinder(At({0, 0, 0}), 0.35f, 0.45f, 0.45f, 10);
    m.Use(Swatch::Black).Cylinder(At({0, 0.45f, 0}), 0.45f, 0.4f, 0.1f, 10);
    m.Use(Swatch::Gold).Sphere(At({0, 0.55f, 0}), {0.38f, 0.12f, 0.38f}, 8, 4);
    // Five coins, 1.3 radians apart and about 0.2 from the centre, each pitched 30 degrees.
    for (int i = 0; i < 5; ++i)
        m.Use(Swatch::Gold)
            .Cylinder(At({0.2f * std::cos(float(i) * 1.3f), 0.62f, 0.2f * std::sin(float(i) * 1.3f)}, 0, 30), 0.07f,
                      0.07f, 0.02f, 6);
}

void BookPage(MeshBuilder& m)
{
    // The page leans by a roll of 8 degrees.
    m.Use(Swatch::Page)
        .Sheet(At({0, 0.25f, 0}, 0, 0, 8), {-0.18f, -0.25f, 0}, {0.18f, -0.25f, 0}, {0.18f, 0.25f, 0},
               {-0.18f, 0.25f, 0});
    m.Use(Swatch::Glow, 0, m.GlowMaterial()).Sphere(At({0, 0.25f, 0}), {0.3f, 0.35f, 0.1f}, 6, 4);
}

// ---- buildings and scenery -------------------------------------------------------------------------------

void House(MeshBuilder& m, float w, float d, float h, int wall, int roof, int chimneys, bool smithy)
{
    m.Use(wall).Box(At({0, h * 0.5f, 0}), {w * 0.5f, h * 0.5f, d * 0.5f});
    // A gable roof of two sloping slabs.
    const float rise = w * 0.45f;
    // The slope in degrees; for haus01 (w 5) the rise is 2.25 and the slope about 42 degrees.
    const float slope = std::atan2(rise, w * 0.5f) / Rad;
    // The slope's length is 3.36 for w 5. Each slab's half-length is 0.55 of it, so a slab is 1.1
    // times the slope and overhangs.
    const float len = std::hypot(rise, w * 0.5f);
    // The slabs are centred at x ±w/4 and half the rise up, the middles of the two slopes.
    m.Use(roof).Box(At({-w * 0.25f, h + rise * 0.5f, 0}, 0, 0, slope), {len * 0.55f, 0.08f, d * 0.55f});
    // The second slab reaches a hair further at each gable, so where the two cross under the ridge their ends
    // do not share one plane.
    m.Use(roof).Box(At({w * 0.25f, h + rise * 0.5f, 0}, 0, 0, -slope), {len * 0.55f, 0.08f, d * 0.55f + 0.01f});
    // The gables: the wall closes the space under the roof from the wall tops to the ridge line.
    m.Use(wall).Prism(At({0, h, 0}), w * 0.5f, rise, d * 0.5f);
    // The door and windows stand 0.02 in front of the front wall.
    m.Use(Swatch::DarkWood).Box(At({0, h * 0.28f, d * 0.5f + 0.02f}), {w * 0.1f, h * 0.28f, 0.04f});
    m.Use(Swatch::LightBlue).Box(At({-w * 0.3f, h * 0.6f, d * 0.5f + 0.02f}), {w * 0.08f, h * 0.1f, 0.03f});
    m.Use(Swatch::LightBlue).Box(At({w * 0.3f, h * 0.6f, d * 0.5f + 0.02f}), {w * 0.08f, h * 0.1f, 0.03f});
    for (int i = 0; i < chimneys; ++i) {
        // The first chimney stands at (0.3w, -0.2d) and every later one at (-0.3w, 0.2d).
        const float x = (i == 0 ? 0.3f : -0.3f) * w, z = (i == 0 ? -0.2f : 0.2f) * d;
        // For haus01 (h 3, rise 2.25), top is 5.29. The stack spans top - 1.6 to top, and its bone
        // sits 0.1 above the top.
        const float top = h + rise * 0.75f + 0.6f;
        m.Use(smithy ? Swatch::DarkStone : Swatch::Stone).Box(At({x, top - 0.8f, z}), {0.25f, 0.8f, 0.25f});
        m.Bone("schornstein" + std::to_string(i + 1), 0, {x, top + 0.1f, z});
    }
    if (smithy) {
        // The smithy's iron block and its glowing fire stand outside the right wall, at w/2 + 0.6.
        m.Use(Swatch::Iron).Box(At({w * 0.5f + 0.6f, 0.4f, 0}), {0.4f, 0.4f, 0.25f});
        m.Use(Swatch::Fire, 0, m.GlowMaterial()).Sphere(At({w * 0.5f + 0.6f, 0.9f, 0}), {0.3f, 0.2f, 0.3f}, 6, 3);
    }
}

void Mill(MeshBuilder& m)
{
    // A tapering tower 5 high, with a cone roof on top.
    m.Use(Swatch::Plaster).Cylinder(At({0, 0, 0}), 1.6f, 1.1f, 5.0f, 10);
    m.Use(Swatch::Roof).Cylinder(At({0, 5.0f, 0}), 1.3f, 0, 1.4f, 10);
    m.Use(Swatch::DarkWood).Box(At({0, 0.7f, 1.45f}), {0.4f, 0.7f, 0.1f});
    // Pitched 90 along +z, the axle runs from 0.9 to 1.6, where the rotorhalter bone marks its
    // end.
    m.Use(Swatch::DarkWood).Cylinder(At({0, 4.6f, 0.9f}, 0, 90), 0.15f, 0.15f, 0.7f, 6);
    m.Bone("rotorhalter", 0, {0, 4.6f, 1.6f});
}

void MillWings(MeshBuilder& m)
{
    // The hub runs from z -0.1 to 0.2.
    m.Use(Swatch::DarkWood).Cylinder(At({0, 0, -0.1f}, 0, 90), 0.25f, 0.25f, 0.3f, 6);
    for (int i = 0; i < 4; ++i) {
        // Arm i is rolled i·90 degrees about z.
        const Placement arm = At({0, 0, 0.1f}, 0, 0, float(i) * 90.0f);
        // The arms start inside the hub, not at its centre, where they would cross in one plane.
        m.Use(Swatch::DarkWood).Box(At(arm.Apply({0, 2.1f, 0}), 0, 0, float(i) * 90.0f), {0.06f, 1.9f, 0.06f});
        // The sail lies on one side of its arm, from 0.5 to 3.8 out.
        m.Use(Swatch::Cloth).Sheet(arm, {0.05f, 0.5f, 0}, {0.9f, 0.5f, 0}, {0.9f, 3.8f, 0}, {0.05f, 3.8f, 0});
    }
}

void StartPoint(MeshBuilder& m)
{
    // A stone base 0.3 high with a blue disc on top.
    m.Use(Swatch::Stone).Cylinder(At({0, 0, 0}), 2.0f, 1.9f, 0.3f, 12);
    m.Use(Swatch::Blue).Cylinder(At({0, 0.3f, 0}), 1.5f, 1.5f, 0.04f, 12);
    for (int i = 0; i < 4; ++i) {
        // The pillars stand at 45, 135, 225 and 315 degrees, 1.6 from the centre. Each orb at 1.85
        // sits just above its pillar's top at 1.7.
        const float a = float(i) * Pi / 2 + Pi / 4;
        m.Use(Swatch::Stone).Cylinder(At({1.6f * std::cos(a), 0.3f, 1.6f * std::sin(a)}), 0.15f, 0.12f, 1.4f, 6);
        m.Use(Swatch::Glow, 0, m.GlowMaterial())
            .Sphere(At({1.6f * std::cos(a), 1.85f, 1.6f * std::sin(a)}), {0.2f, 0.2f, 0.2f}, 6, 4);
    }
}

void Tower(MeshBuilder& m)
{
    m.Use(Swatch::Stone).Cylinder(At({0, 0, 0}), 1.3f, 1.1f, 4.5f, 10);
    m.Use(Swatch::Stone).Cylinder(At({0, 4.5f, 0}), 1.35f, 1.35f, 0.3f, 10);
    m.Use(Swatch::Roof).Cylinder(At({0, 4.8f, 0}), 1.4f, 0, 1.8f, 10);
    m.Use(Swatch::DarkWood).Box(At({0, 0.6f, 1.15f}), {0.35f, 0.6f, 0.1f});
    m.Use(Swatch::Yellow).Box(At({0, 3.2f, 1.12f}), {0.15f, 0.3f, 0.05f});
    // The bone sits at 6.7, 0.1 above the roof cone's point (4.8 + 1.8).
    m.Bone("schornstein1", 0, {0, 6.7f, 0});
}

void Henge(MeshBuilder& m)
{
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * Pi / 4;
        // Upright i stands at 45i degrees on a circle of radius 5, yawed by -45i so that its
        // 1.8-long side runs along the circle.
        m.Use(i % 2 ? Swatch::Stone : Swatch::DarkStone)
            .Box(At({5 * std::cos(a), 1.6f, 5 * std::sin(a)}, -float(i) * 45.0f), {0.5f, 1.6f, 0.9f});
    }
    for (int i = 0; i < 8; i += 2) {
        const float a = float(i) * Pi / 4 + Pi / 8;
        // The lintels sit at 22.5 + 90k degrees, yawed so their 4.2 length lies along the circle.
        // Neighbouring uprights are about 3.83 apart, so each lintel bridges upright i and i + 1.
        // Its bottom at 3.05 is 0.15 below their tops at 3.2.
        m.Use(Swatch::Stone)
            .Box(At({5 * std::cos(a), 3.35f, 5 * std::sin(a)}, -float(i) * 45.0f - 112.5f), {2.1f, 0.3f, 0.5f});
    }
    m.Use(Swatch::Moss).Cylinder(At({0, 0, 0}), 1.0f, 0.9f, 0.4f, 8);
}

void FirePlace(MeshBuilder& m)
{
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * Pi / 4;
        m.Use(Swatch::DarkStone)
            .Sphere(At({0.8f * std::cos(a), 0.15f, 0.8f * std::sin(a)}), {0.25f, 0.2f, 0.25f}, 5, 3);
    }
    // Two crossed logs, yawed 30 and -40 degrees and tilted.
    m.Use(Swatch::DarkWood).Box(At({0, 0.2f, 0}, 30, 0, 15), {0.6f, 0.08f, 0.08f});
    m.Use(Swatch::DarkWood).Box(At({0, 0.2f, 0}, -40, 0, -15), {0.6f, 0.08f, 0.08f});
    m.Use(Swatch::Soot).Cylinder(At({0, 0, 0}), 0.6f, 0.6f, 0.05f, 8);
    // The flames and the light rise from a node 0.5 below the point 2.5 above it.
    m.Bone("fire01", 0, {0, 0.5f, 0});
}

// The counter top is at 0.75: the chickens put out 0.8 above the stall stand on it. The roof stands on four
// posts from the ground beside the counter's ends. Counter, roof and each post have a bone of their own, so
// the boxes the player's flight slides along leave the space under the roof open and a chicken on the
// counter can be reached from the side.
void ChickenStall(MeshBuilder& m)
{
    // The counter stands from 0 to 0.75 on a bone of its own.
    m.Use(Swatch::Wood, m.Bone("theke", 0, {0, 0, 0})).Box(At({0, 0.375f, 0}), {1.2f, 0.375f, 0.6f});
    const int roof = m.Bone("dach", 0, {0, 2.2f, 0});
    m.Use(Swatch::Red, roof).Box(At({0, 2.2f, 0}), {1.4f, 0.08f, 0.9f});
    m.Use(Swatch::White, roof).Box(At({0, 2.45f, 0.9f}), {1.0f, 0.2f, 0.03f});
    for (int i = 0; i < 4; ++i) {
        // The posts stand at x ±1.2 and z ±0.7, each 2.2 high.
        const V3 post = {i % 2 ? 1.2f : -1.2f, 1.475f, i < 2 ? 0.7f : -0.7f};
        m.Use(Swatch::DarkWood, m.Bone("pfosten" + std::to_string(i + 1), 0, post))
            .Box(At({post.x, 1.1f, post.z}), {0.06f, 1.1f, 0.06f});
    }
}

void Fir(MeshBuilder& m, float height)
{
    // The trunk's radii grow with height/6: 0.25 and 0.15 for the 6-unit fir.
    m.Use(Swatch::DarkWood).Cylinder(At({0, 0, 0}), 0.25f * height / 6, 0.15f * height / 6, height * 0.3f, 6);
    for (int i = 0; i < 3; ++i) {
        // For height 6 the cones sit at y 1.2, 2.52 and 3.84, with radii 1.8, 1.38 and 0.96, each
        // 2.7 high. They are yawed 20 degrees apart.
        const float y = height * (0.2f + 0.22f * float(i));
        const float r = height * (0.3f - 0.07f * float(i));
        m.Use(i % 2 ? Swatch::Leaves : Swatch::DarkGreen)
            .Cylinder(At({0, y, 0}, float(i) * 20.0f), r, 0, height * 0.45f, 8);
    }
}

void Rock(MeshBuilder& m, int swatch)
{
    // Two tilted ellipsoids form the rock.
    m.Use(swatch).Sphere(At({0, 0.4f, 0}, 20, 10), {1.3f, 0.9f, 1.0f}, 7, 4);
    m.Use(swatch).Sphere(At({0.8f, 0.3f, 0.5f}, 70), {0.6f, 0.5f, 0.6f}, 6, 3);
}

void Well(MeshBuilder& m)
{
    m.Use(Swatch::Stone).Cylinder(At({0, 0, 0}), 0.9f, 0.9f, 0.8f, 10);
    // The water disc sits at 0.6, below the rim at 0.8.
    m.Use(Swatch::Blue).Cylinder(At({0, 0.6f, 0}), 0.7f, 0.7f, 0.02f, 10, true);
    m.Use(Swatch::DarkWood).Box(At({-0.85f, 1.2f, 0}), {0.06f, 1.2f, 0.06f});
    m.Use(Swatch::DarkWood).Box(At({0.85f, 1.2f, 0}), {0.06f, 1.2f, 0.06f});
    m.Use(Swatch::Roof).Box(At({-0.5f, 2.5f, 0}, 0, 0, 30), {0.65f, 0.05f, 0.7f});
    // As on a house, the second slab's ends lie a hair beyond the first one's.
    m.Use(Swatch::Roof).Box(At({0.5f, 2.5f, 0}, 0, 0, -30), {0.65f, 0.05f, 0.71f});
}

void Fence(MeshBuilder& m)
{
    // The posts stand at x -3, -1, 1 and 3.
    for (int i = 0; i < 4; ++i)
        m.Use(Swatch::DarkWood).Box(At({-3.0f + 2.0f * float(i), 0.5f, 0}), {0.07f, 0.5f, 0.07f});
    m.Use(Swatch::Wood).Box(At({0, 0.7f, 0}), {3.1f, 0.05f, 0.03f});
    m.Use(Swatch::Wood).Box(At({0, 0.35f, 0}), {3.1f, 0.05f, 0.03f});
}

void Grave(MeshBuilder& m)
{
    m.Use(Swatch::Grey).Box(At({0, 0.6f, 0}), {0.4f, 0.6f, 0.1f});
    // The rounded top's ends lie a hair inside the slab's faces, so the two never share a depth.
    m.Use(Swatch::Grey).Cylinder(At({0, 1.2f, -0.09f}, 0, 90), 0.4f, 0.4f, 0.18f, 8);
    // A moss patch lies in front of the stone.
    m.Use(Swatch::Moss).Box(At({0, 0.05f, 0.7f}), {0.45f, 0.06f, 0.6f});
}

void Lantern(MeshBuilder& m)
{
    m.Use(Swatch::Iron).Cylinder(At({0, 0, 0}), 0.08f, 0.06f, 2.4f, 6);
    m.Use(Swatch::Iron).Box(At({0, 2.5f, 0}), {0.18f, 0.2f, 0.18f});
    // A glow sphere wraps the lamp box at 2.5.
    m.Use(Swatch::Glow, 0, m.GlowMaterial()).Sphere(At({0, 2.5f, 0}), {0.3f, 0.3f, 0.3f}, 6, 4);
}

void GnomeHut(MeshBuilder& m)
{
    m.Use(Swatch::Mushroom).Cylinder(At({0, 0, 0}), 1.5f, 1.3f, 2.0f, 10);
    m.Use(Swatch::MushroomCap).Sphere(At({0, 2.2f, 0}), {2.4f, 1.2f, 2.4f}, 10, 5);
    m.Use(Swatch::DarkWood).Box(At({0, 0.6f, 1.4f}), {0.35f, 0.6f, 0.1f});
    // The bone marks a point at (0.6, 3.5, 0), inside the cap.
    m.Bone("schornstein1", 0, {0.6f, 3.5f, 0});
}

using Recipe = std::function<void(MeshBuilder&)>;

const std::map<std::string, Recipe>& RecipeTable()
{
    // Built on the first call and then kept. std::map keeps the names sorted, and the lambdas bind
    // fixed arguments to the shared recipes.
    static const std::map<std::string, Recipe> table = {
        {"zozi", Zozi},
        {"mage", Mage},
        {"witch", [](MeshBuilder& m) { Witch(m, false); }},
        {"bigwitch", [](MeshBuilder& m) { Witch(m, true); }},
        {"mrpumpkin", Pumpkin},
        {"geist", Ghost},
        {"skulli", Skull},
        {"fluggoblin", FlyingGoblin},
        {"grotor", Rotor},
        {"gkey", GoblinKey},
        {"gturretbase", TurretBase},
        {"gturrettop", TurretTop},
        {"gturretwheel01", Wheel},
        {"kobold", Leprechaun},
        {"drache1", Dragon},
        {"sheep", [](MeshBuilder& m) { Quadruped(m, true); }},
        {"wschwein", [](MeshBuilder& m) { Quadruped(m, false); }},
        {"rabe", [](MeshBuilder& m) { Bird(m, false); }},
        {"owl", [](MeshBuilder& m) { Bird(m, true); }},
        {"cannonball", Cannonball},
        {"mill", Mill},
        {"millwings", MillWings},
        {"start", StartPoint},
        {"turm01", Tower},
        {"sthenge", Henge},
        {"drachenei", Egg},
        {"feenjuwel", Jewel},
        {"speedpilz", Mushroom},
        {"zauberpulver", Powder},
        {"sternschnuppe", StarItem},
        {"friedchicken", Chicken},
        {"ltopf", GoldPot},
        {"fee", Faery},
        {"frogger", Frog},
        {"bookpage", BookPage},
        {"haus01", [](MeshBuilder& m) { House(m, 5.0f, 4.0f, 3.0f, Swatch::Plaster, Swatch::Roof, 1, false); }},
        {"haus02", [](MeshBuilder& m) { House(m, 6.0f, 4.5f, 2.6f, Swatch::Wood, Swatch::Straw, 1, false); }},
        {"scheune01", [](MeshBuilder& m) { House(m, 7.0f, 5.0f, 3.5f, Swatch::DarkWood, Swatch::Roof, 0, false); }},
        {"schmiede01", [](MeshBuilder& m) { House(m, 5.0f, 4.0f, 2.8f, Swatch::Stone, Swatch::DarkStone, 2, true); }},
        {"feuer01", FirePlace},
        {"kfc", ChickenStall},
        {"tanne01", [](MeshBuilder& m) { Fir(m, 6.0f); }},
        {"tanne02", [](MeshBuilder& m) { Fir(m, 9.0f); }},
        {"rock01", [](MeshBuilder& m) { Rock(m, Swatch::Stone); }},
        {"lavastein01",
         [](MeshBuilder& m) {
             Rock(m, Swatch::Soot);
             // Glowing lava sits on top of the dark rock.
             m.Use(Swatch::Lava, 0, m.GlowMaterial()).Sphere(At({0, 1.2f, 0}), {0.5f, 0.3f, 0.5f}, 6, 3);
         }},
        {"well01", Well},
        {"zaun01", Fence},
        {"grab01", Grave},
        {"lantern01", Lantern},
        {"gnomehut01", GnomeHut},
    };
    return table;
}

} // namespace

ModelWriter ModelGenerator::Make(const std::string& recipe, bool* known)
{
    // A fresh builder for each call, so nothing carries over between models.
    MeshBuilder m;
    const auto& table = RecipeTable();
    const auto it = table.find(recipe);
    if (known != nullptr)
        *known = it != table.end();
    // An unknown recipe still yields a model: a pink cube bound to the root bone, standing from 0
    // to 1 in y, with known set to false.
    if (it != table.end())
        it->second(m);
    else
        m.Use(Swatch::Pink).Box(At({0, 0.5f, 0}), {0.5f, 0.5f, 0.5f});
    return m.W;
}

std::vector<std::string> ModelGenerator::TexturesUsed()
{
    // Both textures are listed, whether or not a given model uses the glow one.
    return {PaletteTexture, GlowTexture};
}

std::vector<std::string> ModelGenerator::Recipes()
{
    std::vector<std::string> out;
    // Names come out in the map's order, which is alphabetical.
    for (const auto& entry : RecipeTable())
        out.push_back(entry.first);
    return out;
}
