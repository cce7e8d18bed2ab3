// The core's view commands: status toggles and values, paper colour, the
// zoom-level menu and best fit, printing, the window title, the job buttons,
// the crop dialog's entries, crop-selection sets and tools, and closing and
// re-syncing the view.
#include "core/Quarryview.h"
#include "core/ViewRecords.h"

#include "database/ColorLibrary.h"
#include "database/CropSelections.h"
#include "database/Options.h"
#include "database/Status.h"
#include "inputs/JobManager.h"
#include "inputs/cache/DiskGarbageCollector.h"
#include "viewmodel/RoamBase.h"
#include "viewmodel/SelectionCallback.h"

#include "support/ViewCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using qvtest::CViewCore;

namespace {

using Redraws = std::vector<std::array<int, 3>>;

// ---- Toggles ------------------------------------------------------------------------------------------

struct SToggleCase {
    // Becomes the test's name suffix, so it must be unique in the table and made of letters,
    // digits or underscores, as GoogleTest requires.
    char const* name;
    // A pointer to a member function, called as (core.*c.toggle)(), so one test body serves every
    // command.
    void (CQuarryview::*toggle)();
    int32_t CStatusManager::*setting; // null: square pixels (kept by the core)
    // Stored values rather than flags: which number means on differs from setting to setting.
    int32_t before, after;
    std::function<bool(CRoamManager const&)> shown; // the roam manager's state after it
    bool expected;
    int redraw; // the change code of the redraw
};

// Each table row runs through both parameterised tests below, once with a page and once without.
// The plain tests of the same suite name do not use this class or its parameter.
class Toggle : public testing::TestWithParam<SToggleCase> {};

// Square pixels have no field in the status record, so a null pointer selects the core's own
// accessor.
int32_t SettingOf(CViewCore& core, SToggleCase const& c)
{
    return c.setting != nullptr ? core.StatusManager()->*c.setting : core.SquarePixelsSetting();
}

TEST_P(Toggle, FlipsSavesOnceSetsTheRoamManagerAndRedraws)
{
    SToggleCase const& c = GetParam();
    CViewCore core;
    // Pixels twice as wide as high, so that square pixels make a difference.
    core.ShowPage({"A.pgb"}, true, {1, 2, 4, 8}, 64, 48, 300, 600);
    // Written straight into the record, past the core, so that the save counted below comes from
    // the toggle alone.
    if (c.setting != nullptr)
        core.StatusManager()->*c.setting = c.before;
    (core.*c.toggle)();
    EXPECT_EQ(SettingOf(core, c), c.after);
    EXPECT_EQ(core.store.statusSaves, 1);
    EXPECT_EQ(c.shown(*core.RoamManager()), c.expected);
    // Compares the whole list, so a second redraw or a shifted origin would fail as well.
    EXPECT_EQ(core.redraws, (Redraws{{c.redraw, 0, 0}}));
}

TEST_P(Toggle, WithoutAPageOnlyTheSettingChangesAndIsSaved)
{
    SToggleCase const& c = GetParam();
    CViewCore core;
    if (c.setting != nullptr)
        core.StatusManager()->*c.setting = c.before;
    (core.*c.toggle)();
    EXPECT_EQ(SettingOf(core, c), c.after);
    EXPECT_EQ(core.store.statusSaves, 1);
    EXPECT_TRUE(core.redraws.empty());
    // Matters for the DuplexOn row, whose toggle opens this window when a page is shown.
    EXPECT_TRUE(core.CallsOf("UIShowDuplexWindow").empty());
}

// Every row but TrapColorOff turns its feature on. On is stored as 2 for trap black, view black,
// ink limits and negative, as 3 for trap colour, and as 1 for comparison, gamut, duplex and square
// pixels. The square-pixel row cannot set its start value and relies on the core beginning at 2.
INSTANTIATE_TEST_SUITE_P(
    Table, Toggle,
    testing::Values(
        SToggleCase{"TrapBlack", &CQuarryview::ToggleTrapBlack, &CStatusManager::TrapBlack, 1, 2,
                    [](CRoamManager const& r) { return r.TrapBlack(); }, true, 0},
        // Any value but 3 turns trap colour on.
        SToggleCase{"TrapColorFromOne", &CQuarryview::ToggleTrapColor, &CStatusManager::TrapColor, 1, 3,
                    [](CRoamManager const& r) { return r.TrapColor(); }, true, 0},
        SToggleCase{"TrapColorFromTwo", &CQuarryview::ToggleTrapColor, &CStatusManager::TrapColor, 2, 3,
                    [](CRoamManager const& r) { return r.TrapColor(); }, true, 0},
        SToggleCase{"TrapColorOff", &CQuarryview::ToggleTrapColor, &CStatusManager::TrapColor, 3, 1,
                    [](CRoamManager const& r) { return r.TrapColor(); }, false, 0},
        SToggleCase{"ViewBlack", &CQuarryview::ToggleViewBlack, &CStatusManager::ViewBlack, 1, 2,
                    [](CRoamManager const& r) { return r.ViewBlack(); }, true, 0},
        SToggleCase{"InkLimits", &CQuarryview::ToggleInkLimits, &CStatusManager::InkLimits, 1, 2,
                    [](CRoamManager const& r) { return r.InkLimits(); }, true, 0},
        SToggleCase{"CompareOn", &CQuarryview::ToggleCompareSeparations, &CStatusManager::CompareSeparations, 2, 1,
                    [](CRoamManager const& r) { return r.CompareSeparations(); }, true, 0},
        SToggleCase{"GamutOn", &CQuarryview::ToggleGamutCheck, &CStatusManager::GamutCheck, 2, 1,
                    [](CRoamManager const& r) { return r.GamutCheck(); }, true, 0},
        SToggleCase{"DuplexOn", &CQuarryview::ToggleDuplexView, &CStatusManager::DuplexView, 2, 1,
                    [](CRoamManager const& r) { return r.Duplex(); }, true, 0},
        SToggleCase{"NegativeOn", &CQuarryview::ToggleShowNegative, &CStatusManager::ShowNegative, 1, 2,
                    [](CRoamManager const& r) { return r.ShowNegative(); }, true, 0},
        // The pixel shape changes: redraw with change 1.
        SToggleCase{"SquarePixels", &CQuarryview::ToggleSquarePixels, nullptr, 2, 1,
                    [](CRoamManager const& r) { return r.SquarePixels(); }, true, 1}),
    [](testing::TestParamInfo<SToggleCase> const& info) { return std::string(info.param.name); });

TEST(Toggle, InkLimitsHandTheStoredLimitsAndColoursToTheRoamManager)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    CColor red, blue;
    red.SetRGB(1, 0, 0);
    blue.SetRGB(0, 0, 1);
    // The limits are set while the feature is off, so the later toggle is the step that has to
    // hand them over.
    core.SetMaxInkLimit(310);
    core.SetMinInkLimit(4);
    core.SetMaxInkLimitColor(&blue);
    // Off: stored and saved, not shown.
    EXPECT_EQ(core.store.statusSaves, 3);
    EXPECT_FALSE(core.RoamManager()->InkLimits());
    EXPECT_TRUE(core.redraws.empty());
    core.ToggleInkLimits();
    EXPECT_TRUE(core.RoamManager()->InkLimits());
    // Comes from the stored value: the roam manager is checked after the toggle, with no setter
    // called in between.
    EXPECT_EQ(core.RoamManager()->InkLimitMax(), 310);
    EXPECT_EQ(core.RoamManager()->InkLimitMin(), 4);
    // On: the same value again is neither saved nor drawn.
    int const saves = core.store.statusSaves;
    core.SetMaxInkLimit(310);
    core.SetMaxInkLimitColor(&blue);
    EXPECT_EQ(core.store.statusSaves, saves);
    // Still the one redraw from the toggle; the two repeated values have added none.
    EXPECT_EQ(core.redraws.size(), 1u);
    core.SetMinInkLimit(9);
    EXPECT_EQ(core.RoamManager()->InkLimitMin(), 9);
    // A changed limit while the feature is on draws at once: the toggle's redraw plus this one.
    EXPECT_EQ(core.redraws.size(), 2u);
}

TEST(Toggle, DuplexViewShowsItsWindowWithTheFlipBeforeTheRoamManagerTurnsIt)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    core.StatusManager()->DuplexFlip = 5;
    core.ToggleDuplexView();
    auto shown = core.CallsOf("UIShowDuplexWindow");
    ASSERT_EQ(shown.size(), 1u);
    // Hook arguments are recorded as text, so the flip from the status record is compared as "5".
    EXPECT_EQ(shown[0].args, (std::vector<std::string>{"true", "5"}));
}

TEST(Toggle, ColourManagementTwiceReturnsToTheOptionsMethod)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    core.OptionsManager()->SetColorMethod(static_cast<CM_Type>(2));
    core.ToggleColorManagement();
    EXPECT_FALSE(core.ColorManagementOn());
    // Off sends method 0 to the roam manager, while the options keep 2; that kept value is what
    // the second toggle brings back.
    EXPECT_EQ(core.RoamManager()->ColorMethod(), 0);
    core.ToggleColorManagement();
    EXPECT_TRUE(core.ColorManagementOn());
    EXPECT_EQ(core.RoamManager()->ColorMethod(), 2);
}

TEST(Toggle, NegativeGoesToTheSelectedJobsAndMarksTheirThumbnailsStale)
{
    CViewCore core;
    core.ShowPage({"A.pgb"}, false);
    CRIPPage* page = core.jobs->GetJob(0)->GetPage(0);
    // A positive identifier stands for a usable thumbnail. Marking it stale negates it, so 17
    // becomes -17 and the number itself is not lost.
    page->SetThumbnailID(17);
    page->SetThumbnailSeps(1);
    core.ToggleShowNegative();
    // The job's own view settings take the stored value 2, the same number the status record uses
    // for negative on.
    EXPECT_EQ(core.jobs->GetJob(0)->ViewSettings().negative, 2);
    EXPECT_EQ(page->ThumbnailID(), -17);
    EXPECT_EQ(page->ThumbnailSeps(), 1); // the identifier only
}

TEST(WindowToggle, ThumbnailsHiddenBringBackTheSeparationsWindowWhenItsSettingIsOn)
{
    CViewCore core;
    core.StatusManager()->SeparationsWindow = 1;
    // Hiding the thumbnails brings up the other window because its setting, put at 1 above, still
    // says it is wanted.
    core.ToggleThumbnails(); // 1 -> 2: hidden
    EXPECT_EQ(core.StatusManager()->Thumbnails, 2);
    EXPECT_EQ(core.CallsOf("UIShowThumbnails")[0].args[0], "false");
    ASSERT_EQ(core.CallsOf("UIShowSeparationsWindow").size(), 1u);
    EXPECT_EQ(core.CallsOf("UIShowSeparationsWindow")[0].args[0], "true");
    // Cleared so that the count after the second toggle does not include the first one's call.
    core.ClearCalls();
    core.ToggleThumbnails(); // shown: the separations window goes
    ASSERT_EQ(core.CallsOf("UIShowSeparationsWindow").size(), 1u);
    EXPECT_EQ(core.CallsOf("UIShowSeparationsWindow")[0].args[0], "false");
    // One save for each toggle; showing or hiding the separations window adds none of its own.
    EXPECT_EQ(core.store.statusSaves, 2);
}

// ---- Values ---------------------------------------------------------------------------------------------

struct SGridCase {
    // The size as typed and the size expected after rounding to three significant digits.
    float in, stored;
};

class GridSize : public testing::TestWithParam<SGridCase> {};

TEST_P(GridSize, RoundedToThreeSignificantDigitsAndSavedOnceForTheSameValue)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    // With 2 the grid lines are on, so the page view must take the new size too; the test with 1
    // below covers the other branch.
    core.StatusManager()->GridLines = 2;
    core.SetGridSize(GetParam().in);
    EXPECT_FLOAT_EQ(core.GridSize(), GetParam().stored);
    EXPECT_EQ(core.store.statusSaves, 1);
    EXPECT_FLOAT_EQ(core.view->GridSize(), GetParam().stored);
    core.SetGridSize(GetParam().in);
    // Both repeats reduce to the value already held, as 12.345 and 12.3 both give 12.3. The single
    // save shows that the comparison is made on rounded values.
    core.SetGridSize(GetParam().stored);
    EXPECT_EQ(core.store.statusSaves, 1);
}

// Digits count from the first non-zero one: 12.345 keeps one decimal and 1.2345 keeps two. The
// rows 99.96 and 9.999 carry over into another digit before the point and give 100 and 10.
INSTANTIATE_TEST_SUITE_P(Table, GridSize,
                         testing::Values(SGridCase{12.345f, 12.3f}, SGridCase{123.45f, 123.0f},
                                         SGridCase{1.2345f, 1.23f}, SGridCase{99.96f, 100.0f},
                                         SGridCase{123.5f, 124.0f}, SGridCase{9.999f, 10.0f}));

TEST(GridSize, GridLinesOffStoreTheSizeWithoutTouchingTheView)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    core.StatusManager()->GridLines = 1;
    float const before = core.view->GridSize();
    core.SetGridSize(5.557f);
    EXPECT_FLOAT_EQ(core.GridSize(), 5.56f);
    // The view's size is compared with what it was before the call, not with a fixed default.
    EXPECT_FLOAT_EQ(core.view->GridSize(), before);
}

TEST(HandSpeed, EachSpeedOnceAndOnToThePageView)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    core.SetHandSpeed3();
    EXPECT_EQ(core.HandSpeed(), 3);
    EXPECT_EQ(core.view->HandSpeed(), 3);
    // The same speed again must not be saved: four calls, three saves.
    core.SetHandSpeed3();
    core.SetHandSpeed2();
    EXPECT_EQ(core.view->HandSpeed(), 2);
    core.SetHandSpeed1();
    EXPECT_EQ(core.view->HandSpeed(), 1);
    EXPECT_EQ(core.store.statusSaves, 3);
}

// ---- Paper colour ------------------------------------------------------------------------------------------

class PaperColor : public testing::Test {
protected:
    void SetUp() override
    {
        // Library colours 0 to 3; 0 and 3 are white and a grey no other has.
        float const rgb[4][3] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0.5f, 0.25f, 0.75f}};
        // Inserted by index, so the position in the library is known; the tests depend on colour 0
        // being treated differently from colour 3.
        for (int i = 0; i < 4; ++i) {
            CColor c;
            c.SetRGB(rgb[i][0], rgb[i][1], rgb[i][2]);
            c.SetColorName(("Paper " + std::to_string(i)).c_str());
            ASSERT_TRUE(core.ColorManager()->InsertColor(i, &c));
        }
        core.ShowPage({"A.pgb"});
        page = core.jobs->GetJob(0)->GetPage(0);
        // Set after the page is shown, as a valid thumbnail with one separation; the tests then
        // look for the negated identifier and the cleared count.
        page->SetThumbnailID(21);
        page->SetThumbnailSeps(1);
        // A paper that is none of the library's.
        core.StatusManager()->PaperColor.SetRGB(0.1f, 0.1f, 0.1f);
    }

    CViewCore core;
    CRIPPage* page = nullptr;
};

TEST_F(PaperColor, AColourMatchingLibraryColourZeroKeepsNoIdentifier)
{
    CColor white;
    white.SetRGB(1, 1, 1);
    core.SetPaperColor(&white);
    // A match at library index 0 counts as no identifier, stored as -1, although the colour itself
    // is taken over.
    EXPECT_EQ(core.PaperColor()->ID(), -1);
    EXPECT_EQ(core.store.statusSaves, 1);
    // No identifier, so the subset menu has nothing to follow; the next test, with a match at
    // index 3, expects one call.
    EXPECT_TRUE(core.CallsOf("UIUpdatePaperColorSubsetMenu").empty());
    EXPECT_EQ(core.RoamManager()->PaperColor().fRed, 1.0f);
    // The jobs already record no paper colour: nothing to redo.
    EXPECT_EQ(page->ThumbnailID(), 21);
}

TEST_F(PaperColor, AColourMatchingALaterLibraryColourTakesItsIdentifierAndTheThumbnailsGoStale)
{
    CColor grey;
    grey.SetRGB(0.5f, 0.25f, 0.75f);
    core.SetPaperColor(&grey);
    // The identifier is asked from the library rather than assumed to equal the index 3.
    int const id = core.ColorManager()->GetColor(3)->ID();
    EXPECT_EQ(core.PaperColor()->ID(), id);
    EXPECT_EQ(core.jobs->GetJob(0)->ViewSettings().paperColor, id);
    EXPECT_EQ(page->ThumbnailID(), -21);
    // A new paper colour also clears the thumbnail's separation count, where the negative toggle
    // leaves it alone.
    EXPECT_EQ(page->ThumbnailSeps(), 0);
    EXPECT_EQ(core.CallsOf("UIUpdatePaperColorSubsetMenu").size(), 1u);
    // The chosen colour has entered the recent list.
    EXPECT_EQ(core.ColorManager()->NumberRecentColors(), 1);
    EXPECT_EQ(core.redraws, (Redraws{{0, 0, 0}}));
    // The same colour again changes nothing.
    core.SetPaperColor(&grey);
    // Still the single save from the first call.
    EXPECT_EQ(core.store.statusSaves, 1);
}

// ---- Zoom-level menu and best fit --------------------------------------------------------------------------

TEST(ZoomMenu, WithoutAViewAnEmptyListAndLevelsReady)
{
    CViewCore core;
    core.UpdateZoomLevelMenu();
    EXPECT_EQ(core.zoomCount, 0);
    // An empty list counts as ready, so nobody waits for levels that will not come.
    EXPECT_TRUE(core.ZoomLevelsReady());
}

TEST(ZoomMenu, ALadderOf140LevelsFillsARecordForEachLevel)
{
    // A large custom reduction factor grows the ladder past 128 levels.
    std::vector<int> factors;
    // 137 reduction factors; the remaining 140 - 137 = 3 levels are the magnified ones in front,
    // which start at 800%.
    for (int f = 1; f <= 137; ++f)
        factors.push_back(f);
    CViewCore core;
    core.ShowPage({"A.pgb"}, true, factors, 2000, 2000);
    ASSERT_EQ(core.RoamManager()->ZoomLevelCount(), 140);
    core.UpdateZoomLevelMenu();
    ASSERT_EQ(core.zoomCount, 140);
    SLevelInfo last;
    // Index 139 is the last record, so its label shows that the list was filled to its end and not
    // just sized.
    core.RoamManager()->GetLevelInfo(139, &last);
    EXPECT_STREQ(core.zoomLevels[139].label, last.label);
    EXPECT_STREQ(core.zoomLevels[0].label, "800%");
}

// The finest level at which the whole page fits, searched by hand over the
// ladder's zooms.
int HandBestFit(CRoamManager& roam, int current, int frameW, int frameH)
{
    // Returns the index of the first level that shows the whole page, or the coarsest level if
    // none does. The size is the one at the current level, so each candidate is scaled by the
    // ratio of the two zooms.
    int w = 0, h = 0;
    roam.GetImageSize(&w, &h, true, true, true);
    int best = roam.ZoomLevelCount() - 1;
    for (int level = 0; level < roam.ZoomLevelCount(); ++level) {
        double const s = roam.LevelZoom(level) / roam.LevelZoom(current);
        // An exact fit counts. A page of 256 x 192 in a frame of 64 x 48 fits at a quarter; one
        // pixel less in width needs the eighth, 32 x 24.
        if (w * s <= frameW && h * s <= frameH) {
            best = level;
            break;
        }
    }
    return best;
}

TEST(BestFit, TheFinestLevelThatShowsTheWholePage)
{
    struct SCase {
        int frameW, frameH;
    };
    // The frames cover distinct cases: 130 x 1000 is limited by width alone and takes the half,
    // 128 x 96. 64 x 48 and 63 x 48 lie on either side of an exact fit. 5 x 5 and 1 x 1 are
    // smaller than the coarsest level, 32 x 24, and must still give a valid index.
    for (SCase c : {SCase{800, 600}, SCase{300, 200}, SCase{130, 1000}, SCase{64, 48}, SCase{63, 48},
                    SCase{5, 5}, SCase{1, 1}}) {
        // A new core for each frame, so no level chosen for one case carries over into the next.
        CViewCore core;
        core.ShowPage({"A.pgb"}, true, {1, 2, 4, 8}, 256, 192);
        core.SetViewSize(c.frameW, c.frameH);
        int const expected = HandBestFit(*core.RoamManager(), core.ZoomLevel(), c.frameW, c.frameH);
        EXPECT_EQ(core.BestFitLevel(), expected) << c.frameW << " x " << c.frameH;
        EXPECT_LT(core.BestFitLevel(), core.RoamManager()->ZoomLevelCount());
    }
}

TEST(BestFit, ZoomBestFitAndActualPixelsSetThoseLevels)
{
    CViewCore core;
    core.ShowPage({"A.pgb"}, true, {1, 2, 4, 8}, 256, 192);
    core.SetViewSize(100, 100);
    int const fit = core.BestFitLevel();
    // In a frame of 100 x 100 the half, 128 x 96, is too wide and the quarter fits. The fit
    // therefore lies past actual pixels, and the two commands below reach different levels.
    ASSERT_GT(fit, core.RoamManager()->ZoomInLevels());
    core.ZoomBestFit();
    EXPECT_EQ(core.ZoomLevel(), fit);
    // The roam manager keeps its own level, which has to move together with the core's.
    EXPECT_EQ(core.RoamManager()->DownSampleLevel(), fit);
    core.ZoomActualPixels();
    EXPECT_EQ(core.ZoomLevel(), core.RoamManager()->ZoomInLevels());
    core.ZoomIn();
    // Level numbers grow toward coarser images, so zooming in goes one down.
    EXPECT_EQ(core.ZoomLevel(), core.RoamManager()->ZoomInLevels() - 1);
}

// Zoom Out waits for a level not made yet; Best Fit pressed meanwhile asks
// for the level still on view. The view must stay at the fit, also once the
// zoom-out level is made: the operator's last word counts.
TEST(BestFit, PressedWhileAZoomWaitsForItsLevelTheViewStaysAtTheFit)
{
    CViewCore core;
    core.ShowPage({"A.pgb"}, true, {1, 2, 4, 8}, 256, 192);
    core.SetViewSize(100, 100);
    int const fit = core.BestFitLevel();
    int const Z = core.RoamManager()->ZoomInLevels();
    // There must be a coarser level to zoom out to: the fit is the quarter, and the eighth
    // remains.
    ASSERT_LT(fit + 1, core.RoamManager()->ZoomLevelCount());
    auto* m = core.roam->Manager(0);
    // The manager's levels start at actual pixels, the ladder's at the finest magnification;
    // subtracting Z converts the one into the other.
    m->SetLevel(fit - Z, true, true, kLevelComplete);
    core.ZoomBestFit();
    ASSERT_EQ(core.ZoomLevel(), fit);

    // From here on a level asked for is reported as started and not as finished, so the zoom has
    // to wait.
    m->startStatus = kDownSampleStarted;
    core.ZoomOut();
    ASSERT_EQ(core.ZoomLevel(), fit) << "the zoom-out level is not made: the view waits at the fit";
    ASSERT_EQ(core.RoamManager()->AwaitedLevel(), fit + 1);

    core.ZoomBestFit();
    EXPECT_EQ(core.ZoomLevel(), fit);
    // A negative level means that none is awaited; the repeated Best Fit has to withdraw the
    // request although the view is already at that level.
    EXPECT_LT(core.RoamManager()->AwaitedLevel(), 0) << "Best Fit left the zoom-out awaited";
    EXPECT_LT(core.RoamManager()->SwitchToLevel(), 0);

    // The zoom-out level made: no switch is reported for it.
    m->SetLevel(fit + 1 - Z, true, true, kLevelComplete);
    m->status = kDownSampleBandsDone;
    // Starts from the value for no level, so the first comparison cannot be met by chance.
    int switchTo = kNoLevel;
    // Bounded at 20 slices, so a reduction that stays busy cannot hang the test.
    for (int i = 0; i < 20 && core.RoamManager()->DownSampleBusy(); ++i) {
        core.RoamManager()->DownSampleSlice(&switchTo, false, true);
        EXPECT_NE(switchTo, fit + 1) << "the view would jump to the zoom given up";
    }
}

// Zoom keys pressed while their levels are not made yet add up as they do
// once made: In then Out is back at the fit (no zoom left awaited), In twice
// waits for the level two steps in, Out from there for one step in.
TEST(ZoomKeys, PressedBeforeTheirLevelsAreMadeTheyStepFromTheLevelAwaited)
{
    CViewCore core;
    core.ShowPage({"A.pgb"}, true, {1, 2, 4, 8, 16, 32, 64}, 4096, 3072);
    core.SetViewSize(100, 100);
    // A width of 4096 gives 128 at a factor of 32 and 64 at a factor of 64, so the fit in a frame
    // of 100 is the coarsest level and leaves room to zoom in.
    int const fit = core.BestFitLevel();
    int const Z = core.RoamManager()->ZoomInLevels();
    // Zooming in must be able to wait for these levels, so they have to be levels made in files;
    // the test depends on two of them.
    ASSERT_TRUE(core.RoamManager()->CachedLevel(fit - 2)) << "two levels of files finer than the fit";
    auto* m = core.roam->Manager(0);
    m->SetLevel(fit - Z, true, true, kLevelComplete);
    core.ZoomBestFit();
    ASSERT_EQ(core.ZoomLevel(), fit);
    // Set after the fit is on view, so that level is ready and the ones asked for next are not.
    m->startStatus = kDownSampleStarted;

    core.ZoomIn();
    ASSERT_EQ(core.RoamManager()->AwaitedLevel(), fit - 1);
    core.ZoomOut();
    EXPECT_EQ(core.ZoomLevel(), fit);
    // Out steps from the awaited level, fit - 1, back to the fit. As that is already on view, the
    // request ends instead of being replaced.
    EXPECT_LT(core.RoamManager()->AwaitedLevel(), 0) << "In then Out left a zoom awaited";

    core.ZoomIn();
    core.ZoomIn();
    // The second press counts from the awaited fit - 1; counted from the level on view it would
    // ask for fit - 1 again.
    EXPECT_EQ(core.RoamManager()->AwaitedLevel(), fit - 2);
    core.ZoomOut();
    // One step back from fit - 2. This is not the level on view, so a zoom is still awaited.
    EXPECT_EQ(core.RoamManager()->AwaitedLevel(), fit - 1);
    EXPECT_EQ(core.ZoomLevel(), fit) << "nothing is on view but the fit until a level is made";
}

TEST(NoRoamManager, TheViewCommandsDoNothing)
{
    CViewCore core;
    core.SetPageOnView(true); // a stale flag must not lead anywhere
    // With the page flag set, only a test for the roam manager itself can stop these commands.
    core.SetZoomLevel(3);
    core.ZoomBestFit();
    core.ZoomActualPixels();
    core.ZoomOut();
    core.RotateRight();
    core.MirrorFlip();
    core.PreparePrintData(300, 300);
    core.PreparePrintDataToFit(1000, 800);
    // Level, orientation and save count have their start values, so no command went halfway before
    // it stopped.
    EXPECT_EQ(core.ZoomLevel(), 0);
    EXPECT_EQ(core.StatusManager()->Orientation, 0);
    EXPECT_EQ(core.store.statusSaves, 0);
    EXPECT_FALSE(core.PrintPending());
    EXPECT_TRUE(core.Calls().empty() || core.CallsOf("UIShowPrintingDialog").empty());
    EXPECT_TRUE(core.CallsOf("UIRefreshPageList").empty());
}

TEST(Orientation, ATurnIsStoredInTheStatusRecordAndTheSelectedJobs)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    // A valid thumbnail, so that the turn has something to mark stale.
    core.jobs->GetJob(0)->GetPage(0)->SetThumbnailID(5);
    core.RotateRight();
    int const turned = core.RoamManager()->Orientation();
    EXPECT_EQ(turned, 2); // a quarter turn clockwise
    EXPECT_EQ(core.StatusManager()->Orientation, 2);
    // The job keeps its own orientation, so the turn belongs to the selected job as well as to the
    // status record.
    EXPECT_EQ(core.jobs->GetJob(0)->ViewSettings().orientation, 2);
    EXPECT_EQ(core.jobs->GetJob(0)->GetPage(0)->ThumbnailID(), -5);
    EXPECT_EQ(core.store.statusSaves, 1);
    core.MirrorFlip();
    // Mirroring maps an orientation n to (9 - n) mod 8: the 2 left by the quarter turn becomes 7,
    // and a second mirroring would bring back 2.
    EXPECT_EQ(core.StatusManager()->Orientation, (9 - 2) % 8);
}

// ---- Printing ------------------------------------------------------------------------------------------------

TEST(Printing, ReadyDataPrintsAtOnceWithTheDialogClosedBeforeThePrint)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    // The point of this test is the direct path, so no reduction may be under way before the print
    // is prepared.
    ASSERT_FALSE(core.RoamManager()->DownSampleBusy());
    core.PreparePrintData(0, 0); // the level on view
    // The order is the subject: progress ends and the dialog closes before UIPrintView, and the
    // title is set last.
    EXPECT_EQ(core.HookOrder({"UIShowPrintingDialog", "UIBeginProgress", "UIEndProgress", "UIHidePrintingDialog",
                              "UIPrintView", "UISetTitle"}),
              (std::vector<std::string>{"UIShowPrintingDialog", "UIBeginProgress", "UIEndProgress",
                                        "UIHidePrintingDialog", "UIPrintView", "UISetTitle"}));
    EXPECT_FALSE(core.PrintPending());
    EXPECT_FALSE(core.Printing());
    // Nothing switched: no redraw for printing.
    EXPECT_TRUE(core.redraws.empty());
    auto title = core.CallsOf("UISetTitle");
    // The last title is the plain program name, not one that belongs to the print.
    EXPECT_EQ(title.back().args[0], "Quarryview");
}

TEST(Printing, APendingPrintStartsWhenTheZoomMenuFollowsTheFinishedReduction)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    // A third of the resolution: no level of the ladder, and no manager
    // has it yet.
    core.PreparePrintData(100, 100);
    // The request is remembered and the call returns; nothing has been printed by then.
    ASSERT_TRUE(core.PrintPending());
    EXPECT_TRUE(core.CallsOf("UIPrintView").empty());
    // A menu update during the reduction must not start the print early.
    core.UpdateZoomLevelMenu(); // still reducing
    EXPECT_TRUE(core.CallsOf("UIPrintView").empty());
    int switchTo = 0;
    // Does the reduction by hand, at most 50 slices; the assertion after the loop fails if it has
    // not finished by then.
    for (int i = 0; i < 50 && core.RoamManager()->DownSampleBusy(); ++i)
        core.RoamManager()->DownSampleSlice(&switchTo, false, true);
    ASSERT_FALSE(core.RoamManager()->DownSampleBusy());
    // The same call as before now finds the reduction finished, and this is the step that starts
    // the waiting print.
    core.UpdateZoomLevelMenu();
    ASSERT_EQ(core.CallsOf("UIPrintView").size(), 1u);
    EXPECT_FALSE(core.PrintPending());
}

TEST(Printing, ASwitchedLevelRedrawsBeforeAndAfterThePrint)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    // With the half already made, 150 out of 300 needs no reduction, so the print runs inside
    // PreparePrintData.
    core.roam->Manager(0)->SetLevel(1, true, true, 0); // 50 % is cached
    core.PreparePrintData(150, 150);
    ASSERT_EQ(core.CallsOf("UIPrintView").size(), 1u);
    // One redraw for the switch to the print level and one for the way back, both with the same
    // change code and no offset.
    EXPECT_EQ(core.redraws, (Redraws{{129, 0, 0}, {129, 0, 0}}));
    EXPECT_EQ(core.CallsOf("UIPrintView")[0].args, (std::vector<std::string>{"150", "150"}));
}

TEST(Printing, EndPrintingRestoresTheStatusLineAndClosesTheDialog)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    // Sets both print flags by hand, which allows EndPrinting to be tested without running a
    // print.
    core.SetPrintFlags(true, true);
    core.EndPrinting();
    EXPECT_FALSE(core.Printing());
    EXPECT_EQ(core.HookOrder({"UIEndProgress", "UIHidePrintingDialog", "UISetStatusText"}),
              (std::vector<std::string>{"UIEndProgress", "UIHidePrintingDialog", "UISetStatusText"}));
    EXPECT_EQ(core.CallsOf("UIEndProgress")[0].args, (std::vector<std::string>{"true", "false"}));
}

// ---- The window title -------------------------------------------------------------------------------------

class Title : public testing::Test {
protected:
    // A job named "Brochure" of one page with these separation colour names,
    // every one selected, current in input 0.
    void Make(std::vector<std::string> const& colors)
    {
        // One file per colour, S0.pgb, S1.pgb and so on; they become the separations of a single
        // page.
        std::vector<std::string> files;
        for (size_t i = 0; i < colors.size(); ++i)
            files.push_back("S" + std::to_string(i) + ".pgb");
        core.ShowPage(files, false);
        CRIPJob* job = core.jobs->GetJob(0);
        // Takes the fixture's name member, so a test that wants another name must set it before
        // calling Make.
        job->SetJobName(name.c_str());
        for (size_t i = 0; i < colors.size(); ++i)
            job->GetPage(0)->GetSep(int(i))->SetColorName(colors[i].c_str());
        CConnectionManager* kinds[CQuarryview::kMaxInputKinds] = {};
        int const n = core.MakeInputKindManagers(kinds);
        // The title is built from the current input and its current job, so the visible inputs
        // need real kind managers before a connection can be inserted.
        core.VisibleInputs()->Init(core.DataBase(), core.UserManager(), core.SiteManager(), core.DiskCache(), n,
                                   kinds, false);
        CTestConnection input;
        input.SetName("Proofs");
        ASSERT_TRUE(core.VisibleInputs()->InsertConnection(0, &input, kTestConnectionType));
        // The title names the current job of the current input; both have to be set, this one and
        // the one on the next line.
        core.VisibleInputs()->GetConnection(0, kConnectionAll)->SetCurrentJob(0);
        core.SetCurrentInputForTest(0);
        std::string page;
        // Asked from the job manager, so the expected titles do not repeat how a page is named.
        core.jobs->GetPageDisplayName(&page, job, job->GetPage(0));
        pageText = page;
    }
    // Adds a library colour whose alias supplies the letter in the title; without a matching
    // colour the separation's own first letter is used.
    void AddLibraryColor(char const* colorName, char const* alias)
    {
        CColor c;
        c.SetColorName(colorName);
        c.SetColorAlias(alias);
        core.ColorManager()->InsertColor(core.ColorManager()->NumberColors(), &c);
    }

    CViewCore core;
    std::string name = "Brochure";
    std::string pageText;
};

TEST_F(Title, FourSeparationsWithOneLetterAliasesEndInTheirLetters)
{
    AddLibraryColor("Cyan", "C");
    AddLibraryColor("Magenta", "M");
    AddLibraryColor("Yellow", "Y");
    AddLibraryColor("Black", "K");
    Make({"cyan", "MAGENTA", "Yellow", "Black"}); // letter case does not matter
    core.SetDocumentTitle(false);
    auto titles = core.CallsOf("UISetTitle");
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].args[0], "Brochure - " + pageText + " [CMYK]");
}

TEST_F(Title, ASeparationWithoutLibraryColourGivesItsOwnFirstLetter)
{
    AddLibraryColor("Cyan", "C");
    Make({"Cyan", "Pantone 123"});
    core.SetDocumentTitle(false);
    // C comes from the alias of Cyan, P from the name Pantone 123, which is not in the library.
    EXPECT_EQ(core.CallsOf("UISetTitle")[0].args[0], "Brochure - " + pageText + " [CP]");
}

TEST_F(Title, AnOverLongTitleLeavesTheOldOne)
{
    // 255 letters of 256 separations never fit beside a name and a page.
    name = "J";
    // The separations alone give 256 letters, more than the 255 characters a title may have, so
    // even a one-letter job name cannot help.
    Make(std::vector<std::string>(256, "Spot"));
    core.SetDocumentTitle(false);
    // An over-long title is not cut short: the hook is not called at all.
    EXPECT_TRUE(core.CallsOf("UISetTitle").empty());
}

TEST_F(Title, TheLongestTitleThatFitsIsSet)
{
    Make({"Spot"});
    // Name, page text and letters with the format's six characters: 255.
    CRIPJob* job = core.jobs->GetJob(0);
    CRIPPage* page = job->GetPage(0);
    // The six fixed characters are the three of " - ", the two of " [" and the closing bracket.
    // With 120 for the name, what is left of 255 after the page text goes to the letters.
    size_t const letters = 255 - 6 - 120 - pageText.size();
    while (size_t(page->GetSepCount()) < letters) {
        // Copied to a local first, so the insertion does not read from the list it is growing.
        CRIPSep sep = *page->GetSep(0);
        page->InsertSep(page->GetSepCount(), sep);
    }
    job->SetJobName(std::string(120, 'n').c_str());
    core.SetDocumentTitle(false);
    ASSERT_EQ(core.CallsOf("UISetTitle").size(), 1u);
    EXPECT_EQ(core.CallsOf("UISetTitle")[0].args[0],
              std::string(120, 'n') + " - " + pageText + " [" + std::string(letters, 'S') + "]");
    core.ClearCalls();
    // One character more makes 256, which is the first length refused.
    job->SetJobName(std::string(121, 'n').c_str());
    core.SetDocumentTitle(false);
    EXPECT_TRUE(core.CallsOf("UISetTitle").empty());
}

TEST(PlainTitle, TheUserInBracketsWhenSomeoneIsLoggedIn)
{
    CViewCore core;
    // Called before a user name is set, so the first title shows the form without brackets.
    core.SetDocumentTitle(true);
    core.User().SetUserName("Operator");
    core.SetDocumentTitle(true);
    auto titles = core.CallsOf("UISetTitle");
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0].args[0], "Quarryview");
    EXPECT_EQ(titles[1].args[0], "Quarryview [Operator]");
}

// ---- Job buttons ------------------------------------------------------------------------------------------

struct SButtonsCase {
    char const* name;
    // The buttons depend on the selected jobs taken together, so a row may give several locations;
    // the icon shows the first one's.
    std::vector<int> locations; // of the selected jobs; the first is the current one
    int stateOfFirst;           // its state word
    bool canDelete, canOutput;
    bool folderOutput;          // the input's output folder is on
    // Recorded as text in the order in which the hook gets its arguments; B builds such a list.
    std::vector<std::string> enabled; // delete, output, approve, reject
    // Placed last with defaults, so only the two rows that withhold one of these rights have to
    // give them.
    bool canApprove = true, canReject = true;
};

class JobButtons : public testing::TestWithParam<SButtonsCase> {};

TEST_P(JobButtons, FollowTheLocationsOfTheSelectedJobsAndTheRights)
{
    SButtonsCase const& c = GetParam();
    CViewCore core;
    core.ShowPage({"A.pgb"}, false);
    // The job from ShowPage is removed, so the list holds just the jobs at the row's locations and
    // index 0 is the row's first.
    core.jobs->RemoveJob(0);
    for (int location : c.locations)
        qvtest::AddRoamJob(*core.jobs, 3, {qvtest::RoamPageOf({"A.pgb"})}, location);
    CRIPJob* first = core.jobs->GetJob(0);
    // Set on the first job only; for a job in location 0 this word decides whether it may be
    // output.
    first->SetReservedFlag(static_cast<uint8_t>(c.stateOfFirst));
    core.SetRights(c.canDelete, c.canOutput, c.canApprove, c.canReject);
    core.SetCurrentInputForTest(0);
    CTestConnection input;
    input.SetOutput(c.folderOutput);
    core.UpdateJobButtons(&input, 0, first);
    auto buttons = core.CallsOf("UIEnableInputButtons");
    ASSERT_EQ(buttons.size(), 1u);
    // One call carries the state of all four buttons, so they are compared together.
    EXPECT_EQ(buttons[0].args, c.enabled);
    auto icon = core.CallsOf("UISetJobIcon");
    ASSERT_EQ(icon.size(), 1u);
    EXPECT_EQ(icon[0].args, (std::vector<std::string>{"0", std::to_string(c.locations[0]),
                                                      std::to_string(c.stateOfFirst)}));
}

// Writes four flags as the text the hook recorder stores, in the order delete, output, approve,
// reject.
std::vector<std::string> B(bool d, bool o, bool a, bool r)
{
    auto s = [](bool v) { return std::string(v ? "true" : "false"); };
    return {s(d), s(o), s(a), s(r)};
}

// With full rights, location 6 cannot be approved again, location 7 can be neither output nor
// rejected, and location 8 can be neither approved nor rejected. Location 2 turns everything off.
// Among several jobs the strictest wins: with 3 and 0 together, even the delete that each allows
// alone is gone.
INSTANTIATE_TEST_SUITE_P(
    Table, JobButtons,
    testing::Values(SButtonsCase{"InputFolder", {1, 1}, 0, true, true, true, B(true, true, true, true)},
                    SButtonsCase{"Held", {3}, 0, true, true, true, B(true, true, true, true)},
                    SButtonsCase{"Approved", {6}, 0, true, true, true, B(true, true, false, true)},
                    SButtonsCase{"Rejected", {7}, 0, true, true, true, B(true, false, true, false)},
                    SButtonsCase{"Backup", {8}, 0, true, true, true, B(true, true, false, false)},
                    SButtonsCase{"MediaSaving", {2}, 0, true, true, true, B(false, false, false, false)},
                    // Mixed page-buffer and held jobs: delete off; a page buffer
                    // whose state is not 1 cannot be output.
                    SButtonsCase{"MixedZeroAndThree", {3, 0}, 0, true, true, true, B(false, false, false, false)},
                    SButtonsCase{"PageBufferReady", {0}, 1, true, true, true, B(true, true, false, false)},
                    SButtonsCase{"PageBufferBusy", {0}, 2, true, true, true, B(true, false, false, false)},
                    SButtonsCase{"FolderWithoutOutput", {1}, 0, true, true, false, B(true, false, true, true)},
                    SButtonsCase{"NoRights", {1}, 0, false, false, true, B(false, false, true, true)},
                    SButtonsCase{"NoApproveRight", {1}, 0, true, true, true, B(true, true, false, true), false, true},
                    SButtonsCase{"NoRejectRight", {3}, 0, true, true, true, B(true, true, true, false), true, false}),
    [](testing::TestParamInfo<SButtonsCase> const& info) { return std::string(info.param.name); });

TEST(JobButtons, NoCurrentJobTurnsAllOffWithLocationFourAndStateThree)
{
    CViewCore core;
    core.UpdateJobButtons(nullptr, -1, nullptr);
    EXPECT_EQ(core.CallsOf("UIEnableInputButtons")[0].args, B(false, false, false, false));
    // Without a job the icon still gets a call, with index -1 and the fixed pair 4 and 3 in place
    // of a real location and state.
    EXPECT_EQ(core.CallsOf("UISetJobIcon")[0].args, (std::vector<std::string>{"-1", "4", "3"}));
}

// ---- The crop dialog's entries ---------------------------------------------------------------------------

class CropList : public testing::Test {
protected:
    void SetUp() override
    {
        CCropSelectionManager* crops = core.CropSelectionManager();
        // Four kinds of set in the order a real list has: the scratch set at index 0, a named set
        // with rectangles, a named one without, and the placeholder last. AddLastSelection has to
        // tell them apart.
        CCropSelectionSet scratch, named, empty, placeholder;
        scratch.SetName("Default");
        scratch.Selections().count = 1;
        scratch.Selections().current = 0;
        scratch.SetResolution(300, 300);
        double const r0[4] = {1, 2, 3, 4};
        std::memcpy(scratch.Selections().rects[0], r0, sizeof r0);
        named.SetName("Proof Marks");
        named.SetResolution(200, 100);
        named.Selections().count = 2;
        // Has rectangles but none chosen; the entry must turn this -1 into a usable index.
        named.Selections().current = -1;
        // The second rectangle has fractions, so the test can tell cutting from rounding.
        double const a[4] = {10, 20, 110, 70}, b[4] = {0.5, 1.5, 40.75, 9.25};
        std::memcpy(named.Selections().rects[0], a, sizeof a);
        std::memcpy(named.Selections().rects[1], b, sizeof b);
        empty.SetName("Nothing");
        empty.SetResolution(300, 300);
        placeholder.SetName("<New...>");
        // Inserted at the current count, which appends and so keeps the order of the array.
        for (CCropSelectionSet const* s : {&scratch, &named, &empty, &placeholder})
            ASSERT_TRUE(crops->InsertCropSet(crops->NumberCropSets(), s));
    }

    CViewCore core;
    CBKWArray<SCropListEntry> list;
    // Neither 0 nor 1, so a test can tell that the call has really written its answer.
    char added = 7;
};

TEST_F(CropList, TheLastSelectionIsScaledFromItsReferenceResolutionToTheTargets)
{
    double const last[4] = {30, 40, 130, 90};
    // Stored as left, top, right and bottom at 300 dots per inch on both axes.
    core.CropSelectionManager()->SetLastSelection(last, 300, 300);
    core.AddLastSelection(&list, 600, 600, &added);
    EXPECT_EQ(added, 1);
    // The last selection comes first, followed by the one stored set that has rectangles to offer.
    ASSERT_EQ(list.GetCount(), 2);
    SCropListEntry const& e = list[0];
    EXPECT_STREQ(e.name, "Last Selection");
    EXPECT_TRUE(e.lastSelection);
    EXPECT_EQ(e.count, 1);
    EXPECT_EQ(e.current, 0);
    // Left, top, width and height, doubled.
    EXPECT_EQ(std::vector<int32_t>(e.rects[0], e.rects[0] + 4), (std::vector<int32_t>{60, 80, 200, 100}));
}

TEST_F(CropList, StoredSetsAfterTheFirstWithRectanglesScaledPerAxisAndCutToWholePixels)
{
    // Two different targets against a reference of 200 x 100 give two different scales, so
    // exchanged axes would show.
    core.AddLastSelection(&list, 400, 300, &added);
    EXPECT_EQ(added, 0); // no last selection
    ASSERT_EQ(list.GetCount(), 1); // not the scratch set, not the empty one
    SCropListEntry const& e = list[0];
    EXPECT_STREQ(e.name, "Proof Marks");
    EXPECT_FALSE(e.lastSelection);
    EXPECT_EQ(e.count, 2);
    EXPECT_EQ(e.current, 0); // none chosen counts as 0
    // x scale 400 / 200 = 2, y scale 300 / 100 = 3.
    EXPECT_EQ(std::vector<int32_t>(e.rects[0], e.rects[0] + 4), (std::vector<int32_t>{20, 60, 200, 150}));
    // 1.0, 4.5, 80.5 - 1.0, 27.75 - 4.5, each cut.
    EXPECT_EQ(std::vector<int32_t>(e.rects[1], e.rects[1] + 4), (std::vector<int32_t>{1, 4, 80, 23}));
}

TEST_F(CropList, ALastSelectionWithoutAReferenceResolutionGivesNoEntry)
{
    double const last[4] = {30, 40, 130, 90};
    // The reference would be the divisor of the scale, so one axis at 0 is enough to drop the
    // entry.
    core.CropSelectionManager()->SetLastSelection(last, 0, 300);
    core.AddLastSelection(&list, 600, 600, &added);
    EXPECT_EQ(added, 0);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(list[0].name, "Proof Marks");
}

// ---- Crop-selection sets ----------------------------------------------------------------------------------

class CropSets : public testing::Test {
protected:
    void SetUp() override
    {
        CCropSelectionManager* crops = core.CropSelectionManager();
        // Fixed positions for the tests: 0 is the scratch set with two rectangles, 1 is Marks with
        // one, 2 is the placeholder. The scratch set is filled so that emptying it can be seen.
        CCropSelectionSet scratch, named, placeholder;
        scratch.SetName("Default");
        scratch.Selections().count = 2;
        scratch.Selections().current = 1;
        named.SetName("Marks");
        named.SetResolution(300, 300);
        named.Selections().count = 1;
        named.Selections().current = 0;
        placeholder.SetName("<New...>");
        for (CCropSelectionSet const* s : {&scratch, &named, &placeholder})
            ASSERT_TRUE(crops->InsertCropSet(crops->NumberCropSets(), s));
    }
    int Count() { return core.CropSelectionManager()->NumberCropSets(); }

    CViewCore core;
};

TEST_F(CropSets, SelectingDefaultEmptiesIt)
{
    core.SelectCropSelectionSet(0);
    CCropSelectionSet const* scratch = core.CropSelectionManager()->GetCropSet(0);
    // Its two rectangles are gone, and -1 records that none is chosen.
    EXPECT_EQ(scratch->Selections().count, 0);
    EXPECT_EQ(scratch->Selections().current, -1);
    EXPECT_EQ(core.CropSelectionSet(), 0);
    // The choice is kept in the status record too, next to the core's own index.
    EXPECT_EQ(core.StatusManager()->CropSelectionSet, 0);
    EXPECT_EQ(core.CallsOf("UISelectCropSelectionSet").back().args, (std::vector<std::string>{"0", "0"}));
}

TEST_F(CropSets, ThePlaceholderAsksANameAndInsertsTheSetAfterTheCurrentOne)
{
    core.SetCropSetForTest(1);
    // Queued before the selection, which asks for the name while it runs.
    core.Script("UIAskSelectionSetName", {true, "Bleed"});
    core.SelectCropSelectionSet(2);
    ASSERT_EQ(Count(), 4);
    // The new set goes in behind the current index 1, so it takes index 2 and the placeholder
    // moves on to 3.
    EXPECT_STREQ(core.CropSelectionManager()->GetCropSet(2)->Name(), "Bleed");
    EXPECT_EQ(core.CropSelectionSet(), 2);
    // The menu first keeps the current set, then shows the new one as deletable.
    auto menu = core.CallsOf("UISelectCropSelectionSet");
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].args, (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(menu[1].args, (std::vector<std::string>{"2", "1"}));
}

TEST_F(CropSets, ACancelledNameKeepsTheCurrentSet)
{
    core.SetCropSetForTest(1);
    core.SelectCropSelectionSet(2); // unscripted: cancelled
    EXPECT_EQ(core.CallsOf("UIAskSelectionSetName").size(), 1u);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(core.CropSelectionSet(), 1);
    // Marks still has its rectangle: a cancelled name neither empties nor replaces the current
    // set.
    EXPECT_EQ(core.CropSelectionManager()->GetCropSet(1)->Selections().count, 1);
}

TEST_F(CropSets, DeletingDefaultOrThePlaceholderAsksNothing)
{
    // The scratch set and the placeholder are parts of the list rather than the user's own sets,
    // so the command ends before its question.
    for (int current : {0, 2}) {
        core.SetCropSetForTest(current);
        core.DeleteCropSelectionSet();
    }
    EXPECT_TRUE(core.Dialogs().Shown().empty());
    EXPECT_EQ(Count(), 3);
}

TEST_F(CropSets, DeletingANamedSetAfterYesSelectsDefault)
{
    core.SetCropSetForTest(1);
    // The answer has to be waiting before the command opens its question.
    core.Dialogs().QueueAnswer(true);
    core.DeleteCropSelectionSet();
    EXPECT_EQ(core.Dialogs().Texts(),
              (std::vector<std::string>{"Are you sure you want to delete this Selection Set?"}));
    EXPECT_EQ(Count(), 2);
    // Index 1 has gone with the deleted set, so the selection falls back to the scratch set, which
    // stays at 0.
    EXPECT_EQ(core.CropSelectionSet(), 0);
}

TEST_F(CropSets, SelectingASetLoadsItsRectanglesIntoTheView)
{
    core.ShowPage({"A.pgb"});
    double const r[4] = {4, 6, 30, 20};
    // Sets are changed on a copy and handed back through UpdateCropSet.
    CCropSelectionSet named = *core.CropSelectionManager()->GetCropSet(1);
    std::memcpy(named.Selections().rects[0], r, sizeof r);
    core.CropSelectionManager()->UpdateCropSet(1, &named);
    // Starts from another set, so selecting set 1 is a real change.
    core.SetCropSetForTest(0);
    core.SelectCropSelectionSet(1);
    SCropSelections shown;
    double xr = 0, yr = 0;
    core.view->GetSelections(&shown, &xr, &yr);
    EXPECT_EQ(shown.count, 1);
    // The set's reference of 300 equals the resolution of the default page, so the rectangle
    // arrives unscaled.
    EXPECT_EQ(std::vector<double>(shown.rects[0], shown.rects[0] + 4), std::vector<double>(r, r + 4));
}

// ---- The selection window and stored selections ------------------------------------------------------

TEST_F(CropSets, TheSelectionWindowGetsTheCurrentSetsRectangleAndThePageGeometry)
{
    // Width and height differ, and so do the two resolutions, so a swapped axis in the window's
    // state would show.
    core.ShowPage({"A.pgb"}, true, {1, 2, 4, 8}, 64, 48, 300, 150);
    core.UseVisibleInput()->SetPageUnits(3);
    core.SetCropSetForTest(1);
    // Choosing the tool stores the view's selections first: the set is arranged after.
    core.view->SetTool(4);
    CCropSelectionSet marks = *core.CropSelectionManager()->GetCropSet(1);
    // Unlike the page's 300 x 150, which shows that the rectangle's reference comes from the set
    // and not from the page.
    marks.SetResolution(200, 100);
    marks.Selections().count = 1;
    marks.Selections().current = 0;
    double const r[4] = {10, 12, 40, 30};
    std::memcpy(marks.Selections().rects[0], r, sizeof r);
    core.CropSelectionManager()->UpdateCropSet(1, &marks);
    // Choosing the tool may already have reported a state, so the list is emptied before the call
    // under test.
    core.selectionStates.clear();
    // The five arguments appear in the record in this order: units, geometry, set menu, selection
    // menu, rectangle.
    core.UpdateSelectionWindow(1, 1, 1, 0, 1);
    ASSERT_EQ(core.selectionStates.size(), 1u);
    SSelectionWindowState const& w = core.selectionStates[0];
    EXPECT_EQ(w.crops, core.CropSelectionManager());
    EXPECT_EQ(std::vector<int>({w.unitsWanted, w.geometryWanted, w.rebuildSetMenu, w.rebuildSelectionMenu,
                                w.rectangleWanted}),
              std::vector<int>({1, 1, 1, 0, 1}));
    EXPECT_EQ(w.set, 1);
    // The set stores edges and the window shows sizes: 40 - 10 = 30 wide and 30 - 12 = 18 high.
    EXPECT_EQ(std::vector<double>({w.left, w.top, w.width, w.height}), std::vector<double>({10, 12, 30, 18}));
    EXPECT_EQ(w.referenceX, 200);
    EXPECT_EQ(w.referenceY, 100);
    EXPECT_EQ(w.imageWidth, 64);
    EXPECT_EQ(w.imageHeight, 48);
    EXPECT_EQ(w.xResolution, 300);
    EXPECT_EQ(w.yResolution, 150);
    EXPECT_EQ(w.pageUnits, 3);
    // Tool 4, chosen above, is the selection tool.
    EXPECT_TRUE(w.selectionToolActive);
    EXPECT_FALSE(w.selectionEdited);
}

TEST_F(CropSets, TheScratchSetShowsTheLastSelectionAndNothingElseIsAsked)
{
    double const last[4] = {5, 6, 25, 16};
    // The scratch set has rectangles of its own here, but the window is to show this last
    // selection in their place.
    core.CropSelectionManager()->SetLastSelection(last, 150, 75);
    core.SetCropSetForTest(0);
    core.UpdateSelectionWindow(0, 0, 0, 0, 1);
    SSelectionWindowState const& w = core.selectionStates.at(0);
    // Edges 5, 6, 25, 16 become a size of 20 x 10.
    EXPECT_EQ(std::vector<double>({w.left, w.top, w.width, w.height}), std::vector<double>({5, 6, 20, 10}));
    EXPECT_EQ(w.referenceX, 150);
    EXPECT_EQ(w.referenceY, 75);
    EXPECT_EQ(w.imageWidth, 0); // geometry not asked for
    EXPECT_EQ(w.pageUnits, 0);
    EXPECT_FALSE(w.selectionToolActive);
    // A set without a chosen rectangle: none, at the set's reference.
    core.SetCropSetForTest(1);
    CCropSelectionSet marks = *core.CropSelectionManager()->GetCropSet(1);
    marks.Selections().current = -1;
    core.CropSelectionManager()->UpdateCropSet(1, &marks);
    core.UpdateSelectionWindow(0, 0, 0, 0, 1);
    SSelectionWindowState const& n = core.selectionStates.at(1);
    // No chosen rectangle is shown as -1 in all four fields, because 0 would be a valid corner.
    EXPECT_EQ(std::vector<double>({n.left, n.top, n.width, n.height}), std::vector<double>({-1, -1, -1, -1}));
    EXPECT_EQ(n.referenceX, 300);
}

TEST_F(CropSets, AChangeInTheViewIsStoredInTheCurrentSetAndBecomesTheLastSelection)
{
    core.ShowPage({"A.pgb"}, true, {1, 2, 4, 8}, 64, 48, 300, 150);
    // The change must land in the current set, so a named one is made current first.
    core.SetCropSetForTest(1);
    SCropSelections drawn;
    drawn.count = 2;
    drawn.current = 1;
    double const a[4] = {1, 2, 11, 12}, b[4] = {20, 10, 50, 40};
    std::memcpy(drawn.rects[0], a, sizeof a);
    std::memcpy(drawn.rects[1], b, sizeof b);
    // Drawn at the page's own 300 x 150; the set replaces its former reference with these values.
    core.view->SetSelections(&drawn, 300, 150);
    core.selectionStates.clear();
    // The page view core reports through the slot the core installed.
    CropSelectionChangedCallback(true, false, true);
    CCropSelectionSet const* set = core.CropSelectionManager()->GetCropSet(1);
    EXPECT_EQ(set->Selections().count, 2);
    EXPECT_EQ(set->Selections().current, 1);
    EXPECT_EQ(std::vector<double>(set->Selections().rects[1], set->Selections().rects[1] + 4),
              std::vector<double>(b, b + 4));
    EXPECT_EQ(set->HorizontalResolution(), 300);
    EXPECT_EQ(set->VerticalResolution(), 150);
    // The last selection is the chosen rectangle, index 1, and not the first of the two.
    double const* last = core.CropSelectionManager()->LastSelection();
    EXPECT_EQ(std::vector<double>(last, last + 4), std::vector<double>(b, b + 4));
    ASSERT_EQ(core.selectionStates.size(), 1u);
    SSelectionWindowState const& w = core.selectionStates[0];
    EXPECT_EQ(std::vector<int>({w.unitsWanted, w.geometryWanted, w.rebuildSetMenu, w.rebuildSelectionMenu,
                                w.rectangleWanted}),
              std::vector<int>({0, 1, 0, 0, 1}));
    // From edges 20, 10, 50, 40: 50 - 20 = 30 and 40 - 10 = 30.
    EXPECT_EQ(std::vector<double>({w.left, w.top, w.width, w.height}), std::vector<double>({20, 10, 30, 30}));
}

// ---- Selections on the view ------------------------------------------------------------------------------

class SelectionView : public testing::Test {
protected:
    void SetUp() override
    {
        core.ShowPage({"A.pgb"}, true, {1, 2, 4, 8}, 200, 100);
        SCropSelections drawn;
        drawn.count = 2;
        drawn.current = 0;
        // The first corner has fractions on both sides of a half, so the redraw offsets show
        // rounding: 10.4 gives 10 and 20.6 gives 21.
        double const a[4] = {10.4, 20.6, 50, 60}, b[4] = {70, 30, 120, 80};
        std::memcpy(drawn.rects[0], a, sizeof a);
        std::memcpy(drawn.rects[1], b, sizeof b);
        core.view->SetSelections(&drawn, 300, 300);
        // The tests start with the view limited to the first rectangle, and the redraws this
        // caused are cleared.
        core.RoamManager()->SetSelectionView(true, 10.4, 20.6, 50, 60);
        core.redraws.clear();
    }
    CViewCore core;
};

TEST_F(SelectionView, GoingToTheSelectionShownDoesNothing)
{
    // Selections are numbered from 1 here, while the current index in the record starts at 0, so 1
    // is the one already shown.
    core.GoToSelection(1);
    EXPECT_TRUE(core.redraws.empty());
    EXPECT_TRUE(core.RoamManager()->SelectionView());
}

TEST_F(SelectionView, GoingToAnotherSelectionLeavesTheOldOneAndLimitsTheViewToTheNew)
{
    core.GoToSelection(2);
    // Two steps: leaving moves the origin back by the old corner, rounded and negated, and
    // entering moves it forward by the new one.
    EXPECT_EQ(core.redraws, (Redraws{{32, -10, -21}, {32, 70, 30}}));
    EXPECT_TRUE(core.RoamManager()->SelectionView());
    EXPECT_EQ(core.view->SelectionNumber(), 2);
}

TEST_F(SelectionView, TheSelectionToolShowsTheWholePageAndSwitchesTheSeamOff)
{
    core.StatusManager()->CylinderSeam = 2;
    // Both the stored setting and the roam manager are put at 2, so the view starts in a
    // consistent state with the seam on.
    core.RoamManager()->SetCylinderSeam(2);
    core.SelectSelectionTool();
    EXPECT_EQ(core.RoamManager()->CylinderSeam(), 1);
    EXPECT_FALSE(core.RoamManager()->SelectionView());
    EXPECT_EQ(core.view->Tool(), 4);
    // One redraw carries both changes: 16 is the code of a seam change and 32 that of a selection
    // view, with the offset for leaving the selection.
    EXPECT_EQ(core.redraws, (Redraws{{16 | 32, -10, -21}}));
}

TEST_F(SelectionView, ViewSelectionTogglesTheLimitWithTheSelectionsCorner)
{
    core.ViewSelection();
    EXPECT_FALSE(core.RoamManager()->SelectionView());
    core.ViewSelection();
    EXPECT_TRUE(core.RoamManager()->SelectionView());
    // The two offsets cancel out, so switching the limit off and on brings the view back to the
    // same corner.
    EXPECT_EQ(core.redraws, (Redraws{{32, -10, -21}, {32, 10, 21}}));
}

// ---- Tools and zoom -----------------------------------------------------------------------------------------

TEST(Tools, ASeamOfTwoWithTheSelectionToolSelectsTheHandTool)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    core.view->SetTool(4);
    core.SetCylinderSeam(2);
    // The seam and the selection tool exclude each other: here the seam wins and the tool gives
    // way, where choosing the tool switches the seam off.
    EXPECT_EQ(core.view->Tool(), 3);
    EXPECT_EQ(core.RoamManager()->CylinderSeam(), 2);
    EXPECT_EQ(core.redraws.back(), (std::array<int, 3>{16, 0, 0}));
}

TEST(Tools, MeasurementToolsShowTheToolsWindowButSelectOnlyWithAPage)
{
    CViewCore core;
    core.SelectMeasurementTools();
    // Without a page the setting and the window still change; there is simply no view that could
    // take a tool.
    EXPECT_EQ(core.StatusManager()->MeasurementTools, 1);
    EXPECT_EQ(core.CallsOf("UIShowToolsWindow")[0].args[0], "true");
    core.ShowPage({"A.pgb"});
    core.SelectColorMeasurementTool();
    EXPECT_EQ(core.view->Tool(), 19);
    core.CloseMeasurementTools();
    EXPECT_EQ(core.StatusManager()->MeasurementTools, 2);
    // Closing the window gives up the measuring tool as well and returns to the hand tool.
    EXPECT_EQ(core.view->Tool(), 3);
}

struct SZoomToolCase {
    // The tool in use before the zoom and the one expected after it.
    int before, after;
};

class ZoomPastActualPixels : public testing::TestWithParam<SZoomToolCase> {};

TEST_P(ZoomPastActualPixels, ToolsThatNeedFullResolutionGiveWay)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    core.view->SetTool(GetParam().before);
    // ZoomInLevels is the index of actual pixels, so one more is the first reduced level.
    int const reduced = core.RoamManager()->ZoomInLevels() + 1;
    core.SetZoomLevel(reduced);
    EXPECT_EQ(core.ZoomLevel(), reduced);
    EXPECT_EQ(core.view->Tool(), GetParam().after);
}

// Two tools are replaced, 18 by 17 and 22 by 3, and the rows 19 and 17 show that others stay in
// use.
INSTANTIATE_TEST_SUITE_P(Table, ZoomPastActualPixels,
                         testing::Values(SZoomToolCase{18, 17}, SZoomToolCase{22, 3}, SZoomToolCase{19, 19},
                                         SZoomToolCase{17, 17}));

TEST(ZoomPastActualPixels, AnInvalidToneCurveBeingEditedKeepsTheLevel)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    int const level = core.ZoomLevel();
    core.SetEditing(false, true);
    // Makes the working curve invalid, which is what holds back the zoom; tool 18 would otherwise
    // be exchanged on the way out.
    core.ToneCurveWorking().GetCurve(0).InsertPoint(0, -1.0f, 50.0f); // a point without label
    core.view->SetTool(18);
    core.SetZoomLevel(level + 1);
    EXPECT_EQ(core.ZoomLevel(), level);
    // The refusal comes before anything has moved, so the roam manager and the tool are unchanged
    // as well.
    EXPECT_EQ(core.RoamManager()->DownSampleLevel(), level);
    EXPECT_EQ(core.view->Tool(), 18);
    // Zooming in stays possible.
    core.SetZoomLevel(level - 1);
    EXPECT_EQ(core.ZoomLevel(), level - 1);
}

TEST(Zoom, ZoomOutStopsAtTheCoarsestLevelAndZoomInAtTheFinest)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    core.roam->Manager(0)->SetLevel(3, true, true, 0); // 12.5 % is not read from the page itself
    int const count = core.RoamManager()->ZoomLevelCount();
    // Two presses more than there are levels, so the end is reached from any start and pressed
    // against.
    for (int i = 0; i < count + 2; ++i)
        core.ZoomOut();
    EXPECT_EQ(core.ZoomLevel(), count - 1);
    for (int i = 0; i < count + 2; ++i)
        core.ZoomIn();
    // Index 0 is the finest level.
    EXPECT_EQ(core.ZoomLevel(), 0);
}

TEST(ToolCommands, CommandNumbersReachTheirOperations)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    struct SCase {
        int command, tool;
    };
    // Run one after another on the same core, so each command also has to leave the tool of the
    // one before it.
    for (SCase c : {SCase{242, 4}, SCase{241, 3}, SCase{254, 18}, SCase{18012, 22}, SCase{246, 6},
                    SCase{1104, 3}}) {
        EXPECT_TRUE(core.RunToolCommand(c.command));
        EXPECT_EQ(core.view->Tool(), c.tool) << c.command;
    }
    EXPECT_TRUE(core.RunToolCommand(232));
    EXPECT_EQ(core.StatusManager()->CylinderSeam, 2);
    // An unknown number is reported as not handled, which lets a caller offer the command
    // elsewhere.
    EXPECT_FALSE(core.RunToolCommand(9999));
}

// ---- Closing and re-syncing -------------------------------------------------------------------------------

TEST(CloseView, WithoutAPageEveryFlagAndWindowIsStillReset)
{
    CViewCore core;
    // Everything the close must reset is first put in another state, so a reset left out cannot
    // pass unseen.
    core.SetPrintFlags(true, true);
    core.SetEditing(true, true);
    core.SetZoomLevelForTest(4);
    core.SetForegroundBusy(true);
    // At 1 these windows count as open; each must be hidden below.
    core.StatusManager()->MeasurementTools = 1;
    core.StatusManager()->MagnifierWindow = 1;
    core.StatusManager()->DuplexView = 1;
    core.StatusManager()->DuplexFlip = 5;
    core.CloseView();
    EXPECT_FALSE(core.PageOnView());
    EXPECT_FALSE(core.PrintPending());
    EXPECT_FALSE(core.Printing());
    // Both edits end and the stored values are in use again, although both were set as being
    // edited.
    EXPECT_TRUE(core.DotGainStoredInUse());
    EXPECT_TRUE(core.ToneCurveStoredInUse());
    EXPECT_FALSE(core.ForegroundBusy());
    EXPECT_EQ(core.ZoomLevel(), 0);
    EXPECT_EQ(core.zoomCount, 0);
    EXPECT_EQ(core.CallsOf("UIShowSelectionWindow")[0].args[0], "false");
    EXPECT_EQ(core.CallsOf("UIShowToolsWindow")[0].args[0], "false");
    EXPECT_EQ(core.CallsOf("UIShowMagnifierWindow")[0].args[0], "false");
    // The flip is passed along even when the window is being hidden.
    EXPECT_EQ(core.CallsOf("UIShowDuplexWindow")[0].args, (std::vector<std::string>{"false", "5"}));
    EXPECT_EQ(core.CallsOf("UISetTrafficLights")[0].args, (std::vector<std::string>{"false", "false"}));
    EXPECT_EQ(core.CallsOf("UIResetApplicationState").size(), 1u);
    // The windows come back with the next view.
    EXPECT_EQ(core.StatusManager()->MagnifierWindow, 1);
    EXPECT_EQ(core.store.statusSaves, 0);
}

TEST(CloseView, TheLastMeasurementToolIsKeptForTheNextView)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    // Set directly on the view, so the core learns of this tool when it closes the view.
    core.view->SetTool(20);
    core.CloseView();
    EXPECT_EQ(core.LastMeasurementTool(), 20);
    EXPECT_EQ(core.RoamManager(), nullptr);
    // The view must have let go of the roam manager, which no longer exists at this point.
    EXPECT_FALSE(core.view->Attached());
}

TEST(Resync, WithoutTheDeleteRightOnlyTheViewFlagSurvives)
{
    for (bool canDelete : {true, false}) {
        CViewCore core;
        core.ShowPage({"A.pgb"}, false);
        // The second right stays granted in both rounds, so the difference comes from the delete
        // right alone.
        core.SetRights(canDelete, true);
        core.SyncViewWithSelection();
        ASSERT_EQ(core.jobButtons.size(), 1u);
        std::string const flags = core.jobButtons[0];
        // The flags are recorded as a row of digits: the first is the view flag, and the other
        // seven are checked together below.
        EXPECT_EQ(flags[0], '1');
        if (canDelete)
            EXPECT_NE(flags.substr(1), "0000000");
        else
            EXPECT_EQ(flags.substr(1), "0000000");
    }
}

TEST(Resync, CompareOnComparesExactlyTwoSelectedSeparations)
{
    for (int selected : {2, 3}) {
        CViewCore core;
        // Three separations, all selected; the round for two deselects the last one.
        core.ShowPage({"A.pgb", "B.pgb", "C.pgb"});
        if (selected == 2)
            core.jobs->GetJob(0)->GetPage(0)->GetSep(2)->Deselect();
        core.StatusManager()->CompareSeparations = 1;
        core.SyncViewWithSelection();
        EXPECT_TRUE(core.PageOnView());
        // The setting is on in both rounds, so it is the number of selected separations that
        // decides.
        EXPECT_EQ(core.RoamManager()->CompareSeparations(), selected == 2) << selected;
        // What is selected is on view: the view flag is off.
        EXPECT_EQ(core.jobButtons.back()[0], '0');
    }
}

TEST(Resync, ASelectionThatCannotBeViewedClosesTheView)
{
    CViewCore core;
    core.ShowPage({"A.pgb"});
    CRIPPage* page = core.jobs->GetJob(0)->GetPage(0);
    CRIPSep missing = *page->GetSep(0);
    missing.SetFileName("Missing.pgb");
    missing.View() = false;
    // Put behind the good separation, so the selection is viewable in part; the view must still
    // close and not show the half it could.
    page->InsertSep(1, missing);
    core.SyncViewWithSelection();
    EXPECT_FALSE(core.PageOnView());
    EXPECT_EQ(core.RoamManager(), nullptr);
    EXPECT_EQ(core.CallsOf("UIResetApplicationState").size(), 1u);
}

} // namespace
