// A scene object that moves under thrust and damped velocity, has hit points and can be hit by shots; the
// base of every character, building, enemy and of the player.
#pragma once

#include "engine/SceneObject.h"

class Pickup;
class Projectile;

class Actor : public SceneObject {
public:
    // As SceneObject, then kind 1, no thrust or velocity, health and maximum 100, not invulnerable.
    explicit Actor(::Engine* app);
    ~Actor() override;

    // Slot 4: PreUpdate, the step along the damped velocity (thrust scaled by the frame factor, AdjustStep may
    // change the step), velocity x 0.97 per frame unit; alive while health is above 0.
    bool Update() override;

    // Slot 8: the first step of every update; derived classes keep themselves on the ground here.
    virtual void PreUpdate();
    // Slot 9: the player's per-frame control; nothing here.
    virtual void HandleInput();
    // Slot 10: called by the level when Update returned false, while the actor is still listed.
    virtual void OnDeath();
    // Slot 11: true when the squared distance of the two positions is below this actor's radius squared.
    virtual bool Collides(SceneObject* other);
    // Slot 12: unless invulnerable, health -= the shot's damage, kept within 0..MaxHealth.
    virtual void OnHit(Projectile* shot);
    // Slot 13: whether the actor takes the pick-up; false here.
    virtual bool TryPickup(Pickup* pickup);
    // Slot 14: may change this frame's step in place; nothing here.
    virtual void AdjustStep(Vector* step);

    Vector Thrust;              // added to the velocity each frame, scaled by the frame factor
    Vector Velocity;            // displacement per frame unit (one frame at 60 frames per second)
    float Health;               // alive while above 0
    float MaxHealth;            // upper bound of Health after a hit
    bool Invulnerable;          // OnHit leaves the health alone
    Actor* LastAttacker;        // owner of the last shot that hit it (set by the game's hit handling)
    std::uint32_t Team;         // team bits (1 friends, 4 enemies); set by derived constructors
    std::uint32_t HostileMask;  // team bits this actor attacks; set by derived constructors
};
