#include "dialogs/AccessDialogClasses.h"

#include "dialogs/ColorDialogs.h"
#include "dialogs/PageSetupDialogs.h"
#include "dialogs/SiteDialogs.h"
#include "dialogs/UserDialogs.h"

#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"

namespace {

template <class T>
void RegisterDialog()
{
    fw::RegisterPaneClass(T::class_ID, [](fw::PaneInfo const& info, QWidget*) -> QWidget* {
        return new T(info, fw::LayoutSuperCommander());
    });
}

} // namespace

void RegisterAccessDialogClasses()
{
    RegisterDialog<CUserManagerDialog>();
    RegisterDialog<CUserDialog>();
    RegisterDialog<CSiteManagerDialog>();
    RegisterDialog<CSiteDialog>();
    RegisterDialog<CPageSetupManagerDialog>();
    RegisterDialog<CColorDialog>();
    fw::RegisterPaneClass<CUserManagerTable>(CUserManagerTable::class_ID);
    fw::RegisterPaneClass<CSiteManagerTable>(CSiteManagerTable::class_ID);
    fw::RegisterPaneClass<CSiteAccessManagerTable>(CSiteAccessManagerTable::class_ID);
    fw::RegisterPaneClass<CPageSetupManagerTable>(CPageSetupManagerTable::class_ID);
    fw::RegisterPaneClass<CColorTable>(CColorTable::class_ID);
}
