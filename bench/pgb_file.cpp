// PGB files of a 2400 dpi A4 1-bit AM separation (19,843 x 28,063 pixels,
// bands of 256 lines):
//  - writing the page through CPGBFile (header, tables, bands compressed
//    when that saves an eighth, tables again at close) next to
//    CompressPGBBand plus plain write() of the same bytes;
//  - reading it back band by band through the PGB page buffer, a new one
//    each pass (cold band cache, header and tables read again), next to
//    pread plus DecompressPGBBand of the same bands into one buffer.
// Times are this thread's processor time (system time of its calls
// included; the machine may be shared), best pass. The figures, MB/s of raw
// page data and the ratios are printed at the end. QV_PGB_BENCH_ROWS shortens
// the page; QV_PGB_BENCH_DIR sets the folder of the files (default: the
// system's temporary folder).
#include "foundation/codecs/PGBCodec.h"
#include "platform/Volumes.h"
#include "raster/PGBFile.h"
#include "support/PGBBytes.h"
#include "support/RasterFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 19843;
constexpr int kBandRows = 256;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct SPage {
    int height = 0;
    int rowBytes = 0;
    int bands = 0;
    std::vector<uint32_t> rows; // the whole page
    std::string header;         // a RIP-like header of the page
    std::string folder;         // POSIX folder of the files
    std::string writerPosix, writerHFS, plainPosix;
    // Where the writer put each band (read back once it has written).
    std::vector<uint32_t> sizes;
    std::vector<uint64_t> offsets;
    size_t rawBytes = 0;
    size_t storedBytes = 0;

    int Lines(int band) const { return std::min(kBandRows, height - band * kBandRows); }
    uint32_t* Band(int band) { return rows.data() + size_t(band) * kBandRows * size_t(rowBytes / 4); }
};

SPage& ThePage()
{
    static SPage page = [] {
        SPage p;
        p.height = 28063;
        if (char const* r = std::getenv("QV_PGB_BENCH_ROWS"))
            p.height = std::max(1, std::min(28063, std::atoi(r)));
        p.rowBytes = int(qvtest::RasterWordsPerRow(kWidth) * 4); // packing 32
        p.bands = (p.height + kBandRows - 1) / kBandRows;
        p.rows.resize(size_t(p.rowBytes / 4) * size_t(p.height));
        auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kWidth, p.height, 1);
        qvtest::GenerateRasterRows(plan, 0, p.height, p.rows.data(), size_t(p.rowBytes / 4));
        p.rawBytes = p.rows.size() * 4;
        qvtest::SPGBKeys k = qvtest::PGBPageKeys(kWidth, p.height, kBandRows, 1);
        k.Set("/XResolution", "2400").Set("/YResolution", "2400").Set("/JobName", "(Bench (K))");
        p.header = k.Text() + qvtest::PGBEndMarker();
        char const* base = std::getenv("QV_PGB_BENCH_DIR");
        std::string tmpl = (base != nullptr ? std::string(base) : std::filesystem::temp_directory_path().string()) +
                           "/qvpgb-XXXXXX";
        if (char* made = mkdtemp(tmpl.data()))
            p.folder = made;
        p.writerPosix = p.folder + "/writer.PGB";
        p.plainPosix = p.folder + "/plain.PGB";
        PlatformPOSIXToHFS(p.writerPosix, false, &p.writerHFS);
        return p;
    }();
    return page;
}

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

// ---- Writing -----------------------------------------------------------------------------------------

bool WriteThroughFile(SPage& p)
{
    CPGBFile file;
    if (!file.Create(p.writerHFS.c_str(), p.bands, 15, false, false, 1, 32, int64_t(p.rowBytes) * kBandRows))
        return false;
    SPGBHeaderKeyList keys;
    keys.Add(kPGBIntegerKey, "/Compressed", "7");
    int length = 0;
    if (!CPGBFile::EditHeaderText(&keys, p.header.c_str(), 0, nullptr, 0, &length, nullptr, 0, nullptr))
        return false;
    std::vector<char> text(size_t(length) + 1);
    if (!file.RewriteHeader(&keys, p.header.c_str(), 0, text.data(), length + 1, &length, nullptr, 0, nullptr) ||
        !file.WriteBandTables(true))
        return false;
    for (int b = 0; b < p.bands; ++b)
        if (!file.WriteBand(b, p.Band(b), p.rowBytes * 8, p.Lines(b)))
            return false;
    if (p.sizes.empty()) {
        for (int b = 0; b < p.bands; ++b) {
            p.sizes.push_back(file.StoredSize(b));
            p.offsets.push_back(file.StoredOffset(b));
            p.storedBytes += file.StoredSize(b) & ~1u;
        }
    }
    return file.Close(false);
}

bool WriteAll(int fd, void const* data, size_t n)
{
    auto const* p = static_cast<char const*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// The same bytes: header, tables, each band coded (or raw), tables again.
bool WritePlain(SPage& p, std::vector<uint8_t>& scratch, std::vector<uint8_t>& tables)
{
    int fd = ::open(p.plainPosix.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, p.header.data(), p.header.size()) && WriteAll(fd, tables.data(), tables.size());
    int capacity = int(size_t(p.rowBytes) * kBandRows * 7 / 8);
    for (int b = 0; ok && b < p.bands; ++b) {
        int n = CompressPGBBand(p.Band(b), p.rowBytes * 8, p.Lines(b), scratch.data(), capacity, false);
        if (n > 0)
            ok = WriteAll(fd, scratch.data(), size_t(n));
        else if (n < 0)
            ok = WriteAll(fd, p.Band(b), size_t(p.rowBytes) * size_t(p.Lines(b)));
    }
    ok = ok && ::pwrite(fd, tables.data(), tables.size(), off_t(p.header.size())) == ssize_t(tables.size());
    return ::close(fd) == 0 && ok;
}

// Both ways in turn, so that a busy machine slows both alike.
void BM_Write(benchmark::State& state)
{
    SPage& p = ThePage();
    std::vector<uint8_t> scratch(size_t(p.rowBytes) * kBandRows);
    std::vector<uint8_t> tables(size_t(p.bands) * 12, 0);
    int pass = 0;
    for (auto _ : state) {
        double total = 0.0;
        for (int k = 0; k < 2; ++k) {
            bool file = (k + pass) % 2 == 0;
            double t0 = ThreadSeconds();
            if (!(file ? WriteThroughFile(p) : WritePlain(p, scratch, tables))) {
                state.SkipWithError("writing failed");
                return;
            }
            double s = ThreadSeconds() - t0;
            Keep(file ? "write-file" : "write-plain", s);
            total += s;
        }
        ++pass;
        state.SetIterationTime(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 2 * int64_t(p.rawBytes));
}

// ---- Reading -----------------------------------------------------------------------------------------

bool ReadPlain(SPage& p, std::vector<uint8_t>& stored, std::vector<uint32_t>& band)
{
    int fd = ::open(p.writerPosix.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = true;
    for (int b = 0; ok && b < p.bands; ++b) {
        size_t n = p.sizes[size_t(b)] & ~1u;
        if (n == 0)
            continue;
        ok = ::pread(fd, stored.data(), n, off_t(p.offsets[size_t(b)])) == ssize_t(n);
        if (ok && (p.sizes[size_t(b)] & 1))
            ok = DecompressPGBBand(band.data(), p.rowBytes * 8, p.Lines(b), stored.data(), int(n), false) > 0;
        else if (ok)
            std::memcpy(band.data(), stored.data(), n);
        benchmark::DoNotOptimize(band.data());
    }
    return ::close(fd) == 0 && ok;
}

// The three ways in turn. A page buffer's release (its cache) is not timed.
void BM_Read(benchmark::State& state)
{
    SPage& p = ThePage();
    if (p.sizes.empty() && !WriteThroughFile(p)) {
        state.SkipWithError("writing failed");
        return;
    }
    std::vector<uint8_t> stored(size_t(p.rowBytes) * kBandRows + 16);
    std::vector<uint32_t> band(size_t(p.rowBytes) * kBandRows / 4 + 64);
    static char const* const kNames[3] = {"read-plain", "read-page", "read-page-nocache"};
    int pass = 0;
    for (auto _ : state) {
        double total = 0.0;
        for (int k = 0; k < 3; ++k) {
            int way = (k + pass) % 3;
            bool ok = true;
            double s = 0.0;
            if (way == 0) {
                double t0 = ThreadSeconds();
                ok = ReadPlain(p, stored, band);
                s = ThreadSeconds() - t0;
            } else {
                auto page = std::make_unique<qvtest::CFilePGBPageBuffer>();
                double t0 = ThreadSeconds();
                int mode = way == 1 ? kModeView : kModeView | kModeNoCaching;
                ok = page->Open(nullptr, p.writerHFS.c_str(), mode, true, true);
                for (int b = 0; ok && b < p.bands; ++b)
                    ok = page->GetBand(b, 0);
                s = ThreadSeconds() - t0;
            }
            if (!ok) {
                state.SkipWithError("reading failed");
                return;
            }
            Keep(kNames[way], s);
            total += s;
        }
        ++pass;
        state.SetIterationTime(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 3 * int64_t(p.rawBytes));
}

BENCHMARK(BM_Write)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

} // namespace
int main(int argc, char** argv)
{
    // Band blocks come from the heap; with the C library's default thresholds
    // each is a mapping of its own whose pages all fault on first touch (see
    // the band access benchmark). QV_PGB_BENCH_DEFAULT_MALLOC=1 shows that case.
    if (std::getenv("QV_PGB_BENCH_DEFAULT_MALLOC") == nullptr) {
        mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    }
    SPage& p = ThePage();
    if (p.folder.empty()) {
        std::fprintf(stderr, "no folder for the files\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto get = [](char const* n) { return Best().count(n) ? Best()[n] : -1.0; };
    auto rate = [&](double s) { return s > 0 ? p.rawBytes / s / 1e6 : 0.0; };
    double wf = get("write-file"), wp = get("write-plain"), rp = get("read-plain"), rf = get("read-page"),
           rn = get("read-page-nocache");
    std::printf("\nPage %d x %d, %d bands of %d lines: %.1f MB raw, %.1f MB stored\n", kWidth, p.height, p.bands,
                kBandRows, p.rawBytes / 1e6, p.storedBytes / 1e6);
    std::printf("Write through CPGBFile: %.2f ms (%.0f MB/s); CompressPGBBand + write: %.2f ms (%.0f MB/s); "
                "ratio %.3f (target <= 1.1)\n",
                wf * 1e3, rate(wf), wp * 1e3, rate(wp), wp > 0 ? wf / wp : 0.0);
    std::printf("Read through the PGB page buffer (cold): %.2f ms (%.0f MB/s); pread + DecompressPGBBand: %.2f ms "
                "(%.0f MB/s); ratio %.3f (target <= 1.1)\n",
                rf * 1e3, rate(rf), rp * 1e3, rate(rp), rp > 0 ? rf / rp : 0.0);
    std::printf("Read without band caching: %.2f ms (%.0f MB/s); ratio %.3f\n", rn * 1e3, rate(rn),
                rp > 0 ? rn / rp : 0.0);
    std::error_code ec;
    std::filesystem::remove_all(p.folder, ec);
    benchmark::Shutdown();
    return 0;
}
