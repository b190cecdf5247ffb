// The shot kinds: their values, lights, trails and impacts.
// Player spells, the homing shot, the owl and the enemies' shots.
#include "world/SpellKinds.h"

#include "game/MyEngine.h"

WaterSpell::WaterSpell(MyEngine* app) : Spell(app) {
    Damage = 50.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 400;
    ManaCost = 0.0f;
    Lifetime = 3000;  // not built yet: icon, launch sound, model
}

WaterSpell::~WaterSpell() = default;

void WaterSpell::UpdateVisibility() {
    Spell::UpdateVisibility();  // not built yet
}

void WaterSpell::Draw() {
    Spell::Draw();  // not built yet
}

void WaterSpell::OnDeath() {
    Spell::OnDeath();  // not built yet
}

CrystalSpell::CrystalSpell(MyEngine* app) : Spell(app) {
    Damage = 75.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 500;
    ManaCost = 5.0f;
    Lifetime = 3000;  // not built yet: icon, launch sound, model
}

CrystalSpell::~CrystalSpell() = default;

void CrystalSpell::UpdateVisibility() {
    Spell::UpdateVisibility();  // not built yet
}

void CrystalSpell::Draw() {
    Spell::Draw();  // not built yet
}

void CrystalSpell::OnDeath() {
    Spell::OnDeath();  // not built yet
}

AirSpell::AirSpell(MyEngine* app) : Spell(app) {
    Damage = 100.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 700;
    ManaCost = 5.0f;
    Lifetime = 3000;  // not built yet: icon, launch sound, model
}

AirSpell::~AirSpell() = default;

void AirSpell::UpdateVisibility() {
    Spell::UpdateVisibility();  // not built yet
}

void AirSpell::Draw() {
    Spell::Draw();  // not built yet
}

void AirSpell::OnDeath() {
    Spell::OnDeath();  // not built yet
}

PlantSpell::PlantSpell(MyEngine* app) : Spell(app) {
    Damage = 70.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 400;
    ManaCost = 3.0f;
    Lifetime = 3000;  // not built yet: icon, launch sound, model
}

PlantSpell::~PlantSpell() = default;

void PlantSpell::UpdateVisibility() {
    Spell::UpdateVisibility();  // not built yet
}

void PlantSpell::Draw() {
    Spell::Draw();  // not built yet
}

void PlantSpell::OnDeath() {
    Spell::OnDeath();  // not built yet
}

EarthSpell::EarthSpell(MyEngine* app) : Spell(app) {
    Damage = 80.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 250;
    ManaCost = 6.0f;
    Lifetime = 3000;  // not built yet: icon, launch sound, model
}

EarthSpell::~EarthSpell() = default;

void EarthSpell::UpdateVisibility() {
    Spell::UpdateVisibility();  // not built yet
}

void EarthSpell::Draw() {
    Spell::Draw();  // not built yet
}

void EarthSpell::OnDeath() {
    Spell::OnDeath();  // not built yet
}

LightSpell::LightSpell(MyEngine* app) : Spell(app) {
    Damage = 150.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 700;
    ManaCost = 9.0f;
    Lifetime = 3000;  // not built yet: icon, launch sound, model
}

LightSpell::~LightSpell() = default;

void LightSpell::UpdateVisibility() {
    Spell::UpdateVisibility();  // not built yet
}

void LightSpell::Draw() {
    Spell::Draw();  // not built yet
}

void LightSpell::OnDeath() {
    Spell::OnDeath();  // not built yet
}

FireballSpell::FireballSpell(MyEngine* app) : Spell(app), BlastRadius(10.0f) {
    Damage = 1000.0f;
    SpeedFactor = 0.2f;
    ReloadTime = 5000;
    ManaCost = 50.0f;
    Lifetime = 15000;  // not built yet: icon, launch sound, model
}

FireballSpell::~FireballSpell() = default;

void FireballSpell::UpdateVisibility() {
    Spell::UpdateVisibility();  // not built yet
}

void FireballSpell::Draw() {
    Spell::Draw();  // not built yet
}

void FireballSpell::OnDeath() {
    Spell::OnDeath();  // not built yet
}

HomingShot::HomingShot(MyEngine* app) : HomingSpell(app) {
    SpeedFactor = 0.3f;
    Lifetime = 3000;
    TurnRate = 1.2f;  // not built yet: icon, launch sound, model
}

HomingShot::~HomingShot() = default;

void HomingShot::UpdateVisibility() {
    HomingSpell::UpdateVisibility();  // not built yet
}

void HomingShot::Draw() {
    HomingSpell::Draw();  // not built yet
}

OwlSpell::OwlSpell(MyEngine* app) : HomingSpell(app) {
    Damage = 400.0f;
    SpeedFactor = 0.1f;
    Lifetime = 15000;  // not built yet: icon, launch sound, model
}

OwlSpell::~OwlSpell() = default;

void OwlSpell::UpdateVisibility() {
    HomingSpell::UpdateVisibility();  // not built yet
}

void OwlSpell::Draw() {
    HomingSpell::Draw();  // not built yet
}

bool OwlSpell::Update() {
    return HomingSpell::Update();  // not built yet
}

void OwlSpell::OnDeath() {
    HomingSpell::OnDeath();  // not built yet
}

void OwlSpell::Launch() {
    HomingSpell::Launch();  // not built yet
}

EnemyShot::EnemyShot(MyEngine* app) : Spell(app) {
    SpeedFactor = 0.5f;
    Lifetime = 3000;  // not built yet: icon, launch sound, model
}

EnemyShot::~EnemyShot() = default;

void EnemyShot::UpdateVisibility() {
    Spell::UpdateVisibility();  // not built yet
}

void EnemyShot::Draw() {
    Spell::Draw();  // not built yet
}

PumpkinShot::PumpkinShot(MyEngine* app) : Spell(app) {
    SpeedFactor = 0.3f;
    Lifetime = 3000;  // not built yet: icon, launch sound, model
}

PumpkinShot::~PumpkinShot() = default;

void PumpkinShot::UpdateVisibility() {
    Spell::UpdateVisibility();  // not built yet
}

void PumpkinShot::Draw() {
    Spell::Draw();  // not built yet
}

CannonballShot::CannonballShot(MyEngine* app) : Spell(app) {
    SpeedFactor = 0.6f;
    Lifetime = 3000;  // not built yet: icon, launch sound, model
}

CannonballShot::~CannonballShot() = default;

void CannonballShot::UpdateVisibility() {
    Spell::UpdateVisibility();  // not built yet
}

void CannonballShot::Draw() {
    Spell::Draw();  // not built yet
}

void CannonballShot::Launch() {
    Spell::Launch();  // not built yet
}
