// The renderer's device side: start-up with the caps log, default states, the transform stack, the camera,
// present with lost-device recovery, the error texts, the registries and the 2D, sprite and billboard quads.
#include "engine/Renderer.h"

#include "engine/Font.h"
#include "engine/Log.h"
#include "engine/Material.h"
#include "engine/Model.h"
#include "engine/Orientation.h"
#include "engine/Settings.h"
#include "engine/Texture.h"
#include "platform/BoundedText.h"
#include "platform/D3DX.h"
#include "platform/FileSystem.h"
#include "platform/SafeRelease.h"
#include "platform/TextureAddressing.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// One vertex of the 2D quads, sprites and billboards: D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1.
struct QuadVertex {
    // The fields follow the order the FVF layout is read in: position, then the diffuse colour,
    // then one texture coordinate pair. Reordering them would scramble every quad, sprite and
    // billboard.
    float x, y, z;
    DWORD colour;
    float u, v;
};
// 3 floats (12 bytes) + one DWORD (4) + 2 floats (8) = 24. DrawPrimitiveUP is given
// sizeof(QuadVertex) as the stride, so any padding would shift every vertex after the first.
static_assert(sizeof(QuadVertex) == 24, "quad vertices are 24 bytes");

// Set again before each quad draw, since the device keeps whatever vertex format was set last.
const DWORD kQuadFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The renderer's matrices as the device takes them: both are 16 floats, row by row.
D3DMATRIX* AsD3D(Matrix& m)
{
    // Only the size is checked; the cast also relies on Matrix holding its 16 floats in the same
    // row order as D3DMATRIX.
    static_assert(sizeof(Matrix) == sizeof(D3DMATRIX), "Matrix is 16 floats");
    // The pointer aliases m itself, so m must outlive the call; every use here hands it straight
    // to the device.
    return reinterpret_cast<D3DMATRIX*>(&m);
}

struct ErrorEntry {
    HRESULT Code;
    const char* Text;
};

// ErrorText walks this table from the top and returns the text of the first row whose code
// matches; a new code needs only a new row.
const ErrorEntry kErrors[] = {
    {D3D_OK, "No error occurred."},
    {D3DOK_NOAUTOGEN, "This is a success code. However, the autogeneration of mipmaps is not supported for this "
                      "format. This means that resource creation will succeed but the mipmap levels will not be "
                      "automatically generated."},
    {D3DERR_WRONGTEXTUREFORMAT, "The pixel format of the texture surface is not valid."},
    {D3DERR_UNSUPPORTEDCOLOROPERATION,
     "The device does not support a specified texture-blending operation for color values."},
    {D3DERR_UNSUPPORTEDCOLORARG, "The device does not support a specified texture-blending argument for color values."},
    {D3DERR_UNSUPPORTEDALPHAOPERATION,
     "The device does not support a specified texture-blending operation for the alpha channel."},
    {D3DERR_UNSUPPORTEDALPHAARG,
     "The device does not support a specified texture-blending argument for the alpha channel."},
    {D3DERR_TOOMANYOPERATIONS,
     "The application is requesting more texture-filtering operations than the device supports."},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "The current texture filters cannot be used together."},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "The device does not support the specified texture factor value."},
    {D3DERR_CONFLICTINGRENDERSTATE, "The currently set render states cannot be used together."},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "The device does not support the specified texture filter."},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "The current textures cannot be used simultaneously."},
    {D3DERR_DRIVERINTERNALERROR, "Internal driver error. Applications should destroy and recreate the device when "
                                 "receiving this error."},
    {D3DERR_NOTFOUND, "The requested item was not found."},
    {D3DERR_MOREDATA, "There is more data available than the specified buffer size can hold."},
    {D3DERR_DEVICELOST,
     "The device has been lost but cannot be reset at this time. Therefore, rendering is not possible."},
    {D3DERR_DEVICENOTRESET, "The device has been lost but can be reset at this time."},
    {D3DERR_NOTAVAILABLE, "This device does not support the queried technique."},
    {D3DERR_OUTOFVIDEOMEMORY, "Direct3D does not have enough display memory to perform the operation."},
    {D3DERR_INVALIDDEVICE, "The requested device type is not valid."},
    {D3DERR_INVALIDCALL, "The method call is invalid. For example, a method's parameter may not be a valid pointer."},
    {E_OUTOFMEMORY, "Direct3D could not allocate sufficient memory to complete the call."},
    {E_INVALIDARG, "An invalid parameter was passed to the returning function."},
    {E_FAIL, "An undetermined error occurred inside the Direct3D subsystem."},
};

// Splits a device shader version into major and minor and logs it as "label<major>.<minor>".
void ReadShaderVersion(const char* label, DWORD version, std::uint8_t majorMinor[2])
{
    // Only the low 16 bits are read: bits 8 to 15 give the major version and bits 0 to 7 the
    // minor. For example 0xFFFF0200 gives major 2 and minor 0, logged as "2.0"; the upper bits are
    // dropped.
    majorMinor[0] = std::uint8_t((version >> 8) & 0xFF);
    majorMinor[1] = std::uint8_t(version & 0xFF);
    Log(label);
    LogInt(majorMinor[0]);
    Log(".");
    LogInt(majorMinor[1]);
    Log("\n");
}

} // namespace

// Kept outside the anonymous namespace because the header declares it for other files.
void LogCapability(const char* name, bool supported)
{
    Log("  ");
    Log(name);
    Log(": ");
    Log(supported ? "supported" : "not supported");
    Log("\n");
}

Renderer::Renderer()
    : TransformDepth(0),
      ModelCount(0),
      TextureCompression(true),
      TextureCount(0),
      FullScreen(false),
      VSync(false),
      BitDepth(0),
      Width(0),
      Height(0),
      FarClip(100.0f),
      NearClip(0.1f),
      Direct3D(nullptr),
      Device(nullptr),
      BackBuffer(nullptr),
      TextureFilter(D3DTEXF_LINEAR),
      Font(nullptr),
      Window(nullptr),
      Camera(nullptr),
      ShaderLevel(0),
      DummyTexture(nullptr),
      DataPathsValid(false),
      OwnCamera(nullptr)
{
    // The registries and the bound-texture record start all null, so Release and ReleaseTexture
    // see empty slots. Caps are zeroed so that ShaderLevel stays 0 if they are never read.
    std::memset(Models, 0, sizeof Models);
    std::memset(Textures, 0, sizeof Textures);
    std::memset(BoundTextures, 0, sizeof BoundTextures);
    std::memset(&Caps, 0, sizeof Caps);
    std::memset(&DisplayMode, 0, sizeof DisplayMode);
    std::memset(&PresentParameters, 0, sizeof PresentParameters);
    AdapterDescription[0] = '\0';
    AdapterDriver[0] = '\0';
    VertexShaderVersion[0] = VertexShaderVersion[1] = 0;
    PixelShaderVersion[0] = PixelShaderVersion[1] = 0;
    Material::ResetCache();
    // Camera may later be pointed at another Orientation, but the destructor only frees OwnCamera.
    OwnCamera = new Orientation();
    Camera = OwnCamera;
    // Identity serves as both view and projection for the 2D quads and sprites. Projection stays
    // identity until Init builds the perspective.
    Identity.SetIdentity();
    Projection.SetIdentity();

    // The working folder, upper-cased, with "\": the data paths are built from it and resolved back to the
    // working folder by FindDataFile. A folder too long for the buffers gets data paths relative to the
    // working folder instead, which FindDataFile resolves the same way.
    std::string folder = FileSystem::WorkingFolder();
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    for (char& c : folder)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // For example, a working folder of "c:\game" becomes "C:\GAME\", so the texture folder is
    // "C:\GAME\TEXTURES\".
    folder += "\\";
    // The chain stops at the first field that cannot hold its text. In that case every field is
    // rebuilt by the fallback below.
    DataPathsValid = CopyWhole(BaseDirectory, sizeof BaseDirectory, folder.c_str()) &&
                     JoinWhole(TextureDirectory, sizeof TextureDirectory, folder.c_str(), "TEXTURES\\") &&
                     JoinWhole(ObjectDirectory, sizeof ObjectDirectory, folder.c_str(), "OBJECTS\\");
    if (!DataPathsValid) {
        // With an empty BaseDirectory, FindDataFile has no prefix to strip (its length is 0) and
        // hands the relative path on unchanged.
        BaseDirectory[0] = '\0';
        // The fallback texts are short enough for their fields, so DataPathsValid ends true here
        // as well.
        DataPathsValid = CopyWhole(TextureDirectory, sizeof TextureDirectory, "TEXTURES\\") &&
                         CopyWhole(ObjectDirectory, sizeof ObjectDirectory, "OBJECTS\\");
        Log("Working folder too long for the data paths: data is read relative to it\n");
    }
}

Renderer::~Renderer()
{
    // A renderer the engine has released already has nothing left to free (and logs nothing more).
    if (Device != nullptr || Direct3D != nullptr || TextureCount > 0 || ModelCount > 0 || Font != nullptr)
        Release();
    // Freed after Release, whatever Camera points at by now.
    delete OwnCamera;
}

std::string Renderer::FindDataFile(const char* path) const
{
    // An empty string means "not found"; OpenDataFile turns it into a null file.
    if (path == nullptr || !DataPathsValid)
        return std::string();
    const std::size_t baseLength = std::strlen(BaseDirectory);
    // A path built from BaseDirectory loses that prefix. For example, "C:\GAME\TEXTURES\A.BMP"
    // becomes "TEXTURES\A.BMP" before the lookup. The comparison is case-sensitive, which works
    // because the prefix is upper-cased here and the data paths are built from it.
    if (baseLength > 0 && std::strncmp(path, BaseDirectory, baseLength) == 0)
        path += baseLength;
    return FileSystem::FindFile(path);
}

std::FILE* Renderer::OpenDataFile(const char* path, const char* mode) const
{
    const std::string file = FindDataFile(path);
    // file is a named local, so its characters live until fopen returns.
    return file.empty() ? nullptr : std::fopen(file.c_str(), mode);
}

bool Renderer::Init(HWND window, Settings* settings)
{
    // Width, Height and FullScreen must be set before Init, because the back buffer is sized from
    // them. A width or height of 0 in windowed mode lets Direct3D take the window's client size.
    Window = window;
    TextureFilter = D3DTEXF_LINEAR;
    if (settings != nullptr) {
        // Without settings, the constructor's values stay: compression on, vsync off.
        settings->GetBool("TextureCompression", &TextureCompression);
        settings->GetBool("VSync", &VSync);
    }
    Log("Init Direct3D 9...");

    Direct3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (Direct3D == nullptr) {
        Log("\n  Direct3DCreate9 Error!\n");
        return false;
    }
    // The back buffer takes the desktop's current format, which a windowed device needs.
    Direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &DisplayMode);

    std::memset(&PresentParameters, 0, sizeof PresentParameters);
    PresentParameters.BackBufferWidth = UINT(Width);
    PresentParameters.BackBufferHeight = UINT(Height);
    PresentParameters.BackBufferFormat = DisplayMode.Format;
    PresentParameters.BackBufferCount = 1;
    PresentParameters.EnableAutoDepthStencil = 1;
    // 24 bits of depth and no stencil.
    PresentParameters.AutoDepthStencilFormat = D3DFMT_D24X8;
    // Left null, so Direct3D presents to the window passed to CreateDevice.
    PresentParameters.hDeviceWindow = nullptr;
    if (!FullScreen) {
        PresentParameters.Windowed = 1;
        PresentParameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
        // In a window the interval is always the default; the VSync setting only chooses between
        // waiting and presenting at once in full screen.
        PresentParameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    } else {
        PresentParameters.Windowed = 0;
        PresentParameters.SwapEffect = D3DSWAPEFFECT_FLIP;
        PresentParameters.FullScreen_RefreshRateInHz = 0;
        PresentParameters.PresentationInterval = VSync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    }

    // Only a hardware device with hardware vertex processing is tried; there is no software
    // fallback.
    HRESULT result = Direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING, &PresentParameters, &Device);
    // Only the device knows the largest back buffer it makes (on OpenGL its largest texture): a picture beyond
    // it is drawn at 800 x 600 instead, which "settings.cfg" then keeps.
    D3DCAPS9 caps = {};
    // The retry at 800 x 600 happens only when creation failed and the caps show a side beyond the
    // device's largest texture. For example, 8192 x 4608 on a device limited to 4096 x 4096 is
    // retried, while any other failure goes straight to the error below. A windowed size of 0
    // never triggers it.
    if (FAILED(result) && SUCCEEDED(Direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)) &&
        (PresentParameters.BackBufferWidth > caps.MaxTextureWidth ||
         PresentParameters.BackBufferHeight > caps.MaxTextureHeight)) {
        Log("\nWindow size ");
        LogInt(Width);
        Log("x");
        LogInt(Height);
        Log(" is larger than the graphics device can draw (");
        LogInt(static_cast<int>(caps.MaxTextureWidth));
        Log("x");
        LogInt(static_cast<int>(caps.MaxTextureHeight));
        Log("), using 800x600\n");
        // Width and Height themselves change, so callers see the size actually used.
        Width = DefaultWidth;
        Height = DefaultHeight;
        PresentParameters.BackBufferWidth = UINT(Width);
        PresentParameters.BackBufferHeight = UINT(Height);
        result = Direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                        D3DCREATE_HARDWARE_VERTEXPROCESSING, &PresentParameters, &Device);
    }
    if (FAILED(result)) {
        // Cleared so that Release and the destructor do not release a device that was never made.
        Device = nullptr;
        Log("\nDirect3D CreateDevice Error! \n");
        Log(ErrorText(result));
        Log("\n");
        return false;
    }
    // A missing render target leaves BackBuffer null, which ResetDevice and Release accept.
    if (FAILED(Device->GetRenderTarget(0, &BackBuffer)))
        BackBuffer = nullptr;
    LogDeviceCaps();
    Device->SetTransform(D3DTS_WORLD, AsD3D(Identity));
    // A 60-degree vertical field of view (pi / 3) with the aspect fixed at 1.5 whatever the back
    // buffer size, clipped between NearClip and FarClip (0.1 and 100 unless set before Init).
    D3DXMatrixPerspectiveFovLH(AsD3D(Projection), 3.14159265358979f / 3.0f, 1.5f, NearClip, FarClip);
    Device->SetTransform(D3DTS_PROJECTION, AsD3D(Projection));
    // Needs the device, so it can only run once the device exists.
    ApplyCamera();
    // Fetched through the registry, so Release frees it with the other textures and ReleaseTexture
    // clears this pointer when it goes.
    DummyTexture = GetTexture("dummy.bmp", true, true);
    Font = new ::Font(this, "font.bmp");
    // Runs last, after the dummy texture and the font have set up whatever states they need.
    SetDefaultStates();
    Log("\nDirect3D 9  Initiated!\n\n");
    return true;
}

void Renderer::LogDeviceCaps()
{
    D3DADAPTER_IDENTIFIER9 identifier;
    std::memset(&identifier, 0, sizeof identifier);
    Direct3D->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &identifier);
    // The last byte is forced to a terminator so a driver string that fills its array still ends.
    // CopyCut then copies it into the 256-byte fields, cut to fit.
    identifier.Description[sizeof identifier.Description - 1] = '\0';
    identifier.Driver[sizeof identifier.Driver - 1] = '\0';
    CopyCut(AdapterDescription, sizeof AdapterDescription, identifier.Description);
    CopyCut(AdapterDriver, sizeof AdapterDriver, identifier.Driver);
    Log("\nAdapter\n");
    Log(" Driver:      ");
    Log(AdapterDriver);
    Log("\n");
    Log(" Description: ");
    Log(AdapterDescription);
    Log("\n");
    Log("\nCurrent Device Caps: \n");

    // Caps are kept in the member for the rest of the run. On failure ShaderLevel is left as it
    // was (0 after the constructor).
    HRESULT result = Direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &Caps);
    if (FAILED(result)) {
        Log("\nDirect3D GetDeviceCaps Error! \n");
        Log(ErrorText(result));
        Log("\n");
        return;
    }
    if ((DWORD(Caps.DeviceType) & 1) == 0)
        Log(" Warnung, Keine Hardwarebeschleunigung m\xF6glich!\n");
    Log("-Max Active Lights:");
    LogInt(int(Caps.MaxActiveLights));
    Log("\n");

    Log("-Texture Caps:\n");
    LogCapability("Alpha Textures", (Caps.TextureCaps & D3DPTEXTURECAPS_ALPHA) != 0);
    LogCapability("Cubemaps", (Caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) != 0);
    LogCapability("Projected bump-environment loopkup operation",
                  (Caps.TextureCaps & D3DPTEXTURECAPS_NOPROJECTEDBUMPENV) == 0);
    Log("  Blend Stages:");
    LogInt(int(Caps.MaxTextureBlendStages));
    Log("\n");
    Log("  Texture Size:");
    LogInt(int(Caps.MaxTextureWidth));
    Log("x");
    LogInt(int(Caps.MaxTextureHeight));
    Log("\n");

    Log("-FVF Caps:\n");
    LogCapability("Strip Elements", (Caps.FVFCaps & D3DFVFCAPS_DONOTSTRIPELEMENTS) != 0);
    Log("-Misc Caps:\n");
    LogCapability("D3DTA_TEMP", (Caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) != 0);
    LogCapability("D3DTA_CONSTANT", (Caps.PrimitiveMiscCaps & D3DPMISCCAPS_PERSTAGECONSTANT) != 0);
    Log("-Raster Caps:\n");
    // The largest anisotropy is logged only when the device supports anisotropic filtering at all.
    const bool anisotropy = (Caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY) != 0;
    LogCapability("Antisotropic Filter", anisotropy);
    if (anisotropy) {
        Log("  Maximum Anisotropic Filter: ");
        LogInt(int(Caps.MaxAnisotropy));
        Log("x\n");
    }

    ReadShaderVersion("-Vertex Shader: ", Caps.VertexShaderVersion, VertexShaderVersion);
    ReadShaderVersion("-Pixel Shader: ", Caps.PixelShaderVersion, PixelShaderVersion);
    Log("-MaxVertexBlendMatrices: ");
    LogInt(int(Caps.MaxVertexBlendMatrices));
    Log("\n");

    // Pixel shader 1.0 to 1.3 gives level 1, 1.4 gives 2, 2.0 gives 3 and 3.0 gives 4. Any other
    // version, such as 0.0 or 2.1, leaves the previous value. For example, 1.4 gives ShaderLevel
    // 2.
    const int major = PixelShaderVersion[0];
    const int minor = PixelShaderVersion[1];
    if (major == 1 && minor <= 3)
        ShaderLevel = 1;
    else if (major == 1 && minor == 4)
        ShaderLevel = 2;
    else if (major == 2 && minor == 0)
        ShaderLevel = 3;
    else if (major == 3 && minor == 0)
        ShaderLevel = 4;
}

void Renderer::SetDefaultStates()
{
    if (Device == nullptr)
        return;
    // Colour and alpha are both the texture times the vertex diffuse, which is how the colour
    // argument of the quad functions tints and fades them.
    Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    Device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Lighting is off, so the diffuse colour in each vertex is used as is.
    Device->SetRenderState(D3DRS_LIGHTING, 0);
}

void Renderer::ApplyCamera()
{
    // Makes the camera axes unit-length and perpendicular before they become the view matrix.
    Camera->Orthonormalize();
    Matrix view;
    Camera->GetViewMatrix(&view);
    Device->SetTransform(D3DTS_VIEW, AsD3D(view));
}

void Renderer::PushTransform(D3DTRANSFORMSTATETYPE state)
{
    // The stack stores matrices only, not which state each came from. Pushes and pops must
    // therefore pair in reverse order with the same state.
    if (TransformDepth >= MaxTransforms)
        return;
    Device->GetTransform(state, AsD3D(TransformStack[TransformDepth]));
    ++TransformDepth;
}

void Renderer::PopTransform(D3DTRANSFORMSTATETYPE state)
{
    if (TransformDepth <= 0)
        return;
    --TransformDepth;
    Device->SetTransform(state, AsD3D(TransformStack[TransformDepth]));
}

void Renderer::TranslateView(float x, float y, float z, D3DTRANSFORMSTATETYPE)
{
    D3DXMATRIX translation;
    D3DXMatrixTranslation(&translation, x, y, z);
    Device->MultiplyTransform(D3DTS_VIEW, &translation);
}

void Renderer::Present(const RECT* destination)
{
    if (Device == nullptr)
        return;
    // The frame is presented to Window, onto destination or the whole client area when it is null.
    if (SUCCEEDED(Device->Present(nullptr, destination, Window, nullptr)))
        return;
    // Only a device that reports it can be reset is reset. A device that is still lost is left
    // alone, and a later Present tries again.
    if (Device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET)
        ResetDevice();
}

void Renderer::ResetDevice()
{
    if (Device == nullptr)
        return;
    Log("\n RESET Direct 3D!!!! \n");
    // The back buffer surface is released before Reset, which cannot succeed while references to
    // the old buffers remain.
    SafeRelease(BackBuffer);
    // The desktop format is read again in case it changed while the device was lost.
    if (Direct3D != nullptr && SUCCEEDED(Direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &DisplayMode)))
        PresentParameters.BackBufferFormat = DisplayMode.Format;
    // The device lets go of the textures bound to it, so that render targets still bound to a stage are
    // really freed before Reset.
    for (int stage = 0; stage < TextureStages; ++stage)
        Device->SetTexture(DWORD(stage), nullptr);
    // Every registered texture gives up its device objects before Reset.
    for (int i = 0; i < TextureCount; ++i)
        Textures[i]->ReleaseDeviceObjects();

    HRESULT result = Device->Reset(&PresentParameters);
    if (FAILED(result)) {
        Log("Reset call failed! ");
        Log(ErrorText(result));
        Log("\n");
        HRESULT level = Device->TestCooperativeLevel();
        if (FAILED(level)) {
            Log("TestCooperativeLevel:");
            Log(ErrorText(level));
            Log("\n");
        }
    }
    // Fetched again even when Reset failed; on failure it stays null.
    if (FAILED(Device->GetRenderTarget(0, &BackBuffer)))
        BackBuffer = nullptr;
    Material::ResetCache();
    SetDefaultStates();

    // Textures come back from their kept pixels; one that never loaded has none and stays the dummy.
    for (int i = 0; i < TextureCount; ++i) {
        Texture* texture = Textures[i];
        if (texture->IsRenderTarget) {
            texture->CreateRenderTarget();
        } else if (texture->Pixels != nullptr) {
            // Mipmaps are regenerated only for file textures, and only when both creating and
            // uploading succeed.
            if (texture->Create(D3DFORMAT(0)) && texture->Upload() && texture->FromFile) {
                texture->DeviceTexture->SetAutoGenFilterType(D3DTEXF_LINEAR);
                texture->DeviceTexture->GenerateMipSubLevels();
            }
        }
    }
    // The record of bound textures is emptied to match the stages cleared before Reset.
    std::memset(BoundTextures, 0, sizeof BoundTextures);
}

void Renderer::Release()
{
    Log("Releasing Direct3D\n");
    Log(" - Releasing 3D-Meshs:\n");
    // Everything made on the device goes first, then the device, then Direct3D. A second call
    // finds the counts at 0 and the pointers null.
    for (int i = 0; i < ModelCount; ++i) {
        delete Models[i];
        Models[i] = nullptr;
    }
    ModelCount = 0;
    delete Font;
    Font = nullptr;
    for (int i = 0; i < TextureCount; ++i) {
        delete Textures[i];
        Textures[i] = nullptr;
    }
    TextureCount = 0;
    // The dummy was one of the textures just deleted.
    DummyTexture = nullptr;
    std::memset(BoundTextures, 0, sizeof BoundTextures);
    SafeRelease(BackBuffer);
    SafeRelease(Device);
    SafeRelease(Direct3D);
}

const char* Renderer::ErrorText(HRESULT code)
{
    for (const ErrorEntry& entry : kErrors)
        if (entry.Code == code)
            return entry.Text;
    return "Unkown Error";
}

Texture* Renderer::GetTexture(const char* name, bool allowCompression, bool fromFile)
{
    if (name == nullptr)
        name = "";
    // Only file textures are matched, so textures made elsewhere never come back from here. For
    // example, "Wall.BMP" finds a registered "wall.bmp". The search is linear over the registry.
    for (int i = 0; i < TextureCount; ++i)
        if (Textures[i]->FromFile && ::strcasecmp(Textures[i]->Name, name) == 0)
            return Textures[i];

    Texture* texture = new Texture(this);
    if (TextureCount < MaxTextures) {
        Textures[TextureCount++] = texture;
    } else {
        // The caller owns a texture the full registry cannot hold (ReleaseTexture still frees it).
        Log("Texture registry full: ");
        Log(name);
        Log("\n");
    }
    // Naming, loading and binding happen after registration, so a texture whose file is missing is
    // still registered and returned. The new texture is left bound to stage 0.
    texture->SetName(name, allowCompression, fromFile);
    texture->Load();
    texture->Bind(0);
    Material::ResetCache();
    return texture;
}

void Renderer::AddTexture(Texture* texture)
{
    if (texture == nullptr)
        return;
    for (int i = 0; i < TextureCount; ++i)
        if (Textures[i]->FromFile && ::strcasecmp(Textures[i]->Name, texture->Name) == 0)
            return;
    if (TextureCount >= MaxTextures) {
        Log("Texture registry full: ");
        Log(texture->Name);
        Log("\n");
        return;
    }
    Textures[TextureCount++] = texture;
}

void Renderer::ReleaseTexture(Texture* texture)
{
    Material::ResetCache();
    if (texture == nullptr)
        return;
    // After a swap, i does not move on, so the entry moved in from the end is checked too and
    // every occurrence goes. Order is not kept: removing A from [A, B, C] leaves [C, B].
    for (int i = 0; i < TextureCount;) {
        if (Textures[i] == texture) {
            Textures[i] = Textures[TextureCount - 1];
            Textures[TextureCount - 1] = nullptr;
            --TextureCount;
        } else {
            ++i;
        }
    }
    // Stage records are cleared so that a later texture allocated at the same address is not taken
    // as already bound.
    for (Texture*& bound : BoundTextures)
        if (bound == texture)
            bound = nullptr;
    if (texture == DummyTexture)
        DummyTexture = nullptr;
    texture->ReleaseDeviceObjects();
    delete texture;
}

ModelInstance* Renderer::GetModel(const char* name, float scale)
{
    // Large enough for ObjectDirectory plus 1024 characters of name; snprintf cuts anything
    // longer.
    char path[sizeof ObjectDirectory + 1024];
    const int written = std::snprintf(path, sizeof path, "%s%s", ObjectDirectory, name != nullptr ? name : "");
    // written is the full length snprintf wanted, so a cut path is caught here too. The path must
    // leave room for the terminator in the model's Path field.
    if (written < 0 || std::size_t(written) >= sizeof Models[0]->Path) {
        // A path the model cannot keep names no file: an empty model, not registered.
        Log("Error while loading Object ");
        Log(name != nullptr ? name : "");
        Log("\n");
        return nullptr;
    }
    // Looked up by full path in any letter case. A registered model is not loaded again; each call
    // gets a new instance at its own scale.
    for (int i = 0; i < ModelCount; ++i)
        if (::strcasecmp(Models[i]->Path, path) == 0)
            return Models[i]->CreateInstance(scale);

    Model* model = new Model(this);
    if (ModelCount < MaxModels) {
        Models[ModelCount++] = model;
    } else {
        Log("Model registry full: ");
        Log(path);
        Log("\n");
    }
    model->Load(path);
    model->UpdatePose(nullptr);
    model->ComputeNormals();
    // A model the full registry cannot hold stays alive for its instances and is never freed.
    return model->CreateInstance(scale);
}

void Renderer::Draw2DQuad(float left, float top, float right, float bottom, Texture* texture, std::uint32_t colour)
{
    // Clamping keeps texels from the opposite edge out of the quad's border. Wrap is set again at
    // the end.
    SetTextureAddressing(Device, 0, D3DTADDRESS_CLAMP);
    // The view is saved on the stack, but the projection is not: it is rebuilt afterwards from
    // Projection, so a projection set by anyone else is replaced.
    PushTransform(D3DTS_VIEW);
    Device->SetTransform(D3DTS_VIEW, AsD3D(Identity));
    Device->SetTransform(D3DTS_PROJECTION, AsD3D(Identity));

    // With identity view and projection, the coordinates are clip space: x and y run from -1 to 1
    // with y upward, so (-1, 1, 1, -1) covers the whole picture. The fan runs top-left,
    // bottom-left, bottom-right, top-right, with v = 0 on the top edge.
    const QuadVertex vertices[4] = {
        {left, top, 1.0f, colour, 0.0f, 0.0f},
        {left, bottom, 1.0f, colour, 0.0f, 1.0f},
        {right, bottom, 1.0f, colour, 1.0f, 1.0f},
        {right, top, 1.0f, colour, 1.0f, 0.0f},
    };
    if (texture != nullptr)
        texture->Bind(0);
    // No culling, so mirrored coordinates (right < left) still draw. Depth is ignored, so the quad
    // lies over the 3D scene.
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // Each quad opens and closes its own scene, so these calls must not come from inside another
    // BeginScene.
    Device->BeginScene();
    Device->SetFVF(kQuadFvf);
    Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(QuadVertex));
    Device->EndScene();

    PopTransform(D3DTS_VIEW);
    Device->SetTransform(D3DTS_PROJECTION, AsD3D(Projection));
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Culling, depth and addressing return to counter-clockwise culling, depth on and wrap, which
    // other drawing is assumed to use.
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    SetTextureAddressing(Device, 0, D3DTADDRESS_WRAP);
}

void Renderer::DrawSprite2D(float x, float y, float size, Texture* texture, std::uint32_t colour, float angle)
{
    // Saved in a local rather than on the transform stack, so this call leaves TransformDepth
    // alone.
    Matrix savedView;
    Device->GetTransform(D3DTS_VIEW, AsD3D(savedView));
    Device->SetTransform(D3DTS_VIEW, AsD3D(Identity));
    Device->SetTransform(D3DTS_PROJECTION, AsD3D(Identity));

    Matrix rotation;
    // The up and right half-axes are turned by angle about the screen normal before the corners
    // are built from them.
    rotation.SetRotation(Vector(0.0f, 0.0f, 1.0f), angle);
    Vector u(0.0f, size, 0.0f);
    Vector r(size, 0.0f, 0.0f);
    u.Transform(&rotation);
    r.Transform(&rotation);
    // The vertical offsets are stretched by 4/3 so the sprite looks square on a 4:3 picture. For
    // example, on 800 x 600 with size 0.1, the half-width is 0.1 x 400 = 40 pixels and the
    // half-height 0.133 x 300 = 40 pixels.
    const float k = 4.0f / 3.0f;
    const QuadVertex vertices[4] = {
        {x + u.x - r.x, y + (u.y - r.y) * k, 1.0f, colour, 0.0f, 0.0f},
        {x - u.x - r.x, y + (-u.y - r.y) * k, 1.0f, colour, 0.0f, 1.0f},
        {x - u.x + r.x, y + (-u.y + r.y) * k, 1.0f, colour, 1.0f, 1.0f},
        {x + u.x + r.x, y + (u.y + r.y) * k, 1.0f, colour, 1.0f, 0.0f},
    };
    if (texture != nullptr)
        texture->Bind(0);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    Device->BeginScene();
    Device->SetFVF(kQuadFvf);
    Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(QuadVertex));
    Device->EndScene();

    Device->SetTransform(D3DTS_VIEW, AsD3D(savedView));
    Device->SetTransform(D3DTS_PROJECTION, AsD3D(Projection));
    Device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
}

void Renderer::DrawBillboard(Vector position, float size, Texture* texture, std::uint32_t colour, D3DBLEND source,
                             D3DBLEND destination, float roll)
{
    // along is the distance in front of the camera along its forward axis. A billboard behind the
    // camera or beyond FarClip is skipped; for example, with the camera at the origin looking down
    // +z and FarClip 100, a position at z = 150 draws nothing. The negated test also skips a NaN
    // distance.
    Vector d(position.x - Camera->position.x, position.y - Camera->position.y, position.z - Camera->position.z);
    const float along = d.Dot(Camera->forward);
    if (!(along >= 0.0f && along <= FarClip))
        return;
    // Blending is set only once the billboard passes the range test. Afterwards alpha blending is
    // switched off again, but the source and destination factors are left as set here.
    Device->SetRenderState(D3DRS_SRCBLEND, source);
    Device->SetRenderState(D3DRS_DESTBLEND, destination);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);

    // The camera's up and right axes scaled by size, so the quad is 2 x size across and always
    // faces the camera.
    Vector u(Camera->up.x * size, Camera->up.y * size, Camera->up.z * size);
    Vector r(Camera->right.x * size, Camera->right.y * size, Camera->right.z * size);
    // Roll turns both axes about the view direction; it is skipped at 0, which needs no matrix.
    if (roll != 0.0f) {
        Matrix rotation;
        rotation.SetRotation(Camera->forward, roll);
        u.Transform(&rotation);
        r.Transform(&rotation);
    }
    if (texture != nullptr)
        texture->Bind(0);
    const float px = position.x, py = position.y, pz = position.z;
    // v runs from -1 on the top edge to 0 on the bottom, which under wrap addressing covers the
    // texture exactly once.
    const QuadVertex vertices[4] = {
        {px + u.x - r.x, py + u.y - r.y, pz + u.z - r.z, colour, 0.0f, -1.0f},
        {px + u.x + r.x, py + u.y + r.y, pz + u.z + r.z, colour, 1.0f, -1.0f},
        {px - u.x + r.x, py - u.y + r.y, pz - u.z + r.z, colour, 1.0f, 0.0f},
        {px - u.x - r.x, py - u.y - r.y, pz - u.z - r.z, colour, 0.0f, 0.0f},
    };
    Device->SetFVF(kQuadFvf);
    // Depth writes are off so overlapping transparent billboards do not cut each other, while the
    // depth test still hides them behind solid geometry.
    Device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    Device->BeginScene();
    Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices, sizeof(QuadVertex));
    Device->EndScene();
    Device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}
