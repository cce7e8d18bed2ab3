/*
 * Converts lengths between units by way of pixels, and formats and names them for display.
 * PixelsPerUnit holds the factors, ConvertUnits applies them, and the other conversions go through
 * ConvertUnits. The name lookups index fixed tables by the unit's stored number.
 */
#include "foundation/Units.h"

#include "foundation/Format.h"

#include <climits>

namespace {

// The factors are fixed as stored measurements were made with them: the
// millimetre factor is the centimetre factor times 0.1, not R / 25.4.
constexpr double kCentimetresPerInchFactor = 0.39370078740157477;
// One point is 1/72 inch.
constexpr double kPointsFactor = 0.013888888888888888;

// The three tables are indexed by the UM_Type value, so their order must follow the enum.
char const* const kLabels[] = {"in", "cm", "px", "mm", "pt"};
char const* const kNames[] = {"Inches", "Centimeters", "Pixels", "Millimeters", "Points"};
char const* const kAreaNames[] = {"inches^2", "cm^2", "pixels^2", "mm^2", "points^2"};

char const* NameOf(char const* const (&names)[5], UM_Type unit)
{
    // A unit read from a file can hold any number, so both bounds are tested before indexing.
    int index = static_cast<int>(unit);
    return index >= 0 && index < 5 ? names[index] : "";
}

} // namespace

double PixelsPerUnit(UM_Type unit, double resolution)
{
    switch (unit) {
    case UM_Centimeters:
        return resolution * kCentimetresPerInchFactor;
    case UM_Pixels:
        return 1.0;
    case UM_Millimeters:
        return (resolution * kCentimetresPerInchFactor) * 0.1;
    case UM_Points:
        return resolution * kPointsFactor;
    default:
        return resolution;
    }
}

double ConvertUnits(double value, UM_Type from, UM_Type to, double resolution)
{
    if (from == to)
        return value;
    // Two inches to centimetres at 300 dots per inch: 2 * 300 = 600 pixels, then 600 / 118.11 =
    // 5.08. A pixel side needs no step of its own.
    if (from != UM_Pixels)
        value *= PixelsPerUnit(from, resolution);
    if (to != UM_Pixels)
        value /= PixelsPerUnit(to, resolution);
    return value;
}

double PixelsToUnits(int pixels, UM_Type unit, double resolution)
{
    return ConvertUnits(double(pixels), UM_Pixels, unit, resolution);
}

int UnitsToPixels(double value, UM_Type unit, double resolution)
{
    double pixels = ConvertUnits(value, unit, UM_Pixels, resolution);
    // Out-of-range values (and NaN from a zero resolution) would be undefined
    // to convert: clamp them.
    if (!(pixels == pixels))
        return 0;
    if (pixels >= 2147483647.0)
        return 2147483647;
    // The lowest int is written as a difference because 2147483648 does not fit an int before the
    // minus is applied.
    if (pixels <= -2147483648.0)
        return -2147483647 - 1;
    // One millimetre at 300 dots per inch is 11.81 pixels and gives 11.
    return static_cast<int>(pixels);
}

char* FormatUnits(int pixels, UM_Type unit, double resolution, char const* label, char* out,
                  size_t outSize)
{
    if (out == nullptr || outSize == 0)
        return out;
    if (label == nullptr)
        label = "";
    // FormatString is given the size as an int, so a larger size_t is capped first.
    int capacity = outSize > size_t(INT_MAX) ? INT_MAX : int(outSize);
    if (unit == UM_Pixels)
        FormatString(out, capacity, "%d %s", pixels, label);
    else
        FormatString(out, capacity, "%f %s", PixelsToUnits(pixels, unit, resolution), label);
    return out;
}

char const* UnitLabel(UM_Type unit)
{
    return NameOf(kLabels, unit);
}

char const* UnitName(UM_Type unit)
{
    return NameOf(kNames, unit);
}

char const* UnitAreaName(UM_Type unit)
{
    return NameOf(kAreaNames, unit);
}
