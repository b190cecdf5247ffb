// The OpenGL graphics device: render states, texture stages, samplers, lights, transforms, vertex formats,
// draws from memory, clears, render targets and shaders, each given to OpenGL at draw time when changed.
#include "platform/gl/GlDevice.h"

#include "platform/gl/GlContext.h"
#include "platform/gl/GlRenderTarget.h"
#include "platform/gl/GlShader.h"
#include "platform/gl/GlTexture.h"
#include "platform/gl/GlTranslate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// The most lights ever handed to OpenGL. CapsFor reports at most this many, and ApplyLighting
// sizes its slot list by it, so a driver offering more still gets eight.
constexpr int MaxFixedLights = 8;

// Compares the matrices byte by byte, so 0.0 and -0.0 count as different. A false difference only
// costs a redundant upload to OpenGL, never a missed one.
bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b)
{
    return std::memcmp(&a, &b, sizeof(D3DMATRIX)) == 0;
}

// Any primitive type without a case of its own, D3DPT_TRIANGLELIST included, is drawn as separate
// triangles.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type)
{
    switch (type)
    {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    case D3DPT_TRIANGLELIST:
    default: return GL_TRIANGLES;
    }
}

// Copies a Direct3D colour into the r, g, b, a float order glLightfv takes.
void SetColour(GLenum light, GLenum name, const D3DCOLORVALUE& c)
{
    const float v[4] = {c.r, c.g, c.b, c.a};
    glLightfv(light, name, v);
}

// The material is always given to both faces, so culling or two-sided drawing never leaves one
// face with stale colours.
void SetMaterialColour(GLenum name, const D3DCOLORVALUE& c)
{
    const float v[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(GL_FRONT_AND_BACK, name, v);
}

// Client array bits of Applied::ClientArrays.
constexpr int ArrayVertex = 1 << 0;
// Each bit mirrors whether the matching client array is enabled in OpenGL. SetClientArray keeps
// the bit and the real state in step.
constexpr int ArrayNormal = 1 << 1;
constexpr int ArrayColour = 1 << 2;
// The bit of texture unit n is ArrayTexture0 << n. For example, unit 2 is 1 << 5.
constexpr int ArrayTexture0 = 1 << 3;  // and the next seven bits for units 1..7

// Draws gathered into one: at most this many vertices each, strides up to this size, and the buffer size.
constexpr UINT GatherMaxVertices = 64;
// Only short, narrow draws are gathered. The buffer is never grown, so a batch ends when the next
// draw would not fit. For example, a 64-vertex fan gives 62 triangles. At stride 64 that is 186 *
// 64 = 11904 bytes, so 22 such fans fit in 262144 bytes before a flush.
constexpr UINT GatherMaxStride = 64;
constexpr std::size_t GatherBytes = 256 * 1024;

// Calls OpenGL only when the wanted state differs from the remembered bit, then flips that bit
// with XOR. Example: *enabled = 0b101, bit = ArrayNormal (0b10), on = true: the normal array is
// enabled and *enabled becomes 0b111.
void SetClientArray(int* enabled, int bit, bool on, GLenum array)
{
    if (((*enabled & bit) != 0) == on)
        return;
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
    *enabled ^= bit;
}
}

// ---------------------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------------------

void GlDevice::ApplyLimits(const GlFeatureLimits& limits, GlApi* api)
{
    // Limits can only turn features off or lower the texture size, never raise what the driver
    // offers. Example: the driver has 16384 and the limit is 4096, giving 4096. A limit of 32768
    // leaves 16384, and a limit of 0 or below leaves it untouched. This must run before CapsFor,
    // which reads these flags.
    if (limits.NoClipControl)
        api->HasClipControl = false;
    if (limits.NoBgraArrays)
        api->HasVertexArrayBgra = false;
    if (limits.NoS3tc)
        api->HasS3tc = false;
    if (limits.NoPrograms)
        api->HasVertexProgram = api->HasFragmentProgram = false;
    if (limits.KeepDxt5)
        api->DecodeDxt5 = false;
    if (limits.MaxTextureSize > 0)
        api->MaxTextureSize = std::min(api->MaxTextureSize, limits.MaxTextureSize);
}

D3DCAPS9 GlDevice::CapsFor(const GlApi& api)
{
    // Builds the capabilities the caller sees from the flags and limits of the API. Everything it
    // does not set stays zero.
    D3DCAPS9 caps = {};
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.AdapterOrdinal = 0;
    caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
    caps.RasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE;
    // Anisotropy is reported only when the driver can filter with more than one sample.
    if (api.HasAnisotropy && api.MaxAnisotropy > 1)
        caps.RasterCaps |= D3DPRASTERCAPS_ANISOTROPY;
    caps.TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_CUBEMAP |
                       D3DPTEXTURECAPS_NOPROJECTEDBUMPENV;
    caps.FVFCaps = 8;
    // A negative driver value is reported as 0 rather than as a huge unsigned size.
    caps.MaxTextureWidth = caps.MaxTextureHeight = DWORD(std::max(api.MaxTextureSize, 0));
    caps.MaxAnisotropy = DWORD(std::max(api.MaxAnisotropy, 1));
    // Example: 4 units give 4 stages. A driver reporting 0 still gets 1, and more units than
    // TextureStageCount are cut to TextureStageCount.
    const DWORD units = DWORD(std::clamp(api.MaxTextureUnits, 1, int(TextureStageCount)));
    caps.MaxTextureBlendStages = units;
    caps.MaxSimultaneousTextures = units;
    caps.MaxActiveLights = DWORD(std::clamp(api.MaxLights, 0, MaxFixedLights));
    caps.MaxVertexBlendMatrices = 0;
    caps.MaxPrimitiveCount = 0xFFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.NumSimultaneousRTs = 1;
    // Shader model 2.0 is claimed only when both program kinds are there. With either one missing,
    // no shaders are reported at all.
    const bool shaders = api.HasVertexProgram && api.HasFragmentProgram;
    caps.VertexShaderVersion = shaders ? D3DVS_VERSION(2, 0) : D3DVS_VERSION(0, 0);
    caps.PixelShaderVersion = shaders ? D3DPS_VERSION(2, 0) : D3DPS_VERSION(0, 0);
    // The constant count is the smaller of the driver's vertex environment parameters and the
    // device's own register array, and it is 0 without shaders.
    caps.MaxVertexShaderConst = shaders ? DWORD(std::min<int>(api.MaxVertexProgramEnv, VertexShaderConstantCount)) : 0;
    return caps;
}

// Order matters here. The context is made and made current first. Limits are then applied before
// anything reads the flags. The back buffer size is settled next, and it must be known before the
// device (and its off-screen back buffer) is built. Failures before construction free the context
// through the unique_ptr. After construction they go through Release.
GlDevice* GlDevice::Create(SDL_Window* window, const D3DPRESENT_PARAMETERS& parameters, std::string* failure,
                           const GlFeatureLimits& limits)
{
    auto context = std::make_unique<GlContext>();
    if (!context->Create(window))
    {
        if (failure)
            *failure = context->FailureText();
        return nullptr;
    }
    ApplyLimits(limits, &context->EditableApi());
    D3DPRESENT_PARAMETERS adjusted = parameters;
    // A zero width or height means the window's drawable size, and each is at least 1. For
    // example, a 0 x 0 drawable gives a 1 x 1 back buffer.
    if (adjusted.BackBufferWidth == 0 || adjusted.BackBufferHeight == 0)
    {
        int w = 0, h = 0;
        context->DrawableSize(&w, &h);
        adjusted.BackBufferWidth = UINT(std::max(w, 1));
        adjusted.BackBufferHeight = UINT(std::max(h, 1));
    }
    // An unknown format falls back to 32-bit colour without alpha.
    if (adjusted.BackBufferFormat == D3DFMT_UNKNOWN)
        adjusted.BackBufferFormat = D3DFMT_X8R8G8B8;
    // The back buffer is an OpenGL render target, so it cannot exceed the texture size limit.
    // Example: with a limit of 8192, a 10000-pixel-wide window fails here.
    if (int(adjusted.BackBufferWidth) > context->Api().MaxTextureSize ||
        int(adjusted.BackBufferHeight) > context->Api().MaxTextureSize)
    {
        if (failure)
            *failure = "the back buffer is larger than the largest OpenGL texture";
        return nullptr;
    }
    const D3DCAPS9 caps = CapsFor(context->Api());
    GlDevice* device = new GlDevice(std::move(context), caps, adjusted);
    // The constructor makes the back buffer, but it cannot return the result, so the result is
    // checked here.
    if (!device->BackTarget->IsCreated())
    {
        if (failure)
            *failure = "OpenGL could not make the off-screen back buffer";
        // Release rather than delete, since the device is reference counted like the other objects
        // it hands out.
        device->Release();
        return nullptr;
    }
    return device;
}

// Runs with the context that Create made current, so these OpenGL calls reach the right context.
// It sets the fixed global state once; everything else is given lazily at draw time.
GlDevice::GlDevice(std::unique_ptr<GlContext> context, const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters)
    : DeviceState(caps, parameters), Gl(std::move(context)), BackTarget(std::make_unique<GlRenderTarget>())
{
    const GlApi& api = Gl->Api();
    // With clip control, OpenGL takes depth 0..1 as Direct3D does. ApplyTransforms and
    // ApplyPrograms pass HasClipControl to the projection fixup so that it matches.
    if (api.HasClipControl)
        api.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glDisable(GL_DITHER);
    glHint(GL_FOG_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Specular light is added after texturing, as Direct3D does, instead of being modulated by the
    // texture.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Pairs with the cull mapping in ApplyRasterStates, which assumes counter-clockwise front
    // faces.
    glFrontFace(GL_CCW);

    // A 1 x 1 opaque white texture. ApplyTextures binds it on enabled fixed-function stages that
    // have no texture of their own, so sampling those stages gives white.
    glGenTextures(1, &WhiteTexture);
    glBindTexture(GL_TEXTURE_2D, WhiteTexture);
    const DWORD white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // A single level with nearest filtering makes the texture complete, so OpenGL samples it
    // instead of treating the unit as untextured.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindTexture(GL_TEXTURE_2D, 0);

    // Sized once here. Gather flushes instead of growing, so the pointers SetupArrays hands to
    // OpenGL stay valid for a whole batch.
    Gathered.Bytes.resize(GatherBytes);
    // Order: the back buffer first, then the swap interval, then InvalidateApplied. That last step
    // empties the state cache and puts the client arrays and texture units into the state the
    // cache now assumes.
    MakeBackBuffer();
    ApplyPresentInterval();
    InvalidateApplied();
}

// Texture and shader objects still alive free their OpenGL names here. The device's own back
// buffer and white texture are freed after them.
GlDevice::~GlDevice()
{
    // What is still gathered is not drawn: the picture goes with the device.
    Gathered.Vertices = 0;
    // Resources that outlive the device free their OpenGL objects now, while the context exists (when the
    // window has gone already, the objects go with the context).
    for (GraphicsResource* resource : std::vector<GraphicsResource*>(Resources()))
    {
        // The loop walks a copy of the resource list. Only textures and the two shader kinds hold
        // OpenGL objects; other resources are skipped.
        if (GlTexture* texture = dynamic_cast<GlTexture*>(resource))
            texture->ReleaseGl();
        else if (GlVertexShader* vertex = dynamic_cast<GlVertexShader*>(resource))
            vertex->ReleaseGl();
        else if (GlPixelShader* pixel = dynamic_cast<GlPixelShader*>(resource))
            pixel->ReleaseGl();
    }
    // When the context cannot be made current (its window has gone), the back buffer is abandoned
    // instead of deleted, and the white texture is left to go with the context.
    if (Gl->MakeCurrent())
    {
        BackTarget->Release();
        if (WhiteTexture)
            glDeleteTextures(1, &WhiteTexture);
    }
    else
        BackTarget->Abandon();
    // Zeroed either way, so nothing later tries to delete the name again.
    WhiteTexture = 0;
}

// Returns the oldest pending error and drains the rest, so the next call starts clean. Without a
// current context it returns 0, which equals GL_NO_ERROR.
unsigned GlDevice::TakeGlError()
{
    if (!MakeCurrent())
        return 0;
    const GLenum first = glGetError();
    while (first != GL_NO_ERROR && glGetError() != GL_NO_ERROR)
    {
    }
    return first;
}

// This is the device's own MakeCurrent. Unlike GlContext::MakeCurrent it also runs BeforeChange,
// as every OpenGL state change below does.
bool GlDevice::MakeCurrent()
{
    if (!Gl || !Gl->MakeCurrent())
        return false;
    BeforeChange();
    return true;
}

// Switching gathering off goes through MakeCurrent, and so through BeforeChange, while GatherOn
// still holds its old value.
void GlDevice::SetGathering(bool on)
{
    if (!on)
        MakeCurrent();
    GatherOn = on;
}

// With Valid false, the next draw gives every cached state again. Framebuffer 0 makes BindTarget
// bind the target's framebuffer again even when the cache is trusted.
void GlDevice::ForgetBindings()
{
    Was.Valid = false;
    Was.Framebuffer = 0;
}

const GlApi& GlDevice::Api() const
{
    return Gl->Api();
}

// Compiles the text only to find out whether the driver accepts it, then deletes the program. When
// the context cannot be made current, *why gets an empty reason.
bool GlDevice::CheckProgramText(bool pixel, const std::string& text, std::string* why)
{
    std::string reason;
    GLuint name = 0;
    if (!MakeCurrent() ||
        !CompileArbProgram(Gl->Api(), pixel ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB, text, &name, &reason))
    {
        if (why)
            *why = reason;
        return false;
    }
    Gl->Api().DeleteProgramsARB(1, &name);
    return true;
}

// Reads the window as Present would show it, top row first, in BGRA words. It returns false
// without a current context or with a zero-sized drawable.
bool GlDevice::ReadWindow(std::vector<DWORD>* pixels, int* width, int* height)
{
    if (!pixels || !MakeCurrent())
        return false;
    int w = 0, h = 0;
    Gl->DrawableSize(&w, &h);
    if (w <= 0 || h <= 0)
        return false;
    // The same copy Present makes, into the window's back buffer, read before anything is swapped (what a
    // front buffer holds after a swap is up to the window system).
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // ~0u marks the cached mask as unknown, so the next draw gives the device's own colour mask
    // again unless the state itself holds ~0u.
    Was.Render[D3DRS_COLORWRITEENABLE] = ~0u;
    BackTarget->BlitToWindow(0, 0, w, h, h);
    // Errors left by the blit or earlier calls are drained, so the final check reports only the
    // read.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    std::vector<DWORD> rows(size_t(w) * size_t(h));
    // Reads from the default framebuffer's back buffer, then restores the framebuffer the cache
    // says is bound. That keeps BindTarget's record true.
    Gl->Api().BindFramebuffer(GL_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    Gl->Api().BindFramebuffer(GL_FRAMEBUFFER, Was.Framebuffer);
    // The window's row 0 is its bottom: turn it round so the top row comes first.
    pixels->resize(rows.size());
    // Example with h = 3: output row 0 takes read row 2, and output row 2 takes read row 0.
    for (int y = 0; y < h; ++y)
        std::memcpy(&(*pixels)[size_t(y) * size_t(w)], &rows[size_t(h - 1 - y) * size_t(w)], size_t(w) * sizeof(DWORD));
    if (width)
        *width = w;
    if (height)
        *height = h;
    return glGetError() == GL_NO_ERROR;
}

// Always frees and remakes the target, so it also serves Reset after a size or format change. The
// last argument is true for every format but D3DFMT_X8R8G8B8.
bool GlDevice::MakeBackBuffer()
{
    BackTarget->Release();
    return BackTarget->Create(Gl->Api(), int(Parameters.BackBufferWidth), int(Parameters.BackBufferHeight), 0,
                              Parameters.BackBufferFormat != D3DFMT_X8R8G8B8);
}

void GlDevice::ApplyPresentInterval()
{
    // Only D3DPRESENT_INTERVAL_IMMEDIATE gives 0. Every other interval, the default included,
    // waits for one retrace.
    Interval = Parameters.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
    // A driver that cannot change the interval keeps its own; that is not an error. Where it then shows
    // every swap at once, the pacer waits for the refresh in its place.
    IntervalTaken = Gl->SetSwapInterval(Interval);
    Pacing.Configure(Interval, IntervalTaken, Gl->RefreshRate());
}

// Forgets every remembered state and marks all shader constants dirty, from 0 up to the register
// count. The next draw then gives everything again. Used after construction and after Reset.
void GlDevice::InvalidateApplied()
{
    Was = Applied();
    VertexConstantsDirtyLow = 0;
    VertexConstantsDirtyHigh = VertexShaderConstantCount;
    PixelConstantsDirtyLow = 0;
    PixelConstantsDirtyHigh = PixelShaderConstantCount;
    // Start from a known client-array and texture-unit state.
    const GlApi& api = Gl->Api();
    // The client arrays are disabled here, so OpenGL's state agrees with the fresh cache, whose
    // array bits SetClientArray compares against.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    // Only units both the driver and the device have are touched. Units beyond TextureStageCount
    // are never used.
    const int units = std::min<int>(api.MaxTextureUnits, TextureStageCount);
    for (int unit = 0; unit < units; ++unit)
    {
        api.ClientActiveTexture(GL_TEXTURE0 + unit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        api.ActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Unit 0 is left active for both client and server state. Code that sets up unit 0 without
    // selecting it relies on this.
    api.ClientActiveTexture(GL_TEXTURE0);
    api.ActiveTexture(GL_TEXTURE0);
    if (api.HasVertexProgram)
        glDisable(GL_VERTEX_PROGRAM_ARB);
    if (api.HasFragmentProgram)
        glDisable(GL_FRAGMENT_PROGRAM_ARB);
}

// ---------------------------------------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------------------------------------

GraphicsTexture* GlDevice::NewTexture(const D3DSURFACE_DESC& desc)
{
    // Texture creation needs the context current. A texture that failed to build is released at
    // once and the caller gets null.
    if (!MakeCurrent())
        return nullptr;
    GlTexture* texture = new GlTexture(this, Gl->Api(), desc);
    if (!texture->IsValid())
    {
        texture->Release();
        return nullptr;
    }
    return texture;
}

// Shared by both shader kinds. The pointer to member picks the flag that says whether the driver
// has that program kind. ShaderCompileFailed is set only when the driver lacks the kind or refuses
// the program, not when the context is unusable. The Create methods read it to choose their error.
template <class Program>
Program* GlDevice::NewProgram(bool GlApi::*supported, const char* missing, const DWORD* tokens, std::size_t count)
{
    ShaderCompileFailed = false;
    if (!MakeCurrent())
        return nullptr;
    if (!(Gl->Api().*supported))
    {
        LastShaderFailure = missing;
        ShaderCompileFailed = true;
        return nullptr;
    }
    Program* shader = new Program(this, Gl->Api(), tokens, count);
    if (!shader->IsValid())
    {
        LastShaderFailure = shader->Failure();
        ShaderCompileFailed = true;
        shader->Release();
        return nullptr;
    }
    // Cleared on success, so LastShaderFailure always describes the latest attempt.
    LastShaderFailure.clear();
    return shader;
}

VertexShader* GlDevice::NewVertexShader(const DWORD* tokens, std::size_t count)
{
    // Zeroing the cached name makes the next draw that uses a program enable and bind it again,
    // whatever the new shader's name is.
    GlVertexShader* shader =
        NewProgram<GlVertexShader>(&GlApi::HasVertexProgram, "the driver has no ARB vertex programs", tokens, count);
    if (shader != nullptr)
        Was.VertexProgramName = 0;
    return shader;
}

PixelShader* GlDevice::NewPixelShader(const DWORD* tokens, std::size_t count)
{
    // Zeroing the cached fragment name below works the same way for fragment programs.
    GlPixelShader* shader = NewProgram<GlPixelShader>(&GlApi::HasFragmentProgram,
                                                      "the driver has no ARB fragment programs", tokens, count);
    if (shader != nullptr)
        Was.FragmentProgramName = 0;
    return shader;
}

// The flag is cleared before the base call, so only a failure inside this call's NewVertexShader
// turns into D3DERR_INVALIDCALL. Other failures keep the base class's result.
HRESULT GlDevice::CreateVertexShader(const DWORD* tokens, VertexShader** shader)
{
    ShaderCompileFailed = false;
    const HRESULT result = DeviceState::CreateVertexShader(tokens, shader);
    // A program the driver refuses is a shader this device cannot run, not a lack of memory.
    if (FAILED(result) && ShaderCompileFailed)
        return D3DERR_INVALIDCALL;
    return result;
}

HRESULT GlDevice::CreatePixelShader(const DWORD* tokens, PixelShader** shader)
{
    ShaderCompileFailed = false;
    const HRESULT result = DeviceState::CreatePixelShader(tokens, shader);
    if (FAILED(result) && ShaderCompileFailed)
        return D3DERR_INVALIDCALL;
    return result;
}

HRESULT GlDevice::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT registerCount)
{
    const HRESULT result = DeviceState::SetVertexShaderConstantF(startRegister, data, registerCount);
    if (FAILED(result))
        return result;
    VertexConstantsDirtyLow = std::min(VertexConstantsDirtyLow, startRegister);
    VertexConstantsDirtyHigh = std::max(VertexConstantsDirtyHigh, startRegister + registerCount);
    return result;
}

// Same widening as the vertex constants, kept separately for the fragment program's environment.
HRESULT GlDevice::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT registerCount)
{
    const HRESULT result = DeviceState::SetPixelShaderConstantF(startRegister, data, registerCount);
    if (FAILED(result))
        return result;
    PixelConstantsDirtyLow = std::min(PixelConstantsDirtyLow, startRegister);
    PixelConstantsDirtyHigh = std::max(PixelConstantsDirtyHigh, startRegister + registerCount);
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------------------------------------

HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    // Fills in a zero size and an unknown format as Create does. A null pointer is handed on
    // unchanged for the base class to judge.
    D3DPRESENT_PARAMETERS adjusted;
    if (parameters)
    {
        adjusted = *parameters;
        if (adjusted.BackBufferWidth == 0 || adjusted.BackBufferHeight == 0)
        {
            int w = 0, h = 0;
            Gl->DrawableSize(&w, &h);
            adjusted.BackBufferWidth = UINT(std::max(w, 1));
            adjusted.BackBufferHeight = UINT(std::max(h, 1));
        }
        if (adjusted.BackBufferFormat == D3DFMT_UNKNOWN)
            adjusted.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters = &adjusted;
    }
    const HRESULT result = DeviceState::Reset(parameters);
    if (FAILED(result))
        return result;
    // The base state has already been reset. A back buffer that cannot be remade, or a lost
    // context, reports the device as lost.
    if (!MakeCurrent() || !MakeBackBuffer())
        return D3DERR_DEVICELOST;
    ApplyPresentInterval();
    // Reset leaves OpenGL's state unknown to the cache, so everything is given again on the next
    // draw.
    InvalidateApplied();
    return result;
}

// Copies the off-screen back buffer into the window, then swaps with the pacer around the swap.
// The window is checked before the blit, before the swap and after it. A window that vanishes at
// any of these points reports the device as lost.
HRESULT GlDevice::Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion)
{
    const HRESULT result = DeviceState::Present(source, destination, window, dirtyRegion);
    if (FAILED(result))
        return result;
    if (!MakeCurrent())
        return D3DERR_DEVICELOST;
    int windowWidth = 0, windowHeight = 0;
    Gl->DrawableSize(&windowWidth, &windowHeight);
    // A window known to be destroyed by another program (its destroy notice, or an X error about it) is not
    // touched; one that went while the picture was given to it fails this present.
    if (!Gl->WindowAlive())
        return D3DERR_DEVICELOST;
    // Without a destination rectangle, the picture fills the whole drawable. Example: the
    // rectangle (10, 20)-(110, 70) draws into a 100 x 50 area at (10, 20).
    int x = 0, y = 0, w = windowWidth, h = windowHeight;
    if (destination)
    {
        x = destination->left;
        y = destination->top;
        w = destination->right - destination->left;
        h = destination->bottom - destination->top;
    }
    (void)source;  // the whole back buffer is shown
    // An empty or inverted rectangle skips the copy but still swaps.
    if (w > 0 && h > 0)
    {
        // The default framebuffer gets the whole picture: nothing of the device's masks may hold it back.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        BackTarget->BlitToWindow(x, y, w, h, windowHeight);
        Was.Render[D3DRS_COLORWRITEENABLE] = ~0u;
        // Recording framebuffer 0 makes the next BindTarget bind the device's target again.
        Was.Framebuffer = 0;
    }
    if (!Gl->WindowAlive())
        return D3DERR_DEVICELOST;
    // The refresh followed: the window may have gone to another display, or the display's mode changed.
    Pacing.FollowRefreshRate(Gl->RefreshRate());
    Pacing.BeforeSwap();
    Gl->Swap();
    if (!Gl->WindowAlive())
        return D3DERR_DEVICELOST;
    Pacing.AfterSwap();
    return result;
}

// A null surface or the back buffer maps to the off-screen back target. Any other surface must
// belong to a render-target GlTexture whose target exists; otherwise the result is null, and Draw
// and Clear then fail.
GlRenderTarget* GlDevice::TargetOf(GraphicsSurface* surface)
{
    if (!surface || surface == BackBuffer())
        return BackTarget.get();
    GlTexture* texture = dynamic_cast<GlTexture*>(surface->Container);
    if (!texture || !texture->IsRenderTarget() || !texture->RenderTarget().IsCreated())
        return nullptr;
    return &texture->RenderTarget();
}

// Binds the current target's framebuffer and gives the viewport when either differs from the
// cache. Returns false when the current surface has no usable target.
bool GlDevice::BindTarget()
{
    GlRenderTarget* target = TargetOf(CurrentRenderTarget());
    if (!target)
        return false;
    const GLuint name = target->FramebufferName();
    if (!Was.Valid || Was.Framebuffer != name)
    {
        BeforeChange();
        Gl->Api().BindFramebuffer(GL_FRAMEBUFFER, name);
        Was.Framebuffer = name;
        // An impossible viewport (X of 0xFFFFFFFF, depths of -1) makes the comparison below fail,
        // so a newly bound target always gets the viewport given again.
        Was.Viewport = D3DVIEWPORT9{0xFFFFFFFFu, 0, 0, 0, -1.0f, -1.0f};
    }
    const D3DVIEWPORT9& viewport = State().Viewport();
    if (std::memcmp(&viewport, &Was.Viewport, sizeof(viewport)) != 0)
    {
        BeforeChange();
        // Rows are stored top row first, so the viewport's top is the lowest row number.
        glViewport(GLint(viewport.X), GLint(viewport.Y), GLsizei(viewport.Width), GLsizei(viewport.Height));
        // MinZ and MaxZ go straight to the depth range, so a 0..1 viewport maps the full depth
        // buffer.
        glDepthRange(viewport.MinZ, viewport.MaxZ);
        Was.Viewport = viewport;
    }
    return true;
}

// Clears the bound target within the viewport, or within each rectangle cut to the viewport. It
// returns D3DERR_INVALIDCALL when no target can be bound.
HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil)
{
    const HRESULT result = DeviceState::Clear(count, rects, flags, colour, z, stencil);
    if (FAILED(result))
        return result;
    if (!MakeCurrent() || !BindTarget())
        return D3DERR_INVALIDCALL;

    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
    {
        float c[4];
        GlTranslate::ColourToFloats(colour, c);
        glClearColor(c[0], c[1], c[2], c[3]);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER)
    {
        // Depth is clamped into OpenGL's range. For example, z = 1.5 clears to 1.
        glClearDepth(std::clamp(z, 0.0f, 1.0f));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL)
    {
        glClearStencil(GLint(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // With no known bits set, nothing is cleared, though the target was still bound.
    if (mask == 0)
        return result;

    // Clears ignore the write masks of the render states; they reach only the viewport (and the rectangles).
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    // The masks just changed behind the cache, so these entries are marked unknown and the next
    // draw gives the state's own masks again.
    Was.Render[D3DRS_COLORWRITEENABLE] = ~0u;
    Was.Render[D3DRS_ZWRITEENABLE] = ~0u;
    glEnable(GL_SCISSOR_TEST);

    const D3DVIEWPORT9& viewport = State().Viewport();
    const LONG vx1 = LONG(viewport.X), vy1 = LONG(viewport.Y);
    const LONG vx2 = vx1 + LONG(viewport.Width), vy2 = vy1 + LONG(viewport.Height);
    // Clips each rectangle to the viewport in target pixels, with the same top-row-first rows as
    // the viewport. Example: viewport 0,0 640 x 480 and rectangle (600, 400)-(700, 500) give a
    // scissor of 40 x 80 at (600, 400). A rectangle fully outside is skipped.
    auto clearRect = [&](LONG x1, LONG y1, LONG x2, LONG y2) {
        x1 = std::max(x1, vx1);
        y1 = std::max(y1, vy1);
        x2 = std::min(x2, vx2);
        y2 = std::min(y2, vy2);
        if (x2 <= x1 || y2 <= y1)
            return;
        glScissor(x1, y1, x2 - x1, y2 - y1);
        glClear(mask);
    };
    if (count == 0 || !rects)
        clearRect(vx1, vy1, vx2, vy2);
    else
        for (DWORD i = 0; i < count; ++i)
            clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    // Scissoring is switched off again so that later draws are not clipped.
    glDisable(GL_SCISSOR_TEST);
    return result;
}

// Fills *pixels with the surface's BGRA words, top row first. Surfaces of another device fail.
bool GlDevice::ReadSurface(GraphicsSurface* surface, std::vector<DWORD>* pixels, UINT* width, UINT* height)
{
    if (!surface || !pixels || surface->Owner != this || !MakeCurrent())
        return false;
    GlRenderTarget* target = nullptr;
    if (surface->IsBackBuffer())
        target = BackTarget.get();
    else if (GlTexture* texture = dynamic_cast<GlTexture*>(surface->Container))
    {
        // A plain texture holds no framebuffer, so its pixels come from the texture itself rather
        // than from glReadPixels.
        if (!texture->IsRenderTarget())
        {
            *pixels = texture->ReadPixels();
            if (width)
                *width = texture->Desc.Width;
            if (height)
                *height = texture->Desc.Height;
            return true;
        }
        target = &texture->RenderTarget();
    }
    if (!target || !target->IsCreated())
        return false;
    while (glGetError() != GL_NO_ERROR)
    {
    }
    // Render targets store the top row first (see BindTarget), so unlike ReadWindow no row flip is
    // needed. The buffer is zeroed first, so a failed read leaves zeros.
    pixels->assign(size_t(target->Width()) * size_t(target->Height()), 0);
    Gl->Api().BindFramebuffer(GL_FRAMEBUFFER, target->FramebufferName());
    glReadPixels(0, 0, target->Width(), target->Height(), GL_BGRA, GL_UNSIGNED_BYTE, pixels->data());
    // Restores the framebuffer the cache records, so BindTarget's comparison stays true.
    Gl->Api().BindFramebuffer(GL_FRAMEBUFFER, Was.Framebuffer);
    if (width)
        *width = UINT(target->Width());
    if (height)
        *height = UINT(target->Height());
    return glGetError() == GL_NO_ERROR;
}

// ---------------------------------------------------------------------------------------------------------
// States given to OpenGL at draw time
// ---------------------------------------------------------------------------------------------------------

void GlDevice::ApplyRasterStates()
{
    // Gives each render state that differs from the cache. While the cache is invalid, every one
    // is given.
    const DeviceStateBlock& s = State();
    // Records the new value whether or not it differs. BeforeChange runs before any OpenGL call
    // that would change state.
    auto changed = [&](D3DRENDERSTATETYPE state) {
        const DWORD value = s.RenderState(state);
        const bool differs = !Was.Valid || Was.Render[state] != value;
        if (differs)
            BeforeChange();
        Was.Render[state] = value;
        return differs;
    };

    if (changed(D3DRS_ZENABLE))
    {
        // Every value but D3DZB_FALSE turns the depth test on, D3DZB_USEW included.
        if (s.RenderState(D3DRS_ZENABLE) != D3DZB_FALSE)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
    }
    if (changed(D3DRS_ZWRITEENABLE))
        glDepthMask(s.RenderState(D3DRS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);
    if (changed(D3DRS_ZFUNC))
        glDepthFunc(GlTranslate::Compare(s.RenderState(D3DRS_ZFUNC)));
    if (changed(D3DRS_CULLMODE))
    {
        // The picture is drawn upside down into the target, which turns the winding: Direct3D's clockwise
        // (front) faces are OpenGL's counter-clockwise ones.
        switch (s.RenderState(D3DRS_CULLMODE))
        {
        case D3DCULL_NONE: glDisable(GL_CULL_FACE); break;
        case D3DCULL_CW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        case D3DCULL_CCW:
        default:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        }
    }
    if (changed(D3DRS_ALPHABLENDENABLE))
    {
        if (s.RenderState(D3DRS_ALPHABLENDENABLE))
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
    }
    // Both states are looked at (and remembered) before the test.
    const bool sourceBlendChanged = changed(D3DRS_SRCBLEND);
    const bool destinationBlendChanged = changed(D3DRS_DESTBLEND);
    if (sourceBlendChanged || destinationBlendChanged)
        glBlendFunc(GlTranslate::BlendFactor(s.RenderState(D3DRS_SRCBLEND)),
                    GlTranslate::BlendFactor(s.RenderState(D3DRS_DESTBLEND)));
    if (changed(D3DRS_ALPHATESTENABLE))
    {
        if (s.RenderState(D3DRS_ALPHATESTENABLE))
            glEnable(GL_ALPHA_TEST);
        else
            glDisable(GL_ALPHA_TEST);
    }
    // Both are looked at before the test, for the same reason as the blend pair.
    const bool alphaFuncChanged = changed(D3DRS_ALPHAFUNC);
    const bool alphaRefChanged = changed(D3DRS_ALPHAREF);
    // The reference uses only its low byte, scaled to 0..1. Example: 0x80 gives 128/255 ≈ 0.502,
    // and 0x1FF gives 255/255 = 1.
    if (alphaFuncChanged || alphaRefChanged)
        glAlphaFunc(GlTranslate::Compare(s.RenderState(D3DRS_ALPHAFUNC)),
                    float(s.RenderState(D3DRS_ALPHAREF) & 0xFF) / 255.0f);
    if (changed(D3DRS_COLORWRITEENABLE))
    {
        const DWORD m = s.RenderState(D3DRS_COLORWRITEENABLE);
        // Bits 0..3 are red, green, blue and alpha. Example: 0x7 writes colour but keeps alpha.
        glColorMask((m & 1) ? GL_TRUE : GL_FALSE, (m & 2) ? GL_TRUE : GL_FALSE, (m & 4) ? GL_TRUE : GL_FALSE,
                    (m & 8) ? GL_TRUE : GL_FALSE);
    }
    if (changed(D3DRS_FILLMODE))
    {
        const DWORD fill = s.RenderState(D3DRS_FILLMODE);
        // Point and wireframe map to points and lines. Every other value fills.
        glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    }
    if (changed(D3DRS_SHADEMODE))
        glShadeModel(s.RenderState(D3DRS_SHADEMODE) == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
}

// In Direct3D's row-vector matrices, m[2][3] carries eye z into w. When it is zero, the projection
// is orthographic and w stays 1. A near-zero m[2][2] also returns false, so ApplyFog never divides
// by it.
bool GlDevice::DepthFog(float* scale, float* offset) const
{
    // Direct3D fogs by the eye depth (w) when the projection is a perspective one ("w-friendly"), otherwise by
    // the projected depth z, which is scale * eye z + offset for the orthographic projections the engine uses.
    const D3DMATRIX& p = State().Transform(D3DTS_PROJECTION);
    // Example: an orthographic projection with m[2][2] = 0.01 and m[3][2] = -0.1 returns scale
    // 0.01 and offset -0.1.
    if (std::fabs(p.m[2][3]) > 1e-6f || std::fabs(p.m[2][2]) < 1e-12f)
        return false;
    *scale = p.m[2][2];
    *offset = p.m[3][2];
    return true;
}

void GlDevice::ApplyFog(bool vertexProgram)
{
    const DeviceStateBlock& s = State();
    // The table mode wins when set. Otherwise the vertex mode is used, and FOGENABLE off overrides
    // both.
    DWORD mode = s.RenderState(D3DRS_FOGTABLEMODE);
    if (mode == D3DFOG_NONE)
        mode = s.RenderState(D3DRS_FOGVERTEXMODE);
    if (!s.RenderState(D3DRS_FOGENABLE))
        mode = D3DFOG_NONE;
    // Zero-initialised, so a disabled fog always compares the same as the previous disabled fog.
    FogSetting want = {};
    want.Mode = mode;
    if (mode != D3DFOG_NONE)
    {
        want.Colour = s.RenderState(D3DRS_FOGCOLOR);
        want.Start = s.RenderStateFloat(D3DRS_FOGSTART);
        want.End = s.RenderStateFloat(D3DRS_FOGEND);
        want.Density = s.RenderStateFloat(D3DRS_FOGDENSITY);
        float scale = 1.0f, offset = 0.0f;
        // A vertex program hands on the projected depth itself; the fixed function fogs by the eye depth,
        // so the Direct3D values are carried over to it.
        if (!vertexProgram && DepthFog(&scale, &offset))
        {
            // Takes the Direct3D projected-depth bounds back into eye depth. Example: start 0.2
            // with scale 0.01 and offset -0.1 becomes (0.2 + 0.1) / 0.01 = 30.
            want.Start = (want.Start - offset) / scale;
            want.End = (want.End - offset) / scale;
            // The density is multiplied by the same scale.
            want.Density *= scale;
        }
    }
    if (Was.Valid && std::memcmp(&want, &Was.Fog, sizeof(want)) == 0)
        return;
    BeforeChange();
    Was.Fog = want;
    if (mode == D3DFOG_NONE)
    {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    // EXP and EXP2 map directly. Every other mode, D3DFOG_LINEAR included, is linear.
    glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
    float colour[4];
    GlTranslate::ColourToFloats(want.Colour, colour);
    glFogfv(GL_FOG_COLOR, colour);
    glFogf(GL_FOG_START, want.Start);
    glFogf(GL_FOG_END, want.End);
    glFogf(GL_FOG_DENSITY, want.Density);
}

// Gives the fixed-function model-view and projection matrices (skipped under a vertex program),
// then each unit's texture matrix. Direct3D's row-major row-vector matrices have the same memory
// layout as OpenGL's column-major column-vector ones, so they load unchanged.
void GlDevice::ApplyTransforms(bool vertexProgram)
{
    const DeviceStateBlock& s = State();
    const D3DVIEWPORT9& viewport = s.Viewport();
    const int width = int(viewport.Width), height = int(viewport.Height);
    if (!vertexProgram)
    {
        const D3DMATRIX& world = s.Transform(D3DTS_WORLD);
        const D3DMATRIX& view = s.Transform(D3DTS_VIEW);
        const D3DMATRIX& projection = s.Transform(D3DTS_PROJECTION);
        // World and view are uploaded as their product in one model-view matrix. Both are cached,
        // because ApplyLighting also compares the view against Was.View.
        if (!Was.Valid || !SameMatrix(world, Was.World) || !SameMatrix(view, Was.View))
        {
            BeforeChange();
            D3DMATRIX modelView;
            GlTranslate::Multiply(&world.m[0][0], &view.m[0][0], &modelView.m[0][0]);
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(&modelView.m[0][0]);
            Was.World = world;
            Was.View = view;
        }
        // The fixup depends on the viewport size, so a size change alone remakes the projection
        // even when the matrix is unchanged.
        if (!Was.Valid || !SameMatrix(projection, Was.Projection) || Was.TargetWidth != width ||
            Was.TargetHeight != height)
        {
            BeforeChange();
            float fix[16];
            GlTranslate::ProjectionFixup(width, height, Gl->Api().HasClipControl, fix);
            glMatrixMode(GL_PROJECTION);
            glLoadMatrixf(fix);
            glMultMatrixf(&projection.m[0][0]);
            glMatrixMode(GL_MODELVIEW);
            Was.Projection = projection;
            Was.TargetWidth = width;
            Was.TargetHeight = height;
        }
    }

    // Texture transforms of the stages (also read by the fixed-function path after a vertex program).
    const GlApi& api = Gl->Api();
    const int units = std::min<int>(api.MaxTextureUnits, TextureStageCount);
    for (int stage = 0; stage < units; ++stage)
    {
        // Under a vertex program, every unit is treated as disabled, so each gets the identity
        // matrix.
        const DWORD flags = vertexProgram ? D3DTTFF_DISABLE : s.StageState(DWORD(stage), D3DTSS_TEXTURETRANSFORMFLAGS);
        const D3DMATRIX& matrix = s.Transform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage));
        // When the flags match and are disabled, the matrix contents do not matter, since the
        // identity is loaded either way.
        if (Was.Valid && Was.TextureFlags[stage] == flags && (flags == D3DTTFF_DISABLE || SameMatrix(matrix, Was.Texture[stage])))
            continue;
        BeforeChange();
        api.ActiveTexture(GL_TEXTURE0 + stage);
        glMatrixMode(GL_TEXTURE);
        // The low byte is the coordinate count. D3DTTFF_DISABLE is 0, so a count of 0 loads the
        // identity.
        const DWORD count = flags & 0xFF;
        if (count == D3DTTFF_DISABLE)
            glLoadIdentity();
        else if (count <= D3DTTFF_COUNT2 && !(flags & D3DTTFF_PROJECTED))
        {
            float gl[16];
            GlTranslate::TextureMatrixCount2(matrix, gl);
            glLoadMatrixf(gl);
        }
        else
            glLoadMatrixf(&matrix.m[0][0]);
        glMatrixMode(GL_MODELVIEW);
        Was.TextureFlags[stage] = flags;
        Was.Texture[stage] = matrix;
    }
    // Leaves unit 0 active and the model-view mode current (set inside the loops), which the rest
    // of the draw expects.
    api.ActiveTexture(GL_TEXTURE0);
}

// Turns fixed-function lighting on or off, then gives the light model, the lights and the material
// only where they differ from the cache.
void GlDevice::ApplyLighting(bool vertexProgram)
{
    const DeviceStateBlock& s = State();
    const bool lighting = !vertexProgram && s.RenderState(D3DRS_LIGHTING) != 0;
    if (!lighting)
    {
        // The material may go on following the vertex colours while lighting is off: that changes nothing
        // drawn, and the next lit draw gives the material again unless it follows them the same way.
        if (!Was.Valid || Was.Lighting)
        {
            BeforeChange();
            glDisable(GL_LIGHTING);
            // Only a fresh cache clears colour tracking. Otherwise the tracking and the recorded
            // material stay as they were.
            if (!Was.Valid)
            {
                glDisable(GL_COLOR_MATERIAL);
                Was.ColourMaterial = 0;
                Was.MaterialGiven = false;
            }
            Was.Lighting = false;
        }
        return;
    }
    const bool lightingWasOff = !Was.Valid || !Was.Lighting;
    if (lightingWasOff)
    {
        BeforeChange();
        glEnable(GL_LIGHTING);
        Was.Lighting = true;
        // -1 never equals a real count, so turning lighting back on gives every light again.
        Was.LightsOn = -1;
    }

    const DWORD ambientColour = s.RenderState(D3DRS_AMBIENT);
    const DWORD localViewer = s.RenderState(D3DRS_LOCALVIEWER) ? 1 : 0;
    const DWORD normalize = s.RenderState(D3DRS_NORMALIZENORMALS) ? 1 : 0;
    if (lightingWasOff || Was.Ambient != ambientColour || Was.LocalViewer != localViewer ||
        Was.Normalize != normalize)
    {
        BeforeChange();
        float ambient[4];
        GlTranslate::ColourToFloats(ambientColour, ambient);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, localViewer ? GL_TRUE : GL_FALSE);
        if (normalize)
            glEnable(GL_NORMALIZE);
        else
            glDisable(GL_NORMALIZE);
        Was.Ambient = ambientColour;
        Was.LocalViewer = localViewer;
        Was.Normalize = normalize;
    }

    // The first enabled lights in slot order, placed in world space: OpenGL keeps light positions in eye
    // space as transformed when they are given, so they are given under the view matrix alone.
    int slots[MaxFixedLights];
    // Example: lights 2, 5 and 9 are enabled and the driver has 2 lights. The slots become {2, 5}
    // and light 9 is left out.
    int on = 0;
    for (DWORD index = 0; index < LightCount && on < MaxFixedLights && on < Gl->Api().MaxLights; ++index)
        if (s.LightEnabled(index))
            slots[on++] = int(index);
    // The view matrix is part of the test because light positions are stored in eye space. A new
    // view must move every light.
    bool lightsChanged = !Was.Valid || on != Was.LightsOn || !SameMatrix(s.Transform(D3DTS_VIEW), Was.View);
    for (int i = 0; i < on && !lightsChanged; ++i)
        lightsChanged = slots[i] != Was.LightSlot[i] ||
                        std::memcmp(&s.Light(DWORD(slots[i])), &Was.Lights[i], sizeof(D3DLIGHT9)) != 0;
    if (lightsChanged)
    {
        BeforeChange();
        glMatrixMode(GL_MODELVIEW);
        // The model-view matrix is pushed and replaced by the view alone, so the positions are
        // taken from world space. It is popped afterwards, leaving the world-times-view matrix in
        // place.
        glPushMatrix();
        glLoadMatrixf(&s.Transform(D3DTS_VIEW).m[0][0]);
        for (int i = 0; i < MaxFixedLights && i < Gl->Api().MaxLights; ++i)
        {
            const GLenum light = GLenum(GL_LIGHT0 + i);
            // OpenGL lights past the enabled count are switched off, so lights left over from an
            // earlier draw stop lighting.
            if (i >= on)
            {
                glDisable(light);
                continue;
            }
            const D3DLIGHT9& l = s.Light(DWORD(slots[i]));
            glEnable(light);
            SetColour(light, GL_DIFFUSE, l.Diffuse);
            SetColour(light, GL_SPECULAR, l.Specular);
            SetColour(light, GL_AMBIENT, l.Ambient);
            if (l.Type == D3DLIGHT_DIRECTIONAL)
            {
                // Direct3D gives the direction the light travels; OpenGL wants the direction towards it.
                const float position[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
                glLightfv(light, GL_POSITION, position);
                glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
                glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
                glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
                glLightf(light, GL_SPOT_CUTOFF, 180.0f);
            }
            else
            {
                const float position[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
                glLightfv(light, GL_POSITION, position);
                float a0 = l.Attenuation0, a1 = l.Attenuation1, a2 = l.Attenuation2;
                // All-zero attenuation would divide by zero in OpenGL's 1 / (a0 + a1 d + a2 d²),
                // so it is treated as no attenuation.
                if (a0 == 0.0f && a1 == 0.0f && a2 == 0.0f)
                    a0 = 1.0f;
                glLightf(light, GL_CONSTANT_ATTENUATION, a0);
                glLightf(light, GL_LINEAR_ATTENUATION, a1);
                glLightf(light, GL_QUADRATIC_ATTENUATION, a2);
                if (l.Type == D3DLIGHT_SPOT)
                {
                    const float direction[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
                    glLightfv(light, GL_SPOT_DIRECTION, direction);
                    // Phi is Direct3D's full outer cone in radians, while OpenGL wants the half
                    // angle in degrees. Example: Phi = 1.0 gives 28.65 degrees. It is clamped to
                    // OpenGL's 0..90 range.
                    const float cutoff = std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f);
                    glLightf(light, GL_SPOT_CUTOFF, cutoff);
                    // The falloff is used as the spot exponent, clamped to OpenGL's 0..128 range.
                    glLightf(light, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
                }
                else
                    glLightf(light, GL_SPOT_CUTOFF, 180.0f);
            }
            Was.Lights[i] = l;
            Was.LightSlot[i] = slots[i];
        }
        glPopMatrix();
        Was.LightsOn = on;
    }

    // Material; the diffuse (and ambient) colours follow the vertex colour as Direct3D's material sources say.
    // OpenGL then changes its copies of those colours with every vertex, as the draws want, so draws that keep
    // the material and the way it follows the vertices are gathered like any other.
    const DWORD fvf = s.Fvf();
    // Vertex colours feed the material only when the format has a diffuse colour and COLORVERTEX
    // is on.
    const bool vertexColour = (fvf & D3DFVF_DIFFUSE) && s.RenderState(D3DRS_COLORVERTEX);
    const bool diffuseFromVertex = vertexColour && s.RenderState(D3DRS_DIFFUSEMATERIALSOURCE) == D3DMCS_COLOR1;
    const bool ambientFromVertex = vertexColour && s.RenderState(D3DRS_AMBIENTMATERIALSOURCE) == D3DMCS_COLOR1;
    const unsigned follow = diffuseFromVertex && ambientFromVertex ? GL_AMBIENT_AND_DIFFUSE
                            : diffuseFromVertex                    ? GL_DIFFUSE
                            : ambientFromVertex                    ? GL_AMBIENT
                                                                   : 0;
    const D3DMATERIAL9& material = s.Material();
    // SPECULARENABLE is kept in the render-state cache array but compared only here, since the
    // material's specular colour depends on it.
    if (!Was.Valid || !Was.MaterialGiven || Was.ColourMaterial != follow ||
        std::memcmp(&material, &Was.Material, sizeof(material)) != 0 ||
        Was.Render[D3DRS_SPECULARENABLE] != s.RenderState(D3DRS_SPECULARENABLE))
    {
        BeforeChange();
        // Tracking is switched off first, so every colour given below lands in the material. While
        // tracking is on, the followed colours would instead come from the vertex colour.
        glDisable(GL_COLOR_MATERIAL);
        SetMaterialColour(GL_DIFFUSE, material.Diffuse);
        SetMaterialColour(GL_AMBIENT, material.Ambient);
        SetMaterialColour(GL_EMISSION, material.Emissive);
        const D3DCOLORVALUE none = {0.0f, 0.0f, 0.0f, 0.0f};
        // Specular lighting off gives a black specular material, so no highlight is added.
        SetMaterialColour(GL_SPECULAR, s.RenderState(D3DRS_SPECULARENABLE) ? material.Specular : none);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material.Power, 0.0f, 128.0f));
        Was.Material = material;
        Was.Render[D3DRS_SPECULARENABLE] = s.RenderState(D3DRS_SPECULARENABLE);
        Was.MaterialGiven = true;
        Was.ColourMaterial = follow;
        if (follow != 0)
        {
            // glColorMaterial is called before tracking is enabled. Enabling it starts copying the
            // current vertex colour into the followed colours.
            glColorMaterial(GL_FRONT_AND_BACK, GLenum(follow));
            glEnable(GL_COLOR_MATERIAL);
        }
    }
}

// Sampler settings live in the texture object in OpenGL 2.1, so each texture keeps its own cache
// of what it was given. The texture must already be bound to the active unit, as ApplyTextures
// binds it just before calling this. A null texture has nothing to set.
void GlDevice::ApplySampler(DWORD stage, GlTexture* texture)
{
    if (!texture)
        return;
    const DeviceStateBlock& s = State();
    const DWORD minFilter = s.SamplerState(stage, D3DSAMP_MINFILTER);
    const DWORD magFilter = s.SamplerState(stage, D3DSAMP_MAGFILTER);
    const GLenum addressU = GlTranslate::Address(s.SamplerState(stage, D3DSAMP_ADDRESSU));
    const GLenum addressV = GlTranslate::Address(s.SamplerState(stage, D3DSAMP_ADDRESSV));
    // The mip filter counts only when the texture has mips (see GlTranslate::MinFilter).
    const GLenum glMin = GlTranslate::MinFilter(minFilter, s.SamplerState(stage, D3DSAMP_MIPFILTER), texture->HasMips());
    const GLenum glMag = GlTranslate::MagFilter(magFilter);
    GlTexture::SamplerCache& applied = texture->Applied;
    // A single BeforeChange covers all four parameters.
    if (applied.AddressU != addressU || applied.AddressV != addressV || applied.MinFilter != glMin ||
        applied.MagFilter != glMag)
        BeforeChange();
    if (applied.AddressU != addressU)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(applied.AddressU = addressU));
    if (applied.AddressV != addressV)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(applied.AddressV = addressV));
    if (applied.MinFilter != glMin)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(applied.MinFilter = glMin));
    if (applied.MagFilter != glMag)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(applied.MagFilter = glMag));
    if (Gl->Api().HasAnisotropy)
    {
        float anisotropy = 1.0f;
        // Anisotropy applies only with an anisotropic filter, clamped to 1..the driver's maximum.
        // Example: a MAXANISOTROPY of 16 on a driver with 8 gives 8. Every other filter resets it
        // to 1.
        if (minFilter == D3DTEXF_ANISOTROPIC || magFilter == D3DTEXF_ANISOTROPIC)
            anisotropy = float(std::clamp<int>(int(s.SamplerState(stage, D3DSAMP_MAXANISOTROPY)), 1, Gl->Api().MaxAnisotropy));
        if (applied.Anisotropy != anisotropy)
        {
            BeforeChange();
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, applied.Anisotropy = anisotropy);
        }
    }
}

// Binds each unit's texture, turns fixed-function units on or off, and sets up texture combining
// for units that are on.
void GlDevice::ApplyTextures(bool fragmentProgram)
{
    const DeviceStateBlock& s = State();
    const GlApi& api = Gl->Api();
    const int units = std::min<int>(api.MaxTextureUnits, TextureStageCount);
    bool enabled = true;
    for (int stage = 0; stage < units; ++stage)
    {
        const DWORD colourOp = s.StageState(DWORD(stage), D3DTSS_COLOROP);
        // A disabled stage ends the cascade for the fixed-function path; a pixel shader samples every stage.
        enabled = fragmentProgram || (enabled && colourOp != D3DTOP_DISABLE);
        GlTexture* texture = dynamic_cast<GlTexture*>(BoundTexture(DWORD(stage)));
        // A texture that failed to build is treated as no texture.
        if (texture && !texture->IsValid())
            texture = nullptr;
        // Without a texture, an enabled fixed-function stage samples the white texture. Under a
        // fragment program, and on disabled stages, the unit is left unbound.
        const GLuint name = texture ? texture->GlName() : (enabled && !fragmentProgram ? WhiteTexture : 0);
        // A fragment program ignores the GL_TEXTURE_2D enables, so units are switched on only for
        // the fixed function.
        const bool unitOn = enabled && !fragmentProgram;
        const int onBit = 1 << stage;

        api.ActiveTexture(GL_TEXTURE0 + stage);
        if (!Was.Valid || ((Was.UnitsOn & onBit) != 0) != unitOn)
        {
            BeforeChange();
            if (unitOn)
                glEnable(GL_TEXTURE_2D);
            else
                glDisable(GL_TEXTURE_2D);
            Was.UnitsOn = unitOn ? (Was.UnitsOn | onBit) : (Was.UnitsOn & ~onBit);
        }
        if (!Was.Valid || Was.UnitTexture[stage] != name)
        {
            BeforeChange();
            glBindTexture(GL_TEXTURE_2D, name);
            Was.UnitTexture[stage] = name;
        }
        ApplySampler(DWORD(stage), texture);
        if (unitOn)
        {
            const DWORD values[6] = {colourOp,
                                     s.StageState(DWORD(stage), D3DTSS_COLORARG1),
                                     s.StageState(DWORD(stage), D3DTSS_COLORARG2),
                                     s.StageState(DWORD(stage), D3DTSS_ALPHAOP),
                                     s.StageState(DWORD(stage), D3DTSS_ALPHAARG1),
                                     s.StageState(DWORD(stage), D3DTSS_ALPHAARG2)};
            const DWORD factor = s.RenderState(D3DRS_TEXTUREFACTOR);
            // The texture factor is part of the test because the combine setup reads it. The cache
            // holds the previous draw's factor until after the loop.
            if (!Was.Valid || std::memcmp(values, Was.Stage[stage], sizeof(values)) != 0 || Was.TextureFactor != factor)
            {
                BeforeChange();
                GlTranslate::SetupCombine(values[0], values[1], values[2], values[3], values[4], values[5], factor);
                std::memcpy(Was.Stage[stage], values, sizeof(values));
            }
        }
    }
    // Stored once after every unit has compared against the old value.
    Was.TextureFactor = s.RenderState(D3DRS_TEXTUREFACTOR);
    api.ActiveTexture(GL_TEXTURE0);
}

// Decides whether this draw runs a vertex or fragment program: only when one is bound, valid and
// the driver has the extension. It then binds or unbinds each program, and uploads dirty constants
// and the per-program parameters. The two flags steer every later Apply call of the draw.
void GlDevice::ApplyPrograms(bool* vertexProgram, bool* fragmentProgram)
{
    const GlApi& api = Gl->Api();
    const DeviceStateBlock& s = State();
    GlVertexShader* vs = dynamic_cast<GlVertexShader*>(BoundVertexShader());
    GlPixelShader* ps = dynamic_cast<GlPixelShader*>(BoundPixelShader());
    *vertexProgram = vs && vs->IsValid() && api.HasVertexProgram;
    *fragmentProgram = ps && ps->IsValid() && api.HasFragmentProgram;

    if (api.HasVertexProgram)
    {
        const GLuint name = *vertexProgram ? vs->ProgramName() : 0;
        if (!Was.Valid || Was.VertexProgramName != name)
        {
            BeforeChange();
            if (name)
            {
                glEnable(GL_VERTEX_PROGRAM_ARB);
                api.BindProgramARB(GL_VERTEX_PROGRAM_ARB, name);
            }
            else
                glDisable(GL_VERTEX_PROGRAM_ARB);
            Was.VertexProgramName = name;
        }
        if (name)
        {
            // ARB environment parameters are shared by all programs of a kind, so one upload
            // serves any program bound later. Without a bound program, the dirty range waits.
            if (VertexConstantsDirtyLow < VertexConstantsDirtyHigh)
            {
                BeforeChange();
                // Registers at or beyond the driver's environment count are not sent.
                const UINT high = std::min<UINT>(VertexConstantsDirtyHigh, UINT(std::max(api.MaxVertexProgramEnv, 0)));
                for (UINT reg = VertexConstantsDirtyLow; reg < high; ++reg)
                    api.ProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, reg, s.VertexConstant(reg));
                // An empty range, with low above high, lets the next SetVertexShaderConstantF
                // narrow it again.
                VertexConstantsDirtyLow = VertexShaderConstantCount;
                VertexConstantsDirtyHigh = 0;
            }
            float fix[4];
            const D3DVIEWPORT9& viewport = s.Viewport();
            GlTranslate::ProjectionFixupVector(int(viewport.Width), int(viewport.Height), api.HasClipControl, fix);
            // Local parameters belong to the program object, so the value last given is kept on
            // the shader and compared there. This skips the upload when another shader was bound
            // in between.
            if (std::memcmp(fix, vs->Fixup, sizeof(fix)) != 0)
            {
                BeforeChange();
                api.ProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 0, fix);
                std::memcpy(vs->Fixup, fix, sizeof(fix));
            }
            // The fog coordinate: the eye depth w, or the projected depth z under an orthographic projection.
            float scale = 0.0f, offset = 0.0f;
            const float wBased[4] = {0.0f, 0.0f, 0.0f, 1.0f}, zBased[4] = {0.0f, 0.0f, 1.0f, 0.0f};
            // Local parameter 1 selects which component feeds fog. Example: under an orthographic
            // projection it is (0, 0, 1, 0), picking z; otherwise (0, 0, 0, 1) picks w.
            const float* fogFrom = DepthFog(&scale, &offset) ? zBased : wBased;
            if (std::memcmp(fogFrom, vs->FogFrom, sizeof(vs->FogFrom)) != 0)
            {
                BeforeChange();
                api.ProgramLocalParameter4fvARB(GL_VERTEX_PROGRAM_ARB, 1, fogFrom);
                std::memcpy(vs->FogFrom, fogFrom, sizeof(vs->FogFrom));
            }
        }
    }
    if (api.HasFragmentProgram)
    {
        // Same mode choice as ApplyFog. The pixel shader has a program per fog mode, so the mode
        // picks which program name is bound.
        DWORD fogMode = D3DFOG_NONE;
        if (s.RenderState(D3DRS_FOGENABLE))
        {
            fogMode = s.RenderState(D3DRS_FOGTABLEMODE);
            if (fogMode == D3DFOG_NONE)
                fogMode = s.RenderState(D3DRS_FOGVERTEXMODE);
        }
        const GLuint name = *fragmentProgram ? ps->ProgramName(fogMode) : 0;
        if (!Was.Valid || Was.FragmentProgramName != name)
        {
            BeforeChange();
            if (name)
            {
                glEnable(GL_FRAGMENT_PROGRAM_ARB);
                api.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, name);
            }
            else
                glDisable(GL_FRAGMENT_PROGRAM_ARB);
            Was.FragmentProgramName = name;
        }
        if (name && PixelConstantsDirtyLow < PixelConstantsDirtyHigh)
        {
            BeforeChange();
            // As for vertex constants, only registers below the driver's fragment environment
            // count are sent.
            const UINT high = std::min<UINT>(PixelConstantsDirtyHigh, UINT(std::max(api.MaxFragmentProgramEnv, 0)));
            for (UINT reg = PixelConstantsDirtyLow; reg < high; ++reg)
                api.ProgramEnvParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, reg, s.PixelConstant(reg));
            PixelConstantsDirtyLow = PixelShaderConstantCount;
            PixelConstantsDirtyHigh = 0;
        }
    }
}

// Points OpenGL's client arrays into the vertex memory by the layout of the current FVF. Positions
// come first, then the normal, point size, diffuse, specular, and texture sets of two floats each.
// Example: XYZ | NORMAL | DIFFUSE | TEX1 puts the normal at 12, the colour at 24 and the
// coordinates at 28. vertexCount is used only for converting colours.
void GlDevice::SetupArrays(const BYTE* vertices, UINT stride, UINT vertexCount, bool vertexProgram)
{
    const DeviceStateBlock& s = State();
    const GlApi& api = Gl->Api();
    const DWORD fvf = s.Fvf();
    const DWORD position = fvf & D3DFVF_POSITION_MASK;
    UINT offset = 0;
    const BYTE* positions = vertices;
    const int positionSize = position == D3DFVF_XYZRHW ? 4 : 3;
    // Only XYZRHW (16 bytes) and XYZ (12 bytes) advance the offset.
    offset += position == D3DFVF_XYZRHW ? 16 : (position == D3DFVF_XYZ ? 12 : 0);
    const BYTE* normals = nullptr;
    if (fvf & D3DFVF_NORMAL)
    {
        normals = vertices + offset;
        offset += 12;
    }
    if (fvf & D3DFVF_PSIZE)
        offset += 4;
    const BYTE* colours = nullptr;
    if (fvf & D3DFVF_DIFFUSE)
    {
        colours = vertices + offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR)
        offset += 4;
    const UINT textureSets = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    const BYTE* texCoords = vertices + offset;

    SetClientArray(&Was.ClientArrays, ArrayVertex, position != 0, GL_VERTEX_ARRAY);
    if (position != 0)
        glVertexPointer(positionSize, GL_FLOAT, GLsizei(stride), positions);

    SetClientArray(&Was.ClientArrays, ArrayNormal, normals != nullptr, GL_NORMAL_ARRAY);
    if (normals)
        glNormalPointer(GL_FLOAT, GLsizei(stride), normals);
    else
        glNormal3f(0.0f, 0.0f, 0.0f);

    SetClientArray(&Was.ClientArrays, ArrayColour, colours != nullptr, GL_COLOR_ARRAY);
    if (colours)
    {
        if (api.HasVertexArrayBgra)
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), colours);
        else
        {
            // ARGB words are B, G, R, A in memory; OpenGL 2.1 without BGRA arrays wants R, G, B, A.
            ColourScratch.resize(size_t(vertexCount) * 4);
            for (UINT i = 0; i < vertexCount; ++i)
            {
                const BYTE* c = colours + size_t(i) * stride;
                BYTE* out = &ColourScratch[size_t(i) * 4];
                out[0] = c[2];
                out[1] = c[1];
                out[2] = c[0];
                out[3] = c[3];
            }
            glColorPointer(4, GL_UNSIGNED_BYTE, 4, ColourScratch.data());
        }
    }
    else
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);  // Direct3D's diffuse colour of a vertex without one

    const int units = std::min<int>(api.MaxTextureUnits, TextureStageCount);
    for (int unit = 0; unit < units; ++unit)
    {
        // A vertex program reads coordinate set n as vertex.texcoord[n]; the fixed function takes the set the
        // stage's TEXCOORDINDEX names.
        const UINT set = vertexProgram ? UINT(unit) : (s.StageState(DWORD(unit), D3DTSS_TEXCOORDINDEX) & 0xFFFF);
        // A set the format does not have switches the unit's array off. Example: with TEX2, stage
        // 1 reading set 1 points at texCoords + 8.
        const bool on = set < textureSets;
        const int bit = ArrayTexture0 << unit;
        // The client unit is selected only where its array changes or a pointer is given.
        if (((Was.ClientArrays & bit) != 0) != on || on)
            api.ClientActiveTexture(GL_TEXTURE0 + unit);
        SetClientArray(&Was.ClientArrays, bit, on, GL_TEXTURE_COORD_ARRAY);
        if (on)
            glTexCoordPointer(2, GL_FLOAT, GLsizei(stride), texCoords + set * 8);
    }
    api.ClientActiveTexture(GL_TEXTURE0);
}

// Applies all cached state, then either gathers the draw into the batch or draws it from the
// caller's memory at once. It uses the context's own MakeCurrent, so BeforeChange runs only where
// a state really changes. Unchanged draws can therefore join the batch.
HRESULT GlDevice::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride,
                       UINT vertexCount, const void* indices, D3DFORMAT indexFormat)
{
    const UINT count = VerticesFor(type, primitiveCount);
    if (count == 0 || !vertices || stride == 0)
        return D3DERR_INVALIDCALL;
    if (!Gl->MakeCurrent() || !BindTarget())
        return D3DERR_INVALIDCALL;

    bool vertexProgram = false, fragmentProgram = false;
    // Programs come first, since whether a vertex or fragment program runs decides how fog,
    // lighting, transforms and textures are given.
    ApplyPrograms(&vertexProgram, &fragmentProgram);
    ApplyRasterStates();
    ApplyFog(vertexProgram);
    ApplyLighting(vertexProgram);
    ApplyTransforms(vertexProgram);
    ApplyTextures(fragmentProgram);
    // Indexed draws are never gathered.
    if (!indices && Gatherable(type, count, stride))
    {
        Gather(type, static_cast<const BYTE*>(vertices), count, stride, vertexProgram);
        // Valid is set only after every Apply call, so after InvalidateApplied all of them give
        // their full state on this first draw.
        Was.Valid = true;
        return D3D_OK;
    }
    BeforeChange();
    ++DrawCalls;
    SetupArrays(static_cast<const BYTE*>(vertices), stride, vertexCount, vertexProgram);
    Was.Valid = true;

    if (indices)
        glDrawElements(PrimitiveMode(type), GLsizei(count),
                       indexFormat == D3DFMT_INDEX16 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT, indices);
    else
        glDrawArrays(PrimitiveMode(type), 0, GLsizei(count));
    return D3D_OK;
}

// Only triangle draws from memory qualify, with 3..64 vertices, a stride of at most 64, gathering
// on, and BGRA colour arrays.
bool GlDevice::Gatherable(D3DPRIMITIVETYPE type, UINT vertexCount, UINT stride) const
{
    if (type != D3DPT_TRIANGLEFAN && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLELIST)
        return false;
    // Without BGRA arrays the colours are reordered per draw into a scratch buffer of their own.
    return GatherOn && vertexCount >= 3 && vertexCount <= GatherMaxVertices && stride <= GatherMaxStride &&
           Gl->Api().HasVertexArrayBgra;
}

// The batch's arrays were set up once for this stride, FVF, program use and coordinate sets. A
// change in any of them needs new arrays, so the batch must be drawn first.
bool GlDevice::SameGatherKey(UINT stride, bool vertexProgram) const
{
    const DeviceStateBlock& s = State();
    if (Gathered.Stride != stride || Gathered.Fvf != s.Fvf() || Gathered.VertexProgram != vertexProgram)
        return false;
    for (DWORD stage = 0; stage < TextureStageCount; ++stage)
        if (Gathered.TexCoordIndex[stage] != s.StageState(stage, D3DTSS_TEXCOORDINDEX))
            return false;
    return true;
}

void GlDevice::Gather(D3DPRIMITIVETYPE type, const BYTE* vertices, UINT vertexCount, UINT stride, bool vertexProgram)
{
    // The triangles of a strip or fan in the order and with the vertex order the driver itself would draw
    // them (a strip's odd triangles start with their second vertex), so the pixels are the same.
    const UINT triangles = type == D3DPT_TRIANGLELIST ? vertexCount / 3 : vertexCount - 2;
    const std::size_t bytes = std::size_t(triangles) * 3 * stride;
    // A different key or a full buffer draws the batch so far, then a new one starts below.
    if (Gathered.Vertices != 0 &&
        (!SameGatherKey(stride, vertexProgram) || std::size_t(Gathered.Vertices) * stride + bytes > Gathered.Bytes.size()))
        FlushGathered();
    if (Gathered.Vertices == 0)
    {
        const DeviceStateBlock& s = State();
        Gathered.Stride = stride;
        Gathered.Fvf = s.Fvf();
        Gathered.VertexProgram = vertexProgram;
        for (DWORD stage = 0; stage < TextureStageCount; ++stage)
            Gathered.TexCoordIndex[stage] = s.StageState(stage, D3DTSS_TEXCOORDINDEX);
        // Arrays point at the start of the gather buffer. They stay valid until the flush, because
        // the buffer is never resized.
        SetupArrays(Gathered.Bytes.data(), stride, 0, vertexProgram);
    }
    BYTE* out = Gathered.Bytes.data() + std::size_t(Gathered.Vertices) * stride;
    auto put = [&](UINT index) {
        std::memcpy(out, vertices + std::size_t(index) * stride, stride);
        out += stride;
    };
    for (UINT t = 0; t < triangles; ++t)
    {
        if (type == D3DPT_TRIANGLELIST)
        {
            put(3 * t);
            put(3 * t + 1);
            put(3 * t + 2);
        }
        else if (type == D3DPT_TRIANGLEFAN)
        {
            put(0);
            put(t + 1);
            put(t + 2);
        }
        else
        {
            // Example: t = 0 gives 0, 1, 2 and t = 1 gives 2, 1, 3. This keeps each odd triangle's
            // winding.
            put(t + (t & 1));
            put(t + 1 - (t & 1));
            put(t + 2);
        }
    }
    Gathered.Vertices += triangles * 3;
}

// Empties the batch before drawing, then draws it as one triangle list through the arrays set up
// when the batch began.
void GlDevice::FlushGathered()
{
    const GLsizei count = GLsizei(Gathered.Vertices);
    Gathered.Vertices = 0;
    ++DrawCalls;
    glDrawArrays(GL_TRIANGLES, 0, count);
}

HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride)
{
    const HRESULT result = DeviceState::DrawPrimitiveUP(type, primitiveCount, vertices, stride);
    if (FAILED(result))
        return result;
    // The vertex count handed on covers exactly the vertices the primitives use.
    return Draw(type, primitiveCount, vertices, stride, VerticesFor(type, primitiveCount), nullptr, D3DFMT_UNKNOWN);
}

HRESULT GlDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                         UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                         const void* vertices, UINT stride)
{
    const HRESULT result = DeviceState::DrawIndexedPrimitiveUP(type, minVertexIndex, numVertices, primitiveCount,
                                                               indices, indexFormat, vertices, stride);
    if (FAILED(result))
        return result;
    // Refused before any reading, since every index is read below.
    if (!indices)
        return D3DERR_INVALIDCALL;
    // OpenGL reads the caller's memory for every index: one past the vertex range would read past the
    // vertices, so such a draw draws nothing.
    const UINT count = VerticesFor(type, primitiveCount);
    // Example: minVertexIndex 0 and numVertices 4 allow indices 0..3, so an index of 4 fails the
    // whole draw.
    const UINT end = minVertexIndex + numVertices;
    if (indexFormat == D3DFMT_INDEX16)
    {
        const std::uint16_t* index = static_cast<const std::uint16_t*>(indices);
        for (UINT i = 0; i < count; ++i)
            if (index[i] >= end)
                return D3DERR_INVALIDCALL;
    }
    else
    {
        const std::uint32_t* index = static_cast<const std::uint32_t*>(indices);
        for (UINT i = 0; i < count; ++i)
            if (index[i] >= end)
                return D3DERR_INVALIDCALL;
    }
    // min + num is handed on as the vertex count because OpenGL indexes from the start of the
    // array. Colour conversion must then cover every vertex from 0 up to the highest allowed
    // index.
    return Draw(type, primitiveCount, vertices, stride, minVertexIndex + numVertices, indices, indexFormat);
}
