/*
 * Tests the step between rows of pixels and lists of changing elements, the form in which the fax
 * coders handle a row. A list starts with 0, goes on with the positions where the colour changes,
 * counted from white, and closes with three copies of the width. Extraction is compared with a
 * plain pixel-by-pixel reference in word and byte order and in both search variants, and filling
 * is checked by turning the lists back into rows. The last test reads single entries of the
 * run-length tables.
 */
#include "foundation/codecs/ChangingElements.h"

#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

using List = std::vector<int32_t>;

// Runs one of the four extractors and returns only the part of the list that counts. The buffer
// has room for the worst case: the leading 0, a change at each bit and three closing copies, so 32
// per word + 4.
List Changes(const std::vector<uint32_t>& row, int width, bool byteOrder = false, bool byBytes = false)
{
    List l(row.size() * 32 + 4, -7);
    const int wc = int(row.size());
    if (byteOrder)
        (byBytes ? FindChangesByteOrderByBytes : FindChangesByteOrder)(l.data(), row.data(), wc, width);
    else
        (byBytes ? FindChangesWordOrderByBytes : FindChangesWordOrder)(l.data(), row.data(), wc, width);
    // Cut after the copies of the width (four when a change lies at it).
    for (size_t i = 1; i < l.size(); ++i) {
        // The search starts at entry 1, past the leading 0. Up to four copies are kept, so a
        // change at the width itself stays visible to the caller.
        if (l[i] != width)
            continue;
        size_t j = i;
        while (j < l.size() && j < i + 4 && l[j] == width)
            ++j;
        return List(l.begin(), l.begin() + long(j));
    }
    // The width was never found: the whole buffer goes back, -7 filler included, and can't match a
    // correct list.
    return l;
}

// Reference: pixel by pixel.
List SlowChanges(const std::vector<uint32_t>& row, int width)
{
    List l{0};
    int prev = 0;
    // Walks the pad bits too, because a black pad bit after a white last pixel counts as a change
    // at the width. For width 10, 0x003FFFFF gives 0, 10 and the three closing tens; changes
    // further on are dropped.
    for (int x = 0; x < int(row.size()) * 32; ++x) {
        int p = int((row[size_t(x / 32)] >> (31 - x % 32)) & 1);
        if (p != prev && x <= width)
            l.push_back(x);
        prev = p;
    }
    l.insert(l.end(), {width, width, width});
    return l;
}

TEST(CodecChanges, SpecimenRows)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> row;
        int width;
        List list;
    };
    const std::vector<Case> cases = {
        {"all white", {0, 0}, 50, {0, 50, 50, 50}},
        {"first pixel black", {0x80000000}, 32, {0, 0, 1, 32, 32, 32}},
        {"width 10, pixels 3 and 4", {0x18000000}, 10, {0, 3, 5, 10, 10, 10}},
        {"black pad bits: one trace at the width", {0x003FFFFF}, 10, {0, 10, 10, 10, 10}},
        {"black pad bits after a black last pixel: no trace", {0x007FFFFF}, 10, {0, 9, 10, 10, 10}},
    };
    for (const Case& c : cases)
        for (bool byBytes : {false, true})
            EXPECT_EQ(Changes(c.row, c.width, false, byBytes), c.list) << c.what << " " << byBytes;
}

TEST(CodecChanges, AlternatingRowUsesEveryPosition)
{
    for (uint32_t pattern : {0xAAAAAAAAu, 0x55555555u}) {
        std::vector<uint32_t> row = {pattern, pattern};
        List expected = SlowChanges(row, 64);
        // 0xAAAAAAAA starts black and changes at all 64 positions, 0 included; 0x55555555 starts
        // white and changes at 63. The first gives 1 + 64 + 3 = 68 entries, which fills the buffer
        // of Changes exactly.
        EXPECT_EQ(expected.size(), size_t(1 + (pattern & 0x80000000u ? 64 : 63) + 3));
        EXPECT_EQ(Changes(row, 64), expected);
        EXPECT_EQ(Changes(row, 64, false, true), expected);
    }
}

TEST(CodecChanges, ExtractionMatchesPixelByPixelInBothLayouts)
{
    for (auto kind : qvtest::AllRasterKinds()) {
        for (int width : {1, 31, 33, 250}) {
            auto plan = qvtest::MakeRasterPlan(kind, width, 9, 11);
            const size_t wpr = qvtest::RasterWordsPerRow(width);
            auto page = qvtest::GenerateRasterPage(plan);
            for (int y = 0; y < 9; ++y) {
                std::vector<uint32_t> row(page.begin() + long(y * wpr), page.begin() + long((y + 1) * wpr));
                row.back() |= 0x5u; // stray pad bits must not show past the width
                // Made after the bits are set, so both sides see the same row. This matters at
                // width 31, where 0x4 is the real pixel 29 and only 0x1 is a pad bit.
                const List expected = SlowChanges(row, width);
                EXPECT_EQ(Changes(row, width), expected);
                EXPECT_EQ(Changes(row, width, false, true), expected);
                std::vector<uint32_t> swapped(row);
                for (auto& w : swapped)
                    w = __builtin_bswap32(w); // the same pixels in byte order on this host
                if (std::endian::native == std::endian::little) {
                    EXPECT_EQ(Changes(swapped, width, true), expected);
                    EXPECT_EQ(Changes(swapped, width, true, true), expected);
                }
            }
        }
    }
}

TEST(CodecChanges, FillWritesRowsAndColoursThePadBits)
{
    std::vector<uint32_t> row(1, 0x12345678);
    // White to 3, black to 5, white to 10. The colour turns black again at the entry 10, which is
    // why the pad bits come out set.
    List l = {0, 3, 5, 10, 10, 10};
    EXPECT_TRUE(FillRowWordOrder(l.data(), row.data(), 10));
    EXPECT_EQ(row[0], 0x183FFFFFu); // 0001100000 then 22 set pad bits

    // One word more than the row needs: the third must keep its content, which shows that the fill
    // stops at the width.
    std::vector<uint32_t> two(3, 0x12345678);
    List black = {0, 0, 64, 64, 64};
    EXPECT_TRUE(FillRowWordOrder(black.data(), two.data(), 64));
    EXPECT_EQ(two, (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0x12345678}));

    // Round trip through the list, both layouts.
    for (auto kind : qvtest::AllRasterKinds()) {
        auto page = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(kind, 777, 5, 2));
        const size_t wpr = qvtest::RasterWordsPerRow(777);
        for (int y = 0; y < 5; ++y) {
            std::vector<uint32_t> row(page.begin() + long(y * wpr), page.begin() + long((y + 1) * wpr));
            List l(wpr * 32 + 4);
            FindChangesWordOrder(l.data(), row.data(), int(wpr), 777);
            std::vector<uint32_t> back(wpr, 0xA5A5A5A5);
            ASSERT_TRUE(FillRowWordOrder(l.data(), back.data(), 777));
            // The pad bits take the colour after the last run: compare pixels.
            const uint32_t mask = ~(0xFFFFFFFFu >> (777 % 32));
            // 777 % 32 is 9, so the mask is 0xFF800000 and keeps the nine real pixels of the last
            // word.
            back.back() &= mask;
            EXPECT_EQ(back, row) << qvtest::RasterKindName(kind);
            std::vector<uint32_t> bytes(wpr, 0);
            ASSERT_TRUE(FillRowByteOrder(l.data(), bytes.data(), 777));
            for (size_t i = 0; i < wpr; ++i) {
                uint32_t w = std::endian::native == std::endian::little ? __builtin_bswap32(bytes[i]) : bytes[i];
                EXPECT_EQ(i + 1 < wpr ? w : (w & mask), row[i]);
            }
        }
    }
}

TEST(CodecChanges, FillStopsAtAnEntryPastTheWidth)
{
    std::vector<uint32_t> row(2, 0x12345678);
    // The white run ends at 40 and the black one would end at 70, past the width of 64. Word 1
    // holds the end of the white run as well as the failing one, so it isn't written.
    List l = {0, 40, 70, 70, 70};
    EXPECT_FALSE(FillRowWordOrder(l.data(), row.data(), 64));
    EXPECT_EQ(row[0], 0u);          // the white words before the failing run are written
    EXPECT_EQ(row[1], 0x12345678u); // the rest keeps its content
    // Going back from 40 to 20 is refused too: the entries must not decrease.
    List back = {0, 40, 20, 64, 64};
    EXPECT_FALSE(FillRowWordOrder(back.data(), row.data(), 64));
}

TEST(CodecChanges, RunTables)
{
    BuildRunTables();
    EXPECT_EQ(ByteRunTable()[0x00], 8u);
    // 0x18 is 00011000: runs of 3, 2 and 3, four bits each, the leftmost run lowest.
    EXPECT_EQ(ByteRunTable()[0x18], 3u | (2u << 4) | (3u << 8));
    EXPECT_EQ(HalfWordRunTable()[0xFFFF], 16u);
    // Half-word entries take five bits per run, since a run can be 16 long, and six of these fit
    // in 32 bits. Only lengths are stored: 0xF000 below starts black and its entry has no mark for
    // it.
    EXPECT_EQ(HalfWordRunTable()[0x0001], 15u | (1u << 5));
    EXPECT_EQ(HalfWordRunTable()[0xAAAA], 0u); // more than six runs
    EXPECT_EQ(HalfWordRunTable()[0xF000], 4u | (12u << 5));
    // Indexed by the half-word with its bytes exchanged, so 0x00F0 finds the runs of 0xF000.
    EXPECT_EQ(SwappedHalfWordRunTable()[0x00F0], HalfWordRunTable()[0xF000]);
}

} // namespace
