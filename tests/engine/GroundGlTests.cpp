// The ground drawn by the whole engine on the OpenGL device: a generated 513 x 513 terrain with grass and a
// projected shadow, read back from the back buffer. Needs an X display (scripts/test runs under xvfb-run).
#include "engine/Engine.h"
#include "engine/Ground.h"
#include "engine/Level.h"
#include "engine/Renderer.h"
#include "engine/SceneObject.h"
#include "platform/SystemClock.h"
#include "platform/gl/GlDevice.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/ModelFixtures.h"
#include "tests/support/PictureShade.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TerrainBlock.h"
#include "tools/DataBuilder.h"
#include "tools/DataManifest.h"
#include "tools/ModelWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class ShadowedGround : public Ground {
public:
    using Ground::Ground;
    bool ShadowsOn() const override { return true; }
};

constexpr DWORD ClearColour = 0xFF0000FFu;  // pure blue: no ground texel has it

// Rolling hills of 1 to 3 units, a grass-green colour map and grass everywhere.
TerrainBlock Hills()
{
    TerrainBlock block;
    block.N = 513;
    block.M = 512;
    block.Heights.resize(513 * 513);
    block.Alpha.assign(513 * 513, 200);
    for (int z = 0; z < 513; ++z)
        for (int x = 0; x < 513; ++x)
            block.Heights[std::size_t(x + z * 513)] =
                std::uint8_t(20.0 + 10.0 * std::sin(x * 0.05) * std::cos(z * 0.07));
    block.ColourMap.resize(512 * 512 * 4);
    for (std::size_t k = 0; k < 512 * 512; ++k) {
        block.ColourMap[k * 4 + 0] = 40;   // blue
        block.ColourMap[k * 4 + 1] = 150;  // green
        block.ColourMap[k * 4 + 2] = 70;   // red
    }
    return block;
}

// A flat square of side 6 seen from both sides: its shadow is a dark patch whatever the light's side.
ModelWriter Plate()
{
    ModelWriter model;
    model.MaterialSets.push_back(ModelWriter::PlainMaterialSet("plain"));
    ModelWriterBone root;
    root.Name = "Root";
    model.Bones.push_back(root);
    const float corners[4][2] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}};
    for (const auto& c : corners) {
        ModelWriterVertex vertex = ModelWriter::MakeVertex(c[0], 0, c[1], 0, 0);
        ModelWriter::SetInfluence(vertex, 0, 0, 100, c[0], 0, c[1]);
        model.Vertices.push_back(vertex);
    }
    const int faces[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
    for (const auto& f : faces)
        model.Faces.push_back(ModelFixtures::Face(f[0], f[1], f[2]));
    return model;
}

struct Picture {
    std::vector<DWORD> Pixels;
    UINT Width = 0;
    UINT Height = 0;
};

// Over the lower half of the picture: pixels that are not the clear colour, green ones; and the mean green of
// the bottom eighth.
struct Counts {
    int Total = 0;
    int Ground = 0;
    int Green = 0;
    double BottomGreen = 0.0;
};

Counts Count(const Picture& picture)
{
    Counts counts;
    double bottom = 0.0;
    int bottomCount = 0;
    for (UINT y = picture.Height / 2; y < picture.Height; ++y) {
        for (UINT x = 0; x < picture.Width; ++x) {
            const DWORD c = picture.Pixels[std::size_t(y) * picture.Width + x] & 0xFFFFFFu;
            const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
            ++counts.Total;
            counts.Ground += c != (ClearColour & 0xFFFFFFu) ? 1 : 0;
            counts.Green += (g > r && g > b) ? 1 : 0;
            if (y >= picture.Height * 7 / 8) {
                bottom += g;
                ++bottomCount;
            }
        }
    }
    counts.BottomGreen = bottomCount > 0 ? bottom / bottomCount : 0.0;
    return counts;
}

} // namespace

TEST(GroundOnGl, HillsWithGrassAndShadowFillTheLowerHalfWithGroundColour)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        GTEST_SKIP() << "no X display: the OpenGL ground test runs under xvfb-run (scripts/test)";
    ScratchFolder folder;
    ::mkdir("objects", 0755);
    Plate().Save("objects/plate.3do");
    ImageFiles::WriteFile("TEXTURES/ground02.bmp",
                          ImageFiles::Bmp24(16, 16, std::vector<std::uint32_t>(256, 0xFFE0E0E0u)));
    ImageFiles::WriteFile("TEXTURES/gras.bmp",
                          ImageFiles::Bmp24(16, 16, std::vector<std::uint32_t>(256, 0xFF30A020u)));
    // Shadow casters draw with the renderer's dummy texture: the one the data builder makes for the game (into
    // TEXTURES/, the folder the pictures above are in too).
    const DataEntry* dummy = DataManifest::Find("dummy.bmp", DataKind::Texture);
    ASSERT_NE(dummy, nullptr);
    std::string reason;
    ASSERT_TRUE(DataBuilder::BuildEntry(".", *dummy, &reason)) << reason;
    FakeClock clock(1000);
    {
        auto engine = std::make_unique<Engine>();
        if (!engine->Init())
            GTEST_SKIP() << "the engine could not start on the OpenGL device";
        auto* gl = dynamic_cast<GlDevice*>(engine->Renderer->Device);
        ASSERT_NE(gl, nullptr);
        auto level = std::make_unique<Level>(engine.get());
        ShadowedGround ground(level.get());
        std::FILE* file = TerrainFile(Hills().Bytes());
        ASSERT_TRUE(ground.Load(file));
        std::fclose(file);

        // A caster just ahead of the camera, and the camera 15 units up looking 25 degrees down along +z.
        auto* caster = new SceneObject(engine.get());
        level->Adopt(caster);
        ASSERT_NE(caster->SetModel("plate.3do", 1.0f), nullptr);
        caster->Placement.position.Set(256.0f, ground.HeightAt(256.0f, 250.0f) + 2.0f, 250.0f);
        caster->Visible = true;
        level->AddObject(caster);
        Orientation* camera = engine->Renderer->Camera;
        const float pitch = 25.0f * 3.14159f / 180.0f;
        camera->Reset();
        camera->position.Set(256.0f, 15.0f, 230.0f);
        camera->forward.Set(0.0f, -std::sin(pitch), std::cos(pitch));
        camera->up.Set(0.0f, std::cos(pitch), std::sin(pitch));
        camera->right.Set(1.0f, 0.0f, 0.0f);
        engine->Renderer->ApplyCamera();

        IDirect3DDevice9* device = engine->Renderer->Device;
        auto frame = [&](bool grass) {
            device->BeginScene();
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, ClearColour, 1.0f, 0);
            ground.Render();
            if (grass)
                ground.RenderGrass();
            device->EndScene();
            Picture picture;
            EXPECT_TRUE(gl->ReadSurface(engine->Renderer->BackBuffer, &picture.Pixels, &picture.Width,
                                        &picture.Height));
            return picture;
        };

        // The ground with the plate's shadow: ground colour below the horizon, and a patch at about half the
        // ground's brightness where the plate, hidden, leaves the ground as it is.
        const Picture plain = frame(false);
        ASSERT_EQ(plain.Pixels.size(), std::size_t(plain.Width) * plain.Height);
        const Counts ground1 = Count(plain);
        EXPECT_GT(ground1.Ground, ground1.Total * 95 / 100) << ground1.Ground << " of " << ground1.Total;
        EXPECT_GT(ground1.Green, ground1.Total * 80 / 100) << ground1.Green << " of " << ground1.Total;
        caster->Visible = false;
        const Picture unshaded = frame(false);
        caster->Visible = true;
        const PictureShade::Darkening shade =
            PictureShade::LowerHalf(unshaded.Pixels, plain.Pixels, plain.Width, plain.Height);
        EXPECT_GT(shade.Darker, 1000) << "no shadow under the plate";
        EXPECT_LT(shade.Darker, ground1.Total / 10);
        EXPECT_GT(shade.MedianRatio, 0.35) << "a soft shadow, not a black one";
        EXPECT_LT(shade.MedianRatio, 0.7) << "a shadow that shows";

        // With grass (from the second frame on the vertex alpha is the alpha grid's): greener near the camera.
        const Picture grassy = frame(true);
        const Counts ground2 = Count(grassy);
        EXPECT_GT(ground2.Ground, ground2.Total * 95 / 100);
        EXPECT_GT(ground2.Green, ground2.Total * 80 / 100);
        EXPECT_GT(ground2.BottomGreen, ground1.BottomGreen + 10.0) << "no grass drawn over the near ground";
        ground.Release();
    }
}
