// A small program on the game's real backends (SDL2 window, OpenGL device, OpenAL sound) that draws and plays
// until its X server goes away or (given "x-error") it makes an X error; XServerLossTests reads how it ended.
#include "platform/AudioDevice.h"
#include "platform/Backends.h"
#include "platform/GraphicsDevice.h"
#include "platform/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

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

} // namespace

int main(int argc, char** argv)
{
    const bool makeError = argc > 1 && std::strcmp(argv[1], "x-error") == 0;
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

    for (int frame = 0;; ++frame) {
        WindowMessage message;
        while (windows.PeekMessage(&message)) {
            windows.TranslateMessage(message);
            windows.DispatchMessage(message);
        }
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | DWORD(frame & 0xFF), 1.0f, 0);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
        if (frame == 0) {
            std::printf("running\n");
            std::fflush(stdout);
        }
        if (makeError && frame == 10)
            return MakeXErrors(static_cast<SDL_Window*>(window->Native));
    }
}
