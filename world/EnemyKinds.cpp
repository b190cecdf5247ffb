// The flying enemy kinds.
// Each constructor sets its kind's values, scaled by the difficulty factor, and its looks and sounds.
#include "world/EnemyKinds.h"

#include "game/MyEngine.h"

namespace {
// Every enemy kind is on the enemies' side.
void SetEnemySide(Character* character) {
    character->Team = Character::TeamEnemies;
    character->HostileMask = Character::TeamFriends;
}
}  // namespace

Witch::Witch(MyEngine* app) : Enemy(app), Laughs() {
    const float d = app ? app->DifficultyFactor : 1.0f;
    SetEnemySide(this);
    MaxHealth = Health = 500.0f * d;
    ShotType = 10;
    ShotDamage = 50.0f * d;
    Experience = 20;  // not built yet: model, clip, icon, laughs
}

Witch::~Witch() = default;

void Witch::UpdateVisibility() {
    Enemy::UpdateVisibility();  // not built yet
}

void Witch::Draw() {
    Enemy::Draw();  // not built yet
}

void Witch::OnDeath() {
    Enemy::OnDeath();  // not built yet
}

MasterWitch::MasterWitch(MyEngine* app) : Witch(app) {
    const float d = app ? app->DifficultyFactor : 1.0f;
    MaxHealth = Health = 1500.0f * d;
    ShotType = 5;
    ShotDamage = 90.0f * d;
    FireInterval = 1000;
    Experience = 200;
    FlightSpeed = 0.015f;
    TurnRate = 2.0f;
    DropChance = 1.0f;
    AttackRange = 60.0f;  // not built yet: model, clip, icon
}

MasterWitch::~MasterWitch() = default;

void MasterWitch::OnDeath() {
    Witch::OnDeath();  // not built yet
}

void MasterWitch::FindTarget() {
    Witch::FindTarget();  // not built yet
}

Pumpkin::Pumpkin(MyEngine* app) : Enemy(app) {
    const float d = app ? app->DifficultyFactor : 1.0f;
    SetEnemySide(this);
    MaxHealth = Health = 300.0f * d;
    ShotType = 11;
    ShotDamage = 50.0f * d;
    Radius = 1.5f;  // not built yet: model, icon
}

Pumpkin::~Pumpkin() = default;

void Pumpkin::UpdateVisibility() {
    Enemy::UpdateVisibility();  // not built yet
}

void Pumpkin::Draw() {
    Enemy::Draw();  // not built yet
}

void Pumpkin::OnDeath() {
    Enemy::OnDeath();  // not built yet
}

Ghost::Ghost(MyEngine* app) : Enemy(app) {
    const float d = app ? app->DifficultyFactor : 1.0f;
    SetEnemySide(this);
    MaxHealth = Health = 500.0f * d;
    ShotType = 2;
    ShotDamage = 50.0f * d;
    FireInterval = 1500;
    Experience = 10;
    Radius = 2.0f;  // not built yet: model, clip, icon, name, attack sound
}

Ghost::~Ghost() = default;

void Ghost::UpdateVisibility() {
    Enemy::UpdateVisibility();  // not built yet
}

void Ghost::OnDeath() {
    Enemy::OnDeath();  // not built yet
}

Skull::Skull(MyEngine* app) : Enemy(app) {
    const float d = app ? app->DifficultyFactor : 1.0f;
    SetEnemySide(this);
    MaxHealth = Health = 300.0f * d;
    ShotDamage = 60.0f * d;
    FireInterval = 1000;
    Experience = 20;
    FlightSpeed = 0.02f;  // not built yet: model, icon, attack sound
}

Skull::~Skull() = default;

void Skull::UpdateVisibility() {
    Enemy::UpdateVisibility();  // not built yet
}

void Skull::Draw() {
    Enemy::Draw();  // not built yet
}

void Skull::OnDeath() {
    Enemy::OnDeath();  // not built yet
}

bool Skull::Shoot() {
    return false;  // not built yet
}

FlyingGoblin::FlyingGoblin(MyEngine* app)
    : Enemy(app), Rotor(nullptr), Key(nullptr), RotorNode(nullptr), KeyNode(nullptr) {
    const float d = app ? app->DifficultyFactor : 1.0f;
    SetEnemySide(this);
    MaxHealth = Health = 500.0f * d;
    ShotType = 12;
    ShotDamage = 50.0f * d;
    FireInterval = 1000;
    Experience = 20;
    FlightSpeed = 0.01f;
    TurnRate = 2.0f;
    HurtEffects = true;  // not built yet: body, rotor and key models, icon, attack sound
}

FlyingGoblin::~FlyingGoblin() = default;

void FlyingGoblin::Draw() {
    Enemy::Draw();  // not built yet
}

void FlyingGoblin::OnDeath() {
    Enemy::OnDeath();  // not built yet
}
