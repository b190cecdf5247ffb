// The world effects of the application object: bursts of embers, ravens, rings and flames, coloured lights
// painted into the terrain and the point-light list, area damage and the follow camera.
#include "world/WorldEffects.h"

#include "engine/Actor.h"
#include "engine/Ground.h"
#include "engine/Level.h"
#include "engine/Particle.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "engine/Sound.h"
#include "platform/GraphicsTypes.h"
#include "platform/Random.h"
#include "world/GameLevel.h"
#include "world/GameParticles.h"
#include "world/Player.h"

#include <algorithm>
#include <cmath>

namespace {

// Scatter step per random unit: with draws of -50..49, Throw moves x and z by -0.50..0.49 and y by
// 0..0.99.
constexpr float kScatter = 0.01f;
constexpr float kRingLift = 0.2f;

// Rounds of a burst: ParticleDetail x 20 / 100, the detail taken within 0..the engine's cap as the particle
// rates take it (so a wild setting neither overflows nor stalls the frame).
int BurstRounds(int detail) {
    // Negative detail gives zero rounds and anything above the engine cap counts as the cap;
    // integer division rounds down, so a low detail can yield no rounds at all.
    const int percent = std::min(std::max(detail, 0), Engine::kMaxParticleDetail);
    return percent * WorldEffects::BurstRoundsAtFullDetail / 100;
}

// Throws a particle with scatter s: x and z by (rand % 100 - 50) s, y by (rand % 100) s, drawn x, y, z.
void Throw(Particle* p, float s) {
    // Each axis makes its own Random call, in x, y, z order, and only y is pushed one way, so
    // thrown particles rise.
    p->Offset.x += static_cast<float>(Random() % 100 - 50) * s;
    p->Offset.y += static_cast<float>(Random() % 100) * s;
    p->Offset.z += static_cast<float>(Random() % 100 - 50) * s;
}

// Velocity = the offset normalised, times the speed.
void MoveAlongOffset(Particle* p, float speed) {
    Vector direction(p->Offset);
    direction.Normalize();
    p->Velocity.Set(direction.x * speed, direction.y * speed, direction.z * speed);
}

// A fire particle of a burst: thrown, coloured, moving outwards, growing, additive, 1500 ms, rolling.
void BurstFire(Particle* fire, float r, float g, float b, float speed) {
    // Throwing comes before MoveAlongOffset on purpose: the velocity direction is taken from the
    // offset after scatter, so each flame flies outward along its own random direction.
    Throw(fire, kScatter);
    fire->StartColour.Set(r, g, b, 1.0f);
    fire->EndColour.Set(r, g, b, 0.0f);
    MoveAlongOffset(fire, speed);
    fire->StartSize = 0.1f;
    fire->EndSize = 3.0f;
    fire->DestBlend = D3DBLEND_ONE;
    fire->Lifetime = 1500;
    // Roll change is drawn from -360..359.
    fire->RollChange = static_cast<float>(Random() % 720 - 360);
}

}  // namespace

// Each round may add an ember (one chance in two) and always tries a fire particle; a ring follows
// once after all rounds, and a null from any pool is skipped.
void GameWorld::SpawnExplosion(Orientation frame, int kind) {
    const Vector p(frame.position);
    if (ExplosionSound != nullptr)
        ExplosionSound->Play3D(p, false);
    const int rounds = BurstRounds(ParticleDetail);
    for (int round = 0; round < rounds; ++round) {
        if (Random() % 2 == 0) {
            Particle* ember = SpawnParticle(p, EmberPool);
            if (ember != nullptr) {
                // Ember lifetime is 1000..3999 ms.
                ember->Lifetime = 1000 + Random() % 3000;
                ember->StartSize = 1.0f;
                ember->EndSize = 0.3f;
                ember->StartColour.Set(1.0f, 1.0f, 0.3f, 1.0f);
                ember->EndColour.Set(1.0f, 1.0f, 0.3f, 1.0f);
                ember->DestBlend = D3DBLEND_ONE;
                Throw(ember, kScatter);
                // Velocity is a tenth of the offset rather than a normalised direction, so embers
                // thrown farther from the centre also move faster.
                ember->Velocity.Set(ember->Offset.x * 0.1f, ember->Offset.y * 0.1f, ember->Offset.z * 0.1f);
                // Only particles that really are EmberParticle get a kind; KeepBurning is false
                // just for ExplosionEmbersDie and true for every other kind.
                if (EmberParticle* burning = dynamic_cast<EmberParticle*>(ember)) {
                    burning->Kind = EmberParticle::KindFire;
                    burning->KeepBurning = kind != ExplosionEmbersDie;
                }
            }
        }
        if (Particle* fire = SpawnParticle(p, FlamePool))
            BurstFire(fire, 1.0f, 0.8f, 0.3f, 0.02f);
    }
    if (Particle* ring = SpawnParticle(p, WavePool))
        ring->Offset.y = kRingLift;
}

void GameWorld::SpawnMagicBurst(Orientation frame) {
    const Vector p(frame.position);
    if (ExplosionSound != nullptr)
        ExplosionSound->Play3D(p, false);
    const int rounds = BurstRounds(ParticleDetail);
    for (int round = 0; round < rounds; ++round) {
        // Every round tries a raven; embers come one round in four and green fire one in two.
        if (Particle* raven = SpawnParticle(p, RavenPool)) {
            // Unlike Throw, the raven scatter is symmetric on all three axes, about ±0.25, so
            // ravens can also head downward.
            raven->Offset.x += static_cast<float>(Random() % 100 - 50) * 0.005f;
            raven->Offset.y += static_cast<float>(Random() % 100 - 50) * 0.005f;
            raven->Offset.z += static_cast<float>(Random() % 100 - 50) * 0.005f;
            MoveAlongOffset(raven, 0.02f);
            raven->SpinAxis.Set(0.0f, 1.0f, 0.0f);
            // Spin is drawn from -500..499 about the vertical axis.
            raven->Spin = static_cast<float>(Random() % 1000 - 500);
            // Raven lifetime is 4000..5999 ms.
            raven->Lifetime = 4000 + Random() % 2000;
        }
        if (Random() % 4 == 0) {
            // These embers set no lifetime, size or colour, so they keep what SpawnParticle gives
            // them; only their throw, velocity and magic-fire kind are set.
            if (Particle* ember = SpawnParticle(p, EmberPool)) {
                Throw(ember, kScatter);
                ember->Velocity.Set(ember->Offset.x * 0.1f, ember->Offset.y * 0.1f, ember->Offset.z * 0.1f);
                if (EmberParticle* burning = dynamic_cast<EmberParticle*>(ember)) {
                    burning->Kind = EmberParticle::KindMagicFire;
                    burning->KeepBurning = true;
                }
            }
        }
        if (Random() % 2 == 0) {
            if (Particle* fire = SpawnParticle(p, FlamePool))
                BurstFire(fire, 0.2f, 1.0f, 0.2f, 0.03f);
        }
    }
    // A ring particle keeps what its earlier users left in its offset: the height is set, not added to.
    if (Particle* ring = SpawnParticle(p, WavePool))
        ring->Offset.y = kRingLift;
}

// The light goes into the terrain only when a level with terrain exists, but it is always added to
// the point-light list.
void GameWorld::AddDynamicLight(Vector position, float radius, std::uint32_t argbColour) {
    if (CurrentLevel != nullptr && CurrentLevel->Terrain != nullptr)
        CurrentLevel->Terrain->AddLight(position, radius, argbColour);
    AddLight(position, radius, argbColour);
}

void GameWorld::DamageArea(Vector centre, float damage, float radius, SceneObject* owner, int shotType) {
    // One projectile is made on first use, even if there is no world, and then reused for every
    // target, its fields overwritten before each hit.
    if (AreaDamageShot == nullptr)
        AreaDamageShot = new Projectile(this);
    if (World == nullptr)
        return;
    for (int i = 0; i < World->ObjectCount; ++i) {
        Actor* target = dynamic_cast<Actor*>(World->Objects[i]);
        if (target == nullptr || target->Invulnerable)
            continue;
        const float distance = std::sqrt(DistanceSquared(centre, target->Placement.position));
        // Written as a negated less-than, this skips targets at or beyond the radius, including
        // any NaN distance, and a radius of zero never reaches the division below.
        if (!(distance < radius))
            continue;
        // Damage falls off linearly: damage 20, radius 10, target at 4 gets (10 - 4) x 20 / 10 =
        // 12.
        AreaDamageShot->Damage = (radius - distance) * damage / radius;
        // An owner that is not an Actor leaves the shot with a null owner.
        AreaDamageShot->Owner = dynamic_cast<Actor*>(owner);
        AreaDamageShot->Kind = shotType;
        target->OnHit(AreaDamageShot);
    }
}

void GameWorld::UpdateFollowCamera() {
    if (Player == nullptr || Renderer == nullptr || Renderer->Camera == nullptr)
        return;
    const Actor& avatar = *Player;
    const Orientation& p = avatar.Placement;
    Orientation& camera = *Renderer->Camera;
    camera.CopyFrom(&p);

    // Distance grows with speed; at rest d is 0.5, so the back offset is -5 x 0.5 x 0.6 = -1.5.
    const float d = 2.0f * avatar.Velocity.Length() + 0.5f;
    Vector o(0.0f, WorldEffects::CameraHeight, -5.0f * d * 0.6f);
    const Orientation& orbit = CameraOrbit;
    // The offset is first turned by the orbit frame's axes, then by the player's, giving a
    // world-space offset behind and above the player.
    o.Set(orbit.right.x * o.x + orbit.up.x * o.y + orbit.forward.x * o.z,
          orbit.right.y * o.x + orbit.up.y * o.y + orbit.forward.y * o.z,
          orbit.right.z * o.x + orbit.up.z * o.y + orbit.forward.z * o.z);
    o.Set(p.right.x * o.x + p.up.x * o.y + p.forward.x * o.z, p.right.y * o.x + p.up.y * o.y + p.forward.y * o.z,
          p.right.z * o.x + p.up.z * o.y + p.forward.z * o.z);
    // Halving toward the previous offset smooths the camera: from 0 toward a target of 4 it goes
    // 2, 3, 3.5 on successive frames.
    o.Set(0.5f * o.x + 0.5f * FollowCameraOffset.x, 0.5f * o.y + 0.5f * FollowCameraOffset.y,
          0.5f * o.z + 0.5f * FollowCameraOffset.z);
    FollowCameraOffset.Assign(o);
    camera.position.Add(o);

    const float h = WorldEffects::CameraHeight;
    // The camera aims at a point CameraHeight along the player's up axis from the player's
    // position.
    camera.forward.Set(p.position.x + h * p.up.x - camera.position.x, p.position.y + h * p.up.y - camera.position.y,
                       p.position.z + h * p.up.z - camera.position.z);
    camera.forward.Normalize();
    // The right and up copied from the player no longer fit the new forward, so the frame is
    // squared up again after it.
    camera.Orthonormalize();
}
