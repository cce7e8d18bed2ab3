#include "raster/BitMapKernels.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QV_BITMAP_SSE2 1
#endif

#if defined(__clang__)
#define QV_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define QV_UNROLL _Pragma("GCC unroll 16")
#else
#define QV_UNROLL
#endif

namespace qvbitmap {
namespace {

// ---- Block transposition ---------------------------------------------------
//
// Block<T>::Transpose reads B rows of B elements through in[0..B-1] and writes
// out[r][m] = in[m][r] through out[0..B-1]. The rows of in and out never
// overlap.

template <class T> struct Block;

template <> struct Block<uint32_t> {
    static constexpr int B = 4;
    static void Transpose(uint32_t const* const* in, uint32_t* const* out)
    {
#if QV_BITMAP_SSE2
        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in[0]));
        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in[1]));
        const __m128i r2 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in[2]));
        const __m128i r3 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in[3]));
        const __m128i t0 = _mm_unpacklo_epi32(r0, r1); // a0 b0 a1 b1
        const __m128i t1 = _mm_unpacklo_epi32(r2, r3); // c0 d0 c1 d1
        const __m128i t2 = _mm_unpackhi_epi32(r0, r1); // a2 b2 a3 b3
        const __m128i t3 = _mm_unpackhi_epi32(r2, r3); // c2 d2 c3 d3
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[0]), _mm_unpacklo_epi64(t0, t1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[1]), _mm_unpackhi_epi64(t0, t1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2]), _mm_unpacklo_epi64(t2, t3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[3]), _mm_unpackhi_epi64(t2, t3));
#else
        for (int r = 0; r < B; ++r)
            for (int m = 0; m < B; ++m)
                out[r][m] = in[m][r];
#endif
    }
};

template <> struct Block<uint8_t> {
    static constexpr int B = 16;
    static void Transpose(uint8_t const* const* in, uint8_t* const* out)
    {
#if QV_BITMAP_SSE2
        __m128i a[16], b[16];
        QV_UNROLL
        for (int i = 0; i < 16; ++i)
            a[i] = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in[i]));
        // Pairs of rows, byte by byte: b[2k] columns 0-7, b[2k+1] columns 8-15.
        QV_UNROLL
        for (int k = 0; k < 8; ++k) {
            b[2 * k] = _mm_unpacklo_epi8(a[2 * k], a[2 * k + 1]);
            b[2 * k + 1] = _mm_unpackhi_epi8(a[2 * k], a[2 * k + 1]);
        }
        // Groups of four rows: a[4g + q] holds columns 4q .. 4q+3 of rows 4g .. 4g+3.
        QV_UNROLL
        for (int g = 0; g < 4; ++g) {
            a[4 * g + 0] = _mm_unpacklo_epi16(b[4 * g], b[4 * g + 2]);
            a[4 * g + 1] = _mm_unpackhi_epi16(b[4 * g], b[4 * g + 2]);
            a[4 * g + 2] = _mm_unpacklo_epi16(b[4 * g + 1], b[4 * g + 3]);
            a[4 * g + 3] = _mm_unpackhi_epi16(b[4 * g + 1], b[4 * g + 3]);
        }
        // Halves of eight rows: b[8h + p] holds columns 2p, 2p+1 of rows 8h .. 8h+7.
        QV_UNROLL
        for (int h = 0; h < 2; ++h)
            QV_UNROLL
            for (int q = 0; q < 4; ++q) {
                b[8 * h + 2 * q] = _mm_unpacklo_epi32(a[8 * h + q], a[8 * h + 4 + q]);
                b[8 * h + 2 * q + 1] = _mm_unpackhi_epi32(a[8 * h + q], a[8 * h + 4 + q]);
            }
        QV_UNROLL
        for (int p = 0; p < 8; ++p) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2 * p]), _mm_unpacklo_epi64(b[p], b[8 + p]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[2 * p + 1]), _mm_unpackhi_epi64(b[p], b[8 + p]));
        }
#else
        for (int r = 0; r < B; ++r)
            for (int m = 0; m < B; ++m)
                out[r][m] = in[m][r];
#endif
    }
};

// ---- Views -----------------------------------------------------------------
//
// A view addresses a picture through a possibly mirrored grid: view pixel
// (x, y) is base[x * sx + y * sy] with sx = +1 or -1. Every turn is a
// transposition (or a clockwise quarter turn) of suitably mirrored views, so
// one kernel serves all four. A run is the B view pixels (x .. x+B-1, y) as
// they lie in memory: ascending for sx = +1, descending for sx = -1.

template <class T> struct SView {
    T* base;
    ptrdiff_t sx;
    ptrdiff_t sy;
    T* At(ptrdiff_t x, ptrdiff_t y) const { return base + x * sx + y * sy; }
    T* Run(ptrdiff_t x, ptrdiff_t y) const { return sx > 0 ? At(x, y) : At(x + Block<T>::B - 1, y); }
};

// A B x B scratch block seen with the same lane order as v.
template <class T> SView<T> ScratchView(T* buffer, SView<T> const& v)
{
    constexpr int B = Block<T>::B;
    return v.sx > 0 ? SView<T>{buffer, 1, B} : SView<T>{buffer + B - 1, -1, B};
}

template <class T> void CopyBlock(SView<T> const& from, ptrdiff_t x, ptrdiff_t y, SView<T> const& to)
{
    constexpr int B = Block<T>::B;
    for (int j = 0; j < B; ++j)
        std::memcpy(to.Run(0, j), from.Run(x, y + j), B * sizeof(T));
}

// Writes block C at (cx, cy) of vc from block A at (ax, ay) of va:
// C[i][l] = A[l][i] (a transposition), or A[B-1-l][i] with kTurn (a clockwise
// quarter turn). Mirrored lanes become a choice of row pointers: a reversed
// source lane order reverses the order of the output rows, a reversed output
// lane order the order of the input rows.
template <class T, bool kTurn>
inline void MoveBlock(SView<T> const& va, ptrdiff_t ax, ptrdiff_t ay, SView<T> const& vc, ptrdiff_t cx, ptrdiff_t cy)
{
    constexpr int B = Block<T>::B;
    T const* in[B];
    T* out[B];
    QV_UNROLL
    for (int m = 0; m < B; ++m) {
        const int rowC = vc.sx > 0 ? m : B - 1 - m;
        in[m] = va.Run(ax, ay + (kTurn ? B - 1 - rowC : rowC));
    }
    QV_UNROLL
    for (int r = 0; r < B; ++r)
        out[r] = vc.Run(cx, cy + (va.sx > 0 ? r : B - 1 - r));
    Block<T>::Transpose(in, out);
}

// Tile side in elements: a tile of source and one of destination stay in the
// first-level cache together.
template <class T> constexpr int TileSide() { return sizeof(T) == 1 ? 128 : 64; }

// Out of place: d(u, v) = s(v, u) for the w x h source s.
template <class T> void TransposeInto(SView<T> const& s, SView<T> const& d, int w, int h)
{
    constexpr int B = Block<T>::B;
    constexpr int TS = TileSide<T>();
    const int wb = w / B * B;
    const int hb = h / B * B;
    for (int ty = 0; ty < hb; ty += TS) {
        const int yEnd = std::min(ty + TS, hb);
        for (int tx = 0; tx < wb; tx += TS) {
            const int xEnd = std::min(tx + TS, wb);
            for (int y = ty; y < yEnd; y += B)
                for (int x = tx; x < xEnd; x += B)
                    MoveBlock<T, false>(s, x, y, d, y, x);
        }
    }
    for (int y = 0; y < h; ++y)
        for (int x = wb; x < w; ++x)
            *d.At(y, x) = *s.At(x, y);
    for (int y = hb; y < h; ++y)
        for (int x = 0; x < wb; ++x)
            *d.At(y, x) = *s.At(x, y);
}

// In place on an n x n view: v(x, y) and v(y, x) exchange. Blocks below the
// diagonal swap with their mirror blocks, diagonal blocks turn over through
// a scratch block, the last n mod B rows and columns go pixel by pixel.
template <class T> void TransposeSquare(SView<T> const& v, int n)
{
    constexpr int B = Block<T>::B;
    constexpr int TS = TileSide<T>();
    alignas(16) T buffer[B * B];
    const SView<T> tmp = ScratchView(buffer, v);
    const int nb = n / B * B;
    for (int jt = 0; jt < nb; jt += TS) {
        const int yEnd = std::min(jt + TS, nb);
        for (int it = 0; it <= jt; it += TS) {
            const int xEnd = std::min(it + TS, nb);
            for (int by = jt; by < yEnd; by += B)
                for (int bx = it; bx < xEnd && bx <= by; bx += B) {
                    CopyBlock(v, bx, by, tmp);
                    if (bx != by)
                        MoveBlock<T, false>(v, by, bx, v, bx, by);
                    MoveBlock<T, false>(tmp, 0, 0, v, by, bx);
                }
        }
    }
    for (int y = nb; y < n; ++y)
        for (int x = 0; x < y; ++x)
            std::swap(*v.At(x, y), *v.At(y, x));
}

// In place on an n x n view: a clockwise quarter turn, v'(n-1-y, x) = v(x, y).
// The quadrant [0, ceil(n/2)) x [0, floor(n/2)) and its three turned images
// cover the square but for the centre; each block of the quadrant moves round
// its four images in one cycle.
template <class T> void ClockwiseSquare(SView<T> const& v, int n)
{
    constexpr int B = Block<T>::B;
    constexpr int TS = TileSide<T>();
    alignas(16) T buffer[B * B];
    const SView<T> tmp = ScratchView(buffer, v);
    const int hx = (n + 1) / 2;
    const int hy = n / 2;
    const int ax = hx / B * B;
    const int ay = hy / B * B;
    for (int ty = 0; ty < ay; ty += TS) {
        const int yEnd = std::min(ty + TS, ay);
        for (int tx = 0; tx < ax; tx += TS) {
            const int xEnd = std::min(tx + TS, ax);
            for (int y = ty; y < yEnd; y += B)
                for (int x = tx; x < xEnd; x += B) {
                    const int x1 = n - B - y, y1 = x;         // image of (x, y)
                    const int x2 = n - B - x, y2 = n - B - y; // image of that
                    const int x3 = y, y3 = n - B - x;         // and of that
                    CopyBlock(v, x3, y3, tmp);
                    MoveBlock<T, true>(v, x2, y2, v, x3, y3);
                    MoveBlock<T, true>(v, x1, y1, v, x2, y2);
                    MoveBlock<T, true>(v, x, y, v, x1, y1);
                    MoveBlock<T, true>(tmp, 0, 0, v, x, y);
                }
        }
    }
    auto cycle = [&](int x, int y) {
        T* p0 = v.At(x, y);
        T* p1 = v.At(n - 1 - y, x);
        T* p2 = v.At(n - 1 - x, n - 1 - y);
        T* p3 = v.At(y, n - 1 - x);
        const T t = *p3;
        *p3 = *p2;
        *p2 = *p1;
        *p1 = *p0;
        *p0 = t;
    };
    for (int y = 0; y < ay; ++y)
        for (int x = ax; x < hx; ++x)
            cycle(x, y);
    for (int y = ay; y < hy; ++y)
        for (int x = 0; x < hx; ++x)
            cycle(x, y);
}

// The destination of an out-of-place turn as a view d with d(y, x) the new
// place of source pixel (x, y); the result is h wide and w high.
template <class T> SView<T> TurnedView(T* dst, int w, int h, Turn turn)
{
    const ptrdiff_t nw = h;
    const ptrdiff_t lastRow = ptrdiff_t(w - 1) * nw;
    switch (turn) {
        case Turn::Transpose: return {dst, 1, nw};
        case Turn::Clockwise: return {dst + (nw - 1), -1, nw};
        case Turn::CounterClockwise: return {dst + lastRow, 1, -nw};
        case Turn::Transverse: return {dst + lastRow + (nw - 1), -1, -nw};
    }
    return {dst, 1, nw};
}

template <class T> void TurnOut(T const* src, T* dst, int w, int h, Turn turn)
{
    if (w <= 0 || h <= 0)
        return;
    const SView<T> s{const_cast<T*>(src), 1, w};
    TransposeInto(s, TurnedView(dst, w, h, turn), w, h);
}

template <class T> void TurnSquare(T* p, int n, Turn turn)
{
    if (n <= 1)
        return;
    // The mirrored view (u = n-1-x) turns a transposition into the transverse
    // reflection and a clockwise turn into a counter-clockwise one.
    const SView<T> plain{p, 1, n};
    const SView<T> mirrored{p + (n - 1), -1, n};
    switch (turn) {
        case Turn::Transpose: TransposeSquare(plain, n); break;
        case Turn::Transverse: TransposeSquare(mirrored, n); break;
        case Turn::Clockwise: ClockwiseSquare(plain, n); break;
        case Turn::CounterClockwise: ClockwiseSquare(mirrored, n); break;
    }
}

#if QV_BITMAP_SSE2
inline __m128i ReverseLanes(__m128i v, uint32_t const*) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)); }
inline __m128i ReverseLanes(__m128i v, uint8_t const*)
{
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(2, 3, 0, 1));
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}
#endif

template <class T> void Reverse(T* p, size_t n)
{
    size_t i = 0, j = n;
#if QV_BITMAP_SSE2
    constexpr size_t L = 16 / sizeof(T);
    while (j - i >= 2 * L) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p + j - L));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), ReverseLanes(b, p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + j - L), ReverseLanes(a, p));
        i += L;
        j -= L;
    }
#endif
    while (j - i >= 2) {
        std::swap(p[i], p[j - 1]);
        ++i;
        --j;
    }
}

template <class T> void ReverseRows(T* p, int width, int rows)
{
    if (width <= 1)
        return;
    for (int y = 0; y < rows; ++y)
        Reverse(p + size_t(y) * size_t(width), size_t(width));
}

} // namespace

void TurnWords(uint32_t const* src, uint32_t* dst, int w, int h, Turn turn) { TurnOut(src, dst, w, h, turn); }
void TurnBytes(uint8_t const* src, uint8_t* dst, int w, int h, Turn turn) { TurnOut(src, dst, w, h, turn); }
void TurnSquareWords(uint32_t* p, int n, Turn turn) { TurnSquare(p, n, turn); }
void TurnSquareBytes(uint8_t* p, int n, Turn turn) { TurnSquare(p, n, turn); }

void ReverseWords(uint32_t* p, size_t n) { Reverse(p, n); }
void ReverseBytes(uint8_t* p, size_t n) { Reverse(p, n); }
void ReverseRowsWords(uint32_t* p, int width, int rows) { ReverseRows(p, width, rows); }
void ReverseRowsBytes(uint8_t* p, int width, int rows) { ReverseRows(p, width, rows); }

void FlipRows(uint8_t* p, size_t rowBytes, int rows)
{
    alignas(64) uint8_t t[4096];
    for (int k = 0; k < rows / 2; ++k) {
        uint8_t* a = p + size_t(k) * rowBytes;
        uint8_t* b = p + size_t(rows - 1 - k) * rowBytes;
        for (size_t done = 0; done < rowBytes;) {
            const size_t c = std::min(rowBytes - done, sizeof t);
            std::memcpy(t, a + done, c);
            std::memcpy(a + done, b + done, c);
            std::memcpy(b + done, t, c);
            done += c;
        }
    }
}

void SplitPlanes(uint32_t const* src, uint8_t* r, uint8_t* g, uint8_t* b, size_t n)
{
    size_t i = 0;
#if QV_BITMAP_SSE2
    const __m128i low = _mm_set1_epi32(0xFF);
    auto bytes = [&](__m128i const* v, int shift) {
        const __m128i c0 = _mm_and_si128(_mm_srli_epi32(v[0], shift), low);
        const __m128i c1 = _mm_and_si128(_mm_srli_epi32(v[1], shift), low);
        const __m128i c2 = _mm_and_si128(_mm_srli_epi32(v[2], shift), low);
        const __m128i c3 = _mm_and_si128(_mm_srli_epi32(v[3], shift), low);
        return _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3));
    };
    for (; i + 16 <= n; i += 16) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + i + 4 * k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), bytes(v, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), bytes(v, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), bytes(v, 0));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t p = src[i];
        r[i] = uint8_t(p >> 16);
        g[i] = uint8_t(p >> 8);
        b[i] = uint8_t(p);
    }
}

void JoinPlanes(uint8_t const* r, uint8_t const* g, uint8_t const* b, uint32_t* dst, size_t n)
{
    size_t i = 0;
#if QV_BITMAP_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i vr = _mm_loadu_si128(reinterpret_cast<__m128i const*>(r + i));
        const __m128i vg = _mm_loadu_si128(reinterpret_cast<__m128i const*>(g + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<__m128i const*>(b + i));
        const __m128i gbLow = _mm_unpacklo_epi8(vb, vg); // g << 8 | b
        const __m128i gbHigh = _mm_unpackhi_epi8(vb, vg);
        const __m128i rLow = _mm_unpacklo_epi8(vr, zero);
        const __m128i rHigh = _mm_unpackhi_epi8(vr, zero);
        auto* out = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(out + 0, _mm_unpacklo_epi16(gbLow, rLow));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(gbLow, rLow));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(gbHigh, rHigh));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(gbHigh, rHigh));
    }
#endif
    for (; i < n; ++i)
        dst[i] = uint32_t(r[i]) << 16 | uint32_t(g[i]) << 8 | b[i];
}

} // namespace qvbitmap
