// Job operations from the core: the site's password demands, the rights and
// the job-button rule checked inside each operation, the frame's flags and
// progress display, output's sorting and handing the job manager back to
// the idle down-sampling.
#include "core/Quarryview.h"

#include "database/PasswordHash.h"

#include "database/Options.h"
#include "database/Status.h"
#include "inputs/JobManager.h"
#include "inputs/ScanPaths.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleServer.h"

#include "support/DecisionFixture.h"
#include "support/InputsCore.h"
#include "support/OperationFakes.h"
#include "support/RecordingCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

using qvtest::CDecisionInput;
using qvtest::CRecordingCore;

namespace {

// Cheap hashes: verification reads the limits from the hash, so nothing
// else changes.
struct SFastHashes : testing::Environment {
    // Google Test calls this before the first test, so the SetPassword in each SSetup already
    // hashes with the lowered limits.
    void SetUp() override { SetPasswordHashLimits(1, 8192); }
    void TearDown() override { ResetPasswordHashLimits(); }
};
// The registration runs during static initialisation, before main. Google Test takes ownership of
// the object, so nothing here may delete it.
testing::Environment* const kFastHashes = testing::AddGlobalTestEnvironment(new SFastHashes);

// The wrong-password rows below differ from this text only in letter case, by one trailing space
// or by being empty, so changing it means changing them too.
constexpr char kPassword[] = "Right-Pw";

// An input on disk, its job list installed as the core's current one, a
// user with the given rights logged in at a site with the given confirmations.
struct SSetup {
    // By default the user has both rights and the site asks for nothing, so a test that passes no
    // arguments reaches the operation itself without a password question.
    explicit SSetup(bool canDelete = true, bool canOutput = true, bool confirmDelete = false,
                    bool confirmOutput = false)
    {
        fixture.Build();
        EXPECT_TRUE(fixture.Refresh());
        // The plain pointer has to be taken before release() empties fixture.jobs. Afterwards it
        // is the fixture's only way to the list.
        jobs = fixture.jobs.get();
        core.SetJobManagerForTest(fixture.jobs.release());

        CUser user;
        user.SetID(77);
        user.SetUserName("Night Shift");
        user.SetCanDelete(canDelete);
        user.SetCanOutput(canOutput);
        EXPECT_TRUE(user.SetPassword(kPassword));
        core.SetCurrentUser(&user, 0);
        CSite site;
        site.SetSiteName("Press");
        site.SetConfirmDelete(confirmDelete);
        site.SetConfirmOutput(confirmOutput);
        core.SetCurrentSiteForTest(site);
        // Forgets what the set-up itself made the core record, so a test can compare call counts
        // with exact numbers.
        core.ClearCalls();
    }

    // Selects the job (and, with a page index, that page's first separation
    // alone) and makes it the current one.
    void Select(int number, int location = kScanPathInput, int page = -1)
    {
        // IndexOf gives -1 when no job fits. The ASSERT then leaves Select before GetJob sees that
        // index, but it leaves only Select: the calling test goes on with its failure recorded.
        int const index = IndexOf(number, location);
        ASSERT_GE(index, 0);
        CRIPJob* job = jobs->GetJob(index);
        // Nothing here deselects the jobs chosen earlier, so several calls in a row build up a
        // mixed selection.
        job->Select();
        if (page >= 0)
            job->GetPage(page)->GetSep(0)->Select();
        // The current job is kept apart from the selection, as an index into the list. Each call
        // moves it, even when the job was selected already.
        fixture.connection.SetCurrentJob(index);
    }

    // The fixture's own look-ups, on the list the core now owns.
    int IndexOf(int number, int location = kScanPathInput) const
    {
        // Number and location must both match, so job 3 in the approved folder is not found when
        // the input folder is asked for.
        for (int j = 0; j < jobs->GetJobCount(); ++j)
            if (jobs->GetJob(j)->JobNumber() == number && jobs->GetJob(j)->Location() == location)
                return j;
        return -1;
    }
    // A set has no order, so two results are equal even if the list was sorted differently in
    // between. The sorting test therefore reads the job numbers itself.
    std::set<std::string> Listed() const { return CDecisionInput::Describe(*core.CurrentJobManager()); }

    CDecisionInput fixture; // outlives the core, whose job list points into it
    CRecordingCore core;
    // Borrowed: the core owns the list from the constructor on.
    CJobManager* jobs = nullptr;
};

struct SOperation {
    // Also the key that the test tables use to find the entry through Operation.
    char const* name;
    std::function<void(CQuarryview&)> run;
};

// The operations are called straight on the core, with no menu or button state in between, so
// whatever refuses them must be inside the operation.
std::vector<SOperation> const kOperations = {
    {"delete", [](CQuarryview& c) { c.DeleteJob(); }},
    {"delete pages", [](CQuarryview& c) { c.DeletePagesAndSeparations(); }},
    {"modify", [](CQuarryview& c) { c.ModifySeparations(); }},
    {"page operation",
     [](CQuarryview& c) {
         qvtest::CFakeOperation operation;
         c.OperateOnPages(&operation);
     }},
    {"output", [](CQuarryview& c) { c.OutputJob(0, nullptr); }},
    {"approve", [](CQuarryview& c) { c.ApproveJob(); }},
    {"reject", [](CQuarryview& c) { c.RejectJob(); }},
};

// The names are compared as text, because comparing two char pointers would compare addresses. An
// unknown name throws, so a mistyped table row fails its test instead of running nothing.
SOperation const& Operation(char const* name)
{
    for (SOperation const& op : kOperations)
        if (std::string(op.name) == name)
            return op;
    throw std::runtime_error(name);
}

} // namespace

TEST(JobOperations, TheSitesSettingsDecideWhichOperationsAskThePassword)
{
    // Confirm-delete guards every operation that deletes or rewrites
    // separations; confirm-output only output; neither guards approve and reject.
    struct SRow {
        char const* operation;
        bool confirmDelete, confirmOutput;
        bool asked;
    };
    // The guarded operations come in pairs, with first one setting on alone and then the other. An
    // operation that looked at the wrong setting would fail both of its rows.
    std::vector<SRow> const rows = {
        {"delete", true, false, true},          {"delete", false, true, false},
        {"delete pages", true, false, true},    {"delete pages", false, true, false},
        {"modify", true, false, true},          {"modify", false, true, false},
        {"page operation", true, false, true},  {"page operation", false, true, false},
        {"output", false, true, true},          {"output", true, false, false},
        {"approve", true, true, false},         {"reject", true, true, false},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(std::string(row.operation) + (row.confirmDelete ? " confirm-delete" : "") +
                     (row.confirmOutput ? " confirm-output" : ""));
        SSetup s(true, true, row.confirmDelete, row.confirmOutput);
        // Page 0 is given so that a separation is selected as well: the same selection then serves
        // the job operations and those that work on pages and separations.
        s.Select(12, kScanPathInput, 0);
        auto const before = s.fixture.Snapshot();
        // A cancelled password stops silently before anything changes.
        s.core.Script("UIAskPassword", {false});
        Operation(row.operation).run(s.core);
        // In rows that expect no question the scripted cancel stays unused. If the operation did
        // ask, the count would be 1 and the row would fail.
        EXPECT_EQ(s.core.CallsOf("UIAskPassword").size(), row.asked ? 1u : 0u);
        if (row.asked) {
            // The password comes first of all: a cancel must leave no progress display, no dialog
            // and no changed file behind.
            EXPECT_TRUE(s.core.CallsOf("UIBeginProgress").empty());
            EXPECT_EQ(s.core.Dialogs().Texts(), std::vector<std::string>{});
            EXPECT_TRUE(s.fixture.Snapshot() == before);
        } else {
            // It ran in the frame: busy display on and off, flags down again.
            EXPECT_EQ(s.core.CallsOf("UIBeginProgress").size(), 1u);
            // One end for one begin. These rows check only that the operation ran through the
            // frame, not what it did to the files, since no dialog answer is set here.
            EXPECT_EQ(s.core.CallsOf("UIEndProgress").size(), 1u);
        }
    }
}

TEST(JobOperations, AWrongPasswordWarnsAndChangesNothingTheRightOneRuns)
{
    struct SRow {
        char const* typed;
        bool runs;
    };
    // The first two rows show that letter case counts and that the typed text is not trimmed:
    // "Right-Pw " with its trailing space is refused. Only the exact text runs the deletion.
    for (SRow const& row : std::vector<SRow>{{"right-pw", false}, {"Right-Pw ", false}, {"", false}, {kPassword, true}}) {
        SCOPED_TRACE(row.typed);
        SSetup s(true, true, true, false);
        // With yes as the standing answer, the confirmation could not stop a deletion. Unchanged
        // files in the refused rows are therefore due to the password alone.
        s.core.Dialogs().SetDefaultAnswer(true); // "Are you sure ...": yes
        s.Select(12);
        auto const before = s.fixture.Snapshot();
        s.core.Script("UIAskPassword", {true, row.typed});
        s.core.DeleteJob();
        if (row.runs) {
            // The question appears only here, while the refused rows show the warning alone, so
            // the password is checked before the user is asked to confirm.
            EXPECT_EQ(s.core.Dialogs().Texts(), std::vector<std::string>{"Are you sure you want to Delete this Job?"});
            EXPECT_TRUE(s.fixture.Snapshot() != before);
            // A differing snapshot would also result from a merely altered file. The missing key
            // shows that this one has left the input folder.
            EXPECT_EQ(s.fixture.Snapshot().count("Input/Brochure 1 C.qvt"), 0u) << "job 12 was deleted";
        } else {
            EXPECT_EQ(s.core.Dialogs().Texts(), std::vector<std::string>{"Wrong password entered"});
            EXPECT_TRUE(s.fixture.Snapshot() == before);
            EXPECT_TRUE(s.core.CallsOf("UIBeginProgress").empty());
        }
    }
}

TEST(JobOperations, EachOperationChecksTheRightAndTheButtonRuleItself)
{
    // Called directly, as a stale button, the multi-selection dialog or the
    // remote control would: the files stay byte for byte, nothing is asked.
    struct SRow {
        char const* what;
        char const* operation;
        bool canDelete, canOutput;
        int job, location;
        int page; // -1: the job only
    };
    // The first five rows take one right away from the user. The last three leave both rights and
    // are refused for the folder the job is in.
    std::vector<SRow> const rows = {
        {"delete without the delete right", "delete", false, true, 12, kScanPathInput, -1},
        {"delete pages without the delete right", "delete pages", false, true, 12, kScanPathInput, 0},
        {"modify without the delete right", "modify", false, true, 12, kScanPathInput, 0},
        {"page operation without the delete right", "page operation", false, true, 12, kScanPathInput, 0},
        {"output without the output right", "output", true, false, 12, kScanPathInput, -1},
        {"approve an approved job", "approve", true, true, 3, kScanPathApproved, -1},
        {"reject a rejected job", "reject", true, true, 9, kScanPathRejected, -1},
        {"output a rejected job", "output", true, true, 9, kScanPathRejected, -1},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(row.what);
        // Both confirmations are on, so an operation that asked for the password before checking
        // the right would show up in the UIAskPassword list.
        SSetup s(row.canDelete, row.canOutput, true, true);
        s.Select(row.job, row.location, row.page);
        auto const before = s.fixture.Snapshot();
        auto const listed = s.Listed();
        Operation(row.operation).run(s.core);
        EXPECT_TRUE(s.fixture.Snapshot() == before);
        EXPECT_TRUE(s.Listed() == listed);
        EXPECT_TRUE(s.core.CallsOf("UIAskPassword").empty());
        EXPECT_TRUE(s.core.CallsOf("UIBeginProgress").empty());
        // A missing right and a broken location rule give the same single message, so the text
        // does not tell which of the two refused.
        EXPECT_EQ(s.core.Dialogs().Texts(),
                  std::vector<std::string>{"You are not allowed to do this with the selected jobs."});
    }
}

// The rights are worked out over the whole selection, so one job in the wrong folder is enough to
// take an operation away from all of them.
TEST(JobOperations, TheRuleFollowsTheMixOfLocations)
{
    SSetup s;
    s.Select(12);
    s.Select(3, kScanPathApproved);
    s.Select(12); // current again
    // Jobs 12 (input) and 3 (approved) are selected. Approve is off because of job 3, while reject
    // stays on because neither job is rejected yet.
    CQuarryview::SJobRights r = s.core.JobOperationRights();
    EXPECT_TRUE(r.remove);
    EXPECT_TRUE(r.output);
    EXPECT_FALSE(r.approve) << "one selected job is approved already";
    EXPECT_TRUE(r.reject);

    // Job 9 joins the two others instead of replacing them. Being rejected already, it switches
    // off both output and reject.
    s.Select(9, kScanPathRejected);
    r = s.core.JobOperationRights();
    EXPECT_FALSE(r.output);
    EXPECT_FALSE(r.reject);

    // A folder input whose output is off.
    SSetup off;
    // The user still has the output right from the defaults, so the refusal comes from the input's
    // own setting. Deleting does not depend on it.
    off.fixture.connection.SetOutput(false);
    off.Select(12);
    EXPECT_FALSE(off.core.JobOperationRights().output);
    EXPECT_TRUE(off.core.JobOperationRights().remove);
}

TEST(JobOperations, OutputSortsTheListAgainByTheStatusKey)
{
    SSetup s;
    s.core.StatusManager()->SortJobsBy = kSortByJobNumber;
    // The list is put in an order that differs from the key in the status, so only a new sort
    // inside OutputJob can bring it into number order.
    s.jobs->SortJobs(kSortByJobName);
    auto numbers = [&] {
        std::vector<int> out;
        for (int j = 0; j < s.core.CurrentJobManager()->GetJobCount(); ++j)
            out.push_back(s.core.CurrentJobManager()->GetJob(j)->JobNumber());
        return out;
    };
    // Reading backwards turns a descending list into an ascending one: 12, 7, 3 is read as 3, 7,
    // 12 and passes, while 7, 12, 3 is read as 3, 12, 7 and fails.
    auto const sorted = [](std::vector<int> v) { return std::is_sorted(v.rbegin(), v.rend()); }; // newest first
    ASSERT_FALSE(sorted(numbers())) << "by name first";
    s.Select(7);
    s.core.OutputJob(0, nullptr);
    EXPECT_TRUE(sorted(numbers())) << ::testing::PrintToString(numbers());
}

TEST(JobOperations, TheServerGetsTheJobManagerBackOnlyAfterAnUnnumberedSelectionStoppedIt)
{
    struct SRow {
        bool numbered;
        bool idleDownSampling;
        bool handedBack;
    };
    // The manager comes back only when both conditions hold: the selected job had no number and
    // idle down-sampling is on. Rows one and three each lack one of them.
    for (SRow const& row : std::vector<SRow>{{true, true, false}, {false, true, true}, {false, false, false}}) {
        SCOPED_TRACE(std::to_string(row.numbered) + std::to_string(row.idleDownSampling));
        SSetup s;
        s.core.Dialogs().SetDefaultAnswer(true);
        s.core.OptionsManager()->SetDownSampleOnIdle(row.idleDownSampling);
        // Starting from null means that a manager found there afterwards was put there by the
        // operation.
        s.core.DownSampleServer()->SetJobManager(nullptr);
        // Number 0 marks the job as unnumbered. Select below then has to look for 0, because
        // number 5 is gone from the list.
        if (!row.numbered)
            s.jobs->GetJob(s.IndexOf(5))->SetJobNumber(0);
        s.Select(row.numbered ? 5 : 0);
        s.core.DeleteJob();
        EXPECT_EQ(s.core.DownSampleServer()->JobManager(), row.handedBack ? s.core.CurrentJobManager() : nullptr);
        // The deletion must succeed in all three rows. Otherwise a null manager could simply mean
        // that the operation never ran.
        EXPECT_EQ(s.fixture.Snapshot().count("Input/Other.qvt"), 0u) << "the job was deleted";
    }
}

TEST(JobOperations, ApprovalAddsTheSignedLineAndApprovedOnlyWhenTheListChanged)
{
    for (bool blocked : {false, true}) {
        SCOPED_TRACE(blocked ? "approved folder cannot be made" : "approved");
        qvtest::CInputsFixture f;
        f.AddTestInput("Proofs", 2);
        f.core.BuildVisibleInputs();
        f.core.SelectInput(0);
        f.RunScan();
        ASSERT_NE(f.core.CurrentJobManager(), nullptr);
        ASSERT_EQ(f.core.CurrentJobManager()->GetJobCount(), 2);
        std::string const folder = f.folders[0];
        if (blocked)
            std::ofstream(folder + "/BKWApproved") << "a file where the folder would go";

        f.core.OptionsManager()->SetDisableJobNotes(false);
        CUser user;
        user.SetID(5);
        user.SetUserName("Anna Berg");
        f.core.SetCurrentUser(&user, 0);
        CJobManager* jobs = f.core.CurrentJobManager();
        // Clears whatever the scan left selected, so that job 1 alone is approved.
        for (int j = 0; j < jobs->GetJobCount(); ++j)
            jobs->GetJob(j)->Deselect();
        int index = -1;
        for (int j = 0; j < jobs->GetJobCount(); ++j)
            if (jobs->GetJob(j)->JobNumber() == 1)
                index = j;
        ASSERT_GE(index, 0);
        jobs->GetJob(index)->Select();
        f.core.Current()->SetCurrentJob(index);

        f.core.Dialogs().SetDefaultAnswer(true); // "Are you sure ...": yes
        f.core.ApproveJob();
        // The notes file is named after the job number, padded with zeros to eight digits: job 1
        // gives 00000001.txt.
        std::string const notes = folder + "/BKWApproved/00000001.txt";
        if (blocked) {
            EXPECT_FALSE(std::filesystem::exists(notes));
            // The confirmation question is already one recorded text, so at least one more is
            // needed to show that the failure was reported.
            EXPECT_GE(f.core.Dialogs().Texts().size(), 2u) << "the job manager said why";
            continue;
        }
        ASSERT_TRUE(std::filesystem::exists(notes));
        std::ifstream in(notes, std::ios::binary);
        std::string const text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // "[AB: <date and time>]\rApproved\r"
        ASSERT_EQ(text.rfind("[AB: ", 0), 0u) << text;
        // The date and time vary, so only the frame around them is checked: the opening bracket
        // with the user's initials, and the "]\r" that ends the signed line.
        size_t const end = text.find("]\r");
        ASSERT_NE(end, std::string::npos) << text;
        // Skips the two characters "]\r" and compares all the rest, so anything written after the
        // approval line would fail too.
        EXPECT_EQ(text.substr(end + 2), "Approved\r");
    }
}
