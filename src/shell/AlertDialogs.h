// The application's four dialog implementations behind the foundation's
// alert, warning, OK/Cancel and Yes/No front ends: a small modal dialog of
// layout 32100, 32000, 32200 and 32300, its text in pane 1 and its buttons
// sending 900 (and 901). Texts of any length are shown whole (the text pane
// grows to hold them, and a word wider than the pane, a folder's name with
// no blank in it, is broken inside): a warning naming a long path is never
// dropped or cut and a question is never answered for the operator.
//
// The modal loop is bracketed by CoreSetModal, so the idle work holds back
// while it runs and the remote server answers only ALIV and VERS (the other
// commands are told busy). A warning raised off the main thread
// is not shown there but deferred to the main thread's next idle call.
#pragma once

#include "foundation/Dialogs.h"

namespace fw {
class Window;
}

class CQVAlertDialog : public CAlertDialogImp {
public:
    static constexpr int kLayoutID = 32100;
    // Always false (the alert has nothing to answer).
    bool DisplayAlert(char const* text) override;
};

class CQVOKCancelDialog : public COKCancelDialogImp {
public:
    static constexpr int kLayoutID = 32200;
    bool DisplayOKCancel(char const* text) override;
};

class CQVWarningDialog : public CWarningDialogImp {
public:
    static constexpr int kLayoutID = 32000;
    // On the main thread: shows the text, false once closed. Elsewhere:
    // CoreAsyncWarning's answer, nothing shown.
    bool DisplayWarning(char const* text) override;
    bool AsyncWarning(char const* text) override;
};

class CQVYesNoDialog : public CYesNoDialogImp {
public:
    static constexpr int kLayoutID = 32300;
    bool DisplayYesNo(char const* text) override;
};

extern CQVAlertDialog gQVAlertDialog;
extern CQVOKCancelDialog gQVOKCancelDialog;
extern CQVWarningDialog gQVWarningDialog;
extern CQVYesNoDialog gQVYesNoDialog;

// Shows text in the dialog of layout layoutID until one of its buttons sends
// 900 or (twoButtons) 901; returns that message. The layout or a missing
// text pane throws fw::Error.
int RunTextDialog(int layoutID, char const* text, bool twoButtons);

// The program is ending: every dialog loop of the shell ends at its next
// pass as if cancelled (OK for a one-button dialog), and none runs again.
void EndModalDialogs();
bool ModalDialogsEnding();

// Puts the text into a dialog's text pane (pane 1) whole, growing the pane
// and the dialog downwards as far as the text needs. The pane then draws
// its lines broken between words, or inside a word wider than a line.
void SetDialogText(fw::Window* dialog, char const* text);
