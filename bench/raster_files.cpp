// Reading a 2400 dpi A4 1-bit AM separation (19,843 x 28,063 pixels) in each
// of the LEN, PDI and RAS formats through its page buffer, next to the
// format's codec alone on the same bytes already in memory:
//  - LEN, 8-bit run codes, and the same codes in zlib streams: a new page
//    buffer each pass (header, line table) and GetBand of every line, next
//    to DecodeRunLengthLine (after inflating) of every line into one row;
//  - PDI: GetBand of every raw line, next to copying each line into a row;
//  - RAS (EWF), bands of 256 lines: GetBand of every band, next to
//    DecompressRASBand of each.
// Each page buffer is read with its band cache (as a view does) and without
// it (as down-sampling does), and the file is read alone as the readers
// read it (what they pay that the codec on bytes in memory does not). The
// ways alternate within each round so that a
// busy machine slows them alike; times are this thread's processor time
// (system time of its calls included); min and median over the rounds.
//
// Also the LEN writer's MD5: the raster's digest stream (inverted lines,
// whole bytes) through CMD5 as the writer forms it line by line, and
// through CMD5 in one piece, next to md5sum on a file of the same stream
// (wall time of the program, file in the page cache).
//
// QV_RASTER_BENCH_ROWS shortens the page, QV_RASTER_BENCH_ROUNDS sets the
// rounds (default 9), QV_RASTER_BENCH_DIR the folder of the files.
#include "foundation/MD5.h"
#include "foundation/codecs/RASCodec.h"
#include "foundation/codecs/RunLengthCodec.h"
#include "inputs/len/LENPageBuffer.h"
#include "inputs/pdi/PDIPageBuffer.h"
#include "inputs/ras/RASPageBuffer.h"
#include "platform/Volumes.h"
#include "raster/PageBufferWriter.h"
#include "support/LENBytes.h"
#include "support/PDIBytes.h"
#include "support/RASBytes.h"
#include "support/RasterFixtures.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 19843;
constexpr int kRASBand = 256;

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string gFolder;
int gHeight = 28063;
int const gWords = (kWidth + 31) / 32;

std::string Posix(std::string const& name) { return gFolder + "/" + name; }
std::string HFS(std::string const& name)
{
    std::string hfs;
    PlatformPOSIXToHFS(Posix(name), false, &hfs);
    return hfs;
}

std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The page, host-order words.
std::vector<uint32_t>& Rows()
{
    static std::vector<uint32_t> rows = [] {
        std::vector<uint32_t> r(size_t(gWords) * size_t(gHeight));
        auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kWidth, gHeight, 1);
        qvtest::GenerateRasterRows(plan, 0, gHeight, r.data(), size_t(gWords));
        return r;
    }();
    return rows;
}

// Writes the page through the writer of a small source file of the format,
// its size overridden to the page's.
bool WriteThrough(CPageBuffer& source, std::string const& name, int bandHeight)
{
    std::unique_ptr<CPageBufferWriter> writer(source.NewPageBufferWriter());
    writer->ImageWidth = kWidth;
    writer->ImageHeight = gHeight;
    if (!writer->Open(nullptr, HFS(name).c_str(), "Black", &source))
        return false;
    std::vector<uint32_t>& rows = Rows();
    bool ok = true;
    for (int y = 0, band = 0; ok && y < gHeight; y += bandHeight, ++band) {
        int lines = std::min(bandHeight, gHeight - y);
        std::vector<uint32_t> data(rows.begin() + ptrdiff_t(size_t(y) * gWords),
                                   rows.begin() + ptrdiff_t(size_t(y + lines) * gWords));
        ok = writer->WriteBand(band, data.data(), kWidth, lines, 1, 32);
    }
    return writer->Close(!ok) && ok;
}

template <class Page>
bool OpenSource(Page& page, std::string const& name, std::string const& bytes)
{
    WriteFile(Posix(name), bytes);
    return page.Open(nullptr, HFS(name).c_str(), 0x87, true, true);
}

// ---- The formats ----------------------------------------------------------------------------------------

struct SFormat {
    std::string name;
    std::string file;  // written through the format's writer
    std::string bytes; // the file, in memory
    std::function<CPageBuffer*()> make;
    std::function<bool(SFormat&)> plain; // the codec alone on bytes
    // Places of the stored bands, from a page buffer of the file.
    std::vector<int64_t> offsets;
    std::vector<int> sizes;
    int bandHeight = 1;
};

std::vector<int32_t> gWork;
std::vector<uint32_t> gRow;
std::vector<uint8_t> gCodes;
z_stream gInflate{};
bool gInflateReady = false;

bool PlainLEN(SFormat& f, bool zlib)
{
    auto const* data = reinterpret_cast<uint8_t const*>(f.bytes.data());
    for (int y = 0; y < gHeight; ++y) {
        int n = f.sizes[size_t(y)];
        if (n == 0) {
            std::memset(gRow.data(), 0, size_t(gWords) * 4);
            continue;
        }
        uint8_t const* codes = data + f.offsets[size_t(y)];
        if (zlib) {
            if (!gInflateReady) {
                inflateInit(&gInflate);
                gInflateReady = true;
            }
            inflateReset(&gInflate);
            gInflate.next_in = const_cast<Bytef*>(codes);
            gInflate.avail_in = uInt(n);
            gInflate.next_out = gCodes.data();
            gInflate.avail_out = uInt(gCodes.size());
            if (inflate(&gInflate, Z_FINISH) != Z_STREAM_END)
                return false;
            codes = gCodes.data();
            n = int(gCodes.size() - gInflate.avail_out);
        }
        if (!DecodeRunLengthLine(gRow.data(), kWidth, 1, 32, codes, n, gWork.data(), kRunLengthByteForm))
            return false;
    }
    return true;
}

bool PlainPDI(SFormat& f)
{
    int const length = (kWidth + 7) / 8;
    auto const* data = reinterpret_cast<uint8_t const*>(f.bytes.data());
    auto* row = reinterpret_cast<uint8_t*>(gRow.data());
    for (int y = 0; y < gHeight; ++y) {
        std::memcpy(row, data + 2048 + int64_t(y) * length, size_t(length));
        std::memset(row + length, 0, size_t(gWords) * 4 - size_t(length));
    }
    return true;
}

std::vector<uint32_t> gBand;

bool PlainRAS(SFormat& f)
{
    auto const* data = reinterpret_cast<uint8_t const*>(f.bytes.data());
    int const bands = (gHeight + kRASBand - 1) / kRASBand;
    for (int b = 0; b < bands; ++b) {
        int lines = std::min(kRASBand, gHeight - b * kRASBand);
        if (!DecompressRASBand(gBand.data(), gWords * 32, lines, data + f.offsets[size_t(b)] + 1,
                               f.sizes[size_t(b)] - 1))
            return false;
    }
    return true;
}

bool MakeFormats(std::vector<SFormat>& formats)
{
    gWork.resize(size_t(gWords) * 32 + 8);
    gRow.resize(size_t(gWords) + 8);
    gCodes.resize(size_t(kWidth) * 8 + 8192);
    gBand.resize(size_t(gWords) * kRASBand + 64);
    auto rowsOf = [](int width, int height) { return std::vector<uint32_t>(size_t((width + 31) / 32) * size_t(height), 0u); };
    for (uint32_t compression : {2u, 66u}) {
        qvtest::SLENFixture f;
        f.width = 64;
        f.rows = rowsOf(64, 1);
        f.compression = compression;
        f.chain = {qvtest::LENMD5Block()};
        CLENPageBuffer source;
        std::string name = compression == 2 ? "page.len" : "page-zlib.len";
        if (!OpenSource(source, "source-" + name, qvtest::BuildLENFile(f)) || !WriteThrough(source, name, 1))
            return false;
        SFormat format;
        format.name = compression == 2 ? "LEN 8-bit codes" : "LEN 8-bit codes, zlib";
        format.file = name;
        format.make = [] { return new CLENPageBuffer; };
        bool zlib = compression == 66;
        format.plain = [zlib](SFormat& s) { return PlainLEN(s, zlib); };
        formats.push_back(format);
    }
    {
        qvtest::SPDIFixture f;
        f.width = 64;
        f.rows = rowsOf(64, 1);
        CPDIPageBuffer source;
        if (!OpenSource(source, "source.cyn", qvtest::BuildPDIFile(f)) || !WriteThrough(source, "page.cyn", 1))
            return false;
        SFormat format;
        format.name = "PDI raw lines";
        format.file = "page.cyn";
        format.make = [] { return new CPDIPageBuffer; };
        format.plain = PlainPDI;
        formats.push_back(format);
    }
    {
        qvtest::SRASFixture f;
        f.width = 64;
        f.height = 1;
        f.bandHeight = kRASBand;
        f.planes = {rowsOf(64, 1)};
        CRASPageBuffer source;
        if (!OpenSource(source, "source.ras", qvtest::BuildRASFile(f)) || !WriteThrough(source, "page.ras", kRASBand))
            return false;
        SFormat format;
        format.name = "RAS bit-run bands";
        format.file = "page.ras";
        format.make = [] { return new CRASPageBuffer; };
        format.plain = PlainRAS;
        format.bandHeight = kRASBand;
        formats.push_back(format);
    }
    // Where the bands are, from the page buffers themselves.
    for (SFormat& f : formats) {
        f.bytes = ReadFile(Posix(f.file));
        std::unique_ptr<CPageBuffer> page(f.make());
        if (!page->Open(nullptr, HFS(f.file).c_str(), kModeView, true, true))
            return false;
        int bands = page->BandCount();
        for (int b = 0; b < bands; ++b) {
            int64_t at = -1;
            if (auto* len = dynamic_cast<CLENPageBuffer*>(page.get()))
                at = len->LineOffset(b);
            int size = page->BandSize(b);
            if (auto* ras = dynamic_cast<CRASPageBuffer*>(page.get())) {
                at = ras->StoredOffset(b);
                size = int(ras->StoredSize(b)); // empty bands too: their repeat bytes
            }
            f.offsets.push_back(at);
            f.sizes.push_back(size);
        }
    }
    return true;
}

// ---- Rounds -----------------------------------------------------------------------------------------------

std::map<std::string, std::vector<double>> gTimes;

struct SStats {
    double min = 0, median = 0;
};

SStats Stats(std::string const& key)
{
    std::vector<double> v = gTimes[key];
    SStats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

bool ReadThrough(SFormat& f, int mode)
{
    std::unique_ptr<CPageBuffer> page(f.make());
    if (!page->Open(nullptr, HFS(f.file).c_str(), mode, true, true))
        return false;
    int bands = page->BandCount();
    for (int b = 0; b < bands; ++b)
        if (!page->GetBand(b, 0))
            return false;
    return true;
}

// The file's bytes alone, read as the page buffers read them (256 KiB at a
// time): what a reader pays that the codec on bytes in memory does not.
bool ReadFileOnly(SFormat& f)
{
    int fd = ::open(Posix(f.file).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    static std::vector<uint8_t> buffer(262144);
    off_t at = 0;
    ssize_t got = 0;
    while ((got = ::pread(fd, buffer.data(), buffer.size(), at)) > 0)
        at += got;
    ::close(fd);
    return got == 0;
}

bool Round(std::vector<SFormat>& formats, int round)
{
    for (SFormat& f : formats) {
        static char const* const kWays[4] = {"codec", "page", "page-nocache", "file"};
        for (int k = 0; k < 4; ++k) {
            int way = (k + round) % 4;
            double t0 = ThreadSeconds();
            bool ok = way == 0   ? f.plain(f)
                      : way == 3 ? ReadFileOnly(f)
                                 : ReadThrough(f, way == 1 ? kModeView : kModeDownSample);
            double s = ThreadSeconds() - t0;
            if (!ok) {
                std::fprintf(stderr, "%s: %s failed\n", f.name.c_str(), kWays[way]);
                return false;
            }
            gTimes[f.name + "/" + kWays[way]].push_back(s);
        }
    }
    return true;
}

// ---- MD5 --------------------------------------------------------------------------------------------------

std::string gStream;

bool MD5Round()
{
    std::vector<uint32_t>& rows = Rows();
    int const lineBytes = (kWidth + 7) / 8;
    if (gStream.empty()) {
        gStream.assign(size_t(lineBytes) * size_t(gHeight), '\0');
        for (int y = 0; y < gHeight; ++y)
            LENDigestLine(rows.data() + size_t(y) * gWords, kWidth,
                          reinterpret_cast<uint8_t*>(&gStream[size_t(y) * lineBytes]));
        WriteFile(Posix("stream"), gStream);
    }
    std::vector<uint8_t> line(size_t(lineBytes) + 8);
    double t0 = ThreadSeconds();
    CMD5 md5;
    for (int y = 0; y < gHeight; ++y) {
        LENDigestLine(rows.data() + size_t(y) * gWords, kWidth, line.data());
        md5.Update(line.data(), size_t(lineBytes));
    }
    md5.Final();
    gTimes["md5/lines"].push_back(ThreadSeconds() - t0);
    t0 = ThreadSeconds();
    CMD5 whole;
    whole.Update(gStream.data(), gStream.size());
    whole.Final();
    gTimes["md5/whole"].push_back(ThreadSeconds() - t0);
    if (std::strcmp(md5.HexDigest(), whole.HexDigest()) != 0)
        return false;
    // md5sum: wall time of the program (its reads from the page cache).
    auto w0 = std::chrono::steady_clock::now();
    std::string command = "md5sum '" + Posix("stream") + "' > '" + Posix("md5sum.out") + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    gTimes["md5/md5sum"].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
    return ReadFile(Posix("md5sum.out")).substr(0, 32) == whole.HexDigest();
}

void PrintMD5()
{
    double mb = double(gStream.size()) / 1e6;
    SStats lines = Stats("md5/lines"), whole = Stats("md5/whole"), sum = Stats("md5/md5sum");
    std::printf("\nMD5 of the digest stream, %.1f MB (md5sum gives the same digest):\n", mb);
    std::printf("  writer (invert + CMD5 line by line): min %.1f ms (%.0f MB/s), median %.1f ms\n", lines.min * 1e3,
                mb / lines.min, lines.median * 1e3);
    std::printf("  CMD5 on the whole stream:            min %.1f ms (%.0f MB/s), median %.1f ms\n", whole.min * 1e3,
                mb / whole.min, whole.median * 1e3);
    std::printf("  md5sum (process, wall):              min %.1f ms (%.0f MB/s), median %.1f ms\n", sum.min * 1e3,
                mb / sum.min, sum.median * 1e3);
    std::printf("  ratios to md5sum, min: writer %.2f, CMD5 %.2f\n", lines.min / sum.min, whole.min / sum.min);
}

std::vector<SFormat> gFormats;

void BM_Read(benchmark::State& state)
{
    int round = 0;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        if (!Round(gFormats, round++)) {
            state.SkipWithError("reading failed");
            return;
        }
        state.SetIterationTime(ThreadSeconds() - t0);
    }
}

void BM_MD5(benchmark::State& state)
{
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        if (!MD5Round()) {
            state.SkipWithError("digests differ");
            return;
        }
        state.SetIterationTime(ThreadSeconds() - t0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // As in the other page benchmarks: band blocks from the heap without a
    // mapping of their own each (QV_RASTER_BENCH_DEFAULT_MALLOC=1: the C library's default).
    if (std::getenv("QV_RASTER_BENCH_DEFAULT_MALLOC") == nullptr) {
        mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    }
    if (char const* r = std::getenv("QV_RASTER_BENCH_ROWS"))
        gHeight = std::max(1, std::min(28063, std::atoi(r)));
    int rounds = 9;
    if (char const* r = std::getenv("QV_RASTER_BENCH_ROUNDS"))
        rounds = std::max(1, std::atoi(r));
    char const* base = std::getenv("QV_RASTER_BENCH_DIR");
    std::string tmpl =
        (base != nullptr ? std::string(base) : std::filesystem::temp_directory_path().string()) + "/qvraster-XXXXXX";
    if (char* made = mkdtemp(tmpl.data()))
        gFolder = made;
    if (gFolder.empty()) {
        std::fprintf(stderr, "no folder for the files\n");
        return 1;
    }
    if (!MakeFormats(gFormats)) {
        std::fprintf(stderr, "writing the files failed\n");
        return 1;
    }
    benchmark::RegisterBenchmark("Read", BM_Read)->UseManualTime()->Iterations(rounds)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MD5", BM_MD5)
        ->UseManualTime()
        ->Iterations(std::max(3, rounds / 2))
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    double const raw = double(gWords) * 4 * gHeight / 1e6;
    std::printf("\nPage %d x %d (2400 dpi A4, AM screen), %.1f MB raw; %zu rounds, min / median\n", kWidth, gHeight,
                raw, gTimes[gFormats[0].name + "/codec"].size());
    for (SFormat& f : gFormats) {
        SStats codec = Stats(f.name + "/codec"), page = Stats(f.name + "/page"), nocache = Stats(f.name + "/page-nocache");
        std::printf("\n%s: file %.1f MB, %zu bands\n", f.name.c_str(), double(f.bytes.size()) / 1e6, f.sizes.size());
        std::printf("  codec on bytes in memory:      %8.1f / %8.1f ms\n", codec.min * 1e3, codec.median * 1e3);
        std::printf("  page buffer, band cache:       %8.1f / %8.1f ms   ratio %.2f / %.2f\n", page.min * 1e3,
                    page.median * 1e3, page.min / codec.min, page.median / codec.median);
        std::printf("  page buffer, no cache (39):    %8.1f / %8.1f ms   ratio %.2f / %.2f\n", nocache.min * 1e3,
                    nocache.median * 1e3, nocache.min / codec.min, nocache.median / codec.median);
        SStats file = Stats(f.name + "/file");
        std::printf("  reading the file alone:        %8.1f / %8.1f ms   (page, no cache) / (codec + file): %.2f / %.2f\n",
                    file.min * 1e3, file.median * 1e3, nocache.min / (codec.min + file.min),
                    nocache.median / (codec.median + file.median));
    }
    if (!gTimes["md5/whole"].empty())
        PrintMD5();
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
    benchmark::Shutdown();
    return 0;
}
