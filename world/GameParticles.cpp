// The game's particle kinds.
// Ground-bound particles, embers, rings, lights, ravens and feathers.
#include "world/GameParticles.h"

#include "game/MyEngine.h"

GroundParticle::GroundParticle(MyEngine* app) : Particle(app), App(app) {}

GroundParticle::~GroundParticle() = default;

bool GroundParticle::Update() {
    return Particle::Update();  // not built yet
}

EmberParticle::EmberParticle(MyEngine* app)
    : GroundParticle(app), Landed(false), KeepBurning(true), Kind(KindFire) {
    // not built yet: the flare texture
}

EmberParticle::~EmberParticle() = default;

bool EmberParticle::Update() {
    return GroundParticle::Update();  // not built yet
}

void EmberParticle::Reset() {
    GroundParticle::Reset();
    Landed = false;
}

WaveParticle::WaveParticle(MyEngine* app) : GroundParticle(app) {
    // not built yet: lifetime, sizes, colours and blends
}

WaveParticle::~WaveParticle() = default;

void WaveParticle::Draw() {
    GroundParticle::Draw();  // not built yet
}

void WaveParticle::Reset() {
    // not built yet
}

LightParticle::LightParticle(MyEngine* app) : GroundParticle(app) {}

LightParticle::~LightParticle() = default;

void LightParticle::Draw() {
    // not built yet
}

RavenParticle::RavenParticle(MyEngine* app)
    : GroundParticle(app), Frame(), PreviousPosition(0.0f, 0.0f, 0.0f) {}

RavenParticle::~RavenParticle() = default;

void RavenParticle::Draw() {
    // not built yet
}

FeatherParticle::FeatherParticle(MyEngine* app)
    : GroundParticle(app), Frame(), TumbleAxis(0.0f, 0.0f, 0.0f), TumbleRate(0.0f) {
    // not built yet: the texture "feather.bmp"
}

FeatherParticle::~FeatherParticle() = default;

void FeatherParticle::Draw() {
    GroundParticle::Draw();  // not built yet
}

void FeatherParticle::Reset() {
    GroundParticle::Reset();  // not built yet
}

void MyEngine::CreateParticlePools() {
    // not built yet
}
