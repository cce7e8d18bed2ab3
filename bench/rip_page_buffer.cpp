// Reading a RIP page buffer: a 2400 dpi A4 1-bit AM separation (19,843 x
// 28,063 pixels, bands of 256 lines, compression 7), made by the test
// generator and written to a file.
//  - "page": a new CRIPPageBuffer opens the file (header, tables, lock) and
//    delivers every band (GetBand), as a view does (band cache on);
//  - "page-downsample": the same in the down-sampling mode (no band cache);
//  - "codec": DecompressPGBBand over the same stored band bytes, already in
//    memory, into one buffer (raw bands copied).
// The three run in turn in every round, so that a busy machine slows them
// alike; the figures are this thread's processor time (system time of its
// calls included), min and median over the rounds, and the ratios to the
// codec. Then the time to open a page whose header is 30 KB (header, keys and
// tables), min and median.
// QV_RIP_BENCH_ROWS shortens the page; QV_RIP_BENCH_ROUNDS sets the rounds
// (default 15); QV_RIP_BENCH_DIR the folder of the files (default: the
// system's temporary folder).
#include "foundation/codecs/PGBCodec.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "platform/Volumes.h"
#include "support/PGBBytes.h"

#include "BenchTiming.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvbench::SStats;
using qvbench::Stats;

constexpr int kWidth = 19843;
constexpr int kBandRows = 256;

// This thread's processor time in seconds.

struct SBand {
    std::vector<uint8_t> stored;
    bool compressed = false;
    int lines = 0;
};

std::string Temporary(std::string const& name)
{
    char const* base = std::getenv("QV_RIP_BENCH_DIR");
    return (base != nullptr ? std::string(base) : std::filesystem::temp_directory_path().string()) + "/" + name;
}

bool WriteFile(std::string const& posix, std::string const& bytes)
{
    FILE* f = std::fopen(posix.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool ReadPage(std::string const& hfs, int mode, int bands)
{
    auto page = std::make_unique<CRIPPageBuffer>();
    if (!page->Open(nullptr, hfs.c_str(), mode, true, true))
        return false;
    for (int b = 0; b < bands; ++b)
        if (!page->GetBand(b, 0))
            return false;
    return true;
}

} // namespace

int main()
{
    // Band blocks come from the heap; with the C library's default thresholds
    // each is a mapping of its own whose pages fault on first touch (see the
    // band access benchmark).
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);

    int height = 28063;
    if (char const* r = std::getenv("QV_RIP_BENCH_ROWS"))
        height = std::max(1, std::min(height, std::atoi(r)));
    int rounds = 15;
    if (char const* r = std::getenv("QV_RIP_BENCH_ROUNDS"))
        rounds = std::max(1, std::atoi(r));

    qvtest::SPGBPageLayout layout;
    layout.width = kWidth;
    layout.height = height;
    layout.bandHeight = kBandRows;
    layout.kind = qvtest::RasterKind::AMHalftone;
    layout.blankLine = 32;
    std::string const posix = Temporary("qv-rip-bench.PGB");
    std::string hfs;
    std::vector<SBand> bands;
    size_t raw = 0, storedBytes = 0;
    int rowBytes = 0;
    {
        qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
        keys.Set("/XResolution", "2400").Set("/YResolution", "2400");
        qvtest::SPGBPage page = qvtest::BuildPGBPage(layout, keys);
        rowBytes = page.rowBytes;
        if (!WriteFile(posix, page.bytes) || !PlatformPOSIXToHFS(posix, false, &hfs)) {
            std::fprintf(stderr, "cannot write %s\n", posix.c_str());
            return 1;
        }
        // The stored bands as the file holds them, from a reader's tables.
        CRIPPageBuffer reader;
        if (!reader.Open(nullptr, hfs.c_str(), kModeView, true, true)) {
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
            band.stored.assign(
                page.bytes.begin() + long(reader.BandOffset(b)), page.bytes.begin() + long(reader.BandOffset(b) + n));
            storedBytes += n;
            bands.push_back(std::move(band));
        }
    }
    int const count = int(bands.size());
    std::vector<uint32_t> decoded(size_t(rowBytes) * kBandRows / 4 + 64);

    std::vector<double> codec, view, downSample;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            int way = (k + round) % 3;
            double t0 = qvbench::ThreadCPUSeconds();
            bool ok = true;
            if (way == 0) {
                for (SBand const& b : bands) {
                    if (b.stored.empty())
                        continue;
                    if (b.compressed)
                        ok = ok
                            && DecompressPGBBand(
                                   decoded.data(), rowBytes * 8, b.lines, b.stored.data(), int(b.stored.size()), false)
                                > 0;
                    else
                        std::memcpy(decoded.data(), b.stored.data(), b.stored.size());
                }
            } else {
                ok = ReadPage(hfs, way == 1 ? kModeView : kModeDownSample, count);
            }
            double s = qvbench::ThreadCPUSeconds() - t0;
            if (!ok) {
                std::fprintf(stderr, "reading failed\n");
                return 1;
            }
            (way == 0 ? codec : way == 1 ? view : downSample).push_back(s);
        }
    }

    // The open of a page whose header is 30 KB.
    qvtest::SPGBPageLayout small;
    small.headerBytes = 30 * 1024;
    std::string const headerPosix = Temporary("qv-rip-bench-header.PGB");
    std::string headerHFS;
    if (!WriteFile(headerPosix, qvtest::BuildPGBPage(small).bytes)
        || !PlatformPOSIXToHFS(headerPosix, false, &headerHFS)) {
        std::fprintf(stderr, "cannot write %s\n", headerPosix.c_str());
        return 1;
    }
    std::vector<double> opens;
    for (int i = 0; i < 200; ++i) {
        CRIPPageBuffer page;
        double t0 = qvbench::ThreadCPUSeconds();
        bool ok = page.Open(nullptr, headerHFS.c_str(), kModeView, true, true);
        opens.push_back(qvbench::ThreadCPUSeconds() - t0);
        if (!ok) {
            std::fprintf(stderr, "the 30 KB header does not open\n");
            return 1;
        }
    }
    std::error_code ec;
    std::filesystem::remove(posix, ec);
    std::filesystem::remove(headerPosix, ec);

    SStats c = Stats(codec), v = Stats(view), d = Stats(downSample), o = Stats(opens);
    auto rate = [&](double s) { return s > 0 ? double(raw) / s / 1e6 : 0.0; };
    std::printf("Page %d x %d, %d bands of %d lines: %.1f MB raw, %.1f MB stored; %d rounds\n", kWidth, height, count,
        kBandRows, double(raw) / 1e6, double(storedBytes) / 1e6, rounds);
    std::printf("DecompressPGBBand over the bands in memory: min %.2f ms (%.0f MB/s), median %.2f ms\n", c.min * 1e3,
        rate(c.min), c.median * 1e3);
    std::printf("CRIPPageBuffer, open and every band (band cache): min %.2f ms (%.0f MB/s), median %.2f ms; "
                "ratio min %.3f, median %.3f (target <= 1.2)\n",
        v.min * 1e3, rate(v.min), v.median * 1e3, v.min / c.min, v.median / c.median);
    std::printf("CRIPPageBuffer, down-sampling mode (no band cache): min %.2f ms, median %.2f ms; ratio min %.3f, "
                "median %.3f\n",
        d.min * 1e3, d.median * 1e3, d.min / c.min, d.median / c.median);
    std::printf("Open of a page with a 30 KB header (header, keys, tables): min %.1f us, median %.1f us\n", o.min * 1e6,
        o.median * 1e6);
    return 0;
}
