// The graphics device interface the engine draws through, the objects it hands out (textures, surfaces,
// shaders) and the Direct3D-like factory that makes devices; the backend is chosen by the factory installed.
#pragma once

#include "platform/GraphicsTypes.h"

#include <cstddef>
#include <vector>

class GraphicsDevice;

// A reference-counted object: made with one reference, deleted when Release drops the last one.
class DeviceObject {
public:
    DeviceObject(const DeviceObject&) = delete;
    DeviceObject& operator=(const DeviceObject&) = delete;

    // Adds a reference; returns the new count.
    virtual ULONG AddRef();
    // Drops a reference and deletes the object at zero; returns the remaining count.
    virtual ULONG Release();
    ULONG RefCount() const { return References; }

    // A number unique in the process (never 0), by which logs and state snapshots name the object.
    const UINT Id;

protected:
    DeviceObject();
    virtual ~DeviceObject();

private:
    ULONG References = 1;
};

// An object that belongs to one device. When the device goes first, Owner becomes null and the object only
// keeps its data (it can no longer reach the device).
class GraphicsResource : public DeviceObject {
public:
    GraphicsDevice* Owner;

protected:
    explicit GraphicsResource(GraphicsDevice* owner);
    ~GraphicsResource() override;
    // Called when the owning device is destroyed first: the backend frees what lives on the device.
    virtual void OnDeviceGone() {}
    friend class DeviceState;
};

class GraphicsSurface;

// A 2D texture with one level (further levels are made by the backend when AUTOGENMIPMAP is set). Level 0's
// bytes are kept here in system memory: A8R8G8B8 / X8R8G8B8 as rows of 32-bit ARGB words (top row first),
// DXT5 as rows of 16-byte 4x4 blocks (top block row first; sizes that are not a multiple of 4 are padded up
// to whole blocks). Render targets (D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT) keep no bytes and cannot be
// locked; the backend owns their contents. Backends extend this class to hold their device copy.
class GraphicsTexture : public GraphicsResource {
public:
    GraphicsTexture(GraphicsDevice* owner, const D3DSURFACE_DESC& desc);

    // The level-0 surface, with a reference added (surfaces share their texture's reference count).
    // D3DERR_INVALIDCALL for any level but 0 or a null out pointer.
    HRESULT GetSurfaceLevel(UINT level, GraphicsSurface** surface);
    // Level 0's bytes for writing; D3DERR_INVALIDCALL for another level, a render target, a texture already
    // locked, or a sub-rectangle (only whole-level locks are offered).
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    // Ends a lock; the backend takes the new bytes (OnUpload). D3DERR_INVALIDCALL when not locked.
    HRESULT UnlockRect(UINT level);
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    UINT GetLevelCount() const { return 1; }
    // The filter the backend uses to make the further levels; D3DERR_INVALIDCALL for NONE.
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter);
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() const { return AutoGenFilter; }
    // Asks the backend to remake the further levels from level 0 (OnGenerateMipSubLevels).
    void GenerateMipSubLevels();

    // Bytes from one row of pixels (or of 4x4 blocks for DXT5) to the next.
    UINT Pitch() const;
    // Level 0 decoded to ARGB words, Width x Height, top row first (DXT5 is decompressed); empty for render
    // targets.
    std::vector<DWORD> ReadPixels() const;

    const D3DSURFACE_DESC Desc;
    std::vector<BYTE> Bits;         // level 0, as described above
    bool Locked = false;
    UINT Uploads = 0;                // completed locks of level 0
    UINT MipGenerations = 0;         // GenerateMipSubLevels calls
    D3DTEXTUREFILTERTYPE AutoGenFilter = D3DTEXF_LINEAR;

protected:
    ~GraphicsTexture() override;
    // Level 0 has new bytes in Bits (after UnlockRect).
    virtual void OnUpload() {}
    virtual void OnGenerateMipSubLevels() {}

private:
    friend class DeviceState;
    GraphicsSurface* Level0 = nullptr;
    bool ReadOnlyLock = false;
};

// A surface: level 0 of a texture, or the device's back buffer (Container null).
class GraphicsSurface : public GraphicsResource {
public:
    GraphicsSurface(GraphicsDevice* owner, GraphicsTexture* container, const D3DSURFACE_DESC& desc);

    // A texture's surface counts its references on the texture.
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetDesc(D3DSURFACE_DESC* desc) const;
    // As GraphicsTexture::LockRect on the container; D3DERR_INVALIDCALL for the back buffer.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();

    GraphicsTexture* const Container;
    D3DSURFACE_DESC Desc;  // the back buffer's changes with Reset
    bool IsBackBuffer() const { return Container == nullptr; }

protected:
    ~GraphicsSurface() override = default;
    friend class GraphicsTexture;
};

// Shaders made from the token stream of the shader assembler (platform/ShaderAssembler.h). The tokens are kept;
// backends extend these classes with their translated program.
class VertexShader : public GraphicsResource {
public:
    VertexShader(GraphicsDevice* owner, const DWORD* tokens, std::size_t count);
    const std::vector<DWORD> Tokens;

protected:
    ~VertexShader() override = default;
};

class PixelShader : public GraphicsResource {
public:
    PixelShader(GraphicsDevice* owner, const DWORD* tokens, std::size_t count);
    const std::vector<DWORD> Tokens;

protected:
    ~PixelShader() override = default;
};

// Register files a device offers to shaders.
inline constexpr UINT VertexShaderConstantCount = 256;
inline constexpr UINT PixelShaderConstantCount = 32;

// The device. Every operation returns D3D_OK or a failure code; nothing throws. Operations are named and
// behave as on Direct3D 9, except that BeginScene/EndScene pairs may nest (only the outermost pair matters).
class GraphicsDevice : public DeviceObject {
public:
    // D3D_OK; D3DERR_DEVICELOST while the device is lost and cannot be reset yet; D3DERR_DEVICENOTRESET
    // when Reset may be called.
    virtual HRESULT TestCooperativeLevel() = 0;
    // Restores every state to its default and resizes the back buffer. D3DERR_DEVICELOST while the device
    // cannot be reset yet; D3DERR_INVALIDCALL while render targets (D3DPOOL_DEFAULT textures) or extra
    // references to the back buffer are alive (the device then stays not reset).
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    // Shows the frame; D3DERR_DEVICELOST when the device is lost.
    virtual HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) = 0;

    // Render target 0 only (index > 0: D3DERR_INVALIDCALL). GetRenderTarget adds a reference. Setting a
    // target also sets the viewport to its whole size; the surface must be the back buffer or a render
    // target texture's level 0.
    virtual HRESULT GetRenderTarget(DWORD index, GraphicsSurface** surface) = 0;
    virtual HRESULT SetRenderTarget(DWORD index, GraphicsSurface* surface) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;

    // Pairs may nest; EndScene without BeginScene: D3DERR_INVALIDCALL. Draws outside a scene fail with
    // D3DERR_INVALIDCALL and draw nothing.
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Clears the render target (D3DCLEAR_TARGET), the depth buffer (D3DCLEAR_ZBUFFER) and stencil. Clearing a
    // depth buffer the device does not have: D3DERR_INVALIDCALL.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                          DWORD stencil) = 0;

    // World, view, projection, texture 0..7; any other state: D3DERR_INVALIDCALL. MultiplyTransform sets
    // matrix × current (the given matrix is applied first).
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
    virtual HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;

    // States outside their tables (render state >= 256, stage >= 8, sampler >= 16): D3DERR_INVALIDCALL.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;

    // A texture of this device or null (nothing bound); the device keeps a reference while it is bound.
    // Render targets may be bound once rendering to them has ended. GetTexture adds a reference.
    virtual HRESULT SetTexture(DWORD stage, GraphicsTexture* texture) = 0;
    virtual HRESULT GetTexture(DWORD stage, GraphicsTexture** texture) = 0;

    virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL9* material) = 0;
    // Light slots 0..31. Enabling a slot that was never set gives it Direct3D's default light (white
    // directional light along +z). GetLight of a slot never set: D3DERR_INVALIDCALL.
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT9* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT GetLightEnable(DWORD index, BOOL* enable) = 0;

    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD* fvf) = 0;

    // Draws from the caller's memory with the current FVF. D3DERR_INVALIDCALL, drawing nothing, outside a
    // scene, for a zero primitive count, a null pointer, no FVF, or a stride shorter than the FVF's vertex.
    // Indices are D3DFMT_INDEX16 or D3DFMT_INDEX32 and count from the first vertex given; every index must lie
    // in minVertexIndex .. minVertexIndex + numVertices - 1 (D3DERR_INVALIDCALL otherwise, so no draw reads
    // memory it was not given).
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                    UINT stride) = 0;
    virtual HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                           UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                           const void* vertices, UINT stride) = 0;

    // A 2D texture of one level (levels 0 or 1), formats A8R8G8B8, X8R8G8B8 or DXT5; render targets need
    // D3DPOOL_DEFAULT and a 32-bit format. Null out pointer, zero size, a size above the caps or other
    // combinations: D3DERR_INVALIDCALL; no room: D3DERR_OUTOFVIDEOMEMORY. *texture is null on failure.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, GraphicsTexture** texture, void* sharedHandle) = 0;

    // Shaders from the assembler's token stream, which is read up to its end token (ShaderEndToken); a
    // stream the device cannot run (a version above its caps, a malformed stream): D3DERR_INVALIDCALL, *shader
    // null.
    virtual HRESULT CreateVertexShader(const DWORD* tokens, VertexShader** shader) = 0;
    virtual HRESULT SetVertexShader(VertexShader* shader) = 0;
    virtual HRESULT GetVertexShader(VertexShader** shader) = 0;
    // Four floats per register; registers beyond the file: D3DERR_INVALIDCALL.
    virtual HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT registerCount) = 0;
    virtual HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT registerCount) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* tokens, PixelShader** shader) = 0;
    virtual HRESULT SetPixelShader(PixelShader* shader) = 0;
    virtual HRESULT GetPixelShader(PixelShader** shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT registerCount) = 0;
    virtual HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT registerCount) = 0;

    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;

    // Notifications from the device's objects: a resource is being destroyed (GraphicsResource), a texture's
    // level 0 has new bytes (GraphicsTexture::UnlockRect).
    virtual void ForgetResource(GraphicsResource* resource) = 0;
    virtual void TextureUploaded(GraphicsTexture* texture) = 0;

protected:
    GraphicsDevice() = default;
    ~GraphicsDevice() override = default;
};

// The factory of one backend: adapter 0 only, D3DDEVTYPE_HAL only.
class Direct3D : public DeviceObject {
public:
    virtual UINT GetAdapterCount() = 0;
    // D3DERR_INVALIDCALL for an adapter other than 0 or a null out pointer.
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // D3DERR_INVALIDCALL for another adapter; D3DERR_NOTAVAILABLE for a device type other than HAL.
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    // A device for the window; D3DERR_INVALIDCALL for bad arguments, D3DERR_NOTAVAILABLE when the backend
    // cannot make one (no display, no context). *device is null on failure.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                                 D3DPRESENT_PARAMETERS* parameters, GraphicsDevice** device) = 0;

protected:
    Direct3D() = default;
    ~Direct3D() override = default;
};

// Chooses the backend: Direct3DCreate9 hands out the installed factory (with a reference added). Installing
// keeps a reference to the factory until the next install; null uninstalls.
void InstallDirect3D(Direct3D* direct3d);
// The installed factory with a reference added; null when none is installed or the SDK version is not
// D3D_SDK_VERSION.
Direct3D* Direct3DCreate9(UINT sdkVersion);

// The names engine code uses for these interfaces.
using IDirect3D9 = Direct3D;
using IDirect3DDevice9 = GraphicsDevice;
using IDirect3DBaseTexture9 = GraphicsTexture;
using IDirect3DTexture9 = GraphicsTexture;
using IDirect3DSurface9 = GraphicsSurface;
using IDirect3DVertexShader9 = VertexShader;
using IDirect3DPixelShader9 = PixelShader;
