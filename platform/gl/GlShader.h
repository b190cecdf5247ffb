// Vertex and pixel shaders of the GL device: the assembler's token stream translated to ARB_vertex_program
// and ARB_fragment_program text and loaded into the driver (a program the driver refuses fails creation).
#pragma once

#include "platform/GraphicsDevice.h"
#include "platform/gl/GlApi.h"

#include <string>

// The token stream of a vertex (pixel false) or pixel shader as ARB program text, the pixel program with the
// fog option of the Direct3D fog mode; false with the reason in *why for a stream that cannot be translated.
bool TranslateShaderToArb(const DWORD* tokens, std::size_t count, bool pixel, DWORD fogMode, std::string* text,
                          std::string* why);

// Loads program text into a new ARB program object; false with the driver's message in *why when the
// driver refuses it (nothing is kept then).
bool CompileArbProgram(const GlApi& api, GLenum target, const std::string& text, GLuint* name, std::string* why);

class GlVertexShader : public VertexShader
{
public:
    GlVertexShader(GraphicsDevice* owner, const GlApi& api, const DWORD* tokens, std::size_t count);

    bool IsValid() const { return Program != 0; }
    GLuint ProgramName() const { return Program; }
    const std::string& Failure() const { return Why; }
    const std::string& Text() const { return ProgramText; }
    // Frees the program (the device is going away).
    void ReleaseGl() { OnDeviceGone(); }
    // The position fix-up last given to the program (program.local[0]).
    float Fixup[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Which component of the position becomes the fog coordinate (program.local[1]): w or z.
    float FogFrom[4] = {0.0f, 0.0f, 0.0f, 0.0f};

protected:
    ~GlVertexShader() override;
    void OnDeviceGone() override;

private:
    const GlApi* Api;
    GLuint Program = 0;
    std::string ProgramText, Why;
};

class GlPixelShader : public PixelShader
{
public:
    GlPixelShader(GraphicsDevice* owner, const GlApi& api, const DWORD* tokens, std::size_t count);

    bool IsValid() const { return Programs[0] != 0; }
    // The program for a Direct3D fog mode (D3DFOG_NONE, EXP, EXP2, LINEAR), made on first use; falls back to
    // the program without fog when the driver refuses the fog variant.
    GLuint ProgramName(DWORD fogMode);
    const std::string& Failure() const { return Why; }
    const std::string& Text() const { return ProgramText; }
    // Frees the programs (the device is going away).
    void ReleaseGl() { OnDeviceGone(); }

protected:
    ~GlPixelShader() override;
    void OnDeviceGone() override;

private:
    const GlApi* Api;
    GLuint Programs[4] = {0, 0, 0, 0};
    bool Tried[4] = {false, false, false, false};
    std::string ProgramText, Why;
};
