// The page on view across the management dialogs that do not change it, and
// what those dialogs leave in the event log.
#include "core/EventLogging.h"
#include "core/Quarryview.h"

#include "database/EventLog.h"
#include "database/Options.h"
#include "database/Sites.h"
#include "database/Users.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/tiff/TIFFConnection.h"
#include "viewmodel/RoamManager.h"

#include "support/FolderTree.h"
#include "support/InputsCore.h"
#include "support/TiffFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CInputsFixture;

namespace {

// Every event's type and details, in the log's order.
std::vector<std::pair<int, std::string>> Events(CEventLogManager const* log)
{
    // The details are copied into strings, so a list taken earlier does not change when the log
    // does.
    std::vector<std::pair<int, std::string>> out;
    for (int i = 0; i < log->NumberEventLogs(); ++i)
        out.emplace_back(log->GetEventLog(i)->GetEventType(), log->GetEventLog(i)->GetDetails());
    return out;
}

// A TIFF input with one job, scanned, current and on view, the operator an
// administrator.
class CoreWindowsKept : public testing::Test {
protected:
    void SetUp() override
    {
        CUser admin;
        admin.SetUserName("Chief");
        admin.SetSiteName("Local Installation");
        admin.SetAdmin(true);
        admin.SetCanDelete(true);
        // The operator is the manager's current user, as after a logon.
        admin.SetID(f.core.UserManager()->NewUserID());
        // The user is inserted at index 0 and made current with the same index, so the core's
        // operator and the manager's entry are one person. The log tests below expect this name as
        // the operator.
        ASSERT_TRUE(f.core.UserManager()->InsertUser(0, &admin));
        f.core.SetCurrentUser(&admin, 0);
        // The current site has the name of the user's site; events about users are later expected
        // under it.
        CSite site;
        site.SetSiteName("Local Installation");
        f.core.SetCurrentSiteForTest(site);

        fs::path const root = f.scratch.Posix("Tiffs");
        fs::create_directories(root);
        qvtest::STiffPage page;
        page.width = 64;
        page.height = 16;
        page.data = qvtest::PatternRows(page, 3);
        ASSERT_TRUE(qvtest::WriteTiff((root / "Proof.tif").string(), page));
        CFolderTree(root.string()).Age("Proof.tif", 3600);
        CTIFFConnection tiff;
        tiff.SetID(CInputsFixture::NewID());
        tiff.SetName("Tiffs");
        tiff.SetImagePath(qvtest::HFSOf(root.string(), true).c_str());
        ASSERT_TRUE(f.core.AllInputs()->InsertConnection(0, &tiff, kConnectionTIFF));
        f.core.BuildVisibleInputs();
        f.core.SelectInput(0);
        f.RunScan();
        CJobManager* jobs = f.core.CurrentJobManager();
        ASSERT_EQ(jobs->GetJobCount(), 1);
        CRIPJob* job = jobs->GetJob(0);
        // Pages and separations are both selected before the view opens, because the view shows
        // what is selected.
        for (int p = 0; p < job->GetPageCount(); ++p) {
            job->GetPage(p)->Select();
            for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s)
                job->GetPage(p)->GetSep(s)->Select();
        }
        f.core.SetViewSize(400, 300);
        f.core.ViewPage();
        // Each test therefore starts with an open view, and the log already holds the event this
        // view left.
        ASSERT_TRUE(f.core.PageOnView());
    }

    CInputsFixture f;
};

} // namespace

TEST_F(CoreWindowsKept, ThePageStaysOnViewAcrossDialogsThatDoNotChangeIt)
{
    // Each row names a dialog's hook, the answer it gives, and the calls that open and finish the
    // dialog. The text only serves to identify the row in a failure.
    struct SCase {
        char const* what;
        char const* hook;
        bool answer;
        std::function<void()> open, close;
    };
    CQuarryview& core = f.core;
    // The argument 1 opens a manager, 2 confirms it and 3 closes it without confirming. Options
    // and the filter are done in a single call, so their second step is empty.
    SCase const cases[] = {
        {"users, confirmed", "UIRunUserManagerDialog", true, [&] { core.OpenUserManager(1); },
         [&] { core.OpenUserManager(2); }},
        {"users, closed", "UIRunUserManagerDialog", true, [&] { core.OpenUserManager(1); },
         [&] { core.OpenUserManager(3); }},
        {"sites, confirmed", "UIRunSiteManagerDialog", true, [&] { core.OpenSiteManager(1); },
         [&] { core.OpenSiteManager(2); }},
        {"page setups, confirmed", "UIRunPageSetupManagerDialog", true, [&] { core.OpenPageSetupManager(1); },
         [&] { core.OpenPageSetupManager(2); }},
        {"event log", "UIRunLogViewDialog", true, [&] { core.ShowEventLog(1); }, [&] { core.ShowEventLog(2); }},
        {"options, OK", "UIRunConfigureDialog", true, [&] { core.OpenOptions(0); }, [] {}},
        {"open folder with filter, cancelled", "UIChooseFilter", false, [&] { core.SelectFilter(); }, [] {}},
    };
    int const input = f.core.CurrentInput();
    for (SCase const& c : cases) {
        // The answer is scripted twice because a row can make two calls, and a call without a
        // scripted answer counts as cancelled.
        f.core.Script(c.hook, {c.answer});
        f.core.Script(c.hook, {c.answer});
        c.open();
        c.close();
        EXPECT_TRUE(f.core.PageOnView()) << c.what;
        EXPECT_NE(f.core.RoamManager(), nullptr) << c.what;
        EXPECT_EQ(f.core.CurrentInput(), input) << c.what;
        // A dialog that left the core busy would show here, in the row that caused it, before the
        // next row begins.
        EXPECT_FALSE(CQuarryview::GlobalBusy()) << c.what;
    }
}

TEST_F(CoreWindowsKept, TheInputManagerStillClosesTheView)
{
    f.core.Script("UIRunConnectionManagerDialog", {true});
    f.core.OpenInputManager(1);
    EXPECT_FALSE(f.core.PageOnView());
    // The manager is closed only after the check, so the view is known to go when the dialog opens
    // and not when it ends.
    f.core.OpenInputManager(3);
}

// Another colour method closes the view; View brings the page back at the
// zoom the operator was using, not at the default 100 %. Only that once: a
// view closed otherwise opens at the default again.
TEST_F(CoreWindowsKept, AfterAnOptionsChangeThatClosesTheViewItReopensAtTheZoomInUse)
{
    CQuarryview& core = f.core;
    // The index of actual size is read while the view is open, because the roam manager goes with
    // the view.
    int const actual = core.RoamManager()->ZoomInLevels();
    ASSERT_EQ(core.ZoomLevel(), actual) << "the view opens at 100 %";
    // Makes sure that there is a level beyond actual size; otherwise the index used next would lie
    // outside the list.
    ASSERT_GT(core.RoamManager()->ZoomLevelCount(), actual + 1);
    int const reduced = actual + 1;
    core.SetZoomLevel(reduced);
    ASSERT_EQ(core.ZoomLevel(), reduced);

    // The dialog opens on a copy of the options; the operator picks Proof in it and confirms.
    f.core.Script("UIRunConfigureDialog", {true});
    core.OpenOptions(1);
    auto const opened = f.core.CallsOf("UIRunConfigureDialog");
    ASSERT_EQ(opened.size(), 1u);
    void* copy = nullptr;
    // The hook recorded the address of the copy as %p text. Reading it back with the same format
    // in the same process gives the original pointer, which is how the test edits the options as
    // the dialog would.
    ASSERT_EQ(std::sscanf(opened[0].args[0].c_str(), "%p", &copy), 1);
    ASSERT_NE(copy, nullptr);
    auto* edited = static_cast<COptionsManager*>(copy);
    ASSERT_NE(edited, core.OptionsManager()) << "the dialog edits a copy";
    // The new method must differ from the present one whatever that is: 2 becomes 3, and anything
    // else becomes 2.
    edited->SetColorMethod(static_cast<CM_Type>(core.OptionsManager()->ColorMethod() == 2 ? 3 : 2));
    f.core.Script("UIRunConfigureDialog", {true});
    core.OpenOptions(2);
    ASSERT_FALSE(core.PageOnView()) << "another colour method closes the view";

    // The pages are still selected from before, so the view can open again without a new scan.
    core.ViewPage();
    ASSERT_TRUE(core.PageOnView());
    EXPECT_EQ(core.ZoomLevel(), reduced);

    // Closed by another input (not by the options): the default again.
    core.SetZoomLevel(reduced);
    f.core.Script("UIRunConnectionManagerDialog", {true});
    core.OpenInputManager(1);
    core.OpenInputManager(3);
    ASSERT_FALSE(core.PageOnView());
    // The input is selected and scanned again after the manager was open. The job is then fetched
    // and selected anew, since pointers from the earlier job list cannot be relied on.
    core.SelectInput(0);
    f.RunScan();
    ASSERT_EQ(core.CurrentJobManager()->GetJobCount(), 1);
    CRIPJob* job = core.CurrentJobManager()->GetJob(0);
    for (int p = 0; p < job->GetPageCount(); ++p) {
        job->GetPage(p)->Select();
        for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s)
            job->GetPage(p)->GetSep(s)->Select();
    }
    core.ViewPage();
    ASSERT_TRUE(core.PageOnView());
    // The reduced level was set again just before this view closed, so opening at actual size
    // shows that the zoom is not remembered for every way of closing.
    EXPECT_EQ(core.ZoomLevel(), actual);
}

TEST_F(CoreWindowsKept, UsersAndSitesTheDialogsChangedAreLogged)
{
    CEventLogManager* log = f.core.EventLogManager();
    // Removes the event that viewing the page left during the set-up, so the lists below hold only
    // what the dialogs cause.
    log->RemoveAll();
    CUserManager* users = f.core.UserManager();
    CSiteManager* sites = f.core.SiteManager();
    // Opening takes the state that the later confirmation compares with, so the changes have to be
    // made after this call.
    f.core.OpenUserManager(1);
    // What the dialog does to the lists before its Done.
    CUser added;
    added.SetID(users->NewUserID());
    added.SetUserName("Night Shift");
    added.SetSiteName("Local Installation");
    ASSERT_TRUE(users->InsertUser(users->NumberUsers(), &added));
    CSite site;
    site.SetID(sites->NewSiteID());
    site.SetSiteName("Plate Room");
    ASSERT_TRUE(sites->InsertSite(sites->NumberSites(), &site));
    f.core.Script("UIRunUserManagerDialog", {true});
    // Confirming the user dialog logs the new site too: users and sites are compared together,
    // whichever of the two dialogs is confirmed.
    f.core.OpenUserManager(2);

    std::vector<std::pair<int, std::string>> const expected = {
        {1, "Added user - Night Shift"},
        {512, "Added site - Plate Room"},
    };
    EXPECT_EQ(Events(log), expected);
    ASSERT_EQ(log->NumberEventLogs(), 2);
    EXPECT_STREQ(log->GetEventLog(0)->GetOperatorName(), "Chief");
    EXPECT_STREQ(log->GetEventLog(0)->GetSiteName(), "Local Installation");
    // An event about a site carries that site's own name, while the event about the user carries
    // the operator's site.
    EXPECT_STREQ(log->GetEventLog(1)->GetSiteName(), "Plate Room");

    // Closed without Done: nothing more is logged; an edit and a deletion
    // confirmed later are.
    f.core.OpenSiteManager(1);
    f.core.OpenSiteManager(3);
    EXPECT_EQ(log->NumberEventLogs(), 2);
    f.core.OpenUserManager(1);
    // The name stays the same and only a right changes, so an edit has to be found by more than
    // the name.
    users->GetUser(users->NumberUsers() - 1)->SetCanOutput(true);
    sites->GetSite(sites->NumberSites() - 1)->SetConfirmDelete(true);
    f.core.Script("UIRunUserManagerDialog", {true});
    f.core.OpenUserManager(2);
    // The first two events are still there and come first: new events are added at the end, and
    // the confirmed changes are not logged a second time.
    std::vector<std::pair<int, std::string>> const later = {
        {1, "Added user - Night Shift"},
        {512, "Added site - Plate Room"},
        {4, "Edited user - Night Shift"},
        {1024, "Edited site - Plate Room"},
    };
    EXPECT_EQ(Events(log), later);
}

TEST_F(CoreWindowsKept, ViewingAJobIsLoggedWithItsName)
{
    CEventLogManager* log = f.core.EventLogManager();
    // Guards the index on the next line, which would be -1 for an empty log.
    ASSERT_GE(log->NumberEventLogs(), 1);
    CEventLog const* last = log->GetEventLog(log->NumberEventLogs() - 1);
    EXPECT_EQ(last->GetEventType(), 64);
    EXPECT_EQ(std::string(last->GetDetails()),
              std::string("Viewed - ") + f.core.CurrentJobManager()->GetJob(0)->JobName());
}

// The selected jobs' names in an event's details: the current job first,
// a list too long for the field cut on a character and marked.
TEST(EventLogging, SelectedJobNamesFitTheDetails)
{
    // Without a job manager the result is an empty text, which LogJobs below treats as nothing to
    // log.
    EXPECT_EQ(eventlog::SelectedJobNames(nullptr, 10), "");
    CEventLogManager log;
    eventlog::LogJobs(&log, kEventOutputJob, "Site", "Approved", "");
    EXPECT_EQ(log.NumberEventLogs(), 0) << "nothing named, nothing logged";
    eventlog::LogJobs(&log, kEventOutputJob, "Site", "Approved", "A, B");
    ASSERT_EQ(log.NumberEventLogs(), 1);
    // The action and the names are joined by " - ", the form the other events have.
    EXPECT_STREQ(log.GetEventLog(0)->GetDetails(), "Approved - A, B");
    EXPECT_STREQ(log.GetEventLog(0)->GetSiteName(), "Site");
}

// Records are matched by ID: a rename is an edit, a record gone a deletion.
TEST(EventLogging, RosterChangesAreFoundByID)
{
    eventlog::SRoster before, after;
    // Both lists must be marked as taken before they are compared; an unmarked one does not count
    // as an empty one.
    before.taken = after.taken = true;
    // ID 1 changes from Ann to Anne, which is an edit. The two Bobs have the IDs 2 and 3, so they
    // are one deletion and one addition despite the equal name. With site 7 gone this makes four
    // events.
    before.users = {{1, "Ann", "s\n\n00000"}, {2, "Bob", "s\n\n00000"}};
    after.users = {{1, "Anne", "s\n\n00000"}, {3, "Bob", "s\n\n00000"}};
    before.sites = {{7, "North", "000000"}};
    after.sites = {};
    CEventLogManager log;
    EXPECT_EQ(eventlog::LogRosterChanges(&log, "Here", before, after), 4);
    // Events come by kind and not by ID: users added, deleted, edited, then the sites. The type
    // numbers are single bits, 1, 2 and 4 for users and 512, 1024 and 2048 for sites.
    std::vector<std::pair<int, std::string>> const expected = {
        {1, "Added user - Bob"},
        {2, "Deleted user - Bob"},
        {4, "Edited user - Anne"},
        {2048, "Deleted site - North"},
    };
    EXPECT_EQ(Events(&log), expected);
    // The second roster was never taken. Read as an empty one it would report two users and a site
    // as deleted; instead nothing is logged.
    EXPECT_EQ(eventlog::LogRosterChanges(&log, "Here", before, eventlog::SRoster{}), 0) << "no roster taken";
}
