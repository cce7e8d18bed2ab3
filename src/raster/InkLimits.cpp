// The two checking views painted over a rendered page.
//
// Ink limits: per pixel, bits 0-30 sum the coverages above the minimum and
// bit 31 marks a coverage from 1 up to the minimum; afterwards a sum above
// the maximum takes the maximum's colour, else a mark the minimum's.
// Limits are percentages of full coverage, percent x 255 / 100 in integers:
// a pixel exactly at a limit (one ink at 100 % against a 100 % maximum) is
// within it.
//
// Separation compare: per pixel, bits 0-7 hold the first separation and the
// bits above the sum of the others; afterwards pixels where the two differ are
// painted green (first only), blue (second only) or red (both, unequal).
#include "database/Color.h"
#include "raster/BitMap.h"
#include "raster/PageBuffer.h"
#include "raster/RenderRows.h"

#include <algorithm>

using qvrender::HoldsWords;

namespace {

int LimitOf(int percent)
{
    return int(std::clamp<int64_t>(int64_t(percent) * 255 / 100, INT32_MIN, INT32_MAX));
}

uint32_t DisplayColor(CColor const* color)
{
    if (color == nullptr)
        return 0;
    return qvrender::ComponentByte(color->fRed) << 16 | qvrender::ComponentByte(color->fGreen) << 8
        | qvrender::ComponentByte(color->fBlue);
}

// The band part's rows inside a word bitmap from destRow on.
template <class Run> void BandRuns(CBitMap* map, int destRow, int width, int lines, Run run)
{
    if (HoldsWords(map))
        qvrender::RowRuns(map->Width(), map->Height(), destRow, width, lines, run);
}

} // namespace

void CPageBuffer::AccumulateInkLimits(CBitMap* inkLimitMap, int destRow, int minInkLimit, int inkOrder)
{
    // Coverage is ink: additive pages that store light count its complement.
    bool invert = m_InvertView;
    if (m_ColorantFamily == kFamilyRGB) {
        invert = !invert;
        if (m_RasterDepth == 1 || m_InterleavingStyle == 4)
            invert = !invert;
    }
    const uint32_t flip = invert ? 255u : 0u;
    const int limit = LimitOf(minInkLimit);
    for (int s = 0; s < m_ChannelCount; ++s) {
        if (!TakesPart(s, inkOrder))
            continue;
        uint8_t const* lines = m_ColorEntries[s]->LineBuffer;
        uint32_t* words = HoldsWords(inkLimitMap) ? inkLimitMap->Words() : nullptr;
        BandRuns(inkLimitMap, destRow, m_RenderWidth, m_RenderLines, [&](size_t to, size_t from, int n) {
            uint32_t* w = words + to;
            uint8_t const* p = lines + from;
            for (int i = 0; i < n; ++i) {
                const int v = int(p[i] ^ flip);
                const uint32_t over = v > limit ? uint32_t(v) : 0u;
                const uint32_t mark = uint32_t(v >= 1 && v <= limit) << 31;
                w[i] = (w[i] + over) | mark;
            }
        });
    }
}

void CPageBuffer::ShowInkLimits(
    CBitMap* rgbMap, CBitMap* inkLimitMap, int maxInkLimit, CColor const* maxColor, CColor const* minColor)
{
    if (!HoldsWords(rgbMap) || !HoldsWords(inkLimitMap))
        return;
    const int64_t limit = LimitOf(maxInkLimit);
    const uint32_t over = DisplayColor(maxColor), under = DisplayColor(minColor);
    const size_t n = std::min(rgbMap->PixelCount(), inkLimitMap->PixelCount());
    uint32_t* rgb = rgbMap->Words();
    uint32_t const* marks = inkLimitMap->Words();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t m = marks[i];
        if (int64_t(m & 0x7FFFFFFFu) > limit)
            rgb[i] = over;
        else if (m & 0x80000000u)
            rgb[i] = under;
    }
}

void CPageBuffer::AccumulateCompare(CBitMap* compareMap, int destRow, bool firstCall, int inkOrder)
{
    bool first = firstCall;
    uint32_t* words = HoldsWords(compareMap) ? compareMap->Words() : nullptr;
    for (int s = 0; s < m_ChannelCount; ++s) {
        if (!TakesPart(s, inkOrder))
            continue;
        const int shift = first ? 0 : 8;
        first = false;
        uint8_t const* lines = m_ColorEntries[s]->LineBuffer;
        BandRuns(compareMap, destRow, m_RenderWidth, m_RenderLines, [&](size_t to, size_t from, int n) {
            uint32_t* w = words + to;
            uint8_t const* p = lines + from;
            for (int i = 0; i < n; ++i)
                w[i] += uint32_t(p[i]) << shift;
        });
    }
}

void CPageBuffer::ShowSeparationCompare(CBitMap* rgbMap, CBitMap* compareMap)
{
    if (!HoldsWords(rgbMap) || !HoldsWords(compareMap))
        return;
    const size_t n = std::min(rgbMap->PixelCount(), compareMap->PixelCount());
    uint32_t* rgb = rgbMap->Words();
    uint32_t const* marks = compareMap->Words();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = marks[i] & 0xFF, b = (marks[i] >> 8) & 0xFF;
        if (c == b)
            continue;
        if (c == 0)
            rgb[i] = (255 - b) << 16 | (255 - b) << 8 | 255;
        else if (b == 0)
            rgb[i] = (255 - c) << 16 | 255u << 8 | (255 - c);
        else {
            const uint32_t m = std::min(255 - c, 255 - b);
            rgb[i] = 255u << 16 | m << 8 | m;
        }
    }
}
