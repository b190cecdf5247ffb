// The sky box: five faces of a cube of half-size 1 around the camera, each a fan of two triangles, with
// clamped texture addressing so the edges show no seams.
#include "engine/SkyBox.h"

#include "engine/Engine.h"
#include "engine/Orientation.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "platform/BoundedText.h"
#include "platform/TextureAddressing.h"

#include <cstring>

namespace {

// Offsets from the camera and texture coordinates of the four corners of each face, in fan order.
const SkyVertex kFaces[5][4] = {
    {{+1, +1, +1, 0, 0}, {-1, +1, +1, 1, 0}, {-1, +1, -1, 1, 1}, {+1, +1, -1, 0, 1}},  // top
    {{+1, +1, -1, 0, 0}, {-1, +1, -1, 1, 0}, {-1, -1, -1, 1, 1}, {+1, -1, -1, 0, 1}},  // z - 1
    {{+1, +1, +1, 0, 0}, {+1, +1, -1, 1, 0}, {+1, -1, -1, 1, 1}, {+1, -1, +1, 0, 1}},  // x + 1
    {{-1, +1, +1, 0, 0}, {+1, +1, +1, 1, 0}, {+1, -1, +1, 1, 1}, {-1, -1, +1, 0, 1}},  // z + 1
    {{-1, +1, -1, 0, 0}, {-1, +1, +1, 1, 0}, {-1, -1, +1, 1, 1}, {-1, -1, -1, 0, 1}},  // x - 1
};

} // namespace

SkyBox::SkyBox(::Engine* engine) : SkyBox(engine, engine != nullptr ? engine->Renderer : nullptr) {}

SkyBox::SkyBox(::Engine* engine, ::Renderer* renderer) : Engine(engine), Renderer(renderer)
{
    for (int i = 0; i < 6; ++i) {
        FaceTextures[i] = nullptr;
        FaceNames[i][0] = '\0';
    }
}

SkyBox::~SkyBox()
{
    ReleaseTextures();
}

void SkyBox::SetFaceTexture(int face, const char* file)
{
    if (face < 0 || face > 5 || file == nullptr)
        return;
    CopyCut(FaceNames[face], sizeof FaceNames[face], file);
    FaceTextures[face] = Renderer->GetTexture(file, true, true);
}

void SkyBox::Draw()
{
    const Vector& c = Renderer->Camera->position;
    SkyVertex vertices[5][4];
    for (int face = 0; face < 5; ++face)
        for (int corner = 0; corner < 4; ++corner) {
            const SkyVertex& offset = kFaces[face][corner];
            vertices[face][corner] = {c.x + offset.x, c.y + offset.y, c.z + offset.z, offset.u, offset.v};
        }

    IDirect3DDevice9* device = Renderer->Device;
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    SetTextureAddressing(device, 0, D3DTADDRESS_CLAMP);
    device->BeginScene();
    device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    for (int face = 0; face < 5; ++face) {
        if (FaceTextures[face] != nullptr)
            FaceTextures[face]->Bind(0);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices[face], sizeof(SkyVertex));
    }
    device->EndScene();
    SetTextureAddressing(device, 0, D3DTADDRESS_WRAP);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

void SkyBox::ReleaseTextures()
{
    for (int i = 0; i < 6; ++i)
        if (FaceTextures[i] != nullptr) {
            // Two faces may share one texture: it is released once.
            ::Texture* texture = FaceTextures[i];
            for (int j = i; j < 6; ++j)
                if (FaceTextures[j] == texture)
                    FaceTextures[j] = nullptr;
            Renderer->ReleaseTexture(texture);
        }
}
