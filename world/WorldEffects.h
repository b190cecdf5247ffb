// The effects that world objects ask of the application: explosion and magic bursts, coloured lights, area
// damage and the follow camera. They are members of GameWorld, the world side of the application object.
#pragma once
#include "world/GameWorld.h"

namespace WorldEffects {
constexpr float AreaSpellRadius = 10.0f;       // reach of an area spell's impact
constexpr float ExplosionHearingRange = 50.0f; // the explosion sound is heard within this distance
constexpr int BurstRoundsAtFullDetail = 20;    // rounds of an explosion or magic burst at 100 % detail
constexpr float CameraHeight = 0.6f;           // the follow camera sits and aims this far above the avatar
}  // namespace WorldEffects
