// Reading a 2400 dpi A4 1-bit TIFF (19,843 x 28,063, the synthetic AM
// separation) band by band through CTIFFPageBuffer, a new page buffer each
// pass (directory, band table, every band through band access with its
// cache), next to libtiff's own loop over the same file (TIFFOpen, then
// TIFFReadEncodedStrip or TIFFReadEncodedTile of every strip or tile into
// one buffer), as libtiff opens files by default (mapped) and without
// mapping. Files: strips of 64 lines with no compression, PackBits, LZW and
// G4; tiles of 256 x 256 with G4; and mostly blank pages (one band of content
// in nine) in G4 and LZW, where the reader knows the blank strips from their
// stored bytes once it has decoded the first.
//
// The two ways alternate within each pass. Times are this thread's processor
// time (system time of its calls included; the machine may be shared); the
// figures at the end give min and median of each way and their ratios.
// QV_TIFF_BENCH_ROWS shortens the page; QV_TIFF_BENCH_DIR sets the folder of
// the files (default: the system's temporary folder).
#include "inputs/tiff/TIFFPageBuffer.h"
#include "platform/Volumes.h"
#include "support/RasterFixtures.h"
#include "support/TiffFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 19843;
constexpr int kHeight = 28063;

constexpr int kWayCount = 4;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::map<std::string, std::vector<double>>& Samples()
{
    static std::map<std::string, std::vector<double>> samples;
    return samples;
}

struct SFile {
    std::string posix, hfs;
    size_t bytes = 0;
};

struct SPages {
    std::string folder;
    int height = 0;
    size_t rawBytes = 0;
    std::map<std::string, SFile> files;
};

// The AM page as TIFF rows (bytes, first pixel in the high bit); with
// mostlyBlank only every ninth band of 64 rows keeps its content.
std::vector<uint8_t> PageRows(int height, bool mostlyBlank)
{
    size_t words = qvtest::RasterWordsPerRow(kWidth);
    size_t line = (kWidth + 7) / 8;
    auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kWidth, kHeight, 1);
    std::vector<uint32_t> band(words * 64);
    std::vector<uint8_t> rows(line * size_t(height), 0);
    for (int y = 0; y < height; y += 64) {
        int n = std::min(64, height - y);
        if (mostlyBlank && (y / 64) % 9 != 4)
            continue;
        qvtest::GenerateRasterRows(plan, y, n, band.data(), words);
        for (int r = 0; r < n; ++r)
            for (size_t i = 0; i < line; ++i)
                rows[size_t(y + r) * line + i] = uint8_t(band[size_t(r) * words + i / 4] >> (24 - 8 * (i % 4)));
    }
    return rows;
}

SPages& ThePages()
{
    static SPages pages = [] {
        SPages p;
        char const* rows = std::getenv("QV_TIFF_BENCH_ROWS");
        p.height = rows != nullptr ? std::max(64, std::min(kHeight, std::atoi(rows))) : kHeight;
        char const* dir = std::getenv("QV_TIFF_BENCH_DIR");
        std::filesystem::path base = dir != nullptr ? dir : std::filesystem::temp_directory_path().string();
        std::string tmpl = (base / "qv-tiff-bench-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            return p;
        p.folder = tmpl;
        p.rawBytes = size_t(p.height) * ((kWidth + 7) / 8);
        struct SKind {
            char const* name;
            uint16_t compression;
            bool tiled, blank;
        } const kinds[] = {{"none", COMPRESSION_NONE, false, false},
                           {"packbits", COMPRESSION_PACKBITS, false, false},
                           {"lzw", COMPRESSION_LZW, false, false},
                           {"g4", COMPRESSION_CCITTFAX4, false, false},
                           {"g4-tiles", COMPRESSION_CCITTFAX4, true, false},
                           {"g4-blank", COMPRESSION_CCITTFAX4, false, true},
                           {"lzw-blank", COMPRESSION_LZW, false, true}};
        std::vector<uint8_t> full = PageRows(p.height, false);
        std::vector<uint8_t> blank = PageRows(p.height, true);
        for (SKind const& k : kinds) {
            qvtest::STiffPage page;
            page.width = kWidth;
            page.height = uint32_t(p.height);
            page.compression = k.compression;
            page.rowsPerStrip = k.tiled ? 0 : 64;
            page.tileWidth = k.tiled ? 256 : 0;
            page.tileLength = k.tiled ? 256 : 0;
            page.data = k.blank ? blank : full;
            SFile f;
            f.posix = p.folder + "/" + k.name + ".tif";
            if (!qvtest::WriteTiff(f.posix, page) || !PlatformPOSIXToHFS(f.posix, false, &f.hfs))
                continue;
            f.bytes = std::filesystem::file_size(f.posix);
            p.files[k.name] = f;
        }
        return p;
    }();
    return pages;
}

bool ReadThroughPageBuffer(SFile const& f, int mode)
{
    auto page = std::make_unique<CTIFFPageBuffer>();
    if (!page->Open(nullptr, f.hfs.c_str(), mode, true, true))
        return false;
    for (int b = 0; b < page->BandCount(); ++b)
        if (!page->GetBand(b, 0))
            return false;
    return true;
}

bool ReadThroughLibtiff(SFile const& f, std::vector<uint8_t>& buffer, bool mapped)
{
    TIFF* t = TIFFOpen(f.posix.c_str(), mapped ? "r" : "rm");
    if (t == nullptr)
        return false;
    bool ok = true;
    if (TIFFIsTiled(t)) {
        buffer.resize(size_t(TIFFTileSize(t)));
        for (uint32_t i = 0; ok && i < TIFFNumberOfTiles(t); ++i)
            ok = TIFFReadEncodedTile(t, i, buffer.data(), tmsize_t(buffer.size())) >= 0;
    } else {
        buffer.resize(size_t(TIFFStripSize(t)));
        for (uint32_t i = 0; ok && i < TIFFNumberOfStrips(t); ++i)
            ok = TIFFReadEncodedStrip(t, i, buffer.data(), tmsize_t(buffer.size())) >= 0;
    }
    benchmark::DoNotOptimize(buffer.data());
    TIFFClose(t);
    return ok;
}

void BM_Read(benchmark::State& state, std::string const& kind)
{
    SPages& pages = ThePages();
    auto it = pages.files.find(kind);
    if (it == pages.files.end()) {
        state.SkipWithError("no file");
        return;
    }
    SFile const& f = it->second;
    std::vector<uint8_t> buffer;
    int pass = 0;
    for (auto _ : state) {
        double total = 0;
        // The ways take turns at going first.
        for (int k = 0; k < kWayCount; ++k) {
            int way = (k + pass) % kWayCount;
            double t0 = ThreadSeconds();
            bool ok = way == 0   ? ReadThroughLibtiff(f, buffer, true)
                      : way == 1 ? ReadThroughLibtiff(f, buffer, false)
                      : way == 2 ? ReadThroughPageBuffer(f, kModeView)
                                 : ReadThroughPageBuffer(f, kModeView | kModeNoCaching);
            double s = ThreadSeconds() - t0;
            if (!ok) {
                state.SkipWithError("reading failed");
                return;
            }
            static char const* const kWays[kWayCount] = {"libtiff", "libtiff-unmapped", "page", "page-nocache"};
            Samples()[kind + "/" + kWays[way]].push_back(s);
            total += s;
        }
        ++pass;
        state.SetIterationTime(total);
    }
}

double Min(std::vector<double> v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

} // namespace

int main(int argc, char** argv)
{
    // Band blocks come from the heap; with the C library's default thresholds
    // each is a mapping of its own whose pages fault on first touch (see the
    // band access benchmark). QV_TIFF_BENCH_DEFAULT_MALLOC=1 shows that case.
    if (std::getenv("QV_TIFF_BENCH_DEFAULT_MALLOC") == nullptr) {
        mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    }
    SPages& pages = ThePages();
    if (pages.folder.empty()) {
        std::fprintf(stderr, "no folder for the files\n");
        return 1;
    }
    static char const* const kKinds[] = {"none", "packbits", "lzw", "g4", "g4-tiles", "g4-blank", "lzw-blank"};
    for (char const* kind : kKinds)
        benchmark::RegisterBenchmark((std::string("BM_Read/") + kind).c_str(),
                                     [kind](benchmark::State& s) { BM_Read(s, kind); })
            ->UseManualTime()
            ->Iterations(11)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nPage %d x %d, 1-bit: %.1f MB of rows. Min / median ms per pass; the page buffer's ratios to "
                "the faster of libtiff's loops (target <= 1.1)\n",
                kWidth, pages.height, double(pages.rawBytes) / 1e6);
    std::printf("%-9s %6s  %15s  %15s  %15s  %13s  %15s  %13s\n", "file", "MB", "libtiff", "unmapped", "page buffer",
                "ratio", "no caching", "ratio");
    for (char const* kind : kKinds) {
        auto const& s = Samples();
        std::string k = kind;
        if (!s.count(k + "/libtiff"))
            continue;
        auto pair = [&](char const* way) {
            std::vector<double> const& v = s.at(k + "/" + way);
            return std::make_pair(Min(v), Median(v));
        };
        auto mapped = pair("libtiff"), unmapped = pair("libtiff-unmapped"), page = pair("page"),
             nocache = pair("page-nocache");
        double lm = std::min(mapped.first, unmapped.first), ld = std::min(mapped.second, unmapped.second);
        std::printf("%-9s %6.1f  %6.1f / %6.1f  %6.1f / %6.1f  %6.1f / %6.1f  %5.3f / %5.3f  %6.1f / %6.1f  %5.3f / "
                    "%5.3f\n",
                    kind, double(pages.files[k].bytes) / 1e6, mapped.first * 1e3, mapped.second * 1e3,
                    unmapped.first * 1e3, unmapped.second * 1e3, page.first * 1e3, page.second * 1e3,
                    page.first / lm, page.second / ld, nocache.first * 1e3, nocache.second * 1e3, nocache.first / lm,
                    nocache.second / ld);
    }
    std::error_code ec;
    std::filesystem::remove_all(pages.folder, ec);
    benchmark::Shutdown();
    return 0;
}
