// Colour values of spectra: CIE XYZ of a spectrum under a light source for
// the 1931 2-degree or the 1964 10-degree standard observer, and CIE 1976
// L*a*b* and back.
//
// XYZ values are relative: a perfect white under the chosen light has Y = 1.
// The observer is chosen by an int, the standard-observer option: 1 the
// 10-degree observer, any other value the 2-degree one.
#pragma once

#include "measure/spectral/SpectralData.h"

#include <cstdint>

struct XYZTRISTIMULUS {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

struct LABTRISTIMULUS {
    double L = 0.0;
    double a = 0.0;
    double b = 0.0;
};

// A display colour: 8-bit red, green and blue and the gamut flag.
constexpr uint8_t kGamutInside = 0;
constexpr uint8_t kGamutOutside = 1;
constexpr uint8_t kGamutNotChecked = 2;

struct CRIPColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t gamut = kGamutNotChecked;
};

// The colour-matching functions of one observer at the 36 wavelengths.
struct SObserver {
    double x[kSpectralSamples];
    double y[kSpectralSamples];
    double z[kSpectralSamples];
};

constexpr int kObserver1931 = 0;
constexpr int kObserver1964 = 1;

// The CIE 1931 2-degree observer (set 0) or the CIE 1964 10-degree observer
// (set 1), as the CIE publishes them, to the printed digits.
SObserver const& ObserverFunctions(int observer);

// XYZ of 36 samples under 36 light samples: reflectances are weighted by the
// light, emitted spectra are taken as they are; both are scaled by 1 / the
// light's y-weighted sum. A light whose sum is 0 or not finite (the monitor
// white before it is measured, a light with a sample that is not finite)
// gives X = Y = Z = 0. A colour sample that is not a finite number counts as
// 0, and a component that overflows is 0: no NaN or infinity comes out.
void SpectrumToXYZ(XYZTRISTIMULUS* out, double const* samples, bool emissive, double const* light, int observer);
// The colour's samples and emissive flag under the light colour's samples.
void SpectralDataToXYZ(XYZTRISTIMULUS* out, CSpectralDataData const* color, CSpectralDataData const* light,
                       int observer);
// Under built-in light source lightIndex (0, 0, 0 for an index outside 0..10).
void SpectralDataToXYZ(XYZTRISTIMULUS* out, CSpectralDataData const* color, int lightIndex, int observer);
// Under the built-in "D65".
void SpectralDataToXYZ(XYZTRISTIMULUS* out, CSpectralDataData const* color, int observer);

// The companding function of L*a*b* and its inverse (clamped at 0 below the
// linear segment).
double LabF(double t);
double LabFInverse(double x);
void XYZToLab(XYZTRISTIMULUS const* in, XYZTRISTIMULUS const* white, LABTRISTIMULUS* out);
void LabToXYZ(LABTRISTIMULUS const* in, XYZTRISTIMULUS const* white, XYZTRISTIMULUS* out);
