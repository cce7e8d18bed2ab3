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
    size_t const n = bitmap->PixelCount();
    uint32_t* p = bitmap->Words();
    if (n == 0 || p == nullptr)
        return;
    // While no colour is pending, pixels are written at once; from the first
    // new word on, the stretch keeps each pixel's entry until Resolve.
    size_t start = 0;
    int pending = 0;
    uint32_t key = 0;
    SMonitorCacheEntry* e = nullptr;
    for (size_t i = 0; i < n; ++i) {
        uint32_t k = p[i];
        if (i == 0 || k != key) {
            key = k;
            uint32_t hash = Hash(k);
            e = Find(k, hash);
            if (e == nullptr) {
                // The pending colours must be had before a full cache is cleared.
                if (m_CacheCount == kCacheLimit && pending > 0) {
                    Resolve(p, start, i, pending);
                    pending = 0;
                }
                e = AddColor(k, 0, hash);
                if (pending == 0)
                    start = i;
                m_Pending[pending++] = uint32_t(e - m_Pool);
            }
        }
        if (pending == 0) {
            p[i] = e->color;
            continue;
        }
        m_Slot[i - start] = uint32_t(e - m_Pool);
        if (i + 1 - start == size_t(kBatch)) {
            Resolve(p, start, i + 1, pending);
            pending = 0;
        }
    }
    if (pending > 0)
        Resolve(p, start, n, pending);
}

void CMonitorTransform::Resolve(uint32_t* pixels, size_t from, size_t to, int pending)
{
    if (pending > 0) {
        for (int j = 0; j < pending; ++j)
            m_PendingKeys[j] = m_Pool[m_Pending[j]].key;
        ComputeColors(m_PendingKeys, m_PendingColors, pending, m_XYZ, m_RGB, m_Back);
        for (int j = 0; j < pending; ++j)
            m_Pool[m_Pending[j]].color = m_PendingColors[j];
    }
    for (size_t q = from; q < to; ++q)
        pixels[q] = m_Pool[m_Slot[q - from]].color;
}

SMonitorCacheEntry* CMonitorTransform::Find(uint32_t key, uint32_t hash) const
{
    for (SMonitorCacheEntry* e = m_Buckets[hash]; e != nullptr; e = e->next) {
        if (e->key == key)
            return e;
    }
    return nullptr;
}

uint32_t CMonitorTransform::ConvertColor(uint32_t key)
{
    uint32_t hash = Hash(key);
    if (SMonitorCacheEntry const* e = Find(key, hash))
        return e->color;
    uint32_t color = ComputeColor(key);
    AddColor(key, color, hash);
    return color;
}

uint32_t CMonitorTransform::ComputeColor(uint32_t key) const
{
    if (ToMonitor() == nullptr)
        return 0;
    uint32_t color;
    uint16_t xyz[3], rgb[3], back[3];
    ComputeColors(&key, &color, 1, xyz, rgb, back);
    return color;
}

void CMonitorTransform::ComputeColors(uint32_t const* keys, uint32_t* colors, int n, uint16_t* xyz, uint16_t* rgb,
                                      uint16_t* back) const
{
    for (int j = 0; j < n; ++j) {
        uint32_t k = keys[j];
        uint32_t b2 = (k >> 16) & 0xFF, b1 = (k >> 8) & 0xFF, b0 = k & 0xFF;
        XYZTRISTIMULUS v;
        if (m_ColorMethod == 4) {
            v = {b2 * 0.005, b1 * 0.005, b0 * 0.005};
        } else {
            LABTRISTIMULUS lab{double(b2), double(b1) - 128.0, double(b0) - 128.0};
            LabToXYZ(&lab, &kD50White, &v);
        }
        xyz[3 * j] = EncodeXYZ16(v.X);
        xyz[3 * j + 1] = EncodeXYZ16(v.Y);
        xyz[3 * j + 2] = EncodeXYZ16(v.Z);
    }
    cmsDoTransform(ToMonitor(), xyz, rgb, cmsUInt32Number(n));
    bool const gamutCheck = m_GamutColor != kNoGamutCheck && FromMonitor() != nullptr;
    if (gamutCheck)
        cmsDoTransform(FromMonitor(), rgb, back, cmsUInt32Number(n));
    for (int j = 0; j < n; ++j) {
        uint16_t const* c = rgb + 3 * j;
        if (gamutCheck && RoundTripGamut(xyz + 3 * j, back + 3 * j) == kGamutOutside)
            colors[j] = m_GamutColor;
        else if (m_ViewBlack)
            colors[j] = GreyWord(HighByte(c[0]), HighByte(c[1]), HighByte(c[2]));
        else
            colors[j] = RGBWord(HighByte(c[0]), HighByte(c[1]), HighByte(c[2]));
    }
}

SMonitorCacheEntry* CMonitorTransform::AddColor(uint32_t key, uint32_t color, uint32_t hash)
{
    if (m_CacheCount == kCacheLimit)
        ClearCache();
    SMonitorCacheEntry* e = &m_Pool[m_CacheCount++];
    e->key = key;
    e->color = color;
    e->next = m_Buckets[hash];
    m_Buckets[hash] = e;
    return e;
}

void CMonitorTransform::ClearCache()
{
    if (m_CacheCount == 0)
        return;
    m_CacheCount = 0;
    std::memset(m_Buckets, 0, sizeof m_Buckets);
}
