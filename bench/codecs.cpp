// Band codec throughput on 2400 dpi A4 1-bit pages (19,843 x 28,063 pixels):
// the synthetic AM halftone and the Ghostscript renderings of bench/pages/
// (see BenchPages.h), coded band by band (256 rows), next to libtiff's
// PackBits, CCITT G4 and LZW on the same rows with one strip per band.
// Rates are MB/s of raw raster, from the processor time of each pass; every
// benchmark is repeated and interleaved, and the summary gives the median and
// the best repetition of each side with their ratios.
// QV_CODEC_BENCH_ROWS shortens the pages.
#include "BenchPages.h"
#include "foundation/codecs/CCITTCodec.h"
#include "foundation/codecs/LZWCodec.h"
#include "foundation/codecs/PGBCodec.h"
#include "foundation/codecs/RASCodec.h"
#include "../tools/codec_tiff_memory.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each of our streams and each libtiff strip holds this many rows, so both sides restart their
// coder state equally often and their sizes and rates compare like with like.
constexpr int kBandRows = 256;
// Flags for the encoder alone; DecodeT6 and the Ghostscript check pass only kCCITTEOFB.
constexpr uint32_t kT6 = kCCITTTwoDimensional | kCCITTEOFB;

// One test page in both layouts, 32-bit words for our codecs and packed bytes for libtiff, with
// the streams that Prepare makes from them. The decode benchmarks, the size line and the
// round-trip check all read these kept streams.
struct Page {
    qvbench::BitPage bits;
    // Zero until Prepare sets it. It counts the bytes of a packed row, not of the word row, and
    // every rate is based on it.
    size_t bytesPerRow = 0;
    std::vector<uint8_t> packed; // MSB-first byte rows, for libtiff
    int width() const { return bits.width; }
    int rows() const { return bits.height; }
    // Rounds up, so a short last band counts: 28,063 rows give 110 bands, the last with 28,063 -
    // 109 * 256 = 159 rows.
    int bands() const { return (rows() + kBandRows - 1) / kBandRows; }
    int bandRows(int b) const { return std::min(kBandRows, rows() - b * kBandRows); }
    // Points into the page's own raster; b must be below bands(), and just bandRows(b) rows may be
    // read from there.
    const uint32_t* band(int b) const { return bits.row(b * kBandRows); }
    double rawMB() const { return double(bytesPerRow) * rows() / 1e6; }

    std::vector<std::vector<uint8_t>> pgb, ras, ccitt, lzw; // our streams, one per band
    // Whole TIFF files held in memory, so their sizes include the TIFF header and directory as
    // well as the strips.
    qvtiff::MemoryFile packbits, g4, tiffLzw;
};

// The pages are held by pointer because the registered benchmarks keep a raw Page*; growing the
// outer vector moves the pointers but leaves the pages where they are.
std::vector<std::unique_ptr<Page>>& Pages()
{
    static std::vector<std::unique_ptr<Page>> pages;
    return pages;
}

// Room for a full band of words, `times` over, plus 64 bytes. At 621 words a row and times = 2
// this is 621 * 4 * 256 * 2 + 64 = 1,271,872 bytes. A short last band gets the same room.
size_t BandCapacity(const Page& p, size_t times) { return p.bits.wordsPerRow * 4 * kBandRows * times + 64; }

// One scratch buffer shared by the T.6 encoder and decoder. It grows to the widest page seen and
// never shrinks, so later passes spend no time allocating it. Nothing in it may be relied on from
// one call to the next, and two threads must not use it at once.
std::vector<uint8_t>& CCITTWork(int width)
{
    static std::vector<uint8_t> work;
    const size_t need = size_t(CCITTEncodeWorkSize(width, kBandRows, 32));
    if (work.size() < need)
        work.resize(need);
    return work;
}

// ------------------------------------------------------------------ ours

// Codes every band with `code` (band, rows, out, capacity -> length or -1).
template <class Code>
bool EncodeBands(const Page& p, std::vector<std::vector<uint8_t>>& streams, size_t capacity, Code code)
{
    // Kept between passes so that the timed encoders do not allocate and clear a large buffer each
    // time. Bytes beyond the length just returned are left over from earlier bands.
    static std::vector<uint8_t> out;
    out.resize(capacity);
    streams.resize(size_t(p.bands()));
    for (int b = 0; b < p.bands(); ++b) {
        const int n = code(p.band(b), p.bandRows(b), out.data(), int(out.size()));
        // Only a negative length is a failure. Zero is a valid result, stored as an empty stream.
        if (n < 0)
            return false;
        // Copies exactly n bytes, because the decoders take the stream's size() as its length.
        // This copy is part of the measured encode time.
        streams[size_t(b)].assign(out.begin(), out.begin() + n);
    }
    return true;
}

bool EncodePGB(const Page& p, std::vector<std::vector<uint8_t>>& s)
{
    const int w = p.width();
    return EncodeBands(p, s, BandCapacity(p, 2), [w](const uint32_t* band, int rows, uint8_t* out, int cap) {
        // The closing true must agree with the one DecodeRowXOR passes to the decompressor.
        return CompressPGBBand(band, w, rows, out, cap, true);
    });
}

bool EncodeRAS(const Page& p, std::vector<std::vector<uint8_t>>& s)
{
    const int w = p.width();
    return EncodeBands(p, s, BandCapacity(p, 2), [w](const uint32_t* band, int rows, uint8_t* out, int cap) {
        return CompressRASBand(band, w, rows, out, cap, nullptr);
    });
}

bool EncodeCCITT(const Page& p, std::vector<std::vector<uint8_t>>& s)
{
    const int w = p.width();
    // Fax coding can make a fine halftone much larger than its raster, hence 8 times the band
    // instead of 2. In horizontal mode a white and a black run of one pixel each take 3 + 6 + 3 =
    // 12 bits for 2 pixels, six times the raw size.
    return EncodeBands(p, s, BandCapacity(p, 8), [w](const uint32_t* band, int rows, uint8_t* out, int cap) {
        return EncodeCCITTBand(band, w, rows, 32, out, cap, CCITTWork(w).data(), nullptr, kT6);
    });
}

bool EncodeLZW(const Page& p, std::vector<std::vector<uint8_t>>& s)
{
    const int w = p.width();
    return EncodeBands(p, s, BandCapacity(p, 2), [w](const uint32_t* band, int rows, uint8_t* out, int cap) {
        // The words are read as bytes in memory order. DecodeLZW writes through the same cast, so
        // the round trip yields the same words whatever the machine's byte order.
        return CompressLZW(reinterpret_cast<const uint8_t*>(band), w, rows, 32, out, cap, nullptr, nullptr, 0);
    });
}

// Decoders of one band into `band`: true when the band decoded.
using BandDecoder = std::function<bool(const Page&, const std::vector<uint8_t>&, int rows, uint32_t* band)>;

// Like the three makers after it, this returns the decoder as a BandDecoder, so that DecodeAll and
// the table in RoundTrips can treat the codecs alike.
BandDecoder DecodeRowXOR()
{
    return [](const Page& p, const std::vector<uint8_t>& s, int rows, uint32_t* band) {
        // The encoder codes a blank band as nothing: its reader clears the band.
        if (s.empty()) {
            // The callers reuse one buffer for all bands, so without this the previous band's
            // pixels would stand in for the blank ones.
            std::memset(band, 0, p.bits.wordsPerRow * 4 * size_t(rows));
            return true;
        }
        return DecompressPGBBand(band, p.width(), rows, s.data(), int(s.size()), true) > 0;
    };
}
BandDecoder DecodeBitRun()
{
    return [](const Page& p, const std::vector<uint8_t>& s, int rows, uint32_t* band) {
        return DecompressRASBand(band, p.width(), rows, s.data(), int(s.size()));
    };
}
BandDecoder DecodeT6()
{
    return [](const Page& p, const std::vector<uint8_t>& s, int rows, uint32_t* band) {
        // The work buffer is the one the encoder uses; that holds because encoding and decoding
        // never overlap here.
        return DecodeCCITTBand(band, p.width(), rows, 32, s.data(), int(s.size()), CCITTWork(p.width()).data(),
                               kCCITTEOFB);
    };
}
BandDecoder DecodeLZW()
{
    return [](const Page& p, const std::vector<uint8_t>& s, int rows, uint32_t* band) {
        return DecompressLZW(reinterpret_cast<uint8_t*>(band), p.width(), rows, 32, s.data(), int(s.size()));
    };
}

// Every band is decoded over the last one in a single buffer, so a pass measures decoding without
// filling a whole page of memory. The pixels are not looked at here; RoundTrips compares them
// outside the timed passes.
bool DecodeAll(const Page& p, const std::vector<std::vector<uint8_t>>& streams, const BandDecoder& decode)
{
    static std::vector<uint32_t> band;
    band.resize(p.bits.wordsPerRow * kBandRows);
    for (int b = 0; b < p.bands(); ++b)
        if (!decode(p, streams[size_t(b)], p.bandRows(b), band.data()))
            return false;
    return true;
}

// ------------------------------------------------------------------ libtiff

bool TiffEncode(const Page& p, qvtiff::MemoryFile& f, int compression)
{
    // Emptied first so that a file used before is not appended to. The reserve then spares the
    // vector from growing while the output stays within the raw page size.
    f.data.clear();
    f.data.reserve(p.packed.size());
    return qvtiff::WritePage(f, p.packed.data(), p.width(), p.rows(), kBandRows, compression);
}

// Opens the file anew in each pass, so reading the directory counts in libtiff's time. The file is
// taken by non-const reference because qvtiff::Open is handed it directly.
bool TiffDecode(const Page& p, qvtiff::MemoryFile& f)
{
    static std::vector<uint8_t> strip;
    strip.resize(p.bytesPerRow * kBandRows);
    TIFF* t = qvtiff::Open(f, "r");
    if (!t)
        return false;
    bool ok = true;
    // One strip buffer serves all strips, the last of which may fill only part of it. A negative
    // count means failure and ends the loop, and the file is still closed below.
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t) && ok; ++s)
        ok = TIFFReadEncodedStrip(t, s, strip.data(), tmsize_t(strip.size())) >= 0;
    TIFFClose(t);
    return ok;
}

// ------------------------------------------------------------------ set-up

bool Prepare(Page& p)
{
    // The packed rows must exist before the TiffEncode calls, which read them; the first codec to
    // fail stops the chain and makes the page unusable.
    p.bytesPerRow = qvtest::RasterBytesPerRow(p.width());
    p.packed.resize(p.bytesPerRow * size_t(p.rows()));
    qvtest::RasterWordsToBytes(p.bits.words.data(), p.bits.wordsPerRow, p.packed.data(), p.bytesPerRow, p.width(),
                               p.rows());
    return EncodePGB(p, p.pgb) && EncodeRAS(p, p.ras) && EncodeCCITT(p, p.ccitt) && EncodeLZW(p, p.lzw) &&
           TiffEncode(p, p.packbits, COMPRESSION_PACKBITS) && TiffEncode(p, p.g4, COMPRESSION_CCITTFAX4) &&
           TiffEncode(p, p.tiffLzw, COMPRESSION_LZW);
}

// The key that joins a benchmark to its line in the summary, such as "decode LZW/AM". PrintSummary
// rebuilds it from its table, so the labels there and in RegisterAll must match letter for letter.
std::string Name(const char* what, const Page& p) { return std::string(what) + "/" + p.bits.name; }

void Register(const std::string& name, const Page* p, bool encode, std::function<bool()> pass)
{
    // The lambda runs later, inside RunSpecifiedBenchmarks. It holds its own copy of `pass` but
    // only a pointer to the page, which must therefore outlive the run.
    auto* b = benchmark::RegisterBenchmark(name.c_str(), [p, pass](benchmark::State& state) {
        for (auto _ : state)
            if (!pass()) {
                state.SkipWithError("codec failed");
                return;
            }
        // Widened before multiplying: at 2,481 bytes a row a full page is 69,624,303 bytes, and 31
        // iterations already exceed a signed 32-bit integer.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p->bytesPerRow) * p->rows());
    });
    b->Unit(benchmark::kMillisecond);
    // An encode repetition is a single pass. A decode repetition loops for at least 0.2 s, which
    // evens out the timing of short passes.
    if (encode)
        b->Iterations(1);
    else
        b->MinTime(0.2);
}

// Registers seven encoders and seven decoders for each page, so Pages() must be complete before
// the call.
void RegisterAll()
{
    for (auto& owned : Pages()) {
        const Page* p = owned.get();
        Register(Name("encode row-XOR", *p), p, true, [p] {
            // A fresh vector in each pass leaves the page's kept streams untouched for the
            // decoders; its allocations count in the encode time.
            std::vector<std::vector<uint8_t>> s;
            return EncodePGB(*p, s);
        });
        Register(Name("encode bit-run", *p), p, true, [p] {
            std::vector<std::vector<uint8_t>> s;
            return EncodeRAS(*p, s);
        });
        Register(Name("encode CCITT T.6", *p), p, true, [p] {
            std::vector<std::vector<uint8_t>> s;
            return EncodeCCITT(*p, s);
        });
        Register(Name("encode LZW", *p), p, true, [p] {
            std::vector<std::vector<uint8_t>> s;
            return EncodeLZW(*p, s);
        });
        Register(Name("encode libtiff PackBits", *p), p, true, [p] {
            qvtiff::MemoryFile f;
            return TiffEncode(*p, f, COMPRESSION_PACKBITS);
        });
        Register(Name("encode libtiff G4", *p), p, true, [p] {
            qvtiff::MemoryFile f;
            return TiffEncode(*p, f, COMPRESSION_CCITTFAX4);
        });
        Register(Name("encode libtiff LZW", *p), p, true, [p] {
            qvtiff::MemoryFile f;
            return TiffEncode(*p, f, COMPRESSION_LZW);
        });
        Register(Name("decode row-XOR", *p), p, false, [p] { return DecodeAll(*p, p->pgb, DecodeRowXOR()); });
        Register(Name("decode bit-run", *p), p, false, [p] { return DecodeAll(*p, p->ras, DecodeBitRun()); });
        Register(Name("decode CCITT T.6", *p), p, false, [p] { return DecodeAll(*p, p->ccitt, DecodeT6()); });
        Register(Name("decode LZW", *p), p, false, [p] { return DecodeAll(*p, p->lzw, DecodeLZW()); });
        // The cast is legal because the Page objects themselves are not const; only the pointer
        // captured here is.
        Register(Name("decode libtiff PackBits", *p), p, false,
                 [p] { return TiffDecode(*p, const_cast<Page*>(p)->packbits); });
        Register(Name("decode libtiff G4", *p), p, false, [p] { return TiffDecode(*p, const_cast<Page*>(p)->g4); });
        Register(Name("decode libtiff LZW", *p), p, false,
                 [p] { return TiffDecode(*p, const_cast<Page*>(p)->tiffLzw); });
    }
}

// ------------------------------------------------------------------ checks

// Our decoders must give the page back, band by band (CCITT rows colour
// their pad bits, so those are left out of the comparison).
bool RoundTrips(const Page& p)
{
    std::vector<uint32_t> band(p.bits.wordsPerRow * kBandRows);
    // Keeps the real pixels of a row's last word, from the top bit down. Width 19,843 leaves 3
    // pixels over, giving 0xE0000000. A width divisible by 32 needs its own case, since the
    // formula would give 0 there and the last word would go unchecked.
    const uint32_t mask = p.width() % 32 ? ~(0xFFFFFFFFu >> (p.width() % 32)) : 0xFFFFFFFFu;
    auto same = [&](int b, bool masked) {
        const uint32_t* src = p.band(b);
        // Stops at the band's own row count, because after a short last band the rest of the
        // buffer still holds the band before it.
        for (size_t i = 0; i < p.bits.wordsPerRow * size_t(p.bandRows(b)); ++i) {
            const uint32_t m = masked && (i % p.bits.wordsPerRow == p.bits.wordsPerRow - 1) ? mask : 0xFFFFFFFFu;
            if ((band[i] & m) != (src[i] & m))
                return false;
        }
        return true;
    };
    const struct {
        const std::vector<std::vector<uint8_t>>* streams;
        BandDecoder decode;
        bool masked;
    } checks[] = {{&p.pgb, DecodeRowXOR(), false},
                  {&p.ras, DecodeBitRun(), false},
                  {&p.ccitt, DecodeT6(), true},
                  {&p.lzw, DecodeLZW(), false}};
    for (auto const& c : checks)
        for (int b = 0; b < p.bands(); ++b)
            if (!c.decode(p, (*c.streams)[size_t(b)], p.bandRows(b), band.data()) || !same(b, c.masked))
                return false;
    return true;
}

// A fax stream from another encoder: Ghostscript's G4 rendering of the page
// (one strip), read by our T.6 decoder, must be the page's raster.
const char* ReadsGhostscriptG4(const Page& p)
{
    // The AM page is synthetic and has no Ghostscript rendering. A null result tells PrintSummary
    // to print no line; any other outcome is returned as text.
    if (p.bits.name == "AM")
        return nullptr;
    std::string note;
    const std::string path = qvbench::RenderedFile(p.bits.name, "tiffg4", note);
    if (path.empty())
        return "not rendered";
    qvtiff::MemoryFile f;
    {
        std::FILE* in = std::fopen(path.c_str(), "rb");
        if (!in)
            return "unreadable";
        char buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
            f.data.insert(f.data.end(), buf, buf + n);
        std::fclose(in);
    }
    TIFF* t = qvtiff::Open(f, "r");
    if (!t)
        return "unreadable";
    uint32_t w = 0, h = 0, rowsPerStrip = 0;
    uint16_t compression = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    // Without the tag libtiff supplies its default of 2^32 - 1, meaning the whole image is one
    // strip. That is why the row counts below are limited by h.
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
    // The loops below go on while the verdict starts with 'i', so "identical" must remain the only
    // verdict with that first letter.
    const char* verdict = "identical";
    // The rendering may be taller than a page shortened by QV_CODEC_BENCH_ROWS; the extra rows are
    // decoded with their strip but not compared.
    if (compression != COMPRESSION_CCITTFAX4 || int(w) != p.width() || h < uint32_t(p.rows()))
        verdict = "another layout";
    std::vector<uint32_t> rows(p.bits.wordsPerRow * std::min<size_t>(rowsPerStrip, h));
    std::vector<uint8_t> work(size_t(CCITTEncodeWorkSize(p.width(), 1, 32)));
    const uint32_t mask = p.width() % 32 ? ~(0xFFFFFFFFu >> (p.width() % 32)) : 0xFFFFFFFFu;
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t) && verdict[0] == 'i'; ++s) {
        uint64_t* sizes = nullptr;
        TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &sizes);
        std::vector<uint8_t> raw(size_t(sizes[s]));
        // Fetches the compressed bytes as stored, bypassing libtiff's own G4 decoder, so that ours
        // does the work.
        if (TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size())) < 0) {
            verdict = "unreadable";
            break;
        }
        const int first = int(s * rowsPerStrip);
        const int n = int(std::min<uint32_t>(rowsPerStrip, h - s * rowsPerStrip));
        // Ghostscript ends its strip with EOFB too.
        if (!DecodeCCITTBand(rows.data(), p.width(), n, 32, raw.data(), int(raw.size()), work.data(), kCCITTEOFB)) {
            verdict = "refused by our decoder";
            break;
        }
        for (int y = 0; y < n && first + y < p.rows() && verdict[0] == 'i'; ++y)
            for (size_t i = 0; i < p.bits.wordsPerRow; ++i) {
                const uint32_t m = i + 1 == p.bits.wordsPerRow ? mask : 0xFFFFFFFFu;
                if ((rows[size_t(y) * p.bits.wordsPerRow + i] & m) != (p.bits.row(first + y)[i] & m)) {
                    // The break leaves only the loop over words; the changed verdict is what ends
                    // the row and strip loops.
                    verdict = "DIFFERS";
                    break;
                }
            }
    }
    TIFFClose(t);
    return verdict;
}

size_t TotalSize(const std::vector<std::vector<uint8_t>>& v)
{
    size_t n = 0;
    for (auto& s : v)
        n += s.size();
    return n;
}

void PrintSummary(const qvbench::Collector& c)
{
    struct Ratio {
        const char* ours;
        const char* theirs;
        // The least acceptable ratio of our rate to theirs. Zero means no target, so the line is
        // never marked.
        double target;
    };
    const Ratio ratios[] = {{"decode row-XOR", "decode libtiff PackBits", 1.0},
                            {"decode CCITT T.6", "decode libtiff G4", 1.0},
                            {"decode LZW", "decode libtiff LZW", 1.0},
                            {"decode bit-run", "decode libtiff LZW", 1 / 1.5},
                            {"encode row-XOR", "encode libtiff PackBits", 0},
                            {"encode CCITT T.6", "encode libtiff G4", 0},
                            {"encode LZW", "encode libtiff LZW", 1 / 1.5},
                            {"encode bit-run", "encode libtiff LZW", 1 / 1.5}};
    std::printf("\nMB/s of raw raster, median and best of %zu interleaved repetitions; %d-row bands.\n",
                c.Repetitions(), kBandRows);
    for (auto& owned : Pages()) {
        const Page& p = *owned;
        // Turns seconds per pass into MB/s: 69.6 MB in 0.1 s is 696 MB/s. A benchmark with no time
        // recorded gives 0.
        auto rate = [&](const std::string& n, bool best) {
            const double s = best ? c.Best(n) : c.Median(n);
            return s > 0 ? p.rawMB() / s : 0.0;
        };
        std::printf("\nPage %s, %d x %d, raw %.1f MB. Compressed: row-XOR %.1f MB, bit-run %.1f MB, T.6 %.1f MB, "
                    "LZW %.1f MB; libtiff PackBits %.1f MB, G4 %.1f MB, LZW %.1f MB\n",
                    p.bits.name.c_str(), p.width(), p.rows(), p.rawMB(), TotalSize(p.pgb) / 1e6,
                    TotalSize(p.ras) / 1e6, TotalSize(p.ccitt) / 1e6, TotalSize(p.lzw) / 1e6,
                    p.packbits.data.size() / 1e6, p.g4.data.size() / 1e6, p.tiffLzw.data.size() / 1e6);
        std::printf("  %-18s %-24s | %8s %8s %6s | %8s %8s %6s | target\n", "ours", "theirs", "ours", "theirs", "ratio",
                    "ours", "theirs", "ratio");
        std::printf("  %-43s | %-24s | %-24s |\n", "", "median", "best");
        for (const Ratio& q : ratios) {
            const std::string a = Name(q.ours, p), b = Name(q.theirs, p);
            const double am = rate(a, false), bm = rate(b, false), ab = rate(a, true), bb = rate(b, true);
            // Leaves out pairs with a side that has no result, as when a filter selected only some
            // benchmarks, and so avoids dividing by zero.
            if (am == 0 || bm == 0)
                continue;
            const double rm = am / bm, rb = ab / bb;
            // An exclamation mark follows a ratio below its target: 60 against 100 MB/s is 0.60
            // and is marked where 1 / 1.5 is asked. Median and best are judged separately.
            std::printf("  %-18s %-24s | %8.1f %8.1f %5.2f%s | %8.1f %8.1f %5.2f%s | %s\n", q.ours, q.theirs, am, bm, rm,
                        q.target > 0 && rm < q.target ? "!" : " ", ab, bb, rb, q.target > 0 && rb < q.target ? "!" : " ",
                        q.target == 0 ? "none" : q.target == 1.0 ? ">= 1" : ">= 0.67");
        }
        std::printf("  round trips of our codecs: %s\n", RoundTrips(p) ? "identical" : "MISMATCH");
        if (const char* g = ReadsGhostscriptG4(p))
            std::printf("  Ghostscript's G4 rendering read by our T.6 decoder: %s\n", g);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> keep;
    std::vector<char*> args = qvbench::DefaultArguments(argc, argv, keep);
    // The last element of args is not counted, just as argc leaves out argv's closing null
    // pointer.
    int n = int(args.size()) - 1;
    // Removes the flags it knows from args and lowers n, so the next check sees only what is left
    // over.
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    int rows = qvbench::kPageHeight;
    if (const char* r = std::getenv("QV_CODEC_BENCH_ROWS"))
        rows = std::max(1, std::min(qvbench::kPageHeight, std::atoi(r)));
    for (qvbench::BitPage& bits : qvbench::AllPages(rows)) {
        auto p = std::make_unique<Page>();
        // Moved, not copied, so that a large raster is not held twice. This has to come before
        // Prepare, which encodes from p->bits.
        p->bits = std::move(bits);
        if (!Prepare(*p)) {
            std::fprintf(stderr, "Page %s: a codec failed to encode it\n", p->bits.name.c_str());
            return 1;
        }
        Pages().push_back(std::move(p));
    }
    RegisterAll();
    qvbench::Collector collector;
    // The collector receives the timings during this call, so the summary can only follow it.
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintSummary(collector);
    benchmark::Shutdown();
    return 0;
}
