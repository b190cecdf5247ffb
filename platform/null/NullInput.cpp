// Scripted keyboard and mouse for tests: frames of events played one per poll into the shared state, and
// failure codes a test sets for any step of the set-up or the reads.
#include "platform/null/NullInput.h"

NullInput::~NullInput()
{
    Release();
}

NullInput& NullInput::Frame()
{
    frames.emplace_back();
    return *this;
}

NullInput& NullInput::Add(EventType type, int a, int b)
{
    // A new frame is opened when every existing frame has already been played, including when none
    // exists yet. An event therefore never lands in a frame that has been played. With two frames
    // both played, KeyDown starts a third.
    if (frames.size() <= static_cast<std::size_t>(played))
        frames.emplace_back();
    frames.back().push_back(Event{type, a, b});
    return *this;
}

NullInput& NullInput::KeyDown(int scanCode) { return Add(EventType::KeyDown, scanCode); }
NullInput& NullInput::KeyUp(int scanCode) { return Add(EventType::KeyUp, scanCode); }
NullInput& NullInput::Move(int dx, int dy) { return Add(EventType::Move, dx, dy); }
NullInput& NullInput::Wheel(int dz) { return Add(EventType::Wheel, dz); }
NullInput& NullInput::ButtonDown(int button) { return Add(EventType::ButtonDown, button); }
NullInput& NullInput::ButtonUp(int button) { return Add(EventType::ButtonUp, button); }
NullInput& NullInput::LoseFocus() { return Add(EventType::LoseFocus, 0); }
NullInput& NullInput::GainFocus() { return Add(EventType::GainFocus, 0); }

void NullInput::FailCall(InputCall call, InputResult result, InputDeviceKind kind)
{
    // Slot 0 is the keyboard and slot 1 every other kind. Intercept returns the stored code on
    // every later call until it is replaced.
    failures[Index(kind)][static_cast<int>(call)] = result;
}

int NullInput::Calls(InputCall call, InputDeviceKind kind) const
{
    return calls[Index(kind)][static_cast<int>(call)];
}

InputResult NullInput::Intercept(InputCall call, InputDeviceKind kind)
{
    // Open is counted and failed in slot 0 whatever kind it is called with.
    const int device = call == InputCall::Open ? 0 : Index(kind);
    ++calls[device][static_cast<int>(call)];
    return failures[device][static_cast<int>(call)];
}

void NullInput::BeforeRead(InputDeviceKind kind, bool retry)
{
    // Trace from the start: the keyboard read sees last 0 equal to played 0, plays a frame (played
    // becomes 1) and notes 1. The mouse read then sees 0, not 1, so it plays nothing and notes 1.
    // The next keyboard read plays again. A retry never plays and only catches up.
    int& last = seen[Index(kind)];
    if (!retry && last == played)
        PlayNextFrame();
    last = played;
}

void NullInput::PlayNextFrame()
{
    // Once the script runs out nothing plays and played stops growing, so FramesLeft stays at
    // zero.
    if (played >= static_cast<int>(frames.size()))
        return;
    for (const Event& event : frames[static_cast<std::size_t>(played)]) {
        switch (event.type) {
        case EventType::KeyDown:
            SetKey(event.a, true);
            break;
        case EventType::KeyUp:
            SetKey(event.a, false);
            break;
        case EventType::Move:
            AddMotion(event.a, event.b);
            break;
        case EventType::Wheel:
            AddWheel(event.a);
            break;
        case EventType::ButtonDown:
            SetButton(event.a, true);
            break;
        case EventType::ButtonUp:
            SetButton(event.a, false);
            break;
        case EventType::LoseFocus:
            SetFocus(false);
            break;
        case EventType::GainFocus:
            SetFocus(true);
            break;
        }
    }
    // Played advances only after all of the frame's events are applied.
    ++played;
}
