// The assembler's instructions as ARB_vertex_program / ARB_fragment_program text: vertex programs end with the
// device's position fix-up and pass the depth on as fog coordinate; pixel programs get a variant per fog mode.
#include "platform/gl/GlShader.h"

#include "platform/ShaderAssembler.h"
#include "platform/gl/GlDevice.h"

#include <cstdio>
#include <set>

namespace
{
// Indexed by mask bit or swizzle selector 0..3.
const char* const Components = "xyzw";

std::string Number(float value)
{
    char text[48];
    // Nine significant digits round-trip any float exactly; 0.5 prints as "0.5" and 1e20 as
    // "1e+20".
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    std::string s = text;
    // ARB program numbers need no exponent-free form, but must not be "inf" or "nan".
    if (s.find_first_of("in") != std::string::npos)
        s = "0";
    return s;
}

// Builds the text of one program from decoded instructions.
class ArbWriter
{
public:
    ArbWriter(const ShaderProgram& program, DWORD fogMode) : Program(program), FogMode(fogMode) {}

    bool Write(std::string* text, std::string* why)
    {
        // The first pass collects every def so that each constant it sets becomes a literal PARAM,
        // wherever the def sits among the instructions.
        for (const ShaderInstruction& in : Program.Instructions)
            if (in.Opcode == ShaderDef && in.Dest.Type == ShaderRegConst)
            {
                Defined.insert(in.Dest.Number);
                Literal[in.Dest.Number] = "{" + Number(in.Values[0]) + ", " + Number(in.Values[1]) + ", " +
                                          Number(in.Values[2]) + ", " + Number(in.Values[3]) + "}";
            }
        // The second pass writes Body and records the registers used. The declarations are then
        // assembled ahead of Body, because ARB text must declare names before their use.
        for (const ShaderInstruction& in : Program.Instructions)
        {
            if (in.Opcode == ShaderDcl)
            {
                Declare(in);
                continue;
            }
            if (in.Opcode == ShaderDef || in.Opcode == ShaderNop)
                continue;
            if (!Instruction(in, why))
                return false;
        }

        std::string out = Program.Pixel ? "!!ARBfp1.0\n" : "!!ARBvp1.0\n";
        if (Program.Pixel)
        {
            // The fog option is chosen from the fog mode the program is built for. D3DFOG_NONE
            // adds no option.
            if (FogMode == D3DFOG_LINEAR)
                out += "OPTION ARB_fog_linear;\n";
            else if (FogMode == D3DFOG_EXP)
                out += "OPTION ARB_fog_exp;\n";
            else if (FogMode == D3DFOG_EXP2)
                out += "OPTION ARB_fog_exp2;\n";
        }
        // zero and one are the bounds of vertex-program saturation. outinit is the start value of
        // the outputs that are not colours.
        out += "PARAM zero = {0, 0, 0, 0};\nPARAM one = {1, 1, 1, 1};\nPARAM outinit = {0, 0, 0, 1};\n";
        if (!Program.Pixel)
            out += "PARAM fix = program.local[0];\nTEMP fixz;\n";
        for (UINT c : Constants)
            out += "PARAM c" + std::to_string(c) + " = " +
                   (Defined.count(c) ? Literal[c] : "program.env[" + std::to_string(c) + "]") + ";\n";
        for (UINT r : Temps)
            out += "TEMP r" + std::to_string(r) + ";\n";
        for (const std::string& decl : Inputs)
            out += decl;
        for (const std::string& name : Outputs)
            out += "TEMP " + name + ";\n";
        // Outputs start defined, so partly written ones keep sane parts: colours start at
        // (1,1,1,1), and position and texture coordinates at (0,0,0,1).
        for (const std::string& name : Outputs)
            out += "MOV " + name + ", " + (name.compare(0, 2, "od") == 0 ? "one" : "outinit") + ";\n";
        out += Body;
        if (Program.Pixel)
        {
            // Only oc0 reaches result.color; a pixel shader without it is refused.
            if (!Outputs.count("oc0"))
            {
                *why = "the pixel shader writes no colour";
                return false;
            }
            out += "MOV result.color, oc0;\n";
        }
        else
        {
            if (!Outputs.count("opos"))
            {
                *why = "the vertex shader writes no position";
                return false;
            }
            // x + w/width, -y + w/height (the target holds the top row first), depth remapped when needed.
            out += "MAD result.position.x, opos.w, fix.x, opos.x;\n";
            out += "MAD result.position.y, opos.w, fix.y, -opos.y;\n";
            out += "MUL fixz.z, opos.z, fix.z;\n";
            out += "MAD result.position.z, opos.w, fix.w, fixz.z;\n";
            out += "MOV result.position.w, opos.w;\n";
            // Fog from the depth as table fog takes it: w, or z under an orthographic projection.
            out += "DP4 result.fogcoord.x, opos, program.local[1];\n";
            // Outputs is a sorted set, so the copies come out in name order. Texture outputs go to
            // the texcoord of the same number, for example ot2 to result.texcoord[2].
            for (const std::string& name : Outputs)
            {
                if (name == "od0")
                    out += "MOV result.color.primary, od0;\n";
                else if (name == "od1")
                    out += "MOV result.color.secondary, od1;\n";
                else if (name.compare(0, 2, "ot") == 0)
                    out += "MOV result.texcoord[" + name.substr(2) + "], " + name + ";\n";
            }
        }
        out += "END\n";
        *text = out;
        return true;
    }

private:
    void Declare(const ShaderInstruction& in)
    {
        const UINT reg = in.Dest.Number;
        // Sampler declarations and pixel-shader dcls emit nothing, and a repeated dcl of the same
        // register is ignored.
        if (in.Dest.Type == ShaderRegSampler)
            return;
        if (Program.Pixel)
            return;  // pixel inputs are named where they are read
        if (in.Dest.Type != ShaderRegInput || Declared.count(reg))
            return;
        std::string binding;
        switch (in.Usage)
        {
        case ShaderUsagePosition: binding = "vertex.position"; break;
        case ShaderUsageNormal: binding = "vertex.normal"; break;
        case ShaderUsageColor: binding = in.UsageIndex == 0 ? "vertex.color" : "vertex.color.secondary"; break;
        case ShaderUsageTexcoord: binding = "vertex.texcoord[" + std::to_string(in.UsageIndex) + "]"; break;
        case ShaderUsageFog: binding = "vertex.fogcoord"; break;
        // Blend weights, blend indices and point size, or any other usage, go to generic
        // attributes 1, 7 and 6.
        case ShaderUsageBlendWeight: binding = "vertex.attrib[1]"; break;
        case ShaderUsageBlendIndices: binding = "vertex.attrib[7]"; break;
        case ShaderUsagePSize:
        default: binding = "vertex.attrib[6]"; break;
        }
        Declared.insert(reg);
        Inputs.push_back("ATTRIB v" + std::to_string(reg) + " = " + binding + ";\n");
    }

    // The name of a register as read or written; false for a register this backend cannot use.
    bool Name(const ShaderOperand& op, bool write, std::string* name, std::string* why)
    {
        const std::string n = std::to_string(op.Number);
        // Each register read or written is recorded in a set, so its declaration appears once in
        // the output. Any type and direction not accepted falls through to the error below.
        switch (op.Type)
        {
        case ShaderRegTemp:
            Temps.insert(op.Number);
            *name = "r" + n;
            return true;
        case ShaderRegConst:
            if (write)
                break;
            Constants.insert(op.Number);
            *name = "c" + n;
            return true;
        case ShaderRegInput:
            if (write)
                break;
            // In pixel shaders, input v0 is the primary colour and any other input number is the
            // secondary colour.
            if (Program.Pixel)
            {
                if (!Declared.count(op.Number))
                {
                    Declared.insert(op.Number);
                    Inputs.push_back("ATTRIB v" + n + " = " +
                                     (op.Number == 0 ? "fragment.color.primary" : "fragment.color.secondary") + ";\n");
                }
                *name = "v" + n;
                return true;
            }
            // A vertex input read without a dcl binds to the generic attribute with the same
            // number.
            if (!Declared.count(op.Number))
            {
                Declared.insert(op.Number);
                Inputs.push_back("ATTRIB v" + n + " = vertex.attrib[" + n + "];\n");
            }
            *name = "v" + n;
            return true;
        case ShaderRegTexture:
            if (write || !Program.Pixel)
                break;
            if (!DeclaredTexture.count(op.Number))
            {
                DeclaredTexture.insert(op.Number);
                Inputs.push_back("ATTRIB t" + n + " = fragment.texcoord[" + n + "];\n");
            }
            *name = "t" + n;
            return true;
        case ShaderRegRastOut:
            if (!write || Program.Pixel)
                break;
            *name = op.Number == 0 ? "opos" : "ofog";
            Outputs.insert(*name);
            return true;
        case ShaderRegAttrOut:
            if (!write || Program.Pixel)
                break;
            *name = "od" + n;
            Outputs.insert(*name);
            return true;
        case ShaderRegTexCrdOut:
            if (!write || Program.Pixel)
                break;
            *name = "ot" + n;
            Outputs.insert(*name);
            return true;
        case ShaderRegColorOut:
            if (!write || !Program.Pixel)
                break;
            // Only one colour target exists; further ones are written nowhere.
            *name = "oc" + n;
            Outputs.insert(*name);
            return true;
        default: break;
        }
        *why = "register type " + std::to_string(int(op.Type)) + " cannot be used there";
        return false;
    }

    bool Dest(const ShaderOperand& op, DWORD mask, std::string* text, std::string* why)
    {
        if (!Name(op, true, text, why))
            return false;
        // Mask bits 0..3 select x, y, z and w. For example, 0x5 gives ".xz", and a full mask gives
        // no suffix.
        mask &= 0xF;
        if (mask != 0xF)
        {
            *text += ".";
            for (int i = 0; i < 4; ++i)
                if (mask & (1u << i))
                    *text += Components[i];
        }
        return true;
    }

    // scalar: the instruction reads one component (the swizzle's last one, .w when there is no swizzle).
    bool Source(const ShaderOperand& op, bool scalar, std::string* text, std::string* why)
    {
        std::string name;
        if (!Name(op, false, &name, why))
            return false;
        *text = op.Negate ? "-" + name : name;
        // Scalar instructions read only the last swizzle selector, so the identity swizzle
        // (0,1,2,3) yields ".w".
        if (scalar)
        {
            *text += ".";
            *text += Components[op.Swizzle[3] & 3];
            return true;
        }
        // The identity swizzle adds nothing. Any other swizzle is written out in full, for example
        // (3,3,3,3) as ".wwww".
        const bool identity = op.Swizzle[0] == 0 && op.Swizzle[1] == 1 && op.Swizzle[2] == 2 && op.Swizzle[3] == 3;
        if (!identity)
        {
            *text += ".";
            for (int i = 0; i < 4; ++i)
                *text += Components[op.Swizzle[i] & 3];
        }
        return true;
    }

    bool Instruction(const ShaderInstruction& in, std::string* why)
    {
        const char* opcode = nullptr;
        bool scalar = false;
        switch (in.Opcode)
        {
        case ShaderMov: opcode = "MOV"; break;
        case ShaderAdd: opcode = "ADD"; break;
        case ShaderSub: opcode = "SUB"; break;
        case ShaderMad: opcode = "MAD"; break;
        case ShaderMul: opcode = "MUL"; break;
        // Only RCP and RSQ read a single component.
        case ShaderRcp: opcode = "RCP"; scalar = true; break;
        case ShaderRsq: opcode = "RSQ"; scalar = true; break;
        case ShaderDp3: opcode = "DP3"; break;
        case ShaderDp4: opcode = "DP4"; break;
        case ShaderMin: opcode = "MIN"; break;
        case ShaderMax: opcode = "MAX"; break;
        case ShaderM4x4: return MatrixMultiply(in, why);
        case ShaderTexld: return TextureLoad(in, why);
        default:
            *why = "instruction " + std::to_string(int(in.Opcode)) + " has no ARB program form";
            return false;
        }
        std::string dest;
        if (!Dest(in.Dest, in.Dest.Mask, &dest, why))
            return false;
        std::string line = std::string(opcode) + Saturation(in) + " " + dest;
        // At most three sources are written, even if the decoder reports more.
        for (int i = 0; i < in.SourceCount && i < 3; ++i)
        {
            std::string src;
            if (!Source(in.Sources[i], scalar, &src, why))
                return false;
            line += ", " + src;
        }
        Body += line + ";\n";
        // In vertex programs the clamp to 0..1 follows as separate instructions.
        Saturate(in, in.Dest.Mask, dest);
        return true;
    }

    // m4x4 dest, src, cN: one DP4 per written component with cN .. cN+3.
    bool MatrixMultiply(const ShaderInstruction& in, std::string* why)
    {
        // For "m4x4 oPos, v0, c4" with a full mask, this writes four DP4s into opos.x..w against
        // c4, c5, c6 and c7. Each row goes through Source and is therefore declared as a constant.
        if (in.SourceCount < 2)
        {
            *why = "m4x4 needs two sources";
            return false;
        }
        std::string vector;
        if (!Source(in.Sources[0], false, &vector, why))
            return false;
        for (int i = 0; i < 4; ++i)
        {
            if (!(in.Dest.Mask & (1u << i)))
                continue;
            ShaderOperand row = in.Sources[1];
            row.Number += UINT(i);
            std::string dest, src;
            if (!Dest(in.Dest, 1u << i, &dest, why) || !Source(row, false, &src, why))
                return false;
            Body += "DP4" + Saturation(in) + " " + dest + ", " + vector + ", " + src + ";\n";
            Saturate(in, 1u << i, dest);
        }
        return true;
    }

    bool TextureLoad(const ShaderInstruction& in, std::string* why)
    {
        // Only pixel shaders can sample, and the second source must be a sampler. Its number picks
        // the texture unit, and the target is always 2D.
        if (!Program.Pixel || in.SourceCount < 2 || in.Sources[1].Type != ShaderRegSampler)
        {
            *why = "texld needs coordinates and a sampler in a pixel shader";
            return false;
        }
        std::string dest, coordinates;
        if (!Dest(in.Dest, in.Dest.Mask, &dest, why) || !Source(in.Sources[0], false, &coordinates, why))
            return false;
        Body += "TEX" + Saturation(in) + " " + dest + ", " + coordinates + ", texture[" +
                std::to_string(in.Sources[1].Number) + "], 2D;\n";
        return true;
    }

    // Fragment programs saturate in the instruction; vertex programs clamp afterwards.
    std::string Saturation(const ShaderInstruction& in) const
    {
        // _SAT is added only in fragment programs.
        return in.Saturate && Program.Pixel ? "_SAT" : "";
    }

    void Saturate(const ShaderInstruction& in, DWORD mask, const std::string& dest)
    {
        if (!in.Saturate || Program.Pixel)
            return;
        (void)mask;
        // The masked dest is clamped from its whole register, so components line up. For example,
        // "r0.xy" yields "MAX r0.xy, r0, zero;" and then "MIN r0.xy, r0, one;".
        Body += "MAX " + dest + ", " + BaseName(dest) + ", zero;\n";
        Body += "MIN " + dest + ", " + BaseName(dest) + ", one;\n";
    }

    static std::string BaseName(const std::string& dest)
    {
        const size_t dot = dest.find('.');
        return dot == std::string::npos ? dest : dest.substr(0, dot);
    }

    const ShaderProgram& Program;
    DWORD FogMode;
    std::set<UINT> Constants, Temps, Declared, DeclaredTexture, Defined;
    // Literal is indexed only by def destination numbers, which TranslateShaderToArb checks
    // against VertexShaderConstantCount before any writer is made.
    std::string Literal[VertexShaderConstantCount];
    std::vector<std::string> Inputs;
    std::set<std::string> Outputs;
    std::string Body;
};

}

bool TranslateShaderToArb(const DWORD* tokens, std::size_t count, bool pixel, DWORD fogMode, std::string* text,
                          std::string* why)
{
    ShaderProgram program;
    // The tokens are decoded first. The program is then refused if it is the wrong kind or writes
    // a constant register out of range, and only then is it written as text.
    if (!DecodeShader(tokens, count, &program, why))
        return false;
    if (program.Pixel != pixel)
    {
        *why = pixel ? "a vertex shader was given as a pixel shader" : "a pixel shader was given as a vertex shader";
        return false;
    }
    for (const ShaderInstruction& in : program.Instructions)
        if (in.Dest.Type == ShaderRegConst && in.Dest.Number >= VertexShaderConstantCount)
        {
            *why = "constant register out of range";
            return false;
        }
    ArbWriter writer(program, fogMode);
    return writer.Write(text, why);
}

bool CompileArbProgram(const GlApi& api, GLenum target, const std::string& text, GLuint* name, std::string* why)
{
    *name = 0;
    if (!api.GenProgramsARB)
    {
        *why = "the driver has no ARB programs";
        return false;
    }
    // Errors left from earlier calls are drained, so the error read after ProgramStringARB belongs
    // to this program.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLint previous = 0;
    // The binding saved here is restored below on success and on failure.
    api.GetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &previous);
    GLuint program = 0;
    api.GenProgramsARB(1, &program);
    api.BindProgramARB(target, program);
    api.ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(text.size()), text.data());
    GLint errorPosition = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorPosition);
    const GLenum error = glGetError();
    GLint native = 1;
    api.GetProgramivARB(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
    bool ok = true;
    // An error position of -1 with no GL error means the text was accepted. A position that is
    // set, or an error, makes the driver's message the reason.
    if (error != GL_NO_ERROR || errorPosition != -1)
    {
        const char* message = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        *why = "the driver refused the program at " + std::to_string(errorPosition) + ": " + (message ? message : "");
        ok = false;
    }
    else if (!native)
    {
        *why = "the program exceeds what the card can run";
        ok = false;
    }
    api.BindProgramARB(target, GLuint(previous));
    if (!ok)
    {
        // A refused program is deleted, and *name stays 0.
        api.DeleteProgramsARB(1, &program);
        return false;
    }
    *name = program;
    return true;
}

GlVertexShader::GlVertexShader(GraphicsDevice* owner, const GlApi& api, const DWORD* tokens, std::size_t count)
    : VertexShader(owner, tokens, count), Api(&api)
{
    // The vertex program is built once, without fog. On failure Program stays 0 and Why holds the
    // reason.
    if (TranslateShaderToArb(tokens, count, false, D3DFOG_NONE, &ProgramText, &Why))
        CompileArbProgram(api, GL_VERTEX_PROGRAM_ARB, ProgramText, &Program, &Why);
}

GlVertexShader::~GlVertexShader()
{
    OnDeviceGone();
}

void GlVertexShader::OnDeviceGone()
{
    GlDevice* device = dynamic_cast<GlDevice*>(Owner);
    // The program is deleted only when the owner is a GlDevice whose context can be made current.
    // Bindings are forgotten first, because the deleted name may come back for a new program.
    if (Program && device && device->MakeCurrent() && Api && Api->DeleteProgramsARB)
    {
        device->ForgetBindings();
        Api->DeleteProgramsARB(1, &Program);
    }
    // Both fields are cleared in every case, so a second call (the destructor after the device is
    // gone) does nothing.
    Program = 0;
    Api = nullptr;
}

GlPixelShader::GlPixelShader(GraphicsDevice* owner, const GlApi& api, const DWORD* tokens, std::size_t count)
    : PixelShader(owner, tokens, count), Api(&api)
{
    // Programs and Tried are indexed by fog mode. Slot 0, without fog, is built at construction.
    Tried[0] = true;
    if (TranslateShaderToArb(tokens, count, true, D3DFOG_NONE, &ProgramText, &Why))
        CompileArbProgram(api, GL_FRAGMENT_PROGRAM_ARB, ProgramText, &Programs[0], &Why);
}

GLuint GlPixelShader::ProgramName(DWORD fogMode)
{
    // Modes above D3DFOG_LINEAR fall back to no fog. Each other variant is compiled on first use
    // and never retried after a failure. A missing variant falls back to the fogless Programs[0].
    const DWORD mode = fogMode <= D3DFOG_LINEAR ? fogMode : D3DFOG_NONE;
    if (!Tried[mode] && Api)
    {
        Tried[mode] = true;
        std::string text, why;
        if (TranslateShaderToArb(Tokens.data(), Tokens.size(), true, mode, &text, &why))
            CompileArbProgram(*Api, GL_FRAGMENT_PROGRAM_ARB, text, &Programs[mode], &why);
    }
    return Programs[mode] ? Programs[mode] : Programs[0];
}

GlPixelShader::~GlPixelShader()
{
    OnDeviceGone();
}

void GlPixelShader::OnDeviceGone()
{
    GlDevice* device = dynamic_cast<GlDevice*>(Owner);
    // Whether the context can be used is decided once. Every slot is zeroed even when the programs
    // cannot be deleted.
    const bool current = device && device->MakeCurrent() && Api && Api->DeleteProgramsARB;
    if (current)
        device->ForgetBindings();
    for (GLuint& program : Programs)
    {
        if (program && current)
            Api->DeleteProgramsARB(1, &program);
        program = 0;
    }
    Api = nullptr;
}
