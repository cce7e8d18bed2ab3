/*
 * Converts colours from XYZ to a monitor's RGB, and between two Lab profiles, with transforms
 * owned by each CColorTransform and built on profiles the whole process shares. The constructor
 * fills the shared profiles, SetMonitorProfile then builds the monitor transforms, and
 * XYZToMonitorRGB gives a result only after that. The gamut functions judge a colour by taking its
 * RGB back to XYZ and measuring in Lab how far it moved. The Lab pair needs no monitor profile and
 * is built on demand.
 */
#include "measure/colour/ColorTransform.h"

#include "foundation/Paths.h"
#include "measure/colour/ColourEncoding.h"
#include "measure/colour/MonitorMatch.h"
#include "measure/colour/ProfileLookup.h"

#include <string>

namespace {

cmsHPROFILE gXYZProfile = nullptr;
cmsHPROFILE gLabProfile = nullptr;
cmsHPROFILE gPULabProfile = nullptr;

// Fills only the handles that are still null, so a repeated call leaves profiles already in use by
// other objects alone.
void PrepareSharedProfiles()
{
    PrepareColourLibrary();
    if (gXYZProfile == nullptr)
        gXYZProfile = cmsCreateXYZProfile();
    if (gLabProfile == nullptr)
        gLabProfile = cmsCreateLab2Profile(nullptr);
    if (gPULabProfile == nullptr) {
        // The file name is appended with nothing in between, so the folder string has to end in
        // its own separator.
        char const* folder = GetApplicationFolder(0);
        if (folder != nullptr && *folder != '\0')
            gPULabProfile = OpenProfileFile((std::string(folder) + "CIEPULab.icc").c_str());
    }
}

// The caller passes its own slot for the transform: one built here is reused by later calls, while
// a failed build leaves the slot null and the next call tries again.
bool TransformLab(cmsHTRANSFORM* transform, cmsHPROFILE from, cmsHPROFILE to, double* L, double* a, double* b)
{
    if (L == nullptr || a == nullptr || b == nullptr)
        return false;
    if (*transform == nullptr) {
        if (from == nullptr || to == nullptr)
            return false;
        *transform = cmsCreateTransform(from, TYPE_Lab_DBL, to, TYPE_Lab_DBL, INTENT_ABSOLUTE_COLORIMETRIC,
                                        cmsFLAGS_NOOPTIMIZE);
        if (*transform == nullptr)
            return false;
    }
    cmsCIELab lab{*L, *a, *b};
    cmsDoTransform(*transform, &lab, &lab, 1);
    *L = lab.L;
    *a = lab.a;
    *b = lab.b;
    return true;
}

} // namespace

cmsUInt32Number LittleCMSIntent(int intentOption)
{
    return intentOption == 1 ? INTENT_ABSOLUTE_COLORIMETRIC : INTENT_RELATIVE_COLORIMETRIC;
}

cmsHPROFILE SharedXYZProfile() { return gXYZProfile; }
cmsHPROFILE SharedLabProfile() { return gLabProfile; }
cmsHPROFILE SharedPULabProfile() { return gPULabProfile; }

uint8_t GamutOfDifference(LABTRISTIMULUS const& sent, LABTRISTIMULUS const& back)
{
    double dL = sent.L - back.L;
    double da = sent.a - back.a;
    double db = sent.b - back.b;
    // The squared distance is compared with 1.0, which needs no square root: differences of 0.5,
    // 0.5 and 0.5 sum to 0.75, inside; 1, 1 and 0 sum to 2, outside. A NaN fails the comparison
    // and so counts as outside.
    double d = dL * dL + da * da + db * db;
    return d < 1.0 ? kGamutInside : kGamutOutside;
}

uint8_t RoundTripGamut(uint16_t const sent[3], uint16_t const back[3])
{
    // Starting from the encoded values rather than the original doubles keeps the rounding of the
    // encoding out of the measured difference.
    XYZTRISTIMULUS s{DecodeXYZ16(sent[0]), DecodeXYZ16(sent[1]), DecodeXYZ16(sent[2])};
    XYZTRISTIMULUS r{DecodeXYZ16(back[0]), DecodeXYZ16(back[1]), DecodeXYZ16(back[2])};
    LABTRISTIMULUS ls, lr;
    XYZToLab(&s, &kD50White, &ls);
    XYZToLab(&r, &kD50White, &lr);
    return GamutOfDifference(ls, lr);
}

uint8_t RoundTripGamut(cmsHTRANSFORM fromMonitor, uint16_t const sent[3], uint16_t const rgb[3])
{
    uint16_t back[3];
    cmsDoTransform(fromMonitor, rgb, back, 1);
    return RoundTripGamut(sent, back);
}

CColorTransform::CColorTransform() { PrepareSharedProfiles(); }

CColorTransform::~CColorTransform()
{
    DropMonitor();
    if (m_LabToPULab != nullptr)
        cmsDeleteTransform(m_LabToPULab);
    if (m_PULabToLab != nullptr)
        cmsDeleteTransform(m_PULabToLab);
}

void CColorTransform::DropMonitor()
{
    if (m_ToMonitor != nullptr)
        cmsDeleteTransform(m_ToMonitor);
    if (m_FromMonitor != nullptr)
        cmsDeleteTransform(m_FromMonitor);
    if (m_MonitorProfile != nullptr)
        cmsCloseProfile(m_MonitorProfile);
    // Null handles make a second drop harmless, and make XYZToMonitorRGB refuse to convert if
    // SetMonitorProfile then fails to open a profile.
    m_ToMonitor = nullptr;
    m_FromMonitor = nullptr;
    m_MonitorProfile = nullptr;
}

bool CColorTransform::SetMonitorProfile(char const* profileName, int intentOption, bool withReverse)
{
    if (gXYZProfile == nullptr)
        return false;
    DropMonitor();
    m_MonitorProfile = OpenMonitorProfile(profileName);
    if (m_MonitorProfile == nullptr)
        return false;
    cmsUInt32Number intent = LittleCMSIntent(intentOption);
    m_ToMonitor = cmsCreateTransform(gXYZProfile, TYPE_XYZ_16, m_MonitorProfile, TYPE_RGB_16, intent,
                                     cmsFLAGS_NOOPTIMIZE);
    if (withReverse)
        m_FromMonitor = cmsCreateTransform(m_MonitorProfile, TYPE_RGB_16, gXYZProfile, TYPE_XYZ_16, intent,
                                           cmsFLAGS_NOOPTIMIZE);
    return m_ToMonitor != nullptr && (!withReverse || m_FromMonitor != nullptr);
}

cmsHPROFILE CColorTransform::OpenMonitorProfile(char const* profileName) { return FindMonitorProfile(profileName); }

bool CColorTransform::FindMonitorProfilePath(char const* profileName, std::string* path)
{
    // Without the leading :: the name would resolve to this member, which would call itself
    // without end.
    return ::FindMonitorProfilePath(profileName, path);
}

bool CColorTransform::XYZToMonitorRGB(double X, double Y, double Z, CRIPColor* out, bool gamutCheck) const
{
    if (m_ToMonitor == nullptr || out == nullptr)
        return false;
    uint16_t xyz[3] = {EncodeXYZ16(X), EncodeXYZ16(Y), EncodeXYZ16(Z)};
    uint16_t rgb[3];
    cmsDoTransform(m_ToMonitor, xyz, rgb, 1);
    out->red = HighByte(rgb[0]);
    out->green = HighByte(rgb[1]);
    out->blue = HighByte(rgb[2]);
    out->gamut = kGamutNotChecked;
    if (gamutCheck && m_FromMonitor != nullptr)
        out->gamut = RoundTripGamut(m_FromMonitor, xyz, rgb);
    // Has to follow the round trip: a NaN was encoded as 0, an ordinary value that the test could
    // pass as inside.
    if (!FiniteXYZ(X, Y, Z))
        out->gamut = kGamutOutside;
    return true;
}

bool CColorTransform::LabToPULab(double* L, double* a, double* b)
{
    return TransformLab(&m_LabToPULab, gLabProfile, gPULabProfile, L, a, b);
}

bool CColorTransform::PULabToLab(double* L, double* a, double* b)
{
    return TransformLab(&m_PULabToLab, gPULabProfile, gLabProfile, L, a, b);
}

bool ConvertXYZToMonitor(double X, double Y, double Z, CRIPColor* out, bool gamutCheck, char const* profileName,
                         int intentOption)
{
    CColorTransform transform;
    // The gamut flag doubles as withReverse, so the reverse transform is built only when it will
    // be used.
    if (!transform.SetMonitorProfile(profileName, intentOption, gamutCheck))
        return false;
    return transform.XYZToMonitorRGB(X, Y, Z, out, gamutCheck);
}
