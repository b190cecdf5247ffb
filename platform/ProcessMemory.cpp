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
    // The C library refuses a mapping threshold above half its largest heap: 32 MB on 64-bit systems
    // (4 MB times the size of a long), 512 KB on 32-bit ones.
    std::size_t LargestMmapThreshold() override
    {
        return sizeof(long) >= 8 ? std::size_t(4) * 1024 * 1024 * sizeof(long) : std::size_t(512) * 1024;
    }
    bool CanAdviseHugePages() override
    {
        void* range = mmap(nullptr, HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                           -1, 0);
        if (range == MAP_FAILED)
            return false;
        const bool advised = madvise(range, HugePage, MADV_HUGEPAGE) == 0;
        munmap(range, HugePage);
        return advised;
    }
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
    std::size_t LargestMmapThreshold() override { return 0; }
    bool CanAdviseHugePages() override { return false; }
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

// The values the set-up gives the allocator.
struct HeapPlan {
    int MmapThreshold;
    int TrimThreshold;
    int TopPad;
};

// Decides every value before any is set; false when one would be refused or could not do its work.
bool PlanHeap(std::size_t reserve, std::size_t largestMmapThreshold, HeapPlan& plan)
{
    // Blocks up to 32 MB (the probe among them) come from the heap: a texture's or a level's buffers are made
    // again in freed memory instead of fresh (faulting) pages. An allocator that takes less is left alone.
    if (HeapMmapThreshold > largestMmapThreshold)
        return false;
    // The heap grows by the reserve on top of the probe; the allocator takes it as an int.
    const std::size_t largest = std::size_t(INT_MAX);
    if (reserve > largest)
        return false;
    // Once the probe goes back, the heap's free top holds the reserve and the probe (and less than a page
    // more); the trim threshold must lie above all of it, or the allocator gives it back to the system at
    // once. Twice the reserve, as far as an int goes; a reserve too small or too near the int's end for that
    // is refused.
    const std::size_t trim = reserve > largest / 2 ? largest : reserve * 2;
    if (trim < reserve + HeapProbeSize + HugePage)
        return false;
    plan.MmapThreshold = int(HeapMmapThreshold);
    plan.TrimThreshold = int(trim);
    plan.TopPad = int(reserve);
    return true;
}

} // namespace

bool PrepareHeap(HeapCalls& calls, std::size_t reserve)
{
    // Setting any threshold turns the allocator's own adjusting of them off for good, so everything that can
    // be found out first is: the values, and whether the kernel takes the advice at all.
    HeapPlan plan = {};
    if (!PlanHeap(reserve, calls.LargestMmapThreshold(), plan) || !calls.CanAdviseHugePages())
        return false;

    if (!calls.SetMmapThreshold(plan.MmapThreshold))
        return false;  // a value the allocator refuses changes nothing
    bool prepared = calls.SetTrimThreshold(plan.TrimThreshold);

    // One block bigger than what the heap has free makes the allocator grow the heap, by the top pad on top;
    // the grown range is address space only until it is used.
    prepared = prepared && calls.SetTopPad(plan.TopPad);
    void* probe = prepared ? calls.Allocate(HeapProbeSize) : nullptr;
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
        // The thresholds go back to the values the allocator starts with (it offers no way to read them, nor
        // to adjust them by itself again), before the probe is freed, so that the grown heap goes back too.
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
