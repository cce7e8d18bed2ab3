// The page view core's drawing: the page from the tiles with its surround,
// the fills of missing data, the grid, and the XOR overlays that must undo
// themselves when drawn twice.
#include "viewmodel/RoamBase.h"

#include "viewmodel/RoamBaseFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using qvtest::CTestPageView;
using qvtest::SPageView;

// ---- XOR overlays -------------------------------------------------------------------------------

struct SXorCase {
    std::string name;
    // Runs before the reference snapshot is taken, so it may change the view's state or even
    // redraw without counting as a difference.
    std::function<void(SPageView&)> setUp;
    // Called twice in a row on the same view, so it must paint from the state alone and leave that
    // state as it found it.
    std::function<void(CTestPageView&)> paint;
};

std::vector<SXorCase> XorCases()
{
    std::vector<SXorCase> cases;
    auto crosshair = [](SPageView& p) {
        p.view.m_CrosshairShown = true;
        p.view.m_CrosshairX = 50;
        p.view.m_CrosshairY = 40;
    };
    cases.push_back({"crosshair", crosshair, [](CTestPageView& v) { v.DrawCrosshair(); }});
    cases.push_back({"crosshair over the grid",
                     [&](SPageView& p) {
                         p.view.SetGridLines(2, 0);
                         p.view.Update();
                         crosshair(p);
                     },
                     [](CTestPageView& v) { v.DrawCrosshair(); }});
    for (bool solid : {true, false})
        cases.push_back({solid ? "dragged guide, solid" : "dragged guide, dotted",
                         [](SPageView& p) {
                             p.view.m_DraggedGuideShown = true;
                             p.view.m_DraggedGuideVertical = true;
                             p.view.m_DraggedGuideX = 33;
                         },
                         [solid](CTestPageView& v) { v.DrawDraggedGuide(solid); }});
    cases.push_back({"dragged guide across the seam",
                     [](SPageView& p) {
                         p.SeamAcross();
                         p.view.m_DraggedGuideShown = true;
                         p.view.m_DraggedGuideVertical = true;
                         p.view.m_DraggedGuideX = 30;
                     },
                     [](CTestPageView& v) { v.DrawDraggedGuide(false); }});
    cases.push_back({"stored guides, two on one integer position",
                     [](SPageView& p) {
                         p.view.m_VerticalGuides.count = 4;
                         // 20.25 and 20.75 share the integer part 20. Two XOR lines on the same
                         // pixels would cancel each other and the guide would vanish.
                         double const v[4] = {10, 20.25, 20.75, 41};
                         std::copy(v, v + 4, p.view.m_VerticalGuides.positions);
                         p.view.m_HorizontalGuides.count = 1;
                         p.view.m_HorizontalGuides.positions[0] = 15;
                     },
                     [](CTestPageView& v) { v.DrawGuides(0, 0, 159, 119); }});
    for (int tool : {4, 15, 16, 17, 18, 19, 20, 21, 22})
        for (bool rubber : {true, false})
            cases.push_back({"rectangle of tool " + std::to_string(tool) + (rubber ? ", rubber band" : ", finished"),
                             [tool, rubber](SPageView& p) {
                                 p.view.SetRectangle(tool, 20, 30, 70, 62, rubber);
                                 // Tool 18 also gets the pending flag and a tick, the state that
                                 // the integration tick case further down uses, so its rectangle
                                 // is painted with a measurement under way.
                                 if (tool == 18) {
                                     p.view.m_AutoScreenPending = true;
                                     p.view.m_IntegrationTick = 5;
                                 }
                             },
                             [](CTestPageView& v) { v.DrawRectangle(); }});
    cases.push_back({"zoom band",
                     [](SPageView& p) {
                         // The band needs the mode, the point where the button went down and the
                         // current pointer position; here it spans (12, 14) to (90, 70).
                         p.view.m_Mode = 7;
                         p.view.m_DownX = 12, p.view.m_DownY = 14;
                         p.view.m_PointerX = 90, p.view.m_PointerY = 70;
                         p.view.m_RectPresent = true;
                     },
                     [](CTestPageView& v) { v.DrawZoomBand(); }});
    cases.push_back({"integration ticks",
                     [](SPageView& p) {
                         p.view.SetRectangle(18, 20, 30, 90, 100, false);
                         p.view.m_AutoScreenPending = true;
                         p.view.m_IntegrationTick = 9;
                     },
                     [](CTestPageView& v) { v.DrawIntegrationTicks(); }});
    return cases;
}

TEST(XorOverlays, EachPainterTwiceRestoresEveryPixel)
{
    for (SXorCase const& c : XorCases()) {
        SCOPED_TRACE(c.name);
        // A new view for each case keeps guides, rectangles and modes of one case out of the next.
        SPageView p(200, 150, 160, 120);
        p.Show();
        c.setUp(p);
        std::vector<uint32_t> const before = qvtest::Snapshot(p.view);
        c.paint(p.view);
        // A painter that draws nothing would pass the restore check below without proving
        // anything, so the first pass has to change at least one pixel.
        EXPECT_GT(qvtest::Differences(before, qvtest::Snapshot(p.view)), 0) << "nothing drawn";
        c.paint(p.view);
        EXPECT_EQ(qvtest::Differences(before, qvtest::Snapshot(p.view)), 0);
    }
}

TEST(XorOverlays, DrawOverFreshTilesShowsEachOverlayOnce)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    std::vector<uint32_t> const bare = qvtest::Snapshot(p.view);
    p.view.m_CrosshairShown = true;
    p.view.m_CrosshairX = 50, p.view.m_CrosshairY = 40;
    p.view.m_DraggedGuideShown = true;
    p.view.m_DraggedGuideVertical = false;
    p.view.m_DraggedGuideY = 77;
    p.view.m_VerticalGuides.count = 2;
    p.view.m_VerticalGuides.positions[0] = 12;
    p.view.m_VerticalGuides.positions[1] = 100;
    p.view.SetRectangle(16, 20, 30, 70, 62, false);
    // The overlay state was only stored so far. This redraws the page from the tiles and puts the
    // overlays on top of it.
    p.view.DrawFrame();
    std::vector<uint32_t> const drawn = qvtest::Snapshot(p.view);
    EXPECT_GT(qvtest::Differences(bare, drawn), 0);
    // Drawn once each: painting each once more leaves the bare page.
    p.view.DrawGuides(0, 0, 159, 119);
    // The guide has to be undone in the same form in which the frame drew it; a dotted line over a
    // solid one would leave pixels behind.
    p.view.DrawDraggedGuide(true);
    p.view.DrawCrosshair();
    p.view.DrawRectangle();
    // An overlay the frame had left out, or drawn twice, would now stand on the page as a
    // difference. The order of the four painters does not matter, since XOR gives the same result
    // in any order.
    EXPECT_EQ(qvtest::Differences(bare, qvtest::Snapshot(p.view)), 0);
}

TEST(XorOverlays, AMarchingAntsStepLeavesOneOutlineInTheNextPattern)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    std::vector<uint32_t> const bare = qvtest::Snapshot(p.view);
    p.view.SetRectangle(19, 20, 30, 70, 62, false);
    p.view.DrawRectangle();
    std::vector<uint32_t> const first = qvtest::Snapshot(p.view);
    // One idle step has to take the old outline off and put the new one on, moving the pattern by
    // one.
    p.view.Idle();
    EXPECT_EQ(p.view.antsShift, 1);
    std::vector<uint32_t> const stepped = qvtest::Snapshot(p.view);
    EXPECT_GT(qvtest::Differences(first, stepped), 0) << "the pattern moved";
    // This pass uses the shifted pattern. It brings back the bare page only if the idle step left
    // a single outline in that same pattern and no remains of the former one.
    p.view.DrawRectangle();
    EXPECT_EQ(qvtest::Differences(bare, qvtest::Snapshot(p.view)), 0);
}

// ---- The page and its surround ------------------------------------------------------------------

TEST(DrawPage, DetachedErasesToWhite)
{
    qvtest::CRecordingPageView view(100, 80, 120, 100);
    view.canvas.Fill(qvtest::kBlack);
    view.Draw(10, 5, 59, 44);
    // Draw takes the last column and row as part of the area, while the logged rectangle has its
    // right and bottom outside: 59 becomes 60 and 44 becomes 45. The area is therefore 50 x 40
    // pixels.
    EXPECT_TRUE(view.Logged("Erase 10 5 60 45"));
    EXPECT_EQ(view.canvas.CountIn(qvtest::kWhite, 10, 5, 59, 44), 50 * 40);
    EXPECT_EQ(view.canvas.At(60, 20), qvtest::kBlack);
}

TEST(DrawPage, NotReadyFillsRedAndPendingFillsOrange)
{
    {
        SPageView p(200, 150, 160, 120);
        p.Attach(false); // never opened: not ready
        p.view.Draw(0, 0, 49, 39);
        EXPECT_TRUE(p.view.Logged("Error 0 0 50 40"));
        EXPECT_EQ(p.view.canvas.CountIn(qvtest::kRed, 0, 0, 49, 39), 50 * 40);
    }
    {
        SPageView p(200, 150, 160, 120);
        p.Open();
        // This view is opened, unlike the one above, so it gets past the not-ready state. With
        // these separations deselected and the selection synchronised, the area counts as pending
        // instead of as an error.
        for (int s = 0; s < 3; ++s)
            p.page.Sep(s)->Deselect();
        ASSERT_TRUE(p.roam().SyncViewedSeparations());
        p.Attach(false);
        p.view.Draw(0, 0, 49, 39);
        EXPECT_TRUE(p.view.Logged("Pending 0 0 50 40"));
        EXPECT_EQ(p.view.canvas.CountIn(qvtest::kOrange, 0, 0, 49, 39), 50 * 40);
    }
}

TEST(DrawPage, MoreTilesThanOneRequestAreDrawnToTheEnd)
{
    SPageView p(12 * 256, 11 * 256, 160, 120, 1); // 132 tiles
    p.Show();
    // Showing the page has already drawn tiles, so the counter starts again here.
    p.view.tilesDrawn = 0;
    // The area is the whole page, far beyond the 160 x 120 frame, so that all 12 x 11 tiles are
    // asked for in one call.
    p.view.Draw(0, 0, 12 * 256 - 1, 11 * 256 - 1);
    EXPECT_EQ(p.view.tilesDrawn, 132);
    EXPECT_EQ(p.view.Count("Error"), 0);
    EXPECT_EQ(p.view.Count("Pending"), 0);
}

TEST(DrawPage, TheTilesLandAtTheirPlaceEnlarged)
{
    SPageView p(40, 30, 160, 120);
    p.Open(0, true);
    p.Attach(false);
    p.Zoom(3); // 300 %
    ASSERT_EQ(p.roam().PixelReplication(), 3);
    p.view.Update();
    // Page pixel (7, 5) fills image units 21..23 x 15..17.
    uint32_t const c = p.view.canvas.At(21, 15);
    for (int y = 15; y < 18; ++y)
        for (int x = 21; x < 24; ++x)
            EXPECT_EQ(p.view.canvas.At(x, y), c);
    // The neighbours one pixel to the right and one below must differ, otherwise a page of one
    // flat colour would pass the check above at any enlargement.
    EXPECT_NE(p.view.canvas.At(24, 15), c);
    EXPECT_NE(p.view.canvas.At(21, 18), c);
}

TEST(DrawPage, AnImageSmallerThanTheFrameGetsBorderLinesAndWhite)
{
    SPageView p(100, 80, 160, 120);
    p.Show();
    auto const& c = p.view.canvas;
    // The page takes columns 0 to 99 and rows 0 to 79, so the lines lie just outside it, at column
    // 100 and row 80, and meet in the corner (100, 80).
    for (int y = 0; y <= 80; ++y)
        EXPECT_EQ(c.At(100, y), qvtest::kBlack) << y;
    for (int x = 0; x <= 100; ++x)
        EXPECT_EQ(c.At(x, 80), qvtest::kBlack) << x;
    // White begins one pixel past the lines: 59 columns from 101 to 159, and 39 rows from 81 to
    // 119. The two areas overlap in the lower right corner.
    EXPECT_EQ(c.CountIn(qvtest::kWhite, 101, 0, 159, 119), 59 * 120);
    EXPECT_EQ(c.CountIn(qvtest::kWhite, 0, 81, 159, 119), 160 * 39);
    EXPECT_EQ(c.CountIn(qvtest::kWhite, 1, 1, 99, 79), 0) << "the page itself is not white";
}

TEST(DrawPage, NoBorderLinesWhilePrinting)
{
    SPageView p(100, 80, 160, 120);
    p.Open();
    p.Attach(false);
    ASSERT_TRUE(p.roam().PreparePrintScale(0, 0));
    bool switched = true;
    ASSERT_TRUE(p.roam().BeginPrinting(&switched));
    // Green is used neither by the border nor by the surround, so it marks pixels the frame does
    // not touch. The places of the two lines stay green while the white still begins at column
    // 101.
    p.view.canvas.Fill(qvtest::kGreen);
    p.view.DrawFrame();
    EXPECT_EQ(p.view.canvas.At(100, 40), qvtest::kGreen);
    EXPECT_EQ(p.view.canvas.At(50, 80), qvtest::kGreen);
    EXPECT_EQ(p.view.canvas.At(101, 40), qvtest::kWhite);
    p.roam().EndPrinting(false);
}

TEST(DrawPage, TheSeamLineStandsBetweenTheCopies)
{
    SPageView p(60, 50, 160, 120);
    p.Show();
    p.SeamAcross();
    // The image is now two copies of the 60-pixel page side by side, with the second starting at
    // column 60, where the seam line stands.
    EXPECT_EQ(p.view.imageW, 120);
    int red = 0;
    for (int y = 0; y < 50; ++y)
        red += p.view.canvas.At(60, y) == qvtest::kRed ? 1 : 0;
    // Every other one of the 50 rows is red.
    EXPECT_EQ(red, 25) << "red dotted";
}

// ---- Grid -------------------------------------------------------------------------------------------

struct SGridCase {
    int resolution;
    // The grid step in inches; 0 leaves the choice to the step table, which goes by the
    // resolution.
    float gridSize;
    std::vector<int> major, minor, none; // columns along row 6, between horizontal lines
};

class Grid : public testing::TestWithParam<SGridCase> {};

// Major lines at round(v x q) - 1 for every step v, minor lines at the
// fifths between them, with q the pixels per inch.
TEST_P(Grid, StepsInInches)
{
    SGridCase const& g = GetParam();
    SPageView p(200, 150, 160, 120);
    p.SetResolution(g.resolution, g.resolution);
    p.Open();
    p.Attach(true, 2, g.gridSize, 0);
    p.view.DrawFrame();
    auto const& c = p.view.canvas;
    for (int x : g.major)
        EXPECT_EQ(c.At(x, 6), qvtest::kGrey) << x;
    for (int x : g.minor)
        EXPECT_EQ(c.At(x, 6), qvtest::kLightGrey) << x;
    // These columns lie mostly right beside expected lines, so a line that is one pixel off or too
    // wide is caught.
    for (int x : g.none) {
        EXPECT_NE(c.At(x, 6), qvtest::kGrey) << x;
        EXPECT_NE(c.At(x, 6), qvtest::kLightGrey) << x;
    }
}

// At 51 pixels per inch the major lines fall on 51 - 1 = 50 and 102 - 1 = 101. The fifths are
// rounded from the exact position, not added up from a rounded width: 10.2 gives 9, 20.4 gives 19,
// 30.6 gives 30 and 40.8 gives 40, so the gaps are 10 or 11 pixels.
INSTANTIATE_TEST_SUITE_P(
    Cases, Grid,
    testing::Values(
        // 50 px/in: major step 2 in (100 px), minor 0.4 in (20 px).
        SGridCase{50, 0, {99}, {19, 39, 59, 79, 119, 139}, {20, 98, 100}},
        // 51 px/in: major 1 in (51 px), minor 10.2 px rounded.
        SGridCase{51, 0, {50, 101}, {9, 19, 30, 40, 60, 70}, {10, 29, 49, 51}},
        // 0.01 in is half a pixel: minor lines go 2 px apart, major every 10 px.
        SGridCase{50, 0.01f, {9, 19, 29}, {1, 3, 5, 7, 11, 13}, {0, 2, 4, 10, 12}}));

TEST(Grid, StepTableBoundaries)
{
    SPageView p(20, 20, 20, 20);
    p.Show(false);
    struct {
        // q is in pixels per inch and the step in inches. The step shrinks as q grows to keep
        // major lines a usable distance apart: 50 x 2 is 100 pixels, 51 x 1 is 51. Most rows come
        // in pairs on either side of a limit. A negative q falls through to the smallest step, so
        // the table itself does not reject it.
        double q, step;
    } const rows[] = {{0.5, 100}, {1.9, 100}, {2, 50},    {5, 25},   {6, 20},     {12, 10},   {13, 5},
                      {25, 5},    {26, 4},    {35.9, 4},  {36, 2},   {50, 2},     {51, 1},    {125, 1},
                      {126, 0.5}, {300, 0.5}, {301, 0.25}, {401, 0.2}, {501, 0.1}, {1000, 0.1}, {1001, 0.05},
                      {-3, 0.05}};
    for (auto const& r : rows)
        EXPECT_EQ(p.view.GridStep(r.q), r.step) << r.q;
}

TEST(Grid, APageWithoutResolutionDrawsNoGrid)
{
    SPageView p(200, 150, 160, 120);
    p.SetResolution(0, 0);
    p.Open();
    // Starting from -1 shows that the 0 was really written by the call.
    double rx = -1, ry = -1;
    p.roam().GetResolution(&rx, &ry, true);
    ASSERT_EQ(rx, 0); // the header's 0 comes through
    p.Attach(true, 2, 0, 0);
    EXPECT_EQ(p.view.HorizontalResolution(), 0);
    p.view.DrawFrame();
    EXPECT_EQ(p.view.canvas.CountIn(qvtest::kGrey, 0, 0, 159, 119), 0);
    EXPECT_EQ(p.view.canvas.CountIn(qvtest::kLightGrey, 0, 0, 159, 119), 0);
    // Without this, a frame that drew nothing at all would pass the two checks for missing grey.
    EXPECT_GT(p.view.tilesDrawn, 0) << "the page itself is drawn";
    for (double r : {-72.0, -72.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        // The values go straight into the view's fields, while the grid stays switched on from the
        // attach above. A test against 0 alone would let them all through, and NaN compares false
        // with everything.
        p.view.m_ResolutionX = p.view.m_ResolutionY = r;
        p.view.DrawFrame();
        EXPECT_EQ(p.view.canvas.CountIn(qvtest::kGrey, 0, 0, 159, 119), 0) << r;
        EXPECT_EQ(p.view.canvas.CountIn(qvtest::kLightGrey, 0, 0, 159, 119), 0) << r;
    }
}

} // namespace
