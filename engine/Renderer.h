// The renderer: owns the graphics device for the whole run (caps, default states, projection, camera, the
// transform stack, present and lost-device recovery), the texture and model registries and the 2D drawing.
#pragma once

#include "engine/Matrix.h"
#include "engine/Vector.h"
#include "platform/GraphicsDevice.h"

#include <cstdint>
#include <cstdio>
#include <string>

class Font;
class Model;
class ModelInstance;
class Settings;
class Texture;
struct Orientation;

// Logs "  " + name + ": " + "supported" or "not supported" + "\n".
void LogCapability(const char* name, bool supported);

class Renderer {
public:
    static constexpr int MaxTransforms = 1024;
    static constexpr int MaxModels = 20480;
    static constexpr int MaxTextures = 10240;
    static constexpr int TextureStages = 16;
    // The picture size of a first run, and the one drawn instead of a size that cannot be used: one every
    // device draws.
    static constexpr int DefaultWidth = 800;
    static constexpr int DefaultHeight = 600;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Creates Direct3D, the device, the dummy texture and the font. False, with a log line, when Direct3D or
    // the device cannot be made; the renderer is then only released.
    bool Init(HWND window, Settings* settings);
    // Frees the models, the textures, the font and the device.
    void Release();
    // Shows the frame (null = the whole window); a device that can be reset is reset.
    void Present(const RECT* destination);
    // Rebuilds a lost device and what lives in video memory; failures are logged and the renderer goes on.
    void ResetDevice();
    // Orthonormalises the camera and sets the view transform from it.
    void ApplyCamera();
    // Saves the device transform on the stack; nothing when the stack is full.
    void PushTransform(D3DTRANSFORMSTATETYPE state);
    // Restores the last saved transform into the state; nothing when the stack is empty.
    void PopTransform(D3DTRANSFORMSTATETYPE state);
    // Multiplies a translation onto the view transform; the fourth argument is not used.
    void TranslateView(float x, float y, float z, D3DTRANSFORMSTATETYPE unused);
    void SetDefaultStates();
    // Logs the adapter and the caps, reads the shader versions and sets ShaderLevel (0 when the caps cannot
    // be read).
    void LogDeviceCaps();
    // The description of a result code; "Unkown Error" for a code without one.
    static const char* ErrorText(HRESULT code);

    // The registered file texture of this name (any letter case), or a new one; never null (a texture whose
    // file is missing draws as the dummy texture).
    Texture* GetTexture(const char* name, bool allowCompression, bool fromFile);
    // Registers a texture made elsewhere, unless a file texture of its name is registered (it then stays the
    // caller's) or the registry is full.
    void AddTexture(Texture* texture);
    // Removes the texture from the registry and destroys it (null allowed).
    void ReleaseTexture(Texture* texture);
    // A new instance of the model file below OBJECTS\, loaded once; null when the model has nothing to draw.
    ModelInstance* GetModel(const char* name, float scale);

    void Draw2DQuad(float left, float top, float right, float bottom, Texture* texture, std::uint32_t colour);
    void DrawSprite2D(float x, float y, float size, Texture* texture, std::uint32_t colour, float angle);
    void DrawBillboard(Vector position, float size, Texture* texture, std::uint32_t colour, D3DBLEND source,
                       D3DBLEND destination, float roll);

    // The file on disk for a data path built from BaseDirectory (or a plain data name), looked up without
    // regard to letter case and with "\" as a separator; "" when there is none or the path would leave the
    // working folder.
    std::string FindDataFile(const char* path) const;
    // FindDataFile opened with the C library mode; null when not found.
    std::FILE* OpenDataFile(const char* path, const char* mode) const;

    std::int32_t TransformDepth;
    Matrix TransformStack[MaxTransforms];
    Model* Models[MaxModels];
    std::int32_t ModelCount;
    Texture* Textures[MaxTextures];
    Texture* BoundTextures[TextureStages];
    bool TextureCompression;
    std::int32_t TextureCount;
    bool FullScreen;
    bool VSync;
    std::int32_t BitDepth;
    std::int32_t Width;
    std::int32_t Height;
    float FarClip;
    float NearClip;
    IDirect3D9* Direct3D;
    IDirect3DDevice9* Device;
    D3DCAPS9 Caps;
    D3DDISPLAYMODE DisplayMode;
    IDirect3DSurface9* BackBuffer;
    D3DTEXTUREFILTERTYPE TextureFilter;
    ::Font* Font;
    HWND Window;
    Orientation* Camera;
    Matrix Projection;
    Matrix Identity;
    char BaseDirectory[256];
    char TextureDirectory[512];
    char ObjectDirectory[256];
    char AdapterDescription[256];
    char AdapterDriver[256];
    std::uint8_t VertexShaderVersion[2];  // major, minor
    std::uint8_t PixelShaderVersion[2];   // major, minor
    std::int32_t ShaderLevel;
    D3DPRESENT_PARAMETERS PresentParameters;
    Texture* DummyTexture;
    // True when the data paths fit their fields; a working folder too long for BaseDirectory leaves it empty
    // and the texture and object folders relative to the working folder.
    bool DataPathsValid;

private:
    Orientation* OwnCamera;  // the constructor's camera, freed with the renderer
};
