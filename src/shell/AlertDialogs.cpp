#include "shell/AlertDialogs.h"

#include "foundation/CoreHelper.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

CQVAlertDialog gQVAlertDialog;
CQVOKCancelDialog gQVOKCancelDialog;
CQVWarningDialog gQVWarningDialog;
CQVYesNoDialog gQVYesNoDialog;

namespace {

// Ends the modal bracket however the loop ends.
class ModalScope {
public:
    ModalScope() { CoreSetModal(true); }
    ~ModalScope() { CoreSetModal(false); }
    ModalScope(ModalScope const&) = delete;
    ModalScope& operator=(ModalScope const&) = delete;
};

} // namespace

void SetDialogText(fw::Window* dialog, char const* text)
{
    auto* pane = fw::GetPane<fw::StaticText>(dialog, 1, fw::err_Assertion);
    pane->setWordWrap(true);
    // The program's texts end their lines with a carriage return, which a
    // label draws as a space: the lines would run on into one another.
    std::string lines = text != nullptr ? text : "";
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    pane->SetText(lines);
    int const needed = pane->heightForWidth(pane->width());
    int const grow = needed - pane->height();
    if (grow <= 0)
        return;
    // Keep the dialog on the screen: beyond that the text pane scrolls off,
    // but the text is still all there.
    int room = grow;
    if (QScreen* screen = dialog->screen())
        room = std::max(0, std::min(grow, screen->availableGeometry().height() - dialog->height() - 40));
    pane->resize(pane->width(), pane->height() + room);
    // The panes below the text (the buttons) move down with the dialog's
    // bottom edge when their bindings say so.
    dialog->resize(dialog->width(), dialog->height() + room);
}

namespace {
std::atomic<bool> gDialogsEnding{false};
}

void EndModalDialogs() { gDialogsEnding = true; }
bool ModalDialogsEnding() { return gDialogsEnding.load(); }

int RunTextDialog(int layoutID, char const* text, bool twoButtons)
{
    // Offscreen nobody reads the dialog: the text goes to standard error too.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        std::fprintf(stderr, "%s: %s\n", ProgramName(), text != nullptr ? text : "");
    fw::ModalDialogHandler handler(layoutID, fw::Commander::GetTopCommander());
    SetDialogText(handler.GetDialog(), text);
    ModalScope modal;
    for (;;) {
        if (gDialogsEnding.load())
            return twoButtons ? int(fw::msg_Cancel) : int(fw::msg_OK);
        fw::MessageT const m = handler.DoDialog();
        if (m == fw::msg_OK || (twoButtons && m == fw::msg_Cancel))
            return int(m);
    }
}

bool CQVAlertDialog::DisplayAlert(char const* text)
{
    RunTextDialog(kLayoutID, text, false);
    return false;
}

bool CQVOKCancelDialog::DisplayOKCancel(char const* text)
{
    return RunTextDialog(kLayoutID, text, true) == fw::msg_OK;
}

bool CQVWarningDialog::DisplayWarning(char const* text)
{
    if (!CoreInMainThread())
        return CoreAsyncWarning(text);
    RunTextDialog(kLayoutID, text, false);
    return false;
}

bool CQVWarningDialog::AsyncWarning(char const* text) { return CoreAsyncWarning(text); }

bool CQVYesNoDialog::DisplayYesNo(char const* text)
{
    return RunTextDialog(kLayoutID, text, true) == fw::msg_OK;
}
