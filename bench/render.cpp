// Region rendering of a 2400 dpi A4 page (19,843 x 28,063), four 1-bit
// separations (CMYK, AM screens at four angles) as method-7 bands of 256
// lines in the in-memory page buffer, one separation per band:
//  - a 1920 x 1080 view at reduction scale 8 (source 15,360 x 8,640) with
//    3 x 3 dot gain, RenderArea of all four separations plus EndRender, bands
//    decoded and cached ("warm"), next to the reduction engine alone on the
//    same source (its 3 x 3 dot-gain reducer at factor 8 over the same four
//    regions, band by band from the same cached bands); one "cold" render
//    that decodes first;
//  - the same view at 1:1 next to the engine's 3 x 3 dot-gain row filter
//    over the same lines;
//  - the peak band-cache memory while a 1:1 view with 5 x 5 dot gain scrolls
//    down the whole page under a 256 MiB budget, cold.
// Times are this thread's processor time (the machine may be shared), best
// pass; figures and ratios are printed at the end.
//
// To stay within a few hundred megabytes the page stores 16 distinct band
// rows per separation and repeats them down the page (every band is still
// read and decoded on its own); QV_RENDER_BENCH_ROWS shortens the page.
#include "database/Color.h"
#include "database/DotGain.h"
#include "foundation/Memory.h"
#include "raster/BandCacheRegistry.h"
#include "raster/BitMap.h"
#include "raster/PageBuffer.h"
#include "reduction/DownSampleData.h"
#include "support/RasterFixtures.h"
#include "support/TestPageBuffer.cpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 19843;
constexpr int kBandRows = 256;
constexpr int kSeparations = 4;
constexpr int kDistinctBands = 16;
constexpr int kViewWidth = 1920, kViewHeight = 1080;
constexpr double kAngles[kSeparations] = {15.0, 75.0, 0.0, 45.0};
constexpr char kPath[] = "Bench:render";

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct SPage {
    qvtest::STestPageHeader header;
    int height = 0;
    int bands = 0;
    int rowBytes = 0;
    std::vector<qvtest::STestBand> stored; // separation x kDistinctBands
    size_t codedBytes = 0;
};

SPage& ThePage()
{
    static SPage page = [] {
        SPage p;
        p.height = 28063;
        if (char const* r = std::getenv("QV_RENDER_BENCH_ROWS"))
            p.height = std::max(13080, std::min(28063, std::atoi(r)));
        p.header.width = kWidth;
        p.header.height = p.height;
        p.header.channels = kSeparations;
        p.header.style = 4;
        p.header.bandHeight = kBandRows;
        p.header.family = kFamilyCMYK;
        p.header.colorNames = {"Cyan", "Magenta", "Yellow", "Black"};
        p.header.inkRGB = {{0, 160, 230}, {230, 0, 140}, {255, 230, 0}, {30, 30, 30}};
        p.rowBytes = int(qvtest::RasterWordsPerRow(kWidth) * 4);
        p.bands = (p.height + kBandRows - 1) / kBandRows;
        std::vector<uint8_t> band(size_t(p.rowBytes) * kBandRows);
        for (int s = 0; s < kSeparations; ++s) {
            auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kWidth, p.height, uint32_t(s + 1));
            plan.angleDegrees = kAngles[s] + 1.41421356;
            for (int b = 0; b < kDistinctBands; ++b) {
                std::fill(band.begin(), band.end(), 0);
                qvtest::GenerateRasterRows(
                    plan, b * kBandRows, kBandRows, reinterpret_cast<uint32_t*>(band.data()), size_t(p.rowBytes / 4));
                qvtest::STestBand coded;
                coded.compressed = true;
                coded.stored = qvtest::CTestPageBuffer::CompressBand(band, p.rowBytes, false);
                p.codedBytes += coded.stored.size();
                p.stored.push_back(std::move(coded));
            }
        }
        return p;
    }();
    return page;
}

// The page buffer over the distinct bands: entry band + separation x bands
// reads distinct band (band mod 16) of its separation. The last band is
// shorter; its stored rows are those of a whole band, of which it decodes
// only its own.
class CBenchPage : public qvtest::CTestPageBuffer {
public:
    CBenchPage()
        : CTestPageBuffer(ThePage().header)
    {
        // The stored bands are lent, not copied (one page exists at a time).
        Bands().swap(ThePage().stored);
        m_Opened = Open(nullptr, kPath, kModeView, true, true);
        for (int s = 0; s < kSeparations; ++s)
            ShowSeparation(s);
    }
    ~CBenchPage() override { Bands().swap(ThePage().stored); }
    bool Ready() const { return m_Opened; }

    int BandSize(int index) override { return CTestPageBuffer::BandSize(Distinct(index)); }
    bool ReadRawBand(int index, void* dest, unsigned size) override
    {
        return CTestPageBuffer::ReadRawBand(Distinct(index), dest, size);
    }
    bool BandCompressed(int index) override { return CTestPageBuffer::BandCompressed(Distinct(index)); }
    bool ReadBandTable(bool full) override
    {
        // Every entry maps onto a stored one: nothing to add.
        (void)full;
        return true;
    }

    // Dot gain on, with the spot model's table for the LaserDot given (up to
    // 2.0 a 3 x 3 table, above a 5 x 5 one).
    bool DotGain(float laserDot)
    {
        CDotGainSet set;
        set.GetColor(0).SetEnableColor(true);
        set.GetColor(0).SetLaserDot(laserDot);
        SetDotGain(true, &set);
        CDotGainSet built = set;
        return BuildDotGainTables(&built);
    }

private:
    int Distinct(int index) const
    {
        const int bands = ThePage().bands;
        return (index / bands) * kDistinctBands + (index % bands) % kDistinctBands;
    }
    bool m_Opened = false;
};

std::map<std::string, double>& Best()
{
    static std::map<std::string, double> best;
    return best;
}

void Keep(std::string const& name, double seconds)
{
    auto it = Best().find(name);
    if (it == Best().end() || seconds < it->second)
        Best()[name] = seconds;
}

struct SView {
    int x0, y0, scale;
};

// The scale-8 view from the page's top left, the 1:1 view in its middle.
constexpr SView kReduced{0, 0, 8};
constexpr SView kFull{8000, 12000, 1};

bool Render(CBenchPage& page, SView v, CBitMap& rgb)
{
    page.SetReductionScale(v.scale);
    SPaperTint tint;
    CColor paper;
    paper.SetRGB(1.0f, 1.0f, 1.0f);
    if (!page.RenderArea(&rgb, nullptr, v.x0, v.y0, v.x0 + kViewWidth - 1, v.y0 + kViewHeight - 1, &tint, true, &paper,
            -1, nullptr, 0, nullptr, nullptr, 0, nullptr))
        return false;
    page.EndRender(&rgb, &tint);
    return true;
}

std::unique_ptr<CBenchPage>& WarmPage()
{
    static std::unique_ptr<CBenchPage> page;
    if (!page) {
        page = std::make_unique<CBenchPage>();
        page->DotGain(0.5f);
        CBitMap rgb;
        Render(*page, kReduced, rgb);
        Render(*page, kFull, rgb);
    }
    return page;
}

void BM_RenderWarm(benchmark::State& state, SView v, char const* name)
{
    CBenchPage& page = *WarmPage();
    CBitMap rgb;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        if (!Render(page, v, rgb)) {
            state.SkipWithError("render failed");
            return;
        }
        double s = ThreadSeconds() - t0;
        state.SetIterationTime(s);
        Keep(name, s);
    }
}

// Frees the warm page and hands the freed heap back, so that each later run
// starts from what it allocates itself.
void DropWarmPage()
{
    WarmPage().reset();
    malloc_trim(0);
}

// The first cold render starts from a heap handed back to the system (the
// first page of a process: its memory faults in as it is touched); the
// later ones find the freed memory of the page before.
void BM_RenderCold(benchmark::State& state)
{
    DropWarmPage(); // the warm runs are over: one page at a time
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<CBenchPage>();
        page->DotGain(0.5f);
        CBitMap rgb;
        state.ResumeTiming();
        double t0 = ThreadSeconds();
        if (!Render(*page, kReduced, rgb)) {
            state.SkipWithError("render failed");
            return;
        }
        double s = ThreadSeconds() - t0;
        state.SetIterationTime(s);
        if (Best().count("cold-first") == 0)
            Best()["cold-first"] = s;
        else
            Keep("cold8", s);
        state.PauseTiming();
        page.reset();
        state.ResumeTiming();
    }
    malloc_trim(0);
}

// The engine's 3 x 3 dot-gain reducer at factor 8 over the four source
// regions, band by band from the cached bands.
void BM_ReduceAlone8(benchmark::State& state)
{
    CBenchPage& page = *WarmPage();
    const int width = kViewWidth * 8, lines = kViewHeight * 8;
    std::vector<uint8_t> out(size_t(kViewWidth) * kViewHeight);
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        for (int s = 0; s < kSeparations; ++s) {
            CDownSampleData d;
            d.SetParameters(8, width, lines, 1, kViewWidth, kViewHeight, 8);
            d.SetupDotGain(0, width, 32);
            d.CompleteSetup();
            CDotGainTable const* table = page.DotGainTable(s);
            SDownSampleBand src, dst;
            dst.width = kViewWidth;
            dst.bandLines = kViewHeight;
            dst.totalLines = kViewHeight;
            dst.depth = 8;
            dst.rowBytes = kViewWidth;
            dst.data = out.data();
            d.ResetDstData();
            for (int b = 0; b * kBandRows < lines && !d.ExhaustedDstData(); ++b) {
                page.GetBand(b, s);
                src.width = width;
                src.bandLines = std::min(kBandRows, lines - b * kBandRows);
                src.totalLines = lines;
                src.depth = 1;
                src.rowBytes = page.BandState().RowBytes;
                src.data = page.BandPointer(0);
                d.ResetSrcData();
                while (!d.ExhaustedSrcData() && !d.ExhaustedDstData())
                    d.DownSample(&src, &dst, table);
            }
        }
        double s = ThreadSeconds() - t0;
        state.SetIterationTime(s);
        Keep("reduce8", s);
        benchmark::DoNotOptimize(out.data());
    }
}

// The engine's 3 x 3 dot-gain row filter over the 1:1 view's lines.
void BM_RowFilterAlone1(benchmark::State& state)
{
    CBenchPage& page = *WarmPage();
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        for (int s = 0; s < kSeparations; ++s) {
            CDownSampleData d;
            d.SetParameters(3, kViewWidth, kViewHeight, 1, kViewWidth / 3, kViewHeight / 3, 8);
            d.SetupDotGain(0, kViewWidth, 32);
            d.CompleteSetup();
            d.SetDotGainTable(page.DotGainTable(s));
            for (int y = kFull.y0; y < kFull.y0 + kViewHeight + 1; ++y) {
                const int band = y / kBandRows;
                page.GetBand(band, s);
                uint8_t const* line
                    = page.BandPointer((y - band * kBandRows) * page.BandState().RowBytes + kFull.x0 / 8);
                d.PushRow(line, kViewWidth / 8, 1);
                benchmark::DoNotOptimize(d.DotGainRow());
            }
        }
        double s = ThreadSeconds() - t0;
        state.SetIterationTime(s);
        Keep("filter1", s);
    }
}

// Peak band-cache memory while a 1:1 view with 5 x 5 dot gain scrolls from
// the top of the page to its bottom, half a view at a time, cold, under a
// 256 MiB budget.
int64_t gPeakCache = 0, gBudget = 0, gPeakAllocated = 0;
double gScrollSeconds = 0;
int gScrollViews = 0;

void BM_ScrollBudget(benchmark::State& state)
{
    DropWarmPage();
    for (auto _ : state) {
        auto page = std::make_unique<CBenchPage>();
        if (!page->DotGain(3.0f)) {
            state.SkipWithError("5 x 5 table");
            return;
        }
        const int64_t budget = int64_t(256) << 20;
        SetInstalledMemoryForTesting(budget / 3 * 4 + GetAllocatedMemory() / 3 * 4);
        gBudget = GetMemoryBudget() - GetAllocatedMemory();
        CBitMap rgb;
        double t0 = ThreadSeconds();
        const int height = ThePage().height;
        for (int y = 0; y + kViewHeight <= height; y += kViewHeight / 2) {
            if (!Render(*page, SView{kFull.x0, y, 1}, rgb)) {
                state.SkipWithError("render failed");
                break;
            }
            ++gScrollViews;
            gPeakCache = std::max(gPeakCache, BandCacheSize(true, true));
            gPeakAllocated = std::max(gPeakAllocated, GetAllocatedMemory());
        }
        gScrollSeconds = ThreadSeconds() - t0;
        state.SetIterationTime(gScrollSeconds);
        page.reset();
        SetInstalledMemoryForTesting(0);
    }
}

BENCHMARK_CAPTURE(BM_RenderWarm, scale8, kReduced, "render8")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceAlone8)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderWarm, scale1, kFull, "render1")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowFilterAlone1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderCold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollBudget)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    SPage& p = ThePage();
    std::printf("Page %d x %d, %d separations, %d bands of %d lines each; %d distinct bands per separation, "
                "%.1f MB coded (method 7)\n",
        kWidth, p.height, kSeparations, p.bands, kBandRows, kDistinctBands, p.codedBytes / 1e6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto get = [](char const* n) { return Best().count(n) ? Best()[n] : -1.0; };
    const double source8 = double(kViewWidth) * 8 * kViewHeight * 8 * kSeparations / 1e6;
    const double source1 = double(kViewWidth) * kViewHeight * kSeparations / 1e6;
    const double r8 = get("render8"), a8 = get("reduce8"), r1 = get("render1"), a1 = get("filter1"), c8 = get("cold8");
    std::printf("\nScale 8 (source 15,360 x 8,640 x 4 = %.0f Mpx), 3 x 3 dot gain:\n", source8);
    std::printf("  RenderArea + EndRender, warm: %.1f ms (%.0f Mpx/s of source)\n", r8 * 1e3, source8 / r8);
    std::printf("  dot-gain reducer alone:       %.1f ms (%.0f Mpx/s)\n", a8 * 1e3, source8 / a8);
    std::printf("  ratio render / reduction: %.2f (target <= 2)\n", a8 > 0 ? r8 / a8 : 0.0);
    std::printf("  cold render (decodes %d bands): %.1f ms, ratio cold / warm %.2f; the first of the process (its "
                "memory faulting in as it is touched): %.1f ms\n",
        kSeparations * ((kViewHeight * 8 + kBandRows - 1) / kBandRows), c8 * 1e3, r8 > 0 ? c8 / r8 : 0.0,
        get("cold-first") * 1e3);
    std::printf("Scale 1 (1920 x 1080 x 4 = %.1f Mpx), 3 x 3 dot gain:\n", source1);
    std::printf("  RenderArea + EndRender, warm: %.2f ms (%.0f Mpx/s)\n", r1 * 1e3, source1 / r1);
    std::printf("  dot-gain row filter alone:    %.2f ms (%.0f Mpx/s)\n", a1 * 1e3, source1 / a1);
    std::printf("  ratio render / filter: %.2f (target <= 2)\n", a1 > 0 ? r1 / a1 : 0.0);
    std::printf("Scrolling the 1:1 view down the page, 5 x 5 dot gain, cold, %d views in %.2f s:\n", gScrollViews,
        gScrollSeconds);
    std::printf("  peak band cache %.1f MiB beside a free budget of %.1f MiB at the start (peak counted memory %.1f "
                "MiB)\n",
        gPeakCache / 1048576.0, gBudget / 1048576.0, gPeakAllocated / 1048576.0);
    return 0;
}
