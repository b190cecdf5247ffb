// Rain around the camera.
// The drops keep their place in the world while the camera moves and wrap around inside the box.
#include "world/Rain.h"

#include "engine/Renderer.h"
#include "platform/Random.h"
#include "world/GameWorld.h"

namespace {

// One step back into -50..50 for a coordinate that left the box.
float Wrap(float value) {
    if (value < -Rain::BoxHalfSide)
        return value + 2.0f * Rain::BoxHalfSide;
    if (value > Rain::BoxHalfSide)
        return value - 2.0f * Rain::BoxHalfSide;
    return value;
}

}  // namespace

Rain::Rain(GameWorld* app)
    : Drops(),
      App(app),
      Renderer(app ? app->Renderer : nullptr),
      Wind(0.04f, 0.0f, 0.04f),
      LastCamera(0.0f, 0.0f, 0.0f),
      Vertices() {
    for (int i = 0; i < DropCount; ++i) {
        const int c = Random() % 10000 - 5000;
        const int b = Random() % 10000 - 5000;
        const int a = Random() % 10000 - 5000;
        Drops[i].Set(static_cast<float>(a) * 0.01f, static_cast<float>(b) * 0.01f, static_cast<float>(c) * 0.01f);
        Vertices[3 * i] = {0.0f, 0.0f, 0.0f, TopColour};
        Vertices[3 * i + 1] = {0.0f, 0.0f, 0.0f, BottomColour};
        Vertices[3 * i + 2] = {0.0f, 0.0f, 0.0f, BottomColour};
    }
}

void Rain::Move() {
    const float f = App ? App->FrameFactor : 0.0f;
    const float driftX = Wind.x * f;
    const float driftY = Wind.y * f - 0.5f * f;
    const float driftZ = Wind.z * f;
    for (Vector& drop : Drops) {
        drop.x = Wrap(drop.x + driftX);
        drop.y = Wrap(drop.y + driftY);
        drop.z = Wrap(drop.z + driftZ);
    }
}

void Rain::Draw(Vector camera) {
    // The camera's motion since the last draw, reversed, and the streak from a drop's bottom to its top.
    const float dx = LastCamera.x - camera.x;
    const float dy = LastCamera.y - camera.y;
    const float dz = LastCamera.z - camera.z;
    const float sx = -4.0f * Wind.x;
    const float sy = 3.0f - 4.0f * Wind.y;
    const float sz = -4.0f * Wind.z;

    Move();

    Vector right(1.0f, 0.0f, 0.0f);
    if (Renderer != nullptr && Renderer->Camera != nullptr)
        right = Renderer->Camera->right;
    const float wx = 0.03f * right.x;
    const float wy = 0.03f * right.y;
    const float wz = 0.03f * right.z;

    for (int i = 0; i < DropCount; ++i) {
        Vector& drop = Drops[i];
        drop.x += dx;
        drop.y += dy;
        drop.z += dz;
        const float x = camera.x + drop.x;
        const float y = camera.y + drop.y;
        const float z = camera.z + drop.z;
        RainVertex* v = &Vertices[3 * i];
        v[0].x = x + sx;
        v[0].y = y + sy;
        v[0].z = z + sz;
        v[1].x = x;
        v[1].y = y;
        v[1].z = z;
        v[2].x = x + wx;
        v[2].y = y + wy;
        v[2].z = z + wz;
    }

    IDirect3DDevice9* device = Renderer ? Renderer->Device : nullptr;
    if (device != nullptr) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->BeginScene();
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, DropCount, Vertices, sizeof(RainVertex));
        device->EndScene();
        // Fog stays as the level set it, so distant streaks fade into the fog colour.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    }
    LastCamera.Assign(camera);
}
