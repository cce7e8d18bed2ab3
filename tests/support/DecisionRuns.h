// The fault runs of the job decisions and the edits that touch page files
// (header-only; needs qv_inputs): the operations on the decision fixture
// (support/DecisionFixture.h) and the loops that run each one under a single
// fault and a crash at every step of a clean run, and declining each question.
// Every operation runs once cleanly to count its disk-changing calls; then,
// on a fresh copy of the same input for every k:
//
//   - single fault (call k fails, the rest run): every page file not chosen
//     for deletion is still there exactly once with its bytes; a job that
//     moves (its notes with it) is wholly in its old folder or wholly in its
//     new one; an older file at a destination is back in its place after a
//     failed run; the list in memory says what a fresh refresh of the
//     folders says; nothing outside the selected jobs changed (files named
//     like our temporaries included); no temporary of the run is left (but
//     one whose removal was the call that failed);
//   - crash (call k and every later one fail): no page not chosen for
//     deletion is gone (its bytes lie under its source name, its destination
//     or a temporary name beside it), an older file at a destination is
//     there (or aside) unless its job arrived whole, and nothing outside the
//     selected jobs changed;
//   - crash, then recovery (transfers only): a child process (as the next
//     scan would be) is stopped part-way through its recovery (a crash at a
//     step that moves with k), a second one recovers; then every page is
//     there exactly once with its bytes (a backup's twice, whole), each job
//     wholly in one folder, an older file back unless its job arrived, no
//     temporary or record left, and a refresh lists every page once;
//   - declining the n-th question, for every question of a clean run:
//     afterwards the folders are byte for byte what they were when it was
//     asked.
//
// Output and backup run within one file system and from it to /dev/shm (the
// latter is skipped when both are one file system).
#pragma once

#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "foundation/Memory.h"
#include "inputs/JobManager.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/std/STDJobManager.h"

#include "support/DecisionFixture.h"
#include "support/FileFaults.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qvtest::decisions {

using Snapshot = std::map<std::string, std::string>;

// Job 12's files, relative to the input folder.
inline std::vector<std::string> const kBrochure = {"Brochure 1 C.qvt", "Brochure 1 M.qvt", "Proof/Brochure 2 K.qvt"};

// One file of a selected job and where the operation takes it ("" when it
// stays: deleted or rewritten in place).
struct SPlacedFile {
    std::string source;      // "Input/..."
    std::string destination; // "Input/BKWApproved/...", "Output/...", "Backup/..."
};

struct SOperation {
    std::string name;
    bool cards = false;   // job 20 in the input
    bool collide = false;    // an older Flyer waits at each destination
    bool collideAll = false; // and an older Brochure 1 C (both replaced when the operator agrees)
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
    // Other paths the selected jobs may leave or make (folders, empty notes a lock made).
    std::set<std::string> jobPaths;
    // Notes files that move with job i of jobs ("" destination: the notes go
    // when the job arrives), or (job -1) stay unless their job is deleted.
    struct SNotes {
        std::string source;
        std::string destination;
        int job = -1;
    };
    std::vector<SNotes> notes;
    // The list is a picture of the folders (false for edits kept in memory).
    bool listIsFolders = true;
    // Count and fail the store's calls instead of the folders'.
    bool inTheStore = false;
    // Further checks after a single fault.
    std::function<void(CDecisionInput&)> check;
};

// A pid that no process has now: a child's, once it has been reaped.
inline long DeadPid()
{
    pid_t const child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<long>(child);
}

// The bytes this process has read through read calls so far ("rchar" of
// /proc/self/io), or -1 where the kernel keeps no such count. A scan's cost
// in what it reads does not depend on how loaded the machine is, as its time
// does.
inline long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    for (std::string line; std::getline(io, line);)
        if (line.compare(0, 6, "rchar:") == 0)
            return std::stoll(line.substr(6));
    return -1;
}

// The process's address space now, in bytes (VmSize).
inline long long AddressSpace()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, 7, "VmSize:") == 0)
            return std::stoll(line.substr(7)) * 1024;
    return 0;
}

// Scans of cut-short transfers, each by a new manager, in a child process
// whose address space may grow by at most `room` bytes (0: no bound) and
// which must end within `seconds`: a stranger's plants must neither stall
// nor kill the program. Each scan's lines come back, and the bytes the first
// scan read (-1 where the kernel does not count them). False when the child
// hung, died or ran out of memory.
inline bool ScansInAChild(CDecisionInput& fixture, int scans, long long room, int seconds,
                          std::vector<std::vector<std::string>>* lines, long long* read)
{
    std::string const said = fixture.scratch->Posix("said.txt");
    pid_t const child = fork();
    if (child == 0) {
        if (room > 0) {
            struct rlimit limit;
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(AddressSpace() + room);
            setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<std::vector<std::string>> told(static_cast<size_t>(scans));
        long long bytes = -1;
        for (int i = 0; i < scans; ++i) {
            auto manager = fixture.NewManager();
            long long const before = BytesReadSoFar();
            manager->RecoverCutShortTransfers(&told[size_t(i)]);
            long long const after = BytesReadSoFar();
            if (i == 0)
                bytes = before < 0 || after < 0 ? -1 : after - before;
        }
        std::ofstream out(said);
        out << bytes << "\n";
        for (int i = 0; i < scans; ++i)
            for (std::string const& line : told[size_t(i)])
                out << char('0' + i) << line << "\n";
        out.close();
        _exit(out ? 0 : 3);
    }
    auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < limit)
        usleep(10000);
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    lines->assign(size_t(scans), {});
    std::ifstream in(said);
    std::string count;
    *read = std::getline(in, count) ? std::stoll(count) : -1;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] >= '0' && line[0] < char('0' + scans))
            (*lines)[size_t(line[0] - '0')].push_back(line.substr(1));
    std::filesystem::remove(said);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline bool EndsWith(std::string const& s, std::string const& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

inline std::string Parent(std::string const& path)
{
    size_t const slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// "Input/Proof/A.qvt" -> "Input/Proof/A.tmp"
inline std::string TemporaryOf(std::string const& path)
{
    size_t const dot = path.rfind('.');
    size_t const slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".tmp";
    return path.substr(0, dot) + ".tmp";
}

inline bool IsTemporary(std::string const& path)
{
    std::string const name = path.substr(path.rfind('/') + 1);
    return EndsWith(path, ".tmp") || name.find(".qvcopy-") != std::string::npos ||
           name.find(".qvaside-") != std::string::npos;
}

// The header without the lines an edit may change.
inline std::string WithoutKeys(std::string bytes, std::vector<std::string> const& keys)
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

inline std::set<std::string> FilesOf(SOperation const& op)
{
    std::set<std::string> mine = op.deleted;
    for (auto const& notes : op.notes) {
        mine.insert(notes.source);
        if (!notes.destination.empty())
            mine.insert(notes.destination);
    }
    mine.insert(op.rewritten.begin(), op.rewritten.end());
    for (auto const& job : op.jobs)
        for (SPlacedFile const& file : job)
            mine.insert(file.source);
    return mine;
}

// Whether a path belongs to the selected jobs (their files, destinations,
// temporaries, notes, folders made for them).
inline bool Belongs(SOperation const& op, std::string const& path, bool crashed)
{
    if (FilesOf(op).count(path) || op.jobPaths.count(path))
        return true;
    // The intent record a transfer cut short leaves in its job's folder.
    if (crashed && path.substr(path.rfind('/') + 1).rfind(".qvtransfer~qv", 0) == 0)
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
            // A source set aside under its record's name of ours to be
            // compared with its copy before it goes (or on its way back).
            if (crashed && Parent(path) == Parent(file.source) &&
                (path.find(".qvaside-") != std::string::npos ||
                 (IsTemporary(path) && path.find("~qv") != std::string::npos)))
                return true;
        }
    for (std::string const& file : op.rewritten)
        if (crashed && Parent(path) == Parent(file) && IsTemporary(path))
            return true;
    return false;
}

// ---- The checks ---------------------------------------------------------------------------------

inline void CheckNothingElseChanged(SOperation const& op, Snapshot const& before, Snapshot const& after, bool crashed,
                                    std::string const& leftByFault = "")
{
    // What stood there before is the operator's, named like a temporary or not.
    for (auto const& [path, bytes] : before) {
        if (Belongs(op, path, false))
            continue;
        auto it = after.find(path);
        if (it == after.end())
            ADD_FAILURE() << path << " is gone";
        else if (it->second != bytes)
            ADD_FAILURE() << path << " changed";
    }
    for (auto const& [path, bytes] : after) {
        if (before.count(path) || Belongs(op, path, crashed || !leftByFault.empty()) || path == leftByFault)
            continue;
        // An empty notes file a lock made and a stop could not remove is
        // harmless, as is the spare name it was being made under (its record
        // stands for the next start to remove it).
        if ((EndsWith(path, ".txt") || (IsTemporary(path) && path.find("~qvs") != std::string::npos)) && bytes.empty())
            continue;
        ADD_FAILURE() << path << " appeared";
    }
}

// What differs between two snapshots, for failure messages: a file gone
// (-), changed (~, "(empty)" when it now holds nothing) or new (+).
inline std::string Difference(Snapshot const& a, Snapshot const& b)
{
    std::string text;
    for (auto const& [path, bytes] : a)
        if (!b.count(path))
            text += " -" + path;
        else if (b.at(path) != bytes)
            text += " ~" + path + (b.at(path).empty() ? " (empty)" : "");
    for (auto const& [path, bytes] : b)
        if (!a.count(path))
            text += " +" + path;
    return text;
}

// Where a page file's bytes are to be found afterwards.
inline int Occurrences(Snapshot const& after, std::string const& bytes)
{
    int n = 0;
    for (auto const& [path, content] : after)
        if (content == bytes && !EndsWith(path, "/"))
            ++n;
    return n;
}

// What one faulty run did: its result and the temporary (relative) whose
// removal was the call that failed, which a single fault may leave.
struct SRun {
    bool ran = false;
    std::string leftByFault;
};

// "Input/...", "Output/..." or "Backup/..." of a POSIX path ("" outside).
inline std::string Relative(CDecisionInput const& fixture, std::string const& posix)
{
    for (auto const& [name, root] : {std::pair<char const*, std::string>{"Input/", fixture.inputRoot},
                                     {"Output/", fixture.outputRoot},
                                     {"Backup/", fixture.backupRoot}})
        if (posix.compare(0, root.size() + 1, root + "/") == 0)
            return name + posix.substr(root.size() + 1);
    return "";
}

// Whether a path is a temporary beside place that was not there before.
inline bool NewTemporaryBeside(Snapshot const& before, std::string const& path, std::string const& place)
{
    return !before.count(path) && Parent(path) == Parent(place) && IsTemporary(path);
}

// Whether every file of job i lies at its destination with its bytes.
inline bool Arrived(SOperation const& op, size_t i, Snapshot const& before, Snapshot const& after)
{
    for (SPlacedFile const& file : op.jobs[i])
        if (!after.count(file.destination) || after.at(file.destination) != before.at(file.source))
            return false;
    return true;
}

inline void CheckNotes(SOperation const& op, Snapshot const& before, Snapshot const& after, bool crashed)
{
    for (auto const& notes : op.notes) {
        if (!before.count(notes.source))
            continue;
        std::string const& bytes = before.at(notes.source);
        bool const atSource = after.count(notes.source) && after.at(notes.source) == bytes;
        bool atDestination = !notes.destination.empty() && after.count(notes.destination) &&
                             after.at(notes.destination).find(bytes) != std::string::npos;
        if (notes.job < 0) {
            // Kept with a job that is not gone: unchanged where it was.
            bool jobLeft = false;
            for (std::string const& file : kBrochure)
                jobLeft = jobLeft || after.count("Input/" + file);
            EXPECT_TRUE(atSource || !jobLeft) << notes.source << " is gone with its job still there";
            if (after.count(notes.source))
                EXPECT_EQ(after.at(notes.source), bytes) << notes.source << " changed";
            continue;
        }
        bool const arrived = Arrived(op, size_t(notes.job), before, after);
        if (crashed) {
            bool somewhere = atSource || atDestination;
            for (auto const& [path, content] : after)
                somewhere = somewhere || (content == bytes && NewTemporaryBeside(before, path, notes.destination));
            EXPECT_TRUE(somewhere || (arrived && notes.destination.empty())) << notes.source << " is lost";
            continue;
        }
        if (arrived) {
            EXPECT_FALSE(atSource) << notes.source << " stayed behind its job";
            if (!notes.destination.empty())
                EXPECT_TRUE(atDestination) << notes.source << " did not follow its job";
        } else {
            EXPECT_TRUE(atSource) << notes.source << " left without its job";
            EXPECT_FALSE(atDestination) << notes.destination << " is there without its job";
        }
    }
}

inline void CheckSingleFault(SOperation const& op, CDecisionInput& fixture, Snapshot const& before, SRun const& run)
{
    Snapshot const after = fixture.Snapshot();
    for (auto const& [path, bytes] : after) {
        // An older file whose removal failed keeps the record that lets the
        // next scan remove it.
        bool const record = path.substr(path.rfind('/') + 1).rfind(".qvtransfer~qv", 0) == 0;
        if (IsTemporary(path) && !before.count(path) && path != run.leftByFault &&
            !(record && !run.leftByFault.empty()))
            ADD_FAILURE() << path << " is left";
    }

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
    // An older file the operator agreed to replace: back in its place, once,
    // unless its job arrived whole (earlier jobs of a failed call keep their
    // new place); gone then (but for the one whose removal was the failing call).
    bool replaced = false;
    for (size_t i = 0; i < op.jobs.size(); ++i)
        for (SPlacedFile const& file : op.jobs[i]) {
            if (!before.count(file.destination))
                continue;
            std::string const& bytes = before.at(file.destination);
            if (!Arrived(op, i, before, after)) {
                EXPECT_TRUE(after.count(file.destination) && after.at(file.destination) == bytes)
                    << file.destination << " is not back";
                EXPECT_EQ(Occurrences(after, bytes), 1) << file.destination;
                continue;
            }
            replaced = true;
            bool const kept = !run.leftByFault.empty() && after.count(run.leftByFault) &&
                              after.at(run.leftByFault) == bytes;
            EXPECT_EQ(Occurrences(after, bytes), kept ? 1 : 0) << file.destination;
        }
    for (std::string const& path : op.rewritten) {
        ASSERT_TRUE(after.count(path)) << path;
        EXPECT_EQ(WithoutKeys(after.at(path), op.rewrittenKeys), WithoutKeys(before.at(path), op.rewrittenKeys))
            << path;
    }
    // Untouched page files: exactly once, where they were.
    for (auto const& [path, bytes] : before)
        if (EndsWith(path, ".qvt") && !FilesOf(op).count(path) && !Belongs(op, path, false))
            EXPECT_EQ(Occurrences(after, bytes), 1) << path;

    CheckNotes(op, before, after, false);
    CheckNothingElseChanged(op, before, after, false, run.leftByFault);
    // (A replaced file's older job stays listed until the next refresh.)
    if (op.listIsFolders && !replaced)
        EXPECT_EQ(fixture.Listed(), fixture.Fresh());
    if (op.check)
        op.check(fixture);
}

inline void CheckCrash(SOperation const& op, CDecisionInput& fixture, Snapshot const& before)
{
    Snapshot const after = fixture.Snapshot();
    // At one of the places, or under a temporary name beside the destination.
    auto somewhere = [&](std::string const& bytes, std::vector<std::string> const& places) {
        for (std::string const& place : places)
            if (after.count(place) && after.at(place) == bytes)
                return true;
        for (auto const& [path, content] : after)
            if (content == bytes && NewTemporaryBeside(before, path, places.back()))
                return true;
        return false;
    };
    for (auto const& job : op.jobs)
        for (SPlacedFile const& file : job)
            EXPECT_TRUE(somewhere(before.at(file.source), {file.source, file.destination}))
                << file.source << " is lost";
    for (size_t i = 0; i < op.jobs.size(); ++i)
        for (SPlacedFile const& file : op.jobs[i])
            if (before.count(file.destination))
                EXPECT_TRUE(somewhere(before.at(file.destination), {file.destination}) ||
                            Arrived(op, i, before, after))
                    << file.destination << " (older) is lost";
    for (std::string const& path : op.rewritten) {
        bool found = false;
        for (auto const& [place, content] : after)
            if ((place == path || NewTemporaryBeside(before, place, path)) &&
                WithoutKeys(content, op.rewrittenKeys) == WithoutKeys(before.at(path), op.rewrittenKeys))
                found = true;
        EXPECT_TRUE(found) << path << " is lost";
    }
    CheckNotes(op, before, after, true);
    CheckNothingElseChanged(op, before, after, true);
}

// ---- The runs ----------------------------------------------------------------------------------

// Runs the operation as the program would (dialogs answered, ticks faked),
// the process cut at the kth file call under the fixture's folders; the cut
// call described.
inline std::string RunCutAt(std::function<bool(CDecisionInput&)> const& act, CDecisionInput& fixture, int k)
{
    CAnsweringDialogs dialogs;
    CFakeTicks ticks(1000, 700);
    CFileFaults faults;
    for (std::string const& folder : fixture.Watched())
        faults.AlsoUnder(folder);
    faults.CrashAt(k);
    act(fixture);
    return faults.Describe(k);
}
inline std::string RunCutAt(SOperation const& op, CDecisionInput& fixture, int k) { return RunCutAt(op.run, fixture, k); }

// The file calls an act makes under the fixture's folders in a clean run,
// as the program would make them (dialogs answered, ticks faked); *ran is
// what the act returned.
inline std::vector<CFileFaults::SCall> CallsOfRun(std::function<bool(CDecisionInput&)> const& act,
                                                  CDecisionInput& fixture, bool* ran)
{
    CAnsweringDialogs dialogs;
    CFakeTicks ticks(1000, 700);
    CFileFaults counting;
    for (std::string const& folder : fixture.Watched())
        counting.AlsoUnder(folder);
    *ran = act(fixture);
    return counting.Calls();
}

// Runs a recovery in a child process, as another start of the program would;
// crashAt > 0 stops it at that step of its own file calls.
inline void RecoverInChild(CDecisionInput& fixture, int crashAt)
{
    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::unique_ptr<CTestJobManager> fresh = fixture.NewManager();
        if (crashAt > 0) {
            CFileFaults faults;
            for (std::string const& folder : fixture.Watched())
                faults.AlsoUnder(folder);
            faults.CrashAt(crashAt);
            fresh->RecoverCutShortTransfers();
        } else {
            fresh->RecoverCutShortTransfers();
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "recovery died: " << status;
}

// Every sep of a fresh refresh, by location and file name, counted.
inline std::map<std::string, int> ListedFiles(CDecisionInput& fixture)
{
    std::unique_ptr<CTestJobManager> fresh = fixture.NewManager();
    fresh->Refresh(nullptr, false, false);
    std::map<std::string, int> files;
    for (int j = 0; j < fresh->GetJobCount(); ++j) {
        CRIPJob const* job = fresh->GetJob(j);
        for (int p = 0; p < job->GetPageCount(); ++p)
            for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s) {
                CRIPSep const* sep = job->GetPage(p)->GetSep(s);
                if (sep->Channel() == 0)
                    ++files[std::to_string(job->Location()) + " " + sep->FileName()];
            }
    }
    return files;
}

inline void CheckRecovered(SOperation const& op, CDecisionInput& fixture, Snapshot const& before)
{
    Snapshot const after = fixture.Snapshot();
    for (auto const& [path, bytes] : after)
        if (IsTemporary(path) && !before.count(path))
            ADD_FAILURE() << path << " is left after recovery";
    for (auto const& job : op.jobs) {
        int atSource = 0, atDestination = 0;
        for (SPlacedFile const& file : job) {
            std::string const& bytes = before.at(file.source);
            bool const source = after.count(file.source) && after.at(file.source) == bytes;
            bool const destination = after.count(file.destination) && after.at(file.destination) == bytes;
            atSource += source ? 1 : 0;
            atDestination += destination ? 1 : 0;
            EXPECT_EQ(Occurrences(after, bytes), op.copies && destination ? 2 : 1) << file.source;
        }
        int const n = static_cast<int>(job.size());
        if (op.copies)
            EXPECT_TRUE(atSource == n && (atDestination == 0 || atDestination == n))
                << job.front().source << ": backed up in part (" << atDestination << ")";
        else
            EXPECT_TRUE((atSource == n && atDestination == 0) || (atSource == 0 && atDestination == n))
                << job.front().source << ": " << atSource << " files at home, " << atDestination << " moved";
    }
    for (size_t i = 0; i < op.jobs.size(); ++i)
        for (SPlacedFile const& file : op.jobs[i]) {
            if (!before.count(file.destination))
                continue;
            std::string const& bytes = before.at(file.destination);
            bool const arrived = Arrived(op, i, before, after);
            EXPECT_EQ(Occurrences(after, bytes), arrived ? 0 : 1) << file.destination << " (older)";
            if (!arrived)
                EXPECT_TRUE(after.count(file.destination) && after.at(file.destination) == bytes)
                    << file.destination << " (older) is not back";
        }
    // Every page file listed once, wherever its job now lies.
    std::map<std::string, int> const listed = ListedFiles(fixture);
    int total = 0;
    for (auto const& [file, count] : listed) {
        EXPECT_EQ(count, 1) << file << " is listed " << count << " times";
        total += count;
    }
    int expected = 0;
    for (auto const& [path, bytes] : after)
        if (EndsWith(path, ".qvt") && path.rfind("Backup/", 0) != 0)
            ++expected;
    EXPECT_EQ(total, expected) << "pages on disk and in the list differ";
}

inline std::vector<std::string> Watched(SOperation const& op, CDecisionInput& fixture)
{
    if (!op.inTheStore)
        return fixture.Watched();
    std::string posix;
    EXPECT_TRUE(PlatformHFSToPOSIX(fixture.db.MakeJobCachePath(kTestConnectionName, fixture.connection.ID()), &posix));
    return {Parent(posix)};
}

// A fresh input with the operation's selection; false to skip (no second file system).
inline bool Fresh(SOperation const& op, FixtureVolume_Type volume, std::unique_ptr<CDecisionInput>* fixture)
{
    *fixture = std::make_unique<CDecisionInput>(volume);
    if (volume == kOtherVolume && !(*fixture)->CrossesVolumes())
        return false;
    (*fixture)->Build(op.cards, op.collide || op.collideAll, true, op.collideAll);
    EXPECT_TRUE((*fixture)->Refresh());
    op.prepare(**fixture);
    return true;
}

inline int CleanRun(SOperation const& op, FixtureVolume_Type volume, bool* skipped)
{
    std::unique_ptr<CDecisionInput> fixture;
    *skipped = !Fresh(op, volume, &fixture);
    if (*skipped)
        return 0;
    CAnsweringDialogs dialogs;
    CFakeTicks ticks(1000, 700);
    bool ok = false;
    Snapshot const before = fixture->Snapshot();
    int const steps = CountFileCalls([&] { ok = op.run(*fixture); }, Watched(op, *fixture));
    EXPECT_TRUE(ok) << op.name;
    CheckSingleFault(op, *fixture, before, SRun{ok, ""});
    return steps;
}

// Runs the operation on a fresh input for every step k of a clean run, call k
// failing (crash: and every later one), and checks each outcome.
inline void FaultLoop(SOperation const& op, FixtureVolume_Type volume, bool crash)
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
        SRun run;
        {
            CAnsweringDialogs dialogs;
            CFakeTicks ticks(1000, 700);
            CFileFaults faults;
            for (std::string const& folder : Watched(op, *fixture))
                faults.AlsoUnder(folder);
            if (crash)
                faults.CrashAt(k);
            else
                faults.FailAt(k);
            run.ran = op.run(*fixture);
            log = faults.Describe(k);
            for (CFileFaults::SCall const& call : faults.Calls())
                if (call.failed && call.kind == kFileCallUnlink)
                    run.leftByFault = Relative(*fixture, call.path);
        }
        SCOPED_TRACE(op.name + (crash ? ", crash at " : ", single fault at ") + log);
        if (crash) {
            CheckCrash(op, *fixture, before);
            if (!op.jobs.empty()) {
                // Every crash is recovered; after every third one a first
                // recovery is itself cut short, at a step that moves with k
                // (1..9 in turn), and a second finishes its work. (Each
                // recovery is a child process: the loops' cost under the
                // sanitizers is in these, so not every step gets two.)
                if ((k - 1) % 3 == 0)
                    RecoverInChild(*fixture, 1 + ((k - 1) / 3) % 9);
                RecoverInChild(*fixture, 0);
                CheckRecovered(op, *fixture, before);
            }
        } else
            CheckSingleFault(op, *fixture, before, run);
        if (testing::Test::HasFailure())
            return;
    }
}

inline void SingleFaults(SOperation const& op, FixtureVolume_Type volume = kSameVolume)
{
    FaultLoop(op, volume, false);
}

inline void Crashes(SOperation const& op, FixtureVolume_Type volume = kSameVolume)
{
    FaultLoop(op, volume, true);
}

inline void Declines(SOperation op, FixtureVolume_Type volume = kSameVolume)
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


inline std::string BaseName(std::string const& relative)
{
    return relative.substr(relative.rfind('/') + 1);
}

// Jobs 12 and 7 selected; their files to folder + name (kept or flattened).
inline std::vector<std::vector<SPlacedFile>> Moving(std::string const& folder, bool flat)
{
    auto place = [&](std::string const& rel) {
        return SPlacedFile{"Input/" + rel, folder + (flat ? BaseName(rel) : rel)};
    };
    std::vector<SPlacedFile> brochure, flyer{place("Flyer.qvt")};
    for (std::string const& rel : kBrochure)
        brochure.push_back(place(rel));
    return {brochure, flyer};
}

inline void SelectBoth(CDecisionInput& f)
{
    f.SelectJob(12);
    f.SelectJob(7);
}


inline SOperation Delete(char const* name, std::function<void(CDecisionInput&)> select, std::set<std::string> deleted,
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
    op.notes = {{"Input/0000000C.txt", "", -1}};
    op.jobPaths = {"Input/Proof/"};
    return op;
}

inline SOperation DeleteJobs()
{
    return Delete("delete whole jobs", SelectBoth,
                  {"Input/Brochure 1 C.qvt", "Input/Brochure 1 M.qvt", "Input/Proof/Brochure 2 K.qvt", "Input/Flyer.qvt"},
                  true);
}

inline SOperation DeletePage()
{
    return Delete("delete a page",
                  [](CDecisionInput& f) {
                      f.SelectJob(12);
                      f.Job(12)->GetPage(1)->Select();
                  },
                  {"Input/Proof/Brochure 2 K.qvt"}, false);
}

inline SOperation DeleteSeparation()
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

inline SOperation Decide(bool approve)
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
    op.notes = {{"Input/0000000C.txt", folder + "0000000C.txt", 0}};
    // Job 7 has no notes: its lock makes an empty file that goes again.
    op.jobPaths = {"Input/Proof/"};
    return op;
}

inline SOperation Backup()
{
    SOperation op;
    op.name = "backup";
    op.prepare = SelectBoth;
    op.run = [](CDecisionInput& f) { return f.jobs->BackupJob(nullptr); };
    op.jobs = Moving("Backup/", false);
    op.copies = true;
    return op;
}

inline SOperation Output(int mode)
{
    SOperation op;
    op.name = "output in mode " + std::to_string(mode);
    op.prepare = SelectBoth;
    op.run = [mode](CDecisionInput& f) {
        bool changed = false;
        return f.jobs->OutputJob(mode, "Press", &changed, nullptr);
    };
    op.jobs = Moving(mode == kOutputIntoFolder ? "Output/Press/" : "Output/", mode != kOutputKeepFolders);
    op.notes = {{"Input/0000000C.txt", "", 0}}; // the output keeps no notes
    op.jobPaths = {"Input/Proof/"};
    return op;
}

inline SOperation MoveSep()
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

inline SOperation Remap()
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

inline SOperation SepColor()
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

} // namespace qvtest::decisions
