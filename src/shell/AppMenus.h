// The application's menu bar: one table keyed by menu ID, each item with the
// command number the dispatcher obeys.
#pragma once

#include "platform/ui/Types.h"

#include <memory>
#include <string>
#include <vector>

namespace fw {
class MenuBar;
}

struct SMenuItemEntry {
    std::string text;
    fw::CommandT command = 0;
};

struct SMenuEntry {
    int menuID = 0;
    std::string title;
    std::vector<SMenuItemEntry> items;
};

// Menu 128 is the application menu (its title answers the synthetic title
// command), 129 holds Logout (11293); 134 is installed per session by the
// window hooks and is not in the table.
std::vector<SMenuEntry> const& ApplicationMenus();

// Installs the table's menus into the bar, in table order.
void InstallApplicationMenus(fw::MenuBar& bar);

// The item of a menu bar holding the command (menu ID and item), false when none.
bool FindMenuCommand(fw::MenuBar const& bar, fw::CommandT command, int* menuID, int* item);
