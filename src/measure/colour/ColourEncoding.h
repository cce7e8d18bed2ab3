// The integer forms colour values take on the way to the monitor, in one
// place: 16-bit XYZ for LittleCMS, display bytes, and the packed XYZ and Lab
// pixel words of the colour-managed composite.
//
// Every conversion of a double to an integer clamps to the integer's range
// and takes NaN as 0: mixed and measured colours can leave the range (a
// brilliant ink, an unmeasured sample) and must never reach an integer
// conversion out of range.
#pragma once

#include "measure/spectral/Colorimetry.h"

#include <cmath>
#include <cstdint>

// Every XYZ and Lab conversion of the monitor path is relative to D50.
constexpr XYZTRISTIMULUS kD50White{0.9642, 1.0, 0.8249};

// XYZ component as LittleCMS's 16-bit XYZ: unsigned 1.15 fixed point (1.0 is
// 32768), the integer part of v x 32768 + 0.5.
inline uint16_t EncodeXYZ16(double v)
{
    double e = v * 32768.0 + 0.5;
    if (!(e >= 0.0)) // negative or NaN
        return 0;
    if (e >= 65535.0)
        return 65535;
    return uint16_t(e);
}

inline double DecodeXYZ16(uint16_t e) { return double(e) / 32768.0; }

// Whether a colour is defined: an XYZ with a NaN or infinite component is
// shown flagged out of gamut on every way to the monitor.
inline bool FiniteXYZ(double X, double Y, double Z)
{
    return std::isfinite(X) && std::isfinite(Y) && std::isfinite(Z);
}

// A display value 0..1 as a byte: round(v x 256 - 0.5), halves away from
// zero, clamped to 0..255 (1.0 gives 255, 0.5 gives 128).
inline uint8_t DisplayByte(double v)
{
    double r = std::round(v * 256.0 - 0.5);
    if (!(r > 0.0))
        return 0;
    return r >= 255.0 ? 255 : uint8_t(r);
}

// A 16-bit monitor value as a byte: the high byte (the colour-managed view),
// or divided by 257 (the single-colour match, exact for 255 x 257 = 65535).
inline uint8_t HighByte(uint16_t v) { return uint8_t(v >> 8); }
inline uint8_t MatchedByte(uint16_t v) { return uint8_t(v / 257); }

// A truncated byte: the integer part of v clamped to 0..255, NaN 0.
inline uint32_t TruncatedByte(double v)
{
    if (!(v >= 1.0))
        return 0;
    return v >= 255.0 ? 255u : uint32_t(v);
}

// Packed XYZ word: X x 200, Y x 200, Z x 200 truncated, in bits 16-23, 8-15
// and 0-7 (a byte of 200 is 1.0).
inline uint32_t PackXYZWord(double X, double Y, double Z)
{
    return TruncatedByte(X * 200.0) << 16 | TruncatedByte(Y * 200.0) << 8 | TruncatedByte(Z * 200.0);
}

// Packed Lab word: L* + 0.5, a* + 128.5, b* + 128.5 truncated, each clamped
// to 0..255.
inline uint32_t PackLabWord(double L, double a, double b)
{
    return TruncatedByte(L + 0.5) << 16 | TruncatedByte(a + 128.5) << 8 | TruncatedByte(b + 128.5);
}

// The grey of the view-black rendering: (30 R + 59 G + 11 B) / 100,
// truncated, in all three bytes.
inline uint32_t GreyWord(uint32_t r, uint32_t g, uint32_t b)
{
    uint32_t grey = (r * 30 + g * 59 + b * 11) / 100;
    return grey << 16 | grey << 8 | grey;
}

inline uint32_t RGBWord(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }
