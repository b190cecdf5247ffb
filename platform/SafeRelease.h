// Letting go of a held device object (anything with Release: devices, surfaces, textures, shaders): released
// once and the holder's pointer cleared, so a second call does nothing.
#pragma once

// Releases the object held, when there is one, and clears the pointer.
template <class Object>
void SafeRelease(Object*& held)
{
    if (held != nullptr) {
        held->Release();
        held = nullptr;
    }
}
