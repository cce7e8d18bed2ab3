// The navigator core: the layout table with its zero cases, the rectangle
// from the scroll position, the reaction to every slice code (scripted, and
// once with the roam manager's own slices on the fake clock), the progressive
// reveal in every orientation, clicks against drags, the rubber-band zoom
// against a hand computation over the zoom ladder, drawing, the cursor and a
// thumbnail that cannot be allocated.
#include "viewmodel/NavgBase.h"

#include "foundation/Memory.h"
#include "inputs/cache/DownSampleManager.h"
#include "viewmodel/TileFixtures.h"

#include "support/RecordingCompanions.h"
#include "support/RecordingPageView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using qvtest::CRecordingNavg;
using Slice = CRecordingNavg::SSlice;
using Log = std::vector<std::string>;

// A 400 x 300 page at 100 % in a page view of 200 x 150, with a navigator of
// 100 x 100: scale 0.25, thumbnail 100 x 75, rectangle 50 x 38 (37.5 up).
struct SNav {
    CFakeTicks clock{1000};
    qvtest::STileView tile;
    qvtest::CRecordingPageView view{200, 150, 400, 300};
    CRecordingNavg navg{100, 100};
    qvtest::CTestRoamManager& roam;

    explicit SNav(int orientation = 0, bool smallestReady = true, int w = 400, int h = 300)
        : tile(w, h), roam(tile.roam)
    {
        tile.Open(orientation);
        if (smallestReady)
            for (int i = 0; i < roam.SlotCount(); ++i)
                roam.Manager(i)->SetLevel(roam.ZoomLevelCount() - 1 - roam.ZoomInLevels(), true, true,
                                          kLevelComplete);
        view.Attach(&roam, &navg, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 0.0f, 0, 0,
                    0);
        navg.ClearRecords();
        view.log.clear();
    }
    ~SNav() { view.Detach(); }
    std::vector<int> Rect() const
    {
        int l, t, r, b;
        navg.GetVisibleRect(&l, &t, &r, &b);
        return {l, t, r, b};
    }
    void Click(int x, int y, int dx, int dy, unsigned ticks)
    {
        navg.MouseDown(x, y);
        clock.Advance(ticks);
        navg.MouseMoved(x + dx, y + dy);
        navg.MouseUp(x + dx, y + dy, 1);
    }
};

TEST(Navigator, AttachedThroughThePageView)
{
    SNav n;
    EXPECT_TRUE(n.navg.Attached());
    EXPECT_EQ(n.navg.Scale(), 0.25);
    EXPECT_EQ(n.navg.ThumbnailWidth(), 100);
    EXPECT_EQ(n.navg.ThumbnailHeight(), 75);
    EXPECT_EQ(n.navg.RectWidth(), 50);
    EXPECT_EQ(n.navg.RectHeight(), 38);
    EXPECT_TRUE(n.navg.NavgBitMapBuilt());
    EXPECT_EQ(n.Rect(), (std::vector<int>{0, 0, 50, 38}));
}

TEST(Navigator, LayoutTable)
{
    struct Case {
        int navW, navH;
        bool selection;
        SViewFrame frame;
        double scale;
        int thumbW, thumbH, exactW, exactH, rectW, rectH;
    } const cases[] = {
        // s = max(1000 / 100, 500 / 100) = 10.
        {100, 100, false, {250, 200, 1000, 500}, 0.1, 100, 50, 25, 20, 25, 20},
        // An image smaller than the frame is enlarged: s = max(0.5, 0.4).
        {100, 100, false, {300, 300, 50, 40}, 2.0, 100, 80, 100, 80, 100, 80},
        // A visible area under 6 pixels is drawn 6 wide and high.
        {100, 100, false, {300, 200, 10000, 10000}, 0.01, 100, 100, 3, 2, 6, 6},
        // ... but never more than the thumbnail.
        {100, 100, false, {300, 300, 1000, 20}, 0.1, 100, 2, 30, 2, 30, 2},
        // Selection view: 10 pixels in on every side.
        {120, 120, true, {250, 200, 1000, 500}, 0.1, 100, 50, 25, 20, 25, 20},
        // No room for a thumbnail, or no image: scale 1.
        {0, 0, false, {300, 300, 1000, 500}, 1.0, 1000, 500, 300, 300, 300, 300},
        {100, 0, false, {300, 300, 1000, 500}, 1.0, 1000, 500, 300, 300, 300, 300},
        {20, 20, true, {300, 300, 1000, 500}, 1.0, 1000, 500, 300, 300, 300, 300},
        {15, 40, true, {300, 300, 1000, 500}, 1.0, 1000, 500, 300, 300, 300, 300},
        {100, 100, false, {300, 300, 0, 0}, 1.0, 1, 1, 0, 0, 1, 1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.navW << " x " << c.navH << (c.selection ? " selection " : " ")
                                        << c.frame.imageWidth << " x " << c.frame.imageHeight);
        CFakeTicks clock(1000);
        qvtest::STileView tile(400, 300);
        tile.Open();
        if (c.selection)
            tile.roam.SetSelectionView(true, 0, 0, 200, 150);
        CRecordingNavg navg(c.navW, c.navH);
        navg.Attach(&tile.roam, nullptr);
        SViewFrame frame = c.frame;
        SViewScroll scroll{0, 0, frame.frameWidth, frame.frameHeight, 0, 0};
        navg.Layout(&frame, &scroll);
        EXPECT_DOUBLE_EQ(navg.Scale(), c.scale);
        EXPECT_EQ(navg.ThumbnailWidth(), c.thumbW);
        EXPECT_EQ(navg.ThumbnailHeight(), c.thumbH);
        EXPECT_EQ(navg.ExactRectWidth(), c.exactW);
        EXPECT_EQ(navg.ExactRectHeight(), c.exactH);
        EXPECT_EQ(navg.RectWidth(), c.rectW);
        EXPECT_EQ(navg.RectHeight(), c.rectH);
        EXPECT_TRUE(std::find(navg.log.begin(), navg.log.end(),
                              "SetImageSize " + qvtest::Numbers({c.thumbW, c.thumbH})) != navg.log.end());
        ASSERT_NE(navg.NavgBitMap(), nullptr);
        EXPECT_EQ(navg.NavgBitMap()->Width(), c.thumbW);
        navg.Detach();
    }
}

TEST(Navigator, RectangleFromTheScrollPosition)
{
    CFakeTicks clock(1000);
    qvtest::STileView tile(400, 300);
    tile.Open();
    CRecordingNavg navg(100, 100);
    navg.Attach(&tile.roam, nullptr);
    SViewFrame frame{250, 200, 1000, 500}; // thumbnail 100 x 50, rectangle 25 x 20
    SViewScroll scroll{0, 0, 250, 200, 750, 300};
    navg.Layout(&frame, &scroll);
    struct Case {
        SViewScroll scroll;
        std::vector<int> rect;
    } const cases[] = {
        // (375 x 75 + 375) / 750 = 38; (150 x 30 + 150) / 300 = 15 (15.5 down).
        {{375, 150, 250, 200, 750, 300}, {38, 15, 63, 35}},
        {{750, 300, 250, 200, 750, 300}, {75, 30, 100, 50}},
        {{900, -20, 250, 200, 750, 300}, {75, 0, 100, 20}}, // clamped
        // No horizontal scrolling: left 0.
        {{120, 150, 250, 200, 0, 300}, {0, 15, 25, 35}},
        {{5, 2, 250, 200, 10, 4}, {38, 15, 63, 35}}, // (5 x 75 + 5) / 10 = 38; (2 x 30 + 2) / 4 = 15
    };
    for (Case const& c : cases) {
        SViewScroll s = c.scroll;
        navg.ScrollMoved(&s);
        int l, t, r, b;
        navg.GetVisibleRect(&l, &t, &r, &b);
        EXPECT_EQ((std::vector<int>{l, t, r, b}), c.rect) << c.scroll.scrollX << " " << c.scroll.scrollY;
    }
    navg.Detach();
}

// One row: what the slices before it left, the slice whose reaction is
// checked, the idle argument, the navigator's log for that slice, and the
// answer of Idle.
TEST(Navigator, ReactionToTheSliceCodes)
{
    struct Case {
        char const* name;
        bool smallestReady;
        std::vector<Slice> before;
        Slice slice;
        bool refreshPage;
        Log log;
        bool result;
        bool pageRefreshed;
    } const cases[] = {
        {"start", true, {}, {1}, false, {"ProgressOn"}, false, false},
        // The layout asked for a refresh while the reduction runs: given now.
        {"running", true, {}, {2, -1, 0, 0, 0, 50, 100}, false,
         {"ProgressOn", "ProgressUpdate 50 100", "RefreshView"}, true, false},
        {"running on", true, {{2, -1, 0, 0, 0, 50, 100}}, {2, -1, 0, 0, 0, 100, 100}, false,
         {"ProgressUpdate 100 100"}, true, false},
        {"busy", true, {}, {4}, false, {}, true, false},
        {"unavailable", true, {}, {7}, false, {"RefreshView"}, false, false},
        // Everything done: quiet rebuild, levels ready, switch, page refreshed, lights.
        {"done", true, {}, {5, 2, 0, 1}, false,
         {"ProgressOff", "ReduceNavg 16 16", "CompleteZoomLevels", "SwitchZoomLevels 2", "CheckTrafficLights"}, false,
         true},
        // ... without a rebuild while the smallest level is missing.
        {"done, smallest missing", false, {}, {5, 2, 0, 1}, false,
         {"ProgressOff", "CompleteZoomLevels", "SwitchZoomLevels 2", "CheckTrafficLights"}, false, true},
        // A stage ended: a rebuild that refreshes, no page refresh unless asked.
        {"stage", true, {}, {6, -1, 0, 1}, false,
         {"ProgressOff", "ReduceNavg 16 16", "RefreshView", "CompleteZoomLevels"}, false, false},
        {"stage, page asked", true, {}, {6, 4, 0, 1}, true,
         {"ProgressOff", "ReduceNavg 16 16", "RefreshView", "CompleteZoomLevels", "SwitchZoomLevels 4",
          "CheckTrafficLights"},
         false, true},
        {"stage, no new generation", true, {}, {6, 4}, true, {"ProgressOff"}, false, false},
        {"code 0, new generation", true, {}, {0, -1, 0, 1}, false,
         {"ReduceNavg 16 16", "RefreshView", "CompleteZoomLevels"}, false, false},
        {"code 0, seen generation", true, {{0, -1, 0, 1}}, {0, -1, 0, 1}, false, {}, false, false},
        {"unknown code", true, {}, {9, -1, 0, 1}, false, {"ReduceNavg 16 16", "RefreshView", "CompleteZoomLevels"},
         false, false},
        // No maximum: the display is told, no line is drawn.
        {"running, no maximum", true, {}, {2, -1, 0, 0, 0, 0, 0}, false,
         {"ProgressOn", "ProgressUpdate 0 0", "RefreshView"}, true, false},
        {"revealing, no maximum", true, {}, {3, -1, 0, 0, 0, 0, 0}, false,
         {"ProgressOn", "ProgressUpdate 0 0", "RefreshView"}, true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SNav n(0, c.smallestReady);
        for (Slice const& s : c.before) {
            n.navg.slices.push_back(s);
            n.navg.Idle(false);
        }
        n.navg.ClearRecords();
        n.view.log.clear();
        n.navg.slices.push_back(c.slice);
        EXPECT_EQ(n.navg.Idle(c.refreshPage), c.result);
        EXPECT_EQ(n.navg.log, c.log);
        EXPECT_EQ(n.view.Logged("RefreshView"), c.pageRefreshed);
        EXPECT_EQ(n.navg.focus, 0);
    }
}

TEST(Navigator, ProgressLineAndFlags)
{
    SNav n;
    n.navg.slices = {{1, -1, 1}, {2, -1, 1, 0, 0, 50, 100}, {2, -1, 1, 0, 0, 100, 100}, {7, -1, 1}};
    n.navg.Idle(false);
    EXPECT_TRUE(n.navg.RefreshWanted());
    EXPECT_EQ(n.navg.ProgressRow(), 0);
    // The second idle sees the started generation.
    n.navg.Idle(false);
    EXPECT_EQ(n.navg.StartedGenerationSeen(), 1);
    EXPECT_EQ(n.navg.ProgressRow(), 74 * 50 / 100);
    EXPECT_TRUE(n.navg.ProgressLineShown());
    EXPECT_EQ(n.navg.canvas.At(10, 37), qvtest::kRed);
    EXPECT_FALSE(n.navg.RefreshWanted());
    // At the maximum the line goes.
    n.navg.Idle(false);
    EXPECT_EQ(n.navg.ProgressRow(), 74);
    EXPECT_FALSE(n.navg.ProgressLineShown());
    EXPECT_NE(n.navg.canvas.At(10, 37), qvtest::kRed);
    n.navg.Idle(false);
    EXPECT_TRUE(n.navg.NotAvailable());
    // Visible, and nothing revealed yet: every slice timed and forced.
    EXPECT_EQ(n.navg.sliceCalls, (Log{"1 1", "1 1", "1 1", "1 1"}));
    // Hidden: the slice is neither timed nor forced.
    n.navg.visible = false;
    n.navg.Idle(false);
    EXPECT_EQ(n.navg.sliceCalls.back(), "0 0");
}

// The band of new rows while the first reduction runs (minimum equals
// current), by orientation: rows from the top, from the bottom, columns from
// the right or the left; a quarter turn counts rows across the width.
TEST(Navigator, ProgressiveReveal)
{
    struct Case {
        int orientation;
        bool seam;
        char side; // 't' top, 'b' bottom, 'r' right, 'l' left, 'w' whole
    } const cases[] = {
        {0, false, 't'}, {1, false, 't'}, {4, false, 'b'}, {5, false, 'b'}, {2, false, 'r'},
        {3, false, 'r'}, {6, false, 'l'}, {7, false, 'l'}, {2, true, 'w'},  {0, true, 't'},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation << (c.seam ? " seam" : ""));
        SNav n(c.orientation);
        if (c.seam)
            n.roam.SetCylinderSeam(2);
        int const tw = n.navg.ThumbnailWidth(), th = n.navg.ThumbnailHeight();
        int const d = (c.orientation & 2) != 0 ? tw : th;
        int from = 0;
        for (int cur : {50, 80}) {
            int const rows = (d - 1) * cur / 100;
            n.navg.ClearRecords();
            n.navg.slices.push_back({3, -1, 0, 0, cur, cur, 100});
            EXPECT_TRUE(n.navg.Idle(false));
            EXPECT_EQ(n.navg.RevealedRows(), rows);
            SRect band{0, 0, tw, th};
            switch (c.side) {
            case 't': band = SRect{0, from, tw, rows}; break;
            case 'b': band = SRect{0, th - rows, tw, th - from}; break;
            case 'r': band = SRect{tw - rows, 0, tw - from, th}; break;
            case 'l': band = SRect{from, 0, rows, th}; break;
            default: break;
            }
            // The band is repainted; anything else repainted is the visible
            // area's border taken down and put back.
            int l, t, r, b;
            n.navg.GetVisibleRect(&l, &t, &r, &b);
            int bands = 0;
            for (SRect const& a : n.navg.copied) {
                if (a.left == band.left && a.top == band.top && a.right == band.right && a.bottom == band.bottom) {
                    ++bands;
                    continue;
                }
                bool const border = a.left >= l && a.right <= r && a.top >= t && a.bottom <= b;
                bool const progress = a.bottom == a.top + 1 && a.left == 0 && a.right == tw;
                EXPECT_TRUE(border || progress) << a.left << " " << a.top << " " << a.right << " " << a.bottom;
            }
            EXPECT_EQ(bands, 1) << cur;
            EXPECT_EQ(n.navg.Count("ReduceNavg"), 1);
            from = rows;
        }
        // Past the minimum the whole thumbnail is repainted; fewer rows start again.
        n.navg.ClearRecords();
        n.navg.slices.push_back({3, -1, 0, 0, 10, 60, 100});
        n.navg.Idle(false);
        bool whole = false;
        for (SRect const& a : n.navg.copied)
            whole = whole || (a.left == 0 && a.top == 0 && a.right == tw && a.bottom == th);
        EXPECT_TRUE(whole);
        EXPECT_EQ(n.navg.RevealedRows(), (d - 1) * 60 / 100);
    }
}

TEST(Navigator, RealSlicesOnTheFakeClock)
{
    SNav n;
    n.roam.Manager(0)->bandStatuses = {kDownSampleRunning, kDownSampleRunning, kDownSampleBandsDone};
    int running = 0;
    for (int i = 0; i < 10 && n.navg.Idle(false); ++i) {
        ++running;
        n.clock.Advance(61);
    }
    EXPECT_EQ(running, 3);
    EXPECT_EQ(n.navg.Count("ProgressOn"), 1);
    EXPECT_EQ(n.navg.Count("ProgressUpdate 10 100"), 1);
    EXPECT_EQ(n.navg.Count("ProgressUpdate 30 100"), 1);
    EXPECT_EQ(n.navg.Count("ProgressOff"), 1);
    EXPECT_EQ(n.navg.Count("CompleteZoomLevels"), 1);
    EXPECT_EQ(n.navg.FinishedGenerationSeen(), n.roam.NGGeneration());
    EXPECT_TRUE(n.navg.NavgBitMapBuilt());
    EXPECT_FALSE(n.navg.ProgressLineShown());
}

// A click within 7 pixels (or moving 2 to 7 within 30 ticks) centres the view
// on the press point; anything more draws a band and zooms.
TEST(Navigator, ClicksAgainstDrags)
{
    struct Case {
        int dx, dy;
        unsigned ticks;
        bool click;
    } const cases[] = {
        {3, 2, 0, true},   {7, -7, 0, true},   {8, 0, 0, false},  {0, -8, 0, false},
        {2, 0, 31, false}, {1, 1, 31, true},   {2, 0, 30, true},  {0, 0, 100, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " after " << c.ticks);
        SNav n;
        n.Click(70, 40, c.dx, c.dy, c.ticks);
        if (c.click) {
            // X = 2 x 70 within 50 .. 150: (140 - 50) / (200 - 100) = 0.9 of 400 - 200;
            // Y = 80 within 38 .. 112: (80 - 38) / (150 - 76) of 300 - 150.
            int const x = int(0.5 + 200 * 0.9);
            int const y = int(0.5 + 150 * (42.0 / 74.0));
            EXPECT_TRUE(n.view.Logged("ScrollImageTo " + qvtest::Numbers({x, y, 1})));
            EXPECT_EQ(n.navg.Count("SwitchZoomLevels"), 0);
            // The rectangle follows the view, centred on the press point.
            EXPECT_EQ(n.Rect(), (std::vector<int>{45, 21, 95, 59}));
        } else {
            EXPECT_EQ(n.view.Count("ScrollImageTo"), 0);
            EXPECT_EQ(n.navg.Count("SwitchZoomLevels"), 1);
        }
        EXPECT_FALSE(n.navg.RubberBandShown());
    }
}

// The largest zoom at which the band fits the unclamped rectangle: the first
// level of the ladder (largest zoom first) where band x zoom / current zoom fits.
TEST(Navigator, RubberBandZoomMatchesTheLadder)
{
    struct Band {
        int w, h;
    } const bands[] = {{5, 3}, {20, 10}, {30, 10}, {10, 30}, {49, 37}, {60, 10}, {99, 74}, {7, 18}};
    for (Band const& band : bands) {
        SCOPED_TRACE(testing::Message() << band.w << " x " << band.h);
        SNav n;
        int const current = n.roam.DownSampleLevel();
        int const count = n.roam.ZoomLevelCount();
        double const ew = n.navg.ExactRectWidth(), eh = n.navg.ExactRectHeight();
        int expected = count - 1;
        for (int i = 0; i < count; ++i) {
            double const f = n.roam.LevelZoom(i) / n.roam.LevelZoom(current);
            if (band.w * f <= ew && band.h * f <= eh) {
                expected = i;
                break;
            }
        }
        int const x0 = 0, y0 = 0, x1 = band.w, y1 = band.h;
        n.navg.MouseDown(x0, y0);
        n.navg.MouseMoved(x1, y1);
        ASSERT_TRUE(n.navg.RubberBandShown() || (band.w <= 7 && band.h <= 7));
        if (!n.navg.RubberBandShown()) {
            n.clock.Advance(31);
            n.navg.MouseMoved(x1, y1 + 1);
            n.navg.MouseMoved(x1, y1);
        }
        n.navg.MouseUp(x1, y1, 1);
        int const cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        if (expected == current) {
            EXPECT_EQ(n.navg.Count("SwitchZoomLevels"), 0);
            EXPECT_EQ(n.view.Count("ScrollImageTo"), 1);
        } else {
            EXPECT_EQ(n.navg.log.back(), "SwitchZoomLevels " + std::to_string(expected));
            EXPECT_TRUE(n.view.ZoomCentreRequested());
            EXPECT_EQ(n.view.ZoomCentreX(), cx * 400 / 100);
            EXPECT_EQ(n.view.ZoomCentreY(), cy * 300 / 75);
        }
    }
}

TEST(Navigator, RubberBandIsDrawnInXorAndTakenAway)
{
    SNav n;
    n.navg.Draw(0, 0, 100, 100);
    qvtest::CTestCanvas const before = n.navg.canvas;
    n.navg.MouseDown(60, 45);
    n.navg.MouseMoved(75, 55);
    EXPECT_TRUE(n.navg.RubberBandShown());
    EXPECT_GT(n.navg.canvas.Differences(before), 0);
    n.navg.MouseMoved(80, 60); // moves: the old outline is undone
    n.navg.MouseMoved(70, 50);
    n.navg.MouseUp(70, 50, 1);
    EXPECT_EQ(n.navg.Count("SwitchZoomLevels"), 1);
    EXPECT_EQ(n.navg.canvas.Differences(before), 0);
}

// Moving the rectangle, the progress line and the centre mark repaints only
// what they covered: the frame then looks as if drawn afresh.
TEST(Navigator, MovedMarksLeaveNoTrace)
{
    SNav n;
    n.navg.Draw(0, 0, 100, 100);
    n.navg.slices = {{2, -1, 0, 0, 0, 30, 100}};
    n.navg.Idle(false); // progress line at row 22, inside the rectangle
    ASSERT_TRUE(n.navg.ProgressLineShown());
    n.navg.AdjustCursor(10, 10); // the centre mark shows
    n.view.ScrollTo(100, 80);    // the rectangle moves
    n.navg.AdjustCursor(90, 70); // the pointer leaves it
    EXPECT_NE(n.Rect(), (std::vector<int>{0, 0, 50, 38}));
    qvtest::CTestCanvas const moved = n.navg.canvas;
    n.navg.canvas.Fill(qvtest::kOrange);
    n.navg.Draw(0, 0, 100, 100);
    EXPECT_EQ(n.navg.canvas.Differences(moved), 0);
}

TEST(Navigator, CentreMarkDragMovesTheView)
{
    SNav n;
    n.navg.MouseDown(25, 19); // the rectangle's centre
    EXPECT_TRUE(n.navg.DraggingView());
    n.navg.AdjustCursor(25, 19);
    EXPECT_EQ(n.navg.cursor, NC_Dragging);
    n.navg.MouseMoved(50, 30);
    EXPECT_EQ(n.view.Count("ScrollImageTo"), 1);
    n.navg.MouseMoved(50, 30); // same point: nothing
    EXPECT_EQ(n.view.Count("ScrollImageTo"), 1);
    n.navg.MouseUp(50, 30, 1);
    EXPECT_EQ(n.view.Count("ScrollImageTo"), 1);
    EXPECT_EQ(n.navg.Count("SwitchZoomLevels"), 0);
    // Centred at 50: X = 100 within 50 .. 150 is half way.
    EXPECT_TRUE(n.view.Logged("ScrollImageTo 100 " + std::to_string(int(0.5 + 150 * (60.0 - 38) / 74)) + " 1"));
}

TEST(Navigator, FollowAfterADoubleClick)
{
    SNav n;
    n.navg.MouseDown(70, 40);
    n.navg.MouseUp(70, 40, 2);
    EXPECT_TRUE(n.navg.Following());
    n.navg.MouseDown(70, 40);
    n.navg.MouseUp(70, 40, 1);
    EXPECT_FALSE(n.navg.Following());
}

TEST(Navigator, Cursors)
{
    SNav n;
    struct Case {
        int x, y;
        int cursor;
    } const cases[] = {{25, 19, NC_CentreMark}, {30, 24, NC_CentreMark}, {31, 19, NC_Thumbnail},
                       {80, 60, NC_Thumbnail},  {100, 50, NC_Arrow},     {50, 80, NC_Arrow}};
    for (Case const& c : cases) {
        n.navg.AdjustCursor(c.x, c.y);
        EXPECT_EQ(n.navg.cursor, c.cursor) << c.x << " " << c.y;
    }
    // Over the rectangle the centre mark shows: a red cross.
    n.navg.Draw(0, 0, 100, 100);
    n.navg.AdjustCursor(10, 10);
    EXPECT_TRUE(n.navg.OverVisibleRect());
    EXPECT_EQ(n.navg.canvas.At(25, 19), qvtest::kRed);
    EXPECT_EQ(n.navg.canvas.At(21, 15), qvtest::kRed);
    n.navg.AdjustCursor(80, 60);
    EXPECT_FALSE(n.navg.OverVisibleRect());
    EXPECT_NE(n.navg.canvas.At(25, 19), qvtest::kRed);
    // Pressed away from the mark: the thumbnail cursor.
    n.navg.MouseDown(80, 60);
    n.navg.AdjustCursor(80, 60);
    EXPECT_EQ(n.navg.cursor, NC_Thumbnail);
    n.navg.MouseUp(80, 60, 1);
    n.view.Detach();
    n.navg.AdjustCursor(10, 10);
    EXPECT_EQ(n.navg.cursor, NC_Arrow);
}

TEST(Navigator, DrawingTheFrame)
{
    SNav n;
    n.navg.canvas.Fill(qvtest::kOrange);
    n.navg.Draw(0, 0, 100, 100);
    auto const& c = n.navg.canvas;
    CBitMap const* thumb = n.navg.NavgBitMap();
    EXPECT_EQ(c.At(70, 50), thumb->Words()[50 * 100 + 70] & 0xFFFFFF);
    EXPECT_EQ(c.At(0, 0), qvtest::kGreen);   // the rectangle
    EXPECT_EQ(c.At(49, 37), qvtest::kGreen);
    EXPECT_EQ(c.At(1, 1), qvtest::kWhite);   // inset by one
    EXPECT_EQ(c.At(48, 36), qvtest::kWhite);
    EXPECT_EQ(c.At(30, 75), qvtest::kBlack); // the frame is taller than the thumbnail
    EXPECT_EQ(c.At(30, 90), qvtest::kWhite); // below it: erased
    EXPECT_EQ(c.Count(qvtest::kOrange), 0);
}

// The current crop selection (page pixels times the scale) in blue across the
// thumbnail, the cylinder seam in red dots at its middle.
TEST(Navigator, OverlaysOfTheSelectionAndTheSeam)
{
    SNav n;
    SCropSelections s;
    s.count = 1;
    s.current = 0;
    double const rect[4] = {100, 62, 302, 242}; // x 25 and 75.5 -> 76, y 15.5 -> 16 and 60.5 -> 61
    std::copy(rect, rect + 4, s.rects[0]);
    n.view.SetSelections(&s, 0, 0);
    ASSERT_TRUE(n.view.HasSelection());
    n.navg.Draw(0, 0, 100, 100);
    auto const& c = n.navg.canvas;
    for (int y : {5, 40, 70}) {
        EXPECT_EQ(c.At(25, y), qvtest::kBlue) << y;
        EXPECT_EQ(c.At(76, y), qvtest::kBlue) << y;
    }
    for (int x : {60, 90}) {
        EXPECT_EQ(c.At(x, 16), qvtest::kBlue) << x;
        EXPECT_EQ(c.At(x, 61), qvtest::kBlue) << x;
    }
    EXPECT_NE(c.At(26, 70), qvtest::kBlue);

    n.roam.SetCylinderSeam(2);
    int w1 = 0, h1 = 0, w0 = 0, h0 = 0;
    n.roam.GetImageSize(&w1, &h1, true, true, true);
    n.roam.GetImageSize(&w0, &h0, true, false, true);
    ASSERT_GT(w1, w0);
    n.navg.Draw(0, 0, 100, 100);
    int red = 0;
    for (int y = 40; y < 74; ++y)
        red += c.At(50, y) == qvtest::kRed;
    EXPECT_GE(red, 15); // every other pixel of the dotted pen
    EXPECT_LE(red, 19);
}

TEST(Navigator, SelectionViewDrawsTenPixelsIn)
{
    SNav n;
    n.roam.SetSelectionView(true, 0, 0, 400, 300);
    n.navg.frameW = n.navg.frameH = 120;
    n.navg.FrameResized();
    ASSERT_EQ(n.navg.ThumbnailWidth(), 100);
    n.navg.canvas = qvtest::CTestCanvas(120, 120);
    n.navg.Draw(0, 0, 120, 120);
    auto const& c = n.navg.canvas;
    CBitMap const* thumb = n.navg.NavgBitMap();
    EXPECT_EQ(c.At(10 + 70, 10 + 50), thumb->Words()[50 * 100 + 70] & 0xFFFFFF);
    EXPECT_EQ(c.At(10, 10), qvtest::kGreen);
    // Blue cut lines one pixel outside, 10 past the ends.
    EXPECT_EQ(c.At(0, 9), qvtest::kBlue);
    EXPECT_EQ(c.At(119, 9), qvtest::kBlue);
    EXPECT_EQ(c.At(9, 0), qvtest::kBlue);
    EXPECT_EQ(c.At(110, 50), qvtest::kBlue);
    // Mouse positions lose the margin: the centre mark at (10 + 25, 10 + 19).
    n.navg.AdjustCursor(35, 29);
    EXPECT_EQ(n.navg.cursor, NC_CentreMark);
}

TEST(Navigator, ThumbnailAllocationFailureShowsNotAvailableAndGesturesWork)
{
    SNav n;
    n.navg.frameW = 90;
    InjectAllocationFailure(0, 1000);
    n.navg.FrameResized();
    InjectAllocationFailure(0, 0);
    EXPECT_EQ(n.navg.NavgBitMap(), nullptr);
    EXPECT_TRUE(n.navg.NotAvailable());
    n.navg.Draw(0, 0, 90, 100);
    int const tw = n.navg.ThumbnailWidth(), th = n.navg.ThumbnailHeight();
    EXPECT_EQ(n.navg.canvas.At(tw / 2, th - 2), qvtest::kNotAvailable);
    // A finished generation cannot build it either.
    n.navg.slices.push_back({0, -1, 0, 1});
    n.navg.Idle(false);
    EXPECT_FALSE(n.navg.NavgBitMapBuilt());
    EXPECT_TRUE(n.navg.NotAvailable());
    // The click still centres the view.
    n.view.log.clear();
    n.Click(60, 40, 0, 0, 0);
    EXPECT_EQ(n.view.Count("ScrollImageTo"), 1);
}

TEST(Navigator, DetachStopsAndForgets)
{
    SNav n;
    n.view.Detach();
    EXPECT_EQ(n.navg.log, (Log{"CompleteDownSample 1", "ProgressOff", "RefreshView"}));
    EXPECT_FALSE(n.navg.Attached());
    EXPECT_EQ(n.navg.NavgBitMap(), nullptr);
    EXPECT_FALSE(n.navg.NavgBitMapBuilt());
    EXPECT_FALSE(n.navg.Idle(false));
    n.navg.canvas.Fill(qvtest::kRed);
    n.navg.Draw(0, 0, 100, 100);
    EXPECT_EQ(n.navg.canvas.Count(qvtest::kWhite), 100 * 100);
    // The mouse is ignored.
    n.navg.MouseDown(10, 10);
    n.navg.MouseUp(10, 10, 2);
    EXPECT_FALSE(n.navg.Following());
}

} // namespace
