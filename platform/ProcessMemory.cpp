// Heap set-up for loading on Linux with the GNU C library: mallopt for where large blocks come from and when
// memory goes back, the top pad to grow the heap's address range once, and madvise for huge pages over it.
#include "platform/ProcessMemory.h"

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
    // Blocks up to the allocator's largest threshold (32 MB on 64-bit systems) come from the heap, and a free
    // heap top is kept however large it is: a texture's or a level's buffers are made again in freed memory
    // instead of fresh (faulting) pages.
    if (!calls.SetMmapThreshold(32 << 20))
        return false;
    calls.SetTrimThreshold(int(reserve > (std::size_t(1) << 30) ? (std::size_t(1) << 30) : reserve * 2));

    // One block bigger than what the heap has free makes the allocator grow the heap, by the top pad on top;
    // the grown range is address space only until it is used.
    calls.SetTopPad(int(reserve));
    void* probe = calls.Allocate(std::size_t(16) << 20);
    calls.SetTopPad(AllocatorDefault);
    if (probe == nullptr)
        return false;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(probe);
    const std::uintptr_t end = calls.HeapEnd();
    calls.Free(probe);
    // The block must lie in the heap just grown (an allocator that took it elsewhere leaves the heap alone).
    if (end <= start || end - start < reserve / 2 || end - start > reserve * 2)
        return false;
    const std::uintptr_t first = (start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t last = end & ~(HugePage - 1);
    if (last <= first)
        return false;
    return calls.AdviseHugePages(first, last - first);
}

bool PrepareHeapForLoading(std::size_t reserve)
{
    static const bool prepared = Prepare(reserve);
    return prepared;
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
