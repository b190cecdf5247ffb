// Fuzz target of the terrain block: Ground::Load from the bytes, the height, normal and ray queries and the
// light painting over the grid, one frame of chunks, grass and projected shadows, and Ground::Save, which must
// give back exactly the bytes Load read.
#include "tests/fuzz/FuzzTargets.h"

#include "engine/Ground.h"
#include "engine/Level.h"
#include "engine/Orientation.h"
#include "engine/Renderer.h"
#include "engine/SceneObject.h"
#include "game/MyEngine.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The ground of the level with its shadow switch as the input's options say.
class OptionGround : public Ground {
public:
    OptionGround(::Level* level, bool shadows) : Ground(level), Shadows(shadows) {}
    bool ShadowsOn() const override { return Shadows; }
    bool Shadows;
};

// A level that holds one object with a model in its middle, so that the shadow pass has something to draw.
::Level& ShadowLevel(MyEngine& app)
{
    static ::Level* level = nullptr;
    if (level == nullptr) {
        level = new ::Level(&app);
        SceneObject* object = level->CreateObject(0);
        object->SetModel("cannonball.3do", 4.0f);
        object->Placement.position.Set(16.0f, 3.0f, 16.0f);
        level->AddObject(object);
    }
    return *level;
}

void Query(Ground& ground)
{
    const float n = float(ground.Width);
    const float points[][2] = {{0.0f, 0.0f},     {0.5f, 0.25f},       {n * 0.5f, n * 0.5f},  {n - 1.0f, 3.0f},
                               {n - 1.001f, n - 1.001f}, {-0.001f, 4.0f}, {7.3f, n - 0.5f}, {n * 0.3f, n * 0.7f}};
    for (const auto& p : points) {
        const float height = ground.HeightAt(p[0], p[1]);
        // Heights are bytes of tenths: between two samples the surface stays within 0..25.5 (and rounding).
        Fuzz::Check(height == -1.0f || (height >= -0.001f && height <= 25.501f), "a ground height outside 0..25.5");
        Vector normal;
        Fuzz::Check(ground.NormalAt(p[0], p[1], &normal) == (height != -1.0f),
                    "the normal query and the height query disagree about the grid");
    }
    Vector hit;
    const Vector origins[] = {Vector(n * 0.5f, 40.0f, n * 0.5f), Vector(1.5f, 30.0f, 1.5f), Vector(-5.0f, 20.0f, 3.0f)};
    const Vector directions[] = {Vector(0.0f, -1.0f, 0.0f), Vector(1.0f, -0.5f, 1.0f), Vector(0.3f, 1.0f, 0.0f)};
    for (const Vector& origin : origins)
        for (const Vector& direction : directions)
            if (ground.TraceRay(origin, direction, &hit))
                Fuzz::Check(ground.HeightAt(hit.x, hit.z) != -1.0f, "a ray hit the ground outside the grid");
    ground.AddLight(Vector(n * 0.5f, 5.0f, n * 0.5f), 6.0f, 0xFFFFFFFFu);
    ground.AddLight(Vector(1.0f, 1.0f, n - 2.0f), 40.0f, 0xFF2080FFu);
    ground.AddLight(Vector(-3.0f, 1.0f, -3.0f), 4.5f, 0xFFFF0000u);
}

void Frame(MyEngine& app, Ground& ground, std::uint8_t options)
{
    Orientation* camera = app.Renderer->Camera;
    const Orientation saved = *camera;
    camera->Reset();
    const float n = float(ground.Width);
    if (options & 2) {
        camera->position.Set(n - 2.0f, 12.0f, n - 2.0f);
        camera->Yaw(45.0f);
    } else {
        camera->position.Set(n * 0.5f, 10.0f, 2.0f);
        camera->Pitch(20.0f);
    }
    app.Renderer->ApplyCamera();
    ground.Render();
    ground.RenderGrass();
    *camera = saved;
    app.Renderer->ApplyCamera();
}

} // namespace

namespace FuzzTargets {

// Input: the terrain block; the first byte after the block holds options for the frame (1 projected shadows,
// 2 the camera in a corner, 4 no frame).
int FuzzTerrain(const std::uint8_t* data, std::size_t size)
{
    MyEngine& app = Fuzz::App();
    if (size == 0)
        return 0;
    Fuzz::Bytes bytes(data, data + size);
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr)
        return 0;
    Fuzz::RegistryMark mark(app.Renderer);
    ::Level& level = ShadowLevel(app);
    OptionGround* ground = new OptionGround(&level, false);
    const bool loaded = ground->Load(file);
    const long consumed = std::ftell(file);
    std::fclose(file);
    if (loaded) {
        Fuzz::Check(consumed > 0 && std::size_t(consumed) <= size, "the block read is not within the input");
        const std::uint8_t frameOptions = std::size_t(consumed) < size ? data[consumed] : 0;
        ground->Shadows = (frameOptions & 1) != 0;
        Query(*ground);
        if ((frameOptions & 4) == 0)
            Frame(app, *ground, frameOptions);

        char* written = nullptr;
        std::size_t writtenSize = 0;
        std::FILE* out = open_memstream(&written, &writtenSize);
        const bool saved = out != nullptr && ground->Save(out);
        if (out != nullptr)
            std::fclose(out);
        Fuzz::Check(saved, "a loaded ground does not save");
        Fuzz::Check(saved && writtenSize == std::size_t(consumed) && std::memcmp(written, data, writtenSize) == 0,
                    "Ground::Save does not write back the block Load read");
        std::free(written);
    }
    ground->Release();
    delete ground;
    mark.Trim(true);
    return 0;
}

} // namespace FuzzTargets
