// The character base class: defaults, hurt state, item drop and the reward for its death.
// Also the chimney smoke and the burning of hurt characters.
#include "world/Character.h"

#include "engine/Bone.h"
#include "engine/Ground.h"
#include "engine/Language.h"
#include "engine/ModelInstance.h"
#include "engine/Particle.h"
#include "engine/Pickup.h"
#include "engine/Projectile.h"
#include "platform/Random.h"
#include "world/GameLevel.h"
#include "world/GameWorld.h"
#include "world/InterfaceText.h"
#include "world/Item.h"
#include "world/Player.h"

#include <strings.h>

namespace {

// Lowest height of a character above the ground.
const float kAboveGround = 0.5f;
// The hurt and the green light: 3 above the position, radius 9.
const float kLightHeight = 3.0f;
const float kLightRadius = 9.0f;
const std::uint32_t kHurtLightColour = 0xFFA07000;
const std::uint32_t kGreenLightColour = 0xFF00FF00;

// The length is that of "schornstein", so any node whose name starts with it, in any case, counts;
// for example, "Schornstein02" does.
const char kChimneyPrefix[] = "schornstein";
const int kChimneyPrefixLength = 11;

// The carried item drawn by the second roll: the owl three times in eight.
const int kDropKinds[8] = {PickupKind::DragonEgg, PickupKind::Mushroom,   PickupKind::MagicPowder,
                           PickupKind::FaeryJewel, PickupKind::Owl,       PickupKind::ShootingStar,
                           PickupKind::Owl,        PickupKind::Owl};

// From this experience on the master-witch text is shown.
const int kMasterExperience = 100;

// A random roll change of -180..179.5 degrees over a particle's life.
float RandomRoll() { return static_cast<float>(Random() % 720 - 360) * 0.5f; }

}  // namespace

// Team and HostileMask are set after Actor's constructor, overriding whatever it gave them.
Character::Character(GameWorld* app)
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

// Both lights sit 3 above the position and can burn at once. Neither is added for a character that
// is out of view.
void Character::UpdateVisibility() {
    Actor::UpdateVisibility();
    if (!Visible || App == nullptr)
        return;
    Vector p = Placement.position;
    p.y += kLightHeight;
    if (Hurt)
        App->AddDynamicLight(p, kLightRadius, kHurtLightColour);
    if (GreenLight)
        App->AddDynamicLight(p, kLightRadius, kGreenLightColour);
}

// Chimney smoke is emitted before the visibility test, so chimneys smoke even when the model is
// not in view. Burning uses the lost share of health: 300 of 1000 gives 0.7.
void Character::Draw() {
    EmitChimneySmoke();
    if (!Visible)
        return;
    Actor::Draw();
    if (Hurt && MaxHealth != 0.0f)
        EmitBurning(Model, (MaxHealth - Health) / MaxHealth);
}

// With HurtEffects off, Hurt keeps whatever value was last set.
bool Character::Update() {
    // The threshold is compared exactly: 80.0 of 100 already counts as hurt.
    if (HurtEffects)
        Hurt = static_cast<double>(Health) < static_cast<double>(HurtFraction) * static_cast<double>(MaxHealth);
    return Actor::Update();
}

// The count is reset first, so a character added again rebuilds its chimney list instead of
// appending to it. Matches past the 31st are ignored. The drop roll runs even when the model is
// null.
void Character::OnAdded() {
    RollDrop(DropChance);
    ChimneyPointCount = 0;
    if (Model == nullptr)
        return;
    for (int i = 0; i < Model->BoneCount; ++i) {
        Bone* node = &Model->Bones[i];
        if (strncasecmp(node->Name, kChimneyPrefix, kChimneyPrefixLength) == 0 &&
            ChimneyPointCount < MaxChimneyPoints)
            ChimneyPoints[ChimneyPointCount++] = node;
    }
}

// Only a character lower than 0.5 above the ground is moved. It is lifted to that height and loses
// the part of its velocity that points into the ground. Example: velocity (1, -2, 0) on flat
// ground with normal (0, 1, 0) gives into = -2 and removed = (0, -2, 0), so the velocity becomes
// (1, 0, 0).
void Character::PreUpdate() {
    if (App == nullptr || App->Terrain == nullptr)
        return;
    Vector& position = Placement.position;
    GroundHeight = App->Terrain->HeightAt(position.x, position.z);
    if (GroundHeight + kAboveGround > position.y) {
        position.y = GroundHeight + kAboveGround;
        Vector normal(0.0f, 0.0f, 0.0f);
        App->Terrain->NormalAt(position.x, position.z, &normal);
        const float into = Velocity.Dot(normal);
        if (into < 0.0f) {
            Vector removed;
            Velocity.Subtract(*normal.Scaled(&removed, into));
        }
    }
}

// The item is placed where the character died before AddPickup lists it. The reward goes only when
// the player struck last. Experience below 100 shows the minion text; 100 and above shows the
// master-witch text.
void Character::OnDeath() {
    if (CarriedItem != nullptr) {
        Pickup* item = CarriedItem;
        // Dropped once: a character that dies again (a pool member placed anew) cannot list it twice.
        CarriedItem = nullptr;
        item->Placement.position = Placement.position;
        if (App != nullptr && App->World != nullptr)
            App->World->AddPickup(item);
    }
    if (App == nullptr || App->Player == nullptr || LastAttacker != App->Player)
        return;
    const LocalText& text = InterfaceText[Experience < kMasterExperience ? UiMinionBanned : UiMasterWitchBanned];
    App->Player->AddExperience(Experience, text.Get());
}

// Example with the default masks: a friend's shot (hostile mask 4) meets a friend (team 1), and
// since 1 & 4 is 0 it passes through unless the player fired it. A shot without an owner has mask
// 0 and never hits a character.
bool Character::Collides(SceneObject* other) {
    Projectile* shot = dynamic_cast<Projectile*>(other);
    if (shot == nullptr)
        return Actor::Collides(other);
    // Shots pass through their own side, except the player's, which can hit anything.
    const Actor* owner = shot->Owner;
    const bool playerShot = App != nullptr && owner != nullptr && owner == App->Player;
    const std::uint32_t ownerMask = owner != nullptr ? owner->HostileMask : 0u;
    if ((Team & ownerMask) == 0 && !playerShot)
        return false;
    if (!Actor::Collides(other))
        return false;
    if (Model == nullptr)
        return true;
    // The model pose is first updated to the current placement, so the ray along the shot's last
    // step tests the model where it now stands. On a hit, the shot is moved to the hit point and
    // stopped.
    Vector step;
    shot->Placement.position.Minus(&step, shot->PreviousPosition);
    Model->UpdatePose(Placement);
    if (Model->RayPick(shot->Placement.position, step) == nullptr)
        return false;
    shot->Placement.position = Model->HitPoint;
    shot->SpeedFactor = 0.0f;
    return true;
}

// CarriedItem is cleared first, so a new roll forgets any earlier item. A chance of 0 returns
// before any random number is drawn.
void Character::RollDrop(float chance) {
    CarriedItem = nullptr;
    // The product is compared without rounding: 0.33 gives an item for rolls 0..33.
    const double percent = static_cast<double>(chance) * 100.0;
    if (percent == 0.0)
        return;
    // Roll is 0..99, so 0.33 gives 34 chances in 100.
    const int roll = Random() % 100;
    if (!(percent > static_cast<double>(roll)))
        return;
    const int kind = kDropKinds[Random() % 8];
    // Both rolls are drawn even when there is no level to make the item in.
    if (App == nullptr || App->CurrentLevel == nullptr)
        return;
    CarriedItem = App->CurrentLevel->SpawnPickup(kind);
    // The level frees the item with itself, whether or not it is ever dropped.
    App->CurrentLevel->Adopt(CarriedItem);
}

// Each chimney node gets its own smoke, from the node's world position as last posed. The count
// per node comes from ParticlesThisFrame at a rate of 4.
void Character::EmitChimneySmoke() {
    if (App == nullptr)
        return;
    for (int c = 0; c < ChimneyPointCount; ++c) {
        const Vector at = ChimneyPoints[c]->World.position;
        for (int made = 0; made < App->ParticlesThisFrame(4.0f); ++made) {
            Particle* smoke = App->SpawnParticle(at, App->FlamePool);
            if (smoke == nullptr)
                continue;
            smoke->StartColour.Set(1.0f, 1.0f, 1.0f, 0.1f);
            smoke->EndColour.Set(0.0f, 0.0f, 0.0f, 0.0f);
            smoke->Velocity.Set(0.0f, 0.03f, 0.0f);
            smoke->StartSize = 0.3f;
            smoke->EndSize = 3.0f;
            smoke->DestBlend = D3DBLEND_INVSRCALPHA;
            smoke->Lifetime = 3000;
            smoke->RollChange = RandomRoll();
        }
    }
}

// The fraction must lie in 0..1; anything else, NaN included, emits nothing.
void Character::EmitBurning(ModelInstance* model, float fraction) {
    if (App == nullptr || model == nullptr || model->BoneCount <= 0 || !(fraction >= 0.0f && fraction <= 1.0f))
        return;
    // The more damaged, the more of the model burns.
    const int burning = static_cast<int>(static_cast<float>(model->BoneCount) * fraction);
    // The first BoneCount x fraction nodes, rounded down, burn in bone order. For example, 12
    // nodes at fraction 0.5 burn nodes 0..5; at full health, none burn.
    for (int i = 0; i < burning; ++i) {
        const Vector at = model->Bones[i].World.position;
        for (int made = 0; made < App->ParticlesThisFrame(7.0f); ++made) {
            Particle* fire = App->SpawnParticle(at, App->FlamePool);
            if (fire == nullptr)
                continue;
            fire->StartColour.Set(1.0f, 0.5f, 0.2f, 1.0f);
            fire->EndColour.Set(1.0f, 0.3f, 0.0f, 0.0f);
            fire->Velocity.Set(0.0f, 0.05f, 0.0f);
            // Flames start at 0.7..0.99 and last 0.7 s.
            fire->StartSize = 0.7f + static_cast<float>(Random() % 30) * 0.01f;
            fire->EndSize = 0.1f;
            fire->DestBlend = D3DBLEND_ONE;
            fire->Lifetime = 700;
            fire->RollChange = RandomRoll();
        }
        // Dark smoke comes at the far lower rate of 0.1 per node and grows from 0.2 to 5 over
        // three seconds.
        for (int made = 0; made < App->ParticlesThisFrame(0.1f); ++made) {
            Particle* smoke = App->SpawnParticle(at, App->FlamePool);
            if (smoke == nullptr)
                continue;
            smoke->StartColour.Set(1.0f, 1.0f, 1.0f, 1.0f);
            smoke->EndColour.Set(0.0f, 0.0f, 0.0f, 0.0f);
            smoke->Velocity.Set(0.0f, 0.03f, 0.0f);
            smoke->StartSize = 0.2f;
            smoke->EndSize = 5.0f;
            smoke->DestBlend = D3DBLEND_INVSRCALPHA;
            smoke->Lifetime = 3000;
            smoke->RollChange = RandomRoll();
        }
    }
}
