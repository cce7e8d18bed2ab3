// Test pages for region rendering and a slow reference renderer written
// pixel by pixel from the definitions:
//  - a separation's value at a source pixel: its 8-bit sample, its 1-bit
//    value as 0 or 255, or the dot-gain table's entry at the pixel's 3 x 3 or
//    5 x 5 window, where a window pixel is the stored bit when its word may be
//    read (the region's words; the one before only when the region starts past
//    the line's first word, the one after only when it ends before the line's
//    last word) and blank otherwise, and lines beyond the image are blank;
//  - reduction by the reduction tests' reference reducer (cells of the view
//    factors from the region's start, cut cells divided by the whole cell);
//  - tone curves, then the mix through tables built from the colours with the
//    accumulator rules (copy the first, add the others, clamp before a field
//    could pass 1023, opaque blend in its own ink order, view black min/max);
//  - display pixels: min(field, 255), subtracted from white for inks.
#pragma once

#include "../reduction/ReferenceReducer.h"
#include "database/Color.h"
#include "database/DotGain.h"
#include "database/ToneCurve.h"
#include "foundation/ByteOrder.h"
#include "raster/BitMap.h"
#include "raster/PageBuffer.h"
#include "support/TestPageBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace rendertest {

using qvtest::CTestPageBuffer;
using qvtest::STestPageHeader;

inline uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint64_t z = (uint64_t(a) << 40) ^ (uint64_t(b) << 20) ^ c ^ 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 7);
}

// Exposes the page buffer's render size for the tests that drive single steps.
class CRenderPage : public CTestPageBuffer {
public:
    using CTestPageBuffer::CTestPageBuffer;
    void SetRenderSize(int width, int lines)
    {
        m_RenderWidth = width;
        m_RenderLines = lines;
    }
};

// A page: its stored rows per channel (1-bit as host-order words, MSB the
// leftmost pixel; 8-bit as bytes; style 2 as one interleaved set) with
// garbage in every bit past the image width, cut into bands of the header's
// interleaving and byte order.
struct SPageModel {
    STestPageHeader h;
    int rowBytes = 0;
    std::vector<std::vector<uint8_t>> planes; // per channel, height x rowBytes (style 2: one, all channels)
    std::unique_ptr<CRenderPage> page;

    int Packing() const { return h.packing != 0 ? h.packing : h.depth == 1 ? 32 : 4; }

    uint32_t Word(int channel, int y, int w) const
    {
        uint32_t v;
        std::memcpy(&v, planes[size_t(channel)].data() + size_t(y) * rowBytes + size_t(w) * 4, 4);
        return v;
    }
    int Bit(int channel, int x, int y) const { return int((Word(channel, y, x >> 5) >> (31 - (x & 31))) & 1u); }
    int Byte(int channel, int x, int y) const
    {
        if (h.style == 2)
            return planes[0][size_t(y) * rowBytes + size_t(x) * h.channels + channel];
        return planes[size_t(channel)][size_t(y) * rowBytes + x];
    }
};

// Pixel content: columns of 0 %, 100 % and mixed densities, so that uniform
// words and neighbourhoods occur as well as busy ones.
inline int Density(int x, int y, int channel)
{
    static const int kDensities[] = {0, 100, 50, 10, 90, 35, 100, 0, 65};
    return kDensities[((x + 7 * channel) / 40 + (y / 24)) % 9];
}

inline SPageModel MakePage(STestPageHeader const& h, uint32_t seed)
{
    SPageModel m;
    m.h = h;
    const int packing = m.Packing();
    const int samples = h.style == 2 ? h.width * h.channels : h.width;
    m.rowBytes = h.depth == 1 && h.style != 2 ? (h.width + packing - 1) / packing * packing / 8
                                              : (samples + packing - 1) / packing * packing;
    const int planeCount = h.style == 2 ? 1 : h.channels;
    m.planes.assign(size_t(planeCount), std::vector<uint8_t>(size_t(m.rowBytes) * h.height));
    for (int c = 0; c < planeCount; ++c) {
        std::vector<uint8_t>& p = m.planes[size_t(c)];
        for (int y = 0; y < h.height; ++y) {
            uint8_t* row = p.data() + size_t(y) * m.rowBytes;
            if (h.depth == 8 || h.style == 2) {
                for (int i = 0; i < m.rowBytes; ++i)
                    row[i] = uint8_t(Hash(seed + c, uint32_t(i), uint32_t(y)));
                continue;
            }
            for (int w = 0; w < m.rowBytes / 4; ++w) {
                uint32_t v = 0;
                for (int b = 0; b < 32; ++b) {
                    int x = w * 32 + b;
                    int on = x < h.width ? int(Hash(seed + c, uint32_t(x), uint32_t(y)) % 100) < Density(x, y, c)
                                         : int(Hash(seed ^ 77u, uint32_t(x), uint32_t(y)) & 1); // garbage
                    v |= uint32_t(on) << (31 - b);
                }
                std::memcpy(row + size_t(w) * 4, &v, 4);
            }
        }
    }
    // Bands in the header's layout and byte order.
    const int bands = (h.height + h.bandHeight - 1) / h.bandHeight;
    const bool swap = h.depth == 1 && h.style != 2 && h.highByteFirst == HostIsLittleEndian();
    auto stored = [&](int c, int y0, int lines) {
        std::vector<uint8_t> out(m.planes[size_t(c)].begin() + ptrdiff_t(size_t(y0) * m.rowBytes),
            m.planes[size_t(c)].begin() + ptrdiff_t(size_t(y0 + lines) * m.rowBytes));
        if (swap)
            for (size_t i = 0; i + 4 <= out.size(); i += 4)
                std::reverse(out.begin() + ptrdiff_t(i), out.begin() + ptrdiff_t(i + 4));
        return out;
    };
    m.page = std::make_unique<CRenderPage>(h);
    for (int b = 0; b < bands; ++b) {
        const int y0 = b * h.bandHeight, lines = std::min(h.bandHeight, h.height - y0);
        if (h.style == 4) {
            for (int c = 0; c < h.channels; ++c)
                m.page->SetRawBand(b + c * bands, stored(c, y0, lines));
        } else if (h.style == 3) {
            std::vector<uint8_t> all;
            for (int c = 0; c < h.channels; ++c) {
                std::vector<uint8_t> one = stored(c, y0, lines);
                all.insert(all.end(), one.begin(), one.end());
            }
            m.page->SetRawBand(b, all);
        } else {
            m.page->SetRawBand(b, stored(0, y0, lines));
        }
    }
    return m;
}

// Random dot-gain tables in place of the page's (shared) table: every index
// mistake shows as a wrong value, which the symmetric tables of the spot
// model would hide. Dot gain stays on with the set the tables were built for.
inline void RandomDotGain(CRenderPage& page, int radius, uint32_t seed)
{
    CDotGainSet set;
    set.GetColor(0).SetEnableColor(true);
    set.GetColor(0).SetLaserDot(0.5f);
    page.SetDotGain(true, &set);
    CDotGainSet built = set;
    ASSERT_TRUE(page.BuildDotGainTables(&built));
    CDotGainTable* t = page.DotGainTable(0);
    ASSERT_NE(t, nullptr);
    std::mt19937 rng(seed);
    for (auto& b : t->table3x3)
        b = uint8_t(rng());
    for (unsigned j = 0; j < 4096; ++j) {
        const unsigned l = (((j >> 9) & 7) << 6) | (((j >> 5) & 7) << 3) | ((j >> 1) & 7);
        const unsigned r = (((j >> 8) & 7) << 6) | (((j >> 4) & 7) << 3) | (j & 7);
        t->pair[j][0] = t->table3x3[l];
        t->pair[j][1] = t->table3x3[r];
        t->pairSum[j] = uint16_t(t->table3x3[l] + t->table3x3[r]);
    }
    t->radius = radius;
    if (radius == 2) {
        ASSERT_TRUE(t->AllocateTable5());
        for (size_t i = 0; i < (size_t(1) << 21); ++i)
            t->table5x5[i] = uint8_t(rng());
    }
}

// Random tone tables: tone curves on for an 8-bit page.
inline void RandomTone(CRenderPage& page, uint32_t seed)
{
    CToneCurveSet set;
    page.SetToneCurves(true, &set);
    std::mt19937 rng(seed);
    for (int s = 0; s < page.ChannelCount(); ++s)
        for (auto& b : page.ColorEntry(s)->ToneTable)
            b = uint8_t(rng());
}

// What a render is asked for.
struct SView {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // output pixels
    int scale = 1;
    bool aspect = false;
    int method = 0;
};

// The separation's value at source pixel (x, y) of a region whose source
// columns are sx0 .. sx1.
inline int SourceValue(SPageModel const& m, int s, int x, int y, int sx0, int sx1, CDotGainLUT const* table)
{
    STestPageHeader const& h = m.h;
    if (h.depth == 8 || h.style == 2)
        return m.Byte(s, x, y);
    if (table == nullptr)
        return m.Bit(s, x, y) * 255;
    const int first = sx0 >> 5, last = sx1 >> 5;
    const bool left = sx0 > 31, right = sx1 < ((h.width - 1) & ~31);
    auto pixel = [&](int xx, int yy) {
        if (yy < 0 || yy >= h.height)
            return 0;
        const int w = xx < 0 ? -1 : xx >> 5;
        const bool readable = (w >= first && w <= last) || (left && w == first - 1) || (right && w == last + 1);
        return readable ? m.Bit(s, xx, yy) : 0;
    };
    unsigned code = 0;
    if (table->radius == 1) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                code = (code << 1) | unsigned(pixel(x + dx, y + dy));
        return table->table3x3[code];
    }
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (!((dy == -2 || dy == 2) && (dx == -2 || dx == 2)))
                code = (code << 1) | unsigned(pixel(x + dx, y + dy));
    return table->table5x5[code];
}

struct SRegion {
    int sx0, sy0, sx1, sy1, fx, fy;
};

inline SRegion SourceRegion(CPageBuffer const& page, SView const& v)
{
    SRegion r;
    r.fx = page.ReductionScale() * page.XAspectFactor();
    r.fy = page.ReductionScale() * page.YAspectFactor();
    r.sx0 = v.x0 * r.fx;
    r.sy0 = v.y0 * r.fy;
    r.sx1 = std::min(v.x1 * r.fx + r.fx - 1, page.ImageWidth(false) - 1);
    r.sy1 = std::min(v.y1 * r.fy + r.fy - 1, page.ImageHeight(false) - 1);
    return r;
}

// The separation's rendered rows (values, reduced when the view is, toned as
// the page says), outW x outH.
inline std::vector<int> Rendered(SPageModel const& m, int s, SView const& v, bool reduce, int* outW, int* outH)
{
    CRenderPage& page = *m.page;
    const SRegion r = SourceRegion(page, v);
    const int w = r.sx1 - r.sx0 + 1, hgt = r.sy1 - r.sy0 + 1;
    CDotGainLUT const* table
        = page.DotGainEnabled() && m.h.depth == 1 && m.h.style != 2 ? page.DotGainTable(s) : nullptr;
    const bool tone = page.ToneCurvesEnabled() && m.h.depth == 8;
    std::vector<int> values(size_t(w) * hgt);
    for (int y = 0; y < hgt; ++y)
        for (int x = 0; x < w; ++x)
            values[size_t(y) * w + x] = SourceValue(m, s, r.sx0 + x, r.sy0 + y, r.sx0, r.sx1, table);
    uint8_t const* toneTable = page.ColorEntry(s)->ToneTable;
    const bool toneFirst = v.method != 0;
    if (tone && toneFirst)
        for (int& x : values)
            x = toneTable[x];
    if (!reduce || (r.fx == 1 && r.fy == 1)) {
        if (tone && !toneFirst && reduce)
            for (int& x : values)
                x = toneTable[x];
        *outW = w;
        *outH = hgt;
        return values;
    }
    const int dw = (w + r.fx - 1) / r.fx, dh = (hgt + r.fy - 1) / r.fy;
    const int k = r.fx;
    const bool equal = r.fx == r.fy && (k == 2 || k == 3 || k == 4 || k == 5 || k == 7 || k == 8 || k == 16 || k == 32);
    std::vector<uint8_t> reduced = equal ? reftest::ReferenceEqual(values, w, hgt, k, true)
                                         : reftest::ReferenceAxes(values, w, hgt, dw, dh, r.fx, r.fy, true);
    std::vector<int> out(reduced.begin(), reduced.end());
    if (tone && !toneFirst)
        for (int& x : out)
            x = toneTable[x];
    *outW = dw;
    *outH = dh;
    return out;
}

// A mixing table entry: the colour's contribution at sample value v.
inline std::array<int, 3> MixValue(CPageBuffer const& page, int s, int v, bool equivalent)
{
    CRIPColorEntry const* e = page.ColorEntry(s);
    const int family = page.ColorantFamily();
    int c = v;
    if (family == kFamilyRGB && (page.RasterDepth() == 1 || page.InterleavingStyle() == 4))
        c = 255 - c;
    if (page.InvertView())
        c = 255 - c;
    if (e->Invert)
        c = 255 - c;
    uint8_t const* rgb = equivalent ? e->EquivalentRGB : e->InkRGB;
    if (family == kFamilyLab || family == kFamilyXYZ)
        return {s == 0 ? c : 0, s == 1 ? c : 0, s == 2 ? c : 0};
    if (page.ViewBlack())
        return {c, c, c};
    if (family == kFamilyRGB)
        return {c * rgb[0] / 255, c * rgb[1] / 255, c * rgb[2] / 255};
    return {(255 - rgb[0]) * c / 255, (255 - rgb[1]) * c / 255, (255 - rgb[2]) * c / 255};
}

// The accumulator of a render in progress, field by field, and its bounds.
struct SMix {
    int w = 0, h = 0;
    std::vector<std::array<int, 3>> fields;
    std::array<unsigned, 3> bounds{};
};

inline bool Additive(int family)
{
    return family == kFamilyRGB || family == kFamilyLab || family == kFamilyXYZ;
}

// The paper laid down by the first call of a render.
inline SMix Paper(CPageBuffer const& page, int w, int h, CColor const& paper)
{
    SMix mix;
    mix.w = w;
    mix.h = h;
    mix.fields.assign(size_t(w) * h, {0, 0, 0});
    if (Additive(page.ColorantFamily()))
        return mix;
    int c[3] = {int(0.5 + paper.fRed * 255.0), int(0.5 + paper.fGreen * 255.0), int(0.5 + paper.fBlue * 255.0)};
    if (page.ViewBlack())
        c[0] = c[1] = c[2] = std::min({c[0], c[1], c[2]});
    for (int k = 0; k < 3; ++k)
        mix.bounds[size_t(k)] = unsigned(255 - c[k]);
    for (auto& f : mix.fields)
        f = {255 - c[0], 255 - c[1], 255 - c[2]};
    return mix;
}

// Mixes the separations of one call (ink order inkOrder, -1 all) over the
// accumulator, each sample from rows (w x h per separation).
inline void MixCall(CPageBuffer const& page, SMix& mix, std::vector<std::vector<int>> const& rows, int inkOrder)
{
    const int family = page.ColorantFamily();
    const bool byComponent = family == kFamilyLab || family == kFamilyXYZ;
    const bool equivalent = page.ColorMethod() != 0 && page.ColorMethod() != 1;
    std::array<unsigned, 3> b = mix.bounds;
    for (int s = 0; s < page.ChannelCount(); ++s) {
        CRIPColorEntry const* e = page.ColorEntry(s);
        if (!e->Shown || (inkOrder != -1 && e->InkOrder() != inkOrder))
            continue;
        uint8_t const* rgb = equivalent ? e->EquivalentRGB : e->InkRGB;
        std::array<unsigned, 3> amount;
        for (int k = 0; k < 3; ++k)
            amount[size_t(k)] = byComponent || page.ViewBlack() ? 255u : family == kFamilyRGB ? rgb[k] : 255u - rgb[k];
        auto clampAll = [&] {
            for (auto& f : mix.fields)
                for (int& x : f)
                    x = std::min(x, 255);
        };
        std::vector<int> const& samples = rows[size_t(s)];
        if (b[0] == 0 && b[1] == 0 && b[2] == 0) {
            for (size_t i = 0; i < mix.fields.size(); ++i)
                mix.fields[i] = MixValue(page, s, samples[i], equivalent);
            b = amount;
        } else if (e->OpaqueInk() && inkOrder == e->InkOrder()) {
            if (b[0] > 255 || b[1] > 255 || b[2] > 255)
                clampAll();
            for (size_t i = 0; i < mix.fields.size(); ++i) {
                int v = samples[i];
                int cover = page.ImageNegate() ? 255 - v : v;
                auto t = MixValue(page, s, v, equivalent);
                for (int k = 0; k < 3; ++k) {
                    int d = mix.fields[i][size_t(k)] & 255;
                    mix.fields[i][size_t(k)] = (cover * t[size_t(k)] + (255 - cover) * d) / 255;
                }
            }
        } else if (byComponent || !page.ViewBlack()) {
            bool over = false;
            for (int k = 0; k < 3; ++k) {
                b[size_t(k)] += amount[size_t(k)];
                over |= b[size_t(k)] > 1023;
            }
            if (over) {
                clampAll();
                for (int k = 0; k < 3; ++k)
                    b[size_t(k)] = amount[size_t(k)] + 255;
            }
            for (size_t i = 0; i < mix.fields.size(); ++i) {
                auto t = MixValue(page, s, samples[i], equivalent);
                for (int k = 0; k < 3; ++k)
                    mix.fields[i][size_t(k)] += t[size_t(k)];
            }
        } else {
            for (size_t i = 0; i < mix.fields.size(); ++i) {
                auto t = MixValue(page, s, samples[i], equivalent);
                for (int k = 0; k < 3; ++k) {
                    int a = mix.fields[i][size_t(k)] & 255;
                    mix.fields[i][size_t(k)]
                        = family == kFamilyRGB ? std::min(a, t[size_t(k)]) : std::max(a, t[size_t(k)]);
                }
            }
        }
    }
    mix.bounds = b;
}

// Display pixels 0x00RRGGBB of a finished accumulator.
inline std::vector<uint32_t> Display(CPageBuffer const& page, SMix const& mix)
{
    const bool additive = Additive(page.ColorantFamily());
    std::vector<uint32_t> out(mix.fields.size());
    const bool any = mix.bounds[0] != 0 || mix.bounds[1] != 0 || mix.bounds[2] != 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (!any) {
            out[i] = additive ? 0u : 0x00FFFFFFu;
            continue;
        }
        uint32_t p = 0;
        for (int k = 0; k < 3; ++k) {
            int v = std::min(mix.fields[i][size_t(k)], 255);
            p = p << 8 | uint32_t(additive ? v : 255 - v);
        }
        out[i] = p;
    }
    return out;
}

// Every separation's rendered rows as the mix sees them.
inline std::vector<std::vector<int>> AllRows(SPageModel const& m, SView const& v, bool reduce, int* w, int* h)
{
    std::vector<std::vector<int>> rows(size_t(m.h.channels));
    for (int s = 0; s < m.h.channels; ++s)
        if (m.page->ColorEntry(s)->Shown)
            rows[size_t(s)] = Rendered(m, s, v, reduce, w, h);
    return rows;
}

inline CColor White()
{
    CColor c;
    c.SetRGB(1.0f, 1.0f, 1.0f);
    return c;
}

} // namespace rendertest
