/*
 * Makes the dialogs known to the layout loader: six windows are registered by type alone, five
 * tables under their own class_ID. The call has to come before the first layout that uses one of
 * them is loaded, and a further class needs its own line here.
 */
#include "dialogs/AccessDialogClasses.h"

#include "dialogs/ColorDialogs.h"
#include "dialogs/PageSetupDialogs.h"
#include "dialogs/SiteDialogs.h"
#include "dialogs/UserDialogs.h"

#include "dialogs/DialogRegistration.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"

void RegisterAccessDialogClasses()
{
    RegisterDialogClass<CUserManagerDialog>();
    RegisterDialogClass<CUserDialog>();
    RegisterDialogClass<CSiteManagerDialog>();
    RegisterDialogClass<CSiteDialog>();
    RegisterDialogClass<CPageSetupManagerDialog>();
    RegisterDialogClass<CColorDialog>();
    fw::RegisterPaneClass<CUserManagerTable>(CUserManagerTable::class_ID);
    fw::RegisterPaneClass<CSiteManagerTable>(CSiteManagerTable::class_ID);
    fw::RegisterPaneClass<CSiteAccessManagerTable>(CSiteAccessManagerTable::class_ID);
    fw::RegisterPaneClass<CPageSetupManagerTable>(CPageSetupManagerTable::class_ID);
    fw::RegisterPaneClass<CColorTable>(CColorTable::class_ID);
}
