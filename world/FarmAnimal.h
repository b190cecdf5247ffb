// Farm animals: sheep and wild boars on the player's side that graze, flee from enemies and from the player
// when he comes too close, and bleat or grunt.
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
    explicit FarmAnimal(MyEngine* app);
    ~FarmAnimal() override;

    // Slot 1: the model on the ground.
    void Draw() override;
    // Slot 6: decides sheep or boar and loads its model and voice.
    void OnAdded() override;
    // Slot 10: Character::OnDeath (no enemy death effect).
    void OnDeath() override;
    // Slot 12: flees from the shot.
    void OnHit(Projectile* shot) override;
    // Slot 15: grazing and fleeing.
    void Think() override;

    // Picks a flee point and runs.
    void Flee();

    Vector FleePoint;      // ground point the animal runs to
    std::int32_t Kind;     // 0 sheep, 1 wild boar
    ::Sound* Voice;        // its bleat or grunt (3D)
};
