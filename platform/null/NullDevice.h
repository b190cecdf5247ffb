// The null graphics backend: a recording device with settable caps and injected faults, for tests that run
// the engine's drawing code without a display.
#pragma once

#include "platform/DeviceLog.h"
#include "platform/DeviceState.h"

#include <vector>

// What a null adapter reports.
struct NullProfile {
    D3DCAPS9 Caps;
    D3DADAPTER_IDENTIFIER9 Identifier;
    D3DDISPLAYMODE DisplayMode;

    // A hardware device with vertex and pixel shader 2.0, 8 lights, 8 blend stages, 2048 x 2048 textures,
    // anisotropy 16; display mode 1024 x 768 X8R8G8B8 at 60 Hz.
    static NullProfile Default();
    // The default with other shader versions (0, 0 for none).
    static NullProfile WithShaders(UINT vertexMajor, UINT vertexMinor, UINT pixelMajor, UINT pixelMinor);
    static NullProfile NoShaders() { return WithShaders(0, 0, 0, 0); }
};

// The recording device. It keeps its own DeviceLog (attached from the start) and checks every call as the base
// does; faults are injected through the operations below.
class NullDevice : public DeviceState {
public:
    NullDevice(const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters);

    DeviceLog& Log() { return OwnLog; }
    const DeviceLog& Log() const { return OwnLog; }

    // The next count CreateTexture calls fail with D3DERR_OUTOFVIDEOMEMORY.
    void FailTextureCreation(int count) { TextureFailures = count; }
    // The next count CreateVertexShader / CreatePixelShader calls fail with D3DERR_INVALIDCALL.
    void FailShaderCreation(int count) { ShaderFailures = count; }
    // The device is lost now: Present fails with D3DERR_DEVICELOST and TestCooperativeLevel reports
    // D3DERR_DEVICELOST until failedPresents Presents have failed (at least one), then D3DERR_DEVICENOTRESET
    // until Reset succeeds.
    void LoseDevice(int failedPresents);
    // The next count Reset calls fail with D3DERR_INVALIDCALL (the device stays not reset).
    void FailReset(int count) { ResetFailures = count; }

    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          GraphicsTexture** texture, void* sharedHandle) override;
    HRESULT CreateVertexShader(const DWORD* tokens, VertexShader** shader) override;
    HRESULT CreatePixelShader(const DWORD* tokens, PixelShader** shader) override;

protected:
    ~NullDevice() override;

private:
    DeviceLog OwnLog;
    int TextureFailures = 0;
    int ShaderFailures = 0;
    int ResetFailures = 0;
    int LostPresentsLeft = 0;
};

// The null factory: reports its profile and makes NullDevices (none with a back buffer beyond the profile's
// largest texture). It keeps a reference to every device it made, so tests can look at a device after the
// engine has released it.
class NullDirect3D : public Direct3D {
public:
    explicit NullDirect3D(const NullProfile& profile = NullProfile::Default());

    NullProfile Profile;
    bool FailCreateDevice = false;   // CreateDevice gives D3DERR_NOTAVAILABLE
    bool FailGetDeviceCaps = false;  // GetDeviceCaps gives D3DERR_NOTAVAILABLE

    // The last device made, or null.
    NullDevice* LastDevice() const { return Devices.empty() ? nullptr : Devices.back(); }
    const std::vector<NullDevice*>& AllDevices() const { return Devices; }

    UINT GetAdapterCount() override { return 1; }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, GraphicsDevice** device) override;

protected:
    ~NullDirect3D() override;

private:
    std::vector<NullDevice*> Devices;
};

// For tests: installs a new NullDirect3D as the backend for its lifetime (Direct3DCreate9 hands it out) and
// uninstalls it at the end.
class NullGraphics {
public:
    explicit NullGraphics(const NullProfile& profile = NullProfile::Default());
    ~NullGraphics();
    NullGraphics(const NullGraphics&) = delete;
    NullGraphics& operator=(const NullGraphics&) = delete;

    NullDirect3D& Factory() { return *Installed; }
    // The last device made through the factory, or null.
    NullDevice* Device() const { return Installed->LastDevice(); }

private:
    NullDirect3D* Installed;
};
