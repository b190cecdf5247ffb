// The game's terrain: the engine's ground with its projected shadows switched by the application's
// "DrawShadow" setting (H toggles it during play).
#pragma once
#include "engine/Ground.h"

class MyEngine;

class GameGround : public Ground {
public:
    // The ground of the level, answering the application's shadow switch (null app: shadows off).
    GameGround(::Level* level, MyEngine* app);
    ~GameGround() override;

    // MyEngine::DrawShadow; false without an application.
    bool ShadowsOn() const override;

    MyEngine* App;
};
