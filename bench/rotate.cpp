// Rotating a 2400 dpi A4 1-bit AM separation (19,843 x 28,063 pixels, round
// dots at 15 + sqrt 2 degrees) held as method-7 bands of 256 lines in the
// in-memory page buffer, by 90, 180 and 270 degrees with the tiled engine,
// next to a naive rotation that reads every pixel of the decoded page and
// sets it at its target in a zeroed page. The engine reads the bands through
// the page buffer (decoding them) and hands its output bands to a sink.
//
// Peak memory: each case runs once more in a child process, whose peak
// resident size (getrusage) is printed with the size it started from; the
// forced-compress and forced-spill regimes of the quarter turn are measured
// the same way, with their time and spill figures.
//
// Kernel micro-figures: tiles per second of each 1-bit tile kernel on random,
// sparse (1 % of the pixels) and zero tiles, and of ClassifyTile.
//
// Times are this thread's processor time, best pass (wall time too for the
// spilling case). QV_ROTATE_BENCH_ROWS shortens the page; QV_ROTATE_BENCH_TIMES_ONLY
// skips the memory figures and the comparison of the outputs (for profiling).
#include "foundation/Memory.h"
#include "operations/BKWRotate.h"
#include "operations/RotateKernels.h"
#include "operations/RotateManager.h"
#include "operations/TileCache.h"
#include "platform/Volumes.h"
#include "raster/PageBuffer.h"
#include "support/RasterFixtures.h"
#include "support/TestPageBuffer.cpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 19843;
constexpr int kBandRows = 256;
// Each line is padded to whole 32-bit words: 19,843 pixels need 621 words, so 2,484 bytes, the
// last 29 bits being padding.
constexpr int kRowBytes = (kWidth + 31) / 32 * 4; // packing 32
constexpr char kPath[] = "Bench:page";

// Counts processor time of the calling thread alone. Time spent blocked, as on spill file input
// and output, shows up only in WallSeconds, which is why the engine cases read both clocks.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct SPage {
    qvtest::STestPageHeader header;
    int height = 0;
    int bands = 0;
    std::vector<qvtest::STestBand> stored; // method 7, native words
    size_t rawBytes = 0;
    size_t codedBytes = 0;
};

// Built on the first call and kept for the life of the process. main makes that call before it
// forks, so each child finds the coded page ready instead of generating it inside its own memory
// figure.
SPage& ThePage()
{
    static SPage page = [] {
        SPage p;
        int rows = 28063;
        // The value is clamped to 1..28063; text that is not a number reads as 0 and so becomes
        // one row.
        if (char const* r = std::getenv("QV_ROTATE_BENCH_ROWS"))
            rows = std::max(1, std::min(28063, std::atoi(r)));
        p.height = rows;
        p.header.width = kWidth;
        p.header.height = rows;
        p.header.bandHeight = kBandRows;
        p.header.packing = 32;
        // Rounded up, so a short band at the end counts: 28,063 rows give 110 bands.
        p.bands = (rows + kBandRows - 1) / kBandRows;
        auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kWidth, rows, 1);
        std::vector<uint8_t> band;
        for (int b = 0; b < p.bands; ++b) {
            // The last band holds what is left: 28,063 - 109 * 256 = 159 lines.
            const int n = std::min(kBandRows, rows - b * kBandRows);
            band.assign(size_t(kRowBytes) * size_t(n), 0);
            qvtest::GenerateRasterRows(plan, b * kBandRows, n, reinterpret_cast<uint32_t*>(band.data()),
                                       size_t(kRowBytes / 4));
            qvtest::STestBand coded;
            coded.compressed = true;
            coded.stored = qvtest::CTestPageBuffer::CompressBand(band, kRowBytes, false);
            p.rawBytes += band.size();
            p.codedBytes += coded.stored.size();
            p.stored.push_back(std::move(coded));
        }
        return p;
    }();
    return page;
}

// The decoded page, for the naive rotation.
std::vector<uint32_t>& RawPage()
{
    // Uses the same plan arguments as ThePage, since main compares rotations of the two byte for
    // byte. About 70 MB at full height and built only on first use: main first asks for it after
    // the memory cases, so no child starts out with it.
    static std::vector<uint32_t> raw = [] {
        SPage& p = ThePage();
        auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kWidth, p.height, 1);
        return qvtest::GenerateRasterPage(plan);
    }();
    return raw;
}

// The page buffer opened as the rotate operation opens it (bands through
// shared buffers, nothing kept but the stored bands a half turn loads), and
// the engine's callbacks over it. Output bands go to a sink, or are kept.
class CRotation : private CPageBufferRotateSource {
public:
    // Copies every coded band into a page buffer of its own. Callers construct the object before
    // they read their clocks or the starting resident size, so this copy stays out of those
    // figures.
    explicit CRotation(int rotation) : m_Rotation(rotation)
    {
        m_Page = std::make_unique<qvtest::CTestPageBuffer>(ThePage().header);
        m_Page->Bands() = ThePage().stored;
        // m_Page keeps the ownership; m_Source points at the same buffer for the source callbacks
        // and must not outlive it.
        m_Source = m_Page.get();
        // The remainder is non-zero for 90 and 270 and zero for 180, so quarter and half turns
        // open the page in different modes. A failed open is remembered here and makes Run return
        // false.
        m_Opened = m_Page->Open(nullptr, kPath, rotation % 180 ? 0x57 : 0x67, true, true);
    }

    bool Run(char const* spillPath = nullptr)
    {
        SRotateImage image;
        image.width = m_Page->ImageWidth(true);
        image.height = m_Page->ImageHeight(true);
        image.depth = m_Page->RasterDepth();
        image.packingUnit = m_Page->PackingUnit();
        image.channels = m_Page->ChannelCount();
        image.highByteFirst = m_Page->HighByteFirst();
        image.bandHeight = m_Page->BandHeight();
        // A quarter turn's output is as high as the input is wide, so its bands must not be taller
        // than that width. Here min(256, 19843) leaves 256.
        image.outBandHeight = m_Rotation % 180 ? std::min(image.bandHeight, image.width) : image.bandHeight;
        SRotateCallbacks c;
        SetSourceCallbacks(&c);
        // The pointer goes through void*, so it is stored as the base class and Self goes back
        // through that same class before casting down. Casting straight from void* to CRotation*
        // would be wrong if the base did not sit at the object's start.
        c.user = static_cast<CPageBufferRotateSource*>(this);
        // The line size is saved because WriteBand is given a line count and works out the byte
        // count from it; the output must therefore be opened before the first band arrives.
        c.OpenOutput = [](void* u, SRasterLayout const& l) {
            Self(u)->m_BytesInLine = l.bytesInLine;
            return true;
        };
        c.WriteBand = [](void* u, int, void* data, int, int lines, int, int) {
            CRotation* r = Self(u);
            const size_t n = size_t(lines) * size_t(r->m_BytesInLine);
            // Bands are appended as they arrive, so the kept output equals a page only if they
            // come from top to bottom.
            if (r->keepOutput)
                r->output.insert(r->output.end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
            r->written += n;
            return true;
        };
        return m_Opened && m_Engine.Rotate(image, c, m_Rotation, false, spillPath);
    }

    SRotateStatistics const& Statistics() const { return m_Engine.Statistics(); }

    // Set before Run. The timed and the memory cases leave it off, so that copying a whole page
    // does not count against the engine.
    bool keepOutput = false;
    std::vector<uint8_t> output;
    size_t written = 0;

private:
    static CRotation* Self(void* u) { return static_cast<CRotation*>(static_cast<CPageBufferRotateSource*>(u)); }

    int m_Rotation;
    std::unique_ptr<qvtest::CTestPageBuffer> m_Page;
    bool m_Opened = false;
    int m_BytesInLine = 0;
    CBKWRotate m_Engine;
};

// Read each pixel, set it at its target (the output is zeroed first; its
// block is allocated and touched beforehand, as the engine's tiles are in
// its best pass).
void NaiveRotation(std::vector<uint32_t> const& src, std::vector<uint32_t>& dst, int w, int h, int rotation)
{
    // A quarter turn swaps the sides, and the output's line size follows from its new width: a
    // 28,063-pixel line takes 877 words.
    const bool quarter = rotation % 180 != 0;
    const int ow = quarter ? h : w, oh = quarter ? w : h;
    const size_t srcWords = size_t(w + 31) / 32, dstWords = size_t(ow + 31) / 32;
    dst.resize(dstWords * size_t(oh));
    std::fill(dst.begin(), dst.end(), 0u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The leftmost pixel is the top bit of its word: x = 33 is bit 30 of word 1. Clear
            // pixels are skipped, which is correct only because the output starts out as zeros.
            if (!((src[size_t(y) * srcWords + size_t(x) / 32] >> (31 - x % 32)) & 1))
                continue;
            int tx, ty;
            switch (rotation) {
            // For w = 3 and h = 2, the pixel at (2, 0) goes to (1, 2): the top line becomes the
            // rightmost column.
            case 90: tx = h - 1 - y, ty = x; break;
            case 180: tx = w - 1 - x, ty = h - 1 - y; break;
            // Any angle other than 90 and 180 lands here and is turned as 270.
            default: tx = y, ty = w - 1 - x; break;
            }
            dst[size_t(ty) * dstWords + size_t(tx) / 32] |= 1u << (31 - tx % 32);
        }
}

// Lowest seconds seen under each name. The benchmarks fill it through Keep and main reads it for
// the closing tables, building the same names again, so a change to a name has to be made in both
// places.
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

// Empty until main stores the converted path, which it does before any spilling case runs.
std::string& SpillPath()
{
    static std::string path;
    return path;
}

// Indexed by the regime number. The leading blank is part of the name under which the time is
// kept, as in "engine 90 spill".
char const* const kRegimes[] = {"", " compress", " spill"};

// Range 0: the angle; range 1: 0 as the machine allows, 1 forced to compress
// every tile, 2 forced to spill every tile.
void BM_Engine(benchmark::State& state)
{
    const int rotation = int(state.range(0)), regime = int(state.range(1));
    if (regime == 1)
        SetRotateMemoryForTesting(0);
    if (regime == 2)
        SetRotateMemoryForTesting(0, 0);
    const std::string name = "engine " + std::to_string(rotation) + kRegimes[regime];
    for (auto _ : state) {
        // Opening the page is set-up. The reported time is the manual one below, which also leaves
        // out the destruction of r at the end of the pass.
        state.PauseTiming();
        CRotation r(rotation);
        state.ResumeTiming();
        const double t0 = ThreadSeconds(), w0 = WallSeconds();
        if (!r.Run(regime == 2 ? SpillPath().c_str() : nullptr)) {
            // Leaving the loop with break, not return, still reaches the reset of the memory
            // setting below.
            state.SkipWithError("rotation failed");
            break;
        }
        const double s = ThreadSeconds() - t0;
        state.SetIterationTime(s);
        Keep(name, s);
        // Kept apart from the processor time, so the best wall time and the best thread time may
        // come from different passes.
        Keep(name + " wall", WallSeconds() - w0);
    }
    // The setting outlives this function; left in place, it would force the next case into this
    // regime too.
    SetRotateMemoryForTesting(-1, -1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ThePage().rawBytes));
}

void BM_Naive(benchmark::State& state)
{
    const int rotation = int(state.range(0));
    // Fetched ahead of the loop, because the first call generates the whole page.
    std::vector<uint32_t> const& src = RawPage();
    // Large enough for every angle, so that resize never allocates inside the timed part: rounding
    // lines up to whole words costs a quarter turn less than one extra word per output line, and
    // it has kWidth lines. Filling with ones touches the memory beforehand.
    std::vector<uint32_t> dst(src.size() + size_t(kWidth), 1u);
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        NaiveRotation(src, dst, kWidth, ThePage().height, rotation);
        const double s = ThreadSeconds() - t0;
        benchmark::DoNotOptimize(dst.data());
        state.SetIterationTime(s);
        Keep("naive " + std::to_string(rotation), s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(ThePage().rawBytes));
}

// ---- Kernels -------------------------------------------------------------------

std::vector<uint8_t> TileOf(char const* kind, uint32_t seed)
{
    // A fixed seed gives the same tile in every run, so figures can be compared between runs.
    std::mt19937 random(seed);
    std::vector<uint8_t> t(kTileBytes1, 0);
    if (std::strcmp(kind, "random") == 0)
        for (uint8_t& b : t)
            b = uint8_t(random());
    else if (std::strcmp(kind, "sparse") == 0)
        for (int i = 0; i < 256 * 256 / 100; ++i) {
            // 655 draws over 65,536 pixels. A pixel can be drawn twice, so slightly fewer than 1 %
            // may end up set.
            const unsigned bit = random() % (256 * 256);
            // The highest bit, 65,535, falls in byte 8,191, so the tile must hold at least 8,192
            // bytes.
            t[bit / 8] |= uint8_t(1u << (bit % 8));
        }
    else if (std::strcmp(kind, "ones") == 0)
        std::fill(t.begin(), t.end(), 0xFF);
    return t;
}

// BM_Kernel picks from this by index and main prints its columns in this order, under headings
// written out by hand.
char const* const kContents[] = {"random", "sparse", "zero"};

struct SKernel {
    char const* name;
    void (*kernel)(CTile*, CTile*);
};
// The registration of BM_Kernel lists the indices 0 to 4 explicitly, so a new entry here is
// measured only once its index is added there.
const SKernel kKernels[] = {
    {"TransposeStream", TransposeStream},
    {"TransposeNative", TransposeNative},
    {"TransposeStreamReversed", TransposeStreamReversed},
    {"TransposeStreamToNativeReversed", TransposeStreamToNativeReversed},
    {"TransposeNativeReversed", TransposeNativeReversed},
};

// One pair of clock reads spans this many calls, since a single tile is too short to time on its
// own.
constexpr int kTilesPerPass = 256;

void BM_Kernel(benchmark::State& state)
{
    SKernel const& k = kKernels[state.range(0)];
    char const* content = kContents[state.range(1)];
    const bool portable = state.range(2) != 0;
    // A switch that stays set after this function, hence the reset after the loop.
    SetPortableTileKernelsForTesting(portable);
    std::vector<std::vector<uint8_t>> tiles;
    for (int i = 0; i < 16; ++i)
        tiles.push_back(TileOf(content, uint32_t(i + 1)));
    std::vector<uint8_t> scratchBytes(kTileBytes1);
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        for (int i = 0; i < kTilesPerPass; ++i) {
            // Both headers are set up anew for each call, so the next call does not depend on what
            // a kernel leaves in their data pointers. The tile bytes themselves are not refilled.
            CTile tile, scratch;
            tile.data = tiles[size_t(i % 16)].data();
            scratch.data = scratchBytes.data();
            k.kernel(&tile, &scratch);
            benchmark::DoNotOptimize(tile.data);
        }
        const double s = (ThreadSeconds() - t0) / kTilesPerPass;
        state.SetIterationTime(s * kTilesPerPass);
        // Stored per tile, while the framework gets the whole pass. The names read "kernel
        // TransposeStream random" or "kernel TransposeStream tables random", and main rebuilds
        // both forms.
        Keep(std::string("kernel ") + k.name + (portable ? " tables " : " ") + content, s);
    }
    SetPortableTileKernelsForTesting(false);
    state.counters["tiles/s"] = benchmark::Counter(double(state.iterations()) * kTilesPerPass, benchmark::Counter::kIsRate);
}

void BM_Classify(benchmark::State& state)
{
    // Not the list in kContents: solid tiles take the place of sparse ones. main prints these
    // three in the same order.
    static char const* const kinds[] = {"random", "zero", "ones"};
    char const* content = kinds[state.range(0)];
    std::vector<uint8_t> bytes = TileOf(content, 1);
    CTile tile;
    tile.state = kTileRaw;
    tile.size = kTileBytes1;
    tile.data = bytes.data();
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        int sum = 0;
        for (int i = 0; i < kTilesPerPass * 16; ++i) {
            sum += ClassifyTile(&tile);
            // Makes the compiler assume that the tile's bytes may have changed, so it cannot
            // classify once and reuse the answer for all 4,096 calls.
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(sum);
        const double s = (ThreadSeconds() - t0) / (kTilesPerPass * 16);
        state.SetIterationTime(s * kTilesPerPass * 16);
        Keep(std::string("classify ") + content, s);
    }
    state.counters["tiles/s"] =
        benchmark::Counter(double(state.iterations()) * kTilesPerPass * 16, benchmark::Counter::kIsRate);
}

// UseManualTime is what makes the framework report the value given to SetIterationTime. With a
// fixed count of three passes, the best of three is kept.
BENCHMARK(BM_Engine)
    ->Args({90, 0})
    ->Args({180, 0})
    ->Args({270, 0})
    ->Args({90, 1})
    ->Args({90, 2})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Naive)->Arg(90)->Arg(180)->Arg(270)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Kernel)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Classify)->DenseRange(0, 2)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// ---- Peak memory, one child process per case -------------------------------------

struct SMemoryFigures {
    // The struct travels through a pipe as raw bytes, so it and SRotateStatistics must stay free
    // of pointers, strings and containers. Starting as false, ok also covers a child that never
    // reports.
    bool ok = false;
    double seconds = 0, wall = 0;
    long startKB = 0, peakKB = 0;
    SRotateStatistics stats;
};

long ResidentKB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // The second number in statm is a count of pages: with 4,096-byte pages, 1,000 of them are
    // 4,000 KB. An unreadable file gives 0.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Peak resident size only ever rises within a process, so a case measured in the parent would hide
// behind the largest one before it. A fork gives each case a fresh figure.
SMemoryFigures InChild(std::function<SMemoryFigures()> const& body)
{
    int fds[2];
    SMemoryFigures figures;
    if (pipe(fds) != 0)
        return figures;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        SMemoryFigures f = body();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // Read after the body has finished, in kilobytes on Linux, so it covers everything the
        // child has held up to here.
        f.peakKB = usage.ru_maxrss;
        ssize_t n = write(fds[1], &f, sizeof f);
        // Leaves without running exit handlers, as the one main registers would delete the spill
        // folder while the parent still needs it. It also keeps output text buffered before the
        // fork from being printed twice.
        _exit(n == ssize_t(sizeof f) ? 0 : 1);
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read below
    // return 0 instead of waiting forever.
    close(fds[1]);
    if (pid > 0) {
        // A short or empty read counts as a failed case.
        if (read(fds[0], &figures, sizeof figures) != ssize_t(sizeof figures))
            figures.ok = false;
        // Collects the finished child so that it does not linger as a zombie.
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    return figures;
}

SMemoryFigures MeasureRotation(int rotation, char const* spillPath)
{
    return InChild([&] {
        SMemoryFigures f;
        CRotation r(rotation);
        // Taken after the page is opened, so the growth printed later is that of the rotation and
        // not of the coded bands copied by the constructor.
        f.startKB = ResidentKB();
        const double t0 = ThreadSeconds(), w0 = WallSeconds();
        f.ok = r.Run(spillPath);
        f.seconds = ThreadSeconds() - t0;
        f.wall = WallSeconds() - w0;
        f.stats = r.Statistics();
        return f;
    });
}

void PrintMemory(char const* what, SMemoryFigures const& f, double outputBandMB)
{
    if (!f.ok) {
        std::printf("%-26s FAILED\n", what);
        return;
    }
    const double grewMB = double(f.peakKB - f.startKB) / 1024.0;
    // Half turns use no tiles and so no limit.
    const std::string limit = f.stats.memoryLimit == 0 && f.stats.peakMemoryInUse == 0 && f.stats.tilesCompressed == 0
                                  ? "-"
                                  : std::to_string(f.stats.memoryLimit / 1048576) + " MiB";
    std::printf("%-26s %8.1f ms cpu %8.1f ms wall  peak %7.1f MB (from %6.1f MB: +%6.1f MB)  limit %s  "
                "tiles compressed %6lld spilled %6lld, %.1f MB spilled\n",
                what, f.seconds * 1e3, f.wall * 1e3, f.peakKB / 1024.0, f.startKB / 1024.0, grewMB,
                limit.c_str(),
                (long long)f.stats.tilesCompressed, (long long)f.stats.tilesSpilled, f.stats.spillBytes / 1048576.0);
    std::printf("%-26s tiles held at most %.1f MB; output band %.2f MB\n", "", f.stats.peakMemoryInUse / 1048576.0,
                outputBandMB);
}

} // namespace

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    // Freed memory at the top of the heap stays with the process up to 1 GiB, so later passes can
    // reuse pages already touched instead of faulting them in again.
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    SPage& p = ThePage();
    std::printf("Page %d x %d, %d bands of %d lines: %.1f MB raw, %.1f MB coded (method 7)\n\n", kWidth, p.height,
                p.bands, kBandRows, p.rawBytes / 1e6, p.codedBytes / 1e6);

    char const* tmp = std::getenv("TMPDIR");
    std::string folderTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvbench-rotate-XXXXXX";
    char* made = mkdtemp(folderTemplate.data());
    if (made == nullptr)
        return 1;
    // The exit handler runs when main's locals are gone and its lambda captures nothing, so the
    // path must be static. Being constructed before the handler is registered, it is also
    // destroyed after the handler has run.
    static std::string const spillFolder = made;
    std::atexit([] {
        // With an error code the removal cannot throw, which would end the process from inside an
        // exit handler.
        std::error_code ec;
        std::filesystem::remove_all(spillFolder, ec);
    });
    if (!PlatformPOSIXToHFS(spillFolder + "/page.rot", false, &SpillPath()))
        return 1;
    std::string const& spill = SpillPath();
    if (std::getenv("QV_ROTATE_BENCH_TIMES_ONLY") != nullptr) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        return 0;
    }
    // Peak memory first, while the process holds only the coded page.
    const double outBand90 = double(kBandRows) * ((p.height + 31) / 32 * 4) / 1048576.0;
    // A half turn keeps the line size: 256 * 2,484 bytes, about 0.61 MB. A quarter turn's lines
    // hold the page height, 3,508 bytes each, about 0.86 MB per band.
    const double outBand180 = double(kBandRows) * kRowBytes / 1048576.0;
    std::printf("Peak resident memory (child process per case; getrusage):\n");
    for (int rotation : {90, 180, 270})
        PrintMemory(("rotate " + std::to_string(rotation)).c_str(), MeasureRotation(rotation, nullptr),
                    rotation == 180 ? outBand180 : outBand90);
    // Set in the parent before the fork, so the child inherits it.
    SetRotateMemoryForTesting(0);
    PrintMemory("rotate 90, forced compress", MeasureRotation(90, nullptr), outBand90);
    SetRotateMemoryForTesting(0, 0);
    PrintMemory("rotate 90, forced spill", MeasureRotation(90, spill.c_str()), outBand90);
    // Back to the normal limits before the comparison and the benchmarks.
    SetRotateMemoryForTesting(-1, -1);

    // The engine's output is the naive rotation's, bit for bit.
    for (int rotation : {90, 180, 270}) {
        CRotation r(rotation);
        r.keepOutput = true;
        std::vector<uint32_t> naive;
        NaiveRotation(RawPage(), naive, kWidth, p.height, rotation);
        // The naive page is counted in words and the output in bytes, hence the factor 4. Padding
        // bits are compared as well, so the engine must leave them zero as the naive rotation
        // does.
        const bool same = r.Run() && r.output.size() == naive.size() * 4 &&
                          std::memcmp(r.output.data(), naive.data(), r.output.size()) == 0;
        std::printf("rotate %d: output %s the naive rotation's\n", rotation, same ? "equals" : "DIFFERS FROM");
        if (!same)
            return 1;
    }
    std::printf("\n");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // A benchmark left out by a command-line filter has no entry and gives -1. It then prints as
    // -1000.0 ms, and the checks for values above zero turn a ratio over it into 0.0.
    auto get = [](std::string const& n) { return Best().count(n) ? Best()[n] : -1.0; };
    std::printf("\nWhole page (%.1f MB), thread time, best pass:\n", p.rawBytes / 1e6);
    for (int rotation : {90, 180, 270}) {
        const double e = get("engine " + std::to_string(rotation)), n = get("naive " + std::to_string(rotation));
        std::printf("rotate %3d: engine %8.1f ms, naive %9.1f ms, naive / engine %6.1f (target >= 10)\n", rotation,
                    e * 1e3, n * 1e3, e > 0 ? n / e : 0.0);
    }
    for (int regime : {1, 2}) {
        const std::string name = std::string("engine 90") + kRegimes[regime];
        const double e = get(name), w = get(name + " wall"), n = get("naive 90");
        std::printf("rotate  90, forced%-9s: engine %8.1f ms (wall %8.1f ms), naive / engine %6.1f\n", kRegimes[regime],
                    e * 1e3, w * 1e3, e > 0 ? n / e : 0.0);
    }
    std::printf("\nKernels, tiles per second (256 x 256 1-bit tiles), AVX2 form / table form:\n");
    std::printf("%-34s %12s %12s %12s %12s %12s %12s\n", "", "random", "sparse 1%", "zero", "random", "sparse 1%",
                "zero");
    for (SKernel const& k : kKernels) {
        std::printf("%-34s", k.name);
        for (char const* form : {" ", " tables "})
            for (char const* c : kContents) {
                const double s = get(std::string("kernel ") + k.name + form + c);
                // Turns seconds per tile into a rate: 0.2 microseconds become 5,000,000 tiles per
                // second.
                std::printf(" %12.0f", s > 0 ? 1.0 / s : 0.0);
            }
        std::printf("\n");
    }
    std::printf("%-34s", "ClassifyTile (random / zero / ones)");
    for (char const* c : {"random", "zero", "ones"}) {
        const double s = get(std::string("classify ") + c);
        std::printf(" %12.0f", s > 0 ? 1.0 / s : 0.0);
    }
    std::printf("\n");
    return 0;
}
