// Collectable items.
#include "world/Item.h"

#include "game/MyEngine.h"

Item::Item(MyEngine* app) : Pickup(app), App(app), MissionTarget(false) {}

Item::~Item() = default;

void Item::PlaceOnGround() {
    // not built yet
}
