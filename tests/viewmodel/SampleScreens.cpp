// The sample page's screens (tools/sample_page.h) as the operator measures
// them: the program's screen measurement over 512 x 512 pixels of each ink's
// screen at a flat tint reads the ruling and the angle (counter-clockwise as
// the page is seen) the page is meant to carry: 65 lpi, cyan 15, magenta 75,
// yellow 0 and black 45 degrees.
#include "../../tools/sample_page.h"

#include "foundation/Memory.h"
#include "viewmodel/RoamManager.h"
#include "viewmodel/ScreenFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace qvtest;

TEST(SampleScreens, MeasureAtTheirRulingAndAngles)
{
    char const* const names[] = {"Cyan", "Magenta", "Yellow", "Black"};
    double const angles[] = {15, 75, 0, 45};
    CFakeTicks clock(1000, 0); // slices end at the checkpoints only, however slow the machine
    for (double tint : {0.2, 0.5}) {
        SCOPED_TRACE(tint);
        std::vector<ScreenPixel> seps;
        for (int ink = 0; ink < sample_page::kInks; ++ink) {
            auto screen = std::make_shared<sample_page::Screen>(sample_page::kLPI, sample_page::kAngleDegrees[ink],
                                                                sample_page::kDPI);
            seps.push_back([screen, tint](int x, int y) -> uint8_t { return screen->Inked(tint, x, y) ? 255 : 0; });
        }
        SScreenView v(seps, 512, 512, 300);
        ASSERT_TRUE(v.Open());
        SScreenResult res[kScreenResults];
        int status = 0;
        ASSERT_TRUE(v.MeasureAll(0, 0, 511, 511, res, &status));
        EXPECT_EQ(status, 2);
        for (int ink = 0; ink < sample_page::kInks; ++ink) {
            EXPECT_NEAR(res[ink].ruling, 65.0, 1.0) << names[ink];
            EXPECT_LE(AngleDifference(res[ink].angle, angles[ink], 90.0), 0.5)
                << names[ink] << " measured " << res[ink].angle;
        }
    }
}

} // namespace
