// PGB page-buffer files built byte by byte for the tests, fuzz seeds and
// benchmarks: a header from a list of keys in the order given, the marker,
// both band tables in either order, width and byte order, and the bands.
// Written from the format alone (no code of the reader or of CPGBFile), so
// that the reader and the writer never vouch for each other.
//
//     qvtest::SPGBKeys keys = qvtest::PGBPageKeys(64, 64, 32, 1);
//     keys.Set("/HighByteFirst", "true");
//     qvtest::SPGBFixture f;
//     f.header = keys.Text() + qvtest::PGBEndMarker();
//     f.highByteFirst = true;
//     f.bands = {{raw0}, {coded1, true}};
//     std::string file = f.Build();
//
// Whole pages come from a layout (SPGBPageLayout: geometry, version,
// byte order, table order, trailer, header length, compression), with the
// rows each band-table entry reads back as; corrupt variants of them from
// CorruptPGBPage:
//
//     qvtest::SPGBPageLayout layout;
//     layout.version = 11;
//     layout.headerBytes = 9000;           // keys beyond the first 8192 bytes
//     qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
//     keys.Prepend("/JobNameUTF8", "(x)"); // any key order
//     qvtest::SPGBPage page = qvtest::BuildPGBPage(layout, keys);
//     // page.bytes: the file; page.rows[i]: entry i's rows as a reader gives them
//
// Also two page buffers on the reader for tests: one over bytes in memory,
// one over a file.
#pragma once

#include "foundation/ByteOrder.h"
#include "foundation/Dialogs.h"
#include "foundation/codecs/PGBCodec.h"
#include "raster/PGBPageBuffer.h"
#include "support/RasterFixtures.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// The 84 bytes that end a header.
inline std::string PGBEndMarker()
{
    return "%%PGBEndHeader: *** DO NOT ALTER THIS COMMENT (OR ANYTHING BEYOND IT) ***\n\npgbimage\n";
}

// Header keys in text order; values as they are written ("(Cyan)", "[0 0 0]").
struct SPGBKeys {
    std::vector<std::pair<std::string, std::string>> items;

    // Replaces the value of key where it is, or appends it.
    SPGBKeys& Set(std::string const& key, std::string const& value)
    {
        for (auto& kv : items)
            if (kv.first == key) {
                kv.second = value;
                return *this;
            }
        items.emplace_back(key, value);
        return *this;
    }
    SPGBKeys& Remove(std::string const& key)
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].first == key) {
                items.erase(items.begin() + long(i));
                break;
            }
        return *this;
    }
    // Puts key first (before every other key).
    SPGBKeys& Prepend(std::string const& key, std::string const& value)
    {
        items.insert(items.begin(), {key, value});
        return *this;
    }
    // "/PGB <<", one "  key value" line each, ">>", then an empty line.
    std::string Text() const
    {
        std::string s = "/PGB\n<<\n";
        for (auto const& kv : items)
            s += "  " + kv.first + " " + kv.second + "\n";
        return s + ">>\n\n";
    }
};

// One channel dictionary of /Colorants.
inline std::string PGBChannel(int channel, std::string const& name, std::string const& rgb,
                              std::string const& coverage = "")
{
    std::string s = "<< /Channel ";
    s += std::to_string(channel);
    s += " /ColorantName (";
    s += name;
    s += ") /sRGBOriginal [";
    s += rgb;
    s += "]";
    if (!coverage.empty()) {
        s += " /AreaCoverage ";
        s += coverage;
    }
    s += " >>";
    return s;
}

// The keys of a page of the current header form (version 15): one channel
// (or `channels` of style 3 or 4) named Black, Cyan, Magenta, ...
inline SPGBKeys PGBPageKeys(int width, int height, int bandHeight, int depth, int channels = 1, int style = 1)
{
    static char const* const kNames[] = {"Black", "Cyan", "Magenta", "Yellow"};
    SPGBKeys k;
    k.Set("/PageHeaderVersion", "15");
    k.Set("/HighByteFirst", "false");
    k.Set("/ImageWidth", std::to_string(width));
    k.Set("/ImageHeight", std::to_string(height));
    k.Set("/BandHeight", std::to_string(bandHeight));
    k.Set("/RasterDepth", std::to_string(depth));
    k.Set("/NumChannels", std::to_string(channels));
    k.Set("/InterleavingStyle", std::to_string(style));
    k.Set("/ColorantFamily", "(DeviceCMYK)");
    k.Set("/Compressed", "7");
    std::string dicts = "[";
    for (int c = 0; c < channels; ++c) {
        dicts += ' ';
        dicts += PGBChannel(c, kNames[c % 4], "0 0 0", "12.5");
    }
    dicts += " ]";
    k.Set("/Colorants", dicts);
    return k;
}

struct SPGBFixtureBand {
    std::vector<uint8_t> bytes; // stored after the tables, in band order
    bool compressed = false;
    int64_t sizeWord = -1;      // >= 0: this size word instead of the byte count (| 1 when compressed)
    int64_t offset = -1;        // >= 0: this offset instead of where the bytes went
};

inline void PutPGBWord(std::string& out, uint32_t v, bool highByteFirst)
{
    uint8_t b[4];
    for (int i = 0; i < 4; ++i)
        b[i] = uint8_t(v >> (highByteFirst ? 24 - 8 * i : 8 * i));
    out.append(reinterpret_cast<char*>(b), 4);
}

// An 8-byte offset: the low-order word first, each word in the file's order.
inline void PutPGBOffset(std::string& out, uint64_t v, bool highByteFirst)
{
    PutPGBWord(out, uint32_t(v), highByteFirst);
    PutPGBWord(out, uint32_t(v >> 32), highByteFirst);
}

struct SPGBFixture {
    std::string header; // up to and including the end-of-header marker
    bool highByteFirst = false;
    bool wideOffsets = false;  // 8-byte offsets (versions above 10)
    bool offsetsFirst = false; // the offset table first (/FFFF other than 10000)
    std::vector<SPGBFixtureBand> bands;
    std::string trailer; // bytes after the last band

    // Where the band tables start and where the bands start.
    size_t TablesAt() const { return header.size(); }
    size_t BandsAt() const { return header.size() + bands.size() * (wideOffsets ? 12 : 8); }

    std::string Build() const
    {
        std::string sizes, offsets, data;
        uint64_t at = BandsAt();
        for (SPGBFixtureBand const& b : bands) {
            uint32_t size = b.sizeWord >= 0 ? uint32_t(b.sizeWord) : uint32_t(b.bytes.size()) | (b.compressed ? 1 : 0);
            uint64_t offset = b.offset >= 0 ? uint64_t(b.offset) : (b.bytes.empty() ? 0 : at);
            PutPGBWord(sizes, size, highByteFirst);
            if (wideOffsets)
                PutPGBOffset(offsets, offset, highByteFirst);
            else
                PutPGBWord(offsets, uint32_t(offset), highByteFirst);
            data.append(reinterpret_cast<char const*>(b.bytes.data()), b.bytes.size());
            at += b.bytes.size();
        }
        return header + (offsetsFirst ? offsets + sizes : sizes + offsets) + data + trailer;
    }
};

// Method 7 of rows of rowBytes (a multiple of 4) held as bytes in memory order.
inline std::vector<uint8_t> PGBCompress(std::vector<uint8_t> const& band, int rowBytes, bool highByteFirst)
{
    int rows = int(band.size() / size_t(rowBytes));
    std::vector<uint32_t> words(band.size() / 4 + 1);
    std::memcpy(words.data(), band.data(), band.size());
    std::vector<uint8_t> out(band.size() * 2 + 64);
    int n = CompressPGBBand(words.data(), rowBytes * 8, rows, out.data(), int(out.size()), highByteFirst);
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

inline uint32_t LoadPGBWordForTest(std::string const& bytes, size_t at, bool highByteFirst)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t b = uint8_t(bytes[at + size_t(i)]);
        v |= b << (highByteFirst ? 24 - 8 * i : 8 * i);
    }
    return v;
}

// ---- Whole pages ------------------------------------------------------------------------------

struct SPGBPageLayout {
    int width = 64;
    int height = 64;
    int bandHeight = 32;
    int depth = 1;           // 1 or 8
    int packingUnit = 32;    // pixels (depth 1) or bytes (depth 8) a row is padded to
    int channels = 1;
    int style = 1;           // 1: one channel; 3: the channels one after another in each band; 4: one band series per channel
    int version = 15;        // /PageHeaderVersion; 0: the key is left out (4-byte offsets)
    bool highByteFirst = false;
    bool offsetsFirst = false; // /FFFF 0 (offset table first), else /FFFF 10000
    bool compress = true;      // method 7 where it is shorter than 7/8 of the raw band
    bool shortTrailer = false; // " pgbimage" LF instead of the 84-byte marker
    size_t headerBytes = 0;    // pad the header (in front) to at least this many bytes, marker included
    int blankLine = 0;         // a line of this many blanks before the marker (room for edits in place)
    RasterKind kind = RasterKind::AMHalftone;
    uint32_t seed = 1;
    int cell = 1;                 // checkerboard square (pixels)
    int offsetX = 0, offsetY = 0; // checkerboard moved right and down
    // Depth 1: rows of the caller's own in place of the raster generator's
    // (channel, first row, rows, their bytes, bytes a row).
    std::function<void(int, int, int, uint8_t*, size_t)> rows;
};

// Bytes of a stored row.
inline int PGBLayoutRowBytes(SPGBPageLayout const& s)
{
    int64_t padded = (int64_t(s.width) + s.packingUnit - 1) / s.packingUnit * s.packingUnit;
    return int(s.depth == 1 ? (padded + 7) / 8 : padded);
}

inline bool PGBLayoutWideOffsets(SPGBPageLayout const& s) { return s.version > 10; }

// The keys a page of the layout carries, in a plain order.
inline SPGBKeys PGBLayoutKeys(SPGBPageLayout const& s)
{
    SPGBKeys k = PGBPageKeys(s.width, s.height, s.bandHeight, s.depth, s.channels, s.style);
    if (s.version > 0)
        k.Set("/PageHeaderVersion", std::to_string(s.version));
    else
        k.Remove("/PageHeaderVersion");
    k.Set("/HighByteFirst", s.highByteFirst ? "true" : "false");
    k.Set("/FFFF", s.offsetsFirst ? "0" : "10000");
    k.Set("/PackingUnit", std::to_string(s.packingUnit));
    int rowBytes = PGBLayoutRowBytes(s);
    k.Set("/BytesInLine", std::to_string(rowBytes));
    k.Set("/DataWidth", std::to_string(int64_t(rowBytes) * 8));
    k.Set("/BytesInBand", std::to_string(int64_t(rowBytes) * s.bandHeight));
    k.Set("/MaxBand", std::to_string((s.height + s.bandHeight - 1) / s.bandHeight));
    k.Set("/JobNumber", "12").Set("/PageNumber", "3").Set("/JobName", "(3. Brochure (K))");
    k.Set("/JobNameUTF8", "(3. Brochure (K))").Set("/NumSeparations", "4").Set("/CtCopies", "1");
    k.Set("/ColorName", "(Black)");
    if (s.version <= 14)
        k.Set("/ColorBits", std::string("[").append(std::to_string(s.depth)).append(" 0 0 0]"));
    return k;
}

struct SPGBPage {
    std::string bytes;
    int rowBytes = 0;
    // The rows of every band-table entry as the reader gives them back (the
    // last band of a channel shorter), in table order.
    std::vector<std::vector<uint8_t>> rows;
    size_t tablesAt = 0; // where the band tables start
};

// Header padding: keys of their own in front of the others, at least n
// bytes of lines in all.
inline void PadPGBKeys(SPGBKeys& keys, size_t n)
{
    for (int i = 0; n > 0; ++i) {
        std::string key = "/QVFill" + std::to_string(i);
        size_t overhead = key.size() + 6; // "  " key " " "(" ")" LF
        size_t fill = n > overhead ? std::min<size_t>(200, n - overhead) : 0;
        keys.Prepend(key, std::string("(").append(fill, 'x').append(")"));
        n -= std::min(n, overhead + fill);
    }
}

// The page as a file: rows from the raster generator (depth 1) or a byte
// pattern (depth 8), each band stored compressed where that is shorter than
// seven eighths, raw otherwise, and not at all (size 0) when it is all zero.
inline SPGBPage BuildPGBPage(SPGBPageLayout const& s, SPGBKeys keys)
{
    SPGBPage page;
    page.rowBytes = PGBLayoutRowBytes(s);
    std::string marker = s.shortTrailer ? std::string(" pgbimage\n") : PGBEndMarker();
    if (s.blankLine > 0)
        marker = std::string(size_t(s.blankLine), ' ') + "\n" + marker;
    size_t have = keys.Text().size() + marker.size();
    if (s.headerBytes > have)
        PadPGBKeys(keys, s.headerBytes - have);
    SPGBFixture f;
    f.header = keys.Text() + marker;
    f.highByteFirst = s.highByteFirst;
    f.wideOffsets = PGBLayoutWideOffsets(s);
    f.offsetsFirst = s.offsetsFirst;
    page.tablesAt = f.header.size();

    int bands = (s.height + s.bandHeight - 1) / s.bandHeight;
    int series = s.style == 4 ? s.channels : 1;
    int planes = s.style == 3 ? s.channels : 1; // the channels a band holds, one after another
    bool exchange = s.depth == 1 && s.packingUnit == 64 && s.highByteFirst != HostIsLittleEndian();
    for (int first = 0; first < series; ++first) {
        std::vector<RasterPlan> plans;
        for (int c = first; c < first + planes; ++c) {
            plans.push_back(MakeRasterPlan(s.kind, s.width, s.height, s.seed + uint32_t(c) * 7));
            plans.back().cell = s.cell;
            plans.back().offsetX = s.offsetX;
            plans.back().offsetY = s.offsetY;
        }
        for (int b = 0; b < bands; ++b) {
            int lines = b + 1 < bands ? s.bandHeight : s.height - b * s.bandHeight;
            const size_t plane = size_t(page.rowBytes) * size_t(lines);
            std::vector<uint8_t> rows(plane * size_t(planes), 0);
            for (int p = 0; p < planes; ++p) {
                const int c = first + p;
                uint8_t* at = rows.data() + plane * size_t(p);
                if (s.depth == 1) {
                    if (s.rows)
                        s.rows(c, b * s.bandHeight, lines, at, size_t(page.rowBytes));
                    else
                        GenerateRasterRowsBytes(plans[size_t(p)], b * s.bandHeight, lines, at, size_t(page.rowBytes));
                } else {
                    for (size_t i = 0; i < plane; ++i)
                        at[i] = uint8_t((i % size_t(page.rowBytes)) * 3 + (i / size_t(page.rowBytes) + b) * 5 + c * 11);
                }
            }
            page.rows.push_back(rows);
            // Stored units of 64 bits in the host's order have their halves exchanged.
            std::vector<uint8_t> stored = rows;
            if (exchange)
                for (size_t i = 0; i + 8 <= stored.size(); i += 8) {
                    auto unit = stored.begin() + long(i);
                    std::swap_ranges(unit, unit + 4, unit + 4);
                }
            SPGBFixtureBand band;
            bool zero = std::all_of(stored.begin(), stored.end(), [](uint8_t v) { return v == 0; });
            if (zero) {
                band.sizeWord = 0;
            } else if (s.compress && page.rowBytes % 4 == 0) {
                std::vector<uint8_t> code = PGBCompress(stored, page.rowBytes, s.highByteFirst);
                if (!code.empty() && code.size() < stored.size() * 7 / 8) {
                    band.bytes = code;
                    band.compressed = true;
                } else {
                    band.bytes = stored;
                }
            } else {
                band.bytes = stored;
            }
            if (band.bytes.size() % 2 != 0)
                band.bytes.push_back(0); // sizes are even
            f.bands.push_back(band);
        }
    }
    page.bytes = f.Build();
    return page;
}

inline SPGBPage BuildPGBPage(SPGBPageLayout const& s) { return BuildPGBPage(s, PGBLayoutKeys(s)); }

// Corrupt variants of a page of the layout.
enum class PGBCorruption {
    TruncatedTable, // the file ends inside the second band table
    OffsetPastEnd,  // band 0 starts at the end of the file
    BandHeightZero, // /BandHeight 0
    HugeHeight,     // /ImageHeight 2000000 with /BandHeight 1: tables the file cannot hold
    HugeChannels,   // /NumChannels 2147483647
    HugeWidth,      // /ImageWidth 4294967360 (beyond 32 bits)
};

// The message the reader gives for each variant.
inline char const* PGBCorruptionMessage(PGBCorruption c)
{
    switch (c) {
    case PGBCorruption::TruncatedTable: return "Corrupt Image (BandOffsets error).";
    case PGBCorruption::OffsetPastEnd: return "Corrupt Image (BandOffset error).";
    case PGBCorruption::BandHeightZero: return "Corrupt Image (BandHeight error).";
    case PGBCorruption::HugeHeight: return "Corrupt Image (BandSizes error).";
    case PGBCorruption::HugeChannels: return "Corrupt Image (ChannelCount error).";
    case PGBCorruption::HugeWidth: return "Corrupt Image (ImageWidth error).";
    }
    return "";
}

inline std::string CorruptPGBPage(SPGBPageLayout s, PGBCorruption c)
{
    s.offsetsFirst = false; // the size table first, so that a cut lands in the offsets
    SPGBKeys keys = PGBLayoutKeys(s);
    switch (c) {
    case PGBCorruption::TruncatedTable: {
        SPGBPage page = BuildPGBPage(s, keys);
        size_t entries = page.rows.size();
        return page.bytes.substr(0, page.tablesAt + entries * 4 + 2);
    }
    case PGBCorruption::OffsetPastEnd: {
        SPGBPage page = BuildPGBPage(s, keys);
        size_t entries = page.rows.size();
        size_t at = page.tablesAt + entries * 4; // offset of entry 0
        uint64_t end = page.bytes.size();
        std::string word;
        if (PGBLayoutWideOffsets(s))
            PutPGBOffset(word, end, s.highByteFirst);
        else
            PutPGBWord(word, uint32_t(end), s.highByteFirst);
        page.bytes.replace(at, word.size(), word);
        // Band 0 must hold bytes for its offset to count.
        uint32_t size = LoadPGBWordForTest(page.bytes, page.tablesAt, s.highByteFirst);
        if (size <= 1) {
            std::string two;
            PutPGBWord(two, 2, s.highByteFirst);
            page.bytes.replace(page.tablesAt, 4, two);
        }
        return page.bytes;
    }
    case PGBCorruption::BandHeightZero: keys.Set("/BandHeight", "0"); break;
    case PGBCorruption::HugeHeight: keys.Set("/ImageHeight", "2000000").Set("/BandHeight", "1"); break;
    case PGBCorruption::HugeChannels: keys.Set("/NumChannels", "2147483647"); break;
    case PGBCorruption::HugeWidth: keys.Set("/ImageWidth", "4294967360"); break;
    }
    return BuildPGBPage(s, keys).bytes;
}

// A PGB page buffer over bytes in memory (which the caller keeps).
class CMemoryPGBPageBuffer : public CPGBPageBuffer {
public:
    CMemoryPGBPageBuffer() = default;
    explicit CMemoryPGBPageBuffer(std::string const& bytes) : m_Source(bytes.data(), bytes.size()) {}
    void SetBytes(void const* data, size_t size) { m_Source.Set(data, size); }
    bool OpenFile(CConnection*, char const*) override { return true; }
    bool CloseFile() override { return true; }
    CPageBufferWriter* NewPageBufferWriter() override { return nullptr; }
    CPageBuffer* NewPageBuffer() override { return new (std::nothrow) CMemoryPGBPageBuffer; }

protected:
    CPGBSource* Source() override { return &m_Source; }

private:
    CPGBMemorySource m_Source;
};

// A PGB page buffer over a file (an HFS path).
class CFilePGBPageBuffer : public CPGBPageBuffer {
public:
    ~CFilePGBPageBuffer() override { CloseFile(); }
    bool OpenFile(CConnection*, char const* path) override
    {
        if (m_Source.File().Open(path, (ModeFlags() & kModeLargeFile) != 0 ? 17 : 1))
            return true;
        return CWarningDialog::SilentWarning("Image doesn't exist!");
    }
    bool CloseFile() override
    {
        if (m_Source.File().FileIsOpen())
            m_Source.File().Close();
        return true;
    }
    CPageBufferWriter* NewPageBufferWriter() override { return nullptr; }
    CPageBuffer* NewPageBuffer() override { return new (std::nothrow) CFilePGBPageBuffer; }

protected:
    CPGBSource* Source() override { return m_Source.File().FileIsOpen() ? &m_Source : nullptr; }

private:
    CPGBFileSource m_Source;
};

} // namespace qvtest
