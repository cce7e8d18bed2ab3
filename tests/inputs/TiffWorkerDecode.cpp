// Bilevel TIFF strips decoded on the render's workers, each worker through a
// libtiff handle of its own: a worker's band is the band the reader's own
// decoder gives, and a reduced view rendered on many workers is the view
// rendered on one, byte for byte.
#include "database/Color.h"
#include "database/DotGain.h"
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

// A G4 plate of three-line strips, as Ghostscript's separations come: rows
// of a pattern, blank ones among them.
STiffPage Plate(uint32_t width, uint32_t height)
{
    STiffPage p;
    p.width = width;
    p.height = height;
    p.photometric = PHOTOMETRIC_MINISWHITE;
    p.compression = COMPRESSION_CCITTFAX4;
    p.rowsPerStrip = 3;
    p.data = PatternRows(p, 29, height / 3, height / 3 + 40);
    return p;
}

// Sets the render's workers while it lives.
struct SRenderWorkers {
    explicit SRenderWorkers(int n) { CPageBuffer::SetRenderWorkers(n); }
    ~SRenderWorkers() { CPageBuffer::SetRenderWorkers(0); }
};

TEST(TiffWorkerDecode, AWorkersBandIsTheReadersBand)
{
    CTiffFolder folder;
    std::string const path = folder.Write("plate.tif", Plate(1000, 120));
    ASSERT_FALSE(path.empty());
    CTIFFPageBuffer page;
    ASSERT_TRUE(OpenTiffPage(page, path));
    ASSERT_TRUE(page.DecodesOnWorkers());
    ASSERT_TRUE(page.PrepareWorkerDecoding(3));
    int const rowBytes = (1000 + 31) / 32 * 4; // rows padded to whole words
    int const bitsPerLine = rowBytes * 8;
    for (int b = 0; b < page.BandCount(); ++b) {
        int const size = page.BandSize(b);
        if (size <= 0)
            continue;
        std::vector<uint8_t> raw(static_cast<size_t>(size));
        std::vector<uint8_t> again;
        ASSERT_TRUE(page.ReadRawBand(b, raw.data(), unsigned(size)));
        again = raw;
        size_t const bytes = size_t(rowBytes) * 3 + kBandSpare;
        std::vector<uint8_t> reader(bytes, 0xA5), worker(bytes, 0x5A);
        ASSERT_TRUE(page.DecompressBand(reader.data(), bitsPerLine, 3, raw.data(), size, true, b)) << b;
        ASSERT_TRUE(page.DecompressBandQuietly(worker.data(), bitsPerLine, 3, again.data(), size, true, b)) << b;
        ASSERT_EQ(0, std::memcmp(reader.data(), worker.data(), size_t(rowBytes) * 3)) << "band " << b;
    }
    // A strip cut short: the worker says what the reader says, and where
    // both decode, they decode the same bytes.
    int const size = page.BandSize(1);
    ASSERT_GT(size, 8);
    std::vector<uint8_t> raw(static_cast<size_t>(size));
    ASSERT_TRUE(page.ReadRawBand(1, raw.data(), unsigned(size)));
    std::vector<uint8_t> cut(raw.begin(), raw.begin() + size / 2), cut2 = cut;
    size_t const bytes = size_t(rowBytes) * 3 + kBandSpare;
    std::vector<uint8_t> reader(bytes, 0), worker(bytes, 0);
    bool const byReader = page.DecompressBand(reader.data(), bitsPerLine, 3, cut.data(), size / 2, true, 1);
    bool const byWorker = page.DecompressBandQuietly(worker.data(), bitsPerLine, 3, cut2.data(), size / 2, true, 1);
    EXPECT_EQ(byReader, byWorker);
    if (byReader && byWorker)
        EXPECT_EQ(0, std::memcmp(reader.data(), worker.data(), size_t(rowBytes) * 3));
}

// The packed render's reduced view of one plate, as display pixels.
std::vector<uint32_t> View(std::string const& path, int scale, bool dotGain, int workers)
{
    SRenderWorkers set(workers);
    CTIFFPageBuffer page;
    EXPECT_TRUE(OpenTiffPage(page, path));
    page.ShowSeparation(0);
    page.SetViewNegative(false);
    uint8_t const ink[3] = {0, 160, 230};
    page.SetColorantRGB(0, ink, false);
    page.SetReductionScale(scale);
    CDotGainSet gains;
    if (dotGain) {
        gains.GetColor(0).SetEnableColor(true);
        gains.GetColor(0).SetLaserDot(0.6f);
        page.SetDotGain(true, &gains);
    }
    int const w = (page.ImageWidth(false) + scale - 1) / scale, h = (page.ImageHeight(false) + scale - 1) / scale;
    CBitMap rgb;
    SPaperTint tint;
    CColor paper;
    paper.SetRGB(1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(page.RenderArea(&rgb, nullptr, 0, 0, w - 1, h - 1, &tint, true, &paper, -1, nullptr, 0, nullptr,
                                nullptr, 0, nullptr));
    page.EndRender(&rgb, &tint);
    return std::vector<uint32_t>(rgb.Words(), rgb.Words() + rgb.PixelCount());
}

TEST(TiffWorkerDecode, ManyWorkersRenderWhatOneRenders)
{
    CTiffFolder folder;
    std::string const path = folder.Write("plate.tif", Plate(2051, 907));
    ASSERT_FALSE(path.empty());
    for (int scale : {3, 8})
        for (bool dotGain : {false, true}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + (dotGain ? ", dot gain" : ""));
            std::vector<uint32_t> const one = View(path, scale, dotGain, 1);
            ASSERT_FALSE(one.empty());
            for (int workers : {2, 8}) {
                std::vector<uint32_t> const many = View(path, scale, dotGain, workers);
                ASSERT_EQ(many.size(), one.size()) << workers;
                size_t diff = 0;
                while (diff < one.size() && one[diff] == many[diff])
                    ++diff;
                EXPECT_EQ(diff, one.size()) << workers << " workers differ first at pixel " << diff;
            }
        }
}

} // namespace

namespace {

TEST(TiffWorkerRead, AWorkersBytesAreTheReadersBytes)
{
    CTiffFolder folder;
    std::string const path = folder.Write("plate.tif", Plate(1000, 120));
    ASSERT_FALSE(path.empty());
    CTIFFPageBuffer page;
    ASSERT_TRUE(OpenTiffPage(page, path));
    ASSERT_TRUE(page.ReadsOnWorkers());
    ASSERT_TRUE(page.PrepareWorkerDecoding(2));
    auto readerBytes = [&](int band) {
        std::vector<uint8_t> raw(static_cast<size_t>(page.BandSize(band)));
        EXPECT_TRUE(page.ReadRawBand(band, raw.data(), unsigned(raw.size())));
        return raw;
    };
    // Runs of strips that follow one another in the file, and runs with gaps
    // (a strip left out, strips out of order): back to back, as the reader reads them.
    for (std::vector<int> const& bands : {std::vector<int>{0, 1, 2, 3}, std::vector<int>{0, 2, 3, 7},
                                          std::vector<int>{5, 4}, std::vector<int>{39}}) {
        std::vector<uint8_t> want;
        std::vector<int> sizes;
        for (int b : bands) {
            ASSERT_GT(page.BandSize(b), 0) << b;
            std::vector<uint8_t> const raw = readerBytes(b);
            want.insert(want.end(), raw.begin(), raw.end());
            sizes.push_back(int(raw.size()));
        }
        std::vector<uint8_t> got(want.size() + 16, 0xEE);
        ASSERT_TRUE(page.ReadRawBandsQuietly(bands.data(), sizes.data(), int(bands.size()), got.data()));
        EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size())) << "from band " << bands[0];
        EXPECT_EQ(0xEE, got[want.size()]); // nothing past the bands' bytes
    }
    // A size that is not the band's, or a band that is not there: nothing read.
    int const band = 1, wrong = page.BandSize(1) + 1, none = page.BandCount();
    std::vector<uint8_t> room(size_t(wrong) + 16);
    EXPECT_FALSE(page.ReadRawBandsQuietly(&band, &wrong, 1, room.data()));
    int const size = 8;
    EXPECT_FALSE(page.ReadRawBandsQuietly(&none, &size, 1, room.data()));
}

} // namespace
