// The measurement read-out core: units and their texts, the object and manual
// screen read-outs, the two rectangles under the hold setting, repeat
// suppression of the area results, colour levels, the barcode manager's unit
// and the surface pattern's size.
#include "viewmodel/ToolsBase.h"

#include "measure/barcode/BarCodeManager.h"
#include "viewmodel/RoamManager.h"

#include "support/BarCodeDecodeHelpers.h"
#include "support/BarCodeDisplayRecorder.h"
#include "support/BarcodeRaster.h"
#include "support/NumberLocale.h"
#include "support/RecordingCompanions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qvtest::CRecordingTools;

class ReadOut : public ::testing::Test {
protected:
    qvtest::CNumberLocale numbers{".", ","};
    CRecordingTools tools;
};

TEST_F(ReadOut, ConstructionAndReset)
{
    EXPECT_EQ(tools.SPWidth(), 2);
    EXPECT_EQ(tools.SPHeight(), 2);
    EXPECT_EQ(tools.SPScale(), 1);
    tools.SetMeasureUnits(3, 1, 6);
    tools.SetResolution(300, 150, 4);
    tools.Reset();
    EXPECT_EQ(tools.ObjectUnits(), 0);
    EXPECT_EQ(tools.ScreenUnits(), 0);
    EXPECT_EQ(tools.ColorUnits(), 5);
    EXPECT_EQ(tools.XResolution(), 72.0);
    EXPECT_EQ(tools.YResolution(), 72.0);
    EXPECT_EQ(tools.Enlargement(), 1.0);
    EXPECT_TRUE(tools.FollowFirst());
    EXPECT_FALSE(tools.FollowSecond());
}

// Per unit code: the unit text and the length of a 144-pixel line at 72
// pixels per inch; the line unit and the ruling of a 4-pixel screen period
// at 720 pixels per inch (ruling = 1 / length in units).
TEST_F(ReadOut, UnitsTable)
{
    struct Case {
        int units;
        char const* unit;
        char const* length;
        char const* lineUnit;
        char const* ruling;
    } const cases[] = {
        {0, "in", "2.0000", "lpi", "180.00"},   // 144 / 72; 720 / 4
        {1, "cm", "5.0800", "lpcm", "70.87"},   // 2 x 2.54; 180 x 0.3937
        {2, "px", "144.0000", "", "0.25"},      // pixels; 1 / 4
        {3, "mm", "50.8000", "lpmm", "7.09"},   // 2 x 25.4; 18 x 0.3937
        {4, "pt", "144.0000", "", "2.50"},      // 72 points per inch; 720 / 72 = 10 per point
        {9, "", "2.0000", "", "180.00"},        // any other code counts as inches
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.units);
        tools.shown.clear();
        tools.SetMeasureUnits(c.units, c.units, 5);
        tools.SetResolution(72, 72, 1);
        tools.ShowObject(10, 5, 154, 5, 15, 1);
        ASSERT_EQ(tools.shown.size(), 1u);
        EXPECT_EQ(tools.Last().call, "1D");
        EXPECT_EQ(tools.Last().first, c.length);
        EXPECT_EQ(tools.Last().unit, c.unit);
        EXPECT_EQ(tools.Last().units, c.units);
        EXPECT_EQ(tools.Last().kind, 1);

        tools.SetResolution(720, 720, 1);
        tools.ShowObject(0, 0, 4, 0, 17, 1);
        EXPECT_EQ(tools.Last().call, "Manual");
        EXPECT_EQ(tools.Last().first, c.ruling);
        EXPECT_EQ(tools.Last().unit, c.lineUnit);
    }
}

TEST_F(ReadOut, DistanceDirectionAndSize)
{
    // A 3-4-5 triangle in pixels, pointing up and right.
    tools.SetMeasureUnits(2, 0, 5);
    tools.ShowObject(0, 0, 30, -40, 15, 1);
    EXPECT_EQ(tools.Last().first, "50.0000");
    // atan2(40, 30) = 0.9272952 rad, times 180 / 3.14159: 53.13015.
    EXPECT_EQ(tools.Last().second, "53.1301");

    // Straight up: 90 degrees by the factor 57.29582790879778 reads 90.0001.
    tools.ShowObject(0, 0, 0, -7, 15, 1);
    EXPECT_EQ(tools.Last().second, "90.0001");

    // Width and height apart, always positive; the vertical resolution for y.
    tools.SetMeasureUnits(0, 0, 5);
    tools.SetResolution(10, 20, 1);
    tools.ShowObject(50, 80, 20, 0, 16, 1);
    EXPECT_EQ(tools.Last().call, "2D");
    EXPECT_EQ(tools.Last().first, "3.0000");
    EXPECT_EQ(tools.Last().second, "4.0000");
    EXPECT_EQ(tools.Last().unit, "in");

    // Another tool shows nothing but becomes the current one.
    size_t const before = tools.shown.size();
    tools.ShowObject(0, 0, 5, 5, 19, 1);
    EXPECT_EQ(tools.shown.size(), before);
    EXPECT_EQ(tools.CurrentTool(), 19);
}

TEST_F(ReadOut, ZeroLengthScreenLineGivesRulingZero)
{
    tools.ShowObject(12, 12, 12, 12, 17, 1);
    ASSERT_EQ(tools.Count("Manual"), 1);
    EXPECT_EQ(tools.Last().first, "0.00");
    EXPECT_EQ(tools.Last().second, "0.00");
}

TEST_F(ReadOut, WorkingMeasurementsOnlyWhileVisibleAndActive)
{
    tools.active = false;
    tools.ShowObject(0, 0, 10, 0, 15, 2);
    EXPECT_TRUE(tools.shown.empty());
    // The rectangle is stored all the same.
    int x0, y0, x1, y1;
    tools.GetFirstRect(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x1, 10);
    // Other kinds reach the palette regardless.
    tools.ShowObject(0, 0, 10, 0, 15, 1);
    EXPECT_EQ(tools.shown.size(), 1u);
}

TEST_F(ReadOut, UnitChangeShowsBothRectanglesSecondLast)
{
    tools.ShowObject(0, 0, 72, 0, 15, 1);
    tools.SetHoldMeasurement(false); // the second rectangle follows from now on
    tools.ShowObject(0, 0, 144, 0, 15, 2);
    tools.shown.clear();
    tools.SetUnits(2);
    ASSERT_EQ(tools.shown.size(), 2u);
    EXPECT_EQ(tools.shown[0].kind, 4);
    EXPECT_EQ(tools.shown[0].first, "72.0000");
    EXPECT_EQ(tools.shown[1].kind, 5);
    EXPECT_EQ(tools.shown[1].first, "144.0000");
    EXPECT_EQ(tools.shown[1].unit, "px");
    // Unit redisplays store nothing.
    int x0, y0, x1, y1;
    tools.GetFirstRect(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x1, 72);
    tools.GetSecondRect(&x0, &y0, &x1, &y1);
    EXPECT_EQ(x1, 144);
}

TEST_F(ReadOut, HoldOnThenOff)
{
    tools.SetMeasureUnits(2, 0, 5);
    tools.ShowObject(1, 2, 11, 2, 15, 1);  // both rectangles
    tools.SetHoldMeasurement(false);       // hold: the second follows
    tools.ShowObject(1, 2, 31, 2, 15, 2);  // the second only
    int r[4];
    tools.GetFirstRect(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(r[2], 11);
    tools.GetSecondRect(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(r[2], 31);

    // Off: zeros with kind 3, then the former second rectangle as the first.
    tools.shown.clear();
    tools.SetHoldMeasurement(true);
    ASSERT_EQ(tools.shown.size(), 2u);
    EXPECT_EQ(tools.shown[0].kind, 3);
    EXPECT_EQ(tools.shown[0].first, "0.0000");
    EXPECT_EQ(tools.shown[1].kind, 2);
    EXPECT_EQ(tools.shown[1].first, "30.0000");
    tools.GetFirstRect(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(r[2], 31);
    tools.GetSecondRect(&r[0], &r[1], &r[2], &r[3]);
    EXPECT_EQ(r[2], 0);

    // On again, then off: the first rectangle is shown with kind 3.
    tools.SetHoldMeasurement(false);
    EXPECT_EQ(tools.Last().kind, 3);
    EXPECT_EQ(tools.Last().first, "30.0000");
    EXPECT_TRUE(tools.FollowSecond());
    EXPECT_FALSE(tools.FollowFirst());
}

SScreenResult const kCyan{"Cyan", 150.0f, 15.0f};
SScreenResult const kBlack{"Black", 150.0f, 45.0f};

TEST_F(ReadOut, IdenticalAutomaticResultsReachTheViewOnce)
{
    SScreenResult results[32] = {kCyan, kBlack};
    tools.ShowScreenAuto(results, false);
    SScreenResult again[32] = {kCyan, kBlack};
    tools.ShowScreenAuto(again, false);
    EXPECT_EQ(tools.Count("Auto"), 1);

    SScreenResult turned[32] = {kCyan, kBlack};
    turned[1].angle = 44.0f;
    tools.ShowScreenAuto(turned, false);
    EXPECT_EQ(tools.Count("Auto"), 2);
    EXPECT_EQ(tools.screen[1].angle, 44.0f);

    // One entry fewer is a change too.
    SScreenResult fewer[32] = {kCyan};
    tools.ShowScreenAuto(fewer, false);
    EXPECT_EQ(tools.Count("Auto"), 3);

    // Hidden: nothing unless forced; forced: shown even when unchanged.
    tools.visible = false;
    SScreenResult changed[32] = {kBlack};
    tools.ShowScreenAuto(changed, false);
    EXPECT_EQ(tools.Count("Auto"), 3);
    SScreenResult same[32] = {kCyan};
    tools.ShowScreenAuto(same, true);
    EXPECT_EQ(tools.Count("Auto"), 4);
}

TEST_F(ReadOut, AutomaticRulingsConvertedToLineUnits)
{
    struct Case {
        int units;
        char const* unit;
        float ruling;
    } const cases[] = {
        {0, "lpi", 150.0f},
        {1, "lpcm", float(150.0 * 0.39370078740157477)},
        {3, "lpmm", float(150.0 * 0.39370078740157477 * 0.1)},
        {2, "", 150.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.units);
        tools.SetMeasureUnits(0, c.units, 5);
        SScreenResult results[32] = {kCyan};
        tools.ShowScreenAuto(results, true);
        EXPECT_EQ(tools.Last().unit, c.unit);
        EXPECT_FLOAT_EQ(tools.screen[0].ruling, c.ruling);
        EXPECT_EQ(tools.screen[0].angle, 15.0f);
    }
}

TEST_F(ReadOut, ColourUnits)
{
    // Levels: 100 % is 255, 50 % is 127.5 and goes to 128, 0 stays 0.
    tools.SetMeasureUnits(0, 0, 6);
    float levels[3] = {100.0f, 50.0f, 0.0f};
    tools.ShowColor(levels, false);
    ASSERT_EQ(tools.Count("Color"), 1);
    EXPECT_EQ(tools.color[0], 255.0f);
    EXPECT_EQ(tools.color[1], 128.0f);
    EXPECT_EQ(tools.color[2], 0.0f);
    EXPECT_EQ(tools.levels, 1);
    EXPECT_EQ(tools.Last().unit, "");
    EXPECT_EQ(tools.swatch[0], 255);
    EXPECT_EQ(tools.swatch[1], 128);
    EXPECT_EQ(tools.swatch[2], 0);

    // Percent: one decimal, "%"; the swatch from the unrounded value.
    tools.SetMeasureUnits(0, 0, 5);
    float percent[3] = {12.34f, 99.96f, 0.04f};
    tools.ShowColor(percent, false);
    EXPECT_NEAR(tools.color[0], 12.3f, 1e-5);
    EXPECT_NEAR(tools.color[1], 100.0f, 1e-5);
    EXPECT_NEAR(tools.color[2], 0.0f, 1e-5);
    EXPECT_EQ(tools.levels, 0);
    EXPECT_EQ(tools.Last().unit, "%");
    EXPECT_EQ(tools.swatch[0], 31); // 2.55 x 12.34 = 31.47
    EXPECT_EQ(tools.swatch[1], 255);

    // The same colour again is not shown; a forced one is.
    float again[3] = {12.34f, 99.96f, 0.04f};
    tools.ShowColor(again, false);
    EXPECT_EQ(tools.Count("Color"), 2);
    float forced[3] = {12.34f, 99.96f, 0.04f};
    tools.ShowColor(forced, true);
    EXPECT_EQ(tools.Count("Color"), 3);
}

TEST_F(ReadOut, DensityUnitsAndRepeats)
{
    tools.SetMeasureUnits(0, 0, 6);
    char const* cyan = "Cyan";
    SDensityResult results[32] = {{cyan, 50.0f}, {nullptr, 0.0f}};
    tools.ShowDensity(results, false);
    ASSERT_EQ(tools.Count("Density"), 1);
    EXPECT_EQ(tools.density[0].coverage, 128.0f);
    EXPECT_EQ(tools.levels, 1);

    SDensityResult same[32] = {{cyan, 50.0f}};
    tools.ShowDensity(same, false);
    EXPECT_EQ(tools.Count("Density"), 1);

    tools.SetMeasureUnits(0, 0, 5);
    SDensityResult percent[32] = {{cyan, 33.333f}};
    tools.ShowDensity(percent, false);
    EXPECT_EQ(tools.Count("Density"), 2);
    EXPECT_NEAR(tools.density[0].coverage, 33.3f, 1e-5);
    EXPECT_EQ(tools.Last().unit, "%");
}

TEST_F(ReadOut, BarCodesAndPatternFollowVisibilityUnlessForced)
{
    tools.visible = false;
    tools.ShowBarCodes(false);
    char text[] = "1010";
    tools.ShowSurfacePattern(text, false);
    EXPECT_TRUE(tools.shown.empty());
    tools.ShowSurfacePattern(text, true);
    EXPECT_EQ(tools.Last().first, "1010");

    // Forced: the manager's results go first.
    tools.ShowBarCodes(true);
    EXPECT_EQ(tools.Last().call, "BarCodes");
    EXPECT_TRUE(tools.BarCodeManager()->HaveAvailableBarCodesChanged());
}

TEST_F(ReadOut, PrepareBarCodesGivesTheManagerItsUnit)
{
    qvtest::BarCodeDisplayRecorder panel;
    CBarCodeManager* manager = tools.BarCodeManager();
    ASSERT_TRUE(manager->AddBarCodeType(&panel, kBarCodeEAN13, "EAN-13"));
    qvtest::BarcodePattern pattern;
    ASSERT_TRUE(qvtest::EncodeEAN13("590123412345", &pattern));
    qvtest::BarcodeImage image = qvtest::RasteriseBarcode(pattern, qvtest::LinearOptions());

    // The module size in pixels, from a manager without a unit.
    CBarCodeManager plain;
    plain.DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 600);
    ASSERT_EQ(plain.GetPendingCount(), 1);
    double const pixels = plain.GetPendingResult(0)->meanModule;

    // Millimetres at 600 pixels per inch of view pixels, enlarged twice: 300
    // pixels per inch of data, 300 x 0.3937 x 0.1 pixels per millimetre.
    tools.SetMeasureUnits(3, 0, 5);
    tools.SetResolution(600, 600, 2);
    ASSERT_EQ(tools.PrepareBarCodes(), manager);
    manager->DecodeImage(image.Data(), image.width, image.height, image.MiddleLine(), 600);
    ASSERT_EQ(manager->GetPendingCount(), 1);
    EXPECT_DOUBLE_EQ(manager->GetPendingResult(0)->meanModule, pixels / (300 * 0.39370078740157477 * 0.1));
    ASSERT_TRUE(manager->CommitBarCodes(false));
    manager->ShowBarCode(0, false);
    ASSERT_FALSE(panel.calls.empty());
    EXPECT_EQ(panel.calls.back().unit, "mm");
}

TEST_F(ReadOut, SurfacePatternSizeIsChecked)
{
    struct Case {
        int width, height, scale;
        bool accepted;
    } const cases[] = {
        {16, 1, 1, true}, {1, 16, 7, true}, {0, 4, 1, false}, {17, 4, 1, false},
        {4, 0, 1, false}, {4, 17, 1, false}, {4, 4, 0, false}, {-3, 4, 1, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.scale);
        ASSERT_TRUE(tools.SetSurfacePattern(3, 5, 2));
        EXPECT_EQ(tools.SetSurfacePattern(c.width, c.height, c.scale), c.accepted);
        EXPECT_EQ(tools.SPWidth(), c.accepted ? c.width : 3);
        EXPECT_EQ(tools.SPHeight(), c.accepted ? c.height : 5);
        EXPECT_EQ(tools.SPScale(), c.accepted ? c.scale : 2);
    }
}

} // namespace
