// A client's scan (the files handed over one by one, then completed) after a
// decision that a crash cut short: the scan puts the decision right before it
// looks at a file, as a folder scan does, so that no page is left split
// between two folders or hidden under a temporary name.
#include "support/DecisionRuns.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

constexpr int kCardPages = 8;

std::string CardName(int page) { return "Cards " + std::to_string(page) + ".qvt"; }

// Job 20's eight pages, approved or rejected as a client's job would be.
SOperation DecideCards(bool approve)
{
    SOperation op;
    op.name = approve ? "approve the client's job" : "reject the client's job";
    op.cards = true;
    op.prepare = [](CDecisionInput& f) { f.SelectJob(20); };
    op.run = [approve](CDecisionInput& f) {
        bool changed = false;
        return approve ? f.jobs->ApproveJob(&changed) : f.jobs->RejectJob(&changed);
    };
    std::string const folder = approve ? "Input/BKWApproved/" : "Input/BKWRejected/";
    std::vector<SPlacedFile> cards;
    for (int p = 1; p <= kCardPages; ++p)
        cards.push_back({"Input/" + CardName(p), folder + CardName(p)});
    op.jobs = {cards};
    // The job has no notes: its lock makes an empty file that goes again.
    op.jobPaths = {"Input/00000014.txt"};
    return op;
}

std::unique_ptr<CDecisionInput> FreshCards(SOperation const& op)
{
    auto fixture = std::make_unique<CDecisionInput>();
    fixture->Build(true);
    EXPECT_TRUE(fixture->Refresh());
    op.prepare(*fixture);
    return fixture;
}

// In a child process (the next start of the program): the client hands over
// every page of job 20 by its name in the input folder and completes the
// scan. Exits with the number of job 20's pages the list holds whose file
// was found (dated), each counted once; 100 + that when a page is listed
// twice, 200 when the scan failed.
int ClientScanInChild(CDecisionInput& fixture)
{
    pid_t const child = fork();
    if (child == 0) {
        std::unique_ptr<CTestJobManager> client = fixture.NewManager();
        bool ok = true;
        for (int p = 1; p <= kCardPages && ok; ++p)
            ok = client->BeginScan(CardName(p).c_str(), false);
        if (!ok || !client->CompleteScan())
            _exit(200);
        std::set<std::string> seen;
        int found = 0;
        bool twice = false;
        for (int j = 0; j < client->GetJobCount(); ++j) {
            CRIPJob const* job = client->GetJob(j);
            if (job->JobNumber() != 20)
                continue;
            for (int pg = 0; pg < job->GetPageCount(); ++pg)
                for (int s = 0; s < job->GetPage(pg)->GetSepCount(); ++s) {
                    CRIPSep const* sep = job->GetPage(pg)->GetSep(s);
                    twice = twice || !seen.insert(sep->FileName()).second;
                    found += sep->FileDate() != 0 ? 1 : 0;
                }
        }
        _exit((twice ? 100 : 0) + found);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void CrashThenClientScan(SOperation const& op)
{
    int steps = 0;
    {
        std::unique_ptr<CDecisionInput> fixture = FreshCards(op);
        CAnsweringDialogs dialogs;
        CFakeTicks ticks(1000, 700);
        bool ok = false;
        steps = CountFileCalls([&] { ok = op.run(*fixture); }, fixture->Watched());
        ASSERT_TRUE(ok);
    }
    ASSERT_GT(steps, 0);
    for (int k = 1; k <= steps; ++k) {
        std::unique_ptr<CDecisionInput> fixture = FreshCards(op);
        Snapshot const before = fixture->Snapshot();
        std::string const log = RunCutAt(op, *fixture, k);
        SCOPED_TRACE(op.name + ", crash at " + log);
        int const listed = ClientScanInChild(*fixture);
        // The disk first: a later folder scan would mend what the client's missed.
        CheckRecovered(op, *fixture, before);
        Snapshot const after = fixture->Snapshot();
        bool home = true;
        for (SPlacedFile const& file : op.jobs.front())
            home = home && after.count(file.source) && after.at(file.source) == before.at(file.source);
        // Put back whole: the client's names find every page, each once.
        if (home)
            EXPECT_EQ(listed, kCardPages);
        else
            EXPECT_NE(listed, -1) << "the client's scan died";
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(ClientScanRecovery, ApproveCutShortIsPutRightBeforeTheClientsFiles) { CrashThenClientScan(DecideCards(true)); }

TEST(ClientScanRecovery, RejectCutShortIsPutRightBeforeTheClientsFiles) { CrashThenClientScan(DecideCards(false)); }

} // namespace
