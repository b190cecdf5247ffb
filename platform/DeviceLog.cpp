// The call log's queries and its text form for failure messages.
#include "platform/DeviceLog.h"

#include "platform/Dxt5.h"

#include <cstdio>
#include <cstring>

namespace {

// A record matches when its call kind is equal and each of a, b and c is Any or equal to the
// stored field. Because Any is 0xFFFFFFFF, a filter cannot ask for that exact value:
// Count(SetRenderState, D3DRS_TEXTUREFACTOR, 0xFFFFFFFF) counts every TEXTUREFACTOR set.
bool Matches(const CallRecord& record, DeviceCall call, DWORD a, DWORD b, DWORD c)
{
    return record.Call == call && (a == DeviceLog::Any || record.A == a) && (b == DeviceLog::Any || record.B == b) &&
           (c == DeviceLog::Any || record.C == c);
}

// The four-byte value at offset in the vertex of stride bytes; 0 when it lies beyond the copied vertices.
template <class Word>
Word VertexWord(const std::vector<BYTE>& vertices, UINT stride, UINT vertex, UINT offset)
{
    static_assert(sizeof(Word) == 4, "vertex words are four bytes");
    // Computed in size_t so vertex times stride cannot wrap; with stride 24, vertex 2 and offset
    // 12 the word sits at byte 60 and needs at least 64 kept bytes.
    const std::size_t at = std::size_t(vertex) * stride + offset;
    if (at + 4 > vertices.size())
        return Word(0);
    Word value;
    std::memcpy(&value, vertices.data() + at, 4);
    return value;
}

} // namespace

float DrawRecord::VertexFloat(UINT vertex, UINT offset) const
{
    // For an indexed draw the kept vertices start at index 0, so vertex is the index as it appears
    // in Indices, not a position relative to MinVertexIndex.
    return VertexWord<float>(Vertices, Stride, vertex, offset);
}

DWORD DrawRecord::VertexDword(UINT vertex, UINT offset) const
{
    return VertexWord<DWORD>(Vertices, Stride, vertex, offset);
}

std::vector<DWORD> TextureRecord::Pixels() const
{
    std::vector<DWORD> pixels;
    // Bits stays empty when no upload was kept (no lock completed yet, or KeepTexturePixels off),
    // and then the result is empty rather than a zero-filled image.
    if (Bits.empty())
        return pixels;
    pixels.resize(std::size_t(Desc.Width) * Desc.Height);
    // DXT5 source rows are BlocksAcross(Width) blocks of 16 bytes, written out at Width * 4 bytes
    // per row; other formats are copied as stored, at most as many bytes as both sides hold, so a
    // short Bits leaves trailing pixels zero.
    if (Desc.Format == D3DFMT_DXT5)
        Dxt5::Decompress(Bits.data(), Dxt5::BlocksAcross(Desc.Width) * 16, Desc.Width, Desc.Height,
                         pixels.data(), Desc.Width * 4);
    else
        std::memcpy(pixels.data(), Bits.data(), std::min(Bits.size(), pixels.size() * 4));
    return pixels;
}

void DeviceLog::ClearCalls()
{
    // Every list a CallRecord's Index points into is cleared with Calls; Textures, Shaders and the
    // Keep and Paused flags stay.
    Calls.clear();
    Draws.clear();
    Clears.clear();
    Matrices.clear();
    Lights.clear();
    Materials.clear();
    Constants.clear();
}

int DeviceLog::Count(DeviceCall call, DWORD a, DWORD b, DWORD c, int from) const
{
    int count = 0;
    for (std::size_t i = from < 0 ? 0 : std::size_t(from); i < Calls.size(); i++)
        count += Matches(Calls[i], call, a, b, c) ? 1 : 0;
    return count;
}

const CallRecord* DeviceLog::Last(DeviceCall call, DWORD a, DWORD b, DWORD c) const
{
    // Scans from the newest record; the pointer stays valid only until Calls grows or is cleared,
    // since vector storage may move.
    for (auto record = Calls.rbegin(); record != Calls.rend(); ++record)
        if (Matches(*record, call, a, b, c))
            return &*record;
    return nullptr;
}

const CallRecord* DeviceLog::First(DeviceCall call, DWORD a, DWORD b, DWORD c, int from) const
{
    for (std::size_t i = from < 0 ? 0 : std::size_t(from); i < Calls.size(); i++)
        if (Matches(Calls[i], call, a, b, c))
            return &Calls[i];
    return nullptr;
}

int DeviceLog::IndexOf(const CallRecord* record) const
{
    // Only a pointer into the current storage of Calls gives a position; null, an empty log or any
    // other address gives -1.
    if (!record || Calls.empty() || record < Calls.data() || record >= Calls.data() + Calls.size())
        return -1;
    return int(record - Calls.data());
}

DWORD DeviceLog::LastRenderState(D3DRENDERSTATETYPE state) const
{
    // Any doubles as the not-found value, so a state last set to 0xFFFFFFFF looks the same as one
    // never set.
    const CallRecord* record = Last(DeviceCall::SetRenderState, state);
    return record ? record->B : Any;
}

DWORD DeviceLog::LastTexture(DWORD stage) const
{
    // A refused SetTexture is logged with the same stage and the texture's id, and Last does not
    // look at Result, so it can be the record found.
    const CallRecord* record = Last(DeviceCall::SetTexture, stage);
    return record ? record->B : Any;
}

const TextureRecord* DeviceLog::FindTexture(UINT id) const
{
    for (const TextureRecord& record : Textures)
        if (record.Id == id)
            return &record;
    return nullptr;
}

const ShaderRecord* DeviceLog::FindShader(UINT id) const
{
    for (const ShaderRecord& record : Shaders)
        if (record.Id == id)
            return &record;
    return nullptr;
}

const D3DMATRIX* DeviceLog::MatrixOf(const CallRecord& record) const
{
    // For a MultiplyTransform the stored matrix is the one passed in, not the product the device
    // kept.
    if ((record.Call != DeviceCall::SetTransform && record.Call != DeviceCall::MultiplyTransform) ||
        record.Index < 0 || std::size_t(record.Index) >= Matrices.size())
        return nullptr;
    return &Matrices[record.Index];
}

const float* DeviceLog::ConstantsOf(const CallRecord& record) const
{
    if ((record.Call != DeviceCall::SetVertexShaderConstantF && record.Call != DeviceCall::SetPixelShaderConstantF) ||
        record.Index < 0 || std::size_t(record.Index) + std::size_t(record.B) * 4 > Constants.size())
        return nullptr;
    return &Constants[record.Index];
}

std::string RenderStateName(D3DRENDERSTATETYPE state)
{
    switch (state) {
    case D3DRS_ZENABLE: return "ZENABLE";
    case D3DRS_FILLMODE: return "FILLMODE";
    case D3DRS_SHADEMODE: return "SHADEMODE";
    case D3DRS_ZWRITEENABLE: return "ZWRITEENABLE";
    case D3DRS_ALPHATESTENABLE: return "ALPHATESTENABLE";
    case D3DRS_LASTPIXEL: return "LASTPIXEL";
    case D3DRS_SRCBLEND: return "SRCBLEND";
    case D3DRS_DESTBLEND: return "DESTBLEND";
    case D3DRS_CULLMODE: return "CULLMODE";
    case D3DRS_ZFUNC: return "ZFUNC";
    case D3DRS_ALPHAREF: return "ALPHAREF";
    case D3DRS_ALPHAFUNC: return "ALPHAFUNC";
    case D3DRS_DITHERENABLE: return "DITHERENABLE";
    case D3DRS_ALPHABLENDENABLE: return "ALPHABLENDENABLE";
    case D3DRS_FOGENABLE: return "FOGENABLE";
    case D3DRS_SPECULARENABLE: return "SPECULARENABLE";
    case D3DRS_FOGCOLOR: return "FOGCOLOR";
    case D3DRS_FOGTABLEMODE: return "FOGTABLEMODE";
    case D3DRS_FOGSTART: return "FOGSTART";
    case D3DRS_FOGEND: return "FOGEND";
    case D3DRS_FOGDENSITY: return "FOGDENSITY";
    case D3DRS_RANGEFOGENABLE: return "RANGEFOGENABLE";
    case D3DRS_STENCILENABLE: return "STENCILENABLE";
    case D3DRS_TEXTUREFACTOR: return "TEXTUREFACTOR";
    case D3DRS_CLIPPING: return "CLIPPING";
    case D3DRS_LIGHTING: return "LIGHTING";
    case D3DRS_AMBIENT: return "AMBIENT";
    case D3DRS_FOGVERTEXMODE: return "FOGVERTEXMODE";
    case D3DRS_COLORVERTEX: return "COLORVERTEX";
    case D3DRS_LOCALVIEWER: return "LOCALVIEWER";
    case D3DRS_NORMALIZENORMALS: return "NORMALIZENORMALS";
    case D3DRS_DIFFUSEMATERIALSOURCE: return "DIFFUSEMATERIALSOURCE";
    case D3DRS_SPECULARMATERIALSOURCE: return "SPECULARMATERIALSOURCE";
    case D3DRS_AMBIENTMATERIALSOURCE: return "AMBIENTMATERIALSOURCE";
    case D3DRS_EMISSIVEMATERIALSOURCE: return "EMISSIVEMATERIALSOURCE";
    case D3DRS_COLORWRITEENABLE: return "COLORWRITEENABLE";
    case D3DRS_BLENDOP: return "BLENDOP";
    }
    return std::to_string(DWORD(state));
}

std::string DeviceLog::Describe(int from, int to) const
{
    std::string text;
    // to below zero or past the end means the end of Calls; from below zero means 0, and a from at
    // or past the end gives an empty string.
    std::size_t end = to < 0 || std::size_t(to) > Calls.size() ? Calls.size() : std::size_t(to);
    char line[160];
    for (std::size_t i = from < 0 ? 0 : std::size_t(from); i < end; i++) {
        const CallRecord& record = Calls[i];
        const char* name = DeviceCallName(record.Call);
        switch (record.Call) {
        case DeviceCall::SetRenderState:
        case DeviceCall::GetRenderState:
            // Render states show their name and the value in hex, e.g. "3 SetRenderState(ZENABLE,
            // 0x1)" for the call at index 3.
            std::snprintf(line, sizeof line, "%zu %s(%s, 0x%X)", i, name,
                          RenderStateName(D3DRENDERSTATETYPE(record.A)).c_str(), unsigned(record.B));
            break;
        case DeviceCall::SetTextureStageState:
        case DeviceCall::SetSamplerState:
            // Stage and sampler states show stage and type in decimal and the value in hex; every
            // other call prints A, B and C in decimal.
            std::snprintf(line, sizeof line, "%zu %s(%u, %u, 0x%X)", i, name, unsigned(record.A), unsigned(record.B),
                          unsigned(record.C));
            break;
        default:
            std::snprintf(line, sizeof line, "%zu %s(%u, %u, %u)", i, name, unsigned(record.A), unsigned(record.B),
                          unsigned(record.C));
            break;
        }
        text += line;
        // Only failed calls get a suffix: " -> " and the HRESULT as eight hex digits.
        if (FAILED(record.Result)) {
            std::snprintf(line, sizeof line, " -> 0x%08X", unsigned(record.Result));
            text += line;
        }
        text += "\n";
    }
    return text;
}
