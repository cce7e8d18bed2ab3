// The band loops of merge (four separations), clean, crop (aligned and
// shifted left edge) and knock-out (four separations) on a 2400 dpi A4 1-bit
// page in memory (19,843 x 28,063 pixels, lines of 2,484 bytes, bands of 256
// lines), in megapixels of the page per second; clean side by side with a
// per-pixel reference on a strip of the page. Reading and writing files is
// left out: this is the work an operation adds to its page buffers' own.
//
// After the runs the figures are printed with the clean's ratio to the
// reference (target: at least 10). QV_OPERATIONS_BENCH_ROWS shortens the page.
#include "operations/OperationKernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The sizes below describe one fixed page. Changing the width means changing the line length with
// it: 19843 pixels need 621 words of 32, which is 2484 bytes, and the last 29 bits of each line
// are padding.
constexpr int kWidth = 19843;
constexpr int kLineBytes = 2484; // width rounded up to 32 pixels, in bytes
constexpr int kBand = 256;
constexpr int kReferenceRows = 1024;

// Text that is not a number, zero or a negative value gives 0 or less from atoi and falls back to
// the full page. The variable is read again on each call, so it must stay the same for the whole
// run: cached pages keep the height they were built with.
int Rows()
{
    char const* rows = std::getenv("QV_OPERATIONS_BENCH_ROWS");
    return rows != nullptr && std::atoi(rows) > 0 ? std::atoi(rows) : 28063;
}

// A screened-looking page: dots of a coarse grid with noise, so that the
// clean has both runs of ink and isolated pixels to remove.
std::vector<uint8_t> const& Page(int which)
{
    // Pages are built on first request and kept, about 70 MB each at full height. Callers hold
    // references and raw pointers into them, which stay valid because a std::map does not move its
    // entries when others are added.
    static std::map<int, std::vector<uint8_t>> pages;
    auto it = pages.find(which);
    if (it != pages.end())
        return it->second;
    int const rows = Rows();
    std::vector<uint8_t> page(size_t(kLineBytes) * rows, 0);
    // A fixed seed per page makes the bits the same in every run, so figures can be compared.
    std::mt19937 rng(unsigned(which + 1));
    for (int y = 0; y < rows; ++y) {
        uint8_t* line = page.data() + size_t(y) * kLineBytes;
        // Only the 2480 whole bytes of the width are filled; the last three pixels and the padding
        // stay blank.
        for (int b = 0; b < kWidth / 8; ++b) {
            // The dot grid repeats every 12 pixels and each page is offset differently. On page 0
            // the bytes start at cx 0, 8, 4 and so on, so in the rows with cy below 6 two bytes of
            // three get ink.
            int const cx = (b * 8 + which * 3) % 12, cy = (y + which * 5) % 12;
            uint8_t v = (cx < 6 && cy < 6) ? 0xF0 : 0x00;
            // About one byte in 64 has a single bit flipped, which adds a speck on blank paper or
            // a hole in a dot.
            if ((rng() & 63) == 0)
                v ^= uint8_t(1u << (rng() & 7));
            line[b] = v;
        }
    }
    return pages.emplace(which, std::move(page)).first->second;
}

double PagePixels(int rows) { return double(kWidth) * rows; }

std::map<std::string, double> gBestMpx;

// Keeps the fastest pass per name for the table main prints. A new name starts at 0, so its first
// pass is taken as it is. The full page is 556.9 megapixels, so a pass of half a second counts as
// about 1114 Mpx/s.
void Record(benchmark::State& state, std::string const& name, double pixels, double seconds)
{
    (void)state;
    double const mpx = pixels / seconds / 1e6;
    double& best = gBestMpx[name];
    best = std::max(best, mpx);
}

// Runs the body once per iteration and times each pass by itself, so that the best one can be
// recorded. The counter shown by the library is a rate over all iterations instead, so the two
// figures differ.
template <class Body>
void Timed(benchmark::State& state, std::string const& name, double pixels, Body body)
{
    for (auto _ : state) {
        auto const start = std::chrono::steady_clock::now();
        body();
        double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Record(state, name, pixels, seconds);
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(pixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Merge4(benchmark::State& state)
{
    int const rows = Rows();
    std::vector<uint8_t> result(size_t(kLineBytes) * kBand);
    Timed(state, "merge (4 separations)", PagePixels(rows), [&] {
        for (int top = 0; top < rows; top += kBand) {
            // The last band is usually shorter: 28063 rows make 109 full bands and one of 159
            // lines.
            size_t const bytes = size_t(kLineBytes) * size_t(std::min(kBand, rows - top));
            size_t const at = size_t(top) * kLineBytes;
            // The first separation is copied over the previous band's result, and the other three
            // are then merged into it.
            std::memcpy(result.data(), Page(0).data() + at, bytes);
            for (int k = 1; k < 4; ++k)
                qvops::MergeBits(result.data(), Page(k).data() + at, bytes, true);
            benchmark::DoNotOptimize(result.data());
        }
    });
}

// The output runs one line behind the input, because a row can be cleaned only when the row below
// it has been pushed. The buffer needs kBand lines and is reused in a circle: row 256 overwrites
// row 0.
void CleanRows(int rows, std::vector<uint8_t>& out)
{
    qvops::CCleanLines lines;
    lines.Init(kLineBytes, true, 0, true);
    uint8_t const* page = Page(0).data();
    for (int y = 0; y < rows; ++y) {
        lines.Push(page + size_t(y) * kLineBytes);
        if (y > 0)
            lines.CleanMiddle(out.data() + size_t((y - 1) % kBand) * kLineBytes);
    }
    // One more push after the last row makes that row the middle line; without it the last row
    // would never be written.
    lines.Push(nullptr);
    lines.CleanMiddle(out.data() + size_t((rows - 1) % kBand) * kLineBytes);
}

void BM_Clean(benchmark::State& state)
{
    int const rows = Rows();
    std::vector<uint8_t> out(size_t(kLineBytes) * kBand);
    Timed(state, "clean", PagePixels(rows), [&] {
        CleanRows(rows, out);
        benchmark::DoNotOptimize(out.data());
    });
}

// Pixel by pixel, eight neighbours, on the first rows of the page.
void BM_CleanReference(benchmark::State& state)
{
    int const rows = std::min(Rows(), kReferenceRows);
    std::vector<uint8_t> out(size_t(kLineBytes) * rows);
    uint8_t const* page = Page(0).data();
    // Padding bits are covered too, because the comparison at the end takes whole lines.
    int const pixels = kLineBytes * 8;
    // Anything outside the strip counts as blank, including the row under its last one, so edge
    // pixels have fewer neighbours that can save them.
    auto ink = [&](int x, int y) -> int {
        if (x < 0 || x >= pixels || y < 0 || y >= rows)
            return 0;
        // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5.
        return (page[size_t(y) * kLineBytes + size_t(x / 8)] >> (7 - x % 8)) & 1;
    };
    Timed(state, "clean reference", PagePixels(rows), [&] {
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < pixels; ++x) {
                int const n = ink(x - 1, y - 1) | ink(x, y - 1) | ink(x + 1, y - 1) | ink(x - 1, y) | ink(x + 1, y) |
                              ink(x - 1, y + 1) | ink(x, y + 1) | ink(x + 1, y + 1);
                uint8_t& b = out[size_t(y) * kLineBytes + size_t(x / 8)];
                uint8_t const bit = uint8_t(0x80 >> (x % 8));
                // A pixel stays only if it is inked and has at least one inked neighbour. The bit
                // is set or cleared explicitly, so a second pass over the same buffer gives the
                // same result.
                b = (ink(x, y) & n) != 0 ? uint8_t(b | bit) : uint8_t(b & ~bit);
            }
        benchmark::DoNotOptimize(out.data());
    });
    // The clean kernel gives the same strip.
    std::vector<uint8_t> kernel(size_t(kLineBytes) * rows);
    qvops::CCleanLines lines;
    lines.Init(kLineBytes, true, 0, true);
    // Untimed, and written to a buffer of the full strip instead of a band, so that every row is
    // still there to compare.
    for (int y = 0; y < rows; ++y) {
        lines.Push(page + size_t(y) * kLineBytes);
        if (y > 0)
            lines.CleanMiddle(kernel.data() + size_t(y - 1) * kLineBytes);
    }
    lines.Push(nullptr);
    lines.CleanMiddle(kernel.data() + size_t(rows - 1) * kLineBytes);
    if (kernel != out)
        state.SkipWithError("the clean kernel differs from the reference");
}

void Crop(benchmark::State& state, int left, char const* name)
{
    int const rows = Rows();
    // A shortened page keeps at least half of its rows; the full one loses 500 at the top and 500
    // at the bottom.
    int const top = std::min(500, rows / 4);
    int const height = rows - 2 * top;
    int const width = kWidth - left - 1000;
    qvops::SCropLine g;
    g.sourceWidth = kWidth;
    g.sourceBytes = kLineBytes;
    g.left = left;
    g.width = width;
    // Output lines are also rounded up to 32 pixels: left edge 1024 gives width 17819 and 2228
    // bytes, left edge 1013 gives 17830 and 2232.
    g.outputBytes = (width + 31) / 32 * 4;
    g.depth = 1;
    g.highByteFirst = true;
    if (!qvops::ValidCropLine(g)) {
        state.SkipWithError("crop geometry");
        return;
    }
    std::vector<uint8_t> out(size_t(g.outputBytes) * kBand);
    std::vector<uint8_t> scratch(size_t(2 * (g.sourceBytes + g.outputBytes) + 16));
    uint8_t const* page = Page(0).data();
    // The rate counts the pixels kept by the crop, not those of the whole page.
    Timed(state, name, double(width) * height, [&] {
        for (int y = 0; y < height; ++y)
            qvops::CropLine(g, page + size_t(top + y) * kLineBytes, out.data() + size_t(y % kBand) * g.outputBytes,
                            scratch.data());
        benchmark::DoNotOptimize(out.data());
    });
}

void BM_CropAligned(benchmark::State& state) { Crop(state, 1024, "crop (aligned left edge)"); }
// 1013 is 126 bytes and 5 bits, so no output byte lines up with a source byte; 1024 falls on a
// byte boundary.
void BM_CropShifted(benchmark::State& state) { Crop(state, 1013, "crop (shifted left edge)"); }

void BM_Knockout4(benchmark::State& state)
{
    int const rows = Rows();
    size_t const band = size_t(kLineBytes) * kBand;
    std::vector<uint8_t> common(band), covered(band), out(band);
    Timed(state, "knock-out (4 separations)", PagePixels(rows), [&] {
        for (int top = 0; top < rows; top += kBand) {
            size_t const bytes = size_t(kLineBytes) * size_t(std::min(kBand, rows - top));
            size_t const at = size_t(top) * kLineBytes;
            // Cleared once per band and then handed to all four KnockoutApply calls, so it must
            // not be reset between separations.
            std::memset(covered.data(), 0, bytes);
            // All four separations go into the common plane before any is changed. The last
            // argument is true only for the first, when the buffer still holds the previous band.
            for (int k = 0; k < 4; ++k)
                qvops::KnockoutCommon(common.data(), Page(k).data() + at, bytes, 0, k == 0);
            for (int k = 0; k < 4; ++k) {
                // Works on a copy, since the cached pages are shared with the other benchmarks.
                std::memcpy(out.data(), Page(k).data() + at, bytes);
                qvops::KnockoutApply(out.data(), common.data(), covered.data(), bytes, 0);
                benchmark::DoNotOptimize(out.data());
            }
        }
    });
}

} // namespace

BENCHMARK(BM_Merge4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Clean)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CleanReference)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_CropAligned)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CropShifted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Knockout4)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    for (int k = 0; k < 4; ++k)
        Page(k); // made before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nBest of the passes, megapixels of the page per second:\n");
    for (auto const& [name, mpx] : gBestMpx)
        std::printf("  %-28s %10.1f Mpx/s\n", name.c_str(), mpx);
    // Either entry can be missing when a filter on the command line leaves a benchmark out. The
    // clean ran on the whole page and the reference on a strip, but both are rates per pixel and
    // can be divided.
    auto clean = gBestMpx.find("clean"), reference = gBestMpx.find("clean reference");
    if (clean != gBestMpx.end() && reference != gBestMpx.end() && reference->second > 0)
        std::printf("  clean / per-pixel reference: %.1f x (target >= 10)\n", clean->second / reference->second);
    return 0;
}
