/*
 * Pins down a band coder that describes each row by how it differs from the row above, with a
 * white row assumed above the first. A row is either counted as a repeat or given as segments of
 * changed words, each after a skip and holding white and black run lengths or literal words.
 * Streams are written by hand, with the 6-bit run codes spelled through BitString. Encode and
 * ExpectDecodes drive the two directions, and the tests then turn to damaged input, tight buffers
 * and the header check byte.
 */
#include "foundation/codecs/RASCodec.h"

#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encode(const std::vector<uint32_t>& band, int width, int rows)
{
    Bytes out(band.size() * 6 + 64);
    const int n = CompressRASBand(band.data(), width, rows, out.data(), int(out.size()), nullptr);
    EXPECT_GE(n, 0);
    // The check above does not stop the test, so a negative count is turned into an empty stream
    // here; as a size_t it would ask for an enormous vector.
    out.resize(size_t(n < 0 ? 0 : n));
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes r;
    for (const Bytes& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

void ExpectDecodes(const Bytes& stream, const std::vector<uint32_t>& band, int width, int rows)
{
    // Words that the stream skips must be filled from the row above, so leftover junk here means
    // that a skip was not carried out.
    std::vector<uint32_t> back(band.size(), 0x5A5A5A5A);
    EXPECT_TRUE(DecompressRASBand(back.data(), width, rows, stream.data(), int(stream.size())));
    EXPECT_EQ(back, band);
}

TEST(CodecRAS, GoldenStreams)
{
    struct Case {
        const char* what;
        int width, rows;
        std::vector<uint32_t> band;
        Bytes stream;
    };
    // In the first stream 0x00 skips no words and 0x41 is a header: 0x40 marks the row's last
    // segment and 1 counts the pairs of white and black runs. The bytes 0x20 0x40 hold 001000
    // 000100, 8 white and 4 black, and the rest of the segment is white. Adding 0x80 to a header
    // means literal words, so 0xC2 is a last segment of 2 words. 0xC0 in the second stream repeats
    // one row.
    const std::vector<Case> cases = {
        {"one row, pixels 8 to 11", 32, 1, {0x00F00000}, {0x00, 0x41, 0x20, 0x40}},
        {"three rows of width 128",
         128,
         3,
         {0x00F00000, 0, 0, 0x80000001, 0x00F00000, 0, 0, 0x80000001, 0, 0, 0, 0},
         {0x80, 0x20, 0x40, 0x02, 0x42, 0x00, 0x17, 0x81, 0xC0, 0x80, 0x80, 0x00, 0x02, 0x41, 0x80, 0x00}},
        {"a single set bit mid-word: two runs, the rest of the word white", 32, 1, {0x00010000},
         Cat({{0x00, 0x41}, qvtest::BitString("001111 000001")})},
        {"a run of 63 uses the escape with an 8-bit field", 96, 1, {0x80000000, 0, 0x80000000},
         Cat({{0x00, 0x42}, qvtest::BitString("000000 000001 111111 00 00111111 000001")})},
        {"a row alternating every pixel is one literal segment", 64, 1, {0xAAAAAAAA, 0xAAAAAAAA},
         {0x00, 0xC2, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
        {"a segment 31 words on uses the explicit skip and header even with 2 runs", 40 * 32, 1,
         [] {
             std::vector<uint32_t> r(40, 0);
             // Word 0 ends its segment, so reaching word 32 skips 31 words; from word 33 to word
             // 36 the skip is 3. Only the last header carries 0x40.
             r[0] = 0x0000FFFF;
             r[32] = 0xFFFF0000;
             r[36] = 0x0000FFFF;
             return r;
         }(),
         Cat({{0x80}, qvtest::BitString("010000 010000"), {31, 0x01}, qvtest::BitString("000000 010000"), {3, 0x41},
              qvtest::BitString("010000 010000")})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.band, c.width, c.rows), c.stream) << c.what;
        ExpectDecodes(c.stream, c.band, c.width, c.rows);
    }
}

TEST(CodecRAS, LongRunsPickTheShortestEscapeField)
{
    // Row 0 all black (one 288-pixel run, 12-bit field), row 1 pixels 0 and
    // 257 black: every word changed, so one segment with a 256-pixel run.
    std::vector<uint32_t> band(18, 0xFFFFFFFF);
    for (int i = 9; i < 18; ++i)
        band[size_t(i)] = 0;
    band[9] = 0x80000000;
    band[17] = 0x40000000;
    const Bytes expected = Cat({{0x00, 0x41}, qvtest::BitString("000000 111111 01 000100100000"), {0x00, 0x42},
                                qvtest::BitString("000000 000001 111111 01 000100000000 000001")});
    EXPECT_EQ(Encode(band, 288, 2), expected);
    ExpectDecodes(expected, band, 288, 2);
}

TEST(CodecRAS, RunEscapeAndCountBoundaries)
{
    // One row: a black run of `len` pixels from pixel 0, white after it: one
    // segment of runs 0 and len.
    struct Case {
        int len;
        const char* code;
    };
    // Runs up to 62 are written directly in 6 bits. 63 is the escape, followed by 2 bits that
    // choose a field of 8, 12, 16 or 20 bits, and the smallest that holds the run is taken: 255
    // fits the first, 256 needs the second.
    for (const Case& c : {Case{62, "111110"}, Case{63, "111111 00 00111111"}, Case{255, "111111 00 11111111"},
                          Case{256, "111111 01 000100000000"}, Case{4095, "111111 01 111111111111"},
                          Case{4096, "111111 10 0001000000000000"}, Case{65535, "111111 10 1111111111111111"},
                          Case{65536, "111111 11 00010000000000000000"}}) {
        // The extra 32 pixels leave white after the run, which the stream does not have to
        // mention.
        const int width = c.len + 32;
        std::vector<uint32_t> row(size_t((width + 31) / 32), 0);
        for (int x = 0; x < c.len; ++x)
            row[size_t(x / 32)] |= 0x80000000u >> (x % 32);
        const Bytes expected = Cat({{0x00, 0x41}, qvtest::BitString(std::string("000000 ") + c.code)});
        EXPECT_EQ(Encode(row, width, 1), expected) << c.len;
        ExpectDecodes(expected, row, width, 1);
    }
    // 64 pairs of runs: the header count 63 is followed by the count.
    std::vector<uint32_t> stripes(32, 0xFF00FF00);
    // Each word holds two pairs of 8 black and 8 white pixels, so 32 words make 64 pairs. A count
    // of 63 or more does not fit the 6-bit field, so 0x7F is followed by 0x0040.
    const Bytes s = Encode(stripes, 32 * 32, 1);
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 4), (Bytes{0x00, 0x7F, 0x00, 0x40}));
    ExpectDecodes(s, stripes, 32 * 32, 1);
    // 64 literal words likewise.
    std::vector<uint32_t> noise(64, 0xAAAAAAAA);
    const Bytes l = Encode(noise, 64 * 32, 1);
    EXPECT_EQ(l.size(), 4u + 256u);
    EXPECT_EQ(Bytes(l.begin(), l.begin() + 4), (Bytes{0x00, 0xFF, 0x00, 0x40}));
    ExpectDecodes(l, noise, 64 * 32, 1);
}

TEST(CodecRAS, UnchangedRowsAreRepeatCounts)
{
    std::vector<uint32_t> blank(3 * 130, 0);
    // One byte repeats up to 64 rows, 0xC0 plus the count less 1, so 130 rows are 64 + 64 + 2.
    EXPECT_EQ(Encode(blank, 70, 130), (Bytes{0xFF, 0xFF, 0xC1}));
    ExpectDecodes({0xFF, 0xFF, 0xC1}, blank, 70, 130);

    // A row equal to the one above costs nothing until a change flushes it.
    std::vector<uint32_t> band = {0x00F00000, 0x00F00000, 0x00F00000, 0x00F00001};
    // Rows 1 and 2 match row 0 and are held as a count, written as 0xC1 once row 3 differs. Row 3
    // has runs of 8, 4, 19 and 1, which end at pixel 32.
    const Bytes s = Encode(band, 32, 4);
    EXPECT_EQ(s, Cat({{0x00, 0x41, 0x20, 0x40}, {0xC1}, {0x00, 0x42}, qvtest::BitString("001000 000100 010011 000001")}));
    ExpectDecodes(s, band, 32, 4);
}

TEST(CodecRAS, DecoderRejectsBadStreams)
{
    struct Case {
        const char* what;
        int width, rows;
        Bytes stream;
    };
    // Each width and row count decides where the fault lies: 101000 is a run of 40 in a 32-pixel
    // row, 0xC2 alone repeats 3 rows in a band of 2, and 0x80 opens a segment that is not the
    // row's last, so more input must follow.
    const std::vector<Case> bad = {
        {"run past the row", 32, 1, Cat({{0x00, 0x41}, qvtest::BitString("101000 000000")})},
        {"literal words past the row", 32, 1, {0x00, 0xC2, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"skip past the row", 32, 1, {0x02, 0x41, 0x80, 0x00}},
        {"repeat past the band", 32, 2, {0xC2}},
        {"two-byte skip cut short", 32, 1, {0x40}},
        {"header missing", 32, 1, {0x00}},
        {"run codes missing", 32, 1, {0x00, 0x41}},
        {"16-bit count missing", 32, 1, {0x00, 0x7F, 0x00}},
        {"literal words cut short", 64, 1, {0x00, 0xC2, 1, 2, 3, 4, 5}},
        {"row goes on past the input", 32, 1, {0x80, 0x20, 0x40}},
        {"input left over", 32, 1, {0xC0, 0x00}},
        {"too few rows", 32, 3, {0xC1}},
        {"no input", 32, 1, {}},
    };
    for (const Case& c : bad) {
        std::vector<uint32_t> dest(size_t((c.width + 31) / 32 * c.rows), 0);
        EXPECT_FALSE(DecompressRASBand(dest.data(), c.width, c.rows, c.stream.data(), int(c.stream.size())))
            << c.what;
    }
    std::vector<uint32_t> dest(2, 7);
    // 0xBE fills no row itself: the two 0xC0 bytes account for both rows of the band.
    const Bytes clearThenRepeat = {0xC0, 0xBE, 0xC0};
    EXPECT_TRUE(DecompressRASBand(dest.data(), 32, 2, clearThenRepeat.data(), 3));
    EXPECT_EQ(dest, (std::vector<uint32_t>{0, 0}));
}

TEST(CodecRAS, CapacityExhaustedIsMinusOne)
{
    auto page = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, 300, 20));
    const Bytes s = Encode(page, 300, 20);
    ASSERT_GT(s.size(), 4u);
    Bytes out(s.size());
    const auto before = page;
    // Exactly the stream's length is enough, and one byte less fails. The band is compared
    // afterwards, so neither outcome may leave it changed.
    for (size_t cap : {size_t(0), size_t(1), s.size() / 2, s.size() - 1})
        EXPECT_EQ(CompressRASBand(page.data(), 300, 20, out.data(), int(cap), nullptr), -1) << cap;
    EXPECT_EQ(CompressRASBand(page.data(), 300, 20, out.data(), int(s.size()), nullptr), int(s.size()));
    EXPECT_EQ(out, s);
    EXPECT_EQ(page, before);
}

TEST(CodecRAS, RoundTripsContentClassesAndOddWidths)
{
    for (auto kind : qvtest::AllRasterKinds()) {
        for (int width : {1, 31, 33, 200, 19843}) {
            const int rows = width > 1000 ? 10 : 70;
            auto page = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(kind, width, rows, 5));
            const auto before = page;
            const Bytes s = Encode(page, width, rows);
            EXPECT_EQ(page, before);
            // Filled with black, so that white rows have to be written and not just assumed.
            std::vector<uint32_t> back(page.size(), 0xFFFFFFFF);
            EXPECT_TRUE(DecompressRASBand(back.data(), width, rows, s.data(), int(s.size())))
                << qvtest::RasterKindName(kind) << " " << width;
            EXPECT_EQ(back, page) << qvtest::RasterKindName(kind) << " " << width;
        }
    }
}

TEST(CodecRAS, EveryTruncationIsRejected)
{
    auto page = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(qvtest::RasterKind::LineArt, 90, 30));
    const Bytes s = Encode(page, 90, 30);
    std::vector<uint32_t> dest(page.size());
    // The stream has no optional tail: the last byte is still needed to finish the band, so even a
    // cut of one byte is refused.
    for (size_t len = 0; len < s.size(); ++len)
        EXPECT_FALSE(DecompressRASBand(dest.data(), 90, 30, s.data(), int(len))) << len;
}

// Byte 31 holds the XOR of bytes 0 to 30. Changing one byte always changes that XOR, but equal
// changes to two bytes cancel out.
TEST(CodecRAS, HeaderCheckByte)
{
    std::array<uint8_t, 32> h{};
    for (int i = 0; i < 31; ++i)
        h[size_t(i)] = uint8_t(i * 37 + 11);
    uint8_t x = 0;
    for (int i = 0; i < 31; ++i)
        x ^= h[size_t(i)];
    EXPECT_EQ(RASHeaderChecksum(h.data()), x);
    h[31] = x;
    EXPECT_TRUE(RASHeaderChecksumValid(h.data()));
    h[31] ^= 0x01;
    EXPECT_FALSE(RASHeaderChecksumValid(h.data()));
    // Puts the check byte right again, so the failure below comes from byte 7 alone.
    h[31] ^= 0x01;
    h[7] ^= 0x80; // any changed byte spoils it
    EXPECT_FALSE(RASHeaderChecksumValid(h.data()));
}

} // namespace
