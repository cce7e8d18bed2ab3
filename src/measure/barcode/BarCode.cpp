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
    return true;
}

bool CBarCodeRaw::ReadFallbackLine(unsigned char const* image, int width, int height, int line, int* scratch)
{
    if (line < 0 || line >= height || !AllocateRows(1))
        return false;
    rows[0].lineCount = 1;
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
    if (!ok)
        FreeRows();
    return ok;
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

void CBarCode::FitBarWidthGain(CUIBarCode* result)
{
    int n = elementCount;
    long long h = n / 2;
    long long wb = 0, ws = 0, qb = 0, qs = 0;
    for (int i = 1; i <= n - 2; ++i) {
        int w = GetBar(i);
        int q = GetModules(i);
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
        int w = GetBar(i);
        long long q = GetModules(i);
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

bool CBarCode::TryDecode(CUIBarCode* result, int extra)
{
    if (!MeasureModules(result, extra))
        return false;
    bool ok = CheckGuards() && DecodeSymbol(result);
    if (!ok) {
        raw->ReverseBars();
        ok = CheckGuards() && DecodeSymbol(result);
        raw->ReverseBars();
    }
    result->valid = ok;
    return ok;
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
    // The row that stands for the most image lines is the likeliest to cross
    // the bars; blank margins above or below them form rows of their own.
    for (int rank = 0; rank < raw->GetRowCount(); ++rank) {
        row = raw->GetRowByRank(rank);
        if (DecodeRow(result))
            return true;
    }
    return false;
}
