// CBitMap: sizing, copying, fills, duplications, the seven orientations in
// both layouts, and the layout conversions.
#include "raster/BitMap.h"

#include "foundation/Memory.h"
#include "raster/BandCacheRegistry.h"
#include "raster/BitMapKernels.h"
#include "support/FreeBudget.h"
#include "support/TestPageBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Distinct packed pixels: y in the high half, x in the low half.
uint32_t PackedValue(int x, int y) { return uint32_t(y + 1) << 16 | uint32_t(x + 1); }

// Planar values: the planes differ from each other, and together they tell
// x and y apart (the sizes tested stay below 256 on each side).
uint8_t PlaneValue(int k, int x, int y)
{
    // Planes 0 and 1 hold x and y directly, and the others mix both, with k * 101 keeping them
    // apart. Pixel (1, 1) is 222 in plane 2 and 67 in plane 3 (323 less 256).
    switch (k) {
        case 0: return uint8_t(x);
        case 1: return uint8_t(y);
        default: return uint8_t(x * 7 + y * 13 + k * 101);
    }
}

// Packed bitmaps ignore the planes argument and always get a depth of 4, the bytes of one word.
// The ASSERT leaves only this helper, so after a failed allocation the calling test runs on with
// an empty bitmap.
void Fill(CBitMap& b, int w, int h, int planes)
{
    ASSERT_TRUE(b.Allocate(w, h, b.IsPlanar() ? planes : 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows and planes are tightly packed: a pixel's index is x + w * y with no padding.
            // The cast to size_t keeps the product out of int arithmetic.
            if (b.IsPlanar()) {
                for (int k = 0; k < planes; ++k)
                    b.Plane(k)[x + size_t(w) * y] = PlaneValue(k, x, y);
            } else {
                b.Words()[x + size_t(w) * y] = PackedValue(x, y);
            }
        }
}

// Copies the whole block as raw bytes, so two bitmaps compare equal only if every plane or word
// matches. Width, height and layout flag are not part of it and need their own checks. A bitmap
// without a block gives an empty vector.
std::vector<uint8_t> Contents(CBitMap const& b)
{
    auto const* p = static_cast<uint8_t const*>(b.Pixels());
    return p == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(p, p + b.ByteCount());
}

// Also used for sizes in the test lists, where x is the width and y the height.
struct SPosition {
    int x, y;
};

// An orientation with the new position of (x, y) of a w x h picture, written
// from the table of orientations, not from the code.
struct SOrientation {
    const char* name;
    // The operations return nothing, so a test can tell a failed turn only from the bitmap's state
    // afterwards.
    void (CBitMap::*op)();
    // True where width and height change places. It also tells the out-of-memory test which
    // operations need a second block when the picture is not square.
    bool swapsSides;
    std::function<SPosition(int x, int y, int w, int h)> to;
};

const std::vector<SOrientation>& Orientations()
{
    // Each lambda gets the old position and the old sizes. For a 3 x 2 picture, Rotate90Clockwise
    // sends (0, 0) to (1, 0) and (2, 1) to (0, 2) in the new 2 x 3 picture.
    static const std::vector<SOrientation> all = {
        {"FlipHorizontal", &CBitMap::FlipHorizontal, false, [](int x, int y, int w, int) { return SPosition{w - 1 - x, y}; }},
        {"FlipVertical", &CBitMap::FlipVertical, false, [](int x, int y, int, int h) { return SPosition{x, h - 1 - y}; }},
        {"Rotate90Clockwise", &CBitMap::Rotate90Clockwise, true, [](int x, int y, int, int h) { return SPosition{h - 1 - y, x}; }},
        {"Rotate90CounterClockwise", &CBitMap::Rotate90CounterClockwise, true,
         [](int x, int y, int w, int) { return SPosition{y, w - 1 - x}; }},
        {"Rotate180", &CBitMap::Rotate180, false, [](int x, int y, int w, int h) { return SPosition{w - 1 - x, h - 1 - y}; }},
        {"Transpose", &CBitMap::Transpose, true, [](int x, int y, int, int) { return SPosition{y, x}; }},
        {"Transverse", &CBitMap::Transverse, true, [](int x, int y, int w, int h) { return SPosition{h - 1 - y, w - 1 - x}; }},
    };
    return all;
}

// The sizes cover the small cases pixel by pixel, squares in place and other
// shapes through a new block, and sides that are and are not multiples of
// the kernels' blocks (4 words, 16 bytes) and tiles (64 words, 128 bytes).
const std::vector<SPosition>& Sizes()
{
    // 37 and 21 each leave one word over after blocks of four; 67 is one 64-word tile and three
    // more; 131 is one 128-byte tile and three more. The one-pixel-wide and one-pixel-high shapes
    // have no full block across the short side.
    static const std::vector<SPosition> all = {{1, 1},   {2, 1},   {1, 2},   {3, 2},   {2, 3},   {3, 3},
                                               {4, 4},   {5, 5},   {8, 8},   {16, 16}, {17, 17}, {33, 33},
                                               {32, 20}, {20, 32}, {37, 21}, {21, 37}, {67, 67}, {128, 128},
                                               {131, 131}, {150, 70}, {70, 150}, {1, 40}, {40, 1}};
    return all;
}

// Walks the old picture and looks up each pixel at its new place. The mapping is one to one and
// the areas are equal, so this covers every pixel of the result too. The origin must stay as it
// was, even when the sides swap.
void ExpectOriented(CBitMap const& before, CBitMap const& after, SOrientation const& o, std::string const& what)
{
    const int w = before.Width(), h = before.Height();
    ASSERT_EQ(after.Width(), o.swapsSides ? h : w) << what;
    ASSERT_EQ(after.Height(), o.swapsSides ? w : h) << what;
    ASSERT_EQ(after.Depth(), before.Depth()) << what;
    ASSERT_EQ(after.IsPlanar(), before.IsPlanar()) << what;
    EXPECT_EQ(after.OriginX(), before.OriginX()) << what;
    EXPECT_EQ(after.OriginY(), before.OriginY()) << what;
    // The result has its own row length, which must be used for the target index. In a 3 x 2
    // picture turned clockwise, pixel (2, 1) goes from index 2 + 3 * 1 = 5 to index 0 + 2 * 2 = 4.
    const int nw = after.Width();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const SPosition p = o.to(x, y, w, h);
            const size_t from = x + size_t(w) * y, to = p.x + size_t(nw) * p.y;
            if (before.IsPlanar()) {
                for (int k = 0; k < before.Depth(); ++k)
                    ASSERT_EQ(after.Plane(k)[to], before.Plane(k)[from])
                        << what << " plane " << k << " pixel " << x << "," << y;
            } else {
                ASSERT_EQ(after.Words()[to], before.Words()[from]) << what << " pixel " << x << "," << y;
            }
        }
}

void CheckEveryOrientation(std::vector<SPosition> const& sizes)
{
    for (bool planar : {false, true})
        for (SPosition s : sizes)
            for (SOrientation const& o : Orientations()) {
                const std::string what = std::string(o.name) + (planar ? " planar " : " packed ") +
                                         std::to_string(s.x) + "x" + std::to_string(s.y);
                CBitMap before(planar), after(planar);
                Fill(before, s.x, s.y, 3);
                // Two unequal, non-zero values, so an operation that swapped, negated or cleared
                // the origin would be noticed.
                before.SetOrigin(-7, 11);
                // The operation runs on a copy, and the untouched original serves as the
                // reference. This relies on assignment carrying over layout, origin and pixels,
                // which the BitMapCopy tests check.
                after = before;
                (after.*o.op)();
                ExpectOriented(before, after, o, what);
            }
}

// Lets the kernels split even small pictures across cores while it exists.
struct SSplitSmallPictures {
    // The part size is shared by all kernel calls, not tied to one bitmap. Setting it back in the
    // destructor keeps it from leaking into later tests, even when an ASSERT returns early.
    SSplitSmallPictures() { qvbitmap::SetPartBytesForTesting(64); }
    ~SSplitSmallPictures() { qvbitmap::SetPartBytesForTesting(0); }
};

} // namespace

TEST(BitMapOrientation, EveryOperationMovesEveryPixelToItsNewPlace) { CheckEveryOrientation(Sizes()); }

TEST(BitMapOrientation, PicturesSplitAcrossCoresGiveTheSameResult)
{
    // Must stay alive to the end of the test, because the conversions below are meant to be split
    // as well.
    SSplitSmallPictures split;
    CheckEveryOrientation({{33, 33}, {37, 21}, {21, 37}, {67, 67}, {131, 131}, {150, 70}, {40, 1}, {1, 40}});
    // The conversions split too; 37 x 29 pixels make parts of whole 64-pixel runs and a rest.
    CBitMap b(false);
    // 37 x 29 is 1073 pixels: sixteen runs of 64 and a rest of 49.
    Fill(b, 37, 29, 4);
    CBitMap original;
    original = b;
    ASSERT_TRUE(b.PackedToPlanar());
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x) {
            // The high half is y + 1 and the low half x + 1, so plane 0 gets y + 1, plane 1 gets 0
            // and plane 2 gets x + 1. The last pixel (36, 28) gives 29, 0 and 37.
            const uint32_t p = PackedValue(x, y);
            ASSERT_EQ(b.Plane(0)[x + 37 * y], (p >> 16) & 0xFF);
            ASSERT_EQ(b.Plane(1)[x + 37 * y], (p >> 8) & 0xFF);
            ASSERT_EQ(b.Plane(2)[x + 37 * y], p & 0xFF);
        }
    // The way back is exact only because y + 1 stays below 256 here, which leaves the top byte of
    // each word zero.
    ASSERT_TRUE(b.PlanarToPacked());
    EXPECT_EQ(Contents(b), Contents(original));
}

TEST(BitMapOrientation, FourPlanesTurnTogether)
{
    // One square and one oblong, so the fourth plane is covered both when turning in place and
    // when moving to a new block.
    for (SPosition s : {SPosition{35, 35}, SPosition{35, 19}})
        for (SOrientation const& o : Orientations()) {
            CBitMap before(true), after(true);
            Fill(before, s.x, s.y, 4);
            after = before;
            (after.*o.op)();
            ExpectOriented(before, after, o, o.name);
        }
}

TEST(BitMapOrientation, TurnsAndMirrorsUndoThemselves)
{
    for (bool planar : {false, true})
        for (SPosition s : {SPosition{3, 2}, SPosition{3, 3}, SPosition{4, 4}, SPosition{37, 21}, SPosition{67, 67}}) {
            CBitMap start(planar), b(planar);
            Fill(start, s.x, s.y, 3);
            b = start;
            // Each turn swaps the sides, so a 3 x 2 picture passes through 2 x 3, 3 x 2 and 2 x 3
            // before it is 3 x 2 again. The byte comparison alone would not show wrong sides,
            // hence the width check.
            for (int i = 0; i < 4; ++i)
                b.Rotate90Clockwise();
            EXPECT_EQ(Contents(b), Contents(start)) << "four clockwise turns";
            EXPECT_EQ(b.Width(), s.x);
            for (int i = 0; i < 4; ++i)
                b.Rotate90CounterClockwise();
            EXPECT_EQ(Contents(b), Contents(start)) << "four counter-clockwise turns";
            b.Rotate90Clockwise();
            b.Rotate90CounterClockwise();
            EXPECT_EQ(Contents(b), Contents(start)) << "a turn and its inverse";
            // Each of these five is its own inverse, so applying it twice must restore pixels and
            // sides.
            for (auto op : {&CBitMap::FlipHorizontal, &CBitMap::FlipVertical, &CBitMap::Rotate180, &CBitMap::Transpose,
                            &CBitMap::Transverse}) {
                (b.*op)();
                (b.*op)();
                EXPECT_EQ(Contents(b), Contents(start));
                EXPECT_EQ(b.Width(), s.x);
                EXPECT_EQ(b.Height(), s.y);
            }
        }
}

TEST(BitMapOrientation, SmallCasesOfTheTable)
{
    // Rotate90Clockwise of [a b] is a above b; counter-clockwise b above a.
    CBitMap b;
    ASSERT_TRUE(b.Allocate(2, 1, 4));
    b.Words()[0] = 0xA;
    b.Words()[1] = 0xB;
    CBitMap c;
    c = b;
    c.Rotate90Clockwise();
    ASSERT_EQ(c.Width(), 1);
    ASSERT_EQ(c.Height(), 2);
    EXPECT_EQ(c.Words()[0], 0xAu);
    EXPECT_EQ(c.Words()[1], 0xBu);
    // Starts again from the unturned 2 x 1 picture, as c is 1 x 2 by now.
    c = b;
    c.Rotate90CounterClockwise();
    EXPECT_EQ(c.Words()[0], 0xBu);
    EXPECT_EQ(c.Words()[1], 0xAu);
}

TEST(BitMapOrientation, SquaresTurnInPlaceOtherShapesKeepTheirBlockWhenMemoryFails)
{
    for (bool planar : {false, true})
        for (SOrientation const& o : Orientations()) {
            // A square needs no second block: the turn succeeds while every allocation fails.
            CBitMap square(planar), expected(planar);
            Fill(square, 37, 37, 3);
            // The expected result is made before the failures are switched on, because the copy
            // itself needs a block.
            expected = square;
            (expected.*o.op)();
            void* block = square.Pixels();
            // The second argument is how many allocations are to fail; 1000 is more than one
            // operation needs, and a later call with 0 ends it. It has to end before the next copy
            // or Fill, which allocate.
            InjectAllocationFailure(0, 1000);
            (square.*o.op)();
            InjectAllocationFailure(0, 0);
            // An unchanged block address shows that the square was turned in place.
            EXPECT_EQ(square.Pixels(), block) << o.name;
            EXPECT_EQ(Contents(square), Contents(expected)) << o.name;

            // Another shape either works in place (mirrors, half turn) or stays as it was.
            CBitMap oblong(planar), before(planar);
            Fill(oblong, 37, 21, 3);
            before = oblong;
            InjectAllocationFailure(0, 1000);
            (oblong.*o.op)();
            InjectAllocationFailure(0, 0);
            // The sides swap, so this shape needs a new block. Without one the operation has to
            // leave sizes and pixels alone, since a half-done turn could not be reported to the
            // caller.
            if (o.swapsSides) {
                EXPECT_EQ(oblong.Width(), 37) << o.name;
                EXPECT_EQ(oblong.Height(), 21) << o.name;
                EXPECT_EQ(Contents(oblong), Contents(before)) << o.name;
            } else {
                ExpectOriented(before, oblong, o, o.name);
            }
        }
}

TEST(BitMapOrientation, EmptyBitmapsAndOneByOne)
{
    for (SOrientation const& o : Orientations()) {
        // With no block there is nothing to move, and the operation must neither allocate one nor
        // touch a null pointer.
        CBitMap empty;
        (empty.*o.op)();
        EXPECT_EQ(empty.Pixels(), nullptr);
        EXPECT_EQ(empty.Width(), 0);

        CBitMap one;
        ASSERT_TRUE(one.Allocate(1, 1, 4));
        one.Words()[0] = 0x00123456;
        (one.*o.op)();
        EXPECT_EQ(one.Width(), 1);
        EXPECT_EQ(one.Height(), 1);
        EXPECT_EQ(one.Words()[0], 0x00123456u) << o.name;
    }
}

TEST(BitMapAllocate, SameSizeKeepsThePixels)
{
    CBitMap b;
    Fill(b, 5, 3, 4);
    const std::vector<uint8_t> before = Contents(b);
    void* block = b.Pixels();
    // Asking for the current size neither reallocates nor clears. Callers that want a blank
    // picture have to call ZeroBits themselves.
    ASSERT_TRUE(b.Allocate(5, 3, 4));
    EXPECT_EQ(b.Pixels(), block);
    EXPECT_EQ(Contents(b), before);

    CBitMap empty;
    EXPECT_TRUE(empty.Allocate(0, 0, 0));
    EXPECT_EQ(empty.Pixels(), nullptr);
}

TEST(BitMapAllocate, ChangedSizeThatFailsLeavesTheBitmapEmpty)
{
    CBitMap b;
    Fill(b, 5, 3, 4);
    const int64_t held = GetAllocatedMemory();
    InjectAllocationFailure(0, 1000);
    // Unlike the duplications and conversions, a failed resize does not keep the old picture: the
    // old block is gone and all sizes are zero.
    EXPECT_FALSE(b.Allocate(6, 3, 4));
    InjectAllocationFailure(0, 0);
    EXPECT_EQ(b.Pixels(), nullptr);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_EQ(b.Depth(), 0);
    EXPECT_LT(GetAllocatedMemory(), held) << "the old block is given back";
    // The emptied bitmap is still usable, and a later Allocate succeeds once memory is there.
    EXPECT_TRUE(b.Allocate(6, 3, 4));
}

// A page whose band 0 has been idle for 10,000 ticks and whose band 1 was
// just delivered (and is protected).
struct SIdlePage {
    // Declared before the page, so it is constructed first and destroyed last: the fake clock is
    // in place for the page's whole life.
    CFakeTicks clock{100000};
    qvtest::CTestPageBuffer page;
    SIdlePage()
    {
        std::vector<uint8_t> band(256);
        for (size_t i = 0; i < band.size(); ++i)
            band[i] = uint8_t(i * 7 + 1);
        page.SetCompressedBand(0, band, 8);
        page.SetCompressedBand(1, band, 8);
        // The checks here are EXPECT because googletest's ASSERT macros return from the function
        // and cannot be used in a constructor.
        EXPECT_TRUE(page.Open(nullptr, "Vol:page", kModeView, true, true));
        // The order sets the ages: band 0 is delivered at tick 100000, then the clock moves, and
        // band 1 is delivered at 110000. Band 0 is then idle well beyond the 3600 ticks of a
        // forced reclaim pass.
        EXPECT_TRUE(page.GetBand(0, 0));
        clock.Advance(10000);
        EXPECT_TRUE(page.GetBand(1, 0));
    }
    SBandCacheEntry const& Entry(int i) const { return page.BandCache().Entries[i]; }
};

TEST(BitMapAllocate, ShortBudgetFreesIdleBandsBeforeAllocating)
{
    SIdlePage idle;
    ASSERT_NE(idle.Entry(0).DecodedData, nullptr);
    ASSERT_NE(idle.Entry(0).RawData, nullptr);
    // Below the first reserve (32 x 1,232,896 bytes): the idle band goes,
    // decoded block and stored bytes, even though no allocation then succeeds.
    qvtest::SetFreeBudget(CBitMap::kReserveUnit * 31);
    CBitMap b;
    // The budget of 31 units is 38,219,776 bytes, one unit short of the first reserve of
    // 39,452,672, so the reclaimer runs although the bitmap itself needs only 16,384 bytes.
    InjectAllocationFailure(0, 4);
    EXPECT_FALSE(b.Allocate(64, 64, 4)) << "four tries, one per reserve";
    // One reclaimer visit frees at most one block of an entry, the decoded one first. Both being
    // gone means the entry was visited at least twice during this single Allocate.
    EXPECT_EQ(idle.Entry(0).DecodedData, nullptr);
    EXPECT_EQ(idle.Entry(0).RawData, nullptr);
    EXPECT_NE(idle.Entry(1).DecodedData, nullptr) << "the band just delivered stays";
    // The fourth try, with no reserve, is the last.
    InjectAllocationFailure(0, 3);
    EXPECT_TRUE(b.Allocate(64, 64, 4));
    InjectAllocationFailure(0, 0);
}

TEST(BitMapAllocate, AmpleBudgetLeavesTheBandCachesAlone)
{
    SIdlePage idle;
    // One unit more than the first reserve, so the budget check passes and no reclaiming starts,
    // although band 0 is as old as in the test before.
    qvtest::SetFreeBudget(CBitMap::kReserveUnit * 33);
    CBitMap b;
    ASSERT_TRUE(b.Allocate(64, 64, 4));
    EXPECT_NE(idle.Entry(0).DecodedData, nullptr) << "idle for long, but memory is not short";
}

TEST(BitMapAllocate, RefusesNegativeSizesAndBlocksTheAllocatorCannotHold)
{
    struct Case {
        int w, h, d;
    };
    // Products that wrap in 32 bits (2^32 + 2^16 is 65,536 bytes after
    // wrapping), 4 x 10^10 bytes, and products just past 4 GiB.
    const Case cases[] = {{-1, 10, 4},       {10, -1, 4},      {10, 10, -4},         {INT_MIN, 1, 1},
                          {-2, -2, 4},       {65537, 65536, 1}, {65536, 65536, 1},   {100000, 100000, 4},
                          {INT_MAX, 2, 1},   {2, 1, INT_MAX},  {1073741824, 4, 1},   {INT_MAX, INT_MAX, INT_MAX}};
    // The sides have to be checked one by one, not just their product: -2 x -2 x 4 gives a
    // harmless-looking 16, and 1073741824 x 4 wraps to 0 in 32 bits.
    for (Case c : cases) {
        CBitMap b;
        const int64_t before = GetAllocatedMemory();
        EXPECT_FALSE(b.Allocate(c.w, c.h, c.d)) << c.w << " x " << c.h << " x " << c.d;
        EXPECT_EQ(GetAllocatedMemory(), before) << "nothing allocated";
        EXPECT_EQ(b.Pixels(), nullptr);
        EXPECT_EQ(b.Width(), 0);
        EXPECT_EQ(b.Height(), 0);
        EXPECT_EQ(b.Depth(), 0);
    }
}

TEST(BitMapAllocate, ZeroAreaHoldsNoBlock)
{
    CBitMap b;
    // A zero side is a valid size, not an error: the call succeeds and keeps the other side, but
    // Pixels() stays null. Code that uses the pixels must therefore check the block, not just the
    // result.
    EXPECT_TRUE(b.Allocate(0, 10, 4));
    EXPECT_EQ(b.Pixels(), nullptr);
    EXPECT_EQ(b.Height(), 10);
    // Fills and turns must cope with the null block. The turn still swaps the sides, so 0 x 10
    // becomes 10 x 0.
    b.ZeroBits();
    b.FillMix(1, 2, 3);
    b.Rotate90Clockwise();
    EXPECT_EQ(b.Width(), 10);
    EXPECT_EQ(b.Height(), 0);
}

TEST(BitMapCopy, AssignmentCopiesTagFlagOriginAndPixels)
{
    CBitMap from(true);
    Fill(from, 7, 5, 3);
    from.SetOrigin(12, -3);
    CBitMap to(false);
    Fill(to, 2, 2, 4);
    // Source and target differ in layout, size and depth, so each of these has to be taken over
    // and the old block replaced.
    to = from;
    EXPECT_TRUE(to.IsPlanar());
    EXPECT_EQ(to.Tag(), CBitMap::kTag);
    EXPECT_EQ(to.OriginX(), 12);
    EXPECT_EQ(to.OriginY(), -3);
    EXPECT_EQ(to.Width(), 7);
    EXPECT_EQ(to.Height(), 5);
    EXPECT_EQ(to.Depth(), 3);
    EXPECT_NE(to.Pixels(), from.Pixels());
    EXPECT_EQ(Contents(to), Contents(from));

    // Itself: nothing changes, not even the block.
    void* block = to.Pixels();
    CBitMap& alias = to;
    // An assignment that gave up the target's block before copying would lose the pixels here.
    to = alias;
    EXPECT_EQ(to.Pixels(), block);
    EXPECT_EQ(Contents(to), Contents(from));

    // An empty bitmap frees the target's block.
    const int64_t held = GetAllocatedMemory();
    CBitMap empty(false);
    // The layout flag follows the source even when there are no pixels to copy, so the planar
    // target becomes packed.
    to = empty;
    EXPECT_EQ(to.Pixels(), nullptr);
    EXPECT_EQ(to.Width(), 0);
    EXPECT_EQ(to.Depth(), 0);
    EXPECT_FALSE(to.IsPlanar());
    EXPECT_LT(GetAllocatedMemory(), held);
}

TEST(BitMapCopy, AssignmentThatCannotAllocateLeavesTheTargetEmpty)
{
    CBitMap from(true);
    Fill(from, 7, 5, 3);
    from.SetOrigin(4, 9);
    CBitMap to(false);
    Fill(to, 2, 2, 4);
    InjectAllocationFailure(0, 1000);
    // A failed assignment shows only in the missing block. Layout flag and origin are already
    // those of the source, while the old pixels of the target are lost.
    to = from;
    InjectAllocationFailure(0, 0);
    EXPECT_EQ(to.Pixels(), nullptr);
    EXPECT_EQ(to.Width(), 0);
    EXPECT_TRUE(to.IsPlanar());
    EXPECT_EQ(to.OriginX(), 4);
    EXPECT_EQ(to.OriginY(), 9);
}

TEST(BitMapCopy, SwapExchangesOriginSizesAndBlockButNotTheLayout)
{
    CBitMap a(false), b(true);
    Fill(a, 3, 2, 4);
    Fill(b, 5, 7, 2);
    a.SetOrigin(1, 2);
    b.SetOrigin(3, 4);
    void* pa = a.Pixels();
    void* pb = b.Pixels();
    a.Swap(b);
    // Each object keeps its flag while the blocks change hands, so here the packed a ends up with
    // a block of two planes. Callers should swap only bitmaps of the same layout if the flag is to
    // describe the pixels.
    EXPECT_FALSE(a.IsPlanar());
    EXPECT_TRUE(b.IsPlanar());
    EXPECT_EQ(a.Pixels(), pb);
    EXPECT_EQ(b.Pixels(), pa);
    EXPECT_EQ(a.Width(), 5);
    EXPECT_EQ(a.Height(), 7);
    EXPECT_EQ(a.Depth(), 2);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Depth(), 4);
    EXPECT_EQ(a.OriginX(), 3);
    EXPECT_EQ(a.OriginY(), 4);
    EXPECT_EQ(b.OriginX(), 1);
    EXPECT_EQ(b.OriginY(), 2);
}

TEST(BitMapFill, FillMixAndZeroBits)
{
    CBitMap b;
    ASSERT_TRUE(b.Allocate(9, 3, 4)); // 27 words: more than three passes of eight, and a rest
    b.FillMix(255, 128, 1);
    // FillMix places its arguments ten bits apart, not eight as in a packed pixel: 255, 128 and 1
    // give 0x0FF20001.
    const uint32_t mix = (255u << 20) + (128u << 10) + 1u;
    for (size_t i = 0; i < 27; ++i)
        ASSERT_EQ(b.Words()[i], mix) << i;

    CBitMap p(true);
    Fill(p, 9, 5, 3);
    p.ZeroBits();
    EXPECT_EQ(Contents(p), std::vector<uint8_t>(9 * 5 * 3, 0));
}

TEST(BitMapDuplicate, PictureTwiceSideBySideOrOneAboveTheOther)
{
    CBitMap b;
    Fill(b, 3, 2, 4);
    b.SetOrigin(5, 6);
    CBitMap h;
    h = b;
    ASSERT_TRUE(h.DuplicateHorizontally());
    ASSERT_EQ(h.Width(), 6);
    ASSERT_EQ(h.Height(), 2);
    EXPECT_EQ(h.OriginX(), 5);
    // Columns 3 to 5 repeat columns 0 to 2 within each row, so the copy is made row by row and not
    // as one block after the other.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(h.Words()[x + 6 * y], PackedValue(x % 3, y)) << x << "," << y;

    CBitMap v;
    v = b;
    ASSERT_TRUE(v.DuplicateVertically());
    ASSERT_EQ(v.Width(), 3);
    ASSERT_EQ(v.Height(), 4);
    EXPECT_EQ(v.OriginY(), 6);
    // Rows 2 and 3 repeat rows 0 and 1, which in memory is the whole block followed by itself.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(v.Words()[x + 3 * y], PackedValue(x, y % 2)) << x << "," << y;
}

TEST(BitMapDuplicate, FailureLeavesTheBitmapAsItWas)
{
    // These four report failure through their result and, unlike Allocate and assignment, must
    // leave block, sizes and pixels untouched.
    for (auto op : {&CBitMap::DuplicateHorizontally, &CBitMap::DuplicateVertically, &CBitMap::PackedToPlanar,
                    &CBitMap::PlanarToPacked}) {
        CBitMap b;
        Fill(b, 3, 2, 4);
        const std::vector<uint8_t> before = Contents(b);
        void* block = b.Pixels();
        InjectAllocationFailure(0, 1000);
        EXPECT_FALSE((b.*op)());
        InjectAllocationFailure(0, 0);
        EXPECT_EQ(b.Pixels(), block);
        EXPECT_EQ(b.Width(), 3);
        EXPECT_EQ(b.Height(), 2);
        EXPECT_EQ(b.Depth(), 4);
        EXPECT_EQ(Contents(b), before);
    }
    // Nothing to duplicate or convert: no block, or not 32-bit pixels.
    CBitMap empty;
    EXPECT_FALSE(empty.DuplicateHorizontally());
    EXPECT_FALSE(empty.PackedToPlanar());
    CBitMap twoPlanes(true);
    // No failure is injected any more, so the refusals below come from the depth of 2 and not from
    // a lack of memory.
    Fill(twoPlanes, 4, 4, 2);
    EXPECT_FALSE(twoPlanes.PlanarToPacked());
    EXPECT_FALSE(twoPlanes.DuplicateVertically());
    EXPECT_EQ(twoPlanes.Depth(), 2);
}

TEST(BitMapConvert, PackedToPlanarAndBack)
{
    // 7 x 5 = 35 pixels: whole groups of sixteen and a rest.
    CBitMap b(false);
    ASSERT_TRUE(b.Allocate(7, 5, 4));
    // The three colour bytes advance by 1, 3 and 5, so mixed-up planes show. The mask drops the
    // carry out of the highest one: i = 16 gives 0x1003A51, stored as 0x003A51. It also keeps the
    // top byte zero, which the exact round trip needs.
    for (int i = 0; i < 35; ++i)
        b.Words()[i] = uint32_t(i * 0x010305 + 0x00F00A01) & 0x00FFFFFF;
    CBitMap original;
    original = b;

    ASSERT_TRUE(b.PackedToPlanar());
    EXPECT_FALSE(b.IsPlanar()) << "the conversions do not change the layout flag";
    // The depth stays 4 although only three planes receive colour, so the block keeps its size.
    EXPECT_EQ(b.Depth(), 4);
    for (int i = 0; i < 35; ++i) {
        const uint32_t p = original.Words()[i];
        ASSERT_EQ(b.Plane(0)[i], (p >> 16) & 0xFF) << i;
        ASSERT_EQ(b.Plane(1)[i], (p >> 8) & 0xFF) << i;
        ASSERT_EQ(b.Plane(2)[i], p & 0xFF) << i;
    }
    ASSERT_TRUE(b.PlanarToPacked());
    EXPECT_EQ(b.Depth(), 4);
    EXPECT_EQ(Contents(b), Contents(original));

    // A top byte does not survive: it has no plane.
    CBitMap t;
    ASSERT_TRUE(t.Allocate(1, 1, 4));
    t.Words()[0] = 0xAB123456;
    // The conversion keeps only the lower three bytes, so 0xAB is lost here and comes back as 0.
    ASSERT_TRUE(t.PackedToPlanar());
    ASSERT_TRUE(t.PlanarToPacked());
    EXPECT_EQ(t.Words()[0], 0x00123456u);
}

TEST(BitMapConvert, PlanarToPackedReadsTheFirstThreePlanes)
{
    CBitMap b(true);
    // 19 x 3 is 57 pixels, three groups of sixteen and a rest of nine. Planes 3 and 4 must have no
    // effect on the result.
    Fill(b, 19, 3, 5);
    CBitMap planes;
    planes = b;
    ASSERT_TRUE(b.PlanarToPacked());
    // The flag still says planar although the block now holds packed words, so the caller has to
    // keep track of the change.
    EXPECT_TRUE(b.IsPlanar());
    ASSERT_EQ(b.Depth(), 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 19; ++x) {
            // Plane 0 goes to bits 16 to 23, plane 1 to bits 8 to 15 and plane 2 to the lowest
            // byte. Pixel (2, 1) has 2, 1 and 229, which makes 0x000201E5.
            const uint32_t expected =
                uint32_t(PlaneValue(0, x, y)) << 16 | uint32_t(PlaneValue(1, x, y)) << 8 | PlaneValue(2, x, y);
            ASSERT_EQ(b.Words()[x + 19 * y], expected) << x << "," << y;
        }
}
