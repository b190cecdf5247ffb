// The device state every backend shares: Direct3D 9's default states, argument checks, bindings with their
// references, scene nesting, the lost-device states and the recording of calls into an attached log.
#include "platform/DeviceState.h"

#include "platform/D3DX.h"
#include "platform/DeviceLog.h"
#include "platform/ShaderAssembler.h"

#include <algorithm>
#include <cstring>

namespace {

D3DMATRIX IdentityMatrix()
{
    D3DMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

// Built once during static initialization and shared as the default of every transform slot and as
// what Transform returns for a state with no slot.
const D3DMATRIX Identity = IdentityMatrix();

template <class T>
T& Writable(std::shared_ptr<T>& section)
{
    // Copy-on-write: DeviceStateBlock copies, such as each DrawRecord's State, share sections
    // through shared_ptr. A section used by more than one block is cloned before the write, so a
    // snapshot taken at a draw keeps the values it saw while Current moves on; after one draw, the
    // next SetRenderState copies only the half it changes.
    if (section.use_count() > 1)
        section = std::make_shared<T>(*section);
    return *section;
}

// Makes object (a shader or texture, or null) the bound one: the new one is referenced before the old one is
// let go, so binding the bound object again keeps it alive.
template <class Object>
void Bind(Object*& bound, Object* object)
{
    if (object)
        object->AddRef();
    if (bound)
        bound->Release();
    bound = object;
}

// Hands the bound object out with a reference of its own; D3DERR_INVALIDCALL for a null out.
template <class Object>
HRESULT HandOut(Object* bound, Object** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = bound;
    // With nothing bound, *out becomes null and the call still returns D3D_OK.
    if (*out)
        (*out)->AddRef();
    return D3D_OK;
}

// The id a log and the state block use for a render target: the texture's for a texture's surface, the
// surface's own for the back buffer.
UINT TargetId(const GraphicsSurface* surface)
{
    if (!surface)
        return 0;
    // The back buffer has no Container, so its own surface Id is used; a null surface, as from a
    // refused SetRenderTarget, gives 0.
    return surface->Container ? surface->Container->Id : surface->Id;
}

bool VersionAtMost(DWORD version, DWORD limit)
{
    // Only the major and minor fields are compared, so the type bits in the token's high word do
    // not matter: 2.0 against a limit of 3.0 passes, 2.1 against a limit of 2.0 fails.
    DWORD major = D3DSHADER_VERSION_MAJOR(version), minor = D3DSHADER_VERSION_MINOR(version);
    DWORD limitMajor = D3DSHADER_VERSION_MAJOR(limit), limitMinor = D3DSHADER_VERSION_MINOR(limit);
    return major < limitMajor || (major == limitMajor && minor <= limitMinor);
}

} // namespace

UINT VerticesFor(D3DPRIMITIVETYPE type, UINT primitives)
{
    // Vertex (or index) count for a primitive count: a strip or fan of 4 triangles takes 6
    // vertices, a list of 4 takes 12. An unknown type gives 0, which CheckDraw refuses.
    switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    }
    return 0;
}

const char* DeviceCallName(DeviceCall call)
{
    switch (call) {
    case DeviceCall::TestCooperativeLevel: return "TestCooperativeLevel";
    case DeviceCall::Reset: return "Reset";
    case DeviceCall::Present: return "Present";
    case DeviceCall::GetRenderTarget: return "GetRenderTarget";
    case DeviceCall::SetRenderTarget: return "SetRenderTarget";
    case DeviceCall::SetViewport: return "SetViewport";
    case DeviceCall::BeginScene: return "BeginScene";
    case DeviceCall::EndScene: return "EndScene";
    case DeviceCall::Clear: return "Clear";
    case DeviceCall::SetTransform: return "SetTransform";
    case DeviceCall::GetTransform: return "GetTransform";
    case DeviceCall::MultiplyTransform: return "MultiplyTransform";
    case DeviceCall::SetRenderState: return "SetRenderState";
    case DeviceCall::GetRenderState: return "GetRenderState";
    case DeviceCall::SetTextureStageState: return "SetTextureStageState";
    case DeviceCall::SetSamplerState: return "SetSamplerState";
    case DeviceCall::SetTexture: return "SetTexture";
    case DeviceCall::SetMaterial: return "SetMaterial";
    case DeviceCall::SetLight: return "SetLight";
    case DeviceCall::LightEnable: return "LightEnable";
    case DeviceCall::SetFVF: return "SetFVF";
    case DeviceCall::DrawPrimitiveUP: return "DrawPrimitiveUP";
    case DeviceCall::DrawIndexedPrimitiveUP: return "DrawIndexedPrimitiveUP";
    case DeviceCall::CreateTexture: return "CreateTexture";
    case DeviceCall::CreateVertexShader: return "CreateVertexShader";
    case DeviceCall::SetVertexShader: return "SetVertexShader";
    case DeviceCall::SetVertexShaderConstantF: return "SetVertexShaderConstantF";
    case DeviceCall::CreatePixelShader: return "CreatePixelShader";
    case DeviceCall::SetPixelShader: return "SetPixelShader";
    case DeviceCall::SetPixelShaderConstantF: return "SetPixelShaderConstantF";
    case DeviceCall::Release: return "Release";
    }
    return "?";
}

int TransformSlot(D3DTRANSFORMSTATETYPE state)
{
    // Maps a transform state onto one of eleven slots: view 0, projection 1, texture stages 0 to 7
    // onto 2 to 9 (D3DTS_TEXTURE3 gives 5), world 10. Any other state, including world matrices
    // other than D3DTS_WORLD, gives -1 and is refused by the callers.
    if (state == D3DTS_VIEW)
        return 0;
    if (state == D3DTS_PROJECTION)
        return 1;
    if (state >= D3DTS_TEXTURE0 && state <= D3DTS_TEXTURE7)
        return 2 + int(state - D3DTS_TEXTURE0);
    if (state == D3DTS_WORLD)
        return 10;
    return -1;
}

D3DLIGHT9 DefaultLight()
{
    // The light LightEnable installs on an index never set: a white directional light pointing
    // along +z with every other field zero.
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    return light;
}

// ---------------------------------------------------------------------------------------------------------
// DeviceStateBlock
// ---------------------------------------------------------------------------------------------------------
DeviceStateBlock DeviceStateBlock::Defaults(bool depthBuffer, UINT width, UINT height)
{
    DeviceStateBlock block;
    // The full table starts at zero, so every state not named below defaults to 0.
    DWORD rs[RenderStateCount] = {};
    // The depth test is on by default only when the device was made with an automatic depth
    // buffer.
    rs[D3DRS_ZENABLE] = depthBuffer ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGTABLEMODE] = D3DFOG_NONE;
    // Float states are stored as their bit patterns, so FOGEND 1.0 is kept as FloatToDword(1.0f),
    // not as 1.
    rs[D3DRS_FOGSTART] = FloatToDword(0.0f);
    rs[D3DRS_FOGEND] = FloatToDword(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatToDword(1.0f);
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_FOGVERTEXMODE] = D3DFOG_NONE;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_COLORWRITEENABLE] = 0x0000000F;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    // The table is split into two shared sections of RenderHalf values each, so a change copies
    // only one half; the copy relies on the two halves together covering the RenderStateCount
    // entries.
    for (int half = 0; half < 2; half++) {
        block.Render[half] = std::make_shared<RenderSection>();
        std::memcpy(block.Render[half]->Values, rs + half * RenderHalf, sizeof(RenderSection));
    }

    auto stage = std::make_shared<StageSection>();
    std::memset(stage.get(), 0, sizeof(StageSection));
    auto sampler = std::make_shared<SamplerSection>();
    std::memset(sampler.get(), 0, sizeof(SamplerSection));
    auto textures = std::make_shared<TextureSection>();
    // Zeroed texture ids mean no texture on any stage.
    std::memset(textures.get(), 0, sizeof(TextureSection));
    for (UINT s = 0; s < TextureStageCount; s++) {
        DWORD* st = stage->Stages[s];
        // Stage 0 modulates the texture with the current colour and passes texture alpha through;
        // later stages start disabled, and each stage reads the texture coordinate set of its own
        // number.
        st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        st[D3DTSS_TEXCOORDINDEX] = s;
        st[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
        st[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        st[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        st[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }
    for (UINT s = 0; s < SamplerCount; s++) {
        DWORD* sa = sampler->Samplers[s];
        sa[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sa[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sa[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sa[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sa[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sa[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sa[D3DSAMP_MAXANISOTROPY] = 1;
    }
    block.Stage = stage;
    block.Sampler = sampler;
    block.Texture = textures;

    auto transforms = std::make_shared<TransformSection>();
    // Every transform slot starts as identity.
    for (D3DMATRIX& m : transforms->Matrices)
        m = Identity;
    block.Transforms = transforms;

    auto lights = std::make_shared<LightSection>();
    // Zeroed: no light set or enabled and an all-zero material.
    std::memset(lights.get(), 0, sizeof(LightSection));
    block.Lights = lights;

    auto misc = std::make_shared<MiscSection>();
    std::memset(misc.get(), 0, sizeof(MiscSection));
    // The viewport covers the whole back buffer with depth 0 to 1.
    misc->Viewport = {0, 0, width, height, 0.0f, 1.0f};
    block.Misc = misc;

    auto constants = std::make_shared<ConstantSection>();
    std::memset(constants.get(), 0, sizeof(ConstantSection));
    block.Constants = constants;
    return block;
}

DWORD DeviceStateBlock::RenderState(D3DRENDERSTATETYPE state) const
{
    // The state picks a half by division and a slot by remainder: state RenderHalf + 3 reads
    // Render[1]->Values[3]. Out-of-range states read 0 rather than failing.
    return state < RenderStateCount ? Render[state / RenderHalf]->Values[state % RenderHalf] : 0;
}

DWORD DeviceStateBlock::StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const
{
    // Like the other getters here, an index out of range yields 0 instead of an error.
    return stage < TextureStageCount && type < TextureStageStateCount ? Stage->Stages[stage][type] : 0;
}

DWORD DeviceStateBlock::SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const
{
    return sampler < SamplerCount && type < SamplerStateCount ? Sampler->Samplers[sampler][type] : 0;
}

UINT DeviceStateBlock::TextureId(DWORD stage) const
{
    // Texture ids are kept per sampler stage, so the bound is SamplerCount, not TextureStageCount.
    return stage < SamplerCount ? Texture->Textures[stage] : 0;
}

const D3DMATRIX& DeviceStateBlock::Transform(D3DTRANSFORMSTATETYPE state) const
{
    int slot = TransformSlot(state);
    // An unmapped state returns the shared identity rather than failing.
    return slot < 0 ? Identity : Transforms->Matrices[slot];
}

const D3DLIGHT9& DeviceStateBlock::Light(DWORD index) const
{
    // Out-of-range indices get a zeroed light that lives for the whole program.
    static const D3DLIGHT9 none = {};
    return index < LightCount ? Lights->Lights[index] : none;
}

bool DeviceStateBlock::LightSet(DWORD index) const
{
    return index < LightCount && Lights->Set[index];
}

bool DeviceStateBlock::LightEnabled(DWORD index) const
{
    return index < LightCount && Lights->Enabled[index];
}

UINT DeviceStateBlock::EnabledLightCount() const
{
    UINT count = 0;
    // Counts enabled flags over every light index, whether or not the light was set.
    for (bool enabled : Lights->Enabled)
        count += enabled ? 1 : 0;
    return count;
}

const D3DMATERIAL9& DeviceStateBlock::Material() const
{
    return Lights->Material;
}

const float* DeviceStateBlock::VertexConstant(UINT reg) const
{
    return reg < VertexShaderConstantCount ? Constants->Vertex[reg] : nullptr;
}

const float* DeviceStateBlock::PixelConstant(UINT reg) const
{
    return reg < PixelShaderConstantCount ? Constants->Pixel[reg] : nullptr;
}

void DeviceStateBlock::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // The setters do no range checks; DeviceState validates the index first. A value equal to the
    // stored one writes nothing, so a redundant set never clones a shared section.
    std::shared_ptr<RenderSection>& half = Render[state / RenderHalf];
    if (half->Values[state % RenderHalf] != value)
        Writable(half).Values[state % RenderHalf] = value;
}

void DeviceStateBlock::SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (Stage->Stages[stage][type] != value)
        Writable(Stage).Stages[stage][type] = value;
}

void DeviceStateBlock::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (Sampler->Samplers[sampler][type] != value)
        Writable(Sampler).Samplers[sampler][type] = value;
}

void DeviceStateBlock::SetTextureId(DWORD stage, UINT id)
{
    if (Texture->Textures[stage] != id)
        Writable(Texture).Textures[stage] = id;
}

void DeviceStateBlock::SetTransform(int slot, const D3DMATRIX& matrix)
{
    // Unlike the compare-first setters, transforms, lights, material, render target and viewport
    // always take a writable copy, even for an equal value.
    Writable(Transforms).Matrices[slot] = matrix;
}

void DeviceStateBlock::SetLight(DWORD index, const D3DLIGHT9& light)
{
    LightSection& section = Writable(Lights);
    section.Lights[index] = light;
    // Set is what lets GetLight and GetLightEnable succeed for this index.
    section.Set[index] = true;
}

void DeviceStateBlock::SetLightEnabled(DWORD index, bool enabled)
{
    Writable(Lights).Enabled[index] = enabled;
}

void DeviceStateBlock::SetMaterial(const D3DMATERIAL9& material)
{
    Writable(Lights).Material = material;
}

void DeviceStateBlock::SetFvf(DWORD fvf)
{
    if (Misc->Fvf != fvf)
        Writable(Misc).Fvf = fvf;
}

void DeviceStateBlock::SetVertexShaderId(UINT id)
{
    if (Misc->VertexShader != id)
        Writable(Misc).VertexShader = id;
}

void DeviceStateBlock::SetPixelShaderId(UINT id)
{
    if (Misc->PixelShader != id)
        Writable(Misc).PixelShader = id;
}

void DeviceStateBlock::SetRenderTargetId(UINT id)
{
    Writable(Misc).RenderTarget = id;
}

void DeviceStateBlock::SetViewport(const D3DVIEWPORT9& viewport)
{
    Writable(Misc).Viewport = viewport;
}

void DeviceStateBlock::SetVertexConstants(UINT start, const float* data, UINT count)
{
    // Each register is 16 bytes, four floats; the caller keeps start + count within the array.
    std::memcpy(Writable(Constants).Vertex[start], data, std::size_t(count) * 16);
}

void DeviceStateBlock::SetPixelConstants(UINT start, const float* data, UINT count)
{
    std::memcpy(Writable(Constants).Pixel[start], data, std::size_t(count) * 16);
}

// ---------------------------------------------------------------------------------------------------------
// DeviceState
// ---------------------------------------------------------------------------------------------------------
DeviceState::DeviceState(const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters)
    : DeviceCaps(caps), Parameters(parameters)
{
    D3DSURFACE_DESC desc = {};
    desc.Format = Parameters.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : Parameters.BackBufferFormat;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = D3DUSAGE_RENDERTARGET;
    desc.Pool = D3DPOOL_DEFAULT;
    desc.Width = Parameters.BackBufferWidth;
    desc.Height = Parameters.BackBufferHeight;
    // An unknown back-buffer format falls back to X8R8G8B8. The back buffer has no container; the
    // device owns its first reference and drops it only in the destructor, while ResetState binds
    // it as the render target with a reference of its own.
    BackBufferSurface = new GraphicsSurface(this, nullptr, desc);
    ResetState();
}

DeviceState::~DeviceState()
{
    // Bindings release their references first.
    ReleaseBindings();
    // Every resource still alive is detached: its Owner, and a texture's Level0 surface's Owner,
    // is cleared before OnDeviceGone is called.
    for (GraphicsResource* resource : LiveResources) {
        resource->Owner = nullptr;
        if (auto* texture = dynamic_cast<GraphicsTexture*>(resource)) {
            if (texture->Level0)
                texture->Level0->Owner = nullptr;
        }
        resource->OnDeviceGone();
    }
    LiveResources.clear();
    // The back buffer is detached the same way, then the reference taken in the constructor is
    // dropped.
    BackBufferSurface->Owner = nullptr;
    BackBufferSurface->Release();
}

void DeviceState::ReleaseBindings()
{
    // Each pointer is nulled after its release, so a second call, as when Reset runs
    // ReleaseBindings and then ResetState, releases nothing twice.
    for (GraphicsTexture*& texture : Textures) {
        if (texture)
            texture->Release();
        texture = nullptr;
    }
    if (CurrentVertexShader)
        CurrentVertexShader->Release();
    CurrentVertexShader = nullptr;
    if (CurrentPixelShader)
        CurrentPixelShader->Release();
    CurrentPixelShader = nullptr;
    if (RenderTarget)
        RenderTarget->Release();
    RenderTarget = nullptr;
}

void DeviceState::ResetState()
{
    ReleaseBindings();
    // Current is replaced wholesale; snapshots already kept in draw records hold their own
    // references to the old sections and stay as they were.
    Current = DeviceStateBlock::Defaults(Parameters.EnableAutoDepthStencil != 0, Parameters.BackBufferWidth,
                                         Parameters.BackBufferHeight);
    // Back to the back buffer, with a reference that the next ReleaseBindings returns; scene
    // nesting restarts at 0.
    RenderTarget = BackBufferSurface;
    RenderTarget->AddRef();
    Current.SetRenderTargetId(TargetId(RenderTarget));
    Scenes = 0;
}

DeviceLog* DeviceState::Recording() const
{
    // Paused stops the recording of calls, draws, clears, matrices, lights, materials and
    // constants; texture and shader creation and uploads test Log directly and are kept even while
    // paused.
    return Log && !Log->Paused ? Log : nullptr;
}

HRESULT DeviceState::Record(DeviceCall call, HRESULT result, DWORD a, DWORD b, DWORD c, int index)
{
    // Returning result lets every method end with return Record(...).
    if (Recording())
        Log->Calls.push_back({call, result, a, b, c, index});
    return result;
}

int DeviceState::LogConstants(const float* data, UINT registerCount)
{
    if (!Recording())
        return -1;
    const int index = int(Log->Constants.size());
    Log->Constants.insert(Log->Constants.end(), data, data + std::size_t(registerCount) * 4);
    return index;
}

ULONG DeviceState::Release()
{
    // Logged before the base Release so A is the count this call leaves: with 3 references, A is
    // 2. A device already at 0 logs nothing.
    if (RefCount() > 0)
        Record(DeviceCall::Release, D3D_OK, RefCount() - 1);
    return GraphicsDevice::Release();
}

HRESULT DeviceState::TestCooperativeLevel()
{
    // Cooperative is D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET, as set by Lose,
    // AllowReset and Reset.
    return Record(DeviceCall::TestCooperativeLevel, Cooperative);
}

void DeviceState::Lose()
{
    // Marks the device lost: Present and Reset then fail with D3DERR_DEVICELOST until AllowReset
    // is called.
    Cooperative = D3DERR_DEVICELOST;
    ResetAllowed = false;
}

void DeviceState::AllowReset()
{
    // A device that is not lost stays as it is.
    if (Cooperative == D3D_OK)
        return;
    Cooperative = D3DERR_DEVICENOTRESET;
    ResetAllowed = true;
}

HRESULT DeviceState::Reset(D3DPRESENT_PARAMETERS* parameters)
{
    if (!parameters)
        return Record(DeviceCall::Reset, D3DERR_INVALIDCALL);
    // Still lost: the request is refused with D3DERR_DEVICELOST and the asked-for size is logged.
    if (Cooperative != D3D_OK && !ResetAllowed)
        return Record(DeviceCall::Reset, D3DERR_DEVICELOST, parameters->BackBufferWidth,
                      parameters->BackBufferHeight);
    // Bindings go first, so the device's only remaining reference to the back buffer is the
    // constructor's, and a count above 1 means someone else holds it, e.g. a surface from
    // GetRenderTarget not yet released.
    ReleaseBindings();
    bool defaultPoolAlive = BackBufferSurface->RefCount() > 1;
    // Any default-pool texture still alive blocks the reset, as does the back buffer held
    // elsewhere.
    for (GraphicsResource* resource : LiveResources) {
        auto* texture = dynamic_cast<GraphicsTexture*>(resource);
        if (texture && texture->Desc.Pool == D3DPOOL_DEFAULT)
            defaultPoolAlive = true;
    }
    if (defaultPoolAlive) {
        // Direct3D refuses to reset while video-memory objects live; the device stays waiting for a reset.
        Cooperative = D3DERR_DEVICENOTRESET;
        ResetAllowed = true;
        // States and bindings still return to defaults, sized by the old parameters.
        ResetState();
        return Record(DeviceCall::Reset, D3DERR_INVALIDCALL, parameters->BackBufferWidth,
                      parameters->BackBufferHeight);
    }
    // Zero width or height and an unknown format keep the current values, and those are written
    // back into the caller's struct.
    if (parameters->BackBufferWidth == 0)
        parameters->BackBufferWidth = Parameters.BackBufferWidth;
    if (parameters->BackBufferHeight == 0)
        parameters->BackBufferHeight = Parameters.BackBufferHeight;
    if (parameters->BackBufferFormat == D3DFMT_UNKNOWN)
        parameters->BackBufferFormat = BackBufferSurface->Desc.Format;
    Parameters = *parameters;
    // The same surface object is resized in place, so existing pointers to it still refer to the
    // back buffer.
    BackBufferSurface->Desc.Width = Parameters.BackBufferWidth;
    BackBufferSurface->Desc.Height = Parameters.BackBufferHeight;
    BackBufferSurface->Desc.Format = Parameters.BackBufferFormat;
    Cooperative = D3D_OK;
    ResetAllowed = false;
    // Runs after Parameters changes, so the default viewport covers the new size.
    ResetState();
    return Record(DeviceCall::Reset, D3D_OK, Parameters.BackBufferWidth, Parameters.BackBufferHeight);
}

HRESULT DeviceState::Present(const RECT*, const RECT*, HWND, const void*)
{
    // A refused Present logs the count so far unchanged: after two presents and a loss, A stays 2.
    if (Cooperative != D3D_OK)
        return Record(DeviceCall::Present, D3DERR_DEVICELOST, Presents);
    Presents++;
    return Record(DeviceCall::Present, D3D_OK, Presents);
}

HRESULT DeviceState::GetRenderTarget(DWORD index, GraphicsSurface** surface)
{
    if (!surface)
        return Record(DeviceCall::GetRenderTarget, D3DERR_INVALIDCALL, index);
    *surface = nullptr;
    // *surface was nulled before this check, so a refused call leaves no stale pointer; on success
    // the caller owns the added reference.
    if (index != 0 || !RenderTarget)
        return Record(DeviceCall::GetRenderTarget, D3DERR_INVALIDCALL, index);
    RenderTarget->AddRef();
    *surface = RenderTarget;
    return Record(DeviceCall::GetRenderTarget, D3D_OK, index, TargetId(RenderTarget));
}

HRESULT DeviceState::SetRenderTarget(DWORD index, GraphicsSurface* surface)
{
    // Accepts index 0 only, and a surface of this device that is either the back buffer or a
    // texture made with D3DUSAGE_RENDERTARGET; Container is read only when the surface is not the
    // back buffer.
    if (index != 0 || !surface || surface->Owner != this ||
        !(surface->IsBackBuffer() || (surface->Container->Desc.Usage & D3DUSAGE_RENDERTARGET)))
        return Record(DeviceCall::SetRenderTarget, D3DERR_INVALIDCALL, index, TargetId(surface));
    // Referencing the new target before releasing the old keeps it alive when the same surface is
    // set again.
    surface->AddRef();
    if (RenderTarget)
        RenderTarget->Release();
    RenderTarget = surface;
    Current.SetRenderTargetId(TargetId(surface));
    // Setting a target resets the viewport to cover all of it.
    Current.SetViewport({0, 0, surface->Desc.Width, surface->Desc.Height, 0.0f, 1.0f});
    return Record(DeviceCall::SetRenderTarget, D3D_OK, index, TargetId(surface));
}

HRESULT DeviceState::SetViewport(const D3DVIEWPORT9* viewport)
{
    if (!viewport || viewport->MinZ < 0.0f || viewport->MaxZ > 1.0f || viewport->MinZ > viewport->MaxZ)
        return Record(DeviceCall::SetViewport, D3DERR_INVALIDCALL);
    const D3DSURFACE_DESC& target = RenderTarget->Desc;
    // The rectangle must fit in the current target: with a 640 by 480 target, X 600 and Width 100
    // reach 700 and are refused.
    if (viewport->X + viewport->Width > target.Width || viewport->Y + viewport->Height > target.Height)
        return Record(DeviceCall::SetViewport, D3DERR_INVALIDCALL, viewport->Width, viewport->Height);
    Current.SetViewport(*viewport);
    return Record(DeviceCall::SetViewport, D3D_OK, viewport->Width, viewport->Height);
}

// Getters other than GetTransform, GetRenderState and GetRenderTarget are not logged.
HRESULT DeviceState::GetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = Current.Viewport();
    return D3D_OK;
}

HRESULT DeviceState::BeginScene()
{
    // Nesting is allowed and never refused; A is the depth after the call.
    Scenes++;
    return Record(DeviceCall::BeginScene, D3D_OK, DWORD(Scenes));
}

HRESULT DeviceState::EndScene()
{
    // An EndScene without an open scene fails and logs depth 0.
    if (Scenes == 0)
        return Record(DeviceCall::EndScene, D3DERR_INVALIDCALL, 0);
    Scenes--;
    return Record(DeviceCall::EndScene, D3D_OK, DWORD(Scenes));
}

HRESULT DeviceState::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                           DWORD stencil)
{
    // Depth clears need an automatic depth buffer, and stencil clears need that buffer's format to
    // be D24S8.
    bool depth = Parameters.EnableAutoDepthStencil != 0;
    bool stencilBits = depth && Parameters.AutoDepthStencilFormat == D3DFMT_D24S8;
    // Refused are: no known flag, any unknown flag, depth or stencil without the matching buffer,
    // a rectangle count with null rects, and z outside 0 to 1.
    bool bad = (flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) == 0 ||
               (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 ||
               ((flags & D3DCLEAR_ZBUFFER) && !depth) || ((flags & D3DCLEAR_STENCIL) && !stencilBits) ||
               (count > 0 && !rects) || z < 0.0f || z > 1.0f;
    if (bad)
        return Record(DeviceCall::Clear, D3DERR_INVALIDCALL, flags, colour, count);
    int index = -1;
    if (Recording()) {
        index = int(Log->Clears.size());
        // Calls.size() is read before Record appends, so CallIndex is exactly the position the
        // Clear's own record will take.
        Log->Clears.push_back({int(Log->Calls.size()), flags, colour, z, stencil, count, Current.RenderTargetId()});
    }
    return Record(DeviceCall::Clear, D3D_OK, flags, colour, count, index);
}

HRESULT DeviceState::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    int slot = TransformSlot(state);
    if (slot < 0 || !matrix)
        return Record(DeviceCall::SetTransform, D3DERR_INVALIDCALL, state);
    Current.SetTransform(slot, *matrix);
    int index = -1;
    if (Recording()) {
        index = int(Log->Matrices.size());
        // The log keeps its own copy of the matrix, linked through the record's Index.
        Log->Matrices.push_back(*matrix);
    }
    return Record(DeviceCall::SetTransform, D3D_OK, state, 0, 0, index);
}

HRESULT DeviceState::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (TransformSlot(state) < 0 || !matrix)
        return Record(DeviceCall::GetTransform, D3DERR_INVALIDCALL, state);
    *matrix = Current.Transform(state);
    return Record(DeviceCall::GetTransform, D3D_OK, state);
}

HRESULT DeviceState::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    int slot = TransformSlot(state);
    if (slot < 0 || !matrix)
        return Record(DeviceCall::MultiplyTransform, D3DERR_INVALIDCALL, state);
    D3DMATRIX product;
    // D3DXMatrixMultiply(out, a, b) forms a times b, so the new transform is the given matrix
    // times the old one; the log keeps the given matrix, not the product.
    D3DXMatrixMultiply(&product, matrix, &Current.Transform(state));
    Current.SetTransform(slot, product);
    int index = -1;
    if (Recording()) {
        index = int(Log->Matrices.size());
        Log->Matrices.push_back(*matrix);
    }
    return Record(DeviceCall::MultiplyTransform, D3D_OK, state, 0, 0, index);
}

HRESULT DeviceState::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    // State 0 and states at or past RenderStateCount are refused; any value is stored as given.
    if (state == 0 || state >= RenderStateCount)
        return Record(DeviceCall::SetRenderState, D3DERR_INVALIDCALL, state, value);
    Current.SetRenderState(state, value);
    return Record(DeviceCall::SetRenderState, D3D_OK, state, value);
}

HRESULT DeviceState::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (state == 0 || state >= RenderStateCount || !value)
        return Record(DeviceCall::GetRenderState, D3DERR_INVALIDCALL, state);
    *value = Current.RenderState(state);
    // Successful gets are logged with the value read as B; LastRenderState looks only at
    // SetRenderState records.
    return Record(DeviceCall::GetRenderState, D3D_OK, state, *value);
}

HRESULT DeviceState::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    // Type 0 is refused too, though it fits the table.
    if (stage >= TextureStageCount || type == 0 || type >= TextureStageStateCount)
        return Record(DeviceCall::SetTextureStageState, D3DERR_INVALIDCALL, stage, type, value);
    Current.SetStageState(stage, type, value);
    return Record(DeviceCall::SetTextureStageState, D3D_OK, stage, type, value);
}

HRESULT DeviceState::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (stage >= TextureStageCount || type == 0 || type >= TextureStageStateCount || !value)
        return D3DERR_INVALIDCALL;
    *value = Current.StageState(stage, type);
    return D3D_OK;
}

HRESULT DeviceState::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (sampler >= SamplerCount || type == 0 || type >= SamplerStateCount)
        return Record(DeviceCall::SetSamplerState, D3DERR_INVALIDCALL, sampler, type, value);
    Current.SetSamplerState(sampler, type, value);
    return Record(DeviceCall::SetSamplerState, D3D_OK, sampler, type, value);
}

HRESULT DeviceState::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (sampler >= SamplerCount || type == 0 || type >= SamplerStateCount || !value)
        return D3DERR_INVALIDCALL;
    *value = Current.SamplerState(sampler, type);
    return D3D_OK;
}

HRESULT DeviceState::SetTexture(DWORD stage, GraphicsTexture* texture)
{
    // A texture from another device is refused and logged with its id; a null texture unbinds the
    // stage and logs id 0.
    if (stage >= SamplerCount || (texture && texture->Owner != this))
        return Record(DeviceCall::SetTexture, D3DERR_INVALIDCALL, stage, texture ? texture->Id : 0);
    Bind(Textures[stage], texture);
    Current.SetTextureId(stage, texture ? texture->Id : 0);
    return Record(DeviceCall::SetTexture, D3D_OK, stage, texture ? texture->Id : 0);
}

HRESULT DeviceState::GetTexture(DWORD stage, GraphicsTexture** texture)
{
    if (stage >= SamplerCount)
        return D3DERR_INVALIDCALL;
    // The stage is checked here because HandOut only checks the out pointer.
    return HandOut(Textures[stage], texture);
}

HRESULT DeviceState::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material)
        return Record(DeviceCall::SetMaterial, D3DERR_INVALIDCALL);
    Current.SetMaterial(*material);
    int index = -1;
    if (Recording()) {
        index = int(Log->Materials.size());
        Log->Materials.push_back(*material);
    }
    return Record(DeviceCall::SetMaterial, D3D_OK, 0, 0, 0, index);
}

HRESULT DeviceState::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = Current.Material();
    return D3D_OK;
}

HRESULT DeviceState::SetLight(DWORD index, const D3DLIGHT9* light)
{
    // Only point, spot and directional lights are accepted.
    if (index >= LightCount || !light ||
        (light->Type != D3DLIGHT_POINT && light->Type != D3DLIGHT_SPOT && light->Type != D3DLIGHT_DIRECTIONAL))
        return Record(DeviceCall::SetLight, D3DERR_INVALIDCALL, index);
    Current.SetLight(index, *light);
    // record holds the index into Log->Lights, -1 when not recording.
    int record = -1;
    if (Recording()) {
        record = int(Log->Lights.size());
        Log->Lights.push_back(*light);
    }
    return Record(DeviceCall::SetLight, D3D_OK, index, 0, 0, record);
}

HRESULT DeviceState::GetLight(DWORD index, D3DLIGHT9* light)
{
    // A light never set, by SetLight or LightEnable, cannot be read back.
    if (index >= LightCount || !light || !Current.LightSet(index))
        return D3DERR_INVALIDCALL;
    *light = Current.Light(index);
    return D3D_OK;
}

HRESULT DeviceState::LightEnable(DWORD index, BOOL enable)
{
    if (index >= LightCount)
        return Record(DeviceCall::LightEnable, D3DERR_INVALIDCALL, index, DWORD(enable != 0));
    // Enabling or disabling a light never set first installs DefaultLight, so GetLight then
    // succeeds; the enabled flag is written only on a change.
    if (!Current.LightSet(index))
        Current.SetLight(index, DefaultLight());
    if (Current.LightEnabled(index) != (enable != 0))
        Current.SetLightEnabled(index, enable != 0);
    return Record(DeviceCall::LightEnable, D3D_OK, index, DWORD(enable != 0));
}

HRESULT DeviceState::GetLightEnable(DWORD index, BOOL* enable)
{
    if (index >= LightCount || !enable || !Current.LightSet(index))
        return D3DERR_INVALIDCALL;
    *enable = Current.LightEnabled(index) ? 1 : 0;
    return D3D_OK;
}

HRESULT DeviceState::SetFVF(DWORD fvf)
{
    // Any value is accepted here; a zero FVF is refused only when a draw is checked.
    Current.SetFvf(fvf);
    return Record(DeviceCall::SetFVF, D3D_OK, fvf);
}

HRESULT DeviceState::GetFVF(DWORD* fvf)
{
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = Current.Fvf();
    return D3D_OK;
}

HRESULT DeviceState::CheckDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) const
{
    // A draw needs an open scene, a vertex pointer, between 1 and MaxPrimitiveCount primitives and
    // a known type.
    if (Scenes == 0 || !vertices || primitiveCount == 0 || primitiveCount > DeviceCaps.MaxPrimitiveCount ||
        VerticesFor(type, primitiveCount) == 0)
        return D3DERR_INVALIDCALL;
    // The vertex layout must fit in the stride, or the draw would read past each vertex.
    if (Current.Fvf() == 0 || stride < FvfVertexSize(Current.Fvf()))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT DeviceState::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                     UINT stride)
{
    HRESULT result = CheckDraw(type, primitiveCount, vertices, stride);
    if (FAILED(result))
        return Record(DeviceCall::DrawPrimitiveUP, result, type, primitiveCount);
    int index = -1;
    if (Recording()) {
        index = int(Log->Draws.size());
        // The record is built in place in Draws; CallIndex takes the position its own CallRecord
        // will get when Record appends.
        Log->Draws.emplace_back();
        DrawRecord& draw = Log->Draws.back();
        draw.CallIndex = int(Log->Calls.size());
        draw.Indexed = false;
        draw.Type = type;
        draw.PrimitiveCount = primitiveCount;
        draw.VertexCount = VerticesFor(type, primitiveCount);
        draw.MinVertexIndex = 0;
        draw.NumVertices = draw.VertexCount;
        draw.IndexFormat = D3DFMT_UNKNOWN;
        draw.Stride = stride;
        draw.SceneDepth = Scenes;
        // Copying Current shares its sections, so the snapshot copies no state until a later
        // setter changes a section.
        draw.State = Current;
        if (Log->KeepVertices) {
            const BYTE* bytes = static_cast<const BYTE*>(vertices);
            // VertexCount times stride bytes are kept: a triangle list of 2 primitives with stride
            // 28 keeps 168 bytes.
            draw.Vertices.assign(bytes, bytes + std::size_t(draw.VertexCount) * stride);
        }
    }
    return Record(DeviceCall::DrawPrimitiveUP, D3D_OK, type, primitiveCount, 0, index);
}

HRESULT DeviceState::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                            UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                            const void* vertices, UINT stride)
{
    HRESULT result = CheckDraw(type, primitiveCount, vertices, stride);
    // An indexed draw also needs an index pointer, a nonzero vertex range and 16- or 32-bit
    // indices.
    if (SUCCEEDED(result) && (!indices || numVertices == 0 ||
                              (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32)))
        result = D3DERR_INVALIDCALL;
    if (FAILED(result))
        return Record(DeviceCall::DrawIndexedPrimitiveUP, result, type, primitiveCount);
    // Every index must fall in the vertex range the caller gave, or the draw would read memory it was not
    // given.
    UINT indexCount = VerticesFor(type, primitiveCount);
    bool outOfRange = false;
    // end is one past the last allowed index: MinVertexIndex 4 and NumVertices 3 allow indices 4
    // to 6.
    UINT end = minVertexIndex + numVertices;
    if (indexFormat == D3DFMT_INDEX32) {
        const std::uint32_t* list = static_cast<const std::uint32_t*>(indices);
        // Every index is read even after one fails; a single out-of-range index refuses the whole
        // draw.
        for (UINT i = 0; i < indexCount; i++)
            outOfRange |= list[i] < minVertexIndex || list[i] >= end;
    } else {
        const std::uint16_t* list = static_cast<const std::uint16_t*>(indices);
        for (UINT i = 0; i < indexCount; i++)
            outOfRange |= list[i] < minVertexIndex || list[i] >= end;
    }
    if (outOfRange)
        return Record(DeviceCall::DrawIndexedPrimitiveUP, D3DERR_INVALIDCALL, type, primitiveCount);
    int index = -1;
    if (Recording()) {
        index = int(Log->Draws.size());
        Log->Draws.emplace_back();
        DrawRecord& draw = Log->Draws.back();
        draw.CallIndex = int(Log->Calls.size());
        draw.Indexed = true;
        draw.Type = type;
        draw.PrimitiveCount = primitiveCount;
        draw.VertexCount = indexCount;
        draw.MinVertexIndex = minVertexIndex;
        draw.NumVertices = numVertices;
        draw.IndexFormat = indexFormat;
        draw.Stride = stride;
        draw.SceneDepth = Scenes;
        draw.State = Current;
        if (Log->KeepVertices) {
            const BYTE* bytes = static_cast<const BYTE*>(vertices);
            // Vertices are kept from index 0 through end - 1, so indices address them directly:
            // end 7 and stride 20 keep 140 bytes.
            draw.Vertices.assign(bytes, bytes + std::size_t(end) * stride);
            draw.Indices.resize(indexCount);
            // Indices of either width are widened to UINT.
            for (UINT i = 0; i < indexCount; i++)
                draw.Indices[i] = indexFormat == D3DFMT_INDEX32 ? static_cast<const std::uint32_t*>(indices)[i]
                                                                : static_cast<const std::uint16_t*>(indices)[i];
        }
    }
    return Record(DeviceCall::DrawIndexedPrimitiveUP, D3D_OK, type, primitiveCount, 0, index);
}

HRESULT DeviceState::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                   D3DPOOL pool, GraphicsTexture** texture, void* sharedHandle)
{
    // *texture is nulled first whenever it is given, so every refused call leaves it null.
    if (texture)
        *texture = nullptr;
    bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    // Only A8R8G8B8, X8R8G8B8 and DXT5 are supported, and DXT5 cannot be a render target.
    bool formatOk = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ||
                    (format == D3DFMT_DXT5 && !renderTarget);
    // Also refused: a shared handle, more than one level (0 and 1 are accepted), depth-stencil
    // usage, a render target outside the default pool, and any pool other than default, managed or
    // system memory.
    bool bad = !texture || sharedHandle || width == 0 || height == 0 || width > DeviceCaps.MaxTextureWidth ||
               height > DeviceCaps.MaxTextureHeight || levels > 1 || !formatOk ||
               (usage & D3DUSAGE_DEPTHSTENCIL) || (renderTarget && pool != D3DPOOL_DEFAULT) ||
               (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM);
    if (bad)
        return Record(DeviceCall::CreateTexture, D3DERR_INVALIDCALL, width, height, format);
    D3DSURFACE_DESC desc = {};
    desc.Format = format;
    desc.Type = D3DRTYPE_TEXTURE;
    desc.Usage = usage;
    desc.Pool = pool;
    desc.Width = width;
    desc.Height = height;
    GraphicsTexture* made = NewTexture(desc);
    // A null from NewTexture is reported as D3DERR_OUTOFVIDEOMEMORY.
    if (!made)
        return Record(DeviceCall::CreateTexture, D3DERR_OUTOFVIDEOMEMORY, width, height, format);
    // LiveResources is what Reset checks for default-pool textures and what the destructor
    // detaches; the caller gets the creation reference.
    LiveResources.push_back(made);
    *texture = made;
    int index = -1;
    // Tested against Log, not Recording, so textures made while paused are still listed; only the
    // CallRecord is dropped then.
    if (Log) {
        index = int(Log->Textures.size());
        Log->Textures.push_back({made->Id, desc, 0, {}, false});
    }
    return Record(DeviceCall::CreateTexture, D3D_OK, width, height, format, index);
}

GraphicsTexture* DeviceState::NewTexture(const D3DSURFACE_DESC& desc)
{
    return new GraphicsTexture(this, desc);
}

VertexShader* DeviceState::NewVertexShader(const DWORD* tokens, std::size_t count)
{
    return new VertexShader(this, tokens, count);
}

PixelShader* DeviceState::NewPixelShader(const DWORD* tokens, std::size_t count)
{
    return new PixelShader(this, tokens, count);
}

void DeviceState::ForgetResource(GraphicsResource* resource)
{
    auto found = std::find(LiveResources.begin(), LiveResources.end(), resource);
    // A resource not in the list is ignored; otherwise removal swaps in the last entry, so
    // LiveResources keeps no order.
    if (found == LiveResources.end())
        return;
    *found = LiveResources.back();
    LiveResources.pop_back();
    if (Log) {
        // Any texture or shader record with the resource's Id is marked released; the records
        // themselves stay.
        for (TextureRecord& record : Log->Textures)
            if (record.Id == resource->Id)
                record.Released = true;
        for (ShaderRecord& record : Log->Shaders)
            if (record.Id == resource->Id)
                record.Released = true;
    }
}

void DeviceState::TextureUploaded(GraphicsTexture* texture)
{
    if (!Log)
        return;
    // Searched from the newest record; a texture with no record is ignored. Uploads always follows
    // the texture, Bits only when KeepTexturePixels is on.
    for (auto record = Log->Textures.rbegin(); record != Log->Textures.rend(); ++record) {
        if (record->Id == texture->Id) {
            record->Uploads = texture->Uploads;
            if (Log->KeepTexturePixels)
                record->Bits = texture->Bits;
            return;
        }
    }
}

HRESULT DeviceState::CheckShaderTokens(const DWORD* tokens, bool pixel, std::size_t* count) const
{
    *count = 0;
    // *count is zeroed first so every refusal leaves 0.
    if (!tokens)
        return D3DERR_INVALIDCALL;
    // The token count is bounded at 1 << 20 words; a count of 0 is refused.
    std::size_t words = ShaderTokenCount(tokens, 1u << 20);
    if (words == 0)
        return D3DERR_INVALIDCALL;
    DWORD version = tokens[0];
    // A version token with 0xFFFF in its high word marks a pixel shader; the kind must match the
    // call.
    bool isPixel = (version & 0xFFFF0000u) == 0xFFFF0000u;
    if (isPixel != pixel)
        return D3DERR_INVALIDCALL;
    DWORD limit = pixel ? DeviceCaps.PixelShaderVersion : DeviceCaps.VertexShaderVersion;
    // A caps version with major 0 means the device takes no shaders of this kind; otherwise the
    // version must not exceed the caps, and the stream must then decode.
    if (D3DSHADER_VERSION_MAJOR(limit) == 0 || !VersionAtMost(version, limit))
        return D3DERR_INVALIDCALL;
    ShaderProgram program;
    if (!DecodeShader(tokens, words, &program, nullptr))
        return D3DERR_INVALIDCALL;
    *count = words;
    return D3D_OK;
}

template <typename Shader>
HRESULT DeviceState::CreateShader(DeviceCall call, bool pixel, const DWORD* tokens, Shader** shader,
                                  Shader* (DeviceState::*maker)(const DWORD*, std::size_t))
{
    // Shared by both shader kinds; maker picks NewVertexShader or NewPixelShader. Failures log id
    // 0, success logs the new shader's id as A.
    if (!shader)
        return Record(call, D3DERR_INVALIDCALL, 0);
    *shader = nullptr;
    std::size_t count = 0;
    HRESULT result = CheckShaderTokens(tokens, pixel, &count);
    if (FAILED(result))
        return Record(call, result, 0);
    Shader* made = (this->*maker)(tokens, count);
    if (!made)
        return Record(call, D3DERR_OUTOFVIDEOMEMORY, 0);
    LiveResources.push_back(made);
    *shader = made;
    int index = -1;
    if (Log) {
        index = int(Log->Shaders.size());
        // Like textures, shaders are listed whenever a log is attached, paused or not.
        Log->Shaders.push_back({made->Id, pixel, made->Tokens, false});
    }
    return Record(call, D3D_OK, made->Id, 0, 0, index);
}

HRESULT DeviceState::CreateVertexShader(const DWORD* tokens, VertexShader** shader)
{
    return CreateShader(DeviceCall::CreateVertexShader, false, tokens, shader, &DeviceState::NewVertexShader);
}

HRESULT DeviceState::CreatePixelShader(const DWORD* tokens, PixelShader** shader)
{
    return CreateShader(DeviceCall::CreatePixelShader, true, tokens, shader, &DeviceState::NewPixelShader);
}

HRESULT DeviceState::SetVertexShader(VertexShader* shader)
{
    // A shader from another device is refused and logged with its id; null unbinds and logs 0.
    if (shader && shader->Owner != this)
        return Record(DeviceCall::SetVertexShader, D3DERR_INVALIDCALL, shader->Id);
    Bind(CurrentVertexShader, shader);
    Current.SetVertexShaderId(shader ? shader->Id : 0);
    return Record(DeviceCall::SetVertexShader, D3D_OK, shader ? shader->Id : 0);
}

HRESULT DeviceState::GetVertexShader(VertexShader** shader)
{
    return HandOut(CurrentVertexShader, shader);
}

HRESULT DeviceState::SetPixelShader(PixelShader* shader)
{
    if (shader && shader->Owner != this)
        return Record(DeviceCall::SetPixelShader, D3DERR_INVALIDCALL, shader->Id);
    Bind(CurrentPixelShader, shader);
    Current.SetPixelShaderId(shader ? shader->Id : 0);
    return Record(DeviceCall::SetPixelShader, D3D_OK, shader ? shader->Id : 0);
}

HRESULT DeviceState::GetPixelShader(PixelShader** shader)
{
    return HandOut(CurrentPixelShader, shader);
}

HRESULT DeviceState::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT registerCount)
{
    // The range is the smaller of the table size and the caps limit. The count test subtracts so
    // start + count cannot wrap: limit 256, start 250, count 7 gives 7 > 6 and is refused; a count
    // of 0 is accepted.
    UINT limit = std::min<UINT>(VertexShaderConstantCount, DeviceCaps.MaxVertexShaderConst);
    if (!data || startRegister >= limit || registerCount > limit - startRegister)
        return Record(DeviceCall::SetVertexShaderConstantF, D3DERR_INVALIDCALL, startRegister, registerCount);
    Current.SetVertexConstants(startRegister, data, registerCount);
    // LogConstants runs only on success, so refused calls add no floats.
    return Record(DeviceCall::SetVertexShaderConstantF, D3D_OK, startRegister, registerCount, 0,
                  LogConstants(data, registerCount));
}

HRESULT DeviceState::GetVertexShaderConstantF(UINT startRegister, float* data, UINT registerCount)
{
    // Reads are bounded by the table size only, not the caps limit; registers past the caps limit
    // cannot be set and so read back their zero default.
    if (!data || startRegister >= VertexShaderConstantCount ||
        registerCount > VertexShaderConstantCount - startRegister)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, Current.VertexConstant(startRegister), std::size_t(registerCount) * 16);
    return D3D_OK;
}

HRESULT DeviceState::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT registerCount)
{
    // Pixel constants are bounded by the table size alone, with no caps limit.
    if (!data || startRegister >= PixelShaderConstantCount || registerCount > PixelShaderConstantCount - startRegister)
        return Record(DeviceCall::SetPixelShaderConstantF, D3DERR_INVALIDCALL, startRegister, registerCount);
    Current.SetPixelConstants(startRegister, data, registerCount);
    return Record(DeviceCall::SetPixelShaderConstantF, D3D_OK, startRegister, registerCount, 0,
                  LogConstants(data, registerCount));
}

HRESULT DeviceState::GetPixelShaderConstantF(UINT startRegister, float* data, UINT registerCount)
{
    if (!data || startRegister >= PixelShaderConstantCount || registerCount > PixelShaderConstantCount - startRegister)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, Current.PixelConstant(startRegister), std::size_t(registerCount) * 16);
    return D3D_OK;
}

HRESULT DeviceState::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = DeviceCaps;
    return D3D_OK;
}
