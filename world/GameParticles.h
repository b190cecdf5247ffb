// The game's particle kinds: particles that stop on the ground, burning embers, expanding rings, lights,
// ravens flying off and tumbling feathers.
#pragma once
#include "engine/Orientation.h"
#include "engine/Particle.h"
#include "engine/Vector.h"
#include <cstdint>

class MyEngine;

class GroundParticle : public Particle {
public:
    explicit GroundParticle(MyEngine* app);
    ~GroundParticle() override;

    // Slot 1: Particle::Update, kept above the ground; false when its life is over.
    bool Update() override;

    MyEngine* App;
};

class EmberParticle : public GroundParticle {
public:
    static constexpr std::int32_t KindFire = 0;
    static constexpr std::int32_t KindMagicFire = 1;

    // Not landed, fire, keeps burning, the flare texture.
    explicit EmberParticle(MyEngine* app);
    ~EmberParticle() override;

    bool Update() override;   // slot 1: falls, lands, burns on with flames and light
    void Reset() override;    // slot 2: Particle::Reset, not landed

    bool Landed;
    bool KeepBurning;
    std::int32_t Kind;        // 0 fire, 1 magic fire
};

class WaveParticle : public GroundParticle {
public:
    // Life 1000 ms, size 0 to 1, white fading out, additive.
    explicit WaveParticle(MyEngine* app);
    ~WaveParticle() override;

    void Draw() override;     // slot 0: a flat ring
    void Reset() override;    // slot 2: only the texture is put back
};

class LightParticle : public GroundParticle {
public:
    explicit LightParticle(MyEngine* app);
    ~LightParticle() override;

    void Draw() override;     // slot 0: a dynamic light
};

class RavenParticle : public GroundParticle {
public:
    explicit RavenParticle(MyEngine* app);
    ~RavenParticle() override;

    void Draw() override;     // slot 0: the raven model along its flight

    Orientation Frame;
    Vector PreviousPosition;
};

class FeatherParticle : public GroundParticle {
public:
    // Frame reset, no tumble axis, texture "feather.bmp".
    explicit FeatherParticle(MyEngine* app);
    ~FeatherParticle() override;

    void Draw() override;     // slot 0: a tumbling quad
    void Reset() override;    // slot 2: a random attitude and tumble

    Orientation Frame;
    Vector TumbleAxis;
    float TumbleRate;
};
