// Line kernels and row normalisers of the integer factors and general ratios.
//
// Every kernel adds one source line into its target and never clears it; a
// cell that the line does not fill adds what it holds and is still divided by
// the whole cell later. 1-bit kernels mask the bits past the line's last pixel,
// so stray padding never counts.
#include "reduction/DownSampleData.h"

#include "reduction/BitFields.h"

#include <algorithm>
#include <cstring>

namespace {

// Count-to-grey tables: entry i of row k is i set bits out of k * k scaled to 0..255, rounded to
// nearest. For k = 3, one bit gives (255 + 4) / 9 = 28 and nine give 255. A row needs k * k + 1
// entries, hence 65 for k = 8.
struct CountTables {
    uint8_t t[9][65] = {}; // by factor 2..8 (6 unused)
    uint8_t t16[257] = {};
    CountTables()
    {
        for (int k : {2, 3, 4, 5, 7, 8}) {
            const int a = k * k;
            for (int i = 0; i <= a; ++i)
                t[k][i] = uint8_t((i * 255 + a / 2) / a);
        }
        for (int i = 0; i <= 256; ++i)
            t16[i] = uint8_t((i * 255 + 128) / 256);
    }
};

CountTables const& Tables()
{
    // Built on the first call; C++ makes the initialisation of a local static thread-safe, and
    // afterwards the tables are just read.
    static const CountTables tables;
    return tables;
}

inline int Pop32(uint32_t x) { return BitCountTable[x & 0xFFFF] + BitCountTable[x >> 16]; }

// Pixel 0 is the highest bit of word 0, so the position within the word is turned round by 31 - (p
// & 31).
inline uint32_t Bit(uint32_t const* s, int64_t p) { return (s[p >> 5] >> (31 - (p & 31))) & 1u; }

// Set bits among pixels [p, p + n) of a line; reads only words holding them.
inline int CountRange(uint32_t const* s, int64_t p, int64_t n)
{
    int count = 0;
    while (n > 0) {
        const int b = int(p & 31);
        const int take = int(std::min<int64_t>(32 - b, n));
        // Shifting left puts pixel p at the top bit; the mask then drops what lies beyond the
        // range. For p = 30, n = 5 the first pass takes 2 bits of word 0 and the second 3 bits of
        // word 1.
        uint32_t w = s[p >> 5] << b;
        // A full word needs no mask, and shifting a 32-bit value by 32 would be undefined.
        if (take < 32)
            w &= ~(0xFFFFFFFFu >> take);
        count += Pop32(w);
        p += take;
        n -= take;
    }
    return count;
}

// Adds one line's bits for cells that divide a word evenly. The total of K lines must fit T: 8 * 8
// = 64 fits a byte, while 16 * 16 = 256 does not, so factors 16 and 32 are used with 32-bit
// targets here.
template <int K, class T> void CountPow2(uint32_t const* src, T* out, int width)
{
    constexpr int C = 32 / K;
    // K = 32 has its own case because 1u << 32 is undefined.
    constexpr uint32_t M = K == 32 ? 0xFFFFFFFFu : (1u << K) - 1;
    const int full = width >> 5;
    for (int w = 0; w < full; ++w, out += C) {
        const uint32_t c = qvreduce::FieldCounts<K>(src[w]);
        for (int f = 0; f < C; ++f)
            out[f] = T(out[f] + ((c >> (32 - K * (f + 1))) & M));
    }
    const int rem = width & 31;
    if (rem != 0) {
        // For width 37 and K = 4, rem is 5: the mask keeps the top 5 bits and two cells are
        // touched, the second with a single pixel. Cells past the line's end are not written.
        const uint32_t c = qvreduce::FieldCounts<K>(src[full] & ~(0xFFFFFFFFu >> rem));
        const int cells = (rem + K - 1) / K;
        for (int f = 0; f < cells; ++f)
            out[f] = T(out[f] + ((c >> (32 - K * (f + 1))) & M));
    }
}

// Factors whose cells straddle words (3, 5, 6, 7).
template <int K, class T> void CountStraddling(uint32_t const* src, T* out, int width)
{
    const int cells = (width + K - 1) / K;
    const int fullCells = width / K;
    int64_t p = 0;
    for (int j = 0; j < fullCells; ++j, p += K) {
        const int64_t wi = p >> 5;
        const int b = int(p & 31);
        // A 64-bit window lets a cell cross a word boundary: with K = 5 and p = 30, two bits come
        // from this word and three from the next.
        uint64_t two = uint64_t(src[wi]) << 32;
        // The next word is loaded just when the cell reaches into it, so a cell ending in the last
        // word does not read past the line.
        if (b + K > 32)
            two |= src[wi + 1];
        out[j] = T(out[j] + ByteBitCount[uint32_t((two << b) >> (64 - K))]);
    }
    if (cells > fullCells)
        out[fullCells] = T(out[fullCells] + CountRange(src, p, width - p));
}

// f added to every cell of [from, to): whole words at a time, since no cell
// can carry into the next (a cell's count never exceeds its pixels, and
// byte cells serve factors up to 8, at most 64 pixels).
template <class T> inline void AddToCells(T* out, uint32_t from, uint32_t to, uint32_t f)
{
    T* p = out + from;
    T* const e = out + to;
    constexpr uint64_t kLanes = sizeof(T) == 1 ? 0x0101010101010101ull : sizeof(T) == 2 ? 0x0001000100010001ull
                                                                                         : 0x0000000100000001ull;
    // The multiplication copies f into each lane: f = 3 with byte cells gives 0x0303030303030303.
    // The memcpy calls below allow any alignment of p.
    const uint64_t add = uint64_t(f) * kLanes;
    constexpr int kPer = int(8 / sizeof(T));
    for (; e - p >= kPer; p += kPer) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        v += add;
        std::memcpy(p, &v, 8);
    }
    for (; p < e; ++p)
        *p = T(*p + f);
}

// Spans [a, b) of set pixels into cells of K pixels (K 0: of `factor`),
// only the first `cells`: a span costs the cells it touches.
template <int K, class T> int64_t CountSpansBy(int factor, uint32_t const* pairs, int n, T* out, int cells)
{
    const uint32_t f = K > 0 ? uint32_t(K) : uint32_t(factor);
    // Held in 64 bits because cells * f may exceed 32 bits.
    const uint64_t end = uint64_t(cells) * f;
    int64_t total = 0;
    for (int i = 0; i < n; ++i, pairs += 2) {
        const uint32_t a = pairs[0];
        const uint32_t b = uint32_t(std::min<uint64_t>(pairs[1], end));
        // Drops empty spans and those starting past the last cell. It also ensures b is at least
        // 1, so b - 1 below cannot wrap.
        if (a >= b)
            continue;
        total += b - a;
        // The end is exclusive, so the last cell is found from b - 1; a span ending exactly on a
        // cell boundary does not touch the cell after it.
        const uint32_t ca = a / f, cb = (b - 1) / f;
        if (ca == cb) {
            out[ca] = T(out[ca] + (b - a));
            continue;
        }
        // The span covers several cells: a partial first one, whole ones between, and a last one.
        // With f = 4, span [3, 14) adds 1 to cell 0, 4 each to cells 1 and 2, and 2 to cell 3,
        // making 11.
        out[ca] = T(out[ca] + ((ca + 1) * f - a));
        AddToCells(out, ca + 1, cb, f);
        out[cb] = T(out[cb] + (b - cb * f));
    }
    return total;
}

template <class T> int64_t CountSpansAny(int factor, uint32_t const* pairs, int n, T* out, int cells)
{
    // A factor of 0 would divide by zero, and a negative cell count would turn into a huge
    // unsigned limit that no longer clips the spans.
    if (factor < 1 || cells < 1)
        return 0;
    // The factors a page's first step takes have their own: a division by
    // a constant is a multiplication.
    switch (factor) {
    case 2: return CountSpansBy<2>(factor, pairs, n, out, cells);
    case 3: return CountSpansBy<3>(factor, pairs, n, out, cells);
    case 4: return CountSpansBy<4>(factor, pairs, n, out, cells);
    case 5: return CountSpansBy<5>(factor, pairs, n, out, cells);
    case 6: return CountSpansBy<6>(factor, pairs, n, out, cells);
    case 7: return CountSpansBy<7>(factor, pairs, n, out, cells);
    case 8: return CountSpansBy<8>(factor, pairs, n, out, cells);
    case 16: return CountSpansBy<16>(factor, pairs, n, out, cells);
    case 32: return CountSpansBy<32>(factor, pairs, n, out, cells);
    default: return CountSpansBy<0>(factor, pairs, n, out, cells);
    }
}

template <int K> void SumBytesBy(uint8_t const* src, int32_t* acc, int width)
{
    const int full = width / K;
    for (int j = 0; j < full; ++j, src += K) {
        int s = 0;
        for (int i = 0; i < K; ++i)
            s += src[i];
        acc[j] += s;
    }
    const int rem = width - full * K;
    // The check keeps acc[full] untouched when the width is a multiple of K, as that entry may lie
    // past the row. For width 10 and K = 4, acc[2] gets the last two pixels.
    if (rem > 0) {
        int s = 0;
        for (int i = 0; i < rem; ++i)
            s += src[i];
        acc[full] += s;
    }
}

} // namespace

// Factor 32 shares the table of 16, so its counts of up to 1024 must be divided by 4 before the
// lookup. Factors without a table, 6 among them, give null.
uint8_t const* CDownSampleData::CountTable(int factor)
{
    if (factor == 16 || factor == 32)
        return Tables().t16;
    if (factor == 2 || factor == 3 || factor == 4 || factor == 5 || factor == 7 || factor == 8)
        return Tables().t[factor];
    return nullptr;
}

void CDownSampleData::CountLine2(uint32_t const* s, uint8_t* d, int w) { CountPow2<2>(s, d, w); }
void CDownSampleData::CountLine3(uint32_t const* s, uint8_t* d, int w) { CountStraddling<3>(s, d, w); }
void CDownSampleData::CountLine4(uint32_t const* s, uint8_t* d, int w) { CountPow2<4>(s, d, w); }
void CDownSampleData::CountLine5(uint32_t const* s, uint8_t* d, int w) { CountStraddling<5>(s, d, w); }
void CDownSampleData::CountLine7(uint32_t const* s, uint8_t* d, int w) { CountStraddling<7>(s, d, w); }
void CDownSampleData::CountLine8(uint32_t const* s, uint8_t* d, int w) { CountPow2<8>(s, d, w); }

// Unlike the byte targets, 32-bit cells also take factors 6, 16 and 32. Any factor not listed
// leaves the target unchanged.
void CDownSampleData::CountLineAcc(int factor, uint32_t const* s, int32_t* a, int w)
{
    switch (factor) {
    case 2: CountPow2<2>(s, a, w); break;
    case 3: CountStraddling<3>(s, a, w); break;
    case 4: CountPow2<4>(s, a, w); break;
    case 5: CountStraddling<5>(s, a, w); break;
    case 6: CountStraddling<6>(s, a, w); break;
    case 7: CountStraddling<7>(s, a, w); break;
    case 8: CountPow2<8>(s, a, w); break;
    case 16: CountPow2<16>(s, a, w); break;
    case 32: CountPow2<32>(s, a, w); break;
    default: break;
    }
}

// Returns the number of pixels counted after clipping to the cells, not the summed length of the
// spans given.
int64_t CDownSampleData::CountSpans(int factor, uint32_t const* pairs, int n, int32_t* acc, int cells)
{
    return CountSpansAny(factor, pairs, n, acc, cells);
}

int64_t CDownSampleData::CountSpans(int factor, uint32_t const* pairs, int n, uint8_t* dst, int cells)
{
    return CountSpansAny(factor, pairs, n, dst, cells);
}

void CDownSampleData::SumLine(int factor, uint8_t const* s, int32_t* a, int w)
{
    switch (factor) {
    case 2: SumBytesBy<2>(s, a, w); break;
    case 3: SumBytesBy<3>(s, a, w); break;
    case 4: SumBytesBy<4>(s, a, w); break;
    case 5: SumBytesBy<5>(s, a, w); break;
    case 6: SumBytesBy<6>(s, a, w); break;
    case 7: SumBytesBy<7>(s, a, w); break;
    case 8: SumBytesBy<8>(s, a, w); break;
    case 16: SumBytesBy<16>(s, a, w); break;
    case 32: SumBytesBy<32>(s, a, w); break;
    default: break;
    }
}

namespace {

// The stepping kernels on any line: value(x) reads one pixel, sum(p, n) adds n
// pixels from p.
template <class Value, class Sum>
void StepAny(int32_t* acc, int sw, int dw, int factor, int weight, Value value, Sum sum)
{
    // A positive factor reduces, a negative one enlarges by its magnitude, and 0 adds nothing.
    // With factor 4, sw = 10 and dw = 3 the cells sum 4, 4 and 2 pixels.
    if (factor > 0) {
        int64_t p = 0;
        for (int j = 0; j < dw && p < sw; ++j, p += factor)
            acc[j] += weight * sum(p, std::min<int64_t>(factor, sw - p));
        return;
    }
    const int k = -factor;
    int64_t j = 0;
    // Each pixel is repeated k times until the target is full: factor -3 with sw = 2 and dw = 5
    // puts pixel 0 in cells 0 to 2 and pixel 1 in cells 3 and 4.
    for (int x = 0; x < sw && j < dw; ++x) {
        const int v = weight * value(x);
        for (int r = 0; r < k && j < dw; ++r, ++j)
            acc[j] += v;
    }
}

// The run-table kernels on any line, reducing (one entry per destination
// pixel) or enlarging (one entry per source pixel).
template <class Value, class Sum>
void RunAny(SRunEntry const* e, int runUnit, int32_t* acc, int sw, int dw, int weight, Value value, Sum sum)
{
    // Equal widths take the enlarging branch. The entries' pixel totals are not checked against sw
    // or dw, so the table must have been made for exactly these widths.
    if (sw > dw) {
        int64_t p = 0;
        int prev = 0;
        for (int j = 0; j < dw; ++j, ++e) {
            // A source pixel split between two cells is read once, as the tail of one entry, and
            // kept in prev for the lead of the next. With runUnit 2 and entries (lead 0, whole 1,
            // tail 1) and (1, 1, 0), the cells get 2 * s0 + s1 and s1 + 2 * s2.
            int v = e->lead != 0 ? e->lead * prev : 0;
            v += runUnit * sum(p, e->whole);
            p += e->whole;
            if (e->tail != 0) {
                prev = value(p++);
                v += e->tail * prev;
            }
            acc[j] += weight * v;
        }
        return;
    }
    int32_t* d = acc;
    for (int x = 0; x < sw; ++x, ++e) {
        const int v = weight * value(x);
        // The lead completes the cell that the previous entry's tail began, and d has already
        // moved past it. The first entry must therefore have lead 0, or this would write before
        // acc. With runUnit 2 and entries (0, 1, 1) and (1, 1, 0), the cells get 2 * s0, s0 + s1
        // and 2 * s1.
        if (e->lead != 0)
            d[-1] += v * e->lead;
        for (int i = 0; i < e->whole; ++i)
            *d++ += v * runUnit;
        if (e->tail != 0)
            *d++ += v * e->tail;
    }
}

// This and the next three functors let StepAny and RunAny work on 1-bit and 8-bit lines alike.
// They borrow the line pointer and do no bounds checks.
struct BitReader {
    uint32_t const* s;
    int operator()(int64_t x) const { return int(Bit(s, x)); }
};
struct BitSummer {
    uint32_t const* s;
    int operator()(int64_t p, int64_t n) const { return CountRange(s, p, n); }
};
struct ByteReader {
    uint8_t const* s;
    int operator()(int64_t x) const { return s[x]; }
};
struct ByteSummer {
    uint8_t const* s;
    int operator()(int64_t p, int64_t n) const
    {
        int total = 0;
        for (int64_t i = 0; i < n; ++i)
            total += s[p + i];
        return total;
    }
};

} // namespace

void CDownSampleData::StepLine1(uint32_t const* src, int32_t* acc, int sw, int dw, int factor, int weight)
{
    StepAny(acc, sw, dw, factor, weight, BitReader{src}, BitSummer{src});
}

void CDownSampleData::StepLine8(uint8_t const* src, int32_t* acc, int sw, int dw, int factor, int weight)
{
    StepAny(acc, sw, dw, factor, weight, ByteReader{src}, ByteSummer{src});
}

void CDownSampleData::RunLine1(uint32_t const* src, int32_t* acc, int sw, int dw, int weight) const
{
    // The table has an entry per pixel of the wider side's counterpart, so other widths would walk
    // it wrongly; in that case acc is left unchanged.
    if (runTable != nullptr && sw == srcWidth && dw == dstWidth)
        RunAny(runTable, runUnit, acc, sw, dw, weight, BitReader{src}, BitSummer{src});
}

void CDownSampleData::RunLine8(uint8_t const* src, int32_t* acc, int sw, int dw, int weight) const
{
    if (runTable != nullptr && sw == srcWidth && dw == dstWidth)
        RunAny(runTable, runUnit, acc, sw, dw, weight, ByteReader{src}, ByteSummer{src});
}

// Replaces the counts in place, so it must run once per row, after the last line is added. The
// factor must be one that CountTable has a table for.
void CDownSampleData::MapCounts(int factor, uint8_t* dst, int width)
{
    uint8_t const* t = CountTable(factor);
    for (int j = 0; j < width; ++j)
        dst[j] = t[dst[j]];
}

void CDownSampleData::MapCounts16(uint8_t* dst, int32_t const* acc, int width)
{
    uint8_t const* t = Tables().t16;
    for (int j = 0; j < width; ++j)
        dst[j] = t[acc[j]];
}

void CDownSampleData::MapCounts32(uint8_t* dst, int32_t const* acc, int width)
{
    uint8_t const* t = Tables().t16;
    // The quarter is truncated: counts 512 to 515 all look up entry 128, while a full cell of 1024
    // reaches the last entry, 256.
    for (int j = 0; j < width; ++j)
        dst[j] = t[acc[j] / 4];
}

void CDownSampleData::ShiftSums(int factor, uint8_t* dst, int32_t const* acc, int width)
{
    const int s = factor == 2 ? 2 : factor == 4 ? 4 : factor == 8 ? 6 : factor == 16 ? 8 : 10;
    // One less than half the divisor, so exact halves round down: for factor 2 a sum of 2 gives 3
    // >> 2 = 0 and a sum of 3 gives 1.
    const int add = (1 << (s - 1)) - 1;
    for (int j = 0; j < width; ++j)
        dst[j] = uint8_t((acc[j] + add) >> s);
}

// Truncates instead of rounding: for factor 3 a sum of 2294 gives 254, and 2295 is needed for 255.
void CDownSampleData::DivideSums(int factor, uint8_t* dst, int32_t const* acc, int width)
{
    const int a = factor * factor;
    for (int j = 0; j < width; ++j)
        dst[j] = uint8_t(acc[j] / a);
}

void CDownSampleData::ScaleByArea(uint8_t* dst, int32_t const* acc, int width, int area)
{
    // Counts do not exceed the area, so below this limit acc * 255 fits a signed int: 8421503 *
    // 255 = 2147483265. Larger areas take the slower 64-bit path. Both truncate, so 3 of 4 gives
    // 191, and the area must not be 0.
    if (area < 8421504) {
        for (int j = 0; j < width; ++j)
            dst[j] = uint8_t(acc[j] * 255 / area);
    } else {
        for (int j = 0; j < width; ++j)
            dst[j] = uint8_t(uint64_t(uint32_t(acc[j])) * 255u / uint64_t(uint32_t(area)));
    }
}

// For sums of 8-bit pixels, which already carry the 0..255 scale and so need no factor of 255.
void CDownSampleData::DivideByArea(uint8_t* dst, int32_t const* acc, int width, int area)
{
    for (int j = 0; j < width; ++j)
        dst[j] = uint8_t(acc[j] / area);
}

void CDownSampleData::ScaleByArea64(uint8_t* dst, int64_t const* acc, int width, int64_t area)
{
    for (int j = 0; j < width; ++j)
        dst[j] = uint8_t(acc[j] * 255 / area);
}

void CDownSampleData::DivideByArea64(uint8_t* dst, int64_t const* acc, int width, int64_t area)
{
    for (int j = 0; j < width; ++j)
        dst[j] = uint8_t(acc[j] / area);
}

// Moves partial sums into 64-bit totals before 32 bits run out. acc is not cleared, so it must be
// zeroed before it gathers more lines, or they count twice.
void CDownSampleData::AddWide(int64_t* acc64, int32_t const* acc, int width)
{
    for (int j = 0; j < width; ++j)
        acc64[j] += acc[j];
}

void CDownSampleData::MulAddWide(int64_t* acc64, int32_t const* acc, int width, int weight)
{
    for (int j = 0; j < width; ++j)
        acc64[j] += int64_t(weight) * acc[j];
}
