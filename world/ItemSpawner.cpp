// The level's pick-up spawner: items by kind with their models and clips.
// The items are made, not placed or added to the level.
#include "world/GameLevel.h"

#include "game/MyEngine.h"
#include "world/Item.h"

Pickup* GameLevel::SpawnPickup(int kind) {
    (void)kind;  // not built yet
    return nullptr;
}
