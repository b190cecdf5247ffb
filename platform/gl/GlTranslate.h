// Direct3D 9 values turned into their OpenGL counterparts: comparison and blend factors, texture addressing
// and filters, the texture-stage combine of one unit, and the matrices that give Direct3D's conventions on GL.
#pragma once

#include "platform/GraphicsTypes.h"
#include "platform/gl/GlApi.h"

namespace GlTranslate
{
// A depth comparison; GL_LEQUAL for values outside the documented set.
GLenum Compare(DWORD d3dCompare);
// A blend factor; GL_ONE for values outside the supported set.
GLenum BlendFactor(DWORD d3dBlend);
// A texture address mode; GL_REPEAT for values outside the supported set.
GLenum Address(DWORD d3dAddress);
// The minifying filter for the sampler's MIN and MIP filters (a texture with one level never uses a mip
// filter); the magnifying filter for MAG.
GLenum MinFilter(DWORD minFilter, DWORD mipFilter, bool hasMips);
GLenum MagFilter(DWORD magFilter);

// Column-major 4x4 products and conversions. A Direct3D matrix (row vectors, m[row][column]) laid out in
// memory is the column-major OpenGL matrix of the same transform, so it is loaded as it stands.
void Multiply(const float a[16], const float b[16], float out[16]);  // out = a then b (row-vector order)

// The projection loaded into OpenGL for a Direct3D projection: the result turned upside down (the device's
// targets hold the top row first), moved by half a pixel of a targetWidth x targetHeight target so pixel
// centres fall where Direct3D 9 puts them, and with depth 0..1 remapped to OpenGL's -1..1 when
// depthZeroToOne is false (no clip control).
void ProjectionFixup(int targetWidth, int targetHeight, bool depthZeroToOne, float out[16]);

// The same fix-up as four numbers (x offset, y offset, z scale, z bias) for vertex programs:
// x' = x + w * fx, y' = -y + w * fy, z' = z * zs + w * zb.
void ProjectionFixupVector(int targetWidth, int targetHeight, bool depthZeroToOne, float out[4]);

// The OpenGL texture matrix for a stage's Direct3D texture transform with D3DTTFF_COUNT2: Direct3D takes
// two-component coordinates as (u, v, 1, 0), keeps the first two results and divides by nothing; OpenGL takes
// (s, t, 0, 1) and divides by q, so the result keeps q at 1.
void TextureMatrixCount2(const D3DMATRIX& d3d, float out[16]);

// Sets up the texture-environment combine of the active texture unit for one Direct3D stage (colour and
// alpha operations with their two arguments). TEXTURE, DIFFUSE and CURRENT arguments, complements and alpha
// replication; unsupported operations fall back to MODULATE.
void SetupCombine(DWORD colourOp, DWORD colourArg1, DWORD colourArg2, DWORD alphaOp, DWORD alphaArg1,
                  DWORD alphaArg2, DWORD textureFactor);

// ARGB word to four floats 0..1 (red, green, blue, alpha).
void ColourToFloats(D3DCOLOR colour, float out[4]);
}
