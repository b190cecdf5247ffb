// The OpenGL device factory: display mode from SDL, adapter strings and caps from the OpenGL driver, devices
// on SDL windows. Without a display every operation fails with D3DERR_NOTAVAILABLE and a clear reason.
#include "platform/gl/GlDirect3D.h"

#include "platform/BoundedText.h"

#include "platform/gl/GlContext.h"
#include "platform/gl/GlDevice.h"
#include "platform/sdl/X11Windows.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <cstring>

namespace
{

// Only drivers that show a picture count as a display: SDL's offscreen and dummy drivers do not.
bool RealVideoDriver(std::string* why)
{
    // SDL reports no current video driver when its video subsystem has not been started. Every
    // false return from this helper fills *why, so callers can pass the text straight on.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
    {
        *why = "SDL video is not running";
        return false;
    }
    // These two SDL drivers make windows that show nothing, so a context on them would draw into
    // no display.
    if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)
    {
        *why = std::string("no display: SDL fell back to its \"") + driver + "\" video driver (is DISPLAY set?)";
        return false;
    }
    return true;
}
}

GlDirect3D::GlDirect3D() = default;

GlDirect3D::~GlDirect3D()
{
    // SDL video is shut down only when this object started it, so video started by someone else
    // stays running.
    if (VideoStarted)
        X11Windows::QuitVideo();
}

bool GlDirect3D::StartVideo()
{
    // When SDL video is already running, it is neither started again nor marked as ours. The
    // driver check below still runs in both cases.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            Failure = std::string("no display: ") + SDL_GetError();
            return false;
        }
        VideoStarted = true;
    }
    return RealVideoDriver(&Failure);
}

HRESULT GlDirect3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode)
{
    if (adapter != 0 || !mode)
        return D3DERR_INVALIDCALL;
    if (!StartVideo())
        return D3DERR_NOTAVAILABLE;
    // Display 0 stands for adapter 0, the only adapter this factory reports.
    SDL_DisplayMode desktop = {};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0)
    {
        Failure = std::string("no display mode: ") + SDL_GetError();
        return D3DERR_NOTAVAILABLE;
    }
    mode->Width = UINT(desktop.w);
    mode->Height = UINT(desktop.h);
    mode->RefreshRate = UINT(desktop.refresh_rate);
    // The format is always X8R8G8B8, whatever depth the desktop uses.
    mode->Format = D3DFMT_X8R8G8B8;
    Failure.clear();
    return D3D_OK;
}

bool GlDirect3D::Probe()
{
    // Probed is set before any work, so a failed probe is remembered too. Later calls return false
    // without retrying until SetFeatureLimits clears Probed.
    if (Probed)
        return ProbeWorked;
    Probed = true;
    if (!StartVideo())
        return false;
    // Making a probe context makes it current, so the caller's window and context are saved here
    // and restored below. A live device then keeps drawing on its own context.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    // The hidden 16x16 window exists only long enough to make a context and read the driver's
    // strings and caps.
    SDL_Window* window = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window)
    {
        Failure = std::string("no window for OpenGL: ") + SDL_GetError();
        return false;
    }
    {
        // The inner scope destroys the context before its window is destroyed further down.
        GlContext context;
        if (context.Create(window))
        {
            RendererText = context.Renderer();
            VersionText = context.Version();
            VendorText = context.Vendor();
            GlApi api = context.Api();
            // The limits are applied to a copy of the entry-point table, so the reported caps
            // match what a device with the same limits would report.
            GlDevice::ApplyLimits(Limits, &api);
            ProbedCaps = GlDevice::CapsFor(api);
            ProbeWorked = true;
        }
        else
            Failure = context.FailureText();
    }
    SDL_DestroyWindow(window);
    // The saved context is restored only when both a window and a context were current before.
    if (previousWindow && previousContext)
        SDL_GL_MakeCurrent(previousWindow, previousContext);
    return ProbeWorked;
}

HRESULT GlDirect3D::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier)
{
    (void)flags;
    if (adapter != 0 || !identifier)
        return D3DERR_INVALIDCALL;
    if (!Probe())
        return D3DERR_NOTAVAILABLE;
    // Zeroing first leaves every field that is not copied below at zero. DeviceName carries the
    // vendor string.
    std::memset(identifier, 0, sizeof(*identifier));
    CopyCut(identifier->Driver, sizeof(identifier->Driver), VersionText.c_str());
    CopyCut(identifier->Description, sizeof(identifier->Description), RendererText.c_str());
    CopyCut(identifier->DeviceName, sizeof(identifier->DeviceName), VendorText.c_str());
    return D3D_OK;
}

HRESULT GlDirect3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps)
{
    if (adapter != 0 || !caps)
        return D3DERR_INVALIDCALL;
    // Only the hardware device type exists on this backend.
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    if (!Probe())
        return D3DERR_NOTAVAILABLE;
    *caps = ProbedCaps;
    return D3D_OK;
}

HRESULT GlDirect3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviourFlags,
                                 D3DPRESENT_PARAMETERS* parameters, GraphicsDevice** device)
{
    (void)behaviourFlags;
    // The out pointer is cleared before the other checks, so on every later failure the caller
    // finds null.
    if (!device)
        return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || !parameters)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    // The window handle is taken to be an SDL_Window*, with the focus window preferred over the
    // device window.
    SDL_Window* window = static_cast<SDL_Window*>(focusWindow ? focusWindow : parameters->hDeviceWindow);
    if (!window)
    {
        Failure = "no window to draw on";
        return D3DERR_INVALIDCALL;
    }
    GlDevice* made = nullptr;
    // Unlike the other entry points, this only checks the running driver and does not start SDL
    // video itself.
    if (RealVideoDriver(&Failure))
        made = GlDevice::Create(window, *parameters, &Failure, Limits);
    if (!made)
    {
        // The caller logs only the result code; the reason goes to the console.
        std::fprintf(stderr, "OpenGL device: %s\n", Failure.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    // The device's own context answers later questions about the driver.
    RendererText = made->Context().Renderer();
    VersionText = made->Context().Version();
    VendorText = made->Context().Vendor();
    ProbedCaps = made->Caps();
    Probed = ProbeWorked = true;
    Failure.clear();
    *device = made;
    return D3D_OK;
}

void InstallGlDirect3D()
{
    GlDirect3D* factory = new GlDirect3D();
    InstallDirect3D(factory);
    // The creating reference is dropped once the factory is installed; from then on it lives only
    // through what InstallDirect3D keeps.
    factory->Release();
}
