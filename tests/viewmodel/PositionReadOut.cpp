// The position read-out core: "[ x; y ] unit" in each unit with the system's
// number parts, separate resolutions across and down, and a resolution that
// cannot be divided by.
#include "viewmodel/PositionBase.h"

#include "support/NumberLocale.h"
#include "support/RecordingCompanions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using qvtest::CNumberLocale;
using qvtest::CRecordingPosition;

TEST(PositionReadOut, Units)
{
    CNumberLocale numbers(".", ",");
    // Across 72 per inch, down 36 per inch.
    struct Case {
        int units;
        int x, y;
        char const* text;
    } const cases[] = {
        {0, 144, 72, "[ 2.00; 2.00 ] in"},
        {1, 72, 36, "[ 2.54; 2.54 ] cm"},    // 72 / (72 x 0.3937)
        {2, 72, 36, "[ 72; 36 ] px"},
        {3, 72, 9, "[ 25.40; 6.35 ] mm"},     // 72 / (72 x 0.03937); 9 / (36 x 0.03937)
        {4, 72, 18, "[ 72.00; 36.00 ] pt"},   // one per point across, half a point down
        {7, 144, 72, "[ 2.00; 2.00 ] "},      // no unit name for an unknown code
    };
    for (auto const& c : cases) {
        CRecordingPosition position;
        position.SetUnits(c.units);
        position.SetResolution(72, 36);
        position.ShowPosition(c.x, c.y);
        EXPECT_EQ(position.Text(), c.text) << c.units;
    }
}

TEST(PositionReadOut, SystemNumberParts)
{
    CRecordingPosition position;
    position.SetUnits(3);
    position.SetResolution(72, 72);
    {
        CNumberLocale numbers(",", ".");
        position.ShowPosition(72, -72);
        EXPECT_EQ(position.Text(), "[ 25,40; -25,40 ] mm");
        position.SetUnits(2);
        position.ShowPosition(1234, 1234567);
        EXPECT_EQ(position.Text(), "[ 1.234; 1.234.567 ] px");
    }
    CNumberLocale numbers(".", ",");
    position.ShowPosition(1234, 5);
    EXPECT_EQ(position.Text(), "[ 1,234; 5 ] px");
}

TEST(PositionReadOut, UnusableResolutionCountsInPixels)
{
    CNumberLocale numbers(".", ",");
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, y;
    } const cases[] = {{0, 72}, {72, 0}, {-72, 72}, {nan, 72}, {72, inf}};
    for (auto const& c : cases) {
        CRecordingPosition position;
        position.SetUnits(0);
        position.SetResolution(c.x, c.y);
        position.ShowPosition(1500, 30);
        EXPECT_EQ(position.Text(), "[ 1,500; 30 ] px") << c.x << " " << c.y;
    }
}

TEST(PositionReadOut, ShownOnlyWhileVisibleAndActive)
{
    CRecordingPosition position;
    position.active = false;
    position.ShowPosition(1, 1);
    position.active = true;
    position.visible = false;
    position.ShowPosition(1, 1);
    EXPECT_TRUE(position.texts.empty());
    position.Clear();
    ASSERT_EQ(position.texts.size(), 1u);
    EXPECT_EQ(position.Text(), "");
}

} // namespace
