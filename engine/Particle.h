// Particles: camera-facing billboards made in advance in pools, spawned by effects, updated and drawn by the
// engine each frame; the engine's own flare and flame kinds.
#pragma once

#include "engine/Colour.h"
#include "engine/Matrix.h"
#include "engine/Vector.h"

#include <cstdint>

class Engine;
class Renderer;
class Texture;

class Particle {
public:
    explicit Particle(::Engine* engine);
    virtual ~Particle();

    // Slot 0: draws the billboard; nothing without a texture.
    virtual void Draw();
    // Slot 1: advances the particle; false once its lifetime has passed (dead, nothing else changes).
    virtual bool Update();
    // Slot 2: the spawn defaults, set again each time the particle is handed out.
    virtual void Reset();

    std::int32_t SourceBlend;     // billboard source blend (5, source alpha)
    std::int32_t DestBlend;       // billboard destination blend (6, inverse source alpha)
    std::uint32_t StartTime;      // game-clock time when spawned
    std::int32_t Lifetime;        // ms
    ::Colour StartColour;         // colour at t = 0
    ::Colour EndColour;           // colour at t = 1
    float StartSize;              // billboard half side at t = 0
    float EndSize;                // at t = 1
    float Spin;                   // degrees the offset turns about SpinAxis over the whole lifetime
    float StartRoll;              // billboard roll at t = 0, degrees
    float RollChange;             // roll added over the whole lifetime, degrees
    Vector SpinAxis;
    ::Engine* Engine;
    ::Renderer* Renderer;
    Vector Origin;                // spawn position
    Vector Velocity;              // offset change per frame at 60 frames per second
    Vector Offset;                // displacement from Origin
    Vector Position;              // drawn position
    ::Texture* Texture;           // null draws nothing
    float Size;                   // current half side
    std::uint32_t Colour;         // current ARGB colour
    Matrix Rotation;              // work matrix for the spin
    float Roll;                   // current roll, degrees
};

// A particle with the engine's "flare01.bmp" texture.
class FlareParticle : public Particle {
public:
    explicit FlareParticle(::Engine* engine);
};

// A particle with the engine's "flame.bmp" texture.
class FlameParticle : public Particle {
public:
    explicit FlameParticle(::Engine* engine);
};
