// The process heap made ready for loading a lot at once: large blocks come from the heap and stay there for
// reuse, and the heap is advised for transparent huge pages, so data touched for the first time costs one page
// fault per 2 MB instead of one per 4 KB (faults are the larger part of loading textures, terrain and models).
#pragma once

#include <cstddef>

namespace ProcessMemory {

// Sets the heap up once per process (later calls only return the first answer): blocks up to 32 MB are
// served from the heap, freed memory is kept, and the heap is grown by reserve bytes of address space (no
// memory is touched) and advised for huge pages. False when the system's allocator or kernel offers no such
// thing; the heap then works as before.
bool PrepareHeapForLoading(std::size_t reserve = std::size_t(256) << 20);

// True when the heap's address range holding the given block is advised for huge pages (the "hg" flag of
// /proc/self/smaps); false when it is not or cannot be told.
bool IsAdvisedForHugePages(const void* block);

} // namespace ProcessMemory
