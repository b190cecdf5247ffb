// The world's side of the application object: construction, the world's shared resources and what goes with
// the object. The particle pools are made with the particle kinds, the world effects with the effects.
#include "world/GameWorld.h"

#include "engine/ModelInstance.h"
#include "engine/Projectile.h"
#include "engine/Renderer.h"
#include "engine/SoundSystem.h"

GameWorld::GameWorld(PlatformBackends* backends, void* instance)
    : Engine(backends, instance),
      CurrentLevel(nullptr),
      Terrain(nullptr),
      WaveTexture(nullptr),
      MageWaveTexture(nullptr),
      StartBurst(false),
      CameraOrbit(),
      DrawGras(true),
      DrawShadow(true),
      ImpactSound(nullptr),
      ExplosionSound(nullptr),
      OwlSound(nullptr),
      ItemSound(nullptr),
      DenialSound(nullptr),
      BoostSound(nullptr),
      FrogSound(nullptr),
      RavenModel(nullptr),
      OwlModel(nullptr),
      CannonballModel(nullptr),
      BigCannonballModel(nullptr),
      WavePool(-1),
      RavenPool(-1),
      LightPool(-1),
      FeatherPool(-1),
      EmberPool(-1),
      DifficultyFactor(1.0f),
      AlliesHurtCount(0),
      FollowCameraOffset(0.0f, 0.0f, 0.0f),
      AreaDamageShot(nullptr) {
    CameraOrbit.Reset();
}

GameWorld::~GameWorld() {
    // A level still held goes while the world is whole: its objects and shots reach the shared models as
    // they let go of their own (the engine releases it otherwise, too late for that).
    ReleaseLevel();
    // What was made for the whole run goes with it: the game's particle pools, the area-damage shot and, now
    // that no level can still hold them in its shots, the shared model instances.
    for (int* pool : {&WavePool, &RavenPool, &LightPool, &FeatherPool, &EmberPool}) {
        FreeParticlePool(*pool);
        *pool = -1;
    }
    delete AreaDamageShot;
    AreaDamageShot = nullptr;
    for (ModelInstance** shared : {&RavenModel, &OwlModel, &CannonballModel, &BigCannonballModel}) {
        if (*shared == nullptr)
            continue;
        (*shared)->Free();
        delete *shared;
        *shared = nullptr;
    }
}

void GameWorld::ReleaseLevel() {
    ReleaseWorld();
    CurrentLevel = nullptr;
    Terrain = nullptr;
}

void GameWorld::LoadResources() {
    WaveTexture = Renderer->GetTexture("welle.bmp", true, true);
    MageWaveTexture = Renderer->GetTexture("magewave.bmp", true, true);

    LoadSharedModels();

    ImpactSound = Sound->GetSound("explo.wav", true);
    ExplosionSound = Sound->GetSound("explo01.wav", true);
    OwlSound = Sound->GetSound("owl.wav", true);
    ItemSound = Sound->GetSound("MagicItem Activate.WAV", false);
    DenialSound = Sound->GetSound("MagicDenial01.WAV", false);
    BoostSound = Sound->GetSound("Besen KickIn EQ.WAV", false);
    FrogSound = Sound->GetSound("Frosch02.WAV", false);
}

void GameWorld::LoadSharedModels() {
    RavenModel = Renderer->GetModel("rabe.3do", 1.0f);
    if (RavenModel != nullptr)
        RavenModel->PlayAnimation("raabe01", true);
    OwlModel = Renderer->GetModel("owl.3do", 4.0f);
    if (OwlModel != nullptr)
        OwlModel->PlayAnimation("owl", true);
    CannonballModel = Renderer->GetModel("cannonball.3do", 2.0f);
    BigCannonballModel = Renderer->GetModel("cannonball.3do", 4.0f);
}
