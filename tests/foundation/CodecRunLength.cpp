/*
 * Checks the run-length line codec in both directions, against fixed byte streams and by round
 * trips over generated pages. A Row carries one line of pixels and the work buffer that encoder
 * and decoder share. Encode and Decode wrap the codec calls so that failures and unwritten words
 * show up in comparisons. An all-white row encodes to an empty stream, which the decoder refuses,
 * so the tests that go both ways decode only non-empty streams.
 */
#include "foundation/codecs/RunLengthCodec.h"

#include "foundation/codecs/ChangingElements.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kByte = kRunLengthByteForm;
constexpr uint32_t kWordHigh = kRunLengthWordForm | kRunLengthHighByteFirst;

struct Row {
    int width;
    std::vector<uint32_t> words;
    std::vector<int32_t> work;
    explicit Row(int w) : width(w), words(size_t((w + 31) / 32), 0), work(size_t(RunLengthEncodeWorkSize(w, 1, 32) / 4))
    {
    }
    void black(int from, int to)
    {
        // Pixel 0 is the top bit of word 0 and the end is exclusive: black(3, 5) sets 0x10000000
        // and 0x08000000.
        for (int x = from; x < to; ++x)
            words[size_t(x / 32)] |= 0x80000000u >> (x % 32);
    }
};

Bytes Encode(Row& r, uint32_t flags, int capacity = 4096)
{
    Bytes out(size_t(capacity > 0 ? capacity : 1));
    int n = EncodeRunLengthLine(r.words.data(), r.width, 1, 32, out.data(), capacity, r.work.data(), nullptr, flags);
    // A failure becomes two marker bytes, so a test can tell it from a successful encode of zero
    // bytes.
    if (n < 0)
        return {0xEE, 0xEE};
    out.resize(size_t(n));
    return out;
}

bool Decode(Row& r, const Bytes& s, uint32_t flags, std::vector<uint32_t>* dest)
{
    dest->assign(r.words.size(), 0x5A5A5A5A);
    return DecodeRunLengthLine(dest->data(), r.width, 1, 32, s.data(), int(s.size()), r.work.data(), flags);
}

TEST(CodecRunLength, GoldenRows)
{
    struct Case {
        const char* what;
        int width;
        int from, to; // black pixels
        uint32_t flags;
        Bytes stream;
    };
    // In byte form the top bit is the colour and the low seven bits the length, so a longer run is
    // split: 0xFF, 0xFF, 0xAE is 127 + 127 + 46 = 300 black. In word form 300 fits one code,
    // 0x8000 | 0x012C = 0x812C. A zero code ends each non-empty stream.
    const std::vector<Case> cases = {
        {"all white is empty", 100, 0, 0, kByte, {}},
        {"300 black, byte form", 300, 0, 300, kByte, {0xFF, 0xFF, 0xAE, 0x00}},
        {"width 10, pixels 3 and 4", 10, 3, 5, kByte, {0x03, 0x82, 0x05, 0x00}},
        {"white 127 is one code", 200, 127, 200, kByte, {0x7F, 0xC9, 0x00}},
        {"white 128 is 127 then 1", 200, 128, 200, kByte, {0x7F, 0x01, 0xC8, 0x00}},
        {"300 black, word form high byte first", 300, 0, 300, kWordHigh, {0x81, 0x2C, 0x00, 0x00}},
        {"word form in host order", 300, 0, 300, kRunLengthWordForm | kRunLengthHostOrder,
         std::endian::native == std::endian::little ? Bytes{0x2C, 0x81, 0x00, 0x00} : Bytes{0x81, 0x2C, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        Row r(c.width);
        r.black(c.from, c.to);
        EXPECT_EQ(Encode(r, c.flags), c.stream) << c.what;
        if (c.stream.empty())
            continue;
        std::vector<uint32_t> back;
        ASSERT_TRUE(Decode(r, c.stream, c.flags, &back)) << c.what;
        // Pixels match; pad bits take the colour after the last run.
        const uint32_t mask = (c.width % 32) ? ~(0xFFFFFFFFu >> (c.width % 32)) : 0xFFFFFFFFu;
        // Width 10 gives the mask 0xFFC00000. A width that fills its last word needs the separate
        // case, because a shift by 0 would give a mask of 0 and clear real pixels.
        back.back() &= mask;
        EXPECT_EQ(back, r.words) << c.what;
    }
}

TEST(CodecRunLength, DecodedPadBitsTakeTheOppositeColour)
{
    Row r(10);
    std::vector<uint32_t> back;
    // The runs are 3 white, 2 black and 5 white. The last is white, so the 22 pad bits come out
    // black, the 0x003FFFFF part of the word.
    ASSERT_TRUE(Decode(r, {0x03, 0x82, 0x05, 0x00}, kByte, &back));
    EXPECT_EQ(back[0], 0x183FFFFFu);
}

TEST(CodecRunLength, DecoderEndings)
{
    Row r(10);
    std::vector<uint32_t> back;
    struct Case {
        const char* what;
        Bytes s;
        bool ok;
        uint32_t word;
    };
    // A complete row may be followed by one zero code and nothing more. A zero code before the
    // width extends the last colour: pixels 3 to 9 turn black and the pad bits white, 0x1FC00000.
    for (const Case& c : {
             Case{"last run reaches the width without terminator", {0x03, 0x82, 0x05}, true, 0x183FFFFF},
             Case{"one terminator", {0x03, 0x82, 0x05, 0x00}, true, 0x183FFFFF},
             Case{"two terminators", {0x03, 0x82, 0x05, 0x00, 0x00}, false, 0},
             Case{"a code after the row", {0x03, 0x82, 0x05, 0x01}, false, 0},
             Case{"zero code mid-row: the colour runs on", {0x03, 0x82, 0x00}, true, 0x1FC00000},
             Case{"a run past the width ends the row", {0x03, 0x82, 0x7F}, true, 0x183FFFFF},
             Case{"row not complete", {0x03, 0x82}, false, 0},
             Case{"empty stream", {}, false, 0},
         }) {
        EXPECT_EQ(Decode(r, c.s, kByte, &back), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(back[0], c.word) << c.what;
        }
    }
}

TEST(CodecRunLength, UnknownFormBitsDoNothing)
{
    Row r(40);
    r.black(5, 9);
    // Neither value selects a form: the encoder succeeds with no bytes, while the decoder reports
    // failure.
    for (uint32_t flags : {0u, 0x18u}) {
        EXPECT_EQ(Encode(r, flags), Bytes{}) << flags;
        std::vector<uint32_t> back;
        EXPECT_FALSE(Decode(r, {0x05, 0x84, 0x00}, flags, &back)) << flags;
    }
}

TEST(CodecRunLength, CapacityMayBeUsedExactly)
{
    Row r(300);
    r.black(0, 300);
    EXPECT_EQ(Encode(r, kByte, 4), (Bytes{0xFF, 0xFF, 0xAE, 0x00}));
    EXPECT_EQ(Encode(r, kByte, 3), (Bytes{0xEE, 0xEE}));
    // The run code takes two of the three bytes, so it is the two-byte terminator that does not
    // fit.
    EXPECT_EQ(Encode(r, kWordHigh, 3), (Bytes{0xEE, 0xEE}));
}

TEST(CodecRunLength, RoundTripsEveryContentClassInBothForms)
{
    for (auto kind : qvtest::AllRasterKinds()) {
        for (int width : {1, 31, 33, 19843}) {
            const int rows = width > 1000 ? 3 : 12;
            auto page = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(kind, width, rows, 9));
            const size_t wpr = qvtest::RasterWordsPerRow(width);
            Row r(width);
            for (uint32_t flags : {kByte, kWordHigh, kRunLengthWordForm | kRunLengthHostOrder}) {
                for (int y = 0; y < rows; ++y) {
                    std::copy(page.begin() + long(y * wpr), page.begin() + long((y + 1) * wpr), r.words.begin());
                    // The densest row changes colour at every pixel: 32 word codes of two bytes
                    // make 64 bytes per word, and the 16 more leave room for the terminator.
                    Bytes s = Encode(r, flags, int(wpr * 64 + 16));
                    // Starts white, which is the right result when an empty stream skips the
                    // decoder.
                    std::vector<uint32_t> back(wpr, 0);
                    if (!s.empty()) {
                        ASSERT_TRUE(Decode(r, s, flags, &back));
                    }
                    const uint32_t mask = (width % 32) ? ~(0xFFFFFFFFu >> (width % 32)) : 0xFFFFFFFFu;
                    back.back() &= mask;
                    EXPECT_EQ(back, r.words) << qvtest::RasterKindName(kind) << " " << width << " " << flags;
                }
            }
        }
    }
}

TEST(CodecRunLength, ByteOrderRows)
{
    Row r(40);
    r.black(3, 5);
    // The same pixels laid out byte by byte.
    std::vector<uint32_t> bytesRow(2, 0);
    reinterpret_cast<uint8_t*>(bytesRow.data())[0] = 0x18;
    std::vector<uint32_t> saved = r.words;
    r.words = bytesRow;
    // 0x23 is the closing white run: 3 + 2 + 35 = 40 pixels.
    EXPECT_EQ(Encode(r, kByte | kCodecByteOrder), (Bytes{0x03, 0x82, 0x23, 0x00}));
    std::vector<uint32_t> back;
    ASSERT_TRUE(Decode(r, {0x03, 0x82, 0x23, 0x00}, kByte | kCodecByteOrder, &back));
    const uint8_t* b = reinterpret_cast<const uint8_t*>(back.data());
    EXPECT_EQ(b[0], 0x18);
    EXPECT_EQ(b[4], 0x00); // pixels 32..39 white, the rest of the word black pad
    EXPECT_EQ(b[5], 0xFF);
}

} // namespace
