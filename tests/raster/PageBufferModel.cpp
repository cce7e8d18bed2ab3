// Opening a page buffer, the format check, geometry and resolution, pixel
// aspect, error reports and separation names, on the in-memory page buffer.
#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "platform/RecordingDialogs.h"
#include "raster/PageBuffer.h"
#include "raster/PageBufferWriter.h"
#include "support/TestPageBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using qvtest::CTestPageBuffer;
using qvtest::STestPageHeader;

namespace {

constexpr char kPath[] = "Vol:pages:p1";

// Records whole warning texts (the standard alert cuts long ones).
class CWholeWarnings : public CWarningDialogImp {
public:
    // Takes over the global warning dialog for the object's lifetime; the destructor puts the
    // former one back. Instances that overlap must therefore be destroyed in reverse order of
    // creation.
    CWholeWarnings() : m_Previous(gWarningDialogImp) { gWarningDialogImp = this; }
    ~CWholeWarnings() { gWarningDialogImp = m_Previous; }
    bool DisplayWarning(char const* text) override
    {
        // Copies the text, so it stays valid after the caller's buffer is gone. Silent warnings
        // are kept in the other list, which lets a test compare this one exactly.
        texts.push_back(text);
        return false;
    }
    bool AsyncWarning(char const* text) override
    {
        silent.push_back(text);
        return false;
    }
    std::vector<std::string> texts;
    std::vector<std::string> silent;

private:
    // Not owned: held only so that the destructor can restore it.
    CWarningDialogImp* m_Previous;
};

// ---- Open ---------------------------------------------------------------------------------

TEST(Open, EmptyPathNeverReachesTheReader)
{
    // The empty and the null path must behave alike. Each turn builds its own recorder and page,
    // so the call counts start from zero.
    for (char const* path : {"", static_cast<char const*>(nullptr)}) {
        CWholeWarnings warnings;
        CTestPageBuffer page;
        EXPECT_FALSE(page.Open(nullptr, path, kModeView, true, true));
        EXPECT_EQ(warnings.texts, std::vector<std::string>{"Image name required."});
        EXPECT_EQ(page.openFileCalls, 0);
        EXPECT_FALSE(page.Opened());
    }
}

TEST(Open, PathLongerThanTheFileNameIsRefusedNotCut)
{
    std::string longest = "Vol:" + std::string(254, 'a'); // 258 characters
    CTestPageBuffer fits;
    // 258 characters is the longest path accepted, and it must arrive complete both in FileName
    // and at the reader.
    ASSERT_TRUE(fits.Open(nullptr, longest.c_str(), kModeView, true, true));
    EXPECT_EQ(std::string(fits.FileName()), longest);
    EXPECT_EQ(fits.openedPath, longest);

    // Created only after the first page has opened, so the list holds nothing but the refusal of
    // the 259-character path.
    CWholeWarnings warnings;
    CTestPageBuffer page;
    std::string tooLong = longest + "b";
    EXPECT_FALSE(page.Open(nullptr, tooLong.c_str(), kModeView, true, true));
    EXPECT_EQ(warnings.texts, std::vector<std::string>{"Image name too long."});
    EXPECT_EQ(page.openFileCalls, 0);
    // The refused path leaves no shortened copy behind in the page.
    EXPECT_STREQ(page.FileName(), "");
}

TEST(Open, OpensOnce)
{
    CTestPageBuffer page;
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    // The second call asks for another path and another mode. Neither may replace what the first
    // call stored, and the reader must not be called again.
    EXPECT_FALSE(page.Open(nullptr, "Vol:other", kModeDownSample, true, true));
    EXPECT_EQ(page.openFileCalls, 1);
    EXPECT_STREQ(page.FileName(), kPath);
    EXPECT_EQ(page.ModeFlags(), kModeView);
    EXPECT_TRUE(page.Opened());

    // A failed Open uses up the object as well. Even with the failure switched off, the second
    // call returns false and the count stays at 1, so a retry needs a new page.
    CTestPageBuffer failed;
    failed.failOpenFile = true;
    EXPECT_FALSE(failed.Open(nullptr, kPath, kModeView, true, true));
    failed.failOpenFile = false;
    EXPECT_FALSE(failed.Open(nullptr, kPath, kModeView, true, true));
    EXPECT_EQ(failed.openFileCalls, 1);
}

TEST(Open, StopsWhereTheCallerAsks)
{
    int connection = 0;
    // The test needs only a distinct address to compare. An int lies behind it, so nothing on this
    // path may dereference it as a connection.
    auto* conn = reinterpret_cast<CConnection*>(&connection);
    CTestPageBuffer headerOnly;
    // With both trailing flags false, Open ends after reading the header. It returns true although
    // nothing was parsed, the packing unit is still 0 and Opened stays false.
    ASSERT_TRUE(headerOnly.Open(conn, kPath, 1, false, false));
    EXPECT_EQ(headerOnly.openedConnection, conn);
    EXPECT_EQ(headerOnly.readHeaderCalls, 1);
    EXPECT_EQ(headerOnly.parseHeaderCalls, 0);
    EXPECT_EQ(headerOnly.PackingUnit(), 0);
    EXPECT_FALSE(headerOnly.Opened());

    CTestPageBuffer parsed;
    // With only the first flag set, the header is parsed and geometry and packing unit are filled
    // in, but the band table is not read. Opened is still false, so a true result from Open alone
    // doesn't mean that the page is fully open.
    ASSERT_TRUE(parsed.Open(nullptr, kPath, 1, true, false));
    EXPECT_EQ(parsed.parseHeaderCalls, 1);
    EXPECT_EQ(parsed.readBandTableCalls, 0);
    EXPECT_EQ(parsed.PackingUnit(), 32);
    EXPECT_FALSE(parsed.Opened());
    EXPECT_EQ(parsed.ImageWidth(false), 64);
}

// One reader step to fail and the number of calls expected at each later stage. A failing step
// counts as called: the ReadHeader row expects 1, 0, 0 because the header read was tried and
// nothing after it ran.
struct SReaderFailure {
    char const* name;
    bool openFile, readHeader, parseHeader, readBandTable;
    int headerReads, parses, tables;
};

class OpenReaderFailure : public testing::TestWithParam<SReaderFailure> {};

TEST_P(OpenReaderFailure, StopsAtTheFailingStep)
{
    SReaderFailure const& c = GetParam();
    CRecordingDialogs dialogs;
    CTestPageBuffer page;
    page.failOpenFile = c.openFile;
    page.failReadHeader = c.readHeader;
    page.failParseHeader = c.parseHeader;
    page.failReadBandTable = c.readBandTable;
    EXPECT_FALSE(page.Open(nullptr, kPath, kModeView, true, true));
    EXPECT_FALSE(page.Opened());
    EXPECT_EQ(page.readHeaderCalls, c.headerReads);
    EXPECT_EQ(page.parseHeaderCalls, c.parses);
    EXPECT_EQ(page.readBandTableCalls, c.tables);
    // The reader's own message, once (a missing file warns silently); Open adds none.
    EXPECT_EQ(dialogs.Texts().size(), c.openFile ? 0u : 1u);
}

// The steps run in the order OpenFile, ReadHeader, ParseHeader, ReadBandTable, and each row fails
// one of them. The lambda makes the row's name part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Steps, OpenReaderFailure,
    testing::Values(SReaderFailure{"OpenFile", true, false, false, false, 0, 0, 0},
                    SReaderFailure{"ReadHeader", false, true, false, false, 1, 0, 0},
                    SReaderFailure{"ParseHeader", false, false, true, false, 1, 1, 0},
                    SReaderFailure{"ReadBandTable", false, false, false, true, 1, 1, 1}),
    [](testing::TestParamInfo<SReaderFailure> const& info) { return std::string(info.param.name); });

// packingAfter is compared only when opens is true; in the refused rows its value has no effect.
struct SFormatCase {
    int depth, packing;
    bool opens;
    int packingAfter;
};

class FormatCheck : public testing::TestWithParam<SFormatCase> {};

TEST_P(FormatCheck, DepthAndPackingUnit)
{
    SFormatCase const& c = GetParam();
    CWholeWarnings warnings;
    STestPageHeader h;
    // Only depth and packing are changed. The other header fields keep their defaults, so a
    // refusal comes from this pair.
    h.depth = c.depth;
    h.packing = c.packing;
    CTestPageBuffer page(h);
    EXPECT_EQ(page.Open(nullptr, kPath, kModeView, true, true), c.opens);
    EXPECT_EQ(page.Opened(), c.opens);
    if (c.opens) {
        EXPECT_EQ(page.PackingUnit(), c.packingAfter);
        EXPECT_TRUE(warnings.texts.empty());
    } else {
        EXPECT_EQ(warnings.texts, std::vector<std::string>{"Unsupported Image format."});
        // The format check runs before the band table is read, so a refused page never gets that
        // far.
        EXPECT_EQ(page.readBandTableCalls, 0);
    }
}

// A packing unit of 0 is replaced by a default, 4 at depth 8 and 32 at depth 1, while an accepted
// non-zero unit is kept. The same unit can pass at one depth only: 8 is accepted here for 1-bit
// pages, while 2 and 16 are refused for 8-bit ones. Depths 4 and 16 are refused.
INSTANTIATE_TEST_SUITE_P(Cases, FormatCheck,
    testing::Values(SFormatCase{4, 0, false, 0}, SFormatCase{8, 0, true, 4}, SFormatCase{1, 0, true, 32},
                    SFormatCase{8, 16, false, 0}, SFormatCase{8, 64, true, 64}, SFormatCase{1, 8, true, 8},
                    SFormatCase{1, 64, true, 64}, SFormatCase{16, 4, false, 0}, SFormatCase{8, 2, false, 0}));

struct SHugeCase {
    char const* name;
    int width, height, bandHeight, depth, channels, style, packing;
};

class RefusedGeometry : public testing::TestWithParam<SHugeCase> {};

TEST_P(RefusedGeometry, IsRefusedAtOpenWithNothingAllocated)
{
    SHugeCase const& c = GetParam();
    CWholeWarnings warnings;
    STestPageHeader h;
    h.width = c.width;
    h.height = c.height;
    h.bandHeight = c.bandHeight;
    h.depth = c.depth;
    h.channels = c.channels;
    h.style = c.style;
    h.packing = c.packing;
    CTestPageBuffer page(h);
    // Taken after the page is constructed, so the comparisons below measure only what Open and the
    // later band calls leave allocated.
    int64_t before = GetAllocatedMemory();
    EXPECT_FALSE(page.Open(nullptr, kPath, 135, true, true));
    EXPECT_EQ(warnings.texts, std::vector<std::string>{"Unsupported Image format."});
    EXPECT_EQ(page.readBandTableCalls, 0);
    EXPECT_EQ(GetAllocatedMemory(), before);
    // Callers may still ask a refused page for bands. Both calls must fail without allocating from
    // the rejected geometry, hence the second memory comparison.
    EXPECT_FALSE(page.GetBand(0, 0));
    EXPECT_FALSE(page.PrepareBandAccess());
    EXPECT_EQ(GetAllocatedMemory(), before);
}

// Widths 12, 36 and 1000 give 1.5, 4.5 and 125 bytes per 1-bit row, none a multiple of four.
// Several other rows reach 2^31, one more than an int holds: 65536 x 32768 pixels in a band, 65536
// x 8192 x 4 channels, and 2^28 pixels x 8 channels. INT_MAX rounded up to a multiple of 4 gets
// there too. INT_MAX bands of one row with 64 channels would need about 2^37 table entries.
INSTANTIATE_TEST_SUITE_P(Headers, RefusedGeometry,
    testing::Values(
        // 1-bit rows must be whole words holding the whole width.
        SHugeCase{"Width12Packing4", 12, 64, 32, 1, 1, 1, 4},
        SHugeCase{"Width1000Packing8", 1000, 64, 32, 1, 1, 1, 8},
        SHugeCase{"Width36Packing4", 36, 64, 32, 1, 1, 1, 4},
        // A band of 2^31 pixels.
        SHugeCase{"BandOf2To31Pixels", 65536, 65536, 32768, 8, 1, 1, 4},
        SHugeCase{"WidestEightBitRow", INT_MAX, 10, 1, 8, 1, 1, 4},
        SHugeCase{"WidestOneBitRow", INT_MAX - 64, 10, 1, 1, 1, 1, 32},
        SHugeCase{"ChannelsOneAfterAnother", 65536, 8192, 8192, 8, 4, 3, 4},
        SHugeCase{"InterleavedWidthTimesChannels", 1 << 28, 4, 1, 8, 8, 2, 8},
        SHugeCase{"BandTableEntries", 64, INT_MAX, 1, 8, 64, 4, 4},
        SHugeCase{"NegativeWidth", -64, 64, 32, 1, 1, 1, 32},
        SHugeCase{"NegativeHeight", 64, -1, 32, 1, 1, 1, 32},
        SHugeCase{"ZeroBandHeight", 64, 64, 0, 1, 1, 1, 32},
        SHugeCase{"NegativeBandHeight", 64, 64, -32, 8, 1, 1, 4}),
    [](testing::TestParamInfo<SHugeCase> const& info) { return std::string(info.param.name); });

TEST(Open, NoChannelsIsACorruptImage)
{
    CWholeWarnings warnings;
    STestPageHeader h;
    // A channel count of zero has a message of its own, apart from the general format refusal.
    h.channels = 0;
    CTestPageBuffer page(h);
    EXPECT_FALSE(page.Open(nullptr, kPath, kModeView, true, true));
    EXPECT_EQ(warnings.texts, std::vector<std::string>{"Corrupt Image (ChannelCount error)."});
}

TEST(Open, EmptyCompressedBandFailsOnlyForOperations)
{
    for (int mode : {119, kModeView}) {
        SCOPED_TRACE(mode);
        CRecordingDialogs dialogs;
        CTestPageBuffer page;
        // Must precede Open, because in mode 119 it is Open itself that has to find the empty
        // band.
        page.SetEmptyBand(1, true);
        bool opened = page.Open(nullptr, kPath, mode, true, true);
        // Checked for both modes: the refusal in mode 119 is silent, so the return value is the
        // only sign of it.
        EXPECT_TRUE(dialogs.Texts().empty());
        if (mode == 119) {
            EXPECT_FALSE(opened);
            EXPECT_FALSE(page.Opened());
            continue;
        }
        ASSERT_TRUE(opened);
        ASSERT_TRUE(page.GetBand(1, 0));
        // In view mode the same band is delivered as a blank one. Its source tells it apart from
        // decoded data, and the buffer reads as zero.
        EXPECT_EQ(page.BandSource(), kBandBlankCompressed);
        EXPECT_EQ(page.BandPointer(0)[0], 0);
    }
}

// ---- Geometry, resolution, aspect --------------------------------------------------------

TEST(Geometry, ReducedSizesRoundUpAndResolutionsDivide)
{
    STestPageHeader h;
    h.width = 10;
    h.height = 7;
    h.xResolution = 2400;
    h.xResFrac = 0.5;
    h.yResolution = 1200;
    CTestPageBuffer page(h);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    // Sizes round up so that a partial last pixel is kept: 10 / 3 gives 4 and 7 / 3 gives 3.
    // Resolutions are divided without rounding, and the fraction is added first: (2400 + 0.5) / 3.
    // Passing false asks for the unreduced value.
    page.SetReductionScale(3);
    EXPECT_EQ(page.ImageWidth(true), 4);
    EXPECT_EQ(page.ImageHeight(true), 3);
    EXPECT_EQ(page.ImageWidth(false), 10);
    EXPECT_DOUBLE_EQ(page.XResolution(true), 2400.5 / 3);
    EXPECT_DOUBLE_EQ(page.XResolution(false), 2400.5);
    EXPECT_DOUBLE_EQ(page.YResolution(true), 400.0);
    // Going back to 1 must give the full 10 again, so a reduction may not overwrite the stored
    // size.
    page.SetReductionScale(1);
    EXPECT_EQ(page.ImageWidth(true), 10);
    EXPECT_DOUBLE_EQ(page.YResolution(true), 1200.0);
}

// Each resolution is given as a whole part and a fraction that are added together, followed by the
// factor expected for each axis.
struct SAspectCase {
    int x;
    double xFrac;
    int y;
    double yFrac;
    int xFactor, yFactor;
};

class PixelAspect : public testing::TestWithParam<SAspectCase> {};

TEST_P(PixelAspect, ReducesTheFinerAxisByAWholeRatio)
{
    SAspectCase const& c = GetParam();
    STestPageHeader h;
    h.xResolution = c.x;
    h.xResFrac = c.xFrac;
    h.yResolution = c.y;
    h.yResFrac = c.yFrac;
    CTestPageBuffer page(h);
    ASSERT_TRUE(page.Open(nullptr, kPath, kModeView, true, true));
    page.SetPixelAspect(true);
    EXPECT_EQ(page.XAspectFactor(), c.xFactor);
    EXPECT_EQ(page.YAspectFactor(), c.yFactor);
    // Reports whether a factor is in effect, not whether the option was requested: at 1200 by 1200
    // it stays false after SetPixelAspect(true).
    EXPECT_EQ(page.PixelAspect(), c.xFactor != 1 || c.yFactor != 1);
    page.SetPixelAspect(false);
    EXPECT_EQ(page.XAspectFactor(), 1);
    EXPECT_EQ(page.YAspectFactor(), 1);
    EXPECT_FALSE(page.PixelAspect());
}

// 2400 / 1200 gives 2 on the finer axis, while 2400 / 1000 is 2.4 and leaves both at 1. The ratio
// may miss a whole number by a tiny amount: 1199.9999999 still counts as 2, but 1199.99 gives
// about 2.00002 and doesn't. Zero and negative resolutions leave both factors at 1, and so does 1
// against INT_MAX although that ratio is whole.
INSTANTIATE_TEST_SUITE_P(Resolutions, PixelAspect,
    testing::Values(SAspectCase{2400, 0, 1200, 0, 2, 1}, SAspectCase{1200, 0, 2400, 0, 1, 2},
                    SAspectCase{2400, 0, 1000, 0, 1, 1}, SAspectCase{1200, 0, 1200, 0, 1, 1},
                    SAspectCase{2400, 0, 800, 0, 3, 1}, SAspectCase{2400, 0, 1199, 0.9999999, 2, 1},
                    SAspectCase{2400, 0, 1199, 0.99, 1, 1}, SAspectCase{0, 0, 1200, 0, 1, 1},
                    SAspectCase{2400, 0, 0, 0, 1, 1}, SAspectCase{-600, 0, 1200, 0, 1, 1},
                    SAspectCase{1, 0, INT_MAX, 0, 1, 1}, SAspectCase{0, 0, 0, 0.25, 1, 1}));

// ---- Errors -----------------------------------------------------------------------------------

TEST(ReportError, NamesTheFileWhenBothFit)
{
    std::string name = "Vol:" + std::string(246, 'n'); // 250 characters
    CTestPageBuffer page;
    // Reading the header alone is enough here, since ReportError needs only the stored file name.
    ASSERT_TRUE(page.Open(nullptr, name.c_str(), 1, false, false));
    CWholeWarnings warnings;
    // The joined text is the message, a carriage return with two spaces, and the name. It may have
    // 511 characters at most; one more and the message is shown alone, not cut.
    std::string fits(258, 'm');   // 258 + 3 + 250 = 511
    std::string tooLong(259, 'm'); // 512
    EXPECT_FALSE(page.ReportError(fits.c_str()));
    EXPECT_FALSE(page.ReportError(tooLong.c_str()));
    // Lengths away from the limit: 250 + 3 + 250 = 503 still takes the name, 270 + 3 + 250 = 523
    // does not.
    std::string at503(250, 'q'), at523(270, 'q');
    EXPECT_FALSE(page.ReportError(at503.c_str()));
    EXPECT_FALSE(page.ReportError(at523.c_str()));
    EXPECT_EQ(warnings.texts,
              (std::vector<std::string>{fits + "\r  " + name, tooLong, at503 + "\r  " + name, at523}));
}

TEST(PageBufferBase, DefaultsOfAnUnopenedPage)
{
    CTestPageBuffer page;
    EXPECT_FALSE(page.ExtensionMakesUnique());
    EXPECT_EQ(page.JobNumber(), -1);
    EXPECT_EQ(page.PageNumber(), -1);
    EXPECT_EQ(page.SeparationCount(), -1);
    EXPECT_EQ(page.ColorantFamily(), kFamilyOther);
    EXPECT_EQ(page.ModeFlags(), 3);
    EXPECT_EQ(page.ReductionScale(), 1);
    EXPECT_EQ(page.BandSource(), kBandInDecodeBuffer);
    EXPECT_EQ(page.BandState().LoadedBand, -1);
    EXPECT_TRUE(page.BandState().BlankIsZero);
    EXPECT_TRUE(page.MixTablesStale());
    // Starts at a value other than zero to prove that PGBHeader resets the length itself when it
    // returns null.
    int length = 99;
    EXPECT_EQ(page.PGBHeader(length), nullptr);
    EXPECT_EQ(length, 0);
    // From 3, switching on sets the bits 4 and 32, giving 39. Switching off clears those two and
    // sets 16, giving 19, so the pair of calls doesn't return to the starting flags. The low two
    // bits survive both.
    page.DownSampleMode(true);
    EXPECT_EQ(page.ModeFlags(), 39);
    page.DownSampleMode(false);
    EXPECT_EQ(page.ModeFlags(), 19);
}

TEST(PageBufferBase, BitExpansionPutsTheHighBitFirst)
{
    auto table = CPageBuffer::BitExpandTable();
    for (int v : {0x00, 0x01, 0x80, 0xA5, 0xFF, 0x3C}) {
        // Entry k stands for bit 7 - k of the byte, spread to a full 0 or 255. For 0xA5, binary
        // 10100101, the row is FF 00 FF 00 00 FF 00 FF.
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(table[v][k], (v << k) & 0x80 ? 0xFF : 0x00) << v << " " << k;
    }
}

// ---- Separation names -----------------------------------------------------------------------

struct SNameCase {
    char const* name;
    char const* color;
    bool result;
    char const* out; // null: nothing written
};

class SeparationName : public testing::TestWithParam<SNameCase> {};

TEST_P(SeparationName, ReplacesTheMarkInParentheses)
{
    SNameCase const& c = GetParam();
    char out[64];
    // The fill makes an untouched buffer recognisable, and the zero in the last byte keeps the
    // string comparison inside the array even if no terminator was written.
    std::fill(std::begin(out), std::end(out), '#');
    out[63] = 0;
    // A false result covers two outcomes. If the name already carries the right mark, it is still
    // copied to out; if the name has no usable mark, out is left alone.
    EXPECT_EQ(CPageBufferWriter::MakeSeparationName(c.name, c.color, out, sizeof out), c.result);
    if (c.out != nullptr)
        EXPECT_STREQ(out, c.out);
    else
        EXPECT_EQ(out[0], '#');
}

// Cyan, Magenta, Yellow and Black become C, M, Y and K; other names are inserted whole. The match
// is case-sensitive, so "black" is not shortened. Only the last pair of parentheses is replaced,
// it must end the name, and a space must precede it: "Sheet(Blue)" and "(K)" are refused, while "
// ()" is accepted.
INSTANTIATE_TEST_SUITE_P(Names, SeparationName,
    testing::Values(SNameCase{"Page 1 (Cyan)", "Magenta", true, "Page 1 (M)"},
                    SNameCase{"Page 1 (K)", "Black", false, "Page 1 (K)"},
                    SNameCase{"Page 1 (K)", "Cyan", true, "Page 1 (C)"},
                    SNameCase{"Page 1 (K)", "Yellow", true, "Page 1 (Y)"},
                    SNameCase{"Sheet (Blue)", "Blue", false, "Sheet (Blue)"},
                    SNameCase{"Sheet (Blue)", "black", true, "Sheet (black)"},
                    SNameCase{"A (B) (C)", "Orange", true, "A (B) (Orange)"},
                    SNameCase{" ()", "Cyan", true, " (C)"},
                    SNameCase{"Sheet(Blue)", "Cyan", false, nullptr},
                    SNameCase{"Sheet (Blue", "Cyan", false, nullptr},
                    SNameCase{"(K)", "Cyan", false, nullptr},
                    SNameCase{"Sheet Blue)", "Cyan", false, nullptr},
                    SNameCase{"", "Cyan", false, nullptr}));

TEST(SeparationNameCapacity, ARefusedNameWritesNothing)
{
    char out[11];
    std::fill(std::begin(out), std::end(out), '#');
    // "Page 1 (M)" needs 11 bytes with its terminator.
    EXPECT_TRUE(CPageBufferWriter::MakeSeparationName("Page 1 (Cyan)", "Magenta", out, 11));
    EXPECT_STREQ(out, "Page 1 (M)");
    std::fill(std::begin(out), std::end(out), '#');
    // The ten characters would fit, but their terminator would not, and the name must not be cut
    // to make room.
    EXPECT_FALSE(CPageBufferWriter::MakeSeparationName("Page 1 (Cyan)", "Magenta", out, 10));
    EXPECT_EQ(out[0], '#');
    // The capacity must be judged by the new name, not the old one: "Page 1 (Orange)" needs 16
    // bytes. The buffer needs no new fill because the refused call before left it untouched.
    EXPECT_FALSE(CPageBufferWriter::MakeSeparationName("Page 1 (Cyan)", "Orange", out, 11));
    EXPECT_EQ(out[0], '#');
}

} // namespace
