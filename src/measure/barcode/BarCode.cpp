#include "measure/barcode/BarCode.h"

#include "foundation/Memory.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>

namespace {

// A block of n ints from the counted allocator; null when n is not positive,
// too large, or memory runs out.
int* AllocateInts(long long n)
{
    if (n <= 0 || n > static_cast<long long>(UINT_MAX / sizeof(int)))
        return nullptr;
    return static_cast<int*>(AllocateMemory(static_cast<unsigned>(n * sizeof(int))));
}

// The pixel as seen from a run of the given level: 0 is the run's own level,
// 255 the other one.
inline int Relative(int value, int level)
{
    return level == 0 ? value : 255 - value;
}

} // namespace

// ---------------------------------------------------------------------------
// CBarCodeRaw

void CBarCodeRaw::FreeRows()
{
    for (int i = 0; i < rowCount; ++i) {
        if (rows != nullptr)
            FreeMemory(rows[i].widths);
        if (reversedRows != nullptr)
            FreeMemory(reversedRows[i].widths);
    }
    FreeMemory(rows);
    FreeMemory(reversedRows);
    FreeMemory(rankOrder);
    rows = nullptr;
    reversedRows = nullptr;
    rankOrder = nullptr;
    rowCount = 0;
}

bool CBarCodeRaw::AllocateRows(int count)
{
    FreeRows();
    unsigned bytes = static_cast<unsigned>(count) * sizeof(SBarCodeRow);
    rows = static_cast<SBarCodeRow*>(AllocateMemory(bytes));
    reversedRows = static_cast<SBarCodeRow*>(AllocateMemory(bytes));
    if (rows == nullptr || reversedRows == nullptr) {
        FreeMemory(rows);
        FreeMemory(reversedRows);
        rows = reversedRows = nullptr;
        return false;
    }
    for (int i = 0; i < count; ++i) {
        rows[i] = SBarCodeRow();
        reversedRows[i] = SBarCodeRow();
    }
    rowCount = count;
    return true;
}

bool CBarCodeRaw::ReadLine(unsigned char const* px, int width, int* scratch, SBarCodeRow* out)
{
    int level = px[0];
    if (level != 0 && level != 255)
        return false;
    int runs = 0;
    int smallest = INT_MAX;
    int share = 255; // part of the run's first pixel that belongs to it
    int x = 1;
    for (;;) {
        int sum = share;
        while (x < width && Relative(px[x], level) == 0) {
            sum += 255;
            ++x;
        }
        int b = 255;
        bool atEnd = x >= width;
        if (!atEnd) {
            b = Relative(px[x], level);
            if (b != 255) {
                // A grey edge pixel: the pixel after it must be the other level,
                // or (an element narrower than two pixels) the one after that
                // must be this level again.
                if (x + 1 >= width)
                    return false;
                if (Relative(px[x + 1], level) != 255) {
                    if (x + 2 >= width || Relative(px[x + 2], level) != 0)
                        return false;
                }
            }
        }
        int run = atEnd ? sum : sum + 255 - b;
        scratch[runs++] = run;
        if (run < smallest)
            smallest = run;
        if (atEnd)
            break;
        // The edge pixel's 255 - b belonged to the run that ended; its b starts
        // the next one.
        share = b;
        level = 255 - level;
        ++x;
    }
    int* widths = AllocateInts(runs);
    if (widths == nullptr)
        return false;
    std::copy(scratch, scratch + runs, widths);
    out->widths = widths;
    out->runCount = runs;
    out->smallestRun = smallest;
    out->firstLevel = static_cast<unsigned char>(px[0]);
    return true;
}

bool CBarCodeRaw::ReadFallbackLine(unsigned char const* image, int width, int height, int line, int* scratch)
{
    if (line < 0 || line >= height || !AllocateRows(1))
        return false;
    rows[0].lineCount = 1;
    rows[0].firstLine = line;
    return ReadLine(image + static_cast<std::size_t>(line) * width, width, scratch, &rows[0]);
}

bool CBarCodeRaw::BuildReversedRows()
{
    for (int i = 0; i < rowCount; ++i) {
        SBarCodeRow const& src = rows[i];
        SBarCodeRow& dst = reversedRows[i];
        dst.lineCount = src.lineCount;
        dst.runCount = src.runCount;
        dst.smallestRun = src.smallestRun;
        dst.firstLine = src.firstLine;
        // The reversed row starts with the last run.
        dst.firstLevel = src.runCount % 2 == 1 ? src.firstLevel : static_cast<unsigned char>(255 - src.firstLevel);
        dst.widths = AllocateInts(src.runCount);
        if (dst.widths == nullptr)
            return false;
        std::reverse_copy(src.widths, src.widths + src.runCount, dst.widths);
    }
    return true;
}

bool CBarCodeRaw::BuildRankOrder()
{
    rankOrder = AllocateInts(rowCount);
    if (rankOrder == nullptr)
        return false;
    for (int i = 0; i < rowCount; ++i)
        rankOrder[i] = i;
    SBarCodeRow const* r = rows;
    std::stable_sort(rankOrder, rankOrder + rowCount,
        [r](int a, int b) { return r[a].lineCount > r[b].lineCount; });
    return true;
}

int CBarCodeRaw::GetRowByRank(int rank) const
{
    if (rank < 0 || rank >= rowCount || rankOrder == nullptr)
        return -1;
    return rankOrder[rank];
}

bool CBarCodeRaw::Read(unsigned char const* image, int width, int height, int line)
{
    FreeRows();
    reversed = 0;
    significantIndex = 0;
    source = nullptr;
    sourceWidth = sourceHeight = 0;
    if (image == nullptr || width <= 0 || height <= 0)
        return false;

    // Groups of identical consecutive lines: first line and length. There are
    // at most height / 2 of them.
    int capacity = height / 2 + 1;
    int* groupStart = AllocateInts(capacity);
    int* groupLength = AllocateInts(capacity);
    int* scratch = AllocateInts(static_cast<long long>(width) + 1);
    bool ok = groupStart != nullptr && groupLength != nullptr && scratch != nullptr;
    int groups = 0;
    if (ok) {
        int i = 0;
        while (i < height) {
            int j = i + 1;
            while (j < height
                && CompareMemory(image + static_cast<std::size_t>(j - 1) * width,
                       image + static_cast<std::size_t>(j) * width, width) == 0)
                ++j;
            if (j - i >= 2) {
                groupStart[groups] = i;
                groupLength[groups] = j - i;
                ++groups;
            }
            i = j;
        }
    }

    if (ok) {
        bool grouped = groups > 0 && AllocateRows(groups);
        for (int g = 0; grouped && g < groups; ++g) {
            rows[g].lineCount = groupLength[g];
            rows[g].firstLine = groupStart[g];
            grouped = ReadLine(image + static_cast<std::size_t>(groupStart[g]) * width, width, scratch, &rows[g]);
        }
        // No group, or a group line that cannot be read: the given line alone.
        if (!grouped)
            ok = ReadFallbackLine(image, width, height, line, scratch);
    }
    ok = ok && BuildReversedRows() && BuildRankOrder();

    FreeMemory(groupStart);
    FreeMemory(groupLength);
    FreeMemory(scratch);
    // The image stays available when its lines give no rows: a matrix
    // symbol whose module rows leave faint grey lines may still be sampled
    // from it.
    source = image;
    sourceWidth = width;
    sourceHeight = height;
    if (!ok) {
        FreeRows();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// CBarCode

CBarCode::CBarCode(CBarCodeRaw* rawData)
    : row(rawData->GetSignificantIndex())
    , raw(rawData)
{
}

int CBarCode::ModulesOf(int i, int width) const
{
    if (narrowWide && i >= 1 && i <= elementCount - 2)
        return width > ((i & 1) != 0 ? barThreshold : spaceThreshold) ? wideModules : 1;
    int m = moduleWidth;
    if (m <= 0)
        return 0;
    long long c = (i & 1) != 0 ? barWidthGain : -barWidthGain;
    return static_cast<int>((width + c + m / 2) / m);
}

bool CBarCode::IsModules(int i, int modules) const
{
    return i >= 0 && i < elementCount && GetModules(i) == modules;
}

int CBarCode::ReadPattern(int start, int step, int count, int maxModules, int totalModules) const
{
    if (start < 0 || step <= 0 || count <= 0
        || static_cast<long long>(start) + static_cast<long long>(step) * count > elementCount)
        return -1;
    unsigned code = 0;
    int sum = 0;
    for (int k = 0, i = start; k < count; ++k, i += step) {
        int m = GetModules(i);
        if (m <= 0 || m > maxModules)
            return -1;
        sum += m;
        if (sum > totalModules || sum > 30)
            return -1;
        code = ~((code << m) | ((1u << m) - 1u));
    }
    if (sum != totalModules)
        return -1;
    if ((count & 1) != 0)
        code = ~code;
    return static_cast<int>(code);
}

bool CBarCode::MeasureModules(CUIBarCode* result, int extra)
{
    result->valid = false;
    narrowWide = false;
    int b = GetNumBars();
    if (elementCount != 0 && elementCount != b)
        return false;
    elementCount = b - extra;
    // At least one inner element, and the window inside the row.
    if (elementCount < 3 || elementOffset < 0 || elementOffset + elementCount > b)
        return false;
    if (moduleCount == 0) {
        int c = BarWidth(elementCount - 2);
        if (c < 0)
            return false;
        moduleCount = c;
    }
    long long total = 0;
    for (int i = 1; i <= elementCount - 2; ++i)
        total += GetBar(i);
    if (total > INT_MAX)
        return false;
    totalWidth = static_cast<int>(total);
    barWidthGain = 0;
    moduleWidth = moduleCount != 0 ? totalWidth / moduleCount : GetSmallestBarWidth();
    // Module counts divide by the module width: a window finer than one pixel
    // per module is no symbol we can measure.
    if (moduleWidth < kMinModuleWidth)
        return false;
    FitBarWidthGain(result);
    if (moduleCount != 0) {
        moduleWidth = static_cast<int>((static_cast<long long>(totalWidth) - barWidthGain) / moduleCount);
        if (moduleWidth < kMinModuleWidth)
            return false;
        FitBarWidthGain(result);
    }
    return true;
}

template <class Modules>
void CBarCode::FitWith(CUIBarCode* result, Modules const& modulesOf)
{
    int n = elementCount;
    int const* const widths = raw->GetRows()[row].widths + elementOffset;
    long long h = n / 2;
    long long wb = 0, ws = 0, qb = 0, qs = 0;
    for (int i = 1; i <= n - 2; ++i) {
        int w = widths[i];
        int q = modulesOf(i, barWidthGain);
        if ((i & 1) != 0) {
            wb += w;
            qb += q;
        } else {
            ws += w;
            qs += q;
        }
    }
    long long d = (h - 1) * qb + h * qs;
    double f = d != 0 ? static_cast<double>(qb * ws - qs * wb) / static_cast<double>(d) : 0.0;
    // A gain beyond the whole window is noise; keep it in range of an int.
    double limit = static_cast<double>(totalWidth);
    f = std::clamp(f, -limit, limit);
    barWidthGain = static_cast<int>(std::trunc(f + 0.5));

    long long smallest = totalWidth, largest = 0, sum = 0;
    for (int i = 1; i <= n - 2; ++i) {
        int w = widths[i];
        int q = modulesOf(i, barWidthGain);
        if (q <= 0)
            q = 1;
        long long u = w / q + ((i & 1) != 0 ? barWidthGain : -barWidthGain);
        smallest = std::min(smallest, u);
        largest = std::max(largest, u);
        sum += u;
    }
    double mean = static_cast<double>(sum) / static_cast<double>(n > 2 ? n - 2 : 1);
    result->gain = f / 255.0;
    result->minModule = static_cast<double>(smallest) / 255.0;
    result->maxModule = static_cast<double>(largest) / 255.0;
    result->meanModule = mean / 255.0;
    // The mean module in inches as a percentage of 0.013 inch.
    result->magnification = resolution > 0
        ? static_cast<int>(std::trunc(0.5 + result->meanModule / resolution * 7692.307692307692))
        : 0;
}

void CBarCode::FitBarWidthGain(CUIBarCode* result)
{
    // The module counts of the inner elements as GetModules gives them, with
    // the choice between the two readings taken once, out of the loops: this
    // runs for every window of every row.
    int const* const w = raw->GetRows()[row].widths + elementOffset;
    int const m = moduleWidth;
    if (narrowWide) {
        FitWith(result, [&](int i, int) { return w[i] > ((i & 1) != 0 ? barThreshold : spaceThreshold) ? wideModules : 1; });
    } else if (m <= 0) {
        FitWith(result, [](int, int) { return 0; });
    } else if (totalWidth < INT_MAX / 4) {
        // Every width and the gain (at most the window's width) add up
        // inside an int: a 32-bit division.
        FitWith(result, [&](int i, int gain) { return (w[i] + ((i & 1) != 0 ? gain : -gain) + m / 2) / m; });
    } else {
        FitWith(result, [&](int i, int gain) {
            return static_cast<int>((w[i] + static_cast<long long>((i & 1) != 0 ? gain : -gain) + m / 2) / m);
        });
    }
}

bool CBarCode::TryDecode(CUIBarCode* result, int extra)
{
    if (!MeasureModules(result, extra))
        return false;
    bool ok = CheckGuards() && DecodeSymbol(result);
    if (!ok) {
        raw->ReverseBars();
        ok = CheckGuards() && DecodeSymbol(result);
        if (ok)
            RecordWindowExtent();
        raw->ReverseBars();
    } else {
        RecordWindowExtent();
    }
    if (ok && narrowWide)
        FitNarrowWideGeometry(result);
    result->valid = ok;
    return ok;
}

void CBarCode::RecordWindowExtent()
{
    SBarCodeRow const& r = raw->GetRows()[row];
    long long before = 0, line = 0;
    for (int k = 0; k < r.runCount; ++k) {
        if (k <= elementOffset)
            before += r.widths[k];
        line += r.widths[k];
    }
    double x0 = static_cast<double>(before) / 255.0;
    double x1 = static_cast<double>(before + totalWidth) / 255.0;
    double lineWidth = static_cast<double>(line) / 255.0;
    // The reversed rows count from the right end of the line.
    extent.left = raw->IsReversed() ? lineWidth - x1 : x0;
    extent.right = raw->IsReversed() ? lineWidth - x0 : x1;
    extent.top = r.firstLine;
    extent.bottom = r.firstLine + r.lineCount;
    haveExtent = true;
}

bool CBarCode::GetSymbolExtent(SBarCodeExtent* out) const
{
    if (!haveExtent)
        return false;
    *out = extent;
    return true;
}

bool CBarCode::IsPaper(int i) const
{
    SBarCodeRow const& r = raw->GetRows()[row];
    int k = i + elementOffset;
    return (r.firstLevel == 0) == (k % 2 == 0);
}

namespace {

// Splits the widths of the elements first, first + 2, ... up to last into a
// narrow and a wide class by two-means. False when there are not two classes
// (the widest less than 1.3 times the narrowest), or an element lies further
// from its class mean than a third of the distance between the means: a
// symbol's narrow elements are alike, and so are its wide ones.
bool SplitNarrowWide(CBarCode const& bc, int first, int last, double* narrow, double* wide)
{
    int lo = INT_MAX, hi = 0;
    for (int i = first; i <= last; i += 2) {
        int w = bc.GetBar(i);
        lo = std::min(lo, w);
        hi = std::max(hi, w);
    }
    if (lo <= 0 || hi * 10LL < lo * 13LL)
        return false;
    double t = (static_cast<double>(lo) + hi) / 2;
    double n = 0, wd = 0;
    for (int pass = 0; pass < 8; ++pass) {
        double sumNarrow = 0, sumWide = 0;
        int countNarrow = 0, countWide = 0;
        for (int i = first; i <= last; i += 2) {
            int w = bc.GetBar(i);
            if (w > t) {
                sumWide += w;
                ++countWide;
            } else {
                sumNarrow += w;
                ++countNarrow;
            }
        }
        if (countNarrow == 0 || countWide == 0)
            return false;
        n = sumNarrow / countNarrow;
        wd = sumWide / countWide;
        double next = (n + wd) / 2;
        if (next == t)
            break;
        t = next;
    }
    double tolerance = (wd - n) / 3;
    for (int i = first; i <= last; i += 2) {
        int w = bc.GetBar(i);
        if (std::fabs(w - (w > t ? wd : n)) > tolerance)
            return false;
    }
    *narrow = n;
    *wide = wd;
    return true;
}

} // namespace

bool CBarCode::ClassifyNarrowWide(int wide, bool spacesVary)
{
    narrowWide = false;
    int last = elementCount - 2;
    if (last < 3)
        return false;
    double narrowBar, wideBar, narrowSpace, wideSpace;
    if (!SplitNarrowWide(*this, 1, last, &narrowBar, &wideBar))
        return false;
    double const barStep = wideBar - narrowBar;
    if (spacesVary) {
        if (!SplitNarrowWide(*this, 2, last, &narrowSpace, &wideSpace))
            return false;
        // Gain moves the bars against the spaces, not the step from narrow
        // to wide, which both must share.
        double spaceStep = wideSpace - narrowSpace;
        if (std::fabs(barStep - spaceStep) > 0.3 * std::max(barStep, spaceStep))
            return false;
    } else {
        double sum = 0;
        int count = 0;
        for (int i = 2; i <= last; i += 2) {
            sum += GetBar(i);
            ++count;
        }
        narrowSpace = sum / count;
        for (int i = 2; i <= last; i += 2)
            if (std::fabs(GetBar(i) - narrowSpace) > barStep / 3)
                return false;
        wideSpace = narrowSpace + barStep;
    }
    // The gain adds to a bar what it takes from a space: the sums of a bar
    // and a space are the module widths free of it.
    double ratio = (wideBar + wideSpace) / (narrowBar + narrowSpace);
    if (ratio < 1.7 || ratio > 3.4)
        return false;
    barThreshold = static_cast<int>(std::lround((narrowBar + wideBar) / 2));
    spaceThreshold = static_cast<int>(std::lround((narrowSpace + wideSpace) / 2));
    narrowWideRatio = ratio;
    wideModules = wide;
    narrowWide = true;
    return true;
}

void CBarCode::FitNarrowWideGeometry(CUIBarCode* result)
{
    int const saved = wideModules;
    wideModules = narrowWideRatio >= 2.5 ? 3 : 2;
    long long modules = 0;
    for (int i = 1; i <= elementCount - 2; ++i)
        modules += GetModules(i);
    if (modules > 0 && totalWidth / modules > 0) {
        moduleCount = static_cast<int>(modules);
        moduleWidth = static_cast<int>(totalWidth / modules);
        FitBarWidthGain(result);
        moduleWidth = static_cast<int>((static_cast<long long>(totalWidth) - barWidthGain) / modules);
        if (moduleWidth > 0)
            FitBarWidthGain(result);
    }
    wideModules = saved;
}

bool CBarCode::DecodeRow(CUIBarCode* result)
{
    int nominalElements = GetNBars();
    if (nominalElements != 0)
        nominalElements += 2;
    int nominalModules = GetNWidth();
    elementCount = nominalElements;
    moduleCount = nominalModules;
    elementOffset = 0;
    if (TryDecode(result, 0))
        return true;
    for (int extra = 1; extra <= 4; ++extra) {
        for (int offset = std::min(extra, 2); offset >= std::max(extra - 2, 0); --offset) {
            elementOffset = offset;
            moduleCount = nominalModules;
            elementCount = nominalModules != 0 ? nominalElements + extra : 0;
            if (TryDecode(result, extra))
                return true;
        }
    }
    return false;
}

bool CBarCode::Decode(double res, CUIBarCode* result)
{
    resolution = res;
    result->valid = false;
    haveExtent = false;
    // The row that stands for the most image lines is the likeliest to cross
    // the bars; blank margins above or below them form rows of their own.
    for (int rank = 0; rank < raw->GetRowCount(); ++rank) {
        row = raw->GetRowByRank(rank);
        if (DecodeRow(result))
            return true;
    }
    return false;
}
