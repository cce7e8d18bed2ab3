#include "measure/colour/SpectralConvert.h"

#include "foundation/Memory.h"
#include "measure/colour/ColourEncoding.h"
#include "raster/BitMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kOneOver255 = 0.00392156862745098;

// The folded hash of a running value h built by (h << 3) ^ byte.
inline uint32_t FoldHash(uint32_t h)
{
    int32_t s = int32_t(h);
    s ^= s >> 16; // arithmetic shift
    return uint32_t(s);
}

// The bucket of a hash: its low 16 bits.
inline uint32_t Bucket(uint32_t hash) { return hash & 0xFFFF; }

inline bool UsablePaperComponent(double v) { return std::isfinite(v) && v > 0.0; }

// The coverage bytes of a key of up to 8 channels, channel i in byte i.
inline void KeyBytes(uint32_t key0, uint32_t key1, uint8_t (&bytes)[8])
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = uint8_t(key0 >> (8 * i));
        bytes[4 + i] = uint8_t(key1 >> (8 * i));
    }
}

} // namespace

CSpectralConvert::CSpectralConvert() = default;

CSpectralConvert::~CSpectralConvert()
{
    ClearCache();
    FreeArrays();
}

void CSpectralConvert::FreeArrays()
{
    FreeMemory(m_Arrays);
    FreeMemory(m_KeyArena);
    m_Arrays = nullptr;
    m_KeyArena = nullptr;
    m_Terms = nullptr;
    m_Inks = nullptr;
    m_Coverage = nullptr;
}

void CSpectralConvert::MarkDirty()
{
    m_Dirty = true;
    ClearCache();
}

bool CSpectralConvert::SetColorMethod(int colorMethod, int observer, char const* profileName, int intentOption)
{
    MarkDirty();
    m_ColorMethod = colorMethod;
    m_Observer = observer;
    return SetMonitorProfile(profileName, intentOption, false);
}

void CSpectralConvert::SetSpectralDataSet(CSpectralDataSet const* set)
{
    MarkDirty();
    if (set != nullptr)
        m_InkSet = *set;
}

void CSpectralConvert::SetLightSource(CSpectralDataSet const* set)
{
    MarkDirty();
    if (set != nullptr)
        m_LightSet = *set;
}

bool CSpectralConvert::SetInkCount(int count)
{
    MarkDirty();
    if (count < 0)
        return false;
    if (count != m_InkCount || m_Arrays == nullptr) {
        ClearCache(); // the key copies go with the arrays
        FreeArrays();
        m_InkCount = 0;
        size_t n = size_t(count);
        size_t coverage = 2 * (n < 4 ? 4 : n);
        uint64_t bytes = uint64_t(n) * (sizeof(SInkTerms) + sizeof(CSpectralDataData const*)) + coverage;
        if (bytes > 0xFFFF0000u)
            return false;
        m_Arrays = AllocateMemory(unsigned(bytes));
        if (m_Arrays == nullptr)
            return false;
        uint8_t* at = static_cast<uint8_t*>(m_Arrays);
        m_Terms = reinterpret_cast<SInkTerms*>(at);
        at += n * sizeof(SInkTerms);
        m_Inks = reinterpret_cast<CSpectralDataData const**>(at);
        at += n * sizeof(CSpectralDataData const*);
        m_Coverage = at;
        for (size_t i = 0; i < n; ++i)
            m_Terms[i] = SInkTerms();
    }
    m_Paper = nullptr;
    for (int i = 0; i < count; ++i) {
        m_Inks[i] = nullptr;
        m_Terms[i].opaque = false;
    }
    std::memset(m_Coverage, 0, 4);
    m_InkCount = count;
    return true;
}

bool CSpectralConvert::SetChannelSpectrum(int channel, char const* colorName, bool opaque)
{
    if (channel < -1 || channel >= m_InkCount) {
        m_Ready = false;
        return false;
    }
    if (channel == -1)
        m_Ready = true;
    m_InkSet.SetActiveColor(colorName);
    int active = m_InkSet.ActiveColor();
    if (active < 0) {
        m_Ready = false;
        return false;
    }
    CSpectralDataData const* color = m_InkSet.GetSpectralDataData(active);
    // A channel set again after a conversion must not keep the old colours.
    MarkDirty();
    if (channel == -1) {
        m_Paper = color;
    } else {
        m_Inks[channel] = color;
        m_Terms[channel].opaque = opaque;
    }
    return true;
}

void CSpectralConvert::Setup()
{
    m_Dirty = false;
    double const* light = m_LightSet.GetSpectralDataData(0)->SpectralValues();
    SpectrumToXYZ(&m_PaperXYZ, m_Paper->SpectralValues(), false, light, m_Observer);
    // The transparent-ink formula divides by the paper's components: an
    // unmeasured or black paper, or a light without power, cannot be mixed on;
    // nor can a paper with a sample that is not a number (a damaged
    // measurement), which the XYZ alone would hide by counting it as 0.
    double const* paper = m_Paper->SpectralValues();
    bool const measured = std::all_of(paper, paper + kSpectralSamples, [](double v) { return std::isfinite(v); });
    m_PaperUsable = measured && UsablePaperComponent(m_PaperXYZ.X) && UsablePaperComponent(m_PaperXYZ.Y) &&
                    UsablePaperComponent(m_PaperXYZ.Z);
    for (int i = 0; i < m_InkCount; ++i) {
        SInkTerms& k = m_Terms[i];
        SpectrumToXYZ(&k.xyz, m_Inks[i]->SpectralValues(), false, light, m_Observer);
        if (m_PaperUsable)
            k.filter = {k.xyz.X / m_PaperXYZ.X, k.xyz.Y / m_PaperXYZ.Y, k.xyz.Z / m_PaperXYZ.Z};
        k.trap = m_Inks[i]->TrapAdjust();
    }
}

bool CSpectralConvert::Prepare()
{
    if (!m_Ready || m_Paper == nullptr)
        return false;
    for (int i = 0; i < m_InkCount; ++i) {
        if (m_Inks[i] == nullptr)
            return false;
    }
    if (m_Dirty)
        Setup();
    return m_PaperUsable;
}

void CSpectralConvert::MixXYZ(uint8_t const* coverages, double* outX, double* outY, double* outZ) const
{
    double X = m_PaperXYZ.X, Y = m_PaperXYZ.Y, Z = m_PaperXYZ.Z;
    double f = 0.0;
    int g = 0;
    for (int i = 0; i < m_InkCount; ++i) {
        int h = coverages[i];
        if (h == 0)
            continue;
        double t = h * kOneOver255;
        double r = (255 - h) * kOneOver255;
        SInkTerms const& k = m_Terms[i];
        if (k.opaque) {
            X = r * X + t * k.xyz.X;
            Y = r * Y + t * k.xyz.Y;
            Z = r * Z + t * k.xyz.Z;
        } else {
            // r X + t (X m Xi / Xp), with Xi / Xp worked out once.
            double m = (k.trap != 0.0 && f != 0.0) ? ((255 - g) + g * k.trap * f) * kOneOver255 : 1.0;
            double tm = t * m;
            X *= r + tm * k.filter.X;
            Y *= r + tm * k.filter.Y;
            Z *= r + tm * k.filter.Z;
        }
        g = g + h < 255 ? g + h : 255;
        f = k.trap;
    }
    *outX = X;
    *outY = Y;
    *outZ = Z;
}

uint32_t CSpectralConvert::MixColor(uint8_t const* coverages) const
{
    double X, Y, Z;
    MixXYZ(coverages, &X, &Y, &Z);
    if (m_ColorMethod == 3) {
        CRIPColor rgb;
        XYZToMonitorRGB(X, Y, Z, &rgb, false);
        return m_ViewBlack ? GreyWord(rgb.red, rgb.green, rgb.blue) : RGBWord(rgb.red, rgb.green, rgb.blue);
    }
    if (m_ColorMethod == 4)
        return PackXYZWord(X, Y, Z);
    XYZTRISTIMULUS xyz{X, Y, Z};
    LABTRISTIMULUS lab;
    XYZToLab(&xyz, &kD50White, &lab);
    return PackLabWord(lab.L, lab.a, lab.b);
}

bool CSpectralConvert::MixedXYZ(uint8_t const* coverages, XYZTRISTIMULUS* out)
{
    if (out == nullptr || (coverages == nullptr && m_InkCount > 0) || !Prepare())
        return false;
    MixXYZ(coverages, &out->X, &out->Y, &out->Z);
    return true;
}

uint32_t CSpectralConvert::HashN(uint8_t const* bytes, int n)
{
    uint32_t h = 0;
    for (int i = 0; i < n; ++i)
        h = (h << 3) ^ bytes[i];
    return FoldHash(h);
}

void CSpectralConvert::ClearCache()
{
    if (m_CacheCount == 0)
        return;
    m_CacheCount = 0;
    std::memset(m_Buckets, 0, sizeof m_Buckets);
}

void CSpectralConvert::AddEntry(uint32_t hash, uint32_t key0, uint32_t key1, uint32_t color, uint8_t const* bytes)
{
    if (m_CacheCount == kCacheLimit)
        ClearCache();
    uint8_t* copy = nullptr;
    if (m_InkCount > 8) {
        if (m_KeyArena == nullptr) {
            uint64_t size = uint64_t(kCacheLimit) * uint64_t(m_InkCount);
            if (size <= 0xFFFF0000u)
                m_KeyArena = static_cast<uint8_t*>(AllocateMemory(unsigned(size)));
            if (m_KeyArena == nullptr) {
                ClearCache();
                return;
            }
        }
        copy = m_KeyArena + size_t(m_CacheCount) * size_t(m_InkCount);
        std::memcpy(copy, bytes, size_t(m_InkCount));
    }
    SInkCacheEntry* e = &m_Pool[m_CacheCount++];
    e->hash = hash;
    e->key0 = key0;
    e->key1 = key1;
    e->color = color;
    e->keyCopy = copy;
    uint32_t bucket = Bucket(hash);
    e->next = m_Buckets[bucket];
    m_Buckets[bucket] = e;
}

template <int N>
uint32_t CSpectralConvert::HashFixed(uint32_t key0, uint32_t key1)
{
    uint32_t h = 0;
    for (int i = 0; i < N; ++i)
        h = (h << 3) ^ ((i < 4 ? key0 >> (8 * i) : key1 >> (8 * (i - 4))) & 0xFF);
    return FoldHash(h);
}

template <int N>
uint32_t CSpectralConvert::LookupFixed(uint32_t key0, uint32_t key1, uint32_t hash)
{
    ++m_Stats.lookups;
    for (SInkCacheEntry const* e = m_Buckets[Bucket(hash)]; e != nullptr; e = e->next) {
        if (e->key0 == key0 && (N <= 4 || e->key1 == key1))
            return e->color;
    }
    ++m_Stats.misses;
    uint8_t bytes[8];
    KeyBytes(key0, key1, bytes);
    uint32_t color = MixColor(bytes);
    AddEntry(hash, key0, key1, color, nullptr);
    return color;
}

uint32_t CSpectralConvert::LookupGeneral(uint8_t const* bytes, uint32_t hash)
{
    ++m_Stats.lookups;
    size_t const n = size_t(m_InkCount);
    for (SInkCacheEntry const* e = m_Buckets[Bucket(hash)]; e != nullptr; e = e->next) {
        if (e->hash == hash && (n == 0 || std::memcmp(e->keyCopy, bytes, n) == 0))
            return e->color;
    }
    ++m_Stats.misses;
    uint32_t color = MixColor(bytes);
    AddEntry(hash, 0, 0, color, bytes);
    return color;
}

namespace {

// Where the result words go: one word per pixel, or three byte planes.
template <bool Planar>
struct SResultStore;

template <>
struct SResultStore<false> {
    uint32_t* words;
    explicit SResultStore(CBitMap* out) : words(out->Words()) {}
    void Put(size_t p, uint32_t c) { words[p] = c; }
};

template <>
struct SResultStore<true> {
    uint8_t* p0;
    uint8_t* p1;
    uint8_t* p2;
    explicit SResultStore(CBitMap* out) : p0(out->Plane(0)), p1(out->Plane(1)), p2(out->Plane(2)) {}
    void Put(size_t p, uint32_t c)
    {
        p0[p] = uint8_t(c >> 16);
        p1[p] = uint8_t(c >> 8);
        p2[p] = uint8_t(c);
    }
};

constexpr int kChunk = 512;    // pixels taken at a time
constexpr int kEntryAhead = 4; // lookups whose first entry is fetched ahead

} // namespace

// The pixels are taken a chunk at a time, in four steps without branches on
// the pixel data where it can be helped: (1) every pixel's key is compared
// with the pixel before it (the first pixel always counts as new); a new key
// is kept and each pixel notes the key it takes; (2) the new keys are hashed
// and their buckets asked for; (3) they are looked up in order, the first
// entry of a bucket a few keys ahead asked for too, so that the cache misses
// of a table of several megabytes overlap; (4) every pixel takes the result
// of its key. Lookups happen in the same order and number as pixel by pixel.
template <int N, bool Planar>
void CSpectralConvert::Kernel(uint8_t const* planes, CBitMap* output)
{
    size_t const n = output->PixelCount();
    int const count = N > 0 ? N : m_InkCount;
    uint8_t const* plane[N > 0 ? N : 1];
    if constexpr (N > 0) {
        for (int i = 0; i < N; ++i)
            plane[i] = planes + size_t(i) * n;
    }
    uint8_t* previous = m_Coverage; // the general kernel: the last pixel's bytes
    uint8_t* key = m_Coverage + (count < 4 ? 4 : count);
    SResultStore<Planar> out(output);

    // Index 0 of each chunk stands for the key the chunk starts with, that
    // of the last pixel before it; new keys follow from index 1.
    uint32_t key0[kChunk + 1], key1[kChunk + 1], hash[kChunk + 1], color[kChunk + 1];
    size_t first[kChunk + 1]; // the general kernel: the pixel of each new key
    uint16_t slot[kChunk];
    uint32_t last0 = 0, last1 = 0, lastColor = 0;
    for (size_t base = 0; base < n; base += kChunk) {
        int const m = n - base < size_t(kChunk) ? int(n - base) : kChunk;
        int found = 0;
        key0[0] = last0;
        key1[0] = last1;
        uint32_t previous0 = last0, previous1 = last1;
        for (int j = 0; j < m; ++j) {
            size_t const q = base + size_t(j);
            uint32_t isNew = q == 0;
            if constexpr (N > 0) {
                uint32_t k0 = 0, k1 = 0;
                for (int i = 0; i < N && i < 4; ++i)
                    k0 |= uint32_t(plane[i][q]) << (8 * i);
                for (int i = 4; i < N; ++i)
                    k1 |= uint32_t(plane[i][q]) << (8 * (i - 4));
                isNew |= uint32_t(k0 != previous0) | uint32_t(k1 != previous1);
                found += int(isNew);
                key0[found] = k0;
                key1[found] = k1;
                previous0 = k0;
                previous1 = k1;
            } else {
                for (int i = 0; i < count; ++i) {
                    uint8_t c = planes[size_t(i) * n + q];
                    isNew |= uint32_t(c != previous[i]);
                    previous[i] = c;
                }
                found += int(isNew);
                first[found] = q;
            }
            slot[j] = uint16_t(found);
        }
        for (int f = 1; f <= found; ++f) {
            if constexpr (N > 0) {
                hash[f] = HashFixed<N>(key0[f], key1[f]);
            } else {
                for (int i = 0; i < count; ++i)
                    key[i] = planes[size_t(i) * n + first[f]];
                hash[f] = HashN(key, count);
            }
            __builtin_prefetch(&m_Buckets[Bucket(hash[f])]);
        }
        color[0] = lastColor;
        for (int f = 1; f <= found; ++f) {
            if (f + kEntryAhead <= found) {
                if (SInkCacheEntry const* ahead = m_Buckets[Bucket(hash[f + kEntryAhead])])
                    __builtin_prefetch(ahead);
            }
            if constexpr (N > 0) {
                color[f] = LookupFixed<N>(key0[f], key1[f], hash[f]);
            } else {
                for (int i = 0; i < count; ++i)
                    key[i] = planes[size_t(i) * n + first[f]];
                color[f] = LookupGeneral(key, hash[f]);
            }
        }
        for (int j = 0; j < m; ++j)
            out.Put(base + size_t(j), color[slot[j]]);
        last0 = key0[found];
        last1 = key1[found];
        lastColor = color[found];
    }
    m_Stats.pixels += n;
}

bool CSpectralConvert::ConvertBitMap(CBitMap* output, CBitMap const* separations, bool viewBlack, bool planar)
{
    if (output == nullptr || !Prepare())
        return false;
    if (m_ColorMethod == 3 && ToMonitor() == nullptr)
        return false;
    if (planar ? output->Depth() < 3 : output->Depth() != 4)
        return false;
    size_t const n = output->PixelCount();
    if (n == 0)
        return true;
    if (output->Pixels() == nullptr)
        return false;
    uint8_t const* planes = nullptr;
    if (m_InkCount > 0) {
        if (separations == nullptr || separations->Width() != output->Width() ||
            separations->Height() != output->Height() || separations->Depth() < m_InkCount ||
            separations->Pixels() == nullptr)
            return false;
        planes = separations->Bytes();
    }
    if (viewBlack != m_ViewBlack) {
        m_ViewBlack = viewBlack;
        // Only the monitor colours of method 3 are turned grey.
        if (m_ColorMethod == 3)
            ClearCache();
    }
    switch (planar ? -m_InkCount : m_InkCount) {
    case 1: Kernel<1, false>(planes, output); break;
    case 2: Kernel<2, false>(planes, output); break;
    case 3: Kernel<3, false>(planes, output); break;
    case 4: Kernel<4, false>(planes, output); break;
    case 5: Kernel<5, false>(planes, output); break;
    case 6: Kernel<6, false>(planes, output); break;
    case 7: Kernel<7, false>(planes, output); break;
    case 8: Kernel<8, false>(planes, output); break;
    case -1: Kernel<1, true>(planes, output); break;
    case -2: Kernel<2, true>(planes, output); break;
    case -3: Kernel<3, true>(planes, output); break;
    case -4: Kernel<4, true>(planes, output); break;
    case -5: Kernel<5, true>(planes, output); break;
    case -6: Kernel<6, true>(planes, output); break;
    case -7: Kernel<7, true>(planes, output); break;
    case -8: Kernel<8, true>(planes, output); break;
    default:
        if (planar)
            Kernel<0, true>(planes, output);
        else
            Kernel<0, false>(planes, output);
        break;
    }
    return true;
}
