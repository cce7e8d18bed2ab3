/*
 * Holds the application's menus as one constant table, builds the menu bar from it and finds where
 * a command sits in a bar. InstallApplicationMenus turns each table entry into a menu, hands it to
 * the bar and then sets the entry's shortcuts. FindMenuCommand reads the bar instead of the table,
 * so it also sees menus that came from elsewhere. Item positions count from 1 in both functions,
 * while the table's vectors count from 0.
 */
#include "shell/AppMenus.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

// The table is built on the first call and lives until the program ends, so the returned reference
// can be kept.
std::vector<SMenuEntry> const& ApplicationMenus()
{
    // Each entry gives the menu ID, the title and the items as text, command and optional keys.
    // The order here is the order of installation, not that of the IDs: 128 comes last. Texts
    // repeat between menus ("Dot Gain" is 11315 under View and 6000 under Window), so an item is
    // told apart by its command. Each key sequence stands once; Qt treats one shared by two active
    // shortcuts as ambiguous and triggers neither normally.
    static std::vector<SMenuEntry> const menus = {
        {129,
         "&File",
         {{"Open Folder with Filter...", 3},
          {"Import Colours...", 161},
          {"Import Dot Gain...", 162},
          {"Import Spectral Data...", 163},
          {"Export Colours...", 171},
          {"Export Dot Gain...", 172},
          {"Export Spectral Data...", 173},
          {"Page Setup...", 8, "Ctrl+Shift+P"},
          {"Print...", 9, "Ctrl+P"},
          {"Print One", 17},
          {"Print to Fit...", 11295},
          {"Close Window", 11291, "Ctrl+W"},
          {"Logout", 11293},
          {"Quit", 10, "Ctrl+Q"}}},
        {130, "&Edit", {{"Copy", 13, "Ctrl+C"}, {"Options...", 4000, "Ctrl+,"}}},
        {131,
         "&Job",
         {{"Incremental Refresh", 221, "Ctrl+Alt+R"},
          {"Full Refresh", 222, "Ctrl+Shift+R"},
          {"Automatic Refresh", 223},
          {"Direct RIP Mode", 211},
          {"Held RIP Mode", 212},
          {"Find Job...", 11332, "Ctrl+F"},
          {"Find Again", 11333, "Ctrl+G"},
          {"Remap Pages", 11335},
          {"Apply Down-Sample Options", 11336}}},
        {132,
         "&View",
         {{"Show Negative", 11311},
          {"Trap Black", 11312},
          {"Trap Colour", 113119},
          {"View Black", 11313},
          {"Ink Limits", 11314},
          {"Dot Gain", 11315},
          {"Tone Curve", 113116},
          {"Compare Separations", 11316},
          {"Gamut Check", 113118},
          {"Actual Pixels", 11321, "Ctrl+1"},
          {"Best Fit", 11322, "Ctrl+0"},
          {"Zoom In", 11323, "Ctrl++"},
          {"Zoom Out", 11324, "Ctrl+-"},
          {"Rotate Left", 11325, "Ctrl+["},
          {"Rotate Right", 11326, "Ctrl+]"},
          {"Mirror", 11327},
          {"View Selection", 11328},
          {"Duplex View", 11329},
          {"Square Pixels", 113211},
          {"Separation Layout 1", 201},
          {"Separation Layout 2", 202},
          {"Separation Layout 3", 203},
          {"No Cylinder Seam", 231},
          {"Seam Across", 232},
          {"Seam Down", 233},
          {"Rulers", 113110, "Ctrl+R"},
          {"Grid Lines", 113111, "Ctrl+'"},
          {"Full Screen", 113115, "Ctrl+Shift+F"}}},
        {133,
         "&Tools",
         {{"Hand", 241},
          {"Selection", 242},
          {"Measurement Tools", 243, "Ctrl+T"},
          {"Zoom In Tool", 245},
          {"Zoom Out Tool", 246},
          {"Zoom Area Tool", 247},
          {"Object Measurement 1D", 251},
          {"Object Measurement 2D", 252},
          {"Screen Measurement", 253},
          {"Automatic Screen Measurement", 254},
          {"Colour Measurement", 255},
          {"Density Measurement", 256},
          {"Barcode", 257},
          {"Surface Pattern", 258}}},
        {135,
         "&Window",
         {{"Control Box", 113112, "Ctrl+Shift+B"},
          {"Tool Strip", 113113},
          {"Status Bar", 113114},
          {"Navigator", 11318, "Ctrl+Shift+N"},
          {"Magnifier", 11319, "Ctrl+Shift+M"},
          {"Separations", 32523, "Ctrl+Shift+S"},
          {"Input Bar", 191},
          {"Tools Bar", 192},
          {"Zoom Bar", 193},
          {"Rulers Bar", 194},
          {"View Bar", 195},
          {"Ink Bar", 196},
          {"Dot Gain", 6000},
          {"Selection", 6400},
          {"Tone Curve", 6600},
          {"Spectral Data", 9000},
          {"Light Source", 9400}}},
        {136,
         "&Manage",
         {{"Inputs...", 5000, "Ctrl+I"},
          {"Filters...", 14000},
          {"Colours...", 12000},
          {"Users...", 29200},
          {"Sites...", 29100},
          {"Page Setups...", 29500},
          {"Event Log...", 29600, "Ctrl+L"}}},
        {128, "&Help", {{"About Quarryview", 1}}},
    };
    return menus;
}

void InstallApplicationMenus(fw::MenuBar& bar)
{
    for (SMenuEntry const& entry : ApplicationMenus()) {
        auto menu = std::make_unique<fw::Menu>();
        menu->SetMenuID(entry.menuID);
        // The & in a title marks the letter Qt uses with Alt to open the menu.
        menu->GetQMenu()->setTitle(QString::fromStdString(entry.title));
        for (SMenuItemEntry const& item : entry.items) {
            // The new item goes to the end, so CountItems below is its own position. A command of
            // 0 in the table would leave the item without one.
            menu->AppendItem(item.text);
            if (item.command != 0)
                menu->SetItemCommand(menu->CountItems(), item.command);
        }
        // Taken before the move, which leaves menu null. The shortcuts are set through this
        // reference, so the bar must keep the same object alive. Table index i is item i + 1.
        fw::Menu& installed = *menu;
        bar.InstallMenu(std::move(menu));
        // After the bar's standard keys: the table's own win.
        for (size_t i = 0; i < entry.items.size(); ++i)
            if (!entry.items[i].keys.empty())
                bar.SetItemShortcut(installed, int(i) + 1,
                                    QKeySequence::fromString(QString::fromStdString(entry.items[i].keys)));
    }
}

// Searches the menus in the order of MenuIDs and stops at the first match. With the table's menus,
// command 10 (Quit) gives menu 129 and item 14.
bool FindMenuCommand(fw::MenuBar const& bar, fw::CommandT command, int* menuID, int* item)
{
    for (int id : bar.MenuIDs()) {
        fw::Menu* menu = bar.FetchMenu(id);
        // An ID for which the bar returns no menu is skipped, and the search goes on.
        if (menu == nullptr)
            continue;
        // Positions start at 1, so a result of 0 or less counts as not found in this menu.
        if (int i = menu->IndexOfCommand(command); i > 0) {
            *menuID = id;
            *item = i;
            return true;
        }
    }
    // *menuID and *item are left as they were; a caller must test the result before using them.
    return false;
}
