// Buildings, the windmill, the start point and the fire place.
// Buildings burn when hurt, explode when destroyed and are healed by the player's water spell.
#include "world/Building.h"

#include "game/MyEngine.h"

Building::Building(MyEngine* app) : Character(app), FlickerTime(0) {
    Health = BuildingHealth;
    MaxHealth = BuildingHealth;
}

Building::~Building() = default;

void Building::UpdateVisibility() {
    Character::UpdateVisibility();
}

void Building::Draw() {
    Character::Draw();  // not built yet
}

void Building::PreUpdate() {
    // not built yet
}

void Building::OnDeath() {
    Character::OnDeath();  // not built yet
}

void Building::OnHit(Projectile* shot) {
    Character::OnHit(shot);  // not built yet
}

Windmill::Windmill(MyEngine* app) : Building(app), Wings(nullptr), RotorNode(nullptr), WingsFrame() {
    Radius = 7.0f;  // not built yet: models "mill.3do" and "millwings.3do", node "rotorhalter"
}

Windmill::~Windmill() = default;

void Windmill::Draw() {
    Building::Draw();  // not built yet
}

void Windmill::DrawShadow() {
    Building::DrawShadow();  // not built yet
}

void Windmill::OnAdded() {}

StartPoint::StartPoint(MyEngine* app) : Building(app) {
    Radius = 4.0f;  // not built yet: model "start.3do", name "Startpunkt"
    Invulnerable = true;
}

StartPoint::~StartPoint() = default;

void StartPoint::Draw() {
    Building::Draw();  // not built yet
}

void StartPoint::EmitBurst() {
    // not built yet
}

FirePlace::FirePlace(MyEngine* app) : Building(app) {
    Invulnerable = true;
}

FirePlace::~FirePlace() = default;

void FirePlace::UpdateVisibility() {
    Building::UpdateVisibility();  // not built yet
}
