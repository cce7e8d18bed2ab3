// Screen ruling and angle on synthetic screens: 512 x 512 at 1:1 (and one
// at the direct level 1:2, measured on the page's 1024 x 1024) must come
// within 1 lpi and 0.5 degrees of the screen that was generated.
#include "foundation/Memory.h"
#include "viewmodel/RoamManager.h"

#include "viewmodel/ScreenFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qvtest;

struct SSyntheticCase {
    double lpi;
    double angle; // as the generator takes it
    double tint;
    int levelsBelowFull; // 0: 1:1, 1: the direct level 1:2
};

void PrintTo(SSyntheticCase const& c, std::ostream* os)
{
    *os << c.lpi << " lpi " << c.angle << " deg tint " << c.tint << " level +" << c.levelsBelowFull;
}

class SyntheticScreen : public testing::TestWithParam<SSyntheticCase> {};

TEST_P(SyntheticScreen, RulingWithinOneLpiAngleWithinHalfADegree)
{
    SSyntheticCase const c = GetParam();
    CFakeTicks clock(1000, 0); // slices end at the checkpoints only, however slow the machine
    int const scale = 1 << c.levelsBelowFull;
    RasterPlan plan = MakeRasterPlan(RasterKind::AMHalftone, 512 * scale, 512 * scale);
    plan.dpi = 2400;
    plan.lpi = c.lpi;
    plan.angleDegrees = c.angle;
    plan.tint = c.tint;
    SScreenView v({AMScreen(plan)}, plan.width, plan.height, 2400);
    ASSERT_TRUE(v.Open(c.levelsBelowFull));
    ASSERT_EQ(v.roam.ReductionScale(), scale);

    SScreenResult results[kScreenResults];
    int status = -1;
    ASSERT_TRUE(v.MeasureAll(0, 0, 511, 511, results, &status));
    EXPECT_EQ(status, 2);
    ASSERT_NE(results[0].colorName, nullptr);
    EXPECT_EQ(results[1].colorName, nullptr);
    EXPECT_NEAR(results[0].ruling, c.lpi, 1.0);
    EXPECT_LE(AngleDifference(results[0].angle, CounterClockwise(c.angle), 90.0), 0.5)
        << "measured " << results[0].angle << " expected " << CounterClockwise(c.angle);
    // Below actual pixels the page's own pixels under the drag are measured.
    EXPECT_EQ(v.roam.IntegrateScreenSize(), 512 * scale);
}

std::vector<SSyntheticCase> SyntheticCases()
{
    std::vector<SSyntheticCase> cases;
    for (auto [lpi, angle] : {std::pair{150.0, 45.0}, {133.0, 15.0}, {175.0, 75.0}, {120.0, 0.0}, {85.0, 30.0}})
        for (double tint : {0.2, 0.5, 0.8})
            cases.push_back({lpi, angle, tint, 0});
    cases.push_back({150.0, 15.0, 0.5, 1});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, SyntheticScreen, testing::ValuesIn(SyntheticCases()));

} // namespace
