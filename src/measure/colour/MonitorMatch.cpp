/*
 * Matches single XYZ colours to the monitor's RGB through LittleCMS, and supplies the profile
 * opener that CColorTransform uses too. CMonitorMatch works in two steps, SetMonitorProfile and
 * then MatchXYZ. The two source profiles are shared by the process and stay open, while the
 * monitor profile and the transforms belong to the object and go with it.
 */
#include "measure/colour/MonitorMatch.h"

#include "measure/colour/ColorTransform.h"
#include "measure/colour/ColourEncoding.h"
#include "measure/colour/ProfileLookup.h"

#include <string>

namespace {

cmsHPROFILE gRelativeSource = nullptr;
cmsHPROFILE gAbsoluteSource = nullptr;

// Both profiles are required whichever intent is asked for. One that could not be created stays
// null and is tried again at the next call.
bool OpenSourceProfiles()
{
    if (gRelativeSource == nullptr)
        gRelativeSource = OpenXYZSourceProfile(0);
    if (gAbsoluteSource == nullptr)
        gAbsoluteSource = OpenXYZSourceProfile(1);
    return gRelativeSource != nullptr && gAbsoluteSource != nullptr;
}

} // namespace

cmsHPROFILE FindMonitorProfile(char const* profileName)
{
    std::string path;
    if (!FindMonitorProfilePath(profileName, &path))
        return nullptr;
    return OpenProfileFile(path.c_str());
}

cmsHPROFILE OpenXYZSourceProfile(int intentOption)
{
    PrepareColourLibrary();
    cmsHPROFILE profile = cmsCreateXYZProfile();
    if (profile != nullptr)
        cmsSetHeaderRenderingIntent(profile, LittleCMSIntent(intentOption));
    return profile;
}

// The result can be ignored here because SetMonitorProfile calls the function again and checks it.
CMonitorMatch::CMonitorMatch() { OpenSourceProfiles(); }

CMonitorMatch::~CMonitorMatch() { Drop(); }

void CMonitorMatch::Drop()
{
    if (m_ColorWorld != nullptr)
        cmsDeleteTransform(m_ColorWorld);
    if (m_GamutFrom != nullptr)
        cmsDeleteTransform(m_GamutFrom);
    if (m_MonitorProfile != nullptr)
        cmsCloseProfile(m_MonitorProfile);
    m_ColorWorld = nullptr;
    m_GamutFrom = nullptr;
    m_MonitorProfile = nullptr;
}

bool CMonitorMatch::SetMonitorProfile(char const* profileName, int intentOption, bool gamutCheck)
{
    if (!OpenSourceProfiles())
        return false;
    Drop();
    m_MonitorProfile = FindMonitorProfile(profileName);
    if (m_MonitorProfile == nullptr)
        return false;
    cmsUInt32Number intent = LittleCMSIntent(intentOption);
    cmsHPROFILE source = intentOption == 1 ? gAbsoluteSource : gRelativeSource;
    m_ColorWorld =
        cmsCreateTransform(source, TYPE_XYZ_16, m_MonitorProfile, TYPE_RGB_16, intent, cmsFLAGS_NOOPTIMIZE);
    if (gamutCheck)
        m_GamutFrom = cmsCreateTransform(m_MonitorProfile, TYPE_RGB_16, source, TYPE_XYZ_16, intent,
                                         cmsFLAGS_NOOPTIMIZE);
    // The forward transform alone decides success. If only m_GamutFrom could not be built,
    // MatchXYZ still converts and leaves the gamut byte of a finite colour at kGamutNotChecked.
    return m_ColorWorld != nullptr;
}

bool CMonitorMatch::MatchXYZ(double X, double Y, double Z, CRIPColor* out, bool gamutCheck) const
{
    if (m_ColorWorld == nullptr || out == nullptr)
        return false;
    uint16_t xyz[3] = {EncodeXYZ16(X), EncodeXYZ16(Y), EncodeXYZ16(Z)};
    uint16_t rgb[3];
    cmsDoTransform(m_ColorWorld, xyz, rgb, 1);
    // The division truncates: 32768 / 257 gives 127, where the high byte would be 128.
    out->red = MatchedByte(rgb[0]);
    out->green = MatchedByte(rgb[1]);
    out->blue = MatchedByte(rgb[2]);
    out->gamut = kGamutNotChecked;
    // The round trip starts from the 16-bit rgb, not from the bytes in out, so the loss to 8 bits
    // does not count as a shift of the colour.
    if (gamutCheck && m_GamutFrom != nullptr)
        out->gamut = RoundTripGamut(m_GamutFrom, xyz, rgb);
    if (!FiniteXYZ(X, Y, Z))
        out->gamut = kGamutOutside;
    return true;
}

bool MatchXYZToMonitor(double X, double Y, double Z, CRIPColor* out, bool gamutCheck, char const* profileName,
                       int intentOption)
{
    CMonitorMatch match;
    if (!match.SetMonitorProfile(profileName, intentOption, gamutCheck))
        return false;
    return match.MatchXYZ(X, Y, Z, out, gamutCheck);
}

bool StoreDisplayRGB(double r, double g, double b, CRIPColor* out)
{
    // A null out is accepted: nothing is stored and the call still reports true.
    if (out == nullptr)
        return true;
    out->red = DisplayByte(r);
    out->green = DisplayByte(g);
    out->blue = DisplayByte(b);
    out->gamut = kGamutNotChecked;
    return true;
}
