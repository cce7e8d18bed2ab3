// Two workstations deciding on one job at the same moment: each is a process
// of its own with its own list, on one input folder. The one that gets the
// job's notes lock first moves the job; the other must take the lock the
// moment it is free, see that the job has gone, and say so (naming the job),
// leaving no notes file behind.
#include "support/DecisionFixture.h"

#include "foundation/Memory.h"
#include "platform/FileCalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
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
};

int SayFirstTry(void* context, SFileCall const& call)
{
    auto* tried = static_cast<STry*>(context);
    if (!tried->done && call.kind == kFileCallOpenWrite && EndsWith(NamedFile(call.path), kJobNotes)) {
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

} // namespace
