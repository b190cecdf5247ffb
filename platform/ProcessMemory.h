// The process heap made ready for loading a lot at once: large blocks come from the heap and stay there for
// reuse, and the heap is advised for transparent huge pages, so data touched for the first time costs one page
// fault per 2 MB instead of one per 4 KB (faults are the larger part of loading textures, terrain and models).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ProcessMemory {

// Sets the heap up once per process (later calls only return the first answer): blocks up to 32 MB are
// served from the heap, freed memory is kept, and the heap is grown by reserve bytes of address space (no
// memory is touched) and advised for huge pages. False when the system's allocator or kernel offers no such
// thing; the heap then works as before. A kernel whose huge pages are set to "never" takes the advice (true)
// and gives no huge pages.
bool PrepareHeapForLoading(std::size_t reserve = std::size_t(256) << 20);

// The allocator's and the kernel's calls the set-up is made of: the system's for PrepareHeapForLoading, a
// test's own to see what is set and to make a call fail.
class HeapCalls {
public:
    virtual ~HeapCalls() = default;
    // The allocator's thresholds (bytes): above which a block is mapped on its own, above how much free
    // memory at the heap's top it goes back to the system, and how much more the heap grows each time. False
    // when the allocator does not take the value.
    virtual bool SetMmapThreshold(int bytes) = 0;
    virtual bool SetTrimThreshold(int bytes) = 0;
    virtual bool SetTopPad(int bytes) = 0;
    virtual void* Allocate(std::size_t bytes) = 0;
    virtual void Free(void* block) = 0;
    // The end of the heap's address range.
    virtual std::uintptr_t HeapEnd() = 0;
    // Advises the range for huge pages; false when the kernel refuses.
    virtual bool AdviseHugePages(std::uintptr_t start, std::size_t bytes) = 0;
};

// The allocator's own value of each threshold, which it starts with.
constexpr int AllocatorDefault = 128 * 1024;

// What PrepareHeapForLoading does, made through the given calls each time it is called. False (with every
// threshold back at the allocator's own value) when a call fails or reserve is beyond what the allocator takes.
bool PrepareHeap(HeapCalls& calls, std::size_t reserve);

// True when the kernel reports transparent huge pages as offered: "[always]" or "[madvise]" chosen in its mode
// file (the kernel's own unless another is given); false for "[never]", a missing file or anything else.
bool KernelOffersHugePages(const char* modeFile = "/sys/kernel/mm/transparent_hugepage/enabled");

// True when the heap's address range holding the given block is advised for huge pages (the "hg" flag of
// /proc/self/smaps); false when it is not or cannot be told.
bool IsAdvisedForHugePages(const void* block);

} // namespace ProcessMemory
