// Rasters, a naive reference rotation and a callback harness for the tests of
// the rotate engine (and of the operations built on it).
//
// A raster is held whole in its stored form: lines of bytesInLine bytes, 1-bit
// lines in the stream layout (high byte first) or the native one (32-bit
// little-endian words; the bytes after the last whole word in stream order).
// Pixels are read and written one at a time through PixelPlace, which states
// the layouts independently of the code under test.
//
//     qvtest::SRotateRaster src = qvtest::MakeRotateRaster(33, 257, 1, 64, true, qvtest::RotateContent::Random);
//     qvtest::CRotateHarness h(src, 50, 37);
//     CBKWRotate engine;
//     ASSERT_TRUE(engine.Rotate(h.Image(), h.Callbacks(), 90, false, nullptr));
//     EXPECT_EQ(h.output, qvtest::ReferenceRotation(src, 90, false).bytes);
#pragma once

#include "operations/BKWRotate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qvtest {

// Bytes of a stored line: the width rounded up to the packing unit, in bits
// at depth 1 and in bytes at depth 8.
inline int StoredLineBytes(int width, int depth, int packing)
{
    const int rounded = (width + packing - 1) / packing * packing;
    return depth == 1 ? rounded / 8 : rounded;
}

struct SPixelPlace {
    size_t byte;
    int bit;
};

// Where 1-bit pixel x of a stored line lies.
inline SPixelPlace PixelPlace(int x, int bytesInLine, bool stream)
{
    if (stream || x / 32 >= bytesInLine / 4)
        return {size_t(x / 8), 7 - x % 8};
    return {size_t(4 * (x / 32) + 3 - (x % 32) / 8), 7 - x % 8};
}

struct SRotateRaster {
    int width = 0;
    int height = 0;
    int depth = 1;
    int packing = 32;
    bool highByteFirst = false;
    int bytesInLine = 0;
    std::vector<uint8_t> bytes;

    int Get(int x, int y) const
    {
        uint8_t const* line = bytes.data() + size_t(y) * size_t(bytesInLine);
        if (depth == 8)
            return line[x];
        const SPixelPlace p = PixelPlace(x, bytesInLine, highByteFirst);
        return (line[p.byte] >> p.bit) & 1;
    }
    void Set(int x, int y, int v)
    {
        uint8_t* line = bytes.data() + size_t(y) * size_t(bytesInLine);
        if (depth == 8) {
            line[x] = uint8_t(v);
            return;
        }
        const SPixelPlace p = PixelPlace(x, bytesInLine, highByteFirst);
        line[p.byte] = uint8_t(v ? line[p.byte] | (1u << p.bit) : line[p.byte] & ~(1u << p.bit));
    }
};

inline SRotateRaster EmptyRotateRaster(int width, int height, int depth, int packing, bool highByteFirst)
{
    SRotateRaster r;
    r.width = width;
    r.height = height;
    r.depth = depth;
    r.packing = packing;
    r.highByteFirst = highByteFirst;
    r.bytesInLine = StoredLineBytes(width, depth, packing);
    r.bytes.assign(size_t(r.bytesInLine) * size_t(height), 0);
    return r;
}

enum class RotateContent {
    Random,     // every pixel random, pad bits random too (they must not reach the output)
    Blank,      // all 0
    Ones,       // every pixel 1, pad 0
    Structured, // large dots on a ramp: compresses well, with blank and solid areas
};

inline char const* RotateContentName(RotateContent c)
{
    switch (c) {
    case RotateContent::Random: return "random";
    case RotateContent::Blank: return "blank";
    case RotateContent::Ones: return "ones";
    case RotateContent::Structured: return "structured";
    }
    return "?";
}

inline SRotateRaster MakeRotateRaster(int width, int height, int depth, int packing, bool highByteFirst,
                                      RotateContent content, uint32_t seed = 7)
{
    SRotateRaster r = EmptyRotateRaster(width, height, depth, packing, highByteFirst);
    std::mt19937 random(seed);
    if (content == RotateContent::Random) {
        for (uint8_t& b : r.bytes)
            b = uint8_t(random());
        return r;
    }
    if (content == RotateContent::Blank)
        return r;
    const int top = depth == 1 ? 1 : 255;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int v = top;
            if (content == RotateContent::Structured) {
                // Dots of 20 pixels whose size grows to the right; the left
                // edge stays blank and the right edge solid.
                const int dx = x % 20 - 10, dy = y % 20 - 10;
                const int radius2 = x * 140 / (width + 1);
                v = x < 70 ? 0 : (dx * dx + dy * dy < radius2 ? (depth == 1 ? 1 : (x * 7 + y) & 0xFF) : 0);
                if (width - x <= 40)
                    v = top;
            }
            r.Set(x, y, v);
        }
    return r;
}

// Pixel by pixel: each source pixel set at its target.
inline SRotateRaster ReferenceRotation(SRotateRaster const& src, int rotation, bool mirror)
{
    const int W = src.width, H = src.height;
    const bool quarter = rotation == 90 || rotation == 270;
    SRotateRaster out = EmptyRotateRaster(quarter ? H : W, quarter ? W : H, src.depth, src.packing, src.highByteFirst);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int tx = x, ty = y;
            switch (rotation * 2 + (mirror ? 1 : 0)) {
            case 0: tx = x, ty = y; break;
            case 1: tx = W - 1 - x, ty = y; break;
            case 180: tx = H - 1 - y, ty = x; break;
            case 181: tx = y, ty = x; break;
            case 360: tx = W - 1 - x, ty = H - 1 - y; break;
            case 361: tx = x, ty = H - 1 - y; break;
            case 540: tx = y, ty = W - 1 - x; break;
            case 541: tx = H - 1 - y, ty = W - 1 - x; break;
            }
            out.Set(tx, ty, src.Get(x, y));
        }
    return out;
}

// Serves a raster's bands to the engine and collects what it writes.
class CRotateHarness {
public:
    CRotateHarness(SRotateRaster const& source, int bandHeight, int outBandHeight)
        : m_Source(source), m_BandHeight(bandHeight), m_OutBandHeight(outBandHeight)
    {
        const int bands = (source.height + bandHeight - 1) / bandHeight;
        for (int b = 0; b < bands; ++b) {
            const size_t from = size_t(b) * size_t(bandHeight) * size_t(source.bytesInLine);
            const size_t to = std::min(source.bytes.size(), from + size_t(bandHeight) * size_t(source.bytesInLine));
            std::vector<uint8_t> band(source.bytes.begin() + long(from), source.bytes.begin() + long(to));
            bool zero = true;
            for (uint8_t v : band)
                zero = zero && v == 0;
            m_Bands.push_back(band);
            m_Blank.push_back(zero);
        }
        bandSizes.assign(size_t(bands), -1);
    }

    SRotateImage Image() const
    {
        SRotateImage image;
        image.width = m_Source.width;
        image.height = m_Source.height;
        image.highByteFirst = m_Source.highByteFirst;
        image.depth = m_Source.depth;
        image.packingUnit = m_Source.packing;
        image.channels = 1;
        image.bandHeight = m_BandHeight;
        image.outBandHeight = m_OutBandHeight;
        return image;
    }

    SRotateCallbacks Callbacks()
    {
        SRotateCallbacks c;
        c.OpenOutput = [](void* u, SRasterLayout const& layout) { return Self(u)->OnOpen(layout); };
        c.GetBand = [](void* u, int band, bool* blank) { return Self(u)->OnGetBand(band, blank); };
        c.WriteBand = [](void* u, int band, void* data, int lineWidth, int lines, int depth, int packing) {
            return Self(u)->OnWriteBand(band, data, lineWidth, lines, depth, packing);
        };
        c.SourceDone = [](void* u) {
            Self(u)->Log("source done");
            ++Self(u)->sourceDoneCalls;
            return Self(u)->sourceDoneResult;
        };
        c.OutputDone = [](void* u) {
            Self(u)->Log("output done");
            ++Self(u)->outputDoneCalls;
            if (Self(u)->onOutputDone && !Self(u)->onOutputDone())
                return false;
            return Self(u)->outputDoneResult;
        };
        c.BandSize = [](void* u, int band) { return Self(u)->OnBandSize(band); };
        c.LoadBand = [](void* u, int band) { return Self(u)->OnLoad(band); };
        c.ReleaseBand = [](void* u, int band) { Self(u)->OnRelease(band); };
        c.Progress = [](void* u, int done, int total) {
            ++Self(u)->progressCalls;
            return Self(u)->onProgress ? Self(u)->onProgress(done, total) : true;
        };
        c.user = this;
        return c;
    }

    // Bands that are all 0 are reported blank (GetBand gives null, BandSize
    // 0); this reports band b as blank or not whatever it holds.
    void SetBlank(int band, bool blank) { m_Blank[size_t(band)] = blank; }

    bool SourceUnchanged() const
    {
        std::vector<uint8_t> all;
        for (auto const& b : m_Bands)
            all.insert(all.end(), b.begin(), b.end());
        return all == m_Source.bytes;
    }

    // ---- Scripted behaviour ---------------------------------------------------
    std::vector<int> bandSizes;      // >= 0: BandSize reports this for the band
    int failGetBand = -1;            // GetBand of this band gives null without blank
    int failLoadBand = -1;           // LoadBand of this band fails
    int failWriteBand = -1;          // WriteBand of this output band fails
    bool openResult = true;
    bool sourceDoneResult = true;
    bool outputDoneResult = true;
    std::function<bool(int, int)> onProgress;
    // Also called when the output is opened, with every band written and when
    // the output is done (for writing it to a file); false fails the call.
    std::function<bool()> onOpen;
    std::function<bool(int, void const*, size_t)> onWriteBand;
    std::function<bool()> onOutputDone;

    // ---- What happened --------------------------------------------------------
    bool opened = false;
    SRasterLayout layout;
    std::vector<uint8_t> output; // every output line, in order
    std::vector<int> bandLines;  // lines of each output band
    std::vector<std::string> log;
    int sourceDoneCalls = 0;
    int outputDoneCalls = 0;
    int progressCalls = 0;
    int loaded = 0;     // bands loaded and not yet released
    int mostLoaded = 0; // most at once
    int64_t mostLoadedBytes = 0;
    std::string error;  // first inconsistency seen in the calls

private:
    static CRotateHarness* Self(void* u) { return static_cast<CRotateHarness*>(u); }
    void Log(std::string s) { log.push_back(std::move(s)); }
    void Error(std::string const& s)
    {
        if (error.empty())
            error = s;
    }

    bool OnOpen(SRasterLayout const& l)
    {
        Log("open");
        opened = true;
        layout = l;
        if (onOpen && !onOpen())
            return false;
        return openResult;
    }

    void const* OnGetBand(int band, bool* blank)
    {
        Log("get " + std::to_string(band));
        if (band < 0 || band >= int(m_Bands.size())) {
            Error("GetBand out of range");
            *blank = false;
            return nullptr;
        }
        if (band == failGetBand) {
            *blank = false;
            return nullptr;
        }
        *blank = m_Blank[size_t(band)];
        return *blank ? nullptr : m_Bands[size_t(band)].data();
    }

    bool OnWriteBand(int band, void* data, int lineWidth, int lines, int depth, int packing)
    {
        Log("write " + std::to_string(band));
        if (band != int(bandLines.size()))
            Error("bands written out of order");
        if (!opened)
            Error("band written before the output was opened");
        if (lineWidth != layout.lineWidth || depth != layout.depth || packing != layout.packingUnit)
            Error("band written with another layout than announced");
        if (lines <= 0 || lines > layout.bandHeight)
            Error("band line count outside the band height");
        if (band == failWriteBand)
            return false;
        const size_t n = size_t(lines) * size_t(layout.bytesInLine);
        auto const* p = static_cast<uint8_t const*>(data);
        output.insert(output.end(), p, p + n);
        bandLines.push_back(lines);
        return onWriteBand ? onWriteBand(band, data, n) : true;
    }

    int OnBandSize(int band)
    {
        if (band < 0 || band >= int(m_Bands.size())) {
            Error("BandSize out of range");
            return 0;
        }
        const int forced = bandSizes[size_t(band)];
        return forced >= 0 ? forced : (m_Blank[size_t(band)] ? 0 : int(m_Bands[size_t(band)].size()));
    }

    bool OnLoad(int band)
    {
        Log("load " + std::to_string(band));
        if (band == failLoadBand)
            return false;
        ++loaded;
        m_LoadedBytes += OnBandSize(band);
        mostLoaded = std::max(mostLoaded, loaded);
        mostLoadedBytes = std::max(mostLoadedBytes, m_LoadedBytes);
        return true;
    }

    void OnRelease(int band)
    {
        Log("release " + std::to_string(band));
        --loaded;
        m_LoadedBytes -= OnBandSize(band);
    }

    SRotateRaster m_Source;
    int m_BandHeight;
    int m_OutBandHeight;
    std::vector<std::vector<uint8_t>> m_Bands;
    std::vector<bool> m_Blank;
    int64_t m_LoadedBytes = 0;
};

} // namespace qvtest
