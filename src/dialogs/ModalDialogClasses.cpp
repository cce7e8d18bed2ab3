/*
 * Registers the dialog classes and the selection table in one call, so that layouts can create
 * them.
 */
#include "dialogs/ModalDialogClasses.h"

#include "dialogs/ConfigureDialog.h"
#include "dialogs/DialogRegistration.h"
#include "dialogs/LogViewDialog.h"
#include "dialogs/MultiSelectionDialog.h"
#include "dialogs/OperateDialog.h"

void RegisterModalDialogClasses()
{
    RegisterDialogClass<COperateDialog>();
    RegisterDialogClass<CMultiSelectionDialog>();
    RegisterDialogClass<CLogViewDialog>();
    RegisterDialogClass<CConfigureDialog>();
    // The table needs a commander besides its parent widget, so it gets its own creation function.
    fw::RegisterPaneClass(CMultiSelectionTable::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        return new CMultiSelectionTable(i, fw::LayoutSuperCommander(), p);
    });
}
