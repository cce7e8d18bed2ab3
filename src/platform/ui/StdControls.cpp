/*
 * Turns what Qt's buttons and combo box report into the click steps of a Control, and writes the
 * control's value back into the widget. A user's action runs HotSpotAction, DoneTracking and then
 * HotSpotResult: there the push button broadcasts and the check box flips its value, while the
 * popup has already set its value before DoneTracking. In the other direction ValueChanged sets
 * the widget from GetValue with Qt's signals blocked.
 */
#include "platform/ui/StdControls.h"

#include "platform/ui/Menu.h"
#include "platform/ui/TextTraits.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>

namespace fw {

// ---- Buttons ----------------------------------------------------------------

template <class QtButton>
ButtonControl<QtButton>::ButtonControl(PaneInfo const& info, std::string const& title, QWidget* parent)
    : PaneWidget<QtButton, Control>(info, parent)
{
    this->setText(QString::fromStdString(title));
    // clicked comes from a mouse release inside the button (see
    // mouseReleaseEvent) or from the keyboard (space).
    QObject::connect(this, &QAbstractButton::pressed, [this] { this->HotSpotAction(1, true, false); });
    // During a mouse release the click is just noted, and mouseReleaseEvent runs the steps once
    // Qt's handler is through. A click from elsewhere, such as the space key, has no release to
    // wait for and runs them here.
    QObject::connect(this, &QAbstractButton::clicked, [this] {
        if (m_InRelease) {
            m_Clicked = true;
            return;
        }
        this->DoneTracking(1, true);
        this->HotSpotResult(1);
    });
}

template <class QtButton>
void ButtonControl<QtButton>::mouseReleaseEvent(QMouseEvent* e)
{
    // Read before Qt's handler, which clears the down state. A release with the button not down
    // takes no steps at all.
    bool tracked = this->isDown();
    m_InRelease = true;
    m_Clicked = false;
    PaneWidget<QtButton, Control>::mouseReleaseEvent(e);
    m_InRelease = false;
    if (!tracked)
        return;
    // DoneTracking comes before the result and learns whether Qt reported a click while
    // m_InRelease was set.
    this->DoneTracking(1, m_Clicked);
    if (m_Clicked)
        this->HotSpotResult(1);
    else
        TrackEndedOutside();
}

// The template's bodies are in this source file, so another button type needs its own
// instantiation here and the matching extern line in the header.
template class ButtonControl<QPushButton>;
template class ButtonControl<QCheckBox>;
template class ButtonControl<QToolButton>;

PushButton::PushButton(PaneInfo const& info, MessageT valueMessage, std::string const& title, QWidget* parent)
    : ButtonControl<QPushButton>(info, title, parent)
{
    SetValueMessage(valueMessage);
}

void PushButton::HotSpotResult(int16_t)
{
    BroadcastValueMessage();
}

CheckBox::CheckBox(PaneInfo const& info, MessageT valueMessage, std::string const& title, int32_t value,
                   QWidget* parent)
    : ButtonControl<QCheckBox>(info, title, parent)
{
    SetMaxValue(1);
    SetValueMessage(valueMessage);
    {
        // The starting value is set under this scope so that it is not announced as a change.
        StopBroadcastingScope quiet(*this);
        SetValue(value);
    }
    // Called outright so that the box agrees with the value whatever SetValue did. Within the
    // constructor this reaches CheckBox's own version, not an override in a derived class.
    ValueChanged();
}

// Works from the control's value and not from Qt's box: 0 becomes 1, anything else becomes 0.
void CheckBox::HotSpotResult(int16_t)
{
    SetValue(GetValue() == 0 ? 1 : 0);
    ValueChanged(); // Qt toggled its box already; make sure it shows the value
}

void CheckBox::ValueChanged()
{
    QSignalBlocker quiet(this);
    setChecked(GetValue() != 0);
}

// ---- PopupMenu --------------------------------------------------------------

PopupMenu::PopupMenu(PaneInfo const& info, MessageT valueMessage, QWidget* parent)
    : PaneWidget<QComboBox, Control>(info, parent)
{
    SetValueMessage(valueMessage);
    // activated: the user chose an item (also the current one again).
    QObject::connect(this, &QComboBox::activated, [this](int index) { Chosen(index); });
}

void PopupMenu::Chosen(int index)
{
    // The value is set before DoneTracking and HotSpotResult, so overrides of those steps already
    // see the new choice: Qt's index 2 gives value 3. The closing ValueChanged puts the box back
    // in line if a step changed the value.
    HotSpotAction(1, true, false);
    SetValue(index + 1);
    DoneTracking(1, true);
    HotSpotResult(1);
    ValueChanged();
}

void PopupMenu::AppendItem(std::string const& text)
{
    {
        // Qt selects the first item added to an empty combo box by itself. The blocker hides that,
        // and ItemsChanged then restores the index the value calls for, which is none for value 0.
        QSignalBlocker quiet(this);
        addItem(QString::fromStdString(text));
    }
    ItemsChanged();
}

void PopupMenu::InsertItem(int item, std::string const& text)
{
    {
        QSignalBlocker quiet(this);
        // With 3 items, item 1 gives index 0, item 9 is clamped to index 3 and so appends, and
        // item 0 goes to the front. Nothing here renumbers the value to follow the item that was
        // chosen.
        insertItem(std::clamp(item - 1, 0, count()), QString::fromStdString(text));
    }
    ItemsChanged();
}

void PopupMenu::DeleteItem(int item)
{
    if (item < 1 || item > count())
        return;
    {
        QSignalBlocker quiet(this);
        removeItem(item - 1);
    }
    ItemsChanged();
}

void PopupMenu::DeleteAllItems()
{
    {
        QSignalBlocker quiet(this);
        clear();
    }
    ItemsChanged();
}

std::string PopupMenu::GetItemText(int item) const
{
    return item >= 1 && item <= count() ? itemText(item - 1).toStdString() : std::string();
}

void PopupMenu::SetItemText(int item, std::string const& text)
{
    if (item >= 1 && item <= count())
        setItemText(item - 1, QString::fromStdString(text));
}

void PopupMenu::EnableItem(int item, bool enabled)
{
    // Enabling works through the item flags of QStandardItemModel, the model a QComboBox has by
    // default; with another kind of model the call does nothing.
    auto* m = qobject_cast<QStandardItemModel*>(model());
    if (m != nullptr && item >= 1 && item <= count())
        m->item(item - 1)->setEnabled(enabled);
}

bool PopupMenu::IsItemEnabled(int item) const
{
    auto* m = qobject_cast<QStandardItemModel*>(model());
    return m != nullptr && item >= 1 && item <= count() && m->item(item - 1)->isEnabled();
}

namespace {
// The roles start one past Qt::UserRole, which QComboBox uses by default for an item's user data.
constexpr int kStyleRole = Qt::UserRole + 1;
constexpr int kMarkRole = Qt::UserRole + 2;
constexpr int kIconRole = Qt::UserRole + 3;
constexpr int kFontRole = Qt::UserRole + 4;
} // namespace

void PopupMenu::SetItemStyle(int item, int16_t style)
{
    if (item < 1 || item > count())
        return;
    setItemData(item - 1, int(style), kStyleRole);
    ShowFont(item);
}

void PopupMenu::SetItemFontNumber(int item, int32_t fontNumber)
{
    if (item < 1 || item > count())
        return;
    setItemData(item - 1, int(fontNumber), kFontRole);
    ShowFont(item);
}

// Rebuilds the shown font from the combo box's font, the stored number and the stored style, so
// setting the style keeps the family and the other way round. A missing number or an unknown
// family leaves the combo box's family.
void PopupMenu::ShowFont(int item)
{
    QFont f = font();
    QVariant const number = itemData(item - 1, kFontRole);
    if (number.isValid()) {
        QString const family = FontFamilyOfNumber(number.toInt());
        if (!family.isEmpty())
            f.setFamily(family);
    }
    int const style = GetItemStyle(item);
    f.setBold((style & kStyleBold) != 0);
    f.setItalic((style & kStyleItalic) != 0);
    f.setUnderline((style & kStyleUnderline) != 0);
    setItemData(item - 1, f, Qt::FontRole);
}

int16_t PopupMenu::GetItemStyle(int item) const
{
    return item >= 1 && item <= count() ? int16_t(itemData(item - 1, kStyleRole).toInt()) : 0;
}

void PopupMenu::SetItemIcon(int item, QImage const& icon)
{
    if (item < 1 || item > count())
        return;
    // Kept under a private role and not shown directly, because a mark may be occupying the icon's
    // place; the icon returns once the mark is taken off.
    setItemData(item - 1, icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon)), kIconRole);
    ShowIconOrMark(item);
}

void PopupMenu::SetItemMark(int item, char32_t mark)
{
    if (item < 1 || item > count())
        return;
    setItemData(item - 1, uint(mark), kMarkRole);
    // A check shows as the item view's check; no check is shown unchecked
    // only on items that ever had one.
    if (mark == kCheckMark)
        setItemData(item - 1, Qt::Checked, Qt::CheckStateRole);
    else if (itemData(item - 1, Qt::CheckStateRole).isValid())
        setItemData(item - 1, QVariant(), Qt::CheckStateRole);
    ShowIconOrMark(item);
}

char32_t PopupMenu::GetItemMark(int item) const
{
    return item >= 1 && item <= count() ? char32_t(itemData(item - 1, kMarkRole).toUInt()) : kNoMark;
}

// A check mark leaves the icon visible, since it is drawn through the check state; another mark
// replaces the icon.
void PopupMenu::ShowIconOrMark(int item)
{
    char32_t const mark = GetItemMark(item);
    setItemIcon(item - 1, mark != kNoMark && mark != kCheckMark ? MarkIcon(mark)
                                                               : itemData(item - 1, kIconRole).value<QIcon>());
}

void PopupMenu::ItemsChanged()
{
    // The maximum comes first, so that the box shows the value as it stands afterwards.
    SetMaxValue(count());
    ValueChanged();
}

void PopupMenu::ValueChanged()
{
    QSignalBlocker quiet(this);
    // Value 0 gives index -1, which Qt shows as no choice.
    setCurrentIndex(GetValue() - 1);
}

} // namespace fw
