/*
 * Tests the CCITT fax encoder and decoder on bands of one-bit pixels, packed 32 to a word with the
 * leftmost pixel in the top bit. Most tests go through Coder, which owns the work area and turns a
 * band into a stream and back; the band-sequence tests call EncodeCCITTBand themselves because
 * they carry an SCCITTEncodeState from call to call. Streams are compared with hand-written bits,
 * with the source pixels after a round trip, and with libtiff's Group 4 output. The encoder writes
 * one- and two-dimensional rows, but the decoder takes T.6 only, so other modes are checked by
 * their bits alone.
 */
#include "foundation/codecs/CCITTCodec.h"

#include "foundation/codecs/ChangingElements.h"
#include "support/RasterFixtures.h"
#include "../../tools/codec_tiff_memory.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Holds one pixel size and one work area that encode and decode share, so a Coder fits only bands
// of exactly that width and row count. The area is sized by the encoder's formula and is handed to
// the decoder as it is.
struct Coder {
    int width, rows;
    std::vector<uint8_t> work;
    Coder(int w, int r) : width(w), rows(r), work(size_t(CCITTEncodeWorkSize(w, r, 32))) {}

    // A negative capacity gives a roomy buffer; any other value is the exact limit told to the
    // encoder, and the one spare byte keeps the vector from being empty at 0. A refusal comes back
    // as three 0xEE bytes, so it can't be mistaken for an empty stream.
    Bytes encode(const std::vector<uint32_t>& band, uint32_t flags, int capacity = -1)
    {
        // Noise can take several times the raw size in T.4/T.6.
        Bytes out(capacity < 0 ? band.size() * 32 + 256 : size_t(capacity) + 1);
        const int n = EncodeCCITTBand(band.data(), width, rows, 32, out.data(), capacity < 0 ? int(out.size()) : capacity,
                                      work.data(), nullptr, flags);
        if (n < 0)
            return {0xEE, 0xEE, 0xEE};
        out.resize(size_t(n));
        return out;
    }
    bool decode(const Bytes& s, std::vector<uint32_t>* dest, uint32_t flags = kCCITTEOFB)
    {
        // Filled with a pattern that is neither white nor black, so words the decoder fails to
        // write show up in the comparison.
        dest->assign(size_t((width + 31) / 32 * rows), 0xA5A5A5A5);
        return DecodeCCITTBand(dest->data(), width, rows, 32, s.data(), int(s.size()), work.data(), flags);
    }
};

// Pixels only: decoded rows colour their pad bits after the last run.
std::vector<uint32_t> MaskPad(std::vector<uint32_t> band, int width)
{
    const size_t wpr = size_t((width + 31) / 32);
    // For width 33 the last word has one pixel and the mask is 0x80000000. A width that is a
    // multiple of 32 needs its own case: a shift by 0 would give a mask of 0 and wipe 32 real
    // pixels.
    const uint32_t mask = (width % 32) ? ~(0xFFFFFFFFu >> (width % 32)) : 0xFFFFFFFFu;
    for (size_t i = wpr - 1; i < band.size(); i += wpr)
        band[i] &= mask;
    return band;
}

TEST(CodecCCITT, AllWhiteTileInT6WithEOFB)
{
    Coder c(256, 256);
    std::vector<uint32_t> tile(8 * 256, 0);
    // Each white row under a white reference is the single bit 1 (V0), so 256 rows make 32 bytes
    // of 0xFF. The EOFB, 000000000001 twice, adds 24 bits: 00 10 01.
    Bytes expected(35, 0xFF);
    expected[32] = 0x00;
    expected[33] = 0x10;
    expected[34] = 0x01;
    const Bytes s = c.encode(tile, kCCITTTwoDimensional | kCCITTEOFB);
    EXPECT_EQ(s, expected);
    std::vector<uint32_t> back;
    ASSERT_TRUE(c.decode(s, &back));
    EXPECT_EQ(back, tile);
}

TEST(CodecCCITT, OneDimensionalGoldenRows)
{
    struct Case {
        const char* what;
        int width;
        uint32_t fill; // every word of the row
        uint32_t flags;
        Bytes stream;
    };
    const std::vector<Case> cases = {
        {"white 2560: make-up 2560 then white 0", 2560, 0, 0, qvtest::BitString("000000011111 00110101")},
        {"white 2559: the joined code 2496 + 63", 2559, 0, 0, qvtest::BitString("000000011110 00110100")},
        {"black 2560 then the black terminating 0", 2560, 0xFFFFFFFF, 0,
         qvtest::BitString("00110101 000000011111 0000110111")},
        {"a black row starts with white 0", 8, 0xFFFFFFFF, 0, qvtest::BitString("00110101 000101")},
        {"EOL before the row", 8, 0, kCCITTEOL, qvtest::BitString("000000000001 10011")},
        {"EOL, tag bit and RTC", 8, 0, kCCITTEOL | kCCITTTagBit | kCCITTRTC,
         qvtest::BitString("000000000001 1 10011 0000000000011 0000000000011 0000000000011 0000000000011 0000000000011 "
              "0000000000011")},
    };
    for (const Case& k : cases) {
        // One row per case, so the stream is that row's codes with whatever the flags put around
        // them.
        Coder c(k.width, 1);
        std::vector<uint32_t> row(size_t((k.width + 31) / 32), k.fill);
        EXPECT_EQ(c.encode(row, k.flags), k.stream) << k.what;
    }
}

TEST(CodecCCITT, KModeAlternatesStartingOneDimensional)
{
    Coder c(8, 4);
    std::vector<uint32_t> rows(4, 0);
    // Tag 1 + white 8 (10011), tag 0 + V0, again.
    EXPECT_EQ(c.encode(rows, 0x1 | kCCITTTagBit), (Bytes{0xCD, 0xCD}));
    // K = 4 (value 2): one 1D row and three 2D rows.
    EXPECT_EQ(c.encode(rows, 0x2 | kCCITTTagBit), qvtest::BitString("1 10011 01 01 01"));
}

TEST(CodecCCITT, RowsAlignedToBytesAndEvenLength)
{
    Coder c(8, 3);
    std::vector<uint32_t> rows(3, 0);
    // Each row is the one bit 1 and is then filled with zeros: to 0x80 for a byte, to 0x80 0x00
    // for an even length. Without the EOFB flag nothing follows the last row.
    EXPECT_EQ(c.encode(rows, kCCITTTwoDimensional | kCCITTByteAlignRows), (Bytes{0x80, 0x80, 0x80}));
    EXPECT_EQ(c.encode(rows, kCCITTTwoDimensional | kCCITTWordAlignRows),
              (Bytes{0x80, 0x00, 0x80, 0x00, 0x80, 0x00}));
}

TEST(CodecCCITT, DecoderRejectsBadStreams)
{
    Coder c(64, 4);
    auto band = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(qvtest::RasterKind::LineArt, 64, 4));
    // With two words per row, this is the left half of row 1 and the next one the right half of
    // row 2. They put known runs into the band whatever the generator drew there.
    band[2] = 0x0F0F0000;
    band[5] = 0x00FF00FF;
    const Bytes good = c.encode(band, kCCITTTwoDimensional | kCCITTEOFB);
    std::vector<uint32_t> back;
    ASSERT_TRUE(c.decode(good, &back));
    EXPECT_EQ(back, MaskPad(band, 64));

    // The decoder must use up its input exactly: the same stream fails with one byte too many or
    // one too few.
    Bytes extra = good;
    extra.push_back(0);
    EXPECT_FALSE(c.decode(extra, &back)) << "a byte after the EOFB";
    EXPECT_FALSE(c.decode(Bytes(good.begin(), good.end() - 1), &back)) << "EOFB cut";
    EXPECT_FALSE(c.decode(Bytes(good.begin(), good.begin() + 1), &back)) << "one byte";
    EXPECT_FALSE(c.decode(Bytes{}, &back)) << "empty";
    // Every row coded with an EOL in front: the decoder takes T.6 only.
    const Bytes withEOL = c.encode(band, kCCITTTwoDimensional | kCCITTEOL | kCCITTEOFB);
    EXPECT_FALSE(c.decode(withEOL, &back));
    // One-dimensional rows are not T.6.
    EXPECT_FALSE(c.decode(c.encode(band, kCCITTEOFB), &back));
    // Without the EOFB flag the EOFB is unread input.
    EXPECT_FALSE(c.decode(good, &back, 0));
    // The flag and the stream have to agree in both directions: an EOFB that wasn't announced is
    // refused, and so is one that was announced and isn't there.
    const Bytes noEOFB = c.encode(band, kCCITTTwoDimensional);
    EXPECT_TRUE(c.decode(noEOFB, &back, 0));
    EXPECT_FALSE(c.decode(noEOFB, &back, kCCITTEOFB));
    // Runs over every proper prefix, from no bytes to all but the last, so a cut can fall inside a
    // code, between rows or in the EOFB.
    for (size_t len = 0; len < good.size(); ++len)
        EXPECT_FALSE(c.decode(Bytes(good.begin(), good.begin() + long(len)), &back)) << len;
}

TEST(CodecCCITT, DecoderSurvivesHostileCodes)
{
    Coder c(40, 3);
    std::vector<uint32_t> back;
    const std::vector<Bytes> hostile = {
        qvtest::BitString("0000011 0000011 0000011 0000011 0000011 0000011"), // VL3 at the start
        qvtest::BitString("0001 0001 0001 0001 0001 0001 0001 0001 0001"),    // passes past the reference
        qvtest::BitString("000011 000011 000011 000011 000011 000011"),       // VR2 beyond the width
        qvtest::BitString("001 0000000111 0000000111 0000000111"),            // horizontal with codes of no run
        qvtest::BitString("0000001 111 0000001 111"),                         // extension codes
        Bytes(64, 0x00),
        Bytes(64, 0xFF),
        Bytes(64, 0x24),
    };
    // Each stream is tried with and without the EOFB expected. All 0xFF, for example, starts with
    // valid codes: three V0 bits finish three white rows, and the other 509 bits are input left
    // over, which is refused.
    for (const Bytes& s : hostile)
        for (uint32_t flags : {0u, kCCITTEOFB})
            EXPECT_FALSE(c.decode(s, &back, flags));
}

TEST(CodecCCITT, RoundTripsContentClassesAndOddWidthsInT6)
{
    for (auto kind : qvtest::AllRasterKinds()) {
        // The widths vary the last word: 1 and 33 leave one pixel in it, 31 leaves one pad bit,
        // 256 leaves no pad, and 19843 leaves 3 pixels after 620 full words.
        for (int width : {1, 31, 33, 256, 19843}) {
            const int rows = width > 1000 ? 6 : 40;
            auto band = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(kind, width, rows, 4));
            Coder c(width, rows);
            const auto before = band;
            for (uint32_t flags : {kCCITTTwoDimensional | kCCITTEOFB, kCCITTTwoDimensional, 0x3u | kCCITTEOFB}) {
                const Bytes s = c.encode(band, flags);
                // The encoder must leave its source as it was. This is checked for each flag set,
                // also the one whose stream isn't decoded below.
                EXPECT_EQ(band, before);
                if (!(flags & kCCITTTwoDimensional))
                    continue; // the decoder reads T.6 only
                std::vector<uint32_t> back;
                ASSERT_TRUE(c.decode(s, &back, flags & kCCITTEOFB)) << qvtest::RasterKindName(kind) << " " << width;
                EXPECT_EQ(MaskPad(back, width), MaskPad(band, width)) << qvtest::RasterKindName(kind) << " " << width;
            }
        }
    }
}

TEST(CodecCCITT, ByteOrderRows)
{
    const int width = 75, rows = 20;
    auto band = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, width, rows));
    std::vector<uint32_t> bytes(band.size());
    // Width 75 takes three words, or 12 bytes, per row. The same pixels are laid out as bytes so
    // that both layouts can be coded and compared.
    qvtest::RasterWordsToBytes(band.data(), 3, reinterpret_cast<uint8_t*>(bytes.data()), 12, width, rows);
    Coder c(width, rows);
    const Bytes s = c.encode(band, kCCITTTwoDimensional | kCCITTEOFB);
    // The layout of the source must not reach the stream: byte-order rows give the same bytes as
    // word-order rows.
    EXPECT_EQ(c.encode(bytes, kCCITTTwoDimensional | kCCITTEOFB | kCodecByteOrder), s);
    std::vector<uint32_t> back(band.size());
    ASSERT_TRUE(DecodeCCITTBand(back.data(), width, rows, 32, s.data(), int(s.size()), c.work.data(),
                                kCCITTEOFB | kCodecByteOrder));
    std::vector<uint32_t> words(band.size());
    qvtest::RasterBytesToWords(reinterpret_cast<uint8_t*>(back.data()), 12, words.data(), 3, width, rows);
    // Compared without MaskPad, so the conversion back to words has to leave the 21 pad bits of
    // each row as the generated page has them.
    EXPECT_EQ(words, band);
}

TEST(CodecCCITT, BandSequenceMatchesOneCall)
{
    const int width = 300, rows = 48;
    auto page = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(qvtest::RasterKind::LineArt, width, rows));
    const size_t wpr = 10;
    for (uint32_t mode : {kCCITTTwoDimensional | kCCITTEOFB, 0x2u | kCCITTEOL | kCCITTTagBit | kCCITTRTC}) {
        Coder whole(width, rows);
        const Bytes expected = whole.encode(page, mode);
        // Sized for 16 rows, not for the page, since each call codes one band.
        std::vector<uint8_t> work(size_t(CCITTEncodeWorkSize(width, 16, 32)));
        // Starts zeroed and is passed to all three calls in page order. It links the bands: a band
        // may end inside a byte, and in T.6 the next band's first row is coded against the row
        // before it.
        SCCITTEncodeState state{};
        ASSERT_EQ(CCITTEncodeStateSize(), int(sizeof state));
        Bytes joined;
        // The first, middle and last marks tell the encoder where it is in the page, so that what
        // closes the stream comes once, after row 47. In the 0x2 mode K is 4, and bands of 16 rows
        // begin on a one-dimensional row.
        const uint32_t band[3] = {kCodecFirstBand, kCodecMiddleBand, kCodecLastBand};
        for (int b = 0; b < 3; ++b) {
            Bytes out(8192);
            const int n = EncodeCCITTBand(page.data() + size_t(b) * 16 * wpr, width, 16, 32, out.data(),
                                          int(out.size()), work.data(), &state, mode | band[b]);
            ASSERT_GE(n, 0);
            joined.insert(joined.end(), out.begin(), out.begin() + n);
        }
        EXPECT_EQ(joined, expected) << mode;
    }
}

TEST(CodecCCITT, AlternativeBandsStandAloneWithTheirReferenceRow)
{
    const int width = 200, rows = 32;
    auto page = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(qvtest::RasterKind::FM, width, rows));
    const size_t wpr = 7;
    std::vector<uint8_t> work(size_t(CCITTEncodeWorkSize(width, 16, 32)));
    SCCITTEncodeState state{};
    Bytes first(4096), last(4096);
    const uint32_t t6 = kCCITTTwoDimensional | kCCITTEOFB;
    const int n1 = EncodeCCITTBand(page.data(), width, 16, 32, first.data(), 4096, work.data(), &state,
                                   t6 | kCodecAltFirstBand | kCodecFlushPartialByte);
    ASSERT_GT(n1, 0);
    // After the flush this is the number of valid bits in the last byte written, 0 to 7, where 0
    // means that the byte is full.
    EXPECT_LT(state.pendingCount, 8u);
    // Without the flush flag the pending bits would be lost: refused.
    EXPECT_EQ(EncodeCCITTBand(page.data(), width, 16, 32, first.data(), 4096, work.data(), &state,
                              t6 | kCodecAltFirstBand),
              -1);
    // The second band codes against the first band's last row.
    state.referenceRow = page.data() + 15 * wpr;
    const int n2 = EncodeCCITTBand(page.data() + 16 * wpr, width, 16, 32, last.data(), 4096, work.data(), &state,
                                   t6 | kCodecAltLastBand);
    ASSERT_GT(n2, 0);
    // The first band's valid bits followed by the second band's bits are
    // exactly the whole page coded in one go.
    Coder whole(width, rows);
    const Bytes all = whole.encode(page, t6);
    // With n1 = 100 and 3 pending bits, 99 * 8 + 3 = 795 bits count; with 0 pending, all 800 do.
    // The count is read after the refused call and the second band, so the test relies on neither
    // of them changing it.
    const int validBits = state.pendingCount ? (n1 - 1) * 8 + int(state.pendingCount) : n1 * 8;
    std::vector<bool> bits;
    // Bits are taken from the top of each byte down, the order in which the codes are packed. The
    // second band's bits then follow directly, with no fill between the two.
    for (int i = 0; i < validBits; ++i)
        bits.push_back((first[size_t(i / 8)] >> (7 - i % 8)) & 1);
    for (int i = 0; i < n2 * 8; ++i)
        bits.push_back((last[size_t(i / 8)] >> (7 - i % 8)) & 1);
    std::vector<bool> expected;
    for (size_t i = 0; i < all.size() * 8; ++i)
        expected.push_back((all[i / 8] >> (7 - i % 8)) & 1);
    // Compare up to the fill bits of the last bytes.
    while (!bits.empty() && !bits.back())
        bits.pop_back();
    // The stream ends with the EOFB, whose last bit is 1, so the trimming stops there and can't
    // eat into the codes.
    while (!expected.empty() && !expected.back())
        expected.pop_back();
    EXPECT_EQ(bits, expected);
}

TEST(CodecCCITT, CapacityExhaustedIsMinusOne)
{
    Coder c(256, 256);
    std::vector<uint32_t> tile(8 * 256, 0);
    // The stream is 35 bytes long: one byte less of room must fail as a whole, and an exact fit
    // must succeed.
    EXPECT_EQ(c.encode(tile, kCCITTTwoDimensional | kCCITTEOFB, 34), (Bytes{0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(c.encode(tile, kCCITTTwoDimensional | kCCITTEOFB, 35).size(), 35u);
}

// Our T.6 stream is a G4 strip to libtiff, and libtiff's G4 strips decode
// with ours, bit for bit.
TEST(CodecCCITT, CrossCheckWithLibtiffG4)
{
    struct Case {
        qvtest::RasterKind kind;
        int width, rows, bandRows;
    };
    for (const Case& k : {Case{qvtest::RasterKind::AMHalftone, 19843, 24, 8}, Case{qvtest::RasterKind::FM, 1000, 64, 32},
                          Case{qvtest::RasterKind::LineArt, 2777, 300, 100}, Case{qvtest::RasterKind::Checkerboard, 33, 50, 25},
                          Case{qvtest::RasterKind::Solid, 31, 10, 5}, Case{qvtest::RasterKind::Blank, 1, 7, 7},
                          Case{qvtest::RasterKind::AMHalftone, 256, 256, 256}}) {
        SCOPED_TRACE(qvtest::RasterKindName(k.kind));
        auto plan = qvtest::MakeRasterPlan(k.kind, k.width, k.rows, 8);
        const auto page = qvtest::GenerateRasterPage(plan);
        const auto packed = qvtest::GenerateRasterPageBytes(plan);
        const size_t wpr = qvtest::RasterWordsPerRow(k.width);
        // Sized for one strip. In each case bandRows divides rows evenly, so this Coder serves all
        // strips and the slices below never run past the page.
        Coder c(k.width, k.bandRows);

        // Ours -> libtiff.
        std::vector<Bytes> strips;
        // A strip is coded on its own, with a white row above it and its own EOFB, as a TIFF
        // reader expects to decode strips one at a time.
        for (int y = 0; y < k.rows; y += k.bandRows) {
            std::vector<uint32_t> band(page.begin() + long(size_t(y) * wpr),
                                       page.begin() + long(size_t(y + k.bandRows) * wpr));
            strips.push_back(c.encode(band, kCCITTTwoDimensional | kCCITTEOFB));
        }
        qvtiff::MemoryFile ours;
        ASSERT_TRUE(qvtiff::WriteRawPage(ours, strips, k.width, k.rows, k.bandRows, COMPRESSION_CCITTFAX4));
        std::vector<uint8_t> decoded;
        ASSERT_TRUE(qvtiff::ReadPage(ours, &decoded));
        EXPECT_EQ(decoded, packed);

        // libtiff -> ours.
        qvtiff::MemoryFile theirs;
        ASSERT_TRUE(qvtiff::WritePage(theirs, packed.data(), k.width, k.rows, k.bandRows, COMPRESSION_CCITTFAX4));
        const auto raw = qvtiff::ReadRawStrips(theirs);
        // Must hold before the loop, which uses the index of libtiff's strips on ours.
        ASSERT_EQ(raw.size(), strips.size());
        for (size_t s = 0; s < raw.size(); ++s) {
            std::vector<uint32_t> back;
            ASSERT_TRUE(c.decode(raw[s], &back)) << "strip " << s;
            std::vector<uint32_t> band(page.begin() + long(s * size_t(k.bandRows) * wpr),
                                       page.begin() + long((s + 1) * size_t(k.bandRows) * wpr));
            EXPECT_EQ(MaskPad(back, k.width), band) << "strip " << s;
            // Stricter than equal pixels: the choice of modes, the EOFB and the fill of the last
            // byte must match as well.
            EXPECT_EQ(raw[s], strips[s]) << "strip " << s << ": both coders make the same stream";
        }
    }
}

} // namespace
