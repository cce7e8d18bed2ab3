#include "measure/colour/DisplayColor.h"

#include "measure/colour/ColorTransform.h"
#include "measure/colour/ColourEncoding.h"
#include "measure/colour/MonitorMatch.h"

#include <algorithm>
#include <cmath>

namespace {

double CompandSRGB(double v)
{
    if (v > 0.0031308)
        return std::min(1.055 * std::pow(v, 0.4166666666666667) - 0.055, 1.0);
    double w = 12.92 * v;
    return w > 0.0 ? w : 0.0; // NaN goes to 0 too
}

// Linear R, G, B by the sRGB matrix, each sum the X term plus the Y term,
// then plus the Z term; the sRGB companding; StoreDisplayRGB.
CRIPColor XYZToSRGB(XYZTRISTIMULUS const& xyz)
{
    double r = 3.2406 * xyz.X + -1.5372 * xyz.Y + -0.4986 * xyz.Z;
    double g = -0.9689 * xyz.X + 1.8758 * xyz.Y + 0.0415 * xyz.Z;
    double b = 0.0557 * xyz.X + -0.2040 * xyz.Y + 1.0570 * xyz.Z;
    CRIPColor out;
    StoreDisplayRGB(CompandSRGB(r), CompandSRGB(g), CompandSRGB(b), &out);
    return out;
}

} // namespace

CRIPColor XYZToRGB(XYZTRISTIMULUS const* xyz, char const* profileName, int intentOption)
{
    XYZTRISTIMULUS v = xyz != nullptr ? *xyz : XYZTRISTIMULUS{};
    CRIPColor out;
    if (ConvertXYZToMonitor(v.X, v.Y, v.Z, &out, true, profileName, intentOption))
        return out;
    if (CColorUtilsHelper::ConvertColorXYZ() && MatchXYZToMonitor(v.X, v.Y, v.Z, &out, true, profileName, intentOption))
        return out;
    out = XYZToSRGB(v);
    // The formula makes no gamut test, but an undefined colour is flagged as
    // the monitor ways flag it.
    if (!FiniteXYZ(v.X, v.Y, v.Z))
        out.gamut = kGamutOutside;
    return out;
}

CRIPColor SpectralDataToRGB(CSpectralDataData const* color, CSpectralDataData const* light, int observer,
                            char const* profileName, int intentOption)
{
    XYZTRISTIMULUS xyz;
    SpectralDataToXYZ(&xyz, color, light, observer);
    return XYZToRGB(&xyz, profileName, intentOption);
}

CRIPColor SpectralDataToRGB(CSpectralDataData const* color, int lightIndex, int observer, char const* profileName,
                            int intentOption)
{
    XYZTRISTIMULUS xyz;
    SpectralDataToXYZ(&xyz, color, lightIndex, observer);
    return XYZToRGB(&xyz, profileName, intentOption);
}

CRIPColor SpectralDataToRGB(CSpectralDataData const* color, int observer, char const* profileName, int intentOption)
{
    XYZTRISTIMULUS xyz;
    SpectralDataToXYZ(&xyz, color, observer);
    return XYZToRGB(&xyz, profileName, intentOption);
}
