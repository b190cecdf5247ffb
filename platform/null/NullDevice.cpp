// The null graphics backend: caps profiles, the recording device with its injected faults, the null factory
// and the test helper that installs it.
#include "platform/null/NullDevice.h"

#include <cstring>

NullProfile NullProfile::Default()
{
    return WithShaders(2, 0, 2, 0);
}

NullProfile NullProfile::WithShaders(UINT vertexMajor, UINT vertexMinor, UINT pixelMajor, UINT pixelMinor)
{
    NullProfile profile;
    // Zeroing first means every cap not set below reads as zero, and so does every identifier byte
    // after the copied strings.
    std::memset(&profile, 0, sizeof profile);
    D3DCAPS9& caps = profile.Caps;
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = 0;
    caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                             D3DPMISCCAPS_TSSARGTEMP;
    caps.RasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_ANISOTROPY;
    caps.TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP;
    caps.FVFCaps = 8;
    caps.MaxTextureWidth = 2048;
    caps.MaxTextureHeight = 2048;
    caps.MaxAnisotropy = 16;
    caps.MaxTextureBlendStages = 8;
    caps.MaxSimultaneousTextures = 8;
    caps.MaxActiveLights = 8;
    caps.MaxVertexBlendMatrices = 4;
    caps.MaxPrimitiveCount = 0x000FFFFF;
    caps.MaxVertexIndex = 0x00FFFFFF;
    caps.NumSimultaneousRTs = 1;
    // A shader kind counts as absent only when both its major and minor are zero, so
    // WithShaders(0, 1, 0, 0) still reports vertex shader 0.1 with 256 constants. NoShaders()
    // gives version 0.0 and 0 vertex constants.
    bool vertexShaders = vertexMajor != 0 || vertexMinor != 0;
    bool pixelShaders = pixelMajor != 0 || pixelMinor != 0;
    caps.VertexShaderVersion = vertexShaders ? D3DVS_VERSION(vertexMajor, vertexMinor) : D3DVS_VERSION(0, 0);
    caps.MaxVertexShaderConst = vertexShaders ? 256 : 0;
    caps.PixelShaderVersion = pixelShaders ? D3DPS_VERSION(pixelMajor, pixelMinor) : D3DPS_VERSION(0, 0);
    std::strcpy(profile.Identifier.Driver, "null");
    std::strcpy(profile.Identifier.Description, "Null recording device");
    std::strcpy(profile.Identifier.DeviceName, "null0");
    // CreateDevice takes this mode's width, height and format to fill a back buffer left at zero
    // or unknown.
    profile.DisplayMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    return profile;
}

NullDevice::NullDevice(const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters)
    : DeviceState(caps, parameters)
{
    // The device records into its own log from construction on.
    SetLog(&OwnLog);
}

NullDevice::~NullDevice()
{
    // Detached here because OwnLog, a member, is destroyed before the DeviceState base. The base
    // must not keep a pointer to it.
    SetLog(nullptr);
}

void NullDevice::LoseDevice(int failedPresents)
{
    Lose();
    // The count is clamped to at least one. LoseDevice(0) or a negative count still needs one
    // failed Present before Reset is allowed. LoseDevice(3) lets three Presents fail, and the
    // third calls AllowReset.
    LostPresentsLeft = failedPresents < 1 ? 1 : failedPresents;
}

HRESULT NullDevice::Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion)
{
    HRESULT result = DeviceState::Present(source, destination, window, dirtyRegion);
    // The count drops only on a Present the base reports as lost. It goes to zero exactly once, so
    // AllowReset runs once per LoseDevice.
    if (result == D3DERR_DEVICELOST && LostPresentsLeft > 0 && --LostPresentsLeft == 0)
        AllowReset();
    return result;
}

HRESULT NullDevice::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    // An injected failure needs non-null parameters and a device that is not still lost. A Reset
    // made while lost goes to the base and does not use up a failure.
    if (ResetFailures > 0 && parameters && CooperativeLevel() != D3DERR_DEVICELOST) {
        ResetFailures--;
        // A failed Reset leaves the device waiting for another Reset.
        Lose();
        AllowReset();
        // The failed Reset is logged with the requested back-buffer size.
        return Record(DeviceCall::Reset, D3DERR_INVALIDCALL, parameters->BackBufferWidth,
                      parameters->BackBufferHeight);
    }
    HRESULT result = DeviceState::Reset(parameters);
    if (SUCCEEDED(result))
        LostPresentsLeft = 0;
    return result;
}

HRESULT NullDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  GraphicsTexture** texture, void* sharedHandle)
{
    // One failure is used up per call. The output is set to null and the base is never reached, so
    // no texture exists for the failed call.
    if (TextureFailures > 0) {
        TextureFailures--;
        if (texture)
            *texture = nullptr;
        return Record(DeviceCall::CreateTexture, D3DERR_OUTOFVIDEOMEMORY, width, height, format);
    }
    return DeviceState::CreateTexture(width, height, levels, usage, format, pool, texture, sharedHandle);
}

HRESULT NullDevice::CreateVertexShader(const DWORD* tokens, VertexShader** shader)
{
    if (ShaderFailures > 0) {
        // The vertex and pixel paths share this counter. FailShaderCreation(2) followed by one
        // vertex and one pixel creation fails both.
        ShaderFailures--;
        if (shader)
            *shader = nullptr;
        return Record(DeviceCall::CreateVertexShader, D3DERR_INVALIDCALL, 0);
    }
    return DeviceState::CreateVertexShader(tokens, shader);
}

HRESULT NullDevice::CreatePixelShader(const DWORD* tokens, PixelShader** shader)
{
    if (ShaderFailures > 0) {
        ShaderFailures--;
        if (shader)
            *shader = nullptr;
        return Record(DeviceCall::CreatePixelShader, D3DERR_INVALIDCALL, 0);
    }
    return DeviceState::CreatePixelShader(tokens, shader);
}

NullDirect3D::NullDirect3D(const NullProfile& profile) : Profile(profile) {}

NullDirect3D::~NullDirect3D()
{
    // Drops only the factory's own reference, taken in CreateDevice. A device the engine still
    // holds stays alive.
    for (NullDevice* device : Devices)
        device->Release();
}

HRESULT NullDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    // Only adapter 0 exists, matching GetAdapterCount.
    if (adapter != 0 || !mode)
        return D3DERR_INVALIDCALL;
    *mode = Profile.DisplayMode;
    return D3D_OK;
}

HRESULT NullDirect3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier)
{
    if (adapter != 0 || !identifier)
        return D3DERR_INVALIDCALL;
    *identifier = Profile.Identifier;
    return D3D_OK;
}

HRESULT NullDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    if (adapter != 0 || !caps)
        return D3DERR_INVALIDCALL;
    // Only the hardware device type is offered, and FailGetDeviceCaps refuses even that.
    if (type != D3DDEVTYPE_HAL || FailGetDeviceCaps)
        return D3DERR_NOTAVAILABLE;
    *caps = Profile.Caps;
    return D3D_OK;
}

HRESULT NullDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND, DWORD behaviourFlags,
                                   D3DPRESENT_PARAMETERS* parameters, GraphicsDevice** device)
{
    // The output is cleared before any check, so every failing path leaves it null.
    if (device)
        *device = nullptr;
    if (adapter != 0 || !parameters || !device)
        return D3DERR_INVALIDCALL;
    DWORD processing = behaviourFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                         D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one vertex-processing flag is required. Zero flags, or a mix such as software and
    // hardware together, gives D3DERR_INVALIDCALL before availability is checked.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || FailCreateDevice)
        return D3DERR_NOTAVAILABLE;
    // A back buffer beyond the largest texture is refused, as the OpenGL device refuses it.
    if (parameters->BackBufferWidth > Profile.Caps.MaxTextureWidth ||
        parameters->BackBufferHeight > Profile.Caps.MaxTextureHeight)
        return D3DERR_NOTAVAILABLE;
    // Zero sizes pass the size check above and are filled only afterwards. With the default
    // profile, 0 x 0 becomes 1024 x 768. The caller's parameters are written back with these
    // values.
    if (parameters->BackBufferWidth == 0)
        parameters->BackBufferWidth = Profile.DisplayMode.Width;
    if (parameters->BackBufferHeight == 0)
        parameters->BackBufferHeight = Profile.DisplayMode.Height;
    if (parameters->BackBufferFormat == D3DFMT_UNKNOWN)
        parameters->BackBufferFormat = Profile.DisplayMode.Format;
    if (parameters->BackBufferCount == 0)
        parameters->BackBufferCount = 1;
    auto* made = new NullDevice(Profile.Caps, *parameters);
    made->AddRef();  // the factory's own reference, so tests can look at it after the engine lets go
    // Devices are appended in order, so LastDevice is always the latest one made.
    Devices.push_back(made);
    *device = made;
    return D3D_OK;
}

NullGraphics::NullGraphics(const NullProfile& profile) : Installed(new NullDirect3D(profile))
{
    // From here on this factory is the installed backend.
    InstallDirect3D(Installed);
}

NullGraphics::~NullGraphics()
{
    // The factory is uninstalled before this holder's reference is released, so it is no longer
    // handed out once that reference is gone.
    InstallDirect3D(nullptr);
    Installed->Release();
}
