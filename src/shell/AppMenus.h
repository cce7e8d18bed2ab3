// The application's menu bar: one table keyed by menu ID, each item with the
// command number the dispatcher obeys.
#pragma once

#include "platform/ui/Types.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fw {
class MenuBar;
}

struct SMenuItemEntry {
    SMenuItemEntry(std::string t, fw::CommandT c, std::string k = {})
        : text(std::move(t)), command(c), keys(std::move(k))
    {
    }
    std::string text;
    fw::CommandT command = 0;
    // The item's key in QKeySequence's portable text ("Ctrl+R"); empty: the
    // platform's standard key of the command, if it has one.
    std::string keys;
};

struct SMenuEntry {
    int menuID = 0;
    std::string title;
    std::vector<SMenuItemEntry> items;
};

// The bar as a Linux program has it: File (129, with Logout 11293 and Quit)
// first, Help (128, whose title answers the synthetic title command that a
// dialog in front leaves enabled) last; 134 is installed per session by the
// window hooks, after them, and is not in the table. Every floating window
// and palette has its item. The keys avoid what the application's own key
// handling takes (Space, Return, Escape, the arrows, F1 to F15) and plain
// letters, which fields and lists need. A title's "&" marks its Alt key.
std::vector<SMenuEntry> const& ApplicationMenus();

// Installs the table's menus into the bar, in table order.
void InstallApplicationMenus(fw::MenuBar& bar);

// The item of a menu bar holding the command (menu ID and item), false when none.
bool FindMenuCommand(fw::MenuBar const& bar, fw::CommandT command, int* menuID, int* item);
