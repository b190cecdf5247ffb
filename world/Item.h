// Collectable items: the magic items of the player's inventory and the mission things (chicken, pot of
// gold, faery, frog, book page), with the kind numbers the level's pick-up spawner makes them by.
#pragma once
#include "engine/Pickup.h"

class GameWorld;

// Item kinds of GameLevel::SpawnPickup (stored in Pickup::ItemKind); 1 and 12..15 make nothing.
namespace PickupKind {
constexpr int Plain = 0;          // a plain Pickup without a model
constexpr int DragonEgg = 2;      // kinds 2..7 are the six magic items (inventory slots 0..5)
constexpr int FaeryJewel = 3;
constexpr int Mushroom = 4;
constexpr int MagicPowder = 5;
constexpr int Owl = 6;
constexpr int ShootingStar = 7;
constexpr int Chicken = 8;
constexpr int PotOfGold = 9;
constexpr int Faery = 10;
constexpr int Frog = 11;
constexpr int BookPage = 16;
constexpr int FirstMagicItem = DragonEgg;
constexpr int MagicItemCount = 6;
constexpr float Radius = 2.0f;    // every item the spawner makes
}  // namespace PickupKind

class Item : public Pickup {
public:
    static constexpr float HeightAboveGround = 3.0f;

    // Pickup defaults (kind 2, in the level, item kind 0), not a mission target.
    explicit Item(GameWorld* app);
    ~Item() override;

    // y = the ground height at x, z plus 3.
    void PlaceOnGround();

    GameWorld* App;          // the application object
    bool MissionTarget;     // target of the current mission step; blinks on the map
};
