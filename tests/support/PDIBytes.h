// PDI files built byte by byte for the tests, fuzz seeds and benchmarks,
// from the format alone: a 2048-byte header whose fields are given as text,
// then the raw lines.
//
//     qvtest::SPDIFixture f;
//     f.width = 8008;                 // line length 1001
//     f.rows = ...;                   // host-order words, MSB leftmost
//     std::string file = qvtest::BuildPDIFile(f);
#pragma once

#include "support/RasterFixtures.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qvtest {

struct SPDIField {
    std::string text; // written from the field's start
    bool terminate = true; // a zero byte after the text
};

struct SPDIFixture {
    int width = 64;      // pixels: the header's line length is width / 8 rounded up
    int height = 0;      // 0: rows.size() / words per line
    std::vector<uint32_t> rows;
    std::string signature = "PRESSTEK, INC.                 ";
    uint8_t afterSignature = 0;
    // Empty texts: the values of the raster.
    SPDIField headerLength{"2048"};
    SPDIField lineLength;
    SPDIField lastMark;
    SPDIField xdpmm{"94"};
    SPDIField ydpmm{"94"};
    std::string version = "3.00";
    uint8_t afterVersion = 0;
    size_t cut = 0; // bytes dropped from the end

    int Height() const
    {
        int per = (width + 31) / 32;
        return height > 0 ? height : (per > 0 ? int(rows.size() / size_t(per)) : 0);
    }
};

// Header bytes not interpreted: a pattern (copied by the writer).
inline uint8_t PDIPatternByte(int i) { return uint8_t(i * 13 + 5); }

inline std::string BuildPDIFile(SPDIFixture const& f)
{
    std::string out(2048, '\0');
    for (int i = 84; i < 2048; ++i)
        out[size_t(i)] = char(PDIPatternByte(i));
    for (int i = 64; i < 74; ++i)
        out[size_t(i)] = char(PDIPatternByte(i));
    auto field = [&](int at, int width, SPDIField const& v) {
        std::memset(&out[size_t(at)], 0, size_t(width));
        std::memcpy(&out[size_t(at)], v.text.data(), std::min(v.text.size(), size_t(width)));
        if (!v.terminate)
            for (size_t i = v.text.size(); i < size_t(width); ++i)
                out[size_t(at) + i] = '7';
    };
    std::memcpy(&out[0], f.signature.data(), std::min<size_t>(f.signature.size(), 31));
    out[31] = char(f.afterSignature);
    int const lineLength = (f.width + 7) / 8;
    int const height = f.Height();
    field(32, 7, f.headerLength);
    field(39, 7, f.lineLength.text.empty() ? SPDIField{std::to_string(lineLength)} : f.lineLength);
    field(46, 13, f.lastMark.text.empty() ? SPDIField{std::to_string(height)} : f.lastMark);
    std::memcpy(&out[59], f.version.data(), std::min<size_t>(f.version.size(), 4));
    out[63] = char(f.afterVersion);
    field(74, 5, f.xdpmm);
    field(79, 5, f.ydpmm);
    int const per = (f.width + 31) / 32;
    for (int y = 0; y < height; ++y) {
        uint32_t const* row = f.rows.data() + size_t(y) * size_t(per);
        for (int b = 0; b < lineLength; ++b)
            out.push_back(char(row[b / 4] >> (24 - 8 * (b % 4))));
    }
    out.resize(out.size() - std::min(f.cut, out.size()));
    return out;
}

} // namespace qvtest
