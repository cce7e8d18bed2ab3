/*
 * Registers, under the class ID of each table, a creator that makes a new table from a pane record
 * and a parent widget.
 */
#include "views/PageListClasses.h"

#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "views/IconPageListTable.h"
#include "views/ListPageListTable.h"
#include "views/SepsView.h"

void RegisterPageListClasses()
{
    // LayoutSuperCommander() is called inside the creator, so the commander is read when a table
    // is made, not at registration.
    fw::RegisterPaneClass(CListPageListTable::class_ID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
        return new CListPageListTable(info, fw::LayoutSuperCommander(), parent);
    });
    fw::RegisterPaneClass(CIconPageListTable::class_ID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
        return new CIconPageListTable(info, fw::LayoutSuperCommander(), parent);
    });
    fw::RegisterPaneClass(CSepsView::class_ID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
        return new CSepsView(info, fw::LayoutSuperCommander(), parent);
    });
}
