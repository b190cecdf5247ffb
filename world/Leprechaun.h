// The leprechaun: an enemy that stands until it is startled, then runs to a flee point, firing homing shots
// at its pursuer.
#pragma once
#include "engine/Vector.h"
#include "world/Enemy.h"

class Leprechaun : public Enemy {
public:
    // "kobold.3do" at 1.5, clip "leprorun"; health 500 D, shot type 8, damage 150 D, 2000 ms, radius 2,
    // icon "mapkobold.bmp"; starts Idle.
    explicit Leprechaun(GameWorld* app);
    ~Leprechaun() override;

    void OnDeath() override;             // slot 10: magic burst
    void OnHit(Projectile* shot) override;  // slot 12: starts fleeing
    void Think() override;               // slot 15: standing and fleeing
    bool Shoot() override;               // slot 16

    // Picks a flee point and switches to Flee.
    void StartFleeing();

    Vector FleePoint;                    // the ground point it runs to
};
