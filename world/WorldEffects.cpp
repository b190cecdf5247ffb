// The world effects of the application object: bursts of embers, ravens, rings and flames, coloured lights
// painted into the terrain and the point-light list, area damage and the follow camera.
#include "world/WorldEffects.h"

void MyEngine::SpawnExplosion(Orientation frame, int kind) {
    (void)frame;  // not built yet
    (void)kind;
}

void MyEngine::SpawnMagicBurst(Orientation frame) {
    (void)frame;  // not built yet
}

void MyEngine::AddDynamicLight(Vector position, float radius, std::uint32_t argbColour) {
    (void)position;  // not built yet
    (void)radius;
    (void)argbColour;
}

void MyEngine::DamageArea(Vector centre, float damage, float radius, SceneObject* owner, int shotType) {
    (void)centre;  // not built yet
    (void)damage;
    (void)radius;
    (void)owner;
    (void)shotType;
}

void MyEngine::UpdateFollowCamera() {
    // not built yet
}
