/*
 * Routes instrument prompts through one process-wide pointer, which starts at a static headless
 * object and falls back to it when null is installed, so readers can dereference it unchecked. The
 * swap is atomic and yields the replaced prompt; the recording prompt keeps that pointer and
 * reinstalls it on destruction, so nested recorders must be destroyed in reverse order of
 * creation.
 */
#include "platform/InstrumentPrompt.h"

#include <atomic>
#include <cstdio>

namespace {

CHeadlessInstrumentPrompt sHeadless;
std::atomic<CInstrumentPrompt*> sInstalled{&sHeadless};

} // namespace

bool CHeadlessInstrumentPrompt::RunPrompt(InstrumentPrompt_Type kind, char const* text,
                                          std::function<bool()> const&)
{
    std::fprintf(stderr, "Quarryview %s prompt (answered Cancel): %s\n",
                 kind == InstrumentPrompt_Type::kCalibration ? "calibration" : "measurement", text ? text : "");
    return false;
}

CInstrumentPrompt& InstalledInstrumentPrompt()
{
    return *sInstalled.load();
}

CInstrumentPrompt* InstallInstrumentPrompt(CInstrumentPrompt* prompt)
{
    return sInstalled.exchange(prompt != nullptr ? prompt : &sHeadless);
}

CRecordingInstrumentPrompt::CRecordingInstrumentPrompt() : m_Previous(InstallInstrumentPrompt(this)) {}

CRecordingInstrumentPrompt::~CRecordingInstrumentPrompt()
{
    InstallInstrumentPrompt(m_Previous);
}

bool CRecordingInstrumentPrompt::RunPrompt(InstrumentPrompt_Type kind, char const* text,
                                           std::function<bool()> const& buttonPressed)
{
    Answer_Type answer = Answer_Type::kCancel;
    if (!m_Answers.empty()) {
        answer = m_Answers.front();
        m_Answers.pop_front();
    }
    bool result = answer == Answer_Type::kOK;
    if (answer == Answer_Type::kDeviceButton && buttonPressed) {
        // The result is tested before each poll, so a press reported on the third call stops after
        // three; an empty function never reaches the loop and stays Cancel.
        for (int i = 0; i < kMaxPolls && !result; ++i)
            result = buttonPressed();
    }
    m_Shown.push_back({kind, text ? text : "", static_cast<bool>(buttonPressed), result});
    return result;
}

void CRecordingInstrumentPrompt::QueueAnswer(Answer_Type answer)
{
    m_Answers.push_back(answer);
}
