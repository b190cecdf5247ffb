// The master mage.
// He sleeps, refills the player nearby and cannot be hurt.
#include "world/MasterMage.h"

#include "engine/ModelInstance.h"
#include "engine/Particle.h"
#include "engine/Renderer.h"
#include "platform/Random.h"
#include "world/GameWorld.h"
#include "world/Player.h"

#include <cstring>

namespace {

// Draw sets Health back to this every frame, on top of the invulnerable flag.
const float kMageHealth = 10000.0f;
// The player is refilled within 10 units (squared distance below 100), by 0.1 % of the maximum per frame unit.
const float kRefillRangeSquared = 100.0f;
// Example: with a maximum health of 500 and a frame factor of 1, the player gains 0.5 per frame,
// so an empty gauge fills in 1000 frames.
const float kRefillPerFrame = 0.001f;
const float kSparklesPerSecond = 20.0f;
const std::uint32_t kLightColour = 0xFFFFFF00;
const float kLightRadius = 9.0f;

// The sparkles around the mage while he refills a gauge, in the gauge's colour.
void EmitRefillSparkles(GameWorld* app, const Vector& at, const Colour& start, const Colour& end) {
    // The number of sparkles comes from the per-second rate and the current frame.
    for (int made = 0; made < app->ParticlesThisFrame(kSparklesPerSecond); ++made) {
        Particle* sparkle = app->SpawnParticle(at, app->FlarePool);
        if (sparkle == nullptr)
            continue;
        // Offsets lie from -0.5 to 0.49 sideways and from 0 to 0.49 upward, and the velocity is 1
        // % of the offset, so sparkles drift outward and up.
        const float ox = static_cast<float>(Random() % 100 - 50);
        const float oy = static_cast<float>(Random() % 50);
        const float oz = static_cast<float>(Random() % 100 - 50);
        sparkle->Offset.Set(ox * 0.01f, oy * 0.01f, oz * 0.01f);
        // (500 to 999) times 0.4 gives a spin of 200 to about 400 in magnitude, with a random
        // sign.
        float spin = static_cast<float>(Random() % 500 + 500) * 0.4f;
        if (Random() % 2 == 0)
            spin = -spin;
        sparkle->Spin = spin;
        sparkle->Offset.Scaled(&sparkle->Velocity, 0.01f);
        sparkle->StartColour = start;
        sparkle->EndColour = end;
        sparkle->DestBlend = D3DBLEND_INVSRCALPHA;
        sparkle->StartSize = 0.2f;
        sparkle->EndSize = 0.5f;
        sparkle->Lifetime = 2000;
    }
}

Colour MakeColour(float r, float g, float b, float a) {
    Colour c;
    c.Set(r, g, b, a);
    return c;
}

}  // namespace

MasterMage::MasterMage(GameWorld* app) : Character(app) {
    Team = TeamFriends;
    HostileMask = TeamEnemies;
    Health = kMageHealth;
    std::strncpy(ModelFile, "mage.3do", NameSize - 1);
    Scale = 1.5f;
    if (Renderer != nullptr) {
        Model = Renderer->GetModel("mage.3do", 1.5f);
        if (Model != nullptr)
            Model->PlayAnimation("magesleep", true);
        MapIcon = Renderer->GetTexture("hudmage.bmp", true, true);
    }
    Radius = 2.0f;
    Invulnerable = true;
}

MasterMage::~MasterMage() = default;

// The light is added whether or not he is visible.
void MasterMage::UpdateVisibility() {
    Character::UpdateVisibility();
    if (App != nullptr)
        App->AddDynamicLight(Placement.position, kLightRadius, kLightColour);
}

void MasterMage::Draw() {
    Health = kMageHealth;
    ::Player* player = App != nullptr ? App->Player : nullptr;
    // A player at health 0 or below gets nothing, however close.
    if (player != nullptr &&
        DistanceSquared(player->Placement.position, Placement.position) < kRefillRangeSquared &&
        player->Health > 0.0f) {
        const float f = App->FrameFactor;
        // Each gauge sparkles and refills only while below its maximum, so a full player sees no
        // sparkles, and each gauge is clamped to its maximum.
        if (player->Health < player->MaxHealth) {
            EmitRefillSparkles(App, Placement.position, MakeColour(1.0f, 0.3f, 0.3f, 1.0f),
                               MakeColour(1.0f, 0.1f, 0.1f, 0.0f));
            player->Health += player->MaxHealth * kRefillPerFrame * f;
            if (player->Health > player->MaxHealth)
                player->Health = player->MaxHealth;
        }
        if (player->Mana < player->MaxMana) {
            EmitRefillSparkles(App, Placement.position, MakeColour(0.3f, 0.3f, 1.0f, 1.0f),
                               MakeColour(0.1f, 0.1f, 1.0f, 0.0f));
            player->Mana += player->MaxMana * kRefillPerFrame * f;
            if (player->Mana > player->MaxMana)
                player->Mana = player->MaxMana;
        }
    }
    // The refill above runs even when he is out of view; only the model is skipped.
    if (Visible)
        Character::Draw();
}

void MasterMage::OnDeath() {
    Character::OnDeath();
}
