// Writing a modified separation as a TIFF file: the source's directory
// copied tag for tag with the job name, ImageDescription and geometry of the
// new separation, the raster in strips or tiles with the source's
// compression, sources that cannot be written, and abandoned outputs.
#include "inputs/tiff/TIFFFile.h"
#include "inputs/tiff/TIFFPageBufferWriter.h"
#include "inputs/tiff/TIFFTags.h"

#include "support/TestPageBuffer.h"
#include "support/TiffPages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using qvtest::CTiffFolder;
using qvtest::FirstMessage;
using qvtest::OpenTiffPage;
using qvtest::STiffPage;

namespace {

// Everything of a file's first directory a test looks at.
struct SFile {
    bool opened = false;
    // A tag the file lacks leaves its field at the value set here, unless libtiff supplies a
    // default for it.
    uint32_t width = 0, height = 0, rows = 0, tileWidth = 0, tileLength = 0;
    uint16_t compression = 0, photometric = 0, fillOrder = 0, page = 0;
    bool hasPhotometric = false, hasDescription = false;
    std::string jobName, description, software;
    std::vector<uint8_t> creo, xmp, equivalent;
    float xres = 0;
};

// Reads the directory back through CTIFFFile, apart from the page buffer the pixel checks use.
// Text and byte values are copied into the result, so nothing in it points into the file once the
// local handle is gone.
SFile Inspect(std::string const& hfs)
{
    SFile f;
    SetTIFFJobNameTag(0);
    CTIFFFile file;
    // A file that does not open comes back with opened still false and the rest at defaults. The
    // tests of abandoned outputs look for just this.
    if (!file.Open(hfs.c_str(), kTIFFRead))
        return f;
    f.opened = true;
    TIFF* t = file.Handle();
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &f.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &f.height);
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &f.rows);
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &f.tileWidth);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &f.tileLength);
    TIFFGetField(t, TIFFTAG_COMPRESSION, &f.compression);
    // The return value is kept because the field alone cannot tell a missing tag from
    // PHOTOMETRIC_MINISWHITE, which is 0.
    f.hasPhotometric = TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &f.photometric) == 1;
    TIFFGetField(t, TIFFTAG_FILLORDER, &f.fillOrder);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &f.xres);
    // libtiff stores two values for PAGENUMBER, the page and the total, so the call needs both
    // pointers although only the page is kept.
    uint16_t pages = 0;
    TIFFGetField(t, TIFFTAG_PAGENUMBER, &f.page, &pages);
    char const* text = nullptr;
    if (GetTIFFJobName(t, &text, nullptr))
        f.jobName = text;
    f.hasDescription = GetTIFFText(t, TIFFTAG_IMAGEDESCRIPTION, &text);
    if (f.hasDescription)
        f.description = text;
    // The same pointer serves all three texts. It is used only when its call succeeds, or a file
    // without this tag would show the text found before.
    if (GetTIFFText(t, TIFFTAG_SOFTWARE, &text))
        f.software = text;
    uint8_t const* bytes = nullptr;
    uint32_t count = 0;
    if (GetTIFFBytes(t, kTIFFTagCreoData, &bytes, &count))
        f.creo.assign(bytes, bytes + count);
    if (GetTIFFBytes(t, TIFFTAG_XMLPACKET, &bytes, &count))
        f.xmp.assign(bytes, bytes + count);
    if (GetTIFFBytes(t, kTIFFTagCMYKEquivalent, &bytes, &count))
        f.equivalent.assign(bytes, bytes + count);
    return f;
}

// Every band of the source's separation 0 through the writer, as an
// operation hands them over (rows padded to the source's packing unit).
bool CopyThrough(CTIFFPageBuffer& source, CPageBufferWriter& writer, int firstRow = 0, int rows = -1)
{
    // The default of -1 rows means the whole height and goes with firstRow 0: with a later first
    // row the loop would run past the source's end.
    int height = rows < 0 ? source.ImageHeight(false) : rows;
    // Bands are cut to the source's height for reading and for writing alike. With 40 rows in
    // bands of 16 the writer gets 16, 16 and 8 lines.
    int bandHeight = source.BandHeight();
    for (int b = 0; b * bandHeight < height; ++b) {
        int lines = std::min(bandHeight, height - b * bandHeight);
        std::vector<uint8_t> band;
        for (int r = 0; r < lines; ++r) {
            // The first row need not start a band, so each row is looked up by itself: with
            // firstRow 5 and bands of 16, the first line of output band 1 is y = 21, row 5 of
            // source band 1. The band is read again for every row, which is slow but keeps the
            // lookup free of state.
            int y = firstRow + b * bandHeight + r;
            std::vector<uint8_t> one = qvtest::BandRows(source, y / bandHeight, 0);
            int rowBytes = source.BandState().RowBytes;
            band.insert(band.end(), one.begin() + (y % bandHeight) * rowBytes,
                        one.begin() + (y % bandHeight + 1) * rowBytes);
        }
        // An ImageWidth of -1 counts as not set, and the source's width holds. The rows are not
        // cut to a narrower width here; the crop test builds its own bands for that.
        int width = writer.ImageWidth != -1 ? writer.ImageWidth : source.ImageWidth(false);
        if (!writer.WriteBand(b, band.data(), width, lines, source.RasterDepth(), source.PackingUnit()))
            return false;
    }
    return true;
}

// The decoded rows of all bands, top to bottom, padding included. A page that does not open gives
// an empty vector, and two empty vectors compare equal, so a caller must know by other means that
// at least one side was read.
std::vector<uint8_t> PixelsOf(std::string const& hfs)
{
    CRecordingDialogs dialogs;
    CTIFFPageBuffer page;
    std::vector<uint8_t> all;
    if (!OpenTiffPage(page, hfs))
        return all;
    for (int b = 0; b < page.BandCount(); ++b) {
        std::vector<uint8_t> rows = qvtest::BandRows(page, b, 0);
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

// A one-bit page of 40 rows in strips of 16, 16 and 8. Its job name ends in the ink's letter in
// brackets, the part a copy for another separation has to change.
STiffPage Source()
{
    STiffPage p;
    p.width = 100;
    p.height = 40;
    p.rowsPerStrip = 16;
    p.compression = COMPRESSION_CCITTFAX4;
    p.fillOrder = FILLORDER_LSB2MSB;
    p.bigEndian = true;
    p.jobName = "12. Brochure (C)";
    p.imageDescription = "Cyan";
    p.software = "Producer";
    p.pageNumber = 12;
    p.creo = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    p.xmp = {'<', 'x', '/', '>'};
    p.cmykEquivalent = {10, 20, 30, 40};
    p.xResolution = p.yResolution = 2540;
    p.data = qvtest::PatternRows(p, 3, 16, 24);
    return p;
}

TEST(TiffWriter, TheCopyHasTheSourcesDirectoryWithTheNewSeparationsNames)
{
    CTiffFolder folder;
    std::string from = folder.Write("source.tif", Source());
    CRecordingDialogs dialogs;
    CTIFFPageBuffer source;
    ASSERT_TRUE(OpenTiffPage(source, from)) << FirstMessage(dialogs);
    // The source chooses the kind of writer, and the caller owns it.
    std::unique_ptr<CPageBufferWriter> writer(source.NewPageBufferWriter());
    ASSERT_NE(writer, nullptr);
    std::string to = folder.HFS("sub:folder:copy.tif");
    ASSERT_TRUE(writer->Open(nullptr, to.c_str(), "Magenta", &source));
    ASSERT_TRUE(CopyThrough(source, *writer));
    // Close comes before the file is looked at: until it succeeds the output has no directory to
    // read.
    ASSERT_TRUE(writer->Close(false));

    SFile f = Inspect(to);
    ASSERT_TRUE(f.opened);
    // Only the bracketed letter follows the new separation's name, C to M for Magenta; the rest of
    // the job name stays. The description becomes the whole name.
    EXPECT_EQ(f.jobName, "12. Brochure (M)");
    EXPECT_EQ(f.description, "Magenta");
    EXPECT_EQ(f.software, "Producer");
    EXPECT_EQ(f.page, 12);
    EXPECT_EQ(f.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(f.fillOrder, FILLORDER_LSB2MSB);
    EXPECT_EQ(f.rows, 16u);
    EXPECT_FLOAT_EQ(f.xres, 2540.0f);
    EXPECT_EQ(f.creo, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(f.xmp, (std::vector<uint8_t>{'<', 'x', '/', '>'}));
    EXPECT_EQ(f.equivalent, (std::vector<uint8_t>{10, 20, 30, 40}));
    // Compared as decoded rows, so the check does not depend on how the compressed bytes of the
    // two files are laid out.
    EXPECT_EQ(PixelsOf(to), PixelsOf(from));
}

TEST(TiffWriter, ShortJobNamesAndMissingDescriptionsStayAsTheyAre)
{
    CTiffFolder folder;
    STiffPage p = Source();
    // No bracketed ink letter here, so Magenta has nothing to replace.
    p.jobName = "Job1";
    // An empty STiffText leaves the tag out of the source, and the writer must not add a
    // description of its own.
    p.imageDescription = qvtest::STiffText();
    std::string from = folder.Write("source.tif", p);
    CTIFFPageBuffer source;
    ASSERT_TRUE(OpenTiffPage(source, from));
    CTIFFPageBufferWriter writer;
    std::string to = folder.HFS("copy.tif");
    ASSERT_TRUE(writer.Open(nullptr, to.c_str(), "Magenta", &source));
    ASSERT_TRUE(CopyThrough(source, writer));
    ASSERT_TRUE(writer.Close(false));
    SFile f = Inspect(to);
    EXPECT_EQ(f.jobName, "Job1");
    EXPECT_FALSE(f.hasDescription);
}

TEST(TiffWriter, ACropGivesAFileOfThatSizeWithTheSourcesCompression)
{
    CTiffFolder folder;
    std::string from = folder.Write("source.tif", Source());
    CTIFFPageBuffer source;
    ASSERT_TRUE(OpenTiffPage(source, from));
    CTIFFPageBufferWriter writer;
    // The geometry is set before Open, which writes the output's directory from it in place of the
    // source's: strips of 8 rows here, not 16.
    writer.ImageWidth = 64;
    writer.ImageHeight = 30;
    writer.BandHeight = 8;
    std::string to = folder.HFS("crop.tif");
    ASSERT_TRUE(writer.Open(nullptr, to.c_str(), "Cyan", &source));
    // Rows 5 to 34 of the source, their first 64 pixels (rows keep their padding).
    CTIFFPageBuffer rows;
    ASSERT_TRUE(OpenTiffPage(rows, from));
    int written = 0;
    // 30 rows in bands of 8 make four bands of 8, 8, 8 and 6 lines.
    for (int b = 0; written < 30; ++b) {
        int lines = std::min(8, 30 - written);
        std::vector<uint8_t> band;
        for (int r = 0; r < lines; ++r) {
            int y = 5 + written + r;
            // Both 16s belong to the source: 16 rows to a band, and 16 bytes to a row, as 100
            // one-bit pixels take 13 bytes, padded to 32 bits. The first 64 pixels are 8 of those
            // bytes. For b = 1 and r = 3, y is 16: row 0 of source band 1.
            std::vector<uint8_t> one = qvtest::BandRows(rows, y / 16, 0);
            band.insert(band.end(), one.begin() + (y % 16) * 16, one.begin() + (y % 16) * 16 + 8);
        }
        ASSERT_TRUE(writer.WriteBand(b, band.data(), 64, lines, 1, 32));
        written += lines;
    }
    ASSERT_TRUE(writer.Close(false));
    SFile f = Inspect(to);
    EXPECT_EQ(f.width, 64u);
    EXPECT_EQ(f.height, 30u);
    EXPECT_EQ(f.rows, 8u);
    EXPECT_EQ(f.compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(f.jobName, "12. Brochure (C)");
    STiffPage p = Source();
    std::vector<uint8_t> got = PixelsOf(to);
    // Asserted before the comparison below, which would otherwise read past a short result.
    ASSERT_EQ(got.size(), size_t(30 * 8));
    for (int y = 0; y < 30; ++y)
        EXPECT_EQ(0, std::memcmp(got.data() + 8 * y, qvtest::TiffRow(p, 0, uint32_t(5 + y)), 8)) << y;
}

TEST(TiffWriter, ATiledSourceIsWrittenTileByTileTheLastBandPaddedWithZeros)
{
    CTiffFolder folder;
    STiffPage p;
    p.width = 100;
    p.height = 100;
    p.tileWidth = 64;
    p.tileLength = 64;
    p.compression = COMPRESSION_LZW;
    p.data = qvtest::PatternRows(p, 8);
    std::string from = folder.Write("tiled.tif", p);
    CTIFFPageBuffer source;
    ASSERT_TRUE(OpenTiffPage(source, from));
    // A band of a tiled page is one row of tiles, so 100 rows make a band of 64 and one of 36.
    EXPECT_EQ(source.BandHeight(), 64);
    CTIFFPageBufferWriter writer;
    std::string to = folder.HFS("copy.tif");
    ASSERT_TRUE(writer.Open(nullptr, to.c_str(), "Black", &source));
    ASSERT_TRUE(CopyThrough(source, writer));
    ASSERT_TRUE(writer.Close(false));
    SFile f = Inspect(to);
    EXPECT_EQ(f.tileWidth, 64u);
    EXPECT_EQ(f.tileLength, 64u);
    EXPECT_EQ(f.compression, COMPRESSION_LZW);
    EXPECT_EQ(PixelsOf(to), PixelsOf(from));

    // The tiles of band 1 hold its 36 rows, then 28 rows of zeros; past the
    // image's width they are zero too.
    TIFF* t = TIFFOpen(folder.Posix("copy.tif").c_str(), "r");
    ASSERT_NE(t, nullptr);
    // Two tiles across and two down, numbered row by row: 2 and 3 are the lower pair that band 1
    // fills.
    ASSERT_EQ(TIFFNumberOfTiles(t), 4u);
    std::vector<uint8_t> tile(size_t(TIFFTileSize(t)));
    for (uint32_t i = 2; i < 4; ++i) {
        // 64 one-bit pixels are 8 bytes a row, over 64 rows.
        ASSERT_EQ(TIFFReadEncodedTile(t, i, tile.data(), tmsize_t(tile.size())), tmsize_t(8 * 64));
        for (int r = 0; r < 64; ++r)
            for (int x = 0; x < 8; ++x) {
                // The byte's place in the whole image row: tile 2 covers bytes 0 to 7, tile 3
                // bytes 8 to 15. The image's 100 pixels end within byte 12, so bytes 13 to 15 must
                // be zero even in rows that hold image.
                int byte = int(i - 2) * 8 + x;
                uint8_t expected = r < 36 && byte < 13 ? qvtest::TiffRow(p, 0, uint32_t(64 + r))[byte] : 0;
                ASSERT_EQ(tile[size_t(r * 8 + x)], expected) << "tile " << i << " row " << r << " byte " << x;
            }
    }
    TIFFClose(t);
}

TEST(TiffWriter, SourcesItCannotDescribeAreRefused)
{
    CTiffFolder folder;
    STiffPage palette;
    palette.photometric = PHOTOMETRIC_PALETTE;
    palette.bits = 4;
    palette.colorMap = qvtest::PatternColorMap(4);
    palette.data = qvtest::PatternRows(palette, 1);
    CTIFFPageBuffer source;
    // Each source is first shown to open for reading, so the refusal that follows is the writer's.
    ASSERT_TRUE(OpenTiffPage(source, folder.Write("palette.tif", palette)));
    CTIFFPageBufferWriter writer;
    EXPECT_FALSE(writer.Open(nullptr, folder.HFS("out.tif").c_str(), "Cyan", &source));

    // A page buffer that is not a TIFF page has no directory to copy.
    qvtest::CTestPageBuffer other;
    CTIFFPageBufferWriter second;
    EXPECT_FALSE(second.Open(nullptr, folder.HFS("out2.tif").c_str(), "Cyan", &other));

    // Tiles 100 wide read, but libtiff writes no such tiles: the copy must not
    // pretend to have them.
    STiffPage narrow;
    narrow.width = 100;
    narrow.height = 20;
    narrow.data = qvtest::PatternRows(narrow, 2);
    // The file is put together by hand because libtiff refuses to set a tile width that is not a
    // multiple of 16.
    qvtest::WriteFileBytes(folder.Posix("narrow.tif"), qvtest::HandMadeTiledTiff(100, 20, 100, 16, narrow.data));
    CTIFFPageBuffer tiled;
    ASSERT_TRUE(OpenTiffPage(tiled, folder.HFS("narrow.tif")));
    CTIFFPageBufferWriter third;
    EXPECT_FALSE(third.Open(nullptr, folder.HFS("out3.tif").c_str(), "Cyan", &tiled));

    // No rows per strip of 0.
    CTIFFPageBuffer plain;
    ASSERT_TRUE(OpenTiffPage(plain, folder.Write("plain.tif", Source())));
    CTIFFPageBufferWriter fourth;
    // This source is written without trouble in the tests above, so the band height of 0 is what
    // Open refuses.
    fourth.BandHeight = 0;
    EXPECT_FALSE(fourth.Open(nullptr, folder.HFS("out4.tif").c_str(), "Cyan", &plain));
}

TEST(TiffWriter, TheShapeOfTheRasterIsWrittenEvenWhereTheSourceLeftItOut)
{
    CTiffFolder folder;
    STiffPage p = Source();
    p.photometric = -1;
    p.compression = COMPRESSION_NONE;
    std::string from = folder.Write("nophotometric.tif", p);
    // Makes sure the source really lacks tag 262, PhotometricInterpretation, by looking in the
    // file's own bytes. Without this the check on the copy would prove nothing.
    ASSERT_FALSE(qvtest::FindIfdEntry(qvtest::ReadFileBytes(folder.Posix("nophotometric.tif")), 262).found);
    CTIFFPageBuffer source;
    ASSERT_TRUE(OpenTiffPage(source, from));
    CTIFFPageBufferWriter writer;
    std::string to = folder.HFS("copy.tif");
    ASSERT_TRUE(writer.Open(nullptr, to.c_str(), "Cyan", &source));
    ASSERT_TRUE(CopyThrough(source, writer));
    ASSERT_TRUE(writer.Close(false));
    EXPECT_TRUE(qvtest::FindIfdEntry(qvtest::ReadFileBytes(folder.Posix("copy.tif")), 262).found);
    EXPECT_EQ(PixelsOf(to), PixelsOf(from));
}

TEST(TiffWriter, RowsShorterThanTheOutputsAreRefused)
{
    CTiffFolder folder;
    STiffPage p;
    p.photometric = PHOTOMETRIC_SEPARATED;
    p.samples = 4;
    p.bits = 8;
    p.width = 30;
    p.height = 8;
    p.data = qvtest::PatternRows(p, 1);
    CTIFFPageBuffer source;
    ASSERT_TRUE(OpenTiffPage(source, folder.Write("cmyk.tif", p)));
    CTIFFPageBufferWriter writer;
    ASSERT_TRUE(writer.Open(nullptr, folder.HFS("out.tif").c_str(), "Cyan", &source));
    // One channel of 30 samples, padded to a multiple of 4, is 32 bytes a row, while the output's
    // rows hold 30 pixels of 4 samples, 120 bytes. Accepting it would mean reading past the rows
    // given.
    std::vector<uint8_t> oneChannel(32 * 8, 0x55);
    EXPECT_FALSE(writer.WriteBand(0, oneChannel.data(), 30, 8, 8, 4));
    std::vector<uint8_t> interleaved(120 * 8, 0x55);
    // The width counts samples, not pixels: 30 times 4. It is band 0 again, so a refused band
    // leaves the writer usable, and Close succeeds once the 8 rows are in.
    EXPECT_TRUE(writer.WriteBand(0, interleaved.data(), 120, 8, 8, 4));
    EXPECT_TRUE(writer.Close(false));
}

TEST(TiffWriter, AnAbandonedOutputHasNoDirectory)
{
    CTiffFolder folder;
    STiffPage p = Source();
    // 64 rows make four strips of 16, so each copy below can stop at a strip's end with rows still
    // missing. The pattern is made anew because the data has to cover the new height.
    p.height = 64;
    p.data = qvtest::PatternRows(p, 4);
    CTIFFPageBuffer source;
    ASSERT_TRUE(OpenTiffPage(source, folder.Write("source.tif", p)));
    CTIFFPageBufferWriter writer;
    std::string to = folder.HFS("abandoned.tif");
    ASSERT_TRUE(writer.Open(nullptr, to.c_str(), "Cyan", &source));
    ASSERT_TRUE(CopyThrough(source, writer, 0, 32));
    EXPECT_FALSE(writer.Close(true));
    // Closing again without abandoning must not turn the dropped output into a success.
    EXPECT_FALSE(writer.Close(false));
    EXPECT_FALSE(Inspect(to).opened);

    // A writer dropped while open leaves no directory either.
    {
        CTIFFPageBufferWriter dropped;
        ASSERT_TRUE(dropped.Open(nullptr, folder.HFS("dropped.tif").c_str(), "Cyan", &source));
        // The writer goes out of scope after one strip of four with no Close, so its destructor
        // has to leave the file without a directory.
        ASSERT_TRUE(CopyThrough(source, dropped, 0, 16));
    }
    EXPECT_FALSE(Inspect(folder.HFS("dropped.tif")).opened);

    // Finishing with rows missing is no success, and no file that reads.
    CTIFFPageBufferWriter partial;
    ASSERT_TRUE(partial.Open(nullptr, folder.HFS("partial.tif").c_str(), "Cyan", &source));
    ASSERT_TRUE(CopyThrough(source, partial, 0, 48));
    // Three strips of four are in. Close(false) asks for a finished file, and the missing rows
    // alone make it fail.
    EXPECT_FALSE(partial.Close(false));
    EXPECT_FALSE(Inspect(folder.HFS("partial.tif")).opened);
}

} // namespace
