// The engine's per-frame list of dynamic point lights: effects add them, every model drawn switches on the
// first seven in range (in the order they were added), and the list is emptied after the level is drawn.
#pragma once

#include "engine/Vector.h"

#include <cstdint>

class Renderer;

struct PointLight {
    Vector Position;            // centre of the light
    float Range = 0.0f;         // radius within which it lights objects
    std::uint32_t Colour = 0;   // ARGB colour given by the caller; the device light itself is always white

    // Sets device light `index` from this entry (white point light, attenuation 1 / (1 + distance)) and
    // switches it on; nothing happens without a renderer or device.
    void Apply(int index, ::Renderer* renderer) const;
};
