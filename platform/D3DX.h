// The D3DX utility functions the engine uses, as our own code: matrices (row vectors, left-handed, the
// translation in the fourth row), pixel upload with conversion to DXT5, and shader assembly from text.
#pragma once

#include "platform/GraphicsDevice.h"

#include <string>
#include <vector>

using D3DXMATRIX = D3DMATRIX;

struct D3DXVECTOR3 {
    float x, y, z;
};

// Matrices: every function writes *out and returns out; out may be one of the inputs.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out);
// a × b: a point is transformed by a first, then by b (row vectors).
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m);
// Identity with (x, y, z) in the fourth row.
D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z);
// Left-handed view: z = normalise(at - eye), x = normalise(up × z), y = z × x; the fourth row is
// (-x·eye, -y·eye, -z·eye, 1).
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up);
// Left-handed perspective: yScale = cot(fovY / 2), xScale = yScale / aspect; z maps near..far to 0..1.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar);
// Left-handed orthographic projection of a width × height view; z maps near..far to 0..1.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zNear, float zFar);

// A block of bytes handed out by the assembler: the token stream or the error text.
class D3DXBuffer : public DeviceObject {
public:
    explicit D3DXBuffer(std::vector<BYTE> bytes);
    void* GetBufferPointer() { return Bytes.data(); }
    DWORD GetBufferSize() const { return DWORD(Bytes.size()); }

private:
    ~D3DXBuffer() override = default;
    std::vector<BYTE> Bytes;
};
using ID3DXBuffer = D3DXBuffer;

// Preprocessor defines and include handlers are not offered; the parameters exist for the familiar call
// shape and must be null.
struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};
class D3DXInclude;
using ID3DXInclude = D3DXInclude;

// Assembles shader text (length bytes, or up to the first zero byte when that comes first) into the
// token stream of platform/ShaderAssembler.h. On success *shader holds the tokens. Text outside the dialect:
// D3DERR_INVALIDCALL, *shader null, and *errors (when asked for) the error text, e.g.
// "(3): unknown instruction 'lit'". Defines or an include handler: D3DERR_INVALIDCALL.
HRESULT D3DXAssembleShader(const char* text, UINT length, const D3DXMACRO* defines, D3DXInclude* include,
                           DWORD flags, D3DXBuffer** shader, D3DXBuffer** errors);

// Makes the next count calls of D3DXAssembleShader fail as text outside the dialect would (for tests of
// the callers' fall-back); 0 ends it.
void D3DXInjectAssemblerFailures(int count);

// Copies the source rectangle of A8R8G8B8 pixels (srcPitch bytes a row; null: the surface's size from the
// start of the memory) into the whole surface (destRect null or the whole surface), converting to the
// surface's format: A8R8G8B8 and X8R8G8B8 are copied, DXT5 is compressed (platform/Dxt5.h). Only
// D3DX_FILTER_NONE without palettes or colour key is offered, and the source rectangle must have the size of
// the surface. Anything else, a surface that cannot be locked (render targets, the back buffer) or a null
// pointer: D3DERR_INVALIDCALL.
HRESULT D3DXLoadSurfaceFromMemory(GraphicsSurface* destSurface, const void* destPalette, const RECT* destRect,
                                  const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch,
                                  const void* srcPalette, const RECT* srcRect, DWORD filter,
                                  D3DCOLOR colorKey);
