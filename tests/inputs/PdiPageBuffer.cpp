// PDI files read as page buffers: lines of every width against the rows
// they were built from, the raw line with its zero pad bytes, header values,
// the message of each bad header field, and a file shorter than its header
// says.
#include "inputs/pdi/PDIPageBuffer.h"

#include "platform/RecordingDialogs.h"

#include "support/FilesTestSupport.h"
#include "support/PDIBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using qvtest::SPDIFixture;

namespace {

// Keeps the first line of each message, up to the carriage return, or the whole text if there is
// none.
std::vector<std::string> Messages(CRecordingDialogs const& dialogs)
{
    std::vector<std::string> out;
    for (std::string const& t : dialogs.Texts())
        out.push_back(t.substr(0, t.find('\r')));
    return out;
}

std::vector<uint32_t> Rows(int width, int height, uint32_t seed = 1)
{
    qvtest::RasterPlan plan = qvtest::MakeRasterPlan(qvtest::RasterKind::LineArt, width, height, seed);
    return qvtest::GenerateRasterPage(plan);
}

// Open puts the given bytes in a file and opens it, and the tests then look at the page, at opened
// and at the messages recorded in dialogs.
class PDIReadTest : public testing::Test {
protected:
    // The page is returned even when it could not be opened. The result goes into opened, which
    // the next call overwrites, so it has to be checked first.
    std::unique_ptr<CPDIPageBuffer> Open(std::string const& bytes, int mode = kModeView)
    {
        qvtest::WriteWholeFile(folder.Posix("page.cyn"), bytes);
        auto page = std::make_unique<CPDIPageBuffer>();
        opened = page->Open(nullptr, folder.HFS("page.cyn").c_str(), mode, true, true);
        return page;
    }

    qvtest::CScratchFolder folder;
    CRecordingDialogs dialogs;
    bool opened = false;
};

TEST_F(PDIReadTest, LinesOfEveryWidthReadAsBuilt)
{
    // Line lengths in bytes, none a multiple of four, so that each line needs padding in memory.
    for (int lineLength : {1, 7, 33, 1001})
        for (int height : {1, 3}) {
            SCOPED_TRACE(testing::Message() << lineLength << " x " << height);
            int const width = 8 * lineLength;
            SPDIFixture f;
            f.width = width;
            f.rows = Rows(width, height);
            auto page = Open(qvtest::BuildPDIFile(f));
            ASSERT_TRUE(opened) << testing::PrintToString(Messages(dialogs));
            EXPECT_EQ(page->ImageWidth(false), width);
            EXPECT_EQ(page->ImageHeight(false), height);
            // A band is the line rounded up to whole words: 1001 bytes become 1004, and 1 becomes
            // 4.
            int const rounded = (lineLength + 3) / 4 * 4;
            EXPECT_EQ(page->BandSize(0), rounded);
            EXPECT_FALSE(page->BandCompressed(0));
            int const per = (width + 31) / 32;
            for (int y = 0; y < height; ++y) {
                // Bands are one line high, so the band number is the line number. ReadBand has to
                // come before BandData, which gives the line it read.
                ASSERT_TRUE(page->ReadBand(y, true, false));
                // The data is compared as host words, although the file has the high byte first,
                // so this also checks the byte order. The last word includes the padding.
                auto const* got = reinterpret_cast<uint32_t const*>(page->BandData(0, true, false));
                ASSERT_EQ(std::vector<uint32_t>(got, got + per),
                          std::vector<uint32_t>(f.rows.begin() + y * per, f.rows.begin() + (y + 1) * per))
                    << y;
            }
        }
}

TEST_F(PDIReadTest, ARawLineIsTheFileBytesAndZeroPadding)
{
    SPDIFixture f;
    f.width = 8008;
    f.rows = Rows(8008, 2);
    std::string bytes = qvtest::BuildPDIFile(f);
    auto page = Open(bytes);
    ASSERT_TRUE(opened);
    EXPECT_EQ(page->ImageWidth(false), 8008);
    EXPECT_EQ(page->BandSize(1), 1004);
    // Filled with a value other than zero, so that padding left unwritten, or a write beyond the
    // band's 1004 bytes, can be seen.
    std::vector<uint8_t> line(1004 + 16, 0xCC);
    ASSERT_TRUE(page->ReadRawBand(1, line.data(), 1004));
    // Lines follow one another in the file without padding, so the second starts 1001 bytes after
    // the header and not 1004.
    EXPECT_EQ(std::string(line.begin(), line.begin() + 1001), bytes.substr(2048 + 1001, 1001));
    // The three bytes joined by OR are zero only if each of them is.
    EXPECT_EQ(line[1001] | line[1002] | line[1003], 0);
    EXPECT_EQ(line[1004], 0xCC); // nothing past the band
}

TEST_F(PDIReadTest, HeaderValues)
{
    SPDIFixture f;
    f.width = 64;
    f.rows = Rows(64, 2);
    // The two directions get different values, so that a mix-up of x and y would show.
    f.xdpmm = {"94"};
    f.ydpmm = {"47"};
    auto page = Open(qvtest::BuildPDIFile(f));
    ASSERT_TRUE(opened);
    EXPECT_EQ(page->Version(), 20);
    EXPECT_FALSE(page->WaterMarkRip());
    EXPECT_EQ(std::string(page->DevName()), "PDI Device");
    EXPECT_EQ(std::string(page->JobName()), "noname");
    EXPECT_EQ(page->JobNumber(), 1);
    EXPECT_EQ(page->PageNumber(), 1);
    EXPECT_EQ(page->CompType(), 27);
    EXPECT_TRUE(page->HighByteFirst());
    EXPECT_TRUE(page->ExtensionMakesUnique());
    EXPECT_EQ(page->ColorantFamily(), 2);
    EXPECT_EQ(page->BandHeight(), 1);
    // The file is named page.cyn, yet Black is expected: the name of the colour does not follow
    // the extension.
    EXPECT_EQ(std::string(page->ColorName(0)), "Black");
    // round(25.4 x 94 x 10) = 23876 tenths, round(25.4 x 47 x 10) = 11938.
    EXPECT_NEAR(page->XResolution(false), 2387.6, 1e-9);
    EXPECT_NEAR(page->YResolution(false), 1193.8, 1e-9);
}

// One way to spoil a good header. The messages are all that the open may show, in their order.
struct SHeaderCase {
    char const* name;
    std::function<void(SPDIFixture&)> change;
    std::vector<std::string> messages;
};

TEST_F(PDIReadTest, EachBadHeaderFieldGetsItsMessage)
{
    using qvtest::SPDIField;
    // Makes a change that sets one text field, chosen by a member pointer. With terminate false
    // the field is left without its ending zero. The inner lambda captures by value because it is
    // used after this one has returned.
    auto text = [](SPDIField SPDIFixture::*field, char const* value, bool terminate = true) {
        return [=](SPDIFixture& f) { f.*field = SPDIField{value, terminate}; };
    };
    // The numeric fields fail in up to three stages, each with its own message: no end within the
    // field (scan), text that is not a number (parse), and a number that is not allowed. So "4-"
    // is a parse error, while "-4" is read and then refused. 4294967297 is 2^32 + 1 and would pass
    // as 1 if it were cut to 32 bits.
    SHeaderCase const cases[] = {
        {"non-zero after the signature", [](SPDIFixture& f) { f.afterSignature = ' '; }, {"Unknown image type (signature)."}},
        {"signature in lower case", [](SPDIFixture& f) { f.signature = "presstek, inc.                 "; },
         {"Unknown image type (signature)."}},
        {"signature one blank short", [](SPDIFixture& f) { f.signature = "PRESSTEK, INC.                "; },
         {"Unknown image type (signature)."}},
        {"header length of seven digits", text(&SPDIFixture::headerLength, "2048000", false),
         {"Corrupt Image (scan error: header length)."}},
        {"header length not a number", text(&SPDIFixture::headerLength, "20x8"),
         {"Corrupt Image (parse error: header length)."}},
        {"header length", text(&SPDIFixture::headerLength, "1024"), {"Corrupt Image (header length error)."}},
        {"version", [](SPDIFixture& f) { f.version = "3.01"; }, {"Unknown image type (ver)."}},
        {"version not ended", [](SPDIFixture& f) { f.afterVersion = '0'; }, {"Unknown image type (ver)."}},
        {"xdpmm scan", text(&SPDIFixture::xdpmm, "12345", false), {"Corrupt Image (scan error: xdpmm)."}},
        {"xdpmm parse", text(&SPDIFixture::xdpmm, "9a"), {"Corrupt Image (parse error: xdpmm)."}},
        {"xdpmm zero", text(&SPDIFixture::xdpmm, "0"), {"Corrupt Image (xdpmm error)."}},
        {"ydpmm scan", text(&SPDIFixture::ydpmm, "12345", false), {"Corrupt Image (scan error: ydpmm)."}},
        {"ydpmm parse", text(&SPDIFixture::ydpmm, "4-"), {"Corrupt Image (parse error: ydpmm)."}},
        {"ydpmm negative", text(&SPDIFixture::ydpmm, "-4"), {"Corrupt Image (ydpmm error)."}},
        {"line length scan", text(&SPDIFixture::lineLength, "1234567", false),
         {"Corrupt Image (scan error: line length)."}},
        {"line length parse", text(&SPDIFixture::lineLength, "8x"), {"Corrupt Image (parse error: line length)."}},
        {"line length zero", text(&SPDIFixture::lineLength, "0"), {"Corrupt Image (line length error)."}},
        {"last mark scan", text(&SPDIFixture::lastMark, "1234567890123", false),
         {"Corrupt Image (scan error: last mark)."}},
        {"last mark parse", text(&SPDIFixture::lastMark, "1e3"), {"Corrupt Image (parse error: last mark)."}},
        {"last mark zero", text(&SPDIFixture::lastMark, "0"), {"Corrupt Image (last mark error)."}},
        {"last mark past 32 bits", text(&SPDIFixture::lastMark, "4294967297"), {"Corrupt Image (last mark error)."}},
        {"shorter than the header", [](SPDIFixture& f) { f.cut = 2048 + 8 * 2 + 1; },
         {"File read error.", "Corrupt Image (LFH error)."}},
    };
    for (SHeaderCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the messages of the case before would be counted too.
        dialogs.Clear();
        SPDIFixture f;
        f.width = 64;
        f.rows = Rows(64, 2);
        // Each case starts from a good 64 x 2 page and changes it before the bytes are built, so
        // its message can come only from that one change.
        c.change(f);
        auto page = Open(qvtest::BuildPDIFile(f));
        EXPECT_FALSE(opened);
        // The whole list is compared, so an extra message fails the case as much as a missing one.
        EXPECT_EQ(Messages(dialogs), c.messages);
    }
}

TEST_F(PDIReadTest, AFileShorterThanItsHeaderSaysOpensAndFailsAtTheMissingLine)
{
    SPDIFixture f;
    f.width = 64;
    f.rows = Rows(64, 3);
    f.cut = 1; // the last line loses a byte, the one before is whole
    // The modes differ only in whether the failed read is shown to the user, not in what ReadBand
    // returns.
    for (int mode : {kModeView, kModeDownSample}) {
        dialogs.Clear();
        auto page = Open(qvtest::BuildPDIFile(f), mode);
        // Opening succeeds although the lines take 23 bytes instead of 24: the missing byte is
        // noticed only when its line is read.
        ASSERT_TRUE(opened);
        EXPECT_TRUE(page->ReadBand(1, true, false));
        // Only 7 of this line's 8 bytes are there, and a partly read line counts as a failure.
        EXPECT_FALSE(page->ReadBand(2, true, false));
        // In kModeDownSample the failure is silent, so there the caller learns of it from the
        // return value alone.
        std::vector<std::string> expected;
        if (mode != kModeDownSample)
            expected.push_back("File read error.");
        EXPECT_EQ(Messages(dialogs), expected);
    }
}

} // namespace
