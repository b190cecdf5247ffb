// The applied-material cache: reset by the renderer whenever other code may have changed device states.
#include "engine/Material.h"

Material* Material::Current = nullptr;

void Material::ResetCache()
{
    Current = nullptr;
}
