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
// thing, or when the reserve is one the set-up cannot keep (below 18 MB, or above 2 GB less 18 MB: the heap's
// free top after the set-up must fit under a trim threshold, an int); these are found out before anything is
// changed, and the heap then works exactly as before. A kernel whose huge pages are set to "never" takes the
// advice (true) and gives no huge pages.
bool PrepareHeapForLoading(std::size_t reserve = std::size_t(256) << 20);

// The allocator's and the kernel's calls the set-up is made of: the system's for PrepareHeapForLoading, a
// test's own to see what is set and to make a call fail.
class HeapCalls {
public:
    virtual ~HeapCalls() = default;
    // What can be asked without changing anything. The largest mapping threshold the allocator takes (0 when
    // it takes none), and whether the kernel takes the huge-page advice at all (asked on a mapping of its
    // own, away from the heap).
    virtual std::size_t LargestMmapThreshold() = 0;
    virtual bool CanAdviseHugePages() = 0;
    // The allocator's thresholds (bytes): above which a block is mapped on its own, above how much free
    // memory at the heap's top it goes back to the system, and how much more the heap grows each time. False
    // when the allocator does not take the value. Once one is set, the allocator no longer adjusts its
    // thresholds by itself, for the rest of the process, whatever is set afterwards.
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
// The mapping threshold the set-up gives, and the block it allocates to grow the heap.
constexpr std::size_t HeapMmapThreshold = std::size_t(32) << 20;
constexpr std::size_t HeapProbeSize = std::size_t(16) << 20;

// What PrepareHeapForLoading does, made through the given calls each time it is called. Everything that can
// be known beforehand is decided first: with a reserve the set-up cannot keep, a mapping threshold beyond
// the allocator's largest or a kernel that takes no huge-page advice it returns false without setting
// anything. False too when a later call fails (the probe block, the advice over the grown heap); every
// threshold is then back at the allocator's own value, though the allocator's own adjusting stays off.
bool PrepareHeap(HeapCalls& calls, std::size_t reserve);

// True when the kernel reports transparent huge pages as offered: "[always]" or "[madvise]" chosen in its mode
// file (the kernel's own unless another is given); false for "[never]", a missing file or anything else.
bool KernelOffersHugePages(const char* modeFile = "/sys/kernel/mm/transparent_hugepage/enabled");

// True when the heap's address range holding the given block is advised for huge pages (the "hg" flag of
// /proc/self/smaps); false when it is not or cannot be told.
bool IsAdvisedForHugePages(const void* block);

} // namespace ProcessMemory
