#include "dialogs/ModalDialogClasses.h"

#include "dialogs/ConfigureDialog.h"
#include "dialogs/LogViewDialog.h"
#include "dialogs/MultiSelectionDialog.h"
#include "dialogs/OperateDialog.h"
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

void RegisterModalDialogClasses()
{
    RegisterDialog<COperateDialog>();
    RegisterDialog<CMultiSelectionDialog>();
    RegisterDialog<CLogViewDialog>();
    RegisterDialog<CConfigureDialog>();
    fw::RegisterPaneClass(CMultiSelectionTable::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        return new CMultiSelectionTable(i, fw::LayoutSuperCommander(), p);
    });
}
