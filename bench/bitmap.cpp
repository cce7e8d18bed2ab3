// Bitmap reorientation and layout conversion on an 8,000 x 6,000 picture
// (packed 32-bit pixels, or four byte planes), and the in-place quarter turn
// of a 6,000 x 6,000 square, next to memcpy of the same bytes into an
// existing block (the bandwidth floor) and a plain per-pixel loop doing the
// same job. Rates are MB/s of picture bytes (best pass, wall time). The
// CBitMap figures include getting and giving back the new block that the
// non-square turns and the conversions need; the "only" rows turn into a
// block that is already there.
#include "raster/BitMap.h"
#include "raster/BitMapKernels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 8000;
constexpr int kHeight = 6000;
constexpr int kSide = 6000;
// 48,000,000 pixels, so kBytes is 192 MB in either layout, and the square is 144 MB. Each product
// is widened to size_t from its first factor.
constexpr size_t kPixels = size_t(kWidth) * kHeight;
constexpr size_t kBytes = kPixels * 4;
constexpr size_t kSquareBytes = size_t(kSide) * kSide * 4;

// Best rate by row name. Measure fills it and PrintSummary reads it, so the name strings are keys:
// PlainFor has to produce exactly the names that the plain loops pass to Measure.
std::map<std::string, double>& Rates()
{
    static std::map<std::string, double> rates;
    return rates;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Runs the pass once per iteration and times it with its own clock, because the best single pass
// is wanted and the library reports an average. Whatever a caller does before this call is not
// timed. 192 MB in 0.02 s gives 9,600 MB/s, with a MB of 1,000,000 bytes.
void Measure(benchmark::State& state, const std::string& name, size_t bytes, const std::function<void()>& pass)
{
    double best = 0;
    for (auto _ : state) {
        const double t0 = Now();
        pass();
        // Makes the compiler treat the pass's writes as seen, so they must be done before the
        // clock is read again.
        benchmark::ClobberMemory();
        best = std::max(best, double(bytes) / (Now() - t0) / 1e6);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["MB/s"] = best;
    // The maximum is taken against the stored value because the library can call a benchmark
    // function more than once, as with repetitions.
    double& kept = Rates()[name];
    kept = std::max(kept, best);
}

void FillPattern(CBitMap& b, int w, int h, int depth)
{
    if (!b.Allocate(w, h, depth))
        std::abort();
    // Fills the whole block as 32-bit words whatever the layout, which also touches its pages
    // before any timing. Word 1 is 0x9E3779B1 masked to 0x003779B1, so packed pixels have a zero
    // top byte.
    auto* p = b.Words();
    for (size_t i = 0; i < b.ByteCount() / 4; ++i)
        p[i] = uint32_t(i * 2654435761u) & 0x00FFFFFF;
}

// ------------------------------------------------------------ floors
//
// The plain loops do the same job as the operation they stand beside: the
// turns and conversions into a new block (taken and given back as CBitMap
// does), the half turn and the square turn in place.

void BM_Memcpy(benchmark::State& state)
{
    // Both vectors are filled first, so their pages are already mapped and the copy shows
    // bandwidth rather than page faults.
    std::vector<uint32_t> src(kPixels, 0x00123456), dst(kPixels, 1);
    Measure(state, "memcpy", kBytes, [&] { std::memcpy(dst.data(), src.data(), kBytes); });
}

// The least an operation that makes a new block costs: a counted block taken,
// copied into (its pages touched for the first time) and the old one given back.
void BM_MemcpyNewBlock(benchmark::State& state)
{
    CBitMap b(false);
    FillPattern(b, kWidth, kHeight, 4);
    Measure(state, "memcpy into a new block", kBytes, [&] {
        CBitMap scratch(false);
        if (!scratch.Allocate(kWidth, kHeight, 4))
            std::abort();
        std::memcpy(scratch.Pixels(), b.Pixels(), kBytes);
        // After the swap scratch holds the old block and gives it back at the end of the lambda,
        // so the release is timed along with the allocation. Both blocks, 384 MB together, exist
        // during the copy.
        b.Swap(scratch);
    });
}

// Replaces b's block with a new one of w x h x 4 filled by `fill`.
template <class F> void IntoNewBlock(CBitMap& b, int w, int h, F fill)
{
    // The new block takes b's layout. The split and join loops write the other layout into it
    // through the raw pointers, so there the flag does not describe the contents.
    CBitMap scratch(b.IsPlanar());
    if (!scratch.Allocate(w, h, 4))
        std::abort();
    // fill reads b while it writes scratch, so the swap has to come after it.
    fill(scratch);
    b.Swap(scratch);
}

void BM_PlainClockwisePacked(benchmark::State& state)
{
    CBitMap b(false);
    FillPattern(b, kWidth, kHeight, 4);
    Measure(state, "plain loop: clockwise, packed", kBytes, [&] {
        // The size is read anew in each pass, because each pass leaves b turned: 8000 x 6000, then
        // 6000 x 8000, and so on.
        const int w = b.Width(), h = b.Height();
        IntoNewBlock(b, h, w, [&](CBitMap& to) {
            uint32_t const* s = b.Words();
            uint32_t* d = to.Words();
            // Pixel (x, y) goes to row x, column h - 1 - y, of a picture h wide. With h = 6000 the
            // top left pixel lands at index 5,999, the top right corner. The source is read in
            // order, but each write is h pixels, 24,000 bytes, past the last one.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    d[size_t(x) * h + (h - 1 - y)] = s[size_t(y) * w + x];
        });
    });
}

void BM_PlainClockwisePlanar(benchmark::State& state)
{
    CBitMap b(true);
    FillPattern(b, kWidth, kHeight, 4);
    Measure(state, "plain loop: clockwise, 4 planes", kBytes, [&] {
        const int w = b.Width(), h = b.Height();
        IntoNewBlock(b, h, w, [&](CBitMap& to) {
            // The same mapping as the packed loop, done on bytes once for each plane of 48,000,000
            // bytes.
            for (int k = 0; k < 4; ++k) {
                uint8_t const* s = b.Plane(k);
                uint8_t* d = to.Plane(k);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        d[size_t(x) * h + (h - 1 - y)] = s[size_t(y) * w + x];
            }
        });
    });
}

void BM_PlainHalfTurn(benchmark::State& state, bool planar)
{
    std::vector<uint32_t> p(kPixels, 3);
    Measure(state, std::string("plain loop: half turn") + (planar ? ", 4 planes" : ", packed"), kBytes, [&] {
        if (planar) {
            for (int k = 0; k < 4; ++k) {
                // Four planes of kPixels bytes fill the kPixels words exactly, so the one vector
                // serves both layouts.
                uint8_t* plane = reinterpret_cast<uint8_t*>(p.data()) + size_t(k) * kPixels;
                for (size_t i = 0, j = kPixels - 1; i < j; ++i, --j)
                    std::swap(plane[i], plane[j]);
            }
        } else {
            // Reversing the pixel order is a half turn: index 8,000, which is (0, 1), trades
            // places with 47,991,999, which is (7999, 5998). The loop ends when the indexes meet,
            // so an odd count would leave its middle pixel in place.
            for (size_t i = 0, j = kPixels - 1; i < j; ++i, --j)
                std::swap(p[i], p[j]);
        }
    });
}

void BM_PlainSquareTurn(benchmark::State& state)
{
    std::vector<uint32_t> p(size_t(kSide) * kSide, 3);
    Measure(state, "plain loop: square in place", kSquareBytes, [&] {
        const int n = kSide;
        // Works inward ring by ring, moving four pixels at a time. j stops before n - 1 - i
        // because that corner has already moved in the ring's first group. For n = 6000 this makes
        // 9,000,000 groups of four, each pixel moved once.
        for (int i = 0; i < n / 2; ++i)
            for (int j = i; j < n - 1 - i; ++j) {
                uint32_t& a = p[size_t(i) * n + j];
                uint32_t& b = p[size_t(j) * n + (n - 1 - i)];
                uint32_t& c = p[size_t(n - 1 - i) * n + (n - 1 - j)];
                uint32_t& d = p[size_t(n - 1 - j) * n + i];
                // a, b, c and d lie on the top, right, bottom and left sides, and each takes the
                // value of the one before it going clockwise. d is overwritten first, so its value
                // is saved for a.
                const uint32_t t = d;
                d = c;
                c = b;
                b = a;
                a = t;
            }
    });
}

void BM_PlainSplit(benchmark::State& state)
{
    CBitMap b(false);
    FillPattern(b, kWidth, kHeight, 4);
    Measure(state, "plain loop: packed to planar", kBytes, [&] {
        // b stays flagged as packed, and from the second pass on its words are really planes from
        // the pass before. The loop handles any values alike, so the work is the same in each
        // pass.
        IntoNewBlock(b, kWidth, kHeight, [&](CBitMap& to) {
            uint32_t const* s = b.Words();
            for (size_t i = 0; i < kPixels; ++i) {
                // 0x00123456 puts 0x12 in the first plane, 0x34 in the second and 0x56 in the
                // third. The top byte is dropped and the fourth plane is not written.
                to.Bytes()[i] = uint8_t(s[i] >> 16);
                to.Bytes()[kPixels + i] = uint8_t(s[i] >> 8);
                to.Bytes()[2 * kPixels + i] = uint8_t(s[i]);
            }
        });
    });
}

void BM_PlainJoin(benchmark::State& state)
{
    CBitMap b(true);
    FillPattern(b, kWidth, kHeight, 4);
    Measure(state, "plain loop: planar to packed", kBytes, [&] {
        IntoNewBlock(b, kWidth, kHeight, [&](CBitMap& to) {
            uint8_t const* s = b.Bytes();
            // The reverse of the split: 0x12, 0x34 and 0x56 make 0x00123456. The fourth plane is
            // not read, and the top byte becomes 0.
            for (size_t i = 0; i < kPixels; ++i)
                to.Words()[i] = uint32_t(s[i]) << 16 | uint32_t(s[kPixels + i]) << 8 | s[2 * kPixels + i];
        });
    });
}

// The turn kernel alone and a plain loop, both into a block that is already there.
void BM_KernelClockwise(benchmark::State& state, bool planar)
{
    std::vector<uint32_t> src(kPixels, 0x00123456), dst(kPixels, 1);
    // The source is never replaced, so each pass turns the same 8000 x 6000 picture, unlike the
    // CBitMap rows, where the result of one pass is the input of the next.
    Measure(state, std::string("kernel only: clockwise") + (planar ? ", 4 planes" : ", packed"), kBytes, [&] {
        if (planar) {
            auto const* s = reinterpret_cast<uint8_t const*>(src.data());
            auto* d = reinterpret_cast<uint8_t*>(dst.data());
            // The byte kernel turns one plane per call, as planes lie kPixels bytes apart in both
            // blocks.
            for (int k = 0; k < 4; ++k)
                qvbitmap::TurnBytes(s + size_t(k) * kPixels, d + size_t(k) * kPixels, kWidth, kHeight,
                                    qvbitmap::Turn::Clockwise);
        } else {
            qvbitmap::TurnWords(src.data(), dst.data(), kWidth, kHeight, qvbitmap::Turn::Clockwise);
        }
    });
}

void BM_PlainKernelClockwise(benchmark::State& state, bool planar)
{
    std::vector<uint32_t> src(kPixels, 0x00123456), dst(kPixels, 1);
    // After "plain loop only" the name must match the kernel's row to the letter, since PlainFor
    // swaps just the prefix.
    Measure(state, std::string("plain loop only: clockwise") + (planar ? ", 4 planes" : ", packed"), kBytes, [&] {
        if (planar) {
            auto const* s = reinterpret_cast<uint8_t const*>(src.data());
            auto* d = reinterpret_cast<uint8_t*>(dst.data());
            for (int k = 0; k < 4; ++k)
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x)
                        d[size_t(k) * kPixels + size_t(x) * kHeight + (kHeight - 1 - y)] =
                            s[size_t(k) * kPixels + size_t(y) * kWidth + x];
        } else {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    dst[size_t(x) * kHeight + (kHeight - 1 - y)] = src[size_t(y) * kWidth + x];
        }
    });
}

// ------------------------------------------------------------ CBitMap

void Operation(benchmark::State& state, const char* name, bool planar, void (CBitMap::*op)())
{
    // One bitmap serves all passes, so after a quarter turn or a transposition the next pass
    // starts from the swapped width and height. The byte count does not change, so the rates stay
    // comparable.
    CBitMap b(planar);
    FillPattern(b, kWidth, kHeight, 4);
    Measure(state, std::string(name) + (planar ? ", 4 planes" : ", packed"), kBytes, [&] { (b.*op)(); });
}

void BM_Clockwise(benchmark::State& s, bool planar) { Operation(s, "Rotate90Clockwise", planar, &CBitMap::Rotate90Clockwise); }
void BM_CounterClockwise(benchmark::State& s, bool planar)
{
    Operation(s, "Rotate90CounterClockwise", planar, &CBitMap::Rotate90CounterClockwise);
}
void BM_Transpose(benchmark::State& s, bool planar) { Operation(s, "Transpose", planar, &CBitMap::Transpose); }
void BM_Transverse(benchmark::State& s, bool planar) { Operation(s, "Transverse", planar, &CBitMap::Transverse); }
void BM_Rotate180(benchmark::State& s, bool planar) { Operation(s, "Rotate180", planar, &CBitMap::Rotate180); }

void BM_SquareTurn(benchmark::State& state, bool planar)
{
    CBitMap b(planar);
    // Equal sides let the turn stay within its block, so the rate is based on the square's own
    // byte count.
    FillPattern(b, kSide, kSide, 4);
    Measure(state, std::string("square Rotate90Clockwise") + (planar ? ", 4 planes" : ", packed"), kSquareBytes,
            [&] { b.Rotate90Clockwise(); });
}

void BM_PackedToPlanar(benchmark::State& state)
{
    CBitMap b(false);
    FillPattern(b, kWidth, kHeight, 4);
    // No layout suffix here or in PlanarToPacked: PlainFor compares these two names whole.
    Measure(state, "PackedToPlanar", kBytes, [&] { b.PackedToPlanar(); });
}

void BM_PlanarToPacked(benchmark::State& state)
{
    CBitMap b(true);
    FillPattern(b, kWidth, kHeight, 4);
    Measure(state, "PlanarToPacked", kBytes, [&] { b.PlanarToPacked(); });
}

// The plain loop that does the same job as an operation.
std::string PlainFor(std::string const& name)
{
    // rfind with position 0 tests for a prefix. The first 11 characters are "kernel only", so
    // "kernel only: clockwise, packed" becomes "plain loop only: clockwise, packed".
    if (name.rfind("kernel only", 0) == 0)
        return "plain loop only" + name.substr(11);
    // Must come before the test for "4 planes" below, which would otherwise pair the planar square
    // with the non-square loop. Both square layouts share the one loop on words.
    if (name.rfind("square", 0) == 0)
        return "plain loop: square in place";
    if (name.rfind("Rotate180", 0) == 0)
        return name.find("4 planes") != std::string::npos ? "plain loop: half turn, 4 planes"
                                                           : "plain loop: half turn, packed";
    if (name == "PackedToPlanar")
        return "plain loop: packed to planar";
    if (name == "PlanarToPacked")
        return "plain loop: planar to packed";
    // What remains are the quarter turns and transpositions. All are set against the clockwise
    // loop of their layout, which visits the same number of pixels with the same kind of stride.
    if (name.find("4 planes") != std::string::npos)
        return "plain loop: clockwise, 4 planes";
    return "plain loop: clockwise, packed";
}

// Whether the operation makes a new block (then its floor is a copy into a new block).
bool MakesNewBlock(std::string const& name)
{
    // Tests by exclusion: square turns and half turns work in place, and the kernels write to a
    // block made beforehand. A new in-place operation would have to be added here.
    return name.rfind("square", 0) != 0 && name.rfind("Rotate180", 0) != 0 && name.rfind("kernel", 0) != 0;
}

void PrintSummary()
{
    auto& r = Rates();
    const double floor = r["memcpy"], fresh = r["memcpy into a new block"];
    // operator[] yields 0 for a floor that was not measured, so a filtered run lacking either
    // memcpy row prints no summary and divides by nothing missing.
    if (floor <= 0 || fresh <= 0)
        return;
    std::printf("\n%d x %d pixels (%.0f MB); square %d x %d (%.0f MB); up to %u cores.\n"
                "MB/s; memcpy / it (target <= 3); for operations that make a new block, memcpy into a new\n"
                "block / it; it / plain loop doing the same job (target > 1):\n",
                kWidth, kHeight, kBytes / 1e6, kSide, kSide, kSquareBytes / 1e6,
                std::min(4u, std::thread::hardware_concurrency()));
    for (auto& [name, rate] : r) {
        if (name.rfind("plain", 0) == 0 || name.rfind("memcpy", 0) == 0)
            continue;
        // Uses find, so that a missing plain row is not added to the map while it is being walked.
        // Its ratio then prints as 0.00.
        auto plain = r.find(PlainFor(name));
        char newBlock[32] = "";
        if (MakesNewBlock(name))
            std::snprintf(newBlock, sizeof newBlock, "%5.2f", fresh / rate);
        // With memcpy at 12,000 MB/s, an operation at 6,000 and its plain loop at 1,500, this
        // prints memcpy/it 2.00 and it/plain 4.00. The new block column stays blank for operations
        // that make none.
        std::printf("  %-38s %7.0f MB/s  memcpy/it %5.2f  new block %5s  it/plain %6.2f\n", name.c_str(), rate,
                    floor / rate, newBlock, plain != r.end() && plain->second > 0 ? rate / plain->second : 0.0);
    }
    // The reference rows follow as bare rates, since they are what the ratios above are taken
    // against.
    for (auto& [name, rate] : r)
        if (name.rfind("plain", 0) == 0 || name.rfind("memcpy", 0) == 0)
            std::printf("  %-38s %7.0f MB/s\n", name.c_str(), rate);
}

} // namespace

// Fixed iteration counts keep the library from choosing its own: 8 passes for the copies, kernels
// and CBitMap operations, 3 for the plain loops.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_MemcpyNewBlock)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_PlainClockwisePacked)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainClockwisePlanar)->Unit(benchmark::kMillisecond)->Iterations(3);
// The second argument only labels the case in the library's output; the third is passed to the
// function as planar.
BENCHMARK_CAPTURE(BM_PlainHalfTurn, packed, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PlainHalfTurn, planar, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSquareTurn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSplit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainJoin)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PlainKernelClockwise, packed, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PlainKernelClockwise, planar, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_KernelClockwise, packed, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_KernelClockwise, planar, true)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_Clockwise, packed, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_CounterClockwise, packed, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_Transpose, packed, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_Transverse, packed, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_Rotate180, packed, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_SquareTurn, packed, false)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_PackedToPlanar)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_PlanarToPacked)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_Clockwise, planar, true)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_CounterClockwise, planar, true)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_Transpose, planar, true)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_Transverse, planar, true)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_Rotate180, planar, true)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK_CAPTURE(BM_SquareTurn, planar, true)->Unit(benchmark::kMillisecond)->Iterations(8);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // A mistyped option ends the run with 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Has to follow the run, as the benchmarks fill the rates it prints.
    PrintSummary();
    return 0;
}
