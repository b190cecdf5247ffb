// Tests of the heap set-up for loading: once prepared, large blocks come from a heap range advised for huge
// pages (where the kernel offers them) and are handed out again; a set-up that fails changes nothing.
#include "platform/ProcessMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void WriteText(const char* path, const char* text)
{
    std::FILE* file = std::fopen(path, "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text, file);
    std::fclose(file);
}

TEST(ProcessMemory, LargeBlocksComeFromTheAdvisedHeapAndAreUsedAgain)
{
    const bool prepared = ProcessMemory::PrepareHeapForLoading();
    EXPECT_EQ(ProcessMemory::PrepareHeapForLoading(), prepared);  // the first answer stands
    if (!prepared) {
        // Sanitizer builds and other allocators: the heap is left as it was.
        GTEST_SKIP() << "the allocator or kernel offers no heap set-up here";
    }
    // A kernel set to "never" takes the advice but gives no huge pages: only the reuse can be seen there.
    const bool hugePages = ProcessMemory::KernelOffersHugePages();

    // A texture-sized block (8 MB, above the allocator's usual mapping threshold) lies in the advised heap
    // (all but its first huge page at most, which it may share with the heap used before).
    const std::size_t size = std::size_t(8) << 20;
    std::unique_ptr<char[]> first(new char[size]);
    std::memset(first.get(), 1, size);
    if (hugePages) {
        EXPECT_TRUE(ProcessMemory::IsAdvisedForHugePages(first.get() + (std::size_t(2) << 20)));
        EXPECT_TRUE(ProcessMemory::IsAdvisedForHugePages(first.get() + size - 1));
    }
    const void* where = first.get();
    first.reset();
    // The freed block is handed out again rather than given back to the system.
    std::unique_ptr<char[]> second(new char[size]);
    EXPECT_EQ(static_cast<const void*>(second.get()), where);
    if (!hugePages)
        GTEST_SKIP() << "the kernel offers no transparent huge pages (set to never, or not built in)";
}

// What the kernel reports in its mode file, the choice in brackets.
TEST(ProcessMemory, HugePagesAreOfferedWhenTheKernelSaysAlwaysOrMadvise)
{
    const struct {
        const char* text;
        bool offered;
    } cases[] = {
        {"[always] madvise never\n", true},
        {"always [madvise] never\n", true},
        {"always madvise [never]\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        WriteText("enabled", c.text);
        EXPECT_EQ(ProcessMemory::KernelOffersHugePages("enabled"), c.offered) << c.text;
    }
    EXPECT_FALSE(ProcessMemory::KernelOffersHugePages("missing/enabled"));
}

// The allocator and kernel as the set-up sees them: thresholds that start at the allocator's own values, a
// heap that grows by the top pad when a block is asked for, and calls that can be made to fail.
class FakeHeap : public ProcessMemory::HeapCalls {
public:
    bool SetMmapThreshold(int bytes) override { return !RefuseMmapThreshold && Set(MmapThreshold, bytes); }
    bool SetTrimThreshold(int bytes) override { return !RefuseTrimThreshold && Set(TrimThreshold, bytes); }
    bool SetTopPad(int bytes) override { return Set(TopPad, bytes); }
    void* Allocate(std::size_t bytes) override
    {
        if (NoBlock)
            return nullptr;
        ++Blocks;
        // The heap grows by the block and the pad; a block taken elsewhere lies above the heap's end.
        End = BlockElsewhere ? Block - 4096 : Block + bytes + std::uintptr_t(std::uint32_t(TopPad));
        return reinterpret_cast<void*>(Block);
    }
    void Free(void* block) override
    {
        if (block == reinterpret_cast<void*>(Block))
            --Blocks;
        TrimThresholdAtFree = TrimThreshold;
    }
    std::uintptr_t HeapEnd() override { return End; }
    bool AdviseHugePages(std::uintptr_t start, std::size_t bytes) override
    {
        AdvisedFrom = start;
        AdvisedTo = start + bytes;
        return !RefuseAdvice;
    }

    bool AsTheAllocatorStarted() const
    {
        const int start = ProcessMemory::AllocatorDefault;
        return MmapThreshold == start && TrimThreshold == start && TopPad == start;
    }

    int MmapThreshold = ProcessMemory::AllocatorDefault;
    int TrimThreshold = ProcessMemory::AllocatorDefault;
    int TopPad = ProcessMemory::AllocatorDefault;
    bool RefuseMmapThreshold = false, RefuseTrimThreshold = false, NoBlock = false, BlockElsewhere = false,
         RefuseAdvice = false;
    const std::uintptr_t Block = std::uintptr_t(0x5555) << 28;  // a heap-like address, 2 MB aligned
    std::uintptr_t End = 0;
    int Blocks = 0;  // probe blocks not given back
    int TrimThresholdAtFree = 0;
    std::uintptr_t AdvisedFrom = 0, AdvisedTo = 0;

private:
    static bool Set(int& value, int bytes)
    {
        value = bytes;
        return true;
    }
};

TEST(ProcessMemory, TheSetUpSetsTheThresholdsAndAdvisesTheGrownHeap)
{
    const std::size_t MB = std::size_t(1) << 20;
    for (std::size_t reserve : {std::size_t(64) * MB, std::size_t(256) * MB, std::size_t(1024) * MB}) {
        FakeHeap heap;
        EXPECT_TRUE(ProcessMemory::PrepareHeap(heap, reserve)) << reserve / MB;
        EXPECT_EQ(heap.MmapThreshold, 32 << 20) << reserve / MB;
        // The free heap top after the probe (the reserve and the probe) stays; the pad is the usual one again.
        ASSERT_GT(heap.TrimThreshold, 0) << reserve / MB;
        EXPECT_GT(std::size_t(heap.TrimThreshold), reserve + 16 * MB) << reserve / MB;
        EXPECT_EQ(heap.TopPad, ProcessMemory::AllocatorDefault) << reserve / MB;
        EXPECT_EQ(heap.Blocks, 0) << reserve / MB;
        EXPECT_EQ(heap.AdvisedFrom, heap.Block) << reserve / MB;
        EXPECT_EQ(heap.AdvisedTo, heap.Block + 16 * MB + reserve) << reserve / MB;
    }
}

// Whatever step fails, the allocator is left with the values it started with.
TEST(ProcessMemory, AFailedSetUpLeavesTheThresholdsAsTheyWere)
{
    struct Case {
        const char* what;
        void (*make)(FakeHeap&);
        std::size_t reserve;
    };
    const std::size_t MB = std::size_t(1) << 20;
    const Case cases[] = {
        {"the mapping threshold refused", [](FakeHeap& h) { h.RefuseMmapThreshold = true; }, 256 * MB},
        {"the trim threshold refused", [](FakeHeap& h) { h.RefuseTrimThreshold = true; }, 256 * MB},
        {"no block for the probe", [](FakeHeap& h) { h.NoBlock = true; }, 256 * MB},
        {"the probe taken outside the heap", [](FakeHeap& h) { h.BlockElsewhere = true; }, 256 * MB},
        {"the advice refused", [](FakeHeap& h) { h.RefuseAdvice = true; }, 256 * MB},
        {"a reserve beyond what a threshold holds", [](FakeHeap&) {}, std::size_t(3) << 30},
    };
    for (const Case& c : cases) {
        FakeHeap heap;
        c.make(heap);
        EXPECT_FALSE(ProcessMemory::PrepareHeap(heap, c.reserve)) << c.what;
        EXPECT_TRUE(heap.AsTheAllocatorStarted())
            << c.what << ": mmap " << heap.MmapThreshold << ", trim " << heap.TrimThreshold << ", pad " << heap.TopPad;
        EXPECT_EQ(heap.Blocks, 0) << c.what;
        // The probe went back with the allocator's own threshold, which gives the grown heap back.
        if (heap.End != 0) {
            EXPECT_EQ(heap.TrimThresholdAtFree, ProcessMemory::AllocatorDefault) << c.what;
        }
    }
}

TEST(ProcessMemory, AStackAddressIsNotInTheAdvisedHeap)
{
    int local = 0;
    EXPECT_FALSE(ProcessMemory::IsAdvisedForHugePages(&local));
}

} // namespace
