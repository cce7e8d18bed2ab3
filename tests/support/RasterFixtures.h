// Deterministic 1-bit test pages for the codec, reduction and raster tests,
// benchmarks and fuzz seeds.
//
// Rows are native 32-bit words with the leftmost pixel in bit 31 (a set bit is
// a set, i.e. inked, pixel); bits past the page width are always 0. Every
// pixel is a pure function of (plan, x, y), so a page made band by band at any
// band height is identical to the page made in one go, and a 19,843 x 28,063
// page can be produced a band at a time without holding it whole.
//
// Content classes:
//   Blank, Solid       all 0 / all 1
//   AMHalftone         round-dot screen (default 150 lpi at 2400 dpi) at an
//                      irrational angle (15 + sqrt 2 degrees), with a tone that
//                      ramps across the page and changes down it
//   FM                 stochastic screen from a counter-based hash of the seed
//                      and the cell position, tone ramping across the page
//   LineArt            frames, hairlines, a diagonal and blocks of text-like
//                      rectangles
//   Checkerboard       squares of `cell` pixels (cell 1: every pixel flips)
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qvtest {

enum class RasterKind { Blank, Solid, AMHalftone, FM, LineArt, Checkerboard };

inline const char* RasterKindName(RasterKind kind)
{
    switch (kind) {
    case RasterKind::Blank: return "Blank";
    case RasterKind::Solid: return "Solid";
    case RasterKind::AMHalftone: return "AMHalftone";
    case RasterKind::FM: return "FM";
    case RasterKind::LineArt: return "LineArt";
    case RasterKind::Checkerboard: return "Checkerboard";
    }
    return "?";
}

inline std::vector<RasterKind> AllRasterKinds()
{
    return {RasterKind::Blank, RasterKind::Solid,   RasterKind::AMHalftone,
            RasterKind::FM,    RasterKind::LineArt, RasterKind::Checkerboard};
}

struct RasterPlan {
    RasterKind kind = RasterKind::AMHalftone;
    int width = 0;
    int height = 0;
    uint32_t seed = 1;
    double dpi = 2400.0;
    double lpi = 150.0;
    double angleDegrees = 16.414213562373095; // 15 + sqrt(2)
    int cell = 1;                             // checkerboard square, FM dot size
    int offsetX = 0, offsetY = 0;             // checkerboard moved right and down by this much
    double tint = -1.0;                       // 0..1: a flat AM tint in place of the ramp
};

inline RasterPlan MakeRasterPlan(RasterKind kind, int width, int height, uint32_t seed = 1)
{
    RasterPlan s;
    s.kind = kind;
    s.width = width;
    s.height = height;
    s.seed = seed;
    return s;
}

inline size_t RasterWordsPerRow(int width) { return width <= 0 ? 0 : (size_t(width) + 31) / 32; }
inline size_t RasterBytesPerRow(int width) { return width <= 0 ? 0 : (size_t(width) + 7) / 8; }

namespace detail {

inline uint64_t Mix64(uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

inline uint32_t Hash3(uint32_t seed, uint32_t a, uint32_t b)
{
    return uint32_t(Mix64((uint64_t(seed) << 32) ^ Mix64((uint64_t(a) << 32) | b)) >> 32);
}

// Mask of the valid pixels in the last word of a row.
inline uint32_t LastWordMask(int width)
{
    int r = width & 31;
    return r == 0 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> r);
}

// Tone (fraction inked, 0.02..0.98) at a pixel: a ramp across the page with
// a slow wave down it, so every band holds light, mid and dark areas.
inline double Tone(const RasterPlan& s, double x, double y)
{
    double w = s.width > 1 ? double(s.width - 1) : 1.0;
    double h = s.height > 1 ? double(s.height - 1) : 1.0;
    double t = 0.5 * (x / w) + 0.35 + 0.15 * std::sin(6.283185307179586 * (y / h) * 1.5);
    return std::clamp(t, 0.02, 0.98);
}

// Fraction of a real number as a 32-bit fixed-point value (wraps like the
// screen does, so stepping by adding is exact modulo 1).
inline uint32_t Frac32(double v)
{
    double f = v - std::floor(v);
    return uint32_t(uint64_t(f * 4294967296.0) & 0xFFFFFFFFu);
}

inline void RowAM(const RasterPlan& s, int y, uint32_t* row)
{
    const double period = s.dpi / (s.lpi > 0 ? s.lpi : 150.0); // pixels per screen cell
    const double a = s.angleDegrees * 3.141592653589793 / 180.0;
    const double cu = std::cos(a) / period, su = std::sin(a) / period;
    // Screen coordinates in 0.32 fixed point: (u, v) = (x cu + y su, y cu - x su).
    const uint32_t u0 = Frac32(double(y) * su), v0 = Frac32(double(y) * cu);
    const uint32_t du = Frac32(cu), dv = uint32_t(0u - Frac32(su));
    const double tw = s.width > 1 ? 0.5 / double(s.width - 1) : 0.0;
    const double t0 = Tone(s, 0.0, double(y));
    const double scale = 18446744073709551616.0 / 3.141592653589793; // 2^64 / pi
    const size_t words = RasterWordsPerRow(s.width);
    for (size_t w = 0; w < words; ++w) {
        int x0 = int(w * 32);
        int n = std::min(32, s.width - x0);
        // The tone is taken per word: it changes far slower than that.
        double t = s.tint >= 0.0 ? s.tint : std::clamp(t0 + double(x0 + 16) * tw, 0.02, 0.98);
        bool dark = t > 0.5;
        uint64_t lim = uint64_t((dark ? 1.0 - t : t) * scale * 0.999);
        uint32_t u = u0 + uint32_t(x0) * du, v = v0 + uint32_t(x0) * dv;
        uint32_t bits = 0;
        for (int i = 0; i < n; ++i, u += du, v += dv) {
            // Offset from the cell centre (light tones) or its corner (dark).
            int64_t fu = int64_t(int32_t(u ^ 0x80000000u)), fv = int64_t(int32_t(v ^ 0x80000000u));
            if (dark) {
                fu = 2147483648ll - (fu < 0 ? -fu : fu);
                fv = 2147483648ll - (fv < 0 ? -fv : fv);
            }
            uint64_t d = uint64_t(fu * fu) + uint64_t(fv * fv);
            bool on = (d < lim) != dark;
            bits |= uint32_t(on) << (31 - i);
        }
        row[w] = bits;
    }
}

inline uint32_t LowBias32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

inline void RowFM(const RasterPlan& s, int y, uint32_t* row)
{
    const int cell = std::max(1, s.cell);
    const uint32_t rowKey = Hash3(s.seed, uint32_t(y / cell), 0x464Du);
    const double tw = s.width > 1 ? 0.5 / double(s.width - 1) : 0.0;
    const double t0 = Tone(s, 0.0, double(y));
    const size_t words = RasterWordsPerRow(s.width);
    for (size_t w = 0; w < words; ++w) {
        int x0 = int(w * 32);
        int n = std::min(32, s.width - x0);
        double t = std::clamp(t0 + double(x0 + 16) * tw, 0.02, 0.98);
        uint32_t lim = uint32_t(t * 4294967295.0);
        uint32_t bits = 0;
        for (int i = 0; i < n; ++i) {
            uint32_t h = LowBias32(rowKey ^ (uint32_t((x0 + i) / cell) * 0x9E3779B1u));
            bits |= uint32_t(h < lim) << (31 - i);
        }
        row[w] = bits;
    }
}

inline void SetSpan(uint32_t* row, int width, int x0, int x1) // [x0, x1)
{
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    for (int x = x0; x < x1;) {
        int w = x >> 5, b = x & 31;
        int n = std::min(32 - b, x1 - x);
        uint32_t m = (n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1u) << (32 - b - n));
        row[w] |= m;
        x += n;
    }
}

inline void RowLineArt(const RasterPlan& s, int y, uint32_t* row)
{
    const int W = s.width, H = std::max(1, s.height);
    std::fill(row, row + RasterWordsPerRow(W), 0u);
    // Page frame, 3 pixels thick.
    if (y < 3 || y >= H - 3) {
        SetSpan(row, W, 0, W);
        return;
    }
    SetSpan(row, W, 0, 3);
    SetSpan(row, W, W - 3, W);
    // Hairline grid every 997 pixels across, every 1009 down.
    for (int x = 499; x < W; x += 997)
        SetSpan(row, W, x, x + 1);
    if (y % 1009 == 504)
        SetSpan(row, W, 0, W);
    // A 2-pixel diagonal from top left.
    {
        long long dx = (long long)y * W / H;
        SetSpan(row, W, int(dx), int(dx) + 2);
    }
    // Text: lines 40 pixels apart, glyphs up to 24 high of varied width.
    const int lineH = 40, glyphH = 24;
    int line = y / lineH, inLine = y % lineH;
    if (inLine >= 8 && inLine < 8 + glyphH && (line % 7) != 6) { // a blank line now and then
        int x = 20 + int(Hash3(s.seed, uint32_t(line), 0xFFFFu) % 16);
        uint32_t g = 0;
        while (x < W - 20) {
            uint32_t h = Hash3(s.seed, uint32_t(line), g++);
            int gw = 3 + int(h % 14);
            if ((h >> 8) % 9 == 0) { // word space
                x += 10 + gw;
                continue;
            }
            // Glyph: a box with stems; the descender/ascender band varies.
            int top = (h >> 12) % 3 == 0 ? 0 : 6;
            int bot = (h >> 14) % 5 == 0 ? glyphH : glyphH - 5;
            int gy = inLine - 8;
            if (gy >= top && gy < bot) {
                bool bar = gy < top + 3 || gy >= bot - 3 || ((h >> 16) & 1 && gy - top == (bot - top) / 2);
                if (bar)
                    SetSpan(row, W, x, x + gw);
                else {
                    SetSpan(row, W, x, x + 2);
                    SetSpan(row, W, x + gw - 2, x + gw);
                }
            }
            x += gw + 2 + int((h >> 20) % 3);
        }
    }
}

// Which square of `cell` a coordinate falls in, also left of or above the origin.
inline int CheckerSquare(int v, int cell) { return v >= 0 ? v / cell : -((-v + cell - 1) / cell); }

inline void RowChecker(const RasterPlan& s, int y, uint32_t* row)
{
    const int cell = std::max(1, s.cell);
    const size_t words = RasterWordsPerRow(s.width);
    const int parity = CheckerSquare(y - s.offsetY, cell) & 1;
    if (cell == 1 && s.offsetX == 0) {
        uint32_t v = parity ? 0x55555555u : 0xAAAAAAAAu;
        std::fill(row, row + words, v);
        return;
    }
    for (size_t w = 0; w < words; ++w) {
        uint32_t bits = 0;
        int x0 = int(w * 32) - s.offsetX;
        for (int i = 0; i < 32; ++i)
            bits |= uint32_t((CheckerSquare(x0 + i, cell) & 1) ^ parity ^ 1) << (31 - i);
        row[w] = bits;
    }
}

} // namespace detail

// Fills `rows` rows starting at page row `y` into `out`, `strideWords` words
// apart (at least RasterWordsPerRow(width)). Words past the row's last word
// are left as they are; pad bits inside the last word are 0. Rows at or past
// the page height come out blank.
inline void GenerateRasterRows(const RasterPlan& s, int y, int rows, uint32_t* out, size_t strideWords)
{
    const size_t words = RasterWordsPerRow(s.width);
    if (words == 0)
        return;
    const uint32_t last = detail::LastWordMask(s.width);
    for (int r = 0; r < rows; ++r) {
        uint32_t* row = out + size_t(r) * strideWords;
        int yy = y + r;
        if (yy < 0 || yy >= s.height) {
            std::fill(row, row + words, 0u);
            continue;
        }
        switch (s.kind) {
        case RasterKind::Blank: std::fill(row, row + words, 0u); break;
        case RasterKind::Solid: std::fill(row, row + words, 0xFFFFFFFFu); break;
        case RasterKind::AMHalftone: detail::RowAM(s, yy, row); break;
        case RasterKind::FM: detail::RowFM(s, yy, row); break;
        case RasterKind::LineArt: detail::RowLineArt(s, yy, row); break;
        case RasterKind::Checkerboard: detail::RowChecker(s, yy, row); break;
        }
        row[words - 1] &= last;
    }
}

namespace detail {
// A whole page of T rows, `stride` units apart, from a band generator.
template <class T, class Rows>
std::vector<T> WholePage(const RasterPlan& s, size_t stride, Rows rows)
{
    std::vector<T> page(stride * size_t(std::max(0, s.height)), T(0));
    if (!page.empty())
        rows(s, 0, s.height, page.data(), stride);
    return page;
}
} // namespace detail

// The whole page, stride defaulting to the row's words.
inline std::vector<uint32_t> GenerateRasterPage(const RasterPlan& s, size_t strideWords = 0)
{
    return detail::WholePage<uint32_t>(s, strideWords ? strideWords : RasterWordsPerRow(s.width),
                                       GenerateRasterRows);
}

// Word rows <-> packed MSB-first bytes, for handing our rasters to libtiff.
inline void RasterWordsToBytes(const uint32_t* words, size_t strideWords, uint8_t* bytes, size_t strideBytes,
                               int width, int rows)
{
    const size_t n = RasterBytesPerRow(width);
    for (int r = 0; r < rows; ++r) {
        const uint32_t* src = words + size_t(r) * strideWords;
        uint8_t* dst = bytes + size_t(r) * strideBytes;
        for (size_t b = 0; b < n; ++b)
            dst[b] = uint8_t(src[b >> 2] >> (24 - 8 * (b & 3)));
    }
}

// The same rows as packed bytes, most significant bit leftmost (the byte
// order of a TIFF 1-bit strip); `strideBytes` at least RasterBytesPerRow.
inline void GenerateRasterRowsBytes(const RasterPlan& s, int y, int rows, uint8_t* out, size_t strideBytes)
{
    const size_t words = RasterWordsPerRow(s.width);
    std::vector<uint32_t> row(words);
    for (int r = 0; r < rows; ++r) {
        if (words)
            GenerateRasterRows(s, y + r, 1, row.data(), words);
        RasterWordsToBytes(row.data(), words, out + size_t(r) * strideBytes, strideBytes, s.width, 1);
    }
}

inline std::vector<uint8_t> GenerateRasterPageBytes(const RasterPlan& s, size_t strideBytes = 0)
{
    return detail::WholePage<uint8_t>(s, strideBytes ? strideBytes : RasterBytesPerRow(s.width),
                                      GenerateRasterRowsBytes);
}

inline void RasterBytesToWords(const uint8_t* bytes, size_t strideBytes, uint32_t* words, size_t strideWords,
                               int width, int rows)
{
    const size_t nb = RasterBytesPerRow(width), nw = RasterWordsPerRow(width);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src = bytes + size_t(r) * strideBytes;
        uint32_t* dst = words + size_t(r) * strideWords;
        std::fill(dst, dst + nw, 0u);
        for (size_t b = 0; b < nb; ++b)
            dst[b >> 2] |= uint32_t(src[b]) << (24 - 8 * (b & 3));
        if (nw)
            dst[nw - 1] &= detail::LastWordMask(width);
    }
}

// Codes written out as a bit string ("000000 000001 ..."): its '0's and
// '1's packed MSB first, anything else skipped, the last byte padded with
// zeros.
inline std::vector<uint8_t> BitString(std::string_view s)
{
    std::vector<uint8_t> r;
    int n = 0;
    for (char c : s) {
        if (c != '0' && c != '1')
            continue;
        if (n % 8 == 0)
            r.push_back(0);
        if (c == '1')
            r.back() |= uint8_t(0x80 >> (n % 8));
        ++n;
    }
    return r;
}

} // namespace qvtest
