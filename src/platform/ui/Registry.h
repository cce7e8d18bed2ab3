// The pane classes by class ID: the window layouts name the class of each
// pane by four characters, and the program registers a factory per ID before
// it builds its first window. Registering an ID again replaces its factory.
#pragma once

#include "platform/ui/Pane.h"

#include <functional>

class QWidget;

namespace fw {

// Builds a pane of its class from the pane information, inside parent.
using PaneFactory = std::function<QWidget*(PaneInfo const& info, QWidget* parent)>;

void RegisterPaneClass(ClassIDT classID, PaneFactory factory);
bool IsPaneClassRegistered(ClassIDT classID);
void ForgetPaneClasses();

// A new pane of the class named in info.classID; null when no factory is
// registered for it or the factory made nothing.
QWidget* CreatePane(PaneInfo const& info, QWidget* parent);

// The factory of a class T constructible from (PaneInfo, QWidget* parent).
template <class T>
void RegisterPaneClass(ClassIDT classID)
{
    RegisterPaneClass(classID, [](PaneInfo const& info, QWidget* parent) -> QWidget* { return new T(info, parent); });
}

} // namespace fw
