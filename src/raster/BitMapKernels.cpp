#include "raster/BitMapKernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// ---- Splitting work across cores -------------------------------------------
//
// Large pictures are memory-bound; a few cores move them faster than one.
// Each part gets at least kBytesPerPart of the picture; the parts work on
// disjoint pixels and touch nothing else.

constexpr size_t kBytesPerPart = size_t(8) << 20;
constexpr unsigned kMaxParts = 4;
std::atomic<size_t> sBytesPerPart{kBytesPerPart};

int PartsFor(size_t bytes)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return int(std::min<size_t>({kMaxParts, cores, std::max<size_t>(1, bytes / sBytesPerPart.load())}));
}

// Runs body(part, parts) for every part; part 0 on the calling thread. A
// thread that cannot be started runs its part here instead.
template <class F> void RunParts(int parts, F const& body)
{
    std::vector<std::thread> threads;
    for (int part = 1; part < parts; ++part) {
        try {
            threads.emplace_back([&body, part, parts] { body(part, parts); });
        } catch (std::system_error const&) {
            body(part, parts);
        }
    }
    body(0, parts);
    for (std::thread& t : threads)
        t.join();
}

// The share [begin, end) of `count` items of one part.
inline size_t PartBegin(size_t count, int part, int parts) { return count * size_t(part) / size_t(parts); }

// ---- Block transposition ---------------------------------------------------
//
// Block<T>::Transpose reads B rows of B elements at in + m * inStride and
// writes out[r][m] = in[m][r] to the rows at out + r * outStride. A negative
// stride walks the rows upwards. Source and destination never overlap.

template <class T> struct Block;

template <> struct Block<uint32_t> {
    static constexpr int B = 8;
    static void Transpose(uint32_t const* in, ptrdiff_t inStride, uint32_t* out, ptrdiff_t outStride)
    {
#if QV_BITMAP_SSE2
        // Four 4 x 4 transpositions: quarter (i, j) of the output is quarter (j, i) of the input.
        QV_UNROLL
        for (int i = 0; i < 2; ++i)
            QV_UNROLL
            for (int j = 0; j < 2; ++j)
                Transpose4(in + 4 * j * inStride + 4 * i, inStride, out + 4 * i * outStride + 4 * j, outStride);
#else
        for (int r = 0; r < B; ++r)
            for (int m = 0; m < B; ++m)
                out[r * outStride + m] = in[m * inStride + r];
#endif
    }

#if QV_BITMAP_SSE2
    static void Transpose4(uint32_t const* in, ptrdiff_t inStride, uint32_t* out, ptrdiff_t outStride)
    {
        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in));
        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + inStride));
        const __m128i r2 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + 2 * inStride));
        const __m128i r3 = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + 3 * inStride));
        const __m128i t0 = _mm_unpacklo_epi32(r0, r1); // a0 b0 a1 b1
        const __m128i t1 = _mm_unpacklo_epi32(r2, r3); // c0 d0 c1 d1
        const __m128i t2 = _mm_unpackhi_epi32(r0, r1); // a2 b2 a3 b3
        const __m128i t3 = _mm_unpackhi_epi32(r2, r3); // c2 d2 c3 d3
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(t0, t1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + outStride), _mm_unpackhi_epi64(t0, t1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * outStride), _mm_unpacklo_epi64(t2, t3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * outStride), _mm_unpackhi_epi64(t2, t3));
    }
#endif
};

template <> struct Block<uint8_t> {
    static constexpr int B = 16;
    static void Transpose(uint8_t const* in, ptrdiff_t inStride, uint8_t* out, ptrdiff_t outStride)
    {
#if QV_BITMAP_SSE2
        __m128i a[16], b[16];
        QV_UNROLL
        for (int i = 0; i < 16; ++i)
            a[i] = _mm_loadu_si128(reinterpret_cast<__m128i const*>(in + i * inStride));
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
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * p * outStride), _mm_unpacklo_epi64(b[p], b[8 + p]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (2 * p + 1) * outStride),
                             _mm_unpackhi_epi64(b[p], b[8 + p]));
        }
#else
        for (int r = 0; r < B; ++r)
            for (int m = 0; m < B; ++m)
                out[r * outStride + m] = in[m * inStride + r];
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
    // Where the n view pixels (x .. x+n-1, y) start in memory.
    T* Run(ptrdiff_t x, ptrdiff_t y, ptrdiff_t n = Block<T>::B) const { return sx > 0 ? At(x, y) : At(x + n - 1, y); }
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

// Fetches the rows of the next tile's rectangles (up to four) while the
// current tile is worked on, a few rows per step, so that an in-place pass
// never waits for a cold tile.
template <class T> class CTilePrefetch {
public:
    void Add(SView<T> const& v, int x, int y, int w, int h)
    {
        if (w <= 0 || h <= 0 || m_Count == 4)
            return;
        const uintptr_t start = reinterpret_cast<uintptr_t>(v.Run(x, y, w));
        const uintptr_t first = start & ~uintptr_t(63);
        m_Rects[m_Count++] = {reinterpret_cast<char const*>(first), v.sy * ptrdiff_t(sizeof(T)), h,
                              int((start - first + size_t(w) * sizeof(T) + 63) / 64)};
    }
    // Spreads the rows over `steps` calls of Step.
    void Plan(int steps)
    {
        int rows = 0;
        for (int i = 0; i < m_Count; ++i)
            rows += m_Rects[i].rows;
        m_PerStep = steps > 0 ? (rows + steps - 1) / steps : rows;
    }
    void Step()
    {
        for (int k = 0; k < m_PerStep && m_Rect < m_Count; ++k) {
            SRect const& r = m_Rects[m_Rect];
            char const* p = r.first + ptrdiff_t(m_Row) * r.step;
            for (int l = 0; l < r.lines; ++l)
                __builtin_prefetch(p + 64 * l, 1);
            if (++m_Row == r.rows) {
                m_Row = 0;
                ++m_Rect;
            }
        }
    }

private:
    struct SRect {
        char const* first;
        ptrdiff_t step;
        int rows;
        int lines;
    };
    SRect m_Rects[4] = {};
    int m_Count = 0, m_Rect = 0, m_Row = 0, m_PerStep = 0;
};

// Writes block C at (cx, cy) of vc from block A at (ax, ay) of va:
// C[i][l] = A[l][i] (a transposition), or A[B-1-l][i] with kTurn (a clockwise
// quarter turn). Mirrored lanes become a direction of the row walk: a
// reversed source lane order reverses the order of the output rows, a
// reversed output lane order (or the turn) the order of the input rows.
template <class T, bool kTurn>
inline void MoveBlock(SView<T> const& va, ptrdiff_t ax, ptrdiff_t ay, SView<T> const& vc, ptrdiff_t cx, ptrdiff_t cy)
{
    constexpr int B = Block<T>::B;
    const bool inReversed = kTurn != (vc.sx < 0);
    const bool outReversed = va.sx < 0;
    Block<T>::Transpose(va.Run(ax, ay + (inReversed ? B - 1 : 0)), inReversed ? -va.sy : va.sy,
                        vc.Run(cx, cy + (outReversed ? B - 1 : 0)), outReversed ? -vc.sy : vc.sy);
}

// Tile side in elements for the in-place turns: 256 bytes of each row, four
// cache lines, and the four places of a tile (16 or 64 KB each) stay in the
// second-level cache.
template <class T> constexpr int TileSide() { return 256 / int(sizeof(T)); }
// Tile side of the turns into a new block: 256-byte rows for bytes, whose
// 16 x 16 blocks fill a cache line only every fourth block; a staging block
// of 64 or 16 KB, on the stack.
template <class T> constexpr int StageSide() { return sizeof(T) == 1 ? 256 : 64; }

// Out of place: d(u, v) = s(v, u) for the w x h source s. Each tile is turned
// into a contiguous staging block and then written out row by row: the
// destination rows are written whole and in order, and strides that are
// multiples of the cache's way size (power-of-two sides) cannot make the
// blocks of a tile evict each other. While a tile is turned, the source rows
// of the next one are fetched. Bands of tiles are split across cores.
// (Streaming stores and fetching the destination rows ahead gained nothing.)
template <class T> void TransposeInto(SView<T> const& s, SView<T> const& d, int w, int h)
{
    constexpr int B = Block<T>::B;
    constexpr int TS = StageSide<T>();
    const int wb = w / B * B;
    const int hb = h / B * B;
    const size_t bands = size_t((hb + TS - 1) / TS);
    RunParts(PartsFor(size_t(w) * size_t(h) * sizeof(T)), [&](int part, int parts) {
        alignas(64) T stage[TS * TS];
        const int yBegin = int(PartBegin(bands, part, parts)) * TS;
        const int yEnd = std::min(hb, int(PartBegin(bands, part + 1, parts)) * TS);
        for (int ty = yBegin; ty < yEnd; ty += TS) {
            const int th = std::min(TS, hb - ty); // source rows: the staged rows' length
            for (int tx = 0; tx < wb; tx += TS) {
                const int tw = std::min(TS, wb - tx);
                // The source rows of the next tile.
                const bool lastInBand = tx + TS >= wb;
                const int nx = lastInBand ? 0 : tx + TS, ny = lastInBand ? ty + TS : ty;
                CTilePrefetch<T> next;
                if (ny < yEnd)
                    next.Add(s, nx, ny, std::min(TS, wb - nx), std::min(TS, yEnd - ny));
                next.Plan((th / B) * (tw / B));
                // The staged tile in d's lane order: view (u, v) at row v, lane u.
                const SView<T> local{d.sx > 0 ? stage : stage + th - 1, d.sx, th};
                for (int x = 0; x < tw; x += B)
                    for (int y = 0; y < th; y += B) {
                        next.Step();
                        MoveBlock<T, false>(s, tx + x, ty + y, local, y, x);
                    }
                for (int v = 0; v < tw; ++v)
                    std::memcpy(d.Run(ty, tx + v, th), stage + ptrdiff_t(v) * th, size_t(th) * sizeof(T));
            }
        }
    });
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
    const int nb = n / B * B;
    const int bands = (nb + TS - 1) / TS;
    // Band j holds j + 1 tiles: dealing the bands round keeps the parts even.
    RunParts(PartsFor(size_t(n) * size_t(n) * sizeof(T)), [&](int part, int parts) {
        alignas(16) T buffer[B * B];
        const SView<T> tmp = ScratchView(buffer, v);
        for (int band = part; band < bands; band += parts) {
            const int jt = band * TS;
            const int th = std::min(TS, nb - jt);
            for (int it = 0; it <= jt; it += TS) {
                const int tw = std::min(TS, nb - it);
                // The tile after this one: the next in the band, or the first of the part's next band.
                const bool lastInBand = it + TS > jt;
                const int nj = lastInBand ? jt + parts * TS : jt, ni = lastInBand ? 0 : it + TS;
                CTilePrefetch<T> next;
                if (nj < nb) {
                    const int nth = std::min(TS, nb - nj), ntw = std::min(TS, nb - ni);
                    next.Add(v, ni, nj, ntw, nth);
                    next.Add(v, nj, ni, nth, ntw);
                }
                next.Plan((th / B) * (tw / B));
                for (int by = jt; by < jt + th; by += B)
                    for (int bx = it; bx < it + tw && bx <= by; bx += B) {
                        next.Step();
                        CopyBlock(v, bx, by, tmp);
                        if (bx != by)
                            MoveBlock<T, false>(v, by, bx, v, bx, by);
                        MoveBlock<T, false>(tmp, 0, 0, v, by, bx);
                    }
            }
        }
    });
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
    const int hx = (n + 1) / 2;
    const int hy = n / 2;
    const int ax = hx / B * B;
    const int ay = hy / B * B;
    const size_t bands = size_t((ay + TS - 1) / TS);
    RunParts(PartsFor(size_t(n) * size_t(n) * sizeof(T)), [&](int part, int parts) {
        alignas(16) T buffer[B * B];
        const SView<T> tmp = ScratchView(buffer, v);
        const int yBegin = int(PartBegin(bands, part, parts)) * TS;
        const int yLimit = std::min(ay, int(PartBegin(bands, part + 1, parts)) * TS);
        for (int ty = yBegin; ty < yLimit; ty += TS) {
            const int th = std::min(TS, ay - ty);
            for (int tx = 0; tx < ax; tx += TS) {
                const int tw = std::min(TS, ax - tx);
                // The next tile's four images: its place and its three turned places.
                const bool lastInBand = tx + TS >= ax;
                const int nx = lastInBand ? 0 : tx + TS, ny = lastInBand ? ty + TS : ty;
                CTilePrefetch<T> next;
                if (ny < yLimit) {
                    const int ntw = std::min(TS, ax - nx), nth = std::min(TS, ay - ny);
                    next.Add(v, nx, ny, ntw, nth);
                    next.Add(v, n - ny - nth, nx, nth, ntw);
                    next.Add(v, n - nx - ntw, n - ny - nth, ntw, nth);
                    next.Add(v, ny, n - nx - ntw, nth, ntw);
                }
                next.Plan((th / B) * (tw / B));
                for (int y = ty; y < ty + th; y += B)
                    for (int x = tx; x < tx + tw; x += B) {
                        next.Step();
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
    });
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

// Exchanges front[k] with back[count-1-k] for every k; the ranges are apart.
template <class T> void ReverseSwap(T* front, T* back, size_t count)
{
    size_t k = 0;
#if QV_BITMAP_SSE2
    constexpr size_t L = 16 / sizeof(T);
    for (; k + L <= count; k += L) {
        T* a = front + k;
        T* b = back + (count - k - L);
        const __m128i va = _mm_loadu_si128(reinterpret_cast<__m128i const*>(a));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<__m128i const*>(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(a), ReverseLanes(vb, a));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b), ReverseLanes(va, a));
    }
#endif
    for (; k < count; ++k)
        std::swap(front[k], back[count - 1 - k]);
}

// One core reverses as fast as memcpy copies; more only disturb each other.
template <class T> void Reverse(T* p, size_t n) { ReverseSwap(p, p + (n - n / 2), n / 2); }

template <class T> void ReverseRows(T* p, int width, int rows)
{
    if (width <= 1 || rows <= 0)
        return;
    const size_t w = size_t(width);
    RunParts(PartsFor(w * size_t(rows) * sizeof(T)), [&](int part, int parts) {
        const size_t end = PartBegin(size_t(rows), part + 1, parts);
        for (size_t y = PartBegin(size_t(rows), part, parts); y < end; ++y)
            ReverseSwap(p + y * w, p + y * w + (w - w / 2), w / 2);
    });
}

} // namespace

void SetPartBytesForTesting(size_t bytes) { sBytesPerPart = bytes == 0 ? kBytesPerPart : bytes; }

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
    if (rows <= 1)
        return;
    RunParts(PartsFor(rowBytes * size_t(rows)), [&](int part, int parts) {
        alignas(64) uint8_t t[4096];
        const size_t end = PartBegin(size_t(rows / 2), part + 1, parts);
        for (size_t k = PartBegin(size_t(rows / 2), part, parts); k < end; ++k) {
            uint8_t* a = p + k * rowBytes;
            uint8_t* b = p + (size_t(rows) - 1 - k) * rowBytes;
            for (size_t done = 0; done < rowBytes;) {
                const size_t c = std::min(rowBytes - done, sizeof t);
                std::memcpy(t, a + done, c);
                std::memcpy(a + done, b + done, c);
                std::memcpy(b + done, t, c);
                done += c;
            }
        }
    });
}

namespace {

void SplitRange(uint32_t const* src, uint8_t* r, uint8_t* g, uint8_t* b, size_t i, size_t end)
{
#if QV_BITMAP_SSE2
    const __m128i low = _mm_set1_epi32(0xFF);
    auto bytes = [&](__m128i const* v, int shift) {
        const __m128i c0 = _mm_and_si128(_mm_srli_epi32(v[0], shift), low);
        const __m128i c1 = _mm_and_si128(_mm_srli_epi32(v[1], shift), low);
        const __m128i c2 = _mm_and_si128(_mm_srli_epi32(v[2], shift), low);
        const __m128i c3 = _mm_and_si128(_mm_srli_epi32(v[3], shift), low);
        return _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3));
    };
    for (; i + 16 <= end; i += 16) {
        __m128i v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_loadu_si128(reinterpret_cast<__m128i const*>(src + i + 4 * k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), bytes(v, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), bytes(v, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), bytes(v, 0));
    }
#endif
    for (; i < end; ++i) {
        const uint32_t p = src[i];
        r[i] = uint8_t(p >> 16);
        g[i] = uint8_t(p >> 8);
        b[i] = uint8_t(p);
    }
}

void JoinRange(uint8_t const* r, uint8_t const* g, uint8_t const* b, uint32_t* dst, size_t i, size_t end)
{
#if QV_BITMAP_SSE2
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= end; i += 16) {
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
    for (; i < end; ++i)
        dst[i] = uint32_t(r[i]) << 16 | uint32_t(g[i]) << 8 | b[i];
}

// Ranges of a split start on a 64-byte multiple of pixels so no two parts
// write into one cache line.
template <class F> void SplitPixels(size_t n, F const& range)
{
    RunParts(PartsFor(n * 4), [&](int part, int parts) {
        const size_t begin = part == 0 ? 0 : PartBegin(n, part, parts) / 64 * 64;
        const size_t end = part + 1 == parts ? n : PartBegin(n, part + 1, parts) / 64 * 64;
        range(begin, end);
    });
}

} // namespace

void SplitPlanes(uint32_t const* src, uint8_t* r, uint8_t* g, uint8_t* b, size_t n)
{
    SplitPixels(n, [&](size_t begin, size_t end) { SplitRange(src, r, g, b, begin, end); });
}

void JoinPlanes(uint8_t const* r, uint8_t const* g, uint8_t const* b, uint32_t* dst, size_t n)
{
    SplitPixels(n, [&](size_t begin, size_t end) { JoinRange(r, g, b, dst, begin, end); });
}

} // namespace qvbitmap
