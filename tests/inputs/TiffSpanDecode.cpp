// Fax-coded bilevel strips handed to a reduced view as spans of set pixels:
// every line's spans are exactly the set bits the reader decodes (a line too
// busy for spans comes as those bits), and a view counted from spans is the
// view counted from bits, for any region, scale and number of workers.
#include "database/Color.h"
#include "inputs/tiff/TIFFPageBuffer.h"
#include "raster/BitMap.h"
#include "raster/PageBuffer.h"

#include "support/TiffPages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace qvtest;

// Rows as a screened plate has them, and the lines that are hard on spans:
// runs of 1 to 80 pixels; blank and solid lines; lines of noise (more runs
// than spans may take); runs that touch the first or the last pixel.
std::vector<uint8_t> ScreenRows(STiffPage const& p, uint32_t seed)
{
    size_t const line = TiffScanline(p);
    std::vector<uint8_t> out(line * p.height, 0);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (uint32_t r = 0; r < p.height; ++r) {
        uint8_t* row = out.data() + r * line;
        auto set = [&](uint32_t px) { row[px / 8] |= uint8_t(0x80 >> (px % 8)); };
        switch (r % 7) {
        case 0: // noise
            for (uint32_t px = 0; px < p.width; ++px)
                if (next() & 1)
                    set(px);
            break;
        case 1: // blank
            break;
        case 2: // solid
            for (uint32_t px = 0; px < p.width; ++px)
                set(px);
            break;
        default: {
            bool black = (r % 7) != 3; // some lines start white, some black
            for (uint32_t px = 0; px < p.width;) {
                uint32_t const run = 1 + uint32_t(next() % 80);
                for (uint32_t i = px; i < std::min(p.width, px + run); ++i)
                    if (black)
                        set(i);
                px += run;
                black = !black;
            }
        }
        }
    }
    return out;
}

STiffPage Plate(uint16_t compression, uint32_t width, uint32_t height, uint32_t rowsPerStrip)
{
    STiffPage p;
    p.width = width;
    p.height = height;
    p.photometric = PHOTOMETRIC_MINISWHITE;
    p.compression = compression;
    p.rowsPerStrip = rowsPerStrip;
    p.data = ScreenRows(p, width ^ height);
    return p;
}

bool Bit(uint8_t const* row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

TEST(TiffSpanDecode, SpansAreTheBitsTheReaderDecodes)
{
    struct SCase {
        uint16_t compression;
        uint32_t width, rowsPerStrip;
    };
    for (SCase const c : {SCase{COMPRESSION_CCITTFAX4, 1001, 3}, SCase{COMPRESSION_CCITTFAX4, 1024, 7},
                          SCase{COMPRESSION_CCITTFAX3, 999, 5}}) {
        SCOPED_TRACE("compression " + std::to_string(c.compression) + ", width " + std::to_string(c.width));
        CTiffFolder folder;
        std::string const path = folder.Write("plate.tif", Plate(c.compression, c.width, 70, c.rowsPerStrip));
        ASSERT_FALSE(path.empty());
        CTIFFPageBuffer page;
        ASSERT_TRUE(OpenTiffPage(page, path));
        ASSERT_TRUE(page.DecodesSpans());
        ASSERT_TRUE(page.PrepareWorkerDecoding(2));
        int const rowBytes = int((c.width + 31) / 32 * 4);
        int spanLines = 0, bitLines = 0;
        SBandSpans spans;
        for (int b = 0; b < page.BandCount(); ++b) {
            int const size = page.BandSize(b);
            if (size <= 0)
                continue;
            int const lines = std::min<int>(int(c.rowsPerStrip), 70 - b * int(c.rowsPerStrip));
            std::vector<uint8_t> raw(size_t(size), 0);
            ASSERT_TRUE(page.ReadRawBand(b, raw.data(), unsigned(size)));
            std::vector<uint8_t> again = raw;
            size_t const bytes = size_t(rowBytes) * size_t(lines) + kBandSpare;
            std::vector<uint8_t> reader(bytes, 0xA5), worker(bytes, 0x5A);
            // Entries are added after those there are: the bands one after another.
            size_t const base = spans.first.size();
            ASSERT_TRUE(page.DecompressBand(reader.data(), rowBytes * 8, lines, raw.data(), size, true, b));
            ASSERT_TRUE(page.DecompressBandSpansQuietly(worker.data(), rowBytes * 8, lines, again.data(), size, b,
                                                        &spans));
            ASSERT_EQ(spans.first.size(), base + size_t(lines));
            ASSERT_EQ(spans.count.size(), base + size_t(lines));
            for (int l = 0; l < lines; ++l) {
                uint8_t const* want = reader.data() + size_t(l) * rowBytes;
                if (spans.first[base + size_t(l)] < 0) {
                    ++bitLines;
                    EXPECT_EQ(0, std::memcmp(want, worker.data() + size_t(l) * rowBytes, size_t(rowBytes)))
                        << "band " << b << " line " << l;
                    continue;
                }
                ++spanLines;
                std::vector<bool> got(c.width, false);
                uint32_t end = 0;
                for (int i = 0; i < spans.count[base + size_t(l)]; ++i) {
                    uint32_t const a = spans.pairs[2 * size_t(spans.first[base + size_t(l)] + i)];
                    uint32_t const e = spans.pairs[2 * size_t(spans.first[base + size_t(l)] + i) + 1];
                    // In order, apart, not empty, within the width.
                    ASSERT_TRUE(a < e && e <= c.width && (i == 0 || a > end)) << "band " << b << " line " << l;
                    end = e;
                    for (uint32_t x = a; x < e; ++x)
                        got[x] = true;
                }
                for (int x = 0; x < int(c.width); ++x)
                    ASSERT_EQ(Bit(want, x), got[size_t(x)]) << "band " << b << " line " << l << " pixel " << x;
            }
        }
        // Both kinds of line were met (the noise lines hold more runs than spans may take).
        EXPECT_GT(spanLines, 0);
        EXPECT_GT(bitLines, 0);

        // A strip cut short: what the reader says, and where both decode, the same pixels.
        int const size = page.BandSize(2);
        ASSERT_GT(size, 8);
        std::vector<uint8_t> raw(static_cast<size_t>(size));
        ASSERT_TRUE(page.ReadRawBand(2, raw.data(), unsigned(size)));
        std::vector<uint8_t> cut(raw.begin(), raw.begin() + size / 3), cut2 = cut;
        int const lines = int(c.rowsPerStrip);
        std::vector<uint8_t> reader(size_t(rowBytes) * lines + kBandSpare, 0), worker = reader;
        bool const byReader = page.DecompressBand(reader.data(), rowBytes * 8, lines, cut.data(), size / 3, true, 2);
        bool const byWorker
            = page.DecompressBandSpansQuietly(worker.data(), rowBytes * 8, lines, cut2.data(), size / 3, 2, &spans);
        EXPECT_EQ(byReader, byWorker);
    }
}

TEST(TiffSpanDecode, NoSpansWithoutAFaxCodec)
{
    CTiffFolder folder;
    std::string const path = folder.Write("lzw.tif", Plate(COMPRESSION_LZW, 200, 12, 3));
    ASSERT_FALSE(path.empty());
    CTIFFPageBuffer page;
    ASSERT_TRUE(OpenTiffPage(page, path));
    EXPECT_TRUE(page.DecodesOnWorkers());
    EXPECT_FALSE(page.DecodesSpans());
    ASSERT_TRUE(page.PrepareWorkerDecoding(1));
    int const size = page.BandSize(0);
    ASSERT_GT(size, 0);
    std::vector<uint8_t> raw(static_cast<size_t>(size)), rows(size_t(28) * 3 + kBandSpare);
    ASSERT_TRUE(page.ReadRawBand(0, raw.data(), unsigned(size)));
    SBandSpans spans;
    EXPECT_FALSE(page.DecompressBandSpansQuietly(rows.data(), 28 * 8, 3, raw.data(), size, 0, &spans));
}

// Sets the render's workers while it lives.
struct SSpanWorkers {
    explicit SSpanWorkers(int n) { CPageBuffer::SetRenderWorkers(n); }
    ~SSpanWorkers() { CPageBuffer::SetRenderWorkers(0); }
};

// The reduced view of a region of one plate (view coordinates), as display pixels.
std::vector<uint32_t> RegionView(std::string const& path, int scale, int x0, int y0, int x1, int y1, int workers)
{
    SSpanWorkers set(workers);
    CTIFFPageBuffer page;
    EXPECT_TRUE(OpenTiffPage(page, path));
    page.ShowSeparation(0);
    page.SetViewNegative(false);
    uint8_t const ink[3] = {230, 0, 140};
    page.SetColorantRGB(0, ink, false);
    page.SetReductionScale(scale);
    CBitMap rgb;
    SPaperTint tint;
    CColor paper;
    paper.SetRGB(1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(page.RenderArea(&rgb, nullptr, x0, y0, x1, y1, &tint, true, &paper, -1, nullptr, 0, nullptr,
                                nullptr, 0, nullptr));
    page.EndRender(&rgb, &tint);
    return std::vector<uint32_t>(rgb.Words(), rgb.Words() + rgb.PixelCount());
}

TEST(TiffSpanDecode, ViewsFromSpansAreViewsFromBits)
{
    // The same rows stored plain (counted from bits) and fax-coded (from spans).
    CTiffFolder folder;
    uint32_t const width = 2077, height = 611;
    std::string const plain = folder.Write("plain.tif", Plate(COMPRESSION_NONE, width, height, 5));
    std::string const g4 = folder.Write("g4.tif", Plate(COMPRESSION_CCITTFAX4, width, height, 3));
    std::string const g3 = folder.Write("g3.tif", Plate(COMPRESSION_CCITTFAX3, width, height, 200));
    ASSERT_FALSE(plain.empty() || g4.empty() || g3.empty());
    struct SRegion {
        int scale, x0, y0, x1, y1; // x1, y1 < 0: to the image's last whole view pixel
    };
    // Field kernels (8), cells across words (3, 26), cells wider than a word
    // (40); regions that start inside a word and a cell row away from a border.
    for (SRegion r : {SRegion{3, 0, 0, -1, -1}, SRegion{8, 0, 0, -1, -1}, SRegion{26, 0, 0, -1, -1},
                      SRegion{40, 0, 0, -1, -1}, SRegion{3, 17, 9, 400, 150}, SRegion{26, 5, 3, 60, 15}}) {
        int const x1 = r.x1 >= 0 ? r.x1 : int(width - 1) / r.scale, y1 = r.y1 >= 0 ? r.y1 : int(height - 1) / r.scale;
        SCOPED_TRACE("scale " + std::to_string(r.scale) + " from " + std::to_string(r.x0) + "," + std::to_string(r.y0));
        std::vector<uint32_t> const want = RegionView(plain, r.scale, r.x0, r.y0, x1, y1, 1);
        ASSERT_FALSE(want.empty());
        for (std::string const& path : {g4, g3})
            for (int workers : {1, 3, 8}) {
                std::vector<uint32_t> const got = RegionView(path, r.scale, r.x0, r.y0, x1, y1, workers);
                ASSERT_EQ(got.size(), want.size());
                size_t diff = 0;
                while (diff < want.size() && want[diff] == got[diff])
                    ++diff;
                EXPECT_EQ(diff, want.size()) << (path == g4 ? "G4" : "G3") << ", " << workers
                                             << " workers: first differs at pixel " << diff;
            }
    }
}

} // namespace
