// The libFuzzer entry of the fuzz programs: compiled once; each program adds the one-line file that names its
// target in FuzzTargetName, and every input goes to that target's entry point.
#include "tests/fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

extern const char* const FuzzTargetName;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzTargets::Target* target = FuzzTargets::Find(FuzzTargetName);
    if (target == nullptr) {
        std::fprintf(stderr, "fuzz: no target named %s\n", FuzzTargetName);
        std::abort();
    }
    return target->Run(data, size);
}
