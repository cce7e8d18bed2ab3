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

// The pixels are taken kBatch at a time, in steps without branches on the
// pixel data where it can be helped: (1) every pixel's word is compared with
// the pixel before it (the first pixel always counts as new); a new word is
// kept and each pixel notes the word it takes; (2) the new words are hashed
// and their buckets asked for; (3) they are looked up in order, and those
// not in the cache added, their colours computed together in one library
// call (4); (5) every pixel takes the colour of its word. Lookups and
// additions happen in the same order and number as pixel by pixel.
void CMonitorTransform::ConvertPixels(CBitMap* bitmap)
{
    size_t const n = bitmap->PixelCount();
    uint32_t* p = bitmap->Words();
    if (n == 0 || p == nullptr)
        return;
    // Index 0 of each batch stands for the word the batch starts with, that
    // of the last pixel before it; new words follow from index 1.
    uint32_t keys[kBatch + 1], hashes[kBatch + 1], colors[kBatch + 1];
    SMonitorCacheEntry* entries[kBatch + 1];
    uint32_t lastKey = 0, lastColor = 0;
    for (size_t base = 0; base < n; base += kBatch) {
        int const m = n - base < size_t(kBatch) ? int(n - base) : kBatch;
        uint32_t* const px = p + base;
        int found = 0;
        keys[0] = lastKey;
        uint32_t previous = lastKey;
        for (int j = 0; j < m; ++j) {
            uint32_t k = px[j];
            found += int(k != previous || base + size_t(j) == 0);
            keys[found] = k;
            previous = k;
            m_Slot[j] = uint16_t(found);
        }
        for (int f = 1; f <= found; ++f) {
            hashes[f] = Hash(keys[f]);
            __builtin_prefetch(&m_Buckets[hashes[f]]);
        }
        int pending = 0;
        for (int f = 1; f <= found; ++f) {
            SMonitorCacheEntry* e = Find(keys[f], hashes[f]);
            if (e == nullptr) {
                // Colours still to compute must be had before a full cache is cleared.
                if (m_CacheCount == kCacheLimit && pending > 0) {
                    ResolvePending(pending);
                    pending = 0;
                }
                e = AddColor(keys[f], 0, hashes[f]);
                m_Pending[pending++] = e;
            }
            entries[f] = e;
        }
        ResolvePending(pending);
        colors[0] = lastColor;
        for (int f = 1; f <= found; ++f)
            colors[f] = entries[f]->color;
        for (int j = 0; j < m; ++j)
            px[j] = colors[m_Slot[j]];
        lastKey = keys[found];
        lastColor = colors[found];
    }
}

void CMonitorTransform::ResolvePending(int pending)
{
    if (pending <= 0)
        return;
    for (int j = 0; j < pending; ++j)
        m_PendingKeys[j] = m_Pending[j]->key;
    ComputeColors(m_PendingKeys, m_PendingColors, pending, m_XYZ, m_RGB, m_Back);
    for (int j = 0; j < pending; ++j)
        m_Pending[j]->color = m_PendingColors[j];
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
