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
// Also two page buffers on the reader for tests: one over bytes in memory,
// one over a file.
#pragma once

#include "foundation/Dialogs.h"
#include "foundation/codecs/PGBCodec.h"
#include "raster/PGBPageBuffer.h"

#include <cstdint>
#include <cstring>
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
// (or `channels` of style 4) named Black, Cyan, Magenta, ...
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
