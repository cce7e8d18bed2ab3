// Throughput of the line reducer on a 2400 dpi A4 1-bit separation
// (19,843 x 28,063 pixels, AM halftone at an irrational angle).
//
// The page is not held whole: four sections of 512 lines are taken from the
// top, upper middle, lower middle and bottom of the page (so light, mid and
// dark tones all take part) and fed to the reducer band by band (bands of 256
// lines) as one 2,048-line image. Mpx/s counts source pixels.
//
// Side by side with the engine runs a plain box reducer that counts each cell
// with std::popcount (hardware popcnt), the reference for the equal factors.
#include "raster/DotGainTable.h"
#include "reduction/DownSampleData.h"
#include "support/RasterFixtures.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPageWidth = 19843;
constexpr int kPageHeight = 28063;
constexpr int kSectionLines = 512;
constexpr int kLines = 4 * kSectionLines;
constexpr int kBandLines = 256;
constexpr int kWords = (kPageWidth + 31) / 32;

std::vector<uint32_t> const& Section()
{
    static const std::vector<uint32_t> page = [] {
        auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kPageWidth, kPageHeight);
        std::vector<uint32_t> out(size_t(kWords) * kLines);
        const int starts[4] = {0, 9000, 18000, kPageHeight - kSectionLines};
        for (int s = 0; s < 4; ++s)
            qvtest::GenerateRasterRows(plan, starts[s], kSectionLines, out.data() + size_t(s) * kSectionLines * kWords,
                                       kWords);
        return out;
    }();
    return page;
}

CDotGainTable const& Table(bool five)
{
    static CDotGainTable three, fiveTable;
    static const bool built = three.Build(0.6f, 0.1f, true, false) && fiveTable.Build(2.5f, 0.1f, true, false);
    (void)built;
    return five ? fiveTable : three;
}

// One pass of the engine over the section; returns the destination byte sum.
int64_t ReduceSection(int mode, int dstWidth, int dstHeight, CDotGainLUT const* table)
{
    auto const& src = Section();
    CDownSampleData d;
    if (!d.SetParameters(mode, kPageWidth, kLines, 1, dstWidth, dstHeight, 8))
        return -1;
    if (table != nullptr && !d.SetupDotGain(0, kPageWidth, 32))
        return -1;
    d.CountBits(true);
    d.CompleteSetup();
    static std::vector<uint8_t> dst;
    dst.resize(size_t(dstWidth) * dstHeight);
    SDownSampleBand s{kPageWidth, kBandLines, kLines, 1, kWords * 4, nullptr};
    SDownSampleBand t{dstWidth, dstHeight, dstHeight, 8, dstWidth, dst.data()};
    int y = 0;
    s.data = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(src.data()));
    d.ResetSrcData();
    d.ResetDstData();
    while (true) {
        d.DownSample(&s, &t, table);
        if (d.ExhaustedDstData())
            break;
        if (d.ExhaustedSrcData()) {
            y += kBandLines;
            if (y >= kLines)
                break;
            s.data = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(src.data() + size_t(y) * kWords));
            d.ResetSrcData();
        }
    }
    return d.BitCount();
}

// The reference: per line, every cell's bits counted with std::popcount into
// 32-bit sums; per row, the sums scaled to 0..255.
__attribute__((target("popcnt"))) int64_t BoxReference(int k)
{
    auto const& src = Section();
    const int dw = (kPageWidth + k - 1) / k;
    const uint32_t mask = k == 32 ? 0xFFFFFFFFu : (1u << k) - 1;
    const int perWord = 32 / k;
    // Room for every field of the last word; the padding bits are clear.
    std::vector<uint32_t> sums(static_cast<size_t>(kWords) * perWord);
    static std::vector<uint8_t> out;
    out.resize(size_t(dw));
    const uint32_t area = uint32_t(k * k);
    int64_t total = 0;
    for (int y0 = 0; y0 < kLines; y0 += k) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = y0; y < std::min(kLines, y0 + k); ++y) {
            uint32_t const* row = src.data() + size_t(y) * kWords;
            uint32_t* s = sums.data();
            for (int w = 0; w < kWords; ++w) {
                const uint32_t v = row[w];
                for (int f = 0; f < perWord; ++f)
                    s[f] += uint32_t(std::popcount((v >> (32 - k * (f + 1))) & mask));
                s += perWord;
            }
        }
        for (int j = 0; j < dw; ++j) {
            out[size_t(j)] = uint8_t((sums[size_t(j)] * 255 + area / 2) / area);
            total += out[size_t(j)];
        }
    }
    return total;
}

void SetPixels(benchmark::State& state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kPageWidth * kLines);
}

void BM_EngineEqual(benchmark::State& state)
{
    const int k = int(state.range(0));
    Section();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReduceSection(k, (kPageWidth + k - 1) / k, (kLines + k - 1) / k, nullptr));
    SetPixels(state);
}

void BM_ReferenceBox(benchmark::State& state)
{
    const int k = int(state.range(0));
    Section();
    for (auto _ : state)
        benchmark::DoNotOptimize(BoxReference(k));
    SetPixels(state);
}

void BM_EnginePerAxis(benchmark::State& state)
{
    // Factor 6 is no equal mode: the per-axis driver with its straddling kernel.
    const int k = int(state.range(0));
    Section();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReduceSection(0, (kPageWidth + k - 1) / k, (kLines + k - 1) / k, nullptr));
    SetPixels(state);
}

void BM_EngineGeneralTo1920(benchmark::State& state)
{
    Section();
    const int dh = int(int64_t(kLines) * 1920 / kPageWidth);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReduceSection(0, 1920, dh, nullptr));
    SetPixels(state);
}

void BM_EngineDotGain(benchmark::State& state)
{
    const bool five = state.range(0) == 5;
    Section();
    CDotGainLUT const* t = &Table(five);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReduceSection(4, (kPageWidth + 3) / 4, kLines / 4, t));
    SetPixels(state);
}

BENCHMARK(BM_EngineEqual)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_ReferenceBox)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_EnginePerAxis)->Arg(6)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_EngineGeneralTo1920)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_EngineDotGain)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(0.3);

// Collects items per second by name so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rate;
    void ReportRuns(std::vector<Run> const& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (auto const& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end())
                rate[r.benchmark_name()] = it->second.value;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto mpx = [&](std::string const& name) {
        auto it = reporter.rate.find(name);
        return it == reporter.rate.end() ? 0.0 : it->second / 1e6;
    };
    std::printf("\nSource Mpx/s on %d x %d AM halftone (4 sections of %d lines of the %d-line page):\n", kPageWidth,
                kLines, kSectionLines, kPageHeight);
    for (int k : {2, 4, 8, 16, 32}) {
        const double e = mpx("BM_EngineEqual/" + std::to_string(k) + "/min_time:0.300");
        const double r = mpx("BM_ReferenceBox/" + std::to_string(k) + "/min_time:0.300");
        std::printf("  equal %2d: engine %9.0f  popcount box %9.0f  ratio %.2f%s\n", k, e, r, r > 0 ? e / r : 0.0,
                    k >= 8 ? (e >= 0.5 * r ? "  (target >= 0.5: met)" : "  (target >= 0.5: MISSED)") : "");
    }
    std::printf("  equal  3: engine %9.0f\n", mpx("BM_EngineEqual/3/min_time:0.300"));
    std::printf("  axes   6: engine %9.0f\n", mpx("BM_EnginePerAxis/6/min_time:0.300"));
    std::printf("  ratio to 1920 wide: engine %9.0f\n", mpx("BM_EngineGeneralTo1920/min_time:0.300"));
    const double dg3 = mpx("BM_EngineDotGain/3/min_time:0.300"), dg5 = mpx("BM_EngineDotGain/5/min_time:0.300");
    std::printf("  dot gain 3x3 at 4: %9.0f%s\n", dg3, dg3 > 1000 ? "  (target > 1000: met)" : "  (target > 1000: MISSED)");
    std::printf("  dot gain 5x5 at 4: %9.0f\n", dg5);
    return 0;
}
