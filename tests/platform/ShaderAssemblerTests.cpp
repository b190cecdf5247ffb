// The shader assembler: the dialect's shaders become the documented tokens, text outside the dialect fails
// with a message naming the line, and the null device records the shaders and constants it is given.
#include "platform/D3DX.h"
#include "platform/ShaderAssembler.h"
#include "platform/null/NullDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A vs_1_1 program that declares two inputs, writes oPos through m4x4 and copies v7 into oT0.xy;
// the trailing // comment on the m4x4 line must add no tokens, or the token comparison below
// fails.
const char TransformShader[] =
    "vs_1_1\n"
    "dcl_position v0\n"
    "dcl_texcoord v7\n"
    "m4x4 oPos, v0, c0   // view-projection in c0..c3\n"
    "mov oT0.xy, v7\n";

const char ModulateShader[] =
    "ps_2_0\n"
    "; texture times colour\n"
    "dcl t0.xy\n"
    "dcl v0\n"
    "dcl_2d s0\n"
    "texld r0, t0, s0\n"
    "mul_sat oC0, r0, v0\n";

// Packs a destination parameter token: the register number in the low bits, the write mask from
// bit 16 and the register type from bit 28. For example, Dest(ShaderRegTexCrdOut, 0, 0x3) is the
// .xy mask on oT0, and the default 0xF writes all four components.
DWORD Dest(ShaderRegister type, UINT number, DWORD mask = 0xF)
{
    return number | (mask << 16) | (DWORD(type) << 28);
}

// Packs a source parameter token: the number in the low bits, the swizzle from bit 16, the negate
// flag at bit 24 and the type from bit 28, so a negated source differs from a plain one only in
// that bit.
DWORD Source(ShaderRegister type, UINT number, DWORD swizzle = ShaderSwizzleIdentity, bool negate = false)
{
    return number | (swizzle << 16) | (negate ? 1u << 24 : 0u) | (DWORD(type) << 28);
}

// Assembles text that the test expects to be valid, and returns the tokens even when assembly
// fails so that the caller's comparison also reports the mismatch.
std::vector<DWORD> Assemble(const char* text)
{
    std::vector<DWORD> tokens;
    std::string error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_TRUE(AssembleShader(text, std::strlen(text), &tokens, &error)) << error;
    return tokens;
}

TEST(ShaderAssembler, TransformVertexShaderTokens)
{
    // Each instruction token carries its operand count from bit 16: a dcl counts its usage token
    // and its register, and m4x4 counts three registers. The version token comes first and the end
    // token closes the stream.
    const std::vector<DWORD> expected = {
        D3DVS_VERSION(1, 1),
        ShaderDcl | (2u << 16), ShaderUsagePosition, Dest(ShaderRegInput, 0),
        ShaderDcl | (2u << 16), ShaderUsageTexcoord, Dest(ShaderRegInput, 7),
        ShaderM4x4 | (3u << 16), Dest(ShaderRegRastOut, 0), Source(ShaderRegInput, 0), Source(ShaderRegConst, 0),
        ShaderMov | (2u << 16), Dest(ShaderRegTexCrdOut, 0, 0x3), Source(ShaderRegInput, 7),
        ShaderEndToken,
    };
    // Comparing the whole vector also proves that nothing past the end token and nothing for the
    // comment was emitted.
    EXPECT_EQ(Assemble(TransformShader), expected);
}

TEST(ShaderAssembler, TextureModulatePixelShaderTokens)
{
    // In ps_2_0, "dcl t0.xy" keeps its .xy mask on a texture register, and a bare "dcl v0" gets
    // colour usage. dcl_2d puts the sampler type at bit 27 of the usage token, and the _sat suffix
    // sets bit 24 of the mul instruction token.
    const std::vector<DWORD> expected = {
        D3DPS_VERSION(2, 0),
        ShaderDcl | (2u << 16), ShaderUsageTexcoord, Dest(ShaderRegTexture, 0, 0x3),
        ShaderDcl | (2u << 16), ShaderUsageColor, Dest(ShaderRegInput, 0),
        ShaderDcl | (2u << 16), ShaderSampler2D << 27, Dest(ShaderRegSampler, 0),
        ShaderTexld | (3u << 16), Dest(ShaderRegTemp, 0), Source(ShaderRegTexture, 0), Source(ShaderRegSampler, 0),
        ShaderMul | (3u << 16) | (1u << 24), Dest(ShaderRegColorOut, 0), Source(ShaderRegTemp, 0),
        Source(ShaderRegInput, 0),
        ShaderEndToken,
    };
    EXPECT_EQ(Assemble(ModulateShader), expected);
}

// The round trip runs through ShaderTokenCount, DecodeShader and DisassembleShader. It also shows
// that an upper-case version line is accepted.
TEST(ShaderAssembler, ModifiersSwizzlesAndDefinitionsDecodeBack)
{
    const char text[] =
        "VS_2_0\n"
        "def c200, 1.0, -0.5, 0, 2.5e1\n"
        "dcl_normal v3\n"
        "dcl_position v0\n"
        "dp3 r1.x, v3, -c200.wzyx\n"
        "mad r2, r1.x, c200.y, -v0.xy\n"
        "rsq r3.w, r1.x\n"
        "max r4.xyz, r2, c5\n"
        "mov oD0, r4\n"
        "mov oPos, v0\n";
    std::vector<DWORD> tokens = Assemble(text);
    // The count has to stop exactly at the end token, which is the last element of the vector.
    ASSERT_EQ(ShaderTokenCount(tokens.data(), tokens.size()), tokens.size());
    ShaderProgram program;
    std::string error;
    ASSERT_TRUE(DecodeShader(tokens.data(), tokens.size(), &program, &error)) << error;
    EXPECT_FALSE(program.Pixel);
    EXPECT_EQ(program.Major, 2u);
    // Nine instructions: def, two dcl, dp3, mad, rsq, max and two mov. The version line is not an
    // instruction, so def is at index 0 and dp3 at index 3.
    ASSERT_EQ(program.Instructions.size(), 9u);
    const ShaderInstruction& def = program.Instructions[0];
    EXPECT_EQ(def.Opcode, ShaderDef);
    EXPECT_EQ(def.Dest.Number, 200u);
    EXPECT_FLOAT_EQ(def.Values[1], -0.5f);
    // "2.5e1" is read in exponent form as 25.
    EXPECT_FLOAT_EQ(def.Values[3], 25.0f);
    EXPECT_EQ(program.Instructions[1].Usage, ShaderUsageNormal);
    const ShaderInstruction& dp3 = program.Instructions[3];
    // The .x write mask is bit 0 alone.
    EXPECT_EQ(dp3.Dest.Mask, 0x1u);
    EXPECT_TRUE(dp3.Sources[1].Negate);
    // In .wzyx, output component 0 reads w (3) and component 3 reads x (0).
    EXPECT_EQ(dp3.Sources[1].Swizzle[0], 3);
    EXPECT_EQ(dp3.Sources[1].Swizzle[3], 0);
    const ShaderInstruction& mad = program.Instructions[4];
    EXPECT_EQ(mad.SourceCount, 3);
    // A single-letter swizzle fills all four components, so .y gives 1 in every slot.
    EXPECT_EQ(mad.Sources[1].Swizzle[2], 1);  // .y replicates
    EXPECT_EQ(mad.Sources[2].Swizzle[3], 1);  // .xy is .xyyy
    // The version is written back in lower case even though the text had "VS_2_0".
    EXPECT_EQ(DisassembleShader(program).substr(0, 7), "vs_2_0\n");
    // The negate flag and the swizzle survive the round trip to text unchanged.
    EXPECT_NE(DisassembleShader(program).find("dp3 r1.x, v3, -c200.wzyx"), std::string::npos);
}

TEST(ShaderAssembler, RejectsTextOutsideTheDialect)
{
    struct Case {
        const char* Text;
        const char* Message;
    };
    const Case cases[] = {
        {"", "(0): no shader version"},
        {"vs_3_0\nmov oPos, v0\n", "(1): unknown shader version 'vs_3_0'"},
        {"ps_1_4\nmov r0, v0\n", "(1): unknown shader version 'ps_1_4'"},
        {"vs_1_1\ndcl_position v0\nlit r0, v0\nmov oPos, v0\n", "(3): unknown instruction 'lit'"},
        {"vs_1_1\ndcl_position v0\nmov_x2 oPos, v0\n", "(3): unknown instruction 'mov_x2'"},
        {"vs_1_1\ndcl_position v0\nmov oPos, c[a0.x]\n", "(3): relative addressing is not supported"},
        {"vs_1_1\ndcl_position v0\nmov oPos, c96\n", "(3): register 'c96' is out of range"},
        {"vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c253\n", "(3): register c253 + 3 is out of range"},
        {"vs_1_1\nmov oPos, v0\n", "(2): register v0 is not declared"},
        {"vs_1_1\ndcl_position v0\nmov v1, v0\nmov oPos, v0\n", "(3): register v1 cannot be written"},
        {"vs_1_1\ndcl_position v0\nmov r0.yx, v0\nmov oPos, v0\n", "(3): bad write mask '.yx'"},
        {"vs_1_1\ndcl_position v0\nadd r0, v0\nmov oPos, v0\n", "(3): 'add' takes 3 operands"},
        {"vs_1_1\ndcl_position v0\nmov r0, v0\n", "the vertex shader does not write oPos"},
        {"vs_1_1\ndcl_position v0\ntexld r0, v0, s0\nmov oPos, v0\n", "(3): unknown instruction 'texld'"},
        {"ps_2_0\ndcl t0\ntexld r0, t0, s0\nmov oC0, r0\n", "(3): sampler s0 is not declared"},
        {"ps_2_0\ndcl t0\ndcl_2d s0\ntexld oC0, t0, s0\n", "(4): texld writes a temporary register (r#)"},
        {"ps_2_0\ndcl t0\nmov r0, t0\n", "the pixel shader does not write oC0"},
        {"ps_2_0\nmov oPos, c0\n", "(2): register 'opos' does not exist in this shader version"},
        {"ps_2_0\ndef c0, 1, 2, x, 4\nmov oC0, c0\n", "(2): bad number 'x'"},
        {"vs_1_1\ndcl_texcoord16 v0\nmov oPos, v0\n", "(2): usage index out of range"},
        // 2^32 + 1 does not wrap around to index 1.
        {"vs_1_1\ndcl_texcoord4294967297 v0\nmov oPos, v0\n", "(2): usage index out of range"},
    };
    // Each message is matched as a substring, so text around the "(n):" part does not matter.
    for (const Case& c : cases) {
        // The vector starts non-empty so the test can show that a failed assembly clears it.
        std::vector<DWORD> tokens = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(AssembleShader(c.Text, std::strlen(c.Text), &tokens, &error)) << c.Text;
        EXPECT_NE(error.find(c.Message), std::string::npos) << c.Text << "\ngave: " << error;
        EXPECT_TRUE(tokens.empty());
    }
}

TEST(ShaderAssembler, LengthEndsTheTextAndCommentsAreSkipped)
{
    // The model file gives the length; text beyond it is not read.
    std::string text = std::string(TransformShader) + "garbage that is not assembled";
    std::vector<DWORD> tokens;
    std::string error;
    // The length stops just before the appended text, so only the five lines of TransformShader
    // are read.
    EXPECT_TRUE(AssembleShader(text.c_str(), std::strlen(TransformShader), &tokens, &error)) << error;
    EXPECT_FALSE(AssembleShader(text.c_str(), text.size(), &tokens, &error));
    EXPECT_EQ(error, "(6): unknown instruction 'garbage'");
    // Windows line ends and comment-only lines.
    const char windows[] = "vs.1.1\r\n// comment\r\ndcl_position v0 ; declared\r\n\r\nmov oPos, v0\r\n";
    // Dots as version separators, CRLF line ends, a blank line, and comments in // or ; form on
    // their own line or after an instruction are all accepted.
    EXPECT_TRUE(AssembleShader(windows, std::strlen(windows), &tokens, &error)) << error;
}

TEST(ShaderAssembler, D3DXAssembleShaderHandsOutTokensOrErrors)
{
    D3DXBuffer* shader = nullptr;
    D3DXBuffer* errors = nullptr;
    // The include, define and error outputs may all be null and the flags zero.
    ASSERT_EQ(D3DXAssembleShader(TransformShader, UINT(std::strlen(TransformShader)), nullptr, nullptr, 0, &shader,
                                 nullptr),
              D3D_OK);
    ASSERT_NE(shader, nullptr);
    std::vector<DWORD> tokens = Assemble(TransformShader);
    // The buffer holds the same tokens as AssembleShader produces, at four bytes per DWORD.
    ASSERT_EQ(shader->GetBufferSize(), tokens.size() * 4);
    EXPECT_EQ(std::memcmp(shader->GetBufferPointer(), tokens.data(), tokens.size() * 4), 0);
    shader->Release();

    EXPECT_EQ(D3DXAssembleShader("vs_1_1\nfoo\n", 12, nullptr, nullptr, 0, &shader, &errors), D3DERR_INVALIDCALL);
    // On failure no shader buffer is handed out. The error buffer holds the bare message,
    // zero-terminated, which is why STREQ can compare it.
    EXPECT_EQ(shader, nullptr);
    ASSERT_NE(errors, nullptr);
    EXPECT_STREQ(static_cast<const char*>(errors->GetBufferPointer()), "(2): unknown instruction 'foo'");
    errors->Release();

    // Injected failures make valid text fail, then stop.
    D3DXInjectAssemblerFailures(1);
    // One injected failure makes the next call fail on valid text.
    EXPECT_EQ(D3DXAssembleShader(TransformShader, UINT(std::strlen(TransformShader)), nullptr, nullptr, 0, &shader,
                                 nullptr),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(shader, nullptr);
    // The injected count is used up, so the same call now succeeds.
    EXPECT_EQ(D3DXAssembleShader(TransformShader, UINT(std::strlen(TransformShader)), nullptr, nullptr, 0, &shader,
                                 nullptr),
              D3D_OK);
    shader->Release();
}

// Make sets the profile on the factory before creating the device, so the device's shader limits
// come from that profile. TearDown releases a device only if one was made.
class ShaderDevice : public ::testing::Test {
protected:
    void Make(const NullProfile& profile)
    {
        Graphics.Factory().Profile = profile;
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 64;
        ASSERT_EQ(Graphics.Factory().CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                                  &parameters, &Device),
                  D3D_OK);
    }
    void TearDown() override
    {
        if (Device)
            Device->Release();
    }
    // The null graphics object owns the device whose log and state the tests read back.
    NullGraphics Graphics;
    GraphicsDevice* Device = nullptr;
};

TEST_F(ShaderDevice, RecordsShadersAndConstants)
{
    Make(NullProfile::Default());
    std::vector<DWORD> vs = Assemble(TransformShader), ps = Assemble(ModulateShader);
    VertexShader* vertex = nullptr;
    PixelShader* pixel = nullptr;
    ASSERT_EQ(Device->CreateVertexShader(vs.data(), &vertex), D3D_OK);
    ASSERT_EQ(Device->CreatePixelShader(ps.data(), &pixel), D3D_OK);
    // The created vertex shader exposes exactly the token stream it was created from.
    EXPECT_EQ(vertex->Tokens, vs);
    ASSERT_EQ(Device->SetVertexShader(vertex), D3D_OK);
    ASSERT_EQ(Device->SetPixelShader(pixel), D3D_OK);
    float matrix[16];
    for (int i = 0; i < 16; i++)
        matrix[i] = float(i);
    // Sixteen floats fill four constants, c0 to c3, starting at register 0.
    ASSERT_EQ(Device->SetVertexShaderConstantF(0, matrix, 4), D3D_OK);
    // Starting at 254, four constants would run past the vertex range, so the call is refused.
    EXPECT_EQ(Device->SetVertexShaderConstantF(254, matrix, 4), D3DERR_INVALIDCALL);
    // Starting at 31, two pixel constants run past the range this device accepts.
    EXPECT_EQ(Device->SetPixelShaderConstantF(31, matrix, 2), D3DERR_INVALIDCALL);

    const DeviceLog& log = Graphics.Device()->Log();
    ASSERT_EQ(log.Shaders.size(), 2u);
    EXPECT_EQ(log.Shaders[0].Tokens, vs);
    EXPECT_TRUE(log.Shaders[1].Pixel);
    EXPECT_EQ(log.Count(DeviceCall::SetVertexShader, vertex->Id), 1);
    // Finds the most recent SetVertexShaderConstantF call whose arguments were 0 and 4.
    const CallRecord* constants = log.Last(DeviceCall::SetVertexShaderConstantF, 0, 4);
    ASSERT_NE(constants, nullptr);
    EXPECT_EQ(std::memcmp(log.ConstantsOf(*constants), matrix, sizeof matrix), 0);
    // Constant 3, component 3 is matrix[3 * 4 + 3], which is matrix[15] and holds 15.
    EXPECT_FLOAT_EQ(Graphics.Device()->State().VertexConstant(3)[3], 15.0f);
    EXPECT_EQ(Graphics.Device()->State().VertexShaderId(), vertex->Id);

    // The device keeps a bound shader alive after its maker lets go.
    vertex->Release();
    // The released shader is still bound, so the device's own reference keeps it alive.
    EXPECT_FALSE(log.FindShader(log.Shaders[0].Id)->Released);
    Device->SetVertexShader(nullptr);
    // Unbinding drops the last reference, and the log marks the shader released.
    EXPECT_TRUE(log.FindShader(log.Shaders[0].Id)->Released);
    Device->SetPixelShader(nullptr);
    pixel->Release();
}

TEST_F(ShaderDevice, RefusesShadersAboveItsCaps)
{
    // With this profile the device accepts vs_1_1 but refuses vs_2_0 and ps_2_0.
    Make(NullProfile::WithShaders(1, 1, 1, 4));
    std::vector<DWORD> vs11 = Assemble(TransformShader), ps20 = Assemble(ModulateShader);
    std::vector<DWORD> vs20 = Assemble("vs_2_0\ndcl_position v0\nmov oPos, v0\n");
    VertexShader* vertex = nullptr;
    PixelShader* pixel = nullptr;
    EXPECT_EQ(Device->CreateVertexShader(vs11.data(), &vertex), D3D_OK);
    vertex->Release();
    EXPECT_EQ(Device->CreateVertexShader(vs20.data(), &vertex), D3DERR_INVALIDCALL);
    EXPECT_EQ(vertex, nullptr);
    EXPECT_EQ(Device->CreatePixelShader(ps20.data(), &pixel), D3DERR_INVALIDCALL);
    EXPECT_EQ(pixel, nullptr);
    // A vertex stream is not a pixel shader, and a broken stream is refused.
    EXPECT_EQ(Device->CreatePixelShader(vs11.data(), &pixel), D3DERR_INVALIDCALL);
    std::vector<DWORD> broken = vs11;
    // Index 7 is m4x4's instruction token, after the version token and two three-token dcl
    // instructions. The operand-count bits are kept and only the opcode is replaced.
    broken[7] = 99 | (broken[7] & 0xFFFF0000u);  // m4x4's header with an opcode outside the dialect
    // The end token is still in place, so the refusal can only come from the bad opcode.
    ASSERT_EQ(broken.back(), ShaderEndToken);
    EXPECT_EQ(Device->CreateVertexShader(broken.data(), &vertex), D3DERR_INVALIDCALL);
}

TEST_F(ShaderDevice, InjectedShaderCreationFailure)
{
    Make(NullProfile::Default());
    std::vector<DWORD> vs = Assemble(TransformShader);
    // Makes the next shader creation fail. The call after it succeeds again.
    Graphics.Device()->FailShaderCreation(1);
    VertexShader* vertex = nullptr;
    EXPECT_EQ(Device->CreateVertexShader(vs.data(), &vertex), D3DERR_INVALIDCALL);
    EXPECT_EQ(vertex, nullptr);
    EXPECT_EQ(Device->CreateVertexShader(vs.data(), &vertex), D3D_OK);
    vertex->Release();
}

} // namespace
