// The enemy base class: movement, AI states, targeting and firing.
// The player and the farm animals reuse the movement.
#include "world/Enemy.h"

#include "game/MyEngine.h"

Enemy::Enemy(MyEngine* app)
    : Character(app),
      YawRate(0.0f),
      PitchRate(0.0f),
      AttackMode(AttackApproach),
      ThinkAsPlayer(false),
      State(StateAttack),
      Throttle(0.0f),
      FlightSpeed(0.01f),
      TargetDistance(0.0f),
      TurnRate(1.0f),
      PassDirection(0.0f, 0.0f, 0.0f),
      NotedHealth(1000000.0f),
      EvasiveTime(0) {
    LastAttacker = nullptr;
    Target = nullptr;
    HurtEffects = false;
    Thrust.Set(0.0f, 0.0f, 0.0f);
    Flags |= FlagEnemy;
}

Enemy::~Enemy() = default;

void Enemy::Draw() {
    Character::Draw();  // not built yet
}

bool Enemy::Update() {
    return Character::Update();  // not built yet
}

void Enemy::PreUpdate() {
    // not built yet
}

bool Enemy::Collides(SceneObject* other) {
    return Actor::Collides(other);
}

void Enemy::OnHit(Projectile* shot) {
    Actor::OnHit(shot);  // not built yet
}

void Enemy::Think() {
    // not built yet
}

bool Enemy::Shoot() {
    return false;  // not built yet
}

void Enemy::FindTarget() {
    // not built yet
}

void Enemy::TurnTowards(Vector& direction, float rateFactor) {
    (void)direction;  // not built yet
    (void)rateFactor;
}

void Enemy::AimAtTarget() {
    // not built yet
}
