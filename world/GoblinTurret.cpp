// The goblin turret.
// The top turns towards the target; the barrel fires cannonballs.
#include "world/GoblinTurret.h"

#include "game/MyEngine.h"

GoblinTurret::GoblinTurret(MyEngine* app)
    : Building(app), Top(nullptr), TopFrame(), Wheel(nullptr), TurretNode(nullptr), WheelNodes(),
      WheelFrames(), WheelAngle(0.0f) {
    const float d = app ? app->DifficultyFactor : 1.0f;
    Team = TeamEnemies;
    HostileMask = TeamFriends;
    DropChance = 0.0f;
    ShotType = 12;
    FireInterval = 2500;
    ShotDamage = 150.0f * d;
    Radius = 2.5f;
    MaxHealth = Health = 500.0f * d;
    Target = nullptr;
    NextShotTime = 0;  // not built yet: models, nodes, icon
}

GoblinTurret::~GoblinTurret() = default;

void GoblinTurret::Draw() {
    Building::Draw();  // not built yet
}

void GoblinTurret::DrawShadow() {
    Building::DrawShadow();  // not built yet
}

bool GoblinTurret::Update() {
    return Building::Update();  // not built yet
}

void GoblinTurret::OnDeath() {
    Character::OnDeath();  // not built yet
}

bool GoblinTurret::Collides(SceneObject* other) {
    return Building::Collides(other);  // not built yet
}

void GoblinTurret::OnHit(Projectile* shot) {
    Actor::OnHit(shot);  // not built yet
}

bool GoblinTurret::Shoot() {
    return false;  // not built yet
}
