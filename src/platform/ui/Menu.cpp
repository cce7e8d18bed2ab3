/*
 * Keeps a menu's items as the QActions of one QMenu, addressed by their position from 1, with the
 * literal text, mark, command, style and icon stored as dynamic properties on the action. Item
 * numbers are turned into actions by ActionOfItem; a number out of range gives null, which setters
 * ignore and getters answer with an empty value. Numbers are positions, so inserting or deleting
 * an item shifts those after it. A submenu is shown by its item's action but owned in m_Subs, and
 * the two are matched by the QMenu pointer.
 */
#include "platform/ui/Menu.h"

#include "platform/ui/TextTraits.h"

#include <QAction>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace fw {

namespace {
// A property never set reads as an invalid QVariant, which converts to 0, an empty text or a null
// icon: a new item needs no setup to have no mark, no command and no style.
constexpr char const* kMarkProperty = "fwMark";
constexpr char const* kTextProperty = "fwText";
constexpr char const* kCommandProperty = "fwCommand";
constexpr char const* kStyleProperty = "fwStyle";
constexpr char const* kIconProperty = "fwIcon";

// Qt reads "&" as a mnemonic; the menus' texts are literal.
QString QtText(std::string const& text)
{
    return QString::fromStdString(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Keeps the text twice: for "R&D" the property holds "R&D", which GetItemText returns, while Qt is
// given "R&&D".
void SetText(QAction* action, std::string const& text)
{
    action->setProperty(kTextProperty, QString::fromStdString(text));
    action->setText(QtText(text));
}

} // namespace

// A mark other than the check, drawn as its glyph (the diamond as the
// geometric diamond), where Qt puts an item's icon.
QIcon MarkIcon(char32_t mark)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    if (mark == kDiamondMark) {
        QPointF pts[] = {{8, 3}, {13, 8}, {8, 13}, {3, 8}};
        p.drawPolygon(pts, 4);
    } else {
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromUcs4(&mark, 1));
    }
    return QIcon(pm);
}

namespace {

// The mark's glyph and the item's icon share the action's single icon place. A drawn mark wins;
// the icon waits in its property and comes back once the mark is none or the check.
void ShowIconOrMark(QAction* action)
{
    auto mark = char32_t(action->property(kMarkProperty).toUInt());
    if (mark != kNoMark && mark != kCheckMark)
        action->setIcon(MarkIcon(mark));
    else
        action->setIcon(action->property(kIconProperty).value<QIcon>());
}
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
    // The range test comes first because QList does not accept an index outside it; item 1 is
    // actions[0].
    return item >= 1 && item <= actions.size() ? actions[item - 1] : nullptr;
}

void Menu::AppendItem(std::string const& text)
{
    SetText(m_Menu->addAction(QString()), text);
}

void Menu::InsertItem(int item, std::string const& text)
{
    QAction* before = ActionOfItem(item);
    auto* action = new QAction(m_Menu.get());
    SetText(action, text);
    // A null before appends, so 0 or a negative item also puts the new one last. insertAction
    // takes no ownership, hence the QMenu as the action's parent above.
    m_Menu->insertAction(before, action);
}

void Menu::DeleteItem(int item)
{
    QAction* action = ActionOfItem(item);
    if (action == nullptr)
        return;
    // The submenu has to go while the item can still be found: m_Subs is searched through the
    // item's action, and without this the submenu would stay there until the whole menu is
    // destroyed.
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
    return action != nullptr ? action->property(kTextProperty).toString().toStdString() : std::string();
}

void Menu::SetItemText(int item, std::string const& text)
{
    if (QAction* action = ActionOfItem(item))
        SetText(action, text);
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
    // Both are set on each change, so going from the check to another mark also takes Qt's check
    // away.
    action->setCheckable(mark == kCheckMark);
    action->setChecked(mark == kCheckMark);
    ShowIconOrMark(action);
}

void Menu::SetItemCommand(int item, CommandT command)
{
    if (QAction* action = ActionOfItem(item))
        action->setProperty(kCommandProperty, int(command));
}

CommandT Menu::GetItemCommand(int item) const
{
    QAction* action = ActionOfItem(item);
    return action != nullptr ? CommandT(action->property(kCommandProperty).toInt()) : 0;
}

// Command 0 finds the first item that has no command of its own.
int Menu::IndexOfCommand(CommandT command) const
{
    for (int i = 1; i <= CountItems(); ++i)
        if (GetItemCommand(i) == command)
            return i;
    return 0;
}

void Menu::InsertCommand(std::string const& text, CommandT command, int afterItem)
{
    // With three items, afterItem 9 is clamped to 3 and the new item becomes number 4; -1 is
    // clamped to 0 and it becomes number 1.
    int at = std::clamp(afterItem, 0, CountItems()) + 1;
    InsertItem(at, text);
    SetItemCommand(at, command);
}

void Menu::RemoveCommand(CommandT command)
{
    // Runs from the end because a deletion shifts only the items after it, which have been looked
    // at already.
    for (int i = CountItems(); i >= 1; --i)
        if (GetItemCommand(i) == command)
            DeleteItem(i);
}

void Menu::SetItemStyle(int item, int16_t style)
{
    QAction* action = ActionOfItem(item);
    if (action == nullptr)
        return;
    // The whole value is kept, so GetItemStyle also returns bits that the font below does not
    // show.
    action->setProperty(kStyleProperty, int(style));
    QFont f = action->font();
    f.setBold((style & kStyleBold) != 0);
    f.setItalic((style & kStyleItalic) != 0);
    f.setUnderline((style & kStyleUnderline) != 0);
    action->setFont(f);
}

int16_t Menu::GetItemStyle(int item) const
{
    QAction* action = ActionOfItem(item);
    return action != nullptr ? int16_t(action->property(kStyleProperty).toInt()) : 0;
}

void Menu::SetItemIcon(int item, QImage const& icon)
{
    QAction* action = ActionOfItem(item);
    if (action == nullptr)
        return;
    // A null image stores an empty icon, with which ShowIconOrMark clears the one shown.
    action->setProperty(kIconProperty, icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)));
    ShowIconOrMark(action);
}

void Menu::SetItemFontNumber(int item, int32_t fontNumber)
{
    QAction* action = ActionOfItem(item);
    if (action == nullptr)
        return;
    // Starting from the action's own font keeps the bold, italic and underline set by
    // SetItemStyle. A number without a family falls back to the application's default font.
    QFont f = action->font();
    QString family = FontFamilyOfNumber(fontNumber);
    f.setFamily(family.isEmpty() ? QFont().family() : family);
    action->setFont(f);
}

void Menu::PopUpAt(QPoint global)
{
    m_Menu->setActiveAction(nullptr);
    // popup returns at once; the choice arrives later through the QMenu's signals.
    m_Menu->popup(global);
}

char32_t Menu::GetItemMark(int item) const
{
    QAction* action = ActionOfItem(item);
    return action != nullptr ? char32_t(action->property(kMarkProperty).toUInt()) : kNoMark;
}

// Replaces the submenu in two steps, first taking the old one off the action and only then
// destroying it with its QMenu. When the item does not exist, sub is destroyed on return.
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
        // setMenu takes no ownership, so m_Subs must hold the submenu for as long as the action
        // shows it. Moving the unique_ptr leaves the QMenu at the same address.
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

// Looks in this menu first, then depth first through the submenus. The item is written only when
// the action is found; on null it keeps what the caller had in it.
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
