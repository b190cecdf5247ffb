// Tests of the heap set-up for loading: once prepared, large blocks come from a heap range advised for huge
// pages (where the kernel offers them) and are handed out again; a set-up that fails changes nothing.
#include "platform/ProcessMemory.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
// heap that grows by the top pad when a block is asked for, and calls that can be made to fail. Every call
// that changes something or hands out memory is recorded by its name.
class FakeHeap : public ProcessMemory::HeapCalls {
public:
    std::size_t LargestMmapThreshold() override { return Largest; }
    bool CanAdviseHugePages() override { return !RefuseAdvice; }
    bool SetMmapThreshold(int bytes) override
    {
        Calls.push_back("SetMmapThreshold");
        // As the C library does, a value above the largest is refused and changes nothing.
        return !RefuseMmapThreshold && bytes >= 0 && std::size_t(bytes) <= Largest && Set(MmapThreshold, bytes);
    }
    bool SetTrimThreshold(int bytes) override
    {
        Calls.push_back("SetTrimThreshold");
        return !RefuseTrimThreshold && Set(TrimThreshold, bytes);
    }
    bool SetTopPad(int bytes) override
    {
        Calls.push_back("SetTopPad");
        return Set(TopPad, bytes);
    }
    void* Allocate(std::size_t bytes) override
    {
        Calls.push_back("Allocate");
        if (NoBlock)
            return nullptr;
        ++Blocks;
        // The heap grows by the block and the pad; a block taken elsewhere lies above the heap's end.
        End = BlockElsewhere ? Block - 4096 : Block + bytes + std::uintptr_t(std::uint32_t(TopPad));
        return reinterpret_cast<void*>(Block);
    }
    void Free(void* block) override
    {
        Calls.push_back("Free");
        if (block == reinterpret_cast<void*>(Block))
            --Blocks;
        TrimThresholdAtFree = TrimThreshold;
    }
    std::uintptr_t HeapEnd() override { return End; }
    bool AdviseHugePages(std::uintptr_t start, std::size_t bytes) override
    {
        Calls.push_back("AdviseHugePages");
        AdvisedFrom = start;
        AdvisedTo = start + bytes;
        return !RefuseAdvice && !RefuseHeapAdvice;
    }

    bool AsTheAllocatorStarted() const
    {
        const int start = ProcessMemory::AllocatorDefault;
        return MmapThreshold == start && TrimThreshold == start && TopPad == start;
    }

    int MmapThreshold = ProcessMemory::AllocatorDefault;
    int TrimThreshold = ProcessMemory::AllocatorDefault;
    int TopPad = ProcessMemory::AllocatorDefault;
    std::size_t Largest = std::size_t(32) << 20;  // the C library's on a 64-bit system
    bool RefuseMmapThreshold = false, RefuseTrimThreshold = false, NoBlock = false, BlockElsewhere = false,
         RefuseAdvice = false, RefuseHeapAdvice = false;  // a kernel built without huge pages; the heap refused
    const std::uintptr_t Block = std::uintptr_t(0x5555) << 28;  // a heap-like address, 2 MB aligned
    std::uintptr_t End = 0;
    int Blocks = 0;  // probe blocks not given back
    int TrimThresholdAtFree = 0;
    std::uintptr_t AdvisedFrom = 0, AdvisedTo = 0;
    std::vector<std::string> Calls;

private:
    static bool Set(int& value, int bytes)
    {
        value = bytes;
        return true;
    }
};

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return text;
}

TEST(ProcessMemory, TheSetUpSetsTheThresholdsAndAdvisesTheGrownHeap)
{
    const std::size_t MB = std::size_t(1) << 20;
    // From the smallest reserve whose heap top a trim threshold of twice its size keeps to the largest one
    // whose top still fits under the largest trim threshold.
    for (std::size_t reserve : {std::size_t(18) * MB, std::size_t(64) * MB, std::size_t(256) * MB,
                                std::size_t(1024) * MB, std::size_t(INT_MAX) - 18 * MB}) {
        FakeHeap heap;
        EXPECT_TRUE(ProcessMemory::PrepareHeap(heap, reserve)) << reserve;
        EXPECT_EQ(heap.MmapThreshold, 32 << 20) << reserve;
        // The free heap top after the probe (the reserve and the probe) stays; the pad is the usual one again.
        ASSERT_GT(heap.TrimThreshold, 0) << reserve;
        EXPECT_GT(std::size_t(heap.TrimThreshold), reserve + 16 * MB) << reserve;
        EXPECT_EQ(heap.TopPad, ProcessMemory::AllocatorDefault) << reserve;
        EXPECT_EQ(heap.Blocks, 0) << reserve;
        EXPECT_EQ(heap.AdvisedFrom, heap.Block) << reserve;
        // Up to the last whole huge page of the grown heap.
        EXPECT_EQ(heap.AdvisedTo, (heap.Block + 16 * MB + reserve) & ~std::uintptr_t(2 * MB - 1)) << reserve;
    }
}

// Setting any threshold ends the allocator's own adjusting of them for good, so a set-up that can be seen to
// fail beforehand sets nothing at all: values the allocator would refuse, a reserve whose heap top would be
// given back at once (the trim threshold, an int, cannot lie above it), a kernel without huge pages.
TEST(ProcessMemory, ASetUpThatWouldFailIsRefusedBeforeAnythingIsSet)
{
    struct Case {
        const char* what;
        void (*make)(FakeHeap&);
        std::size_t reserve;
    };
    const std::size_t MB = std::size_t(1) << 20;
    const Case cases[] = {
        {"a reserve beyond an int", [](FakeHeap&) {}, std::size_t(3) << 30},
        {"a reserve of the largest int", [](FakeHeap&) {}, std::size_t(INT_MAX)},
        {"a reserve whose top passes the largest int", [](FakeHeap&) {}, std::size_t(INT_MAX) - 16 * MB},
        {"a reserve just too large", [](FakeHeap&) {}, std::size_t(INT_MAX) - 18 * MB + 1},
        {"a reserve smaller than the probe", [](FakeHeap&) {}, 8 * MB},
        {"no reserve", [](FakeHeap&) {}, 0},
        {"an allocator whose largest mapping threshold is 512 KB",
         [](FakeHeap& h) { h.Largest = std::size_t(512) << 10; }, 256 * MB},
        {"a kernel without huge pages", [](FakeHeap& h) { h.RefuseAdvice = true; }, 256 * MB},
    };
    for (const Case& c : cases) {
        FakeHeap heap;
        c.make(heap);
        EXPECT_FALSE(ProcessMemory::PrepareHeap(heap, c.reserve)) << c.what;
        EXPECT_EQ(Joined(heap.Calls), "") << c.what;
        EXPECT_TRUE(heap.AsTheAllocatorStarted()) << c.what;
    }
}

// Whatever later step fails, the allocator is left with the values it started with.
TEST(ProcessMemory, AFailedSetUpLeavesTheThresholdsAsTheyWere)
{
    struct Case {
        const char* what;
        void (*make)(FakeHeap&);
        const char* calls;  // what was called
    };
    const Case cases[] = {
        {"the mapping threshold refused", [](FakeHeap& h) { h.RefuseMmapThreshold = true; }, "SetMmapThreshold"},
        {"the trim threshold refused", [](FakeHeap& h) { h.RefuseTrimThreshold = true; },
         "SetMmapThreshold SetTrimThreshold SetTopPad SetMmapThreshold SetTrimThreshold"},
        {"no block for the probe", [](FakeHeap& h) { h.NoBlock = true; },
         "SetMmapThreshold SetTrimThreshold SetTopPad Allocate SetTopPad SetMmapThreshold SetTrimThreshold"},
        {"the probe taken outside the heap", [](FakeHeap& h) { h.BlockElsewhere = true; },
         "SetMmapThreshold SetTrimThreshold SetTopPad Allocate SetTopPad SetMmapThreshold SetTrimThreshold Free"},
        {"the advice over the grown heap refused", [](FakeHeap& h) { h.RefuseHeapAdvice = true; },
         "SetMmapThreshold SetTrimThreshold SetTopPad Allocate SetTopPad AdviseHugePages SetMmapThreshold "
         "SetTrimThreshold Free"},
    };
    for (const Case& c : cases) {
        FakeHeap heap;
        c.make(heap);
        EXPECT_FALSE(ProcessMemory::PrepareHeap(heap, std::size_t(256) << 20)) << c.what;
        EXPECT_TRUE(heap.AsTheAllocatorStarted())
            << c.what << ": mmap " << heap.MmapThreshold << ", trim " << heap.TrimThreshold << ", pad " << heap.TopPad;
        EXPECT_EQ(heap.Blocks, 0) << c.what;
        EXPECT_EQ(Joined(heap.Calls), c.calls) << c.what;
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
