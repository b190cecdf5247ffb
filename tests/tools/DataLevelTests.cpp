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
