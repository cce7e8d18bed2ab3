// The automatic screen below actual pixels, on the Ghostscript plates of the
// screen tests: at 50, 33 and 25 % a level pixel averages several of the
// page's, and a screen whose period falls under two of them reads as another
// ruling. Whatever the level gives, a separation reads the screen actually
// rendered (within 1 lpi and half a degree) or no number at all, never a
// ruling the data cannot carry.
#include "foundation/Memory.h"
#include "viewmodel/RoamManager.h"

#include "viewmodel/ScreenFixtures.h"
#include "viewmodel/ScreenPlatesCached.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "qv_test_paths.h"

namespace {

using namespace qvtest;

struct SZoomCase {
    char const* plate;
    int dpi;
    double period; // of the angle
    int reduction; // 2: 50 %, 3: 33 %, 4: 25 %
};

void PrintTo(SZoomCase const& c, std::ostream* os)
{
    *os << c.plate << " at " << c.dpi << ", 1:" << c.reduction;
}

class PlatesBelowActualPixels : public testing::TestWithParam<SZoomCase> {};

TEST_P(PlatesBelowActualPixels, EverySeparationReadsTheRenderedScreenOrNoNumber)
{
    SZoomCase const c = GetParam();
    std::string const base = std::string(QV_SCREEN_PLATES_DIR) + "/" + c.plate + "-" + std::to_string(c.dpi);
    switch (RenderPlatesOnce(base)) {
    case kPlatesReady:
        break;
    case kNoGhostscript:
        GTEST_SKIP() << "Ghostscript is not installed: the plates cannot be rendered";
    case kPlatesFailed:
        return;
    }
    char const* const names[] = {"Cyan", "Magenta", "Yellow", "Black"};
    std::vector<ScreenPlane> seps;
    std::vector<double> rulings, angles;
    int side = 0;
    for (char const* name : names) {
        auto sep = std::make_shared<SSeparation>();
        ASSERT_TRUE(ReadSeparation(base + "(" + name + ").tif", sep.get())) << name;
        side = sep->width;
        double r = 0, a = 0;
        RenderedScreenOnce(base + "(" + name + ").tif", *sep, c.dpi, &r, &a);
        rulings.push_back(r);
        angles.push_back(a);
        seps.push_back(ScreenPlane(sep, &sep->pixels));
    }
    SScreenView v(seps, side, side, c.dpi);
    // The extended views: 1:2, 1:3 and 1:4 drawn from the page itself.
    v.roam.script = [](CScriptedDownSampleManager& m) { m.factors = {1, 2, 3, 4, 8, 16}; };
    v.roam.Initialize(&v.jobs, "In:", 1, 0, true, 0, 0, "", 0, 800, 600, 0, 3, "Work:");
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    // The level of the reduction asked for, as View > Zoom Out reaches it.
    int level = -1;
    for (int l = v.roam.ZoomInLevels(); l < v.roam.ZoomLevelCount(); ++l)
        if (std::fabs(v.roam.LevelZoom(l) - 100.0 / c.reduction) < 1e-6)
            level = l;
    ASSERT_GE(level, 0) << "no level at 1:" << c.reduction;
    ASSERT_TRUE(v.roam.SetDownSampleLevel(level, false, false, true, true));
    ASSERT_EQ(v.roam.ReductionScale(), c.reduction);

    // The same 512 page pixels round the centre as at 1:1, in level pixels.
    CFakeTicks clock(1000, 0);
    int const drag = 512 / c.reduction, x0 = (side / c.reduction - drag) / 2;
    SScreenResult res[kScreenResults];
    int status = 0;
    ASSERT_TRUE(v.MeasureAll(x0, x0, x0 + drag - 1, x0 + drag - 1, res, &status));
    int numbers = 0;
    for (int j = 0; j < 4; ++j) {
        ASSERT_NE(res[j].colorName, nullptr) << names[j] << ": every ink is listed";
        if (res[j].ruling == 0.0f || res[j].ruling == kScreenNeedsActualPixels)
            continue; // no number
        ++numbers;
        EXPECT_NEAR(res[j].ruling, rulings[size_t(j)], 1.0)
            << names[j] << " read " << res[j].ruling << " at " << res[j].angle << ", rendered " << rulings[size_t(j)]
            << " at " << angles[size_t(j)];
        double const period = AngleDifference(angles[size_t(j)], 0.0, 90.0) <= 0.5 ? 90.0 : c.period;
        EXPECT_LE(AngleDifference(res[j].angle, angles[size_t(j)], period), 0.5)
            << names[j] << " read " << res[j].angle << ", rendered " << angles[size_t(j)];
    }
    // Here the page's own pixels under the drag can be had (an upright page
    // of square pixels): the level is no reason to give up a reading.
    EXPECT_EQ(numbers, 4) << "separations read as no screen at 1:" << c.reduction;
}

// Each plate a suite of its own, so that CTest runs them side by side.
std::vector<SZoomCase> ZoomCases(char const* plate, double period)
{
    std::vector<SZoomCase> cases;
    for (int reduction : {2, 3, 4})
        cases.push_back({plate, 1200, period, reduction});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Reduced133, PlatesBelowActualPixels, testing::ValuesIn(ZoomCases("cmyk133", 90)));
INSTANTIATE_TEST_SUITE_P(Reduced175, PlatesBelowActualPixels, testing::ValuesIn(ZoomCases("cmyk175", 90)));
INSTANTIATE_TEST_SUITE_P(ReducedElliptic150, PlatesBelowActualPixels,
                         testing::ValuesIn(ZoomCases("elliptic150", 90)));
INSTANTIATE_TEST_SUITE_P(ReducedLines, PlatesBelowActualPixels, testing::ValuesIn(ZoomCases("lines", 180)));

} // namespace
