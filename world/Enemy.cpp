// The enemy base class: movement, AI states, targeting and firing.
// The player and the farm animals reuse the movement.
#include "world/Enemy.h"

#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/Level.h"
#include "engine/ModelInstance.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "engine/Sound.h"
#include "platform/GraphicsDevice.h"
#include "platform/Random.h"
#include "world/GameWorld.h"
#include "world/Player.h"

#include <algorithm>
#include <cmath>

namespace {

// Used only by AngleDegrees, to turn the radians from acos into degrees.
const float kPi = 3.14159f;
// Squared distance: nothing is taken as a target from this far.
const float kNoTargetYet = 1000000.0f;
// A hostile object nearer than 10 units (squared) ends the search at once.
const float kNearEnough = 100.0f;
// At most this many enemies pick one target in one frame.
const int kMaxAttackers = 3;
// A target other than the player is given up at or below this health (buildings stop at 10).
const float kTargetGivenUp = 10.0f;
// Circling while idle.
const float kIdleThrottle = 0.0015f;
const float kIdleBank = -40.0f;
// Attack runs.
const float kApproachThrottle = 0.2f;
const float kPassThrottle = 0.3f;
const float kPassTurnFactor = 1.5f;
const float kPassCloseDistance = 4.0f;
const float kPassAboveTarget = 6.0f;
const float kTargetNearGround = 1.0f;
const float kPassLength = 20.0f;
const float kPassLowAboveGround = 10.0f;
const float kPassClimb = 6.0f;
const float kPassEndDistance = 20.0f;
const float kFacingCosine = 0.995f;
const float kShootDistance = 55.0f;
const std::uint32_t kEvasiveInterval = 3000;
// Yaw steps of 30 degrees or more leave the pitch alone.
const float kPitchOnlyBelowYaw = 30.0f;
// Shots start this far ahead of the enemy.
const float kMuzzleAhead = 0.5f;
// Lead of the aim: the target's velocity times the distance over this.
const float kLeadDivisor = 0.5f;
// Kept this far above the ground.
const float kGroundClearance = 0.5f;

float Clamp(float value, float low, float high) { return std::min(std::max(value, low), high); }

// acos in degrees of a cosine clamped to -1..1.
float AngleDegrees(float cosine) { return std::acos(Clamp(cosine, -1.0f, 1.0f)) * 180.0f / kPi; }

}  // namespace

// State starts at Attack and AttackMode at Approach, so an enemy with no target falls back to Idle
// on its first Think. NotedHealth starts far above any health set in these files, so the first
// Pass-mode check only records the current health and starts the 3000 ms wait, with no evasive
// turn.
Enemy::Enemy(GameWorld* app)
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
    // Or-ing keeps whatever flags Character's constructor has already set.
    Flags |= FlagEnemy;
}

Enemy::~Enemy() = default;

float Enemy::GroundAt(float x, float z) const {
    if (App == nullptr || App->Terrain == nullptr) return -1.0f;
    return App->Terrain->HeightAt(x, z);
}

void Enemy::Draw() {
    if (Model == nullptr || !Visible) return;
    const float speed = Velocity.Length();
    // Banking grows with speed. At speed 0.1 the factor is 3 x 0.1 + 0.2 = 0.5, so a YawRate of 45
    // rolls the drawn model by 0.5 x 45 x 2 = 45 degrees and a PitchRate of 20 pitches it by 5.
    const float bank = 3.0f * speed + 0.2f;
    // Only this copy is tilted and Placement is left as it is, so the banking never changes the
    // flight.
    Orientation banked;
    banked.CopyFrom(&Placement);
    banked.Pitch(bank * PitchRate * 0.5f);
    banked.Roll(bank * YawRate * 2.0f);
    IDirect3DDevice9* device = Renderer != nullptr ? Renderer->Device : nullptr;
    if (device != nullptr) device->SetRenderState(D3DRS_LIGHTING, 1);
    if (App != nullptr) App->SelectLights(Placement.position);
    Model->Draw(banked);
    // Lighting is switched back off, so objects drawn after this one are unlit.
    if (device != nullptr) device->SetRenderState(D3DRS_LIGHTING, 0);
}

bool Enemy::Update() {
    const bool alive = Character::Update();
    const bool isPlayer = App != nullptr && App->Player != nullptr && App->Player == this;
    // The player's own object skips the AI unless ThinkAsPlayer is set. Movement, the height cap
    // and thrust still apply to it.
    if (!isPlayer || ThinkAsPlayer) Think();
    if (Placement.position.y > MaxHeight) Placement.position.y = MaxHeight;
    // Climbing gives less thrust, diving more.
    const Vector& forward = Placement.forward;
    Vector thrust;
    // Level flight gives the full Throttle. Straight up (forward.y = 1) gives half of it, and
    // straight down (-1) gives one and a half times it.
    forward.Scaled(&thrust, Throttle * (1.0f - forward.y / 2.0f));
    Thrust.Assign(thrust);
    // Raising 0.98 to the frame factor ties the fall-off to elapsed time: one step of two frame
    // units shrinks the rates by 1 - 0.98 squared, about 4%, the same as two steps of one unit.
    const float decay = std::pow(BankDecay, FrameFactor());
    YawRate = Clamp(YawRate * decay, -MaxBank, MaxBank);
    PitchRate = Clamp(PitchRate * decay, -MaxBank, MaxBank);
    return alive;
}

void Enemy::PreUpdate() {
    Vector& position = Placement.position;
    GroundHeight = GroundAt(position.x, position.z);
    // Below the clearance the enemy is lifted back onto it, and the part of its velocity that
    // points into the slope is removed.
    if (GroundHeight + kGroundClearance > position.y) {
        position.y = GroundHeight + kGroundClearance;
        Vector normal(0.0f, 0.0f, 0.0f);
        if (App != nullptr && App->Terrain != nullptr) App->Terrain->NormalAt(position.x, position.z, &normal);
        // Only motion into the ground is cancelled. With normal (0, 1, 0) and velocity (1, -2, 0),
        // into is -2 and the velocity becomes (1, 0, 0). Motion away from the ground is kept.
        const float into = Velocity.Dot(normal);
        if (into < 0.0f) {
            Vector lost;
            Velocity.Subtract(*normal.Scaled(&lost, into));
        }
    }
    position.x = Clamp(position.x, WorldMin, WorldMax);
    position.z = Clamp(position.z, WorldMin, WorldMax);
}

bool Enemy::Collides(SceneObject* other) {
    // Actor's test is called directly, so any Character override of Collides is bypassed.
    return Actor::Collides(other);
}

void Enemy::OnHit(Projectile* shot) {
    if (shot == nullptr) return;
    // The owner is recorded before Actor::OnHit applies the hit. Think reads it at its end to
    // retaliate.
    LastAttacker = shot->Owner;
    Actor::OnHit(shot);
}

void Enemy::Think() {
    const float frame = FrameFactor();
    const std::uint32_t now = GameClock::Now();

    // Target upkeep: aim with last frame's distance, measure, give up dead targets.
    if (Target != nullptr) {
        AimAtTarget();
        TargetDistance = std::sqrt(DistanceSquared(Placement.position, Target->Placement.position));
        const Actor* actor = dynamic_cast<const Actor*>(Target);
        if (actor != nullptr) {
            const bool isPlayer = App != nullptr && App->Player != nullptr &&
                                  static_cast<const SceneObject*>(App->Player) == Target;
            // The player is kept until its health reaches zero. Any other actor is dropped at 10
            // or less.
            if (actor->Health <= (isPlayer ? 0.0f : kTargetGivenUp)) Target = nullptr;
        }
    }

    switch (State) {
    case StateIdle:
        Throttle = kIdleThrottle;
        Placement.Yaw(frame);
        // The fixed YawRate gives the idle circling a steady bank in Draw.
        YawRate = kIdleBank;
        // FindTarget runs on every idle frame until a target is accepted.
        FindTarget();
        if (Target != nullptr) State = StateAttack;
        break;
    case StateAttack:
        if (Target == nullptr) FindTarget();
        if (Target == nullptr) {
            State = StateIdle;
            break;
        }
        if (AttackMode == AttackApproach) {
            TurnTowards(AimDirection, TurnRate);
            Throttle = FlightSpeed * kApproachThrottle;
            const Vector& target = Target->Placement.position;
            const bool low = Placement.position.y - target.y < kPassAboveTarget &&
                             target.y - GroundAt(target.x, target.z) < kTargetNearGround;
            // An Approach run becomes a pass when the enemy is within 4 units of the target. It
            // also becomes one when the enemy is less than 6 above a target that sits within 1 of
            // the ground.
            if (TargetDistance < kPassCloseDistance || low) {
                AttackMode = AttackPass;
                // The pass point lies 20 units ahead along the horizontal heading, at the current
                // height. It is lifted by 6 if that spot is less than 10 above the ground.
                // Example: heading along +x and 5 above the ground gives a PassDirection of (20,
                // 6, 0), a climb of about 17 degrees.
                Vector ahead(Placement.forward.x, 0.0f, Placement.forward.z);
                ahead.Normalize();
                ahead.Scale(kPassLength);
                Vector point;
                Placement.position.Plus(&point, ahead);
                if (point.y < GroundAt(point.x, point.z) + kPassLowAboveGround) point.y += kPassClimb;
                point.Minus(&PassDirection, Placement.position);
            }
            // A cosine above 0.995 means the nose is within about 5.7 degrees of the aim. Shots
            // also wait until the target is nearer than 55.
            if (Placement.forward.Dot(AimDirection) > kFacingCosine && TargetDistance < kShootDistance) Shoot();
        } else if (AttackMode == AttackPass) {
            // Hit since the last check: an evasive turn, but not for the first hit taken at full health.
            if (Health < NotedHealth && EvasiveTime < now) {
                // Each offset is -20..19. b is drawn first and given to z. The new direction is
                // horizontal and replaces the climb-out direction.
                if (NotedHealth < MaxHealth) {
                    const float b = static_cast<float>(Random() % 40 - 20);
                    const float a = static_cast<float>(Random() % 40 - 20);
                    PassDirection.Set(a, 0.0f, b);
                }
                NotedHealth = Health;
                // Health is noted and the next check is delayed by 3000 ms, whether or not a turn
                // was taken.
                EvasiveTime = now + kEvasiveInterval;
            }
            PassDirection.Normalize();
            TurnTowards(PassDirection, TurnRate * kPassTurnFactor);
            Throttle = FlightSpeed * kPassThrottle;
            // Once the target is more than 20 away, the enemy turns back into an Approach run.
            if (TargetDistance > kPassEndDistance) AttackMode = AttackApproach;
        }
        break;
    default:
        // Flee (3) belongs to the kinds with a Think of their own.
        break;
    }

    // Retaliation: a hostile shooter becomes the target.
    if (LastAttacker != nullptr && (LastAttacker->Team & HostileMask) != 0) {
        // Retaliation runs after the states, so a hostile shooter overrides whatever target was
        // chosen this frame and pulls an idle enemy into Attack.
        Target = LastAttacker;
        State = StateAttack;
        // A dead attacker is forgotten here, but the Target set above stays until the health check
        // at the top of the next Think drops it.
        if (LastAttacker->Health <= 0.0f) LastAttacker = nullptr;
    }
}

bool Enemy::Shoot() {
    const std::uint32_t now = GameClock::Now();
    if (NextShotTime >= now) return false;
    Orientation muzzle;
    muzzle.CopyFrom(&Placement);
    Vector ahead;
    muzzle.position.Add(*Placement.forward.Scaled(&ahead, kMuzzleAhead));
    Projectile* shot = nullptr;
    if (App != nullptr && App->World != nullptr) shot = App->World->SpawnProjectile(&muzzle, ShotType, this);
    if (shot != nullptr) {
        shot->Owner = this;
        // The cooldown restarts only when a projectile came back, so a failed spawn tries again on
        // the next frame.
        NextShotTime = now + static_cast<std::uint32_t>(FireInterval);
        shot->Damage = ShotDamage;
        shot->HomingTarget = Target;
    }
    // The attack sound plays and true is returned whenever the cooldown has passed, even when no
    // projectile was made.
    if (AttackSound != nullptr) AttackSound->Play3D(Placement.position, false);
    return true;
}

void Enemy::FindTarget() {
    if (App == nullptr || App->World == nullptr) return;
    const ::Level* level = App->World;
    // Distances are compared squared, so an AttackRange of 30 allows 900. An AttackRange of 0
    // admits nothing.
    const float range = AttackRange * AttackRange;
    float best = kNoTargetYet;
    SceneObject* chosen = nullptr;
    for (int i = 0; i < level->ObjectCount; ++i) {
        SceneObject* object = level->Objects[i];
        if (object == nullptr || object == this) continue;
        const Actor* actor = dynamic_cast<const Actor*>(object);
        if (actor == nullptr || actor->Invulnerable || (actor->Team & HostileMask) == 0) continue;
        const float d2 = DistanceSquared(Placement.position, object->Placement.position);
        // Both tests are strict, so on a tie the object earlier in Objects is kept.
        if (!(d2 < range) || !(d2 < best)) continue;
        chosen = object;
        best = d2;
        // Later objects are never looked at, even if one of them is closer.
        if (d2 < kNearEnough) break;
    }
    if (chosen == nullptr) return;
    Target = chosen;
    // A target already hunted by 3 enemies is refused, with no fallback to the next nearest.
    // Target then ends up null even if it held an object before.
    if (chosen->AttackerCount < kMaxAttackers)
        ++chosen->AttackerCount;
    else
        Target = nullptr;
}

void Enemy::TurnTowards(Vector& direction, float rateFactor) {
    // The largest step is rateFactor times the frame factor, in degrees. With TurnRate 1 and a
    // frame factor of 2, the nose moves at most 2 degrees about each axis.
    const float rate = rateFactor * FrameFactor();
    if (direction.Normalize() == 0.0f) return;

    // Yaw about the world up axis towards the horizontal part of the direction.
    float yaw = 0.0f;
    Vector flat(direction.x, 0.0f, direction.z);
    Vector facing(Placement.forward.x, 0.0f, Placement.forward.z);
    // A direction straight up or down has no horizontal part. Yaw then stays 0 and only the pitch
    // below runs.
    if (flat.Normalize() != 0.0f && facing.Normalize() != 0.0f) {
        yaw = AngleDegrees(facing.Dot(flat));
        // A direction to the right gives a negative yaw. Example: a target 90 degrees to the right
        // with a rate of 1 gives a yaw of -90 and a step of -1, and YawRate rises by 1.
        if (Placement.right.Dot(flat) > 0.0f) yaw = -yaw;
        const float step = Clamp(yaw, -rate, rate);
        YawRate -= step;
        Placement.Turn(step, Vector(0.0f, 1.0f, 0.0f));
    }

    // Pitch about the new right axis, only once the heading is nearly right.
    if (std::fabs(yaw) < kPitchOnlyBelowYaw) {
        Vector upright;
        Vector sideways;
        // The direction's part along right is removed, so the pitch angle is measured in the plane
        // of forward and up.
        Placement.right.Scaled(&sideways, direction.Dot(Placement.right));
        direction.Minus(&upright, sideways);
        if (upright.Normalize() != 0.0f) {
            float pitch = AngleDegrees(Placement.forward.Dot(upright));
            if (Placement.up.Dot(upright) > 0.0f) pitch = -pitch;
            const float step = Clamp(pitch, -rate, rate);
            PitchRate += step;
            Placement.Pitch(-step);
        }
    }
    Placement.Orthonormalize();
}

void Enemy::AimAtTarget() {
    if (Target == nullptr) return;
    // The lead is twice the distance. At distance 10, a target with velocity (0.1, 0, 0) is aimed
    // at 2 units ahead. Targets that are not Actors are aimed at directly.
    const float lead = TargetDistance / kLeadDivisor;
    Vector point;
    point.Assign(Target->Placement.position);
    const Actor* actor = dynamic_cast<const Actor*>(Target);
    if (actor != nullptr) {
        Vector ahead;
        point.Add(*actor->Velocity.Scaled(&ahead, lead));
    }
    point.Minus(&AimDirection, Placement.position);
    AimDirection.Normalize();
}
