// Spectral ink mixing: how the separations of a page print on a paper under
// a light, from measured spectra, as display colour.
//
// The paper's and each ink's reflectance become CIE XYZ under the light and
// the standard observer (a perfect white under the light has Y = 1). Each
// pixel's coverages (one byte per channel, 0 no ink, 255 full) are mixed in
// XYZ ink by ink in channel order, starting from the paper:
//   t = h / 255, r = (255 - h) / 255 for a coverage h (h = 0 skips the ink);
//   opaque ink:      X = r X + t Xi                      (Y, Z alike)
//   transparent ink: X = r X + t (X m Xi / Xp)            (Xp the paper's X)
//   trap factor m = ((255 - g) + g l f) / 255 when the ink's trap adjust l
//   and the previous ink's f are both non-zero, else 1; g is the coverage
//   printed so far (at most 255).
// The result is a word by colour method: 3 monitor RGB 0x00RRGGBB (through
// the CColorTransform base, grey with view black), 4 packed XYZ, other values
// (5 in use) packed Lab against D50 (see ColourEncoding.h); 4 and 5 go to the
// monitor later through CMonitorTransform.
//
// Pages have few distinct coverage combinations: results are cached in 65536
// buckets by a hash of the coverage bytes, at most 131072 entries held in the
// object (about 4.5 MB: keep the object on the heap), then a full clear. There
// is a kernel per ink count from 1 to 8, with the key built by shifts straight
// from the planes, and a general one for other counts; runs of equal
// coverages skip the lookup.
//
// Set-up order: SetColorMethod, SetSpectralDataSet, SetLightSource,
// SetInkCount, then SetChannelSpectrum for the paper (-1) and every channel.
// Main thread only.
#pragma once

#include "measure/colour/ColorTransform.h"
#include "measure/spectral/SpectralData.h"

#include <cstdint>

class CBitMap;

struct SInkCacheEntry {
    uint32_t hash;    // the full hash of the key
    uint32_t key0;    // coverages of channels 0-3, channel i in bits 8i..8i+7
    uint32_t key1;    // coverages of channels 4-7 (5 to 8 inks)
    uint32_t color;   // the result word
    SInkCacheEntry* next;
    uint8_t const* keyCopy; // more than 8 inks: the entry's coverage bytes
};

// Counters of the cache since the last ResetCacheStats: pixels converted,
// lookups made (runs of equal coverages make none), misses (mixings).
struct SInkCacheStats {
    uint64_t pixels = 0;
    uint64_t lookups = 0;
    uint64_t misses = 0;
};

class CSpectralConvert : public CColorTransform {
public:
    static constexpr int kBucketCount = 65536;
    static constexpr int kCacheLimit = 131072;

    CSpectralConvert();
    ~CSpectralConvert();

    // Marks the XYZ for recomputing, clears the cache, takes the method and
    // the observer (1 the 10-degree observer, else 2-degree) and sets the
    // monitor profile without the reverse transform. False when the profile
    // cannot be set (method 3 cannot convert then).
    bool SetColorMethod(int colorMethod, int observer, char const* profileName, int intentOption);
    // Copies of the ink set and of the light-source set (its colour 0 is the
    // light); each marks the XYZ for recomputing and clears the cache.
    void SetSpectralDataSet(CSpectralDataSet const* set);
    void SetLightSource(CSpectralDataSet const* set);
    // Marks, clears, and sizes the channel arrays; forgets the paper and
    // every channel. False for a negative count, or when the arrays cannot be
    // had (the converter then has no ink until a later call succeeds).
    bool SetInkCount(int count);
    // Channel -1 is the paper (setting it makes the converter ready again).
    // The colour is the first enabled one of that name in the ink set (ASCII
    // case ignored), else colour 1 when it is enabled. False, and not ready,
    // when there is none or the channel is outside -1..inkCount-1.
    bool SetChannelSpectrum(int channel, char const* colorName, bool opaque);

    // Converts every pixel: separations hold one byte plane per channel, each
    // width x height bytes; output the same size, packed (depth 4, one word
    // per pixel) or planar (at least 3 planes: bits 16-23, 8-15, 0-7 of the
    // word). False, output untouched, when not ready (the paper or a channel
    // without a spectrum; a paper whose X, Y or Z is not a positive number),
    // for method 3 without a monitor transform, for an output of the wrong
    // layout, or separations of another size or with fewer planes than inks.
    // With no ink every pixel is the paper. An empty output is left as it is.
    // A change of the view-black flag clears the cache under method 3, the
    // only one whose words it changes.
    bool ConvertBitMap(CBitMap* output, CBitMap const* separations, bool viewBlack, bool planar);

    // The mixed XYZ of one pixel's coverages (inkCount bytes in channel
    // order), as ConvertBitMap mixes it; false when not ready.
    bool MixedXYZ(uint8_t const* coverages, XYZTRISTIMULUS* out);

    // The hash of a key: h = (h << 3) ^ byte over the bytes in channel order
    // in 32-bit two's complement, then h ^ (h >> 16) shifted arithmetically.
    // The bucket is its low 16 bits.
    static uint32_t HashN(uint8_t const* bytes, int n);

    void ClearCache();
    int CacheCount() const { return m_CacheCount; }
    bool Ready() const { return m_Ready; }
    int InkCount() const { return m_InkCount; }
    int ColorMethod() const { return m_ColorMethod; }
    SInkCacheStats const& CacheStats() const { return m_Stats; }
    void ResetCacheStats() { m_Stats = SInkCacheStats(); }

private:
    // The kernel of N inks (1 to 8), or of any count (N = 0), writing packed
    // or planar output; the hash and lookup of a key.
    template <int N, bool Planar>
    void Kernel(uint8_t const* planes, CBitMap* output);
    template <int N>
    static uint32_t HashFixed(uint32_t key0, uint32_t key1);
    template <int N>
    uint32_t LookupFixed(uint32_t key0, uint32_t key1, uint32_t hash);
    uint32_t LookupGeneral(uint8_t const* bytes, uint32_t hash);

    // Every channel and the paper set, the XYZ up to date, the paper usable.
    bool Prepare();
    void Setup();
    void MarkDirty();
    void MixXYZ(uint8_t const* coverages, double* X, double* Y, double* Z) const;
    uint32_t MixColor(uint8_t const* coverages) const;
    void AddEntry(uint32_t hash, uint32_t key0, uint32_t key1, uint32_t color, uint8_t const* bytes);
    void FreeArrays();

    int m_ColorMethod = 5;
    int m_Observer = 0;
    bool m_ViewBlack = false;
    CSpectralDataSet m_InkSet;
    CSpectralDataSet m_LightSet;
    bool m_Ready = false;
    bool m_Dirty = true;
    int m_InkCount = 0;
    CSpectralDataData const* m_Paper = nullptr;
    XYZTRISTIMULUS m_PaperXYZ;
    bool m_PaperUsable = false;
    // What the mixing needs of one channel, worked out by Setup: the ink's
    // XYZ, its XYZ relative to the paper's (the transparent ink's filter),
    // its trap adjust and whether it is opaque.
    struct SInkTerms {
        XYZTRISTIMULUS xyz;
        XYZTRISTIMULUS filter;
        double trap;
        bool opaque;
    };
    // One counted block holds the three per-channel arrays.
    void* m_Arrays = nullptr;
    SInkTerms* m_Terms = nullptr;
    CSpectralDataData const** m_Inks = nullptr;
    // 2 x max(inkCount, 4) bytes: the previous pixel's coverages, and the key
    // being looked up (the general kernel).
    uint8_t* m_Coverage = nullptr;
    // Key copies of more than 8 inks: kCacheLimit x inkCount bytes, had at the
    // first such entry; entry k's copy is at k x inkCount.
    uint8_t* m_KeyArena = nullptr;
    SInkCacheStats m_Stats;
    int m_CacheCount = 0;
    SInkCacheEntry* m_Buckets[kBucketCount] = {};
    SInkCacheEntry m_Pool[kCacheLimit];
};
