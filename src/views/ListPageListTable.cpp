/*
 * Lists pages with their separations as child rows and keeps the rows and the job manager's marks
 * in step, in both directions. Each row stores an SPageListRow whose sep is negative on a page
 * row, and the handlers go from it to the page or separation they change. Mouse and keys change
 * the table's selection, in part with m_Updating raised, and leave the last step unheld so that
 * SelectionChanged writes the marks and sends the command. A dropped separation takes another
 * path: MoveSep changes the jobs, and RefreshList then fits the rows to them.
 */
#include "views/ListPageListTable.h"

#include "controls/ControlFixes.h"
#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Types.h"
#include "views/PageListDrawing.h"
#include "views/SepsView.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <cstring>

CListPageListTable::CListPageListTable(fw::PaneInfo const& info, fw::Commander* super, QWidget* parent)
    : fw::HierarchyTable(info, parent), fw::DropArea(viewport()), fw::Commander(super)
{
    SetUpdatingFlag(&m_Updating);
    SetRowHeight(kRowHeight);
    InsertCols(1, 0, nullptr, 0);
    SetColWidth(std::max(width(), 1), 1, 1);
    setSelectionMode(QAbstractItemView::MultiSelection);
    m_Selector = new CTableMultiRowSelector(this, &m_Updating);
    SetFocusWidget(this);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

CListPageListTable::~CListPageListTable() = default;

int CListPageListTable::RowCount() const
{
    int rows = 0, cols = 0;
    GetTableSize(rows, cols);
    return rows;
}

// Rows count from 1. Unlike the thumbnails' reader this one does not look at m_Jobs, so a caller
// that goes on to a job tests the pointer itself.
bool CListPageListTable::GetRowRecord(int row, SPageListRow* record) const
{
    if (row < 1 || row > RowCount())
        return false;
    std::vector<uint8_t> data = GetCellData({row, 1});
    if (data.size() != sizeof(SPageListRow))
        return false;
    std::memcpy(record, data.data(), sizeof(SPageListRow));
    return true;
}

void CListPageListTable::Send(fw::CommandT command, void* param)
{
    if (fw::Commander* super = GetSuperCommander())
        super->ProcessCommand(command, param);
}

// Selects without a report: SelectionChanged does nothing while the flag is up, so the jobs follow
// only when the caller reports the change. The flag is left at 0, not put back, so this must not
// be called inside a longer held stretch.
void CListPageListTable::SetSelected(int row, bool selected)
{
    m_Updating = 1;
    if (selected)
        SelectCell({row, 1});
    else
        UnselectCell({row, 1});
    m_Updating = 0;
}

void CListPageListTable::RebuildList(CJobManager* jobs, bool allPages)
{
    m_Jobs = jobs;
    m_AllPages = allPages;
    m_Updating = 1;
    // Each pass takes a top-level row with all that is inside it, so the count is read anew. The
    // flag is up so that the Selected marks, read further down, outlast the emptying.
    while (RowCount() > 0)
        RemoveRowWithChildren(1);
    m_Updating = 0;

    // The whole list goes in as one block (pages at the top level, their
    // separations inside them), then each row takes its page's state.
    std::vector<SPageListRow> const list = ListPageRows(jobs, allPages);
    std::vector<NewRow> rows;
    rows.reserve(list.size());
    bool pageSeen = false;
    for (SPageListRow const& r : list) {
        NewRow row;
        // A separation goes one level in only once a page row has come before it, as a child needs
        // a parent. Page, separation, separation gives levels 0, 1, 1.
        row.level = r.sep < 0 || !pageSeen ? 0 : 1;
        row.collapsable = r.sep < 0;
        row.bytes.assign(reinterpret_cast<uint8_t const*>(&r), reinterpret_cast<uint8_t const*>(&r) + sizeof r);
        pageSeen = pageSeen || r.sep < 0;
        rows.push_back(std::move(row));
    }
    m_Updating = 1;
    AppendRows(rows);
    m_Updating = 0;
    for (int row = 1; row <= int(list.size()); ++row) {
        SPageListRow const& r = list[std::size_t(row - 1)];
        CRIPPage const* page = jobs->GetJob(r.job)->GetPage(r.page);
        if (r.sep < 0) {
            if (!page->Expanded())
                CollapseRow(row);
            if (page->Selected())
                SetSelected(row, true);
        } else if (page->GetSep(r.sep)->Selected()) {
            SetSelected(row, true);
        }
    }
    if (RowCount() > 0)
        ScrollCellIntoFrame({1, 1});
    viewport()->update();
    // The rows were selected silently above. This call writes the marks from the rows now selected
    // and reports the new list up the chain.
    SelectionChanged();
}

// The separation is to become row number at, which must be 2 or more. A page just above takes it
// as a child; a separation just above, say row 3 when at is 4, gets it as the next sibling under
// the same page.
void CListPageListTable::InsertSepRow(int at, SPageListRow const& rec)
{
    m_Updating = 1;
    int const before = at - 1;
    if (GetNestingLevel(before) == 0)
        InsertChildRows(1, before, &rec, int(sizeof rec), false);
    else
        InsertSiblingRows(1, before, &rec, int(sizeof rec), false);
    m_Updating = 0;
}

// Walks the rows the jobs call for, n counting the rows already right. Page rows are left as they
// are, so this suits a change that keeps the pages and their order. Say a page with three
// separations (rows 1 to 4) gives one to the next page with two (rows 5 to 7): row 4 is removed
// when the second page comes up, and a new row 7 is inserted at the end.
void CListPageListTable::RefreshList()
{
    auto isSepRow = [this](int row) { return row >= 1 && row <= RowCount() && GetNestingLevel(row) > 0; };
    int n = 0;
    for (SPageListRow const& r : ListPageRows(m_Jobs, m_AllPages)) {
        if (r.sep < 0) {
            if (isSepRow(n + 1)) {
                m_Updating = 1;
                RemoveRowWithChildren(n + 1);
                m_Updating = 0;
            }
            ++n;
            continue;
        }
        if (!isSepRow(n + 1))
            InsertSepRow(n + 1, r);
        ++n;
        SetCellData({n, 1}, &r, int(sizeof r));
        SetSelected(n, m_Jobs->GetJob(r.job)->GetPage(r.page)->GetSep(r.sep)->Selected());
    }
    // A last page that lost a separation has no page after it to take the surplus row away.
    if (isSepRow(n + 1)) {
        m_Updating = 1;
        RemoveRowWithChildren(n + 1);
        m_Updating = 0;
    }
    viewport()->update();
}

void CListPageListTable::HideHelpTag()
{
    m_HelpTag.Hide();
}

void CListPageListTable::SelectionChanged()
{
    if (m_Updating != 0)
        return;
    if (m_Jobs != nullptr)
        m_Jobs->DeselectPagesAndSeps(false);
    if (GetSuperCommander() == nullptr)
        return;
    if (m_Jobs != nullptr)
        for (int row : SelectedRows()) {
            SPageListRow rec;
            if (!GetRowRecord(row, &rec))
                continue;
            CRIPPage* page = m_Jobs->GetJob(rec.job)->GetPage(rec.page);
            if (rec.sep < 0)
                page->Select();
            else
                page->GetSep(rec.sep)->Select();
        }
    Send(kCmdPageSelectionChanged, nullptr);
}

void CListPageListTable::RowCollapsed(int row)
{
    // Rows stay open while the list shows the chosen pages.
    if (!m_AllPages) {
        ExpandRow(row);
        return;
    }
    SPageListRow rec;
    if (m_Jobs == nullptr || !GetRowRecord(row, &rec) || rec.sep >= 0)
        return;
    CRIPPage* page = m_Jobs->GetJob(rec.job)->GetPage(rec.page);
    // The separations' rows go out of sight with the page closed, so their marks are taken off.
    // The command is sent straight, since SelectionChanged would set marks again from the selected
    // rows.
    page->Collapse();
    for (int s = page->GetSepCount() - 1; s >= 0; --s)
        page->GetSep(s)->Deselect();
    Send(kCmdPageSelectionChanged, nullptr);
}

void CListPageListTable::RowExpanded(int row)
{
    SPageListRow rec;
    if (m_Jobs != nullptr && GetRowRecord(row, &rec) && rec.sep < 0)
        m_Jobs->GetJob(rec.job)->GetPage(rec.page)->Expand();
}

bool CListPageListTable::PressBeforeSelection(QMouseEvent* e)
{
    QPoint const pos = e->position().toPoint();
    fw::TableCell const cell = CellAt(pos);
    SPageListRow rec;
    if (m_Jobs != nullptr && !cell.IsEmpty() && GetRowRecord(cell.row, &rec) && rec.sep >= 0 &&
        PageIsMismatched(m_Jobs->GetJob(rec.job), m_Jobs->GetJob(rec.job)->GetPage(rec.page)))
        return true;
    // With only the chosen pages listed, rows stay open, so a press on a triangle is taken before
    // the base class can act on it.
    if (!m_AllPages && !cell.IsEmpty() && TriangleRect(cell.row).contains(pos))
        return true;
    return fw::HierarchyTable::PressBeforeSelection(e);
}

QRect CListPageListTable::HighlightRect(fw::TableCell const& cell, QRect const& cellRect) const
{
    QRect r = cellRect;
    // The highlight starts where the icon drawn by DrawCell ends: 32 pixels in for a page, 48 for
    // a separation. setLeft keeps the right edge.
    r.setLeft(cellRect.left() + 16 * GetNestingLevel(cell.row) + 32);
    return r;
}

// Only the last child is selected unheld, so SelectionChanged sees the full set: for a page in row
// 4 with children 5 to 7, rows 5 and 6 go in silently and 7 reports. Without children nothing is
// reported, which is why callers test HasChildren.
void CListPageListTable::SelectChildren(int pageRow)
{
    int const last = LastInside(pageRow);
    for (int r = pageRow + 1; r <= last; ++r) {
        if (r < last)
            SetSelected(r, true);
        else
            SelectCell({r, 1});
    }
}

void CListPageListTable::ClickCell(fw::TableCell const& cell, fw::MouseDown const& md)
{
    m_DragArm.Disarm();
    SPageListRow rec;
    if (!GetRowRecord(cell.row, &rec))
        return;
    if ((md.modifiers & fw::kControlKey) != 0 || md.clickCount > 1) {
        if (rec.sep >= 0 || md.clickCount < 2) {
            ShowHighlightOnlyOf(cell.row);
            if (GetSuperCommander() != nullptr) {
                SPageListClick click{1, uint8_t(m_AllPages ? 1 : 0), rec.job, rec.page, rec.sep, &md};
                Send(rec.sep >= 0 ? kCmdSeparationMenu : kCmdPageMenu, &click);
            }
            ShowHighlightOnlyOf(0);
            return;
        }
        // A double click on a page: its separations, not itself.
        if (!IsExpanded(cell.row))
            ExpandRow(cell.row);
        SetSelected(cell.row, false);
        if (HasChildren(cell.row))
            SelectChildren(cell.row);
        else
            SelectionChanged();
        viewport()->update();
        return;
    }
    if (rec.sep >= 0)
        m_DragArm.Arm(cell.row, md.global);
    // The press keeps a selection of several rows so that they can be
    // dragged together; a click that drags nothing picks its row alone.
    if (md.modifiers == 0 && md.clickCount == 1 && CellIsSelected({cell.row, 1}) && SelectedRows().size() > 1)
        m_SoleOnRelease = cell.row;
}

void CListPageListTable::mouseReleaseEvent(QMouseEvent* e)
{
    int const row = m_SoleOnRelease;
    m_SoleOnRelease = 0;
    fw::HierarchyTable::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        PickRowAlone(*this, row, RowCount(), m_Updating);
}

void CListPageListTable::mousePressEvent(QMouseEvent* e)
{
    // Both are cleared before the base handler, because ClickCell sets them for the present press
    // and a later clearing would lose that.
    m_DragArm.Disarm();
    m_SoleOnRelease = 0;
    fw::HierarchyTable::mousePressEvent(e);
}

void CListPageListTable::mouseMoveEvent(QMouseEvent* e)
{
    if (int const row = m_DragArm.RowToDrag(e); row > 0) {
        StartRowDrag(row);
        return;
    }
    fw::HierarchyTable::mouseMoveEvent(e);
    HoverTableRow(this, this, HighlightIsActive(), m_HelpTag, RowTag(e->position().toPoint()));
}

bool CListPageListTable::viewportEvent(QEvent* e)
{
    return TableTakesViewportEvent(e) || fw::HierarchyTable::viewportEvent(e);
}

std::optional<SRowTag> CListPageListTable::RowTag(QPoint local) const
{
    SPageListRow rec;
    fw::TableCell const cell = CellAt(local);
    if (m_Jobs == nullptr || cell.IsEmpty() || !GetRowRecord(cell.row, &rec))
        return std::nullopt;
    return RowTagOf(viewport(), GetCellRect(cell), PageListRowName(m_Jobs, rec.job, rec.page, rec.sep));
}

void CListPageListTable::StartRowDrag(int row)
{
    // The press has become a drag, so the release must not cut the selection down to this row.
    m_SoleOnRelease = 0;
    SPageListRow rec;
    if (!GetRowRecord(row, &rec) || rec.sep < 0)
        return;
    ShowHighlightOnlyOf(row);
    fw::DragItem item;
    item.AddFlavor(kFlavorPageListRow, &rec, int(sizeof rec));
    QRect const outline = GetCellRect({row, 1});
    fw::StartDrag(viewport(), {item}, outline, outline.center());
    ShowHighlightOnlyOf(0);
    viewport()->update();
}

void CListPageListTable::enterEvent(QEnterEvent* e)
{
    fw::HierarchyTable::enterEvent(e);
    EnterTable(this, this);
}

void CListPageListTable::leaveEvent(QEvent* e)
{
    fw::HierarchyTable::leaveEvent(e);
    LeaveTable(this, m_HelpTag);
}

void CListPageListTable::resizeEvent(QResizeEvent* e)
{
    fw::HierarchyTable::resizeEvent(e);
    SetColWidth(std::max(viewport()->width(), 1), 1, 1);
}

// ---- Keys ----------------------------------------------------------------------

bool CListPageListTable::HandleKeyPress(fw::KeyEvent const& key)
{
    uint32_t const c = key.charCode;
    if (c < fw::char_LeftArrow || c > fw::char_DownArrow)
        return fw::Commander::HandleKeyPress(key);
    std::vector<int> const selected = SelectedRows();
    if (selected.empty())
        return true;
    int const first = selected.front(), last = selected.back();
    bool const extend = (key.modifiers & (fw::kShiftKey | fw::kCmdKey)) != 0;
    SPageListRow rec;
    if (c == fw::char_DownArrow || c == fw::char_UpArrow) {
        bool const up = c == fw::char_UpArrow;
        if (up ? first <= 1 : last >= RowCount())
            return true;
        int const target = up ? first - 1 : last + 1;
        // One end gives way as the other grows: rows 3 to 5 with Up become 2 to 4, with Down 4 to
        // 6. With Shift or Command both ends stay. SelectCell reports the change after the silent
        // deselection.
        if (!extend)
            SetSelected(up ? last : first, false);
        SelectCell({target, 1});
        ScrollCellIntoFrame({target, 1});
    } else if (c == fw::char_LeftArrow) {
        if (!GetRowRecord(first, &rec))
            return true;
        if (rec.sep < 0) {
            CollapseRow(first);
        } else {
            m_Updating = 1;
            UnselectAllCells();
            m_Updating = 0;
            SelectCell({GetParentIndex(first), 1});
        }
        viewport()->update();
    } else if (GetRowRecord(first, &rec) && rec.sep < 0) {
        // Right works in two presses: the first opens a closed page, the next swaps the page for
        // its separations in the selection. On a separation it does nothing.
        if (!IsExpanded(first)) {
            ExpandRow(first);
        } else if (HasChildren(first)) {
            m_Updating = 1;
            UnselectAllCells();
            m_Updating = 0;
            SelectChildren(first);
        }
        viewport()->update();
    }
    return true;
}

void CListPageListTable::keyPressEvent(QKeyEvent* e)
{
    fw::KeyEvent key;
    if (fw::TranslateKey(*e, &key) && key.charCode >= fw::char_LeftArrow && key.charCode <= fw::char_DownArrow) {
        HandleKeyPress(key);
        e->accept();
        return;
    }
    fw::HierarchyTable::keyPressEvent(e);
}

// ---- Drops -------------------------------------------------------------------

bool CListPageListTable::ItemIsAcceptable(fw::DragItem const& item) const
{
    // A list whose panel is hidden is not visible either, so it takes no drops.
    return isVisible() && isEnabled() && item.HasFlavor(kFlavorPageListRow);
}

void CListPageListTable::EnterDropArea(bool)
{
    // -1 differs from every row VisibleRowAt can give, 0 included, so the first move over the list
    // sets the line.
    m_DropRow = -1;
}

// Turns a count among the shown rows into a row number. With rows 2 and 3 hidden under a closed
// page, index 2 gives row 4. An index of 0 or less gives 0, above the first row; one past the end
// gives the last row, hidden or not.
int CListPageListTable::VisibleRowAt(int visibleIndex) const
{
    int seen = 0;
    for (int row = 1; row <= RowCount(); ++row)
        if (!isRowHidden(row - 1) && ++seen == visibleIndex)
            return row;
    return visibleIndex <= 0 ? 0 : RowCount();
}

void CListPageListTable::InsideDropArea(QPoint local)
{
    int visible = 0;
    for (int row = 1; row <= RowCount(); ++row)
        if (!isRowHidden(row - 1))
            ++visible;
    int const y = local.y() + verticalScrollBar()->value();
    int const row = VisibleRowAt(ListDropRow(y, visible));
    if (row == m_DropRow)
        return;
    m_DropRow = row;
    // The line lies below the drop row, above the next visible one.
    int next = row + 1;
    while (next <= RowCount() && isRowHidden(next - 1))
        ++next;
    SetDropLine(row > 0 ? next : 0);
}

void CListPageListTable::LeaveDropArea()
{
    SetDropLine(0);
    m_DropRow = -1;
}

void CListPageListTable::ReceiveDragItem(fw::DragItem const& item, QPoint)
{
    std::vector<uint8_t> const* data = item.FlavorData(kFlavorPageListRow);
    // Kept before the reset below; 0 and -1 name no row, so GetRowRecord then fails and nothing is
    // moved.
    int const dropRow = m_DropRow;
    SetDropLine(0);
    m_DropRow = -1;
    SPageListRow target;
    if (data != nullptr && data->size() == sizeof(SPageListRow) && m_Jobs != nullptr &&
        GetRowRecord(dropRow, &target)) {
        SPageListRow dragged;
        std::memcpy(&dragged, data->data(), sizeof dragged);
        auto move = ListDropMove(dragged, target);
        // The jobs change first, as RefreshList reads the new order from them; a move refused
        // leaves the rows alone and sends nothing.
        if (move && m_Jobs->MoveSep(move->from.job, move->from.page, move->from.sep, move->to.job,
                                    move->to.page, move->to.sep)) {
            RefreshList();
            Send(kCmdSeparationMoved, nullptr);
        }
    }
    viewport()->update();
}

// ---- Drawing -----------------------------------------------------------------

void CListPageListTable::DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect)
{
    fw::HierarchyTable::DrawCell(painter, cell, rect);
    SPageListRow rec;
    if (m_Jobs == nullptr || !GetRowRecord(cell.row, &rec))
        return;
    CRIPJob const* job = m_Jobs->GetJob(rec.job);
    CRIPPage const* page = job->GetPage(rec.page);
    int const level = rec.sep < 0 ? 0 : 1;
    QRect const icon(rect.left() + 16 * level + 16, rect.top() + (rect.height() - 12) / 2, 16, 12);
    std::string text;
    bool lightened = false;
    if (rec.sep < 0) {
        DrawRowIcon(painter, icon, PageListIconID(job->Location(), PageState(page)));
        m_Jobs->GetPageDisplayName(&text, job, page);
    } else {
        CRIPSep const* sep = page->GetSep(rec.sep);
        DrawSwatch(painter, icon, sep, PageListIconID(job->Location(), SepState(sep)), HighlightIsActive());
        m_Jobs->GetSepDisplayName(&text, job, page, sep, true);
        if (sep->OpaqueInk()) {
            QFontMetrics const fm(painter.font());
            // Centres the mark in the 16 pixels left of the icon: a letter 6 wide starts (6 + 16)
            // / 2 = 11 before it, with 5 free on each side.
            int const w = fm.horizontalAdvance(QStringLiteral("o"));
            int const baseline = rect.bottom() + 1 - rect.height() / 2 + fm.descent();
            painter.setPen(Qt::black);
            painter.drawText(QPoint(icon.left() - (w + 16) / 2, baseline), QStringLiteral("o"));
        }
        lightened = PageIsMismatched(job, page);
    }
    painter.setPen(Qt::black);
    int const x = icon.right() + 1 + 4;
    DrawRowText(painter, QRect(x, rect.top(), rect.right() + 1 - x, rect.height()), text,
                rec.sep < 0 ? ERowName::Page : ERowName::Separation, lightened);
}
