// The colour methods as the View command sets them: the roam manager starts
// with no method and the operator's is set afterwards. The spectral methods
// then mix the inks of each pixel from their spectra and show the result
// through the monitor profile; without spectra or a profile the page
// buffers' own mixing is shown and the view says so.
#include "viewmodel/RoamManager.h"

#include "measure/spectral/Colorimetry.h"
#include "measure/spectral/LightSources.h"
#include "measure/spectral/SpectralData.h"
#include "raster/BitMap.h"
#include "viewmodel/TileFixtures.h"

#include "support/FilesTestSupport.h"
#include "support/IccProfiles.h"
#include "support/TestRoamManager.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace qvtest;

constexpr int kSide = 64;

// Four patches of two inks: cyan alone, magenta alone, both, and a tint of
// both at 128 and 64.
std::array<uint8_t, 2> Patch(int x, int y)
{
    if (y < kSide / 2)
        return x < kSide / 2 ? std::array<uint8_t, 2>{255, 0} : std::array<uint8_t, 2>{0, 255};
    return x < kSide / 2 ? std::array<uint8_t, 2>{255, 255} : std::array<uint8_t, 2>{128, 64};
}
uint8_t PatchPixel(int x, int y, int c) { return Patch(x, y)[size_t(c)]; }
// A pixel in the middle of each patch.
constexpr int kProbes[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};

double PaperSample(int i) { return 0.88 + 0.002 * i; }
// Cyan absorbs the long waves, magenta the middle ones.
double CyanSample(int i) { return 0.06 + 0.8 / (1.0 + std::exp((i - 16) / 2.0)); }
double MagentaSample(int i)
{
    double const d = (i - 17) / 4.0;
    return 0.05 + 0.8 * (1.0 - std::exp(-d * d));
}

CSpectralDataData Colour(char const* name, double (*sample)(int), bool enabled = true)
{
    CSpectralDataData c;
    c.SetColorName(name);
    c.SetEnableColor(enabled);
    for (int i = 0; i < kSpectralSamples; ++i)
        c.SetSpectralValue(i, sample(i));
    return c;
}

CSpectralDataSet InkSet(bool withMagenta = true)
{
    CSpectralDataSet set;
    CSpectralDataData const paper = Colour("Paper", PaperSample);
    CSpectralDataData const fallback = Colour("Default", PaperSample, false);
    CSpectralDataData const cyan = Colour("Cyan", CyanSample);
    CSpectralDataData const magenta = Colour("Magenta", MagentaSample, withMagenta);
    set.InsertSpectralDataData(0, &paper);
    set.InsertSpectralDataData(1, &fallback);
    set.InsertSpectralDataData(2, &cyan);
    set.InsertSpectralDataData(3, &magenta);
    set.SetName("Press inks");
    return set;
}

CSpectralDataSet LightSet()
{
    CSpectralDataSet set;
    CSpectralDataData light;
    light.SetEmissive(true);
    for (int i = 0; i < kSpectralSamples; ++i)
        light.SetSpectralValue(i, BuiltInLightSource(kLightSourceD65)->spectrum[i]);
    set.SetSpectralDataData(0, &light);
    set.SetName("Daylight");
    return set;
}

struct SXYZ {
    double X, Y, Z;
};

SXYZ Reflected(double (*sample)(int))
{
    double samples[kSpectralSamples];
    for (int i = 0; i < kSpectralSamples; ++i)
        samples[i] = sample(i);
    XYZTRISTIMULUS x;
    SpectrumToXYZ(&x, samples, false, BuiltInLightSource(kLightSourceD65)->spectrum, kObserver1931);
    return {x.X, x.Y, x.Z};
}

// The mixing of two transparent inks without trap values, written out: each
// ink in turn filters what lies below by its colour relative to the paper,
// weighted by its coverage.
SXYZ Mix(std::array<uint8_t, 2> cov)
{
    SXYZ const paper = Reflected(PaperSample);
    SXYZ const inks[2] = {Reflected(CyanSample), Reflected(MagentaSample)};
    SXYZ v = paper;
    for (int i = 0; i < 2; ++i) {
        double const t = cov[size_t(i)] / 255.0, r = 1.0 - t;
        v.X = r * v.X + t * v.X * inks[i].X / paper.X;
        v.Y = r * v.Y + t * v.Y * inks[i].Y / paper.Y;
        v.Z = r * v.Z + t * v.Z * inks[i].Z / paper.Z;
    }
    return v;
}

// XYZ (1.0 = 32768) to the display through LittleCMS, the high bytes.
uint32_t ToMonitor(SXYZ v)
{
    static cmsHPROFILE const xyz = cmsCreateXYZProfile();
    static cmsHPROFILE const srgb = cmsCreate_sRGBProfile();
    static cmsHTRANSFORM const t =
        cmsCreateTransform(xyz, TYPE_XYZ_16, srgb, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    auto enc = [](double c) { return uint16_t(std::clamp(std::floor(c * 32768 + 0.5), 0.0, 65535.0)); };
    uint16_t in[3] = {enc(v.X), enc(v.Y), enc(v.Z)}, rgb[3];
    cmsDoTransform(t, in, rgb, 1);
    return uint32_t(rgb[0] >> 8) << 16 | uint32_t(rgb[1] >> 8) << 8 | uint32_t(rgb[2] >> 8);
}

// What each method shows for a pixel: method 3 the mixed XYZ itself, 4 the
// XYZ in steps of 1/200, 5 the Lab (D50) in whole units.
uint32_t Expected(int method, std::array<uint8_t, 2> cov)
{
    SXYZ v = Mix(cov);
    if (method == 4) {
        auto q = [](double c) { return std::clamp(std::floor(c * 200), 0.0, 255.0) * 0.005; };
        v = {q(v.X), q(v.Y), q(v.Z)};
    } else if (method == 5) {
        cmsCIEXYZ const xyz{v.X, v.Y, v.Z};
        cmsCIELab lab;
        cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
        cmsCIELab const whole{std::floor(lab.L + 0.5), std::floor(lab.a + 0.5), std::floor(lab.b + 0.5)};
        cmsCIEXYZ back;
        cmsLab2XYZ(cmsD50_XYZ(), &back, &whole);
        v = {back.X, back.Y, back.Z};
    }
    return ToMonitor(v);
}

void ExpectNear(uint32_t got, uint32_t want, std::string const& what)
{
    for (int s : {16, 8, 0})
        EXPECT_LE(std::abs(int((got >> s) & 0xFF) - int((want >> s) & 0xFF)), 1)
            << what << std::hex << ": got " << got << ", want " << want;
}

class ColourMethods : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fFolders.Install(MakeSRGBProfile(), kTestSRGBName, "p/srgb.icc")); }

    // The View command's order: no method at Initialize, then the method,
    // the light and the ink spectra, then the separations.
    void View(STileView& v, int method, char const* profile = kTestSRGBName,
              CSpectralDataSet const& inks = InkSet())
    {
        v.Sep(0)->SetColorName("Cyan");
        v.Sep(1)->SetColorName("Magenta");
        v.roam.Initialize(&v.jobs, "In:", 4, 0, false, 0, kObserver1931, profile, 0, 800, 600, 0, 3, "Work:");
        v.roam.SetColorMethod(method);
        CSpectralDataSet lights = LightSet(), spectra = inks;
        v.roam.SetLightSource(&lights);
        v.roam.SetSpectralDataSet(&spectra);
        ASSERT_TRUE(v.roam.SyncViewedSeparations());
    }

    // The probes of the whole page at the current level, a page `side`
    // pixels square there (the probes scaled to it).
    std::vector<uint32_t> Probes(STileView& v, int side = kSide)
    {
        CBitMap* tiles[122];
        int done = 0;
        EXPECT_EQ(v.roam.GetAreaTiles(0, 0, side - 1, side - 1, tiles, nullptr, &done), 2);
        std::vector<uint32_t> out;
        if (tiles[0] == nullptr || tiles[0]->Width() != side || tiles[0]->Height() != side)
            return out;
        for (auto const& p : kProbes) {
            size_t const x = size_t(p[0] * side / kSide), y = size_t(p[1] * side / kSide);
            out.push_back(tiles[0]->Words()[y * size_t(side) + x] & 0xFFFFFFu);
        }
        return out;
    }

    CScratchFolder fRoot;
    CProfileFolders fFolders{fRoot.Posix(), {"p"}};
};

TEST_F(ColourMethods, SpectralMethodsSetAfterTheViewOpensShowTheMixedInksThroughTheMonitorProfile)
{
    for (int method : {3, 4, 5}) {
        STileView v(kSide, kSide, 2, PatchPixel);
        View(v, method);
        EXPECT_TRUE(v.roam.SpectralMethodInEffect()) << method;
        std::vector<uint32_t> const got = Probes(v);
        ASSERT_EQ(got.size(), 4u) << method;
        for (size_t p = 0; p < 4; ++p)
            ExpectNear(got[p], Expected(method, Patch(kProbes[p][0], kProbes[p][1])),
                       "method " + std::to_string(method) + " patch " + std::to_string(p));
    }
}

TEST_F(ColourMethods, MethodNoneShowsTheInkColoursAndSwitchingBackAndForthFollows)
{
    STileView v(kSide, kSide, 2, PatchPixel);
    View(v, 0);
    std::vector<uint32_t> const none = Probes(v);
    ASSERT_EQ(none.size(), 4u);
    EXPECT_EQ(none[0], 0x0000FFFFu); // the ink's own cyan
    EXPECT_EQ(none[1], 0x00FF00FFu);
    v.roam.SetColorMethod(3);
    std::vector<uint32_t> const spectral = Probes(v);
    ASSERT_EQ(spectral.size(), 4u);
    ExpectNear(spectral[0], Expected(3, {255, 0}), "cyan in method 3");
    EXPECT_NE(spectral[0], none[0]);
    v.roam.SetColorMethod(0);
    EXPECT_EQ(Probes(v), none);
}

// Without what a spectral method needs, the page buffers mix the inks (never
// a failed tile) and the view tells it is not in the method.
TEST_F(ColourMethods, WithoutSpectraOrProfileTheBuffersMixAndTheMethodIsNotInEffect)
{
    struct SCase {
        char const* what;
        char const* profile;
        bool magenta;
    } const cases[] = {{"no monitor profile", "", true}, {"an unknown profile", "No Such Display", true},
                       {"an ink without spectrum", kTestSRGBName, false}};
    for (SCase const& c : cases) {
        STileView v(kSide, kSide, 2, PatchPixel);
        View(v, 3, c.profile, InkSet(c.magenta));
        EXPECT_FALSE(v.roam.SpectralMethodInEffect()) << c.what;
        std::vector<uint32_t> const got = Probes(v);
        ASSERT_EQ(got.size(), 4u) << c.what;
        // As method 2 draws it: the inks in their equivalent colours.
        STileView proof(kSide, kSide, 2, PatchPixel);
        View(proof, 2, c.profile, InkSet(c.magenta));
        EXPECT_TRUE(proof.roam.SpectralMethodInEffect()) << c.what;
        EXPECT_EQ(got, Probes(proof)) << c.what;
        if (!c.magenta) {
            EXPECT_EQ(got[1], 0x00FF00FFu) << c.what; // magenta's own colour
        }
    }
}

// A set as imported for the paper and the process inks has its fallback
// entry in use: a spot ink with no spectrum of its own must not be drawn in
// that entry's colour under Proof, but in its own, as under None.
TEST_F(ColourMethods, UnderProofAnInkWithoutSpectrumKeepsItsOwnColourNotTheFallbacks)
{
    CSpectralDataSet inks = InkSet(false);
    CSpectralDataData const fallback = Colour("Default", CyanSample);
    inks.SetSpectralDataData(1, &fallback);
    STileView none(kSide, kSide, 2, PatchPixel);
    View(none, 0, kTestSRGBName, inks);
    std::vector<uint32_t> const own = Probes(none);
    ASSERT_EQ(own.size(), 4u);
    ASSERT_EQ(own[1], 0x00FF00FFu);

    STileView proof(kSide, kSide, 2, PatchPixel);
    View(proof, 2, kTestSRGBName, inks);
    std::vector<uint32_t> const got = Probes(proof);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NE(got[0], own[0]) << "cyan, which has a spectrum, is drawn in the colour it gives";
    EXPECT_EQ(got[1], own[1]) << "the ink without a spectrum, alone";
}

// An ink that gets its spectrum later: the converter takes the new spectra
// and the shown inks as they are when the tiles are drawn.
TEST_F(ColourMethods, NewSpectraAndAHiddenInkReachTheConverter)
{
    STileView v(kSide, kSide, 2, PatchPixel);
    View(v, 3, kTestSRGBName, InkSet(false));
    EXPECT_FALSE(v.roam.SpectralMethodInEffect());
    CSpectralDataSet full = InkSet(true);
    full.SetName("Measured");
    v.roam.SetSpectralDataSet(&full);
    EXPECT_TRUE(v.roam.SpectralMethodInEffect());
    std::vector<uint32_t> const got = Probes(v);
    ASSERT_EQ(got.size(), 4u);
    ExpectNear(got[2], Expected(3, {255, 255}), "both inks");

    // Magenta hidden: the converter mixes cyan alone.
    v.Sep(1)->Deselect();
    ASSERT_TRUE(v.roam.SyncViewedSeparations());
    std::vector<uint32_t> const cyanOnly = Probes(v);
    ASSERT_EQ(cyanOnly.size(), 4u);
    ExpectNear(cyanOnly[2], Expected(3, {255, 0}), "cyan alone");
    ExpectNear(cyanOnly[1], Expected(3, {0, 0}), "paper where only magenta was");
}

// A reduced level read from the down-sample cache holds the separations'
// coverages: the view that makes no composites mixes them in the method,
// never showing the picture of method None under another.
TEST_F(ColourMethods, AReducedLevelFromTheCacheIsDrawnInTheMethodNotAsNone)
{
    constexpr int kPage = 256, kLevelSide = kPage / 8;
    STileView v(kPage, kPage, 2, [](int x, int y, int c) { return PatchPixel(x * kSide / kPage, y * kSide / kPage, c); });
    v.roam.script = [](CScriptedDownSampleManager& m) {
        m.factors = {1, 2, 4, 8};
        m.startStatus = kDownSampleIdle;
        m.SetLevel(3, true, true, kLevelComplete);
    };
    v.roam.levelPage.width = kLevelSide;
    v.roam.levelPage.height = kLevelSide;
    v.roam.levelPage.channels = 2;
    v.roam.levelPage.pixel = [](int x, int y, int c) { return PatchPixel(x * kSide / kLevelSide, y * kSide / kLevelSide, c); };
    View(v, 0);
    int const cached = v.roam.ZoomInLevels() + 3; // factor 8, from the level files
    ASSERT_TRUE(v.roam.CachedLevel(cached));
    ASSERT_TRUE(v.roam.SetDownSampleLevel(cached, false, false, true, true));
    ASSERT_EQ(v.roam.CompositeLevelBuffer(), nullptr); // the view makes none
    std::vector<uint32_t> const none = Probes(v, kLevelSide);
    ASSERT_EQ(none.size(), 4u);
    EXPECT_EQ(none[0], 0x0000FFFFu);

    for (int method : {3, 4, 5}) {
        v.roam.SetColorMethod(method);
        EXPECT_TRUE(v.roam.ColorMethodShown()) << method;
        std::vector<uint32_t> const got = Probes(v, kLevelSide);
        ASSERT_EQ(got.size(), 4u) << method;
        for (size_t p = 0; p < 4; ++p)
            ExpectNear(got[p], Expected(method, Patch(kProbes[p][0], kProbes[p][1])),
                       "cached level, method " + std::to_string(method) + " patch " + std::to_string(p));
    }
    // Method 2 mixes the inks' colours as their spectra give them.
    v.roam.SetColorMethod(2);
    std::vector<uint32_t> const proof = Probes(v, kLevelSide);
    ASSERT_EQ(proof.size(), 4u);
    EXPECT_NE(proof[0], none[0]);
    v.roam.SetColorMethod(0);
    EXPECT_EQ(Probes(v, kLevelSide), none);
}

} // namespace
