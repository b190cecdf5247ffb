// Fuzz targets of the level file: read by GameLevel::Load into a new game level of the started application,
// and played as a mission of the campaign does it: MyEngine::StartLevel, a few frames, the level ended.
#include "tests/fuzz/FuzzTargets.h"

#include "engine/Ground.h"
#include "engine/SceneObject.h"
#include "game/MyEngine.h"
#include "tests/fuzz/FuzzSupport.h"
#include "world/GameLevel.h"

#include <cstdio>

namespace FuzzTargets {

int FuzzLevel(const std::uint8_t* data, std::size_t size)
{
    MyEngine& app = Fuzz::App();
    if (!Fuzz::WriteFile("fuzz.lvl", data, size))
        return 0;
    Fuzz::RegistryMark mark(app.Renderer);
    // As StartLevel has it: the level is the application's current one while its file is read.
    GameLevel* level = new GameLevel(&app);
    app.World = level;
    app.CurrentLevel = level;
    level->Load("fuzz.lvl");
    Fuzz::Check(level->ObjectCount >= 0 && level->ObjectCount <= ::Level::MaxLive,
                "the level holds more objects than it can");
    for (int i = 0; i < level->ObjectCount; ++i)
        Fuzz::Check(level->Objects[i] != nullptr, "a live object of the level is missing");
    level->LoadResources();
    app.Terrain = level->Terrain;
    level->Update();
    app.EndLevel();
    app.Reset();
    mark.Trim(true);
    return 0;
}

// Input: a level file. Its reserved header chooses how it is played: byte 0 the mission (1 + byte mod 5),
// byte 1 the frames run (1 + byte mod 4).
int FuzzStartLevel(const std::uint8_t* data, std::size_t size)
{
    MyEngine& app = Fuzz::App();
    const int mission = 1 + (size > 0 ? data[0] % 5 : 0);
    const int frames = 1 + (size > 1 ? data[1] % 4 : 0);
    char name[32];
    std::snprintf(name, sizeof name, "mission0%d.lvl", mission);
    if (!Fuzz::WriteFile(name, data, size))
        return 0;
    Fuzz::RegistryMark mark(app.Renderer);
    app.StartLevel(mission);
    app.Reset();
    app.InMission = true;
    Fuzz::RunFrames(app, frames);
    app.InMission = false;
    app.EndLevel();
    app.Reset();
    mark.Trim(true);
    return 0;
}

} // namespace FuzzTargets
