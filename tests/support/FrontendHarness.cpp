// Test helpers for the front-end screens and dialogs: the stepping window, the input script and the fixture.
#include "tests/support/FrontendHarness.h"

#include "engine/Font.h"
#include "engine/Language.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "game/SaveGame.h"
#include "platform/SystemClock.h"
#include "platform/SystemInfo.h"
#include "tests/support/DataSet.h"
#include "tests/support/RendererHarness.h"
#include "world/Player.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

void WriteBytes(const char* name, const std::vector<std::uint8_t>& bytes)
{
    // trunc drops any earlier content, so the file holds exactly these bytes.
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

void SteppingWindow::PumpEvents()
{
    // Every pump moves the fake clock on by Step ms before events are handled, so each frame a
    // screen runs sees time pass.
    if (Step != 0)
        SystemClock::AdvanceFake(Step);
    NullWindow::PumpEvents();
}

Script& Script::Idle(int frames)
{
    for (int i = 0; i < frames; ++i)
        NextFrame();
    return *this;
}

Script& Script::Point(float x, float y)
{
    NextFrame();
    // Coordinates from 0 to 1 are scaled to whole units of 250. The mouse moves by the difference
    // from the last point, with y negated: from (0, 0), Point(0.5, 0.2) moves by (125, -50).
    const int tx = static_cast<int>(std::lround(x * 250.0f));
    const int ty = static_cast<int>(std::lround(y * 250.0f));
    in.Move(tx - px, -(ty - py));
    px = tx;
    py = ty;
    return *this;
}

Script& Script::Click(float x, float y, int button)
{
    // A press of the same button from the previous call is still held at this point, so it gets
    // one frame of its own to be let go.
    if (pendingButton == button)
        NextFrame();  // released in a frame of its own, or the press would not count
    Point(x, y);
    in.ButtonDown(button);
    pendingButton = button;
    return *this;
}

Script& Script::Keys(int key, int second)
{
    // If either key is still held from the previous call, one frame first lets it go. Then a new
    // frame presses the keys, and the next NextFrame releases them.
    for (int pending : pendingKeys)
        if (pending >= 0 && (pending == key || pending == second))
            NextFrame();
    NextFrame();
    in.KeyDown(key);
    pendingKeys[0] = key;
    if (second >= 0) {
        in.KeyDown(second);
        pendingKeys[1] = second;
    }
    return *this;
}

void Script::NextFrame()
{
    // Releases go into the newly started frame, so each press made by Click or Keys lasts exactly
    // one frame.
    in.Frame();
    if (pendingButton >= 0)
        in.ButtonUp(pendingButton);
    for (int& key : pendingKeys) {
        if (key >= 0)
            in.KeyUp(key);
        key = -1;
    }
    pendingButton = -1;
}

void WriteSaveFile(int slot, int level, int mission, int experience)
{
    // A slot with fixed date and progress fields plus the given level, mission and experience. The
    // test fails when the write fails.
    SaveSlot record(nullptr, slot);
    record.InUse = true;
    record.Record = SaveGame{2031, 14, 7, 18, 5, 9, level, {1, 1, 1, 1, 1, 1, 0, 0, 0, 0}, mission, 0, experience};
    ASSERT_TRUE(record.Write());
}

void FrontendTest::SetUp()
{
    // The fake clock and the language id are set before the engine reads them; TearDown gives both
    // back.
    SystemClock::UseFake(100000);
    SystemInfo::OverrideUserDefaultLangId(0x0409);
    if (generatedData) {
        ASSERT_NO_FATAL_FAILURE(DataSet::LinkHere());
    } else {
        // Pictures of distinct sizes, so each draw can be told by its texture.
        const char* pictures[] = {"menu.bmp", "title.bmp", "title_e.bmp", "zeiger.bmp", "flare01.bmp",
                                  "parchment01.bmp", "loadbk.bmp", "mnewgame.bmp", "emnewgame.bmp",
                                  "moptions.bmp", "emoptions.bmp", "mcredits.bmp", "mexit.bmp", "emexit.bmp",
                                  "end_d.bmp", "end_e.bmp", "dummy.bmp"};
        // The sizes count up from 2, so each picture gets a texture of its own size and QuadsOf
        // can tell their draws apart.
        int size = 2;
        for (const char* picture : pictures)
            TestImages::WritePattern(picture, size++, 2);
        TestImages::WriteFont("font.bmp");
        std::filesystem::create_directories("sounds");
        WriteBytes("sounds/menu.mp3", {1, 2, 3});
        WriteBytes("sounds/victory.mp3", {4, 5, 6});
    }

    // The qualified call runs Engine's Init, not an override in app's own class.
    ASSERT_TRUE(app.Engine::Init());
    player = new Player(&app);
    app.Player = player;
    menu = std::make_unique<Menu>(&app);
    app.Menu = menu.get();
    // The records are cleared after setup, so Draws holds only what the test itself makes the
    // screens draw.
    Calls().KeepVertices = true;
    Calls().ClearCalls();
    script = std::make_unique<Script>(backends.InputScript());
    // Sets up the fallback close described at Watchdog.
    Watchdog(3000);
}

void FrontendTest::TearDown()
{
    // The close request that Watchdog queues sets WindowDestroyed, so a screen that never ended on
    // its own is reported here.
    if (expectWindowOpen) {
        EXPECT_FALSE(app.WindowDestroyed) << "the screen only ended when the window closed";
    }
    menu.reset();
    app.Menu = nullptr;
    // The chosen save slot, which the front end leaves, goes with the application; the player is the test's.
    app.Player = nullptr;
    // app.Player is cleared before the player is deleted, so the application no longer points at
    // it.
    delete player;
    SystemInfo::OverrideUserDefaultLangId(-1);
    SystemClock::UseReal();
    SetLanguage(1);
}

// Queues one 0x0400 message per frame and then a close request. A screen that does not end on its
// own therefore gets the close once those messages are used up.
void FrontendTest::Watchdog(int frames)
{
    for (int i = 0; i < frames; ++i)
        backends.Stepping.PostMessage(app.Window, 0x0400, 0, 0);
    backends.Stepping.RequestClose(app.Window);
}

UINT FrontendTest::Id(const char* picture)
{
    return DeviceTextureId(app.Renderer->GetTexture(picture, true, true));
}

std::vector<const DrawRecord*> FrontendTest::QuadsOf(const char* picture, std::size_t from)
{
    const UINT id = Id(picture);
    std::vector<const DrawRecord*> quads;
    // An id of 0 gives no quads rather than matching untextured draws.
    if (id == 0)
        return quads;
    for (std::size_t i = from; i < Calls().Draws.size(); ++i)
        if (Calls().Draws[i].State.TextureId(0) == id)
            quads.push_back(&Calls().Draws[i]);
    return quads;
}

const DrawRecord& FrontendTest::Of(const DrawRecord* d)
{
    // After the failure is reported, a default record is returned so the test can go on.
    static const DrawRecord none{};
    if (d != nullptr)
        return *d;
    ADD_FAILURE() << "there is no such draw";
    return none;
}

float FrontendTest::CentreY(const DrawRecord* d)
{
    // A null draw reports the failure through Of and reads the default record.
    if (d == nullptr)
        return Of(d).VertexFloat(0, 4);
    // Each vertex's y is the float at byte offset 4. The centre is the midpoint of the lowest and
    // highest y over the four vertices.
    float low = d->VertexFloat(0, 4);
    float high = low;
    for (UINT v = 1; v < 4; ++v) {
        low = std::fmin(low, d->VertexFloat(v, 4));
        high = std::fmax(high, d->VertexFloat(v, 4));
    }
    return (low + high) / 2.0f;
}

std::string FrontendTest::TextAt(float left, float right, float y, std::size_t from)
{
    if (app.Renderer->Font == nullptr) {
        ADD_FAILURE() << "the renderer has no font";
        return std::string();
    }
    const UINT font = DeviceTextureId(app.Renderer->Font->Texture);
    if (font == 0)
        return std::string();
    std::string text;
    for (std::size_t i = from; i < Calls().Draws.size(); ++i) {
        const DrawRecord* d = &Calls().Draws[i];
        // Keeps only font draws whose RGB colour is not zero and whose centre is within 1e-3 of y.
        if (d->State.TextureId(0) != font || (Colour(d) & 0x00FFFFFFu) == 0 || std::fabs(CentreY(d) - y) > 1e-3f)
            continue;
        // The smallest u, v and x over the four vertices give the glyph's cell corner and left
        // edge. The starting values 1, 1 and 10 are the bounds the minimum can start from.
        float u = 1.0f;
        float v = 1.0f;
        float start = 10.0f;
        for (UINT k = 0; k < 4; ++k) {
            u = std::fmin(u, d->VertexFloat(k, 16));
            v = std::fmin(v, d->VertexFloat(k, 20));
            start = std::fmin(start, d->VertexFloat(k, 0));
        }
        // Draws whose left edge lies outside [left, right] are skipped; the bounds have a 1e-3
        // tolerance.
        if (start < left - 1e-3f || start > right + 1e-3f)
            continue;
        // The cell in a 16 by 16 grid becomes the character code, column plus 16 times row. For
        // example, u 0.0625 and v 0.25 give 1 + 16 * 4 = 65.
        text += static_cast<char>(std::lround(u * 16.0f) + 16 * std::lround(v * 16.0f));
    }
    return text;
}

std::string FrontendTest::MusicPath() const
{
    // "" when no music is playing.
    return backends.Sound.Music != nullptr ? backends.Sound.Music->Path : std::string();
}
