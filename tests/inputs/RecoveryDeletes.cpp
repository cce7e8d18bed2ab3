// A delete keeps a record, and a delete cut short is recovered from it.
//
// First over a table of what a delete's record can find (its decision
// alone, no file call): each file it was to remove as the record found it,
// gone, moved by another, or another's at its name; each file that stays
// and is given the page's new count; the job's notes. Then on disk: job 12
// (three pages, one in a page-setup folder, and its notes) deleted whole,
// or a page and a separation of it, the program killed right after a given
// file went, another workstation (a data root of its own) doing something
// before the next start: the delete completes, never a job half deleted,
// and where the other acted the words say where each file it left stands.
// While a delete's record waits (a folder it names is a link), its job is
// held on every workstation of the data root.
#include "inputs/folders/DeleteRecord.h"
#include "inputs/folders/RecoveryDecision.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/FileCalls.h"

#include "support/DecisionRuns.h"
#include "support/PowerCuts.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace qvtest;
using namespace qvtest::decisions;
using qvtest::powercuts::Joined;
using qvtest::powercuts::Records;
using qvtest::powercuts::Says;
using namespace recovery;

namespace {

namespace fs = std::filesystem;

// ---- The decision -----------------------------------------------------------------------------------

// A file of the record, as the row writes it: its kind (d a page's file to
// remove, n the job's notes, q a file that stays given count 3) and what
// stands: p the file the record found (as it was, or for q rewritten since),
// g nothing, the delete having written down that it went with it, -
// nothing (the delete never came to it, and it is not found elsewhere), m
// nothing, the file found in BKWApproved, x another file at its name, e an
// empty file at its name, l its folder a link.
SDeleteRead DeleteReadOf(std::string const& row)
{
    SDeleteRead read;
    read.job = "Flyer";
    size_t page = 0;
    std::stringstream in(row);
    for (std::string word; in >> word;) {
        SDeletedRead f;
        char const kind = word[0], stands = word[1];
        f.notes = kind == 'n';
        f.recount = kind == 'q';
        f.count = "3";
        std::string const name = f.notes ? "0000000C.txt" : "Flyer " + std::to_string(page++) + ".qvt";
        f.at.path = "Vol:In:" + name;
        f.at.stands = stands == 'p' || stands == 'x' || stands == 'e' ? kPlainFile : kNothing;
        f.at.size = stands == 'e' ? 0 : 100;
        f.recorded = stands == 'p';
        f.removed = stands == 'g';
        if (stands == 'm') {
            f.movedTo.path = "Vol:In:BKWApproved:" + name;
            f.movedTo.stands = kPlainFile;
        }
        if (stands == 'l')
            read.linked = "Vol:In:Proof";
        read.files.push_back(f);
    }
    return read;
}

// The acts as the row writes them: d<i> the file removed, q<i> its count
// given, z<k> the folder dropped when empty.
std::string ActsOf(SDeleteDecision const& decision)
{
    std::string text;
    for (SDeleteAct const& act : decision.acts)
        text += (text.empty() ? "" : " ") +
                std::string(act.act == kDeleteFile ? "d" : act.act == kGiveCount ? "q" : "z") + std::to_string(act.index);
    return text;
}

} // namespace

TEST(RecoveryDeletes, EachStateADeletesRecordCanFindIsCompletedWithItsWords)
{
    struct SRow {
        char const* label;
        char const* files;
        char way; // 'C' completes, 'W' waits
        char const* acts;
        char const* words;
    } const rows[] = {
        {"nothing gone yet", "dp dp np", 'C', "d0 d1 d2",
         "A job cut short (Deleted) was completed: job 'Flyer', 2 file(s) and its notes deleted in 'Vol:In:'"},
        {"cut after the first file went", "dg dp np", 'C', "d1 d2",
         "was completed: job 'Flyer', 2 file(s) and its notes deleted in 'Vol:In:'"},
        {"cut after every page went, the notes left", "dg dg np", 'C', "d2",
         "was completed: job 'Flyer', 2 file(s) and its notes deleted"},
        {"cut as its record was to go", "dg dg ng", 'C', "",
         "was completed: job 'Flyer', 2 file(s) and its notes deleted"},
        {"another's empty lock at the notes' name", "dg dg ne", 'C', "",
         "was completed: job 'Flyer', 2 file(s) and its notes deleted"},
        // Another workstation with a data root of its own decided the rest
        // into a folder this one's input does not name: what went there is
        // not found, and never counted as deleted.
        {"the rest gone where this workstation does not look", "dg d- n-", 'C', "",
         "was completed: job 'Flyer', 1 of 2 file(s) deleted in 'Vol:In:'; 'Flyer 1.qvt' was not found, and is not "
         "told as deleted: it stands in none of the folders this workstation sees; the notes of the job were not "
         "found, and are not told as deleted: they stand in none of the folders this workstation sees"},
        {"nothing deleted before the cut, all gone elsewhere", "d- d-", 'C', "",
         "was completed: job 'Flyer', 0 of 2 file(s) deleted in 'Vol:In:'; 'Flyer 0.qvt' was not found"},
        {"another approved the rest meanwhile", "dg dm nm", 'C', "",
         "was completed: job 'Flyer', 1 of 2 file(s) deleted in 'Vol:In:'; 'Flyer 1.qvt' was moved since: it stands "
         "at 'Vol:In:BKWApproved:Flyer 1.qvt'; the notes of the job were moved since: they stand at "
         "'Vol:In:BKWApproved:0000000C.txt'"},
        {"a new job of the same names arrived meanwhile", "dg dx nx", 'C', "",
         "was completed: job 'Flyer', 1 of 2 file(s) deleted in 'Vol:In:'; 'Flyer 1.qvt' was changed by another "
         "since: it stays at 'Vol:In:Flyer 1.qvt'; the notes of the job were changed by another since: they stay at "
         "'Vol:In:0000000C.txt'"},
        {"a separation: what stays is given its count", "dg qp", 'C', "q1",
         "was completed: job 'Flyer', 1 file(s) deleted in 'Vol:In:'; 1 file(s) that stay given the page's new count"},
        {"a separation: what stays was changed by another", "dg qx", 'C', "",
         "1 file(s) deleted in 'Vol:In:'; 'Flyer 1.qvt' was changed by another since: it stays at 'Vol:In:Flyer 1.qvt'"},
        {"a separation: what stays was moved by another", "dp qm", 'C', "d0",
         "1 file(s) deleted in 'Vol:In:'; 'Flyer 1.qvt' was moved since: it stands at 'Vol:In:BKWApproved:Flyer 1.qvt'"},
        {"a folder on the way is a link", "dg dl np", 'W', "",
         "A job cut short (Deleted) waits (job 'Flyer'): 'Vol:In:Proof' is a link, not a folder; nothing is decided "
         "until it is a folder again"},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(std::string(row.label) + ": " + row.files);
        SDeleteRead read = DeleteReadOf(row.files);
        SDeleteDecision const decision = DecideDelete(read);
        EXPECT_EQ(decision.way == kWaits ? 'W' : decision.way == kCompletes ? 'C' : '?', row.way);
        EXPECT_EQ(ActsOf(decision), row.acts);
        std::string const said = decision.way == kWaits ? decision.waits : decision.done;
        EXPECT_NE(said.find(row.words), std::string::npos) << said;
    }
    // The folders it left empty go after its files.
    SDeleteRead read = DeleteReadOf("dp");
    read.folders = {"Vol:In:BKWApproved:Proof:", "Vol:In:Proof:"};
    EXPECT_EQ(ActsOf(DecideDelete(read)), "d0 z0 z1");
}

// ---- On disk ----------------------------------------------------------------------------------------

namespace {

// A delete of job 12 as the operator chooses it.
struct SDelete {
    std::string name;
    bool wholeJob = true;
    bool dropFolders = false; // the input removes a page-setup folder its last file leaves
    std::function<void(CDecisionInput&)> choose;
};

SDelete WholeJob(bool dropFolders = false)
{
    SDelete d;
    d.name = dropFolders ? "job 12 deleted whole, its setup folder dropped" : "job 12 deleted whole";
    d.dropFolders = dropFolders;
    d.choose = [](CDecisionInput& f) { f.SelectJob(12); };
    return d;
}

// Page 2 (Black, in the setup folder) and page 1's Magenta: Cyan stays,
// given its page's new count.
SDelete PageAndSeparation()
{
    SDelete d;
    d.name = "job 12's page 2 and page 1's Magenta deleted";
    d.wholeJob = false;
    d.choose = [](CDecisionInput& f) {
        f.Job(12)->Select();
        f.Job(12)->GetPage(1)->Select();
        f.Job(12)->GetPage(0)->GetSep(1)->Select();
    };
    return d;
}

bool RunDelete(SDelete const& d, CDecisionInput& f)
{
    bool jobs = false, pages = false, list = false;
    return d.wholeJob ? f.jobs->DeleteJob(&jobs) : f.jobs->DeleteSelection(&jobs, &pages, &list);
}

std::unique_ptr<CDecisionInput> Fresh(SDelete const& d)
{
    auto f = std::make_unique<CDecisionInput>();
    f->Build();
    f->connection.SetDeleteDirectoriesOutput(d.dropFolders);
    EXPECT_TRUE(f->Refresh());
    d.choose(*f);
    return f;
}

// The call of a clean run at which the nth removal under the input is made
// (1-based, as a cut counts), or 0.
int NthRemoval(SDelete const& d, int n)
{
    auto f = Fresh(d);
    bool ran = false;
    std::vector<CFileFaults::SCall> const calls = CallsOfRun([&](CDecisionInput& x) { return RunDelete(d, x); }, *f, &ran);
    EXPECT_TRUE(ran);
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].kind == kFileCallUnlink && calls[i].path.rfind(f->inputRoot + "/", 0) == 0 && --n == 0)
            return static_cast<int>(i) + 1;
    return 0;
}

// What the other workstation does, with a data root of its own (none of
// its records are ours), on what it lists of job 12.
enum Other_Type { kNobody, kApprovesTheRest, kNewJobArrives, kSendsCyanAgainInPlace, kOutputsOutOfSight };

// Page 1's Cyan sent again in place with its times kept (cp -p, rsync -a
// --inplace): the same inode, size, bytes and modification; only its status
// change moves. The system's clock for it is coarse (a tick of a few
// milliseconds): it is let move past the file's first, or the rewrite could
// not be told at all.
void SendCyanAgainInPlace(CDecisionInput& f)
{
    std::string const cyan = f.inputRoot + "/Brochure 1 C.qvt";
    struct stat was;
    ASSERT_EQ(stat(cyan.c_str(), &was), 0);
    std::string const tick = f.scratch->Posix("tick");
    auto later = [&](struct stat const& now) {
        return now.st_ctim.tv_sec > was.st_ctim.tv_sec ||
               (now.st_ctim.tv_sec == was.st_ctim.tv_sec && now.st_ctim.tv_nsec > was.st_ctim.tv_nsec);
    };
    struct stat ticked = {};
    for (long i = 0; i < 100000000L && !later(ticked); ++i) {
        std::ofstream(tick, std::ios::trunc) << i;
        ASSERT_EQ(stat(tick.c_str(), &ticked), 0);
    }
    ASSERT_TRUE(later(ticked)) << "the clock never moved";
    std::string const bytes = powercuts::ReadAll(cyan);
    std::ofstream(cyan, std::ios::binary | std::ios::trunc) << bytes;
    struct timespec const times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, cyan.c_str(), times, 0), 0);
    struct stat now;
    ASSERT_EQ(stat(cyan.c_str(), &now), 0);
    ASSERT_EQ(now.st_ino, was.st_ino);
    ASSERT_EQ(now.st_size, was.st_size);
    ASSERT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    ASSERT_TRUE(later(now)) << "the rewrite kept its status change too";
}

void OtherActs(CDecisionInput& f, Other_Type other)
{
    if (other == kNobody)
        return;
    if (other == kSendsCyanAgainInPlace) {
        SendCyanAgainInPlace(f);
        return;
    }
    if (other == kOutputsOutOfSight) {
        // Another workstation with a data root of its own outputs what it
        // lists of the job to a folder this one's input does not name.
        std::string const press = f.scratch->Posix("Press");
        fs::create_directories(press);
        for (char const* name : {"Brochure 1 C.qvt", "Brochure 1 M.qvt", "0000000C.txt"})
            fs::rename(f.inputRoot + "/" + name, press + "/" + name);
        return;
    }
    if (other == kNewJobArrives) {
        // A corrected job 12 at every name, its notes too: files of their own.
        CFolderTree input(f.inputRoot);
        CScratchFolder away;
        CFolderTree again(away.Posix("again"));
        CDecisionInput::Page(again, "Brochure 1 C.qvt", 12, "Brochure", 1, {"Cyan"}, 2);
        CDecisionInput::Page(again, "Brochure 1 M.qvt", 12, "Brochure", 1, {"Magenta"}, 2);
        CDecisionInput::Page(again, "Brochure 2 K.qvt", 12, "Brochure", 2, {"Black"}, 1);
        for (std::string const& rel : kBrochure) {
            fs::create_directories(fs::path(f.inputRoot + "/" + rel).parent_path());
            fs::copy_file(away.Posix("again/" + BaseName(rel)), f.inputRoot + "/" + rel + ".new");
            fs::rename(f.inputRoot + "/" + rel + ".new", f.inputRoot + "/" + rel);
        }
        std::ofstream(f.inputRoot + "/0000000C.new", std::ios::binary) << "Checked again by Carl\r";
        fs::rename(f.inputRoot + "/0000000C.new", f.inputRoot + "/0000000C.txt");
        return;
    }
    CScratchFolder root;
    char const* home = std::getenv("QUARRYVIEW_HOME");
    std::string const ours = home != nullptr ? home : "";
    setenv("QUARRYVIEW_HOME", root.Posix().c_str(), 1);
    {
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        if (f.Refresh() && f.IndexOf(12) >= 0) {
            f.SelectJob(12);
            bool changed = false;
            EXPECT_TRUE(f.jobs->ApproveJob(&changed)) << Joined(dialogs.Texts());
        }
    }
    setenv("QUARRYVIEW_HOME", ours.c_str(), 1);
}

} // namespace

// Each row fails where a delete keeps no record: the kill leaves the job
// half deleted, and the next start says nothing.
TEST(RecoveryDeletes, ADeleteKilledPartWayIsCompletedByTheNextStartOrToldWhereEachFileStands)
{
    struct SRow {
        char const* label;
        SDelete del;
        int killedAt;   // the removal under the input the kill comes at (1: none went)
        int later;      // the kill that many calls after it (0: at the removal itself)
        Other_Type other;
        std::set<std::string> gone;   // relative to the fixture: nothing stands there
        std::map<std::string, std::string> stands; // path -> whose bytes: "before" (as at the start), "clean" (as an uncut run leaves it), "other"
        std::vector<std::string> words;
    } const rows[] = {
        {"killed with its record written, nothing gone yet", WholeJob(), 1, 0, kNobody,
         {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt", "Input/0000000C.txt"},
         {{"Input/Proof/", "before"}, {"Input/Flyer.qvt", "before"}},
         {"A job cut short (Deleted) was completed: job 'Brochure', 3 file(s) and its notes deleted in '"}},
        {"killed after page 2 went", WholeJob(), 2, 0, kNobody,
         {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt", "Input/0000000C.txt"},
         {{"Input/Flyer.qvt", "before"}},
         {"was completed: job 'Brochure', 3 file(s) and its notes deleted"}},
        {"killed after page 2 went, before its setup folder was dropped", WholeJob(true), 1, 3, kNobody,
         {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/Proof/", "Input/0000000C.txt"},
         {},
         {"was completed: job 'Brochure', 3 file(s) and its notes deleted"}},
        {"killed after every page went, before its notes", WholeJob(), 4, 0, kNobody,
         {"Input/Brochure 1 C.qvt", "Input/0000000C.txt"},
         {},
         {"was completed: job 'Brochure', 3 file(s) and its notes deleted"}},
        {"killed after page 2 went, the other approved what it listed", WholeJob(), 2, 0, kApprovesTheRest,
         {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/0000000C.txt"},
         {{"Input/BKWApproved/Brochure 1 C.qvt", "Input/Brochure 1 C.qvt"},
          {"Input/BKWApproved/Brochure 1 M.qvt", "Input/Brochure 1 M.qvt"},
          {"Input/BKWApproved/0000000C.txt", "Input/0000000C.txt"}},
         {"was completed: job 'Brochure', 1 of 3 file(s) deleted in '",
          "'Brochure 1 C.qvt' was moved since: it stands at '", "/Input/BKWApproved/Brochure 1 C.qvt'",
          "'Brochure 1 M.qvt' was moved since: it stands at '",
          "the notes of the job were moved since: they stand at '"}},
        {"killed after page 2 went, a new job of its names arrived", WholeJob(), 2, 0, kNewJobArrives,
         {},
         {{"Input/Brochure 1 C.qvt", "other"}, {"Input/Brochure 1 M.qvt", "other"},
          {"Input/Proof/Brochure 2 K.qvt", "other"}, {"Input/0000000C.txt", "other"}},
         {"was completed: job 'Brochure', 0 of 3 file(s) deleted",
          "'Brochure 1 C.qvt' was changed by another since: it stays at '",
          "the notes of the job were changed by another since: they stay at '"}},
        // Cut between page 2's removal and its line in the record: nothing
        // says it went with the delete, and it is not told so.
        {"killed as page 2 went, before the record said so", WholeJob(), 1, 1, kNobody,
         {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt", "Input/0000000C.txt"},
         {},
         {"was completed: job 'Brochure', 2 of 3 file(s) and its notes deleted in '",
          "'Brochure 2 K.qvt' was not found, and is not told as deleted"}},
        {"killed after page 2 went, page 1's Cyan sent again in place with its times kept", WholeJob(), 2, 0,
         kSendsCyanAgainInPlace,
         {"Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt", "Input/0000000C.txt"},
         {{"Input/Brochure 1 C.qvt", "other"}},
         {"was completed: job 'Brochure', 2 of 3 file(s) and its notes deleted in '",
          "'Brochure 1 C.qvt' was changed by another since: it stays at '"}},
        {"killed after page 2 went, the rest output where this workstation does not look", WholeJob(), 2, 0,
         kOutputsOutOfSight,
         {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/0000000C.txt"},
         {},
         {"was completed: job 'Brochure', 1 of 3 file(s) deleted in '",
          "'Brochure 1 C.qvt' was not found, and is not told as deleted",
          "'Brochure 1 M.qvt' was not found, and is not told as deleted",
          "the notes of the job were not found, and are not told as deleted"}},
        {"a page and a separation, killed after page 2 went", PageAndSeparation(), 2, 0, kNobody,
         {"Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt"},
         {{"Input/Brochure 1 C.qvt", "clean"}, {"Input/0000000C.txt", "before"}},
         {"was completed: job 'Brochure', 2 file(s) deleted in '",
          "1 file(s) that stay given the page's new count"}},
        {"a page and a separation, killed after both went, before Cyan's count", PageAndSeparation(), 2, 3, kNobody,
         {"Input/Brochure 1 M.qvt"},
         {{"Input/Brochure 1 C.qvt", "clean"}},
         {"1 file(s) that stay given the page's new count"}},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(std::string(row.label) + " (" + row.del.name + ")");
        // What an uncut delete leaves.
        Snapshot clean;
        {
            auto f = Fresh(row.del);
            CAnsweringDialogs dialogs;
            CFakeTicks ticks(1000, 700);
            ASSERT_TRUE(RunDelete(row.del, *f));
            clean = f->Snapshot();
        }
        int const at = NthRemoval(row.del, row.killedAt);
        ASSERT_GT(at, 0);
        auto f = Fresh(row.del);
        Snapshot const before = f->Snapshot();
        RunCutAt([&](CDecisionInput& x) { return RunDelete(row.del, x); }, *f, at + row.later);
        ASSERT_EQ(Records().size(), 1u) << "the kill left no record of the delete";
        OtherActs(*f, row.other);
        Snapshot const acted = f->Snapshot();
        std::vector<std::string> done;
        f->NewManager()->RecoverCutShortTransfers(&done);
        Snapshot const after = f->Snapshot();
        for (std::string const& words : row.words)
            EXPECT_TRUE(Says(done, words)) << words << "\n  said: " << Joined(done);
        for (std::string const& path : row.gone)
            EXPECT_EQ(after.count(path), 0u) << path << " stands";
        for (auto const& [path, whose] : row.stands) {
            // As at the start, as an uncut delete leaves it, as the other
            // left it, or holding what another name held at the start.
            Snapshot const& from = whose == "clean" ? clean : whose == "other" ? acted : before;
            std::string const of = whose == "clean" || whose == "other" || whose == "before" ? path : whose;
            if (!after.count(path) || !from.count(of)) {
                ADD_FAILURE() << path << " is gone, or " << of << " never stood";
                continue;
            }
            EXPECT_EQ(after.at(path), from.at(of)) << path;
        }
        EXPECT_EQ(Records(), std::vector<std::string>{}) << "the record outlived its recovery";
        // Nothing of any other job changed.
        for (auto const& [path, bytes] : before)
            if (path.find("Brochure") == std::string::npos && path.find("0000000C") == std::string::npos &&
                path != "Input/Proof/" && path != "Input/BKWApproved/")
                EXPECT_TRUE(after.count(path) && after.at(path) == bytes) << path << " changed";
        // A second start finds nothing more to do.
        std::vector<std::string> again;
        f->NewManager()->RecoverCutShortTransfers(&again);
        EXPECT_FALSE(Says(again, "(Deleted)")) << Joined(again);
        EXPECT_EQ(f->Snapshot(), after);
    }
}

// A folder of the job swapped for a link while the delete's record waits:
// nothing is decided through it, the record stays, and the job is held
// (every act on it refused with the record's words) until the folder is a
// folder again; then the delete completes.
TEST(RecoveryDeletes, WhileADeletesRecordWaitsItsJobIsHeld)
{
    SDelete const del = PageAndSeparation();
    int const at = NthRemoval(del, 2);
    ASSERT_GT(at, 0);
    auto f = Fresh(del);
    RunCutAt([&](CDecisionInput& x) { return RunDelete(del, x); }, *f, at);
    ASSERT_EQ(Records().size(), 1u);
    ASSERT_TRUE(fs::exists(f->inputRoot + "/Brochure 1 M.qvt"));
    std::string const record = Records().front();
    std::string const text = powercuts::ReadAll(record);

    // The setup folder its page 2 was in, swapped for a link to where it went.
    std::string const proof = f->inputRoot + "/Proof";
    std::string const away = f->scratch->Posix("Away");
    fs::rename(proof, away);
    fs::create_directory_symlink(away, proof);
    std::string const waits = "A job cut short (Deleted) waits (job 'Brochure'): '" + proof +
                              "' is a link, not a folder; nothing is decided until it is a folder again";
    std::vector<std::string> done;
    ASSERT_TRUE(f->Refresh());
    ASSERT_GE(f->IndexOf(12), 0);
    EXPECT_TRUE(fs::exists(f->inputRoot + "/Brochure 1 M.qvt")) << "a file went while the record waited";
    EXPECT_EQ(powercuts::ReadAll(record), text);
    EXPECT_EQ(f->jobs->JobWaits(f->Job(12)), waits);
    {
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        Snapshot const held = f->Snapshot();
        f->SelectJob(12);
        bool changed = false;
        EXPECT_FALSE(f->jobs->ApproveJob(&changed));
        EXPECT_TRUE(Says(dialogs.Texts(), waits)) << Joined(dialogs.Texts());
        EXPECT_EQ(f->Snapshot(), held);
    }

    fs::remove(proof);
    fs::rename(away, proof);
    f->NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_TRUE(Says(done, "(Deleted) was completed: job 'Brochure', 2 file(s) deleted")) << Joined(done);
    EXPECT_FALSE(fs::exists(f->inputRoot + "/Brochure 1 M.qvt"));
    EXPECT_EQ(Records(), std::vector<std::string>{});
    ASSERT_TRUE(f->Refresh());
    EXPECT_EQ(f->jobs->JobWaits(f->Job(12)), "");
}

namespace {

// Holds a workstation's delete at the removal of a file (those before it
// gone): says so and goes no further, to be killed there (its locks go
// with it, as the kernel lets them go).
struct SHold {
    int inside = -1;
    char const* file = nullptr;
};

int HoldAtRemoval(void* context, SFileCall const& call)
{
    auto* hold = static_cast<SHold*>(context);
    if (call.kind == kFileCallUnlink && call.path != nullptr && EndsWith(call.path, hold->file)) {
        char const c = 'i';
        if (write(hold->inside, &c, 1) == 1)
            for (;;)
                pause();
    }
    return 0;
}

// Kills the holder the first time this workstation tries for the job's lock.
struct SKillAtTry {
    pid_t holder = -1;
    char const* notes = nullptr;
};

// The file a call names (one named by a descriptor's own path resolved).
std::string NamedFile(char const* path)
{
    std::string named = path != nullptr ? path : "";
    if (named.rfind("/proc/self/fd/", 0) == 0) {
        char target[4096];
        ssize_t const n = readlink(named.c_str(), target, sizeof target - 1);
        named = n > 0 ? std::string(target, size_t(n)) : "";
    }
    return named;
}

int KillAtFirstTry(void* context, SFileCall const& call)
{
    auto* at = static_cast<SKillAtTry*>(context);
    if (at->holder > 0 && call.kind == kFileCallOpenWrite && EndsWith(NamedFile(call.path), at->notes)) {
        kill(at->holder, SIGKILL);
        int status = 0;
        waitpid(at->holder, &status, 0);
        at->holder = -1;
    }
    return 0;
}

} // namespace

// The race of three decisions on one job: workstation B deletes job 12 and
// is killed once page 2's file has gone; workstation A (the same data root)
// outputs what it lists of the job, listed before B was killed (it then
// waits for B's lock) or after. A half deleted job never goes to press: the
// delete is completed first, said, and A's output finds nothing to send.
TEST(RecoveryDeletes, AWorkstationKilledInADeleteLeavesNoHalfJobForAnotherToOutput)
{
    for (bool listedWhileHeld : {false, true}) {
        SCOPED_TRACE(listedWhileHeld ? "A listed the job while B held it" : "A listed the job once B was gone");
        CDecisionInput fixture;
        fixture.Build();
        int inside[2];
        ASSERT_EQ(pipe(inside), 0);
        pid_t const b = fork();
        ASSERT_GE(b, 0);
        if (b == 0) {
            close(inside[0]);
            CAnsweringDialogs dialogs;
            fixture.Refresh();
            fixture.SelectJob(12);
            SHold hold{inside[1], "/Input/Brochure 1 M.qvt"};
            PlatformSetFileFaultHook(&HoldAtRemoval, &hold);
            bool deleted = false;
            fixture.jobs->DeleteJob(&deleted);
            _exit(0);
        }
        close(inside[1]);
        char c = 0;
        ASSERT_EQ(read(inside[0], &c, 1), 1) << "B never held the job";
        close(inside[0]);
        ASSERT_FALSE(fs::exists(fixture.inputRoot + "/Proof/Brochure 2 K.qvt"));

        std::string recovered;
        CTransferRecovery::SetRecoveryLog([&](std::string const& decision, std::string const& line) {
            recovered += decision + ": " + line + "\n";
        });
        SKillAtTry killer{b, "/Input/0000000C.txt"};
        if (!listedWhileHeld) {
            KillAtFirstTry(&killer, SFileCall{kFileCallOpenWrite, "/Input/0000000C.txt"});
        }
        bool output = false;
        {
            CAnsweringDialogs dialogs;
            // (A lock that never came free would be given up, asked once.)
            CFakeTicks ticks(1000, 700);
            fixture.Refresh();
            if (listedWhileHeld) {
                // B holds the job: A lists what stands, pages 1 of it.
                ASSERT_GE(fixture.IndexOf(12), 0);
                EXPECT_EQ(fixture.Job(12)->GetPageCount(), 1);
            } else {
                EXPECT_LT(fixture.IndexOf(12), 0) << "a half deleted job is listed";
            }
            if (fixture.IndexOf(12) >= 0) {
                fixture.SelectJob(12);
                PlatformSetFileFaultHook(&KillAtFirstTry, &killer);
                bool changed = false;
                output = fixture.jobs->OutputJob(kOutputFlat, "", &changed, nullptr);
                PlatformSetFileFaultHook(nullptr, nullptr);
            }
        }
        CTransferRecovery::SetRecoveryLog(nullptr);
        if (killer.holder > 0)
            KillAtFirstTry(&killer, SFileCall{kFileCallOpenWrite, "/Input/0000000C.txt"});
        EXPECT_FALSE(output);
        EXPECT_NE(recovered.find("Deleted: A job cut short (Deleted) was completed: job 'Brochure', 3 file(s) and its "
                                 "notes deleted"),
                  std::string::npos)
            << recovered;
        Snapshot const after = fixture.Snapshot();
        for (auto const& [path, bytes] : after)
            EXPECT_TRUE(path.find("Brochure") == std::string::npos && path.find("0000000C") == std::string::npos)
                << path << " stands";
        EXPECT_EQ(Records(), std::vector<std::string>{});
        // B's restart (or anybody's) finds nothing left to put right.
        std::vector<std::string> again;
        fixture.NewManager()->RecoverCutShortTransfers(&again);
        EXPECT_EQ(again, std::vector<std::string>{});
    }
}

// A delete's record is whole and on disk (its bytes synced, then its name,
// its folder synced) before the delete's first file goes, and it goes only
// once every folder the delete changed (a file removed, a setup folder
// dropped, a file given its page's new count) was synced after its last
// change: a power cut anywhere finds either the record, or the delete done
// and on disk. Watched through the file-call hook, in the order of the calls.
TEST(RecoveryDeletes, ADeletesRecordIsOnDiskBeforeItsFirstFileGoesAndGoesOnlyOnceAllItCoversIs)
{
    for (SDelete const& del : {WholeJob(true), PageAndSeparation()}) {
        SCOPED_TRACE(del.name);
        auto f = Fresh(del);
        bool ran = false;
        std::vector<CFileFaults::SCall> const calls =
            CallsOfRun([&](CDecisionInput& x) { return RunDelete(del, x); }, *f, &ran);
        ASSERT_TRUE(ran);
        std::string const kept = CTransferRecovery::RecordsFolder();
        std::string const input = f->inputRoot;
        auto under = [](std::string const& path, std::string const& folder) {
            return path.rfind(folder + "/", 0) == 0;
        };
        size_t born = calls.size(), named = calls.size(), first = calls.size(), gone = calls.size();
        std::string birth, record;
        bool bytes = false, name = false;
        for (size_t i = 0; i < calls.size(); ++i) {
            CFileFaults::SCall const& call = calls[i];
            if (first == calls.size() && call.kind == kFileCallUnlink && under(call.path, input))
                first = i;
            if (born == calls.size() && call.kind == kFileCallCreate && under(call.path, kept) &&
                EndsWith(call.path, transfer_records::kBirthTail)) {
                born = i;
                birth = call.path;
            }
            if (i > born && named == calls.size() && call.kind == kFileCallLink && under(call.path, kept)) {
                named = i;
                record = call.path;
            }
            if (first == calls.size()) {
                bytes = bytes || (i > born && i < named && call.kind == kFileCallSync && call.path == birth);
                name = name || (i > named && call.kind == kFileCallSync && call.path == kept);
            }
            if (!record.empty() && call.kind == kFileCallUnlink && call.path == record)
                gone = i;
        }
        ASSERT_LT(first, calls.size()) << "no file was removed";
        EXPECT_LT(born, first) << "no record was made before the first file went";
        EXPECT_LT(named, first) << "the record had no name before the first file went";
        EXPECT_TRUE(bytes) << "the record's bytes were not synced before it had its name";
        EXPECT_TRUE(name) << "the record's name was not synced before the first file went";
        ASSERT_LT(gone, calls.size()) << "the record never went";
        // Each folder changed while it stood, synced after its last change.
        std::map<std::string, size_t> changed, synced;
        for (size_t i = named; i < gone; ++i) {
            CFileFaults::SCall const& call = calls[i];
            if (!under(call.path, input) && call.path != input)
                continue;
            if (call.kind == kFileCallSync)
                synced[call.path] = i;
            else if (call.kind == kFileCallUnlink || call.kind == kFileCallRemoveFolder)
                changed[fs::path(call.path).parent_path().string()] = i;
            else if (call.kind == kFileCallWrite || call.kind == kFileCallOpenWrite)
                changed[call.path] = i; // a header rewritten: the file's own sync
        }
        for (auto const& [folder, at] : changed)
            EXPECT_TRUE(synced.count(folder) && synced.at(folder) > at)
                << folder << " changed and was not synced before the record went";
    }
}

// A delete's record whose folders no input has now (the input pointed at
// another folder) is told once, with the files it has not deleted yet, and
// waits; the first scan of an input that has them again completes it.
TEST(RecoveryDeletes, ADeletesRecordOfAFolderNoInputHasNowIsToldAndCompletedWhenItIsBack)
{
    SDelete const del = WholeJob();
    int const at = NthRemoval(del, 2);
    ASSERT_GT(at, 0);
    auto f = Fresh(del);
    RunCutAt([&](CDecisionInput& x) { return RunDelete(del, x); }, *f, at);
    ASSERT_EQ(Records().size(), 1u);
    std::string const input = f->connection.ImagePath();
    CFolderTree elsewhere(f->scratch->Posix("Elsewhere"));
    f->connection.SetImagePath(elsewhere.HFS().c_str());
    CTransferRecovery::SetInputFolders([&] { return std::vector<std::vector<std::string>>{f->connection.SharedFolders()}; });
    Snapshot const waiting = f->Snapshot();
    for (int scan = 0; scan < 2; ++scan) {
        std::vector<std::string> done;
        testing::internal::CaptureStderr();
        f->NewManager()->RecoverCutShortTransfers(&done);
        std::string const err = testing::internal::GetCapturedStderr();
        std::string const told = "A job cut short (Deleted) (job 'Brochure') names a folder no input has now, and waits "
                                 "until its folders are an input's again";
        if (scan == 0) {
            EXPECT_TRUE(Says(done, told)) << Joined(done);
            EXPECT_TRUE(Says(done, "; not deleted yet: '" + f->inputRoot + "/Brochure 1 C.qvt'")) << Joined(done);
            EXPECT_NE(err.find(told), std::string::npos) << err;
        } else {
            EXPECT_FALSE(Says(done, told)) << "told twice: " << Joined(done);
        }
        EXPECT_EQ(Records().size(), 1u);
        EXPECT_EQ(f->Snapshot(), waiting);
    }
    f->connection.SetImagePath(input.c_str());
    std::vector<std::string> done;
    f->NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_TRUE(Says(done, "(Deleted) was completed: job 'Brochure', 3 file(s) and its notes deleted")) << Joined(done);
    EXPECT_EQ(Records(), std::vector<std::string>{});
    CTransferRecovery::SetInputFolders(nullptr);
}

// ---- Only the files the list holds ------------------------------------------------------------------

namespace {

enum Plant_Type { kFifo, kAnothersCopy };
enum When_Type { kBeforeTheAct, kAsTheRecordIsMade, kAsPage2Goes };

// Something else put at page 1's Magenta after the list was made: a FIFO,
// or another account's file it may not read (the same bytes, a file of its
// own).
void Plant(std::string const& inputRoot, Plant_Type what)
{
    std::string const magenta = inputRoot + "/Brochure 1 M.qvt";
    if (what == kFifo) {
        fs::remove(magenta);
        ASSERT_EQ(mkfifo(magenta.c_str(), 0666), 0);
        return;
    }
    std::string const theirs = inputRoot + "/theirs.tmp";
    fs::copy_file(magenta, theirs);
    ASSERT_EQ(chmod(theirs.c_str(), 0), 0);
    if (geteuid() == 0)
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    fs::rename(theirs, magenta);
}

struct SPlanting {
    std::string inputRoot;
    Plant_Type what = kFifo;
    bool done = false;
};

void PlantOnce(SPlanting* planting)
{
    if (planting->done)
        return;
    planting->done = true;
    Plant(planting->inputRoot, planting->what);
}

void PlantAtBirth(void* context) { PlantOnce(static_cast<SPlanting*>(context)); }

int PlantAtPage2(void* context, SFileCall const& call)
{
    if (call.kind == kFileCallUnlink && call.path != nullptr && EndsWith(call.path, "/Input/Proof/Brochure 2 K.qvt"))
        PlantOnce(static_cast<SPlanting*>(context));
    return 0;
}

} // namespace

// A delete removes a name only while it holds the file the list holds
// there, read under the job's lock: a FIFO or another account's file put
// at a listed name since, before the act or while it runs, stays, and the
// operator reads what stands there. Found before anything went, nothing of
// the job goes.
TEST(RecoveryDeletes, ADeleteRemovesOnlyTheFilesItsListHolds)
{
    struct SRow {
        char const* label;
        Plant_Type what;
        When_Type when;
    } const rows[] = {
        {"a FIFO at Magenta's name since the list was made", kFifo, kBeforeTheAct},
        {"another account's file at Magenta's name as the delete's record is made", kAnothersCopy, kAsTheRecordIsMade},
        {"a FIFO at Magenta's name as the delete's record is made", kFifo, kAsTheRecordIsMade},
        {"a FIFO at Magenta's name as page 2 goes", kFifo, kAsPage2Goes},
        {"another account's file at Magenta's name as page 2 goes", kAnothersCopy, kAsPage2Goes},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(row.label);
        SDelete const del = WholeJob();
        auto f = Fresh(del);
        Snapshot const before = f->Snapshot();
        std::string const magenta = f->inputRoot + "/Brochure 1 M.qvt";
        struct stat listed;
        ASSERT_EQ(stat(magenta.c_str(), &listed), 0);
        SPlanting planting{f->inputRoot, row.what};
        bool deleted = true;
        std::vector<std::string> warned;
        {
            CAnsweringDialogs dialogs;
            CFakeTicks ticks(1000, 700);
            if (row.when == kBeforeTheAct)
                PlantOnce(&planting);
            if (row.when == kAsTheRecordIsMade)
                transfer_records::SetRecordBirthHook(&PlantAtBirth, &planting);
            if (row.when == kAsPage2Goes)
                PlatformSetFileFaultHook(&PlantAtPage2, &planting);
            deleted = RunDelete(del, *f);
            PlatformSetFileFaultHook(nullptr, nullptr);
            transfer_records::SetRecordBirthHook(nullptr, nullptr);
            warned = dialogs.Texts(AlertKind_Type::kWarning);
        }
        ASSERT_TRUE(planting.done);
        EXPECT_FALSE(deleted);
        // What was planted stands.
        struct stat now;
        bool const planted = lstat(magenta.c_str(), &now) == 0;
        EXPECT_TRUE(planted) << "what stood at Magenta's name was removed";
        if (!planted) {
        } else if (row.what == kFifo) {
            EXPECT_TRUE(S_ISFIFO(now.st_mode));
        } else {
            EXPECT_NE(now.st_ino, listed.st_ino);
            EXPECT_EQ(powercuts::ReadAll(magenta), before.at("Input/Brochure 1 M.qvt"));
        }
        // Found before anything went: all the rest stands as it was.
        bool const nothingWent = row.when != kAsPage2Goes;
        for (std::string const& path : {"Input/Brochure 1 C.qvt", "Input/0000000C.txt", "Input/Proof/Brochure 2 K.qvt"}) {
            bool const stands = fs::exists(f->inputRoot + "/" + path.substr(6));
            if (nothingWent || path != "Input/Proof/Brochure 2 K.qvt") {
                EXPECT_TRUE(stands) << path << " went";
                if (stands)
                    EXPECT_EQ(powercuts::ReadAll(f->inputRoot + "/" + path.substr(6)), before.at(path)) << path;
            } else {
                EXPECT_FALSE(stands) << path;
            }
        }
        EXPECT_EQ(warned.size(), 1u) << Joined(warned);
        warned.resize(1);
        std::string const said =
            row.what == kFifo ? "Error in Deleting Job:\rSomething other than a plain file stands in the place of the "
                                "File:\r  'Brochure 1 M.qvt'\rin the Folder:\r  '" +
                                    f->inputRoot + "/'"
                              : "Error in Deleting Job:\rThe Job was changed by another Workstation while this one "
                                "waited for it:\r  'Brochure'\rRefresh the Job list to see it as it is now.";
        EXPECT_EQ(warned.front(), said + (nothingWent ? "\rNothing of the Job was deleted." : ""));
        EXPECT_EQ(Records(), std::vector<std::string>{}) << "a delete told as stopped left its record";
        if (planted && row.what == kFifo)
            fs::remove(magenta); // (a snapshot would wait on it)
    }
}

// A delete's record with the lines after its list: each file's status
// change ("U <index>", the "D" and "Q" lines counted in the order they
// stand) and the files that went with it ("X <index>"), each value its own;
// an index no list line has, or a line of neither kind, gives nothing.
TEST(RecoveryDeletes, ARecordsStatusChangesAndRemovalsAreReadForTheirOwnLines)
{
    std::string text = transfer_records::kRecordMagic;
    auto field = [&](std::string const& value) { transfer_records::Field(&text, value); };
    text += "J\n";
    field("Flyer");
    field("Deleted");
    text += "D 0\n";
    for (char const* value : {"Vol:In:Flyer 1.qvt", "11", "21", "31", "41", "51", "61.1"})
        field(value);
    text += "Q\n";
    for (char const* value : {"Vol:In:Flyer 2.qvt", "3", "12", "22", "32", "42", "52", "62.2"})
        field(value);
    text += "D 1\n";
    for (char const* value : {"Vol:In:00000007.txt", "13", "23", "33", "43", "53", "63.3"})
        field(value);
    text += "Z\n";
    field("Vol:In:Proof:");
    text += "E\nU 2\n";
    field("73.3");
    text += "U 0\n";
    field("71.1");
    text += "U 1\n";
    field("72.2");
    text += "U 9\n";
    field("79.9");
    text += "X 2\nX 1\nX 7\nW\n";
    transfer_records::SRecord record;
    ASSERT_TRUE(transfer_records::ParseRecord(text, &record));
    ASSERT_EQ(record.deletes.size(), 2u);
    ASSERT_EQ(record.recounts.size(), 1u);
    auto const& page = record.deletes[0].identity;
    EXPECT_EQ(page.device + page.inode + page.fileSystem + page.birth + page.size + page.modified, "1121314151" "61.1");
    EXPECT_EQ(page.changed, "71.1");
    EXPECT_EQ(record.recounts[0].identity.changed, "72.2");
    EXPECT_EQ(record.recounts[0].count, "3");
    EXPECT_EQ(record.deletes[1].identity.changed, "73.3");
    EXPECT_EQ(record.deletes[1].identity.modified, "63.3");
    EXPECT_FALSE(record.deletes[0].removed);
    EXPECT_TRUE(record.deletes[1].removed) << "the notes went with the delete";
    EXPECT_EQ(record.emptyFolders, std::vector<std::string>{"Vol:In:Proof:"});
    EXPECT_TRUE(record.copiesWholeFirst) << "a line after them is still read";
}
