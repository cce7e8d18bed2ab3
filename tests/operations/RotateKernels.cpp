// Line mirror routines and tile kernels of the rotate engine, against
// definitions written out bit by bit here.
#include "operations/RotateKernels.h"

#include "operations/TileCache.h"
#include "support/RotateFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using qvtest::PixelPlace;

namespace {

uint32_t WordAt(std::vector<uint8_t> const& b, int i)
{
    uint32_t v;
    std::memcpy(&v, b.data() + 4 * i, 4);
    return v;
}

void SetWordAt(std::vector<uint8_t>& b, int i, uint32_t v) { std::memcpy(b.data() + 4 * i, &v, 4); }

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> b(n);
    for (uint8_t& v : b)
        v = uint8_t(random());
    return b;
}

// Lines of whole words followed by 0 to 3 bytes that no word routine may touch.
struct SLineCase {
    int words;
    int tail;
};
const SLineCase kLines[] = {{0, 3}, {1, 0}, {1, 2}, {2, 0}, {3, 1}, {5, 3}, {8, 0}, {63, 2}};

uint32_t BitLoopReverse(uint32_t w)
{
    uint32_t r = 0;
    for (int k = 0; k < 32; ++k)
        if (w & (1u << k))
            r |= 1u << (31 - k);
    return r;
}

TEST(LineRoutines, WordBitsByteBitsAndByteSwap)
{
    for (SLineCase c : kLines) {
        const int n = 4 * c.words + c.tail;
        std::vector<uint8_t> line = RandomBytes(size_t(n), uint32_t(n));
        if (c.words >= 2) { // the two values left alone must still come out right
            SetWordAt(line, 0, 0);
            SetWordAt(line, 1, 0xFFFFFFFFu);
        }
        std::vector<uint8_t> bits = line, byteBits = line, swapped = line;
        CLine(bits.data(), n).ReverseWordBits();
        CLine(byteBits.data(), n).ReverseByteBits();
        CLine(swapped.data(), n).SwapWordBytes();
        for (int i = 0; i < c.words; ++i) {
            const uint32_t w = WordAt(line, i);
            EXPECT_EQ(WordAt(bits, i), BitLoopReverse(w)) << n << " word " << i;
            for (int b = 0; b < 4; ++b) {
                const uint8_t in = line[size_t(4 * i + b)];
                uint8_t reversed = 0;
                for (int k = 0; k < 8; ++k)
                    if (in & (1 << k))
                        reversed |= uint8_t(0x80 >> k);
                EXPECT_EQ(byteBits[size_t(4 * i + b)], reversed) << n << " byte " << 4 * i + b;
                EXPECT_EQ(swapped[size_t(4 * i + b)], line[size_t(4 * i + 3 - b)]) << n;
            }
        }
        for (int t = 4 * c.words; t < n; ++t) {
            EXPECT_EQ(bits[size_t(t)], line[size_t(t)]);
            EXPECT_EQ(byteBits[size_t(t)], line[size_t(t)]);
            EXPECT_EQ(swapped[size_t(t)], line[size_t(t)]);
        }
    }
}

// V is the line's words in reverse order; the result is V's bit string (each
// word most significant bit first) moved s bits toward the start, 0 after.
TEST(LineRoutines, ReverseWordsAndReverseWordsShifted)
{
    for (SLineCase c : kLines)
        for (int s = 0; s < 32; ++s) {
            const int n = 4 * c.words + c.tail;
            const std::vector<uint8_t> line = RandomBytes(size_t(n), uint32_t(97 * n + s));
            std::vector<int> bits;
            for (int i = c.words - 1; i >= 0; --i)
                for (int j = 31; j >= 0; --j)
                    bits.push_back(int(WordAt(line, i) >> j) & 1);
            std::vector<uint8_t> got = line;
            if (s == 0)
                CLine(got.data(), n).ReverseWords();
            else
                CLine(got.data(), n).ReverseWordsShifted(s);
            for (int i = 0; i < c.words; ++i) {
                uint32_t expected = 0;
                for (int j = 0; j < 32; ++j) {
                    const size_t from = size_t(32 * i + j + s);
                    if (from < bits.size() && bits[from])
                        expected |= 1u << (31 - j);
                }
                EXPECT_EQ(WordAt(got, i), expected) << n << " bytes, shift " << s << ", word " << i;
            }
            for (int t = 4 * c.words; t < n; ++t)
                EXPECT_EQ(got[size_t(t)], line[size_t(t)]) << "tail byte " << t;
        }
}

TEST(LineRoutines, ReverseBytesAroundTheMiddle)
{
    for (int n : {1, 2, 7, 33, 1001}) {
        const std::vector<uint8_t> line = RandomBytes(size_t(n) + 4, uint32_t(n));
        std::vector<uint8_t> got = line;
        CLine(got.data(), n).ReverseBytes();
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(got[size_t(i)], line[size_t(n - 1 - i)]) << n << " byte " << i;
        for (int i = n; i < n + 4; ++i)
            EXPECT_EQ(got[size_t(i)], line[size_t(i)]) << "past the line";
    }
}

// The tail group swap moves a native line's stream-ordered last bytes into
// their word's place and back.
TEST(LineRoutines, TailGroupOfANativeLine)
{
    // 40 pixels in 5 bytes: pixels 32..39 are byte 4 in the stream order;
    // as a whole word they are the top byte of word 1, byte 7.
    std::vector<uint8_t> line = {1, 2, 3, 4, 0xC3, 0, 0, 0};
    SwapTailGroup(line.data(), 5);
    EXPECT_EQ(line, (std::vector<uint8_t>{1, 2, 3, 4, 0, 0, 0, 0xC3}));
    SwapTailGroup(line.data(), 5);
    EXPECT_EQ(line, (std::vector<uint8_t>{1, 2, 3, 4, 0xC3, 0, 0, 0}));
    SwapTailGroup(line.data(), 8); // whole words: nothing to do
    EXPECT_EQ(line, (std::vector<uint8_t>{1, 2, 3, 4, 0xC3, 0, 0, 0}));
}

// ---- Tile kernels ---------------------------------------------------------------

struct SKernel {
    char const* name;
    void (*kernel)(CTile*, CTile*);
    bool streamIn, streamOut, reversed;
};
const SKernel kKernels[] = {
    {"TransposeStream", TransposeStream, true, true, false},
    {"TransposeNative", TransposeNative, false, false, false},
    {"TransposeStreamReversed", TransposeStreamReversed, true, true, true},
    {"TransposeStreamToNativeReversed", TransposeStreamToNativeReversed, true, false, true},
    {"TransposeNativeReversed", TransposeNativeReversed, false, false, true},
};

int TilePixel(std::vector<uint8_t> const& t, int x, int y, bool stream)
{
    const qvtest::SPixelPlace p = PixelPlace(x, 32, stream);
    return (t[size_t(y) * 32 + p.byte] >> p.bit) & 1;
}

void SetTilePixel(std::vector<uint8_t>& t, int x, int y, bool stream)
{
    const qvtest::SPixelPlace p = PixelPlace(x, 32, stream);
    t[size_t(y) * 32 + p.byte] |= uint8_t(1u << p.bit);
}

// Runs a kernel on a copy of `bytes` with a scratch tile full of garbage.
std::vector<uint8_t> RunKernel(void (*kernel)(CTile*, CTile*), std::vector<uint8_t> const& bytes)
{
    std::vector<uint8_t> a = bytes, b(bytes.size(), 0xA5);
    CTile tile, scratch;
    tile.data = a.data();
    scratch.data = b.data();
    kernel(&tile, &scratch);
    // The turned data is the tile's, in what was the scratch buffer.
    EXPECT_EQ(tile.data, b.data());
    EXPECT_EQ(scratch.data, a.data());
    return b;
}

TEST(TileKernels, OneBitKernelsAgainstTheirDefinition)
{
    std::vector<uint8_t> single(kTileBytes1, 0);
    SetTilePixel(single, 51, 5, true);
    std::vector<uint8_t> sparse(kTileBytes1, 0);
    std::mt19937 random(3);
    for (int i = 0; i < 40; ++i)
        sparse[random() % kTileBytes1] = uint8_t(1u << (random() % 8));
    const std::vector<std::vector<uint8_t>> tiles = {RandomBytes(kTileBytes1, 1), sparse, single,
                                                     std::vector<uint8_t>(kTileBytes1, 0),
                                                     std::vector<uint8_t>(kTileBytes1, 0xFF)};
    // Both forms: the vector one where the processor has it, and the table one.
    for (bool portable : {false, true})
    for (SKernel const& k : kKernels)
        for (size_t n = 0; n < tiles.size(); ++n) {
            SetPortableTileKernelsForTesting(portable);
            const std::vector<uint8_t> got = RunKernel(k.kernel, tiles[n]);
            SetPortableTileKernelsForTesting(false);
            std::vector<uint8_t> expected(kTileBytes1, 0);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    if (TilePixel(tiles[n], x, y, k.streamIn)) {
                        const int at = k.reversed ? 32 * (y / 32) + 31 - y % 32 : y;
                        SetTilePixel(expected, at, x, k.streamOut);
                    }
            ASSERT_EQ(got, expected) << k.name << " on tile " << n << (portable ? " (tables)" : "");
        }
}

TEST(TileKernels, SinglePixelAtLineFivePixelFiftyOne)
{
    std::vector<uint8_t> tile(kTileBytes1, 0);
    tile[5 * 32 + 51 / 8] = uint8_t(0x80 >> (51 % 8));
    const std::vector<uint8_t> got = RunKernel(TransposeStream, tile);
    std::vector<uint8_t> expected(kTileBytes1, 0);
    expected[51 * 32 + 0] = uint8_t(0x80 >> 5);
    EXPECT_EQ(got, expected);
}

TEST(TileKernels, EightBitTranspose)
{
    const std::vector<uint8_t> tile = RandomBytes(kTileBytes8, 8);
    const std::vector<uint8_t> got = RunKernel(TransposeBytes, tile);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(got[size_t(x) * 128 + size_t(y)], tile[size_t(y) * 128 + size_t(x)]) << x << ", " << y;
}

TEST(TileKernels, TablesUnderTheirNames)
{
    EXPECT_EQ(&BitReverseTable16[0], &BitReverse16[0]);
    EXPECT_EQ(BitReverseTable16[0x0001], 0x8000);
    EXPECT_EQ(ByteReverseTable16[0x0180], 0x8001);
    // Entry j of table i: byte k is 0x80 >> i when bit k of j is set.
    for (int i = 0; i < 8; ++i)
        for (unsigned j : {0x01u, 0x80u, 0x5Au}) {
            uint8_t bytes[8];
            std::memcpy(bytes, TransposeTables[i][j].data(), 8);
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(bytes[k], (j >> k) & 1 ? 0x80 >> i : 0) << i << " " << j << " " << k;
        }
}

} // namespace
