// The dragon.
// Its fireball is armed by Shoot and released by Update.
#include "world/Dragon.h"

#include "game/MyEngine.h"

Dragon::Dragon(MyEngine* app) : Enemy(app), FireTime(0) {
    const float d = app ? app->DifficultyFactor : 1.0f;
    Team = TeamEnemies;
    HostileMask = TeamFriends;
    Radius = 5.0f;
    ShotDamage = 200.0f * d;
    ShotType = 6;
    MaxHealth = Health = 2000.0f * d;
    FireInterval = 3000;
    Experience = 50;
    DropChance = 1.0f;  // not built yet: model, clip, icon
}

Dragon::~Dragon() = default;

bool Dragon::Update() {
    return Enemy::Update();  // not built yet
}

void Dragon::OnDeath() {
    Enemy::OnDeath();  // not built yet
}

bool Dragon::Shoot() {
    return false;  // not built yet
}
