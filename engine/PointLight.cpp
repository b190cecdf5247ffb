// The dynamic point lights: the per-frame list in the engine, the choice of the first seven in range in the
// order they were added (no sorting by distance), and their device lights 1 to 7.
#include "engine/PointLight.h"

#include "engine/Engine.h"
#include "engine/Renderer.h"
#include "platform/GraphicsDevice.h"

namespace {
const int kFirstPointLight = 1;   // device light 0 is the level's sun
const int kLastPointLight = 7;

void DisablePointLights(::Renderer* renderer)
{
    if (renderer == nullptr || renderer->Device == nullptr)
        return;
    for (int i = kFirstPointLight; i <= kLastPointLight; ++i)
        renderer->Device->LightEnable(i, 0);
}
} // namespace

void PointLight::Apply(int index, ::Renderer* renderer) const
{
    if (renderer == nullptr || renderer->Device == nullptr)
        return;
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Position = {Position.x, Position.y, Position.z};
    light.Range = Range;
    light.Attenuation0 = 1.0f;
    light.Attenuation1 = 1.0f;
    renderer->Device->SetLight(index, &light);
    renderer->Device->LightEnable(index, 1);
}

void Engine::AddLight(Vector position, float range, std::uint32_t argbColour)
{
    if (LightCount >= kMaxLights)
        return;
    PointLight& light = Lights[LightCount++];
    light.Position.Assign(position);
    light.Range = range;
    light.Colour = argbColour;
}

int Engine::ChooseLights(const Vector& position, int chosen[7]) const
{
    int count = 0;
    for (int i = 0; i < LightCount && count < kLastPointLight; ++i) {
        const PointLight& light = Lights[i];
        if (light.Range * light.Range > DistanceSquared(light.Position, position))
            chosen[count++] = i;
    }
    return count;
}

void Engine::SelectLights(Vector position)
{
    DisablePointLights(Renderer);
    int chosen[kLastPointLight];
    const int count = ChooseLights(position, chosen);
    for (int i = 0; i < count; ++i)
        Lights[chosen[i]].Apply(kFirstPointLight + i, Renderer);
}

void Engine::ClearLights()
{
    LightCount = 0;
    DisablePointLights(Renderer);
}
