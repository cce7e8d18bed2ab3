/*
 * Checks which bytes of fixed-size binary records trade places when a big-endian host converts
 * their numbers. The Swap calls are expected to change nothing on a little-endian host, so the
 * field layouts are tested by running ReverseRecordFields directly with the table from
 * ByteOrderLayout, which does its work on either host. Apart from the test that adds up the
 * layouts, a test fills a buffer with a running pattern, keeps a copy, converts in place and
 * compares the two.
 */
#include "foundation/ByteOrder.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

std::vector<unsigned char> Pattern(size_t n)
{
    std::vector<unsigned char> v(n);
    // Byte i holds i + 1 and wraps to 0 at i = 255, so neighbouring bytes differ and a swap inside
    // a field always shows.
    std::iota(v.begin(), v.end(), 1);
    return v;
}

TEST(ByteOrder, LittleEndianHostLeavesEveryRecordUnchanged)
{
    if (!HostIsLittleEndian())
        GTEST_SKIP() << "big-endian host";
    auto rec = Pattern(484 * 2);
    const auto before = rec;
    SwapRFHBlock(rec.data());
    SwapNPHIBlock(rec.data());
    SwapNRFPBlock(rec.data());
    SwapCInfoBlocks(rec.data(), 2);
    SwapRFCBlocks(rec.data(), 2);
    SwapCImageBlocks(rec.data(), 3);
    SwapEWFHeader(rec.data());
    SwapLittleEndianWords(reinterpret_cast<unsigned*>(rec.data()), 8);
    EXPECT_EQ(rec, before);
}

// The field layouts themselves, exercised through the host-independent
// reversal that a big-endian host runs.
TEST(ByteOrder, RFHReversesNumbersAndKeepsTheFormatTag)
{
    auto rec = Pattern(484);
    rec[20] = 1, rec[21] = 2, rec[22] = 3, rec[23] = 4;
    rec[12] = 5, rec[13] = 6;
    const auto before = rec;
    ReverseRecordFields(rec.data(), 1, ByteOrderLayout(kRFHRecord));
    EXPECT_EQ((std::vector<unsigned char>{rec[20], rec[21], rec[22], rec[23]}),
              (std::vector<unsigned char>{4, 3, 2, 1}));
    EXPECT_EQ(rec[12], 6);
    EXPECT_EQ(rec[13], 5);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(rec[i], before[i]) << i;
    // Untouched ranges.
    for (auto [a, b] : {std::pair{16, 20}, {84, 340}, {344, 378}, {380, 412}, {472, 484}})
        for (int i = a; i < b; ++i)
            EXPECT_EQ(rec[i], before[i]) << i;
    // Reversal is its own inverse: a second pass must bring back the whole record, including the
    // fields not checked one by one above.
    ReverseRecordFields(rec.data(), 1, ByteOrderLayout(kRFHRecord));
    EXPECT_EQ(rec, before);
}

TEST(ByteOrder, LayoutsCoverTheListedFieldsOnly)
{
    struct Case {
        ByteOrderRecord_Type kind;
        int size;
        // The sum of the field sizes. For kRFHRecord it is 4 + 64 + 4 + 2 + 36 + 4 + 4 + 4 + 12 =
        // 134 of 484 bytes.
        int bytesConverted;
    };
    // 32-bit fields x4 + 16-bit fields x2, as the record layouts list them.
    for (const Case& c : {Case{kRFHRecord, 484, 2 * 2 + 16 * 4 + 4 + 2 + 9 * 4 + 2 * 2 + 4 + 2 * 2 + 3 * 4},
                          Case{kNPHIRecord, 116, 2 * 2 + 10 * 4 + 2 * 4}, Case{kNRFPRecord, 128, 13 * 4 + 3 * 4},
                          Case{kCInfoRecord, 72, 8}, Case{kRFCRecord, 84, 20}, Case{kCImageRecord, 8, 8},
                          Case{kEWFHeaderRecord, 32, 4 + 4 + 2 + 2 + 4}}) {
        const SByteOrderLayout& l = ByteOrderLayout(c.kind);
        EXPECT_EQ(l.recordSize, c.size);
        int total = 0;
        // Counts the fields that claim each byte. The total alone would miss an overlap that a gap
        // elsewhere makes up for.
        std::vector<int> owner(size_t(l.recordSize), 0);
        for (int i = 0; i < l.count; ++i) {
            total += l.fields[i].size;
            for (int k = 0; k < l.fields[i].size; ++k)
                ++owner[size_t(l.fields[i].offset + k)];
        }
        EXPECT_EQ(total, c.bytesConverted) << c.kind;
        for (int v : owner)
            EXPECT_LE(v, 1) << "overlapping fields in record " << c.kind;
    }
}

TEST(ByteOrder, CInfoPairConvertsOffsets64And68OfEachRecord)
{
    auto rec = Pattern(144);
    const auto before = rec;
    ReverseRecordFields(rec.data(), 2, ByteOrderLayout(kCInfoRecord));
    for (int i = 0; i < 144; ++i) {
        const bool inField = (i >= 64 && i < 72) || (i >= 136 && i < 144);
        if (!inField) {
            EXPECT_EQ(rec[i], before[i]) << i;
        }
    }
    // Offset 67 held 68, so byte 64 now reads 68. In the second record, 136 taking 139 and 140
    // taking 143 shows two fields of four bytes, not one of eight.
    EXPECT_EQ(rec[64], before[67]);
    EXPECT_EQ(rec[136], before[139]);
    EXPECT_EQ(rec[140], before[143]);
}

TEST(ByteOrder, CountsOfZeroOrLessDoNothing)
{
    auto rec = Pattern(72);
    const auto before = rec;
    // Called without the host check, so the count handling is exercised even where the Swap calls
    // would leave the bytes alone anyway.
    ReverseRecordFields(rec.data(), 0, ByteOrderLayout(kCInfoRecord));
    ReverseRecordFields(rec.data(), -3, ByteOrderLayout(kCInfoRecord));
    SwapCInfoBlocks(rec.data(), -1);
    SwapLittleEndianWords(reinterpret_cast<unsigned*>(rec.data()), -1);
    EXPECT_EQ(rec, before);
}

} // namespace
