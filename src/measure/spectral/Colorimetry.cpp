// Spectra to XYZ and L*a*b*.
#include "measure/spectral/Colorimetry.h"

#include "measure/spectral/LightSources.h"

#include <cmath>

namespace {

// clang-format off
// CIE 1931 2-degree standard observer, 380 to 730 nm in 10 nm steps.
SObserver const kObserver2 = {
    {0.001368, 0.004243, 0.014310, 0.043510, 0.134380, 0.283900, 0.348280, 0.336200, 0.290800, 0.195360,
     0.095640, 0.032010, 0.004900, 0.009300, 0.063270, 0.165500, 0.290400, 0.433450, 0.594500, 0.762100,
     0.916300, 1.026300, 1.062200, 1.002600, 0.854450, 0.642400, 0.447900, 0.283500, 0.164900, 0.087400,
     0.046770, 0.022700, 0.011359, 0.005790, 0.002899, 0.001440},
    {0.000039, 0.000120, 0.000396, 0.001210, 0.004000, 0.011600, 0.023000, 0.038000, 0.060000, 0.090980,
     0.139020, 0.208020, 0.323000, 0.503000, 0.710000, 0.862000, 0.954000, 0.994950, 0.995000, 0.952000,
     0.870000, 0.757000, 0.631000, 0.503000, 0.381000, 0.265000, 0.175000, 0.107000, 0.061000, 0.032000,
     0.017000, 0.008210, 0.004102, 0.002091, 0.001047, 0.000520},
    {0.006450, 0.020050, 0.067850, 0.207400, 0.645600, 1.385600, 1.747060, 1.772110, 1.669200, 1.287640,
     0.812950, 0.465180, 0.272000, 0.158200, 0.078250, 0.042160, 0.020300, 0.008750, 0.003900, 0.002100,
     0.001650, 0.001100, 0.000800, 0.000340, 0.000190, 0.000050, 0.000020, 0.0, 0.0, 0.0,
     0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
};

// CIE 1964 10-degree standard observer, 380 to 730 nm in 10 nm steps.
SObserver const kObserver10 = {
    {0.000159952, 0.0023616, 0.0191097, 0.084736, 0.204492, 0.314679, 0.383734, 0.370702, 0.302273, 0.195618,
     0.080507, 0.016172, 0.003816, 0.037465, 0.117749, 0.236491, 0.376772, 0.529826, 0.705224, 0.878655,
     1.01416, 1.11852, 1.12399, 1.03048, 0.856297, 0.647467, 0.431567, 0.268329, 0.152568, 0.0812606,
     0.0408508, 0.0199413, 0.00957688, 0.00455263, 0.00217496, 0.00104476},
    {0.000017364, 0.0002534, 0.0020044, 0.008756, 0.021391, 0.038676, 0.062077, 0.089456, 0.128201, 0.18519,
     0.253589, 0.339133, 0.460777, 0.606741, 0.761757, 0.875211, 0.961988, 0.991761, 0.99734, 0.955552,
     0.868934, 0.777405, 0.658341, 0.527963, 0.398057, 0.283493, 0.179828, 0.107633, 0.060281, 0.0318004,
     0.0159051, 0.0077488, 0.00371774, 0.00176847, 0.00084619, 0.00040741},
    {0.000704776, 0.0104822, 0.0860109, 0.389366, 0.972542, 1.55348, 1.96728, 1.9948, 1.74537, 1.31756,
     0.772125, 0.415254, 0.218502, 0.112044, 0.060709, 0.030451, 0.013676, 0.003988, 0.0, 0.0,
     0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
     0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
};
// clang-format on

constexpr double kLabEpsilon = 0.008856;
constexpr double kLabSlope = 7.787;
constexpr double kFourTwentyNinths = 0.13793103448275862; // 16 / 116
constexpr double kSixTwentyNinths = 0.20689655172413793;
constexpr double kOneOver116 = 0.008620689655172414;

void Clear(XYZTRISTIMULUS* out)
{
    out->X = out->Y = out->Z = 0.0;
}

} // namespace

SObserver const& ObserverFunctions(int observer)
{
    return observer == kObserver1964 ? kObserver10 : kObserver2;
}

void SpectrumToXYZ(XYZTRISTIMULUS* out, double const* samples, bool emissive, double const* light, int observer)
{
    if (out == nullptr)
        return;
    Clear(out);
    if (samples == nullptr || light == nullptr)
        return;
    SObserver const& cmf = ObserverFunctions(observer);
    double s = 0.0;
    for (int i = 0; i < kSpectralSamples; ++i)
        s += light[i] * cmf.y[i];
    // Without light there is no colour to speak of; 1 / 0 would make it NaN.
    // A light with a sample that is not finite gives no sum either (every
    // weight of the sum is above 0), so past here every light sample is finite.
    if (s == 0.0 || !std::isfinite(s))
        return;
    // A colour sample that is not a finite number (an unmeasured or damaged
    // one) counts as 0, as the stored forms keep it, so that no NaN leaves.
    auto sample = [](double v) { return std::isfinite(v) ? v : 0.0; };
    double x = 0.0, y = 0.0, z = 0.0;
    for (int i = 0; i < kSpectralSamples; ++i) {
        double c = emissive ? sample(samples[i]) : sample(samples[i]) * light[i];
        x += cmf.x[i] * c;
        y += cmf.y[i] * c;
        z += cmf.z[i] * c;
    }
    // Finite samples far beyond any reflectance can still overflow a sum.
    double k = 1.0 / s;
    out->X = sample(x * k);
    out->Y = sample(y * k);
    out->Z = sample(z * k);
}

void SpectralDataToXYZ(XYZTRISTIMULUS* out, CSpectralDataData const* color, CSpectralDataData const* light,
                       int observer)
{
    if (color == nullptr || light == nullptr) {
        if (out != nullptr)
            Clear(out);
        return;
    }
    SpectrumToXYZ(out, color->SpectralValues(), color->Emissive(), light->SpectralValues(), observer);
}

void SpectralDataToXYZ(XYZTRISTIMULUS* out, CSpectralDataData const* color, int lightIndex, int observer)
{
    SLightSource const* light = BuiltInLightSource(lightIndex);
    if (color == nullptr || light == nullptr) {
        if (out != nullptr)
            Clear(out);
        return;
    }
    SpectrumToXYZ(out, color->SpectralValues(), color->Emissive(), light->spectrum, observer);
}

void SpectralDataToXYZ(XYZTRISTIMULUS* out, CSpectralDataData const* color, int observer)
{
    SpectralDataToXYZ(out, color, kLightSourceD65, observer);
}

double LabF(double t)
{
    // cbrt: closer to the cube root and faster than pow(t, 0.333...), which the
    // gamut test of the monitor view runs six times per new colour.
    return t > kLabEpsilon ? std::cbrt(t) : kLabSlope * t + kFourTwentyNinths;
}

double LabFInverse(double x)
{
    if (x > kSixTwentyNinths)
        return x * x * x;
    if (x >= kFourTwentyNinths)
        return (x - kFourTwentyNinths) * kSixTwentyNinths * kSixTwentyNinths * 3.0;
    return 0.0;
}

void XYZToLab(XYZTRISTIMULUS const* in, XYZTRISTIMULUS const* white, LABTRISTIMULUS* out)
{
    if (in == nullptr || white == nullptr || out == nullptr)
        return;
    double fy = LabF(in->Y / white->Y);
    double l = 116.0 * fy - 16.0;
    out->L = l >= 0.0 ? l : 0.0;
    out->a = 500.0 * (LabF(in->X / white->X) - fy);
    out->b = 200.0 * (fy - LabF(in->Z / white->Z));
}

void LabToXYZ(LABTRISTIMULUS const* in, XYZTRISTIMULUS const* white, XYZTRISTIMULUS* out)
{
    if (in == nullptr || white == nullptr || out == nullptr)
        return;
    double fy = kOneOver116 * (in->L + 16.0);
    out->X = LabFInverse(fy + 0.002 * in->a) * white->X;
    out->Y = LabFInverse(fy) * white->Y;
    out->Z = LabFInverse(fy - 0.005 * in->b) * white->Z;
}
