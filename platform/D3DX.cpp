// The D3DX utility functions as our own code: row-vector, left-handed matrices; pixel upload into a texture
// surface with conversion to DXT5; shader assembly into a token buffer.
#include "platform/D3DX.h"

#include "platform/Dxt5.h"
#include "platform/ShaderAssembler.h"

#include <cmath>
#include <cstring>

namespace {

// Pending injected failures, shared by every caller of D3DXAssembleShader: set by
// D3DXInjectAssemblerFailures and lowered by one on each call that reaches the injection check
// while it is above zero.
int AssemblerFailuresLeft = 0;

D3DXVECTOR3 Subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A zero-length vector is returned unchanged rather than divided by zero. A degenerate look-at
// (eye equal to at, or up parallel to the view direction) therefore gives zero axes, not NaNs.
D3DXVECTOR3 Normalise(const D3DXVECTOR3& v)
{
    float length = std::sqrt(Dot(v, v));
    if (length == 0.0f)
        return v;
    return {v.x / length, v.y / length, v.z / length};
}

// Copies size bytes from data into a new D3DXBuffer, which is handed to the caller.
D3DXBuffer* MakeBuffer(const void* data, std::size_t size)
{
    const BYTE* bytes = static_cast<const BYTE*>(data);
    return new D3DXBuffer(std::vector<BYTE>(bytes, bytes + size));
}

} // namespace

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            out->m[row][column] = row == column ? 1.0f : 0.0f;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    // The product is built in a temporary and copied out at the end, so out may be a or b. Writing
    // into out directly would overwrite entries that later rows still read.
    D3DXMATRIX product;
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            product.m[row][column] = a->m[row][0] * b->m[0][column] + a->m[row][1] * b->m[1][column] +
                                     a->m[row][2] * b->m[2][column] + a->m[row][3] * b->m[3][column];
    *out = product;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    // Built in a temporary for the same reason as in D3DXMatrixMultiply: out may be m itself.
    D3DXMATRIX transposed;
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            transposed.m[row][column] = m->m[column][row];
    *out = transposed;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    out->m[3][0] = x;
    out->m[3][1] = y;
    out->m[3][2] = z;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    // Example: eye (0,0,-5), at (0,0,0), up (0,1,0) gives z (0,0,1), x (1,0,0) and y (0,1,0). The
    // fourth row is (0,0,5), so the eye maps to the origin: -5·1 + 5 = 0.
    D3DXVECTOR3 zAxis = Normalise(Subtract(*at, *eye));
    D3DXVECTOR3 xAxis = Normalise(Cross(*up, zAxis));
    // Needs no normalising, since z and x are unit length and perpendicular.
    D3DXVECTOR3 yAxis = Cross(zAxis, xAxis);
    D3DXVECTOR3 e = *eye;
    float m[4][4] = {
        {xAxis.x, yAxis.x, zAxis.x, 0.0f},
        {xAxis.y, yAxis.y, zAxis.y, 0.0f},
        {xAxis.z, yAxis.z, zAxis.z, 0.0f},
        {-Dot(xAxis, e), -Dot(yAxis, e), -Dot(zAxis, e), 1.0f},
    };
    std::memcpy(out->m, m, sizeof m);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar)
{
    // Example: fovY π/2 gives tan(π/4) = 1, so yScale = 1; aspect 4/3 gives xScale = 0.75.
    float yScale = 1.0f / std::tan(fovY / 2.0f);
    float xScale = yScale / aspect;
    std::memset(out->m, 0, sizeof out->m);
    out->m[0][0] = xScale;
    out->m[1][1] = yScale;
    out->m[2][2] = zFar / (zFar - zNear);
    // Copies view z into w for the perspective divide. At z = near, z' = 0; at z = far, z' =
    // far·far/(far-near) - near·far/(far-near) = far, and far / w = 1.
    out->m[2][3] = 1.0f;
    out->m[3][2] = -zNear * zFar / (zFar - zNear);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zNear, float zFar)
{
    D3DXMatrixIdentity(out);
    out->m[0][0] = 2.0f / width;
    out->m[1][1] = 2.0f / height;
    // z' = (z - near)/(far - near). Example: near 1, far 11 maps z = 6 to 0.5.
    out->m[2][2] = 1.0f / (zFar - zNear);
    out->m[3][2] = zNear / (zNear - zFar);
    return out;
}

D3DXBuffer::D3DXBuffer(std::vector<BYTE> bytes) : Bytes(std::move(bytes)) {}

void D3DXInjectAssemblerFailures(int count)
{
    // A negative count is treated as 0.
    AssemblerFailuresLeft = count < 0 ? 0 : count;
}

HRESULT D3DXAssembleShader(const char* text, UINT length, const D3DXMACRO* defines, D3DXInclude* include, DWORD,
                           D3DXBuffer** shader, D3DXBuffer** errors)
{
    // Outputs are nulled first, so every failure path leaves them null.
    if (shader)
        *shader = nullptr;
    if (errors)
        *errors = nullptr;
    std::string error;
    std::vector<DWORD> tokens;
    bool ok = false;
    // The order matters: an injected failure is consumed only by a call that passed the argument
    // checks and would otherwise reach the assembler.
    if (!text || !shader)
        error = "no shader text";
    else if (defines || include)
        error = "defines and include handlers are not supported";
    else if (AssemblerFailuresLeft > 0) {
        AssemblerFailuresLeft--;
        error = "(1): assembly failed (injected)";
    } else
        ok = AssembleShader(text, length, &tokens, &error);
    if (!ok) {
        if (errors)
            *errors = MakeBuffer(error.c_str(), error.size() + 1);
        return D3DERR_INVALIDCALL;
    }
    *shader = MakeBuffer(tokens.data(), tokens.size() * sizeof(DWORD));
    return D3D_OK;
}

HRESULT D3DXLoadSurfaceFromMemory(GraphicsSurface* destSurface, const void* destPalette, const RECT* destRect,
                                  const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch, const void* srcPalette,
                                  const RECT* srcRect, DWORD filter, D3DCOLOR colorKey)
{
    if (!destSurface || !srcMemory || destPalette || srcPalette || colorKey != 0 || filter != D3DX_FILTER_NONE ||
        srcFormat != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& desc = destSurface->Desc;
    UINT width = desc.Width, height = desc.Height;
    if (destRect && (destRect->left != 0 || destRect->top != 0 || destRect->right != LONG(width) ||
                     destRect->bottom != LONG(height)))
        return D3DERR_INVALIDCALL;
    RECT source = {0, 0, LONG(width), LONG(height)};
    if (srcRect)
        source = *srcRect;
    // srcPitch must hold right·4 bytes, because each row is read from byte left·4 up to byte
    // right·4.
    if (source.left < 0 || source.top < 0 || source.right - source.left != LONG(width) ||
        source.bottom - source.top != LONG(height) || srcPitch < UINT(source.right) * 4)
        return D3DERR_INVALIDCALL;
    const BYTE* first = static_cast<const BYTE*>(srcMemory) + std::size_t(source.top) * srcPitch +
                        std::size_t(source.left) * 4;
    D3DLOCKED_RECT locked;
    // The whole surface is locked (null rectangle); a failing lock's result is returned unchanged.
    HRESULT result = destSurface->LockRect(&locked, nullptr, 0);
    if (FAILED(result))
        return result;
    BYTE* dest = static_cast<BYTE*>(locked.pBits);
    // Any other surface format gets width·4 bytes per row copied. Each side advances by its own
    // pitch, since the source and locked pitches can differ.
    if (desc.Format == D3DFMT_DXT5)
        Dxt5::Compress(first, srcPitch, width, height, dest, UINT(locked.Pitch));
    else
        for (UINT row = 0; row < height; row++)
            std::memcpy(dest + std::size_t(row) * locked.Pitch, first + std::size_t(row) * srcPitch,
                        std::size_t(width) * 4);
    // The result is the unlock's own result.
    return destSurface->UnlockRect();
}
