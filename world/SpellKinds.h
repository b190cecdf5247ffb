// The thirteen shot types of the game: the player's seven spells, the homing shot, the owl and the enemies'
// shots, with the numbers the projectile factory makes them by.
#pragma once
#include "world/Spell.h"

// Shot types of the projectile factory; type 7 makes nothing.
namespace Shot {
constexpr int Water = 0;
constexpr int Crystal = 1;
constexpr int Air = 2;
constexpr int Plant = 3;
constexpr int Earth = 4;
constexpr int Light = 5;
constexpr int Fireball = 6;
constexpr int Unused = 7;  // no class
constexpr int Homing = 8;
constexpr int Owl = 9;
constexpr int Enemy = 10;
constexpr int Pumpkin = 11;
constexpr int Cannonball = 12;
constexpr int Count = 13;
constexpr int PlayerSpellCount = 7;  // types 0..6 are cast by the player
}  // namespace Shot

// The player's first spell: a wobbling water billboard with a trail.
class WaterSpell : public Spell {
public:
    explicit WaterSpell(GameWorld* app);
    ~WaterSpell() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
    void OnDeath() override;           // slot 10: the impact
};

// A spinning crystal billboard with a trail.
class CrystalSpell : public Spell {
public:
    explicit CrystalSpell(GameWorld* app);
    ~CrystalSpell() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
    void OnDeath() override;           // slot 10: the impact
};

// An air billboard with a twisted trail.
class AirSpell : public Spell {
public:
    explicit AirSpell(GameWorld* app);
    ~AirSpell() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
    void OnDeath() override;           // slot 10: the impact
};

// A trail of leaves with its own plant impact.
class PlantSpell : public Spell {
public:
    explicit PlantSpell(GameWorld* app);
    ~PlantSpell() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
    void OnDeath() override;           // slot 10: the impact
};

// A flying boulder (the big cannonball model) with a trail.
class EarthSpell : public Spell {
public:
    explicit EarthSpell(GameWorld* app);
    ~EarthSpell() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
    void OnDeath() override;           // slot 10: the impact
};

// A billboard in a double spiral.
class LightSpell : public Spell {
public:
    explicit LightSpell(GameWorld* app);
    ~LightSpell() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
    void OnDeath() override;           // slot 10: the impact
};

// A slow fireball with smoke and fire; explodes and hurts everything in its blast radius.
class FireballSpell : public Spell {
public:
    explicit FireballSpell(GameWorld* app);
    ~FireballSpell() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
    void OnDeath() override;           // slot 10: the impact

    float BlastRadius;                 // 10.0
};

// The leprechaun's homing shot.
class HomingShot : public HomingSpell {
public:
    explicit HomingShot(GameWorld* app);
    ~HomingShot() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
};

// The enchanted owl: an upright owl model that hunts the nearest enemy and explodes.
class OwlSpell : public HomingSpell {
public:
    explicit OwlSpell(GameWorld* app);
    ~OwlSpell() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
    bool Update() override;            // slot 4: false when dead
    void OnDeath() override;           // slot 10: the impact
    void Launch() override;            // slot 15
};

// The plain enemy shot.
class EnemyShot : public Spell {
public:
    explicit EnemyShot(GameWorld* app);
    ~EnemyShot() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
};

// The pumpkin's shot.
class PumpkinShot : public Spell {
public:
    explicit PumpkinShot(GameWorld* app);
    ~PumpkinShot() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
};

// The goblins' cannonball.
class CannonballShot : public Spell {
public:
    explicit CannonballShot(GameWorld* app);
    ~CannonballShot() override;

    void UpdateVisibility() override;  // slot 0: its coloured light
    void Draw() override;              // slot 1
    void Launch() override;            // slot 15
};
