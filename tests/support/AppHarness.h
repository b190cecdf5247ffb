// Test helpers for the application object: scripted input whose frames can also move the fake clock and run
// an action, the null backends handing it out, and a started MyEngine with its own clean-up.
#pragma once
#include "game/MyEngine.h"
#include "platform/InputSystemBase.h"
#include "platform/null/NullBackends.h"
#include "tests/support/InputBackends.h"
#include "tests/support/ScratchFolder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Keyboard input played one frame per poll (the keyboard read of the poll). A frame may press and let go of
// keys, advance the fake system clock and run an action. A poll after the script has ended plays nothing; the
// thousandth such poll throws, so a test whose script misses a key fails instead of hanging.
class ScriptedInput final : public InputSystemBase {
public:
    ScriptedInput() = default;

    // Starts the next frame; what follows belongs to it.
    ScriptedInput& Frame();
    ScriptedInput& Down(int scanCode);
    ScriptedInput& Up(int scanCode);
    // Down in this frame, up in the next one (which it starts).
    ScriptedInput& Tap(int scanCode);
    // The fake clock moves on by this much when the frame is played.
    ScriptedInput& Advance(std::uint32_t milliseconds);
    ScriptedInput& Do(std::function<void()> action);

    int FramesPlayed() const { return played; }
    int FramesLeft() const { return static_cast<int>(frames.size()) - played; }

protected:
    void BeforeRead(InputDeviceKind kind, bool retry) override;

private:
    struct Step {
        std::vector<std::pair<int, bool>> keys;
        std::uint32_t advance = 0;
        std::vector<std::function<void()>> actions;
    };
    Step& Current();

    std::vector<Step> frames;
    int played = 0;
    int idlePolls = 0;
};

// The null backends with a ScriptedInput as the input service of the engine.
class ScriptedBackends : public InputBackends<ScriptedInput> {
public:
    using InputBackends<ScriptedInput>::InputBackends;

    // The script of the input (owned by the engine's Input once it is made).
    ScriptedInput& Script() { return Input(); }
};

// Frees the application after its mission, its level (released first) and the allies objective, which it
// frees after its End otherwise; the application frees its player and chosen save slot itself. Nothing for a
// null application.
void FreeApplication(std::unique_ptr<MyEngine>& app);

// A MyEngine on scripted null backends in a scratch folder, with the fake clock at 100000 ms. Start runs
// MyEngine::Init. The destructor frees the application as FreeApplication does.
class AppHarness {
public:
    explicit AppHarness(const NullProfile& profile = NullProfile::Default());
    ~AppHarness();
    AppHarness(const AppHarness&) = delete;
    AppHarness& operator=(const AppHarness&) = delete;

    // MyEngine::Init; returns its result.
    bool Start();
    // Frees the application now (the destructor's settings and log lines are then written).
    void Finish();

    NullDevice* Device() { return Backends.Device(); }

    ScratchFolder Folder;
    ScriptedBackends Backends;
    std::unique_ptr<MyEngine> App;
};
