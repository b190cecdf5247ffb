// Fuzz target of the shader assembler: the text assembled, listed and assembled again (the same listing),
// translated to ARB program text for every fog mode and made into a shader of the device; the same bytes read
// as a token stream go through the decoder and the translation too.
#include "tests/fuzz/FuzzTargets.h"

#include "engine/Renderer.h"
#include "game/MyEngine.h"
#include "platform/D3DX.h"
#include "platform/ShaderAssembler.h"
#include "platform/gl/GlShader.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Pixel programs are translated under all four modes. Vertex programs use only the first mode.
const DWORD kFogModes[] = {D3DFOG_NONE, D3DFOG_EXP, D3DFOG_EXP2, D3DFOG_LINEAR};

// A successful translation must start with "!!" and end with "END\n". The size test comes before
// the compare at size minus 4, which would throw on text shorter than 4 characters.
void Translate(const DWORD* tokens, std::size_t count, bool pixel)
{
    for (DWORD fog : kFogModes) {
        std::string text;
        std::string why;
        if (TranslateShaderToArb(tokens, count, pixel, fog, &text, &why))
            Fuzz::Check(text.compare(0, 2, "!!") == 0 && text.size() >= 4 && text.compare(text.size() - 4, 4, "END\n") == 0,
                        "an ARB program without its header or END");
        // Fog matters only to pixel programs, so a vertex program stops after D3DFOG_NONE.
        if (!pixel)
            break;
    }
}

// Without a device this step is skipped. A created shader is released at once, and a refusal is
// ignored.
void MakeDeviceShader(const DWORD* tokens, bool pixel)
{
    IDirect3DDevice9* device = Fuzz::App().Renderer->Device;
    if (device == nullptr)
        return;
    if (pixel) {
        IDirect3DPixelShader9* shader = nullptr;
        if (SUCCEEDED(device->CreatePixelShader(tokens, &shader)) && shader != nullptr)
            shader->Release();
    } else {
        IDirect3DVertexShader9* shader = nullptr;
        if (SUCCEEDED(device->CreateVertexShader(tokens, &shader)) && shader != nullptr)
            shader->Release();
    }
}

// Text the assembler refuses goes no further. Accepted tokens must decode, and the decoded
// program's listing must assemble and decode back to the same listing, so the listing is stable
// after one round.
void FromText(const char* text, std::size_t length)
{
    std::vector<DWORD> tokens;
    std::string error;
    if (!AssembleShader(text, length, &tokens, &error))
        return;
    ShaderProgram program;
    Fuzz::Check(DecodeShader(tokens.data(), tokens.size(), &program, &error),
                "assembled tokens do not decode: " + error);
    const std::string listing = DisassembleShader(program);
    std::vector<DWORD> again;
    Fuzz::Check(AssembleShader(listing.c_str(), listing.size(), &again, &error),
                "a listing does not assemble: " + error + "\n" + listing);
    ShaderProgram reread;
    Fuzz::Check(DecodeShader(again.data(), again.size(), &reread, &error) && DisassembleShader(reread) == listing,
                "a listing assembled again gives another listing:\n" + listing);
    Translate(tokens.data(), tokens.size(), program.Pixel);
    MakeDeviceShader(tokens.data(), program.Pixel);
    // The program's own path: D3DXAssembleShader as the materials call it.
    ID3DXBuffer* buffer = nullptr;
    if (SUCCEEDED(D3DXAssembleShader(text, UINT(length), nullptr, nullptr, 0, &buffer, nullptr)) && buffer != nullptr)
        buffer->Release();
}

void FromTokens(const std::uint8_t* data, std::size_t size)
{
    // The word count is size / 4, so 1 to 3 trailing bytes are dropped; a 10-byte input gives 2
    // words. Inputs of fewer than 8 bytes stop here.
    std::vector<DWORD> words(size / 4);
    if (words.size() < 2)
        return;
    // Copying into DWORDs avoids unaligned reads. The words keep the host's byte order.
    std::memcpy(words.data(), data, words.size() * 4);
    // A count of 0 ends the input. Otherwise only the first count words are decoded, translated
    // and handed to the device.
    const std::size_t count = ShaderTokenCount(words.data(), words.size());
    if (count == 0)
        return;
    ShaderProgram program;
    std::string error;
    if (!DecodeShader(words.data(), count, &program, &error))
        return;
    // The listing is produced only to exercise the disassembler.
    DisassembleShader(program);
    Translate(words.data(), count, program.Pixel);
    MakeDeviceShader(words.data(), program.Pixel);
}

} // namespace

namespace FuzzTargets {

int FuzzShader(const std::uint8_t* data, std::size_t size)
{
    // Every input takes both paths: as assembler text and as a token stream.
    Fuzz::App();
    FromText(reinterpret_cast<const char*>(data), size);
    FromTokens(data, size);
    return 0;
}

} // namespace FuzzTargets
