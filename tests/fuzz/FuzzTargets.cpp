// The table of the fuzz targets by name, shared by the libFuzzer programs, scripts/fuzz and the replay tests.
// A new target is added here and to the list in tests/fuzz/CMakeLists.txt.
#include "tests/fuzz/FuzzTargets.h"

#include <cstring>

namespace FuzzTargets {

const std::vector<Target>& All()
{
    static const std::vector<Target> targets = {
        {"bmp", FuzzBmp},           {"grf", FuzzGrf},           {"texture", FuzzTexture},
        {"guiskin", FuzzGuiSkin},   {"model", FuzzModel},       {"terrain", FuzzTerrain},
        {"level", FuzzLevel},       {"startlevel", FuzzStartLevel}, {"wav", FuzzWav},
        {"mp3", FuzzMp3},           {"saveslot", FuzzSaveSlot}, {"settings", FuzzSettings},
        {"engineinit", FuzzEngineInit}, {"shader", FuzzShader}, {"datapath", FuzzDataPath},
        {"font", FuzzFont},
    };
    return targets;
}

const Target* Find(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const Target& target : All())
        if (std::strcmp(target.Name, name) == 0)
            return &target;
    return nullptr;
}

} // namespace FuzzTargets
