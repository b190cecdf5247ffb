// The base classes of every spell and shot: the spell, which touches the ground and makes an impact when it
// dies, and the homing spell, which steers towards its target.
#pragma once
#include "engine/Projectile.h"
#include "engine/Vector.h"
#include <cstdint>

class MyEngine;
class Texture;

class Spell : public Projectile {
public:
    // Projectile defaults, then one random value, damage 20, speed factor 0.5, reload 400 ms, no area
    // effect, no HUD icon.
    explicit Spell(MyEngine* app);
    ~Spell() override;

    // Slot 8: ground contact ends the shot.
    void PreUpdate() override;
    // Slot 10: the impact (area damage when AreaSpell is set).
    void OnDeath() override;
    // Slot 15: the launch.
    void Launch() override;

    MyEngine* App;              // the application object (same as SceneObject::App)
    std::int32_t Random;        // one value of the random generator, drawn in the constructor
    std::uint8_t AreaSpell;     // the impact hurts every object within 10 units
    ::Texture* HudIcon;         // the spell-level icon of the HUD; null for enemy shots
};

class HomingSpell : public Spell {
public:
    // Spell defaults, then turn rate 1.0.
    explicit HomingSpell(MyEngine* app);
    ~HomingSpell() override;

    // Slot 4: steers towards the homing target, then as Projectile::Update; false when dead.
    bool Update() override;
    // One steering step of at most rate degrees per frame-time unit along the direction.
    void TurnToTarget(Vector direction, float rate);

    float TurnRate;             // largest turn in degrees per frame-time unit
};
