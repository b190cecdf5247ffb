// The OpenGL factory of graphics devices: adapter 0 is the display SDL reports, its identifier and caps come
// from the OpenGL driver, and CreateDevice makes a GlDevice on the SDL window passed as the device window.
#pragma once

#include "platform/GraphicsDevice.h"
#include "platform/gl/GlDevice.h"

#include <string>

class GlDirect3D : public Direct3D
{
public:
    GlDirect3D();

    UINT GetAdapterCount() override { return 1; }
    // The desktop mode of display 0 as X8R8G8B8; D3DERR_NOTAVAILABLE when SDL has no video.
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    // Description = the OpenGL renderer string, Driver = the OpenGL version string; D3DERR_NOTAVAILABLE when
    // no OpenGL context can be made.
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    // The caps a GlDevice has on this driver; D3DERR_NOTAVAILABLE when no OpenGL context can be made.
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    // focusWindow (or parameters->hDeviceWindow) is the SDL_Window*. D3DERR_NOTAVAILABLE when no context can
    // be made there (FailureText says why).
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                         D3DPRESENT_PARAMETERS* parameters, GraphicsDevice** device) override;

    // Devices made after this do without the given driver features (for tests of the weaker paths), and the
    // caps reported follow them.
    void SetFeatureLimits(const GlFeatureLimits& limits)
    {
        Limits = limits;
        Probed = false;
    }

    // Why the last failing operation failed ("" after a success).
    const std::string& FailureText() const { return Failure; }

protected:
    ~GlDirect3D() override;

private:
    // Reads the driver's strings and caps: from the last device made when it is still alive, otherwise once
    // from a hidden probe window. False when no context can be made.
    bool Probe();
    // SDL video started (by this object when nobody had) on a driver that shows a picture; false with
    // Failure set otherwise.
    bool StartVideo();

    std::string Failure;
    GlFeatureLimits Limits;
    bool Probed = false;
    bool ProbeWorked = false;
    std::string RendererText, VersionText, VendorText;
    D3DCAPS9 ProbedCaps = {};
    bool VideoStarted = false;
};

// Installs a GlDirect3D as the backend (Direct3DCreate9 then hands it out).
void InstallGlDirect3D();
