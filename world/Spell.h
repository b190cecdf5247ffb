// The base classes of every spell and shot: the spell, which touches the ground and makes an impact when it
// dies, and the homing spell, which steers towards its target.
#pragma once
#include "engine/Projectile.h"
#include "engine/Vector.h"
#include <cstdint>

class GameWorld;
class Texture;

class Spell : public Projectile {
public:
    // Projectile defaults, then one random value, damage 20, speed factor 0.5, reload 400 ms, no area
    // effect, no HUD icon.
    explicit Spell(GameWorld* app);
    ~Spell() override;

    // Slot 7: a model of the application's shared instances is only let go (it is drawn by every shot of
    // the kind); any other model is freed as SceneObject::FreeModel frees it.
    void FreeModel() override;
    // Slot 8: a shot below the ground height at its x and z is put onto the ground and dies.
    void PreUpdate() override;
    // Slot 10: the impact: with AreaSpell set, area damage within 10 units and a magic ring on the ground.
    void OnDeath() override;
    // Slot 15: Projectile::Launch, then a random roll (0..359 degrees) about the forward axis.
    void Launch() override;

    GameWorld* App;              // the application object (same as SceneObject::App)
    std::int32_t Random;        // one value of the random generator, drawn in the constructor
    std::uint8_t AreaSpell;     // the impact hurts every object within 10 units
    ::Texture* HudIcon;         // the spell-level icon of the HUD; null for enemy shots
};

class HomingSpell : public Spell {
public:
    // Spell defaults, then turn rate 1.0.
    explicit HomingSpell(GameWorld* app);
    ~HomingSpell() override;

    // Slot 4: steers towards the homing target, then as Projectile::Update; false when dead.
    bool Update() override;
    // One steering step of at most rate degrees per frame-time unit towards the direction: a turn about the
    // vertical, then, once the horizontal error is below 60 degrees, a pitch. Nothing for a zero direction.
    void TurnToTarget(Vector direction, float rate);

    float TurnRate;             // largest turn in degrees per frame-time unit
};
