// The world's side of the application object: the engine with what the game's objects reach through their
// application pointer (level, terrain, shared resources, the game's particle pools and the world effects).
#pragma once
#include "engine/Engine.h"
#include "engine/Orientation.h"
#include "engine/Vector.h"
#include <cstdint>

class GameLevel;
class Ground;
class ModelInstance;
class Projectile;
class SceneObject;
class Sound;
class Texture;

// Every world object keeps a GameWorld* as its application pointer. The game's application derives from
// this class and adds the front end, HUD, map, missions, campaign and save slots; nothing here knows them.
class GameWorld : public Engine {
public:
    static constexpr int WavePoolSize = 128;
    static constexpr int RavenPoolSize = 128;
    static constexpr int LightPoolSize = 128;
    static constexpr int FeatherPoolSize = 128;
    static constexpr int EmberPoolSize = 256;
    static constexpr int ExplosionEmbersDie = 2;     // SpawnExplosion kind: embers die when they land

    // The engine's constructor, then no level, no shared resources, no pools; difficulty 1.0; grass and
    // shadows on (Init of the application reads the settings).
    explicit GameWorld(PlatformBackends* backends = nullptr, void* instance = nullptr);
    // Releases a level still held, then frees the game's particle pools, the area-damage shot and the shared
    // model instances.
    ~GameWorld() override;

    // Releases and deletes the level held (Engine::World, the same as CurrentLevel); no level and terrain after.
    void ReleaseLevel();
    // Loads the world's shared textures, then its models, then its sounds; a missing one stays null. The
    // application loads these together with its own (HUD pictures, loops) in the order of its table instead.
    virtual void LoadResources();
    // The four shared model instances (the raven's and the owl's clip started looping); the shared models are
    // all the world's.
    void LoadSharedModels();
    // Registers the five game particle pools after the engine's two (defined with the particle kinds).
    void CreateParticlePools();

    // World effects requested by game objects.
    void SpawnExplosion(Orientation frame, int kind);
    void SpawnMagicBurst(Orientation frame);
    void AddDynamicLight(Vector position, float radius, std::uint32_t argbColour);
    void DamageArea(Vector centre, float damage, float radius, SceneObject* owner, int shotType);
    void UpdateFollowCamera();

    GameLevel* CurrentLevel;                   // the same object as Engine::World
    Ground* Terrain;                           // the current level's terrain

    Texture* WaveTexture;                      // "welle.bmp"
    Texture* MageWaveTexture;                  // "magewave.bmp"

    bool StartBurst;                           // consumed by the start point's draw
    Orientation CameraOrbit;                   // orbit frame of the follow camera
    bool DrawGras;                             // grass shells drawn; "DrawGras"
    bool DrawShadow;                           // projected shadows drawn; "DrawShadow"

    ::Sound* ImpactSound;                      // "explo.wav", 3D
    ::Sound* ExplosionSound;                   // "explo01.wav", 3D
    ::Sound* OwlSound;                         // "owl.wav", 3D
    ::Sound* ItemSound;                        // "MagicItem Activate.WAV", 2D
    ::Sound* DenialSound;                      // "MagicDenial01.WAV", 2D
    ::Sound* BoostSound;                       // "Besen KickIn EQ.WAV", 2D
    ::Sound* FrogSound;                        // "Frosch02.WAV", 2D

    ModelInstance* RavenModel;                 // "rabe.3do" 1.0, clip "raabe01"
    ModelInstance* OwlModel;                   // "owl.3do" 4.0, clip "owl"
    ModelInstance* CannonballModel;            // "cannonball.3do" 2.0
    ModelInstance* BigCannonballModel;         // "cannonball.3do" 4.0

    int WavePool;                              // indices of the game particle pools
    int RavenPool;
    int LightPool;
    int FeatherPool;
    int EmberPool;

    float DifficultyFactor;                    // 1 + N/10 in mission N; 1.0 at construction
    // Allies of the player below 80 % of their health, as the mission's allies objective last counted
    // them; the player's mana regeneration slows with it. The game keeps it; 0 while no mission runs.
    std::int32_t AlliesHurtCount;

    Vector FollowCameraOffset;                 // kept by the follow camera for the whole run
    Projectile* AreaDamageShot;                // carrier of area damage; made on first use, freed with the run
};
