// The menu bar: the program's menus by number, their command status and
// their keys.
//
// Each item stands for a command: its own number, else the one the framework
// makes up from the menu and item numbers (SyntheticCommand; the title of
// menu 128 is -8388608). The menus ask the command status (enabled, mark,
// name) along the target chain (DispatchCommandStatus) just before one
// opens (after SetBeforeOpening's function) and at the next idle pass after
// InvalidateMenus. Choosing an item,
// or typing its key, asks once more and dispatches the command only when it
// is enabled.
//
// Keys are application-wide: a floating palette in front does not stop the
// main window's menu keys (the bar must be shown in a window). Commands 3
// (Open), 8 (Page Setup), 9 (Print), 10 (Quit), 13 (Copy) and 11291 (Close)
// get the platform's standard keys.
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/Menu.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QMenuBar;

namespace fw {

class MenuBar : public QObject {
public:
    MenuBar();
    ~MenuBar() override;

    // The Qt bar (owned here until a window takes it as its child).
    QMenuBar* GetQMenuBar() const { return m_Bar; }

    // Installs the menu (owned from now on) before menu beforeID; 0 or an
    // unknown number: last.
    void InstallMenu(std::unique_ptr<Menu> menu, int beforeID = 0);
    // A menu of the bar or a submenu at any depth, by number.
    Menu* FetchMenu(int menuID) const;
    // Takes a menu of the bar off it.
    std::unique_ptr<Menu> RemoveMenu(int menuID);
    std::vector<int> MenuIDs() const;

    // The command of an item (0: the menu's title), its own or made up.
    static CommandT CommandOfItem(Menu const& menu, int item);

    // The item's key; the standard keys of the commands above come by themselves.
    void SetItemShortcut(Menu& menu, int item, QKeySequence const& keys);
    static QKeySequence StandardKeys(CommandT command);

    // Run as a menu is about to open, before its items' status is asked:
    // whoever keeps the state that status is read from brings it up to
    // date there, so that the menu shows the state of the moment.
    void SetBeforeOpening(std::function<void()> before) { m_BeforeOpening = std::move(before); }

    // Asks the status of every item of every menu now.
    void UpdateMenus();
    // Asks it at the next idle pass.
    void InvalidateMenus();

private:
    void Adopt(Menu& menu);
    void UpdateMenu(Menu& menu);
    void Chosen(Menu& menu, QAction* action);

    QPointer<QMenuBar> m_Bar;
    std::vector<std::unique_ptr<Menu>> m_Menus; // in the bar's order
    std::set<QMenu*> m_Adopted;
    bool m_UpdatePending = false;
    std::function<void()> m_BeforeOpening;
};

} // namespace fw
