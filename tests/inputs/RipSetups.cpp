// The page setups of a RIP input: the setup list refreshed from the RIP (at
// a fake RIP on loopback, or through the file the RIP prints), the access and
// held lists that follow it, and the hold-list file the RIP reads.
#include "inputs/rip/PGBSetupManager.h"

#include "database/DataBase.h"
#include "database/Sites.h"
#include "foundation/Memory.h"
#include "inputs/rip/RIPConnection.h"
#include "platform/RecordingDialogs.h"
#include "support/FakeRIP.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/PowerCuts.h"
#include "support/RIPFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;
using qvtest::CFakeRIP;
using qvtest::CRIPFolder;
using qvtest::CScratchFolder;
using qvtest::FakeRIPFault;
using qvtest::SFakeRIPSetup;

namespace {

using Entries = std::vector<std::pair<std::string, bool>>;

// Flattens a list to name and value pairs in list order, so a comparison with expected entries
// also catches a changed order or an extra entry. The list's all-setups flag isn't part of the
// result; tests that care about it check AllBools themselves.
Entries Values(CHeldAccessBase const& list)
{
    Entries entries;
    for (int i = 0; i < list.NumberBools(); ++i)
        entries.emplace_back(list.BoolName(i), list.GetBool(i));
    return entries;
}

// Replaces whatever the list held. Each entry goes in at the current count, that is at the end, so
// the list keeps the order of the entries. ASSERT_TRUE needs a void function and returns only from
// this one: the calling test runs on after a failed insert, with a shorter list.
void Fill(CHeldAccessBase& list, Entries const& entries)
{
    list.RemoveAll();
    for (auto const& e : entries)
        ASSERT_TRUE(list.InsertBool(list.NumberBools(), e.first.c_str(), e.second, false));
}

// Gives each test an empty database, one RIP input and a page buffer folder of its own. Tests put
// setups into the database with StoreSetups and the RIP's file into the folder with WriteHoldList,
// then load them through a fresh manager, so that what they compare has come from disk.
class RipSetupsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Goes before the database is made, so that lists stored by an earlier test can't be
        // loaded by this one. QUARRYVIEW_HOME has to be set: a path can't be built from the null
        // pointer getenv returns otherwise.
        fs::remove_all(fs::path(std::getenv("QUARRYVIEW_HOME")) / "Data");
        db = std::make_unique<CDataBase>();
        // The ID becomes part of the stored lists' file names as eight hex digits; ListFile spells
        // out the same 0000002A, so the two must change together.
        input.SetID(0x2A);
        input.SetMachineName("127.0.0.1");
        input.SetImagePath(folder.HFS().c_str());
    }

    // The setup list as stored, through a manager of its own.
    void StoreSetups(Entries const& entries)
    {
        // Using a separate manager means a test's own manager starts with nothing in memory and
        // can know these setups only by loading them.
        CPGBHeldManager writer;
        writer.SetDataBases(db.get());
        ASSERT_TRUE(writer.SetConnection(&input));
        Fill(writer.SetupList(), entries);
        ASSERT_TRUE(writer.SaveSetups());
    }
    void WriteHoldList(std::string const& text) { folder.File("BKWHoldList.txt", text); }
    // Takes a list's database name, such as "QVPGB:QVHeldSetups", and gives the file that holds it
    // for the fixture's input. The path is put together with colons and only then converted.
    fs::path ListFile(std::string const& name)
    {
        return PosixOf((std::string(db->GetSysSpace()) + name + ":0000002A.data").c_str());
    }
    static fs::path PosixOf(char const* hfs)
    {
        std::string posix;
        // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a
        // value. After a failed conversion the path returned is whatever the string holds.
        EXPECT_TRUE(PlatformHFSToPOSIX(hfs, &posix));
        return posix;
    }

    // Must stay declared before the folder, whose initializer asks it for a path; members are
    // built in the order of their declaration.
    CScratchFolder scratch;
    CRIPFolder folder{scratch.Posix("PageBuffers")};
    // Held by pointer so that it is built in SetUp, after the old data is removed, and not along
    // with the fixture.
    std::unique_ptr<CDataBase> db;
    CRIPConnection input;
};

} // namespace

// ---- The hold list -------------------------------------------------------------------------

TEST_F(RipSetupsTest, WithoutAHoldListEverySetupIsHeld)
{
    // Both are stored as false, yet come out held below: the value in the setup list has no say in
    // whether a setup is held.
    StoreSetups({{"Proof", false}, {"Plate", false}});
    CPGBHeldManager held;
    held.SetDataBases(db.get());
    ASSERT_TRUE(held.LoadConnection(&input));
    EXPECT_EQ(Values(held.HeldList()), (Entries{{"Proof", true}, {"Plate", true}}));
    EXPECT_TRUE(held.HeldList().AllBools());
    EXPECT_EQ(held.HoldListPath(), folder.HFS() + "BKWHoldList.txt");
    EXPECT_EQ(held.HoldListTemporaryPath(), folder.HFS() + "BKWHoldList.tmp");
}

TEST_F(RipSetupsTest, TheHoldListSaysExactlyWhatIsHeld)
{
    // One hold-list file for each case, read against the same three stored setups. The expected
    // entries show the rule for order: the stored setups come first in their own order, then names
    // found only in the file, as with "Gone (A4)", whose escaped parentheses are read back plain.
    struct SCase {
        char const* what;
        std::string file;
        // What LoadConnection returns. False doesn't mean that nothing was taken: without the
        // closing mark the load fails, but Plate, read before the end, is already on. Stopping at
        // something that isn't a name counts as success, though the entries after it are lost.
        bool result;
        Entries held;
        // True only where the file says (All) true. That also overrides single values on either
        // side of it, as the "all, after others" case shows with Film before and Proof after.
        bool all;
    } const cases[] = {
        {"one held", "<<\n  (Plate) true\n>>\n", true, {{"Proof", false}, {"Plate", true}, {"Film", false}}, false},
        {"all", "<<\n  (All) true\n>>\n", true, {{"Proof", true}, {"Plate", true}, {"Film", true}}, true},
        {"all, after others", "<<\n  (Film) false\n  (All) true\n  (Proof) false\n>>\n", true,
         {{"Proof", true}, {"Plate", true}, {"Film", true}}, true},
        {"false stays off", "<<\n  (Proof) false\n  (Film) true\n>>\n", true,
         {{"Proof", false}, {"Plate", false}, {"Film", true}}, false},
        {"all false", "<<\n  (All) false\n  (Plate) true\n>>\n", true,
         {{"Proof", false}, {"Plate", true}, {"Film", false}}, false},
        {"unknown names join with their value", "<<\n  (Gone \\(A4\\)) true\n  (Old) false\n>>\n", true,
         {{"Proof", false}, {"Plate", false}, {"Film", false}, {"Gone (A4)", true}, {"Old", false}}, false},
        {"a name too long to keep", "<<\n  (" + std::string(128, 'L') + ") true\n  (Film) true\n>>\n", true,
         {{"Proof", false}, {"Plate", false}, {"Film", true}}, false},
        {"on one line", "<< (Plate) true (Film) true >>", true,
         {{"Proof", false}, {"Plate", true}, {"Film", true}}, false},
        {"reading ends at what is not a name", "<< /Junk 1 (Plate) true >>", true,
         {{"Proof", false}, {"Plate", false}, {"Film", false}}, false},
        {"empty", "", false, {{"Proof", false}, {"Plate", false}, {"Film", false}}, false},
        {"no opening", "(Plate) true\n>>\n", false, {{"Proof", false}, {"Plate", false}, {"Film", false}}, false},
        {"no closing", "<<\n  (Plate) true\n", false, {{"Proof", false}, {"Plate", true}, {"Film", false}}, false},
        {"no boolean", "<<\n  (Plate) yes\n>>\n", false, {{"Proof", false}, {"Plate", false}, {"Film", false}},
         false},
    };
    StoreSetups({{"Proof", false}, {"Plate", false}, {"Film", false}});
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHoldList(c.file);
        // A new manager for each case, so that a name which joined from one file can't linger in
        // the list compared for the next.
        CPGBHeldManager held;
        held.SetDataBases(db.get());
        EXPECT_EQ(held.LoadConnection(&input), c.result);
        EXPECT_EQ(Values(held.HeldList()), c.held);
        EXPECT_EQ(held.HeldList().AllBools(), c.all);
    }
}

TEST_F(RipSetupsTest, TheHoldListIsWrittenForTheRIPAndReadsBackTheSame)
{
    CPGBHeldManager held;
    held.SetDataBases(db.get());
    ASSERT_TRUE(held.SetConnection(&input));
    // The names hold an opening parenthesis and a backslash, the characters that would upset a
    // reader of parenthesized names unless each is written with a backslash before it.
    Fill(held.SetupList(), {{"Proof (A4", false}, {"Plate", false}, {"Film\\B", false}});
    Fill(held.HeldList(), {{"Proof (A4", true}, {"Plate", false}, {"Film\\B", true}});
    // Keeps the (All) line out of the file; with the flag on it would come first, as the end of
    // this test shows.
    held.HeldList().SetAllBools(false);
    ASSERT_TRUE(held.Save());
    // Only held setups are written. Plate is simply absent, and the reload below turns that
    // absence back into false.
    EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("BKWHoldList.txt")),
              "<<\n  (Proof \\(A4) true\n  (Film\\\\B) true\n>>\n");
    // The list is written under the temporary name first; once saved, only the final name may
    // remain.
    EXPECT_FALSE(fs::exists(folder.Posix("BKWHoldList.tmp")));
    EXPECT_TRUE(fs::exists(ListFile("QVPGB:QVHeldSetups")));
    EXPECT_TRUE(fs::exists(ListFile("QVPGB:QVPageSetups")));

    CPGBHeldManager again;
    again.SetDataBases(db.get());
    ASSERT_TRUE(again.LoadConnection(&input));
    EXPECT_EQ(Values(again.HeldList()), (Entries{{"Proof (A4", true}, {"Plate", false}, {"Film\\B", true}}));

    // Turning the flag on adds the (All) line but leaves the single values alone: Proof and Film
    // are still listed after it and Plate is still left out.
    held.HeldList().SetAllBools(true);
    ASSERT_TRUE(held.WriteHoldList());
    EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("BKWHoldList.txt")),
              "<<\n  (All) true\n  (Proof \\(A4) true\n  (Film\\\\B) true\n>>\n");
}

TEST_F(RipSetupsTest, AHoldListThatCannotBeWrittenLeavesThePreviousOne)
{
    std::string const previous = "<<\n  (Plate) true\n>>\n";
    CPGBHeldManager held;
    held.SetDataBases(db.get());
    ASSERT_TRUE(held.SetConnection(&input));
    Fill(held.HeldList(), {{"Proof", true}});
    held.HeldList().SetAllBools(false);
    std::string const next = "<<\n  (Proof) true\n>>\n";
    WriteHoldList(previous);
    // A lock file that cannot be made is a lock never had: the operator is
    // asked (and says No) once the clock has run on.
    CFakeTicks clock(1000, 50);
    CRecordingDialogs dialogs;
    // A run without faults counts the file calls made in the folder, so the loops below can make
    // each of them fail in turn, even if the number of steps changes later.
    int const steps = CountFileCalls([&] { EXPECT_TRUE(held.WriteHoldList()); }, folder.Posix());
    ASSERT_GT(steps, 0);
    // The first pass fails only call k and lets the writer clean up after it. The second fails
    // call k and those after it, so a cleanup can't succeed either.
    for (bool crash : {false, true}) {
        for (int k = 1; k <= steps; ++k) {
            WriteHoldList(previous);
            // A crashed round may leave its temporary file behind; each round has to start from
            // the same folder.
            fs::remove(folder.Posix("BKWHoldList.tmp"));
            bool ok;
            std::string description;
            bool folderSyncFailed = false;
            {
                CFileFaults faults;
                faults.OnlyUnder(folder.Posix());
                if (crash)
                    faults.CrashAt(k);
                else
                    faults.FailAt(k);
                ok = held.WriteHoldList();
                description = faults.Describe(k);
                std::vector<CFileFaults::SCall> const calls = faults.Calls();
                // Calls are counted from 1 but stored from 0. The size is checked first because a
                // run cut short may have made fewer than k calls. A sync whose path is the folder
                // itself is the one that follows the rename, so the new list is then already in
                // place.
                folderSyncFailed = k <= int(calls.size()) && calls[size_t(k - 1)].kind == kFileCallSync &&
                                   calls[size_t(k - 1)].path == folder.Posix();
            }
            // Read after the block has ended, so that the injected faults no longer apply to the
            // test's own file calls.
            std::string const now = qvtest::ReadWholeFile(folder.Posix("BKWHoldList.txt"));
            // The new list in place but its folder not synced: not reported done.
            EXPECT_EQ(now, ok || folderSyncFailed ? next : previous) << description;
            if (folderSyncFailed) {
                EXPECT_FALSE(ok) << "a hold list not known to be on disk was reported written";
            }
            // After a crash the writer can't remove its temporary file, so its absence is required
            // only when a single call failed.
            if (!crash) {
                EXPECT_FALSE(fs::exists(folder.Posix("BKWHoldList.tmp"))) << description;
            }
        }
    }
}

// A power cut anywhere in the writing of the hold list: the RIP, starting
// again, finds the list as it was or as it was written, and once the change
// was reported done, the one written, whatever the disk kept of what was not
// synced. The folder's sync after the rename is what makes the new name
// stay: left out, a cut right after the change was reported done finds the
// old list.
TEST_F(RipSetupsTest, AHoldListReportedWrittenIsTheOneAPowerCutLeaves)
{
    using namespace qvtest::powercuts;
    std::string const previous = "<<\n  (Plate) true\n>>\n";
    std::string const next = "<<\n  (Proof) true\n>>\n";
    CPGBHeldManager held;
    held.SetDataBases(db.get());
    ASSERT_TRUE(held.SetConnection(&input));
    Fill(held.HeldList(), {{"Proof", true}, {"Plate", false}});
    held.HeldList().SetAllBools(false);
    // Made before the recording starts, so that the creation of the lock file isn't among the
    // changes that get cut.
    folder.File("BKWHold.lck", "");
    for (bool leaveOut : {false, true}) {
        SCOPED_TRACE(leaveOut ? "the folder's sync left out" : "every sync made");
        WriteHoldList(previous);
        // Left empty in the first pass, where no sync is dropped; in the second it picks out the
        // syncs of folders and leaves those of files in force.
        std::function<bool(CPowerCuts::SSyncSeen const&)> drop;
        if (leaveOut)
            drop = [](CPowerCuts::SSyncSeen const& sync) { return sync.folder; };
        // Has to come after the previous list is written, as that is the state the cuts start
        // from, and be stopped before the loop below puts its own states on disk.
        CPowerCuts cuts({folder.Posix()}, drop);
        bool const reported = held.WriteHoldList();
        cuts.Stop();
        EXPECT_TRUE(reported);
        std::string wrong;
        for (size_t k = 0; k < cuts.Cuts(); ++k) {
            for (Disk_Type how : kEveryDisk) {
                cuts.PutOnDisk(cuts.CutAt(k, how));
                std::string const list = qvtest::ReadWholeFile(folder.Posix("BKWHoldList.txt"));
                // Only the last cut falls after the writer has returned. Before it, the old list
                // and the new one are both right; from there on only the new one is.
                bool const done = reported && k + 1 == cuts.Cuts();
                // Anything but the new list is wrong, except the old one while the change isn't
                // yet reported done. Only the first wrong state is kept for the message.
                if (list != next && (list != previous || done) && wrong.empty())
                    wrong = cuts.CutDescribed(k) + ", " + DiskDescribed(how) + ": the list reads \"" + list + "\"";
            }
        }
        if (leaveOut) {
            // Shows that the filter did drop a sync. Together with the next check it proves the
            // test can notice a missing folder sync; otherwise the clean pass would mean little.
            EXPECT_GT(cuts.Dropped(), 0u);
            EXPECT_NE(wrong, "") << "no cut went wrong";
        } else {
            EXPECT_EQ(wrong, "");
        }
    }
}

// ---- Refresh ---------------------------------------------------------------------------------

TEST_F(RipSetupsTest, ARefreshKeepsTheValuesOfSetupsThatRemainAndSavesOnlyItsOwnList)
{
    CFakeTicks clock(1000);
    SFakeRIPSetup setup;
    setup.clock = &clock;
    // The order differs from the stored one, Gone is missing, New is added and one name is 128
    // characters long, which is too long to keep.
    setup.pageSetups = {"Plate", "Film", "New", std::string(128, 'L'), "Proof"};
    CFakeRIP rip(setup);
    input.SetRIPPort(rip.Port());
    StoreSetups({{"Proof", false}, {"Plate", false}, {"Film", false}, {"Gone", false}});

    CPGBHeldManager held;
    held.SetDataBases(db.get());
    WriteHoldList("<<\n  (Proof) true\n  (Gone) true\n>>\n");
    ASSERT_TRUE(held.LoadConnection(&input));
    held.HeldList().SetAllBools(true); // new setups come in held
    CRecordingDialogs dialogs;
    ASSERT_TRUE(held.Refresh());
    EXPECT_TRUE(dialogs.Texts().empty());
    // The setup list takes the RIP's order, without the overlong name.
    EXPECT_EQ(Values(held.SetupList()),
              (Entries{{"Plate", false}, {"Film", false}, {"New", false}, {"Proof", false}}));
    // The held list keeps its own order and values: Proof, Plate and Film stay as loaded, Gone
    // drops out and New joins at the end. New is true because the all-setups flag was on; Plate
    // and Film stay false in spite of it.
    EXPECT_EQ(Values(held.HeldList()), (Entries{{"Proof", true}, {"Plate", false}, {"Film", false}, {"New", true}}));

    // Only the held list was saved: the stored setup list and the hold-list file are as they were.
    CPGBAccessManager other;
    other.SetDataBases(db.get());
    ASSERT_TRUE(other.SetConnection(&input));
    ASSERT_TRUE(other.LoadSetups());
    EXPECT_EQ(Values(other.SetupList()), (Entries{{"Proof", false}, {"Plate", false}, {"Film", false}, {"Gone", false}}));
    EXPECT_EQ(qvtest::ReadWholeFile(folder.Posix("BKWHoldList.txt")), "<<\n  (Proof) true\n  (Gone) true\n>>\n");
    CPGBHeldManager stored;
    stored.SetDataBases(db.get());
    // SetConnection and then Load, not LoadConnection, which would take the values from the
    // hold-list file, where New doesn't appear.
    ASSERT_TRUE(stored.SetConnection(&input));
    ASSERT_TRUE(stored.HeldList().Load(true));
    EXPECT_EQ(Values(stored.HeldList()), Values(held.HeldList()));
}

TEST_F(RipSetupsTest, ARIPWithoutSetupsEmptiesBothLists)
{
    CFakeTicks clock(1000);
    SFakeRIPSetup setup;
    setup.clock = &clock;
    CFakeRIP rip(setup);
    input.SetRIPPort(rip.Port());
    StoreSetups({{"Proof", false}, {"Plate", false}});
    CPGBAccessManager access;
    access.SetDataBases(db.get());
    CSite site;
    site.SetID(7);
    ASSERT_TRUE(access.LoadSite(&input, &site));
    // Makes sure there is something to empty before the refresh.
    ASSERT_EQ(access.AccessList().NumberBools(), 2);
    // An empty answer is a valid one and succeeds, in contrast to the unreadable answer in the
    // next test, which leaves both lists alone.
    ASSERT_TRUE(access.Refresh());
    EXPECT_EQ(access.SetupList().NumberBools(), 0);
    EXPECT_EQ(access.AccessList().NumberBools(), 0);
}

TEST_F(RipSetupsTest, ARefreshThatFailsChangesNothing)
{
    CFakeTicks clock(1000);
    SFakeRIPSetup setup;
    setup.clock = &clock;
    setup.second = FakeRIPFault::NonHex;
    setup.pageSetups = {"Plate", "Film"};
    CFakeRIP rip(setup);
    input.SetRIPPort(rip.Port());
    StoreSetups({{"Proof", false}, {"Plate", false}});
    CPGBHeldManager held;
    held.SetDataBases(db.get());
    WriteHoldList("<<\n  (Proof) true\n>>\n");
    ASSERT_TRUE(held.LoadConnection(&input));
    CRecordingDialogs dialogs;
    EXPECT_FALSE(held.Refresh());
    EXPECT_EQ(Values(held.SetupList()), (Entries{{"Proof", false}, {"Plate", false}}));
    EXPECT_EQ(Values(held.HeldList()), (Entries{{"Proof", true}, {"Plate", false}}));
    // The held list is saved only by a refresh that succeeds, so its file was never made.
    EXPECT_FALSE(fs::exists(ListFile("QVPGB:QVHeldSetups")));
}

// ---- Access lists ----------------------------------------------------------------------------

TEST_F(RipSetupsTest, ASiteWithoutItsListSeesEverySetupWithTheListsValue)
{
    StoreSetups({{"Proof", false}, {"Plate", false}});
    CSite site;
    site.SetID(0x1234);
    CPGBAccessManager access;
    access.SetDataBases(db.get());
    ASSERT_TRUE(access.LoadSite(&input, &site));
    // True asks for the manager's own list, here named after the site's ID in eight hex digits;
    // false asks for the setup list, whose name is the same for both kinds of manager.
    EXPECT_STREQ(access.GetDBFilename(true), "QVPGB:QVSites:00001234");
    EXPECT_STREQ(access.GetDBFilename(false), "QVPGB:QVPageSetups");
    // As with holding, a setup's stored false isn't copied: with no list of its own the site gets
    // access to both.
    EXPECT_EQ(Values(access.AccessList()), (Entries{{"Proof", true}, {"Plate", true}}));
    EXPECT_TRUE(access.HasAccess("Plate"));

    access.AccessList().SetBool(1, false);
    ASSERT_TRUE(access.Save());
    // The site is in the list's name and the input's ID is in the file's, so a site has a separate
    // list for each input.
    EXPECT_TRUE(fs::exists(ListFile("QVPGB:QVSites:00001234")));
    CPGBAccessManager again;
    again.SetDataBases(db.get());
    ASSERT_TRUE(again.LoadSite(&input, &site));
    EXPECT_EQ(Values(again.AccessList()), (Entries{{"Proof", true}, {"Plate", false}}));
    EXPECT_FALSE(again.HasAccess("Plate"));
}

TEST_F(RipSetupsTest, OnlyARIPInputCanBeSet)
{
    CPGBHeldManager held;
    CPGBAccessManager access;
    EXPECT_FALSE(held.SetConnection(nullptr));
    EXPECT_FALSE(access.SetConnection(nullptr));
    input.SetRIPPort(9100);
    ASSERT_TRUE(access.SetConnection(&input));
    EXPECT_EQ(access.RIPPort(), 9100);
    EXPECT_STREQ(access.MachineName(), "127.0.0.1");
    EXPECT_EQ(access.PageBufferFolder(), folder.HFS());
    // Both lists take over the input's ID, which decides the files they are loaded from and saved
    // to.
    EXPECT_EQ(access.AccessList().ConnectionID(), 0x2A);
    EXPECT_EQ(access.SetupList().ConnectionID(), 0x2A);
    // This manager has had no input set, so the names don't depend on one.
    EXPECT_STREQ(held.GetDBFilename(true), "QVPGB:QVHeldSetups");
    EXPECT_STREQ(held.GetDBFilename(false), "QVPGB:QVPageSetups");
}

// ---- The printed list ------------------------------------------------------------------------

TEST_F(RipSetupsTest, WithoutTheRIPTheOperatorHasItPrintTheListWhichIsReadOnce)
{
    SFakeRIPSetup setup;
    setup.second = FakeRIPFault::Refused;
    CFakeRIP rip(setup);
    input.SetRIPPort(rip.Port());
    CPGBHeldManager held;
    held.SetDataBases(db.get());
    ASSERT_TRUE(held.SetConnection(&input));
    std::string const question = "Error in Refreshing Page Setups.\rRIP can't be found on the network:\r  "
                                 "'127.0.0.1'\rDo you want to Refresh the Page Setups manually?";
    std::string const instruction =
        "Please go 'Print File...' on 'BKW List Page Setups.ps' (found in the 'Configure RIP' files), and then "
        "press 'Continue' to refresh your PageSetups.";

    {
        CRecordingDialogs dialogs;
        // Yes to every question: first to refreshing by hand, then to the instruction, after which
        // the printed file is looked for.
        dialogs.SetDefaultAnswer(true);
        std::string answer;
        EXPECT_FALSE(held.QueryRIPSetups(&answer, true));
        EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{question, instruction,
                                                             "Error in Refreshing Page Setups.\r'BKWPageSetups.txt' "
                                                             "can't be found in:\r  '" + folder.Posix() + "/'"}));
    }
    {
        // Not whole yet: kept for the next try.
        folder.File("BKWPageSetups.txt", "3\n<41><42>");
        CRecordingDialogs dialogs;
        dialogs.SetDefaultAnswer(true);
        std::string answer;
        EXPECT_FALSE(held.QueryRIPSetups(&answer, true));
        EXPECT_EQ(dialogs.Texts().back(),
                  "Error in Refreshing Page Setups.\rThe Page Setups received can't be read:\r  '" + folder.Posix() + "/'");
        EXPECT_TRUE(fs::exists(folder.Posix("BKWPageSetups.txt")));
    }
    {
        // Now three items follow the 3 on the first line; in the block before only two did, and
        // there was no line end.
        folder.File("BKWPageSetups.txt", "3\n<41><42><43>\n");
        CRecordingDialogs dialogs;
        dialogs.SetDefaultAnswer(true);
        std::string answer;
        EXPECT_TRUE(held.QueryRIPSetups(&answer, true));
        // The count is taken off, but the line break after it stays at the head of the answer.
        EXPECT_EQ(answer, "\n<41><42><43>\n");
        EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{question, instruction}));
        // Removed once read whole, so that a later refresh can't take an old list for a new one.
        EXPECT_FALSE(fs::exists(folder.Posix("BKWPageSetups.txt")));
    }
}
