// Farm animals.
// Sheep and wild boars graze and flee from enemies, shots and the player.
#include "world/FarmAnimal.h"

#include "game/MyEngine.h"

FarmAnimal::FarmAnimal(MyEngine* app)
    : Enemy(app), FleePoint(0.0f, 0.0f, 0.0f), Kind(KindSheep), Voice(nullptr) {
    ThinkAsPlayer = true;
    State = StateIdle;
    HurtEffects = true;
    Throttle = 0.0f;
}

FarmAnimal::~FarmAnimal() = default;

void FarmAnimal::Draw() {
    Enemy::Draw();  // not built yet
}

void FarmAnimal::OnAdded() {
    Enemy::OnAdded();  // not built yet
}

void FarmAnimal::OnDeath() {
    Character::OnDeath();
}

void FarmAnimal::OnHit(Projectile* shot) {
    Enemy::OnHit(shot);  // not built yet
}

void FarmAnimal::Think() {
    // not built yet
}

void FarmAnimal::Flee() {
    // not built yet
}
