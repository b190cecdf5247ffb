// Tests of the ground: the terrain block, refused blocks, heights, normals, rays, light painting, chunks, the
// log lines, and the drawing of chunks, grass shells and projected shadows on the null recording device.
#include "engine/Ground.h"

#include "engine/Engine.h"
#include "engine/GroundChunk.h"
#include "engine/Level.h"
#include "engine/Renderer.h"
#include "engine/SceneObject.h"
#include "engine/Texture.h"
#include "platform/null/NullBackends.h"
#include "platform/SystemClock.h"
#include "engine/Log.h"
#include "tests/support/FileText.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TerrainBlock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A ground with no level (so no renderer and no textures) loaded from the block.
std::unique_ptr<Ground> LoadGround(const TerrainBlock& block)
{
    // The level is null, so Load runs with no renderer and no textures; a refused block is only
    // reported here, and the not-ready ground is still handed back so the caller's own checks fail
    // as well.
    auto ground = std::make_unique<Ground>(nullptr);
    // The block sits 1024 bytes into the file TerrainFile makes, as the ftell check in the save
    // test shows.
    std::FILE* file = TerrainFile(block.Bytes());
    EXPECT_NE(file, nullptr);
    EXPECT_TRUE(ground->Load(file));
    std::fclose(file);
    return ground;
}

// Non-finite inputs for the height, normal, ray and light tests, each of which must refuse them
// rather than index the grid with them.
const float Nan = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

} // namespace

TEST(GroundBlock, SaveWritesBackTheBlockThatWasReadAndEndsWhereTheBlockEnds)
{
    TerrainBlock block;
    block.N = 65;
    block.M = 40;
    block.HeightName = "hoehen.raw";
    block.TextureName = "boden.bmp";
    // A fixed-seed linear congruential generator, taking bits 16 to 23 of each state, so every run
    // gets the same varied bytes and the round trip covers many byte values, not one flat height.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return std::uint8_t(seed >> 16);
    };
    for (int i = 0; i < 65 * 65; ++i) {
        block.Heights.push_back(next());
        block.Alpha.push_back(next());
    }
    for (int i = 0; i < 40 * 40 * 4; ++i)
        block.ColourMap.push_back(next());
    for (int i = 0; i < 40 * 40; ++i)
        block.Intensity.push_back(next());
    const std::vector<std::uint8_t> bytes = block.Bytes();
    // One height byte and one alpha byte per grid vertex (2 x 65 x 65), four colour-map bytes plus
    // one intensity byte per map texel (5 x 40 x 40), and 2056 bytes of fixed fields.
    ASSERT_EQ(bytes.size(), std::size_t(2056 + 2 * 65 * 65 + 5 * 40 * 40));

    Ground ground(nullptr);
    std::FILE* in = TerrainFile(bytes);
    ASSERT_TRUE(ground.Load(in));
    // The level reader goes on with the fog values right after the block.
    EXPECT_EQ(std::ftell(in), long(1024 + bytes.size()));
    std::fclose(in);
    EXPECT_TRUE(ground.Ready);
    EXPECT_STREQ(ground.HeightName, "hoehen.raw");
    EXPECT_STREQ(ground.TextureName, "boden.bmp");
    // Heights are stored in tenths of a unit, so byte b becomes b x 0.1.
    EXPECT_FLOAT_EQ(ground.Heights[7 + 3 * 65], block.Heights[7 + 3 * 65] * 0.1f);
    // Each base colour is black with the vertex's alpha byte in the top eight bits.
    EXPECT_EQ(ground.BaseColours[100], std::uint32_t(block.Alpha[100]) << 24);

    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(ground.Save(out));
    const std::vector<std::uint8_t> written = FileBytes(out);
    std::fclose(out);
    // Byte equality over random data shows every field, the alpha grid and intensity map included,
    // is written back in its place.
    EXPECT_TRUE(written == bytes) << "written " << written.size() << " bytes, read " << bytes.size();
}

TEST(GroundBlock, NumbersAreLittleEndianAndSaveRoundsHeightsToTenths)
{
    // Flat(N, M, h) is an N x N grid at height byte h with an M x M map; byte 20 elsewhere gives
    // height 2.0.
    TerrainBlock block = TerrainBlock::Flat(33, 1, 0);
    std::unique_ptr<Ground> ground = LoadGround(block);
    ground->Heights[0] = 2.349f;   // 23 tenths
    ground->Heights[1] = 2.351f;   // 24 tenths
    ground->Heights[2] = -1.0f;    // below 0: 0
    ground->Heights[3] = 99.0f;    // above 25.5: 255
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(ground->Save(out));
    const std::vector<std::uint8_t> written = FileBytes(out);
    std::fclose(out);
    ASSERT_GT(written.size(), 520u);
    // The 512-byte height name fills bytes 0 to 511, so N's four bytes start at 512; 33 in the low
    // byte with 0 after it shows little-endian order.
    EXPECT_EQ(written[512], 33);
    EXPECT_EQ(written[513], 0);
    // Heights follow N at byte 516, one byte per vertex, so Heights[0] to Heights[3] land on bytes
    // 516 to 519.
    EXPECT_EQ(written[516], 23);
    EXPECT_EQ(written[517], 24);
    EXPECT_EQ(written[518], 0);
    EXPECT_EQ(written[519], 255);
}

TEST(GroundBlock, NameFillingItsWholeFieldIsKeptWholeAndWrittenBackUnchanged)
{
    TerrainBlock block = TerrainBlock::Flat(33, 1, 0);
    block.TextureName = std::string(600, 'x');
    block.HeightName = std::string(512, 'h');
    std::unique_ptr<Ground> ground = LoadGround(block);
    // Neither name has a terminating zero in the file; strlen 512 means the ground keeps all 512
    // characters and has room for a terminator after them.
    EXPECT_EQ(std::strlen(ground->TextureName), 512u);
    EXPECT_EQ(std::strlen(ground->HeightName), 512u);
    std::FILE* out = std::tmpfile();
    ASSERT_TRUE(ground->Save(out));
    const std::vector<std::uint8_t> written = FileBytes(out);
    std::fclose(out);
    EXPECT_EQ(written[510], 'h');
    EXPECT_EQ(written[511], 'h');
    EXPECT_EQ(written[512], 33);  // N follows the full field
    EXPECT_EQ(written.back(), 'x');
    // This equals block.Bytes() though the block's texture name has 600 characters, so the block
    // writer also keeps only the field's 512.
    EXPECT_TRUE(written == block.Bytes());
}

// One refused block: the case name for SCOPED_TRACE, the block, and how much of its bytes the file
// gets.
struct BadBlock {
    const char* what;
    TerrainBlock block;
    std::size_t keepBytes;  // the file holds only this many bytes of the block (0: all)
};

std::vector<BadBlock> BadBlocks()
{
    // Only the two sizes are set, so each case below differs from a default block in N or M, plus
    // any cut.
    auto sized = [](std::int32_t n, std::int32_t m) {
        TerrainBlock b;
        b.N = n;
        b.M = m;
        return b;
    };
    // The length of a complete 33 x 33 block with a 32 x 32 map, so the last two cuts land inside
    // the intensity map and the texture name, the block's final fields.
    const std::size_t full33 = sized(33, 32).Bytes().size();
    // Sizes accepted in these tests are 32 x chunks + 1 (33, 65, 257, 513, 2049); 32 and 34 break
    // that form and 1 gives no chunk at all.
    return {
        {"N 0", sized(0, 1), 0},
        {"N 1", sized(1, 1), 0},
        {"N 32", sized(32, 1), 0},
        {"N 34", sized(34, 1), 0},
        {"N 2081 (65 chunks)", sized(2081, 65), 520},
        {"N negative", sized(-31, 1), 0},
        {"N huge", sized(0x7FFFFFE1, 1), 600},
        {"M 0", sized(33, 0), 0},
        {"M below the chunks", sized(257, 7), 0},
        {"M negative", sized(33, -4), 0},
        {"M above the cap", sized(33, 4097), 3000},
        {"N beyond the file", sized(2049, 64), 70000},
        {"M beyond the file", sized(33, 4000), 5000},
        {"ends in the first name", sized(33, 32), 100},
        {"ends in N", sized(33, 32), 514},
        {"ends in the heights", sized(33, 32), 700},
        {"ends in the colour map", sized(33, 32), 4000},
        {"ends in the intensity map", sized(33, 32), full33 - 800},
        {"ends in the texture name", sized(33, 32), full33 - 1},
    };
}

TEST(GroundBlock, EveryBadBlockIsRefusedWithALogLineAndTheGroundStaysNotReady)
{
    ScratchFolder folder;
    for (const BadBlock& bad : BadBlocks()) {
        SCOPED_TRACE(bad.what);
        // The log is restarted per case so the refusal line found below belongs to this block.
        LogRestart();
        std::vector<std::uint8_t> bytes = bad.block.Bytes();
        if (bad.keepBytes != 0 && bad.keepBytes < bytes.size())
            bytes.resize(bad.keepBytes);
        // The trailer must not complete a cut block: drop it by writing the cut bytes only.
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        // 1024 zero bytes stand in front of the block as in TerrainFile's files, and the seek puts
        // the stream at the block's start.
        const std::vector<std::uint8_t> header(1024, 0);
        std::fwrite(header.data(), 1, header.size(), file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fseek(file, 1024, SEEK_SET);
        Ground ground(nullptr);
        EXPECT_FALSE(ground.Load(file));
        std::fclose(file);
        EXPECT_FALSE(ground.Ready);
        // A refused first load keeps no grid: Heights stays null rather than pointing at a
        // half-read block.
        EXPECT_EQ(ground.Heights, nullptr);
        // A ground that is not ready answers as for a point off the grid: height -1, no normal, no
        // ray hit.
        EXPECT_FLOAT_EQ(ground.HeightAt(10.0f, 10.0f), -1.0f);
        Vector n;
        EXPECT_FALSE(ground.NormalAt(10.0f, 10.0f, &n));
        Vector hit;
        EXPECT_FALSE(ground.TraceRay(Vector(10, 20, 10), Vector(0, -1, 0), &hit));
        EXPECT_NE(LogText().find("Ground: terrain block refused: "), std::string::npos) << LogText();
        // Save refuses too, so a failed load is never written back as a block.
        EXPECT_FALSE(ground.Save(std::tmpfile()));
        // Release runs for every case, so it has to cope with a ground that never loaded.
        ground.Release();
    }
}

TEST(GroundBlock, CutBlockOnAStreamThatCannotTellItsSizeIsRefusedByItsReads)
{
    // A pipe cannot seek, so only the reads can find that the block is cut.
    const std::vector<std::uint8_t> whole = TerrainBlock::Flat(33, 32, 0).Bytes();
    // Cuts at several depths, one byte short, and the whole block, which alone must load.
    for (std::size_t keep : {std::size_t(300), std::size_t(2000), std::size_t(5000), whole.size() - 1,
                             whole.size()}) {
        SCOPED_TRACE(keep);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        // Every kept byte is written before anything is read, so this relies on the pipe holding
        // the whole block with no reader yet.
        ASSERT_EQ(::write(ends[1], whole.data(), keep), ssize_t(keep));
        ::close(ends[1]);
        // No 1024-byte lead here: Load reads from wherever the stream stands.
        std::FILE* file = ::fdopen(ends[0], "rb");
        ASSERT_NE(file, nullptr);
        Ground ground(nullptr);
        EXPECT_EQ(ground.Load(file), keep == whole.size());
        EXPECT_EQ(ground.Ready, keep == whole.size());
        std::fclose(file);
    }
}

TEST(GroundBlock, BadBlockAfterAGoodOneLeavesTheGroundAsItWas)
{
    // A good 33 grid at height byte 20; the bad block would be at 50 but has M 0.
    std::unique_ptr<Ground> ground = LoadGround(TerrainBlock::Flat(33, 8, 20));
    TerrainBlock bad = TerrainBlock::Flat(33, 8, 50);
    bad.M = 0;
    std::FILE* file = TerrainFile(bad.Bytes());
    EXPECT_FALSE(ground->Load(file));
    std::fclose(file);
    // Still ready and still at 2.0, not 5.0: the refused block changed nothing.
    EXPECT_TRUE(ground->Ready);
    EXPECT_FLOAT_EQ(ground->HeightAt(5.0f, 5.0f), 2.0f);
}

TEST(GroundBlock, InitAndReleaseLogTheirLines)
{
    ScratchFolder folder;
    // 65 vertices a side is 2 x 32 + 1, hence two chunks a side in the log.
    std::unique_ptr<Ground> ground = LoadGround(TerrainBlock::Flat(65, 4, 0));
    ground->Release();
    // The exact log text: Load writes its header, the grid width and the chunk count, Release one
    // line, and nothing comes between.
    EXPECT_EQ(LogText(), "Init Ground\n -GeoData Width:65\n -Chunks:2\nGround Release\n");
    // After Release the ground answers as one that never loaded.
    EXPECT_FALSE(ground->Ready);
    EXPECT_FLOAT_EQ(ground->HeightAt(1.0f, 1.0f), -1.0f);
    EXPECT_EQ(ground->ChunkAt(0, 0), nullptr);
}

TEST(GroundHeight, FlatGroundIsItsHeightInsideAndMinusOneOutside)
{
    std::unique_ptr<Ground> ground = LoadGround(TerrainBlock::Flat(33, 1, 20));
    EXPECT_FLOAT_EQ(ground->HeightAt(0.0f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(ground->HeightAt(12.3f, 31.99f), 2.0f);
    // Valid x and z lie in [0, 32) for 33 vertices: 32.0 itself is outside, as its cell would need
    // vertex 33. Each refused point must also leave the normal output untouched, seen through its
    // x of 7.
    const struct {
        float x, z;
    } outside[] = {{32.0f, 5.0f},  {5.0f, 32.0f}, {-0.001f, 5.0f}, {5.0f, 32.5f}, {Nan, 5.0f}, {5.0f, Nan},
                   {Inf, 5.0f},    {5.0f, -Inf},  {1e30f, 5.0f},  {-1e30f, -1e30f}};
    for (const auto& p : outside) {
        EXPECT_FLOAT_EQ(ground->HeightAt(p.x, p.z), -1.0f) << p.x << ", " << p.z;
        Vector n(7, 7, 7);
        EXPECT_FALSE(ground->NormalAt(p.x, p.z, &n));
        EXPECT_FLOAT_EQ(n.x, 7.0f);
    }
}

TEST(GroundHeight, EachHalfOfACellIsItsOwnFlatTriangle)
{
    // Cell (5, 5): only the corner (6, 5) is raised, so the two triangles of the split differ.
    TerrainBlock block = TerrainBlock::Flat(33, 1, 0);
    // Byte 10 is 1.0 unit.
    block.Heights[6 + 5 * 33] = 10;
    std::unique_ptr<Ground> cornerRaised = LoadGround(block);
    // Ramp along x: corners (6, 5) and (6, 6) at 1.
    block.Heights[6 + 6 * 33] = 10;
    std::unique_ptr<Ground> ramp = LoadGround(block);
    const struct {
        const Ground* ground;
        float x, z, height;
    } cases[] = {
        {ramp.get(), 5.25f, 5.75f, 0.25f},         {ramp.get(), 5.75f, 5.25f, 0.75f},
        {ramp.get(), 5.5f, 5.5f, 0.5f},            {cornerRaised.get(), 5.75f, 5.25f, 0.5f},
        {cornerRaised.get(), 5.25f, 5.75f, 0.0f},  {cornerRaised.get(), 5.5f, 5.5f, 0.0f},
        {cornerRaised.get(), 5.9f, 5.1f, 0.8f},    {cornerRaised.get(), 6.0f, 5.0f, 1.0f},
    };
    // The split runs from (5, 5) to (6, 6). With fx = x - 5 and fz = z - 5, where fx >= fz the
    // triangle (5,5), (6,5), (6,6) gives cornerRaised fx - fz, e.g. (5.9, 5.1) to 0.8 and (5.75,
    // 5.25) to 0.5; on the other side all three corners are 0. The ramp is fx on both halves, 0.25
    // and 0.75.
    for (const auto& c : cases)
        EXPECT_NEAR(c.ground->HeightAt(c.x, c.z), c.height, 1e-5f) << c.x << ", " << c.z;
}

TEST(GroundNormals, FlatGroundPointsUpInsideAndTheBorderKeepsZero)
{
    std::unique_ptr<Ground> ground = LoadGround(TerrainBlock::Flat(33, 1, 20));
    const Vector& inner = ground->Normals[ground->GridIndex(10, 20)];
    EXPECT_NEAR(inner.x, 0.0f, 1e-6f);
    EXPECT_NEAR(inner.y, 1.0f, 1e-6f);
    EXPECT_NEAR(inner.z, 0.0f, 1e-6f);
    // Border vertices keep an all-zero normal rather than an upward one, and NormalAt's blending
    // below has to live with that.
    for (int i : {ground->GridIndex(0, 5), ground->GridIndex(32, 5), ground->GridIndex(5, 0),
                  ground->GridIndex(5, 32)}) {
        EXPECT_EQ(ground->Normals[i].x, 0.0f);
        EXPECT_EQ(ground->Normals[i].y, 0.0f);
        EXPECT_EQ(ground->Normals[i].z, 0.0f);
    }
}

TEST(GroundNormals, SlopeGivesThePlaneNormalAndNormalAtBlendsTheCorners)
{
    // Height 0.1 x along x: the plane's normal is (-0.1, 1, 0) normalised.
    TerrainBlock block = TerrainBlock::Flat(33, 1, 0);
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x)
            block.Heights[x + z * 33] = std::uint8_t(x);
    // Byte x is 0.1 x units, a rise of 0.1 per unit along x.
    std::unique_ptr<Ground> ground = LoadGround(block);
    const float length = std::sqrt(1.01f);
    Vector n;
    ASSERT_TRUE(ground->NormalAt(10.3f, 20.6f, &n));
    EXPECT_NEAR(n.x, -0.1f / length, 1e-5f);
    EXPECT_NEAR(n.y, 1.0f / length, 1e-5f);
    EXPECT_NEAR(n.z, 0.0f, 1e-5f);

    // Next to the border the zero normals weigh in: at (0, z) the weights are 8 for the border vertex (0, z),
    // 1 each for (1, z) and (0, z + 1), 0 for (1, z + 1), and only (1, z) has a normal.
    ASSERT_TRUE(ground->NormalAt(0.0f, 10.0f, &n));
    // The blend is a weighted mean of the four corner normals with no renormalising, so y is a
    // tenth of the inner normal's: (1 / length) x 1 / (8 + 1 + 1 + 0).
    EXPECT_NEAR(n.y, (1.0f / length) / 10.0f, 1e-5f);
}

TEST(GroundRay, MarchesDownToTheGroundAndMissesOffTheGrid)
{
    std::unique_ptr<Ground> ground = LoadGround(TerrainBlock::Flat(65, 2, 20));
    Vector hit;
    // Straight down onto flat ground at 2.0 the hit is exact, with x and z unchanged.
    ASSERT_TRUE(ground->TraceRay(Vector(10.5f, 40.0f, 10.5f), Vector(0.0f, -1.0f, 0.0f), &hit));
    EXPECT_FLOAT_EQ(hit.x, 10.5f);
    EXPECT_FLOAT_EQ(hit.y, 2.0f);
    EXPECT_FLOAT_EQ(hit.z, 10.5f);

    // A slanted ray (its direction need not be a unit vector) ends on the ground under its path.
    ASSERT_TRUE(ground->TraceRay(Vector(5.0f, 12.0f, 5.0f), Vector(3.0f, -4.0f, 0.0f), &hit));
    // The direction is scaled to (0.6, -0.8) and the march takes one unit per step: after 12 steps
    // y is 2.4, after 13 it is 1.6, below the ground. The hit is that thirteenth step with y set
    // to the ground's height, not the exact crossing partway along.
    EXPECT_FLOAT_EQ(hit.y, 2.0f);
    EXPECT_NEAR(hit.x, 5.0f + 0.6f * 13.0f, 1e-4f);  // 13 steps take y from 12 down to 1.6

    // An origin at or below y = 0 is its own hit.
    ASSERT_TRUE(ground->TraceRay(Vector(3.0f, -1.0f, 4.0f), Vector(0.0f, 1.0f, 0.0f), &hit));
    // The hit is the origin with y raised to 0, not the ground's 2.0; the upward direction plays
    // no part.
    EXPECT_FLOAT_EQ(hit.x, 3.0f);
    EXPECT_FLOAT_EQ(hit.y, 0.0f);

    // Leaving the grid sideways.
    EXPECT_FALSE(ground->TraceRay(Vector(60.0f, 30.0f, 10.0f), Vector(1.0f, -0.1f, 0.0f), &hit));
}

TEST(GroundRay, EveryRayThatNeverMeetsTheGroundEnds)
{
    std::unique_ptr<Ground> ground = LoadGround(TerrainBlock::Flat(33, 1, 20));
    const struct {
        const char* what;
        Vector origin, direction;
    } rays[] = {
        {"straight up", Vector(10.0f, 5.0f, 10.0f), Vector(0.0f, 1.0f, 0.0f)},
        {"up, barely sideways", Vector(10.0f, 5.0f, 10.0f), Vector(1e-7f, 1.0f, 0.0f)},
        {"zero direction", Vector(10.0f, 5.0f, 10.0f), Vector(0.0f, 0.0f, 0.0f)},
        {"zero direction below the ground", Vector(10.0f, 1.0f, 10.0f), Vector(0.0f, 0.0f, 0.0f)},
        {"NaN direction", Vector(10.0f, 5.0f, 10.0f), Vector(Nan, -1.0f, 0.0f)},
        {"infinite direction", Vector(10.0f, 5.0f, 10.0f), Vector(0.0f, -Inf, 0.0f)},
        {"NaN origin", Vector(Nan, 5.0f, 10.0f), Vector(0.0f, -1.0f, 0.0f)},
        {"level, above the ground", Vector(10.0f, 5.0f, 10.0f), Vector(1.0f, 0.0f, 0.0f)},
    };
    for (const auto& ray : rays) {
        // Seeded with -5 so a refused ray is seen to leave the hit unwritten.
        Vector hit(-5.0f, -5.0f, -5.0f);
        // Each of these must return: upward, level, zero, NaN and infinite directions may not
        // march forever.
        EXPECT_FALSE(ground->TraceRay(ray.origin, ray.direction, &hit)) << ray.what;
        EXPECT_FLOAT_EQ(hit.x, -5.0f) << ray.what;
    }
    // A high origin with a long way down still reaches the ground.
    Vector hit;
    // Whatever ends the rays above still lets a march of about 500 unit steps reach the ground.
    EXPECT_TRUE(ground->TraceRay(Vector(16.0f, 500.0f, 16.0f), Vector(0.0f, -1.0f, 0.0f), &hit));
    EXPECT_FLOAT_EQ(hit.y, 2.0f);
}

TEST(GroundLight, WhiteLightAboveAVertexAddsAndSaturatesOnlyInsideItsSquare)
{
    TerrainBlock block = TerrainBlock::Flat(65, 2, 20);
    std::unique_ptr<Ground> ground = LoadGround(block);
    const int centre = ground->GridIndex(30, 30);
    // Alpha 0x80 in every colour, so the checks show light never touches the alpha byte.
    for (int i = 0; i < ground->VertexCount; ++i)
        ground->Colours[i] = 0x80000000u;
    // The light is 1 unit above vertex (30, 30), whose ground is at 2.0.
    ground->AddLight(Vector(30.0f, 3.0f, 30.0f), 4.0f, 0xFFFFFFFFu);
    EXPECT_EQ(ground->Colours[centre], 0x80BFBFBFu);  // 191 = trunc(255 x 0.75); alpha untouched
    for (int z = 0; z < 65; ++z) {
        for (int x = 0; x < 65; ++x) {
            // The painted square runs from centre - radius up to, not including, centre + radius:
            // 26 to 33 on each axis.
            const bool inSquare = x >= 26 && x < 34 && z >= 26 && z < 34;
            if (!inSquare) {
                // ASSERT stops at the first stray vertex instead of reporting hundreds.
                ASSERT_EQ(ground->Colours[ground->GridIndex(x, z)], 0x80000000u) << x << ", " << z;
            }
        }
    }
    // A byte that held 100 saturates.
    ground->Colours[centre] = 0x80646464u;
    // The same light again gives 100 + 191 per byte, which saturates at 255 rather than wrapping.
    ground->AddLight(Vector(30.0f, 3.0f, 30.0f), 4.0f, 0xFFFFFFFFu);
    EXPECT_EQ(ground->Colours[centre], 0x80FFFFFFu);
    // Only the colour's own bytes are added: a blue light leaves red and green.
    ground->Colours[centre] = 0x80000000u;
    ground->AddLight(Vector(30.0f, 3.0f, 30.0f), 4.0f, 0x000000FFu);
    // Only the blue byte, the light colour's lowest, gets its 191.
    EXPECT_EQ(ground->Colours[centre], 0x800000BFu);

    // Radius 4.9 reaches 4 units sideways, but the square's upper bounds are left out.
    ground->AddLight(Vector(10.0f, 3.0f, 10.0f), 4.9f, 0xFFFFFFFFu);
    // (6, 10) and (14, 10) are both 4 units from the light, yet only the lower one is painted.
    EXPECT_NE(ground->Colours[ground->GridIndex(6, 10)], 0x80000000u);
    EXPECT_NE(ground->Colours[ground->GridIndex(10, 6)], 0x80000000u);
    EXPECT_EQ(ground->Colours[ground->GridIndex(14, 10)], 0x80000000u);
    EXPECT_EQ(ground->Colours[ground->GridIndex(10, 14)], 0x80000000u);
}

TEST(GroundLight, LightsThatPaintNothing)
{
    std::unique_ptr<Ground> ground = LoadGround(TerrainBlock::Flat(33, 1, 20));
    const struct {
        const char* what;
        Vector position;
        float radius;
    } lights[] = {
        {"radius 0", Vector(10, 3, 10), 0.0f},
        {"negative radius", Vector(10, 3, 10), -5.0f},
        {"NaN radius", Vector(10, 3, 10), Nan},
        {"infinite radius", Vector(10, 3, 10), Inf},
        {"square wholly beyond x", Vector(50, 3, 10), 4.0f},
        {"square wholly before z", Vector(10, 3, -20), 4.0f},
        {"NaN position", Vector(Nan, 3, 10), 4.0f},
        {"below the ground", Vector(10, 0, 10), 4.0f},
        {"exactly at a vertex of flat ground", Vector(10, 2, 10), 4.0f},
    };
    // Colours start at 0 after Load and the whole grid is checked after each light, so a stray
    // paint fails at the case that made it.
    for (const auto& light : lights) {
        ground->AddLight(light.position, light.radius, 0xFFFFFFFFu);
        for (int i = 0; i < ground->VertexCount; ++i)
            ASSERT_EQ(ground->Colours[i], 0u) << light.what << " at " << i;
    }
    // A huge radius is clamped to the grid and paints it all but the last row and column.
    ground->AddLight(Vector(16, 1e6f, 16), 1e9f, 0xFF0000FFu);
    EXPECT_NE(ground->Colours[ground->GridIndex(1, 1)], 0u);
    EXPECT_NE(ground->Colours[ground->GridIndex(31, 31)], 0u);
    EXPECT_EQ(ground->Colours[ground->GridIndex(32, 5)], 0u);
    EXPECT_EQ(ground->Colours[ground->GridIndex(5, 32)], 0u);
}

TEST(GroundChunks, ChunkTableIsFilledOnlyForTheGridAndEveryOtherEntryIsNull)
{
    // A ground that never loaded has null in every entry of the table.
    Ground empty(nullptr);
    for (int cx = 0; cx < Ground::MaxChunksPerSide; ++cx)
        for (int cz = 0; cz < Ground::MaxChunksPerSide; ++cz)
            ASSERT_EQ(empty.Chunks[cx][cz], nullptr);

    // 257 = 8 x 32 + 1: eight chunks a side, each starting 32 vertices after the last, indexed
    // [x][z].
    std::unique_ptr<Ground> ground = LoadGround(TerrainBlock::Flat(257, 512, 0));
    EXPECT_EQ(ground->ChunksPerSide, 8);
    for (int cx = 0; cx < Ground::MaxChunksPerSide; ++cx) {
        for (int cz = 0; cz < Ground::MaxChunksPerSide; ++cz) {
            GroundChunk* chunk = ground->Chunks[cx][cz];
            if (cx < 8 && cz < 8) {
                ASSERT_NE(chunk, nullptr);
                EXPECT_EQ(chunk->StartX, 32 * cx);
                EXPECT_EQ(chunk->StartZ, 32 * cz);
            } else {
                ASSERT_EQ(chunk, nullptr);
            }
        }
    }
    // ChunkAt gives null for a negative index and for one beyond the loaded chunks.
    EXPECT_EQ(ground->ChunkAt(-1, 0), nullptr);
    EXPECT_EQ(ground->ChunkAt(0, 64), nullptr);
}

TEST(GroundChunks, StripListJoinsTheColumnPairsWithDegenerateTriangles)
{
    std::unique_ptr<Ground> ground = LoadGround(TerrainBlock::Flat(33, 1, 0));
    // 33 vertices a side give 32 cell columns taken two at a time: 66 indices down one column, 2
    // joining, 66 back up the next and 2 more, 136 per pair. 16 pairs make 2176 indices, and a
    // strip of n indices has n - 2 triangles, 2174.
    EXPECT_EQ(ground->StripTriangles, 2174);
    const std::uint32_t* s = ground->StripIndices;
    // First pair: (1, 0), (0, 0), (1, 1), (0, 1) ... (1, 32), (0, 32), then (1, 32) twice, back up with column 2.
    EXPECT_EQ(s[0], 1u);
    EXPECT_EQ(s[1], 0u);
    EXPECT_EQ(s[2], 34u);
    EXPECT_EQ(s[3], 33u);
    EXPECT_EQ(s[65], 32u * 33u);
    EXPECT_EQ(s[66], 1u + 32u * 33u);
    EXPECT_EQ(s[67], 1u + 32u * 33u);
    EXPECT_EQ(s[68], 1u + 32u * 33u);
    EXPECT_EQ(s[69], 2u + 32u * 33u);
    EXPECT_EQ(s[133], 2u);
    EXPECT_EQ(s[134], 2u);
    EXPECT_EQ(s[135], 3u);
    EXPECT_EQ(s[136], 3u);  // the second pair starts at column 3
    EXPECT_EQ(s[2174], 32u);
    EXPECT_EQ(s[2175], 33u);  // for the last pair c + 3 is 33, the vertex (0, 1)
    // Every index, the last pair's overhanging one too, stays inside the chunk's 33 x 33 = 1089
    // vertices.
    for (int i = 0; i < Ground::StripIndexCount; ++i)
        ASSERT_LT(s[i], 33u * 33u);
}

TEST(GroundChunks, VerticesCarryTheHeightsAndColoursAreCopiedThenReset)
{
    TerrainBlock block = TerrainBlock::Flat(65, 2, 0);
    // Byte 55 at grid (33, 34) is 5.5 units; alpha 0x40 everywhere becomes every base colour.
    block.Heights[33 + 34 * 65] = 55;
    block.Alpha.assign(65 * 65, 0x40);
    std::unique_ptr<Ground> ground = LoadGround(block);
    // Chunk (1, 1) starts at grid (32, 32), so grid (33, 34) is its vertex (1, 2).
    GroundChunk* chunk = ground->Chunks[1][1];
    ASSERT_NE(chunk, nullptr);
    // Ten floats per vertex: chunk-local position in 0 to 2, the colour word in 3, chunk texture
    // coordinates (local / 32) in 4 and 5, grid coordinates x 0.13 in 6 and 7, shadow coordinates
    // in 8 and 9.
    const float* v = chunk->Vertices + (1 + 33 * 2) * 10;  // vertex (1, 2) = grid (33, 34)
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[1], 5.5f);
    EXPECT_FLOAT_EQ(v[2], 2.0f);
    EXPECT_FLOAT_EQ(v[4], 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(v[5], 2.0f / 32.0f);
    EXPECT_FLOAT_EQ(v[6], 33.0f * 0.13f);
    EXPECT_FLOAT_EQ(v[7], 34.0f * 0.13f);
    // The centre of the chunk at height 12.5 maps to the middle of the shadow map.
    const float* last = chunk->Vertices + (32 + 33 * 32) * 10;
    EXPECT_TRUE(std::isfinite(last[8]) && std::isfinite(last[9]));

    // 1 unit above that vertex's ground at 5.5, as in the light tests, so the vertex gets painted.
    ground->AddLight(Vector(33.0f, 6.5f, 34.0f), 4.0f, 0xFFFFFFFFu);
    const std::uint32_t painted = ground->Colours[ground->GridIndex(33, 34)];
    EXPECT_EQ(painted & 0xFF000000u, 0u);  // Load cleared the current colours
    EXPECT_NE(painted, 0u);
    // UpdateColours copies the painted colours into the vertices' colour words, then resets the
    // grid's colours to the base colours, here alpha 0x40 over black.
    chunk->UpdateColours();
    std::uint32_t word;
    std::memcpy(&word, &v[3], sizeof word);
    EXPECT_EQ(word, painted);
    EXPECT_EQ(ground->Colours[ground->GridIndex(33, 34)], 0x40000000u);
    // A chunk resets only its own 32 x 32 block: the shared edge row belongs to the next chunk.
    ground->Colours[ground->GridIndex(64, 34)] = 0x12345678u;
    chunk->UpdateColours();
    EXPECT_EQ(ground->Colours[ground->GridIndex(64, 34)], 0x12345678u);
}

namespace {

// A ground whose shadow switch the test sets, as the application's ground answers its own flag.
class SwitchedGround : public Ground {
public:
    using Ground::Ground;
    bool ShadowsOn() const override { return Shadows; }
    bool Shadows = false;
};

// The engine on the null backends with a level and a loaded ground; the camera looks along +z with unit
// axes, so a draw's view translation is the chunk's move minus the camera position.
class GroundDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is faked; both ground textures are 16 x 16 bitmaps in textures/, and a
        // triangle model in objects/ serves as shadow caster on an engine whose null device
        // records every call.
        SystemClock::UseFake(1000);
        for (const char* name : {"ground02.bmp", "gras.bmp"}) {
            const std::vector<std::uint32_t> pixels(16 * 16, 0xFF508030u);
            ImageFiles::WriteFile(std::string("textures/") + name, ImageFiles::Bmp24(16, 16, pixels));
        }
        ::mkdir("objects", 0755);
        ModelFixtures::Triangle().Save("objects/tri.3do");
        engine = std::make_unique<Engine>(&backends);
        ASSERT_TRUE(engine->Init());
        level = std::make_unique<Level>(engine.get());
    }
    void TearDown() override
    {
        // The ground is released first, then ground, level and engine are dropped in the reverse
        // of their making, and the real clock comes back for the next test.
        if (ground != nullptr)
            ground->Release();
        ground.reset();
        level.reset();
        engine.reset();
        SystemClock::UseReal();
    }

    SwitchedGround& Load(const TerrainBlock& block)
    {
        // A fresh SwitchedGround on the fixture's level, shadows off until a test sets the switch.
        ground = std::make_unique<SwitchedGround>(level.get());
        std::FILE* file = TerrainFile(block.Bytes());
        EXPECT_TRUE(ground->Load(file));
        std::fclose(file);
        return *ground;
    }

    void PlaceCamera(float x, float y, float z)
    {
        Orientation* camera = engine->Renderer->Camera;
        camera->Reset();
        camera->position.Set(x, y, z);
        engine->Renderer->ApplyCamera();
        // Clearing after ApplyCamera leaves in the log only the calls made by what follows.
        Calls().ClearCalls();
    }

    DeviceLog& Calls() { return backends.Device()->Log(); }

    // A visible object of the level at the position, with the triangle model or none.
    SceneObject* Place(float x, float y, float z, bool withModel)
    {
        auto* object = new SceneObject(engine.get());
        level->Adopt(object);
        // With no model the object is still visible and in the level, which the shadow tests use
        // to show a model is needed to cast.
        if (withModel) {
            EXPECT_NE(object->SetModel("tri.3do", 1.0f), nullptr);
        }
        object->Placement.position.Set(x, y, z);
        object->Visible = true;
        level->AddObject(object);
        return object;
    }

    // Renders the ground with the camera at the centre of chunk (0, 0) looking along +z.
    void RenderAtChunkZero()
    {
        // Chunk (0, 0)'s centre, the eye at 12.5, the chunk-centre height these tests use.
        PlaceCamera(16.0f, 12.5f, 16.0f);
        ground->Render();
    }

    // The draws of one vertex format, in order.
    std::vector<const DrawRecord*> DrawsWith(DWORD fvf)
    {
        // The formats tell the draws apart: chunks without and with a shadow stage, grass shells,
        // and casters drawn with position only.
        std::vector<const DrawRecord*> out;
        for (const DrawRecord& draw : Calls().Draws)
            if (draw.State.Fvf() == fvf)
                out.push_back(&draw);
        return out;
    }

    Vector Translation(const DrawRecord& draw) const
    {
        const D3DMATRIX& view = draw.State.Transform(D3DTS_VIEW);
        const Vector& camera = engine->Renderer->Camera->position;
        // Adding the camera back leaves the chunk's move, its start in world units, e.g. (32, 0,
        // 32) for chunk (1, 1).
        return Vector(view.m[3][0] + camera.x, view.m[3][1] + camera.y, view.m[3][2] + camera.z);
    }

    ScratchFolder folder;
    NullBackends backends;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Level> level;
    std::unique_ptr<SwitchedGround> ground;
};

// These differ only in the number of texture-coordinate sets: two, three or one.
constexpr DWORD ChunkFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2;
constexpr DWORD ShadowedChunkFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3;
constexpr DWORD ShellFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

} // namespace

TEST_F(GroundDrawing, EveryChunkOf257GetsA64TextureBakedFromTheColourAndIntensityMaps)
{
    TerrainBlock block = TerrainBlock::Flat(257, 512, 0);
    // A black map at full intensity, with one texel set apart.
    block.ColourMap.assign(512 * 512 * 4, 0);
    block.Intensity.assign(512 * 512, 255);
    // Chunk (1, 2), texel (3, 5): map texel (64 + 3, 128 + 5).
    const std::size_t k = (64 + 3) + std::size_t(128 + 5) * 512;
    block.ColourMap[k * 4 + 0] = 200;
    block.ColourMap[k * 4 + 1] = 100;
    block.ColourMap[k * 4 + 2] = 50;
    block.ColourMap[k * 4 + 3] = 77;
    block.Intensity[k] = 128;
    SwitchedGround& g = Load(block);
    EXPECT_EQ(g.ChunksPerSide, 8);
    int textures = 0;
    // Exactly 64 textures of 64 x 64, one per chunk: 512 map texels over 8 chunks is 64 texels a
    // chunk.
    for (const TextureRecord& t : Calls().Textures)
        textures += (t.Desc.Width == 64 && t.Desc.Height == 64) ? 1 : 0;
    EXPECT_EQ(textures, 64);
    for (int cx = 0; cx < 8; ++cx) {
        for (int cz = 0; cz < 8; ++cz) {
            ASSERT_NE(g.Chunks[cx][cz]->Texture, nullptr);
            EXPECT_EQ(g.Chunks[cx][cz]->Texture->Width, 64);
        }
    }
    const Texture* texture = g.Chunks[1][2]->Texture;
    // 0xFF193264 reads red 25, green 50, blue 100: map byte 0 is blue, each colour byte is scaled
    // by intensity / 255, and the map's alpha 77 gives way to 255.
    EXPECT_EQ(texture->Pixels[3 + 5 * 64], 0xFF193264u);  // 200 x 128 / 255 = 100, 50, 25; alpha 255
    // Its neighbour keeps the map's black.
    EXPECT_EQ(texture->Pixels[4 + 5 * 64], 0xFF000000u);
}

TEST_F(GroundDrawing, ChunksAreOneSharedStripEachMovedIntoPlaceWithTheirStages)
{
    // Height byte 10 puts the whole grid at 1.0.
    SwitchedGround& g = Load(TerrainBlock::Flat(257, 256, 10));
    // KeepVertices makes the log keep each draw's vertex data, read below by byte offset.
    Calls().KeepVertices = true;
    PlaceCamera(100.0f, 20.0f, 150.0f);
    g.Render();
    const std::vector<const DrawRecord*> draws = DrawsWith(ChunkFormat);
    ASSERT_FALSE(draws.empty());
    // With the switch off, every draw Render makes is a plain chunk draw.
    EXPECT_EQ(int(draws.size()), Calls().DrawCount());
    for (const DrawRecord* draw : draws) {
        EXPECT_TRUE(draw->Indexed);
        EXPECT_EQ(draw->Type, D3DPT_TRIANGLESTRIP);
        // Each chunk draws the shared 2176-index strip: 2174 triangles over its 1089 vertices, ten
        // floats (40 bytes) each.
        EXPECT_EQ(draw->PrimitiveCount, 2174u);
        EXPECT_EQ(draw->Indices.size(), 2176u);
        EXPECT_EQ(draw->MinVertexIndex, 0u);
        EXPECT_EQ(draw->NumVertices, 1089u);
        EXPECT_EQ(draw->IndexFormat, D3DFMT_INDEX32);
        EXPECT_EQ(draw->Stride, 40u);
        for (UINT index : draw->Indices)
            ASSERT_LT(index, 1089u);
        EXPECT_EQ(draw->SceneDepth, 1);
        const DeviceStateBlock& st = draw->State;
        // Stage 0 adds the painted vertex colour to the baked chunk texture, stage 1 modulates
        // that sum, and stage 2, the shadow stage, stays off.
        EXPECT_EQ(st.StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_ADD));
        EXPECT_EQ(st.StageState(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
        EXPECT_EQ(st.StageState(0, D3DTSS_COLORARG2), D3DTA_DIFFUSE);
        EXPECT_EQ(st.StageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_DISABLE));
        EXPECT_EQ(st.StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(st.StageState(1, D3DTSS_COLORARG2), D3DTA_CURRENT);
        EXPECT_EQ(st.StageState(2, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
        // The baked texture and the shadow map are clamped, so their edge texels do not wrap round
        // to the chunk's opposite side.
        EXPECT_EQ(st.SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(st.SamplerState(2, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(st.RenderState(D3DRS_LIGHTING), 0u);
        EXPECT_NE(st.TextureId(0), 0u);
        EXPECT_NE(st.TextureId(1), 0u);
        // The vertex (1, 2) of the chunk: height 1.0 and the chunk's own texture coordinates.
        EXPECT_FLOAT_EQ(draw->VertexFloat(1 + 33 * 2, 4), 1.0f);
        EXPECT_FLOAT_EQ(draw->VertexFloat(1 + 33 * 2, 16), 1.0f / 32.0f);
    }
    // The stages and address modes are set back afterwards.
    DWORD value = 0;
    IDirect3DDevice9* device = engine->Renderer->Device;
    device->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_DISABLE));
    device->GetTextureStageState(0, D3DTSS_ALPHAOP, &value);
    EXPECT_EQ(value, DWORD(D3DTOP_MODULATE));
    device->GetSamplerState(2, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, DWORD(D3DTADDRESS_WRAP));
}

TEST_F(GroundDrawing, OnlyChunksOfTheNineByNineWindowInsideTheGridAndInViewAreDrawn)
{
    SwitchedGround& g = Load(TerrainBlock::Flat(257, 256, 0));
    // The camera's chunk is (3, 9): of the window's rows 5..13 only 5..7 lie inside the grid.
    PlaceCamera(100.0f, 20.0f, 300.0f);
    engine->Renderer->Camera->Yaw(180.0f);  // looking along -z, back over the grid
    engine->Renderer->ApplyCamera();
    // The yaw changed the view after PlaceCamera cleared the log, so it is cleared again.
    Calls().ClearCalls();
    g.Render();
    const std::vector<const DrawRecord*> draws = DrawsWith(ChunkFormat);
    ASSERT_FALSE(draws.empty());
    for (const DrawRecord* draw : draws) {
        const D3DMATRIX& view = draw->State.Transform(D3DTS_VIEW);
        // Looking along -z the view turns x and z round: the chunk's move is the camera minus the row.
        const float cx = (100.0f - view.m[3][0]) / 32.0f;
        const float cz = (300.0f - view.m[3][2]) / 32.0f;
        // Chunk columns 0 to 7 and rows 5 to 7: the window around (3, 9) cut to the grid, less any
        // chunk the view test drops.
        EXPECT_GE(cx, -0.01f);
        EXPECT_LE(cx, 7.01f);
        EXPECT_GE(cz, 4.99f);
        EXPECT_LE(cz, 7.01f);
    }
    // Every drawn chunk passed the test, and a chunk behind the camera does not.
    float distance = 0.0f;
    // The distance is to the chunk's centre (3 x 32 + 16, 12.5, 12 x 32 + 16) = (112, 12.5, 400)
    // from the camera at (100, 20, 300): about 101.0.
    EXPECT_FALSE(g.IsChunkVisible(3, 12, &distance));
    EXPECT_NEAR(distance, std::sqrt(Sqr(100.0f - 112.0f) + Sqr(7.5f) + Sqr(300.0f - 400.0f)), 1e-3f);

    // Looking away from the grid nothing is drawn.
    PlaceCamera(100.0f, 20.0f, 300.0f);
    g.Render();
    EXPECT_EQ(Calls().DrawCount(), 0);
}

TEST_F(GroundDrawing, GrassShellsThinOutWithDistance)
{
    SwitchedGround& g = Load(TerrainBlock::Flat(257, 256, 0));
    const struct {
        float cameraZ;
        int shells;
    } cases[] = {{16.0f, 8}, {-34.0f, 4}, {-84.0f, 0}};  // chunk (0, 0) at 0, 50 and 100 units
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cameraZ);
        PlaceCamera(16.0f, 12.5f, c.cameraZ);
        g.RenderGrass();
        std::vector<float> heights;
        for (const DrawRecord* draw : DrawsWith(ShellFormat)) {
            const Vector move = Translation(*draw);
            // Only shells of chunk (0, 0), whose move is zero in x and z, are collected; their y
            // move is the shell's height over the ground.
            if (std::fabs(move.x) < 1e-3f && std::fabs(move.z) < 1e-3f)
                heights.push_back(move.y);
            // Each shell scales its texture coordinates by 4 through the texture transform, blends
            // by alpha and writes no depth.
            EXPECT_EQ(draw->State.Transform(D3DTS_TEXTURE0).m[0][0], 4.0f);
            EXPECT_EQ(draw->State.StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_COUNT2));
            EXPECT_EQ(draw->State.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
            EXPECT_EQ(draw->State.RenderState(D3DRS_ZWRITEENABLE), 0u);
            EXPECT_EQ(draw->State.StageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_MODULATE));
            EXPECT_EQ(draw->PrimitiveCount, 2174u);
        }
        ASSERT_EQ(int(heights.size()), c.shells);
        for (int k = 0; k < c.shells; ++k)
            EXPECT_NEAR(heights[std::size_t(k)], float(k + 1) * 0.2f / float(c.shells), 1e-4f);
        // Afterwards the texture transform is identity again, blending is off and depth writes are
        // on.
        const DeviceStateBlock& after = backends.Device()->State();
        EXPECT_EQ(after.Transform(D3DTS_TEXTURE0).m[0][0], 1.0f);
        EXPECT_EQ(after.StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_DISABLE));
        EXPECT_EQ(after.RenderState(D3DRS_ALPHABLENDENABLE), 0u);
        EXPECT_EQ(after.RenderState(D3DRS_ZWRITEENABLE), 1u);
    }
    // A chunk without grass gets no shells.
    g.Chunks[0][0]->HasGrass = false;
    PlaceCamera(16.0f, 12.5f, 16.0f);
    g.RenderGrass();
    for (const DrawRecord* draw : DrawsWith(ShellFormat)) {
        const Vector move = Translation(*draw);
        EXPECT_FALSE(std::fabs(move.x) < 1e-3f && std::fabs(move.z) < 1e-3f);
    }
}

TEST_F(GroundDrawing, GroundThatIsNotReadyDrawsNothing)
{
    // Made but never loaded, with shadows on: neither Render nor RenderGrass may make a single
    // device call.
    ground = std::make_unique<SwitchedGround>(level.get());
    ground->Shadows = true;
    PlaceCamera(16.0f, 12.5f, 16.0f);
    ground->Render();
    ground->RenderGrass();
    EXPECT_EQ(Calls().Calls.size(), 0u);
}

TEST_F(GroundDrawing, LightOnAChunkThatIsNotDrawnWaitsForItsNextDraw)
{
    SwitchedGround& g = Load(TerrainBlock::Flat(257, 256, 0));
    Calls().KeepVertices = true;
    // Chunk (1, 1) covers grid 32 to 64; the light 1 unit above flat ground at 0 puts 191 in the
    // blue byte of vertex (48, 48).
    g.AddLight(Vector(48.0f, 1.0f, 48.0f), 4.0f, 0xFF0000FFu);  // chunk (1, 1)
    PlaceCamera(200.0f, 12.5f, 200.0f);                           // looking away from it
    // The chunk is not drawn, so its colours are not taken into its vertices nor reset, and the
    // second light adds to the first.
    g.Render();
    g.AddLight(Vector(48.0f, 1.0f, 48.0f), 4.0f, 0xFF0000FFu);
    EXPECT_EQ(g.Colours[g.GridIndex(48, 48)] & 0xFFu, 255u);  // 191 twice, saturated
    PlaceCamera(48.0f, 12.5f, 20.0f);
    g.Render();
    bool seen = false;
    for (const DrawRecord* draw : DrawsWith(ChunkFormat)) {
        const Vector move = Translation(*draw);
        if (std::fabs(move.x - 32.0f) < 1e-3f && std::fabs(move.z - 32.0f) < 1e-3f) {
            // Chunk-local vertex (16, 16) is grid (48, 48); byte 12 is its colour word, whose blue
            // byte carries the saturated light into the draw.
            EXPECT_EQ(draw->VertexDword(16 + 33 * 16, 12) & 0xFFu, 255u);
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
    // Drawing the chunk reset its colours to the base, black with alpha 0 for this block.
    EXPECT_EQ(g.Colours[g.GridIndex(48, 48)], 0u);
}

TEST_F(GroundDrawing, ShadowPassRunsOnlyWithTheSwitchOnAndACasterInRange)
{
    SwitchedGround& g = Load(TerrainBlock::Flat(257, 256, 0));
    // One caster with the triangle model, at the centre of chunk (0, 0).
    Place(16.0f, 0.0f, 16.0f, true);

    // Switch off: two stages only, the render target never changes.
    RenderAtChunkZero();
    // With the switch off the shadow map never becomes a target and no chunk gets a third texture
    // set.
    EXPECT_EQ(Calls().Count(DeviceCall::SetRenderTarget), 0);
    EXPECT_TRUE(DrawsWith(ShadowedChunkFormat).empty());
    EXPECT_FALSE(DrawsWith(ChunkFormat).empty());

    // Switch on with a caster: the target is cleared white, the caster drawn into it, and the chunk drawn
    // with the target as a third stage; chunks 60 units away or more get none.
    g.Shadows = true;
    RenderAtChunkZero();
    const CallRecord* toTarget = Calls().First(DeviceCall::SetRenderTarget);
    ASSERT_NE(toTarget, nullptr);
    // B of a SetRenderTarget record is the target's id, matched below against the clear, the
    // caster draw and the chunks' stage 2.
    const DWORD targetId = toTarget->B;
    const CallRecord* back = Calls().First(DeviceCall::SetRenderTarget, 0, DeviceLog::Any, DeviceLog::Any,
                                           Calls().IndexOf(toTarget) + 1);
    ASSERT_NE(back, nullptr);
    // The next target switch goes back to another surface before the chunks are drawn.
    EXPECT_NE(back->B, targetId);
    ASSERT_FALSE(Calls().Clears.empty());
    EXPECT_EQ(Calls().Clears[0].Flags, D3DCLEAR_TARGET);
    EXPECT_EQ(Calls().Clears[0].Colour, 0xFFFFFFFFu);
    EXPECT_EQ(Calls().Clears[0].TargetId, targetId);
    // Casters draw with position only; the first goes into the map with depth testing off, under a
    // projection told from the camera's by its x scale 2 / 45.
    const std::vector<const DrawRecord*> casters = DrawsWith(D3DFVF_XYZ);
    ASSERT_FALSE(casters.empty());
    EXPECT_EQ(casters[0]->State.RenderTargetId(), targetId);
    EXPECT_EQ(casters[0]->State.RenderState(D3DRS_ZENABLE), 0u);
    EXPECT_EQ(casters[0]->State.Transform(D3DTS_PROJECTION).m[0][0], 2.0f / 45.0f);
    bool chunkZeroShadowed = false;
    for (const DrawRecord* draw : DrawsWith(ShadowedChunkFormat)) {
        EXPECT_EQ(draw->State.TextureId(2), targetId);
        EXPECT_EQ(draw->State.StageState(2, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
        EXPECT_EQ(draw->State.StageState(2, D3DTSS_COLORARG2), D3DTA_CURRENT);
        EXPECT_NE(draw->State.RenderTargetId(), targetId);
        const Vector move = Translation(*draw);
        float distance = 0.0f;
        // The move is the chunk's start, 32 x index, so dividing by 32 gives the chunk whose
        // distance is asked.
        g.IsChunkVisible(int(move.x) / 32, int(move.z) / 32, &distance);
        EXPECT_LT(distance, 60.0f);
        chunkZeroShadowed = chunkZeroShadowed || (move.x == 0.0f && move.z == 0.0f);
    }
    EXPECT_TRUE(chunkZeroShadowed);
    // Chunks beyond the 60-unit range keep stage 2 off, so they do not sample the shadow map.
    for (const DrawRecord* draw : DrawsWith(ChunkFormat))
        EXPECT_EQ(draw->State.StageState(2, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    // The view, projection and z states are back when the chunks are drawn.
    const DrawRecord* first = DrawsWith(ShadowedChunkFormat).front();
    EXPECT_EQ(first->State.RenderState(D3DRS_ZENABLE), 1u);
    EXPECT_NE(first->State.Transform(D3DTS_PROJECTION).m[0][0], 2.0f / 45.0f);
}

TEST_F(GroundDrawing, ObjectsOutsideTheSquareOrWithoutAModelCastNoShadow)
{
    SwitchedGround& g = Load(TerrainBlock::Flat(257, 256, 0));
    g.Shadows = true;
    // An object without a model casts nothing, even at chunk (0, 0)'s centre.
    Place(16.0f, 0.0f, 16.0f, false);    // no model
    // (200, 200) lies in chunk (6, 6), far beyond the shadow range of the chunks around the
    // camera.
    Place(200.0f, 0.0f, 200.0f, true);   // far from every chunk drawn near the camera
    RenderAtChunkZero();
    EXPECT_EQ(Calls().Count(DeviceCall::SetRenderTarget), 0);
    EXPECT_TRUE(DrawsWith(ShadowedChunkFormat).empty());
    // With no caster that qualifies, RenderShadowMap at chunk (0, 0)'s centre returns false and
    // switches no target.
    EXPECT_FALSE(g.RenderShadowMap(16, 16));

    // A caster that is not visible still gives the chunk a (white) map, but draws nothing into it.
    SceneObject* hidden = Place(16.0f, 0.0f, 16.0f, true);
    // Visibility is checked when casters are drawn, not when deciding whether a map is made.
    hidden->Visible = false;
    Calls().ClearCalls();
    EXPECT_TRUE(g.RenderShadowMap(16, 16));
    // Two switches, to the map and back, with the white clear and no draw between them.
    EXPECT_EQ(Calls().Count(DeviceCall::SetRenderTarget), 2);
    EXPECT_EQ(Calls().DrawCount(), 0);
}

TEST_F(GroundDrawing, ShadowCoordinatesOfAChunkMeetTheShadowMapRenderedForIt)
{
    TerrainBlock block = TerrainBlock::Flat(257, 256, 0);
    // Heights cycle through 0 to 5.9 units, so the projected coordinates depend on y as well.
    for (int z = 0; z < 257; ++z)
        for (int x = 0; x < 257; ++x)
            block.Heights[std::size_t(x + z * 257)] = std::uint8_t((x * 7 + z * 3) % 60);
    SwitchedGround& g = Load(block);
    g.Shadows = true;
    Place(16.0f, 0.0f, 16.0f, true);
    Calls().KeepVertices = true;
    RenderAtChunkZero();
    const DrawRecord* chunk = nullptr;
    for (const DrawRecord* draw : DrawsWith(ShadowedChunkFormat)) {
        const Vector move = Translation(*draw);
        if (move.x == 0.0f && move.z == 0.0f)
            chunk = draw;
    }
    ASSERT_NE(chunk, nullptr);
    const DrawRecord* caster = nullptr;
    // The last position-only draw before the chunk is the caster drawn into the map that chunk
    // uses, so its view and projection are the shadow camera's.
    for (const DrawRecord* draw : DrawsWith(D3DFVF_XYZ))
        if (draw->CallIndex < chunk->CallIndex)
            caster = draw;
    ASSERT_NE(caster, nullptr);
    const D3DMATRIX& view = caster->State.Transform(D3DTS_VIEW);
    const D3DMATRIX& projection = caster->State.Transform(D3DTS_PROJECTION);
    // A corner, the centre, a vertex on the far x edge and one on the far z edge.
    for (UINT vertex : {0u, 16u + 33u * 16u, 32u + 33u * 5u, 7u + 33u * 32u}) {
        SCOPED_TRACE(vertex);
        // Chunk (0, 0)'s local position is its world position; bytes 0, 4 and 8 hold x, y and z.
        const float p[4] = {chunk->VertexFloat(vertex, 0), chunk->VertexFloat(vertex, 4),
                            chunk->VertexFloat(vertex, 8), 1.0f};
        float eye[4] = {0, 0, 0, 0};
        float clip[4] = {0, 0, 0, 0};
        // Row vector times matrix, as D3DMATRIX m[row][column] is laid out: p x view, then x
        // projection.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                eye[c] += p[r] * view.m[r][c];
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                clip[c] += eye[r] * projection.m[r][c];
        // Bytes 32 and 36 are the shadow coordinates: clip x and y over w, mapped from -1..1 to
        // 0..1 with y flipped, as texture v grows downwards.
        EXPECT_NEAR(chunk->VertexFloat(vertex, 32), clip[0] / clip[3] * 0.5f + 0.5f, 1e-4f);
        EXPECT_NEAR(chunk->VertexFloat(vertex, 36), 0.5f - clip[1] / clip[3] * 0.5f, 1e-4f);
    }
}
