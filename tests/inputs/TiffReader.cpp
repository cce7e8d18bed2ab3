// The TIFF reader: which images open and how their directory becomes the
// header, and every band against what libtiff itself decodes from the same
// file (strips and tiles, each compression, planes, bit orders, byte orders,
// palettes), with the blank-band shortcut.
#include "inputs/tiff/TIFFPageBuffer.h"

#include "support/TiffPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using qvtest::CTiffFolder;
using qvtest::FirstMessage;
using qvtest::OpenTiffPage;
using qvtest::STiffPage;

namespace {

// ---- Which images open -----------------------------------------------------------------------------------

struct SAcceptCase {
    // Becomes the end of the test's name, so it may hold just letters, digits and underscores and
    // must differ from the other rows.
    char const* name;
    int photometric;
    uint16_t bits;
    uint16_t planar;
    uint16_t samples;
    char const* message; // "" when it opens
    // Compared only when the image opens; in the rows that expect a message these are zeros to
    // fill the columns.
    int family, style, channels, depth;
    bool negate;
};

// Each row of the table runs as a test of its own, so one refused layout doesn't hide the others.
class TiffAcceptance : public testing::TestWithParam<SAcceptCase> {};

TEST_P(TiffAcceptance, OpensOrGivesItsMessage)
{
    SAcceptCase const& c = GetParam();
    STiffPage p;
    p.width = 40;
    p.height = 8;
    p.photometric = c.photometric;
    p.bits = c.bits;
    p.planar = c.planar;
    p.samples = c.samples;
    // A palette image needs its colour map, whose size follows from the bit depth; the other kinds
    // have none.
    if (c.photometric == PHOTOMETRIC_PALETTE)
        p.colorMap = qvtest::PatternColorMap(c.bits);
    p.data = qvtest::PatternRows(p, 3);
    CTiffFolder folder;
    std::string path = folder.Write("page.tif", p);
    CRecordingDialogs dialogs;
    CTIFFPageBuffer page;
    bool opened = OpenTiffPage(page, path);
    // Checked on both paths: an image that opens must also have shown no message.
    EXPECT_EQ(FirstMessage(dialogs), c.message);
    // An empty expected message is the table's way of saying that the image must open.
    EXPECT_EQ(opened, c.message[0] == 0);
    if (!opened)
        return;
    EXPECT_EQ(page.ColorantFamily(), c.family);
    EXPECT_EQ(page.InterleavingStyle(), c.style);
    EXPECT_EQ(page.ChannelCount(), c.channels);
    EXPECT_EQ(page.RasterDepth(), c.depth);
    EXPECT_EQ(page.ImageNegate(), c.negate);
}

constexpr uint16_t kContig = PLANARCONFIG_CONTIG;
constexpr uint16_t kSeparate = PLANARCONFIG_SEPARATE;
// Given for 1-bit samples of several inks stored pixel by pixel; the same CMYK samples in separate
// planes do open.
char const kInterleaved[] = "Interleaved Bit Depth 1, 2, 4 and 16 Images not supported.";
// Given for gray at 2, 4 or 16 bits and for 16-bit CMYK planes. Palette images are exempt, since
// their bits are an index and not a tone.
char const kDepth[] = "Bit Depth 2, 4 and 16 Images not supported.";

// The numbers after the message are family, style, channels and depth. Family is 0 for gray, 1 for
// RGB and palettes, 2 for separated inks. Style is 1 for a single channel, 2 for interleaved
// channels, 4 for planes. A palette of any accepted depth reports 3 interleaved channels of 8
// bits, because the reader hands out RGB. Of the images that open, just the gray one with black as
// zero is negated.
INSTANTIATE_TEST_SUITE_P(
    Images, TiffAcceptance,
    testing::Values(
        SAcceptCase{"WhiteIsZero1", PHOTOMETRIC_MINISWHITE, 1, kContig, 1, "", 0, 1, 1, 1, false},
        SAcceptCase{"BlackIsZero8", PHOTOMETRIC_MINISBLACK, 8, kContig, 1, "", 0, 1, 1, 8, true},
        SAcceptCase{"Gray8TwoPlanes", PHOTOMETRIC_MINISWHITE, 8, kSeparate, 2, "", 0, 4, 2, 8, false},
        SAcceptCase{"Gray4", PHOTOMETRIC_MINISBLACK, 4, kContig, 1, kDepth, 0, 0, 0, 0, false},
        SAcceptCase{"Gray16", PHOTOMETRIC_MINISBLACK, 16, kContig, 1, kDepth, 0, 0, 0, 0, false},
        SAcceptCase{"Gray2", PHOTOMETRIC_MINISWHITE, 2, kContig, 1, kDepth, 0, 0, 0, 0, false},
        SAcceptCase{"RGB8", PHOTOMETRIC_RGB, 8, kContig, 3, "", 1, 2, 3, 8, false},
        SAcceptCase{"RGB8Planes", PHOTOMETRIC_RGB, 8, kSeparate, 3, "", 1, 4, 3, 8, false},
        SAcceptCase{"RGB1Interleaved", PHOTOMETRIC_RGB, 1, kContig, 3, kInterleaved, 0, 0, 0, 0, false},
        SAcceptCase{"RGBTwoChannels", PHOTOMETRIC_RGB, 8, kContig, 2,
                    "RGB Images with missing channels not supported.", 0, 0, 0, 0, false},
        SAcceptCase{"CMYK1Planes", PHOTOMETRIC_SEPARATED, 1, kSeparate, 4, "", 2, 4, 4, 1, false},
        SAcceptCase{"CMYK1Interleaved", PHOTOMETRIC_SEPARATED, 1, kContig, 4, kInterleaved, 0, 0, 0, 0, false},
        SAcceptCase{"CMYK8", PHOTOMETRIC_SEPARATED, 8, kContig, 4, "", 2, 2, 4, 8, false},
        SAcceptCase{"CMYK16Planes", PHOTOMETRIC_SEPARATED, 16, kSeparate, 4, kDepth, 0, 0, 0, 0, false},
        SAcceptCase{"Separated1OneInk", PHOTOMETRIC_SEPARATED, 1, kContig, 1, "", 2, 1, 1, 1, false},
        SAcceptCase{"Palette1", PHOTOMETRIC_PALETTE, 1, kContig, 1, "", 1, 2, 3, 8, false},
        SAcceptCase{"Palette2", PHOTOMETRIC_PALETTE, 2, kContig, 1, "", 1, 2, 3, 8, false},
        SAcceptCase{"Palette4", PHOTOMETRIC_PALETTE, 4, kContig, 1, "", 1, 2, 3, 8, false},
        SAcceptCase{"Palette8", PHOTOMETRIC_PALETTE, 8, kContig, 1, "", 1, 2, 3, 8, false},
        SAcceptCase{"Palette16", PHOTOMETRIC_PALETTE, 16, kContig, 1, "", 1, 2, 3, 8, false},
        SAcceptCase{"Palette3", PHOTOMETRIC_PALETTE, 3, kContig, 1, "Palette Image Bit Depth not supported.", 0, 0,
                    0, 0, false},
        SAcceptCase{"Palette12", PHOTOMETRIC_PALETTE, 12, kContig, 1, "Palette Image Bit Depth not supported.", 0,
                    0, 0, 0, false},
        SAcceptCase{"PaletteTwoSamples", PHOTOMETRIC_PALETTE, 8, kContig, 2,
                    "Palette Images with multiple channels not supported.", 0, 0, 0, 0, false},
        SAcceptCase{"Mask", PHOTOMETRIC_MASK, 1, kContig, 1, "Transparency Mask Images not supported.", 0, 0, 0, 0,
                    false},
        SAcceptCase{"YCbCr", PHOTOMETRIC_YCBCR, 8, kContig, 3, "YCBCR Images not supported.", 0, 0, 0, 0, false},
        SAcceptCase{"CIELab", PHOTOMETRIC_CIELAB, 8, kContig, 3, "CIELAB Images not supported.", 0, 0, 0, 0, false},
        SAcceptCase{"ITULab", PHOTOMETRIC_ITULAB, 8, kContig, 3, "ITULAB Images not supported.", 0, 0, 0, 0, false},
        SAcceptCase{"LogL", PHOTOMETRIC_LOGL, 8, kContig, 1, "LOGL Images not supported.", 0, 0, 0, 0, false},
        SAcceptCase{"LogLuv", PHOTOMETRIC_LOGLUV, 8, kContig, 3, "LOGLUV Images not supported.", 0, 0, 0, 0, false},
        SAcceptCase{"ICCLab", PHOTOMETRIC_ICCLAB, 8, kContig, 3, "Unknown Image format (not supported).", 0, 0, 0, 0,
                    false}),
    [](testing::TestParamInfo<SAcceptCase> const& info) { return std::string(info.param.name); });

// ---- Every band against libtiff -----------------------------------------------------------------------

struct SDecodeCase {
    char const* name;
    int photometric;
    uint16_t bits;
    uint16_t samples;
    uint16_t planar;
    uint16_t compression;
    uint32_t rowsPerStrip; // strips when the tile size is 0
    // Both are 0 for an image in strips; otherwise rowsPerStrip is 0 and the tile length is the
    // band height.
    uint32_t tileWidth, tileLength;
    uint16_t fillOrder;
    bool bigEndian;
    // Mostly 75, which is no whole number of bytes at 1 bit a pixel, so the end of a row and its
    // padding are tested too.
    uint32_t width;
    bool smallMap; // palette values already bytes
};

// What libtiff decodes for one band (a strip, or the row of tiles), the rows
// at the scanline size.
std::vector<uint8_t> LibtiffRows(std::string const& posix, uint32_t band, size_t* scanline)
{
    // Stays empty when the file can't be opened. The scanline is then left at the caller's 0, and
    // the caller's check of it fails before anything divides by it.
    std::vector<uint8_t> rows;
    TIFF* t = TIFFOpen(posix.c_str(), "r");
    if (t == nullptr)
        return rows;
    *scanline = size_t(TIFFScanlineSize(t));
    uint32_t width = 0, length = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &length);
    if (TIFFIsTiled(t)) {
        uint32_t tw = 0, tl = 0;
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &tl);
        // Both are rounded up. 75 pixels in tiles of 32 make 3 across, and 70 rows in tiles of 16
        // make 5 down.
        uint32_t across = (width + tw - 1) / tw, down = (length + tl - 1) / tl;
        // With separate planes the band number runs on from plane to plane, so the remainder gives
        // the row of tiles within its plane. For 5 down, band 9 is row 4 of the second plane and
        // has 70 - 64 = 6 lines; the rest of the tile is filler.
        uint32_t lines = std::min(tl, length - (band % down) * tl);
        size_t tileRow = size_t(TIFFTileRowSize(t));
        std::vector<uint8_t> tile(size_t(TIFFTileSize(t)));
        rows.assign(*scanline * lines, 0);
        for (uint32_t i = 0; i < across; ++i) {
            // TIFF numbers tiles from left to right, then down, then plane after plane. With 3
            // across, band 5 starts at tile 15.
            if (TIFFReadEncodedTile(t, band * across + i, tile.data(), tmsize_t(tile.size())) < 0)
                ADD_FAILURE() << "libtiff could not decode tile " << band * across + i;
            size_t from = i * tileRow;
            // The last tile reaches past the image's right edge, so just the part inside the
            // scanline is copied. For 75 bilevel pixels in tiles of 32 a row has 10 bytes: two
            // tiles give 4 each and the third gives 2.
            size_t n = std::min(tileRow, *scanline - from);
            for (uint32_t r = 0; r < lines; ++r)
                std::memcpy(rows.data() + r * *scanline + from, tile.data() + r * tileRow, n);
        }
    } else {
        // The size of a full strip. The last one may decode to less, 6 rows instead of 16 here, so
        // the buffer is cut below to the bytes libtiff reports.
        tmsize_t n = TIFFStripSize(t);
        rows.assign(size_t(n), 0);
        tmsize_t got = TIFFReadEncodedStrip(t, band, rows.data(), n);
        if (got < 0)
            ADD_FAILURE() << "libtiff could not decode strip " << band;
        rows.resize(size_t(got < 0 ? 0 : got));
    }
    TIFFClose(t);
    return rows;
}

// Rows padded to rowBytes, or palette rows turned into padded RGB rows.
std::vector<uint8_t> Expected(std::vector<uint8_t> const& rows, size_t scanline, size_t rowBytes,
                              SDecodeCase const& c, std::vector<uint16_t> const& map)
{
    // The scanline must not be 0; the caller has compared it with the fixture's before it comes
    // here.
    size_t lines = rows.size() / scanline;
    // Starts as zeros, so the bytes past the image's own in each row also demand zero padding from
    // the reader.
    std::vector<uint8_t> out(lines * rowBytes, 0);
    for (size_t r = 0; r < lines; ++r) {
        uint8_t const* in = rows.data() + r * scanline;
        uint8_t* o = out.data() + r * rowBytes;
        if (c.photometric != PHOTOMETRIC_PALETTE) {
            std::memcpy(o, in, scanline);
            continue;
        }
        // The map is three runs of equal length, red, then green, then blue, with n entries each:
        // 16 for a 4-bit palette.
        size_t n = map.size() / 3;
        // TIFF colour maps hold 16-bit values, but some maps hold plain bytes. One value above 255
        // settles that the whole map is 16-bit, and then the high byte is the colour; otherwise
        // the values are taken as they are.
        bool wide = false;
        for (uint16_t v : map)
            wide |= v > 255;
        // Indexes below 16 bits are packed from the high bits down. For 4 bits and x = 3 the byte
        // is 3 * 4 / 8 = 1 and the shift is 8 - 4 - 4 = 0, so the mask of 15 takes the low half of
        // byte 1.
        for (uint32_t x = 0; x < c.width; ++x) {
            uint32_t index;
            if (c.bits == 16)
                index = uint32_t(in[2 * x]) | uint32_t(in[2 * x + 1]) << 8; // libtiff gives host order
            else
                index = (in[x * c.bits / 8] >> (8 - c.bits - (x * c.bits) % 8)) & ((1u << c.bits) - 1);
            // The same index is looked up in each run: index 3 of a 4-bit map takes entries 3, 19
            // and 35.
            for (size_t k = 0; k < 3; ++k)
                o[3 * x + k] = uint8_t(wide ? map[k * n + index] >> 8 : map[k * n + index]);
        }
    }
    return out;
}

// One test per layout, named after its row, so a failure names the combination of compression,
// order and tiling.
class TiffBands : public testing::TestWithParam<SDecodeCase> {};

// Compares in two steps: first libtiff's rows with the fixture's source, then the reader's rows
// with libtiff's after padding or palette lookup. A failure in the first step points at the
// fixture, one in the second at the reader.
TEST_P(TiffBands, EveryBandIsWhatLibtiffDecodes)
{
    SDecodeCase const& c = GetParam();
    STiffPage p;
    p.width = c.width;
    // 70 is not a multiple of 16 or 32, so both band heights end in a short band of 6 rows.
    p.height = 70;
    p.photometric = c.photometric;
    p.bits = c.bits;
    p.samples = c.samples;
    p.planar = c.planar;
    p.compression = c.compression;
    p.rowsPerStrip = c.rowsPerStrip;
    p.tileWidth = c.tileWidth;
    p.tileLength = c.tileLength;
    p.fillOrder = c.fillOrder;
    p.bigEndian = c.bigEndian;
    if (c.photometric == PHOTOMETRIC_PALETTE)
        p.colorMap = qvtest::PatternColorMap(c.bits, c.smallMap);
    // Rows 20 to 39 blank: bands of every kind, blank ones among them.
    p.data = qvtest::PatternRows(p, 11, 20, 40);
    CTiffFolder folder;
    std::string path = folder.Write("bands.tif", p);
    CRecordingDialogs dialogs;
    CTIFFPageBuffer page;
    ASSERT_TRUE(OpenTiffPage(page, path)) << FirstMessage(dialogs);

    // A band is a row of tiles or a strip. With neither size given the whole page is one strip,
    // hence 70.
    int bandHeight = c.tileWidth != 0 ? int(c.tileLength) : c.rowsPerStrip != 0 ? int(c.rowsPerStrip) : 70;
    EXPECT_EQ(page.BandHeight(), std::min(bandHeight, 70));
    // Just separate planes are read one by one; interleaved samples count as a single plane
    // whatever their number.
    int planes = c.planar == PLANARCONFIG_SEPARATE ? c.samples : 1;
    int bands = page.BandCount();
    // Rounded up, so the short last band counts: (70 + 15) / 16 = 5.
    EXPECT_EQ(bands, (70 + page.BandHeight() - 1) / page.BandHeight());
    // Rows padded to whole 32-bit words: bits of one plane's row, or of a
    // whole pixel-interleaved row; palette rows as 8-bit RGB.
    size_t rowBits = c.photometric == PHOTOMETRIC_PALETTE ? size_t(c.width) * 24
                     : c.planar == PLANARCONFIG_SEPARATE || c.samples == 1 ? size_t(c.width) * c.bits
                                                                            : size_t(c.width) * c.bits * c.samples;
    // 75 bilevel pixels need 3 words, 12 bytes. A palette row of 75 pixels is 1800 bits, 57 words
    // or 228 bytes, of which the last 3 are padding.
    size_t rowBytes = (rowBits + 31) / 32 * 4;
    for (int s = 0; s < planes; ++s)
        for (int b = 0; b < bands; ++b) {
            size_t scanline = 0;
            // The file counts the bands of all planes in one sequence, while the reader takes band
            // and separation apart. With 5 bands, band 2 of separation 1 is band 7 here.
            std::vector<uint8_t> rows = LibtiffRows(folder.Posix("bands.tif"), uint32_t(s * bands + b), &scanline);
            // libtiff's decoding is the source itself.
            size_t line = qvtest::TiffScanline(p);
            // Must hold before Expected runs, which divides by this value.
            ASSERT_EQ(scanline, line);
            int first = b * page.BandHeight();
            ASSERT_EQ(rows.size(), line * size_t(std::min(page.BandHeight(), 70 - first)));
            // libtiff turns 16-bit samples into the host's byte order, and the 16-bit cases here
            // are big-endian files, so their bytes are not compared with the source directly.
            if (c.bits != 16) {
                EXPECT_EQ(0, std::memcmp(rows.data(), qvtest::TiffRow(p, s, uint32_t(first)), rows.size()))
                    << "the fixture is not what libtiff reads, band " << b;
            }
            SCOPED_TRACE("band " + std::to_string(b) + " of separation " + std::to_string(s));
            std::vector<uint8_t> expected = Expected(rows, scanline, rowBytes, c, p.colorMap);
            // The sizes are compared first, so the search below can index both vectors with one
            // counter.
            std::vector<uint8_t> got = qvtest::BandRows(page, b, s);
            ASSERT_EQ(got.size(), expected.size());
            // Finding the first difference gives its row and byte in the message. In a bilevel row
            // of 12 bytes, 30 is byte 6 of row 2.
            size_t diff = 0;
            while (diff < got.size() && got[diff] == expected[diff])
                ++diff;
            EXPECT_EQ(diff, got.size()) << "first difference at row " << diff / rowBytes << " byte "
                                        << diff % rowBytes;
        }
    // Reading the bands must stay as quiet as opening did.
    EXPECT_TRUE(dialogs.Texts().empty()) << FirstMessage(dialogs);
}

constexpr uint16_t kNone = COMPRESSION_NONE;
constexpr uint16_t kPackBits = COMPRESSION_PACKBITS;
constexpr uint16_t kLZW = COMPRESSION_LZW;
constexpr uint16_t kDeflate = COMPRESSION_ADOBE_DEFLATE;
constexpr uint16_t kG4 = COMPRESSION_CCITTFAX4;
constexpr uint16_t kMSB = FILLORDER_MSB2LSB;
constexpr uint16_t kLSB = FILLORDER_LSB2MSB;
constexpr int kWhite = PHOTOMETRIC_MINISWHITE;
constexpr int kCMYK = PHOTOMETRIC_SEPARATED;
constexpr int kPalette = PHOTOMETRIC_PALETTE;

// After the compression come rows per strip, tile width, tile length, bit order, big-endian, width
// and small map. Bilevel_None_Words is 96 wide, exactly 12 bytes, so its rows need no padding,
// unlike those of 75. Bilevel_LZW_Tiles has tiles of 48 by 32: two across, of which the second
// holds just 27 columns of the image, and three down.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TiffBands,
    testing::Values(
        SDecodeCase{"Bilevel_None", kWhite, 1, 1, kContig, kNone, 16, 0, 0, kMSB, false, 75, false},
        SDecodeCase{"Bilevel_None_Words", kWhite, 1, 1, kContig, kNone, 16, 0, 0, kMSB, false, 96, false},
        SDecodeCase{"Bilevel_None_LSBFirst", kWhite, 1, 1, kContig, kNone, 16, 0, 0, kLSB, true, 75, false},
        SDecodeCase{"Bilevel_None_OneStrip", kWhite, 1, 1, kContig, kNone, 0, 0, 0, kMSB, false, 75, false},
        SDecodeCase{"Bilevel_PackBits", kWhite, 1, 1, kContig, kPackBits, 16, 0, 0, kMSB, false, 75, false},
        SDecodeCase{"Bilevel_LZW", kWhite, 1, 1, kContig, kLZW, 16, 0, 0, kMSB, true, 75, false},
        SDecodeCase{"Bilevel_Deflate", kWhite, 1, 1, kContig, kDeflate, 16, 0, 0, kMSB, false, 75, false},
        SDecodeCase{"Bilevel_G4", kWhite, 1, 1, kContig, kG4, 16, 0, 0, kMSB, false, 75, false},
        SDecodeCase{"Bilevel_G4_LSBFirst", kWhite, 1, 1, kContig, kG4, 16, 0, 0, kLSB, false, 75, false},
        SDecodeCase{"Bilevel_LZW_LSBFirst", kWhite, 1, 1, kContig, kLZW, 16, 0, 0, kLSB, false, 75, false},
        SDecodeCase{"Bilevel_None_Tiles", kWhite, 1, 1, kContig, kNone, 0, 32, 16, kMSB, false, 75, false},
        SDecodeCase{"Bilevel_None_Tiles_LSBFirst", kWhite, 1, 1, kContig, kNone, 0, 32, 16, kLSB, false, 75, false},
        SDecodeCase{"Bilevel_G4_Tiles", kWhite, 1, 1, kContig, kG4, 0, 32, 16, kMSB, false, 75, false},
        SDecodeCase{"Bilevel_LZW_Tiles", kWhite, 1, 1, kContig, kLZW, 0, 48, 32, kMSB, true, 75, false},
        SDecodeCase{"Gray8_None", kWhite, 8, 1, kContig, kNone, 16, 0, 0, kMSB, true, 75, false},
        SDecodeCase{"Gray8_Deflate_Tiles", kWhite, 8, 1, kContig, kDeflate, 0, 32, 16, kMSB, false, 75, false},
        SDecodeCase{"RGB8_LZW", PHOTOMETRIC_RGB, 8, 3, kContig, kLZW, 16, 0, 0, kMSB, false, 75, false},
        SDecodeCase{"CMYK8_None_Tiles", kCMYK, 8, 4, kContig, kNone, 0, 32, 16, kMSB, true, 75, false},
        SDecodeCase{"CMYK8_PackBits", kCMYK, 8, 4, kContig, kPackBits, 16, 0, 0, kMSB, false, 73, false},
        SDecodeCase{"CMYK1_Planes_G4", kCMYK, 1, 4, kSeparate, kG4, 16, 0, 0, kMSB, false, 75, false},
        SDecodeCase{"CMYK1_Planes_None", kCMYK, 1, 4, kSeparate, kNone, 16, 0, 0, kMSB, true, 75, false},
        SDecodeCase{"CMYK8_Planes_PackBits_Tiles", kCMYK, 8, 4, kSeparate, kPackBits, 0, 32, 16, kMSB, false, 75,
                    false},
        SDecodeCase{"Palette1_None", kPalette, 1, 1, kContig, kNone, 16, 0, 0, kMSB, false, 75, false},
        SDecodeCase{"Palette2_Deflate", kPalette, 2, 1, kContig, kDeflate, 16, 0, 0, kMSB, false, 75, true},
        SDecodeCase{"Palette4_LZW", kPalette, 4, 1, kContig, kLZW, 16, 0, 0, kMSB, true, 75, false},
        SDecodeCase{"Palette4_None_LSBFirst", kPalette, 4, 1, kContig, kNone, 16, 0, 0, kLSB, false, 75, false},
        SDecodeCase{"Palette8_PackBits_Tiles", kPalette, 8, 1, kContig, kPackBits, 0, 32, 16, kMSB, false, 75, true},
        SDecodeCase{"Palette8_None_Tiles", kPalette, 8, 1, kContig, kNone, 0, 32, 16, kMSB, true, 75, false},
        SDecodeCase{"Palette16_None_BigEndian", kPalette, 16, 1, kContig, kNone, 16, 0, 0, kMSB, true, 75, false},
        SDecodeCase{"Palette16_LZW_BigEndian", kPalette, 16, 1, kContig, kLZW, 16, 0, 0, kMSB, true, 75, false},
        SDecodeCase{"Palette16_None_Tiles_BigEndian", kPalette, 16, 1, kContig, kNone, 0, 32, 16, kMSB, true, 75,
                    false}),
    [](testing::TestParamInfo<SDecodeCase> const& info) { return std::string(info.param.name); });

// ---- The header fields ---------------------------------------------------------------------------------

std::string OpenAndReport(STiffPage const& p, CTIFFPageBuffer& page, bool bandTable = true)
{
    // Counts up over the whole run, so each call writes a file with a name of its own.
    static int n = 0;
    // The folder and the dialogs end with this call, but the page belongs to the caller, which may
    // go on to read bands from it.
    CTiffFolder folder;
    std::string path = folder.Write("header" + std::to_string(++n) + ".tif", p);
    CRecordingDialogs dialogs;
    bool ok = OpenTiffPage(page, path, bandTable);
    std::string message = FirstMessage(dialogs);
    // An empty result means the page opened. A refusal without a message gets a text of its own,
    // as it would otherwise look like success.
    return ok ? "" : message.empty() ? "failed silently" : message;
}

struct SResolutionCase {
    char const* name;
    bool present;
    // Floats, as the fixture takes them, so a value such as 118.11 is already slightly off before
    // the reader rounds it.
    float x, y;
    uint16_t unit;
    double dpiX, dpiY; // worked out by hand: tenths of a dot per inch
};

class TiffResolution : public testing::TestWithParam<SResolutionCase> {};

// Follows the resolution from the file's tags to the header, each axis on its own.
TEST_P(TiffResolution, DotsPerInchToATenth)
{
    SResolutionCase const& c = GetParam();
    STiffPage p;
    p.resolution = c.present;
    p.xResolution = c.x;
    p.yResolution = c.y;
    p.resolutionUnit = c.unit;
    p.data = qvtest::PatternRows(p, 1);
    CTIFFPageBuffer page;
    ASSERT_EQ(OpenAndReport(p, page), "");
    // The tolerance is far below a tenth, so the value must really be rounded: 72.3 passes for
    // 72.25, but 72.25 itself does not.
    EXPECT_NEAR(page.XResolution(false), c.dpiX, 1e-9);
    EXPECT_NEAR(page.YResolution(false), c.dpiY, 1e-9);
}

// A missing, zero or negative value falls back to 72 for its own axis alone: -300 by 300 gives 72
// by 300. Without a unit the value counts as dots per inch. Per centimetre it is multiplied by
// 2.54, so 100 gives 254.
INSTANTIATE_TEST_SUITE_P(
    Units, TiffResolution,
    testing::Values(SResolutionCase{"None", false, 0, 0, RESUNIT_INCH, 72.0, 72.0},
                    SResolutionCase{"Zero", true, 0, 0, RESUNIT_INCH, 72.0, 72.0},
                    SResolutionCase{"Negative", true, -300, 300, RESUNIT_INCH, 72.0, 300.0},
                    SResolutionCase{"Inches", true, 2400, 1200, RESUNIT_INCH, 2400.0, 1200.0},
                    SResolutionCase{"NoUnit", true, 600, 600, RESUNIT_NONE, 600.0, 600.0},
                    SResolutionCase{"HundredPerCentimetre", true, 100, 100, RESUNIT_CENTIMETER, 254.0, 254.0},
                    // 118.11 x 2.54 = 299.9994: 300.0, not 299.
                    SResolutionCase{"MetricThreeHundred", true, 118.11f, 118.11f, RESUNIT_CENTIMETER, 300.0, 300.0},
                    SResolutionCase{"QuarterDot", true, 72.25f, 1270.04f, RESUNIT_INCH, 72.3, 1270.0}),
    [](testing::TestParamInfo<SResolutionCase> const& info) { return std::string(info.param.name); });

// The device is looked for in Software, Model, Make, HostComputer and Artist, in that order, and
// the job in the private job-name tag, DocumentName and PageName. With none of them the defaults
// stand.
TEST(TiffHeader, DeviceAndJobNamesComeFromTheFirstTagPresent)
{
    struct SCase {
        char const* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*set)(STiffPage&);
        char const* device;
        char const* job;
    } const cases[] = {
        {"nothing", [](STiffPage&) {}, "TIFF Device", "noname"},
        {"every tag",
         [](STiffPage& p) {
             p.software = "Soft";
             p.model = "Model";
             p.make = "Make";
             p.hostComputer = "Host";
             p.artist = "Artist";
             p.jobName = "Private";
             p.documentName = "Document";
             p.pageName = "Page";
         },
         "Soft", "Private"},
        {"second choices",
         [](STiffPage& p) {
             p.model = "Model";
             p.make = "Make";
             p.documentName = "Document";
             p.pageName = "Page";
         },
         "Model", "Document"},
        {"last choices",
         [](STiffPage& p) {
             p.artist = "Artist";
             p.pageName = "Page";
         },
         "Artist", "Page"},
        {"host before artist", [](STiffPage& p) { p.hostComputer = "Host"; p.artist = "Artist"; }, "Host", "noname"},
        {"make before host", [](STiffPage& p) { p.make = "Make"; p.hostComputer = "Host"; }, "Make", "noname"},
        // The first tag present wins even when its text is empty.
        {"empty texts",
         [](STiffPage& p) {
             // Model and Document are set to show that the search stops at the empty tag: the
             // result is the default and not the next tag's text.
             p.software = "";
             p.model = "Model";
             p.jobName = "";
             p.documentName = "Document";
         },
         "TIFF Device", "noname"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        STiffPage p;
        c.set(p);
        p.data = qvtest::PatternRows(p, 1);
        CTIFFPageBuffer page;
        // These checks read nothing but header fields, so the page is opened with the bandTable
        // argument false.
        ASSERT_EQ(OpenAndReport(p, page, false), "");
        EXPECT_STREQ(page.DevName(), c.device);
        EXPECT_STREQ(page.JobName(), c.job);
        // The same in each case: these fields must not pick up anything from the names, and a page
        // whose number isn't set counts as page 1.
        EXPECT_EQ(page.JobNumber(), 0);
        EXPECT_EQ(page.Version(), 20);
        EXPECT_EQ(page.PageNumber(), 1);
        EXPECT_STREQ(page.PageSide(), "");
        EXPECT_STREQ(page.PageSetup(), "");
    }
}

// The limit is 127 bytes. A longer text is cut back from line break to line break until it fits;
// if no break does that, at a colon or semicolon; failing that, at the limit itself.
TEST(TiffHeader, LongTextsAreCutAtALineBreakThenAColonThenAtTheLimit)
{
    // Makes n letters and puts each mark at its position, so a position is also the length left
    // when the text is cut there.
    auto text = [](size_t n, std::vector<std::pair<size_t, char>> marks) {
        std::string t(n, 'a');
        for (auto const& m : marks)
            t[m.first] = m.second;
        return t;
    };
    struct SCase {
        char const* what;
        std::string text;
        // Bytes kept, without the mark: a break at 60 leaves positions 0 to 59. In the last case
        // 127 bytes would split the two-byte character, so just the 126 before it remain.
        size_t length;
    } const cases[] = {
        {"127 characters stay", text(127, {{10, '\n'}}), 127},
        {"128 without marks", text(128, {}), 127},
        {"300 with a line break after 60", text(300, {{60, '\n'}}), 60},
        {"each break back to one that does it", text(200, {{150, '\r'}, {50, '\n'}}), 50},
        {"the last break that does it", text(200, {{100, '\n'}, {50, '\n'}}), 100},
        {"colon", text(200, {{100, ':'}, {20, ';'}}), 100},
        {"semicolon", text(200, {{90, ';'}}), 90},
        {"break too late, then a colon", text(200, {{140, '\n'}, {90, ':'}}), 90},
        {"a colon after the break that does it", text(200, {{100, '\n'}, {150, ':'}}), 100},
        // 126 ASCII bytes, then a two-byte character across the limit.
        {"character boundary", std::string(126, 'a') + "\xC3\xA9" + std::string(40, 'b'), 126},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        STiffPage p;
        // The same text goes into both tags, so device and job names are held to the same cutting
        // rule.
        p.software = c.text;
        p.documentName = c.text;
        p.data = qvtest::PatternRows(p, 1);
        CTIFFPageBuffer page;
        ASSERT_EQ(OpenAndReport(p, page, false), "");
        EXPECT_EQ(std::string(page.DevName()), c.text.substr(0, c.length));
        EXPECT_EQ(std::string(page.JobName()), c.text.substr(0, c.length));
    }
}

TEST(TiffHeader, PageNumberAndCompressionCode)
{
    STiffPage p;
    p.pageNumber = 7;
    p.compression = COMPRESSION_CCITTFAX4;
    p.data = qvtest::PatternRows(p, 1);
    CTIFFPageBuffer page;
    ASSERT_EQ(OpenAndReport(p, page), "");
    EXPECT_EQ(page.PageNumber(), 7);
    // The header has its own codes, not the TIFF numbers: Group 4 is 4 in the file and 7 here, as
    // PackBits is 32773 there and 13 below.
    EXPECT_EQ(page.CompType(), 7);
    EXPECT_TRUE(page.HighByteFirst());
    // In bits: the same 32-bit words that the rows of the band tests are padded to.
    EXPECT_EQ(page.PackingUnit(), 32);

    struct SCode {
        uint16_t compression;
        int code;
    } const codes[] = {{COMPRESSION_NONE, 1}, {COMPRESSION_LZW, 8}, {COMPRESSION_PACKBITS, 13},
                       {COMPRESSION_ADOBE_DEFLATE, 18}, {COMPRESSION_CCITTFAX3, 6}, {COMPRESSION_CCITTRLE, 5}};
    for (SCode const& c : codes) {
        // Page and reader are new for each code, so nothing carries over from the compression
        // before.
        STiffPage q;
        q.compression = c.compression;
        q.data = qvtest::PatternRows(q, 2);
        CTIFFPageBuffer other;
        ASSERT_EQ(OpenAndReport(q, other), "") << c.compression;
        EXPECT_EQ(other.CompType(), c.code) << c.compression;
    }
}

// The strip height in the file may exceed the page. The band height is then the page's, 70 and not
// 200, so no band promises rows that don't exist.
TEST(TiffHeader, AStripTallerThanThePageIsOneBand)
{
    STiffPage p;
    p.height = 70;
    p.rowsPerStrip = 200;
    p.data = qvtest::PatternRows(p, 1);
    CTIFFPageBuffer page;
    ASSERT_EQ(OpenAndReport(p, page), "");
    EXPECT_EQ(page.BandHeight(), 70);
    EXPECT_EQ(page.BandCount(), 1);
}

// Tiles side by side are joined by whole bytes. A tile of 100 bilevel pixels ends in the middle of
// byte 12, so a second one couldn't simply follow it; a single tile across has nothing to join and
// is accepted.
TEST(TiffHeader, ATileWidthNotAMultipleOfEightOnlyAsWideAsTheImage)
{
    STiffPage p;
    p.width = 200;
    p.height = 40;
    p.data = qvtest::PatternRows(p, 1);
    CTiffFolder folder;
    // Built byte by byte because TIFF asks for tile sizes in multiples of 16, which 100 is not, so
    // it can't come from the usual fixture writer.
    qvtest::WriteFileBytes(folder.Posix("wide.tif"), qvtest::HandMadeTiledTiff(200, 40, 100, 16, p.data));
    CRecordingDialogs dialogs;
    CTIFFPageBuffer refused;
    EXPECT_FALSE(OpenTiffPage(refused, folder.HFS("wide.tif")));
    EXPECT_EQ(FirstMessage(dialogs), "Corrupt Image (TileWidth error).");

    // Now the image is exactly one tile wide. The rows are made again, since their length depends
    // on the width.
    p.width = 100;
    p.data = qvtest::PatternRows(p, 1);
    qvtest::WriteFileBytes(folder.Posix("narrow.tif"), qvtest::HandMadeTiledTiff(100, 40, 100, 16, p.data));
    CTIFFPageBuffer page;
    ASSERT_TRUE(OpenTiffPage(page, folder.HFS("narrow.tif"))) << FirstMessage(dialogs);
    EXPECT_EQ(page.BandHeight(), 16);
    // 40 rows in tiles of 16 are bands of 16, 16 and 8.
    EXPECT_EQ(page.BandCount(), 3);
    // Rows of 100 pixels: 13 bytes each, padded to 16; the last band 8 rows.
    std::vector<uint8_t> last = qvtest::BandRows(page, 2, 0);
    ASSERT_EQ(last.size(), size_t(8 * 16));
    for (int r = 0; r < 8; ++r) {
        // Band 2 starts at row 32. 100 pixels fill 12 bytes and half of the 13th, so 13 bytes are
        // compared.
        EXPECT_EQ(0, std::memcmp(last.data() + 16 * r, qvtest::TiffRow(p, 0, uint32_t(32 + r)), 13)) << r;
        // The three padding bytes are joined with OR, which gives 0 only if each of them is 0.
        EXPECT_EQ(last[size_t(16 * r + 13)] | last[size_t(16 * r + 14)] | last[size_t(16 * r + 15)], 0) << r;
    }
}

// ---- Blank bands ----------------------------------------------------------------------------------------------

TEST(TiffBlankBands, ASecondBlankStripIsKnownBlankFromItsStoredBytes)
{
    // 64 rows in strips of 16 make four strips: 0 and 3 with data, 1 and 2 blank.
    STiffPage p;
    p.width = 75;
    p.height = 64;
    p.rowsPerStrip = 16;
    p.compression = COMPRESSION_CCITTFAX4;
    p.data = qvtest::PatternRows(p, 5, 16, 48); // strips 1 and 2 blank
    CTiffFolder folder;
    std::string path = folder.Write("blank.tif", p);
    CRecordingDialogs dialogs;
    CTIFFPageBuffer page;
    ASSERT_TRUE(OpenTiffPage(page, path)) << FirstMessage(dialogs);
    // Taken before any band is read, because BandSize gives 0 once a band is known to be blank.
    // Two blank strips of the same shape are stored in the same number of bytes.
    int stored = page.BandSize(1);
    EXPECT_GT(stored, 0);
    EXPECT_EQ(page.BandSize(2), stored);
    // -1 means that no blank band has been met, so there is nothing yet to compare other strips
    // with.
    EXPECT_EQ(page.BlankBandSize(), -1);

    // The first blank strip is decoded and found blank; its bytes are kept.
    std::vector<uint8_t> first = qvtest::BandRows(page, 1, 0);
    // 75 pixels are padded to 12 bytes a row.
    ASSERT_EQ(first.size(), size_t(16 * 12));
    EXPECT_EQ(first, std::vector<uint8_t>(first.size(), 0));
    // The states are 0 for blank, 1 for data, and kBandUnknown until one of the two is
    // established.
    EXPECT_EQ(page.BlankState(1), 0);
    EXPECT_EQ(page.BlankBandSize(), stored);
    EXPECT_EQ(page.BandSize(1), 0);

    // The second is known blank once its stored bytes are read, undecoded.
    EXPECT_EQ(page.BlankState(2), CTIFFPageBuffer::kBandUnknown);
    // Relies on strip 1 having been decoded first: its kept bytes are what strip 2's are compared
    // with. Were strip 2 loaded before it, there would be nothing to match.
    ASSERT_TRUE(page.LoadRawBand(2, 0));
    EXPECT_EQ(page.BlankState(2), 0);
    EXPECT_EQ(page.BandSize(2), 0);
    EXPECT_EQ(page.RawBandSize(2, 0), 0);
    // A band known to be blank still yields its full 16 rows, all zero, although its size is now
    // given as 0.
    std::vector<uint8_t> second = qvtest::BandRows(page, 2, 0);
    EXPECT_EQ(second, std::vector<uint8_t>(16 * 12, 0));

    // A strip with data is not taken for blank, whatever its size.
    std::vector<uint8_t> data = qvtest::BandRows(page, 0, 0);
    EXPECT_EQ(page.BlankState(0), 1);
    EXPECT_NE(data, std::vector<uint8_t>(data.size(), 0));
    // Loading alone can prove a strip blank but not that it has data. Strip 3 doesn't match the
    // kept bytes, so it stays unknown with its size unchanged, while strip 0 above became 1 by
    // being decoded.
    ASSERT_TRUE(page.LoadRawBand(3, 0));
    EXPECT_EQ(page.BlankState(3), CTIFFPageBuffer::kBandUnknown);
    EXPECT_GT(page.BandSize(3), 0);
}

TEST(TiffBlankBands, PaletteIndexZeroIsNotBlank)
{
    // Index 0 of this map is a colour: a band of zero indexes shows it.
    STiffPage p;
    p.photometric = PHOTOMETRIC_PALETTE;
    p.bits = 8;
    p.width = 8;
    p.height = 32;
    p.rowsPerStrip = 16;
    p.compression = COMPRESSION_LZW;
    p.colorMap = qvtest::PatternColorMap(8);
    // The blank range covers all 32 rows, so both strips hold nothing but index 0.
    p.data = qvtest::PatternRows(p, 1, 0, 32);
    CTIFFPageBuffer page;
    ASSERT_EQ(OpenAndReport(p, page), "");
    std::vector<uint8_t> rows = qvtest::BandRows(page, 0, 0);
    // 8 pixels at 3 bytes are 24 bytes, already whole words, so there is no padding.
    ASSERT_EQ(rows.size(), size_t(16 * 24));
    // An 8-bit map has 256 entries per colour, so index 0 finds its red at 0, its green at 256 and
    // its blue at 512; the high byte of each is the colour.
    EXPECT_EQ(rows[0], uint8_t(p.colorMap[0] >> 8));
    EXPECT_EQ(rows[1], uint8_t(p.colorMap[256] >> 8));
    EXPECT_EQ(rows[2], uint8_t(p.colorMap[512] >> 8));
    // A palette band is never marked blank from its zero indexes, and its stored bytes are not
    // kept. Otherwise the second strip, stored alike, would come out as zeros instead of the
    // colour of index 0.
    EXPECT_EQ(page.BlankState(0), CTIFFPageBuffer::kBandUnknown);
    EXPECT_EQ(page.BlankBandSize(), -1);
}

} // namespace
