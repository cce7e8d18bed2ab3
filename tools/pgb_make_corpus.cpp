// Writes the seed corpora of the PGB fuzzers (fuzz/corpus/pgb_reader/,
// fuzz/corpus/pgb_header_edit/ and fuzz/corpus/rip_page_buffer/) from files
// made by the PGB byte builder of the tests and from a synthetic header. Built with the project as
// tool_pgb_make_corpus; run from the source tree:
//   build/tools/tool_pgb_make_corpus fuzz/corpus
#include "ToolOptions.h"
#include "raster/PageBuffer.h"
#include "support/PGBBytes.h"
#include "support/RasterFixtures.h"
#include "support/TestPageBuffer.cpp"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using qvtest::PGBCompress;
using qvtest::PGBEndMarker;
using qvtest::PGBPageKeys;
using qvtest::SPGBFixture;
using qvtest::SPGBKeys;

// Writes one seed, making the folder first if it is missing. The binary mode matters, as the bytes
// must reach the file unchanged.
void Write(std::string const& dir, std::string const& name, std::string const& bytes)
{
    std::filesystem::create_directories(dir);
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (f == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Returns the rows y to y + rows - 1 of a generated page as bytes. The plan is made y + rows high
// so that the wanted rows lie within it. rowBytes must be a multiple of 4, because rows are
// generated in 32-bit words: 8 bytes for 32 rows give 2 * 32 = 64 words, or 256 bytes.
std::vector<uint8_t> Rows(qvtest::RasterKind kind, int width, int y, int rows, int rowBytes)
{
    qvtest::RasterPlan plan = qvtest::MakeRasterPlan(kind, width, y + rows, 3);
    std::vector<uint32_t> words(size_t(rowBytes / 4) * size_t(rows));
    qvtest::GenerateRasterRows(plan, y, rows, words.data(), size_t(rowBytes / 4));
    std::vector<uint8_t> bytes(words.size() * 4);
    // The words are copied as they lie in memory, so the byte order of the result is that of the
    // machine running the tool.
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// Joins the header text, the end marker and the bands into one file. The three flags only tell the
// builder how to lay out the offsets and bytes; a header key that describes the same property,
// such as /HighByteFirst, must be set by the caller to match.
std::string File(SPGBKeys const& keys, bool wide, bool high, bool offsetsFirst,
                 std::vector<qvtest::SPGBFixtureBand> const& bands, std::string const& marker = PGBEndMarker())
{
    SPGBFixture f;
    f.header = keys.Text() + marker;
    f.wideOffsets = wide;
    f.highByteFirst = high;
    f.offsetsFirst = offsetsFirst;
    f.bands = bands;
    return f.Build();
}

// The header a 4-channel CMYK page of another kind describes itself with.
std::string SyntheticHeader()
{
    qvtest::STestPageHeader h;
    h.channels = 4;
    h.style = 4;
    h.family = kFamilyCMYK;
    h.colorNames = {"Cyan", "Magenta", "Yellow", "Black"};
    h.inkRGB = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0}};
    qvtest::CTestPageBuffer page(h);
    // The header exists only after the page has been opened and has built it; if either fails, the
    // result is an empty string.
    if (!page.Open(nullptr, "Tool:page", kModeView, true, false) || !page.BuildPGBHeader())
        return "";
    int length = 0;
    return page.PGBHeader(length);
}

// Pages of every form the generator makes, and its corrupt variants. The
// last byte of a seed picks the fuzzer's read mode and header edit, so each
// form is written with a few endings.
void WriteRIPPageSeeds(std::string const& dir)
{
    struct SForm {
        char const* name;
        qvtest::SPGBPageLayout layout;
    };
    std::vector<SForm> forms;
    // Each form starts from the default layout with blankLine at 24, and change then alters just
    // what sets the form apart. Because change runs last, it could replace the 24 too.
    auto add = [&](char const* name, auto change) {
        qvtest::SPGBPageLayout s;
        s.blankLine = 24;
        change(s);
        forms.push_back({name, s});
    };
    add("v15", [](qvtest::SPGBPageLayout&) {});
    add("v10_high_offsets_first", [](qvtest::SPGBPageLayout& s) {
        s.version = 10;
        s.highByteFirst = true;
        s.offsetsFirst = true;
    });
    add("v11_raw", [](qvtest::SPGBPageLayout& s) {
        s.version = 11;
        s.compress = false;
    });
    add("v14_old_keys", [](qvtest::SPGBPageLayout& s) { s.version = 14; });
    add("short_trailer", [](qvtest::SPGBPageLayout& s) { s.shortTrailer = true; });
    add("header_over_4096", [](qvtest::SPGBPageLayout& s) { s.headerBytes = 5000; });
    add("header_over_8192", [](qvtest::SPGBPageLayout& s) { s.headerBytes = 9000; });
    add("packing64", [](qvtest::SPGBPageLayout& s) {
        s.width = 100;
        s.packingUnit = 64;
    });
    add("style4", [](qvtest::SPGBPageLayout& s) {
        s.channels = 3;
        s.style = 4;
    });
    add("contone", [](qvtest::SPGBPageLayout& s) {
        s.depth = 8;
        s.packingUnit = 4;
        s.width = 30;
    });
    // Ten forms with four endings make 40 files. The ending is appended after the finished page
    // and appears in the name as a decimal number, so 0x13 gives v15_19 and 0x36 gives v15_54.
    for (SForm const& f : forms) {
        std::string bytes = qvtest::BuildPGBPage(f.layout).bytes;
        for (uint8_t ending : {uint8_t(0), uint8_t(0x13), uint8_t(0x24), uint8_t(0x36)})
            Write(dir, std::string(f.name) + "_" + std::to_string(ending), bytes + char(ending));
    }
    using qvtest::PGBCorruption;
    struct SCorrupt {
        char const* name;
        PGBCorruption c;
    } const corrupt[] = {
        {"truncated_table", PGBCorruption::TruncatedTable}, {"offset_past_end", PGBCorruption::OffsetPastEnd},
        {"band_height_0", PGBCorruption::BandHeightZero},   {"huge_height", PGBCorruption::HugeHeight},
        {"huge_channels", PGBCorruption::HugeChannels},     {"huge_width", PGBCorruption::HugeWidth},
    };
    // These start from the plain default layout, without the blankLine of 24, and get no extra
    // ending: the last byte of the damaged page itself does the picking.
    for (SCorrupt const& c : corrupt)
        Write(dir, c.name, qvtest::CorruptPGBPage(qvtest::SPGBPageLayout{}, c.c));
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = ToolOptions(argc, argv,
            "usage: tool_pgb_make_corpus [corpus-folder]\n"
            "Writes the seeds of the PGB fuzzers under the folder (fuzz/corpus when none is given).\n",
            0, 1);
        status >= 0)
        return status;
    std::string const root = argc > 1 ? argv[1] : "fuzz/corpus";
    std::string const reader = root + "/pgb_reader";
    std::string const edit = root + "/pgb_header_edit";

    // 1-bit, two bands: one raw, one method 7.
    SPGBKeys k = PGBPageKeys(64, 64, 32, 1);
    // The two bands of a page 64 high: rows 0 to 31 here and 32 to 63 below. At 1 bit per pixel,
    // 64 pixels take 8 bytes a row. Both are used again in later seeds.
    auto halftone = Rows(qvtest::RasterKind::AMHalftone, 64, 0, 32, 8);
    auto lineArt = Rows(qvtest::RasterKind::LineArt, 64, 32, 32, 8);
    Write(reader, "one_bit_two_bands", File(k, true, false, false, {{halftone}, {PGBCompress(lineArt, 8, false), true}}));
    // The header-edit seeds hold only header text and its marker, with no offset table or bands.
    Write(edit, "one_bit_page", k.Text() + PGBEndMarker());

    // Version 10: 4-byte offsets, high byte first, offset table first, an empty and an unwritten band.
    SPGBKeys v10 = PGBPageKeys(64, 128, 32, 1);
    // A height of 128 in bands of 32 calls for four bands, which is what the file below gets:
    // compressed, empty, unwritten and raw.
    v10.Set("/PageHeaderVersion", "10").Set("/ColorBits", "[1 0 0 0]").Set("/HighByteFirst", "true");
    // The job names contain an inner pair of parentheses, so the value does not end at the first
    // closing one.
    v10.Set("/FFFF", "0").Set("/JobName", "(Job 12 (K))").Set("/JobNameUTF8", "(Job 12 (K))");
    // Unlike the empty band, which is left at its defaults, this one has no bytes but a size word
    // of 1.
    qvtest::SPGBFixtureBand unwritten;
    unwritten.sizeWord = 1;
    Write(reader, "version10_high_offsets_first",
          File(v10, false, true, true, {{PGBCompress(halftone, 8, true), true}, {}, unwritten, {lineArt}}));
    Write(edit, "version10", v10.Text() + PGBEndMarker());

    // The old colour keys: CMYK, channels per band, 8-bit.
    SPGBKeys old;
    // Starts from an empty key set instead of PGBPageKeys, so the header holds only the keys named
    // here.
    old.Set("/PageHeaderVersion", "14").Set("/ImageWidth", "16").Set("/ImageHeight", "8").Set("/BandHeight", "4");
    old.Set("/ColorType", "6").Set("/ColorBits", "[8 8 8 8]").Set("/ColorValues", "[1 2 3 4]");
    old.Set("/DeviceSpecifier", "[4 10 20 30 40 0 0 0]").Set("/Compressed", "7");
    // One band of all four channels: 16 pixels of one byte, times 4 channels, times 4 rows, is 256
    // bytes. The height of 8 makes two such bands, one written raw and one compressed.
    std::vector<uint8_t> contone(256);
    for (size_t i = 0; i < contone.size(); ++i)
        contone[i] = uint8_t(i * 7);
    Write(reader, "old_keys_cmyk_style3", File(old, true, false, false, {{contone}, {PGBCompress(contone, 16, false), true}}));

    // One band series per channel.
    SPGBKeys style4 = PGBPageKeys(64, 64, 32, 1, 3, 4);
    std::vector<qvtest::SPGBFixtureBand> bands;
    // Three channels with 64 / 32 = 2 bands each make six bands. The start row goes on rising with
    // i, up to 160, instead of starting again at 0 for each channel.
    for (int i = 0; i < 6; ++i)
        bands.push_back({PGBCompress(Rows(qvtest::RasterKind::Checkerboard, 64, 32 * i, 32, 8), 8, false), true});
    Write(reader, "style4_three_channels", File(style4, true, false, false, bands));

    // 64-bit units, high byte first.
    SPGBKeys units = PGBPageKeys(100, 32, 32, 1);
    // A row of 100 pixels needs two 64-bit units, 128 bits in all, which is why the rows below are
    // 16 bytes long. /HighByteFirst agrees with the second flag passed to File.
    units.Set("/PackingUnit", "64").Set("/HighByteFirst", "true");
    Write(reader, "packing64_high", File(units, true, true, false, {{Rows(qvtest::RasterKind::FM, 100, 0, 32, 16)}}));

    // The older end-of-header marker.
    Write(reader, "old_marker", File(k, true, false, false, {{halftone}, {}}, " pgbimage\n"));

    // A synthetic header, with and without its tables.
    std::string synthetic = SyntheticHeader();
    // The same header serves twice: alone for the header edit, and below with an offset table and
    // bands for the reader.
    Write(edit, "synthetic_cmyk", synthetic);
    SPGBFixture f;
    f.header = synthetic;
    f.wideOffsets = true;
    // Eight bands, of which only the first gets data; the others stay empty.
    f.bands.resize(8);
    f.bands[0].bytes = PGBCompress(halftone, 8, false);
    // The flag must agree with the bytes: they have gone through PGBCompress, so the band has to
    // be marked as compressed.
    f.bands[0].compressed = true;
    Write(reader, "synthetic_cmyk", f.Build());
    WriteRIPPageSeeds(root + "/rip_page_buffer");
    return 0;
}
