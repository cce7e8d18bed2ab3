// The page view core's zero point and guides, through the recording rulers.
#include "viewmodel/RoamBase.h"

#include "viewmodel/RoamBaseFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qvtest::SPageView;

// A click of the mouse in the page.
void Click(SPageView& p, int x, int y)
{
    // Press and release come at the same point, so the view sees a click without movement; a test
    // that needs the pointer to travel first sends its own MouseMoved.
    p.view.MouseDown(x, y, false, false);
    p.view.MouseUp(x, y, false, false, 1);
}

// Places the zero point from the corner at (x, y) and fixes it with a click.
void PlaceZeroPoint(SPageView& p, int x, int y)
{
    // PlaceCrosshair turns the zero point mode on, and the move already shifts the rulers'
    // origins, before any click. The click then ends the mode and keeps those origins.
    p.view.PlaceCrosshair();
    p.view.MouseMoved(x, y, false, false);
    Click(p, x, y);
}

// Pixels of a column (x) or row (y) within the frame that differ from the page.
int Marked(SPageView& p, std::vector<uint32_t> const& bare, bool column, int at)
{
    // The loop length is the frame of 160 x 120 that this file's tests use: 120 rows for a column,
    // 160 columns for a row.
    int n = 0;
    int const w = p.view.canvas.Width();
    for (int i = 0; i < (column ? 120 : 160); ++i) {
        int const x = column ? at : i, y = column ? i : at;
        // The snapshot is stored row by row, so (x, y) is found at y * w + x. It must therefore
        // come from the same view, with the same canvas width.
        n += p.view.canvas.At(x, y) != bare[size_t(y) * size_t(w) + size_t(x)] ? 1 : 0;
    }
    return n;
}

double Origin(qvtest::CRecordingRuler const& ruler)
{
    double o = 0;
    ruler.GetOrigin(&o);
    return o;
}

// ---- Zero point ---------------------------------------------------------------------------------

TEST(ZeroPoint, TheRulersReadOneAtTheFirstPixelAndZeroAtTheZeroPoint)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    // Image position p reads p + origin + 1.
    EXPECT_EQ(0 + Origin(p.horizontalRuler) + 1, 1);
    p.view.MouseMoved(0, 0, false, false);
    // rfind with start 0 can match at the very beginning alone, so this is a prefix test: further
    // text after the coordinates does not matter.
    EXPECT_EQ(p.position.Text().rfind("[ 1; 1 ]", 0), 0u) << p.position.Text();
    PlaceZeroPoint(p, 40, 30);
    EXPECT_FALSE(p.view.ZeroPointMode());
    EXPECT_FALSE(p.view.CrosshairShown());
    // A position reads position + origin + 1, so pixel 40 reads 0 with an origin of -(40 + 1) =
    // -41, and row 30 with -31.
    EXPECT_EQ(Origin(p.horizontalRuler), -41);
    EXPECT_EQ(Origin(p.verticalRuler), -31);
    EXPECT_EQ(40 + Origin(p.horizontalRuler) + 1, 0);
    p.view.MouseMoved(40, 30, false, false);
    EXPECT_EQ(p.position.Text().rfind("[ 0; 0 ]", 0), 0u) << p.position.Text();
    // Readings before the zero point are negative: 45 - 41 + 1 = 5 across and 20 - 31 + 1 = -10
    // down.
    p.view.MouseMoved(45, 20, false, false);
    EXPECT_EQ(p.position.Text().rfind("[ 5; -10 ]", 0), 0u) << p.position.Text();
    // A double click in the corner takes it away again.
    p.view.EndOriginDrag();
    p.view.ResetOrigin();
    EXPECT_EQ(Origin(p.horizontalRuler), 0);
    EXPECT_EQ(Origin(p.verticalRuler), 0);
}

TEST(ZeroPoint, DeleteRestoresTheOriginsFromBeforeTheMode)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    // A first zero point is fixed so that the origins to restore are not 0; otherwise restoring
    // them could not be told from resetting them.
    PlaceZeroPoint(p, 40, 30);
    p.view.PlaceCrosshair();
    EXPECT_TRUE(p.view.ZeroPointMode());
    p.view.MouseMoved(10, 12, false, false);
    // The origins follow the pointer while the mode is still on: -(10 + 1) and -(12 + 1), with no
    // click yet.
    EXPECT_EQ(Origin(p.horizontalRuler), -11);
    EXPECT_EQ(Origin(p.verticalRuler), -13);
    p.view.HandleDelete();
    EXPECT_FALSE(p.view.ZeroPointMode());
    EXPECT_FALSE(p.view.CrosshairShown());
    // Back to the -41 and -31 of the first zero point, neither the -11 and -13 of the abandoned
    // move nor 0.
    EXPECT_EQ(Origin(p.horizontalRuler), -41);
    EXPECT_EQ(Origin(p.verticalRuler), -31);
    EXPECT_FALSE(p.corner.OriginMode());
}

TEST(ZeroPoint, MovingItOverTheGridLeavesNoTraces)
{
    SPageView p(200, 150, 160, 120);
    p.SetResolution(50, 50);
    p.Open();
    p.Attach(true, 2, 0, 0); // a grid in inches
    p.view.DrawFrame();
    // The moves visit (30, 20), (37, 25), (44, 30), (51, 35) and (58, 40), so the click that
    // follows lands where the crosshair already is.
    p.view.PlaceCrosshair();
    for (int step = 0; step < 5; ++step)
        p.view.MouseMoved(30 + 7 * step, 20 + 5 * step, false, false);
    Click(p, 58, 40);
    // This picture was built up step by step through the moves. It has to equal a complete redraw
    // pixel for pixel, or some crosshair or grid line was left behind or lost.
    std::vector<uint32_t> const afterwards = qvtest::Snapshot(p.view);
    p.view.DrawFrame(); // what a fresh drawing with the new origin shows
    EXPECT_EQ(qvtest::Differences(afterwards, qvtest::Snapshot(p.view)), 0);
    EXPECT_EQ(Origin(p.horizontalRuler), -59);
}

// ---- Guides -------------------------------------------------------------------------------------

// Drags a guide out of a ruler and drops it at (x, y).
void DropGuide(SPageView& p, bool vertical, int x, int y)
{
    p.view.BeginGuideDrag(vertical);
    // A first move far from the last click passes the drag threshold.
    if (vertical)
        p.view.MouseMoved(x, y > 20 ? y - 20 : y + 20, false, false);
    else
        p.view.MouseMoved(x > 20 ? x - 20 : x + 20, y, false, false);
    // The first move differs only in the coordinate the guide does not use. A vertical guide for
    // (30, 50) goes through (30, 30) and then (30, 50), so it still lands at x = 30.
    p.view.MouseMoved(x, y, false, false);
    Click(p, x, y);
}

TEST(Guides, PickedUpWithinTwoUnitsAndDroppedInOrder)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    // Taken before the first guide, so whatever Marked counts later was painted by guides.
    std::vector<uint32_t> const bare = qvtest::Snapshot(p.view);
    DropGuide(p, true, 30, 50);
    DropGuide(p, true, 60, 50);
    // The list is held by reference: the later counts change as guides are taken up and dropped,
    // without asking for the list again.
    SGuideList const& v = p.view.VerticalGuides();
    ASSERT_EQ(v.count, 2);
    EXPECT_EQ(v.positions[0], 30);
    EXPECT_EQ(v.positions[1], 60);
    EXPECT_FALSE(p.view.GuideDragMode());
    // The column has 120 rows and every second one is marked, which gives 60.
    EXPECT_EQ(Marked(p, bare, true, 30), 60) << "dotted";
    EXPECT_EQ(Marked(p, bare, true, 60), 60);
    // 2 units away is not on it.
    for (int x : {62, 58, 32, 28}) {
        Click(p, x, 10);
        EXPECT_FALSE(p.view.GuideDragMode()) << x;
        EXPECT_EQ(v.count, 2) << x;
    }
    // 1 unit away takes it out of its list.
    Click(p, 61, 10);
    EXPECT_TRUE(p.view.GuideDragMode());
    EXPECT_EQ(v.count, 1);
    p.view.MouseMoved(20, 10, false, false);
    // No pixel of column 60 differs from the bare page any more, so taking the line away also
    // restored the page under it.
    EXPECT_EQ(Marked(p, bare, true, 60), 0) << "its line went with it";
    Click(p, 20, 10);
    ASSERT_EQ(v.count, 2);
    // The guide dropped last comes first, because the list is kept sorted by position and not by
    // the order of drops.
    EXPECT_EQ(v.positions[0], 20);
    EXPECT_EQ(v.positions[1], 30);
    EXPECT_EQ(Marked(p, bare, true, 20), 60);
    // The delete key discards a guide being dragged.
    Click(p, 31, 70);
    // The click at 31 took the guide at 30 out of the list already, so deleting leaves the count
    // at 1 and has just its line to remove.
    p.view.HandleDelete();
    EXPECT_EQ(v.count, 1);
    EXPECT_EQ(Marked(p, bare, true, 30), 0);
    EXPECT_EQ(Marked(p, bare, true, 20), 60);
}

TEST(Guides, TwoOnOneIntegerPositionShowOneLineThatStaysForTheOther)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    std::vector<uint32_t> const bare = qvtest::Snapshot(p.view);
    DropGuide(p, false, 10, 40);
    DropGuide(p, false, 10, 40);
    SGuideList const& h = p.view.HorizontalGuides();
    ASSERT_EQ(h.count, 2);
    // A dotted row over 160 columns marks 80 pixels. The second guide on the same row neither
    // wipes out the first one's dots nor fills the gaps between them.
    EXPECT_EQ(Marked(p, bare, false, 40), 80) << "one dotted line";
    p.view.DrawFrame();
    EXPECT_EQ(Marked(p, bare, false, 40), 80) << "drawn once from the lists";
    Click(p, 10, 40);
    EXPECT_EQ(h.count, 1);
    // Moving the picked guide away must not erase row 40, since the guide still in the list needs
    // that line.
    p.view.MouseMoved(10, 90, false, false);
    EXPECT_EQ(Marked(p, bare, false, 40), 80) << "the other guide's line stays";
    p.view.HandleDelete();
    EXPECT_EQ(Marked(p, bare, false, 90), 0);
}

TEST(Guides, ThirtyOneTakeNoMore)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    // The guides stand 4 units apart from x = 10, more than the 1 unit at which a click takes one
    // up. With 31 guides the last is at 10 + 4 * 30 = 130, still inside the frame.
    for (int i = 0; i < kMaxGuides; ++i)
        DropGuide(p, true, 10 + 4 * i, 50);
    ASSERT_EQ(p.view.VerticalGuides().count, kMaxGuides);
    std::vector<uint32_t> const full = qvtest::Snapshot(p.view);
    // Position 3 would sort before all the others, so had the guide been stored, positions[0]
    // would read 3 instead of 10.
    DropGuide(p, true, 3, 50);
    EXPECT_EQ(p.view.VerticalGuides().count, kMaxGuides);
    EXPECT_EQ(p.view.VerticalGuides().positions[0], 10);
    // The drag ends although nothing could be stored, so the view does not stay in the drag mode
    // with a full list.
    EXPECT_FALSE(p.view.GuideDragMode());
    EXPECT_EQ(qvtest::Differences(full, qvtest::Snapshot(p.view)), 0) << "the dropped guide is gone";
}

TEST(Guides, SeamCopiesFoldOnPickUpAndDrop)
{
    // The page is 60 wide and the seam doubles the image to 120, so a position x shows again at x
    // + 60. The frame of 160 holds both copies.
    SPageView p(60, 50, 160, 120);
    p.Show();
    p.SeamAcross();
    ASSERT_EQ(p.view.imageW, 120);
    std::vector<uint32_t> const bare = qvtest::Snapshot(p.view);
    DropGuide(p, true, 80, 20);
    ASSERT_EQ(p.view.VerticalGuides().count, 1);
    // Dropped on the second copy at 80, the guide is stored as 80 - 60 = 20.
    EXPECT_EQ(p.view.VerticalGuides().positions[0], 20);
    EXPECT_EQ(Marked(p, bare, true, 20), 25) << "both copies, dotted over 50 rows";
    EXPECT_EQ(Marked(p, bare, true, 80), 25);
    Click(p, 81, 30);
    EXPECT_TRUE(p.view.GuideDragMode());
    EXPECT_EQ(p.view.VerticalGuides().count, 0);
    // The click at 81 is 1 unit from the copy at 80. The drag starts from the guide's own folded
    // position 20, not from the pointer.
    EXPECT_EQ(p.view.DraggedGuideX(), 20);
}

TEST(Guides, AGuideDragEndsTheZeroPointModeAndTheCrosshairEndsTheGuideDrag)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    p.view.PlaceCrosshair();
    p.view.MouseMoved(40, 30, false, false);
    p.view.BeginGuideDrag(true);
    EXPECT_FALSE(p.view.ZeroPointMode());
    // The move had set the origin to -41; starting a guide drag counts as cancelling, so the
    // origin from before the mode returns.
    EXPECT_EQ(Origin(p.horizontalRuler), 0) << "cancelled";
    EXPECT_TRUE(p.view.GuideDragMode());
    p.view.PlaceCrosshair();
    EXPECT_FALSE(p.view.GuideDragMode());
    EXPECT_TRUE(p.view.ZeroPointMode());
    // The interrupted guide is discarded and does not end up in the list.
    EXPECT_EQ(p.view.VerticalGuides().count, 0);
}

} // namespace
