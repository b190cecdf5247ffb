// One device texture: loaded from TEXTURES\ (a colour image and an optional 8-bit alpha map) or made by code,
// with its pixels kept for rebuilding after a device reset. Texture::Bind is the only way textures reach the device.
#pragma once

#include "platform/GraphicsDevice.h"

#include <cstdint>

class Renderer;

class Texture {
public:
    explicit Texture(::Renderer* renderer);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Stores the name (a name longer than the name buffer is stored empty and so never found) and flags.
    void SetName(const char* name, bool allowCompression, bool fromFile);
    // LoadFromFile for a file texture; false for one made by code.
    bool Load();
    // Reads the image (".bmp", else ".grf") and its "_a" alpha map, creates and fills the device texture.
    // False, with a log line, when the image is missing or unreadable, the alpha map does not fit, or the
    // device texture cannot be made; the texture then has no device texture and draws as the dummy.
    bool LoadFromFile();
    // Sets the size and a new pixel buffer (contents undefined until filled). A size of 0 or below, or above
    // the image maximum, leaves the texture without pixels and with size 0.
    void AllocatePixels(std::int32_t width, std::int32_t height);
    // Creates the device texture of the current size (format 0: DXT5 when compression is allowed and on,
    // else A8R8G8B8). False, with a log line, when the device refuses.
    bool Create(D3DFORMAT format);
    // Creates a render target of the current size. False, with a log line, when the device refuses.
    bool CreateRenderTarget();
    // Copies the kept pixels into the device texture. False without pixels, without a device texture or
    // when the copy fails (logged).
    bool Upload();
    // Binds this texture (or the dummy texture when this one has no device texture) to a stage 0..15,
    // unless the stage already holds it. Other stages are ignored.
    void Bind(int stage);
    // Filters set on the stage at the next real bind.
    void SetFilters(D3DTEXTUREFILTERTYPE mag, D3DTEXTUREFILTERTYPE min, D3DTEXTUREFILTERTYPE mip);
    void FreePixels();
    // Releases the surface, then the device texture.
    void ReleaseDeviceObjects();
    // FreePixels and ReleaseDeviceObjects.
    void Release();

    bool IsRenderTarget;
    char Name[1024];
    bool FromFile;
    std::int32_t Width;
    std::int32_t Height;
    std::uint32_t* Pixels;  // Width x Height ARGB words, top row first
    bool AllowCompression;
    ::Renderer* Renderer;
    IDirect3DDevice9* Device;
    IDirect3DTexture9* DeviceTexture;
    IDirect3DSurface9* Surface;
    D3DTEXTUREFILTERTYPE MagFilter;
    D3DTEXTUREFILTERTYPE MinFilter;
    D3DTEXTUREFILTERTYPE MipFilter;
};
