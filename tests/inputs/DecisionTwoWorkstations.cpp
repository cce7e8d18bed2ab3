// Two workstations deciding on one job at the same moment: each is a process
// of its own with its own list, on one input folder. The one that gets the
// job's notes lock first moves the job; the other must take the lock the
// moment it is free, see that the job has gone, and say so (naming the job),
// leaving no notes file behind.
#include "support/DecisionFixture.h"
#include "support/DecisionRuns.h"
#include "support/FakeRIP.h"
#include "support/JobFixtures.h"
#include "support/PGBBytes.h"
#include "support/RIPFolder.h"

#include "foundation/Memory.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/rip/RIPJobManager.h"
#include "inputs/std/STDJobManager.h"
#include "platform/FileCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvtest;

namespace {

// The job the workstations decide on: Flyer (job 7), one page file in the
// input folder, no notes of its own (its lock makes "00000007.txt").
constexpr char kJobPage[] = "/Input/Flyer.qvt";
constexpr char kJobNotes[] = "/Input/00000007.txt";

bool EndsWith(std::string const& text, char const* end)
{
    size_t const n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Holds up the job's own first move (its page leaving the input folder,
// which only the holder of the job's lock makes), says so through a pipe
// and goes on only when told. Any other rename before it is no sign that
// the lock is held: a file of the lock's own taking its name, the job
// list saved, whatever a recovery puts right as the decision starts.
struct SHeldMove {
    int inside = -1;
    int release = -1;
    bool done = false;
};

int HoldFirstMove(void* context, SFileCall const& call)
{
    auto* held = static_cast<SHeldMove*>(context);
    if (!held->done && call.kind == kFileCallRename && call.from != nullptr && EndsWith(call.from, kJobPage)) {
        held->done = true;
        char c = 'i';
        if (write(held->inside, &c, 1) != 1)
            return 0;
        while (read(held->release, &c, 1) < 0 && errno == EINTR) { }
    }
    return 0;
}

// The file a call names (a descriptor's own path is that of its file).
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

// Says through a pipe when the process first opens the job's notes file for
// writing: its first try for the job's lock.
struct STry {
    int trying = -1;
    bool done = false;
    char const* notes = kJobNotes;
};

int SayFirstTry(void* context, SFileCall const& call)
{
    auto* tried = static_cast<STry*>(context);
    if (!tried->done && call.kind == kFileCallOpenWrite && EndsWith(NamedFile(call.path), tried->notes)) {
        tried->done = true;
        char const c = 't';
        if (write(tried->trying, &c, 1) != 1)
            return 0;
    }
    return 0;
}

// Whether a process holds a write lock on the file (as the job's lock is held).
bool WriteLocked(std::string const& posix)
{
    int const fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    bool const held = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    return held;
}

// The warnings shown, one line each (carriage returns as " | ").
std::string Warnings(CRecordingDialogs const& dialogs)
{
    std::string all;
    for (std::string text : dialogs.Texts(AlertKind_Type::kWarning)) {
        for (size_t at; (at = text.find('\r')) != std::string::npos;)
            text.replace(at, 1, " | ");
        all += text + "\n";
    }
    return all;
}

struct SWorkstation {
    pid_t pid = -1;
    int go = -1; // parent -> child: start deciding
    int report = -1; // child -> parent: "ok asked" then the warnings
};

// A workstation that lists the folders, selects Flyer and, when told,
// approves or rejects it; inside >= 0 makes it the one held up in its
// first move until release has a byte, trying >= 0 the one that says when
// it first tries for the job. The child closes the others' ends of the
// pipes, so that either dying shows at once as an end of file.
SWorkstation Start(
    CDecisionInput& fixture, bool approve, int inside, int release, int trying, std::vector<int> const& others = {})
{
    int down[2], up[2];
    SWorkstation w;
    if (pipe(down) != 0 || pipe(up) != 0)
        return w;
    w.pid = fork();
    if (w.pid == 0) {
        close(down[1]);
        close(up[0]);
        for (int fd : others)
            close(fd);
        CAnsweringDialogs dialogs;
        fixture.Refresh();
        fixture.SelectJob(7);
        SHeldMove held{inside, release};
        STry tried{trying};
        // The one that waits for the job waits on a clock that stands: its
        // question whether to try again comes after a time, and how long
        // the other takes (a loaded machine, the sanitizers) is no part of
        // what is tested. It must take the lock the moment it is free.
        std::unique_ptr<CFakeTicks> still;
        if (trying >= 0)
            still = std::make_unique<CFakeTicks>(1000, 0);
        char c = 0;
        if (read(down[0], &c, 1) != 1)
            _exit(2);
        if (inside >= 0)
            PlatformSetFileFaultHook(&HoldFirstMove, &held);
        else if (trying >= 0)
            PlatformSetFileFaultHook(&SayFirstTry, &tried);
        bool changed = false;
        bool const ok = approve ? fixture.jobs->ApproveJob(&changed) : fixture.jobs->RejectJob(&changed);
        PlatformSetFileFaultHook(nullptr, nullptr);
        // Whether the question "another user ... is using the Job Notes" came.
        int asked = 0;
        for (std::string const& text : dialogs.Texts())
            asked += text.find("re-try") != std::string::npos ? 1 : 0;
        std::string const text = std::string(ok ? "1 " : "0 ") + std::to_string(asked) + "\n" + Warnings(dialogs);
        ssize_t const written = write(up[1], text.data(), text.size());
        _exit(written == ssize_t(text.size()) ? 0 : 3);
    }
    close(down[0]);
    close(up[1]);
    w.go = down[1];
    w.report = up[0];
    return w;
}

std::string ReadAll(int fd)
{
    std::string all;
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        all.append(buffer, size_t(n));
    return all;
}

// What one workstation said: whether it decided, how often it was asked to
// try again for the job, its warnings.
struct SReport {
    bool ok = false;
    long asked = -1;
    std::string warnings;
};

SReport Finish(SWorkstation& w)
{
    close(w.go);
    std::string const all = ReadAll(w.report);
    close(w.report);
    int status = 0;
    waitpid(w.pid, &status, 0);
    SReport r;
    size_t const line = all.find('\n');
    if (line == std::string::npos)
        return r;
    r.ok = all[0] == '1';
    r.asked = std::stol(all.substr(2, line - 2));
    r.warnings = all.substr(line + 1);
    return r;
}

void Go(SWorkstation const& w)
{
    char const c = 'g';
    ASSERT_EQ(write(w.go, &c, 1), 1);
}

// Nothing of the job is left but its pages, once, in the winner's folder.
void ExpectJobOnceIn(CDecisionInput const& fixture, std::string const& folder)
{
    auto const after = fixture.Snapshot();
    for (auto const& [path, bytes] : after) {
        EXPECT_EQ(path.find("00000007.txt"), std::string::npos)
            << "a notes file made to lock the job is left: " << path;
        EXPECT_EQ(path.find(".qvtransfer"), std::string::npos) << path;
        if (path.find("Flyer") != std::string::npos)
            EXPECT_EQ(path, "Input/" + folder + "Flyer.qvt");
    }
    EXPECT_EQ(after.count("Input/" + folder + "Flyer.qvt"), 1u);
}

TEST(DecisionTwoWorkstations, TheLoserIsToldAtOnceThatAnotherWorkstationTookTheJob)
{
    CDecisionInput fixture;
    fixture.Build();
    int inside[2], release[2], trying[2];
    ASSERT_EQ(pipe(inside), 0);
    ASSERT_EQ(pipe(release), 0);
    ASSERT_EQ(pipe(trying), 0);
    SWorkstation approver
        = Start(fixture, true, inside[1], release[0], -1, {inside[0], release[1], trying[0], trying[1]});
    SWorkstation rejecter = Start(fixture, false, -1, -1, trying[1],
        {inside[0], inside[1], release[0], release[1], trying[0], approver.go, approver.report});
    close(inside[1]);
    close(release[0]);
    close(trying[1]);
    ASSERT_GT(approver.pid, 0);
    ASSERT_GT(rejecter.pid, 0);
    Go(approver);
    char c = 0;
    // The approver holds the job (its first file is on its way) ...
    ASSERT_EQ(read(inside[0], &c, 1), 1);
    close(inside[0]);
    ASSERT_TRUE(WriteLocked(fixture.scratch->Posix() + kJobNotes)) << "the approver moves the job without its lock";
    // ... when the rejecter tries for it; only then does the approver go on.
    Go(rejecter);
    ASSERT_EQ(read(trying[0], &c, 1), 1);
    close(trying[0]);
    ASSERT_EQ(write(release[1], &c, 1), 1);
    close(release[1]);
    SReport const won = Finish(approver);
    SReport const lost = Finish(rejecter);

    EXPECT_TRUE(won.ok) << won.warnings;
    EXPECT_EQ(won.warnings, "");
    EXPECT_FALSE(lost.ok);
    // The lock came free as the approver ended: the rejecter took it then
    // (on its clock no time passed, so nothing but a free lock ended its
    // wait), was never asked whether to try again, and found the job gone.
    EXPECT_EQ(lost.asked, 0);
    EXPECT_EQ(lost.warnings,
        "Error in Rejecting Page/Separation. | The Job was decided on or moved by another "
        "Workstation: |   'Flyer' | Refresh the Job list to see where it is now.\n");
    ExpectJobOnceIn(fixture, "BKWApproved/");
}

// The loser that comes when the winner is long done: the lock is free at
// once, the list is stale. Each decision that moves or deletes the job.
TEST(DecisionTwoWorkstations, AStaleListIsToldTheJobWasTakenElsewhereAndLeavesNoNotes)
{
    struct SCase {
        char const* name;
        std::function<bool(CJobManager&)> decide;
        char const* first;
    } const cases[] = {
        {"approve",
            [](CJobManager& j) {
                bool c = false;
                return j.ApproveJob(&c);
            },
            "Error in Approving Page/Separation."},
        {"reject",
            [](CJobManager& j) {
                bool c = false;
                return j.RejectJob(&c);
            },
            "Error in Rejecting Page/Separation."},
        {"output",
            [](CJobManager& j) {
                bool c = false;
                return j.OutputJob(0, "", &c, nullptr);
            },
            "Error in Outputting Job."},
        {"delete",
            [](CJobManager& j) {
                bool c = false;
                return j.DeleteJob(&c);
            },
            "Error in Deleting Job:"},
    };
    for (SCase const& test : cases) {
        SCOPED_TRACE(test.name);
        CDecisionInput fixture;
        fixture.Build();
        CAnsweringDialogs dialogs;
        fixture.Refresh();
        std::unique_ptr<CTestJobManager> stale = std::move(fixture.jobs);
        fixture.Refresh();
        fixture.SelectJob(7);
        bool changed = false;
        ASSERT_TRUE(fixture.jobs->RejectJob(&changed));
        dialogs.Clear();

        fixture.jobs = std::move(stale);
        fixture.SelectJob(7);
        EXPECT_FALSE(test.decide(*fixture.jobs));
        EXPECT_EQ(Warnings(dialogs),
            std::string(test.first)
                + " | The Job was decided on or moved by another Workstation: |   'Flyer' | "
                  "Refresh the Job list to see where it is now.\n");
        ExpectJobOnceIn(fixture, "BKWRejected/");
    }
}

// Another workstation's Modify renamed the job's file where it lay (a new
// separation name) after this one's list was made: the job was changed, not
// decided on or moved, and each decision says so and changes nothing.
TEST(DecisionTwoWorkstations, AJobWhoseFileAnotherRenamedWhereItLayIsToldChangedNotDecided)
{
    struct SCase {
        char const* name;
        std::function<bool(CJobManager&)> decide;
        char const* first;
    } const cases[] = {
        {"approve",
            [](CJobManager& j) {
                bool c = false;
                return j.ApproveJob(&c);
            },
            "Error in Approving Page/Separation."},
        {"reject",
            [](CJobManager& j) {
                bool c = false;
                return j.RejectJob(&c);
            },
            "Error in Rejecting Page/Separation."},
        {"delete",
            [](CJobManager& j) {
                bool c = false;
                return j.DeleteJob(&c);
            },
            "Error in Deleting Job:"},
    };
    for (SCase const& test : cases) {
        SCOPED_TRACE(test.name);
        CDecisionInput fixture;
        fixture.Build();
        CAnsweringDialogs dialogs;
        fixture.Refresh();
        std::filesystem::rename(fixture.inputRoot + "/Flyer.qvt", fixture.inputRoot + "/Flyer Spot.qvt");
        auto const renamed = fixture.Snapshot();
        fixture.SelectJob(7);
        EXPECT_FALSE(test.decide(*fixture.jobs));
        EXPECT_EQ(Warnings(dialogs),
            std::string(test.first)
                + " | The Job was changed by another Workstation while this one waited for it: |   'Flyer' | "
                  "Refresh the Job list to see it as it is now.\n");
        EXPECT_EQ(fixture.Snapshot(), renamed);
    }
}

// ---- The holder cut short while the other waits --------------------------------------------

// Holds the job's move at the rename that takes one of its files out of
// the input folder (the files before it have arrived); says so and goes no
// further: the workstation is killed there, its lock and its record let go
// by the system alone.
struct SCutMove {
    int inside = -1;
    char const* file = nullptr; // "/Input/..."
    bool done = false;
};

int HoldForTheCut(void* context, SFileCall const& call)
{
    auto* cut = static_cast<SCutMove*>(context);
    if (!cut->done && call.kind == kFileCallRename && call.from != nullptr && EndsWith(call.from, cut->file)) {
        cut->done = true;
        char const c = 'i';
        if (write(cut->inside, &c, 1) == 1)
            for (;;)
                pause();
    }
    return 0;
}

// A workstation of its own on the same data root: body makes its list,
// calls told() to say it has and wait for the word to act, acts and
// returns its report.
// The child closes the others' ends of the pipes, so that either dying
// shows at once as an end of file.
SWorkstation StartStation(
    std::function<std::string(std::function<bool()> const& told)> const& body, std::vector<int> const& others)
{
    int down[2], up[2];
    SWorkstation w;
    if (pipe(down) != 0 || pipe(up) != 0)
        return w;
    w.pid = fork();
    if (w.pid == 0) {
        close(down[1]);
        close(up[0]);
        for (int fd : others)
            close(fd);
        std::string const text = body([&]() {
            char c = 'r';
            return write(up[1], &c, 1) == 1 && read(down[0], &c, 1) == 1;
        });
        ssize_t const written = write(up[1], text.data(), text.size());
        _exit(written == ssize_t(text.size()) ? 0 : 3);
    }
    close(down[0]);
    close(up[1]);
    w.go = down[1];
    w.report = up[0];
    return w;
}

// Waits until the station has made its list.
void Ready(SWorkstation const& w)
{
    char c = 0;
    ASSERT_EQ(read(w.report, &c, 1), 1);
    ASSERT_EQ(c, 'r');
}

// The files of the folders (no folder entries).
std::map<std::string, std::string> FilesOnly(std::map<std::string, std::string> all)
{
    for (auto it = all.begin(); it != all.end();)
        it = !it->first.empty() && it->first.back() == '/' ? all.erase(it) : std::next(it);
    return all;
}

// The records left in the data root that name a folder beneath hfs.
std::vector<std::string> RecordsOf(std::string const& hfs)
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

// What the workstation that waited for the job reported.
struct SWaited {
    std::string done;      // "1" its act returned true, "0" false
    std::string warnings;  // every warning it showed
    std::string recovered; // the recovery lines it logged, "<decision>: <line>"
};

// Each workstation's own list, made in its own process before it is told to
// act; what it returns is its act.
using Prepare_Type = std::function<std::function<bool()>()>;

// One workstation approves and is held in its move of cutAt (after its
// record is written); the other, told to act on the same job, tries for the
// job's lock (notes: the notes file's path ending, as the file call names
// it) and waits on it; the approver is then killed, which frees the lock.
// whileHeld checks the folders while the approver holds the job. The other
// makes its list before anything moves, or (listWhileHeld) while the
// approver holds the job with part of it moved; with cutFirst it is told to
// act only once the approver is gone (it finds the lock free).
void CutTheHolderWhileTheOtherWaits(Prepare_Type const& approver, Prepare_Type const& other, char const* cutAt,
    char const* notes, std::string const& notesPosix, std::function<void()> const& whileHeld, SWaited* waited,
    bool listWhileHeld = false, bool cutFirst = false)
{
    int inside[2], trying[2];
    ASSERT_EQ(pipe(inside), 0);
    ASSERT_EQ(pipe(trying), 0);

    SWorkstation cut = StartStation(
        [&](std::function<bool()> const& told) {
            CAnsweringDialogs dialogs;
            auto const approve = approver();
            if (!told())
                _exit(2);
            SCutMove hold{inside[1], cutAt};
            PlatformSetFileFaultHook(&HoldForTheCut, &hold);
            approve();
            return std::string("not held");
        },
        {inside[0], trying[0], trying[1]});
    SWorkstation waiting = StartStation(
        [&](std::function<bool()> const& told) {
            CAnsweringDialogs dialogs;
            if (listWhileHeld && !told())
                _exit(2);
            auto const act = other();
            // The clock stands: only the lock coming free ends the wait.
            CFakeTicks still(1000, 0);
            std::string recovered;
            CTransferRecovery::SetRecoveryLog([&](std::string const& decision, std::string const& line) {
                recovered += decision + ": " + line + "\n";
            });
            if (!told())
                _exit(2);
            STry tried{trying[1], false, notes};
            PlatformSetFileFaultHook(&SayFirstTry, &tried);
            bool const ok = act();
            PlatformSetFileFaultHook(nullptr, nullptr);
            CTransferRecovery::SetRecoveryLog(nullptr);
            return std::string(ok ? "1" : "0") + "\n" + Warnings(dialogs) + "--\n" + recovered;
        },
        {inside[0], inside[1], trying[0], cut.go, cut.report});
    close(inside[1]);
    close(trying[1]);
    ASSERT_GT(cut.pid, 0);
    ASSERT_GT(waiting.pid, 0);

    // Both lists are made before anything moves, or the other's while the
    // approver holds the job.
    Ready(cut);
    Ready(waiting);
    Go(cut);
    char c = 0;
    // The approver holds the job ...
    ASSERT_EQ(read(inside[0], &c, 1), 1);
    close(inside[0]);
    ASSERT_TRUE(WriteLocked(notesPosix));
    whileHeld();
    if (listWhileHeld) {
        Go(waiting);
        Ready(waiting);
    }
    // ... when the other tries for it; then the approver is cut.
    int status = 0;
    auto cutIt = [&]() {
        kill(cut.pid, SIGKILL);
        waitpid(cut.pid, &status, 0);
        close(cut.go);
        close(cut.report);
    };
    if (cutFirst)
        cutIt();
    Go(waiting);
    ASSERT_EQ(read(trying[0], &c, 1), 1);
    close(trying[0]);
    if (!cutFirst)
        cutIt();

    close(waiting.go);
    std::string const report = ReadAll(waiting.report);
    close(waiting.report);
    waitpid(waiting.pid, &status, 0);
    size_t const line = report.find('\n');
    size_t const log = report.find("--\n");
    ASSERT_NE(line, std::string::npos) << report;
    ASSERT_NE(log, std::string::npos) << report;
    waited->done = report.substr(0, line);
    waited->warnings = report.substr(line + 1, log - line - 1);
    waited->recovered = report.substr(log + 3);
}

// One workstation approves the Brochure and is killed in the middle of it
// while the other, which pressed Reject, Output, Approve or Delete on the
// same job, waits for the job's lock. The waiting one takes the lock the
// moment the kill frees it, puts the cut approval right under it (its
// words go where every recovery's go) and decides the whole job as it then
// stands; a later start finds nothing left to put right. Its list may have
// been made while the approver held the job with a page already approved:
// the page the recovery puts back is in no list of the waiting one's, and
// is decided all the same, with the job or (a delete of the pages the
// operator chose) not at all.
TEST(DecisionTwoWorkstations, AHolderCutShortIsPutRightUnderTheLockBeforeTheWaitingDecisionMovesTheJob)
{
    struct SRow {
        char const* name;
        std::function<bool(CJobManager&)> decide;
        // Where each of the Brochure's files ends ("": it is gone).
        std::map<std::string, std::string> ends;
        int page = 0; // the page the operator chose (its number), 0: the job alone
    } const rows[] = {
        {"reject",
            [](CJobManager& j) {
                bool c = false;
                return j.RejectJob(&c);
            },
            {{"Input/Brochure 1 C.qvt", "Input/BKWRejected/Brochure 1 C.qvt"},
                {"Input/Brochure 1 M.qvt", "Input/BKWRejected/Brochure 1 M.qvt"},
                {"Input/Proof/Brochure 2 K.qvt", "Input/BKWRejected/Proof/Brochure 2 K.qvt"},
                {"Input/0000000C.txt", "Input/BKWRejected/0000000C.txt"}}},
        {"output",
            [](CJobManager& j) {
                bool c = false;
                return j.OutputJob(kOutputKeepFolders, "", &c, nullptr);
            },
            {{"Input/Brochure 1 C.qvt", "Output/Brochure 1 C.qvt"},
                {"Input/Brochure 1 M.qvt", "Output/Brochure 1 M.qvt"},
                {"Input/Proof/Brochure 2 K.qvt", "Output/Proof/Brochure 2 K.qvt"}, {"Input/0000000C.txt", ""}}},
        {"approve",
            [](CJobManager& j) {
                bool c = false;
                return j.ApproveJob(&c);
            },
            {{"Input/Brochure 1 C.qvt", "Input/BKWApproved/Brochure 1 C.qvt"},
                {"Input/Brochure 1 M.qvt", "Input/BKWApproved/Brochure 1 M.qvt"},
                {"Input/Proof/Brochure 2 K.qvt", "Input/BKWApproved/Proof/Brochure 2 K.qvt"},
                {"Input/0000000C.txt", "Input/BKWApproved/0000000C.txt"}}},
        {"delete",
            [](CJobManager& j) {
                bool c = false;
                return j.DeleteJob(&c);
            },
            {{"Input/Brochure 1 C.qvt", ""}, {"Input/Brochure 1 M.qvt", ""}, {"Input/Proof/Brochure 2 K.qvt", ""},
                {"Input/0000000C.txt", ""}}},
        {"delete page 2",
            [](CJobManager& j) {
                bool jobs = false, pages = false, list = false;
                return j.DeleteSelection(&jobs, &pages, &list);
            },
            {{"Input/Proof/Brochure 2 K.qvt", ""}}, 2},
    };
    // Where the approver is cut: before its first file left the input (its
    // record written, its folders made), with its first file arrived, or
    // with its first page arrived and the other's list made then (the other
    // acting while the approver holds the job, or once it is gone).
    struct SCut {
        char const* file;
        char const* arrived;
        bool listWhileHeld;
        bool cutFirst;
    } const cuts[] = {{"/Input/Brochure 1 C.qvt", nullptr, false, false},
        {"/Input/Brochure 1 M.qvt", "Input/BKWApproved/Brochure 1 C.qvt", false, false},
        {"/Input/Proof/Brochure 2 K.qvt", "Input/BKWApproved/Brochure 1 M.qvt", true, false},
        {"/Input/Proof/Brochure 2 K.qvt", "Input/BKWApproved/Brochure 1 M.qvt", true, true}};
    for (SCut const& at : cuts)
        for (SRow const& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", cut at " + at.file + (at.listWhileHeld ? ", listed then" : "")
                + (at.cutFirst ? ", acting once it was cut" : ""));
            CDecisionInput fixture;
            fixture.Build();
            auto const before = FilesOnly(fixture.Snapshot());
            auto listed = [&fixture](std::function<bool(CJobManager&)> const& act, int page) {
                return [&fixture, act, page]() -> std::function<bool()> {
                    fixture.Refresh();
                    fixture.SelectJob(12);
                    CRIPJob* job = fixture.Job(12);
                    for (int p = 0; p < job->GetPageCount(); ++p)
                        if (job->GetPage(p)->PageNumber() == page)
                            job->GetPage(p)->Select();
                    return [&fixture, act]() { return act(*fixture.jobs); };
                };
            };
            SWaited waited;
            CutTheHolderWhileTheOtherWaits(
                listed(
                    [](CJobManager& j) {
                        bool c = false;
                        return j.ApproveJob(&c);
                    },
                    0),
                listed(row.decide, row.page), at.file, "/Input/0000000C.txt",
                fixture.scratch->Posix("Input/0000000C.txt"),
                [&]() {
                    if (at.arrived != nullptr)
                        ASSERT_EQ(FilesOnly(fixture.Snapshot()).count(at.arrived), 1u);
                },
                &waited, at.listWhileHeld, at.cutFirst);
            if (HasFatalFailure())
                return;
            std::string const& recovered = waited.recovered;

            EXPECT_EQ(waited.done, "1") << waited.warnings;
            EXPECT_EQ(waited.warnings, "");
            // The cut approval was put back by the one that waited, and said as
            // every recovery's words are.
            EXPECT_NE(recovered.find("Approved: "), std::string::npos) << recovered;
            EXPECT_NE(recovered.find("Brochure"), std::string::npos) << recovered;

            // The whole job where the waiting workstation sent it (the page
            // chosen alone gone), each file with its own bytes; nothing else
            // changed.
            auto expected = before;
            for (auto const& [from, to] : row.ends) {
                std::string const bytes = before.at(from);
                expected.erase(from);
                if (!to.empty())
                    expected[to] = bytes;
            }
            auto const after = FilesOnly(fixture.Snapshot());
            EXPECT_TRUE(after == expected) << decisions::Difference(expected, after);
            EXPECT_EQ(RecordsOf(fixture.scratch->HFS()), std::vector<std::string>{});

            // The next start finds nothing to put right.
            std::vector<std::string> lines;
            fixture.NewManager()->RecoverCutShortTransfers(&lines);
            EXPECT_EQ(lines, std::vector<std::string>{});
            auto const later = FilesOnly(fixture.Snapshot());
            EXPECT_TRUE(later == after) << decisions::Difference(after, later);
        }
}

// ---- The RIP's held job output while its holder is cut short --------------------------------

// A page buffer whose bytes tell it apart: page of job "Job <job>", in the
// page setup named (as a scan of its folder leaves it).
std::string RIPPageBytes(uint32_t seed, int job, int page, char const* setup = nullptr)
{
    qvtest::SPGBPageLayout layout;
    layout.seed = seed;
    layout.blankLine = 64;
    qvtest::SPGBKeys keys = qvtest::PGBLayoutKeys(layout);
    std::string const name = "(Job " + std::to_string(job) + ")";
    keys.Set("/CtCopies", "1").Set("/JobNumber", std::to_string(job)).Set("/PageNumber", std::to_string(page));
    keys.Set("/JobName", name).Set("/JobNameUTF8", name).Set("/NumSeparations", "1");
    if (setup != nullptr)
        keys.Set("/PageSetup", std::string("(") + setup + ")");
    return qvtest::BuildPGBPage(layout, keys).bytes;
}

// One workstation approves the RIP's held job and is killed in the middle
// of it while the other, which pressed Output or Renumber Pages on the same
// job, waits for the job's lock (the RIP's own lock is free: an approval
// does not take it). The waiting one puts the cut approval right under the
// job's lock and acts on the whole job as it then stands, with no warning:
// the output brings it from the hold folder into the page-buffer folder,
// the renumbering leaves it whole in the hold folder, each page numbered
// as it was. No record is left. A list made while the approver held the
// job with its first page approved holds the second page alone: the
// renumbering takes both pages all the same; the output, whose page-buffer
// names were counted for one page, moves nothing and says why.
TEST(DecisionTwoWorkstations, ARIPJobWaitedForWhileItsHolderIsCutShortIsPutRightBeforeItIsActedOn)
{
    struct SRow {
        char const* name;
        std::function<bool(CRIPJobManager&)> act;
        bool output; // the job ends in the page-buffer folder, else in the hold folder
    } const rows[] = {
        {"output",
            [](CRIPJobManager& j) {
                bool c = false;
                return j.OutputJob(0, "", &c, nullptr);
            },
            true},
        {"renumber",
            [](CRIPJobManager& j) {
                bool c = false;
                return j.RemapPages(&c);
            },
            false},
    };
    qvtest::CFakeRIP fake;
    ASSERT_NE(fake.Port(), 0);
    std::map<std::string, std::string> const pages = {
        {"BKWHold/Proof/0000002A.PGB", RIPPageBytes(42, 42, 1, "Proof")},
        {"BKWHold/0000002B.PGB", RIPPageBytes(43, 42, 2)},
    };
    // Where the approver is cut: before its first file left the hold folder,
    // or with its first file arrived (the other's list made before anything
    // moved, or then).
    struct SCut {
        char const* file;
        char const* arrived;
        bool listWhileHeld;
    } const cuts[] = {{"/BKWHold/Proof/0000002A.PGB", nullptr, false},
        {"/BKWHold/0000002B.PGB", "BKWApproved/Proof/0000002A.PGB", false},
        {"/BKWHold/0000002B.PGB", "BKWApproved/Proof/0000002A.PGB", true}};
    for (SCut const& at : cuts)
        for (SRow const& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", cut at " + at.file + (at.listWhileHeld ? ", listed then" : ""));
            CScratchFolder scratch;
            qvtest::CRIPFolder rip{scratch.Posix("PageBuffers")};
            rip.Control().ScanFolders().File("BKWHold.lck", "");
            rip.File("00000007.PGB", RIPPageBytes(7, 7, 1));
            for (auto const& [path, bytes] : pages)
                rip.File(path, bytes);
            rip.File("BKWHold/0000002A.txt", "checked by Ann\r");
            auto const before = FilesOnly(rip.Tree().Snapshot());
            CRIPConnection input;
            input.SetID(0x2A);
            input.SetImagePath(rip.HFS().c_str());
            input.SetMachineName("127.0.0.1");
            input.SetRIPPort(fake.Port());
            // Each workstation's list: the held job, its two pages, one in a
            // page-setup folder (for a list made once the first was
            // approved, the second alone, and the first in the approved
            // folder, as a refresh then lists them).
            auto manager = [&](bool second) {
                auto jobs = std::make_unique<CRIPJobManager>(nullptr);
                jobs->SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
                CRIPJob job = qvtest::MakeJob(0x2A, "Job 42", kScanPathHold);
                CRIPJob approved = qvtest::MakeJob(0x2A, "Job 42", kScanPathApproved);
                int p = 0;
                for (char const* file : {"Proof:0000002A.PGB", "0000002B.PGB"}) {
                    CRIPPage page = qvtest::MakePage(++p, 0);
                    page.InsertSep(0, qvtest::MakeSep("Black", file));
                    CRIPJob& into = second && p == 1 ? approved : job;
                    into.InsertPage(into.GetPageCount(), page);
                }
                job.Select();
                EXPECT_TRUE(jobs->InsertJob(0, job));
                if (approved.GetPageCount() > 0)
                    EXPECT_TRUE(jobs->InsertJob(1, approved));
                input.SetCurrentJob(0);
                return jobs;
            };
            auto listed = [&manager](std::function<bool(CRIPJobManager&)> const& act, bool second) {
                return [&manager, act, second]() -> std::function<bool()> {
                    std::shared_ptr<CRIPJobManager> jobs = manager(second);
                    return [jobs, act]() { return act(*jobs); };
                };
            };
            SWaited waited;
            CutTheHolderWhileTheOtherWaits(
                listed(
                    [](CRIPJobManager& j) {
                        bool c = false;
                        return j.ApproveJob(&c);
                    },
                    false),
                listed(row.act, at.listWhileHeld), at.file, "/BKWHold/0000002A.txt",
                rip.Posix("BKWHold/0000002A.txt"),
                [&]() {
                    if (at.arrived != nullptr)
                        ASSERT_EQ(FilesOnly(rip.Tree().Snapshot()).count(at.arrived), 1u);
                },
                &waited, at.listWhileHeld);
            if (HasFatalFailure())
                return;

            EXPECT_NE(waited.recovered.find("Approved: "), std::string::npos) << waited.recovered;
            auto const after = FilesOnly(rip.Tree().Snapshot());
            EXPECT_EQ(RecordsOf(scratch.HFS()), std::vector<std::string>{});
            if (row.output && at.listWhileHeld) {
                // The job put back whole where it was, and nothing moved.
                EXPECT_EQ(waited.done, "0");
                EXPECT_EQ(waited.warnings,
                    "Error in Outputting Job. | The Job was changed by another Workstation while this one waited "
                    "for it: |   'Job 42' | Refresh the Job list to see it as it is now.\n");
                EXPECT_TRUE(after == before) << decisions::Difference(before, after);
                continue;
            }
            EXPECT_EQ(waited.done, "1") << waited.warnings;
            EXPECT_EQ(waited.warnings, "");
            if (row.output) {
                // The whole job under the names after the highest page buffer,
                // each page with its own bytes, the notes gone with it; nothing
                // else changed.
                auto expected = before;
                expected.erase("BKWHold/Proof/0000002A.PGB");
                expected.erase("BKWHold/0000002B.PGB");
                expected.erase("BKWHold/0000002A.txt");
                expected["00000009.PGB"] = pages.at("BKWHold/Proof/0000002A.PGB");
                expected["0000000A.PGB"] = pages.at("BKWHold/0000002B.PGB");
                EXPECT_TRUE(after == expected) << decisions::Difference(expected, after);
            } else {
                // The whole job in the hold folder, its pages numbered 1 and 2
                // as they were (the page the list did not hold renumbered too:
                // nothing of it changed), its notes as they were.
                EXPECT_TRUE(after == before) << decisions::Difference(before, after);
            }
        }
}

// ---- The job as it stands under the lock, whoever let go of it -------------------------------

// Holds the holder's move at the rename that takes file out of its folder
// (the files before it have arrived), says so, and waits for a word: 'f'
// makes that rename fail, so that the holder puts back what it moved and
// lets go of the job; without a word (the holder is killed there) it stays.
struct SHeldThenFailed {
    int inside = -1;
    int release = -1;
    char const* file = nullptr; // "/Input/..."
    bool done = false;
};

int HoldThenFail(void* context, SFileCall const& call)
{
    auto* held = static_cast<SHeldThenFailed*>(context);
    if (held->done || call.kind != kFileCallRename || call.from == nullptr || !EndsWith(call.from, held->file))
        return 0;
    held->done = true;
    char c = 'i';
    if (write(held->inside, &c, 1) != 1)
        return 0;
    ssize_t n = 0;
    while ((n = read(held->release, &c, 1)) < 0 && errno == EINTR) { }
    if (n == 1 && c == 'f')
        return EIO;
    for (;;)
        pause();
}

// How the workstation that held the job let go of it, part of it moved.
enum class Holder_Type {
    kFails,     // its act failed there: it put back what it had moved itself
    kRestarted, // it was killed there, and its restart put the job back
    kCutWhileWaited // it was killed while the other waited for the job's lock
};

char const* HolderName(Holder_Type way)
{
    return way == Holder_Type::kFails ? "the holder fails" : way == Holder_Type::kRestarted
                                                               ? "the holder is killed and restarts"
                                                               : "the holder is cut while the other waits";
}

// The holder's act is held in its move of holdAt. The other makes its list
// while the job is held (for kCutWhileWaited: before anything moves, and
// then tries for the job's lock, named by notes, while it is held); once the
// holder has let go, as way says (restart: the holder's own start, which
// puts right what it left), the other acts. What the other said goes to
// *acted: "1" or "0", then its warnings.
void HoldThenAct(Prepare_Type const& holder, Prepare_Type const& other, char const* holdAt, char const* notes,
    Holder_Type way, std::function<void()> const& restart, SWaited* acted)
{
    int inside[2], release[2], trying[2];
    ASSERT_EQ(pipe(inside), 0);
    ASSERT_EQ(pipe(release), 0);
    ASSERT_EQ(pipe(trying), 0);
    bool const listWhileHeld = way != Holder_Type::kCutWhileWaited;

    SWorkstation held = StartStation(
        [&](std::function<bool()> const& told) {
            CAnsweringDialogs dialogs;
            auto const act = holder();
            if (!told())
                _exit(2);
            SHeldThenFailed hold{inside[1], release[0], holdAt};
            PlatformSetFileFaultHook(&HoldThenFail, &hold);
            act();
            PlatformSetFileFaultHook(nullptr, nullptr);
            return std::string("let go");
        },
        {inside[0], release[1], trying[0], trying[1]});
    SWorkstation acting = StartStation(
        [&](std::function<bool()> const& told) {
            CAnsweringDialogs dialogs;
            if (listWhileHeld && !told())
                _exit(2);
            auto const act = other();
            // The clock stands: only the lock coming free ends a wait.
            CFakeTicks still(1000, 0);
            if (!told())
                _exit(2);
            STry tried{trying[1], false, notes};
            PlatformSetFileFaultHook(&SayFirstTry, &tried);
            bool const ok = act();
            PlatformSetFileFaultHook(nullptr, nullptr);
            return std::string(ok ? "1" : "0") + "\n" + Warnings(dialogs);
        },
        {inside[0], inside[1], release[0], release[1], trying[0], held.go, held.report});
    close(inside[1]);
    close(release[0]);
    close(trying[1]);
    // Whatever stops this run, neither workstation is left behind (a held
    // one would wait for its word without end).
    struct SReap {
        SWorkstation* w;
        ~SReap()
        {
            for (int fd : {w->go, w->report})
                if (fd >= 0)
                    close(fd);
            if (w->pid > 0) {
                kill(w->pid, SIGKILL);
                int status = 0;
                waitpid(w->pid, &status, 0);
            }
        }
    } reapHeld{&held}, reapActing{&acting};
    struct SClose {
        int* fd;
        ~SClose()
        {
            if (*fd >= 0)
                close(*fd);
        }
    } closeInside{&inside[0]}, closeRelease{&release[1]}, closeTrying{&trying[0]};
    ASSERT_GT(held.pid, 0);
    ASSERT_GT(acting.pid, 0);

    Ready(held);
    Ready(acting);
    Go(held);
    char c = 0;
    // The holder holds the job, part of it moved ...
    ASSERT_EQ(read(inside[0], &c, 1), 1);
    if (listWhileHeld) {
        // ... when the other makes its list.
        Go(acting);
        Ready(acting);
    }
    auto ended = [](SWorkstation& w, bool killed) {
        if (killed)
            kill(w.pid, SIGKILL);
        close(w.go);
        w.go = -1;
        std::string const said = ReadAll(w.report);
        close(w.report);
        w.report = -1;
        int status = 0;
        waitpid(w.pid, &status, 0);
        w.pid = -1;
        return said;
    };
    switch (way) {
        case Holder_Type::kFails:
            c = 'f';
            ASSERT_EQ(write(release[1], &c, 1), 1);
            EXPECT_EQ(ended(held, false), "let go");
            break;
        case Holder_Type::kRestarted:
            ended(held, true);
            restart();
            break;
        case Holder_Type::kCutWhileWaited:
            Go(acting);
            // The other tries for the lock (an act that never does is told below).
            EXPECT_EQ(read(trying[0], &c, 1), 1) << "the other never tried for the job's lock";
            ended(held, true);
            break;
    }
    if (way != Holder_Type::kCutWhileWaited)
        Go(acting);
    // The trying pipe stays open until the other is done: its word that it
    // tries for the lock must find a reader.
    std::string const report = ended(acting, false);
    size_t const line = report.find('\n');
    ASSERT_NE(line, std::string::npos) << report;
    acted->done = report.substr(0, line);
    acted->warnings = report.substr(line + 1);
}

// The list says which job the operator meant; what stands in the job's
// folder under its lock is what is decided. The other workstation's
// approval of the Brochure holds it with page 1 approved when this one
// makes its list (its job in the input then has page 2 alone); the other
// lets go of the job, page 1 put back (its act failed, or it was killed and
// its restart put the job back), and this one, which never waited, acts:
// on the whole job. With the input's Backup flag the output's backup is
// made under the same lock from the same reading (beside the input and on
// another file system): every page output has its copy. Renumber Pages
// renumbers every page of the job, and refuses one that now has a page of
// several files.
TEST(DecisionAsItStands, EveryActDecidesTheJobAsItStandsUnderItsLockWhoeverLetGoOfIt)
{
    using Act = std::function<bool(CJobManager&)>;
    Act const approve = [](CJobManager& j) {
        bool c = false;
        return j.ApproveJob(&c);
    };
    Act const reject = [](CJobManager& j) {
        bool c = false;
        return j.RejectJob(&c);
    };
    Act const erase = [](CJobManager& j) {
        bool c = false;
        return j.DeleteJob(&c);
    };
    Act const output = [](CJobManager& j) {
        bool c = false;
        return j.OutputJob(kOutputKeepFolders, "", &c, nullptr);
    };
    Act const backup = [](CJobManager& j) { return j.BackupJob(nullptr); };
    Act const renumber = [](CJobManager& j) {
        bool c = false;
        return j.RemapPages(&c);
    };
    std::map<std::string, std::string> const approved = {
        {"Input/Brochure 1 C.qvt", "Input/BKWApproved/Brochure 1 C.qvt"},
        {"Input/Brochure 1 M.qvt", "Input/BKWApproved/Brochure 1 M.qvt"},
        {"Input/Proof/Brochure 2 K.qvt", "Input/BKWApproved/Proof/Brochure 2 K.qvt"},
        {"Input/0000000C.txt", "Input/BKWApproved/0000000C.txt"}};
    std::map<std::string, std::string> const rejected = {
        {"Input/Brochure 1 C.qvt", "Input/BKWRejected/Brochure 1 C.qvt"},
        {"Input/Brochure 1 M.qvt", "Input/BKWRejected/Brochure 1 M.qvt"},
        {"Input/Proof/Brochure 2 K.qvt", "Input/BKWRejected/Proof/Brochure 2 K.qvt"},
        {"Input/0000000C.txt", "Input/BKWRejected/0000000C.txt"}};
    std::map<std::string, std::string> const deleted = {{"Input/Brochure 1 C.qvt", ""},
        {"Input/Brochure 1 M.qvt", ""}, {"Input/Proof/Brochure 2 K.qvt", ""}, {"Input/0000000C.txt", ""}};
    std::map<std::string, std::string> const outputs = {{"Input/Brochure 1 C.qvt", "Output/Brochure 1 C.qvt"},
        {"Input/Brochure 1 M.qvt", "Output/Brochure 1 M.qvt"},
        {"Input/Proof/Brochure 2 K.qvt", "Output/Proof/Brochure 2 K.qvt"}, {"Input/0000000C.txt", ""}};
    std::map<std::string, std::string> const backups = {{"Input/Brochure 1 C.qvt", "Backup/Brochure 1 C.qvt"},
        {"Input/Brochure 1 M.qvt", "Backup/Brochure 1 M.qvt"},
        {"Input/Proof/Brochure 2 K.qvt", "Backup/Proof/Brochure 2 K.qvt"}};
    struct SRow {
        char const* name;
        Act act;
        Holder_Type way;
        std::map<std::string, std::string> moves; // where each file ends ("": gone)
        std::map<std::string, std::string> copies; // where each file is copied too
        bool backupFlag = false;
        FixtureVolume_Type volume = kSameVolume;
        int job = 12;
        char const* holdAt = "/Input/Proof/Brochure 2 K.qvt";
        char const* refused = nullptr; // the words of a refusal (nothing then changes)
        char const* jobLine = nullptr; // what a refresh then lists of the job
    };
    char const* const cardsRenumbered =
        "20 Cards 1: 1(Cards 1.qvt/0/Cyan Cards 2.qvt/0/Magenta Cards 3.qvt/0/Yellow Cards 4.qvt/0/Black ) "
        "2(Cards 5.qvt/0/Cyan Cards 6.qvt/0/Magenta Cards 7.qvt/0/Yellow Cards 8.qvt/0/Black )";
    std::vector<SRow> const rows = {
        {"approve", approve, Holder_Type::kFails, approved},
        {"approve", approve, Holder_Type::kRestarted, approved},
        {"reject", reject, Holder_Type::kFails, rejected},
        {"reject", reject, Holder_Type::kRestarted, rejected},
        {"delete", erase, Holder_Type::kFails, deleted},
        {"delete", erase, Holder_Type::kRestarted, deleted},
        {"output", output, Holder_Type::kFails, outputs},
        {"output", output, Holder_Type::kRestarted, outputs},
        {"output with the Backup flag", output, Holder_Type::kFails, outputs, backups, true},
        {"output with the Backup flag", output, Holder_Type::kCutWhileWaited, outputs, backups, true},
        {"output with the Backup flag, another file system", output, Holder_Type::kFails, outputs, backups, true,
            kOtherVolume},
        {"output with the Backup flag, another file system", output, Holder_Type::kCutWhileWaited, outputs,
            backups, true, kOtherVolume},
        {"backup", backup, Holder_Type::kFails, {}, backups},
        {"backup, another file system", backup, Holder_Type::kRestarted, {}, backups, false, kOtherVolume},
        {"renumber", renumber, Holder_Type::kFails, {}, {}, false, kSameVolume, 20, "/Input/Cards 2.qvt", nullptr,
            cardsRenumbered},
        {"renumber a page of several files", renumber, Holder_Type::kFails, {}, {}, false, kSameVolume, 12,
            "/Input/Proof/Brochure 2 K.qvt",
            "Could not Renumber the Pages. | The Job was changed by another Workstation while this one waited "
            "for it: |   'Brochure' | Refresh the Job list to see it as it is now.\n"},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ", " + HolderName(row.way));
        CDecisionInput fixture(row.volume);
        fixture.Build(row.job == 20);
        if (row.volume == kOtherVolume && !fixture.CrossesVolumes()) {
            ADD_FAILURE() << "/dev/shm and the test folder are one file system";
            continue;
        }
        fixture.connection.SetBackup(row.backupFlag);
        auto const before = FilesOnly(fixture.Snapshot());
        auto listed = [&fixture, job = row.job](Act const& act) {
            return [&fixture, act, job]() -> std::function<bool()> {
                fixture.Refresh();
                fixture.SelectJob(job);
                fixture.connection.SetCurrentJob(fixture.IndexOf(job));
                return [&fixture, act]() { return act(*fixture.jobs); };
            };
        };
        char const* notes = row.job == 20 ? "/Input/00000014.txt" : "/Input/0000000C.txt";
        SWaited acted;
        HoldThenAct(listed(approve), listed(row.act), row.holdAt, notes, row.way,
            [&fixture]() { fixture.NewManager()->RecoverCutShortTransfers(); }, &acted);
        if (HasFatalFailure())
            return;
        auto const after = FilesOnly(fixture.Snapshot());
        EXPECT_EQ(RecordsOf(fixture.scratch->HFS()), std::vector<std::string>{});
        if (row.refused != nullptr) {
            EXPECT_EQ(acted.done, "0");
            EXPECT_EQ(acted.warnings, row.refused);
            EXPECT_TRUE(after == before) << decisions::Difference(before, after);
            continue;
        }
        EXPECT_EQ(acted.done, "1") << acted.warnings;
        EXPECT_EQ(acted.warnings, "");
        if (row.jobLine != nullptr) {
            std::set<std::string> const fresh = fixture.Fresh();
            EXPECT_EQ(fresh.count(row.jobLine), 1u) << ::testing::PrintToString(fresh);
            continue;
        }
        // The whole job where this workstation sent it, each file with its
        // own bytes (and a copy of each page in the backup); nothing else
        // changed.
        auto expected = before;
        for (auto const& [from, to] : row.copies)
            expected[to] = before.at(from);
        for (auto const& [from, to] : row.moves) {
            std::string const bytes = before.at(from);
            expected.erase(from);
            if (!to.empty())
                expected[to] = bytes;
        }
        EXPECT_TRUE(after == expected) << decisions::Difference(expected, after);
    }
}

// The RIP's output counts the page-buffer names it reserves from the list
// before any job is locked: a job that has more files under its lock than
// the list held (the other workstation's approval held with page 1
// approved when the list was made, page 1 put back since) is not output in
// part: nothing moves, and the operator is told the job changed.
TEST(DecisionAsItStands, ARIPOutputWithFewerNamesReservedThanTheJobNowHasMovesNothingAndSaysSo)
{
    qvtest::CFakeRIP fake;
    ASSERT_NE(fake.Port(), 0);
    std::map<std::string, std::string> const pages = {
        {"BKWHold/Proof/0000002A.PGB", RIPPageBytes(42, 42, 1, "Proof")},
        {"BKWHold/0000002B.PGB", RIPPageBytes(43, 42, 2)},
    };
    for (Holder_Type way : {Holder_Type::kFails, Holder_Type::kRestarted}) {
        SCOPED_TRACE(HolderName(way));
        CScratchFolder scratch;
        qvtest::CRIPFolder rip{scratch.Posix("PageBuffers")};
        rip.Control().ScanFolders().File("BKWHold.lck", "");
        rip.File("00000007.PGB", RIPPageBytes(7, 7, 1));
        for (auto const& [path, bytes] : pages)
            rip.File(path, bytes);
        rip.File("BKWHold/0000002A.txt", "checked by Ann\r");
        auto const before = FilesOnly(rip.Tree().Snapshot());
        CRIPConnection input;
        input.SetID(0x2A);
        input.SetImagePath(rip.HFS().c_str());
        input.SetMachineName("127.0.0.1");
        input.SetRIPPort(fake.Port());
        // The holder's list: the held job's two pages. The other's, made
        // while the first page was approved: the second in the hold folder,
        // the first in the approved folder.
        auto manager = [&](bool held) {
            auto jobs = std::make_shared<CRIPJobManager>(nullptr);
            jobs->SetContext(nullptr, &input, nullptr, nullptr, nullptr, 0);
            CRIPJob job = qvtest::MakeJob(0x2A, "Job 42", kScanPathHold);
            CRIPJob approved = qvtest::MakeJob(0x2A, "Job 42", kScanPathApproved);
            int p = 0;
            for (char const* file : {"Proof:0000002A.PGB", "0000002B.PGB"}) {
                CRIPPage page = qvtest::MakePage(++p, 0);
                page.InsertSep(0, qvtest::MakeSep("Black", file));
                CRIPJob& into = held && p == 1 ? approved : job;
                into.InsertPage(into.GetPageCount(), page);
            }
            job.Select();
            EXPECT_TRUE(jobs->InsertJob(0, job));
            if (approved.GetPageCount() > 0)
                EXPECT_TRUE(jobs->InsertJob(1, approved));
            input.SetCurrentJob(0);
            return jobs;
        };
        auto listed = [&manager](std::function<bool(CRIPJobManager&)> const& act, bool held) {
            return [&manager, act, held]() -> std::function<bool()> {
                std::shared_ptr<CRIPJobManager> jobs = manager(held);
                return [jobs, act]() { return act(*jobs); };
            };
        };
        SWaited acted;
        HoldThenAct(listed(
                        [](CRIPJobManager& j) {
                            bool c = false;
                            return j.ApproveJob(&c);
                        },
                        false),
            listed(
                [](CRIPJobManager& j) {
                    bool c = false;
                    return j.OutputJob(0, "", &c, nullptr);
                },
                true),
            "/BKWHold/0000002B.PGB", "/BKWHold/0000002A.txt", way,
            [&manager]() { manager(false)->RecoverCutShortTransfers(); }, &acted);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(acted.done, "0");
        EXPECT_EQ(acted.warnings,
            "Error in Outputting Job. | The Job was changed by another Workstation while this one waited "
            "for it: |   'Job 42' | Refresh the Job list to see it as it is now.\n");
        auto const after = FilesOnly(rip.Tree().Snapshot());
        EXPECT_TRUE(after == before) << decisions::Difference(before, after);
        EXPECT_EQ(RecordsOf(scratch.HFS()), std::vector<std::string>{});
    }
}

} // namespace
