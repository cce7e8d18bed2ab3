// The band drivers of the line reducer and their line-position protocol.
//
// The caller hands one source band and one destination band at a time; a
// driver consumes source lines from srcLine on and writes destination lines
// from dstLine on, and returns as soon as either band is used up (its position
// becomes -1). A destination row that straddles two source bands keeps its
// partial sums (in the accumulators, or in the destination line itself on the
// 1-bit equal path) and rowLine remembers how many lines they hold.
#include "reduction/DownSampleData.h"

#include <algorithm>
#include <cstring>

namespace {

// The square of such a factor is a power of two too (32 * 32 = 1024), so DownSampleEqual can shift
// the sums down instead of dividing them.
bool IsPow2Factor(int k) { return k == 2 || k == 4 || k == 8 || k == 16 || k == 32; }

// Factors whose lines AccumulateSeparate gives to SumLine or CountLineAcc; others, such as 1 or 9,
// take the step loops.
bool HasOwnKernel(int k) { return (k >= 2 && k <= 8) || k == 16 || k == 32; }

} // namespace

// Checks the bands, feeds the lines above the image into the window and hands over to one driver.
// A position left at -1 is refused by the contract check, so the caller has to set it again before
// the next call. False means a broken contract; a band that is used up or empty gives true.
bool CDownSampleData::DownSample(SDownSampleBand* src, SDownSampleBand* dst, CDotGainLUT const* table)
{
    if (!BandsKeepContract(src, dst, table)) {
        // Returning with the positions where they were would have the
        // caller's band loop call again for ever: end both bands instead.
        srcLine = -1;
        dstLine = -1;
        return false;
    }
    if (srcLine >= src->bandLines) {
        srcLine = -1;
        return true;
    }
    if (dstLine >= dst->bandLines) {
        dstLine = -1;
        return true;
    }
    dotGainTable = table;
    // The lines above rows cut out of an image go into the window first.
    if (marginAbove > 0) {
        const int radius = table->radius == 1 ? 1 : 2;
        // PrimeRow turns the window without raising rowsFed, so PreRoll and the paper below the
        // image still count from the source's own first line. marginAbove is counted down as lines
        // go in, so a margin spread over several bands resumes where it stopped.
        while (marginAbove > 0 && srcLine < src->bandLines) {
            PrimeRow(SrcPtr(src), src->rowBytes, radius);
            ++srcLine;
            --marginAbove;
        }
        if (srcLine >= src->bandLines) {
            srcLine = -1;
            return true;
        }
    }
    // mode is one factor for both axes. yFactor alone still allows an uneven width (xFactor 0),
    // and what remains needs lines split by weight between two rows.
    if (mode != 0)
        DownSampleEqual(src, dst);
    else if (yFactor != 0)
        DownSampleSeparate(src, dst);
    else
        DownSampleGeneral(src, dst);
    return true;
}

// The pointer tests stand first because the later ones read through src, dst and table.
bool CDownSampleData::BandsKeepContract(SDownSampleBand const* src, SDownSampleBand const* dst,
                                        CDotGainLUT const* table) const
{
    if (src == nullptr || dst == nullptr || src->data == nullptr || dst->data == nullptr)
        return false;
    if (srcLine < 0 || dstLine < 0 || workDepth == 0)
        return false;
    // The table must match the set-up, and a table without its data is no table.
    if ((table != nullptr) != dotGain)
        return false;
    if (table != nullptr && table->radius != 1 && table->table5x5 == nullptr)
        return false;
    // One 32-bit sum per destination pixel has to fit; the product is taken in 64 bits because
    // dstWidth * 4 can overflow an int.
    if (acc == nullptr || int64_t(accBytes) < int64_t(dstWidth) * 4 || acc64 == nullptr)
        return false;
    if (src->spans != nullptr
        && (!TakesSpans() || src->spans->first == nullptr || src->spans->count == nullptr))
        return false;
    // The kernels work on the set-up's sizes.
    if (src->width != srcWidth || src->depth != srcDepth || dst->width != dstWidth || src->bandLines < 0 ||
        dst->bandLines < 0)
        return false;
    // A line shorter than the set-up's width would be read past its end.
    const int64_t srcNeed = srcDepth == 1 ? ((int64_t(srcWidth) + 31) / 32) * 4 : srcWidth;
    // 1-bit lines are read in whole 32-bit words, so 33 pixels need 8 bytes, not 5.
    if (src->bandLines > 1 && src->rowBytes < srcNeed)
        return false;
    if (dst->bandLines > 1 && dst->rowBytes < dstWidth)
        return false;
    return true;
}

// Past the last line given, null goes in and becomes paper. So the band's last line is not fed
// again while AdvanceSrc holds srcLine on it.
void CDownSampleData::PushSource(SDownSampleBand* src)
{
    const int radius = dotGainTable->radius == 1 ? 1 : 2;
    PushRow(rowsFed < srcHeight + marginBelow ? SrcPtr(src) : nullptr, src->rowBytes, radius);
}

bool CDownSampleData::PreRoll(SDownSampleBand* src)
{
    if (dotGainTable == nullptr)
        return true;
    const int radius = dotGainTable->radius == 1 ? 1 : 2;
    while (rowsFed < radius) {
        PushSource(src);
        AdvanceSrc(src);
        if (srcLine == -1 || dstLine == -1)
            return false;
    }
    return true;
}

void CDownSampleData::AdvanceSrc(SDownSampleBand* src)
{
    if (++srcLine < src->bandLines)
        return;
    if (dotGainTable == nullptr || rowsFed < srcHeight + marginBelow) {
        srcLine = -1;
        return;
    }
    // The image's last lines still need radius pushes of paper below them to
    // reach the window's centre: stay on the band's last line until then.
    const int radius = dotGainTable->radius == 1 ? 1 : 2;
    // With srcHeight 10, radius 2 and no margin below, rowsFed is 10 after the last image line and
    // 11 after one line of paper, and both hold the position; at 12 the band ends.
    srcLine = int64_t(rowsFed) < int64_t(srcHeight) + radius ? src->bandLines - 1 : -1;
}

// Call this once the row's bytes are final, edge cells included: the bit total is summed from them
// before dstLine moves on.
void CDownSampleData::FinishDstRow(SDownSampleBand* dst)
{
    if (countBits)
        bitTotal += SumBytes(DstPtr(dst), dstWidth);
    if (++dstLine >= dst->bandLines)
        dstLine = -1;
}

// First destination cell that covers less than factor x factor source pixels; dstWidth means there
// is none. A short last row cuts every cell, so it starts at 0. With srcWidth 10, factor 4 and
// dstWidth 3, the last cell has only pixels 8 and 9, so the result is 2.
int CDownSampleData::FirstEdgeCell(int rows, int factor) const
{
    if (!edgeCells || factor <= 0)
        return dstWidth;
    if (rows < factor)
        return 0;
    return srcWidth % factor != 0 ? dstWidth - 1 : dstWidth;
}

// Has to run before the row is scaled: on the 1-bit path the counts lie in the destination bytes
// themselves, and MapCounts overwrites them there. For a wide row, acc must already have been
// added to acc64.
void CDownSampleData::KeepEdgeSums(uint8_t const* out, int first, bool inBytes)
{
    if (first >= dstWidth)
        return;
    edgeSums.resize(size_t(dstWidth));
    for (int j = first; j < dstWidth; ++j)
        edgeSums[size_t(j)] = inBytes ? out[j] : wide ? acc64[j] : acc[j];
}

// Rewrites the cut cells from the kept sums, dividing by the pixels they really cover. Two columns
// by four rows give area 8; a count of 3 is then 765 / 8 = 95 truncated, or (765 + 4) / 8 = 96
// rounded. For byte samples a sum of 12 gives (24 + 7) / 16 = 1, and 13 gives 2.
void CDownSampleData::PutEdgeCells(uint8_t* out, int first, int rows, int factor, bool truncate) const
{
    for (int j = first; j < dstWidth; ++j) {
        const int64_t area = int64_t(std::min(factor, srcWidth - j * factor)) * rows;
        const int64_t sum = edgeSums[size_t(j)];
        int64_t v;
        if (area <= 0)
            v = 0;
        else if (sampleScale == 1)
            v = truncate ? sum * 255 / area : (sum * 255 + area / 2) / area;
        else
            v = truncate ? sum / area : (2 * sum + area - 1) / (2 * area); // halves down, as the shifts round
        out[j] = uint8_t(std::clamp<int64_t>(v, 0, 255));
    }
}

// The whole-cell paths leave no sums to keep, so the cut cell is summed again from its k source
// lines and replaces what the kernel wrote. With srcWidth 5, k 2 and both last pixels 200,
// Average2x2 gives 401 >> 2 = 100, while this gives (800 + 1) / 4 = 200.
void CDownSampleData::PutLastCellFromLines(uint8_t const* lines, int64_t rowBytes, int k, uint8_t* out) const
{
    const int x0 = (dstWidth - 1) * k;
    int64_t sum = 0;
    for (int r = 0; r < k; ++r) {
        uint8_t const* line = lines + r * rowBytes;
        for (int x = x0; x < srcWidth; ++x) {
            if (srcDepth == 1) {
                uint32_t word;
                std::memcpy(&word, line + (x >> 5) * 4, 4);
                sum += (word >> (31 - (x & 31))) & 1u;
            } else {
                sum += line[x];
            }
        }
    }
    const int64_t area = int64_t(srcWidth - x0) * k;
    const int64_t v = srcDepth == 1 ? (sum * 255 + area / 2) / area : (2 * sum + area - 1) / (2 * area);
    out[dstWidth - 1] = uint8_t(std::clamp<int64_t>(v, 0, 255));
}

// Turns the row's sums into bytes, from acc64 if wide and from acc otherwise, so a wide row must
// be flushed first. The sums are left for the caller to clear.
void CDownSampleData::NormaliseByArea(uint8_t* out)
{
    if (wide) {
        if (sampleScale == 1)
            ScaleByArea64(out, acc64, dstWidth, cellArea64);
        else
            DivideByArea64(out, acc64, dstWidth, cellArea64);
    } else if (sampleScale == 1 && !areaTable.empty()) {
        uint8_t const* table = areaTable.data();
        const uint32_t top = uint32_t(cellArea);
        for (int j = 0; j < dstWidth; ++j) {
            const uint32_t v = uint32_t(acc[j]);
            // The table is indexed only up to cellArea. A larger sum, or a negative one made huge
            // by the unsigned cast, is divided instead.
            out[j] = v <= top ? table[v] : uint8_t(acc[j] * 255 / cellArea);
        }
    } else if (sampleScale == 1) {
        ScaleByArea(out, acc, dstWidth, cellArea);
    } else {
        DivideByArea(out, acc, dstWidth, cellArea);
    }
}

// Each turn of the loop adds one source line to the current row. The shortcuts that make a whole
// row at once are tried only while rowLine is 0, because a row begun in an earlier band has to be
// finished from its partial sums.
void CDownSampleData::DownSampleEqual(SDownSampleBand* src, SDownSampleBand* dst)
{
    const int k = mode;
    if (!PreRoll(src))
        return;
    while (srcLine >= 0 && dstLine >= 0) {
        if (dotGainTable != nullptr)
            PushSource(src);
        if (rowLine == 0) {
            if (srcDepth == 8 && dotGainTable == nullptr && (k == 2 || k == 4)) {
                // Whole cells in this band go straight into the destination.
                while (srcLine + k <= src->bandLines && dstLine >= 0) {
                    if (k == 2)
                        Average2x2(SrcPtr(src), DstPtr(dst), srcWidth, src->rowBytes);
                    else
                        Average4x4(SrcPtr(src), DstPtr(dst), srcWidth, src->rowBytes);
                    if (FirstEdgeCell(k, k) < dstWidth)
                        PutLastCellFromLines(SrcPtr(src), src->rowBytes, k, DstPtr(dst));
                    srcLine += k;
                    imageLine += k;
                    FinishDstRow(dst);
                }
                if (srcLine == src->bandLines)
                    srcLine = -1;
                if (srcLine == -1 || dstLine == -1)
                    return;
            }
            if (srcDepth == 1 && dotGainTable == nullptr && HasRowKernel(k) && src->spans == nullptr) {
                // Rows whose k lines are all in this band are made in one go.
                while (srcLine + k <= src->bandLines && imageLine + k <= srcHeight && dstLine >= 0) {
                    CountRows(k, SrcPtr(src), src->rowBytes, DstPtr(dst), srcWidth);
                    if (FirstEdgeCell(k, k) < dstWidth)
                        PutLastCellFromLines(SrcPtr(src), src->rowBytes, k, DstPtr(dst));
                    srcLine += k;
                    imageLine += k;
                    FinishDstRow(dst);
                }
                if (srcLine == src->bandLines)
                    srcLine = -1;
                if (srcLine == -1 || dstLine == -1)
                    return;
            }
            // A cell of at most 8 x 8 pixels counts no more than 64, which fits a byte, so the
            // destination line can hold the counts until the row closes.
            if (srcDepth == 1 && k <= 8 && dotGainTable == nullptr)
                std::memset(DstPtr(dst), 0, size_t(dstWidth));
            else
                ClearRow(acc, dstWidth * 4);
        }

        if (workDepth == 8) {
            SumLine(k, dotGainTable != nullptr ? dotGainRow : SrcPtr(src), acc, srcWidth);
        } else if (dotGainTable == nullptr) {
            uint32_t const* words = reinterpret_cast<uint32_t const*>(SrcPtr(src));
            int n = 0;
            uint32_t const* pairs = SrcSpans(src, &n);
            if (pairs != nullptr && k <= 8)
                spanPixels += CountSpans(k, pairs, n, DstPtr(dst), dstWidth);
            else if (pairs != nullptr)
                spanPixels += CountSpans(k, pairs, n, acc, dstWidth);
            else switch (k) {
            case 2: CountLine2(words, DstPtr(dst), srcWidth); break;
            case 3: CountLine3(words, DstPtr(dst), srcWidth); break;
            case 4: CountLine4(words, DstPtr(dst), srcWidth); break;
            case 5: CountLine5(words, DstPtr(dst), srcWidth); break;
            case 7: CountLine7(words, DstPtr(dst), srcWidth); break;
            case 8: CountLine8(words, DstPtr(dst), srcWidth); break;
            default: CountLineAcc(k, words, acc, srcWidth); break;
            }
        } else {
            ReduceDotGainBits(k, acc);
        }

        // This may end the source band, but closing the row below needs only the sums and the
        // destination, so a row completed by the band's last line is still written.
        AdvanceSrc(src);
        ++rowLine;
        ++imageLine;
        // The image's end closes a row early. Its line count is kept in rows before rowLine is
        // reset, since the edge cells are divided by it.
        if (rowLine == k || imageLine == srcHeight) {
            const int rows = rowLine;
            rowLine = 0;
            uint8_t* out = DstPtr(dst);
            const bool inBytes = srcDepth == 1 && k <= 8 && dotGainTable == nullptr;
            const int edge = FirstEdgeCell(rows, k);
            KeepEdgeSums(out, edge, inBytes);
            if (sampleScale == 1) {
                if (k <= 8)
                    MapCounts(k, out, dstWidth);
                else if (k == 16)
                    MapCounts16(out, acc, dstWidth);
                else
                    MapCounts32(out, acc, dstWidth);
            } else if (IsPow2Factor(k)) {
                ShiftSums(k, out, acc, dstWidth);
            } else {
                DivideSums(k, out, acc, dstWidth);
            }
            if (edge < dstWidth)
                PutEdgeCells(out, edge, rows, k, false);
            FinishDstRow(dst);
        }
    }
}

// Adds one line to acc. The fixed-factor kernels take no weight, so they serve only weight 1.
void CDownSampleData::AccumulateSeparate(SDownSampleBand const* src, uint8_t const* line, int weight)
{
    int n = 0;
    if (uint32_t const* pairs = dotGainTable == nullptr && workDepth == 1 ? SrcSpans(src, &n) : nullptr) {
        // Only an integer factor takes spans (TakesSpans), each line once.
        spanPixels += CountSpans(xFactor, pairs, n, acc, dstWidth);
        return;
    }
    if (workDepth == 8) {
        if (xFactor == 0)
            RunLine8(line, acc, srcWidth, dstWidth, weight);
        else if (HasOwnKernel(xFactor) && weight == 1)
            SumLine(xFactor, line, acc, srcWidth);
        else
            StepLine8(line, acc, srcWidth, dstWidth, xFactor, weight);
        return;
    }
    uint32_t const* words = reinterpret_cast<uint32_t const*>(line);
    // At this work depth PushRow fills no dotGainRow: the window itself is reduced and line is not
    // read. ReduceDotGainBits adds nothing for factors other than 2, 4, 8, 16 and 32.
    if (dotGainTable != nullptr)
        ReduceDotGainBits(xFactor, acc);
    else if (xFactor == 0)
        RunLine1(words, acc, srcWidth, dstWidth, weight);
    else if (HasOwnKernel(xFactor) && weight == 1)
        CountLineAcc(xFactor, words, acc, srcWidth);
    else
        StepLine1(words, acc, srcWidth, dstWidth, xFactor, weight);
}

// The sign of yFactor picks the direction: positive is source lines per row, negative is rows per
// source line. imageLine counts source lines in the first case and destination lines in the
// second.
void CDownSampleData::DownSampleSeparate(SDownSampleBand* src, SDownSampleBand* dst)
{
    if (!PreRoll(src))
        return;
    // A positive factor reduces (it is derived only where the destination is
    // smaller); a forced factor of 1 thereby copies line by line.
    const bool shrink = yFactor > 0;
    while (srcLine >= 0 && dstLine >= 0) {
        if (shrink || rowLine == 0) {
            if (dotGainTable != nullptr)
                PushSource(src);
            if (rowLine == 0) {
                ClearRow(acc, dstWidth * 4);
                if (wide)
                    std::memset(acc64, 0, size_t(dstWidth) * 8);
            }
            AccumulateSeparate(src, dotGainTable != nullptr ? dotGainRow : SrcPtr(src), 1);
        }
        if (shrink) {
            if (wide && ((rowLine + 1) & flushMask) == 0) {
                AddWide(acc64, acc, dstWidth);
                ClearRow(acc, dstWidth * 4);
            }
            AdvanceSrc(src);
            ++rowLine;
            ++imageLine;
            if (rowLine == yFactor || imageLine == srcHeight) {
                if (wide && (rowLine & flushMask) != 0)
                    AddWide(acc64, acc, dstWidth);
                const int rows = rowLine;
                rowLine = 0;
                // Edge cells of an integer factor on both axes.
                const int edge = !edgeCells || xFactor <= 0 ? dstWidth
                                 : rows < yFactor               ? 0
                                 : srcWidth % xFactor != 0      ? dstWidth - 1
                                                                : dstWidth;
                KeepEdgeSums(DstPtr(dst), edge, false);
                NormaliseByArea(DstPtr(dst));
                if (edge < dstWidth)
                    PutEdgeCells(DstPtr(dst), edge, rows, xFactor, true);
                FinishDstRow(dst);
            }
        } else {
            // Enlargement (or the same height): the row is made once and copied.
            uint8_t* bytes = reinterpret_cast<uint8_t*>(acc);
            // The bytes are written over the sums they come from and stay in acc for the row's
            // remaining copies, even across destination bands. Hence acc is cleared only when
            // rowLine is back at 0.
            if (rowLine == 0)
                NormaliseByArea(bytes);
            std::memmove(DstPtr(dst), bytes, size_t(dstWidth));
            FinishDstRow(dst);
            ++rowLine;
            ++imageLine;
            if (rowLine == -yFactor || imageLine == dstHeight) {
                rowLine = 0;
                AdvanceSrc(src);
            }
        }
    }
}

// Adds a line with weight w and leaves acc empty whenever it has moved the sums to acc64. The
// flush test uses rowLine before the caller raises it, and FinishGeneralRow repeats that test with
// the same value.
void CDownSampleData::AddGeneralLine(uint8_t const* line, int w)
{
    // With flushMask 0 the weight is kept out of the 32-bit sums: the line is summed once and
    // multiplied by w on its way into acc64.
    const bool weighLater = wide && flushMask == 0;
    const int pass = weighLater ? 1 : w;
    if (workDepth == 8) {
        if (xFactor == 0)
            RunLine8(line, acc, srcWidth, dstWidth, pass);
        else
            StepLine8(line, acc, srcWidth, dstWidth, xFactor, pass);
    } else {
        uint32_t const* words = reinterpret_cast<uint32_t const*>(line);
        if (xFactor == 0)
            RunLine1(words, acc, srcWidth, dstWidth, pass);
        else
            StepLine1(words, acc, srcWidth, dstWidth, xFactor, pass);
    }
    if (weighLater) {
        MulAddWide(acc64, acc, dstWidth, w);
        ClearRow(acc, dstWidth * 4);
    } else if (wide && ((rowLine + 1) & flushMask) == 0) {
        AddWide(acc64, acc, dstWidth);
        ClearRow(acc, dstWidth * 4);
    }
}

// Adds what the last AddGeneralLine left in acc, then clears the sums after use, not before the
// next row, so the rest of a split line can be added straight away.
void CDownSampleData::FinishGeneralRow(uint8_t* out)
{
    if (wide) {
        if (flushMask != 0 && ((rowLine + 1) & flushMask) != 0)
            AddWide(acc64, acc, dstWidth);
    }
    NormaliseByArea(out);
    if (wide)
        std::memset(acc64, 0, size_t(dstWidth) * 8);
    ClearRow(acc, dstWidth * 4);
}

// Here imageLine is not a line number but the position inside the current cell, in units where a
// step is yStep and a cell is yCell. It persists between calls, so a split may fall on a band
// boundary.
void CDownSampleData::DownSampleGeneral(SDownSampleBand* src, SDownSampleBand* dst)
{
    if (!PreRoll(src))
        return;
    if (srcHeight > dstHeight) {
        // One step per source line.
        while (srcLine >= 0 && dstLine >= 0) {
            // With yStep 2 and yCell 5, positions run 2, 4, 6: the third line ends the row with a
            // = 1 and leaves b = 1 for the next. The following lines reach 3 and 5, so the fifth
            // ends its row with a = 2 and b = 0.
            int64_t pos = int64_t(imageLine) + yStep;
            int a = yStep, b = 0;
            const bool ends = pos >= yCell;
            if (ends) {
                a = int(yCell - (pos - yStep));
                b = int(pos - yCell);
                pos = b;
            }
            imageLine = int(pos);
            if (dotGainTable != nullptr)
                PushSource(src);
            uint8_t const* line = dotGainTable != nullptr ? dotGainRow : SrcPtr(src);
            AddGeneralLine(line, a);
            if (ends) {
                FinishGeneralRow(DstPtr(dst));
                // The remainder is added now because the source band may end with this line and
                // the next call could no longer read it.
                if (b != 0) {
                    rowLine = 0;
                    AddGeneralLine(line, b);
                }
                // Marks a finished row: the increment below brings it to 0, and it then becomes 1
                // if the new row already holds a share of this line.
                rowLine = -1;
            }
            AdvanceSrc(src);
            if (++rowLine == 0) {
                rowLine = b != 0 ? 1 : 0;
                FinishDstRow(dst);
            }
        }
        return;
    }
    // Enlargement: one step per destination line.
    while (srcLine >= 0 && dstLine >= 0) {
        // Here a source line is yCell long and a row takes yStep of it. With 2 and 5, the second
        // row stops at 4 and the line's last unit goes to the third row as b. The next step
        // reaches 6, past 5, so the third row takes a = 1 from the new line, and b + a makes 2
        // again.
        int64_t pos = int64_t(imageLine) + yStep;
        int a = yStep, b = 0;
        if (pos > yCell) {
            pos -= yCell;
            a = int(pos);
        }
        const bool ends = pos + yStep > yCell;
        if (ends)
            b = int(yCell - pos);
        imageLine = int(pos);
        // Several rows can come from one source line, also across destination bands, so the flag
        // lets the window move once per source line.
        if (dotGainTable != nullptr && !linePushed) {
            PushSource(src);
            linePushed = true;
        }
        uint8_t const* line = dotGainTable != nullptr ? dotGainRow : SrcPtr(src);
        AddGeneralLine(line, a);
        FinishGeneralRow(DstPtr(dst));
        // b is 0 when the row ends exactly on the line's border; the line is then used up, with
        // nothing to carry over.
        if (ends && b != 0) {
            rowLine = 0;
            AddGeneralLine(line, b);
        }
        FinishDstRow(dst);
        if (ends) {
            AdvanceSrc(src);
            linePushed = false;
            rowLine = b != 0 ? 1 : 0;
        } else {
            ++rowLine;
        }
    }
}
