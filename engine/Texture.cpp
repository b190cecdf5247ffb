// Textures: the lookup of an image and its alpha map in TEXTURES\, the device texture made from kept pixels,
// and the bind through the renderer's per-stage cache.
#include "engine/Texture.h"

#include "engine/BitmapFile.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "platform/BoundedText.h"
#include "platform/D3DX.h"
#include "platform/SafeRelease.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The sum of the parts must stay below this size: JoinWhole and ReplaceExtension refuse any path
// that would not fit with its terminator.
const std::size_t kPathSize = 2048;  // TextureDirectory (512) + Name (1024) + "_a.bmp"

// dest = source with its last four characters replaced by ending; false when source is shorter than four
// characters or the result does not fit.
bool ReplaceExtension(char* dest, std::size_t size, const char* source, const char* ending)
{
    // Example: source "TEXTURES\rock.bmp" with ending "_a.bmp" keeps the 13-character stem
    // "TEXTURES\rock" and gives "TEXTURES\rock_a.bmp". The last four characters are replaced
    // whatever they are, with or without a dot.
    const std::size_t length = std::strlen(source);
    if (length < 4)
        return false;
    const std::size_t stem = length - 4;
    const std::size_t endingLength = std::strlen(ending);
    // The test is >= so that the terminating zero, which the memcpy below copies together with the
    // ending, still fits in size.
    if (stem + endingLength >= size)
        return false;
    // memmove lets dest and source be the same buffer; the ending is then written over the old
    // extension.
    std::memmove(dest, source, stem);
    std::memcpy(dest + stem, ending, endingLength + 1);
    return true;
}

// Makes the texture's device texture (one level, Width x Height) and takes its level-0 surface; a failing
// step logs its error text with the device's reason and leaves that pointer null.
bool MakeDeviceTexture(Texture* texture, DWORD usage, D3DFORMAT format, D3DPOOL pool, const char* createError,
                       const char* surfaceError)
{
    // This call reads Width and Height, so callers set the size first. On failure the pointer is
    // cleared, so a later release never sees a leftover value.
    HRESULT result = texture->Device->CreateTexture(UINT(texture->Width), UINT(texture->Height), 1, usage, format,
                                                    pool, &texture->DeviceTexture, nullptr);
    if (FAILED(result)) {
        texture->DeviceTexture = nullptr;
        Log(createError);
        Log(::Renderer::ErrorText(result));
        Log("\n");
        return false;
    }
    result = texture->DeviceTexture->GetSurfaceLevel(0, &texture->Surface);
    if (FAILED(result)) {
        texture->Surface = nullptr;
        Log(surfaceError);
        Log(::Renderer::ErrorText(result));
        Log("\n");
        return false;
    }
    return true;
}

} // namespace

// MinFilter and MipFilter start from MagFilter, which works only because MagFilter is declared
// before them in the class. A null renderer leaves Device null, so Create and CreateRenderTarget
// then return false.
Texture::Texture(::Renderer* renderer)
    : IsRenderTarget(false),
      FromFile(false),
      Width(0),
      Height(0),
      Pixels(nullptr),
      AllowCompression(false),
      Renderer(renderer),
      Device(renderer != nullptr ? renderer->Device : nullptr),
      DeviceTexture(nullptr),
      Surface(nullptr),
      MagFilter(renderer != nullptr ? renderer->TextureFilter : D3DTEXF_LINEAR),
      MinFilter(MagFilter),
      MipFilter(MagFilter)
{
    Name[0] = '\0';
}

Texture::~Texture()
{
    Release();
}

void Texture::SetName(const char* name, bool allowCompression, bool fromFile)
{
    // A name of 1024 characters or more would not fit in Name with its terminator, so Name is left
    // empty instead.
    if (name == nullptr || std::strlen(name) >= sizeof Name)
        Name[0] = '\0';
    else
        std::memcpy(Name, name, std::strlen(name) + 1);
    AllowCompression = allowCompression;
    FromFile = fromFile;
}

bool Texture::Load()
{
    return FromFile ? LoadFromFile() : false;
}

bool Texture::LoadFromFile()
{
    char bmpPath[kPathSize];
    char grfPath[kPathSize];
    char alphaBmp[kPathSize];
    char alphaGrf[kPathSize];
    // Renderer must be non-null here. The && chain stops at the first step that fails: a name
    // under four characters, data paths marked invalid, or a path over 2048 bytes. Example: Name
    // "rock.bmp" gives paths ending in rock.bmp, rock.grf, rock_a.bmp and rock_a.grf.
    const bool pathsFit = std::strlen(Name) >= 4 && Renderer->DataPathsValid &&
                          JoinWhole(bmpPath, kPathSize, Renderer->TextureDirectory, Name) &&
                          ReplaceExtension(grfPath, kPathSize, bmpPath, ".grf") &&
                          ReplaceExtension(alphaBmp, kPathSize, bmpPath, "_a.bmp") &&
                          ReplaceExtension(alphaGrf, kPathSize, alphaBmp, ".grf");
    if (!pathsFit) {
        // A name without a four-character extension, or a path that does not fit, names no file.
        char shown[kPathSize];
        JoinWhole(shown, kPathSize, Renderer->TextureDirectory, Name);
        Log("Loading 2D Texture :");
        Log(shown);
        Log(" - Not Found!\n");
        return false;
    }

    BitmapFile image;
    bool read = false;
    // FindDataFile returns an empty string when there is no such file. The .bmp is tried first,
    // and the .grf only when the .bmp is missing.
    std::string file = Renderer->FindDataFile(bmpPath);
    if (!file.empty()) {
        Log("Loading 2D Texture :");
        Log(bmpPath);
        read = image.LoadBmp(file.c_str());
    } else if (!(file = Renderer->FindDataFile(grfPath)).empty()) {
        Log("Loading 2D Texture :");
        Log(grfPath);
        read = image.LoadGrf(file.c_str());
    } else {
        Log("Loading 2D Texture :");
        Log(bmpPath);
        Log(" - Not Found!\n");
        return false;
    }
    if (!read)
        return false;  // the reader has logged why (ending the line); the texture draws as the dummy

    BitmapFile alpha;
    bool hasAlpha = false;
    // alphaRead starts true so that a texture without an alpha map passes the check below;
    // hasAlpha records that a map file was found.
    bool alphaRead = true;
    if (!(file = Renderer->FindDataFile(alphaBmp)).empty()) {
        hasAlpha = true;
        alphaRead = alpha.LoadBmp(file.c_str());
    } else if (!(file = Renderer->FindDataFile(alphaGrf)).empty()) {
        hasAlpha = true;
        alphaRead = alpha.LoadGrf(file.c_str());
    }
    // A found alpha map must read, match the image size exactly and have 8 bits per pixel, because
    // each pixel's alpha is taken from its low byte.
    if (hasAlpha && (!alphaRead || alpha.Width != image.Width || alpha.Height != image.Height ||
                     alpha.BitsPerPixel() != 8)) {
        Log(bmpPath);
        Log(": Alpha Error! (Illegal Format/Wrong Size)-\n");
        return false;
    }

    Width = image.Width;
    Height = image.Height;
    // Create reads Width and Height, so they are set from the image first.
    if (!Create(D3DFORMAT(0)))
        return false;
    // AllocatePixels sets the size again. For a side of 0 or below, or above MaxImageSide, it
    // leaves Pixels null, and the load ends.
    AllocatePixels(Width, Height);
    if (Pixels == nullptr)
        return false;
    const std::size_t count = std::size_t(Width) * std::size_t(Height);
    for (std::size_t i = 0; i < count; ++i) {
        // Colour comes from the image's low 24 bits and alpha from the map's low byte, else fully
        // opaque. Example: image pixel 0x00336699 with map byte 0x80 becomes 0x80336699.
        const std::uint32_t a = hasAlpha ? (alpha.Pixels[i] & 0xFFu) : 0xFFu;
        Pixels[i] = (image.Pixels[i] & 0x00FFFFFFu) | (a << 24);
    }
    // The pixels stay in Pixels after the upload, while both readers' buffers are freed. The
    // device texture was made with D3DUSAGE_AUTOGENMIPMAP, so the lower levels are generated here
    // from level 0 with a linear filter.
    Upload();
    DeviceTexture->SetAutoGenFilterType(D3DTEXF_LINEAR);
    DeviceTexture->GenerateMipSubLevels();
    image.Free();
    alpha.Free();
    Log("\n");
    return true;
}

void Texture::AllocatePixels(std::int32_t width, std::int32_t height)
{
    // The old buffer is freed first, so a refused size leaves the texture with no pixels rather
    // than the old ones.
    FreePixels();
    if (width <= 0 || height <= 0 || width > MaxImageSide || height > MaxImageSide) {
        Width = 0;
        Height = 0;
        return;
    }
    Width = width;
    Height = height;
    // The element count is computed in std::size_t, so the product of the two sides is not limited
    // to int range.
    Pixels = new std::uint32_t[std::size_t(width) * std::size_t(height)];
}

bool Texture::Create(D3DFORMAT format)
{
    if (format == 0)
        format = (AllowCompression && Renderer->TextureCompression) ? D3DFMT_DXT5 : D3DFMT_A8R8G8B8;
    if (Device == nullptr)
        return false;
    // Dropping the old surface and texture also clears every stage of the renderer's bind cache
    // that points at this texture.
    ReleaseDeviceObjects();
    // The managed pool keeps a system copy, so this texture outlives a device reset, unlike the
    // render target below in the default pool.
    if (!MakeDeviceTexture(this, D3DUSAGE_AUTOGENMIPMAP, format, D3DPOOL_MANAGED, "\n Error while creating Texture:",
                           "\n Error while Getting Surface Level:"))
        return false;
    IsRenderTarget = false;
    return true;
}

bool Texture::CreateRenderTarget()
{
    if (Device == nullptr)
        return false;
    ReleaseDeviceObjects();
    if (!MakeDeviceTexture(this, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                           "-Error while creating rendertarget:", "-Error while creating surface:"))
        return false;
    IsRenderTarget = true;
    return true;
}

bool Texture::Upload()
{
    if (Pixels == nullptr || Surface == nullptr)
        return false;
    // The pitch is Width x 4 bytes because each kept pixel is one 32-bit A8R8G8B8 word. D3DX
    // converts to the surface's own format, which may be DXT5, and D3DX_FILTER_NONE copies without
    // scaling.
    const RECT source = {0, 0, Width, Height};
    HRESULT result = D3DXLoadSurfaceFromMemory(Surface, nullptr, nullptr, Pixels, D3DFMT_A8R8G8B8, UINT(Width) * 4,
                                               nullptr, &source, D3DX_FILTER_NONE, 0);
    if (FAILED(result)) {
        Log("\n Fehler bei D3DX:");
        Log(::Renderer::ErrorText(result));
        Log("\n");
        return false;
    }
    return true;
}

void Texture::Bind(int stage)
{
    if (stage < 0 || stage >= ::Renderer::TextureStages)
        return;
    Texture* bound = this;
    // A texture without a device texture binds the renderer's dummy in its place. If the dummy has
    // none either, the stage keeps what it had.
    if (DeviceTexture == nullptr) {
        bound = Renderer->DummyTexture;
        if (bound == nullptr || bound->DeviceTexture == nullptr)
            return;
    }
    // The cache compares pointers only. A filter change on a texture that is already bound reaches
    // the device only after the stage holds another texture or is cleared.
    if (Renderer->BoundTextures[stage] == bound)
        return;
    Renderer->BoundTextures[stage] = bound;
    IDirect3DDevice9* device = Renderer->Device;
    device->SetTexture(DWORD(stage), bound->DeviceTexture);
    // The sampler filters are those of the texture actually bound, so the dummy's own filters
    // apply when it stands in.
    device->SetSamplerState(DWORD(stage), D3DSAMP_MAGFILTER, bound->MagFilter);
    device->SetSamplerState(DWORD(stage), D3DSAMP_MINFILTER, bound->MinFilter);
    device->SetSamplerState(DWORD(stage), D3DSAMP_MIPFILTER, bound->MipFilter);
}

void Texture::SetFilters(D3DTEXTUREFILTERTYPE mag, D3DTEXTUREFILTERTYPE min, D3DTEXTUREFILTERTYPE mip)
{
    MagFilter = mag;
    MinFilter = min;
    MipFilter = mip;
}

void Texture::FreePixels()
{
    delete[] Pixels;
    Pixels = nullptr;
}

void Texture::ReleaseDeviceObjects()
{
    // A stage that holds this texture must bind again once there is a new device texture.
    if (Renderer != nullptr)
        for (Texture*& bound : Renderer->BoundTextures)
            if (bound == this)
                bound = nullptr;
    // The level-0 surface is released before the texture it was taken from.
    SafeRelease(Surface);
    SafeRelease(DeviceTexture);
}

void Texture::Release()
{
    FreePixels();
    ReleaseDeviceObjects();
}
