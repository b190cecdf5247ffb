// The goblin turret: a cannon on wheels on the enemies' side that turns its top towards the player and fires
// cannonballs. It is a building, not a flying enemy: no AI state, throttle or banking.
#pragma once
#include "engine/Orientation.h"
#include "world/Building.h"

class GoblinTurret : public Building {
public:
    static constexpr int WheelCount = 2;

    // "gturretbase.3do" at 2.0 with top and wheels; team 4, health 500 D, shot type 12, damage 150 D,
    // 2500 ms, radius 2.5, drop chance 0, icon "mapgturret.bmp".
    explicit GoblinTurret(GameWorld* app);
    ~GoblinTurret() override;

    void Draw() override;                      // slot 1: base, top at the "turret" node, two wheels
    void DrawShadow() override;                // slot 2
    bool Update() override;                    // slot 4: turns the top and fires; false when dead
    void OnDeath() override;                   // slot 10
    bool Collides(SceneObject* other) override;  // slot 11
    void OnHit(Projectile* shot) override;     // slot 12

    // Fires a cannonball at the target from the top; true once the reload time has passed and there is a
    // target, also when the level refused the shot (the reload time then stays); false otherwise.
    bool Shoot();

    ModelInstance* Top;                        // "gturrettop.3do" at 2.0
    Orientation TopFrame;                      // frame of the top; axes turned by Update
    ModelInstance* Wheel;                      // "gturretwheel01.3do" at 2.0, drawn twice
    Bone* TurretNode;                          // base node "turret"
    Bone* WheelNodes[WheelCount];              // top nodes "wheel01", "wheel02"
    Orientation WheelFrames[WheelCount];       // this draw's placement of each wheel
    float WheelAngle;                          // sum of the top's yaw steps, within -360..360
};
