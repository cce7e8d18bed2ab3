// Selecting jobs, Find Job's walk and the command-state record.
#include "core/CommandStates.h"
#include "core/Quarryview.h"

#include "database/Options.h"
#include "database/Status.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"

#include "support/InputsCore.h"
#include "support/RecordingPageView.h"
#include "support/TestRoamManager.h"
#include "viewmodel/RoamFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using qvtest::CInputsFixture;

namespace {

// Returns the first argument of each recorded call of the hook, in call order, so a test can
// compare a whole walk with one list. It suits only hooks whose first argument is a number,
// because std::stoi throws on other text.
std::vector<int> IntArgs(qvtest::CRecordingCore const& core, char const* hook)
{
    std::vector<int> out;
    for (auto const& call : core.CallsOf(hook))
        out.push_back(std::stoi(call.args[0]));
    return out;
}

// One local test input made current with an in-memory job list of the given
// job names (one page of one separation each; job 0 selected and current).
class CoreJobsTest : public testing::Test {
protected:
    // The input has to be in the list before the visible inputs are built, and it has to be
    // current before UseJobs runs, since that works on the current input.
    void SetUp() override
    {
        f.AddTestInput("Jobs", 0);
        f.core.BuildVisibleInputs();
        f.core.SetInputState(0, false, 0, true, -1);
    }

    // Returns a non-owning pointer. The next call deletes the manager behind it, so a test that
    // loops must fetch the pointer again in each round.
    CJobManager* UseJobs(std::vector<std::string> const& names)
    {
        auto jobs = std::make_unique<CTestJobManager>();
        jobs->SetContext(nullptr, f.core.Current(), nullptr, nullptr, nullptr, kSortByJobNumber);
        for (size_t i = 0; i < names.size(); ++i) {
            // Job numbers start at 1 but list indexes at 0: the third name becomes job number 3 at
            // index 2. The tests always use the index.
            CRIPJob* job = qvtest::AddRoamJob(*jobs, int(i) + 1, {qvtest::RoamPageOf({names[i] + ".qvt"})});
            job->SetJobName(names[i].c_str());
            if (i != 0)
                job->Deselect();
        }
        CJobManager* raw = jobs.get();
        // The old manager is deleted by hand before the core gets the new one, so nothing that
        // reads the core's job list may be put between these two steps.
        delete f.core.CurrentJobManager();
        f.core.SetJobManagerForTest(jobs.release());
        // An empty list has no job 0 to make current, so the index becomes -1.
        f.core.Current()->SetCurrentJob(names.empty() ? -1 : 0);
        return raw;
    }

    CInputsFixture f;
};

} // namespace

// ---- Selecting jobs ---------------------------------------------------------------------------

TEST_F(CoreJobsTest, ExtendingWarnsAboutTheFirstDifferenceInResolutionDimensionsAndType)
{
    // Each row describes the page of job 1. It is compared with job 0's page, which stays at 300 x
    // 300 dpi, 16 x 16 and depth 1.
    struct SRow {
        char const* what;
        double xRes, yRes;
        int width, height, depth;
        char const* warning; // null: the job joins the selection
    };
    // The first row differs twice, 600 against 300 dpi and width 20 against 16, yet expects only
    // the resolution text. That pins the order of the checks and the stop at the first difference.
    SRow const rows[] = {
        {"300 x 600 dpi, other size too", 300, 600, 20, 16, 1, "Can not select two jobs with different Image Resolutions."},
        {"other height", 300, 300, 16, 17, 1, "Can not select two jobs with different Image Dimensions."},
        {"other depth", 300, 300, 16, 16, 8, "Can not select two jobs with different Image Types."},
        {"the same page", 300, 300, 16, 16, 1, nullptr},
    };
    for (SRow const& r : rows) {
        // A fresh list for each row puts selection and current job back to job 0, so the last
        // row's joined selection or an earlier refusal cannot leak into another row.
        CJobManager* jobs = UseJobs({"Front", "Other"});
        CRIPPage* page = jobs->GetJob(1)->GetPage(0);
        page->SetXResolution(r.xRes);
        page->SetYResolution(r.yRes);
        page->SetWidth(r.width);
        page->SetHeight(r.height);
        page->SetRasterDepth(r.depth);
        jobs->GetJob(0)->GetPage(0)->SetRasterDepth(1);
        // Cleared after the set-up, so the dialogs and calls checked below come from SelectJob
        // alone.
        f.core.Dialogs().Clear();
        f.core.ClearCalls();

        f.core.SelectJob(1, true, 0);
        EXPECT_TRUE(jobs->GetJob(0)->Selected()) << r.what;
        if (r.warning != nullptr) {
            EXPECT_EQ(f.core.Dialogs().Texts(), std::vector<std::string>{r.warning}) << r.what;
            EXPECT_EQ(IntArgs(f.core, "UISelectJob"), std::vector<int>{0}) << r.what << ": the popup goes back";
            EXPECT_FALSE(jobs->GetJob(1)->Selected()) << r.what;
            EXPECT_EQ(f.core.Current()->CurrentJob(), 0) << r.what;
        } else {
            EXPECT_TRUE(f.core.Dialogs().Texts().empty());
            EXPECT_TRUE(jobs->GetJob(1)->Selected()) << "extending keeps both selected";
            EXPECT_EQ(f.core.Current()->CurrentJob(), 1);
            // Both selected jobs are marked, in index order, not just the one that joined.
            EXPECT_EQ(IntArgs(f.core, "UIMarkJob"), (std::vector<int>{0, 1}));
        }
    }
}

// Selecting without extending first unmarks the jobs that were selected, in index order, and marks
// the new one last: 0 off, 2 off, 1 on.
TEST_F(CoreJobsTest, AnotherJobAloneReplacesTheSelectionAndTheSameJobAgainDoesNothing)
{
    CJobManager* jobs = UseJobs({"A", "B", "C"});
    // Job 2 is selected without being current, which shows that the whole selection is dropped and
    // not only the current job.
    jobs->GetJob(2)->Select(); // 0 and 2 selected, 0 current
    jobs->GetJob(1)->SetNewJob(true);
    f.core.SelectJob(1, false, 1);
    EXPECT_FALSE(jobs->GetJob(0)->Selected());
    EXPECT_TRUE(jobs->GetJob(1)->Selected());
    EXPECT_FALSE(jobs->GetJob(2)->Selected());
    EXPECT_FALSE(jobs->GetJob(1)->NewJob()) << "selecting clears the new-job mark";
    EXPECT_EQ(f.core.Current()->CurrentJob(), 1);
    auto marks = f.core.CallsOf("UIMarkJob");
    // An assertion that stops the test, because the lines below index three entries.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].args, (std::vector<std::string>{"0", "false"}));
    EXPECT_EQ(marks[1].args, (std::vector<std::string>{"2", "false"}));
    EXPECT_EQ(marks[2].args, (std::vector<std::string>{"1", "true"}));
    EXPECT_EQ(f.core.CallsOf("UIUpdatePageList").size(), 1u) << "update 1 rebuilds the page list";

    f.core.ClearCalls();
    // Job 1 is now current and the only one selected, so even with update 1 no hook is called.
    f.core.SelectJob(1, false, 1);
    EXPECT_TRUE(f.core.Calls().empty());
    f.core.SelectJob(7, false, 1);
    EXPECT_TRUE(f.core.Calls().empty()) << "an index outside the list changes nothing";
}

// ---- Find Job ------------------------------------------------------------------------------------

TEST_F(CoreJobsTest, WithOneInputEveryJobIsTestedOnceFromTheOneAfterTheCurrent)
{
    // The walk starts at index 2, so it tests 3, 4, wraps to 0, 1 and ends with 2. The sixth
    // selection, 2 again, puts back the job that was current before the search.
    UseJobs({"Alpha", "Beta", "Gamma", "Delta", "Omega"});
    f.core.Current()->SetCurrentJob(2);
    f.core.Script("UIAskFindJob", {true, "zzz", "", 0});
    // FindJob only takes the dialog's answer and leaves the search pending; the jobs are walked in
    // FindJobStep.
    f.core.FindJob(false);
    EXPECT_TRUE(f.core.FindJobPending());
    EXPECT_EQ(f.core.ScanningJobManager(), nullptr) << "the option is off: no refresh";
    f.core.ClearCalls();
    f.core.FindJobStep();
    EXPECT_EQ(IntArgs(f.core, "UISelectJob"), (std::vector<int>{3, 4, 0, 1, 2, 2}));
    EXPECT_FALSE(f.core.FindJobPending());
    EXPECT_EQ(f.core.Current()->CurrentJob(), 2);
    EXPECT_EQ(f.core.CallsOf("UIEndProgress").size(), 1u);

    // A hit (case folded) stops the walk there and stays selected.
    f.core.Script("UIAskFindJob", {true, "OME", "", 0});
    // The failed search restored index 2, so this one starts at 3 again. "Delta" misses, "OME"
    // matches "Omega" at 4, and no restoring selection follows.
    f.core.FindJob(false);
    f.core.ClearCalls();
    f.core.FindJobStep();
    EXPECT_EQ(IntArgs(f.core, "UISelectJob"), (std::vector<int>{3, 4}));
    EXPECT_EQ(f.core.Current()->CurrentJob(), 4);
    EXPECT_FALSE(f.core.FindJobPending());
}

// With no jobs the current index is -1. A single step must still end the search, without selecting
// anything.
TEST_F(CoreJobsTest, AnEmptyListTestsNothing)
{
    UseJobs({});
    f.core.Script("UIAskFindJob", {true, "Proof", "", 0});
    f.core.FindJob(false);
    f.core.ClearCalls();
    f.core.FindJobStep();
    EXPECT_TRUE(f.core.CallsOf("UISelectJob").empty());
    EXPECT_FALSE(f.core.FindJobPending());
}

TEST_F(CoreJobsTest, ACancelledDialogStartsNothing)
{
    UseJobs({"A"});
    f.core.FindJob(false); // unscripted: cancelled
    EXPECT_FALSE(f.core.FindJobPending());
    // A step with no search pending must do nothing.
    f.core.FindJobStep();
    EXPECT_TRUE(f.core.CallsOf("UISelectJob").empty());
}

// The list items are 0 for the default slot, then 1 "First", 2 "Second" and 3 "Third". Starting at
// 2, the walk goes 3, 0, 1 and closes on 2.
TEST(CoreFindJob, WithTheOptionOffEveryInputIsVisitedOnceByListItem)
{
    CInputsFixture f;
    f.AddTestInput("First", 2);
    f.AddTestInput("Second", 2);
    f.AddTestInput("Third", 2);
    // A default slot too: it is item 0, and the walk counts it.
    CTestConnection fallback;
    fallback.SetID(CInputsFixture::NewID());
    fallback.SetName("Opened");
    fallback.SetImagePath(qvtest::HFSOf(f.folders[0], true).c_str());
    // Index -1 addresses the default slot. Connection indexes are thus one below list items, which
    // is why item 2 is reported as current input 1 at the end.
    ASSERT_TRUE(f.core.AllInputs()->InsertConnection(-1, &fallback, kTestConnectionType));
    f.core.BuildVisibleInputs();
    f.core.SelectInput(2); // "Second"
    f.RunScan();

    f.core.Script("UIAskFindJob", {true, "nothing like it", "", 0});
    f.core.FindJob(false);
    f.core.ClearCalls();
    // Each step is followed by a scan run before the next one. The limit of 20 keeps a walk that
    // never ends from hanging the test; the check after the loop then fails.
    for (int i = 0; i < 20 && f.core.FindJobPending(); ++i) {
        f.core.FindJobStep();
        f.RunScan();
    }
    EXPECT_FALSE(f.core.FindJobPending());
    EXPECT_EQ(IntArgs(f.core, "UISelectInput"), (std::vector<int>{3, 0, 1, 2}));
    EXPECT_EQ(f.core.CurrentInput(), 1) << "back where it began: item 2";
}

// ---- Command states -------------------------------------------------------------------------------

class CoreCommandStates : public CoreJobsTest {
protected:
    // The record is filled with 0x5A, which is 90, before the build. A flag byte that
    // BuildCommandStates leaves unwritten therefore shows up as neither 0 nor 1.
    SCommandStates Build()
    {
        SCommandStates s;
        std::memset(&s, 0x5A, sizeof s);
        f.core.BuildCommandStates(&s);
        return s;
    }
    // Replaces the core's page view manager, deleting the one before, and keeps the page-on-view
    // flag in step with it. Calling it with false is also the clean-up.
    void ViewPage(bool on)
    {
        delete f.core.RoamManager();
        f.core.SetRoamManagerForTest(on ? new qvtest::CTestRoamManager(f.core.DiskCache()) : nullptr);
        f.core.SetPageOnView(on);
    }
    void TearDown() override { ViewPage(false); }
};

// 128 flag bytes come first, then two four-byte integers at 128 and 132, which makes 136 in all.
// The other tests address flags by byte number, so a shifted field would change their meaning.
TEST_F(CoreCommandStates, TheRecordsLayout)
{
    EXPECT_EQ(sizeof(SCommandStates), 136u);
    EXPECT_EQ(offsetof(SCommandStates, cylinderSeam), 128u);
    EXPECT_EQ(offsetof(SCommandStates, orientation), 132u);
}

TEST_F(CoreCommandStates, OneTableOverActivityPageDepthSeparationsAndRights)
{
    // Each pair in bytes is a flag's index and its expected value. A row names only the flags that
    // matter to it.
    struct SRow {
        char const* what;
        bool active, page;
        int depth, seps;
        bool admin;
        std::vector<std::pair<int, int>> bytes;
    };
    // Rows are best read against each other: from the 1-bit page to two 8-bit separations, bytes
    // 9, 43 and 68 go from 1 to 0, while 10, 11 and 44 go from 0 to 1.
    std::vector<SRow> const rows = {
        {"inactive", false, true, 1, 1, true,
         {{0, 0}, {3, 0}, {4, 0}, {9, 0}, {32, 0}, {37, 0}, {47, 0}, {84, 0}, {86, 0}}},
        {"active, nothing on view", true, false, 1, 1, true,
         {{0, 1}, {3, 1}, {4, 0}, {9, 0}, {13, 0}, {32, 1}, {33, 1}, {34, 1}, {37, 1}, {40, 1}, {42, 1}, {47, 1},
          {49, 1}, {55, 0}, {63, 0}, {84, 1}}},
        {"a 1-bit page", true, true, 1, 1, true,
         {{4, 1}, {9, 1}, {10, 0}, {11, 0}, {13, 1}, {43, 1}, {44, 0}, {63, 1}, {68, 1}, {81, 1}, {126, 1}}},
        {"two 8-bit separations", true, true, 8, 2, true,
         {{9, 0}, {10, 1}, {11, 1}, {43, 0}, {44, 1}, {68, 0}}},
        {"no administrator", true, true, 1, 1, false,
         {{0, 1}, {32, 0}, {33, 0}, {40, 0}, {41, 0}, {42, 0}, {47, 0}, {48, 0}, {49, 0}, {45, 1}, {50, 1}}},
    };
    for (SRow const& r : rows) {
        CJobManager* jobs = UseJobs({"Plate"});
        CRIPPage* page = jobs->GetJob(0)->GetPage(0);
        page->SetRasterDepth(r.depth);
        if (r.seps == 2) {
            CRIPSep second = *page->GetSep(0);
            page->InsertSep(1, second);
        }
        f.core.SetInputActive(r.active);
        f.core.SetUserAdmin(r.admin);
        // Held at one value for all rows, so it cannot account for a difference between them.
        f.core.StatusManager()->RIPMode = 1;
        ViewPage(r.page);
        SCommandStates const s = Build();
        for (auto const& [byte, value] : r.bytes)
            EXPECT_EQ(s.flags[byte], value) << r.what << ", byte " << byte;
        // Covers the flags no row names: each must have been written as 0 or 1, so the fill value
        // 90 fails here.
        for (int b = 0; b < 128; ++b)
            EXPECT_LE(s.flags[b], 1) << r.what << ", byte " << b;
        if (!r.active) {
            // This row does have a page on view, yet an inactive input clears bytes 0 to 85 and
            // gives the same seam and orientation as no page at all.
            for (int b = 0; b <= 85; ++b)
                EXPECT_EQ(s.flags[b], 0) << r.what << ", byte " << b;
            EXPECT_EQ(s.cylinderSeam, 0);
            EXPECT_EQ(s.orientation, -1);
        }
        // The page view goes before the next round's UseJobs deletes the job list.
        ViewPage(false);
    }
}

// The two integers after the flags are the page view's seam and orientation,
// which drive the seam button and the paper swatch.
TEST_F(CoreCommandStates, SeamAndOrientationOfThePageOnViewFollowTheFlags)
{
    f.core.SetInputActive(true);
    ViewPage(true);
    f.core.RoamManager()->SetCylinderSeam(3);
    f.core.RoamManager()->SetOrientation(5);
    SCommandStates s = Build();
    EXPECT_EQ(s.cylinderSeam, 3);
    EXPECT_EQ(s.orientation, 5);
    // A second pair of values shows that each build reads the page view afresh. Orientation 0 is a
    // real value; only -1 stands for no page.
    f.core.RoamManager()->SetCylinderSeam(2);
    f.core.RoamManager()->SetOrientation(0);
    s = Build();
    EXPECT_EQ(s.cylinderSeam, 2);
    EXPECT_EQ(s.orientation, 0);
    ViewPage(false);
    s = Build();
    EXPECT_EQ(s.cylinderSeam, 0);
    EXPECT_EQ(s.orientation, -1);
}

TEST_F(CoreCommandStates, ColourManagementAndTheSettingsItExcludes)
{
    UseJobs({"Plate"});
    f.core.SetInputActive(true);
    f.core.SetUserAdmin(true);
    ViewPage(true);
    f.core.OptionsManager()->SetColorMethod(static_cast<CM_Type>(4));
    CStatusManager* status = f.core.StatusManager();
    // With colour management off, these three values together turn byte 79 off; 1, 1 and 2 further
    // down turn it on again.
    status->TrapBlack = 2;
    status->TrapColor = 3;
    status->DuplexView = 1;

    // Byte 79 tells whether the command is available and byte 124 whether it is checked. While
    // colour management is on, 79 stays 1 despite the settings above, so it can still be switched
    // off.
    f.core.SetColorManagementForTest(true);
    SCommandStates s = Build();
    EXPECT_EQ(s.flags[79], 1);
    EXPECT_EQ(s.flags[124], 1);
    for (int b : {5, 6, 13, 87, 88, 95})
        EXPECT_EQ(s.flags[b], 0) << "colour management on: byte " << b;

    f.core.SetColorManagementForTest(false);
    s = Build();
    for (int b : {5, 6, 13, 87, 88, 95})
        EXPECT_EQ(s.flags[b], 1) << "colour management off: byte " << b;
    EXPECT_EQ(s.flags[79], 0) << "trap black checked disables Color Manage";
    EXPECT_EQ(s.flags[124], 0);

    status->TrapBlack = 1;
    status->TrapColor = 1;
    status->DuplexView = 2;
    s = Build();
    EXPECT_EQ(s.flags[79], 1) << "nothing excluding it is checked";
    EXPECT_EQ(s.flags[124], 0) << "but it is off";
}

TEST_F(CoreCommandStates, ZoomBytesFollowTheLevelAsTheRecordGivesThem)
{
    UseJobs({"Plate"});
    f.core.SetInputActive(true);
    f.core.SetZoomLevelForTest(0);
    EXPECT_EQ(Build().flags[25], 0);
    f.core.SetZoomLevelForTest(2);
    EXPECT_EQ(Build().flags[25], 1) << "a level other than 0";
}

TEST_F(CoreCommandStates, TheToolBytesFollowThePageViewsTool)
{
    CJobManager* jobs = UseJobs({"Plate"});
    jobs->GetJob(0)->GetPage(0)->SetRasterDepth(1);
    // Set up by hand instead of through ViewPage, because the view needs a manager with a loaded
    // page. Once handed to the core it is deleted by TearDown, after the local view is gone.
    auto* roam = new qvtest::CTestRoamManager();
    roam->AddPage("Plate.qvt", 16, 16, 300, 300);
    roam->Initialize(jobs, "In:", 1, 0, false, 0, 0, "", 0, 800, 600, 0, 3, "Work:");
    ASSERT_TRUE(roam->SyncViewedSeparations());
    delete f.core.RoamManager();
    f.core.SetRoamManagerForTest(roam);
    f.core.SetPageOnView(true);
    f.core.SetZoomLevelForTest(roam->ZoomInLevels());
    qvtest::CRecordingPageView view(300, 200, 600, 400);
    view.Attach(roam, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 0.0f, 0, 0, 0);
    f.core.SetRoamBase(&view);
    f.core.SetInputActive(true);

    // All sixteen bytes are checked for every tool, so a byte left on from another tool fails too.
    // Tool 19 expects 74, 75, 112 and 117 on and the other twelve off.
    std::vector<int> const toolBytes = {74, 75, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123};
    struct SRow {
        int tool;
        std::vector<int> on;
    };
    // Tools from 15 up share byte 112 and add one of their own at tool + 98: 15 gives 113, 22
    // gives 120. Tools 19 and 20 also turn on 74 and 75.
    SRow const rows[] = {
        {3, {110}},       {4, {111}},       {5, {121}},           {6, {122}},      {7, {123}},
        {15, {112, 113}}, {17, {112, 115}}, {19, {74, 75, 112, 117}}, {20, {74, 75, 112, 118}},
        {22, {112, 120}},
    };
    for (SRow const& r : rows) {
        view.SetTool(r.tool);
        // Confirms that the view accepted the tool, since otherwise the bytes would be compared
        // with the wrong row.
        ASSERT_EQ(view.Tool(), r.tool);
        SCommandStates const s = Build();
        for (int b : toolBytes) {
            bool const expected = std::find(r.on.begin(), r.on.end(), b) != r.on.end();
            EXPECT_EQ(s.flags[b], expected ? 1 : 0) << "tool " << r.tool << ", byte " << b;
        }
    }
    // The core holds a plain pointer to a view on this function's stack, and TearDown still uses
    // the core afterwards.
    f.core.SetRoamBase(nullptr);
}
