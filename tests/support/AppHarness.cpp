// Scripted input with a clock, the backends that hand it out, and a started application for the tests of
// the application object, its HUD and its map screen.
#include "tests/support/AppHarness.h"

#include "engine/Level.h"
#include "engine/Mission.h"
#include "game/Mission.h"
#include "platform/SystemClock.h"

#include <stdexcept>

namespace {
// A keyboard read that finds the script used up counts toward this limit. On the thousandth such
// read BeforeRead throws, so a script that runs short ends the test instead of leaving it waiting.
const int kIdlePollLimit = 1000;
}

// Builder calls made before any Frame call write into a first frame made here, so Down(5) on a
// fresh script lands in frame 0.
ScriptedInput::Step& ScriptedInput::Current() {
    if (frames.empty())
        frames.emplace_back();
    return frames.back();
}

ScriptedInput& ScriptedInput::Frame() {
    frames.emplace_back();
    return *this;
}

ScriptedInput& ScriptedInput::Down(int scanCode) {
    Current().keys.emplace_back(scanCode, true);
    return *this;
}

ScriptedInput& ScriptedInput::Up(int scanCode) {
    Current().keys.emplace_back(scanCode, false);
    return *this;
}

// On an empty script, Tap(k) gives two frames: frame 0 presses k and frame 1 lets it go. Later
// builder calls add to frame 1.
ScriptedInput& ScriptedInput::Tap(int scanCode) {
    Down(scanCode);
    Frame();
    return Up(scanCode);
}

ScriptedInput& ScriptedInput::Advance(std::uint32_t milliseconds) {
    Current().advance += milliseconds;
    return *this;
}

ScriptedInput& ScriptedInput::Do(std::function<void()> action) {
    Current().actions.push_back(std::move(action));
    return *this;
}

// Only the first keyboard read of a poll plays a frame; retries and other devices return at once,
// so each frame plays exactly once. Within a frame the keys are set first, then the clock moves,
// and the actions run last in the order they were added.
void ScriptedInput::BeforeRead(InputDeviceKind kind, bool retry) {
    if (kind != InputDeviceKind::SysKeyboard || retry)
        return;
    // idlePolls grows only after the last frame has been played and is never reset.
    if (played >= static_cast<int>(frames.size())) {
        if (++idlePolls >= kIdlePollLimit)
            throw std::runtime_error("the input script ended while the program still waited for keys");
        return;
    }
    Step& step = frames[static_cast<std::size_t>(played)];
    ++played;
    for (const auto& key : step.keys)
        SetKey(key.first, key.second);
    if (step.advance != 0)
        SystemClock::AdvanceFake(step.advance);
    for (auto& action : step.actions)
        action();
}

// The fake clock is set before the engine is built, so anything the engine's constructor reads
// from the clock sees 100000.
AppHarness::AppHarness(const NullProfile& profile) : Folder(), Backends(profile), App() {
    SystemClock::UseFake(100000);
    App = std::make_unique<MyEngine>(&Backends);
}

AppHarness::~AppHarness() {
    // Finish runs while the fake clock is still in place. A second free is harmless because
    // FreeApplication returns on a null pointer.
    Finish();
    SystemClock::UseReal();
}

bool AppHarness::Start() {
    return App->Init();
}

void AppHarness::Finish() {
    FreeApplication(App);
}

void FreeApplication(std::unique_ptr<MyEngine>& app) {
    if (!app)
        return;
    // The mission is freed before the level, and the level's Release runs before its delete.
    if (app->Mission != nullptr) {
        delete app->Mission;
        app->Mission = nullptr;
    }
    if (app->World != nullptr) {
        app->World->Release();
        delete app->World;
        app->World = nullptr;
    }
    // The current level and the terrain are only cleared here, not deleted.
    app->CurrentLevel = nullptr;
    app->Terrain = nullptr;
    delete app->AlliesObjective;
    app->AlliesObjective = nullptr;
    // The player and the chosen save slot go with the application.
    app.reset();
}
