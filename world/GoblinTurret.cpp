// The goblin turret.
// The top turns towards the target; the barrel fires cannonballs.
#include "world/GoblinTurret.h"

#include "engine/GameClock.h"
#include "engine/Level.h"
#include "engine/ModelInstance.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "platform/GraphicsDevice.h"
#include "world/GameWorld.h"
#include "world/Player.h"

#include <cmath>
#include <cstring>

namespace {

const float kModelScale = 2.0f;
// The top turns at most half a degree per frame unit and fires within 5 degrees and 40 units.
const float kTurnPerFrame = 0.5f;
const float kAimTolerance = 5.0f;
const float kFireRange = 40.0f;
// The cannonball leaves half a unit in front of the top, with radius 0.6.
const float kMuzzleDistance = 0.5f;
const float kShotRadius = 0.6f;
// Each degree of the top's turn rolls the wheels by five.
const float kWheelRoll = 5.0f;
const float kPi = 3.14159f;

void SetLighting(Renderer* renderer, bool on) {
    if (renderer != nullptr && renderer->Device != nullptr)
        renderer->Device->SetRenderState(D3DRS_LIGHTING, on ? 1u : 0u);
}

void FreeInstance(ModelInstance*& instance) {
    if (instance == nullptr)
        return;
    instance->Free();
    delete instance;
    instance = nullptr;
}

}  // namespace

GoblinTurret::GoblinTurret(GameWorld* app)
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
    NextShotTime = 0;
    std::strncpy(ModelFile, "gturretbase.3do", NameSize - 1);
    Scale = kModelScale;
    MapIconSize = 0.03f;
    if (Renderer != nullptr) {
        Model = Renderer->GetModel("gturretbase.3do", kModelScale);
        Top = Renderer->GetModel("gturrettop.3do", kModelScale);
        Wheel = Renderer->GetModel("gturretwheel01.3do", kModelScale);
        MapIcon = Renderer->GetTexture("mapgturret.bmp", true, true);
    }
    if (Model != nullptr)
        TurretNode = Model->FindBone("turret");
    if (Top != nullptr) {
        WheelNodes[0] = Top->FindBone("wheel01");
        WheelNodes[1] = Top->FindBone("wheel02");
    }
}

GoblinTurret::~GoblinTurret() {
    // Top and wheel are the turret's own instances; the level frees only the base model.
    FreeInstance(Top);
    FreeInstance(Wheel);
}

void GoblinTurret::Draw() {
    if (!IsVisible())
        return;
    Building::Draw();
    if (TurretNode == nullptr)
        return;
    SetLighting(Renderer, true);
    TopFrame.position = TurretNode->World.position;
    if (Top != nullptr) {
        Top->Draw(TopFrame);
        for (int i = 0; i < WheelCount; ++i) {
            if (WheelNodes[i] == nullptr)
                continue;
            WheelFrames[i] = WheelNodes[i]->World;
            WheelFrames[i].Pitch(WheelAngle * kWheelRoll);
            if (Wheel != nullptr)
                Wheel->Draw(WheelFrames[i]);
        }
    }
    SetLighting(Renderer, false);
}

void GoblinTurret::DrawShadow() {
    if (!Visible)
        return;
    Building::DrawShadow();
    if (Top != nullptr)
        Top->DrawShadow(TopFrame);
    if (Wheel != nullptr)
        for (int i = 0; i < WheelCount; ++i)
            Wheel->DrawShadow(WheelFrames[i]);
}

bool GoblinTurret::Update() {
    const bool alive = Character::Update();
    Target = App != nullptr ? App->Player : nullptr;
    if (Target == nullptr)
        return alive;
    // Out of view the top is not drawn, which is where it takes its place: take it from the base here, so a
    // turret that has never been seen does not aim and fire from the world's origin.
    if (!Visible) {
        if (TurretNode != nullptr) {
            Model->UpdatePose(Placement);
            TopFrame.position = TurretNode->World.position;
        } else {
            TopFrame.position = Placement.position;
        }
    }
    Vector d;
    Target->Placement.position.Minus(&d, TopFrame.position);
    d.y = 0.0f;
    const float dist = d.Normalize();
    Vector f = TopFrame.forward;
    f.y = 0.0f;
    if (dist == 0.0f || f.Normalize() == 0.0f)
        return alive;
    float c = f.Dot(d);
    if (c > 1.0f)
        c = 1.0f;
    if (c < -1.0f)
        c = -1.0f;
    float e = std::acos(c) * 180.0f / kPi;
    if (TopFrame.right.Dot(d) > 0.0f)
        e = -e;
    const float m = App->FrameFactor * kTurnPerFrame;
    if (std::fabs(e) < kAimTolerance && dist < kFireRange)
        Shoot();
    float step = e;
    if (step > m)
        step = m;
    if (step < -m)
        step = -m;
    TopFrame.Yaw(step);
    WheelAngle = std::fmod(WheelAngle + step, 360.0f);
    return alive;
}

void GoblinTurret::OnDeath() {
    Character::OnDeath();
    if (App != nullptr)
        App->SpawnExplosion(Placement, 0);
}

bool GoblinTurret::Collides(SceneObject* other) {
    return Actor::Collides(other);
}

void GoblinTurret::OnHit(Projectile* shot) {
    Actor::OnHit(shot);
}

bool GoblinTurret::Shoot() {
    const std::uint32_t now = GameClock::Now();
    if (!(NextShotTime < now) || Target == nullptr)
        return false;
    if (App == nullptr || App->World == nullptr)
        return true;
    Orientation muzzle;
    muzzle.CopyFrom(&TopFrame);
    Target->Placement.position.Minus(&muzzle.forward, muzzle.position);
    muzzle.Orthonormalize();
    Vector ahead;
    muzzle.position.Add(*muzzle.forward.Scaled(&ahead, kMuzzleDistance));
    Projectile* shot = App->World->SpawnProjectile(&muzzle, ShotType, this);
    if (shot != nullptr) {
        shot->Owner = this;
        shot->Model = App->BigCannonballModel;
        NextShotTime = now + static_cast<std::uint32_t>(FireInterval);
        shot->Damage = ShotDamage;
        shot->HomingTarget = Target;
        shot->Radius = kShotRadius;
    }
    return true;
}
