// The leprechaun.
// It stands until startled, then runs and fires homing shots.
#include "world/Leprechaun.h"

#include "game/MyEngine.h"

Leprechaun::Leprechaun(MyEngine* app) : Enemy(app), FleePoint(0.0f, 0.0f, 0.0f) {
    const float d = app ? app->DifficultyFactor : 1.0f;
    Team = TeamEnemies;
    HostileMask = TeamFriends;
    Radius = 2.0f;
    ShotType = 8;
    FireInterval = 2000;
    ShotDamage = 150.0f * d;
    MaxHealth = Health = 500.0f * d;
    State = StateIdle;  // not built yet: model, clip, icon
}

Leprechaun::~Leprechaun() = default;

void Leprechaun::OnDeath() {
    Enemy::OnDeath();  // not built yet
}

void Leprechaun::OnHit(Projectile* shot) {
    Enemy::OnHit(shot);  // not built yet
}

void Leprechaun::Think() {
    // not built yet
}

bool Leprechaun::Shoot() {
    return false;  // not built yet
}

void Leprechaun::StartFleeing() {
    // not built yet
}
