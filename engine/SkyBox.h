// The sky: a textured box without a bottom, centred on the camera and drawn first without depth test, so
// that everything else of the level covers it.
#pragma once

class Engine;
class Renderer;
class Texture;

// One corner of a sky face: D3DFVF_XYZ | D3DFVF_TEX1.
struct SkyVertex {
    float x, y, z;
    float u, v;
};

class SkyBox {
public:
    // A sky of the engine's renderer, without face textures.
    explicit SkyBox(::Engine* engine);
    // A sky of the given renderer (for code that has no engine at hand).
    SkyBox(::Engine* engine, ::Renderer* renderer);
    ~SkyBox();
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;

    // Faces 0 (top) .. 4 are drawn, 5 is kept but never drawn; other faces are ignored. The name is kept
    // cut to 254 characters.
    void SetFaceTexture(int face, const char* file);
    // Draws the five faces around the camera's current position.
    void Draw();
    // Releases every face texture that is set from the renderer's registry.
    void ReleaseTextures();

    ::Engine* Engine;
    ::Renderer* Renderer;
    ::Texture* FaceTextures[6];
    char FaceNames[6][255];
};
