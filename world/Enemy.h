// The enemy base class: banked flight with throttle, the ground and world clamp, target choice, the attack
// runs and firing. The player and the farm animals reuse its movement.
#pragma once
#include "engine/Vector.h"
#include "world/Character.h"
#include <cstdint>

class Enemy : public Character {
public:
    static constexpr std::int32_t StateIdle = 1;      // circles and looks for a target
    static constexpr std::int32_t StateAttack = 2;    // approach and pass runs at the target
    static constexpr std::int32_t StateFlee = 3;      // only kinds with their own Think
    static constexpr std::uint8_t AttackPass = 0;
    static constexpr std::uint8_t AttackApproach = 1;
    static constexpr std::uint32_t FlagEnemy = 0x100; // SceneObject::Flags bit of every enemy
    static constexpr float MaxBank = 45.0f;           // YawRate and PitchRate stay within -45..45
    static constexpr float BankDecay = 0.98f;         // per frame unit
    static constexpr float MaxHeight = 50.0f;         // height cap of the flight
    static constexpr float WorldMin = 40.0f;          // x and z are kept within 40..472
    static constexpr float WorldMax = 472.0f;

    // Character defaults (friends' side), then the fields' defaults, no target or attacker, hurt effects
    // off, no thrust, flag 0x100.
    explicit Enemy(GameWorld* app);
    ~Enemy() override;

    // Slot 1: the model banked by YawRate and PitchRate, lit.
    void Draw() override;
    // Slot 4: movement, Think, thrust; false when dead.
    bool Update() override;
    // Slot 8: the ground and world clamp.
    void PreUpdate() override;
    // Slot 11: the sphere test alone.
    bool Collides(SceneObject* other) override;
    // Slot 12: remembers the shooter, then Actor::OnHit.
    void OnHit(Projectile* shot) override;
    // Slot 15: the AI.
    virtual void Think();
    // Slot 16: fires at the target; true when a shot was made.
    virtual bool Shoot();
    // Slot 17: picks Character::Target.
    virtual void FindTarget();

    // Turns the placement towards the direction by at most rateFactor x the turn step; normalises the
    // caller's direction in place.
    void TurnTowards(Vector& direction, float rateFactor);
    // Sets Character::AimDirection at the target.
    void AimAtTarget();
    // The ground height at (x, z); -1.0 outside the terrain or without one.
    float GroundAt(float x, float z) const;

    float YawRate;                 // bank from turning
    float PitchRate;               // pitch from turning
    std::uint8_t AttackMode;       // 1 Approach, 0 Pass
    bool ThinkAsPlayer;            // Think runs even when this is the application's player
    std::int32_t State;            // 1 Idle, 2 Attack, 3 Flee
    float Throttle;                // thrust along the forward axis
    float FlightSpeed;             // base speed of the AI
    float TargetDistance;          // distance to the target, measured by Think
    float TurnRate;                // largest turn per frame unit, degrees
    Vector PassDirection;          // direction flown in the Pass sub-mode
    float NotedHealth;             // health at the last evasive check
    std::uint32_t EvasiveTime;     // clock time after which the next evasive check may run
};
