// The display colour of one XYZ or spectral colour: the colour patches of
// the spectral windows and the paper behind the simulated page. Each call
// looks the monitor profile up afresh; for single colours, not pixels.
#pragma once

#include "measure/spectral/Colorimetry.h"

// Tries, in order: the exact conversion to the monitor profile
// (ConvertXYZToMonitor, gamut checked), the fallback match
// (MatchXYZToMonitor, gamut checked) when CColorUtilsHelper::ConvertColorXYZ
// allows it, and the sRGB formula with gamut byte 2 (1 for an XYZ with a
// component that is not finite, as on the other two ways). The XYZ is taken
// as it is: no adaptation from the light's white to D65 before the matrix.
// profileName and intentOption are the options' monitor profile and
// rendering intent.
CRIPColor XYZToRGB(XYZTRISTIMULUS const* xyz, char const* profileName, int intentOption);

// SpectralDataToXYZ under the light (a colour of a light-source set, a
// built-in light source by index, or the built-in "D65"), then XYZToRGB.
CRIPColor SpectralDataToRGB(CSpectralDataData const* color, CSpectralDataData const* light, int observer,
                            char const* profileName, int intentOption);
CRIPColor SpectralDataToRGB(CSpectralDataData const* color, int lightIndex, int observer, char const* profileName,
                            int intentOption);
CRIPColor SpectralDataToRGB(CSpectralDataData const* color, int observer, char const* profileName,
                            int intentOption);

class CColorUtilsHelper {
public:
    // Whether XYZToRGB may use the fallback match; always true.
    static bool ConvertColorXYZ() { return true; }
};
