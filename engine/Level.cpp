// The level container's base behaviour: what every level does unless the game's level overrides it.
#include "engine/Level.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "platform/GraphicsDevice.h"

Level::Level(::Engine* engine)
    : Engine(engine), Renderer(engine != nullptr ? engine->Renderer : nullptr)
{
}

Level::~Level() = default;

void Level::PreRender() {}

void Level::Render()
{
    SetupLight();
    if (Engine != nullptr)
        Engine->ClearLights();
}

void Level::PostRender() {}

void Level::LoadResources() {}

void Level::SetupLight()
{
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    D3DLIGHT9 sun = {};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Direction = {-1.0f, -1.0f, -1.0f};
    sun.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    sun.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    sun.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    Renderer->Device->SetLight(0, &sun);
    Renderer->Device->LightEnable(0, 1);
}

SceneObject* Level::CreateObject(int /*kind*/) { return nullptr; }

void Level::Update() {}

void Level::Load(const char* /*fileName*/) {}

void Level::Save(const char* /*fileName*/) {}

void Level::Release()
{
    Log("Level Release\n");
}

Projectile* Level::CreateProjectile(int /*kind*/) { return nullptr; }
