// Job notes through the folder layer and their records: a folder swapped for
// a link (the job's folder, the destination of notes moving with their job)
// fails the act, names the folder and touches nothing outside; the notes
// file made only to lock a job never stands without its record, and is not
// made at all when that record cannot be written. (Notes moving with their
// job, cut at every call, are DecisionNotes'.)
#include "inputs/JobManager.h"

#include "foundation/FileIO.h"
#include "foundation/Memory.h"
#include "inputs/folders/TransferRecords.h"
#include "platform/RecordingDialogs.h"

#include "support/DecisionFixture.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/LockHolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CDecisionInput;
using qvtest::CScratchFolder;
using qvtest::CTimedDialogs;

namespace {

// What the notes file of job 12 holds in the fixture. A notes file is named by the job number in
// eight hexadecimal digits, so 12 is 0000000C.txt. Lines end in a carriage return.
constexpr char kAnnasNotes[] = "Checked by Anna\r";

bool Present(std::string const& posix)
{
    // lstat does not follow links, so a link counts as present even when its target is gone.
    struct stat st;
    return lstat(posix.c_str(), &st) == 0;
}

// Every regular file under the folders holding exactly these bytes.
std::vector<std::string> Holding(std::vector<std::string> const& folders, std::string const& bytes)
{
    std::vector<std::string> found;
    for (std::string const& folder : folders) {
        if (!fs::exists(folder))
            continue;
        for (auto const& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && !entry.is_symlink() && entry.file_size() == bytes.size() &&
                qvtest::ReadWholeFile(entry.path().string()) == bytes)
                found.push_back(entry.path().string());
    }
    return found;
}

// True when at least one text contains the fragment; false for an empty list.
bool Mentions(std::vector<std::string> const& texts, std::string const& fragment)
{
    for (std::string const& text : texts)
        if (text.find(fragment) != std::string::npos)
            return true;
    return false;
}

// ---- A folder swapped for a link ------------------------------------------------------------

TEST(NotesThroughFolders, AFolderSwappedForALinkFailsTheActNamesItAndTouchesNothingOutside)
{
    // One act per way of reaching a notes file through a folder. Each returns the job manager's
    // own result, which has to be false once the folder is a link.
    struct SCase {
        char const* place;
        char const* swapped; // below Input/, swapped for a link to Outside/
        std::function<bool(CDecisionInput&)> act;
    } const cases[] = {
        {"job folder: open", "BKWApproved",
         [](CDecisionInput& f) {
             CFileIO file;
             bool created = false;
             return f.jobs->OpenJobNotes(f.Job(3, kScanPathApproved), &file, &created);
         }},
        {"job folder: append", "BKWApproved",
         [](CDecisionInput& f) { return f.jobs->AppendJobNotes(f.Job(3, kScanPathApproved), "text", nullptr); }},
        {"job folder: delete", "BKWApproved",
         [](CDecisionInput& f) { return f.jobs->DeleteJobNotes(f.Job(3, kScanPathApproved)); }},
        {"destination of notes moving with their job", "BKWRejected",
         [](CDecisionInput& f) {
             // RejectJob takes no job number, so the job has to be selected first.
             f.SelectJob(12);
             bool changed = false;
             return f.jobs->RejectJob(&changed);
         }},
    };
    for (SCase const& c : cases) {
        // A fresh tree for each case, since the swap below leaves the folders unusable for the
        // next one.
        CDecisionInput fixture;
        fixture.Build();
        // Read while the folder is still real, so the jobs are known and it is the act itself that
        // meets the link.
        ASSERT_TRUE(fixture.Refresh()) << c.place;
        CRecordingDialogs dialogs;
        dialogs.QueueAnswer(true); // the decision's question
        CFakeTicks clock(1000, 50);
        CFolderTree outside(fixture.scratch->Posix("Outside"));
        // The names the notes of jobs 3 and 12 would have: an act that followed the link would
        // open, extend, delete or overwrite these very files.
        outside.File("00000003.txt", "the operator's own").File("0000000C.txt", "the operator's own too");
        std::string const swapped = fixture.inputRoot + "/" + c.swapped;
        // Moved away first, because the link needs the folder's name to be free.
        fs::rename(swapped, fixture.scratch->Posix("Away"));
        fs::create_symlink(outside.Posix(), swapped);
        // Taken after the files are laid out and before the act, so a difference can only come
        // from the act.
        auto const before = outside.Snapshot();

        EXPECT_FALSE(c.act(fixture)) << c.place;
        EXPECT_EQ(outside.Snapshot(), before) << c.place;
        // In the reject case this also shows that the notes did not leave their old place when the
        // destination was refused.
        EXPECT_EQ(qvtest::ReadWholeFile(fixture.inputRoot + "/0000000C.txt"), kAnnasNotes) << c.place;
        // Told which folder, unless the act has no message of its own (a delete).
        if (std::string(c.place) != "job folder: delete" && std::string(c.place) != "job folder: append") {
            // Two separate checks: one for the reason, one for the folder's name, so a message
            // that leaves the operator guessing which folder fails.
            EXPECT_TRUE(Mentions(dialogs.Texts(), "Folder is a symbolic link:")) << c.place;
            EXPECT_TRUE(Mentions(dialogs.Texts(), c.swapped)) << c.place << ::testing::PrintToString(dialogs.Texts());
        }
    }
}

// ---- Notes saved, cut at every call ---------------------------------------------------------------

TEST(NotesThroughFolders, NotesSavedAndCutAtAnyCallHoldTheOldOrTheNewTextAndNoSpareOutlivesTheRecovery)
{
    std::string const saved = "Checked by Anna\rPlates approved by Ben\r";
    // The file opened by OpenJobNotes is the one handed on to SaveJobNotes, so both steps run
    // under one open file. The calls of both are among those counted and cut.
    auto save = [&](CDecisionInput& fixture) {
        CFileIO file;
        bool created = false;
        if (!fixture.jobs->OpenJobNotes(fixture.Job(12), &file, &created))
            return false;
        return fixture.jobs->SaveJobNotes(fixture.Job(12), saved.data(), saved.size(), &file);
    };
    int steps = 0;
    {
        CDecisionInput fixture;
        fixture.Build();
        ASSERT_TRUE(fixture.Refresh());
        // An undisturbed run counts the file calls under the input and records folders; that count
        // is the number of places to cut. With 10 calls, the loop below would run for k from 1 to
        // 10.
        steps = CountFileCalls([&] { EXPECT_TRUE(save(fixture)); },
                               std::vector<std::string>{fixture.inputRoot, transfer_records::RecordsFolder()});
        // The counted run has to be a complete save, or the cuts would not cover the later steps.
        EXPECT_EQ(qvtest::ReadWholeFile(fixture.inputRoot + "/0000000C.txt"), saved);
    }
    // Guards against a count so small that the loop would prove next to nothing.
    ASSERT_GT(steps, 3);
    for (int k = 1; k <= steps; ++k) {
        CDecisionInput fixture;
        fixture.Build();
        ASSERT_TRUE(fixture.Refresh());
        std::string description;
        {
            CFakeTicks clock(1000, 50);
            CTimedDialogs dialogs(&clock);
            CFileFaults faults;
            // The same two folders as in the count; with others, the k-th call here would not be
            // the k-th call counted.
            faults.OnlyUnder(fixture.inputRoot);
            faults.AlsoUnder(transfer_records::RecordsFolder());
            faults.CrashAt(k);
            // The result is ignored: depending on k the save may or may not have got through, and
            // only what is on disk matters.
            save(fixture);
            // Fetched while the faults object still exists, for the messages after the block.
            // Leaving the block ends the faults, so the recovery runs with working file calls.
            description = faults.Describe(k);
        }
        std::vector<std::string> done;
        // A new manager has no memory of the save, as after a restart, and must work from the disk
        // alone.
        fixture.NewManager()->RecoverCutShortTransfers(&done);
        std::string const notes = qvtest::ReadWholeFile(fixture.inputRoot + "/0000000C.txt");
        // Either text in full is right; an empty, partial or mixed file is not.
        EXPECT_TRUE(notes == kAnnasNotes || notes == saved) << description << ": " << notes;
        for (auto const& entry : fs::directory_iterator(fixture.inputRoot))
            EXPECT_EQ(entry.path().filename().string().find("~qvs"), std::string::npos)
                << description << ": " << entry.path();
    }
}

// ---- The notes file made only to lock a job ---------------------------------------------------------

// The records folder open to other users: no record can be written there.
class COpenRecordsFolder {
public:
    COpenRecordsFolder() : m_Folder(transfer_records::RecordsFolder())
    {
        // Only the permission bits are kept for the way back. If stat fails the default stays, and
        // the folder is set to 0700 with write for others, that is 0702.
        struct stat st;
        if (stat(m_Folder.c_str(), &st) == 0)
            m_Mode = st.st_mode & 07777;
        chmod(m_Folder.c_str(), m_Mode | S_IWOTH);
    }
    // Restored in the destructor, so a test that leaves early does not pass an open folder on to
    // the tests after it.
    ~COpenRecordsFolder() { chmod(m_Folder.c_str(), m_Mode); }
    // Not copyable: a copy would put the mode back at its own end, while the original still needs
    // the folder open.
    COpenRecordsFolder(COpenRecordsFolder const&) = delete;
    COpenRecordsFolder& operator=(COpenRecordsFolder const&) = delete;

private:
    std::string m_Folder;
    mode_t m_Mode = 0700;
};

TEST(NotesThroughFolders, NoNotesFileIsMadeToLockAJobWhenItsRecordCannotBeWritten)
{
    CDecisionInput fixture;
    fixture.Build();
    ASSERT_TRUE(fixture.Refresh());
    std::string const notes = fixture.inputRoot + "/00000007.txt";
    CRecordingDialogs dialogs;
    {
        // Lives only for this block, so the folder has its old mode again for the second attempt
        // below.
        COpenRecordsFolder refused;
        CFileIO file;
        bool created = false;
        // The refusal has to be complete: false returned, no file left open, and created not set,
        // so the caller has nothing to undo.
        EXPECT_FALSE(fixture.jobs->OpenJobNotes(fixture.Job(7), &file, &created));
        EXPECT_FALSE(file.FileIsOpen());
        EXPECT_FALSE(created);
    }
    EXPECT_FALSE(Present(notes)) << "made without its record";
    ASSERT_FALSE(dialogs.Texts().empty());
    // rfind with start 0 can match only at the beginning, so this asks whether the first message
    // starts with these words.
    EXPECT_EQ(dialogs.Texts().front().rfind("Could not Create the Job Notes.", 0), 0u) << dialogs.Texts().front();

    // With the record written, the same call makes and holds the file.
    CFileIO file;
    bool created = false;
    ASSERT_TRUE(fixture.jobs->OpenJobNotes(fixture.Job(7), &file, &created));
    EXPECT_TRUE(created);
    EXPECT_TRUE(Present(notes));
    // Letting go through DropJobNotes also removes the file, since it was made only for the lock.
    EXPECT_TRUE(fixture.jobs->DropJobNotes(fixture.Job(7), &file));
    EXPECT_FALSE(Present(notes));
}

// Records of this data root naming the path.
int RecordsNaming(std::string const& hfs)
{
    // Counts record files, not mentions: a record naming the path twice adds one.
    int count = 0;
    for (auto const& entry : fs::directory_iterator(transfer_records::RecordsFolder())) {
        std::string const text = qvtest::ReadWholeFile(entry.path().string());
        if (text.find(hfs) != std::string::npos)
            ++count;
    }
    return count;
}

TEST(NotesThroughFolders, ANotesFileMadeToLockAJobNeverStandsWithoutItsRecordAtAnyCut)
{
    CDecisionInput fixture;
    fixture.Build();
    ASSERT_TRUE(fixture.Refresh());
    std::string const notes = fixture.inputRoot + "/00000007.txt";
    std::string hfs;
    // The same file in two notations: the posix path serves the checks on disk, the HFS path is
    // what is looked for inside the records.
    ASSERT_TRUE(fixture.jobs->GetJobNotesPath(fixture.Job(7), &hfs));
    // Drops only what was opened; when the open fails there is nothing to let go.
    auto lockAndLetGo = [&] {
        CFileIO file;
        bool created = false;
        if (fixture.jobs->OpenJobNotes(fixture.Job(7), &file, &created))
            fixture.jobs->DropJobNotes(fixture.Job(7), &file);
    };
    std::vector<std::string> const under{fixture.inputRoot, transfer_records::RecordsFolder()};
    // Counted in the parent by a full run that makes and drops the file, so each child starts from
    // the same state, with no notes file for job 7.
    int const steps = CountFileCalls(lockAndLetGo, under);
    ASSERT_GT(steps, 3);
    ASSERT_FALSE(Present(notes));
    for (int k = 1; k <= steps; ++k) {
        // The process stops at step k: what it leaves is what a kill leaves.
        pid_t const child = fork();
        // The child works on its own copy of the fixture's memory but on the same disk, so the
        // parent sees the files it leaves.
        if (child == 0) {
            CFakeTicks clock(1000, 50);
            CTimedDialogs dialogs(&clock);
            CFileFaults faults;
            faults.OnlyUnder(under[0]);
            faults.AlsoUnder(under[1]);
            faults.CrashAt(k);
            lockAndLetGo();
            // Nothing more reaches the disk: a file left stands beside its record.
            bool const kept = !Present(notes) || RecordsNaming(hfs) > 0;
            // _exit runs no destructors or exit handlers, so nothing gets tidied up on the way
            // out. The verdict travels in the exit status, 0 for kept and 1 for not, because a
            // failed check in the child would not reach the parent's results.
            _exit(kept ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Separates a child that ended by itself from one killed by a signal, whose exit status
        // would mean nothing.
        ASSERT_TRUE(WIFEXITED(status)) << "step " << k;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "step " << k << ": the notes file stood without its record";
        std::vector<std::string> done;
        // The parent did not take part in the cut run, so its recovery has only the child's record
        // to go by.
        fixture.NewManager()->RecoverCutShortTransfers(&done);
        EXPECT_FALSE(Present(notes)) << "step " << k << ": an empty notes file outlived the recovery";
        // Clears a leftover so that one failing step does not make the following steps fail too.
        if (Present(notes))
            fs::remove(notes);
    }
}

} // namespace
