/*
 * Pins down a byte-oriented run coder that works on row deltas, each row XORed with the one above,
 * so repeated rows turn into zero runs. Expected streams are written opcode by opcode: method byte
 * 7, the opcodes, then 255, with 0xA3 added when the length would be odd. Tests build a band,
 * compare the encoder's bytes and decode them into a buffer filled with junk, while others feed
 * the decoder handmade or shortened streams. ForEachDecoderLoop lets a test repeat its checks on
 * each decoder loop the processor offers. That choice outlives a decode call, so it is put back
 * afterwards.
 */
#include "foundation/codecs/PGBCodec.h"

#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A band whose memory holds exactly these bytes: `rows` rows of the bytes
// split evenly (the byte count must be a multiple of 4 * rows).
struct ByteBand {
    // Held as words because the codec takes 32-bit words; the bytes are copied in as they lie in
    // memory, so streams can be written in memory order whatever the processor's byte order.
    std::vector<uint32_t> words;
    int bitsPerRow;
    int rows;
    ByteBand(const Bytes& bytes, int rowCount = 1) : words(bytes.size() / 4), rows(rowCount)
    {
        std::memcpy(words.data(), bytes.data(), bytes.size());
        // 24 bytes in 3 rows give 8 bytes, so 64 bits a row. The width is a multiple of 32, so
        // these bands have no pad bits.
        bitsPerRow = int(bytes.size() / size_t(rowCount)) * 8;
    }
};

// highFirst picks the byte order of 16-bit run counts. An all-zero band gives an empty result,
// which differs from the {0xEE} of a band that did not fit.
Bytes Encode(const ByteBand& band, bool highFirst = true, int capacity = 1 << 20)
{
    Bytes out(static_cast<size_t>(capacity));
    int n = CompressPGBBand(band.words.data(), band.bitsPerRow, band.rows, out.data(), capacity, highFirst);
    if (n < 0)
        return {0xEE}; // marks "did not fit" in expectations
    out.resize(size_t(n));
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes r;
    for (const Bytes& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

Bytes Repeat(uint8_t v, size_t n) { return Bytes(n, v); }

// Runs body once with each decoder loop this processor has (portable,
// shuffle, shuffle with bit-field extract), then leaves the fastest in use.
template <class Body> void ForEachDecoderLoop(Body body)
{
    // A level the processor lacks makes the call return some other level, and body is skipped for
    // it.
    for (int level = 0; level <= 2; ++level)
        if (LimitPGBDecoderLevel(level) == level)
            body(level);
    // The limit stays in force between calls, so without this line later tests would run on
    // whichever loop came last. An ASSERT that fails inside a lambda body returns only from the
    // lambda, so this line is still reached.
    LimitPGBDecoderLevel(2);
}

// An all-zero band has no stream at all, not even the method byte. The caller has to take a result
// of 0 as a blank band and skip decoding.
TEST(CodecPGB, AllZeroBandEncodesToZero)
{
    ByteBand band(Repeat(0, 64), 2);
    Bytes out(16, 0x55);
    EXPECT_EQ(CompressPGBBand(band.words.data(), band.bitsPerRow, band.rows, out.data(), 16, true), 0);
}

TEST(CodecPGB, GoldenStreams)
{
    struct Case {
        const char* what;
        Bytes band;
        int rows;
        Bytes stream;
    };
    // Short opcodes carry their count. Zeros followed by one literal are the count less 3, so 37
    // is 40 zeros; 39 is 4 zeros and two literals, 76 is 3 zeros and three literals. 111 + n is n
    // bytes of 0xFF and a literal, 151 + n a sparse span of n bytes, 200 + n a run of n literals.
    // 251 and 253 take an 8-bit count of zeros or 0xFF. In the sparse case, bitmap 0x25 has bits
    // 0, 2 and 5 set, so bytes 0, 2 and 5 take the literals 5, 6 and 7 and the others are zero.
    const std::vector<Case> cases = {
        {"40 zeros then a literal is one zero-run-and-literal opcode; 2 zeros at the end are 251 2",
         Concat({{0x01}, Repeat(0, 40), {0x09, 0x00, 0x00}}), 1, {7, 201, 0x01, 37, 0x09, 251, 2, 255}},
        {"41 zeros in mid-band are 251 41; odd length gets the pad byte",
         Concat({{0x01}, Repeat(0, 41), {0x09, 0x09}}), 1, {7, 201, 0x01, 251, 41, 202, 0x09, 0x09, 255, 0xA3}},
        {"two 0xFF bytes are 253 2", Concat({Repeat(0, 44), {0xFF, 0xFF, 0, 0}}), 1,
         {7, 251, 44, 253, 2, 251, 2, 255}},
        {"0xFF run with a literal after it", Concat({Repeat(0, 44), Repeat(0xFF, 5), {0x42, 0, 0}}), 1,
         {7, 251, 44, 116, 0x42, 251, 2, 255}},
        {"sparse span: bitmap with bit i for output byte i",
         Concat({{0x05, 0x00, 0x06, 0x00, 0x00, 0x07}, Repeat(0, 10)}), 1,
         {7, 157, 0x25, 0x05, 0x06, 0x07, 251, 10, 255, 0xA3}},
        {"equal rows: the first row, then one zero run; a group of 8 literals is withdrawn",
         Concat({{1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}}), 3,
         {7, 208, 1, 2, 3, 4, 5, 6, 7, 8, 251, 16, 255, 0xA3}},
        {"a first row alone shows again in the second row's delta",
         Concat({{0, 0, 0, 9}, {0, 0, 0, 0}, {0, 0, 0, 0}}), 3, {7, 0, 9, 0, 9, 251, 4, 255}},
        {"zeros then three literals", Concat({Repeat(0, 3), {1, 2, 3}, Repeat(0, 2)}), 1,
         {7, 76, 1, 2, 3, 251, 2, 255}},
        {"zeros then two literals", Concat({Repeat(0, 4), {1, 2}, Repeat(0, 2)}), 1, {7, 39, 1, 2, 251, 2, 255, 0xA3}},
    };
    for (const Case& c : cases) {
        ByteBand band(c.band, c.rows);
        // Delta coding must not show in the caller's band, so the words are compared again after
        // encoding.
        const auto before = band.words;
        EXPECT_EQ(Encode(band), c.stream) << c.what;
        EXPECT_EQ(band.words, before) << c.what;
        // Zero runs have to be written out as well: a decoder that skipped them would leave this
        // pattern behind.
        std::vector<uint32_t> back(band.words.size(), 0xDEADBEEF);
        EXPECT_EQ(DecompressPGBBand(back.data(), band.bitsPerRow, band.rows, c.stream.data(), int(c.stream.size()),
                                    true),
                  int(c.band.size()))
            << c.what;
        EXPECT_EQ(back, band.words) << c.what;
    }
}

TEST(CodecPGB, SparseSpansNeedThreeBytesAndTwoZeros)
{
    // Bands on the edges of the group coder's rule: a span pays from 3 bytes
    // holding at least 2 zeros; otherwise the bytes go out as literal runs.
    struct Case {
        const char* what;
        Bytes band;
        Bytes stream;
    };
    // In the first case 156 is 151 + 5 and bitmap 0x15 marks bytes 0, 2 and 4, so three literals
    // follow. In the last one 154 covers 3 bytes and 0x02 marks the middle one; 114 then stands
    // for the three 0xFF bytes and the literal 0x42.
    const std::vector<Case> cases = {
        {"5 bytes with exactly 2 zeros are a span", Concat({{0x11, 0x00, 0x22, 0x00, 0x33}, Repeat(0, 11)}),
         {7, 156, 0x15, 0x11, 0x22, 0x33, 251, 11, 255, 0xA3}},
        {"5 bytes with 1 zero are literal runs", Concat({{0x11, 0x00, 0x22, 0x33, 0x44}, Repeat(0, 11)}),
         {7, 201, 0x11, 204, 0x00, 0x22, 0x33, 0x44, 251, 11, 255, 0xA3}},
        {"2 bytes, both zeros, before three 0xFF are no span", {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x42, 0x00, 0x00},
         {7, 201, 0x00, 201, 0x00, 114, 0x42, 251, 2, 255}},
        {"3 bytes with 2 zeros before three 0xFF are a span", {0x00, 0x07, 0x00, 0xFF, 0xFF, 0xFF, 0x42, 0x00},
         {7, 154, 0x02, 0x07, 114, 0x42, 251, 1, 255, 0xA3}},
    };
    for (const Case& c : cases) {
        ByteBand band(c.band);
        EXPECT_EQ(Encode(band), c.stream) << c.what;
        std::vector<uint32_t> back(band.words.size(), 0xDEADBEEF);
        EXPECT_EQ(DecompressPGBBand(back.data(), band.bitsPerRow, 1, c.stream.data(), int(c.stream.size()), true),
                  int(c.band.size()))
            << c.what;
        EXPECT_EQ(back, band.words) << c.what;
    }
}

TEST(CodecPGB, SparseGroupsOfEveryLiteralCountDecode)
{
    // Spans whose groups hold 0 to 8 literals (8 only from other writers), in
    // the first row and in later rows (where each byte is undone against the
    // row above), with room to spare and at the very end of the band.
    const unsigned bitmaps[] = {0x7F, 0xFF, 0x01, 0x00, 0xFE, 0x55, 0xAA, 0x3F, 0xC0, 0x80, 0x7E, 0x7F};
    ForEachDecoderLoop([&](int level) {
        // The two spans fill 88 bytes, so a row ends in 8 or 168 zeros. With the narrow rows the
        // last span of the band has only 8 bytes of output after it.
        for (size_t rowBytes : {size_t(96), size_t(256)}) {
            Bytes stream = {7};
            Bytes delta; // the band's delta form, as the spans give it
            uint8_t literal = 1;
            for (int row = 0; row < 3; ++row) {
                // Two spans per row: 47 bytes (groups 0 to 5) and 41 bytes (groups 6 to 11).
                for (int span = 0; span < 2; ++span) {
                    const unsigned n = span == 0 ? 47 : 41;
                    stream.push_back(uint8_t(151 + n));
                    for (unsigned g = 0; g < 6; ++g) {
                        // A group covers 8 bytes except the last: 47 bytes leave 7 for group 5,
                        // and 41 leave 1.
                        const unsigned cover = std::min(8u, n - 8 * g);
                        // Bits beyond the bytes covered must be cleared, since the decoder rejects
                        // them. In the second span's last group 0x7F shrinks to 0x01, one literal.
                        const unsigned bits = bitmaps[span * 6 + g] & ((1u << cover) - 1);
                        stream.push_back(uint8_t(bits));
                        for (unsigned i = 0; i < cover; ++i) {
                            const bool set = (bits >> i) & 1;
                            delta.push_back(set ? literal : 0);
                            if (set) {
                                stream.push_back(literal);
                                // The value stays odd and therefore nonzero, so a byte with its
                                // bit set differs in the delta from one without: 1 is followed by
                                // 11, then 81.
                                literal = uint8_t(literal * 7 + 3) | 1;
                            }
                        }
                    }
                }
                const size_t rest = rowBytes - 88;
                stream.push_back(251);
                stream.push_back(uint8_t(rest));
                delta.insert(delta.end(), rest, 0);
            }
            stream.push_back(255);
            // The band: each row is its delta XOR the row above.
            Bytes bytes = delta;
            // Going upwards matters: the byte one row above has to hold its final value already,
            // because each row is undone against the finished row and not against its delta.
            for (size_t i = rowBytes; i < bytes.size(); ++i)
                bytes[i] ^= bytes[i - rowBytes];
            ByteBand band(bytes, 3);
            std::vector<uint32_t> back(band.words.size(), 0xDEADBEEF);
            ASSERT_EQ(DecompressPGBBand(back.data(), band.bitsPerRow, 3, stream.data(), int(stream.size()), true),
                      int(bytes.size()))
                << rowBytes << ", loop " << level;
            EXPECT_EQ(back, band.words) << rowBytes << ", loop " << level;
        }
    });
}

TEST(CodecPGB, LongZeroRunsUseSixteenBitCountsInTheCallersByteOrder)
{
    struct Case {
        size_t zeros;
        bool highFirst;
        Bytes runCodes;
    };
    // A run is cut at 65535. 70000 zeros leave 4465, which is 0x1171 and needs a second 16-bit
    // count; 65700 leave 165, 0xA5, which fits the 8-bit form. Only the 16-bit counts follow
    // highFirst, so the decoder must be given the same setting as the encoder.
    for (const Case& c : {Case{70000, true, {252, 0xFF, 0xFF, 252, 0x11, 0x71}},
                          Case{70000, false, {252, 0xFF, 0xFF, 252, 0x71, 0x11}},
                          Case{65700, true, {252, 0xFF, 0xFF, 251, 0xA5}}}) {
        Bytes bytes = Concat({{0x05}, Repeat(0, c.zeros), {0x05}});
        // Nonzero filler keeps the zero run at its stated length while the band is brought up to
        // whole words.
        while (bytes.size() % 4)
            bytes.push_back(0x05);
        ByteBand band(bytes);
        const Bytes s = Encode(band, c.highFirst);
        const Bytes expected = Concat({{7, 201, 0x05}, c.runCodes});
        ASSERT_GE(s.size(), expected.size());
        EXPECT_EQ(Bytes(s.begin(), s.begin() + long(expected.size())), expected) << c.zeros;
        std::vector<uint32_t> back(band.words.size());
        EXPECT_EQ(DecompressPGBBand(back.data(), band.bitsPerRow, 1, s.data(), int(s.size()), c.highFirst),
                  int(bytes.size()));
        EXPECT_EQ(back, band.words);
    }
}

TEST(CodecPGB, RunOpcodeBoundaries)
{
    // A literal 0x11, then a run of `count` bytes of `fill`, then 0x42 and
    // white: the run's opcodes follow 201 0x11.
    struct Case {
        uint8_t fill;
        size_t count;
        Bytes codes;
    };
    // A run of 3 to 40 bytes shares its opcode with the literal after it: 8 zeros are 5 and 40
    // bytes of 0xFF are 151. From 41 on the run has its own count and the literal needs 201. The
    // count is 8 bits up to 255 and 16 bits up to 65535, so 65536 zeros split into 65535 and 1.
    const std::vector<Case> cases = {
        {0x00, 8, {5, 0x42}},
        {0x00, 40, {37, 0x42}},
        {0x00, 41, {251, 41, 201, 0x42}},
        {0x00, 255, {251, 255, 201, 0x42}},
        {0x00, 256, {252, 0x01, 0x00, 201, 0x42}},
        {0x00, 65535, {252, 0xFF, 0xFF, 201, 0x42}},
        {0x00, 65536, {252, 0xFF, 0xFF, 251, 1, 201, 0x42}},
        {0xFF, 3, {114, 0x42}},
        {0xFF, 40, {151, 0x42}},
        {0xFF, 41, {253, 41, 201, 0x42}},
        {0xFF, 256, {254, 0x01, 0x00, 201, 0x42}},
    };
    for (const Case& c : cases) {
        Bytes bytes = Concat({{0x11}, Repeat(c.fill, c.count), {0x42}, Repeat(0, 12)});
        while (bytes.size() % 4)
            bytes.push_back(0);
        ByteBand band(bytes);
        const Bytes s = Encode(band);
        const Bytes prefix = Concat({{7, 201, 0x11}, c.codes});
        ASSERT_GE(s.size(), prefix.size());
        // Only the start is compared, since the coding of the trailing zeros depends on how many
        // bytes the padding added.
        EXPECT_EQ(Bytes(s.begin(), s.begin() + long(prefix.size())), prefix) << int(c.fill) << " x " << c.count;
        std::vector<uint32_t> back(band.words.size());
        EXPECT_EQ(DecompressPGBBand(back.data(), band.bitsPerRow, 1, s.data(), int(s.size()), true),
                  int(bytes.size()));
        EXPECT_EQ(back, band.words);
    }
}

TEST(CodecPGB, DecoderRejectsInvalidStreams)
{
    // An 8-byte band (one row of 64 bits).
    struct Case {
        const char* what;
        Bytes stream;
    };
    // Counts are checked against the 8 bytes of the band: a zero run of 9, an 0xFF run of 9, and 6
    // zeros with 3 literals all go too far. Bitmap 0x08 names byte 3 of a span that has only bytes
    // 0 to 2.
    const std::vector<Case> bad = {
        {"wrong method byte", {6, 251, 8, 255}},
        {"empty", {}},
        {"opcode 152", {7, 152, 255}},
        {"opcode 153", {7, 153, 255}},
        {"opcode 199", {7, 199, 255}},
        {"opcode 200", {7, 200, 255}},
        {"opcode 248", {7, 248, 255}},
        {"opcode 249", {7, 249, 255}},
        {"opcode 250", {7, 250, 255}},
        {"literal run past the input", {7, 203, 1, 2}},
        {"16-bit count cut short", {7, 252, 0}},
        {"8-bit count missing", {7, 251}},
        {"zero-run literal missing", {7, 0}},
        {"sparse span without bitmap", {7, 154}},
        {"sparse span without literals", {7, 154, 0x05, 1}},
        {"sparse bitmap bits past the span", {7, 154, 0x08, 1, 251, 5, 255}},
        {"zero run past the band", {7, 251, 9, 255}},
        {"0xFF run past the band", {7, 254, 0, 9, 255}},
        {"literals past the band", {7, 251, 6, 203, 1, 2, 3, 255}},
        {"byte after the end opcode", {7, 251, 8, 255, 0}},
        {"two bytes after the end opcode", {7, 251, 8, 255, 0xA3, 0xA3}},
        {"stream ends before the band is full", {7, 251, 4, 255}},
        {"stream without end opcode stops short", {7, 251, 4}},
    };
    for (const Case& c : bad) {
        std::vector<uint32_t> dest(2, 0x12345678);
        EXPECT_EQ(DecompressPGBBand(dest.data(), 64, 1, c.stream.data(), int(c.stream.size()), true), -1) << c.what;
    }
    // The same bitmap fault on the fast path (room and input to spare).
    ForEachDecoderLoop([](int level) {
        std::vector<uint32_t> dest(64);
        Bytes s = Concat({{7, 154, 0x08, 1}, Repeat(251, 100)});
        EXPECT_EQ(DecompressPGBBand(dest.data(), 256 * 8, 1, s.data(), int(s.size()), true), -1) << level;
        s = Concat({{7, 160, 0x00, 0x80, 1}, Repeat(251, 100)}); // 9-byte span, bit 1 of its second group
        EXPECT_EQ(DecompressPGBBand(dest.data(), 256 * 8, 1, s.data(), int(s.size()), true), -1) << level;
    });
    // Once the band is full, the end opcode may be absent or may be followed by one pad byte. The
    // result is the number of bytes written, 8 here.
    const std::vector<Case> good = {
        {"end opcode", {7, 251, 8, 255}},
        {"end opcode and pad", {7, 251, 8, 255, 0xA3}},
        {"no end opcode but a full band", {7, 251, 8}},
    };
    for (const Case& c : good) {
        std::vector<uint32_t> dest(2, 0x12345678);
        EXPECT_EQ(DecompressPGBBand(dest.data(), 64, 1, c.stream.data(), int(c.stream.size()), true), 8) << c.what;
        EXPECT_EQ(dest, (std::vector<uint32_t>{0, 0})) << c.what;
    }
}

TEST(CodecPGB, EveryTruncationOfAValidStreamIsRejected)
{
    auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::LineArt, 97, 40);
    auto page = qvtest::GenerateRasterPage(plan);
    Bytes out(page.size() * 8);
    int n = CompressPGBBand(page.data(), 97, 40, out.data(), int(out.size()), true);
    ASSERT_GT(n, 0);
    std::vector<uint32_t> dest(page.size());
    // Cutting off the end opcode (and pad) still leaves a complete band.
    int complete = n - ((n >= 2 && out[size_t(n) - 1] == 0xA3) ? 2 : 1);
    for (int len = 0; len < complete; ++len)
        EXPECT_EQ(DecompressPGBBand(dest.data(), 97, 40, out.data(), len, true), -1) << len;
    EXPECT_EQ(DecompressPGBBand(dest.data(), 97, 40, out.data(), n, true), int(page.size() * 4));
    EXPECT_EQ(dest, page);
}

TEST(CodecPGB, CapacityIsNeverReached)
{
    auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::FM, 200, 16);
    auto page = qvtest::GenerateRasterPage(plan);
    Bytes out(page.size() * 8);
    const int n = CompressPGBBand(page.data(), 200, 16, out.data(), int(out.size()), true);
    ASSERT_GT(n, 0);
    // The pad byte makes the length of a stream even.
    EXPECT_EQ(n % 2, 0);
    const auto before = page;
    // A stream that would fill the buffer exactly counts as not fitting, so a capacity of n fails
    // and n + 1 is the smallest that works. Callers must size their buffers one byte above the
    // longest stream they accept.
    for (int cap : {0, 1, 2, n / 2, n - 1, n})
        EXPECT_EQ(CompressPGBBand(page.data(), 200, 16, out.data(), cap, true), -1) << cap;
    EXPECT_EQ(CompressPGBBand(page.data(), 200, 16, out.data(), n + 1, true), n);
    EXPECT_EQ(page, before);
}

TEST(CodecPGB, RoundTripsContentClassesAndOddWidths)
{
    ForEachDecoderLoop([](int level) {
        for (auto kind : qvtest::AllRasterKinds()) {
            for (int width : {1, 31, 32, 33, 100, 19843}) {
                for (bool highFirst : {true, false}) {
                    const int rows = width > 1000 ? 12 : 37;
                    auto plan = qvtest::MakeRasterPlan(kind, width, rows, 3);
                    auto page = qvtest::GenerateRasterPage(plan);
                    // Pad bits are coded like any other bits.
                    if (kind == qvtest::RasterKind::Checkerboard)
                        for (auto& w : page)
                            w |= 1u;
                    const auto before = page;
                    // Room for one and a half times the band's bytes plus 64, so a negative result
                    // below is a failure of the coder and not of the capacity.
                    Bytes out(page.size() * 6 + 64);
                    const int n = CompressPGBBand(page.data(), width, rows, out.data(), int(out.size()), highFirst);
                    ASSERT_EQ(page, before);
                    std::vector<uint32_t> back(page.size(), 0xA5A5A5A5);
                    // Only a blank page may come out as 0. There is no stream to decode then, so
                    // the rest of the loop is skipped.
                    if (n == 0) {
                        EXPECT_EQ(kind, qvtest::RasterKind::Blank);
                        continue;
                    }
                    ASSERT_GT(n, 0) << qvtest::RasterKindName(kind) << " " << width;
                    EXPECT_EQ(DecompressPGBBand(back.data(), width, rows, out.data(), n, highFirst),
                              int(page.size() * 4));
                    EXPECT_EQ(back, page) << qvtest::RasterKindName(kind) << " " << width << ", loop " << level;
                }
            }
        }
    });
}

TEST(CodecPGB, DeltaRowsInvertEachOther)
{
    auto page = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, 70, 9));
    const auto before = page;
    // 70 bits take 3 words a row, so word 26 is the last word of row 8 and word 23 lies above it.
    DeltaEncodeRows(page.data(), 3, 9);
    EXPECT_EQ(page[0], before[0]);
    EXPECT_EQ(page[3], before[3] ^ before[0]);
    // The XOR is against the original row above. Encoding in place therefore has to use each row
    // before that row is itself replaced by its delta, while decoding needs the row above restored
    // first.
    EXPECT_EQ(page[26], before[26] ^ before[23]);
    DeltaDecodeRows(page.data(), 3, 9);
    EXPECT_EQ(page, before);
    DeltaEncodeRows(page.data(), 3, 1); // one row: nothing
    EXPECT_EQ(page, before);
}

} // namespace
