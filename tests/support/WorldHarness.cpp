// A started application with an empty game level in play, shared by the game-world tests.
// The level is handed back and freed when the harness goes.
#include "tests/support/WorldHarness.h"

WorldHarness::WorldHarness() : Scratch(), Backends(), App(&Backends), Level(nullptr), Started(false) {
    Started = App.Engine::Init();
    Level = new GameLevel(&App);
    App.World = Level;
    App.CurrentLevel = Level;
    App.Terrain = Level->Terrain;
}

WorldHarness::~WorldHarness() {
    App.World = nullptr;
    App.CurrentLevel = nullptr;
    App.Terrain = nullptr;
    Level->Release();
    delete Level;
}
