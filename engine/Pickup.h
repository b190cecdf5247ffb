// A pick-up: a scene object that spins in place, sparkles while it is in the level, and is taken by the
// first actor of the level's object list that touches it and wants it.
#pragma once

#include "engine/SceneObject.h"

#include <cstdint>

class Pickup : public SceneObject {
public:
    // As SceneObject, then kind 2, in the level, item kind 0.
    explicit Pickup(::Engine* app);
    ~Pickup() override;

    // Slot 1: only while in the level: the model as SceneObject::Draw, then the frame's sparkles.
    void Draw() override;
    // Slot 4: false (taken) as soon as an actor of the level's object list, whose squared distance is below
    // 1.5 x its radius squared, takes it; otherwise it turns by 2 degrees per frame unit and stays.
    bool Update() override;

    // InLevel = false; called by the level when it drops the pick-up.
    void LeaveLevel();

    bool InLevel;               // the pick-up is in the level's pick-up list
    std::int32_t ItemKind;      // the game's item kind; set by the game's pick-up spawner
};
