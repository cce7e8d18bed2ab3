/*
 * Plays an instrument from scripted values, installing itself on construction and restoring the
 * previous one on destruction. Calls other than button polls append to a log and answer from
 * public fields the test sets. Button polls instead consume a queue of countdowns filled by
 * PressButtonAfter.
 */
#include "platform/FakeInstrument.h"

#include <cstring>

// m_Previous is declared last, so the log and the script fields exist before this object becomes
// reachable as the installed instrument.
CFakeInstrument::CFakeInstrument() : m_Previous(InstallInstrument(this)) {}

CFakeInstrument::~CFakeInstrument()
{
    // Nested fakes must end in reverse order of creation, or a destroyed one could be reinstalled.
    InstallInstrument(m_Previous);
}

int CFakeInstrument::IsConnected()
{
    calls.push_back("IsConnected");
    return connected ? 0 : kInstrumentNotConnected;
}

int CFakeInstrument::KeyPressed()
{
    ++buttonPolls;
    if (m_Presses.empty())
        return kInstrumentKeyNotPressed;
    // Only the front countdown runs. With 2 queued, two polls lower it to 0 and the third removes
    // it and reports the press; the next entry starts counting on the poll after that.
    if (m_Presses.front() > 0) {
        --m_Presses.front();
        return kInstrumentKeyNotPressed;
    }
    m_Presses.pop_front();
    return 0;
}

void CFakeInstrument::PressButtonAfter(int polls)
{
    m_Presses.push_back(polls < 0 ? 0 : polls);
}

int CFakeInstrument::Calibrate()
{
    calls.push_back("Calibrate");
    return calibrateResult;
}

int CFakeInstrument::TriggerMeasurement()
{
    calls.push_back("TriggerMeasurement");
    return triggerResult;
}

int CFakeInstrument::GetSpectrum(float (&out)[kInstrumentSpectrumSamples], int index)
{
    calls.push_back("GetSpectrum " + std::to_string(index));
    if (spectrumResult == kInstrumentSuccess)
        std::memcpy(out, spectrum, sizeof spectrum);
    return spectrumResult;
}

int CFakeInstrument::GetTriStimulus(float (&)[3], int index)
{
    calls.push_back("GetTriStimulus " + std::to_string(index));
    return 1;
}

int CFakeInstrument::SetOption(char const* key, char const* value)
{
    std::string k = key != nullptr ? key : "";
    std::string v = value != nullptr ? value : "";
    calls.push_back("SetOption " + k + "=" + v);
    // A refused option is logged but leaves the stored mode unchanged.
    if (setOptionResult != kInstrumentSuccess)
        return setOptionResult;
    if (k == "MeasurementMode")
        measurementMode = v;
    return kInstrumentSuccess;
}

char const* CFakeInstrument::GetOption(char const* key)
{
    std::string k = key != nullptr ? key : "";
    calls.push_back("GetOption " + k);
    if (k == "MeasurementMode")
        m_Answer = measurementMode;
    else if (k == "DeviceType")
        m_Answer = deviceType;
    else if (k == "LastError")
        m_Answer = lastError;
    else
        m_Answer.clear();
    // The pointer refers to m_Answer, so it is good only until the next GetOption call or the end
    // of this object.
    return m_Answer.c_str();
}
