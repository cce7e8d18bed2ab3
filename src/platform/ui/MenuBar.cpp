/*
 * Runs a QMenuBar over a list of Menus: choices go out as commands, and command status comes back
 * as enabled state, mark and text. InstallMenu passes a menu to Adopt, which connects its signals
 * and gives standard keys. From then on opening a menu leads to UpdateMenu, and a choice leads to
 * Chosen, which dispatches and asks for a later refresh of all menus. m_Menus follows the order of
 * the bar, and m_Adopted holds the QMenus already connected.
 */
#include "platform/ui/MenuBar.h"

#include "platform/ui/DialogBox.h"
#include "platform/ui/EventGuard.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>

namespace fw {

MenuBar::MenuBar() : m_Bar(new QMenuBar) {}

MenuBar::~MenuBar()
{
    // The menus' QMenus go before a bar the window may still own.
    if (m_Bar)
        m_Bar->clear();
    // Must happen here and not be left to the members' own destruction: m_Adopted is declared
    // after m_Menus and would be gone first, while each dying QMenu still erases itself from it.
    m_Menus.clear();
    // Once a window has taken the bar as its child, the window deletes it; if that has happened
    // already, the QPointer is null.
    if (m_Bar && m_Bar->parent() == nullptr)
        delete m_Bar.data();
}

void MenuBar::InstallMenu(std::unique_ptr<Menu> menu, int beforeID)
{
    if (!menu)
        return;
    auto before = std::find_if(m_Menus.begin(), m_Menus.end(),
                               [&](auto const& m) { return beforeID != 0 && m->GetMenuID() == beforeID; });
    // No match gives a null action for Qt and end() for the vector, and both mean last, so the two
    // orders stay the same.
    QAction* beforeAction = before != m_Menus.end() ? (*before)->GetQMenu()->menuAction() : nullptr;
    m_Bar->insertMenu(beforeAction, menu->GetQMenu());
    Adopt(*menu);
    m_Menus.insert(before, std::move(menu));
}

namespace {
Menu* FindMenu(Menu* menu, int menuID)
{
    if (menu->GetMenuID() == menuID)
        return menu;
    for (int i = 1; i <= menu->CountItems(); ++i)
        if (Menu* sub = menu->GetSubmenu(i))
            if (Menu* found = FindMenu(sub, menuID))
                return found;
    return nullptr;
}
} // namespace

Menu* MenuBar::FetchMenu(int menuID) const
{
    for (auto const& m : m_Menus)
        if (Menu* found = FindMenu(m.get(), menuID))
            return found;
    return nullptr;
}

// Looks only at the menus of the bar itself, so a submenu's number gives null. The signal
// connections and the m_Adopted entry stay, and installing the menu again connects nothing twice.
std::unique_ptr<Menu> MenuBar::RemoveMenu(int menuID)
{
    auto it = std::find_if(m_Menus.begin(), m_Menus.end(), [&](auto const& m) { return m->GetMenuID() == menuID; });
    if (it == m_Menus.end())
        return nullptr;
    std::unique_ptr<Menu> menu = std::move(*it);
    m_Menus.erase(it);
    m_Bar->removeAction(menu->GetQMenu()->menuAction());
    return menu;
}

std::vector<int> MenuBar::MenuIDs() const
{
    std::vector<int> ids;
    for (auto const& m : m_Menus)
        ids.push_back(m->GetMenuID());
    return ids;
}

CommandT MenuBar::CommandOfItem(Menu const& menu, int item)
{
    // Item 0, the title, has no action to carry a command, so its command is made up from the
    // numbers.
    CommandT own = item > 0 ? menu.GetItemCommand(item) : 0;
    return own != 0 ? own : SyntheticCommand(menu.GetMenuID(), item);
}

QKeySequence MenuBar::StandardKeys(CommandT command)
{
    switch (command) {
    case 3: return QKeySequence(QKeySequence::Open);
    case 8: return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    case 9: return QKeySequence(QKeySequence::Print);
    case 10: return QKeySequence(QKeySequence::Quit);
    case 13: return QKeySequence(QKeySequence::Copy);
    case 11291: return QKeySequence(QKeySequence::Close);
    default: return {};
    }
}

void MenuBar::SetItemShortcut(Menu& menu, int item, QKeySequence const& keys)
{
    if (QAction* a = menu.ActionOfItem(item)) {
        a->setShortcut(keys);
        a->setShortcutContext(Qt::ApplicationShortcut);
    }
}

// May be called again for the same menu, as UpdateMenu does: the window title is set only while
// empty, signals are connected once, and a standard key is given only to an item without a key, so
// one set by SetItemShortcut stays.
void MenuBar::Adopt(Menu& menu)
{
    QMenu* q = menu.GetQMenu();
    // The open menu's window is named as its title: the window system (and
    // whoever reads it, a screen reader or a test) tells the menus apart.
    if (q->windowTitle().isEmpty() && !q->title().isEmpty()) {
        QString title = q->title(); // without its Alt key's mark
        // Doubled ampersands are parked as character 1 while single ones are removed: "&File"
        // becomes "File" and "R&&D" becomes "R&D".
        title.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(QLatin1Char('&')).replace(QChar(1), QLatin1Char('&'));
        q->setWindowTitle(title);
    }
    if (m_Adopted.insert(q).second) {
        // The raw pointer holds for as long as the signals can come, since the Menu owns the QMenu
        // that sends them.
        Menu* m = &menu;
        connect(q, &QMenu::aboutToShow, this, [this, m] {
            if (m_BeforeOpening)
                m_BeforeOpening();
            UpdateMenu(*m);
        });
        // Only the menu's own items: a submenu's choice is its submenu's.
        connect(q, &QMenu::triggered, this, [this, m](QAction* a) {
            if (m->ItemOfAction(a) != 0)
                Chosen(*m, a);
        });
        // Without this, a later QMenu made at the same address would pass for connected and its
        // choices would go unheard.
        connect(q, &QObject::destroyed, this, [this, q] { m_Adopted.erase(q); });
    }
    for (int i = 1; i <= menu.CountItems(); ++i) {
        if (QAction* a = menu.ActionOfItem(i); a != nullptr && a->shortcut().isEmpty()) {
            QKeySequence keys = StandardKeys(menu.GetItemCommand(i));
            if (!keys.isEmpty())
                SetItemShortcut(menu, i, keys);
        }
        if (Menu* sub = menu.GetSubmenu(i))
            Adopt(*sub);
    }
}

void MenuBar::Chosen(Menu& menu, QAction* action)
{
    int item = menu.ItemOfAction(action);
    CommandT command = CommandOfItem(menu, item);
    // The status may have changed since the menu was drawn (a key typed
    // after a state change): asked once more.
    if (DispatchCommandStatus(command).enabled)
        DispatchCommand(command);
    // Also done when the command was refused, so that the item comes to show its present status.
    InvalidateMenus();
}

// A status that uses no mark or gives no name leaves the item's present mark or text as it is.
void MenuBar::UpdateMenu(Menu& menu)
{
    Adopt(menu); // items and submenus added since
    for (int i = 1; i <= menu.CountItems(); ++i) {
        if (Menu* sub = menu.GetSubmenu(i)) {
            UpdateMenu(*sub); // the item only opens its submenu
            continue;
        }
        CommandStatus status = DispatchCommandStatus(CommandOfItem(menu, i));
        menu.EnableItem(i, status.enabled);
        if (status.usesMark)
            menu.SetItemMark(i, status.mark);
        if (!status.name.empty())
            menu.SetItemText(i, status.name);
    }
}

void MenuBar::UpdateMenus()
{
    // Cleared before the pass, so that an InvalidateMenus called during it schedules another.
    m_UpdatePending = false;
    for (auto const& m : m_Menus)
        UpdateMenu(*m);
}

void MenuBar::InvalidateMenus()
{
    if (m_UpdatePending)
        return;
    m_UpdatePending = true;
    // Calls made before the timer fires share one pass. With this as its context, the timer does
    // nothing once the menu bar is destroyed.
    QTimer::singleShot(0, this, [this] { RunGuarded([this] { UpdateMenus(); }); });
}

} // namespace fw
