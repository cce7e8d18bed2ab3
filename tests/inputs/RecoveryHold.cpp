// A job whose record of a decision cut short waits is held: an approve of
// job 12 killed once its first page reached BKWApproved, and BKWApproved
// then a link. The list shows the job waiting, every act on it is refused
// with the record's own words and changes nothing, and once the folder is
// back the job is put back whole.
#include "inputs/folders/TransferRecovery.h"

#include "support/DecisionRuns.h"
#include "support/OperationFakes.h"
#include "support/PowerCuts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace qvtest;
using namespace qvtest::decisions;
using qvtest::powercuts::Joined;
using qvtest::powercuts::Records;
using qvtest::powercuts::Says;

namespace fs = std::filesystem;

namespace {

bool Approve(CDecisionInput& f)
{
    bool changed = false;
    return f.jobs->ApproveJob(&changed);
}

void Fresh(CDecisionInput& f)
{
    f.Build();
    f.Refresh();
    f.SelectJob(12);
}

// The call of a clean approve after which its first page stands in BKWApproved.
int FirstPageApproved()
{
    CDecisionInput fixture;
    Fresh(fixture);
    bool ran = false;
    std::vector<CFileFaults::SCall> const calls = CallsOfRun(Approve, fixture, &ran);
    EXPECT_TRUE(ran);
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].kind == kFileCallRename && EndsWith(calls[i].path, "/BKWApproved/Brochure 1 C.qvt"))
            return static_cast<int>(i) + 1;
    return 0;
}

} // namespace

TEST(RecoveryHold, AJobWhoseApproveWaitsOnALinkIsHeldUntilTheFolderIsBack)
{
    for (std::string const& record : Records())
        fs::remove(record); // left by earlier tests of this run
    int const arrived = FirstPageApproved();
    ASSERT_GT(arrived, 0);
    CDecisionInput fixture;
    Fresh(fixture);
    Snapshot const before = fixture.Snapshot();
    RunCutAt(Approve, fixture, arrived + 1);
    ASSERT_EQ(Records().size(), 1u);
    ASSERT_TRUE(fixture.Snapshot().count("Input/BKWApproved/Brochure 1 C.qvt"));

    std::string const approved = fixture.inputRoot + "/BKWApproved";
    std::string const away = fixture.scratch->Posix("Away");
    fs::rename(approved, away);
    fs::create_directory_symlink(away, approved);
    std::string const words = "A job cut short (Approved) waits (job 'Brochure'): '" +
                              HFSOf(approved, false) + "' is a link, not a folder; nothing is decided until it is a "
                                                       "folder again";

    // The next start lists what stands in the input: the rest of job 12, held.
    ASSERT_TRUE(fixture.Refresh());
    fixture.jobs->MarkWaitingJobs();
    ASSERT_GE(fixture.IndexOf(12), 0);
    EXPECT_EQ(fixture.jobs->JobWaits(fixture.Job(12)), words);
    EXPECT_TRUE(fixture.Job(12)->Waiting()) << "the list shows the job waiting";
    EXPECT_FALSE(fixture.Job(7)->Waiting());
    EXPECT_EQ(fixture.jobs->JobWaits(fixture.Job(7)), "");

    struct SAct {
        char const* name;
        char const* first;
        std::function<bool(CDecisionInput&)> run;
    } const acts[] = {
        {"reject", "Error in Rejecting Page/Separation.",
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->RejectJob(&changed);
         }},
        {"approve", "Error in Approving Page/Separation.", Approve},
        {"delete", "Error in Deleting Job:",
         [](CDecisionInput& f) {
             bool deleted = false;
             return f.jobs->DeleteJob(&deleted);
         }},
        {"backup", "Error in Backing up Job.", [](CDecisionInput& f) { return f.jobs->BackupJob(nullptr); }},
        {"output", "Error in Outputting Job.",
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->OutputJob(kOutputFlat, "Press", &changed, nullptr);
         }},
        {"renumber", "Could not Renumber the Pages.",
         [](CDecisionInput& f) {
             f.connection.SetCurrentJob(f.IndexOf(12));
             bool changed = false;
             return f.jobs->RemapPages(&changed);
         }},
        // (Black to the page the list still holds whole.)
        {"move a separation", nullptr,
         [](CDecisionInput& f) {
             int const job = f.IndexOf(12);
             return f.jobs->MoveSep(job, 1, 0, job, 0, 1);
         }},
        {"a page operation", "Fake error",
         [](CDecisionInput& f) {
             CFakeOperation op;
             CScriptedCoreHelper helper;
             return f.jobs->OperateOnPages(&op, &helper);
         }},
    };
    Snapshot const held = fixture.Snapshot();
    for (SAct const& act : acts) {
        SCOPED_TRACE(act.name);
        fixture.SelectJob(12);
        CAnsweringDialogs dialogs;
        EXPECT_FALSE(act.run(fixture));
        std::vector<std::string> const warned = dialogs.Texts(AlertKind_Type::kWarning);
        ASSERT_EQ(warned.size(), 1u) << Joined(dialogs.Texts());
        EXPECT_EQ(warned.front(), act.first != nullptr ? std::string(act.first) + "\r" + words : words);
        EXPECT_EQ(fixture.Snapshot(), held) << "the act went ahead";
        EXPECT_EQ(fixture.Job(12)->GetPageCount(), 2) << "the act went ahead in the list";
    }

    // The folder is back: the job goes home whole, and is held no more.
    fs::remove(approved);
    fs::rename(away, approved);
    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    EXPECT_TRUE(Says(done, "(Approved) was put back whole: job 'Brochure', 3 file(s)")) << Joined(done);
    EXPECT_EQ(Records(), std::vector<std::string>{});
    EXPECT_EQ(fixture.Snapshot(), before);
    ASSERT_TRUE(fixture.Refresh());
    fixture.jobs->MarkWaitingJobs();
    EXPECT_FALSE(fixture.Job(12)->Waiting());
    EXPECT_EQ(fixture.jobs->JobWaits(fixture.Job(12)), "");
}
