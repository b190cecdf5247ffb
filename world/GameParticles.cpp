// The game's particle kinds and their five pools: particles kept above the ground, embers that fall, land,
// smoke and glow, rings spreading on the ground, moving lights, ravens and tumbling feathers.
#include "world/GameParticles.h"

#include "engine/Engine.h"
#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/ModelInstance.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "platform/GraphicsTypes.h"
#include "platform/Random.h"
#include "world/GameLevel.h"
#include "world/GameWorld.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGroundClearance = 0.5f;     // ground particles stay this far above the ground
constexpr float kEmberClearance = 0.2f;      // an ember lands this far above the ground
constexpr float kEmberSmokeRate = 4.0f;      // per second
constexpr float kEmberFlameRate = 20.0f;     // per second
constexpr float kEmberLightRadius = 7.0f;
constexpr std::uint32_t kEmberLightColour = 0xFF303000u;
constexpr float kWaveHalfSide = 5.0f;
// Matches QuadVertex's field order: position, diffuse colour, one texture coordinate pair.
constexpr DWORD kQuadFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// One corner of a ring or feather quad: position, colour, texture coordinates (24 bytes).
struct QuadVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};
// DrawPrimitiveUP's stride relies on this size.
static_assert(sizeof(QuadVertex) == 24, "the quad vertex is 24 bytes");

// The ground height of the current level's terrain; -1.0 (as outside the grid) when there is none.
float GroundHeight(const GameWorld* app, float x, float z) {
    if (app == nullptr || app->CurrentLevel == nullptr || app->CurrentLevel->Terrain == nullptr)
        return -1.0f;
    return app->CurrentLevel->Terrain->HeightAt(x, z);
}

// Draws a flat quad of four corners from user memory with the states rings and feathers share, then puts
// depth writes and culling back. Alpha blending stays on (the engine switches it off after all particles).
void DrawQuad(::Renderer* renderer, ::Texture* texture, const QuadVertex (&corners)[4], std::int32_t source,
              std::int32_t destination) {
    if (renderer == nullptr || renderer->Device == nullptr)
        return;
    IDirect3DDevice9* device = renderer->Device;
    // A null texture leaves whatever is bound to stage 0.
    if (texture != nullptr)
        texture->Bind(0);
    // With depth writes off, overlapping translucent quads don't hide each other. With culling off
    // both faces show, which a turning feather needs.
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_SRCBLEND, static_cast<DWORD>(source));
    device->SetRenderState(D3DRS_DESTBLEND, static_cast<DWORD>(destination));
    device->SetFVF(kQuadFvf);
    device->BeginScene();
    // Four corners drawn as a fan make two triangles.
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, corners, sizeof(QuadVertex));
    device->EndScene();
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

void SwitchAlphaBlendingOn(::Renderer* renderer) {
    if (renderer != nullptr && renderer->Device != nullptr)
        renderer->Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
}

// Three values (a random value modulo 100, minus 50), drawn z first, then y, then x.
void RandomTripleZyx(Vector* out) {
    // The draw order fixes which random value lands on which axis; each value lies in -50..49.
    const float z = static_cast<float>(Random() % 100 - 50);
    const float y = static_cast<float>(Random() % 100 - 50);
    const float x = static_cast<float>(Random() % 100 - 50);
    out->Set(x, y, z);
}

}  // namespace

GroundParticle::GroundParticle(GameWorld* app) : Particle(app), App(app) {}

GroundParticle::~GroundParticle() = default;

bool GroundParticle::Update() {
    // The base update runs first and its liveness is returned unchanged. The height fix only
    // lifts: a particle above ground + 0.5 keeps its height.
    const bool alive = Particle::Update();
    const float ground = GroundHeight(App, Position.x, Position.z);
    if (ground + kGroundClearance > Position.y)
        Position.y = ground + kGroundClearance;
    return alive;
}

EmberParticle::EmberParticle(GameWorld* app)
    : GroundParticle(app), Landed(false), KeepBurning(true), Kind(KindFire) {
    // Embers carry the flare texture from construction on.
    Texture = app != nullptr ? app->FlareTexture : nullptr;
}

EmberParticle::~EmberParticle() = default;

bool EmberParticle::Update() {
    // A dead ember returns before spawning smoke or adding its light.
    if (!Particle::Update())
        return false;
    const float factor = App != nullptr ? App->FrameFactor : 1.0f;
    Vector& p = Position;

    const float ground = GroundHeight(App, p.x, p.z);
    // Landing happens once. The ember is placed 0.2 above ground, stopped, and given 4 to about 8
    // more seconds of life.
    if (!Landed && ground + kEmberClearance > p.y) {
        p.y = ground + kEmberClearance;
        Velocity.Set(0.0f, 0.0f, 0.0f);
        Landed = true;
        Lifetime += 4000 + Random() % 4000;
    }

    if (App != nullptr) {
        // Smoke comes at 4 and flame at 20 per second, counted per frame. A null spawn from a full
        // pool is skipped.
        for (int i = 0; i < App->ParticlesThisFrame(kEmberSmokeRate); ++i) {
            Particle* smoke = App->SpawnParticle(p, App->FlamePool);
            if (smoke == nullptr)
                continue;
            smoke->StartSize = 0.2f;
            smoke->EndSize = 2.0f;
            smoke->Lifetime = 1300;
            smoke->Velocity.Set(0.0f, 0.03f, 0.0f);
            smoke->StartColour.Set(0.8f, 0.8f, 0.8f, 1.0f);
            smoke->EndColour.Set(0.0f, 0.0f, 0.0f, 0.0f);
        }
        for (int i = 0; i < App->ParticlesThisFrame(kEmberFlameRate); ++i) {
            Particle* flame = App->SpawnParticle(p, App->FlamePool);
            if (flame == nullptr)
                continue;
            flame->StartSize = 0.3f;
            flame->EndSize = 0.0f;
            flame->Lifetime = 400;
            flame->Velocity.Set(0.0f, 0.03f, 0.0f);
            // Fire starts yellow, or red one time in two, and blends additively. Magic fire starts
            // green, or blue one time in three. Any other Kind keeps the colours and blend the
            // pooled particle already had.
            if (Kind == KindFire) {
                flame->StartColour.Set(1.0f, 1.0f, 0.2f, 1.0f);
                if (Random() % 2 == 0)
                    flame->StartColour.Set(1.0f, 0.2f, 0.2f, 1.0f);
                flame->EndColour.Set(1.0f, 1.0f, 0.0f, 0.0f);
                flame->DestBlend = D3DBLEND_ONE;
            } else if (Kind == KindMagicFire) {
                flame->StartColour.Set(0.2f, 1.0f, 0.2f, 1.0f);
                if (Random() % 3 == 0)
                    flame->StartColour.Set(0.0f, 0.2f, 1.0f, 1.0f);
                flame->EndColour.Set(0.0f, 0.0f, 0.0f, 0.0f);
                flame->DestBlend = D3DBLEND_INVSRCALPHA;
            }
            // A landed ember's flames rise more slowly.
            if (Landed)
                flame->Velocity.Set(0.0f, 0.02f, 0.0f);
        }
    }

    // Only a falling ember gains downward speed: 0.001 per frame at frame factor 1.
    if (!Landed)
        Velocity.y -= 0.001f * factor;

    Vector light(p.x, p.y + 2.0f, p.z);
    float radius = kEmberLightRadius;
    if (Landed) {
        // The signed cast makes an end already past give a negative time instead of a huge one.
        const std::uint32_t end = StartTime + static_cast<std::uint32_t>(Lifetime);
        const float secondsLeft =
            static_cast<float>(static_cast<std::int32_t>(end - GameClock::Now())) / 1000.0f;
        // The radius shrinks with the square of the seconds left, capped at 7. With 2 s left it
        // would be 28 and is held at 7; with 0.5 s it is 1.75.
        radius = std::min(kEmberLightRadius * secondsLeft * secondsLeft, kEmberLightRadius);
        // An ember with KeepBurning cleared dies on the frame it lands, after its smoke and flames
        // but without its light.
        if (!KeepBurning)
            return false;
    }
    if (App != nullptr)
        App->AddDynamicLight(light, radius, kEmberLightColour);
    return true;
}

void EmberParticle::Reset() {
    Particle::Reset();
    // Clearing Landed lets a reused ember fall again. KeepBurning and Kind keep whatever they were
    // set to.
    Landed = false;
}

WaveParticle::WaveParticle(GameWorld* app) : GroundParticle(app) {
    Lifetime = 1000;
    StartSize = 0.0f;
    EndSize = 1.0f;
    StartColour.Set(1.0f, 1.0f, 1.0f, 1.0f);
    EndColour.Set(1.0f, 1.0f, 1.0f, 0.0f);
    SourceBlend = D3DBLEND_SRCALPHA;
    DestBlend = D3DBLEND_ONE;
    Velocity.Set(0.0f, 0.0f, 0.0f);
    Offset.Set(0.0f, 0.0f, 0.0f);
}

WaveParticle::~WaveParticle() = default;

void WaveParticle::Draw() {
    SwitchAlphaBlendingOn(Renderer);
    // The half-side grows with the square root of the size, so the ring spreads fast, then slows.
    // Size 0.25 gives 2.5 and size 1 gives 5, a 10-unit square; a negative size counts as zero.
    const float h = kWaveHalfSide * std::sqrt(std::max(Size, 0.0f));
    const Vector& p = Position;
    // The quad lies flat at the particle's height, each corner mapped to one corner of the
    // texture.
    const QuadVertex corners[4] = {
        {p.x + h, p.y, p.z + h, Colour, 0.0f, 0.0f},
        {p.x - h, p.y, p.z + h, Colour, 1.0f, 0.0f},
        {p.x - h, p.y, p.z - h, Colour, 1.0f, 1.0f},
        {p.x + h, p.y, p.z - h, Colour, 0.0f, 1.0f},
    };
    DrawQuad(Renderer, Texture, corners, SourceBlend, DestBlend);
}

void WaveParticle::Reset() {
    // Only the texture goes back: a ring keeps its constructor's life, sizes, colours and blends, and whatever
    // else its previous user changed.
    Texture = App != nullptr ? App->WaveTexture : nullptr;
}

LightParticle::LightParticle(GameWorld* app) : GroundParticle(app) {}

LightParticle::~LightParticle() = default;

void LightParticle::Draw() {
    // Nothing is drawn. The particle only adds a dynamic light one unit above itself, with its
    // size as the radius.
    if (App != nullptr)
        App->AddDynamicLight(Vector(Position.x, Position.y + 1.0f, Position.z), Size, Colour);
}

RavenParticle::RavenParticle(GameWorld* app)
    : GroundParticle(app), Frame(), PreviousPosition(0.0f, 0.0f, 0.0f) {}

RavenParticle::~RavenParticle() = default;

void RavenParticle::Draw() {
    Frame.position.Assign(Position);
    Vector heading;
    // The forward axis takes the vector from the current position back to the previous draw's
    // position. Before any draw that is the origin, set in the constructor.
    PreviousPosition.Minus(&heading, Position);
    // A raven that has not moved keeps its last heading rather than collapsing its frame.
    if (heading.Length() > 0.0f)
        Frame.forward.Assign(heading);
    Frame.Orthonormalize();
    if (App != nullptr && App->RavenModel != nullptr)
        App->RavenModel->Draw(Frame);
    // Saved after drawing, so the next heading covers one drawn frame of movement.
    PreviousPosition.Assign(Position);
}

FeatherParticle::FeatherParticle(GameWorld* app)
    : GroundParticle(app), Frame(), TumbleAxis(0.0f, 0.0f, 0.0f), TumbleRate(0.0f) {
    Texture = Renderer != nullptr ? Renderer->GetTexture("feather.bmp", true, true) : nullptr;
}

FeatherParticle::~FeatherParticle() = default;

void FeatherParticle::Draw() {
    SwitchAlphaBlendingOn(Renderer);
    const float factor = App != nullptr ? App->FrameFactor : 1.0f;
    // The tumble advances only while the feather is drawn, by a tenth of its rate scaled by the
    // frame factor.
    Frame.Turn(TumbleRate * 0.1f * factor, TumbleAxis);
    const float s = Size;
    const Vector& p = Position;
    // The scaled right and forward axes put the corners at ±forward ±right: a square of side
    // 2·Size that turns with the frame.
    const Vector r(Frame.right.x * s, Frame.right.y * s, Frame.right.z * s);
    const Vector w(Frame.forward.x * s, Frame.forward.y * s, Frame.forward.z * s);
    const QuadVertex corners[4] = {
        {p.x + w.x + r.x, p.y + w.y + r.y, p.z + w.z + r.z, Colour, 0.0f, 0.0f},
        {p.x - w.x + r.x, p.y - w.y + r.y, p.z - w.z + r.z, Colour, 1.0f, 0.0f},
        {p.x - w.x - r.x, p.y - w.y - r.y, p.z - w.z - r.z, Colour, 1.0f, 1.0f},
        {p.x + w.x - r.x, p.y + w.y - r.y, p.z + w.z - r.z, Colour, 0.0f, 1.0f},
    };
    DrawQuad(Renderer, Texture, corners, SourceBlend, DestBlend);
}

void FeatherParticle::Reset() {
    Particle::Reset();
    // A random forward, made orthonormal, sets the starting tilt. A normalized random axis and a
    // rate of 50 to 149 with random sign set the tumble.
    RandomTripleZyx(&Frame.forward);
    Frame.Orthonormalize();
    RandomTripleZyx(&TumbleAxis);
    TumbleAxis.Normalize();
    TumbleRate = static_cast<float>(Random() % 100 + 50);
    if (Random() % 2 == 0)
        TumbleRate = -TumbleRate;
}

namespace {

// A new array of count particles of the kind, each made with the application, registered as a pool.
template <typename Kind>
int RegisterPool(GameWorld* app, int count) {
    // Each particle is made with the application. The array and count go to AddParticlePool, and
    // its pool id is returned.
    Particle** particles = new Particle*[count];
    for (int i = 0; i < count; ++i)
        particles[i] = new Kind(app);
    return app->AddParticlePool(particles, count);
}

}  // namespace

void GameWorld::CreateParticlePools() {
    // These ids are the pool arguments later passed to SpawnParticle.
    WavePool = RegisterPool<WaveParticle>(this, WavePoolSize);
    RavenPool = RegisterPool<RavenParticle>(this, RavenPoolSize);
    LightPool = RegisterPool<LightParticle>(this, LightPoolSize);
    FeatherPool = RegisterPool<FeatherParticle>(this, FeatherPoolSize);
    EmberPool = RegisterPool<EmberParticle>(this, EmberPoolSize);
}
