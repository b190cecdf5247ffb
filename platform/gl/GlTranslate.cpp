// Translation of Direct3D 9 state values into OpenGL enums and matrices, and of a texture stage's operation
// and arguments into the texture-environment combine of one OpenGL texture unit.
#include "platform/gl/GlTranslate.h"

#include <cstring>

namespace GlTranslate
{
// Any value outside the eight Direct3D comparisons falls back to GL_LEQUAL, so a bad state still
// yields a valid depth or alpha test.
GLenum Compare(DWORD d3dCompare)
{
    switch (d3dCompare)
    {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    case D3DCMP_ALWAYS: return GL_ALWAYS;
    default: return GL_LEQUAL;
    }
}

// Only the eleven single factors are mapped; anything else becomes GL_ONE.
GLenum BlendFactor(DWORD d3dBlend)
{
    switch (d3dBlend)
    {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// Any address mode other than the four listed here samples as GL_REPEAT.
GLenum Address(DWORD d3dAddress)
{
    switch (d3dAddress)
    {
    case D3DTADDRESS_WRAP: return GL_REPEAT;
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
    }
}

// Anisotropic counts as linear here; the anisotropy amount itself is set elsewhere. Without mips,
// or with mip filter NONE, the mip filter is ignored. Example: LINEAR min, POINT mip, with mips
// gives GL_LINEAR_MIPMAP_NEAREST. Any mip filter other than NONE or POINT gives a *_MIPMAP_LINEAR
// mode.
GLenum MinFilter(DWORD minFilter, DWORD mipFilter, bool hasMips)
{
    const bool linear = minFilter == D3DTEXF_LINEAR || minFilter == D3DTEXF_ANISOTROPIC;
    if (!hasMips || mipFilter == D3DTEXF_NONE)
        return linear ? GL_LINEAR : GL_NEAREST;
    if (mipFilter == D3DTEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

GLenum MagFilter(DWORD magFilter)
{
    return (magFilter == D3DTEXF_LINEAR || magFilter == D3DTEXF_ANISOTROPIC) ? GL_LINEAR : GL_NEAREST;
}

void Multiply(const float a[16], const float b[16], float out[16])
{
    // Row-vector order: v * a * b. In memory a Direct3D matrix is m[row][column] = element row * 4 + column.
    float result[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[row * 4 + k] * b[k * 4 + column];
            result[row * 4 + column] = sum;
        }
    // Copying only after the loop lets out be the same array as a or b without reading
    // half-written elements.
    std::memcpy(out, result, sizeof(result));
}

// Clip-space x and y span 2 units over the target, so 1/width is half a pixel; for a 640-wide
// target fx = 0.0015625. A zero or negative size gives no shift. Without a zero-to-one depth
// range, scale 2 and bias -1 give z' = 2z - w, so Direct3D's [0, w] becomes OpenGL's [-w, w].
void ProjectionFixupVector(int targetWidth, int targetHeight, bool depthZeroToOne, float out[4])
{
    out[0] = targetWidth > 0 ? 1.0f / float(targetWidth) : 0.0f;
    out[1] = targetHeight > 0 ? 1.0f / float(targetHeight) : 0.0f;
    out[2] = depthZeroToOne ? 1.0f : 2.0f;
    out[3] = depthZeroToOne ? 0.0f : -1.0f;
}

// The shifts sit in the fourth column (out[12..14]) so they are multiplied by w and survive the
// perspective divide. The -1 at out[5] flips y to match OpenGL's bottom-up window.
void ProjectionFixup(int targetWidth, int targetHeight, bool depthZeroToOne, float out[16])
{
    float fix[4];
    ProjectionFixupVector(targetWidth, targetHeight, depthZeroToOne, fix);
    // Column-major: x' = x + w fx, y' = -y + w fy, z' = z zs + w zb, w' = w.
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = 1.0f;
    out[5] = -1.0f;
    out[10] = fix[2];
    out[12] = fix[0];
    out[13] = fix[1];
    out[14] = fix[3];
    out[15] = 1.0f;
}

// With two texture coordinates the input is (u, v, 1), so Direct3D's third row acts as the
// translation; everything else is dropped and q stays 1.
void TextureMatrixCount2(const D3DMATRIX& d3d, float out[16])
{
    const float (*m)[4] = d3d.m;
    std::memset(out, 0, 16 * sizeof(float));
    // Column-major out[column * 4 + row]; s' = u m00 + v m10 + m20, t' = u m01 + v m11 + m21, q' = 1.
    out[0] = m[0][0];
    out[4] = m[1][0];
    out[12] = m[2][0];
    out[1] = m[0][1];
    out[5] = m[1][1];
    out[13] = m[2][1];
    out[15] = 1.0f;
}

// D3DCOLOR packs A in the top byte and then R, G, B; the output is reordered to R, G, B, A.
// Example: 0x80FF0000 gives (1, 0, 0, 128/255).
void ColourToFloats(D3DCOLOR colour, float out[4])
{
    out[0] = float((colour >> 16) & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float(colour & 0xFF) / 255.0f;
    out[3] = float((colour >> 24) & 0xFF) / 255.0f;
}

namespace
{
// Operations by their documented numbers beyond the ones named in GraphicsTypes.h.
constexpr DWORD OpAddSigned2x = 9;
constexpr DWORD OpBlendDiffuseAlpha = 12;
constexpr DWORD OpBlendTextureAlpha = 13;
constexpr DWORD OpBlendFactorAlpha = 14;
constexpr DWORD OpBlendCurrentAlpha = 16;

// The mask strips the COMPLEMENT and ALPHAREPLICATE modifier bits, which the operand helpers read
// instead. On the first texture unit GL_PREVIOUS is the fragment's primary colour, matching
// CURRENT on Direct3D's first stage.
GLenum Source(DWORD arg)
{
    switch (arg & D3DTA_SELECTMASK)
    {
    case D3DTA_DIFFUSE: return GL_PRIMARY_COLOR;
    case D3DTA_TEXTURE: return GL_TEXTURE;
    case D3DTA_TFACTOR: return GL_CONSTANT;
    case D3DTA_SPECULAR: return GL_PRIMARY_COLOR;  // the secondary colour is added after the stages
    case D3DTA_CURRENT:
    default: return GL_PREVIOUS;
    }
}

// ALPHAREPLICATE feeds the argument's alpha into all three colour channels; COMPLEMENT turns
// either choice into one minus it.
GLenum ColourOperand(DWORD arg)
{
    const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    if (arg & D3DTA_ALPHAREPLICATE)
        return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// ALPHAREPLICATE changes nothing for an alpha argument, so only COMPLEMENT is read.
GLenum AlphaOperand(DWORD arg)
{
    return (arg & D3DTA_COMPLEMENT) ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
}

// One half (colour or alpha) of a stage. rgb selects the colour names of the environment.
void SetupHalf(bool rgb, DWORD op, DWORD arg1, DWORD arg2)
{
    const GLenum combine = rgb ? GL_COMBINE_RGB : GL_COMBINE_ALPHA;
    const GLenum src[3] = {GLenum(rgb ? GL_SOURCE0_RGB : GL_SOURCE0_ALPHA), GLenum(rgb ? GL_SOURCE1_RGB : GL_SOURCE1_ALPHA),
                           GLenum(rgb ? GL_SOURCE2_RGB : GL_SOURCE2_ALPHA)};
    const GLenum operand[3] = {GLenum(rgb ? GL_OPERAND0_RGB : GL_OPERAND0_ALPHA),
                               GLenum(rgb ? GL_OPERAND1_RGB : GL_OPERAND1_ALPHA),
                               GLenum(rgb ? GL_OPERAND2_RGB : GL_OPERAND2_ALPHA)};
    const GLenum scaleName = rgb ? GL_RGB_SCALE : GL_ALPHA_SCALE;
    auto operandOf = [rgb](DWORD arg) { return rgb ? ColourOperand(arg) : AlphaOperand(arg); };
    auto set = [&](int i, DWORD arg) {
        glTexEnvi(GL_TEXTURE_ENV, src[i], GLint(Source(arg)));
        glTexEnvi(GL_TEXTURE_ENV, operand[i], GLint(operandOf(arg)));
    };
    auto setAlphaOf = [&](int i, GLenum source) {
        glTexEnvi(GL_TEXTURE_ENV, src[i], GLint(source));
        glTexEnvi(GL_TEXTURE_ENV, operand[i], GL_SRC_ALPHA);
    };

    // The scale is written on every call, so a unit left at 4x by an earlier stage returns to 1
    // unless this operation asks otherwise.
    GLint scale = 1;
    switch (op)
    {
    case D3DTOP_DISABLE:
        // A disabled alpha half passes the alpha of the stage before on.
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        set(0, D3DTA_CURRENT);
        break;
    case D3DTOP_SELECTARG1:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        set(0, arg1);
        break;
    case D3DTOP_SELECTARG2:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_REPLACE);
        set(0, arg2);
        break;
    // The environment only accepts scales of 1, 2 or 4, which covers both modulate variants.
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
        scale = op == D3DTOP_MODULATE2X ? 2 : 4;
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
        set(0, arg1);
        set(1, arg2);
        break;
    case D3DTOP_ADD:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_ADD);
        set(0, arg1);
        set(1, arg2);
        break;
    // GL_ADD_SIGNED computes arg1 + arg2 - 0.5. The 2x variant doubles that result through the
    // scale.
    case D3DTOP_ADDSIGNED:
    case OpAddSigned2x:
        scale = op == OpAddSigned2x ? 2 : 1;
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_ADD_SIGNED);
        set(0, arg1);
        set(1, arg2);
        break;
    // GL_SUBTRACT computes source 0 minus source 1, which is arg1 - arg2 as Direct3D defines it.
    case D3DTOP_SUBTRACT:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_SUBTRACT);
        set(0, arg1);
        set(1, arg2);
        break;
    case OpBlendDiffuseAlpha:
    case OpBlendTextureAlpha:
    case OpBlendFactorAlpha:
    case OpBlendCurrentAlpha:
        // GL_INTERPOLATE gives s0*s2 + s1*(1 - s2). With s2 set to the chosen alpha, this is
        // arg1*alpha + arg2*(1 - alpha).
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_INTERPOLATE);
        set(0, arg1);
        set(1, arg2);
        setAlphaOf(2, op == OpBlendDiffuseAlpha   ? GL_PRIMARY_COLOR
                      : op == OpBlendTextureAlpha ? GL_TEXTURE
                      : op == OpBlendFactorAlpha  ? GL_CONSTANT
                                                  : GL_PREVIOUS);
        break;
    // Any operation not handled above is treated as a plain modulate of the two arguments.
    case D3DTOP_MODULATE:
    default:
        glTexEnvi(GL_TEXTURE_ENV, combine, GL_MODULATE);
        set(0, arg1);
        set(1, arg2);
        break;
    }
    glTexEnvi(GL_TEXTURE_ENV, scaleName, scale);
}
}

// This acts on whichever texture unit is active, so the caller selects the unit first. The factor
// is loaded into the environment colour because TFACTOR arguments read GL_CONSTANT. Each half then
// sets its own combine mode, sources, operands and scale, leaving nothing from an earlier stage in
// force.
void SetupCombine(DWORD colourOp, DWORD colourArg1, DWORD colourArg2, DWORD alphaOp, DWORD alphaArg1,
                  DWORD alphaArg2, DWORD textureFactor)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    float factor[4];
    ColourToFloats(textureFactor, factor);
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
    SetupHalf(true, colourOp, colourArg1, colourArg2);
    SetupHalf(false, alphaOp, alphaArg1, alphaArg2);
}
}
