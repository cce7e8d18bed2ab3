#include "measure/colour/SpectralConvert.h"

#include "foundation/Memory.h"
#include "measure/colour/ColourEncoding.h"
#include "raster/BitMap.h"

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
    m_Inks = nullptr;
    m_InkXYZ = nullptr;
    m_Opaque = nullptr;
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
        size_t coverage = n < 4 ? 4 : n;
        uint64_t bytes = uint64_t(n) * (sizeof(XYZTRISTIMULUS) + sizeof(CSpectralDataData const*) + sizeof(bool)) +
                         coverage;
        if (bytes > 0xFFFF0000u)
            return false;
        m_Arrays = AllocateMemory(unsigned(bytes));
        if (m_Arrays == nullptr)
            return false;
        uint8_t* at = static_cast<uint8_t*>(m_Arrays);
        m_InkXYZ = reinterpret_cast<XYZTRISTIMULUS*>(at);
        at += n * sizeof(XYZTRISTIMULUS);
        m_Inks = reinterpret_cast<CSpectralDataData const**>(at);
        at += n * sizeof(CSpectralDataData const*);
        m_Opaque = reinterpret_cast<bool*>(at);
        at += n * sizeof(bool);
        m_Coverage = at;
        for (size_t i = 0; i < n; ++i)
            m_InkXYZ[i] = XYZTRISTIMULUS();
    }
    m_Paper = nullptr;
    for (int i = 0; i < count; ++i) {
        m_Inks[i] = nullptr;
        m_Opaque[i] = false;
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
    if (channel == -1) {
        m_Paper = color;
    } else {
        m_Inks[channel] = color;
        m_Opaque[channel] = opaque;
    }
    return true;
}

void CSpectralConvert::Setup()
{
    m_Dirty = false;
    double const* light = m_LightSet.GetSpectralDataData(0)->SpectralValues();
    SpectrumToXYZ(&m_PaperXYZ, m_Paper->SpectralValues(), false, light, m_Observer);
    for (int i = 0; i < m_InkCount; ++i)
        SpectrumToXYZ(&m_InkXYZ[i], m_Inks[i]->SpectralValues(), false, light, m_Observer);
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
    // The transparent-ink formula divides by the paper's components.
    return UsablePaperComponent(m_PaperXYZ.X) && UsablePaperComponent(m_PaperXYZ.Y) &&
           UsablePaperComponent(m_PaperXYZ.Z);
}

void CSpectralConvert::MixXYZ(uint8_t const* coverages, double* outX, double* outY, double* outZ) const
{
    double X = m_PaperXYZ.X, Y = m_PaperXYZ.Y, Z = m_PaperXYZ.Z;
    double const Xp = m_PaperXYZ.X, Yp = m_PaperXYZ.Y, Zp = m_PaperXYZ.Z;
    double f = 0.0;
    int g = 0;
    for (int i = 0; i < m_InkCount; ++i) {
        int h = coverages[i];
        if (h == 0)
            continue;
        double t = h * kOneOver255;
        double r = (255 - h) * kOneOver255;
        double l = m_Inks[i]->TrapAdjust();
        XYZTRISTIMULUS const& ink = m_InkXYZ[i];
        if (m_Opaque[i]) {
            X = r * X + t * ink.X;
            Y = r * Y + t * ink.Y;
            Z = r * Z + t * ink.Z;
        } else {
            double m = (l != 0.0 && f != 0.0) ? ((255 - g) + g * l * f) / 255.0 : 1.0;
            X = r * X + t * (X * m * ink.X / Xp);
            Y = r * Y + t * (Y * m * ink.Y / Yp);
            Z = r * Z + t * (Z * m * ink.Z / Zp);
        }
        g = g + h < 255 ? g + h : 255;
        f = l;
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
    uint32_t bucket = hash & 0xFFFF;
    e->next = m_Buckets[bucket];
    m_Buckets[bucket] = e;
}

template <int N>
uint32_t CSpectralConvert::LookupFixed(uint32_t key0, uint32_t key1)
{
    ++m_Stats.lookups;
    uint32_t h = 0;
    for (int i = 0; i < N; ++i)
        h = (h << 3) ^ ((i < 4 ? key0 >> (8 * i) : key1 >> (8 * (i - 4))) & 0xFF);
    uint32_t hash = FoldHash(h);
    for (SInkCacheEntry const* e = m_Buckets[hash & 0xFFFF]; e != nullptr; e = e->next) {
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

uint32_t CSpectralConvert::LookupGeneral(uint8_t const* bytes)
{
    ++m_Stats.lookups;
    int n = m_InkCount;
    uint32_t hash = HashN(bytes, n);
    for (SInkCacheEntry const* e = m_Buckets[hash & 0xFFFF]; e != nullptr; e = e->next) {
        if (e->hash == hash && (n == 0 || std::memcmp(e->keyCopy, bytes, size_t(n)) == 0))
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

} // namespace

template <int N, bool Planar>
void CSpectralConvert::KernelFixed(uint8_t const* planes, CBitMap* output)
{
    size_t const n = output->PixelCount();
    uint8_t const* plane[N];
    for (int i = 0; i < N; ++i)
        plane[i] = planes + size_t(i) * n;
    auto keyAt = [&](size_t p, uint32_t* k1) {
        uint32_t k0 = 0, hi = 0;
        for (int i = 0; i < N && i < 4; ++i)
            k0 |= uint32_t(plane[i][p]) << (8 * i);
        for (int i = 4; i < N; ++i)
            hi |= uint32_t(plane[i][p]) << (8 * (i - 4));
        *k1 = hi;
        return k0;
    };
    SResultStore<Planar> out(output);
    uint32_t key1;
    uint32_t key0 = keyAt(0, &key1);
    uint32_t color = LookupFixed<N>(key0, key1);
    out.Put(0, color);
    for (size_t p = 1; p < n; ++p) {
        uint32_t k1;
        uint32_t k0 = keyAt(p, &k1);
        if (k0 != key0 || k1 != key1) {
            key0 = k0;
            key1 = k1;
            color = LookupFixed<N>(k0, k1);
        }
        out.Put(p, color);
    }
    m_Stats.pixels += n;
}

template <bool Planar>
void CSpectralConvert::KernelGeneral(uint8_t const* planes, CBitMap* output)
{
    size_t const n = output->PixelCount();
    int const count = m_InkCount;
    uint8_t* previous = m_Coverage;
    for (int i = 0; i < count; ++i)
        previous[i] = planes[size_t(i) * n];
    SResultStore<Planar> out(output);
    uint32_t color = LookupGeneral(previous);
    out.Put(0, color);
    for (size_t p = 1; p < n; ++p) {
        bool changed = false;
        for (int i = 0; i < count; ++i) {
            uint8_t c = planes[size_t(i) * n + p];
            changed |= c != previous[i];
            previous[i] = c;
        }
        if (changed)
            color = LookupGeneral(previous);
        out.Put(p, color);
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
    case 1: KernelFixed<1, false>(planes, output); break;
    case 2: KernelFixed<2, false>(planes, output); break;
    case 3: KernelFixed<3, false>(planes, output); break;
    case 4: KernelFixed<4, false>(planes, output); break;
    case 5: KernelFixed<5, false>(planes, output); break;
    case 6: KernelFixed<6, false>(planes, output); break;
    case 7: KernelFixed<7, false>(planes, output); break;
    case 8: KernelFixed<8, false>(planes, output); break;
    case -1: KernelFixed<1, true>(planes, output); break;
    case -2: KernelFixed<2, true>(planes, output); break;
    case -3: KernelFixed<3, true>(planes, output); break;
    case -4: KernelFixed<4, true>(planes, output); break;
    case -5: KernelFixed<5, true>(planes, output); break;
    case -6: KernelFixed<6, true>(planes, output); break;
    case -7: KernelFixed<7, true>(planes, output); break;
    case -8: KernelFixed<8, true>(planes, output); break;
    default:
        if (planar)
            KernelGeneral<true>(planes, output);
        else
            KernelGeneral<false>(planes, output);
        break;
    }
    return true;
}
