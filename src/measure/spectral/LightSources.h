// The built-in light sources: 36 samples each, 380 nm to 730 nm in 10 nm
// steps, relative spectral power.
#pragma once

#include "measure/spectral/SpectralData.h"

constexpr int kNumberLightSources = 11;
constexpr int kLightSourceMonitorWhite = 0;
constexpr int kLightSourceD65 = 5;
constexpr int kLightSourcePlaceholder = 10;
constexpr int kLightSourceNameSize = 20; // at most 19 characters

struct SLightSource {
    char const* name; // untranslated
    bool emissive;
    double spectrum[kSpectralSamples];
};

// In list order: "Monitor White", "Illuminant A", "Illuminant C", "D50",
// "D55", "D65", "D75", "F2", "F7", "F11", "<New...>".
extern SLightSource const kLightSources[kNumberLightSources];

// Light source i, or null for an index outside 0..10.
SLightSource const* BuiltInLightSource(int i);
