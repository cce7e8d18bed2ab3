// Idle work: what holds back idle down-sampling and the activity arrows, and
// the old-jobs check on the fake UTC clock.
#include "core/Quarryview.h"

#include "database/Options.h"
#include "foundation/DateTime.h"
#include "inputs/JobManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "inputs/cache/DownSampleServer.h"

#include "support/InputsCore.h"
#include "support/JobFixtures.h"
#include "support/TestRoamManager.h"
#include "viewmodel/RoamFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reaches the flags that gate idle down-sampling.
class CIdleCore : public qvtest::CInputsCore {
public:
    void SetFindJob(bool pending, bool dialogOpen)
    {
        m_FindJobPending = pending;
        m_FindJobDialogOpen = dialogOpen;
    }
    void SetJobOperationRunning(bool on) { m_JobOperationRunning = on; }
    void SetPrinting(bool pending, bool printing)
    {
        m_PrintPending = pending;
        m_Printing = printing;
    }
    void SetNextOldJobsCheck(unsigned long long at) { m_NextOldJobsCheck = at; }

    // Whether the last Idle pass switched the activity arrows (on or off).
    bool ArrowsSwitched() const
    {
        std::vector<std::string> const arrows{"false", "true"};
        for (auto const& call : Calls())
            if ((call.name == "UIBeginProgress" || call.name == "UIEndProgress") && call.args == arrows)
                return true;
        return false;
    }
};

} // namespace

TEST(IdleWork, DownSamplingWaitsWhileAnythingElseWorks)
{
    // What a row lends the core; the test owns it.
    struct SHeld {
        std::unique_ptr<CJobManager> scan;
        std::unique_ptr<CTestJobManager> viewed;
        std::unique_ptr<qvtest::CTestRoamManager> roam;
    };
    // A page on view; reducing it for the view makes the roam manager busy.
    auto view = [](CIdleCore& c, SHeld& h, bool reducing) {
        h.roam = std::make_unique<qvtest::CTestRoamManager>(c.DiskCache());
        if (reducing) {
            h.viewed = std::make_unique<CTestJobManager>();
            qvtest::AddRoamJob(*h.viewed, 7, {qvtest::RoamPageOf({"A.pgb"})});
            h.roam->AddPage("A.pgb", 16, 16);
            h.roam->Initialize(h.viewed.get(), "In:", 4, 0, false, 0, 0, "", 0, 800, 600, 0, 3, "Work:");
            ASSERT_TRUE(h.roam->SyncViewedSeparations());
        }
        ASSERT_EQ(h.roam->DownSampleBusy(), reducing);
        c.SetRoamManagerForTest(h.roam.get());
    };
    struct SRow {
        char const* what;
        std::function<void(CIdleCore&, SHeld&)> arrange;
        bool runs;
    };
    std::vector<SRow> const rows = {
        {"nothing else", [](CIdleCore&, SHeld&) {}, true},
        {"a scan",
         [](CIdleCore& c, SHeld& h) {
             h.scan = std::make_unique<CTestJobManager>();
             c.SetScanningJobManagerForTest(h.scan.get());
         },
         false},
        {"find dialog open", [](CIdleCore& c, SHeld&) { c.SetFindJob(false, true); }, false},
        {"job operation", [](CIdleCore& c, SHeld&) { c.SetJobOperationRunning(true); }, false},
        {"print pending", [](CIdleCore& c, SHeld&) { c.SetPrinting(true, false); }, false},
        {"printing", [](CIdleCore& c, SHeld&) { c.SetPrinting(false, true); }, false},
        {"a management dialog open", [](CIdleCore&, SHeld&) { CQuarryview::SetGlobalBusy(true); }, false},
        {"the view idle", [&](CIdleCore& c, SHeld& h) { view(c, h, false); }, true},
        {"the view reducing for itself", [&](CIdleCore& c, SHeld& h) { view(c, h, true); }, false},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(row.what);
        SHeld held;
        CIdleCore core;
        row.arrange(core, held);
        core.ClearCalls();
        core.Idle();
        EXPECT_EQ(core.ArrowsSwitched(), row.runs);
        core.SetScanningJobManagerForTest(nullptr);
        core.SetRoamManagerForTest(nullptr);
        CQuarryview::SetGlobalBusy(false);
    }
}

namespace {

constexpr unsigned long long kNow = 3'900'000'000ull;
constexpr int kIntervalMinutes = 60;
constexpr long long kInterval = kIntervalMinutes * 60;

// A job whose separations carry the given file times.
CRIPJob JobWithTimes(int number, std::vector<long long> const& times)
{
    CRIPPage page = qvtest::MakePage(1, int(times.size()));
    for (size_t i = 0; i < times.size(); ++i)
        page.GetSep(int(i))->SetFileDate(times[i]);
    return qvtest::MakeJob(number, "Job", kScanPathInput, {page});
}

struct SOldJobs {
    SOldJobs()
    {
        core.OptionsManager()->SetAlertOldJobs(true);
        core.OptionsManager()->SetAlertInterval(kIntervalMinutes);
        core.SetInputState(0, false, 0, true, -1);
        auto* jobs = new CTestJobManager();
        core.SetJobManagerForTest(jobs);
        list = jobs;
    }
    ~SOldJobs() { SetUTCNowForTesting(0); }

    void CheckAt(unsigned long long now)
    {
        SetUTCNowForTesting(now);
        core.ClearCalls();
        core.Dialogs().Clear();
        core.CheckOldJobs();
    }
    std::vector<int> StyledJobs() const
    {
        std::vector<int> out;
        for (auto const& call : core.CallsOf("UISetJobItemStyle"))
            out.push_back(std::stoi(call.args[0]));
        return out;
    }
    bool Old(int j) const { return list->GetJob(j)->ReservedFlag() != 0; }

    CIdleCore core;
    CJobManager* list = nullptr;
};

} // namespace

TEST(OldJobs, AJobBecomesOldOnceAndTheAlertComesOnlyWithTheChange)
{
    SOldJobs s;
    long long const now = kNow;
    // Job 0: both separations past the interval. Job 1: one separation 300 s
    // from expiry, one with a file time in the future.
    ASSERT_TRUE(s.list->InsertJob(0, JobWithTimes(1, {now - kInterval - 10, now - kInterval})));
    ASSERT_TRUE(s.list->InsertJob(1, JobWithTimes(2, {now - kInterval + 300, now + 100})));
    s.core.SetNextOldJobsCheck(kNow - 1);

    s.CheckAt(kNow);
    EXPECT_TRUE(s.Old(0));
    EXPECT_FALSE(s.Old(1)) << "a future file time never makes a job old";
    EXPECT_EQ(s.StyledJobs(), std::vector<int>{0});
    EXPECT_EQ(s.core.Dialogs().Texts(), std::vector<std::string>{"Some jobs have now become old."});
    std::vector<std::string> notification;
    for (auto const& call : s.core.CallsOf("UISetNotification"))
        notification.push_back(call.args[0]);
    EXPECT_EQ(notification, (std::vector<std::string>{"true", "false"}));
    // The next check waits for the nearest expiry; the future time does not shorten it.
    EXPECT_EQ(s.core.NextOldJobsCheck(), kNow + 300);

    // Before that time nothing is looked at.
    s.CheckAt(kNow + 299);
    EXPECT_TRUE(s.core.Calls().empty());

    // At it job 1 turns old: styled and alerted; job 0 stays old silently.
    s.CheckAt(kNow + 301);
    EXPECT_TRUE(s.Old(1));
    EXPECT_EQ(s.StyledJobs(), std::vector<int>{1});
    EXPECT_EQ(s.core.Dialogs().Texts().size(), 1u);

    // The file time that lay in the future has come: the next check waits
    // for its expiry, which changes nothing (the job is old already).
    unsigned long long const last = kNow + 100 + kInterval;
    EXPECT_EQ(s.core.NextOldJobsCheck(), last);
    s.CheckAt(last + 1);
    EXPECT_TRUE(s.StyledJobs().empty());
    EXPECT_TRUE(s.core.Dialogs().Texts().empty());
    // Nothing pending any more: checked again at the next second.
    EXPECT_EQ(s.core.NextOldJobsCheck(), last + 1);
}

TEST(OldJobs, WithTheAlertOffOrNoInputNothingChanges)
{
    struct SRow {
        char const* what;
        bool alert;
        int input;
    };
    for (SRow const& row : std::vector<SRow>{{"alert off", false, 0}, {"no input", true, -2}}) {
        SCOPED_TRACE(row.what);
        SOldJobs s;
        s.core.OptionsManager()->SetAlertOldJobs(row.alert);
        s.core.SetInputState(row.input, false, 0, true, -1);
        long long const now = kNow;
        ASSERT_TRUE(s.list->InsertJob(0, JobWithTimes(1, {now - 2 * kInterval})));
        ASSERT_TRUE(s.list->InsertJob(1, JobWithTimes(2, {now - 5})));
        s.list->GetJob(1)->SetReservedFlag(1);
        s.core.SetNextOldJobsCheck(kNow - 1);
        s.CheckAt(kNow);
        EXPECT_FALSE(s.Old(0));
        EXPECT_TRUE(s.Old(1));
        EXPECT_TRUE(s.core.Calls().empty());
        EXPECT_EQ(s.core.NextOldJobsCheck(), kNow - 1);
    }
}
