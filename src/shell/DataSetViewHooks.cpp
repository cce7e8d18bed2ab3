// The data-set windows: dot gain, tone curve, spectral data, light source.
#include "shell/QuarryviewUI.h"

void CQuarryviewUI::UIUpdateDotGainView(unsigned char*, CDotGainSet*) {}

void CQuarryviewUI::UIUpdateToneCurveView(unsigned char*, CToneCurveSet*) {}

void CQuarryviewUI::UIUpdateSpectralDataView(unsigned char*, CSpectralDataSet*, int, CScannerManager*, int) {}

void CQuarryviewUI::UIUpdateLightSourceView(unsigned char*, CSpectralDataSet*, CScannerManager*, int) {}
