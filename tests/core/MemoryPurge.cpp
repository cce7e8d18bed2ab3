// The memory purge: the periodical's pace, the low-memory message's count of
// bytes freed, and an allocation that succeeds because the purge made room.
#include "core/GarbageCollector.h"

#include "foundation/LowMemory.h"
#include "foundation/Memory.h"
#include "raster/BandCacheRegistry.h"
#include "raster/PageBuffer.h"

#include "support/TestPageBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using qvtest::CTestPageBuffer;

namespace {

std::vector<uint8_t> Pattern(size_t bytes, int seed)
{
    std::vector<uint8_t> v(bytes);
    for (size_t i = 0; i < bytes; ++i)
        v[i] = uint8_t(i * 7 + seed * 31 + (i >> 8));
    return v;
}

// An in-memory page whose two bands sit in its band cache, idle for longer
// than any idle limit once the clock has moved on. The band delivered last
// stays protected; the hidden separation's band can go.
std::unique_ptr<CTestPageBuffer> PageWithCachedBands(CFakeTicks& clock)
{
    auto page = std::make_unique<CTestPageBuffer>();
    page->SetCompressedBand(0, Pattern(256, 1), 8);
    page->SetCompressedBand(1, Pattern(256, 2), 8);
    EXPECT_TRUE(page->Open(nullptr, "Vol:pages:p1", kModeView, true, true));
    EXPECT_TRUE(page->GetBand(0, 0));
    EXPECT_TRUE(page->GetBand(1, 0));
    page->HideSeparation(0);
    clock.Advance(kBandCacheIdleMax + 100);
    return page;
}

int64_t CachedBytes(CTestPageBuffer const& page)
{
    return page.BandCache().RawBytes + page.BandCache().DecodedBytes;
}

} // namespace

TEST(MemoryPurge, ThePeriodicalPurgesOnlyAfterMoreThanSixTicks)
{
    CFakeTicks clock(100000);
    QVGarbageCollector collector;
    collector.SpendTime();
    EXPECT_EQ(collector.LastPurge(), 100000u);

    auto page = PageWithCachedBands(clock);
    unsigned const start = clock.Now();
    int64_t const first = CachedBytes(*page);
    collector.SpendTime(); // long after the last purge: purges now
    EXPECT_EQ(collector.LastPurge(), start);
    EXPECT_LT(CachedBytes(*page), first);

    auto again = PageWithCachedBands(clock);
    clock.Set(start + 6);
    int64_t const held = CachedBytes(*again);
    ASSERT_GT(held, 0);
    // Six ticks later: too early (the clock was moved back to show just that).
    collector.SpendTime();
    EXPECT_EQ(collector.LastPurge(), start);
    EXPECT_EQ(CachedBytes(*again), held);
    clock.Set(start + 7 + kBandCacheIdleMax);
    collector.SpendTime();
    EXPECT_EQ(collector.LastPurge(), start + 7 + kBandCacheIdleMax);
    EXPECT_LT(CachedBytes(*again), held);
}

TEST(MemoryPurge, TheLowMemoryMessageReportsTheBytesTheBandCachesGaveBack)
{
    CFakeTicks clock(100000);
    QVGarbageCollector collector;

    int32_t word = 12345; // the request: not what comes back
    collector.ListenToMessage(kLowMemoryMessage, &word);
    EXPECT_EQ(word, 0) << "nothing cached, nothing freed";

    auto page = PageWithCachedBands(clock);
    int64_t const held = CachedBytes(*page);
    ASSERT_GT(held, 0);
    word = 1;
    collector.ListenToMessage(802, &word);
    EXPECT_EQ(word, 1) << "another message is ignored";
    EXPECT_EQ(CachedBytes(*page), held);

    collector.ListenToMessage(kLowMemoryMessage, &word);
    int64_t const left = CachedBytes(*page);
    EXPECT_LT(left, held);
    EXPECT_EQ(word, held - left) << "the drop in the page's cache, raw and decoded";
}

TEST(MemoryPurge, AnAllocationThatFailsOnceSucceedsWhenTheListenerFreedMemory)
{
    CFakeTicks clock(100000);
    {
        // No listener: the failure stands.
        InjectAllocationFailure(0, 1);
        EXPECT_EQ(AllocateMemory(1000), nullptr);
    }
    QVGarbageCollector collector;
    {
        // A listener that finds nothing to free: the failure stands too.
        InjectAllocationFailure(0, 1);
        EXPECT_EQ(AllocateMemory(1000), nullptr);
    }
    auto page = PageWithCachedBands(clock);
    int64_t const held = CachedBytes(*page);
    InjectAllocationFailure(0, 1);
    void* block = AllocateMemory(1000);
    EXPECT_NE(block, nullptr);
    EXPECT_LT(CachedBytes(*page), held) << "the purge made the room";
    FreeMemory(block);
    InjectAllocationFailure(0, 0);
}

TEST(MemoryPurge, ListenersAreCalledInOrderUntilTheRequestIsMet)
{
    struct CCounting : CLowMemoryListener {
        int32_t gives = 0;
        std::vector<int32_t> requests;
        void ListenToMessage(long message, void* parameter) override
        {
            ASSERT_EQ(message, kLowMemoryMessage);
            auto* word = static_cast<int32_t*>(parameter);
            requests.push_back(*word);
            *word = gives;
        }
    } first, second, third;
    first.gives = 300;
    second.gives = 800;
    third.gives = 5;
    AddLowMemoryListener(&first);
    AddLowMemoryListener(&second);
    AddLowMemoryListener(&second); // listed once
    AddLowMemoryListener(&third);
    EXPECT_EQ(NotifyLowMemory(1000), 1100);
    EXPECT_EQ(first.requests, std::vector<int32_t>{1000});
    EXPECT_EQ(second.requests, std::vector<int32_t>{1000});
    EXPECT_TRUE(third.requests.empty()) << "the request was met before";
    RemoveLowMemoryListener(&first);
    RemoveLowMemoryListener(&second);
    RemoveLowMemoryListener(&third);
    EXPECT_EQ(NotifyLowMemory(1000), 0);
}
