/*
 * Keeps the pane factories in one map by class ID; CreatePane looks a factory up and calls it, and
 * registering an empty factory removes the ID.
 */
#include "platform/ui/Registry.h"

#include <map>

namespace fw {

namespace {

// Built on the first call, so registration also works from static initialisers of other source
// files.
std::map<ClassIDT, PaneFactory>& Factories()
{
    static std::map<ClassIDT, PaneFactory> factories;
    return factories;
}

} // namespace

void RegisterPaneClass(ClassIDT classID, PaneFactory factory)
{
    if (factory)
        Factories()[classID] = std::move(factory);
    else
        Factories().erase(classID);
}

bool IsPaneClassRegistered(ClassIDT classID)
{
    return Factories().count(classID) != 0;
}

void ForgetPaneClasses()
{
    Factories().clear();
}

QWidget* CreatePane(PaneInfo const& info, QWidget* parent)
{
    // Looked up with find, because operator[] would leave an empty factory behind for an unknown
    // ID.
    auto it = Factories().find(info.classID);
    if (it == Factories().end())
        return nullptr;
    return it->second(info, parent);
}

} // namespace fw
