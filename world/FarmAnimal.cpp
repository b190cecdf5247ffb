// Farm animals.
// Sheep and wild boars graze and flee from shots and from the player; the player's water heals them.
#include "world/FarmAnimal.h"

#include "engine/Bone.h"
#include "engine/ModelInstance.h"
#include "engine/Particle.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "platform/Random.h"
#include "world/GameWorld.h"
#include "world/Player.h"
#include "world/SpellKinds.h"

#include <strings.h>

namespace {

// One voice file is picked at random per animal in OnAdded: six for a sheep, four for a boar.
const char* const kSheepVoices[] = {"sheep01.wav", "sheep02.wav", "sheep03.wav",
                                    "sheep04.wav", "sheep05.wav", "sheep06.wav"};
const char* const kBoarVoices[] = {"Wildschwein Grunz1.WAV", "Wildschwein Grunz2.WAV", "Wildschwein Grunz3.WAV",
                                   "Wildschwein Grunz4.WAV"};
// Nearer than 8 units (squared) the player startles a grazing animal.
const float kStartleDistanceSquared = 64.0f;
// The turn factor handed to TurnTowards while fleeing. The throttle below is what a fleeing animal
// runs with each frame.
const float kTurnFactor = 2.0f;
const float kRunThrottle = 0.002f;
// A grazing boar walks slowly in circles.
const float kBoarWalkThrottle = 0.0003f;
const float kBoarWalkTurn = 0.5f;
// A flee point lies this far from the animal, in a random horizontal direction. A run ends within
// 1 unit of it.
const float kFleeLength = 5.0f;
const float kArrivedSquared = 1.0f;
// Water heals a quarter of the maximum; below 70 % afterwards it sparkles.
const float kWaterHeal = 0.25f;
const float kSparkleBelow = 0.7f;
// Shots never kill: the health stops here.
const float kShotFloor = 10.0f;
// Rate handed to ParticlesThisFrame for the smoke a hurt animal gives off.
const float kPuffsPerSecond = 10.0f;

// A whole number from 0 to 99 as a float, used for the sparkle offsets.
float Draw100() { return static_cast<float>(Random() % 100); }

}  // namespace

// Kind starts as sheep until OnAdded decides it from the record's model file, so OnAdded must run
// before Think or Flee choose animations by kind.
FarmAnimal::FarmAnimal(GameWorld* app)
    : Enemy(app), FleePoint(0.0f, 0.0f, 0.0f), Kind(KindSheep), Voice(nullptr) {
    ThinkAsPlayer = true;
    State = StateIdle;
    HurtEffects = true;
    Throttle = 0.0f;
}

FarmAnimal::~FarmAnimal() = default;

// The puffs come only while Hurt, and only if the model has a bone named "bone07". They rise from
// that bone's world position.
void FarmAnimal::Draw() {
    Enemy::Draw();
    if (!Hurt || Model == nullptr || App == nullptr) return;
    Bone* node = Model->FindBone("bone07");
    if (node == nullptr) return;
    // ParticlesThisFrame keeps the count near ten per second whatever the frame rate. A null spawn
    // from a full pool is skipped.
    for (int made = 0; made < App->ParticlesThisFrame(kPuffsPerSecond); ++made) {
        Particle* puff = App->SpawnParticle(node->World.position, App->FlamePool);
        if (puff == nullptr) continue;
        puff->StartColour.Set(0.5f, 0.5f, 0.5f, 1.0f);
        puff->EndColour.Set(0.0f, 0.0f, 0.0f, 0.0f);
        puff->Velocity.Set(0.0f, 0.02f, 0.0f);
        puff->StartSize = 0.05f;
        puff->EndSize = 0.7f;
        puff->DestBlend = 6;
        puff->Lifetime = 2000;
        // Random() % 720 - 360 gives -360..359, and halving gives roll speeds of -180 to 179.5.
        puff->RollChange = static_cast<float>(Random() % 720 - 360) * 0.5f;
    }
}

void FarmAnimal::OnAdded() {
    // The loader's model for the record gives way to the animal's own; it carries no item and has no
    // chimneys.
    Kind = ::strncasecmp(ModelFile, "sheep", 5) == 0 ? KindSheep : KindBoar;
    // The record's model is freed before SetModel, so it never stays loaded beside the animal's
    // own.
    FreeModel();
    const bool sheep = Kind == KindSheep;
    MapIcon = Renderer != nullptr ? Renderer->GetTexture(sheep ? "mapsheep.bmp" : "mappig.bmp", true, true) : nullptr;
    ModelInstance* model = SetModel(sheep ? "sheep.3do" : "wschwein.3do", sheep ? 3.0f : 0.5f);
    // A boar starts in its feeding loop at once; a sheep gets its feeding animation only after its
    // first run ends.
    if (!sheep && model != nullptr) model->PlayAnimation("wschweinfuttern", true);
    Radius = 1.0f;
    MapIconSize = 0.02f;
    // Without a sound system Voice stays null and Flee runs silently.
    if (App != nullptr && App->Sound != nullptr)
        Voice = App->Sound->GetSound(sheep ? kSheepVoices[Random() % 6] : kBoarVoices[Random() % 4], true);
}

void FarmAnimal::OnDeath() {
    // Calls Character's handler directly, skipping Enemy's.
    Character::OnDeath();
}

void FarmAnimal::OnHit(Projectile* shot) {
    // An invulnerable animal ignores every shot, water included.
    if (shot == nullptr || Invulnerable) return;
    const bool playerShot = App != nullptr && App->Player != nullptr && shot->Owner == App->Player;
    // Only water fired by the player heals; water from anyone else takes the damage branch.
    if (playerShot && shot->Kind == Shot::Water) {
        Health += kWaterHeal * MaxHealth;
        // The sparkle test runs after the heal and before the clamp. With MaxHealth 100, 30
        // becomes 55 and sparkles, while 50 becomes 75 and does not. 90 becomes 115 and is clamped
        // to 100.
        if (Health < kSparkleBelow * MaxHealth && App != nullptr) {
            // Each pass makes one white sparkle and one blue glow. A ParticleDetail of 50 gives 10
            // passes and up to 20 particles; below 5 there are none.
            for (int i = 0; i < App->ParticleDetail / 5; ++i) {
                Particle* sparkle = App->SpawnParticle(Placement.position, App->FlarePool);
                if (sparkle != nullptr) {
                    const float x = Draw100() - 50.0f;
                    const float y = Draw100() * 0.1f;
                    const float z = Draw100() - 50.0f;
                    // Draws of 0..99 become side offsets of -1.5 to 1.47 and a height of 0 to
                    // about 0.3.
                    sparkle->Offset.Set(x * 0.03f, y * 0.03f, z * 0.03f);
                    sparkle->StartColour.Set(1.0f, 1.0f, 1.0f, 1.0f);
                    sparkle->Lifetime = 2000 + Random() % 1000;
                    sparkle->Velocity.Set(0.0f, 0.01f, 0.0f);
                    sparkle->RollChange = static_cast<float>(Random() % 1000 - 500);
                    sparkle->Spin = static_cast<float>(Random() % 1000 - 500);
                }
                Particle* glow = App->SpawnParticle(Placement.position, App->FlamePool);
                if (glow != nullptr) {
                    const float x = Draw100() - 50.0f;
                    const float y = Draw100() * 0.1f;
                    const float z = Draw100() - 50.0f;
                    glow->Offset.Set(x * 0.01f, y * 0.01f, z * 0.01f);
                    glow->StartColour.Set(0.1f, 0.1f, 1.0f, 1.0f);
                    glow->StartSize = 0.5f;
                    glow->EndSize = 1.5f;
                    glow->Lifetime = 1000;
                    glow->DestBlend = 2;
                    glow->Velocity.Set(0.0f, 0.0f, 0.0f);
                    glow->RollChange = static_cast<float>(Random() % 1000 - 500);
                    glow->Spin = static_cast<float>(Random() % 1000 - 500);
                }
            }
        }
        if (Health > MaxHealth) Health = MaxHealth;
        return;
    }
    Health -= shot->Damage;
    // Health 15 hit for 20 would reach -5 and is lifted to 10.
    if (Health <= 0.0f) Health = kShotFloor;
    if (Health > MaxHealth) Health = MaxHealth;
    // Every non-healing hit picks a fresh flee point, even if the animal is already running.
    Flee();
}

void FarmAnimal::Think() {
    ::Player* player = App != nullptr ? App->Player : nullptr;
    // Target always follows the player, null included. Without a player nothing moves this frame.
    Target = player;
    if (player == nullptr) return;
    // Cleared each frame, so the animal stands still unless a branch below sets the throttle.
    Throttle = 0.0f;
    if (State == StateIdle) {
        if (DistanceSquared(player->Placement.position, Placement.position) < kStartleDistanceSquared) {
            // Flee takes the animal out of idle at once, so one approach counts once per run.
            player->StartledAnimals += 1;
            Flee();
        } else if (Hurt) {
            // A hurt animal that reaches its flee point starts another run on its next frame, so
            // it keeps running while Hurt stays set.
            Flee();
        }
        // This also runs on the frame the animal starts to flee. The flee branch below then
        // overrides the throttle.
        if (Kind == KindBoar) {
            Throttle = kBoarWalkThrottle;
            Placement.Yaw(kBoarWalkTurn * FrameFactor());
        }
    }
    if (State == StateFlee) {
        Vector toPoint;
        // The height difference is dropped so the turn stays horizontal.
        FleePoint.Minus(&toPoint, Placement.position);
        toPoint.y = 0.0f;
        TurnTowards(toPoint, kTurnFactor);
        YawRate = 0.0f;
        PitchRate = 0.0f;
        Throttle = kRunThrottle;
        if (DistanceSquared(FleePoint, Placement.position) < kArrivedSquared) {
            State = StateIdle;
            if (Model != nullptr) Model->PlayAnimation(Kind == KindSheep ? "schaaffood" : "wschweinfuttern", true);
        }
    }
    // Idle or fleeing, the animal is set onto the ground height at its x and z every frame.
    Placement.position.y = GroundAt(Placement.position.x, Placement.position.z);
}

void FarmAnimal::Flee() {
    State = StateFlee;
    // b is drawn first and goes to z; each lies in -50..49. For a = 30 and b = -40 the unit
    // direction is (0.6, 0, -0.8). Scaled to 5, that puts the flee point 3 along x and -4 along z.
    const float b = static_cast<float>(Random() % 100 - 50);
    const float a = static_cast<float>(Random() % 100 - 50);
    Vector direction(a, 0.0f, b);
    direction.Normalize();
    direction.Scale(kFleeLength);
    Placement.position.Plus(&FleePoint, direction);
    FleePoint.y = GroundAt(FleePoint.x, FleePoint.z);
    // The voice plays at the animal's position each time a run starts.
    if (Voice != nullptr) Voice->Play3D(Placement.position, false);
    if (Model != nullptr) Model->PlayAnimation(Kind == KindSheep ? "shaafrun" : "wschweinsgalopp", true);
}
