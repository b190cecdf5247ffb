// A small program on the game's real backends (SDL2 window, OpenGL device, OpenAL sound) that draws and plays
// until its X server goes away; XServerLossTests kills the server under it and reads how it ended.
#include "platform/AudioDevice.h"
#include "platform/Backends.h"
#include "platform/GraphicsDevice.h"
#include "platform/Window.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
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

} // namespace

int main()
{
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
    }
}
