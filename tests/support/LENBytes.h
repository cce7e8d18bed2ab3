// LEN files built byte by byte for the tests, fuzz seeds and benchmarks,
// from the format alone (no code of the LEN reader, CLENFile or the
// run-length codec), so that the reader and the writer never vouch for each
// other.
//
//     qvtest::SLENFixture f;
//     f.width = 300;
//     f.rows = {...};                  // host-order words per line, MSB leftmost
//     f.bigEndian = true;              // byte-order word reads 12 34 56 78
//     f.compression = 65;              // 16-bit codes with zlib
//     std::string file = qvtest::BuildLENFile(f);
//
// The run codes come from a plain pixel-by-pixel walk; zlib's own compress2
// makes the zlib streams.
#pragma once

#include "support/RasterFixtures.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qvtest {

// Pixel x of a row of host-order words (leftmost pixel in bit 31).
inline bool WordPixel(uint32_t const* row, int x) { return (row[x >> 5] >> (31 - (x & 31))) & 1u; }

// The run codes of one line, walking its pixels: runs from the left edge
// (the first white unless the line starts black), each cut into pieces of
// at most 127 (bytes) or 32767 (words) with the run's colour in the top bit,
// then a zero code. Empty for a line without a set pixel. Word codes in the
// order asked.
inline std::vector<uint8_t> LENRunCodes(uint32_t const* row, int width, bool words, bool bigEndianWords)
{
    std::vector<uint8_t> out;
    bool any = false;
    for (int x = 0; x < width; ++x)
        any = any || WordPixel(row, x);
    if (!any)
        return out;
    int const maxRun = words ? 32767 : 127;
    int const colourBit = words ? 0x8000 : 0x80;
    auto put = [&](int code) {
        if (!words) {
            out.push_back(uint8_t(code));
        } else if (bigEndianWords) {
            out.push_back(uint8_t(code >> 8));
            out.push_back(uint8_t(code));
        } else {
            out.push_back(uint8_t(code));
            out.push_back(uint8_t(code >> 8));
        }
    };
    int x = 0;
    bool colour = WordPixel(row, 0);
    while (x < width) {
        int run = 0;
        while (x + run < width && WordPixel(row, x + run) == colour)
            ++run;
        x += run;
        int left = run;
        do {
            int piece = left > maxRun ? maxRun : left;
            put((colour ? colourBit : 0) | piece);
            left -= piece;
        } while (left > 0);
        colour = !colour;
    }
    put(0);
    return out;
}

inline std::vector<uint8_t> ZlibStream(std::vector<uint8_t> const& bytes)
{
    uLongf n = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(n);
    if (compress2(out.data(), &n, bytes.data(), uLong(bytes.size()), 9) != Z_OK)
        return {};
    out.resize(n);
    return out;
}

struct SLENAuthBlock {
    std::vector<uint8_t> bytes; // the block's bytes after its length word
};

struct SLENFixture {
    int width = 64;
    int height = 0;                      // 0: rows.size() / words per line
    std::vector<uint32_t> rows;          // height lines of ceil(width / 32) words
    bool bigEndian = false;              // the file's byte order
    uint32_t compression = 2;
    bool codesOtherOrder = false;        // 16-bit codes in the order that is not the file's
    float dotsPerMM = 94.48819f;         // word 13
    float linePitch = 0.010583333f;      // word 1, mm
    bool tagOtherOrder = false;          // word 63 in the other order
    bool secondBlock = false;
    std::vector<SLENAuthBlock> chain;    // written after the second block
    std::map<int, std::vector<uint8_t>> lineOverride; // stored bytes of a line, as given
    std::map<int, uint32_t> tableOverride;            // a table entry, as given
    std::map<int, uint32_t> words;                    // LFH words set last (file order applied)
    int secondBlockShift = 0;            // added to the second block's offset
    std::string trailer;                 // after everything

    int Height() const
    {
        int per = (width + 31) / 32;
        return height > 0 ? height : (per > 0 ? int(rows.size() / size_t(per)) : 0);
    }
};

// An MD5 block: "MD5", a zero, then pattern bytes up to 200, then a digest
// of 16 bytes (given, or 0xEE).
inline SLENAuthBlock LENMD5Block(std::vector<uint8_t> digest = {})
{
    SLENAuthBlock b;
    b.bytes.assign(216, 0);
    std::memcpy(b.bytes.data(), "MD5", 4);
    for (int i = 4; i < 200; ++i)
        b.bytes[size_t(i)] = uint8_t(i * 7 + 3);
    for (int i = 0; i < 16; ++i)
        b.bytes[size_t(200 + i)] = digest.size() == 16 ? digest[size_t(i)] : uint8_t(0xEE);
    return b;
}

// Bytes of the second block and of the LFH's free words: a pattern.
inline uint8_t LENPatternByte(int i) { return uint8_t(i * 31 + 17); }

struct SLENBuilt {
    std::string bytes;
    std::vector<int64_t> lineOffsets; // -1 for a line not stored
    int64_t table = 0;
    int64_t secondBlock = 0;
    int64_t chain = 0;
};

inline SLENBuilt BuildLEN(SLENFixture const& f)
{
    SLENBuilt built;
    int const height = f.Height();
    int const per = (f.width + 31) / 32;
    bool const words = (f.compression & 3) == 1;
    bool const zlib = (f.compression & 0x40) != 0;
    auto put32 = [&](std::string& s, size_t at, uint32_t v, bool big) {
        for (int k = 0; k < 4; ++k)
            s[at + size_t(k)] = char(big ? (v >> (24 - 8 * k)) : (v >> (8 * k)));
    };
    std::string& out = built.bytes;
    out.assign(256, '\0');
    for (int i = 0; i < 256; ++i)
        out[size_t(i)] = char(LENPatternByte(i));
    for (int line = 0; line < height; ++line) {
        std::vector<uint8_t> stored;
        auto over = f.lineOverride.find(line);
        if (over != f.lineOverride.end()) {
            stored = over->second;
        } else {
            stored = LENRunCodes(f.rows.data() + size_t(line) * size_t(per), f.width, words,
                                 f.bigEndian != f.codesOtherOrder);
            if (zlib && !stored.empty())
                stored = ZlibStream(stored);
        }
        built.lineOffsets.push_back(stored.empty() ? -1 : int64_t(out.size()));
        out.append(reinterpret_cast<char const*>(stored.data()), stored.size());
    }
    built.table = int64_t(out.size());
    out.append(size_t(height) * 4, '\0');
    for (int line = 0; line < height; ++line) {
        auto over = f.tableOverride.find(line);
        uint32_t entry = over != f.tableOverride.end()    ? over->second
                         : built.lineOffsets[size_t(line)] < 0 ? 0xFFFFFFFFu
                                                               : uint32_t(built.lineOffsets[size_t(line)]);
        put32(out, size_t(built.table) + 4 * size_t(line), entry, f.bigEndian);
    }
    if (f.secondBlock) {
        built.secondBlock = int64_t(out.size()) + f.secondBlockShift;
        out.append(size_t(f.secondBlockShift > 0 ? f.secondBlockShift : 0), '\0');
        for (int i = 0; i < 256; ++i)
            out.push_back(char(LENPatternByte(i + 5)));
    }
    if (!f.chain.empty()) {
        built.chain = int64_t(out.size());
        for (SLENAuthBlock const& b : f.chain) {
            size_t at = out.size();
            out.append(4, '\0');
            put32(out, at, uint32_t(b.bytes.size()), f.bigEndian);
            out.append(reinterpret_cast<char const*>(b.bytes.data()), b.bytes.size());
        }
    }
    auto word = [&](int i, uint32_t v) { put32(out, size_t(4 * i), v, f.bigEndian); };
    uint32_t pitch, dots;
    std::memcpy(&pitch, &f.linePitch, 4);
    std::memcpy(&dots, &f.dotsPerMM, 4);
    word(0, uint32_t(height));
    word(1, pitch);
    word(4, f.compression);
    word(5, uint32_t(f.width));
    word(13, dots);
    word(14, 0x12345678u);
    word(18, uint32_t(built.table));
    word(24, uint32_t(built.secondBlock));
    word(27, uint32_t(built.chain));
    word(28, uint32_t(f.chain.size()));
    put32(out, 252, 0x004C5342u, f.bigEndian != f.tagOtherOrder);
    for (auto const& [i, v] : f.words)
        word(i, v);
    out += f.trailer;
    return built;
}

inline std::string BuildLENFile(SLENFixture const& f) { return BuildLEN(f).bytes; }

// A page of rows from a raster plan, as the fixture takes them.
inline std::vector<uint32_t> LENRows(RasterPlan const& plan) { return GenerateRasterPage(plan); }

} // namespace qvtest
