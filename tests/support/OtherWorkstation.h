// Another workstation on the same data root acts on job 12 of the decision
// fixture (support/DecisionFixture.h) while this one's act waits for the
// job's lock (header-only; needs qv_inputs). The other is a process of its
// own with a list of its own; it is held where it first changes a file of
// job 12 (its lock taken, its record written), and let go, or killed there,
// only once this one's act has tried for the lock: no clock, no sleep
// decides who goes first.
//
//     CDecisionInput fixture;
//     fixture.Build();
//     fixture.Refresh();                        // this one's list, before anything moves
//     SelectFiles(fixture, c);
//     SOtherOutcome const seen = WhileAnotherHoldsJob12(fixture, OthersOnJob12()[0],
//                                                        [&] { return RunOperationCase(fixture, c); });
#pragma once

#include "foundation/Memory.h"
#include "inputs/JobManager.h"
#include "platform/FileCalls.h"

#include "support/DecisionFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qvtest {

namespace otherstation {

inline bool EndsWith(std::string const& text, std::string const& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Job 12's page files and notes as a file call names them.
inline std::vector<std::string> const& Job12Pages()
{
    static std::vector<std::string> const pages = {"/Input/Brochure 1 C.qvt", "/Input/Brochure 1 M.qvt",
                                                   "/Input/Proof/Brochure 2 K.qvt"};
    return pages;
}
constexpr char kJob12Notes[] = "/Input/0000000C.txt";

// The file a call names (a descriptor's own path is that of its file).
inline std::string NamedFile(char const* path)
{
    std::string named = path != nullptr ? path : "";
    if (named.rfind("/proc/self/fd/", 0) == 0) {
        char target[4096];
        ssize_t const n = readlink(named.c_str(), target, sizeof target - 1);
        named = n > 0 ? std::string(target, size_t(n)) : "";
    }
    return named;
}

struct SHeldAt {
    std::function<void()> held;
    bool done = false;
};

// Calls held() at the first call that renames a page file of job 12 away
// from the input, or removes one, before the call is made.
inline int HoldAtFirstChange(void* context, SFileCall const& call)
{
    auto* at = static_cast<SHeldAt*>(context);
    if (at->done)
        return 0;
    char const* changed = call.kind == kFileCallRename ? call.from : call.kind == kFileCallUnlink ? call.path : nullptr;
    if (changed == nullptr)
        return 0;
    for (std::string const& page : Job12Pages())
        if (EndsWith(changed, page)) {
            at->done = true;
            at->held();
            break;
        }
    return 0;
}

struct SFirstTry {
    std::function<void()> then;
    bool done = false;
};

// Calls then() as this process first opens job 12's notes for writing: its
// first try for the job's lock.
inline int AtFirstTry(void* context, SFileCall const& call)
{
    auto* tried = static_cast<SFirstTry*>(context);
    if (!tried->done && call.kind == kFileCallOpenWrite && EndsWith(NamedFile(call.path), kJob12Notes)) {
        tried->done = true;
        tried->then();
    }
    return 0;
}

} // namespace otherstation

// Runs act with held() called where it first changes a page file of job 12.
inline bool HeldAtFirstChange(std::function<void()> const& held, std::function<bool()> const& act)
{
    otherstation::SHeldAt at{held};
    PlatformSetFileFaultHook(&otherstation::HoldAtFirstChange, &at);
    bool const done = act();
    PlatformSetFileFaultHook(nullptr, nullptr);
    return done;
}

// What the other workstation does to job 12 with its own list (job 12
// selected in it): act calls held() while it holds the job's lock, before it
// changes anything of the job.
struct SOtherAct {
    char const* name;
    std::function<void(CDecisionInput&, std::function<void()> const& held)> act;
    // Killed where it is held (its lock and its record let go by the system
    // alone), after whileHeld has had its look at the folders.
    bool cut = false;
    std::function<void(CDecisionInput&)> whileHeld = nullptr;
    // What this workstation is told under its act's first line.
    std::function<std::string(CDecisionInput const&)> words = nullptr;
    // Only a page of the job changed: the job stands where it was.
    bool pageOnly = false;
};

// A new file of job 12's first page (page 1, Cyan, bytes of its own) at
// relative, as the other workstation's edit leaves it.
inline void WriteNewCyanPage(CDecisionInput& f, std::string const& relative)
{
    CFolderTree input(f.inputRoot);
    CDecisionInput::Page(input, relative, 12, "Brochure", 1, {"Cyan"}, 2);
}

inline std::string DecidedElsewhere()
{
    return "The Job was decided on or moved by another Workstation:\r  'Brochure'\r"
           "Refresh the Job list to see where it is now.";
}
inline std::string ChangedMeanwhile()
{
    return "The Job was changed by another Workstation while this one waited for it:\r  'Brochure'\r"
           "Refresh the Job list to see it as it is now.";
}

// The table's other workstations: one decides on job 12 (approve, reject,
// delete), one replaces its first page with a new file or rewrites that
// file in place under the job's lock, one is cut short in its approval
// with the approved folder swapped for a link meanwhile (its record then
// waits and holds the job).
inline std::vector<SOtherAct> OthersOnJob12()
{
    auto decided = [](CDecisionInput const&) { return DecidedElsewhere(); };
    auto changed = [](CDecisionInput const&) { return ChangedMeanwhile(); };
    std::vector<SOtherAct> others = {
        {"approved it",
         [](CDecisionInput& f, std::function<void()> const& held) {
             bool c = false;
             HeldAtFirstChange(held, [&] { return f.jobs->ApproveJob(&c); });
         },
         false, nullptr, decided},
        {"rejected it",
         [](CDecisionInput& f, std::function<void()> const& held) {
             bool c = false;
             HeldAtFirstChange(held, [&] { return f.jobs->RejectJob(&c); });
         },
         false, nullptr, decided},
        {"deleted it",
         [](CDecisionInput& f, std::function<void()> const& held) {
             bool c = false;
             HeldAtFirstChange(held, [&] { return f.jobs->DeleteJob(&c); });
         },
         false, nullptr, decided},
        {"replaced its first page",
         [](CDecisionInput& f, std::function<void()> const& held) {
             CFileIO lock;
             if (!f.jobs->OpenJobNotes(f.Job(12), &lock))
                 return;
             held();
             WriteNewCyanPage(f, "Brochure 1 C.new");
             std::filesystem::rename(f.inputRoot + "/Brochure 1 C.new", f.inputRoot + "/Brochure 1 C.qvt");
             f.jobs->CloseJobNotes(&lock);
         },
         false, nullptr, changed, true},
        {"rewrote its first page in place",
         [](CDecisionInput& f, std::function<void()> const& held) {
             CFileIO lock;
             if (!f.jobs->OpenJobNotes(f.Job(12), &lock))
                 return;
             held();
             WriteNewCyanPage(f, "Brochure 1 C.new");
             std::string const posix = f.inputRoot + "/Brochure 1 C.new";
             std::ifstream in(posix, std::ios::binary);
             std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             std::filesystem::remove(posix);
             std::ofstream(f.inputRoot + "/Brochure 1 C.qvt", std::ios::binary | std::ios::trunc) << bytes;
             f.jobs->CloseJobNotes(&lock);
         },
         false, nullptr, changed, true},
        {"was cut short approving it, its folder a link since",
         [](CDecisionInput& f, std::function<void()> const& held) {
             bool c = false;
             HeldAtFirstChange(held, [&] { return f.jobs->ApproveJob(&c); });
         },
         true,
         [](CDecisionInput& f) {
             std::string const approved = f.inputRoot + "/BKWApproved";
             std::string const away = f.scratch->Posix("Away");
             std::filesystem::rename(approved, away);
             std::filesystem::create_directory_symlink(away, approved);
         },
         [](CDecisionInput const& f) {
             return "A job cut short (Approved) waits (job 'Brochure'): '" + f.inputRoot +
                    "/BKWApproved' is a link, not a folder; nothing is decided until it is a folder again";
         }},
    };
    return others;
}

// The fixture's folders, a link's target named from the fixture's scratch
// folder on (so that two fixtures' links to their own "Away" compare equal).
inline std::map<std::string, std::string> SnapshotOf(CDecisionInput const& f)
{
    std::map<std::string, std::string> all = f.Snapshot();
    std::string const root = f.scratch->Posix();
    for (auto& [path, bytes] : all)
        if (!path.empty() && path.back() == '@')
            for (size_t at; (at = bytes.find(root)) != std::string::npos;)
                bytes.replace(at, root.size(), "<scratch>");
    return all;
}

// What the folders hold once the other's act has run alone on a fresh
// fixture (for a cut: as it was when it was held, whileHeld's change made).
inline std::map<std::string, std::string> AfterTheOtherAlone(SOtherAct const& other)
{
    CDecisionInput fresh;
    fresh.Build();
    CAnsweringDialogs dialogs;
    fresh.Refresh();
    fresh.SelectJob(12);
    std::map<std::string, std::string> atHold;
    other.act(fresh, [&] {
        if (other.whileHeld)
            other.whileHeld(fresh);
        atHold = SnapshotOf(fresh);
    });
    return other.cut ? atHold : SnapshotOf(fresh);
}

// Starts the other on the fixture (its own list, made in its own process);
// once it is held, whileHeld looks at the folders; then ours runs here with
// the clock standing, and the other goes on (or is killed) the moment ours
// first tries for job 12's lock. ours's result.
inline bool WhileAnotherHoldsJob12(CDecisionInput& f, SOtherAct const& other, std::function<bool()> const& ours)
{
    int inside[2], release[2];
    if (pipe(inside) != 0 || pipe(release) != 0) {
        ADD_FAILURE() << "no pipes";
        return false;
    }
    pid_t const pid = fork();
    if (pid == 0) {
        close(inside[0]);
        close(release[1]);
        CAnsweringDialogs dialogs;
        f.Refresh();
        f.SelectJob(12);
        other.act(f, [&] {
            char c = 'i';
            if (write(inside[1], &c, 1) != 1)
                _exit(2);
            while (read(release[0], &c, 1) < 0 && errno == EINTR) {
            }
        });
        _exit(0);
    }
    close(inside[1]);
    close(release[0]);
    bool done = false;
    char c = 0;
    if (pid < 0 || read(inside[0], &c, 1) != 1) {
        ADD_FAILURE() << "the other workstation never held the job";
        close(release[1]);
    } else {
        if (other.whileHeld)
            other.whileHeld(f);
        CFakeTicks still(1000, 0);
        otherstation::SFirstTry first{[&] {
            if (other.cut) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            } else {
                char const go = 'g';
                if (write(release[1], &go, 1) != 1)
                    ADD_FAILURE() << "the other workstation went away";
            }
        }};
        PlatformSetFileFaultHook(&otherstation::AtFirstTry, &first);
        done = ours();
        PlatformSetFileFaultHook(nullptr, nullptr);
        EXPECT_TRUE(first.done) << "this workstation's act never tried for the job's lock";
        close(release[1]);
    }
    close(inside[0]);
    if (pid > 0 && !other.cut)
        waitpid(pid, nullptr, 0);
    return done;
}

// The records left in the data root that name a folder beneath hfs.
inline std::vector<std::string> RecordsNaming(std::string const& hfs)
{
    std::vector<std::string> left;
    std::error_code ec;
    for (auto const& entry : std::filesystem::directory_iterator(CTransferRecovery::RecordsFolder(), ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find(hfs) != std::string::npos)
            left.push_back(entry.path().filename().string());
    }
    return left;
}

} // namespace qvtest
