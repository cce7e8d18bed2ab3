// Set-up of the line reducer: shared tables, factor derivation, run table,
// accumulators and the 64-bit overflow test.
#include "reduction/DownSampleData.h"

#include "reduction/Allocation.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

const uint8_t ByteBitCount[256] = {
#define QV_B2(n) n, n + 1, n + 1, n + 2
#define QV_B4(n) QV_B2(n), QV_B2(n + 1), QV_B2(n + 1), QV_B2(n + 2)
#define QV_B6(n) QV_B4(n), QV_B4(n + 1), QV_B4(n + 1), QV_B4(n + 2)
    QV_B6(0), QV_B6(1), QV_B6(1), QV_B6(2)
#undef QV_B6
#undef QV_B4
#undef QV_B2
};

uint8_t BitCountTable[65536];
uint8_t BitExpandTable[256][8];

namespace {

std::once_flag gTablesBuilt;

void BuildSharedTables()
{
    for (int i = 0; i < 65536; ++i)
        BitCountTable[i] = uint8_t(ByteBitCount[i & 0xFF] + ByteBitCount[i >> 8]);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 8; ++k)
            BitExpandTable[i][k] = (i >> (7 - k)) & 1 ? 0xFF : 0x00;
}

// Integer factor of one axis, or 0 when the two sizes are in no integer ratio.
int DeriveFactor(int64_t s, int64_t d)
{
    if (s > d) {
        int64_t q = (s + d - 1) / d;
        return (s + q - 1) / q == d ? int(q) : 0;
    }
    int64_t q = (d + s - 1) / s;
    return (d + q - 1) / q == s ? int(-q) : 0;
}

bool IsEqualMode(int m)
{
    return m == 2 || m == 3 || m == 4 || m == 5 || m == 7 || m == 8 || m == 16 || m == 32;
}

// Weight of one axis in a cell (an integer reduction weighs its factor, an
// enlargement 1, a general ratio the source size over the common divisor).
int64_t AxisWeight(int factor, int s, int d)
{
    if (factor > 0)
        return factor;
    if (factor < 0)
        return 1;
    return s / CDownSampleData::GreatestCommonDivisor(std::max(s, d), std::min(s, d));
}

} // namespace

void BuildSharedBitTables() { std::call_once(gTablesBuilt, BuildSharedTables); }

CDownSampleData::CDownSampleData() { BuildSharedBitTables(); }

CDownSampleData::~CDownSampleData() { ReleaseBlocks(); }

void CDownSampleData::ReleaseBlocks()
{
    qvreduce::Release(runTable);
    qvreduce::Release(dotGainRow);
    if (ownsAcc)
        qvreduce::Release(acc);
    qvreduce::Release(acc64);
    qvreduce::Release(ring);
    runTable = nullptr;
    dotGainRow = nullptr;
    acc = nullptr;
    ownsAcc = false;
    acc64 = nullptr;
    ring = nullptr;
    for (auto& l : ringLines)
        l = nullptr;
}

int CDownSampleData::GreatestCommonDivisor(int a, int b)
{
    while (b != 0) {
        int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

int CDownSampleData::BuildRunTable(SRunEntry* table, int a, int b)
{
    const int L = std::max(a, b), S = std::min(a, b);
    const int g = GreatestCommonDivisor(L, S);
    const int64_t s = S / g, l = L / g;
    int64_t accum = 0, carried = 0;
    int32_t count = 0;
    int entry = 0;
    for (int i = 0; i < L; ++i) {
        accum += s;
        ++count;
        if (accum >= l) {
            accum -= l;
            int32_t trailing = 0;
            if (accum > 0) {
                --count;
                trailing = int32_t(s - accum);
            }
            table[entry++] = SRunEntry{int32_t(carried), count, trailing};
            carried = accum;
            count = 0;
        }
    }
    return int(s);
}

bool CDownSampleData::SetParameters(int m, int sw, int sh, int sd, int dw, int dh, int dd)
{
    // Sizes come from page-buffer headers: refuse what the reduction cannot
    // hold instead of dividing by zero or overrunning a row.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || (sd != 1 && sd != 8))
        return false;

    ReleaseBlocks();
    areaTable.clear();
    spanPixels = 0;
    dotGain = false;
    marginAbove = marginBelow = 0;
    mode = m;
    srcWidth = sw;
    srcHeight = sh;
    srcDepth = sd;
    dstWidth = dw;
    dstHeight = dh;
    dstDepth = dd;
    xFactor = yFactor = 0;
    runUnit = 0;

    if (IsEqualMode(m)) {
        if ((int64_t(sw) + m - 1) / m > dw)
            return false;
    } else if (m != 0) {
        mode = 0;
        xFactor = yFactor = m;
    } else {
        xFactor = DeriveFactor(sw, dw);
        yFactor = DeriveFactor(sh, dh);
    }
    if (mode == 0) {
        // Integer kernels write ceil(source / factor) sums.
        if (xFactor > 0 && (int64_t(sw) + xFactor - 1) / xFactor > dw)
            return false;
        // One weighted line must fit the 32-bit row and a whole cell the 64-bit one.
        const int64_t xw = AxisWeight(xFactor, sw, dw), yw = AxisWeight(yFactor, sh, dh);
        if (xw * 255 > INT32_MAX || xw * yw > INT64_MAX / 256)
            return false;
    }

    accBytes = int(std::min<int64_t>(int64_t(dw) * 4, INT32_MAX));
    acc = static_cast<int32_t*>(qvreduce::Allocate(uint64_t(dw) * 4));
    if (acc == nullptr)
        return false;
    ownsAcc = true;
    acc64 = static_cast<int64_t*>(qvreduce::Allocate(uint64_t(dw) * 8));
    if (acc64 == nullptr)
        return false;
    std::memset(acc, 0, size_t(dw) * 4);
    std::memset(acc64, 0, size_t(dw) * 8);

    if (mode == 0 && xFactor == 0) {
        runTable = static_cast<SRunEntry*>(qvreduce::Allocate(uint64_t(dw) * sizeof(SRunEntry)));
        if (runTable == nullptr)
            return false;
        runUnit = BuildRunTable(runTable, sw, dw);
    }
    return true;
}

bool CDownSampleData::SetFactors(int xf, int yf)
{
    if (srcWidth <= 0 || dstWidth <= 0 || xf < 1 || yf < 1)
        return false;
    if ((int64_t(srcWidth) + xf - 1) / xf > dstWidth || (int64_t(srcHeight) + yf - 1) / yf > dstHeight)
        return false;
    if (int64_t(xf) * 255 > INT32_MAX || int64_t(xf) * yf > INT64_MAX / 256)
        return false;
    qvreduce::Release(runTable);
    runTable = nullptr;
    runUnit = 0;
    mode = 0;
    xFactor = xf;
    yFactor = yf;
    return true;
}

bool CDownSampleData::SetupDotGain(char paperByte, int width, int unit)
{
    if (srcDepth != 1 || width < srcWidth || width <= 0 || unit <= 0 || (unit & (unit - 1)) != 0)
        return false;
    dotGain = true;
    paper = uint8_t(paperByte);
    const int64_t padded = (int64_t(width) + unit - 1) & ~int64_t(unit - 1);
    // One whole word of paper always follows the line's last word, so the row
    // filters may read one word past the line.
    const int64_t words = (padded + 31) / 32 + 2;
    if (words * 20 > INT32_MAX)
        return false;
    ringWords = int(words);
    // Whole words of the padded line are copied: the words are native, so a
    // part of a word would bring in the wrong pixels on a little-endian host.
    ringLineBytes = int(((padded + 31) / 32) * 4);
    qvreduce::Release(ring);
    ring = static_cast<uint32_t*>(qvreduce::Allocate(uint64_t(words) * 20));
    if (ring == nullptr)
        return false;
    std::memset(ring, paper, size_t(words) * 20);
    for (int k = 0; k < 5; ++k)
        ringLines[k] = ring + size_t(k) * size_t(words);
    qvreduce::Release(dotGainRow);
    dotGainRow = static_cast<uint8_t*>(qvreduce::Allocate(uint64_t(width)));
    return dotGainRow != nullptr;
}

bool CDownSampleData::SetDotGainMargins(int above, int below)
{
    if (!dotGain || ring == nullptr || rowsFed != 0 || above < 0 || below < 0 || above > 2 || below > 2)
        return false;
    marginAbove = above;
    marginBelow = below;
    return true;
}

void CDownSampleData::CompleteSetup()
{
    if (srcWidth <= 0)
        return; // SetParameters did not succeed: nothing to derive

    if (mode != 0) {
        sampleScale = dotGain ? 8 : srcDepth;
        workDepth = srcDepth;
        if (dotGain && (mode == 3 || mode == 5 || mode == 7))
            workDepth = 8;
        return;
    }
    int gy = 1;
    int64_t lineUnit = 1;
    if (yFactor == 0) {
        gy = GreatestCommonDivisor(std::max(srcHeight, dstHeight), std::min(srcHeight, dstHeight));
        lineUnit = dstHeight / gy;
    }
    const int64_t xw = AxisWeight(xFactor, srcWidth, dstWidth);
    const int64_t yw = yFactor > 0 ? yFactor : yFactor < 0 ? 1 : srcHeight / gy;
    cellArea64 = xw * yw;
    cellArea = int(uint32_t(uint64_t(cellArea64)));
    sampleScale = dotGain ? 8 : srcDepth;
    workDepth = sampleScale;
    if (dotGain && yFactor != 0 &&
        (xFactor == 2 || xFactor == 4 || xFactor == 8 || xFactor == 16 || xFactor == 32))
        workDepth = 1;
    const int64_t m = (int64_t(1) << sampleScale) - 1;
    wide = cellArea64 * m > INT32_MAX;
    flushMask = 1;
    if (wide) {
        flushMask = 0;
        for (int i = 1; i <= 31; ++i) {
            __int128 p = __int128(lineUnit) * (__int128(1) << i) * xw * m;
            if (p > INT32_MAX)
                break;
            flushMask = int((int64_t(1) << i) - 1);
        }
    }
    yStep = std::min(srcHeight, dstHeight) / gy;
    yCell = std::max(srcHeight, dstHeight) / gy;
    // Counts of set pixels are at most the cell's weight: a table of the
    // scaled values serves the rows of a small cell in place of a division each.
    areaTable.clear();
    if (!wide && sampleScale == 1 && cellArea > 0 && cellArea <= kAreaTableLimit) {
        areaTable.resize(size_t(cellArea) + 1);
        for (int i = 0; i <= cellArea; ++i)
            areaTable[size_t(i)] = uint8_t(i * 255 / cellArea);
    }
}

bool CDownSampleData::TakesSpans() const
{
    return srcDepth == 1 && !dotGain && workDepth == 1 && (mode != 0 || (yFactor > 0 && xFactor > 0));
}

void CDownSampleData::SetTemp(int* row, int bytes)
{
    // An owned row is released whenever it is replaced; a borrowed one never is.
    if (acc != nullptr && ownsAcc)
        qvreduce::Release(acc);
    acc = reinterpret_cast<int32_t*>(row);
    accBytes = row != nullptr ? bytes : 0;
    ownsAcc = false;
}
