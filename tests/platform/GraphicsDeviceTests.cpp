// The device layer on the null backend: documented constant values, default states and their return after
// Reset, lost-device recovery, nested scenes, the call log with per-draw state, textures, render targets and
// the injected faults.
#include "platform/D3DX.h"
#include "platform/null/NullDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct Vertex {
    float x, y, z;
    DWORD colour;
    float u, v;
};
// Three position floats (12 bytes), one colour DWORD (4) and two texture floats (8) make 24, which
// must match the stride passed to DrawPrimitiveUP and FvfVertexSize(QuadFvf).
static_assert(sizeof(Vertex) == 24);

// Four corners in fan order, so a TRIANGLEFAN of 2 primitives uses all 4 vertices; u and v run 0
// to 1 across the corners, and every colour is the same opaque white value.
const Vertex Quad[4] = {
    {-1, 1, 1, 0xFFFFFFFF, 0, 0}, {-1, -1, 1, 0xFFFFFFFF, 0, 1}, {1, -1, 1, 0xFFFFFFFF, 1, 1}, {1, 1, 1, 0xFFFFFFFF, 1, 0}};
// Describes exactly the Vertex layout above: position, diffuse colour, one 2D texture coordinate
// set.
const DWORD QuadFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// Windowed 800x600 parameters with a D24X8 depth buffer; tests pass other sizes to check that
// Reset takes the new back buffer size, and clear EnableAutoDepthStencil to get a device without
// depth.
D3DPRESENT_PARAMETERS WindowedParameters(UINT width = 800, UINT height = 600)
{
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.EnableAutoDepthStencil = 1;
    parameters.AutoDepthStencilFormat = D3DFMT_D24X8;
    parameters.Windowed = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    return parameters;
}

// Each test gets a fresh null backend and a device created on it; Device is the interface under
// test, while Null reaches the backend's own state, log and fault hooks.
class NullDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Create(NullProfile::Default()); }
    void TearDown() override { Drop(); }

    // The profile must be stored on the factory before CreateDevice, since the device takes its
    // caps from it; Drop first so that calling Create again replaces the current device instead of
    // leaking it.
    void Create(const NullProfile& profile)
    {
        Drop();
        Graphics.Factory().Profile = profile;
        Direct3D* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS parameters = WindowedParameters();
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                    &parameters, &Device),
                  D3D_OK);
        // Only the factory interface is released; the device keeps its own reference in Device.
        d3d->Release();
        // Graphics.Device() gives the backend object behind the newest device, and Null stays
        // valid only while that device lives.
        Null = Graphics.Device();
    }
    // Safe to call twice: Device is cleared so TearDown after an explicit Drop does nothing.
    void Drop()
    {
        if (Device)
            Device->Release();
        Device = nullptr;
    }
    DeviceLog& Log() { return Null->Log(); }

    // Wraps one draw in its own scene so it counts as a valid draw; the EXPECT reports a failed
    // draw without stopping the test.
    void DrawQuad()
    {
        Device->SetFVF(QuadFvf);
        Device->BeginScene();
        EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, Quad, sizeof(Vertex)), D3D_OK);
        Device->EndScene();
    }

    // EXPECT rather than ASSERT because the helper returns a value; on failure the caller gets
    // nullptr. AUTOGENMIPMAP in the managed pool is the usage the texture tests later read back
    // from the log.
    GraphicsTexture* MakeTexture(UINT width = 4, UINT height = 4, D3DFORMAT format = D3DFMT_A8R8G8B8)
    {
        GraphicsTexture* texture = nullptr;
        EXPECT_EQ(Device->CreateTexture(width, height, 1, D3DUSAGE_AUTOGENMIPMAP, format, D3DPOOL_MANAGED, &texture,
                                        nullptr),
                  D3D_OK);
        return texture;
    }

    NullGraphics Graphics;
    GraphicsDevice* Device = nullptr;
    NullDevice* Null = nullptr;
};

// Pins each enum, flag and HRESULT to a fixed number so that a changed value fails here rather
// than shifting what callers and logs mean.
TEST(GraphicsTypes, ConstantsHaveDirect3DsDocumentedValues)
{
    EXPECT_EQ(D3DRS_ZENABLE, 7u);
    EXPECT_EQ(D3DRS_ZWRITEENABLE, 14u);
    EXPECT_EQ(D3DRS_SRCBLEND, 19u);
    EXPECT_EQ(D3DRS_DESTBLEND, 20u);
    EXPECT_EQ(D3DRS_CULLMODE, 22u);
    EXPECT_EQ(D3DRS_ZFUNC, 23u);
    EXPECT_EQ(D3DRS_ALPHABLENDENABLE, 27u);
    EXPECT_EQ(D3DRS_FOGENABLE, 28u);
    EXPECT_EQ(D3DRS_FOGCOLOR, 34u);
    EXPECT_EQ(D3DRS_FOGTABLEMODE, 35u);
    EXPECT_EQ(D3DRS_FOGDENSITY, 38u);
    EXPECT_EQ(D3DRS_LIGHTING, 137u);
    EXPECT_EQ(D3DCULL_NONE, 1u);
    EXPECT_EQ(D3DCULL_CCW, 3u);
    EXPECT_EQ(D3DCMP_LESSEQUAL, 4u);
    EXPECT_EQ(D3DBLEND_ONE, 2u);
    EXPECT_EQ(D3DBLEND_SRCALPHA, 5u);
    EXPECT_EQ(D3DBLEND_INVSRCALPHA, 6u);
    EXPECT_EQ(D3DFOG_EXP2, 2u);
    EXPECT_EQ(D3DTOP_DISABLE, 1u);
    EXPECT_EQ(D3DTOP_SELECTARG1, 2u);
    EXPECT_EQ(D3DTOP_MODULATE, 4u);
    EXPECT_EQ(D3DTOP_ADD, 7u);
    EXPECT_EQ(D3DTA_TEXTURE, 2u);
    EXPECT_EQ(D3DTSS_TEXTURETRANSFORMFLAGS, 24u);
    EXPECT_EQ(D3DSAMP_ADDRESSU, 1u);
    EXPECT_EQ(D3DSAMP_MIPFILTER, 7u);
    EXPECT_EQ(D3DTADDRESS_CLAMP, 3u);
    EXPECT_EQ(D3DTS_WORLD, 256u);
    EXPECT_EQ(D3DTS_TEXTURE0, 16u);
    EXPECT_EQ(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 0x112u);
    // 12 bytes of position, 4 of colour, 8 for one 2D coordinate set: 24, the size of Vertex.
    EXPECT_EQ(FvfVertexSize(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), 24u);
    // Three 2D coordinate sets: 12 + 4 + 3 * 8 = 40.
    EXPECT_EQ(FvfVertexSize(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3), 40u);
    // Position and normal at 12 bytes each plus 8 for texture coordinates give 32, the stride used
    // by the indexed draw test.
    EXPECT_EQ(FvfVertexSize(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1), 32u);
    EXPECT_EQ(FvfVertexSize(D3DFVF_XYZ | D3DFVF_TEX1), 20u);
    EXPECT_EQ(D3DFMT_DXT5, MAKEFOURCC('D', 'X', 'T', '5'));
    EXPECT_EQ(D3DFMT_A8R8G8B8, 21u);
    EXPECT_EQ(D3DFMT_D24X8, 77u);
    EXPECT_EQ(D3DFMT_INDEX32, 102u);
    // Cast to DWORD so the negative HRESULT compares as an unsigned bit pattern.
    EXPECT_EQ(DWORD(D3DERR_DEVICELOST), 0x88760868u);
    EXPECT_EQ(DWORD(D3DERR_DEVICENOTRESET), 0x88760869u);
    EXPECT_EQ(DWORD(D3DERR_INVALIDCALL), 0x8876086Cu);
    EXPECT_EQ(DWORD(D3DERR_OUTOFVIDEOMEMORY), 0x8876017Cu);
    EXPECT_EQ(DWORD(D3DOK_NOAUTOGEN), 0x0876086Fu);
    EXPECT_EQ(DWORD(E_FAIL), 0x80004005u);
    EXPECT_EQ(DWORD(E_INVALIDARG), 0x80070057u);
    EXPECT_EQ(D3DPS_VERSION(1, 4), 0xFFFF0104u);
    EXPECT_TRUE(FAILED(D3DERR_DEVICELOST));
    // A success code other than D3D_OK must not count as a failure.
    EXPECT_FALSE(FAILED(D3DOK_NOAUTOGEN));
}

TEST(GraphicsFactory, InstalledBackendIsHandedOut)
{
    // Before any NullGraphics exists there is no backend, so creation yields nullptr instead of a
    // factory.
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);  // nothing installed
    NullGraphics graphics;
    // A wrong SDK version is refused even with a backend installed.
    EXPECT_EQ(Direct3DCreate9(32), nullptr);
    Direct3D* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    // The factory handed out is the one owned by the NullGraphics object, so its fault flags can
    // be set directly.
    ASSERT_EQ(d3d, &graphics.Factory());
    D3DCAPS9 caps;
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.DeviceType & 1, 1u);
    // Only adapter 0 exists, so adapter 1 is an invalid call.
    EXPECT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);
    D3DADAPTER_IDENTIFIER9 identifier;
    EXPECT_EQ(d3d->GetAdapterIdentifier(0, 0, &identifier), D3D_OK);
    EXPECT_STREQ(identifier.Driver, "null");

    // Injected faults of the factory.
    graphics.Factory().FailCreateDevice = true;
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    // Preset to a non-null value to prove that a failed CreateDevice writes nullptr to the out
    // parameter.
    GraphicsDevice* device = reinterpret_cast<GraphicsDevice*>(1);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    graphics.Factory().FailGetDeviceCaps = true;
    EXPECT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3DERR_NOTAVAILABLE);
    d3d->Release();

    // Profiles set the reported shader versions; the old one here reports vertex and pixel shader
    // version 1.1 and 1.4.
    NullProfile old = NullProfile::WithShaders(1, 1, 1, 4);
    EXPECT_EQ(old.Caps.PixelShaderVersion, D3DPS_VERSION(1, 4));
    // The low 16 bits hold the major and minor version, so zero there means the profile has no
    // vertex shaders.
    EXPECT_EQ(NullProfile::NoShaders().Caps.VertexShaderVersion & 0xFFFF, 0u);
}

TEST_F(NullDeviceTest, StartsWithDirect3DsDefaultStates)
{
    // Reads the backend's state block directly, without the device's Get calls, so every state can
    // be checked.
    const DeviceStateBlock& state = Null->State();
    struct Expect {
        D3DRENDERSTATETYPE State;
        DWORD Value;
    };
    const Expect renderStates[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},      {D3DRS_ZWRITEENABLE, 1},          {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_CULLMODE, D3DCULL_CCW},    {D3DRS_ALPHABLENDENABLE, 0},      {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_LIGHTING, 1},              {D3DRS_FOGENABLE, 0},
        {D3DRS_FOGCOLOR, 0},              {D3DRS_FOGTABLEMODE, D3DFOG_NONE}, {D3DRS_FOGSTART, FloatToDword(0.0f)},
        {D3DRS_FOGEND, FloatToDword(1.0f)}, {D3DRS_FOGDENSITY, FloatToDword(1.0f)}, {D3DRS_AMBIENT, 0},
        {D3DRS_COLORVERTEX, 1},           {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    };
    // The stream message names the failing state, since the table loop would otherwise report only
    // the numbers.
    for (const Expect& e : renderStates)
        EXPECT_EQ(state.RenderState(e.State), e.Value) << RenderStateName(e.State);
    EXPECT_EQ(state.StageState(0, D3DTSS_COLOROP), DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(state.StageState(0, D3DTSS_COLORARG1), D3DTA_TEXTURE);
    EXPECT_EQ(state.StageState(0, D3DTSS_COLORARG2), D3DTA_CURRENT);
    EXPECT_EQ(state.StageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(state.StageState(1, D3DTSS_COLOROP), DWORD(D3DTOP_DISABLE));
    // Each stage defaults its coordinate index to its own stage number, so stage 2 reads 2.
    EXPECT_EQ(state.StageState(2, D3DTSS_TEXCOORDINDEX), 2u);
    EXPECT_EQ(state.StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS), DWORD(D3DTTFF_DISABLE));
    // Samplers 0, 2 and 15 sample the first, a middle and the last sampler.
    for (DWORD sampler : {0u, 2u, 15u}) {
        EXPECT_EQ(state.SamplerState(sampler, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
        EXPECT_EQ(state.SamplerState(sampler, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
        EXPECT_EQ(state.SamplerState(sampler, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));
    }
    D3DMATRIX identity;
    D3DXMatrixIdentity(&identity);
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0})
        EXPECT_EQ(std::memcmp(&state.Transform(t), &identity, sizeof identity), 0);
    EXPECT_EQ(state.EnabledLightCount(), 0u);
    // The default viewport covers the 800-wide back buffer from WindowedParameters.
    EXPECT_EQ(state.Viewport().Width, 800u);
    EXPECT_EQ(state.RenderTargetId(), Null->BackBuffer()->Id);
    DWORD value = 0;
    // The same value must come back through the public GetRenderState.
    EXPECT_EQ(Device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value), D3D_OK);
    EXPECT_EQ(value, 0u);

    // Without a depth buffer z starts off and a z clear is refused.
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    parameters.EnableAutoDepthStencil = 0;
    GraphicsDevice* flat = nullptr;
    // A second device on the same factory while the fixture's device still lives;
    // Graphics.Device() now returns the newer one, which is why the next check reads the flat
    // device's state.
    ASSERT_EQ(Graphics.Factory().CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                              &parameters, &flat),
              D3D_OK);
    EXPECT_EQ(Graphics.Device()->State().RenderState(D3DRS_ZENABLE), DWORD(D3DZB_FALSE));
    // Clearing a depth buffer that does not exist is refused even though the target part alone
    // would be valid.
    EXPECT_EQ(flat->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    flat->Release();
}

TEST_F(NullDeviceTest, LostDeviceRecoversThroughResetWithDefaultsBack)
{
    GraphicsTexture* target = nullptr;
    // A DEFAULT-pool render target is the resource that must be released before Reset can succeed;
    // the managed texture need not be.
    ASSERT_EQ(Device->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    GraphicsTexture* managed = MakeTexture();
    Device->SetRenderState(D3DRS_LIGHTING, 0);
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    Device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    Device->SetTexture(0, managed);
    D3DLIGHT9 light = DefaultLight();
    Device->SetLight(0, &light);
    Device->LightEnable(0, 1);
    D3DMATRIX view;
    D3DXMatrixTranslation(&view, 1, 2, 3);
    Device->SetTransform(D3DTS_VIEW, &view);

    // One Present before the loss proves that the device works at first; it is the first of the
    // five Presents counted at the end.
    ASSERT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // The argument sets how many failed Presents pass before the device moves from lost to
    // awaiting Reset, as the two checks below trace.
    Null->LoseDevice(2);
    // Lost: Present fails, the device cannot be reset yet.
    EXPECT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(1024, 768);
    // While the device is still lost, Reset is refused with DEVICELOST rather than INVALIDCALL.
    EXPECT_EQ(Device->Reset(&parameters), D3DERR_DEVICELOST);
    // After the second failed Present it waits for Reset.
    EXPECT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);

    // A render target still alive keeps Reset from working (as on Direct3D); so does a held back buffer.
    EXPECT_EQ(Device->Reset(&parameters), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    target->Release();
    GraphicsSurface* backBuffer = nullptr;
    // GetRenderTarget adds a reference to the back buffer, and that reference alone is enough to
    // block Reset again.
    ASSERT_EQ(Device->GetRenderTarget(0, &backBuffer), D3D_OK);
    EXPECT_EQ(Device->Reset(&parameters), D3DERR_INVALIDCALL);
    backBuffer->Release();

    // The fourth Reset succeeds, which gives the log count of 4: one refused while lost, two
    // refused for live resources, and this one.
    ASSERT_EQ(Device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const DeviceStateBlock& state = Null->State();
    // Every state set before the loss is back at its default: lighting, culling, stage and sampler
    // state, the bound texture, the light and the view transform.
    EXPECT_EQ(state.RenderState(D3DRS_LIGHTING), 1u);
    EXPECT_EQ(state.RenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW));
    EXPECT_EQ(state.StageState(0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(state.SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(state.TextureId(0), 0u);
    EXPECT_FALSE(state.LightEnabled(0));
    // The view translation set earlier had x = 1 in m[3][0]; zero shows the identity is back.
    EXPECT_EQ(state.Transform(D3DTS_VIEW).m[3][0], 0.0f);
    // The viewport and back buffer take the 1024x768 size passed to Reset.
    EXPECT_EQ(state.Viewport().Width, 1024u);
    ASSERT_EQ(Device->GetRenderTarget(0, &backBuffer), D3D_OK);
    EXPECT_EQ(backBuffer->Desc.Width, 1024u);
    backBuffer->Release();
    // Managed textures survive a reset.
    EXPECT_EQ(Device->SetTexture(0, managed), D3D_OK);
    Device->SetTexture(0, nullptr);
    managed->Release();

    // The log shows the sequence the renderer relies on.
    const DeviceLog& log = Log();
    // Present ran at the start, three times while lost and once after Reset: five in all.
    EXPECT_EQ(log.Count(DeviceCall::Present), 5);
    EXPECT_EQ(log.Count(DeviceCall::Reset), 4);
    EXPECT_EQ(log.Last(DeviceCall::Reset)->Result, D3D_OK);
}

TEST_F(NullDeviceTest, InjectedResetFailureLeavesTheDeviceWaitingForReset)
{
    // Makes the next Reset fail even though the device was never lost; the device then acts as if
    // it were waiting for Reset.
    Null->FailReset(1);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters();
    EXPECT_EQ(Device->Reset(&parameters), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // The fault covers one call only, so the retry succeeds and Present works again.
    EXPECT_EQ(Device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(Device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(NullDeviceTest, ScenesNestAndDrawsOutsideAScenesFail)
{
    Device->SetFVF(QuadFvf);
    // A draw before any BeginScene is refused but still logged as a call, which makes the count of
    // 3 at the end.
    EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, Quad, sizeof(Vertex)), D3DERR_INVALIDCALL);
    EXPECT_EQ(Device->EndScene(), D3DERR_INVALIDCALL);
    ASSERT_EQ(Device->BeginScene(), D3D_OK);  // the frame's pair
    ASSERT_EQ(Device->BeginScene(), D3D_OK);  // a 2D draw's own pair inside it
    // SceneDepth counts open BeginScene calls; draws are valid at any depth above zero.
    EXPECT_EQ(Null->SceneDepth(), 2);
    EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, Quad, sizeof(Vertex)), D3D_OK);
    EXPECT_EQ(Device->EndScene(), D3D_OK);
    EXPECT_EQ(Device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, Quad, sizeof(Vertex)), D3D_OK);
    EXPECT_EQ(Device->EndScene(), D3D_OK);
    EXPECT_EQ(Null->SceneDepth(), 0);
    ASSERT_EQ(Log().DrawCount(), 2);
    // Each draw record keeps the depth it ran at, so the inner and outer draws can be told apart.
    EXPECT_EQ(Log().Draws[0].SceneDepth, 2);
    EXPECT_EQ(Log().Draws[1].SceneDepth, 1);
    EXPECT_EQ(Log().Count(DeviceCall::DrawPrimitiveUP), 3);  // the failed one is logged as a call
}

TEST_F(NullDeviceTest, EachDrawKeepsTheStateItSaw)
{
    GraphicsTexture* a = MakeTexture();
    GraphicsTexture* b = MakeTexture();
    // Keeps copies of each draw's vertex bytes so single vertices can be read back below.
    Log().KeepVertices = true;
    Device->SetTexture(0, a);
    Device->SetRenderState(D3DRS_ZENABLE, 0);
    DrawQuad();
    Device->SetTexture(0, b);
    Device->SetRenderState(D3DRS_ZENABLE, 0);  // redundant, and still logged
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    DrawQuad();
    Device->SetRenderState(D3DRS_ZENABLE, 1);

    const DeviceLog& log = Log();
    ASSERT_EQ(log.DrawCount(), 2);
    // Draws[n].State is a copy taken at the draw, so later state changes do not reach it.
    EXPECT_EQ(log.Draws[0].State.TextureId(0), a->Id);
    EXPECT_EQ(log.Draws[0].State.RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(log.Draws[1].State.TextureId(0), b->Id);
    EXPECT_EQ(log.Draws[1].State.RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(log.Draws[1].State.RenderState(D3DRS_ZENABLE), 0u);
    // The live state shows the last SetRenderState, made after the second draw.
    EXPECT_EQ(Null->State().RenderState(D3DRS_ZENABLE), 1u);
    // Both ZENABLE = 0 calls are counted although the second changed nothing, so the log records
    // calls as made and does not filter redundant ones.
    EXPECT_EQ(log.Count(DeviceCall::SetRenderState, D3DRS_ZENABLE, 0), 2);
    EXPECT_EQ(log.LastRenderState(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(log.LastTexture(0), b->Id);
    // The last argument limits the count to calls before the first draw's index in the call list,
    // so only the binding of a is found.
    EXPECT_EQ(log.Count(DeviceCall::SetTexture, 0, DeviceLog::Any, DeviceLog::Any, log.Draws[0].CallIndex), 1);
    const DrawRecord& draw = log.Draws[1];
    EXPECT_EQ(draw.Type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draw.PrimitiveCount, 2u);
    // A fan of 2 primitives uses 4 vertices, and the stride is the 24-byte Vertex.
    EXPECT_EQ(draw.VertexCount, 4u);
    EXPECT_EQ(draw.Stride, 24u);
    EXPECT_EQ(draw.State.Fvf(), QuadFvf);
    // 4 vertices of 24 bytes give 96 bytes.
    EXPECT_EQ(draw.Vertices.size(), 4u * 24u);
    // Byte offset 0 of vertex 2 is its x, which is 1 in Quad; offset 20 of vertex 1 is its v, also
    // 1; offset 12 of vertex 3 is its colour.
    EXPECT_EQ(draw.VertexFloat(2, 0), 1.0f);
    EXPECT_EQ(draw.VertexFloat(1, 20), 1.0f);
    EXPECT_EQ(draw.VertexDword(3, 12), 0xFFFFFFFFu);
    // Describe renders state names and values in a readable form; the test checks one entry by
    // substring.
    EXPECT_NE(log.Describe().find("SetRenderState(ALPHABLENDENABLE, 0x1)"), std::string::npos);

    // Textures stay alive while bound, and the log knows when they go.
    a->Release();
    b->Release();
    EXPECT_FALSE(log.FindTexture(b->Id)->Released);
    Device->SetTexture(0, nullptr);
    // Textures holds the records in creation order here, so back is b and front is a.
    EXPECT_TRUE(log.Textures.back().Released);
    EXPECT_TRUE(log.Textures.front().Released);
}

TEST_F(NullDeviceTest, PausedLogSkipsCallsButKeepsResources)
{
    // While paused, calls and draws are not recorded, but resource records and device state still
    // are.
    Log().Paused = true;
    DrawQuad();
    GraphicsTexture* texture = MakeTexture();
    Device->SetTexture(0, texture);
    EXPECT_TRUE(Log().Calls.empty());
    EXPECT_EQ(Log().DrawCount(), 0);
    // The texture created while paused still has a record, so later draws can refer to it by id.
    ASSERT_NE(Log().FindTexture(texture->Id), nullptr);
    EXPECT_EQ(Null->State().TextureId(0), texture->Id);  // the state is kept all the same
    Log().Paused = false;
    DrawQuad();
    EXPECT_EQ(Log().DrawCount(), 1);
    // The first draw logged after unpausing sees the binding made while paused.
    EXPECT_EQ(Log().Draws[0].State.TextureId(0), texture->Id);
    Device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(NullDeviceTest, IndexedDrawsCheckTheirIndicesAndLayout)
{
    struct ModelVertex {
        // Position, normal and uv floats give the 32-byte record that matches XYZ | NORMAL | TEX1.
        float position[3], normal[3], uv[2];
    } vertices[4] = {};
    const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    Device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    Device->BeginScene();
    // Six indices make two triangles; every index lies below the 4 vertices declared.
    EXPECT_EQ(Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX32, vertices, 32),
              D3D_OK);
    // With NumVertices 3, the index 3 in the second triangle is out of range, so the whole draw is
    // refused.
    EXPECT_EQ(Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 3, 2, indices, D3DFMT_INDEX32, vertices, 32),
              D3DERR_INVALIDCALL);  // index 3 beyond the 3 vertices given
    // The format needs 32 bytes per vertex, so a 24-byte stride is refused; a longer stride than
    // the format needs is allowed, as the next draw shows.
    EXPECT_EQ(Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX32, vertices, 24),
              D3DERR_INVALIDCALL);  // a stride shorter than the vertex format
    // The shadow pass draws the same 32-byte records declared as positions only.
    Device->SetFVF(D3DFVF_XYZ);
    EXPECT_EQ(Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX32, vertices, 32),
              D3D_OK);
    // A 2-primitive strip reads four indices; the 32-bit array read as 16-bit values stays below 4
    // either way, so this draw passes.
    EXPECT_EQ(Device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, 2, indices, D3DFMT_INDEX16, vertices, 32),
              D3D_OK);
    Device->EndScene();
    // The two refused draws are not in Draws, leaving 3 records.
    EXPECT_EQ(Log().DrawCount(), 3);
    EXPECT_EQ(Log().Draws[0].IndexFormat, D3DFMT_INDEX32);
    EXPECT_EQ(Log().Draws[0].NumVertices, 4u);
    // Draws[2] is the strip, logged with the 4 vertices declared.
    EXPECT_EQ(Log().Draws[2].VertexCount, 4u);
}

TEST_F(NullDeviceTest, TransformsClearsAndRenderTargets)
{
    D3DMATRIX view, move, product;
    D3DXMatrixTranslation(&view, 0, 0, 10);
    D3DXMatrixTranslation(&move, 5, 0, 0);
    Device->SetTransform(D3DTS_VIEW, &view);
    // MultiplyTransform composes the given matrix with the current one rather than replacing it.
    EXPECT_EQ(Device->MultiplyTransform(D3DTS_VIEW, &move), D3D_OK);
    // Row-vector order: move times view, so the move by 5 on x happens before the view's move by
    // 10 on z.
    D3DXMatrixMultiply(&product, &move, &view);  // the given matrix applies first
    D3DMATRIX current;
    ASSERT_EQ(Device->GetTransform(D3DTS_VIEW, &current), D3D_OK);
    EXPECT_EQ(std::memcmp(&current, &product, sizeof current), 0);
    // Transform type 1 is not a valid slot, so the call is refused.
    EXPECT_EQ(Device->SetTransform(D3DTRANSFORMSTATETYPE(1), &view), D3DERR_INVALIDCALL);
    const CallRecord* multiply = Log().Last(DeviceCall::MultiplyTransform, D3DTS_VIEW);
    ASSERT_NE(multiply, nullptr);
    // The log keeps the matrix passed to the call (the move by 5), not the product.
    EXPECT_EQ(Log().MatrixOf(*multiply)->m[3][0], 5.0f);

    GraphicsTexture* shadow = nullptr;
    ASSERT_EQ(Device->CreateTexture(128, 128, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &shadow,
                                    nullptr),
              D3D_OK);
    GraphicsSurface* shadowSurface = nullptr;
    GraphicsSurface* backBuffer = nullptr;
    ASSERT_EQ(shadow->GetSurfaceLevel(0, &shadowSurface), D3D_OK);
    ASSERT_EQ(Device->GetRenderTarget(0, &backBuffer), D3D_OK);
    // One reference is the caller's, the other is held by the level 0 surface, so the texture
    // cannot go while its surface lives.
    EXPECT_EQ(shadow->RefCount(), 2u);  // the surface counts on its texture
    ASSERT_EQ(Device->SetRenderTarget(0, shadowSurface), D3D_OK);
    // Binding a render target resizes the viewport to it: 128 wide here, back to the back buffer
    // size on the next bind.
    EXPECT_EQ(Null->State().Viewport().Width, 128u);
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(Device->SetRenderTarget(0, backBuffer), D3D_OK);
    ASSERT_EQ(Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
    // A stencil clear needs a depth format with stencil bits, and D24X8 has none.
    EXPECT_EQ(Device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);  // D24X8 has no stencil
    // Render target 0 cannot be unbound.
    EXPECT_EQ(Device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
    GraphicsTexture* plain = MakeTexture();
    GraphicsSurface* plainSurface = nullptr;
    plain->GetSurfaceLevel(0, &plainSurface);
    // A surface of a texture created without RENDERTARGET usage cannot be bound as a target.
    EXPECT_EQ(Device->SetRenderTarget(0, plainSurface), D3DERR_INVALIDCALL);

    const DeviceLog& log = Log();
    // Only the two successful clears are recorded; the refused stencil clear is not.
    ASSERT_EQ(log.Clears.size(), 2u);
    // A clear records the id of the target bound at that time, so the first is the shadow texture
    // and the second the back buffer.
    EXPECT_EQ(log.Clears[0].TargetId, shadow->Id);
    EXPECT_EQ(log.Clears[0].Colour, 0xFFFFFFFFu);
    EXPECT_EQ(log.Clears[0].Flags, D3DCLEAR_TARGET);
    EXPECT_EQ(log.Clears[1].TargetId, backBuffer->Id);
    EXPECT_EQ(log.Count(DeviceCall::SetRenderTarget, 0, shadow->Id), 1);

    // The id is copied first because shadow must not be read after its last Release.
    UINT shadowId = shadow->Id;
    plainSurface->Release();
    plain->Release();
    shadowSurface->Release();
    // Releasing the surface alone leaves the texture alive, since the caller still holds shadow.
    EXPECT_FALSE(log.FindTexture(shadowId)->Released);
    shadow->Release();
    backBuffer->Release();
    EXPECT_TRUE(log.FindTexture(shadowId)->Released);
}

TEST_F(NullDeviceTest, TexturesUploadAndRefuseWhatTheyCannotBe)
{
    GraphicsTexture* texture = nullptr;
    // Each row breaks one rule: zero width, a size above the profile's limit, a level count, an
    // unaccepted format, a render target in the managed pool, and a compressed render target.
    struct Bad {
        UINT Width, Height, Levels;
        DWORD Usage;
        D3DFORMAT Format;
        D3DPOOL Pool;
    };
    const Bad bad[] = {
        {0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {4096, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},           // above the caps' 2048
        {4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},              // one level only
        {4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED},
        {4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_DXT5, D3DPOOL_DEFAULT},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(Device->CreateTexture(b.Width, b.Height, b.Levels, b.Usage, b.Format, b.Pool, &texture, nullptr),
                  D3DERR_INVALIDCALL)
            << b.Width << "x" << b.Height << " format " << b.Format;
        // texture is reused between rows, so this checks that each failed call writes nullptr
        // back.
        EXPECT_EQ(texture, nullptr);
    }

    // The next one CreateTexture fails with out of video memory while its arguments are valid.
    Null->FailTextureCreation(1);
    EXPECT_EQ(Device->CreateTexture(4, 4, 1, D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                    nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture, nullptr);

    texture = MakeTexture(2, 2);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A 2-pixel row of 4-byte A8R8G8B8 pixels gives a pitch of 8 bytes.
    EXPECT_EQ(locked.Pitch, 8);
    // A second lock of the same level while it is locked is refused; so is an unlock without a
    // lock.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    // With 2 pixels per row, pixel index 3 is row 1, column 1.
    static_cast<DWORD*>(locked.pBits)[3] = 0x80FF0000;
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->SetAutoGenFilterType(D3DTEXF_LINEAR), D3D_OK);
    texture->GenerateMipSubLevels();
    // The backend counts each GenerateMipSubLevels call on the texture.
    EXPECT_EQ(texture->MipGenerations, 1u);
    const TextureRecord* record = Log().FindTexture(texture->Id);
    ASSERT_NE(record, nullptr);
    // The single lock and unlock pair counts as one upload, and its pixels are kept in the record.
    EXPECT_EQ(record->Uploads, 1u);
    EXPECT_EQ(record->Desc.Usage, D3DUSAGE_AUTOGENMIPMAP);
    EXPECT_EQ(record->Desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(record->Pixels()[3], 0x80FF0000u);
    // Every CreateTexture is logged, failed ones too: the 6 bad rows, the injected failure and the
    // one that succeeded.
    EXPECT_EQ(Log().Count(DeviceCall::CreateTexture), int(std::size(bad)) + 2);
    texture->Release();
}

TEST_F(NullDeviceTest, LightsAndMaterials)
{
    D3DLIGHT9 point = {};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {1, 1, 1, 1};
    point.Position = {3, 4, 5};
    point.Range = 10;
    point.Attenuation0 = 1;
    point.Attenuation1 = 1;
    ASSERT_EQ(Device->SetLight(3, &point), D3D_OK);
    ASSERT_EQ(Device->LightEnable(3, 1), D3D_OK);
    // Enabling a slot that was never set gives it the default light, which GetLight then returns.
    ASSERT_EQ(Device->LightEnable(5, 1), D3D_OK);  // never set: the default light
    // LightCount is one past the last slot, so the index is out of range.
    EXPECT_EQ(Device->LightEnable(LightCount, 1), D3DERR_INVALIDCALL);
    D3DLIGHT9 back;
    ASSERT_EQ(Device->GetLight(5, &back), D3D_OK);
    EXPECT_EQ(back.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(back.Direction.z, 1.0f);
    // Slot 6 was neither set nor enabled, so GetLight refuses it.
    EXPECT_EQ(Device->GetLight(6, &back), D3DERR_INVALIDCALL);
    D3DMATERIAL9 material = {};
    material.Diffuse = {0.7f, 0.7f, 0.7f, 0.7f};
    material.Power = 0.01f;
    ASSERT_EQ(Device->SetMaterial(&material), D3D_OK);
    DrawQuad();
    const DrawRecord* draw = Log().LastDraw();
    ASSERT_NE(draw, nullptr);
    // Slots 3 and 5 are enabled at the draw.
    EXPECT_EQ(draw->State.EnabledLightCount(), 2u);
    EXPECT_EQ(draw->State.Light(3).Position.y, 4.0f);
    EXPECT_EQ(draw->State.Material().Diffuse.r, 0.7f);
    Device->LightEnable(3, 0);
    // draw points into the log's record, which keeps the state copied at the draw while the live
    // state changes.
    EXPECT_TRUE(draw->State.LightEnabled(3));  // the snapshot does not change
    EXPECT_FALSE(Null->State().LightEnabled(3));
    // LightEnable calls are logged with the index, so both the on and off for slot 3 are counted.
    EXPECT_EQ(Log().Count(DeviceCall::LightEnable, 3), 2);  // on, then off
}

TEST(NullDeviceLifetime, ReleaseOfTheDeviceIsLoggedAndObjectsOutliveIt)
{
    GraphicsTexture* texture = nullptr;
    {
        NullGraphics graphics;
        D3DPRESENT_PARAMETERS parameters = WindowedParameters();
        GraphicsDevice* device = nullptr;
        ASSERT_EQ(graphics.Factory().CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                  &parameters, &device),
                  D3D_OK);
        // Left bound to stage 0, so the device still references the texture when its last
        // reference goes.
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        device->SetTexture(0, texture);
        NullDevice* kept = graphics.Device();
        // The caller's reference goes, but the device lives on in the factory until graphics is
        // destroyed.
        device->Release();
        EXPECT_EQ(kept->RefCount(), 1u);  // only the factory's reference is left
        // The logged Release records the count left after the call in A.
        EXPECT_EQ(kept->Log().Last(DeviceCall::Release)->A, 1u);
        // Owner points at the backend device that created the texture.
        EXPECT_EQ(texture->Owner, kept);
    }
    // The factory took the device with it; the texture stays usable as data.
    EXPECT_EQ(texture->Owner, nullptr);
    D3DLOCKED_RECT locked;
    // Lock and unlock work on the texture's own pixel data with no device behind it.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    texture->Release();
}

} // namespace
