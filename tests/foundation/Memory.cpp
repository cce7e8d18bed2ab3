#include "foundation/Memory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under AddressSanitizer its own allocator serves every block.
#if defined(__SANITIZE_ADDRESS__)
#define QV_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_OWN_ALLOCATOR 1
#endif
#endif

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kGiB = 1024 * kMiB;

// Every test starts with the system's figures (see TestMain); these fake a machine.
struct SMachine {
    int64_t installed; // -1: the system cannot tell
    int64_t budget;
};

class MemoryBudget : public testing::TestWithParam<SMachine> {};

TEST_P(MemoryBudget, IsThreeQuartersOfInstalledMemoryIn64Bits)
{
    SetInstalledMemoryForTesting(GetParam().installed);
    EXPECT_EQ(GetMemoryBudget(), GetParam().budget);
    EXPECT_EQ(GetFreeMemoryBudget(), GetParam().budget - GetAllocatedMemory());
}

INSTANTIATE_TEST_SUITE_P(Machines, MemoryBudget,
    testing::Values(SMachine{512 * kMiB, 402653184}, SMachine{1 * kGiB, 805306368},
        // 32-bit arithmetic would overflow from here on.
        SMachine{3 * kGiB, 2415919104}, SMachine{8 * kGiB, 6 * kGiB},
        SMachine{kGiB * 1024, kGiB * 768},
        SMachine{-1, kDefaultMemoryBudget}));

TEST(MemoryBudgetFigures, PhysicalMemoryOfAFakedEightGiBMachine)
{
    SetInstalledMemoryForTesting(8 * kGiB);
    EXPECT_EQ(GetPhysicalMemory(), 8 * kGiB);
    EXPECT_EQ(CMemoryUtils::PhysicalMemory(), 8 * kGiB);
    // Free budget beyond the 32-bit range is reported whole.
    EXPECT_GT(GetFreeMemoryBudget(), int64_t(INT32_MAX));
    EXPECT_EQ(CMemoryUtils::PhysicalMemoryFree(), GetFreeMemoryBudget());
}

TEST(MemoryBudgetFigures, UnknownInstalledMemoryFallsBackToAvailableMemory)
{
    SetInstalledMemoryForTesting(-1);
    SetAvailableMemoryForTesting(300 * kMiB);
    EXPECT_EQ(GetPhysicalMemory(), 300 * kMiB);
    EXPECT_EQ(GetPurgeableMemory(), 300 * kMiB);
}

TEST(MemoryBudgetFigures, TheRealMachineReportsItsMemory)
{
    EXPECT_GT(GetPhysicalMemory(), 0);
    EXPECT_GT(GetMemoryBudget(), 0);
    EXPECT_TRUE(UsesVirtualMemory());
}

struct SBlockCase {
    unsigned request;
    int64_t counted;
};

class MemoryBlocks : public testing::TestWithParam<SBlockCase> {};

TEST_P(MemoryBlocks, CountTheRoundedSizePlusTheHeader)
{
    int64_t before = GetAllocatedMemory();
    void* p = AllocateMemory(GetParam().request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetAllocatedMemory() - before, GetParam().counted);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    std::memset(p, 0xA5, GetParam().request); // the whole request is ours (ASan checks)
    FreeMemory(p);
    EXPECT_EQ(GetAllocatedMemory(), before);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemoryBlocks,
    testing::Values(SBlockCase{0, 16}, SBlockCase{1, 20}, SBlockCase{4, 20}, SBlockCase{5, 24},
        SBlockCase{1000001, 1000020}));

TEST(MemoryAllocation, FreeOfNullIsIgnored)
{
    int64_t before = GetAllocatedMemory();
    FreeMemory(nullptr);
    EXPECT_EQ(GetAllocatedMemory(), before);
}

TEST(MemoryAllocation, LowersTheFreeBudgetByTheBlockAndRaisesItOnFree)
{
    SetInstalledMemoryForTesting(8 * kGiB);
    int64_t before = GetFreeMemoryBudget();
    void* p = AllocateMemory(100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(GetFreeMemoryBudget(), before - 116);
    FreeMemory(p);
    EXPECT_EQ(GetFreeMemoryBudget(), before);
}

TEST(MemoryAllocation, RequestWhoseBlockExceeds32BitsIsRefused)
{
    int64_t before = GetAllocatedMemory();
    EXPECT_EQ(AllocateMemory(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(AllocateMemory(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(GetAllocatedMemory(), before);
}

TEST(MemoryAllocation, PastTheBudgetTheSystemServesWhileItKeepsItsReserve)
{
    SetInstalledMemoryForTesting(4 * kMiB); // budget 3 MiB
    int64_t before = GetAllocatedMemory();

    // Inside the budget but not leaving its 2 MiB reserve: the system serves.
    SetAvailableMemoryForTesting(64 * kMiB);
    void* a = AllocateMemory(unsigned(2 * kMiB));
    ASSERT_NE(a, nullptr);
    void* b = AllocateMemory(unsigned(2 * kMiB)); // budget now overspent
    ASSERT_NE(b, nullptr);
    // Overspent: the free budget is the system's available memory, never negative.
    EXPECT_EQ(GetFreeMemoryBudget(), 64 * kMiB);

    // The system could only give it by going into its reserve: refused.
    SetAvailableMemoryForTesting(3 * kMiB);
    EXPECT_EQ(AllocateMemory(unsigned(1 * kMiB)), nullptr);
    SetAvailableMemoryForTesting(-1);
    EXPECT_EQ(AllocateMemory(16), nullptr);
    EXPECT_EQ(GetFreeMemoryBudget(), 0);

    FreeMemory(a);
    FreeMemory(b);
    EXPECT_EQ(GetAllocatedMemory(), before);
}

TEST(MemoryAllocation, InjectedFailureHitsExactlyTheChosenRequests)
{
    int64_t before = GetAllocatedMemory();
    InjectAllocationFailure(2, 2);
    void* results[5];
    for (void*& p : results)
        p = AllocateMemory(8);
    EXPECT_NE(results[0], nullptr);
    EXPECT_NE(results[1], nullptr);
    EXPECT_EQ(results[2], nullptr);
    EXPECT_EQ(results[3], nullptr);
    EXPECT_NE(results[4], nullptr);
    EXPECT_EQ(GetAllocatedMemory() - before, 3 * 24);
    for (void* p : results)
        FreeMemory(p);
    EXPECT_EQ(GetAllocatedMemory(), before);
}

TEST(MemoryAllocation, InjectionCanBeTurnedOff)
{
    InjectAllocationFailure(0, 5);
    InjectAllocationFailure(0, 0);
    void* p = AllocateMemory(8);
    EXPECT_NE(p, nullptr);
    FreeMemory(p);
}

// Band-sized blocks come from the heap and stay with the process once freed,
// so the next page reuses memory that is already faulted in.
TEST(MemoryAllocation, BandSizedBlocksComeFromTheHeapAndFreedHeapIsKept)
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the C library's allocator is not in use";
#else
    SetInstalledMemoryForTesting(64 * kGiB);
    FreeMemory(AllocateMemory(16)); // the allocator is set up on first use
    const size_t mapped = mallinfo2().hblkhd;
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i) {
        blocks.push_back(AllocateMemory(unsigned(kMiB + 1000 * i)));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), i, size_t(kMiB));
    }
    // The default settings would map each of these on its own.
    EXPECT_LT(mallinfo2().hblkhd, mapped + size_t(kMiB));
    const size_t heap = mallinfo2().arena;
    for (void* b : blocks)
        FreeMemory(b);
    // ... and give all of them back to the system when freed.
    EXPECT_GE(mallinfo2().arena + size_t(kMiB), heap);
    SetInstalledMemoryForTesting(0);
#endif
}

// Levels are made on threads of their own and viewed on the program's: what
// a thread lets go must serve the next block of any thread, not stay in an
// arena of that thread's own.
TEST(MemoryAllocation, ABlockFreedOnAnotherThreadServesTheNextOfThisOne)
{
#if !defined(__GLIBC__) || defined(QV_OWN_ALLOCATOR)
    GTEST_SKIP() << "the C library's allocator is not in use";
#else
    // In a process of its own, where no thread has taken an arena yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PrepareAllocator();
            SetInstalledMemoryForTesting(64 * kGiB);
            constexpr unsigned kBlock = unsigned(8 * kMiB);
            void* freed = nullptr;
            std::thread([&] {
                void* p = AllocateMemory(kBlock);
                if (p != nullptr)
                    std::memset(p, 1, kBlock);
                freed = p;
                FreeMemory(p);
            }).join();
            void* again = AllocateMemory(kBlock);
            char* text = nullptr;
            size_t size = 0;
            FILE* info = open_memstream(&text, &size);
            malloc_info(0, info);
            std::fclose(info);
            int heaps = 0;
            for (char const* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
                ++heaps;
            std::free(text);
            // Where the freed block stood, give or take the thread's own small blocks
            // freed at its end.
            const auto apart = std::abs(reinterpret_cast<intptr_t>(again) - reinterpret_cast<intptr_t>(freed));
            const bool reused = freed != nullptr && again != nullptr && apart < intptr_t(kMiB);
            std::fprintf(stderr, "heaps %d, %s\n", heaps, reused ? "reused" : "not reused");
            std::exit(heaps == 1 && reused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "heaps 1, reused");
#endif
}

TEST(MemoryHelpers, FillSetsExactlyTheCountAndIgnoresNonPositiveCounts)
{
    unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    FillMemory(bytes + 1, 5, 0xEE);
    unsigned char const filled[8] = {1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 7, 8};
    EXPECT_EQ(std::memcmp(bytes, filled, 8), 0);
    FillMemory(bytes, 0, 0);
    FillMemory(bytes, -3, 0);
    EXPECT_EQ(std::memcmp(bytes, filled, 8), 0);
}

TEST(MemoryHelpers, MoveHandlesOverlapBothWaysAndIgnoresNonPositiveCounts)
{
    char up[] = "abcdefgh";
    MoveMemory(up + 2, up, 5);
    EXPECT_STREQ(up, "ababcdeh");
    char down[] = "abcdefgh";
    MoveMemory(down, down + 2, 5);
    EXPECT_STREQ(down, "cdefgfgh");
    MoveMemory(down, "zz", -1);
    MoveMemory(down, "zz", 0);
    EXPECT_STREQ(down, "cdefgfgh");
}

TEST(MemoryHelpers, CompareTellsEqualFromDifferent)
{
    char const a[] = "1234567";
    char const b[] = "1234567";
    char const c[] = "1234568";
    char const d[] = "0234567";
    EXPECT_EQ(CompareMemory(a, b, 7), 0);
    EXPECT_NE(CompareMemory(a, c, 7), 0); // differs in the word-sized tail
    EXPECT_NE(CompareMemory(a, d, 7), 0); // differs in the leading bytes
    EXPECT_EQ(CompareMemory(a, c, 6), 0);
    EXPECT_EQ(CompareMemory(a, b, 0), 1); // an empty compare counts as different
}

TEST(Ticks, FakeClockStepsOnEveryReadAndRestoresTheSystemClock)
{
    {
        CFakeTicks clock(500, 60);
        EXPECT_EQ(GetTicks(), 500u);
        EXPECT_EQ(GetTicks(), 560u);
        clock.Advance(1000);
        EXPECT_EQ(GetTicks(), 1620u);
        clock.SetStep(0);
        clock.Set(7);
        EXPECT_EQ(GetTicks(), 7u);
        EXPECT_EQ(GetTicks(), 7u);
    }
    // Back on the monotonic clock: about 60 a second.
    unsigned start = GetTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    unsigned elapsed = GetTicks() - start;
    EXPECT_GE(elapsed, 5u);
    EXPECT_LE(elapsed, 60u);
}

TEST(Ticks, WaitLoopRunsIntoItsTimeOutWithoutWaiting)
{
    CFakeTicks clock(0, 10);
    auto started = std::chrono::steady_clock::now();
    unsigned begin = GetTicks();
    int rounds = 0;
    while (GetTicks() - begin < 600) { // a ten-second time-out
        GiveIdleTime();
        ++rounds;
    }
    EXPECT_EQ(rounds, 59);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

} // namespace
