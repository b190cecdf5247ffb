// The flying enemy kinds.
// Each constructor sets its kind's values, scaled by the difficulty factor, and its looks and sounds.
#include "world/EnemyKinds.h"

#include "engine/Bone.h"
#include "engine/GameClock.h"
#include "engine/ModelInstance.h"
#include "engine/Particle.h"
#include "engine/Renderer.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "platform/BoundedText.h"
#include "platform/GraphicsDevice.h"
#include "platform/Random.h"
#include "world/GameWorld.h"
#include "world/Player.h"


namespace {

// Packed colours handed to AddDynamicLight. The pumpkin and the skull share the yellow one.
const std::uint32_t kOrangeLight = 0xFFA07000u;
const std::uint32_t kYellowLight = 0xFFFFFF00u;
const std::uint32_t kGreyLight = 0xFFA0A0A0u;
const float kLightRadius = 9.0f;
const float kGhostLightRadius = 5.0f;
// Trail particles per second: this many per unit of speed, plus one.
const float kTrailPerSpeed = 300.0f;
// Unlike the trail rate, the goblin's smoke rate does not depend on speed.
const float kGoblinSmokePerSecond = 10.0f;

// Every enemy kind is on the enemies' side.
void SetEnemySide(Character* character) {
    // Each kind's constructor calls this after Enemy's constructor, replacing the friends' side
    // that Character sets.
    character->Team = Character::TeamEnemies;
    character->HostileMask = Character::TeamFriends;
}

// Health and damage scale linearly with this factor. A factor of 1.5 gives the witch 750 health
// and 75 damage. Without a world the factor is 1.
float Difficulty(const GameWorld* app) { return app != nullptr ? app->DifficultyFactor : 1.0f; }

// The model with its looping clip (none for a null clip name).
void LoadModel(SceneObject* object, const char* file, float scale, const char* clip) {
    ModelInstance* model = object->SetModel(file, scale);
    // A null clip leaves the model without a looping clip, as for the pumpkin, the skull and the
    // goblin.
    if (model != nullptr && clip != nullptr) model->PlayAnimation(clip, true);
}

::Texture* LoadIcon(const SceneObject* object, const char* file) {
    return object->Renderer != nullptr ? object->Renderer->GetTexture(file, true, true) : nullptr;
}

::Sound* Load3DSound(const GameWorld* app, const char* file) {
    return app != nullptr && app->Sound != nullptr ? app->Sound->GetSound(file, true) : nullptr;
}

// Offset scatter: z drawn first, y second, x third, each -50..49, times the scatter.
void Scatter(Particle* particle, float scatter) {
    const float z = static_cast<float>(Random() % 100 - 50);
    const float y = static_cast<float>(Random() % 100 - 50);
    const float x = static_cast<float>(Random() % 100 - 50);
    // With a scatter of 0.0005, each offset lies within -0.025..0.0245. The velocity is zeroed, so
    // the particle starts at rest.
    particle->Offset.Set(x * scatter, y * scatter, z * scatter);
    particle->Velocity.Set(0.0f, 0.0f, 0.0f);
}

// The trail particle settings of one kind.
struct TrailLook {
    float Scatter;
    float Start[4];
    bool SetEnd;
    float End[4];
    float StartSize;
    bool SetEndSize;
    float EndSize;
    std::int32_t Lifetime;
    std::int32_t DestBlend;
};

// The pumpkin and skull trails differ only in their start colour. The witch's trail scatters
// wider, lives shorter, fades to a set end colour and shrinks to size 0.
const TrailLook kPumpkinTrail = {0.0005f, {0.9f, 0.9f, 0.1f, 1.0f}, false, {}, 0.3f, false, 0.0f, 700, 6};
const TrailLook kWitchTrail = {0.003f, {0.3f, 0.3f, 1.0f, 1.0f}, true, {1.0f, 1.0f, 0.1f, 1.0f}, 0.5f, true, 0.0f,
                               500, 2};
const TrailLook kSkullTrail = {0.0005f, {1.0f, 0.1f, 0.1f, 1.0f}, false, {}, 0.3f, false, 0.0f, 700, 6};

void ApplyLook(Particle* particle, const TrailLook& look) {
    Scatter(particle, look.Scatter);
    particle->StartColour.Set(look.Start[0], look.Start[1], look.Start[2], look.Start[3]);
    if (look.SetEnd) particle->EndColour.Set(look.End[0], look.End[1], look.End[2], look.End[3]);
    particle->StartSize = look.StartSize;
    if (look.SetEndSize) particle->EndSize = look.EndSize;
    particle->Lifetime = look.Lifetime;
    particle->DestBlend = look.DestBlend;
}

// A trail at the position, the count asked anew before each particle.
void EmitTrail(Enemy* enemy, int pool, const TrailLook& look) {
    GameWorld* app = enemy->App;
    if (app == nullptr) return;
    // At speed 0.01 the rate is 300 x 0.01 + 1 = 4 particles per second. A stationary enemy still
    // emits one per second.
    const float rate = kTrailPerSpeed * enemy->Velocity.Length() + 1.0f;
    for (int made = 0; made < app->ParticlesThisFrame(rate); ++made) {
        Particle* particle = app->SpawnParticle(enemy->Placement.position, pool);
        // When SpawnParticle returns null, that particle is skipped but still counted.
        if (particle != nullptr) ApplyLook(particle, look);
    }
}

}  // namespace

// Laughs() nulls all five slots. Only the first two are loaded, and only when a sound system
// exists.
Witch::Witch(GameWorld* app) : Enemy(app), Laughs() {
    const float d = Difficulty(app);
    SetEnemySide(this);
    MaxHealth = Health = 500.0f * d;
    ShotType = 10;
    ShotDamage = 50.0f * d;
    Experience = 20;
    LoadModel(this, "witch.3do", 1.5f, "witchanim");
    MapIcon = LoadIcon(this, "mapwitchnormal.bmp");
    MapIconSize = 0.03f;
    if (app != nullptr && app->Sound != nullptr) {
        Laughs[0] = app->Sound->GetSound("wi_lol01.wav", true);
        Laughs[1] = app->Sound->GetSound("wi_lol02.wav", true);
    }
}

Witch::~Witch() = default;

void Witch::UpdateVisibility() {
    Character::UpdateVisibility();
    // The light is added on every visibility update, even while the witch is not visible.
    if (App != nullptr) App->AddDynamicLight(Placement.position, kLightRadius, kOrangeLight);
}

void Witch::Draw() {
    if (!Visible) return;
    // The trail is emitted before the model is drawn, and not at all while the witch is invisible.
    if (App != nullptr) EmitTrail(this, App->FlarePool, kWitchTrail);
    Enemy::Draw();
}

void Witch::OnDeath() {
    Character::OnDeath();
    if (App != nullptr) App->SpawnMagicBurst(Placement);
    // Only the first laugh is ever played.
    if (Laughs[0] != nullptr) Laughs[0]->Play3D(Placement.position, false);
}

// Witch's constructor has already run. The witch model, icon and laughs are loaded first and then
// replaced below.
MasterWitch::MasterWitch(GameWorld* app) : Witch(app) {
    const float d = Difficulty(app);
    MaxHealth = Health = 1500.0f * d;
    ShotType = 5;
    ShotDamage = 90.0f * d;
    FireInterval = 1000;
    Experience = 200;
    FlightSpeed = 0.015f;
    TurnRate = 2.0f;
    DropChance = 1.0f;
    AttackRange = 60.0f;
    // The witch's model gives way to the master witch's own.
    FreeModel();
    LoadModel(this, "bigwitch.3do", 1.8f, "uberwitch");
    MapIcon = LoadIcon(this, "mapwitch02.bmp");
    MapIconSize = 0.04f;
    if (app != nullptr && app->Sound != nullptr) {
        Laughs[0] = app->Sound->GetSound("wi_lol01.wav", true);
        Laughs[1] = app->Sound->GetSound("wi_lol02.wav", true);
    }
}

MasterWitch::~MasterWitch() = default;

void MasterWitch::OnDeath() {
    // Only forwards to the witch's death.
    Witch::OnDeath();
}

void MasterWitch::FindTarget() {
    if (App == nullptr) return;
    // Only the player is considered, with no hostile-side check and no AttackerCount cap. Beyond
    // 60 units (3600 squared), the target is cleared.
    Target = App->Player;
    if (Target != nullptr &&
        DistanceSquared(Placement.position, Target->Placement.position) > AttackRange * AttackRange)
        Target = nullptr;
}

Pumpkin::Pumpkin(GameWorld* app) : Enemy(app) {
    const float d = Difficulty(app);
    SetEnemySide(this);
    // FireInterval and Experience are left as inherited.
    MaxHealth = Health = 300.0f * d;
    ShotType = 11;
    ShotDamage = 50.0f * d;
    Radius = 1.5f;
    LoadModel(this, "mrpumpkin.3do", 1.5f, nullptr);
    MapIcon = LoadIcon(this, "mapmpumpkin.bmp");
    MapIconSize = 0.02f;
}

Pumpkin::~Pumpkin() = default;

void Pumpkin::UpdateVisibility() {
    // The skull's yellow light.
    Character::UpdateVisibility();
    if (App != nullptr) App->AddDynamicLight(Placement.position, kLightRadius, kYellowLight);
}

void Pumpkin::Draw() {
    if (!Visible) return;
    if (App != nullptr) EmitTrail(this, App->FlamePool, kPumpkinTrail);
    Enemy::Draw();
}

void Pumpkin::OnDeath() {
    Character::OnDeath();
    if (App != nullptr) App->SpawnMagicBurst(Placement);
}

Ghost::Ghost(GameWorld* app) : Enemy(app) {
    const float d = Difficulty(app);
    SetEnemySide(this);
    MaxHealth = Health = 500.0f * d;
    ShotType = 2;
    ShotDamage = 50.0f * d;
    FireInterval = 1500;
    Experience = 10;
    Radius = 2.0f;
    LoadModel(this, "geist.3do", 1.0f, "geistfliegen");
    MapIcon = LoadIcon(this, "mapgeist.bmp");
    MapIconSize = 0.03f;
    // Name's own size bounds the copy.
    CopyCut(Name, sizeof Name, "Vergessene Seele");
    AttackSound = Load3DSound(app, "geist angriff 01.wav");
}

Ghost::~Ghost() = default;

void Ghost::UpdateVisibility() {
    Character::UpdateVisibility();
    // Unlike the witch, pumpkin and skull lights, the ghost's smaller grey light is added only
    // while the ghost is visible.
    if (Visible && App != nullptr) App->AddDynamicLight(Placement.position, kGhostLightRadius, kGreyLight);
}

void Ghost::OnDeath() {
    // The burst is spawned before Character::OnDeath, the reverse order of the other kinds.
    if (App != nullptr) App->SpawnMagicBurst(Placement);
    Character::OnDeath();
}

Skull::Skull(GameWorld* app) : Enemy(app) {
    const float d = Difficulty(app);
    SetEnemySide(this);
    // ShotType is not set here, so the skull fires whatever type it inherits.
    MaxHealth = Health = 300.0f * d;
    ShotDamage = 60.0f * d;
    FireInterval = 1000;
    Experience = 20;
    FlightSpeed = 0.02f;
    LoadModel(this, "skulli.3do", 1.5f, nullptr);
    MapIcon = LoadIcon(this, "mapskull.bmp");
    MapIconSize = 0.02f;
    AttackSound = Load3DSound(app, "skull angriff01.wav");
}

Skull::~Skull() = default;

void Skull::UpdateVisibility() {
    Character::UpdateVisibility();
    if (App != nullptr) App->AddDynamicLight(Placement.position, kLightRadius, kYellowLight);
}

void Skull::Draw() {
    if (!Visible) return;
    if (App != nullptr) {
        // Spread along the last step, so the trail has no gaps at speed.
        const float rate = kTrailPerSpeed * Velocity.Length() + 1.0f;
        const int count = App->ParticlesThisFrame(rate);
        Vector step;
        Placement.position.Minus(&step, PreviousPosition);
        // The count is asked once and spread along the step from PreviousPosition. With 4
        // particles they sit at 0, 0.25, 0.5 and 0.75 of the step, so none lands exactly on the
        // current position.
        for (int i = 0; i < count; ++i) {
            Vector at;
            Vector part;
            PreviousPosition.Plus(&at, *step.Scaled(&part, static_cast<float>(i) / static_cast<float>(count)));
            Particle* particle = App->SpawnParticle(at, App->FlamePool);
            if (particle != nullptr) ApplyLook(particle, kSkullTrail);
        }
    }
    Enemy::Draw();
}

void Skull::OnDeath() {
    Character::OnDeath();
    if (App != nullptr) App->SpawnExplosion(Placement, 0);
}

bool Skull::Shoot() {
    const bool fired = Enemy::Shoot();
    // The bite clip plays once whenever Enemy::Shoot returns true.
    if (fired && Model != nullptr) Model->PlayAnimation("totenkoppbeissen", false);
    return fired;
}

FlyingGoblin::FlyingGoblin(GameWorld* app)
    : Enemy(app), Rotor(nullptr), Key(nullptr), RotorNode(nullptr), KeyNode(nullptr) {
    const float d = Difficulty(app);
    SetEnemySide(this);
    MaxHealth = Health = 500.0f * d;
    ShotType = 12;
    ShotDamage = 50.0f * d;
    FireInterval = 1000;
    Experience = 20;
    FlightSpeed = 0.01f;
    TurnRate = 2.0f;
    HurtEffects = true;
    // The rotor is loaded at twice this scale, 5, and the key at 2.5.
    const float scale = 2.5f;
    LoadModel(this, "fluggoblin.3do", scale, nullptr);
    if (Renderer != nullptr) {
        Rotor = Renderer->GetModel("grotor.3do", scale * 2.0f);
        Key = Renderer->GetModel("gkey.3do", scale);
    }
    if (Model != nullptr) {
        // The nodes are looked up once. If the body model or a node is missing, that part is never
        // drawn.
        RotorNode = Model->FindBone("grotor");
        KeyNode = Model->FindBone("gkey");
    }
    MapIcon = LoadIcon(this, "mapgrotor.bmp");
    MapIconSize = 0.04f;
    AttackSound = Load3DSound(app, "KanoneGoblin01.WAV");
}

FlyingGoblin::~FlyingGoblin() {
    // The goblin frees and deletes the rotor and key instances here. The body model is not
    // touched.
    for (ModelInstance* part : {Rotor, Key}) {
        if (part == nullptr) continue;
        part->Free();
        delete part;
    }
}

void FlyingGoblin::Draw() {
    if (!Visible) return;
    // The body is drawn first, which brings the nodes read below up to date. Enemy::Draw leaves
    // lighting off, so it is switched on again for the parts.
    Enemy::Draw();
    IDirect3DDevice9* device = Renderer != nullptr ? Renderer->Device : nullptr;
    if (device != nullptr) device->SetRenderState(D3DRS_LIGHTING, 1);
    static Orientation part;  // one scratch frame for every goblin
    const float now = static_cast<float>(GameClock::Now());
    if (RotorNode != nullptr) {
        part.CopyFrom(&RotorNode->World);
        // The clock value drives the spin: the rotor yaws by 0.7 per clock unit and the key rolls
        // by 0.1.
        part.Yaw(now * 0.7f);
        if (Rotor != nullptr) Rotor->Draw(part);
    }
    if (KeyNode != nullptr) {
        part.CopyFrom(&KeyNode->World);
        part.Roll(now * 0.1f);
        if (Key != nullptr) Key->Draw(part);
    }
    if (device != nullptr) device->SetRenderState(D3DRS_LIGHTING, 0);
    // Grey smoke is added only while Hurt, at 10 particles per second.
    if (!Hurt || App == nullptr) return;
    for (int made = 0; made < App->ParticlesThisFrame(kGoblinSmokePerSecond); ++made) {
        Particle* smoke = App->SpawnParticle(Placement.position, App->FlamePool);
        if (smoke == nullptr) continue;
        Scatter(smoke, 0.0005f);
        smoke->StartColour.Set(0.7f, 0.7f, 0.7f, 0.5f);
        smoke->EndColour.Set(0.0f, 0.0f, 0.0f, 0.0f);
        smoke->StartSize = 0.4f;
        smoke->EndSize = 1.3f;
        smoke->Lifetime = 1700;
        smoke->DestBlend = 6;
    }
}

void FlyingGoblin::OnDeath() {
    Character::OnDeath();
    // The explosion follows Character::OnDeath, as for the skull.
    if (App != nullptr) App->SpawnExplosion(Placement, 0);
}
