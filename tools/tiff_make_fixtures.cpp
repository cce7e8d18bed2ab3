// Writes small TIFF files of every layout the TIFF input reads into a folder:
// strips and tiles; no compression, PackBits, LZW, Deflate and G4; one and
// separate planes; both bit orders and byte orders; palettes of 1, 2, 4 and
// 8 bits; files with the private tags, an XMP ink description, Photoshop's
// image resources, ink names and a CMYK equivalent. The fuzz seeds of the
// TIFF reader (fuzz/corpus/tiff_reader) are this set:
//
//     build/tools/tool_tiff_make_fixtures fuzz/corpus/tiff_reader
//
// libtiff's tiffdump shows what a file holds (the tests check it does).
#include "ToolOptions.h"
#include "support/TiffFixture.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using qvtest::STiffPage;

// One file to write: the name becomes the file's stem, so it must be unique in the set or a later
// fixture overwrites an earlier one. The page's pixel data stays empty until main fills it.
struct SFixture {
    std::string name;
    STiffPage page;
};

// Starts every fixture from a 40 x 24 page in three strips of 8 rows, in the given layout. Callers
// then change only what their case needs.
STiffPage Page(int photometric, uint16_t bits, uint16_t samples, uint16_t planar, uint16_t compression)
{
    STiffPage p;
    p.width = 40;
    p.height = 24;
    p.photometric = photometric;
    p.bits = bits;
    p.samples = samples;
    p.planar = planar;
    p.compression = compression;
    p.rowsPerStrip = 8;
    // A palette page needs a colour map sized by its bit depth: TIFF wants 2^bits entries for each
    // of red, green and blue, so 4 bits take 16 of each.
    if (photometric == PHOTOMETRIC_PALETTE)
        p.colorMap = qvtest::PatternColorMap(bits);
    return p;
}

// Copies the characters only, without a terminating zero.
std::vector<uint8_t> Bytes(std::string const& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Builds the descriptions without pixels. The loop gives a strip and a tile version of each
// compression, ten in all; the single cases after it vary one or two other properties.
std::vector<SFixture> Fixtures()
{
    constexpr uint16_t kContig = PLANARCONFIG_CONTIG, kSeparate = PLANARCONFIG_SEPARATE;
    std::vector<SFixture> f;
    struct SCompression {
        char const* name;
        uint16_t code;
    } const compressions[] = {{"none", COMPRESSION_NONE},
                              {"packbits", COMPRESSION_PACKBITS},
                              {"lzw", COMPRESSION_LZW},
                              {"deflate", COMPRESSION_ADOBE_DEFLATE},
                              {"g4", COMPRESSION_CCITTFAX4}};
    for (auto const& c : compressions) {
        f.push_back({c.name, Page(PHOTOMETRIC_MINISWHITE, 1, 1, kContig, c.code)});
        STiffPage tiled = Page(PHOTOMETRIC_MINISWHITE, 1, 1, kContig, c.code);
        // A TIFF page has either strips or tiles, so the strip height is cleared. Tile sides must
        // be multiples of 16; 32 x 16 tiles on a 40 x 24 page make two across and two down, the
        // right and bottom ones reaching past the image.
        tiled.rowsPerStrip = 0;
        tiled.tileWidth = 32;
        tiled.tileLength = 16;
        f.push_back({std::string(c.name) + "-tiles", tiled});
    }
    STiffPage lsb = Page(PHOTOMETRIC_MINISWHITE, 1, 1, kContig, COMPRESSION_NONE);
    // Fill order turns the bits within each byte, while byte order concerns values of several
    // bytes, so the two are set independently.
    lsb.fillOrder = FILLORDER_LSB2MSB;
    lsb.bigEndian = true;
    f.push_back({"none-lsb-bigendian", lsb});
    STiffPage lsbG4 = Page(PHOTOMETRIC_MINISWHITE, 1, 1, kContig, COMPRESSION_CCITTFAX4);
    lsbG4.fillOrder = FILLORDER_LSB2MSB;
    f.push_back({"g4-lsb", lsbG4});
    f.push_back({"gray8-lzw-bigendian", Page(PHOTOMETRIC_MINISBLACK, 8, 1, kContig, COMPRESSION_LZW)});
    // Changes the entry just added, so it must stay directly behind its push_back.
    f.back().page.bigEndian = true;
    f.push_back({"rgb8-deflate", Page(PHOTOMETRIC_RGB, 8, 3, kContig, COMPRESSION_ADOBE_DEFLATE)});
    f.push_back({"cmyk8-packbits", Page(PHOTOMETRIC_SEPARATED, 8, 4, kContig, COMPRESSION_PACKBITS)});
    // G4 codes one-bit rows only, so each of the four inks needs a plane of its own.
    f.push_back({"cmyk1-planes-g4", Page(PHOTOMETRIC_SEPARATED, 1, 4, kSeparate, COMPRESSION_CCITTFAX4)});
    STiffPage planesTiled = Page(PHOTOMETRIC_SEPARATED, 8, 4, kSeparate, COMPRESSION_LZW);
    // Here 16 x 16 tiles make three across and two down, repeated for each of the four planes: 24
    // tiles.
    planesTiled.rowsPerStrip = 0;
    planesTiled.tileWidth = 16;
    planesTiled.tileLength = 16;
    f.push_back({"cmyk8-planes-lzw-tiles", planesTiled});
    f.push_back({"palette1-none", Page(PHOTOMETRIC_PALETTE, 1, 1, kContig, COMPRESSION_NONE)});
    f.push_back({"palette4-lzw", Page(PHOTOMETRIC_PALETTE, 4, 1, kContig, COMPRESSION_LZW)});
    f.push_back({"palette8-packbits", Page(PHOTOMETRIC_PALETTE, 8, 1, kContig, COMPRESSION_PACKBITS)});
    f.push_back({"palette2-deflate-bigendian", Page(PHOTOMETRIC_PALETTE, 2, 1, kContig, COMPRESSION_ADOBE_DEFLATE)});
    f.back().page.bigEndian = true;

    STiffPage tagged = Page(PHOTOMETRIC_MINISWHITE, 1, 1, kContig, COMPRESSION_CCITTFAX4);
    tagged.jobName = "12. Brochure (C)";
    tagged.creo = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    tagged.imageDescription = "Cyan";
    tagged.customTag = 65000;
    tagged.customText = "Configured job";
    tagged.software = "Producer 1.0";
    tagged.pageNumber = 3;
    f.push_back({"private-tags", tagged});
    STiffPage xmp = Page(PHOTOMETRIC_MINISBLACK, 8, 1, kContig, COMPRESSION_NONE);
    xmp.xmp = Bytes("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><egInk:name>PANTONE 485 C</egInk:name>"
                    "<egInk:r>0.9</egInk:r><egInk:g>0.2</egInk:g><egInk:b>0.1</egInk:b></x:xmpmeta>");
    f.push_back({"xmp-ink", xmp});
    STiffPage photoshop = Page(PHOTOMETRIC_SEPARATED, 8, 5, kSeparate, COMPRESSION_PACKBITS);
    // Separated CMYK accounts for four of the five samples; the fifth has to be declared as an
    // extra one.
    photoshop.extraSamples = {EXTRASAMPLE_UNSPECIFIED};
    // Each block's length counts its data alone. The name's count byte and six letters make 7, and
    // the zero after them pads the block to an even size without being counted; another name needs
    // both counts and the padding adjusted.
    photoshop.photoshop = {'8', 'B', 'I', 'M', 0x03, 0xEE, 0, 0, 0, 0, 0, 7, 6, 'O', 'r', 'a', 'n', 'g', 'e', 0,
                           '8', 'B', 'I', 'M', 0x03, 0xEF, 0, 0, 0, 0, 0, 14, 0, 0, 0xFF, 0, 0x80, 0, 0x10, 0, 0,
                           0, 100, 1, 0, 0};
    f.push_back({"photoshop-spot", photoshop});
    STiffPage inks = Page(PHOTOMETRIC_SEPARATED, 1, 6, kSeparate, COMPRESSION_LZW);
    inks.inkSet = INKSET_MULTIINK;
    // The explicit length keeps the zeros between the names, where a plain C string would end
    // after "C". Four names of 2 bytes, one of 7 and one of 6 make 21, and the six names match the
    // six samples.
    inks.inkNames = std::string("C\0M\0Y\0K\0Orange\0Green\0", 21);
    inks.cmykEquivalent = {10, 20, 30, 40};
    f.push_back({"ink-names", inks});
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    // A negative status means carry on; any other is the exit code.
    if (int status = ToolOptions(argc, argv,
            "usage: tool_tiff_make_fixtures <folder>\n"
            "Writes TIFF files of every layout the TIFF input reads into the folder.\n",
            1, 1);
        status >= 0)
        return status;
    std::filesystem::create_directories(argv[1]);
    int failed = 0;
    // Taken by non-const reference because the pixels are filled in here, from the finished
    // layout.
    for (SFixture& fx : Fixtures()) {
        // Rows 8 to 15 blank: every file has a blank band between two with data.
        fx.page.data = qvtest::PatternRows(fx.page, 7, 8, 16);
        std::string path = std::string(argv[1]) + "/" + fx.name + ".tif";
        // A refused file is counted and the loop goes on, so one run names every layout that
        // failed.
        if (!qvtest::WriteTiff(path, fx.page)) {
            std::fprintf(stderr, "libtiff refused %s\n", fx.name.c_str());
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
