// The application object: the engine with the game's shared resources, particle pools, the current level and
// mission, the campaign loop, the HUD, the map screen and the world effects that game objects request.
#pragma once
#include "engine/Engine.h"
#include "engine/Language.h"
#include "engine/Orientation.h"
#include "engine/Vector.h"
#include <cstdint>

class AlliesUnhurtObjective;
class GameLevel;
class Ground;
class Menu;
class ModelInstance;
class Projectile;
class SaveSlot;
class SceneObject;
class Sound;
class SoundBuffer;
class Texture;

class MyEngine : public Engine {
public:
    static constexpr int OrderSize = 1024;
    static constexpr int ItemIconCount = 6;          // inventory slots 0..5
    static constexpr int WavePoolSize = 128;
    static constexpr int RavenPoolSize = 128;
    static constexpr int LightPoolSize = 128;
    static constexpr int FeatherPoolSize = 128;
    static constexpr int EmberPoolSize = 256;
    static constexpr int ExplosionEmbersDie = 2;     // SpawnExplosion kind: embers die when they land

    // The engine's constructor, then no level, mission, menu or slot; difficulty 1.0; HUD visible.
    explicit MyEngine(PlatformBackends* backends = nullptr, void* instance = nullptr);
    // Writes "DrawShadow", "DrawGras" and "Language" to the settings and logs "Release MyEngine\n"; then frees
    // the game's particle pools, the area-damage shot and (when no level is left) the shared model instances.
    ~MyEngine() override;

    // Slot 0: Engine::Init, then the switches, shared resources, pools and the player; false when the
    // engine could not start.
    bool Init() override;
    // Slot 1: the per-frame keys.
    void Update() override;
    // Slot 2: the map screen while TAB is held, otherwise the engine's frame.
    void RenderFrame(Orientation* camera) override;
    // Slot 3: only Engine::RenderWorld.
    void RenderWorld() override;
    // Slot 4: the level's overlay, the messages and the HUD.
    void RenderOverlay() override;
    // Slot 6: the fading message list.
    void DrawMessages() override;

    // Loads the shared textures, sounds and models; a missing one stays null.
    void LoadResources();
    // Registers the five game particle pools after the engine's two (defined with the particle kinds).
    void CreateParticlePools();
    // Makes the level and mission of mission 1..5 and places the player.
    void StartLevel(int mission);
    // Ends the mission (its End), then frees it and the level; the player stays.
    void EndLevel();
    // The campaign loop; returns when the player leaves the main menu.
    void RunCampaign();
    // The whole run of the program: Init, the campaign, then the object destroyed; returns 0. A failed start
    // returns at once and leaves the object alive, so nothing is released and settings.cfg stays untouched.
    // Without a data set in the working folder the player is told where it was looked for and how to make
    // one (message box and stderr), and the program ends with 1 before anything is read or written.
    static int RunProgram(MyEngine* app);
    // True when the working folder holds a data set ("mission01.lvl" or the "TEXTURES" folder).
    static bool DataSetPresent();

    // The modal options dialog, until Ok, Cancel or Escape (or until the window is gone).
    void RunOptionsMenu();

    // The master's speech: the text with its prefix into LastOrder and the messages.
    void ShowMasterMessage(const char* text);
    void ShowMasterText(LocalText text);

    // HUD parts, drawn each frame by RenderOverlay.
    void DrawHud();
    void DrawSpellSelector();
    void DrawInventory();
    void DrawActiveItem();
    void DrawCompass(float x, float y);
    void DrawGauge(float y, float fraction, Texture* fill);
    void DrawLogo();
    // The map and orders screen in place of the 3D view.
    void DrawMapScreen();

    // One mission of the campaign loop: start, loops on, the frame loop, the outcome (advance and save when
    // won, the end screen and credits after the fifth), then the mission and the level freed.
    void PlayMission();

    // World effects requested by game objects (defined with the game world).
    void SpawnExplosion(Orientation frame, int kind);
    void SpawnMagicBurst(Orientation frame);
    void AddDynamicLight(Vector position, float radius, std::uint32_t argbColour);
    void DamageArea(Vector centre, float damage, float radius, SceneObject* owner, int shotType);
    void UpdateFollowCamera();

    ::Menu* Menu;                              // the front end, made by RunCampaign
    SaveSlot* ActiveSaveSlot;                  // the chosen save slot; null until one is chosen
    SoundBuffer* GameMusic;                    // the playing buffer of "game.wav" during a mission
    bool InMission;                            // the frame loop runs a mission
    char LastOrder[OrderSize];                 // the last master message with its prefix
    bool HudVisible;                           // the HUD is drawn
    AlliesUnhurtObjective* AlliesObjective;    // made for every mission; read by the HUD and the player
    GameLevel* CurrentLevel;                   // the same object as Engine::World
    Ground* Terrain;                           // the current level's terrain

    Texture* CrosshairTexture;                 // "fadenkr.bmp"
    Texture* WaveTexture;                      // "welle.bmp"
    Texture* MageWaveTexture;                  // "magewave.bmp"
    Texture* MageIconTexture;                  // "hudmage.bmp"
    Texture* FlameIconTexture;                 // "flamme.bmp"
    Texture* HeartTexture;                     // "heart.bmp"
    Texture* SheepIconTexture;                 // "mapsheep.bmp"
    Texture* HudGlowTexture;                   // "HUDGlow.bmp"
    Texture* GoldIconTexture;                  // "mapgold.bmp"
    Texture* FrogIconTexture;                  // "mapfrog.bmp"
    Texture* CompassTexture;                   // "compassneu.bmp"
    Texture* NeedleTexture;                    // "cneedle.bmp"
    Texture* GaugeFrameTexture;                // "zsglass.bmp"
    Texture* Bar02Texture;                     // "bar02.bmp"
    Texture* Bar01Texture;                     // "bar01.bmp"
    Texture* Bar04Texture;                     // "bar04.bmp"
    Texture* PageIconTexture;                  // "page_hud.bmp"
    Texture* ChickenIconTexture;               // "chickenhud.bmp"
    Texture* FaeryIconTexture;                 // "mapfee.bmp"
    Texture* ItemIcons[ItemIconCount];         // "hudegg.bmp" .. "hudstar.bmp", inventory slots 0..5
    Texture* ArrowTexture;                     // "arrow.bmp"
    Texture* LogoTexture;                      // "logo.bmp"
    Texture* MapBackTexture;                   // "mapback.bmp"

    bool StartBurst;                           // consumed by the start point's draw
    bool ContinueCampaign;                     // the inner-loop flag of the campaign loop
    Orientation CameraOrbit;                   // orbit frame of the follow camera
    bool DrawGras;                             // grass shells drawn; "DrawGras"
    bool DrawShadow;                           // projected shadows drawn; "DrawShadow"
    bool MapScreen;                            // TAB is held

    ::Sound* WindSound;                        // "WindLoop Stereo.WAV", 2D
    ::Sound* ImpactSound;                      // "explo.wav", 3D
    ::Sound* ExplosionSound;                   // "explo01.wav", 3D
    ::Sound* OwlSound;                         // "owl.wav", 3D
    ::Sound* VolcanoSound;                     // "GrollenVulkanLevel Loop.WAV", 2D
    ::Sound* ItemSound;                        // "MagicItem Activate.WAV", 2D
    ::Sound* DenialSound;                      // "MagicDenial01.WAV", 2D
    ::Sound* BoostSound;                       // "Besen KickIn EQ.WAV", 2D
    ::Sound* FrogSound;                        // "Frosch02.WAV", 2D
    ::Sound* MissionLoop;                      // "game.wav", 2D

    ModelInstance* RavenModel;                 // "rabe.3do" 1.0, clip "raabe01"
    ModelInstance* OwlModel;                   // "owl.3do" 4.0, clip "owl"
    ModelInstance* CannonballModel;            // "cannonball.3do" 2.0
    ModelInstance* BigCannonballModel;         // "cannonball.3do" 4.0

    int WavePool;                              // indices of the game particle pools
    int RavenPool;
    int LightPool;
    int FeatherPool;
    int EmberPool;

    bool NewOrders;                            // a master message arrived since the map was last opened
    float DifficultyFactor;                    // 1 + N/10 in mission N; 1.0 at construction

    Vector FollowCameraOffset;                 // kept by the follow camera for the whole run
    Projectile* AreaDamageShot;                // carrier of area damage; made on first use, freed with the run
};
