// The null backends as one set, for tests of the whole engine: a window system that records, the recording
// graphics device, scripted input and silent sound.
#pragma once

#include "platform/Backends.h"
#include "platform/null/NullAudio.h"
#include "platform/null/NullDevice.h"
#include "platform/null/NullInput.h"
#include "platform/null/NullWindow.h"

class NullBackends : public PlatformBackends {
public:
    explicit NullBackends(const NullProfile& profile = NullProfile::Default());
    ~NullBackends() override;
    NullBackends(const NullBackends&) = delete;
    NullBackends& operator=(const NullBackends&) = delete;

    WindowSystem& Windows() override { return Window; }
    void InstallGraphics() override;
    InputSystem* CreateInputSystem() override;
    AudioBackend* Audio() override { return &Sound; }

    // The input script of the next Input made (or of the last one, once it is made); the Input owns it then.
    NullInput& InputScript();
    // The graphics factory; its devices stay readable after the engine has released them.
    NullDirect3D& Graphics() { return *Direct3D; }
    // The last device made, or null.
    NullDevice* Device() const { return Direct3D->LastDevice(); }

    NullWindow Window;
    NullAudio Sound;

private:
    NullDirect3D* Direct3D;
    NullInput* NextInput = nullptr;
    NullInput* LastInput = nullptr;
};
