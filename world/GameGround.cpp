// The game's terrain: the engine's ground whose projected shadows follow the application's shadow switch.
// The game level makes its terrain as one of these.
#include "world/GameGround.h"

#include "world/GameWorld.h"

GameGround::GameGround(::Level* level, GameWorld* app) : Ground(level), App(app) {}

GameGround::~GameGround() = default;

bool GameGround::ShadowsOn() const {
    return App != nullptr && App->DrawShadow;
}
