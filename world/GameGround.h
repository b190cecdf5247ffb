// The game's terrain: the engine's ground with its projected shadows switched by the application's
// "DrawShadow" setting (H toggles it during play).
#pragma once
#include "engine/Ground.h"

class GameWorld;

class GameGround : public Ground {
public:
    // The ground of the level, answering the application's shadow switch (null app: shadows off).
    GameGround(::Level* level, GameWorld* app);
    ~GameGround() override;

    // GameWorld::DrawShadow; false without an application.
    bool ShadowsOn() const override;

    GameWorld* App;
};
