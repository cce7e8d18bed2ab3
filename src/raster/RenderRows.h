// Small helpers shared by the steps of region rendering that write bitmaps.
#pragma once

#include "raster/BitMap.h"

#include <algorithm>
#include <cstddef>

namespace qvrender {

// A packed bitmap (one 32-bit word per pixel) with a block to write into.
inline bool HoldsWords(CBitMap const* map)
{
    return map != nullptr && map->Pixels() != nullptr && map->Depth() == 4;
}

// A colour component (0..1) as a byte: 0.5 + c x 255 truncated, kept within 0..255.
inline unsigned ComponentByte(float c)
{
    double v = 0.5 + double(c) * 255.0;
    if (!(v > 0.0))
        return 0;
    return v >= 255.0 ? 255u : unsigned(v);
}

// Calls run(bitmap pixel index, line-buffer index, count) for the parts of a
// band part's rows (renderLines rows of renderWidth) that fall inside a
// bitmap of mapWidth x mapHeight pixels from row destRow on: one run when the
// widths agree, else row by row, clipped. Nothing is ever written past the
// bitmap, whatever size the caller's bitmap has.
template <class Run> void RowRuns(int mapWidth, int mapHeight, int destRow, int renderWidth, int renderLines, Run run)
{
    if (destRow < 0 || mapWidth <= 0 || renderWidth <= 0 || destRow >= mapHeight)
        return;
    const int rows = std::min(renderLines, mapHeight - destRow);
    if (rows <= 0)
        return;
    if (renderWidth == mapWidth) {
        run(size_t(destRow) * size_t(mapWidth), size_t(0), rows * renderWidth); // a line buffer's size: fits
        return;
    }
    const int n = std::min(renderWidth, mapWidth);
    for (int r = 0; r < rows; ++r)
        run((size_t(destRow) + size_t(r)) * size_t(mapWidth), size_t(r) * size_t(renderWidth), n);
}

} // namespace qvrender
