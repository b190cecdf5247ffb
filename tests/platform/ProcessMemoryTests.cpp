// Tests of the heap set-up for loading: once prepared, large blocks come from a heap range advised for huge
// pages (where the kernel offers them), memory freed there is handed out again, and asking twice is harmless.
#include "platform/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

bool KernelOffersHugePages()
{
    std::FILE* mode = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (mode == nullptr)
        return false;
    char text[128] = {};
    const bool read = std::fgets(text, sizeof text, mode) != nullptr;
    std::fclose(mode);
    return read && std::strstr(text, "[never]") == nullptr;
}

TEST(ProcessMemory, LargeBlocksComeFromTheAdvisedHeapAndAreUsedAgain)
{
    const bool prepared = ProcessMemory::PrepareHeapForLoading();
    EXPECT_EQ(ProcessMemory::PrepareHeapForLoading(), prepared);  // the first answer stands
    if (!prepared) {
        // Sanitizer builds and other allocators: the heap is left as it was.
        GTEST_SKIP() << "the allocator or kernel offers no heap set-up here";
    }
    ASSERT_TRUE(KernelOffersHugePages());

    // A texture-sized block (8 MB, above the allocator's usual mapping threshold) lies in the advised heap
    // (all but its first huge page at most, which it may share with the heap used before).
    const std::size_t size = std::size_t(8) << 20;
    std::unique_ptr<char[]> first(new char[size]);
    std::memset(first.get(), 1, size);
    EXPECT_TRUE(ProcessMemory::IsAdvisedForHugePages(first.get() + (std::size_t(2) << 20)));
    EXPECT_TRUE(ProcessMemory::IsAdvisedForHugePages(first.get() + size - 1));
    const void* where = first.get();
    first.reset();
    // The freed block is handed out again rather than given back to the system.
    std::unique_ptr<char[]> second(new char[size]);
    EXPECT_EQ(static_cast<const void*>(second.get()), where);
}

TEST(ProcessMemory, AStackAddressIsNotInTheAdvisedHeap)
{
    int local = 0;
    EXPECT_FALSE(ProcessMemory::IsAdvisedForHugePages(&local));
}

} // namespace
