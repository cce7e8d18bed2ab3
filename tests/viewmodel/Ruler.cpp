// The ruler core: the step table and labels in every unit, minor ticks,
// labels without sign, the pointer mark, the drag rules that start a guide or
// a zero-point drag, the zero point kept in units across a resolution change,
// and resolutions that cannot be divided by.
#include "viewmodel/RulerBase.h"

#include "foundation/Memory.h"
#include "viewmodel/TileFixtures.h"

#include "support/NumberLocale.h"
#include "support/RecordingCompanions.h"
#include "support/RecordingPageView.h"
#include "support/TestRoamManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::CRecordingRuler;
using qvtest::SDrawnLine;

// A horizontal ruler 400 x 20, attached.
struct SRuler {
    qvtest::CNumberLocale numbers{".", ","};
    // The roam manager is large: kept off the stack.
    std::unique_ptr<qvtest::CTestRoamManager> roam = std::make_unique<qvtest::CTestRoamManager>();
    CRecordingRuler ruler{400, 20};
    explicit SRuler(bool vertical = false) : ruler(vertical ? 20 : 400, vertical ? 400 : 20)
    {
        ruler.Setup();
        ruler.Attach(roam.get(), nullptr);
    }
    // Positions of the ticks of one length (along the ruler).
    std::vector<int> Ticks(int length) const
    {
        std::vector<int> at;
        for (SDrawnLine const& l : ruler.pen.lines) {
            if (ruler.Vertical()) {
                if (l.y0 == l.y1 && l.x1 == 20 && l.x0 == 20 - length)
                    at.push_back(l.y0);
            } else if (l.x0 == l.x1 && l.y1 == 20 && l.y0 == 20 - length) {
                at.push_back(l.x0);
            }
        }
        return at;
    }
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> texts;
        for (auto const& t : ruler.texts)
            texts.push_back(t.text);
        return texts;
    }
};

// The major tick of value v lies at round(v x p - origin) - 1.
int TickAt(double v, double p, double origin = 0) { return int(std::lround(v * p - origin)) - 1; }

TEST(Ruler, StepAndLabelsPerUnit)
{
    double const cm = 72 * 0.39370078740157477, mm = cm * 0.1;
    struct Case {
        int units;
        double resolution;
        double p;    // pixels per unit
        double step; // units between major ticks
        std::vector<std::string> labels;
    } const cases[] = {
        {0, 72, 72, 1, {"1", "0", "1", "2", "3", "4", "5", "6"}},
        {1, 72, cm, 4, {"4", "0", "4", "8", "12", "16"}},
        {3, 72, mm, 50, {"50", "0", "50", "100", "150"}},
        {2, 72, 1, 100, {"100", "0", "100", "200", "300", "400", "500"}},
        {4, 72, 1, 100, {"100", "0", "100", "200", "300", "400", "500"}},
        {0, 720, 720, 0.1, {"0.1", "0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6"}},
        {0, 1440, 1440, 0.05, {"0.05", "0.00", "0.05", "0.10", "0.15", "0.20", "0.25", "0.30"}},
        {0, 200, 200, 0.5, {"0.5", "0.0", "0.5", "1.0", "1.5", "2.0", "2.5"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "units " << c.units << " at " << c.resolution);
        SRuler r;
        r.ruler.SetUnits(c.units);
        r.ruler.SetResolution(c.resolution);
        r.ruler.DrawFrame();
        EXPECT_EQ(r.Labels(), c.labels);
        std::vector<int> expected;
        for (size_t i = 0; i < c.labels.size(); ++i)
            expected.push_back(TickAt((double(i) - 1) * c.step, c.p));
        EXPECT_EQ(r.Ticks(6), expected);
        // Four minor ticks a fifth of a step apart after each major one.
        std::vector<int> minor = r.Ticks(4);
        ASSERT_EQ(minor.size(), 4 * c.labels.size());
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(minor[size_t(4 + k - 1)], int(std::lround(k * 0.2 * c.step * c.p)) - 1) << k;
    }
}

TEST(Ruler, LabelsCarryNoSignLeftOfTheZeroPoint)
{
    SRuler r;
    r.ruler.SetOrigin(-150); // the zero point 150 pixels in
    EXPECT_EQ(r.Labels(), (std::vector<std::string>{"3", "2", "1", "0", "1", "2", "3", "4"}));
    // The zero label centred over its tick, above it by the descent.
    ASSERT_GE(r.ruler.texts.size(), 4u);
    auto const& zero = r.ruler.texts[3];
    int const t = TickAt(0, 72, -150);
    EXPECT_EQ(t, 149);
    EXPECT_EQ(zero.x, t - qvtest::CTestCanvas::StringWidth("0") / 2);
    EXPECT_EQ(zero.y, 20 - 6 - qvtest::CTestCanvas::kDescent);
}

TEST(Ruler, VerticalRulerDrawsAlongY)
{
    SRuler r(true);
    ASSERT_TRUE(r.ruler.Vertical());
    r.ruler.DrawFrame();
    std::vector<int> expected;
    for (int v = -1; v <= 6; ++v)
        expected.push_back(TickAt(v, 72));
    EXPECT_EQ(r.Ticks(6), expected);
    // Labels centred across the ruler, below the tick by the ascent.
    ASSERT_GE(r.ruler.texts.size(), 3u);
    auto const& one = r.ruler.texts[2];
    EXPECT_EQ(one.text, "1");
    EXPECT_EQ(one.x, (0 + 20 - qvtest::CTestCanvas::StringWidth("1")) / 2);
    EXPECT_EQ(one.y, TickAt(1, 72) + qvtest::CTestCanvas::kAscent);
}

TEST(Ruler, ResolutionChangeKeepsTheZeroPointInUnits)
{
    SRuler r;
    r.ruler.SetOrigin(-144); // two inches in at 72
    r.ruler.SetResolution(144);
    double origin = 0;
    r.ruler.GetOrigin(&origin);
    EXPECT_DOUBLE_EQ(origin, -288);
    r.ruler.DrawFrame();
    std::vector<int> ticks = r.Ticks(6);
    EXPECT_NE(std::find(ticks.begin(), ticks.end(), TickAt(0, 144, -288)), ticks.end());
    EXPECT_EQ(r.ruler.Count("RefreshView"), 1);
}

TEST(Ruler, UnusableResolutionDrawsNothingAndKeepsTheOrigins)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    for (double bad : {0.0, -72.0, nan, inf}) {
        SCOPED_TRACE(bad);
        SRuler r;
        r.ruler.SetOrigin(-100);
        r.ruler.SetResolution(bad);
        EXPECT_EQ(r.ruler.HorizontalOrigin(), -100);
        r.ruler.DrawFrame();
        EXPECT_EQ(r.ruler.Count("EraseRuler"), 2);
        EXPECT_TRUE(r.ruler.pen.lines.empty());
        EXPECT_TRUE(r.ruler.texts.empty());
        // Back to a usable one: the origins were not touched.
        r.ruler.SetResolution(72);
        EXPECT_EQ(r.ruler.HorizontalOrigin(), -100);
    }
    // A tiny one still ends: at most a tick per pixel.
    SRuler r;
    r.ruler.SetResolution(1e-9);
    r.ruler.DrawFrame();
    EXPECT_LE(r.Ticks(6).size(), 404u);
}

TEST(Ruler, DetachedDrawsNothing)
{
    qvtest::CNumberLocale numbers(".", ",");
    CRecordingRuler ruler(400, 20);
    ruler.Setup();
    ruler.DrawFrame();
    EXPECT_EQ(ruler.Count("EraseRuler"), 1);
    EXPECT_TRUE(ruler.pen.lines.empty());
    ruler.AdjustCursor();
    EXPECT_EQ(ruler.cursor, 0);
}

TEST(Ruler, DragRules)
{
    struct Case {
        bool vertical;
        int dx, dy;
        bool guide, origin;
    } const cases[] = {
        {false, 0, 5, true, false},   // down into the page
        {false, 9, 0, false, true},   // along
        {false, -9, 0, false, true},
        {false, 6, 0, false, false},  // not yet
        {false, 0, 4, false, false},  // not past 4
        {false, 0, -5, false, false}, // up, away from the page: not a guide
        {false, 0, -9, false, true},
        {false, 3, 5, true, false},   // mainly down
        {false, 6, 5, false, false},  // mainly along, not past 8
        {true, 5, 0, true, false},    // right into the page
        {true, 0, 9, false, true},
        {true, -5, 0, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.dx << " " << c.dy);
        SRuler r(c.vertical);
        r.ruler.MouseDown(50, 10);
        r.ruler.MouseMoved(50 + c.dx, 10 + c.dy, 0, 0);
        EXPECT_EQ(r.ruler.GuideDragStarted(), c.guide);
        EXPECT_EQ(r.ruler.OriginDragStarted(), c.origin);
    }
}

// The drags reach the page view core: a guide of the ruler's direction, or
// the zero point, which a single release ends.
TEST(Ruler, DragsReachThePageView)
{
    struct Case {
        bool vertical;
        int dx, dy;
        bool guide, zeroPoint;
    } const cases[] = {{false, 0, 5, true, false}, {true, 5, 0, true, false}, {false, 9, 0, false, true},
                       {true, 0, 9, false, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertical << " " << c.dx << " " << c.dy);
        qvtest::CNumberLocale numbers(".", ",");
        CFakeTicks clock(1000);
        qvtest::STileView tile(400, 300);
        tile.Open();
        qvtest::CRecordingPageView view(200, 150, 400, 300);
        CRecordingRuler horizontal(200, 20), vertical(20, 150);
        horizontal.Setup();
        vertical.Setup();
        view.Attach(&tile.roam, nullptr, nullptr, nullptr, nullptr, &horizontal, &vertical, nullptr, nullptr, 1, 1,
                    0.0f, 0, 0, 0);
        CRecordingRuler& ruler = c.vertical ? vertical : horizontal;
        ruler.MouseDown(10, 10);
        ruler.MouseMoved(10 + c.dx, 10 + c.dy, 0, 0);
        EXPECT_EQ(view.GuideDragMode(), c.guide);
        if (c.guide)
            EXPECT_EQ(view.DraggedGuideVertical(), c.vertical);
        EXPECT_EQ(view.ZeroPointMode(), c.zeroPoint);
        ruler.MouseUp(10 + c.dx, 10 + c.dy, 1);
        EXPECT_FALSE(view.ZeroPointMode());
        view.Detach();
    }
}

TEST(Ruler, ZeroPointDragSpeedsAndFollow)
{
    SRuler r;
    r.ruler.MouseDown(50, 10);
    r.ruler.MouseMoved(59, 10, 0, 0); // starts and moves by 9
    EXPECT_EQ(r.ruler.HorizontalOrigin(), -9);
    r.ruler.MouseMoved(69, 11, 1, 0); // twice as fast
    EXPECT_EQ(r.ruler.HorizontalOrigin(), -29);
    EXPECT_EQ(r.ruler.VerticalOrigin(), -2);
    r.ruler.MouseMoved(74, 11, 1, 1); // the second modifier wins
    EXPECT_EQ(r.ruler.HorizontalOrigin(), -44);
    r.ruler.MouseMoved(74, 11, 0, 0); // no movement
    EXPECT_EQ(r.ruler.HorizontalOrigin(), -44);

    // A double click keeps following without the button.
    r.ruler.MouseUp(74, 11, 2);
    EXPECT_TRUE(r.ruler.Following());
    r.ruler.AdjustCursor();
    EXPECT_EQ(r.ruler.cursor, 2);
    r.ruler.MouseMoved(84, 11, 0, 0);
    EXPECT_EQ(r.ruler.HorizontalOrigin(), -54);
    r.ruler.MouseDown(84, 11);
    r.ruler.MouseUp(84, 11, 1);
    EXPECT_FALSE(r.ruler.Following());
    r.ruler.AdjustCursor();
    EXPECT_EQ(r.ruler.cursor, 3);
    r.ruler.MouseMoved(94, 11, 0, 0);
    EXPECT_EQ(r.ruler.HorizontalOrigin(), -54);

    r.ruler.EndDrag();
    EXPECT_FALSE(r.ruler.OriginDragStarted());
}

TEST(Ruler, PointerMarkIsUndoneByDrawingItAgain)
{
    for (bool vertical : {false, true}) {
        SRuler r(vertical);
        r.ruler.DrawFrame();
        qvtest::CTestCanvas const before = r.ruler.canvas;
        r.ruler.ShowMark(100);
        ASSERT_TRUE(r.ruler.MarkShown());
        // From 6 pixels off the inner edge to 6 from the outer one.
        SDrawnLine const& l = r.ruler.pen.lines.back();
        EXPECT_TRUE(l.xorMode);
        if (vertical)
            EXPECT_EQ((std::vector<int>{l.x0, l.y0, l.x1, l.y1}), (std::vector<int>{14, 100, 6, 100}));
        else
            EXPECT_EQ((std::vector<int>{l.x0, l.y0, l.x1, l.y1}), (std::vector<int>{100, 14, 100, 6}));
        EXPECT_GT(r.ruler.canvas.Differences(before), 0);
        r.ruler.ShowMark(120); // moves: the old one is undone
        r.ruler.ClearMark();
        EXPECT_FALSE(r.ruler.MarkShown());
        EXPECT_EQ(r.ruler.canvas.Differences(before), 0);
    }
}

TEST(Ruler, LengthSetsTheImageAlongTheRuler)
{
    SRuler h;
    h.ruler.imageW = 10;
    h.ruler.imageH = 20;
    h.ruler.SetLength(900);
    EXPECT_EQ(h.ruler.imageW, 900);
    EXPECT_EQ(h.ruler.imageH, 20);
    SRuler v(true);
    v.ruler.imageW = 20;
    v.ruler.imageH = 10;
    v.ruler.SetLength(700);
    EXPECT_EQ(v.ruler.imageW, 20);
    EXPECT_EQ(v.ruler.imageH, 700);
}

} // namespace
