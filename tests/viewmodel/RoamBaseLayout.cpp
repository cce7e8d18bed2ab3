// The page view core's layout: attaching, zooming about the centre, the
// re-mapping of the marks when the page turns, flips or shifts, and the
// settings that refresh the view.
#include "viewmodel/RoamBase.h"

#include "viewmodel/RoamBaseFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvtest::SPageView;

TEST(Attach, SizesTheImageAtTheTopLeftAndPassesTheResolution)
{
    SPageView p(400, 300, 160, 120);
    // The two resolutions differ so that a mix-up of the axes would show in the values read below.
    p.SetResolution(200, 100);
    p.Open();
    p.Attach();
    // The logged numbers are the image's width and height, followed by the scroll position.
    EXPECT_TRUE(p.view.Logged("SetImage 400 300 0 0"));
    EXPECT_EQ(p.view.HorizontalResolution(), 200);
    EXPECT_EQ(p.view.VerticalResolution(), 100);
    EXPECT_EQ(p.horizontalRuler.Resolution(), 200);
    EXPECT_EQ(p.verticalRuler.Resolution(), 100);
    EXPECT_EQ(p.position.XResolution(), 200);
    EXPECT_EQ(p.tools.YResolution(), 100);
    EXPECT_EQ(p.view.Tool(), 3);
    EXPECT_EQ(p.view.Mode(), 3);
}

TEST(Attach, DetachingForgetsThePageAndEveryOperationThenDoesNothing)
{
    SPageView p(400, 300, 160, 120);
    p.Show();
    // A tool other than 3 is selected first, so that the return to tool 3 after Detach proves
    // something.
    p.view.SetTool(16);
    p.view.Detach();
    EXPECT_FALSE(p.view.Attached());
    EXPECT_EQ(p.view.cursor, 0);
    EXPECT_TRUE(p.view.Logged("SetImage 0 0 0 0"));
    EXPECT_EQ(p.view.Tool(), 3);
    EXPECT_FALSE(p.horizontalRuler.Attached());
    EXPECT_FALSE(p.corner.Attached());
    // Detaching logs calls of its own, so the log is emptied here; every entry found below would
    // come from a call on the detached view.
    p.view.log.clear();
    p.view.MouseDown(10, 10, false, false);
    p.view.MouseUp(10, 10, false, false, 1);
    p.view.SetTool(4);
    p.view.UpdateView(1, 0, 0);
    EXPECT_TRUE(p.view.log.empty());
    EXPECT_FALSE(p.view.ToggleSelection(1));
}

// ---- Zooming about the centre -------------------------------------------------------------------

struct SZoomCase {
    // The table further down fills these members by position, so a new order here would silently
    // give its numbers another meaning. centreX and centreY count only when centre is set, and the
    // name becomes part of the test's name.
    std::string name;
    int scrollX, scrollY;
    bool centre;
    int centreX, centreY;
    int level;
    int expectX, expectY;
};

class Zoom : public testing::TestWithParam<SZoomCase> {};

// Page 400 x 300 in a frame of 160 x 120, at 100 % (level 3).
TEST_P(Zoom, KeepsTheCentreAndClampsAtTheBorders)
{
    SZoomCase const& c = GetParam();
    SPageView p(400, 300, 160, 120);
    // The image must be shown before it is scrolled, and scrolled before the zoom, because the
    // zoom works out its centre from the scroll position it finds.
    p.Show(false);
    p.view.ScrollTo(c.scrollX, c.scrollY);
    if (c.centre)
        p.view.SetZoomCentre(c.centreX, c.centreY);
    p.Zoom(c.level);
    EXPECT_EQ(p.view.scrollX, c.expectX);
    EXPECT_EQ(p.view.scrollY, c.expectY);
    // The zoom uses up a requested centre, so a later zoom does not go back to an old point.
    EXPECT_FALSE(p.view.ZoomCentreRequested());
}

// Scroll plus half the frame gives the centre, and the result is clamped to the new range. In the
// last case 240 + 80 = 320 halves to 160, less 80 leaves 80; the image is now 200 wide and can
// scroll by 200 - 160 = 40 at most. Down, 60 is cut to 150 - 120 = 30 likewise.
INSTANTIATE_TEST_SUITE_P(
    Cases, Zoom,
    testing::Values(
        // centre (180, 140) doubled to (360, 280), less half the frame
        SZoomCase{"in", 100, 80, false, 0, 0, 2, 280, 220},
        // the requested point (300, 250) becomes (600, 500)
        SZoomCase{"about the zoom centre", 100, 80, true, 300, 250, 2, 520, 440},
        // (399, 299) becomes (798, 598): past the end, clamped to 800 - 160, 600 - 120
        SZoomCase{"clamped at the far border", 0, 0, true, 399, 299, 2, 640, 480},
        // centre (80, 60) halves to (40, 30): before the start, clamped to 0
        SZoomCase{"out, clamped at the origin", 0, 0, false, 0, 0, 4, 0, 0},
        SZoomCase{"out from the middle", 240, 180, false, 0, 0, 4, 40, 30}),
    [](testing::TestParamInfo<SZoomCase> const& i) {
        std::string n = i.param.name;
        // Test names may hold letters, digits and underscores, so "out from the middle" becomes
        // "out_from_the_middle". The cast is needed because isalnum is undefined for negative char
        // values.
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

TEST(Zoom, AnUnchangedImageSizeOnlyScrolls)
{
    SPageView p(400, 300, 160, 120);
    p.Show(false);
    p.view.ScrollTo(100, 80);
    p.view.log.clear();
    // These are the flags Zoom passes, but the level has not changed and the image is still 400 x
    // 300, so no SetImage may follow.
    p.view.UpdateView(1 | 128, 0, 0);
    EXPECT_EQ(p.view.Count("SetImage"), 0);
    EXPECT_TRUE(p.view.Logged("ScrollImageTo 100 80 0"));
    EXPECT_TRUE(p.view.Logged("RefreshView"));
    p.view.log.clear();
    p.Zoom(2);
    EXPECT_TRUE(p.view.Logged("SetImage 800 600 280 220")) << "resized and scrolled in one step";
}

TEST(Zoom, ScrollToFractionOfTheRange)
{
    SPageView p(400, 300, 160, 120);
    p.Show(false);
    // The range is the image less the frame, 400 - 160 = 240 and 300 - 120 = 180; half of the one
    // is 120, a quarter of the other 45.
    p.view.ScrollToFraction(0.5, 0.25); // range 240 x 180
    EXPECT_EQ(p.view.scrollX, 120);
    EXPECT_EQ(p.view.scrollY, 45);
}

// ---- Turns, flips and shifts --------------------------------------------------------------------

struct STurnCase {
    // The flag tells the view which turn happened, the orientation is the one the roam manager has
    // afterwards; starting from orientation 0, the two must describe the same step. The sizes of
    // the vectors are the expected numbers of guides.
    int flag, orientation;
    double selection[4];
    std::vector<double> vertical, horizontal;
};

class Turn : public testing::TestWithParam<STurnCase> {};

// A page of 120 x 100 with selection (10, 20, 30, 40), a vertical guide at
// 25 and a horizontal one at 60.
TEST_P(Turn, MapsSelectionsAndGuides)
{
    STurnCase const& c = GetParam();
    SPageView p(120, 100, 160, 120);
    p.Show(false);
    // The marks are written straight into the view's state, so the mapping is tested apart from
    // the mouse handling that normally creates them.
    p.view.m_Selections.count = 1;
    double const r[4] = {10, 20, 30, 40};
    std::copy(r, r + 4, p.view.m_Selections.rects[0]);
    p.view.m_VerticalGuides.count = 1;
    p.view.m_VerticalGuides.positions[0] = 25;
    p.view.m_HorizontalGuides.count = 1;
    p.view.m_HorizontalGuides.positions[0] = 60;
    // The roam manager turns first and the view is told afterwards, the same order in which Zoom
    // changes the level.
    p.roam().SetOrientation(c.orientation);
    p.view.UpdateView(c.flag, 0, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(p.view.Selections().rects[0][k], c.selection[k]) << k;
    SGuideList const& v = p.view.VerticalGuides();
    SGuideList const& h = p.view.HorizontalGuides();
    // After a quarter turn a vertical guide belongs to the horizontal list and the other way
    // round. The guides change lists while each list keeps its own direction flag.
    EXPECT_TRUE(v.vertical);
    EXPECT_FALSE(h.vertical);
    ASSERT_EQ(v.count, int(c.vertical.size()));
    ASSERT_EQ(h.count, int(c.horizontal.size()));
    for (size_t i = 0; i < c.vertical.size(); ++i)
        EXPECT_EQ(v.positions[i], c.vertical[i]);
    for (size_t i = 0; i < c.horizontal.size(); ++i)
        EXPECT_EQ(h.positions[i], c.horizontal[i]);
}

// Clockwise with W = 100: the selection becomes 99 - 40 = 59, 10, 99 - 20 = 79, 30, and the
// horizontal guide at 60 a vertical one at 99 - 60 = 39. Counter-clockwise the vertical guide at
// 25 becomes a horizontal one at 119 - 25 = 94. A flip leaves the horizontal guide at 60.
INSTANTIATE_TEST_SUITE_P(
    Cases, Turn,
    testing::Values(
        // clockwise: 100 wide now; (W-1-B, L, W-1-T, R); vertical x = 99 - y
        STurnCase{2, 2, {59, 10, 79, 30}, {39}, {25}},
        // counter-clockwise: 120 high now; (T, H-1-R, B, H-1-L); horizontal y = 119 - x
        STurnCase{4, 6, {20, 89, 40, 109}, {60}, {94}},
        // flip: (W-1-R, T, W-1-L, B); vertical x = 119 - x
        STurnCase{8, 1, {89, 20, 109, 40}, {94}, {60}}));

TEST(Turn, ASquarePageTurnsTheSelectionAsTheExample)
{
    SPageView p(100, 100, 160, 120);
    p.Show(false);
    p.view.m_Selections.count = 1;
    double const r[4] = {10, 20, 30, 40};
    std::copy(r, r + 4, p.view.m_Selections.rects[0]);
    p.roam().SetOrientation(2);
    p.view.UpdateView(2, 0, 0);
    // The width after the turn is 100, as in the clockwise case of the table, so the result is the
    // same.
    double const turned[4] = {59, 10, 79, 30};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(p.view.Selections().rects[0][k], turned[k]);
}

TEST(Turn, TheMarksTurnWithThePageAndARectangleSplitByTheSeamIsDropped)
{
    for (bool split : {false, true}) {
        SCOPED_TRACE(split ? "split" : "whole");
        SPageView p(60, 50, 160, 120);
        p.Show();
        p.SeamAcross();
        ASSERT_EQ(p.view.imageW, 120);
        p.view.SetTool(16);
        p.view.m_PointerInside = true;
        // The copies of the page lie at 0 to 59 and 60 to 119. A rectangle from 10 to 30 is within
        // the first, one from 10 to 70 has its corners in different copies.
        p.view.SetRectangle(16, 10, 10, split ? 70 : 30, 30, false);
        p.view.DrawRectangle();
        // The number of read-outs so far, so that the reset can be proved to be a new call and not
        // an earlier one.
        size_t const shown = p.tools.shown.size();
        p.roam().SetOrientation(2);
        p.view.UpdateView(2, 0, 0);
        if (split) {
            EXPECT_FALSE(p.view.RectanglePresent());
            ASSERT_GT(p.tools.shown.size(), shown);
            EXPECT_EQ(p.tools.Last().call, "2D");
            EXPECT_EQ(p.tools.Last().kind, 0) << "the read-out reset";
        } else {
            // (x, y) -> (h - 1 - y, x) within the copy, h = 50
            EXPECT_TRUE(p.view.RectanglePresent());
            // (10, 10) becomes (49 - 10, 10) = (39, 10) and (30, 30) becomes (19, 30). The corners
            // keep their roles and are not sorted, so the first now lies to the right of the
            // second.
            qvtest::ExpectCorners(p.view, 39, 10, 19, 30);
        }
    }
}

TEST(Shift, GuidesMoveWithTheOriginAndSelectionsStay)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    p.view.m_VerticalGuides.count = 1;
    p.view.m_VerticalGuides.positions[0] = 50;
    p.view.m_HorizontalGuides.count = 1;
    p.view.m_HorizontalGuides.positions[0] = 40;
    p.view.m_Selections.count = 1;
    p.view.m_Selections.rects[0][0] = 7;
    double before = 0;
    p.horizontalRuler.GetOrigin(&before);
    // The guides move by the shift, 50 - 20 and 40 - 10, and the origin grows by the same 20. The
    // ruler therefore reads the same at the guide as before: 50 + origin + 1 equals 30 + (origin +
    // 20) + 1.
    p.view.UpdateView(32, 20, 10);
    EXPECT_EQ(p.view.VerticalGuides().positions[0], 30);
    EXPECT_EQ(p.view.HorizontalGuides().positions[0], 30);
    EXPECT_EQ(p.view.Selections().rects[0][0], 7);
    double after = 0;
    p.horizontalRuler.GetOrigin(&after);
    EXPECT_EQ(after, before + 20);
}

TEST(Resolution, AZoomScalesTheMarksAndAPageWithoutResolutionKeepsThem)
{
    SPageView p(200, 150, 160, 120);
    // The extended ladder numbers its levels differently: level 4 is 200 % here, while in the
    // plain ladder of the zoom cases it halves the image.
    p.Open(0, true);
    p.Attach();
    p.view.m_VerticalGuides.count = 1;
    p.view.m_VerticalGuides.positions[0] = 50;
    p.view.m_Selections.count = 1;
    p.view.m_Selections.rects[0][2] = 30;
    p.Zoom(4); // 200 %
    EXPECT_EQ(p.view.VerticalGuides().positions[0], 100);
    EXPECT_EQ(p.view.Selections().rects[0][2], 60);
    // A resolution of 0 cannot scale anything: the marks stay, and come
    // back unchanged when a usable resolution returns.
    p.view.m_ResolutionX = p.view.m_ResolutionY = 0;
    // Called directly, without a zoom, so that the zero resolution is the one thing the marks
    // could react to.
    p.view.ImageResized();
    EXPECT_EQ(p.view.VerticalGuides().positions[0], 100);
    EXPECT_EQ(p.view.Selections().rects[0][2], 60);
}

// ---- Settings -----------------------------------------------------------------------------------

TEST(Settings, GridLinesRefreshOnlyWhenWhatIsShownChanges)
{
    SPageView p(200, 150, 160, 120);
    p.Show(false); // style 1, size 0
    // Each step starts from the settings the one before it left, so their order matters. A new
    // size refreshes in style 2 but not in style 1, where 0 to 5 and 3 to 7 change nothing on the
    // screen; a change of style refreshes both ways.
    struct {
        int style;
        float size;
        bool refresh;
    } const steps[] = {{1, 5, false}, {2, 0, true}, {2, 0, false}, {2, 3, true}, {1, 3, true}, {1, 7, false}};
    for (auto const& s : steps) {
        p.view.log.clear();
        p.view.SetGridLines(s.style, s.size);
        EXPECT_EQ(p.view.Logged("RefreshView"), s.refresh) << s.style << " " << s.size;
    }
}

} // namespace
