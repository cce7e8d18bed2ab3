// The two modal prompts of the measuring instrument: one asks the user to
// calibrate, the other to take a reading. The text tells the user what to do;
// the prompt ends with OK or Cancel, or as OK as soon as the instrument
// reports that its button was pressed. With an instrument attached the prompt
// offers Cancel only: the instrument's button is its OK.
//
// One implementation is installed, like the dialogs: the headless default
// prints the text and answers Cancel (it never waits); tests install the
// recording prompt below; the user interface installs its own window.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

enum class InstrumentPrompt_Type {
    kMeasurement,
    kCalibration,
};

class CInstrumentPrompt {
public:
    virtual ~CInstrumentPrompt() = default;
    // Runs the prompt until it ends; true for OK. buttonPressed is empty
    // without an instrument; with one, the prompt polls it between events and
    // ends as OK when it returns true.
    virtual bool RunPrompt(InstrumentPrompt_Type kind, char const* text,
                           std::function<bool()> const& buttonPressed) = 0;
};

// Prints "Quarryview <kind> prompt: <text>" on standard error; Cancel.
class CHeadlessInstrumentPrompt : public CInstrumentPrompt {
public:
    bool RunPrompt(InstrumentPrompt_Type kind, char const* text, std::function<bool()> const& buttonPressed) override;
};

// The installed prompt (the headless one until another is installed).
CInstrumentPrompt& InstalledInstrumentPrompt();
// Installs prompt (null: the headless one) and returns the one it replaces.
CInstrumentPrompt* InstallInstrumentPrompt(CInstrumentPrompt* prompt);

// A prompt for tests: records every prompt and ends each as scripted. While
// it exists it is the installed prompt; its destructor puts the previous one
// back.
class CRecordingInstrumentPrompt : public CInstrumentPrompt {
public:
    enum class Answer_Type {
        kOK,
        kCancel,
        // Polls the instrument until it reports the button (as the user
        // pressing it); Cancel when there is no instrument or it never does
        // within kMaxPolls polls.
        kDeviceButton,
    };
    static constexpr int kMaxPolls = 1000;

    struct SShown {
        InstrumentPrompt_Type kind;
        std::string text;
        bool instrument; // an instrument was attached
        bool result;
    };

    CRecordingInstrumentPrompt();
    ~CRecordingInstrumentPrompt() override;
    CRecordingInstrumentPrompt(CRecordingInstrumentPrompt const&) = delete;
    CRecordingInstrumentPrompt& operator=(CRecordingInstrumentPrompt const&) = delete;

    bool RunPrompt(InstrumentPrompt_Type kind, char const* text, std::function<bool()> const& buttonPressed) override;

    // Answers for the next prompts, first queued first used; Cancel once the
    // queue is empty.
    void QueueAnswer(Answer_Type answer);
    std::vector<SShown> const& Shown() const { return m_Shown; }

private:
    std::vector<SShown> m_Shown;
    std::deque<Answer_Type> m_Answers;
    CInstrumentPrompt* m_Previous;
};
