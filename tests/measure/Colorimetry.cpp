// Colorimetry: the CIE tables against the published values and independent
// checks (Planck's law for illuminant A, the daylight basis for D50, the
// spectrum locus, published white points), spectra to XYZ, and L*a*b*.
#include "measure/spectral/Colorimetry.h"
#include "measure/spectral/LightSources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Turns a wavelength into its place in the 10 nm tables: 380 gives 0 and 730 gives 35. There is no
// range check, and a wavelength between two samples is rounded down to the lower one.
int Index(int nm)
{
    return (nm - 380) / 10;
}

// The pointer is used without a null test, so the index has to be one of the built-in lights, 0 to
// 10; index 11 already yields null.
double const* Light(int i)
{
    return BuiltInLightSource(i)->spectrum;
}

// --- The tables ---------------------------------------------------------------------

TEST(CIETables, PublishedSpotValues)
{
    // Observer 0 is the 2-degree one and observer 1 the 10-degree one throughout these tests.
    SObserver const& o2 = ObserverFunctions(0);
    SObserver const& o10 = ObserverFunctions(1);
    struct SCase {
        char const* what;
        double value;
        double published;
    } const cases[] = {
        {"2 x 380", o2.x[Index(380)], 0.001368},
        {"2 x 600", o2.x[Index(600)], 1.0622},
        {"2 y 560", o2.y[Index(560)], 0.995},
        {"2 y 730", o2.y[Index(730)], 0.00052},
        {"2 z 450", o2.z[Index(450)], 1.77211},
        {"2 z 640", o2.z[Index(640)], 0.00002},
        {"10 x 380", o10.x[Index(380)], 0.000159952},
        {"10 x 600", o10.x[Index(600)], 1.12399},
        {"10 y 560", o10.y[Index(560)], 0.99734},
        {"10 z 450", o10.z[Index(450)], 1.9948},
        {"10 z 550", o10.z[Index(550)], 0.003988},
        {"A 380", Light(1)[Index(380)], 9.7951},
        {"A 560", Light(1)[Index(560)], 100},
        {"A 730", Light(1)[Index(730)], 216.12},
        {"C 380", Light(2)[Index(380)], 33.0},
        {"C 450", Light(2)[Index(450)], 124.0},
        {"C 730", Light(2)[Index(730)], 64.4},
        {"D50 380", Light(3)[Index(380)], 24.49},
        {"D50 560", Light(3)[Index(560)], 100},
        {"D50 730", Light(3)[Index(730)], 86.51},
        {"D55 380", Light(4)[Index(380)], 32.73520858},
        {"D55 730", Light(4)[Index(730)], 79.33663059},
        {"D65 380", Light(5)[Index(380)], 50.61428229},
        {"D65 460", Light(5)[Index(460)], 117.7666282},
        {"D65 730", Light(5)[Index(730)], 69.9062978},
        {"D75 380", Light(6)[Index(380)], 67.40793044},
        {"D75 720", Light(6)[Index(720)], 56.45857739},
        {"F2 380", Light(7)[Index(380)], 1.18},
        {"F2 440", Light(7)[Index(440)], 11.81},
        {"F2 730", Light(7)[Index(730)], 0.56},
        {"F7 380", Light(8)[Index(380)], 2.56},
        {"F7 440", Light(8)[Index(440)], 17.52},
        {"F7 730", Light(8)[Index(730)], 2.25},
        {"F11 380", Light(9)[Index(380)], 0.91},
        {"F11 610", Light(9)[Index(610)], 55.27},
        {"F11 730", Light(9)[Index(730)], 0.23},
    };
    // The comparison is exact on purpose. The same decimal literal gives the same double, so a
    // table that was rescaled, interpolated or rounded differently fails here, even in the last
    // digit.
    for (auto const& c : cases)
        EXPECT_EQ(c.value, c.published) << c.what;
    // The tails are exactly zero from these wavelengths on, while the sample just before is not:
    // 0.00002 at 640 nm for the 2-degree observer and 0.003988 at 550 nm for the 10-degree one.
    for (int i = Index(650); i < kSpectralSamples; ++i)
        EXPECT_EQ(o2.z[i], 0.0) << i;
    for (int i = Index(560); i < kSpectralSamples; ++i)
        EXPECT_EQ(o10.z[i], 0.0) << i;
    // The first and last built-in lights carry no power at any wavelength. They cannot normalise a
    // spectrum, which is why the white tests below run over lights 1 to 9 only.
    for (int i = 0; i < kSpectralSamples; ++i) {
        EXPECT_EQ(Light(0)[i], 0.0);
        EXPECT_EQ(Light(10)[i], 0.0);
    }
    EXPECT_STREQ(kLightSources[5].name, "D65");
    EXPECT_TRUE(kLightSources[0].emissive);
    // One past the last light gives null, and the conversion by light index relies on that kind of
    // answer to yield black.
    EXPECT_EQ(BuiltInLightSource(11), nullptr);
}

TEST(CIETables, IlluminantAFollowsPlancksLaw)
{
    // CIE 15: S(l) = 100 (560 / l)^5 (exp(c2 / (2848 * 560)) - 1) / (exp(c2 / (2848 l)) - 1),
    // c2 = 1.435e7 nm K, published to six significant digits.
    for (int i = 0; i < kSpectralSamples; ++i) {
        double l = 380 + 10 * i;
        // The spectrum is scaled to 100 at 560 nm: there the power and the quotient are both 1,
        // which matches the spot value above.
        double s = 100 * std::pow(560 / l, 5) * (std::exp(1.435e7 / (2848 * 560.0)) - 1) /
                   (std::exp(1.435e7 / (2848 * l)) - 1);
        // Printing to six significant digits and parsing the text again rounds the formula just as
        // the table was rounded, so the comparison can be exact and needs no tolerance.
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", s);
        EXPECT_EQ(Light(1)[i], std::strtod(text, nullptr)) << l << " nm";
    }
}

TEST(CIETables, D50FollowsTheDaylightBasis)
{
    // The CIE daylight basis S0, S1, S2 at 10 nm, and the D-series recipe for
    // a correlated colour temperature of 5000 K (c2 1.4388e-2 over 1.4380e-2).
    double const s0[] = {63.4,  65.8,  94.8,  104.8, 105.9, 96.8,  113.9, 125.6, 125.5, 121.3, 121.3, 113.5,
                         113.1, 110.8, 106.5, 108.8, 105.3, 104.4, 100.0, 96.0,  95.1,  89.1,  90.5,  90.3,
                         88.4,  84.0,  85.1,  81.9,  82.6,  84.9,  81.3,  71.9,  74.3,  76.4,  63.3,  71.7};
    double const s1[] = {38.5, 35.0, 43.4, 46.3, 43.9, 37.1, 36.7,  35.9,  32.6,  27.9,  24.3,  20.1,
                         16.2, 13.2, 8.6,  6.1,  4.2,  1.9,  0.0,   -1.6,  -3.5,  -3.5,  -5.8,  -7.2,
                         -8.6, -9.5, -10.9, -10.7, -12.0, -14.0, -13.6, -12.0, -13.3, -12.9, -10.6, -11.6};
    double const s2[] = {3.0,  1.2,  -1.1, -0.5, -0.7, -1.2, -2.6, -2.9, -2.8, -2.6, -2.6, -1.8,
                         -1.5, -1.3, -1.2, -1.0, -0.5, -0.3, 0.0,  0.2,  0.5,  2.1,  3.2,  4.1,
                         4.7,  5.1,  6.7,  7.3,  8.6,  9.8,  10.2, 8.3,  9.6,  8.5,  7.0,  7.6};
    // The 5000 K was defined with the older radiation constant. Converting to the newer one gives
    // about 5002.8 K, and the chromaticity must be computed from that figure.
    double t = 5000 * 1.4388 / 1.4380;
    // The daylight locus gives x of about 0.3457 and, from it, y of about 0.3586. The polynomial
    // in 1/t is the branch for 4000 to 7000 K and would not serve for a bluer light such as D75.
    double x = -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063;
    double y = -3.0 * x * x + 2.870 * x - 0.275;
    double m = 0.0241 + 0.2562 * x - 0.7341 * y;
    // `m1` and `m2` are the weights of the second and third basis spectra. At 560 nm both of those
    // are 0 and the first is 100, so the result there is 100 whatever the weights are.
    double m1 = (-1.3515 - 1.7703 * x + 5.9114 * y) / m;
    double m2 = (0.0300 - 31.4424 * x + 30.0717 * y) / m;
    // The weights are not rounded here and the D50 spot values have two decimals, so a small
    // tolerance replaces the exact test used for illuminant A.
    for (int i = 0; i < kSpectralSamples; ++i)
        EXPECT_NEAR(Light(3)[i], s0[i] + m1 * s1[i] + m2 * s2[i], 0.02) << 380 + 10 * i << " nm";
}

TEST(CIETables, SpectrumLocusOfThe2DegreeObserver)
{
    // Published chromaticity coordinates x(l), y(l) of the 1931 observer.
    struct SCase {
        int nm;
        double x, y;
    } const cases[] = {
        {380, 0.1741, 0.0050}, {400, 0.1733, 0.0048}, {450, 0.1566, 0.0177}, {480, 0.0913, 0.1327},
        {490, 0.0454, 0.2950}, {500, 0.0082, 0.5384}, {510, 0.0139, 0.7502}, {520, 0.0743, 0.8338},
        {530, 0.1547, 0.8059}, {540, 0.2296, 0.7543}, {550, 0.3016, 0.6923}, {560, 0.3731, 0.6245},
        {570, 0.4441, 0.5547}, {580, 0.5125, 0.4866}, {590, 0.5752, 0.4242}, {600, 0.6270, 0.3725},
        {620, 0.6915, 0.3083}, {650, 0.7260, 0.2740}, {700, 0.7347, 0.2653},
    };
    SObserver const& o = ObserverFunctions(0);
    for (auto const& c : cases) {
        int i = Index(c.nm);
        // Chromaticity is each function's share of the sum of the three, so a common scale factor
        // would go unnoticed here; the spot values cover that.
        double sum = o.x[i] + o.y[i] + o.z[i];
        // The published coordinates have four decimals, so rounding alone accounts for up to
        // 0.00005; the tolerance is only slightly wider.
        EXPECT_NEAR(o.x[i] / sum, c.x, 0.00006) << c.nm;
        EXPECT_NEAR(o.y[i] / sum, c.y, 0.00006) << c.nm;
    }
}

TEST(CIETables, EqualEnergyWhiteIsNeutral)
{
    // The observers are normalised so that the equal-energy spectrum has
    // X = Y = Z; the 10 nm samples keep that to within sampling.
    struct SCase {
        int observer;
        double tolerance;
    } const cases[] = {{0, 0.001}, {1, 0.0002}};
    for (auto const& c : cases) {
        SObserver const& o = ObserverFunctions(c.observer);
        // No light takes part: an equal-energy spectrum weighs each sample the same, so the plain
        // sums of the functions stand for X, Y and Z.
        double x = 0, y = 0, z = 0;
        for (int i = 0; i < kSpectralSamples; ++i) {
            x += o.x[i];
            y += o.y[i];
            z += o.z[i];
        }
        EXPECT_NEAR(x / y, 1.0, c.tolerance) << c.observer;
        EXPECT_NEAR(z / y, 1.0, c.tolerance) << c.observer;
    }
}

TEST(CIETables, WhitePointsCloseToThePublishedOnes)
{
    // Published white points (5 nm and finer tables, Y = 100); 10 nm sampling
    // of the 2-degree observer moves them by up to about 0.13.
    struct SCase {
        int light;
        int observer;
        double x, z;
    } const cases[] = {
        {1, 0, 109.850, 35.585}, {1, 1, 111.144, 35.200}, {2, 0, 98.074, 118.232}, {2, 1, 97.285, 116.145},
        {3, 0, 96.422, 82.521},  {3, 1, 96.720, 81.427},  {5, 0, 95.047, 108.883}, {5, 1, 94.811, 107.304},
    };
    // A sample that reflects everything returns the light itself, so its XYZ is the white point of
    // that light.
    CSpectralDataData white;
    white.FillSpectralValues(1.0);
    for (auto const& c : cases) {
        XYZTRISTIMULUS xyz;
        SpectralDataToXYZ(&xyz, &white, c.light, c.observer);
        // The 2-degree observer needs the wider band because the coarse sampling moves its white
        // points further, as noted above.
        double tolerance = c.observer == 1 ? 0.05 : 0.15;
        EXPECT_NEAR(xyz.X * 100, c.x, tolerance) << kLightSources[c.light].name << " observer " << c.observer;
        // For a reflectance of 1 the Y sum and the sum that normalises it have the same terms, so
        // Y is 1 whatever the sampling, and only X and Z can drift from the published figures.
        EXPECT_DOUBLE_EQ(xyz.Y, 1.0);
        EXPECT_NEAR(xyz.Z * 100, c.z, tolerance) << kLightSources[c.light].name << " observer " << c.observer;
    }
}

// --- Spectra to XYZ ---------------------------------------------------------------------

TEST(SpectrumToXYZ, PaperIsWhiteUnderEveryLight)
{
    CSpectralDataData paper;
    paper.FillSpectralValues(1.0);
    for (int observer : {0, 1}) {
        for (int light = 1; light <= 9; ++light) {
            XYZTRISTIMULUS xyz;
            SpectralDataToXYZ(&xyz, &paper, light, observer);
            EXPECT_NEAR(xyz.Y, 1.0, 1e-12) << light << " " << observer;
        }
    }
    XYZTRISTIMULUS d65;
    // This overload takes the observer as its last argument and uses D65 as the light. Were the 0
    // a light index, it would select the light without power and the result would be black.
    SpectralDataToXYZ(&d65, &paper, 0);
    EXPECT_NEAR(d65.X, 0.95, 0.005);
    EXPECT_NEAR(d65.Z, 1.09, 0.005);
    // No reflectance gives exact zeros, since each product in the sums is 0.
    XYZTRISTIMULUS black;
    CSpectralDataData none;
    none.FillSpectralValues(0.0);
    SpectralDataToXYZ(&black, &none, 0);
    EXPECT_EQ(black.X, 0.0);
    EXPECT_EQ(black.Y, 0.0);
    EXPECT_EQ(black.Z, 0.0);
}

TEST(SpectrumToXYZ, WeightedSumsAsWrittenOut)
{
    // A ramp reflectance under F11 and an emitted spectrum, summed plainly.
    double ramp[kSpectralSamples], emitted[kSpectralSamples];
    // The ramp runs from 0.05 to 0.925, so samples in a wrong order change the sums. The `i % 3`
    // term keeps the emitted spectrum from being a mere multiple of D65, whose Y would be 2
    // whatever its shape.
    for (int i = 0; i < kSpectralSamples; ++i) {
        ramp[i] = 0.05 + i / 40.0;
        emitted[i] = 2.0 * Light(5)[i] + (i % 3);
    }
    for (int observer : {0, 1}) {
        SObserver const& o = ObserverFunctions(observer);
        // `s` and `s65` are the Y sums of the two lights, F11 and D65. They divide X, Y and Z
        // alike, which makes the light's own Y equal to 1.
        double s = 0, rx = 0, ry = 0, rz = 0, ex = 0, ey = 0, ez = 0, s65 = 0;
        for (int i = 0; i < kSpectralSamples; ++i) {
            s += Light(9)[i] * o.y[i];
            rx += o.x[i] * ramp[i] * Light(9)[i];
            ry += o.y[i] * ramp[i] * Light(9)[i];
            rz += o.z[i] * ramp[i] * Light(9)[i];
            s65 += Light(5)[i] * o.y[i];
            ex += o.x[i] * emitted[i];
            ey += o.y[i] * emitted[i];
            ez += o.z[i] * emitted[i];
        }
        XYZTRISTIMULUS r, e;
        // Reflected light is the product of reflectance, light and observer function at each
        // sample.
        SpectrumToXYZ(&r, ramp, false, Light(9), observer);
        EXPECT_NEAR(r.X, rx / s, 1e-12);
        EXPECT_NEAR(r.Y, ry / s, 1e-12);
        EXPECT_NEAR(r.Z, rz / s, 1e-12);
        // Emitted light is taken as it is, against the light's own sum.
        SpectrumToXYZ(&e, emitted, true, Light(5), observer);
        EXPECT_NEAR(e.X, ex / s65, 1e-12);
        EXPECT_NEAR(e.Y, ey / s65, 1e-12);
        EXPECT_NEAR(e.Z, ez / s65, 1e-12);
    }

    // A light measured as itself has Y = 1.
    CSpectralDataData lamp;
    for (int i = 0; i < kSpectralSamples; ++i)
        lamp.SetSpectralValue(i, Light(8)[i]);
    // The flag decides whether the light multiplies the samples. Without it the lamp's spectrum
    // would be multiplied by itself and Y would not be 1.
    lamp.SetEmissive(true);
    XYZTRISTIMULUS self;
    SpectralDataToXYZ(&self, &lamp, &lamp, 1);
    EXPECT_DOUBLE_EQ(self.Y, 1.0);
}

TEST(SpectrumToXYZ, ObserverChoice)
{
    double ramp[kSpectralSamples];
    for (int i = 0; i < kSpectralSamples; ++i)
        ramp[i] = 1.0 - i / 40.0;
    // Only 1 selects the 10-degree observer. Values outside the pair, here 2 and -1, fall back to
    // the 2-degree one instead of reading past the tables. The sloped spectrum makes the two
    // observers give different X.
    XYZTRISTIMULUS o0, o1, o2, minus;
    SpectrumToXYZ(&o0, ramp, false, Light(3), 0);
    SpectrumToXYZ(&o1, ramp, false, Light(3), 1);
    SpectrumToXYZ(&o2, ramp, false, Light(3), 2);
    SpectrumToXYZ(&minus, ramp, false, Light(3), -1);
    EXPECT_EQ(o2.X, o0.X);
    EXPECT_EQ(o2.Z, o0.Z);
    EXPECT_EQ(minus.X, o0.X);
    EXPECT_NE(o1.X, o0.X);
}

TEST(SpectrumToXYZ, ALightWithoutPowerGivesBlack)
{
    CSpectralDataData paper;
    paper.FillSpectralValues(1.0);
    // One bad sample at 500 nm is enough to make the light's whole Y sum NaN or infinite. A test
    // for zero alone would let both through, because a NaN is not equal to anything.
    double nan[kSpectralSamples], inf[kSpectralSamples];
    for (int i = 0; i < kSpectralSamples; ++i) {
        nan[i] = i == 12 ? std::numeric_limits<double>::quiet_NaN() : 50.0;
        inf[i] = i == 12 ? std::numeric_limits<double>::infinity() : 50.0;
    }
    struct SCase {
        char const* what;
        double const* light;
        bool emissive;
    } const cases[] = {
        {"Monitor White", Light(0), false},
        {"Monitor White, emitted", Light(0), true},
        {"a NaN sample", nan, false},
        {"an infinite sample", inf, true},
    };
    for (auto const& c : cases) {
        // Starting from 7 shows that the function writes the zeros itself; an early return that
        // left the output untouched would fail.
        XYZTRISTIMULUS xyz{7, 7, 7};
        SpectrumToXYZ(&xyz, paper.SpectralValues(), c.emissive, c.light, 0);
        EXPECT_EQ(xyz.X, 0.0) << c.what;
        EXPECT_EQ(xyz.Y, 0.0) << c.what;
        EXPECT_EQ(xyz.Z, 0.0) << c.what;
    }
    XYZTRISTIMULUS outside{7, 7, 7};
    // Index 11 names no light, and the result is black as for a light without power.
    SpectralDataToXYZ(&outside, &paper, 11, 0);
    EXPECT_EQ(outside.Y, 0.0);
}

// A colour sample that is not a finite number counts as 0: the XYZ is the
// plain weighted sum of the spectrum with that sample 0, for reflected and
// emitted light and every entry point; no NaN or infinity comes out.
TEST(SpectrumToXYZ, ASampleThatIsNotFiniteCountsAsZero)
{
    double const kInf = std::numeric_limits<double>::infinity();
    struct SCase {
        char const* what;
        int index;
        double value;
    } const cases[] = {
        {"NaN", 14, std::numeric_limits<double>::quiet_NaN()},
        {"+inf", 20, kInf},
        {"-inf", 3, -kInf},
    };
    SObserver const& o = ObserverFunctions(0);
    for (auto const& c : cases) {
        for (bool emissive : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (emissive ? " emitted" : " reflected"));
            double samples[kSpectralSamples];
            double s = 0, x = 0, y = 0, z = 0;
            for (int i = 0; i < kSpectralSamples; ++i) {
                // Samples climb from 0.2 to 0.8 in steps of 0.1 and start again after seven, so
                // dropping or shifting one of them changes the sums.
                samples[i] = i == c.index ? c.value : 0.2 + 0.6 * (i % 7) / 6.0;
                double const counted = i == c.index ? 0.0 : samples[i];
                double const weight = emissive ? counted : counted * Light(5)[i];
                // The normalising sum runs over the light at each sample, including the one where
                // the colour is not finite. The bad sample thus darkens the result; the rest is
                // not scaled up to make good for it.
                s += o.y[i] * Light(5)[i];
                x += o.x[i] * weight;
                y += o.y[i] * weight;
                z += o.z[i] * weight;
            }
            XYZTRISTIMULUS direct;
            SpectrumToXYZ(&direct, samples, emissive, Light(5), 0);
            EXPECT_NEAR(direct.X, x / s, 1e-12);
            EXPECT_NEAR(direct.Y, y / s, 1e-12);
            EXPECT_NEAR(direct.Z, z / s, 1e-12);

            CSpectralDataData colour, light;
            for (int i = 0; i < kSpectralSamples; ++i) {
                colour.SetSpectralValue(i, samples[i]);
                light.SetSpectralValue(i, Light(5)[i]);
            }
            // The data object carries the emissive flag, whereas the direct call above takes it as
            // an argument. Both ways have to lead to the same sums.
            colour.SetEmissive(emissive);
            XYZTRISTIMULUS byLight, byIndex, byDefault;
            // The same light is given as measured data, as an index and by default, so the three
            // results must agree with one set of expected values.
            SpectralDataToXYZ(&byLight, &colour, &light, 0);
            SpectralDataToXYZ(&byIndex, &colour, kLightSourceD65, 0);
            SpectralDataToXYZ(&byDefault, &colour, 0);
            for (XYZTRISTIMULUS const& v : {byLight, byIndex, byDefault}) {
                EXPECT_NEAR(v.X, x / s, 1e-12);
                EXPECT_NEAR(v.Y, y / s, 1e-12);
                EXPECT_NEAR(v.Z, z / s, 1e-12);
            }
        }
    }
    // Finite samples so large that the sums overflow give 0, not infinity.
    double huge[kSpectralSamples];
    // Each sample is finite and passes a test made sample by sample. The observer functions add up
    // to more than 10 while a double ends near 1.8e308, so it is the sum that overflows and the
    // result has to be tested too.
    for (double& v : huge)
        v = 1e308;
    XYZTRISTIMULUS overflow;
    SpectrumToXYZ(&overflow, huge, true, Light(5), 0);
    EXPECT_EQ(overflow.X, 0.0);
    EXPECT_EQ(overflow.Y, 0.0);
    EXPECT_EQ(overflow.Z, 0.0);
}

// --- L*a*b* -------------------------------------------------------------------------------

// The CIE 1976 formulas as published.
double F(double t)
{
    // Kept apart from the `LabF` under test so that the expectations do not depend on it. At the
    // limit 0.008856 both branches give about 0.2069, so the curve has no visible step there.
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

TEST(Lab, FromXYZAsPublished)
{
    XYZTRISTIMULUS const d50{0.9642, 1.0, 0.8249};
    // The cases cover both branches: the fourth has its three ratios in the linear part, and the
    // last only its Y.
    struct SCase {
        double x, y, z;
    } const cases[] = {
        {0.9642, 1.0, 0.8249}, {0.4, 0.3, 0.1}, {0.05, 0.08, 0.2}, {0.004, 0.005, 0.006}, {0.3, 0.001, 0.6},
    };
    for (auto const& c : cases) {
        XYZTRISTIMULUS in{c.x, c.y, c.z};
        LABTRISTIMULUS lab;
        XYZToLab(&in, &d50, &lab);
        double fy = F(c.y / d50.Y);
        EXPECT_NEAR(lab.L, 116 * fy - 16, 1e-9) << c.x;
        EXPECT_NEAR(lab.a, 500 * (F(c.x / d50.X) - fy), 1e-9) << c.x;
        EXPECT_NEAR(lab.b, 200 * (fy - F(c.z / d50.Z)), 1e-9) << c.x;
    }
    XYZTRISTIMULUS white = d50;
    LABTRISTIMULUS lab;
    XYZToLab(&white, &d50, &lab);
    EXPECT_NEAR(lab.L, 100.0, 1e-12);
    EXPECT_NEAR(lab.a, 0.0, 1e-12);
    EXPECT_NEAR(lab.b, 0.0, 1e-12);
    // At zero the three f values are all 16/116, so 116 * 16/116 - 16 gives L* 0 and the
    // differences behind a* and b* vanish.
    XYZTRISTIMULUS black{0, 0, 0};
    XYZToLab(&black, &d50, &lab);
    EXPECT_NEAR(lab.L, 0.0, 1e-12);
    EXPECT_NEAR(lab.a, 0.0, 1e-12);
    // Below black L* stops at 0, and so does a NaN.
    XYZTRISTIMULUS negative{0, -0.01, 0}, nan{0, std::numeric_limits<double>::quiet_NaN(), 0};
    // Without the stop, Y = -0.01 would follow the linear part to an L* of about -9.03.
    XYZToLab(&negative, &d50, &lab);
    EXPECT_EQ(lab.L, 0.0);
    XYZToLab(&nan, &d50, &lab);
    EXPECT_EQ(lab.L, 0.0);
}

TEST(Lab, BackToXYZ)
{
    XYZTRISTIMULUS const d50{0.9642, 1.0, 0.8249};
    // Colours whose three f values lie above 6/29 come back exactly.
    struct SCase {
        double x, y, z;
    } const cases[] = {{0.9642, 1.0, 0.8249}, {0.4, 0.3, 0.1}, {0.05, 0.08, 0.2}, {0.7, 0.5, 0.3}};
    for (auto const& c : cases) {
        XYZTRISTIMULUS in{c.x, c.y, c.z}, out;
        LABTRISTIMULUS lab;
        XYZToLab(&in, &d50, &lab);
        LabToXYZ(&lab, &d50, &out);
        EXPECT_NEAR(out.X, c.x, 1e-9);
        EXPECT_NEAR(out.Y, c.y, 1e-9);
        EXPECT_NEAR(out.Z, c.z, 1e-9);
    }
    // L* 0 lies on the lower end of the linear segment: black.
    LABTRISTIMULUS zero{0, 0, 0};
    XYZTRISTIMULUS out{1, 1, 1};
    // L* 0 gives f = 16/116 = 4/29 for the three channels, exactly where the inverse reaches 0.
    // Starting from 1 shows that the output is written.
    LabToXYZ(&zero, &d50, &out);
    EXPECT_EQ(out.X, 0.0);
    EXPECT_EQ(out.Y, 0.0);
    EXPECT_EQ(out.Z, 0.0);
    // A strongly negative a* gives X 0, not a negative X.
    LABTRISTIMULUS green{20, -200, 0};
    // L* 20 gives fy = 36/116, about 0.310, and a* takes 200/500 = 0.4 off it. The resulting fx of
    // about -0.09 lies below 4/29, so X stops at 0 while Y stays near 0.03.
    LabToXYZ(&green, &d50, &out);
    EXPECT_EQ(out.X, 0.0);
    EXPECT_GT(out.Y, 0.0);
}

TEST(Lab, CompandingBranches)
{
    // Linear below 0.008856, a cube root above; the inverse: cube above 6/29,
    // the line between 4/29 and 6/29, 0 below.
    EXPECT_DOUBLE_EQ(LabF(0.008856), 7.787 * 0.008856 + 16.0 / 116);
    EXPECT_DOUBLE_EQ(LabF(0.008857), std::cbrt(0.008857));
    EXPECT_DOUBLE_EQ(LabF(0.125), 0.5);
    // The forward function has no lower stop: a negative ratio continues along the line, here to
    // about -0.64. Keeping L* from going negative is up to `XYZToLab`.
    EXPECT_DOUBLE_EQ(LabF(-0.1), 7.787 * -0.1 + 16.0 / 116);
    EXPECT_DOUBLE_EQ(LabFInverse(0.5), 0.125);
    EXPECT_DOUBLE_EQ(LabFInverse(0.2), (0.2 - 4.0 / 29) * 3 * (6.0 / 29) * (6.0 / 29));
    // The cube and the line meet at 6/29, both at about 0.008856, so colours near the joint do not
    // jump.
    EXPECT_DOUBLE_EQ(LabFInverse(6.0 / 29), (6.0 / 29 - 4.0 / 29) * 3 * (6.0 / 29) * (6.0 / 29));
    // 0.1379 is just under 4/29 = 0.13793, where the line would already give a slightly negative
    // value.
    EXPECT_EQ(LabFInverse(0.1379), 0.0);
    EXPECT_EQ(LabFInverse(-1.0), 0.0);
}

} // namespace
