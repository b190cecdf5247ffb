// The shader assembler for vs_1_1, vs_2_0 and ps_2_0 text (the dialect is described in the header), the
// decoder of its token stream and a disassembler for logs.
#include "platform/ShaderAssembler.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A row of the opcode table: the mnemonic, the token opcode, how many source operands follow the
// destination, and which shader kinds accept it.
struct OpcodeInfo {
    const char* Name;
    ShaderOpcode Opcode;
    // Source operands only; the header's word count is this plus one for the destination.
    int Sources;
    bool Pixel;   // allowed in pixel shaders
    bool Vertex;  // allowed in vertex shaders
};

// The assembler looks entries up by name, and the decoder and disassembler look them up by opcode.
// "tex" shares ShaderTexld with "texld", so an opcode search finds "texld" first, and a
// disassembly always prints that name.
const OpcodeInfo Opcodes[] = {
    {"mov", ShaderMov, 1, true, true},   {"add", ShaderAdd, 2, true, true},   {"sub", ShaderSub, 2, true, true},
    {"mul", ShaderMul, 2, true, true},   {"mad", ShaderMad, 3, true, true},   {"dp3", ShaderDp3, 2, true, true},
    {"dp4", ShaderDp4, 2, true, true},   {"m4x4", ShaderM4x4, 2, true, true}, {"rcp", ShaderRcp, 1, true, true},
    {"rsq", ShaderRsq, 1, true, true},   {"min", ShaderMin, 2, true, true},   {"max", ShaderMax, 2, true, true},
    {"texld", ShaderTexld, 2, true, false}, {"tex", ShaderTexld, 2, true, false},
};

// Linear search. Returns null for opcodes not in the table, such as ShaderDcl and ShaderDef, which
// callers handle before reaching here.
const OpcodeInfo* FindOpcode(ShaderOpcode opcode)
{
    for (const OpcodeInfo& info : Opcodes)
        if (info.Opcode == opcode)
            return &info;
    return nullptr;
}

struct UsageName {
    const char* Name;
    ShaderUsage Usage;
};

// Used both ways: vertex dcl suffixes are matched against these names, and the disassembler prints
// them back.
const UsageName Usages[] = {
    {"position", ShaderUsagePosition}, {"blendweight", ShaderUsageBlendWeight},
    {"blendindices", ShaderUsageBlendIndices}, {"normal", ShaderUsageNormal}, {"psize", ShaderUsagePSize},
    {"texcoord", ShaderUsageTexcoord}, {"color", ShaderUsageColor}, {"fog", ShaderUsageFog},
};

// Returns "?" for a usage the table lacks. A decoded stream can carry one, since its five usage
// bits are not checked against the table.
const char* UsageText(ShaderUsage usage)
{
    for (const UsageName& name : Usages)
        if (name.Usage == usage)
            return name.Name;
    return "?";
}

// How many registers of a type a shader model offers, and whether they may be read or written.
struct RegisterRule {
    UINT Count;
    bool Read;
    bool Write;
};

// A Count of 0 marks a register type the shader kind does not have, e.g. ShaderRegTexture in a
// vertex shader or ShaderRegRastOut in a pixel shader. Register turns that into "does not exist".
// Only the vertex constant count depends on major: 96 for 1.x, 256 for 2.0.
RegisterRule RuleFor(ShaderRegister type, bool pixel, UINT major)
{
    if (pixel) {
        switch (type) {
        case ShaderRegTemp: return {12, true, true};
        case ShaderRegInput: return {2, true, false};
        case ShaderRegConst: return {32, true, false};
        case ShaderRegTexture: return {8, true, false};
        case ShaderRegSampler: return {16, true, false};
        case ShaderRegColorOut: return {4, false, true};
        default: return {0, false, false};
        }
    }
    switch (type) {
    case ShaderRegTemp: return {12, true, true};
    case ShaderRegInput: return {16, true, false};
    case ShaderRegConst: return {major >= 2 ? 256u : 96u, true, false};
    case ShaderRegRastOut: return {2, false, true};
    case ShaderRegAttrOut: return {2, false, true};
    case ShaderRegTexCrdOut: return {8, false, true};
    default: return {0, false, false};
    }
}

// Text for messages and disassembly. ShaderRegRastOut is named by number: 0 is oPos and any other
// number oFog. The 16-byte buffer holds any prefix with a 32-bit number.
std::string RegisterText(ShaderRegister type, UINT number)
{
    char text[16];
    switch (type) {
    case ShaderRegTemp: std::snprintf(text, sizeof text, "r%u", number); break;
    case ShaderRegInput: std::snprintf(text, sizeof text, "v%u", number); break;
    case ShaderRegConst: std::snprintf(text, sizeof text, "c%u", number); break;
    case ShaderRegTexture: std::snprintf(text, sizeof text, "t%u", number); break;
    case ShaderRegRastOut: return number == 0 ? "oPos" : "oFog";
    case ShaderRegAttrOut: std::snprintf(text, sizeof text, "oD%u", number); break;
    case ShaderRegTexCrdOut: std::snprintf(text, sizeof text, "oT%u", number); break;
    case ShaderRegColorOut: std::snprintf(text, sizeof text, "oC%u", number); break;
    case ShaderRegSampler: std::snprintf(text, sizeof text, "s%u", number); break;
    default: std::snprintf(text, sizeof text, "?%u", number); break;
    }
    return text;
}

// Accepts exactly the types in ShaderRegister: 0 to 6, 8 and 10. The values 7, 9 and 11 to 15,
// which the four type bits could also carry, are rejected.
bool ValidRegisterType(DWORD type)
{
    return type <= 6 || type == ShaderRegColorOut || type == ShaderRegSampler;
}

// Packs a destination: number in bits 0-10, mask in 16-19, type in 28-31. For oC0.xy: 0 | (3 <<
// 16) | (8 << 28) = 0x80030000.
DWORD EncodeDest(const ShaderOperand& operand)
{
    return (operand.Number & 0x7FF) | ((operand.Mask & 0xF) << 16) | (DWORD(operand.Type) << 28);
}

// Two bits per component, x in bits 16-17 up to w in bits 22-23. The identity {0,1,2,3} packs to 0
// | 4 | 32 | 192 = 0xE4, ShaderSwizzleIdentity; ".xy", stored as {0,1,1,1}, packs to 0x54.
DWORD EncodeSource(const ShaderOperand& operand)
{
    DWORD swizzle = DWORD(operand.Swizzle[0]) | (DWORD(operand.Swizzle[1]) << 2) | (DWORD(operand.Swizzle[2]) << 4) |
                    (DWORD(operand.Swizzle[3]) << 6);
    return (operand.Number & 0x7FF) | (swizzle << 16) | (operand.Negate ? 1u << 24 : 0u) |
           (DWORD(operand.Type) << 28);
}

// Inverse of EncodeDest; Swizzle and Negate keep their defaults.
ShaderOperand DecodeDest(DWORD word)
{
    ShaderOperand operand;
    operand.Number = word & 0x7FF;
    operand.Mask = (word >> 16) & 0xF;
    operand.Type = ShaderRegister(word >> 28);
    return operand;
}

// Inverse of EncodeSource; Mask keeps its default 0xF.
ShaderOperand DecodeSource(DWORD word)
{
    ShaderOperand operand;
    operand.Number = word & 0x7FF;
    for (int i = 0; i < 4; i++)
        operand.Swizzle[i] = BYTE((word >> (16 + 2 * i)) & 3);
    operand.Negate = (word >> 24) & 1;
    operand.Type = ShaderRegister(word >> 28);
    return operand;
}

// The assembler's working state for one text.
class Assembler {
public:
    // Each Statement-level method returns false after Fail has set Message, and Run stops at the
    // first such failure.
    bool Run(const char* text, std::size_t length, std::vector<DWORD>* tokens, std::string* error);

private:
    // Always returns false, so a failing step can be written as return Fail(...).
    bool Fail(const std::string& message);
    bool Statement(const std::string& line);
    bool Version(const std::string& word);
    bool Declaration(const std::string& mnemonic, const std::vector<std::string>& operands);
    bool Definition(const std::vector<std::string>& operands);
    bool Instruction(const std::string& mnemonic, const std::vector<std::string>& operands);
    bool Register(const std::string& text, ShaderOperand* operand, std::string* suffix);
    bool Dest(const std::string& text, ShaderOperand* operand);
    bool WriteMask(const std::string& suffix, DWORD* mask);
    bool Source(const std::string& text, ShaderOperand* operand);
    // Checks a run of span registers starting at operand, for instructions that read several
    // consecutive registers.
    bool CheckRange(const ShaderOperand& operand, UINT span);

    // Number of the line being parsed, counted from 1; Fail puts it in front of each message.
    int Line = 0;
    bool HaveVersion = false;
    // Pixel and Major are fixed by Version and choose the register rules for every later
    // statement.
    bool Pixel = false;
    UINT Major = 0, Minor = 0;
    // Set by Dest when oPos or oC0 is written; Run checks them after the last line.
    bool WrotePosition = false, WroteColour = false;
    // Set by Declaration and checked by Source, so v#, t# and s# must be declared on an earlier
    // line than any read of them. The sizes match the largest counts RuleFor allows, and Register
    // checks the range first, so indices stay in bounds.
    bool DeclaredInput[16] = {}, DeclaredTexture[8] = {}, DeclaredSampler[16] = {};
    // Tokens so far, version word first; handed to the caller only when the whole text passes.
    std::vector<DWORD> Out;
    std::string Message;
};

bool Assembler::Fail(const std::string& message)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "(%d): ", Line);
    Message = prefix + message;
    return false;
}

// Characters go through unsigned char because isspace is undefined for negative values other than
// EOF.
std::string Trim(const std::string& text)
{
    std::size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start])))
        start++;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1])))
        end--;
    return text.substr(start, end - start);
}

// Splits the text into lines, strips comments, lowercases and trims each line, and hands each
// non-empty one to Statement. After the last line it checks the whole-shader rules.
bool Assembler::Run(const char* text, std::size_t length, std::vector<DWORD>* tokens, std::string* error)
{
    // The text ends at length bytes or at the first zero byte, whichever comes first.
    std::size_t size = 0;
    while (size < length && text[size] != '\0')
        size++;
    std::size_t position = 0;
    bool ok = true;
    while (ok && position < size) {
        std::size_t end = position;
        while (end < size && text[end] != '\n')
            end++;
        // Every line is counted, blank and comment-only ones included, so message numbers match
        // the lines of the text.
        Line++;
        std::string line(text + position, end - position);
        // Skips the '\n'; a trailing '\r' goes with the other trailing whitespace in Trim.
        position = end + 1;
        // Comments are cut before lowercasing and trimming; both "//" and ";" end the statement.
        std::size_t comment = line.find("//");
        if (comment != std::string::npos)
            line.erase(comment);
        comment = line.find(';');
        if (comment != std::string::npos)
            line.erase(comment);
        // Everything is lowercased here, so the rest of the assembler compares lower-case names
        // only ("oPos" becomes "opos").
        for (char& c : line)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        line = Trim(line);
        if (!line.empty())
            ok = Statement(line);
    }
    // These end checks run in order and only the first failure is reported, with the number of the
    // last line read.
    if (ok && !HaveVersion)
        ok = Fail("no shader version (vs_1_1, vs_2_0 or ps_2_0)");
    if (ok && !Pixel && !WrotePosition)
        ok = Fail("the vertex shader does not write oPos");
    if (ok && Pixel && !WroteColour)
        ok = Fail("the pixel shader does not write oC0");
    if (!ok) {
        if (error)
            *error = Message;
        if (tokens)
            tokens->clear();
        return false;
    }
    // The end token is appended only on success. On failure *tokens was cleared above instead of
    // receiving a partial stream.
    Out.push_back(ShaderEndToken);
    if (tokens)
        *tokens = Out;
    return true;
}

// The mnemonic is everything before the first whitespace, and the rest is split at commas. "mad
// r0, r1, r2, r3" gives "mad" and four operands; "mov r0,,r1" gives an empty operand and fails.
bool Assembler::Statement(const std::string& line)
{
    std::size_t space = 0;
    while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space])))
        space++;
    std::string mnemonic = line.substr(0, space);
    std::vector<std::string> operands;
    std::string rest = Trim(line.substr(space));
    if (!rest.empty()) {
        std::size_t start = 0;
        while (true) {
            std::size_t comma = rest.find(',', start);
            operands.push_back(Trim(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        for (const std::string& operand : operands)
            if (operand.empty())
                return Fail("empty operand in '" + line + "'");
    }
    // Until a version is seen, the statement must be a bare version word; anything else, an
    // instruction included, fails as an unknown version.
    if (!HaveVersion) {
        if (!operands.empty())
            return Fail("unknown shader version '" + line + "'");
        return Version(mnemonic);
    }
    // Both spellings of every version are refused once a version has been read.
    if (mnemonic == "vs_1_1" || mnemonic == "vs_2_0" || mnemonic == "ps_2_0" || mnemonic == "vs.1.1" ||
        mnemonic == "vs.2.0" || mnemonic == "ps.2.0")
        return Fail("a second shader version");
    // Any mnemonic starting with "dcl" goes to Declaration, which rejects those whose fourth
    // character is not '_', such as "dclx".
    if (mnemonic.compare(0, 3, "dcl") == 0)
        return Declaration(mnemonic, operands);
    if (mnemonic == "def")
        return Definition(operands);
    return Instruction(mnemonic, operands);
}

// Sets the kind and version that decide every later register rule, and writes the version word as
// Out's first token; e.g. "vs_2_0" pushes D3DVS_VERSION(2, 0).
bool Assembler::Version(const std::string& word)
{
    struct Known {
        const char* Name;
        bool Pixel;
        UINT Major, Minor;
    };
    static const Known known[] = {{"vs_1_1", false, 1, 1}, {"vs.1.1", false, 1, 1}, {"vs_2_0", false, 2, 0},
                                  {"vs.2.0", false, 2, 0}, {"ps_2_0", true, 2, 0},  {"ps.2.0", true, 2, 0}};
    for (const Known& version : known) {
        if (word == version.Name) {
            HaveVersion = true;
            Pixel = version.Pixel;
            Major = version.Major;
            Minor = version.Minor;
            Out.push_back(Pixel ? D3DPS_VERSION(Major, Minor) : D3DVS_VERSION(Major, Minor));
            return true;
        }
    }
    return Fail("unknown shader version '" + word + "'");
}

// Parses "name[.suffix]" into a type and number, and checks that the register exists in this
// version and is in range. The suffix is returned uninterpreted, because it is a write mask for
// destinations and a swizzle for sources.
bool Assembler::Register(const std::string& text, ShaderOperand* operand, std::string* suffix)
{
    if (text.find('[') != std::string::npos)
        return Fail("relative addressing is not supported: '" + text + "'");
    std::size_t dot = text.find('.');
    std::string name = text.substr(0, dot);
    *suffix = dot == std::string::npos ? "" : text.substr(dot + 1);
    // "r0." fails here rather than being taken as a register with no suffix.
    if (dot != std::string::npos && suffix->empty())
        return Fail("empty component list in '" + text + "'");
    struct Prefix {
        const char* Text;
        ShaderRegister Type;
    };
    static const Prefix prefixes[] = {{"od", ShaderRegAttrOut}, {"ot", ShaderRegTexCrdOut}, {"oc", ShaderRegColorOut},
                                      {"r", ShaderRegTemp},     {"v", ShaderRegInput},      {"c", ShaderRegConst},
                                      {"t", ShaderRegTexture},  {"s", ShaderRegSampler}};
    // Checked before the prefixes because "opos" and "ofog" carry no number.
    if (name == "opos" || name == "ofog") {
        operand->Type = ShaderRegRastOut;
        operand->Number = name == "opos" ? 0 : 1;
    } else {
        bool found = false;
        for (const Prefix& prefix : prefixes) {
            std::size_t length = std::strlen(prefix.Text);
            // A prefix counts only when characters follow it, so a bare "r" or "c" ends as an
            // unknown register.
            if (name.compare(0, length, prefix.Text) != 0 || name.size() == length)
                continue;
            std::string digits = name.substr(length);
            // At most four digits keeps atoi within range. "c12345" matches no prefix and fails as
            // an unknown register, while "c9999" parses and then fails the range check.
            bool allDigits = digits.size() <= 4;
            for (char c : digits)
                allDigits = allDigits && std::isdigit(static_cast<unsigned char>(c));
            if (!allDigits)
                continue;
            operand->Type = prefix.Type;
            operand->Number = UINT(std::atoi(digits.c_str()));
            found = true;
            break;
        }
        if (!found)
            return Fail("unknown register '" + name + "'");
    }
    RegisterRule rule = RuleFor(operand->Type, Pixel, Major);
    // E.g. "t0" in a vertex shader or "od0" in a pixel shader.
    if (rule.Count == 0)
        return Fail("register '" + name + "' does not exist in this shader version");
    // E.g. "c96" in vs_1_1, where RuleFor gives 96 constants.
    if (operand->Number >= rule.Count)
        return Fail("register '" + name + "' is out of range");
    return true;
}

// number + span must not exceed the count. For m4x4 in vs_1_1, c92 (92 + 4 = 96) passes and c93
// (97) fails; the message names the first register and the offset of the last, "c93 + 3".
bool Assembler::CheckRange(const ShaderOperand& operand, UINT span)
{
    RegisterRule rule = RuleFor(operand.Type, Pixel, Major);
    if (operand.Number + span > rule.Count)
        return Fail("register " + RegisterText(operand.Type, operand.Number) + " + " + std::to_string(span - 1) +
                    " is out of range");
    return true;
}

// xyzw and rgba name the same four components; -1 for any other character.
int ComponentIndex(char c)
{
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    }
    return -1;
}

// *mask = the components a write-mask suffix ("xyz") names, each once and in order; *mask is left as it is
// for an empty suffix; false (with the failure) for a bad one.
bool Assembler::WriteMask(const std::string& suffix, DWORD* mask)
{
    if (suffix.empty())
        return true;
    DWORD named = 0;
    int last = -1;
    for (char c : suffix) {
        int index = ComponentIndex(c);
        // Each letter must name a later component than the one before: ".yx" and ".xx" fail, while
        // ".xw" gives 1 | 8 = 9.
        if (index < 0 || index <= last)
            return Fail("bad write mask '." + suffix + "'");
        named |= 1u << index;
        last = index;
    }
    *mask = named;
    return true;
}

// Refuses negation, needs a writable register, and takes an optional write mask. The mask is only
// replaced when a suffix is given, so the operand's default 0xF stands for all four components.
bool Assembler::Dest(const std::string& text, ShaderOperand* operand)
{
    if (!text.empty() && text[0] == '-')
        return Fail("a destination cannot be negated: '" + text + "'");
    std::string suffix;
    if (!Register(text, operand, &suffix))
        return false;
    if (!RuleFor(operand->Type, Pixel, Major).Write)
        return Fail("register " + RegisterText(operand->Type, operand->Number) + " cannot be written");
    if (!WriteMask(suffix, &operand->Mask))
        return false;
    // Writing any component of oPos or oC0 counts, whatever the mask.
    if (operand->Type == ShaderRegRastOut && operand->Number == 0)
        WrotePosition = true;
    if (operand->Type == ShaderRegColorOut && operand->Number == 0)
        WroteColour = true;
    return true;
}

// The leading '-' is taken before Register, and spaces after it are trimmed, so "- r0" reads like
// "-r0".
bool Assembler::Source(const std::string& text, ShaderOperand* operand)
{
    std::string body = text;
    if (!body.empty() && body[0] == '-') {
        operand->Negate = true;
        body = Trim(body.substr(1));
    }
    std::string suffix;
    if (!Register(body, operand, &suffix))
        return false;
    if (!RuleFor(operand->Type, Pixel, Major).Read)
        return Fail("register " + RegisterText(operand->Type, operand->Number) + " cannot be read");
    if (!suffix.empty()) {
        if (suffix.size() > 4)
            return Fail("bad swizzle '." + suffix + "'");
        // A short swizzle repeats its last letter to fill four slots: ".x" is xxxx, ".xy" xyyy,
        // ".xyz" xyzz.
        for (std::size_t i = 0; i < 4; i++) {
            int index = ComponentIndex(suffix[i < suffix.size() ? i : suffix.size() - 1]);
            if (index < 0)
                return Fail("bad swizzle '." + suffix + "'");
            operand->Swizzle[i] = BYTE(index);
        }
    }
    // Register has already range-checked the number, so the flag arrays are indexed in bounds.
    // Constants and temporaries need no declaration.
    if (operand->Type == ShaderRegInput && !DeclaredInput[operand->Number])
        return Fail("register " + RegisterText(operand->Type, operand->Number) + " is not declared");
    if (operand->Type == ShaderRegTexture && !DeclaredTexture[operand->Number])
        return Fail("register " + RegisterText(operand->Type, operand->Number) + " is not declared");
    if (operand->Type == ShaderRegSampler && !DeclaredSampler[operand->Number])
        return Fail("sampler " + RegisterText(operand->Type, operand->Number) + " is not declared");
    return true;
}

// Writes three words: header, usage word and destination. A vertex shader declares v# with a usage
// taken from the name. A pixel shader declares t# (as texcoord) and v# (as colour) with plain
// "dcl", and samplers with "dcl_2d".
bool Assembler::Declaration(const std::string& mnemonic, const std::vector<std::string>& operands)
{
    if (operands.size() != 1)
        return Fail("dcl takes one register");
    // The part after "dcl_"; empty for plain "dcl".
    std::string usageText = mnemonic.size() > 3 && mnemonic[3] == '_' ? mnemonic.substr(4) : "";
    if (mnemonic.size() > 3 && mnemonic[3] != '_')
        return Fail("unknown instruction '" + mnemonic + "'");
    ShaderOperand operand;
    std::string suffix;
    if (!Register(operands[0], &operand, &suffix))
        return false;
    // A declared register covers all four components when no mask is given.
    DWORD mask = 0xF;
    if (!WriteMask(suffix, &mask))
        return false;
    operand.Mask = mask;
    ShaderUsage usage = ShaderUsagePosition;
    UINT usageIndex = 0;
    DWORD samplerType = 0;
    if (Pixel) {
        if (usageText == "2d") {
            if (operand.Type != ShaderRegSampler)
                return Fail("dcl_2d declares a sampler (s#)");
            samplerType = ShaderSampler2D;
            DeclaredSampler[operand.Number] = true;
        } else if (!usageText.empty()) {
            return Fail("unknown declaration '" + mnemonic + "' in a pixel shader");
        } else if (operand.Type == ShaderRegTexture) {
            usage = ShaderUsageTexcoord;
            usageIndex = operand.Number;
            DeclaredTexture[operand.Number] = true;
        } else if (operand.Type == ShaderRegInput) {
            usage = ShaderUsageColor;
            usageIndex = operand.Number;
            DeclaredInput[operand.Number] = true;
        } else {
            return Fail("dcl declares t#, v# or (dcl_2d) s# in a pixel shader");
        }
    } else {
        if (operand.Type != ShaderRegInput)
            return Fail("dcl declares an input register (v#) in a vertex shader");
        // Trailing digits are the usage index: "texcoord12" leaves usage "texcoord" and digits
        // "12", while "position" has no digits and index 0. A vertex shader's plain "dcl" has an
        // empty usage and fails below.
        std::string digits;
        while (!usageText.empty() && std::isdigit(static_cast<unsigned char>(usageText.back()))) {
            digits.insert(digits.begin(), usageText.back());
            usageText.pop_back();
        }
        bool found = false;
        for (const UsageName& name : Usages) {
            if (usageText == name.Name) {
                usage = name.Usage;
                found = true;
            }
        }
        if (!found)
            return Fail("unknown declaration '" + mnemonic + "'");
        // Read digit by digit and stopped past 15, so that no count of digits wraps around to a small index.
        for (char digit : digits) {
            usageIndex = usageIndex * 10 + UINT(digit - '0');
            if (usageIndex > 15)
                break;
        }
        // E.g. "texcoord16" reaches 16 and fails here.
        if (usageIndex > 15)
            return Fail("usage index out of range in '" + mnemonic + "'");
        DeclaredInput[operand.Number] = true;
    }
    // Two operand words follow the header.
    Out.push_back(ShaderDcl | (2u << 16));
    // Usage in bits 0-4, index in bits 16-19 (at most 15 by the check above), sampler type in bits
    // 27-30. samplerType stays 0 except for dcl_2d.
    Out.push_back(DWORD(usage) | (usageIndex << 16) | (samplerType << 27));
    Out.push_back(EncodeDest(operand));
    return true;
}

// Writes the header (five words follow), the destination, then the four values as float bit
// patterns.
bool Assembler::Definition(const std::vector<std::string>& operands)
{
    if (operands.size() != 5)
        return Fail("def takes a constant register and four numbers");
    ShaderOperand operand;
    std::string suffix;
    if (!Register(operands[0], &operand, &suffix))
        return false;
    // Only a bare c# is accepted; a mask such as "c0.x" is refused.
    if (operand.Type != ShaderRegConst || !suffix.empty())
        return Fail("def sets a constant register (c#)");
    Out.push_back(ShaderDef | (5u << 16));
    Out.push_back(EncodeDest(operand));
    for (int i = 1; i < 5; i++) {
        const char* start = operands[i].c_str();
        char* end = nullptr;
        float value = std::strtof(start, &end);
        // The whole operand must be a number: "1.0f" stops at its 'f' and fails, and text with no
        // number at all fails too.
        if (end == start || *end != '\0')
            return Fail("bad number '" + operands[i] + "'");
        DWORD word;
        // memcpy copies the float's bits into the token word without a pointer cast.
        std::memcpy(&word, &value, 4);
        Out.push_back(word);
    }
    return true;
}

// Splits off a "_sat" modifier, looks up the name for this shader kind, and parses the destination
// and sources. It then applies per-opcode register rules and writes the header, destination and
// sources.
bool Assembler::Instruction(const std::string& mnemonic, const std::vector<std::string>& operands)
{
    std::string name = mnemonic;
    bool saturate = false;
    // Everything from the first '_' on is the modifier: "mov_sat" is mov with saturate, while
    // "mov_x" or "mov_sat_sat" fails.
    std::size_t underscore = name.find('_');
    if (underscore != std::string::npos) {
        std::string modifier = name.substr(underscore);
        name.erase(underscore);
        if (modifier != "_sat")
            return Fail("unknown instruction '" + mnemonic + "'");
        saturate = true;
    }
    const OpcodeInfo* info = nullptr;
    for (const OpcodeInfo& candidate : Opcodes)
        if (name == candidate.Name)
            info = &candidate;
    // A known name not allowed in this kind, e.g. texld in a vertex shader, is reported the same
    // way as an unknown one.
    if (!info || (Pixel && !info->Pixel) || (!Pixel && !info->Vertex))
        return Fail("unknown instruction '" + mnemonic + "'");
    if (int(operands.size()) != 1 + info->Sources)
        return Fail("'" + name + "' takes " + std::to_string(1 + info->Sources) + " operands");
    ShaderOperand dest;
    // At most three sources (mad); unused slots keep their defaults.
    ShaderOperand sources[3];
    if (!Dest(operands[0], &dest))
        return false;
    for (int i = 0; i < info->Sources; i++)
        if (!Source(operands[1 + i], &sources[i]))
            return false;
    // texld's sampler passes Source only when declared with dcl_2d. Every other instruction may
    // not read samplers at all.
    if (info->Opcode == ShaderTexld) {
        if (dest.Type != ShaderRegTemp)
            return Fail("texld writes a temporary register (r#)");
        if (sources[0].Type != ShaderRegTexture && sources[0].Type != ShaderRegTemp)
            return Fail("texld reads its coordinates from t# or r#");
        if (sources[1].Type != ShaderRegSampler)
            return Fail("texld samples a sampler (s#)");
    } else {
        for (int i = 0; i < info->Sources; i++)
            if (sources[i].Type == ShaderRegSampler)
                return Fail("a sampler can only be read by texld");
    }
    // m4x4 reads four consecutive registers from src1, so the whole run must fit; "m4x4 oPos, v0,
    // c4" reads c4 to c7.
    if (info->Opcode == ShaderM4x4) {
        if (sources[1].Type != ShaderRegConst && sources[1].Type != ShaderRegTemp)
            return Fail("m4x4 reads its matrix from c# or r#");
        if (!CheckRange(sources[1], 4))
            return false;
    }
    // E.g. mad_sat: 4 | (4 << 16) | (1 << 24) = 0x01040004.
    Out.push_back(DWORD(info->Opcode) | (DWORD(1 + info->Sources) << 16) | (saturate ? 1u << 24 : 0u));
    Out.push_back(EncodeDest(dest));
    for (int i = 0; i < info->Sources; i++)
        Out.push_back(EncodeSource(sources[i]));
    return true;
}

} // namespace

bool AssembleShader(const char* text, std::size_t length, std::vector<DWORD>* tokens, std::string* error)
{
    if (!text) {
        if (error)
            *error = "(0): no shader text";
        if (tokens)
            tokens->clear();
        return false;
    }
    Assembler assembler;
    return assembler.Run(text, length, tokens, error);
}

// Walks the headers by their word counts without looking at opcodes. For [version, 0x00020001
// (mov, 2 words), dest, source, ShaderEndToken], i = 1 reads count 2, jumps to 4, finds the end
// token and returns 5. A jump past maxWords ends the loop and gives 0.
std::size_t ShaderTokenCount(const DWORD* tokens, std::size_t maxWords)
{
    if (!tokens || maxWords < 2)
        return 0;
    // Only the top half of the version word is checked here (0xFFFE vertex, 0xFFFF pixel);
    // DecodeShader checks the version numbers.
    DWORD kind = tokens[0] & 0xFFFF0000u;
    if (kind != 0xFFFE0000u && kind != 0xFFFF0000u)
        return 0;
    std::size_t i = 1;
    while (i < maxWords) {
        if (tokens[i] == ShaderEndToken)
            return i + 1;
        std::size_t count = (tokens[i] >> 16) & 0xFF;
        i += 1 + count;
    }
    return 0;
}

// Builds a local program and copies it to *program only on success, so a failure leaves *program
// untouched.
bool DecodeShader(const DWORD* tokens, std::size_t count, ShaderProgram* program, std::string* error)
{
    auto fail = [error](const char* message) {
        if (error)
            *error = message;
        return false;
    };
    // The walk must end exactly at count, so the end token is the last word, and the loop below
    // never reads past it.
    if (!tokens || count < 2 || ShaderTokenCount(tokens, count) != count)
        return fail("malformed token stream");
    ShaderProgram result;
    DWORD kind = tokens[0] & 0xFFFF0000u;
    result.Pixel = kind == 0xFFFF0000u;
    result.Major = D3DSHADER_VERSION_MAJOR(tokens[0]);
    result.Minor = D3DSHADER_VERSION_MINOR(tokens[0]);
    // Only the three versions the assembler writes are accepted.
    bool known = result.Pixel ? (result.Major == 2 && result.Minor == 0)
                              : ((result.Major == 1 && result.Minor == 1) || (result.Major == 2 && result.Minor == 0));
    if (!known)
        return fail("unknown shader version");
    std::size_t i = 1;
    while (tokens[i] != ShaderEndToken) {
        DWORD header = tokens[i];
        ShaderInstruction instruction;
        instruction.Opcode = ShaderOpcode(header & 0xFFFF);
        instruction.Saturate = (header >> 24) & 1;
        std::size_t words = (header >> 16) & 0xFF;
        const DWORD* operands = tokens + i + 1;
        // dcl and def have fixed word counts. Other opcodes must match the table's source count
        // and be allowed in the shader kind.
        if (instruction.Opcode == ShaderDcl) {
            if (words != 2)
                return fail("bad dcl");
            instruction.Usage = ShaderUsage(operands[0] & 0x1F);
            instruction.UsageIndex = (operands[0] >> 16) & 0xF;
            instruction.SamplerType = (operands[0] >> 27) & 0xF;
            instruction.Dest = DecodeDest(operands[1]);
        } else if (instruction.Opcode == ShaderDef) {
            if (words != 5)
                return fail("bad def");
            instruction.Dest = DecodeDest(operands[0]);
            std::memcpy(instruction.Values, operands + 1, 16);
        } else {
            const OpcodeInfo* info = FindOpcode(instruction.Opcode);
            if (!info || words != std::size_t(1 + info->Sources) || (result.Pixel ? !info->Pixel : !info->Vertex))
                return fail("unknown instruction");
            instruction.Dest = DecodeDest(operands[0]);
            instruction.SourceCount = info->Sources;
            for (int s = 0; s < info->Sources; s++) {
                instruction.Sources[s] = DecodeSource(operands[1 + s]);
                if (!ValidRegisterType(instruction.Sources[s].Type))
                    return fail("bad register type");
            }
        }
        // The destination type is checked for every instruction, dcl and def included.
        if (!ValidRegisterType(instruction.Dest.Type))
            return fail("bad register type");
        result.Instructions.push_back(instruction);
        i += 1 + words;
    }
    if (program)
        *program = result;
    return true;
}

// Prints the version, then one line per instruction. Masks and swizzles appear only when not the
// default, and swizzles always as four letters, so "add r0, r1.xy, c0" comes back as "add r0,
// r1.xyyy, c0".
std::string DisassembleShader(const ShaderProgram& program)
{
    std::string text = program.Pixel ? "ps_" : "vs_";
    text += std::to_string(program.Major) + "_" + std::to_string(program.Minor) + "\n";
    auto dest = [](const ShaderOperand& operand) {
        std::string result = RegisterText(operand.Type, operand.Number);
        if (operand.Mask != 0xF) {
            result += ".";
            for (int i = 0; i < 4; i++)
                if (operand.Mask & (1u << i))
                    result += "xyzw"[i];
        }
        return result;
    };
    for (const ShaderInstruction& instruction : program.Instructions) {
        char numbers[96];
        switch (instruction.Opcode) {
        case ShaderDcl:
            // A pixel shader's t# and v# declarations print as plain "dcl". A vertex shader's
            // usage index 0 is left out, as the dialect allows.
            if (instruction.SamplerType == ShaderSampler2D)
                text += "dcl_2d " + dest(instruction.Dest);
            else if (program.Pixel)
                text += "dcl " + dest(instruction.Dest);
            else
                text += std::string("dcl_") + UsageText(instruction.Usage) +
                        (instruction.UsageIndex ? std::to_string(instruction.UsageIndex) : "") + " " +
                        dest(instruction.Dest);
            break;
        case ShaderDef:
            // %g prints the short form, e.g. 1 rather than 1.000000; four values fit well within
            // 96 characters.
            std::snprintf(numbers, sizeof numbers, ", %g, %g, %g, %g", double(instruction.Values[0]),
                          double(instruction.Values[1]), double(instruction.Values[2]), double(instruction.Values[3]));
            text += "def " + dest(instruction.Dest) + numbers;
            break;
        default: {
            const OpcodeInfo* info = FindOpcode(instruction.Opcode);
            text += info ? info->Name : "?";
            if (instruction.Saturate)
                text += "_sat";
            text += " " + dest(instruction.Dest);
            for (int s = 0; s < instruction.SourceCount; s++) {
                const ShaderOperand& source = instruction.Sources[s];
                text += ", ";
                if (source.Negate)
                    text += "-";
                text += RegisterText(source.Type, source.Number);
                bool identity = source.Swizzle[0] == 0 && source.Swizzle[1] == 1 && source.Swizzle[2] == 2 &&
                                source.Swizzle[3] == 3;
                if (!identity) {
                    text += ".";
                    for (int i = 0; i < 4; i++)
                        text += "xyzw"[source.Swizzle[i]];
                }
            }
            break;
        }
        }
        text += "\n";
    }
    return text;
}
