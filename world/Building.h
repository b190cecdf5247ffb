// Buildings: the plain building (towers, houses, huts), the windmill with its turning wings, the start point
// with its sparkle burst and the fire place. They burn when hurt, explode when destroyed, and a building on
// the player's side is healed by the player's water spell.
#pragma once
#include "engine/Bone.h"
#include "world/Character.h"
#include <cstdint>

class Building : public Character {
public:
    static constexpr float BuildingHealth = 1000.0f;
    static constexpr float LowestFriendlyHealth = 10.0f;  // the player's side is never shot below this

    // Character defaults, then health and max health 1000.
    explicit Building(GameWorld* app);
    ~Building() override;

    // Slot 0: as Character.
    void UpdateVisibility() override;
    // Slot 1: the model, the flicker and the burning.
    void Draw() override;
    // Slot 8: sits on the ground.
    void PreUpdate() override;
    // Slot 10: Character::OnDeath, then the explosion.
    void OnDeath() override;
    // Slot 12: the player's water heals the own side; other shots hurt, the own side not below 10.
    void OnHit(Projectile* shot) override;

    std::uint32_t FlickerTime;  // game-clock time at which the flicker value next restarts
};

class Windmill : public Building {
public:
    // "mill.3do" at 2.0 with the wings "millwings.3do", the rotor node "rotorhalter", radius 7.
    explicit Windmill(GameWorld* app);
    ~Windmill() override;

    // Slot 1: the mill, then the wings turned by the clock about the rotor node.
    void Draw() override;
    // Slot 2: the shadows of the mill and of the wings.
    void DrawShadow() override;
    // Slot 6: nothing.
    void OnAdded() override;

    ModelInstance* Wings;  // "millwings.3do"
    Bone* RotorNode;       // "rotorhalter" of the mill model; null when the model has none
    Bone WingsFrame;       // a copy of the rotor node, turned by the clock
};

class StartPoint : public Building {
public:
    // "start.3do" at 2.0, named "Startpunkt", radius 4, invulnerable.
    explicit StartPoint(GameWorld* app);
    ~StartPoint() override;

    // Slot 1: the model; shows the sparkle burst when GameWorld::StartBurst is set, and clears it.
    void Draw() override;
    // The sparkle burst of rings and flares.
    void EmitBurst();
};

class FirePlace : public Building {
public:
    // Invulnerable; model and name come from the level file.
    explicit FirePlace(GameWorld* app);
    ~FirePlace() override;

    // Slot 0: the visibility test, the fire's light and flames.
    void UpdateVisibility() override;
};
