// The game level: construction, the weather and ambient sounds, and the frame's drawing passes.
// The level file, the pick-up spawner and the shot factory live in files of their own.
#include "world/GameLevel.h"

#include "engine/Ground.h"
#include "engine/SkyBox.h"
#include "game/MyEngine.h"
#include "world/Rain.h"

GameLevel::GameLevel(MyEngine* app)
    : Level(app),
      App(app),
      Sky(nullptr),
      RainEffect(nullptr),
      FlashTime(0),
      NextThunderTime(0),
      ThunderSound(nullptr),
      ThunderPending(false),
      StormOn(false),
      RainOn(false),
      FogColour(DefaultFogColour),
      FogStart(DefaultFogStart),
      FogEnd(DefaultFogEnd),
      FogDensity(DefaultFogDensity),
      FogTableMode(DefaultFogTableMode),
      NextAmbientTime(0),
      AmbientSounds(),
      Terrain(nullptr) {
    ObjectCount = 0;
    RainEffect = new Rain(app);
    Terrain = new Ground(this);
    Sky = new SkyBox(app);
}

GameLevel::~GameLevel() {
    delete RainEffect;
    delete Sky;
    delete Terrain;
}

void GameLevel::PreRender() {
    Level::PreRender();  // not built yet
}

void GameLevel::Render() {
    Level::Render();  // not built yet
}

void GameLevel::PostRender() {
    Level::PostRender();  // not built yet
}

void GameLevel::LoadResources() {
    Level::LoadResources();  // not built yet
}

void GameLevel::Update() {
    Level::Update();  // not built yet
}

void GameLevel::Release() {
    Level::Release();
    // The pointers are cleared so that deleting the level afterwards frees nothing twice.
    delete Sky;
    Sky = nullptr;
    if (Terrain) {
        Terrain->Release();
        delete Terrain;
        Terrain = nullptr;
    }
}

void GameLevel::ApplyFog() {
    // not built yet
}

void GameLevel::UpdateLightning() {
    // not built yet
}
