// Heap set-up for loading on Linux with the GNU C library: mallopt for where large blocks come from and when
// memory goes back, the top pad to grow the heap's address range once, and madvise for huge pages over it.
#include "platform/ProcessMemory.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#define BRUMWICK_GLIBC_HEAP 1
#else
#define BRUMWICK_GLIBC_HEAP 0
#endif

namespace ProcessMemory {
namespace {

constexpr std::uintptr_t HugePage = std::uintptr_t(2) << 20;

#if BRUMWICK_GLIBC_HEAP
class SystemHeapCalls : public HeapCalls {
public:
    bool SetMmapThreshold(int bytes) override { return mallopt(M_MMAP_THRESHOLD, bytes) != 0; }
    bool SetTrimThreshold(int bytes) override { return mallopt(M_TRIM_THRESHOLD, bytes) != 0; }
    bool SetTopPad(int bytes) override { return mallopt(M_TOP_PAD, bytes) != 0; }
    void* Allocate(std::size_t bytes) override { return std::malloc(bytes); }
    void Free(void* block) override { std::free(block); }
    std::uintptr_t HeapEnd() override { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }
    bool AdviseHugePages(std::uintptr_t start, std::size_t bytes) override
    {
        return madvise(reinterpret_cast<void*>(start), bytes, MADV_HUGEPAGE) == 0;
    }
};
#else
// Another allocator: nothing to set.
class SystemHeapCalls : public HeapCalls {
public:
    bool SetMmapThreshold(int) override { return false; }
    bool SetTrimThreshold(int) override { return false; }
    bool SetTopPad(int) override { return false; }
    void* Allocate(std::size_t) override { return nullptr; }
    void Free(void*) override {}
    std::uintptr_t HeapEnd() override { return 0; }
    bool AdviseHugePages(std::uintptr_t, std::size_t) override { return false; }
};
#endif

bool Prepare(std::size_t reserve)
{
    SystemHeapCalls calls;
    return PrepareHeap(calls, reserve);
}

} // namespace

bool PrepareHeap(HeapCalls& calls, std::size_t reserve)
{
    // The allocator takes its values as ints.
    const std::size_t largest = std::size_t(INT_MAX);
    if (reserve > largest)
        return false;

    // Blocks up to the allocator's largest threshold (32 MB on 64-bit systems) come from the heap, and a free
    // heap top is kept however large it is (twice the reserve, or the largest value the allocator takes): a
    // texture's or a level's buffers are made again in freed memory instead of fresh (faulting) pages.
    if (!calls.SetMmapThreshold(32 << 20))
        return false;  // nothing is changed yet
    bool prepared = calls.SetTrimThreshold(reserve > largest / 2 ? INT_MAX : int(reserve * 2));

    // One block bigger than what the heap has free makes the allocator grow the heap, by the top pad on top;
    // the grown range is address space only until it is used.
    prepared = prepared && calls.SetTopPad(int(reserve));
    void* probe = prepared ? calls.Allocate(std::size_t(16) << 20) : nullptr;
    calls.SetTopPad(AllocatorDefault);
    prepared = prepared && probe != nullptr;
    if (prepared) {
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(probe);
        const std::uintptr_t end = calls.HeapEnd();
        // The block must lie in the heap just grown (an allocator that took it elsewhere leaves the heap alone).
        prepared = end > start && end - start >= reserve / 2 && end - start <= reserve * 2;
        const std::uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
        const std::uintptr_t last = end & ~(HugePage - 1);
        prepared = prepared && last > first && calls.AdviseHugePages(first, last - first);
    }
    if (!prepared) {
        // The heap works as before: the thresholds go back to the values the allocator starts with (it offers
        // no way to read them), before the probe is freed, so that the grown heap goes back too.
        calls.SetMmapThreshold(AllocatorDefault);
        calls.SetTrimThreshold(AllocatorDefault);
    }
    if (probe != nullptr)
        calls.Free(probe);
    return prepared;
}

bool PrepareHeapForLoading(std::size_t reserve)
{
    static const bool prepared = Prepare(reserve);
    return prepared;
}

bool KernelOffersHugePages(const char* modeFile)
{
    std::FILE* mode = std::fopen(modeFile, "r");
    if (mode == nullptr)
        return false;
    char text[128] = {};
    const bool read = std::fgets(text, sizeof text, mode) != nullptr;
    std::fclose(mode);
    return read && (std::strstr(text, "[always]") != nullptr || std::strstr(text, "[madvise]") != nullptr);
}

bool IsAdvisedForHugePages(const void* block)
{
    std::FILE* maps = std::fopen("/proc/self/smaps", "r");
    if (maps == nullptr)
        return false;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
    bool inside = false;
    bool advised = false;
    char line[512];
    while (std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long low = 0, high = 0;
        if (std::sscanf(line, "%lx-%lx ", &low, &high) == 2) {  // the first line of a mapping
            inside = at >= low && at < high;
            continue;
        }
        if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            advised = std::strstr(line, " hg") != nullptr;
            break;
        }
    }
    std::fclose(maps);
    return advised;
}

} // namespace ProcessMemory
