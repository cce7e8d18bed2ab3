// The PGB header a page buffer of another kind describes itself with: its
// exact text, the colour values computed in single precision, and headers
// of many channels with long names read back by the PGB reader.
#include "platform/RecordingDialogs.h"
#include "raster/PageBuffer.h"
#include "support/PGBBytes.h"
#include "support/TestPageBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A test page whose name and number members can be set directly, with nothing checked on the way
// in. The tests call the setters after Open and before Header, since the header text is built from
// whatever the members hold at that moment.
class CNamedPage : public qvtest::CTestPageBuffer {
public:
    using CTestPageBuffer::CTestPageBuffer;
    // Replaces the four header strings. A null text leaves its member null, while an empty one
    // still goes through SetHeaderString, so the two can be told apart. The ASSERT returns from
    // this function only: the calling test is marked failed but runs on.
    void SetNames(char const* job, char const* utf8, char const* side, char const* setup)
    {
        // The first pair fixes the element type of the list, and the braced ones after it convert
        // to that type. Each pair holds the address of a member, so assigning through field
        // changes the page itself.
        for (auto [field, text] : {std::pair{&m_JobName, job}, {&m_JobNameUTF8, utf8}, {&m_PageSide, side},
                                   {&m_PageSetup, setup}}) {
            // The old string is freed as an array and its member nulled before the new text is
            // looked at. Without the null a member given no text would keep a dangling pointer.
            delete[] * field;
            *field = nullptr;
            if (text != nullptr) {
                ASSERT_TRUE(SetHeaderString(*field, text));
            }
        }
    }
    // The numbers come out as /JobNumber, /PageNumber and /NumSeparations; 12, 3 and 4 in the
    // line-by-line test below.
    void SetNumbers(int job, int page, int separations)
    {
        m_JobNumber = job;
        m_PageNumber = page;
        m_SeparationCount = separations;
    }
};

// Builds the header and returns a copy of it. The copy ends at the terminating null and ignores
// the length, because PGBHeader reports a length of 0 for a built header. A null text becomes an
// empty string, so the comparison in the test fails instead of crashing.
std::string Header(CPageBuffer& page)
{
    EXPECT_TRUE(page.BuildPGBHeader());
    int length = 0;
    char const* text = page.PGBHeader(length);
    return text != nullptr ? text : "";
}

// Compares the whole header, so a key that moves, a changed blank or another number format shows
// up. The derived values follow from the page: 100 one-bit pixels padded to 128 bits make 16 bytes
// a line, 32 lines make 512 bytes a band, and 70 rows need 3 bands, the last of them number 2.
TEST(PGBSyntheticHeader, OneChannelPageLineByLine)
{
    qvtest::STestPageHeader h;
    h.width = 100;
    h.height = 70;
    h.bandHeight = 32;
    h.family = kFamilyCMYK;
    h.xResolution = 2400;
    h.yResolution = 1200;
    h.xResFrac = 0.5;
    h.colorNames = {"Cyan"};
    h.inkRGB = {{0, 255, 255}};
    CNamedPage page(h);
    ASSERT_TRUE(page.Open(nullptr, "Mem:page.tif", kModeView, true, false));
    // The null UTF-8 name makes /JobNameUTF8 repeat the job name, and the empty setup leaves
    // /PageSetup out of the text altogether.
    page.SetNames("Job (1)", nullptr, "Front", "");
    page.SetNumbers(12, 3, 4);
    page.SetAreaCoverage(0, 12.5);
    // Key order and indentation are part of the expectation. A zero real is written 0.0 but a
    // whole one as plain 1, and the balanced parentheses of the job name stand without a
    // backslash. A line of 32 blanks comes before the end marker.
    std::string expected = "/PGB \n"
                           "<<\n"
                           "  /PageHeaderVersion 19\n"
                           "  /HighByteFirst false\n"
                           "  /BandHeight 32\n"
                           "  /BytesInLine 16\n"
                           "  /BytesInBand 512\n"
                           "  /TrimStart 0\n"
                           "  /TrimEnd 2\n"
                           "  /MaxBand 3\n"
                           "  /Compressed 7\n"
                           "  /DeviceName (None)\n"
                           "  /DeviceSpecifier\n"
                           "  [\n"
                           "    0\n    0\n    0\n    0\n    0\n    0\n    0\n    0\n"
                           "  ]\n\n"
                           "  /XResolution 2400\n"
                           "  /YResolution 1200\n"
                           "  /PrintQuality 0\n"
                           "  /ImageNegate false\n"
                           "  /MarginNegate false\n"
                           "  /Exposure -1\n"
                           "  /XNegEnhance 0\n"
                           "  /YNegEnhance 0\n"
                           "  /MediaSelect 1\n"
                           "  /MediaOffset 0\n"
                           "  /MediaWidth 100\n"
                           "  /FFFF 10000\n"
                           "  /LeftMargin 0\n"
                           "  /RightMargin 0\n"
                           "  /TopMargin 0\n"
                           "  /BottomMargin 0\n"
                           "  /ImageWidth 100\n"
                           "  /ImageHeight 70\n"
                           "  /DataWidth 16\n"
                           "  /CutAfterPage false\n"
                           "  /PrePageFeed 0\n"
                           "  /PostPageFeed 0\n"
                           "  /NoCopies 1\n"
                           "  /CtCopies 0\n"
                           "  /QueueType true\n"
                           "  /JobNumber 12\n"
                           "  /PageNumber 3\n"
                           "  /PageSide (Front)\n"
                           "  /JobName (Job (1))\n"
                           "  /Locked false\n"
                           "  /MediaCenterPageWidth false\n"
                           "  /ColorType 0\n"
                           "  /ColorBits\n"
                           "  [\n"
                           "    1\n    1\n    1\n    1\n"
                           "  ]\n\n"
                           "  /ColorValues\n"
                           "  [\n"
                           "    65535\n    0\n    0\n    0\n"
                           "  ]\n\n"
                           "  /ColorName (Cyan)\n"
                           "  /TrimThePage false\n"
                           "  /XResFrac 0.5\n"
                           "  /YResFrac 0.0\n"
                           "  /RunLength false\n"
                           "  /ScreenDataCount 0\n"
                           "  /PluginDecompression -1\n"
                           "  /InsertSheet false\n"
                           "  /PaintNo 1\n"
                           "  /MediaCenterPageLength false\n"
                           "  /MediaHeight 70\n"
                           "  /RleScreenControl ()\n"
                           "  /RleScreenGenNum 0\n"
                           "  /Accelerator ()\n"
                           "  /CollateCopies false\n"
                           "  /RunOverlap true\n"
                           "  /OutputAttributes 0\n"
                           "  /NumSeparations 4\n"
                           "  /NumChannels 1\n"
                           "  /InterleavingStyle 1\n"
                           "  /RasterDepth 1\n"
                           "  /RasterFormat 0\n"
                           "  /ColorantFamily (DeviceCMYK)\n"
                           "  /DeviceType (None)\n"
                           "  /Plugin (testnone.i32)\n"
                           "  /DeviceAddress ()\n"
                           "  /OutputQuality ()\n"
                           "  /JobNameUTF8 (Job (1))\n"
                           "  /MediaSize ()\n"
                           "  /RleScreens\n"
                           "  [\n"
                           "  ]\n\n"
                           "  /OutputDeviceParameters\n"
                           "  <<\n"
                           "  >>\n\n"
                           "  /Colorants\n"
                           "  [\n"
                           "    <<\n"
                           "      /Channel 0\n"
                           "      /ColorantName (Cyan)\n"
                           "      /sRGBOriginal\n"
                           "      [\n"
                           "        0.0\n        1\n        1\n"
                           "      ]\n\n"
                           "      /sRGBEquivalent\n"
                           "      [\n"
                           "        0.0\n        1\n        1\n"
                           "      ]\n\n"
                           "      /SpecialHandling 0\n"
                           "      /CMYKEquivalent\n"
                           "      [\n"
                           "        1\n        0.0\n        0.0\n        0.0\n"
                           "      ]\n\n"
                           "      /NeutralDensity 0.54\n"
                           "      /AreaCoverage 12.5\n"
                           "    >>\n\n"
                           "  ]\n\n"
                           "  /PaperType\n"
                           "  [\n"
                           "    (Any)\n"
                           "  ]\n\n"
                           ">>\n"
                           "\n\n\n" +
                           std::string(32, ' ') + "\n" +
                           "%%PGBEndHeader: *** DO NOT ALTER THIS COMMENT (OR ANYTHING BEYOND IT) ***\n"
                           "\n"
                           "pgbimage\n";
    EXPECT_EQ(Header(page), expected);
    // Starting from -1 shows that the call does write the length: a 0 left over from the variable
    // itself would prove nothing.
    int length = -1;
    page.PGBHeader(length);
    EXPECT_EQ(length, 0) << "the header length is the reader's, left as it was";
}

// The colour values written plainly: single precision, one rounding per step.
std::array<float, 4> InkCMYK(uint8_t r, uint8_t g, uint8_t b)
{
    // Volatile forces each result to be stored as a float, so the compiler can neither keep extra
    // precision nor fuse a multiply with the subtraction after it. Either would change last bits
    // and, after truncation, the whole numbers compared.
    volatile float q = 1.0f / 255.0f;
    volatile float pr = float(r) * q, pg = float(g) * q, pb = float(b) * q;
    volatile float c = 1.0f - pr, m = 1.0f - pg, y = 1.0f - pb;
    // Black is the smallest of the three complements. For the colour 128 64 200 they are 127/255,
    // 191/255 and 55/255, so black is 55/255, taken from yellow.
    float k = c;
    if (m < k)
        k = m;
    if (y < k)
        k = y;
    // What is left of each ink once black is taken out; the ink that gave black becomes exactly 0.
    // The result runs cyan, magenta, yellow, black, the order in which /ColorValues lists them.
    volatile float ck = c - k, mk = m - k, yk = y - k;
    return {ck, mk, yk, k};
}

// Returns what follows the first occurrence of a key up to the end of that line, plus n further
// lines, without the last line feed. A key that is not there gives a readable text that matches no
// expected value.
std::string Lines(std::string const& text, std::string const& after, int n)
{
    size_t at = text.find(after);
    if (at == std::string::npos)
        return "(missing " + after + ")";
    at += after.size();
    // The rest of this line and n more.
    size_t end = text.find('\n', at);
    // If the text ends before n lines are found, end stays npos and the substr below is clipped to
    // the rest of the text.
    for (int i = 0; i < n && end != std::string::npos; ++i)
        end = text.find('\n', end + 1);
    return text.substr(at, end - at);
}

// Checks the colour values and the density written for seven inks. The three solid process inks
// and black have a density of their own; red, white and a mixed colour are written as -1, the mark
// for unknown.
TEST(PGBSyntheticHeader, InkColoursGiveColourValuesAndNeutralDensity)
{
    struct SCase {
        uint8_t r, g, b;
        char const* density;
    };
    for (SCase c : {SCase{0, 255, 255, "0.54"}, {255, 0, 255, "0.65"}, {255, 255, 0, "0.12"}, {0, 0, 0, "1.72"},
                    {255, 0, 0, "-1"}, {128, 64, 200, "-1"}, {255, 255, 255, "-1"}}) {
        SCOPED_TRACE(testing::Message() << int(c.r) << " " << int(c.g) << " " << int(c.b));
        qvtest::STestPageHeader h;
        h.inkRGB = {{c.r, c.g, c.b}};
        qvtest::CTestPageBuffer page(h);
        ASSERT_TRUE(page.Open(nullptr, "Mem:page", kModeView, true, false));
        std::string text = Header(page);
        std::array<float, 4> cmyk = InkCMYK(c.r, c.g, c.b);
        std::string values;
        for (float v : cmyk) {
            // The product is rounded to single precision and then truncated, not rounded, to an
            // integer. Exact arithmetic gives 72 x 257 = 18504 for the cyan of 128 64 200, a whole
            // number, so an error in the last bit alone can decide between 18504 and 18503.
            volatile float scaled = 65535.0f * v;
            values += "\n    " + std::to_string(int(scaled));
        }
        // The line with the bracket is empty after it, so the text returned starts with a line
        // feed, just as the values built above do.
        EXPECT_EQ(Lines(text, "/ColorValues\n  [", 4), values);
        EXPECT_EQ(Lines(text, "/NeutralDensity ", 0), c.density);
    }
}

// With three 8-bit channels the four colour values no longer describe an ink. Styles 2 and 3 write
// 0 to 3, style 4 writes four zeros each followed by an empty line, which is why it needs 8 lines
// where the others need 5 to reach the closing bracket. A band is 64 x 32 = 2048 bytes for style 4
// and three times that, 6144, for the others.
TEST(PGBSyntheticHeader, ColourValuesOfTheOtherStyles)
{
    for (int style : {2, 3, 4}) {
        SCOPED_TRACE(style);
        qvtest::STestPageHeader h;
        h.depth = 8;
        h.channels = 3;
        h.style = style;
        qvtest::CTestPageBuffer page(h);
        ASSERT_TRUE(page.Open(nullptr, "Mem:page", kModeView, true, false));
        std::string text = Header(page);
        EXPECT_EQ(Lines(text, "/ColorValues\n  [", style == 4 ? 8 : 5),
                  style == 4 ? "\n    0\n\n    0\n\n    0\n\n    0\n" : "\n    0\n    1\n    2\n    3\n  ]");
        EXPECT_EQ(Lines(text, "/ColorName ", 0), "(Composite)");
        // Style 2 rows hold every channel's samples, style 3 bands every channel's rows.
        EXPECT_EQ(Lines(text, "/BytesInBand ", 0), std::to_string(64 * 32 * (style == 4 ? 1 : 3)));
    }
}

// A round trip: the header built from one page is opened by the PGB reader and each value is
// compared with what went in. The names hold backslashes, a line feed and more opening than
// closing parentheses, so they survive only if the writer escapes them and the reader undoes it.
TEST(PGBSyntheticHeader, ManyChannelsWithLongNamesReadBackThroughTheReader)
{
    constexpr int kChannels = 40;
    qvtest::STestPageHeader h;
    h.width = 999;
    h.height = 333;
    h.bandHeight = 17;
    h.depth = 8;
    h.channels = kChannels;
    h.style = 4;
    h.family = kFamilyOther;
    h.xResolution = 1270;
    h.yResolution = 2540;
    h.xResFrac = 0.125;
    h.yResFrac = 0.75;
    h.imageNegate = true;
    // The filler letters alone come to 6780 characters over the 40 names. The colour bytes stay in
    // range, since the largest i of 39 gives 234, 21 and 118.
    for (int i = 0; i < kChannels; ++i) {
        std::string name = "Spot " + std::to_string(i) + " (" + std::string(size_t(150 + i), char('a' + i % 26)) +
                           " \\ ( ) \n";
        h.colorNames.push_back(name);
        h.inkRGB.push_back({uint8_t(i * 6), uint8_t(255 - i * 6), uint8_t(i * 3 + 1)});
    }
    CNamedPage page(h);
    ASSERT_TRUE(page.Open(nullptr, "Mem:page.len", kModeView, true, false));
    std::string job = "Job (" + std::string(200, 'j') + " \\ (unbalanced";
    page.SetNames(job.c_str(), "Job \xC3\xA9", "Back (2)", "Setup (3)");
    // Page number 0 is a real value here and must not come back as -1, which stands for unknown.
    page.SetNumbers(77, 0, 40);
    for (int i = 0; i < kChannels; ++i)
        page.SetAreaCoverage(i, i * 2.5);
    std::string text = Header(page);
    EXPECT_GT(text.size(), 8192u) << "more than a fixed block would hold";

    CRecordingDialogs dialogs;
    qvtest::CMemoryPGBPageBuffer reader(text);
    // The last argument is false because the text ends with the header and has no band tables
    // behind it.
    ASSERT_TRUE(reader.Open(nullptr, "Mem:header", kModeView, true, false))
        << (dialogs.Texts().empty() ? "" : dialogs.Texts()[0]);
    // The data offset equals the whole text length, so the end marker written is exactly the one
    // the reader looks for, with no byte after it.
    EXPECT_EQ(reader.DataOffset(), int(text.size()));
    EXPECT_EQ(reader.Version(), 19);
    EXPECT_EQ(reader.ImageWidth(false), 999);
    EXPECT_EQ(reader.ImageHeight(false), 333);
    EXPECT_EQ(reader.BandHeight(), 17);
    EXPECT_EQ(reader.RasterDepth(), 8);
    EXPECT_EQ(reader.ChannelCount(), kChannels);
    EXPECT_EQ(reader.InterleavingStyle(), 4);
    EXPECT_EQ(reader.ColorantFamily(), kFamilyOther);
    // The reader adds whole part and fraction. 0.125 and 0.75 are exact in binary, so no rounding
    // enters the comparison.
    EXPECT_DOUBLE_EQ(reader.XResolution(false), 1270.125);
    EXPECT_DOUBLE_EQ(reader.YResolution(false), 2540.75);
    EXPECT_TRUE(reader.ImageNegate());
    EXPECT_FALSE(reader.HighByteFirst());
    EXPECT_FALSE(reader.WaterMarkRip());
    EXPECT_EQ(reader.CompType(), 3);
    EXPECT_EQ(reader.PackingUnit(), 4);
    EXPECT_EQ(std::string(reader.JobName()), job);
    EXPECT_STREQ(reader.JobNameUTF8(), "Job \xC3\xA9");
    EXPECT_STREQ(reader.PageSide(), "Back (2)");
    EXPECT_STREQ(reader.PageSetup(), "Setup (3)");
    EXPECT_EQ(reader.JobNumber(), 77);
    EXPECT_EQ(reader.PageNumber(), 0);
    EXPECT_EQ(reader.SeparationCount(), 40);
    for (int i = 0; i < kChannels; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(reader.ColorName(i)), h.colorNames[size_t(i)]);
        CRIPColorEntry const* e = reader.ColorEntry(i);
        // Comparing as int makes a failure print numbers instead of characters. The bytes travel
        // as fractions of 255 and must come back unchanged.
        EXPECT_EQ(std::vector<int>(e->InkRGB, e->InkRGB + 3),
                  (std::vector<int>{h.inkRGB[size_t(i)][0], h.inkRGB[size_t(i)][1], h.inkRGB[size_t(i)][2]}));
        EXPECT_DOUBLE_EQ(reader.AreaCoverage(i), i * 2.5);
    }
}

// Unknown values take two forms: the job names are written as empty strings, while the page side
// and the job number are left out. The reader gives "" for the strings and -1 for the numbers.
TEST(PGBSyntheticHeader, UnknownNamesAndNumbersReadBackUnknown)
{
    qvtest::STestPageHeader h;
    CNamedPage page(h);
    ASSERT_TRUE(page.Open(nullptr, "Mem:page", kModeView, true, false));
    page.SetNames(nullptr, nullptr, nullptr, nullptr);
    std::string text = Header(page);
    // The blank after the key keeps the search from stopping at /JobNameUTF8.
    EXPECT_EQ(Lines(text, "  /JobName ", 0), "()");
    EXPECT_EQ(Lines(text, "  /JobNameUTF8 ", 0), "()");
    EXPECT_EQ(text.find("/PageSide"), std::string::npos);
    EXPECT_EQ(text.find("/JobNumber"), std::string::npos);
    qvtest::CMemoryPGBPageBuffer reader(text);
    ASSERT_TRUE(reader.Open(nullptr, "Mem:header", kModeView, true, false));
    EXPECT_EQ(reader.JobNumber(), -1);
    EXPECT_EQ(reader.PageNumber(), -1);
    EXPECT_STREQ(reader.JobName(), "");
    EXPECT_STREQ(reader.PageSide(), "");
}

} // namespace
