// Input that asks the test at every poll what the player does, and the null backends handing it out: for
// tests that play the game frame by frame through its real loops.
#pragma once
#include "platform/InputSystemBase.h"
#include "tests/support/InputBackends.h"

#include <functional>

// The keyboard read of each poll calls OnPoll, which may press and let go of keys and buttons and move the
// mouse before the devices read them.
class PolledInput final : public InputSystemBase {
public:
    std::function<void()> OnPoll;

protected:
    void BeforeRead(InputDeviceKind kind, bool retry) override;
};

// The null backends with a PolledInput as the input service of the engine.
using PolledBackends = InputBackends<PolledInput>;
