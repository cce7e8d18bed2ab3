#include "measure/colour/MonitorTransform.h"

#include "database/Color.h"
#include "measure/colour/ColourEncoding.h"
#include "raster/BitMap.h"

#include <cstring>

CMonitorTransform::CMonitorTransform() = default;

CMonitorTransform::~CMonitorTransform() { ClearCache(); }

bool CMonitorTransform::SetColorMethod(int colorMethod, char const* profileName, int intentOption)
{
    ClearCache();
    m_ColorMethod = uint32_t(colorMethod);
    return SetMonitorProfile(profileName, intentOption, true);
}

uint32_t CMonitorTransform::GamutColorWord(CColor const* color)
{
    if (color == nullptr)
        return kNoGamutCheck;
    return RGBWord(DisplayByte(color->fRed), DisplayByte(color->fGreen), DisplayByte(color->fBlue));
}

bool CMonitorTransform::ConvertBitMap(CBitMap* bitmap, CColor const* gamutColor, bool viewBlack)
{
    if (bitmap == nullptr || bitmap->IsPlanar() || bitmap->Depth() != 4 || ToMonitor() == nullptr)
        return false;
    uint32_t word = GamutColorWord(gamutColor);
    if (word != m_GamutColor) {
        m_GamutColor = word;
        ClearCache();
    }
    if (viewBlack != m_ViewBlack) {
        m_ViewBlack = viewBlack;
        ClearCache();
    }
    ConvertPixels(bitmap);
    return true;
}

void CMonitorTransform::ConvertPixels(CBitMap* bitmap)
{
    size_t n = bitmap->PixelCount();
    uint32_t* p = bitmap->Words();
    if (n == 0 || p == nullptr)
        return;
    uint32_t key = p[0];
    uint32_t color = ConvertColor(key);
    p[0] = color;
    for (size_t i = 1; i < n; ++i) {
        uint32_t k = p[i];
        if (k != key) {
            key = k;
            color = ConvertColor(k);
        }
        p[i] = color;
    }
}

uint32_t CMonitorTransform::ConvertColor(uint32_t key)
{
    uint32_t hash = Hash(key);
    for (SMonitorCacheEntry const* e = m_Buckets[hash]; e != nullptr; e = e->next) {
        if (e->key == key)
            return e->color;
    }
    uint32_t color = ComputeColor(key);
    AddColor(key, color, hash);
    return color;
}

uint32_t CMonitorTransform::ComputeColor(uint32_t key) const
{
    uint32_t b2 = (key >> 16) & 0xFF, b1 = (key >> 8) & 0xFF, b0 = key & 0xFF;
    XYZTRISTIMULUS xyz;
    if (m_ColorMethod == 4) {
        xyz = {b2 * 0.005, b1 * 0.005, b0 * 0.005};
    } else {
        LABTRISTIMULUS lab{double(b2), double(b1) - 128.0, double(b0) - 128.0};
        LabToXYZ(&lab, &kD50White, &xyz);
    }
    bool gamutCheck = m_GamutColor != kNoGamutCheck;
    CRIPColor rgb;
    XYZToMonitorRGB(xyz.X, xyz.Y, xyz.Z, &rgb, gamutCheck);
    if (gamutCheck && rgb.gamut == kGamutOutside)
        return m_GamutColor;
    if (m_ViewBlack)
        return GreyWord(rgb.red, rgb.green, rgb.blue);
    return RGBWord(rgb.red, rgb.green, rgb.blue);
}

void CMonitorTransform::AddColor(uint32_t key, uint32_t color, uint32_t hash)
{
    if (m_CacheCount == kCacheLimit)
        ClearCache();
    SMonitorCacheEntry* e = &m_Pool[m_CacheCount++];
    e->key = key;
    e->color = color;
    e->next = m_Buckets[hash];
    m_Buckets[hash] = e;
}

void CMonitorTransform::ClearCache()
{
    if (m_CacheCount == 0)
        return;
    m_CacheCount = 0;
    std::memset(m_Buckets, 0, sizeof m_Buckets);
}
