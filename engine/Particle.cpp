// Particles and the engine's particle pools: spawn from the first dead particle, update with removal by
// swapping with the last live one, and drawing as billboards; nothing is allocated after a pool is registered.
#include "engine/Particle.h"

#include "engine/Engine.h"
#include "engine/GameClock.h"
#include "engine/Orientation.h"
#include "engine/Renderer.h"
#include "platform/GraphicsTypes.h"
#include "platform/Random.h"

#include <algorithm>
#include <climits>

// StartTime and Roll are set here because Reset leaves them alone. A null engine leaves Engine and
// Renderer null, so Draw does nothing and Update moves with a frame factor of 1.
Particle::Particle(::Engine* engine)
    : Engine(engine), Renderer(engine != nullptr ? engine->Renderer : nullptr), Texture(nullptr)
{
    StartTime = 0;
    Roll = 0.0f;
    Reset();
}

Particle::~Particle() = default;

void Particle::Reset()
{
    SourceBlend = D3DBLEND_SRCALPHA;
    DestBlend = D3DBLEND_INVSRCALPHA;
    Lifetime = 1000;
    StartColour.Set(1.0f, 1.0f, 1.0f, 1.0f);
    EndColour.Set(1.0f, 1.0f, 1.0f, 0.0f);
    StartSize = 1.0f;
    EndSize = 0.0f;
    Spin = 0.0f;
    // A fresh whole-degree start roll on every Reset, so pooled particles do not all face the same
    // way.
    StartRoll = static_cast<float>(Random() % 360);
    RollChange = 0.0f;
    SpinAxis.Set(0.0f, 1.0f, 0.0f);
    // A reused particle starts at rest: effects that set only an offset must not drift with the velocity
    // of the particle's previous use.
    Velocity.Set(0.0f, 0.0f, 0.0f);
    Offset.Set(0.0f, 0.0f, 0.0f);
    Size = 0.0f;
    // Size and Colour stay zero until the first Update.
    Colour = 0;
}

bool Particle::Update()
{
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick clock.
    const std::uint32_t elapsed = GameClock::Now() - StartTime;
    // A lifetime of 0 or less has passed at once (no division by zero, no particle that never dies).
    if (Lifetime <= 0)
        return false;
    // Example: a lifetime of 1000 and 250 elapsed give t = 0.25; at 1001 elapsed t passes 1 and
    // the particle is dead.
    const float t = static_cast<float>(elapsed) / static_cast<float>(Lifetime);
    if (t > 1.0f)
        return false;

    const float factor = Engine != nullptr ? Engine->FrameFactor : 1.0f;
    Offset.x += Velocity.x * factor;
    Offset.y += Velocity.y * factor;
    Offset.z += Velocity.z * factor;

    // The spin turns a copy of Offset by the whole angle t × Spin, so the turn does not pile up
    // frame after frame: Spin 360 at t = 0.5 is exactly 180 degrees.
    Vector d(Offset.x, Offset.y, Offset.z);
    if (Spin != 0.0f) {
        Rotation.SetRotation(SpinAxis, t * Spin);
        d.Transform(&Rotation);
    }
    Position.Set(Origin.x + d.x, Origin.y + d.y, Origin.z + d.z);

    const float s = 1.0f - t;
    // Linear blend between the start and end values: with the defaults, t = 0.25 gives size 0.75
    // and alpha 0.75.
    Size = t * EndSize + s * StartSize;
    Colour = PackArgb(t * EndColour.r + s * StartColour.r, t * EndColour.g + s * StartColour.g,
                      t * EndColour.b + s * StartColour.b, t * EndColour.a + s * StartColour.a);
    Roll = StartRoll + t * RollChange;
    return true;
}

void Particle::Draw()
{
    if (Texture != nullptr && Renderer != nullptr)
        Renderer->DrawBillboard(Position, Size, Texture, Colour, static_cast<D3DBLEND>(SourceBlend),
                                 static_cast<D3DBLEND>(DestBlend), Roll);
}

FlareParticle::FlareParticle(::Engine* engine) : Particle(engine)
{
    Texture = engine != nullptr ? engine->FlareTexture : nullptr;
}

FlameParticle::FlameParticle(::Engine* engine) : Particle(engine)
{
    Texture = engine != nullptr ? engine->FlameTexture : nullptr;
}

// FreeParticlePool later deletes each particle and the array with delete[], so both must come from
// new. A null array or a negative capacity gives an empty pool, and -1 means no slot is left.
int Engine::AddParticlePool(Particle** particles, int capacity)
{
    if (PoolCount >= kMaxPools)
        return -1;
    const int pool = PoolCount++;
    ParticlePools[pool] = particles;
    PoolCapacity[pool] = particles != nullptr ? std::max(capacity, 0) : 0;
    PoolLive[pool] = 0;
    return pool;
}

void Engine::FreeParticlePool(int pool)
{
    // A freed pool keeps its index with capacity 0, so SpawnParticle on it returns null.
    if (pool < 0 || pool >= PoolCount)
        return;
    for (int i = 0; i < PoolCapacity[pool]; ++i)
        delete ParticlePools[pool][i];
    delete[] ParticlePools[pool];
    ParticlePools[pool] = nullptr;
    PoolCapacity[pool] = 0;
    PoolLive[pool] = 0;
}

Particle* Engine::SpawnParticle(Vector position, int pool)
{
    if (pool < 0 || pool >= PoolCount)
        return nullptr;
    // Squared distances are compared so no square root is needed; a spawn beyond the far clip
    // returns null.
    if (Renderer != nullptr && Renderer->Camera != nullptr &&
        DistanceSquared(Renderer->Camera->position, position) > Renderer->FarClip * Renderer->FarClip)
        return nullptr;
    if (PoolLive[pool] >= PoolCapacity[pool])
        return nullptr;
    // Live particles fill the first PoolLive slots, so the slot just after them is dead and free.
    // Origin and StartTime survive the Reset that follows, and the caller must set its own values
    // after the return.
    Particle* p = ParticlePools[pool][PoolLive[pool]];
    ++PoolLive[pool];
    p->Origin.Assign(position);
    p->StartTime = GameClock::Now();
    p->Reset();
    return p;
}

int Engine::ParticlesThisFrame(float perSecond)
{
    if (FrameFactor == 0.0f)
        return 0;
    // A negative detail counts as none, an absurd one as the cap, so no frame emits millions.
    const int detail = std::min(std::max(ParticleDetail, 0), kMaxParticleDetail);
    // Example: detail 100, 5 per second and frame factor 1 give want 5 and fps 60. That is ratio
    // 12, one sparkle with a chance of 1 in 12; want 120 would give 2 per frame.
    const float want = static_cast<float>(detail) * 0.01f * perSecond;
    const float fps = 60.0f / FrameFactor;
    // Also catches NaN.
    if (!(want > 0.0f))
        return 0;
    if (fps <= want) {
        // At most one pool's worth in one frame.
        const float count = want / fps;
        return count >= static_cast<float>(kEnginePoolSize) ? kEnginePoolSize : static_cast<int>(count);
    }
    const float ratio = fps / want;
    // Capped so the cast to int cannot overflow.
    const int n = ratio >= static_cast<float>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(ratio);
    return Random() % n == 0 ? 1 : 0;
}

void Engine::UpdateParticles()
{
    for (int pool = 0; pool < PoolCount; ++pool) {
        Particle** particles = ParticlePools[pool];
        int i = 0;
        while (i < PoolLive[pool]) {
            if (particles[i]->Update()) {
                ++i;
                continue;
            }
            // The dead particle swaps into the last live slot and i is not advanced, so the
            // particle moved into slot i is still updated in this pass; the live order changes.
            const int last = PoolLive[pool] - 1;
            std::swap(particles[i], particles[last]);
            PoolLive[pool] = last;
        }
    }
}

void Engine::DrawParticles()
{
    // Each draw call also advances every particle once. Fog is switched off so billboards are not
    // fogged, and afterwards fog is switched on and blending off whatever their earlier state.
    UpdateParticles();
    IDirect3DDevice9* device = Renderer != nullptr ? Renderer->Device : nullptr;
    if (device != nullptr) {
        device->SetRenderState(D3DRS_FOGENABLE, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    }
    int drawn = 0;
    for (int pool = 0; pool < PoolCount; ++pool) {
        Particle** particles = ParticlePools[pool];
        for (int i = 0; i < PoolLive[pool]; ++i)
            particles[i]->Draw();
        // Counts every live particle, including those without a texture that draw nothing.
        drawn += PoolLive[pool];
    }
    ParticlesDrawn = drawn;
    if (device != nullptr) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetRenderState(D3DRS_FOGENABLE, 1);
    }
}
