// Throughput of the line reducer on 2400 dpi A4 1-bit pages: the synthetic AM
// halftone and the Ghostscript renderings of bench/pages/ (see BenchPages.h).
//
// A page is not reduced whole: four stretches of 512 lines from 1/8, 3/8,
// 5/8 and 7/8 of its height are fed to the reducer as one 2,048-line image in
// bands of 256 lines, as the page caches feed it. Mpx/s counts source pixels.
//
// Side by side with the engine's equal factors runs the reference a capable
// engineer would write for one factor known at compile time: per line, every
// cell's bits counted with the processor's popcount into 32-bit sums; per
// destination row, the sums scaled to 0..255 (with the engine's roundings, so
// both give the same bytes, which is checked before the figures are printed).
// The reference that takes its factor at run time is kept as an extra line.
// This file is compiled for the machine it runs on (-march=native, see
// extra.cmake): the references use its best instructions (on AVX-512 with
// vector popcount, vpopcntd over whole vectors of words), and the engine
// answers with the tier it dispatches to at run time, which is printed.
#include "BenchPages.h"
#include "raster/DotGainTable.h"
#include "reduction/DownSampleData.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kSectionLines = 512;
constexpr int kBandLines = 256;
const int kFactors[] = {2, 4, 8, 16, 32};

std::vector<qvbench::BitPage>& Sections()
{
    static std::vector<qvbench::BitPage> sections;
    return sections;
}

CDotGainTable const& Table(bool five)
{
    static CDotGainTable three, fiveTable;
    static const bool built = three.Build(0.6f, 0.1f, true, false) && fiveTable.Build(2.5f, 0.1f, true, false);
    (void)built;
    return five ? fiveTable : three;
}

// One pass of the engine over a section, band by band, into `dst` (the whole
// destination in one band); returns the destination byte sum.
int64_t ReduceSection(const qvbench::BitPage& s, int mode, int dstWidth, int dstHeight, CDotGainLUT const* table,
                      std::vector<uint8_t>& dst)
{
    CDownSampleData d;
    if (!d.SetParameters(mode, s.width, s.height, 1, dstWidth, dstHeight, 8))
        return -1;
    if (table != nullptr && !d.SetupDotGain(0, s.width, 32))
        return -1;
    d.CountBits(true);
    d.CompleteSetup();
    dst.resize(size_t(dstWidth) * dstHeight);
    const int rowBytes = int(s.wordsPerRow * 4);
    SDownSampleBand src{s.width, std::min(kBandLines, s.height), s.height, 1, rowBytes, nullptr};
    SDownSampleBand out{dstWidth, dstHeight, dstHeight, 8, dstWidth, dst.data()};
    int y = 0;
    src.data = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(s.row(0)));
    d.ResetSrcData();
    d.ResetDstData();
    while (true) {
        d.DownSample(&src, &out, table);
        if (d.ExhaustedDstData())
            break;
        if (d.ExhaustedSrcData()) {
            y += src.bandLines;
            if (y >= s.height)
                break;
            src.bandLines = std::min(kBandLines, s.height - y);
            src.data = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(s.row(y)));
            d.ResetSrcData();
        }
    }
    return d.BitCount();
}

// The engine's scaling of a full cell's count (its count tables, written out).
inline uint8_t ScaleCount(uint32_t sum, int k)
{
    if (k == 32)
        return uint8_t(((sum / 4) * 255 + 128) / 256);
    const uint32_t a = uint32_t(k * k);
    return uint8_t((sum * 255 + a / 2) / a);
}

// The reference for factor K: per line, each cell's field of every word
// counted with popcount into its 32-bit sum; per row, the sums scaled.
template <int K> int64_t BoxReference(const qvbench::BitPage& s, std::vector<uint8_t>& out)
{
    constexpr int perWord = 32 / K;
    constexpr uint32_t mask = K == 32 ? 0xFFFFFFFFu : (1u << K) - 1;
    const int dw = (s.width + K - 1) / K;
    const int dh = (s.height + K - 1) / K;
    // Room for every field of the last word; the padding bits are clear.
    static std::vector<uint32_t> sums;
    sums.assign(s.wordsPerRow * perWord, 0u);
    out.resize(size_t(dw) * dh);
    int64_t total = 0;
    for (int y0 = 0, row = 0; y0 < s.height; y0 += K, ++row) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = y0; y < std::min(s.height, y0 + K); ++y) {
            uint32_t const* line = s.row(y);
            uint32_t* sum = sums.data();
            for (size_t w = 0; w < s.wordsPerRow; ++w, sum += perWord) {
                const uint32_t v = line[w];
                for (int f = 0; f < perWord; ++f)
                    sum[f] += uint32_t(std::popcount((v >> (32 - K * (f + 1))) & mask));
            }
        }
        uint8_t* o = out.data() + size_t(row) * dw;
        for (int j = 0; j < dw; ++j) {
            if constexpr (K == 32)
                o[j] = uint8_t(((sums[size_t(j)] / 4) * 255 + 128) / 256);
            else
                o[j] = uint8_t((sums[size_t(j)] * 255 + K * K / 2) / (K * K));
            total += o[j];
        }
    }
    return total;
}

// The same with the factor known only at run time.
int64_t RuntimeReference(const qvbench::BitPage& s, int k,
                                                                 std::vector<uint8_t>& out)
{
    const int perWord = 32 / k;
    const uint32_t mask = k == 32 ? 0xFFFFFFFFu : (1u << k) - 1;
    const int dw = (s.width + k - 1) / k;
    const int dh = (s.height + k - 1) / k;
    static std::vector<uint32_t> sums;
    sums.assign(s.wordsPerRow * size_t(perWord), 0u);
    out.resize(size_t(dw) * dh);
    int64_t total = 0;
    for (int y0 = 0, row = 0; y0 < s.height; y0 += k, ++row) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int y = y0; y < std::min(s.height, y0 + k); ++y) {
            uint32_t const* line = s.row(y);
            uint32_t* sum = sums.data();
            for (size_t w = 0; w < s.wordsPerRow; ++w, sum += perWord) {
                const uint32_t v = line[w];
                for (int f = 0; f < perWord; ++f)
                    sum[f] += uint32_t(std::popcount((v >> (32 - k * (f + 1))) & mask));
            }
        }
        uint8_t* o = out.data() + size_t(row) * dw;
        for (int j = 0; j < dw; ++j) {
            o[j] = ScaleCount(sums[size_t(j)], k);
            total += o[j];
        }
    }
    return total;
}

int64_t Reference(const qvbench::BitPage& s, int k, std::vector<uint8_t>& out)
{
    switch (k) {
    case 2: return BoxReference<2>(s, out);
    case 4: return BoxReference<4>(s, out);
    case 8: return BoxReference<8>(s, out);
    case 16: return BoxReference<16>(s, out);
    default: return BoxReference<32>(s, out);
    }
}

void SetPixels(benchmark::State& state, const qvbench::BitPage& s)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * s.width * s.height);
}

std::string Name(const char* what, const qvbench::BitPage& s, int k)
{
    return std::string(what) + "/" + s.name + "/" + std::to_string(k);
}

void RegisterAll()
{
    for (size_t i = 0; i < Sections().size(); ++i) {
        const qvbench::BitPage* s = &Sections()[i];
        for (int k : kFactors) {
            benchmark::RegisterBenchmark(Name("Engine", *s, k).c_str(), [s, k](benchmark::State& state) {
                std::vector<uint8_t> out;
                for (auto _ : state)
                    benchmark::DoNotOptimize(ReduceSection(*s, k, (s->width + k - 1) / k, (s->height + k - 1) / k,
                                                           nullptr, out));
                SetPixels(state, *s);
            })->Unit(benchmark::kMillisecond)->MinTime(0.2);
            benchmark::RegisterBenchmark(Name("Reference", *s, k).c_str(), [s, k](benchmark::State& state) {
                std::vector<uint8_t> out;
                for (auto _ : state)
                    benchmark::DoNotOptimize(Reference(*s, k, out));
                SetPixels(state, *s);
            })->Unit(benchmark::kMillisecond)->MinTime(0.2);
        }
    }
    // Extra lines on the synthetic page.
    const qvbench::BitPage* am = &Sections().front();
    for (int k : kFactors)
        benchmark::RegisterBenchmark(Name("RuntimeReference", *am, k).c_str(), [am, k](benchmark::State& state) {
            std::vector<uint8_t> out;
            for (auto _ : state)
                benchmark::DoNotOptimize(RuntimeReference(*am, k, out));
            SetPixels(state, *am);
        })->Unit(benchmark::kMillisecond)->MinTime(0.2);
    // The portable kernels, as a processor without AVX2 runs them.
    for (int k : {8, 16, 32})
        benchmark::RegisterBenchmark(Name("EnginePortable", *am, k).c_str(), [am, k](benchmark::State& state) {
            std::vector<uint8_t> out;
            SetReductionVectorKernels(false);
            for (auto _ : state)
                benchmark::DoNotOptimize(ReduceSection(*am, k, (am->width + k - 1) / k, (am->height + k - 1) / k,
                                                       nullptr, out));
            SetReductionVectorKernels(true);
            SetPixels(state, *am);
        })->Unit(benchmark::kMillisecond)->MinTime(0.2);
    benchmark::RegisterBenchmark(Name("Engine", *am, 3).c_str(), [am](benchmark::State& state) {
        std::vector<uint8_t> out;
        for (auto _ : state)
            benchmark::DoNotOptimize(ReduceSection(*am, 3, (am->width + 2) / 3, (am->height + 2) / 3, nullptr, out));
        SetPixels(state, *am);
    })->Unit(benchmark::kMillisecond)->MinTime(0.2);
    // Factor 6 is no equal mode: the per-axis driver with its straddling kernel.
    benchmark::RegisterBenchmark(Name("EnginePerAxis", *am, 6).c_str(), [am](benchmark::State& state) {
        std::vector<uint8_t> out;
        for (auto _ : state)
            benchmark::DoNotOptimize(ReduceSection(*am, 0, (am->width + 5) / 6, (am->height + 5) / 6, nullptr, out));
        SetPixels(state, *am);
    })->Unit(benchmark::kMillisecond)->MinTime(0.2);
    benchmark::RegisterBenchmark("EngineRatioTo1920/AM", [am](benchmark::State& state) {
        std::vector<uint8_t> out;
        const int dh = int(int64_t(am->height) * 1920 / am->width);
        for (auto _ : state)
            benchmark::DoNotOptimize(ReduceSection(*am, 0, 1920, dh, nullptr, out));
        SetPixels(state, *am);
    })->Unit(benchmark::kMillisecond)->MinTime(0.2);
    for (int radius : {3, 5})
        benchmark::RegisterBenchmark(Name("EngineDotGain4", *am, radius).c_str(), [am, radius](benchmark::State& state) {
            std::vector<uint8_t> out;
            CDotGainLUT const* t = &Table(radius == 5);
            for (auto _ : state)
                benchmark::DoNotOptimize(ReduceSection(*am, 4, (am->width + 3) / 4, (am->height + 3) / 4, t, out));
            SetPixels(state, *am);
        })->Unit(benchmark::kMillisecond)->MinTime(0.2);
}

// Engine and reference must give the same bytes, or the race means nothing.
bool SameOutputs(const qvbench::BitPage& s, int k)
{
    std::vector<uint8_t> a, b, c;
    ReduceSection(s, k, (s.width + k - 1) / k, (s.height + k - 1) / k, nullptr, a);
    Reference(s, k, b);
    RuntimeReference(s, k, c);
    return a == b && b == c;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> keep;
    std::vector<char*> args = qvbench::DefaultArguments(argc, argv, keep);
    int n = int(args.size()) - 1;
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
#if defined(__AVX512VPOPCNTDQ__)
    const char* referenceTier = "-march=native: AVX-512 with vector popcount";
#elif defined(__AVX2__)
    const char* referenceTier = "-march=native: AVX2";
#else
    const char* referenceTier = "portable (no -march=native)";
#endif
    for (const qvbench::BitPage& p : qvbench::AllPages())
        Sections().push_back(qvbench::Sections(p, kSectionLines));
    RegisterAll();
    qvbench::Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    auto mpx = [&](const qvbench::BitPage& s, double seconds) {
        return seconds > 0 ? double(s.width) * s.height / seconds / 1e6 : 0.0;
    };
    std::printf("\nSource Mpx/s, median and best of %zu interleaved repetitions; sections of %d x %d lines of each "
                "page, %d-line bands.\nRatio = engine / compile-time popcount reference (target: at least 1.0).\n",
                collector.Repetitions(), 4, kSectionLines, kBandLines);
    std::printf("Engine row kernels: %s; reference compiled %s.\n", ReductionKernelTier(), referenceTier);
    std::printf("%-12s %3s | %9s %9s %6s | %9s %9s %6s | %s\n", "page", "k", "engine", "reference", "ratio",
                "engine", "reference", "ratio", "bytes");
    std::printf("%-12s %3s | %-26s | %-26s |\n", "", "", "median", "best");
    for (const qvbench::BitPage& s : Sections())
        for (int k : kFactors) {
            const std::string e = Name("Engine", s, k), r = Name("Reference", s, k);
            const double em = mpx(s, collector.Median(e)), rm = mpx(s, collector.Median(r));
            const double eb = mpx(s, collector.Best(e)), rb = mpx(s, collector.Best(r));
            if (em == 0 && rm == 0)
                continue;
            const double qm = rm > 0 ? em / rm : 0, qb = rb > 0 ? eb / rb : 0;
            std::printf("%-12s %3d | %9.0f %9.0f %5.2f%s | %9.0f %9.0f %5.2f%s | %s\n", s.name.c_str(), k, em, rm, qm,
                        qm < 1 ? "!" : " ", eb, rb, qb, qb < 1 ? "!" : " ", SameOutputs(s, k) ? "identical" : "DIFFER");
        }
    const qvbench::BitPage& am = Sections().front();
    std::printf("\nExtra lines on the AM page (median Mpx/s):\n");
    for (int k : kFactors) {
        const double rr = mpx(am, collector.Median(Name("RuntimeReference", am, k)));
        const double e = mpx(am, collector.Median(Name("Engine", am, k)));
        if (rr > 0)
            std::printf("  run-time reference %2d: %9.0f  (engine / it %.2f)\n", k, rr, e / rr);
    }
    for (int k : {8, 16, 32}) {
        const double p = mpx(am, collector.Median(Name("EnginePortable", am, k)));
        const double r = mpx(am, collector.Median(Name("Reference", am, k)));
        if (p > 0)
            std::printf("  portable kernels %2d: %9.0f  (/ reference %.2f)\n", k, p, r > 0 ? p / r : 0.0);
    }
    std::printf("  equal  3: %9.0f\n", mpx(am, collector.Median(Name("Engine", am, 3))));
    std::printf("  axes   6: %9.0f\n", mpx(am, collector.Median(Name("EnginePerAxis", am, 6))));
    std::printf("  ratio to 1920 wide: %9.0f\n", mpx(am, collector.Median("EngineRatioTo1920/AM")));
    std::printf("  dot gain 3x3 at 4: %9.0f\n", mpx(am, collector.Median(Name("EngineDotGain4", am, 3))));
    std::printf("  dot gain 5x5 at 4: %9.0f\n", mpx(am, collector.Median(Name("EngineDotGain4", am, 5))));
    benchmark::Shutdown();
    return 0;
}
