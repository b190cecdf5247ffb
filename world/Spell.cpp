// The spell and homing-spell base classes: ground contact, the area impact, the random launch roll and the
// steering of homing shots.
#include "world/Spell.h"

#include "engine/Ground.h"
#include "engine/Particle.h"
#include "platform/Random.h"
#include "world/GameWorld.h"
#include "world/WorldEffects.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159f;
constexpr float kPitchBelowYawError = 60.0f;  // degrees of horizontal error below which a homing shot pitches

// Keeps an acos argument within -1..1. A dot product of two unit vectors can land just past 1
// through rounding, and acos of that gives NaN, which would then flow into the turn.
float ClampUnit(float c) { return std::min(std::max(c, -1.0f), 1.0f); }
float Clamp(float v, float limit) { return std::min(std::max(v, -limit), limit); }

// v - axis (v . axis), normalised; returns the length before normalising.
float Reject(Vector* out, const Vector& v, const Vector& axis) {
    // With a unit axis this removes the part of v along it. For example, v (1, 1, 0) with axis (0,
    // 1, 0) leaves (1, 0, 0), of length 1. A v parallel to the axis leaves a zero length, and the
    // callers test for that.
    const float along = v.Dot(axis);
    out->Set(v.x - axis.x * along, v.y - axis.y * along, v.z - axis.z * along);
    return out->Normalize();
}

}  // namespace

Spell::Spell(GameWorld* app)
    : Projectile(app), App(app), Random(::Random()), AreaSpell(0), HudIcon(nullptr) {
    // The defaults each kind's constructor starts from; the kinds overwrite only the values that
    // differ.
    Damage = 20.0f;
    SpeedFactor = 0.5f;
    ReloadTime = 400;
}

Spell::~Spell() = default;

void Spell::FreeModel() {
    // Shared models are recognised by pointer. Returning before Projectile::FreeModel lets the
    // other shots that draw the same instance keep it.
    if (Model != nullptr && App != nullptr &&
        (Model == App->RavenModel || Model == App->OwlModel || Model == App->CannonballModel ||
         Model == App->BigCannonballModel)) {
        Model = nullptr;
        return;
    }
    Projectile::FreeModel();
}

void Spell::PreUpdate() {
    if (App == nullptr || App->Terrain == nullptr)
        return;
    Vector& p = Placement.position;
    const float ground = App->Terrain->HeightAt(p.x, p.z);
    // Health 0 marks the shot dead at the ground point, so its impact happens where it touched the
    // ground.
    if (p.y < ground) {
        p.y = ground;
        Health = 0.0f;
    }
}

void Spell::OnDeath() {
    if (!AreaSpell || App == nullptr)
        return;
    const Vector p(Placement.position);
    App->DamageArea(p, Damage, WorldEffects::AreaSpellRadius, Owner, Kind);
    if (Particle* ring = App->SpawnParticle(p, App->WavePool))
        ring->Texture = App->MageWaveTexture;
}

void Spell::Launch() {
    Projectile::Launch();
    // The roll comes after the base launch, so it turns the orientation that Projectile::Launch
    // set, about that forward axis.
    Placement.Roll(static_cast<float>(::Random() % 360));
}

HomingSpell::HomingSpell(GameWorld* app) : Spell(app), TurnRate(1.0f) {}

HomingSpell::~HomingSpell() = default;

bool HomingSpell::Update() {
    // Without a target the shot keeps its heading and only flies on.
    if (HomingTarget != nullptr) {
        Vector direction;
        HomingTarget->Placement.position.Minus(&direction, Placement.position);
        TurnToTarget(direction, TurnRate);
    }
    return Spell::Update();
}

void HomingSpell::TurnToTarget(Vector direction, float rate) {
    // The limit per frame: a rate of 1.2 with a frame factor of 2 allows at most 2.4 degrees on
    // each axis.
    const float most = rate * FrameFactor();
    Vector& d = direction;
    if (d.Normalize() == 0.0f)
        return;
    const Vector vertical(0.0f, 1.0f, 0.0f);

    float yaw = 0.0f;
    Vector dh;
    Vector fh;
    const float dhLength = Reject(&dh, d, vertical);
    const float fhLength = Reject(&fh, Placement.forward, vertical);
    // A direction or forward pointing straight up or down has no horizontal part. Yaw then stays
    // 0, so the pitch step below still runs.
    if (dhLength != 0.0f && fhLength != 0.0f) {
        yaw = std::acos(ClampUnit(dh.Dot(fh))) * 180.0f / kPi;
        // The sign follows the right vector, so a target on the right side turns by a negative
        // angle.
        if (Placement.right.Dot(dh) > 0.0f)
            yaw = -yaw;
        Placement.Turn(Clamp(yaw, most), vertical);
    }

    // A shot far off to the side turns about the vertical first and pitches only once it roughly
    // faces the target.
    if (std::fabs(yaw) < kPitchBelowYawError) {
        Vector dv;
        // The direction within the forward-up plane; zero when the target lies straight to the
        // side.
        if (Reject(&dv, d, Placement.right) != 0.0f) {
            float pitch = std::acos(ClampUnit(dv.Dot(Placement.forward))) * 180.0f / kPi;
            if (Placement.up.Dot(dv) > 0.0f)
                pitch = -pitch;
            Placement.Pitch(-Clamp(pitch, most));
        }
    }

    // Turn and Pitch are followed by a re-orthonormalisation, so the axes stay perpendicular.
    // Velocity then takes the new unit forward.
    Placement.Orthonormalize();
    Velocity = Placement.forward;
}
