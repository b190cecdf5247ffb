// The set of platform backends an engine runs on, chosen by what is constructed: the real ones (SDL2 window
// and input, OpenGL graphics, OpenAL sound) for the game, the null ones (platform/null/NullBackends.h) for tests.
#pragma once

#include <memory>

class AudioBackend;
class InputSystem;
class WindowSystem;

class PlatformBackends {
public:
    virtual ~PlatformBackends() = default;

    // The window services (window, messages, boxes, cursor, display mode); owned by the backends.
    virtual WindowSystem& Windows() = 0;
    // Installs the graphics factory the renderer's device comes from.
    virtual void InstallGraphics() = 0;
    // A new input service, owned by the Input it is handed to; null when there is none.
    virtual InputSystem* CreateInputSystem() = 0;
    // The audio backend of the sound system; owned by the backends.
    virtual AudioBackend* Audio() = 0;
};

// The game's backends: SDL2 window and input, OpenGL graphics on the SDL window, OpenAL sound (silent when no
// audio device can be opened).
std::unique_ptr<PlatformBackends> CreateRealBackends();
