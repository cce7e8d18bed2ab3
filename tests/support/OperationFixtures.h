// Rasters for the page-operation tests: images held as stored lines in
// either 1-bit byte order (or at depth 8), read and set pixel by pixel by the
// layout rule written out plainly, written as test-kind page files and read
// back from them.
//
//     qvtest::SRaster r(33, 70, 1, 32, /*highByteFirst*/ false);
//     r.Set(5, 7, 1);
//     qvtest::WriteRasterFile(folder.Posix("P1S1.qvt"), r, header);
//     qvtest::SRaster back = qvtest::ReadRasterFile(folder.HFS("P1S1.qvt"));
#pragma once

#include "support/TestKindPage.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace qvtest {

// Byte of stored 1-bit pixel p: high byte first, the pixels in byte order;
// low byte first, 32-bit words stored little-endian (most significant bit
// of a word leftmost).
inline int64_t PixelByte(int64_t p, bool highByteFirst)
{
    return highByteFirst ? p / 8 : 4 * (p / 32) + 3 - (p / 8) % 4;
}

struct SRaster {
    int width = 0;
    int height = 0;
    int depth = 1;
    int packing = 32;
    bool highByteFirst = true;
    int64_t lineBytes = 0;
    std::vector<uint8_t> bytes;

    SRaster() = default;
    SRaster(int w, int h, int d, int pack, bool high) : width(w), height(h), depth(d), packing(pack), highByteFirst(high)
    {
        int64_t const padded = (int64_t(w) + pack - 1) / pack * pack;
        lineBytes = d == 1 ? padded / 8 : padded;
        bytes.assign(size_t(lineBytes * h), 0);
    }
    // Stored pixels of a line (pad included).
    int64_t LinePixels() const { return depth == 1 ? lineBytes * 8 : lineBytes; }
    int Get(int64_t x, int64_t y) const
    {
        if (depth == 8)
            return bytes[size_t(y * lineBytes + x)];
        return (bytes[size_t(y * lineBytes + PixelByte(x, highByteFirst))] >> (7 - x % 8)) & 1;
    }
    void Set(int64_t x, int64_t y, int v)
    {
        if (depth == 8) {
            bytes[size_t(y * lineBytes + x)] = uint8_t(v);
            return;
        }
        uint8_t& b = bytes[size_t(y * lineBytes + PixelByte(x, highByteFirst))];
        uint8_t const bit = uint8_t(0x80 >> (x % 8));
        b = v != 0 ? uint8_t(b | bit) : uint8_t(b & ~bit);
    }
    // Random content, pad bits included; density: the share of set bits (1-bit).
    void Fill(unsigned seed, double density = 0.5)
    {
        std::mt19937 rng(seed);
        if (depth == 8) {
            for (uint8_t& b : bytes)
                b = uint8_t(rng());
            return;
        }
        // A bit is set when a draw falls below density's share of the
        // generator's range (std::bernoulli_distribution takes a logarithm per
        // draw, which made the filling most of an operation test's time).
        uint64_t const below = uint64_t(std::clamp(density, 0.0, 1.0) * 4294967296.0);
        for (uint8_t& b : bytes) {
            unsigned v = 0;
            for (int k = 0; k < 8; ++k)
                v = (v << 1) | (uint64_t(rng()) < below ? 1u : 0u);
            b = uint8_t(v);
        }
    }
};

// The header of a test-kind page holding r (one channel), from a base header.
inline STestPageFile RasterHeader(SRaster const& r, STestPageFile base = STestPageFile())
{
    base.width = r.width;
    base.height = r.height;
    base.depth = r.depth;
    base.packing = r.packing;
    base.highByteFirst = r.highByteFirst;
    base.style = 1;
    if (base.channels.size() != 1)
        base.channels = {{"Black", 0, 0, 0, -1.0}};
    base.withoutBands = true;
    return base;
}

inline void WriteRasterFile(std::string const& posixPath, SRaster const& r, STestPageFile const& base = STestPageFile())
{
    std::string bytes = TestPageFileBytes(RasterHeader(r, base));
    bytes.append(reinterpret_cast<char const*>(r.bytes.data()), r.bytes.size());
    std::ofstream out(posixPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The page at an HFS path read through the test kind's reader, band by band;
// width 0 when it cannot be read.
inline SRaster ReadRasterFile(std::string const& hfsPath, STestPageFile* header = nullptr)
{
    CTestKindPageBuffer page;
    if (!page.Open(nullptr, hfsPath.c_str(), 0x87, true, true))
        return SRaster();
    SRaster r(page.ImageWidth(false), page.ImageHeight(false), page.RasterDepth(), page.PackingUnit(),
              page.HighByteFirst());
    int const bands = page.BandCount();
    for (int b = 0; b < bands; ++b) {
        // The stored rows, not the view's (which inverts RGB rows).
        if (!page.ReadBand(b, false, false))
            return SRaster();
        uint8_t const* rows = page.BandPointer(0);
        int64_t const first = int64_t(b) * page.BandHeight();
        int64_t const lines = std::min<int64_t>(page.BandHeight(), r.height - first);
        std::copy(rows, rows + lines * r.lineBytes, r.bytes.begin() + first * r.lineBytes);
    }
    if (header != nullptr) {
        header->bandHeight = page.BandHeight();
        header->negate = page.ImageNegate();
        header->family = page.ColorantFamily();
    }
    page.CloseFile();
    return r;
}

// ---- References, pixel by pixel -------------------------------------------------------

// The rule pixel by pixel: in ink sense (stored bit XOR m), an ink pixel
// stays only with an ink pixel among its neighbours; outside the stored
// line and above and below the image everything reads m.
inline SRaster CleanReference(SRaster const& r, int m, bool eight)
{
    SRaster out = r;
    int64_t const pixels = r.LinePixels();
    auto ink = [&](int64_t x, int64_t y) -> int {
        if (x < 0 || x >= pixels || y < 0 || y >= r.height)
            return m;
        return r.Get(x, y) ^ m;
    };
    for (int64_t y = 0; y < r.height; ++y) {
        for (int64_t x = 0; x < pixels; ++x) {
            int neighbour = ink(x - 1, y) | ink(x + 1, y) | ink(x, y - 1) | ink(x, y + 1);
            if (eight)
                neighbour |= ink(x - 1, y - 1) | ink(x + 1, y - 1) | ink(x - 1, y + 1) | ink(x + 1, y + 1);
            out.Set(x, y, (ink(x, y) & neighbour) ^ m);
        }
    }
    return out;
}

// Pixel by pixel: the rectangle's pixels, every other stored bit or byte 0.
inline SRaster CropReference(SRaster const& r, int left, int top, int width, int height, int packing)
{
    SRaster out(width, height, r.depth, packing, r.highByteFirst);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.Set(x, y, r.Get(left + x, top + y));
    return out;
}

} // namespace qvtest
