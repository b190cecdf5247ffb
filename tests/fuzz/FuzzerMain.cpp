// The libFuzzer entry of one fuzz program: the build compiles this file once per target, naming the target in
// BRUMWICK_FUZZ_TARGET, and every input goes to that target's entry point.
#include "tests/fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzTargets::Target* target = FuzzTargets::Find(BRUMWICK_FUZZ_TARGET);
    if (target == nullptr) {
        std::fprintf(stderr, "fuzz: no target named %s\n", BRUMWICK_FUZZ_TARGET);
        std::abort();
    }
    return target->Run(data, size);
}
