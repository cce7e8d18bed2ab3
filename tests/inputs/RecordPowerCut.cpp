// A power cut at every sync of every kind of record beside the decisions'
// (the disk's model: support/PowerCuts.h, each end of its choice), and after
// the run: page operations (rotate, crop, clean, merge), Modify, the deletes
// of separations, pages and jobs (each with its record), the edits of a page's separations, a notes
// edit (its heading, then its save), a note added to a job without notes,
// an output's reservations, and an output over older files. After each cut
// the next start recovers, in-process; then a page operation is undone or
// done (done, when its mark reached the disk or the run had returned), its
// results never empty nor a page that is neither the original nor the
// result; notes hold no byte nobody wrote and are empty only where they
// were; and no record or name of ours is left.
//
// And each sync the design relies on is proven needed: left out (the hook
// answers it done without making it), some cut goes wrong.
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/NotesRecord.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "inputs/rip/RIPJobManager.h"

#include "support/DecisionRuns.h"
#include "support/PageOperationRuns.h"
#include "support/PowerCuts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace qvtest;
using namespace qvtest::decisions;
using namespace qvtest::powercuts;

namespace {

namespace fs = std::filesystem;

// The three trees of the fixture and the records of its data root that name
// it, without the empty notes files a job's lock makes (and may leave). (A
// record under its birth name never had a name, and goes only once its
// writer has ended: here the writer is this process, which lives on.)
Snapshot Files(CDecisionInput const& f)
{
    Snapshot all = f.Snapshot();
    std::string const mine = HFSOf(f.scratch->Posix(), true);
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(CTransferRecovery::RecordsFolder(), ec)) {
        std::string const bytes = ReadAll(entry.path().string());
        if (bytes.find(mine) != std::string::npos && !EndsWith(entry.path().string(), transfer_records::kBirthTail))
            all["Records/" + entry.path().filename().string()] = bytes;
    }
    for (auto it = all.begin(); it != all.end();)
        it = EndsWith(it->first, ".txt") && it->second.empty() ? all.erase(it) : std::next(it);
    return all;
}

// Whether a picture holds a record marked begun ("C" after its list).
bool Begun(CPowerCuts::Tree const& tree)
{
    std::string const records = CTransferRecovery::RecordsFolder() + "/";
    for (auto const& [path, item] : tree)
        if (path.rfind(records, 0) == 0 && item.bytes.find("\nE\nC\n") != std::string::npos)
            return true;
    return false;
}

// What a cut and its recovery left, for the checks.
struct SSeen {
    Snapshot before, done, after;
    std::vector<std::string> emptied; // names another workstation emptied after the cut
    bool begun = false;    // the cut kept a record marked begun
    bool returned = false; // the cut came after the run had returned
};

// A record or a name of ours left after the recovery ("" none).
std::string LeftOfOurs(Snapshot const& after)
{
    for (auto const& [path, bytes] : after)
        if (IsTemporary(path) || path.rfind("Records/", 0) == 0)
            return path + " is left after recovery";
    return "";
}

// A commit: undone when its mark had not reached the disk, else done.
std::string WholeOrUndone(SSeen const& s)
{
    if (std::string const left = LeftOfOurs(s.after); !left.empty())
        return left;
    if (s.after == s.done || (!s.begun && !s.returned && s.after == s.before))
        return "";
    return std::string(s.returned ? "a commit that returned is not done:"
                       : s.begun  ? "a commit marked begun is not done:"
                                  : "neither undone nor done:") +
           " against the start:" + Difference(s.before, s.after) + "; against the end:" + Difference(s.done, s.after);
}

// Edits with no record of their own: every file as it was or as the run
// left it (the others' bytes untouched, a page never emptied).
std::string EachFileOldOrNew(SSeen const& s)
{
    if (std::string const left = LeftOfOurs(s.after); !left.empty())
        return left;
    std::set<std::string> paths;
    for (Snapshot const* one : {&s.before, &s.done, &s.after})
        for (auto const& [path, bytes] : *one)
            paths.insert(path);
    auto value = [](Snapshot const& one, std::string const& path) {
        auto const it = one.find(path);
        return it == one.end() ? std::string("(none)") : "=" + it->second;
    };
    for (std::string const& path : paths) {
        std::string const now = value(s.after, path);
        if (now != value(s.before, path) && now != value(s.done, path))
            return path + " is neither as it was nor as the run left it" +
                   (s.after.count(path) && s.after.at(path).empty() ? " (empty)" : "");
    }
    return "";
}

// The notes of a job edited and saved: as they were, with the edit's
// heading, or as saved (once the save's mark reached the disk); never a
// NUL byte, never empty where they held text; the other files untouched.
std::function<std::string(SSeen const&)> NotesKept(std::string notes, std::string heading)
{
    return [notes, heading](SSeen const& s) {
        if (std::string const left = LeftOfOurs(s.after); !left.empty())
            return left;
        std::string const old = s.before.count(notes) ? s.before.at(notes) : "";
        std::string const now = s.after.count(notes) ? s.after.at(notes) : "";
        if (now.find('\0') != std::string::npos)
            return notes + " holds NUL bytes: " + std::to_string(now.size()) + " bytes";
        if (now.empty() && !old.empty())
            return notes + " is empty";
        bool const saved = s.done.count(notes) && now == s.done.at(notes);
        if ((s.begun || s.returned) && !saved)
            return notes + " is not the text saved, though the save " + (s.returned ? "returned" : "was marked begun");
        if (now != old && now != old + heading && !saved)
            return notes + " holds what nobody wrote: '" + now + "'";
        Snapshot others = s.after, before = s.before;
        others.erase(notes);
        before.erase(notes);
        return others == before ? std::string() : "other files changed:" + Difference(before, others);
    };
}

// A delete: each job's chosen files all gone or all there (a delete that
// began is completed from its record, never left half done), and every
// other file and folder as it was or as the run left it, as its job's
// files went or not (its notes, its page-setup folder, a file that stays
// given its page's new count).
std::function<std::string(SSeen const&)> DeleteWhole(SOperation op)
{
    return [op](SSeen const& s) {
        if (std::string const left = LeftOfOurs(s.after); !left.empty())
            return left;
        auto jobOf = [](std::string const& path) -> std::string {
            if (path.find("Flyer") != std::string::npos)
                return "Flyer";
            if (path.find("Brochure") != std::string::npos || path.find("0000000C") != std::string::npos ||
                path == "Input/Proof/")
                return "Brochure";
            return "";
        };
        std::map<std::string, std::pair<size_t, size_t>> gone; // job -> files gone, of
        for (std::string const& path : op.deleted) {
            auto& g = gone[jobOf(path)];
            ++g.second;
            g.first += s.after.count(path) ? 0 : 1;
        }
        for (auto const& [job, g] : gone)
            if (g.first != 0 && g.first != g.second)
                return job + ": " + std::to_string(g.first) + " of its " + std::to_string(g.second) +
                       " chosen files deleted";
        std::set<std::string> paths;
        for (Snapshot const* one : {&s.before, &s.done, &s.after})
            for (auto const& [path, bytes] : *one)
                paths.insert(path);
        auto value = [](Snapshot const& one, std::string const& path) {
            auto const it = one.find(path);
            return it == one.end() ? std::string("(none)") : "=" + it->second;
        };
        for (std::string const& path : paths) {
            if (op.deleted.count(path))
                continue;
            auto const g = gone.find(jobOf(path));
            bool const went = g != gone.end() && g->second.first > 0;
            if (value(s.after, path) != value(went ? s.done : s.before, path))
                return path + (went ? " is not as the delete leaves it, though its job's files went"
                                    : " is not as it was, though nothing of its job was deleted");
        }
        return std::string();
    };
}

// A decision: each job whole at home or at its destination, each page
// once, an older file at a destination back unless its job arrived.
std::function<std::string(SSeen const&)> DecisionWhole(SOperation op)
{
    return [op](SSeen const& s) {
        if (std::string const left = LeftOfOurs(s.after); !left.empty())
            return left;
        for (size_t i = 0; i < op.jobs.size(); ++i) {
            size_t atSource = 0, atDestination = 0;
            for (SPlacedFile const& file : op.jobs[i]) {
                std::string const& bytes = s.before.at(file.source);
                atSource += s.after.count(file.source) && s.after.at(file.source) == bytes ? 1 : 0;
                atDestination += s.after.count(file.destination) && s.after.at(file.destination) == bytes ? 1 : 0;
                if (Occurrences(s.after, bytes) != 1)
                    return file.source + " stands " + std::to_string(Occurrences(s.after, bytes)) + " times";
            }
            size_t const n = op.jobs[i].size();
            if (!(atSource == n && atDestination == 0) && !(atSource == 0 && atDestination == n))
                return op.jobs[i].front().source + ": " + std::to_string(atSource) + " file(s) at home, " +
                       std::to_string(atDestination) + " moved";
            for (SPlacedFile const& file : op.jobs[i])
                if (s.before.count(file.destination) && !Arrived(op, i, s.before, s.after) &&
                    !(s.after.count(file.destination) && s.after.at(file.destination) == s.before.at(file.destination)))
                    return file.destination + " (older) is not back";
        }
        return std::string();
    };
}

// A run whose record (or edit) is cut: how its fixture is made, what it
// does, what a cut and its recovery must leave.
struct SRecordRun {
    std::string name;
    std::function<void(CDecisionInput&)> prepare;
    std::function<bool(CDecisionInput&)> run;
    std::function<std::string(SSeen const&)> check;
    FixtureVolume_Type volume = kSameVolume;
    bool cards = false;
    bool collideAll = false; // an older Flyer and Brochure 1 C wait at each destination
    // What another workstation does after the cut, before the next start:
    // the names it empties.
    std::function<std::vector<std::string>(CDecisionInput&)> other;
};

struct SCuts {
    bool skipped = false;        // no second file system here
    std::string wrong;           // the first cut that went wrong ("" none), and how
    int pictures = 0;            // cuts recovered (each picture once)
    size_t syncs = 0;            // the run's syncs (those left out not counted)
    size_t dropped = 0;          // syncs left out
};

// Runs the record's run once under the model, then puts every cut of it
// (each way the disk may choose, each picture once) on the disk, recovers
// it as the next start would and checks what is left. drop picks, from the
// syncs a clean run asked for, those to leave out.
SCuts CutEverywhere(SRecordRun const& r,
                    std::function<std::set<size_t>(std::vector<CPowerCuts::SSyncSeen> const&)> const& drop = {})
{
    SCuts result;
    auto fresh = [&](std::unique_ptr<CDecisionInput>* fixture) {
        *fixture = std::make_unique<CDecisionInput>(r.volume);
        if (r.volume == kOtherVolume && !(*fixture)->CrossesVolumes())
            return false;
        (*fixture)->Build(r.cards, r.collideAll, false, r.collideAll);
        (*fixture)->Refresh();
        if (r.prepare)
            r.prepare(**fixture);
        for (std::string const& record : Records())
            fs::remove(record);
        return true;
    };
    auto roots = [](CDecisionInput const& f) {
        std::vector<std::string> folders{f.scratch->Posix(), CTransferRecovery::RecordsFolder()};
        if (f.other != nullptr)
            folders.push_back(f.other->Posix());
        return folders;
    };
    std::set<size_t> left;
    if (drop) {
        std::unique_ptr<CDecisionInput> counted;
        if (!fresh(&counted)) {
            result.skipped = true;
            return result;
        }
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        CPowerCuts clean(roots(*counted));
        EXPECT_TRUE(r.run(*counted)) << r.name;
        clean.Stop();
        left = drop(clean.SyncsSeen());
        EXPECT_FALSE(left.empty()) << r.name << ": no sync to leave out";
    }
    std::unique_ptr<CDecisionInput> fixture;
    if (!fresh(&fixture)) {
        result.skipped = true;
        return result;
    }
    CAnsweringDialogs dialogs;
    CFakeTicks ticks(1000, 700);
    SSeen seen;
    seen.before = Files(*fixture);
    CPowerCuts cuts(roots(*fixture), [&](CPowerCuts::SSyncSeen const& sync) { return left.count(sync.index) != 0; });
    EXPECT_TRUE(r.run(*fixture)) << r.name;
    cuts.Stop();
    seen.done = Files(*fixture);
    result.syncs = cuts.Syncs();
    result.dropped = cuts.Dropped();
    std::set<std::string> taken;
    for (size_t k = 0; k < cuts.Cuts(); ++k)
        for (Disk_Type how : kEveryDisk) {
            CPowerCuts::Tree const tree = cuts.CutAt(k, how);
            // (A cut after the run asks more of the same picture.)
            if (!taken.insert(PictureKey(tree) + (k == cuts.Syncs() ? "returned" : "")).second)
                continue;
            cuts.PutOnDisk(tree);
            seen.emptied = r.other ? r.other(*fixture) : std::vector<std::string>();
            seen.begun = Begun(tree);
            seen.returned = k == cuts.Syncs();
            {
                CSyncsNotWaitedFor quick;
                fixture->NewManager()->RecoverCutShortTransfers();
            }
            seen.after = Files(*fixture);
            ++result.pictures;
            std::string const wrong = r.check(seen);
            if (!wrong.empty()) {
                result.wrong = "a power cut " + cuts.CutDescribed(k) + " (" + DiskDescribed(how) + "): " + wrong;
                return result;
            }
        }
    return result;
}

// ---- The runs ----------------------------------------------------------------------------------------

SRecordRun PageOperation(SOperationCase c)
{
    SRecordRun r;
    r.name = c.name;
    r.prepare = [c](CDecisionInput& f) { SelectFiles(f, c); };
    r.run = [c](CDecisionInput& f) { return RunOperationCase(f, c); };
    r.check = WholeOrUndone;
    return r;
}

// Rotated beside the sources, in the job's folder and its page-setup folder.
SRecordRun Rotate()
{
    SOperationCase c{"rotate beside the sources", kOperationTypeRotate, {"Brochure 1 C.qvt", "Proof:Brochure 2 K.qvt"}};
    c.newNames = {"Brochure 1 C r.qvt", "Proof:Brochure 2 K r.qvt"};
    return PageOperation(c);
}

SRecordRun Crop()
{
    SOperationCase c{"crop under new names, the sources dropped", kOperationTypeCrop,
                     {"Brochure 1 C.qvt", "Proof:Brochure 2 K.qvt"}};
    c.drop = true;
    c.newNames = {"Brochure 1 C c.qvt", "Proof:Brochure 2 K c.qvt"};
    return PageOperation(c);
}

SRecordRun CleanOverTheSources()
{
    SOperationCase c{"clean over the sources", kOperationTypeClean, {"Brochure 1 C.qvt", "Brochure 1 M.qvt"}};
    c.replace = true;
    return PageOperation(c);
}

SRecordRun Merge()
{
    SOperationCase c{"merge under a new name, the sources dropped", kOperationTypeMerge,
                     {"Brochure 1 C.qvt", "Brochure 1 M.qvt"}};
    c.drop = true;
    c.newNames = {"Merged.qvt"};
    return PageOperation(c);
}

// (An ink of the old one's length: the test kind rewrites its header in
// place, as the page kinds do their fixed fields.)
SRecordRun ModifyRecolouring()
{
    SOperationCase c{"modify: renamed and recoloured", kModify, {"Brochure 1 C.qvt"}};
    c.drop = true;
    c.newNames = {"Gold C.qvt"};
    c.color = "Gold";
    return PageOperation(c);
}

SRecordRun Edit(SOperation op)
{
    SRecordRun r;
    r.name = op.name;
    r.prepare = op.prepare;
    r.run = op.run;
    r.cards = op.cards;
    // An edit has no record to finish it: what it said it did is on disk
    // once it returns, each file as it was or as it left it before then.
    r.check = [](SSeen const& s) {
        if (s.returned && s.after != s.done && LeftOfOurs(s.after).empty())
            return "an edit that returned is not on disk:" + Difference(s.done, s.after);
        return EachFileOldOrNew(s);
    };
    return r;
}

// A delete with its record: as DeleteWhole says.
SRecordRun Deleted(SOperation op)
{
    SRecordRun r;
    r.name = op.name;
    r.prepare = op.prepare;
    r.run = op.run;
    r.check = DeleteWhole(op);
    return r;
}

constexpr char kHeading[] = "[AL: 09:12, 12/15/26]\r";

// The operator begins to edit a job's notes (the signed heading goes in
// under the notes' lock) and saves the edited text.
SRecordRun NotesEdited(int job, std::string const& notes)
{
    SRecordRun r;
    r.name = "notes of job " + std::to_string(job) + " edited and saved";
    r.run = [job](CDecisionInput& f) {
        CFileIO file;
        std::string heading = kHeading;
        heading.pop_back(); // the append ends the line itself
        std::string const text = "Checked twice\rPlates ok\r";
        return f.jobs->OpenJobNotes(f.Job(job), &file) && f.jobs->AppendJobNotes(f.Job(job), heading.c_str(), &file) &&
               f.jobs->SaveJobNotes(f.Job(job), text.c_str(), text.size(), &file);
    };
    r.check = NotesKept(notes, kHeading);
    return r;
}

// A line added to the notes of a job that had none, without the notes'
// lock (as a decision signs the job's notes once it is done).
SRecordRun NoteAppended()
{
    SRecordRun r;
    r.name = "a note added to a job without notes";
    r.run = [](CDecisionInput& f) { return f.jobs->AppendJobNotes(f.Job(7), "Approved", nullptr); };
    r.check = NotesKept("Input/00000007.txt", "Approved\r");
    return r;
}

// An output's reservations in the page-buffer folder: three names made,
// Flyer's page moved into the first, the others let go.
SRecordRun Reservations()
{
    SRecordRun r;
    r.name = "an output's reservations";
    r.prepare = [](CDecisionInput& f) { fs::create_directories(f.inputRoot + "/Buffers"); };
    r.run = [](CDecisionInput& f) {
        std::string const folder = HFSOf(f.inputRoot + "/Buffers", true);
        CPageBufferReservations reservations;
        std::string failed, name, path;
        if (!reservations.Reserve(folder.c_str(), 9, 3, &failed) || !reservations.Take(&name, &path))
            return false;
        CJobTransfer transfer(false);
        transfer.SetRoot(HFSOf(f.inputRoot, true));
        transfer.SetHome(HFSOf(f.inputRoot, true));
        transfer.SetJob("Flyer", "Output");
        transfer.Add(-1, -1, HFSOf(f.inputRoot, true) + "Flyer.qvt", path, false, true);
        CJobTransfer::Step_Type step = CJobTransfer::kStepNone;
        bool stranded = false;
        bool const moved = transfer.Begin() && transfer.Transfer(0, nullptr, &step, &stranded) && transfer.Commit();
        reservations.Release();
        return moved;
    };
    r.check = [](SSeen const& s) {
        if (std::string const left = LeftOfOurs(s.after); !left.empty())
            return left;
        std::string const& page = s.before.at("Input/Flyer.qvt");
        if (Occurrences(s.after, page) != 1)
            return "Flyer's page stands " + std::to_string(Occurrences(s.after, page)) + " times";
        for (auto const& [path, bytes] : s.after)
            if (path.rfind("Input/Buffers/", 0) == 0 && !EndsWith(path, "/") && bytes.empty())
                return path + " is a reservation left empty";
        return std::string();
    };
    return r;
}

// A decision whose job meets older files at its destination on another file
// system, its notes going with it: the folders it renamed in are synced
// before its mark says it arrived.
SRecordRun OutputOverOlderFiles()
{
    SOperation op = Output(kOutputKeepFolders);
    op.collide = op.collideAll = true;
    SRecordRun r;
    r.name = op.name + " over older files, to another file system";
    r.prepare = op.prepare;
    r.run = op.run;
    r.check = DecisionWhole(op);
    r.volume = kOtherVolume;
    r.collideAll = true;
    return r;
}

// A backup over older files on the same file system: each page stays at
// home, and its job's copies all arrived or none (an older file back where
// none did), nothing of ours left.
SRecordRun BackupOverOlderFiles()
{
    SOperation op = Backup();
    op.collide = op.collideAll = true;
    SRecordRun r;
    r.name = op.name + " over older files";
    r.prepare = op.prepare;
    r.run = op.run;
    r.collideAll = true;
    r.check = [op](SSeen const& s) {
        if (std::string const left = LeftOfOurs(s.after); !left.empty())
            return left;
        for (std::vector<SPlacedFile> const& job : op.jobs) {
            size_t arrived = 0;
            for (SPlacedFile const& file : job) {
                std::string const& page = s.before.at(file.source);
                if (!s.after.count(file.source) || s.after.at(file.source) != page)
                    return file.source + " is not at home as it was";
                arrived += s.after.count(file.destination) && s.after.at(file.destination) == page ? 1 : 0;
            }
            if (arrived != 0 && arrived != job.size())
                return job.front().source + ": " + std::to_string(arrived) + " of " + std::to_string(job.size()) +
                       " copies arrived";
            for (SPlacedFile const& file : job)
                if (arrived == 0 && s.before.count(file.destination) &&
                    (!s.after.count(file.destination) || s.after.at(file.destination) != s.before.at(file.destination)))
                    return file.destination + " (older) is not back";
        }
        return std::string();
    };
    return r;
}

// The same output, and after the cut another workstation deletes what it
// lists of the job in the input: a name it emptied is never filled again,
// and the record settles. (A whole copy whose page the other deleted may
// stay where it stands, under a name of ours too.)
SRecordRun OutputDeletedByAnother()
{
    SRecordRun r = OutputOverOlderFiles();
    r.name = "an output to another file system, the job deleted by another after the cut";
    SOperation const op = Output(kOutputKeepFolders);
    std::vector<std::string> sources;
    for (std::vector<SPlacedFile> const& job : op.jobs)
        for (SPlacedFile const& file : job)
            sources.push_back(file.source);
    for (SOperation::SNotes const& notes : op.notes)
        sources.push_back(notes.source);
    r.other = [sources](CDecisionInput& f) {
        std::vector<std::string> emptied;
        for (std::string const& source : sources) {
            std::error_code ec;
            if (fs::remove(f.inputRoot + "/" + source.substr(std::string("Input/").size()), ec))
                emptied.push_back(source);
        }
        return emptied;
    };
    r.check = [](SSeen const& s) {
        for (std::string const& name : s.emptied)
            if (s.after.count(name) != 0)
                return name + ", which another removed, stands again";
        for (auto const& [path, bytes] : s.after)
            if (path.rfind("Records/", 0) == 0)
                return path + " is left after recovery";
        return std::string();
    };
    return r;
}

} // namespace

TEST(RecordPowerCut, ACutAnywhereInAnyRecordsRunIsRecoveredWholeWithNothingOfOursLeft)
{
    std::vector<SRecordRun> const runs = {
        Rotate(),
        Crop(),
        CleanOverTheSources(),
        Merge(),
        ModifyRecolouring(),
        Deleted(DeleteSeparation()),
        Deleted(DeletePage()),
        Deleted(DeleteJobs()),
        Edit(MoveSep()),
        Edit(Remap()),
        NotesEdited(12, "Input/0000000C.txt"),
        NotesEdited(7, "Input/00000007.txt"),
        NoteAppended(),
        Reservations(),
        OutputOverOlderFiles(),
        OutputDeletedByAnother(),
        BackupOverOlderFiles(),
    };
    for (SRecordRun const& r : runs) {
        SCuts const cuts = CutEverywhere(r);
        EXPECT_EQ(cuts.wrong, "") << r.name;
        EXPECT_GT(cuts.pictures, 0) << r.name;
        std::printf("%s: %zu syncs, %d pictures recovered\n", r.name.c_str(), cuts.syncs, cuts.pictures);
    }
}

namespace {

bool InRecords(CPowerCuts::SSyncSeen const& sync)
{
    return sync.path.rfind(CTransferRecovery::RecordsFolder(), 0) == 0;
}

// The index of the first sync of a record whose text ends so (none: the number of syncs).
size_t RecordSyncEnding(std::vector<CPowerCuts::SSyncSeen> const& syncs, std::string const& end)
{
    for (CPowerCuts::SSyncSeen const& sync : syncs)
        if (!sync.folder && InRecords(sync) && EndsWith(sync.bytes, end))
            return sync.index;
    return syncs.size();
}

using Picked = std::function<std::set<size_t>(std::vector<CPowerCuts::SSyncSeen> const&)>;

// Whether a record's text ends with a line saying its transfer emptied a
// source's name ("V <index>").
bool EndsVacated(std::string const& bytes)
{
    if (bytes.size() < 4 || bytes.back() != '\n')
        return false;
    size_t const line = bytes.rfind('\n', bytes.size() - 2);
    return line != std::string::npos && bytes.compare(line + 1, 2, "V ") == 0;
}

// How many lines of the record say a temporary was made ("K <index>").
size_t MadeLines(std::string const& bytes)
{
    size_t n = 0;
    for (size_t at = bytes.find("\nK "); at != std::string::npos; at = bytes.find("\nK ", at + 1))
        ++n;
    return n;
}

// The syncs of the run that pass the test.
Picked Each(std::function<bool(CPowerCuts::SSyncSeen const&, std::vector<CPowerCuts::SSyncSeen> const&)> test)
{
    return [test](std::vector<CPowerCuts::SSyncSeen> const& syncs) {
        std::set<size_t> picked;
        for (CPowerCuts::SSyncSeen const& sync : syncs)
            if (test(sync, syncs))
                picked.insert(sync.index);
        return picked;
    };
}

} // namespace

// Each sync the records rely on, left out in turn: some power cut then
// leaves a page empty or neither the original nor the result, a commit
// marked begun undone or half done, notes with bytes nobody wrote, or a
// name of ours behind.
TEST(RecordPowerCut, EverySyncTheRecordsRelyOnIsNeeded)
{
    struct SCase {
        char const* sync;
        SRecordRun run;
        Picked drop;
    } const cases[] = {
        {"the results' data, before the commit's mark", Rotate(),
         Each([](auto const& sync, auto const&) { return !sync.folder && sync.path.find("~qvs") != std::string::npos; })},
        {"the results' folders, before the commit's mark", Rotate(),
         Each([](auto const& sync, auto const& syncs) {
             return sync.folder && !InRecords(sync) && sync.index < RecordSyncEnding(syncs, "\nE\nC\n");
         })},
        {"the commit's record as written", Rotate(),
         Each([](auto const& sync, auto const& syncs) {
             return InRecords(sync) && sync.index <= RecordSyncEnding(syncs, "\nE\n") + 1 &&
                    sync.index < RecordSyncEnding(syncs, "\nE\nC\n");
         })},
        {"the commit's mark", Rotate(),
         Each([](auto const& sync, auto const&) { return !sync.folder && InRecords(sync) && EndsWith(sync.bytes, "\nE\nC\n"); })},
        {"a header rewritten in place, before the commit's record goes", ModifyRecolouring(),
         Each([](auto const& sync, auto const& syncs) {
             return !sync.folder && !InRecords(sync) && sync.index > RecordSyncEnding(syncs, "\nE\nC\n");
         })},
        {"the notes' heading", NotesEdited(12, "Input/0000000C.txt"),
         Each([](auto const& sync, auto const&) { return !sync.folder && EndsWith(sync.bytes, kHeading); })},
        {"the name of a notes file an append made, before its record goes", NoteAppended(),
         Each([](auto const& sync, auto const&) { return sync.folder && !InRecords(sync); })},
        {"the saved notes' data, before the save's mark", NotesEdited(12, "Input/0000000C.txt"),
         Each([](auto const& sync, auto const&) { return !sync.folder && sync.path.find("~qvs") != std::string::npos; })},
        {"the line of each temporary made, before it takes its destination's name", BackupOverOlderFiles(),
         Each([](auto const& sync, auto const& syncs) {
             if (sync.folder || !InRecords(sync))
                 return false;
             size_t before = 0; // the record's lines at its sync before
             for (CPowerCuts::SSyncSeen const& earlier : syncs)
                 if (earlier.index < sync.index && !earlier.folder && earlier.path == sync.path)
                     before = MadeLines(earlier.bytes);
             return MadeLines(sync.bytes) > before;
         })},
        {"the line that a move by copying emptied its source's name, before the source goes",
         OutputOverOlderFiles(),
         Each([](auto const& sync, auto const&) {
             return !sync.folder && InRecords(sync) && EndsVacated(sync.bytes);
         })},
        {"the source's folder once it is set aside, before the line that says so", OutputDeletedByAnother(),
         Each([](auto const& sync, auto const& syncs) {
             return sync.folder && !InRecords(sync) && sync.index + 1 < syncs.size() &&
                    !syncs[sync.index + 1].folder && InRecords(syncs[sync.index + 1]) &&
                    EndsVacated(syncs[sync.index + 1].bytes);
         })},
        {"the delete's record, before its first file goes", Deleted(DeleteJobs()),
         Each([](auto const& sync, auto const& syncs) {
             // Its bytes, and the folder of records once it has its name.
             auto deletes = [](CPowerCuts::SSyncSeen const& one) {
                 return !one.folder && InRecords(one) && one.bytes.find("\nD 0\n") != std::string::npos;
             };
             return deletes(sync) || (sync.folder && InRecords(sync) && sync.index > 0 &&
                                      deletes(syncs[sync.index - 1]));
         })},
        {"a decision's folders, before its mark", OutputOverOlderFiles(),
         [](std::vector<CPowerCuts::SSyncSeen> const& syncs) {
             // The folder syncs right before the first mark that says a job arrived.
             std::set<size_t> picked;
             size_t const mark = RecordSyncEnding(syncs, "C\n");
             for (size_t i = mark; i-- > 0 && syncs[i].folder && !InRecords(syncs[i]);)
                 picked.insert(i);
             return picked;
         }},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::string(c.sync) + " left out (" + c.run.name + ")");
        SCuts const cuts = CutEverywhere(c.run, c.drop);
        if (cuts.skipped) {
            std::printf("skipped here (/dev/shm is the test folder's file system): %s\n", c.sync);
            continue;
        }
        EXPECT_GT(cuts.dropped, 0u);
        EXPECT_NE(cuts.wrong, "") << "no cut went wrong in " << cuts.pictures << " pictures";
        std::printf("%s left out: %s\n", c.sync, cuts.wrong.c_str());
    }
}
