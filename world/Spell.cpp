// The spell and homing-spell base classes.
// The ground ends a spell; its death is its impact.
#include "world/Spell.h"

#include "game/MyEngine.h"
#include <cstdlib>

Spell::Spell(MyEngine* app)
    : Projectile(app), App(app), Random(std::rand()), AreaSpell(0), HudIcon(nullptr) {
    Damage = 20.0f;
    SpeedFactor = 0.5f;
    ReloadTime = 400;
}

Spell::~Spell() = default;

void Spell::PreUpdate() {
    // not built yet
}

void Spell::OnDeath() {
    // not built yet
}

void Spell::Launch() {
    Projectile::Launch();  // not built yet
}

HomingSpell::HomingSpell(MyEngine* app) : Spell(app), TurnRate(1.0f) {}

HomingSpell::~HomingSpell() = default;

bool HomingSpell::Update() {
    return Spell::Update();  // not built yet
}

void HomingSpell::TurnToTarget(Vector direction, float rate) {
    (void)direction;  // not built yet
    (void)rate;
}
