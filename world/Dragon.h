// The dragon: a large enemy that flies its attack runs and breathes fireballs.
// Its fireball is armed by Shoot and released a moment later by Update.
#pragma once
#include "world/Enemy.h"
#include <cstdint>

class Dragon : public Enemy {
public:
    // "drache1.3do" at 0.3, clip "drachefliegen"; health 2000 D, shot type 6, damage 200 D, 3000 ms,
    // experience 50, radius 5, drop chance 1, icon "mapdrache.bmp".
    explicit Dragon(GameWorld* app);
    ~Dragon() override;

    bool Update() override;    // slot 4: Enemy::Update and the armed fireball
    void OnDeath() override;   // slot 10: explosion
    bool Shoot() override;     // slot 16: arms the fireball

    std::uint32_t FireTime;    // 0 = no fireball armed

private:
    // Poses the model at the current placement, so its nodes stand where the dragon is now.
    void PoseModel();
};
