// The application object: construction, start-up, shared resources, particle pools, mission start and the
// campaign loop.
#include "game/MyEngine.h"

MyEngine::MyEngine(PlatformBackends* backends, void* instance)
    : Engine(backends, instance),
      Menu(nullptr),
      ActiveSaveSlot(nullptr),
      GameMusic(nullptr),
      InMission(false),
      LastOrder(),
      HudVisible(true),
      AlliesObjective(nullptr),
      CurrentLevel(nullptr),
      Terrain(nullptr),
      CrosshairTexture(nullptr),
      WaveTexture(nullptr),
      MageWaveTexture(nullptr),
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
      StartBurst(false),
      ContinueCampaign(false),
      CameraOrbit(),
      DrawGras(true),
      DrawShadow(true),
      MapScreen(false),
      WindSound(nullptr),
      ImpactSound(nullptr),
      ExplosionSound(nullptr),
      OwlSound(nullptr),
      VolcanoSound(nullptr),
      ItemSound(nullptr),
      DenialSound(nullptr),
      BoostSound(nullptr),
      FrogSound(nullptr),
      MissionLoop(nullptr),
      RavenModel(nullptr),
      OwlModel(nullptr),
      CannonballModel(nullptr),
      BigCannonballModel(nullptr),
      WavePool(-1),
      RavenPool(-1),
      LightPool(-1),
      FeatherPool(-1),
      EmberPool(-1),
      NewOrders(false),
      DifficultyFactor(1.0f),
      FollowCameraOffset(0.0f, 0.0f, 0.0f),
      AreaDamageShot(nullptr) {}

MyEngine::~MyEngine() {
    // not built yet
}

bool MyEngine::Init() {
    return false;  // not built yet
}

void MyEngine::Update() {
    // not built yet
}

void MyEngine::RenderFrame(Orientation* camera) {
    Engine::RenderFrame(camera);  // not built yet
}

void MyEngine::RenderWorld() {
    Engine::RenderWorld();  // not built yet
}

void MyEngine::RenderOverlay() {
    // not built yet
}

void MyEngine::DrawMessages() {
    // not built yet
}

void MyEngine::LoadResources() {
    // not built yet
}

void MyEngine::StartLevel(int mission) {
    (void)mission;  // not built yet
}

void MyEngine::RunCampaign() {
    // not built yet
}

void MyEngine::ShowMasterMessage(const char* text) {
    (void)text;  // not built yet
}

void MyEngine::ShowMasterText(LocalText text) {
    ShowMasterMessage(text.Get());  // not built yet
}
