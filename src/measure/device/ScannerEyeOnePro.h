// The EyeOne Pro spectrophotometer, driven through its maker's SDK.
//
// CScannerEyeOneProCore runs the measuring flows on the installed SDK
// (platform/Instrument.h): detection, one calibration per measurement mode,
// the prompts, the trigger and the spectrum. CScannerEyeOnePro first loads the
// maker's library (libi1C.so in the installation's Frameworks folder, or the
// absolute path in $QUARRYVIEW_INSTRUMENT_SDK) and installs it as the SDK;
// the library stays loaded until the device object goes.
//
// Every failure shows one warning and returns the warning's result (false);
// a prompt left with Cancel returns false without a warning.
#pragma once

#include "measure/device/Scanner.h"

#include <memory>

class CInstrumentLibrary;

class CScannerEyeOneProCore : public CScanner {
public:
    // Named with the translated "Eye-One Pro"; valid; not calibrated.
    CScannerEyeOneProCore();

    // Forgets the calibration; warns when the instrument is not connected or
    // is no EyeOne.
    bool Initialize() override;
    bool ScanColor() override;
    bool ScanDotGain() override;
    bool ScanView() override;
    bool ScanLight() override;
    // The instrument's button was pressed.
    bool IsScanComplete() override;
    // The spectrum of the last reading; a negative sample is stored as 0.
    bool GetScanResult(CSpectralDataData* color) override;

    bool Calibrated() const { return m_Calibrated; }

private:
    // One flow: the mode to set and the two prompt texts.
    bool Measure(char const* mode, char const* calibrationPrompt, char const* measurementPrompt);

    bool m_Calibrated = false;
};

class CScannerEyeOnePro : public CScannerEyeOneProCore {
public:
    CScannerEyeOnePro();
    // Unloads the library when one is held.
    ~CScannerEyeOnePro() override;

    // Loads the library when none is held yet (warning and false when that
    // fails; the next call tries again), then detects the instrument.
    bool Initialize() override;
    bool LibraryLoaded() const;

private:
    bool LoadLibrary();

    std::unique_ptr<CInstrumentLibrary> m_Library;
};

// The prompts: text (shown as given) and the device whose button ends the
// prompt as OK (may be null). True for OK or the button; false for Cancel or
// a text of 256 bytes or more. Each is reported as a modal dialog
// (CoreSetModal) while it runs.
bool DisplayMeasurementPrompt(char const* text, CScannerEyeOneProCore* device);
bool DisplayCalibrationPrompt(char const* text, CScannerEyeOneProCore* device);
