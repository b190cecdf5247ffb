// Collectable items.
// Taking, spinning and sparkling are the pick-up's; the effect of taking is the taker's.
#include "world/Item.h"

#include "engine/Ground.h"
#include "world/GameWorld.h"

Item::Item(GameWorld* app) : Pickup(app), App(app), MissionTarget(false) {}

Item::~Item() = default;

void Item::PlaceOnGround() {
    // Without a terrain the ground reads as outside the grid.
    const float ground =
        (App != nullptr && App->Terrain != nullptr) ? App->Terrain->HeightAt(Placement.position.x, Placement.position.z)
                                                    : -1.0f;
    Placement.position.y = ground + HeightAboveGround;
}
