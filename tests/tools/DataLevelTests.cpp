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

#include <gtest/gtest.h>

#include <cctype>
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
