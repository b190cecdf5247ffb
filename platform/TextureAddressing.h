// How a sampler stage reads beyond a texture's edge, set for both coordinates at once: the 2D, sky, text and
// ground draws clamp while they draw and wrap again afterwards.
#pragma once

#include "platform/GraphicsDevice.h"

// Sets the stage's addressing (D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, ...) for U, then for V.
inline void SetTextureAddressing(GraphicsDevice* device, DWORD stage, DWORD mode)
{
    device->SetSamplerState(stage, D3DSAMP_ADDRESSU, mode);
    device->SetSamplerState(stage, D3DSAMP_ADDRESSV, mode);
}
