// Colour on the monitor: the monitor transform of packed Lab and XYZ
// bitmaps, spectral ink mixing on gradients and on the screened planes of a
// CMYK view, and the colour step of the view, each beside two LittleCMS
// peers working on the same pixels:
//   (a) the same transforms (profile, formats, intent, no optimisation;
//       forward and reverse when the gamut is checked) over every pixel in one
//       call each; for the spectral converter (method 3) on each pixel's mixed
//       XYZ, computed outside the timing;
//   (b) LittleCMS's precalculated transform; for the spectral converter with
//       4 inks a device link whose 17-point table is filled once from the
//       converter's own mixing, run on the planes as CMYK_8_PLANAR.
// Our figures are cold: the colour cache is cleared before every pass
// (outside the timing; its cost is measured on its own). The colour step of
// the view is also given warm, the cache kept from the frame before, as the
// view runs it.
//
// The screened planes are four AM plates (2400 dpi, 150 lpi, four angles) of
// a 19,843 x 28,063 page from tests/support/RasterFixtures.h, a 1920 x 1080
// window at 1:1 from the page's middle, expanded to 0 or 255 per pixel: what
// region rendering writes into the conversion planes of such a view.
#include "database/Color.h"
#include "measure/colour/ColourEncoding.h"
#include "measure/colour/MonitorTransform.h"
#include "measure/colour/SpectralConvert.h"
#include "measure/spectral/LightSources.h"
#include "raster/BitMap.h"
#include "support/IccProfiles.h"
#include "support/RasterFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kViewW = 1920, kViewH = 1080;
constexpr int kGradSide = 2000;
constexpr char kProfileName[] = "QV Bench sRGB";

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct SFigure {
    double seconds = 0; // best pass
    double pixels = 0;
};
std::map<std::string, SFigure>& Figures()
{
    static std::map<std::string, SFigure> f;
    return f;
}
std::vector<std::string>& Notes()
{
    static std::vector<std::string> n;
    return n;
}

// Runs `prepare` (untimed) and `pass` (timed) per iteration; keeps the best.
void Measure(benchmark::State& state, std::string const& name, double pixels, std::function<void()> const& prepare,
             std::function<void()> const& pass)
{
    double best = 1e30;
    for (auto _ : state) {
        prepare();
        double t0 = Now();
        pass();
        benchmark::ClobberMemory();
        double t = Now() - t0;
        state.SetIterationTime(t);
        best = std::min(best, t);
    }
    state.counters["Mpx/s"] = pixels / best / 1e6;
    SFigure& f = Figures()[name];
    if (f.seconds == 0 || best < f.seconds)
        f = {best, pixels};
}

// --- Environment: the monitor profile in a folder of our own ------------------

struct SEnvironment {
    std::filesystem::path root;
    cmsHPROFILE xyz = nullptr;
    cmsHPROFILE monitor = nullptr;
    SEnvironment()
    {
        char tmpl[] = "/tmp/qvbench-colour-XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        root = tmpl;
        std::filesystem::create_directories(root / "icc");
        setenv("QUARRYVIEW_HOME", root.c_str(), 1);
        setenv("QUARRYVIEW_ICC_PATH", (root / "icc").c_str(), 1);
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        setenv("XDG_DATA_DIRS", root.c_str(), 1);
        setenv("HOME", root.c_str(), 1);
        if (!qvtest::SaveProfile(qvtest::MakeSRGBProfile(), kProfileName, (root / "icc" / "srgb.icc").string()))
            std::abort();
        xyz = cmsCreateXYZProfile();
        monitor = cmsOpenProfileFromFile((root / "icc" / "srgb.icc").c_str(), "r");
    }
    ~SEnvironment()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};
SEnvironment& Env()
{
    static SEnvironment env;
    return env;
}

// --- Pixels ------------------------------------------------------------------

struct SImage {
    int w = 0, h = 0;
    std::vector<uint32_t> words;
};

uint32_t Mix32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x ^ (x >> 16);
}

// 16 colours in runs of 1 to 6 pixels, like a screened page at view scale.
SImage SixteenColours(bool lab)
{
    SImage im{kViewW, kViewH, std::vector<uint32_t>(size_t(kViewW) * kViewH)};
    uint32_t palette[16];
    for (int i = 0; i < 16; ++i)
        palette[i] = lab ? uint32_t(20 + 5 * i) << 16 | uint32_t(128 + (i * 37) % 90 - 45) << 8 |
                               uint32_t(128 + (i * 53) % 110 - 55)
                         : uint32_t(20 + 10 * i) << 16 | uint32_t(15 + 11 * i) << 8 | uint32_t(190 - 9 * i);
    for (int y = 0; y < kViewH; ++y) {
        int x = 0;
        while (x < kViewW) {
            uint32_t r = Mix32(uint32_t(y) * 7919u + uint32_t(x));
            int run = 1 + int(r % 6);
            uint32_t c = palette[(r >> 8) % 16];
            for (int k = 0; k < run && x < kViewW; ++k, ++x)
                im.words[size_t(y) * kViewW + size_t(x)] = c;
        }
    }
    return im;
}

// About a million colours: two ramps across and down and a third along the
// diagonal.
SImage Gradient(bool lab)
{
    SImage im{kViewW, kViewH, std::vector<uint32_t>(size_t(kViewW) * kViewH)};
    for (int y = 0; y < kViewH; ++y)
        for (int x = 0; x < kViewW; ++x) {
            uint32_t b2, b1, b0;
            if (lab) {
                b2 = uint32_t(5 + (90 * y) / (kViewH - 1));
                b1 = uint32_t(28 + (200 * x) / (kViewW - 1));
                b0 = uint32_t(28 + ((x * 13 + y * 7) / 3) % 200);
            } else {
                b2 = uint32_t(10 + (180 * x) / (kViewW - 1));
                b1 = uint32_t(10 + (180 * y) / (kViewH - 1));
                b0 = uint32_t(10 + ((x * 13 + y * 7) / 3) % 190);
            }
            im.words[size_t(y) * kViewW + size_t(x)] = b2 << 16 | b1 << 8 | b0;
        }
    return im;
}

size_t Distinct(std::vector<uint32_t> const& w) { return std::unordered_set<uint32_t>(w.begin(), w.end()).size(); }

// The 16-bit XYZ of packed words, as the monitor transform decodes them.
std::vector<uint16_t> EncodedXYZ(SImage const& im, bool lab)
{
    std::vector<uint16_t> out(im.words.size() * 3);
    for (size_t i = 0; i < im.words.size(); ++i) {
        uint32_t k = im.words[i];
        XYZTRISTIMULUS x;
        if (lab) {
            LABTRISTIMULUS l{double((k >> 16) & 0xFF), double((k >> 8) & 0xFF) - 128.0, double(k & 0xFF) - 128.0};
            LabToXYZ(&l, &kD50White, &x);
        } else {
            x = {((k >> 16) & 0xFF) * 0.005, ((k >> 8) & 0xFF) * 0.005, (k & 0xFF) * 0.005};
        }
        out[3 * i] = EncodeXYZ16(x.X);
        out[3 * i + 1] = EncodeXYZ16(x.Y);
        out[3 * i + 2] = EncodeXYZ16(x.Z);
    }
    return out;
}

// --- The monitor transform ----------------------------------------------------

void MonitorCase(benchmark::State& state, bool lab, bool sixteen, bool gamut)
{
    Env();
    static std::map<int, SImage> images;
    int key = int(lab) * 2 + int(sixteen);
    if (images.count(key) == 0)
        images[key] = sixteen ? SixteenColours(lab) : Gradient(lab);
    SImage const& im = images[key];
    std::string tag = std::string(lab ? "Lab" : "XYZ") + (sixteen ? ", 16 colours" : ", gradient") +
                      (gamut ? ", gamut" : "");
    double px = double(im.words.size());

    auto mt = std::make_unique<CMonitorTransform>();
    if (!mt->SetColorMethod(lab ? 5 : 4, kProfileName, 0))
        std::abort();
    CBitMap bm(false);
    bm.Allocate(im.w, im.h, 4);
    CColor gamutColour;
    gamutColour.SetRGB(0.0f, 1.0f, 0.0f);
    Measure(
        state, "monitor: ours, " + tag, px,
        [&] {
            std::memcpy(bm.Words(), im.words.data(), im.words.size() * 4);
            mt->ClearCache();
        },
        [&] { mt->ConvertBitMap(&bm, gamut ? &gamutColour : nullptr, false); });
    static std::unordered_set<std::string> noted;
    if (noted.insert(tag).second) {
        char line[160];
        std::snprintf(line, sizeof line, "monitor %-30s %zu distinct words", tag.c_str(), Distinct(im.words));
        Notes().push_back(line);
    }
}

void MonitorPeer(benchmark::State& state, bool lab, bool sixteen, bool gamut, bool precalculated)
{
    SEnvironment& env = Env();
    SImage im = sixteen ? SixteenColours(lab) : Gradient(lab);
    std::vector<uint16_t> xyz = EncodedXYZ(im, lab);
    std::vector<uint16_t> rgb(xyz.size()), back(xyz.size());
    cmsUInt32Number flags = precalculated ? 0 : cmsFLAGS_NOOPTIMIZE;
    cmsHTRANSFORM to = cmsCreateTransform(env.xyz, TYPE_XYZ_16, env.monitor, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, flags);
    cmsHTRANSFORM from =
        cmsCreateTransform(env.monitor, TYPE_RGB_16, env.xyz, TYPE_XYZ_16, INTENT_RELATIVE_COLORIMETRIC, flags);
    std::string tag = std::string(lab ? "Lab" : "XYZ") + (sixteen ? ", 16 colours" : ", gradient") +
                      (gamut ? ", gamut" : "");
    size_t n = im.words.size();
    Measure(
        state, std::string("monitor: ") + (precalculated ? "(b), " : "(a), ") + tag, double(n), [] {},
        [&] {
            cmsDoTransform(to, xyz.data(), rgb.data(), cmsUInt32Number(n));
            if (gamut)
                cmsDoTransform(from, rgb.data(), back.data(), cmsUInt32Number(n));
        });
    cmsDeleteTransform(to);
    cmsDeleteTransform(from);
}

// --- Spectral mixing -----------------------------------------------------------

constexpr int kMaxInks = 10;

double InkSample(int ink, int i)
{
    double centre = 4.0 + 3.1 * ink;
    double d = (i - centre) / (3.0 + ink % 3);
    return 0.08 + 0.8 * (1.0 - std::exp(-d * d)) * (0.6 + 0.04 * ink);
}

std::string InkName(int i) { return "Ink " + std::to_string(i); }

std::unique_ptr<CSpectralConvert> MakeConverter(int method, int inks)
{
    auto conv = std::make_unique<CSpectralConvert>();
    CSpectralDataSet set, lights;
    CSpectralDataData paper, def;
    paper.SetColorName("Paper");
    paper.SetEnableColor(true);
    paper.FillSpectralValues(0.88);
    def.SetColorName("Default");
    def.SetEnableColor(true);
    def.FillSpectralValues(0.5);
    set.InsertSpectralDataData(0, &paper);
    set.InsertSpectralDataData(1, &def);
    for (int k = 0; k < kMaxInks; ++k) {
        CSpectralDataData ink;
        ink.SetColorName(InkName(k).c_str());
        ink.SetEnableColor(true);
        ink.SetTrapAdjust(k == 3 ? 0.0 : 0.9 - 0.03 * k);
        for (int i = 0; i < kSpectralSamples; ++i)
            ink.SetSpectralValue(i, InkSample(k, i));
        set.InsertSpectralDataData(2 + k, &ink);
    }
    CSpectralDataData light;
    light.SetColorName("D65");
    light.SetEnableColor(true);
    for (int i = 0; i < kSpectralSamples; ++i)
        light.SetSpectralValue(i, BuiltInLightSource(kLightSourceD65)->spectrum[i]);
    lights.InsertSpectralDataData(0, &light);
    if (!conv->SetColorMethod(method, kObserver1931, kProfileName, 0))
        std::abort();
    conv->SetSpectralDataSet(&set);
    conv->SetLightSource(&lights);
    conv->SetInkCount(inks);
    conv->SetChannelSpectrum(-1, "Paper", false);
    for (int i = 0; i < inks; ++i)
        conv->SetChannelSpectrum(i, InkName(i).c_str(), i == 3);
    return conv;
}

struct SPlanes {
    int w = 0, h = 0, inks = 0;
    std::unique_ptr<CBitMap> bm;
};

// 8-bit ramps: each plane runs across, down or along a diagonal at its own
// slope, so neighbouring pixels share most of their coverages.
SPlanes GradientPlanes(int inks)
{
    SPlanes p{kGradSide, kGradSide, inks, std::make_unique<CBitMap>(true)};
    p.bm->Allocate(p.w, p.h, inks);
    for (int i = 0; i < inks; ++i) {
        uint8_t* plane = p.bm->Plane(i);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                int v;
                switch (i % 4) {
                case 0: v = x * 255 / (p.w - 1); break;
                case 1: v = y * 255 / (p.h - 1); break;
                case 2: v = (x + y) * 255 / (p.w + p.h - 2); break;
                default: v = (x + p.h - 1 - y) * 255 / (p.w + p.h - 2); break;
                }
                plane[size_t(y) * p.w + x] = uint8_t((v + 29 * (i / 4)) % 256);
            }
    }
    return p;
}

// Four AM plates of the 2400 dpi page, a 1920 x 1080 window at 1:1.
SPlanes ScreenedPlanes()
{
    static SPlanes p;
    auto copy = [] {
        SPlanes c{p.w, p.h, p.inks, std::make_unique<CBitMap>(true)};
        *c.bm = *p.bm;
        return c;
    };
    if (p.bm)
        return copy();
    int const pageW = 19843, pageH = 28063, x0 = pageW / 2 - kViewW / 2, y0 = pageH / 2 - kViewH / 2;
    double const angles[4] = {15.0, 75.0, 0.0, 45.0};
    p = SPlanes{kViewW, kViewH, 4, std::make_unique<CBitMap>(true)};
    p.bm->Allocate(kViewW, kViewH, 4);
    size_t words = qvtest::RasterWordsPerRow(pageW);
    std::vector<uint32_t> rows(words * kViewH);
    for (int i = 0; i < 4; ++i) {
        qvtest::RasterPlan plan = qvtest::MakeRasterPlan(qvtest::RasterKind::AMHalftone, pageW, pageH, uint32_t(i + 1));
        plan.angleDegrees = angles[i] + 1.41421356;
        qvtest::GenerateRasterRows(plan, y0, kViewH, rows.data(), words);
        uint8_t* plane = p.bm->Plane(i);
        for (int y = 0; y < kViewH; ++y)
            for (int x = 0; x < kViewW; ++x) {
                int px = x0 + x;
                bool on = (rows[size_t(y) * words + size_t(px / 32)] >> (31 - px % 32)) & 1;
                plane[size_t(y) * kViewW + x] = on ? 255 : 0;
            }
    }
    return copy();
}

struct SSpectralInput {
    SPlanes planes;
    std::string tag;
};

SSpectralInput SpectralInput(bool screened, int inks)
{
    if (screened)
        return {ScreenedPlanes(), "screened view, 4 inks"};
    return {GradientPlanes(inks), "gradient, " + std::to_string(inks) + " inks"};
}

// The 16-bit XYZ of every pixel's mixture, as the converter mixes it.
std::vector<uint16_t> MixedXYZOfPixels(CSpectralConvert& conv, SPlanes const& p)
{
    size_t n = size_t(p.w) * p.h;
    std::vector<uint16_t> out(n * 3);
    std::vector<uint8_t> cov(size_t(p.inks));
    for (size_t q = 0; q < n; ++q) {
        for (int i = 0; i < p.inks; ++i)
            cov[size_t(i)] = p.bm->Plane(i)[q];
        XYZTRISTIMULUS x;
        conv.MixedXYZ(cov.data(), &x);
        out[3 * q] = EncodeXYZ16(x.X);
        out[3 * q + 1] = EncodeXYZ16(x.Y);
        out[3 * q + 2] = EncodeXYZ16(x.Z);
    }
    return out;
}

void SpectralCase(benchmark::State& state, bool screened, int inks, bool planar, int method)
{
    Env();
    SSpectralInput in = SpectralInput(screened, inks);
    auto conv = MakeConverter(method, in.planes.inks);
    CBitMap out(planar);
    out.Allocate(in.planes.w, in.planes.h, planar ? 3 : 4);
    double px = double(in.planes.w) * in.planes.h;
    std::string name = "spectral: ours m" + std::to_string(method) + (planar ? " planar, " : " packed, ") + in.tag;
    Measure(
        state, name, px, [&] { conv->ClearCache(); },
        [&] { conv->ConvertBitMap(&out, in.planes.bm.get(), false, planar); });
    conv->ClearCache();
    conv->ResetCacheStats();
    conv->ConvertBitMap(&out, in.planes.bm.get(), false, planar);
    SInkCacheStats s = conv->CacheStats();
    char line[200];
    std::snprintf(line, sizeof line, "%-52s lookups %5.2f%% of pixels, hits %6.2f%% of lookups, %llu misses",
                  name.c_str(), 100.0 * double(s.lookups) / double(s.pixels),
                  s.lookups ? 100.0 * double(s.lookups - s.misses) / double(s.lookups) : 0.0,
                  (unsigned long long)s.misses);
    Notes().push_back(line);
}

void SpectralPeerA(benchmark::State& state, bool screened, int inks)
{
    SEnvironment& env = Env();
    SSpectralInput in = SpectralInput(screened, inks);
    auto conv = MakeConverter(3, in.planes.inks);
    std::vector<uint16_t> xyz = MixedXYZOfPixels(*conv, in.planes);
    std::vector<uint16_t> rgb(xyz.size());
    cmsHTRANSFORM to = cmsCreateTransform(env.xyz, TYPE_XYZ_16, env.monitor, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                          cmsFLAGS_NOOPTIMIZE);
    size_t n = xyz.size() / 3;
    Measure(
        state, "spectral: (a), " + in.tag, double(n), [] {},
        [&] { cmsDoTransform(to, xyz.data(), rgb.data(), cmsUInt32Number(n)); });
    cmsDeleteTransform(to);
}

// A CMYK -> RGB device link whose 17-point table holds the converter's own
// colours (method 3) at the grid's coverages.
cmsHTRANSFORM DeviceLinkOf(CSpectralConvert& conv)
{
    SEnvironment& env = Env();
    cmsHTRANSFORM exact = cmsCreateTransform(env.xyz, TYPE_XYZ_16, env.monitor, TYPE_RGB_16,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 17, 4, 3, nullptr);
    struct SContext {
        CSpectralConvert* conv;
        cmsHTRANSFORM exact;
    } ctx{&conv, exact};
    cmsStageSampleCLut16bit(
        clut,
        [](cmsUInt16Number const in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            auto* c = static_cast<SContext*>(cargo);
            uint8_t cov[4];
            for (int i = 0; i < 4; ++i)
                cov[i] = uint8_t((in[i] * 255u + 32767u) / 65535u);
            XYZTRISTIMULUS x;
            c->conv->MixedXYZ(cov, &x);
            uint16_t xyz[3] = {EncodeXYZ16(x.X), EncodeXYZ16(x.Y), EncodeXYZ16(x.Z)};
            cmsDoTransform(c->exact, xyz, out, 1);
            return 1;
        },
        &ctx, 0);
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, clut);
    cmsHPROFILE link = cmsCreateProfilePlaceholder(nullptr);
    cmsSetDeviceClass(link, cmsSigLinkClass);
    cmsSetColorSpace(link, cmsSigCmykData);
    cmsSetPCS(link, cmsSigRgbData);
    cmsSetProfileVersion(link, 4.3);
    cmsWriteTag(link, cmsSigAToB0Tag, lut);
    cmsPipelineFree(lut);
    cmsHTRANSFORM t = cmsCreateTransform(link, TYPE_CMYK_8_PLANAR, nullptr, TYPE_BGRA_8, INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(link);
    cmsDeleteTransform(exact);
    if (t == nullptr)
        std::abort();
    return t;
}

void SpectralPeerB(benchmark::State& state, bool screened)
{
    Env();
    SSpectralInput in = SpectralInput(screened, 4);
    auto conv = MakeConverter(3, 4);
    cmsHTRANSFORM link = DeviceLinkOf(*conv);
    size_t n = size_t(in.planes.w) * in.planes.h;
    std::vector<uint32_t> out(n);
    Measure(
        state, "spectral: (b), " + in.tag, double(n), [] {},
        [&] { cmsDoTransform(link, in.planes.bm->Bytes(), out.data(), cmsUInt32Number(n)); });
    cmsDeleteTransform(link);
}

// Cost per miss: every pixel a new combination (131,072 of them, the cache
// cleared before each pass); and the cost of clearing a full cache.
void SpectralMisses(benchmark::State& state, int inks, int method)
{
    Env();
    int const n = CSpectralConvert::kCacheLimit;
    auto conv = MakeConverter(method, inks);
    CBitMap planes(true), out(false);
    planes.Allocate(n, 1, inks);
    out.Allocate(n, 1, 4);
    for (int q = 0; q < n; ++q)
        for (int i = 0; i < inks; ++i)
            planes.Plane(i)[q] = uint8_t(i < 3 ? q >> (8 * i) : q * (i + 1) >> 3);
    Measure(
        state, "miss: m" + std::to_string(method) + ", " + std::to_string(inks) + " inks", double(n),
        [&] { conv->ClearCache(); }, [&] { conv->ConvertBitMap(&out, &planes, false, false); });
}

void ClearFullCache(benchmark::State& state)
{
    Env();
    int const n = CSpectralConvert::kCacheLimit;
    auto conv = MakeConverter(4, 3);
    CBitMap planes(true), out(false);
    planes.Allocate(n, 1, 3);
    out.Allocate(n, 1, 4);
    for (int q = 0; q < n; ++q)
        for (int i = 0; i < 3; ++i)
            planes.Plane(i)[q] = uint8_t(q >> (8 * i));
    Measure(
        state, "ClearCache of a full cache", 1.0,
        [&] { conv->ConvertBitMap(&out, &planes, false, false); }, [&] { conv->ClearCache(); });
}

// --- The colour step of the view -------------------------------------------------

void ColourStep(benchmark::State& state, int method, bool warm)
{
    Env();
    SPlanes p = ScreenedPlanes();
    auto conv = MakeConverter(method, 4);
    auto mt = std::make_unique<CMonitorTransform>();
    if (method == 5 && !mt->SetColorMethod(5, kProfileName, 0))
        std::abort();
    CBitMap rgb(false);
    rgb.Allocate(p.w, p.h, 4);
    Measure(
        state, std::string("view step: m") + std::to_string(method) + (warm ? ", warm" : ", cold"),
        double(p.w) * p.h,
        [&] {
            if (!warm) {
                conv->ClearCache();
                mt->ClearCache();
            }
        },
        [&] {
            conv->ConvertBitMap(&rgb, p.bm.get(), false, false);
            if (method == 5)
                mt->ConvertBitMap(&rgb, nullptr, false);
        });
}

void PrintSummary()
{
    auto& f = Figures();
    auto mpx = [&](std::string const& k) { return f.count(k) ? f[k].pixels / f[k].seconds / 1e6 : 0.0; };
    auto ms = [&](std::string const& k) { return f.count(k) ? f[k].seconds * 1e3 : 0.0; };
    std::printf("\nMpx/s (best pass); ratio = peer time / our time (above 1: we are faster).\n");
    std::printf("\nMonitor transform, 1920 x 1080 (target: >= 1/1.2 of (a) on gradients, > 1 on 16 colours):\n");
    for (char const* lab : {"Lab", "XYZ"})
        for (char const* kind : {", 16 colours", ", gradient"})
            for (char const* g : {"", ", gamut"}) {
                std::string tag = std::string(lab) + kind + g;
                double ours = mpx("monitor: ours, " + tag), a = mpx("monitor: (a), " + tag),
                       b = mpx("monitor: (b), " + tag);
                std::printf("  %-28s ours %8.1f   (a) %7.1f  ratio %6.2f   (b) %7.1f  ratio %6.2f\n", tag.c_str(),
                            ours, a, ours / a, b, ours / b);
            }
    std::printf("\nSpectral mixing, method 3 (target: >= 1/1.2 of (a) on gradients, > 1 vs (a) and (b) on the view):\n");
    for (auto& [name, fig] : f) {
        if (name.rfind("spectral: ours", 0) != 0)
            continue;
        std::string tag = name.substr(name.find(", ") + 2);
        double ours = mpx(name), a = mpx("spectral: (a), " + tag), b = mpx("spectral: (b), " + tag);
        std::printf("  %-46s %8.1f Mpx/s %7.1f ms", name.substr(10).c_str(), ours, fig.seconds * 1e3);
        if (a > 0 && name.find(" m3 ") != std::string::npos)
            std::printf("   (a) %7.1f ratio %6.2f", a, ours / a);
        if (b > 0 && name.find(" m3 ") != std::string::npos)
            std::printf("   (b) %7.1f ratio %6.2f", b, ours / b);
        std::printf("\n");
    }
    std::printf("\nCost per miss (lookup, mixing, result, insertion) and of ClearCache:\n");
    for (auto& [name, fig] : f)
        if (name.rfind("miss: ", 0) == 0)
            std::printf("  %-30s %7.0f ns per miss\n", name.c_str(), fig.seconds / fig.pixels * 1e9);
    std::printf("  %-30s %7.1f us\n", "ClearCache, full cache", ms("ClearCache of a full cache") * 1e3);
    std::printf("\nColour step of the view, screened 4-ink CMYK, 1920 x 1080 at 1:1:\n");
    double b = ms("spectral: (b), screened view, 4 inks");
    for (char const* m : {"m3", "m5"})
        for (char const* w : {"cold", "warm"}) {
            std::string k = std::string("view step: ") + m + ", " + w;
            std::printf("  %-22s %7.2f ms per frame   (b) %7.2f ms   ratio %6.2f\n", k.c_str(), ms(k), b, b / ms(k));
        }
    std::printf("\nCache figures:\n");
    for (auto const& n : Notes())
        std::printf("  %s\n", n.c_str());
}

void Register()
{
    auto reg = [](std::string const& name, int iterations, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations);
    };
    for (bool lab : {true, false})
        for (bool sixteen : {true, false})
            for (bool gamut : {false, true}) {
                std::string tag = std::string(lab ? "Lab" : "XYZ") + (sixteen ? "/16" : "/gradient") + (gamut ? "/gamut" : "");
                reg("monitor/ours/" + tag, 5, [=](benchmark::State& s) { MonitorCase(s, lab, sixteen, gamut); });
                reg("monitor/a/" + tag, 3, [=](benchmark::State& s) { MonitorPeer(s, lab, sixteen, gamut, false); });
                reg("monitor/b/" + tag, 5, [=](benchmark::State& s) { MonitorPeer(s, lab, sixteen, gamut, true); });
            }
    for (int inks : {4, 8, 10}) {
        for (bool planar : {false, true})
            for (int method : {3, 5})
                reg("spectral/ours/gradient/" + std::to_string(inks) + (planar ? "/planar" : "/packed") + "/m" +
                        std::to_string(method),
                    3, [=](benchmark::State& s) { SpectralCase(s, false, inks, planar, method); });
        reg("spectral/a/gradient/" + std::to_string(inks), 3,
            [=](benchmark::State& s) { SpectralPeerA(s, false, inks); });
    }
    reg("spectral/b/gradient/4", 5, [](benchmark::State& s) { SpectralPeerB(s, false); });
    for (bool planar : {false, true})
        for (int method : {3, 5})
            reg(std::string("spectral/ours/view") + (planar ? "/planar" : "/packed") + "/m" + std::to_string(method), 5,
                [=](benchmark::State& s) { SpectralCase(s, true, 4, planar, method); });
    reg("spectral/a/view", 3, [](benchmark::State& s) { SpectralPeerA(s, true, 4); });
    reg("spectral/b/view", 5, [](benchmark::State& s) { SpectralPeerB(s, true); });
    for (int inks : {4, 8, 10})
        for (int method : {3, 5})
            reg("miss/" + std::to_string(inks) + "/m" + std::to_string(method), 5,
                [=](benchmark::State& s) { SpectralMisses(s, inks, method); });
    reg("clear", 20, [](benchmark::State& s) { ClearFullCache(s); });
    for (int method : {3, 5})
        for (bool warm : {false, true})
            reg("view-step/m" + std::to_string(method) + (warm ? "/warm" : "/cold"), 8,
                [=](benchmark::State& s) { ColourStep(s, method, warm); });
}

} // namespace

int main(int argc, char** argv)
{
    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
