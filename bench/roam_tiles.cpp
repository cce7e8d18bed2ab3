// The roam manager's composition of the view into tiles, on a 2400 dpi A4
// page (19,843 x 28,063) of four 1-bit AM separations (CMYK, four angles) in
// the in-memory page buffer, method-7 bands of 256 lines, 3 x 3 dot gain.
// To stay small the page stores 16 distinct band rows per separation and
// repeats them down the page (each band is still read and decoded).
//
//  - cold: the page region of a 1920 x 1200 view at 1:1 (the page's top
//    left, shown in each orientation code) through GetAreaTiles with every
//    kept tile dropped first, against the plain path over the same 256-pixel
//    page cells: RenderArea + EndRender of the same page buffer into a new
//    bitmap per cell and the code's bitmap turn (the band cache is warm for
//    both);
//  - warm: the same view with every tile kept, microseconds per call;
//  - MeasureColor and MeasureDensity over 2816 x 2816 (tiles kept) against a
//    plain summing loop over the same tiles;
//  - RenderOverview at the smallest level (factor 32, a cached level file).
// Wall-clock seconds; the two sides of a ratio run in turn in every round;
// min and median. QV_ROAM_TILES_ROUNDS sets the rounds (default 7).
#include "database/Color.h"
#include "database/DotGain.h"
#include "raster/BitMap.h"
#include "raster/Orientation.h"
#include "raster/PageBuffer.h"
#include "support/RasterFixtures.h"
#include "support/TestPageBuffer.cpp"
#include "support/TestRoamManager.h"
#include "viewmodel/RoamFixtures.h"
#include "viewmodel/RoamManager.h"

#include "BenchTiming.h"
#include "RoamBenchPage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvbench::SStats;
using qvbench::Stats;

constexpr int kMeasure = 2816;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

using namespace qvbench;

// The shown rectangle of the page's region 0..w-1 x 0..h-1 under a code
// (where Orientation.h's table sends its corners).
void ShownRect(int code, int W, int H, int w, int h, int* x0, int* y0, int* x1, int* y1)
{
    int xs[2] = {0, w - 1}, ys[2] = {0, h - 1};
    *x0 = *y0 = 1 << 30;
    *x1 = *y1 = -1;
    for (int x : xs)
        for (int y : ys) {
            int X = x, Y = y;
            switch (code) {
                case 1: X = W - 1 - x, Y = y; break;
                case 2: X = H - 1 - y, Y = x; break;
                case 3: X = H - 1 - y, Y = W - 1 - x; break;
                case 4: X = W - 1 - x, Y = H - 1 - y; break;
                case 5: X = x, Y = H - 1 - y; break;
                case 6: X = y, Y = W - 1 - x; break;
                case 7: X = y, Y = x; break;
                default: break;
            }
            *x0 = std::min(*x0, X);
            *y0 = std::min(*y0, Y);
            *x1 = std::max(*x1, X);
            *y1 = std::max(*y1, Y);
        }
}

// Every tile of the rectangle; false on a result other than 2 or 3.
bool AllTiles(CRoamManager& roam, int x0, int y0, int x1, int y1, bool data, int* count)
{
    CBitMap* tiles[122];
    CBitMap* dataTiles[122];
    int done = 0, result = 3;
    while (result == 3)
        result = roam.GetAreaTiles(x0, y0, x1, y1, tiles, data ? dataTiles : nullptr, &done);
    *count = done;
    return result == 2;
}

// The plain path: the same page cells rendered one by one and turned.
bool PlainCells(CPageBuffer* page, int code, std::vector<std::unique_ptr<CBitMap>>& cells)
{
    cells.clear();
    CColor paper;
    for (int r = 0; r * 256 < kViewHeight; ++r)
        for (int c = 0; c * 256 < kViewWidth; ++c) {
            auto tile = std::make_unique<CBitMap>(false);
            SPaperTint tint;
            int const x0 = c * 256, y0 = r * 256;
            if (!page->RenderArea(tile.get(), nullptr, x0, y0, x0 + 255, y0 + 255, &tint, true, &paper, -1, nullptr,
                                  0, nullptr, nullptr, 0, nullptr))
                return false;
            page->EndRender(tile.get(), &tint);
            OrientBitMap(*tile, code);
            cells.push_back(std::move(tile));
        }
    return true;
}

} // namespace

int main()
{
    int rounds = 7;
    if (char const* r = std::getenv("QV_ROAM_TILES_ROUNDS"))
        rounds = std::max(1, std::atoi(r));
    auto owned = std::make_unique<SBench>();
    CRoamManager& roam = owned->roam;
    CPageBuffer* page = roam.RenderedBuffer(0);
    std::printf("page %d x %d, %d separations of 1 bit, 3 x 3 dot gain; view %d x %d at 1:1; %d rounds\n", kWidth,
                kHeight, kSeparations, kViewWidth, kViewHeight, rounds);

    // ---- Cold composition per code ----
    std::printf("\ncold composition of the view (page cells 0..7 x 0..4), ms:\n");
    std::printf("  code  tiles  GetAreaTiles min/median   plain min/median   ratio(min)  ratio(median)\n");
    double code0 = 0;
    for (int code = 0; code < 8; ++code) {
        roam.SetOrientation(code);
        int x0, y0, x1, y1;
        ShownRect(code, kWidth, kHeight, kViewWidth, kViewHeight, &x0, &y0, &x1, &y1);
        std::vector<double> mine, plain;
        int count = 0;
        std::vector<std::unique_ptr<CBitMap>> cells;
        // Warm the band cache for both.
        roam.InvalidateTiles();
        AllTiles(roam, x0, y0, x1, y1, false, &count);
        PlainCells(page, code, cells);
        for (int i = 0; i < rounds; ++i) {
            roam.InvalidateTiles();
            double t0 = Now();
            bool const ok = AllTiles(roam, x0, y0, x1, y1, false, &count);
            mine.push_back(Now() - t0);
            t0 = Now();
            bool const ok2 = PlainCells(page, code, cells);
            plain.push_back(Now() - t0);
            if (!ok || !ok2) {
                std::printf("  code %d: rendering failed\n", code);
                return 1;
            }
        }
        SStats const m = Stats(mine), p = Stats(plain);
        if (code == 0)
            code0 = m.min;
        std::printf("  %4d  %5d  %8.1f / %8.1f        %7.1f / %7.1f     %6.2f      %6.2f   (%.2f x code 0)\n", code,
                    count, m.min * 1e3, m.median * 1e3, p.min * 1e3, p.median * 1e3, m.min / p.min,
                    m.median / p.median, code0 > 0 ? m.min / code0 : 0.0);
    }

    // ---- Warm: every tile kept ----
    roam.SetOrientation(0);
    {
        int count = 0;
        AllTiles(roam, 0, 0, kViewWidth - 1, kViewHeight - 1, false, &count);
        std::vector<double> calls;
        for (int i = 0; i < rounds; ++i) {
            int const n = 1000;
            double const t0 = Now();
            for (int k = 0; k < n; ++k)
                AllTiles(roam, 0, 0, kViewWidth - 1, kViewHeight - 1, false, &count);
            calls.push_back((Now() - t0) / n);
        }
        SStats const s = Stats(calls);
        std::printf("\nwarm GetAreaTiles of the view (%d tiles kept): %.2f / %.2f us per call (min / median)\n", count,
                    s.min * 1e6, s.median * 1e6);
    }

    // ---- Measurements over 2816 x 2816 ----
    {
        int count = 0;
        if (!AllTiles(roam, 0, 0, kMeasure - 1, kMeasure - 1, true, &count)) {
            std::printf("measurement tiles failed\n");
            return 1;
        }
        CBitMap* tiles[122];
        CBitMap* data[122];
        int done = 0;
        roam.GetAreaTiles(0, 0, kMeasure - 1, kMeasure - 1, tiles, data, &done);
        std::vector<double> color, plainColor, density, plainDensity;
        float rgb[3];
        SDensityResult list[kDensityResults];
        volatile uint64_t sink = 0;
        for (int i = 0; i < rounds; ++i) {
            double t0 = Now();
            roam.MeasureColor(0, 0, kMeasure - 1, kMeasure - 1, rgb);
            color.push_back(Now() - t0);
            t0 = Now();
            uint64_t r = 0, g = 0, bl = 0;
            for (int k = 0; tiles[k] != nullptr; ++k) {
                uint32_t const* w = tiles[k]->Words();
                size_t const n = tiles[k]->PixelCount();
                for (size_t j = 0; j < n; ++j) {
                    r += (w[j] >> 16) & 0xFF;
                    g += (w[j] >> 8) & 0xFF;
                    bl += w[j] & 0xFF;
                }
            }
            sink = sink + r + g + bl;
            plainColor.push_back(Now() - t0);
            t0 = Now();
            roam.MeasureDensity(0, 0, kMeasure - 1, kMeasure - 1, list);
            density.push_back(Now() - t0);
            t0 = Now();
            uint64_t sums[4] = {0, 0, 0, 0};
            for (int k = 0; data[k] != nullptr; ++k)
                for (int p = 0; p < 4; ++p) {
                    uint8_t const* bytes = data[k]->Plane(p);
                    size_t const n = data[k]->PixelCount();
                    uint64_t s = 0;
                    for (size_t j = 0; j < n; ++j)
                        s += bytes[j];
                    sums[p] += s;
                }
            sink = sink + sums[0] + sums[1] + sums[2] + sums[3];
            plainDensity.push_back(Now() - t0);
        }
        SStats const c = Stats(color), pc = Stats(plainColor), d = Stats(density), pd = Stats(plainDensity);
        std::printf("\n%d x %d (%d tiles kept), ms min / median:\n", kMeasure, kMeasure, count);
        std::printf("  MeasureColor   %6.2f / %6.2f   plain sum %6.2f / %6.2f   ratio %.2f / %.2f\n", c.min * 1e3,
                    c.median * 1e3, pc.min * 1e3, pc.median * 1e3, c.min / pc.min, c.median / pc.median);
        std::printf("  MeasureDensity %6.2f / %6.2f   plain sum %6.2f / %6.2f   ratio %.2f / %.2f\n", d.min * 1e3,
                    d.median * 1e3, pd.min * 1e3, pd.median * 1e3, d.min / pd.min, d.median / pd.median);
        std::printf("  (colour %.2f %.2f %.2f %%, density %.2f %.2f %.2f %.2f %%)\n", rgb[0], rgb[1], rgb[2],
                    list[0].coverage, list[1].coverage, list[2].coverage, list[3].coverage);
    }

    // ---- The overview ----
    {
        std::vector<double> times;
        CBitMap picture(false);
        bool ok = true;
        for (int i = 0; i < rounds; ++i) {
            double const t0 = Now();
            ok = roam.RenderOverview(&picture) && ok;
            times.push_back(Now() - t0);
        }
        SStats const s = Stats(times);
        std::printf("\nRenderOverview at factor 32 (%d x %d)%s: %.2f / %.2f ms (min / median); slice interval %u "
                    "ticks\n",
                    picture.Width(), picture.Height(), ok ? "" : " FAILED", s.min * 1e3, s.median * 1e3,
                    roam.SliceInterval());
    }
    return 0;
}
