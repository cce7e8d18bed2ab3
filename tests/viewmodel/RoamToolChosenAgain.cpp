// A measuring tool chosen again while it is in force: a lone click before
// it (a band begun and never ended) is dropped, and the next click, move,
// click is a measurement of its own, read as such. The readings expected
// are worked out here from the two points: objects in pixels, a screen
// period in lines per inch.
#include "viewmodel/RoamBase.h"

#include "viewmodel/RoamBaseFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using qvtest::SPageView;

std::string Four(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

std::string Two(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

struct SChoiceCase {
    int tool;     // the measuring tool in force
    int chosen;   // how it is chosen again: its own id, or 14 (the last measuring tool)
    bool move;    // a move to the second point before the click there
};

class MeasuringToolChosenAgain : public testing::TestWithParam<SChoiceCase> {};

TEST_P(MeasuringToolChosenAgain, ALoneClickIsDroppedAndTheNextMeasurementReadsItsOwnPoints)
{
    SChoiceCase const c = GetParam();
    SPageView p(400, 300, 160, 120);
    p.SetResolution(200, 200);
    p.Show();
    p.view.SetTool(c.tool);
    // The stray click: a band from (20, 30) follows the pointer.
    p.view.MouseDown(20, 30, false, false);
    p.view.MouseUp(20, 30, false, false, 1);
    ASSERT_TRUE(p.view.RubberBanding());
    p.view.SetTool(c.chosen);
    ASSERT_EQ(p.view.Tool(), c.tool);
    EXPECT_FALSE(p.view.RubberBanding());
    EXPECT_FALSE(p.view.RectanglePresent());

    // A measurement from (50, 40) to (90, 70): 40 across, 30 down.
    p.view.MouseMoved(50, 40, false, false);
    p.view.MouseDown(50, 40, false, false);
    p.view.MouseUp(50, 40, false, false, 1);
    EXPECT_TRUE(p.view.RubberBanding());
    if (c.move)
        p.view.MouseMoved(90, 70, false, false);
    p.view.MouseDown(90, 70, false, false);
    p.view.MouseUp(90, 70, false, false, 1);
    EXPECT_FALSE(p.view.RubberBanding());
    EXPECT_TRUE(p.view.RectangleFinished());
    qvtest::ExpectCorners(p.view, 50, 40, 90, 70);

    ASSERT_FALSE(p.tools.shown.empty());
    auto const& read = p.tools.Last();
    double const dx = 90 - 50, dy = 70 - 40;
    // Counter-clockwise on a page whose y runs down: the line down and to
    // the right is a negative angle.
    double const degrees = -std::atan2(dy, dx) * 180.0 / 3.14159265358979;
    switch (c.tool) {
        case 15: // a line: its length and angle
            EXPECT_EQ(read.call, "1D");
            EXPECT_EQ(read.first, Four(50.0));
            EXPECT_EQ(read.second, Four(degrees));
            break;
        case 16: // a rectangle: its width and height
            EXPECT_EQ(read.call, "2D");
            EXPECT_EQ(read.first, Four(40.0));
            EXPECT_EQ(read.second, Four(30.0));
            break;
        case 17: // a screen period: lines per inch (200 pixels an inch) and the angle
            EXPECT_EQ(read.call, "Manual");
            EXPECT_EQ(read.first, Two(200.0 / 50.0));
            EXPECT_EQ(read.second, Two(degrees));
            break;
        default: FAIL() << "no reading worked out for tool " << c.tool;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MeasuringToolChosenAgain,
                         testing::Values(SChoiceCase{15, 15, true}, SChoiceCase{16, 16, true},
                                         SChoiceCase{17, 17, true}, SChoiceCase{16, 16, false},
                                         SChoiceCase{16, 14, true}, SChoiceCase{15, 14, false}));

} // namespace
