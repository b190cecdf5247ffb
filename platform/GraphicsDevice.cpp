// The device objects shared by every backend (reference counts, textures with their level-0 bytes, surfaces,
// shaders) and the choice of backend through the installed factory.
#include "platform/GraphicsDevice.h"

#include "platform/Dxt5.h"

#include <cstring>

namespace {

// Each DeviceObject constructor takes its Id from this counter and then advances it; starting at 1
// gives the first object Id 1, so no early object has Id 0.
UINT NextObjectId = 1;
// Set only by InstallDirect3D, which holds one reference of its own on the factory for as long as
// it stays installed.
Direct3D* InstalledFactory = nullptr;

} // namespace

DeviceObject::DeviceObject() : Id(NextObjectId++) {}

DeviceObject::~DeviceObject() = default;

ULONG DeviceObject::AddRef()
{
    return ++References;
}

// A call on a count already at zero returns 0 and deletes nothing.
ULONG DeviceObject::Release()
{
    if (References == 0)
        return 0;
    ULONG left = --References;
    // The object deletes itself, so it must have been made with new; the virtual destructor runs
    // the derived class's cleanup, and a GraphicsResource then tells its owner.
    if (left == 0)
        delete this;
    return left;
}

GraphicsResource::GraphicsResource(GraphicsDevice* owner) : Owner(owner) {}

// The owning device drops its record of this object here; when the device went first, Owner is
// already null and nothing is sent.
GraphicsResource::~GraphicsResource()
{
    if (Owner)
        Owner->ForgetResource(this);
}

// Sizes level 0's system copy. A 64 x 32 A8R8G8B8 texture gets 64 * 32 * 4 = 8192 zero bytes; DXT5
// takes Dxt5::CompressedSize. Render targets keep Bits empty, which later makes LockRect and
// ReadPixels refuse them.
GraphicsTexture::GraphicsTexture(GraphicsDevice* owner, const D3DSURFACE_DESC& desc)
    : GraphicsResource(owner), Desc(desc)
{
    if (Desc.Usage & D3DUSAGE_RENDERTARGET)
        return;
    if (Desc.Format == D3DFMT_DXT5)
        Bits.assign(Dxt5::CompressedSize(Desc.Width, Desc.Height), 0);
    else
        Bits.assign(std::size_t(Desc.Width) * Desc.Height * 4, 0);
}

// Level0 is deleted directly, not released: its AddRef and Release count on this texture, so its
// own count never drops it.
GraphicsTexture::~GraphicsTexture()
{
    delete Level0;
}

HRESULT GraphicsTexture::GetSurfaceLevel(UINT level, GraphicsSurface** surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (level != 0)
        return D3DERR_INVALIDCALL;
    // The level-0 surface is made on the first request and kept until the texture dies, so every
    // caller gets the same surface. It reports type surface, not texture.
    if (!Level0) {
        D3DSURFACE_DESC desc = Desc;
        desc.Type = D3DRTYPE_SURFACE;
        Level0 = new GraphicsSurface(Owner, this, desc);
    }
    // This forwards to the texture, so the caller now holds a reference on the texture, which it
    // gives back through the surface's Release.
    Level0->AddRef();
    *surface = Level0;
    return D3D_OK;
}

// For example, width 100 in A8R8G8B8 gives 400 bytes per row; DXT5 gives 16 bytes per 4-pixel-wide
// block across.
UINT GraphicsTexture::Pitch() const
{
    if (Desc.Format == D3DFMT_DXT5)
        return Dxt5::BlocksAcross(Desc.Width) * 16;
    return Desc.Width * 4;
}

HRESULT GraphicsTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    // Bits.empty() is how render targets are refused. A second lock before the unlock is refused
    // too.
    if (!locked || level != 0 || Locked || Bits.empty())
        return D3DERR_INVALIDCALL;
    // A rect must cover the whole level: for 64 x 32 only {0, 0, 64, 32} passes; a null rect means
    // the whole level.
    if (rect && (rect->left != 0 || rect->top != 0 || rect->right != LONG(Desc.Width) ||
                 rect->bottom != LONG(Desc.Height)))
        return D3DERR_INVALIDCALL;
    Locked = true;
    ReadOnlyLock = (flags & D3DLOCK_READONLY) != 0;
    locked->Pitch = INT(Pitch());
    locked->pBits = Bits.data();
    return D3D_OK;
}

HRESULT GraphicsTexture::UnlockRect(UINT level)
{
    if (level != 0 || !Locked)
        return D3DERR_INVALIDCALL;
    Locked = false;
    // A read-only lock ends here and is not counted, so the backend never re-uploads bytes that
    // did not change.
    if (ReadOnlyLock)
        return D3D_OK;
    // The upload is counted first, then the backend's hook takes the new bytes, and only then is
    // the device told.
    Uploads++;
    OnUpload();
    if (Owner)
        Owner->TextureUploaded(this);
    return D3D_OK;
}

HRESULT GraphicsTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const
{
    if (!desc || level != 0)
        return D3DERR_INVALIDCALL;
    *desc = Desc;
    desc->Type = D3DRTYPE_SURFACE;
    return D3D_OK;
}

HRESULT GraphicsTexture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter)
{
    // Only POINT and LINEAR are kept, so NONE and ANISOTROPIC are refused and the previous filter
    // stays.
    if (filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR)
        return D3DERR_INVALIDCALL;
    AutoGenFilter = filter;
    return D3D_OK;
}

void GraphicsTexture::GenerateMipSubLevels()
{
    // Counted even when the texture was made without AUTOGENMIPMAP; whether levels are made is
    // left to the backend.
    MipGenerations++;
    OnGenerateMipSubLevels();
}

std::vector<DWORD> GraphicsTexture::ReadPixels() const
{
    std::vector<DWORD> pixels;
    if (Bits.empty())
        return pixels;
    // A8R8G8B8 and X8R8G8B8 rows are packed at Width * 4 bytes, the same as Pitch, so one copy of
    // Width * Height words reads them. DXT5 is decoded into rows of that same width.
    pixels.resize(std::size_t(Desc.Width) * Desc.Height);
    if (Desc.Format == D3DFMT_DXT5)
        Dxt5::Decompress(Bits.data(), Pitch(), Desc.Width, Desc.Height, pixels.data(), Desc.Width * 4);
    else
        std::memcpy(pixels.data(), Bits.data(), pixels.size() * 4);
    return pixels;
}

GraphicsSurface::GraphicsSurface(GraphicsDevice* owner, GraphicsTexture* container, const D3DSURFACE_DESC& desc)
    : GraphicsResource(owner), Container(container), Desc(desc)
{
}

ULONG GraphicsSurface::AddRef()
{
    // A texture's surface counts on its texture, so it lives exactly as long as the texture; only
    // the back buffer keeps a count of its own.
    return Container ? Container->AddRef() : DeviceObject::AddRef();
}

ULONG GraphicsSurface::Release()
{
    return Container ? Container->Release() : DeviceObject::Release();
}

HRESULT GraphicsSurface::GetDesc(D3DSURFACE_DESC* desc) const
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    *desc = Desc;
    return D3D_OK;
}

HRESULT GraphicsSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    // The back buffer has no system copy, so it cannot be locked.
    if (!Container)
        return D3DERR_INVALIDCALL;
    return Container->LockRect(0, locked, rect, flags);
}

HRESULT GraphicsSurface::UnlockRect()
{
    if (!Container)
        return D3DERR_INVALIDCALL;
    return Container->UnlockRect(0);
}

VertexShader::VertexShader(GraphicsDevice* owner, const DWORD* tokens, std::size_t count)
    : GraphicsResource(owner), Tokens(tokens, tokens + count)
{
}

PixelShader::PixelShader(GraphicsDevice* owner, const DWORD* tokens, std::size_t count)
    : GraphicsResource(owner), Tokens(tokens, tokens + count)
{
}

// The new factory gains its reference before the old one loses its reference, so reinstalling the
// factory already installed never lets its count reach zero in between.
void InstallDirect3D(Direct3D* direct3d)
{
    if (direct3d)
        direct3d->AddRef();
    if (InstalledFactory)
        InstalledFactory->Release();
    InstalledFactory = direct3d;
}

Direct3D* Direct3DCreate9(UINT sdkVersion)
{
    // Each successful call adds one reference, which the caller must give back with Release.
    if (sdkVersion != D3D_SDK_VERSION || !InstalledFactory)
        return nullptr;
    InstalledFactory->AddRef();
    return InstalledFactory;
}
