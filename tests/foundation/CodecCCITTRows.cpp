// Group 4 (T.6) rows handed over as their changing elements, as a reduced
// view takes a plate's set pixels in runs rather than in rows of bits: every
// row's changes are its pixels, for content of every class and odd widths,
// with the EOFB or without; a stream with anything after its rows but the
// EOFB, cut short, or not T.6 gives false, and a sink's false ends it.
#include "foundation/codecs/CCITTCodec.h"

#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(std::vector<uint32_t> const& rows, int width, int height, uint32_t flags)
{
    std::vector<uint8_t> work(size_t(CCITTEncodeWorkSize(width, height, 32)));
    Bytes out(rows.size() * 32 + 256);
    const int n = EncodeCCITTBand(rows.data(), width, height, 32, out.data(), int(out.size()), work.data(), nullptr, flags);
    if (n < 0)
        return {};
    out.resize(size_t(n));
    return out;
}

struct SChangeRows {
    int width = 0;
    std::vector<std::vector<int32_t>> lists;
    int stopAt = -1; // a row whose sink says false
};

bool TakeRow(void* context, int row, int32_t const* list, int entries)
{
    auto& c = *static_cast<SChangeRows*>(context);
    if (row == c.stopAt)
        return false;
    EXPECT_EQ(size_t(row), c.lists.size());
    EXPECT_EQ(list[0], 0);
    // Three copies of the width close the list.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(list[entries + k], c.width);
    c.lists.emplace_back(list, list + entries);
    return true;
}

bool Decode(Bytes const& s, int width, int rows, SChangeRows* got)
{
    std::vector<uint8_t> work(size_t(CCITTDecodeWorkSize(width)));
    got->width = width;
    return DecodeCCITTRows(width, rows, s.data(), int(s.size()), work.data(), &TakeRow, got);
}

} // namespace

TEST(FaxRowsAsChanges, EveryRowsChangesAreItsPixels)
{
    for (auto kind : qvtest::AllRasterKinds())
        for (int width : {1, 31, 33, 257, 19843}) {
            SCOPED_TRACE(std::string(qvtest::RasterKindName(kind)) + " " + std::to_string(width));
            const int rows = width > 1000 ? 6 : 40;
            auto band = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(kind, width, rows, 4));
            const size_t wpr = size_t((width + 31) / 32);
            for (uint32_t flags : {kCCITTTwoDimensional | kCCITTEOFB, kCCITTTwoDimensional}) {
                const Bytes s = Encode(band, width, rows, flags);
                ASSERT_FALSE(s.empty());
                SChangeRows got;
                ASSERT_TRUE(Decode(s, width, rows, &got));
                ASSERT_EQ(got.lists.size(), size_t(rows));
                for (int r = 0; r < rows; ++r) {
                    // Pixel x is black when an odd number of changes lie at or before it.
                    std::vector<int32_t> const& l = got.lists[size_t(r)];
                    size_t k = 1;
                    bool black = false;
                    for (int x = 0; x < width; ++x) {
                        while (k < l.size() && l[k] <= x) {
                            black = !black;
                            ++k;
                        }
                        const bool bit = (band[size_t(r) * wpr + size_t(x / 32)] >> (31 - x % 32)) & 1u;
                        ASSERT_EQ(black, bit) << "row " << r << " pixel " << x;
                    }
                }
                Bytes extra = s;
                extra.push_back(0);
                SChangeRows more;
                EXPECT_FALSE(Decode(extra, width, rows, &more)) << "a byte after the rows";
            }
            const Bytes s = Encode(band, width, rows, kCCITTTwoDimensional | kCCITTEOFB);
            SChangeRows cut;
            EXPECT_FALSE(Decode(s, width, rows + 1, &cut)) << "a row more than the stream holds";
            SChangeRows stopped;
            stopped.stopAt = rows / 2;
            EXPECT_FALSE(Decode(s, width, rows, &stopped));
            EXPECT_EQ(stopped.lists.size(), size_t(rows / 2));
        }
}

TEST(FaxRowsAsChanges, StreamsThatAreNotT6AreRefused)
{
    auto band = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(qvtest::RasterKind::LineArt, 40, 3));
    for (Bytes const& s : {Encode(band, 40, 3, kCCITTEOFB), Encode(band, 40, 3, kCCITTTwoDimensional | kCCITTEOL | kCCITTEOFB),
                           qvtest::BitString("0000001 111 0000001 111"), Bytes(64, 0xFF), Bytes{}}) {
        SChangeRows none;
        EXPECT_FALSE(Decode(s, 40, 3, &none));
    }
}
