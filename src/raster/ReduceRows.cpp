// Rendered rows and RGB bitmaps brought to the view scale by the line
// reducer: fx = ReductionScale x XAspectFactor across, fy = ReductionScale x
// YAspectFactor down. Cells are fx x fy pixels aligned on the image (a region
// starts at a multiple of the factors); cells cut by the image's right or
// bottom edge are divided by the whole cell, as everywhere in the reducer.
//
// The factors are given to the reducer, never derived from the sizes: a short
// last cell can make the sizes derive another factor (5 pixels into 2 derive
// 3, not 4).
#include "foundation/Memory.h"
#include "raster/BitMap.h"
#include "raster/PageBuffer.h"

#include <climits>

namespace {

// Equal factors with a kernel of their own, or any factor given per axis.
bool SetUpReducer(CDownSampleData& reducer, int fx, int fy, int srcWidth, int srcHeight, int dstWidth, int dstHeight)
{
    if (fx == fy) {
        // Other equal factors become per-axis factors inside the reducer.
        if (!reducer.SetParameters(fx, srcWidth, srcHeight, 8, dstWidth, dstHeight, 8))
            return false;
    } else if (!reducer.SetParameters(0, srcWidth, srcHeight, 8, dstWidth, dstHeight, 8)
        || !reducer.SetFactors(fx, fy)) {
        return false;
    }
    reducer.CompleteSetup();
    return true;
}

int CeilDiv(int a, int b)
{
    return int((int64_t(a) + b - 1) / b);
}

} // namespace

bool CPageBuffer::SetUpRowReducer(int fx, int fy)
{
    SRenderScratch& s = m_RenderScratch;
    const int width = m_RenderWidth;
    // The reducer sees an image taller than any band part with its carried
    // row, so that it never ends a row early; the last band ends its short row
    // itself (ReduceBandRows).
    const int64_t rows = (int64_t(m_BandHeight) + fy) / fy + 1;
    if (rows * fy > INT_MAX)
        return false;
    const int lines = int(rows * fy);
    if (s.ReducerWidth == width && s.ReducerXFactor == fx && s.ReducerYFactor == fy && s.ReducerLines == lines)
        return true;
    s.ReducerWidth = 0;
    s.Reducer.SetTemp(nullptr, 0);
    // One 64-bit row would serve every separation, so a row that continues in
    // the next band could not keep its sums there: refuse cells that need it.
    if (!SetUpReducer(s.Reducer, fx, fy, width, lines, CeilDiv(width, fx), int(rows)) || s.Reducer.Wide())
        return false;
    s.ReducerWidth = width;
    s.ReducerXFactor = fx;
    s.ReducerYFactor = fy;
    s.ReducerLines = lines;
    return true;
}

bool CPageBuffer::ReduceBandRows(int firstLine, int lastLine, bool lastBand, int inkOrder)
{
    const int fx = ViewFactor(m_XAspectFactor), fy = ViewFactor(m_YAspectFactor);
    if (fx < 1 || fy < 1 || m_RenderWidth <= 0 || m_RenderLines <= 0 || firstLine < 0 || lastLine < firstLine)
        return false;
    if (fx == 1 && fy == 1)
        return true;
    if (!SetUpRowReducer(fx, fy))
        return false;
    SRenderScratch& scratch = m_RenderScratch;
    CDownSampleData& reducer = scratch.Reducer;
    const int width = m_RenderWidth, newWidth = CeilDiv(width, fx);

    // The image's last row, cut short by its bottom edge, is ended with blank
    // lines: they add nothing, and the row is divided by the whole cell.
    const int inLastRow = (lastLine + 1) % fy;
    const int blankLines = lastBand && inLastRow != 0 ? fy - inLastRow : 0;
    if (blankLines > 0 && scratch.BlankCapacity < width) {
        void* grown = AllocateMemory(unsigned(width));
        if (grown == nullptr)
            return false;
        FreeMemory(scratch.BlankRow);
        scratch.BlankRow = static_cast<uint8_t*>(grown);
        scratch.BlankCapacity = width;
        FillMemory(scratch.BlankRow, width, 0);
    }

    // Whole rows ending in this part, and the short last one.
    int lines = (lastLine + 1) / fy - firstLine / fy + (blankLines > 0 ? 1 : 0);
    for (int s = 0; s < m_ChannelCount; ++s) {
        if (!TakesPart(s, inkOrder))
            continue;
        CRIPColorEntry* e = m_ColorEntries[s];
        SDownSampleBand src, dst;
        src.width = width;
        src.bandLines = m_RenderLines;
        src.totalLines = scratch.ReducerLines;
        src.depth = 8;
        src.rowBytes = width;
        src.data = e->LineBuffer;
        dst.width = newWidth;
        dst.bandLines = m_RenderLines;
        dst.totalLines = scratch.ReducerLines / fy;
        dst.depth = 8;
        dst.rowBytes = newWidth;
        dst.data = e->LineBuffer; // in place: a row is written after the lines it reads
        reducer.ResetSrcData();
        reducer.ResetDstData();
        reducer.SetLine(firstLine % fy);
        reducer.SetTemp(reinterpret_cast<int*>(e->ReduceTemp), e->ReduceTempCapacity);
        reducer.DownSample(&src, &dst, nullptr);
        if (blankLines > 0) {
            SDownSampleBand blank = src;
            blank.bandLines = 1;
            blank.data = scratch.BlankRow;
            for (int k = 0; k < blankLines && !reducer.ExhaustedDstData(); ++k) {
                reducer.ResetSrcData();
                reducer.DownSample(&blank, &dst, nullptr);
            }
        }
        reducer.SetTemp(nullptr, 0);
        lines = reducer.DstLines() >= 0 ? reducer.DstLines() : m_RenderLines;
    }
    m_RenderWidth = newWidth;
    m_RenderLines = lines;
    return true;
}

bool CPageBuffer::ReduceBitMap(CBitMap* bitmap)
{
    const int fx = ViewFactor(m_XAspectFactor), fy = ViewFactor(m_YAspectFactor);
    if (fx < 1 || fy < 1)
        return false;
    if (fx == 1 && fy == 1)
        return true;
    if (bitmap == nullptr || !bitmap->PackedToPlanar())
        return false;
    const int width = bitmap->Width(), height = bitmap->Height();
    const int newWidth = CeilDiv(width, fx), newHeight = CeilDiv(height, fy);
    CBitMap reduced(false);
    if (!reduced.Allocate(newWidth, newHeight, 4))
        return false;
    CDownSampleData reducer;
    if (!SetUpReducer(reducer, fx, fy, width, height, newWidth, newHeight))
        return false;
    for (int plane = 0; plane < 3; ++plane) {
        // A plane is one band of all its lines.
        SDownSampleBand src, dst;
        src.width = width;
        src.bandLines = height;
        src.totalLines = height;
        src.depth = 8;
        src.rowBytes = width;
        src.data = bitmap->Plane(plane);
        dst.width = newWidth;
        dst.bandLines = newHeight;
        dst.totalLines = newHeight;
        dst.depth = 8;
        dst.rowBytes = newWidth;
        dst.data = reduced.Plane(plane);
        reducer.ResetSrcData();
        reducer.ResetDstData();
        reducer.SetLine(0);
        reducer.DownSample(&src, &dst, nullptr);
    }
    // The reduced pixels take the bitmap's place; the bitmap keeps its origin.
    const int originX = bitmap->OriginX(), originY = bitmap->OriginY();
    bitmap->Swap(reduced);
    bitmap->SetOrigin(originX, originY);
    return bitmap->PlanarToPacked();
}
