// The monitor transform of the colour-managed view: a packed bitmap of Lab
// or XYZ pixel words becomes monitor RGB (0x00RRGGBB) in place, through the
// monitor profile of the CColorTransform base.
//
// Pixel words: packed XYZ (colour method 4) hold X x 200, Y x 200, Z x 200
// in bits 16-23, 8-15 and 0-7; packed Lab (any other method, 5 in use) hold
// L*, a* + 128 and b* + 128. Bits 24-31 are not decoded but belong to the
// cache key.
//
// A page has few distinct colours, so each distinct word is converted once
// per cache generation: 65536 buckets indexed by a 16-bit hash of the three
// bytes, at most 131072 entries (held in the object, about 2.5 MB: keep the
// object on the heap), then a full clear. Runs of equal words skip the
// lookup. The cache is cleared by SetColorMethod, by a new gamut colour or
// view-black flag in ConvertBitMap, when full, and by the destructor.
#pragma once

#include "measure/colour/ColorTransform.h"

#include <cstdint>

class CBitMap;
class CColor;

struct SMonitorCacheEntry {
    uint32_t key;   // the input word exactly as read
    uint32_t color; // the converted word
    SMonitorCacheEntry* next;
};

class CMonitorTransform : public CColorTransform {
public:
    static constexpr int kBucketCount = 65536;
    static constexpr int kCacheLimit = 131072;
    static constexpr uint32_t kNoGamutCheck = 0xFFFFFFFF;

    CMonitorTransform();
    ~CMonitorTransform();

    // Clears the cache, takes the method (4 packed XYZ, other values packed
    // Lab) and sets the monitor profile with the reverse transform for the
    // gamut test. False when the profile cannot be set.
    bool SetColorMethod(int colorMethod, char const* profileName, int intentOption);

    // Converts every pixel of a packed bitmap (depth 4) in place. A null
    // gamut colour means no gamut check; otherwise out-of-gamut pixels take
    // it. With view black in-gamut pixels become grey, the gamut colour
    // stays. False, the bitmap untouched, for a null or planar bitmap, one of
    // another depth, or without a successful SetColorMethod.
    bool ConvertBitMap(CBitMap* bitmap, CColor const* gamutColor, bool viewBlack);

    // The gamut colour as a word: DisplayByte of each component, 0x00RRGGBB;
    // kNoGamutCheck for null.
    static uint32_t GamutColorWord(CColor const* color);
    // The bucket of a word: (B2 << 8) ^ (B1 << 4) ^ B0 of its three low bytes.
    static uint32_t Hash(uint32_t key)
    {
        return ((key >> 8) & 0xFF00) ^ ((key >> 4) & 0x0FF0) ^ (key & 0xFF);
    }

    // One word through the cache, and without it.
    uint32_t ConvertColor(uint32_t key);
    uint32_t ComputeColor(uint32_t key) const;
    void ClearCache();

    int CacheCount() const { return m_CacheCount; }
    uint32_t ColorMethod() const { return m_ColorMethod; }
    uint32_t GamutColor() const { return m_GamutColor; }
    bool ViewBlack() const { return m_ViewBlack; }

private:
    void ConvertPixels(CBitMap* bitmap);
    void AddColor(uint32_t key, uint32_t color, uint32_t hash);

    uint32_t m_ColorMethod = 0;
    bool m_ViewBlack = false;
    uint32_t m_GamutColor = kNoGamutCheck;
    int m_CacheCount = 0;
    SMonitorCacheEntry* m_Buckets[kBucketCount] = {};
    SMonitorCacheEntry m_Pool[kCacheLimit];
};
