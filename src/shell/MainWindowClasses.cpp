// The main window's own pane classes (see WindowHooks.h).
#include "shell/WindowHooks.h"

#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "views/IconPageListTable.h"
#include "views/ListPageListTable.h"

// Teaches the pane registry to build the two page-list tables by class ID; each maker asks for the
// layout's super commander when it runs, not at registration.
void RegisterMainWindowClasses()
{
    using P = fw::PaneInfo const&;
    using W = QWidget*;
    fw::RegisterPaneClass(CListPageListTable::class_ID, [](P i, W p) -> QWidget* {
        return new CListPageListTable(i, fw::LayoutSuperCommander(), p);
    });
    fw::RegisterPaneClass(CIconPageListTable::class_ID, [](P i, W p) -> QWidget* {
        return new CIconPageListTable(i, fw::LayoutSuperCommander(), p);
    });
}
