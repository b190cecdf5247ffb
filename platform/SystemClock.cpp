// The millisecond tick count: the monotonic system clock, or a fake set by tests.
#include "platform/SystemClock.h"

#include <chrono>
#include <thread>

namespace SystemClock {
namespace {
bool fakeInUse = false;
// Read only while fakeInUse is set; UseFake overwrites it.
std::uint32_t fakeNow = 0;
} // namespace

std::uint32_t Ticks()
{
    if (fakeInUse)
        return fakeNow;
    using namespace std::chrono;
    auto since = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Going through 64 bits keeps only the low 32 bits of the millisecond count, so it wraps at
    // 2^32: 4294967396 ms reads as 100.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(since));
}

void UseFake(std::uint32_t start)
{
    fakeInUse = true;
    fakeNow = start;
}

void SetFake(std::uint32_t now) { fakeNow = now; }

void AdvanceFake(std::uint32_t milliseconds) { fakeNow += milliseconds; }

void Sleep(std::uint32_t milliseconds)
{
    if (fakeInUse) {
        // Unsigned, so the fake wraps as well: 4294967290 advanced by 10 reads 4.
        fakeNow += milliseconds;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void UseReal() { fakeInUse = false; }

bool IsFake() { return fakeInUse; }

} // namespace SystemClock
