// CRoamManager: the shown image composed into tiles of 256 x 256 level
// pixels, the tile cache around the visible area, the navigator's overview,
// printing levels and the tile sampling helpers.
//
// A tile is rendered in page orientation from the page cell under the shown
// cell and then turned (raster/Orientation.h) into place. The grid of each
// copy (the cylinder seam shows the page twice) is aligned with the page's
// own origin, so a partial page tile stays one tile whichever way the page
// is turned: in a mirrored view it is the first shown column.
#include "viewmodel/RoamManager.h"

#include "foundation/Memory.h"
#include "inputs/cache/DownSampleManager.h"
#include "raster/BitMap.h"
#include "raster/Orientation.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Limits how many tiles one GetAreaTiles call hands out; a larger area is fetched over several
// calls through the done counter. The caller's arrays need one entry more than the limit in force,
// for the closing null pointer: 122 here, 33 while printing.
constexpr int kMaxTilesPerCall = 121;
constexpr int kMaxTilesPrinting = 32;
constexpr int64_t kMiB = 1048576;

// Codes whose shown x (y) runs against the page's: their partial tile comes first.
bool FlipsShownX(int code) { return code >= 1 && code <= 4; }
bool FlipsShownY(int code) { return code >= 3 && code <= 6; }

// Rounds up, so a partial tile counts as one: 600 pixels give (600 + 255) / 256 = 3 tiles. Zero
// and negative sizes give 0.
int CeilTiles(int size) { return (std::max(size, 0) + kTileSize - 1) / kTileSize; }

} // namespace

// The two sizes differ in the fourth argument alone, and TileOfPoint takes whatever lies past the
// first size as the repeated page. The tile counts are held at one or more, so that the remainders
// taken by them in OrientTile and RenderTile cannot divide by zero for an empty image.
CRoamManager::STileGeometry CRoamManager::TileGeometry()
{
    STileGeometry g;
    GetImageSize(&g.W, &g.H, false, false, true);
    GetImageSize(&g.W2, &g.H2, false, true, true);
    g.N = std::max(CeilTiles(g.W), 1);
    g.M = std::max(CeilTiles(g.H), 1);
    return g;
}

CBitMap* CRoamManager::NewTileBitMap(bool planar) { return new (std::nothrow) CBitMap(planar); }

// The range is inclusive at both ends. It means something only while m_TileRangeValid is set,
// which is not checked here.
void CRoamManager::GetKeptRange(int* firstColumn, int* firstRow, int* lastColumn, int* lastRow) const
{
    *firstColumn = m_KeptFirstColumn;
    *firstRow = m_KeptFirstRow;
    *lastColumn = m_KeptLastColumn;
    *lastRow = m_KeptLastRow;
}

// Turns a shown point, without enlargement, into a tile cell. Points outside are first clamped to
// the shown size, so a point left of the image lands in the first column. This must stay the
// inverse of the origins that OrientTile sets, or callers would get tiles that do not cover their
// point.
void CRoamManager::TileOfPoint(int x, int y, int* column, int* row)
{
    STileGeometry const g = TileGeometry();
    x = std::clamp(x, 0, std::max(g.W2 - 1, 0));
    y = std::clamp(y, 0, std::max(g.H2 - 1, 0));
    int blockX = 0, blockY = 0;
    // The second copy starts a tile grid of its own, so its columns count on from the rounded-up
    // number of the first. With a width of 600, x = 600 becomes x = 0 in column 3.
    if (x >= g.W && g.W > 0) {
        blockX = CeilTiles(g.W);
        x -= g.W;
    }
    if (y >= g.H && g.H > 0) {
        blockY = CeilTiles(g.H);
        y -= g.H;
    }
    // In a mirrored view the partial tile is the first one, so the point is shifted by what that
    // tile lacks. With a width of 600 the partial tile has 88 pixels and the shift is 168: x = 87
    // gives 255, column 0, and x = 88 gives 256, column 1.
    if (FlipsShownX(m_Orientation) && g.W % kTileSize != 0)
        x += kTileSize - g.W % kTileSize;
    if (FlipsShownY(m_Orientation) && g.H % kTileSize != 0)
        y += kTileSize - g.H % kTileSize;
    *column = x / kTileSize + blockX;
    *row = y / kTileSize + blockY;
}

// Turns a page-oriented tile and places it in the view. Call it once per rendering, since a second
// call would turn the pixels again. A null tile is allowed, which lets RenderTile pass its
// optional data tile unchecked.
void CRoamManager::OrientTile(CBitMap* tile, int column, int row)
{
    if (tile == nullptr)
        return;
    STileGeometry const g = TileGeometry();
    int const a = column % g.N, b = row % g.M;
    // The turn has to come before the origin is worked out, because a quarter turn swaps the width
    // and height used below.
    OrientBitMap(*tile, m_Orientation);
    // A mirrored axis is measured from the far end, where the full tiles are. With a width of 600
    // and three columns, column 0 has 88 pixels and starts at 600 - 512 - 88 = 0, column 1 at 600
    // - 256 - 256 = 88 and column 2 at 344.
    int x = FlipsShownX(m_Orientation) ? g.W - kTileSize * (g.N - 1 - a) - tile->Width() : kTileSize * a;
    int y = FlipsShownY(m_Orientation) ? g.H - kTileSize * (g.M - 1 - b) - tile->Height() : kTileSize * b;
    if (column >= g.N)
        x += g.W;
    if (row >= g.M)
        y += g.H;
    // Only the origin is scaled; the bitmap keeps its level pixels. TileSpan and the samplers
    // divide the origin by the same factor to get back.
    if (m_EnlargementFactor > 1) {
        x *= m_EnlargementFactor;
        y *= m_EnlargementFactor;
    }
    tile->SetOrigin(x, y);
}

bool CRoamManager::SlotHasInkOrder(int slot, int inkOrder) const
{
    if (slot < 0 || slot >= SlotCount())
        return false;
    CPageBuffer const* b = m_Rendered[size_t(slot)];
    for (int n = 0; n < b->ChannelCount(); ++n)
        if (b->SeparationShown(n) && b->InkOrder(n) == inkOrder)
            return true;
    return false;
}

// Decides whether a slot may be drawn now. A slot that is still building the current level is held
// back, while an idle manager passes whatever its level status. The last zoom level is exempt from
// this check. With opaque inks the slot must also show a separation of the asked ink order.
bool CRoamManager::SlotReady(int slot, int inkOrder, bool checkLevel) const
{
    if (slot < 0 || slot >= SlotCount())
        return false;
    if (checkLevel && CachedLevel(m_CurrentLevel) && m_CurrentLevel != ZoomLevelCount() - 1) {
        CDownSampleManager* m = m_Managers[size_t(slot)];
        if (m == nullptr)
            return false;
        if (m->DownSampleStatus() != kDownSampleIdle
            && m->LevelStatus(m_CurrentLevel - m_ZoomInLevels) != kLevelComplete)
            return false;
    }
    if (!SlotHasShownSeparation(slot))
        return false;
    return !m_OpaqueInks || SlotHasInkOrder(slot, inkOrder);
}

// Sorts the corners and clips them to the shown image, both ends inclusive. The test for a miss
// comes before the clamping, as a rectangle wholly outside would otherwise shrink to a line on the
// edge and count as a hit. On false the corners may have been swapped but are not clipped.
bool CRoamManager::ClipRect(int* x0, int* y0, int* x1, int* y1)
{
    int W = 0, H = 0;
    GetImageSize(&W, &H, true, true, true);
    if (*x0 > *x1)
        std::swap(*x0, *x1);
    if (*y0 > *y1)
        std::swap(*y0, *y1);
    if (*x1 < 0 || *y1 < 0 || *x0 >= W || *y0 >= H)
        return false;
    *x0 = std::clamp(*x0, 0, W - 1);
    *x1 = std::clamp(*x1, 0, W - 1);
    *y0 = std::clamp(*y0, 0, H - 1);
    *y1 = std::clamp(*y1, 0, H - 1);
    return true;
}

// ---- Rendering ------------------------------------------------------------------------------

bool CRoamManager::RenderSide(CBitMap* target, bool side, int const* rect, CBitMap* spectral, CBitMap* dataTile,
                              CBitMap* inkLimit, CBitMap* compare, CColor const* paper, bool* rendered,
                              CPageBuffer** firstBuffer, int* planeIndex, void* tintPointer)
{
    SPaperTint* tint = static_cast<SPaperTint*>(tintPointer);
    int const layers = m_OpaqueInks ? std::max(m_ShownInkCount, 0) : 1;
    // With opaque inks the whole set of slots is walked once per ink order, so the inks are laid
    // down in order across all buffers, and a buffer holding several inks is drawn several times.
    // Otherwise a single pass with order -1 draws each ready slot once.
    for (int layer = 0; layer < layers; ++layer) {
        int const order = m_OpaqueInks ? layer : -1;
        for (int i = 0; i < SlotCount(); ++i) {
            if (!SlotReady(i, order, true))
                continue;
            // The side matters in duplex only; in a simplex view all ready slots are drawn,
            // whatever their side.
            if (m_Duplex && (m_SlotSides[size_t(i)] != 0) != side)
                continue;
            CPageBuffer* b = m_Rendered[size_t(i)];
            // The flag !*rendered is true for the first buffer drawn and false for those that add
            // to it. That first buffer is also remembered, because the caller finishes the picture
            // through it. If no slot is ready the result is still true with *rendered left false,
            // which tells "not yet" from a failure.
            if (!b->RenderArea(target, spectral, rect[0], rect[1], rect[2], rect[3], tint, !*rendered, paper, order,
                               dataTile, m_ShownInkCount, planeIndex, inkLimit, m_InkLimitMin, compare))
                return false;
            if (!*rendered)
                *firstBuffer = b;
            *rendered = true;
        }
    }
    return true;
}

bool CRoamManager::ComposeBackSide(CBitMap* tile, CBitMap* back, CPageBuffer const* backBuffer)
{
    // The back was read from a mirrored rectangle, so its pixels are mirrored here to lie under
    // the matching front pixels. Both bitmaps are still in page orientation; RenderTile turns the
    // composed tile afterwards.
    if (m_DuplexFlip == 1)
        back->FlipHorizontal();
    else if (m_DuplexFlip == 5)
        back->FlipVertical();
    // A back of another size (a failed turn) cannot be laid under the front.
    if (back->Width() != tile->Width() || back->Height() != tile->Height() || back->Depth() != 4
        || tile->Depth() != 4)
        return false;
    int const n = int(tile->PixelCount());
    // The back buffer's colorant family picks the arithmetic for both the fading and the laying
    // under, so the two steps must use the same choice.
    bool const additive = backBuffer->ColorantFamily() == kFamilyRGB;
    if (m_DuplexOpacity != 1.0f) {
        if (additive)
            CPageBuffer::ScaleInk(back->Words(), n, m_DuplexOpacity);
        else
            CPageBuffer::ScaleInkInverted(back->Words(), n, m_DuplexOpacity);
    }
    int* front = reinterpret_cast<int*>(tile->Words());
    if (additive)
        CPageBuffer::SubtractInk(front, back->Words(), n);
    else
        CPageBuffer::SubtractInkInverted(front, back->Words(), n);
    return true;
}

// Draws one cell, or with whole set the entire level as a single picture. On false, *pending tells
// the reasons apart: 1 means there is no size or no slot to draw yet and a later try may work, 0
// means a failure. After a false result the bitmaps may be partly drawn and must not be shown.
bool CRoamManager::RenderTile(CBitMap* tile, int column, int row, CBitMap* dataTile, char* pending, bool whole)
{
    char ignored = 0;
    if (pending == nullptr)
        pending = &ignored;
    *pending = 0;
    if (tile == nullptr)
        return false;
    ++m_TilesRendered;

    // 1. The page rectangle of the cell (level pixels, page orientation).
    STileGeometry const g = TileGeometry();
    int const code = m_Orientation;
    // Codes 2, 3, 6 and 7 have bit 1 set and swap the axes, so the page's width is the shown
    // height. Everything up to step 10 works in page orientation.
    bool const turned = (code & 2) != 0;
    int const pageW = turned ? g.H : g.W, pageH = turned ? g.W : g.H;
    if (pageW <= 0 || pageH <= 0) {
        *pending = 1;
        return false;
    }
    int rect[4] = {0, 0, pageW - 1, pageH - 1};
    if (!whole) {
        // Finds the page cell under the shown one; the remainders make both copies at a seam use
        // the same page cell. Example with code 2, shown 600 x 300, so three columns, two rows and
        // a page of 300 x 600: column 0, row 1 gives pc = 1, pr = 3 - 0 - 1 = 2, hence the
        // rectangle 256, 512 to 299, 599, a corner tile of 44 x 88.
        int const N = g.N, M = g.M, a = column % N, b = row % M;
        int pc = a, pr = b;
        switch (code) {
            case 1: pc = N - a - 1, pr = b; break;
            case 2: pc = b, pr = N - a - 1; break;
            case 3: pc = M - b - 1, pr = N - a - 1; break;
            case 4: pc = N - a - 1, pr = M - b - 1; break;
            case 5: pc = a, pr = M - b - 1; break;
            case 6: pc = M - b - 1, pr = a; break;
            case 7: pc = b, pr = a; break;
            default: break;
        }
        rect[0] = pc * kTileSize;
        rect[1] = pr * kTileSize;
        rect[2] = std::min(rect[0] + kTileSize - 1, pageW - 1);
        rect[3] = std::min(rect[1] + kTileSize - 1, pageH - 1);
        if (rect[0] > rect[2] || rect[1] > rect[3])
            return false;
    }
    // So far the rectangle counted from the selection's corner; the buffers count from the page's.
    if (m_SelectionView) {
        rect[0] += m_SelLeft;
        rect[2] += m_SelLeft;
        rect[1] += m_SelTop;
        rect[3] += m_SelTop;
    }
    // 2. The back side's rectangle: the front's, mirrored across the whole page.
    int backRect[4] = {rect[0], rect[1], rect[2], rect[3]};
    if (m_Duplex) {
        // The mirroring needs the size of the full page, not of the selection, which is why the
        // last argument is false here. The right end becomes the left one, so the rectangle stays
        // in order: on a page 1000 wide, 0 to 255 becomes 744 to 999.
        int fullW = 0, fullH = 0;
        GetImageSize(&fullW, &fullH, false, false, false);
        if (turned)
            std::swap(fullW, fullH);
        if (m_DuplexFlip == 1) {
            backRect[0] = fullW - 1 - rect[2];
            backRect[2] = fullW - 1 - rect[0];
        } else if (m_DuplexFlip == 5) {
            backRect[1] = fullH - 1 - rect[3];
            backRect[3] = fullH - 1 - rect[1];
        }
    }

    // 3. Scratch bitmaps, kept between tiles.
    auto scratch = [](std::unique_ptr<CBitMap>& s, bool planar) -> CBitMap* {
        if (!s)
            s.reset(new (std::nothrow) CBitMap(planar));
        return s.get();
    };
    // These flags decide who applies the colour method. At a direct level, or when the view began
    // without a method, the page buffers' result is converted in step 4. At other levels the
    // composite drawn in step 5 supplies the managed colours.
    bool const direct = DirectLevel(m_CurrentLevel);
    int const method = m_ColorMethod;
    // The page buffers draw the method at direct levels, and at reduced ones
    // too when the view makes no composites (it started without a method).
    bool const methodLevel = direct || m_InitialColorMethod == 0;
    // A spectral method the converters cannot serve (see
    // SpectralMethodInEffect) shows the page buffers' own mixing; the
    // composite of a reduced level is in the converters' method.
    bool const converters = method == m_ConverterMethod;
    bool const spectral = methodLevel && method >= 3 && method <= 5 && SpectralMethodInEffect();
    bool const monitor = (method == 4 || method == 5) && converters;
    CBitMap* spectralMap = spectral ? scratch(m_SpectralScratch, true) : nullptr;
    CBitMap* inkLimitMap = m_InkLimits ? scratch(m_InkLimitScratch, false) : nullptr;
    CBitMap* compareMap = m_CompareSeparations ? scratch(m_CompareScratch, false) : nullptr;
    CBitMap* backMap = m_Duplex ? scratch(m_BackScratch, false) : nullptr;
    if ((spectral && spectralMap == nullptr) || (m_InkLimits && inkLimitMap == nullptr)
        || (m_CompareSeparations && compareMap == nullptr) || (m_Duplex && backMap == nullptr))
        return false;
    CColor const* paper = method >= 2 && methodLevel ? &m_EffectivePaper : &m_PaperColor;
    CColor const* gamut = m_GamutCheck ? &m_InkLimitMaxColor : nullptr;

    // 4. The front (or only) side.
    bool front = false;
    CPageBuffer* firstBuffer = nullptr;
    SPaperTint tint;
    int planeIndex = 0;
    // When a composite exists, the separations need drawing only for what it cannot give: ink
    // data, duplex sides, ink limits or the comparison. Outside duplex, step 5 then draws the
    // composite into the same tile, and the side results in the other bitmaps stay.
    if (dataTile != nullptr || m_CompositeLevel == nullptr || m_Duplex || m_InkLimits || m_CompareSeparations) {
        if (!RenderSide(tile, m_BackSideOnTop, rect, spectralMap, dataTile, inkLimitMap, compareMap, paper, &front,
                        &firstBuffer, &planeIndex, &tint))
            return false;
        if (front) {
            // In spectral mode the inks were collected in the spectral bitmap, and ConvertBitMap
            // makes the picture from it, so EndRender is left out. The order below matters:
            // conversion first, then reduction from source size, then the monitor transform on the
            // final pixels.
            if (!spectral)
                firstBuffer->EndRender(tile, &tint);
            if (method != 0 && methodLevel) {
                if (spectral && !m_SpectralConvert.ConvertBitMap(tile, spectralMap, m_ViewBlack, false))
                    return false;
                // A buffer under a method draws at its source size.
                if (firstBuffer->ColorMethod() != 0 && !firstBuffer->ReduceBitMap(tile))
                    return false;
                if (spectral && monitor && !m_MonitorTransform.ConvertBitMap(tile, gamut, m_ViewBlack))
                    return false;
            }
        }
    }

    // 5. The colour-managed composite of the level.
    if (m_CompositeLevel != nullptr && !m_Duplex) {
        SPaperTint compositeTint;
        CColor const white;
        if (!m_CompositeLevel->RenderArea(tile, nullptr, rect[0], rect[1], rect[2], rect[3], &compositeTint, true,
                                          &white, -1, nullptr, 0, nullptr, nullptr, 0, nullptr))
            return false;
        m_CompositeLevel->EndRender(tile, &compositeTint);
        if (monitor && !m_MonitorTransform.ConvertBitMap(tile, gamut, m_ViewBlack))
            return false;
        // The overlays in step 9 need a buffer to draw through. The one from the separations is
        // preferred; the composite steps in only if none was drawn.
        if (firstBuffer == nullptr)
            firstBuffer = m_CompositeLevel;
        front = true;
    }

    // 6. The back side.
    bool back = false;
    CPageBuffer* backBuffer = nullptr;
    if (m_Duplex) {
        SPaperTint backTint;
        int backPlanes = 0;
        if (!RenderSide(backMap, !m_BackSideOnTop, backRect, nullptr, nullptr, nullptr, nullptr, paper, &back,
                        &backBuffer, &backPlanes, &backTint))
            return false;
        if (back) {
            backBuffer->EndRender(backMap, &backTint);
            if (backBuffer->ColorMethod() != 0 && !backBuffer->ReduceBitMap(backMap))
                return false;
        }
    }

    // 7. Nothing to show yet.
    if (!front && !back) {
        *pending = 1;
        return false;
    }

    // 8. The duplex sheet.
    if (m_Duplex) {
        // Only the back has something to show, so its buffer starts and ends an empty rendering
        // into the front tile. That gives the tile the size and depth ComposeBackSide compares
        // before it lays the back under it.
        if (!front) {
            firstBuffer = backBuffer;
            if (!firstBuffer->BeginRender(tile, nullptr, rect[0], rect[1], rect[2], rect[3], &tint, paper, dataTile,
                                          m_ShownInkCount, inkLimitMap, compareMap))
                return false;
            firstBuffer->EndRender(tile, &tint);
            if (firstBuffer->ColorMethod() != 0 && !firstBuffer->ReduceBitMap(tile))
                return false;
        }
        if (back && !ComposeBackSide(tile, backMap, backBuffer))
            return false;
    }

    // 9. Overlays.
    if (m_CompareSeparations && firstBuffer != nullptr)
        firstBuffer->ShowSeparationCompare(tile, compareMap);
    if (m_InkLimits && firstBuffer != nullptr)
        firstBuffer->ShowInkLimits(tile, inkLimitMap, m_InkLimitMax, &m_InkLimitMaxColor, &m_InkLimitMinColor);

    // 10. Into the view's orientation.
    if (whole) {
        OrientBitMap(*tile, code);
        tile->SetOrigin(0, 0);
        if (dataTile != nullptr) {
            OrientBitMap(*dataTile, code);
            dataTile->SetOrigin(0, 0);
        }
    } else {
        OrientTile(tile, column, row);
        OrientTile(dataTile, column, row);
    }
    return true;
}

// ---- The tiles of an area -------------------------------------------------------------------

int CRoamManager::GetAreaTiles(int x0, int y0, int x1, int y1, CBitMap** tiles, CBitMap** dataTiles, int* done)
{
    // Delivers the tiles under a rectangle, row by row, drawing those the cache lacks. *done is
    // both input and output: start it at 0 and pass it back unchanged to go on. The result is 2
    // when the area is complete, 3 when cells remain, 1 when nothing can be shown yet and 0 on
    // failure. The tiles stay in the cache's ownership, so the caller must not delete them.
    if (tiles == nullptr || done == nullptr)
        return 0;
    tiles[0] = nullptr;
    if (dataTiles != nullptr)
        dataTiles[0] = nullptr;
    if (m_DisplayTiles.empty() || m_TileColumns <= 0 || m_TileRows <= 0)
        return SlotCount() == 0 ? 1 : 0;
    int const maximum = m_Printing ? kMaxTilesPrinting : kMaxTilesPerCall;
    int const f = m_EnlargementFactor;
    if (f > 1) {
        x0 /= f;
        y0 /= f;
        x1 /= f;
        y1 /= f;
    }
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    TileOfPoint(x0, y0, &c0, &r0);
    TileOfPoint(x1, y1, &c1, &r1);
    c1 = std::min(c1, m_TileColumns - 1);
    r1 = std::min(r1, m_TileRows - 1);
    // For example, an area of 200 cells outside printing returns 3 with *done = 121 on the first
    // call and 2 with *done = 200 on the second. The rectangle has to stay the same between these
    // calls, because *done counts cells in its row order.
    int64_t const cells = int64_t(c1 - c0 + 1) * (r1 - r0 + 1);
    int const skip = std::max(*done, 0);
    int const shownPlanes = std::clamp(m_ShownInkCount, 0, 32);
    size_t const arraySize = m_DisplayTiles.size();
    auto indexOf = [&](int c, int r) { return size_t(c) + size_t(r) * size_t(m_TileColumns); };
    // Visits the cells after the first `skip`; f returns false to stop.
    auto visit = [&](auto f) {
        int64_t k = 0;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c, ++k) {
                if (k < skip)
                    continue;
                if (!f(c, r, k))
                    return;
            }
    };
    auto finish = [&](int count) {
        tiles[count] = nullptr;
        if (dataTiles != nullptr)
            dataTiles[count] = nullptr;
    };

    // 2. What is there already.
    int n = 0;
    bool missing = false, more = false;
    visit([&](int c, int r, int64_t k) {
        size_t const i = indexOf(c, r);
        // An index past the array ends the walk as if a tile were missing. m_DataTiles is read
        // with the same index, so both arrays must have the same length.
        if (i >= arraySize) {
            missing = true;
            return false;
        }
        CBitMap*& data = m_DataTiles[i];
        // A data tile holds one plane per shown ink. Once the number of shown inks changes its
        // planes no longer fit, so it is dropped here and drawn again in step 5.
        if (dataTiles != nullptr && data != nullptr && data->Depth() != shownPlanes) {
            delete data;
            data = nullptr;
        }
        if (m_DisplayTiles[i] == nullptr || (dataTiles != nullptr && data == nullptr))
            missing = true;
        tiles[n] = m_DisplayTiles[i];
        if (dataTiles != nullptr)
            dataTiles[n] = data;
        ++n;
        if (n == maximum) {
            more = k + 1 < cells;
            return false;
        }
        return true;
    });
    int const result = more ? 3 : 2;
    // The quick way out: with everything cached, neither the window nor the kept range is touched.
    // Otherwise the pointers gathered above are written anew in step 5, since tiles may be freed
    // in between.
    if (!missing) {
        finish(n);
        *done = skip + n;
        return result;
    }

    // 3. The tile window follows the free memory.
    if (m_Printing && m_TileRangeValid) {
        // While printing, old tiles are not worth keeping: the whole kept range is freed and step
        // 4 starts a new one at this area. A caller must therefore be done with its earlier tiles
        // before it asks for more.
        m_TileRangeValid = false;
        FreeTiles(m_KeptFirstColumn, m_KeptFirstRow, m_KeptLastColumn, m_KeptLastRow);
    }
    int64_t const budget = GetFreeMemoryBudget();
    int& w = m_TileWindow;
    // The window moves by one or two tiles a call. Below 1 MiB it shrinks, though not under 10;
    // above 8 MiB it recovers to the normal size, and above 64 MiB it grows towards the maximum. A
    // window over the normal size is left alone between 32 and 64 MiB, so it does not swing back
    // and forth.
    if (budget < kMiB) {
        if (w > 10)
            --w;
        if (w > m_NormalTileWindow)
            --w;
    } else {
        if (budget > 8 * kMiB && w < m_NormalTileWindow)
            ++w;
        if (budget < 32 * kMiB && w > m_NormalTileWindow)
            --w;
        else if (budget > 64 * kMiB && w < m_MaximumTileWindow)
            ++w;
    }

    // 4. The kept range.
    if (!m_TileRangeValid) {
        m_TileRangeValid = true;
        m_KeptFirstColumn = c0;
        m_KeptLastColumn = c1;
        m_KeptFirstRow = r0;
        m_KeptLastRow = r1;
    } else {
        int const uc0 = std::min(m_KeptFirstColumn, c0), uc1 = std::max(m_KeptLastColumn, c1);
        int const ur0 = std::min(m_KeptFirstRow, r0), ur1 = std::max(m_KeptLastRow, r1);
        // If old and new areas together fit the window on both axes, nothing is freed and the kept
        // range just grows to their union.
        if (uc1 - uc0 < w && ur1 - ur0 < w) {
            m_KeptFirstColumn = uc0;
            m_KeptLastColumn = uc1;
            m_KeptFirstRow = ur0;
            m_KeptLastRow = ur1;
        } else {
            // Frees what lies more than a window away from the far edge of the new area. With w =
            // 10, columns 0 to 9 kept and 8 to 12 asked for, columns 0 to 2 go and 3 to 12 remain.
            // A side with nothing to free yields a first index above the last (18 to 9 here), so
            // FreeTiles must take such a range as empty.
            int const kc0 = m_KeptFirstColumn, kc1 = m_KeptLastColumn, kr0 = m_KeptFirstRow, kr1 = m_KeptLastRow;
            FreeTiles(kc0, kr0, std::min(c1 - w, kc1), kr1);
            FreeTiles(std::max(c0 + w, kc0), kr0, kc1, kr1);
            FreeTiles(kc0, kr0, kc1, std::min(r1 - w, kr1));
            FreeTiles(kc0, std::max(r0 + w, kr0), kc1, kr1);
            // The new bounds follow the same sums as the calls above and must change with them: a
            // tile left outside the kept range would be missed by later freeing. The outer min and
            // max make sure the asked area itself is always inside.
            m_KeptFirstColumn = std::min(c0, std::max(c1 - w + 1, kc0));
            m_KeptLastColumn = std::max(c1, std::min(c0 + w - 1, kc1));
            m_KeptFirstRow = std::min(r0, std::max(r1 - w + 1, kr0));
            m_KeptLastRow = std::max(r1, std::min(r0 + w - 1, kr1));
        }
    }

    // 5. Render what is missing.
    m_ReadyState = 1;
    int delivered = 0;
    int outcome = -1;
    visit([&](int c, int r, int64_t k) {
        size_t const i = indexOf(c, r);
        if (i >= arraySize) {
            outcome = delivered > 0 ? 3 : 0;
            return false;
        }
        CBitMap* tile = m_DisplayTiles[i];
        CBitMap* data = dataTiles != nullptr ? m_DataTiles[i] : nullptr;
        // A cached display tile that lacks its data tile is drawn again together with it, as
        // RenderTile fills both in one go.
        bool const newTile = tile == nullptr, newData = dataTiles != nullptr && data == nullptr;
        if (newTile)
            tile = NewTileBitMap(false);
        if (newData && tile != nullptr)
            data = NewTileBitMap(true);
        // Only a tile made in this round is deleted; one from the cache stays where it is.
        if (tile == nullptr || (dataTiles != nullptr && data == nullptr)) {
            if (newTile)
                delete tile;
            outcome = delivered > 0 ? 3 : 0;
            return false;
        }
        if (newTile || newData) {
            char pending = 0;
            if (!RenderTile(tile, c, r, data, &pending, false)) {
                // A kept tile rendered into halfway is no better than a new one.
                delete tile;
                delete data;
                m_DisplayTiles[i] = nullptr;
                if (dataTiles != nullptr)
                    m_DataTiles[i] = nullptr;
                // If some tiles were delivered before the trouble, the result is 3 and *done stops
                // in front of the failed cell, so the next call tries that cell again and reports
                // its own outcome.
                outcome = delivered > 0 ? 3 : pending != 0 ? 1 : 0;
                return false;
            }
            m_DisplayTiles[i] = tile;
            if (dataTiles != nullptr)
                m_DataTiles[i] = data;
        }
        tiles[delivered] = tile;
        if (dataTiles != nullptr)
            dataTiles[delivered] = data;
        ++delivered;
        if (delivered == maximum) {
            outcome = k + 1 < cells ? 3 : 2;
            return false;
        }
        return true;
    });
    m_ReadyState = 2;
    finish(delivered);
    *done = skip + delivered;
    if (outcome >= 0)
        return outcome;
    return delivered == 0 ? 0 : 2;
}

// ---- Overview and printing ------------------------------------------------------------------

CRoamManager::SSavedView CRoamManager::SaveView() const
{
    // Copies the level, size, resolution and selection values, not the buffers or tiles.
    // RestoreView must list the same fields, or a value changed by a temporary level switch would
    // stay behind.
    SSavedView v;
    v.enlargement = m_EnlargementFactor;
    v.reduction = m_ReductionScale;
    v.level = m_CurrentLevel;
    v.switchTo = m_SwitchTo;
    v.awaited = m_Awaited;
    v.pageWidth = m_PageWidth;
    v.pageHeight = m_PageHeight;
    v.xResolution = m_XResolution;
    v.yResolution = m_YResolution;
    v.selLeft = m_SelLeft;
    v.selTop = m_SelTop;
    v.selRight = m_SelRight;
    v.selBottom = m_SelBottom;
    v.exactLeft = m_ExactLeft;
    v.exactTop = m_ExactTop;
    v.exactRight = m_ExactRight;
    v.exactBottom = m_ExactBottom;
    return v;
}

void CRoamManager::RestoreView(SSavedView const& v)
{
    m_EnlargementFactor = v.enlargement;
    m_ReductionScale = v.reduction;
    m_CurrentLevel = v.level;
    m_SwitchTo = v.switchTo;
    m_Awaited = v.awaited;
    m_PageWidth = v.pageWidth;
    m_PageHeight = v.pageHeight;
    m_XResolution = v.xResolution;
    m_YResolution = v.yResolution;
    m_SelLeft = v.selLeft;
    m_SelTop = v.selTop;
    m_SelRight = v.selRight;
    m_SelBottom = v.selBottom;
    m_ExactLeft = v.exactLeft;
    m_ExactTop = v.exactTop;
    m_ExactRight = v.exactRight;
    m_ExactBottom = v.exactBottom;
}

// Deletes the current buffers and takes over ownership of the given ones; the arguments are left
// empty so that nothing is deleted twice. The set must not share a buffer with m_Rendered.
void CRoamManager::TakeBackBuffers(std::vector<CPageBuffer*>& set, CPageBuffer*& composite)
{
    // A level switch that keeps the view's set opens every buffer anew.
    for (CPageBuffer* b : m_Rendered)
        delete b;
    m_Rendered = set;
    set.clear();
    delete m_CompositeLevel;
    m_CompositeLevel = composite;
    composite = nullptr;
}

// Switches to the last zoom level for a moment, draws it as one picture and puts the view back.
// The view's own buffers wait in m_Pending meanwhile and have to return whether or not the drawing
// worked.
bool CRoamManager::RenderOverview(CBitMap* picture)
{
    if (picture == nullptr)
        return false;
    SSavedView const saved = SaveView();
    unsigned const start = GetTicks();
    m_ReadyState = 1;
    if (!SetDownSampleLevel(ZoomLevelCount() - 1, true, true, false, false)) {
        RestoreView(saved);
        m_ReadyState = 2;
        m_SliceInterval = kSliceInterval;
        return false;
    }
    UpdateAreaCoverage();
    char pending = 0;
    bool result = RenderTile(picture, 0, 0, nullptr, &pending, true);
    if (!result && pending != 0) {
        // Nothing is ready yet, which is no error: the caller gets a white picture, of 1 x 1 if
        // the bitmap has no memory so far.
        result = picture->ByteCount() > 0 || picture->Allocate(1, 1, 4);
        if (result && picture->Depth() == 4) {
            uint32_t* w = picture->Words();
            std::fill(w, w + picture->PixelCount(), 0x00FFFFFFu);
        }
    }
    if (result) {
        if (m_CylinderSeam == 2)
            result = picture->DuplicateHorizontally();
        else if (m_CylinderSeam == 3)
            result = picture->DuplicateVertically();
    }
    // Buffers and view values go back before LayoutTiles, so that the tiles are laid out for the
    // restored level and not for the overview's.
    TakeBackBuffers(m_Pending, m_PendingComposite);
    m_PendingSet = false;
    RestoreView(saved);
    LayoutTiles(false, false);
    m_ReadyState = 2;
    unsigned const took = GetTicks() - start;
    // The interval grows with the cost of the overview: a drawing that took 50 ticks gives at
    // least 500.
    m_SliceInterval = std::max<unsigned>(kSliceInterval, 10 * took);
    return result;
}

// Chooses the level for printing and starts building it if need be. True means printing can begin;
// false means either that it cannot be prepared or that the work has just been started, in which
// case the caller has to ask again later.
bool CRoamManager::PreparePrintScale(double xResolution, double yResolution)
{
    bool anyManager = false;
    for (CDownSampleManager* m : m_Managers)
        anyManager = anyManager || m != nullptr;
    if (!anyManager)
        return false;
    if (xResolution == 0 || yResolution == 0) {
        m_PrintLevel = m_CurrentLevel;
        return true;
    }
    double rx = 0, ry = 0;
    GetResolution(&rx, &ry, true);
    double const factor = rx / xResolution;
    int level = kPrintResolutionLevel;
    // An existing level serves only if both axes scale alike. At LevelZoom 50 with a resolution of
    // 150 shown and 300 wanted, the factor is 0.5 and the level of zoom 100 is looked for. For 600
    // it would be 200, above the limit of 100, so kPrintResolutionLevel stays and a cache of
    // exactly that resolution is used.
    if (ry / yResolution == factor && factor > 0) {
        double const wanted = LevelZoom(m_CurrentLevel) / factor;
        for (int l = 0; l < ZoomLevelCount(); ++l) {
            double const z = LevelZoom(l);
            if (std::abs(z - wanted) <= 1e-6 && z <= 100.0) {
                level = l;
                break;
            }
        }
    }
    m_PrintLevel = level;
    bool started = false;
    bool const atResolution = level == kPrintResolutionLevel;
    if (atResolution) {
        m_PrintXResolution = xResolution;
        m_PrintYResolution = yResolution;
    }
    int const index = level - m_ZoomInLevels;
    // A manager whose cache of the print level is there, or that starts it.
    auto prepare = [&](CDownSampleManager* m) {
        if (m == nullptr)
            return false;
        if (atResolution ? m->CacheFileExists(xResolution, yResolution) : m->LevelCached(index))
            return true;
        if (!(atResolution ? m->DownSampleResolution(xResolution, yResolution) : m->DownSampleLevel(index)))
            return false;
        started = true;
        return true;
    };
    // Only slots with a shown separation are prepared, and a single one without a manager, or
    // whose start fails, ends the preparation. A level that is neither cached nor at print
    // resolution needs no work at all.
    if (atResolution || CachedLevel(level)) {
        for (int i = 0; i < SlotCount(); ++i) {
            if (!SlotHasShownSeparation(i))
                continue;
            bool const before = started;
            if (!prepare(m_Managers[size_t(i)]))
                return false;
            if (started && !before)
                m_SeparationsState = kRoamStarted;
        }
        if (m_ColorMethod != 0) {
            bool const before = started;
            if (!prepare(m_CompositeManager))
                return false;
            if (started && !before)
                m_CompositeState = kRoamStarted;
        }
    }
    if (started) {
        m_ResumeState = kRoamRunning;
        m_SliceInterval = kSliceInterval;
        m_SliceDeadline = GetTicks() + kSliceInterval;
        return false;
    }
    return true;
}

// Moves the view to the level PreparePrintScale chose, if it differs from the current one, and
// turns on printing mode, which lowers the tile limit in GetAreaTiles. *switched tells whether the
// level changed; if the switch fails the old view is restored and printing stays off.
bool CRoamManager::BeginPrinting(bool* switched)
{
    bool ignored = false;
    if (switched == nullptr)
        switched = &ignored;
    *switched = false;
    if (m_PrintLevel != kNoLevel && m_PrintLevel != m_CurrentLevel) {
        *switched = true;
        m_ReadyState = 1;
        m_PrintSaved = SaveView();
        if (!SetDownSampleLevel(m_PrintLevel, false, true, true, true)) {
            RestoreView(m_PrintSaved);
            m_ReadyState = 2;
            *switched = false;
            return false;
        }
        // An older saved set must go first, or the swap would move it into m_Pending. The view's
        // buffers then wait in m_Saved until EndPrinting, which leaves m_Pending free for an
        // overview drawn during printing.
        DeleteSavedSet();
        m_Saved.swap(m_Pending);
        m_SavedComposite = m_PendingComposite;
        m_PendingComposite = nullptr;
        m_PendingSet = false;
        LayoutTiles(true, true);
        m_ReadyState = 2;
    }
    m_Printing = true;
    return true;
}

void CRoamManager::EndPrinting(bool restore)
{
    m_Printing = false;
    // Printing mode ends in any case, but the view goes back only if asked, if the level really
    // changed and if there are buffers to return to.
    if (!restore || m_CurrentLevel == m_PrintSaved.level || m_Saved.empty())
        return;
    TakeBackBuffers(m_Saved, m_SavedComposite);
    RestoreView(m_PrintSaved);
    LayoutTiles(true, true);
    m_ReadyState = 2;
    // Without a chosen level the next BeginPrinting stays at the current one until
    // PreparePrintScale has run again.
    m_PrintLevel = kNoLevel;
}

// ---- Sampling -------------------------------------------------------------------------------

double CRoamManager::InterpolatePeak(double left, double peak, double right, double position, int* side)
{
    int ignored = 0;
    if (side == nullptr)
        side = &ignored;
    // Moves the position from the highest sample towards its higher neighbour, with side 1 for the
    // right and -1 for the left. For left 0, peak 10, right 6 the quotient is (10 - 2 - 0) / 10 =
    // 0.8 and the result is position + 0.15. Equal neighbours give no shift, and if peak is the
    // largest of the three the shift is at most 0.25.
    if (peak - left >= peak - right) {
        *side = 1;
        // A flat triple has no slope to divide by, so the position is returned as it came.
        if (peak - left == 0)
            return position;
        return position - 0.5 * (0.5 - (peak - 0.5 * (peak - right) - left) / (peak - left));
    }
    *side = -1;
    if (peak - right == 0)
        return position;
    return position + 0.5 * (0.5 - (peak - 0.5 * (peak - left) - right) / (peak - right));
}

namespace {

// The rectangle (level pixels) within a tile, in tile coordinates; false when
// they do not meet.
bool TileSpan(CBitMap const* tile, int f, int x0, int y0, int x1, int y1, int* tx0, int* ty0, int* tx1, int* ty1)
{
    if (tile == nullptr || tile->Width() <= 0 || tile->Height() <= 0)
        return false;
    // The rectangle is in level pixels, but the origin carries the enlargement from OrientTile and
    // is divided back first. The bitmap's width and height are level pixels already.
    int ox = tile->OriginX(), oy = tile->OriginY();
    if (f > 1) {
        ox /= f;
        oy /= f;
    }
    *tx0 = std::max(x0, ox) - ox;
    *ty0 = std::max(y0, oy) - oy;
    *tx1 = std::min(x1, ox + tile->Width() - 1) - ox;
    *ty1 = std::min(y1, oy + tile->Height() - 1) - oy;
    return *tx0 <= *tx1 && *ty0 <= *ty1;
}

} // namespace

// Writes the part of the rectangle that this tile covers into a buffer for the whole rectangle, so
// calls for neighbouring tiles fill it piece by piece. The stride counts doubles per row. The
// return value is the sum of the raw bytes, not of the signed values; 0 also stands for no overlap
// or a plane that does not exist.
int64_t CRoamManager::SampleSigned(CBitMap const* tile, int plane, int x0, int y0, int x1, int y1, double* out,
                                   int stride) const
{
    int tx0, ty0, tx1, ty1;
    if (out == nullptr || plane < 0 || !TileSpan(tile, m_EnlargementFactor, x0, y0, x1, y1, &tx0, &ty0, &tx1, &ty1)
        || plane >= tile->Depth())
        return 0;
    int const f = std::max(m_EnlargementFactor, 1);
    int const ox = tile->OriginX() / f, oy = tile->OriginY() / f;
    int64_t sum = 0;
    uint8_t const* p = tile->Plane(plane);
    for (int y = ty0; y <= ty1; ++y) {
        uint8_t const* row = p + size_t(y) * size_t(tile->Width());
        // The row pointer is offset so that tile coordinates index it directly. With x0 = 300 and
        // a tile at 256, tx0 is 44 and the offset -44, so the first pixel goes to the start of the
        // row.
        double* o = out + int64_t(y + oy - y0) * stride + (ox - x0);
        for (int x = tx0; x <= tx1; ++x) {
            sum += row[x];
            // Maps the byte range onto -1 to 1: 0 gives -1 and 255 gives 255 / 127.5 - 1 = 1.
            o[x] = row[x] / 127.5 - 1.0;
        }
    }
    return sum;
}

// Places its pixels as SampleSigned does, but copies the bytes unchanged; here the stride counts
// bytes.
int64_t CRoamManager::SampleBytes(CBitMap const* tile, int plane, int x0, int y0, int x1, int y1, uint8_t* out,
                                  int stride) const
{
    int tx0, ty0, tx1, ty1;
    if (out == nullptr || plane < 0 || !TileSpan(tile, m_EnlargementFactor, x0, y0, x1, y1, &tx0, &ty0, &tx1, &ty1)
        || plane >= tile->Depth())
        return 0;
    int const f = std::max(m_EnlargementFactor, 1);
    int const ox = tile->OriginX() / f, oy = tile->OriginY() / f;
    int64_t sum = 0;
    uint8_t const* p = tile->Plane(plane);
    for (int y = ty0; y <= ty1; ++y) {
        uint8_t const* row = p + size_t(y) * size_t(tile->Width()) + tx0;
        uint8_t* o = out + int64_t(y + oy - y0) * stride + (ox - x0) + tx0;
        int const n = tx1 - tx0 + 1;
        std::memcpy(o, row, size_t(n));
        for (int x = 0; x < n; ++x)
            sum += row[x];
    }
    return sum;
}

// Adds to the sums rather than setting them, so the caller clears them once and then calls for
// each tile of an area. A tile that misses the rectangle or is not four deep adds nothing. Red,
// green and blue are read from bits 16, 8 and 0; the top byte is ignored.
void CRoamManager::SumRGB(CBitMap const* tile, int x0, int y0, int x1, int y1, uint64_t* sums) const
{
    int tx0, ty0, tx1, ty1;
    if (sums == nullptr || !TileSpan(tile, m_EnlargementFactor, x0, y0, x1, y1, &tx0, &ty0, &tx1, &ty1)
        || tile->Depth() != 4)
        return;
    uint64_t r = 0, g = 0, b = 0;
    for (int y = ty0; y <= ty1; ++y) {
        uint32_t const* row = tile->Words() + size_t(y) * size_t(tile->Width());
        // Per row in 32 bits: 256 pixels of 255 cannot overflow.
        uint32_t rr = 0, gg = 0, bb = 0;
        for (int x = tx0; x <= tx1; ++x) {
            uint32_t const p = row[x];
            rr += (p >> 16) & 0xFF;
            gg += (p >> 8) & 0xFF;
            bb += p & 0xFF;
        }
        r += rr;
        g += gg;
        b += bb;
    }
    sums[0] += r;
    sums[1] += g;
    sums[2] += b;
}

void CRoamManager::SumPlanes(CBitMap const* tile, int x0, int y0, int x1, int y1, int planes, uint64_t* sums) const
{
    int tx0, ty0, tx1, ty1;
    if (sums == nullptr || !TileSpan(tile, m_EnlargementFactor, x0, y0, x1, y1, &tx0, &ty0, &tx1, &ty1))
        return;
    // No more planes are read than the tile has, so sums beyond that number keep their values. The
    // cap of 32 matches the one GetAreaTiles puts on the depth of data tiles.
    planes = std::min({planes, tile->Depth(), 32});
    for (int k = 0; k < planes; ++k) {
        uint8_t const* p = tile->Plane(k);
        uint64_t s = 0;
        for (int y = ty0; y <= ty1; ++y) {
            uint8_t const* row = p + size_t(y) * size_t(tile->Width());
            uint32_t rs = 0;
            for (int x = tx0; x <= tx1; ++x)
                rs += row[x];
            s += rs;
        }
        sums[k] += s;
    }
}
