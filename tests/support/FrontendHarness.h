// Test helpers for the front-end screens and dialogs: a window system whose every message look moves the fake
// clock on, a script of mouse and key steps for the scripted input, and a fixture with a started application,
// its player, the screen pictures and queries of the recorded draws.
#pragma once

#include "game/Menu.h"
#include "game/MyEngine.h"
#include "platform/DeviceLog.h"
#include "platform/null/NullBackends.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Player;

// Every look for a window message moves the fake clock on by Step, so each frame of a screen takes Step ms.
class SteppingWindow : public NullWindow {
public:
    std::uint32_t Step = 0;

protected:
    void PumpEvents() override;
};

class FrontendBackends : public NullBackends {
public:
    WindowSystem& Windows() override { return Stepping; }
    SteppingWindow Stepping;
};

// Mouse and keys for the screens, one poll per frame. The pointer is placed in screen coordinates (the cursor
// moves 1/250 of the screen per count at the default sensitivity). A press is released in the frame of the
// next step, so a screen that ends on a press leaves no extra frame for the next one.
class Script {
public:
    explicit Script(NullInput& input) : in(input) {}

    Script& Idle(int frames = 1);
    Script& Point(float x, float y);
    // Pointer to (x, y) with the button pressed in that frame.
    Script& Click(float x, float y, int button = 0);
    Script& Key(int key) { return Keys(key, -1); }
    // One or two keys pressed in the same frame.
    Script& Keys(int key, int second);

private:
    void NextFrame();

    NullInput& in;
    int px = 0;
    int py = 0;
    int pendingButton = -1;
    int pendingKeys[2] = {-1, -1};
};

// A save file: 14 July 2031 18:05:09, the given level, mission and experience, one item of each kind.
void WriteSaveFile(int slot, int level, int mission, int experience);

// A started application (Engine::Init on the null backends) with a player and a Menu, the screens' pictures
// in distinct sizes, the menu and victory music, vertices kept, and a window that closes after 3000 frames
// so a screen that would wait for ever still ends (which fails the test). A fixture that sets generatedData
// in its constructor gets the generated data set's pictures, font and music instead.
class FrontendTest : public ::testing::Test {
protected:
    bool generatedData = false;

    void SetUp() override;
    void TearDown() override;

    // The window closes after this many more frames.
    void Watchdog(int frames);
    DeviceLog& Calls() { return backends.Device()->Log(); }
    // The device texture id of a registered (or newly asked for) picture.
    UINT Id(const char* picture);
    // The quads drawn with the picture, from draw index `from`.
    std::vector<const DrawRecord*> QuadsOf(const char* picture, std::size_t from = 0);
    int Presents() { return Calls().Count(DeviceCall::Present); }
    // The text drawn (not its shadow, nor black text) in lines centred at y whose glyphs start within
    // left..right, from draw index `from`, read back from the glyphs' places in the font image.
    std::string TextAt(float left, float right, float y, std::size_t from = 0);
    std::string TextAt(float left, float y, std::size_t from = 0) { return TextAt(left, 10.0f, y, from); }
    std::string MusicPath() const;

    // The draw itself; an empty draw with a test failure when there is none.
    static const DrawRecord& Of(const DrawRecord* d);
    static float Left(const DrawRecord* d) { return Of(d).VertexFloat(0, 0); }
    static float Top(const DrawRecord* d) { return Of(d).VertexFloat(0, 4); }
    static float Right(const DrawRecord* d) { return Of(d).VertexFloat(2, 0); }
    static float Bottom(const DrawRecord* d) { return Of(d).VertexFloat(2, 4); }
    static float CentreY(const DrawRecord* d);
    static std::uint32_t Colour(const DrawRecord* d) { return Of(d).VertexDword(0, 12); }

    ScratchFolder folder;
    FrontendBackends backends;
    MyEngine app{&backends};
    Player* player = nullptr;
    std::unique_ptr<Menu> menu;
    std::unique_ptr<Script> script;
    bool expectWindowOpen = true;
};
