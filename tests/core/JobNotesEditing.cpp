// Job notes in the core: shown whole or not edited at all, signed entries,
// an edit that replaces the notes whole under their lock (also when the disk
// fails at any step), a second workstation waiting for the notes meanwhile,
// and the file information of the selected separations.
#include "core/Quarryview.h"
#include "core/ViewRecords.h"

#include "database/Options.h"
#include "foundation/FileIO.h"
#include "inputs/JobManager.h"
#include "inputs/LockedFiles.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "platform/Threads.h"

#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/ViewCore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CScratchFolder;

namespace {

std::string ReadAll(std::string const& posix)
{
    std::ifstream in(posix, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(std::string const& posix, std::string const& bytes)
{
    std::ofstream out(posix, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every item in the folder but the notes themselves.
std::vector<std::string> Others(std::string const& folder, std::string const& notes)
{
    std::vector<std::string> out;
    for (auto const& e : fs::directory_iterator(folder))
        if (e.path().filename() != notes)
            out.push_back(e.path().filename().string());
    return out;
}

// A core whose current job (number 7, in the input folder) keeps its notes
// in a scratch folder, and which keeps the job-information records it shows.
class CNotesCore : public qvtest::CViewCore {
public:
    explicit CNotesCore(std::string const& folderHFS)
    {
        ShowPage({"A.pgb"}, false);
        CConnectionManager* kinds[kMaxInputKinds] = {};
        int const n = MakeInputKindManagers(kinds);
        VisibleInputs()->Init(DataBase(), UserManager(), SiteManager(), DiskCache(), n, kinds, false);
        CTestConnection input;
        input.SetName("Proofs");
        input.SetImagePath(folderHFS.c_str());
        VisibleInputs()->InsertConnection(0, &input, kTestConnectionType);
        CConnection* stored = VisibleInputs()->GetConnection(0, kConnectionAll);
        stored->SetCurrentJob(0);
        jobs->SetContext(nullptr, stored, nullptr, nullptr, nullptr, 0);
        SetCurrentInputForTest(0);
        User().SetUserName("Operator");
        OptionsManager()->SetDisableJobNotes(false);
    }

    std::vector<std::vector<std::pair<std::string, std::string>>> infoTexts;
    void UISetJobInfoText(void* record) override
    {
        qvtest::CViewCore::UISetJobInfoText(record);
        auto const* r = static_cast<SJobInfoRecord const*>(record);
        std::vector<std::pair<std::string, std::string>> pairs;
        for (auto const& p : r->pairs)
            if (p.label[0] != 0)
                pairs.emplace_back(p.label, p.value);
        infoTexts.push_back(pairs);
    }
    std::string LastNotesShown() const
    {
        auto shown = CallsOf("UISetJobNotesText");
        return shown.empty() ? std::string("(none)") : shown.back().args[1];
    }
};

class NotesEditing : public testing::Test {
protected:
    std::string NotesPath() const { return scratch.Posix("00000007.txt"); }
    std::string Notes() const { return ReadAll(NotesPath()); }

    CScratchFolder scratch;
    std::unique_ptr<CNotesCore> core = std::make_unique<CNotesCore>(scratch.HFS());
};

// ---- Shown whole, or not edited --------------------------------------------------------------------

TEST_F(NotesEditing, NotesOfTheLargestSizeAreShownWhole)
{
    std::string const notes(16383, 'n');
    WriteAll(NotesPath(), notes);
    EXPECT_TRUE(core->LoadJobNotes(nullptr));
    EXPECT_TRUE(core->LastNotesShown() == notes);
    EXPECT_TRUE(std::string(core->JobNotesText()) == notes);
}

TEST_F(NotesEditing, TooLargeNotesAreNeverEditedNorWrittenOver)
{
    std::string const notes(16384, 'n');
    WriteAll(NotesPath(), notes);
    core->Script("UIGetJobNotesText", {true, "what the editor holds"});
    for (int i = 0; i < 2; ++i) {
        core->ToggleJobNotes();
        EXPECT_TRUE(core->JobNotesLocked()) << i;
        EXPECT_EQ(core->LastNotesShown(), "Error: Too large Notes file.");
        // The error is shown, never kept as the notes.
        EXPECT_EQ(std::string(core->JobNotesText()), "");
    }
    EXPECT_TRUE(core->CallsOf("UIGetJobNotesText").empty());
    EXPECT_TRUE(Notes() == notes);
    // And the notes are not left locked.
    CFileIO other;
    EXPECT_TRUE(TryLockFile(scratch.HFS("00000007.txt"), kFileRead | kFileWrite | kFileReadWrite, &other));
}

TEST_F(NotesEditing, NotesStampedPastTheLimitStayWholeAndAreNotEdited)
{
    std::string const notes(16370, 'n');
    WriteAll(NotesPath(), notes);
    core->ToggleJobNotes();
    EXPECT_TRUE(core->JobNotesLocked());
    std::string const after = Notes();
    EXPECT_GT(after.size(), 16383u);
    EXPECT_TRUE(after.compare(0, notes.size(), notes) == 0);
    EXPECT_EQ(after.substr(notes.size(), 10), "[Operator:");
    EXPECT_EQ(core->LastNotesShown(), "Error: Too large Notes file.");
    core->ToggleJobNotes();
    EXPECT_TRUE(Notes() == after);
}

// ---- Signed entries -----------------------------------------------------------------------------------

struct SInitialsCase {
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
    std::string const head = std::string("[") + GetParam().author + ": ";
    ASSERT_EQ(notes.substr(0, head.size()), head);
    size_t const end = notes.find("]\r");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(notes.substr(end), "]\rPlates checked\r");
}

INSTANTIATE_TEST_SUITE_P(Table, Initials,
                         testing::Values(SInitialsCase{"John  Smith", "JS"}, SInitialsCase{"Administrator", "Admin"},
                                         SInitialsCase{"Operator", "Operator"}, SInitialsCase{"Ann Lee", "AL"},
                                         SInitialsCase{"Trailing ", "Trailing "}));

TEST_F(NotesEditing, DisabledNotesAreNeitherStampedNorShownNorEdited)
{
    WriteAll(NotesPath(), "Kept\r");
    core->OptionsManager()->SetDisableJobNotes(true);
    EXPECT_FALSE(core->AddJobNoteStamp(nullptr, nullptr));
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
    EXPECT_EQ(std::string(core->JobNotesText()).substr(0, 10), "Old entry\r");
    // While edited, the notes are held.
    CFileIO other;
    EXPECT_FALSE(TryLockFile(scratch.HFS("00000007.txt"), kFileRead | kFileWrite | kFileReadWrite, &other));
    core->Script("UIGetJobNotesText", {true, "Rewritten"});
    core->ToggleJobNotes();
    EXPECT_TRUE(core->JobNotesLocked());
    EXPECT_EQ(Notes(), "Rewritten");
    EXPECT_TRUE(Others(scratch.Posix(), "00000007.txt").empty());
    EXPECT_TRUE(TryLockFile(scratch.HFS("00000007.txt"), kFileRead | kFileWrite | kFileReadWrite, &other));
}

TEST_F(NotesEditing, AFailureAtAnyStepKeepsTheNotesAndTheEditAndLeavesNoTemporaryFile)
{
    WriteAll(NotesPath(), "Old entry\r");
    core->ToggleJobNotes();
    std::string const old = Notes();
    core->Script("UIGetJobNotesText", {true, "New text"});
    int const steps = CountFileCalls([&] { core->ToggleJobNotes(); }, scratch.Posix());
    ASSERT_GT(steps, 3);
    ASSERT_EQ(Notes(), "New text");
    int handled = 0;
    for (int k = 1; k <= steps; ++k) {
        WriteAll(NotesPath(), "Old entry\r");
        core.reset(); // one core at a time: each installs its dialogs
        core = std::make_unique<CNotesCore>(scratch.HFS());
        core->ToggleJobNotes();
        std::string const before = Notes();
        core->Script("UIGetJobNotesText", {true, "New text"});
        {
            CFileFaults faults;
            faults.OnlyUnder(scratch.Posix());
            faults.FailAt(k);
            core->ToggleJobNotes();
        }
        std::string const after = Notes();
        EXPECT_TRUE(after == before || after == "New text") << "step " << k << ": " << after.size();
        EXPECT_TRUE(Others(scratch.Posix(), "00000007.txt").empty()) << "step " << k;
        if (after == before) {
            ++handled;
            // Handled: said so, and the edit goes on with the notes held.
            EXPECT_FALSE(core->JobNotesLocked()) << k;
            EXPECT_EQ(core->Dialogs().Texts(), (std::vector<std::string>{"The job notes could not be saved."})) << k;
            core->Script("UIGetJobNotesText", {true, "New text"});
            core->ToggleJobNotes();
            EXPECT_EQ(Notes(), "New text") << k;
        }
        EXPECT_TRUE(core->JobNotesLocked()) << k;
    }
    // The temporary file's creation, writing, syncing and renaming can each fail.
    EXPECT_GE(handled, 4);
}

TEST_F(NotesEditing, ACrashAtAnyStepLeavesTheOldOrTheNewNotesNeverCut)
{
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
        std::string const before = Notes();
        core->Script("UIGetJobNotesText", {true, newText});
        {
            CFileFaults faults;
            faults.OnlyUnder(scratch.Posix());
            faults.CrashAt(k);
            core->ToggleJobNotes();
            core.reset(); // the machine stops: the process goes with its descriptors
        }
        std::string const after = Notes();
        EXPECT_TRUE(after == before || after == newText) << "step " << k << ": " << after.size();
        olds += after == before;
        news += after == newText;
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
    CFileIO early;
    ASSERT_TRUE(early.Open(hfs.c_str(), kFileRead | kFileWrite | kFileReadWrite));

    std::atomic<bool> got{false};
    std::string seen;
    bool namedByPath = false;
    std::thread waiter([&] {
        CFileIO file;
        for (int i = 0; i < 2000 && !got; ++i) {
            if (TryLockFile(hfs, kFileRead | kFileWrite | kFileReadWrite, &file)) {
                namedByPath = PathNamesOpenFile(hfs, &file);
                long long const size = file.GetSize();
                seen.assign(size > 0 ? size_t(size) : 0, 0);
                file.SetPosition(0);
                if (size > 0)
                    file.Read(seen.data(), unsigned(size));
                got = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got.load());
    core->Script("UIGetJobNotesText", {true, "New text"});
    core->ToggleJobNotes();
    waiter.join();
    ASSERT_TRUE(got.load());
    EXPECT_TRUE(namedByPath);
    EXPECT_EQ(seen, "New text");
    // The description opened before the save names the replaced file: the
    // lock takers never settle for it.
    EXPECT_FALSE(PathNamesOpenFile(hfs, &early));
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
    while (page->GetSepCount() < int(c.sizes.size())) {
        CRIPSep sep = *page->GetSep(0);
        page->InsertSep(page->GetSepCount(), sep);
    }
    for (size_t i = 0; i < c.sizes.size(); ++i) {
        page->GetSep(int(i))->SetFileSize(c.sizes[i]);
        page->GetSep(int(i))->SetCompression(c.kinds[i]);
        page->GetSep(int(i))->SetFileDate(1000);
    }
    page->SetChannelsPerFile(1);
    core.BuildJobInfoText();
    ASSERT_EQ(core.infoTexts.size(), 1u);
    ASSERT_FALSE(core.infoTexts[0].empty());
    EXPECT_EQ(core.infoTexts[0][0].first, "File Size");
    EXPECT_EQ(core.infoTexts[0][0].second, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, FileSize,
                         testing::Values(SSizeCase{{1023487}, {1}, "999 KB"}, SSizeCase{{1023488}, {1}, "1.0 MB"},
                                         SSizeCase{{2048, 4096}, {8, 1}, "6 KB, Mixed"},
                                         SSizeCase{{2048, 4096}, {8, 8}, "6 KB, LZW"},
                                         SSizeCase{{10}, {31}, "0 KB, Unknown"}));

TEST(CompressionNames, EveryKindOfTheTable)
{
    EXPECT_STREQ(CompressionKindName(0), "Unknown");
    EXPECT_STREQ(CompressionKindName(1), "");
    EXPECT_STREQ(CompressionKindName(13), "PackBits");
    EXPECT_STREQ(CompressionKindName(14), "Thunderscan");
    EXPECT_STREQ(CompressionKindName(23), "LEN(2)");
    EXPECT_STREQ(CompressionKindName(27), "PDI");
    EXPECT_STREQ(CompressionKindName(28), "Unknown");
}

} // namespace
