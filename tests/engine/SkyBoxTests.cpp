// The sky box on the null recording device: five faces around the camera, the states during and after the
// draw, faces without a texture, and the release of the face textures.
#include "engine/SkyBox.h"

#include "engine/Orientation.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "tests/support/RendererHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Fixture for the sky box tests. Before each test it writes five 4x4 pattern images, sky0.bmp to
// sky4.bmp, that the tests load as face textures. It also places the camera at (5, 6, 7) and gives
// it to the harness's renderer, so every recorded vertex can be checked as an offset from that
// point.
class SkyBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The images are written in SetUp, so each test can load any of the five names without
        // creating files itself.
        for (const char* name : {"sky0.bmp", "sky1.bmp", "sky2.bmp", "sky3.bmp", "sky4.bmp"})
            TestImages::WritePattern(name, 4, 4);
        camera.position.Set(5, 6, 7);
        // The renderer keeps a pointer, not a copy, so a later change to camera.position is seen
        // by the next Draw; the moving-camera test relies on this.
        h.Render->Camera = &camera;
    }

    // Gives the id the recording device holds for a texture, so the texture bound during a
    // recorded draw can be compared with a face's texture.
    UINT IdOf(const Texture* texture) const { return DeviceTextureId(texture); }

    RendererHarness h;
    Orientation camera;
};

TEST_F(SkyBoxTest, FiveFacesAroundTheCameraWithoutDepthTest)
{
    SkyBox sky(nullptr, h.Render);
    for (int face = 0; face < 5; ++face)
        sky.SetFaceTexture(face, ("sky" + std::to_string(face) + ".bmp").c_str());
    // Two non-default states are set before the draw. The checks below show that the sky box draws
    // with clamping in place of MIRROR, ends with WRAP rather than MIRROR, and leaves fog off as
    // it found it.
    h.Render->Device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR);
    h.Render->Device->SetRenderState(D3DRS_FOGENABLE, 0);
    // Clearing here drops the calls made by loading the textures and setting the states, so
    // Draws[i] is face i.
    h.Calls().ClearCalls();
    sky.Draw();
    ASSERT_EQ(h.Calls().DrawCount(), 5);
    // All five faces are drawn inside one BeginScene: each draw records a scene depth of 1, and
    // the device is back at depth 0 after Draw.
    EXPECT_EQ(h.Calls().Count(DeviceCall::BeginScene), 1);
    // Face 0 is the top (y + 1); its fan order and texture coordinates, relative to the camera.
    const float top[4][5] = {{+1, +1, +1, 0, 0}, {-1, +1, +1, 1, 0}, {-1, +1, -1, 1, 1}, {+1, +1, -1, 0, 1}};
    for (int face = 0; face < 5; ++face) {
        SCOPED_TRACE(face);
        const DrawRecord& d = h.Calls().Draws[std::size_t(face)];
        EXPECT_EQ(d.Type, D3DPT_TRIANGLEFAN);
        EXPECT_EQ(d.PrimitiveCount, 2u);
        // 20 bytes is three position floats and two texture floats, matching XYZ|TEX1. VertexFloat
        // reads them at byte offsets 0, 4, 8, 12 and 16.
        EXPECT_EQ(d.Stride, 20u);
        EXPECT_EQ(d.State.Fvf(), D3DFVF_XYZ | D3DFVF_TEX1);
        EXPECT_EQ(d.State.RenderState(D3DRS_ZENABLE), DWORD(D3DZB_FALSE));
        EXPECT_EQ(d.State.SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(d.State.SamplerState(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(d.State.TextureId(0), IdOf(sky.FaceTextures[face]));
        EXPECT_EQ(d.SceneDepth, 1);
        for (UINT v = 0; v < 4; ++v) {
            // Every corner lies on the cube of half-size 1 around the camera; no face at y - 1.
            const float dx = d.VertexFloat(v, 0) - 5, dy = d.VertexFloat(v, 4) - 6, dz = d.VertexFloat(v, 8) - 7;
            // The largest absolute offset being exactly 1 puts each corner on the cube's surface.
            // For example, the top corner (+1, +1, -1) gives max(1, max(1, 1)) = 1.
            EXPECT_FLOAT_EQ(std::max(std::fabs(dx), std::max(std::fabs(dy), std::fabs(dz))), 1.0f);
            if (face == 0) {
                EXPECT_FLOAT_EQ(dx, top[v][0]);
                EXPECT_FLOAT_EQ(dy, top[v][1]);
                EXPECT_FLOAT_EQ(dz, top[v][2]);
                EXPECT_FLOAT_EQ(d.VertexFloat(v, 12), top[v][3]);
                EXPECT_FLOAT_EQ(d.VertexFloat(v, 16), top[v][4]);
            } else {
                // Side faces: the top row of the texture (v = 0) is at the top of the box.
                EXPECT_FLOAT_EQ(dy, d.VertexFloat(v, 16) == 0.0f ? 1.0f : -1.0f);
            }
        }
    }
    // After Draw, the depth test is on and both address modes are WRAP, even though ADDRESSV was
    // MIRROR before. So the sky box sets fixed values afterwards rather than putting back what it
    // found.
    const DeviceStateBlock& s = h.Device()->State();
    EXPECT_EQ(s.RenderState(D3DRS_ZENABLE), DWORD(D3DZB_TRUE));
    EXPECT_EQ(s.SamplerState(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(s.SamplerState(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(s.RenderState(D3DRS_FOGENABLE), 0u);  // fog and blending are the caller's
    EXPECT_EQ(h.Device()->SceneDepth(), 0);
}

TEST_F(SkyBoxTest, MovingTheCameraMovesTheBoxWithIt)
{
    SkyBox sky(nullptr, h.Render);
    sky.SetFaceTexture(0, "sky0.bmp");
    h.Calls().ClearCalls();
    // The first draw uses the camera at (5, 6, 7) from SetUp. The second uses (-40, 2, 300), a
    // move of (-45, -4, +293), which every corner of every face must follow.
    sky.Draw();
    camera.position.Set(-40, 2, 300);
    sky.Draw();
    // Only face 0 has a texture, yet each of the two draws records five faces: ten draws in all.
    ASSERT_EQ(h.Calls().DrawCount(), 10);
    for (int face = 0; face < 5; ++face)
        for (UINT v = 0; v < 4; ++v) {
            const DrawRecord& a = h.Calls().Draws[std::size_t(face)];
            const DrawRecord& b = h.Calls().Draws[std::size_t(face + 5)];
            EXPECT_FLOAT_EQ(b.VertexFloat(v, 0) - a.VertexFloat(v, 0), -45.0f);
            EXPECT_FLOAT_EQ(b.VertexFloat(v, 4) - a.VertexFloat(v, 4), -4.0f);
            EXPECT_FLOAT_EQ(b.VertexFloat(v, 8) - a.VertexFloat(v, 8), 293.0f);
        }
}

TEST_F(SkyBoxTest, FacesWithoutTextureShowTheLastBoundOne)
{
    SkyBox sky(nullptr, h.Render);
    sky.SetFaceTexture(0, "sky0.bmp");
    sky.SetFaceTexture(1, "sky1.bmp");
    h.Calls().ClearCalls();
    // Faces 2 to 4 have no texture, and their draws show face 1's texture still bound, so Draw
    // does not unbind a texture between faces.
    sky.Draw();
    ASSERT_EQ(h.Calls().DrawCount(), 5);
    EXPECT_EQ(h.Calls().Draws[0].State.TextureId(0), IdOf(sky.FaceTextures[0]));
    for (int face = 1; face < 5; ++face)
        EXPECT_EQ(h.Calls().Draws[std::size_t(face)].State.TextureId(0), IdOf(sky.FaceTextures[1])) << face;
}

TEST_F(SkyBoxTest, FaceIndicesNamesAndRelease)
{
    const int count = h.Render->TextureCount;
    {
        SkyBox sky(nullptr, h.Render);
        // Indices -1 and 6 are out of range and register nothing, as the unchanged TextureCount
        // shows.
        sky.SetFaceTexture(-1, "sky0.bmp");
        sky.SetFaceTexture(6, "sky0.bmp");
        EXPECT_EQ(h.Render->TextureCount, count);
        const std::string longName(400, 'k');
        // Index 5 is accepted and stores the name even though only five faces are drawn. The
        // 400-character name is kept as its first 254 characters.
        sky.SetFaceTexture(5, longName.c_str());
        EXPECT_EQ(std::string(sky.FaceNames[5]), longName.substr(0, 254));
        sky.SetFaceTexture(2, "sky2.bmp");
        // The count rises by two over the loads at indices 5, 2 and 3, because index 3's
        // differently cased name gets index 2's texture.
        sky.SetFaceTexture(3, "SKY2.BMP");  // the same registered texture
        EXPECT_EQ(sky.FaceTextures[2], sky.FaceTextures[3]);
        EXPECT_EQ(h.Render->TextureCount, count + 2);
        // The destructor releases the face textures, a shared one once.
    }
    // Leaving the scope destroys the SkyBox, and the renderer's count returns to its starting
    // value.
    EXPECT_EQ(h.Render->TextureCount, count);
}

TEST_F(SkyBoxTest, MissingFaceImageDrawsAsTheDummy)
{
    SkyBox sky(nullptr, h.Render);
    // This image cannot be loaded. The checks below show face 0 is then drawn with the renderer's
    // DummyTexture, and all five faces are still drawn.
    sky.SetFaceTexture(0, "nosuchsky.bmp");
    h.Calls().ClearCalls();
    sky.Draw();
    ASSERT_EQ(h.Calls().DrawCount(), 5);
    EXPECT_EQ(h.Calls().Draws[0].State.TextureId(0), IdOf(h.Render->DummyTexture));
}

} // namespace
