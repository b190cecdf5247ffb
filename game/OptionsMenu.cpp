// The options dialog: resolution, colour depth, vsync, texture compression, meadow, shadows, music, mouse
// inversion, particle density and language, applied with Ok or Apply.
#include "game/MyEngine.h"

void MyEngine::RunOptionsMenu()
{
    // not built yet
}
