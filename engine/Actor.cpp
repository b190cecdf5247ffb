// Actors: movement under thrust with a damping of 0.97 per frame unit at any frame rate, hit points and the
// radius collision test.
#include "engine/Actor.h"

#include "engine/Projectile.h"

#include <cmath>

namespace {

// The velocity keeps this share per frame unit.
const float kDamping = 0.97f;

} // namespace

Actor::Actor(::Engine* app)
    : SceneObject(app), Thrust(), Velocity(), Health(100.0f), MaxHealth(100.0f), Invulnerable(false),
      LastAttacker(nullptr), Team(0), HostileMask(0)
{
    Kind = KindActor;
}

Actor::~Actor() = default;

bool Actor::Update()
{
    SceneObject::Update();
    PreUpdate();
    const float factor = FrameFactor();
    PreviousPosition = Placement.position;
    Vector push;
    Velocity.Add(*Thrust.Scaled(&push, factor));
    Vector step;
    Velocity.Scaled(&step, factor);
    AdjustStep(&step);
    Placement.position.Add(step);
    Velocity.Scale(std::pow(kDamping, factor));
    return Health > 0.0f;
}

void Actor::PreUpdate() {}

void Actor::HandleInput() {}

void Actor::OnDeath() {}

bool Actor::Collides(SceneObject* other)
{
    if (other == nullptr)
        return false;
    return DistanceSquared(Placement.position, other->Placement.position) < Radius * Radius;
}

void Actor::OnHit(Projectile* shot)
{
    if (Invulnerable || shot == nullptr)
        return;
    Health -= shot->Damage;
    if (Health < 0.0f)
        Health = 0.0f;
    if (Health > MaxHealth)
        Health = MaxHealth;
}

bool Actor::TryPickup(Pickup*) { return false; }

void Actor::AdjustStep(Vector*) {}
