// Two workstations deciding on one job at the same moment: each is a process
// of its own with its own list, on one input folder. The one that gets the
// job's notes lock first moves the job; the other must take the lock the
// moment it is free, see that the job has gone, and say so (naming the job),
// leaving no notes file behind.
#include "support/DecisionFixture.h"

#include "platform/FileCalls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvtest;

namespace {

// Holds up the first file move of the process (the job's lock is held by
// then) and says so through a pipe: the other workstation starts inside it.
struct SHeldMove {
    int inside = -1;
    bool done = false;
};

int HoldFirstMove(void* context, SFileCall const& call)
{
    auto* held = static_cast<SHeldMove*>(context);
    if (!held->done && call.kind == kFileCallRename) {
        held->done = true;
        char const c = 'i';
        if (write(held->inside, &c, 1) != 1)
            return 0;
        usleep(400 * 1000);
    }
    return 0;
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
    int go = -1;     // parent -> child: start deciding
    int report = -1; // child -> parent: "ok ms" then the warnings
};

// A workstation that lists the folders, selects Flyer and, when told,
// approves or rejects it; inside >= 0 makes it the one held up in its
// first move.
SWorkstation Start(CDecisionInput& fixture, bool approve, int inside)
{
    int down[2], up[2];
    SWorkstation w;
    if (pipe(down) != 0 || pipe(up) != 0)
        return w;
    w.pid = fork();
    if (w.pid == 0) {
        close(down[1]);
        close(up[0]);
        CAnsweringDialogs dialogs;
        fixture.Refresh();
        fixture.SelectJob(7);
        SHeldMove held{inside};
        char c = 0;
        if (read(down[0], &c, 1) != 1)
            _exit(2);
        if (inside >= 0)
            PlatformSetFileFaultHook(&HoldFirstMove, &held);
        auto const start = std::chrono::steady_clock::now();
        bool changed = false;
        bool const ok = approve ? fixture.jobs->ApproveJob(&changed) : fixture.jobs->RejectJob(&changed);
        auto const ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        PlatformSetFileFaultHook(nullptr, nullptr);
        std::string const text = std::string(ok ? "1 " : "0 ") + std::to_string(ms.count()) + "\n" + Warnings(dialogs);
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

// What one workstation said: whether it decided, in how many ms, its warnings.
struct SReport {
    bool ok = false;
    long ms = -1;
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
    r.ms = std::stol(all.substr(2, line - 2));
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
        EXPECT_EQ(path.find("00000007.txt"), std::string::npos) << "a notes file made to lock the job is left: " << path;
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
    int inside[2];
    ASSERT_EQ(pipe(inside), 0);
    SWorkstation approver = Start(fixture, true, inside[1]);
    SWorkstation rejecter = Start(fixture, false, -1);
    close(inside[1]);
    ASSERT_GT(approver.pid, 0);
    ASSERT_GT(rejecter.pid, 0);
    Go(approver);
    char c = 0;
    // The approver holds the job (its first file is on its way) ...
    ASSERT_EQ(read(inside[0], &c, 1), 1);
    close(inside[0]);
    // ... when the rejecter asks for it.
    Go(rejecter);
    SReport const won = Finish(approver);
    SReport const lost = Finish(rejecter);

    EXPECT_TRUE(won.ok) << won.warnings;
    EXPECT_EQ(won.warnings, "");
    EXPECT_FALSE(lost.ok);
    // The lock came free after the approver's hold-up (0.4 s); the question
    // after ten seconds of waiting is never reached.
    EXPECT_LT(lost.ms, 3000);
    EXPECT_EQ(lost.warnings, "Error in Rejecting Page/Separation. | The Job was decided on or moved by another "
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
        {"approve", [](CJobManager& j) { bool c = false; return j.ApproveJob(&c); },
         "Error in Approving Page/Separation."},
        {"reject", [](CJobManager& j) { bool c = false; return j.RejectJob(&c); },
         "Error in Rejecting Page/Separation."},
        {"output", [](CJobManager& j) { bool c = false; return j.OutputJob(0, "", &c, nullptr); },
         "Error in Outputting Job."},
        {"delete", [](CJobManager& j) { bool c = false; return j.DeleteJob(&c); }, "Error in Deleting Job:"},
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
        EXPECT_EQ(Warnings(dialogs), std::string(test.first) +
                                         " | The Job was decided on or moved by another Workstation: |   'Flyer' | "
                                         "Refresh the Job list to see where it is now.\n");
        ExpectJobOnceIn(fixture, "BKWRejected/");
    }
}

} // namespace
