// The page caches: a whole build of reduction levels, and the disk cache's
// scan and purge over many files.
//
// Build: a 2400 dpi A4 1-bit AM separation (19,843 x 28,063 pixels, bands of
// 256 lines, compression 7), made by the test generator and written to a
// file, down-sampled in mode 7 with the extra ladders through a RIP
// down-sample manager: every level from 5 to 32 (a dozen files), the source
// reduced directly by 8, 7, 5 and 6. Beside it the codec and the reducer
// alone: every stored band (in memory) decoded with DecompressPGBBand and
// reduced at factor 8 with CDownSampleData on one thread. The two run in
// turn in every round; the build reduces its top-level ladders on threads of
// their own, so the two are compared on the real clock (min and median, and
// their ratios), and the build's processor time over all its threads is
// given beside it. Each build also gives, on
// the real clock, the time until the small level can be read (the start and
// the first slice) and its longest slice, in ticks of 1/60 s.
//
// Disk cache: 10,000 level files in 100 job folders; the scan of a new
// workspace that holds them, and a purge of all 10,000 (limit 0), each on the
// real clock, min and median.
//
// QV_DOWNSAMPLE_BENCH_ROWS shortens the page; QV_DOWNSAMPLE_BENCH_ROUNDS sets
// the rounds (default 7); QV_DOWNSAMPLE_BENCH_DIR the folder for the files
// (default: the system's temporary folder).
#include "foundation/codecs/PGBCodec.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/rip/RIPDownSampleManager.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "platform/Volumes.h"
#include "reduction/DownSampleData.h"
#include "support/PGBBytes.h"

#include "BenchTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qvbench::SStats;
using qvbench::Stats;
using qvbench::ProcessCPUSeconds;
using qvbench::WallSeconds;

constexpr int kWidth = 19843;
constexpr int kBandRows = 256;
constexpr double kTick = 1.0 / 60.0;


struct SBand {
    std::vector<uint8_t> stored;
    bool compressed = false;
    int lines = 0;
};

std::string Base()
{
    char const* base = std::getenv("QV_DOWNSAMPLE_BENCH_DIR");
    return base != nullptr ? std::string(base) : fs::temp_directory_path().string();
}

std::string HFS(std::string const& posix, bool folder)
{
    std::string hfs;
    return PlatformPOSIXToHFS(posix, folder, &hfs) ? hfs : std::string();
}

// The codec and the reducer alone: decode and reduce by 8 into one level.
bool Reference(std::vector<SBand> const& bands, int height, int rowBytes, std::vector<uint32_t>& decoded,
               std::vector<uint8_t>& level)
{
    const int w = (kWidth + 7) / 8, h = (height + 7) / 8;
    CDownSampleData reducer;
    if (!reducer.SetParameters(8, kWidth, height, 1, w, h, 8))
        return false;
    reducer.CompleteSetup();
    SDownSampleBand dst{w, h, h, 8, w, level.data()};
    reducer.ResetDstData();
    for (SBand const& b : bands) {
        if (b.stored.empty())
            std::memset(decoded.data(), 0, size_t(rowBytes) * size_t(b.lines));
        else if (b.compressed && DecompressPGBBand(decoded.data(), rowBytes * 8, b.lines, b.stored.data(),
                                                   int(b.stored.size()), false) <= 0)
            return false;
        else if (!b.compressed)
            std::memcpy(decoded.data(), b.stored.data(), b.stored.size());
        SDownSampleBand src{kWidth, b.lines, height, 1, rowBytes, reinterpret_cast<uint8_t*>(decoded.data())};
        reducer.ResetSrcData();
        if (!reducer.DownSample(&src, &dst, nullptr))
            return false;
    }
    return true;
}

struct SBuild {
    double wall = 0.0;
    double cpu = 0.0;         // every thread's
    double readable = 0.0;    // wall seconds until the small level can be read
    double longestSlice = 0.0;
    double start = 0.0;
    int slices = 0;
    int files = 0;
};

bool Build(std::string const& folder, std::string const& work, SBuild* out)
{
    double t0 = ProcessCPUSeconds(), w0 = WallSeconds();
    CRIPDownSampleManager m(nullptr);
    if (!m.StartDownSample(folder.c_str(), "Page.PGB", 0, 7, 0, true, 0, 0, 1, 1, work.c_str()))
        return false;
    out->start = WallSeconds() - w0;
    while (m.DownSampleStatus() != kDownSampleBandsDone) {
        double s0 = WallSeconds();
        if (!m.DownSampleBands(true))
            return false;
        double s = WallSeconds() - s0;
        if (out->slices++ == 0)
            out->readable = WallSeconds() - w0;
        out->longestSlice = std::max(out->longestSlice, s);
    }
    if (!m.EndDownSample())
        return false;
    if (std::getenv("QV_DOWNSAMPLE_BENCH_SIZES") != nullptr)
        for (int i = 0; i < m.LevelCount(); ++i) {
            std::string path, posix;
            if (m.LevelFactor(i) > 4 && m.LevelFileName(i, nullptr, &path) && PlatformHFSToPOSIX(path.c_str(), &posix)) {
                int f = m.LevelFactor(i);
                double rawBytes = double((kWidth + f - 1) / f) * double((28063 + f - 1) / f);
                std::printf("level %d: %.1f MB of %.1f MB raw\n", f, double(fs::file_size(posix)) / 1e6, rawBytes / 1e6);
            }
        }
    out->cpu = ProcessCPUSeconds() - t0;
    out->wall = WallSeconds() - w0;
    for (int i = 0; i < m.LevelCount(); ++i)
        out->files += m.LevelFactor(i) > 4 && m.LevelComplete(i) ? 1 : 0;
    return true;
}

void MakeCacheFiles(std::string const& work)
{
    std::string bytes(3000, 'x');
    for (int job = 0; job < 100; ++job) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "/QVPGB/CID00001/JID%05X/8", job);
        fs::create_directories(work + folder);
        for (int i = 0; i < 100; ++i) {
            std::ofstream(work + folder + "/Page " + std::to_string(i) + ".PGB", std::ios::binary) << bytes;
        }
    }
}

} // namespace

int main()
{
    int height = 28063;
    if (char const* r = std::getenv("QV_DOWNSAMPLE_BENCH_ROWS"))
        height = std::max(1, std::min(height, std::atoi(r)));
    int rounds = 7;
    if (char const* r = std::getenv("QV_DOWNSAMPLE_BENCH_ROUNDS"))
        rounds = std::max(1, std::atoi(r));

    std::string const root = Base() + "/qv-downsample-bench-" + std::to_string(getpid());
    std::string const input = root + "/Input", work = root + "/Work";
    fs::create_directories(input);
    fs::create_directories(work);
    std::string const inputHFS = HFS(input, true), workHFS = HFS(work, true);

    qvtest::SPGBPageLayout layout;
    layout.width = kWidth;
    layout.height = height;
    layout.bandHeight = kBandRows;
    layout.kind = qvtest::RasterKind::AMHalftone;
    std::vector<SBand> bands;
    size_t raw = 0, storedBytes = 0;
    int rowBytes = 0;
    {
        qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
        keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
        qvtest::SPGBPage page = qvtest::BuildPGBPage(layout, keys);
        rowBytes = page.rowBytes;
        std::ofstream(input + "/Page.PGB", std::ios::binary) << page.bytes;
        CRIPPageBuffer reader;
        if (!reader.Open(nullptr, (inputHFS + "Page.PGB").c_str(), kModeView, true, true)) {
            std::fprintf(stderr, "the generated page does not open\n");
            return 1;
        }
        for (int b = 0; b < reader.TableEntries(); ++b) {
            SBand band;
            band.lines = int(page.rows[size_t(b)].size() / size_t(rowBytes));
            raw += page.rows[size_t(b)].size();
            uint32_t size = reader.StoredSize(b);
            band.compressed = (size & 1) != 0;
            size_t n = size > 1 ? size & ~1u : 0;
            band.stored.assign(page.bytes.begin() + long(reader.BandOffset(b)),
                               page.bytes.begin() + long(reader.BandOffset(b) + n));
            storedBytes += n;
            bands.push_back(std::move(band));
        }
    }

    std::vector<uint32_t> decoded(size_t(rowBytes) * kBandRows / 4 + 64);
    std::vector<uint8_t> level(size_t((kWidth + 7) / 8) * size_t((height + 7) / 8));
    std::vector<double> reference, referenceWall, build, buildCPU, readable, longest, starts;
    int files = 0, slices = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            if ((k + round) % 2 == 0) {
                double t0 = qvbench::ThreadCPUSeconds(), w0 = WallSeconds();
                if (!Reference(bands, height, rowBytes, decoded, level)) {
                    std::fprintf(stderr, "the reference failed\n");
                    return 1;
                }
                reference.push_back(qvbench::ThreadCPUSeconds() - t0);
                referenceWall.push_back(WallSeconds() - w0);
            } else {
                std::error_code ec;
                fs::remove_all(work + "/QVPGB", ec);
                SBuild b;
                if (!Build(inputHFS, workHFS, &b)) {
                    std::fprintf(stderr, "the build failed\n");
                    return 1;
                }
                build.push_back(b.wall);
                buildCPU.push_back(b.cpu);
                readable.push_back(b.readable);
                longest.push_back(b.longestSlice);
                starts.push_back(b.start);
                files = b.files;
                slices = b.slices;
            }
        }
    }

    // The disk cache.
    std::vector<double> scans, purges;
    int listed = 0;
    for (int round = 0; round < std::max(3, rounds / 2); ++round) {
        std::error_code ec;
        fs::remove_all(work, ec);
        fs::create_directories(work);
        MakeCacheFiles(work);
        CDiskGarbageCollector cache;
        double w0 = WallSeconds();
        if (!cache.SetWorkSpace(workHFS.c_str(), 0)) {
            std::fprintf(stderr, "the scan failed\n");
            return 1;
        }
        scans.push_back(WallSeconds() - w0);
        listed = int(cache.Files().size());
        w0 = WallSeconds();
        if (!cache.Purge()) {
            std::fprintf(stderr, "the purge failed\n");
            return 1;
        }
        purges.push_back(WallSeconds() - w0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);

    SStats r = Stats(reference), rw = Stats(referenceWall), b = Stats(build), bc = Stats(buildCPU);
    SStats rd = Stats(readable), l = Stats(longest), st = Stats(starts), sc = Stats(scans), pu = Stats(purges);
    std::printf("Page %d x %d, %zu bands of %d lines: %.1f MB raw, %.1f MB stored; %d rounds\n", kWidth, height,
                bands.size(), kBandRows, double(raw) / 1e6, double(storedBytes) / 1e6, rounds);
    std::printf("Decode and reduce by 8 alone (one thread): processor min %.1f ms, median %.1f ms; real min %.1f ms, "
                "median %.1f ms\n",
                r.min * 1e3, r.median * 1e3, rw.min * 1e3, rw.median * 1e3);
    std::printf("Mode-7 build with the extra ladders (%d level files, %d slices): real min %.1f ms, median %.1f ms; "
                "ratio to the reference's real time min %.2f, median %.2f (target <= 2)\n",
                files, slices, b.min * 1e3, b.median * 1e3, b.min / rw.min, b.median / rw.median);
    std::printf("  the build's processor time over all its threads: min %.1f ms, median %.1f ms (ratio %.2f, %.2f)\n",
                bc.min * 1e3, bc.median * 1e3, bc.min / r.min, bc.median / r.median);
    std::printf("Start (tree, %d files created): min %.1f ms, median %.1f ms\n", files, st.min * 1e3, st.median * 1e3);
    std::printf("Small level readable after: min %.1f ms, median %.1f ms (%.2f ticks)\n", rd.min * 1e3,
                rd.median * 1e3, rd.median / kTick);
    std::printf("Longest slice: min %.1f ms (%.2f ticks), median %.1f ms (%.2f ticks) (aim: 2 ticks)\n", l.min * 1e3,
                l.min / kTick, l.median * 1e3, l.median / kTick);
    std::printf("Disk cache, %d files: scan of a new workspace min %.1f ms, median %.1f ms; purge of all min %.1f ms, "
                "median %.1f ms (aim: under 1 s each)\n",
                listed, sc.min * 1e3, sc.median * 1e3, pu.min * 1e3, pu.median * 1e3);
    return 0;
}
