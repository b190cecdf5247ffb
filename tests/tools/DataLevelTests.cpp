// The data set's mission levels read by the game's own level loader: terrain, fog, sky and every placed object
// made by the object factory, with its model and textures found in the data folders.
#include "engine/Ground.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SkyBox.h"
#include "engine/Texture.h"
#include "tests/support/WorldHarness.h"
#include "tools/DataBuilder.h"
#include "tools/LevelGenerator.h"
#include "tools/LevelWriter.h"
#include "tools/ModelGenerator.h"
#include "tools/ModelWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string LogText()
{
    std::ifstream in("log.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool StartsWith(const char* text, const char* prefix)
{
    for (; *prefix != 0; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

} // namespace

TEST(DataLevels, EveryMissionLoadsThroughTheGameLevelWithAllItsModelsAndTextures)
{
    WorldHarness h;
    ASSERT_TRUE(h.Started);
    const DataBuildReport report =
        DataBuilder::Build(".", [](const DataEntry& e) { return e.Kind != DataKind::Music; });
    ASSERT_TRUE(report.Failed.empty()) << report.Failed.front();
    for (int mission = 1; mission <= 5; ++mission) {
        const std::string file = "mission0" + std::to_string(mission) + ".lvl";
        LevelFileData data;
        TerrainBlockInfo terrain;
        ASSERT_TRUE(LevelWriter::Read(file, &data, &terrain));
        LogRestart();
        GameLevel* level = new GameLevel(&h.App);
        level->Load(file.c_str());
        const std::string log = LogText();
        EXPECT_EQ(log.find("rror"), std::string::npos) << file << ":\n" << log;
        EXPECT_EQ(log.find("Not Found"), std::string::npos) << file << ":\n" << log;
        EXPECT_EQ(log.find("not found"), std::string::npos) << file << ":\n" << log;
        EXPECT_EQ(level->ObjectCount, int(data.Objects.size())) << file;
        ASSERT_NE(level->Terrain, nullptr);
        EXPECT_TRUE(level->Terrain->Ready) << file;
        float x, y, z;
        LevelGenerator::StartPoint(mission, &x, &y, &z);
        EXPECT_GE(level->Terrain->HeightAt(x, z), 0.0f);
        EXPECT_LT(level->Terrain->HeightAt(x, z), y) << file;
        EXPECT_EQ(level->FogColour, data.FogColour);
        ASSERT_NE(level->Sky, nullptr);
        for (int face = 0; face < 5; ++face) {
            ASSERT_NE(level->Sky->FaceTextures[face], nullptr) << file << " face " << face;
            EXPECT_NE(level->Sky->FaceTextures[face]->DeviceTexture, nullptr) << file << " face " << face;
        }
        int mages = 0, starts = 0, stalls = 0;
        for (int i = 0; i < level->ObjectCount; ++i) {
            const SceneObject* object = level->Objects[i];
            ASSERT_NE(object, nullptr);
            EXPECT_NE(object->Model, nullptr) << file << " " << object->ModelFile;
            mages += object->Kind == 4108;
            starts += object->Kind == 4098;
            stalls += StartsWith(object->ModelFile, "kfc.");
        }
        EXPECT_EQ(mages, 1) << file;
        EXPECT_EQ(starts, 1) << file;
        if (mission == 1) {
            EXPECT_EQ(stalls, 5) << "the chickens of mission 1 stand on the first five stalls";
        }
        level->Release();
        delete level;
    }
}

// Every object the missions place stands where its record puts it once the game has read the level, on the
// ground: its height is the one the file stores (read here by the data builder's own reader), which is the
// ground's height under it, so that no building, tree or stone floats or sinks.
TEST(DataLevels, EveryPlacedObjectStandsOnTheGroundAtTheHeightItsRecordStores)
{
    WorldHarness h;
    ASSERT_TRUE(h.Started);
    const DataBuildReport report =
        DataBuilder::Build(".", [](const DataEntry& e) { return e.Kind == DataKind::Level; });
    ASSERT_TRUE(report.Failed.empty()) << report.Failed.front();
    for (int mission = 1; mission <= 5; ++mission) {
        const std::string file = "mission0" + std::to_string(mission) + ".lvl";
        SCOPED_TRACE(file);
        LevelFileData data;
        TerrainBlockInfo terrain;
        ASSERT_TRUE(LevelWriter::Read(file, &data, &terrain));
        GameLevel* level = new GameLevel(&h.App);
        level->Load(file.c_str());
        ASSERT_EQ(level->ObjectCount, int(data.Objects.size()));
        int raised = 0;
        for (int i = 0; i < level->ObjectCount; ++i) {
            const LevelObjectRecord& r = data.Objects[std::size_t(i)];
            const Vector& at = level->Objects[i]->Placement.position;
            SCOPED_TRACE(testing::Message() << "object " << i << " " << r.ModelFile << " at (" << r.Position[0]
                                            << ", " << r.Position[1] << ", " << r.Position[2] << ")");
            EXPECT_EQ(at.x, r.Position[0]);
            EXPECT_EQ(at.y, r.Position[1]);
            EXPECT_EQ(at.z, r.Position[2]);
            // The terrain block keeps its heights in tenths: the ground lies within one of them.
            EXPECT_NEAR(at.y, level->Terrain->HeightAt(at.x, at.z), 0.1f);
            raised += at.y > 1.0f ? 1 : 0;
        }
        // The land rolls: most objects stand well above the height 0.
        EXPECT_GT(raised * 2, level->ObjectCount);
        level->Release();
        delete level;
    }
}

namespace {

// The objects of a generated mission level within the distance of (x, z) whose model file begins with the
// prefix (or, with a name given, whose object name is that).
int CountNear(const LevelFileData& data, float x, float z, float distance, const char* prefix,
              const char* name = nullptr)
{
    int count = 0;
    for (const LevelObjectRecord& r : data.Objects) {
        const float dx = r.Position[0] - x, dz = r.Position[2] - z;
        if (dx * dx + dz * dz > distance * distance)
            continue;
        if (name != nullptr ? r.Name == name : StartsWith(r.ModelFile.c_str(), prefix))
            ++count;
    }
    return count;
}

} // namespace

// Wherever the master names a place and the script sends the player, the level has it at that point.
TEST(DataLevels, ThePlacesTheMasterNamesStandWhereTheMissionsSendThePlayer)
{
    struct Place {
        int Mission;
        float X, Z;
        const char* What;
        const char* Model;
        const char* Name;
        float Within;
        int AtLeast;
    };
    const Place places[] = {
        {1, 276, 150, "the stone circle of the first master witch's mistress", "sthenge.3do", nullptr, 3, 1},
        {2, 242, 454, "the stone circle of master witch 1", "sthenge.3do", nullptr, 3, 1},
        {2, 229, 338, "the count's mills", "mill.3do", nullptr, 15, 2},
        {3, 244, 330, "the frightened sheep of the opening", "sheep.3do", nullptr, 20, 6},
        {3, 204, 224, "the smith in trouble", "schmiede01.3do", nullptr, 15, 1},
        {3, 388, 248, "the king's smithies", "schmiede01.3do", nullptr, 15, 2},
        {4, 195, 256, "the haunted graveyard", "grab01.3do", nullptr, 15, 8},
        {4, 150, 290, "the master's weekend towers", "turm01.3do", nullptr, 15, 3},
        {4, 178, 100, "the master's weekend towers", "turm01.3do", nullptr, 15, 3},
        {4, 388, 104, "the master's house", nullptr, "Haus des Meisters", 2, 1},
        {4, 141, 161, "the king's smithies", "schmiede01.3do", nullptr, 15, 2},
        {4, 323, 133, "the mills the dragons attack", "mill.3do", nullptr, 15, 2},
    };
    LevelFileData levels[6];
    for (int mission = 1; mission <= 5; ++mission) {
        Ground ground(nullptr);
        ASSERT_TRUE(LevelGenerator::Build(mission, ground, &levels[mission]));
        ground.Release();
    }
    for (const Place& p : places) {
        SCOPED_TRACE("mission " + std::to_string(p.Mission) + ", " + p.What);
        EXPECT_GE(CountNear(levels[p.Mission], p.X, p.Z, p.Within, p.Model, p.Name), p.AtLeast);
    }
    // The frightened sheep are sheep only, and the master has one house: the one the goblins are to burn.
    EXPECT_EQ(CountNear(levels[3], 244, 330, 20, "wschwein"), 0);
    EXPECT_EQ(CountNear(levels[4], 256, 256, 400, nullptr, "Haus des Meisters"), 1);
}

// The chickens of mission 1 are put 0.8 above their stall: its counter top lies below them.
TEST(DataLevels, TheChickenStallsCounterLiesBelowTheChickens)
{
    const ModelWriter stall = ModelGenerator::Make("kfc");
    float counterTop = -1.0f;
    for (const ModelWriterVertex& v : stall.Vertices) {
        const bool inCounter = std::fabs(v.Position[2]) <= 0.61f && v.Position[1] < 2.0f;
        if (inCounter)
            counterTop = std::max(counterTop, v.Position[1]);
    }
    EXPECT_GT(counterTop, 0.5f) << "the stall has a counter";
    EXPECT_LT(counterTop, 0.8f);
}

namespace {

// The largest height step between neighbouring vertices of the ground within the distance of (x, z), and where.
float LargestStepWithin(const Ground& ground, float x, float z, float distance, int* atX, int* atZ)
{
    float largest = 0.0f;
    const int r = int(distance) + 1;
    for (int vz = std::max(0, int(z) - r); vz <= std::min(ground.Depth - 2, int(z) + r); ++vz)
        for (int vx = std::max(0, int(x) - r); vx <= std::min(ground.Width - 2, int(x) + r); ++vx) {
            if (std::hypot(float(vx) - x, float(vz) - z) > distance)
                continue;
            const float h = ground.Heights[ground.GridIndex(vx, vz)];
            const float step = std::max(std::fabs(ground.Heights[ground.GridIndex(vx + 1, vz)] - h),
                                        std::fabs(ground.Heights[ground.GridIndex(vx, vz + 1)] - h));
            if (step > largest) {
                largest = step;
                *atX = vx;
                *atZ = vz;
            }
        }
    return largest;
}

// The highest ground vertex within the distance of (x, z), or (square) within the distance along both axes.
float HighestWithin(const Ground& ground, float x, float z, float distance, bool square)
{
    float highest = 0.0f;
    const int r = int(distance) + 1;
    for (int vz = std::max(0, int(z) - r); vz <= std::min(ground.Depth - 1, int(z) + r); ++vz)
        for (int vx = std::max(0, int(x) - r); vx <= std::min(ground.Width - 1, int(x) + r); ++vx) {
            const float dx = std::fabs(float(vx) - x), dz = std::fabs(float(vz) - z);
            if (square ? std::max(dx, dz) <= distance : std::hypot(dx, dz) <= distance)
                highest = std::max(highest, ground.Heights[ground.GridIndex(vx, vz)]);
        }
    return highest;
}

std::string Where(int mission, const FlatPlace& place)
{
    return "mission " + std::to_string(mission) + ", the place at " + std::to_string(int(place.X)) + ", " +
           std::to_string(int(place.Z));
}

} // namespace

// Every flat place of the data set's levels (the start point, the villages, farms and the other sites, the
// scripted points) slopes into the land around it: where its flat ground meets the blending ring no step
// between neighbouring vertices is steeper than the land's own hills between the places (up to about 1 a
// unit), and nowhere out through the ring is there a step of a wall's height (a walled plateau's sides are 2 to
// 3 high). The ground stays below where the missions put things: a flat place below 7, the lowest height a
// mission puts a character at, the ground where the player starts 2.5 below the start point (or at 0.5), and
// the square of 20 around each place, where a group is put at 10, below 10.
TEST(DataLevels, EveryFlatPlaceSlopesIntoTheLandAroundIt)
{
    const float edge = 3.0f;       // how far into the ring the flat ground's edge is looked at
    const float edgeStep = 1.0f;   // the largest step there
    const float wallStep = 2.5f;   // the largest step anywhere out through the ring
    for (int mission = 1; mission <= 5; ++mission) {
        Ground ground(nullptr);
        LevelFileData data;
        ASSERT_TRUE(LevelGenerator::Build(mission, ground, &data));
        float startX = 0.0f, startY = 0.0f, startZ = 0.0f;
        LevelGenerator::StartPoint(mission, &startX, &startY, &startZ);
        const std::vector<FlatPlace> places = LevelGenerator::FlatPlaces(mission);
        ASSERT_FALSE(places.empty());
        for (const FlatPlace& place : places) {
            SCOPED_TRACE(Where(mission, place));
            int x = 0, z = 0;
            const float atEdge = LargestStepWithin(ground, place.X, place.Z, place.Radius + edge, &x, &z);
            EXPECT_LE(atEdge, edgeStep) << "a step at the flat ground's edge, at " << x << ", " << z;
            const float inRing =
                LargestStepWithin(ground, place.X, place.Z, place.Radius + LevelGenerator::BlendWidth, &x, &z);
            EXPECT_LE(inRing, wallStep) << "a wall in the ring, at " << x << ", " << z;
            if (place.X == startX && place.Z == startZ) {
                // The start marker stands there, below a player coming down onto the start point.
                EXPECT_LE(ground.HeightAt(place.X, place.Z), std::max(0.5f, startY - 2.5f));
            } else {
                EXPECT_LT(HighestWithin(ground, place.X, place.Z, place.Radius, false), 7.0f);
            }
            EXPECT_LT(HighestWithin(ground, place.X, place.Z, 10.0f, true), 10.0f);
        }
        ground.Release();
    }
}
