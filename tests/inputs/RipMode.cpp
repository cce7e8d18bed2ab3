// The RIP's hold mode ("BKWHold.txt") and the RIP lock ("BKWHold.lck")
// between workstations that drive the same RIP.
#include "inputs/rip/RIPMode.h"

#include "foundation/FileIO.h"
#include "foundation/Memory.h"
#include "inputs/rip/PGBSetupManager.h"
#include "inputs/rip/RIPConnection.h"
#include "platform/RecordingDialogs.h"
#include "support/FakeRIP.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/LockHolder.h"
#include "support/RIPFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using qvtest::CLockHolder;
using qvtest::CRIPFolder;
using qvtest::CScratchFolder;
using qvtest::CTimedDialogs;

namespace {

char const kAdvanced[] = "This is for Advanced Users only, do you wish to continue?";
char const kBusy[] = "Another user of Quarryview is currently using the RIP. Do you want to re-try?";

class RipModeTest : public testing::Test {
protected:
    std::string HoldFile() { return folder.Posix("BKWHold.txt"); }
    std::string LockFile() { return folder.Posix("BKWHold.lck"); }

    CScratchFolder scratch;
    CRIPFolder folder{scratch.Posix("PageBuffers")};
};

} // namespace

TEST_F(RipModeTest, TheModeIsThePresenceOfTheHoldFile)
{
    EXPECT_EQ(CRIPMode::GetRIPMode(folder.HFS().c_str()), 1);
    folder.Held();
    EXPECT_EQ(CRIPMode::GetRIPMode(folder.HFS().c_str()), 2);
    fs::remove(HoldFile());
    fs::create_directory(HoldFile());
    EXPECT_EQ(CRIPMode::GetRIPMode(folder.HFS().c_str()), 1) << "a folder of that name is no hold file";
}

TEST_F(RipModeTest, SwitchingCreatesOrRemovesTheHoldFileOnceConfirmed)
{
    struct SCase {
        bool present;   // before
        int mode;       // asked for
        bool ok;        // the operator's answer
        int result;
        bool presentAfter;
    } const cases[] = {
        {false, 2, true, 2, true},  {true, 2, true, 2, true},   {true, 1, true, 1, false},
        {false, 1, true, 1, false}, {true, 0, true, 0, false},  {false, 2, false, 0, false},
        {true, 1, false, 0, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << "present " << c.present << ", mode " << c.mode << ", OK " << c.ok);
        fs::remove(HoldFile());
        if (c.present)
            qvtest::WriteWholeFile(HoldFile(), "kept"); // its bytes are never touched
        CRecordingDialogs dialogs;
        dialogs.QueueAnswer(c.ok);
        EXPECT_EQ(CRIPMode::SetRIPMode(folder.HFS().c_str(), c.mode), c.result);
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{kAdvanced});
        EXPECT_EQ(fs::exists(HoldFile()), c.presentAfter);
        if (c.present && c.presentAfter) {
            EXPECT_EQ(qvtest::ReadWholeFile(HoldFile()), "kept");
        }
        if (!c.present && c.presentAfter) {
            EXPECT_EQ(fs::file_size(HoldFile()), 0u);
        }
    }
}

TEST_F(RipModeTest, AHoldFileThatCannotBeMadeOrRemovedChangesNothing)
{
    CRecordingDialogs dialogs;
    dialogs.SetDefaultAnswer(true);
    {
        CFileFaults faults;
        faults.OnlyUnder(folder.Posix());
        faults.CrashAt(1, EACCES);
        EXPECT_EQ(CRIPMode::SetRIPMode(folder.HFS().c_str(), 2), 0);
    }
    EXPECT_FALSE(fs::exists(HoldFile()));
    folder.Held();
    {
        CFileFaults faults;
        faults.OnlyUnder(folder.Posix());
        faults.CrashAt(1, EBUSY);
        EXPECT_EQ(CRIPMode::SetRIPMode(folder.HFS().c_str(), 1), 0);
    }
    EXPECT_TRUE(fs::exists(HoldFile()));
}

TEST_F(RipModeTest, TheLockIsTheOpenFileAndLastsWhileItStaysOpen)
{
    CFakeTicks clock(1000, 50);
    CTimedDialogs dialogs(&clock);
    CFileIO lock;
    ASSERT_TRUE(CRIPMode::LockRIP(folder.HFS().c_str(), &lock));
    EXPECT_TRUE(lock.FileIsOpen());
    EXPECT_TRUE(fs::is_regular_file(LockFile()));
    EXPECT_EQ(fs::file_size(LockFile()), 0u);

    // Another taker (here another open file of this process) waits, and gives up.
    CFileIO second;
    EXPECT_FALSE(CRIPMode::LockRIP(folder.HFS().c_str(), &second));
    EXPECT_FALSE(second.FileIsOpen());
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{kBusy});

    lock.Close();
    EXPECT_TRUE(CRIPMode::LockRIP(folder.HFS().c_str(), &second));
    EXPECT_EQ(dialogs.Texts().size(), 1u);
    EXPECT_EQ(fs::file_size(LockFile()), 0u) << "the lock file is never written";
}

TEST_F(RipModeTest, WhileAnotherWorkstationHoldsTheLockTheOperatorIsAskedEveryTenSeconds)
{
    CLockHolder other(LockFile());
    ASSERT_TRUE(other.Holding());
    CFakeTicks clock(1000, 50);
    CTimedDialogs dialogs(&clock);
    dialogs.QueueAnswer(true); // wait once more, then give up
    CFileIO lock;
    EXPECT_FALSE(CRIPMode::LockRIP(folder.HFS().c_str(), &lock));
    EXPECT_FALSE(lock.FileIsOpen());
    ASSERT_EQ(dialogs.askedAt.size(), 2u);
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{kBusy, kBusy}));
    EXPECT_GT(dialogs.askedAt[0], 1000u + kRIPLockRetryTicks);
    EXPECT_LE(dialogs.askedAt[0], 1000u + kRIPLockRetryTicks + 150u);
    EXPECT_GT(dialogs.askedAt[1] - dialogs.askedAt[0], kRIPLockRetryTicks);
    EXPECT_LE(dialogs.askedAt[1] - dialogs.askedAt[0], kRIPLockRetryTicks + 200u);

    // The holder dies: the lock is free at once, though its file stays.
    other.Kill();
    ASSERT_TRUE(fs::exists(LockFile()));
    dialogs.Clear();
    EXPECT_TRUE(CRIPMode::LockRIP(folder.HFS().c_str(), &lock));
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(RipModeTest, ALockFileRemovedWhileWaitingIsMadeAgainAfterYes)
{
    CLockHolder other(LockFile());
    ASSERT_TRUE(other.Holding());
    CFakeTicks clock(1000, 50);
    CTimedDialogs dialogs(&clock);
    dialogs.onAsk = [&] {
        other.Kill();
        fs::remove(LockFile());
    };
    dialogs.QueueAnswer(true);
    CFileIO lock;
    EXPECT_TRUE(CRIPMode::LockRIP(folder.HFS().c_str(), &lock));
    EXPECT_EQ(dialogs.askedAt.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(LockFile()));
}

// A link put in the place of the hold or lock file (the folder is written by
// the RIP and by others) is never followed: what it leads to keeps its
// bytes and nothing appears beside it; the lock and the hold are refused
// with the folder named, and a removal of the hold takes the link itself.
TEST_F(RipModeTest, AHoldOrLockFileThatIsALinkIsNeverFollowed)
{
    enum Act_Type { kHold, kDirect, kLock };
    struct SCase {
        char const* name;
        Act_Type act;
        bool dangling; // the link leads nowhere (what it names would be made)
        int result;    // SetRIPMode's, or LockRIP's as 0/1
        bool linkAfter;
        bool refused; // a message naming the folder
    } const cases[] = {
        {"hold through a link to a file", kHold, false, 0, true, true},
        {"hold through a dangling link", kHold, true, 0, true, true},
        {"direct removes the link only", kDirect, false, 1, false, false},
        {"lock through a link to a file", kLock, false, 0, true, true},
        {"lock through a dangling link", kLock, true, 0, true, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder elsewhere;
        std::string const target = elsewhere.Posix("target");
        if (!c.dangling)
            qvtest::WriteWholeFile(target, "not ours");
        std::string const link = c.act == kLock ? LockFile() : HoldFile();
        fs::remove(HoldFile());
        fs::remove(LockFile());
        fs::create_symlink(target, link);
        CFakeTicks clock(1000, 50);
        CTimedDialogs dialogs(&clock);
        dialogs.QueueAnswer(true); // the advanced users' question
        CFileIO lock;
        int const result = c.act == kLock   ? int(CRIPMode::LockRIP(folder.HFS().c_str(), &lock))
                           : c.act == kHold ? CRIPMode::SetRIPMode(folder.HFS().c_str(), 2)
                                            : CRIPMode::SetRIPMode(folder.HFS().c_str(), 1);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(lock.FileIsOpen());
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(link)), c.linkAfter);
        if (c.dangling)
            EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "made through the link";
        else
            EXPECT_EQ(qvtest::ReadWholeFile(target), "not ours");
        EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.Posix()), fs::directory_iterator()),
                  c.dangling ? 0 : 1);
        bool named = false;
        for (std::string const& text : dialogs.Texts())
            named = named || (text.find("symbolic link") != std::string::npos &&
                              text.find("'" + folder.Posix() + "/'") != std::string::npos);
        EXPECT_EQ(named, c.refused) << testing::PrintToString(dialogs.Texts());
        for (std::string const& text : dialogs.Texts())
            EXPECT_EQ(text.find("re-try"), std::string::npos) << "a link is not another user";
        EXPECT_EQ(CRIPMode::GetRIPMode(folder.HFS().c_str()), 1) << "a link is no hold file";
    }
}

// A lock file that cannot be made or opened for another cause than another
// workstation's lock (the folder gone, as with an unmounted share; no
// permission) is no other user: the operator hears the cause and the
// folder at once, before the clock has run to the first question, and is
// asked nothing; a refresh of the page setups then sends the RIP nothing.
TEST_F(RipModeTest, ALockFileThatCannotBeMadeIsToldAtOnceWithItsCause)
{
    struct SCase {
        char const* what;
        bool folderGone;
        int fault; // errno of every file call in the folder from the first on (0: none)
        char const* cause;
    } const cases[] = {
        {"the folder gone", true, 0, "The Page Buffer Folder can't be found:"},
        {"no permission", false, EACCES, "No permission to write in the Folder:"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CScratchFolder local;
        CRIPFolder rip(local.Posix("PageBuffers"));
        if (c.folderGone)
            fs::remove_all(rip.Posix());
        CFakeTicks clock(1000, 50);
        CTimedDialogs dialogs(&clock);
        CFileIO lock;
        bool locked;
        {
            CFileFaults faults;
            faults.OnlyUnder(local.Posix());
            if (c.fault != 0)
                faults.CrashAt(1, c.fault);
            locked = CRIPMode::LockRIP(rip.HFS().c_str(), &lock);
        }
        EXPECT_FALSE(locked);
        EXPECT_FALSE(lock.FileIsOpen());
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{std::string("Could not Lock the RIP.\r") + c.cause +
                                                            "\r  '" + rip.Posix() + "/'"});
        ASSERT_EQ(dialogs.askedAt.size(), 1u);
        EXPECT_LT(dialogs.askedAt[0], 1000u + kRIPLockRetryTicks) << "told before any wait for another user";
    }

    // Manage > Page Setups > Refresh on an input whose folder is gone.
    qvtest::CFakeRIP fake;
    ASSERT_NE(fake.Port(), 0);
    fs::remove_all(folder.Posix());
    CRIPConnection input;
    input.SetMachineName("127.0.0.1");
    input.SetRIPPort(fake.Port());
    input.SetImagePath(folder.HFS().c_str());
    CPGBHeldManager setups;
    ASSERT_TRUE(setups.SetConnection(&input));
    CFakeTicks clock(1000, 50);
    CTimedDialogs dialogs(&clock);
    EXPECT_FALSE(setups.Refresh());
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Could not Lock the RIP.\rThe Page Buffer Folder can't be "
                                                        "found:\r  '" + folder.Posix() + "/'"});
    EXPECT_TRUE(fake.Connections().empty()) << "the RIP was asked nothing";
}
