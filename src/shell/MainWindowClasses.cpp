// The main window's pane classes (see WindowHooks.h).
#include "shell/WindowHooks.h"

#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Registry.h"
#include "platform/ui/View.h"
#include "views/IconPageListTable.h"
#include "views/ListPageListTable.h"

namespace {

using P = fw::PaneInfo const&;
using W = QWidget*;

void RegisterUnlessKnown(char const (&id)[5], fw::PaneFactory factory)
{
    fw::ClassIDT const classID = fw::FourCharCode(id);
    if (!fw::IsPaneClassRegistered(classID))
        fw::RegisterPaneClass(classID, std::move(factory));
}

QWidget* PlainView(P i, W p)
{
    return new fw::View(i, p);
}

} // namespace

void RegisterMainWindowClasses()
{
    fw::RegisterPaneClass(CListPageListTable::class_ID, [](P i, W p) -> QWidget* {
        return new CListPageListTable(i, fw::LayoutSuperCommander(), p);
    });
    fw::RegisterPaneClass(CIconPageListTable::class_ID, [](P i, W p) -> QWidget* {
        return new CIconPageListTable(i, fw::LayoutSuperCommander(), p);
    });

    // Stand-ins until the real classes register.
    RegisterUnlessKnown("ROAM", PlainView);
    RegisterUnlessKnown("RULE", PlainView);
    RegisterUnlessKnown("CORN", PlainView);
    RegisterUnlessKnown("NAVG", PlainView);
    RegisterUnlessKnown("INFO", PlainView);
    RegisterUnlessKnown("TBAR", PlainView);
    RegisterUnlessKnown("DGTB", PlainView);
    RegisterUnlessKnown("DPTB", PlainView);
    RegisterUnlessKnown("POSN", [](P i, W p) -> QWidget* { return new fw::StaticText(i, {}, 0, p); });
    RegisterUnlessKnown("DOCK", [](P i, W p) -> QWidget* {
        return new fw::TabsControl(i, fw::LayoutValueMessage(), fw::LayoutStringList("items"), fw::LayoutInt("value", 1),
                                   p);
    });
}
