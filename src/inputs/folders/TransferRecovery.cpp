// Acting on the records of transfers and commits cut short: each record is
// taken from the data root's folder of records (the only place a record is
// believed), and every file it names is reached through the descriptors of
// the input's folders at the moment of the act (FolderLayer.h).
#include "inputs/folders/TransferRecovery.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferSweep.h"

#include "foundation/Paths.h"
#include "platform/FileCalls.h"
#include "platform/FileSystem.h"
#include "platform/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace transfer_records;

namespace {

std::mutex gLogLock;
std::function<void(std::string const&, std::string const&)> gRecoveryLog;

using SPlace = CFolderLayer::SPlace;

std::string LastNameOf(std::string const& hfs)
{
    std::string parent, name;
    return SplitLastName(hfs.c_str(), &parent, &name) ? name : hfs;
}

std::string FolderOf(std::string const& hfs)
{
    std::string parent, name;
    return SplitLastName(hfs.c_str(), &parent, &name) ? parent : "";
}

bool EmptyFile(CFolderLayer const& at, std::string const& hfs)
{
    SPlace place;
    struct stat st;
    return at.Locate(hfs, &place) && at.Stat(place, &st) && S_ISREG(st.st_mode) && st.st_size == 0;
}

// The decision a transfer's record put right, from where its files went:
// the words the event log gives decisions.
std::string DecisionOf(CFolderLayer const& at, SRecord const& record)
{
    if (!record.decision.empty())
        return record.decision; // said by the decision itself
    if (record.files.empty())
        return "";
    SPlace place;
    if (!at.Locate(record.files.front().destination, &place))
        return "Moved";
    if (place.root == 1)
        return "Output";
    if (place.root == 2)
        return "Backup";
    std::string const first = place.relative.substr(0, place.relative.find('/'));
    if (first == "BKWApproved")
        return "Approved";
    if (first == "BKWRejected")
        return "Rejected";
    return "Moved";
}

// A file at from (a temporary or destination of the record) back to its source.
bool MoveBackRecorded(CFolderLayer const& at, SRecordFile const& file, std::string const& from)
{
    int const err = at.Rename(from, file.source, true);
    if (err == 0)
        return true;
    if (err != EXDEV || file.back.empty())
        return false;
    if (!at.CopyToNew(from, file.back) || at.Rename(file.back, file.source, true) != 0) {
        at.Unlink(file.back);
        return false;
    }
    // The source's name holds a whole copy now: the other one goes (a
    // recovery after a crash here finds both and removes this one then).
    at.Unlink(from);
    return true;
}

// Whether name (a temporary, aside or back name a record gives) is a name of
// ours that the record itself derives from base: beside it, base's own name
// (its ".tmp" form, either kind's rule) with our mark. A record giving any
// other name is not acted on: nothing is renamed to or from a name it chose.
bool DerivedName(std::string const& name, std::string const& base)
{
    SOurName parts;
    if (name.empty() || FolderOf(name) != FolderOf(base) || !OurNameParts(LastNameOf(name), &parts) || parts.spare)
        return false;
    for (bool keep : {false, true}) {
        std::string stem = LastNameOf(CJobTransfer::TemporaryPath(base, keep));
        if (stem.size() > 4)
            stem.resize(stem.size() - 4); // ".tmp"
        if (parts.stem == stem)
            return true;
    }
    return false;
}

// The names of ours a job's notes step gives, each derived from its own
// file, all in the folders.
bool NotesNamesOurs(CFolderLayer const& at, SRecordJobNotes const& notes)
{
    auto here = [&](std::string const& hfs) { return hfs.empty() || at.Holds(hfs); };
    if (!at.Holds(notes.source) || !here(notes.destination) || !here(notes.temporary) || !here(notes.aside) ||
        !here(notes.back))
        return false;
    if (notes.how == 'M')
        return DerivedName(notes.temporary, notes.destination) && DerivedName(notes.back, notes.source) &&
               notes.aside.empty();
    return DerivedName(notes.aside, notes.source) && notes.temporary.empty() && notes.back.empty() &&
           (notes.how == 'R') == notes.destination.empty();
}

// A moved notes step read as the file it is.
SRecordFile AsFile(SRecordJobNotes const& notes)
{
    SRecordFile file;
    file.source = notes.source;
    file.temporary = notes.temporary;
    file.destination = notes.destination;
    file.back = notes.back;
    return file;
}

// Whether a folder stands where the layer reaches: one of its roots (held
// open since the layer was made), or a plain folder below one.
bool IsFolderHere(CFolderLayer const& at, std::string const& folder)
{
    std::string const inside = (folder.empty() || folder.back() != ':' ? folder + ":" : folder) + "qv";
    SPlace place;
    return (at.Locate(inside, &place) && place.relative == "qv") || at.IsFolder(folder);
}

// The folder a record names that cannot be examined through the layer now,
// "" when every one can: a folder on the way that is a link (*linked), or a
// folder missing that the record did not make. A source folder may be
// missing once every file stands at its destination: nothing needs it then.
std::string UnexaminedFolder(CFolderLayer const& at, SRecord const& record, bool* linked)
{
    auto exists = [&](std::string const& hfs) { return !hfs.empty() && at.Exists(hfs); };
    auto made = [&](std::string const& folder) {
        for (std::string const& one : record.made) {
            std::string const mine = one.back() == ':' ? one : one + ':';
            if ((folder + ':').compare(0, mine.size(), mine) == 0)
                return true;
        }
        return false;
    };
    bool allArrived = true;
    for (SRecordFile const& file : record.files)
        allArrived = allArrived && exists(file.destination);
    for (SRecordJobNotes const& notes : record.jobNotes)
        allArrived = allArrived && (notes.destination.empty() || exists(notes.destination));
    std::vector<std::pair<std::string, bool>> folders; // the folder, whether it is a source's only
    auto add = [&](std::string const& path, bool source) {
        if (path.empty())
            return;
        std::string const folder = FolderOf(path);
        for (auto& [one, sourceOnly] : folders)
            if (one == folder) {
                sourceOnly = sourceOnly && source;
                return;
            }
        folders.emplace_back(folder, source);
    };
    for (SRecordFile const& file : record.files) {
        add(file.source, true);
        add(file.destination, false);
    }
    for (SRecordJobNotes const& notes : record.jobNotes) {
        add(notes.source, true);
        add(notes.destination, false);
    }
    std::string missing;
    for (auto const& [folder, sourceOnly] : folders) {
        std::string const link = at.LinkOnTheWay(folder);
        if (!link.empty()) {
            *linked = true;
            return link;
        }
        if (missing.empty() && !IsFolderHere(at, folder) && !made(folder) && !(sourceOnly && allArrived))
            missing = folder;
    }
    *linked = false;
    return missing;
}

// Finishes or undoes one recorded transfer, the job's notes with its files;
// false with *problem when a file could not be put in its place (the record
// then stays for a later try; *completing says which way it went). The way
// is taken from where each file stands, never from the record's mark alone:
// a mark written before the renames it covers were on disk (an earlier
// build's, or a member's) may outlive them.
bool RecoverRecord(CFolderLayer& at, SRecord const& record, int fd, std::string* line, std::string* problem,
                   bool* completing)
{
    auto exists = [&](std::string const& hfs) { return !hfs.empty() && at.Exists(hfs); };
    auto reached = [&](SRecordFile const& f) {
        return (f.copy || !exists(f.source)) && !exists(f.temporary) && exists(f.destination) &&
               (!f.replaces || exists(f.aside));
    };
    // Said to have arrived: each file stands at its destination, or still
    // under its temporary name beside it (a whole copy of a page that stays
    // at its source; for a move, nothing left at the source). A source set
    // aside under its back name goes only when what arrived holds its bytes
    // (completeFile): else it stays, told, with the record.
    auto arrives = [&](SRecordFile const& f) {
        bool const atDestination = exists(f.destination) && !exists(f.temporary);
        bool const atTemporary = !atDestination && exists(f.temporary) && !exists(f.destination) &&
                                 (!f.copy || at.SameBytes(f.temporary, f.source));
        return (atDestination || atTemporary) && (f.copy || !exists(f.source));
    };
    // Notes go after the last file: gone from their name (moved on, added
    // to others, or aside to be removed), they followed the job.
    auto notesReached = [&](SRecordJobNotes const& n) {
        return !exists(n.source) && (n.how != 'M' || !exists(n.temporary));
    };
    for (SRecordJobNotes const& notes : record.jobNotes)
        if (!NotesNamesOurs(at, notes)) {
            *problem = notes.source;
            return false;
        }
    bool complete = record.marker == 'C' || (record.marker == 0 && !record.files.empty());
    for (SRecordFile const& file : record.files)
        complete = complete && (record.marker == 'C' ? arrives(file) : reached(file));
    for (SRecordJobNotes const& notes : record.jobNotes)
        complete = complete && (record.marker == 'C' && notes.how == 'M' ? arrives(AsFile(notes)) : notesReached(notes));
    *completing = complete;
    // The way chosen is written down before anything moves: a recovery cut
    // short in its turn is finished the same way, whatever it had done. (A
    // completion mark the files belie stays as it is: a job put back in part
    // never reads as arrived again, so the next recovery goes on putting it back.)
    if (record.marker == 0 && !AppendToRecord(fd, complete ? "C\n" : "R\n")) {
        *problem = "the record";
        return false;
    }
    bool ok = true;
    auto fails = [&](std::string const& what) {
        if (ok)
            *problem = what;
        ok = false;
    };
    // A file arrived: one still under its temporary name takes its own; the
    // source set aside for a move across file systems goes only once its
    // bytes arrived.
    auto completeFile = [&](SRecordFile const& file) {
        if (exists(file.temporary) && !exists(file.destination) && at.Rename(file.temporary, file.destination, true) != 0)
            fails(file.temporary);
        if (exists(file.aside) && !at.Unlink(file.aside))
            fails(file.aside);
        if (exists(file.back)) {
            bool const arrived = (exists(file.destination) && at.SameBytes(file.destination, file.back)) ||
                                 (exists(file.temporary) && at.SameBytes(file.temporary, file.back));
            if (!arrived || !at.Unlink(file.back))
                fails(file.back);
        }
    };
    // A file back at its source.
    auto undoFile = [&](SRecordFile const& file) {
        // The back name holds the source set aside by a move across file
        // systems (its copy then lies at the temporary or the
        // destination), or a copy back to the source cut short.
        bool copyOfBack = false;
        if (exists(file.back)) {
            if (exists(file.source)) {
                if (!at.SameBytes(file.back, file.source) || !at.Unlink(file.back))
                    fails(file.back);
            } else {
                bool const atTemporary = exists(file.temporary);
                std::string const copy = atTemporary                ? file.temporary
                                         : exists(file.destination) ? file.destination
                                                                    : "";
                // Which of the two is whole: a copy cut short holds
                // only the first part of its file, so the larger one.
                struct stat backSt = {}, copySt = {};
                bool const sizes = !copy.empty() && at.Stat(file.back, &backSt) && at.Stat(copy, &copySt);
                if (copy.empty() || at.SameBytes(copy, file.back) ||
                    (atTemporary && sizes && backSt.st_size > copySt.st_size)) {
                    // The page itself, set aside: back under its name; a
                    // copy of it being made goes.
                    if (at.Rename(file.back, file.source, true) != 0)
                        fails(file.back);
                    else
                        copyOfBack = atTemporary;
                } else if (sizes && copySt.st_size > backSt.st_size) {
                    // A copy back to the source cut short: the page still
                    // lies at the temporary or the destination.
                    if (!at.Unlink(file.back))
                        fails(file.back);
                } else {
                    fails(file.back);
                }
            }
        }
        bool const atSource = exists(file.source);
        if (atSource || file.copy) {
            // A copy's temporary is ours alone. A move's is the page
            // itself unless the file at the source holds the same bytes
            // (another file took the source's name after the crash):
            // then both stay, as the live path leaves them.
            if (exists(file.temporary)) {
                bool const spare = file.copy || copyOfBack || EmptyFile(at, file.temporary) ||
                                   at.SameBytes(file.temporary, file.source);
                if (!spare || !at.Unlink(file.temporary))
                    fails(file.temporary);
            }
            if (exists(file.destination) && (!file.replaces || exists(file.aside)) &&
                at.SameBytes(file.destination, file.source) && !at.Unlink(file.destination))
                fails(file.destination);
        } else {
            std::string const from = exists(file.temporary)     ? file.temporary
                                     : exists(file.destination) ? file.destination
                                                                : "";
            if (from.empty() || !MoveBackRecorded(at, file, from)) {
                fails(from.empty() ? file.source : from);
                return; // the older file cannot have its name while this one holds it
            }
        }
        if (exists(file.aside) && at.Rename(file.aside, file.destination, true) != 0)
            fails(file.aside);
    };
    // Only a plain file under a name of ours goes as notes set aside.
    auto plainAside = [&](std::string const& hfs) {
        SPlace place;
        struct stat st;
        return at.Locate(hfs, &place) && at.Stat(place, &st) && S_ISREG(st.st_mode);
    };
    if (complete) {
        for (SRecordFile const& file : record.files)
            completeFile(file);
        for (SRecordJobNotes const& notes : record.jobNotes) {
            if (notes.how == 'M')
                completeFile(AsFile(notes));
            else if (exists(notes.aside) && (!plainAside(notes.aside) || !at.Unlink(notes.aside)))
                fails(notes.aside);
        }
    } else {
        // The notes went last: they come back first.
        for (size_t k = record.jobNotes.size(); k-- > 0;) {
            SRecordJobNotes const& notes = record.jobNotes[k];
            if (notes.how == 'M') {
                undoFile(AsFile(notes));
                continue;
            }
            if (exists(notes.aside)) {
                if (exists(notes.source) || !plainAside(notes.aside) ||
                    at.Rename(notes.aside, notes.source, true) != 0) {
                    fails(notes.aside);
                    continue;
                }
            }
            // Text added to the notes there is taken back while it is still
            // theirs alone to follow; text another wrote since stays.
            if (notes.how == 'A' && exists(notes.source) && !notes.length.empty() &&
                notes.length.find_first_not_of("0123456789") == std::string::npos && notes.length.size() < 19)
                TakeBackAddedNotes(at, notes.destination, std::stoll(notes.length), notes.source);
        }
        for (size_t k = record.files.size(); k-- > 0;)
            undoFile(record.files[k]);
        for (size_t k = record.made.size(); k-- > 0;)
            at.RemoveEmptyFolder(record.made[k]);
    }
    std::string const first = record.files.empty() ? "" : LastNameOf(record.files.front().source);
    // What stands where it was to go now, not what the record planned.
    size_t standing = 0;
    for (SRecordFile const& file : record.files)
        standing += exists(complete ? file.destination : file.source) ? 1 : 0;
    std::string const count = std::to_string(standing) + " file(s)";
    std::string notesDone;
    if (!record.jobNotes.empty())
        notesDone = complete && record.jobNotes.front().how == 'R' ? " (its notes removed)" : " and its notes";
    std::string const which = record.job.empty() ? count + notesDone + " from '" + first + "'"
                                                 : "job '" + record.job + "', " + count + notesDone;
    std::string const decision = DecisionOf(at, record);
    std::string const what = decision.empty() ? "A job cut short" : "A job cut short (" + decision + ")";
    if (complete)
        *line = what + " was completed: " + which + " in '" +
                FolderOf(record.files.empty() ? "" : record.files.front().destination) + "'";
    else
        *line = what + " was put back whole: " + which + " in '" +
                FolderOf(record.files.empty() ? "" : record.files.front().source) + "'";
    return ok;
}

// When the item last changed (its inode's change time, which no writer can
// set back); false when nothing stands there.
bool ChangedAt(CFolderLayer const& at, std::string const& hfs, struct timespec* when)
{
    SPlace place;
    struct stat st;
    if (hfs.empty() || !at.Locate(hfs, &place) || !at.Stat(place, &st))
        return false;
    *when = st.st_ctim;
    return true;
}

bool Later(struct timespec const& a, struct timespec const& b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// A header edit made on the file the folders lead to now: the kind's edit
// is handed the open file itself, never a path another user could turn.
bool EditThrough(CFolderLayer const& at, std::string const& hfs, std::function<bool(int fd)> const& edit)
{
    int const fd = at.OpenRegular(hfs, true);
    if (fd < 0)
        return false;
    bool const ok = edit(fd);
    close(fd);
    return ok;
}

// Completes a page operation's commit: every step is taken again where it
// was not, in the recorded order, each one so that taking it twice does what
// taking it once does (a recovery cut short in its turn is finished by the
// next). A result whose temporary and destination are both gone, or whose
// new name another file took, is given up: its source stays (a source goes
// only once its result is in place). False with *problem when a step could
// not be taken (the record then stays for a later try).
bool RecoverOperation(CFolderLayer& at, SRecord const& record, int fd, CTransferRecovery::SHeaderEdits const& edits,
                      std::vector<std::string>* lines, std::string* problem)
{
    auto exists = [&](std::string const& hfs) { return !hfs.empty() && at.Exists(hfs); };
    bool ok = true;
    auto fails = [&](std::string const& what) {
        if (ok)
            *problem = what;
        ok = false;
    };
    if (record.held && record.marker != 'C') {
        // Its results were being made and its commit never began: only the
        // results it names go (plain files), every other file stays as it is.
        int removed = 0;
        for (SRecordStep const& step : record.steps) {
            SPlace place;
            struct stat st;
            if (step.temporary.empty() || !at.Locate(step.temporary, &place) || !at.Stat(place, &st))
                continue;
            if (!S_ISREG(st.st_mode) || !at.Unlink(place))
                fails(step.temporary);
            else
                ++removed;
        }
        if (ok && !record.steps.empty())
            lines->push_back("A page operation of job '" + record.steps.front().job +
                             "' cut short before its commit began was given up: " + std::to_string(removed) +
                             " result(s) removed, its pages unchanged in '" + FolderOf(record.steps.front().source) +
                             "'");
        return ok;
    }
    // A result given up is written down before its temporary goes.
    auto giveUp = [&](size_t index) { return AppendToRecord(fd, "G " + std::to_string(index) + "\n"); };
    std::vector<std::pair<std::string, int>> jobs; // the results that arrived, per job, in order
    std::vector<std::string> given;
    std::set<std::string> givenNames; // names another file holds: no header edit goes there
    bool lastArrived = true;
    for (size_t index = 0; index < record.steps.size(); ++index) {
        SRecordStep const& step = record.steps[index];
        bool const inPlace = step.destination == step.source;
        bool arrived = false;
        // When the result was complete: a source that changed after it is
        // another writer's work, neither replaced nor removed.
        struct timespec resultAt = {};
        bool const timed = !step.temporary.empty() && (ChangedAt(at, step.temporary, &resultAt) ||
                                                       (!inPlace && ChangedAt(at, step.destination, &resultAt)));
        struct timespec sourceAt = {};
        bool const sourceChanged = timed && ChangedAt(at, step.source, &sourceAt) && Later(sourceAt, resultAt);
        if (!step.temporary.empty() && record.givenUp.count(index) != 0) {
            if (exists(step.temporary) && !at.Unlink(step.temporary))
                fails(step.temporary);
            given.push_back(step.destination);
            givenNames.insert(step.destination);
            lastArrived = false;
            continue;
        }
        if (!step.temporary.empty()) {
            if (exists(step.temporary)) {
                int err = 0;
                if (inPlace && sourceChanged) {
                    // Changed after the crash (another workstation): it stays.
                    if (!giveUp(index) || !at.Unlink(step.temporary))
                        fails(step.temporary);
                    given.push_back(step.destination);
                    givenNames.insert(step.destination);
                } else if ((err = at.Rename(step.temporary, step.destination, !inPlace)) == 0) {
                    arrived = true;
                } else if (!inPlace && err == EEXIST) {
                    // Another file took the new name: this result gives way.
                    if (!giveUp(index) || !at.Unlink(step.temporary))
                        fails(step.temporary);
                    given.push_back(step.destination);
                    givenNames.insert(step.destination);
                } else {
                    fails(step.temporary);
                }
            } else if (exists(step.destination)) {
                arrived = true;
            } else {
                given.push_back(step.destination);
                givenNames.insert(step.destination);
            }
            lastArrived = arrived;
        } else if (step.copy) {
            if (exists(step.destination)) {
                arrived = true;
            } else if (!exists(step.source)) {
                given.push_back(step.destination);
            } else {
                // Through a spare beside the destination, which takes the name only while it is free.
                std::string const spare = NameOfOurs(step.destination, false, kSpareMark);
                arrived = at.CopyToNew(step.source, spare) && at.Rename(spare, step.destination, true) == 0;
                if (!arrived) {
                    at.Unlink(spare);
                    fails(step.destination);
                }
            }
        } else if (!step.destination.empty() && !inPlace) {
            // A rename: done when only the new name stands.
            bool const atSource = exists(step.source), atDestination = exists(step.destination);
            if (atSource && !atDestination) {
                arrived = at.Rename(step.source, step.destination, true) == 0;
                if (!arrived)
                    fails(step.source);
            } else if (!atSource && atDestination) {
                arrived = true;
            } else {
                given.push_back(step.destination);
            }
        } else {
            // In place, or a merge's later source: nothing to move.
            arrived = step.destination.empty() || exists(step.destination);
        }
        if (step.follows)
            arrived = arrived && lastArrived;
        if (!arrived)
            continue;
        if (step.rewrite && (!edits.jobAndColor || !EditThrough(at, step.destination, [&](int file) {
                                 return edits.jobAndColor(file, step.jobName, step.colorName);
                             })))
            fails(step.destination);
        // A name a result was given up for holds another file now.
        if (!step.separations.empty() && givenNames.count(step.destination) == 0 &&
            (!edits.separations || !EditThrough(at, step.destination, [&](int file) {
                 return edits.separations(file, static_cast<int>(std::strtol(step.separations.c_str(), nullptr, 10)));
             })))
            fails(step.destination);
        // A source changed after its result was made is newer work: it stays.
        if (step.drop && !inPlace && !sourceChanged && exists(step.source) && !at.Unlink(step.source))
            fails(step.source);
        if (step.separations.empty() && (!step.temporary.empty() || !step.destination.empty())) {
            auto it = std::find_if(jobs.begin(), jobs.end(), [&](auto const& j) { return j.first == step.job; });
            if (it == jobs.end())
                jobs.push_back({step.job, 1});
            else
                ++it->second;
        }
    }
    if (!ok)
        return false;
    std::string const folder = record.steps.empty() ? "" : FolderOf(record.steps.front().source);
    for (auto const& [job, count] : jobs)
        lines->push_back("A page operation cut short was completed: " + std::to_string(count) + " result(s) of job '" +
                         job + "' in '" + folder + "'");
    for (std::string const& name : given)
        lines->push_back("A page operation cut short could not put '" + name + "' in place; its source stays");
    return true;
}

// A notes file a dead process made only to lock its job, or a page-buffer
// name an output of its reserved, goes while it is still that file, empty,
// and nobody holds it: only a file the record said it made (its device and
// inode, written before the file had its name). Anything else stays, and
// an empty plain file there (what a reservation looks like: a page another
// program just began, one an earlier version made but never named in its
// record) is told. The file is first renamed to a name of ours and looked at
// there, so that a file put under its name meanwhile is never the one
// removed. The folders are synced before the record can go. False while
// another holds it (the record stays for a later try).
bool RecoverNotes(CFolderLayer const& at, SRecord const& record, int recordFd,
                  std::function<void(std::string const&)> const& say)
{
    bool ok = true;
    std::set<std::string> changed; // the folders whose names this changed
    // A recovery cut short after it moved the file aside, or a maker cut
    // short before its file took its name: an empty one goes, anything else
    // goes back under the name it was moved from (the one its spare's name
    // is derived from).
    for (std::string const& spareHfs : record.spares) {
        SPlace spare, place;
        struct stat st;
        if (!at.Locate(spareHfs, &spare) || !at.Stat(spare, &st) || !S_ISREG(st.st_mode))
            continue;
        std::string from;
        for (SRecordNotes const& notes : record.notes) {
            SOurName parts;
            std::string stem = LastNameOf(CJobTransfer::TemporaryPath(notes.path, false));
            stem.resize(stem.size() > 4 ? stem.size() - 4 : 0);
            if (from.empty() && FolderOf(spareHfs) == FolderOf(notes.path) &&
                OurNameParts(LastNameOf(spareHfs), &parts) && parts.stem == stem)
                from = notes.path;
        }
        bool const gone = st.st_size == 0 ? at.Unlink(spare)
                                          : !from.empty() && at.Locate(from, &place) && at.Rename(spare, place, true) == 0;
        if (gone)
            changed.insert(FolderOf(spareHfs));
        ok = ok && gone;
    }
    if (!ok)
        return false;
    for (SRecordNotes const& notes : record.notes) {
        SPlace place;
        if (!at.Locate(notes.path, &place))
            continue;
        int const fd = at.OpenRegular(place, true);
        if (fd < 0)
            continue; // gone with its job, or not a plain file: not ours
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_size != 0) {
            close(fd); // the job's notes or a page: theirs
            continue;
        }
        bool const said = !notes.device.empty() || !notes.inode.empty();
        if (!said || std::to_string(static_cast<unsigned long long>(st.st_dev)) != notes.device ||
            std::to_string(static_cast<unsigned long long>(st.st_ino)) != notes.inode) {
            std::string const posix = at.Posix(place);
            if (FirstReport("reserved:" + posix)) {
                std::string const line = "An empty file at a name Quarryview reserved was left alone: '" + posix +
                                         "' cannot be shown to be the one Quarryview made";
                say(line);
                std::fprintf(stderr, "%s\n", line.c_str());
            }
            close(fd);
            continue;
        }
        if (!LockRecord(fd)) {
            ok = false;
            close(fd);
            continue;
        }
        std::string const spareHfs = NameOfOurs(notes.path, false, kSpareMark);
        std::string line = "S\n";
        Field(&line, spareHfs);
        SPlace spare;
        if (!AppendToRecord(recordFd, line)) {
            ok = false;
        } else if (at.Locate(spareHfs, &spare) && at.Rename(place, spare, true) == 0) {
            struct stat moved;
            if (at.Stat(spare, &moved) && moved.st_dev == st.st_dev && moved.st_ino == st.st_ino &&
                fstat(fd, &st) == 0 && st.st_size == 0)
                at.Unlink(spare);
            else
                at.Rename(spare, place, true);
            changed.insert(FolderOf(notes.path));
        }
        close(fd);
    }
    for (std::string const& folder : changed)
        if (at.SyncFolder(folder) != 0)
            ok = false;
    return ok;
}

// Whether every path the record names lies in the folders given: a record
// of another input (or one naming nothing here) is that input's to recover.
bool ForTheseFolders(CFolderLayer const& at, SRecord const& record)
{
    bool any = false, all = true;
    auto one = [&](std::string const& hfs) {
        if (hfs.empty())
            return;
        SPlace place;
        bool const here = at.Locate(hfs, &place);
        any = any || here;
        all = all && here;
    };
    for (SRecordFile const& file : record.files)
        for (std::string const* path : {&file.source, &file.temporary, &file.aside, &file.destination, &file.back})
            one(*path);
    for (SRecordStep const& step : record.steps)
        for (std::string const* path : {&step.temporary, &step.destination, &step.source})
            one(*path);
    for (SRecordJobNotes const& notes : record.jobNotes)
        for (std::string const* path : {&notes.source, &notes.temporary, &notes.aside, &notes.destination, &notes.back})
            one(*path);
    for (std::string const& folder : record.made)
        one(folder);
    for (SRecordNotes const& notes : record.notes)
        one(notes.path);
    for (std::string const& spare : record.spares)
        one(spare);
    return any && all;
}

// The records folder's entries that bear a record's name, and those that
// bear a birth name (a record being written), read once.
void RecordNames(int records, std::vector<std::string>* names, std::vector<std::string>* births)
{
    int const listed = dup(records);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0)
            close(listed);
        return;
    }
    SOurName writer;
    while (dirent* entry = readdir(dir)) {
        if (std::strncmp(entry->d_name, kRecordPrefix, std::strlen(kRecordPrefix)) != 0)
            continue;
        if (BirthNameParts(entry->d_name, &writer))
            births->push_back(entry->d_name);
        else
            names->push_back(entry->d_name);
    }
    closedir(dir);
}

// Whether the name's writer is a process of this machine and boot that has
// ended (the host tag carries the PID namespace, so the pid can be asked):
// it is writing nothing any more.
bool WriterEnded(SOurName const& name)
{
    return name.tagged && name.host == PlatformHostTag() && name.boot == PlatformBootTag()
        && name.pid != static_cast<long>(getpid()) && kill(static_cast<pid_t>(name.pid), 0) != 0 && errno == ESRCH;
}

// Whether the descriptor is still the file the name gives (a record another
// process finished and removed is nobody's to act on).
bool StillNamed(int folder, std::string const& name, int fd)
{
    struct stat byFd, byName;
    return fstat(fd, &byFd) == 0 && byFd.st_nlink > 0 && fstatat(folder, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 &&
           byFd.st_dev == byName.st_dev && byFd.st_ino == byName.st_ino;
}

} // namespace

void CTransferRecovery::SetRecoveryLog(std::function<void(std::string const&, std::string const&)> log)
{
    std::lock_guard<std::mutex> hold(gLogLock);
    gRecoveryLog = std::move(log);
}

void CTransferRecovery::LogRecovery(std::string const& line)
{
    LogRecovery("", line);
}

void CTransferRecovery::LogRecovery(std::string const& decision, std::string const& line)
{
    std::function<void(std::string const&, std::string const&)> log;
    {
        std::lock_guard<std::mutex> hold(gLogLock);
        log = gRecoveryLog;
    }
    if (log)
        log(decision, line);
}

std::string CTransferRecovery::RecordsFolder()
{
    return transfer_records::RecordsFolder();
}

namespace {

// The refusal of the folder of records last told ("" while it is accepted):
// told once while it lasts, and again when it comes back after a mend.
std::mutex gRefusalLock;
std::string gRefusalTold;

void TellRefusal(std::string const& why, std::function<void(std::string const&)> const& say)
{
    {
        std::lock_guard<std::mutex> hold(gRefusalLock);
        if (why == gRefusalTold)
            return;
        gRefusalTold = why;
    }
    std::string oneLine = why;
    for (size_t pos = 0; (pos = oneLine.find("\r  ", pos)) != std::string::npos;)
        oneLine.replace(pos, 3, " ");
    std::string const line = "Jobs cut short cannot be recovered. " + oneLine;
    say(line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void RefusalMended()
{
    std::lock_guard<std::mutex> hold(gRefusalLock);
    gRefusalTold.clear();
}

// "A job cut short", with the decision it puts right.
std::string JobCutShort(std::string const& decision)
{
    return decision.empty() ? "A job cut short" : "A job cut short (" + decision + ")";
}

// " of job '<name>'" when the record names its job.
std::string OfJob(SRecord const& record)
{
    if (!record.job.empty())
        return " (job '" + record.job + "')";
    if (!record.files.empty())
        return " (from '" + LastNameOf(record.files.front().source) + "')";
    return "";
}

// The folders of every input of this data root, as the program gives them;
// without a source, those recovered in this process so far.
std::mutex gInputsLock;
std::function<std::vector<std::vector<std::string>>()> gInputs;
std::vector<std::vector<std::string>> gRecovered;

void RecoveredHere(std::vector<std::string> const& folders)
{
    std::lock_guard<std::mutex> hold(gInputsLock);
    if (std::find(gRecovered.begin(), gRecovered.end(), folders) == gRecovered.end())
        gRecovered.push_back(folders);
}

// Whether an input of this data root has every folder the record names.
bool AnInputHolds(SRecord const& record)
{
    std::function<std::vector<std::vector<std::string>>()> inputs;
    std::vector<std::vector<std::string>> known;
    {
        std::lock_guard<std::mutex> hold(gInputsLock);
        inputs = gInputs;
        known = gRecovered;
    }
    if (inputs)
        known = inputs();
    for (std::vector<std::string> const& folders : known) {
        CFolderLayer const there(folders);
        if (ForTheseFolders(there, record))
            return true;
    }
    return false;
}

// Tells where the files of a record no input's folders hold stand now: each
// file at its destination, under a name of ours or at its source, looked at
// (never changed) through a layer of the record's own folders.
void TellElsewhere(SRecord const& record, std::function<void(std::string const&)> const& say)
{
    std::vector<std::string> folders;
    auto add = [&](std::string const& path) {
        std::string const folder = path.empty() ? "" : FolderOf(path);
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    std::vector<SRecordFile> files = record.files;
    for (SRecordJobNotes const& notes : record.jobNotes) {
        SRecordFile file = AsFile(notes);
        file.aside = notes.aside;
        files.push_back(file);
    }
    for (SRecordFile const& file : files)
        for (std::string const* path : {&file.source, &file.temporary, &file.aside, &file.destination, &file.back})
            add(*path);
    for (SRecordStep const& step : record.steps)
        for (std::string const* path : {&step.temporary, &step.destination, &step.source})
            add(*path);
    for (SRecordNotes const& notes : record.notes)
        add(notes.path);
    CFolderLayer const there(folders);
    auto exists = [&](std::string const& hfs) { return !hfs.empty() && there.Exists(hfs); };
    std::string atDestination, ours, atSource, nowhere;
    auto list = [](std::string* to, std::string const& what) { *to += (to->empty() ? "'" : ", '") + what + "'"; };
    for (SRecordFile const& file : files) {
        bool found = false;
        if (exists(file.destination)) {
            list(&atDestination, file.destination);
            found = true;
        }
        for (std::string const* name : {&file.temporary, &file.aside, &file.back})
            if (exists(*name)) {
                list(&ours, *name);
                found = true;
            }
        if (exists(file.source)) {
            list(&atSource, file.source);
            found = true;
        }
        if (!found)
            list(&nowhere, file.destination.empty() ? file.source : file.destination);
    }
    for (SRecordStep const& step : record.steps)
        if (exists(step.temporary))
            list(&ours, step.temporary);
    std::string line = JobCutShort(record.decision) + OfJob(record) +
                       " names a folder no input has now, and waits until its folders are an input's again";
    if (!atDestination.empty())
        line += "; at its destination: " + atDestination;
    if (!ours.empty())
        line += "; under names of Quarryview's: " + ours;
    if (!atSource.empty())
        line += "; at its source: " + atSource;
    if (!nowhere.empty())
        line += "; not found: " + nowhere;
    if (files.empty() && record.steps.empty() && !folders.empty())
        line += "; in '" + folders.front() + "'";
    say(line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void RecoverAll(std::vector<std::string> const& folders, std::vector<std::string>* done,
                CTransferRecovery::SHeaderEdits const& edits)
{
    auto tell = [&](std::string const& decision, std::string const& line) {
        if (done != nullptr)
            done->push_back(line);
        CTransferRecovery::LogRecovery(decision, line);
    };
    auto say = [&](std::string const& line) { tell("", line); };
    auto leftAlone = [&](std::string const& posix, std::string const& why) { TellLeftAlone(posix, why, say); };
    CFolderLayer at(folders);
    RecoveredHere(folders);

    std::string why;
    int const records = OpenRecordsFolder(&why);
    std::string const recordsFolder = transfer_records::RecordsFolder();
    if (records < 0) {
        TellRefusal(why, say);
        return;
    }
    RefusalMended();
    std::vector<std::string> names, births;
    RecordNames(records, &names, &births);
    // A record under its birth name was never named: nothing moved under it.
    // One whose writer has ended goes; a live writer's stays.
    for (std::string const& name : births) {
        SOurName writer;
        int const fd = openat(records, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && TrustedAccount(st.st_uid) && BirthNameParts(name, &writer)
            && WriterEnded(writer) && LockRecord(fd) && StillNamed(records, name, fd))
            PlatformUnlinkAt(records, name.c_str(), 0);
        close(fd);
    }
    for (std::string const& name : names) {
        std::string const posix = recordsFolder + "/" + name;
        int const fd = openat(records, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kRecordLimit) {
            leftAlone(posix, "is not a plain file of a record's size");
            close(fd);
            continue;
        }
        // A record is believed only from an account that may write here now.
        if (!TrustedAccount(st.st_uid)) {
            leftAlone(posix, "belongs to another Account: it is not acted on");
            close(fd);
            continue;
        }
        bool const orphan = LockRecord(fd);
        std::string text;
        bool const read = ReadRecordText(fd, &text);
        if (!read && orphan) {
            leftAlone(posix, "is not a plain file of a record's size");
            close(fd);
            continue;
        }
        if (!read || !orphan || !StillNamed(records, name, fd)) {
            // Its owner lives (or another process just finished it).
            close(fd);
            continue;
        }
        SRecord record;
        bool const parsed = ParseRecord(text, &record);
        SOurName owner;
        bool const ourName = OurNameParts(name, &owner) && !owner.spare && owner.stem == kRecordPrefix;
        size_t const magic = std::strlen(kRecordMagic);
        bool const ourVersion = text.size() >= magic ? text.compare(0, magic, kRecordMagic) == 0
                                                     : std::string(kRecordMagic).compare(0, text.size(), text) == 0;
        bool const ended = (parsed && record.whole) || text.find("\nE\n") != std::string::npos;
        if (ourName && (text.empty() || (ourVersion && !ended))) {
            // Not whole under a record's name: only an earlier build named a
            // record before it was written. Cut short while being written
            // (nothing had moved yet) when its writer has ended; a writer
            // still at it locks it in a moment, and another machine's is
            // left to that machine.
            if (WriterEnded(owner))
                PlatformUnlinkAt(records, name.c_str(), 0);
            close(fd);
            continue;
        }
        if (!parsed || !record.whole)
            leftAlone(posix, "cannot be read by this version of Quarryview");
        else if (!ourName)
            leftAlone(posix, "does not bear a name Quarryview gives its records");
        if (!parsed || !record.whole || !ourName) {
            close(fd);
            continue;
        }
        if (!ForTheseFolders(at, record)) {
            // Another input's, or one whose folders no input has now: that
            // one is told (it would otherwise wait unseen for good).
            if (!AnInputHolds(record) && FirstReport("elsewhere\n" + posix))
                TellElsewhere(record, say);
            close(fd);
            continue;
        }
        // Recovery renames a recorded name of ours back to a page's name:
        // a record calling anything else a name of ours is not believed.
        std::string stray;
        if (!NamesOfOursDerived(record, &stray)) {
            leftAlone(posix, "gives '" + stray + "' as a name of Quarryview's that it is not: it is not acted on");
            close(fd);
            continue;
        }
        std::string line, problem;
        std::vector<std::string> lines;
        std::string decision;
        bool ok = true, completing = false;
        if (!record.notes.empty()) {
            if (!RecoverNotes(at, record, fd, say)) {
                close(fd);
                continue;
            }
        } else if (!record.steps.empty()) {
            decision = "Page Operation";
            ok = RecoverOperation(at, record, fd, edits, &lines, &problem);
        } else {
            decision = DecisionOf(at, record);
            // No way is chosen while a folder it names cannot be looked into:
            // what a link or a missing folder hides would read as gone.
            bool linked = false;
            std::string const folder = UnexaminedFolder(at, record, &linked);
            if (!folder.empty()) {
                if (FirstReport("waits\n" + posix + "\n" + folder))
                    tell(decision, JobCutShort(decision) + " waits" + OfJob(record) + ": " +
                                       (linked ? "'" + folder + "' is a link, not a folder; nothing is decided until it is a folder again"
                                               : "the folder '" + folder + "' is missing; nothing is decided until it is there again"));
                close(fd);
                continue;
            }
            ok = RecoverRecord(at, record, fd, &line, &problem, &completing);
            if (!line.empty())
                lines.push_back(line);
        }
        if (ok) {
            PlatformUnlinkAt(records, name.c_str(), 0);
            for (std::string const& said : lines)
                tell(decision, said);
        } else if (FirstReport(posix)) {
            tell(decision, JobCutShort(decision) + (completing ? " could not be completed" : " could not be put back whole") +
                               "; a file stays at '" + problem + "'");
        }
        close(fd);
    }
    close(records);
}

// Which listings are due, for each data root and set of folders: the
// recovery lists them the first time only; a scan lists them once after
// each recovery that did not.
enum SweepState_Type { kSweptByRecovery, kRecoveredSince, kSweptByScan };
std::mutex gSweepLock;
std::map<std::string, SweepState_Type> gSweeps;

std::string SweepKey(std::vector<std::string> const& folders)
{
    std::string key = PlatformDataRoot();
    for (std::string const& folder : folders)
        key += "\n" + folder;
    return key;
}

bool RecoverySweeps(std::vector<std::string> const& folders)
{
    std::lock_guard<std::mutex> hold(gSweepLock);
    auto const [it, first] = gSweeps.emplace(SweepKey(folders), kSweptByRecovery);
    if (!first)
        it->second = kRecoveredSince;
    return first;
}

bool ScanSweeps(std::vector<std::string> const& folders)
{
    std::lock_guard<std::mutex> hold(gSweepLock);
    auto const [it, first] = gSweeps.emplace(SweepKey(folders), kSweptByScan);
    bool const due = first || it->second == kRecoveredSince;
    it->second = kSweptByScan;
    return due;
}

void TellNoMemory(std::vector<std::string>* done)
{
    // Too little memory to finish: the records stay for the next scan.
    if (FirstReport("recovery:memory")) {
        std::string const line = "Jobs cut short could not all be recovered: there is not enough memory";
        if (done != nullptr)
            done->push_back(line);
        CTransferRecovery::LogRecovery(line);
    }
}

} // namespace

void CTransferRecovery::RecoverCutShort(std::vector<std::string> const& folders, std::vector<std::string>* done,
                                        SHeaderEdits const& edits)
{
    try {
        RecoverAll(folders, done, edits);
    } catch (std::bad_alloc const&) {
        TellNoMemory(done);
    }
    // The input's first recovery in this process lists its folders; later
    // ones (every decision's and page operation's) leave that to the scans.
    if (RecoverySweeps(folders))
        Sweep(folders, done);
}

void CTransferRecovery::Sweep(std::vector<std::string> const& folders, std::vector<std::string>* done)
{
    try {
        CFolderLayer at(folders);
        SweepNamesOfOurs(at, [&](std::string const& line) {
            if (done != nullptr)
                done->push_back(line);
            LogRecovery("", line);
        });
    } catch (std::bad_alloc const&) {
        TellNoMemory(done);
    }
}

void CTransferRecovery::SweepWithScan(std::vector<std::string> const& folders)
{
    if (ScanSweeps(folders))
        Sweep(folders, nullptr);
}

void CTransferRecovery::SetInputFolders(std::function<std::vector<std::vector<std::string>>()> inputs)
{
    std::lock_guard<std::mutex> hold(gInputsLock);
    gInputs = std::move(inputs);
}
