// Region rendering: a rectangle of the page, band by band, from the band
// cache through the line kernels and the reducer into a packed RGB
// accumulator (and, as asked, separation planes, conversion planes and the
// two checking views), then into display pixels.
//
// Every step that writes a bitmap goes through RowRuns (RenderRows.h), so a
// caller's bitmaps of another size (later calls of a render on page buffers of
// other sizes, or planes sized for the view while the rows are still at source
// size) are never written past their ends.
#include "database/Color.h"
#include "foundation/ByteOrder.h"
#include "foundation/Memory.h"
#include "raster/BandCacheRegistry.h"
#include "raster/BitMap.h"
#include "raster/PageBuffer.h"
#include "raster/RenderRows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

using qvrender::ComponentByte;
using qvrender::HoldsWords;
using qvrender::RowRuns;

namespace {

constexpr int64_t kRenderLowMemory = 32ll * 1024 * 1024; // below this free budget, reclaim first
constexpr int64_t kRenderStillLow = 16ll * 1024 * 1024; // and go on reclaiming while below this
constexpr int kMaxPlanes = 32;
constexpr int kPartBytes = 128 * 1024; // rows of one separation rendered at a time (see RenderArea)

bool IsStyle(int style)
{
    return style >= 1 && style <= 4;
}

// The last source pixel of output pixel `last` at a view factor, within the image's `size`.
int SourceEnd(int last, int factor, int size)
{
    return int(std::min<int64_t>(int64_t(last) * factor + factor - 1, size - 1));
}

// Applies op(words, count) to every pixel of a packed bitmap, in counts an int holds.
template <class Op> void ForAllWords(CBitMap* map, Op op)
{
    if (!HoldsWords(map))
        return;
    uint32_t* w = map->Words();
    size_t left = map->PixelCount();
    while (left > 0) {
        int n = int(std::min<size_t>(left, size_t(1) << 30));
        op(w, n);
        w += n;
        left -= size_t(n);
    }
}

// Up to kMaxAddRun separations added to the accumulator (or, with set, the
// first of them replacing it) in one pass: the usual mix of several inks
// reads and writes every accumulator word once instead of once per ink.
constexpr int kMaxAddRun = 4;

struct SAddRun {
    int count = 0;
    bool set = false;
    uint8_t const* samples[kMaxAddRun] = {};
    uint32_t const* tables[kMaxAddRun] = {};
};

template <int K, bool Set> void AddTablesOf(uint32_t* acc, SAddRun const& run, size_t from, int n)
{
    uint8_t const* s[K];
    uint32_t const* t[K];
    for (int k = 0; k < K; ++k) {
        s[k] = run.samples[k] + from;
        t[k] = run.tables[k];
    }
    for (int i = 0; i < n; ++i) {
        uint32_t v = Set ? 0u : acc[i];
        for (int k = 0; k < K; ++k)
            v += t[k][s[k][i]];
        acc[i] = v;
    }
}

template <int K> void AddTablesOf(uint32_t* acc, SAddRun const& run, size_t from, int n)
{
    if (run.set)
        AddTablesOf<K, true>(acc, run, from, n);
    else
        AddTablesOf<K, false>(acc, run, from, n);
}

void AddTables(uint32_t* acc, SAddRun const& run, size_t from, int n)
{
    switch (run.count) {
        case 1:
            AddTablesOf<1>(acc, run, from, n);
            break;
        case 2:
            AddTablesOf<2>(acc, run, from, n);
            break;
        case 3:
            AddTablesOf<3>(acc, run, from, n);
            break;
        default:
            AddTablesOf<4>(acc, run, from, n);
            break;
    }
}

} // namespace

SRenderScratch::~SRenderScratch()
{
    // The reducer may still hold a separation's accumulator on loan.
    Reducer.SetTemp(nullptr, 0);
    FreeMemory(FilterRows);
    FreeMemory(BlankRow);
}

int CPageBuffer::ViewFactor(int aspect) const
{
    const int64_t f = int64_t(m_ReductionScale) * aspect;
    return f >= 1 && f <= INT_MAX ? int(f) : 0;
}

bool CPageBuffer::TakesPart(int separation, int inkOrder) const
{
    CRIPColorEntry const* e = m_ColorEntries[separation];
    return e->Shown && (inkOrder == -1 || e->InkOrder() == inkOrder);
}

// ---- Bitmaps and paper ---------------------------------------------------------------

bool CPageBuffer::AllocateRenderBitmaps(CBitMap* rgbMap, CBitMap* conversionPlanes, int x0, int y0, int x1, int y1,
    CBitMap* separationPlanes, int planeCount, CBitMap* inkLimitMap, CBitMap* compareMap)
{
    if (x1 < x0 || y1 < y0)
        return false;
    const int planes = std::clamp(planeCount, 0, kMaxPlanes);
    int width = x1 - x0 + 1, height = y1 - y0 + 1;
    for (CBitMap* map : {inkLimitMap, compareMap})
        if (map != nullptr) {
            if (!map->Allocate(width, height, 4))
                return false;
            map->ZeroBits();
        }
    if (separationPlanes != nullptr) {
        if (!separationPlanes->Allocate(width, height, planes))
            return false;
        separationPlanes->ZeroBits();
    }
    if (m_ColorMethod != 0) {
        // The conversion runs at source resolution: the source size of the region.
        const int fx = ViewFactor(m_XAspectFactor), fy = ViewFactor(m_YAspectFactor);
        if (fx < 1 || fy < 1)
            return false;
        width = int(SourceEnd(x1, fx, m_ImageWidth) - int64_t(x0) * fx + 1);
        height = int(SourceEnd(y1, fy, m_ImageHeight) - int64_t(y0) * fy + 1);
    }
    if (conversionPlanes != nullptr && !conversionPlanes->Allocate(width, height, planes))
        return false;
    return rgbMap == nullptr || rgbMap->Allocate(width, height, 4);
}

bool CPageBuffer::BeginRender(CBitMap* rgbMap, CBitMap* conversionPlanes, int x0, int y0, int x1, int y1,
    SPaperTint* paperTint, CColor const* paperColor, CBitMap* separationPlanes, int planeCount, CBitMap* inkLimitMap,
    CBitMap* compareMap)
{
    if (!AllocateRenderBitmaps(
            rgbMap, conversionPlanes, x0, y0, x1, y1, separationPlanes, planeCount, inkLimitMap, compareMap))
        return false;
    SPaperTint tint;
    const int family = m_ColorantFamily;
    if (family != kFamilyRGB && family != kFamilyLab && family != kFamilyXYZ && paperColor != nullptr) {
        unsigned r = ComponentByte(paperColor->fRed), g = ComponentByte(paperColor->fGreen),
                 b = ComponentByte(paperColor->fBlue);
        if (m_ViewBlack)
            r = g = b = std::min({r, g, b});
        tint.red = 255 - r;
        tint.green = 255 - g;
        tint.blue = 255 - b;
        if (tint.red != 0 || tint.green != 0 || tint.blue != 0) {
            const uint32_t paper = tint.red << 20 | tint.green << 10 | tint.blue;
            ForAllWords(rgbMap, [paper](uint32_t* w, int n) { FillPixels(w, n, paper); });
        }
    }
    if (paperTint != nullptr)
        *paperTint = tint;
    return true;
}

void CPageBuffer::EndRender(CBitMap* rgbMap, SPaperTint const* paperTint)
{
    const bool additive
        = m_ColorantFamily == kFamilyRGB || m_ColorantFamily == kFamilyLab || m_ColorantFamily == kFamilyXYZ;
    const bool anything
        = paperTint != nullptr && (paperTint->red != 0 || paperTint->green != 0 || paperTint->blue != 0);
    if (anything) {
        if (additive)
            ForAllWords(rgbMap, [](uint32_t* w, int n) { MixToRGB(w, n); });
        else
            ForAllWords(rgbMap, [](uint32_t* w, int n) { MixToInvertedRGB(w, n); });
    } else if (additive) {
        if (HoldsWords(rgbMap))
            rgbMap->ZeroBits();
    } else {
        ForAllWords(rgbMap, [](uint32_t* w, int n) { FillPixels(w, n, 0x00FFFFFFu); });
    }
}

// ---- Steps on the band part's rows --------------------------------------------------------

SPaperTint CPageBuffer::MixSeparations(CBitMap* rgbMap, int destRow, SPaperTint bounds, int inkOrder)
{
    const bool equivalent = m_ColorMethod != 0 && m_ColorMethod != 1;
    const int family = m_ColorantFamily;
    const bool byComponent = family == kFamilyLab || family == kFamilyXYZ;
    const bool holds = HoldsWords(rgbMap);
    const int mapWidth = holds ? rgbMap->Width() : 0, mapHeight = holds ? rgbMap->Height() : 0;
    uint32_t* words = holds ? rgbMap->Words() : nullptr;
    auto apply = [&](auto kernel, uint8_t const* samples, uint32_t const* table) {
        RowRuns(mapWidth, mapHeight, destRow, m_RenderWidth, m_RenderLines,
            [&](size_t to, size_t from, int n) { kernel(words + to, samples + from, n, table); });
    };
    auto clampAll = [&]() {
        RowRuns(mapWidth, mapHeight, destRow, m_RenderWidth, m_RenderLines,
            [&](size_t to, size_t, int n) { ClampMix(words + to, n); });
    };
    // Copies and additions waiting to be made in one pass over the accumulator.
    SAddRun run;
    auto flush = [&]() {
        if (run.count == 0)
            return;
        RowRuns(mapWidth, mapHeight, destRow, m_RenderWidth, m_RenderLines,
            [&](size_t to, size_t from, int n) { AddTables(words + to, run, from, n); });
        run = SAddRun();
    };
    auto add = [&](uint8_t const* samples, uint32_t const* table, bool set) {
        if (run.count == kMaxAddRun)
            flush();
        if (run.count == 0)
            run.set = set;
        run.samples[run.count] = samples;
        run.tables[run.count] = table;
        ++run.count;
    };

    unsigned* bound[3] = {&bounds.red, &bounds.green, &bounds.blue};
    for (int s = 0; s < m_ChannelCount; ++s) {
        if (!TakesPart(s, inkOrder))
            continue;
        CRIPColorEntry const* e = m_ColorEntries[s];
        uint32_t const* table = equivalent ? e->EquivalentMixTable : e->InkMixTable;
        uint8_t const* rgb = equivalent ? e->EquivalentRGB : e->InkRGB;
        uint8_t const* samples = e->LineBuffer;
        unsigned amount[3];
        for (int c = 0; c < 3; ++c) {
            if (byComponent || m_ViewBlack)
                amount[c] = 255;
            else
                amount[c] = family == kFamilyRGB ? rgb[c] : 255u - rgb[c];
        }
        if (bounds.red == 0 && bounds.green == 0 && bounds.blue == 0) {
            // The first ink replaces whatever the accumulator holds.
            flush();
            add(samples, table, true);
            for (int c = 0; c < 3; ++c)
                *bound[c] = amount[c];
        } else if (e->OpaqueInk() && inkOrder == e->InkOrder()) {
            // Covers what lies beneath: the fields must hold plain 0..255 first.
            flush();
            if (bounds.red > 255 || bounds.green > 255 || bounds.blue > 255)
                clampAll();
            apply(m_ImageNegate ? BlendFromTableNegative : BlendFromTable, samples, table);
        } else if (byComponent || !m_ViewBlack) {
            bool over = false;
            for (int c = 0; c < 3; ++c) {
                *bound[c] += amount[c];
                over |= *bound[c] > 1023;
            }
            if (over) {
                flush();
                clampAll();
                for (int c = 0; c < 3; ++c)
                    *bound[c] = amount[c] + 255;
            }
            add(samples, table, false);
        } else {
            flush();
            apply(family == kFamilyRGB ? MinFromTable : MaxFromTable, samples, table);
        }
    }
    flush();
    return bounds;
}

void CPageBuffer::CopySeparations(CBitMap* planes, int destRow, int* planeIndex, int inkOrder, bool forConversion)
{
    if (planes == nullptr || planeIndex == nullptr)
        return;
    bool invert = m_InvertView;
    if (m_ColorantFamily == kFamilyRGB && (m_RasterDepth == 1 || m_InterleavingStyle == 4))
        invert = !invert;
    if (forConversion && m_ColorantFamily == kFamilyRGB)
        invert = !invert;
    // A bitmap made for fewer planes than there are separations gets as many as it holds.
    const int limit = std::min(kMaxPlanes, planes->Pixels() != nullptr ? planes->Depth() : 0);
    int index = *planeIndex;
    for (int s = 0; s < m_ChannelCount; ++s) {
        if (!TakesPart(s, inkOrder))
            continue;
        if (index >= limit)
            break;
        if (index >= 0) {
            uint8_t* plane = planes->Plane(index);
            uint8_t const* lines = m_ColorEntries[s]->LineBuffer;
            RowRuns(planes->Width(), planes->Height(), destRow, m_RenderWidth, m_RenderLines,
                [&](size_t to, size_t from, int n) {
                    if (!invert) {
                        MoveMemory(plane + to, lines + from, n);
                        return;
                    }
                    uint8_t* d = plane + to;
                    uint8_t const* p = lines + from;
                    int i = 0;
                    for (; i + 8 <= n; i += 8) {
                        uint64_t v;
                        std::memcpy(&v, p + i, 8);
                        v = ~v;
                        std::memcpy(d + i, &v, 8);
                    }
                    for (; i < n; ++i)
                        d[i] = uint8_t(~p[i]);
                });
        }
        ++index;
    }
    *planeIndex = index;
}

void CPageBuffer::ApplyToneCurves(int inkOrder)
{
    const int64_t count = int64_t(m_RenderWidth) * m_RenderLines;
    for (int s = 0; s < m_ChannelCount; ++s) {
        if (!TakesPart(s, inkOrder))
            continue;
        CRIPColorEntry* e = m_ColorEntries[s];
        uint8_t const* tone = e->ToneTable;
        uint8_t* p = e->LineBuffer;
        int64_t i = 0;
        for (; i + 8 <= count; i += 8) {
            p[i] = tone[p[i]];
            p[i + 1] = tone[p[i + 1]];
            p[i + 2] = tone[p[i + 2]];
            p[i + 3] = tone[p[i + 3]];
            p[i + 4] = tone[p[i + 4]];
            p[i + 5] = tone[p[i + 5]];
            p[i + 6] = tone[p[i + 6]];
            p[i + 7] = tone[p[i + 7]];
        }
        for (; i < count; ++i)
            p[i] = tone[p[i]];
    }
}

// ---- One band ----------------------------------------------------------------------------

bool CPageBuffer::FetchSideRows(
    int separation, int top, int bottom, int x0, int radius, int const* lineStates, bool left, bool right)
{
    const int style = m_InterleavingStyle;
    const int sepBand = style == 4 ? separation : 0;
    const int plane = style == 3 ? separation : 0;
    const int firstByte = (x0 >> 5) * 4;
    for (int position = 2 - radius; position <= 2 + radius; ++position) {
        if (position == 2)
            continue;
        if (lineStates[position] == kLineBeyondImage) {
            FillSideRow(separation, position);
        } else if (lineStates[position] == kLineInOtherBand) {
            const int line = position < 2 ? top - (2 - position) : bottom + (position - 2);
            const int other = line / m_BandHeight;
            SetBandLayout(other, sepBand);
            if (!GetBand(other, sepBand))
                return false;
            const SBandState& st = m_BandState;
            const int src = (line - other * m_BandHeight) * st.RowBytes + plane * st.BandBytes + firstByte;
            CopySideRow(separation, src, x0 & 31, left, right, position);
        }
    }
    return true;
}

bool CPageBuffer::RenderBand(int band, int top, int bottom, int x0, int x1, bool dotGain, int inkOrder)
{
    const int style = m_InterleavingStyle;
    const int t = band * m_BandHeight;
    const int bandBottom = std::min(t + m_BandHeight - 1, m_ImageHeight - 1);
    const int skip = top - t;
    const bool bits = m_RasterDepth == 1 && style != 2;

    int lineStates[5] = {kLineInBand, kLineInBand, kLineInBand, kLineInBand, kLineInBand};
    bool left = true, right = true;
    if (dotGain) {
        left = x0 > 31;
        right = x1 < ((m_ImageWidth - 1) & ~31);
        for (int k : {0, 1}) {
            int line = top - (2 - k);
            lineStates[k] = line < 0 ? kLineBeyondImage : line < t ? kLineInOtherBand : kLineInBand;
        }
        for (int k : {3, 4}) {
            int line = bottom + (k - 2);
            lineStates[k] = line > m_ImageHeight - 1 ? kLineBeyondImage
                : line > bandBottom                  ? kLineInOtherBand
                                                     : kLineInBand;
        }
    }

    if (style == 2) {
        SetBandLayout(band, 0);
        if (!GetBand(band, 0))
            return false;
        for (int c = 0; c < m_ChannelCount; ++c) {
            if (!TakesPart(c, inkOrder))
                continue;
            const int src = x0 * m_ChannelCount + skip * m_BandState.RowBytes + c;
            if (m_ChannelCount == 4)
                ExtractChannel4(c, src);
            else if (m_ChannelCount == 3)
                ExtractChannel3(c, src);
            else
                ExtractChannel(c, src);
        }
        return true;
    }

    const int firstByte = bits ? (x0 >> 5) * 4 : x0;
    const bool swapped = m_HighByteFirst == HostIsLittleEndian();
    for (int s = 0; s < m_ChannelCount; ++s) {
        if (!TakesPart(s, inkOrder))
            continue;
        const int sepBand = style == 4 ? s : 0;
        const int plane = style == 3 ? s : 0;
        CDotGainTable* table = dotGain ? DotGainTable(s) : nullptr;
        const int radius = table != nullptr ? table->WindowRadius() : 0;
        if (radius != 0 && !FetchSideRows(s, top, bottom, x0, radius, lineStates, left, right))
            return false;
        SetBandLayout(band, sepBand);
        if (!GetBand(band, sepBand))
            return false;
        const int src = skip * m_BandState.RowBytes + plane * m_BandState.BandBytes + firstByte;
        if (!bits) {
            CopyLines(s, src);
            continue;
        }
        const int a = x0 & 31;
        bool ok = true;
        if (radius == 1)
            ok = swapped ? DotGainLines3x3Swapped(s, src, a, lineStates, left, right)
                         : DotGainLines3x3(s, src, a, lineStates, left, right);
        else if (radius == 2)
            ok = swapped ? DotGainLines5x5Swapped(s, src, a, lineStates, left, right)
                         : DotGainLines5x5(s, src, a, lineStates, left, right);
        else if (swapped)
            ExpandBitsSwapped(s, src, a);
        else
            ExpandBits(s, src, a);
        if (!ok)
            return false;
    }
    return true;
}

// ---- The region ------------------------------------------------------------------------------

bool CPageBuffer::RenderArea(CBitMap* rgbMap, CBitMap* conversionPlanes, int x0, int y0, int x1, int y1,
    SPaperTint* paperTint, bool firstCall, CColor const* paperColor, int inkOrder, CBitMap* separationPlanes,
    int planeCount, int* planeIndex, CBitMap* inkLimitMap, int minInkLimit, CBitMap* compareMap)
{
    // The whole region, at the view scale, must lie in the image; nothing
    // below could fill the line buffers of an interleaving it does not know.
    const int fx = ViewFactor(m_XAspectFactor), fy = ViewFactor(m_YAspectFactor);
    if (!m_Opened || !IsStyle(m_InterleavingStyle) || (m_RasterDepth != 1 && m_RasterDepth != 8) || fx < 1 || fy < 1
        || paperTint == nullptr)
        return false;
    if (x0 < 0 || y0 < 0 || x0 > x1 || y0 > y1 || x1 >= m_ImageWidth || y1 >= m_ImageHeight)
        return false;
    if (int64_t(x1) * fx > m_ImageWidth - 1 || int64_t(y1) * fy > m_ImageHeight - 1)
        return false;

    if ((m_ModeFlags & kModeNoCaching) == 0 && GetFreeMemoryBudget() < kRenderLowMemory) {
        while (ReclaimMemory(kRenderLowMemory) && GetFreeMemoryBudget() < kRenderStillLow) { }
    }

    SPaperTint start = *paperTint;
    if (firstCall
        && !BeginRender(rgbMap, conversionPlanes, x0, y0, x1, y1, &start, paperColor, separationPlanes, planeCount,
            inkLimitMap, compareMap))
        return false;

    // Source coordinates.
    const int sx0 = x0 * fx, sy0 = y0 * fy;
    const int sx1 = SourceEnd(x1, fx, m_ImageWidth), sy1 = SourceEnd(y1, fy, m_ImageHeight);

    const bool dotGain = m_DotGainEnabled && m_RasterDepth == 1 && m_InterleavingStyle != 2;
    if (dotGain && !BuildDotGainTables(&m_DotGainSet))
        return false;
    const bool tone = m_ToneCurvesEnabled && m_RasterDepth == 8;
    if (m_InvertView != m_BuiltInvertView || m_TrapBlack != m_BuiltTrapBlack || m_TrapColor != m_BuiltTrapColor
        || m_ViewBlack != m_BuiltViewBlack || m_MixTablesStale) {
        m_BuiltInvertView = m_InvertView;
        m_BuiltTrapBlack = m_TrapBlack;
        m_BuiltTrapColor = m_TrapColor;
        m_BuiltViewBlack = m_ViewBlack;
        m_MixTablesStale = false;
        for (int s = 0; s < m_ChannelCount; ++s) {
            BuildMixTable(m_ColorEntries[s], s, true);
            BuildMixTable(m_ColorEntries[s], s, false);
        }
    }

    const int width = sx1 - sx0 + 1;
    const int64_t lineBytes = int64_t(width) * std::min(m_BandHeight, sy1 - sy0 + 1);
    if (lineBytes > INT_MAX - 64)
        return false;
    const bool reduce = fx > 1 || fy > 1;
    // Under the compare view the RGB image shows the inks of the first call only.
    const bool mix = rgbMap != nullptr && (compareMap == nullptr || firstCall);
    bool mixed = false;
    SPaperTint reached; // the running bounds
    auto keep = [&reached, &mixed](SPaperTint b) {
        mixed = true;
        reached.red = std::max(reached.red, b.red);
        reached.green = std::max(reached.green, b.green);
        reached.blue = std::max(reached.blue, b.blue);
    };
    // The steps on rows at the view scale: destRow their first bitmap row.
    auto afterReduce = [&](int destRow, bool last) {
        if (m_ColorMethod == 0 && tone)
            ApplyToneCurves(inkOrder);
        if (separationPlanes != nullptr) {
            int index = planeIndex != nullptr ? *planeIndex : 0;
            CopySeparations(separationPlanes, destRow, &index, inkOrder, false);
            if (last && planeIndex != nullptr)
                *planeIndex = index;
        }
        if (inkLimitMap != nullptr)
            AccumulateInkLimits(inkLimitMap, destRow, minInkLimit, inkOrder);
        if (compareMap != nullptr)
            AccumulateCompare(compareMap, destRow, firstCall, inkOrder);
        if (m_ColorMethod == 0 && mix)
            keep(MixSeparations(rgbMap, destRow, start, inkOrder));
    };
    // One part of a band: lines top .. bottom; last is the region's last part.
    auto renderPart = [&](int band, int top, int bottom, bool last) -> bool {
        int destRow = top - sy0;
        if (fy > 1 && m_ColorMethod == 0)
            destRow /= fy;
        m_RenderWidth = width;
        m_RenderLines = bottom - top + 1;
        // Side rows one word wider than the region's words: a region that
        // starts inside a word spans one more.
        if (!EnsureSeparationBuffers(m_RenderWidth * m_RenderLines, m_RenderWidth + 32))
            return false;
        if (!RenderBand(band, top, bottom, sx0, sx1, dotGain, inkOrder))
            return false;
        if (conversionPlanes != nullptr) {
            int index = planeIndex != nullptr ? *planeIndex : 0;
            CopySeparations(conversionPlanes, destRow, &index, inkOrder, true);
            if (last && separationPlanes == nullptr && planeIndex != nullptr)
                *planeIndex = index;
        } else if (m_ColorMethod != 0) {
            if (tone)
                ApplyToneCurves(inkOrder);
            if (mix)
                keep(MixSeparations(rgbMap, destRow, start, inkOrder));
        }
        if (reduce) {
            if (!ReduceBandRows(top, bottom, last, inkOrder))
                return false;
            if (m_ColorMethod != 0 && fy > 1)
                destRow /= fy;
        }
        afterReduce(destRow, last);
        return true;
    };
    // A reduced view of 1-bit rows is counted from the stored words.
    if (PackedRenderApplies(reduce, conversionPlanes)) {
        auto emit = [](void* context, int destRow, bool last) {
            (*static_cast<decltype(afterReduce)*>(context))(destRow, last);
            return true;
        };
        bool rendered = false;
        try {
            rendered = RenderPackedRows(sx0, sy0, sx1, sy1, dotGain, inkOrder, emit, &afterReduce);
        } catch (std::bad_alloc const&) {
            // Working memory that cannot be had fails the call, like any buffer of the render.
        }
        if (!rendered)
            return false;
        *paperTint = mixed ? reached : start;
        return true;
    }

    // With the bands cached, a band is rendered a few lines at a time, so
    // that the separations' rows are still in the processor's cache when they
    // are reduced and mixed. Parts end on whole reduced rows. Without the
    // cache every band access would decode again: whole bands then.
    int partLines = m_BandHeight;
    if ((m_ModeFlags & kModeNoCaching) == 0) {
        partLines = std::clamp(kPartBytes / width, 1, m_BandHeight);
        if (partLines >= fy)
            partLines -= partLines % fy;
    }
    const int firstBand = sy0 / m_BandHeight, lastBand = sy1 / m_BandHeight;
    for (int band = firstBand; band <= lastBand; ++band) {
        const int bandTop = std::max(sy0, band * m_BandHeight);
        const int bandBottom = std::min(sy1, band * m_BandHeight + m_BandHeight - 1);
        for (int top = bandTop, bottom = 0; top <= bandBottom; top = bottom + 1) {
            bottom = std::min(bandBottom, int(sy0 + (int64_t(top - sy0) / partLines + 1) * partLines - 1));
            if (!renderPart(band, top, bottom, band == lastBand && bottom == bandBottom))
                return false;
        }
    }
    // A call that mixed nothing leaves the accumulator, and so its bounds, as they were.
    *paperTint = mixed ? reached : start;
    return true;
}
