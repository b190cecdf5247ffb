// Counts the program's heap allocations through operator new and the blocks given back through operator delete,
// for benchmarks that report allocations per frame or blocks kept. Replaces the global operator new and delete:
// include it in exactly one source of a program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace CountedAllocations {

inline std::atomic<long long> count{0};
inline std::atomic<long long> released{0};

// Calls of operator new so far.
inline long long Count()
{
    return count.load(std::memory_order_relaxed);
}

// Blocks from operator new not yet given back.
inline long long Live()
{
    return count.load(std::memory_order_relaxed) - released.load(std::memory_order_relaxed);
}

inline void* Allocate(std::size_t size)
{
    count.fetch_add(1, std::memory_order_relaxed);
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

inline void* AllocateAligned(std::size_t size, std::align_val_t alignment)
{
    count.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    void* block = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

inline void Release(void* block)
{
    if (block != nullptr)
        released.fetch_add(1, std::memory_order_relaxed);
    std::free(block);
}

} // namespace CountedAllocations

void* operator new(std::size_t size) { return CountedAllocations::Allocate(size); }
void* operator new[](std::size_t size) { return CountedAllocations::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return CountedAllocations::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return CountedAllocations::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return CountedAllocations::AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return CountedAllocations::AllocateAligned(size, alignment);
}
void operator delete(void* block) noexcept { CountedAllocations::Release(block); }
void operator delete[](void* block) noexcept { CountedAllocations::Release(block); }
void operator delete(void* block, std::size_t) noexcept { CountedAllocations::Release(block); }
void operator delete[](void* block, std::size_t) noexcept { CountedAllocations::Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { CountedAllocations::Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { CountedAllocations::Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { CountedAllocations::Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { CountedAllocations::Release(block); }
