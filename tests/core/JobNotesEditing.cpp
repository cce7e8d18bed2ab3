// Job notes in the core: shown whole or not edited at all, signed entries,
// an edit that replaces the notes whole under their lock (also when the disk
// fails at any step), a refused save that leaves the notes as they were
// before the edit and says why, a second workstation waiting for the notes
// meanwhile, and the file information of the selected separations.
#include "core/Quarryview.h"
#include "core/ViewRecords.h"

#include "database/Options.h"
#include "foundation/FileIO.h"
#include "foundation/NumberFormat.h"
#include "inputs/JobManager.h"
#include "inputs/LockedFiles.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/folders/TransferRecords.h"
#include "platform/FileSystem.h"
#include "platform/Threads.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/ViewCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

// Another workstation's one attempt at the notes: the file opened as it
// stands and its lock taken without waiting; false leaves nothing open.
bool TryLockFile(std::string const& path, int mode, CFileIO* file)
{
    // Truncation is masked out of the mode, so a try that opens the file but then fails to get the
    // lock cannot empty notes that someone else holds. The lock is asked for after the open has
    // succeeded.
    return file->Open(path.c_str(), mode & ~kFileTruncate) && LockOpenedFile(file);
}

// Whether the path names the file open in file (not another renamed over it).
bool PathNamesOpenFile(std::string const& hfs, CFileIO* file)
{
    std::string posix;
    struct stat named, opened;
    // Two names mean the same file when device and inode agree. A rename over the path gives it
    // another inode while the open descriptor keeps the old one. lstat does not follow a link, so
    // a link put in the file's place counts as another file. The order matters: posix is filled
    // before lstat reads it, and both stat results are compared after both calls succeeded.
    return file->FileIsOpen() && PlatformHFSToPOSIX(hfs.c_str(), &posix) && lstat(posix.c_str(), &named) == 0 &&
           fstat(file->GetRefNum(), &opened) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so tests that
// must tell the two apart also ask fs::exists. Binary mode keeps the carriage returns that end the
// lines of the notes.
std::string ReadAll(std::string const& posix)
{
    std::ifstream in(posix, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(std::string const& posix, std::string const& bytes)
{
    // Rewrites the file in place: an existing file keeps its inode, unlike a save that renames a
    // new file over the notes. The stream closes on return, so the bytes are handed over before
    // the next step.
    std::ofstream out(posix, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The page file of the notes core's job (CNotesCore).
constexpr char kJobPage[] = "A.pgb";

// Every item in the folder but the notes themselves and the job's page.
std::vector<std::string> Others(std::string const& folder, std::string const& notes)
{
    std::vector<std::string> out;
    // Looks at this one folder without descending. An empty result is how the tests show that a
    // save left no temporary file behind; the crash test uses the names to delete what remained.
    for (auto const& e : fs::directory_iterator(folder))
        if (e.path().filename() != notes && e.path().filename() != kJobPage)
            out.push_back(e.path().filename().string());
    return out;
}

// A core whose current job (number 7, in the input folder) keeps its page
// and its notes in a scratch folder, and which keeps the job-information
// records it shows.
class CNotesCore : public qvtest::CViewCore {
public:
    explicit CNotesCore(std::string const& folderHFS)
    {
        ShowPage({kJobPage}, false);
        input = UseVisibleInput(folderHFS);
        // The job stands where its notes are: its page is in the folder.
        std::string page;
        // The page name is appended directly, so the folder path must already end with its
        // separator. The page is created only when absent, because the tests build several cores
        // in turn over one scratch folder.
        if (PlatformHFSToPOSIX((folderHFS + kJobPage).c_str(), &page) && !fs::exists(page))
            std::ofstream(page, std::ios::binary) << "page";
        // This name signs the headings: the tests look for "[Operator:" where an edit begins.
        User().SetUserName("Operator");
        OptionsManager()->SetDisableJobNotes(false);
    }

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    CConnection* input = nullptr;
    std::vector<Pairs> infoTexts, panels;
    // Copies the record's pairs into strings the test can examine after the call has returned.
    // Pairs with an empty label are dropped, so a record with no labels set gives an empty list.
    // The pointer must really be an SJobInfoRecord, since the cast checks nothing.
    static Pairs PairsOf(void* record)
    {
        auto const* r = static_cast<SJobInfoRecord const*>(record);
        Pairs pairs;
        for (auto const& p : r->pairs)
            if (p.label[0] != 0)
                pairs.emplace_back(p.label, p.value);
        return pairs;
    }
    void UISetJobInfoText(void* record) override
    {
        qvtest::CViewCore::UISetJobInfoText(record);
        infoTexts.push_back(PairsOf(record));
    }
    void UIUpdateJobInfoPanel(void* record) override
    {
        qvtest::CViewCore::UIUpdateJobInfoPanel(record);
        panels.push_back(PairsOf(record));
    }
    std::string LastNotesShown() const
    {
        // "(none)" tells a core that has shown no notes from one that has shown an empty text. The
        // text is the second argument of the recorded call, after the mode.
        auto shown = CallsOf("UISetJobNotesText");
        return shown.empty() ? std::string("(none)") : shown.back().args[1];
    }
};

class NotesEditing : public testing::Test {
protected:
    std::string NotesPath() const { return scratch.Posix("00000007.txt"); }
    std::string Notes() const { return ReadAll(NotesPath()); }

    // Declared before the core because members are built in this order and destroyed in reverse:
    // the core's constructor needs the folder's path, and the folder must outlive the core that
    // has files in it.
    CScratchFolder scratch;
    std::unique_ptr<CNotesCore> core = std::make_unique<CNotesCore>(scratch.HFS());
};

// ---- Shown whole, or not edited --------------------------------------------------------------------

TEST_F(NotesEditing, NotesOfTheLargestSizeAreShownWhole)
{
    // 16383 characters is the largest size shown; with its closing zero the text fills 16384
    // bytes. The next test takes one character more and is refused.
    std::string const notes(16383, 'n');
    WriteAll(NotesPath(), notes);
    EXPECT_TRUE(core->LoadJobNotes(nullptr));
    // The texts are compared inside EXPECT_TRUE, so a failure does not print thousands of
    // characters twice.
    EXPECT_TRUE(core->LastNotesShown() == notes);
    EXPECT_TRUE(std::string(core->JobNotesText()) == notes);
}

TEST_F(NotesEditing, TooLargeNotesAreNeverEditedNorWrittenOver)
{
    std::string const notes(16384, 'n');
    WriteAll(NotesPath(), notes);
    // The editor is given a different text on purpose: if an edit did begin and end, this text
    // would replace the notes and the comparison of the file below would fail.
    core->Script("UIGetJobNotesText", {true, "what the editor holds"});
    // Two toggles, because the first asks to begin an edit and a second would end and save one
    // that had wrongly begun. Both must leave the notes locked and the error on view.
    for (int i = 0; i < 2; ++i) {
        core->ToggleJobNotes();
        EXPECT_TRUE(core->JobNotesLocked()) << i;
        EXPECT_EQ(core->LastNotesShown(), "Error: Too large Notes file.");
        // The error is shown, never kept as the notes.
        EXPECT_EQ(std::string(core->JobNotesText()), "");
    }
    // The editor's text was not asked for, so no save was even started.
    EXPECT_TRUE(core->CallsOf("UIGetJobNotesText").empty());
    EXPECT_TRUE(Notes() == notes);
    // And the notes are not left locked.
    CFileIO other;
    EXPECT_TRUE(TryLockFile(scratch.HFS("00000007.txt"), kFileRead | kFileWrite | kFileReadWrite, &other));
}

TEST_F(NotesEditing, NotesStampedPastTheLimitStayWholeAndAreNotEdited)
{
    // The notes alone are within the limit, but the heading is not: 16370 characters plus the 11
    // of "\r[Operator:" make 16381, and the time and the closing bracket pass 16383. The heading
    // is therefore already in the file when the edit is refused.
    std::string const notes(16370, 'n');
    WriteAll(NotesPath(), notes);
    core->ToggleJobNotes();
    EXPECT_TRUE(core->JobNotesLocked());
    std::string const after = Notes();
    EXPECT_GT(after.size(), 16383u);
    EXPECT_TRUE(after.compare(0, notes.size(), notes) == 0);
    // These notes do not end with a carriage return, so one is put before the heading. Notes that
    // already end with one get the heading directly after it.
    EXPECT_EQ(after.substr(notes.size(), 11), "\r[Operator:"); // the heading on a line of its own
    EXPECT_EQ(core->LastNotesShown(), "Error: Too large Notes file.");
    // A second toggle finds the notes too large from the start and must not append another
    // heading.
    core->ToggleJobNotes();
    EXPECT_TRUE(Notes() == after);
}

// ---- Signed entries -----------------------------------------------------------------------------------

struct SInitialsCase {
    // The table's rows set the rules for the signature: two words give initials, and the double
    // space in "John  Smith" adds no empty initial. A single word is kept whole, even with a space
    // after it, while "Administrator" is shortened to "Admin".
    char const* user;
    char const* author;
};

class Initials : public testing::TestWithParam<SInitialsCase> {};

TEST_P(Initials, TheEntryIsSignedWithTheAuthorsInitials)
{
    CScratchFolder scratch;
    CNotesCore core(scratch.HFS());
    core.User().SetUserName(GetParam().user);
    char text[] = "Plates checked";
    ASSERT_TRUE(core.AddJobNoteStamp(text, nullptr));
    std::string const notes = ReadAll(scratch.Posix("00000007.txt"));
    // No notes file exists yet, so the heading must start at the first byte, without a leading
    // carriage return.
    std::string const head = std::string("[") + GetParam().author + ": ";
    ASSERT_EQ(notes.substr(0, head.size()), head);
    // The time inside the heading depends on the clock, so it is skipped: the check resumes at the
    // bracket that closes the heading and covers the rest of the file.
    size_t const end = notes.find("]\r");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(notes.substr(end), "]\rPlates checked\r");
}

INSTANTIATE_TEST_SUITE_P(Table, Initials,
                         testing::Values(SInitialsCase{"John  Smith", "JS"}, SInitialsCase{"Administrator", "Admin"},
                                         SInitialsCase{"Operator", "Operator"}, SInitialsCase{"Ann Lee", "AL"},
                                         SInitialsCase{"Trailing ", "Trailing "}));

// The heading an edit begins with is on disk before the edit begins: where
// it cannot be synced, the edit does not begin, the notes are as they were
// (a file made for the edit goes again) and nothing stays locked.
TEST_F(NotesEditing, AnEditWhoseHeadingCannotReachTheDiskDoesNotBegin)
{
    // With notes present the failed heading must be taken out again; without them the file that
    // was created for it must disappear. The notes are removed first so that the second round
    // really starts without a file.
    for (bool hadNotes : {true, false}) {
        SCOPED_TRACE(hadNotes ? "notes" : "no notes");
        fs::remove(NotesPath());
        if (hadNotes)
            WriteAll(NotesPath(), "Old entry\r");
        core.reset(); // one core at a time: each installs its dialogs
        core = std::make_unique<CNotesCore>(scratch.HFS());
        std::string const notes = NotesPath();
        // The hook is a plain function with a context pointer, so the lambda captures nothing and
        // gets the path through the context. The string must stay alive until the hook is cleared.
        PlatformSetFileFaultHook(
            [](void* context, SFileCall const& call) {
                char held[4096];
                // The call carries a descriptor and no path; the link under /proc/self/fd gives
                // the path of the open file. readlink adds no closing zero and returns -1 on
                // failure, so the text is built from the returned length, and only when that is
                // positive.
                ssize_t const n = readlink(("/proc/self/fd/" + std::to_string(call.fd)).c_str(), held, sizeof held - 1);
                bool const ofNotes = n > 0 && std::string(held, size_t(n)) == *static_cast<std::string const*>(context);
                // Only syncing the notes themselves fails, with EIO; zero lets other calls go
                // ahead. The heading can thus be written, and the failure comes at the moment it
                // should be made durable.
                return call.kind == kFileCallSync && ofNotes ? EIO : 0;
            },
            const_cast<std::string*>(&notes));
        core->ToggleJobNotes();
        // Cleared before the checks, so that the files they open are not subject to the fault.
        PlatformSetFileFaultHook(nullptr, nullptr);
        EXPECT_TRUE(core->JobNotesLocked());
        EXPECT_EQ(core->Dialogs().Texts(), std::vector<std::string>{"Could not Open the Job Notes."});
        EXPECT_EQ(fs::exists(NotesPath()), hadNotes);
        if (hadNotes)
            EXPECT_EQ(Notes(), "Old entry\r");
        EXPECT_TRUE(Others(scratch.Posix(), "00000007.txt").empty());
        CFileIO other;
        if (hadNotes)
            EXPECT_TRUE(TryLockFile(scratch.HFS("00000007.txt"), kFileRead | kFileWrite | kFileReadWrite, &other));
    }
}

TEST_F(NotesEditing, DisabledNotesAreNeitherStampedNorShownNorEdited)
{
    WriteAll(NotesPath(), "Kept\r");
    core->OptionsManager()->SetDisableJobNotes(true);
    EXPECT_FALSE(core->AddJobNoteStamp(nullptr, nullptr));
    // Loading with notes disabled puts an empty text on view, instead of leaving what was shown
    // before.
    core->LoadJobNotes(nullptr);
    EXPECT_EQ(core->LastNotesShown(), "");
    core->ToggleJobNotes();
    EXPECT_TRUE(core->JobNotesLocked());
    EXPECT_EQ(Notes(), "Kept\r");
}

// ---- Ending an edit ----------------------------------------------------------------------------------------

TEST_F(NotesEditing, TheEditedTextReplacesTheNotesAndTheLockIsPassedOn)
{
    WriteAll(NotesPath(), "Old entry\r");
    core->ToggleJobNotes();
    ASSERT_FALSE(core->JobNotesLocked());
    // Beginning the edit has added a heading after the old entry, so just the ten characters of
    // "Old entry\r" are compared.
    EXPECT_EQ(std::string(core->JobNotesText()).substr(0, 10), "Old entry\r");
    // While edited, the notes are held.
    CFileIO other;
    // The try comes from the same process as the edit, so the lock has to conflict between two
    // separate opens of the file, not merely between processes.
    EXPECT_FALSE(TryLockFile(scratch.HFS("00000007.txt"), kFileRead | kFileWrite | kFileReadWrite, &other));
    core->Script("UIGetJobNotesText", {true, "Rewritten"});
    core->ToggleJobNotes();
    EXPECT_TRUE(core->JobNotesLocked());
    // The editor's text replaces the file whole: the old entry and the heading added when the edit
    // began are both gone, because the scripted text contains neither.
    EXPECT_EQ(Notes(), "Rewritten");
    EXPECT_TRUE(Others(scratch.Posix(), "00000007.txt").empty());
    EXPECT_TRUE(TryLockFile(scratch.HFS("00000007.txt"), kFileRead | kFileWrite | kFileReadWrite, &other));
}

TEST_F(NotesEditing, AFailureAtAnyStepKeepsTheNotesAndLeavesNoTemporaryFileNorLock)
{
    WriteAll(NotesPath(), "Old entry\r");
    core->ToggleJobNotes();
    std::string const old = Notes();
    core->Script("UIGetJobNotesText", {true, "New text"});
    // A first run without faults counts the file calls made while the edit ends. The loop below
    // repeats the same save once for each of these calls and makes that call fail, so the edit
    // must be opened before the counting starts.
    int const steps = CountFileCalls([&] { core->ToggleJobNotes(); }, scratch.Posix());
    ASSERT_GT(steps, 3);
    ASSERT_EQ(Notes(), "New text");
    int handled = 0;
    for (int k = 1; k <= steps; ++k) {
        WriteAll(NotesPath(), "Old entry\r");
        core.reset(); // one core at a time: each installs its dialogs
        core = std::make_unique<CNotesCore>(scratch.HFS());
        // Read before the toggle that begins the edit, so it does not contain the heading. A
        // handled failure must therefore also take the heading back, not just keep the file as it
        // stood during the edit.
        std::string const before = Notes(); // as editing begins
        core->ToggleJobNotes();
        core->Script("UIGetJobNotesText", {true, "New text"});
        {
            // The faults live in this block alone: they are set after the edit has begun, so the
            // numbering matches the counted run, and they end before the notes are read and the
            // edit is tried again.
            CFileFaults faults;
            faults.OnlyUnder(scratch.Posix());
            faults.FailAt(k);
            core->ToggleJobNotes();
        }
        std::string const after = Notes();
        // Both outcomes are allowed since a step can fail after the new text is already in place.
        // What may not appear is a mixture, a cut text or a leftover heading.
        EXPECT_TRUE(after == before || after == "New text") << "step " << k << ": " << after.size();
        EXPECT_TRUE(Others(scratch.Posix(), "00000007.txt").empty()) << "step " << k;
        EXPECT_TRUE(core->JobNotesLocked()) << k;
        CFileIO other;
        EXPECT_TRUE(TryLockFile(scratch.HFS("00000007.txt"), kFileRead | kFileWrite | kFileReadWrite, &other)) << k;
        // The lock just taken must be given back here, or the retry below could not get the notes.
        other.Close();
        if (after == before) {
            ++handled;
            // Handled: the heading the edit began with taken back, the act
            // and its cause said; the notes can be edited again.
            EXPECT_EQ(core->Dialogs().Texts(),
                      (std::vector<std::string>{"Could not Save the Job Notes.\rCould not Create File:\r  '" +
                                                scratch.Posix("00000007.txt") + "'"}))
                << k;
            core->ToggleJobNotes();
            core->Script("UIGetJobNotesText", {true, "New text"});
            core->ToggleJobNotes();
            EXPECT_EQ(Notes(), "New text") << k;
        } else {
            // With the new text in place the save counts as done, and the user must not be told
            // that it failed.
            EXPECT_TRUE(core->Dialogs().Texts().empty()) << k;
        }
    }
    // The temporary file's creation, writing, syncing and renaming can each fail.
    EXPECT_GE(handled, 4);
}

TEST_F(NotesEditing, ACrashAtAnyStepLeavesTheOldOrTheNewNotesNeverCut)
{
    // Old and new text differ in letter and in length, 5000 against 7000, so a cut file or a
    // mixture of both matches neither.
    WriteAll(NotesPath(), std::string(5000, 'o'));
    core->ToggleJobNotes();
    std::string const newText(7000, 'w');
    core->Script("UIGetJobNotesText", {true, newText});
    int const steps = CountFileCalls([&] { core->ToggleJobNotes(); }, scratch.Posix());
    int olds = 0, news = 0;
    for (int k = 1; k <= steps; ++k) {
        WriteAll(NotesPath(), std::string(5000, 'o'));
        core.reset(); // one core at a time: each installs its dialogs
        core = std::make_unique<CNotesCore>(scratch.HFS());
        core->ToggleJobNotes();
        // Read after the edit has begun, so it contains the heading, unlike in the test of single
        // failures: after a crash nobody is left to take the heading back.
        std::string const before = Notes();
        core->Script("UIGetJobNotesText", {true, newText});
        {
            CFileFaults faults;
            faults.OnlyUnder(scratch.Posix());
            faults.CrashAt(k);
            core->ToggleJobNotes();
            // The core is destroyed while the crash is still in force, so that nothing its
            // destructor does to the files can tidy up what the crash left behind.
            core.reset(); // the machine stops: the process goes with its descriptors
        }
        std::string const after = Notes();
        EXPECT_TRUE(after == before || after == newText) << "step " << k << ": " << after.size();
        // The comparison adds one or zero. The counts show below that the crash points lie on both
        // sides of the moment when the new notes take over.
        olds += after == before;
        news += after == newText;
        // A crash may leave a temporary file, which is no failure here. It is removed so that the
        // next round starts from the same folder.
        for (std::string const& stray : Others(scratch.Posix(), "00000007.txt"))
            fs::remove(scratch.Posix(stray));
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 0);
}

TEST_F(NotesEditing, AWorkstationWaitingDuringTheSaveGetsTheNewNotesOnlyAfterTheEditCloses)
{
    WriteAll(NotesPath(), "Old entry\r");
    core->ToggleJobNotes();
    // Another open file description of the notes, taken before the save.
    std::string const hfs = scratch.HFS("00000007.txt");
    // Opening is possible while the notes are being edited, because only the lock holds others
    // back. This descriptor stays on the file as it was before the save and serves for the
    // comparison at the end.
    CFileIO early;
    ASSERT_TRUE(early.Open(hfs.c_str(), kFileRead | kFileWrite | kFileReadWrite));

    // Another workstation tries for the notes at every file call the save
    // makes, and once it has ended.
    struct SWaiter {
        std::string hfs;
        bool inside = false;
        int tries = 0;
        int got = 0;
    } waiter{hfs};
    {
        CFileIO probe;
        EXPECT_FALSE(TryLockFile(hfs, kFileRead | kFileWrite | kFileReadWrite, &probe));
    }
    PlatformSetFileFaultHook(
        [](void* context, SFileCall const&) {
            auto& w = *static_cast<SWaiter*>(context);
            // The try makes file calls of its own, which can come back to this hook. The flag lets
            // these pass without another try; otherwise the hook would call itself without end.
            if (!w.inside) {
                w.inside = true;
                CFileIO file;
                ++w.tries;
                if (TryLockFile(w.hfs, kFileRead | kFileWrite | kFileReadWrite, &file))
                    ++w.got;
                w.inside = false;
            }
            // The hook only observes: zero lets the save's call proceed.
            return 0;
        },
        &waiter);
    core->Script("UIGetJobNotesText", {true, "New text"});
    core->ToggleJobNotes();
    PlatformSetFileFaultHook(nullptr, nullptr);
    // Without this check a hook that was not called would let the next expectation pass with
    // nothing tested.
    EXPECT_GT(waiter.tries, 0);
    EXPECT_EQ(waiter.got, 0) << "the notes were free to another workstation while the save ran";

    CFileIO after;
    ASSERT_TRUE(TryLockFile(hfs, kFileRead | kFileWrite | kFileReadWrite, &after));
    // Holding a lock is not enough: it has to be on the file the path names now, not on one that
    // was replaced.
    EXPECT_TRUE(PathNamesOpenFile(hfs, &after));
    long long const size = after.GetSize();
    // A size of zero or less gives an empty string and skips the read, so a failed size query
    // shows up as a wrong text and not as a huge allocation.
    std::string seen(size > 0 ? size_t(size) : 0, 0);
    after.SetPosition(0);
    if (size > 0)
        after.Read(seen.data(), unsigned(size));
    EXPECT_EQ(seen, "New text");
    // The description opened before the save names the replaced file: the
    // lock takers never settle for it.
    EXPECT_FALSE(PathNamesOpenFile(hfs, &early));
}

// ---- A save refused --------------------------------------------------------------------------------------

namespace {

// A notes editor the test types into: what the core shows is what it reads back.
class CTypingCore : public CNotesCore {
public:
    using CNotesCore::CNotesCore;
    // The text on the screen is both what the core last showed and what the test has typed after
    // it, so a heading shown by the core comes back with the typed words when the edit ends.
    std::string screen;
    void UISetJobNotesText(int mode, char* text) override
    {
        CNotesCore::UISetJobNotesText(mode, text);
        screen = text != nullptr ? text : "";
    }
    void UIGetJobNotesText(int, char* text) override
    {
        // Copies at most 16383 characters and then the closing zero, so the caller's buffer must
        // hold 16384 bytes.
        size_t const n = std::min(screen.size(), size_t(16383));
        std::memcpy(text, screen.data(), n);
        text[n] = 0;
    }
};

// Puts the data root's folder of records in a refused state; false when this
// account cannot set it up.
struct SRefusedRecords {
    char const* label;
    // Gets the folder of records and a folder elsewhere to use as a link's target. A null function
    // marks the row of the full disk, which is produced by file faults during the save.
    std::function<bool(std::string const& records, std::string const& away)> make;
    char const* words; // the second line, before the folder
};

} // namespace

TEST_F(NotesEditing, ASaveRefusedSaysWhyLeavesTheNotesAsBeforeTheEditAndKeepsTheTypedText)
{
    std::string const records = transfer_records::RecordsFolder();
    // As the data root was given.
    std::string const recordsShown = records, root = PlatformDataRoot();
    CScratchFolder away;
    SRefusedRecords const cases[] = {
        {"the folder of records a link",
         [](std::string const& r, std::string const& a) {
             // When the path is already a link, remove_all deletes the link and leaves its target.
             // The target therefore survives from the first round, and create_directory accepts a
             // directory that exists.
             fs::remove_all(r);
             fs::create_directory(a + "/elsewhere");
             // The target is given private permissions, so that being a link is the only reason
             // left for a refusal.
             chmod((a + "/elsewhere").c_str(), 0700);
             fs::create_directory_symlink(a + "/elsewhere", r);
             return true;
         },
         "The Folder of Records is a Link and is not used:"},
        {"others may write in it", [](std::string const& r, std::string const&) { return chmod(r.c_str(), 0777) == 0; },
         "Other Users may write in the Folder of Records:"},
        {"another account's",
         [](std::string const& r, std::string const&) {
             // Giving a folder to another account needs root, so elsewhere this returns false and
             // the row is skipped. The group argument of -1 leaves the group as it is.
             return geteuid() == 0 && chown(r.c_str(), 65534, static_cast<gid_t>(-1)) == 0;
         },
         "The Folder of Records belongs to another Account:"},
        {"its group may write in it and no group is shared",
         [](std::string const& r, std::string const&) { return chmod(r.c_str(), 0770) == 0; },
         "Other Users of its Group may write in the Folder of Records:"},
        {"the data root full", nullptr, "The Disk is full:"},
    };
    for (SRefusedRecords const& c : cases) {
        for (bool hadNotes : {true, false}) {
            SCOPED_TRACE(std::string(c.label) + (hadNotes ? ", notes" : ", no notes"));
            fs::remove_all(records);
            // Called for its effect: the folder must exist again, in its normal state, before the
            // row spoils it.
            transfer_records::RecordsFolder();
            fs::remove(NotesPath());
            if (hadNotes)
                WriteAll(NotesPath(), "[Admin: 09:12, 12/15/26]\rPlates checked\r");
            std::string const before = hadNotes ? Notes() : "";
            core.reset(); // one core at a time: each installs its dialogs
            auto typing = std::make_unique<CTypingCore>(scratch.HFS());
            // The fixture's pointer has the base type, so this reference gives access to the
            // screen. It is valid until the core is reset in the next round.
            CTypingCore& editor = *typing;
            core = std::move(typing);
            editor.ToggleJobNotes();
            ASSERT_FALSE(editor.JobNotesLocked());
            ASSERT_EQ(editor.screen.substr(0, before.size()), before);
            // The old text ends with a carriage return or is empty, so the heading follows it
            // directly.
            ASSERT_EQ(editor.screen.substr(before.size(), 10), "[Operator:");
            editor.screen += "Approved by day operator: density C40 ok";
            std::string const typed = editor.screen;
            std::string folder = recordsShown;
            if (c.make == nullptr) {
                // For a full disk the message names the data root, while the other refusals name
                // the folder of records.
                folder = root;
                CFileFaults full;
                // The fault is limited to the folder of records. The notes' own folder goes on
                // working, which is what lets the heading be taken back there.
                full.OnlyUnder(records);
                full.CrashAt(1, ENOSPC);
                editor.ToggleJobNotes();
            } else {
                if (!c.make(records, away.Posix())) {
                    std::printf("skipped here: %s\n", c.label);
                    // The edit is still open when a row cannot be set up, so it is ended here
                    // before the next round starts.
                    editor.ToggleJobNotes();
                    continue;
                }
                editor.ToggleJobNotes();
            }
            EXPECT_TRUE(editor.JobNotesLocked());
            EXPECT_EQ(editor.Dialogs().Texts(),
                      (std::vector<std::string>{"Could not Save the Job Notes.\r" + std::string(c.words) + "\r  '" +
                                                folder + "'"}));
            EXPECT_EQ(fs::exists(NotesPath()), hadNotes);
            if (hadNotes)
                EXPECT_TRUE(Notes() == before) << Notes();
            EXPECT_TRUE(Others(scratch.Posix(), "00000007.txt").empty());
            // The refusal must not redraw the editor with the restored notes, or the operator's
            // typed entry would be lost. The file goes back, the screen does not.
            EXPECT_EQ(editor.screen, typed);
            CFileIO other;
            if (hadNotes)
                EXPECT_TRUE(TryLockFile(scratch.HFS("00000007.txt"), kFileRead | kFileWrite | kFileReadWrite, &other));
        }
    }
    // Later tests use the same data root, so the spoiled folder is replaced with a fresh one.
    fs::remove_all(records);
    transfer_records::RecordsFolder();
}

// ---- File information ----------------------------------------------------------------------------------

struct SSizeCase {
    std::vector<long long> sizes;
    std::vector<int> kinds;
    char const* shown;
};

class FileSize : public testing::TestWithParam<SSizeCase> {};

TEST_P(FileSize, KilobytesUpTo999ThenMegabytesWithTheCompression)
{
    CScratchFolder scratch;
    CNotesCore core(scratch.HFS());
    CRIPPage* page = core.jobs->GetJob(0)->GetPage(0);
    SSizeCase const& c = GetParam();
    // The page starts with fewer separations than some rows need, so copies of the first are
    // appended until there is one for each size. Size, compression and date are then set on each.
    while (page->GetSepCount() < int(c.sizes.size())) {
        CRIPSep sep = *page->GetSep(0);
        page->InsertSep(page->GetSepCount(), sep);
    }
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        page->GetSep(int(i))->SetFileSize(c.sizes[i]);
        page->GetSep(int(i))->SetCompression(c.kinds[i]);
        page->GetSep(int(i))->SetFileDate(1000);
    }
    // With one channel per file the sizes of the separations add up: 2048 and 4096 bytes give
    // 6144, shown as 6 KB.
    page->SetChannelsPerFile(1);
    core.BuildJobInfoText();
    ASSERT_EQ(core.infoTexts.size(), 1u);
    ASSERT_FALSE(core.infoTexts[0].empty());
    EXPECT_EQ(core.infoTexts[0][0].first, "File Size");
    EXPECT_EQ(core.infoTexts[0][0].second, c.shown);
}

// The switch to megabytes follows the rounded value: 1023487 / 1024 is just under 999.5 and shows
// 999 KB, while 1023488 / 1024 is exactly 999.5, would round to 1000 and so shows 1.0 MB. Kind 1
// adds no name, differing kinds give "Mixed", and a number without a name gives "Unknown".
INSTANTIATE_TEST_SUITE_P(Table, FileSize,
                         testing::Values(SSizeCase{{1023487}, {1}, "999 KB"}, SSizeCase{{1023488}, {1}, "1.0 MB"},
                                         SSizeCase{{2048, 4096}, {8, 1}, "6 KB, Mixed"},
                                         SSizeCase{{2048, 4096}, {8, 8}, "6 KB, LZW"},
                                         SSizeCase{{10}, {31}, "0 KB, Unknown"}));

TEST(FileDate, SharedBySelectedSeparationsAndOneChannelSelectedPagesOnly)
{
    CScratchFolder scratch;
    CNotesCore core(scratch.HFS());
    CRIPPage* page = core.jobs->GetJob(0)->GetPage(0);
    page->InsertSep(1, *page->GetSep(0));
    page->GetSep(0)->SetFileDate(5000);
    page->GetSep(1)->SetFileDate(5000);
    page->GetSep(1)->Deselect();
    page->SetChannelsPerFile(1);
    EXPECT_EQ(core.SelectedSeparationsDate(), 5000u);
    // With equal dates the first check could not tell whether the deselected separation was
    // counted. A different date on it can.
    page->GetSep(1)->SetFileDate(6000);
    EXPECT_EQ(core.SelectedSeparationsDate(), 5000u); // not selected: not counted
    page->Select();
    EXPECT_EQ(core.SelectedSeparationsDate(), 0u); // the whole page counts: two dates
    page->SetChannelsPerFile(4);
    EXPECT_EQ(core.SelectedSeparationsDate(), 5000u); // a page of several channels counts by its selection
}

// ---- Page information ------------------------------------------------------------------------------------

struct SPageInfoCase {
    int pageUnit, dotUnit;
    // The same two inches in each unit: 5.08 cm, 50.8 mm, or 144 points at 72 to the inch. The
    // pixel row keeps 600 x 300. The area is the product of the two sides.
    double width, height, area; // in the page unit
    char const* unit;
    char const* squared;
    // The 300 dots per inch are converted by the inches in the unit: 300 * 0.393700787 is about
    // 118.11 per cm.
    double dots; // resolution shown per dot unit (x); y is half of it
    char const* dotText;
};

class PageInfo : public testing::TestWithParam<SPageInfoCase> {};

std::string Number(void (*format)(char*, double), double v)
{
    char b[64];
    format(b, v);
    return b;
}

TEST_P(PageInfo, NinePairsInThePageAndDotUnits)
{
    SPageInfoCase const& c = GetParam();
    CScratchFolder scratch;
    CNotesCore core(scratch.HFS());
    core.input->SetPageUnits(c.pageUnit);
    core.input->SetDotsUnits(c.dotUnit);
    CRIPJob* job = core.jobs->GetJob(0);
    job->SetDevName("Platesetter 4");
    CRIPPage* page = job->GetPage(0);
    page->SetWidth(600);
    page->SetHeight(300);
    // The axes have different resolutions, so each side must be divided by its own: 600 / 300 and
    // 300 / 150 both give 2 inches. Swapping them would give 4 and 1.
    page->SetXResolution(300);
    page->SetYResolution(150);
    page->SetRasterDepth(8);
    page->SetInterleaving(3);
    // The band is as high as the page, 300 rows, so one band covers it. This is why "Band (Single
    // Strip)" is expected below.
    page->SetBandHeight(300);
    page->SetChannelsPerFile(4);
    core.BuildPageInfo();
    ASSERT_EQ(core.panels.size(), 1u);
    auto const& p = core.panels[0];
    ASSERT_EQ(p.size(), 9u);
    // An empty unit adds no trailing space, as for the resolution in the pixel row.
    auto with = [](std::string n, char const* u) { return u[0] != 0 ? n + " " + u : n; };
    std::string w, h;
    // Pixels are whole numbers and are shown without decimals; the other units go through the
    // format with two.
    if (c.pageUnit == 2) {
        w = "600 pixels";
        h = "300 pixels";
    } else {
        w = with(Number(FormatLocalDecimal2, c.width), c.unit);
        h = with(Number(FormatLocalDecimal2, c.height), c.unit);
    }
    // The vectors are compared as a whole, so the order of the pairs is fixed as well as their
    // text.
    CNotesCore::Pairs const expected = {
        {"Device", "Platesetter 4"},
        {"X Resolution", with(Number(FormatLocalNumber, c.dots), c.dotText)},
        {"Y Resolution", with(Number(FormatLocalNumber, c.dots / 2), c.dotText)},
        {"Image Width", w},
        {"Image Height", h},
        {"Image Area", with(Number(FormatLocalNumber, c.area), c.squared)},
        {"Raster Depth", "8 bit"},
        {"Interleaving", "Band (Single Strip)"},
        {"Channels", "4"},
    };
    EXPECT_EQ(p, expected);
}

// 600 x 300 pixels at 300 x 150 dpi: 2 x 2 inches.
INSTANTIATE_TEST_SUITE_P(Table, PageInfo,
                         testing::Values(SPageInfoCase{0, 0, 2, 2, 4, "inches", "inches^2", 300, "dpi"},
                                         SPageInfoCase{1, 1, 5.08, 5.08, 5.08 * 5.08, "cm", "cm^2",
                                                       300 * 0.393700787, "dpcm"},
                                         SPageInfoCase{2, 2, 600, 300, 180000, "pixels", "pixels^2", 300, ""},
                                         SPageInfoCase{3, 3, 50.8, 50.8, 50.8 * 50.8, "mm", "mm^2",
                                                       300 * 0.0393700787, "dpmm"},
                                         SPageInfoCase{4, 0, 144, 144, 144 * 144, "points", "points^2", 300,
                                                       "dpi"}));

TEST(PageInfo, WithoutACurrentJobEveryPairIsEmptyAndNoNotesAreShown)
{
    CScratchFolder scratch;
    CNotesCore core(scratch.HFS());
    core.input->SetCurrentJob(-1);
    core.BuildPageInfo();
    // The panel is still updated once without a job, so that what an earlier job showed is
    // cleared. The pairs it receives have empty labels and drop out of the list.
    ASSERT_EQ(core.panels.size(), 1u);
    EXPECT_TRUE(core.panels[0].empty());
    EXPECT_EQ(core.LastNotesShown(), "");
}

TEST(CompressionNames, EveryKindOfTheTable)
{
    EXPECT_STREQ(CompressionKindName(0), "Unknown");
    // Kind 1 has an empty name, which is why a file size with this kind is shown without a suffix.
    // Kinds 0 and 28, on either side of the named ones tested here, both fall back to "Unknown".
    EXPECT_STREQ(CompressionKindName(1), "");
    EXPECT_STREQ(CompressionKindName(13), "PackBits");
    EXPECT_STREQ(CompressionKindName(14), "Thunderscan");
    EXPECT_STREQ(CompressionKindName(23), "LEN(2)");
    EXPECT_STREQ(CompressionKindName(27), "PDI");
    EXPECT_STREQ(CompressionKindName(28), "Unknown");
}

} // namespace
