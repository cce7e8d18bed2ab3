// A dialog class registered for the layouts: built from the pane information
// with the layout's super commander.
#pragma once

#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"

template <class T>
void RegisterDialogClass()
{
    fw::RegisterPaneClass(T::class_ID, [](fw::PaneInfo const& info, QWidget*) -> QWidget* {
        return new T(info, fw::LayoutSuperCommander());
    });
}
