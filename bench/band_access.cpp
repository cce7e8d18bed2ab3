// Band access on a 2400 dpi A4 1-bit AM separation (19,843 x 28,063 pixels)
// held as method-7 bands of 256 lines in the in-memory page buffer:
//  - cold GetBand of every band (read, allocate, decode, keep) next to
//    DecompressPGBBand alone on the same bands into one buffer;
//  - warm GetBand (every band already decoded and kept), per call;
//  - ReadBand with byte swap (a high-byte-first page) next to memcpy of the
//    same bytes.
// Times are this thread's processor time (the machine may be shared), best
// pass; the figures and ratios are printed at the end. Run with
// --benchmark_repetitions=3 on a busy machine.
// QV_BAND_BENCH_ROWS shortens the page.
#include "foundation/codecs/PGBCodec.h"
#include "raster/PageBuffer.h"
#include "support/RasterFixtures.h"
#include "support/TestPageBuffer.cpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the ways a band comes out of an in-memory page buffer: decoding on first request, fetching
// it again and swapping its bytes, with the bare decoder and memcpy as yardsticks. ThePage builds
// and codes the bands once in both byte orders, and CBenchPage borrows one of the two sets while
// it lives. The benchmarks read the thread clock themselves, hand the time to the library as
// manual time and record it in Best. After the run, main prints those best times and their ratios.
constexpr int kWidth = 19843;
constexpr int kBandRows = 256;
constexpr char kPath[] = "Bench:page";

// Time in which the thread does not run is left out, so the difference of two readings is this
// thread's own work even on a shared processor.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct SPage {
    qvtest::STestPageHeader header;
    int rowBytes = 0;
    int bands = 0;
    std::vector<qvtest::STestBand> stored; // method 7, little-endian run counts
    std::vector<qvtest::STestBand> storedHigh; // the same page coded high byte first
    // Uncoded size, with the short last band counted at its real height: 28063 rows of 2484 bytes
    // make 69,708,492.
    size_t rawBytes = 0;
    size_t codedBytes = 0;
};

// The first call draws and codes the whole page, which is why main makes it before the benchmarks
// run. While a CBenchPage is alive, the stored or storedHigh vector it borrowed does not hold the
// page's bands.
SPage& ThePage()
{
    static SPage page = [] {
        SPage p;
        int rows = 28063;
        // Values are clamped to 1 to 28063; text that atoi reads as 0 gives a page of one row.
        if (char const* r = std::getenv("QV_BAND_BENCH_ROWS"))
            rows = std::max(1, std::min(28063, std::atoi(r)));
        p.header.width = kWidth;
        p.header.height = rows;
        p.header.bandHeight = kBandRows;
        p.rowBytes = int(qvtest::RasterWordsPerRow(kWidth) * 4); // packing 32
        // Rounds up: 28063 rows make 110 bands, the last one holding 28063 - 109 * 256 = 159 rows.
        p.bands = (rows + kBandRows - 1) / kBandRows;
        auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kWidth, rows, 1);
        std::vector<uint8_t> band(size_t(p.rowBytes) * kBandRows);
        for (int b = 0; b < p.bands; ++b) {
            int n = std::min(kBandRows, rows - b * kBandRows);
            // Sets the length as well as clearing, so the short last band carries no rows over
            // from the band before it.
            band.assign(size_t(p.rowBytes) * size_t(n), 0);
            // Rows are asked for by their position on the page, so one plan serves all the bands.
            qvtest::GenerateRasterRows(plan, b * kBandRows, n, reinterpret_cast<uint32_t*>(band.data()),
                                       size_t(p.rowBytes / 4));
            qvtest::STestBand low, high;
            low.compressed = high.compressed = true;
            low.stored = qvtest::CTestPageBuffer::CompressBand(band, p.rowBytes, false);
            high.stored = qvtest::CTestPageBuffer::CompressBand(band, p.rowBytes, true);
            p.rawBytes += band.size();
            p.codedBytes += low.stored.size();
            p.stored.push_back(std::move(low));
            p.storedHigh.push_back(std::move(high));
        }
        return p;
    }();
    return page;
}

// An opened page buffer over the page's bands (moved in, handed back by Release).
class CBenchPage {
public:
    // Two objects of the same byte order must not be alive together: the second would swap in what
    // the first left behind instead of the page's bands. The header's byte order has to match the
    // set chosen here.
    explicit CBenchPage(bool highByteFirst)
        : m_Source(highByteFirst ? ThePage().storedHigh : ThePage().stored)
    {
        qvtest::STestPageHeader h = ThePage().header;
        h.highByteFirst = highByteFirst;
        m_Page = std::make_unique<qvtest::CTestPageBuffer>(h);
        // Swapping hands over the coded data without copying it, so setting up a page stays cheap
        // even when done on every pass.
        m_Page->Bands().swap(m_Source);
        m_Opened = m_Page->Open(nullptr, kPath, kModeView, true, true);
    }
    // This body runs before m_Page is destroyed, so the bands are back in ThePage by then and the
    // next CBenchPage finds them.
    ~CBenchPage() { m_Page->Bands().swap(m_Source); }
    bool Opened() const { return m_Opened; }
    qvtest::CTestPageBuffer& Page() { return *m_Page; }

private:
    std::vector<qvtest::STestBand>& m_Source;
    std::unique_ptr<qvtest::CTestPageBuffer> m_Page;
    bool m_Opened = false;
};

// Shared by the repetitions of a benchmark. Looking up a missing name with [] would insert 0,
// which no later time could beat, so callers check with find or count first.
std::map<std::string, double>& Best() // seconds per pass, best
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

// Each pass opens a new page buffer, so that GetBand has to decode again instead of returning a
// band kept from the pass before.
void BM_ColdGetBand(benchmark::State& state)
{
    SPage& p = ThePage();
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<CBenchPage>(false);
        if (!page->Opened()) {
            state.SkipWithError("open failed");
            return;
        }
        state.ResumeTiming();
        double t0 = ThreadSeconds();
        for (int b = 0; b < p.bands; ++b)
            if (!page->Page().GetBand(b, 0)) {
                state.SkipWithError("GetBand failed");
                return;
            }
        double s = ThreadSeconds() - t0;
        state.SetIterationTime(s);
        // The first pass of the run, in which the heap grows, is kept apart. With 10 iterations
        // and no repetitions, one time goes to cold-first and the best of the other nine to cold.
        if (Best().count("cold-first") == 0)
            Best()["cold-first"] = s;
        else
            Keep("cold", s);
        state.PauseTiming();
        // Frees the decoded bands outside the measured stretch and returns the coded ones for the
        // next pass.
        page.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.rawBytes));
}

// Reads the coded bands straight from ThePage, so no CBenchPage(false) may be alive here. Output
// goes to one reused buffer, which keeps allocation out of the figure that cold GetBand is
// compared with.
void BM_DecompressAlone(benchmark::State& state)
{
    SPage& p = ThePage();
    std::vector<uint32_t> out(size_t(p.rowBytes) * kBandRows / 4 + 64);
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        for (int b = 0; b < p.bands; ++b) {
            // The last band may be short, and the decoder must be told its real number of lines.
            int lines = std::min(kBandRows, p.header.height - b * kBandRows);
            std::vector<uint8_t> const& s = p.stored[size_t(b)].stored;
            if (DecompressPGBBand(out.data(), p.rowBytes * 8, lines, s.data(), int(s.size()), false) < 0) {
                state.SkipWithError("decode failed");
                return;
            }
        }
        double s = ThreadSeconds() - t0;
        state.SetIterationTime(s);
        Keep("decode", s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.rawBytes));
}

void BM_WarmGetBand(benchmark::State& state)
{
    SPage& p = ThePage();
    CBenchPage page(false);
    for (int b = 0; b < p.bands; ++b)
        page.Page().GetBand(b, 0);
    // One call is too short to time by itself, so the clock is read around 100,000 of them and the
    // difference divided. The loop and the modulo are part of the result.
    int const calls = 100000;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        for (int i = 0; i < calls; ++i)
            benchmark::DoNotOptimize(page.Page().GetBand(i % p.bands, 0));
        double s = (ThreadSeconds() - t0) / calls;
        state.SetIterationTime(s);
        Keep("warm", s);
    }
}

void BM_ReadBandSwapped(benchmark::State& state)
{
    SPage& p = ThePage();
    CBenchPage page(true);
    // Fetched ahead of the loop so that the cost of these first GetBand calls stays out of the
    // timed ReadBand passes.
    for (int b = 0; b < p.bands; ++b)
        page.Page().GetBand(b, 0);
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        for (int b = 0; b < p.bands; ++b)
            if (!page.Page().ReadBand(b, true, false)) {
                state.SkipWithError("ReadBand failed");
                return;
            }
        double s = ThreadSeconds() - t0;
        state.SetIterationTime(s);
        Keep("readband", s);
        benchmark::DoNotOptimize(page.Page().BandData(0, true, false));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.rawBytes));
}

void BM_MemcpyBands(benchmark::State& state)
{
    SPage& p = ThePage();
    CBenchPage page(true);
    std::vector<uint8_t const*> sources;
    for (int b = 0; b < p.bands; ++b) {
        page.Page().GetBand(b, 0);
        // The pointer is taken straight after its GetBand, before the next call reuses index 0.
        // The copies below rely on earlier bands staying in memory while page lives.
        sources.push_back(page.Page().BandPointer(0));
    }
    std::vector<uint8_t> lines(size_t(p.rowBytes) * kBandRows);
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        for (int b = 0; b < p.bands; ++b) {
            int n = std::min(kBandRows, p.header.height - b * kBandRows);
            std::memcpy(lines.data(), sources[size_t(b)], size_t(n) * size_t(p.rowBytes));
            // Makes the compiler treat the copy as seen, since nothing reads lines and the next
            // band overwrites it.
            benchmark::ClobberMemory();
        }
        double s = ThreadSeconds() - t0;
        state.SetIterationTime(s);
        Keep("memcpy", s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.rawBytes));
}

// UseManualTime makes the library report what SetIterationTime was given. The iteration counts are
// fixed, so it does not search for one by running the functions repeatedly.
BENCHMARK(BM_DecompressAlone)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdGetBand)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmGetBand)->UseManualTime()->Iterations(5)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MemcpyBands)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBandSwapped)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The counted allocator keeps band blocks (here 636 KB) on the heap and
    // freed ones with the process for the next page (see AllocateMemory); the
    // first pass still faults in the memory the heap grows by.
    SPage& p = ThePage();
    std::printf("Page %d x %d, %d bands of %d lines: %.1f MB raw, %.1f MB coded (method 7)\n", kWidth,
                p.header.height, p.bands, kBandRows, p.rawBytes / 1e6, p.codedBytes / 1e6);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A benchmark that a filter left out gives -1, so its line shows a negative time such as
    // -1000.00 ms; the ratios are guarded against dividing by a yardstick that is not positive.
    auto get = [](char const* n) { return Best().count(n) ? Best()[n] : -1.0; };
    double first = get("cold-first");
    double cold = get("cold"), decode = get("decode"), warm = get("warm"), read = get("readband"),
           copy = get("memcpy");
    std::printf("\nCold GetBand of every band: %.2f ms; DecompressPGBBand alone: %.2f ms; ratio %.3f (target <= 1.1)\n",
                cold * 1e3, decode * 1e3, decode > 0 ? cold / decode : 0.0);
    std::printf("First pass (the heap grows to hold the page): %.2f ms; ratio %.3f\n", first * 1e3,
                decode > 0 ? first / decode : 0.0);
    std::printf("Warm GetBand: %.1f ns per call (target < 1000 ns)\n", warm * 1e9);
    std::printf("ReadBand with byte swap: %.2f ms (%.0f MB/s); memcpy: %.2f ms (%.0f MB/s); ratio %.3f (target <= 1.5)\n",
                read * 1e3, p.rawBytes / read / 1e6, copy * 1e3, p.rawBytes / copy / 1e6, copy > 0 ? read / copy : 0.0);
    return 0;
}
