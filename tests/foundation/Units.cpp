/*
 * Checks how lengths are converted between units at a given resolution, turned into whole pixels
 * and shown as text. A table of conversions runs through one parameterised test, and separate
 * tests pin the exact factors, the rounding and the limits of an int. The formatting tests start
 * from a pixel count and check the text, including how it is cut to a small buffer.
 */
#include "foundation/Units.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The resolution is in pixels per inch. It cancels out between two physical units: 72 points are 1
// inch at 300 and at 1 alike.
struct SConversion {
    double value;
    UM_Type from;
    UM_Type to;
    double resolution;
    double expected;
};

class UnitConversion : public testing::TestWithParam<SConversion> {};

TEST_P(UnitConversion, ConvertsThroughPixelsAtTheResolution)
{
    SConversion const& c = GetParam();
    // The factors are rounded doubles, so a result may miss the decimal value in its last bits.
    EXPECT_NEAR(ConvertUnits(c.value, c.from, c.to, c.resolution), c.expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, UnitConversion,
    testing::Values(SConversion{1.0, UM_Inches, UM_Pixels, 300.0, 300.0},
        SConversion{300.0, UM_Pixels, UM_Millimeters, 300.0, 25.4},
        SConversion{2.54, UM_Centimeters, UM_Inches, 300.0, 1.0},
        SConversion{72.0, UM_Points, UM_Inches, 300.0, 1.0},
        SConversion{72.0, UM_Points, UM_Inches, 1.0, 1.0},
        SConversion{10.0, UM_Millimeters, UM_Centimeters, 2400.0, 1.0},
        SConversion{1.0, UM_Centimeters, UM_Points, 72.0, 72.0 / 2.54},
        SConversion{600.0, UM_Pixels, UM_Points, 1200.0, 36.0},
        // Equal units come back unchanged whatever the resolution, even 0.
        SConversion{12.5, UM_Millimeters, UM_Millimeters, 0.0, 12.5},
        SConversion{-3.0, UM_Pixels, UM_Pixels, 0.0, -3.0},
        // Values that are not length units convert like inches.
        SConversion{2.0, UM_ReadOut5, UM_Pixels, 150.0, 300.0},
        SConversion{300.0, UM_Pixels, static_cast<UM_Type>(99), 150.0, 2.0}));

TEST(UnitConversion, MillimetreFactorIsTheCentimetreFactorTimesATenth)
{
    // The factor multiplies in the stored order; R / 25.4 would differ in the last bits.
    double resolution = 2540.0;
    EXPECT_EQ(PixelsPerUnit(UM_Millimeters, resolution), (resolution * 0.39370078740157477) * 0.1);
    EXPECT_EQ(PixelsPerUnit(UM_Pixels, resolution), 1.0);
    EXPECT_EQ(PixelsPerUnit(UM_Points, 72.0), 72.0 * 0.013888888888888888);
}

TEST(UnitConversion, UnitsToPixelsTruncatesTowardZero)
{
    // 99.9 becomes 99, and -1.5 becomes -1 where rounding down would give -2.
    EXPECT_EQ(UnitsToPixels(0.999, UM_Inches, 100.0), 99);
    EXPECT_EQ(UnitsToPixels(-0.5, UM_Inches, 3.0), -1);
    EXPECT_EQ(UnitsToPixels(0.5, UM_Millimeters, 300.0), 5);     // 5.905...
    EXPECT_EQ(UnitsToPixels(-1.0, UM_Centimeters, 100.0), -39);  // -39.37...
    EXPECT_DOUBLE_EQ(PixelsToUnits(150, UM_Inches, 300.0), 0.5);
}

TEST(UnitConversion, UnitsToPixelsClampsWhatAnIntCannotHold)
{
    // The product, 1e15 pixels, is far beyond an int, so the nearest limit is returned.
    EXPECT_EQ(UnitsToPixels(1e12, UM_Inches, 1000.0), 2147483647);
    EXPECT_EQ(UnitsToPixels(-1e12, UM_Inches, 1000.0), -2147483647 - 1);
    // Zero by zero gives NaN, which compares false with both limits and so needs its own result,
    // 0.
    EXPECT_EQ(UnitsToPixels(1.0, UM_Inches, 0.0 / 0.0), 0);
}

TEST(UnitFormatting, PixelsAsWholeNumbersOtherUnitsWithDecimals)
{
    char out[64];
    EXPECT_STREQ(FormatUnits(300, UM_Pixels, 300.0, "px", out), "300 px");
    // The buffer itself is returned, which lets a call stand directly inside an expression. 300
    // pixels at 300 per inch are one inch, or 25.4 mm.
    EXPECT_EQ(FormatUnits(300, UM_Millimeters, 300.0, "mm", out), out);
    EXPECT_STREQ(out, "25.4 mm");
    FormatUnits(450, UM_Inches, 300.0, "in", out);
    EXPECT_STREQ(out, "1.5 in");
}

TEST(UnitFormatting, TextIsCutToTheBuffer)
{
    // Eight bytes hold seven characters and the terminator, so the cut falls right after the
    // blank.
    char out[8];
    FormatUnits(123456, UM_Pixels, 300.0, "pixels", out, sizeof out);
    EXPECT_STREQ(out, "123456 ");
}

TEST(UnitNames, ShownNamesInValueOrder)
{
    std::string labels, names, areas;
    // The loop relies on the enum values 0 to 4 standing for these units in this order.
    for (int u = 0; u <= 4; ++u) {
        labels += UnitLabel(UM_Type(u)) + std::string(",");
        names += UnitName(UM_Type(u)) + std::string(",");
        areas += UnitAreaName(UM_Type(u)) + std::string(",");
    }
    EXPECT_EQ(labels, "in,cm,px,mm,pt,");
    EXPECT_EQ(names, "Inches,Centimeters,Pixels,Millimeters,Points,");
    EXPECT_EQ(areas, "inches^2,cm^2,pixels^2,mm^2,points^2,");
    EXPECT_STREQ(UnitLabel(UM_ReadOut6), "");
    EXPECT_STREQ(UnitName(static_cast<UM_Type>(-1)), "");
}

} // namespace
