// A scripted instrument for tests. While it exists it is the installed SDK;
// its destructor puts the previous one back.
//
//     CFakeInstrument fake;
//     fake.PressButtonAfter(2);        // two polls "not pressed", then pressed
//     fake.calibrateResult = 5;        // calibration fails ...
//     fake.lastError = "Lamp failure"; // ... with this "LastError"
//
// Every call is logged ("IsConnected", "Calibrate", "SetOption
// MeasurementMode=SingleEmission", ...) except the button polls, which are
// counted.
#pragma once

#include "platform/Instrument.h"

#include <deque>
#include <string>
#include <vector>

class CFakeInstrument : public CInstrumentSDK {
public:
    CFakeInstrument();
    ~CFakeInstrument() override;
    CFakeInstrument(CFakeInstrument const&) = delete;
    CFakeInstrument& operator=(CFakeInstrument const&) = delete;

    int IsConnected() override;
    int KeyPressed() override;
    int Calibrate() override;
    int TriggerMeasurement() override;
    int GetSpectrum(float (&spectrum)[kInstrumentSpectrumSamples], int index) override;
    int GetTriStimulus(float (&tristimulus)[3], int index) override;
    int SetOption(char const* key, char const* value) override;
    char const* GetOption(char const* key) override;

    // Scripts one press of the button: `polls` more polls report "not
    // pressed", the one after them "pressed". Presses queue up in order;
    // without one pending every poll reports "not pressed".
    void PressButtonAfter(int polls);

    bool connected = true;
    std::string deviceType = "EyeOne";
    std::string measurementMode; // the stored "MeasurementMode"
    std::string lastError;
    int calibrateResult = kInstrumentSuccess;
    int triggerResult = kInstrumentSuccess;
    int spectrumResult = kInstrumentSuccess;
    int setOptionResult = kInstrumentSuccess;
    float spectrum[kInstrumentSpectrumSamples] = {};

    std::vector<std::string> calls;
    int buttonPolls = 0;

private:
    std::deque<int> m_Presses; // polls left before each scripted press
    std::string m_Answer;
    CInstrumentSDK* m_Previous;
};
