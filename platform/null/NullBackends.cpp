// The null backends as one set: the recording window system, graphics device, scripted input, silent sound.
#include "platform/null/NullBackends.h"

NullBackends::NullBackends(const NullProfile& profile) : Direct3D(new NullDirect3D(profile)) {}

NullBackends::~NullBackends()
{
    InstallDirect3D(nullptr);
    Direct3D->Release();
    delete NextInput;
}

void NullBackends::InstallGraphics()
{
    InstallDirect3D(Direct3D);
}

InputSystem* NullBackends::CreateInputSystem()
{
    NullInput* input = NextInput != nullptr ? NextInput : new NullInput();
    NextInput = nullptr;
    LastInput = input;
    return input;
}

NullInput& NullBackends::InputScript()
{
    if (NextInput != nullptr)
        return *NextInput;
    if (LastInput != nullptr)
        return *LastInput;
    NextInput = new NullInput();
    return *NextInput;
}
