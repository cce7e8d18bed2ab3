/*
 * Ties the class IDs of the input and filter management dialogs to functions that build them for a
 * layout, with the layout's super commander.
 */
#include "dialogs/DialogClasses.h"

#include "dialogs/ConfigureInputDialog.h"
#include "dialogs/ConnectionManagerDialog.h"
#include "dialogs/FilterDialogs.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"

void RegisterDialogClasses()
{
    RegisterFilterDialogClasses();
    fw::RegisterPaneClass(CConfigureInputDialog::class_ID, [](fw::PaneInfo const& i, QWidget*) -> QWidget* {
        return new CConfigureInputDialog(i, fw::LayoutSuperCommander());
    });
    fw::RegisterPaneClass(CConnectionManagerDialog::class_ID, [](fw::PaneInfo const& i, QWidget*) -> QWidget* {
        return new CConnectionManagerDialog(i, fw::LayoutSuperCommander());
    });
    // The table sits inside a window and takes the parent widget, which the two dialogs above
    // ignore.
    fw::RegisterPaneClass(CConnectionTable::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        return new CConnectionTable(i, fw::LayoutSuperCommander(), p);
    });
}
