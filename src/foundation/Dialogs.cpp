/*
 * Sends alerts, warnings and questions to replaceable implementations, whose defaults show a cut
 * copy of the text in a standard alert. A warning raised through CWarningDialog goes first to the
 * thread's innermost CWarningCatch, if there is one, and otherwise to the installed
 * implementation. Off the main thread the default hands it to CoreAsyncWarning.
 * ShowDeferredWarnings later calls the implementation directly, so a deferred warning bypasses the
 * catches.
 */
#include "foundation/Dialogs.h"

#include "foundation/CoreHelper.h"
#include "platform/DefaultDialogs.h"

namespace {

bool ShowCut(AlertKind_Type kind, char const* text)
{
    char shown[kDisplayTextMax + 1];
    return ShowStandardAlert(kind, CutDisplayText(text, shown, sizeof shown));
}

} // namespace

constinit CDefaultAlertDialogImp gDefaultAlertDialogImp;
constinit CDefaultOKCancelDialogImp gDefaultOKCancelDialogImp;
constinit CDefaultWarningDialogImp gDefaultWarningDialogImp;
constinit CDefaultYesNoDialogImp gDefaultYesNoDialogImp;

constinit CAlertDialogImp* gAlertDialogImp = &gDefaultAlertDialogImp;
constinit COKCancelDialogImp* gOKCancelDialogImp = &gDefaultOKCancelDialogImp;
constinit CWarningDialogImp* gWarningDialogImp = &gDefaultWarningDialogImp;
constinit CYesNoDialogImp* gYesNoDialogImp = &gDefaultYesNoDialogImp;

bool CDefaultAlertDialogImp::DisplayAlert(char const* text)
{
    ShowCut(AlertKind_Type::kAlert, text);
    return false;
}

bool CDefaultOKCancelDialogImp::DisplayOKCancel(char const* text)
{
    return ShowCut(AlertKind_Type::kOKCancel, text);
}

bool CDefaultWarningDialogImp::DisplayWarning(char const* text)
{
    // No dialog off the main thread: the main thread's idle work shows it.
    if (!CoreInMainThread())
        return CoreAsyncWarning(text);
    ShowCut(AlertKind_Type::kWarning, text);
    return false;
}

bool CDefaultWarningDialogImp::AsyncWarning(char const* text)
{
    return CoreAsyncWarning(text);
}

bool CDefaultYesNoDialogImp::DisplayYesNo(char const* text)
{
    return ShowCut(AlertKind_Type::kYesNo, text);
}

namespace {

// Top of a stack of catches linked through m_Outer, one stack per thread, so a catch doesn't see
// warnings raised by other threads.
thread_local CWarningCatch* tWarningCatch = nullptr;

} // namespace

CWarningCatch::CWarningCatch() : m_Outer(tWarningCatch)
{
    tWarningCatch = this;
}

CWarningCatch::~CWarningCatch()
{
    // Puts the enclosing catch back. This holds only if catches end in the reverse order of their
    // creation and on the same thread, as local variables do.
    tWarningCatch = m_Outer;
}

void CWarningCatch::Take(char const* text)
{
    // Tests the count before raising it, so only the first text is stored and later ones are just
    // counted.
    if (m_Count++ == 0)
        m_First = text != nullptr ? text : "";
}

bool CWarningDialog::DisplayWarning(char const* text)
{
    // Tested before the implementation pointer, so a catch counts warnings even when no
    // implementation is installed.
    if (tWarningCatch != nullptr) {
        tWarningCatch->Take(text);
        return false;
    }
    return gWarningDialogImp != nullptr && gWarningDialogImp->DisplayWarning(text);
}

bool CWarningDialog::SilentWarning(char const* text)
{
    if (tWarningCatch != nullptr) {
        tWarningCatch->Take(text);
        return false;
    }
    return gWarningDialogImp != nullptr && gWarningDialogImp->AsyncWarning(text);
}

bool CYesNoDialog::DisplayYesNo(char const* text)
{
    return gYesNoDialogImp != nullptr && gYesNoDialogImp->DisplayYesNo(text);
}

bool COKCancelDialog::DisplayOKCancel(char const* text)
{
    return gOKCancelDialogImp != nullptr && gOKCancelDialogImp->DisplayOKCancel(text);
}
