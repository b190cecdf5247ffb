// Collectable items.
// Taking, spinning and sparkling are the pick-up's; the effect of taking is the taker's.
#include "world/Item.h"

#include "game/MyEngine.h"

Item::Item(MyEngine* app) : Pickup(app), App(app), MissionTarget(false) {}

Item::~Item() = default;

void Item::PlaceOnGround() {
    // not built yet
}
