// What a recovery leaves, over every way a power cut can find a job and
// everything another workstation may do before the next start.
//
// Each route runs once on a fresh input under the power-cut model
// (support/PowerCuts.h): job 12 (three pages, one in a page-setup folder, and
// its notes) approved or rejected (a move on one file system), output to
// another file system (a move made by copying), backed up (a copy), and
// output with a backup first. Every picture a cut leaves (at each sync of
// the run and after it, each way the disk may choose; each picture once) is
// put on the disk, and so is what the program leaves killed right after it
// made each name of ours for a copy (an empty copy no power cut leaves), and
// right after a copy took a page's name on a move by copying (before its
// source was set aside), each of these also with its record in the earlier
// form (no "W": who emptied a source's name unsaid); another workstation (a data root of its own) then does one
// thing: nothing, deletes the job, approves, rejects or outputs what it lists
// of it, a new job of the same file names arrives in the input (other bytes,
// its notes too), a different file is written at each name the job was
// going to, or it changes one byte of each page it lists (the page's size
// kept: pages of one geometry have one size) and makes the route's own
// decision on them, so that a file of the page's size and other bytes
// stands where ours was going. The next start recovers (a process of its
// own); then, written from what an operator is owed, not from how the
// recovery decides:
//
//   (a) no page's bytes are lost unless the other removed them: a page whose
//       bytes stood whole anywhere before the restart still stands whole, at
//       one of its names (home or where the job was going) or at a place the
//       words name;
//   (b) no file at a page's name (or the notes' name) is anything but that
//       page whole, unless it is a file the other put there, untouched: no
//       empty or partial copy takes a page's name;
//   (c) no page at a name the other emptied: a job the other deleted or moved
//       does not come back;
//   (d) nothing is removed or changed that the record cannot show ours: a
//       file the other made, moved or wrote, and every other job's file,
//       stands byte for byte;
//   (e) the words are true of what stands: every path they quote stands; "put
//       back whole" only when every page of the job (and its notes, when they
//       say so) is at home as itself; "put back" counts only the job's own
//       pages at home; a file called a copy holds a page whole, and the page
//       itself (the very file that stood at home, wherever a rename took it)
//       is never called a copy;
//   (f) where the other made the same decision (no page left at home, every
//       page at the route's destination, ours or the other's copy, or only
//       under names of ours), the job is completed there, not split by
//       sending a page back;
//   (g) no record is kept for good: the one the cut left goes, at the latest
//       at the start after (a record kept over a newcomer would hold the new
//       job of that name at every start);
//   (h) a job nobody else touched ends whole in one place: all at home, or
//       all where the route moves it, and a copy of every page or of none
//       at each name a copy goes to;
//   (i) a job put back leaves no copy at a destination name of that
//       decision beside a page at home (but the other's, untouched);
//   (j) no copy of ours cut short stays under a name of ours, nor a whole
//       one where its page stands whole at another name;
//   (k) no page stands whole at two names untold.
//
// Two more routes delete: job 12 whole (its page-setup folder dropped with
// its last file), and its page 2 with page 1's Magenta (Cyan stays, given
// its page's new count), cut at each sync and killed right after each file
// goes, then any of the other's acts above; for them, in place of (a) to
// (k):
//
//   (D1) nothing the record cannot show ours is removed or changed;
//   (D2) never a job half deleted: once a file of the delete has gone, none
//        of its pages stands at home as itself, and the pages at home
//        before the restart go all or none; with nobody else at work, the
//        input ends as it was or as an uncut delete leaves it;
//   (D3) a job deleted whole leaves no notes of its own behind;
//   (D4) a file that stays is given its page's new count once its page's
//        files have gone, and is not touched otherwise;
//   (D5) the words are true (each path they quote stands), a delete
//        recovered says so, and each page of the delete that stands after
//        it (where the other moved it, or another's file at its name) is
//        told where;
//   (g) as above, and no name of ours is left.
//
// Rows that cannot be driven here: the RIP's output of a job out of its
// backup folder needs a RIP (its page-setup list and hold over TCP) for the
// run, and a RIP job cannot be approved, rejected or output by a folder
// input's operator, so the acts above do not apply to it; its copy is the
// same copy to a name of ours as the backup's, which is walked here.
//
// One run per route is shared by all its cuts, and a state the other's act
// leaves as another already recovered (the other finding nothing to act on,
// say) is recovered once.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"

#include "support/DecisionRuns.h"
#include "support/PowerCuts.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace qvtest;
using namespace qvtest::decisions;
using namespace qvtest::powercuts;

namespace {

namespace fs = std::filesystem;

std::string const kNotes = "Input/0000000C.txt";
std::string const kNewcomerNotes = "Checked again by Carl\r";

enum Act_Type {
    kNothing,
    kDeletes,
    kApprovesTheRest,
    kRejectsTheRest,
    kOutputsTheRest,
    kNewJobArrives,
    kOtherFileAtDestination,
    kChangesAndDecidesTheSame,
    kBacksUpTheRest, // (only as the route's own decision)
};
constexpr Act_Type kEveryAct[] = {kNothing,        kDeletes,       kApprovesTheRest,       kRejectsTheRest,
                                  kOutputsTheRest, kNewJobArrives, kOtherFileAtDestination, kChangesAndDecidesTheSame};

char const* ActDescribed(Act_Type act)
{
    switch (act) {
    case kNothing: return "the other does nothing";
    case kDeletes: return "the other deletes the job";
    case kApprovesTheRest: return "the other approves what it lists of the job";
    case kRejectsTheRest: return "the other rejects what it lists of the job";
    case kOutputsTheRest: return "the other outputs what it lists of the job";
    case kNewJobArrives: return "a new job of the same file names arrives";
    case kOtherFileAtDestination: return "a different file is written at each name the job was going to";
    case kChangesAndDecidesTheSame:
        return "the other changes a byte of each page it lists (its size kept) and makes the same decision on them";
    case kBacksUpTheRest: return "the other backs up what it lists of the job";
    }
    return "";
}

// A route: how its input is prepared, its run, and where it takes a page
// (given relative to the input folder, "Proof/Brochure 2 K.qvt").
struct SRoute {
    std::string name;
    FixtureVolume_Type volume = kSameVolume;
    std::function<void(CDecisionInput&)> prepare;
    std::function<bool(CDecisionInput&)> run;
    // Every name the route may rightly leave the page at besides home.
    std::function<std::vector<std::string>(std::string const&)> destinations;
    // The one it moves the page to (the page leaves home); "" for a copy.
    std::function<std::string(std::string const&)> moveDestination;
    std::string notesDestination; // where the notes follow a move ("" none)
    bool notesGoOnArrival = false; // the destination keeps no notes
    // The other's decision that is the route's own.
    Act_Type same = kNothing;
    // A delete: the files it removes (relative to the input folder), and
    // those that stay on a page it leaves, given its new count.
    std::vector<std::string> deletes, stays;
    bool wholeJob = false;
};

bool Approve(CDecisionInput& f)
{
    bool changed = false;
    return f.jobs->ApproveJob(&changed);
}

bool Reject(CDecisionInput& f)
{
    bool changed = false;
    return f.jobs->RejectJob(&changed);
}

bool OutputFlat(CDecisionInput& f)
{
    bool changed = false;
    return f.jobs->OutputJob(kOutputFlat, "Press", &changed, nullptr);
}

SRoute Moved(bool approve)
{
    std::string const folder = approve ? "Input/BKWApproved/" : "Input/BKWRejected/";
    SRoute r;
    r.name = approve ? "approve (a move on one file system)" : "reject (a move on one file system)";
    r.prepare = [](CDecisionInput& f) { f.SelectJob(12); };
    r.run = approve ? Approve : Reject;
    r.moveDestination = [folder](std::string const& rel) { return folder + rel; };
    r.destinations = [folder](std::string const& rel) { return std::vector<std::string>{folder + rel}; };
    r.notesDestination = folder + "0000000C.txt";
    r.same = approve ? kApprovesTheRest : kRejectsTheRest;
    return r;
}

SRoute OutputAcross()
{
    SRoute r;
    r.name = "output to another file system (a move made by copying)";
    r.volume = kOtherVolume;
    r.prepare = [](CDecisionInput& f) { f.SelectJob(12); };
    r.run = OutputFlat;
    r.moveDestination = [](std::string const& rel) { return "Output/" + BaseName(rel); };
    r.destinations = [](std::string const& rel) { return std::vector<std::string>{"Output/" + BaseName(rel)}; };
    r.notesGoOnArrival = true;
    r.same = kOutputsTheRest;
    return r;
}

SRoute BackedUp()
{
    SRoute r;
    r.name = "backup to another file system (a copy)";
    r.volume = kOtherVolume;
    r.prepare = [](CDecisionInput& f) { f.SelectJob(12); };
    r.run = [](CDecisionInput& f) { return f.jobs->BackupJob(nullptr); };
    r.moveDestination = [](std::string const&) { return std::string(); };
    r.destinations = [](std::string const& rel) { return std::vector<std::string>{"Backup/" + rel}; };
    r.same = kBacksUpTheRest;
    return r;
}

SRoute OutputWithBackup()
{
    SRoute r;
    r.name = "output with a backup first, both on another file system";
    r.volume = kOtherVolume;
    r.prepare = [](CDecisionInput& f) {
        f.connection.SetBackup(true);
        f.SelectJob(12);
    };
    r.run = OutputFlat;
    r.moveDestination = [](std::string const& rel) { return "Output/" + BaseName(rel); };
    r.destinations = [](std::string const& rel) {
        return std::vector<std::string>{"Backup/" + rel, "Output/" + BaseName(rel)};
    };
    r.notesGoOnArrival = true;
    r.same = kOutputsTheRest;
    return r;
}

SRoute Deleted(bool wholeJob)
{
    SRoute r;
    r.name = wholeJob ? "delete of the whole job (its setup folder dropped with its last file)"
                      : "delete of page 2 and page 1's Magenta (Cyan stays, given the new count)";
    r.wholeJob = wholeJob;
    r.prepare = [wholeJob](CDecisionInput& f) {
        f.connection.SetDeleteDirectoriesOutput(true);
        f.SelectJob(12);
        if (!wholeJob) {
            f.Job(12)->GetPage(1)->Select();
            f.Job(12)->GetPage(0)->GetSep(1)->Select();
        }
    };
    r.run = [wholeJob](CDecisionInput& f) {
        bool jobs = false, pages = false, list = false;
        return wholeJob ? f.jobs->DeleteJob(&jobs) : f.jobs->DeleteSelection(&jobs, &pages, &list);
    };
    r.moveDestination = [](std::string const&) { return std::string(); };
    r.destinations = [](std::string const&) { return std::vector<std::string>{}; };
    r.deletes = wholeJob ? kBrochure : std::vector<std::string>{"Brochure 1 M.qvt", "Proof/Brochure 2 K.qvt"};
    if (!wholeJob)
        r.stays = {"Brochure 1 C.qvt"};
    r.same = kDeletes;
    return r;
}

// One page of job 12: its home, the names the route may leave it at, and its bytes.
struct SJobPage {
    std::string source;
    std::vector<std::string> destinations;
    std::string moveTo;
    std::string bytes;
};

std::vector<SJobPage> PagesOf(SRoute const& route, Snapshot const& before)
{
    std::vector<SJobPage> pages;
    for (std::string const& rel : route.deletes.empty() ? kBrochure : route.deletes)
        pages.push_back({"Input/" + rel, route.destinations(rel), route.moveDestination(rel), before.at("Input/" + rel)});
    return pages;
}

std::string PosixOf(CDecisionInput const& f, std::string const& relative)
{
    for (auto const& [name, root] : {std::pair<std::string, std::string>{"Input/", f.inputRoot},
                                     {"Output/", f.outputRoot},
                                     {"Backup/", f.backupRoot}})
        if (relative.rfind(name, 0) == 0)
            return root + "/" + relative.substr(name.size());
    return relative;
}

bool IsFile(std::string const& path)
{
    return !path.empty() && path.back() != '/';
}

// The records in the folder of records, names and bytes: what a recovery reads besides the folders.
std::string RecordsKey()
{
    std::string key;
    for (std::string const& record : Records())
        key += record + "\n" + ReadAll(record) + "\n";
    return key;
}

std::string SnapshotKey(Snapshot const& s)
{
    std::string key;
    for (auto const& [path, bytes] : s)
        key += path + "\n" + std::to_string(bytes.size()) + ":" + bytes;
    return key;
}

// ---- The other workstation --------------------------------------------------------------------------

// A file put at a name as another program puts it: written beside the
// folders, then renamed over whatever stands there (a file of its own, never
// the one it replaces).
void PutAs(CDecisionInput& f, std::string const& relative, std::string const& bytes)
{
    std::string const target = PosixOf(f, relative);
    // (Beside the folder's own root: a rename does not cross file systems.)
    std::string const incoming =
        (f.other != nullptr && relative.rfind("Input/", 0) != 0 ? f.other->Posix() : f.scratch->Posix()) + "/incoming";
    fs::create_directories(fs::path(target).parent_path());
    std::ofstream(incoming, std::ios::binary) << bytes;
    fs::rename(incoming, target);
}

// A corrected job 12, its pages of other bytes than the first one's.
std::map<std::string, std::string> NewcomerPages(CDecisionInput& f)
{
    std::map<std::string, std::string> pages;
    std::string const folder = f.scratch->Posix("newcomer");
    CFolderTree tree(folder);
    CDecisionInput::Page(tree, "again/Brochure 1 C.qvt", 12, "Brochure", 1, {"Cyan"}, 2);
    CDecisionInput::Page(tree, "again/Brochure 1 M.qvt", 12, "Brochure", 1, {"Magenta"}, 2);
    CDecisionInput::Page(tree, "again/Brochure 2 K.qvt", 12, "Brochure", 2, {"Black"}, 1);
    for (std::string const& rel : kBrochure)
        pages["Input/" + rel] = ReadAll(folder + "/again/" + BaseName(rel));
    fs::remove_all(folder);
    return pages;
}

// The other workstation's decision on what it lists of job 12, made with a
// data root of its own (its records are not ours: none of them is left, and
// a recovery of ours never sees them).
void OtherDecides(CDecisionInput& f, Act_Type act, std::string const& otherRoot)
{
    char const* home = std::getenv("QUARRYVIEW_HOME");
    std::string const ours = home != nullptr ? home : "";
    setenv("QUARRYVIEW_HOME", otherRoot.c_str(), 1);
    bool const backup = f.connection.Backup();
    f.connection.SetBackup(false);
    {
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        if (f.Refresh() && f.IndexOf(12) >= 0) {
            f.SelectJob(12);
            bool changed = false;
            switch (act) {
            case kDeletes: f.jobs->DeleteJob(&changed); break;
            case kApprovesTheRest: f.jobs->ApproveJob(&changed); break;
            case kRejectsTheRest: f.jobs->RejectJob(&changed); break;
            case kOutputsTheRest: f.jobs->OutputJob(kOutputFlat, "Press", &changed, nullptr); break;
            case kBacksUpTheRest: f.jobs->BackupJob(nullptr); break;
            default: break;
            }
        }
    }
    f.connection.SetBackup(backup);
    setenv("QUARRYVIEW_HOME", ours.c_str(), 1);
}

void OtherActs(CDecisionInput& f, SRoute const& route, std::vector<SJobPage> const& pages, Act_Type act,
               std::map<std::string, std::string> const& newcomer, std::string const& otherRoot)
{
    switch (act) {
    case kNothing: return;
    case kNewJobArrives:
        for (auto const& [path, bytes] : newcomer)
            PutAs(f, path, bytes);
        PutAs(f, kNotes, kNewcomerNotes);
        return;
    case kOtherFileAtDestination:
        for (SJobPage const& page : pages)
            for (std::string const& name : page.destinations)
                PutAs(f, name, "another workstation's file at " + name);
        if (!route.notesDestination.empty())
            PutAs(f, route.notesDestination, "another workstation's notes\r");
        return;
    case kChangesAndDecidesTheSame:
        // Each page it lists (at home) rewritten with its last byte changed,
        // as a file of its own: a page of the same size and other bytes.
        for (SJobPage const& page : pages) {
            std::error_code ec;
            if (!fs::is_regular_file(PosixOf(f, page.source), ec))
                continue;
            std::string bytes = ReadAll(PosixOf(f, page.source));
            if (bytes.empty())
                continue;
            bytes.back() = static_cast<char>(bytes.back() ^ 0x5a);
            PutAs(f, page.source, bytes);
        }
        OtherDecides(f, route.same, otherRoot);
        return;
    default: OtherDecides(f, act, otherRoot); return;
    }
}

// ---- The recovery -----------------------------------------------------------------------------------

// The next start's recovery, in a process of its own; its words come back.
std::vector<std::string> RecoverAsNextStart(CDecisionInput& f, std::string const& said)
{
    // (The fewer pages the child shares, the fewer it copies as it writes.)
    malloc_trim(0);
    pid_t const child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork";
        return {};
    }
    if (child == 0) {
        std::vector<std::string> lines;
        f.NewManager()->RecoverCutShortTransfers(&lines);
        std::ofstream out(said, std::ios::binary | std::ios::trunc);
        for (std::string const& line : lines)
            out << line.size() << ":" << line;
        out.close();
        _exit(out ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the recovery died: " << status;
    std::vector<std::string> lines;
    std::string const text = ReadAll(said);
    for (size_t at = 0; at < text.size();) {
        size_t const colon = text.find(':', at);
        if (colon == std::string::npos)
            break;
        size_t const n = std::stoul(text.substr(at, colon - at));
        lines.push_back(text.substr(colon + 1, n));
        at = colon + 1 + n;
    }
    fs::remove(said);
    return lines;
}

// ---- The invariants ---------------------------------------------------------------------------------

// One state: the picture the cut left, what stood once the other had acted,
// what the recovery left, and its words.
struct SState {
    Snapshot before; // the input as the run began
    Snapshot done;   // as the run left it, uncut
    Snapshot cut;
    Snapshot acted;
    Snapshot after;
    std::vector<std::string> lines;
    std::vector<std::string> recordsKept; // after two starts
    bool recorded = false;                // a record stood at the restart
    Act_Type act = kNothing;              // what the other did
    std::map<std::string, std::pair<dev_t, ino_t>> itself; // each page's own file, by its home
};

// Each page's own file as the run found it at home (its inode stays the
// page's through every picture: the power-cut model keeps it linked).
std::map<std::string, std::pair<dev_t, ino_t>> PagesThemselves(CDecisionInput const& f, std::vector<SJobPage> const& pages)
{
    std::map<std::string, std::pair<dev_t, ino_t>> files;
    for (SJobPage const& page : pages) {
        struct stat st;
        if (lstat(PosixOf(f, page.source).c_str(), &st) == 0)
            files[page.source] = {st.st_dev, st.st_ino};
    }
    return files;
}

struct SFailure {
    char invariant;
    std::string what;
};

// The paths the words quote ("'/...'"), each once.
std::vector<std::string> Quoted(std::vector<std::string> const& lines)
{
    std::vector<std::string> paths;
    for (std::string const& line : lines)
        for (size_t at = line.find("'/"); at != std::string::npos; at = line.find("'/", at + 1)) {
            size_t const end = line.find('\'', at + 1);
            if (end == std::string::npos)
                break;
            paths.push_back(line.substr(at + 1, end - at - 1));
            at = end;
        }
    return paths;
}

// The count written at a place of the words (-1 when there is none).
size_t NumberAt(std::string const& line, size_t at)
{
    size_t n = 0, digits = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at, ++digits)
        n = n * 10 + size_t(line[at] - '0');
    return digits > 0 ? n : size_t(-1);
}

// How a file's bytes read against the job's: a page whole, part of one, ...
std::string BytesDescribed(std::string const& bytes, std::vector<SJobPage> const& pages,
                           std::map<std::string, std::string> const& newcomer)
{
    for (SJobPage const& page : pages) {
        if (bytes == page.bytes)
            return "the page " + page.source;
        if (!bytes.empty() && bytes.size() < page.bytes.size() && page.bytes.compare(0, bytes.size(), bytes) == 0)
            return "the first " + std::to_string(bytes.size()) + " bytes of " + page.source;
    }
    for (auto const& [path, mine] : newcomer)
        if (bytes == mine)
            return "the newcomer's " + path;
    if (bytes.empty())
        return "nothing (empty)";
    if (bytes.find_first_not_of('\0') == std::string::npos)
        return std::to_string(bytes.size()) + " zeros";
    return std::to_string(bytes.size()) + " bytes '" + bytes.substr(0, 40) + "'";
}

// What stood of the job (its names, the names of ours, its bytes) in a snapshot.
std::string Stood(Snapshot const& s, std::vector<SJobPage> const& pages,
                  std::map<std::string, std::string> const& newcomer)
{
    std::set<std::string> names{kNotes};
    for (SJobPage const& page : pages) {
        names.insert(page.source);
        names.insert(page.destinations.begin(), page.destinations.end());
    }
    std::string text;
    for (auto const& [path, bytes] : s) {
        if (!IsFile(path))
            continue;
        bool shown = names.count(path) || path.find("~qv") != std::string::npos;
        for (SJobPage const& page : pages)
            shown = shown || bytes == page.bytes;
        if (shown)
            text += "\n    " + path + ": " + BytesDescribed(bytes, pages, newcomer);
    }
    return text;
}

std::vector<SFailure> Check(CDecisionInput const& f, SRoute const& route, std::vector<SJobPage> const& pages,
                            SState const& s)
{
    std::vector<SFailure> failures;
    auto fail = [&](char invariant, std::string what) { failures.push_back({invariant, std::move(what)}); };
    std::vector<std::string> const quoted = Quoted(s.lines);
    auto told = [&](std::string const& relative) {
        std::string const posix = PosixOf(f, relative);
        for (std::string const& q : quoted)
            if (q == posix)
                return true;
        return false;
    };
    auto holds = [](Snapshot const& snap, std::string const& path, std::string const& bytes) {
        auto const it = snap.find(path);
        return it != snap.end() && it->second == bytes;
    };
    auto wherever = [](Snapshot const& snap, std::string const& bytes) {
        std::vector<std::string> at;
        for (auto const& [path, content] : snap)
            if (IsFile(path) && content == bytes)
                at.push_back(path);
        return at;
    };
    std::set<std::string> homeNames{kNotes};
    std::set<std::string> pageNames{kNotes};
    if (!route.notesDestination.empty())
        pageNames.insert(route.notesDestination);
    for (SJobPage const& page : pages) {
        homeNames.insert(page.source);
        pageNames.insert(page.source);
        pageNames.insert(page.destinations.begin(), page.destinations.end());
    }
    std::string const notesBytes = s.before.at(kNotes);

    // Which files of the state before the restart the record may show ours:
    // those the cut left as they were (not made, moved or written by the
    // other), of the job or made by the run. Everything else is the other's
    // or another job's.
    std::set<std::string> ours;
    for (auto const& [path, bytes] : s.acted)
        if (IsFile(path) && holds(s.cut, path, bytes) && (!s.before.count(path) || homeNames.count(path)))
            ours.insert(path);

    // (a) A page's bytes that stood whole still stand whole, at its names or told.
    for (SJobPage const& page : pages) {
        std::vector<std::string> const was = wherever(s.acted, page.bytes);
        if (was.empty())
            continue; // the other removed them (or the cut never made them whole anywhere)
        std::vector<std::string> const now = wherever(s.after, page.bytes);
        if (now.empty()) {
            std::string list;
            for (std::string const& path : was)
                list += " " + path;
            fail('a', page.source + " is lost: its bytes stood at" + list + " and stand nowhere now");
            continue;
        }
        bool placed = false;
        for (std::string const& path : now) {
            // Home, where the route takes it, a place told, or where the
            // other put it (untouched).
            placed = placed || path == page.source || told(path) || (holds(s.acted, path, page.bytes) && !ours.count(path));
            for (std::string const& name : page.destinations)
                placed = placed || path == name;
        }
        if (!placed)
            fail('a', page.source + " stands only at " + now.front() + ", neither one of its names nor told");
    }
    // The notes likewise, unless the job arrived where notes are not kept.
    if (!wherever(s.acted, notesBytes).empty() && wherever(s.after, notesBytes).empty()) {
        bool arrived = route.notesGoOnArrival;
        for (SJobPage const& page : pages)
            arrived = arrived && holds(s.after, page.moveTo, page.bytes);
        if (!arrived)
            fail('a', "the notes are lost, their job not arrived where notes are not kept");
    }

    // (b) At a page's name: that page whole, or the other's file untouched.
    auto ownBytes = [&](std::string const& name) -> std::vector<std::string> {
        if (name == kNotes || name == route.notesDestination)
            return {notesBytes};
        std::vector<std::string> own;
        for (SJobPage const& page : pages)
            if (name == page.source || std::find(page.destinations.begin(), page.destinations.end(), name) !=
                                           page.destinations.end())
                own.push_back(page.bytes);
        return own;
    };
    for (std::string const& name : pageNames) {
        auto const it = s.after.find(name);
        if (it == s.after.end())
            continue;
        std::vector<std::string> const own = ownBytes(name);
        bool const itself = std::find(own.begin(), own.end(), it->second) != own.end();
        bool const others = s.acted.count(name) && !ours.count(name) && s.acted.at(name) == it->second;
        if (!itself && !others)
            fail('b', name + " holds " + BytesDescribed(it->second, pages, {}) + ", not its page whole");
    }

    // (c) A name of the job the other emptied stays empty.
    for (std::string const& name : pageNames)
        if (s.cut.count(name) && !s.acted.count(name) && s.after.count(name))
            fail('c', name + " was emptied by the other and holds " + BytesDescribed(s.after.at(name), pages, {}) +
                          " again");

    // (d) Nothing the record cannot show ours is removed or changed.
    for (auto const& [path, bytes] : s.acted) {
        if (!IsFile(path) || ours.count(path))
            continue;
        if (!s.after.count(path))
            fail('d', path + " (not ours: " + BytesDescribed(bytes, pages, {}) + ") was removed");
        else if (s.after.at(path) != bytes)
            fail('d', path + " (not ours) now holds " + BytesDescribed(s.after.at(path), pages, {}));
    }

    // (e) The words.
    for (std::string const& line : s.lines) {
        for (std::string const& q : Quoted({line})) {
            std::error_code ec;
            bool const there = q.back() == '/' ? fs::is_directory(q, ec) : fs::is_regular_file(q, ec);
            if (!there)
                fail('e', "names '" + q + "' where nothing stands: " + line);
        }
        if (line.find("'Brochure'") == std::string::npos)
            continue;
        size_t home = 0;
        for (SJobPage const& page : pages)
            home += holds(s.after, page.source, page.bytes) ? 1 : 0;
        if (size_t const at = line.find("was put back whole: job 'Brochure', "); at != std::string::npos) {
            size_t const n = NumberAt(line, at + 36);
            if (home != pages.size() || n != home)
                fail('e', "says put back whole (" + std::to_string(n) + " file(s)) with " + std::to_string(home) +
                              " of the job's pages at home as themselves: " + line);
            if (line.find("file(s) and its notes", at) != std::string::npos && !holds(s.after, kNotes, notesBytes))
                fail('e', "says the notes were put back, but they are not at home as themselves: " + line);
        } else if (size_t const from = line.find("was put back: job 'Brochure', "); from != std::string::npos) {
            size_t const n = NumberAt(line, from + 30);
            if (n != home)
                fail('e', "counts " + std::to_string(n) + " file(s) put back with " + std::to_string(home) +
                              " of the job's pages at home as themselves: " + line);
        }
        // A quoted path called a copy (in its clause before the quote).
        for (size_t at = line.find("'/"); at != std::string::npos; at = line.find("'/", at + 1)) {
            size_t const end = line.find('\'', at + 1);
            if (end == std::string::npos)
                break;
            size_t const clause = std::max(line.rfind("; ", at) == std::string::npos ? 0 : line.rfind("; ", at),
                                           at > 0 && line.rfind('\'', at - 1) != std::string::npos
                                               ? line.rfind('\'', at - 1) + 1
                                               : 0);
            std::string const words = line.substr(clause, at - clause);
            std::string const path = line.substr(at + 1, end - at - 1);
            at = end;
            if (words.find("copy") == std::string::npos || words.find("not copied") != std::string::npos)
                continue;
            std::string const relative = Relative(f, path);
            auto const it = s.after.find(relative);
            SJobPage const* whose = nullptr;
            for (SJobPage const& page : pages)
                if (it != s.after.end() && it->second == page.bytes)
                    whose = &page;
            if (whose == nullptr) {
                fail('e', "calls '" + path + "' a copy, which holds " +
                              (it == s.after.end() ? std::string("nothing") : BytesDescribed(it->second, pages, {})) +
                              ": " + line);
                continue;
            }
            // The page itself is the very file that stood at its home
            // (a rename keeps it; a copy is another file).
            struct stat st;
            if (lstat(path.c_str(), &st) == 0 && s.itself.count(whose->source) &&
                s.itself.at(whose->source) == std::make_pair(st.st_dev, st.st_ino))
                fail('e', "calls the page itself (the file that stood at " + whose->source + ", now at '" + path +
                              "') a copy: " + line);
        }
    }

    // (f) The other made the same decision (it put a page where ours were
    // going, and none is left at home): wherever every page stands at the
    // destination (ours or the other's copy, beside a copy of ours or not),
    // the job is completed there.
    bool sameDecision = !pages.front().moveTo.empty();
    size_t there = 0, byOther = 0;
    for (SJobPage const& page : pages) {
        if (!sameDecision)
            break;
        bool atHome = holds(s.acted, page.source, page.bytes);
        bool atDestination = holds(s.acted, page.moveTo, page.bytes);
        bool elsewhere = false; // under a name that is none of the job's (one of ours)
        for (std::string const& path : wherever(s.acted, page.bytes))
            elsewhere = elsewhere || !pageNames.count(path);
        if (atHome || !(atDestination || elsewhere))
            sameDecision = false;
        there += atDestination ? 1 : 0;
        byOther += atDestination && !holds(s.cut, page.moveTo, page.bytes) ? 1 : 0;
    }
    if (sameDecision && there > 0 && byOther > 0)
        for (SJobPage const& page : pages)
            if (!holds(s.after, page.moveTo, page.bytes))
                fail('f', "every other page of the job stood at its destination, yet " + page.moveTo +
                              " is not completed there" +
                              (holds(s.after, page.source, page.bytes) ? " (it went back home)" : ""));

    // (h) A job nobody else touched ends whole in one place: every page at
    // home, or every page where the route moves it; and each name a copy
    // goes to holds a copy of every page, or of none.
    bool allStood = true;
    for (SJobPage const& page : pages)
        allStood = allStood && !wherever(s.acted, page.bytes).empty();
    if (s.act == kNothing && allStood) {
        size_t home = 0, moved = 0;
        std::map<size_t, size_t> copies; // a destination (its index) -> pages whose copy stands there
        for (SJobPage const& page : pages) {
            home += holds(s.after, page.source, page.bytes) ? 1 : 0;
            moved += !page.moveTo.empty() && holds(s.after, page.moveTo, page.bytes) ? 1 : 0;
            for (size_t d = 0; d < page.destinations.size(); ++d)
                if (page.destinations[d] != page.moveTo && holds(s.after, page.destinations[d], page.bytes))
                    ++copies[d];
        }
        bool const moves = !pages.front().moveTo.empty();
        if (moves ? !((home == pages.size() && moved == 0) || (home == 0 && moved == pages.size()))
                  : home != pages.size())
            fail('h', "nobody else touched the job, yet " + std::to_string(home) + " of its " +
                          std::to_string(pages.size()) + " pages stand at home and " + std::to_string(moved) +
                          " where it was going");
        for (auto const& [d, n] : copies)
            if (n != pages.size())
                fail('h', "nobody else touched the job, yet " + std::to_string(n) + " of its " +
                              std::to_string(pages.size()) + " pages have a copy at " + pages.front().destinations[d] +
                              " and the others none");
    }

    // (i) A job put back leaves no copy at a destination name: a page at
    // home as itself has no copy of ours where that decision was taking it.
    for (std::string const& line : s.lines) {
        if (line.find("'Brochure'") == std::string::npos || line.find(" was put back") == std::string::npos)
            continue;
        bool const backup = line.find("(Backup)") != std::string::npos;
        for (SJobPage const& page : pages) {
            if (!holds(s.after, page.source, page.bytes))
                continue;
            for (std::string const& name : page.destinations) {
                if (backup != (name.rfind("Backup/", 0) == 0))
                    continue;
                auto const it = s.after.find(name);
                if (it == s.after.end())
                    continue;
                bool const others = s.acted.count(name) && !ours.count(name) && s.acted.at(name) == it->second;
                if (!others)
                    fail('i', "the job was put back, yet " + name + " holds " +
                                  BytesDescribed(it->second, pages, {}) + " beside the page at home: " + line);
            }
        }
    }

    // (j) No copy of ours cut short stays under a name of ours (the page is
    // never removed before a whole copy of it is on disk: a part of it is
    // never all there is), nor a whole one where its page's bytes stand
    // whole at a name its record knows: the page's home, where that
    // decision takes it (a name in the same folder tree), or wherever the
    // page itself (its very file) was moved.
    for (auto const& [path, bytes] : s.after) {
        if (!IsFile(path) || path.find("~qv") == std::string::npos)
            continue;
        std::string const leaf = BaseName(path);
        for (SJobPage const& page : pages) {
            std::string const stem = BaseName(page.source).substr(0, BaseName(page.source).rfind('.'));
            if (leaf.rfind(stem, 0) != 0 || bytes.size() > page.bytes.size() ||
                page.bytes.compare(0, bytes.size(), bytes) != 0)
                continue;
            if (bytes.size() < page.bytes.size()) {
                fail('j', path + " (ours, holding " + BytesDescribed(bytes, pages, {}) + ") stays, cut short");
                continue;
            }
            std::string const tree = path.substr(0, path.find('/') + 1);
            auto known = [&](std::string const& whole) {
                if (whole == page.source ||
                    (whole == page.moveTo && (tree == "Input/" || page.moveTo.rfind(tree, 0) == 0)))
                    return true;
                for (std::string const& name : page.destinations)
                    if (whole == name && name.rfind(tree, 0) == 0)
                        return true;
                struct stat st;
                return s.itself.count(page.source) && lstat(PosixOf(f, whole).c_str(), &st) == 0 &&
                       s.itself.at(page.source) == std::make_pair(st.st_dev, st.st_ino);
            };
            for (std::string const& whole : wherever(s.after, page.bytes))
                if (whole.find("~qv") == std::string::npos && known(whole)) {
                    fail('j', path + " (ours, holding " + BytesDescribed(bytes, pages, {}) + ") stays though " +
                                  whole + " holds the page whole");
                    break;
                }
        }
    }

    // (k) No page stands whole at two names untold: where its bytes stand
    // at more than one name (but the names of ours and those a copy goes
    // to), each but its home is told.
    for (SJobPage const& page : pages) {
        std::vector<std::string> twice;
        for (std::string const& path : wherever(s.after, page.bytes)) {
            bool copyName = path.find("~qv") != std::string::npos;
            for (std::string const& name : page.destinations)
                copyName = copyName || (path == name && name != page.moveTo);
            if (!copyName)
                twice.push_back(path);
        }
        std::string list;
        for (std::string const& path : twice)
            list += " " + path;
        for (std::string const& path : twice)
            if (twice.size() > 1 && path != page.source && !told(path))
                fail('k', page.source + " stands whole at" + list + ", and the words do not tell " + path);
    }

    // (g) No record kept for good.
    for (std::string const& record : s.recordsKept)
        fail('g', "the record " + record + " is kept at every start");
    return failures;
}

// A delete's invariants (D1 to D5, g), from what the operator is owed.
std::vector<SFailure> CheckDelete(CDecisionInput const& f, SRoute const& route, std::vector<SJobPage> const& pages,
                                  SState const& s)
{
    std::vector<SFailure> failures;
    auto fail = [&](char invariant, std::string what) { failures.push_back({invariant, std::move(what)}); };
    auto holds = [](Snapshot const& snap, std::string const& path, std::string const& bytes) {
        auto const it = snap.find(path);
        return it != snap.end() && it->second == bytes;
    };
    std::vector<std::string> const quoted = Quoted(s.lines);
    auto told = [&](std::string const& relative) {
        std::string const posix = PosixOf(f, relative);
        for (std::string const& q : quoted)
            if (q == posix)
                return true;
        return false;
    };
    std::set<std::string> homeNames{kNotes};
    for (std::string const& rel : kBrochure)
        homeNames.insert("Input/" + rel);
    std::string const notesBytes = s.before.at(kNotes);

    // (D1) What the record cannot show ours: anything the other made, moved
    // or wrote, and every other job's file.
    std::set<std::string> ours;
    for (auto const& [path, bytes] : s.acted)
        if (IsFile(path) && holds(s.cut, path, bytes) && homeNames.count(path))
            ours.insert(path);
    for (auto const& [path, bytes] : s.acted) {
        if (!IsFile(path) || ours.count(path))
            continue;
        if (!s.after.count(path))
            fail('1', path + " (not ours: " + BytesDescribed(bytes, pages, {}) + ") was removed");
        else if (s.after.at(path) != bytes)
            fail('1', path + " (not ours) now holds " + BytesDescribed(s.after.at(path), pages, {}));
    }

    // (D2) Never half deleted.
    bool begun = false; // a file of the delete had gone from home when the cut came
    size_t atHomeBefore = 0, atHomeAfter = 0;
    for (SJobPage const& page : pages) {
        begun = begun || !holds(s.cut, page.source, page.bytes);
        if (holds(s.acted, page.source, page.bytes)) {
            ++atHomeBefore;
            atHomeAfter += holds(s.after, page.source, page.bytes) ? 1 : 0;
        }
    }
    if (begun && atHomeAfter > 0)
        fail('2', std::to_string(atHomeAfter) + " page(s) of the delete stand at home as themselves, though " +
                      "it had begun");
    if (atHomeAfter != 0 && atHomeAfter != atHomeBefore)
        fail('2', std::to_string(atHomeAfter) + " of the " + std::to_string(atHomeBefore) +
                      " pages at home before the restart are there after it: the job is half deleted");
    if (s.act == kNothing) {
        auto inputOf = [](Snapshot const& all) {
            Snapshot input;
            for (auto const& [path, bytes] : all)
                if (path.rfind("Input/", 0) == 0)
                    input[path] = bytes;
            return input;
        };
        Snapshot const input = inputOf(s.after), before = inputOf(s.before), done = inputOf(s.done);
        if (input != before && input != done)
            fail('2', "nobody else acted, yet the input is neither as it was nor as the delete leaves it: against "
                      "the start:" + Difference(before, input) + "; against the end:" + Difference(done, input));
    }

    // (D3) A job deleted whole leaves no notes of its own.
    bool gone = true;
    for (SJobPage const& page : pages)
        gone = gone && !holds(s.after, page.source, page.bytes);
    if (route.wholeJob && gone && begun && holds(s.after, kNotes, notesBytes))
        fail('3', "the job's pages are deleted, yet its notes stand at " + kNotes);

    // (D4) What stays is given its page's new count once its page's files
    // went, and only then.
    for (std::string const& rel : route.stays) {
        std::string const path = "Input/" + rel;
        if (!ours.count(path))
            continue; // the other's now, checked above
        bool const counted = holds(s.after, path, s.done.at(path));
        if (begun && !counted)
            fail('4', path + " stays with " + BytesDescribed(s.after.count(path) ? s.after.at(path) : "", pages, {}) +
                          ", not given its page's new count");
        if (!begun && atHomeAfter > 0 && !holds(s.after, path, s.acted.at(path)))
            fail('4', path + " changed, though nothing of its page was deleted");
    }

    // (D5) The words.
    bool said = false;
    for (std::string const& line : s.lines) {
        said = said || line.find("(Deleted) was completed: job 'Brochure'") != std::string::npos;
        for (std::string const& q : Quoted({line})) {
            std::error_code ec;
            bool const there = q.back() == '/' ? fs::is_directory(q, ec) : fs::is_regular_file(q, ec);
            if (!there)
                fail('5', "names '" + q + "' where nothing stands: " + line);
        }
    }
    // (Its record is on disk before its first file goes: one that began is
    // always put right, and said, whatever the other did since.)
    if (begun && s.recorded && !said)
        fail('5', "the delete had begun, its record stood, and the next start says nothing of it");
    if (said)
        for (SJobPage const& page : pages) {
            // Its own bytes where the other moved them, or another's file at its name.
            for (auto const& [path, bytes] : s.after)
                if (IsFile(path) && bytes == page.bytes && path != page.source && !told(path) &&
                    path.find("~qv") == std::string::npos)
                    fail('5', page.source + " stands at " + path + ", untold");
            if (s.after.count(page.source) && s.after.at(page.source) != page.bytes && !told(page.source))
                fail('5', page.source + " holds another's file, untold");
        }

    // (g) No record kept for good, no name of ours left.
    for (std::string const& record : s.recordsKept)
        fail('g', "the record " + record + " is kept at every start");
    for (auto const& [path, bytes] : s.after)
        if (path.find("~qv") != std::string::npos && !s.acted.count(path))
            fail('g', path + " (a name of ours) is left");
    return failures;
}

// ---- The walk ---------------------------------------------------------------------------------------

// A record as the form before "W" wrote it: no "W" line, no "V" lines, and
// a "K" line (its copy written down) only for a file whose source went.
void InEarlierForm(std::string const& record)
{
    std::string const text = ReadAll(record);
    std::set<std::string> went;
    for (size_t at = text.find("\nV "); at != std::string::npos; at = text.find("\nV ", at + 1))
        went.insert(text.substr(at + 3, text.find('\n', at + 1) - at - 3));
    // (A copy wrote its "K" as now: only a move by copying wrote it late.)
    size_t files = 0;
    for (size_t at = text.find("\nF "); at != std::string::npos; at = text.find("\nF ", at + 1), ++files)
        if (text.compare(at + 3, 1, "1") == 0)
            went.insert(std::to_string(files));
    std::string out;
    size_t dropFields = 0; // the fields of a "K" line dropped
    for (size_t at = 0; at < text.size();) {
        size_t const end = text.find('\n', at);
        std::string const line = text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // (A field's bytes follow its length and colon: "<n>:..." lines
        // are never taken for a "W" or "V" line.)
        size_t const colon = line.find(':');
        bool const field = colon != std::string::npos && colon > 0 &&
                           line.find_first_not_of("0123456789") == colon;
        if (field) {
            size_t const n = std::stoul(line.substr(0, colon));
            if (dropFields > 0)
                --dropFields;
            else
                out += text.substr(at - line.size(), colon + 1 + n + 1);
            at = at - line.size() + colon + 1 + n + 1;
            continue;
        }
        dropFields = 0;
        if (line.rfind("K ", 0) == 0 && !went.count(line.substr(2, line.size() - 3))) {
            dropFields = 6;
            continue;
        }
        if (line == "W\n" || line.rfind("V ", 0) == 0)
            continue;
        out += line;
    }
    std::ofstream(record, std::ios::binary | std::ios::trunc) << out;
}

struct SWalk {
    bool skipped = false;
    size_t syncs = 0;
    size_t pictures = 0; // the cuts' pictures, each once
    size_t states = 0;   // pictures and acts, each state once
    size_t kills = 0;    // the points the program is killed at
    std::map<char, size_t> failed;           // invariant -> states that broke it
    std::map<std::pair<char, int>, std::string> first; // invariant, act -> the first such state, told
    std::map<std::string, size_t> perAct;    // act -> states that broke something
    double acting = 0, recovering = 0;       // seconds
};

// The data root (and the scratch folders made meanwhile) on /dev/shm while
// it lives: a route on one file system lies there whole. (Each picture is put
// on the disk anew, every file rewritten, for every state: on a journalled
// disk that is most of the walk's time.)
class CDataRootInMemory {
public:
    CDataRootInMemory() : m_Root("/dev/shm")
    {
        char const* home = std::getenv("QUARRYVIEW_HOME");
        m_Old = home != nullptr ? home : "";
        setenv("QUARRYVIEW_HOME", m_Root.Posix().c_str(), 1);
    }
    ~CDataRootInMemory() { setenv("QUARRYVIEW_HOME", m_Old.c_str(), 1); }
    std::string Inside() const { return m_Root.Posix(); }
    std::string const& Outside() const { return m_Old; }
    CDataRootInMemory(CDataRootInMemory const&) = delete;
    CDataRootInMemory& operator=(CDataRootInMemory const&) = delete;

private:
    CScratchFolder m_Root;
    std::string m_Old;
};

SWalk Walk(SRoute const& route, std::string const& otherRoot, std::string const& said)
{
    SWalk walk;
    std::unique_ptr<CDataRootInMemory> inMemory;
    if (route.volume == kSameVolume)
        inMemory = std::make_unique<CDataRootInMemory>();
    auto fixture = std::make_unique<CDecisionInput>(route.volume);
    if (route.volume == kOtherVolume && !fixture->CrossesVolumes()) {
        walk.skipped = true;
        return walk;
    }
    // The input where the tests keep their folders, the data root beside the output.
    if (inMemory == nullptr)
        inMemory = std::make_unique<CDataRootInMemory>();
    for (std::string const& record : Records())
        fs::remove(record);
    fixture->Build();
    EXPECT_TRUE(fixture->Refresh());
    route.prepare(*fixture);
    Snapshot const before = fixture->Snapshot();
    std::vector<SJobPage> const pages = PagesOf(route, before);
    std::map<std::string, std::string> const newcomer = NewcomerPages(*fixture);

    std::vector<std::string> roots{fixture->scratch->Posix(), CTransferRecovery::RecordsFolder()};
    if (fixture->other != nullptr)
        roots.push_back(fixture->other->Posix());
    auto const itself = PagesThemselves(*fixture, pages);
    CPowerCuts cuts(roots);
    {
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        EXPECT_TRUE(route.run(*fixture)) << route.name << ": " << Joined(dialogs.Texts());
    }
    cuts.Stop();
    walk.syncs = cuts.Syncs();
    Snapshot const done = fixture->Snapshot();
    bool const deletes = !route.deletes.empty();

    // The other acts on the state a cut left (the act already made the
    // state, for a new state: recovered once), the next start recovers and
    // the invariants are checked.
    std::set<std::string> states;
    auto evaluate = [&](CDecisionInput& f, SState s, Act_Type act, std::string const& cut) {
        auto const t0 = std::chrono::steady_clock::now();
        OtherActs(f, route, pages, act, newcomer, otherRoot);
        walk.acting += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        s.acted = f.Snapshot();
        s.act = act;
        if (!states.insert(SnapshotKey(s.cut) + SnapshotKey(s.acted) + RecordsKey()).second)
            return;
        ++walk.states;
        auto const t1 = std::chrono::steady_clock::now();
        s.recorded = !Records().empty();
        s.lines = RecoverAsNextStart(f, said);
        s.after = f.Snapshot();
        if (!Records().empty()) {
            std::vector<std::string> const again = RecoverAsNextStart(f, said);
            s.lines.insert(s.lines.end(), again.begin(), again.end());
            s.recordsKept = Records();
            s.after = f.Snapshot();
        }
        walk.recovering += std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count();
        std::set<char> broken;
        for (SFailure const& failure : deletes ? CheckDelete(f, route, pages, s) : Check(f, route, pages, s)) {
            if (!broken.insert(failure.invariant).second)
                continue;
            ++walk.failed[failure.invariant];
            if (!walk.first.count({failure.invariant, int(act)}))
                walk.first[{failure.invariant, int(act)}] =
                    std::string("(") + failure.invariant + ") " + failure.what + "\n  route: " + route.name +
                    "\n  cut: " + cut + "\n  act: " + ActDescribed(act) +
                    "\n  stood before the restart:" + Stood(s.acted, pages, newcomer) +
                    "\n  stood after the recovery:" + Stood(s.after, pages, newcomer) + "\n  the words:\n    " +
                    Joined(s.lines);
        }
        if (!broken.empty())
            ++walk.perAct[ActDescribed(act)];
    };
    // The other lists the job by its pages at home: with none there its
    // decisions find nothing to do.
    auto skipped = [&](Act_Type act, Snapshot const& cut) {
        bool listed = false;
        for (SJobPage const& page : pages)
            listed = listed || cut.count(page.source) != 0;
        // (Nothing stands where a delete was going, and its own decision
        // on pages changed first is a delete of them.)
        if (deletes && (act == kOtherFileAtDestination || act == kChangesAndDecidesTheSame))
            return true;
        return !listed && (act == kDeletes || act == kApprovesTheRest || act == kRejectsTheRest ||
                           act == kOutputsTheRest || act == kChangesAndDecidesTheSame);
    };

    std::set<std::string> pictures;
    for (size_t k = 0; k < cuts.Cuts(); ++k)
        for (Disk_Type how : kEveryDisk) {
            CPowerCuts::Tree const tree = cuts.CutAt(k, how);
            if (!pictures.insert(PictureKey(tree)).second)
                continue;
            for (Act_Type act : kEveryAct) {
                cuts.PutOnDisk(tree);
                SState s;
                s.before = before;
                s.done = done;
                s.itself = itself;
                s.cut = fixture->Snapshot();
                if (!skipped(act, s.cut))
                    evaluate(*fixture, s, act, "a power cut " + cuts.CutDescribed(k) + " (" + DiskDescribed(how) + ")");
            }
        }

    // The program killed (no power lost) right after each name of ours was
    // made for a copy, before a byte of it was written: a state no power cut
    // leaves (the copy's data is synced before anything else is), each on an
    // input of its own.
    auto fresh = [&]() {
        // (An input outside the data root in memory, where its output is not.)
        if (route.volume == kOtherVolume)
            setenv("QUARRYVIEW_HOME", inMemory->Outside().c_str(), 1);
        auto made = std::make_unique<CDecisionInput>(route.volume);
        setenv("QUARRYVIEW_HOME", inMemory->Inside().c_str(), 1);
        for (std::string const& record : Records())
            fs::remove(record);
        made->Build();
        EXPECT_TRUE(made->Refresh());
        route.prepare(*made);
        return made;
    };
    // And killed right after a copy took a page's name where the page
    // moves by copying, before its source was set aside: the record says
    // the copy is whole, and nothing of its taking the page from home.
    std::vector<std::pair<int, std::string>> kills;
    {
        auto counted = fresh();
        bool ran = false;
        std::vector<CFileFaults::SCall> const calls = CallsOfRun(route.run, *counted, &ran);
        EXPECT_TRUE(ran);
        std::set<std::string> moveTo;
        if (route.volume == kOtherVolume)
            for (SJobPage const& page : pages)
                if (!page.moveTo.empty())
                    moveTo.insert(PosixOf(*counted, page.moveTo));
        for (size_t i = 0; i < calls.size(); ++i)
            if ((calls[i].kind == kFileCallCreate && calls[i].path.find("~qv") != std::string::npos &&
                 calls[i].path.rfind(CTransferRecovery::RecordsFolder(), 0) != 0) ||
                (calls[i].kind == kFileCallRename && moveTo.count(calls[i].path)))
                kills.push_back({int(i) + 1, calls[i].path + (calls[i].kind == kFileCallRename ? " took its name" : " was made")});
            // A delete killed right after each file went, before its folder was synced.
            else if (deletes && calls[i].kind == kFileCallUnlink &&
                     calls[i].path.rfind(counted->inputRoot + "/", 0) == 0)
                kills.push_back({int(i) + 1, calls[i].path + " was removed"});
    }
    walk.kills = kills.size();
    // A kill after a name of ours was made is walked again with its record
    // in the earlier form (no "W", no "V": a move by copying wrote its copy
    // down only after its source went, and nothing said who emptied a
    // source's name), where the route moves by copying. (That form took no
    // page's name before its source went: a kill after a rename has none.)
    bool const earlierForm = route.volume == kOtherVolume && !pages.front().moveTo.empty();
    for (auto const& [call, made] : kills)
        for (bool earlier : {false, true}) {
            if (earlier && (!earlierForm || made.find(" was made") == std::string::npos))
                continue;
            for (Act_Type act : kEveryAct) {
                auto killed = fresh();
                SState s;
                s.done = done;
                s.itself = PagesThemselves(*killed, pages);
                std::string at = RunCutAt(route.run, *killed, call + 1);
                while (!at.empty() && (at.back() == '\n' || at.back() == ' '))
                    at.pop_back();
                if (earlier)
                    for (std::string const& record : Records())
                        InEarlierForm(record);
                s.before = before;
                s.cut = killed->Snapshot();
                if (!skipped(act, s.cut))
                    evaluate(*killed, s, act,
                             "killed after " + made + " (" + at + ")" +
                                 (earlier ? ", its record in the earlier form (no W)" : ""));
            }
        }

    walk.pictures = pictures.size();
    for (std::string const& record : Records())
        fs::remove(record);
    return walk;
}

} // namespace

namespace {

// A route's walk as its worker tells it: the figures, then each invariant's
// first broken state.
std::string Report(SRoute const& route, SWalk const& walk, double seconds)
{
    if (walk.skipped)
        return "skipped here (/dev/shm is the test folder's file system): " + route.name + "\n";
    char line[400];
    std::snprintf(line, sizeof line,
                  "%s: %zu syncs, %zu pictures, %zu kills, %zu states recovered (%.1f s; the other's acts %.1f s, the "
                  "recoveries %.1f s)\n",
                  route.name.c_str(), walk.syncs, walk.pictures, walk.kills, walk.states, seconds, walk.acting, walk.recovering);
    std::string text = line;
    for (auto const& [invariant, n] : walk.failed)
        text += std::string("  (") + invariant + ") broken in " + std::to_string(n) + " state(s)\n";
    for (auto const& [act, n] : walk.perAct)
        text += "  " + act + ": " + std::to_string(n) + " state(s) wrong\n";
    return text;
}

constexpr char kSeparator = '\x1e';

// Each route is walked in a process of its own (its data root, its other
// workstation), two at a time.
void WalkEveryCutOf(std::vector<SRoute> const& routes)
{
    CScratchFolder reports;
    ASSERT_TRUE(reports.Valid());
    auto const started = std::chrono::steady_clock::now();
    std::map<pid_t, size_t> running;
    std::vector<int> status(routes.size(), -1);
    auto reap = [&]() {
        int st = 0;
        pid_t const done = wait(&st);
        ASSERT_GT(done, 0);
        status[running.at(done)] = st;
        running.erase(done);
    };
    std::fflush(stdout);
    for (size_t i = 0; i < routes.size(); ++i) {
        while (running.size() >= 2)
            reap();
        pid_t const worker = fork();
        ASSERT_GE(worker, 0);
        if (worker == 0) {
            int code = 3;
            {
                CScratchFolder otherRoot;
                auto const began = std::chrono::steady_clock::now();
                SWalk const walk = Walk(routes[i], otherRoot.Posix(), reports.Posix("said-" + std::to_string(i)));
                double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
                std::string text = Report(routes[i], walk, seconds) + kSeparator + std::to_string(walk.states);
                for (auto const& [which, told] : walk.first)
                    text += kSeparator + told;
                std::ofstream out(reports.Posix("report-" + std::to_string(i)), std::ios::binary);
                out << text;
                out.close();
                code = out && !testing::Test::HasFailure() ? 0 : 1;
            }
            std::fflush(stdout);
            _exit(code);
        }
        running[worker] = i;
    }
    while (!running.empty())
        reap();
    size_t states = 0;
    for (size_t i = 0; i < routes.size(); ++i) {
        EXPECT_TRUE(WIFEXITED(status[i]) && WEXITSTATUS(status[i]) == 0)
            << routes[i].name << ": the walk itself failed (" << status[i] << ")";
        std::string const text = ReadAll(reports.Posix("report-" + std::to_string(i)));
        std::vector<std::string> parts;
        for (size_t at = 0;;) {
            size_t const next = text.find(kSeparator, at);
            parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
            if (next == std::string::npos)
                break;
            at = next + 1;
        }
        std::printf("%s", parts[0].c_str());
        if (parts.size() < 2)
            continue; // skipped
        states += std::stoul(parts[1]);
        EXPECT_GT(std::stoul(parts[1]), 0u) << routes[i].name;
        for (size_t k = 2; k < parts.size(); ++k)
            ADD_FAILURE() << parts[k];
    }
    std::printf("%zu states in %.1f s\n", states,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

} // namespace

// A suite a route, each run as a process of its own beside the others: the
// longest alone stays well within a suite's limit on a slow, busy machine.
TEST(RecoveryPropertyMoves, EveryCutOfAnApproveOrRejectAfterAnythingAnotherWorkstationDoesIsRecoveredWithoutLossOrFalseWords)
{
    WalkEveryCutOf({Moved(true), Moved(false)});
}

TEST(RecoveryPropertyOutputAcross, EveryCutOfAnOutputToAnotherFileSystemAfterAnythingAnotherWorkstationDoesIsRecoveredWithoutLossOrFalseWords)
{
    WalkEveryCutOf({OutputAcross()});
}

TEST(RecoveryPropertyBackup, EveryCutOfABackupAfterAnythingAnotherWorkstationDoesIsRecoveredWithoutLossOrFalseWords)
{
    WalkEveryCutOf({BackedUp()});
}

TEST(RecoveryPropertyOutputWithBackup, EveryCutOfAnOutputWithBackupAfterAnythingAnotherWorkstationDoesIsRecoveredWithoutLossOrFalseWords)
{
    WalkEveryCutOf({OutputWithBackup()});
}

TEST(RecoveryPropertyDeletes, EveryCutOfADeleteAfterAnythingAnotherWorkstationDoesIsCompletedOrToldNeverHalfDone)
{
    WalkEveryCutOf({Deleted(true), Deleted(false)});
}
