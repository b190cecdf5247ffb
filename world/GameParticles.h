// The game's particle kinds: particles that stop on the ground, burning embers, expanding rings, lights,
// ravens flying off and tumbling feathers.
#pragma once
#include "engine/Orientation.h"
#include "engine/Particle.h"
#include "engine/Vector.h"
#include <cstdint>

class GameWorld;

class GroundParticle : public Particle {
public:
    explicit GroundParticle(GameWorld* app);
    ~GroundParticle() override;

    // Slot 1: Particle::Update, then the drawn position is lifted to at least 0.5 above the ground; false
    // when its life is over.
    bool Update() override;

    GameWorld* App;
};

class EmberParticle : public GroundParticle {
public:
    static constexpr std::int32_t KindFire = 0;
    static constexpr std::int32_t KindMagicFire = 1;

    // Not landed, fire, keeps burning, the flare texture.
    explicit EmberParticle(GameWorld* app);
    ~EmberParticle() override;

    // Slot 1: falls, lands 0.2 above the ground (and lives 4 to 8 s longer), smokes, flames and lights its
    // surroundings; false when its life is over or when it lands and may not keep burning.
    bool Update() override;
    // Slot 2: Particle::Reset, not landed; kind and keep-burning stay as the last user left them.
    void Reset() override;

    bool Landed;
    bool KeepBurning;
    std::int32_t Kind;        // 0 fire, 1 magic fire
};

class WaveParticle : public GroundParticle {
public:
    // Life 1000 ms, size 0 to 1, white fading out, additive.
    explicit WaveParticle(GameWorld* app);
    ~WaveParticle() override;

    void Draw() override;     // slot 0: a level square of half side 5 x sqrt(size) on the ground
    // Slot 2: only the ring texture is put back; everything else stays as the last user left it.
    void Reset() override;
};

class LightParticle : public GroundParticle {
public:
    explicit LightParticle(GameWorld* app);
    ~LightParticle() override;

    void Draw() override;     // slot 0: no geometry; a light of radius size and its colour a unit above it
};

class RavenParticle : public GroundParticle {
public:
    explicit RavenParticle(GameWorld* app);
    ~RavenParticle() override;

    // Slot 0: the shared raven model, facing away from its last move (a raven that has not moved keeps its
    // heading).
    void Draw() override;

    Orientation Frame;
    Vector PreviousPosition;
};

class FeatherParticle : public GroundParticle {
public:
    // Frame reset, no tumble axis, texture "feather.bmp".
    explicit FeatherParticle(GameWorld* app);
    ~FeatherParticle() override;

    void Draw() override;     // slot 0: tumbles by a tenth of its rate per frame unit, then a square quad
    void Reset() override;    // slot 2: Particle::Reset, a random attitude, tumble axis and rate

    Orientation Frame;
    Vector TumbleAxis;
    float TumbleRate;
};
