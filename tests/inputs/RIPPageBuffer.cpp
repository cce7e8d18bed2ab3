// RIP page buffers read from PGB files on disk: what the reader finds in
// generated files of every form (header windows, trailers, key order, table
// order and width, byte order, old colour keys, empty bands), the message of
// each corrupt variant, the file's open and its lock between instances, and
// silent band read failures while down-sampling.
#include "inputs/rip/RIPPageBuffer.h"

#include "foundation/Paths.h"
#include "inputs/rip/RIPPageBufferWriter.h"
#include "platform/FileLock.h"
#include "platform/RecordingDialogs.h"
#include "raster/ColorEntry.h"

#include "support/FilesTestSupport.h"
#include "support/PGBBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using qvtest::BuildPGBPage;
using qvtest::CScratchFolder;
using qvtest::PGBCorruption;
using qvtest::PGBLayoutKeys;
using qvtest::SPGBKeys;
using qvtest::SPGBPage;
using qvtest::SPGBPageLayout;

namespace {

// The first message shown, without the file name after it.
std::string FirstMessage(CRecordingDialogs const& dialogs)
{
    std::vector<std::string> texts = dialogs.Texts();
    // The name follows a '\r', so "Image doesn't exist!\r  ..." gives "Image doesn't exist!". A
    // text without '\r' comes back whole, since find then returns npos, and no message at all
    // gives "".
    return texts.empty() ? "" : texts[0].substr(0, texts[0].find('\r'));
}

// Every test gets its own fixture object and so its own scratch folder. Within a test, Put reuses
// the name page.PGB, so the bytes of one loop turn must replace those of the turn before.
class RIPPageBufferTest : public testing::Test {
protected:
    // Writes bytes as page.PGB and returns its HFS path.
    std::string Put(std::string const& bytes, std::string const& name = "page.PGB")
    {
        // The folder gives two forms of one path: Posix for the tests' own file calls, HFS for
        // page.Open.
        qvtest::WriteWholeFile(folder.Posix(name), bytes);
        return folder.HFS(name);
    }

    // Every band-table entry of an open page equals the generator's rows.
    static void ExpectBands(CRIPPageBuffer& page, SPGBPage const& expected, int bandsPerSeries)
    {
        // The counts must agree before the loop uses i as a table index. A failing ASSERT leaves
        // only this helper, and the calling test runs on.
        ASSERT_EQ(page.TableEntries(), int(expected.rows.size()));
        for (size_t i = 0; i < expected.rows.size(); ++i) {
            SCOPED_TRACE(i);
            // The table runs through all bands of one series before the next series starts. With 2
            // bands per series, entry 3 is band 3 % 2 = 1 of series 3 / 2 = 1.
            int band = int(i) % bandsPerSeries;
            int series = int(i) / bandsPerSeries;
            ASSERT_TRUE(page.GetBand(band, series));
            // The pointer is taken anew after each GetBand. The length compared comes from the
            // generator's row, so whatever the page's buffer holds beyond it does not count.
            uint8_t const* p = page.BandPointer(0);
            std::vector<uint8_t> got(p, p + expected.rows[i].size());
            EXPECT_EQ(got, expected.rows[i]);
        }
    }

    CScratchFolder folder;
};

// ---- Generated files of every form ---------------------------------------------------------------

struct SReadCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    char const* name;
    SPGBPageLayout layout;
    std::function<void(SPGBKeys&)> keys; // changes to the layout's keys (may be null)
    // Runs once the page is open and before any band is read; null where the common checks are
    // enough.
    std::function<void(CRIPPageBuffer&)> check;
};

// Starts from the generator's defaults, so a case states only what differs from them. The change
// must not be null, because calling an empty std::function throws.
SPGBPageLayout Layout(std::function<void(SPGBPageLayout&)> change)
{
    SPGBPageLayout s;
    change(s);
    return s;
}

class RIPReadCases : public RIPPageBufferTest, public testing::WithParamInterface<SReadCase> { };

TEST_P(RIPReadCases, HeaderValuesAndEveryBandReadBack)
{
    SReadCase const& c = GetParam();
    // Open is not handed the recorder, so it has to exist before Open runs to catch a message.
    CRecordingDialogs dialogs;
    // The keys are derived from the layout first and edited afterwards, so a case can make the
    // header text differ from the layout. Width, height and bands are still checked against the
    // layout, so an edit must leave the effective values of those alone.
    SPGBKeys keys = PGBLayoutKeys(c.layout);
    if (c.keys)
        c.keys(keys);
    SPGBPage file = BuildPGBPage(c.layout, keys);
    std::string path = Put(file.bytes);
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open(nullptr, path.c_str(), kModeView, true, true)) << FirstMessage(dialogs);
    EXPECT_TRUE(dialogs.Texts().empty());
    // The data offset is where the band tables start, not where the first band starts.
    EXPECT_EQ(page.DataOffset(), int(file.tablesAt));
    EXPECT_EQ(page.ImageWidth(false), c.layout.width);
    EXPECT_EQ(page.ImageHeight(false), c.layout.height);
    if (c.check)
        c.check(page);
    // The band count is rounded up: a height of 70 in bands of 32 gives (70 + 31) / 32 = 3, the
    // last band holding 6 lines.
    ExpectBands(page, file, (c.layout.height + c.layout.bandHeight - 1) / c.layout.bandHeight);
}

INSTANTIATE_TEST_SUITE_P(Forms, RIPReadCases,
    testing::Values(
        SReadCase{"TrailerBeyond8192IsFoundInALaterWindow", Layout([](SPGBPageLayout& s) { s.headerBytes = 9000; }),
            nullptr, [](CRIPPageBuffer& p) { EXPECT_GT(p.DataOffset(), 8192); }},
        SReadCase{"ShortTrailerBeyond16384", Layout([](SPGBPageLayout& s) {
                      // 17000 lies past 2 * 8192 = 16384, so the trailer has to be found beyond a
                      // second stretch of that size, here in its short form.
                      s.headerBytes = 17000;
                      s.shortTrailer = true;
                  }),
            nullptr, [](CRIPPageBuffer& p) { EXPECT_GT(p.DataOffset(), 16384); }},
        SReadCase{"HeaderOf30KB", Layout([](SPGBPageLayout& s) { s.headerBytes = 30000; }), nullptr,
            [](CRIPPageBuffer& p) { EXPECT_GE(p.DataOffset(), 30000); }},
        SReadCase{"JobNameUTF8BeforeJobName", SPGBPageLayout{},
            [](SPGBKeys& k) {
                // The order of these calls makes the case: /JobName is taken out and set again
                // only after /JobNameUTF8 stands in front. A search that accepted a mere prefix
                // would then take /JobNameUTF8 for /JobName.
                k.Remove("/JobName");
                k.Prepend("/JobNameUTF8", "(Caf\xc3\xa9 (K))");
                k.Set("/JobName", "(Cafe (K))");
            },
            [](CRIPPageBuffer& p) {
                EXPECT_STREQ(p.JobName(), "Cafe (K)");
                EXPECT_STREQ(p.JobNameUTF8(), "Caf\xc3\xa9 (K)");
            }},
        SReadCase{"KeysInsideAJobNameAreText", SPGBPageLayout{},
            [](SPGBKeys& k) { k.Prepend("/JobName", "(x /ImageWidth 9 /BandHeight 1)"); },
            [](CRIPPageBuffer& p) {
                EXPECT_STREQ(p.JobName(), "x /ImageWidth 9 /BandHeight 1");
                // The job name comes ahead of the real keys, so a search that looked inside its
                // parentheses would meet /BandHeight 1 first. 32 is the layout's own band height.
                EXPECT_EQ(p.BandHeight(), 32);
            }},
        SReadCase{"FFFF10000SizesFirst", SPGBPageLayout{}, nullptr,
            [](CRIPPageBuffer& p) { EXPECT_FALSE(p.WaterMarkRip()); }},
        SReadCase{"FFFFOtherOffsetsFirst", Layout([](SPGBPageLayout& s) { s.offsetsFirst = true; }), nullptr,
            [](CRIPPageBuffer& p) { EXPECT_TRUE(p.WaterMarkRip()); }},
        SReadCase{"CompressedMinusOneIsCompType1", SPGBPageLayout{}, [](SPGBKeys& k) { k.Set("/Compressed", "-1"); },
            [](CRIPPageBuffer& p) { EXPECT_EQ(p.CompType(), 1); }},
        SReadCase{"CompressedSevenIsCompType3", SPGBPageLayout{}, nullptr,
            [](CRIPPageBuffer& p) { EXPECT_EQ(p.CompType(), 3); }},
        SReadCase{"Version10HighByteFirstFourByteOffsets", Layout([](SPGBPageLayout& s) {
                      // Up to version 10 a table entry takes 4 bytes of size and 4 of offset,
                      // later versions 4 and 8. The two bands of the default page need 16 bytes of
                      // tables here and 24 at version 11.
                      s.version = 10;
                      s.highByteFirst = true;
                  }),
            nullptr,
            [](CRIPPageBuffer& p) {
                EXPECT_EQ(p.Version(), 10);
                EXPECT_TRUE(p.HighByteFirst());
            }},
        SReadCase{"Version11EightByteOffsets", Layout([](SPGBPageLayout& s) { s.version = 11; }), nullptr,
            [](CRIPPageBuffer& p) { EXPECT_EQ(p.Version(), 11); }},
        SReadCase{"Version14TakesTheOldColourName", Layout([](SPGBPageLayout& s) { s.version = 14; }),
            [](SPGBKeys& k) { k.Set("/ColorName", "(Cyan)"); },
            [](CRIPPageBuffer& p) {
                EXPECT_STREQ(p.ColorName(0), "Cyan");
                // /ColorName carries no colour values, so the ink has to follow from the name:
                // cyan has no red and full green.
                EXPECT_EQ(p.ColorEntry(0)->InkRGB[0], 0);
                EXPECT_EQ(p.ColorEntry(0)->InkRGB[1], 255);
            }},
        SReadCase{"Version15TakesOnlyColorants", Layout([](SPGBPageLayout& s) { s.version = 15; }),
            [](SPGBKeys& k) { k.Set("/ColorName", "(Cyan)").Set("/ColorBits", "[8 0 0 0]"); },
            [](CRIPPageBuffer& p) {
                // Both old keys are present and disagree with /Colorants. Black and depth 1 show
                // that neither was used at this version.
                EXPECT_STREQ(p.ColorName(0), "Black");
                EXPECT_EQ(p.RasterDepth(), 1);
            }},
        SReadCase{"TwoColorantsForThreeChannels", Layout([](SPGBPageLayout& s) {
                      s.channels = 3;
                      s.style = 4;
                  }),
            [](SPGBKeys& k) {
                // Channel 1 is listed before channel 0, so the checks below fail if colorants are
                // placed by their position in the list instead of by their number.
                k.Set("/Colorants",
                    "[ " + qvtest::PGBChannel(1, "Gold", "1 0.5 0", "7.5") + " "
                        + qvtest::PGBChannel(0, "Cyan", "0 1 1") + " ]");
            },
            [](CRIPPageBuffer& p) {
                EXPECT_STREQ(p.ColorName(0), "Cyan");
                EXPECT_STREQ(p.ColorName(1), "Gold");
                EXPECT_EQ(p.AreaCoverage(1), 7.5);
                // No colorant describes channel 2, so its entry must still have the name that a
                // newly made entry starts with.
                CRIPColorEntry fresh;
                EXPECT_STREQ(p.ColorName(2), fresh.ColorName());
            }},
        SReadCase{"PackingUnit64HostOrder", Layout([](SPGBPageLayout& s) {
                      // 100 pixels at depth 1 are padded to 128 bits, so a row is 16 bytes: two
                      // units of 64, the second only partly filled.
                      s.width = 100;
                      s.packingUnit = 64;
                  }),
            nullptr, nullptr},
        SReadCase{"PackingUnit64OtherOrder", Layout([](SPGBPageLayout& s) {
                      s.width = 100;
                      s.packingUnit = 64;
                      s.highByteFirst = true;
                  }),
            nullptr, nullptr},
        SReadCase{"RawBandsEightBit", Layout([](SPGBPageLayout& s) {
                      // At depth 8 a pixel is a byte, so 30 pixels in units of 4 give rows of 32
                      // bytes. 70 lines make two bands of 32 and one of 6.
                      s.depth = 8;
                      s.packingUnit = 4;
                      s.width = 30;
                      s.height = 70;
                      s.compress = false;
                  }),
            nullptr, [](CRIPPageBuffer& p) { EXPECT_EQ(p.RasterDepth(), 8); }}),
    [](testing::TestParamInfo<SReadCase> const& info) { return info.param.name; });

TEST_F(RIPPageBufferTest, ABandOfStoredSizeOneIsBlankWhereverItsOffsetPoints)
{
    SPGBPageLayout layout;
    layout.height = 96; // three bands
    SPGBPage file = BuildPGBPage(layout);
    // Entry 1 becomes "never written" with an offset far past the end.
    size_t sizes = file.tablesAt, offsets = file.tablesAt + 3 * 4;
    std::string one, far;
    // The false stands for low byte first and must match the layout's byte order, or the reader
    // would see another number.
    qvtest::PutPGBWord(one, 1, false);
    // The cast matters, since shifting a plain int by 40 bits is undefined. The value also needs
    // the eight-byte offsets of the later versions.
    qvtest::PutPGBOffset(far, uint64_t(1) << 40, false);
    // Sizes come first here, 4 bytes each, then offsets of 8. With the tables at T, the size of
    // entry 1 is at T + 4 and its offset at T + 12 + 8 = T + 20. Each replacement is as long as
    // what it replaces, so nothing after it moves.
    file.bytes.replace(sizes + 4, 4, one);
    file.bytes.replace(offsets + 8, 8, far);
    // A blank band reads as zeros over its full row length.
    file.rows[1].assign(file.rows[1].size(), 0);
    CRecordingDialogs dialogs;
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open(nullptr, Put(file.bytes).c_str(), kModeView, true, true)) << FirstMessage(dialogs);
    ExpectBands(page, file, 3);
    EXPECT_TRUE(dialogs.Texts().empty());
}

// ---- Corrupt files ---------------------------------------------------------------------------------

TEST_F(RIPPageBufferTest, EveryCorruptVariantGivesItsMessage)
{
    for (PGBCorruption c : {PGBCorruption::TruncatedTable, PGBCorruption::OffsetPastEnd, PGBCorruption::BandHeightZero,
             PGBCorruption::HugeHeight, PGBCorruption::HugeChannels, PGBCorruption::HugeWidth}) {
        // The two versions differ in the width of the table offsets, so each corruption is met
        // with both four-byte and eight-byte entries.
        for (int version : {10, 15}) {
            SCOPED_TRACE(qvtest::PGBCorruptionMessage(c));
            SCOPED_TRACE(version);
            SPGBPageLayout layout;
            layout.version = version;
            CRecordingDialogs dialogs;
            CRIPPageBuffer page;
            EXPECT_FALSE(page.Open(nullptr, Put(qvtest::CorruptPGBPage(layout, c)).c_str(), kModeView, true, true));
            EXPECT_EQ(FirstMessage(dialogs), qvtest::PGBCorruptionMessage(c));
            // The recorder is new in each turn, so this counts one file's messages: the failure
            // must be reported once, not again further up the call.
            EXPECT_EQ(dialogs.Texts().size(), 1u);
        }
    }
}

TEST_F(RIPPageBufferTest, HeaderSearchFailures)
{
    SPGBKeys keys = PGBLayoutKeys(SPGBPageLayout{});
    struct SCase {
        char const* name;
        std::string bytes;
        char const* message;
    } const cases[] = {
        // No trailer in the first 32768 bytes: the search gives up there.
        {"no trailer", keys.Text() + std::string(40000, ' ') + qvtest::PGBEndMarker(), "Corrupt Image (header)."},
        // The file ends inside the trailer: a read that brings nothing new.
        {"short file", keys.Text() + qvtest::PGBEndMarker().substr(0, 40), "File read error (header loop)."},
        {"empty file", "", "File read error (header)."},
        {"not a page", std::string(100, 'x'), "Unknown image type (header)."},
    };
    // The first two cases begin with valid keys, so the file passes as a page and fails only in
    // the search for the trailer. The last two fail before that search, and an empty file counts
    // as a read error, not as an unknown type.
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingDialogs dialogs;
        CRIPPageBuffer page;
        EXPECT_FALSE(page.Open(nullptr, Put(c.bytes).c_str(), kModeView, true, false));
        EXPECT_EQ(FirstMessage(dialogs), c.message);
    }
}

TEST_F(RIPPageBufferTest, AMissingFileSaysSoWithItsName)
{
    CRecordingDialogs dialogs;
    CRIPPageBuffer page;
    EXPECT_FALSE(page.Open(nullptr, folder.HFS("none.PGB").c_str(), kModeView, true, false));
    // The whole list is compared instead of FirstMessage, which would cut off the file name. This
    // also shows that there is exactly one message.
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Image doesn't exist!\r  " + PathShown(folder.HFS("none.PGB"))});
}

TEST_F(RIPPageBufferTest, BandReadFailuresAreSilentOnlyWhileDownSampling)
{
    SPGBPageLayout layout;
    // Stored raw, band 1 takes 8 bytes * 32 lines = 256 bytes, so the 3 bytes left after the cut
    // cannot be enough.
    layout.compress = false;
    SPGBPage file = BuildPGBPage(layout);
    for (int mode : {kModeView, kModeDownSample}) {
        SCOPED_TRACE(mode);
        // Written again in each turn, because the turn before left the file cut short.
        std::string path = Put(file.bytes);
        CRecordingDialogs dialogs;
        CRIPPageBuffer page;
        // The file must still be whole here: Open reads the table, and the cut below takes its
        // place from the open page's band offset.
        ASSERT_TRUE(page.Open(nullptr, path.c_str(), mode, true, true));
        // Another program cuts the file after the first band.
        ASSERT_EQ(truncate(folder.Posix("page.PGB").c_str(), off_t(page.BandOffset(1)) + 3), 0);
        // Band 0 lies wholly before the cut and still reads. Band 1 returns false in both modes;
        // the mode decides only whether a message is shown.
        EXPECT_TRUE(page.GetBand(0, 0));
        EXPECT_FALSE(page.GetBand(1, 0));
        if (mode == kModeView)
            EXPECT_EQ(FirstMessage(dialogs), "File read error.");
        else
            EXPECT_TRUE(dialogs.Texts().empty());
    }
}

// ---- The file's lock between instances ----------------------------------------------------------

// Whether another instance could lock the whole file exclusively now, as
// one that wants to delete it probes.
bool WholeFileLockable(std::string const& posix)
{
    // The probe runs in the same process as the pages it tests, so a refusal depends on locks that
    // belong to the open file. Classic POSIX record locks of one process never conflict with each
    // other.
    CFileLock probe;
    return probe.Lock(posix, kFileLockExclusive, 0, false);
}

TEST_F(RIPPageBufferTest, AnOpenPageHoldsTheReadersLockUntilClosed)
{
    std::string path = Put(BuildPGBPage(SPGBPageLayout{}).bytes);
    std::string posix = folder.Posix("page.PGB");
    {
        CRIPPageBuffer page;
        ASSERT_TRUE(page.Open(nullptr, path.c_str(), kModeView, true, true));
        EXPECT_TRUE(page.ReaderLockHeld());
        EXPECT_FALSE(WholeFileLockable(posix)); // a deleter's probe is refused
        // Another reader and an edit of the header both go ahead.
        CRIPPageBuffer second;
        // Readers share the lock: the second page gets its own while the first still holds one.
        ASSERT_TRUE(second.Open(nullptr, path.c_str(), kModeView, true, false));
        EXPECT_TRUE(second.ReaderLockHeld());
        int fd = open(posix.c_str(), O_RDWR | O_CLOEXEC);
        // One byte at kPGBEditLockAt can be locked exclusively while two pages are open, so the
        // readers' lock must leave that byte free.
        EXPECT_TRUE(LockOpenFileRange(fd, kFileLockExclusive, kPGBEditLockAt, 1, 0, nullptr));
        close(fd);
        // Only the first page is closed here, so the whole file stays locked by the second. That
        // is why the final probe waits until the block has ended and both pages are gone.
        page.CloseFile();
        EXPECT_FALSE(page.ReaderLockHeld());
    }
    EXPECT_TRUE(WholeFileLockable(posix));
}

TEST_F(RIPPageBufferTest, ALockHeldElsewhereDoesNotStopThePageOpening)
{
    SPGBPage file = BuildPGBPage(SPGBPageLayout{});
    std::string path = Put(file.bytes);
    CFileLock other;
    // Held until the test ends, so the page is opened and read entirely under another holder's
    // exclusive lock.
    ASSERT_TRUE(other.Lock(folder.Posix("page.PGB"), kFileLockExclusive, 0, false));
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open(nullptr, path.c_str(), kModeView, true, true));
    // A refused lock is not an error of Open; ReaderLockHeld is how a caller can tell that the
    // page has none.
    EXPECT_FALSE(page.ReaderLockHeld());
    ExpectBands(page, file, 2);
}

TEST_F(RIPPageBufferTest, MakesPageBuffersAndWritersOfItsOwnKind)
{
    CRIPPageBuffer page;
    // Both factory methods return a raw pointer that the caller owns.
    std::unique_ptr<CPageBuffer> fresh(page.NewPageBuffer());
    std::unique_ptr<CPageBufferWriter> writer(page.NewPageBufferWriter());
    EXPECT_NE(dynamic_cast<CRIPPageBuffer*>(fresh.get()), nullptr);
    ASSERT_NE(dynamic_cast<CRIPPageBufferWriter*>(writer.get()), nullptr);
    EXPECT_FALSE(fresh->Opened());
    // -1 means not set, and the writer then takes the value from the source page. 0 would count as
    // a given value, so a new writer must not start with it.
    for (int v : {writer->ImageWidth, writer->ImageHeight, writer->BytesInBand, writer->BandHeight, writer->BandCount,
             writer->BytesInLine})
        EXPECT_EQ(v, -1);
}

} // namespace
