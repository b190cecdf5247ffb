// The model drawn on the OpenGL backend (a real X display: scripts/test runs it under xvfb-run): a skinned,
// textured model posed by a clip and lit by a point light is read back, and its pixels must be covered
// exactly where the null recorder's copy of the same draw puts its triangles.
#include "engine/Model.h"
#include "engine/ModelInstance.h"
#include "engine/Orientation.h"
#include "engine/Renderer.h"
#include "platform/D3DX.h"
#include "platform/SystemClock.h"
#include "platform/gl/GlDevice.h"
#include "platform/gl/GlDirect3D.h"
#include "platform/sdl/SdlWindow.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/RendererHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const int kWidth = 160;
const int kHeight = 120;
const D3DCOLOR kClear = 0xFF0000FFu;

long Procedure(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
WindowSystem* windowsInUse = nullptr;

long Procedure(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return windowsInUse->DefWindowProc(window, message, wParam, lParam);
}

// TwoBones with front faces towards a camera on -z (clockwise as seen from there), a green texture, and
// normals that face the camera.
ModelWriter LitModel()
{
    ModelWriter source = ModelFixtures::TwoBones();
    for (ModelWriterFace& face : source.Faces)
        std::swap(face.Vertices[1], face.Vertices[2]);
    source.MaterialSets[0] = ModelWriter::PlainMaterialSet("green", "green.bmp");
    return source;
}

// The test scene: camera at (0, 0, -4) looking along +z, a white point light at (0, 0, -3), the model
// centred before the camera and posed 60 ms into its "Wave" clip (the arm moved one unit right).
void DrawScene(Renderer& r, ModelInstance& instance)
{
    r.Camera->Reset();
    r.Camera->position.Set(0, 0, -4);
    r.ApplyCamera();
    IDirect3DDevice9* device = r.Device;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    device->BeginScene();
    device->SetRenderState(D3DRS_LIGHTING, 1);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Position = {0, 0, -3};
    light.Range = 100;
    light.Attenuation0 = 1;
    device->SetLight(0, &light);
    device->LightEnable(0, 1);
    SystemClock::UseFake(5000);
    instance.PlayAnimation("wave", false);
    SystemClock::SetFake(5060);
    Orientation placement;
    placement.position.Set(-1, -1, 0);
    instance.Draw(placement);
    SystemClock::UseReal();
    device->EndScene();
}

struct ScreenTriangle {
    float x[3], y[3];
};

// Signed distance of (px, py) from the edge a->b, positive on the triangle's inner side for winding sign s.
float EdgeDistance(float ax, float ay, float bx, float by, float px, float py, float s)
{
    float ex = bx - ax, ey = by - ay;
    float length = std::sqrt(ex * ex + ey * ey);
    if (length == 0)
        return -1e9f;
    return s * (ex * (py - ay) - ey * (px - ax)) / length;
}

// The smallest distance of the point inside the triangle from its edges (negative when outside).
float Inside(const ScreenTriangle& t, float px, float py)
{
    float area = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
    float s = area > 0 ? 1.0f : -1.0f;
    float d = 1e9f;
    for (int k = 0; k < 3; ++k)
        d = std::min(d, EdgeDistance(t.x[k], t.y[k], t.x[(k + 1) % 3], t.y[(k + 1) % 3], px, py, s));
    return d;
}

TEST(ModelOnGl, SkinnedTexturedLitModelCoversThePixelsTheRecorderPredicts)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0')
        GTEST_SKIP() << "DISPLAY is unset: the OpenGL test needs an X display (scripts/test runs it under "
                        "xvfb-run)";

    // The null recorder's view of the draw: world positions, indices, view and projection.
    RendererHarness::Options options;
    options.Width = kWidth;
    options.Height = kHeight;
    RendererHarness h(options);
    ASSERT_TRUE(h.InitResult);
    std::vector<std::uint32_t> green(4 * 4, 0xFF00FF00u);
    ASSERT_TRUE(ImageFiles::WriteFile("textures/green.bmp", ImageFiles::Bmp24(4, 4, green)));
    ModelFixtures::WriteObject(LitModel(), "lit.3do");
    std::unique_ptr<ModelInstance> recorded(h.Render->GetModel("lit.3do", 1.0f));
    ASSERT_NE(recorded, nullptr);
    h.Calls().KeepVertices = true;
    h.Calls().ClearCalls();
    DrawScene(*h.Render, *recorded);
    ASSERT_EQ(h.Calls().DrawCount(), 1);
    const DrawRecord draw = *h.Calls().LastDraw();
    D3DMATRIX viewProjection;
    D3DXMatrixMultiply(&viewProjection, &draw.State.Transform(D3DTS_VIEW),
                       &draw.State.Transform(D3DTS_PROJECTION));
    ASSERT_EQ(draw.Indices.size(), 9u);
    std::vector<ScreenTriangle> triangles(3);
    for (std::size_t i = 0; i < draw.Indices.size(); ++i) {
        UINT v = draw.Indices[i];
        float p[4] = {draw.VertexFloat(v, 0), draw.VertexFloat(v, 4), draw.VertexFloat(v, 8), 1};
        float clip[4];
        for (int c = 0; c < 4; ++c)
            clip[c] = p[0] * viewProjection.m[0][c] + p[1] * viewProjection.m[1][c] +
                      p[2] * viewProjection.m[2][c] + p[3] * viewProjection.m[3][c];
        triangles[i / 3].x[i % 3] = (clip[0] / clip[3] + 1) * 0.5f * kWidth;
        triangles[i / 3].y[i % 3] = (1 - clip[1] / clip[3]) * 0.5f * kHeight;
    }
    // The arm's vertex 3 sits at world (1, 1, 0) after the clip moved it: right of the screen centre.
    EXPECT_FLOAT_EQ(draw.VertexFloat(3, 0), 1.0f);

    // The same scene on OpenGL.
    SdlWindow windows;
    windows.SetMessageBoxesToStderr(true);
    windowsInUse = &windows;
    ASSERT_TRUE(windows.VideoReady());
    ASSERT_TRUE(windows.RegisterClass({"Ondrel Engine Class", &Procedure}));
    WindowHandle window = windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    windows.ShowWindow(window);
    InstallGlDirect3D();
    std::vector<DWORD> pixels;
    UINT width = 0, height = 0;
    {
        Renderer gl;
        gl.Width = kWidth;
        gl.Height = kHeight;
        ASSERT_TRUE(gl.Init(static_cast<HWND>(windows.Handle()), nullptr));
        std::unique_ptr<ModelInstance> drawn(gl.GetModel("lit.3do", 1.0f));
        ASSERT_NE(drawn, nullptr);
        DrawScene(gl, *drawn);
        GlDevice* device = dynamic_cast<GlDevice*>(gl.Device);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->ReadSurface(gl.BackBuffer, &pixels, &width, &height));
        drawn.reset();
        gl.Release();
    }
    InstallDirect3D(nullptr);
    windows.DestroyWindow(window);
    windowsInUse = nullptr;
    // The picture stays in the test's folder as model-gl.ppm for a look when this fails.
    if (std::FILE* file = std::fopen("model-gl.ppm", "wb")) {
        std::fprintf(file, "P6 %u %u 255\n", width, height);
        for (DWORD p : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, file);
        }
        std::fclose(file);
    }
    ASSERT_EQ(width, static_cast<UINT>(kWidth));
    ASSERT_EQ(height, static_cast<UINT>(kHeight));

    // Pixels well inside a triangle are textured and lit; pixels well away from every triangle keep the
    // clear colour. Pixels within 1.5 of an edge may go either way.
    int inside = 0, outside = 0, wrongInside = 0, wrongOutside = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float best = -1e9f;
            for (const ScreenTriangle& t : triangles)
                best = std::max(best, Inside(t, static_cast<float>(x), static_cast<float>(y)));
            DWORD pixel = pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
            int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            if (best >= 1.5f) {
                ++inside;
                if (!(g > 60 && r < 40 && b < 40)) {
                    if (wrongInside < 10)
                        ADD_FAILURE() << "at " << x << "," << y << " pixel " << std::hex << pixel;
                    ++wrongInside;
                }
            } else if (best <= -1.5f) {
                ++outside;
                if ((pixel & 0xFFFFFF) != (kClear & 0xFFFFFF))
                    ++wrongOutside;
            }
        }
    }
    // The point light sits before the model's centre: the middle is lit more brightly than its corners.
    int brightest = 0, darkest = 255;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            DWORD pixel = pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
            if ((pixel & 0xFFFFFF) == (kClear & 0xFFFFFF))
                continue;
            int g = (pixel >> 8) & 0xFF;
            brightest = std::max(brightest, g);
            darkest = std::min(darkest, g);
        }
    EXPECT_GT(brightest - darkest, 10);
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 5000);
    EXPECT_EQ(wrongInside, 0);
    EXPECT_EQ(wrongOutside, 0);
}

} // namespace
