// Reading PGB page-buffer files: the header search, the header keys, the
// channel dictionaries, the old colour keys, both band tables and the bands,
// on files built byte by byte (support/PGBBytes.h).
#include "foundation/Memory.h"
#include "platform/RecordingDialogs.h"
#include "raster/PGBPageBuffer.h"
#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"
#include "support/RasterFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using qvtest::CMemoryPGBPageBuffer;
using qvtest::PGBCompress;
using qvtest::PGBEndMarker;
using qvtest::PGBPageKeys;
using qvtest::SPGBFixture;
using qvtest::SPGBFixtureBand;
using qvtest::SPGBKeys;

namespace {

// The name each in-memory page is opened under. Messages end with it after a carriage return and
// two blanks, which is what FirstMessage cuts off.
constexpr char kPath[] = "Mem:page.PGB";

// The first message shown, without the file name that follows it.
std::string FirstMessage(CRecordingDialogs const& dialogs)
{
    std::vector<std::string> texts = dialogs.Texts();
    if (texts.empty())
        return "";
    // A message without a carriage return is kept whole, because find then gives npos.
    return texts[0].substr(0, texts[0].find('\r'));
}

// Test bytes that differ by seed and by place. The product i * 13 repeats every 256 bytes, so the
// shifted term is added to tell the repeats apart: byte 256 differs from byte 0 by 2. A band read
// from the wrong offset or the wrong entry therefore does not match.
std::vector<uint8_t> Pattern(size_t n, int seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(i * 13 + seed * 41 + (i >> 7));
    return v;
}

// Bands of the default 64 x 64 1-bit page: two bands of 32 rows of 8 bytes.
constexpr int kRowBytes = 8;
// 256 bytes, the size a decoded band of the default page must have.
constexpr size_t kBandBytes = 32 * kRowBytes;

// A file of these keys with these bands; the table width follows the keys'
// version as a reader takes it.
std::string MakeFile(SPGBKeys const& keys, std::vector<SPGBFixtureBand> const& bands, bool highByteFirst = false,
                     bool offsetsFirst = false)
{
    // Stays 0 when the keys hold no version, which selects the narrow offsets just as the reader
    // does for such a header.
    int version = 0;
    for (auto const& kv : keys.items)
        if (kv.first == "/PageHeaderVersion")
            version = std::atoi(kv.second.c_str());
    // The builder does not learn the byte order or the table order from the keys here. A caller
    // that sets /HighByteFirst or /FFFF and also has tables read must pass the matching flags, or
    // the tables contradict the header.
    SPGBFixture f;
    f.header = keys.Text() + PGBEndMarker();
    f.highByteFirst = highByteFirst;
    // Above version 10 an offset takes 8 bytes instead of 4, so a table entry grows from 8 bytes
    // to 12 together with its 4-byte size.
    f.wideOffsets = version > 10;
    f.offsetsFirst = offsetsFirst;
    f.bands = bands;
    return f.Build();
}

// The first band is stored raw and the second compressed, so a test that reads both goes through
// both ways of loading a band.
std::vector<SPGBFixtureBand> TwoBands()
{
    return {{Pattern(kBandBytes, 1)}, {PGBCompress(Pattern(kBandBytes, 2), kRowBytes, false), true}};
}

// Opens bytes as a page (the page keeps pointing at them).
bool OpenPage(CMemoryPGBPageBuffer& page, std::string const& bytes, bool bandTable = true, int mode = kModeView)
{
    // The bytes are not copied, so the string must outlive the page and must not be reallocated
    // while the page is in use. With bandTable false the page is opened from its header alone, and
    // the file needs no tables.
    page.SetBytes(bytes.data(), bytes.size());
    return page.Open(nullptr, kPath, mode, true, bandTable);
}

// Loads a band and copies its first n bytes. A band that cannot be loaded gives an empty vector,
// which then fails against the expected bytes. The separation is picked by GetBand, so the pointer
// is asked for with index 0. n must not exceed the decoded band.
std::vector<uint8_t> BandBytes(CMemoryPGBPageBuffer& page, int band, int separation, size_t n)
{
    if (!page.GetBand(band, separation))
        return {};
    uint8_t const* p = page.BandPointer(0);
    return std::vector<uint8_t>(p, p + n);
}

// ---- The header search ------------------------------------------------------------------------------

// A header whose end-of-header marker starts at `markerAt`, padded with blanks.
std::string HeaderWithMarkerAt(size_t markerAt, std::string const& marker = PGBEndMarker())
{
    // The blanks go behind the header dictionary, where they change no key. A markerAt smaller
    // than the key text would cut the keys off instead of padding them.
    std::string h = PGBPageKeys(64, 64, 32, 1).Text();
    h.resize(markerAt, ' ');
    // The marker has to begin on a fresh line, so the last blank gives way to a line feed. The
    // length of the header stays markerAt.
    h[markerAt - 1] = '\n';
    return h + marker;
}

// Pins the far end of the search. The marker is 84 bytes long, so one at 32684 ends exactly at
// byte 32768 and is found, while one at 32685 needs byte 32769 and is not.
TEST(PGBHeaderSearch, MarkerEndingAtTheLastByteSearchedIsFoundOnePastIsNot)
{
    for (size_t at : {size_t(32684), size_t(32685)}) {
        SCOPED_TRACE(at);
        CRecordingDialogs dialogs;
        SPGBFixture f;
        f.header = HeaderWithMarkerAt(at);
        // The page keys carry version 15, so the fixture must write 8-byte offsets.
        f.wideOffsets = true;
        f.bands = TwoBands();
        std::string bytes = f.Build();
        CMemoryPGBPageBuffer page;
        bool ok = OpenPage(page, bytes);
        if (at == 32684) {
            ASSERT_TRUE(ok) << FirstMessage(dialogs);
            EXPECT_EQ(page.DataOffset(), 32768);
            int length = 0;
            char const* text = page.PGBHeader(length);
            EXPECT_EQ(length, int(at) - 1); // the line feed before the marker is not header text
            EXPECT_EQ(std::strlen(text), size_t(32768)); // the text keeps the marker
            EXPECT_EQ(std::string(text + at), PGBEndMarker());
            // Reading the compressed second band shows that the tables were taken from right
            // behind the marker, not merely that the offset was reported well.
            EXPECT_EQ(BandBytes(page, 1, 0, kBandBytes), Pattern(kBandBytes, 2));
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(FirstMessage(dialogs), "Corrupt Image (header).");
        }
    }
}

// One file and what opening it should give. The bytes come from a function, so a file is built
// when its case runs and not while the cases are being registered.
struct SSearchCase {
    char const* name;
    std::function<std::string()> bytes;
    char const* message; // "" when the header is read
    int dataOffset;
};

class PGBHeaderSearchCases : public testing::TestWithParam<SSearchCase> {};

// Expects a message or an opened page, never both: an empty message in the case means that Open
// must succeed and must say nothing.
TEST_P(PGBHeaderSearchCases, FindsTheMarkerOrSaysWhy)
{
    SSearchCase const& c = GetParam();
    CRecordingDialogs dialogs;
    std::string bytes = c.bytes();
    CMemoryPGBPageBuffer page;
    page.SetBytes(bytes.data(), bytes.size());
    // With the fourth argument false the keys are not checked. The test on line ends below opens a
    // header without a height this way, which the key cases refuse. What is left to fail is the
    // search itself.
    bool ok = page.Open(nullptr, kPath, kModeView, false, false);
    EXPECT_EQ(FirstMessage(dialogs), c.message);
    EXPECT_EQ(ok, c.message[0] == 0);
    if (ok) {
        EXPECT_EQ(page.DataOffset(), c.dataOffset);
    }
}

// The messages separate three failures. A file that ends before a marker was found is a read
// error, one that still has bytes after 32768 without a marker is corrupt, and one that does not
// start like a header is an unknown type even though it holds a marker. The old marker is 10
// bytes, so data starts at 500 + 10 = 510, and without its line feed it does not count as a
// marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, PGBHeaderSearchCases,
    testing::Values(
        SSearchCase{"Empty", [] { return std::string(); }, "File read error (header).", 0},
        SSearchCase{"ShortWithoutMarker", [] { return PGBPageKeys(64, 64, 32, 1).Text(); },
                    "File read error (header loop).", 0},
        // 20000 bytes: the second pass reads all of them, the third no more.
        SSearchCase{"ShortCutMarker", [] { return HeaderWithMarkerAt(19990).substr(0, 20000); },
                    "File read error (header loop).", 0},
        SSearchCase{"NoMarkerIn32K", [] { return std::string(40000, ' ').replace(0, 6, "/PGB <"); },
                    "Corrupt Image (header).", 0},
        SSearchCase{"NotAHeader", [] { return std::string(9000, 'x') + PGBEndMarker(); },
                    "Unknown image type (header).", 0},
        SSearchCase{"MarkerAfterFirstRead", [] { return HeaderWithMarkerAt(10000) + "tables"; }, "", 10084},
        SSearchCase{"OldMarker", [] { return HeaderWithMarkerAt(500, " pgbimage\n") + "tables"; }, "", 510},
        SSearchCase{"OldMarkerWithoutItsLineFeedRead", [] { return HeaderWithMarkerAt(500, " pgbimage"); },
                    "File read error (header loop).", 0}),
    [](testing::TestParamInfo<SSearchCase> const& info) { return std::string(info.param.name); });

// The reported length leaves out the carriage return and both line feeds before the marker, 3
// bytes in all. The text itself keeps them and the marker, and the data offset still counts them:
// header size plus the 84 bytes of the marker.
TEST(PGBHeaderSearch, HeaderLengthDropsTheLineEndsBeforeTheMarker)
{
    std::string header = "/PGB << /ImageWidth 8 >>\r\n\n";
    std::string bytes = header + PGBEndMarker() + "rest";
    CMemoryPGBPageBuffer page(bytes);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, false, false));
    int length = 0;
    char const* text = page.PGBHeader(length);
    EXPECT_EQ(length, int(header.size()) - 3);
    EXPECT_EQ(std::string(text), header + PGBEndMarker());
    EXPECT_EQ(page.DataOffset(), int(header.size()) + 84);
}

// ---- Header keys ---------------------------------------------------------------------------------------

TEST(PGBHeaderKeys, EveryFieldTakesItsOwnValue)
{
    // Nearly every number is different, 641 to 649 for the fields with no natural value, so two
    // keys stored into each other's fields cannot go unnoticed. The band limit of 30 agrees with
    // the page, 480 rows in bands of 16.
    SPGBKeys k = PGBPageKeys(640, 480, 16, 8);
    k.Set("/BytesInLine", "641").Set("/BytesInBand", "642").Set("/PageNumber", "3").Set("/XResolution", "2400");
    k.Set("/YResolution", "1200").Set("/DataWidth", "643").Set("/MediaWidth", "644").Set("/MediaHeight", "645");
    k.Set("/TrimStart", "646").Set("/TrimEnd", "647").Set("/MaxBand", "30").Set("/RasterFormat", "648");
    k.Set("/JobNumber", "649").Set("/NumSeparations", "5").Set("/FFFF", "10000").Set("/JobName", "(Job A)");
    k.Set("/CtCopies", "6").Set("/ColorType", "2").Set("/RunLength", "false").Set("/DeviceName", "(Dev B)");
    k.Set("/XResFrac", "0.25").Set("/YResFrac", "0.5").Set("/ImageNegate", "true").Set("/PageSide", "(Front)");
    // The UTF-8 name is given with octal escapes: \303\251 must be decoded to the two bytes C3 A9.
    k.Set("/PageSetup", "(Setup C)").Set("/JobNameUTF8", "(Job \\303\\251)").Set("/PackingUnit", "8");
    k.Set("/Plugin", "(x.i64)").Set("/HighByteFirst", "true").Set("/ColorantFamily", "(DeviceRGB)");
    CRecordingDialogs dialogs;
    // No bands are needed, since the page is opened without its tables. That is also why
    // /HighByteFirst can be true while the builder is left at its default.
    std::string bytes = MakeFile(k, {});
    CMemoryPGBPageBuffer page;
    page.SetBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, false)) << FirstMessage(dialogs);
    EXPECT_EQ(page.ImageWidth(false), 640);
    EXPECT_EQ(page.ImageHeight(false), 480);
    EXPECT_EQ(page.BandHeight(), 16);
    EXPECT_EQ(page.RasterDepth(), 8);
    EXPECT_EQ(page.BytesInLine(), 641);
    EXPECT_EQ(page.BytesInBand(), 642);
    EXPECT_EQ(page.PageNumber(), 3);
    // The fraction has a key of its own and is added to the whole resolution: 2400 + 0.25. Both
    // fractions are exact in binary.
    EXPECT_DOUBLE_EQ(page.XResolution(false), 2400.25);
    EXPECT_DOUBLE_EQ(page.YResolution(false), 1200.5);
    EXPECT_EQ(page.DataWidth(), 643);
    EXPECT_EQ(page.MediaWidth(), 644);
    EXPECT_EQ(page.MediaHeight(), 645);
    EXPECT_EQ(page.TrimStart(), 646);
    EXPECT_EQ(page.TrimEnd(), 647);
    EXPECT_EQ(page.MaxBand(), 30);
    EXPECT_EQ(page.RasterFormat(), 648);
    EXPECT_EQ(page.JobNumber(), 649);
    EXPECT_EQ(page.SeparationCount(), 5);
    EXPECT_FALSE(page.WaterMarkRip());
    EXPECT_STREQ(page.JobName(), "Job A");
    EXPECT_EQ(page.CtCopies(), 6);
    EXPECT_EQ(page.Version(), 15);
    EXPECT_EQ(page.ColorType(), 2);
    EXPECT_STREQ(page.DevName(), "Dev B");
    EXPECT_TRUE(page.ImageNegate());
    EXPECT_STREQ(page.PageSide(), "Front");
    EXPECT_STREQ(page.PageSetup(), "Setup C");
    EXPECT_STREQ(page.JobNameUTF8(), "Job \xC3\xA9");
    EXPECT_EQ(page.PackingUnit(), 8); // a 64-bit plug-in keeps it
    EXPECT_FALSE(page.Plugin32());
    EXPECT_TRUE(page.HighByteFirst());
    EXPECT_EQ(page.ColorantFamily(), kFamilyRGB);
    EXPECT_EQ(page.ChannelCount(), 1);
    EXPECT_EQ(page.InterleavingStyle(), 1);
    EXPECT_EQ(page.CompType(), 3);
    // The page opens without a word, so none of the keys above caused even a warning.
    EXPECT_TRUE(dialogs.Texts().empty());
}

// Gives only the keys needed to open a version 15 page and checks what the other fields hold.
// Unknown numbers are -1, but the count of continuous-tone copies field CtCopies is 0.
TEST(PGBHeaderKeys, AbsentKeysLeaveTheDefaults)
{
    SPGBKeys k;
    k.Set("/ImageWidth", "64").Set("/ImageHeight", "64").Set("/BandHeight", "32").Set("/NumChannels", "1");
    k.Set("/PageHeaderVersion", "15").Set("/RasterDepth", "1").Set("/InterleavingStyle", "1");
    std::string bytes = MakeFile(k, {});
    CMemoryPGBPageBuffer page;
    page.SetBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, false));
    EXPECT_FALSE(page.HighByteFirst());
    EXPECT_FALSE(page.WaterMarkRip());
    EXPECT_EQ(page.JobNumber(), -1);
    EXPECT_EQ(page.PageNumber(), -1);
    EXPECT_EQ(page.SeparationCount(), -1);
    EXPECT_EQ(page.CtCopies(), 0);
    EXPECT_EQ(page.ColorantFamily(), kFamilyOther);
    EXPECT_EQ(page.CompType(), 1);
    EXPECT_EQ(page.ColorType(), -1);
    // An absent job name is a null pointer, while the page side and setup are empty strings, so
    // callers must test the job name before using it. An empty string in the file would give ""
    // instead.
    EXPECT_EQ(page.JobName(), nullptr);
    EXPECT_STREQ(page.PageSide(), "");
    EXPECT_STREQ(page.PageSetup(), "");
    EXPECT_EQ(page.PackingUnit(), 32); // the format check's default for 1-bit pages
    EXPECT_STREQ(page.ColorName(0), "(missing colorant)");
}

// One edit to a good set of keys, and either the message it must cause or a check of the opened
// page.
struct SKeyCase {
    char const* name;
    std::function<void(SPGBKeys&)> change;
    char const* message; // "" when the page opens
    std::function<void(CMemoryPGBPageBuffer&)> check;
};

// Fills the check of the cases that are refused, where no page is open to look at.
void NoCheck(CMemoryPGBPageBuffer&) {}

class PGBHeaderKeyCases : public testing::TestWithParam<SKeyCase> {};

// Applies one change to the keys of a 64 x 64 one-bit page, so whatever happens is due to that
// change alone. The page is opened without its tables, because the files here hold no bands.
TEST_P(PGBHeaderKeyCases, ValueOrMessage)
{
    SKeyCase const& c = GetParam();
    SPGBKeys k = PGBPageKeys(64, 64, 32, 1);
    c.change(k);
    CRecordingDialogs dialogs;
    std::string bytes = MakeFile(k, {});
    CMemoryPGBPageBuffer page;
    bool ok = OpenPage(page, bytes, false);
    EXPECT_EQ(FirstMessage(dialogs), c.message);
    // This must be an ASSERT: if a page that should open does not, the check below it must not run
    // on a page without a header.
    ASSERT_EQ(ok, c.message[0] == 0);
    if (ok)
        c.check(page);
}

// The oversized numbers are chosen to look right when cut short. 4294967360 is 2^32 + 64 and
// 18446744073709551648 is 2^64 + 32, so a reader that wrapped would get the good values 64 and 32
// and open the page. The names in the messages are the reader's own and can differ from the key:
// /MaxBand is reported as BandCount and /DeviceName as DevName.
INSTANTIATE_TEST_SUITE_P(
    Cases, PGBHeaderKeyCases,
    testing::Values(
        SKeyCase{"WidthZero", [](SPGBKeys& k) { k.Set("/ImageWidth", "0"); }, "Corrupt Image (ImageWidth error).",
                 NoCheck},
        SKeyCase{"WidthPast32Bits", [](SPGBKeys& k) { k.Set("/ImageWidth", "4294967360"); },
                 "Corrupt Image (ImageWidth error).", NoCheck},
        SKeyCase{"HeightNegative", [](SPGBKeys& k) { k.Set("/ImageHeight", "-64"); },
                 "Corrupt Image (ImageHeight error).", NoCheck},
        SKeyCase{"BandHeightOfTwentyDigits", [](SPGBKeys& k) { k.Set("/BandHeight", "18446744073709551648"); },
                 "Corrupt Image (BandHeight error).", NoCheck},
        SKeyCase{"DepthFour", [](SPGBKeys& k) { k.Set("/RasterDepth", "4"); }, "Corrupt Image (RasterDepth error).",
                 NoCheck},
        SKeyCase{"PackingSixteen", [](SPGBKeys& k) { k.Set("/PackingUnit", "16"); },
                 "Corrupt Image (PackingUnit error).", NoCheck},
        SKeyCase{"VersionZero", [](SPGBKeys& k) { k.Set("/PageHeaderVersion", "0"); }, "Corrupt Image (Version error).",
                 NoCheck},
        SKeyCase{"StyleFive", [](SPGBKeys& k) { k.Set("/InterleavingStyle", "5"); },
                 "Corrupt Image (InterleavingStyle error).", NoCheck},
        SKeyCase{"ColorTypeSeven", [](SPGBKeys& k) { k.Set("/ColorType", "7"); }, "Corrupt Image (ColorType error).",
                 NoCheck},
        SKeyCase{"PageNumberNegative", [](SPGBKeys& k) { k.Set("/PageNumber", "-1"); },
                 "Corrupt Image (PageNumber error).", NoCheck},
        SKeyCase{"JobNumberNegative", [](SPGBKeys& k) { k.Set("/JobNumber", "-2"); }, "Corrupt Image (JobNumber error).",
                 NoCheck},
        SKeyCase{"CtCopiesNegative", [](SPGBKeys& k) { k.Set("/CtCopies", "-3"); }, "Corrupt Image (CtCopies error).",
                 NoCheck},
        SKeyCase{"ChannelsZero", [](SPGBKeys& k) { k.Set("/NumChannels", "0"); }, "Corrupt Image (ChannelCount error).",
                 NoCheck},
        SKeyCase{"ChannelsBeyondAnyPage", [](SPGBKeys& k) { k.Set("/NumChannels", "1025"); },
                 "Corrupt Image (ChannelCount error).", NoCheck},
        SKeyCase{"FractionNegative", [](SPGBKeys& k) { k.Set("/XResFrac", "-0.5"); }, "Corrupt Image (XResFrac error).",
                 NoCheck},
        SKeyCase{"FractionInfinite", [](SPGBKeys& k) { k.Set("/YResFrac", "1e999"); }, "Corrupt Image (YResFrac error).",
                 NoCheck},
        SKeyCase{"IntegerUnreadable", [](SPGBKeys& k) { k.Set("/ImageHeight", "6x4"); },
                 "Corrupt Image (parse error: ImageHeight).", NoCheck},
        SKeyCase{"IntegerMissing", [](SPGBKeys& k) { k.Set("/MaxBand", "/Foo"); },
                 "Corrupt Image (parse error: BandCount).", NoCheck},
        SKeyCase{"BooleanUnreadable", [](SPGBKeys& k) { k.Set("/HighByteFirst", "yes"); },
                 "Corrupt Image (parse error: HighByteFirst).", NoCheck},
        SKeyCase{"RealUnreadable", [](SPGBKeys& k) { k.Set("/XResFrac", "half"); },
                 "Corrupt Image (parse error: XResFrac).", NoCheck},
        SKeyCase{"StringUnreadable", [](SPGBKeys& k) { k.Set("/DeviceName", "Dev"); },
                 "Corrupt Image (parse error: DevName).", NoCheck},
        SKeyCase{"StringUnclosed", [](SPGBKeys& k) { k.Set("/JobName", "(Job"); },
                 "Corrupt Image (parse error: JobName).", NoCheck},
        SKeyCase{"RunLength", [](SPGBKeys& k) { k.Set("/RunLength", "true"); }, "Image format (RLE) not supported.",
                 NoCheck},
        SKeyCase{"NoHeight", [](SPGBKeys& k) { k.Remove("/ImageHeight"); }, "Corrupt Image (ImageHeight error).",
                 NoCheck},
        SKeyCase{"NoBandHeight", [](SPGBKeys& k) { k.Remove("/BandHeight"); }, "Corrupt Image (BandHeight error).",
                 NoCheck},
        SKeyCase{"NoChannels", [](SPGBKeys& k) { k.Remove("/NumChannels").Remove("/Colorants"); },
                 "Corrupt Image (ChannelCount error).", NoCheck},
        SKeyCase{"JobNameUTF8First",
                 [](SPGBKeys& k) { k.Prepend("/JobNameUTF8", "(utf)").Set("/JobName", "(plain)"); }, "",
                 [](CMemoryPGBPageBuffer& p) {
                     // /JobName is the beginning of /JobNameUTF8, which comes first in this file.
                     // The search must go past the longer key to find the shorter one.
                     EXPECT_STREQ(p.JobName(), "plain");
                     EXPECT_STREQ(p.JobNameUTF8(), "utf");
                 }},
        SKeyCase{"KeyInsideAStringIsText",
                 [](SPGBKeys& k) { k.Prepend("/JobName", "(x /ImageWidth 9 /BandHeight 1)"); }, "",
                 [](CMemoryPGBPageBuffer& p) {
                     // The string comes ahead of the real keys, so a search that looked inside
                     // strings would stop at the 9 and the 1 first.
                     EXPECT_EQ(p.ImageWidth(false), 64);
                     EXPECT_EQ(p.BandHeight(), 32);
                     EXPECT_STREQ(p.JobName(), "x /ImageWidth 9 /BandHeight 1");
                 }},
        SKeyCase{"LongerKeyIsNotTheKey", [](SPGBKeys& k) { k.Prepend("/ImageWidthMax", "9"); }, "",
                 [](CMemoryPGBPageBuffer& p) { EXPECT_EQ(p.ImageWidth(false), 64); }},
        SKeyCase{"FirstOccurrenceWins", [](SPGBKeys& k) { k.Prepend("/ImageWidth", "32"); }, "",
                 [](CMemoryPGBPageBuffer& p) { EXPECT_EQ(p.ImageWidth(false), 32); }},
        SKeyCase{"CompressedMinusOne", [](SPGBKeys& k) { k.Set("/Compressed", "-1"); }, "",
                 [](CMemoryPGBPageBuffer& p) { EXPECT_EQ(p.CompType(), 1); }},
        SKeyCase{"WaterMarkRip", [](SPGBKeys& k) { k.Set("/FFFF", "9999"); }, "",
                 [](CMemoryPGBPageBuffer& p) { EXPECT_TRUE(p.WaterMarkRip()); }},
        SKeyCase{"PluginThirtyTwoBitsNarrowsEightBitPacking",
                 [](SPGBKeys& k) {
                     // A plug-in name ending in .i32 turns a packing unit of 8 into 4. The next
                     // case shows that the ending alone, with nothing before it, has no effect.
                     k.Set("/RasterDepth", "8").Set("/PackingUnit", "8").Set("/Plugin", "(testnone.i32)");
                 },
                 "", [](CMemoryPGBPageBuffer& p) { EXPECT_EQ(p.PackingUnit(), 4); }},
        SKeyCase{"PluginNameOfFourCharactersIsNoMark",
                 [](SPGBKeys& k) { k.Set("/RasterDepth", "8").Set("/PackingUnit", "8").Set("/Plugin", "(.i32)"); },
                 "", [](CMemoryPGBPageBuffer& p) { EXPECT_EQ(p.PackingUnit(), 8); }},
        SKeyCase{"PluginDecompressionIsNotThePlugin",
                 [](SPGBKeys& k) {
                     // /PluginDecompression begins with /Plugin, so a search that took prefixes
                     // would read a 32-bit plug-in name here and narrow the packing unit.
                     k.Set("/RasterDepth", "8").Set("/PackingUnit", "8").Set("/PluginDecompression", "(a.i32)");
                 },
                 "", [](CMemoryPGBPageBuffer& p) { EXPECT_EQ(p.PackingUnit(), 8); }},
        SKeyCase{"MaxBandPerChannelForStyleFour",
                 [](SPGBKeys& k) {
                     // Replaces the whole set of keys by a three-channel page. For style 4 the key
                     // counts the bands of all channels, so 6 becomes 6 / 3 = 2 for each channel.
                     k = PGBPageKeys(64, 64, 32, 1, 3, 4);
                     k.Set("/MaxBand", "6");
                 },
                 "", [](CMemoryPGBPageBuffer& p) { EXPECT_EQ(p.MaxBand(), 2); }}),
    [](testing::TestParamInfo<SKeyCase> const& info) { return std::string(info.param.name); });

struct SFamilyCase {
    char const* text;
    int family;
};

// A family name counts only when it matches to the letter. Lower case, a trailing blank and an
// empty string all fall to 5, the number for any other name, and the page still opens.
TEST(PGBHeaderKeys, FamilyNamesMatchExactly)
{
    for (SFamilyCase c : {SFamilyCase{"DeviceGray", 0}, {"DeviceRGB", 1}, {"DeviceCMYK", 2}, {"DeviceLab", 3},
                          {"DeviceXYZ", 4}, {"devicecmyk", 5}, {"DeviceCMYK ", 5}, {"", 5}}) {
        SCOPED_TRACE(c.text);
        SPGBKeys k = PGBPageKeys(64, 64, 32, 1);
        k.Set("/ColorantFamily", std::string("(") + c.text + ")");
        std::string bytes = MakeFile(k, TwoBands());
        CMemoryPGBPageBuffer page;
        ASSERT_TRUE(OpenPage(page, bytes));
        EXPECT_EQ(page.ColorantFamily(), c.family);
    }
}

// ---- Channel dictionaries ---------------------------------------------------------------------------------

struct SColorantCase {
    char const* name;
    char const* colorants;
    char const* message;
};

class PGBColorantMessages : public testing::TestWithParam<SColorantCase> {};

// The messages name the step that stopped the reading of a channel dictionary. The page has three
// channels, so the valid channel numbers are 0 to 2 and 3 is the first one refused.
TEST_P(PGBColorantMessages, NameTheStepThatFailed)
{
    SColorantCase const& c = GetParam();
    SPGBKeys k = PGBPageKeys(64, 64, 32, 1, 3, 4);
    k.Set("/Colorants", c.colorants);
    CRecordingDialogs dialogs;
    // For the NoEnd case the two characters that close the header dictionary are overwritten with
    // blanks, which leaves the length of the file and the place of the marker as they were.
    std::string bytes = MakeFile(k, {});
    // Without the header dictionary's own end, nothing ends an open channel dictionary.
    if (std::string(c.name) == "NoEnd")
        bytes.replace(bytes.rfind(">>\n\n%%PGB"), 2, "  ");
    CMemoryPGBPageBuffer page;
    EXPECT_FALSE(OpenPage(page, bytes, false));
    EXPECT_EQ(FirstMessage(dialogs), c.message);
}

// The cases follow the order in which a dictionary is read: channel number, name, colour,
// coverage, end. Each one is good up to the step it tests, so the message must come from that
// step. The components of the colour are counted from 1, so the x in [0 x 1] is reported as Scan
// 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, PGBColorantMessages,
    testing::Values(
        SColorantCase{"None", "[ ]", "Corrupt Image (parse error: Channel Find)."},
        SColorantCase{"ChannelUnreadable", "[ << /Channel x >> ]", "Corrupt Image (parse error: Channel Scan)."},
        SColorantCase{"ChannelNegative", "[ << /Channel -1 /ColorantName (C) /sRGBOriginal [0 1 1] >> ]",
                      "Corrupt Image (parse error: Channel Index)."},
        SColorantCase{"ChannelPastTheCount", "[ << /Channel 3 /ColorantName (C) /sRGBOriginal [0 1 1] >> ]",
                      "Corrupt Image (parse error: Channel Index)."},
        SColorantCase{"NoName", "[ << /Channel 0 /sRGBOriginal [0 1 1] >> ]", "Corrupt Image (parse error: Colorant)."},
        SColorantCase{"NameNotAString", "[ << /Channel 0 /ColorantName Cyan >> ]",
                      "Corrupt Image (parse error: Colorant Scan)."},
        SColorantCase{"NameEmpty", "[ << /Channel 0 /ColorantName () >> ]",
                      "Corrupt Image (parse error: Colorant Name)."},
        SColorantCase{"NoColour", "[ << /Channel 0 /ColorantName (C) >> ]",
                      "Corrupt Image (parse error: sRGBOriginal Find)."},
        SColorantCase{"ColourNotAnArray", "[ << /Channel 0 /ColorantName (C) /sRGBOriginal 0 1 1 >> ]",
                      "Corrupt Image (parse error: sRGBOriginal Open)."},
        SColorantCase{"SecondComponent", "[ << /Channel 0 /ColorantName (C) /sRGBOriginal [0 x 1] >> ]",
                      "Corrupt Image (parse error: sRGBOriginal Scan 2)."},
        SColorantCase{"ThirdComponent", "[ << /Channel 0 /ColorantName (C) /sRGBOriginal [0 1] >> ]",
                      "Corrupt Image (parse error: sRGBOriginal Scan 3)."},
        SColorantCase{"Coverage", "[ << /Channel 0 /ColorantName (C) /sRGBOriginal [0 1 1] /AreaCoverage x >> ]",
                      "Corrupt Image (parse error: AreaCoverage)."},
        SColorantCase{"NoEnd", "[ << /Channel 0 /ColorantName (C) /sRGBOriginal [0 1 1] ]",
                      "Corrupt Image (parse error: Channel End)."}),
    [](testing::TestParamInfo<SColorantCase> const& info) { return std::string(info.param.name); });

// A dictionary fills the entry its /Channel number names, whatever its place in the array, and
// there may be fewer dictionaries than channels. The numbers are written as 1, 1.0 and 1e0 to show
// that each form is read as a real.
TEST(PGBColorants, DictionariesFillTheEntriesTheyName)
{
    SPGBKeys k = PGBPageKeys(64, 64, 32, 1, 3, 4);
    // Channel 2 first, a key name in a colorant name, fewer dictionaries than channels.
    k.Set("/Colorants", "[ << /Channel 2 /ColorantName (Spot /Channel 1) /sRGBOriginal [0.5 1 0] "
                        "/AreaCoverage 33.5 >> << /Channel 0 /ColorantName (Cyan) /sRGBOriginal [0 1.0 1e0] >> ]");
    CRecordingDialogs dialogs;
    std::string bytes = MakeFile(k, {});
    CMemoryPGBPageBuffer page;
    ASSERT_TRUE(OpenPage(page, bytes, false)) << FirstMessage(dialogs);
    EXPECT_STREQ(page.ColorName(2), "Spot /Channel 1");
    EXPECT_EQ(page.ColorEntry(2)->InkRGB[0], 128); // integer part of 0.5 x 255 + 0.5
    EXPECT_EQ(page.ColorEntry(2)->InkRGB[1], 255);
    EXPECT_EQ(page.ColorEntry(2)->InkRGB[2], 0);
    EXPECT_DOUBLE_EQ(page.AreaCoverage(2), 33.5);
    EXPECT_STREQ(page.ColorName(0), "Cyan");
    EXPECT_EQ(page.ColorEntry(0)->InkRGB[0], 0);
    EXPECT_EQ(page.ColorEntry(0)->InkRGB[1], 255);
    EXPECT_EQ(page.ColorEntry(0)->InkRGB[2], 255);
    // This dictionary has no coverage and is the last in the array, so there is no later one for
    // the search to run into, and the value stays at -1.
    EXPECT_DOUBLE_EQ(page.AreaCoverage(0), -1.0);
    // The text /Channel 1 inside the name of channel 2 is not taken for a key, so entry 1 is never
    // filled.
    EXPECT_STREQ(page.ColorName(1), "(missing colorant)"); // as created
    EXPECT_TRUE(dialogs.Texts().empty());
}

// Pins how far the search for a coverage goes when a dictionary has none of its own. It runs on
// into the next dictionary and takes the value there, here 40, so a missing coverage is not always
// reported as -1.
TEST(PGBColorants, CoverageIsSearchedForwardIntoALaterDictionary)
{
    SPGBKeys k = PGBPageKeys(64, 64, 32, 1, 3, 4);
    k.Set("/Colorants", "[ " + qvtest::PGBChannel(0, "A", "1 0 0") + " " + qvtest::PGBChannel(1, "B", "0 1 0", "40") +
                            " " + qvtest::PGBChannel(2, "C", "0 0 1", "60") + " ]");
    std::string bytes = MakeFile(k, {});
    CMemoryPGBPageBuffer page;
    ASSERT_TRUE(OpenPage(page, bytes, false));
    // A's search for its coverage ends in B's dictionary, and the end found is B's.
    EXPECT_DOUBLE_EQ(page.AreaCoverage(0), 40.0);
    // Reading goes on behind the end of B's dictionary, so B is passed over and C is the next one
    // read.
    EXPECT_STREQ(page.ColorName(1), "(missing colorant)");
    EXPECT_STREQ(page.ColorName(2), "C");
    EXPECT_DOUBLE_EQ(page.AreaCoverage(2), 60.0);
}

// ---- Old colour keys (version 14 and below) -----------------------------------------------------------------

SPGBKeys OldKeys(char const* version = "10")
{
    // The smallest set of keys for an old header: no channels, no style and no colorants, because
    // those come from the old colour keys. /ColorBits gives the depth, and its zeros stand for
    // positions not used.
    SPGBKeys k;
    k.Set("/PageHeaderVersion", version).Set("/ImageWidth", "64").Set("/ImageHeight", "64").Set("/BandHeight", "32");
    k.Set("/RasterDepth", "1").Set("/ColorBits", "[1 0 0 0]");
    return k;
}

// An old colour type and the style, family and number of channels it must turn into.
struct SColorTypeCase {
    char const* colorType; // "" for none
    int style, family, channels;
};

// Types 3 and 4 are style 2 and types 5 and 6 are style 3, the odd ones RGB with three channels
// and the even ones CMYK with four. Type 0, type 2 and no type at all give a single CMYK channel
// of style 1.
TEST(PGBOldColorKeys, ColorTypeGivesStyleFamilyAndChannels)
{
    for (SColorTypeCase c : {SColorTypeCase{"", 1, kFamilyCMYK, 1}, {"0", 1, kFamilyCMYK, 1}, {"2", 1, kFamilyCMYK, 1},
                             {"3", 2, kFamilyRGB, 3}, {"4", 2, kFamilyCMYK, 4}, {"5", 3, kFamilyRGB, 3},
                             {"6", 3, kFamilyCMYK, 4}}) {
        SCOPED_TRACE(c.colorType);
        SPGBKeys k = OldKeys();
        // The current keys say otherwise: the old ones decide.
        k.Set("/InterleavingStyle", "4").Set("/NumChannels", "2").Set("/ColorantFamily", "(DeviceGray)");
        // /RasterDepth still says 1, so the depth of 8 expected below can only come from
        // /ColorBits. The four positions are distinct and within the largest channel count used
        // here.
        k.Set("/ColorBits", "[8 8 8 8]").Set("/ColorValues", "[1 2 3 4]");
        if (c.colorType[0] != 0)
            k.Set("/ColorType", c.colorType);
        std::string bytes = MakeFile(k, {});
        CMemoryPGBPageBuffer page;
        CRecordingDialogs dialogs;
        ASSERT_TRUE(OpenPage(page, bytes, false)) << FirstMessage(dialogs);
        EXPECT_EQ(page.InterleavingStyle(), c.style);
        EXPECT_EQ(page.ColorantFamily(), c.family);
        EXPECT_EQ(page.ChannelCount(), c.channels);
        EXPECT_EQ(page.RasterDepth(), 8);
    }
}

// Each place in /ColorValues belongs to an ink in the order cyan, magenta, yellow, black, and
// holds the number of its entry counted from 1, with 0 for an ink that is not there. The values 2
// 1 0 4 thus put cyan in entry index 1, magenta in index 0 and black in index 3.
TEST(PGBOldColorKeys, EntriesTakeNamesAndPrimariesByPosition)
{
    SPGBKeys k = OldKeys("14");
    // The zero for yellow in /ColorBits is left out of the comparison of depths, so 8 8 0 8 is one
    // depth of 8 and not an anomaly.
    k.Set("/ColorType", "6").Set("/ColorBits", "[8 8 0 8]").Set("/ColorValues", "[2 1 0 4]");
    // After the first number the coverages follow in the order of the inks, not of the entries.
    // Cyan gets 11 although it sits in the second entry, and the 13 of the absent yellow goes
    // nowhere.
    k.Set("/DeviceSpecifier", "[4 11 12 13 14 0 0 0]");
    std::string bytes = MakeFile(k, {});
    CMemoryPGBPageBuffer page;
    CRecordingDialogs dialogs;
    ASSERT_TRUE(OpenPage(page, bytes, false)) << FirstMessage(dialogs);
    ASSERT_EQ(page.ChannelCount(), 4);
    // Cyan's position names entry 2 (index 1), Magenta's entry 1 (index 0).
    EXPECT_STREQ(page.ColorName(1), "Cyan");
    EXPECT_EQ(std::vector<uint8_t>(page.ColorEntry(1)->InkRGB, page.ColorEntry(1)->InkRGB + 3),
              (std::vector<uint8_t>{0, 255, 255}));
    EXPECT_DOUBLE_EQ(page.AreaCoverage(1), 11.0);
    EXPECT_STREQ(page.ColorName(0), "Magenta");
    EXPECT_EQ(std::vector<uint8_t>(page.ColorEntry(0)->EquivalentRGB, page.ColorEntry(0)->EquivalentRGB + 3),
              (std::vector<uint8_t>{255, 0, 255}));
    EXPECT_DOUBLE_EQ(page.AreaCoverage(0), 12.0);
    EXPECT_STREQ(page.ColorName(2), "(missing colorant)"); // Yellow's position is 0
    EXPECT_STREQ(page.ColorName(3), "Black");
    EXPECT_EQ(std::vector<uint8_t>(page.ColorEntry(3)->InkRGB, page.ColorEntry(3)->InkRGB + 3),
              (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(page.AreaCoverage(3), 14.0);
}

// A value for /ColorName, and the name and colour the single entry must then have.
struct SColorNameCase {
    char const* key; // "" for none
    char const* name;
    uint8_t r, g, b;
};

// A page with one channel takes its colour from its name. A name without a known colour, such as
// Spot 1, keeps the name and gets black, and a header without the key gets both the name and the
// colour of Black.
TEST(PGBOldColorKeys, SingleColourNameGivesItsColour)
{
    for (SColorNameCase c : {SColorNameCase{"(Cyan)", "Cyan", 0, 255, 255}, {"(Magenta)", "Magenta", 255, 0, 255},
                             {"(Yellow)", "Yellow", 255, 255, 0}, {"(Red)", "Red", 0, 255, 255},
                             {"(Spot 1)", "Spot 1", 0, 0, 0}, {"", "Black", 0, 0, 0}}) {
        SCOPED_TRACE(c.name);
        SPGBKeys k = OldKeys();
        // With a single channel the coverage is the second number of the array, 37, whatever the
        // colour is.
        k.Set("/DeviceSpecifier", "[1 37 0 0 0 0 0 0]");
        if (c.key[0] != 0)
            k.Set("/ColorName", c.key);
        std::string bytes = MakeFile(k, {});
        CMemoryPGBPageBuffer page;
        ASSERT_TRUE(OpenPage(page, bytes, false));
        EXPECT_STREQ(page.ColorName(0), c.name);
        CRIPColorEntry const* e = page.ColorEntry(0);
        // The ink colour and its equivalent are both filled from the name, so the two comparisons
        // expect the same three numbers.
        EXPECT_EQ(std::vector<int>(e->InkRGB, e->InkRGB + 3), (std::vector<int>{c.r, c.g, c.b}));
        EXPECT_EQ(std::vector<int>(e->EquivalentRGB, e->EquivalentRGB + 3), (std::vector<int>{c.r, c.g, c.b}));
        EXPECT_DOUBLE_EQ(page.AreaCoverage(0), 37.0);
    }
}

// The header carries both sets of keys with different answers: depth 1 and Yellow in the old ones,
// depth 8 and Black in the current ones. Version 14 must follow the old set and version 15 the
// current one.
TEST(PGBOldColorKeys, OnlyVersionsUpToFourteenReadThem)
{
    for (char const* version : {"14", "15"}) {
        SCOPED_TRACE(version);
        SPGBKeys k = PGBPageKeys(64, 64, 32, 8);
        k.Set("/PageHeaderVersion", version).Set("/ColorBits", "[1 1 0 0]").Set("/ColorName", "(Yellow)");
        std::string bytes = MakeFile(k, {});
        CMemoryPGBPageBuffer page;
        ASSERT_TRUE(OpenPage(page, bytes, false));
        // The versions differ in their second character only.
        bool old = version[1] == '4';
        EXPECT_EQ(page.RasterDepth(), old ? 1 : 8);
        EXPECT_STREQ(page.ColorName(0), old ? "Yellow" : "Black");
    }
}

// An old header without /ColorBits leaves the depth at 0, even though it has a /RasterDepth of 1.
// That is no parse error, so the page gets as far as the check of its format and is refused there.
TEST(PGBOldColorKeys, AllZeroBitsLeaveNoDepth)
{
    SPGBKeys k = OldKeys();
    k.Remove("/ColorBits");
    CRecordingDialogs dialogs;
    std::string bytes = MakeFile(k, {});
    CMemoryPGBPageBuffer page;
    EXPECT_FALSE(OpenPage(page, bytes, false));
    EXPECT_EQ(page.RasterDepth(), 0);
    EXPECT_EQ(FirstMessage(dialogs), "Unsupported Image format.");
}

// The number in these messages tells the key: 0 for /ColorBits, 1 for /ColorValues, 2 for
// /ColorName and 3 for /DeviceSpecifier. The word after it tells the step, with End for an array
// that has too many numbers or does not close.
TEST(PGBOldColorKeys, Messages)
{
    struct SCase {
        char const* key;
        char const* value;
        char const* message;
    };
    for (SCase c : {SCase{"/ColorBits", "[1 8 0 0]", "Raster depth (ColorBits) anomaly exists in this Image."},
                    {"/ColorBits", "1 1 1 1", "Corrupt Image (parse error: ColorBits 0 Find)."},
                    {"/ColorBits", "[1 x 0 0]", "Corrupt Image (parse error: ColorBits 0 Scan)."},
                    {"/ColorBits", "[1 1 1 1 1]", "Corrupt Image (parse error: ColorBits 0 End)."},
                    {"/ColorValues", "1", "Corrupt Image (parse error: ColorBits 1 Find)."},
                    {"/ColorValues", "[1 2]", "Corrupt Image (parse error: ColorBits 1 Scan)."},
                    {"/ColorValues", "[1 0 0 0", "Corrupt Image (parse error: ColorBits 1 End)."},
                    {"/ColorName", "Cyan", "Corrupt Image (parse error: ColorBits 2 Scan)."},
                    {"/ColorName", "()", "Corrupt Image (parse error: ColorBits 2 Name)."},
                    {"/DeviceSpecifier", "(x)", "Corrupt Image (parse error: ColorBits 3 Find)."},
                    {"/DeviceSpecifier", "[1 2 3]", "Corrupt Image (parse error: ColorBits 3 Scan)."},
                    {"/DeviceSpecifier", "[1 2 3 4 5 6 7 8 9]", "Corrupt Image (parse error: ColorBits 3 End)."}}) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        SPGBKeys k = OldKeys();
        // The other keys stay good, so the message can only come from this one.
        k.Set(c.key, c.value);
        CRecordingDialogs dialogs;
        std::string bytes = MakeFile(k, {});
        CMemoryPGBPageBuffer page;
        EXPECT_FALSE(OpenPage(page, bytes, false));
        EXPECT_EQ(FirstMessage(dialogs), c.message);
    }
    // Positions must lie between 0 and the channel count. Type 6 has four channels, so 5 is one
    // too many, and -1 is below the 0 that means no entry.
    for (char const* values : {"[1 2 5 0]", "[-1 0 0 0]"}) {
        SPGBKeys k = OldKeys();
        k.Set("/ColorType", "6").Set("/ColorValues", values);
        CRecordingDialogs dialogs;
        std::string bytes = MakeFile(k, {});
        CMemoryPGBPageBuffer page;
        EXPECT_FALSE(OpenPage(page, bytes, false));
        EXPECT_EQ(FirstMessage(dialogs), "Raster position (ColorValues) anomaly exists in this Image.") << values;
    }
}

// ---- Band tables -----------------------------------------------------------------------------------------

TEST(PGBBandTables, WidthOrderAndByteOrderAsTheHeaderSays)
{
    // The version decides the width of the offsets, /HighByteFirst the byte order and /FFFF which
    // table comes first. The cases mix them, with versions 10 and 11 on either side of the change
    // in width.
    struct SCase {
        char const* version; // "" for none
        bool wide, highByteFirst, offsetsFirst;
    };
    for (SCase c : {SCase{"", false, false, false}, {"10", false, true, false}, {"10", false, false, true},
                    {"11", true, false, false}, {"11", true, true, true}, {"19", true, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.highByteFirst << " " << c.offsetsFirst);
        SPGBKeys k = PGBPageKeys(64, 96, 32, 1);
        if (c.version[0] != 0)
            k.Set("/PageHeaderVersion", c.version);
        else
            k.Remove("/PageHeaderVersion");
        k.Set("/ColorBits", "[1 0 0 0]"); // the depth of headers up to version 14
        // The value 10000 puts the table of sizes first; with the 1 used here the offsets come
        // first and the page reports WaterMarkRip.
        k.Set("/HighByteFirst", c.highByteFirst ? "true" : "false").Set("/FFFF", c.offsetsFirst ? "1" : "10000");
        SPGBFixture f;
        // The fixture is filled by hand, not through MakeFile, so the expected width comes from
        // the case and is not derived from the version by the same rule that is being tested.
        f.header = k.Text() + PGBEndMarker();
        f.highByteFirst = c.highByteFirst;
        f.wideOffsets = c.wide;
        f.offsetsFirst = c.offsetsFirst;
        // The middle band has no bytes, so its stored size is 0 and it must read as blank. With
        // the raw first band and the compressed last one all three kinds are read in each layout.
        f.bands = {{Pattern(kBandBytes, 3)}, {}, {PGBCompress(Pattern(kBandBytes, 4), kRowBytes, c.highByteFirst), true}};
        std::string bytes = f.Build();
        CRecordingDialogs dialogs;
        CMemoryPGBPageBuffer page;
        ASSERT_TRUE(OpenPage(page, bytes)) << FirstMessage(dialogs);
        EXPECT_EQ(page.WaterMarkRip(), c.offsetsFirst);
        ASSERT_EQ(page.TableEntries(), 3);
        // Three entries of 12 or 8 bytes stand between the header and the first band.
        size_t bandsAt = f.header.size() + 3 * (c.wide ? 12 : 8);
        EXPECT_EQ(page.BandOffset(0), bandsAt);
        EXPECT_EQ(page.StoredSize(0), kBandBytes);
        EXPECT_EQ(page.StoredSize(1), 0u);
        // The empty band takes no room, so the third starts right behind the first.
        EXPECT_EQ(page.BandOffset(2), bandsAt + kBandBytes);
        // The lowest bit of a stored size marks the band as compressed and is part of the word in
        // the table.
        EXPECT_EQ(page.StoredSize(2), f.bands[2].bytes.size() | 1);
        EXPECT_EQ(BandBytes(page, 0, 0, kBandBytes), Pattern(kBandBytes, 3));
        EXPECT_EQ(BandBytes(page, 1, 0, kBandBytes), std::vector<uint8_t>(kBandBytes, 0));
        EXPECT_EQ(BandBytes(page, 2, 0, kBandBytes), Pattern(kBandBytes, 4));
    }
}

TEST(PGBBandTables, EightByteOffsetsAreLowWordFirstEachInFileOrder)
{
    // Band 0 at 4096: the offset written out as its bytes, not by the builder.
    for (bool high : {true, false}) {
        SCOPED_TRACE(high);
        SPGBKeys k = PGBPageKeys(64, 32, 32, 1);
        k.Set("/HighByteFirst", high ? "true" : "false");
        std::string header = k.Text();
        // Leaves room for the marker of 84 bytes and a single table entry of 4 + 8 bytes, so that
        // the band starts at exactly 4096.
        header.resize(4096 - 12 - 84, ' ');
        header += PGBEndMarker();
        std::string bytes = header;
        // The lengths are given because the literals contain zero bytes, at which a plain
        // conversion to a string would stop.
        bytes += high ? std::string("\x00\x00\x01\x00", 4) : std::string("\x00\x01\x00\x00", 4); // size 256
        // 4096 is 0x1000. With the high byte first the low word 00 00 10 00 still comes before the
        // high word 00 00 00 00; an ordinary big-endian number of 8 bytes would have them the
        // other way round.
        bytes += high ? std::string("\x00\x00\x10\x00\x00\x00\x00\x00", 8) : std::string("\x00\x10\x00\x00\x00\x00\x00\x00", 8);
        // If this does not hold, the band is not where the offset says, and the checks below would
        // blame the reader.
        ASSERT_EQ(bytes.size(), 4096u);
        std::vector<uint8_t> band = Pattern(kBandBytes, 5);
        bytes.append(reinterpret_cast<char const*>(band.data()), band.size());
        CRecordingDialogs dialogs;
        CMemoryPGBPageBuffer page;
        ASSERT_TRUE(OpenPage(page, bytes)) << FirstMessage(dialogs);
        EXPECT_EQ(page.BandOffset(0), 4096u);
        EXPECT_EQ(BandBytes(page, 0, 0, kBandBytes), band);
    }
}

// A change made to a good file before it is built, and the message the page must then give.
struct STableCase {
    char const* name;
    std::function<void(SPGBFixture&)> change;
    char const* message;
};

class PGBBandTableChecks : public testing::TestWithParam<STableCase> {};

// Starts from a file with two good bands, so that a refusal is due to the one change. The sizes
// and offsets are checked while the page opens, before any band is asked for.
TEST_P(PGBBandTableChecks, RefuseWhatTheFileCannotHold)
{
    STableCase const& c = GetParam();
    SPGBFixture f;
    f.header = PGBPageKeys(64, 64, 32, 1).Text() + PGBEndMarker();
    f.wideOffsets = true;
    f.bands = TwoBands();
    c.change(f);
    std::string bytes = f.Build();
    CRecordingDialogs dialogs;
    CMemoryPGBPageBuffer page;
    bool ok = OpenPage(page, bytes);
    EXPECT_EQ(FirstMessage(dialogs), c.message);
    EXPECT_EQ(ok, c.message[0] == 0);
}

// A band must lie wholly between the end of the tables and the end of the file. One byte into the
// tables is refused, while an end exactly at the last byte is accepted. The offset 1 << 40 has
// zeros in its low 32 bits, so it shows that the high word is looked at too.
INSTANTIATE_TEST_SUITE_P(
    Cases, PGBBandTableChecks,
    testing::Values(
        STableCase{"SizeBit31", [](SPGBFixture& f) { f.bands[0].sizeWord = 0x80000100; },
                   "Corrupt Image (BandSize error)."},
        STableCase{"OffsetIntoTheTables", [](SPGBFixture& f) { f.bands[0].offset = int64_t(f.BandsAt()) - 1; },
                   "Corrupt Image (BandOffset error)."},
        STableCase{"OffsetAtTheMarker", [](SPGBFixture& f) { f.bands[1].offset = int64_t(f.TablesAt()); },
                   "Corrupt Image (BandOffset error)."},
        STableCase{"EndPastTheFile", [](SPGBFixture& f) { f.bands[1].sizeWord = int64_t(f.bands[1].bytes.size() + 3); },
                   "Corrupt Image (BandOffset error)."},
        STableCase{"OffsetPastFourGiB", [](SPGBFixture& f) { f.bands[0].offset = int64_t(1) << 40; },
                   "Corrupt Image (BandOffset error)."},
        STableCase{"EndAtTheLastByte", [](SPGBFixture& f) { f.trailer.clear(); }, ""},
        STableCase{"UnwrittenBandPointsAnywhere",
                   [](SPGBFixture& f) {
                       // A size word of 1 is the compressed mark with no bytes, a band that was
                       // never written. Its offset means nothing and must not be checked, however
                       // large it is.
                       f.bands[1] = SPGBFixtureBand{};
                       f.bands[1].sizeWord = 1;
                       f.bands[1].offset = 0x7FFFFFFFFFFFll;
                   },
                   ""},
        STableCase{"SizeTableCutShort",
                   [](SPGBFixture& f) {
                       // Without bands in the fixture the trailer takes the place of the tables.
                       // Two bands need 2 x 4 = 8 bytes of sizes, and 7 is one short.
                       f.bands.clear();
                       f.trailer = std::string(7, '\0');
                   },
                   "Corrupt Image (BandSizes error)."},
        STableCase{"OffsetTableCutShort",
                   [](SPGBFixture& f) {
                       // The 8 bytes of sizes are complete, but the offsets need 2 x 8 = 16 bytes
                       // and get 15.
                       f.bands.clear();
                       f.trailer = std::string(8 + 15, '\0');
                   },
                   "Corrupt Image (BandOffsets error)."},
        STableCase{"OffsetTableFirstCutShort",
                   [](SPGBFixture& f) {
                       // With the offsets in front it is their table that runs short first, so the
                       // same kind of cut gives the other message.
                       f.header = PGBPageKeys(64, 64, 32, 1).Set("/FFFF", "0").Text() + PGBEndMarker();
                       f.bands.clear();
                       f.trailer = std::string(15, '\0');
                   },
                   "Corrupt Image (BandOffsets error)."},
        STableCase{"SizeTableSecondCutShort",
                   [](SPGBFixture& f) {
                       // All 16 bytes of offsets are there, and the sizes behind them have 7 bytes
                       // of 8.
                       f.header = PGBPageKeys(64, 64, 32, 1).Set("/FFFF", "0").Text() + PGBEndMarker();
                       f.bands.clear();
                       f.trailer = std::string(16 + 7, '\0');
                   },
                   "Corrupt Image (BandSizes error)."}),
    [](testing::TestParamInfo<STableCase> const& info) { return std::string(info.param.name); });

// 40000000 rows in bands of one row ask for 40000000 table entries, 480 million bytes at 12 bytes
// each. The reader must compare that with the file before it allocates, and refuse a small file
// cheaply.
TEST(PGBBandTables, AHugeHeaderAllocatesNothingForTablesTheFileCannotHold)
{
    SPGBKeys k = PGBPageKeys(64, 40000000, 1, 1);
    std::string bytes = MakeFile(k, TwoBands());
    CRecordingDialogs dialogs;
    // Taken after the file and the dialogs exist, so that their memory is not counted.
    int64_t before = GetAllocatedMemory();
    {
        CMemoryPGBPageBuffer page;
        EXPECT_FALSE(OpenPage(page, bytes));
        // Measured while the page is still alive, so anything the failed Open holds on to counts
        // against the limit of 1 MiB.
        EXPECT_LT(GetAllocatedMemory() - before, 1 << 20);
    }
    EXPECT_EQ(FirstMessage(dialogs), "Corrupt Image (BandSizes error).");
}

// ---- Bands ---------------------------------------------------------------------------------------------------

TEST(PGBBands, EmptyAndUnwrittenBandsAreBlankAShortRawBandIsRefused)
{
    // Four bands side by side: size 0, the compressed mark without bytes, a raw band of 2 bytes
    // where 256 are needed, and a good one. The first two are blank by rule, but the third is an
    // error and is not filled up with zeros.
    SPGBFixture f;
    f.header = PGBPageKeys(64, 128, 32, 1).Text() + PGBEndMarker();
    f.wideOffsets = true;
    f.bands.resize(4);
    f.bands[0].sizeWord = 0;
    f.bands[1].sizeWord = 1;
    f.bands[1].offset = 5; // never checked
    f.bands[2].bytes = {0x12, 0x34};
    f.bands[3].bytes = Pattern(kBandBytes, 6);
    std::string bytes = f.Build();
    CRecordingDialogs dialogs;
    CMemoryPGBPageBuffer page;
    ASSERT_TRUE(OpenPage(page, bytes)) << FirstMessage(dialogs);
    // The mark and the size are reported apart: a size word of 1 gives a size of 0 and a
    // compressed band.
    EXPECT_EQ(page.BandSize(0), 0);
    EXPECT_FALSE(page.BandCompressed(0));
    EXPECT_EQ(page.BandSize(1), 0);
    EXPECT_TRUE(page.BandCompressed(1));
    EXPECT_EQ(BandBytes(page, 0, 0, kBandBytes), std::vector<uint8_t>(kBandBytes, 0));
    EXPECT_EQ(BandBytes(page, 1, 0, kBandBytes), std::vector<uint8_t>(kBandBytes, 0));
    EXPECT_EQ(page.BandSize(2), 2);
    // The short band passes when the page opens, since it lies within the file, and is refused
    // only when it is read.
    EXPECT_FALSE(page.GetBand(2, 0));
    EXPECT_EQ(FirstMessage(dialogs), "Corrupt Image (BandSize error).");
    // The refused band leaves the page usable, and the next one is read as usual.
    EXPECT_EQ(BandBytes(page, 3, 0, kBandBytes), Pattern(kBandBytes, 6));
}

// A band that cannot be decoded and one that cannot be read must both return false in each mode.
// Only the messages differ, so a caller that is down-sampling has to go by the result, as nothing
// is shown.
TEST(PGBBands, ReadAndDecodeFailuresAreReportedButSilentWhenDownSampling)
{
    for (int mode : {kModeView, kModeDownSample}) {
        SCOPED_TRACE(mode);
        SPGBFixture f;
        f.header = PGBPageKeys(64, 64, 32, 1).Text() + PGBEndMarker();
        f.wideOffsets = true;
        std::vector<uint8_t> broken = PGBCompress(Pattern(kBandBytes, 7), kRowBytes, false);
        broken[0] = 6; // not method 7
        f.bands = {{broken, true}, {Pattern(kBandBytes, 8)}};
        std::string bytes = f.Build();
        CRecordingDialogs dialogs;
        CMemoryPGBPageBuffer page;
        ASSERT_TRUE(OpenPage(page, bytes, true, mode));
        EXPECT_FALSE(page.GetBand(0, 0));
        // The file shrinks under the page: the last band can no longer be read.
        page.SetBytes(bytes.data(), bytes.size() - 1);
        EXPECT_FALSE(page.GetBand(1, 0));
        std::vector<std::string> texts = dialogs.Texts();
        if (mode == kModeDownSample) {
            EXPECT_TRUE(texts.empty());
        } else {
            // An ASSERT, because the lines below index the vector.
            ASSERT_EQ(texts.size(), 2u);
            // The whole text is compared here, with the carriage return, the two blanks and the
            // file name that FirstMessage drops elsewhere.
            EXPECT_EQ(texts[0], std::string("Corrupt Image (Decompress error).\r  ") + kPath);
            EXPECT_EQ(texts[1], std::string("File read error.\r  ") + kPath);
        }
    }
}

// 1-bit rows of 64-bit units: the units of a file in the host's byte order
// come back with their halves exchanged, so that every 32-bit word holds
// its pixels leftmost in the most significant bit; the others as stored.
TEST(PGBBands, SixtyFourBitUnitsInBothByteOrders)
{
    // 100 pixels do not fill the second unit of 64, so a row takes 2 x 8 = 16 bytes.
    constexpr int kWidth = 100; // two units a row
    constexpr int kUnitRowBytes = 16;
    constexpr size_t kUnits = 32 * 2;
    for (bool high : {false, true}) {
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "high " << high << " compressed " << compressed);
            // Unit u of the page: its value, leftmost pixel in bit 63.
            std::vector<uint64_t> units(kUnits);
            // Each unit gets a value of its own, so an exchange of units or halves cannot go
            // unseen. The multiplication may overflow, which is well defined for unsigned numbers.
            for (size_t u = 0; u < kUnits; ++u)
                units[u] = 0x0123456789ABCDEFull * (u + 1) ^ (uint64_t(u) << 56);
            // Writes each unit in the byte order of the file. Unit 0, 0x0123456789ABCDEF, is
            // stored as 01 23 45 67 89 AB CD EF with the high byte first and as EF CD AB 89 67 45
            // 23 01 with the low byte first.
            std::vector<uint8_t> stored;
            for (uint64_t v : units)
                for (int i = 0; i < 8; ++i)
                    stored.push_back(uint8_t(v >> (high ? 56 - 8 * i : 8 * i)));
            SPGBKeys k = PGBPageKeys(kWidth, 32, 32, 1);
            k.Set("/PackingUnit", "64").Set("/HighByteFirst", high ? "true" : "false");
            std::vector<SPGBFixtureBand> bands = {{stored}};
            // The same bytes go through compression, so the result shows that the halves are
            // exchanged after decoding and for raw bands alike.
            if (compressed)
                bands = {{PGBCompress(stored, kUnitRowBytes, high), true}};
            // The flag must repeat what /HighByteFirst says, because the tables follow it as well.
            std::string bytes = MakeFile(k, bands, high);
            CRecordingDialogs dialogs;
            CMemoryPGBPageBuffer page;
            ASSERT_TRUE(OpenPage(page, bytes)) << FirstMessage(dialogs);
            ASSERT_TRUE(page.GetBand(0, 0));
            uint8_t const* band = page.BandPointer(0);
            for (size_t u = 0; u < kUnits; ++u) {
                // Word 2u holds the unit's high half, word 2u + 1 its low half,
                // each in the file's byte order.
                uint32_t halves[2] = {uint32_t(units[u] >> 32), uint32_t(units[u])};
                for (int h = 0; h < 2; ++h) {
                    uint8_t const* w = band + 8 * u + 4 * h;
                    // With the low byte first the page must hold unit 0 as 67 45 23 01 EF CD AB
                    // 89, which reads as the words 0x01234567 and 0x89ABCDEF. The top byte is cast
                    // before the shift, since shifting it by 24 as an int could reach the sign
                    // bit.
                    uint32_t word = high ? uint32_t(w[0]) << 24 | w[1] << 16 | w[2] << 8 | w[3]
                                         : uint32_t(w[3]) << 24 | w[2] << 16 | w[1] << 8 | w[0];
                    ASSERT_EQ(word, halves[h]) << "unit " << u << " half " << h;
                }
            }
        }
    }
}

// A 1-bit RGB page of interleaved pixels: each channel's rows are split
// out and inverted (RGB stores light), within the split rows' own length.
TEST(PGBBands, InterleavedOneBitRGBRowsAreSplitAndInvertedInPlace)
{
    // Three channels of one-bit depth in style 2, where the samples of a pixel stand side by side.
    // The test file spends a whole byte on each sample.
    SPGBKeys k = PGBPageKeys(64, 32, 32, 1, 3, 2);
    k.Set("/ColorantFamily", "(DeviceRGB)");
    constexpr size_t kRow = 192; // 64 pixels x 3 channels, a multiple of 32
    std::vector<uint8_t> band = Pattern(kRow * 32, 30);
    std::string bytes = MakeFile(k, {{band}});
    CRecordingDialogs dialogs;
    CMemoryPGBPageBuffer page;
    ASSERT_TRUE(OpenPage(page, bytes)) << FirstMessage(dialogs);
    // The band has to be read before BandData can hand out its channels, and both calls get the
    // same two flags.
    ASSERT_TRUE(page.ReadBand(0, true, false));
    for (int s = 0; s < 3; ++s) {
        // A channel comes back as rows of 64 bytes. For channel 1, row 2, pixel 5 the sample is
        // stored at 2 x 192 + 3 x 5 + 1 = 400 and must appear inverted at 2 x 64 + 5 = 133. The
        // inversion is cast back to a byte because ~ works on an int.
        uint8_t const* rows = page.BandData(s, true, false);
        for (size_t y = 0; y < 32; ++y)
            for (size_t x = 0; x < 64; ++x)
                ASSERT_EQ(rows[y * 64 + x], uint8_t(~band[y * kRow + 3 * x + size_t(s)])) << s << " " << y << " " << x;
    }
}

// In style 4 the table lists all bands of the first channel, then all of the second. With two
// bands a channel the entry is separation x 2 + band, so band 0 of separation 1 is entry 2 and
// holds the pattern with seed 22.
TEST(PGBBands, StyleFourEntriesRunChannelByChannel)
{
    SPGBKeys k = PGBPageKeys(64, 64, 32, 1, 2, 4);
    std::vector<SPGBFixtureBand> bands;
    for (int i = 0; i < 4; ++i)
        bands.push_back({PGBCompress(Pattern(kBandBytes, 20 + i), kRowBytes, false), true});
    std::string bytes = MakeFile(k, bands);
    CMemoryPGBPageBuffer page;
    ASSERT_TRUE(OpenPage(page, bytes));
    // Two bands for each of two channels. The bands are read out of table order below, so they
    // cannot come out right just by being read one after another.
    ASSERT_EQ(page.TableEntries(), 4);
    EXPECT_EQ(BandBytes(page, 1, 0, kBandBytes), Pattern(kBandBytes, 21));
    EXPECT_EQ(BandBytes(page, 0, 1, kBandBytes), Pattern(kBandBytes, 22));
    EXPECT_EQ(BandBytes(page, 1, 1, kBandBytes), Pattern(kBandBytes, 23));
}

// The other tests read from memory; this one goes through a real file, with one raw and one
// compressed band, and also tries a file that does not exist.
TEST(PGBBands, AFileOnDiskReadsThroughTheFileLayer)
{
    qvtest::CScratchFolder folder;
    ASSERT_TRUE(folder.Valid());
    SPGBKeys k = PGBPageKeys(64, 64, 32, 1);
    // The file is written under its POSIX path and opened under its HFS path, so both must lead to
    // the same place.
    qvtest::WriteWholeFile(folder.Posix("page.PGB"), MakeFile(k, TwoBands()));
    CRecordingDialogs dialogs;
    qvtest::CFilePGBPageBuffer page;
    ASSERT_TRUE(page.Open(nullptr, folder.HFS("page.PGB").c_str(), kModeView, true, true)) << FirstMessage(dialogs);
    std::vector<uint8_t> band(kBandBytes);
    ASSERT_TRUE(page.GetBand(0, 0));
    // The bytes are copied out before the next GetBand, so the comparison does not depend on how
    // long the page keeps a band.
    std::memcpy(band.data(), page.BandPointer(0), kBandBytes);
    EXPECT_EQ(band, Pattern(kBandBytes, 1));
    ASSERT_TRUE(page.GetBand(1, 0));
    std::memcpy(band.data(), page.BandPointer(0), kBandBytes);
    EXPECT_EQ(band, Pattern(kBandBytes, 2));

    // A file that is not there makes Open return false, and the recording dialogs are still in
    // place to take up any message.
    qvtest::CFilePGBPageBuffer missing;
    EXPECT_FALSE(missing.Open(nullptr, folder.HFS("none.PGB").c_str(), kModeView, true, true));
}

} // namespace
