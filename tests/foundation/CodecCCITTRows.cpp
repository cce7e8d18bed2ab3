// Group 4 (T.6) rows handed over as their changing elements, as a reduced
// view takes a plate's set pixels in runs rather than in rows of bits: every
// row's changes are its pixels, for content of every class and odd widths,
// with the EOFB or without; a stream with anything after its rows but the
// EOFB, cut short, or not T.6 gives false, and a sink's false ends it.
#include "foundation/codecs/CCITTCodec.h"

#include "foundation/codecs/ChangingElements.h"
#include "support/RasterFixtures.h"
#include "../../tools/codec_tiff_memory.h"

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

// Hand-coded Group 4 strips of 16 x rows pixels, each read by libtiff as a
// one-strip TIFF. A run of no length inside a row (a code that puts a1 on
// a0, or a horizontal run of 0 anywhere but at the row's start or end)
// is what no coder writes and libtiff reads its own way; both our decoders
// refuse it, so the callers hand the strip to libtiff. Every stream they do
// take gives libtiff's rows. White runs: 0 00110101, 1 000111, 2 0111,
// 11 01000; black: 0 0000110111, 2 11, 3 10. Modes: pass 0001, H 001,
// V0 1, VL1 010, VL3 0000010.
TEST(FaxRowsAsChanges, RunsOfNoLengthAreRefusedAndWhatIsTakenIsLibtiffsRows)
{
    struct Case {
        const char* what;
        int rows;
        const char* bits;
        bool taken;
    };
    const Case cases[] = {
        // Row 0 has a white run of 0 at 5 (changes 2 5 5 7); the pass of row
        // 1 leaves libtiff's b1 on that run, where a walk of the list goes
        // on to 16: the rows of the two would differ.
        {"a horizontal's first run of 0, then a pass over it", 2, "001 0111 10 001 00110101 11 1   0001 1", false},
        {"a horizontal's second run of 0 inside the row", 1, "001 0111 0000110111 1", false},
        {"a vertical code that puts a1 on a0", 2, "001 0111 10 1   1 0000010 1", false},
        {"a vertical code on a0 just after a pass", 2, "001 0111 10 001 000111 11 1   0001 010 1 1", false},
        {"a row that begins black, above and below", 2, "001 00110101 10 1   1 1 1", true},
        {"a horizontal that ends on the width with a black run of 0", 2, "001 0111 10 001 01000 0000110111   1 1 1",
         true},
    };
    constexpr int kWidth = 16;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes s = qvtest::BitString(std::string(c.bits) + " 000000000001 000000000001");

        qvtiff::MemoryFile file;
        ASSERT_TRUE(qvtiff::WriteRawPage(file, {s}, kWidth, c.rows, c.rows, COMPRESSION_CCITTFAX4));
        std::vector<uint8_t> theirs;
        ASSERT_TRUE(qvtiff::ReadPage(file, &theirs)) << "libtiff reads the strip";

        SChangeRows got;
        const bool rowsTaken = Decode(s, kWidth, c.rows, &got);
        std::vector<uint8_t> work(size_t(CCITTEncodeWorkSize(kWidth, c.rows, 32)));
        std::vector<uint32_t> band(size_t(c.rows), 0);
        const bool bandTaken = DecodeCCITTBand(band.data(), kWidth, c.rows, 32, s.data(), int(s.size()), work.data(),
                                               kCCITTEOFB);
        EXPECT_EQ(rowsTaken, c.taken);
        EXPECT_EQ(bandTaken, c.taken);
        if (rowsTaken) {
            ASSERT_EQ(got.lists.size(), size_t(c.rows));
            std::vector<uint32_t> filled(size_t(c.rows), 0);
            for (int r = 0; r < c.rows; ++r) {
                std::vector<int32_t> l = got.lists[size_t(r)];
                l.insert(l.end(), 3, kWidth);
                ASSERT_TRUE(FillRowWordOrder(l.data(), &filled[size_t(r)], kWidth));
            }
            std::vector<uint8_t> ours(theirs.size());
            qvtest::RasterWordsToBytes(filled.data(), 1, ours.data(), 2, kWidth, c.rows);
            EXPECT_EQ(ours, theirs) << "rows as changes";
        }
        if (bandTaken) {
            std::vector<uint8_t> ours(theirs.size());
            qvtest::RasterWordsToBytes(band.data(), 1, ours.data(), 2, kWidth, c.rows);
            EXPECT_EQ(ours, theirs) << "band";
        }
    }
}

// The work of a stream is bounded by its bytes as well as by the width: a
// strip of a few bytes under a header that says 60,000,000 pixels decodes in
// a work area of a few hundred bytes (the width's own would take 480 MB), to
// the rows its codes say (written out here by hand).
TEST(FaxRowsAsChanges, TheWorkOfAShortStreamIsBoundedByItsBytes)
{
    constexpr int W = 60000000;
    using Lists = std::vector<std::vector<int32_t>>;
    struct Case {
        const char* what;
        int rows;
        const char* bits;
        Lists lists;
    };
    const Case cases[] = {
        {"white rows", 3, "1 1 1", {{0, W}, {0, W}, {0, W}}},
        {"a black run that ends the row, then below it", 2, "0000010 1   1 1", {{0, W - 3, W}, {0, W - 3, W}}},
        {"runs at the start", 1, "001 0111 10 1", {{0, 2, 5, W}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes s = qvtest::BitString(c.bits);
        const int small = CCITTDecodeWorkSize(W, int(s.size()));
        ASSERT_GT(small, 0);
        EXPECT_LE(small, (8 * int(s.size()) + 5) * 8);
        std::vector<int32_t> work(size_t(small) / 4);
        SChangeRows got;
        got.width = W;
        ASSERT_TRUE(DecodeCCITTRows(W, c.rows, s.data(), int(s.size()), work.data(), &TakeRow, &got));
        EXPECT_EQ(got.lists, c.lists);
    }
    // A stream long enough for a list of the whole width needs no more than it.
    EXPECT_EQ(CCITTDecodeWorkSize(100, 1000), CCITTDecodeWorkSize(100));
}
