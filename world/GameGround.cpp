// The game's terrain: the engine's ground whose projected shadows follow the application's shadow switch.
// The game level makes its terrain as one of these.
#include "world/GameGround.h"

#include "game/MyEngine.h"

GameGround::GameGround(::Level* level, MyEngine* app) : Ground(level), App(app) {}

GameGround::~GameGround() = default;

bool GameGround::ShadowsOn() const {
    return App != nullptr && App->DrawShadow;
}
