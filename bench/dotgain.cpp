// Time to build the dot-gain tables from the laser-spot model, and one tone
// response of a 16 x 16 screen cell.
#include "raster/DotGainTable.h"
#include "reduction/Calibrate.h"
#include "reduction/LaserDotModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The table is constructed inside the timed loop, so each iteration pays for a fresh object and a
// whole build, with nothing carried over from the one before.
void BM_Build3x3(benchmark::State& state)
{
    for (auto _ : state) {
        CDotGainTable t;
        benchmark::DoNotOptimize(t.Build(1.2f, 0.1f, true, false));
    }
}

void BM_Build5x5(benchmark::State& state)
{
    // Benchmark arguments are integers, so the size travels in tenths: 25 becomes 2.5 and a radius
    // of 0.5 + 1.25 = 1.75, 40 becomes 4.0 and a radius of 2.5, the radii printed in main.
    const float laserDot = float(state.range(0)) / 10.0f; // radius 0.5 + 0.5 LaserDot
    for (auto _ : state) {
        CDotGainTable t;
        benchmark::DoNotOptimize(t.Build(laserDot, 0.1f, true, false));
    }
}

// A 16 x 16 cell turned on from the centre outwards, as a round-dot screen does.
void BM_Calibrate16(benchmark::State& state)
{
    std::vector<uint16_t> ox, oy;
    std::vector<std::pair<double, int>> order;
    for (int i = 0; i < 256; ++i) {
        const double dx = (i % 16) - 7.5, dy = (i / 16) - 7.5;
        // The small term breaks ties in index order: the four centre pixels all have squared
        // distance 0.5, and 119 sorts first with 0.619. It stays below 0.256 while different
        // squared distances lie at least 2 apart, so it can't reorder the rings.
        order.push_back({dx * dx + dy * dy + 1e-3 * i, i});
    }
    std::sort(order.begin(), order.end());
    for (auto [d, i] : order) {
        ox.push_back(uint16_t(i % 16));
        oy.push_back(uint16_t(i / 16));
    }
    const double radius = double(state.range(0)) / 10.0;
    for (auto _ : state) {
        CLaserDotModel model;
        model.SetLaserDot(radius, 0.9, true);
        CCalibrate cal;
        benchmark::DoNotOptimize(cal.Calibrate(&model, 16, 16, ox.data(), oy.data(), true));
    }
}

BENCHMARK(BM_Build3x3)->Unit(benchmark::kMillisecond);
// The library appends the argument to the name, as in "BM_Build5x5/25". main looks results up by
// those strings, so a changed argument must be changed there too.
BENCHMARK(BM_Build5x5)->Arg(25)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Calibrate16)->Arg(12)->Arg(20)->Unit(benchmark::kMillisecond);

class TimeReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(std::vector<Run> const& runs) override
    {
        // The base class prints the usual console table; the loop after it only keeps the times
        // for main's summary.
        ConsoleReporter::ReportRuns(runs);
        for (auto const& r : runs)
            ms[r.benchmark_name()] = r.GetAdjustedRealTime(); // in the benchmark's unit (ms)
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark that did not run, for instance because a filter left it out, gives -1.0 instead
    // of a time.
    auto get = [&](char const* n) { return reporter.ms.count(n) ? reporter.ms[n] : -1.0; };
    const double b5a = get("BM_Build5x5/25"), b5b = get("BM_Build5x5/40");
    const double c1 = get("BM_Calibrate16/12"), c2 = get("BM_Calibrate16/20");
    std::printf("\n3x3 table build: %.3f ms\n", get("BM_Build3x3"));
    std::printf("5x5 table build: %.1f ms (r 1.75), %.1f ms (r 2.5); target < 1000 ms: %s\n", b5a, b5b,
                b5a < 1000 && b5b < 1000 ? "met" : "MISSED");
    std::printf("Calibrate 16x16: %.3f ms (r 1.2), %.3f ms (r 2.0); target < 100 ms: %s\n", c1, c2,
                c1 < 100 && c2 < 100 ? "met" : "MISSED");
    return 0;
}
