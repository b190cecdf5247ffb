// The memory checker's presence, as the compiler tells it: GCC defines __SANITIZE_ADDRESS__ and clang answers
// __has_feature(address_sanitizer) in a build with -fsanitize=address. The only place that asks.
#include "platform/SanitizerHooks.h"

#if defined(__SANITIZE_ADDRESS__)
#define BRUMWICK_WATCHED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRUMWICK_WATCHED_HEAP 1
#endif
#endif

namespace SanitizerHooks {

bool WatchesFreedMemory()
{
#if defined(BRUMWICK_WATCHED_HEAP)
    return true;
#else
    return false;
#endif
}

} // namespace SanitizerHooks

// Pulled into every program of a build with the checker (cmake/Warnings.cmake asks the linker for it), so that
// the dlclose below is part of each of them.
extern "C" const int brumwick_sanitizer_hooks = 1;

#if defined(BRUMWICK_WATCHED_HEAP)
// Under the checker no shared library is ever unloaded, as if each were opened with RTLD_NODELETE. A library let
// go (the GL driver when its display closes, SDL's X11 libraries after a start that found no display) takes its
// static data with it, through which it still reached the memory it keeps: the leak check at the program's end
// would report that memory as lost, from code it cannot name. Kept loaded, the memory stays reachable, and what a
// library does lose carries the library's name. This dlclose is the program's own, exported (Warnings.cmake), so
// every library, also those loaded later, calls it in place of the C library's.
extern "C" int dlclose(void* library)
{
    return library != nullptr ? 0 : -1;
}
#endif
