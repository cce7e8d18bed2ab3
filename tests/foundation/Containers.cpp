/*
 * Tests the growing array CBKWArray and the owning pointer list CBKWList built on it: block sizes,
 * element order, index checks, failed allocations and ownership. The fixture installs a hook that
 * sees the size of each block request and can refuse it, so tests compare the recorded sizes with
 * the expected steps of 50 elements. The log is static and shared by the tests, so it is reset
 * before each one, and the earlier hook is put back afterwards. Tests that look at only one
 * operation clear the log just before it.
 */
#include "foundation/BKWArray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Records every block request and can refuse one, so tests can see the block
// sizes the growth rule asks for and check that a failed allocation changes
// nothing.
struct AllocationLog
{
    static inline std::vector<std::size_t> requests;
    static inline int failAt = -1; // requests from this index on are refused

    // The request is logged before the decision, so its own index is size() - 1 and refused
    // requests are counted too. With failAt at 3, requests 0 to 2 pass and request 3 is refused.
    static bool Hook(std::size_t bytes)
    {
        requests.push_back(bytes);
        return failAt < 0 || static_cast<int>(requests.size()) - 1 < failAt;
    }
};

class ContainerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The log outlives a single test, so requests or a refusal left by the one before would
        // otherwise distort this one.
        AllocationLog::requests.clear();
        AllocationLog::failAt = -1;
        fPrevious = SetBKWAllocationHook(&AllocationLog::Hook);
    }
    void TearDown() override { SetBKWAllocationHook(fPrevious); }

    // Element counts of the blocks requested so far (for int arrays).
    static std::vector<std::size_t> Blocks()
    {
        std::vector<std::size_t> out;
        for (std::size_t b : AllocationLog::requests)
            out.push_back(b / sizeof(int));
        return out;
    }
    // The next request gets the current log size as its index, so it is the first one refused.
    // Later requests are refused as well, until failAt is set back to -1.
    static void FailNextAllocation() { AllocationLog::failAt = static_cast<int>(AllocationLog::requests.size()); }

    static void Fill(CBKWArray<int>& a, int n)
    {
        // Add returns the index of the new element, so on an empty array it equals the value
        // added. A failed ASSERT leaves only this helper; the calling test goes on.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(a.Add(i), i);
    }
    static std::vector<int> Contents(CBKWArray<int> const& a)
    {
        return std::vector<int>(a.GetArray(), a.GetArray() + a.GetCount());
    }

    BKWAllocationHook fPrevious = nullptr;
};

TEST_F(ContainerTest, GrowsAndShrinksInStepsOfFifty)
{
    CBKWArray<int> a;
    EXPECT_EQ(a.GetArray(), nullptr);

    Fill(a, 1);
    EXPECT_EQ(Blocks(), (std::vector<std::size_t>{50}));
    for (int i = 1; i < 50; ++i)
        a.Add(i);
    EXPECT_EQ(Blocks(), (std::vector<std::size_t>{50})) << "49 more adds fit the first block";
    a.Add(50); // the 51st element
    EXPECT_EQ(Blocks(), (std::vector<std::size_t>{50, 100}));
    for (int i = 51; i < 100; ++i)
        a.Add(i);
    EXPECT_EQ(Blocks().size(), 2u) << "elements 52 to 100 fit the block of 100";
    a.Add(100);
    EXPECT_EQ(Blocks().back(), 150u);

    // Back from 101 to 100 moves into a block of exactly 100; 100 to 51 does not
    // allocate; 51 to 50 moves into exactly 50; the last element frees the block.
    AllocationLog::requests.clear();
    ASSERT_TRUE(a.Remove(a.GetCount() - 1));
    EXPECT_EQ(Blocks(), (std::vector<std::size_t>{100}));
    while (a.GetCount() > 51)
        ASSERT_TRUE(a.Remove(a.GetCount() - 1));
    EXPECT_EQ(Blocks().size(), 1u);
    // Taking the first element rather than the last checks that the move into the smaller block
    // closes the gap: 0 to 50 becomes 1 to 50.
    ASSERT_TRUE(a.Remove(0));
    EXPECT_EQ(Blocks(), (std::vector<std::size_t>{100, 50}));
    EXPECT_EQ(a.GetCount(), 50);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[49], 50);
    while (a.GetCount() > 0)
        ASSERT_TRUE(a.Remove(0));
    EXPECT_EQ(a.GetArray(), nullptr);
    EXPECT_EQ(Blocks().size(), 2u) << "removing the last element allocates nothing";
}

TEST_F(ContainerTest, InsertMovesElementsAcrossTheGrowthBoundary)
{
    CBKWArray<int> a;
    Fill(a, 50);
    // With 50 elements the block has no room, so the elements before and after index 20 have to
    // land on either side of the new one in another block. The two inserts after it fit that
    // block, and the last uses an index equal to the count, which appends.
    ASSERT_EQ(a.Insert(-1, 20), 20); // full block: moves into a new one
    ASSERT_EQ(a.Insert(-2, 0), 0);   // room: shifts in place
    ASSERT_EQ(a.Insert(-3, a.GetCount()), 52);
    std::vector<int> want;
    want.push_back(-2);
    for (int i = 0; i < 50; ++i) {
        if (i == 20)
            want.push_back(-1);
        want.push_back(i);
    }
    want.push_back(-3);
    EXPECT_EQ(Contents(a), want);
}

TEST_F(ContainerTest, RefusesIndicesOutOfRange)
{
    CBKWArray<int> a;
    Fill(a, 3);
    int v = 99;
    // Insert accepts an index equal to the count, so 4 is the first one refused here, while the
    // other calls already refuse 3. The refused Get and Set must also leave the caller's variable
    // alone, hence the 99 checked below.
    EXPECT_EQ(a.Insert(7, 4), -1);
    EXPECT_EQ(a.Insert(7, -1), -1);
    EXPECT_FALSE(a.Remove(3));
    EXPECT_FALSE(a.Remove(-1));
    EXPECT_FALSE(a.Get(3, v));
    EXPECT_FALSE(a.Get(-1, v));
    EXPECT_FALSE(a.Set(5, 3, &v));
    EXPECT_FALSE(a.Swap(0, 3));
    EXPECT_FALSE(a.Swap(-1, 0));
    EXPECT_EQ(v, 99);
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 1, 2}));
}

TEST_F(ContainerTest, AccessorsReportAndReplaceElements)
{
    CBKWArray<int> a;
    Fill(a, 4);
    int old = 0;
    ASSERT_TRUE(a.Set(40, 3, &old));
    EXPECT_EQ(old, 3);
    ASSERT_TRUE(a.Set(10, 1, nullptr));
    int got = 0;
    ASSERT_TRUE(a.Get(3, got));
    EXPECT_EQ(got, 40);
    // The array goes from {0, 10, 2, 40} to {40, 10, 2, 0}; removing index 1 and then index 0
    // leaves {2, 0}.
    ASSERT_TRUE(a.Swap(0, 3));
    int removed = 0;
    ASSERT_TRUE(a.Remove(1, &removed));
    EXPECT_EQ(removed, 10);
    ASSERT_TRUE(a.Remove(0, nullptr));
    EXPECT_EQ(Contents(a), (std::vector<int>{2, 0}));
}

TEST_F(ContainerTest, FailedAllocationLeavesTheArrayUnchanged)
{
    struct Case
    {
        char const* what;
        int count; // elements before the operation
        bool (*op)(CBKWArray<int>&);
    };
    // Static, so the lambdas below can use it without a capture; a lambda with a capture would not
    // convert to the plain function pointer in Case.
    static int const src[3] = {7, 8, 9};
    // Each count is chosen so that the operation must request a block. Removing the 51st element
    // counts because it moves the rest into a block of 50, so even a removal can fail. Copy and
    // Append request a new block although 3 more elements would fit beside the 20.
    Case const cases[] = {
        {"Add to an empty array", 0, [](CBKWArray<int>& a) { return a.Add(5) != -1; }},
        {"Add of the 51st", 50, [](CBKWArray<int>& a) { return a.Add(5) != -1; }},
        {"Insert into a full block", 100, [](CBKWArray<int>& a) { return a.Insert(5, 3) != -1; }},
        {"Remove down to 50", 51, [](CBKWArray<int>& a) { return a.Remove(10); }},
        {"SetSize keeping", 20, [](CBKWArray<int>& a) { return a.SetSize(70, true); }},
        {"Copy", 20, [](CBKWArray<int>& a) { return a.Copy(src, 3); }},
        {"Append", 20, [](CBKWArray<int>& a) { return a.Append(src, 3); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        CBKWArray<int> a;
        Fill(a, c.count);
        // Comparing the block address as well as the contents shows that the old block was neither
        // freed nor replaced.
        int* block = a.GetArray();
        std::vector<int> before = Contents(a);
        FailNextAllocation();
        EXPECT_FALSE(c.op(a));
        EXPECT_EQ(a.GetArray(), block);
        EXPECT_EQ(Contents(a), before);
        AllocationLog::failAt = -1;
        EXPECT_TRUE(c.op(a)) << "works again once memory is back";
    }

    CBKWList<int*> list;
    list.Add(new int(1));
    list.Add(new int(2));
    // A failed Remove of a list hands back nothing and keeps ownership.
    for (int i = 2; i < 51; ++i)
        list.Add(new int(i + 1));
    // At 51 elements a removal has to move into a block of 50, which is what fails here. The
    // refusal stays in force, so it covers both the Remove and the Delete below.
    FailNextAllocation();
    EXPECT_EQ(list.Remove(0), nullptr);
    EXPECT_FALSE(list.Delete(0));
    EXPECT_EQ(list.GetCount(), 51);
    EXPECT_EQ(*list[0], 1);
}

TEST_F(ContainerTest, SetSizeKeepsOrDropsElements)
{
    CBKWArray<int> a;
    Fill(a, 10);
    ASSERT_TRUE(a.SetSize(4, true));
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 1, 2, 3}));
    ASSERT_TRUE(a.SetSize(60, true));
    EXPECT_EQ(a.GetCount(), 60);
    EXPECT_EQ(std::vector<int>(a.GetArray(), a.GetArray() + 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Blocks().back(), 100u);

    // SetSize asks for (n / 50 + 1) * 50 elements: 0 and 49 give 50, while 50 already gives 100.
    // Add differs, as it fills a block of 50 completely before it asks for 100.
    ASSERT_TRUE(a.SetSize(0, false));
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_NE(a.GetArray(), nullptr);
    EXPECT_EQ(Blocks().back(), 50u) << "SetSize(0) still allocates a block of one step";
    ASSERT_TRUE(a.SetSize(49, false));
    EXPECT_EQ(Blocks().back(), 50u);
    ASSERT_TRUE(a.SetSize(50, false));
    EXPECT_EQ(Blocks().back(), 100u);
    EXPECT_FALSE(a.SetSize(-1, false));
    EXPECT_EQ(a.GetCount(), 50);

    // The array stays consistent with the growth rule after SetSize.
    ASSERT_TRUE(a.SetSize(3, false));
    for (int i = 0; i < 3; ++i)
        a[i] = i;
    // The 3 elements sit in a block of 50, so 47 adds fit, and the 48th, which makes 51 elements,
    // is the only one to request a block.
    AllocationLog::requests.clear();
    for (int i = 3; i < 51; ++i)
        a.Add(i);
    EXPECT_EQ(Blocks(), (std::vector<std::size_t>{100}));
}

TEST_F(ContainerTest, CopyAndAppend)
{
    CBKWArray<int> other;
    Fill(other, 4);
    CBKWArray<int> a;

    struct Case
    {
        int first, n;
        bool ok;
    };
    // The start must be an index in use even when nothing is copied, so {2, 0} succeeds and leaves
    // the target empty, while {4, 0} fails on 4 elements. The range must also end within the
    // source: 2 + 3 = 5 is too far. A refused copy keeps the 42.
    Case const cases[] = {
        {0, 4, true}, {1, 3, true}, {3, 1, true}, {2, 0, true},
        {2, 3, false}, {4, 0, false}, {-1, 1, false}, {0, -1, false}, {0, 5, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "Copy(other, " << c.first << ", " << c.n << ")");
        a.RemoveAll();
        a.Add(42);
        EXPECT_EQ(a.Copy(other, c.first, c.n), c.ok);
        if (c.ok)
            EXPECT_EQ(Contents(a), std::vector<int>(other.GetArray() + c.first, other.GetArray() + c.first + c.n));
        else
            EXPECT_EQ(Contents(a), (std::vector<int>{42}));
    }

    int const more[2] = {10, 11};
    a.RemoveAll();
    ASSERT_TRUE(a.Append(more, 2));
    ASSERT_TRUE(a.Append(more, 2));
    EXPECT_EQ(Contents(a), (std::vector<int>{10, 11, 10, 11}));
    EXPECT_FALSE(a.Append(more, -1));

    // Appending or copying part of the array onto itself reads the old block
    // before it is freed.
    ASSERT_TRUE(a.Append(a.GetArray() + 1, 3));
    // The source was elements 1 to 3, that is 11, 10, 11, added behind the original four.
    EXPECT_EQ(Contents(a), (std::vector<int>{10, 11, 10, 11, 11, 10, 11}));
    ASSERT_TRUE(a.Copy(a, 4, 3));
    EXPECT_EQ(Contents(a), (std::vector<int>{11, 10, 11}));
}

TEST_F(ContainerTest, IndexOfSearchesFromStartAndWraps)
{
    CBKWArray<int> a;
    for (int v : {7, 1, 2, 7, 3, 4, 5, 6})
        a.Add(v);
    struct Case
    {
        int value, start;
        bool wrap;
        int want;
    };
    // A start outside the array, below 0 or at 8 and beyond, searches from index 0 even without
    // wrap. Wrap matters only for a valid start: from 4, the 7 at index 0 is found with it and
    // missed without it.
    Case const cases[] = {
        {7, 0, false, 0}, {7, 1, false, 3}, {7, 4, false, -1}, {7, 4, true, 0},
        {1, 5, true, 1}, {1, 5, false, -1}, {6, -1, false, 7}, {7, 8, false, 0},
        {7, 100, true, 0}, {9, 3, true, -1},
    };
    for (Case const& c : cases)
        EXPECT_EQ(a.IndexOf(c.value, c.start, c.wrap), c.want)
            << "IndexOf(" << c.value << ", " << c.start << ", " << c.wrap << ")";
}

TEST_F(ContainerTest, RecordsAreCopiedAndComparedByteForByte)
{
    struct SRecord
    {
        int id;
        char name[16];
    };
    CBKWArray<SRecord> a;
    SRecord r{};
    // Sixty records go past the first block of 50, so they are also carried over a move. The names
    // never get shorter, so the bytes behind each terminator stay zero and match the zeroed probe
    // in a byte comparison.
    for (int i = 0; i < 60; ++i) {
        r.id = i;
        std::snprintf(r.name, sizeof r.name, "rec%d", i);
        a.Add(r);
    }
    EXPECT_EQ(a.GetCount(), 60);
    EXPECT_STREQ(a[55].name, "rec55");
    SRecord probe{};
    probe.id = 42;
    std::snprintf(probe.name, sizeof probe.name, "rec42");
    EXPECT_EQ(a.IndexOf(probe, 0, false), 42);

    // A record with its own equality is searched with it.
    struct SKeyed
    {
        int key;
        int scratch;
        bool operator==(SKeyed const& o) const { return key == o.key; }
    };
    CBKWArray<SKeyed> keyed;
    keyed.Add({4, 0});
    keyed.Add({5, 0});
    // The scratch values differ, 99 against 0, so a byte comparison would find nothing; the
    // record's own operator looks at the key alone.
    EXPECT_EQ(keyed.IndexOf({5, 99}, 0, false), 1);
}

// Counts its destructions in an int owned by the test, which must outlive every object that points
// to it.
struct CCounted
{
    explicit CCounted(int* deaths) : fDeaths(deaths) {}
    virtual ~CCounted() { ++*fDeaths; }
    int* fDeaths;
};

TEST_F(ContainerTest, ListOwnsItsElements)
{
    int deaths = 0;
    {
        CBKWList<CCounted*> list;
        for (int i = 0; i < 5; ++i)
            list.Add(new CCounted(&deaths));
        list.Add(nullptr);
        ASSERT_EQ(list.GetCount(), 6);

        EXPECT_FALSE(list.Delete(5)) << "a null slot is removed but reports false";
        EXPECT_EQ(list.GetCount(), 5);
        EXPECT_EQ(deaths, 0);

        CCounted* taken = list.Remove(0);
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(list.GetCount(), 4);
        EXPECT_EQ(list.Remove(10), nullptr);
        delete taken;
        EXPECT_EQ(deaths, 1);

        EXPECT_TRUE(list.Delete(0));
        EXPECT_EQ(deaths, 2);
        CCounted* handed = nullptr;
        ASSERT_TRUE(list.Remove(0, &handed)); // the array form hands ownership out too
        ASSERT_NE(handed, nullptr);
        list.Add(handed);
        list.Insert(nullptr, 1);
    }
    // One object was deleted by the test and one by Delete. The one handed out and added again is
    // back with the list, which then holds three objects and a null slot: 2 + 3 = 5.
    EXPECT_EQ(deaths, 5) << "destruction deletes each element once, skipping null slots";

    deaths = 0;
    CBKWList<CCounted*> list;
    for (int i = 0; i < 3; ++i)
        list.Add(new CCounted(&deaths));
    CBKWArray<CCounted*>& asArray = list;
    asArray.ReleaseAllMemory(); // virtual: the list's own version deletes
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetArray(), nullptr);
    list.Add(new CCounted(&deaths));
    list.DeleteAll();
    EXPECT_EQ(deaths, 4);
    EXPECT_EQ(list.Add(new CCounted(&deaths)), 0) << "usable again after DeleteAll";
}

TEST_F(ContainerTest, ListOfArraysDestroysThemWhole)
{
    // An owning list of byte arrays (as the page-buffer writers keep): every
    // array's block must be freed too, which ASan checks.
    CBKWList<CBKWArray<unsigned char>*> list;
    for (int i = 0; i < 3; ++i) {
        auto* bytes = new CBKWArray<unsigned char>;
        // Seventy bytes make each array outgrow its first block, so the one left to free is a
        // replacement.
        for (int k = 0; k < 70; ++k)
            bytes->Add(static_cast<unsigned char>(k));
        list.Add(bytes);
    }
    EXPECT_EQ(list[2]->GetCount(), 70);
}

} // namespace
