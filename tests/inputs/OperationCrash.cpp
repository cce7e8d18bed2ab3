// Page operations and Modify cut short by a crash at every step of a clean
// run's commit (see CrashSteps), and once while the results are written (the run in a
// child process that then dies, as the program would), then recovered as the
// next start would: the run is wholly undone (a crash before its commit
// began: its record is held, its spares go with it) or wholly done, every page listed once, no temporary or record left. Also the recovery of a commit record in
// which a result can no longer arrive, the sweep of spare temporaries, and
// the stored job list refused after a recovery changed the files.
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/TransferRecovery.h"
#include "inputs/folders/OperationCommit.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/PageOperation.h"

#include "support/DecisionRuns.h"
#include "support/OperationFakes.h"
#include "support/PageOperationRuns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

void WritePosix(std::string const& posix, std::string const& bytes)
{
    std::ofstream(posix, std::ios::binary) << bytes;
}

using SCrashCase = SOperationCase;

bool RunCase(CDecisionInput& f, SCrashCase const& c)
{
    return RunOperationCase(f, c);
}

// Runs the case in a child whose file calls fail from step k on, as a process
// killed there would leave the folders.
void RunCutShortInChild(CDecisionInput& f, SCrashCase const& c, int k)
{
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        {
            CAnsweringDialogs dialogs;
            CFakeTicks ticks(1000, 700);
            CFileFaults faults;
            for (std::string const& folder : f.Watched())
                faults.AlsoUnder(folder);
            faults.CrashAt(k);
            RunCase(f, c);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the run died: " << status;
}

std::unique_ptr<CDecisionInput> FreshInput(SCrashCase const& c)
{
    auto fixture = std::make_unique<CDecisionInput>();
    fixture->Build();
    EXPECT_TRUE(fixture->Refresh());
    SelectFiles(*fixture, c);
    return fixture;
}

// The folders without the empty notes files a job's lock may leave.
Snapshot Files(CDecisionInput const& f)
{
    Snapshot all = f.Snapshot();
    // The records this fixture's commits keep in the data root's folder of records.
    std::string const mine = HFSOf(f.scratch->Posix(), true);
    for (auto const& entry : std::filesystem::directory_iterator(CTransferRecovery::RecordsFolder())) {
        std::string const bytes = ReadWholeFile(entry.path().string());
        if (bytes.find(mine) != std::string::npos)
            all["Records/" + entry.path().filename().string()] = bytes;
    }
    for (auto it = all.begin(); it != all.end();)
        it = EndsWith(it->first, ".txt") && it->second.empty() ? all.erase(it) : std::next(it);
    return all;
}

bool HasRecord(Snapshot const& files)
{
    for (auto const& [path, bytes] : files)
        if (path.find("/.qvtransfer~qv") != std::string::npos)
            return true;
    return false;
}

// Whether the record of a commit that began stands: whole and marked begun
// (one cut short while being written, or still held while its results were
// made, names a commit that never began).
bool HasBegunRecord(Snapshot const& files)
{
    for (auto const& [path, bytes] : files)
        if (path.find("/.qvtransfer~qv") != std::string::npos && bytes.find("\nE\nC\n") != std::string::npos)
            return true;
    return false;
}

int Mentions(std::vector<std::string> const& lines, std::string const& what)
{
    int n = 0;
    for (std::string const& line : lines)
        n += line.find(what) != std::string::npos ? 1 : 0;
    return n;
}

// The crash steps of a clean run: from the commit record's creation (which
// precedes every spare) to the end every call on the record and every call
// that changes a name (rename, link, unlink), and the first making and the
// first write of a spare (a run cut short before its commit: the held
// record's spares go, its sources untouched). A crash inside a spare's
// writing leaves the names a crash at its first write leaves, so those
// calls are skipped: each crash is a fork and a recovery, which the
// sanitizers make dear.
std::vector<int> CrashSteps(std::vector<CFileFaults::SCall> const& calls)
{
    std::vector<int> steps;
    size_t from = calls.size();
    for (size_t i = 0; i < calls.size() && from == calls.size(); ++i)
        if (calls[i].kind == kFileCallCreate && calls[i].path.find("/.qvtransfer~qv") != std::string::npos)
            from = i;
    bool made = false, written = false;
    for (size_t i = from; i < calls.size(); ++i) {
        FileCall_Type const kind = calls[i].kind;
        bool const spare = calls[i].path.find("~qvs") != std::string::npos;
        bool take = calls[i].path.find("/.qvtransfer~qv") != std::string::npos || kind == kFileCallRename ||
                    kind == kFileCallLink || kind == kFileCallUnlink;
        if (spare && kind == kFileCallCreate && !made)
            take = made = true;
        if (spare && kind == kFileCallWrite && !written)
            take = written = true;
        if (take)
            steps.push_back(int(i) + 1);
    }
    return steps;
}

void CrashLoop(SCrashCase const& c)
{
    Snapshot before, done;
    std::vector<int> crashes;
    int steps = 0;
    {
        std::unique_ptr<CDecisionInput> fixture = FreshInput(c);
        before = Files(*fixture);
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        CFileFaults counting;
        for (std::string const& folder : fixture->Watched())
            counting.AlsoUnder(folder);
        ASSERT_TRUE(RunCase(*fixture, c)) << c.name;
        crashes = CrashSteps(counting.Calls());
        steps = counting.Count();
        done = Files(*fixture);
        ASSERT_FALSE(before == done) << c.name;
        ASSERT_FALSE(HasRecord(done));
    }
    // A first write of a result and at least the record's own calls.
    ASSERT_GE(crashes.size(), 4u);
    for (size_t n = 0; n < crashes.size(); ++n) {
        int const k = crashes[n];
        std::unique_ptr<CDecisionInput> fixture = FreshInput(c);
        ASSERT_NO_FATAL_FAILURE(RunCutShortInChild(*fixture, c, k));
        SCOPED_TRACE(std::string(c.name) + ", crash at step " + std::to_string(k) + " of " + std::to_string(steps));

        bool const recorded = HasBegunRecord(Files(*fixture));
        // After every third crash a first recovery is itself cut short.
        bool const cut = n % 3 == 1;
        if (cut)
            RecoverInChild(*fixture, 1 + (n / 3) % 9);
        std::vector<std::string> lines;
        fixture->NewManager()->RecoverCutShortTransfers(&lines);

        Snapshot const after = Files(*fixture);
        for (auto const& [path, bytes] : after)
            EXPECT_FALSE(IsTemporary(path)) << path << " is left";
        // Never half: the run is undone (no commit had begun) or done.
        EXPECT_TRUE(after == before || after == done)
            << "against the start:" << Difference(before, after) << "; against the end:" << Difference(done, after);
        if (recorded)
            EXPECT_TRUE(after == done) << "a commit that had begun is not completed:" << Difference(done, after);
        if (recorded && !cut)
            EXPECT_EQ(Mentions(lines, "A page operation cut short was completed"), 1) << ::testing::PrintToString(lines);
        // One that had not begun is given up, never completed.
        if (!recorded && !cut)
            EXPECT_EQ(Mentions(lines, "A page operation cut short was completed"), 0)
                << ::testing::PrintToString(lines);

        // Every page listed once by the next scan.
        std::map<std::string, int> const listed = ListedFiles(*fixture);
        int total = 0;
        for (auto const& [file, count] : listed) {
            EXPECT_EQ(count, 1) << file;
            total += count;
        }
        int pages = 0;
        for (auto const& [path, bytes] : after)
            pages += EndsWith(path, ".qvt") && path.rfind("Backup/", 0) != 0 ? 1 : 0;
        EXPECT_EQ(total, pages);
        if (testing::Test::HasFailure())
            return;
    }
}

SCrashCase RotateBeside()
{
    SCrashCase c{"rotate beside its source", kOperationTypeRotate, {"Brochure 1 C.qvt"}};
    c.newNames = {"Brochure 1 C r.qvt"};
    return c;
}

SCrashCase ReplaceInPlace()
{
    SCrashCase c{"clean over the sources", kOperationTypeClean, {"Brochure 1 C.qvt", "Brochure 1 M.qvt"}};
    c.replace = true;
    return c;
}

SCrashCase RenameDroppingSources()
{
    SCrashCase c{"clean under new names", kOperationTypeClean, {"Brochure 1 C.qvt", "Brochure 1 M.qvt"}};
    c.drop = true;
    c.newNames = {"New C.qvt", "New M.qvt"};
    return c;
}

SCrashCase MergeDroppingSources()
{
    SCrashCase c{"merge under a new name", kOperationTypeMerge, {"Brochure 1 C.qvt", "Brochure 1 M.qvt"}};
    c.drop = true;
    c.newNames = {"Merged.qvt"};
    return c;
}

SCrashCase ModifyRenamingAndRecolouring()
{
    SCrashCase c{"modify: renamed and recoloured", kModify, {"Brochure 1 C.qvt", "Brochure 1 M.qvt"}};
    c.drop = true;
    c.newNames = {"Spot C.qvt", "Spot M.qvt"};
    c.color = "Spot";
    return c;
}

SCrashCase ModifyCopying()
{
    SCrashCase c{"modify: a copy in front, recoloured", kModify, {"Brochure 1 C.qvt"}};
    c.newNames = {"Copy C.qvt"};
    c.color = "Spot";
    return c;
}

TEST(PageOperationCrash, RotateAddingAResultBesideItsSource) { CrashLoop(RotateBeside()); }
TEST(PageOperationCrash, ResultsReplacingTheirSources) { CrashLoop(ReplaceInPlace()); }
TEST(PageOperationCrash, ResultsUnderNewNamesDroppingTheirSources) { CrashLoop(RenameDroppingSources()); }
TEST(PageOperationCrash, MergeDroppingItsSources) { CrashLoop(MergeDroppingSources()); }
TEST(PageOperationCrash, ModifyRenamingAndRewritingHeaders) { CrashLoop(ModifyRenamingAndRecolouring()); }
TEST(PageOperationCrash, ModifyCopyingAndRewritingTheHeader) { CrashLoop(ModifyCopying()); }

// The clean runs themselves: the Modify's header edit reaches the file, and
// the results are the operation's (so the loops compare against real work).
TEST(PageOperationCrash, CleanRunsLeaveTheResultsTheLoopsExpect)
{
    {
        SCrashCase const c = ModifyRenamingAndRecolouring();
        std::unique_ptr<CDecisionInput> f = FreshInput(c);
        CAnsweringDialogs dialogs;
        ASSERT_TRUE(RunCase(*f, c));
        Snapshot const after = Files(*f);
        EXPECT_FALSE(after.count("Input/Brochure 1 C.qvt"));
        ASSERT_TRUE(after.count("Input/Spot C.qvt"));
        EXPECT_NE(after.at("Input/Spot C.qvt").find(" Spot\n"), std::string::npos);
        EXPECT_EQ(after.at("Input/Spot C.qvt").find(" Cyan\n"), std::string::npos);
    }
    {
        SCrashCase const c = RenameDroppingSources();
        std::unique_ptr<CDecisionInput> f = FreshInput(c);
        CAnsweringDialogs dialogs;
        ASSERT_TRUE(RunCase(*f, c));
        Snapshot const after = Files(*f);
        EXPECT_FALSE(after.count("Input/Brochure 1 C.qvt"));
        ASSERT_TRUE(after.count("Input/New C.qvt"));
        EXPECT_NE(after.at("Input/New C.qvt").find("jobutf8 made Brochure 1 C.qvt"), std::string::npos);
    }
}

// ---- A commit record recovered by hand-made states ----------------------------------------------

// Four results of one commit, each found in another state by the recovery:
// one still under its temporary (it goes to its new name, its source goes),
// one already at its name (only its source goes), one whose temporary and
// name are both gone (given up: its source stays though it was to go), one
// whose new name another file took meanwhile (given up: that file and the
// source stay, the temporary goes).
TEST(PageOperationRecovery, EachResultArrivesOrIsGivenUpWithItsSourceKept)
{
    CScratchFolder folder;
    ASSERT_TRUE(folder.Valid());
    struct SState {
        char const* source;
        char const* destination;
        bool atTemporary, atDestination, taken;
    } const states[] = {
        {"A.qvt", "A new.qvt", true, false, false},
        {"B.qvt", "B new.qvt", false, true, false},
        {"C.qvt", "C new.qvt", false, false, false},
        {"D.qvt", "D new.qvt", true, false, true},
    };
    COperationCommit* commit = new COperationCommit(folder.HFS(), {folder.HFS()});
    std::vector<std::string> temporaries;
    for (SState const& s : states) {
        WritePosix(folder.Posix(s.source), std::string("source ") + s.source);
        std::string temporary;
        temporary = transfer_records::NameOfOurs(folder.HFS(s.source), false, transfer_records::kSpareMark);
        ASSERT_EQ(transfer_records::CFolderLayer({folder.HFS()}).CreateNew(temporary), 0);
        std::string posix;
        ASSERT_TRUE(PlatformHFSToPOSIX(temporary.c_str(), &posix));
        WritePosix(posix, std::string("result ") + s.destination);
        temporaries.push_back(posix);
        COperationCommit::SStep step;
        step.job = "Brochure";
        step.temporary = temporary;
        step.source = folder.HFS(s.source);
        step.destination = folder.HFS(s.destination);
        step.dropSource = true;
        commit->Add(step);
    }
    ASSERT_TRUE(commit->Begin());
    ASSERT_TRUE(commit->Go());
    for (size_t i = 0; i < std::size(states); ++i) {
        SState const& s = states[i];
        if (s.atDestination) {
            ASSERT_EQ(std::rename(temporaries[i].c_str(), folder.Posix(s.destination).c_str()), 0);
        } else if (!s.atTemporary) {
            ASSERT_EQ(std::remove(temporaries[i].c_str()), 0);
        }
        if (s.taken)
            WritePosix(folder.Posix(s.destination), "another workstation's page");
    }
    delete commit; // the program dies: the record stays, its lock goes

    std::vector<std::string> lines;
    CTransferRecovery::RecoverCutShort({folder.HFS()}, &lines);
    Snapshot const after = CFolderTree(folder.Posix()).Snapshot();
    Snapshot const expected = {
        {"A new.qvt", "result A new.qvt"},
        {"B new.qvt", "result B new.qvt"},
        {"C.qvt", "source C.qvt"},
        {"D.qvt", "source D.qvt"},
        {"D new.qvt", "another workstation's page"},
    };
    EXPECT_EQ(after, expected);
    EXPECT_EQ(Mentions(lines, "A page operation cut short was completed: 2 result(s) of job 'Brochure'"), 1)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(Mentions(lines, "could not put '" + folder.Posix("C new.qvt") + "' in place; its source stays"), 1);
    EXPECT_EQ(Mentions(lines, "could not put '" + folder.Posix("D new.qvt") + "' in place; its source stays"), 1);
}

// A header edit the record names is redone by the kind's own edit; without
// one the record stays (and nothing is dropped) for a later try.
TEST(PageOperationRecovery, AHeaderEditIsRedoneOrTheRecordWaits)
{
    for (bool withEdit : {true, false}) {
        SCOPED_TRACE(withEdit ? "with the kind's edit" : "without an edit");
        CScratchFolder folder;
        ASSERT_TRUE(folder.Valid());
        WritePosix(folder.Posix("S.qvt"), "page S");
        {
            COperationCommit commit(folder.HFS(), {folder.HFS()});
            COperationCommit::SStep step;
            step.job = "Brochure";
            step.source = folder.HFS("S.qvt");
            step.destination = folder.HFS("T.qvt");
            step.rewrite = true;
            step.jobName = "Poster";
            step.colorName = "Spot";
            commit.Add(step);
            ASSERT_TRUE(commit.Begin());
            ASSERT_TRUE(commit.Go());
        } // no End: cut short before the rename
        std::vector<std::string> done;
        CTransferRecovery::SHeaderEdits edits;
        // The edit is handed the file the folder holds under the name (its
        // open descriptor, which no later swap can turn).
        edits.jobAndColor = [&](int fd, std::string const& job, std::string const& color) {
            struct stat given, named;
            bool const same = fstat(fd, &given) == 0 && stat(folder.Posix("T.qvt").c_str(), &named) == 0 &&
                              given.st_ino == named.st_ino && given.st_dev == named.st_dev;
            done.push_back((same ? folder.HFS("T.qvt") : std::to_string(fd)) + "|" + job + "|" + color);
            return true;
        };
        std::vector<std::string> lines;
        if (withEdit)
            CTransferRecovery::RecoverCutShort({folder.HFS()}, &lines, edits);
        else
            CTransferRecovery::RecoverCutShort({folder.HFS()}, &lines);
        Snapshot const after = CFolderTree(folder.Posix()).Snapshot();
        EXPECT_EQ(after.count("T.qvt"), 1u); // the rename is taken either way
        EXPECT_EQ(after.count("S.qvt"), 0u);
        bool recordStays = false;
        for (auto const& entry : std::filesystem::directory_iterator(CTransferRecovery::RecordsFolder()))
            recordStays = recordStays || ReadWholeFile(entry.path().string()).find(folder.HFS()) != std::string::npos;
        EXPECT_EQ(recordStays, !withEdit);
        if (withEdit)
            EXPECT_EQ(done, std::vector<std::string>{folder.HFS("T.qvt") + "|Poster|Spot"});
    }
}

// ---- Spare temporaries no record names ------------------------------------------------------------

// Spares of runs gone or alive, old-style or tagged: no record of this data
// root names them, so each stays as it is and is told once; nothing takes a
// page's name.
TEST(PageOperationSweep, SparesNoRecordNamesStayAndAreToldOnce)
{
    CDecisionInput fixture;
    fixture.Build();
    std::string const input = fixture.inputRoot + "/";
    std::string const dead = std::to_string(DeadPid());
    std::string const live = std::to_string(static_cast<long>(getpid()));
    struct SSpare {
        std::string name;
        std::string bytes;
        bool ours;
    } const spares[] = {
        {"Brochure 1 C~qvs" + dead + "-1.tmp", "a result never committed", true}, // its source stands
        {"Gone~qvs" + dead + "-2.tmp", "half a result", true},                     // its name is free
        {"Empty~qvs" + dead + "-3.tmp", "", true},
        {"Proof/Brochure 2 K~qvs" + dead + "-4.tmp", "a header rewrite", true},
        {"Mine~qvs" + live + "-5.tmp", "still being written", true}, // its process lives
        {"Other~qvsx-6.tmp", "not a name of ours", false},
    };
    for (SSpare const& s : spares)
        WritePosix(input + s.name, s.bytes);
    Snapshot const before = fixture.Snapshot();

    std::vector<std::string> lines, again;
    fixture.NewManager()->RecoverCutShortTransfers(&lines);
    fixture.NewManager()->RecoverCutShortTransfers(&again);
    EXPECT_EQ(fixture.Snapshot(), before) << "nothing removed or renamed";
    for (SSpare const& s : spares)
        EXPECT_EQ(
            Mentions(lines, "stands under a name an earlier version of Quarryview left: '" + input + s.name + "'"),
            s.ours ? 1 : 0)
            << s.name;
    // A page by its own name where it stands beside its name of ours; none
    // where no page of that name does.
    EXPECT_EQ(Mentions(lines, "A page of 'Brochure 1 C.qvt' stands under"), 1);
    EXPECT_EQ(Mentions(lines, "A page stands under a name an earlier version of Quarryview left: '" + input +
                                  spares[1].name + "'"),
              1);
    EXPECT_TRUE(again.empty()) << ::testing::PrintToString(again);
}

// ---- The stored list ------------------------------------------------------------------------------

// The list saved before a commit a crash cut short no longer says what is
// on disk once the recovery completed it: it is not loaded, and the scan
// that replaces it lists every page once. A list nothing changed under loads.
TEST(PageOperationStoredList, AListSavedBeforeACommitCutShortIsNotLoaded)
{
    SCrashCase const c = RenameDroppingSources();
    // The first rename of the commit: its record stands by then.
    int firstMove = 0;
    {
        std::unique_ptr<CDecisionInput> f = FreshInput(c);
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        CFileFaults counting;
        for (std::string const& folder : f->Watched())
            counting.AlsoUnder(folder);
        ASSERT_TRUE(RunCase(*f, c));
        std::vector<CFileFaults::SCall> const calls = counting.Calls();
        for (size_t i = 0; i < calls.size() && firstMove == 0; ++i)
            if (calls[i].kind == kFileCallRename && calls[i].path.find("New C.qvt") != std::string::npos)
                firstMove = int(i) + 1;
    }
    ASSERT_GT(firstMove, 0);
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "cut short" : "untouched");
        std::unique_ptr<CDecisionInput> f = FreshInput(c); // its refresh saved the list
        if (crash) {
            ASSERT_NO_FATAL_FAILURE(RunCutShortInChild(*f, c, firstMove + 1)); // after the first result arrived
            ASSERT_TRUE(HasRecord(Files(*f)));
        }
        std::unique_ptr<CTestJobManager> loaded = f->NewManager();
        EXPECT_EQ(loaded->LoadJobList(), !crash);
        if (!crash)
            continue;
        EXPECT_FALSE(HasRecord(Files(*f)));
        std::unique_ptr<CTestJobManager> again = f->NewManager();
        again->LoadJobList();
        EXPECT_EQ(again->GetJobCount(), 0) << "the refused list is gone";
        std::map<std::string, int> const listed = ListedFiles(*f);
        EXPECT_EQ(listed.count(std::to_string(kScanPathInput) + " New C.qvt"), 1u);
        EXPECT_EQ(listed.count(std::to_string(kScanPathInput) + " New M.qvt"), 1u);
        EXPECT_EQ(listed.count(std::to_string(kScanPathInput) + " Brochure 1 C.qvt"), 0u);
    }
}

} // namespace
