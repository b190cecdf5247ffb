// Buildings, the windmill, the start point and the fire place.
// Buildings burn when hurt, explode when destroyed and are healed by the player's water spell.
#include "world/Building.h"

#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/ModelInstance.h"
#include "engine/Particle.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "platform/BoundedText.h"
#include "platform/GraphicsDevice.h"
#include "platform/Random.h"
#include "world/GameWorld.h"
#include "world/Player.h"
#include "world/SpellKinds.h"

#include <cstring>

namespace {

// A building sits this far below the ground at its x, z.
const float kBelowGround = 0.05f;
// The water spell heals 20 % of the maximum and sparkles while the health stays below 70 %.
const float kWaterHeal = 0.2f;
// Example: with max 1000 and health 400 before a water hit, 400 + 200 = 600 is below 700, so
// sparkles come. From 500, the result of 700 is not below 700, so none come.
const float kSparkleBelow = 0.7f;
// The flicker restarts every 200 + 0..449 ms and runs from 0.8 + 0.0009 x the milliseconds left.
const std::uint32_t kFlickerMinimum = 200;
// Random() % 450 gives 0..449, so a restart lands 200..649 ms ahead. The value then runs from at
// most 0.8 + 0.0009 x 649 = 1.384 down to 0.8.
const int kFlickerSpread = 450;
const float kFlickerBase = 0.8f;
const float kFlickerPerMs = 0.0009f;
// The wings turn by the clock, 0.1 degree per millisecond against the roll sense.
const float kWingsDegreesPerMs = -0.1f;
const std::uint32_t kFireLightColour = 0xFFA07000;
const float kFireLightRadius = 9.0f;


// Random() % 720 - 360 gives -360..359, and halving it gives a roll change of -180..179.5 degrees.
float RandomRoll() { return static_cast<float>(Random() % 720 - 360) * 0.5f; }

// A null renderer or device leaves the render state untouched. Callers pair an on with an off, so
// only the draw between them is lit.
void SetLighting(Renderer* renderer, bool on) {
    if (renderer != nullptr && renderer->Device != nullptr)
        renderer->Device->SetRenderState(D3DRS_LIGHTING, on ? 1u : 0u);
}

}  // namespace

Building::Building(GameWorld* app) : Character(app), FlickerTime(0) {
    Health = BuildingHealth;
    MaxHealth = BuildingHealth;
}

Building::~Building() = default;

void Building::UpdateVisibility() {
    Character::UpdateVisibility();
}

// The flicker value goes to pixel shader constant 0 as (v, v, 0, 1) before Character::Draw draws
// the model, so the model is shaded with it. Example: a restart with a roll of 100 sets
// FlickerTime 300 ms ahead, giving v = 0.8 + 0.27 = 1.07, which falls to 0.8 as the clock reaches
// FlickerTime.
void Building::Draw() {
    const std::uint32_t now = GameClock::Now();
    if (FlickerTime < now)
        FlickerTime = now + kFlickerMinimum + static_cast<std::uint32_t>(Random() % kFlickerSpread);
    const float v = kFlickerBase + kFlickerPerMs * static_cast<float>(FlickerTime - now);
    if (Renderer != nullptr && Renderer->Device != nullptr) {
        const float flicker[4] = {v, v, 0.0f, 1.0f};
        Renderer->Device->SetPixelShaderConstantF(0, flicker, 1);
    }
    Character::Draw();
}

// Replaces Character::PreUpdate rather than extending it. The building is pinned 0.05 below the
// ground on every update, with no 0.5 clearance and no velocity correction.
void Building::PreUpdate() {
    if (App == nullptr || App->Terrain == nullptr)
        return;
    GroundHeight = App->Terrain->HeightAt(Placement.position.x, Placement.position.z);
    Placement.position.y = GroundHeight - kBelowGround;
}

// Character::OnDeath runs first, so the carried item is dropped and the player paid before the
// explosion spawns at the building's placement.
void Building::OnDeath() {
    Character::OnDeath();
    if (App != nullptr)
        App->SpawnExplosion(Placement, 0);
}

// Invulnerable buildings ignore every shot. Only a water shot fired by the player at a building of
// the player's team heals. App cannot be null inside that branch, because ownSide needs the
// player.
void Building::OnHit(Projectile* shot) {
    if (Invulnerable || shot == nullptr)
        return;
    const ::Player* player = App != nullptr ? App->Player : nullptr;
    const bool ownSide = player != nullptr && player->Team == Team;
    if (ownSide && shot->Owner == player && shot->Kind == Shot::Water) {
        Health += kWaterHeal * MaxHealth;
        if (Health < kSparkleBelow * MaxHealth) {
            // Each round spawns one flare and one blue glow. ParticleDetail 23 gives 4 rounds, and
            // anything below 5 gives none.
            const int rounds = App->ParticleDetail / 5;
            for (int i = 0; i < rounds; ++i) {
                Particle* flare = App->SpawnParticle(Placement.position, App->FlarePool);
                if (flare != nullptr) {
                    // Flare offsets are -2.5..2.45 in x and z and 0..2.475 above the position. The
                    // glow below keeps the same spread but rises at most 0.495.
                    const float ox = static_cast<float>(Random() % 100 - 50) / 20.0f;
                    const float oy = static_cast<float>(Random() % 100) / 40.0f;
                    const float oz = static_cast<float>(Random() % 100 - 50) / 20.0f;
                    flare->Offset.Set(ox, oy, oz);
                    flare->StartColour.Set(1.0f, 1.0f, 1.0f, 1.0f);
                    flare->Lifetime = 3000 + Random() % 1000;
                    flare->Velocity.Set(0.0f, 0.01f, 0.0f);
                    flare->RollChange = static_cast<float>(Random() % 1000 - 500);
                    flare->Spin = static_cast<float>(Random() % 1000 - 500);
                }
                Particle* glow = App->SpawnParticle(Placement.position, App->FlamePool);
                if (glow != nullptr) {
                    const float ox = static_cast<float>(Random() % 100 - 50) / 20.0f;
                    const float oy = static_cast<float>(Random() % 100) / 200.0f;
                    const float oz = static_cast<float>(Random() % 100 - 50) / 20.0f;
                    glow->Offset.Set(ox, oy, oz);
                    glow->StartColour.Set(0.1f, 0.1f, 1.0f, 1.0f);
                    glow->StartSize = 0.5f;
                    glow->EndSize = 2.5f;
                    glow->Lifetime = 3000;
                    glow->DestBlend = D3DBLEND_ONE;
                    glow->Velocity.Set(0.0f, 0.0f, 0.0f);
                    glow->RollChange = static_cast<float>(Random() % 1000 - 500);
                    glow->Spin = static_cast<float>(Random() % 1000 - 500);
                }
            }
        }
        // The clamp comes after the sparkle test, so a heal past the maximum still stops at
        // MaxHealth.
        if (Health > MaxHealth)
            Health = MaxHealth;
        return;
    }
    // The player's side never falls to shots: it stays at 10 and burns.
    Health -= shot->Damage;
    if (ownSide && Health <= 0.0f)
        Health = LowestFriendlyHealth;
    // This clamp also stops a negative Damage from raising health past the maximum.
    if (Health > MaxHealth)
        Health = MaxHealth;
}

// Both models come from the renderer at scale 2. The rotor node is looked up once here, so Draw
// skips the wings for a mill model without it.
Windmill::Windmill(GameWorld* app) : Building(app), Wings(nullptr), RotorNode(nullptr), WingsFrame() {
    CopyCut(ModelFile, sizeof ModelFile, "mill.3do");
    Scale = 2.0f;
    if (Renderer != nullptr) {
        Model = Renderer->GetModel("mill.3do", 2.0f);
        Wings = Renderer->GetModel("millwings.3do", 2.0f);
    }
    if (Model != nullptr)
        RotorNode = Model->FindBone("rotorhalter");
    Radius = 7.0f;
}

Windmill::~Windmill() {
    // The wings are the mill's own instance; the level frees only the mill's model.
    if (Wings != nullptr) {
        Wings->Free();
        delete Wings;
    }
}

void Windmill::Draw() {
    if (!Visible)
        return;
    Building::Draw();
    if (RotorNode == nullptr)
        return;
    WingsFrame = *RotorNode;
    WingsFrame.World.Roll(static_cast<float>(GameClock::Now()) * kWingsDegreesPerMs);
    if (Wings == nullptr)
        return;
    // Lighting is on only for the wings and is switched off again after them.
    SetLighting(Renderer, true);
    Wings->Draw(WingsFrame.World);
    SetLighting(Renderer, false);
    // The wings burn with the same damage fraction as the mill body burned in Building::Draw.
    if (Hurt && MaxHealth != 0.0f)
        EmitBurning(Wings, (MaxHealth - Health) / MaxHealth);
}

// Uses WingsFrame as the last Draw left it; before any Draw, it is the default Bone.
void Windmill::DrawShadow() {
    Building::DrawShadow();
    SetLighting(Renderer, false);
    if (Wings != nullptr)
        Wings->DrawShadow(WingsFrame.World);
}

// Overrides Character::OnAdded without calling it, so a windmill rolls no carried item and
// collects no chimney points.
void Windmill::OnAdded() {}

// Invulnerable makes Building::OnHit return at once, so the health stays at 1000.
StartPoint::StartPoint(GameWorld* app) : Building(app) {
    Health = MaxHealth = BuildingHealth;
    CopyCut(ModelFile, sizeof ModelFile, "start.3do");
    Scale = 2.0f;
    CopyCut(Name, sizeof Name, "Startpunkt");
    if (Renderer != nullptr)
        Model = Renderer->GetModel("start.3do", 2.0f);
    Radius = 4.0f;
    Invulnerable = true;
}

StartPoint::~StartPoint() = default;

// StartBurst stays set until a visible start point draws, so the burst waits for one to come into
// view.
void StartPoint::Draw() {
    Building::Draw();
    // One burst per request, from a start point in view.
    if (App != nullptr && App->StartBurst && Visible) {
        EmitBurst();
        App->StartBurst = false;
    }
}

// Sparkles start 2 above the position, with offsets of -0.5..0.49 across and 0..0.49 up, and fly
// outward along their offset. For example, offset (0.4, 0.2, -0.3) gives velocity (0.008, 0.004,
// -0.006). Their count is whatever ParticlesThisFrame gives for a rate of 2000, asked on each loop
// test.
void StartPoint::EmitBurst() {
    if (App == nullptr)
        return;
    Vector p = Placement.position;
    p.y += 2.0f;
    for (int made = 0; made < App->ParticlesThisFrame(2000.0f); ++made) {
        Particle* sparkle = App->SpawnParticle(p, App->FlarePool);
        if (sparkle == nullptr)
            continue;
        const float ox = static_cast<float>(Random() % 100 - 50);
        const float oy = static_cast<float>(Random() % 50);
        const float oz = static_cast<float>(Random() % 100 - 50);
        sparkle->Offset.Set(ox * 0.01f, oy * 0.01f, oz * 0.01f);
        sparkle->Offset.Scaled(&sparkle->Velocity, 0.02f);
        sparkle->Spin = static_cast<float>(Random() % 1000 - 500);
        sparkle->StartColour.Set(0.3f, 0.3f, 1.0f, 1.0f);
        sparkle->EndColour.Set(0.3f, 0.3f, 1.0f, 0.0f);
        sparkle->DestBlend = D3DBLEND_ONE;
        sparkle->StartSize = 0.5f;
        sparkle->EndSize = 1.0f;
        sparkle->Lifetime = 2000;
    }
    // The ring sits 1 back in z from the sparkle centre and takes the mage wave texture.
    p.z -= 1.0f;
    Particle* ring = App->SpawnParticle(p, App->WavePool);
    if (ring != nullptr)
        ring->Texture = App->MageWaveTexture;
}

FirePlace::FirePlace(GameWorld* app) : Building(app) {
    Invulnerable = true;
}

FirePlace::~FirePlace() = default;

// The fire node is looked up on every call. The light goes 2.5 above it, and flames and smoke rise
// from 0.5 below it (2.5 up, then 3 down). A model without "fire01" gives neither light nor fire.
void FirePlace::UpdateVisibility() {
    Building::UpdateVisibility();
    if (!Visible || Model == nullptr || App == nullptr)
        return;
    Bone* node = Model->FindBone("fire01");
    if (node == nullptr)
        return;
    Vector q = node->World.position;
    q.y += 2.5f;
    App->AddDynamicLight(q, kFireLightRadius, kFireLightColour);
    Vector base = q;
    base.y -= 3.0f;
    for (int made = 0; made < App->ParticlesThisFrame(20.0f); ++made) {
        Particle* flame = App->SpawnParticle(base, App->FlamePool);
        if (flame == nullptr)
            continue;
        flame->StartColour.Set(1.0f, 0.5f, 0.2f, 1.0f);
        flame->EndColour.Set(1.0f, 0.5f, 0.0f, 0.0f);
        flame->Velocity.Set(0.0f, 0.02f, 0.0f);
        // Flames start at 0..0.495 and shrink to nothing over one second.
        flame->StartSize = static_cast<float>(Random() % 100) * 0.005f;
        flame->EndSize = 0.0f;
        flame->DestBlend = D3DBLEND_ONE;
        flame->Lifetime = 1000;
        flame->RollChange = RandomRoll();
    }
    // Smoke comes at a quarter of the flame rate and grows from 0.3 to 3 over five seconds.
    for (int made = 0; made < App->ParticlesThisFrame(5.0f); ++made) {
        Particle* smoke = App->SpawnParticle(base, App->FlamePool);
        if (smoke == nullptr)
            continue;
        smoke->StartColour.Set(1.0f, 1.0f, 1.0f, 0.1f);
        smoke->EndColour.Set(0.0f, 0.0f, 0.0f, 0.0f);
        smoke->Velocity.Set(0.0f, 0.03f, 0.0f);
        smoke->StartSize = 0.3f;
        smoke->EndSize = 3.0f;
        smoke->DestBlend = D3DBLEND_INVSRCALPHA;
        smoke->Lifetime = 5000;
        smoke->RollChange = RandomRoll();
    }
}
