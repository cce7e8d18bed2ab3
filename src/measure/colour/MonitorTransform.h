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
// per cache generation. The words new to the cache among kBatch pixels are
// converted together, one library call for all of them: 65536 buckets indexed by a 16-bit hash of the word,
// at most 131072 entries (held in the object, about 2.5 MB: keep the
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
    static constexpr int kBatch = 1024;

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
    // The bucket of a word: the top 16 bits of the word times 2^32 / phi
    // (Fibonacci hashing). A hash that folds the three bytes onto each other
    // ((B2 << 8) ^ (B1 << 4) ^ B0) fills few buckets with the colours of a
    // smooth picture, which share their high bytes: on a Lab gradient a
    // lookup walked 12.6 entries on average, against 1.5 with this one.
    static uint32_t Hash(uint32_t key) { return (key * 0x9E3779B1u) >> 16; }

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
    SMonitorCacheEntry* Find(uint32_t key, uint32_t hash) const;
    SMonitorCacheEntry* AddColor(uint32_t key, uint32_t color, uint32_t hash);
    // The colours of n words; xyz, rgb and back hold 3 n values each.
    void ComputeColors(uint32_t const* keys, uint32_t* colors, int n, uint16_t* xyz, uint16_t* rgb,
                       uint16_t* back) const;
    // Computes the colours of the entries added and not computed yet.
    void ResolvePending(int pending);

    uint32_t m_ColorMethod = 0;
    bool m_ViewBlack = false;
    uint32_t m_GamutColor = kNoGamutCheck;
    int m_CacheCount = 0;
    SMonitorCacheEntry* m_Buckets[kBucketCount] = {};
    SMonitorCacheEntry m_Pool[kCacheLimit];
    // The batch: which of the batch's new words each pixel takes, the entries
    // added and not computed yet, and the library's buffers.
    uint16_t m_Slot[kBatch];
    SMonitorCacheEntry* m_Pending[kBatch];
    uint32_t m_PendingKeys[kBatch];
    uint32_t m_PendingColors[kBatch];
    uint16_t m_XYZ[3 * kBatch];
    uint16_t m_RGB[3 * kBatch];
    uint16_t m_Back[3 * kBatch];
};
