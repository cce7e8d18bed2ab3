// The tile cache's parts: the pool of raw blocks, tile classification, and
// compression that is kept only when it saves an eighth.
#include "operations/TileCache.h"

#include "foundation/Memory.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

TEST(TilePool, RecyclesBlocksLastInFirstOutUpToItsCapacity)
{
    const int64_t before = GetAllocatedMemory();
    {
        // The inner scope ends the pool before the last comparison, so whatever it still holds
        // must be given back by then for the total to equal the starting one.
        CRTMCache pool;
        ASSERT_TRUE(pool.Init(2));
        void* a = pool.GetBlock(8192);
        void* b = pool.GetBlock(8192);
        void* c = pool.GetBlock(8192);
        ASSERT_TRUE(a && b && c);
        const int64_t three = GetAllocatedMemory();
        // With room for two, a lies at the bottom and b on top, so the next two requests get b and
        // then a.
        pool.PutBlock(a);
        pool.PutBlock(b);
        pool.PutBlock(c); // the pool is full: c goes back to the allocator
        EXPECT_EQ(pool.Count(), 2);
        // Blocks kept in the pool still count as allocated, so the total drops only by what the
        // refused c gives back.
        EXPECT_LT(GetAllocatedMemory(), three);
        EXPECT_EQ(pool.GetBlock(8192), b);
        // This block was first obtained for 8192 bytes and now answers a request for 16384, so the
        // requested size plays no part in choosing a pooled block.
        EXPECT_EQ(pool.GetBlock(16384), a); // pooled blocks serve whatever is asked
        EXPECT_EQ(pool.Count(), 0);
        // Both blocks go back first, so that Empty has something to free and the total can return
        // to its starting value.
        pool.PutBlock(a);
        pool.PutBlock(b);
        pool.Empty();
        EXPECT_EQ(pool.Capacity(), 0);
        EXPECT_EQ(GetAllocatedMemory(), before);
        // The pool holds nothing now, so GetBlock has to ask the allocator, and the injected
        // failure must come back as null.
        InjectAllocationFailure(0, 1);
        EXPECT_EQ(pool.GetBlock(8192), nullptr);
    }
    EXPECT_EQ(GetAllocatedMemory(), before);
}

// ClassifyTile answers 0 when every byte is 0x00, 1 when every byte is 0xFF and 2 for anything
// else.
TEST(TileClassify, AllZeroAllOnesOrMixed)
{
    struct SCase {
        int size;
        uint8_t fill;
        int at;       // -1: nothing changed
        uint8_t value;
        int expected;
    };
    // The odd byte sits at the start, in the middle or at the very end. In {8192, 0x00, 8191,
    // 0x01, 2} a single bit in the last byte makes the tile mixed, so a scan that stops early
    // would wrongly answer 0.
    const SCase cases[] = {
        {8192, 0x00, -1, 0, 0},      {8192, 0xFF, -1, 0, 1},      {8192, 0x00, 8191, 0x01, 2},
        {8192, 0xFF, 8191, 0xFE, 2}, {8192, 0x00, 0, 0x80, 2},    {8192, 0xFF, 4000, 0x7F, 2},
        {16384, 0xFF, -1, 0, 1},     {16384, 0x00, 16383, 1, 2},  {16384, 0x00, -1, 0, 0},
    };
    for (SCase const& c : cases) {
        std::vector<uint8_t> bytes(size_t(c.size), c.fill);
        if (c.at >= 0)
            bytes[size_t(c.at)] = c.value;
        CTile tile;
        tile.state = kTileRaw;
        tile.size = uint16_t(c.size);
        // The tile only borrows the vector's storage, which stays alive until the end of this
        // round of the loop.
        tile.data = bytes.data();
        EXPECT_EQ(ClassifyTile(&tile), c.expected) << c.size << " fill " << int(c.fill) << " at " << c.at;
    }
}

// A cache of a single tile with no spill file, set up afresh for each test. The parameter is the
// depth handed to Begin, and it decides the raw tile size the tests expect.
class TileCompression : public ::testing::TestWithParam<int> {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs on a cache that
    // did not begin.
    void SetUp() override { ASSERT_TRUE(m_Cache.Begin(GetParam(), 1, 1, false, nullptr, 0)); }
    // Gives tile (0, 0) a buffer and copies the bytes in. The copy is as long as the vector, so
    // callers pass exactly RawSize() bytes. Each call returns the same tile, which is why the
    // tests release it before filling it again.
    CRMTile* Filled(std::vector<uint8_t> const& bytes)
    {
        CRMTile* tile = m_Cache.Tile(0, 0);
        EXPECT_TRUE(m_Cache.GiveBuffer(tile, false));
        std::memcpy(tile->data, bytes.data(), bytes.size());
        return tile;
    }
    int RawSize() const { return GetParam() == 1 ? 8192 : 16384; }
    CTileCache m_Cache;
};

TEST_P(TileCompression, KeptOnlyBelowSevenEighthsAndDecodedExactly)
{
    std::vector<uint8_t> structured(static_cast<size_t>(RawSize()));
    // The pattern repeats every 288 bytes: 96 bytes of 0xF0, then 192 that cycle through 0 to 6.
    // Byte 96, for example, is 96 % 7 = 5. Such repetition gives LZW plenty to save.
    for (size_t i = 0; i < structured.size(); ++i)
        structured[i] = uint8_t((i / 96) % 3 == 0 ? 0xF0 : i % 7);
    CRMTile* tile = Filled(structured);
    void* raw = tile->data;
    // The result is the change in bytes held by the tile: negative when it shrank, 0 when it was
    // left alone.
    const int64_t change = m_Cache.CompressTile(tile);
    ASSERT_LT(change, 0);
    EXPECT_EQ(tile->state, kTileCompressed);
    EXPECT_EQ(tile->method, kTileMethodLZW);
    EXPECT_EQ(change, int64_t(tile->size) - RawSize());
    // For 8192 raw bytes the bound is 7168 + 1, so a packed size of 7168 still passes and 7169
    // does not.
    EXPECT_LT(tile->size, RawSize() * 7 / 8 + 1);
    EXPECT_NE(tile->data, raw);

    // DecompressTile overwrites the size, so the packed one is saved first. The growth it returns
    // must cancel the earlier change exactly.
    const int64_t packed = tile->size;
    EXPECT_EQ(m_Cache.DecompressTile(tile), RawSize() - packed);
    EXPECT_EQ(tile->state, kTileRaw);
    EXPECT_EQ(tile->size, RawSize());
    EXPECT_EQ(std::memcmp(tile->data, structured.data(), structured.size()), 0);
    m_Cache.Release(tile);

    // Random bytes do not shrink by an eighth: the tile stays raw, untouched.
    std::vector<uint8_t> random(static_cast<size_t>(RawSize()));
    // The fixed seed gives the same bytes on each run, so the outcome cannot vary.
    std::mt19937 r(5);
    for (uint8_t& b : random)
        b = uint8_t(r());
    tile = Filled(random);
    raw = tile->data;
    EXPECT_EQ(m_Cache.CompressTile(tile), 0);
    EXPECT_EQ(tile->state, kTileRaw);
    EXPECT_EQ(tile->data, raw);
    EXPECT_EQ(std::memcmp(tile->data, random.data(), random.size()), 0);
    m_Cache.Release(tile);
}

TEST_P(TileCompression, DamagedDataOrNoMemoryFailsWithoutLosingTheTile)
{
    std::vector<uint8_t> structured(static_cast<size_t>(RawSize()), 0);
    for (size_t i = 0; i < structured.size(); i += 37)
        structured[i] = 0x3C;
    CRMTile* tile = Filled(structured);
    ASSERT_LT(m_Cache.CompressTile(tile), 0);
    const int size = tile->size;
    // Keeps the intact packed bytes, so that the damage done next can be undone in place.
    std::vector<uint8_t> good(static_cast<uint8_t*>(tile->data), static_cast<uint8_t*>(tile->data) + size);

    // Overwrites the second half; subtracting size / 2 also covers the last byte of an odd size.
    // Of 101 bytes, 50 stay and 51 are overwritten.
    std::memset(static_cast<uint8_t*>(tile->data) + size / 2, 0xFF, size_t(size - size / 2));
    // Here 0 means failure. State and size must stay as they were, because the good bytes are
    // copied back into the same buffer and decoded below.
    EXPECT_EQ(m_Cache.DecompressTile(tile), 0);
    EXPECT_EQ(tile->state, kTileCompressed);
    EXPECT_EQ(tile->size, size);

    std::memcpy(tile->data, good.data(), good.size());
    EXPECT_GT(m_Cache.DecompressTile(tile), 0);
    EXPECT_EQ(std::memcmp(tile->data, structured.data(), structured.size()), 0);

    // No memory for the compressed copy: the tile stays raw.
    InjectAllocationFailure(0, 1);
    // The same contents compressed well above, so this 0 comes from the failed allocation and not
    // from poor savings.
    EXPECT_EQ(m_Cache.CompressTile(tile), 0);
    EXPECT_EQ(tile->state, kTileRaw);
    EXPECT_EQ(std::memcmp(tile->data, structured.data(), structured.size()), 0);
    m_Cache.Release(tile);
}

// The spill file is written, read, written again further on and read again;
// every tile comes back as it went, raw or compressed, and the file is gone
// at the end.
TEST_P(TileCompression, SpillWritesAndReloadsInTurn)
{
    qvtest::CScratchFolder folder;
    // The cache takes the path in the form HFSOf gives, while the call filter and the final
    // existence check use the POSIX form.
    const std::string spill = qvtest::HFSOf(folder.Posix() + "/t.rot", false);
    CTileCache cache;
    ASSERT_TRUE(cache.Begin(GetParam(), 2, 2, false, spill.c_str(), 0));
    std::mt19937 random(11);
    std::vector<uint8_t> content[2][2];
    // A failed ASSERT inside a lambda returns from the lambda only, and it needs the lambda to
    // return void.
    auto fillRow = [&](int row) {
        for (int c = 0; c < 2; ++c) {
            CRMTile* tile = cache.Tile(row, c);
            ASSERT_TRUE(cache.GiveBuffer(tile, false));
            std::vector<uint8_t>& bytes = content[row][c];
            bytes.assign(size_t(RawSize()), 0);
            for (size_t i = 0; i < bytes.size(); ++i) // random tiles stay raw, the others compress
                bytes[i] = (row + c) % 2 ? uint8_t(random()) : uint8_t(i % 61 == 0 ? row * 16 + c + 1 : 0);
            std::memcpy(tile->data, bytes.data(), bytes.size());
        }
        cache.SettleRow(row, true); // no room: both parked at once
    };
    // A reloaded tile must be raw whichever form it was spilled in, so BringBack also has to
    // decompress.
    auto bringBack = [&](int row, int c) {
        CRMTile* tile = cache.Tile(row, c);
        ASSERT_EQ(tile->state, kTileSpilled) << row << ", " << c;
        ASSERT_TRUE(cache.BringBack(tile));
        ASSERT_EQ(tile->state, kTileRaw);
        EXPECT_EQ(std::memcmp(tile->data, content[row][c].data(), size_t(RawSize())), 0) << row << ", " << c;
    };
    // No fault is set: the object only records calls. It is created after Begin, so the opens
    // counted below all come later.
    CFileFaults calls;
    calls.OnlyUnder(folder.Posix());
    fillRow(0);
    EXPECT_EQ(cache.Tile(0, 0)->state, kTileCompressed);
    EXPECT_EQ(cache.Tile(0, 1)->state, kTileRaw);
    ASSERT_TRUE(cache.SpillTiles());
    // Only one tile of row 0 returns now. Tile (0, 1) stays in the file while row 1 is written,
    // and its reload afterwards shows that the second write did not overwrite it.
    bringBack(0, 0);
    fillRow(1);
    ASSERT_TRUE(cache.SpillTiles());
    bringBack(1, 1);
    bringBack(0, 1);
    bringBack(1, 0);
    EXPECT_EQ(cache.Statistics().tilesSpilled, 4);
    EXPECT_EQ(cache.Statistics().tilesReloaded, 4);
    int opensForWriting = 0;
    for (auto const& c : calls.Calls())
        opensForWriting += c.kind == kFileCallOpenWrite;
    // Two rounds of spilling may open the file for writing twice; an open per tile would give
    // four.
    EXPECT_EQ(opensForWriting, 2);
    EXPECT_TRUE(cache.End());
    // The scratch folder still exists here, so it is End that must have removed the file.
    EXPECT_FALSE(std::filesystem::exists(folder.Posix() + "/t.rot"));
}

// Runs each TEST_P at depth 1, with 8192 raw bytes, and at depth 8, with 16384. The names become
// Depth1 and Depth8.
INSTANTIATE_TEST_SUITE_P(Depths, TileCompression, ::testing::Values(1, 8),
                         [](auto const& info) { return "Depth" + std::to_string(info.param); });

} // namespace
