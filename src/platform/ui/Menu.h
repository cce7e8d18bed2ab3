// Menus with numbered items (1 for the first), marks and hierarchical
// submenus, over QMenu. A menu control pops one up and reads the choice as
// an item number within the menu it was made in; a submenu belongs to its
// item and goes with the menu.
//
// Marks are characters as the menus of the layouts keep them (kCheckMark and
// others); any mark shows as Qt's check, the character itself is kept.
#pragma once

#include "platform/ui/Types.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace fw {

constexpr char32_t kNoMark = 0;
constexpr char32_t kCheckMark = 19;

class Menu {
public:
    Menu();
    ~Menu();
    Menu(Menu const&) = delete;
    Menu& operator=(Menu const&) = delete;

    QMenu* GetQMenu() const { return m_Menu.get(); }

    int CountItems() const;
    void AppendItem(std::string const& text);
    // Before item (1-based); past the end appends.
    void InsertItem(int item, std::string const& text);
    void DeleteItem(int item);
    void DeleteAllItems();

    std::string GetItemText(int item) const;
    void SetItemText(int item, std::string const& text);
    void EnableItem(int item, bool enabled);
    bool IsItemEnabled(int item) const;
    void SetItemMark(int item, char32_t mark);
    char32_t GetItemMark(int item) const; // kNoMark also for an item that does not exist

    // Makes sub (owned from now on) the submenu of item; null removes it.
    void SetSubmenu(int item, std::unique_ptr<Menu> sub);
    Menu* GetSubmenu(int item) const;

    // The item of an action of this menu (0: not one of its items).
    int ItemOfAction(QAction const* action) const;
    // The menu (this one or a submenu, at any depth) that holds the action,
    // and its item there; null when none does.
    Menu const* FindAction(QAction const* action, int* item) const;
    QAction* ActionOfItem(int item) const;

private:
    std::unique_ptr<QMenu> m_Menu;
    std::vector<std::unique_ptr<Menu>> m_Subs; // owned submenus, in no order
};

} // namespace fw
