// A slow, plain reference of what the line reducer must produce, and a band
// by band harness that drives the real one through its line-position protocol.
//
// The reference works pixel by pixel from the definitions: every destination
// pixel is the weighted sum of the source pixels its cell overlaps (weights are
// the overlap lengths in integer units), a cell the image does not fill is
// still divided by the whole cell, and the equal factors use their count
// tables and roundings.
#pragma once

#include "reduction/DownSampleData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace reftest {

// One source image: 1-bit rows of native words (leftmost pixel in bit 31) or
// 8-bit rows, strideBytes apart.
struct Image {
    int width = 0, height = 0, depth = 1;
    int strideBytes = 0;
    std::vector<uint8_t> data;
    uint32_t const* Row1(int y) const { return reinterpret_cast<uint32_t const*>(data.data() + size_t(y) * strideBytes); }
    uint8_t const* Row8(int y) const { return data.data() + size_t(y) * strideBytes; }
    int Pixel(int x, int y) const
    {
        if (depth == 8)
            return Row8(y)[x];
        return int((Row1(y)[x >> 5] >> (31 - (x & 31))) & 1u);
    }
};

// One axis: for each destination pixel the source pixels it takes and their weights.
struct Axis {
    std::vector<std::vector<std::pair<int, int64_t>>> taps;
    int64_t weight = 1; // the axis's share of the cell weight
};

inline int DeriveFactor(int64_t s, int64_t d)
{
    if (s > d) {
        int64_t q = (s + d - 1) / d;
        return (s + q - 1) / q == d ? int(q) : 0;
    }
    int64_t q = (d + s - 1) / s;
    return (d + q - 1) / q == s ? int(-q) : 0;
}

// factor > 0: cells of factor pixels; < 0: each source pixel repeated; 0: by area.
inline Axis MakeAxis(int s, int d, int factor)
{
    Axis a;
    a.taps.resize(size_t(d));
    if (factor > 0) {
        for (int j = 0; j < d; ++j)
            for (int i = j * factor; i < std::min(s, j * factor + factor); ++i)
                a.taps[size_t(j)].push_back({i, 1});
        a.weight = factor;
    } else if (factor < 0) {
        for (int i = 0; i < s; ++i)
            for (int r = 0; r < -factor; ++r) {
                int64_t j = int64_t(i) * -factor + r;
                if (j < d)
                    a.taps[size_t(j)].push_back({i, 1});
            }
        a.weight = 1;
    } else {
        const int64_t g = std::gcd(s, d);
        for (int j = 0; j < d; ++j) {
            const int64_t lo = int64_t(j) * s, hi = int64_t(j + 1) * s;
            for (int64_t i = lo / d; i < s && i * d < hi; ++i) {
                const int64_t ov = std::min((i + 1) * d, hi) - std::max(i * d, lo);
                if (ov > 0)
                    a.taps[size_t(j)].push_back({int(i), ov / g});
            }
        }
        a.weight = s / g;
    }
    return a;
}

// Equal factor k on both axes. values: the 8-bit or 0/1 value of each source
// pixel (after dot gain when there is any); scale8 tells whether they are 8-bit.
inline std::vector<uint8_t> ReferenceEqual(std::vector<int> const& values, int w, int h, int k, bool scale8)
{
    const int dw = (w + k - 1) / k, dh = (h + k - 1) / k;
    std::vector<uint8_t> out(size_t(dw) * dh);
    for (int i = 0; i < dh; ++i)
        for (int j = 0; j < dw; ++j) {
            int64_t sum = 0;
            for (int y = i * k; y < std::min(h, i * k + k); ++y)
                for (int x = j * k; x < std::min(w, j * k + k); ++x)
                    sum += values[size_t(y) * w + x];
            int v;
            if (!scale8) {
                const int a = k * k;
                v = k == 32 ? int((sum / 4 * 255 + 128) / 256) : k == 16 ? int((sum * 255 + 128) / 256)
                                                                         : int((sum * 255 + a / 2) / a);
            } else if (k == 2 || k == 4 || k == 8 || k == 16 || k == 32) {
                const int s = k == 2 ? 2 : k == 4 ? 4 : k == 8 ? 6 : k == 16 ? 8 : 10;
                v = int((sum + (1 << (s - 1)) - 1) >> s);
            } else {
                v = int(sum / (k * k));
            }
            out[size_t(i) * dw + j] = uint8_t(v);
        }
    return out;
}

// Per-axis reduction or enlargement by factors or by area.
inline std::vector<uint8_t> ReferenceAxes(std::vector<int> const& values, int w, int h, int dw, int dh, int xf,
                                          int yf, bool scale8)
{
    const Axis ax = MakeAxis(w, dw, xf), ay = MakeAxis(h, dh, yf);
    const int64_t area = ax.weight * ay.weight;
    std::vector<uint8_t> out(size_t(dw) * dh);
    for (int i = 0; i < dh; ++i)
        for (int j = 0; j < dw; ++j) {
            int64_t sum = 0;
            for (auto [y, wy] : ay.taps[size_t(i)])
                for (auto [x, wx] : ax.taps[size_t(j)])
                    sum += wx * wy * values[size_t(y) * w + x];
            out[size_t(i) * dw + j] = uint8_t(scale8 ? sum / area : sum * 255 / area);
        }
    return out;
}

// The pixel values of an image as ints.
inline std::vector<int> Values(Image const& img)
{
    std::vector<int> v(size_t(img.width) * img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            v[size_t(y) * img.width + x] = img.Pixel(x, y);
    return v;
}

// The dot-gain value of every pixel, read plainly: above and below the image
// and left of it is paper; right of the line its padding bits up to the end of
// its last word, then paper.
inline std::vector<int> DotGainValues(Image const& img, CDotGainLUT const& t, uint8_t paper)
{
    const int paperBit = paper ? 1 : 0;
    const int copied = ((img.width + 31) / 32) * 32;
    auto px = [&](int x, int y) {
        if (y < 0 || y >= img.height || x < 0 || x >= copied)
            return paperBit;
        return int((img.Row1(y)[x >> 5] >> (31 - (x & 31))) & 1u);
    };
    std::vector<int> v(size_t(img.width) * img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (t.radius == 1) {
                unsigned code = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        code = (code << 1) | unsigned(px(x + dx, y + dy));
                v[size_t(y) * img.width + x] = t.table3x3[code];
            } else {
                unsigned code = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        if ((dy == -2 || dy == 2) && (dx == -2 || dx == 2))
                            continue;
                        code = (code << 1) | unsigned(px(x + dx, y + dy));
                    }
                v[size_t(y) * img.width + x] = t.table5x5[code];
            }
        }
    return v;
}

// Random tables: every index mistake shows as a wrong value.
struct RandomLUT {
    CDotGainLUT lut;
    std::vector<uint8_t> five;
    explicit RandomLUT(int radius, uint32_t seed)
    {
        std::mt19937 rng(seed);
        lut.radius = radius;
        for (auto& b : lut.table3x3)
            b = uint8_t(rng());
        for (unsigned j = 0; j < 4096; ++j) {
            const unsigned l = (((j >> 9) & 7) << 6) | (((j >> 5) & 7) << 3) | ((j >> 1) & 7);
            const unsigned r = (((j >> 8) & 7) << 6) | (((j >> 4) & 7) << 3) | (j & 7);
            lut.pair[j][0] = lut.table3x3[l];
            lut.pair[j][1] = lut.table3x3[r];
            lut.pairSum[j] = uint16_t(lut.table3x3[l] + lut.table3x3[r]);
        }
        if (radius == 2) {
            five.resize(size_t(1) << 21);
            for (auto& b : five)
                b = uint8_t(rng());
            lut.table5x5 = five.data();
        }
    }
};

struct RunOptions {
    int mode = 0;
    int dstWidth = 0, dstHeight = 0;
    int srcBand = 1 << 30; // source lines per band
    int dstBand = 1 << 30; // destination lines per band
    CDotGainLUT const* table = nullptr;
    uint8_t paper = 0;
    int forceX = 0, forceY = 0; // > 0: SetFactors with these
};

struct RunResult {
    bool ok = false;
    std::vector<uint8_t> pixels; // dstWidth x dstHeight
    int64_t bitCount = 0;
    int64_t byteSum = 0;
};

// Drives the reducer band by band as its callers do.
inline RunResult RunReducer(Image const& img, RunOptions const& o)
{
    RunResult res;
    CDownSampleData d;
    if (!d.SetParameters(o.mode, img.width, img.height, img.depth, o.dstWidth, o.dstHeight, 8))
        return res;
    if (o.forceX > 0 && !d.SetFactors(o.forceX, o.forceY))
        return res;
    d.CountBits(true);
    if (o.table != nullptr && !d.SetupDotGain(char(o.paper), img.width, 32))
        return res;
    d.CompleteSetup();
    res.pixels.assign(size_t(o.dstWidth) * o.dstHeight, 0xCD);

    const int dstStride = o.dstWidth + 3;
    std::vector<uint8_t> dstBuf(size_t(dstStride) * std::min(o.dstBand, o.dstHeight) + 8, 0xEE);
    SDownSampleBand src, dst;
    int srcY = 0, dstY = 0;
    auto loadSrc = [&]() {
        src.width = img.width;
        src.bandLines = std::min(o.srcBand, img.height - srcY);
        src.totalLines = img.height;
        src.depth = img.depth;
        src.rowBytes = img.strideBytes;
        src.data = const_cast<uint8_t*>(img.data.data()) + size_t(srcY) * img.strideBytes;
        d.ResetSrcData();
    };
    auto loadDst = [&]() {
        dst.width = o.dstWidth;
        dst.bandLines = std::min(o.dstBand, o.dstHeight - dstY);
        dst.totalLines = o.dstHeight;
        dst.depth = 8;
        dst.rowBytes = dstStride;
        dst.data = dstBuf.data();
        d.ResetDstData();
    };
    auto storeDst = [&](int lines) {
        for (int l = 0; l < lines; ++l)
            std::memcpy(&res.pixels[size_t(dstY + l) * o.dstWidth], dstBuf.data() + size_t(l) * dstStride,
                        size_t(o.dstWidth));
        dstY += lines;
    };
    loadSrc();
    loadDst();
    for (int guard = 0; guard < 10000000; ++guard) {
        d.DownSample(&src, &dst, o.table);
        if (d.ExhaustedDstData()) {
            storeDst(dst.bandLines);
            if (dstY >= o.dstHeight)
                break;
            loadDst();
        }
        if (d.ExhaustedSrcData()) {
            srcY += src.bandLines;
            if (srcY >= img.height)
                break;
            loadSrc();
        }
    }
    if (dstY < o.dstHeight && d.DstLines() > 0)
        storeDst(d.DstLines());
    res.ok = dstY == o.dstHeight;
    res.bitCount = d.BitCount();
    for (uint8_t b : res.pixels)
        res.byteSum += b;
    return res;
}

inline Image FromWords(std::vector<uint32_t> const& words, int width, int height, int extraWords = 1)
{
    Image img;
    img.width = width;
    img.height = height;
    img.depth = 1;
    const int wpr = (width + 31) / 32;
    img.strideBytes = (wpr + extraWords) * 4;
    img.data.assign(size_t(img.strideBytes) * height, 0);
    for (int y = 0; y < height; ++y)
        std::memcpy(img.data.data() + size_t(y) * img.strideBytes, &words[size_t(y) * wpr], size_t(wpr) * 4);
    return img;
}

inline Image Random8(int width, int height, uint32_t seed)
{
    Image img;
    img.width = width;
    img.height = height;
    img.depth = 8;
    img.strideBytes = width + 5;
    img.data.resize(size_t(img.strideBytes) * height);
    std::mt19937 rng(seed);
    for (auto& b : img.data)
        b = uint8_t(rng());
    return img;
}

} // namespace reftest
