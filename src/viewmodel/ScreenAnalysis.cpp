// Screen ruling and angle by FFT.
//
// The measurement transforms squares of growing side anchored where the drag
// started, takes the strongest peak of each square's spectrum in the
// quadrant of non-negative frequencies as that size's estimate, and combines
// the estimates of all sizes by consensus. Estimates are kept per size, so a
// drag that keeps growing from the same corner only computes the new sizes;
// work is cut into slices of a few ticks, and sizes whose frequency grid
// cannot reach the established ruling and angle range are skipped.
#include "viewmodel/RoamManager.h"

#include "foundation/FileIO.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "raster/BitMap.h"
#include "raster/PageBuffer.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kSampleScale = 0.00784313725490196; // 2 / 255
constexpr int kMaxTiles = 121;
// Power (of the harmonic's) a fundamental below the strongest peak needs to
// be taken for the screen.
constexpr double kFundamentalShare = 0.25;
// Sizes within this distance form the run whose cheapest size is taken
// while an entry gathers estimates above the dense sizes.
constexpr int kCheapRun = 8;

// A ratio of two differences folded into 0 .. 1.
double Folded(double a, double b)
{
    if (a <= b)
        return b > 0.0 ? a / b : 1.0;
    return b / a;
}

// Offset toward the stronger neighbour, at most a quarter bin.
double QuarterBinOffset(double dLow, double dHigh)
{
    if (dLow >= dHigh)
        return dLow > 0.0 ? 0.25 * (1.0 - dHigh / dLow) : 0.0;
    return -0.25 * (1.0 - dLow / dHigh);
}

std::array<fftw_plan, kScreenMaxSize + 1>& PlanCache()
{
    static std::array<fftw_plan, kScreenMaxSize + 1> plans{};
    return plans;
}

long long g_TransformsExecuted = 0;
int const* g_CostOverride = nullptr;

bool IsInterior(int index, int n) { return index != 0 && index != n / 2 - 1; }

// The part of the square (level pixels) that plane s of a data tile covers;
// the tile's origin is in view pixels (divided by the enlargement f).
bool TileSpan(CBitMap const* tile, int s, int f, int x0, int y0, int x1, int y1, int* tx, int* ty, int* cx0,
              int* cx1, int* cy0, int* cy1)
{
    if (s >= tile->Depth() || tile->Pixels() == nullptr)
        return false;
    *tx = tile->OriginX();
    *ty = tile->OriginY();
    if (f > 1) {
        *tx /= f;
        *ty /= f;
    }
    *cx0 = std::max(x0, *tx);
    *cx1 = std::min(x1, *tx + tile->Width() - 1);
    *cy0 = std::max(y0, *ty);
    *cy1 = std::min(y1, *ty + tile->Height() - 1);
    return *cx0 <= *cx1 && *cy0 <= *cy1;
}

} // namespace

namespace qvscreen {

double Hundredths(double v) { return std::trunc(v * 100.0 + 0.5) * 0.01; }

void RulingAndAngle(double column, double row, double resX, double resY, int n, double* ruling, double* angle)
{
    double const fx = column * resX / n, fy = row * resY / n;
    *ruling = Hundredths(std::sqrt(fx * fx + fy * fy));
    *angle = Hundredths(90.0 - std::atan2(fy, fx) * kDegreesPerRadian);
}

double SpectrumPower(double const* spectrum, int n, int row, int col)
{
    int const half = n / 2 + 1;
    row = ((row % n) + n) % n;
    col = ((col % n) + n) % n;
    if (col >= half) {
        col = n - col;
        row = (n - row) % n;
    }
    double const* b = spectrum + size_t(row) * size_t(2 * half) + size_t(col) * 2;
    return b[0] * b[0] + b[1] * b[1];
}

double PeakClearance(double const* spectrum, int n, int row, int col, int ring)
{
    double const p = SpectrumPower(spectrum, n, row, col);
    double most = 0.0;
    for (int dr = -ring; dr <= ring; ++dr)
        for (int dc = -ring; dc <= ring; ++dc) {
            if (std::max(std::abs(dr), std::abs(dc)) != ring)
                continue;
            int const r = row + dr, c = col + dc;
            if (std::abs(r) <= 2 && std::abs(c) <= 2)
                continue;
            most = std::max(most, SpectrumPower(spectrum, n, r, c));
        }
    return most > 0.0 ? p / most : HUGE_VAL;
}

bool ShowsScreen(double const* spectrum, int n, int row, int col)
{
    if (row == 0 && col == 0)
        return false;
    double const periods = std::sqrt(double(row) * row + double(col) * col), period = n / periods;
    if (period < kScreenMinPeriod || period > kScreenMaxPeriod || periods < kScreenMinPeriods)
        return false;
    if (PeakClearance(spectrum, n, row, col, kScreenClearRing) < kScreenClearRatio)
        return false;
    // The same frequency turned by 90 degrees, where a dot screen has its
    // second component; a line screen has none there.
    double const p = SpectrumPower(spectrum, n, row, col);
    int pr = col, pc = -row;
    double partner = 0.0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            double const q = SpectrumPower(spectrum, n, col + dr, -row + dc);
            if (q > partner) {
                partner = q;
                pr = col + dr;
                pc = -row + dc;
            }
        }
    return partner < kScreenPartnerShare * p || PeakClearance(spectrum, n, pr, pc, kScreenClearRing) >= kScreenClearRatio;
}

void* ScreenPlan(int n, double* buffer)
{
    if (n < 1 || n > kScreenMaxSize || buffer == nullptr)
        return nullptr;
    fftw_plan& plan = PlanCache()[size_t(n)];
    if (plan == nullptr)
        plan = fftw_plan_dft_r2c_2d(n, n, buffer, reinterpret_cast<fftw_complex*>(buffer), FFTW_ESTIMATE);
    return plan;
}

void ScreenExecute(void* plan, double* buffer)
{
    fftw_execute_dft_r2c(static_cast<fftw_plan>(plan), buffer, reinterpret_cast<fftw_complex*>(buffer));
    ++g_TransformsExecuted;
}

long long ScreenTransformsExecuted() { return g_TransformsExecuted; }

bool ImportScreenWisdomFile(char const* path)
{
    std::string p = path != nullptr ? path : "";
    if (p.empty())
        return false;
    // The size comes from outside: an oversized file is refused before
    // anything is allocated for it.
    long long const size = GetFileSize(p.data(), false);
    if (size <= 0 || size > kScreenMaxWisdomBytes)
        return false;
    CFileIO file;
    if (!file.Open(p.c_str(), 1))
        return false;
    std::vector<char> text(size_t(size) + 1, '\0');
    int const got = file.Read(text.data(), unsigned(size));
    file.Close();
    if (got != int(size))
        return false;
    text[size_t(size)] = '\0';
    return fftw_import_wisdom_from_string(text.data()) != 0;
}

bool LoadScreenWisdom()
{
    static bool tried = false, loaded = false;
    if (tried)
        return loaded;
    tried = true;
    for (int kind : {0, 2}) {
        char const* folder = GetApplicationFolder(kind);
        if (folder == nullptr)
            continue;
        std::string path = std::string(folder) + "Wisdom.data";
        if (ImportScreenWisdomFile(path.c_str())) {
            loaded = true;
            break;
        }
    }
    return loaded;
}

int EstimatedTransformCost(int n)
{
    if (n < 1)
        return 0;
    // Work of a mixed-radix transform: n^2 log n, with every prime factor
    // above 7 charged its size (FFTW's generic and Rader codelets).
    double penalty = 1.0;
    int m = n;
    for (int p : {2, 3, 5, 7})
        while (m % p == 0)
            m /= p;
    for (int p = 11; m > 1 && p * p <= m; p += 2)
        while (m % p == 0) {
            penalty += p / 8.0;
            m /= p;
        }
    if (m > 1)
        penalty += m / 8.0;
    double const work = double(n) * n * std::log2(double(n) + 1.0) * penalty;
    return int(std::min(work / 1000.0, 2.0e9));
}

bool ParseTransformCosts(char const* text, int* table)
{
    if (text == nullptr || table == nullptr)
        return false;
    std::vector<char> seen(kScreenMaxSize + 1, 0);
    char const* p = text;
    while (*p != '\0') {
        char const* end = std::strchr(p, '\n');
        std::string line(p, end != nullptr ? size_t(end - p) : std::strlen(p));
        p = end != nullptr ? end + 1 : p + line.size();
        size_t const first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        char* rest = nullptr;
        long const size = std::strtol(line.c_str() + first, &rest, 10);
        char* tail = nullptr;
        long const cost = std::strtol(rest, &tail, 10);
        if (tail == rest || size < 0 || size > kScreenMaxSize || cost < 0 || cost > 2000000000L)
            return false;
        table[size] = int(cost);
        seen[size_t(size)] = 1;
    }
    return std::all_of(seen.begin() + 1, seen.end(), [](char c) { return c != 0; });
}

int const* ScreenTransformCosts()
{
    if (g_CostOverride != nullptr)
        return g_CostOverride;
    static std::vector<int> table;
    if (table.empty()) {
        table.assign(kScreenMaxSize + 1, 0);
        bool read = false;
        if (char const* folder = GetApplicationFolder(2)) {
            std::string path = std::string(folder) + "TransformCost.txt";
            long long const size = GetFileSize(path.data(), false);
            CFileIO file;
            if (size > 0 && size <= kScreenMaxWisdomBytes && file.Open(path.c_str(), 1)) {
                std::vector<char> text(size_t(size) + 1, '\0');
                read = file.Read(text.data(), unsigned(size)) == int(size)
                       && ParseTransformCosts(text.data(), table.data());
                file.Close();
            }
        }
        if (!read)
            for (int n = 0; n <= kScreenMaxSize; ++n)
                table[size_t(n)] = EstimatedTransformCost(n);
    }
    return table.data();
}

void SetScreenTransformCosts(int const* table) { g_CostOverride = table; }

} // namespace qvscreen

using qvscreen::RulingAndAngle;

// ---- The working area --------------------------------------------------------------------

bool CRoamManager::EnsureScreenTable()
{
    if (!m_ScreenTable.empty())
        return true;
    try {
        m_ScreenTable.assign(size_t(kScreenMaxSize) * kScreenResults, SScreenEstimate{});
    } catch (std::bad_alloc const&) {
        return false;
    }
    return true;
}

SScreenEstimate* CRoamManager::ScreenEstimateRow(int r)
{
    if (r < 0 || r >= kScreenMaxSize || !EnsureScreenTable())
        return nullptr;
    return m_ScreenTable.data() + size_t(r) * kScreenResults;
}

void CRoamManager::PrepareScreenResults(SScreenResult* results)
{
    if (results == nullptr)
        return;
    int n = 0;
    for (int slot = 0; slot < SlotCount() && n < kScreenResults; ++slot) {
        CPageBuffer* buffer = RenderedBuffer(slot);
        if (buffer == nullptr || SlotRefused(slot))
            continue;
        for (int c = 0; c < buffer->ChannelCount() && n < kScreenResults; ++c) {
            if (!buffer->SeparationShown(c))
                continue;
            results[n++] = SScreenResult{buffer->ColorName(c), 0.0f, 0.0f};
        }
    }
    for (; n < kScreenResults; ++n)
        results[n] = SScreenResult{};
}

// ---- The measurement ----------------------------------------------------------------------

void CRoamManager::PrepareReducedScreenResults(SScreenResult* results)
{
    PrepareScreenResults(results);
    for (int j = 0; j < kScreenResults && results[j].colorName != nullptr; ++j)
        results[j].ruling = kScreenNeedsActualPixels;
}

void CRoamManager::ScreenResolution(double* x, double* y)
{
    // Below actual pixels the squares are the page's own: the sources'
    // resolution (a cached level's is the page's divided, and rounded).
    if (m_ScreenScale > 1 && !m_Sources.empty() && m_Sources[0] != nullptr) {
        *x = m_Sources[0]->XResolution(false);
        *y = m_Sources[0]->YResolution(false);
        return;
    }
    GetResolution(x, y, false);
}

bool CRoamManager::PagePixelsReadable(int scale, int* pageWidth, int* pageHeight)
{
    // The page's pixels map onto the level's by the factor alone: no turn,
    // no cut-out, no second side or seam, square source pixels, every source
    // open and of one size, and the level that size divided by the factor
    // (the direct levels read the sources themselves, a cached level holds
    // them reduced from their top left corner).
    if (scale < 1 || SlotCount() <= 0 || m_Orientation != 0 || m_SelectionView || m_Duplex || m_CylinderSeam != 1
        || m_PageWidth <= 0 || m_PageHeight <= 0 || int(m_Sources.size()) < SlotCount())
        return false;
    int width = 0, height = 0;
    for (int i = 0; i < SlotCount(); ++i) {
        CPageBuffer const* b = m_Sources[size_t(i)];
        if (b == nullptr || !b->Opened() || b->PixelAspect() || b->ImageWidth(false) <= 0
            || (i > 0 && (b->ImageWidth(false) != width || b->ImageHeight(false) != height)))
            return false;
        width = b->ImageWidth(false);
        height = b->ImageHeight(false);
    }
    int levelWidth = 0, levelHeight = 0;
    GetImageSize(&levelWidth, &levelHeight, false, false, false);
    if ((int64_t(width) + scale - 1) / scale != levelWidth || (int64_t(height) + scale - 1) / scale != levelHeight)
        return false;
    if (pageWidth != nullptr)
        *pageWidth = width;
    if (pageHeight != nullptr)
        *pageHeight = height;
    return true;
}

bool CRoamManager::RenderPageArea(int x0, int y0, int width, int height)
{
    if (m_ScreenPageTile && m_ScreenPageKey == std::array<int, 5>{x0, y0, width, height, m_ScreenPageGeneration}) {
        m_ScreenPageTiles = {m_ScreenPageTile.get(), nullptr};
        return true;
    }
    if (!m_ScreenPageTile)
        m_ScreenPageTile.reset(NewTileBitMap(true));
    CBitMap* tile = m_ScreenPageTile.get();
    if (tile == nullptr)
        return MemoryFailure();
    m_ScreenPageKey = {};
    // The separations' planes as a data tile of the level holds them, from
    // the sources at their own resolution (the view's level is put back at
    // once: the sources are the direct levels' buffers too).
    int planeIndex = 0;
    bool first = true;
    int const layers = m_OpaqueInks ? std::max(m_ShownInkCount, 0) : 1;
    for (int layer = 0; layer < layers; ++layer) {
        int const order = m_OpaqueInks ? layer : -1;
        for (int i = 0; i < SlotCount(); ++i) {
            if (!SlotReady(i, order, false))
                continue;
            CPageBuffer* b = m_Sources[size_t(i)];
            int const kept = b->ReductionScale();
            b->SetReductionScale(1);
            SPaperTint tint;
            bool const ok = b->RenderArea(nullptr, nullptr, x0, y0, x0 + width - 1, y0 + height - 1, &tint, first,
                                          &m_PaperColor, order, tile, m_ShownInkCount, &planeIndex, nullptr, 0,
                                          nullptr);
            b->SetReductionScale(kept);
            if (!ok)
                return false;
            first = false;
        }
    }
    if (first) {
        // Nothing on view: planes of no ink.
        if (!tile->Allocate(width, height, std::clamp(m_ShownInkCount, 1, 32)))
            return MemoryFailure();
        tile->ZeroBits();
    }
    tile->SetOrigin(x0, y0);
    m_ScreenPageKey = {x0, y0, width, height, m_ScreenPageGeneration};
    m_ScreenPageTiles = {tile, nullptr};
    return true;
}

bool CRoamManager::MeasureScreenAutoAt(int x, int y, SScreenResult* results, int* status)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    int const scale = SlotCount() > 0 ? LevelPageFactor(m_CurrentLevel) : 1;
    if (scale != 1 && !PagePixelsReadable(scale)) {
        *status = 0;
        PrepareReducedScreenResults(results);
        return true;
    }
    if (!GetApertureRect(x, y, &left, &top, &right, &bottom)) {
        *status = 0;
        PrepareScreenResults(results);
        return true;
    }
    return MeasureScreenAuto(left, top, right, bottom, results, status);
}

bool CRoamManager::MeasureScreenAuto(int x0, int y0, int x1, int y1, SScreenResult* results, int* status)
{
    qvscreen::LoadScreenWisdom();
    // The slice counts from the call's start, tile rendering included, and
    // ends when its sixth tick is reached: a call lasts at most the slice
    // and one square.
    unsigned const deadline = GetTicks() + kScreenSliceTicks;
    // A reduced level's pixel averages several of the page's, whether the
    // view reduces the page as it reads it or the level was reduced into
    // the cache: a screen's period falls under two of them and reads as
    // another, false ruling. There the page's own pixels under the drag are
    // measured; where they cannot be had, no number is given.
    int const scale = SlotCount() > 0 ? LevelPageFactor(m_CurrentLevel) : 1;
    int pageWidth = 0, pageHeight = 0;
    if (scale != 1 && !PagePixelsReadable(scale, &pageWidth, &pageHeight)) {
        *status = 0;
        PrepareReducedScreenResults(results);
        ResetScreenAnalysis();
        return true;
    }
    if (scale != m_ScreenScale) {
        // The estimates kept are in the other level's pixels.
        ResetScreenAnalysis();
        m_ScreenScale = scale;
    }
    int const dirX = x1 >= x0 ? 1 : -1, dirY = y1 >= y0 ? 1 : -1;
    if (!ClipRect(&x0, &y0, &x1, &y1)) {
        *status = 0;
        PrepareScreenResults(results);
        return true;
    }
    if (!EnsureScreenTable()) {
        *status = 0;
        return false;
    }
    // From here on level pixels: the view pixels divided by the enlargement.
    int const f = std::max(1, PixelReplication());
    x0 /= f;
    y0 /= f;
    x1 /= f;
    y1 /= f;
    if (scale > 1) {
        // Below actual pixels, page pixels: every one the level pixels cover.
        x0 *= scale;
        y0 *= scale;
        x1 = std::min(x1 * scale + scale - 1, pageWidth - 1);
        y1 = std::min(y1 * scale + scale - 1, pageHeight - 1);
    }
    int L = std::min({x1 - x0 + 1, y1 - y0 + 1, kScreenMaxSize});
    // Only the square of side L at the anchor corner is ever read, so only
    // its tiles are asked for: a long rectangle needs no more than 121 tiles.
    int const ax0 = dirX > 0 ? x0 : x1 - L + 1, ay0 = dirY > 0 ? y0 : y1 - L + 1;
    CBitMap** tiles = nullptr;
    if (scale > 1) {
        if (!RenderPageArea(ax0, ay0, L, L)) {
            *status = 0;
            return false;
        }
        tiles = m_ScreenPageTiles.data();
    } else {
        int tx0 = ax0 * f, ty0 = ay0 * f, tx1 = (ax0 + L) * f - 1, ty1 = (ay0 + L) * f - 1;
        if (MeasureTiles(&tx0, &ty0, &tx1, &ty1, true) != 1) {
            *status = 0;
            return false;
        }
        tiles = m_MeasureDataTiles.data();
    }
    PrepareScreenResults(results);

    if (dirX != m_DragX || dirY != m_DragY) {
        m_AnchorX = m_AnchorY = -1;
        m_IntegratedSizeCount = 0;
        m_DragX = dirX;
        m_DragY = dirY;
    }
    int const anchorX = dirX > 0 ? x0 : x1, anchorY = dirY > 0 ? y0 : y1;
    if (anchorX != m_AnchorX || anchorY != m_AnchorY) {
        m_IntegratedSizeCount = 0;
        m_AnchorX = anchorX;
        m_AnchorY = anchorY;
    }
    int used = 0;
    while (used < kScreenResults && results[used].colorName != nullptr)
        ++used;
    if (m_IntegratedSizeCount == 0) {
        for (int r = 0; r < kScreenMaxSize; ++r) {
            SScreenEstimate* row = ScreenEstimateRow(r);
            for (int j = 0; j < used; ++j) {
                row[j].measure = 1;
                row[j].checkpoint = row[j].valid = row[j].final = 0;
            }
        }
    }

    *status = 2;
    if (m_IntegratedSizeCount < L) {
        size_t const bytes = size_t(L) * size_t(L / 2 + 1) * sizeof(fftw_complex);
        double* buffer = static_cast<double*>(fftw_malloc(bytes));
        if (buffer == nullptr) {
            *status = 0;
            return false;
        }
        // Estimates each entry has made for this anchor, and how many of them
        // showed a screen. An entry strides only once it has made enough
        // estimates and, when a screen has shown, enough of those too (where
        // the drag starts outside the ink, or a thin strip of it lies at the
        // squares' edge first, the estimates that count come late). Until
        // then it takes, above the dense sizes, only the cheapest size of
        // each run (the transform's cost varies tenfold between neighbours).
        std::array<int, kScreenResults> made{}, screens{};
        auto tally = [&](int r) {
            SScreenEstimate const* row = ScreenEstimateRow(r);
            for (int j = 0; j < used; ++j)
                if (row[j].valid != 0) {
                    ++made[size_t(j)];
                    screens[size_t(j)] += row[j].screen != 0 ? 1 : 0;
                }
        };
        for (int r = 0; r < m_IntegratedSizeCount; ++r)
            tally(r);
        auto mayStride = [&](int j) {
            return made[size_t(j)] >= kScreenDenseEstimates
                   && (screens[size_t(j)] == 0 || screens[size_t(j)] >= kScreenMinSurvivors);
        };
        int const* cost = qvscreen::ScreenTransformCosts();
        auto cheapest = [cost](int size) {
            for (int m = std::max(1, size - kCheapRun); m <= std::min(kScreenMaxSize, size + kCheapRun); ++m)
                if (cost[m] < cost[size])
                    return false;
            return true;
        };
        for (int r = m_IntegratedSizeCount; r < L; ++r) {
            SScreenEstimate* row = ScreenEstimateRow(r);
            bool measure = false, checkpoint = false;
            for (int j = 0; j < kScreenResults; ++j) {
                row[j].colorName = results[j].colorName;
                if (j < used && r >= kScreenDenseSizes && row[j].measure != 0 && row[j].checkpoint == 0) {
                    if (mayStride(j)) {
                        int last = r - 1;
                        while (last > 0 && ScreenEstimateRow(last)[j].measure == 0)
                            --last;
                        if ((r + 1) * kScreenSizeStride < (last + 1) * (kScreenSizeStride + 1))
                            row[j].measure = 0;
                    } else if (!cheapest(r + 1)) {
                        row[j].measure = 0;
                    }
                }
                if (j < used) {
                    measure = measure || row[j].measure != 0;
                    checkpoint = checkpoint || row[j].checkpoint != 0;
                }
            }
            if (measure) {
                int const sx0 = dirX > 0 ? x0 : x1 - r, sy0 = dirY > 0 ? y0 : y1 - r;
                if (!AnalyseScreenSquare(sx0, sy0, sx0 + r, sy0 + r, row, tiles, buffer)) {
                    fftw_free(buffer);
                    *status = 0;
                    return false;
                }
                tally(r);
            }
            ++m_IntegratedSizeCount;
            if (checkpoint || int(GetTicks() - deadline) >= 0) {
                if (m_IntegratedSizeCount < L) {
                    *status = 1;
                    L = m_IntegratedSizeCount;
                }
                break;
            }
        }
        fftw_free(buffer);
    } else {
        SScreenEstimate const* row = ScreenEstimateRow(L - 1);
        bool allFinal = used > 0;
        for (int j = 0; j < used; ++j)
            allFinal = allFinal && row[j].final != 0;
        if (allFinal) {
            for (int j = 0; j < used; ++j) {
                results[j].ruling = row[j].finalRuling;
                results[j].angle = row[j].finalAngle;
            }
            return true;
        }
    }
    ScreenStatistics(L, results);
    return true;
}

bool CRoamManager::AnalyseScreenSquare(int x0, int y0, int x1, int y1, SScreenEstimate* row, CBitMap** tiles,
                                       double* buffer)
{
    int const n = x1 - x0 + 1;
    if (n < 1 || n > kScreenMaxSize || y1 - y0 + 1 != n || row == nullptr || buffer == nullptr)
        return false;
    int const stride = 2 * (n / 2 + 1);
    void* plan = qvscreen::ScreenPlan(n, buffer);
    if (plan == nullptr)
        return false;
    // Hann window, kept for the size last used (sizes come in runs); the
    // one-pixel square keeps its sample (the formula would divide by zero).
    static std::vector<double> window;
    static int windowSize = 0;
    if (windowSize != n) {
        window.assign(size_t(n), 1.0);
        if (n > 1)
            for (int i = 0; i < n; ++i)
                window[size_t(i)] = 0.5 * (1.0 - std::cos(i * 2.0 * M_PI / (n - 1)));
        windowSize = n;
    }
    double resX = 0, resY = 0;
    ScreenResolution(&resX, &resY);
    int const f = PixelReplication();
    int const last = n / 2 - 2; // last row and column searched

    for (int s = 0; s < kScreenResults && row[s].colorName != nullptr; ++s) {
        SScreenEstimate& e = row[s];
        if (e.measure == 0)
            continue;
        // a, c. Fill, windowed on the way (the window is applied before the
        // gate: the buffer is scratch when the gate refuses). Pixels no tile
        // covers count as 0.
        long long covered = 0;
        for (int t = 0; t < kMaxTiles && tiles != nullptr && tiles[t] != nullptr; ++t) {
            int tx = 0, ty = 0, cx0 = 0, cx1 = 0, cy0 = 0, cy1 = 0;
            if (TileSpan(tiles[t], s, f, x0, y0, x1, y1, &tx, &ty, &cx0, &cx1, &cy0, &cy1))
                covered += static_cast<long long>(cx1 - cx0 + 1) * (cy1 - cy0 + 1);
        }
        if (covered < static_cast<long long>(n) * n)
            for (int y = 0; y < n; ++y) {
                double* p = buffer + size_t(y) * stride;
                double const wy = window[size_t(y)];
                for (int x = 0; x < n; ++x)
                    p[x] = -1.0 * (wy * window[size_t(x)]);
            }
        long long sum = 0;
        for (int t = 0; t < kMaxTiles && tiles != nullptr && tiles[t] != nullptr; ++t) {
            CBitMap const* tile = tiles[t];
            int tx = 0, ty = 0, cx0 = 0, cx1 = 0, cy0 = 0, cy1 = 0;
            if (!TileSpan(tile, s, f, x0, y0, x1, y1, &tx, &ty, &cx0, &cx1, &cy0, &cy1))
                continue;
            uint8_t const* plane = tile->Plane(s);
            double const* wx = window.data() + (cx0 - x0);
            for (int y = cy0; y <= cy1; ++y) {
                uint8_t const* src = plane + size_t(y - ty) * size_t(tile->Width()) + size_t(cx0 - tx);
                double* dst = buffer + size_t(y - y0) * stride + size_t(cx0 - x0);
                double const wy = window[size_t(y - y0)];
                // Two plain loops the compiler turns into vector code; the
                // sample is computed as the table would give it.
                int const width = cx1 - cx0 + 1;
                unsigned rowSum = 0;
                for (int i = 0; i < width; ++i)
                    rowSum += src[i];
                for (int i = 0; i < width; ++i)
                    dst[i] = (double(src[i]) * kSampleScale - 1.0) * (wy * wx[i]);
                sum += rowSum;
            }
        }
        // b. Coverage gate.
        long long const mean = sum / (static_cast<long long>(n) * n);
        if (mean < kScreenMinCoverage || mean > kScreenMaxCoverage)
            continue;
        // d. Transform.
        qvscreen::ScreenExecute(plan, buffer);
        ++m_ScreenTransforms;
        // e. Peak: strictly above the best so far and above all 8 neighbours.
        auto power = [&](int r, int c) -> double {
            if (r < 0 || c < 0)
                return 0.0;
            double const* b = buffer + size_t(r) * stride + size_t(c) * 2;
            return b[0] * b[0] + b[1] * b[1];
        };
        int pr = 0, pc = 0;
        double best = 0.0;
        // Bins of a period no plate carries are passed over: the patches,
        // marks and edges of the artwork put their power there, far above
        // the screen's once a square takes in more than one tint.
        double const lowest = n / kScreenMaxPeriod, lowest2 = lowest * lowest;
        // A peak: a searched bin of such a period strictly above all 8
        // neighbours.
        auto isPeak = [&](int r, int c) {
            if (r < 0 || c < 0 || r > last || c > last || double(r) * r + double(c) * c < lowest2)
                return false;
            double const p = power(r, c);
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    if ((dr != 0 || dc != 0) && !(p > power(r + dr, c + dc)))
                        return false;
            return true;
        };
        for (int r = 0; r <= last; ++r) {
            // Most rows hold nothing above the best so far: one pass the
            // compiler turns into vector code tells, and the row is passed.
            double const* bins = buffer + size_t(r) * stride;
            double rowMax = 0.0;
            for (int c = 0; c <= last; ++c) {
                double const p = bins[2 * c] * bins[2 * c] + bins[2 * c + 1] * bins[2 * c + 1];
                rowMax = p > rowMax ? p : rowMax;
            }
            if (!(rowMax > best))
                continue;
            for (int c = 0; c <= last; ++c) {
                double const p = power(r, c);
                if (p > best && isPeak(r, c)) {
                    best = p;
                    pr = r;
                    pc = c;
                }
            }
        }
        // A dot screen's lattice also peaks at the sum of its two components
        // (1.41 times the ruling, 45 degrees off) and at twice a component;
        // where the dots are small (light tints) or the holes are (dark
        // tints) those harmonics match the fundamental. Step down to the
        // fundamental where it stands as a peak of comparable power.
        for (int step = 0; step < 2 && best > 0.0; ++step) {
            double const x = pc, y = pr;
            double const below[2][2] = {{x >= y ? (x - y) / 2 : (x + y) / 2, x >= y ? (x + y) / 2 : (y - x) / 2},
                                        {x / 2, y / 2}};
            int br = -1, bc = -1;
            double most = best * kFundamentalShare;
            for (auto const& b : below) {
                int const c0 = int(std::lround(b[0])), r0 = int(std::lround(b[1]));
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        if (isPeak(r0 + dr, c0 + dc) && power(r0 + dr, c0 + dc) >= most) {
                            most = power(r0 + dr, c0 + dc);
                            br = r0 + dr;
                            bc = c0 + dc;
                        }
            }
            if (br < 0)
                break;
            pr = br;
            pc = bc;
            best = most;
        }
        // f. Amplitudes.
        double c = 0, aL = 0, aR = 0, aU = 0, aD = 0, aUL = 0, aUR = 0, aDL = 0, aDR = 0;
        if (best > 0.0) {
            auto amp = [&](int r, int cc) { return std::sqrt(power(r, cc)); };
            c = std::sqrt(best);
            aL = amp(pr, pc - 1);
            aR = amp(pr, pc + 1);
            aU = amp(pr - 1, pc);
            aD = amp(pr + 1, pc);
            aUL = amp(pr - 1, pc - 1);
            aUR = amp(pr - 1, pc + 1);
            aDL = amp(pr + 1, pc - 1);
            aDR = amp(pr + 1, pc + 1);
        }
        bool const screen = best > 0.0 && qvscreen::ShowsScreen(buffer, n, pr, pc);
        // g. A peak on the horizontal frequency axis reads as on the vertical.
        if (pr == 0) {
            std::swap(pr, pc);
            std::swap(aL, aU);
            std::swap(aR, aD);
            std::swap(aUR, aDL);
        }
        // h. Quality.
        bool const colInterior = IsInterior(pc, n), rowInterior = IsInterior(pr, n);
        double const qe = colInterior ? Folded(c - aL, c - aR) : 1.0;
        double const qf = rowInterior ? Folded(c - aU, c - aD) : 1.0;
        double const qh = colInterior && rowInterior ? Folded(c - aUL, c - aDR) : 1.0;
        double const qg = colInterior && rowInterior ? Folded(c - aUR, c - aDL) : 1.0;
        double q = qe * qf * qh * qg;
        if (!colInterior || !rowInterior)
            q = q * q * q * q;
        // i. Sub-bin position.
        double const dx = colInterior ? QuarterBinOffset(c - aL, c - aR) : 0.0;
        double const dy = rowInterior ? QuarterBinOffset(c - aU, c - aD) : 0.0;
        // j, k. Ruling and angle.
        double ruling = 0, angle = 0;
        RulingAndAngle(pc + dx, pr + dy, resX, resY, n, &ruling, &angle);
        e.valid = 1;
        e.ruling = float(ruling);
        e.angle = float(angle);
        e.peakColumn = pc;
        e.peakRow = pr;
        e.transformWidth = n;
        e.transformHeight = n;
        e.quality = float(q);
        e.screen = screen ? 1 : 0;
        // l. Range.
        double const u = 1.0 - q;
        double lowR = ruling, highR = ruling, lowA = angle, highA = angle;
        for (double oy : {-u, u})
            for (double ox : {-u, u}) {
                double r2 = 0, a2 = 0;
                RulingAndAngle(pc + dx + ox, pr + dy + oy, resX, resY, n, &r2, &a2);
                lowR = std::min(lowR, r2);
                highR = std::max(highR, r2);
                lowA = std::min(lowA, a2);
                highA = std::max(highA, a2);
            }
        e.lowRuling = float(lowR);
        e.highRuling = float(highR);
        e.lowAngle = float(lowA);
        e.highAngle = float(highA);
    }
    return true;
}

// ---- Consensus -----------------------------------------------------------------------------

namespace {

// Removes the records outside low .. high (bounds included): the last record
// takes the removed one's place and is tested in turn.
template <class Key>
bool RemoveOutside(std::vector<SScreenEstimate>& list, double low, double high, Key key)
{
    bool removed = false;
    for (size_t i = 0; i < list.size();) {
        double const v = key(list[i]);
        if (v < low || v > high) {
            list[i] = list.back();
            list.pop_back();
            removed = true;
        } else {
            ++i;
        }
    }
    return removed;
}

// The consensus over one separation's estimates (reordered and thinned in
// place): the index of the winner, or the list's size when there is none.
size_t ScreenConsensus(std::vector<SScreenEstimate>& list, double resX, double resY)
{
    auto byQuality = [](SScreenEstimate const& a, SScreenEstimate const& b) { return a.quality < b.quality; };
    auto byRuling = [](SScreenEstimate const& a, SScreenEstimate const& b) { return a.ruling < b.ruling; };
    auto byAngle = [](SScreenEstimate const& a, SScreenEstimate const& b) { return a.angle < b.angle; };
    // Ruling: keep what lies within a tenth of the better half's largest
    // ruling around its median, until nothing more goes.
    for (bool removed = true; removed && !list.empty();) {
        std::stable_sort(list.begin(), list.end(), byQuality);
        size_t const k = list.size(), h = k / 2;
        std::stable_sort(list.begin() + long(h), list.end(), byRuling);
        double const m = list[h + k / 4].ruling, M = list[k - 1].ruling;
        removed = RemoveOutside(list, m - 0.1 * M, m + 0.1 * M,
                                [](SScreenEstimate const& e) { return double(e.ruling); });
    }
    for (bool removed = true; removed && !list.empty();) {
        std::stable_sort(list.begin(), list.end(), byAngle);
        double const a = list[list.size() / 2].angle;
        removed = RemoveOutside(list, a - 5.0, a + 5.0, [](SScreenEstimate const& e) { return double(e.angle); });
    }
    // At least three screen periods across the square.
    for (size_t i = 0; i < list.size();) {
        SScreenEstimate const& e = list[i];
        if (e.transformWidth < 3.0 * resX / e.ruling || e.transformHeight < 3.0 * resY / e.ruling) {
            list[i] = list.back();
            list.pop_back();
        } else {
            ++i;
        }
    }
    if (int(list.size()) < kScreenMinSurvivors)
        return list.size();
    // The best estimate whose spectrum showed a screen wins; when no
    // size showed one, the area holds none (line art, text, an edge).
    // Only the squares at least half as wide as the widest that showed
    // one compete: a small square's grid is coarse, and where it
    // straddles the edge of a patch its peak is skewed yet can look as
    // even as a true one.
    int widest = 0;
    for (SScreenEstimate const& e : list)
        if (e.screen != 0)
            widest = std::max(widest, e.transformWidth);
    size_t win = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].screen != 0 && 2 * list[i].transformWidth >= widest
            && (win == list.size() || list[i].quality >= list[win].quality))
            win = i;
    return win;
}

} // namespace

void CRoamManager::ScreenStatistics(int largest, SScreenResult* results)
{
    if (largest < 1 || largest > kScreenMaxSize || results == nullptr || !EnsureScreenTable())
        return;
    double resX = 0, resY = 0;
    ScreenResolution(&resX, &resY);
    std::vector<SScreenEstimate> list;
    list.reserve(kScreenMaxSize);
    SScreenEstimate* const lastRow = ScreenEstimateRow(largest - 1);
    for (int j = 0; j < kScreenResults && results[j].colorName != nullptr; ++j) {
        list.clear();
        for (int r = 0; r < largest; ++r) {
            SScreenEstimate const& e = ScreenEstimateRow(r)[j];
            if (e.valid != 0 && e.ruling != 0.0f && e.ruling < 1000.0f)
                list.push_back(e);
        }
        std::vector<SScreenEstimate> const all = list;
        size_t win = ScreenConsensus(list, resX, resY);
        if (win == list.size()) {
            // Estimates of no screen outnumbered those of one (the ink came
            // into the squares as a thin strip first, or line art crosses
            // the screen): the consensus of the screens alone.
            std::vector<SScreenEstimate> screens;
            for (SScreenEstimate const& e : all)
                if (e.screen != 0)
                    screens.push_back(e);
            list = std::move(screens);
            win = ScreenConsensus(list, resX, resY);
        }
        if (win == list.size())
            continue;
        float const R = list[win].ruling, A = list[win].angle;
        results[j].ruling = R;
        results[j].angle = A;
        SScreenEstimate& top = lastRow[j];
        top.finalRuling = R;
        top.finalAngle = A;
        top.final = 1;

        if (int(list.size()) < kScreenSkipSurvivors || top.valid == 0)
            continue;
        float minR = 0.9f * R, maxR = 1.1f * R, minA = A - 5.0f, maxA = A + 5.0f;
        bool narrowed = false;
        for (SScreenEstimate const& e : list) {
            if (e.quality < kScreenNarrowQuality)
                continue;
            minR = std::max(minR, e.lowRuling);
            maxR = std::min(maxR, e.highRuling);
            minA = std::max(minA, e.lowAngle);
            maxA = std::min(maxA, e.highAngle);
            narrowed = true;
        }
        int const next = largest >= kScreenDenseSizes
                             ? (largest * (kScreenSizeStride + 1) + kScreenSizeStride - 1) / kScreenSizeStride
                             : largest + 1;
        if (!narrowed) {
            // No estimate good enough to trust its range: above the dense
            // sizes the next size is the one of the coming stride whose
            // grid lies nearest the result (its peak then falls on a bin).
            if (largest < kScreenDenseSizes || next > kScreenMaxSize)
                continue;
            int const lastSize = std::min(kScreenMaxSize, next + next / kScreenSizeStride);
            double const theta = (90.0 - double(A)) / kDegreesPerRadian;
            double const binsX = double(R) * std::cos(theta) / resX, binsY = double(R) * std::sin(theta) / resY;
            int best = next;
            double bestOff = 2.0;
            for (int size = next; size <= lastSize; ++size) {
                double const c = binsX * size, r = binsY * size;
                double const off = std::max(std::fabs(c - std::round(c)), std::fabs(r - std::round(r)));
                if (off < bestOff) {
                    bestOff = off;
                    best = size;
                }
            }
            for (int r = largest; r < best - 1; ++r)
                ScreenEstimateRow(r)[j].measure = 0;
            ScreenEstimateRow(best - 1)[j].checkpoint = 1;
            continue;
        }
        int skip = CountSizesToSkip(&top, minR, maxR, minA, maxA);
        // Above the dense sizes the next size is at least a stride larger:
        // the search starts there, from the peak's bin scaled to that size
        // (a lower bin, so no bin inside the box is passed over).
        if (largest + skip + 1 < next && next > kScreenMaxSize) {
            skip = kScreenMaxSize - largest;
        } else if (largest + skip + 1 < next) {
            SScreenEstimate from = top;
            int const m = next - 1;
            from.transformWidth = from.transformHeight = m;
            from.peakColumn = int(int64_t(top.peakColumn) * m / largest);
            from.peakRow = int(int64_t(top.peakRow) * m / largest);
            skip = m - largest + CountSizesToSkip(&from, minR, maxR, minA, maxA);
        }
        for (int r = largest; r < largest + skip && r < kScreenMaxSize; ++r)
            ScreenEstimateRow(r)[j].measure = 0;
        if (largest + skip <= kScreenMaxSize - 1)
            ScreenEstimateRow(largest + skip)[j].checkpoint = 1;
    }
}

int CRoamManager::CountSizesToSkip(SScreenEstimate const* estimate, float minRuling, float maxRuling, float minAngle,
                                   float maxAngle)
{
    if (estimate == nullptr || minRuling > maxRuling || minAngle > maxAngle)
        return 0;
    minRuling -= 0.01f;
    maxRuling += 0.01f;
    minAngle -= 0.01f;
    maxAngle += 0.01f;
    double resX = 0, resY = 0;
    ScreenResolution(&resX, &resY);
    int const n = estimate->transformWidth;
    if (n + 1 > kScreenMaxSize || n < 1)
        return 0;
    for (int s = 1; s <= 63; ++s) {
        int const size = n + s;
        for (int l = 0; l <= s; ++l) {
            for (int m = 0; m <= s; ++m) {
                double const fx = (estimate->peakColumn + l) * resX / size;
                double const fy = (estimate->peakRow + m) * resY / size;
                double const ruling = qvscreen::Hundredths(std::sqrt(fx * fx + fy * fy));
                if (ruling > maxRuling)
                    break;
                if (ruling >= minRuling) {
                    double const angle = qvscreen::Hundredths(90.0 - std::atan2(fy, fx) * kDegreesPerRadian);
                    if (minAngle <= angle && angle <= maxAngle)
                        return s - 1;
                }
            }
        }
        if (size + 1 > kScreenMaxSize)
            return s;
    }
    if (n + 63 <= kScreenMaxSize - 1) {
        int const* cost = qvscreen::ScreenTransformCosts();
        int cheapest = n + 48;
        for (int size = n + 48; size <= n + 63; ++size)
            if (cost[size] <= cost[cheapest])
                cheapest = size;
        return cheapest - n;
    }
    return 63;
}
