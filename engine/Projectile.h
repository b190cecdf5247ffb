// A shot: an actor that flies straight along its launch direction for a limited time and hits the first
// object of its grid cell that it touches; without a model it draws as a flare.
#pragma once

#include "engine/Actor.h"

#include <cstddef>
#include <cstdint>

class Sound;

class Projectile : public Actor {
public:
    // As Actor (kind 1 until the factory stores the shot type); lifetime 3000 ms, reload 500 ms, damage 30,
    // speed factor 1, no owner, no hit, no launch sound.
    explicit Projectile(::Engine* app);
    ~Projectile() override;

    // Slot 1: the model as SceneObject::Draw; without one a flare billboard at the position.
    void Draw() override;
    // Slot 4: CheckHit, PreUpdate, death once the lifetime has passed, then the move along the velocity x
    // SpeedFactor x the frame factor while alive; alive while health is above 0.
    bool Update() override;
    // Slot 10: nothing (spells make their impact here).
    void OnDeath() override;
    // Slot 15: launch time = now, velocity = the placement's forward axis, the launch sound in 3D when set.
    virtual void Launch();

    // The first entry of the shot's grid cell (in list order) that is an actor, not the owner, and whose
    // Collides with the shot is true, is hit: the shot dies, the entry's OnHit runs and HitObject is set.
    // Nothing without an application or a level.
    void CheckHit();

    // Shots come and go all through a fight: the memory of a deleted shot is kept for the next shot of the
    // same size, so a long fight allocates nothing once its busiest moment has passed. The kept memory lives
    // until the program ends. In a build with a memory checker (SanitizerHooks) shots come from the heap and
    // go back to it, so that a use of a deleted shot is reported.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size);

    std::uint32_t Lifetime;      // ms from launch after which the shot dies
    std::uint32_t LaunchTime;    // game-clock time at Launch
    std::uint32_t ReloadTime;    // shortest time between two shots of this kind
    Actor* Owner;                // who fired it; never hit by it
    SceneObject* HomingTarget;   // what a homing shot steers to; set by the shooter
    SceneObject* HitObject;      // what the shot hit
    float SpeedFactor;           // multiplies the velocity when the shot moves
    float Damage;                // health taken from what it hits
    float ManaCost;              // what a spell costs the player; set by the spell kinds
    ::Sound* LaunchSound;        // played in 3D at the launch position when set
    bool Spawned;                // made by Level::SpawnProjectile: the level deletes it once it drops it
};
