// The D3DX matrix functions against hand-computed values (row vectors, left-handed, translation in the fourth
// row), and pixel upload into A8R8G8B8 and DXT5 surfaces.
#include "platform/D3DX.h"
#include "platform/null/NullDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float Tolerance = 1e-5f;

// Compares all sixteen elements and tags each failure with its row and column, so one wrong
// element shows exactly where the matrix differs.
void ExpectMatrix(const D3DXMATRIX& actual, const float (&expected)[4][4])
{
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            EXPECT_NEAR(actual.m[row][column], expected[row][column], Tolerance) << "m[" << row << "][" << column << "]";
}

// A point as a row vector times the matrix, divided by w.
D3DXVECTOR3 TransformPoint(const D3DXMATRIX& m, float x, float y, float z)
{
    // The point is taken as the row vector (x, y, z, 1), so the fourth row adds the translation
    // and the fourth column gives w.
    float out[4];
    for (int c = 0; c < 4; c++)
        out[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
    // For the perspective matrix w equals z, so depth is (z * 100 / 99.9 - 10 / 99.9) / z: at z =
    // 0.1 that is 0, and at z = 100 it is 9990 / 99.9 / 100 = 1. Callers pass only points with a
    // nonzero w.
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

TEST(D3DXMatrix, PerspectiveFovLHForTheRendererProjection)
{
    D3DXMATRIX m;
    const float pi = 3.14159265f;
    // The function hands back its output pointer, so the call can be chained; the test checks that
    // it is &m.
    EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&m, pi / 3, 1.5f, 0.1f, 100.0f), &m);
    // yScale = cot(30 degrees) = sqrt(3); xScale = sqrt(3) / 1.5; z: far / (far - near), -near * far / (far - near).
    const float expected[4][4] = {{1.7320508f / 1.5f, 0, 0, 0},
                                  {0, 1.7320508f, 0, 0},
                                  {0, 0, 100.0f / 99.9f, 1},
                                  {0, 0, -10.0f / 99.9f, 0}};
    ExpectMatrix(m, expected);
    // Near and far planes map to depth 0 and 1, in front of the eye along +z.
    EXPECT_NEAR(TransformPoint(m, 0, 0, 0.1f).z, 0.0f, Tolerance);
    EXPECT_NEAR(TransformPoint(m, 0, 0, 100.0f).z, 1.0f, Tolerance);
}

TEST(D3DXMatrix, OrthoLHForTheShadowPass)
{
    D3DXMATRIX m;
    // A 45 by 45 box from depth 0.1 to 120: x and y scale by 2 / 45, and z maps through (z - 0.1)
    // / 119.9.
    D3DXMatrixOrthoLH(&m, 45.0f, 45.0f, 0.1f, 120.0f);
    const float expected[4][4] = {{2.0f / 45, 0, 0, 0},
                                  {0, 2.0f / 45, 0, 0},
                                  {0, 0, 1.0f / 119.9f, 0},
                                  {0, 0, -0.1f / 119.9f, 1}};
    ExpectMatrix(m, expected);
    // The far corner (22.5, -22.5, 120) lands on (1, -1, 1): 22.5 * 2 / 45 = 1, and (120 - 0.1) /
    // 119.9 = 1.
    D3DXVECTOR3 corner = TransformPoint(m, 22.5f, -22.5f, 120.0f);
    EXPECT_NEAR(corner.x, 1.0f, Tolerance);
    EXPECT_NEAR(corner.y, -1.0f, Tolerance);
    EXPECT_NEAR(corner.z, 1.0f, Tolerance);
}

TEST(D3DXMatrix, LookAtLHPutsTheTargetAheadOnPlusZ)
{
    D3DXMATRIX m;
    D3DXVECTOR3 eye = {0, 0, -5}, at = {0, 0, 0}, up = {0, 1, 0};
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    // The eye at z = -5 looks along +z, so the axes stay put and the view moves the world 5
    // forward in the fourth row.
    const float straight[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}};
    ExpectMatrix(m, straight);

    // Looking straight down from (10, 20, 30) with +z as up: x stays x, world z becomes view y.
    eye = {10, 20, 30};
    at = {10, 0, 30};
    up = {0, 0, 1};
    D3DXMatrixLookAtLH(&m, &eye, &at, &up);
    // The forward axis is (0, -1, 0), right is up x forward = (1, 0, 0), and view up is (0, 0, 1).
    // The fourth row is minus each axis dotted with the eye: -10, -30 and +20.
    const float down[4][4] = {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}, {-10, -30, 20, 1}};
    ExpectMatrix(m, down);
    // The target comes out 20 units straight ahead, the eye's height above it.
    D3DXVECTOR3 target = TransformPoint(m, 10, 0, 30);
    EXPECT_NEAR(target.x, 0, Tolerance);
    EXPECT_NEAR(target.y, 0, Tolerance);
    EXPECT_NEAR(target.z, 20, Tolerance);
    // One step along world +z moves the point one unit up in view space.
    D3DXVECTOR3 north = TransformPoint(m, 10, 20, 31);
    EXPECT_NEAR(north.y, 1, Tolerance);
}

TEST(D3DXMatrix, MultiplyAppliesTheFirstMatrixFirst)
{
    D3DXMATRIX translate, swap, product;
    D3DXMatrixTranslation(&translate, 1, 0, 0);
    // The offset sits in the fourth row, as the row-vector layout needs.
    const float translation[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}};
    ExpectMatrix(translate, translation);
    const float swapXY[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::memcpy(swap.m, swapXY, sizeof swapXY);

    // The product is translate times swap: the origin goes to (1, 0, 0), then to (0, 1, 0). In the
    // reverse order the origin stays put under the swap and then moves to (1, 0, 0).
    D3DXMatrixMultiply(&product, &translate, &swap);  // move along x, then swap x and y
    D3DXVECTOR3 p = TransformPoint(product, 0, 0, 0);
    EXPECT_NEAR(p.x, 0, Tolerance);
    EXPECT_NEAR(p.y, 1, Tolerance);
    D3DXMatrixMultiply(&product, &swap, &translate);
    p = TransformPoint(product, 0, 0, 0);
    EXPECT_NEAR(p.x, 1, Tolerance);
    EXPECT_NEAR(p.y, 0, Tolerance);

    // The output may be an input.
    D3DXMatrixMultiply(&translate, &translate, &translate);
    EXPECT_NEAR(translate.m[3][0], 2, Tolerance);
}

TEST(D3DXMatrix, TransposeSwapsRowsAndColumns)
{
    D3DXMATRIX m, t;
    // Element values r * 4 + c make every position unique: m[3][0] is 12 and m[0][3] is 3, and the
    // in-place transpose at the end swaps them.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            m.m[r][c] = float(r * 4 + c);
    D3DXMatrixTranspose(&t, &m);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(t.m[r][c], m.m[c][r]);
    D3DXMatrixTranspose(&m, &m);
    EXPECT_EQ(m.m[0][3], 12.0f);
    EXPECT_EQ(m.m[3][0], 3.0f);
}

class D3DXUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A 64 by 64 back buffer with a D24X8 depth buffer. The Direct3D object is released once
        // the device exists, and the device is released in TearDown.
        D3DPRESENT_PARAMETERS parameters = {};
        parameters.BackBufferWidth = 64;
        parameters.BackBufferHeight = 64;
        parameters.EnableAutoDepthStencil = 1;
        parameters.AutoDepthStencilFormat = D3DFMT_D24X8;
        Direct3D* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                    &Device),
                  D3D_OK);
        d3d->Release();
    }
    void TearDown() override
    {
        // Device stays null when an assertion in SetUp stopped it early.
        if (Device)
            Device->Release();
    }

    // One managed level with AUTOGENMIPMAP. A failed create is only an EXPECT, so the texture
    // returned can be null.
    GraphicsTexture* MakeTexture(D3DFORMAT format, UINT width, UINT height)
    {
        GraphicsTexture* texture = nullptr;
        EXPECT_EQ(Device->CreateTexture(width, height, 1, D3DUSAGE_AUTOGENMIPMAP, format, D3DPOOL_MANAGED, &texture,
                                        nullptr),
                  D3D_OK);
        return texture;
    }

    NullGraphics Graphics;
    GraphicsDevice* Device = nullptr;
};

TEST_F(D3DXUpload, CopiesArgbPixelsRowByRow)
{
    GraphicsTexture* texture = MakeTexture(D3DFMT_A8R8G8B8, 3, 2);
    GraphicsSurface* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    // The pitch is 12 bytes, three pixels of four bytes. The second row has a different alpha, so
    // a row mix-up would show.
    const DWORD pixels[6] = {0xFF000001, 0xFF000002, 0xFF000003, 0x80000004, 0x80000005, 0x80000006};
    RECT whole = {0, 0, 3, 2};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, pixels, D3DFMT_A8R8G8B8, 12, nullptr, &whole,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(texture->ReadPixels(), std::vector<DWORD>(pixels, pixels + 6));
    EXPECT_EQ(texture->Uploads, 1u);
    // The upload must also reach the device log's record of the texture, found by its Id, and not
    // only the texture's own bits.
    const TextureRecord* record = Graphics.Device()->Log().FindTexture(texture->Id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Pixels(), std::vector<DWORD>(pixels, pixels + 6));
    surface->Release();
    texture->Release();
}

TEST_F(D3DXUpload, RefusesWhatItDoesNotConvert)
{
    GraphicsTexture* texture = MakeTexture(D3DFMT_A8R8G8B8, 4, 4);
    GraphicsSurface* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    DWORD pixels[16] = {};
    // A source rectangle smaller than the surface, a filter other than NONE, and an 8-byte pitch
    // for a four-pixel row each give D3DERR_INVALIDCALL. Uploads stays 0, so nothing was written
    // before the refusal.
    RECT small = {0, 0, 2, 2};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, pixels, D3DFMT_A8R8G8B8, 16, nullptr, &small,
                                        D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, pixels, D3DFMT_A8R8G8B8, 16, nullptr, nullptr,
                                        D3DX_FILTER_LINEAR, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, pixels, D3DFMT_A8R8G8B8, 8, nullptr, nullptr,
                                        D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);  // pitch shorter than a row
    EXPECT_EQ(texture->Uploads, 0u);
    surface->Release();
    texture->Release();

    // A render target cannot be loaded from memory.
    GraphicsTexture* target = nullptr;
    // A render target in the default pool, refused even with a whole-surface load that would
    // succeed on a managed texture.
    ASSERT_EQ(Device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), D3D_OK);
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, pixels, D3DFMT_A8R8G8B8, 16, nullptr, nullptr,
                                        D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    surface->Release();
    target->Release();
}

TEST_F(D3DXUpload, CompressesIntoDxt5Surfaces)
{
    const UINT width = 16, height = 8;
    // Alpha falls by 30 per row (255 down to 45), red and green rise 16 and 8 per column, and blue
    // stays at 128. The colours lie on one line, which DXT end points can reproduce closely.
    std::vector<DWORD> pixels(width * height);
    for (UINT y = 0; y < height; y++)
        for (UINT x = 0; x < width; x++)
            pixels[y * width + x] = D3DCOLOR_ARGB(255 - y * 30, x * 16, x * 8, 128);  // colour along one line
    GraphicsTexture* texture = MakeTexture(D3DFMT_DXT5, width, height);
    // 16 by 8 pixels make 4 by 2 blocks of 4 by 4, at 16 bytes per DXT5 block: 128 bytes.
    EXPECT_EQ(texture->Bits.size(), 4u * 2u * 16u);
    GraphicsSurface* surface = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &surface), D3D_OK);
    RECT whole = {0, 0, LONG(width), LONG(height)};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, pixels.data(), D3DFMT_A8R8G8B8, width * 4, nullptr,
                                        &whole, D3DX_FILTER_NONE, 0),
              D3D_OK);
    std::vector<DWORD> back = texture->ReadPixels();
    ASSERT_EQ(back.size(), pixels.size());
    // The largest difference in any single byte channel over all pixels; the shift walks the four
    // bytes of each DWORD. Up to 12 is allowed for compression loss.
    int worst = 0;
    for (std::size_t i = 0; i < pixels.size(); i++)
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int((pixels[i] >> shift) & 0xFF) - int((back[i] >> shift) & 0xFF)));
    EXPECT_LE(worst, 12);
    surface->Release();
    texture->Release();
}

} // namespace
