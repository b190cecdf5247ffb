// The character base class: defaults, hurt state, item drop and the reward for its death.
// Also the chimney smoke and the burning of hurt characters.
#include "world/Character.h"

#include "game/MyEngine.h"

Character::Character(MyEngine* app)
    : Actor(app),
      App(app),
      GroundHeight(0.0f),
      NextShotTime(0),
      Hurt(false),
      HurtEffects(true),
      MissionTarget(false),
      Experience(10),
      CarriedItem(nullptr),
      MapIcon(nullptr),
      MapIconSize(0.03f),
      ShotType(10),
      ShotDamage(25.0f),
      FireInterval(500),
      AimDirection(0.0f, 0.0f, 0.0f),
      SteerDirection(0.0f, 0.0f, 0.0f),
      Target(nullptr),
      DropChance(0.33f),
      ChimneyPoints(),
      ChimneyPointCount(0),
      GreenLight(false),
      AttackRange(50.0f),
      AttackSound(nullptr) {
    Team = TeamFriends;
    HostileMask = TeamEnemies;
}

Character::~Character() = default;

void Character::UpdateVisibility() {
    Actor::UpdateVisibility();  // not built yet
}

void Character::Draw() {
    Actor::Draw();  // not built yet
}

bool Character::Update() {
    return Actor::Update();  // not built yet
}

void Character::OnAdded() {
    // not built yet
}

void Character::PreUpdate() {
    // not built yet
}

void Character::OnDeath() {
    // not built yet
}

bool Character::Collides(SceneObject* other) {
    return Actor::Collides(other);  // not built yet
}

void Character::RollDrop(float chance) {
    (void)chance;  // not built yet
}

void Character::EmitChimneySmoke() {
    // not built yet
}

void Character::EmitBurning(ModelInstance* model, float fraction) {
    (void)model;  // not built yet
    (void)fraction;
}
