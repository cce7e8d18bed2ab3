// Menus with numbered items (1 for the first), marks and hierarchical
// submenus, over QMenu. A menu control pops one up and reads the choice as
// an item number within the menu it was made in; a submenu belongs to its
// item and goes with the menu.
//
// Item texts are literal: "R&D" shows an ampersand, no mnemonic. Marks are
// characters: the check mark (18) shows as Qt's check, any other (the
// diamond, 19) is drawn as its own glyph beside the text.
//
// An item may carry a command number (0: none; the menu bar makes up a
// negative one), a style (kStyleBold, kStyleItalic, kStyleUnderline), an
// icon and a font number.
#pragma once

#include "platform/ui/Types.h"

#include <memory>
#include <string>
#include <vector>

class QAction;
class QIcon;
class QImage;
class QMenu;
class QPoint;

namespace fw {

constexpr char32_t kNoMark = 0;
constexpr char32_t kCheckMark = 18;
constexpr char32_t kDiamondMark = 19;

// How a mark other than the check shows where an item's icon goes.
QIcon MarkIcon(char32_t mark);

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

    // Commands of items.
    void SetItemCommand(int item, CommandT command);
    CommandT GetItemCommand(int item) const; // 0 for none
    // The first item with that command, 0 for none.
    int IndexOfCommand(CommandT command) const;
    // A new item after item (0: first), with its command.
    void InsertCommand(std::string const& text, CommandT command, int afterItem);
    // Removes every item with that command.
    void RemoveCommand(CommandT command);

    // Style bits of the item's text, its icon (null: none) and font number.
    void SetItemStyle(int item, int16_t style);
    int16_t GetItemStyle(int item) const;
    void SetItemIcon(int item, QImage const& icon);
    void SetItemFontNumber(int item, int32_t fontNumber);

    // The menu's number (menu bars find menus by it).
    void SetMenuID(int id) { m_MenuID = id; }
    int GetMenuID() const { return m_MenuID; }

    // Pops the menu up at a global point with no item selected.
    void PopUpAt(QPoint global);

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
    int m_MenuID = 0;
    std::vector<std::unique_ptr<Menu>> m_Subs; // owned submenus, in no order
};

} // namespace fw
