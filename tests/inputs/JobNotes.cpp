// Job notes: where a job's notes file lies, the notes file as the job's lock
// between workstations (another process holding it, two files in one
// process, a holder that dies, a file deleted while waiting, the operator
// giving up), appending, deleting, and names or links that must not lead
// the notes file out of the job's folder.
#include "inputs/JobManager.h"

#include "foundation/FileIO.h"
#include "foundation/Memory.h"
#include "platform/RecordingDialogs.h"

#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/JobFixtures.h"
#include "support/LockHolder.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;
using qvtest::MakeJob;
using CHolder = qvtest::CLockHolder;
using qvtest::CTimedDialogs;

namespace {

// Compared word for word with the recorded dialogs, so a change of wording in the manager must be
// made here too. Each entry equal to it stands for one time the operator was asked.
char const kQuestion[] =
    "Another user of Quarryview is currently using the Job Notes. Do you want to re-try?";

// The job is number 26, which is 1A in hexadecimal and is on hold, so its notes lie in
// BKWHold/0000001A.txt below the tree. The tests give the manager HFS paths and look at the
// results through POSIX ones.
class JobNotesTest : public testing::Test {
protected:
    void SetUp() override
    {
        input.SetImagePath(tree.HFS().c_str());
        // Only the connection is set. The other pointers stay null, so the notes calls made here
        // have to work from the image path and the job alone.
        jobs.SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
    }

    // Declared before tree, whose initializer asks it for a path; members are built in the order
    // of declaration, so swapping the two would use it unbuilt.
    CScratchFolder scratch;
    CFolderTree tree{scratch.Posix("Input")};
    CTestConnection input;
    CTestJobManager jobs;
    CRIPJob job = MakeJob(26, "Brochure", kScanPathHold);
};

TEST_F(JobNotesTest, TheNotesPathFollowsTheJobNumberOrName)
{
    // Replaces the scratch path from SetUp with a fixed one, so the expected paths can be written
    // out. Nothing is opened here.
    input.SetImagePath("Disk:Jobs:");
    // A number above 0 gives eight hexadecimal digits, padded with zeros: 0xABCDEF becomes
    // 00ABCDEF. Number 0 falls back on the name, and a negative number or an empty name gives no
    // notes. The location then picks the folder or rules notes out, whatever the number.
    struct SCase {
        int number;
        char const* name;
        int location;
        char const* path; // null: no notes
    } const cases[] = {
        {26, "Brochure", kScanPathHold, "Disk:Jobs:BKWHold:0000001A.txt"},
        {0xABCDEF, "", kScanPathApproved, "Disk:Jobs:BKWApproved:00ABCDEF.txt"},
        {5, "Five", kScanPathRejected, "Disk:Jobs:BKWRejected:00000005.txt"},
        {0, "Proof", kScanPathInput, "Disk:Jobs:Proof.txt"},
        {0, "A:B:D", kScanPathInput, "Disk:Jobs:A_B:D.txt"}, // only the first colon: a sub-folder A_B
        {-1, "Numberless", kScanPathInput, nullptr},
        {0, "", kScanPathInput, nullptr},
        {1, "RIP", kScanPathPageBuffers, nullptr},
        {1, "Saved", kScanPathMediaSaving, nullptr},
        {1, "Sent", kScanPathOutput, nullptr},
        {1, "Backed up", kScanPathBackup, nullptr},
        {1, "Nowhere", kScanPathNone, nullptr},
    };
    for (auto const& c : cases) {
        CRIPJob j = MakeJob(c.number, c.name, c.location);
        // A marker, not an empty string, so that a refused call is seen to leave the caller's
        // string as it was.
        std::string path = "unchanged";
        EXPECT_EQ(jobs.GetJobNotesPath(&j, &path), c.path != nullptr) << c.name;
        EXPECT_EQ(jobs.HasJobNotes(&j), c.path != nullptr) << c.name;
        EXPECT_EQ(path, c.path != nullptr ? c.path : "unchanged") << c.name;
    }
}

TEST_F(JobNotesTest, AJobWithoutNotesOpensAtOnceAndCreatesNothing)
{
    auto before = tree.Snapshot();
    CRIPJob numberless = MakeJob(-1, "Numberless", kScanPathInput);
    CRIPJob backedUp = MakeJob(3, "Backed up", kScanPathBackup);
    CFileIO file;
    // True here means the caller may go on, not that a file is open. Whoever needs the file must
    // ask FileIsOpen as well.
    EXPECT_TRUE(jobs.OpenJobNotes(&numberless, &file));
    EXPECT_TRUE(jobs.OpenJobNotes(&backedUp, &file));
    EXPECT_FALSE(file.FileIsOpen());
    EXPECT_TRUE(jobs.DeleteJobNotes(&numberless));
    // Unlike opening and deleting, this fails: there is no file to take the text, and reporting
    // success would lose it.
    EXPECT_FALSE(jobs.AppendJobNotes(&numberless, "text", nullptr));
    EXPECT_EQ(tree.Snapshot(), before);
}

TEST_F(JobNotesTest, OpeningCreatesTheNotesFileAndHoldsItUntilClosed)
{
    CFileIO file;
    ASSERT_TRUE(jobs.OpenJobNotes(&job, &file));
    EXPECT_TRUE(file.FileIsOpen());
    std::string const posix = tree.Posix("BKWHold/0000001A.txt");
    EXPECT_TRUE(fs::is_regular_file(posix));
    EXPECT_EQ(fs::file_size(posix), 0u);

    // A second open of this process is refused while the first lasts.
    CFakeTicks clock(1000, 50);
    CTimedDialogs dialogs(&clock);
    CFileIO second;
    EXPECT_FALSE(jobs.OpenJobNotes(&job, &second));
    EXPECT_FALSE(second.FileIsOpen());
    // No answer was queued, and a single question ended the attempt: without a queued yes the
    // dialogs answer no.
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{kQuestion});

    jobs.CloseJobNotes(&file);
    EXPECT_FALSE(file.FileIsOpen());
    EXPECT_TRUE(jobs.OpenJobNotes(&job, &second));
    EXPECT_EQ(dialogs.Texts().size(), 1u);
}

TEST_F(JobNotesTest, WhileAnotherProcessHoldsTheNotesTheOperatorIsAskedEveryTenSeconds)
{
    std::string const posix = tree.Folder("BKWHold").Posix("BKWHold/0000001A.txt");
    qvtest::WriteWholeFile(posix, "held elsewhere\r");
    CHolder other(posix);
    ASSERT_TRUE(other.Holding());

    CFakeTicks clock(1000, 50);
    CTimedDialogs dialogs(&clock);
    dialogs.QueueAnswer(true); // wait on once, then give up
    // Taken once the holder has its file, so the comparison below shows that waiting and giving up
    // neither add nor change anything.
    auto before = tree.Snapshot();
    CFileIO file;
    EXPECT_FALSE(jobs.OpenJobNotes(&job, &file));
    EXPECT_FALSE(file.FileIsOpen());
    EXPECT_EQ(tree.Snapshot(), before);
    // An assertion, because the lines below index both entries.
    ASSERT_EQ(dialogs.askedAt.size(), 2u);
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{kQuestion, kQuestion}));
    // Asked once more than 600 ticks went by without the lock, and not much later.
    EXPECT_GT(dialogs.askedAt[0], 1000u + kJobNotesRetryTicks);
    // With 600 ticks and a clock starting at 1000, the first question must come after 1600 and by
    // 1750. The second must follow it by more than 600 and at most 800 ticks, so the wait starts
    // afresh after each yes.
    EXPECT_LE(dialogs.askedAt[0], 1000u + kJobNotesRetryTicks + 150u);
    EXPECT_GT(dialogs.askedAt[1] - dialogs.askedAt[0], kJobNotesRetryTicks);
    EXPECT_LE(dialogs.askedAt[1] - dialogs.askedAt[0], kJobNotesRetryTicks + 200u);

    // Once the other side lets go (here: dies), the next open takes the lock.
    other.Kill();
    dialogs.Clear();
    EXPECT_TRUE(jobs.OpenJobNotes(&job, &file));
    EXPECT_TRUE(dialogs.Texts().empty());
    // Taking the lock must not empty a file that already has notes in it.
    EXPECT_EQ(qvtest::ReadWholeFile(posix), "held elsewhere\r");
}

TEST_F(JobNotesTest, AHolderKilledOutrightLeavesNoLockBehind)
{
    std::string const posix = tree.Folder("BKWHold").Posix("BKWHold/0000001A.txt");
    {
        CHolder other(posix);
        ASSERT_TRUE(other.Holding());
    } // SIGKILL: no chance to unlock or remove anything
    // The file outlives its holder, so its mere existence must not count as the lock; otherwise
    // the open below would ask the operator.
    ASSERT_TRUE(fs::exists(posix));
    CFakeTicks clock(1000, 50);
    CTimedDialogs dialogs(&clock);
    CFileIO file;
    EXPECT_TRUE(jobs.OpenJobNotes(&job, &file));
    EXPECT_TRUE(dialogs.Texts().empty());
}

TEST_F(JobNotesTest, ANotesFileDeletedWhileWaitingIsMadeAgainAfterYes)
{
    std::string const posix = tree.Folder("BKWHold").Posix("BKWHold/0000001A.txt");
    CHolder other(posix);
    ASSERT_TRUE(other.Holding());
    CFakeTicks clock(1000, 50);
    CTimedDialogs dialogs(&clock);
    // The holder is still running and keeps its lock on the removed file. Trying again on that
    // same file would go on failing, so the retry has to open the path anew, which creates a fresh
    // file nobody holds.
    dialogs.onAsk = [&] { fs::remove(posix); }; // the holder finished with the job and removed its notes
    dialogs.QueueAnswer(true);
    CFileIO file;
    EXPECT_TRUE(jobs.OpenJobNotes(&job, &file));
    EXPECT_EQ(dialogs.askedAt.size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(posix));
    EXPECT_TRUE(file.FileIsOpen());
}

TEST_F(JobNotesTest, AppendingWritesTheTextAndACarriageReturn)
{
    std::string const posix = tree.Posix("BKWHold/0000001A.txt");
    ASSERT_TRUE(jobs.AppendJobNotes(&job, "Checked", nullptr));
    EXPECT_EQ(qvtest::ReadWholeFile(posix), "Checked\r");
    // Seven letters and one carriage return, with no line feed.
    EXPECT_EQ(fs::file_size(posix), 8u);

    // Through the lock the caller holds.
    CFileIO lock;
    ASSERT_TRUE(jobs.OpenJobNotes(&job, &lock));
    EXPECT_TRUE(jobs.AppendJobNotes(&job, "[Ann: today]", &lock));
    // An empty text still writes its carriage return, hence the two in a row below.
    EXPECT_TRUE(jobs.AppendJobNotes(&job, "", &lock));
    EXPECT_EQ(qvtest::ReadWholeFile(posix), "Checked\r[Ann: today]\r\r");

    // Not under the lock another holds: refused, nothing written.
    EXPECT_FALSE(jobs.AppendJobNotes(&job, "Late", nullptr));
    EXPECT_EQ(qvtest::ReadWholeFile(posix), "Checked\r[Ann: today]\r\r");
    jobs.CloseJobNotes(&lock);
    EXPECT_TRUE(jobs.AppendJobNotes(&job, "Late", nullptr));
    EXPECT_EQ(qvtest::ReadWholeFile(posix), "Checked\r[Ann: today]\r\rLate\r");
}

// Notes stored as typed may end without a line end: what is appended starts
// a line of its own, under the caller's lock or under its own.
TEST_F(JobNotesTest, AnAppendedLineIsNeverGluedToTheLastLine)
{
    tree.Folder("BKWHold");
    std::string const posix = tree.Posix("BKWHold/0000001A.txt");
    // A carriage return is put in front only when the file has text that ends in neither a
    // carriage return nor a line feed. An empty file gets none, so no blank line appears at the
    // top.
    struct SCase {
        char const* before;
        char const* after;
    } const cases[] = {
        {"Cyan plate remade", "Cyan plate remade\r[Ann: today]\r"},
        {"Cyan plate remade\r", "Cyan plate remade\r[Ann: today]\r"},
        {"Written elsewhere\n", "Written elsewhere\n[Ann: today]\r"},
        {"", "[Ann: today]\r"},
    };
    for (bool locked : {false, true}) {
        for (SCase const& c : cases) {
            qvtest::WriteWholeFile(posix, c.before);
            CFileIO lock;
            if (locked)
                ASSERT_TRUE(jobs.OpenJobNotes(&job, &lock));
            EXPECT_TRUE(jobs.AppendJobNotes(&job, "[Ann: today]", locked ? &lock : nullptr));
            // In the unlocked round this file was never opened, so closing must also accept a file
            // that is not open.
            jobs.CloseJobNotes(&lock);
            EXPECT_EQ(qvtest::ReadWholeFile(posix), c.after) << (locked ? "locked, " : "") << '"' << c.before << '"';
        }
    }
}

TEST_F(JobNotesTest, DeletingRemovesTheNotesFile)
{
    ASSERT_TRUE(jobs.AppendJobNotes(&job, "note", nullptr));
    ASSERT_TRUE(fs::exists(tree.Posix("BKWHold/0000001A.txt")));
    EXPECT_TRUE(jobs.DeleteJobNotes(&job));
    EXPECT_FALSE(fs::exists(tree.Posix("BKWHold/0000001A.txt")));
}

TEST_F(JobNotesTest, ANameThatLeavesTheJobsFolderIsRefusedLikeAHeldLock)
{
    CFakeTicks clock(1000, 50);
    CTimedDialogs dialogs(&clock);
    auto before = tree.Snapshot();
    // Only the first colon is replaced, so the paths end in x_y:..:z.txt and x_y::z.txt. In an HFS
    // path an empty part between colons goes up one folder, much as .. does in a POSIX path.
    for (char const* name : {"x:y:..:z", "x:y::z"}) {
        CRIPJob hostile = MakeJob(0, name, kScanPathInput);
        std::string path;
        // The path is still handed out; the refusal comes at opening. Code that uses the path
        // directly does not get that check.
        ASSERT_TRUE(jobs.GetJobNotesPath(&hostile, &path)) << name; // the rule other workstations follow
        dialogs.Clear();
        CFileIO file;
        EXPECT_FALSE(jobs.OpenJobNotes(&hostile, &file)) << name;
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{kQuestion}) << name;
        EXPECT_FALSE(jobs.AppendJobNotes(&hostile, "text", nullptr)) << name;
    }
    // Also shows that no x_y folder was left behind by the refused attempts.
    EXPECT_EQ(tree.Snapshot(), before);
    EXPECT_FALSE(fs::exists(scratch.Posix("z.txt")));
}

TEST_F(JobNotesTest, ANotesFileThatIsALinkIsNeverWrittenThrough)
{
    std::string const target = scratch.Posix("Elsewhere.txt");
    qvtest::WriteWholeFile(target, "keep");
    tree.Folder("BKWHold");
    // The link sits exactly where the job's notes belong and points outside the tree. The target's
    // text would show both an open that empties the file and an append that follows the link.
    fs::create_symlink(target, tree.Posix("BKWHold/0000001A.txt"));
    CFakeTicks clock(1000, 50);
    CTimedDialogs dialogs(&clock);
    CFileIO file;
    EXPECT_FALSE(jobs.OpenJobNotes(&job, &file));
    EXPECT_FALSE(file.FileIsOpen());
    EXPECT_FALSE(jobs.AppendJobNotes(&job, "text", nullptr));
    EXPECT_EQ(qvtest::ReadWholeFile(target), "keep");
}

} // namespace
