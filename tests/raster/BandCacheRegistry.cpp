// The band-cache registry and the memory reclaimer, on hand-made caches and
// the fake clock (which starts at 1000 and stands still unless moved).
#include "raster/BandCacheRegistry.h"

#include "foundation/Memory.h"
#include "raster/BandCache.h"
#include "support/FreeBudget.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using qvtest::kMiB;
using qvtest::SetFreeBudget;

namespace {

struct SEntrySpec {
    unsigned lastUse;
    int raw;
    int decoded;
};

// A band cache that registers itself and holds real counted blocks.
class CTestCache {
public:
    explicit CTestCache(std::vector<SEntrySpec> const& specs, bool registerIt = true)
    {
        EXPECT_TRUE(cache.Allocate(int(specs.size())));
        for (size_t i = 0; i < specs.size(); ++i) {
            SBandCacheEntry& e = cache.Entries[i];
            e.LastUse = specs[i].lastUse;
            if (specs[i].raw != 0) {
                e.RawData = AllocateMemory(unsigned(specs[i].raw));
                e.RawSize = specs[i].raw;
                cache.RawBytes += specs[i].raw;
            }
            if (specs[i].decoded != 0) {
                e.DecodedData = AllocateMemory(unsigned(specs[i].decoded) + 256);
                e.DecodedSize = specs[i].decoded;
                cache.DecodedBytes += specs[i].decoded;
            }
        }
        if (registerIt) {
            EXPECT_TRUE(RegisterBandCache(&cache));
        }
    }
    ~CTestCache() { UnregisterBandCache(&cache); }

    SBandCacheEntry const& Entry(int i) const { return cache.Entries[i]; }
    SBandCacheNode const& Node() const { return *FindBandCacheNode(&cache); }
    void Protect(unsigned tick) { SetBandCacheProtection(&cache, tick); }

    SBandCache cache;
};

TEST(BandCacheRegistry, SumsFollowRegistrationInAnyOrder)
{
    auto a = std::make_unique<CTestCache>(std::vector<SEntrySpec>{{1, 100, 0}, {1, 0, 2000}});
    auto b = std::make_unique<CTestCache>(std::vector<SEntrySpec>{{1, 30000, 400000}});
    auto c = std::make_unique<CTestCache>(std::vector<SEntrySpec>{{1, 5, 0}, {1, 0, 0}, {1, 0, 60}});
    EXPECT_EQ(BandCacheSize(true, false), 30105);
    EXPECT_EQ(BandCacheSize(false, true), 402060);
    EXPECT_EQ(BandCacheSize(true, true), 432165);
    EXPECT_EQ(BandCacheSize(false, false), 0);

    SBandCache stranger;
    UnregisterBandCache(&stranger); // not registered: nothing changes
    SetBandCacheProtection(&stranger, 5);
    EXPECT_EQ(FindBandCacheNode(&stranger), nullptr);
    EXPECT_EQ(BandCacheSize(true, true), 432165);

    b.reset(); // the middle one first
    EXPECT_EQ(BandCacheSize(true, true), 2165);
    EXPECT_EQ(FindBandCacheNode(&b), nullptr);
    EXPECT_NE(FindBandCacheNode(&a->cache), nullptr);
    EXPECT_NE(FindBandCacheNode(&c->cache), nullptr);
    a.reset();
    EXPECT_EQ(BandCacheSize(true, true), 65);
    c.reset();
    EXPECT_EQ(BandCacheSize(true, true), 0);
    EXPECT_FALSE(ReclaimMemory(0)); // nothing registered
}

TEST(BandCacheRegistry, CacheSumsAreSixtyFourBit)
{
    // Sums of several caches each near 2 GiB, without allocating them.
    SBandCache big[3];
    for (SBandCache& c : big) {
        c.RawBytes = 0x7FFF0000;
        c.DecodedBytes = 0x7FFF0000;
        ASSERT_TRUE(RegisterBandCache(&c));
    }
    EXPECT_EQ(BandCacheSize(true, true), 6ll * 0x7FFF0000);
    for (SBandCache& c : big) {
        UnregisterBandCache(&c);
        c.RawBytes = c.DecodedBytes = 0;
    }
}

TEST(BandCacheRegistry, NewNodeStartsUnprotectedAtTheInitialIdleLimit)
{
    CTestCache t({{1000, 10, 0}});
    EXPECT_EQ(t.Node().ProtectTick, 0u);
    EXPECT_EQ(t.Node().IdleLimit, 600);
    EXPECT_EQ(t.Node().OldestUse, 0u);
    t.Protect(1234);
    EXPECT_EQ(t.Node().ProtectTick, 1234u);
}

TEST(MemoryReclaimer, CacheThatDeliveredNothingYetLosesNothing)
{
    CFakeTicks clock(100000);
    SetFreeBudget(1 * kMiB); // memory is short
    CTestCache t({{0, 4096, 8192}, {1, 4096, 0}});
    EXPECT_FALSE(ReclaimMemory(1));
    EXPECT_EQ(t.cache.RawBytes, 8192);
    EXPECT_EQ(t.cache.DecodedBytes, 8192);
}

// A forced pass (pass 1) frees what has been idle 3600 ticks or more, however
// much memory is free, and moves the idle limit.
TEST(MemoryReclaimer, ForcedPassFreesOnlyEntriesIdleAnHour)
{
    CFakeTicks clock(100000);
    SetFreeBudget(2048 * kMiB); // comfortable
    CTestCache t({{100000 - 3600, 0, 1000},
                  {100000 - 3599, 0, 1000},
                  {0, 10, 0},
                  {100000 - 7200, 20, 0},
                  {100000, 0, 1000}});
    t.Protect(100000);
    EXPECT_TRUE(ReclaimMemory(1));
    EXPECT_EQ(t.Entry(0).DecodedSize, 0);
    EXPECT_EQ(t.Entry(0).DecodedData, nullptr);
    EXPECT_EQ(t.Entry(1).DecodedSize, 1000);
    EXPECT_EQ(t.Entry(2).RawSize, 0);
    EXPECT_EQ(t.Entry(3).RawSize, 0);
    EXPECT_EQ(t.Entry(4).DecodedSize, 1000);
    EXPECT_EQ(t.cache.DecodedBytes, 2000);
    EXPECT_EQ(t.cache.RawBytes, 0);
    EXPECT_EQ(t.Node().IdleLimit, 606);

    // Nothing left that is old enough: a forced visit frees nothing and lowers the limit.
    EXPECT_FALSE(ReclaimMemory(1));
    EXPECT_EQ(t.Node().IdleLimit, 600);
    EXPECT_EQ(t.cache.DecodedBytes, 2000);
}

TEST(MemoryReclaimer, EntryWithBothBlocksNeedsTwoVisits)
{
    CFakeTicks clock(50000);
    SetFreeBudget(2048 * kMiB);
    CTestCache t({{1, 3000, 5000}});
    t.Protect(50000);
    void* stored = t.Entry(0).RawData;
    EXPECT_TRUE(ReclaimMemory(1));
    EXPECT_EQ(t.Entry(0).DecodedSize, 0);
    EXPECT_EQ(t.Entry(0).RawSize, 3000);
    EXPECT_EQ(t.Entry(0).RawData, stored);
    EXPECT_EQ(t.cache.DecodedBytes, 0);
    EXPECT_EQ(t.cache.RawBytes, 3000);
    EXPECT_TRUE(ReclaimMemory(1));
    EXPECT_FALSE(t.Entry(0).Holds());
    EXPECT_EQ(t.cache.RawBytes, 0);
    EXPECT_FALSE(ReclaimMemory(1)); // an empty cache is not visited
    EXPECT_EQ(t.Node().IdleLimit, 612);
}

TEST(MemoryReclaimer, FreeingCreditsTheBudgetAtOnce)
{
    CFakeTicks clock(50000);
    SetFreeBudget(2048 * kMiB);
    CTestCache t({{1, 0, 4 * 1024 * 1024}});
    t.Protect(50000);
    int64_t before = GetFreeMemoryBudget();
    EXPECT_TRUE(ReclaimMemory(1));
    EXPECT_GE(GetFreeMemoryBudget() - before, 4 * 1024 * 1024);
}

TEST(MemoryReclaimer, ProtectionKeepsEverythingUsedAtOrAfterTheTick)
{
    CFakeTicks clock(100000);
    SetFreeBudget(1 * kMiB);
    CTestCache t({{20000, 0, 100}, {20001, 0, 100}, {30000, 0, 100}, {19999, 0, 100}});
    t.Protect(20001);
    EXPECT_TRUE(ReclaimMemory(1));
    EXPECT_EQ(t.Entry(0).DecodedSize, 0);
    EXPECT_EQ(t.Entry(1).DecodedSize, 100);
    EXPECT_EQ(t.Entry(2).DecodedSize, 100);
    EXPECT_EQ(t.Entry(3).DecodedSize, 0);
}

TEST(MemoryReclaimer, YoungClockFreesNothingYoung)
{
    // 1000 ticks after start: an hour ago lies before the clock began.
    CFakeTicks clock(1000);
    SetFreeBudget(1 * kMiB);
    CTestCache t({{900, 0, 100}, {1, 0, 100}, {0, 0, 100}});
    t.Protect(1000);
    EXPECT_TRUE(ReclaimMemory(64 * kMiB)); // pass 1 only: the caches hold less
    EXPECT_EQ(t.Entry(0).DecodedSize, 100);
    EXPECT_EQ(t.Entry(1).DecodedSize, 100);
    EXPECT_EQ(t.Entry(2).DecodedSize, 0); // idle for ever (a hidden separation)
}

TEST(MemoryReclaimer, ClockWrapCountsAsElapsedTime)
{
    CFakeTicks clock(2000);
    SetFreeBudget(2048 * kMiB);
    CTestCache t({{0xFFFFFFFFu - 1700, 0, 100}, {0xFFFFFFFFu - 1500, 0, 100}});
    t.Protect(2000);
    EXPECT_TRUE(ReclaimMemory(1));
    EXPECT_EQ(t.Entry(0).DecodedSize, 0);   // 3701 ticks ago
    EXPECT_EQ(t.Entry(1).DecodedSize, 100); // 3501 ticks ago
}

// Under memory pressure with the caches holding at least what is asked, the
// normal passes free what has been idle longer than the cache's idle limit.
TEST(MemoryReclaimer, NormalPassesFreeEntriesIdleBeyondTheLimitOnlyWhenAskedForLess)
{
    CFakeTicks clock(100000);
    CTestCache t({{100000 - 601, 0, 1000}, {100000 - 599, 0, 1000}, {100000 - 700, 500, 0}});
    t.Protect(100000);
    SetFreeBudget(1 * kMiB);

    // Asked for more than the caches hold: pass 1 only, nothing an hour old.
    EXPECT_FALSE(ReclaimMemory(10000));
    EXPECT_EQ(t.cache.DecodedBytes + t.cache.RawBytes, 2500);
    EXPECT_EQ(t.Node().IdleLimit, 594);

    // Pass 1 lowers the limit to 588: pass 2 takes the decoded blocks of
    // entries 0 and 1 (601 and 599 idle), pass 3 the stored bytes of entry 2.
    EXPECT_TRUE(ReclaimMemory(2500));
    EXPECT_EQ(t.cache.DecodedBytes + t.cache.RawBytes, 0);
}

TEST(MemoryReclaimer, ComfortableMemoryLeavesNormalVisitsAlone)
{
    CFakeTicks clock(100000);
    CTestCache t({{100000 - 3000, 700, 1000}});
    t.Protect(100000);
    SetFreeBudget(1024 * kMiB);
    // Pass 1 finds nothing an hour old (limit 600 -> 594); passes 2 and 3
    // return before scanning and leave the limit alone.
    EXPECT_FALSE(ReclaimMemory(1));
    EXPECT_EQ(t.Node().IdleLimit, 594);
    EXPECT_EQ(t.cache.DecodedBytes, 1000);
    EXPECT_EQ(t.cache.RawBytes, 700);
}

TEST(MemoryReclaimer, DecodedPassStopsAfterEightMiBAndStoredBytesGoLater)
{
    CFakeTicks clock(100000);
    int const band = 3 * 1024 * 1024;
    CTestCache t({{99000, 64, band}, {99000, 64, band}, {99000, 64, band}, {99000, 64, band}});
    t.Protect(100000);
    SetFreeBudget(1 * kMiB);
    // Pass 2 frees decoded blocks until more than 8 MiB went (three bands);
    // pass 3 then starts afresh and frees the fourth block and three stored
    // blocks (each visit frees one block per entry).
    EXPECT_TRUE(ReclaimMemory(1));
    int decodedLeft = 0, rawLeft = 0;
    for (int i = 0; i < 4; ++i) {
        decodedLeft += t.Entry(i).DecodedSize != 0;
        rawLeft += t.Entry(i).RawSize != 0;
    }
    EXPECT_EQ(decodedLeft, 0);
    EXPECT_EQ(rawLeft, 1); // the entry whose decoded block pass 3 took
    EXPECT_EQ(t.Entry(3).RawSize, 64);
    EXPECT_EQ(t.Node().IdleLimit, 606); // pass 1 lowered it, passes 2 and 3 raised it
}

TEST(MemoryReclaimer, IdleLimitStaysWithinZeroAndAnHour)
{
    CFakeTicks clock(100000);
    SetFreeBudget(1 * kMiB);
    CTestCache t({{100000, 0, 100}});
    t.Protect(100000); // entry 0 is never freed
    for (int i = 0; i < 40; ++i)
        EXPECT_FALSE(ReclaimMemory(1)); // three visits each, -6 each
    EXPECT_EQ(t.Node().IdleLimit, 0);

    // Every visit that frees something raises it; an empty cache is not
    // visited. The second cache's one entry gets a block before each call.
    CTestCache t2({{0, 0, 0}});
    t2.Protect(100000);
    for (int i = 0; i < 700; ++i) {
        SBandCacheEntry& e = t2.cache.Entries[0];
        e.RawData = AllocateMemory(16);
        e.RawSize = 16;
        t2.cache.RawBytes += 16;
        ASSERT_TRUE(ReclaimMemory(1));
    }
    EXPECT_EQ(t2.Node().IdleLimit, 3600);
    EXPECT_EQ(t.Node().IdleLimit, 0);
}

TEST(MemoryReclaimer, OldestUseSkipsScansUntilTheOldestEntryIsIdleEnough)
{
    CFakeTicks clock(100000);
    SetFreeBudget(1 * kMiB);
    CTestCache t({{99900, 0, 100}, {99800, 0, 100}, {99950, 0, 100}});
    t.Protect(100000);
    EXPECT_FALSE(ReclaimMemory(1));
    EXPECT_EQ(t.Node().OldestUse, 99800u);
    EXPECT_EQ(t.Node().IdleLimit, 582);

    // A hidden entry is not seen while the shortcut holds...
    t.cache.Entries[2].LastUse = 0;
    clock.Set(100000 + 300);
    EXPECT_FALSE(ReclaimMemory(1));
    EXPECT_EQ(t.Entry(2).DecodedSize, 100);
    // ...and goes once the oldest entry has been idle for the limit (558
    // after pass 1), with that entry; the young one stays and is the oldest.
    EXPECT_EQ(t.Node().IdleLimit, 564);
    clock.Set(99800 + 600);
    EXPECT_TRUE(ReclaimMemory(1));
    EXPECT_EQ(t.Entry(2).DecodedSize, 0);
    EXPECT_EQ(t.Entry(1).DecodedSize, 0);
    EXPECT_EQ(t.Entry(0).DecodedSize, 100);
    EXPECT_EQ(t.Node().OldestUse, 99900u);
    EXPECT_EQ(t.Node().IdleLimit, 558);
}

} // namespace
