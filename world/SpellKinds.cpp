// The shot kinds: their numbers, coloured lights, particle trails, billboards and impacts.
// Player spells 0..6, the homing shot, the owl and the enemies' shots.
#include "world/SpellKinds.h"

#include "engine/Actor.h"
#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/Level.h"
#include "engine/Particle.h"
#include "engine/Renderer.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "platform/GraphicsTypes.h"
#include "platform/Random.h"
#include "world/GameLevel.h"
#include "world/GameWorld.h"
#include "world/WorldEffects.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kLightRadius = 10.0f;             // the player spells', the fireball's and the homing shot's
constexpr float kEnemyShotLightRadius = 7.0f;     // the enemy and pumpkin shots'
constexpr float kSmallLightRadius = 5.0f;         // the owl's and the cannonball's
constexpr float kFlashSize = 10.0f;               // start radius of an impact flash
constexpr float kTrailRollDegrees = 4.0f;         // the air and light spells' roll before each trail point
// Distances are compared squared, so an actor must be closer than 10000 units to become the owl's
// target.
constexpr float kOwlSearchBound = 1.0e8f;         // squared distance beyond which the owl finds nothing
constexpr float kOwlHeightAboveGround = 1.0f;
constexpr int kSplashParticles = 4;
constexpr int kSparksAtFullDetail = 6;
constexpr int kPlantImpactParticles = 10;
constexpr float kPlantDrain = 30.0f;
constexpr int kOwlImpactFeathers = 50;

// Inside the shot classes the member Random hides the global function. Rand gives their code and
// their lambdas a name for the generator.
int Rand() { return ::Random(); }

// For a non-negative random value the result is (-50..49) x k; for example, k 0.01 gives
// -0.5..0.49.
float RandomCentred(float k) { return static_cast<float>(Rand() % 100 - 50) * k; }

// Each of x, y, z = (a random value modulo 100, minus 50) x k, drawn x, y, z.
void RandomOffset(Vector* out, float k) {
    // Separate statements fix the draw order x, y, z. Inside a single argument list the order of
    // the three calls would be unspecified.
    const float x = RandomCentred(k);
    const float y = RandomCentred(k);
    const float z = RandomCentred(k);
    out->Set(x, y, z);
}

::Texture* Icon(GameWorld* app, const char* name) {
    return app != nullptr && app->Renderer != nullptr ? app->Renderer->GetTexture(name, true, true) : nullptr;
}

::Sound* LaunchSample(GameWorld* app, const char* name) {
    return app != nullptr && app->Sound != nullptr ? app->Sound->GetSound(name, true) : nullptr;
}

// Null without an application. Every caller checks the particle before setting it up.
Particle* Spawn(GameWorld* app, const Vector& at, int pool) {
    return app != nullptr ? app->SpawnParticle(at, pool) : nullptr;
}

void Light(GameWorld* app, const Vector& at, float radius, std::uint32_t colour) {
    if (app != nullptr)
        app->AddDynamicLight(at, radius, colour);
}

// Size, life, colours and destination blend of a particle, in the order the kinds list them.
void Look(Particle* p, float startSize, float endSize, int lifetime, const float (&from)[4], const float (&to)[4],
          int destBlend) {
    p->StartSize = startSize;
    p->EndSize = endSize;
    p->Lifetime = lifetime;
    p->StartColour.Set(from[0], from[1], from[2], from[3]);
    p->EndColour.Set(to[0], to[1], to[2], to[3]);
    p->DestBlend = destBlend;
}

bool CanDraw(const ::Renderer* renderer) {
    return renderer != nullptr && renderer->Device != nullptr && renderer->Camera != nullptr;
}

// The glowing billboard of a shot with the engine's flare texture, additive; with fogOff the fog is switched
// off around it and on again after it.
void Billboard(GameWorld* app, ::Renderer* renderer, const Vector& at, float size, std::uint32_t colour, float roll,
               bool fogOff) {
    // Returning before any state change leaves the fog as it was when nothing can be drawn.
    if (app == nullptr || !CanDraw(renderer))
        return;
    if (fogOff)
        renderer->Device->SetRenderState(D3DRS_FOGENABLE, 0);
    renderer->DrawBillboard(at, size, app->FlareTexture, colour, D3DBLEND_SRCALPHA, D3DBLEND_ONE, roll);
    if (fogOff)
        renderer->Device->SetRenderState(D3DRS_FOGENABLE, 1);
}

// The roll grows with the game clock at 0.1 per clock unit; a clock of 3600 gives 360.
float ClockRoll() { return static_cast<float>(GameClock::Now()) * 0.1f; }

// The point i of n on the last step: back runs from the position towards the previous one, ahead beyond the
// position by the same step.
Vector TrailPoint(const Vector& position, const Vector& previous, int i, int n, bool ahead) {
    // i 0 gives the position itself. With i 1 of n 4, t is -0.25 going back, a quarter of the way
    // towards the previous position, and +0.25 ahead, a quarter step past the position.
    const float t = static_cast<float>(i) / static_cast<float>(n) * (ahead ? 1.0f : -1.0f);
    return Vector(position.x + (position.x - previous.x) * t, position.y + (position.y - previous.y) * t,
                  position.z + (position.z - previous.z) * t);
}

enum class Points { Back, Ahead, At };

// A trail whose count is asked anew before each particle: emit(point) for i = 0, 1, ... while i is below the
// latest count.
template <typename Emit>
void Trail(GameWorld* app, float rate, const Vector& position, const Vector& previous, Points points, Emit emit) {
    if (app == nullptr)
        return;
    for (int i = 0;; ++i) {
        // The count is asked again each pass. The loop ends the first time i reaches that call's
        // count, so a smaller later answer ends the trail early.
        const int n = app->ParticlesThisFrame(rate);
        if (i >= n)
            break;
        // With At, every particle starts at the position itself rather than along the step.
        emit(points == Points::At ? Vector(position) : TrailPoint(position, previous, i, n, points == Points::Ahead));
    }
}

// The enemy and pumpkin shots' trail of small flames ahead of the shot.
void EnemyTrail(GameWorld* app, const SceneObject& shot, const float (&from)[4], const float (&to)[4]) {
    // Rate 150, with the flames placed between the position and one step further along the flight.
    Trail(app, 150.0f, shot.Placement.position, shot.PreviousPosition, Points::Ahead, [&](const Vector& p) {
        if (Particle* flame = Spawn(app, p, app->FlamePool)) {
            Look(flame, 0.3f, 0.0f, 130, from, to, D3DBLEND_INVSRCALPHA);
            RandomOffset(&flame->Offset, 0.001f);
        }
    });
}

// The crystal spell's and the homing shot's look: a white billboard, the frame rolled, white sparkles with
// an occasional flame.
void CrystalLook(Spell& shot) {
    GameWorld* app = shot.App;
    // Unlike the air, light and fireball billboards, this one keeps the fog on.
    Billboard(app, shot.Renderer, shot.Placement.position, 2.0f, 0xFFFFFFFFu, 0.0f, false);
    // A spin of 10 per frame-time unit. Without an application the frame is not rolled.
    shot.Placement.Roll(10.0f * (app != nullptr ? app->FrameFactor : 0.0f));
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float clear[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    Trail(app, 100.0f, shot.Placement.position, shot.PreviousPosition, Points::At, [&](const Vector& p) {
        if (Particle* sparkle = Spawn(app, p, app->FlarePool)) {
            Look(sparkle, 0.1f, 0.1f, 500, white, clear, D3DBLEND_ONE);
            RandomOffset(&sparkle->Velocity, 0.0005f);
        }
        // For a uniform random value, about one point in five also gets a flame.
        if (Rand() % 5 == 0) {
            if (Particle* flame = Spawn(app, p, app->FlamePool)) {
                Look(flame, 0.2f, 0.7f, 500, white, clear, D3DBLEND_ONE);
                flame->Velocity.Set(0.0f, 0.0f, 0.0f);
            }
        }
    });
}

// The look of a splash impact's particles.
struct SplashLook {
    bool FlareSplash;              // the splash from the flare pool (else the flame pool)
    float SplashSize[2];
    float SplashFrom[4];
    float SplashTo[4];
    bool SplashMoves;              // each of x, y, z of the velocity (rand % 10 - 5) x 0.01
    bool FlareSparks;              // the sparks from the flare pool (else the flame pool)
    float SparkSize[2];
    float SparkFrom[4];
    float SparkTo[4];
    int SparkBlend;
    float FlashFrom[4];
    float FlashTo[4];
};

// Water and crystal differ only in their flash colours.
const SplashLook kWaterSplash = {false, {0.5f, 0.1f}, {1, 1, 0, 1}, {0, 0, 1, 0}, false, true, {0.25f, 0.25f},
                                 {0.3f, 0.3f, 1, 1}, {1, 1, 0, 0}, D3DBLEND_INVSRCALPHA, {1, 1, 0.3f, 1},
                                 {0.3f, 0.3f, 1, 1}};
const SplashLook kCrystalSplash = {false, {0.5f, 0.1f}, {1, 1, 0, 1}, {0, 0, 1, 0}, false, true, {0.25f, 0.25f},
                                   {0.3f, 0.3f, 1, 1}, {1, 1, 0, 0}, D3DBLEND_INVSRCALPHA, {1, 1, 1, 1},
                                   {0, 0, 0, 1}};
// Air and earth differ only in the sparks' end colour and the flash colours. The light spell uses
// the air splash as well.
const SplashLook kAirSplash = {true, {0.7f, 0.3f}, {1, 1, 0, 1}, {1, 1, 1, 0}, true, false, {0.25f, 1.0f},
                               {1, 1, 0.4f, 1}, {1, 1, 1, 0}, D3DBLEND_ONE, {1, 1, 1, 1}, {0.3f, 0.3f, 0, 1}};
const SplashLook kEarthSplash = {true, {0.7f, 0.3f}, {1, 1, 0, 1}, {1, 1, 1, 0}, true, false, {0.25f, 1.0f},
                                 {1, 1, 0.4f, 1}, {1, 0, 0, 0}, D3DBLEND_ONE, {1, 1, 0, 1}, {0.3f, 0, 0, 1}};

// A flash of light from the light pool at the position: radius 10 shrinking to 0 over its life.
void Flash(GameWorld* app, const Vector& at, const float (&from)[4], const float (&to)[4]) {
    // Only the start size and the colours are set here. Every other particle value stays as
    // SpawnParticle leaves it.
    if (Particle* flash = Spawn(app, at, app->LightPool)) {
        flash->StartSize = kFlashSize;
        flash->StartColour.Set(from[0], from[1], from[2], from[3]);
        flash->EndColour.Set(to[0], to[1], to[2], to[3]);
    }
}

// The sparks of a splash at a particle detail: detail x 6 / 100 (the detail taken within the engine's range).
int SparkCount(int detail) {
    // The integer division truncates: detail 50 gives 300 / 100 = 3 sparks, and detail 10 gives 60
    // / 100 = 0.
    return std::min(std::max(detail, 0), Engine::kMaxParticleDetail) * kSparksAtFullDetail / 100;
}

// The splash impact after Spell::OnDeath: the impact sound, four splash particles, the sparks, one flash.
void Splash(Spell& shot, const SplashLook& look) {
    GameWorld* app = shot.App;
    if (app == nullptr)
        return;
    const Vector p(shot.Placement.position);
    // The impact sound plays only when it is loaded; the particles come regardless.
    if (app->ImpactSound != nullptr)
        app->ImpactSound->Play3D(p, false);
    for (int i = 0; i < kSplashParticles; ++i) {
        Particle* splash = Spawn(app, p, look.FlareSplash ? app->FlarePool : app->FlamePool);
        if (splash == nullptr)
            continue;
        // Every splash particle lives 900 and blends additively; only sizes, colours and pool come
        // from the look.
        Look(splash, look.SplashSize[0], look.SplashSize[1], 900, look.SplashFrom, look.SplashTo, D3DBLEND_ONE);
        splash->Spin = 0.0f;
        if (look.SplashMoves) {
            // For a non-negative random value each component lies in -0.05..0.04.
            const float x = static_cast<float>(Rand() % 10 - 5) * 0.01f;
            const float y = static_cast<float>(Rand() % 10 - 5) * 0.01f;
            const float z = static_cast<float>(Rand() % 10 - 5) * 0.01f;
            splash->Velocity.Set(x, y, z);
        } else {
            splash->Velocity.Set(0.0f, 0.0f, 0.0f);
        }
    }
    // The particle detail is read at impact time, so a changed setting affects the next splash.
    const int sparks = SparkCount(app->ParticleDetail);
    for (int i = 0; i < sparks; ++i) {
        Particle* spark = Spawn(app, p, look.FlareSparks ? app->FlarePool : app->FlamePool);
        if (spark == nullptr)
            continue;
        Look(spark, look.SparkSize[0], look.SparkSize[1], 1000, look.SparkFrom, look.SparkTo, look.SparkBlend);
        RandomOffset(&spark->Offset, 0.01f);
        // A random spin of -500..499, so sparks turn both ways.
        spark->Spin = static_cast<float>(Rand() % 1000 - 500);
        spark->Velocity.Set(0.0f, 0.0f, 0.0f);
    }
    Flash(app, p, look.FlashFrom, look.FlashTo);
}

}  // namespace

// ---- Water ------------------------------------------------------------------------------------------------

WaterSpell::WaterSpell(GameWorld* app) : Spell(app) {
    // The water spell costs no mana.
    Damage = 50.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 400;
    ManaCost = 0.0f;
    Lifetime = 3000;
    HudIcon = Icon(app, "zstufe1_hud.bmp");
    LaunchSound = LaunchSample(app, "schusswasser.wav");
}

WaterSpell::~WaterSpell() = default;

void WaterSpell::UpdateVisibility() {
    Spell::UpdateVisibility();
    Light(App, Placement.position, kLightRadius, 0xFF505050u);
}

void WaterSpell::Draw() {
    Billboard(App, Renderer, Placement.position, 1.0f, 0xFFE0E0FFu, 0.0f, false);

    // The wobble: each shot weaves along its path with its own phase. The differences wrap below zero to
    // values near 2^32, where a float keeps only steps of 512 ms: they are taken in double.
    const double factor = FrameFactor();
    // A worked step: with factor 1 and t 157, sin(1.57) is about 1, so y moves by about 0.02.
    const std::uint32_t t = GameClock::Now() - LaunchTime;
    const std::uint32_t phase = static_cast<std::uint32_t>(Random);
    const auto weave = [factor](std::uint32_t time) { return 0.02 * std::sin(0.01 * double(time)) * factor; };
    // The weave is added in Draw itself. x and z are offset by the shot's own phase through two
    // different moduli, while y uses the bare time, so shots launched together bob up and down in
    // step.
    Placement.position.x += static_cast<float>(weave(t - phase % 1000u));
    Placement.position.y += static_cast<float>(weave(t));
    Placement.position.z += static_cast<float>(weave(t - phase % 20000u));

    const float from[4] = {0.2f, 0.2f, 1.0f, 1.0f};
    const float to[4] = {0.2f, 0.2f, 1.0f, 0.0f};
    GameWorld* app = App;
    // Drops are spread back along the last step, from the position towards the previous one.
    Trail(app, 150.0f, Placement.position, PreviousPosition, Points::Back, [&](const Vector& p) {
        if (Particle* drop = Spawn(app, p, app->FlamePool)) {
            Look(drop, 0.3f, 0.0f, 200, from, to, D3DBLEND_ONE);
            RandomOffset(&drop->Offset, 0.0015f);
        }
    });
}

void WaterSpell::OnDeath() {
    Spell::OnDeath();
    Splash(*this, kWaterSplash);
}

// ---- Crystal ----------------------------------------------------------------------------------------------

CrystalSpell::CrystalSpell(GameWorld* app) : Spell(app) {
    Damage = 75.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 500;
    ManaCost = 5.0f;
    Lifetime = 3000;
    HudIcon = Icon(app, "zstufe2_hud.bmp");
    LaunchSound = LaunchSample(app, "schusskristall.wav");
}

CrystalSpell::~CrystalSpell() = default;

void CrystalSpell::UpdateVisibility() {
    Spell::UpdateVisibility();
    Light(App, Placement.position, kLightRadius, 0xFFFFFFFFu);
}

// The crystal spell and the homing shot share one look.
void CrystalSpell::Draw() { CrystalLook(*this); }

void CrystalSpell::OnDeath() {
    Spell::OnDeath();
    Splash(*this, kCrystalSplash);
}

// ---- Air --------------------------------------------------------------------------------------------------

AirSpell::AirSpell(GameWorld* app) : Spell(app) {
    Damage = 100.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 700;
    ManaCost = 5.0f;
    Lifetime = 3000;
    HudIcon = Icon(app, "zstufe3_hud.bmp");
    LaunchSound = LaunchSample(app, "schussluft.wav");
}

AirSpell::~AirSpell() = default;

void AirSpell::UpdateVisibility() {
    Spell::UpdateVisibility();
    Light(App, Placement.position, kLightRadius, 0xFFD0D0FFu);
}

void AirSpell::Draw() {
    // The fog is switched off around this billboard, and it is rolled by the clock.
    Billboard(App, Renderer, Placement.position, 2.0f, 0x7FDFDFFFu, ClockRoll(), true);
    if (App == nullptr)
        return;
    const float from[4] = {0.7f, 0.7f, 1.0f, 0.4f};
    const float to[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    const int n = App->ParticlesThisFrame(100.0f);
    // The loop counts down, so the first puff is the farthest back and the last sits at the
    // position. Each puff first rolls the shot by 4 degrees, so 3 puffs roll it 12 degrees in that
    // frame.
    for (int i = n - 1; i >= 0; --i) {
        Placement.Roll(kTrailRollDegrees);
        const Vector p = TrailPoint(Placement.position, PreviousPosition, i, n, false);
        Particle* puff = Spawn(App, p, App->FlamePool);
        if (puff == nullptr)
            continue;
        Look(puff, 0.2f, 0.5f, 700, from, to, D3DBLEND_INVSRCALPHA);
        RandomOffset(&puff->Offset, 0.01f);
        puff->Spin = 100.0f;
        // The random spin axis is normalised after it is drawn.
        RandomOffset(&puff->SpinAxis, 1.0f);
        puff->SpinAxis.Normalize();
        puff->RollChange = static_cast<float>(Rand() % 100 - 50);
        puff->Velocity.Set(0.0f, 0.0f, 0.0f);
    }
}

void AirSpell::OnDeath() {
    Spell::OnDeath();
    Splash(*this, kAirSplash);
}

// ---- Plant ------------------------------------------------------------------------------------------------

PlantSpell::PlantSpell(GameWorld* app) : Spell(app) {
    Damage = 70.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 400;
    ManaCost = 3.0f;
    Lifetime = 3000;
    HudIcon = Icon(app, "zstufe4_hud.bmp");
    LaunchSound = LaunchSample(app, "schusspflanze.wav");
}

PlantSpell::~PlantSpell() = default;

void PlantSpell::UpdateVisibility() {
    Spell::UpdateVisibility();
    // The same light colour as the light spell.
    Light(App, Placement.position, kLightRadius, 0xFFFF0A0Au);
}

void PlantSpell::Draw() {
    const float from[4] = {0.2f, 1.0f, 0.2f, 0.5f};
    const float to[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GameWorld* app = App;
    // The densest of the trails, at rate 250.
    Trail(app, 250.0f, Placement.position, PreviousPosition, Points::Back, [&](const Vector& p) {
        if (Particle* leaf = Spawn(app, p, app->FlamePool)) {
            Look(leaf, 0.3f, 0.0f, 1000, from, to, D3DBLEND_INVSRCALPHA);
            RandomOffset(&leaf->Offset, 0.0015f);
        }
    });
}

void PlantSpell::OnDeath() {
    Spell::OnDeath();
    if (App == nullptr)
        return;
    const Vector p(Placement.position);
    const float flashFrom[4] = {1.0f, 0.5f, 0.1f, 1.0f};
    const float flashTo[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Flash(App, p, flashFrom, flashTo);
    const float from[4] = {1.0f, 0.2f, 0.2f, 0.5f};
    const float to[4] = {0.2f, 0.2f, 0.0f, 0.0f};
    for (int i = 0; i < kPlantImpactParticles; ++i) {
        Particle* leaf = Spawn(App, p, App->FlamePool);
        if (leaf == nullptr)
            continue;
        Look(leaf, 0.3f, 1.0f, 1000, from, to, D3DBLEND_ONE);
        RandomOffset(&leaf->Offset, 0.0015f);
        // The velocity is a tenth of the random offset, so each leaf drifts outwards along its own
        // offset.
        leaf->Velocity.Set(leaf->Offset.x * 0.1f, leaf->Offset.y * 0.1f, leaf->Offset.z * 0.1f);
    }
    // The drain tests the hit, not the outcome: a shot that killed its target heals its caster too.
    const Actor* hit = dynamic_cast<const Actor*>(HitObject);
    // The caster heals only while alive and only when the hit actor's team is in its hostile mask.
    // The cap is its maximum: health 740 of 750 plus 30 gives 750.
    if (hit != nullptr && Owner != nullptr && (hit->Team & Owner->HostileMask) != 0 && Owner->Health > 0.0f)
        Owner->Health = std::min(Owner->Health + kPlantDrain, Owner->MaxHealth);
}

// ---- Earth ------------------------------------------------------------------------------------------------

EarthSpell::EarthSpell(GameWorld* app) : Spell(app) {
    Damage = 80.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 250;
    ManaCost = 6.0f;
    Lifetime = 3000;
    HudIcon = Icon(app, "zstufe5_hud.bmp");
    LaunchSound = LaunchSample(app, "schusserde.wav");
    // A shared model, which Spell::FreeModel lets go without freeing.
    Model = app != nullptr ? app->BigCannonballModel : nullptr;
}

EarthSpell::~EarthSpell() = default;

void EarthSpell::UpdateVisibility() {
    Spell::UpdateVisibility();
    Light(App, Placement.position, kLightRadius, 0xFFD0D000u);
}

void EarthSpell::Draw() {
    // The model is drawn first, then embers along the last step.
    Projectile::Draw();
    if (App == nullptr)
        return;
    const float from[4] = {1.0f, 0.9f, 0.2f, 1.0f};
    const float to[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const int n = App->ParticlesThisFrame(100.0f);
    for (int i = n - 1; i >= 0; --i) {
        const Vector p = TrailPoint(Placement.position, PreviousPosition, i, n, false);
        Particle* ember = Spawn(App, p, App->FlamePool);
        if (ember == nullptr)
            continue;
        Look(ember, 0.25f, 0.0f, 200, from, to, D3DBLEND_ONE);
        ember->Velocity.Set(0.0f, 0.0f, 0.0f);
        // Each ember starts at a random roll of 0..359.
        ember->StartRoll = static_cast<float>(Rand() % 360);
    }
}

void EarthSpell::OnDeath() {
    Spell::OnDeath();
    Splash(*this, kEarthSplash);
}

// ---- Light ------------------------------------------------------------------------------------------------

LightSpell::LightSpell(GameWorld* app) : Spell(app) {
    Damage = 150.0f;
    SpeedFactor = 0.6f;
    ReloadTime = 700;
    ManaCost = 9.0f;
    Lifetime = 3000;
    HudIcon = Icon(app, "zstufe6_hud.bmp");
    LaunchSound = LaunchSample(app, "schusslicht.wav");
}

LightSpell::~LightSpell() = default;

void LightSpell::UpdateVisibility() {
    // The same light as the plant spell.
    Spell::UpdateVisibility();
    Light(App, Placement.position, kLightRadius, 0xFFFF0A0Au);
}

void LightSpell::Draw() {
    Billboard(App, Renderer, Placement.position, 2.0f, 0xFFFFFF50u, ClockRoll(), true);
    if (App == nullptr)
        return;
    const float from[4] = {1.0f, 1.0f, 0.2f, 1.0f};
    const float to[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    const int n = App->ParticlesThisFrame(200.0f);
    for (int i = n - 1; i >= 0; --i) {
        Placement.Roll(kTrailRollDegrees);
        const Vector p = TrailPoint(Placement.position, PreviousPosition, i, n, false);
        // Each trail point gets two sparks that move apart along the shot's up axis, one at +0.02
        // and one at -0.02.
        const float sides[2] = {0.02f, -0.02f};
        for (float side : sides) {
            Particle* spark = Spawn(App, p, App->FlamePool);
            if (spark == nullptr)
                continue;
            Look(spark, 0.2f, 0.0f, 300, from, to, D3DBLEND_ONE);
            const Vector& up = Placement.up;
            spark->Velocity.Set(up.x * side, up.y * side, up.z * side);
        }
    }
}

void LightSpell::OnDeath() {
    Spell::OnDeath();
    Splash(*this, kAirSplash);
}

// ---- Fireball ---------------------------------------------------------------------------------------------

FireballSpell::FireballSpell(GameWorld* app) : Spell(app), BlastRadius(10.0f) {
    Damage = 1000.0f;
    SpeedFactor = 0.2f;
    ReloadTime = 5000;
    ManaCost = 50.0f;
    Lifetime = 15000;
    HudIcon = Icon(app, "zstufe7_hud.bmp");
    LaunchSound = LaunchSample(app, "schussfeuerball.wav");
}

FireballSpell::~FireballSpell() = default;

void FireballSpell::UpdateVisibility() {
    Spell::UpdateVisibility();
    Light(App, Placement.position, kLightRadius, 0xFFFFCF00u);
}

void FireballSpell::Draw() {
    Billboard(App, Renderer, Placement.position, 3.0f, 0xFFFFFF00u, ClockRoll(), true);
    const float smokeFrom[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float smokeTo[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float fireFrom[4] = {1.0f, 0.8f, 0.2f, 1.0f};
    const float fireTo[4] = {1.0f, 0.1f, 0.1f, 0.1f};
    GameWorld* app = App;
    Trail(app, 100.0f, Placement.position, PreviousPosition, Points::Back, [&](const Vector& p) {
        if (Rand() % 3 == 0) {
            if (Particle* smoke = Spawn(app, p, app->FlamePool)) {
                Look(smoke, 0.5f, 1.7f, 2000, smokeFrom, smokeTo, D3DBLEND_INVSRCALPHA);
                smoke->Velocity.Set(0.0f, 0.0f, 0.0f);
            }
        }
        if (Particle* fire = Spawn(app, p, app->FlamePool)) {
            Look(fire, 0.5f, 0.0f, 500, fireFrom, fireTo, D3DBLEND_ONE);
            RandomOffset(&fire->Offset, 0.0005f);
        }
    });
}

void FireballSpell::OnDeath() {
    // The blast replaces the base impact: the area flag adds nothing to a fireball.
    if (App == nullptr)
        return;
    // Spell::OnDeath is not called, so there is no ring. The 1000 damage reaches BlastRadius (10)
    // with the embers-die explosion.
    App->SpawnExplosion(Placement, GameWorld::ExplosionEmbersDie);
    App->DamageArea(Placement.position, Damage, BlastRadius, Owner, Kind);
}

// ---- Homing shot ------------------------------------------------------------------------------------------

HomingShot::HomingShot(GameWorld* app) : HomingSpell(app) {
    // Damage 20 and reload 400 stay as Spell set them; only speed, life and a faster turn rate of
    // 1.2 change.
    SpeedFactor = 0.3f;
    Lifetime = 3000;
    TurnRate = 1.2f;
}

HomingShot::~HomingShot() = default;

void HomingShot::UpdateVisibility() {
    HomingSpell::UpdateVisibility();
    Light(App, Placement.position, kLightRadius, 0xFFFFFFFFu);
}

void HomingShot::Draw() { CrystalLook(*this); }

// ---- Owl --------------------------------------------------------------------------------------------------

OwlSpell::OwlSpell(GameWorld* app) : HomingSpell(app) {
    Damage = 400.0f;
    SpeedFactor = 0.1f;
    Lifetime = 15000;
    // The shared owl model, kept alive by Spell::FreeModel.
    Model = app != nullptr ? app->OwlModel : nullptr;
}

OwlSpell::~OwlSpell() = default;

void OwlSpell::UpdateVisibility() {
    HomingSpell::UpdateVisibility();
    Light(App, Placement.position, kSmallLightRadius, 0xFFD0A000u);
}

void OwlSpell::Draw() {
    // Forcing up to the vertical before drawing keeps the model upright, whatever pitch the homing
    // step gave it.
    Placement.up.Set(0.0f, 1.0f, 0.0f);
    Placement.Orthonormalize();
    Projectile::Draw();
    const float from[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float to[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    GameWorld* app = App;
    // Rate 3 gives only a sparse feather trail, each feather at the position.
    Trail(app, 3.0f, Placement.position, PreviousPosition, Points::At, [&](const Vector& p) {
        Particle* feather = Spawn(app, p, app->FeatherPool);
        if (feather == nullptr)
            return;
        Look(feather, 0.1f, 0.1f, 2500, from, to, D3DBLEND_INVSRCALPHA);
        RandomOffset(&feather->Velocity, 0.0001f);
        // The spin is 100..199 in magnitude, and its sign is random.
        feather->Spin = static_cast<float>(100 + Rand() % 100);
        if (Rand() % 2 == 0)
            feather->Spin = -feather->Spin;
        feather->SpinAxis.Assign(Placement.forward);
    });
}

bool OwlSpell::Update() {
    if (App != nullptr && App->CurrentLevel != nullptr && App->CurrentLevel->Terrain != nullptr) {
        Vector& p = Placement.position;
        // The floor is 1 unit above the terrain of the current level. The owl is lifted before it
        // steers, so the step starts from the lifted point.
        const float floor = App->CurrentLevel->Terrain->HeightAt(p.x, p.z) + kOwlHeightAboveGround;
        if (floor > p.y)
            p.y = floor;
    }
    return HomingSpell::Update();
}

void OwlSpell::OnDeath() {
    // The owl's own impact; Spell::OnDeath is not called.
    if (App == nullptr)
        return;
    const Vector p(Placement.position);
    // Explosion kind 0, where the fireball uses ExplosionEmbersDie.
    App->SpawnExplosion(Placement, 0);
    App->DamageArea(p, Damage, WorldEffects::AreaSpellRadius, Owner, Kind);
    const float from[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float to[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    for (int i = 0; i < kOwlImpactFeathers; ++i) {
        Particle* feather = Spawn(App, p, App->FeatherPool);
        if (feather == nullptr)
            continue;
        Look(feather, 0.1f, 0.1f, 5500 + Rand() % 2000, from, to, D3DBLEND_INVSRCALPHA);
        const float vx = static_cast<float>(Rand() % 100 - 50);
        // y is drawn from -80..19 rather than -50..49, so most feathers start falling; scaled,
        // that is -0.024..0.0057.
        const float vy = static_cast<float>(Rand() % 100 - 80);
        const float vz = static_cast<float>(Rand() % 100 - 50);
        feather->Velocity.Set(vx * 0.0003f, vy * 0.0003f, vz * 0.0003f);
        feather->Spin = static_cast<float>(100 + Rand() % 100);
        if (Rand() % 2 == 0)
            feather->Spin = -feather->Spin;
        const float ax = static_cast<float>(Rand() % 100 - 50);
        const float ay = static_cast<float>(Rand() % 100 - 80);
        const float az = static_cast<float>(Rand() % 100 - 50);
        feather->SpinAxis.Set(ax, ay, az);
        feather->SpinAxis.Normalize();
    }
}

void OwlSpell::Launch() {
    HomingSpell::Launch();
    if (App == nullptr)
        return;
    if (App->OwlSound != nullptr)
        App->OwlSound->Play3D(Placement.position, false);
    // The nearest object on a side the owner is hostile to; the first found wins a tie.
    HomingTarget = nullptr;
    if (Owner == nullptr || App->World == nullptr)
        return;
    float nearest = kOwlSearchBound;
    for (int i = 0; i < App->World->ObjectCount; ++i) {
        Actor* candidate = dynamic_cast<Actor*>(App->World->Objects[i]);
        // Objects that are not actors, and actors on sides the owner is not hostile to, are
        // skipped.
        if (candidate == nullptr || (candidate->Team & Owner->HostileMask) == 0)
            continue;
        const float d = DistanceSquared(candidate->Placement.position, Placement.position);
        if (d < nearest) {
            nearest = d;
            HomingTarget = candidate;
        }
    }
}

// ---- Enemy shots ------------------------------------------------------------------------------------------

EnemyShot::EnemyShot(GameWorld* app) : Spell(app) {
    // Enemy shots keep Spell's damage 20 and reload 400.
    SpeedFactor = 0.5f;
    Lifetime = 3000;
}

EnemyShot::~EnemyShot() = default;

void EnemyShot::UpdateVisibility() {
    Spell::UpdateVisibility();
    Light(App, Placement.position, kEnemyShotLightRadius, 0xFFFF2020u);
}

void EnemyShot::Draw() {
    const float from[4] = {0.1f, 1.0f, 0.1f, 1.0f};
    const float to[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    EnemyTrail(App, *this, from, to);
}

PumpkinShot::PumpkinShot(GameWorld* app) : Spell(app) {
    SpeedFactor = 0.3f;
    Lifetime = 3000;
    // Of the enemy shots here, only the pumpkin shot gets a launch sound.
    LaunchSound = LaunchSample(app, "k\xFC" "rbisgeschoss.wav");
}

PumpkinShot::~PumpkinShot() = default;

void PumpkinShot::UpdateVisibility() {
    Spell::UpdateVisibility();
    Light(App, Placement.position, kEnemyShotLightRadius, 0xFFFFFF20u);
}

void PumpkinShot::Draw() {
    const float from[4] = {1.0f, 1.0f, 0.1f, 1.0f};
    const float to[4] = {1.0f, 0.2f, 0.0f, 0.0f};
    EnemyTrail(App, *this, from, to);
}

CannonballShot::CannonballShot(GameWorld* app) : Spell(app) {
    SpeedFactor = 0.6f;
    Lifetime = 3000;
    Model = app != nullptr ? app->CannonballModel : nullptr;
}

CannonballShot::~CannonballShot() = default;

void CannonballShot::UpdateVisibility() {
    Spell::UpdateVisibility();
    Light(App, Placement.position, kSmallLightRadius, 0xFFD0D000u);
}

void CannonballShot::Draw() {
    Projectile::Draw();
    if (App == nullptr)
        return;
    const float from[4] = {1.0f, 1.0f, 0.1f, 1.0f};
    const float to[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const int n = App->ParticlesThisFrame(100.0f);
    for (int i = n - 1; i >= 0; --i) {
        const Vector p = TrailPoint(Placement.position, PreviousPosition, i, n, false);
        Particle* fire = Spawn(App, p, App->FlamePool);
        if (fire == nullptr)
            continue;
        // The radius scales the trail (the goblin cannon's shots are bigger).
        Look(fire, 0.5f * Radius, 0.1f * Radius, 200, from, to, D3DBLEND_ONE);
        fire->Velocity.Set(0.0f, 0.0f, 0.0f);
    }
}

void CannonballShot::Launch() {
    Spell::Launch();
    // Each launch restores the shared cannonball model and radius 0.3, whatever they were set to
    // before the launch.
    Model = App != nullptr ? App->CannonballModel : nullptr;
    Radius = 0.3f;
}
