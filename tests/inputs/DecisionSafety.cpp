// The job decisions and the edits that touch page files, under failing disks.
// Every operation runs once cleanly to count its disk-changing calls; then,
// on a fresh copy of the same input for every k:
//
//   - single fault (call k fails, the rest run): every page file not chosen
//     for deletion is still there exactly once with its bytes; a job that
//     moves is wholly in its old folder or wholly in its new one; the list in
//     memory says what a fresh refresh of the folders says; nothing outside
//     the selected jobs changed; no ".tmp" file (nor a copy's hidden
//     temporary) is left;
//   - crash (call k and every later one fail): no page not chosen for
//     deletion is gone (its bytes lie under its source name, its destination
//     or the destination's ".tmp" name), and nothing outside the selected
//     jobs changed;
//   - declining the n-th question, for every question of a clean run:
//     afterwards the folders are byte for byte what they were when it was
//     asked.
//
// Output and backup run within one file system and from it to /dev/shm (the
// latter is skipped when both are one file system).
#include "inputs/JobManager.h"

#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "foundation/Memory.h"
#include "inputs/JobTransfer.h"
#include "inputs/std/STDJobManager.h"

#include "support/DecisionFixture.h"
#include "support/FileFaults.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using qvtest::CAnsweringDialogs;
using qvtest::CDecisionInput;
using qvtest::FixtureVolume_Type;
using qvtest::kOtherVolume;
using qvtest::kSameVolume;

namespace {

using Snapshot = std::map<std::string, std::string>;

// One file of a selected job and where the operation takes it ("" when it
// stays: deleted or rewritten in place).
struct SPlacedFile {
    std::string source;      // "Input/..."
    std::string destination; // "Input/BKWApproved/...", "Output/...", "Backup/..."
};

struct SOperation {
    std::string name;
    bool cards = false;   // job 20 in the input
    bool collide = false; // older files of the same names wait at the destinations
    std::function<void(CDecisionInput&)> prepare;
    std::function<bool(CDecisionInput&)> run;
    // Each moving (or copied) job's files, one list per job.
    std::vector<std::vector<SPlacedFile>> jobs;
    bool copies = false;
    // Files chosen for deletion.
    std::set<std::string> deleted;
    // Files whose header the operation rewrites in place (their bytes may
    // change in the lines of these keys).
    std::set<std::string> rewritten;
    std::vector<std::string> rewrittenKeys;
    // Other paths the selected jobs may leave or make (notes, folders).
    std::set<std::string> jobPaths;
    // The list is a picture of the folders (false for edits kept in memory).
    bool listIsFolders = true;
    // Count and fail the store's calls instead of the folders'.
    bool inTheStore = false;
    // Further checks after a single fault.
    std::function<void(CDecisionInput&)> check;
};

bool EndsWith(std::string const& s, std::string const& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string Parent(std::string const& path)
{
    size_t const slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// "Input/Proof/A.qvt" -> "Input/Proof/A.tmp"
std::string TemporaryOf(std::string const& path)
{
    size_t const dot = path.rfind('.');
    size_t const slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".tmp";
    return path.substr(0, dot) + ".tmp";
}

bool IsTemporary(std::string const& path)
{
    std::string const name = path.substr(path.rfind('/') + 1);
    return EndsWith(path, ".tmp") || name.find(".qvcopy-") != std::string::npos;
}

// The header without the lines an edit may change.
std::string WithoutKeys(std::string bytes, std::vector<std::string> const& keys)
{
    size_t const end = bytes.find("\nend\n");
    std::string header = bytes.substr(0, end), rest = end == std::string::npos ? "" : bytes.substr(end);
    std::string kept;
    size_t at = 0;
    while (at < header.size()) {
        size_t next = header.find('\n', at);
        if (next == std::string::npos)
            next = header.size();
        std::string const line = header.substr(at, next - at);
        bool drop = false;
        for (std::string const& key : keys)
            drop = drop || line.compare(0, key.size() + 1, key + " ") == 0;
        if (!drop)
            kept += line + "\n";
        at = next + 1;
    }
    return kept + rest;
}

std::set<std::string> FilesOf(SOperation const& op)
{
    std::set<std::string> mine = op.deleted;
    mine.insert(op.rewritten.begin(), op.rewritten.end());
    for (auto const& job : op.jobs)
        for (SPlacedFile const& file : job)
            mine.insert(file.source);
    return mine;
}

// Whether a path belongs to the selected jobs (their files, destinations,
// temporaries, notes, folders made for them).
bool Belongs(SOperation const& op, std::string const& path, bool crashed)
{
    if (FilesOf(op).count(path) || op.jobPaths.count(path))
        return true;
    for (auto const& job : op.jobs)
        for (SPlacedFile const& file : job) {
            if (path == file.destination)
                return true;
            // The folders a destination needs, as the snapshot names them.
            for (std::string folder = Parent(file.destination); !folder.empty(); folder = Parent(folder.substr(0, folder.size() - 1)))
                if (path == folder)
                    return true;
            if (crashed && (path == TemporaryOf(file.destination) ||
                            (Parent(path) == Parent(file.destination) && IsTemporary(path))))
                return true;
        }
    for (std::string const& file : op.rewritten)
        if (crashed && path == TemporaryOf(file))
            return true;
    return false;
}

// ---- The checks ---------------------------------------------------------------------------------

void CheckNothingElseChanged(SOperation const& op, Snapshot const& before, Snapshot const& after, bool crashed)
{
    for (auto const& [path, bytes] : before) {
        if (Belongs(op, path, crashed))
            continue;
        auto it = after.find(path);
        if (it == after.end())
            ADD_FAILURE() << path << " is gone";
        else if (it->second != bytes)
            ADD_FAILURE() << path << " changed";
    }
    for (auto const& [path, bytes] : after) {
        if (before.count(path) || Belongs(op, path, crashed))
            continue;
        // An empty notes file a lock made and a stop could not remove is harmless.
        if (EndsWith(path, ".txt") && bytes.empty())
            continue;
        ADD_FAILURE() << path << " appeared";
    }
}

// Where a page file's bytes are to be found afterwards.
int Occurrences(Snapshot const& after, std::string const& bytes)
{
    int n = 0;
    for (auto const& [path, content] : after)
        if (content == bytes && !EndsWith(path, "/"))
            ++n;
    return n;
}

void CheckSingleFault(SOperation const& op, CDecisionInput& fixture, Snapshot const& before)
{
    Snapshot const after = fixture.Snapshot();
    for (auto const& [path, bytes] : after)
        EXPECT_FALSE(IsTemporary(path)) << path << " is left";

    for (auto const& job : op.jobs) {
        int atSource = 0, atDestination = 0;
        for (SPlacedFile const& file : job) {
            std::string const& bytes = before.at(file.source);
            bool const source = after.count(file.source) && after.at(file.source) == bytes;
            bool const destination = after.count(file.destination) && after.at(file.destination) == bytes;
            atSource += source ? 1 : 0;
            atDestination += destination ? 1 : 0;
            int const expected = op.copies ? (destination ? 2 : 1) : 1;
            EXPECT_EQ(Occurrences(after, bytes), expected) << file.source;
            if (op.copies)
                EXPECT_TRUE(source) << file.source << " is a backup's source";
        }
        int const n = static_cast<int>(job.size());
        if (op.copies)
            EXPECT_TRUE(atDestination == 0 || atDestination == n) << "a job is backed up in part: " << atDestination;
        else
            EXPECT_TRUE((atSource == n && atDestination == 0) || (atSource == 0 && atDestination == n))
                << job.front().source << ": " << atSource << " files at home, " << atDestination << " moved";
    }
    for (std::string const& path : op.rewritten) {
        ASSERT_TRUE(after.count(path)) << path;
        EXPECT_EQ(WithoutKeys(after.at(path), op.rewrittenKeys), WithoutKeys(before.at(path), op.rewrittenKeys))
            << path;
    }
    // Untouched page files: exactly once, where they were.
    for (auto const& [path, bytes] : before)
        if (EndsWith(path, ".qvt") && !FilesOf(op).count(path))
            EXPECT_EQ(Occurrences(after, bytes), 1) << path;

    CheckNothingElseChanged(op, before, after, false);
    if (op.listIsFolders)
        EXPECT_EQ(fixture.Listed(), fixture.Fresh());
    if (op.check)
        op.check(fixture);
}

void CheckCrash(SOperation const& op, CDecisionInput& fixture, Snapshot const& before)
{
    Snapshot const after = fixture.Snapshot();
    auto somewhere = [&](std::string const& bytes, std::vector<std::string> const& places) {
        for (std::string const& place : places)
            if (after.count(place) && after.at(place) == bytes)
                return true;
        return false;
    };
    for (auto const& job : op.jobs)
        for (SPlacedFile const& file : job)
            EXPECT_TRUE(somewhere(before.at(file.source),
                                  {file.source, file.destination, TemporaryOf(file.destination)}))
                << file.source << " is lost";
    for (std::string const& path : op.rewritten) {
        bool found = false;
        for (std::string const& place : {path, TemporaryOf(path)})
            if (after.count(place) &&
                WithoutKeys(after.at(place), op.rewrittenKeys) == WithoutKeys(before.at(path), op.rewrittenKeys))
                found = true;
        EXPECT_TRUE(found) << path << " is lost";
    }
    CheckNothingElseChanged(op, before, after, true);
}

// ---- The runs ----------------------------------------------------------------------------------

std::vector<std::string> Watched(SOperation const& op, CDecisionInput& fixture)
{
    if (!op.inTheStore)
        return fixture.Watched();
    std::string posix;
    EXPECT_TRUE(PlatformHFSToPOSIX(fixture.db.MakeJobCachePath(kTestConnectionName, fixture.connection.ID()), &posix));
    return {Parent(posix)};
}

// A fresh input with the operation's selection; false to skip (no second file system).
bool Fresh(SOperation const& op, FixtureVolume_Type volume, std::unique_ptr<CDecisionInput>* fixture)
{
    *fixture = std::make_unique<CDecisionInput>(volume);
    if (volume == kOtherVolume && !(*fixture)->CrossesVolumes())
        return false;
    (*fixture)->Build(op.cards, op.collide);
    EXPECT_TRUE((*fixture)->Refresh());
    op.prepare(**fixture);
    return true;
}

int CleanRun(SOperation const& op, FixtureVolume_Type volume, bool* skipped)
{
    std::unique_ptr<CDecisionInput> fixture;
    *skipped = !Fresh(op, volume, &fixture);
    if (*skipped)
        return 0;
    CAnsweringDialogs dialogs;
    CFakeTicks ticks(1000, 700);
    bool ok = false;
    int const steps = CountFileCalls([&] { ok = op.run(*fixture); }, Watched(op, *fixture));
    EXPECT_TRUE(ok) << op.name;
    return steps;
}

void SingleFaults(SOperation const& op, FixtureVolume_Type volume = kSameVolume)
{
    bool skipped = false;
    int const steps = CleanRun(op, volume, &skipped);
    if (skipped)
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    ASSERT_GT(steps, 0);
    for (int k = 1; k <= steps; ++k) {
        std::unique_ptr<CDecisionInput> fixture;
        Fresh(op, volume, &fixture);
        Snapshot const before = fixture->Snapshot();
        std::string log;
        {
            CAnsweringDialogs dialogs;
            CFakeTicks ticks(1000, 700);
            CFileFaults faults;
            for (std::string const& folder : Watched(op, *fixture))
                faults.AlsoUnder(folder);
            faults.FailAt(k);
            op.run(*fixture);
            log = faults.Describe(k);
        }
        SCOPED_TRACE(op.name + ", single fault at " + log);
        CheckSingleFault(op, *fixture, before);
        if (testing::Test::HasFailure())
            return;
    }
}

void Crashes(SOperation const& op, FixtureVolume_Type volume = kSameVolume)
{
    bool skipped = false;
    int const steps = CleanRun(op, volume, &skipped);
    if (skipped)
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    ASSERT_GT(steps, 0);
    for (int k = 1; k <= steps; ++k) {
        std::unique_ptr<CDecisionInput> fixture;
        Fresh(op, volume, &fixture);
        Snapshot const before = fixture->Snapshot();
        std::string log;
        {
            CAnsweringDialogs dialogs;
            CFakeTicks ticks(1000, 700);
            CFileFaults faults;
            for (std::string const& folder : Watched(op, *fixture))
                faults.AlsoUnder(folder);
            faults.CrashAt(k);
            op.run(*fixture);
            log = faults.Describe(k);
        }
        SCOPED_TRACE(op.name + ", crash at " + log);
        CheckCrash(op, *fixture, before);
        if (testing::Test::HasFailure())
            return;
    }
}

void Declines(SOperation op, FixtureVolume_Type volume = kSameVolume)
{
    op.collide = true;
    std::unique_ptr<CDecisionInput> fixture;
    if (!Fresh(op, volume, &fixture))
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    int questions = 0;
    {
        CAnsweringDialogs dialogs;
        EXPECT_TRUE(op.run(*fixture)) << op.name;
        questions = dialogs.asked;
    }
    // Moving jobs meet an older Flyer after their first question, a backup
    // (which asks nothing first) at its only one.
    ASSERT_GE(questions, op.jobs.empty() || op.copies ? 1 : 2);
    for (int n = 1; n <= questions; ++n) {
        Fresh(op, volume, &fixture);
        Snapshot atQuestion;
        {
            CAnsweringDialogs dialogs;
            dialogs.declineAt = n;
            dialogs.atDecline = [&] { atQuestion = fixture->Snapshot(); };
            EXPECT_FALSE(op.run(*fixture)) << op.name << ", question " << n;
        }
        // The empty notes file that the job's lock made while the question
        // was open goes with the lock.
        for (auto it = atQuestion.begin(); it != atQuestion.end();)
            it = EndsWith(it->first, ".txt") && it->second.empty() ? atQuestion.erase(it) : std::next(it);
        EXPECT_EQ(fixture->Snapshot(), atQuestion) << op.name << ", question " << n;
        if (op.listIsFolders)
            EXPECT_EQ(fixture->Listed(), fixture->Fresh()) << op.name << ", question " << n;
    }
}

// ---- The operations -------------------------------------------------------------------------------

std::vector<std::string> const kBrochure = {"Brochure 1 C.qvt", "Brochure 1 M.qvt", "Proof/Brochure 2 K.qvt"};

std::string BaseName(std::string const& relative)
{
    return relative.substr(relative.rfind('/') + 1);
}

// Jobs 12 and 7 selected; their files to folder + name (kept or flattened).
std::vector<std::vector<SPlacedFile>> Moving(std::string const& folder, bool flat)
{
    auto place = [&](std::string const& rel) {
        return SPlacedFile{"Input/" + rel, folder + (flat ? BaseName(rel) : rel)};
    };
    std::vector<SPlacedFile> brochure, flyer{place("Flyer.qvt")};
    for (std::string const& rel : kBrochure)
        brochure.push_back(place(rel));
    return {brochure, flyer};
}

void SelectBoth(CDecisionInput& f)
{
    f.SelectJob(12);
    f.SelectJob(7);
}

std::set<std::string> const kNotes = {"Input/0000000C.txt", "Input/00000007.txt"};

SOperation Delete(char const* name, std::function<void(CDecisionInput&)> select, std::set<std::string> deleted,
                  bool wholeJobs)
{
    SOperation op;
    op.name = name;
    op.prepare = [select](CDecisionInput& f) {
        f.connection.SetDeleteDirectoriesOutput(true);
        select(f);
    };
    op.run = [wholeJobs](CDecisionInput& f) {
        bool jobs = false, pages = false, list = false;
        return wholeJobs ? f.jobs->DeleteJob(&jobs) : f.jobs->DeleteSelection(&jobs, &pages, &list);
    };
    op.deleted = std::move(deleted);
    op.jobPaths = kNotes;
    op.jobPaths.insert("Input/Proof/");
    return op;
}

SOperation DeleteJobs()
{
    return Delete("delete whole jobs", SelectBoth,
                  {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt", "Input/Flyer.qvt"},
                  true);
}

SOperation DeletePage()
{
    return Delete("delete a page",
                  [](CDecisionInput& f) {
                      f.SelectJob(12);
                      f.Job(12)->GetPage(1)->Select();
                  },
                  {"Input/Proof/Brochure 2 K.qvt"}, false);
}

SOperation DeleteSeparation()
{
    SOperation op = Delete("delete a separation",
                           [](CDecisionInput& f) {
                               f.SelectJob(12);
                               f.Job(12)->GetPage(0)->GetSep(1)->Select();
                           },
                           {"Input/Brochure 1 M.qvt"}, false);
    // Cyan, left alone on its page, is told the page's new separation count.
    op.rewritten = {"Input/Brochure 1 C.qvt"};
    op.rewrittenKeys = {"separations"};
    return op;
}

SOperation Decide(bool approve)
{
    SOperation op;
    op.name = approve ? "approve" : "reject";
    op.prepare = SelectBoth;
    op.run = [approve](CDecisionInput& f) {
        bool changed = false;
        return approve ? f.jobs->ApproveJob(&changed) : f.jobs->RejectJob(&changed);
    };
    std::string const folder = approve ? "Input/BKWApproved/" : "Input/BKWRejected/";
    op.jobs = Moving(folder, false);
    op.jobPaths = kNotes;
    op.jobPaths.insert({folder + "0000000C.txt", folder + "00000007.txt", "Input/Proof/"});
    return op;
}

SOperation Backup()
{
    SOperation op;
    op.name = "backup";
    op.prepare = SelectBoth;
    op.run = [](CDecisionInput& f) { return f.jobs->BackupJob(nullptr); };
    op.jobs = Moving("Backup/", false);
    op.copies = true;
    return op;
}

SOperation Output(int mode)
{
    SOperation op;
    op.name = "output in mode " + std::to_string(mode);
    op.prepare = SelectBoth;
    op.run = [mode](CDecisionInput& f) {
        bool changed = false;
        return f.jobs->OutputJob(mode, "Press", &changed, nullptr);
    };
    op.jobs = Moving(mode == kOutputIntoFolder ? "Output/Press/" : "Output/", mode != kOutputKeepFolders);
    op.jobPaths = kNotes;
    op.jobPaths.insert("Input/Proof/");
    return op;
}

SOperation MoveSep()
{
    SOperation op;
    op.name = "move a separation";
    op.prepare = [](CDecisionInput&) {};
    // Black joins page 1, which then has the three separations its files say.
    op.run = [](CDecisionInput& f) {
        int const job = f.IndexOf(12);
        return f.jobs->MoveSep(job, 1, 0, job, 0, 2);
    };
    op.rewritten = {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt"};
    op.rewrittenKeys = {"separations"};
    op.listIsFolders = false;
    return op;
}

SOperation Remap()
{
    SOperation op;
    op.name = "renumber by colour pattern";
    op.cards = true;
    op.prepare = [](CDecisionInput& f) {
        f.SelectJob(20);
        f.connection.SetCurrentJob(f.IndexOf(20));
    };
    op.run = [](CDecisionInput& f) {
        bool changed = false;
        return f.jobs->RemapPages(&changed);
    };
    for (int p = 1; p <= 8; ++p)
        op.rewritten.insert("Input/Cards " + std::to_string(p) + ".qvt");
    op.rewrittenKeys = {"page"};
    op.jobPaths = {"Input/00000014.txt"};
    return op;
}

SOperation SepColor()
{
    SOperation op;
    op.name = "separation colour";
    op.prepare = [](CDecisionInput& f) { f.SelectJob(12); };
    op.run = [](CDecisionInput& f) {
        CColorManager colors;
        CColor gold;
        gold.SetRGB(1.0f, 0.84f, 0.0f);
        colors.SetCustomColor(&gold);
        return f.jobs->SetColorForAllSeps(f.IndexOf(12), 0, 0, &colors, colors.NumberColors());
    };
    op.inTheStore = true;
    op.listIsFolders = false;
    // The job cache holds the list, the colour old or new, or is gone.
    op.check = [](CDecisionInput& f) {
        std::unique_ptr<CTestJobManager> cached = f.NewManager();
        if (!cached->LoadJobList())
            return;
        EXPECT_EQ(CDecisionInput::Describe(*cached), f.Listed());
        for (int j = 0; j < cached->GetJobCount(); ++j) {
            CRIPJob const* job = cached->GetJob(j);
            for (int p = 0; p < job->GetPageCount(); ++p)
                for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s) {
                    uint8_t const* color = job->GetPage(p)->GetSep(s)->Color();
                    bool const recoloured = job->JobNumber() == 12 && std::string(job->GetPage(p)->GetSep(s)->ColorName()) == "Cyan";
                    bool const old = color[0] == 10 && color[1] == 20 && color[2] == 30;
                    bool const gold = color[0] == 255 && color[1] == 214 && color[2] == 0;
                    EXPECT_TRUE(old || (recoloured && gold)) << job->JobNumber() << " " << job->GetPage(p)->GetSep(s)->ColorName();
                }
        }
    };
    return op;
}

// ---- Single faults ---------------------------------------------------------------------------------

TEST(DecisionSingleFault, DeleteWholeJobs) { SingleFaults(DeleteJobs()); }
TEST(DecisionSingleFault, DeleteAPage) { SingleFaults(DeletePage()); }
TEST(DecisionSingleFault, DeleteASeparation) { SingleFaults(DeleteSeparation()); }
TEST(DecisionSingleFault, Approve) { SingleFaults(Decide(true)); }
TEST(DecisionSingleFault, Reject) { SingleFaults(Decide(false)); }
TEST(DecisionSingleFault, Backup) { SingleFaults(Backup()); }
TEST(DecisionSingleFault, BackupToAnotherVolume) { SingleFaults(Backup(), kOtherVolume); }
TEST(DecisionSingleFault, OutputKeepingFolders) { SingleFaults(Output(kOutputKeepFolders)); }
TEST(DecisionSingleFault, OutputFlat) { SingleFaults(Output(kOutputFlat)); }
TEST(DecisionSingleFault, OutputIntoAFolder) { SingleFaults(Output(kOutputIntoFolder)); }
TEST(DecisionSingleFault, OutputKeepingFoldersToAnotherVolume) { SingleFaults(Output(kOutputKeepFolders), kOtherVolume); }
TEST(DecisionSingleFault, OutputFlatToAnotherVolume) { SingleFaults(Output(kOutputFlat), kOtherVolume); }
TEST(DecisionSingleFault, OutputIntoAFolderOnAnotherVolume) { SingleFaults(Output(kOutputIntoFolder), kOtherVolume); }
TEST(DecisionSingleFault, MoveSep) { SingleFaults(MoveSep()); }
TEST(DecisionSingleFault, RemapPages) { SingleFaults(Remap()); }
TEST(DecisionSingleFault, SetSepColor) { SingleFaults(SepColor()); }

// ---- Crashes ---------------------------------------------------------------------------------------

TEST(DecisionCrash, DeleteWholeJobs) { Crashes(DeleteJobs()); }
TEST(DecisionCrash, DeleteAPage) { Crashes(DeletePage()); }
TEST(DecisionCrash, DeleteASeparation) { Crashes(DeleteSeparation()); }
TEST(DecisionCrash, Approve) { Crashes(Decide(true)); }
TEST(DecisionCrash, Reject) { Crashes(Decide(false)); }
TEST(DecisionCrash, Backup) { Crashes(Backup()); }
TEST(DecisionCrash, BackupToAnotherVolume) { Crashes(Backup(), kOtherVolume); }
TEST(DecisionCrash, OutputKeepingFolders) { Crashes(Output(kOutputKeepFolders)); }
TEST(DecisionCrash, OutputFlat) { Crashes(Output(kOutputFlat)); }
TEST(DecisionCrash, OutputIntoAFolder) { Crashes(Output(kOutputIntoFolder)); }
TEST(DecisionCrash, OutputKeepingFoldersToAnotherVolume) { Crashes(Output(kOutputKeepFolders), kOtherVolume); }
TEST(DecisionCrash, OutputFlatToAnotherVolume) { Crashes(Output(kOutputFlat), kOtherVolume); }
TEST(DecisionCrash, OutputIntoAFolderOnAnotherVolume) { Crashes(Output(kOutputIntoFolder), kOtherVolume); }
TEST(DecisionCrash, MoveSep) { Crashes(MoveSep()); }
TEST(DecisionCrash, RemapPages) { Crashes(Remap()); }
TEST(DecisionCrash, SetSepColor) { Crashes(SepColor()); }

// ---- Declined questions ----------------------------------------------------------------------------

TEST(DecisionDeclined, DeleteWholeJobs) { Declines(DeleteJobs()); }
TEST(DecisionDeclined, Approve) { Declines(Decide(true)); }
TEST(DecisionDeclined, Reject) { Declines(Decide(false)); }
TEST(DecisionDeclined, Backup) { Declines(Backup()); }
TEST(DecisionDeclined, OutputKeepingFolders) { Declines(Output(kOutputKeepFolders)); }
TEST(DecisionDeclined, OutputFlat) { Declines(Output(kOutputFlat)); }
TEST(DecisionDeclined, OutputIntoAFolder) { Declines(Output(kOutputIntoFolder)); }
TEST(DecisionDeclined, OutputToAnotherVolume) { Declines(Output(kOutputFlat), kOtherVolume); }

} // namespace
