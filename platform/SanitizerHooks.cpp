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
