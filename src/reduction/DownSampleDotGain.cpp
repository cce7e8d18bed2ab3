// The dot-gain row window, its row filters, the dot-gain reducers and the
// small line operations of the band drivers.
//
// A window line is a margin word (paper), the source line's words, and at
// least one word of paper behind them. A pixel's neighbourhood is read from
// an "extended word": the 32 pixels of a word with one (3 x 3) or two (5 x 5)
// neighbour pixels on each side, so every neighbourhood of the word is a shift
// and a mask away and a word whose extended words are all clear (or all set)
// in every line is one fill.
#include "reduction/DownSampleData.h"

#include <algorithm>
#include <cstring>

namespace {

// Pixels -1 .. 32 of data word w of a window line (word 0 is the margin):
// bit 33 is pixel -1, bit 32 - x pixel x, bit 0 pixel 32.
inline uint64_t Ext3(uint32_t const* l, int w)
{
    return (uint64_t(l[w] & 1u) << 33) | (uint64_t(l[w + 1]) << 1) | (l[w + 2] >> 31);
}

// Pixels -2 .. 33: bit 35 - (x + 2) is pixel x.
inline uint64_t Ext5(uint32_t const* l, int w)
{
    return (uint64_t(l[w] & 3u) << 34) | (uint64_t(l[w + 1]) << 2) | (l[w + 2] >> 30);
}

constexpr uint64_t kAll3 = (uint64_t(1) << 34) - 1;
constexpr uint64_t kAll5 = (uint64_t(1) << 36) - 1;

// 12-bit pair code of pixels x, x + 1 (4-bit groups of pixels x - 1 .. x + 2).
inline uint32_t PairCode(uint64_t t8, uint64_t c4, uint64_t b, int x)
{
    const int s = 30 - x;
    return uint32_t(((t8 >> s) & 0xF00) | ((c4 >> s) & 0xF0) | ((b >> s) & 0xF));
}

inline uint32_t Code3(uint64_t t, uint64_t c, uint64_t b, int x)
{
    const int s = 31 - x;
    return uint32_t((((t >> s) & 7) << 6) | (((c >> s) & 7) << 3) | ((b >> s) & 7));
}

// 21-bit compact code of pixel x: the 5 x 5 neighbourhood without its corners.
inline uint32_t Code5(uint64_t const e[5], int x)
{
    const int s = 31 - x;
    return uint32_t((((e[0] >> (s + 1)) & 7) << 18) | (((e[1] >> s) & 0x1F) << 13) | (((e[2] >> s) & 0x1F) << 8) |
                    (((e[3] >> s) & 0x1F) << 3) | ((e[4] >> (s + 1)) & 7));
}

// Visits the 3 x 3 dot-gain values of the centre line: per 32-pixel word either
// Uniform(word, value) or Pair(x, code) for each pixel pair, and for a last
// partial word pairs and then Single(x, value).
template <class Sink> void Walk3x3(uint32_t const* const* lines, CDotGainLUT const& t, int n, Sink& sink)
{
    uint32_t const *T = lines[0], *C = lines[1], *B = lines[2];
    const int full = n >> 5;
    for (int w = 0; w < full; ++w) {
        const uint64_t et = Ext3(T, w), ec = Ext3(C, w), eb = Ext3(B, w);
        if ((et | ec | eb) == 0) {
            sink.Uniform(w, t.table3x3[0]);
            continue;
        }
        if ((et & ec & eb) == kAll3) {
            sink.Uniform(w, t.table3x3[511]);
            continue;
        }
        const uint64_t t8 = et << 8, c4 = ec << 4;
        for (int x = 0; x < 32; x += 2)
            sink.Pair(w * 32 + x, PairCode(t8, c4, eb, x));
    }
    const int r = n & 31;
    if (r == 0)
        return;
    const uint64_t et = Ext3(T, full), ec = Ext3(C, full), eb = Ext3(B, full);
    const uint64_t t8 = et << 8, c4 = ec << 4;
    int x = 0;
    for (; x + 2 <= r; x += 2)
        sink.Pair(full * 32 + x, PairCode(t8, c4, eb, x));
    if (x < r)
        sink.Single(full * 32 + x, t.table3x3[Code3(et, ec, eb, x)]);
}

template <class Sink> void Walk5x5(uint32_t const* const* lines, CDotGainLUT const& t, int n, Sink& sink)
{
    uint8_t const* table = t.table5x5;
    const int words = (n + 31) >> 5;
    for (int w = 0; w < words; ++w) {
        const uint64_t e[5] = {Ext5(lines[0], w), Ext5(lines[1], w), Ext5(lines[2], w), Ext5(lines[3], w),
                               Ext5(lines[4], w)};
        const int count = std::min(32, n - w * 32);
        if (count == 32) {
            if ((e[0] | e[1] | e[2] | e[3] | e[4]) == 0) {
                sink.Uniform(w, table[0]);
                continue;
            }
            if ((e[0] & e[1] & e[2] & e[3] & e[4]) == kAll5) {
                sink.Uniform(w, table[0x1FFFFF]);
                continue;
            }
        }
        for (int x = 0; x < count; ++x)
            sink.Single(w * 32 + x, table[Code5(e, x)]);
    }
}

struct RowSink {
    uint8_t* out;
    CDotGainLUT const& t;
    void Uniform(int w, uint8_t v) { std::memset(out + size_t(w) * 32, v, 32); }
    void Pair(int x, uint32_t code)
    {
        out[x] = t.pair[code][0];
        out[x + 1] = t.pair[code][1];
    }
    void Single(int x, uint8_t v) { out[x] = v; }
};

template <int F> struct CellSink {
    int32_t* sums;
    CDotGainLUT const& t;
    void Uniform(int w, uint8_t v)
    {
        constexpr int cells = 32 / F;
        int32_t* s = sums + w * cells;
        for (int c = 0; c < cells; ++c)
            s[c] += F * v;
    }
    void Pair(int x, uint32_t code) { sums[x / F] += t.pairSum[code]; }
    void Single(int x, uint8_t v) { sums[x / F] += v; }
};

template <int F> void Reduce3(uint32_t const* const* lines, CDotGainLUT const* t, int32_t* sums, int n)
{
    CellSink<F> sink{sums, *t};
    Walk3x3(lines, *t, n, sink);
}

template <int F> void Reduce5(uint32_t const* const* lines, CDotGainLUT const* t, int32_t* sums, int n)
{
    CellSink<F> sink{sums, *t};
    Walk5x5(lines, *t, n, sink);
}

} // namespace

namespace {

// The window's oldest line made its newest, holding line (paper where null
// and after the bytes copied).
void RotateIn(uint32_t** ringLines, int ringLineBytes, void const* line, int bytes, int radius)
{
    const int count = radius == 1 ? 3 : 5;
    uint32_t* oldest = ringLines[0];
    for (int k = 0; k + 1 < count; ++k)
        ringLines[k] = ringLines[k + 1];
    ringLines[count - 1] = oldest;

    uint8_t* target = reinterpret_cast<uint8_t*>(oldest + 1);
    const uint8_t paperByte = *reinterpret_cast<uint8_t const*>(oldest);
    int copied = 0;
    if (line != nullptr) {
        copied = std::clamp(bytes, 0, ringLineBytes);
        std::memmove(target, line, size_t(copied));
    }
    if (copied < ringLineBytes)
        std::memset(target + copied, paperByte, size_t(ringLineBytes - copied));
}

} // namespace

void CDownSampleData::PrimeRow(void const* line, int bytes, int radius)
{
    RotateIn(ringLines, ringLineBytes, line, bytes, radius);
}

void CDownSampleData::PushRow(void const* line, int bytes, int radius)
{
    // Past the source's last line, the image's lines below it where they
    // were given, then paper.
    RotateIn(ringLines, ringLineBytes, rowsFed < srcHeight + marginBelow ? line : nullptr, bytes, radius);
    ++rowsFed;
    if (rowsFed > radius && workDepth == 8 && dotGainTable != nullptr) {
        if (radius == 1)
            FilterRow3x3(dotGainRow, srcWidth);
        else
            FilterRow5x5(dotGainRow, srcWidth);
    }
}

void CDownSampleData::FilterRow3x3(uint8_t* out, int n) const { FilterLine3x3(ringLines, *dotGainTable, out, n); }

void CDownSampleData::FilterRow5x5(uint8_t* out, int n) const { FilterLine5x5(ringLines, *dotGainTable, out, n); }

void CDownSampleData::FilterLine3x3(uint32_t const* const* lines, CDotGainLUT const& table, uint8_t* out, int n)
{
    RowSink sink{out, table};
    Walk3x3(lines, table, n, sink);
}

void CDownSampleData::FilterLine5x5(uint32_t const* const* lines, CDotGainLUT const& table, uint8_t* out, int n)
{
    RowSink sink{out, table};
    Walk5x5(lines, table, n, sink);
}

void CDownSampleData::ReduceDotGain3x3By2(int32_t* s, int n) const { Reduce3<2>(ringLines, dotGainTable, s, n); }
void CDownSampleData::ReduceDotGain3x3By4(int32_t* s, int n) const { Reduce3<4>(ringLines, dotGainTable, s, n); }
void CDownSampleData::ReduceDotGain3x3By8(int32_t* s, int n) const { Reduce3<8>(ringLines, dotGainTable, s, n); }
void CDownSampleData::ReduceDotGain3x3By16(int32_t* s, int n) const { Reduce3<16>(ringLines, dotGainTable, s, n); }
void CDownSampleData::ReduceDotGain3x3By32(int32_t* s, int n) const { Reduce3<32>(ringLines, dotGainTable, s, n); }
void CDownSampleData::ReduceDotGain5x5By2(int32_t* s, int n) const { Reduce5<2>(ringLines, dotGainTable, s, n); }
void CDownSampleData::ReduceDotGain5x5By4(int32_t* s, int n) const { Reduce5<4>(ringLines, dotGainTable, s, n); }
void CDownSampleData::ReduceDotGain5x5By8(int32_t* s, int n) const { Reduce5<8>(ringLines, dotGainTable, s, n); }
void CDownSampleData::ReduceDotGain5x5By16(int32_t* s, int n) const { Reduce5<16>(ringLines, dotGainTable, s, n); }
void CDownSampleData::ReduceDotGain5x5By32(int32_t* s, int n) const { Reduce5<32>(ringLines, dotGainTable, s, n); }

bool CDownSampleData::ReduceDotGainLine(int factor, uint32_t const* const* lines, CDotGainLUT const& table,
                                        int32_t* sums, int n)
{
    const bool five = table.radius != 1;
    switch (factor) {
    case 2: five ? Reduce5<2>(lines, &table, sums, n) : Reduce3<2>(lines, &table, sums, n); return true;
    case 4: five ? Reduce5<4>(lines, &table, sums, n) : Reduce3<4>(lines, &table, sums, n); return true;
    case 8: five ? Reduce5<8>(lines, &table, sums, n) : Reduce3<8>(lines, &table, sums, n); return true;
    case 16: five ? Reduce5<16>(lines, &table, sums, n) : Reduce3<16>(lines, &table, sums, n); return true;
    case 32: five ? Reduce5<32>(lines, &table, sums, n) : Reduce3<32>(lines, &table, sums, n); return true;
    default: return false;
    }
}

void CDownSampleData::ReduceDotGainBits(int factor, int32_t* sums) const
{
    const bool five = dotGainTable->radius != 1;
    switch (factor) {
    case 2: five ? ReduceDotGain5x5By2(sums, srcWidth) : ReduceDotGain3x3By2(sums, srcWidth); break;
    case 4: five ? ReduceDotGain5x5By4(sums, srcWidth) : ReduceDotGain3x3By4(sums, srcWidth); break;
    case 8: five ? ReduceDotGain5x5By8(sums, srcWidth) : ReduceDotGain3x3By8(sums, srcWidth); break;
    case 16: five ? ReduceDotGain5x5By16(sums, srcWidth) : ReduceDotGain3x3By16(sums, srcWidth); break;
    case 32: five ? ReduceDotGain5x5By32(sums, srcWidth) : ReduceDotGain3x3By32(sums, srcWidth); break;
    default: break;
    }
}

void CDownSampleData::Average2x2(uint8_t const* src, uint8_t* dst, int width, int stride)
{
    uint8_t const* a = src;
    uint8_t const* b = src + stride;
    const int pairs = width / 2;
    for (int i = 0; i < pairs; ++i)
        dst[i] = uint8_t((a[2 * i] + a[2 * i + 1] + b[2 * i] + b[2 * i + 1] + 1) >> 2);
    if (width & 1)
        dst[pairs] = uint8_t((a[2 * pairs] + b[2 * pairs] + 1) >> 2);
}

void CDownSampleData::Average4x4(uint8_t const* src, uint8_t* dst, int width, int stride)
{
    const int groups = (width + 3) / 4;
    for (int i = 0; i < groups; ++i) {
        const int x0 = 4 * i, cols = std::min(4, width - x0);
        int s = 0;
        for (int l = 0; l < 4; ++l) {
            uint8_t const* p = src + size_t(l) * size_t(stride) + x0;
            for (int c = 0; c < cols; ++c)
                s += p[c];
        }
        dst[i] = uint8_t((s + 7) >> 4);
    }
}

int64_t CDownSampleData::SumBytes(uint8_t const* bytes, int n)
{
    int64_t total = 0;
    for (int i = 0; i < n; ++i)
        total += bytes[i];
    return total;
}

void CDownSampleData::ClearRow(int32_t* row, int bytes)
{
    const int words = int((int64_t(bytes) + 3) / 4);
    if (words > 0)
        std::memset(row, 0, size_t(words) * 4);
}
