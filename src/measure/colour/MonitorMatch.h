// Single colours matched to the monitor profile: the second way XYZToRGB
// tries, after ConvertXYZToMonitor. The transform is built without
// optimisation (cmsFLAGS_NOOPTIMIZE), as the first way's is: LittleCMS's
// optimised form of an XYZ-to-display transform is a precalculated table
// whose dark end is coarse (several tens of display units off in the
// shadows), and the fallback must show what the first way would have shown.
// The results differ from the first way's only in the byte taken from the
// 16-bit value (divided by 257 here, the high byte there), by one unit at
// most. The gamut test is the round trip of CColorTransform (RoundTripGamut)
// back through the profile's exact reverse transform, built when the gamut
// check is asked for.
//
// A colour with a component that is not a finite number is flagged out of
// gamut whatever the round trip says: it is an undefined colour, and the
// operator must see the warning rather than the plausible black or white the
// clamped encoding would give.
#pragma once

#include "measure/spectral/Colorimetry.h"

#include <lcms2.h>

// The named monitor profile (see ProfileLookup.h), opened; the caller closes
// it. Null for an empty name or when none qualifies.
cmsHPROFILE FindMonitorProfile(char const* profileName);

// A new identity XYZ profile whose header carries the rendering intent of
// the option (1 absolute colorimetric, else relative); the caller closes it.
// LittleCMS takes the intent from the transform; the header only records it.
cmsHPROFILE OpenXYZSourceProfile(int intentOption);

class CMonitorMatch {
public:
    // Opens the two process-wide source profiles (relative and absolute)
    // when they are not open yet; they stay open for the process.
    CMonitorMatch();
    ~CMonitorMatch();
    CMonitorMatch(CMonitorMatch const&) = delete;
    CMonitorMatch& operator=(CMonitorMatch const&) = delete;

    // Drops the previous profile and transforms, opens the named monitor
    // profile and builds the transform from the source profile of the same
    // intent; with the gamut check also the exact pair of the round trip.
    // False when the profile is not found or the transform cannot be built.
    bool SetMonitorProfile(char const* profileName, int intentOption, bool gamutCheck);

    // Bytes = the 16-bit result divided by 257; gamut byte 2, or with the
    // gamut check 0 or 1 by the round trip (2 without its transform); 1 for
    // a component that is not finite, checked or not.
    // False, out untouched, when SetMonitorProfile has not succeeded.
    bool MatchXYZ(double X, double Y, double Z, CRIPColor* out, bool gamutCheck) const;

private:
    void Drop();

    cmsHPROFILE m_MonitorProfile = nullptr;
    cmsHTRANSFORM m_ColorWorld = nullptr;
    cmsHTRANSFORM m_GamutFrom = nullptr;
};

// A temporary CMonitorMatch: SetMonitorProfile with (name, intent, gamut
// check), then MatchXYZ. False when either fails.
bool MatchXYZToMonitor(double X, double Y, double Z, CRIPColor* out, bool gamutCheck, char const* profileName,
                       int intentOption);

// Display values 0..1 as bytes (DisplayByte: round(v x 256 - 0.5), clamped,
// NaN 0) with gamut byte 2. Always true.
bool StoreDisplayRGB(double r, double g, double b, CRIPColor* out);
