// The application object: the game world (level, player, shared resources, world effects) with the game's
// own parts on top: the front end, the campaign loop, the current mission, the HUD and the map screen.
#pragma once
#include "engine/Language.h"
#include "world/GameWorld.h"
#include <cstdint>

class AlliesUnhurtObjective;
class Menu;
class SaveSlot;
class Sound;
class SoundBuffer;
class Texture;

class MyEngine : public GameWorld {
public:
    static constexpr int OrderSize = 1024;
    static constexpr int ItemIconCount = 6;          // inventory slots 0..5

    // The engine's constructor, then no level, mission, menu or slot; difficulty 1.0; HUD visible.
    explicit MyEngine(PlatformBackends* backends = nullptr, void* instance = nullptr);
    // Writes "DrawShadow", "DrawGras" and "Language" to the settings, logs "Release MyEngine\n", releases a
    // level still held and frees the front end, the chosen save slot and the player; the game world then frees
    // its pools, shot and shared models.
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

    // Loads the world's and the game's shared resources in the order of one table: all textures, then the
    // models, then all sounds; a missing one stays null.
    void LoadResources() override;
    // Makes the level and mission of mission 1..5 and places the player.
    void StartLevel(int mission);
    // Ends the mission (its End), then frees it and the level; the player stays.
    void EndLevel();
    // The campaign loop; returns when the player leaves the main menu.
    void RunCampaign();
    // The whole run of the program: Init, the campaign, then the object destroyed; returns 0. A failed start
    // (the 3D start failed, after its message box) returns 1 at once and leaves the object alive, so nothing
    // is released and settings.cfg stays untouched.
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

    ::Menu* Menu;                              // the front end, made by RunCampaign
    SaveSlot* ActiveSaveSlot;                  // the chosen save slot; null until one is chosen
    SoundBuffer* GameMusic;                    // the playing buffer of "game.wav" during a mission
    bool InMission;                            // the frame loop runs a mission
    char LastOrder[OrderSize];                 // the last master message with its prefix
    bool HudVisible;                           // the HUD is drawn
    // Made for every mission; read by the HUD, and its count is the world's AlliesHurtCount for the player.
    AlliesUnhurtObjective* AlliesObjective;

    Texture* CrosshairTexture;                 // "fadenkr.bmp"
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

    bool ContinueCampaign;                     // the inner-loop flag of the campaign loop
    bool MapScreen;                            // TAB is held

    ::Sound* WindSound;                        // "WindLoop Stereo.WAV", 2D
    ::Sound* VolcanoSound;                     // "GrollenVulkanLevel Loop.WAV", 2D
    ::Sound* MissionLoop;                      // "game.wav", 2D

    bool NewOrders;                            // a master message arrived since the map was last opened
};
