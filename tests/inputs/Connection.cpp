// A connection: its stored record byte by byte for every kind, the range
// check that guards loading, the interactive check with its texts, the
// folder check, and the name taken from the input folder's volume.
#include "inputs/Connection.h"

#include "inputs/rip/RIPConnection.h"
#include "platform/RecordingDialogs.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

// ---- Stored layout ------------------------------------------------------------------

// The expected record, built from the field table: every value at its offset.
class CExpectedRecord {
public:
    // The zero fill is part of the expectation: a byte that no later call sets must be zero in the
    // real record too, so padding and the unused tails of text fields are checked along with the
    // values.
    explicit CExpectedRecord(size_t size) : bytes(size, 0) {}
    void U32(size_t at, uint32_t v)
    {
        // The lowest byte goes first, whatever the machine's own byte order: 0x0A0B0C0D at offset
        // 4 gives 0D 0C 0B 0A in bytes 4 to 7.
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void U64(size_t at, uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Double(size_t at, double v)
    {
        // The value's bit pattern is stored, not a rounded or printed form, so a loaded double can
        // be compared for exact equality.
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        U64(at, bits);
    }
    // No terminator is copied; the zero already in the next byte serves as one. The offset and
    // length are not checked here, so the text has to lie inside the record.
    void Text(size_t at, std::string const& text) { std::memcpy(&bytes[at], text.data(), text.size()); }
    std::vector<uint8_t> bytes;
};

// The characters step by one and start again after 26, so a text stored one byte off no longer
// matches. Letters(31, 'a') is a to z followed by a to e. A later start runs past 'z' ('b' reaches
// '{'), but none of the starts used here produces a zero or a ':', which would end the text or
// split a path.
std::string Letters(size_t n, char first)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(first + i % 26);
    return s;
}

// Every field of the common part with a value of its own (the flags are
// checked one at a time below).
void FillCommon(CConnection& c)
{
    // The four bytes of each number differ from one another and from those of its neighbours, so
    // swapped bytes or swapped fields both show up in the byte comparison.
    c.SetCurrentJob(0x0A0B0C0D);
    c.SetJobNameEncoding(0x1A1B1C1D);
    c.SetID(0x2A2B2C2D);
    c.SetName(Letters(31, 'a').c_str());
    c.SetBack(Letters(31, 'A').c_str());
    // 5 + 249 + 1 = 255 bytes, the longest path that still leaves room for the terminator in a
    // 256-byte field. The names above do the same with 31 bytes in 32.
    c.SetImagePath(("Disk:" + Letters(249, 'b') + ":").c_str());
    c.SetBackupPath(("Save:" + Letters(249, 'c') + ":").c_str());
    // ExpectCommon writes nothing at the flag bytes, so all the flags have to be off here for the
    // records to match.
    c.SetScanDirectories(false);
    // The four unit settings differ from each other, yet each is one the range check accepts; the
    // round trip ends by asking ValidData, which would fail on an arbitrary number.
    c.SetPageUnits(4);
    c.SetDotsUnits(3);
    c.SetLineUnits(1);
    c.SetClDnUnits(6);
}

void ExpectCommon(CExpectedRecord& e, CConnection const& c)
{
    // The code comes from the connection itself, so this line proves where it is stored, not what
    // it is. The test kind's value is pinned in the defaults test at the end.
    e.U32(0, c.KindCode());
    e.U32(4, 0x0A0B0C0D);
    e.U32(8, 0x1A1B1C1D);
    e.U32(12, 0x2A2B2C2D);
    e.Text(16, Letters(31, 'a'));
    e.Text(48, Letters(31, 'A'));
    e.Text(80, "Disk:" + Letters(249, 'b') + ":");
    // The two paths fill 80 to 335 and 336 to 591. The six flags follow at 592 to 597, then two
    // zero bytes, which bring the units to 600.
    e.Text(336, "Save:" + Letters(249, 'c') + ":");
    e.U32(600, 4);
    e.U32(604, 3);
    e.U32(608, 1);
    e.U32(612, 6);
}

// Compares through the getters, which finds a field that is written to the right place but loaded
// into the wrong one; the byte comparison alone can't see that.
void ExpectCommonEqual(CConnection const& a, CConnection const& b)
{
    EXPECT_EQ(a.KindCode(), b.KindCode());
    EXPECT_EQ(a.CurrentJob(), b.CurrentJob());
    EXPECT_EQ(a.JobNameEncoding(), b.JobNameEncoding());
    EXPECT_EQ(a.ID(), b.ID());
    EXPECT_STREQ(a.Name(), b.Name());
    EXPECT_STREQ(a.Back(), b.Back());
    EXPECT_STREQ(a.ImagePath(), b.ImagePath());
    EXPECT_STREQ(a.BackupPath(), b.BackupPath());
    EXPECT_EQ(a.ScanDirectories(), b.ScanDirectories());
    EXPECT_EQ(a.MoveFilesOutput(), b.MoveFilesOutput());
    EXPECT_EQ(a.DeleteDirectoriesOutput(), b.DeleteDirectoriesOutput());
    EXPECT_EQ(a.IsValid(), b.IsValid());
    EXPECT_EQ(a.Backup(), b.Backup());
    EXPECT_EQ(a.Selected(), b.Selected());
    EXPECT_EQ(a.PageUnits(), b.PageUnits());
    EXPECT_EQ(a.DotsUnits(), b.DotsUnits());
    EXPECT_EQ(a.LineUnits(), b.LineUnits());
    EXPECT_EQ(a.ClDnUnits(), b.ClDnUnits());
}

// The folder inputs' part (616 to 880), every field distinct.
void FillFolderInput(CSTDConnection& c)
{
    c.SetOutput(true);
    // 4 + 250 + 1 = 255 bytes, again the longest text the field can hold with its terminator.
    c.SetOutputPath(("Out:" + Letters(250, 'd') + ":").c_str());
    c.SetStableTime(0x4A4B4C4D);
}

void ExpectFolderInput(CExpectedRecord& e)
{
    // The flag takes a single byte, so the path starts at the odd offset 617 and its 256 bytes end
    // at 872. Bytes 873 to 875 stay zero and the stable time begins at 876.
    e.bytes[616] = 1;
    e.Text(617, "Out:" + Letters(250, 'd') + ":");
    e.U32(876, 0x4A4B4C4D);
}

void ExpectFolderInputEqual(CSTDConnection const& a, CSTDConnection const& b)
{
    EXPECT_EQ(a.Output(), b.Output());
    EXPECT_STREQ(a.OutputPath(), b.OutputPath());
    EXPECT_EQ(a.StableTime(), b.StableTime());
}

// One row per input kind as it lands: a connection with every field set, its
// expected record, and the check that a loaded copy has the same kind fields.
struct SKindLayout {
    char const* kind;
    // The length of what Record() returns. ConnectionSize() is expected to be 4 more than this.
    int recordSize;
    // The functions below cast to the concrete type without a check, so in each row they must name
    // the same class that this one creates.
    std::function<std::unique_ptr<CConnection>()> make;
    std::function<void(CConnection&)> fillKind;
    std::function<void(CExpectedRecord&)> expectKind;
    std::function<void(CConnection const&, CConnection const&)> kindEqual;
};

std::vector<SKindLayout> KindLayouts()
{
    return {
        {"test kind", 904, [] { return std::make_unique<CTestConnection>(); },
         [](CConnection& c) {
             auto& t = static_cast<CTestConnection&>(c);
             FillFolderInput(t);
             // Seven characters and a terminator fill the 8-byte field exactly.
             t.SetExtension("WXYZabc");
             t.SetMarker(0x3A3B3C3D);
             t.SetStrict(true);
             t.SetScale(-1234.5678);
         },
         [](CExpectedRecord& e) {
             ExpectFolderInput(e);
             e.Text(880, "WXYZabc");
             e.U32(888, 0x3A3B3C3D);
             // Bytes 893 to 895 after this flag stay zero, which puts the double at 896 and the
             // end of the record at 904.
             e.bytes[892] = 1;
             e.Double(896, -1234.5678);
         },
         [](CConnection const& a, CConnection const& b) {
             auto const& x = static_cast<CTestConnection const&>(a);
             auto const& y = static_cast<CTestConnection const&>(b);
             ExpectFolderInputEqual(x, y);
             EXPECT_EQ(x.Extension(), y.Extension());
             EXPECT_EQ(x.Marker(), y.Marker());
             EXPECT_EQ(x.Strict(), y.Strict());
             EXPECT_EQ(x.Scale(), y.Scale());
         }},
        {"RIP", 656, [] { return std::make_unique<CRIPConnection>(); },
         [](CConnection& c) {
             auto& r = static_cast<CRIPConnection&>(c);
             r.SetRIPPort(0x3A3B3C3D);
             r.SetMachineName(Letters(31, 'm').c_str());
             r.SetAutoConfig(true);
         },
         [](CExpectedRecord& e) {
             // This kind has no folder part: its own fields begin at 616, straight after the
             // common ones. The name takes 620 to 651, the flag 652, and the padding brings the
             // length to 656.
             e.U32(616, 0x3A3B3C3D);
             e.Text(620, Letters(31, 'm'));
             e.bytes[652] = 1; // then 3 bytes of padding, zero
         },
         [](CConnection const& a, CConnection const& b) {
             auto const& x = static_cast<CRIPConnection const&>(a);
             auto const& y = static_cast<CRIPConnection const&>(b);
             EXPECT_EQ(x.RIPPort(), y.RIPPort());
             EXPECT_STREQ(x.MachineName(), y.MachineName());
             EXPECT_EQ(x.AutoConfig(), y.AutoConfig());
         }},
    };
}

TEST(ConnectionRecord, EveryFieldOfEveryKindLiesAtItsOffsetAndReadsBackEqual)
{
    // Each kind goes through the same two halves: the record is compared with one built by hand,
    // then loaded into a new object and compared field by field. A mistake made alike in saving
    // and loading would pass the second half, but not the first.
    for (SKindLayout const& kind : KindLayouts()) {
        SCOPED_TRACE(kind.kind);
        std::unique_ptr<CConnection> c = kind.make();
        EXPECT_EQ(c->ConnectionSize(), kind.recordSize + 4);
        FillCommon(*c);
        kind.fillKind(*c);
        CExpectedRecord expected(static_cast<size_t>(kind.recordSize));
        ExpectCommon(expected, *c);
        kind.expectKind(expected);
        std::vector<uint8_t> rec = c->Record();
        // This has to stop the test on a mismatch, because the loop below indexes both arrays by
        // the length of the first.
        ASSERT_EQ(rec.size(), expected.bytes.size());
        for (size_t i = 0; i < rec.size(); ++i)
            EXPECT_EQ(rec[i], expected.bytes[i]) << "byte " << i;

        // A new object, so the values compared below can only have come from the record or from
        // the defaults, and the filled values differ from those.
        std::unique_ptr<CConnection> loaded = kind.make();
        ASSERT_TRUE(loaded->SetFromRecord(rec.data(), static_cast<int>(rec.size())));
        ExpectCommonEqual(*loaded, *c);
        kind.kindEqual(*loaded, *c);
        // The texts are at their greatest length here, so this also shows that the range check
        // accepts fields that are completely full.
        EXPECT_TRUE(loaded->ValidData());
    }
}

TEST(ConnectionRecord, EachFlagHasItsOwnByte)
{
    struct SFlag {
        char const* name;
        std::function<void(CConnection&)> set;
        std::function<bool(CConnection const&)> get;
    };
    // The order of the rows matters: row f is expected at byte 592 + f. Valid, for example, is row
    // 3 and so byte 595. A new flag needs its row at the matching place and the loop limits below
    // raised.
    SFlag flags[] = {
        {"ScanDirectories", [](CConnection& c) { c.SetScanDirectories(true); },
         [](CConnection const& c) { return c.ScanDirectories(); }},
        {"MoveFilesOutput", [](CConnection& c) { c.SetMoveFilesOutput(true); },
         [](CConnection const& c) { return c.MoveFilesOutput(); }},
        {"DeleteDirectoriesOutput", [](CConnection& c) { c.SetDeleteDirectoriesOutput(true); },
         [](CConnection const& c) { return c.DeleteDirectoriesOutput(); }},
        {"Valid", [](CConnection& c) { c.SetValid(true); }, [](CConnection const& c) { return c.IsValid(); }},
        {"Backup", [](CConnection& c) { c.SetBackup(true); }, [](CConnection const& c) { return c.Backup(); }},
        {"Selected", [](CConnection& c) { c.Select(true); }, [](CConnection const& c) { return c.Selected(); }},
    };
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(flags[f].name);
        CTestConnection c;
        // Cleared first so that the flag set on the next line is the only one on, whatever the
        // default is.
        c.SetScanDirectories(false);
        flags[f].set(c);
        std::vector<uint8_t> rec = c.Record();
        // Runs two bytes past the last flag, so that 598 and 599 are held to zero in every round.
        for (int b = 592; b < 600; ++b)
            EXPECT_EQ(rec[static_cast<size_t>(b)], b == 592 + f ? 1 : 0) << "byte " << b;
        CTestConnection loaded;
        ASSERT_TRUE(loaded.SetFromRecord(rec.data(), static_cast<int>(rec.size())));
        // Each getter is asked, not just the one under test: two flags loaded from the same byte
        // would both answer true.
        for (int g = 0; g < 6; ++g)
            EXPECT_EQ(flags[g].get(loaded), g == f) << flags[g].name;
    }
}

TEST(ConnectionRecord, ARecordOfAnotherLengthIsRefusedUntouched)
{
    CTestConnection c;
    c.SetName("Kept");
    std::vector<uint8_t> rec = c.Record();
    CTestConnection other;
    // The name lies at offset 16, well inside both lengths tried below, so a load that copied
    // first and refused afterwards would leave "Other" in c.
    other.SetName("Other");
    std::vector<uint8_t> otherRec = other.Record();
    EXPECT_FALSE(c.SetFromRecord(otherRec.data(), 639));
    EXPECT_FALSE(c.SetFromRecord(otherRec.data(), 641));
    EXPECT_STREQ(c.Name(), "Kept");
}

// ---- Range check ------------------------------------------------------------------------

TEST(ConnectionValidData, OnlyValuesThatFitTheirFieldsAndUnitsInRangePass)
{
    // Each row makes one change to a default connection, so a wrong result points to that field
    // alone.
    struct SCase {
        char const* what;
        std::function<void(CTestConnection&)> change;
        bool valid;
    };
    // The setters keep a text that is too long and leave it to ValidData to refuse it, so the
    // limits are the field widths less one: 31 and 255. The units are not simple upper bounds
    // either: dot units 3 passes while 2 fails, and of the colour settings tried only 5 and 6
    // pass.
    SCase cases[] = {
        {"defaults", [](CTestConnection&) {}, true},
        {"31-byte name", [](CTestConnection& c) { c.SetName(Letters(31, 'a').c_str()); }, true},
        {"32-byte name", [](CTestConnection& c) { c.SetName(Letters(32, 'a').c_str()); }, false},
        {"32-byte back", [](CTestConnection& c) { c.SetBack(Letters(32, 'a').c_str()); }, false},
        {"255-byte folder", [](CTestConnection& c) { c.SetImagePath(Letters(255, 'a').c_str()); }, true},
        {"256-byte folder", [](CTestConnection& c) { c.SetImagePath(Letters(256, 'a').c_str()); }, false},
        {"256-byte backup folder", [](CTestConnection& c) { c.SetBackupPath(Letters(256, 'a').c_str()); }, false},
        {"page units 2 (pixels)", [](CTestConnection& c) { c.SetPageUnits(2); }, true},
        {"page units 4 (points)", [](CTestConnection& c) { c.SetPageUnits(4); }, true},
        {"page units 5", [](CTestConnection& c) { c.SetPageUnits(5); }, false},
        {"page units -1", [](CTestConnection& c) { c.SetPageUnits(-1); }, false},
        {"dot units 3", [](CTestConnection& c) { c.SetDotsUnits(3); }, true},
        {"dot units 2", [](CTestConnection& c) { c.SetDotsUnits(2); }, false},
        {"line units 1", [](CTestConnection& c) { c.SetLineUnits(1); }, true},
        {"line units 4", [](CTestConnection& c) { c.SetLineUnits(4); }, false},
        {"colour setting 5", [](CTestConnection& c) { c.SetClDnUnits(5); }, true},
        {"colour setting 6", [](CTestConnection& c) { c.SetClDnUnits(6); }, true},
        {"colour setting 4", [](CTestConnection& c) { c.SetClDnUnits(4); }, false},
        {"colour setting 7", [](CTestConnection& c) { c.SetClDnUnits(7); }, false},
    };
    for (SCase const& c : cases) {
        CTestConnection connection;
        c.change(connection);
        EXPECT_EQ(connection.ValidData(), c.valid) << c.what;
    }
}

// A stored text field without its terminator is read as its whole width (never
// past it) and the record is refused.
TEST(ConnectionValidData, ATextFieldWithoutItsTerminatorFailsWithoutReadingPastIt)
{
    struct SField {
        char const* name;
        int offset;
        int width;
        std::function<std::string(CTestConnection const&)> get;
    };
    // The offsets and widths repeat those of the layout tests above, and have to change with them
    // if the record does.
    SField fields[] = {
        {"Name", 16, 32, [](CTestConnection const& c) { return std::string(c.Name()); }},
        {"Back", 48, 32, [](CTestConnection const& c) { return std::string(c.Back()); }},
        {"ImagePath", 80, 256, [](CTestConnection const& c) { return std::string(c.ImagePath()); }},
        {"BackupPath", 336, 256, [](CTestConnection const& c) { return std::string(c.BackupPath()); }},
        {"OutputPath", 617, 256, [](CTestConnection const& c) { return std::string(c.OutputPath()); }},
        {"Extension", 880, 8, [](CTestConnection const& c) { return c.Extension(); }},
    };
    for (SField const& f : fields) {
        SCOPED_TRACE(f.name);
        CTestConnection good;
        std::vector<uint8_t> rec = good.Record();
        // Overwrites the terminator's place too. For Name that is bytes 16 to 47, and byte 48 is
        // the 'B' of the default "Back", so a read that ran on would return 32 Qs followed by
        // "Back".
        std::memset(&rec[static_cast<size_t>(f.offset)], 'Q', static_cast<size_t>(f.width));
        CTestConnection loaded;
        // Loading succeeds because only the length decides here; the refusal comes from ValidData,
        // so whoever loads a record has to call both.
        ASSERT_TRUE(loaded.SetFromRecord(rec.data(), static_cast<int>(rec.size())));
        EXPECT_EQ(f.get(loaded), std::string(static_cast<size_t>(f.width), 'Q'));
        EXPECT_FALSE(loaded.ValidData());
    }
}

TEST(ConnectionValidData, AnotherKindsCodeIsRefused)
{
    // The code 0x51540002 is stored low byte first, so changing byte 0 from 02 to 01 turns it into
    // 0x51540001 and leaves the rest of the record as it was.
    CTestConnection c;
    std::vector<uint8_t> rec = c.Record();
    rec[0] = 0x01; // version 1 of the same letters
    CTestConnection loaded;
    // The load takes over the foreign code instead of keeping the object's own, which is what lets
    // ValidData notice it.
    ASSERT_TRUE(loaded.SetFromRecord(rec.data(), static_cast<int>(rec.size())));
    EXPECT_FALSE(loaded.ValidData());
}

// ---- Interactive check --------------------------------------------------------------------

class ConnectionChecks : public testing::Test {
protected:
    // Also called by hand between the cases of a test; creating a folder that already exists does
    // no harm, and the input gets its good name and folder back.
    void SetUp() override
    {
        fs::create_directories(folder.Posix("Input"));
        fs::create_directories(folder.Posix("Backup"));
        fs::create_directories(folder.Posix("Locked"));
        input.SetName("Proofs");
        input.SetImagePath(folder.HFS("Input:").c_str());
    }

    // The check with the kind texts; the texts shown, in order. Whatever the
    // user the tests run as, nothing may be made in "Locked".
    std::vector<std::string> Check(bool* result)
    {
        // "Locked" is an ordinary folder; the denial comes from this injected error, limited to
        // paths under it so that the other folders work normally. It ends with the function, so
        // later file calls in the test are unaffected.
        CFileFaults locked;
        locked.OnlyUnder(folder.Posix("Locked"));
        locked.CrashAt(1, EACCES);
        CRecordingDialogs dialogs;
        *result = input.ValidateData("Please choose an Input Folder.", "The Input Folder does not exist.",
                                     "Invalid Input Folder:");
        return dialogs.Texts();
    }

    CScratchFolder folder;
    CTestConnection input;
};

TEST_F(ConnectionChecks, TheFirstProblemIsShownWithItsTextAndNothingIsMarkedValid)
{
    struct SCase {
        char const* what;
        std::function<void(CTestConnection&, CScratchFolder&)> change;
        std::string text;
    };
    // Apart from its one change, each row keeps the good name and folder from SetUp, so the
    // expected text can't be the answer to something else. Missing folders are reported by their
    // POSIX path with a closing slash, on a second line after "\r".
    SCase cases[] = {
        {"no name", [](CTestConnection& c, CScratchFolder&) { c.SetName(""); }, "Please enter an Input Name."},
        {"no folder", [](CTestConnection& c, CScratchFolder&) { c.SetImagePath(""); },
         "Please choose an Input Folder."},
        {"a missing folder",
         [](CTestConnection& c, CScratchFolder& f) { c.SetImagePath(f.HFS("Gone:").c_str()); },
         "The Input Folder does not exist.\r  " + folder.Posix("Gone") + "/"},
        {"a read-only folder",
         [](CTestConnection& c, CScratchFolder& f) { c.SetImagePath(f.HFS("Locked:").c_str()); },
         "Invalid Input Folder:\r  Access to this directory is denied."},
        {"a missing backup folder",
         [](CTestConnection& c, CScratchFolder& f) {
             c.SetBackup(true);
             c.SetBackupPath(f.HFS("Nowhere:").c_str());
         },
         "The Backup Folder does not exist.\r  " + folder.Posix("Nowhere") + "/"},
        {"a read-only backup folder",
         [](CTestConnection& c, CScratchFolder& f) {
             c.SetBackup(true);
             c.SetBackupPath(f.HFS("Locked:").c_str());
         },
         "Invalid Backup Folder:\r  Access to this directory is denied."},
        {"the backup folder is the input folder",
         [](CTestConnection& c, CScratchFolder&) {
             // Both paths exist and can be used here; only their being equal is at fault, and the
             // message is headed with the input folder's text, not the backup's.
             c.SetBackup(true);
             c.SetBackupPath(c.ImagePath());
         },
         "Invalid Input Folder:\r  Can't be the same as the Backup Folder."},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object first, since SetUp resets only the name and the input folder: a backup
        // setting from the row before would otherwise carry over.
        input = CTestConnection();
        SetUp();
        c.change(input, folder);
        // Starts as the opposite of what is expected, so the check has to write the result itself.
        bool result = true;
        // The whole list is compared, so a second message after the first would fail the case as
        // well.
        EXPECT_EQ(Check(&result), std::vector<std::string>{c.text});
        EXPECT_FALSE(result);
        EXPECT_FALSE(input.IsValid());
    }
}

TEST_F(ConnectionChecks, AGoodInputIsMarkedValidSilently)
{
    input.SetBackup(true);
    input.SetBackupPath(folder.HFS("Backup:").c_str());
    // Starts false for the same reason as above: the true has to come from the check.
    bool result = false;
    EXPECT_TRUE(Check(&result).empty());
    EXPECT_TRUE(result);
    EXPECT_TRUE(input.IsValid());
}

TEST_F(ConnectionChecks, FolderChecksBeforeAScanAndAtLoad)
{
    EXPECT_TRUE(input.VerifyData());
    input.SetBackup(true);
    input.SetBackupPath(folder.HFS("Missing:").c_str());
    EXPECT_FALSE(input.VerifyData()) << "backup on and its folder missing";
    // The missing backup path stays set; only the switch changes, which shows that the path is
    // ignored while backup is off. It also leaves the input folder as the sole thing that can fail
    // below.
    input.SetBackup(false);
    EXPECT_TRUE(input.VerifyData()) << "a missing backup folder counts only with backup on";

    CRecordingDialogs dialogs;
    EXPECT_TRUE(input.ValidateScan("The Input Folder is offline."));
    input.SetImagePath(folder.HFS("Gone:").c_str());
    EXPECT_FALSE(input.VerifyData());
    EXPECT_FALSE(input.ValidateScan("The Input Folder is offline."));
    // Exactly one text for the three calls made since the recorder was created: the passing scan
    // check and VerifyData stay silent, and only the failing scan check speaks.
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"The Input Folder is offline."});
}

// ---- Name from the volume -------------------------------------------------------------------

TEST(ConnectionUpdate, AnEmptyNameTakesTheFolderNameWhenItFits)
{
    CScratchFolder folder;
    // Thirty is the longest folder name that is taken over, one less than the 31 bytes the name
    // field accepts when set directly. A longer one is not shortened; the name stays empty.
    std::string thirty(30, 'n'), thirtyOne(31, 'n');
    fs::create_directories(folder.Posix("Plates"));
    fs::create_directories(folder.Posix(thirty));
    fs::create_directories(folder.Posix(thirtyOne));
    struct SCase {
        std::string folder;
        std::string name;
    } cases[] = {{"Plates", "Plates"}, {thirty, thirty}, {thirtyOne, ""}};
    for (SCase const& c : cases) {
        CTestConnection input;
        input.SetImagePath(folder.HFS(c.folder + ":").c_str());
        bool changed = false;
        input.Update(&changed);
        // Holds for the 31-character folder too: Update reports a change even though the name is
        // still empty, so the flag can't be read as "a name was found".
        EXPECT_TRUE(changed) << c.folder;
        EXPECT_EQ(std::string(input.Name()), c.name);
    }
}

TEST(ConnectionUpdate, ANameAlreadySetIsNeverReplaced)
{
    CTestConnection input;
    input.SetName("Mine");
    // The volume doesn't exist, so neither half of this test depends on the disks of the machine
    // it runs on.
    input.SetImagePath("NoSuchVolume:Folder:");
    bool changed = false;
    input.Update(&changed);
    EXPECT_FALSE(changed);
    EXPECT_STREQ(input.Name(), "Mine");

    CTestConnection unnamed;
    unnamed.SetImagePath("NoSuchVolume:Folder:");
    // The flag is still false from the first half, so what is shown here is that Update doesn't
    // raise it when the volume can't be found.
    unnamed.Update(&changed);
    EXPECT_FALSE(changed) << "an unknown volume gives no name";
    EXPECT_STREQ(unnamed.Name(), "");
}

TEST(ConnectionDefaults, ANewConnectionHoldsTheInitialValues)
{
    CTestConnection c;
    EXPECT_EQ(c.KindCode(), 0x51540002u);
    EXPECT_EQ(c.CurrentJob(), -1);
    EXPECT_EQ(c.JobNameEncoding(), -1);
    EXPECT_EQ(c.ID(), -1);
    EXPECT_STREQ(c.Name(), "");
    // The one text that isn't empty at the start, so an untouched connection already stores
    // something at offset 48.
    EXPECT_STREQ(c.Back(), "Back");
    // Not zero like the page units: 5 is the lowest colour setting the range check accepts, and a
    // new connection has to pass that check as it stands.
    EXPECT_EQ(c.ClDnUnits(), 5);
    EXPECT_EQ(c.PageUnits(), 0);
    EXPECT_FALSE(c.IsValid());
    // A null pointer, not an empty text, so a caller has to test it before using it as a string.
    EXPECT_EQ(c.FileExtension(), nullptr);
    // A folder input scans no sub-folders until asked, and outputs nowhere.
    EXPECT_FALSE(c.ScanDirectories());
    EXPECT_FALSE(c.Output());
    EXPECT_STREQ(c.OutputPath(), "");
    EXPECT_EQ(c.StableTime(), 0);
}

} // namespace
