// Materials: the device states, textures and shaders of one group of model faces. This header holds only
// the applied-material cache that the renderer resets; the material code fills in the rest.
#pragma once

class Material {
public:
    // Forgets the material applied last, so the next apply sets every state again.
    static void ResetCache();

    static Material* Current;  // the material applied last; null at start
};
