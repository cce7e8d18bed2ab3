// The four ways code below the user interface talks to the user: an alert, a
// warning, and the OK/Cancel and Yes/No questions. Each interface has one
// installed implementation; the defaults show the text through the platform's
// standard alert (DefaultDialogs.h: headless, answering Cancel/No). Texts come
// already translated and are shown as given; a text too long for a dialog
// (kDisplayTextMax) is shown cut with "…" rather than dropped, and a question
// is still asked.
#pragma once

#include <string>

class CAlertDialogImp {
public:
    virtual bool DisplayAlert(char const* text) = 0;

protected:
    ~CAlertDialogImp() = default;
};

class COKCancelDialogImp {
public:
    // True for OK.
    virtual bool DisplayOKCancel(char const* text) = 0;

protected:
    ~COKCancelDialogImp() = default;
};

class CWarningDialogImp {
public:
    // May be called from any thread.
    virtual bool DisplayWarning(char const* text) = 0;
    // Never shows a dialog in the caller's flow.
    virtual bool AsyncWarning(char const* text) = 0;

protected:
    ~CWarningDialogImp() = default;
};

class CYesNoDialogImp {
public:
    // True for Yes.
    virtual bool DisplayYesNo(char const* text) = 0;

protected:
    ~CYesNoDialogImp() = default;
};

// The defaults, through the platform's standard alert.
class CDefaultAlertDialogImp : public CAlertDialogImp {
public:
    bool DisplayAlert(char const* text) override; // false
};

class CDefaultOKCancelDialogImp : public COKCancelDialogImp {
public:
    bool DisplayOKCancel(char const* text) override;
};

class CDefaultWarningDialogImp : public CWarningDialogImp {
public:
    // On the main thread shows the text; elsewhere defers it (CoreAsyncWarning).
    // False.
    bool DisplayWarning(char const* text) override;
    // Defers the text to the main thread's idle work (CoreAsyncWarning); false.
    bool AsyncWarning(char const* text) override;
};

class CDefaultYesNoDialogImp : public CYesNoDialogImp {
public:
    bool DisplayYesNo(char const* text) override;
};

extern CDefaultAlertDialogImp gDefaultAlertDialogImp;
extern CDefaultOKCancelDialogImp gDefaultOKCancelDialogImp;
extern CDefaultWarningDialogImp gDefaultWarningDialogImp;
extern CDefaultYesNoDialogImp gDefaultYesNoDialogImp;

// The installed implementations; null shows nothing and answers false.
extern CAlertDialogImp* gAlertDialogImp;
extern COKCancelDialogImp* gOKCancelDialogImp;
extern CWarningDialogImp* gWarningDialogImp;
extern CYesNoDialogImp* gYesNoDialogImp;

// Front ends: false when no implementation is installed, else its result.
class CWarningDialog {
public:
    static bool DisplayWarning(char const* text);
    // Through AsyncWarning: never a dialog in the caller's flow.
    static bool SilentWarning(char const* text);
};

// Holds back the warnings that this thread raises through CWarningDialog
// while it lives, for its owner to report in its own words: none is shown,
// the first text is kept. Catches nest; the innermost one catches.
class CWarningCatch {
public:
    CWarningCatch();
    ~CWarningCatch();
    CWarningCatch(CWarningCatch const&) = delete;
    CWarningCatch& operator=(CWarningCatch const&) = delete;

    int Count() const { return m_Count; }
    char const* First() const { return m_First.c_str(); }
    void Take(char const* text);

private:
    CWarningCatch* m_Outer;
    int m_Count = 0;
    std::string m_First;
};

class CYesNoDialog {
public:
    static bool DisplayYesNo(char const* text);
};

class COKCancelDialog {
public:
    static bool DisplayOKCancel(char const* text);
};
