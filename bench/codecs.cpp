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
        auto spec = qvtest::MakeRasterSpec(qvtest::RasterKind::AMHalftone, kWidth, p.rows, 1);
        p.words.resize(p.wordsPerRow * size_t(p.rows));
        p.packed.resize(p.bytesPerRow * size_t(p.rows));
        for (int y = 0; y < p.rows; y += kBandRows) {
            const int n = std::min(kBandRows, p.rows - y);
            qvtest::GenerateRasterRows(spec, y, n, p.words.data() + size_t(y) * p.wordsPerRow, p.wordsPerRow);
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
    Rates()[name] = best;
}

size_t TotalSize(const std::vector<std::vector<uint8_t>>& v)
{
    size_t n = 0;
    for (auto& s : v)
        n += s.size();
    return n;
}

// ------------------------------------------------------------------ ours

bool EncodePGB(Page& p)
{
    std::vector<uint8_t> out(p.wordsPerRow * 4 * kBandRows * 2 + 64);
    p.pgb.resize(size_t(p.bands()));
    for (int b = 0; b < p.bands(); ++b) {
        int n = CompressPGBBand(p.band(b), kWidth, p.bandRows(b), out.data(), int(out.size()), true);
        if (n < 0)
            return false;
        p.pgb[size_t(b)].assign(out.begin(), out.begin() + n);
    }
    return true;
}

bool DecodePGB(Page& p, std::vector<uint32_t>& band)
{
    for (int b = 0; b < p.bands(); ++b) {
        const auto& s = p.pgb[size_t(b)];
        if (DecompressPGBBand(band.data(), kWidth, p.bandRows(b), s.data(), int(s.size()), true) < 0)
            return false;
    }
    return true;
}

bool EncodeRAS(Page& p)
{
    std::vector<uint8_t> out(p.wordsPerRow * 4 * kBandRows * 2 + 64);
    p.ras.resize(size_t(p.bands()));
    for (int b = 0; b < p.bands(); ++b) {
        int n = CompressRASBand(p.band(b), kWidth, p.bandRows(b), out.data(), int(out.size()), nullptr);
        if (n < 0)
            return false;
        p.ras[size_t(b)].assign(out.begin(), out.begin() + n);
    }
    return true;
}

bool DecodeRAS(Page& p, std::vector<uint32_t>& band)
{
    for (int b = 0; b < p.bands(); ++b) {
        const auto& s = p.ras[size_t(b)];
        if (!DecompressRASBand(band.data(), kWidth, p.bandRows(b), s.data(), int(s.size())))
            return false;
    }
    return true;
}

constexpr uint32_t kT6 = kCCITTTwoDimensional | kCCITTEOFB;

bool EncodeCCITT(Page& p)
{
    std::vector<uint8_t> out(p.wordsPerRow * 4 * kBandRows * 8 + 64);
    std::vector<uint8_t> work(size_t(CCITTEncodeWorkSize(kWidth, kBandRows, 32)));
    p.ccitt.resize(size_t(p.bands()));
    for (int b = 0; b < p.bands(); ++b) {
        int n = EncodeCCITTBand(p.band(b), kWidth, p.bandRows(b), 32, out.data(), int(out.size()), work.data(),
                                nullptr, kT6);
        if (n < 0)
            return false;
        p.ccitt[size_t(b)].assign(out.begin(), out.begin() + n);
    }
    return true;
}

bool DecodeCCITT(Page& p, std::vector<uint32_t>& band)
{
    static std::vector<uint8_t> work(size_t(CCITTEncodeWorkSize(kWidth, kBandRows, 32)));
    for (int b = 0; b < p.bands(); ++b) {
        const auto& s = p.ccitt[size_t(b)];
        if (!DecodeCCITTBand(band.data(), kWidth, p.bandRows(b), 32, s.data(), int(s.size()), work.data(), kCCITTEOFB))
            return false;
    }
    return true;
}

bool EncodeLZW(Page& p)
{
    std::vector<uint8_t> out(p.wordsPerRow * 4 * kBandRows * 2 + 64);
    p.lzw.resize(size_t(p.bands()));
    for (int b = 0; b < p.bands(); ++b) {
        int n = CompressLZW(reinterpret_cast<const uint8_t*>(p.band(b)), kWidth, p.bandRows(b), 32, out.data(),
                            int(out.size()), nullptr, nullptr, 0);
        if (n < 0)
            return false;
        p.lzw[size_t(b)].assign(out.begin(), out.begin() + n);
    }
    return true;
}

bool DecodeLZW(Page& p, std::vector<uint32_t>& band)
{
    for (int b = 0; b < p.bands(); ++b) {
        const auto& s = p.lzw[size_t(b)];
        if (!DecompressLZW(reinterpret_cast<uint8_t*>(band.data()), kWidth, p.bandRows(b), 32, s.data(),
                           int(s.size())))
            return false;
    }
    return true;
}

// ------------------------------------------------------------------ libtiff

bool TiffEncode(Page& p, qvtiff::MemoryFile& f, int compression)
{
    f.data.clear();
    f.data.reserve(p.packed.size());
    return qvtiff::WritePage(f, p.packed.data(), kWidth, p.rows, kBandRows, compression);
}

bool TiffDecode(qvtiff::MemoryFile& f, std::vector<uint8_t>& strip)
{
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
    Measure(s, "decode libtiff PackBits", [] { return TiffDecode(ThePage().packbits, StripBuffer()); });
}
void BM_Decode_libtiff_G4(benchmark::State& s)
{
    Measure(s, "decode libtiff G4", [] { return TiffDecode(ThePage().g4, StripBuffer()); });
}
void BM_Decode_libtiff_LZW(benchmark::State& s)
{
    Measure(s, "decode libtiff LZW", [] { return TiffDecode(ThePage().tiffLzw, StripBuffer()); });
}

// Encoders first: the decoders read what they wrote.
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

// Our decoders must give the page back: checked once after the run.
bool VerifyRoundTrips(Page& p)
{
    std::vector<uint32_t> band(p.wordsPerRow * kBandRows);
    std::vector<uint8_t> work(size_t(CCITTEncodeWorkSize(kWidth, kBandRows, 32)));
    const uint32_t mask = ~(0xFFFFFFFFu >> (kWidth % 32));
    for (int b = 0; b < p.bands(); ++b) {
        const size_t n = p.wordsPerRow * size_t(p.bandRows(b));
        const uint32_t* src = p.band(b);
        auto same = [&](bool masked) {
            for (size_t i = 0; i < n; ++i) {
                uint32_t m = masked && (i % p.wordsPerRow == p.wordsPerRow - 1) ? mask : 0xFFFFFFFFu;
                if ((band[i] & m) != (src[i] & m))
                    return false;
            }
            return true;
        };
        if (!p.pgb.empty() && (DecompressPGBBand(band.data(), kWidth, p.bandRows(b), p.pgb[size_t(b)].data(),
                                                 int(p.pgb[size_t(b)].size()), true) < 0 || !same(false)))
            return false;
        if (!p.ras.empty() && (!DecompressRASBand(band.data(), kWidth, p.bandRows(b), p.ras[size_t(b)].data(),
                                                  int(p.ras[size_t(b)].size())) || !same(false)))
            return false;
        if (!p.ccitt.empty() &&
            (!DecodeCCITTBand(band.data(), kWidth, p.bandRows(b), 32, p.ccitt[size_t(b)].data(),
                              int(p.ccitt[size_t(b)].size()), work.data(), kCCITTEOFB) || !same(true)))
            return false;
        if (!p.lzw.empty() && (!DecompressLZW(reinterpret_cast<uint8_t*>(band.data()), kWidth, p.bandRows(b), 32,
                                              p.lzw[size_t(b)].data(), int(p.lzw[size_t(b)].size())) ||
                               !same(false)))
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
