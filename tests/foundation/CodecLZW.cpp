/*
 * Checks an LZW encoder and decoder through their streams of 9- to 12-bit codes. Expected streams
 * are spelled out as code and width pairs packed by Codes, which shows the framing: clear code 256
 * first, then data codes, then 257 twice. ReadCodes goes the other way where the widths themselves
 * are under test. Encode and Decode wrap the two codec calls, with rows 0 meaning one run of width
 * bits without row padding. The last two tests pass one state object through several calls in band
 * order and join the outputs.
 */
#include "foundation/codecs/LZWCodec.h"

#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A capacity below 0 asks for ample room, twice the data plus 64 bytes; a value from 0 up is
// passed on as the limit to test. A failed call comes back as the single byte 0xEE, which cannot
// be mistaken for a stream that opens with code 256, since that starts with 0x80.
Bytes Encode(const Bytes& data, int width, int rows, int capacity = -1)
{
    Bytes out(capacity < 0 ? data.size() * 2 + 64 : size_t(capacity) + 1);
    const int n = CompressLZW(data.data(), width, rows, 32, out.data(), capacity < 0 ? int(out.size()) : capacity,
                              nullptr, nullptr, 0);
    if (n < 0)
        return {0xEE};
    out.resize(size_t(n));
    return out;
}

bool Decode(const Bytes& s, int width, int rows, Bytes* dest)
{
    // Rows are padded to whole 32-bit words: width 33 takes 2 words, so 8 bytes a row. With rows 0
    // the width rounds up only to bytes.
    const size_t size = rows == 0 ? size_t(width + 7) / 8 : size_t((width + 31) / 32 * 4 * rows);
    // The fill shows up in the callers' comparisons wherever the decoder leaves a byte unwritten.
    dest->assign(size, 0xA5);
    return DecompressLZW(dest->data(), width, rows, 32, s.data(), int(s.size()));
}

// Codes of the given widths packed MSB first, zero-filled to a byte.
Bytes Codes(std::initializer_list<std::pair<uint32_t, int>> codes)
{
    Bytes r;
    uint64_t acc = 0;
    int n = 0;
    for (auto [code, bits] : codes) {
        acc = (acc << bits) | code;
        n += bits;
        // Fewer than 8 bits stay behind after this loop, so bits later shifted off the top of acc
        // have already been emitted. Code 256 in 9 bits gives 0x80 and leaves one 0 bit.
        while (n >= 8) {
            n -= 8;
            r.push_back(uint8_t(acc >> n));
        }
    }
    if (n)
        r.push_back(uint8_t(acc << (8 - n)));
    return r;
}

// Reads the codes back, following the width rules of the stream.
std::vector<uint32_t> ReadCodes(const Bytes& s, std::vector<int>* widths)
{
    std::vector<uint32_t> out;
    size_t bit = 0;
    int w = 9;
    uint32_t next = 258;
    // The zero fill at the end is under 8 bits and a code takes at least 9, so the fill is not
    // read as a code.
    while (bit + size_t(w) <= s.size() * 8) {
        uint32_t c = 0;
        for (int i = 0; i < w; ++i, ++bit)
            c = (c << 1) | ((s[bit / 8] >> (7 - bit % 8)) & 1);
        out.push_back(c);
        widths->push_back(w);
        if (c == 256) {
            w = 9;
            next = 258;
        } else if (c != 257) { // end codes come at the width of the last data code
            ++next;
            // After 254 data codes next has gone from 258 to 512, one more than 9 bits can hold,
            // so the 255th is read with 10.
            if (next > (1u << w) - 1 && w < 12)
                ++w;
        }
    }
    return out;
}

TEST(CodecLZW, SingleByteIsFourNineBitCodes)
{
    const Bytes s = Encode({0x41}, 8, 0);
    EXPECT_EQ(s, Codes({{256, 9}, {0x41, 9}, {257, 9}, {257, 9}}));
    EXPECT_EQ(s.size(), 5u);
    Bytes back;
    ASSERT_TRUE(Decode(s, 8, 0, &back));
    EXPECT_EQ(back, Bytes{0x41});
}

TEST(CodecLZW, KwKwKAndRepeats)
{
    // "aaaa": a, 258 (aa) — the code of the entry still being built — then a.
    const Bytes s = Encode({'a', 'a', 'a', 'a'}, 32, 0);
    EXPECT_EQ(s, Codes({{256, 9}, {'a', 9}, {258, 9}, {'a', 9}, {257, 9}, {257, 9}}));
    Bytes back;
    ASSERT_TRUE(Decode(s, 32, 0, &back));
    EXPECT_EQ(back, (Bytes{'a', 'a', 'a', 'a'}));
}

TEST(CodecLZW, CodeWidthGrowsAfterThe254thCodeAndTheTableClearsAt4095)
{
    // Bytes that never repeat a pair keep adding one entry per code.
    Bytes data;
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; j += 17)
            data.insert(data.end(), {uint8_t(i), uint8_t((i + j) & 0xFF)});
    data.resize(8000);
    const Bytes s = Encode(data, 8 * int(data.size()), 0);
    std::vector<int> widths;
    const auto codes = ReadCodes(s, &widths);
    ASSERT_GE(codes.size(), 300u);
    EXPECT_EQ(codes[0], 256u);
    EXPECT_EQ(widths[254], 9) << "254th data code";
    EXPECT_EQ(widths[255], 10) << "255th data code";
    // The clear after entry 4094: at 12 bits, and the next code at 9.
    bool sawClear = false;
    for (size_t i = 1; i + 1 < codes.size(); ++i) {
        if (codes[i] == 256) {
            EXPECT_EQ(widths[i], 12);
            EXPECT_EQ(widths[i + 1], 9);
            // Index 0 is the opening clear, so index 3838 means that 3837 data codes came between;
            // they take the next free code from 258 to 4095.
            EXPECT_EQ(i, size_t(4095 - 258 + 1)) << "data codes before the clear";
            sawClear = true;
            break;
        }
    }
    EXPECT_TRUE(sawClear);
    EXPECT_EQ(codes.back(), 257u);
    EXPECT_EQ(codes[codes.size() - 2], 257u);
    Bytes back;
    ASSERT_TRUE(Decode(s, 8 * int(data.size()), 0, &back));
    EXPECT_EQ(back, data);
}

TEST(CodecLZW, DecoderRejectsBadStreams)
{
    const Bytes good = Codes({{256, 9}, {'x', 9}, {'y', 9}, {257, 9}, {257, 9}});
    Bytes back;
    ASSERT_TRUE(Decode(good, 16, 0, &back));
    EXPECT_EQ(back, (Bytes{'x', 'y'}));
    struct Case {
        const char* what;
        Bytes s;
    };
    // After x the only new code that can follow is 258. It stands for xx and would make three
    // bytes where two are wanted, while 300 has no entry at all.
    for (const Case& c : {
             Case{"one end code only", Codes({{256, 9}, {'x', 9}, {'y', 9}, {257, 9}})},
             Case{"a third code after the row", Codes({{256, 9}, {'x', 9}, {'y', 9}, {257, 9}, {257, 9}, {257, 9}})},
             Case{"a spare byte", [&] {
                      Bytes b = good;
                      b.push_back(0);
                      return b;
                  }()},
             Case{"no clear code first", Codes({{'x', 9}, {'y', 9}, {257, 9}, {257, 9}})},
             Case{"end code before the data is complete", Codes({{256, 9}, {'x', 9}, {257, 9}, {257, 9}})},
             Case{"a code not yet defined", Codes({{256, 9}, {'x', 9}, {300, 9}, {257, 9}, {257, 9}})},
             Case{"a string longer than the output", Codes({{256, 9}, {'x', 9}, {258, 9}, {257, 9}, {257, 9}})},
             Case{"cut short", Codes({{256, 9}, {'x', 9}})},
             Case{"one byte", Bytes{0x80}},
             Case{"empty", Bytes{}},
         })
        EXPECT_FALSE(Decode(c.s, 16, 0, &back)) << c.what;
}

TEST(CodecLZW, RoundTripsRastersAndEightBitTiles)
{
    for (auto kind : qvtest::AllRasterKinds()) {
        for (int width : {1, 31, 33, 256, 19843}) {
            const int rows = width > 1000 ? 6 : 40;
            auto plan = qvtest::MakeRasterPlan(kind, width, rows, 6);
            auto page = qvtest::GenerateRasterPage(plan);
            // The copy takes whole words, so the pad bits at the end of each row are coded too and
            // have to come back unchanged.
            Bytes data(page.size() * 4);
            std::memcpy(data.data(), page.data(), data.size());
            const Bytes s = Encode(data, width, rows);
            Bytes back;
            ASSERT_TRUE(Decode(s, width, rows, &back)) << qvtest::RasterKindName(kind) << " " << width;
            EXPECT_EQ(back, data);
        }
    }
    // An 8-bit 128 x 128 tile: width counts bits.
    Bytes tile(128 * 128);
    // Multiplication binds before XOR: at i = 129, column 1 of row 1, the byte is 2 ^ 1 = 3. A row
    // is 1024 bits, exactly 128 bytes, so Decode sizes its buffer to the tile.
    for (size_t i = 0; i < tile.size(); ++i)
        tile[i] = uint8_t((i % 128) * 2 ^ (i / 128));
    const Bytes s = Encode(tile, 128 * 8, 128);
    Bytes back;
    ASSERT_TRUE(Decode(s, 128 * 8, 128, &back));
    EXPECT_EQ(back, tile);
}

TEST(CodecLZW, CapacityExhaustedIsMinusOne)
{
    Bytes data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 7 + (i >> 3));
    const Bytes s = Encode(data, 8000, 0);
    // A stream may fill the buffer to its last byte; one byte less has to fail.
    EXPECT_EQ(Encode(data, 8000, 0, int(s.size()) - 1), Bytes{0xEE});
    EXPECT_EQ(Encode(data, 8000, 0, int(s.size())), s);
}

TEST(CodecLZW, BandSequenceMatchesOneCall)
{
    auto page = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, 512, 96));
    Bytes data(page.size() * 4);
    std::memcpy(data.data(), page.data(), data.size());
    const Bytes whole = Encode(data, 512, 96);
    auto state = std::make_unique<SLZWEncodeState>();
    EXPECT_EQ(LZWEncodeStateSize(), int(sizeof(SLZWEncodeState)));
    EXPECT_EQ(LZWEncodeWorkSize(), 0);
    Bytes joined;
    const uint32_t flags[3] = {kCodecFirstBand, kCodecMiddleBand, kCodecLastBand};
    // A band is 32 rows of 64 bytes, so each starts 2048 bytes after the one before. The calls
    // must run in this order on the same state, because whatever the encoder has not finished at a
    // band's end has to carry over for the joined bytes to equal the single call's.
    for (int b = 0; b < 3; ++b) {
        Bytes out(data.size());
        const int n = CompressLZW(data.data() + size_t(b) * 32 * 64, 512, 32, 32, out.data(), int(out.size()),
                                  nullptr, state.get(), flags[b]);
        ASSERT_GE(n, 0);
        joined.insert(joined.end(), out.begin(), out.begin() + n);
    }
    EXPECT_EQ(joined, whole);
}

TEST(CodecLZW, AlternativeBandsDecodeAsOneStream)
{
    auto page = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(qvtest::RasterKind::LineArt, 512, 64));
    Bytes data(page.size() * 4);
    std::memcpy(data.data(), page.data(), data.size());
    auto state = std::make_unique<SLZWEncodeState>();
    Bytes joined;
    // The clear codes padding each band to a byte make the bands concatenate.
    const uint32_t flags[2] = {kCodecAltFirstBand | kCodecFlushPartialByte | kLZWPadWithClears, kCodecAltLastBand};
    for (int b = 0; b < 2; ++b) {
        Bytes out(data.size() * 2);
        const int n = CompressLZW(data.data() + size_t(b) * 32 * 64, 512, 32, 32, out.data(), int(out.size()),
                                  nullptr, state.get(), flags[b]);
        ASSERT_GT(n, 0);
        if (b == 0) {
            // Bits still pending here would surface in the second band's bytes and break the byte
            // boundary between the two.
            EXPECT_EQ(state->pendingCount, 0u);
        }
        joined.insert(joined.end(), out.begin(), out.begin() + n);
    }
    Bytes back;
    ASSERT_TRUE(Decode(joined, 512, 64, &back));
    EXPECT_EQ(back, data);
}

} // namespace
