// The application object: construction, start-up, shared resources, mission start, the campaign loop, the
// per-frame keys, the fading message list and the master's speech.
#include "game/MyEngine.h"

#include "engine/Colour.h"
#include "engine/Font.h"
#include "engine/GameClock.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/ScreenMessage.h"
#include "engine/Settings.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "engine/Texture.h"
#include "world/InterfaceText.h"
#include "game/Menu.h"
#include "game/Mission.h"
#include "game/Mission01.h"
#include "game/Mission02.h"
#include "game/Mission03.h"
#include "game/Mission04.h"
#include "game/Mission05.h"
#include "game/SaveGame.h"
#include "platform/AudioDevice.h"
#include "platform/FileSystem.h"
#include "platform/InputDevice.h"
#include "platform/SystemClock.h"
#include "platform/Window.h"
#include "world/GameLevel.h"
#include "world/Player.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
const std::uint32_t kGameOverDelay = 7000;   // ms from the last life lost to the end of the frame loop
const std::uint32_t kPauseRestMs = 5;        // ms each pass of the pause loop waits
const int kFirstMission = 1;
const int kLastMission = 5;

void StopBuffer(SoundBuffer* buffer) {
    if (buffer != nullptr)
        buffer->Stop();
}
} // namespace


MyEngine::MyEngine(PlatformBackends* backends, void* instance)
    : GameWorld(backends, instance),
      Menu(nullptr),
      ActiveSaveSlot(nullptr),
      GameMusic(nullptr),
      InMission(false),
      LastOrder(),
      HudVisible(true),
      AlliesObjective(nullptr),
      CrosshairTexture(nullptr),
      MageIconTexture(nullptr),
      FlameIconTexture(nullptr),
      HeartTexture(nullptr),
      SheepIconTexture(nullptr),
      HudGlowTexture(nullptr),
      GoldIconTexture(nullptr),
      FrogIconTexture(nullptr),
      CompassTexture(nullptr),
      NeedleTexture(nullptr),
      GaugeFrameTexture(nullptr),
      Bar02Texture(nullptr),
      Bar01Texture(nullptr),
      Bar04Texture(nullptr),
      PageIconTexture(nullptr),
      ChickenIconTexture(nullptr),
      FaeryIconTexture(nullptr),
      ItemIcons(),
      ArrowTexture(nullptr),
      LogoTexture(nullptr),
      MapBackTexture(nullptr),
      ContinueCampaign(false),
      MapScreen(false),
      WindSound(nullptr),
      VolcanoSound(nullptr),
      MissionLoop(nullptr),
      NewOrders(false) {
    GameClock::SetScale(1.0f);
    MessageLogEcho = true;
}

MyEngine::~MyEngine() {
    Settings->SetBool("DrawShadow", DrawShadow);
    Settings->SetBool("DrawGras", DrawGras);
    Settings->SetInt("Language", GetLanguage());
    Log("Release MyEngine\n");
    // A mission still running ends while the application is whole, as the campaign ends it: its objects and
    // shots reach the shared models as they let go of their own, and the front end is still there.
    EndLevel();
    delete Menu;
    Menu = nullptr;
    // The chosen slot is the application's (the front end keeps it apart from its list of slots and leaves it).
    delete ActiveSaveSlot;
    ActiveSaveSlot = nullptr;
    // The player, made for the whole run, goes once no level holds it: its spells and its model go with it
    // while the renderer, the sound system and the shared models are still there.
    delete Player;
    Player = nullptr;
    // The game world frees the game's particle pools, the area-damage shot and the shared model instances.
}

bool MyEngine::Init() {
    if (!Engine::Init())
        return false;
    DrawGras = false;
    DrawShadow = false;
    Settings->GetBool("DrawGras", &DrawGras);
    Settings->GetBool("DrawShadow", &DrawShadow);
    if (Renderer->VertexShaderVersion[0] == 0)
        Platform().Windows().MessageBox(Window, "No shaders supported on this graphic adapter!", "Error",
                                        MessageBoxIcon::Error);
    LoadResources();
    CreateParticlePools();
    Player = new ::Player(this);
    return true;
}

bool MyEngine::DataSetPresent() {
    return FileSystem::Exists("mission01.lvl") || FileSystem::Exists("TEXTURES");
}

int MyEngine::RunProgram(MyEngine* app) {
    if (!DataSetPresent()) {
        // Nothing is started, so nothing (not even settings.cfg) is written into a folder without the data.
        // Lines short enough for a box on a small screen; the folder, however long, on a line of its own.
        const std::string folder = FileSystem::WorkingFolder();
        const std::string english =
            "No game data found in the folder\n" + folder +
            "\n(neither \"mission01.lvl\" nor the TEXTURES folder is there).\n\n"
            "Make the data and start the game there: run scripts/play from the\n"
            "source tree, or run build/makedata DIR and start the game in DIR.";
        const std::string german =
            "Keine Spieldaten im Ordner\n" + folder +
            "\n(weder \"mission01.lvl\" noch der Ordner TEXTURES ist dort).\n\n"
            "Erzeuge die Daten und starte das Spiel dort: scripts/play im\n"
            "Quellbaum ausf\xFC" "hren, oder build/makedata ORDNER ausf\xFC" "hren und\n"
            "das Spiel in ORDNER starten.";
        std::fprintf(stderr, "brumwick: %s\n", english.c_str());
        const bool inGerman = DefaultLanguage() == 0;
        app->Platform().Windows().MessageBox(nullptr, (inGerman ? german : english).c_str(),
                                             inGerman ? "Keine Spieldaten" : "No game data",
                                             MessageBoxIcon::Error);
        return 1;
    }
    // Init fails only when the 3D start failed (no graphics device: no display, no OpenGL), after its box:
    // the program has not run, and says so. Destroying the half-started object would write its
    // construction defaults over the player's settings.
    if (!app->Init())
        return 1;
    app->RunCampaign();
    delete app;
    return 0;
}

void MyEngine::LoadResources() {
    // The shared resources of the world and of the application in one table, loaded in its order: every
    // texture, then the models, then every sound (the log, the registries and the sound cache follow it).
    struct SharedTexture {
        const char* Name;
        Texture** Field;
    };
    const SharedTexture textures[] = {
        {"fadenkr.bmp", &CrosshairTexture},     {"welle.bmp", &WaveTexture},
        {"magewave.bmp", &MageWaveTexture},     {"hudmage.bmp", &MageIconTexture},
        {"flamme.bmp", &FlameIconTexture},      {"heart.bmp", &HeartTexture},
        {"mapsheep.bmp", &SheepIconTexture},    {"HUDGlow.bmp", &HudGlowTexture},
        {"mapgold.bmp", &GoldIconTexture},      {"mapfrog.bmp", &FrogIconTexture},
        {"compassneu.bmp", &CompassTexture},    {"cneedle.bmp", &NeedleTexture},
        {"zsglass.bmp", &GaugeFrameTexture},    {"bar02.bmp", &Bar02Texture},
        {"bar01.bmp", &Bar01Texture},           {"bar04.bmp", &Bar04Texture},
        {"page_hud.bmp", &PageIconTexture},     {"chickenhud.bmp", &ChickenIconTexture},
        {"mapfee.bmp", &FaeryIconTexture},      {"hudegg.bmp", &ItemIcons[0]},
        {"hudjuwel.bmp", &ItemIcons[1]},        {"hudpilz.bmp", &ItemIcons[2]},
        {"hudpulver.bmp", &ItemIcons[3]},       {"hudowl.bmp", &ItemIcons[4]},
        {"hudstar.bmp", &ItemIcons[5]},         {"arrow.bmp", &ArrowTexture},
        {"logo.bmp", &LogoTexture},             {"mapback.bmp", &MapBackTexture},
    };
    static_assert(ItemIconCount == 6, "one table entry per item icon");
    for (const SharedTexture& texture : textures)
        *texture.Field = Renderer->GetTexture(texture.Name, true, true);

    LoadSharedModels();

    struct SharedSound {
        const char* Name;
        bool Is3D;
        ::Sound** Field;
    };
    const SharedSound sounds[] = {
        {"WindLoop Stereo.WAV", false, &WindSound},
        {"explo.wav", true, &ImpactSound},
        {"explo01.wav", true, &ExplosionSound},
        {"owl.wav", true, &OwlSound},
        {"GrollenVulkanLevel Loop.WAV", false, &VolcanoSound},
        {"MagicItem Activate.WAV", false, &ItemSound},
        {"MagicDenial01.WAV", false, &DenialSound},
        {"Besen KickIn EQ.WAV", false, &BoostSound},
        {"Frosch02.WAV", false, &FrogSound},
        {"game.wav", false, &MissionLoop},
    };
    for (const SharedSound& sound : sounds)
        *sound.Field = Sound->GetSound(sound.Name, sound.Is3D);
}

void MyEngine::StartLevel(int mission) {
    char name[64];
    std::snprintf(name, sizeof(name), "load0%d%s.bmp", mission, GetLanguage() == 1 ? "_e" : "");
    Texture* loading = Renderer->GetTexture(name, true, true);
    if (Renderer->Device != nullptr)
        Renderer->Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    Renderer->Draw2DQuad(-1.0f, 1.0f, 1.0f, -1.0f, loading, 0xFFFFFFFFu);
    Renderer->ReleaseTexture(loading);
    DrawLogo();
    Renderer->Present(nullptr);

    DifficultyFactor = static_cast<float>(mission) / 10.0f + 1.0f;

    GameLevel* level = new GameLevel(this);
    World = level;
    CurrentLevel = level;
    if (mission >= kFirstMission && mission <= kLastMission) {
        char file[32];
        std::snprintf(file, sizeof(file), "mission0%d.lvl", mission);
        level->Load(file);
    }
    level->LoadResources();
    Terrain = level->Terrain;
    if (Player != nullptr)
        level->AddObject(Player);

    // The allies objective lives as long as its mission's level; one still left from a level that was never
    // played through the campaign loop goes now.
    delete AlliesObjective;
    AlliesObjective = new AlliesUnhurtObjective(this);

    CampaignMission* script = nullptr;
    switch (mission) {
    case 1: script = new Mission01(this); break;
    case 2: script = new Mission02(this); break;
    case 3: script = new Mission03(this); break;
    case 4: script = new Mission04(this); break;
    case 5: script = new Mission05(this); break;
    default:
        // A mission number from outside the campaign (a damaged slot) gets a mission without a script.
        Log("No mission script for mission ");
        LogInt(mission);
        Log("\n");
        script = new CampaignMission(this);
        break;
    }
    Mission = script;
    script->Start();

    if (Player != nullptr) {
        ::Player* player = Player;
        player->RespawnPoint.Set(script->StartPoint.x, script->StartPoint.y, script->StartPoint.z);
        player->Placement.position.Set(player->RespawnPoint.x, player->RespawnPoint.y, player->RespawnPoint.z);
        player->ResetForMission();
    }
    level->RainOn = script->Rain;
    level->StormOn = script->Storm;
}

void MyEngine::RunCampaign() {
    if (Menu == nullptr)
        Menu = new ::Menu(this);
    for (;;) {
        if (WindowDestroyed || Menu->RunMainMenu() == 0)
            return;
        ContinueCampaign = true;
        while (ContinueCampaign && !WindowDestroyed && Player != nullptr)
            PlayMission();
    }
}

void MyEngine::PlayMission() {
    ::Player* player = Player;
    StartLevel(player->Mission);
    Reset();

    SoundBuffer* wind = WindSound != nullptr ? WindSound->Play(true) : nullptr;
    SoundBuffer* volcano = nullptr;
    if (player->Mission == 5 && VolcanoSound != nullptr)
        volcano = VolcanoSound->Play(true);
    InMission = true;
    GameMusic = MissionLoop != nullptr ? MissionLoop->Play(true) : nullptr;

    Run();

    InMission = false;
    StopBuffer(GameMusic);
    GameMusic = nullptr;
    StopBuffer(wind);
    StopBuffer(volcano);
    ContinueCampaign = false;

    GameMission* script = static_cast<GameMission*>(Mission);
    if (script != nullptr && script->AccomplishedFirst && script->AccomplishedSecond) {
        ++player->Mission;
        if (ActiveSaveSlot != nullptr) {
            ActiveSaveSlot->Capture(player);
            ActiveSaveSlot->Write();
        }
        ContinueCampaign = true;
        if (player->Mission == 6) {
            Menu->RunEndScreen();
            Menu->RunCredits();
            ContinueCampaign = false;
        }
    }
    QuitFlag = false;
    EndLevel();
}

void MyEngine::EndLevel() {
    if (Mission != nullptr) {
        Mission->End();
        delete Mission;
        Mission = nullptr;
    }
    ReleaseLevel();
    // The mission's allies objective goes with its level.
    delete AlliesObjective;
    AlliesObjective = nullptr;
}

void MyEngine::Update() {
    Engine::Update();
    if (Input == nullptr)
        return;

    // A gone window cannot answer: the mission ends without the question.
    if (QuitFlag && !WindowDestroyed && Menu != nullptr) {
        GameClock::Pause();
        const bool quit = Menu->Confirm(UiText(UiQuitMission));
        GameClock::Resume();
        if (!quit && !WindowDestroyed)
            QuitFlag = false;
    }

    if (Player != nullptr) {
        ::Player* player = Player;
        player->HandleInput();
        if (player->Health <= 0.0f && Input->KeyPressed(DIK_RETURN))
            player->Revive();
        if (player->Health <= 0.0f && player->Lives == 0 && EndTime == 0)
            EndTime = GameClock::Now() + kGameOverDelay;
    }

    if (Input->KeyPressed(DIK_M)) {
        HudVisible = !HudVisible;
        MessagesOn = HudVisible;
    }
    if (Input->KeyPressed(DIK_O)) {
        GameClock::Pause();
        RunOptionsMenu();
        GameClock::Resume();
    }
    if (Input->KeyPressed(DIK_P)) {
        // Nothing is drawn until P comes again. The window's messages are still taken, so a closed window ends
        // the pause and the mission, and each pass rests a little instead of keeping a core busy.
        GameClock::Pause();
        for (;;) {
            Input->Poll();
            if (Input->KeyPressed(DIK_P))
                break;
            PumpMessage();
            if (WindowDestroyed) {
                QuitFlag = true;
                break;
            }
            SystemClock::Sleep(kPauseRestMs);
        }
        GameClock::Resume();
    }
    if (Input->KeyPressed(DIK_G))
        DrawGras = !DrawGras;
    if (Input->KeyPressed(DIK_H))
        DrawShadow = !DrawShadow;
    if (Input->KeyDown(DIK_D))
        CameraOrbit.Reset();
    MapScreen = Input->KeyDown(DIK_TAB);
}

void MyEngine::RenderFrame(Orientation* camera) {
    if (MapScreen)
        DrawMapScreen();
    else
        Engine::RenderFrame(camera);
}

void MyEngine::RenderWorld() {
    Engine::RenderWorld();
}

void MyEngine::RenderOverlay() {
    Engine::RenderOverlay();
    DrawMessages();
    DrawHud();
}

void MyEngine::DrawMessages() {
    if (MessageCount <= 0 || !MessagesOn)
        return;
    const std::uint32_t now = GameClock::Now();
    while (MessageCount > 0 && Messages[0].Expiry < now) {
        for (int i = 1; i < MessageCount; ++i)
            Messages[i - 1] = Messages[i];
        --MessageCount;
    }
    if (Renderer == nullptr || Renderer->Font == nullptr)
        return;
    for (int i = 0; i < MessageCount; ++i) {
        const ScreenMessage& message = Messages[MessageCount - 1 - i];
        float fade = static_cast<float>(message.Expiry - now) * 0.001f;
        if (fade > 1.0f)
            fade = 1.0f;
        if (fade < 0.0f)
            fade = 0.0f;
        float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
        UnpackArgb(message.Colour, &r, &g, &b, &a);
        Renderer->Font->DrawTextShadowed(-1.0f, -0.93f + 0.065f * static_cast<float>(i), message.Text, 0.05f,
                                         PackArgb(r, g, b, a * fade), 1);
    }
}

void MyEngine::ShowMasterMessage(const char* text) {
    char line[OrderSize];
    std::snprintf(line, sizeof(line), "%s'%s'", UiText(UiMasterPrefix), text != nullptr ? text : "");
    std::memcpy(LastOrder, line, sizeof(LastOrder));
    AddMessage(line, 0xFFFFFFFFu);
    NewOrders = true;
}

void MyEngine::ShowMasterText(LocalText text) {
    ShowMasterMessage(text.Get());
}
