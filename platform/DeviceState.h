// The device state every backend shares: the state block with Direct3D 9's defaults (restored by Reset),
// scene nesting, the lost-device states, object bindings and the optional call log, in one base class.
#pragma once

#include "platform/GraphicsDevice.h"

#include <memory>
#include <vector>

class DeviceLog;

// The vertices (for indexed draws, the indices) that primitiveCount primitives of the type take; 0 for a type
// that is not a primitive type.
UINT VerticesFor(D3DPRIMITIVETYPE type, UINT primitiveCount);

// The device operations, as a call log names them.
enum class DeviceCall : std::uint8_t {
    TestCooperativeLevel,
    Reset,
    Present,
    GetRenderTarget,
    SetRenderTarget,
    SetViewport,
    BeginScene,
    EndScene,
    Clear,
    SetTransform,
    GetTransform,
    MultiplyTransform,
    SetRenderState,
    GetRenderState,
    SetTextureStageState,
    SetSamplerState,
    SetTexture,
    SetMaterial,
    SetLight,
    LightEnable,
    SetFVF,
    DrawPrimitiveUP,
    DrawIndexedPrimitiveUP,
    CreateTexture,
    CreateVertexShader,
    SetVertexShader,
    SetVertexShaderConstantF,
    CreatePixelShader,
    SetPixelShader,
    SetPixelShaderConstantF,
    Release,
};
const char* DeviceCallName(DeviceCall call);

// Index of a transform state in the block: view 0, projection 1, texture 0..7 as 2..9, world 10; -1 for
// anything else.
int TransformSlot(D3DTRANSFORMSTATETYPE state);
inline constexpr int TransformSlotCount = 11;

// Every state of a device at one moment. Its parts are shared between copies and copied only when written,
// so a snapshot per draw costs a few reference counts. Objects are named by their Id (0 = none). A block is
// made by Defaults (or copied from one); a default-constructed block is empty and only to be assigned to.
class DeviceStateBlock {
public:
    // Direct3D 9's documented defaults; z enabled when the device has a depth buffer; the viewport is the
    // whole back buffer.
    static DeviceStateBlock Defaults(bool depthBuffer, UINT width, UINT height);

    DWORD RenderState(D3DRENDERSTATETYPE state) const;   // 0 outside the table
    float RenderStateFloat(D3DRENDERSTATETYPE state) const { return DwordToFloat(RenderState(state)); }
    DWORD StageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const;
    DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const;
    UINT TextureId(DWORD stage) const;
    const D3DMATRIX& Transform(D3DTRANSFORMSTATETYPE state) const;  // identity for a state not kept
    const D3DLIGHT9& Light(DWORD index) const;
    bool LightSet(DWORD index) const;
    bool LightEnabled(DWORD index) const;
    UINT EnabledLightCount() const;
    const D3DMATERIAL9& Material() const;
    DWORD Fvf() const { return Misc->Fvf; }
    UINT VertexShaderId() const { return Misc->VertexShader; }
    UINT PixelShaderId() const { return Misc->PixelShader; }
    UINT RenderTargetId() const { return Misc->RenderTarget; }   // the back buffer's surface id or a texture's
    const D3DVIEWPORT9& Viewport() const { return Misc->Viewport; }
    const float* VertexConstant(UINT reg) const;   // four floats; null beyond the file
    const float* PixelConstant(UINT reg) const;

    // Writers; the caller has checked the ranges.
    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void SetStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    void SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    void SetTextureId(DWORD stage, UINT id);
    void SetTransform(int slot, const D3DMATRIX& matrix);
    void SetLight(DWORD index, const D3DLIGHT9& light);
    void SetLightEnabled(DWORD index, bool enabled);
    void SetMaterial(const D3DMATERIAL9& material);
    void SetFvf(DWORD fvf);
    void SetVertexShaderId(UINT id);
    void SetPixelShaderId(UINT id);
    void SetRenderTargetId(UINT id);
    void SetViewport(const D3DVIEWPORT9& viewport);
    void SetVertexConstants(UINT start, const float* data, UINT count);
    void SetPixelConstants(UINT start, const float* data, UINT count);

    // Render states in two halves (the engine mostly changes the low one), stage states, sampler states and
    // bound textures each in their own part, so a state change copies little.
    static constexpr UINT RenderHalf = RenderStateCount / 2;
    struct RenderSection {
        DWORD Values[RenderHalf];
    };
    struct StageSection {
        DWORD Stages[TextureStageCount][TextureStageStateCount];
    };
    struct SamplerSection {
        DWORD Samplers[SamplerCount][SamplerStateCount];
    };
    struct TextureSection {
        UINT Textures[SamplerCount];
    };
    struct TransformSection {
        D3DMATRIX Matrices[TransformSlotCount];
    };
    struct LightSection {
        D3DLIGHT9 Lights[LightCount];
        bool Set[LightCount];
        bool Enabled[LightCount];
        D3DMATERIAL9 Material;
    };
    struct MiscSection {
        DWORD Fvf;
        UINT VertexShader;
        UINT PixelShader;
        UINT RenderTarget;
        D3DVIEWPORT9 Viewport;
    };
    struct ConstantSection {
        float Vertex[VertexShaderConstantCount][4];
        float Pixel[PixelShaderConstantCount][4];
    };

private:
    std::shared_ptr<RenderSection> Render[2];
    std::shared_ptr<StageSection> Stage;
    std::shared_ptr<SamplerSection> Sampler;
    std::shared_ptr<TextureSection> Texture;
    std::shared_ptr<TransformSection> Transforms;
    std::shared_ptr<LightSection> Lights;
    std::shared_ptr<MiscSection> Misc;
    std::shared_ptr<ConstantSection> Constants;
};

// Direct3D's default light: directional along +z, white diffuse, nothing else.
D3DLIGHT9 DefaultLight();

// The base of every device backend. It implements every operation of GraphicsDevice as bookkeeping: checks the
// arguments, keeps the state block, the bound objects (with references), scene nesting and the lost-device
// states, and records the call when a DeviceLog is attached. A backend overrides what it must do on its
// device, calls the base first and goes on only when the base succeeded:
//
//     HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
//         HRESULT result = DeviceState::SetRenderState(state, value);
//         if (FAILED(result)) return result;
//         ... the GL work ...
//     }
//
// Object creation goes through NewTexture / NewVertexShader / NewPixelShader, which a backend overrides to
// make its own subclasses (the base makes plain objects).
class DeviceState : public GraphicsDevice {
public:
    DeviceState(const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters);

    // Records the release (with the references left) before dropping the reference.
    ULONG Release() override;

    HRESULT TestCooperativeLevel() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) override;
    HRESULT GetRenderTarget(DWORD index, GraphicsSurface** surface) override;
    HRESULT SetRenderTarget(DWORD index, GraphicsSurface* surface) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetTexture(DWORD stage, GraphicsTexture* texture) override;
    HRESULT GetTexture(DWORD stage, GraphicsTexture** texture) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                   UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, UINT stride) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          GraphicsTexture** texture, void* sharedHandle) override;
    HRESULT CreateVertexShader(const DWORD* tokens, VertexShader** shader) override;
    HRESULT SetVertexShader(VertexShader* shader) override;
    HRESULT GetVertexShader(VertexShader** shader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT registerCount) override;
    HRESULT GetVertexShaderConstantF(UINT startRegister, float* data, UINT registerCount) override;
    HRESULT CreatePixelShader(const DWORD* tokens, PixelShader** shader) override;
    HRESULT SetPixelShader(PixelShader* shader) override;
    HRESULT GetPixelShader(PixelShader** shader) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT registerCount) override;
    HRESULT GetPixelShaderConstantF(UINT startRegister, float* data, UINT registerCount) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    void ForgetResource(GraphicsResource* resource) override;
    void TextureUploaded(GraphicsTexture* texture) override;

    // The current state, as a draw would see it now.
    const DeviceStateBlock& State() const { return Current; }
    const D3DCAPS9& Caps() const { return DeviceCaps; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return Parameters; }
    int SceneDepth() const { return Scenes; }
    UINT PresentCount() const { return Presents; }

    // Objects bound now (no reference added).
    GraphicsTexture* BoundTexture(DWORD stage) const { return stage < SamplerCount ? Textures[stage] : nullptr; }
    VertexShader* BoundVertexShader() const { return CurrentVertexShader; }
    PixelShader* BoundPixelShader() const { return CurrentPixelShader; }
    GraphicsSurface* CurrentRenderTarget() const { return RenderTarget; }
    GraphicsSurface* BackBuffer() const { return BackBufferSurface; }
    // Live resources of this device (textures, shaders; surfaces of textures are not listed separately).
    const std::vector<GraphicsResource*>& Resources() const { return LiveResources; }

    // Attaches a call log (not owned; null detaches). Every later call is appended to it while it is not
    // paused; the textures and shaders made are listed in it even while it is paused.
    void SetLog(DeviceLog* log) { Log = log; }
    DeviceLog* GetLog() const { return Log; }

    // The lost-device state machine: Lose makes Present fail with D3DERR_DEVICELOST; TestCooperativeLevel
    // reports D3DERR_DEVICELOST until AllowReset, then D3DERR_DEVICENOTRESET until a successful Reset.
    void Lose();
    void AllowReset();
    bool IsLost() const { return Cooperative != D3D_OK; }
    // What TestCooperativeLevel would report, without recording a call.
    HRESULT CooperativeLevel() const { return Cooperative; }

protected:
    ~DeviceState() override;

    // Object factories for backends; null means no room (D3DERR_OUTOFVIDEOMEMORY).
    virtual GraphicsTexture* NewTexture(const D3DSURFACE_DESC& desc);
    virtual VertexShader* NewVertexShader(const DWORD* tokens, std::size_t count);
    virtual PixelShader* NewPixelShader(const DWORD* tokens, std::size_t count);

    // The attached log when calls are being recorded, else null.
    DeviceLog* Recording() const;
    // Appends a call to the log (when recording) and returns result.
    HRESULT Record(DeviceCall call, HRESULT result, DWORD a = 0, DWORD b = 0, DWORD c = 0, int index = -1);
    // Copies registerCount four-float constants into the log's constant list when recording; returns where
    // they start there, or -1 when not recording.
    int LogConstants(const float* data, UINT registerCount);

    DeviceStateBlock Current;
    D3DCAPS9 DeviceCaps;
    D3DPRESENT_PARAMETERS Parameters;
    DeviceLog* Log = nullptr;

private:
    void ResetState();
    void ReleaseBindings();
    HRESULT CheckDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) const;
    HRESULT CheckShaderTokens(const DWORD* tokens, bool pixel, std::size_t* count) const;
    // The shared body of CreateVertexShader and CreatePixelShader: checks the tokens, makes the shader through
    // the backend's maker, keeps it alive and records it.
    template <typename Shader>
    HRESULT CreateShader(DeviceCall call, bool pixel, const DWORD* tokens, Shader** shader,
                         Shader* (DeviceState::*maker)(const DWORD*, std::size_t));

    GraphicsTexture* Textures[SamplerCount] = {};
    VertexShader* CurrentVertexShader = nullptr;
    PixelShader* CurrentPixelShader = nullptr;
    GraphicsSurface* RenderTarget = nullptr;      // the back buffer or a render target's level 0 (referenced)
    GraphicsSurface* BackBufferSurface = nullptr;  // owned
    std::vector<GraphicsResource*> LiveResources;
    int Scenes = 0;
    UINT Presents = 0;
    HRESULT Cooperative = D3D_OK;
    bool ResetAllowed = false;
};
