// RAS (EWF) files built byte by byte for the tests, fuzz seeds and
// benchmarks, from the format alone: every block at its own offset (in an
// order other than the writer's), little-endian fields written one by one,
// the bands coded with the project's bit-run codec.
//
//     qvtest::SRASFixture f;
//     f.width = 64; f.height = 9; f.bandHeight = 4; f.channels = 4;
//     f.planes = {...};               // per channel, height rows of host words
//     qvtest::SRASBuilt built = qvtest::BuildRAS(f);
//     // built.bytes: the file; built.nphi, built.views[c], ...: where things are
#pragma once

#include "foundation/codecs/RASCodec.h"
#include "support/RasterFixtures.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

struct SRASCInfo {
    std::string name;
    uint32_t channel = 0;
    uint32_t color = 0; // red in bits 0-7, green 8-15, blue 16-23
};

struct SRASBuilt;

struct SRASFixture {
    int width = 64;
    int height = 8;
    int depth = 1;
    int bandHeight = 4;
    int channels = 1;
    // Per channel, height rows of BytesPerLine() / 4 host words (for depth 8
    // the bytes of the row in memory order).
    std::vector<std::vector<uint32_t>> planes;
    std::string signature = "COMPOSE03";
    uint16_t version1 = 0, version2 = 4;
    uint8_t platformByte = 0;
    uint32_t platform = 2, rasterType = 6;
    uint16_t compression = 3;
    std::string colorSpace = "DeviceGray";
    std::string jobName = "12. Poster (K)";
    std::string colorName = "Black";
    std::string deviceName = "Imagesetter 9";
    uint32_t jobNumber = 4711, pageNumber = 12, xres = 2400, yres = 1200, negate = 0;
    std::vector<SRASCInfo> cinfo; // default: one per channel, "Plate n"
    int rfcCount = 0;
    std::vector<uint8_t> extension;
    int thumbnailWidth = 0, thumbnailHeight = 0;
    bool oldShortTable = false;   // n = 1 for a channel shorter than one band
    uint8_t viewFlags = 0x82;
    std::function<void(std::string&, SRASBuilt const&)> patch; // after building

    int BytesPerLine() const
    {
        return depth == 1 ? (width + 31) / 32 * 4 : (width + 3) / 4 * 4;
    }
};

struct SRASBuilt {
    std::string bytes;
    size_t ext = 0, thumbnail = 0, cimage = 0, cinfo = 0, nrfp = 0, rfc = 0, nphi = 0;
    std::vector<size_t> views;       // per channel: its view header
    std::vector<uint32_t> viewSizes; // per channel
};

inline void PutRAS16(std::string& s, size_t at, uint32_t v)
{
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
}
inline void PutRAS32(std::string& s, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; ++k)
        s[at + size_t(k)] = char(v >> (8 * k));
}
inline uint32_t GetRAS32(std::string const& s, size_t at)
{
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= uint32_t(uint8_t(s[at + size_t(k)])) << (8 * k);
    return v;
}
inline void PutRASText(std::string& s, size_t at, std::string const& text) { std::memcpy(&s[at], text.data(), text.size()); }

// Pattern bytes of the fields not interpreted.
inline uint8_t RASPatternByte(int i) { return uint8_t(i * 29 + 11); }

// The view of one channel: header, table and bands.
inline std::string BuildRASView(SRASFixture const& f, std::vector<uint32_t> const& rows)
{
    int const bpl = f.BytesPerLine();
    int const full = f.height / f.bandHeight;
    int const n = full == 0 && f.oldShortTable ? 1 : full;
    std::string view(32 + 4 * size_t(n), '\0');
    view[0] = 21;
    view[1] = char(f.viewFlags);
    view[3] = char(f.depth);
    PutRAS32(view, 4, uint32_t(bpl));
    PutRAS16(view, 12, uint32_t(n));
    PutRAS16(view, 14, uint32_t(f.bandHeight));
    PutRAS32(view, 16, uint32_t(f.height));
    uint8_t x = 0;
    for (int i = 0; i < 31; ++i)
        x ^= uint8_t(view[size_t(i)]);
    view[31] = char(x);
    size_t const wordsPerLine = size_t(bpl) / 4;
    for (int y = 0, b = 0; y < f.height; y += f.bandHeight, ++b) {
        int lines = std::min(f.bandHeight, f.height - y);
        std::vector<uint8_t> coded(size_t(lines) * size_t(bpl + 4) + 8192);
        int size = CompressRASBand(rows.data() + size_t(y) * wordsPerLine, bpl * 8, lines, coded.data(),
                                   int(coded.size()), nullptr);
        view.append(reinterpret_cast<char const*>(coded.data()), size_t(size > 0 ? size : 0));
        if (lines == f.bandHeight) {
            if (b < n)
                PutRAS32(view, 32 + 4 * size_t(b), uint32_t(view.size()));
            view.push_back(char(0xBE));
        }
    }
    return view;
}

inline SRASBuilt BuildRAS(SRASFixture const& f)
{
    SRASBuilt b;
    std::string& s = b.bytes;
    s.assign(484, '\0');
    for (int i = 0; i < 484; ++i)
        s[size_t(i)] = char(RASPatternByte(i));
    // Fields of the RFH.
    std::memset(&s[0], 0, 12);
    PutRASText(s, 0, f.signature.substr(0, 10));
    PutRAS16(s, 12, f.version1);
    PutRAS16(s, 14, f.version2);
    s[16] = char(f.platformByte);
    PutRAS32(s, 24, f.xres);
    PutRAS32(s, 28, f.yres);
    PutRAS32(s, 32, f.negate);
    PutRAS32(s, 60, uint32_t(f.width));
    PutRAS32(s, 64, uint32_t(f.height));
    PutRAS32(s, 68, uint32_t(f.BytesPerLine() * 8));
    PutRAS32(s, 76, f.jobNumber);
    PutRAS32(s, 80, f.pageNumber);
    std::memset(&s[84], 0, 256);
    PutRASText(s, 84, f.jobName);
    PutRAS32(s, 340, f.rasterType);
    std::memset(&s[344], 0, 34);
    PutRASText(s, 344, f.colorName);
    PutRAS16(s, 378, f.compression);
    std::memset(&s[380], 0, 32);
    PutRASText(s, 380, f.deviceName);
    PutRAS32(s, 412, f.platform);

    b.ext = s.size();
    s.append(f.extension.begin(), f.extension.end());
    PutRAS16(s, 448, uint32_t(b.ext));
    PutRAS16(s, 450, uint32_t(f.extension.size()));

    b.thumbnail = s.size();
    size_t thumbBytes = size_t(f.thumbnailWidth) * size_t(f.thumbnailHeight) * 3;
    for (size_t i = 0; i < thumbBytes; ++i)
        s.push_back(char(i * 7));
    PutRAS32(s, 452, uint32_t(b.thumbnail));
    PutRAS16(s, 456, uint32_t(f.thumbnailWidth));
    PutRAS16(s, 458, uint32_t(f.thumbnailHeight));

    for (int c = 0; c < f.channels; ++c) {
        b.views.push_back(s.size());
        std::string view = BuildRASView(f, f.planes[size_t(c)]);
        b.viewSizes.push_back(uint32_t(view.size()));
        s += view;
    }

    b.cimage = s.size();
    s.append(8 * size_t(f.channels), '\0');
    for (int c = 0; c < f.channels; ++c) {
        PutRAS32(s, b.cimage + 8 * size_t(c), b.viewSizes[size_t(c)]);
        PutRAS32(s, b.cimage + 8 * size_t(c) + 4, uint32_t(b.views[size_t(c)]));
    }

    std::vector<SRASCInfo> records = f.cinfo;
    if (records.empty())
        for (int c = 0; c < f.channels; ++c)
            records.push_back({"Plate " + std::to_string(c), uint32_t(c), 0x00102030u + uint32_t(c)});
    b.cinfo = s.size();
    for (SRASCInfo const& r : records) {
        size_t at = s.size();
        s.append(72, '\0');
        PutRASText(s, at, r.name.substr(0, 64));
        PutRAS32(s, at + 64, r.channel);
        PutRAS32(s, at + 68, r.color);
    }

    b.nrfp = s.size();
    for (int i = 0; i < 128; ++i)
        s.push_back(char(RASPatternByte(i + 3)));
    b.rfc = s.size();
    for (int i = 0; i < 84 * f.rfcCount; ++i)
        s.push_back(char(RASPatternByte(i + 9)));
    PutRAS32(s, b.nrfp + 44, uint32_t(f.rfcCount));
    PutRAS32(s, b.nrfp + 124, f.rfcCount > 0 ? uint32_t(b.rfc) : 0u);

    b.nphi = s.size();
    for (int i = 0; i < 116; ++i)
        s.push_back(char(RASPatternByte(i + 6)));
    PutRAS16(s, b.nphi + 0, uint32_t(f.depth));
    PutRAS16(s, b.nphi + 2, uint32_t(f.channels));
    PutRAS32(s, b.nphi + 4, uint32_t(records.size()));
    PutRAS32(s, b.nphi + 8, uint32_t(b.cinfo));
    std::memset(&s[b.nphi + 44], 0, 64);
    PutRASText(s, b.nphi + 44, f.colorSpace);
    PutRAS32(s, b.nphi + 108, uint32_t(b.nrfp));
    PutRAS32(s, b.nphi + 112, uint32_t(b.cimage));
    PutRAS32(s, 460, uint32_t(b.nphi));
    if (f.patch)
        f.patch(s, b);
    return b;
}

inline std::string BuildRASFile(SRASFixture const& f) { return BuildRAS(f).bytes; }

// Planes of a raster plan per channel (depth 1), the channels differing.
inline std::vector<std::vector<uint32_t>> RASPlanes(int width, int height, int channels, RasterKind kind)
{
    std::vector<std::vector<uint32_t>> planes;
    for (int c = 0; c < channels; ++c)
        planes.push_back(GenerateRasterPage(MakeRasterPlan(kind, width, height, uint32_t(c + 1))));
    return planes;
}

} // namespace qvtest
