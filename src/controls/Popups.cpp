/*
 * Runs popup menus that broadcast after a choice, and draws and marks a bevel button with a
 * submenu. In CPopupButton, showPopup calls BeginClick, which changes the items and the value
 * before the base class opens the menu, and hidePopup queues EndClick, which puts them back once
 * the choice has arrived. Flags record what BeginClick did, so that EndClick undoes just that.
 * CPageBevelButton keeps its marks in the two menus and in one flag, and SubmenuItemState combines
 * these to tell on which side a choice lies.
 */
#include "controls/Popups.h"

#include "inputs/JobManager.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Keys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

// ---- CStdPopupMenu ----------------------------------------------------------

CStdPopupMenu::CStdPopupMenu(fw::PaneInfo const& info, fw::MessageT valueMessage, QWidget* parent)
    : fw::PopupMenu(fw::WithClassID(info, class_ID), valueMessage, parent)
{
}

void CStdPopupMenu::HotSpotResult(int16_t hotSpot)
{
    fw::PopupMenu::HotSpotResult(hotSpot);
    BroadcastValueMessage();
}

// ---- CPopupButton -----------------------------------------------------------

CPopupButton::CPopupButton(fw::PaneInfo const& info, fw::MessageT valueMessage, QWidget* parent)
    : fw::PopupMenu(fw::WithClassID(info, class_ID), valueMessage, parent)
{
}

// Wraps the manager in an adapter owned by the button, so that BeginClick asks the same interface
// whichever setter was used. The manager itself must outlive its use here; null drops the adapter
// too.
void CPopupButton::SetJobManager(CJobManager const* jobs)
{
    m_OwnGeometry = jobs != nullptr ? std::make_unique<CJobGeometryOf<CJobManager const>>(jobs) : nullptr;
    m_JobManager = m_OwnGeometry.get();
}

void CPopupButton::SetJobGeometry(CJobGeometry* jobs)
{
    m_OwnGeometry.reset();
    m_JobManager = jobs;
}

void CPopupButton::HotSpotResult(int16_t hotSpot)
{
    fw::PopupMenu::HotSpotResult(hotSpot);
    BroadcastValueMessage();
}

void CPopupButton::BeginClick()
{
    m_InClick = true;
    if (m_ChosenMenu && CountItems() > 0) {
        m_Heading = GetItemText(1);
        int32_t value = GetValue();
        // Taking the heading out must not be heard as a change of value.
        m_Suspended = IsBroadcasting();
        StopBroadcasting();
        DeleteItem(1);
        // The value may be 1, the heading itself, and then becomes 0; the minimum has to allow
        // that before the value is set.
        SetMinValue(0);
        SetValue(value - 1);
        m_HeadingOut = true;
    }
    uint16_t modifiers = fw::TranslateModifiers(QGuiApplication::keyboardModifiers());
    m_Restricted = (modifiers & (fw::kControlKey | fw::kRightControlKey)) != 0;
    if (m_Restricted && m_JobManager != nullptr && GetValue() - 1 >= 0) {
        // This runs after the heading has gone, so that item n is job n - 1: a value of 3 compares
        // each item with job 2. A value of 0 names no job and disables nothing.
        int current = GetValue() - 1;
        for (int item = 1; item <= GetMaxValue(); ++item)
            EnableItem(item, m_JobManager->SamePageGeometry(current, item - 1));
    }
}

// Enables the items first, then puts the heading back. A call outside a click returns at once, so
// showPopup and the timer may both get here.
void CPopupButton::EndClick()
{
    if (!m_InClick)
        return;
    m_InClick = false;
    if (m_Restricted && m_JobManager != nullptr)
        for (int item = 1; item <= GetMaxValue(); ++item)
            EnableItem(item, true);
    m_Restricted = false;
    if (m_HeadingOut) {
        m_HeadingOut = false;
        // The value is read before the insertion and written after it: item 3 of the open menu
        // becomes item 4 below the heading.
        int32_t value = GetValue();
        InsertItem(1, "dummy");
        SetItemText(1, m_Heading);
        SetValue(value + 1);
        // Broadcasting resumes only if BeginClick stopped it, and only now that the value counts
        // the heading again, so listeners never see the shortened numbering.
        if (m_Suspended) {
            m_Suspended = false;
            StartBroadcasting();
            BroadcastValueMessage();
        }
    }
}

void CPopupButton::showPopup()
{
    if (!m_InClick)
        BeginClick();
    fw::PopupMenu::showPopup();
    // Qt opens no menu without items: the click ends here.
    if (view() == nullptr || !view()->isVisible())
        EndClick();
}

// The timer has this button as its context, so it does not fire on a button destroyed in the
// meantime.
void CPopupButton::hidePopup()
{
    fw::PopupMenu::hidePopup();
    // The choice (if any) is reported right after the menu closes; the click
    // ends once that has been handled.
    QTimer::singleShot(0, this, [this] { EndClick(); });
}

void CPopupButton::keyPressEvent(QKeyEvent* e)
{
    if (m_ChosenMenu && !m_InClick) {
        switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            showPopup();
            e->accept();
            return;
        default:
            break;
        }
    }
    fw::PopupMenu::keyPressEvent(e);
}

void CPopupButton::wheelEvent(QWheelEvent* e)
{
    if (m_ChosenMenu) {
        // An ignored wheel event goes on to the parent widget, which may scroll.
        e->ignore();
        return;
    }
    fw::PopupMenu::wheelEvent(e);
}

// ---- CPageBevelButton -------------------------------------------------------

bool SubmenuItemState(int n, int submenuItems, char32_t menuMark, char32_t submenuMark, bool submenuMarked)
{
    if (n == 2 || n == 3)
        return true;
    if (submenuItems == 0)
        return false;
    if (menuMark != fw::kNoMark && (n == 1 || n > 3))
        return false;
    if (submenuMark != fw::kNoMark && n > 1)
        return true;
    // Left here are item 1 and unmarked items above 3. With the submenu marked, item 5 gives true,
    // and item 1 gives false if it carries its mark there.
    if (submenuMarked)
        return submenuMark == fw::kNoMark;
    // With the submenu unmarked the answers turn round: a marked item 1 gives true, an unmarked
    // item 5 false.
    return submenuMark != fw::kNoMark;
}

CPageBevelButton::CPageBevelButton(fw::PaneInfo const& info, fw::MessageT valueMessage, fw::BevelBehavior behavior,
                                   std::unique_ptr<fw::Menu> menu, int currentMenuItem, QWidget* parent)
    : CHelpBevelButton(fw::WithClassID(info, class_ID), valueMessage, behavior, {}, std::move(menu), currentMenuItem,
                       parent)
{
}

void CPageBevelButton::SetSwatchStyle(int style)
{
    if (style == m_SwatchStyle)
        return;
    m_SwatchStyle = style;
    RebuildSwatch();
}

void CPageBevelButton::SetSwatchColor(fw::RGBColor const& color)
{
    if (color == m_SwatchColor)
        return;
    m_SwatchColor = color;
    RebuildSwatch();
}

void CPageBevelButton::RebuildSwatch()
{
    // A colour set while the style is negative is only stored; the next style from 0 up draws with
    // it.
    if (m_SwatchStyle < 0)
        return;
    QImage swatch(kSwatchSize, kSwatchSize, QImage::Format_ARGB32);
    swatch.fill(fw::ToQColor(m_SwatchColor));
    QImage icon = fw::FindGraphic(fw::kGraphicIconFamily, m_SwatchStyle);
    if (!icon.isNull()) {
        // The icon at its large size; the swatch keeps its top-left corner.
        QPainter painter(&swatch);
        painter.drawImage(QRect(0, 0, kStyleIconSize, kStyleIconSize), icon);
    }
    SetContentPicture(swatch);
}

// Zero clears the other marks but leaves the submenu's item 1 and m_SubmenuMarked as they were.
void CPageBevelButton::SetSubmenuMarks(int value)
{
    fw::Menu* menu = GetMenu();
    if (menu == nullptr)
        return;
    for (int item = 1; item <= menu->CountItems(); ++item)
        if (item != 2 && item != 3)
            menu->SetItemMark(item, fw::kNoMark);
    fw::Menu* sub = menu->GetSubmenu(kSubmenuItem);
    if (sub != nullptr)
        for (int item = 1; item <= sub->CountItems(); ++item)
            if (item != 1 || value < 0)
                sub->SetItemMark(item, fw::kNoMark);
    if (value > 0) {
        m_SubmenuMarked = true;
        if (sub != nullptr)
            sub->SetItemMark(1, fw::kDiamondMark);
    } else if (value < 0) {
        m_SubmenuMarked = false;
    }
}

// Looks up the same item number in both menus. Without a menu or submenu the item count is 0, so
// only items 2 and 3 give true.
bool CPageBevelButton::SubmenuItemState(int item) const
{
    fw::Menu* menu = GetMenu();
    fw::Menu* sub = menu != nullptr ? menu->GetSubmenu(kSubmenuItem) : nullptr;
    int subItems = sub != nullptr ? sub->CountItems() : 0;
    char32_t menuMark = menu != nullptr ? menu->GetItemMark(item) : fw::kNoMark;
    char32_t subMark = sub != nullptr ? sub->GetItemMark(item) : fw::kNoMark;
    // The :: is needed because this method's name hides the free function.
    return ::SubmenuItemState(item, subItems, menuMark, subMark, m_SubmenuMarked);
}
