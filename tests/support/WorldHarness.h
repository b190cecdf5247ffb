// A started application on the null backends with an empty game level in play, for tests of the game
// world: the level is the engine's world, the application's current level, and its terrain is the terrain.
#pragma once
#include "game/MyEngine.h"
#include "platform/null/NullBackends.h"
#include "tests/support/ScratchFolder.h"
#include "world/GameLevel.h"

class WorldHarness {
public:
    // Engine::Init on the null backends (the application's own Init is not run), then a new game level.
    WorldHarness();
    // Releases and deletes the level.
    ~WorldHarness();
    WorldHarness(const WorldHarness&) = delete;
    WorldHarness& operator=(const WorldHarness&) = delete;

    ScratchFolder Scratch;
    NullBackends Backends;
    MyEngine App;
    GameLevel* Level;
    bool Started;   // Engine::Init succeeded
};
