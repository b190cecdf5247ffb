// The game level: construction, the weather and ambient sounds, and the frame's drawing passes.
// The level file, the pick-up spawner and the shot factory live in files of their own.
#include "world/GameLevel.h"

#include "engine/Colour.h"
#include "engine/GameClock.h"
#include "engine/Ground.h"
#include "engine/Renderer.h"
#include "engine/SkyBox.h"
#include "engine/Sound.h"
#include "engine/SoundSystem.h"
#include "platform/D3DX.h"
#include "platform/Random.h"
#include "world/GameGround.h"
#include "world/GameWorld.h"
#include "world/Rain.h"

GameLevel::GameLevel(GameWorld* app)
    : Level(app),
      App(app),
      Sky(nullptr),
      RainEffect(nullptr),
      FlashTime(0),
      NextThunderTime(0),
      ThunderSound(nullptr),
      ThunderPending(false),
      StormOn(false),
      RainOn(false),
      FogColour(DefaultFogColour),
      FogStart(DefaultFogStart),
      FogEnd(DefaultFogEnd),
      FogDensity(DefaultFogDensity),
      FogTableMode(DefaultFogTableMode),
      NextAmbientTime(0),
      AmbientSounds(),
      Terrain(nullptr) {
    ObjectCount = 0;
    RainEffect = new Rain(app);
    // The terrain gets this level and the application, so its shadows follow the application's
    // switch.
    Terrain = new GameGround(this, app);
    Sky = new SkyBox(app);
}

GameLevel::~GameLevel() {
    // Release nulls Sky and Terrain, so after it only RainEffect is still freed here.
    delete RainEffect;
    delete Sky;
    delete Terrain;
}

void GameLevel::PreRender() {
    Level::PreRender();
    IDirect3DDevice9* device = Renderer ? Renderer->Device : nullptr;
    if (device == nullptr)
        return;
    // The target is cleared to the fog colour, so the background matches fully fogged distance.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, FogColour, 1.0f, 0);
    // The sky is never fogged.
    device->SetRenderState(D3DRS_FOGENABLE, 0);
    // The sky is drawn only when the renderer has a camera.
    if (Sky != nullptr && Renderer->Camera != nullptr)
        Sky->Draw();
    // Fog goes back on after the sky, so every later pass this frame is fogged.
    ApplyFog();
}

void GameLevel::Render() {
    // Terrain goes first, then the level's objects, then grass last, only while DrawGras is set.
    if (Terrain != nullptr)
        Terrain->Render();
    Level::Render();
    if (App != nullptr && App->DrawGras && Terrain != nullptr)
        Terrain->RenderGrass();
}

void GameLevel::PostRender() {
    // Rain is drawn around the camera after all solid passes. Lightning follows only while
    // StormOn, before the base pass.
    if (RainOn && RainEffect != nullptr && Renderer != nullptr && Renderer->Camera != nullptr)
        RainEffect->Draw(Renderer->Camera->position);
    if (StormOn)
        UpdateLightning();
    Level::PostRender();
}

void GameLevel::LoadResources() {
    Level::LoadResources();
    SoundSystem* sounds = App ? App->Sound : nullptr;
    if (sounds != nullptr) {
        static const char* const ambientNames[AmbientSoundCount] = {"ambient01.wav", "ambient02.wav",
                                                                    "ambient03.wav", "ambient04.wav"};
        ThunderSound = sounds->GetSound("donner01.wav", false);
        for (int i = 0; i < AmbientSoundCount; ++i)
            AmbientSounds[i] = sounds->GetSound(ambientNames[i], false);
    }
    // The first ambient sound is due 10 to about 20 seconds after loading.
    NextAmbientTime = GameClock::Now() + 10000 + static_cast<std::uint32_t>(Random() % 10000);
}

void GameLevel::Update() {
    Level::Update();
    const std::uint32_t now = GameClock::Now();
    // With now at 50000 the next sound is set between 70000 and 89999. A missing sound is skipped
    // silently.
    if (NextAmbientTime < now) {
        NextAmbientTime = now + 20000 + static_cast<std::uint32_t>(Random() % 20000);
        ::Sound* ambient = AmbientSounds[Random() % AmbientSoundCount];
        if (ambient != nullptr)
            ambient->Play(false);
    }
}

void GameLevel::ApplyFog() {
    IDirect3DDevice9* device = Renderer ? Renderer->Device : nullptr;
    if (device == nullptr)
        return;
    device->SetRenderState(D3DRS_FOGENABLE, 1);
    device->SetRenderState(D3DRS_FOGCOLOR, FogColour);
    device->SetRenderState(D3DRS_FOGTABLEMODE, FogTableMode);
    // Fog start, end and density are float states, so the device gets the float's bits through
    // FloatToDword.
    device->SetRenderState(D3DRS_FOGSTART, FloatToDword(FogStart));
    device->SetRenderState(D3DRS_FOGEND, FloatToDword(FogEnd));
    device->SetRenderState(D3DRS_FOGDENSITY, FloatToDword(FogDensity));
}

int GameLevel::FlashChanceDivisor(float frameFactor) {
    // The negated test also catches NaN, as well as zero and negative factors.
    if (!(frameFactor > 0.0f))
        return MaxFlashChanceDivisor;
    // A factor of 1 gives 11 and 0.5 gives 21. A factor of 20 gives 1.5, cut to 1: a flash every
    // frame. k is at least 1 for every positive factor, so Random() % k never takes a zero
    // modulus.
    const float k = 10.0f / frameFactor + 1.0f;
    if (!(k < static_cast<float>(MaxFlashChanceDivisor)))
        return MaxFlashChanceDivisor;
    return static_cast<int>(k);
}

void GameLevel::UpdateLightning() {
    const std::uint32_t now = GameClock::Now();

    // Within the last second before the thunder, flashes come at random; only the first one thunders.
    if (NextThunderTime > now && NextThunderTime < now + 1000) {
        const int k = FlashChanceDivisor(App ? App->FrameFactor : 1.0f);
        if (Random() % k == 0) {
            FlashTime = now + static_cast<std::uint32_t>(Random() % 100);
            if (ThunderPending && ThunderSound != nullptr)
                ThunderSound->Play(false);
            ThunderPending = false;
        }
    }
    // NextThunderTime starts at 0, so the first stormy frame schedules thunder 10 to about 30
    // seconds ahead. The flash window is the second before it.
    if (NextThunderTime < now) {
        NextThunderTime = now + 10000 + static_cast<std::uint32_t>(Random() % 20000);
        ThunderPending = true;
    }

    // The flash fades from white to nothing over 200 ms; before it starts the difference wraps to a huge value.
    const std::uint32_t sinceFlash = now - FlashTime;
    // 50 ms into a flash, a is 0.15 and the quad's alpha a / 0.2 is 0.75. From 200 ms on, a is
    // negative and nothing is drawn.
    const float a = 0.2f - static_cast<float>(sinceFlash) * 0.001f;
    if (a < 0.0f)
        return;
    IDirect3DDevice9* device = Renderer ? Renderer->Device : nullptr;
    if (device == nullptr)
        return;
    const std::uint32_t colour = PackArgb(1.0f, 1.0f, 1.0f, a / 0.2f);

    // With identity view and projection the quad's corners at ±1 span the whole screen. The
    // transforms are popped in reverse order.
    Renderer->PushTransform(D3DTS_VIEW);
    Renderer->PushTransform(D3DTS_PROJECTION);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    device->SetTransform(D3DTS_PROJECTION, &identity);

    const RainVertex quad[4] = {
        {1.0f, 1.0f, 1.0f, colour},
        {1.0f, -1.0f, 1.0f, colour},
        {-1.0f, -1.0f, 1.0f, colour},
        {-1.0f, 1.0f, 1.0f, colour},
    };
    // Source alpha onto one adds the white over the scene. With depth testing and texturing off,
    // the quad covers everything.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->BeginScene();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(RainVertex));
    device->EndScene();
    // Depth testing and texture modulation are restored for later drawing.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Alpha blending is left on.
    Renderer->PopTransform(D3DTS_PROJECTION);
    Renderer->PopTransform(D3DTS_VIEW);
}

void GameLevel::Release() {
    // The base release comes first; then the sky is freed and the terrain released before it is
    // deleted.
    Level::Release();
    // The pointers are cleared so that deleting the level afterwards frees nothing twice.
    delete Sky;
    Sky = nullptr;
    if (Terrain) {
        Terrain->Release();
        delete Terrain;
        Terrain = nullptr;
    }
}
