// Materials and material sets: the file record, texture and shader creation, and applying through the
// cache of the material applied last (only the shader constants are set again for it).
#include "engine/Material.h"

#include "engine/ModelFileReader.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "platform/D3DX.h"
#include "platform/SafeRelease.h"

#include <cstring>

// The material applied last through Apply, which skips the full setup when this material is
// applied again; the destructor of that material and ResetCache set it back to null, so the cache
// never points at a deleted material.
Material* Material::Current = nullptr;

namespace {

// Bytes of a record in front of the vertex shader text length: valid, the layers, the five states, the
// four colours, power and the vertex shader switch.
constexpr std::size_t FixedHead = 4 + Material::LayerCount * (TextureLayer::NameSize + 4) + 5 * 4 + 16 * 4 + 4 + 4;

// Reads four floats into r, g, b and a; ok is only ever lowered, so one failed colour marks the
// whole record as failed while the later reads still run.
void ReadColour(ModelFileReader& in, D3DCOLORVALUE* colour, bool* ok)
{
    float values[4];
    *ok = in.ReadFloats(values, 4) && *ok;
    colour->r = values[0];
    colour->g = values[1];
    colour->b = values[2];
    colour->a = values[3];
}

// A shader text of length bytes from the file, zero-terminated; null for length 0. False when the file
// has fewer bytes left.
bool ReadShaderText(ModelFileReader& in, char** text)
{
    std::uint32_t length = 0;
    if (!in.ReadU32(&length))
        return false;
    if (length == 0)
        return true;
    // The length is checked against the bytes left before anything is allocated, so an oversized
    // length fails without an allocation.
    if (length > in.BytesLeft())
        return false;
    // One extra value-initialised byte ends the text in zero: a length of 5 gives 6 bytes with the
    // last one 0.
    char* buffer = new char[static_cast<std::size_t>(length) + 1]();
    if (!in.ReadBytes(buffer, length)) {
        delete[] buffer;
        return false;
    }
    *text = buffer;
    return true;
}

} // namespace

// Defaults until Read: depth test and depth write on, no blending, counter-clockwise culling,
// less-or-equal compare, both shaders off and Valid 0.
Material::Material(::Renderer* renderer)
    : Renderer(renderer),
      Valid(0),
      D3DMaterial{},
      Layers{},
      ZEnable(true),
      ZWrite(true),
      AlphaBlend(false),
      CullMode(D3DCULL_CCW),
      ZFunc(D3DCMP_LESSEQUAL),
      VertexShaderText(nullptr),
      PixelShaderText(nullptr),
      VertexShader(nullptr),
      VertexShaderOn(0),
      PixelShader(nullptr),
      PixelShaderOn(0)
{
    D3DMaterial.Diffuse = {0.7f, 0.7f, 0.7f, 0.7f};
    D3DMaterial.Ambient = {0.3f, 0.3f, 0.3f, 0.3f};
    D3DMaterial.Specular = {0, 0, 0, 0};
    D3DMaterial.Emissive = {0, 0, 0, 0};
    D3DMaterial.Power = 0.01f;
}

Material::~Material()
{
    if (Current == this)
        Current = nullptr;
    if (VertexShader != nullptr)
        VertexShader->Release();
    if (PixelShader != nullptr)
        PixelShader->Release();
    delete[] VertexShaderText;
    delete[] PixelShaderText;
}

// Every field up to the vertex shader switch is read even after a failure, and ok collects the
// result. From the vertex shader text on, each step runs only while all earlier reads succeeded.
// Valid and the other fields keep what was read even when the result is false, but Create runs
// only on full success.
bool Material::Read(ModelFileReader* reader)
{
    if (reader == nullptr)
        return false;
    ModelFileReader& in = *reader;
    std::int32_t word = 0;
    bool ok = in.ReadI32(&word);
    Valid = word;
    for (TextureLayer& layer : Layers) {
        ok = in.ReadName(layer.Name, TextureLayer::NameSize) && ok;
        ok = in.ReadI32(&word) && ok;
        layer.Enabled = word != 0;
    }
    ok = in.ReadI32(&word) && ok;
    AlphaBlend = word != 0;
    ok = in.ReadI32(&word) && ok;
    CullMode = word;
    ok = in.ReadI32(&word) && ok;
    ZEnable = word != 0;
    ok = in.ReadI32(&word) && ok;
    ZFunc = word;
    ok = in.ReadI32(&word) && ok;
    ZWrite = word != 0;
    // Stored ambient first; the device record keeps diffuse first.
    ReadColour(in, &D3DMaterial.Ambient, &ok);
    ReadColour(in, &D3DMaterial.Diffuse, &ok);
    ReadColour(in, &D3DMaterial.Specular, &ok);
    ReadColour(in, &D3DMaterial.Emissive, &ok);
    ok = in.ReadF32(&D3DMaterial.Power) && ok;
    ok = in.ReadI32(&word) && ok;
    VertexShaderOn = word;
    ok = ok && ReadShaderText(in, &VertexShaderText);
    ok = ok && in.ReadI32(&word);
    PixelShaderOn = word;
    ok = ok && ReadShaderText(in, &PixelShaderText);
    if (!ok)
        return false;
    Create();
    return true;
}

// Walks the same layout as Read without keeping anything: the fixed head, the vertex text length
// and text, the 4-byte pixel shader switch, then the pixel text length and text. A change to the
// record in Read must be made here too.
bool Material::Skip(ModelFileReader* reader)
{
    if (reader == nullptr)
        return false;
    ModelFileReader& in = *reader;
    std::uint32_t length = 0;
    if (!in.Skip(FixedHead) || !in.ReadU32(&length) || !in.Skip(length))
        return false;
    return in.Skip(4) && in.ReadU32(&length) && in.Skip(length);
}

void Material::Create()
{
    if (Renderer == nullptr)
        return;
    // Only the first LoadedLayers layers get a texture, and only the enabled ones.
    for (int i = 0; i < LoadedLayers; ++i)
        if (Layers[i].Enabled)
            Layers[i].Texture = Renderer->GetTexture(Layers[i].Name, true, true);

    IDirect3DDevice9* device = Renderer->Device;
    if (device == nullptr)
        return;
    // The old shader is released before it is rebuilt. When assembly fails or the text is null,
    // the shader stays null and Apply sets no shader of that kind.
    SafeRelease(PixelShader);
    if (PixelShaderText != nullptr) {
        ID3DXBuffer* tokens = nullptr;
        HRESULT result = D3DXAssembleShader(PixelShaderText, static_cast<UINT>(std::strlen(PixelShaderText)),
                                            nullptr, nullptr, 0, &tokens, nullptr);
        if (SUCCEEDED(result) && tokens != nullptr)
            device->CreatePixelShader(static_cast<const DWORD*>(tokens->GetBufferPointer()), &PixelShader);
        if (tokens != nullptr)
            tokens->Release();
    }
    SafeRelease(VertexShader);
    if (VertexShaderText != nullptr) {
        ID3DXBuffer* tokens = nullptr;
        HRESULT result = D3DXAssembleShader(VertexShaderText, static_cast<UINT>(std::strlen(VertexShaderText)),
                                            nullptr, nullptr, 0, &tokens, nullptr);
        if (SUCCEEDED(result) && tokens != nullptr)
            device->CreateVertexShader(static_cast<const DWORD*>(tokens->GetBufferPointer()), &VertexShader);
        if (tokens != nullptr)
            tokens->Release();
    }
}

void Material::SetShaderConstants()
{
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    // View times projection, transposed, goes into the four vertex shader constant registers
    // starting at 0.
    D3DXMATRIX view;
    Renderer->Device->GetTransform(D3DTS_VIEW, &view);
    D3DXMATRIX projection;
    std::memcpy(&projection, Renderer->Projection.m, sizeof(projection));
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &view, &projection);
    D3DXMatrixTranspose(&product, &product);
    Renderer->Device->SetVertexShaderConstantF(0, &product.m[0][0], 4);
}

void Material::Apply()
{
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    // The constants are set even when the material is already current, because the view can change
    // between draws of the same material.
    if (VertexShaderOn || PixelShaderOn)
        SetShaderConstants();
    if (Current == this)
        return;
    Current = this;
    IDirect3DDevice9* device = Renderer->Device;
    // Layer i is bound to texture stage i; a disabled layer or a layer without a texture leaves
    // whatever that stage held before.
    for (int i = 0; i < LayerCount; ++i)
        if (Layers[i].Enabled && Layers[i].Texture != nullptr)
            Layers[i].Texture->Bind(i);
    device->SetMaterial(&D3DMaterial);
    device->SetVertexShader(VertexShaderOn ? VertexShader : nullptr);
    device->SetPixelShader(PixelShaderOn ? PixelShader : nullptr);
    ApplyRenderStates();
}

void Material::ApplyRenderStates()
{
    if (Renderer == nullptr || Renderer->Device == nullptr)
        return;
    IDirect3DDevice9* device = Renderer->Device;
    device->SetRenderState(D3DRS_ZENABLE, ZEnable ? 1 : 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, ZWrite ? 1 : 0);
    device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(CullMode));
    device->SetRenderState(D3DRS_ZFUNC, static_cast<DWORD>(ZFunc));
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, AlphaBlend ? 1 : 0);
    // Whenever blending is on, the blend factors are one and one, so it is always additive.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
}

void Material::ResetCache()
{
    Current = nullptr;
}

MaterialSet::MaterialSet(::Renderer* renderer) : Name{}, Renderer(renderer), Index(0), Materials{}
{
    for (int level = 0; level < Levels; ++level)
        for (int pass = 0; pass < Passes; ++pass)
            Materials[level][pass] = new Material(renderer);
    // Only the first pass of level 0 counts as valid at first, so ChosenLevel finds level 0 before
    // anything has been read.
    Materials[0][0]->Valid = 1;
}

MaterialSet::~MaterialSet()
{
    for (int level = 0; level < Levels; ++level)
        for (int pass = 0; pass < Passes; ++pass)
            delete Materials[level][pass];
}

bool MaterialSet::Read(ModelFileReader& in)
{
    if (!in.ReadName(Name, NameSize))
        return false;
    for (int level = 0; level < Levels; ++level)
        for (int pass = 0; pass < Passes; ++pass)
            if (!Materials[level][pass]->Read(&in))
                return false;
    return true;
}

bool MaterialSet::Skip(ModelFileReader& in)
{
    if (!in.Skip(NameSize))
        return false;
    for (int i = 0; i < Levels * Passes; ++i)
        if (!Material::Skip(&in))
            return false;
    return true;
}

// Validity is judged by pass 0 alone. The renderer's level is clamped to the highest level, then
// the search goes down to the first valid one: with a shader level of 3, a set with 2 levels
// starts at 1 and returns 0 when level 1 is not valid. The result is -1 when no level is valid.
int MaterialSet::ChosenLevel() const
{
    int level = Renderer != nullptr ? Renderer->ShaderLevel : 0;
    if (level >= Levels)
        level = Levels - 1;
    for (; level >= 0; --level)
        if (Materials[level][0]->Valid)
            return level;
    return -1;
}

// A pass number out of range, or a set with no valid level, applies nothing and leaves the current
// material as it was.
void MaterialSet::Apply(int pass)
{
    if (pass < 0 || pass >= Passes)
        return;
    int level = ChosenLevel();
    if (level >= 0)
        Materials[level][pass]->Apply();
}
