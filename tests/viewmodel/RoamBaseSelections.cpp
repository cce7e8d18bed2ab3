// The page view core's crop selections, handles and labels, the bound of
// the selection block, and the magnifier feed.
#include "viewmodel/RoamBase.h"

#include "viewmodel/RoamBaseFixtures.h"
#include "viewmodel/SelectionCallback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

namespace {

using qvtest::SPageView;

// Records the flags of every crop-selection notification while it lives.
struct SNotifications {
    // One entry for each notification, in order of arrival, so both the number and the values can
    // be checked.
    std::vector<std::array<bool, 3>> flags;
    SNotifications()
    {
        // The lambda captures nothing and reaches this object through the context pointer. The
        // object must therefore stay where it is while it is registered; the tests keep it as a
        // local variable.
        SetCropSelectionChangedCallback(
            [](void* context, bool a, bool b, bool c) {
                static_cast<SNotifications*>(context)->flags.push_back({a, b, c});
            },
            this);
    }
    // Unregistering here keeps later notifications from writing into a recorder that has gone out
    // of scope.
    ~SNotifications() { SetCropSelectionChangedCallback(nullptr, nullptr); }
};

// Builds a block as a caller would hand it in. The copy has no bound of its own, so rects must fit
// the slots; the largest block built here has kCropMaxRects. A current of -1 means none.
SRoamSelections Block(std::vector<std::array<double, 4>> const& rects, int current = -1)
{
    SRoamSelections s;
    s.count = int(rects.size());
    s.current = current;
    for (size_t i = 0; i < rects.size(); ++i)
        std::copy(rects[i].begin(), rects[i].end(), s.rects[i]);
    return s;
}

TEST(Selections, AddSelectionTakesTheMiddleThirdOfTheVisibleArea)
{
    SPageView p(600, 400, 300, 150);
    p.Show();
    // The recorder starts after Show, so notifications from opening and attaching are not counted.
    SNotifications n;
    p.view.AddSelection(0);
    EXPECT_EQ(p.view.Selections().count, 1);
    // SelectionNumber counts from 1, with 0 for none, whereas current in the block counts from 0,
    // with -1 for none.
    EXPECT_EQ(p.view.SelectionNumber(), 1);
    double l = 0, t = 0, r = 0, b = 0;
    p.view.GetSelectionRect(&l, &t, &r, &b);
    // A third of the frame of 300 x 150 is 100 x 50, so the middle one runs from (100, 50) to
    // (200, 100).
    EXPECT_EQ(l, 100);
    EXPECT_EQ(t, 50);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(b, 100);
    ASSERT_EQ(n.flags.size(), 1u);
    EXPECT_EQ(n.flags[0], (std::array<bool, 3>{false, true, true}));
    // Scrolled: the third of the frame from its top-left.
    p.view.ScrollTo(60, 30);
    p.view.AddSelection(1);
    p.view.GetSelectionRect(&l, &t, &r, &b);
    // The scroll position is added to the frame's third: 60 + 100 = 160 and 30 + 50 = 80.
    EXPECT_EQ(l, 160);
    EXPECT_EQ(t, 80);
}

TEST(Selections, ToggleMakesCurrentAndAgainNone)
{
    SPageView p(600, 400, 300, 150);
    p.Show();
    SRoamSelections s = Block({{1, 2, 30, 40}, {50, 60, 70, 80}});
    p.view.SetSelections(&s, 0, 0);
    SNotifications n;
    // The result tells whether the selection is current afterwards, so the second toggle of the
    // same number gives false.
    EXPECT_TRUE(p.view.ToggleSelection(2));
    EXPECT_EQ(p.view.SelectionNumber(), 2);
    EXPECT_FALSE(p.view.ToggleSelection(2));
    EXPECT_EQ(p.view.SelectionNumber(), 0);
    EXPECT_FALSE(p.view.ToggleSelection(3)) << "beyond the count";
    EXPECT_EQ(p.view.SelectionNumber(), 0);
    // Switching on and switching off notify once each; the refused number 3 does not notify.
    EXPECT_EQ(n.flags.size(), 2u);
}

// ---- Orientations ---------------------------------------------------------------------------------

// Where a rectangle of the unturned page lies in the view of an orientation
// code: quarter turns clockwise ((x, y) -> (h - 1 - y, x) on a page h high),
// then a left-right mirror for odd codes.
std::array<double, 4> Oriented(std::array<double, 4> r, int code, double w, double h)
{
    // Turns one point. W and H start as the unturned size and are swapped after each quarter turn,
    // because the next turn needs the height the page has by then.
    auto turn = [&](double x, double y, double& ox, double& oy) {
        double W = w, H = h;
        ox = x, oy = y;
        // Bits 1 and 2 of the code hold the number of quarter turns: code 6 gives 6 / 2 = 3.
        for (int q = 0; q < (code & 6) / 2; ++q) {
            double const nx = H - 1 - oy, ny = ox;
            ox = nx, oy = ny;
            std::swap(W, H);
        }
        // The mirror comes last and uses the width after the turns. With code 3 on a page of 120 x
        // 80, (10, 20) turns to (59, 10) and is mirrored to (79 - 59, 10) = (20, 10).
        if ((code & 1) != 0)
            ox = W - 1 - ox;
    };
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    turn(r[0], r[1], x0, y0);
    turn(r[2], r[3], x1, y1);
    // Turning can swap left with right or top with bottom, so the edges are sorted again. With
    // code 2 the corners (10, 20) and (30, 40) become (59, 10) and (39, 30), which gives (39, 10,
    // 59, 30).
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

class Orientation : public testing::TestWithParam<int> {};

TEST_P(Orientation, SetShowsTurnedAndGetGivesBackTheUnturnedBlock)
{
    int const code = GetParam();
    SPageView p(120, 80, 160, 120);
    p.Open(code);
    p.Attach();
    std::array<double, 4> const unturned = {10, 20, 30, 40};
    // The second rectangle covers the whole page from the first to the last pixel, so a turn that
    // is off by one would push it over an edge.
    SRoamSelections s = Block({unturned, {0, 0, 119, 79}}, 1);
    p.view.SetSelections(&s, 0, 0);
    std::array<double, 4> const shown = Oriented(unturned, code, 120, 80);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(p.view.Selections().rects[0][k], shown[k]) << k;
    // The block read back is in unturned coordinates whatever the orientation, so it has to equal
    // what was set, including the current selection.
    SCropSelections out;
    double h = 0, v = 0;
    p.view.GetSelections(&out, &h, &v);
    EXPECT_EQ(out.count, 2);
    EXPECT_EQ(out.current, 1);
    EXPECT_EQ(h, 300);
    EXPECT_EQ(v, 300);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(out.rects[0][k], unturned[k]) << k;
        EXPECT_EQ(out.rects[1][k], s.rects[1][k]) << k;
    }
}

// The end of the range is excluded: codes 0 to 7, the four quarter turns with and without the
// mirror.
INSTANTIATE_TEST_SUITE_P(Codes, Orientation, testing::Range(0, 8));

TEST(Orientation, ARectangleDrawnOnAClockwiseViewReadsBackTurned)
{
    SPageView p(100, 100, 160, 120);
    p.Open(2);
    p.Attach();
    SRoamSelections s = Block({{10, 20, 30, 40}});
    // The block goes straight into the view's state, in view coordinates, as if it had been drawn
    // there; SetSelections would have turned it first.
    p.view.m_Selections = s;
    SCropSelections out;
    p.view.GetSelections(&out, nullptr, nullptr);
    // Undoing the clockwise turn takes a view point (x, y) to (y, 99 - x): (10, 20) gives (20, 89)
    // and (30, 40) gives (40, 69), sorted to (20, 69, 40, 89).
    double const back[4] = {20, 69, 40, 89};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(out.rects[0][k], back[k]);
    p.view.SetSelections(&out, 0, 0);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(p.view.Selections().rects[0][k], s.rects[0][k]);
}

TEST(Selections, ASetFromAnotherResolutionIsScaledToThePage)
{
    SPageView p(600, 400, 160, 120);
    p.SetResolution(300, 200);
    p.Show();
    SRoamSelections s = Block({{10, 20, 30, 40}});
    p.view.SetSelections(&s, 150, 400); // twice across, half down
    // The factors are page over source resolution, 300 / 150 = 2 across and 200 / 400 = 0.5 down,
    // so 10 becomes 20 and 20 becomes 10.
    double const scaled[4] = {20, 10, 60, 20};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(p.view.Selections().rects[0][k], scaled[k]);
    p.view.SetSelections(&s, 0, 0);
    EXPECT_EQ(p.view.Selections().rects[0][2], 30) << "no resolution: as it is";
    // A null block clears the selections and leaves none current.
    p.view.SetSelections(nullptr, 0, 0);
    EXPECT_EQ(p.view.Selections().count, 0);
    EXPECT_EQ(p.view.Selections().current, -1);
}

TEST(Selections, ADamagedBlockKeepsWithinTheSlots)
{
    SPageView p(600, 400, 160, 120);
    p.Show();
    SRoamSelections s = Block({{10, 20, 30, 40}});
    s.count = 500;
    s.current = 77;
    p.view.SetSelections(&s, 0, 0);
    // A count beyond the slots is cut to kCropMaxRects, whereas a current index beyond them
    // becomes none instead of the last slot.
    EXPECT_EQ(p.view.Selections().count, kCropMaxRects);
    EXPECT_EQ(p.view.Selections().current, -1);
}

TEST(Selections, RectanglesBeyondAnyPageAreDrawnAndHitTestedSafely)
{
    SPageView p(400, 300, 160, 120);
    p.Show();
    p.view.SetTool(4);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // The first has edges far beyond any integer and one that is not a number, the second exceeds
    // the range of a 32-bit int on every side and is current. The ordinary third one must still be
    // kept beside them.
    SRoamSelections s = Block({{1e300, nan, -1e300, 5}, {-4e9, -4e9, 4e9, 4e9}, {10, 10, 50, 50}}, 1);
    p.view.SetSelections(&s, 0, 0);
    // From here the block goes through drawing, hit testing, a click, a move and the magnifier,
    // the places where coordinates have to become pixels.
    p.view.DrawFrame();
    p.view.AdjustCursor(30, 30, false, false);
    p.view.MouseDown(30, 30, false, false);
    p.view.MouseUp(30, 30, false, false, 1);
    p.view.MouseMoved(70, 70, false, false);
    p.view.FeedMagnifier(true);
    EXPECT_EQ(p.view.Selections().count, 3);
    EXPECT_EQ(p.view.Selections().rects[0][0], 1e300) << "kept as they came";
}

// ---- Handles ------------------------------------------------------------------------------------

struct SHitCase {
    int tool;
    int x, y;
    int handle; // 0: no hit
};

class Handles : public testing::TestWithParam<SHitCase> {};

// Rectangle (20, 20) to (60, 50): corners take 4 units either side, middles 3.
TEST_P(Handles, BoxesIncludeTheirBorder)
{
    SHitCase const& c = GetParam();
    SPageView p(400, 300, 160, 120);
    p.Show();
    p.view.SetRectangle(c.tool, 20, 20, 60, 50, false);
    double ax = 0, ay = 0;
    // Starts at -1, so a miss passes only if the call itself writes 0.
    int handle = -1;
    EXPECT_EQ(p.view.HitHandlesForEdit(c.x, c.y, &ax, &ay, &handle), c.handle != 0);
    EXPECT_EQ(handle, c.handle);
}

// Each limit is tested on both sides: the corner at 20 takes 24 but not 25, the middle of the
// right edge at 60 takes 57 and 63 but not 56 and 64. Corners give 6, the left, right, top and
// bottom middles 2, 3, 4 and 5, the centre 1. The line runs from (20, 20) to (60, 50), so (20, 50)
// is not one of its ends.
INSTANTIATE_TEST_SUITE_P(
    Cases, Handles,
    testing::Values(SHitCase{16, 24, 24, 6}, SHitCase{16, 16, 16, 6}, SHitCase{16, 25, 20, 0},
                    SHitCase{16, 20, 15, 0}, SHitCase{16, 63, 35, 3}, SHitCase{16, 64, 35, 0},
                    SHitCase{16, 57, 35, 3}, SHitCase{16, 56, 35, 0}, SHitCase{16, 40, 53, 5},
                    SHitCase{16, 40, 54, 0}, SHitCase{16, 17, 35, 2}, SHitCase{16, 40, 17, 4},
                    SHitCase{16, 43, 38, 1}, SHitCase{16, 44, 35, 0}, SHitCase{16, 64, 54, 6},
                    // the automatic screen tool: corners only
                    SHitCase{18, 60, 35, 0}, SHitCase{18, 40, 35, 0}, SHitCase{18, 62, 52, 6},
                    // a line: its ends and its middle
                    SHitCase{15, 20, 50, 0}, SHitCase{15, 40, 35, 1}, SHitCase{15, 58, 48, 6}));

TEST(Handles, TheAnchorIsTheOppositeCorner)
{
    SPageView p(400, 300, 160, 120);
    p.Show();
    p.view.SetRectangle(16, 20, 20, 60, 50, false);
    struct {
        int x, y;
        double ax, ay;
    } const corners[] = {{20, 20, 60, 50}, {60, 50, 20, 20}, {20, 50, 60, 20}, {60, 20, 20, 50}};
    // Both coordinates of the anchor come from the other side: a hit at (20, 50) gives (60, 20).
    for (auto const& c : corners) {
        double ax = 0, ay = 0;
        int handle = 0;
        ASSERT_TRUE(p.view.HitHandlesForEdit(c.x, c.y, &ax, &ay, &handle));
        EXPECT_EQ(ax, c.ax) << c.x << "," << c.y;
        EXPECT_EQ(ay, c.ay) << c.x << "," << c.y;
    }
}

TEST(Handles, TheAutomaticScreenRectangleShowsNoMiddleHandles)
{
    // The centre of a finished rectangle shows a circle for tool 16, none for 18.
    for (int tool : {16, 18}) {
        SPageView p(400, 300, 160, 120);
        p.Show();
        std::vector<uint32_t> const bare = qvtest::Snapshot(p.view);
        p.view.SetRectangle(tool, 20, 20, 60, 50, false);
        p.view.DrawRectangle();
        int centre = 0;
        // The rectangle's centre is (40, 35), and this window reaches 5 units to each side, well
        // clear of the outline.
        for (int y = 30; y <= 40; ++y)
            for (int x = 35; x <= 45; ++x)
                centre += p.view.canvas.At(x, y) != bare[size_t(y) * size_t(p.view.canvas.Width()) + size_t(x)];
        EXPECT_EQ(centre > 0, tool == 16) << tool;
    }
}

// ---- Painting and labels ------------------------------------------------------------------------

TEST(Labels, OnlySelectionsWiderAndHigherThanTwentyUnits)
{
    SPageView p(400, 300, 160, 120);
    p.Show();
    p.view.SetTool(4);
    // The first is exactly 20 wide and the last exactly 20 high, so neither gets a label. The
    // second, 21 x 21, is just large enough.
    SRoamSelections s = Block({{5, 5, 25, 60}, {30, 5, 51, 26}, {60, 30, 100, 70}, {10, 70, 50, 90}});
    p.view.SetSelections(&s, 0, 0);
    p.view.texts.clear();
    p.view.DrawFrame();
    std::vector<std::string> labels;
    for (auto const& t : p.view.texts)
        labels.push_back(t.text);
    // The labels keep the number of the slot, so the unlabelled first selection leaves F1 out and
    // does not move the others up.
    EXPECT_EQ(labels, (std::vector<std::string>{"F2", "F3"}));
    // F3 on (60, 30, 100, 70): centred on (80, 50), baseline 50 - (21 - 7 - 2) / 2 - 2 = 42
    EXPECT_EQ(p.view.texts[1].x, 80 - 6);
    EXPECT_EQ(p.view.texts[1].y, 42);
    // its box is erased to white around the outline
    EXPECT_EQ(p.view.canvas.At(69, 29), qvtest::kWhite);
    EXPECT_EQ(p.view.canvas.At(90, 40), qvtest::kBlue);
}

TEST(Labels, OtherToolsShowOnlyTheCurrentSelectionSolid)
{
    SPageView p(400, 300, 160, 120);
    p.Show();
    p.view.SetTool(16);
    SRoamSelections s = Block({{5, 5, 25, 60}, {60, 30, 100, 70}}, 1);
    p.view.SetSelections(&s, 0, 0);
    p.view.texts.clear();
    p.view.DrawFrame();
    ASSERT_EQ(p.view.texts.size(), 1u);
    EXPECT_EQ(p.view.texts[0].text, "F2");
    EXPECT_EQ(p.view.texts[0].y, 52) << "below the middle when not tall";
    // Every pixel of the left edge is checked without a gap, which a dotted line would fail.
    for (int y = 0; y < 30; ++y)
        EXPECT_EQ(p.view.canvas.At(60, 30 + y), qvtest::kBlue) << y;
    // The point is on the left edge of the first selection, which is not the current one.
    EXPECT_NE(p.view.canvas.At(5, 40), qvtest::kBlue) << "the other selection is not drawn";
}

// ---- The bound of the block ---------------------------------------------------------------------

TEST(Selections, FiftyNineTakeNoMoreAndWriteNothing)
{
    SPageView p(400, 300, 160, 120);
    p.Show();
    p.view.SetTool(4);
    std::vector<std::array<double, 4>> rects;
    // The rectangles start at x = 300, outside the frame of 160 x 120, so the clicks below cannot
    // hit one of them and would otherwise begin a new selection.
    for (int i = 0; i < kCropMaxRects; ++i)
        rects.push_back({double(300 + i), 200, double(301 + i), 210});
    SRoamSelections s = Block(rects);
    p.view.SetSelections(&s, 0, 0);
    // The slot after the block stands guard.
    for (int k = 0; k < 4; ++k)
        p.view.m_Selections.rects[kCropMaxRects][k] = -777;
    // Kept as a second guard: a write beyond the block must not change the view's other state
    // either.
    double const resolution = p.view.HorizontalResolution();
    SNotifications n;
    // The same two clicks that draw a selection in the next test. Here the first must already be
    // refused, so no rubber band starts.
    p.view.MouseDown(40, 40, false, false);
    p.view.MouseUp(40, 40, false, false, 1);
    p.view.MouseMoved(80, 70, false, false);
    p.view.MouseDown(80, 70, false, false);
    p.view.MouseUp(80, 70, false, false, 1);
    p.view.StoreSelection(); // no current selection: nothing to write
    EXPECT_EQ(p.view.Selections().count, kCropMaxRects);
    EXPECT_EQ(p.view.Selections().current, -1);
    EXPECT_FALSE(p.view.RubberBanding());
    EXPECT_FALSE(p.view.RectanglePresent());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(p.view.Selections().rects[kCropMaxRects][k], -777);
    for (int i = 0; i < kCropMaxRects; ++i)
        EXPECT_EQ(p.view.Selections().rects[i][0], 300 + i);
    EXPECT_EQ(p.view.HorizontalResolution(), resolution);
    EXPECT_TRUE(n.flags.empty());
    // Adding at the last slot of a full block must leave the count alone and must not overwrite
    // that slot.
    p.view.AddSelection(kCropMaxRects - 1);
    EXPECT_EQ(p.view.Selections().count, kCropMaxRects);
    EXPECT_EQ(p.view.Selections().rects[kCropMaxRects - 1][0], 300 + kCropMaxRects - 1);
}

TEST(Selections, TheSelectionToolDrawsStoresTakesUpAndDeletes)
{
    SPageView p(400, 300, 160, 120);
    p.Show();
    p.view.SetTool(4);
    SNotifications n;
    p.view.MouseDown(20, 30, false, false);
    p.view.MouseUp(20, 30, false, false, 1);
    // The first click already adds the selection and makes it current; the second click merely
    // sets its far corner.
    EXPECT_EQ(p.view.Selections().count, 1);
    EXPECT_EQ(p.view.Selections().current, 0);
    p.view.MouseMoved(70, 60, false, false);
    p.view.MouseDown(70, 60, false, false);
    p.view.MouseUp(70, 60, false, false, 1);
    double const drawn[4] = {20, 30, 70, 60};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(p.view.Selections().rects[0][k], drawn[k]);
    EXPECT_FALSE(p.view.RectanglePresent()) << "the selection takes the rectangle's place";
    ASSERT_FALSE(n.flags.empty());
    EXPECT_EQ(n.flags[0], (std::array<bool, 3>{false, true, true}));
    // A click inside another selection's body makes it current; a click
    // elsewhere makes none current.
    p.view.MouseDown(150, 110, false, false);
    p.view.MouseUp(150, 110, false, false, 1);
    EXPECT_EQ(p.view.Selections().current, -1);
    // (33, 44) is inside the body but 12 units from the centre (45, 45) and further from the
    // edges, so it selects without taking hold of a handle.
    p.view.MouseDown(33, 44, false, false);
    p.view.MouseUp(33, 44, false, false, 1);
    EXPECT_EQ(p.view.Selections().current, 0);
    // The right edge's handle takes it up; the edge follows the pointer.
    p.view.MouseDown(70, 45, false, false);
    p.view.MouseUp(70, 45, false, false, 1);
    // The right edge is at 70 and its middle at (30 + 60) / 2 = 45, so the click is exactly on
    // handle 3.
    EXPECT_EQ(p.view.Handle(), 3);
    p.view.MouseMoved(90, 45, false, false);
    // The stored selection changes with the move itself, before the click that ends the operation.
    EXPECT_EQ(p.view.Selections().rects[0][2], 90);
    p.view.MouseDown(90, 45, false, false);
    p.view.MouseUp(90, 45, false, false, 1);
    EXPECT_EQ(p.view.Handle(), 0);
    // No handle is held any more, so the key deletes the current selection itself.
    p.view.HandleDelete();
    EXPECT_EQ(p.view.Selections().count, 0);
    EXPECT_EQ(p.view.Selections().current, -1);
}

// ---- Magnifier ----------------------------------------------------------------------------------

TEST(Magnifier, TheSourceIsThePageAroundThePointer)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    p.view.MouseMoved(100, 80, false, false);
    ASSERT_EQ(qvtest::CountPrefix(p.magnifier.log, "DrawMagn"), 1);
    CBitMap const& source = p.view.MagnifierSource();
    // An odd size gives the source a true centre, with 16 pixels on either side of the pointer.
    ASSERT_EQ(source.Width(), 33);
    ASSERT_EQ(source.Height(), 33);
    int wrong = 0;
    // The source starts 16 pixels before the pointer, at 100 - 16 = 84 and 80 - 16 = 64. The mask
    // leaves the top byte of each word out of the comparison.
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            wrong += (source.Words()[y * 33 + x] & 0xFFFFFF) != p.view.canvas.At(84 + x, 64 + y);
    EXPECT_EQ(wrong, 0);
}

TEST(Magnifier, OutsideThePageIsZero)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    p.view.MouseMoved(5, 3, false, false);
    CBitMap const& source = p.view.MagnifierSource();
    int wrong = 0;
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x) {
            // With the pointer at (5, 3) the source starts at (-11, -13), so its first 11 columns
            // and first 13 rows lie outside the page and must be 0.
            int const px = 5 - 16 + x, py = 3 - 16 + y;
            uint32_t const want = px < 0 || py < 0 ? 0u : p.view.canvas.At(px, py);
            wrong += (source.Words()[y * 33 + x] & 0xFFFFFF) != want;
        }
    EXPECT_EQ(wrong, 0);
}

TEST(Magnifier, EnlargedTheSourceHoldsPagePixelsAroundTheSnappedCentre)
{
    SPageView p(40, 30, 160, 120);
    p.Open(0, true);
    p.Attach();
    p.Zoom(3); // 300 %
    p.view.Update();
    // At 300 % a page pixel covers 3 x 3 image units. 32 is in the block 30 to 32 and 47 in 45 to
    // 47, whose middles are 31 and 46.
    p.view.MouseMoved(32, 47, false, false);
    EXPECT_EQ(qvtest::CountPrefix(p.magnifier.log, "DrawMagn 33 33 3"), 1);
    // Centre snapped to (31, 46): image units 15..47 x 30..62 are page pixels 5..15 x 10..20.
    CBitMap const& source = p.view.MagnifierSource();
    int wrong = 0;
    // The source holds one entry for each page pixel, 33 / 3 = 11 each way, but its rows are still
    // 33 words apart. On the canvas the same pixel is found at three times its page position.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            wrong += (source.Words()[y * 33 + x] & 0xFFFFFF) != p.view.canvas.At((5 + x) * 3, (10 + y) * 3);
    EXPECT_EQ(wrong, 0);
}

TEST(Magnifier, FedOnlyWhenTheCentreMovedOrForced)
{
    SPageView p(200, 150, 160, 120);
    p.Show();
    p.view.MouseMoved(100, 80, false, false);
    // The same point again: the centre has not moved, so the magnifier is not drawn a second time.
    p.view.MouseMoved(100, 80, false, false);
    EXPECT_EQ(qvtest::CountPrefix(p.magnifier.log, "DrawMagn"), 1);
    p.view.FeedMagnifier(false);
    EXPECT_EQ(qvtest::CountPrefix(p.magnifier.log, "DrawMagn"), 1);
    p.view.FeedMagnifier(true);
    EXPECT_EQ(qvtest::CountPrefix(p.magnifier.log, "DrawMagn"), 2);
    p.view.MouseMoved(101, 80, false, false);
    EXPECT_EQ(qvtest::CountPrefix(p.magnifier.log, "DrawMagn"), 3);
    p.view.ClearFeedback(true); // the pointer left
    EXPECT_EQ(qvtest::CountPrefix(p.magnifier.log, "EraseMagn"), 1);
    // Once the pointer has left there is no centre to show, so even a forced feed draws nothing
    // and the count stays at 3.
    p.view.FeedMagnifier(true);
    EXPECT_EQ(qvtest::CountPrefix(p.magnifier.log, "DrawMagn"), 3);
}

} // namespace
