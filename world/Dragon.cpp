// The dragon.
// Its fireball is armed by Shoot and released by Update.
#include "world/Dragon.h"

#include "engine/AnimationClip.h"
#include "engine/Bone.h"
#include "engine/GameClock.h"
#include "engine/Level.h"
#include "engine/ModelInstance.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "platform/Random.h"
#include "platform/SystemClock.h"
#include "world/GameWorld.h"

namespace {

// The fire clip may start only in the first 100 ms of a loop of the flight clip.
const std::uint32_t kLoopWindow = 100;
// The fireball leaves this long after the fire clip started.
const std::uint32_t kBreathDelay = 1000;
const float kFireballSpeed = 1.5f;
// About one node in twenty bursts when the dragon dies.
const int kBurstOneIn = 20;

}  // namespace

Dragon::Dragon(GameWorld* app) : Enemy(app), FireTime(0) {
    const float d = app ? app->DifficultyFactor : 1.0f;
    Team = TeamEnemies;
    HostileMask = TeamFriends;
    Radius = 5.0f;
    ShotDamage = 200.0f * d;
    ShotType = 6;
    MaxHealth = Health = 2000.0f * d;
    FireInterval = 3000;
    Experience = 50;
    DropChance = 1.0f;
    ModelInstance* model = SetModel("drache1.3do", 0.3f);
    if (model != nullptr) model->PlayAnimation("drachefliegen", true);
    MapIcon = Renderer != nullptr ? Renderer->GetTexture("mapdrache.bmp", true, true) : nullptr;
    MapIconSize = 0.035f;
}

Dragon::~Dragon() = default;

bool Dragon::Update() {
    const bool alive = Enemy::Update();
    if (FireTime != 0 && FireTime < GameClock::Now()) {
        PoseModel();
        Bone* node = Model != nullptr ? Model->FindBone("bone15") : nullptr;
        if (node != nullptr) {
            Orientation mouth;
            mouth.CopyFrom(&node->World);
            mouth.forward.Assign(Placement.forward);
            mouth.Orthonormalize();
            Projectile* shot = nullptr;
            if (App != nullptr && App->World != nullptr) shot = App->World->SpawnProjectile(&mouth, ShotType, this);
            if (shot != nullptr) {
                shot->Owner = this;
                shot->Damage = ShotDamage;
                shot->HomingTarget = Target;
                shot->SpeedFactor *= kFireballSpeed;
            }
        }
        FireTime = 0;
    }
    return alive;
}

void Dragon::OnDeath() {
    Character::OnDeath();
    if (Model == nullptr || App == nullptr) return;
    PoseModel();
    for (int i = 0; i < Model->BoneCount; ++i)
        if (Random() % kBurstOneIn == 0) App->SpawnExplosion(Model->Bones[i].World, 0);
}

void Dragon::PoseModel() {
    // The bones' world frames are only brought up to date when the model is drawn, and a dragon out of view
    // is not: the model is posed at the dragon's placement before its nodes are read.
    if (Model != nullptr) Model->UpdatePose(Placement);
}

bool Dragon::Shoot() {
    const std::uint32_t now = GameClock::Now();
    if (NextShotTime >= now || Model == nullptr || Model->LoopClip == nullptr) return false;
    // A flight clip of 0 ms has no loop start to wait for: no fireball.
    const std::uint32_t duration = Model->LoopClip->GetDuration();
    if (duration == 0) return false;
    const std::uint32_t phase = (SystemClock::Ticks() - Model->LoopStart) % duration;
    if (phase < kLoopWindow) {
        NextShotTime = now + static_cast<std::uint32_t>(FireInterval);
        Model->PlayAnimation("drachefeuern3", false);
        FireTime = now + kBreathDelay;
    }
    return false;
}
