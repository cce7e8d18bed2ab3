// The colour-managed road from CIE XYZ to the monitor, through LittleCMS 2.
//
// CColorTransform holds the monitor profile and two transforms between
// 16-bit XYZ (1.15 fixed point, 1.0 = 32768) and the monitor's 16-bit RGB:
// toMonitor always, fromMonitor for the gamut test. Both are built without
// optimisation (cmsFLAGS_NOOPTIMIZE), so every colour goes through the
// profile's own pipeline and the round trip of the gamut test measures the
// profile, not a table approximating it. A colour is out of the monitor's
// gamut when the round trip moves it by one CIE 1976 colour difference unit
// or more.
//
// Two more transforms go between the Lab profile (D50) and "CIEPULab.icc" in
// the data folder, a profile the user places there; without it only
// LabToPULab and PULabToLab fail.
//
// It is the base of CMonitorTransform (bitmaps of packed Lab or XYZ) and
// CSpectralConvert (spectral ink mixing). Main thread only.
#pragma once

#include "measure/spectral/Colorimetry.h"

#include <lcms2.h>

#include <cstdint>
#include <string>

// The rendering-intent option: 1 absolute colorimetric, any other value
// relative colorimetric.
cmsUInt32Number LittleCMSIntent(int intentOption);

// Shared by every transform of the process and never closed: the XYZ
// profile, the Lab profile with the library's D50 white, and the PU-Lab
// profile (null while "CIEPULab.icc" cannot be read; each new CColorTransform
// tries again).
cmsHPROFILE SharedXYZProfile();
cmsHPROFILE SharedLabProfile();
cmsHPROFILE SharedPULabProfile();

// The gamut test: 1 (out) when the squared difference of the two Lab colours
// is 1.0 or more, else 0 (in).
uint8_t GamutOfDifference(LABTRISTIMULUS const& sent, LABTRISTIMULUS const& back);
// The same for a 16-bit XYZ colour and what the monitor round trip made of
// it, both taken to Lab against D50.
uint8_t RoundTripGamut(uint16_t const sent[3], uint16_t const back[3]);
// The round trip itself: the monitor's 16-bit RGB of the colour back to XYZ
// through fromMonitor, then the test above.
uint8_t RoundTripGamut(cmsHTRANSFORM fromMonitor, uint16_t const sent[3], uint16_t const rgb[3]);

class CColorTransform {
public:
    CColorTransform();
    ~CColorTransform();
    CColorTransform(CColorTransform const&) = delete;
    CColorTransform& operator=(CColorTransform const&) = delete;

    // Opens the named monitor profile (see ProfileLookup.h) and builds
    // toMonitor, and fromMonitor when withReverse is set. The previous
    // profile and both transforms are dropped first, the PU-Lab transforms
    // stay. True when the profile and every transform asked for exist; on
    // false whatever was built stays, and the object must not convert until
    // a later call succeeds.
    bool SetMonitorProfile(char const* profileName, int intentOption, bool withReverse);

    // The named monitor profile, opened from memory; null for an empty name,
    // a profile not found or a file that is not a profile.
    static cmsHPROFILE OpenMonitorProfile(char const* profileName);
    // The HFS path of the named monitor profile's file.
    static bool FindMonitorProfilePath(char const* profileName, std::string* path);

    // XYZ (relative to D50, Y = 1 for white) to display bytes: the high byte
    // of the 16-bit result; gamut byte 2, or with the gamut check 0 or 1 by
    // the round trip (2 when there is no reverse transform); 1 for a
    // component that is not finite, checked or not. False, out untouched,
    // without a forward transform.
    bool XYZToMonitorRGB(double X, double Y, double Z, CRIPColor* out, bool gamutCheck) const;

    // One Lab colour in place between the Lab profile and the PU-Lab
    // profile; the transform is built at first use. False when it cannot be.
    bool LabToPULab(double* L, double* a, double* b);
    bool PULabToLab(double* L, double* a, double* b);

    cmsHPROFILE MonitorProfile() const { return m_MonitorProfile; }
    cmsHTRANSFORM ToMonitor() const { return m_ToMonitor; }
    cmsHTRANSFORM FromMonitor() const { return m_FromMonitor; }
    cmsHTRANSFORM LabToPULabTransform() const { return m_LabToPULab; }
    cmsHTRANSFORM PULabToLabTransform() const { return m_PULabToLab; }

private:
    void DropMonitor();

    cmsHPROFILE m_MonitorProfile = nullptr;
    cmsHTRANSFORM m_ToMonitor = nullptr;
    cmsHTRANSFORM m_FromMonitor = nullptr;
    cmsHTRANSFORM m_LabToPULab = nullptr;
    cmsHTRANSFORM m_PULabToLab = nullptr;
};

// One colour through a temporary CColorTransform: SetMonitorProfile with
// (name, intent, gamut check), then XYZToMonitorRGB. False, out untouched,
// when the set-up fails.
bool ConvertXYZToMonitor(double X, double Y, double Z, CRIPColor* out, bool gamutCheck, char const* profileName,
                         int intentOption);
