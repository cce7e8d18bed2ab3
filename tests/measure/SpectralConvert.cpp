// Spectral ink mixing: the mixing model against the formulas written out
// here, the result words of each colour method, the cache and its keys, the
// kernels per ink count, and conversions that must be refused.
#include "foundation/Memory.h"
#include "measure/colour/ColourEncoding.h"
#include "measure/colour/SpectralConvert.h"
#include "measure/spectral/LightSources.h"
#include "raster/BitMap.h"
#include "support/FilesTestSupport.h"
#include "support/IccProfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace qvtest;

namespace {

// Ten goes past the eight inks beyond which the cache needs separate key copies, so tests that run
// up to this count cover both ways of holding a key.
constexpr int kMaxTestInks = 10;

std::string InkName(int i) { return "Ink " + std::to_string(i); }

// Smooth reflectance curves, a different one per ink: a band of low
// reflectance whose centre and depth depend on the ink.
double InkSample(int ink, int i)
{
    // The centre moves 3.1 samples per ink, from 4.0 for ink 0 to 31.9 for ink 9, and the width
    // cycles through 3, 4 and 5. Reflectance is 0.08 at the centre and rises towards 0.56 for ink
    // 0 and 0.848 for ink 9, so each ink stays darker than the paper, which starts at 0.86.
    double centre = 4.0 + 3.1 * ink;
    double d = (i - centre) / (3.0 + ink % 3);
    return 0.08 + 0.8 * (1.0 - std::exp(-d * d)) * (0.6 + 0.04 * ink);
}

// The sampler is a plain function pointer taking (arg, sample index). A lambda can be passed as
// well, but only one without captures.
CSpectralDataData MakeColour(char const* name, double (*sample)(int, int), int arg, double trap)
{
    CSpectralDataData c;
    c.SetColorName(name);
    c.SetEnableColor(true);
    c.SetTrapAdjust(trap);
    for (int i = 0; i < kSpectralSamples; ++i)
        c.SetSpectralValue(i, sample(arg, i));
    return c;
}

double PaperSample(int, int i) { return 0.86 + 0.003 * i; }
double DefaultSample(int, int) { return 0.5; }

// "Paper", "Default" and kMaxTestInks inks "Ink 0".. with trap adjusts
// 0.9, 0.85, ... (ink 3 has none).
CSpectralDataSet MakeInkSet()
{
    // The order matters: paper is colour 0, the fallback colour 1, and ink k sits at index 2 + k.
    // Configure and several tests address the colours by these numbers, so a colour inserted
    // earlier would shift them all.
    CSpectralDataSet set;
    int at = 0;
    CSpectralDataData paper = MakeColour("Paper", PaperSample, 0, 0.0);
    CSpectralDataData def = MakeColour("Default", DefaultSample, 0, 0.0);
    set.InsertSpectralDataData(at++, &paper);
    set.InsertSpectralDataData(at++, &def);
    for (int k = 0; k < kMaxTestInks; ++k) {
        // Ink k gets 0.9 - 0.05 * k, down to 0.45 for ink 9. The zero of ink 3 means no trap
        // adjust, and it switches the factor off for the pairs on both sides of it.
        CSpectralDataData ink = MakeColour(InkName(k).c_str(), InkSample, k, k == 3 ? 0.0 : 0.9 - 0.05 * k);
        set.InsertSpectralDataData(at++, &ink);
    }
    return set;
}

// Gives a set whose only colour, at index 0, is the built-in light source. The index must name an
// existing source, because the result is dereferenced directly.
CSpectralDataSet MakeLightSet(int builtIn)
{
    CSpectralDataSet set;
    CSpectralDataData light;
    light.SetColorName("Light");
    light.SetEnableColor(true);
    light.SetEmissive(true);
    for (int i = 0; i < kSpectralSamples; ++i)
        light.SetSpectralValue(i, BuiltInLightSource(builtIn)->spectrum[i]);
    set.InsertSpectralDataData(0, &light);
    return set;
}

// The mixing model written out, from the XYZ of the paper and the inks.
struct SReference {
    XYZTRISTIMULUS paper;
    std::vector<XYZTRISTIMULUS> ink;
    std::vector<double> trap;
    std::vector<bool> opaque;

    // Lays the inks down in channel order, starting from the paper. An opaque ink blends towards
    // its own colour; a transparent one multiplies what lies below by its ratio to the paper. It
    // divides by the paper, so X, Y and Z of the paper must not be zero.
    XYZTRISTIMULUS Mix(uint8_t const* cov) const
    {
        double v[3] = {paper.X, paper.Y, paper.Z};
        double const p[3] = {paper.X, paper.Y, paper.Z};
        double previousTrap = 0;
        int printed = 0;
        for (size_t i = 0; i < ink.size(); ++i) {
            // An ink without coverage is skipped entirely, so it changes neither the printed total
            // nor the previous trap. The next printed ink is therefore paired with the last one
            // that really printed, even if unused channels lie between them.
            int h = cov[i];
            if (h == 0)
                continue;
            double t = h / 255.0, r = (255 - h) / 255.0;
            double const in[3] = {ink[i].X, ink[i].Y, ink[i].Z};
            double m = 1.0;
            // The factor fades in with the coverage already printed. With 128 printed and traps
            // 0.9 and 0.85 it is (127 + 128 * 0.765) / 255, about 0.882; with 255 printed it is
            // the full 0.765. The first ink sees a previous trap of 0 and keeps 1.0.
            if (trap[i] != 0 && previousTrap != 0)
                m = ((255 - printed) + printed * trap[i] * previousTrap) / 255.0;
            for (int c = 0; c < 3; ++c)
                v[c] = opaque[i] ? r * v[c] + t * in[c] : r * v[c] + t * v[c] * m * in[c] / p[c];
            // The total is capped at 255, because beyond that 255 - printed would go negative and
            // push the factor below the product of the traps. Opaque inks count towards the total
            // and set the previous trap too.
            printed = std::min(printed + h, 255);
            previousTrap = trap[i];
        }
        return {v[0], v[1], v[2]};
    }
};

// Cuts the fraction off rather than rounding, and limits to 0..255 before the conversion, since
// converting a negative or too large double to an unsigned integer is undefined. A NaN fails both
// comparisons and gives 0.
uint32_t TruncByte(double v) { return v >= 255.0 ? 255u : v >= 1.0 ? uint32_t(v) : 0u; }

uint32_t XYZWord(XYZTRISTIMULUS const& x)
{
    // A value of 1.0 becomes 200, which leaves headroom up to 1.275 before the byte saturates. X
    // is in the high byte, Z in the low one: Y = 0.5 puts 100 in the middle byte.
    return TruncByte(x.X * 200) << 16 | TruncByte(x.Y * 200) << 8 | TruncByte(x.Z * 200);
}

// CIE L*a*b* against D50 with the classic constants, then the packed word
// with each byte clamped.
uint32_t LabWordOf(XYZTRISTIMULUS const& x)
{
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    double fx = f(x.X / 0.9642), fy = f(x.Y), fz = f(x.Z / 0.8249);
    // L is kept from going below zero. In the word it is stored unscaled, 0..100, while a and b
    // are shifted by 128; the extra 0.5 turns the truncation into rounding, so a neutral colour
    // has 128 in both lower bytes.
    double L = std::max(116.0 * fy - 16.0, 0.0), a = 500.0 * (fx - fy), b = 200.0 * (fy - fz);
    return TruncByte(L + 0.5) << 16 | TruncByte(a + 128.5) << 8 | TruncByte(b + 128.5);
}

void ExpectNear(XYZTRISTIMULUS const& got, XYZTRISTIMULUS const& want, char const* what)
{
    // The tolerance is 1e-12 absolute for values up to 1 and relative above that, which leaves
    // room only for a different order of floating-point operations.
    EXPECT_NEAR(got.X, want.X, 1e-12 * std::max(1.0, std::fabs(want.X))) << what;
    EXPECT_NEAR(got.Y, want.Y, 1e-12 * std::max(1.0, std::fabs(want.Y))) << what;
    EXPECT_NEAR(got.Z, want.Z, 1e-12 * std::max(1.0, std::fabs(want.Z))) << what;
}

void ExpectWordNear(uint32_t got, uint32_t want, char const* what)
{
    // Compares byte by byte with one step allowed, because a tiny difference in the cube roots can
    // move a value across a rounding limit. Comparing whole words would not do: one step in the
    // top byte is a difference of 65536.
    for (int s : {16, 8, 0})
        EXPECT_LE(std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF)), 1) << what << std::hex << " " << got
                                                                                   << " " << want;
}

// Planes for pixels given as coverage rows (one vector per pixel).
std::unique_ptr<CBitMap> Planes(std::vector<std::vector<uint8_t>> const& pixels, int inks, int width = 0)
{
    // Without a width the pixels form a single row. With one, the pixel count must be a multiple
    // of it, since the height is n / w. Pixels are written by their running index, row after row.
    int n = int(pixels.size());
    int w = width > 0 ? width : n;
    auto bm = std::make_unique<CBitMap>(true);
    EXPECT_TRUE(bm->Allocate(w, n / w, inks));
    for (int p = 0; p < n; ++p)
        for (int i = 0; i < inks; ++i)
            bm->Plane(i)[p] = pixels[p][i];
    return bm;
}

std::unique_ptr<CBitMap> Output(int w, int h, bool planar)
{
    // Packed output has four bytes per pixel, planar output three planes. The 0xEE fill lets a
    // test see that a refused conversion wrote nothing: an untouched word reads 0xEEEEEEEE.
    auto bm = std::make_unique<CBitMap>(planar);
    EXPECT_TRUE(bm->Allocate(w, h, planar ? 3 : 4));
    std::memset(bm->Pixels(), 0xEE, bm->ByteCount());
    return bm;
}

uint32_t PlanarWord(CBitMap const& out, size_t p)
{
    // Puts planes 0, 1 and 2 in the order of the packed word, high to low with a zero top byte, so
    // both output forms can be compared with the same expected value.
    return uint32_t(out.Plane(0)[p]) << 16 | uint32_t(out.Plane(1)[p]) << 8 | out.Plane(2)[p];
}

class SpectralConvertTest : public testing::Test {
protected:
    // A converter of the method with inks 0..n-1 (opaque where asked) under
    // D65, with the 1931 observer, and the reference built from the same
    // spectra.
    void Configure(int method, int inks, std::vector<bool> opaque = {}, int light = kLightSourceD65)
    {
        // A shorter list is filled up with transparent inks, so an empty one means that no ink is
        // opaque.
        opaque.resize(size_t(inks), false);
        CSpectralDataSet set = MakeInkSet(), lights = MakeLightSet(light);
        fConv->SetColorMethod(method, kObserver1931, kTestSRGBName, 0);
        fConv->SetSpectralDataSet(&set);
        fConv->SetLightSource(&lights);
        // The count has to come before the spectra, because setting it drops the paper and the
        // channel spectra even when the number stays the same. The ASSERT macros here only leave
        // Configure, not the test that called it.
        ASSERT_TRUE(fConv->SetInkCount(inks));
        ASSERT_TRUE(fConv->SetChannelSpectrum(-1, "paper", false)); // case ignored
        for (int i = 0; i < inks; ++i)
            ASSERT_TRUE(fConv->SetChannelSpectrum(i, InkName(i).c_str(), opaque[i]));

        double const* spectrum = lights.GetSpectralDataData(0)->SpectralValues();
        fRef = SReference();
        // The reference takes its XYZ from the same SpectrumToXYZ function and the same spectra,
        // so these tests check mixing, packing and caching, not the integration over the spectrum.
        SpectrumToXYZ(&fRef.paper, set.GetSpectralDataData(0)->SpectralValues(), false, spectrum, kObserver1931);
        for (int i = 0; i < inks; ++i) {
            XYZTRISTIMULUS x;
            CSpectralDataData const* c = set.GetSpectralDataData(2 + i);
            SpectrumToXYZ(&x, c->SpectralValues(), false, spectrum, kObserver1931);
            fRef.ink.push_back(x);
            fRef.trap.push_back(c->TrapAdjust());
            fRef.opaque.push_back(opaque[i]);
        }
    }

    // Mixes one combination without going through a bitmap. The vector needs one coverage per ink,
    // in channel order.
    XYZTRISTIMULUS Mixed(std::vector<uint8_t> cov)
    {
        XYZTRISTIMULUS x;
        EXPECT_TRUE(fConv->MixedXYZ(cov.data(), &x));
        return x;
    }

    // The order of these members matters: fFolders is initialised from fRoot, and members are
    // built in the order of declaration and destroyed in reverse.
    CScratchFolder fRoot;
    CProfileFolders fFolders{fRoot.Posix(), {"p"}};
    std::unique_ptr<CSpectralConvert> fConv = std::make_unique<CSpectralConvert>();
    SReference fRef;

    // The profile must be installed before Configure names it in SetColorMethod. If this fails,
    // the test framework does not run the test body.
    void SetUp() override { ASSERT_TRUE(fFolders.Install(MakeSRGBProfile(), kTestSRGBName, "p/srgb.icc")); }
};

} // namespace

// --- The mixing model --------------------------------------------------------

TEST_F(SpectralConvertTest, NoCoverageGivesThePaper)
{
    for (int method : {4, 5}) {
        Configure(method, 3);
        auto planes = Planes({{0, 0, 0}, {0, 0, 0}}, 3);
        auto out = Output(2, 1, false);
        ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
        uint32_t want = method == 4 ? XYZWord(fRef.paper) : LabWordOf(fRef.paper);
        if (method == 4) {
            // Method 4 must match exactly. Method 5 goes through the Lab formulas, where one step
            // per byte is allowed.
            EXPECT_EQ(out->Words()[0], want);
        } else {
            ExpectWordNear(out->Words()[0], want, "Lab");
        }
        EXPECT_EQ(out->Words()[1], out->Words()[0]);
    }
    // Guards against a reference that is itself zero, with which the comparisons above would pass
    // without meaning anything.
    EXPECT_GT(fRef.paper.Y, 0.85);
}

TEST_F(SpectralConvertTest, OpaqueInkAtFullCoverageIsExactlyItsColour)
{
    Configure(4, 3, {false, true, false});
    // Coverage under the opaque ink must leave no trace: at 255 the share of what lies below is 0
    // and the ink's own share is 1. That holds without rounding, hence the exact comparisons. The
    // last channel stays 0 because an ink printed later would change the result.
    for (auto cov : {std::vector<uint8_t>{0, 255, 0}, {255, 255, 0}, {200, 255, 0}}) {
        XYZTRISTIMULUS x = Mixed(cov);
        EXPECT_EQ(x.X, fRef.ink[1].X);
        EXPECT_EQ(x.Y, fRef.ink[1].Y);
        EXPECT_EQ(x.Z, fRef.ink[1].Z);
    }
    // A transparent ink alone at 255 gives its own colour, to rounding.
    ExpectNear(Mixed({255, 0, 0}), fRef.ink[0], "transparent alone");
}

TEST_F(SpectralConvertTest, TrapFactorOfTwoTransparentInks)
{
    Configure(4, 4);
    // Inks 0 and 1 have traps 0.9 and 0.85; ink 3 has none.
    struct {
        int first, second;
        double factor;
    } const cases[] = {{0, 1, 0.9 * 0.85}, {1, 2, 0.85 * 0.8}, {0, 3, 1.0}, {3, 2, 1.0}};
    for (auto const& c : cases) {
        std::vector<uint8_t> cov(4, 0);
        // With both inks at 255 the second one sees a full printed total, so its factor is exactly
        // the product of the two traps, 0.765 for inks 0 and 1. The order in a case does not
        // matter: channels are always laid down by index, so in {3, 2} ink 2 prints first.
        cov[size_t(c.first)] = cov[size_t(c.second)] = 255;
        XYZTRISTIMULUS got = Mixed(cov);
        XYZTRISTIMULUS const& a = fRef.ink[size_t(c.first)];
        XYZTRISTIMULUS const& b = fRef.ink[size_t(c.second)];
        XYZTRISTIMULUS want{a.X * b.X * c.factor / fRef.paper.X, a.Y * b.Y * c.factor / fRef.paper.Y,
                            a.Z * b.Z * c.factor / fRef.paper.Z};
        ExpectNear(got, want, (std::to_string(c.first) + "+" + std::to_string(c.second)).c_str());
    }
}

TEST_F(SpectralConvertTest, CoverageTotalSaturates)
{
    Configure(4, 3);
    // A third ink over two full inks sees g = 255: m = l2 x l3 exactly.
    XYZTRISTIMULUS got = Mixed({255, 255, 255});
    // Each ink pairs only with the one before it, so the third has 0.85 * 0.8 = 0.68. With an
    // uncapped total of 510 the factor would be (-255 + 510 * 0.68) / 255 = 0.36 instead.
    double m12 = 0.9 * 0.85, m23 = 0.85 * 0.8;
    XYZTRISTIMULUS const &a = fRef.ink[0], &b = fRef.ink[1], &c = fRef.ink[2];
    XYZTRISTIMULUS want{a.X * b.X * m12 / fRef.paper.X * c.X * m23 / fRef.paper.X,
                        a.Y * b.Y * m12 / fRef.paper.Y * c.Y * m23 / fRef.paper.Y,
                        a.Z * b.Z * m12 / fRef.paper.Z * c.Z * m23 / fRef.paper.Z};
    ExpectNear(got, want, "three full inks");
}

TEST_F(SpectralConvertTest, PartialCoveragesOpaqueAndTransparentAgainstTheFormulas)
{
    Configure(4, 5, {false, true, false, false, true});
    // The fixed seed makes a failure repeatable. About a third of the coverages are 0, so skipped
    // inks turn up before, between and after printed ones, next to the opaque inks 1 and 4.
    std::mt19937 rng(7);
    for (int k = 0; k < 200; ++k) {
        std::vector<uint8_t> cov(5);
        for (auto& c : cov)
            c = uint8_t(rng() % 3 == 0 ? 0 : rng() % 256);
        ExpectNear(Mixed(cov), fRef.Mix(cov.data()), "random coverages");
    }
}

// --- Result words by method --------------------------------------------------

TEST_F(SpectralConvertTest, MethodWords)
{
    // Covers bare paper, one ink alone, partial mixes, the opaque ink over a full one, and
    // coverages so small that the result hardly leaves the paper.
    std::vector<std::vector<uint8_t>> pixels = {{0, 0}, {255, 0}, {128, 64}, {30, 250}, {255, 255}, {1, 2}};
    for (int method : {3, 4, 5}) {
        Configure(method, 2, {false, true});
        auto planes = Planes(pixels, 2);
        auto out = Output(int(pixels.size()), 1, false);
        ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
        for (size_t p = 0; p < pixels.size(); ++p) {
            XYZTRISTIMULUS x = fRef.Mix(pixels[p].data());
            uint32_t want;
            if (method == 3) {
                CColorTransform ct;
                // The expected word is built directly with Little CMS from the reference XYZ,
                // using the monitor profile that ct holds. That profile stays with ct, so only the
                // transform and the XYZ profile made here are released.
                ASSERT_TRUE(ct.SetMonitorProfile(kTestSRGBName, 0, false));
                cmsHPROFILE xyz = cmsCreateXYZProfile();
                cmsHTRANSFORM t = cmsCreateTransform(xyz, TYPE_XYZ_16, ct.MonitorProfile(), TYPE_RGB_16,
                                                     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
                // The 16-bit XYZ encoding has 1.0 at 32768, so 0.5 becomes 16384. Values are
                // rounded, then limited to the 16-bit range.
                auto enc = [](double v) { return uint16_t(std::clamp(std::floor(v * 32768 + 0.5), 0.0, 65535.0)); };
                uint16_t in[3] = {enc(x.X), enc(x.Y), enc(x.Z)}, rgb[3];
                cmsDoTransform(t, in, rgb, 1);
                cmsDeleteTransform(t);
                cmsCloseProfile(xyz);
                // Only the high byte of each 16-bit result is kept, without rounding: 0x80FF gives
                // 0x80.
                want = uint32_t(rgb[0] >> 8) << 16 | uint32_t(rgb[1] >> 8) << 8 | uint32_t(rgb[2] >> 8);
                EXPECT_EQ(out->Words()[p], want) << "method 3 pixel " << p;
            } else if (method == 4) {
                EXPECT_EQ(out->Words()[p], XYZWord(x)) << "method 4 pixel " << p;
            } else {
                ExpectWordNear(out->Words()[p], LabWordOf(x), "method 5");
            }
        }
    }
}

TEST_F(SpectralConvertTest, PackedLabClampsInsteadOfWrapping)
{
    // An ink that keeps only the short wavelengths, under D75: against the
    // D50 white its b* lies below -128.5, which must give 0, not the low
    // bits of a negative number.
    Configure(5, 1, {true}, 6);
    CSpectralDataSet set = MakeInkSet();
    CSpectralDataData blue = MakeColour("Ink 0", [](int, int i) { return i <= 9 ? 1.0 : 0.0; }, 0, 0.0);
    // Index 2 is ink 0 in the set. From here on fRef still describes the old ink, so the expected
    // value comes from MixedXYZ instead.
    set.SetSpectralDataData(2, &blue);
    fConv->SetSpectralDataSet(&set);
    ASSERT_TRUE(fConv->SetInkCount(1));
    ASSERT_TRUE(fConv->SetChannelSpectrum(-1, "Paper", false));
    ASSERT_TRUE(fConv->SetChannelSpectrum(0, "Ink 0", true));
    auto planes = Planes({{255}}, 1);
    auto out = Output(1, 1, false);
    ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    XYZTRISTIMULUS x;
    ASSERT_TRUE(fConv->MixedXYZ(std::vector<uint8_t>{255}.data(), &x));
    double b = 200.0 * (std::cbrt(x.Y) - std::cbrt(x.Z / 0.8249));
    // Makes sure that the case really reaches below the range. At b = -130 the shifted value is
    // -1.5; cut to an integer and masked to a byte that would be 0xFF, the opposite end of the
    // scale from the expected 0.
    ASSERT_LT(b, -129.5) << "the ink is not blue enough for the test";
    EXPECT_EQ(out->Words()[0] & 0xFF, 0u);
    EXPECT_EQ(out->Words()[0], LabWordOf(x));
}

TEST_F(SpectralConvertTest, ViewBlackGreysMethod3Only)
{
    std::vector<std::vector<uint8_t>> pixels = {{0, 0, 0}, {255, 0, 40}, {10, 200, 0}, {255, 0, 40}};
    for (int method : {3, 4, 5}) {
        Configure(method, 3);
        auto planes = Planes(pixels, 3);
        auto colour = Output(4, 1, false), grey = Output(4, 1, false);
        ASSERT_TRUE(fConv->ConvertBitMap(colour.get(), planes.get(), false, false));
        // The first conversion has already filled the cache, so the counters are reset to show
        // only what the second one, with the black view on, has to mix again.
        fConv->ResetCacheStats();
        ASSERT_TRUE(fConv->ConvertBitMap(grey.get(), planes.get(), true, false));
        // Method 3 starts a new cache; the words of 4 and 5 stay valid.
        EXPECT_EQ(fConv->CacheCount(), 3);
        EXPECT_EQ(fConv->CacheStats().misses, method == 3 ? 3u : 0u) << "method " << method;
        for (int p = 0; p < 4; ++p) {
            uint32_t c = colour->Words()[p];
            uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            // Integer weights of 30, 59 and 11 percent, cut off rather than rounded, then copied
            // into all three bytes. For (200, 100, 50) that is 12450 / 100 = 124, or 0x7C7C7C.
            uint32_t want = method == 3 ? ((r * 30 + g * 59 + b * 11) / 100) * 0x010101u : c;
            EXPECT_EQ(grey->Words()[p], want) << "method " << method << " pixel " << p;
        }
        if (method == 3) {
            EXPECT_NE(colour->Words()[1], grey->Words()[1]);
        }
    }
}

// --- Cache -------------------------------------------------------------------

TEST_F(SpectralConvertTest, SameBucketToldApartByTheKey)
{
    Configure(4, 2);
    // Both hash to 8: {1, 0} gives 1, then 1 << 3 = 8, while {0, 8} stays 0 until the final byte
    // brings in the 8.
    uint8_t const a[2] = {1, 0}, b[2] = {0, 8};
    ASSERT_EQ(CSpectralConvert::HashN(a, 2), CSpectralConvert::HashN(b, 2));
    // The two combinations alternate, so an entry that pushed the other out of the shared bucket
    // would give four misses instead of two.
    auto planes = Planes({{1, 0}, {0, 8}, {1, 0}, {0, 8}}, 2);
    auto out = Output(4, 1, false);
    ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    EXPECT_EQ(out->Words()[0], XYZWord(fRef.Mix(a)));
    EXPECT_EQ(out->Words()[1], XYZWord(fRef.Mix(b)));
    EXPECT_NE(out->Words()[0], out->Words()[1]);
    EXPECT_EQ(out->Words()[2], out->Words()[0]);
    EXPECT_EQ(out->Words()[3], out->Words()[1]);
    EXPECT_EQ(fConv->CacheCount(), 2);
    EXPECT_EQ(fConv->CacheStats().misses, 2u);
}

TEST(SpectralHash, ShiftXorAndSignedFold)
{
    // h = (h << 3) ^ byte in 32 bits, then h ^ (h >> 16) with the sign
    // shifted in: a logical shift would give 0x80008000 for the last case.
    struct {
        std::vector<uint8_t> bytes;
        uint32_t hash;
    } const cases[] = {
        {{}, 0x0},
        {{1, 0}, 0x8},
        {{0, 8}, 0x8},
        {{255, 255, 255, 255}, 0x1C6C6u},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 0x29CB99u},
        {{255, 255, 255, 255, 255, 255, 255, 255}, 0x1C6DAAAAu},
        {{0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0x7FFF8000u},
    };
    for (auto const& c : cases)
        EXPECT_EQ(CSpectralConvert::HashN(c.bytes.data(), int(c.bytes.size())), c.hash) << c.bytes.size();
}

TEST_F(SpectralConvertTest, TenInksDifferingInTheLastChannelOnly)
{
    Configure(4, 10);
    std::vector<uint8_t> a = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, b = a;
    // Only the tenth byte differs, so a key comparison that stopped after eight bytes would take b
    // for a and report a single miss.
    b[9] = 101;
    auto planes = Planes({a, b, a, b, a}, 10);
    auto out = Output(5, 1, false);
    ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    EXPECT_EQ(out->Words()[0], XYZWord(fRef.Mix(a.data())));
    EXPECT_EQ(out->Words()[1], XYZWord(fRef.Mix(b.data())));
    EXPECT_EQ(out->Words()[4], out->Words()[0]);
    EXPECT_EQ(fConv->CacheCount(), 2);
    EXPECT_EQ(fConv->CacheStats().lookups, 5u);
    EXPECT_EQ(fConv->CacheStats().misses, 2u);
}

TEST_F(SpectralConvertTest, CacheHoldsExactly131072Combinations)
{
    Configure(4, 3);
    int const n = CSpectralConvert::kCacheLimit;
    auto planes = std::make_unique<CBitMap>(true);
    ASSERT_TRUE(planes->Allocate(n, 1, 3));
    // Spreads the pixel number over three coverages, low byte first, so every pixel is a different
    // combination. The limit is 2 to the power of 17, so the last number, 0x1FFFF, gives {0xFF,
    // 0xFF, 0x01}, and the first beyond the limit would be {0, 0, 2}.
    for (int p = 0; p < n; ++p) {
        planes->Plane(0)[p] = uint8_t(p);
        planes->Plane(1)[p] = uint8_t(p >> 8);
        planes->Plane(2)[p] = uint8_t(p >> 16);
    }
    auto out = Output(n, 1, false);
    ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    // Reaching the limit must not clear anything yet; only a further combination may do that.
    EXPECT_EQ(fConv->CacheCount(), n);
    // The last of them is still cached: converting it again adds nothing.
    auto last = Planes({{0xFF, 0xFF, 0x01}}, 3);
    auto one = Output(1, 1, false);
    fConv->ResetCacheStats();
    ASSERT_TRUE(fConv->ConvertBitMap(one.get(), last.get(), false, false));
    EXPECT_EQ(fConv->CacheStats().misses, 0u);
    EXPECT_EQ(one->Words()[0], out->Words()[n - 1]);
    // The next distinct combination clears the cache and is its only entry.
    auto next = Planes({{0, 0, 2}}, 3);
    ASSERT_TRUE(fConv->ConvertBitMap(one.get(), next.get(), false, false));
    EXPECT_EQ(fConv->CacheCount(), 1);
    uint8_t const cov[3] = {0, 0, 2};
    EXPECT_EQ(one->Words()[0], XYZWord(fRef.Mix(cov)));
}

TEST_F(SpectralConvertTest, SettingsClearTheCache)
{
    Configure(4, 2);
    auto planes = Planes({{10, 20}, {30, 40}}, 2);
    auto out = Output(2, 1, false);
    ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    ASSERT_EQ(fConv->CacheCount(), 2);
    CSpectralDataSet set = MakeInkSet();
    fConv->SetSpectralDataSet(&set);
    EXPECT_EQ(fConv->CacheCount(), 0);
    // Fills the cache again so that the next setting has something to clear. It also shows that
    // the channels keep their colours by name across a new set: no SetChannelSpectrum is needed in
    // between.
    ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    CSpectralDataSet lights = MakeLightSet(3);
    fConv->SetLightSource(&lights);
    EXPECT_EQ(fConv->CacheCount(), 0);
    // The new light is taken: the paper under D50 differs from under D65.
    uint32_t before = out->Words()[0];
    ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    EXPECT_NE(out->Words()[0], before);
    EXPECT_TRUE(fConv->SetColorMethod(4, kObserver1964, kTestSRGBName, 0));
    EXPECT_EQ(fConv->CacheCount(), 0);
}

// --- Kernels -----------------------------------------------------------------

TEST_F(SpectralConvertTest, PackedAndPlanarKernelsForEveryInkCount)
{
    std::mt19937 rng(11);
    int const w = 53, h = 29, n = w * h;
    for (int inks = 0; inks <= kMaxTestInks; ++inks) {
        // All inks are transparent here, so the result depends on every channel and on the order
        // in which the kernel reads them.
        Configure(4, inks, std::vector<bool>(size_t(inks), false));
        // Runs of repeated pixels, few distinct values, and a change in
        // every channel now and then.
        std::vector<std::vector<uint8_t>> pixels(size_t(n), std::vector<uint8_t>(size_t(inks), 0));
        for (int p = 1; p < n; ++p) {
            pixels[size_t(p)] = pixels[size_t(p - 1)];
            if (rng() % 4 == 0)
                for (auto& c : pixels[size_t(p)])
                    if (rng() % 2)
                        c = uint8_t((rng() % 5) * 63);
        }
        auto planes = Planes(pixels, inks, w);
        auto packed = Output(w, h, false), planar = Output(w, h, true);
        // Without inks there are no separations to pass, and the converter must accept a null
        // source. The reference then returns the paper without touching the empty coverage rows.
        CBitMap const* source = inks == 0 ? nullptr : planes.get();
        ASSERT_TRUE(fConv->ConvertBitMap(packed.get(), source, false, false)) << inks;
        // Without this the planar run would find the words of the packed run in the cache and its
        // own mixing would go untested.
        fConv->ClearCache();
        ASSERT_TRUE(fConv->ConvertBitMap(planar.get(), source, false, true)) << inks;
        for (int p = 0; p < n; ++p) {
            uint32_t want = XYZWord(fRef.Mix(pixels[size_t(p)].data()));
            ASSERT_EQ(packed->Words()[p], want) << inks << " inks, pixel " << p;
            ASSERT_EQ(PlanarWord(*planar, size_t(p)), want) << inks << " inks, pixel " << p;
        }
    }
}

// --- Refusals and set-up ------------------------------------------------------

TEST_F(SpectralConvertTest, NoInkPaintsThePaper)
{
    Configure(4, 0);
    auto out = Output(3, 2, false);
    ASSERT_TRUE(fConv->ConvertBitMap(out.get(), nullptr, false, false));
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(out->Words()[p], XYZWord(fRef.paper)) << p;
    EXPECT_NE(XYZWord(fRef.paper), 0u);
}

TEST_F(SpectralConvertTest, UnusablePaperIsNotReady)
{
    struct {
        char const* what;
        // The value also selects what is done to the paper: NaN changes a single sample, 0.86
        // leaves the paper as it is because there the light is at fault, and anything else fills
        // all samples.
        double sample; // every paper sample, or NaN in one
        int light;
    } const cases[] = {
        {"black paper", 0.0, kLightSourceD65},
        {"unmeasured paper", kSpectralUnset, kLightSourceD65},
        {"a NaN sample", std::numeric_limits<double>::quiet_NaN(), kLightSourceD65},
        {"Monitor White", 0.86, kLightSourceMonitorWhite},
    };
    for (auto const& c : cases) {
        Configure(5, 2, {}, c.light);
        CSpectralDataSet set = MakeInkSet();
        CSpectralDataData* paper = set.GetSpectralDataData(0);
        if (std::isnan(c.sample))
            paper->SetSpectralValue(17, c.sample);
        else if (c.sample != 0.86)
            paper->FillSpectralValues(c.sample);
        fConv->SetSpectralDataSet(&set);
        auto planes = Planes({{10, 20}}, 2);
        auto out = Output(1, 1, false);
        EXPECT_FALSE(fConv->ConvertBitMap(out.get(), planes.get(), false, false)) << c.what;
        EXPECT_EQ(out->Words()[0], 0xEEEEEEEEu) << c.what;
        XYZTRISTIMULUS x;
        EXPECT_FALSE(fConv->MixedXYZ(planes->Bytes(), &x)) << c.what;
    }
}

TEST_F(SpectralConvertTest, RefusesWhatWouldReadOrWritePastABitmap)
{
    Configure(4, 3);
    auto good = Planes({{1, 2, 3}, {4, 5, 6}}, 3);
    auto twoPlanes = Planes({{1, 2}, {4, 5}}, 2);
    auto wider = Planes({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 3);
    // One pixel wide and two high: it has as many pixels as the output, so a check of the pixel
    // count alone would let it through.
    auto tall = Planes({{1, 2, 3}, {4, 5, 6}}, 3, 1);
    auto packed = Output(2, 1, false);
    CBitMap shallow(false), twoDeep(true);
    ASSERT_TRUE(shallow.Allocate(2, 1, 3));
    ASSERT_TRUE(twoDeep.Allocate(2, 1, 2));
    std::memset(shallow.Pixels(), 0xEE, shallow.ByteCount());
    std::memset(twoDeep.Pixels(), 0xEE, twoDeep.ByteCount());

    EXPECT_FALSE(fConv->ConvertBitMap(packed.get(), twoPlanes.get(), false, false)) << "fewer planes than inks";
    EXPECT_FALSE(fConv->ConvertBitMap(packed.get(), wider.get(), false, false)) << "wider separations";
    EXPECT_FALSE(fConv->ConvertBitMap(packed.get(), tall.get(), false, false)) << "another shape";
    EXPECT_FALSE(fConv->ConvertBitMap(packed.get(), nullptr, false, false)) << "no separations";
    EXPECT_FALSE(fConv->ConvertBitMap(&shallow, good.get(), false, false)) << "packed output of depth 3";
    EXPECT_FALSE(fConv->ConvertBitMap(&twoDeep, good.get(), false, true)) << "planar output of two planes";
    EXPECT_FALSE(fConv->ConvertBitMap(nullptr, good.get(), false, false));
    EXPECT_EQ(packed->Words()[0], 0xEEEEEEEEu);
    EXPECT_EQ(shallow.Bytes()[0], 0xEE);
    EXPECT_EQ(twoDeep.Bytes()[0], 0xEE);
    // None of the refused calls may have mixed anything, so the cache is still empty.
    EXPECT_EQ(fConv->CacheCount(), 0);

    // An empty output is left as it is.
    CBitMap empty(false);
    ASSERT_TRUE(empty.Allocate(0, 0, 4));
    // An empty output succeeds even with three inks set and no separations, so the size is looked
    // at before the missing source is refused.
    EXPECT_TRUE(fConv->ConvertBitMap(&empty, nullptr, false, false));
    EXPECT_TRUE(fConv->ConvertBitMap(packed.get(), good.get(), false, false));
}

TEST_F(SpectralConvertTest, EveryChannelNeedsASpectrum)
{
    Configure(4, 3);
    auto planes = Planes({{1, 2, 3}}, 3);
    auto out = Output(1, 1, false);
    // The same count as before still drops the spectra, so the paper and every channel have to be
    // set again.
    ASSERT_TRUE(fConv->SetInkCount(3));
    // The paper went with the new count.
    EXPECT_FALSE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    ASSERT_TRUE(fConv->SetChannelSpectrum(-1, "Paper", false));
    ASSERT_TRUE(fConv->SetChannelSpectrum(0, "Ink 0", false));
    ASSERT_TRUE(fConv->SetChannelSpectrum(2, "Ink 2", false));
    EXPECT_FALSE(fConv->ConvertBitMap(out.get(), planes.get(), false, false)) << "channel 1 never set";
    EXPECT_EQ(out->Words()[0], 0xEEEEEEEEu);
    ASSERT_TRUE(fConv->SetChannelSpectrum(1, "Ink 1", false));
    EXPECT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));

    // A name not in the set takes "Default" (colour 1) while it is enabled.
    ASSERT_TRUE(fConv->SetChannelSpectrum(1, "No Such Ink", false));
    EXPECT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    CSpectralDataSet set = MakeInkSet();
    // With the fallback switched off an unknown name has nothing to resolve to. The call then
    // fails and leaves the converter not ready, instead of keeping the earlier colour of the
    // channel.
    set.GetSpectralDataData(1)->SetEnableColor(false);
    fConv->SetSpectralDataSet(&set);
    EXPECT_FALSE(fConv->SetChannelSpectrum(1, "No Such Ink", false));
    EXPECT_FALSE(fConv->Ready());
    EXPECT_FALSE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    EXPECT_FALSE(fConv->SetChannelSpectrum(3, "Ink 0", false)) << "past the ink count";
    EXPECT_FALSE(fConv->SetChannelSpectrum(-2, "Ink 0", false));
    // Setting the paper makes it ready again.
    ASSERT_TRUE(fConv->SetChannelSpectrum(-1, "Paper", false));
    ASSERT_TRUE(fConv->SetChannelSpectrum(1, "Ink 1", false));
    EXPECT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
}

TEST_F(SpectralConvertTest, Method3NeedsTheMonitorProfile)
{
    Configure(3, 1);
    auto planes = Planes({{100}}, 1);
    auto out = Output(1, 1, false);
    ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    // The result of SetColorMethod reports whether the monitor profile was found, not whether a
    // conversion can run: method 5 below also gets false and still converts.
    EXPECT_FALSE(fConv->SetColorMethod(3, kObserver1931, "No Such Monitor", 0));
    out = Output(1, 1, false);
    EXPECT_FALSE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    EXPECT_EQ(out->Words()[0], 0xEEEEEEEEu);
    // Methods 4 and 5 do not go to the monitor.
    EXPECT_FALSE(fConv->SetColorMethod(5, kObserver1931, "No Such Monitor", 0));
    EXPECT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
}

TEST_F(SpectralConvertTest, MemoryThatCannotBeHad)
{
    Configure(4, 2);
    InjectAllocationFailure(0, 1);
    EXPECT_FALSE(fConv->SetInkCount(5));
    // After a failed allocation the count is 0 rather than the former 2, so no later call can rely
    // on arrays that were not obtained.
    EXPECT_EQ(fConv->InkCount(), 0);
    EXPECT_FALSE(fConv->SetInkCount(-1));
    InjectAllocationFailure(0, 0);

    // Key copies of more than 8 inks: when they cannot be had the colour is
    // still given, and nothing is cached.
    Configure(4, 9);
    std::vector<uint8_t> a(9, 40), b(9, 40);
    b[8] = 41;
    auto planes = Planes({a, b}, 9);
    auto out = Output(2, 1, false);
    // Switched on only after the bitmaps exist, so that the failure hits the conversion and not
    // the set-up of the test.
    InjectAllocationFailure(0, 1);
    ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    InjectAllocationFailure(0, 0);
    EXPECT_EQ(out->Words()[0], XYZWord(fRef.Mix(a.data())));
    EXPECT_EQ(out->Words()[1], XYZWord(fRef.Mix(b.data())));
    EXPECT_LE(fConv->CacheCount(), 1);
    // With memory available again both combinations are cached, so the earlier failure leaves no
    // lasting state behind.
    ASSERT_TRUE(fConv->ConvertBitMap(out.get(), planes.get(), false, false));
    EXPECT_EQ(fConv->CacheCount(), 2);
    EXPECT_EQ(out->Words()[1], XYZWord(fRef.Mix(b.data())));
}
