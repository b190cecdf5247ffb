// The game's backends: the SDL2 window system and input, the OpenGL graphics device on the SDL window, and
// OpenAL sound; made first thing, they also make the heap ready for loading.
#include "platform/Backends.h"

#include "platform/ProcessMemory.h"
#include "platform/al/AlAudio.h"
#include "platform/gl/GlDirect3D.h"
#include "platform/sdl/SdlInput.h"
#include "platform/sdl/SdlWindow.h"

namespace {

class SdlBackends : public PlatformBackends {
public:
    SdlBackends() { ProcessMemory::PrepareHeapForLoading(); }
    ~SdlBackends() override
    {
        if (Graphics != nullptr) {
            InstallDirect3D(nullptr);
            Graphics->Release();
        }
    }
    SdlBackends(const SdlBackends&) = delete;
    SdlBackends& operator=(const SdlBackends&) = delete;

    WindowSystem& Windows() override { return Window; }
    void InstallGraphics() override
    {
        if (Graphics == nullptr)
            Graphics = new GlDirect3D();
        InstallDirect3D(Graphics);
    }
    InputSystem* CreateInputSystem() override { return new SdlInput(); }
    AudioBackend* Audio() override { return &OpenAlBackend(); }

private:
    SdlWindow Window;
    GlDirect3D* Graphics = nullptr;
};

} // namespace

std::unique_ptr<PlatformBackends> CreateRealBackends()
{
    return std::make_unique<SdlBackends>();
}
