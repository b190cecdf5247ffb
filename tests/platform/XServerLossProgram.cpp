// A small program on the game's real backends (SDL2 window, OpenGL device, OpenAL sound) that draws and plays until
// its X server goes, it makes an X error ("x-error") or its input says ("commands"); XServerLossTests reads how.
#include "platform/AudioDevice.h"
#include "platform/Backends.h"
#include "platform/GraphicsDevice.h"
#include "platform/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

long Procedure(WindowHandle window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)
{
    (void)window;
    (void)message;
    (void)wParam;
    (void)lParam;
    return 0;
}

int Fail(const char* what)
{
    std::fprintf(stderr, "XServerLossProgram: %s\n", what);
    return 2;
}

// A second of a 440 Hz tone, played in a loop.
SoundBuffer* PlayTone(AudioDevice* audio)
{
    WaveFormat format;
    format.FormatTag = WAVE_FORMAT_PCM;
    format.Channels = 1;
    format.SamplesPerSec = 22050;
    format.BitsPerSample = 16;
    format.BlockAlign = 2;
    format.AvgBytesPerSec = 44100;
    SoundBufferDesc desc;
    desc.Flags = DSBCAPS_STATIC;
    desc.BufferBytes = 44100;
    desc.Format = &format;
    SoundBuffer* sound = nullptr;
    if (SoundFailed(audio->CreateSoundBuffer(&desc, &sound)))
        return nullptr;
    void* part1 = nullptr;
    void* part2 = nullptr;
    std::uint32_t bytes1 = 0;
    std::uint32_t bytes2 = 0;
    if (SoundFailed(sound->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER)))
        return nullptr;
    std::int16_t* samples = static_cast<std::int16_t*>(part1);
    for (std::uint32_t i = 0; i < bytes1 / 2; ++i)
        samples[i] = static_cast<std::int16_t>(8000.0 * std::sin(i * 2.0 * 3.14159265 * 440.0 / 22050.0));
    sound->Unlock(part1, bytes1, part2, bytes2);
    if (SoundFailed(sound->Play(DSBPLAY_LOOPING)))
        return nullptr;
    return sound;
}

// Says so when the program's exit handlers run: registered first, it runs after every library's.
void SayExitHandlersRan()
{
    std::fprintf(stderr, "XServerLossProgram: the exit handlers ran\n");
}

// On the window's own connection: first the look-ups SDL makes, naming a window another program made and
// destroyed (as a window manager destroys its frame), which must pass; then a request that is no look-up, about
// the live window, which the X library's handler ends the program for.
int MakeXErrors(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return Fail("the window is not an X window");
    Display* display = info.info.x11.display;
    Display* other = XOpenDisplay(nullptr);
    if (other == nullptr)
        return Fail("no second X connection");
    const ::Window frame = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 16, 16, 0, 0, 0);
    XDestroyWindow(other, frame);
    XSync(other, False);
    ::Window root = 0, parent = 0, child = 0, *children = nullptr;
    unsigned count = 0;
    int x = 0, y = 0;
    if (XQueryTree(display, frame, &root, &parent, &children, &count) != 0 && children != nullptr)
        XFree(children);
    XTranslateCoordinates(display, frame, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XSync(display, False);
    std::printf("looked up\n");
    std::fflush(stdout);
    std::fprintf(stderr, "XServerLossProgram: window 0x%lx\n", static_cast<unsigned long>(info.info.x11.window));
    XFreePixmap(display, info.info.x11.window);
    XSync(display, False);
    XCloseDisplay(other);
    return Fail("the X error did not end the program");
}

// The commands the program takes on its standard input, a line each, between two frames.
enum class Command { Waiting, Sync, SendToNone, End };

// The next command when one has come, without waiting for it; End when the input has ended.
Command NextCommand(std::string* pending)
{
    pollfd ready = {0, POLLIN, 0};
    while (pending->find('\n') == std::string::npos && ::poll(&ready, 1, 0) > 0) {
        char buffer[64];
        const ssize_t got = ::read(0, buffer, sizeof(buffer));
        if (got <= 0)
            return Command::End;
        pending->append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t end = pending->find('\n');
    if (end == std::string::npos)
        return Command::Waiting;
    const std::string line = pending->substr(0, end);
    pending->erase(0, end + 1);
    if (line == "sync")
        return Command::Sync;
    if (line == "send-to-none")
        return Command::SendToNone;
    return Command::Waiting;
}

// An id of the connection's own range that names nothing: the last of the range, which a short run never hands out.
::Window UnusedOwnId(Display* display)
{
    const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(display));
    return static_cast<::Window>(setup->resource_id_base | setup->resource_id_mask);
}

} // namespace

int main(int argc, char** argv)
{
    const bool makeError = argc > 1 && std::strcmp(argv[1], "x-error") == 0;
    const bool commanded = argc > 1 && std::strcmp(argv[1], "commands") == 0;
    std::atexit(&SayExitHandlersRan);
    std::unique_ptr<PlatformBackends> backends = CreateRealBackends();
    WindowSystem& windows = backends->Windows();
    if (!windows.RegisterClass({"Ondrel Engine Class", &Procedure}))
        return Fail("no window system");
    WindowHandle window = windows.CreateWindow("Ondrel Engine Class", "Brumwick", 0, 0, 160, 120);
    if (window == nullptr)
        return Fail("no window");
    windows.ShowWindow(window);

    backends->InstallGraphics();
    Direct3D* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3d == nullptr)
        return Fail("no graphics");
    D3DPRESENT_PARAMETERS parameters;
    std::memset(&parameters, 0, sizeof(parameters));
    parameters.BackBufferWidth = 160;
    parameters.BackBufferHeight = 120;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.Windowed = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.EnableAutoDepthStencil = 1;
    parameters.AutoDepthStencilFormat = D3DFMT_D24X8;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    GraphicsDevice* device = nullptr;
    if (FAILED(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window->Native, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &parameters, &device)))
        return Fail("no OpenGL device");

    AudioDevice* audio = nullptr;
    if (SoundFailed(backends->Audio()->CreateDevice(&audio)))
        return Fail("no sound device");
    SoundBuffer* sound = PlayTone(audio);
    if (sound == nullptr)
        return Fail("no sound");
    // OpenAL is asked from a second thread all the time (the music player's thread asks it every few
    // milliseconds), so that a use of the sound library after its own clean-up cannot be missed.
    std::thread asking([sound] {
        for (;;) {
            std::uint32_t status = 0;
            sound->GetStatus(&status);
        }
    });
    asking.detach();

    SDL_Window* native = static_cast<SDL_Window*>(window->Native);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (commanded && (SDL_GetWindowWMInfo(native, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11))
        return Fail("the window is not an X window");
    std::string pending;
    auto pump = [&windows] {
        WindowMessage message;
        while (windows.PeekMessage(&message)) {
            windows.TranslateMessage(message);
            windows.DispatchMessage(message);
        }
    };
    for (int frame = 0;; ++frame) {
        pump();
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | DWORD(frame & 0xFF), 1.0f, 0);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        if (frame == 0) {
            std::printf("running\n");
            if (commanded)
                std::printf("window 0x%lx\n", static_cast<unsigned long>(info.info.x11.window));
            std::fflush(stdout);
        }
        if (makeError && frame == 10)
            return MakeXErrors(native);
        if (!commanded)
            continue;
        Display* display = info.info.x11.display;
        switch (NextCommand(&pending)) {
        case Command::Waiting:
            break;
        case Command::Sync:
            // Everything the server has sent so far is read and handled, and what the handling sent to the server
            // is answered (the errors it brings have come) before the program says so; three rounds, as the
            // answer to one request may bring the next: a drop asks for the dragged data in the first, is told
            // in the second that nobody has it, and sends the drop's end then, answered in the third.
            XSync(display, False);
            for (int round = 0; round < 3; ++round) {
                pump();
                XSync(display, False);
            }
            std::printf("synced\n");
            std::fflush(stdout);
            break;
        case Command::SendToNone: {
            // A message sent to an id of the program's own that names no window: the program's own fault.
            const ::Window none = UnusedOwnId(display);
            std::fprintf(stderr, "XServerLossProgram: window 0x%lx\n", static_cast<unsigned long>(none));
            XEvent event = {};
            event.xclient.type = ClientMessage;
            event.xclient.window = none;
            event.xclient.format = 32;
            XSendEvent(display, none, False, NoEventMask, &event);
            XSync(display, False);
            return Fail("the X error did not end the program");
        }
        case Command::End:
            // At once: the thread that asks the sound library still runs.
            std::fflush(nullptr);
            ::_exit(0);
        }
    }
}
