// Band codec throughput on a 2400 dpi A4 1-bit separation (19,843 x 28,063
// pixels) of an AM halftone at an irrational angle, coded band by band, next
// to libtiff's PackBits, CCITT G4 and LZW on the same page with one strip per
// band. Rates are MB/s of raw raster (best pass, thread processor time).
// QV_CODEC_BENCH_ROWS shortens the page.
#include "foundation/codecs/CCITTCodec.h"
#include "foundation/codecs/LZWCodec.h"
#include "foundation/codecs/PGBCodec.h"
#include "foundation/codecs/RASCodec.h"
#include "support/RasterFixtures.h"
#include "../tools/codec_tiff_memory.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 19843;
constexpr int kBandRows = 256;

struct Page {
    int rows = 28063;
    size_t wordsPerRow = qvtest::RasterWordsPerRow(kWidth);
    size_t bytesPerRow = qvtest::RasterBytesPerRow(kWidth);
    std::vector<uint32_t> words;  // native word rows
    std::vector<uint8_t> packed;  // MSB-first byte rows, for libtiff
    int bands() const { return (rows + kBandRows - 1) / kBandRows; }
    int bandRows(int b) const { return std::min(kBandRows, rows - b * kBandRows); }
    const uint32_t* band(int b) const { return words.data() + size_t(b) * kBandRows * wordsPerRow; }
    double rawMB() const { return double(bytesPerRow) * rows / 1e6; }

    std::vector<std::vector<uint8_t>> pgb, ras, ccitt, lzw;
    qvtiff::MemoryFile packbits, g4, tiffLzw;
};

Page& ThePage()
{
    static Page page = [] {
        Page p;
        if (const char* r = std::getenv("QV_CODEC_BENCH_ROWS"))
            p.rows = std::max(1, std::min(28063, std::atoi(r)));
        auto plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, kWidth, p.rows, 1);
        p.words.resize(p.wordsPerRow * size_t(p.rows));
        p.packed.resize(p.bytesPerRow * size_t(p.rows));
        for (int y = 0; y < p.rows; y += kBandRows) {
            const int n = std::min(kBandRows, p.rows - y);
            qvtest::GenerateRasterRows(plan, y, n, p.words.data() + size_t(y) * p.wordsPerRow, p.wordsPerRow);
            qvtest::RasterWordsToBytes(p.words.data() + size_t(y) * p.wordsPerRow, p.wordsPerRow,
                                       p.packed.data() + size_t(y) * p.bytesPerRow, p.bytesPerRow, kWidth, n);
        }
        return p;
    }();
    return page;
}

std::map<std::string, double>& Rates()
{
    static std::map<std::string, double> rates;
    return rates;
}

// Processor time of this thread: the machine may be shared, and both sides
// are measured the same way.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs `pass` (one whole page) per iteration and records the best rate.
void Measure(benchmark::State& state, const std::string& name, const std::function<bool()>& pass)
{
    Page& p = ThePage();
    double best = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        const bool ok = pass();
        const double s = ThreadSeconds() - t0;
        if (!ok) {
            std::string message = name;
            message.append(" failed");
            state.SkipWithError(message.c_str());
            return;
        }
        best = std::max(best, p.rawMB() / s);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytesPerRow) * p.rows);
    state.counters["MB/s"] = best;
    // Best over repetitions too (--benchmark_repetitions, with
    // --benchmark_enable_random_interleaving for a fair match on a busy machine).
    double& kept = Rates()[name];
    kept = std::max(kept, best);
}

size_t TotalSize(const std::vector<std::vector<uint8_t>>& v)
{
    size_t n = 0;
    for (auto& s : v)
        n += s.size();
    return n;
}

// ------------------------------------------------------------------ ours

// Codes every band with `code` (band, rows, out, capacity -> length or -1)
// and keeps the streams.
template <class Code>
bool EncodeBands(Page& p, std::vector<std::vector<uint8_t>>& streams, size_t capacity, Code code)
{
    std::vector<uint8_t> out(capacity);
    streams.resize(size_t(p.bands()));
    for (int b = 0; b < p.bands(); ++b) {
        const int n = code(p.band(b), p.bandRows(b), out.data(), int(out.size()));
        if (n < 0)
            return false;
        streams[size_t(b)].assign(out.begin(), out.begin() + n);
    }
    return true;
}

// Decodes every band with `decode` (stream, rows -> ok) into one band buffer.
template <class Decode>
bool DecodeBands(const Page& p, const std::vector<std::vector<uint8_t>>& streams, Decode decode)
{
    for (int b = 0; b < p.bands(); ++b)
        if (!decode(streams[size_t(b)], p.bandRows(b)))
            return false;
    return true;
}

size_t BandCapacity(const Page& p, size_t times) { return p.wordsPerRow * 4 * kBandRows * times + 64; }

constexpr uint32_t kT6 = kCCITTTwoDimensional | kCCITTEOFB;

std::vector<uint8_t>& CCITTWork()
{
    static std::vector<uint8_t> work(size_t(CCITTEncodeWorkSize(kWidth, kBandRows, 32)));
    return work;
}

bool EncodePGB(Page& p)
{
    return EncodeBands(p, p.pgb, BandCapacity(p, 2), [](const uint32_t* band, int rows, uint8_t* out, int cap) {
        return CompressPGBBand(band, kWidth, rows, out, cap, true);
    });
}

bool DecodePGB(Page& p, std::vector<uint32_t>& band)
{
    if (p.pgb.empty() && !EncodePGB(p))
        return false;
    return DecodeBands(p, p.pgb, [&](const std::vector<uint8_t>& s, int rows) {
        return DecompressPGBBand(band.data(), kWidth, rows, s.data(), int(s.size()), true) >= 0;
    });
}

bool EncodeRAS(Page& p)
{
    return EncodeBands(p, p.ras, BandCapacity(p, 2), [](const uint32_t* band, int rows, uint8_t* out, int cap) {
        return CompressRASBand(band, kWidth, rows, out, cap, nullptr);
    });
}

bool DecodeRAS(Page& p, std::vector<uint32_t>& band)
{
    if (p.ras.empty() && !EncodeRAS(p))
        return false;
    return DecodeBands(p, p.ras, [&](const std::vector<uint8_t>& s, int rows) {
        return DecompressRASBand(band.data(), kWidth, rows, s.data(), int(s.size()));
    });
}

bool EncodeCCITT(Page& p)
{
    return EncodeBands(p, p.ccitt, BandCapacity(p, 8), [](const uint32_t* band, int rows, uint8_t* out, int cap) {
        return EncodeCCITTBand(band, kWidth, rows, 32, out, cap, CCITTWork().data(), nullptr, kT6);
    });
}

bool DecodeCCITT(Page& p, std::vector<uint32_t>& band)
{
    if (p.ccitt.empty() && !EncodeCCITT(p))
        return false;
    return DecodeBands(p, p.ccitt, [&](const std::vector<uint8_t>& s, int rows) {
        return DecodeCCITTBand(band.data(), kWidth, rows, 32, s.data(), int(s.size()), CCITTWork().data(), kCCITTEOFB);
    });
}

bool EncodeLZW(Page& p)
{
    return EncodeBands(p, p.lzw, BandCapacity(p, 2), [](const uint32_t* band, int rows, uint8_t* out, int cap) {
        return CompressLZW(reinterpret_cast<const uint8_t*>(band), kWidth, rows, 32, out, cap, nullptr, nullptr, 0);
    });
}

bool DecodeLZW(Page& p, std::vector<uint32_t>& band)
{
    if (p.lzw.empty() && !EncodeLZW(p))
        return false;
    return DecodeBands(p, p.lzw, [&](const std::vector<uint8_t>& s, int rows) {
        return DecompressLZW(reinterpret_cast<uint8_t*>(band.data()), kWidth, rows, 32, s.data(), int(s.size()));
    });
}

// ------------------------------------------------------------------ libtiff

bool TiffEncode(Page& p, qvtiff::MemoryFile& f, int compression)
{
    f.data.clear();
    f.data.reserve(p.packed.size());
    return qvtiff::WritePage(f, p.packed.data(), kWidth, p.rows, kBandRows, compression);
}

bool TiffDecode(Page& p, qvtiff::MemoryFile& f, int compression, std::vector<uint8_t>& strip)
{
    if (f.data.empty() && !TiffEncode(p, f, compression))
        return false;
    TIFF* t = qvtiff::Open(f, "r");
    if (!t)
        return false;
    bool ok = true;
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t) && ok; ++s)
        ok = TIFFReadEncodedStrip(t, s, strip.data(), tmsize_t(strip.size())) >= 0;
    TIFFClose(t);
    return ok;
}

// ------------------------------------------------------------------ benchmarks

std::vector<uint32_t>& BandBuffer()
{
    static std::vector<uint32_t> band(ThePage().wordsPerRow * kBandRows);
    return band;
}
std::vector<uint8_t>& StripBuffer()
{
    static std::vector<uint8_t> strip(ThePage().bytesPerRow * kBandRows);
    return strip;
}

void BM_Encode_RowXOR(benchmark::State& s) { Measure(s, "encode row-XOR", [] { return EncodePGB(ThePage()); }); }
void BM_Encode_BitRun(benchmark::State& s) { Measure(s, "encode bit-run", [] { return EncodeRAS(ThePage()); }); }
void BM_Encode_CCITT_T6(benchmark::State& s) { Measure(s, "encode CCITT T.6", [] { return EncodeCCITT(ThePage()); }); }
void BM_Encode_LZW(benchmark::State& s) { Measure(s, "encode LZW", [] { return EncodeLZW(ThePage()); }); }
void BM_Encode_libtiff_PackBits(benchmark::State& s)
{
    Measure(s, "encode libtiff PackBits", [] { return TiffEncode(ThePage(), ThePage().packbits, COMPRESSION_PACKBITS); });
}
void BM_Encode_libtiff_G4(benchmark::State& s)
{
    Measure(s, "encode libtiff G4", [] { return TiffEncode(ThePage(), ThePage().g4, COMPRESSION_CCITTFAX4); });
}
void BM_Encode_libtiff_LZW(benchmark::State& s)
{
    Measure(s, "encode libtiff LZW", [] { return TiffEncode(ThePage(), ThePage().tiffLzw, COMPRESSION_LZW); });
}
void BM_Decode_RowXOR(benchmark::State& s) { Measure(s, "decode row-XOR", [] { return DecodePGB(ThePage(), BandBuffer()); }); }
void BM_Decode_BitRun(benchmark::State& s) { Measure(s, "decode bit-run", [] { return DecodeRAS(ThePage(), BandBuffer()); }); }
void BM_Decode_CCITT_T6(benchmark::State& s)
{
    Measure(s, "decode CCITT T.6", [] { return DecodeCCITT(ThePage(), BandBuffer()); });
}
void BM_Decode_LZW(benchmark::State& s) { Measure(s, "decode LZW", [] { return DecodeLZW(ThePage(), BandBuffer()); }); }
void BM_Decode_libtiff_PackBits(benchmark::State& s)
{
    Measure(s, "decode libtiff PackBits",
            [] { return TiffDecode(ThePage(), ThePage().packbits, COMPRESSION_PACKBITS, StripBuffer()); });
}
void BM_Decode_libtiff_G4(benchmark::State& s)
{
    Measure(s, "decode libtiff G4",
            [] { return TiffDecode(ThePage(), ThePage().g4, COMPRESSION_CCITTFAX4, StripBuffer()); });
}
void BM_Decode_libtiff_LZW(benchmark::State& s)
{
    Measure(s, "decode libtiff LZW",
            [] { return TiffDecode(ThePage(), ThePage().tiffLzw, COMPRESSION_LZW, StripBuffer()); });
}

// Encoders first: the decoders read what they wrote (and code the page
// themselves when run first).
BENCHMARK(BM_Encode_RowXOR)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_BitRun)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_CCITT_T6)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_LZW)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_libtiff_PackBits)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_libtiff_G4)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_libtiff_LZW)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_RowXOR)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_libtiff_PackBits)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_CCITT_T6)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_libtiff_G4)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_LZW)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_BitRun)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_libtiff_LZW)->Iterations(5)->Unit(benchmark::kMillisecond);

// Our decoders must give the page back: checked once after the run, band
// by band against the page (CCITT rows colour their pad bits, so those are
// left out of the comparison).
bool VerifyRoundTrips(Page& p)
{
    std::vector<uint32_t> band(p.wordsPerRow * kBandRows);
    const uint32_t mask = ~(0xFFFFFFFFu >> (kWidth % 32));
    auto same = [&](int b, bool masked) {
        const uint32_t* src = p.band(b);
        for (size_t i = 0; i < p.wordsPerRow * size_t(p.bandRows(b)); ++i) {
            const uint32_t m = masked && (i % p.wordsPerRow == p.wordsPerRow - 1) ? mask : 0xFFFFFFFFu;
            if ((band[i] & m) != (src[i] & m))
                return false;
        }
        return true;
    };
    struct Check {
        const std::vector<std::vector<uint8_t>>* streams;
        std::function<bool(const std::vector<uint8_t>&, int)> decode;
        bool masked;
    };
    const Check checks[] = {
        {&p.pgb, [&](const std::vector<uint8_t>& s, int rows) {
             return DecompressPGBBand(band.data(), kWidth, rows, s.data(), int(s.size()), true) >= 0;
         }, false},
        {&p.ras, [&](const std::vector<uint8_t>& s, int rows) {
             return DecompressRASBand(band.data(), kWidth, rows, s.data(), int(s.size()));
         }, false},
        {&p.ccitt, [&](const std::vector<uint8_t>& s, int rows) {
             return DecodeCCITTBand(band.data(), kWidth, rows, 32, s.data(), int(s.size()), CCITTWork().data(),
                                    kCCITTEOFB);
         }, true},
        {&p.lzw, [&](const std::vector<uint8_t>& s, int rows) {
             return DecompressLZW(reinterpret_cast<uint8_t*>(band.data()), kWidth, rows, 32, s.data(), int(s.size()));
         }, false},
    };
    for (const Check& c : checks) {
        if (c.streams->empty())
            continue;
        for (int b = 0; b < p.bands(); ++b)
            if (!c.decode((*c.streams)[size_t(b)], p.bandRows(b)) || !same(b, c.masked))
                return false;
    }
    return true;
}

void PrintSummary()
{
    Page& p = ThePage();
    auto& r = Rates();
    auto rate = [&](const char* k) { return r.count(k) ? r[k] : 0.0; };
    std::printf("\nPage %d x %d AM halftone, %d-row bands, raw %.1f MB\n", kWidth, p.rows, kBandRows, p.rawMB());
    std::printf("Compressed: row-XOR %.1f MB, bit-run %.1f MB, T.6 %.1f MB, LZW %.1f MB; libtiff PackBits %.1f MB, "
                "G4 %.1f MB, LZW %.1f MB\n",
                TotalSize(p.pgb) / 1e6, TotalSize(p.ras) / 1e6, TotalSize(p.ccitt) / 1e6, TotalSize(p.lzw) / 1e6,
                p.packbits.data.size() / 1e6, p.g4.data.size() / 1e6, p.tiffLzw.data.size() / 1e6);
    for (auto& [k, v] : r)
        std::printf("  %-26s %9.1f MB/s\n", k.c_str(), v);
    struct Ratio {
        const char* ours;
        const char* theirs;
        double target;
    };
    std::printf("Ratios (ours / libtiff; target):\n");
    for (const Ratio& q : {Ratio{"decode row-XOR", "decode libtiff PackBits", 1.0},
                           Ratio{"decode CCITT T.6", "decode libtiff G4", 1.0},
                           Ratio{"decode LZW", "decode libtiff LZW", 1 / 1.5},
                           Ratio{"decode bit-run", "decode libtiff LZW", 1 / 1.5},
                           Ratio{"encode row-XOR", "encode libtiff PackBits", 0},
                           Ratio{"encode CCITT T.6", "encode libtiff G4", 0},
                           Ratio{"encode LZW", "encode libtiff LZW", 1 / 1.5},
                           Ratio{"encode bit-run", "encode libtiff LZW", 1 / 1.5}}) {
        const double a = rate(q.ours), b = rate(q.theirs);
        if (a > 0 && b > 0)
            std::printf("  %-18s / %-24s %6.2f  %s\n", q.ours, q.theirs, a / b,
                        q.target == 0 ? "(no target)" : a / b >= q.target ? "(met)" : "(MISSED)");
    }
    std::printf("Round trips of our codecs: %s\n", VerifyRoundTrips(p) ? "identical" : "MISMATCH");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ThePage();
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary();
    benchmark::Shutdown();
    return 0;
}
