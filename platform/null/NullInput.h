// Scripted keyboard and mouse for tests: a list of frames, each a few key, button, motion, wheel and focus
// events, played one frame per poll; any service or device step can be made to fail with a chosen code.
#pragma once

#include "platform/InputSystemBase.h"

#include <vector>

class NullInput final : public InputSystemBase
{
public:
    NullInput() = default;
    ~NullInput() override;

    // Script building. Frame() starts the next frame; the events that follow belong to it (events given
    // before the first Frame() belong to the first frame). Each returns the script for chaining.
    //
    // Frames are played as the devices read: the first read of a poll (by a device that has already seen
    // the current frame) plays the next frame, so a poll that reads keyboard and mouse sees one frame. The
    // read that follows a re-acquire within the same poll plays nothing.
    NullInput& Frame();
    NullInput& KeyDown(int scanCode);
    NullInput& KeyUp(int scanCode);
    NullInput& Move(int dx, int dy);
    NullInput& Wheel(int dz);
    NullInput& ButtonDown(int button);
    NullInput& ButtonUp(int button);
    NullInput& LoseFocus();
    NullInput& GainFocus();

    // Frames played so far and frames still waiting.
    int FramesPlayed() const { return played; }
    int FramesLeft() const { return static_cast<int>(frames.size()) - played; }

    // Makes the call fail with the code from now on, for the given device kind (Open ignores the kind);
    // DI_OK lets it succeed again.
    void FailCall(InputCall call, InputResult result, InputDeviceKind kind = InputDeviceKind::SysKeyboard);

    // How often a call reached the backend, for tests of the set-up and re-acquire paths.
    int Calls(InputCall call, InputDeviceKind kind = InputDeviceKind::SysKeyboard) const;

protected:
    InputResult Intercept(InputCall call, InputDeviceKind kind) override;
    void BeforeRead(InputDeviceKind kind, bool retry) override;

private:
    enum class EventType
    {
        KeyDown,
        KeyUp,
        Move,
        Wheel,
        ButtonDown,
        ButtonUp,
        LoseFocus,
        GainFocus,
    };
    struct Event
    {
        EventType type;
        int a;
        int b;
    };
    static constexpr int CallCount = static_cast<int>(InputCall::GetDeviceState) + 1;

    static int Index(InputDeviceKind kind) { return kind == InputDeviceKind::SysKeyboard ? 0 : 1; }
    NullInput& Add(EventType type, int a, int b = 0);
    void PlayNextFrame();

    std::vector<std::vector<Event>> frames;
    int played = 0;
    int seen[2] = {};
    int calls[2][CallCount] = {};
    InputResult failures[2][CallCount] = {};
};
