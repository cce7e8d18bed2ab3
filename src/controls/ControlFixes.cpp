/*
 * Adjusts a few framework controls and adds two larger pieces: Tab movement among a group's
 * commanders and click selection in tables. CTabGroup flattens its sub-commanders into a ring,
 * TabStep picks the next one under the paired-field rule, and RotateTarget repeats that until a
 * commander can take the target. The table selectors filter the viewport's mouse events,
 * TableClickRule turns modifiers and state into a set of actions, and ClickSelect carries them out
 * through the virtual SelectCell and SelectBlock. Cells count from 1 and model indexes from 0, so
 * conversions between them shift by one.
 */
#include "controls/ControlFixes.h"

#include "controls/TextFields.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Keys.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

// ---- CDisclosureTriangle ----------------------------------------------------

CDisclosureTriangle::CDisclosureTriangle(fw::PaneInfo const& info, fw::MessageT valueMessage, int32_t value,
                                         QWidget* parent)
    : fw::DisclosureTriangle(fw::WithClassID(info, class_ID), valueMessage, value, parent)
{
}

void CDisclosureTriangle::HotSpotResult(int16_t hotSpot)
{
    fw::DisclosureTriangle::HotSpotResult(hotSpot);
    BroadcastValueMessage();
}

// ---- COffscreenView ---------------------------------------------------------

COffscreenView::COffscreenView(fw::PaneInfo const& info, QWidget* parent)
    : fw::View(fw::WithClassID(info, class_ID), parent)
{
    // Qt draws the view and its sub-panes into the window's backing store:
    // the background is erased first, then everything is drawn directly.
    setAutoFillBackground(true);
}

// ---- COpaqueControl ---------------------------------------------------------

COpaqueControl::COpaqueControl(fw::PaneInfo const& info, fw::MessageT valueMessage, QWidget* parent)
    : fw::PaneWidget<QWidget, fw::Control>(fw::WithClassID(info, class_ID), parent)
{
    SetValueMessage(valueMessage);
}

void COpaqueControl::HotSpotResult(int16_t)
{
    BroadcastValueMessage();
}

// ---- CPicture ---------------------------------------------------------------

CPicture::CPicture(fw::PaneInfo const& info, int pictureID, QWidget* parent)
    : fw::View(fw::WithClassID(info, class_ID), parent), m_PictureID(pictureID)
{
    // A missing picture comes back as a null image, whose width and height are 0, and that is then
    // the size asked for.
    QImage picture = fw::FindGraphic(fw::kGraphicPicture, pictureID);
    ResizeImageTo(picture.width(), picture.height(), false);
}

void CPicture::SetPictureID(int pictureID)
{
    m_PictureID = pictureID;
    QImage picture = fw::FindGraphic(fw::kGraphicPicture, pictureID);
    ResizeImageTo(picture.width(), picture.height(), true);
}

void CPicture::paintEvent(QPaintEvent*)
{
    // Looked up by number at each paint, since the view keeps only the ID and not the image.
    QImage picture = fw::FindGraphic(fw::kGraphicPicture, m_PictureID);
    if (picture.isNull())
        return; // a missing picture leaves the window's background as it is
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), picture);
}

// ---- CTextButton ------------------------------------------------------------

CTextButton::CTextButton(fw::PaneInfo const& info, fw::MessageT valueMessage, std::string const& text,
                         fw::ResIDT textTraitsID, QWidget* parent)
    : fw::TextButton(fw::WithClassID(info, class_ID), valueMessage, text, textTraitsID, parent),
      m_HoverCursor(fw::Cursor::Theme(fw::kThemeContextualMenuArrowCursor))
{
}

void CTextButton::AdjustMouseSelf(QPoint, uint16_t)
{
    m_HoverCursor.ShowOver(this);
}

// ---- CTabGroup --------------------------------------------------------------

namespace {

// True only for an edit field with a static text paired to it. A null commander gives false,
// because dynamic_cast passes null through.
bool IsPairedField(fw::Commander* c)
{
    auto* field = dynamic_cast<CEditText*>(c);
    return field != nullptr && field->GetPairedStaticText() != nullptr;
}

// Walks the tree depth first, placing a commander before its own sub-commanders. One without a
// focus widget is left out, but its sub-commanders are still visited. The commander the walk
// starts from is not added.
void CollectRing(fw::Commander const* c, std::vector<fw::Commander*>& ring)
{
    for (fw::Commander* sub : c->GetSubCommanders()) {
        if (sub->GetFocusWidget() != nullptr)
            ring.push_back(sub);
        CollectRing(sub, ring);
    }
}

// Qt's isVisible and isEnabled also take the ancestors into account, so a field inside a hidden or
// disabled parent is passed over.
bool CanTakeTarget(fw::Commander* c)
{
    QWidget* w = c->GetFocusWidget();
    return w != nullptr && w->isVisible() && w->isEnabled();
}

} // namespace

CTabGroup::CTabGroup(fw::Commander* super) : fw::Commander(super) {}

// Built anew on each call and not cached, so it follows sub-commanders that come and go.
std::vector<fw::Commander*> CTabGroup::Ring() const
{
    std::vector<fw::Commander*> ring;
    CollectRing(this, ring);
    return ring;
}

fw::Commander* CTabGroup::FrameworkStep(fw::Commander* c, bool backward) const
{
    std::vector<fw::Commander*> ring = Ring();
    // With an empty ring the step stays on c.
    if (ring.empty())
        return c;
    auto it = std::find(ring.begin(), ring.end(), c);
    if (it == ring.end())
        return backward ? ring.back() : ring.front();
    size_t i = size_t(it - ring.begin());
    size_t n = ring.size();
    // Adding n before subtracting keeps the unsigned index from wrapping below zero: with n = 4, a
    // backward step from 0 gives (0 + 4 - 1) % 4 = 3, and a forward step from 3 gives 4 % 4 = 0.
    return ring[backward ? (i + n - 1) % n : (i + 1) % n];
}

fw::Commander* CTabGroup::TabStep(fw::Commander* c, bool backward) const
{
    // When c is outside the ring, next can never equal c, so the count has to stop the loops. With
    // 3 commanders the limit is 4: the first step plus at most 3 more.
    size_t limit = Ring().size() + 1; // a ring without the start ends the walk too
    fw::Commander* next = FrameworkStep(c, backward);
    // Take a ring A, P1, B, P2 in which P1 and P2 are paired fields. Tab from P1 passes B and
    // lands on P2; Tab from A passes P1 and lands on B; Tab from B passes P2 and lands on A.
    if (IsPairedField(c)) {
        // On to the next paired field, the start itself at the latest.
        for (size_t steps = 1; !IsPairedField(next) && next != c && steps < limit; ++steps)
            next = FrameworkStep(next, backward);
        // The walk may have ended by its count on an unpaired commander, so the kind is tested
        // again before the caption is used. ShowField has to run here, before RotateTarget checks
        // that the widget is visible. It also makes this method more than a query, despite the
        // const.
        if (auto* field = dynamic_cast<CEditText*>(next); field != nullptr && IsPairedField(next)) {
            CStaticText* caption = field->GetPairedStaticText();
            if (caption->IsVisible())
                field->ShowField();
        }
        return next;
    }
    for (size_t steps = 1; IsPairedField(next) && next != c && steps < limit; ++steps)
        next = FrameworkStep(next, backward);
    return next;
}

bool CTabGroup::RotateTarget(bool backward)
{
    fw::Commander* start = GetTarget();
    std::vector<fw::Commander*> ring = Ring();
    if (start == nullptr || std::find(ring.begin(), ring.end(), start) == ring.end())
        return false;
    fw::Commander* c = start;
    // Paired fields and the other commanders are walked as separate rounds, so the search can
    // return to the start before it has seen the whole ring. The target then stays where it is.
    for (size_t steps = 0; steps < ring.size(); ++steps) {
        c = TabStep(c, backward);
        if (c == start)
            break;
        if (CanTakeTarget(c)) {
            SwitchTarget(c);
            break;
        }
    }
    // True even when no other commander could take the target, so HandleKeyPress still uses up the
    // Tab key.
    return true;
}

bool CTabGroup::HandleKeyPress(fw::KeyEvent const& key)
{
    // RotateTarget changes the target, so it stands last in the condition and runs only for a Tab
    // without Command or Option. A Tab it declines goes on to the base class.
    if (key.charCode == fw::char_Tab && (key.modifiers & (fw::kCmdKey | fw::kOptionKey)) == 0 &&
        RotateTarget((key.modifiers & fw::kShiftKey) != 0))
        return true;
    return fw::Commander::HandleKeyPress(key);
}

// ---- Table selectors --------------------------------------------------------

STableClick TableClickRule(uint16_t modifiers, bool cellSelected, bool hasAnchor)
{
    // With several modifiers held, the first one tested decides alone: Command and Shift together
    // on an unselected cell only select that cell. Nothing is changed here; the result just names
    // the actions.
    STableClick click;
    if (modifiers & fw::kCmdKey) {
        if (cellSelected) {
            click.deselectCell = true;
            click.clearAnchor = true;
        } else {
            // The anchor is not moved, so a later Shift click still extends from the earlier one.
            click.selectCell = true;
        }
    } else if (modifiers & fw::kShiftKey) {
        if (hasAnchor) {
            // The anchor stays in place too. After a plain click on row 3, a Shift click on row 6
            // selects rows 3 to 6, and another on row 1 selects rows 1 to 3.
            click.deselectAll = true;
            click.selectBlock = true;
        } else if (!cellSelected) {
            click.deselectAll = true;
            click.selectCell = true;
        }
    } else if (modifiers & fw::kOptionKey) {
        click.deselectAll = true;
        click.selectCell = true;
    } else {
        click.anchorToCell = true;
        if (!cellSelected) {
            click.deselectAll = true;
            click.selectCell = true;
        }
    }
    return click;
}

CTableSelector::CTableSelector(QAbstractItemView* table, char* deselectingFlag)
    : QObject(table), m_Table(table), m_Flag(deselectingFlag)
{
    // An item view receives its mouse events through its viewport, so the filter sits there and
    // not on the table.
    table->viewport()->installEventFilter(this);
}

bool CTableSelector::CellIsSelected(STableCell cell) const
{
    QAbstractItemView* table = Table();
    if (table->model() == nullptr || table->selectionModel() == nullptr)
        return false;
    // The empty cell 0, 0 turns into row -1 and column -1, for which a model has no valid index,
    // so it counts as not selected.
    QModelIndex index = table->model()->index(cell.row - 1, cell.col - 1);
    return index.isValid() && table->selectionModel()->isSelected(index);
}

void CTableSelector::DeselectAll()
{
    // The selection model emits its change signals from within clearSelection, so a directly
    // connected handler can read the flag while it is 1. The flag goes back to 0 even when there
    // is no selection model.
    if (m_Flag != nullptr)
        *m_Flag = 1;
    if (Table()->selectionModel() != nullptr)
        Table()->selectionModel()->clearSelection();
    if (m_Flag != nullptr)
        *m_Flag = 0;
}

void CTableSelector::ClickSelect(STableCell cell, uint16_t modifiers)
{
    // The rule is worked out from the state before the click. The order of the steps below
    // matters: deselecting all after selecting would wipe the new selection, and SelectBlock needs
    // the old anchor, so changes to the anchor come last.
    STableClick click = TableClickRule(modifiers, CellIsSelected(cell), !m_Anchor.IsEmpty());
    if (click.deselectAll)
        DeselectAll();
    if (click.deselectCell)
        SelectCell(cell, false);
    if (click.selectCell)
        SelectCell(cell, true);
    if (click.selectBlock)
        SelectBlock(m_Anchor, cell);
    if (click.clearAnchor)
        m_Anchor = STableCell{};
    if (click.anchorToCell)
        m_Anchor = cell;
}

bool CTableSelector::eventFilter(QObject*, QEvent* e)
{
    // Only mouse events touch the table: other events reach the viewport also
    // while the table is being destroyed.
    switch (e->type()) {
    // Qt delivers the second press of a double click as MouseButtonDblClick, so the rule runs for
    // both presses. A double click with Command on an unselected cell therefore selects it and
    // then deselects it again.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton)
            return false;
        QAbstractItemView* table = Table();
        QModelIndex index = table->indexAt(me->position().toPoint());
        // A click beside the cells is left to the table's own handling.
        if (!index.isValid())
            return false;
        // The press is consumed below and does not reach the view, so focus and current index are
        // set by hand. NoUpdate moves the current index without touching the selection, which is
        // left to ClickSelect.
        table->setFocus(Qt::MouseFocusReason);
        if (table->selectionModel() != nullptr)
            table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        ClickSelect(STableCell{index.row() + 1, index.column() + 1}, fw::TranslateModifiers(me->modifiers()));
        // The view does not see the consumed double click, so its signal is emitted here, once the
        // selection is up to date.
        if (e->type() == QEvent::MouseButtonDblClick)
            emit table->doubleClicked(index);
        return true;
    }
    // A move event names no single button, so the held buttons are tested; moves without the left
    // one pass through.
    case QEvent::MouseMove:
        // No rubber-band selection by dragging: the press chose.
        return (static_cast<QMouseEvent*>(e)->buttons() & Qt::LeftButton) != 0;
    default:
        return false;
    }
}

CTableMultiRowSelector::CTableMultiRowSelector(QAbstractItemView* table, char* deselectingFlag)
    : CTableSelector(table, deselectingFlag)
{
}

void CTableMultiRowSelector::SelectCell(STableCell cell, bool select)
{
    QAbstractItemView* table = Table();
    if (table->model() == nullptr || table->selectionModel() == nullptr)
        return;
    // Column 0 stands for the row: the Rows flag widens the change to its other columns.
    QModelIndex index = table->model()->index(cell.row - 1, 0);
    table->selectionModel()->select(index, (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                               QItemSelectionModel::Rows);
}

void CTableMultiRowSelector::SelectBlock(STableCell from, STableCell to)
{
    QAbstractItemView* table = Table();
    if (table->model() == nullptr || table->selectionModel() == nullptr)
        return;
    // The anchor may lie below the clicked row, so the ends are sorted first: from row 6 to row 2
    // gives model rows 1 to 5.
    int first = std::min(from.row, to.row) - 1;
    int last = std::max(from.row, to.row) - 1;
    QItemSelection rows(table->model()->index(first, 0), table->model()->index(last, 0));
    table->selectionModel()->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

CTableMultiSelector::CTableMultiSelector(QAbstractItemView* table, char* deselectingFlag)
    : CTableSelector(table, deselectingFlag)
{
}

void CTableMultiSelector::SelectCell(STableCell cell, bool select)
{
    QAbstractItemView* table = Table();
    if (table->model() == nullptr || table->selectionModel() == nullptr)
        return;
    QModelIndex index = table->model()->index(cell.row - 1, cell.col - 1);
    table->selectionModel()->select(index, select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

void CTableMultiSelector::SelectBlock(STableCell from, STableCell to)
{
    QAbstractItemView* table = Table();
    if (table->model() == nullptr || table->selectionModel() == nullptr)
        return;
    // Rows and columns are sorted separately, since the anchor can be at any corner: from row 5,
    // column 1 to row 2, column 4 gives the model corners 1, 0 and 4, 3.
    QModelIndex topLeft = table->model()->index(std::min(from.row, to.row) - 1, std::min(from.col, to.col) - 1);
    QModelIndex bottomRight = table->model()->index(std::max(from.row, to.row) - 1, std::max(from.col, to.col) - 1);
    table->selectionModel()->select(QItemSelection(topLeft, bottomRight), QItemSelectionModel::Select);
}
