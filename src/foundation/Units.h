// Measuring units: lengths are kept in pixels of the raster at its resolution
// (dots per inch) and shown in the unit the operator chose.
#pragma once

#include <cstddef>
#include <cstdint>

// Stored as a 32-bit field; any value read from a file is a valid UM_Type.
enum UM_Type : int32_t {
    UM_Inches = 0,
    UM_Centimeters = 1,
    UM_Pixels = 2,
    UM_Millimeters = 3,
    UM_Points = 4,
    // The two colour and density read-out settings: not lengths, never converted.
    UM_ReadOut5 = 5,
    UM_ReadOut6 = 6,
};

// Pixels per unit at a resolution of `resolution` dots per inch. Pixels give 1;
// any value other than centimetres, millimetres and points counts as inches.
double PixelsPerUnit(UM_Type unit, double resolution);

// value converted from one unit to another at the resolution; unchanged when
// the units are equal, whatever the resolution.
double ConvertUnits(double value, UM_Type from, UM_Type to, double resolution);
double PixelsToUnits(int pixels, UM_Type unit, double resolution);
// Truncated toward zero.
int UnitsToPixels(double value, UM_Type unit, double resolution);

// Writes "<value> <label>" into out: the value as a whole number for pixels,
// else with up to six decimals (FormatString's "%f"). out holds outSize bytes (a Str255-sized
// buffer by default); the text is cut to fit. Returns out.
char* FormatUnits(int pixels, UM_Type unit, double resolution, char const* label, char* out,
                  size_t outSize = 256);

// The names shown for units 0 to 4 ("in", "Inches", "inches^2" ...); empty
// for any other value. Callers translate them.
char const* UnitLabel(UM_Type unit);
char const* UnitName(UM_Type unit);
char const* UnitAreaName(UM_Type unit);
