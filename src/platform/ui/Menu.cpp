#include "platform/ui/Menu.h"

#include <QAction>
#include <QMenu>

#include <algorithm>

namespace fw {

namespace {
constexpr char const* kMarkProperty = "fwMark";
} // namespace

Menu::Menu() : m_Menu(std::make_unique<QMenu>()) {}

Menu::~Menu()
{
    // The submenus' QMenus go first, while the actions that show them exist.
    for (QAction* a : m_Menu->actions())
        a->setMenu(static_cast<QMenu*>(nullptr));
    m_Subs.clear();
}

int Menu::CountItems() const
{
    return int(m_Menu->actions().size());
}

QAction* Menu::ActionOfItem(int item) const
{
    QList<QAction*> actions = m_Menu->actions();
    return item >= 1 && item <= actions.size() ? actions[item - 1] : nullptr;
}

void Menu::AppendItem(std::string const& text)
{
    m_Menu->addAction(QString::fromStdString(text));
}

void Menu::InsertItem(int item, std::string const& text)
{
    QAction* before = ActionOfItem(item);
    auto* action = new QAction(QString::fromStdString(text), m_Menu.get());
    m_Menu->insertAction(before, action);
}

void Menu::DeleteItem(int item)
{
    QAction* action = ActionOfItem(item);
    if (action == nullptr)
        return;
    SetSubmenu(item, nullptr);
    m_Menu->removeAction(action);
    delete action;
}

void Menu::DeleteAllItems()
{
    while (CountItems() > 0)
        DeleteItem(CountItems());
}

std::string Menu::GetItemText(int item) const
{
    QAction* action = ActionOfItem(item);
    return action != nullptr ? action->text().toStdString() : std::string();
}

void Menu::SetItemText(int item, std::string const& text)
{
    if (QAction* action = ActionOfItem(item))
        action->setText(QString::fromStdString(text));
}

void Menu::EnableItem(int item, bool enabled)
{
    if (QAction* action = ActionOfItem(item))
        action->setEnabled(enabled);
}

bool Menu::IsItemEnabled(int item) const
{
    QAction* action = ActionOfItem(item);
    return action != nullptr && action->isEnabled();
}

void Menu::SetItemMark(int item, char32_t mark)
{
    QAction* action = ActionOfItem(item);
    if (action == nullptr)
        return;
    action->setProperty(kMarkProperty, uint(mark));
    action->setCheckable(mark != kNoMark);
    action->setChecked(mark != kNoMark);
}

char32_t Menu::GetItemMark(int item) const
{
    QAction* action = ActionOfItem(item);
    return action != nullptr ? char32_t(action->property(kMarkProperty).toUInt()) : kNoMark;
}

void Menu::SetSubmenu(int item, std::unique_ptr<Menu> sub)
{
    QAction* action = ActionOfItem(item);
    if (action == nullptr)
        return;
    if (Menu* old = GetSubmenu(item)) {
        action->setMenu(static_cast<QMenu*>(nullptr));
        std::erase_if(m_Subs, [old](std::unique_ptr<Menu> const& m) { return m.get() == old; });
    }
    if (sub) {
        action->setMenu(sub->GetQMenu());
        m_Subs.push_back(std::move(sub));
    }
}

Menu* Menu::GetSubmenu(int item) const
{
    QAction* action = ActionOfItem(item);
    if (action == nullptr || action->menu<QMenu*>() == nullptr)
        return nullptr;
    for (auto const& m : m_Subs)
        if (m->GetQMenu() == action->menu<QMenu*>())
            return m.get();
    return nullptr;
}

int Menu::ItemOfAction(QAction const* action) const
{
    QList<QAction*> actions = m_Menu->actions();
    for (int i = 0; i < actions.size(); ++i)
        if (actions[i] == action)
            return i + 1;
    return 0;
}

Menu const* Menu::FindAction(QAction const* action, int* item) const
{
    if (int n = ItemOfAction(action); n != 0) {
        *item = n;
        return this;
    }
    for (auto const& m : m_Subs)
        if (Menu const* found = m->FindAction(action, item))
            return found;
    return nullptr;
}

} // namespace fw
