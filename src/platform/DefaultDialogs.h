// The platform's standard alert, through which the default dialog
// implementations show their text and ask their questions.
//
// On this headless platform the standard alert prints the text to standard
// error and answers every question with its cancel button (Cancel, No): it
// never waits for input, so a program without a user never hangs on a
// question. Tests replace it with the recording alert (RecordingDialogs.h).
#pragma once

enum class AlertKind_Type {
    kAlert,    // a notice with an OK button
    kWarning,  // a warning with an OK button
    kOKCancel, // a question: OK (default) or Cancel
    kYesNo,    // a question: Yes (default) or No
};

class CStandardAlert {
public:
    virtual ~CStandardAlert() = default;
    // Shows text (already cut to what the alert holds) and returns true when
    // the default button (OK, Yes) was chosen. For notices the result carries
    // no meaning.
    virtual bool Show(AlertKind_Type kind, char const* text) = 0;
};

// The headless alert: one line "Quarryview <kind>: <text>" on standard error,
// false (Cancel, No) for every question.
class CHeadlessAlert : public CStandardAlert {
public:
    bool Show(AlertKind_Type kind, char const* text) override;
};

// Shows text through the installed standard alert.
bool ShowStandardAlert(AlertKind_Type kind, char const* text);

// Installs alert (null: the headless one) and returns the one it replaces.
CStandardAlert* InstallStandardAlert(CStandardAlert* alert);
