// What a stranger who may write the input folder can make the recovery of
// jobs cut short do: records planted where a stranger writes are never acted
// on, a folder swapped for a link at any moment of a genuine recovery makes
// the act fail rather than reach outside, nothing planted stalls a scan, a
// machine cloned from this one keeps its live work, and the empty notes file
// that only locked a job goes with the rest after a crash.
#include "foundation/FileIO.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "support/DecisionRuns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

void WriteBytes(std::string const& posix, std::string const& bytes)
{
    std::ofstream(posix, std::ios::binary) << bytes;
}

bool Present(std::string const& posix)
{
    struct stat st;
    return lstat(posix.c_str(), &st) == 0;
}

std::string Tail(long pid, int n, std::string const& host = PlatformHostTag(),
                 std::string const& boot = PlatformBootTag())
{
    return std::to_string(pid) + "-" + std::to_string(n) + "-" + host + "-" + boot + ".tmp";
}

std::string Field(std::string const& value)
{
    return std::to_string(value.size()) + ":" + value + "\n";
}

// A page operation's step, as the commits write them (HFS paths).
std::string Step(std::string const& temporary, std::string const& destination, std::string const& source, bool drop,
                 bool copy, bool rewrite = false, std::string const& jobName = "")
{
    return std::string("P ") + (drop ? "1" : "0") + (copy ? "1" : "0") + "0" + (rewrite ? "1" : "0") + "\n" +
           Field("Flyer") + Field(temporary) + Field(destination) + Field(source) + Field(jobName) + Field("") +
           Field("");
}

int Mentions(std::vector<std::string> const& lines, std::string const& what)
{
    int n = 0;
    for (std::string const& line : lines)
        n += line.find(what) != std::string::npos ? 1 : 0;
    return n;
}

// Every file below a folder with its bytes (links as "-> target").
std::map<std::string, std::string> Tree(std::string const& root)
{
    std::map<std::string, std::string> all;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string const path = it->path().string();
        if (it->is_symlink())
            all[path] = "-> " + std::filesystem::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            all[path] = ReadWholeFile(path);
    }
    return all;
}

// ---- Planted records and files -----------------------------------------------------------------------

struct SPlanted {
    char const* label;
    // Plants what a stranger can; gives the files that must come out of
    // the recovery byte for byte as they were.
    std::function<void(CDecisionInput&, CScratchFolder& away, long dead, std::vector<std::string>* kept)> plant;
};

TEST(RecoveryForgery, NothingPlantedInAJobsFolderIsActedOnOrStallsTheScan)
{
    SPlanted const cases[] = {
        {"an earlier step of a forged record moves a planted folder holding a link into a later step's path",
         [](CDecisionInput& f, CScratchFolder& away, long dead, std::vector<std::string>* kept) {
             WriteBytes(away.Posix("Notes.txt"), "the operator's notes");
             kept->push_back(away.Posix("Notes.txt"));
             std::string const bait = f.inputRoot + "/Bait~qvs" + Tail(dead, 1);
             std::filesystem::create_directory(bait);
             std::filesystem::create_symlink(away.Posix(), bait + "/k");
             std::string const drop = HFSOf(f.inputRoot + "/Drop", true);
             std::string const text =
                 "QVTRANSFER 2\n" +
                 Step(HFSOf(bait, false), HFSOf(f.inputRoot + "/Drop", false), HFSOf(f.inputRoot + "/Drop", false), false,
                      false) +
                 Step("", HFSOf(f.inputRoot + "/Copy.txt", false), drop + "k:Notes.txt", true, true) + "E\n";
             WriteBytes(f.inputRoot + "/.qvtransfer~qv" + Tail(dead, 9), text);
         }},
        {"a stranger's record in the input aims at the output's and the backup's files",
         [](CDecisionInput& f, CScratchFolder&, long dead, std::vector<std::string>* kept) {
             std::string const saved = f.backupRoot + "/Saved.qvt", sent = f.outputRoot + "/Sent.qvt";
             std::string const flyer = f.inputRoot + "/Flyer.qvt";
             kept->insert(kept->end(), {saved, sent, flyer});
             std::string const text =
                 "QVTRANSFER 2\n" + Step("", "", HFSOf(saved, false), true, false) +
                 Step("", HFSOf(sent, false), HFSOf(sent, false), false, false, true, "Forged") +
                 Step("", HFSOf(f.inputRoot + "/Stolen.qvt", false), HFSOf(f.backupRoot + "/Saved.qvt", false), false,
                      false) +
                 "E\n";
             WriteBytes(f.inputRoot + "/.qvtransfer~qv" + Tail(dead, 9), text);
             // The same in the earlier form, a transfer undoing a page into the backup.
             std::string const older = "QVTRANSFER 1\nF 00\n" + Field(HFSOf(f.backupRoot + "/Flyer.qvt", false)) +
                                       Field(HFSOf(f.inputRoot + "/Flyer~qv" + Tail(dead, 2), false)) + Field("") +
                                       Field(HFSOf(flyer, false)) + Field("") + "E\nR\n";
             WriteBytes(f.inputRoot + "/.qvtransfer~qv" + Tail(dead, 8), older);
         }},
        {"a FIFO beside the aside of its name",
         [](CDecisionInput& f, CScratchFolder&, long dead, std::vector<std::string>* kept) {
             std::string const aside = f.inputRoot + "/.Pipe.qvaside-h" + PlatformHostTag() + "-b" +
                                       PlatformBootTag() + "-" + std::to_string(dead) + "-0";
             ASSERT_EQ(mkfifo((f.inputRoot + "/Pipe").c_str(), 0666), 0);
             WriteBytes(aside, "a page set aside");
             kept->push_back(aside);
         }},
        {"a record of eight megabytes of empty lines",
         [](CDecisionInput& f, CScratchFolder&, long dead, std::vector<std::string>* kept) {
             WriteBytes(f.inputRoot + "/.qvtransfer~qv" + Tail(dead, 9), std::string(8 << 20, '\n'));
             kept->push_back(f.inputRoot + "/Flyer.qvt");
         }},
        {"a sparse record of four gigabytes",
         [](CDecisionInput& f, CScratchFolder&, long dead, std::vector<std::string>*) {
             std::string const record = f.inputRoot + "/.qvtransfer~qv" + Tail(dead, 9);
             int const fd = open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(ftruncate(fd, 4LL << 30), 0);
             close(fd);
         }},
    };
    for (SPlanted const& c : cases) {
        SCOPED_TRACE(c.label);
        CDecisionInput fixture;
        fixture.Build();
        CScratchFolder away;
        std::vector<std::string> kept;
        c.plant(fixture, away, DeadPid(), &kept);
        std::map<std::string, std::string> before;
        for (std::string const& path : kept)
            before[path] = ReadWholeFile(path);
        auto const awayBefore = Tree(away.Posix());

        std::vector<std::string> done, again;
        long long read = 0;
        std::vector<std::vector<std::string>> scans;
        ASSERT_TRUE(ScansInAChild(fixture, 2, 0, 60, &scans, &read)) << "the scan hung or died";
        done = scans[0];
        again = scans[1];
        // Nothing planted is read: a few records' worth is the scan's own.
        if (read >= 0)
            EXPECT_LT(read, 4LL << 20) << "planted bytes were read";

        for (auto const& [path, bytes] : before)
            EXPECT_EQ(ReadWholeFile(path), bytes) << path;
        EXPECT_EQ(Tree(away.Posix()), awayBefore) << "nothing outside the input changed";
        EXPECT_FALSE(Present(fixture.inputRoot + "/Drop"));
        EXPECT_FALSE(Present(fixture.inputRoot + "/Copy.txt"));
        EXPECT_FALSE(Present(fixture.inputRoot + "/Stolen.qvt"));
        EXPECT_EQ(Mentions(done, "completed"), 0);
        EXPECT_EQ(Mentions(done, "put back whole:"), 0);
        EXPECT_FALSE(done.empty()) << "what was left alone is told";
        // A second scan tells nothing again.
        for (std::string const& line : done)
            EXPECT_EQ(Mentions(again, line), 0) << line;
    }
}

// ---- A folder swapped for a link while a genuine record is acted on ---------------------------------------

// Swaps one folder for a link to a folder outside at the given file call.
struct SSwapAt {
    int call = 0; // 1-based; 0 counts only
    int seen = 0;
    std::string folder, outside;
    bool swapped = false;

    static int Hook(void* context, SFileCall const&)
    {
        auto* self = static_cast<SSwapAt*>(context);
        if (++self->seen == self->call && !self->swapped) {
            self->swapped = true;
            std::filesystem::rename(self->folder, self->folder + ".real");
            std::filesystem::create_symlink(self->outside, self->folder);
        }
        return 0;
    }
};

// A job of two pages in the input's sub-folder "Job", the first moved to
// "BKWApproved/Job" when the program died.
struct SCutShort {
    CScratchFolder scratch;
    std::string input = scratch.Posix("Input");
    std::string outside = scratch.Posix("Outside");

    void Make()
    {
        std::filesystem::create_directories(input + "/Job");
        std::filesystem::create_directories(input + "/BKWApproved/Job");
        std::filesystem::create_directories(outside);
        WriteBytes(input + "/Job/A.qvt", "page A");
        WriteBytes(input + "/Job/B.qvt", "page B");
        WriteBytes(outside + "/Keep.txt", "the operator's");
        CJobTransfer transfer(false);
        transfer.SetRoot(HFSOf(input, true));
        transfer.SetHome(HFSOf(input + "/Job", true));
        for (char const* name : {"A.qvt", "B.qvt"})
            transfer.Add(0, 0, HFSOf(input + "/Job/" + name, false), HFSOf(input + "/BKWApproved/Job/" + name, false),
                         false);
        ASSERT_TRUE(transfer.Begin());
        CJobTransfer::Step_Type step;
        bool stranded = false;
        ASSERT_TRUE(transfer.Transfer(0, nullptr, &step, &stranded));
        // The object goes without Undo or Commit: the record stays, unheld.
    }

    int Recover(SSwapAt* swap)
    {
        PlatformSetFileFaultHook(&SSwapAt::Hook, swap);
        CTransferRecovery::RecoverCutShort({HFSOf(input, true)}, nullptr);
        PlatformSetFileFaultHook(nullptr, nullptr);
        return swap->seen;
    }
};

TEST(RecoveryForgery, AFolderSwappedForALinkAtAnyStepMakesTheActFailNeverReachOutside)
{
    int calls = 0;
    {
        SCutShort clean;
        clean.Make();
        SSwapAt count;
        calls = clean.Recover(&count);
        EXPECT_EQ(ReadWholeFile(clean.input + "/Job/A.qvt"), "page A") << "put back when nothing interferes";
    }
    ASSERT_GT(calls, 0);
    for (char const* folder : {"Job", "BKWApproved/Job", "BKWApproved"}) {
        for (int k = 1; k <= calls; ++k) {
            SCOPED_TRACE(std::string(folder) + ", swapped at call " + std::to_string(k));
            SCutShort run;
            run.Make();
            SSwapAt swap;
            swap.call = k;
            swap.folder = run.input + "/" + folder;
            swap.outside = run.outside;
            run.Recover(&swap);
            ASSERT_TRUE(swap.swapped);
            auto const outside = Tree(run.outside);
            ASSERT_EQ(outside.size(), 1u) << ::testing::PrintToString(outside);
            EXPECT_EQ(outside.begin()->second, "the operator's");
            // Both pages are still in the input, each once.
            int a = 0, b = 0;
            for (auto const& [path, bytes] : Tree(run.input)) {
                a += bytes == "page A" ? 1 : 0;
                b += bytes == "page B" ? 1 : 0;
            }
            EXPECT_EQ(a, 1);
            EXPECT_EQ(b, 1);
        }
    }
}

// ---- A machine cloned from this one -----------------------------------------------------------------------

// A spare made now by a process acting as this host after another boot.
std::string SpareOfAClone(CDecisionInput& fixture, std::string const& boot)
{
    std::string const file = fixture.scratch->Posix("made.txt");
    pid_t const child = fork();
    if (child == 0) {
        setenv("QUARRYVIEW_BOOT_TAG", boot.c_str(), 1);
        std::string const made = transfer_records::NameOfOurs(HFSOf(fixture.inputRoot + "/Flyer.qvt", false), false,
                                                              transfer_records::kSpareMark);
        std::string posix;
        if (transfer_records::CFolderLayer({HFSOf(fixture.inputRoot, true)}).CreateNew(made) == 0 &&
            PlatformHFSToPOSIX(made.c_str(), &posix)) {
            WriteBytes(posix, "a result being written");
            WriteBytes(file, posix);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::string const spare = ReadWholeFile(file);
    std::filesystem::remove(file);
    return spare;
}

TEST(RecoveryForgery, AClonesLiveWorkIsNotTakenForAnEarlierBootsOfThisHost)
{
    std::string const otherBoot = PlatformBootTag() == "0badb007" ? "1badb007" : "0badb007";
    CDecisionInput fixture;
    fixture.Build();
    std::string const spare = SpareOfAClone(fixture, otherBoot);
    ASSERT_FALSE(spare.empty());

    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_EQ(ReadWholeFile(spare), "a result being written") << "changed in this boot: not an earlier boot's";

    // Even had this boot begun after it was written, no clock makes it an
    // earlier boot's: no record of ours names it, so it stays.
    setenv("QUARRYVIEW_BOOT_TIME", std::to_string(time(nullptr) + 3600).c_str(), 1);
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    unsetenv("QUARRYVIEW_BOOT_TIME");
    EXPECT_EQ(ReadWholeFile(spare), "a result being written");
    // Its machine tag is this one's: told as this workstation's, never acted on.
    EXPECT_EQ(Mentions(done, "stands under a name this workstation left before it last started: '" + spare + "'"), 1)
        << ::testing::PrintToString(done);
}

// ---- The notes file that only locked a job ---------------------------------------------------------------

TEST(RecoveryForgery, TheEmptyNotesFileThatOnlyLockedAJobGoesAfterACrash)
{
    CDecisionInput fixture;
    fixture.Build();
    ASSERT_TRUE(fixture.Refresh());
    std::string const notes = fixture.inputRoot + "/00000007.txt";
    ASSERT_FALSE(Present(notes));
    pid_t const child = fork();
    if (child == 0) {
        CFileIO file;
        bool created = false;
        bool const held = fixture.jobs->OpenJobNotes(fixture.Job(7), &file, &created);
        // Killed while deciding: nothing is closed or removed.
        _exit(held && created ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(Present(notes));

    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_FALSE(Present(notes));

    // Notes with text, or an empty file another made, stay.
    WriteBytes(notes, "");
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_TRUE(Present(notes));
}

} // namespace
