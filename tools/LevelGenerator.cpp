// The mission levels. Places are laid out at the points the mission scripts send enemies and the player to;
// the ground around each place and each scripted point is flattened below the height the scripts spawn at.
#include "tools/LevelGenerator.h"

#include "engine/Ground.h"
#include "tools/Picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Single-precision pi for the angle arithmetic; yaws are turned from radians to degrees with 180 /
// Pi.
constexpr float Pi = 3.14159265f;

// The places the master names: a village, a farm (with a sheep farm whose animals are all sheep), the smithies,
// mills, the master's towers and his house, a stone circle, a graveyard and a goblin camp.
enum class SiteKind { Village, Farm, SheepFarm, Smithy, Mills, Towers, MasterHouse, Henge, Graveyard, Camp, Point };

// A place of a plan: its kind and its centre on the ground grid in x and z; its height comes from
// the terrain.
struct Site {
    SiteKind Kind;
    float X, Z;
};

// Everything that differs between missions: start point, places, scripted points, fog, sky name,
// volcanic look and how many trees or lava rocks to scatter.
struct MissionPlan {
    // StartY sets how low the start point's ground is flattened (two and a half units below it)
    // and is handed out by StartPoint; the start object itself stands on the terrain height at its
    // x and z.
    float StartX, StartY, StartZ;
    std::vector<Site> Sites;
    std::vector<std::pair<float, float>> Points; // scripted places: groups, master witches, pages, items
    std::uint32_t FogColour;
    float FogDensity;
    // Stem of the five sky face names; Build appends the face number and ".bmp".
    const char* Sky;
    // Switches the terrain to rougher hills with a cone near the far corner, the paint to rock
    // colours with lava cracks, the scatter to lava rocks, and turns off grass and dark green
    // patches.
    bool Volcanic;
    // Target count of trees, or lava rocks when volcanic; Build gives up after forty tries per
    // wanted one, so fewer may be placed.
    int Trees;
};

// Returns the fixed plan of a mission; any number other than 1 to 4 gets the volcanic mission 5
// plan, so callers that must reject other numbers check the range themselves, as FlatPlaces and
// Build do.
MissionPlan Plan(int mission)
{
    using K = SiteKind;
    // Value-initialised so no field is undefined before the aggregate assignment.
    MissionPlan p{};
    switch (mission) {
    case 1:
        p = {230,
             7,
             251,
             {{K::Farm, 143, 312},
              {K::Farm, 327, 361},
              {K::Farm, 213, 335},
              {K::Village, 408, 311},
              {K::Henge, 276, 150},
              {K::Henge, 190, 83},
              {K::Mills, 180, 215},
              {K::Village, 300, 240}},
             {{379, 360},
              {379, 359},
              {126, 411},
              {407, 65},
              {379, 225},
              {203, 95},
              {313, 340},
              {260, 340},
              {109, 311},
              {300, 155}},
             0xFF687078u,
             0.008f,
             "skycloud",
             false,
             170};
        break;
    case 2:
        p = {171,
             175,
             175,
             {{K::Farm, 152, 210},
              {K::Mills, 229, 338},
              {K::Village, 421, 360},
              {K::Village, 340, 443},
              {K::Village, 354, 208},
              {K::Village, 363, 311},
              {K::Village, 97, 347},
              {K::Henge, 97, 112},
              {K::Henge, 242, 454}},
             {{432, 427}, {445, 169}, {292, 149}, {99, 368}, {223, 72}, {419, 356}, {344, 437}},
             0xFF8A929Au,
             0.007f,
             "skycloud",
             false,
             160};
        // These two lines come after the aggregate and replace its second and third values, so
        // mission 2 starts at (171, 7, 175).
        p.StartY = 7;
        p.StartZ = 175;
        break;
    case 3:
        p = {254,
             3,
             286,
             {{K::SheepFarm, 244, 330},
              {K::Smithy, 204, 224},
              {K::Village, 429, 420},
              {K::Village, 364, 142},
              {K::Village, 270, 127},
              {K::Smithy, 388, 245},
              {K::Henge, 101, 92},
              {K::Graveyard, 155, 246}},
             {{232, 296},
              {247, 266},
              {210, 429},
              {391, 404},
              {430, 148},
              {336, 177},
              {417, 270},
              {138, 324},
              {254, 209},
              {130, 153},
              {113, 278},
              {400, 255},
              {374, 242}},
             0xFF0A0E22u,
             0.009f,
             "skynight",
             false,
             170};
        break;
    case 4:
        p = {249,
             5,
             214,
             {{K::Graveyard, 195, 256},
              {K::Village, 118, 345},
              {K::Farm, 272, 398},
              {K::Towers, 150, 290},
              {K::MasterHouse, 388, 104},
              {K::Towers, 178, 100},
              {K::Smithy, 141, 161},
              {K::Mills, 323, 133},
              {K::Village, 216, 261},
              {K::Camp, 80, 107}},
             {{110, 229},
              {83, 364},
              {430, 153},
              {298, 212},
              {131, 106},
              {363, 424},
              {364, 319},
              {414, 93},
              {406, 87},
              {411, 104},
              {425, 107},
              {419, 90},
              {214, 262},
              {191, 292},
              {408, 213},
              {426, 237},
              {434, 246},
              {274, 435}},
             0xFF9AB4D0u,
             0.005f,
             "skyday",
             false,
             180};
        break;
    default:
        p = {249,
             11,
             266.6f,
             {{K::Camp, 79, 132},
              {K::Camp, 145, 333},
              {K::Camp, 241, 104},
              {K::Village, 249, 280},
              {K::Henge, 341, 437},
              {K::Smithy, 181, 367}},
             {{442, 386},
              {124, 58},
              {450, 215},
              {50, 191},
              {102, 278},
              {141, 394},
              {390, 388},
              {385, 144},
              {244, 246},
              {226, 263},
              {275, 268},
              {238, 96}},
             0xFF4A2418u,
             0.009f,
             "skyfire",
             true,
             40};
        break;
    }
    return p;
}

// A flat place as the terrain makes it: its height is the ground's at its centre, no higher than cap (exactly
// the cap when exact is set).
struct Flattening {
    // Centre and radius of the flat disc; FlatPlaces hands out exactly these.
    FlatPlace Place;
    float Cap;
    bool Exact;
};

// The start point first, then the sites, then the scripted points.
std::vector<Flattening> Flattenings(const MissionPlan& plan)
{
    // Order matters: Terrain flattens in this order, and a place's ground is never raised by a
    // later place.
    std::vector<Flattening> all;
    // The start point is flattened to exactly its cap: mission 1's StartY of 7 gives 4.5, and any
    // StartY of 3 or less gives 0.5. Being first, no later place can raise its ground.
    all.push_back({{plan.StartX, plan.StartZ, 18.0f}, std::max(0.5f, plan.StartY - 2.5f), true});
    for (const Site& s : plan.Sites)
        all.push_back({{s.X, s.Z, s.Kind == SiteKind::Henge ? 10.0f : 22.0f}, 5.0f, false});
    for (const auto& pt : plan.Points)
        all.push_back({{pt.first, pt.second, 8.0f}, 5.5f, false});
    return all;
}

// Hermite smooth step of x between e0 and e1, clamped to 0..1. With e0 greater than e1 it falls
// instead: SmoothStep(20, 6, 13) has t = 0.5 and returns 0.5, and any x of 6 or less gives 1.
float SmoothStep(float e0, float e1, float x)
{
    const float t = std::max(0.0f, std::min(1.0f, (x - e0) / (e1 - e0)));
    return t * t * (3.0f - 2.0f * t);
}

// The height grid of a mission, made once in the constructor; Build copies its heights into the
// ground, Paint reads heights, slopes and noise, and Placer stands objects on HeightAt.
class Terrain {
public:
    // Builds the heights in steps whose order matters: noise hills, raised rim, volcanic cone,
    // then the flattening of every place, and last a clamp to 0.3..25 so no step leaves that
    // range. The noise seed depends only on the mission.
    Terrain(const MissionPlan& plan, int mission)
        : noise_(std::uint32_t(1000 + mission)), n_(LevelGenerator::GridSize)
    {
        heights_.assign(std::size_t(n_) * std::size_t(n_), 0.0f);
        flat_.assign(heights_.size(), 0.0f);
        const float rough = plan.Volcanic ? 1.4f : 1.0f;
        for (int z = 0; z < n_; ++z)
            for (int x = 0; x < n_; ++x) {
                const float fx = float(x), fz = float(z);
                float f = noise_.Fractal(fx / 110.0f, fz / 110.0f, 1 << 16, 5);
                // Stretches the fractal value so 0.3 or less gives lowland and 0.72 or more full
                // hills; the square below makes hills rise gently, e.g. a stretched value of 0.5
                // gives 0.8 + 3.75 when not volcanic.
                f = std::max(0.0f, std::min(1.0f, (f - 0.3f) / 0.42f));
                float h = 0.8f + 15.0f * rough * f * f;
                // Adds at most 1.5 units of finer bumps from a second, offset noise lookup.
                h += 3.0f * std::fabs(noise_.At(fx / 45.0f + 50.0f, fz / 45.0f, 1 << 16) - 0.5f);
                // Distance in grid cells to the nearest edge of the grid.
                const float rim = std::min(std::min(fx, fz), std::min(float(n_ - 1) - fx, float(n_ - 1) - fz));
                // Within 45 cells of an edge the land curves up, by 19 at the edge itself and 4.75
                // at 22.5 cells, so the land rises toward every edge.
                if (rim < 45.0f)
                    h += 19.0f * (1.0f - rim / 45.0f) * (1.0f - rim / 45.0f);
                // The volcanic cone stands round (470, 470).
                if (plan.Volcanic) {
                    const float d = std::hypot(fx - 470.0f, fz - 470.0f);
                    // Within 90 cells the height falls linearly from 25, with a crater dug in
                    // within 12 cells: 25 - 14.4 = 10.6 at the centre, about 21.7 at 12 cells; max
                    // keeps any higher land.
                    if (d < 90.0f)
                        h = std::max(h, 25.0f * (1.0f - d / 90.0f) - (d < 12.0f ? (12.0f - d) * 1.2f : 0.0f));
                }
                heights_[Index(x, z)] = h;
            }
        // Flattening works on the finished noise heights, place after place in the Flattenings
        // order.
        for (const Flattening& f : Flattenings(plan))
            Flatten(f.Place.X, f.Place.Z, f.Place.Radius, f.Cap, f.Exact);
        for (float& h : heights_)
            h = std::max(0.3f, std::min(25.0f, h));
    }

    // Clamps indices into the grid, so neighbours of edge vertices read the edge itself.
    float At(int x, int z) const
    {
        x = std::max(0, std::min(n_ - 1, x));
        z = std::max(0, std::min(n_ - 1, z));
        return heights_[Index(x, z)];
    }

    // Bilinear height, close to the ground's own query.
    float HeightAt(float x, float z) const
    {
        // floor rather than truncation, so negative coordinates also pick the cell below.
        const int ix = int(std::floor(x)), iz = int(std::floor(z));
        const float fx = x - float(ix), fz = z - float(iz);
        const float a = At(ix, iz), b = At(ix + 1, iz), c = At(ix, iz + 1), d = At(ix + 1, iz + 1);
        // E.g. halfway along x between heights 2 and 4 at fz = 0 gives 3.
        return (a * (1 - fx) + b * fx) * (1 - fz) + (c * (1 - fx) + d * fx) * fz;
    }

    // Length of the central-difference gradient; halving turns the two-cell differences into
    // per-cell ones, e.g. neighbours 1 and 3 along x on level z give 1.
    float Slope(int x, int z) const
    {
        const float dx = At(x + 1, z) - At(x - 1, z), dz = At(x, z + 1) - At(x, z - 1);
        return std::sqrt(dx * dx + dz * dz) * 0.5f;
    }

    const std::vector<float>& Heights() const { return heights_; }
    const NoiseField& Noise() const { return noise_; }

private:
    // Row-major index with x fastest.
    std::size_t Index(int x, int z) const { return std::size_t(x) + std::size_t(z) * std::size_t(n_); }

    // Makes the ground within radius flat at the site's own height, no higher than cap (exactly the cap when
    // exact is set), and blends the land around into it over BlendWidth more units, so that the flat ground
    // slopes into the land on every side: higher ground is pulled down to it, lower ground up. Lower ground is
    // raised only as far as earlier places leave it to the land (not on their flat ground, partly in their
    // rings), so a place is never raised by a later one: it keeps its height, the start point too.
    void Flatten(float cx, float cz, float radius, float cap, bool exact)
    {
        // The target comes from the vertex under the truncated centre, read before this place
        // changes anything.
        const float target = exact ? cap : std::min(cap, At(int(cx), int(cz)));
        // Loop half-width covering the flat disc, the blend ring and one cell of margin; cells
        // outside the grid are skipped below.
        const int r = int(radius + LevelGenerator::BlendWidth + 1.0f);
        for (int z = int(cz) - r; z <= int(cz) + r; ++z)
            for (int x = int(cx) - r; x <= int(cx) + r; ++x) {
                if (x < 0 || z < 0 || x >= n_ || z >= n_)
                    continue;
                const float d = std::hypot(float(x) - cx, float(z) - cz);
                // w is 1 on the flat disc and falls smoothly to 0 across the blend ring.
                const float w = 1.0f - SmoothStep(radius, radius + LevelGenerator::BlendWidth, d);
                if (w <= 0.0f)
                    continue;
                float& h = heights_[Index(x, z)];
                float& flat = flat_[Index(x, z)];
                // Lowering always uses the full weight; raising is reduced by what earlier places
                // hold: h = 3, target 5, w = 1 and flat 0.6 give pull 0.4 and a new height of 3.8,
                // while flat 1 leaves the vertex as it is.
                const float pull = h > target ? w : w * (1.0f - flat);
                h = h * (1.0f - pull) + target * pull;
                // Keeps the largest weight any place has had here, for the raising rule of later
                // places.
                flat = std::max(flat, w);
            }
    }

    NoiseField noise_;
    int n_;
    std::vector<float> heights_;
    std::vector<float> flat_; // how much the places flattened so far hold of each vertex (their largest weight)
};

// Turns plan sites into level object records and remembers where each was put, so scattered
// scenery keeps its distance; every random choice of a level's layout draws from its one stream,
// so reordering calls changes the result.
class Placer {
public:
    // Holds a reference to the terrain and a pointer to the level data; both must outlive the
    // placer.
    Placer(const Terrain& terrain, LevelFileData* data, std::uint32_t seed) : terrain_(terrain), data_(data), rnd_(seed)
    {
    }

    // Appends one object record standing on the terrain at (x, z), with current and maximum health
    // equal, and marks its spot as taken for Free.
    void Add(std::int32_t type, const char* model, float x, float z, float scale, float yaw, const char* name,
             std::uint32_t flags, float radius, float health = 1000.0f)
    {
        LevelObjectRecord r;
        r.TypeId = type;
        r.Position[0] = x;
        r.Position[1] = terrain_.HeightAt(x, z);
        r.Position[2] = z;
        r.ModelFile = model;
        r.Scale = scale;
        r.Radius = radius;
        r.Yaw = yaw;
        r.Name = name;
        r.Flags = flags;
        r.MaxHealth = health;
        r.Health = health;
        data_->Objects.push_back(r);
        taken_.push_back({x, z});
    }

    // A building of the given model facing the centre.
    void Facing(const char* model, float cx, float cz, float angle, float distance, float scale, const char* name,
                std::uint32_t flags = 0, float radius = 4.0f)
    {
        // Position on a circle of the given distance round the centre, at angle radians.
        const float x = cx + distance * std::cos(angle), z = cz + distance * std::sin(angle);
        // Yaw in degrees turning the object to the centre; angle 0 puts it on the +x side at yaw
        // -90.
        const float yaw = std::atan2(cx - x, cz - z) * 180.0f / Pi;
        Add(4097, model, x, z, scale, yaw, name, flags, radius);
    }

    void Scenery(const char* model, float x, float z, float scale, const char* name, float radius = 1.5f)
    {
        // Random yaw over a full turn, flags 1 and the given radius.
        Add(4097, model, x, z, scale, rnd_.Range(0.0f, 360.0f), name, 1, radius);
    }

    // Builds one site's objects round its centre from a random start angle, so each site is turned
    // differently; kfc is the number of chicken stalls to add, used by villages and farms only.
    void Site(const ::Site& s, int kfc)
    {
        // Drawn before the switch for every kind, Point included, which places nothing.
        const float a0 = rnd_.Range(0.0f, 2 * Pi);
        switch (s.Kind) {
        case SiteKind::Village: {
            const int houses = 5;
            // Five houses at 72-degree steps, 13 to 16 units out, alternating the two house models
            // and names.
            for (int i = 0; i < houses; ++i)
                Facing(i % 2 ? "haus02.3do" : "haus01.3do", s.X, s.Z, a0 + float(i) * 2 * Pi / float(houses),
                       rnd_.Range(13.0f, 16.0f), 1.2f, i % 2 ? "Bauernhaus" : "Wohnhaus");
            Scenery("well01.3do", s.X, s.Z, 1.0f, "Brunnen");
            Add(4101, "feuer01.3do", s.X + 5.0f, s.Z + 3.0f, 1.0f, 0.0f, "Feuerstelle", 1, 1.0f);
            Scenery("lantern01.3do", s.X - 5.0f, s.Z + 4.0f, 1.0f, "Laterne");
            Scenery("lantern01.3do", s.X + 4.0f, s.Z - 5.0f, 1.0f, "Laterne");
            for (int i = 0; i < kfc; ++i)
                Facing("kfc.3do", s.X, s.Z, a0 + Pi / float(houses) + float(i) * 2.0f * Pi / 5.0f, 8.0f, 1.0f,
                       "Huehnerbude", 1, 2.0f);
            break;
        }
        case SiteKind::Farm:
        case SiteKind::SheepFarm: {
            Facing("haus02.3do", s.X, s.Z, a0, 10.0f, 1.2f, "Bauernhaus");
            Facing("scheune01.3do", s.X, s.Z, a0 + 1.3f, 12.0f, 1.2f, "Scheune");
            for (int i = 0; i < 8; ++i) {
                // Eight fence pieces on a 19-unit arc on the side opposite a0, at 0.28-radian
                // steps from -1.12 to +0.84 radians.
                const float a = a0 + Pi + float(i - 4) * 0.28f;
                const float x = s.X + 19.0f * std::cos(a), z = s.Z + 19.0f * std::sin(a);
                Add(4097, "zaun01.3do", x, z, 1.0f, std::atan2(std::cos(a), -std::sin(a)) * 180.0f / Pi, "Zaun", 1,
                    1.0f);
            }
            // Animals stand on the fenced side, 4 to 15 units out within 0.8 radians of it. A farm
            // gets four sheep and two boars (indices 4 and 5), a sheep farm eight sheep; all get
            // health 100.
            const int animals = s.Kind == SiteKind::SheepFarm ? 8 : 6;
            for (int i = 0; i < animals; ++i) {
                const float a = a0 + Pi + rnd_.Range(-0.8f, 0.8f), d = rnd_.Range(4.0f, 15.0f);
                const bool boar = s.Kind == SiteKind::Farm && i >= 4;
                Add(4102, boar ? "wschwein.3do" : "sheep.3do", s.X + d * std::cos(a), s.Z + d * std::sin(a),
                    boar ? 0.5f : 3.0f, rnd_.Range(0.0f, 360.0f), boar ? "Wildschwein" : "Schaf", 0, 1.0f, 100.0f);
            }
            // Stalls of a farm stand 9 units out near a0, 0.6 radians apart.
            for (int i = 0; i < kfc; ++i)
                Facing("kfc.3do", s.X, s.Z, a0 - 1.2f - float(i) * 0.6f, 9.0f, 1.0f, "Huehnerbude", 1, 2.0f);
            break;
        }
        case SiteKind::Smithy:
            Facing("schmiede01.3do", s.X, s.Z, a0, 9.0f, 1.2f, "Schmiede");
            Facing("schmiede01.3do", s.X, s.Z, a0 + 2.2f, 9.0f, 1.2f, "Schmiede");
            Facing("haus01.3do", s.X, s.Z, a0 + 4.2f, 11.0f, 1.2f, "Wohnhaus");
            Add(4101, "feuer01.3do", s.X, s.Z, 1.0f, 0.0f, "Esse", 1, 1.0f);
            Scenery("lantern01.3do", s.X + 3.0f, s.Z + 3.0f, 1.0f, "Laterne");
            break;
        case SiteKind::Mills:
            for (int i = 0; i < 2; ++i) {
                // Two mills opposite each other, 9 units from the centre.
                const float a = a0 + float(i) * Pi;
                Add(4099, "mill.3do", s.X + 9.0f * std::cos(a), s.Z + 9.0f * std::sin(a), 2.0f,
                    rnd_.Range(0.0f, 360.0f), "Windmuehle", 0, 7.0f);
            }
            Facing("scheune01.3do", s.X, s.Z, a0 + Pi / 2, 10.0f, 1.2f, "Kornspeicher");
            break;
        case SiteKind::Towers:
            // The master's weekend towers round a small yard with a fire.
            for (int i = 0; i < 3; ++i)
                Facing("turm01.3do", s.X, s.Z, a0 + float(i) * 2 * Pi / 3, 10.0f, 1.5f, "Turm des Meisters");
            Add(4101, "feuer01.3do", s.X, s.Z, 1.0f, 0.0f, "Feuerstelle", 1, 1.0f);
            Scenery("lantern01.3do", s.X + 4.0f, s.Z - 3.0f, 1.0f, "Laterne");
            break;
        case SiteKind::MasterHouse:
            // The master's house in the middle of its garden, a tower at its side.
            Add(4097, "haus01.3do", s.X, s.Z, 1.6f, a0 * 180.0f / Pi, "Haus des Meisters", 0, 4.0f);
            Facing("turm01.3do", s.X, s.Z, a0 + Pi / 2, 8.0f, 1.5f, "Turm des Meisters");
            Scenery("well01.3do", s.X - 6.0f, s.Z + 5.0f, 1.0f, "Brunnen");
            Scenery("lantern01.3do", s.X + 6.0f, s.Z + 5.0f, 1.0f, "Laterne");
            Scenery("lantern01.3do", s.X - 5.0f, s.Z - 6.0f, 1.0f, "Laterne");
            // Ten fence pieces at 36-degree steps round a 14-unit ring about the house.
            for (int i = 0; i < 10; ++i) {
                const float a = a0 + float(i) * 2 * Pi / 10;
                Add(4097, "zaun01.3do", s.X + 14.0f * std::cos(a), s.Z + 14.0f * std::sin(a), 1.0f,
                    std::atan2(std::cos(a), -std::sin(a)) * 180.0f / Pi, "Gartenzaun", 1, 1.0f);
            }
            break;
        case SiteKind::Henge:
            Add(4097, "sthenge.3do", s.X, s.Z, 1.0f, rnd_.Range(0.0f, 360.0f), "Steinkreis", 1, 6.0f);
            break;
        case SiteKind::Graveyard:
            // A 4 by 3 grid of graves, 5 units apart and centred on the site, each turned at most
            // 10 degrees.
            for (int i = 0; i < 12; ++i)
                Add(4097, "grab01.3do", s.X - 7.5f + float(i % 4) * 5.0f, s.Z - 5.0f + float(i / 4) * 5.0f, 1.0f,
                    rnd_.Range(-10.0f, 10.0f), "Grab", 1, 1.0f);
            Scenery("lantern01.3do", s.X - 11.0f, s.Z - 8.0f, 1.0f, "Laterne");
            Scenery("lantern01.3do", s.X + 11.0f, s.Z + 8.0f, 1.0f, "Laterne");
            Scenery("tanne02.3do", s.X + 12.0f, s.Z - 9.0f, 1.0f, "Tanne", 1.5f);
            break;
        case SiteKind::Camp:
            for (int i = 0; i < 3; ++i)
                Facing("gnomehut01.3do", s.X, s.Z, a0 + float(i) * 2 * Pi / 3, 12.0f, 1.3f, "Gnomenhuette");
            Add(4101, "feuer01.3do", s.X + 2.0f, s.Z - 2.0f, 1.0f, 0.0f, "Lagerfeuer", 1, 1.0f);
            break;
        // Places nothing.
        case SiteKind::Point:
            break;
        }
    }

    // Free when no placed object, site or scripted point is nearer than the distance.
    bool Free(float x, float z, float distance, const MissionPlan& plan) const
    {
        // Only the spacing to objects follows distance; sites keep spots 26 units away, scripted
        // points 10, and the start point more than 20.
        for (const auto& t : taken_)
            if (std::hypot(t.first - x, t.second - z) < distance)
                return false;
        for (const ::Site& s : plan.Sites)
            if (std::hypot(s.X - x, s.Z - z) < 26.0f)
                return false;
        for (const auto& p : plan.Points)
            if (std::hypot(p.first - x, p.second - z) < 10.0f)
                return false;
        // Strictly greater, so a spot exactly 20 units from the start is rejected.
        return std::hypot(plan.StartX - x, plan.StartZ - z) > 20.0f;
    }

    RandomStream& Random() { return rnd_; }

private:
    const Terrain& terrain_;
    LevelFileData* data_;
    RandomStream rnd_;
    std::vector<std::pair<float, float>> taken_;
};

// Distance from a point to the segment from a to b; the projection is clamped to the segment, and
// a zero-length segment gives the distance to a.
float SegmentDistance(float px, float pz, float ax, float az, float bx, float bz)
{
    const float dx = bx - ax, dz = bz - az;
    const float len2 = dx * dx + dz * dz;
    float t = len2 > 0.0f ? ((px - ax) * dx + (pz - az) * dz) / len2 : 0.0f;
    t = std::max(0.0f, std::min(1.0f, t));
    return std::hypot(px - (ax + t * dx), pz - (az + t * dz));
}

// How much the ground at (x, z) is trodden earth: the places, and paths from the start point to each of them.
float Trodden(const MissionPlan& plan, const NoiseField& noise, float x, float z)
{
    // Full at the start point (6 or closer), fading to nothing at 20.
    float trodden = SmoothStep(20.0f, 6.0f, std::hypot(x - plan.StartX, z - plan.StartZ));
    // Shifts the sample point by up to 3 units, opposite ways on x and z, so the straight paths
    // wander.
    const float wobble = 6.0f * (noise.At(x / 30.0f, z / 30.0f + 17.0f, 1 << 16) - 0.5f);
    for (const Site& s : plan.Sites) {
        // Sites count at most 0.7, fading between 5 and 18 units.
        trodden = std::max(trodden, 0.7f * SmoothStep(18.0f, 5.0f, std::hypot(x - s.X, z - s.Z)));
        const float d = SegmentDistance(x + wobble, z - wobble, plan.StartX, plan.StartZ, s.X, s.Z);
        // Paths are about 1.2 to 2.6 units wide and reach 0.55; the largest contribution wins, so
        // crossing paths do not add up.
        trodden = std::max(trodden, 0.55f * SmoothStep(2.6f, 1.2f, d));
    }
    return trodden;
}

// Fills the ground's colour and light maps at ColourMapSize and the grass weight of every height
// vertex. Both maps are allocated with new[], so any older ones must be freed first, as Build
// does.
void Paint(const Terrain& terrain, const MissionPlan& plan, Ground& ground)
{
    const int n = LevelGenerator::GridSize, m = LevelGenerator::ColourMapSize;
    const NoiseField& noise = terrain.Noise();
    ground.ColourMapSize = m;
    ground.ColourMap = new std::uint8_t[std::size_t(m) * std::size_t(m) * 4];
    ground.IntensityMap = new std::uint8_t[std::size_t(m) * std::size_t(m)];
    for (int v = 0; v < m; ++v)
        for (int u = 0; u < m; ++u) {
            // Maps a texel to grid coordinates; u = m would be n - 1, so the last texel falls just
            // short of the far edge.
            const float x = float(u) * float(n - 1) / float(m), z = float(v) * float(n - 1) / float(m);
            const int ix = int(x), iz = int(z);
            // Height and slope are read at the vertex below the texel, not interpolated.
            const float h = terrain.At(ix, iz), slope = terrain.Slope(ix, iz);
            const float k = noise.Fractal(x / 24.0f + 7.0f, z / 24.0f, 1 << 16, 4);
            std::uint32_t c;
            if (plan.Volcanic) {
                c = MixArgb(0xFF3A3230u, 0xFF5A4A40u, k);
                const float crack = std::fabs(noise.Fractal(x / 40.0f, z / 40.0f + 9.0f, 1 << 16, 4) - 0.5f);
                // Lava colour only on thin cracks where this noise lies within 0.025 of 0.5, and
                // only below height 12, so the cone's upper part stays rock.
                if (crack < 0.025f && h < 12.0f)
                    c = MixArgb(0xFFFF8A20u, 0xFFC02A0Au, crack * 40.0f);
            } else {
                c = MixArgb(0xFF3E7A2Au, 0xFF6A9A3Au, k);
                // Ground below 1.2 turns sandy, fully at 0.5 and below.
                if (h < 1.2f)
                    c = MixArgb(c, 0xFFC8B880u, SmoothStep(1.2f, 0.5f, h));
                // Slopes turn grey from 0.9, fully at 1.6; ground above 17 turns grey too.
                c = MixArgb(c, 0xFF7A7468u, SmoothStep(0.9f, 1.6f, slope));
                if (h > 17.0f)
                    c = MixArgb(c, 0xFF8A8A84u, SmoothStep(17.0f, 22.0f, h));
            }
            // Trodden earth in the places and on the paths from the start point to them.
            const float trodden = Trodden(plan, noise, x, z);
            // Darker patches where this noise passes 0.5; Build places trees only where the same
            // lookup reaches 0.5, so forests stand on them.
            if (!plan.Volcanic)
                c = MixArgb(c, 0xFF2A5A22u,
                            0.5f * SmoothStep(0.5f, 0.65f, noise.Fractal(x / 70.0f + 3.0f, z / 70.0f, 1 << 16, 3)));
            // Trodden ground is mixed in last, over every other colour, weighted by the patch
            // noise k.
            c = MixArgb(c, plan.Volcanic ? 0xFF6A5A4Au : 0xFF8A7048u, trodden * (0.6f + 0.4f * k));
            const std::size_t t = std::size_t(u) + std::size_t(v) * std::size_t(m);
            // The colour's lowest byte goes first, then the next two; the fourth byte is always
            // 255.
            ground.ColourMap[t * 4 + 0] = std::uint8_t(c & 0xFF);
            ground.ColourMap[t * 4 + 1] = std::uint8_t((c >> 8) & 0xFF);
            ground.ColourMap[t * 4 + 2] = std::uint8_t((c >> 16) & 0xFF);
            ground.ColourMap[t * 4 + 3] = 255;
            // Light from the upper left, as the level's sun.
            const float dx = terrain.At(ix + 1, iz) - terrain.At(ix - 1, iz);
            const float dz = terrain.At(ix, iz + 1) - terrain.At(ix, iz - 1);
            // Normal from central differences at half scale, as in Slope.
            const float nx = -dx * 0.5f, ny = 1.0f, nz = -dz * 0.5f;
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            // Dot product with the direction (0.577, 0.577, 0.577); flat ground gives 0.577 and an
            // intensity of 199.
            const float light = (nx * 0.577f + ny * 0.577f + nz * 0.577f) / len;
            // Clamped to 90..255, so slopes turned away never go darker than 90.
            ground.IntensityMap[t] = std::uint8_t(std::max(90.0f, std::min(255.0f, 90.0f + 190.0f * light)));
        }
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Grass weight: none when volcanic, otherwise up to 0.8 on level ground, gone by slope
            // 1.2; then removed on low sandy ground and on trodden ground.
            float grass = plan.Volcanic ? 0.0f : 0.8f * SmoothStep(1.2f, 0.4f, terrain.Slope(x, z));
            grass *= SmoothStep(0.6f, 1.4f, terrain.At(x, z));
            grass *= 1.0f - Trodden(plan, noise, float(x), float(z));
            const std::uint32_t alpha = std::uint32_t(std::max(0.0f, std::min(1.0f, grass)) * 255.0f);
            // Only the top byte carries the grass weight; the lower three bytes stay zero.
            ground.BaseColours[std::size_t(x) + std::size_t(z) * std::size_t(n)] = alpha << 24;
        }
}

// Writes a name into a fixed ground field: clears NameField + 1 bytes, then copies at most
// NameField - 1 characters, so a longer text is cut and a zero byte always follows it.
void Name(char* field, const char* text)
{
    std::memset(field, 0, Ground::NameField + 1);
    std::strncpy(field, text, Ground::NameField - 1);
}

} // namespace

// Gives the plan's start point, StartY included; as Plan is not range-checked here, any other
// number gets mission 5's point.
void LevelGenerator::StartPoint(int mission, float* x, float* y, float* z)
{
    const MissionPlan p = Plan(mission);
    *x = p.StartX;
    *y = p.StartY;
    *z = p.StartZ;
}

// The flat places Terrain makes for a mission, in the same order (start, sites, points) and with
// the same radii; empty for a mission outside 1..5.
std::vector<FlatPlace> LevelGenerator::FlatPlaces(int mission)
{
    std::vector<FlatPlace> places;
    if (mission < 1 || mission > 5)
        return places;
    for (const Flattening& f : Flattenings(Plan(mission)))
        places.push_back(f.Place);
    return places;
}

// Makes a mission's ground and object list; returns false with the data untouched when the mission
// is outside 1..5 or the ground does not get ready. Steps run in order: ground init, heights,
// maps, names, fog and sky, objects, then scattered trees and rocks.
bool LevelGenerator::Build(int mission, Ground& ground, LevelFileData* data)
{
    if (mission < 1 || mission > 5)
        return false;
    const MissionPlan plan = Plan(mission);
    ground.Init(GridSize);
    if (!ground.Ready)
        return false;
    const Terrain terrain(plan, mission);
    // Copies GridSize × GridSize heights into the height array set up by Init.
    std::copy(terrain.Heights().begin(), terrain.Heights().end(), ground.Heights);
    // Any maps the ground had are freed and nulled before Paint allocates new ones.
    delete[] ground.ColourMap;
    delete[] ground.IntensityMap;
    ground.ColourMap = nullptr;
    ground.IntensityMap = nullptr;
    Paint(terrain, plan, ground);
    // The mission is one digit here, so the names read "mission03_hoehe.bmp" and the like.
    const std::string base = "mission0" + std::to_string(mission);
    Name(ground.HeightName, (base + "_hoehe.bmp").c_str());
    Name(ground.ColourName, (base + "_farbe.bmp").c_str());
    Name(ground.IntensityName, (base + "_licht.bmp").c_str());
    Name(ground.TextureName, "ground02.bmp");

    *data = LevelFileData();
    // The level data was reset on the line above, so no object of an earlier build is kept.
    data->FogTableMode = 2;
    data->FogStart = 60.0f;
    data->FogEnd = 200.0f;
    data->FogDensity = plan.FogDensity;
    data->FogColour = plan.FogColour;
    // Five face names from the plan's sky, "skycloud0.bmp" to "skycloud4.bmp" for mission 1,
    // matching the sky rows of the data manifest.
    for (int f = 0; f < 5; ++f)
        data->SkyFaces[f] = std::string(plan.Sky) + std::to_string(f) + ".bmp";

    // The seed depends only on the mission.
    Placer placer(terrain, data, std::uint32_t(mission * 7919));
    // The start point, the mage and the tower are added first, so scattered scenery keeps its
    // distance from them too.
    placer.Add(4098, "start.3do", plan.StartX, plan.StartZ, 2.0f, 0.0f, "Startpunkt", 1, 4.0f);
    placer.Add(4108, "mage.3do", plan.StartX + 7.0f, plan.StartZ + 6.0f, 1.5f, 200.0f, "Quorvin", 1, 2.0f, 10000.0f);
    placer.Add(4097, "turm01.3do", plan.StartX + 12.0f, plan.StartZ + 12.0f, 1.5f, 225.0f, "Turm des Meisters", 1,
               4.0f);
    // Mission 1 sets its fried chickens on the first five chicken stalls of the level.
    int stalls = mission == 1 ? 5 : 0;
    // Stalls go out in site order, villages taking up to two and farms one: mission 1's three
    // farms take one each and its first village the last two, so its second village gets none.
    for (const Site& s : plan.Sites) {
        int kfc = 0;
        if (stalls > 0 && (s.Kind == SiteKind::Village || s.Kind == SiteKind::Farm ||
                           s.Kind == SiteKind::SheepFarm)) {
            kfc = s.Kind == SiteKind::Village ? std::min(2, stalls) : 1;
            stalls -= kfc;
        }
        placer.Site(s, kfc);
    }

    RandomStream& rnd = placer.Random();
    const NoiseField& noise = terrain.Noise();
    int placed = 0;
    // Stops once enough are placed or after forty tries per wanted tree.
    for (int tries = 0; tries < plan.Trees * 40 && placed < plan.Trees; ++tries) {
        const float x = rnd.Range(50.0f, 462.0f), z = rnd.Range(50.0f, 462.0f);
        // Outside the volcanic level trees grow only on the dark patches Paint draws from the same
        // noise.
        if (!plan.Volcanic && noise.Fractal(x / 70.0f + 3.0f, z / 70.0f, 1 << 16, 3) < 0.5f)
            continue;
        // Trees keep 5 units from every object, earlier trees included.
        if (!placer.Free(x, z, 5.0f, plan))
            continue;
        // Lava rocks on the volcanic level; otherwise about 60 percent small firs and the rest
        // tall ones.
        placer.Scenery(plan.Volcanic ? "lavastein01.3do" : (rnd.Unit() < 0.6f ? "tanne01.3do" : "tanne02.3do"), x, z,
                       rnd.Range(0.8f, 1.3f), plan.Volcanic ? "Lavastein" : "Tanne");
        ++placed;
    }
    // Up to thirty rocks at least 8 units from any object, giving up after 2000 tries.
    for (int i = 0, tries = 0; i < 30 && tries < 2000; ++tries) {
        const float x = rnd.Range(45.0f, 467.0f), z = rnd.Range(45.0f, 467.0f);
        if (!placer.Free(x, z, 8.0f, plan))
            continue;
        placer.Scenery("rock01.3do", x, z, rnd.Range(0.8f, 2.0f), "Fels", 2.0f);
        ++i;
    }
    return true;
}
