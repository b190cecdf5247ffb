// The shader assembler: vertex and pixel shader text in the familiar Direct3D assembly form, turned into our
// token stream, and the decoder that backends use to translate that stream.
#pragma once

#include "platform/GraphicsTypes.h"

#include <cstddef>
#include <string>
#include <vector>

// The dialect
// -----------
// One statement per line; "//" and ";" start a comment that runs to the end of the line; letters are not case
// sensitive. The first statement is the version: vs_1_1, vs_2_0 or ps_2_0 (also written vs.1.1, ps.2.0).
// Then, in any order:
//   dcl_position[n] v#, dcl_normal[n] v#, dcl_texcoord[n] v#, dcl_color[n] v#, dcl_blendweight[n] v#,
//   dcl_blendindices[n] v#, dcl_fog v#, dcl_psize v#   (vertex shader inputs; n is the usage index, 0 when left
//                                                       out; the register may carry a write mask)
//   dcl t#[.mask], dcl v#[.mask]                       (pixel shader inputs: texture coordinates, colours)
//   dcl_2d s#                                          (pixel shader sampler)
//   def c#, f0, f1, f2, f3                             (a constant set by the shader)
//   mov, rcp, rsq            dest, src
//   add, sub, mul, dp3, dp4, min, max, m4x4   dest, src0, src1   (m4x4: src1 is the first of four c registers)
//   mad                      dest, src0, src1, src2
//   texld (or tex)           dest, src, s#     (pixel shaders: sample sampler s# at the coordinates src)
// Any instruction may end in _sat (clamp the result to 0..1). A destination may carry a write mask (.x, .xy,
// .xyz, .xw, ... in order; also .rgba); a source may be negated (-r0) and carry a swizzle of one to four
// components (.x replicates, .xy is .xyyy, .wzyx, ...). Registers by version:
//   vs_1_1: v0-v15, r0-r11, c0-c95; outputs oPos, oD0-oD1, oT0-oT7, oFog
//   vs_2_0: as vs_1_1 with c0-c255
//   ps_2_0: v0-v1, t0-t7, r0-r11, c0-c31, s0-s15; output oC0-oC3
// A vertex shader must write oPos and a pixel shader oC0. One instruction may read several constant
// registers. Anything else (other instructions, versions or modifiers, relative addressing, registers out of
// range) fails with a message naming the line: "(4): unknown instruction 'lit'".
//
// The token stream
// ----------------
// 32-bit words. Word 0 is the version, as the caps carry it: D3DVS_VERSION(major, minor) or
// D3DPS_VERSION(major, minor). Then the instructions, each a header word followed by its operand words, and
// at the end ShaderEndToken.
//   header:  bits 0-15 opcode (ShaderOpcode); bits 16-23 count of the words that follow; bit 24 saturate
//   operand: bits 0-10 register number; bits 16-19 write mask (destination; bit 0 x .. bit 3 w) or bits 16-23
//            swizzle (source; two bits per component x, y, z, w naming the source component 0-3); bit 24
//            negate (source); bits 28-31 register type (ShaderRegister)
//   ordinary instructions: header, destination, sources
//   dcl: header, usage word (bits 0-4 ShaderUsage, bits 16-19 usage index, bits 27-30 sampler type, 2 for
//        2D), destination operand (the declared register with its mask)
//   def: header, destination operand (c#), four float words
enum ShaderOpcode : DWORD {
    ShaderNop = 0,
    ShaderMov = 1,
    ShaderAdd = 2,
    ShaderSub = 3,
    ShaderMad = 4,
    ShaderMul = 5,
    ShaderRcp = 6,
    ShaderRsq = 7,
    ShaderDp3 = 8,
    ShaderDp4 = 9,
    ShaderMin = 10,
    ShaderMax = 11,
    ShaderM4x4 = 20,
    ShaderDcl = 31,
    ShaderTexld = 66,
    ShaderDef = 81,
};
inline constexpr DWORD ShaderEndToken = 0x0000FFFF;

enum ShaderRegister : DWORD {
    ShaderRegTemp = 0,       // r#
    ShaderRegInput = 1,      // v#
    ShaderRegConst = 2,      // c#
    ShaderRegTexture = 3,    // t# (pixel shader texture coordinates)
    ShaderRegRastOut = 4,    // oPos (0), oFog (1)
    ShaderRegAttrOut = 5,    // oD0, oD1
    ShaderRegTexCrdOut = 6,  // oT0..oT7
    ShaderRegColorOut = 8,   // oC0..oC3
    ShaderRegSampler = 10,   // s#
};

enum ShaderUsage : DWORD {
    ShaderUsagePosition = 0,
    ShaderUsageBlendWeight = 1,
    ShaderUsageBlendIndices = 2,
    ShaderUsageNormal = 3,
    ShaderUsagePSize = 4,
    ShaderUsageTexcoord = 5,
    ShaderUsageColor = 10,
    ShaderUsageFog = 11,
};

inline constexpr DWORD ShaderSampler2D = 2;
inline constexpr DWORD ShaderSwizzleIdentity = 0xE4;  // x y z w

struct ShaderOperand {
    ShaderRegister Type = ShaderRegTemp;
    UINT Number = 0;
    DWORD Mask = 0xF;                    // destination write mask
    BYTE Swizzle[4] = {0, 1, 2, 3};      // source: which component feeds x, y, z, w
    bool Negate = false;
};

struct ShaderInstruction {
    ShaderOpcode Opcode = ShaderNop;
    bool Saturate = false;
    ShaderOperand Dest;
    ShaderOperand Sources[3];
    int SourceCount = 0;
    ShaderUsage Usage = ShaderUsagePosition;  // dcl
    UINT UsageIndex = 0;                      // dcl
    DWORD SamplerType = 0;                    // dcl of a sampler
    float Values[4] = {0, 0, 0, 0};           // def
};

struct ShaderProgram {
    bool Pixel = false;
    UINT Major = 0, Minor = 0;
    std::vector<ShaderInstruction> Instructions;
};

// Text (length bytes, stopping early at a zero byte) to tokens. False with the message in *error (when given)
// for text outside the dialect; *tokens is then empty.
bool AssembleShader(const char* text, std::size_t length, std::vector<DWORD>* tokens, std::string* error);

// The number of words of a token stream up to and including its end token, reading at most maxWords; 0 when
// the stream is malformed (no end token within maxWords, an instruction running past it, a bad version).
std::size_t ShaderTokenCount(const DWORD* tokens, std::size_t maxWords);

// Tokens to instructions. False with a message for a malformed stream.
bool DecodeShader(const DWORD* tokens, std::size_t count, ShaderProgram* program, std::string* error);

// Instructions back to text in the dialect (one per line), for logs and tests.
std::string DisassembleShader(const ShaderProgram& program);
