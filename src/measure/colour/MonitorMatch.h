// Single colours matched to the monitor profile with a precalculated
// (optimised) LittleCMS transform: the second way XYZToRGB tries, after the
// exact conversion of ConvertXYZToMonitor. The gamut test is the round trip
// of CColorTransform (RoundTripGamut) through the profile's exact transforms,
// built when the gamut check is asked for: a round trip through the
// precalculated table would measure the table's error (several colour
// difference units on greys of a gamma-2.2 display) rather than the gamut.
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
    // gamut check 0 or 1 by the round trip (2 without its transforms).
    // False, out untouched, when SetMonitorProfile has not succeeded.
    bool MatchXYZ(double X, double Y, double Z, CRIPColor* out, bool gamutCheck) const;

private:
    void Drop();

    cmsHPROFILE m_MonitorProfile = nullptr;
    cmsHTRANSFORM m_ColorWorld = nullptr;
    cmsHTRANSFORM m_GamutTo = nullptr;
    cmsHTRANSFORM m_GamutFrom = nullptr;
};

// A temporary CMonitorMatch: SetMonitorProfile with (name, intent, gamut
// check), then MatchXYZ. False when either fails.
bool MatchXYZToMonitor(double X, double Y, double Z, CRIPColor* out, bool gamutCheck, char const* profileName,
                       int intentOption);

// Display values 0..1 as bytes (DisplayByte: round(v x 256 - 0.5), clamped,
// NaN 0) with gamut byte 2. Always true.
bool StoreDisplayRGB(double r, double g, double b, CRIPColor* out);
