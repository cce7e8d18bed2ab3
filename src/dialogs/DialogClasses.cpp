#include "dialogs/DialogClasses.h"

#include "dialogs/ConfigureInputDialog.h"
#include "dialogs/FilterDialogs.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"

void RegisterDialogClasses()
{
    RegisterFilterDialogClasses();
    fw::RegisterPaneClass(CConfigureInputDialog::class_ID, [](fw::PaneInfo const& i, QWidget*) -> QWidget* {
        return new CConfigureInputDialog(i, fw::LayoutSuperCommander());
    });
}
