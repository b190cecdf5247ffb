// The fuzz targets' seeds: made with the data builder's writers (BMP and GRF images, ".3do" models, terrain
// blocks and level files on a 33 x 33 grid, WAV and MP3 sounds) and by hand for the text formats, plus the
// smallest files of each kind in the generated data set.
#include "tests/fuzz/FuzzSeeds.h"

#include "engine/Ground.h"
#include "engine/Language.h"
#include "engine/Settings.h"
#include "game/SaveGame.h"
#include "platform/ShaderAssembler.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tools/BitmapWriter.h"
#include "tools/LevelWriter.h"
#include "tools/ModelWriter.h"
#include "tools/Mp3Encoder.h"
#include "tools/Picture.h"
#include "tools/WaveWriter.h"
#include "world/InterfaceText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using Fuzz::Bytes;

namespace {

// One target's seed folder, emptied when it is made.
class SeedFolder {
public:
    // Removing the old folder first leaves only this run's seeds on disk, which the replay test
    // relies on when it compares counts; a failure to create the folder clears the shared flag
    // instead of throwing.
    SeedFolder(const fs::path& folder, bool* ok) : folder_(folder), ok_(ok)
    {
        std::error_code error;
        fs::remove_all(folder_, error);
        fs::create_directories(folder_, error);
        if (error)
            *ok_ = false;
    }

    // Only successful writes raise the count; an existing file of the same name is truncated and
    // overwritten, so names must differ within one folder for Count to match the files on disk.
    void Add(const std::string& name, const Bytes& bytes)
    {
        std::ofstream file(folder_ / name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!file)
            *ok_ = false;
        else
            ++count_;
    }

    // The text's bytes are written unchanged, with no terminator added.
    void Add(const std::string& name, const std::string& text) { Add(name, Bytes(text.begin(), text.end())); }

    // A file of the data set, under its own name with a prefix.
    void AddFile(const fs::path& file, const std::string& prefix = "data-")
    {
        // For example, "font.bmp" from the data set is stored as "data-font.bmp".
        Add(prefix + file.filename().string(), Fuzz::ReadFile(file.string()));
    }

    const fs::path& Path() const { return folder_; }
    int Count() const { return count_; }

private:
    fs::path folder_;
    // Points to the flag owned by FuzzSeeds::Write; every folder of one Write call shares it, and
    // it is only ever set to false.
    bool* ok_;
    int count_ = 0;
};

// The count smallest files of the folder that the test accepts (ties by name), so the choice is the same on
// every build.
std::vector<fs::path> Smallest(const fs::path& folder, const std::function<bool(const std::string&)>& accept,
                               std::size_t count)
{
    // The pairs sort by size and then by path, which gives the tie-break by name; a file whose
    // size cannot be read gets the largest value and sorts last.
    std::vector<std::pair<std::uintmax_t, fs::path>> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && accept(entry.path().filename().string()))
            files.emplace_back(entry.file_size(error), entry.path());
    std::sort(files.begin(), files.end());
    std::vector<fs::path> chosen;
    // With count 3 and accepted sizes 10, 10, 4, 90 and 7, the chosen files are the 4, the 7 and
    // whichever 10 has the smaller path.
    for (std::size_t i = 0; i < files.size() && i < count; ++i)
        chosen.push_back(files[i].second);
    return chosen;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The comparison is case-sensitive: "FONT.BMP" does not end with ".bmp", which is why the WAV
    // filter tests both spellings.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsColourImage(const std::string& name)
{
    // "wall.bmp" counts as a colour image, while its alpha companion "wall_a.bmp" does not.
    return EndsWith(name, ".bmp") && !EndsWith(name, "_a.bmp");
}

// a is taken by value, so the caller's bytes stay untouched.
Bytes Append(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- images ----------------------------------------------------------------------------------------------

Picture Pattern(int width, int height)
{
    // Red rises with x and green with y; pixel (1, 0) of a 3 x 2 picture has red 1/3 and green 0.
    Picture picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.At(x, y) = Argb(float(x) / float(width), float(y) / float(height), 0.5f, 1.0f);
    return picture;
}

Bytes Bmp24(int width, int height)
{
    return BitmapWriter::EncodeBmp24(Pattern(width, height));
}

Bytes Bmp8(int width, int height)
{
    // Each index steps by 16 per column and 3 per row, kept to a byte: x = 1, y = 2 gives 22, and
    // x = 16, y = 0 wraps to 0.
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.push_back(std::uint8_t((x * 16 + y * 3) & 0xFF));
    return BitmapWriter::EncodeBmp8(width, height, indices);
}

// The image stored top row first, as a negative height says.
Bytes TopDown(Bytes bmp)
{
    std::int32_t height = 0;
    // Byte 22 of a BMP file is the signed height in the info header; a 4 x 3 image's height of 3
    // becomes -3.
    std::memcpy(&height, bmp.data() + 22, 4);
    height = -height;
    std::memcpy(bmp.data() + 22, &height, 4);
    return bmp;
}

std::vector<std::pair<std::string, Bytes>> ImageSeeds(const std::string& data)
{
    // The hand-made shapes: an odd width, so each 9-byte row of the 24-bit image is padded to 12;
    // a single pixel; an 8-bit indexed image; and a top-down image.
    std::vector<std::pair<std::string, Bytes>> seeds = {
        {"odd-3x2.bmp", Bmp24(3, 2)}, {"one-1x1.bmp", Bmp24(1, 1)}, {"alpha-5x3.bmp", Bmp8(5, 3)},
        {"topdown-4x3.bmp", TopDown(Bmp24(4, 3))},
    };
    // An empty data folder leaves only the hand-made seeds.
    if (!data.empty()) {
        // The three smallest colour images and the single smallest alpha image of the data set are
        // added.
        for (const fs::path& file : Smallest(fs::path(data) / "TEXTURES", IsColourImage, 3))
            seeds.emplace_back("data-" + file.filename().string(), Fuzz::ReadFile(file.string()));
        for (const fs::path& file :
             Smallest(fs::path(data) / "TEXTURES", [](const std::string& n) { return EndsWith(n, "_a.bmp"); }, 1))
            seeds.emplace_back("data-" + file.filename().string(), Fuzz::ReadFile(file.string()));
    }
    return seeds;
}

void BmpSeeds(SeedFolder& out, const std::string& data)
{
    for (const auto& seed : ImageSeeds(data))
        out.Add(seed.first, seed.second);
}

void GrfSeeds(SeedFolder& out, const std::string& data)
{
    // Every name ends in ".bmp", so dropping the last four characters turns "odd-3x2.bmp" into
    // "odd-3x2.grf".
    for (const auto& seed : ImageSeeds(data))
        out.Add(seed.first.substr(0, seed.first.size() - 4) + ".grf", BitmapWriter::ToGrf(seed.second));
}

// Layout: one flags byte, the colour image as a piece written by AppendPiece, then the alpha
// image's bytes up to the end; an empty alpha ends the input right after the piece.
Bytes TextureInput(std::uint8_t flags, const Bytes& colour, const Bytes& alpha)
{
    Bytes input = {flags};
    Fuzz::AppendPiece(&input, colour);
    return Append(input, alpha);
}

void TextureSeeds(SeedFolder& out, const std::string& data)
{
    out.Add("dxt5-8x8.bin", TextureInput(1, Bmp24(8, 8), Bmp8(8, 8)));
    out.Add("plain-4x4.bin", TextureInput(0, Bmp24(4, 4), Bmp8(4, 4)));
    out.Add("grf-4x4.bin", TextureInput(1 | 2 | 4, BitmapWriter::ToGrf(Bmp24(4, 4)), BitmapWriter::ToGrf(Bmp8(4, 4))));
    out.Add("no-alpha-5x3.bin", TextureInput(1 | 8, Bmp24(5, 3), {}));
    out.Add("capitals-2x2.bin", TextureInput(16, Bmp24(2, 2), Bmp8(2, 2)));
    // The alpha image is 4 x 2 while the colour image is 4 x 4.
    out.Add("wrong-alpha.bin", TextureInput(0, Bmp24(4, 4), Bmp8(4, 2)));
    if (data.empty())
        return;
    const fs::path folder = fs::path(data) / "TEXTURES";
    // A colour image is taken only when its "_a.bmp" companion lies in the same folder; "wall.bmp"
    // needs "wall_a.bmp".
    const auto withAlpha = [&](const std::string& name) {
        return IsColourImage(name) && fs::exists(folder / (name.substr(0, name.size() - 4) + "_a.bmp"));
    };
    for (const fs::path& file : Smallest(folder, withAlpha, 1)) {
        // The stem of "wall.bmp" is "wall", which names both the alpha file and the seed
        // "data-wall.bin".
        const std::string stem = file.stem().string();
        out.Add("data-" + stem + ".bin", TextureInput(1, Fuzz::ReadFile(file.string()),
                                                      Fuzz::ReadFile((folder / (stem + "_a.bmp")).string())));
    }
}

void GuiSkinSeeds(SeedFolder& out, const std::string& data)
{
    // A skin is the colour image as a piece followed by the alpha bytes; "skin-no-alpha" stops
    // after the piece, and "skin-8" pairs an 8 x 8 colour image with a 4 x 4 alpha.
    Bytes skin;
    Fuzz::AppendPiece(&skin, Bmp24(32, 32));
    out.Add("skin-32.bin", Append(skin, Bmp8(32, 32)));
    out.Add("skin-no-alpha.bin", skin);
    Bytes small;
    Fuzz::AppendPiece(&small, Bmp24(8, 8));
    out.Add("skin-8.bin", Append(small, Bmp8(4, 4)));
    if (data.empty())
        return;
    const fs::path folder = fs::path(data) / "TEXTURES";
    Bytes gui;
    // The data set's GUI skin is read by its fixed file names and laid out like the hand-made
    // skins.
    Fuzz::AppendPiece(&gui, Fuzz::ReadFile((folder / "std_gui.bmp").string()));
    out.Add("data-std_gui.bin", Append(gui, Fuzz::ReadFile((folder / "std_gui_a.bmp").string())));
}

// ---- models ----------------------------------------------------------------------------------------------

ModelWriter Skeleton()
{
    // Two bones, with arm's parent index 0 pointing at root and arm set one unit up on y; the
    // single clip holds three keys per bone at times 0, 5 and 10, and LastKeyTime equals the last
    // key.
    ModelWriter model;
    ModelWriterBone root;
    root.Name = "root";
    ModelWriterBone arm;
    arm.Name = "arm";
    arm.Position[1] = 1.0f;
    arm.Parent = 0;
    model.Bones = {root, arm};
    ModelWriterClip clip;
    clip.Name = "wave";
    clip.LastKeyTime = 10;
    for (const char* bone : {"root", "arm"}) {
        ModelWriterTrack track;
        track.BoneName = bone;
        track.Keys = {ModelWriter::MakeKey(0, 0.0f, 0.0f, 0.0f), ModelWriter::MakeKey(5, 0.0f, 0.5f, 0.0f),
                      ModelWriter::MakeKey(10, 0.0f, 0.0f, 0.0f)};
        clip.Tracks.push_back(track);
    }
    model.Clips = {clip};
    return model;
}

void ModelSeeds(SeedFolder& out, const std::string& data)
{
    // Without material sets the faces are left out; the bones, vertices and clip are read all the same.
    ModelWriter bones = Skeleton();
    // Three vertices, each with two influences; the one face below uses all three of them with
    // material 0.
    for (int i = 0; i < 3; ++i) {
        ModelWriterVertex vertex = ModelWriter::MakeVertex(float(i), float(i % 2), 0.0f, 0.5f * float(i), 0.0f);
        ModelWriter::SetInfluence(vertex, 0, 0, 3, float(i), 0.0f, 0.0f);
        ModelWriter::SetInfluence(vertex, 1, 1, 1, float(i), -1.0f, 0.0f);
        bones.Vertices.push_back(vertex);
    }
    bones.Faces = {ModelWriterFace{{0, 1, 2}, 0}};
    out.Add("bones-only.3do", bones.Encode());

    ModelWriter quad = Skeleton();
    // The first material of the first set gets both shader texts; the vertex shader is the same
    // text as the "vs11.txt" shader seed.
    ModelWriterMaterialSet set = ModelWriter::PlainMaterialSet("stone", "fuzz.bmp");
    ModelWriterMaterial& material = set.Materials[0][0];
    material.VertexShaderOn = 1;
    material.VertexShaderText = "vs_1_1\ndcl_position v0\ndcl_texcoord v2\nm4x4 oPos, v0, c0\nmov oT0, v2\n";
    material.PixelShaderOn = 1;
    material.PixelShaderText = "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";
    quad.MaterialSets = {set};
    const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (const auto& c : corners) {
        ModelWriterVertex vertex = ModelWriter::MakeVertex(c[0], c[1], 0.0f, c[0], c[1]);
        // The third argument is 1 for the two corners with y = 1 and 0 for the two with y = 0.
        ModelWriter::SetInfluence(vertex, 0, c[1] > 0.5f ? 1 : 0, 1, c[0], 0.0f, 0.0f);
        quad.Vertices.push_back(vertex);
    }
    // The two triangles share the diagonal 0-2 and together cover the unit square.
    quad.Faces = {ModelWriterFace{{0, 1, 2}, 0}, ModelWriterFace{{0, 2, 3}, 0}};
    out.Add("quad-shaders.3do", quad.Encode());
    if (!data.empty())
        for (const fs::path& file :
             Smallest(fs::path(data) / "OBJECTS", [](const std::string& n) { return EndsWith(n, ".3do"); }, 2))
            out.AddFile(file);
}

// ---- terrain and levels ----------------------------------------------------------------------------------

// A ready ground of n x n vertices with a colour map of m x m texels: a hill in the middle.
void MakeGround(Ground& ground, int n, int m)
{
    // Ground is laid out row by row with index x + z * n, as the map arrays are filled below.
    ground.Init(n);
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const float dx = float(x) - float(n) / 2.0f, dz = float(z) - float(n) / 2.0f;
            // Worked for n = 33: vertex (16, 16) lies 0.5 from the centre on each axis and gets 12
            // * exp(-0.5 / 132) + 1 = 12.95, stored as 13.0; corner (0, 0) gets 12 * exp(-4.125) +
            // 1 = 1.19, stored as 1.2.
            const float height = 12.0f * std::exp(-(dx * dx + dz * dz) / float(n * 4)) + 1.0f;
            ground.Heights[x + z * n] = std::round(height * 10.0f) / 10.0f;
            // Only the top byte is set: x = 2, z = 1 gives 17 << 24.
            ground.BaseColours[x + z * n] = std::uint32_t((x * 7 + z * 3) & 0xFF) << 24;
        }
    // The ground's current map arrays are deleted with delete[] before arrays of the m x m size
    // are put in their place.
    delete[] ground.ColourMap;
    delete[] ground.IntensityMap;
    ground.ColourMapSize = m;
    ground.ColourMap = new std::uint8_t[std::size_t(m) * std::size_t(m) * 4];
    ground.IntensityMap = new std::uint8_t[std::size_t(m) * std::size_t(m)];
    // Each texel holds four bytes with the last at 255; with m = 4, t runs from 0 to 15, so the
    // first byte goes from 40 to 55.
    for (int t = 0; t < m * m; ++t) {
        ground.ColourMap[t * 4 + 0] = std::uint8_t(40 + t);
        ground.ColourMap[t * 4 + 1] = std::uint8_t(120 + t);
        ground.ColourMap[t * 4 + 2] = std::uint8_t(60);
        ground.ColourMap[t * 4 + 3] = 255;
        ground.IntensityMap[t] = std::uint8_t(160 + t);
    }
    // snprintf bounds each name by the size of its array.
    std::snprintf(ground.HeightName, sizeof ground.HeightName, "fuzz_hoehe.bmp");
    std::snprintf(ground.ColourName, sizeof ground.ColourName, "fuzz_farbe.bmp");
    std::snprintf(ground.IntensityName, sizeof ground.IntensityName, "fuzz_licht.bmp");
    std::snprintf(ground.TextureName, sizeof ground.TextureName, "ground02.bmp");
}

Bytes TerrainBlock(int n, int m)
{
    Ground ground(nullptr);
    MakeGround(ground, n, m);
    char* bytes = nullptr;
    std::size_t size = 0;
    // Ground::Save writes to a FILE*, so open_memstream collects the output in memory; bytes and
    // size are only final after fclose, which is why the copy comes after it, and free releases
    // the stream's buffer.
    std::FILE* file = open_memstream(&bytes, &size);
    if (file == nullptr)
        return {};
    const bool saved = ground.Save(file);
    std::fclose(file);
    Bytes block = saved ? Bytes(bytes, bytes + size) : Bytes();
    std::free(bytes);
    return block;
}

void TerrainSeeds(SeedFolder& out, const std::string& data)
{
    // Each block is followed by one last byte, 0, 1 or 2, that varies per seed.
    out.Add("ground-33.bin", Append(TerrainBlock(33, 1), {0}));
    out.Add("ground-33-shadows.bin", Append(TerrainBlock(33, 4), {1}));
    out.Add("ground-65-corner.bin", Append(TerrainBlock(65, 2), {2}));
    if (!data.empty()) {
        const Bytes level = Fuzz::ReadFile((fs::path(data) / "mission01.lvl").string());
        // Files of 1024 bytes or fewer add no block seed.
        if (level.size() > 1024)
            out.Add("data-mission01-block.bin", Bytes(level.begin() + 1024, level.end()));
    }
}

LevelObjectRecord Record(std::int32_t type, const char* model, float x, float z, const char* name,
                         std::uint32_t flags = 0)
{
    // Every object stands at height 4 with scale 1.5 and yaw 30; only type, model, x, z, name and
    // flags vary.
    LevelObjectRecord record;
    record.TypeId = type;
    record.Position[0] = x;
    record.Position[1] = 4.0f;
    record.Position[2] = z;
    record.ModelFile = model;
    record.Scale = 1.5f;
    record.Yaw = 30.0f;
    record.Name = name;
    record.Flags = flags;
    return record;
}

// LevelWriter writes only to a path, so the level goes through a scratch file in the seed folder;
// the file is removed once read, since a leftover file would be replayed and break the count
// comparison.
Bytes LevelFileBytes(const fs::path& scratch, const std::vector<LevelObjectRecord>& objects)
{
    Ground ground(nullptr);
    MakeGround(ground, 33, 2);
    LevelFileData data;
    // The sky: one small picture of the data set under three spellings, one missing, one empty name.
    const char* const faces[] = {"dummy.bmp", "DUMMY.BMP", "textures\\..\\dummy.bmp", "missing.bmp", ""};
    for (int f = 0; f < 5; ++f)
        data.SkyFaces[f] = faces[f];
    data.Objects = objects;
    if (!LevelWriter::Save(scratch.string(), ground, data))
        return {};
    Bytes bytes = Fuzz::ReadFile(scratch.string());
    std::error_code error;
    fs::remove(scratch, error);
    return bytes;
}

std::vector<LevelObjectRecord> SmallWorld()
{
    // Seventeen records: type 4097 appears with two models, "turm01.3do" is used by two types, and
    // one type id occurs nowhere else.
    return {
        Record(4098, "start.3do", 16.0f, 16.0f, "Startpunkt", 1),
        Record(4108, "mage.3do", 20.0f, 18.0f, "Quorvin", 1),
        Record(4097, "turm01.3do", 10.0f, 22.0f, "Turm"),
        Record(4103, "turm01.3do", 24.0f, 8.0f, "Turm"),
        Record(4099, "mill.3do", 6.0f, 6.0f, "Muehle"),
        Record(4101, "feuer.3do", 12.0f, 12.0f, "Feuer"),
        Record(4102, "schaf.3do", 18.0f, 26.0f, "Schaf"),
        Record(4100, "mrpumpkin.3do", 26.0f, 26.0f, "Kuerbis"),
        Record(4104, "skull.3do", 8.0f, 28.0f, "Schaedel"),
        Record(4105, "ghost.3do", 28.0f, 14.0f, "Geist"),
        Record(4106, "gflyer.3do", 14.0f, 28.0f, "Flieger"),
        Record(4107, "gturretbase.3do", 22.0f, 4.0f, "Kanone"),
        Record(0, "rock01.3do", 4.0f, 20.0f, "Fels", 1),
        Record(1, "gnomehut01.3do", 30.0f, 30.0f, "Huette"),
        Record(4097, "sthenge.3do", 20.0f, 10.0f, "Steinkreis"),
        Record(2, "fieldkin.3do", 9.0f, 9.0f, "Feld"),
        Record(9999, "unknown.3do", 1.0f, 1.0f, "Unbekannt"),
    };
}

void LevelSeeds(SeedFolder& out, const std::string& data, bool asMissions)
{
    const fs::path scratch = out.Path() / "level.tmp";
    const Bytes small = LevelFileBytes(scratch, SmallWorld());
    const Bytes empty = LevelFileBytes(scratch, {});
    // The writer fills the last record's reserved bytes; a file may end after its health field.
    Bytes cut = small;
    // The cut keeps everything except the last 1012 bytes; a file of 1012 bytes or fewer stays
    // whole.
    if (cut.size() > 1012)
        cut.resize(cut.size() - 1012);
    if (!asMissions) {
        out.Add("small.lvl", small);
        out.Add("empty.lvl", empty);
        out.Add("cut.lvl", cut);
    } else {
        // Byte 0 of the reserved header chooses the mission, byte 1 the frames.
        for (int mission = 1; mission <= 5; ++mission) {
            // Mission 3 is made from the cut file; mission 2, for example, gets bytes 1 and 2.
            Bytes seed = mission == 3 ? cut : small;
            seed[0] = std::uint8_t(mission - 1);
            seed[1] = std::uint8_t(mission);
            out.Add("small-mission" + std::to_string(mission) + ".lvl", seed);
        }
        Bytes seed = empty;
        // The empty level keeps its written byte 0 and gets 3 in byte 1.
        seed[1] = 3;
        out.Add("empty.lvl", seed);
    }
    if (data.empty())
        return;
    for (int mission = 1; mission <= 5; ++mission) {
        const std::string name = "mission0" + std::to_string(mission) + ".lvl";
        Bytes level = Fuzz::ReadFile((fs::path(data) / name).string());
        // Files shorter than two bytes are skipped, because byte 0 may be overwritten.
        if (level.size() < 2)
            continue;
        if (asMissions)
            level[0] = std::uint8_t(mission - 1);
        out.Add("data-" + name, level);
    }
}

// ---- sounds ----------------------------------------------------------------------------------------------

std::vector<float> Tone(int frames, int channels, float pitch)
{
    // Samples are interleaved by frame at amplitude 0.5; channel c runs at pitch * (1 + 0.5c), so
    // a second channel runs 1.5 times as fast as the first.
    std::vector<float> samples;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(0.5f * std::sin(float(i) * pitch * (1.0f + 0.5f * float(c))));
    return samples;
}

void Put(Bytes& out, std::uint32_t value, int bytes)
{
    // Low byte first: 0x1234 with 2 bytes gives 0x34 and then 0x12.
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

// A file of WaveWriter's (its 16-byte format chunk at byte 20) with an extensible format chunk of the same
// samples instead: the extension (valid bits, channel mask, sub-format of the tag given) of extensionBytes
// bytes, its size field stating extensionSize.
Bytes Extensible(const Bytes& plain, std::uint16_t subFormat, std::uint16_t extensionSize = 22,
                 std::size_t extensionBytes = 22)
{
    // These bytes follow the sub-format field unchanged.
    static const std::uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    Bytes extension;
    // Bytes 34 and 35 of a plain WAV file hold the bits per sample, and byte 22 is the low byte of
    // the channel count.
    Put(extension, plain[34] | plain[35] << 8, 2);          // valid bits: all of them
    Put(extension, plain[22] == 1 ? 0x4 : 0x3, 4);         // front centre, or front left and right
    // Format tag 1 is PCM and 3 is IEEE float.
    Put(extension, subFormat, 4);
    extension.insert(extension.end(), tail, tail + 12);
    // The extension is cut down to extensionBytes or padded with zeros beyond its 22 bytes.
    extension.resize(extensionBytes, 0);
    // The first 16 bytes (RIFF header and "fmt " id) are kept, then come the chunk size 18 +
    // extensionBytes, the extensible tag, the plain file's fields from channels to bits (bytes 22
    // to 35), the stated size, the extension, a pad byte if the length is odd, and everything from
    // byte 36 on.
    Bytes out(plain.begin(), plain.begin() + 16);
    Put(out, std::uint32_t(18 + extensionBytes), 4);
    Put(out, 0xFFFE, 2);
    out.insert(out.end(), plain.begin() + 22, plain.begin() + 36);
    Put(out, extensionSize, 2);
    out.insert(out.end(), extension.begin(), extension.end());
    // For the cut seed, 9 extension bytes give a chunk size of 27 and one pad byte, while the size
    // field still states 22.
    if (extensionBytes % 2 != 0)
        out.push_back(0);
    out.insert(out.end(), plain.begin() + 36, plain.end());
    // The RIFF size is rewritten to the new total minus its first 8 bytes.
    const std::uint32_t riff = std::uint32_t(out.size() - 8);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = std::uint8_t(riff >> (8 * i));
    return out;
}

void WavSeeds(SeedFolder& out, const std::string& data)
{
    out.Add("mono-22050.wav", WaveWriter::Encode(Tone(200, 1, 0.1f), 1, 22050));
    out.Add("stereo-11025.wav", WaveWriter::Encode(Tone(100, 2, 0.2f), 2, 11025));
    out.Add("empty.wav", WaveWriter::Encode({}, 1, 44100));
    out.Add("extensible-pcm-mono.wav", Extensible(WaveWriter::Encode(Tone(200, 1, 0.1f), 1, 22050), 1));
    out.Add("extensible-pcm-stereo.wav", Extensible(WaveWriter::Encode(Tone(100, 2, 0.2f), 2, 11025), 1));
    out.Add("extensible-float.wav", Extensible(WaveWriter::Encode(Tone(100, 1, 0.2f), 1, 11025), 3));
    out.Add("extensible-cut.wav", Extensible(WaveWriter::Encode(Tone(100, 1, 0.2f), 1, 11025), 1, 22, 9));
    if (!data.empty())
        for (const fs::path& file : Smallest(fs::path(data) / "sounds",
                                             [](const std::string& n) {
                                                 return EndsWith(n, ".wav") || EndsWith(n, ".WAV");
                                             },
                                             3))
            out.AddFile(file);
}

void Mp3Seeds(SeedFolder& out, const std::string& data)
{
    // No MP3: a WAV two of whose samples read as the headers of free-format frames 500 bytes apart.
    Bytes falseFrames = WaveWriter::Encode(Tone(2000, 1, 0.1f), 1, 22050);
    // The offsets sit 1000 and 1500 bytes past a 44-byte header; 2000 frames make the file long
    // enough for both.
    for (std::size_t at : {44u + 1000u, 44u + 1500u}) {
        const std::uint8_t header[4] = {0xFF, 0xFF, 0x00, 0x00};
        std::copy(header, header + 4, falseFrames.begin() + std::ptrdiff_t(at));
    }
    out.Add("wave-with-false-frames.mp3", falseFrames);
    // Without the encoder, the seeds are only the false-frames file and the data-set sounds.
    if (Mp3Encoder::Available()) {
        out.Add("mono-22050.mp3", Mp3Encoder::Encode(WaveWriter::ToPcm16(Tone(4410, 1, 0.05f)), 1, 22050, 32));
        out.Add("stereo-44100.mp3", Mp3Encoder::Encode(WaveWriter::ToPcm16(Tone(4410, 2, 0.03f)), 2, 44100, 64));
        // Half a second whose third frame header is cleared: the decoder skips to the frames after it.
        Bytes damaged = Mp3Encoder::Encode(WaveWriter::ToPcm16(Tone(11025, 1, 0.05f)), 1, 22050, 32);
        const std::vector<std::size_t> frames = Mp3Encoder::FrameStarts(damaged.data(), damaged.size());
        // At least three frames are needed; the four header bytes at the third frame's start are
        // zeroed.
        if (frames.size() > 2) {
            std::fill_n(damaged.begin() + std::ptrdiff_t(frames[2]), 4, std::uint8_t(0));
            out.Add("third-header-cleared.mp3", damaged);
        }
    }
    if (!data.empty())
        for (const fs::path& file :
             Smallest(fs::path(data) / "sounds", [](const std::string& n) { return EndsWith(n, ".mp3"); }, 2))
            out.AddFile(file);
}

// ---- save slots, settings, shaders, names, texts ---------------------------------------------------------

Bytes SaveBytes(std::int32_t mission, std::int32_t level, std::int32_t experience, std::int32_t items)
{
    // Value-initialised, so every field not set here is zero; item i gets items + i.
    SaveGame record{};
    record.Year = 2031;
    record.Month = 7;
    record.Day = 14;
    record.Hour = 18;
    record.Minute = 5;
    record.Second = 9;
    record.Level = level;
    record.Mission = mission;
    record.Experience = experience;
    for (int i = 0; i < SaveGame::ItemCountSize; ++i)
        record.ItemCounts[i] = items + i;
    Bytes bytes(SaveGame::FileSize);
    record.ToBytes(bytes.data());
    return bytes;
}

void SaveSlotSeeds(SeedFolder& out)
{
    out.Add("new-game.sav", SaveBytes(1, 1, 0, 0));
    out.Add("all-won.sav", SaveBytes(6, 14, 2500, 3));
    out.Add("limits.sav", SaveBytes(SaveGame::LastMission, SaveGame::MaxLevel, SaveGame::MaxExperience, 99));
    Bytes cut = SaveBytes(3, 4, 100, 1);
    // One seed is a byte short of SaveGame::FileSize and the other a byte over it.
    cut.pop_back();
    out.Add("cut.sav", cut);
    Bytes longer = SaveBytes(3, 4, 100, 1);
    longer.push_back(0);
    out.Add("longer.sav", longer);
}

// The file the engine's end writes, made by the store itself (in the working folder: the store keeps short
// names only).
std::string WrittenSettings()
{
    // The store is given a short name in the working folder; the old file is removed first so that
    // earlier content cannot carry over.
    const char* const scratch = "fuzz-seed-settings.tmp";
    std::error_code error;
    fs::remove(scratch, error);
    {
        ::Settings store(scratch);
        store.SetBool("DrawShadow", true);
        store.SetBool("DrawGras", false);
        store.SetInt("Language", 1);
        store.SetBool("TextureCompression", true);
        store.SetBool("VSync", false);
        store.SetBool("Fullscreen", false);
        store.SetInt("BitDepth", 32);
        store.SetInt("WindowWidth", 800);
        store.SetInt("WindowHeight", 600);
        store.SetInt("ParticleDetail", 100);
        store.SetBool("PlayMusic", true);
        store.SetBool("InvertMouse", false);
        store.SetInt("MouseSensitivity", 50);
        store.SetString("PlayerName", "Brumwick");
        store.Save();
    }
    // The inner block has ended the store's life before the file is read.
    const Bytes bytes = Fuzz::ReadFile(scratch);
    fs::remove(scratch, error);
    return std::string(bytes.begin(), bytes.end());
}

void SettingsSeeds(SeedFolder& out)
{
    out.Add("written.cfg", WrittenSettings());
    // The cases: keys in other letter cases, a missing semicolon, quotes, a line with no '=', a
    // leading '=', an empty value, two keys that differ only in case, and a Language one below the
    // smallest 32-bit int.
    out.Add("odd-lines.cfg", std::string("windowwidth=1024;\nFullScreen=true;\nMouseSensitivity=50\nPlayMusic=TRUE\n"
                                         "Key=abc;\nName=\"abc\";\n==lead=5;\nnoequals\nEmpty=;\nQuote=\";\n"
                                         "Both=7;\nboth=FALSE;\nLanguage=-2147483649;\n"));
    // The same format with CRLF line ends.
    out.Add("windows.cfg", std::string("WindowWidth=640;\r\nWindowHeight=480;\r\nBitDepth=16;\r\nVSync=TRUE;\r\n"
                                       "ParticleDetail=5000;\r\nInvertMouse=true;\r\nLanguage=0;\r\n"));
    out.Add("empty.cfg", std::string());
}

void ShaderSeeds(SeedFolder& out)
{
    const char* const texts[][2] = {
        {"vs11.txt", "vs_1_1\ndcl_position v0\ndcl_texcoord v2\nm4x4 oPos, v0, c0\nmov oT0, v2\n"},
        {"vs20.txt", "vs.2.0 // lit by hand\ndcl_position0 v0\ndcl_normal v1\ndcl_color1 v3\n"
                     "def c100, 0.5, 1.0, -2.5e-3, 4\nm4x4 oPos, v0, c0\ndp3 r0.x, v1, c4\n"
                     "max r0.x, r0.x, c100.x\nmul oD0, r0.xxxx, v3\nrsq r1.w, r0.x ; comment\n"
                     "mad_sat oD1.xyz, -r1.w, c100.yzw, c5\nmov oFog, r0.x\nmov oT3.xy, v1.zyxw\n"},
        {"ps20.txt", "ps_2_0\ndcl t0.xy\ndcl v0\ndcl_2d s0\ndcl_2d s3\ndef c0, 1, 0, 0, 1\n"
                     "texld r0, t0, s0\ntex r1, r0, s3\nmul r0, r0, v0\nadd_sat r0.rgb, r0, r1\n"
                     "min r2, r0, c0\nsub oC0, r2, -c1.w\n"},
        {"bad.txt", "vs_1_1\nlit r0, v0\n"},
    };
    for (const auto& text : texts)
        out.Add(text[0], std::string(text[1]));
    std::vector<DWORD> tokens;
    // The vs20 text is also stored as its assembled tokens, sizeof(DWORD) bytes each, but only
    // when assembly succeeds.
    if (AssembleShader(texts[1][1], std::strlen(texts[1][1]), &tokens, nullptr)) {
        Bytes bytes(tokens.size() * sizeof(DWORD));
        std::memcpy(bytes.data(), tokens.data(), bytes.size());
        out.Add("vs20-tokens.bin", bytes);
    }
}

void DataPathSeeds(SeedFolder& out)
{
    // The names use backslashes, a doubled slash, other letter cases, a non-ASCII byte, "." and
    // ".." steps, and absolute paths in both Windows and POSIX form; the seeds are numbered in
    // list order, from "name-0.txt" to "name-9.txt".
    const char* const names[] = {
        "textures\\FONT.BMP", "TEXTURES//font_a.bmp", "sounds\\menu.mp3", "objects\\sub dir\\K\xE4se.3do",
        "deep/./a/b/c.txt", "..\\mission01.lvl", "deep/../deep/a", "C:\\brumwick\\settings.cfg", "/etc/hostname",
        "Savegame00.sav",
    };
    int i = 0;
    for (const char* name : names)
        out.Add("name-" + std::to_string(i++) + ".txt", std::string(name));
}

void FontSeeds(SeedFolder& out)
{
    // The current language is saved and restored afterwards; every fourth row is taken in
    // languages 0 and 1, so row 8 in language 1 becomes "ui-8-1.txt".
    const int language = GetLanguage();
    for (int row = 0; row < InterfaceTextCount; row += 4)
        for (int shown = 0; shown < 2; ++shown) {
            SetLanguage(shown);
            out.Add("ui-" + std::to_string(row) + "-" + std::to_string(shown) + ".txt", std::string(UiText(row)));
        }
    SetLanguage(language);
    // Colour codes in upper and lower case, a doubled tilde and a short code at the end of the
    // text.
    out.Add("colours.txt", std::string("~FF00FF00Gr\xFCn ~ffff0000rot~~0123456789 und~12"));
    out.Add("short-code.txt", std::string("ab~1"));
}

// Pairs a target name with the function that fills its seed folder.
struct Maker {
    const char* Target;
    std::function<void(SeedFolder&, const std::string&)> Make;
};

const std::vector<Maker>& Makers()
{
    // "engineinit" reuses the settings seeds, while "level" and "startlevel" share LevelSeeds and
    // differ only in asMissions.
    static const std::vector<Maker> makers = {
        {"bmp", BmpSeeds},
        {"grf", GrfSeeds},
        {"texture", TextureSeeds},
        {"guiskin", GuiSkinSeeds},
        {"model", ModelSeeds},
        {"terrain", TerrainSeeds},
        {"level", [](SeedFolder& out, const std::string& data) { LevelSeeds(out, data, false); }},
        {"startlevel", [](SeedFolder& out, const std::string& data) { LevelSeeds(out, data, true); }},
        {"wav", WavSeeds},
        {"mp3", Mp3Seeds},
        {"saveslot", [](SeedFolder& out, const std::string&) { SaveSlotSeeds(out); }},
        {"settings", [](SeedFolder& out, const std::string&) { SettingsSeeds(out); }},
        {"engineinit", [](SeedFolder& out, const std::string&) { SettingsSeeds(out); }},
        {"shader", [](SeedFolder& out, const std::string&) { ShaderSeeds(out); }},
        {"datapath", [](SeedFolder& out, const std::string&) { DataPathSeeds(out); }},
        {"font", [](SeedFolder& out, const std::string&) { FontSeeds(out); }},
    };
    return makers;
}

} // namespace

namespace FuzzSeeds {

// A null target writes every maker's seeds, while an unknown target writes none and returns 0; ok
// may be null and turns false if any folder or file failed.
int Write(const std::string& folder, const std::string& dataFolder, const char* target, bool* ok)
{
    bool fine = true;
    int count = 0;
    for (const Maker& maker : Makers()) {
        if (target != nullptr && std::strcmp(target, maker.Target) != 0)
            continue;
        // Each target gets its own folder named after it, such as "<folder>/bmp".
        SeedFolder out(fs::path(folder) / maker.Target, &fine);
        maker.Make(out, dataFolder);
        count += out.Count();
    }
    if (ok != nullptr)
        *ok = fine;
    return count;
}

} // namespace FuzzSeeds
