// The RIP input: its own stored fields, the folders its scan walks, the
// check that a chosen folder is a page-buffer folder, and the checks that
// need the RIP's host to answer.
#include "inputs/rip/RIPConnection.h"

#include "inputs/rip/PGBSetupManager.h"
#include "platform/RecordingDialogs.h"
#include "support/FilesTestSupport.h"
#include "support/RIPFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace fs = std::filesystem;
using qvtest::CRIPFolder;
using qvtest::CScratchFolder;

namespace {

// Compared whole against what the dialogs recorded, so wording, punctuation and the \r line breaks
// must all match exactly.
char const kNotAPageBufferFolder[] =
    "Cannot confirm that the target location is a Page Buffer folder.\r"
    "Please check the RIP's Configure RIP dialog for the location of the RIP's Page Buffer folder.\r"
    "Would you like to search again?";

// The hosts that answer, for the checks that ask.
std::set<std::string>& Answering()
{
    // The hook below captures nothing, so it reaches the list through this function's static,
    // which is built on the first call and lives until the program ends.
    static std::set<std::string> hosts;
    return hosts;
}

// Answers for the network while it is in scope. The destructor clears the hook whatever was set
// before, so two of these must not overlap: the first to go would take the hook from the other.
class CReachability {
public:
    explicit CReachability(std::set<std::string> hosts)
    {
        // The list is replaced before the hook goes in, so the hook can't answer from the hosts of
        // an earlier test.
        Answering() = std::move(hosts);
        SetRIPReachabilityForTesting([](char const* host, int port) {
            // Host and port must both match, so a listed host asked on port 9100 counts as silent.
            return port == kDefaultRIPPort && Answering().count(host) > 0;
        });
    }
    ~CReachability() { SetRIPReachabilityForTesting(nullptr); }
};

} // namespace

// ---- Record ---------------------------------------------------------------------------------

TEST(RipConnection, TheKindCodeAndTheInitialValues)
{
    CRIPConnection input;
    EXPECT_STREQ(input.ConnectionName(), "QVPGB");
    EXPECT_EQ(input.ConnectionType(), 2);
    EXPECT_EQ(input.ConnectionSize(), 660);
    EXPECT_EQ(input.KindCode(), 0x52430003u);
    EXPECT_EQ(input.RIPPort(), 28008);
    EXPECT_STREQ(input.MachineName(), "");
    EXPECT_FALSE(input.AutoConfig());
    // The record is four bytes shorter than ConnectionSize: 656 against 660.
    std::vector<uint8_t> rec = input.Record();
    ASSERT_EQ(rec.size(), 656u);
    // The kind code is stored low byte first: 0x52430003 becomes 03 00 43 52.
    EXPECT_EQ((std::vector<uint8_t>(rec.begin(), rec.begin() + 4)), (std::vector<uint8_t>{0x03, 0x00, 0x43, 0x52}));
    // The port takes the four bytes from offset 616: 0x6D68 is 109 * 256 + 104 = 28008.
    EXPECT_EQ((std::vector<uint8_t>(rec.begin() + 616, rec.begin() + 620)),
              (std::vector<uint8_t>{0x68, 0x6D, 0x00, 0x00})) << "28008, little-endian";

    // A copy and a new one of the kind.
    input.SetRIPPort(9100);
    // These values differ from the initial ones, so the checks below can tell a clone, which
    // carries them over, from a created input, which starts again at the defaults.
    input.SetMachineName("rip-2");
    input.SetAutoConfig(true);
    std::unique_ptr<CConnection> copy(input.clone());
    auto* rip = dynamic_cast<CRIPConnection*>(copy.get());
    ASSERT_NE(rip, nullptr);
    EXPECT_EQ(rip->RIPPort(), 9100);
    EXPECT_STREQ(rip->MachineName(), "rip-2");
    EXPECT_TRUE(rip->AutoConfig());
    std::unique_ptr<CConnection> fresh(input.create());
    EXPECT_EQ(static_cast<CRIPConnection*>(fresh.get())->RIPPort(), 28008);
    EXPECT_NE(dynamic_cast<CRIPMode*>(copy.get()), nullptr) << "a RIP input is told apart by its mode";
}

// The stored name has 32 bytes, terminator included, so 31 characters is the longest valid name.
// The setter still takes 32 and keeps them; it is ValidData that refuses.
TEST(RipConnection, TheMachineNameMustLeaveRoomForItsTerminator)
{
    CRIPConnection input;
    input.SetMachineName(std::string(31, 'h').c_str());
    EXPECT_TRUE(input.ValidData());
    input.SetMachineName(std::string(32, 'h').c_str());
    EXPECT_FALSE(input.ValidData());

    // Stored without a terminator: read as its 32 bytes, and refused.
    CRIPConnection good;
    std::vector<uint8_t> rec = good.Record();
    // The name starts at offset 620, right after the port. Filling all 32 bytes leaves no zero
    // inside the field, so a reader that looked for one would run on into the next field.
    std::memset(&rec[620], 'Q', 32);
    CRIPConnection loaded;
    // Loading succeeds even with a bad name or kind code. A true result here does not mean the
    // data is usable; ValidData has to be asked afterwards.
    ASSERT_TRUE(loaded.SetFromRecord(rec.data(), static_cast<int>(rec.size())));
    EXPECT_EQ(std::string(loaded.MachineName()), std::string(32, 'Q'));
    EXPECT_EQ(loaded.AutoConfig(), false) << "the next field is read from its own offset";
    EXPECT_FALSE(loaded.ValidData());

    // Another kind's code (RAS shares the letters) is refused.
    rec = good.Record();
    // Byte 0 is the low byte of the kind code, so 0x52430003 becomes 0x52430001 while the two
    // letter bytes stay the same. The record was taken afresh from the good input, so the code
    // alone can cause the refusal.
    rec[0] = 0x01;
    ASSERT_TRUE(loaded.SetFromRecord(rec.data(), static_cast<int>(rec.size())));
    EXPECT_FALSE(loaded.ValidData());
}

// ---- Scan folders -----------------------------------------------------------------------------

TEST(RipConnection, TheScanWalksTheHoldApprovedRejectedMediaSavingAndPageBufferFolders)
{
    CRIPConnection input;
    // The path ends in a colon, so the folder names are joined straight onto it.
    input.SetImagePath("Disk:PB:");
    struct SCase {
        int index;
        char const* path;
        bool subFolders;
    } const cases[] = {
        {0, "Disk:PB:BKWHold:", true},  {1, "Disk:PB:BKWApproved:", true}, {2, "Disk:PB:BKWRejected:", true},
        {3, "Disk:PB:MediaSavingDir:", false}, {4, "Disk:PB:", false},
    };
    for (SCase const& c : cases) {
        std::string path;
        // Starts as the opposite of the expected flag, so a call that leaves it unwritten fails
        // the check.
        bool subFolders = !c.subFolders;
        input.GetImageScanPath(c.index, &path, &subFolders);
        EXPECT_EQ(path, c.path) << c.index;
        EXPECT_EQ(subFolders, c.subFolders) << c.index;
    }
    // An index just below, just above or well past the five folders must leave both outputs as the
    // caller set them.
    for (int index : {-1, 5, 8}) {
        std::string path = "unchanged";
        bool subFolders = true;
        input.GetImageScanPath(index, &path, &subFolders);
        EXPECT_EQ(path, "unchanged") << index;
        EXPECT_TRUE(subFolders) << index;
    }
}

// ---- The chosen folder ------------------------------------------------------------------------

TEST(RipConnectionUpdate, APageBufferFolderIsConfirmedByItsControlFileOrAPageBufferInAScannedFolder)
{
    // CNTL counts as a file or as a folder. A page buffer counts only as a file lying directly in
    // one of the five scanned folders, with something before its extension, in upper or lower
    // case. The check does not go down into page-setup folders, although the scan asks for
    // subfolders under BKWHold.
    struct SCase {
        char const* what;
        std::function<void(CRIPFolder&)> build;
        bool confirmed;
    } const cases[] = {
        {"CNTL alone", [](CRIPFolder& f) { f.Control(); }, true},
        {"CNTL as a folder", [](CRIPFolder& f) { f.Folder("CNTL"); }, true},
        {"lower-case page buffer held", [](CRIPFolder& f) { f.File("BKWHold/0000002a.pgb", "x"); }, true},
        {"approved", [](CRIPFolder& f) { f.File("BKWApproved/A.PGB", "x"); }, true},
        {"rejected", [](CRIPFolder& f) { f.File("BKWRejected/0000002A.PGB", "x"); }, true},
        {"media saving", [](CRIPFolder& f) { f.File("MediaSavingDir/0000002A.Pgb", "x"); }, true},
        {"the folder itself", [](CRIPFolder& f) { f.File("0000002A.PGB", "x"); }, true},
        {"empty", [](CRIPFolder&) {}, false},
        {"only in a page-setup folder", [](CRIPFolder& f) { f.File("BKWHold/Proof/0000002A.PGB", "x"); }, false},
        {"a name of four characters", [](CRIPFolder& f) { f.File("BKWHold/.PGB", "x"); }, false},
        {"a folder so named", [](CRIPFolder& f) { f.Folder("BKWHold/0000002A.PGB"); }, false},
        {"the backup folder", [](CRIPFolder& f) { f.File("BKWBackup/0000002A.PGB", "x"); }, false},
        {"another folder", [](CRIPFolder& f) { f.File("Spool/0000002A.PGB", "x"); }, false},
        {"another extension", [](CRIPFolder& f) { f.File("0000002A.PGBX", "x"); }, false},
        {"a control file by another name", [](CRIPFolder& f) { f.File("CNTL.txt", ""); }, false},
    };
    for (SCase const& c : cases) {
        // Both answers are tried in every case: a confirmed folder must give the same result with
        // either, since nothing is asked, and an unconfirmed one must hand the answer back as
        // searchAgain.
        for (bool yes : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (yes ? ", answering yes" : ", answering no"));
            CScratchFolder scratch;
            CRIPFolder folder(scratch.Posix("PageBuffers"));
            c.build(folder);
            CRIPConnection input;
            // With name and host already given, Update has nothing to fill in, so changed must
            // stay false whether or not the folder is confirmed.
            input.SetName("Press");
            input.SetMachineName("rip");
            input.SetImagePath(folder.HFS().c_str());
            CRecordingDialogs dialogs;
            dialogs.SetDefaultAnswer(yes);
            bool changed = false;
            bool searchAgain = false;
            input.Update(&changed, &searchAgain);
            if (c.confirmed) {
                EXPECT_TRUE(dialogs.Texts().empty());
                EXPECT_FALSE(searchAgain);
            } else {
                EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{kNotAPageBufferFolder});
                EXPECT_EQ(searchAgain, yes);
            }
            EXPECT_FALSE(changed) << "name and host were set";
        }
    }
}

// An empty name is filled from the folder's last part and an empty host from its volume, and
// changed reports it. Values already given are kept.
TEST(RipConnectionUpdate, AnEmptyHostIsTheFolderVolumesServer)
{
    CScratchFolder scratch;
    CRIPFolder folder(scratch.Posix("Plates"));
    // With a control file the folder is confirmed, so the question about searching again does not
    // come up.
    folder.Control();
    CRIPConnection input;
    input.SetImagePath(folder.HFS().c_str());
    bool changed = false;
    input.Update(&changed);
    EXPECT_TRUE(changed);
    EXPECT_STREQ(input.Name(), "Plates");
    EXPECT_STREQ(input.MachineName(), "localhost") << "a local folder";

    CRIPConnection named;
    named.SetName("Mine");
    named.SetMachineName("rip-9");
    named.SetImagePath(folder.HFS().c_str());
    // The first Update left this true, so it is cleared to show what the second one does.
    changed = false;
    named.Update(&changed);
    EXPECT_FALSE(changed);
    EXPECT_STREQ(named.MachineName(), "rip-9");
}

// ---- Checks that need the host -------------------------------------------------------------

class RipConnectionChecks : public testing::Test {
protected:
    // Starts each test from an input that passes every check, so a test breaks only what it names.
    void SetUp() override
    {
        folder.Control();
        input.SetName("Press");
        input.SetImagePath(folder.HFS().c_str());
        input.SetMachineName("rip-1");
    }

    // Must stay declared before the folder, whose initializer takes its path from it; members are
    // built in order of declaration.
    CScratchFolder scratch;
    CRIPFolder folder{scratch.Posix("PageBuffers")};
    CRIPConnection input;
};

TEST_F(RipConnectionChecks, TheInteractiveCheckUsesTheKindsTextsAndAsksTheHostLast)
{
    CReachability answering({"rip-1"});
    // A missing folder is named, as the operator knows it.
    std::string const gone = "The Page Buffer Folder does not exist.\r  " + folder.Posix("Gone:");
    // The table keeps only a pointer into the missing-folder text, so that string has to be a
    // named local that outlives the loop.
    struct SCase {
        char const* what;
        std::function<void(CRIPConnection&)> change;
        char const* text; // null: passes
    } const cases[] = {
        {"good", [](CRIPConnection&) {}, nullptr},
        {"no folder", [](CRIPConnection& c) { c.SetImagePath(""); }, "Please supply a Page Buffer Folder."},
        {"missing folder", [&](CRIPConnection& c) { c.SetImagePath(folder.HFS("Gone:").c_str()); },
         gone.c_str()},
        {"no host", [](CRIPConnection& c) { c.SetMachineName(""); },
         "Please enter a Computer Name (or IP Address)."},
        {"silent host", [](CRIPConnection& c) { c.SetMachineName("rip-2"); },
         "The Computer Name can't be found on the Network."},
        {"another port", [](CRIPConnection& c) { c.SetRIPPort(9100); },
         "The Computer Name can't be found on the Network."},
    };
    for (SCase const& c : cases) {
        // Each case edits its own clone, so one case's damage does not reach the next and the
        // fixture's input stays good.
        std::unique_ptr<CConnection> copy(input.clone());
        auto& edited = static_cast<CRIPConnection&>(*copy);
        // Cleared first, so a true flag afterwards can only come from ValidateData itself.
        edited.SetValid(false);
        c.change(edited);
        CRecordingDialogs dialogs;
        // The caller's texts are passed in but must not show up: the dialogs are expected to hold
        // the kind's own wording, one message for a failure and none for a pass.
        bool const passed = edited.ValidateData("caller's", "texts", "unused");
        EXPECT_EQ(passed, c.text == nullptr) << c.what;
        EXPECT_EQ(edited.IsValid(), c.text == nullptr) << c.what;
        EXPECT_EQ(dialogs.Texts(), c.text != nullptr ? std::vector<std::string>{c.text} : std::vector<std::string>{})
            << c.what;
    }
}

TEST_F(RipConnectionChecks, BeforeAScanTheHostComesFirstThenTheFolder)
{
    CReachability answering({"rip-1"});
    CRecordingDialogs dialogs;
    EXPECT_TRUE(input.ValidateScan("unused"));
    EXPECT_TRUE(input.VerifyData());

    // The host still answers here, so the folder is the only fault and its message is the one
    // shown.
    input.SetImagePath(folder.HFS("Gone:").c_str());
    EXPECT_FALSE(input.ValidateScan("unused"));
    EXPECT_FALSE(input.VerifyData());
    // Now the host is silent and the folder is still missing. Only the host's message appears,
    // which shows that the host is checked first and that a failure there ends the check.
    input.SetMachineName("rip-2");
    EXPECT_FALSE(input.ValidateScan("unused"));
    // Four calls have failed or passed by ValidateScan and VerifyData, yet only the two failed
    // ValidateScan calls left a text: VerifyData refuses silently.
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{"Can't use RIP Input:\r  Page Buffer Folder doesn't exist.",
                                                         "Can't use RIP Input:\r  RIP can't be found on the network."}));

    // The folder is put back while the host stays silent, so VerifyData can't be passing on the
    // folder alone.
    input.SetImagePath(folder.HFS().c_str());
    EXPECT_FALSE(input.VerifyData()) << "the folder is there but the host does not answer";
}

TEST(RipConnection, ItsListsAreThePageSetupManagersOnTheStore)
{
    CRIPConnection input;
    // The address is compared and never followed, so no store has to exist there. It is not null,
    // so a list that was never given its store would not match.
    CDataBaseBase* const db = reinterpret_cast<CDataBaseBase*>(0x1000); // only passed on
    // The caller owns both managers, hence the unique_ptrs; the casts below only look at them.
    std::unique_ptr<CHeldManager> held(input.NewHeldManager(db));
    std::unique_ptr<CAccessManager> access(input.NewAccessManager(db));
    auto* pgbHeld = dynamic_cast<CPGBHeldManager*>(held.get());
    auto* pgbAccess = dynamic_cast<CPGBAccessManager*>(access.get());
    ASSERT_NE(pgbHeld, nullptr);
    ASSERT_NE(pgbAccess, nullptr);
    // Each manager holds two lists, its own and the page setups, and both must work on the store
    // that was passed in.
    EXPECT_EQ(pgbHeld->HeldList().DataBase(), db);
    EXPECT_EQ(pgbHeld->SetupList().DataBase(), db);
    EXPECT_EQ(pgbAccess->AccessList().DataBase(), db);
    EXPECT_EQ(pgbAccess->SetupList().DataBase(), db);
}
