// The effects that world objects ask of the application: explosion and magic bursts, coloured lights, area
// damage and the follow camera. They are members of MyEngine, built with the game world.
#pragma once
#include "game/MyEngine.h"

namespace WorldEffects {
constexpr float AreaSpellRadius = 10.0f;       // reach of an area spell's impact
constexpr float ExplosionHearingRange = 50.0f; // the explosion sound is heard within this distance
}  // namespace WorldEffects
