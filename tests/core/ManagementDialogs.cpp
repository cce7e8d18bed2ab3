// The management dialogs: the protocol of modes 0 to 3 with the busy flag,
// what closing without confirming leaves, the options apply (refresh,
// rebuild or neither, and the down-sample server's settings), Delete
// Down-sampled Data, and the administrator's right checked inside.
#include "core/Quarryview.h"

#include "database/Options.h"
#include "database/Sites.h"
#include "foundation/DateTime.h"
#include "inputs/JobManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleServer.h"

#include "support/InputsCore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using qvtest::CInputsFixture;

namespace {

// The fixture's core with an administrator logged in and a site "Applied"
// current in the site manager, while the core's own copy says "Before".
struct SDialogs : CInputsFixture {
    // The core's own copy must differ by name from the site manager's current site, or Applied()
    // could not tell a confirmed dialog from one that changed nothing. The insert comes before the
    // selection because index 0 must exist to be made current.
    SDialogs()
    {
        core.SetUserAdmin(true);
        CSite applied;
        applied.SetSiteName("Applied");
        EXPECT_TRUE(core.SiteManager()->InsertSite(0, &applied));
        core.SiteManager()->SetCurrentSiteIndex(0);
        CSite before;
        before.SetSiteName("Before");
        core.SetCurrentSiteForTest(before);
        CQuarryview::SetGlobalBusy(false);
    }
    // The busy flag is static, so it outlives the core. Clearing it here as well as in the
    // constructor keeps a test that stops at a failed ASSERT from leaving the next one busy.
    ~SDialogs() { CQuarryview::SetGlobalBusy(false); }

    bool Applied() const { return std::string(core.CurrentSite().GetSiteName()) == "Applied"; }
};

} // namespace

// Each row plays a sequence of calls against a fresh core. Mode 1 opens and leaves the flag set,
// mode 2 tries to confirm and keeps it set when refused, mode 3 closes without applying, and mode
// 0 does everything in one call.
TEST(ManagementDialogs, TheModesSetAndClearTheBusyFlagAndApplyOnlyWhenConfirmed)
{
    struct SStep {
        unsigned mode;
        bool answer;  // what the dialog hook answers
        bool busy;    // afterwards
        bool applied; // afterwards
    };
    struct SRow {
        char const* what;
        std::vector<SStep> steps;
    };
    std::vector<SRow> const rows = {
        {"modal, OK", {{0, true, false, true}}},
        {"modal, cancelled: the site manager applies anyway", {{0, false, false, true}}},
        {"opened, then closed unconfirmed", {{1, true, true, false}, {3, true, false, false}}},
        {"opened, OK refused, then OK", {{1, true, true, false}, {2, false, true, false}, {2, true, false, true}}},
        {"an unknown mode", {{4, true, false, false}}},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(row.what);
        SDialogs d;
        for (SStep const& step : row.steps) {
            // The answer has to be scripted before the call, since the hook runs inside
            // OpenSiteManager. For mode 4 it goes unused, as the hook is not expected to run.
            d.core.Script("UIRunSiteManagerDialog", {step.answer});
            d.core.OpenSiteManager(step.mode);
            EXPECT_EQ(CQuarryview::GlobalBusy(), step.busy) << "mode " << step.mode;
            EXPECT_EQ(d.Applied(), step.applied) << "mode " << step.mode;
        }
        // The hook saw every known mode once.
        std::vector<std::string> modes;
        for (auto const& call : d.core.CallsOf("UIRunSiteManagerDialog"))
            modes.push_back(call.args[0]);
        std::vector<std::string> expected;
        // Mode 4 is left out of the expected list, so the comparison also proves that an unknown
        // mode never reaches the hook.
        for (SStep const& step : row.steps)
            if (step.mode <= 3)
                expected.push_back(std::to_string(step.mode));
        EXPECT_EQ(modes, expected);
        // Auto-refresh paused once per opening.
        size_t openings = 0;
        // The comparison adds 0 or 1. The steps 1, 2, 2 therefore count as one opening although
        // the hook runs three times, and the lone mode 4 counts as none.
        for (SStep const& step : row.steps)
            openings += step.mode <= 1;
        EXPECT_EQ(d.core.CallsOf("UIOptionCleared").size(), openings);
    }
}

TEST(ManagementDialogs, TheFilterManagerClosedUnconfirmedLeavesNoInputCurrent)
{
    SDialogs d;
    d.AddTestInput("Proofs", 2);
    d.core.BuildVisibleInputs();
    d.core.SelectInput(0);
    d.RunScan();
    // An input must really be current first, otherwise the -2 expected below would not show that
    // opening the dialog closed it.
    ASSERT_EQ(d.core.CurrentInput(), 0);

    d.core.OpenFilterManager(1);
    EXPECT_EQ(d.core.CurrentInput(), -2) << "the input closes while the dialog is open";
    d.core.OpenFilterManager(3);
    EXPECT_EQ(d.core.CurrentInput(), -2);
    EXPECT_FALSE(CQuarryview::GlobalBusy());

    d.core.Script("UIRunFilterManagerDialog", {true});
    d.core.OpenFilterManager(0);
    // The reselected input is looked at only after a scan has run, as with the first selection
    // above.
    d.RunScan();
    EXPECT_EQ(d.core.CurrentInput(), 0) << "a confirmed dialog reselects";
}

TEST(ManagementDialogs, AUserWithoutTheAdministratorRightOpensNone)
{
    SDialogs d;
    d.core.SetUserAdmin(false);
    // The hook's name is used both to script the answer and to look up the calls, so it must match
    // the function paired with it.
    std::vector<std::pair<char const*, std::function<void(unsigned)>>> const dialogs = {
        {"UIRunSiteManagerDialog", [&](unsigned m) { d.core.OpenSiteManager(m); }},
        {"UIRunUserManagerDialog", [&](unsigned m) { d.core.OpenUserManager(m); }},
        {"UIRunFilterManagerDialog", [&](unsigned m) { d.core.OpenFilterManager(m); }},
        {"UIRunConnectionManagerDialog", [&](unsigned m) { d.core.OpenInputManager(m); }},
        {"UIRunPageSetupManagerDialog", [&](unsigned m) { d.core.OpenPageSetupManager(m); }},
        {"UIRunConfigureDialog", [&](unsigned m) { d.core.OpenOptions(m); }},
    };
    for (auto const& [hook, open] : dialogs) {
        SCOPED_TRACE(hook);
        // The core is shared by all six dialogs. Without this the messages of earlier rows would
        // add up and the count of three, one for each mode tried, would fail from the second row
        // on.
        d.core.Dialogs().Clear();
        for (unsigned mode : {0u, 1u, 2u}) {
            // A confirming answer is ready, so only the check of the right can keep the dialog
            // from running and applying.
            d.core.Script(hook, {true});
            open(mode);
        }
        EXPECT_TRUE(d.core.CallsOf(hook).empty());
        EXPECT_FALSE(CQuarryview::GlobalBusy());
        EXPECT_FALSE(d.Applied());
        EXPECT_EQ(d.core.Dialogs().Texts(), std::vector<std::string>(3, "Only an administrator may do this."));
    }
}

namespace {

// A core whose options dialog edits the copy it is given.
struct COptionsCore : qvtest::CInputsCore {
    // Runs before the scripted answer is returned, so the edits are in the copy even when the
    // dialog is then refused. It may be left empty, which the hook tests for because calling an
    // empty std::function throws.
    std::function<void(COptionsManager*)> edit;
    bool UIRunConfigureDialog(COptionsManager* options, int mode) override
    {
        if (edit)
            edit(options);
        return CInputsCore::UIRunConfigureDialog(options, mode);
    }
};

} // namespace

TEST(ManagementDialogs, TheOptionsApplyRefreshesRebuildsOrOnlyReachesTheServer)
{
    struct SRow {
        char const* what;
        std::function<void(COptionsManager*)> edit;
        bool refresh, rebuild;
    };
    // The edits flip or raise the present value instead of setting a fixed one, so each is a real
    // change whatever the default. The last row changes two down-sampling settings and expects
    // neither refresh nor rebuild.
    std::vector<SRow> const rows = {
        {"hide output jobs", [](COptionsManager* o) { o->SetHideOutputJobs(!o->HideOutputJobs()); }, true, false},
        {"hide backup jobs", [](COptionsManager* o) { o->SetHideBackupJobs(!o->HideBackupJobs()); }, true, false},
        {"alert new jobs", [](COptionsManager* o) { o->SetAlertNewJobs(!o->AlertNewJobs()); }, false, true},
        {"alert interval", [](COptionsManager* o) { o->SetAlertInterval(o->AlertInterval() + 5); }, false, true},
        {"down-sampling mode only",
         [](COptionsManager* o) {
             o->SetDownSampleMode(DS_Mode3);
             o->SetExtendedViews(true);
         },
         false, false},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(row.what);
        qvtest::CScratchFolder scratch;
        COptionsCore core;
        core.SetUserAdmin(true);
        core.OptionsManager()->SetDownSampleOnIdle(true);
        core.OptionsManager()->SetDownSampleIdleAsView(true);
        core.OptionsManager()->SetDownSampleMode(DS_Mode2);
        core.OptionsManager()->SetExtendedViews(false);
        core.SetJobManagerForTest(new CTestJobManager());
        // Mode 1 is a value the check below never expects (2 to 4, or 7), so a server that was not
        // updated cannot pass by chance.
        core.DownSampleServer()->SetMode(1);
        core.edit = row.edit;
        core.Script("UIRunConfigureDialog", {true});
        core.OpenOptions(0);

        // A refresh empties the page list at once; a rebuild shows the list again.
        bool refreshed = false;
        // Only a call whose single argument is "true" counts as the refresh; calls with other
        // arguments are passed over.
        for (auto const& call : core.CallsOf("UIRefreshPageList"))
            refreshed |= call.args == std::vector<std::string>{"true"};
        EXPECT_EQ(refreshed, row.refresh);
        EXPECT_EQ(!core.CallsOf("UIUpdateJobList").empty(), row.rebuild);
        bool const neither = !row.refresh && !row.rebuild;
        // The server is expected to hold the core's current job manager exactly when the list was
        // neither refreshed nor rebuilt; in the other rows the two must differ.
        EXPECT_EQ(core.DownSampleServer()->JobManager() == core.CurrentJobManager(), neither);
        // The server takes the mode in every case.
        int const mode = core.OptionsManager()->DownSampleMode();
        // Option values 2 to 4 are handed on unchanged and anything else becomes 7: an option of 3
        // expects 3, one of 5 expects 7.
        EXPECT_EQ(core.DownSampleServer()->Mode(), mode >= 2 && mode <= 4 ? mode : 7);
        EXPECT_EQ(core.DownSampleServer()->ExtraLadders(), core.OptionsManager()->ExtendedViews());
        EXPECT_FALSE(CQuarryview::GlobalBusy());
    }
}

TEST(ManagementDialogs, TheOldJobsAlertSwitchedOnChecksAtTheNextIdle)
{
    COptionsCore core;
    core.SetUserAdmin(true);
    core.OptionsManager()->SetAlertOldJobs(false);
    // A fixed clock lets the next check be compared exactly: due at the present time, not an
    // interval later. The value is beyond a signed 32-bit integer, so a narrowing on the way would
    // show.
    SetUTCNowForTesting(4'000'000'000ull);
    core.edit = [](COptionsManager* o) { o->SetAlertOldJobs(true); };
    core.Script("UIRunConfigureDialog", {true});
    core.OpenOptions(0);
    EXPECT_EQ(core.NextOldJobsCheck(), 4'000'000'000ull);
    EXPECT_TRUE(core.OptionsManager()->AlertOldJobs());

    // Refused: nothing of the copy is taken.
    core.edit = [](COptionsManager* o) { o->SetAlertOldJobs(false); };
    // The edit still switches the alert off in the copy, so the option staying on shows that a
    // refused copy is dropped.
    core.Script("UIRunConfigureDialog", {false});
    core.OpenOptions(0);
    EXPECT_TRUE(core.OptionsManager()->AlertOldJobs());
    // The checks above are EXPECTs, which do not leave the test, so this reset is reached even
    // when one fails.
    SetUTCNowForTesting(0);
}

TEST(ManagementDialogs, AWorkspaceInsideAnInputsFolderIsLetGoAfterTheInputManager)
{
    SDialogs d;
    std::string const workspace = d.scratch.Posix("Work");
    std::filesystem::create_directories(workspace);
    ASSERT_TRUE(d.core.DiskCache()->SetWorkSpace(qvtest::HFSOf(workspace, true).c_str(), 1024));
    // Without a workspace in place beforehand, the empty one expected at the end would prove
    // nothing.
    ASSERT_FALSE(d.core.DiskCache()->WorkSpace().empty());

    // The input manager's dialog added an input whose folder holds the workspace.
    CTestConnection input;
    input.SetID(CInputsFixture::NewID());
    input.SetName("Everything");
    // The image path is the scratch folder itself, so "Work" lies one level below it, which makes
    // the workspace part of the input.
    input.SetImagePath(qvtest::HFSOf(d.scratch.Posix(), true).c_str());
    ASSERT_TRUE(d.core.AllInputs()->InsertConnection(0, &input, kTestConnectionType));
    d.core.Script("UIRunConnectionManagerDialog", {true});
    d.core.OpenInputManager(0);
    EXPECT_TRUE(d.core.DiskCache()->WorkSpace().empty());
    // An ASSERT, because the next line indexes the first message.
    ASSERT_EQ(d.core.Dialogs().Texts().size(), 1u);
    EXPECT_NE(d.core.Dialogs().Texts()[0].find("Invalid WorkSpace Folder"), std::string::npos);
}

TEST(ManagementDialogs, DeleteDownSampledDataAsksAndRestartsIdleDownSampling)
{
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        SDialogs d;
        d.core.OptionsManager()->Init(d.core.DataBase(), d.core.DiskCache());
        std::string const workspace = d.scratch.Posix("Work");
        std::filesystem::create_directories(workspace + "/QVTIFF");
        // The temporary stream is closed at the end of this statement, so the file is complete on
        // disk before the deletion is tried.
        std::ofstream(workspace + "/QVTIFF/Level.PGB") << "reduced";
        ASSERT_TRUE(d.core.DiskCache()->SetWorkSpace(qvtest::HFSOf(workspace, true).c_str(), 1024));
        d.core.OptionsManager()->SetDownSampleOnIdle(true);
        d.core.SetJobManagerForTest(new CTestJobManager());
        // Queued ahead of the call, which asks its question before it returns.
        d.core.Dialogs().QueueAnswer(confirm);
        d.core.DeleteDownSampledData();
        EXPECT_EQ(d.core.Dialogs().Texts(),
                  std::vector<std::string>{"All down sampled data will be deleted, do you wish to continue?"});
        EXPECT_EQ(std::filesystem::exists(workspace + "/QVTIFF/Level.PGB"), !confirm);
        // Expected for both answers: the server ends up with the current job manager even when the
        // deletion was declined.
        EXPECT_EQ(d.core.DownSampleServer()->JobManager(), d.core.CurrentJobManager());
    }
}
