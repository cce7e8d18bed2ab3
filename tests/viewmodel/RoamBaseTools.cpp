// The page view core's tools: the drag threshold on a fake clock, the hand,
// the constraints and size limits, zooming by clicks and by a band, and the
// cursor.
#include "viewmodel/RoamBase.h"

#include "foundation/Memory.h"
#include "viewmodel/RoamBaseFixtures.h"
#include "viewmodel/SelectionCallback.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using qvtest::CTestPageView;
using qvtest::SPageView;

// ---- Drag threshold -----------------------------------------------------------------------------

struct SThresholdCase {
    // Offset of the pointer from the press at (50, 50). The cases use negative offsets because a
    // drag left or up raises the scroll position, and the page starts scrolled to 0.
    int dx, dy;
    // Clock ticks that pass between the press and the single move.
    unsigned ticks;
    bool moved;
};

class DragThreshold : public testing::TestWithParam<SThresholdCase> {};

// One press and one move per case, checked in two ways: the view's own flag and the scroll
// position. The two must agree, so a move under the threshold may not shift the page even
// slightly.
TEST_P(DragThreshold, DistanceAndTimeSinceThePress)
{
    SThresholdCase const& c = GetParam();
    // Declared before the page so that it is destroyed after it, and the view has the fake clock
    // for its whole life.
    CFakeTicks clock(5000);
    SPageView p(400, 300, 160, 120);
    p.Show(false);
    p.view.MouseDown(50, 50, false, false);
    clock.Advance(c.ticks);
    p.view.MouseMoved(50 + c.dx, 50 + c.dy, false, false);
    EXPECT_EQ(p.view.Moved(), c.moved);
    // A hand drag scrolls only once the threshold is passed.
    EXPECT_EQ(p.view.scrollX != 0 || p.view.scrollY != 0, c.moved);
}

// The cases sit on both sides of each limit. One pixel does not count even after 200 ticks. Two
// pixels on one axis count from tick 31, not at 30. Eight pixels on one axis count at once. The
// case (-7, -7) shows that the axes are judged separately: its straight-line length is about 9.9,
// yet it does not count.
INSTANTIATE_TEST_SUITE_P(Cases, DragThreshold,
                         testing::Values(SThresholdCase{-1, -1, 0, false}, SThresholdCase{-1, 0, 200, false},
                                         SThresholdCase{-2, 0, 30, false}, SThresholdCase{-2, 0, 31, true},
                                         SThresholdCase{0, -2, 31, true}, SThresholdCase{-7, -7, 0, false},
                                         SThresholdCase{-8, 0, 0, true}, SThresholdCase{0, -8, 0, true}));

// ---- Hand ---------------------------------------------------------------------------------------

struct SHandCase {
    // Hand speed set on the view; without a modifier it is the factor itself.
    int speed;
    bool control, shift;
    // Scrolled pixels expected for one pixel of pointer travel.
    int factor;
};

class Hand : public testing::TestWithParam<SHandCase> {};

// The page scrolls against the pointer. With factor 3, a move of 10 left and 5 up takes the scroll
// from (100, 80) to (130, 95). The page leaves room for 440 across and 280 down, so no case runs
// into the end of the range and hides a wrong factor.
TEST_P(Hand, SpeedControlAndShift)
{
    SHandCase const& c = GetParam();
    SPageView p(600, 400, 160, 120);
    p.Show(false);
    p.view.SetHandSpeed(c.speed);
    p.view.ScrollTo(100, 80);
    p.view.MouseDown(150, 120, false, false);
    // Ten pixels pass the distance threshold at once, so the result does not depend on the time
    // since the press.
    p.view.MouseMoved(140, 115, c.control, c.shift); // 10 left, 5 up
    EXPECT_EQ(p.view.scrollX, 100 + 10 * c.factor);
    EXPECT_EQ(p.view.scrollY, 80 + 5 * c.factor);
    // The mode is 2 while the button holds the page and 3 after the release, the same numbers the
    // Cursor cases expect for the hand with the button down and up.
    EXPECT_EQ(p.view.Mode(), 2);
    p.view.MouseUp(140, 115, false, false, 1);
    EXPECT_EQ(p.view.Mode(), 3);
}

// A modifier replaces the set speed and does not multiply it: speed 3 with control gives 2, not 6.
// With both held, shift wins and the factor is 3.
INSTANTIATE_TEST_SUITE_P(Cases, Hand,
                         testing::Values(SHandCase{1, false, false, 1}, SHandCase{3, false, false, 3},
                                         SHandCase{1, true, false, 2}, SHandCase{3, true, false, 2},
                                         SHandCase{1, false, true, 3}, SHandCase{2, true, true, 3}));

// The last argument of MouseUp is the click count. A release with count 2 locks the hand, after
// which plain moves scroll as a drag would. The next press and release with count 1 unlocks it.
TEST(Hand, ADoubleClickLocksTheHandUntilTheNextClick)
{
    SPageView p(600, 400, 160, 120);
    p.Show(false);
    p.view.MouseDown(50, 50, false, false);
    p.view.MouseUp(50, 50, false, false, 1);
    p.view.MouseDown(50, 50, false, false);
    p.view.MouseUp(50, 50, false, false, 2);
    EXPECT_TRUE(p.view.HandLock());
    p.view.MouseMoved(40, 50, false, false); // no button held
    // The lock was set at x = 50, so the move to 40 scrolls by 10 with no button down.
    EXPECT_EQ(p.view.scrollX, 10);
    p.view.MouseDown(40, 50, false, false);
    p.view.MouseUp(40, 50, false, false, 1);
    EXPECT_FALSE(p.view.HandLock());
}

// ---- Constraints --------------------------------------------------------------------------------

struct SConstrainCase {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique and hold only letters, digits and underscores.
    std::string name;
    int tool;
    bool control, shift;
    double x, y;         // the pointer
    double ex, ey;       // where it ends
};

class Constrain : public testing::TestWithParam<SConstrainCase> {};

// First corner (20, 20), second corner (25, 28), no enlargement.
TEST_P(Constrain, ModifiersAndSizeLimits)
{
    // Constrain changes the point in place, so the pointer is copied from the constant case first.
    // The final true of SetRectangle leaves the rectangle in rubber banding; the size limits and
    // modifier rules tested here depend on that.
    SConstrainCase const& c = GetParam();
    SPageView p(400, 300, 160, 120);
    p.Show();
    p.view.SetRectangle(c.tool, 20, 20, 25, 28, true);
    double x = c.x, y = c.y;
    p.view.Constrain(&x, &y, c.control, c.shift);
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
}

// With both modifiers, tools 15 and 17 snap the angle while 16 and 4 make a square. In square16
// the offset (10, -4) becomes (10, -10); in square4 (-4, 30) becomes (-30, 30), so the result may
// lie outside the page. One modifier alone keeps a coordinate of the second corner, not the first:
// y stays 28, x stays 25. Limits apply to each axis by itself: screenAuto cuts x to 20 + 1023 and
// leaves y at 21. In patternBack a vertical offset of 0 counts as positive, giving 21.
INSTANTIATE_TEST_SUITE_P(
    Cases, Constrain,
    testing::Values(
        // 10 right, 2 down: 11.3 degrees snaps to 15; length 10.2 gives (9.85, 2.64) rounded
        SConstrainCase{"angle15", 15, true, true, 30, 22, 30, 23},
        SConstrainCase{"angle17", 17, true, true, 30, 22, 30, 23},
        // 3 right, 10 down: 73.3 degrees snaps to 75; (2.7, 10.1) rounded
        SConstrainCase{"angleSteep", 15, true, true, 23, 30, 23, 30},
        // 10 right, 4 up: the square takes the larger side with the sign of each
        SConstrainCase{"square16", 16, true, true, 30, 16, 30, 10},
        SConstrainCase{"square4", 4, true, true, 16, 50, -10, 50},
        SConstrainCase{"controlKeepsY", 16, true, false, 40, 50, 40, 28},
        SConstrainCase{"shiftKeepsX", 15, false, true, 40, 50, 25, 50},
        // colour: at most 2816 pixels, corners 2815 apart
        SConstrainCase{"colourLargest", 19, false, false, 4000, -4000, 2835, -2795},
        SConstrainCase{"densityInside", 20, false, false, 300, 200, 300, 200},
        SConstrainCase{"screenAuto", 18, false, false, 2000, 21, 1043, 21},
        // surface pattern 2 x 2 at scale 1: always corners 1 apart, on the side of the pointer
        SConstrainCase{"pattern", 22, false, false, 60, 90, 21, 21},
        SConstrainCase{"patternBack", 22, false, false, 5, 20, 19, 21},
        SConstrainCase{"objectsUnlimited", 16, false, false, 5000, 3000, 5000, 3000}),
    [](testing::TestParamInfo<SConstrainCase> const& i) { return i.param.name; });

// With no rectangle, both calls merely snap to the enlarged pixel, whether the modifiers are held
// or not. At 300 % the pointer 33.5 falls in the pixel that starts at 33, whose centre is 34; 2
// falls in the pixel that starts at 0, whose centre is 1.
TEST(Constrain, WithoutARubberBandOnlySnapping)
{
    SPageView p(40, 30, 160, 120);
    p.Open(0, true);
    p.Attach();
    p.Zoom(3); // 300 %
    double x = 31, y = 36, u = 33.5, v = 2;
    p.view.Constrain(&x, &y, true, true);
    p.view.Constrain(&u, &v, false, false);
    // the centre of the enlarged pixel: 1 + (p - p mod 3)
    EXPECT_EQ(x, 31);
    EXPECT_EQ(y, 37);
    EXPECT_EQ(u, 34);
    EXPECT_EQ(v, 1);
}

// The counterpart of the pattern case above, with the same corners and pointer. With no read-out
// to give a pattern size, the second corner collapses onto the first at (20, 20) instead of
// landing one pixel away.
TEST(Constrain, SurfacePatternWithoutReadOutHasNoSize)
{
    SPageView p(400, 300, 160, 120);
    p.Show(false);
    p.view.SetRectangle(22, 20, 20, 25, 28, true);
    double x = 60, y = 90;
    p.view.Constrain(&x, &y, false, false);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 20);
}

// ---- Measuring by clicks ------------------------------------------------------------------------

TEST(Measuring, ClickMoveClickMakesARectangleThatIsMeasured)
{
    // A press and release on one spot fixes the first corner and starts the rubber band. The move
    // then drags the second corner with no button held, and the second click ends it.
    SPageView p(400, 300, 160, 120);
    p.Show();
    p.view.SetTool(16);
    p.view.MouseDown(20, 30, false, false);
    p.view.MouseUp(20, 30, false, false, 1);
    EXPECT_TRUE(p.view.RubberBanding());
    EXPECT_TRUE(p.view.RectanglePresent());
    p.view.MouseMoved(60, 50, false, false);
    EXPECT_EQ(p.view.SecondCornerX(), 60);
    // The move alone already produces a reading, before the rectangle is finished.
    EXPECT_EQ(p.tools.Last().call, "2D");
    EXPECT_EQ(p.tools.Last().kind, 2);
    p.view.MouseDown(60, 50, false, false);
    p.view.MouseUp(60, 50, false, false, 1);
    EXPECT_FALSE(p.view.RubberBanding());
    EXPECT_TRUE(p.view.RectangleFinished());
    EXPECT_TRUE(p.view.antsRunning);
    qvtest::ExpectCorners(p.view, 20, 30, 60, 50);
}

// A second click with no move before it (the moves made while the window
// waited to be made active are not followed) ends the rectangle at that
// click, and the read-out is the one a move there would have given.
TEST(Measuring, ASecondClickWithNoMoveBeforeItMeasuresTheRectangleToIt)
{
    for (int tool : {15, 16}) {
        SCOPED_TRACE("tool " + std::to_string(tool));
        // Runs the whole measurement on a fresh page, with or without the move between the clicks,
        // so the two readings can be compared without shared state.
        auto measure = [tool](bool move) {
            SPageView p(400, 300, 160, 120);
            p.Show();
            p.view.SetTool(tool);
            p.view.MouseDown(20, 30, false, false);
            p.view.MouseUp(20, 30, false, false, 1);
            if (move)
                p.view.MouseMoved(60, 50, false, false);
            p.view.MouseDown(60, 50, false, false);
            p.view.MouseUp(60, 50, false, false, 1);
            EXPECT_FALSE(p.view.RubberBanding());
            EXPECT_TRUE(p.view.RectangleFinished());
            qvtest::ExpectCorners(p.view, 20, 30, 60, 50);
            // The lambda's deduced return type is a value, so the reading is copied out before the
            // local page is destroyed.
            return p.tools.Last();
        };
        auto const moved = measure(true), unmoved = measure(false);
        EXPECT_EQ(unmoved.call, moved.call);
        EXPECT_EQ(unmoved.first, moved.first);
        EXPECT_EQ(unmoved.second, moved.second);
        // Not the first click's empty reading.
        EXPECT_NE(moved.first, "0.0000");
    }
}

// Tool 14 stands for another tool and is resolved when it is set. With no measurement tool used
// before, it becomes 15. After 20 and then 3, it becomes 20, because the hand, tool 3, is not
// remembered as a measurement tool.
TEST(Measuring, ToolFourteenTakesTheLastMeasurementToolOrFifteen)
{
    SPageView p(400, 300, 160, 120);
    p.Show();
    std::vector<std::vector<bool>> flags;
    // The lambda captures nothing and reaches the vector through the context pointer, so the
    // vector must outlive the registration.
    SetCropSelectionChangedCallback(
        [](void* context, bool a, bool b, bool c) { static_cast<decltype(flags)*>(context)->push_back({a, b, c}); },
        &flags);
    p.view.SetTool(14);
    EXPECT_EQ(p.view.Tool(), 15);
    p.view.SetTool(20);
    p.view.SetTool(3);
    p.view.SetTool(14);
    EXPECT_EQ(p.view.Tool(), 20);
    // Unregistered before the assertion, which leaves the test at once on failure. The callback
    // would otherwise keep a pointer to a vector that is gone, and the page, declared earlier, is
    // destroyed after that vector.
    SetCropSelectionChangedCallback(nullptr, nullptr);
    // Four SetTool calls, four notifications. The size is asserted first because the next line
    // indexes the vector.
    ASSERT_EQ(flags.size(), 4u);
    EXPECT_EQ(flags[0], (std::vector<bool>{false, false, true}));
}

// ---- Zoom clicks and the zoom band ---------------------------------------------------------------

struct SZoomClickCase {
    int tool;
    bool control;
    // Index into the zoom ladder: 0 is 800 %, 3 is 100 %.
    int level;
    std::string logged; // "" for none
    int cursor;
};

class ZoomClick : public testing::TestWithParam<SZoomClickCase> {};

// The ladder ends at 100 %: 800, 400, 200, 100 %.
TEST_P(ZoomClick, AtTheEndsNothingHappensAndTheCursorSaysSo)
{
    SZoomClickCase const& c = GetParam();
    SPageView p(400, 300, 160, 120);
    // With 1 as the sole factor the ladder has no reduced levels, hence 4 entries where ZoomBand
    // finds 8 for a page of the same size. It is set before Show, which opens the page.
    p.roam().script = [](qvtest::CScriptedDownSampleManager& m) { m.factors = {1}; };
    p.Show(false);
    ASSERT_EQ(p.roam().ZoomLevelCount(), 4);
    p.Zoom(c.level);
    p.view.SetTool(c.tool);
    p.view.AdjustCursor(20, 20, c.control, false);
    EXPECT_EQ(p.view.cursor, c.cursor);
    // Forgets what the set-up logged, so that the count below covers this click alone.
    p.view.log.clear();
    p.view.MouseDown(20, 20, c.control, false);
    p.view.MouseUp(20, 20, c.control, false, 1);
    EXPECT_EQ(p.view.Count("Zoom"), c.logged.empty() ? 0 : 1);
    if (!c.logged.empty())
        EXPECT_TRUE(p.view.Logged(c.logged));
    // The clicked point is recorded as the zoom centre even in the cases at an end of the ladder,
    // where no zoom is logged.
    EXPECT_EQ(p.view.ZoomCentreRequested(), true);
    EXPECT_EQ(p.view.ZoomCentreX(), 20);
}

// Control reverses the direction, so the end that blocks a click changes with it: tool 5 stops at
// level 0, but with control at level 3. Cursor 8 marks a blocked click. Tool 7 zooms in like tool
// 5 but shows its own cursor, 7.
INSTANTIATE_TEST_SUITE_P(Cases, ZoomClick,
                         testing::Values(SZoomClickCase{5, false, 0, "", 8}, SZoomClickCase{5, false, 2, "ZoomIn", 5},
                                         SZoomClickCase{5, true, 3, "", 8}, SZoomClickCase{5, true, 2, "ZoomOut", 6},
                                         SZoomClickCase{6, false, 3, "", 8}, SZoomClickCase{6, false, 2, "ZoomOut", 6},
                                         SZoomClickCase{6, true, 0, "", 8}, SZoomClickCase{6, true, 2, "ZoomIn", 5},
                                         SZoomClickCase{7, false, 0, "", 8}, SZoomClickCase{7, false, 2, "ZoomIn", 7},
                                         SZoomClickCase{7, true, 3, "", 8}));

struct SBandCase {
    std::string name;
    int pageW, pageH;
    int x0, y0, x1, y1;
    std::string logged; // the switch, or the scroll
    // Compared only when the band leads to a scroll; the cases that switch level leave them at 0.
    int scrollX, scrollY;
};

class ZoomBand : public testing::TestWithParam<SBandCase> {};

// At 100 % (level 3 of 800, 400, 200, 100, 50, 25, 12.5, 6.25 %), frame 160 x 120.
TEST_P(ZoomBand, TheMostEnlargedLevelAtWhichTheBandFits)
{
    SBandCase const& c = GetParam();
    SPageView p(c.pageW, c.pageH, 160, 120);
    p.Show(false);
    // The expected level numbers in the table hold only for a ladder of this length.
    ASSERT_EQ(p.roam().ZoomLevelCount(), 8);
    p.view.SetTool(7);
    // Each band is far longer than the drag threshold, so the move counts as a drag whatever the
    // clock says, and the release acts on the band instead of as a click.
    p.view.MouseDown(c.x0, c.y0, false, false);
    p.view.MouseMoved(c.x1, c.y1, false, false);
    EXPECT_TRUE(p.view.RectanglePresent()) << "the band is drawn";
    p.view.MouseUp(c.x1, c.y1, false, false, 1);
    EXPECT_FALSE(p.view.RectanglePresent());
    EXPECT_TRUE(p.view.Logged(c.logged));
    // A prefix test: a level switch leaves the band's middle as the requested centre, while a band
    // that already fits scrolls at once. For the first case the centre is ((100 + 140) / 2, (100 +
    // 130) / 2) = (120, 115).
    if (c.logged.rfind("Switch", 0) == 0) {
        EXPECT_TRUE(p.view.ZoomCentreRequested());
        EXPECT_EQ(p.view.ZoomCentreX(), (c.x0 + c.x1) / 2);
        EXPECT_EQ(p.view.ZoomCentreY(), (c.y0 + c.y1) / 2);
    } else {
        EXPECT_EQ(p.view.scrollX, c.scrollX);
        EXPECT_EQ(p.view.scrollY, c.scrollY);
    }
}

// The scroll is the band's centre less half the frame: 250 - 80 = 170 and 175 - 60 = 115. In the
// reducing case 300 x 200 becomes 150 x 100 at 50 %, which fits the 160 x 120 frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomBand,
    testing::Values(
        // 40 x 30 fits twice over at 400 % (160 x 120), not at 800 %
        SBandCase{"enlarges", 400, 300, 100, 100, 140, 130, "SwitchZoomLevels 1", 0, 0},
        // 300 x 200 fits only at 50 %
        SBandCase{"reduces", 400, 300, 20, 20, 320, 220, "SwitchZoomLevels 4", 0, 0},
        // 100 x 50 fits here and not at 200 %: the centre (250, 175) is centred
        SBandCase{"fitsAlready", 400, 300, 200, 150, 300, 200, "ScrollImageTo 170 115 1", 170, 115},
        // an image as wide as the frame cannot scroll across: fraction 0
        SBandCase{"noRangeAcross", 160, 300, 20, 150, 120, 200, "ScrollImageTo 0 115 1", 0, 115}),
    [](testing::TestParamInfo<SBandCase> const& i) { return i.param.name; });

// ---- Cursor -------------------------------------------------------------------------------------

struct SCursorCase {
    std::string name;
    // Brings a freshly shown page into the state under test; it runs before the cursor is asked
    // for.
    std::function<void(SPageView&)> setUp;
    int x, y;
    bool control;
    int cursor;
};

// Outside the image the cursor is 0 whichever tool is set; x = 400 is already outside, as the
// columns run from 0 to 399. Inside, a held guide or handle overrides the tool's own cursor, and
// several tools have a cursor equal to their number.
TEST(Cursor, StatesToIds)
{
    // Captures the tool number by value, because the returned function runs long after this call
    // has ended.
    auto tool = [](int t) { return [t](SPageView& p) { p.view.SetTool(t); }; };
    std::vector<SCursorCase> const cases = {
        {"detached", [](SPageView& p) { p.view.Detach(); }, 10, 10, false, 0},
        {"right of the image", tool(3), 400, 10, false, 0},
        {"below the image", tool(16), 10, 300, false, 0},
        {"hand", tool(3), 10, 10, false, 3},
        {"hand, button down",
         [](SPageView& p) { p.view.MouseDown(10, 10, false, false); }, 10, 10, false, 2},
        {"hand lock",
         [](SPageView& p) {
             // The release with click count 2 locks the hand, so the closed-hand cursor 2 stays
             // although the button is up.
             p.view.MouseDown(10, 10, false, false);
             p.view.MouseUp(10, 10, false, false, 2);
         },
         10, 10, false, 2},
        {"selection tool", tool(4), 10, 10, false, 4},
        {"selection tool, a selection current",
         [](SPageView& p) {
             p.view.SetTool(4);
             p.view.AddSelection(0);
         },
         10, 10, false, 9},
        {"object", tool(15), 10, 10, false, 15},
        {"object, rubber band",
         [](SPageView& p) {
             p.view.SetTool(16);
             p.view.MouseDown(10, 10, false, false);
             p.view.MouseUp(10, 10, false, false, 1);
         },
         30, 30, false, 10},
        {"screen, pending",
         [](SPageView& p) {
             // Sets the flag directly, so the waiting cursor is tested without running a
             // measurement.
             p.view.SetTool(18);
             p.view.m_AutoScreenPending = true;
         },
         10, 10, false, 1},
        {"colour", tool(19), 10, 10, false, 19},
        {"colour, hover sampling off",
         [](SPageView& p) {
             // Sampling is on to begin with, so one toggle turns it off.
             p.view.SetTool(19);
             p.view.ToggleHoverSampling();
         },
         10, 10, false, 10},
        {"colour, control with a clicked rectangle",
         [](SPageView& p) {
             p.view.SetTool(19);
             p.view.SetRectangle(19, 50, 50, 60, 60, false);
         },
         10, 10, true, 10},
        {"density", tool(20), 10, 10, false, 20},
        {"barcode", tool(21), 10, 10, false, 21},
        {"pattern", tool(22), 10, 10, false, 22},
        {"zoom in", tool(5), 10, 10, false, 5},
        {"zoom in, control", tool(5), 10, 10, true, 6},
        {"zoom out", tool(6), 10, 10, false, 6},
        {"zoom out, control", tool(6), 10, 10, true, 5},
        {"zoom area", tool(7), 10, 10, false, 7},
        {"zoom area, control", tool(7), 10, 10, true, 6},
        {"zoom area, band drawn",
         [](SPageView& p) {
             // Control gives this tool cursor 6 while no band exists. Once the drag has drawn one,
             // the cursor stays 7 even with control held.
             p.view.SetTool(7);
             p.view.MouseDown(10, 10, false, false);
             p.view.MouseMoved(40, 40, false, false);
         },
         40, 40, true, 7},
        {"zero point",
         [](SPageView& p) { p.view.PlaceCrosshair(); }, 10, 10, false, 10},
        {"vertical guide dragged", [](SPageView& p) { p.view.BeginGuideDrag(true); }, 10, 10, false, 11},
        {"horizontal guide dragged", [](SPageView& p) { p.view.BeginGuideDrag(false); }, 10, 10, false, 12},
        {"over a guide",
         [](SPageView& p) {
             // The guide is at 50 and the pointer at 51: a guide is caught from a pixel away, not
             // just exactly on it.
             p.view.m_VerticalGuides.count = 1;
             p.view.m_VerticalGuides.positions[0] = 50;
         },
         51, 10, false, 9},
        {"left edge held",
         [](SPageView& p) {
             // The held handle decides the cursor here, not the pointer, which is at (30, 30),
             // away from the edges. Handle 2 is the left edge, 5 the bottom edge and 1 the whole
             // rectangle.
             p.view.SetRectangle(16, 20, 20, 60, 60, true);
             p.view.m_Handle = 2;
         },
         30, 30, false, 11},
        {"bottom edge held",
         [](SPageView& p) {
             p.view.SetRectangle(16, 20, 20, 60, 60, true);
             p.view.m_Handle = 5;
         },
         30, 30, false, 12},
        {"whole rectangle held",
         [](SPageView& p) {
             p.view.SetRectangle(16, 20, 20, 60, 60, true);
             p.view.m_Handle = 1;
         },
         30, 30, false, 13},
        {"over a handle of a finished rectangle",
         [](SPageView& p) { p.view.SetRectangle(16, 20, 20, 60, 60, false); }, 62, 58, false, 9},
        {"beside the handles of a finished rectangle",
         [](SPageView& p) { p.view.SetRectangle(16, 20, 20, 60, 60, false); }, 30, 30, false, 16},
    };
    for (SCursorCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page for each case, so that guides, handles and locks from one do not reach the
        // next.
        SPageView p(400, 300, 160, 120);
        p.Show();
        c.setUp(p);
        // No case expects -1, so an AdjustCursor that sets nothing fails, including in the cases
        // that expect 0.
        p.view.cursor = -1;
        p.view.AdjustCursor(c.x, c.y, c.control, false);
        EXPECT_EQ(p.view.cursor, c.cursor);
    }
}

} // namespace

namespace {

// ---- Hover sampling -----------------------------------------------------------------------------

TEST(Hover, TheColourToolSamplesUnderThePointerAndGivesWayToGuidesAndControl)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    // The page with nothing drawn over it, kept as the reference for checking that every overlay
    // is erased again.
    std::vector<uint32_t> const bare = qvtest::Snapshot(p.view);
    p.roam().SetColorDensityAperture(9);
    p.view.SetTool(19);
    size_t const before = p.tools.shown.size();
    p.view.MouseMoved(50, 40, false, false);
    // The aperture of 9 pixels round the point.
    EXPECT_TRUE(p.view.RectanglePresent());
    EXPECT_FALSE(p.view.RectangleClicked());
    EXPECT_TRUE(p.view.RectangleFinished());
    // Nine pixels are the centre and four on either side: 50 - 4 = 46 to 54 across, 40 - 4 = 36 to
    // 44 down.
    qvtest::ExpectCorners(p.view, 46, 36, 54, 44);
    EXPECT_TRUE(p.view.antsRunning);
    // Asserted before looking at the last entry, so that the entry is known to come from this move
    // and not from the set-up.
    ASSERT_GT(p.tools.shown.size(), before);
    EXPECT_EQ(p.tools.Last().call, "Color");
    EXPECT_GT(qvtest::Differences(bare, qvtest::Snapshot(p.view)), 0);
    // With control held the square stays where it was.
    p.view.MouseMoved(70, 60, true, false);
    qvtest::ExpectCorners(p.view, 46, 36, 54, 44);
    // Over a guide it goes.
    p.view.m_VerticalGuides.count = 1;
    p.view.m_VerticalGuides.positions[0] = 90;
    // The guide was put into the view's state by hand, so it must also be drawn by hand. Drawing
    // it a second time below erases it, and any difference left over must come from the square.
    p.view.DrawGuides(0, 0, 159, 119);
    p.view.MouseMoved(91, 60, false, false);
    EXPECT_FALSE(p.view.RectanglePresent());
    p.view.DrawGuides(0, 0, 159, 119);
    EXPECT_EQ(qvtest::Differences(bare, qvtest::Snapshot(p.view)), 0) << "square erased with it";
    // Switching hover sampling off erases the square.
    p.view.MouseMoved(30, 30, false, false);
    // The guide at 90 still exists, but the pointer at 30 is too far away to touch it, so the
    // square returns.
    EXPECT_TRUE(p.view.RectanglePresent());
    p.view.ToggleHoverSampling();
    EXPECT_FALSE(p.view.HoverSampling());
    EXPECT_FALSE(p.view.RectanglePresent());
    EXPECT_EQ(qvtest::Differences(bare, qvtest::Snapshot(p.view)), 0);
    // With sampling off, a further move must not bring the square back.
    p.view.MouseMoved(40, 30, false, false);
    EXPECT_FALSE(p.view.RectanglePresent());
}

} // namespace

namespace {

// ---- Automatic screen measurement ---------------------------------------------------------------

TEST(ScreenAuto, IntegratedStepByStepFromIdleTimeWithItsTicks)
{
    // A step lasts a slice of the clock: on the real one a fast machine (or
    // plans an earlier test of the program made) integrates the whole square
    // in one step. Here every read of the clock moves it a tick, so a step
    // ends after the same few squares wherever the test runs.
    CFakeTicks clock(1000, 1);
    // The page is larger than the frame, but the square from 20 to 180 lies wholly inside the 200
    // x 200 view, so whatever the steps draw shows in the snapshots.
    SPageView p(256, 256, 200, 200);
    p.Show();
    p.view.SetTool(18);
    p.view.MouseDown(20, 20, false, false);
    p.view.MouseUp(20, 20, false, false, 1);
    p.view.MouseMoved(180, 180, false, false);
    p.view.MouseDown(180, 180, false, false);
    p.view.MouseUp(180, 180, false, false, 1);
    EXPECT_TRUE(p.view.RectangleFinished());
    int polls = 0;
    // Read before the first poll, so a measurement already waiting after the second click is
    // noticed too.
    bool sawPending = p.view.AutoScreenPending();
    // PollAutoScreen does one step and returns true while more remain. The cap keeps a measurement
    // that does not end from hanging the test; the check after the loop would then find it still
    // pending.
    while (p.view.PollAutoScreen() && polls < 2000) {
        sawPending = true;
        ++polls;
    }
    EXPECT_TRUE(sawPending) << "a square of 160 takes more than one step";
    EXPECT_FALSE(p.view.AutoScreenPending());
    EXPECT_GT(p.tools.Count("Auto"), 0);
    // Whatever the steps drew, the outline alone is left: erasing it gives the page.
    p.view.DrawRectangle();
    // The snapshot is taken with the outline drawn over itself and so erased. DrawFrame then
    // repaints the view and the outline is erased again. Pixels left behind by a step would be in
    // the first picture and not in the second.
    std::vector<uint32_t> const erased = qvtest::Snapshot(p.view);
    p.view.DrawFrame();
    p.view.DrawRectangle();
    EXPECT_EQ(qvtest::Differences(erased, qvtest::Snapshot(p.view)), 0);
}

} // namespace
