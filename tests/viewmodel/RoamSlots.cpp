// The roam manager's slots and down-sampling against scripted down-sample
// managers: separations shown and refused, the composite key, level
// switching, slices on a fake clock, restarts and the remaining levels.
#include "viewmodel/RoamManager.h"

#include "foundation/Memory.h"
#include "inputs/cache/DownSampleManager.h"
#include "platform/RecordingDialogs.h"
#include "viewmodel/RoamFixtures.h"

#include "support/TestRoamManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using qvtest::CScriptedDownSampleManager;
using qvtest::CTestRoamManager;

// A job list with a roam manager on it. The jobs come first and are destroyed last, since the roam
// manager clears marks on them as it goes. roam refers to what owned holds, so it must not be used
// after owned.reset().
struct SView {
    CTestJobManager jobs;
    std::unique_ptr<CTestRoamManager> owned = std::make_unique<CTestRoamManager>();
    CTestRoamManager& roam = *owned;

    // Colour method 0, so there is no composite manager; a view of 800 x 600 without a turn and no
    // custom factor. Tests that need other values call Initialize themselves.
    void Init() { roam.Initialize(&jobs, "In:", 4, 0, false, 0, 0, "", 0, 800, 600, 0, 3, "Work:"); }
    CRIPSep* Sep(int job, int page, int sep) { return jobs.GetJob(job)->GetPage(page)->GetSep(sep); }
    // Counts how often a file was opened by the end of its path, as the folder is put in front on
    // opening. A name that is also the tail of another would count for both.
    int Opens(std::string const& name) const
    {
        return int(std::count_if(roam.opened.begin(), roam.opened.end(), [&](std::string const& p) {
            // The length test has to come first: for a shorter path the subtraction would wrap
            // around to a huge position.
            return p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0;
        }));
    }
};

// ---- Slots --------------------------------------------------------------------------------------

TEST(Slots, OpenedFromTheInputFolderWithTheViewsContext)
{
    SView v;
    // The job's scan path adds a folder of its own, BKWApproved, between the input folder and the
    // file name.
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"Job7:Cyan.pgb"})}, kScanPathApproved);
    v.roam.AddPage("Cyan.pgb", 16, 16);
    v.roam.Initialize(&v.jobs, "In:", 4, 2, true, 0, 0, "", 0, 800, 600, 2, 3, "Work:");
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    ASSERT_EQ(v.roam.SlotCount(), 1);
    // The page buffer is opened by the full path, while the manager below gets the same path in
    // two parts: folder, and file name with its own Job7 prefix.
    EXPECT_EQ(v.roam.opened, std::vector<std::string>{"In:BKWApproved:Job7:Cyan.pgb"});
    CScriptedDownSampleManager* m = v.roam.Manager(0);
    EXPECT_EQ(m->startedFolder, "In:BKWApproved:");
    EXPECT_EQ(m->startedFile, "Job7:Cyan.pgb");
    EXPECT_EQ(m->startedMode, 4);
    EXPECT_EQ(m->startedLevel, 3 + 2 + 1); // direct levels + custom factor + 1
    EXPECT_TRUE(m->startedExtended);
    EXPECT_EQ(m->startedMaxWidth, 600); // turned by 90 degrees
    EXPECT_EQ(m->startedMaxHeight, 800);
    EXPECT_EQ(m->startedConnection, 3);
    EXPECT_EQ(m->startedJob, 7);
    EXPECT_TRUE(v.Sep(0, 0, 0)->Viewing());
    EXPECT_TRUE(v.roam.SlotHasShownSeparation(0));
    EXPECT_STREQ(v.roam.RenderedBuffer(0)->ColorName(0), "Ink 0");
    // Started, not idle: the slice timer is armed.
    EXPECT_EQ(v.roam.SeparationsState(), kRoamStarted);
    EXPECT_TRUE(v.roam.Ready());
}

// A slot is kept for the refused separation, unlike for a file that does not open. The slot
// remembers the refusal, so later syncs can repeat it without touching the file.
TEST(Slots, ASeparationOfAnotherSizeIsRefusedEveryTimeAndStaysHidden)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb", "B.pgb", "C.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.roam.AddPage("B.pgb", 16, 16);
    // 20 pixels wide against the 16 of the two before it; the first separation shown sets the size
    // the others must have.
    v.roam.AddPage("C.pgb", 20, 16);
    v.Init();
    // False reports that something could not be shown, but the remaining separations are on view
    // and the manager is ready.
    EXPECT_FALSE(v.roam.SyncViewedSeparations());
    EXPECT_TRUE(v.roam.Ready());
    ASSERT_EQ(v.roam.SlotCount(), 3);
    EXPECT_TRUE(v.roam.SlotHasShownSeparation(0));
    EXPECT_TRUE(v.roam.SlotHasShownSeparation(1));
    EXPECT_FALSE(v.roam.SlotHasShownSeparation(2));
    EXPECT_TRUE(v.roam.SlotRefused(2));
    EXPECT_FALSE(v.Sep(0, 0, 2)->Viewing());
    // Nothing is reduced for a separation that is not shown.
    EXPECT_EQ(v.roam.Manager(2)->Count("StartDownSample"), 0);

    // Again: refused without opening the file anew, still hidden.
    EXPECT_FALSE(v.roam.SyncViewedSeparations());
    EXPECT_EQ(v.Opens("C.pgb"), 1);
    EXPECT_FALSE(v.roam.SlotHasShownSeparation(2));
    EXPECT_TRUE(v.roam.SlotHasShownSeparation(0));

    // Without it the view syncs.
    v.Sep(0, 0, 2)->Deselect();
    EXPECT_TRUE(v.roam.SyncViewedSeparations());
}

// Deselecting hides the separation but keeps its slot, buffer and manager. Selecting it again only
// shows it, so the file is opened once and its reduction started once.
TEST(Slots, DeselectAndReselectReusesTheSlot)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb", "B.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.roam.AddPage("B.pgb", 16, 16);
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    v.Sep(0, 0, 0)->Deselect();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    EXPECT_FALSE(v.roam.SlotHasShownSeparation(0));
    EXPECT_FALSE(v.Sep(0, 0, 0)->Viewing());
    EXPECT_TRUE(v.roam.SlotHasShownSeparation(1));
    v.Sep(0, 0, 0)->Select();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    EXPECT_EQ(v.roam.SlotCount(), 2);
    EXPECT_TRUE(v.roam.SlotHasShownSeparation(0));
    EXPECT_EQ(v.Opens("A.pgb"), 1);
    EXPECT_EQ(v.roam.Manager(0)->Count("StartDownSample"), 1);
}

TEST(Slots, AFileThatDoesNotOpenLeavesNoSlot)
{
    SView v;
    // Missing.pgb is never given to AddPage, so opening it fails.
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb", "Missing.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.Init();
    EXPECT_FALSE(v.roam.SyncViewedSeparations());
    EXPECT_EQ(v.roam.SlotCount(), 1);
    EXPECT_FALSE(v.Sep(0, 0, 1)->Viewing());
}

// Either object of a slot can fail to be made: the page buffer or its down-sample manager. Both
// end the same way, with no slot left half built and a single message.
TEST(Slots, FactoryFailuresShowTheMemoryMessage)
{
    for (bool pageBuffer : {true, false}) {
        SView v;
        // Has to exist before the failing sync, so that the message is recorded instead of shown.
        CRecordingDialogs dialogs;
        qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"})});
        v.roam.AddPage("A.pgb", 16, 16);
        v.Init();
        (pageBuffer ? v.roam.failNewPageBuffer : v.roam.failNewDownSampleManager) = true;
        EXPECT_FALSE(v.roam.SyncViewedSeparations());
        EXPECT_EQ(v.roam.SlotCount(), 0);
        EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Memory exhaustion error"});
    }
}

TEST(Slots, ViewingMarksClearedWhenTheRoamManagerGoes)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"}, 16, 12)});
    v.roam.AddPage("A.pgb", 16, 12);
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    // The job record carries the view state: 1 in reserved54 while the job is viewed, and the
    // page's width and height in the two fields below.
    SRIPJobRecord rec = v.jobs.GetJob(0)->ToRecord();
    EXPECT_EQ(rec.reserved54, 1); // viewed
    EXPECT_EQ(rec.reserved64, 16);
    EXPECT_EQ(rec.reserved68, 12);
    // Destroys the roam manager while the jobs live on. From here only v.jobs is used, because
    // v.roam refers to the destroyed object.
    v.owned.reset();
    EXPECT_FALSE(v.Sep(0, 0, 0)->Viewing());
    EXPECT_EQ(v.jobs.GetJob(0)->ToRecord().reserved54, 0);
}

// ---- Composite key --------------------------------------------------------------------------------

TEST(CompositeKey, TwoJobsOnViewGiveNoComposite)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"})});
    qvtest::AddRoamJob(v.jobs, 8, {qvtest::RoamPageOf({"B.pgb"})});
    // Job 8 starts deselected, so the first sync sees a single page and can give it a key.
    v.jobs.GetJob(1)->Deselect();
    v.roam.AddPage("A.pgb", 16, 16);
    v.roam.AddPage("B.pgb", 16, 16);
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    // One page: a fresh provisional key from the job manager's counter, stamped on the page.
    EXPECT_EQ(v.roam.CompositeID(), -1);
    // The counter went from 0 to 1 and the key is its negative, which marks it as provisional
    // until the composite is complete.
    EXPECT_EQ(v.jobs.GetJob(0)->GetPage(0)->PageCacheID(), -1);
    EXPECT_EQ(v.jobs.HighestPageCacheID(), 1);
    v.jobs.GetJob(1)->Select();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    // A composite belongs to one page of one job. With a second job on view the key drops to 0,
    // and CompositeKey reports job -1.
    EXPECT_EQ(v.roam.CompositeID(), 0);
    int jobKey, key;
    uint32_t mask;
    v.roam.CompositeKey(&jobKey, &key, &mask);
    EXPECT_EQ(jobKey, -1);
}

// CompositeKey works from the selection in the job list alone: no file is added and no sync is
// made here.
TEST(CompositeKey, TwoPagesOfOneJobGiveNoComposite)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"}), qvtest::RoamPageOf({"B.pgb"})});
    v.Init();
    int jobKey, key;
    uint32_t mask;
    v.roam.CompositeKey(&jobKey, &key, &mask);
    EXPECT_EQ(jobKey, -1);
}

// A page with seps separations of which the listed ones are viewed. A jobKey of -1 stands for no
// composite, and the mask is then not compared.
struct SMaskCase {
    int seps;
    std::vector<int> selected;
    int jobKey;
    uint32_t mask;
};

class CompositeMask : public testing::TestWithParam<SMaskCase> {};

// Bit s of the mask stands for separation s, and 0 stands for the whole page. There is no key when
// nothing is viewed or when a viewed separation lies past the 32 bits.
TEST_P(CompositeMask, BitPerViewedSeparation)
{
    SMaskCase const& c = GetParam();
    SView v;
    qvtest::SRoamPage page;
    page.pageNumber = 4;
    for (int s = 0; s < c.seps; ++s) {
        qvtest::SRoamSep sep{"S" + std::to_string(s) + ".pgb"};
        sep.selected = std::find(c.selected.begin(), c.selected.end(), s) != c.selected.end();
        page.seps.push_back(sep);
    }
    qvtest::AddRoamJob(v.jobs, 7, {page});
    // A positive key already on the page is returned as it is; no new one is drawn from the
    // counter.
    v.jobs.GetJob(0)->GetPage(0)->SetPageCacheID(12);
    v.Init();
    int jobKey, key;
    uint32_t mask;
    v.roam.CompositeKey(&jobKey, &key, &mask);
    EXPECT_EQ(jobKey, c.jobKey);
    if (c.jobKey >= 0) {
        EXPECT_EQ(key, 12);
        EXPECT_EQ(mask, c.mask);
    }
}

// Separations 0 and 2 give 1 + 4 = 5, and separation 31 alone the highest bit. All 32 give 0, as
// all 3 do. On a page of 34, viewing 33 alone, or 1 with 32, leaves no key: even one separation
// without a bit is enough.
INSTANTIATE_TEST_SUITE_P(Cases, CompositeMask,
                         testing::Values(SMaskCase{3, {0, 1, 2}, 7, 0u}, SMaskCase{3, {0, 2}, 7, 5u},
                                         SMaskCase{32, {31}, 7, 0x80000000u},
                                         SMaskCase{32, [] {
                                                       std::vector<int> all(32);
                                                       for (int i = 0; i < 32; ++i)
                                                           all[size_t(i)] = i;
                                                       return all;
                                                   }(),
                                                   7, 0u},
                                         SMaskCase{34, {33}, -1, 0u}, SMaskCase{34, {1, 32}, -1, 0u},
                                         SMaskCase{3, {}, -1, 0u}));

// ---- Level switching --------------------------------------------------------------------------------

// Two slots; level 6 is the first cached level (index 3).
struct SLevelSlot {
    // The first two are passed to SetLevel for index 3; busy sets the manager's status to running.
    bool cached, complete, busy;
};

// The state of both slots before the request for level 6 and what the request leaves behind. A
// result of true means that the view is at level 6 at once; with false it stays at 3, which is 100
// %.
struct SLevelCase {
    SLevelSlot a, b;
    int switchTo, awaited;
    bool result;
    int levelStarts; // DownSampleLevel calls of StartLevelDownSample
};

class SwitchLevel : public testing::TestWithParam<SLevelCase> {};

// The managers are set up after the sync, which would otherwise start them and change the states
// under test.
TEST_P(SwitchLevel, ByWhatEachSlotHas)
{
    SLevelCase const& c = GetParam();
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb", "B.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.roam.AddPage("B.pgb", 16, 16);
    // 16 pixels at factor 8 are 2, the size of the level file.
    v.roam.levelPage.width = v.roam.levelPage.height = 2;
    v.roam.script = [](CScriptedDownSampleManager& m) { m.startStatus = kDownSampleIdle; };
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    SLevelSlot const slots[2] = {c.a, c.b};
    for (int i = 0; i < 2; ++i) {
        CScriptedDownSampleManager* m = v.roam.Manager(i);
        m->SetLevel(3, slots[i].cached, slots[i].complete, slots[i].complete ? kLevelComplete : 0);
        m->status = slots[i].busy ? kDownSampleRunning : kDownSampleIdle;
        // From here on a start is answered with started, not idle, as there would be work to do.
        m->startStatus = kDownSampleStarted;
        m->log.clear();
    }
    EXPECT_EQ(v.roam.SetDownSampleLevel(6, false, false, true, true), c.result);
    EXPECT_EQ(v.roam.SwitchToLevel(), c.switchTo);
    EXPECT_EQ(v.roam.AwaitedLevel(), c.awaited);
    // The log entry carries the index among the factors, 3, and not the view's level 6. The starts
    // of both slots are added up.
    EXPECT_EQ(v.roam.Manager(0)->Count("DownSampleLevel 3") + v.roam.Manager(1)->Count("DownSampleLevel 3"),
              c.levelStarts);
    EXPECT_EQ(v.roam.DownSampleLevel(), c.result ? 6 : 3);
    if (c.result) {
        // Slots with the level complete show its file (2 x 2), the others the source at 100 %.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(v.roam.RenderedBuffer(i)->ImageWidth(false), slots[i].complete ? 2 : 16) << i;
        }
        // A level file is already reduced, so it is shown without any further reduction, unlike
        // levels 4 and 5.
        EXPECT_EQ(v.roam.ReductionScale(), 1);
    }
}

// In these cases the switch happens at once when at least one slot is complete and no incomplete
// one is held up by a busy manager. switchTo stays 6 while some slot has yet to follow; awaited is
// 6 when nothing could be shown and the level has to be waited for.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchLevel,
    testing::Values(
        // every slot done (busy ones too)
        SLevelCase{{true, true, false}, {true, true, true}, kNoLevel, kNoLevel, true, 0},
        // some done, the others cached
        SLevelCase{{true, true, false}, {true, false, false}, 6, kNoLevel, true, 0},
        // some done, none busy: the others start
        SLevelCase{{true, true, false}, {false, false, false}, 6, kNoLevel, true, 1},
        // every slot cached only: started (nothing to build), no switch yet
        SLevelCase{{true, false, false}, {true, false, false}, 6, kNoLevel, false, 0},
        // some done, one busy: awaited, nothing started
        SLevelCase{{true, true, false}, {false, false, true}, kNoLevel, 6, false, 0},
        // none cached, all idle: awaited and started
        SLevelCase{{false, false, false}, {false, false, false}, kNoLevel, 6, false, 2},
        // none cached, one busy: awaited only
        SLevelCase{{false, false, true}, {false, false, false}, kNoLevel, 6, false, 0}));

// Level 3 is 100 %. Levels 4 and 5 are reduced by 2 and 4 straight from the source, and levels
// below 3 repeat pixels, 8 times at level 0. The same buffer serves them all, so no file is opened
// and no level is built.
TEST(SwitchLevel, DirectLevelsOnlyChangeTheReductionScale)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"}, 40, 20)});
    v.roam.AddPage("A.pgb", 40, 20);
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    CPageBuffer* source = v.roam.SourceBuffer(0);
    size_t const opened = v.roam.opened.size();
    // The order goes down, up past 100 % and back, so each scale has to be set anew and not left
    // over from the level before.
    for (int level : {4, 5, 0, 3}) {
        ASSERT_TRUE(v.roam.SetDownSampleLevel(level, false, false, true, true)) << level;
        EXPECT_EQ(v.roam.RenderedBuffer(0), source);
        int const scale = level == 4 ? 2 : level == 5 ? 4 : 1;
        EXPECT_EQ(v.roam.ReductionScale(), scale);
        EXPECT_EQ(source->ReductionScale(), scale);
        EXPECT_EQ(v.roam.PixelReplication(), level == 0 ? 8 : 1);
    }
    EXPECT_EQ(v.roam.opened.size(), opened);
    EXPECT_EQ(v.roam.Manager(0)->Count("DownSampleLevel"), 0);
}

TEST(SwitchLevel, BackFromACachedLevelToTheSourceAndTheSelectionFollows)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"}, 64, 32)});
    v.roam.AddPage("A.pgb", 64, 32);
    // 64 x 32 at factor 8.
    v.roam.levelPage.width = 8;
    v.roam.levelPage.height = 4;
    v.roam.script = [](CScriptedDownSampleManager& m) {
        m.startStatus = kDownSampleIdle;
        m.SetLevel(3, true, true, kLevelComplete);
    };
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    // Given at 100 %, where the source page is on view.
    v.roam.SetSelectionView(true, 8, 8, 39, 23);
    ASSERT_TRUE(v.roam.SetDownSampleLevel(6, false, false, true, true)); // factor 8
    EXPECT_NE(v.roam.RenderedBuffer(0), v.roam.SourceBuffer(0));
    EXPECT_EQ(v.roam.PageWidth(), 8);
    // The level has a buffer of its own, so what is shown and hidden has to be carried over from
    // the source's buffer.
    EXPECT_TRUE(v.roam.RenderedBuffer(0)->SeparationShown(0));
    int l, t, r, b;
    // The bounds are those of the current level, the corners divided by 8: 8 / 8 = 1 at the top
    // left, and 4.875 and 2.875 become 5 and 3.
    v.roam.GetSelectionBounds(&l, &t, &r, &b);
    EXPECT_EQ(l, 1);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(r, 5); // 39 / 8 = 4.875
    EXPECT_EQ(b, 3); // 23 / 8 = 2.875
    ASSERT_TRUE(v.roam.SetDownSampleLevel(1, false, false, true, true)); // 400 %: counts as 100 %
    EXPECT_EQ(v.roam.RenderedBuffer(0), v.roam.SourceBuffer(0));
    EXPECT_EQ(v.roam.PageWidth(), 64);
    v.roam.GetSelectionBounds(&l, &t, &r, &b);
    // The exact corners return. Scaling 5 back up would give 40, so the selection has to be kept
    // in source pixels and worked out for each level from there.
    EXPECT_EQ(l, 8);
    EXPECT_EQ(r, 39);
    EXPECT_EQ(v.roam.PixelReplication(), 4);
}

// ---- Slices ---------------------------------------------------------------------------------------

TEST(Slices, OneManagerWorksPerStepAndTheCountersFollowTheStates)
{
    // The clock is set before the sync, which reads it to arm the slice timer: 1000 + 60 = 1060.
    CFakeTicks clock(1000);
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb", "B.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.roam.AddPage("B.pgb", 16, 16);
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    CScriptedDownSampleManager* a = v.roam.Manager(0);
    CScriptedDownSampleManager* b = v.roam.Manager(1);
    // One entry is used per slice that reduces. Manager b has none and reports its bands done at
    // the first call.
    a->bandStatuses = {kDownSampleRunning, kDownSampleBandsDone};
    a->log.clear();
    b->log.clear();
    EXPECT_EQ(v.roam.SeparationsState(), kRoamStarted);
    EXPECT_EQ(v.roam.SliceDeadline(), 1060u);
    // DSGeneration counts managers seen in a running state: only a is, so it ends at 1.
    // NGGeneration counts finished managers and ends at 2.
    EXPECT_EQ(v.roam.DSGeneration(), 0);
    EXPECT_EQ(v.roam.NGGeneration(), 0);

    int sw = 0;
    // 1: a reduces (a running state), b waits.
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamRunning);
    // "keep" means that the files stay open after the slice; "close" appears when a slice has to
    // let them go.
    EXPECT_EQ(a->log, std::vector<std::string>{"DownSampleBands keep"});
    EXPECT_TRUE(b->log.empty());
    EXPECT_EQ(v.roam.DSGeneration(), 1);
    EXPECT_EQ(v.roam.DownSampleCur(), 10);
    EXPECT_EQ(v.roam.DownSampleMax(), 100);
    EXPECT_EQ(sw, kNoLevel);
    EXPECT_TRUE(v.roam.DownSampleBusy());
    // 2: a reduces its last bands, still counted as running.
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamRunning);
    EXPECT_TRUE(b->log.empty());
    // 3: a finishes; b reduces all at once (its bands done).
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamLevelsFinished);
    EXPECT_EQ(a->Count("EndDownSample"), 1);
    // The slice that ends a does not stop there: ending is short, so b does its bands in the same
    // step.
    EXPECT_EQ(b->log, std::vector<std::string>{"DownSampleBands keep"});
    EXPECT_EQ(v.roam.NGGeneration(), 1);
    // A finished manager has new coverage values, which wait for UpdateAreaCoverage to take them.
    EXPECT_TRUE(v.roam.AreaCoveragePending());
    // 4: b finishes: every slot idle.
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamIdle);
    EXPECT_EQ(v.roam.NGGeneration(), 2);
    EXPECT_EQ(v.roam.DSGeneration(), 1);
    EXPECT_FALSE(v.roam.DownSampleBusy());
    // Idle: nothing more.
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamIdle);
    // Two calls for a and one for b. The slice on an idle view must add none.
    EXPECT_EQ(a->Count("DownSampleBands") + b->Count("DownSampleBands"), 3);
    EXPECT_EQ(v.roam.NGGeneration(), 2);
}

// A slice that had to close the files is remembered. As long as the work goes on, later slices
// return the resume state and not the plain running one, whatever status the manager gives.
TEST(Slices, ClosedFilesAndTheResumeState)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    CScriptedDownSampleManager* a = v.roam.Manager(0);
    a->bandStatuses = {kDownSampleSmallClosed, kDownSampleRunning, kDownSampleBandsDone};
    int sw;
    // The third argument forces the files closed at the end of this slice.
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, true), kRoamRunningClosed);
    EXPECT_EQ(a->log.back(), "DownSampleBands close");
    EXPECT_EQ(v.roam.ResumeState(), kRoamResumeClosed);
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamResumeClosed);
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamResumeClosed);
    // The manager ends and the view turns idle, which also ends the resume state.
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamIdle);
}

TEST(Slices, TimedSlicesCloseTheFilesOncePerIntervalAcrossTheClocksWrap)
{
    // The second start wraps: 0xFFFFFFF0 + 60 is 44 in 32 bits, so the deadline is a smaller
    // number than the time at which it was set.
    for (unsigned start : {1000u, 0xFFFFFFF0u}) {
        CFakeTicks clock(start);
        SView v;
        qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"})});
        v.roam.AddPage("A.pgb", 16, 16);
        // Ten running states are more than the four slices below use up, so the manager never
        // finishes during the test.
        v.roam.script = [](CScriptedDownSampleManager& m) { m.bandStatuses.assign(10, kDownSampleRunning); };
        v.Init();
        ASSERT_TRUE(v.roam.SyncViewedSeparations());
        CScriptedDownSampleManager* a = v.roam.Manager(0);
        EXPECT_EQ(v.roam.SliceDeadline(), start + 60);
        int sw;
        clock.Set(start + 59);
        v.roam.DownSampleSlice(&sw, true, false);
        EXPECT_EQ(a->log.back(), "DownSampleBands keep") << start;
        // One tick early: the files stay open and the deadline is not moved.
        EXPECT_EQ(v.roam.SliceDeadline(), start + 60);
        clock.Set(start + 60);
        // Reaching the deadline is enough, it need not be passed. The next one is counted from
        // this slice: start + 60 + 60.
        v.roam.DownSampleSlice(&sw, true, false);
        EXPECT_EQ(a->log.back(), "DownSampleBands close") << start;
        EXPECT_EQ(v.roam.SliceDeadline(), start + 120);
        clock.Set(start + 61);
        v.roam.DownSampleSlice(&sw, true, false);
        EXPECT_EQ(a->log.back(), "DownSampleBands keep") << start;
        // Closing by force also sets the deadline anew from the present time: 61 + 60 = 121, not
        // 120.
        v.roam.DownSampleSlice(&sw, true, true); // forced at any time
        EXPECT_EQ(a->log.back(), "DownSampleBands close") << start;
        EXPECT_EQ(v.roam.SliceDeadline(), start + 121);
    }
}

// Two busy slots and an awaited cached level (6, index 3).
struct SAwaitView : SView {
    // With completes, the end of a manager leaves level index 3 built; without it the managers end
    // and the level never appears.
    explicit SAwaitView(bool completes)
    {
        qvtest::AddRoamJob(jobs, 7, {qvtest::RoamPageOf({"A.pgb", "B.pgb"})});
        roam.AddPage("A.pgb", 16, 16);
        roam.AddPage("B.pgb", 16, 16);
        // The flag is captured by value, because the script runs at the first sync, after the
        // constructor has returned.
        roam.script = [completes](CScriptedDownSampleManager& m) {
            if (completes)
                m.onEnd = [](CScriptedDownSampleManager& self) { self.SetLevel(3, true, true, kLevelComplete); };
        };
        Init();
    }
};

TEST(Slices, AnAwaitedLevelFinishedByOneSlotIsReportedAtStateFive)
{
    SAwaitView v(true);
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    // Neither slot has the level and both managers are busy, so nothing can be shown or started
    // and the level is awaited.
    EXPECT_FALSE(v.roam.SetDownSampleLevel(6, false, false, true, true));
    EXPECT_EQ(v.roam.AwaitedLevel(), 6);
    int sw = 0;
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamRunning); // a: bands done
    EXPECT_EQ(sw, kNoLevel);
    // Ending a builds its level file. One slot with the level is enough to report it, though b is
    // still at work.
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamLevelsFinished); // a ends, b reduces
    EXPECT_EQ(sw, 6);
    EXPECT_EQ(v.roam.AwaitedLevel(), kNoLevel);
    // The awaited level has become the one to switch to, which lets b follow when it finishes.
    EXPECT_EQ(v.roam.SwitchToLevel(), 6);
}

// The level is never built here. It is still handed back once no manager has work left, so that a
// caller is not kept waiting for something that cannot come.
TEST(Slices, AnAwaitedLevelIsReportedWhenEveryManagerIsIdle)
{
    SAwaitView v(false);
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    EXPECT_FALSE(v.roam.SetDownSampleLevel(6, false, false, true, true));
    int sw = 0;
    int state = 0;
    // The bound ends the loop if the view never turns idle; the ASSERT after it then reports this.
    for (int i = 0; i < 10 && state != kRoamIdle; ++i) {
        state = v.roam.DownSampleSlice(&sw, false, false);
        if (state != kRoamIdle) {
            EXPECT_EQ(sw, kNoLevel) << i;
        }
    }
    ASSERT_EQ(state, kRoamIdle);
    EXPECT_EQ(sw, 6);
    // No slot has the level, so there is none to switch to.
    EXPECT_EQ(v.roam.SwitchToLevel(), kNoLevel);
}

TEST(Slices, AFinishedManagerStartsTheCurrentCachedLevelAndShowsItWhenBuilt)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.roam.levelPage.width = v.roam.levelPage.height = 2;
    v.roam.script = [](CScriptedDownSampleManager& m) {
        m.startStatus = kDownSampleIdle;
        m.SetLevel(3, true, true, kLevelComplete);
    };
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    // The level file is on show first; what follows is its loss and return while the view stays at
    // level 6.
    ASSERT_TRUE(v.roam.SetDownSampleLevel(6, false, false, true, true));
    CScriptedDownSampleManager* a = v.roam.Manager(0);
    // A setting restarts it: the level file goes and is built again.
    a->SetLevel(3, false, false, 0);
    a->startStatus = kDownSampleStarted;
    // Stands for the rebuild: the file is complete again at the moment the manager ends.
    a->onEnd = [](CScriptedDownSampleManager& self) { self.SetLevel(3, true, true, kLevelComplete); };
    v.roam.RestartDownSample(false);
    EXPECT_EQ(v.roam.SeparationsState(), kRoamStarted);
    // Taken after the restart, so it is the buffer shown while the level is being built.
    CPageBuffer* before = v.roam.RenderedBuffer(0);
    int sw;
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamRunning);
    // The end of the manager brings the new level file onto the view without another call to
    // SetDownSampleLevel.
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamIdle);
    EXPECT_NE(v.roam.RenderedBuffer(0), before);
    EXPECT_NE(v.roam.RenderedBuffer(0), v.roam.SourceBuffer(0));
    // The new buffer has to be told which separation is shown; otherwise the view would turn blank
    // after the rebuild.
    EXPECT_TRUE(v.roam.RenderedBuffer(0)->SeparationShown(0));
}

// A failed slice is reported as kRoamError, but the view remains usable, since the source pages
// are still open.
TEST(Slices, AManagerErrorMakesStateSeven)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    v.roam.Manager(0)->failBands = true;
    int sw;
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamError);
    EXPECT_TRUE(v.roam.Ready());
}

// ---- Restarts and the remaining levels ------------------------------------------------------------

TEST(DownSampleDone, AllIdleAsksForTheRemainingLevelsAndArmsTheTimer)
{
    CFakeTicks clock(5000);
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb", "B.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.roam.AddPage("B.pgb", 16, 16);
    // Managers that start idle have nothing to build for now, so the view is idle right after the
    // sync, and both already count as finished.
    v.roam.script = [](CScriptedDownSampleManager& m) { m.startStatus = kDownSampleIdle; };
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    EXPECT_EQ(v.roam.SeparationsState(), kRoamIdle);
    EXPECT_EQ(v.roam.NGGeneration(), 2);
    // Moved on so that the deadline of 5160 can only come from DownSampleDone and not from the
    // sync at 5000.
    clock.Set(5100);
    // Idle is not yet done: the managers are first asked for the levels that remain, and their
    // answer, started, arms the timer again.
    EXPECT_FALSE(v.roam.DownSampleDone());
    EXPECT_EQ(v.roam.Manager(0)->Count("RestartDownSample"), 1);
    EXPECT_EQ(v.roam.Manager(1)->Count("RestartDownSample"), 1);
    EXPECT_EQ(v.roam.SeparationsState(), kRoamStarted);
    EXPECT_EQ(v.roam.SliceDeadline(), 5160u);
    EXPECT_EQ(v.roam.SliceInterval(), 60u);

    // Busy: not done, nothing asked.
    v.roam.Manager(0)->status = kDownSampleRunning;
    // While one manager works, the call must not restart any of them, or the work under way would
    // be lost.
    EXPECT_FALSE(v.roam.DownSampleDone());
    EXPECT_EQ(v.roam.Manager(0)->Count("RestartDownSample"), 1);

    // Nothing shown: done.
    v.Sep(0, 0, 0)->Deselect();
    v.Sep(0, 0, 1)->Deselect();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    // The slots are still there, but with none shown no level remains to be built.
    EXPECT_TRUE(v.roam.DownSampleDone());
}

// With no slots at all the answer is false, unlike slots that are merely hidden: nothing has been
// done yet.
TEST(DownSampleDone, WithoutSlotsNotDone)
{
    SView v;
    v.Init();
    EXPECT_FALSE(v.roam.DownSampleDone());
    EXPECT_FALSE(v.roam.LastLevelComplete());
}

TEST(LastLevel, CompleteWhenEveryShownSlotHasItsFile)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb", "B.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.roam.AddPage("B.pgb", 16, 16);
    // Five factors, so the last level has index 4. LastLevelComplete goes by this list and not by
    // a fixed index.
    v.roam.script = [](CScriptedDownSampleManager& m) { m.factors = {1, 2, 4, 8, 16}; };
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    v.roam.Manager(0)->SetLevel(4, true, true, kLevelComplete);
    // One slot with its last level is not enough; the view needs the file of each shown
    // separation.
    EXPECT_FALSE(v.roam.LastLevelComplete());
    v.roam.Manager(1)->SetLevel(4, true, true, kLevelComplete);
    EXPECT_TRUE(v.roam.LastLevelComplete());
}

TEST(Restart, IdleManagersCountAsFinishedTheOthersArmTheTimer)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb", "B.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.roam.AddPage("B.pgb", 16, 16);
    v.roam.script = [](CScriptedDownSampleManager& m) { m.startStatus = kDownSampleIdle; };
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    // The sync has already counted both idle managers, so the checks below are made relative to
    // this.
    int const finished = v.roam.NGGeneration();
    v.roam.RestartDownSample(false);
    // Both managers answer idle and count as finished at once, with no slice in between.
    EXPECT_EQ(v.roam.NGGeneration(), finished + 2);
    EXPECT_EQ(v.roam.SeparationsState(), kRoamIdle);
    v.roam.Manager(1)->startStatus = kDownSampleStarted;
    v.roam.RestartDownSample(false);
    // Only manager 0 is idle this time, so the count rises by one, from + 2 to + 3, and the other
    // manager arms the timer.
    EXPECT_EQ(v.roam.NGGeneration(), finished + 3);
    EXPECT_EQ(v.roam.SeparationsState(), kRoamStarted);
    v.roam.RestartDownSample(true); // composite only: no composite, nothing
    // Still 2 from the two full restarts: a restart of the composite alone leaves the slots'
    // managers untouched.
    EXPECT_EQ(v.roam.Manager(0)->Count("RestartDownSample"), 2);
}

// ---- Inks and coverage ------------------------------------------------------------------------------

TEST(InkOrder, ViewedSeparationsNumberedInListOrderWithTheirOpaqueFlags)
{
    SView v;
    qvtest::SRoamPage page = qvtest::RoamPageOf({"A.pgb", "B.pgb", "C.pgb"});
    page.seps[1].opaque = true;
    // A is not on view at first, so B gets slot 0 and C slot 1.
    page.seps[0].selected = false;
    qvtest::AddRoamJob(v.jobs, 7, {page});
    for (char const* f : {"A.pgb", "B.pgb", "C.pgb"})
        v.roam.AddPage(f, 16, 16);
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    EXPECT_EQ(v.roam.ShownInkCount(), 2);
    EXPECT_TRUE(v.roam.OpaqueInksPresent());
    EXPECT_EQ(v.roam.RenderedBuffer(0)->InkOrder(0), 0); // B
    EXPECT_TRUE(v.roam.RenderedBuffer(0)->OpaqueInk(0));
    EXPECT_EQ(v.roam.RenderedBuffer(1)->InkOrder(0), 1); // C
    // The sync has applied the order already, so applying it again reports no change.
    EXPECT_FALSE(v.roam.ApplyInkOrder());                 // nothing changes
    v.Sep(0, 0, 0)->Select();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    EXPECT_EQ(v.roam.ShownInkCount(), 3);
    // A is the first in the list but the last to be opened, so it has slot 2 and number 0. The
    // numbers follow the job's list and move B and C up by one.
    EXPECT_EQ(v.roam.RenderedBuffer(2)->InkOrder(0), 0); // A first now
    EXPECT_EQ(v.roam.RenderedBuffer(0)->InkOrder(0), 1);
    EXPECT_EQ(v.roam.RenderedBuffer(1)->InkOrder(0), 2);
}

// The values go from the buffers to the separations only while the pending flag is set. Taking
// them clears that flag and sets the changed one, which stays until it is cleared by a call.
TEST(AreaCoverage, TakenFromTheRenderedBuffersWhenPending)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    // Put straight into the buffer in place of a value from a finished reduction.
    v.roam.RenderedBuffer(0)->SetAreaCoverage(0, 42.5);
    ASSERT_TRUE(v.roam.AreaCoveragePending());
    v.roam.UpdateAreaCoverage();
    EXPECT_EQ(v.Sep(0, 0, 0)->AreaCoverage(), 42.5);
    EXPECT_TRUE(v.roam.AreaCoverageChanged());
    EXPECT_FALSE(v.roam.AreaCoveragePending());
    v.roam.ClearAreaCoverageChanged();
    v.roam.RenderedBuffer(0)->SetAreaCoverage(0, 50);
    v.roam.UpdateAreaCoverage(); // not pending: nothing taken
    EXPECT_EQ(v.Sep(0, 0, 0)->AreaCoverage(), 42.5);
}

} // namespace

namespace {

// ---- The colour-managed composite ---------------------------------------------------------------

TEST(Composite, BuiltAfterTheSeparationsAndItsKeyMadeFinalWhenComplete)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb", "B.pgb"})});
    // The next key drawn is 41, held as -41 until the composite is complete.
    v.jobs.SetHighestPageCacheID(40);
    v.roam.AddPage("A.pgb", 16, 16);
    v.roam.AddPage("B.pgb", 16, 16);
    int made = 0;
    // The two slots' managers find every level; the composite's has work.
    v.roam.script = [&made](CScriptedDownSampleManager& m) {
        // The managers are created slot by slot and the composite's last, so the third one made is
        // the composite's.
        m.startStatus = made++ < 2 ? kDownSampleIdle : kDownSampleStarted;
    };
    // As Init, but with colour method 1, which is what brings the composite manager into being.
    v.roam.Initialize(&v.jobs, "In:", 4, 0, false, 1, 0, "", 0, 800, 600, 0, 3, "Work:");
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    CScriptedDownSampleManager* c = v.roam.Composite();
    ASSERT_NE(c, nullptr);
    // An earlier build is stopped and its files released before the new one starts. This order
    // matters, because the new build may need the same files.
    EXPECT_EQ(c->log, (std::vector<std::string>{"AbortDownSample", "ReleaseCacheFiles", "StartCompositeDownSample 2"}));
    EXPECT_EQ(c->startedColorMethod, 1);
    EXPECT_EQ(c->startedJob, 7);
    EXPECT_EQ(v.roam.CompositeID(), -41);
    EXPECT_EQ(v.jobs.GetJob(0)->GetPage(0)->PageCacheID(), -41);
    // The separations must be idle before the composite starts, as it is built from them.
    EXPECT_EQ(v.roam.SeparationsState(), kRoamIdle);
    EXPECT_EQ(v.roam.CompositeState(), kRoamStarted);

    int sw;
    // With the separations done, the slices go to the composite's manager, and its progress is the
    // one reported.
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamRunning);
    EXPECT_EQ(c->Count("DownSampleBands"), 1);
    EXPECT_EQ(v.roam.DownSampleCur(), 10);
    EXPECT_EQ(v.roam.DownSampleSlice(&sw, false, false), kRoamIdle);
    EXPECT_EQ(c->Count("EndDownSample"), 1);
    // The key changes sign only when the composite ends, on the roam manager and on the page
    // alike. A negative key on a page therefore tells of a composite not finished.
    EXPECT_EQ(v.roam.CompositeID(), 41);
    EXPECT_EQ(v.jobs.GetJob(0)->GetPage(0)->PageCacheID(), 41);
    EXPECT_EQ(v.roam.CompositeState(), kRoamIdle);
    EXPECT_FALSE(v.roam.DownSampleBusy());

    // The same separations again: the same composite, nothing restarted.
    c->log.clear();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    // Job, key and mask are unchanged, so the finished composite stays valid and is not built
    // again.
    EXPECT_EQ(c->Count("StartCompositeDownSample"), 0);

    // One separation less: a composite of another mask.
    v.Sep(0, 0, 1)->Deselect();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    EXPECT_EQ(c->Count("StartCompositeDownSample"), 1);
    // Only A is left, bit 0. The key stays 41, since it belongs to the page; the mask tells the
    // page's composites apart.
    EXPECT_EQ(v.roam.CompositeMask(), 1);
    EXPECT_EQ(v.roam.CompositeID(), 41);

    // A second job on view: no composite, its build dropped.
    qvtest::AddRoamJob(v.jobs, 8, {qvtest::RoamPageOf({"C.pgb"})});
    v.roam.AddPage("C.pgb", 16, 16);
    c->log.clear();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    EXPECT_EQ(v.roam.CompositeID(), 0);
    // Stopped and released, but with two jobs on view there is no start after it.
    EXPECT_EQ(c->log, (std::vector<std::string>{"AbortDownSample", "ReleaseCacheFiles"}));
}

// The manager for the composite depends on the colour method given to Initialize, while the key
// depends on the selection alone.
TEST(Composite, NoneWithoutAColourMethodAtInitialisation)
{
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"})});
    v.roam.AddPage("A.pgb", 16, 16);
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    EXPECT_EQ(v.roam.CompositeManager(), nullptr);
    EXPECT_EQ(v.roam.CompositeID(), -1); // the key is still taken and kept
    EXPECT_EQ(v.roam.CompositeState(), kRoamNeverStarted);
}

} // namespace

namespace {

TEST(TestPages, BandsHoldPixelsOfTheirPageCoordinates)
{
    // Checks the generated pages on which the other tests rest: the pixel at (x, y) is y * 16 + x,
    // cut to 8 bits. At a width of 14 the low four bits hold the column and the high four the row,
    // so a shifted row or column shows.
    SView v;
    qvtest::AddRoamJob(v.jobs, 7, {qvtest::RoamPageOf({"A.pgb"}, 14, 12)});
    v.roam.AddPage("A.pgb", 14, 12);
    v.Init();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    CPageBuffer* page = v.roam.SourceBuffer(0);
    ASSERT_EQ(page->ImageWidth(false), 14);
    // Bands are 8 rows high, so 12 rows take two.
    for (int band = 0; band < 2; ++band) {
        ASSERT_TRUE(page->GetBand(band, 0));
        uint8_t const* rows = page->BandPointer(0);
        // The step from row to row comes from the band's state, as a row may take more bytes than
        // its 14 pixels.
        int const rowBytes = page->BandState().RowBytes;
        // The second band holds only 12 - 8 = 4 rows of the page, and its y starts at 0 again. Its
        // last pixel is (8 + 3) * 16 + 13 = 189.
        for (int y = 0; y < std::min(8, 12 - band * 8); ++y)
            for (int x = 0; x < 14; ++x)
                ASSERT_EQ(rows[y * rowBytes + x], uint8_t((band * 8 + y) * 16 + x)) << x << "," << y;
    }
}

} // namespace
