// Writing a modified separation as a PGB file through the RIP page buffer's
// writer: every band read back equal through the reader, with and without
// geometry overrides, in both byte orders and packing units; the header
// values the writer rewrites (geometry, compression, coverage, colour and job
// names) and those it keeps; what Open refuses and what Close reports.
#include "inputs/rip/RIPPageBufferWriter.h"

#include "inputs/rip/RIPPageBuffer.h"
#include "platform/RecordingDialogs.h"
#include "raster/PGBFormat.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using qvtest::BuildPGBPage;
using qvtest::CScratchFolder;
using qvtest::PGBLayoutKeys;
using qvtest::SPGBKeys;
using qvtest::SPGBPage;
using qvtest::SPGBPageLayout;

namespace {

// The value after the first whole-name occurrence of key in a header: a
// string literal with its parentheses, else the token up to white space.
std::string HeaderValue(char const* text, int length, char const* key)
{
    int at = FindPGBToken(text, 0, length, key);
    if (at < 0)
        return "<absent>";
    std::string rest(text + at + std::strlen(key), text + length);
    size_t start = rest.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return "";
    size_t end = start;
    if (rest[start] == '(') {
        int depth = 0;
        for (; end < rest.size(); ++end) {
            if (rest[end] == '\\')
                ++end;
            else if (rest[end] == '(')
                ++depth;
            else if (rest[end] == ')' && --depth == 0)
                break;
        }
        return rest.substr(start, end + 1 - start);
    }
    end = rest.find_first_of(" \t\r\n", start);
    return rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Row bytes written plainly: width rounded up to the unit, an eighth at depth 1.
int64_t PlainRowBytes(int64_t width, int depth, int unit)
{
    int64_t padded = (width + unit - 1) / unit * unit;
    return depth == 1 ? padded / 8 : padded;
}

class RIPWriterTest : public testing::Test {
protected:
    std::string Put(std::string const& bytes, std::string const& name = "source.PGB")
    {
        qvtest::WriteWholeFile(folder.Posix(name), bytes);
        return folder.HFS(name);
    }

    // Opens a generated source page fully.
    std::unique_ptr<CRIPPageBuffer> Source(SPGBPage const& file, std::string const& name = "source.PGB")
    {
        auto page = std::make_unique<CRIPPageBuffer>();
        EXPECT_TRUE(page->Open(nullptr, Put(file.bytes, name).c_str(), kModeView, true, true));
        return page;
    }

    std::unique_ptr<CRIPPageBuffer> Output(std::string const& name = "out.tmp")
    {
        auto page = std::make_unique<CRIPPageBuffer>();
        EXPECT_TRUE(page->Open(nullptr, folder.HFS(name).c_str(), kModeView, true, true)) << name;
        return page;
    }

    CScratchFolder folder;
};

// ---- Round trips ------------------------------------------------------------------------------------

struct SRoundTrip {
    char const* name;
    SPGBPageLayout layout;
    // Overrides, -1 to leave; and the expected output (a geometry written plainly).
    int width, height, bytesInBand, bandHeight, bandCount, bytesInLine;
};

SPGBPageLayout Layout(
    int width, int height, int bandHeight, int version, bool high, int packing, bool offsetsFirst = false)
{
    SPGBPageLayout s;
    s.width = width;
    s.height = height;
    s.bandHeight = bandHeight;
    s.version = version;
    s.highByteFirst = high;
    s.packingUnit = packing;
    s.offsetsFirst = offsetsFirst;
    return s;
}

class RIPWriterRoundTrip : public RIPWriterTest, public testing::WithParamInterface<SRoundTrip> { };

TEST_P(RIPWriterRoundTrip, EveryBandReadsBackEqual)
{
    SRoundTrip const& c = GetParam();
    CRecordingDialogs dialogs;
    SPGBPage sourceFile = BuildPGBPage(c.layout);
    auto source = Source(sourceFile);
    std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
    ASSERT_NE(writer, nullptr);
    writer->ImageWidth = c.width;
    writer->ImageHeight = c.height;
    writer->BytesInBand = c.bytesInBand;
    writer->BandHeight = c.bandHeight;
    writer->BandCount = c.bandCount;
    writer->BytesInLine = c.bytesInLine;

    // The output's own geometry, from the overrides or the source; what
    // follows from it, unless given, from the output's values.
    int width = c.width != -1 ? c.width : c.layout.width;
    int height = c.height != -1 ? c.height : c.layout.height;
    int bandHeight = c.bandHeight != -1 ? c.bandHeight : c.layout.bandHeight;
    int64_t bytesInLine = c.bytesInLine != -1 ? c.bytesInLine : PlainRowBytes(width, 1, c.layout.packingUnit);
    int64_t bytesInBand = c.bytesInBand != -1 ? c.bytesInBand : bytesInLine * bandHeight;
    int64_t bandCount = c.bandCount != -1 ? c.bandCount : (height + bandHeight - 1) / bandHeight;
    int bands = (height + bandHeight - 1) / bandHeight; // what a reader of the output looks for

    ASSERT_TRUE(writer->Open(nullptr, folder.HFS("out.tmp").c_str(), "Black", source.get()))
        << (dialogs.Texts().empty() ? "" : dialogs.Texts()[0]);
    // Rows of the output: the generator's for this geometry.
    SPGBPageLayout outLayout = c.layout;
    outLayout.width = width;
    outLayout.height = height;
    outLayout.bandHeight = bandHeight;
    outLayout.seed = 5;
    SPGBPage expected = BuildPGBPage(outLayout);
    ASSERT_EQ(int(expected.rows.size()), bands);
    for (int b = 0; b < bands; ++b) {
        std::vector<uint8_t> rows = expected.rows[size_t(b)]; // the writer may change them
        int lines = int(rows.size() / size_t(expected.rowBytes));
        ASSERT_TRUE(writer->WriteBand(b, rows.data(), width, lines, 1, c.layout.packingUnit)) << b;
    }
    ASSERT_TRUE(writer->Close(false));
    writer.reset();

    auto out = Output();
    EXPECT_EQ(out->ImageWidth(false), width);
    EXPECT_EQ(out->ImageHeight(false), height);
    EXPECT_EQ(out->BandHeight(), bandHeight);
    EXPECT_EQ(out->BytesInLine(), bytesInLine);
    EXPECT_EQ(out->DataWidth(), bytesInLine * 8);
    EXPECT_EQ(out->BytesInBand(), bytesInBand);
    EXPECT_EQ(out->MaxBand(), bandCount);
    EXPECT_EQ(out->CompType(), 3);
    EXPECT_EQ(out->Version(), c.layout.version);
    EXPECT_EQ(out->HighByteFirst(), c.layout.highByteFirst);
    EXPECT_EQ(out->WaterMarkRip(), c.layout.offsetsFirst);
    EXPECT_EQ(out->PackingUnit(), c.layout.packingUnit);
    ASSERT_EQ(out->TableEntries(), bands);
    // Band 0 right after tables of the width the version asks.
    ASSERT_GT(out->StoredSize(0), 1u);
    EXPECT_EQ(out->BandOffset(0), uint64_t(out->DataOffset()) + uint64_t(bands) * (c.layout.version > 10 ? 12u : 8u));
    for (int b = 0; b < bands; ++b) {
        SCOPED_TRACE(b);
        ASSERT_TRUE(out->GetBand(b, 0));
        uint8_t const* p = out->BandPointer(0);
        EXPECT_EQ(std::vector<uint8_t>(p, p + expected.rows[size_t(b)].size()), expected.rows[size_t(b)]);
    }
    EXPECT_TRUE(dialogs.Texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Geometries, RIPWriterRoundTrip,
    testing::Values(SRoundTrip{"NoOverrides", Layout(64, 96, 32, 15, false, 32), -1, -1, -1, -1, -1, -1},
        SRoundTrip{"NoOverridesHighByteFirst", Layout(64, 96, 32, 15, true, 32), -1, -1, -1, -1, -1, -1},
        SRoundTrip{"NoOverridesVersion10OffsetsFirst", Layout(64, 96, 32, 10, true, 32, true), -1, -1, -1, -1, -1, -1},
        SRoundTrip{"Packing64HostOrder", Layout(100, 70, 32, 15, false, 64), -1, -1, -1, -1, -1, -1},
        SRoundTrip{"Packing64OtherOrder", Layout(100, 70, 32, 11, true, 64), -1, -1, -1, -1, -1, -1},
        // A quarter turn: all six given.
        SRoundTrip{"EveryOverride", Layout(64, 96, 32, 15, false, 32), 96, 64, 12 * 16, 16, 4, 12},
        SRoundTrip{"EveryOverridePacking64", Layout(100, 70, 32, 15, true, 64), 70, 100, 16 * 20, 20, 5, 16},
        // Band count and bytes in band follow the band height written.
        SRoundTrip{"BandHeightOnly", Layout(64, 96, 32, 15, false, 32), -1, -1, -1, 16, -1, -1},
        // A crop: line, band and count values follow the cropped size.
        SRoundTrip{"WidthAndHeightOnly", Layout(100, 96, 32, 15, false, 32), 40, 50, -1, -1, -1, -1},
        // A line length given: the band's bytes follow it.
        SRoundTrip{"BytesInLineOnly", Layout(64, 96, 32, 15, false, 32), -1, -1, -1, -1, -1, 12},
        // 0 is a value, not "not set".
        SRoundTrip{"ZeroBandCountIsWritten", Layout(64, 96, 32, 15, false, 32), -1, -1, 0, -1, 0, -1}),
    [](testing::TestParamInfo<SRoundTrip> const& info) { return info.param.name; });

TEST_F(RIPWriterTest, DefaultsFollowTheSourcesReductionRoundedUp)
{
    SPGBPageLayout layout = Layout(100, 70, 32, 15, false, 32);
    auto source = Source(BuildPGBPage(layout));
    source->SetReductionScale(3);
    CRIPPageBufferWriter writer;
    SWriterGeometry g = writer.Geometry(*source);
    EXPECT_EQ(g.ImageWidth, 34); // 100 / 3 rounded up
    EXPECT_EQ(g.ImageHeight, 24); // 70 / 3 rounded up
    EXPECT_EQ(g.BandHeight, 32);
    EXPECT_EQ(g.BandCount, 1); // 24 lines in bands of 32
    EXPECT_EQ(g.BytesInLine, 8); // 34 pixels padded to 64 bits
    EXPECT_EQ(g.BytesInBand, 8 * 32);
    writer.BandHeight = 8;
    writer.ImageWidth = 0;
    g = writer.Geometry(*source);
    EXPECT_EQ(g.BandHeight, 8);
    EXPECT_EQ(g.ImageWidth, 0);
    EXPECT_EQ(g.BandCount, 3); // 24 lines in bands of 8
    EXPECT_EQ(g.BytesInBand, 0);
    EXPECT_EQ(g.BytesInLine, 0);
}

// A crop of a 1111-pixel page to 777 pixels (packing unit 64): every key
// that describes the rows and bands written says what the file holds, for a
// reader that trusts them; a media size the RIP set apart from the image is
// left as the RIP wrote it.
TEST_F(RIPWriterTest, KeysThatFollowTheWrittenGeometryDescribeIt)
{
    struct SCase {
        char const* name;
        int width, height, bandHeight; // overrides, -1 to leave
        std::string mediaHeight; // the source's, its image height being 300
        // Expected, worked out by hand: 777 pixels padded to 832 bits are
        // 104 bytes; 1111 padded to 1152 are 144.
        char const *imageWidth, *imageHeight, *bandHeightKey, *bytesInLine, *dataWidth, *bytesInBand, *maxBand,
            *mediaWidth, *mediaHeightOut;
    } const cases[] = {
        {"width only", 777, -1, -1, "300", "777", "300", "64", "104", "832", "6656", "5", "777", "300"},
        {"width and height", 777, 200, -1, "300", "777", "200", "64", "104", "832", "6656", "4", "777", "200"},
        {"band height only", -1, -1, 100, "300", "1111", "300", "100", "144", "1152", "14400", "3", "1111", "300"},
        {"the RIP's own media height", 777, 200, -1, "320", "777", "200", "64", "104", "832", "6656", "4", "777",
            "320"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        SPGBPageLayout layout = Layout(1111, 300, 64, 15, false, 64);
        SPGBKeys keys = PGBLayoutKeys(layout);
        keys.Set("/MediaWidth", "1111").Set("/MediaHeight", c.mediaHeight);
        SPGBPage file = BuildPGBPage(layout, keys);
        auto source = Source(file);
        std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
        writer->ImageWidth = c.width;
        writer->ImageHeight = c.height;
        writer->BandHeight = c.bandHeight;
        ASSERT_TRUE(writer->Open(nullptr, folder.HFS("out.tmp").c_str(), "Black", source.get()));
        // The rows of the written geometry, blank.
        int const width = c.width != -1 ? c.width : 1111;
        int const height = c.height != -1 ? c.height : 300;
        int const band = c.bandHeight != -1 ? c.bandHeight : 64;
        int const rowBytes = int(PlainRowBytes(width, 1, 64));
        for (int b = 0, y = 0; y < height; ++b, y += band) {
            int const lines = std::min(band, height - y);
            std::vector<uint8_t> rows(size_t(rowBytes) * size_t(lines), 0);
            ASSERT_TRUE(writer->WriteBand(b, rows.data(), width, lines, 1, 64)) << b;
        }
        ASSERT_TRUE(writer->Close(false));
        writer.reset();
        auto out = Output();
        int length = 0;
        char const* text = out->PGBHeader(length);
        std::pair<char const*, char const*> const expected[] = {{"/ImageWidth", c.imageWidth},
            {"/ImageHeight", c.imageHeight}, {"/BandHeight", c.bandHeightKey}, {"/BytesInLine", c.bytesInLine},
            {"/DataWidth", c.dataWidth}, {"/BytesInBand", c.bytesInBand}, {"/MaxBand", c.maxBand},
            {"/MediaWidth", c.mediaWidth}, {"/MediaHeight", c.mediaHeightOut}};
        for (auto const& [key, value] : expected)
            EXPECT_EQ(HeaderValue(text, length, key), value) << key;
    }
}

// ---- Header values ------------------------------------------------------------------------------------

class RIPWriterHeader : public RIPWriterTest {
protected:
    // The output header after writing every band (blank) for colorName; "" when Open fails.
    std::string Write(SPGBKeys const& keys, char const* colorName, CConnection* connection = nullptr)
    {
        SPGBPageLayout layout;
        SPGBPage file = BuildPGBPage(layout, keys);
        auto source = Source(file);
        if (!source->Opened())
            return "";
        std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
        if (!writer->Open(connection, folder.HFS("out.tmp").c_str(), colorName, source.get()))
            return "";
        for (int b = 0; b < 2; ++b) {
            std::vector<uint8_t> rows = file.rows[size_t(b)];
            EXPECT_TRUE(writer->WriteBand(b, rows.data(), layout.width, 32, 1, 32));
        }
        EXPECT_TRUE(writer->Close(false));
        auto out = Output();
        int length = 0;
        char const* text = out->PGBHeader(length);
        return std::string(text, size_t(length));
    }
    static std::string Value(std::string const& header, char const* key)
    {
        return HeaderValue(header.c_str(), int(header.size()), key);
    }
};

TEST_F(RIPWriterHeader, ColourCoverageAndJobNameAreRewrittenTheRestKept)
{
    SPGBKeys keys = PGBLayoutKeys(SPGBPageLayout{});
    keys.Set("/XResolution", "2400").Set("/PageSide", "(Front)");
    std::string h = Write(keys, "Magenta");
    ASSERT_FALSE(h.empty());
    EXPECT_EQ(Value(h, "/ColorName"), "(Magenta)");
    EXPECT_EQ(Value(h, "/ColorantName"), "(Magenta)");
    EXPECT_EQ(Value(h, "/AreaCoverage"), "-1.0");
    EXPECT_EQ(Value(h, "/Compressed"), "7");
    EXPECT_EQ(Value(h, "/JobName"), "(3. Brochure (M))");
    EXPECT_EQ(Value(h, "/JobNameUTF8"), "(3. Brochure (M))");
    EXPECT_EQ(Value(h, "/XResolution"), "2400");
    EXPECT_EQ(Value(h, "/PageSide"), "(Front)");
    EXPECT_EQ(Value(h, "/NumSeparations"), "4");
}

TEST_F(RIPWriterHeader, KeysTheSourceLacksOrThatWouldNotFitStayAsTheyAre)
{
    struct SCase {
        char const* name;
        std::function<void(SPGBKeys&)> change;
        char const* color;
        char const* key;
        char const* value; // in the output
    };
    std::string longColor(130, 'G');
    SCase const cases[] = {
        // No channel dictionary coverage and no /ColorantName: an old header.
        {"old header",
            [](SPGBKeys& k) { k.Remove("/Colorants").Set("/PageHeaderVersion", "14").Set("/ColorBits", "[1 0 0 0]"); },
            "Cyan", "/ColorName", "(Cyan)"},
        {"long colour keeps the colour", nullptr, longColor.c_str(), "/ColorName", "(Black)"},
        {"long colour keeps the job name", nullptr, longColor.c_str(), "/JobName", "(3. Brochure (K))"},
        {"no mark: the job name stays", [](SPGBKeys& k) { k.Set("/JobName", "(Brochure)"); }, "Cyan", "/JobName",
            "(Brochure)"},
        {"a UTF-8 name of its own stays", [](SPGBKeys& k) { k.Set("/JobNameUTF8", "(Other (K))"); }, "Cyan",
            "/JobNameUTF8", "(Other (K))"},
        {"the same colour: nothing to rename", nullptr, "Black", "/JobName", "(3. Brochure (K))"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        SPGBKeys keys = PGBLayoutKeys(SPGBPageLayout{});
        if (c.change)
            c.change(keys);
        std::string h = Write(keys, c.color);
        ASSERT_FALSE(h.empty());
        EXPECT_EQ(Value(h, c.key), c.value);
        EXPECT_EQ(Value(h, "/ImageWidth"), "64");
    }
}

TEST_F(RIPWriterHeader, TheNewJobNameIsWrittenInTheInputsScript)
{
    CTestConnection input;
    input.SetJobNameEncoding(29); // Central European
    // "Grün": ü is 0x9F in MAC-CENTRALEUROPE (iconv -t MAC-CENTRALEUROPE).
    std::string h = Write(PGBLayoutKeys(SPGBPageLayout{}), "Gr\xc3\xbcn", &input);
    EXPECT_EQ(Value(h, "/JobName"), "(3. Brochure (Gr\x9fn))");
    EXPECT_EQ(Value(h, "/JobNameUTF8"), "(3. Brochure (Gr\xc3\xbcn))");
    // A script that cannot write the colour leaves the job name as it was.
    input.SetJobNameEncoding(1); // Japanese: no ü
    h = Write(PGBLayoutKeys(SPGBPageLayout{}), "Gr\xc3\xbcn", &input);
    EXPECT_EQ(Value(h, "/JobName"), "(3. Brochure (K))");
    EXPECT_EQ(Value(h, "/ColorName"), "(Gr\xc3\xbcn)");
}

// ---- Open and Close ----------------------------------------------------------------------------------

TEST_F(RIPWriterTest, OpenRefusalsLeaveNoFile)
{
    struct SCase {
        char const* name;
        std::function<void(SPGBKeys&)> change;
        std::function<void(CPageBufferWriter&)> overrides;
        std::string path;
    };
    std::string const out = folder.HFS("out.tmp");
    SCase const cases[] = {
        {"a required key is missing", [](SPGBKeys& k) { k.Remove("/BytesInBand"); }, nullptr, out},
        {"a width of 0", nullptr, [](CPageBufferWriter& w) { w.ImageWidth = 0; }, out},
        {"a band height of 0", nullptr, [](CPageBufferWriter& w) { w.BandHeight = 0; }, out},
        {"a line the data width cannot hold", nullptr, [](CPageBufferWriter& w) { w.BytesInLine = 300000000; }, out},
        {"a folder that is a file", nullptr, nullptr, folder.HFS("source.PGB:out.tmp")},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        SPGBKeys keys = PGBLayoutKeys(SPGBPageLayout{});
        if (c.change)
            c.change(keys);
        auto source = Source(BuildPGBPage(SPGBPageLayout{}, keys));
        CRecordingDialogs dialogs;
        std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
        if (c.overrides)
            c.overrides(*writer);
        EXPECT_FALSE(writer->Open(nullptr, c.path.c_str(), "Cyan", source.get()));
        EXPECT_FALSE(writer->Close(false));
        EXPECT_FALSE(std::filesystem::exists(folder.Posix("out.tmp")));
    }
}

TEST_F(RIPWriterTest, CloseReportsWhetherTheOutputIsComplete)
{
    SPGBPage file = BuildPGBPage(Layout(64, 96, 32, 15, false, 32));
    auto source = Source(file);
    auto rows = [&](int b) { return file.rows[size_t(b)]; };
    {
        // Created and deleted without Open: no file.
        std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Posix("out.tmp")));

    struct SCase {
        char const* name;
        int bands; // bands written in order
        bool failWrite; // a band out of order after them
        bool expected;
    } const cases[] = {
        {"every band", 3, false, true},
        {"a band missing", 2, false, false},
        {"a failed write", 1, true, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
        ASSERT_TRUE(writer->Open(nullptr, folder.HFS("out.tmp").c_str(), "Black", source.get()));
        for (int b = 0; b < c.bands; ++b) {
            std::vector<uint8_t> r = rows(b);
            ASSERT_TRUE(writer->WriteBand(b, r.data(), 64, 32, 1, 32));
        }
        if (c.failWrite) {
            std::vector<uint8_t> r = rows(2);
            EXPECT_FALSE(writer->WriteBand(2, r.data(), 64, 32, 1, 32)); // band 1 was skipped
        }
        EXPECT_EQ(writer->Close(false), c.expected);
    }
    // Abandoned: closed, left for the caller to delete.
    std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
    ASSERT_TRUE(writer->Open(nullptr, folder.HFS("out.tmp").c_str(), "Black", source.get()));
    EXPECT_TRUE(writer->Close(true));
    EXPECT_TRUE(std::filesystem::exists(folder.Posix("out.tmp")));
}

// The tables, the sync and the close: any of them failing means no output.
TEST_F(RIPWriterTest, AnyFailedStepOfTheCloseIsAFalseClose)
{
    SPGBPage file = BuildPGBPage(Layout(64, 96, 32, 15, false, 32));
    auto source = Source(file);
    auto writeAll = [&](CPageBufferWriter& w) {
        for (int b = 0; b < 3; ++b) {
            std::vector<uint8_t> r = file.rows[size_t(b)];
            EXPECT_TRUE(w.WriteBand(b, r.data(), 64, 32, 1, 32));
        }
    };
    int steps = 0;
    {
        std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
        ASSERT_TRUE(writer->Open(nullptr, folder.HFS("out.tmp").c_str(), "Black", source.get()));
        writeAll(*writer);
        steps = CountFileCalls([&] { EXPECT_TRUE(writer->Close(false)); }, folder.Posix());
    }
    ASSERT_GT(steps, 1);
    for (int k = 1; k <= steps; ++k) {
        SCOPED_TRACE(k);
        std::unique_ptr<CPageBufferWriter> writer(source->NewPageBufferWriter());
        ASSERT_TRUE(writer->Open(nullptr, folder.HFS("out.tmp").c_str(), "Black", source.get()));
        writeAll(*writer);
        CFileFaults faults;
        faults.OnlyUnder(folder.Posix());
        faults.FailAt(k);
        EXPECT_FALSE(writer->Close(false)) << faults.Describe(k);
    }
}

} // namespace
