/*
 * Shows a text in a modal dialog and waits for the answer: true for OK or a buttonPressed that
 * reports true, false for Cancel or once ModalDialogsEnding holds. An empty buttonPressed leaves
 * the answer to the OK pane. CoreSetModal(true) spans the loop and is taken back on the normal and
 * the exception path alike.
 */
#include "shell/InstrumentPrompt.h"

#include "foundation/CoreHelper.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/Layout.h"
#include "shell/AlertDialogs.h"

CQVInstrumentPrompt gQVInstrumentPrompt;

bool CQVInstrumentPrompt::RunPrompt(InstrumentPrompt_Type, char const* text,
                                    std::function<bool()> const& buttonPressed)
{
    fw::ModalDialogHandler handler(kLayoutID, fw::Commander::GetTopCommander());
    fw::Window* dialog = handler.GetDialog();
    SetDialogText(dialog, text);
    if (buttonPressed) {
        if (QWidget* ok = fw::FindPaneByID<QWidget>(dialog, kOKButton))
            ok->hide();
        if (auto* box = dynamic_cast<fw::DialogBox*>(dialog))
            box->SetDefaultButton(fw::kNoPaneID);
    }
    CoreSetModal(true);
    bool result = false;
    try {
        for (;;) {
            if (ModalDialogsEnding())
                break;
            fw::MessageT const m = handler.DoDialog();
            // Tested before the instrument is polled, so Cancel wins when both arrive in the same
            // pass.
            if (m == fw::msg_Cancel)
                break;
            if (m == fw::msg_OK && !buttonPressed) {
                result = true;
                break;
            }
            if (buttonPressed && buttonPressed()) {
                result = true;
                break;
            }
        }
    } catch (...) {
        CoreSetModal(false);
        throw;
    }
    CoreSetModal(false);
    return result;
}
