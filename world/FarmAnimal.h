// Farm animals: sheep and wild boars on the player's side that graze, run off when hurt or when the player
// comes too close, bleat or grunt, and are healed by the player's water spell; shots never kill them.
#pragma once
#include "engine/Vector.h"
#include "world/Enemy.h"
#include <cstdint>

class FarmAnimal : public Enemy {
public:
    static constexpr std::int32_t KindSheep = 0;
    static constexpr std::int32_t KindBoar = 1;

    // Enemy defaults, then thinks as player, state Idle (grazing), sheep, no voice, hurt effects on, no
    // throttle; on the friends' side.
    explicit FarmAnimal(GameWorld* app);
    ~FarmAnimal() override;

    // Slot 1: the banked model; grey puffs from node "bone07" while hurt.
    void Draw() override;
    // Slot 6: decides sheep or boar and loads its model and voice.
    void OnAdded() override;
    // Slot 10: Character::OnDeath (no enemy death effect).
    void OnDeath() override;
    // Slot 12: the player's water heals; any other shot hurts (never below 10) and makes it flee.
    void OnHit(Projectile* shot) override;
    // Slot 15: grazing and fleeing.
    void Think() override;

    // Picks a flee point and runs.
    void Flee();

    Vector FleePoint;      // ground point the animal runs to
    std::int32_t Kind;     // 0 sheep, 1 wild boar
    ::Sound* Voice;        // its bleat or grunt (3D)
};
