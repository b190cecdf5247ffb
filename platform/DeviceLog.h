// The call log a device can keep: every call in order (redundant ones included), each draw with the state it
// saw, clears, and the textures and shaders made, with queries for tests.
#pragma once

#include "platform/DeviceState.h"

#include <string>
#include <vector>

// One call. What A, B and C hold depends on the call:
//   Reset: back-buffer width, height          Present: successful presents so far (this one included)
//   GetRenderTarget, SetRenderTarget: index, target id (a render target texture's id, or the back buffer's)
//   SetViewport: width, height                BeginScene, EndScene: nesting depth after the call
//   Clear: flags, colour, rectangle count     SetTransform, GetTransform, MultiplyTransform: state
//   SetRenderState, GetRenderState: state, value
//   SetTextureStageState, SetSamplerState: stage, type, value
//   SetTexture: stage, texture id (0 = none)  SetLight: index         LightEnable: index, enable
//   SetFVF: fvf                               Draw*: primitive type, primitive count
//   CreateTexture: width, height, format      CreateVertexShader, CreatePixelShader: shader id (0 on failure)
//   SetVertexShader, SetPixelShader: shader id (0 = none)
//   SetVertexShaderConstantF, SetPixelShaderConstantF: start register, register count
//   Release (of the device): references left
// Index points into the matching list: Draws, Clears, Matrices (Set/MultiplyTransform), Lights, Materials
// (SetMaterial), Textures (CreateTexture), Shaders (Create*Shader), Constants (first float of the registers
// set); -1 otherwise.
struct CallRecord {
    DeviceCall Call;
    HRESULT Result;
    DWORD A, B, C;
    int Index;
};

// A draw that the device accepted (a refused draw is only a CallRecord with its failure).
struct DrawRecord {
    int CallIndex;                // position in Calls
    bool Indexed;
    D3DPRIMITIVETYPE Type;
    UINT PrimitiveCount;
    UINT VertexCount;             // vertices the primitives use (indices for an indexed draw)
    UINT MinVertexIndex, NumVertices;  // the vertex range of an indexed draw (0, VertexCount otherwise)
    D3DFORMAT IndexFormat;        // D3DFMT_UNKNOWN when not indexed
    UINT Stride;
    int SceneDepth;
    DeviceStateBlock State;       // the state the draw saw
    std::vector<BYTE> Vertices;   // when KeepVertices: the vertices read (from index 0 for indexed draws
                                  // up to MinVertexIndex + NumVertices), Stride bytes each
    std::vector<UINT> Indices;    // when KeepVertices: the indices of an indexed draw

    // Vertex i's float at byte offset (from the kept vertices); 0 when not kept.
    float VertexFloat(UINT vertex, UINT offset) const;
    DWORD VertexDword(UINT vertex, UINT offset) const;
};

struct ClearRecord {
    int CallIndex;
    DWORD Flags;
    D3DCOLOR Colour;
    float Z;
    DWORD Stencil;
    DWORD RectCount;
    UINT TargetId;  // render target at the time
};

struct TextureRecord {
    UINT Id;
    D3DSURFACE_DESC Desc;
    UINT Uploads;             // completed locks
    std::vector<BYTE> Bits;   // level 0 after the last upload (see GraphicsTexture)
    bool Released;
    // The last upload decoded to ARGB words (DXT5 decompressed), Width x Height, top row first.
    std::vector<DWORD> Pixels() const;
};

struct ShaderRecord {
    UINT Id;
    bool Pixel;
    std::vector<DWORD> Tokens;
    bool Released;
};

class DeviceLog {
public:
    // Match anything in the A/B/C filters of the queries.
    static constexpr DWORD Any = 0xFFFFFFFF;

    // Keep the vertices and indices of every draw (off by default).
    bool KeepVertices = false;
    // Keep a copy of each texture's bytes at every upload (on by default).
    bool KeepTexturePixels = true;
    // While paused, calls, draws and clears are not recorded (textures and shaders made are); for tests that
    // run many frames and look only at some of them.
    bool Paused = false;

    std::vector<CallRecord> Calls;
    std::vector<DrawRecord> Draws;
    std::vector<ClearRecord> Clears;
    std::vector<D3DMATRIX> Matrices;
    std::vector<D3DLIGHT9> Lights;
    std::vector<D3DMATERIAL9> Materials;
    std::vector<float> Constants;
    std::vector<TextureRecord> Textures;  // every texture made, kept after release
    std::vector<ShaderRecord> Shaders;    // every shader made, kept after release

    // Forgets the calls, draws, clears and their data; textures and shaders stay known.
    void ClearCalls();

    // Calls of one kind whose A, B, C match (Any matches all), counted from call index `from`.
    int Count(DeviceCall call, DWORD a = Any, DWORD b = Any, DWORD c = Any, int from = 0) const;
    // The last such call, or null.
    const CallRecord* Last(DeviceCall call, DWORD a = Any, DWORD b = Any, DWORD c = Any) const;
    // The first such call at or after index `from`, or null.
    const CallRecord* First(DeviceCall call, DWORD a = Any, DWORD b = Any, DWORD c = Any, int from = 0) const;
    // Position of a call in Calls (for `from`), or -1.
    int IndexOf(const CallRecord* record) const;

    // Shorthands.
    int DrawCount() const { return int(Draws.size()); }
    const DrawRecord* LastDraw() const { return Draws.empty() ? nullptr : &Draws.back(); }
    // The value of the last SetRenderState of a state, or Any when it was never set in the log.
    DWORD LastRenderState(D3DRENDERSTATETYPE state) const;
    // The texture id of the last SetTexture on a stage, or Any when none is in the log.
    DWORD LastTexture(DWORD stage) const;
    const TextureRecord* FindTexture(UINT id) const;
    const ShaderRecord* FindShader(UINT id) const;
    // The matrix of a SetTransform or MultiplyTransform record; null for another record.
    const D3DMATRIX* MatrixOf(const CallRecord& record) const;
    // The registers of a Set*ShaderConstantF record (4 floats each); null for another record.
    const float* ConstantsOf(const CallRecord& record) const;

    // The calls from..to-1 (to -1: all) as text lines, "SetRenderState(ZENABLE, 0)", for failure messages.
    std::string Describe(int from = 0, int to = -1) const;
};

// The name of a render state ("ZENABLE"), or its number as text.
std::string RenderStateName(D3DRENDERSTATETYPE state);
