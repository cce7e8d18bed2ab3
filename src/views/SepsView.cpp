/*
 * Shows the separations that ListSepRows finds as table rows, and turns clicks, keys, check boxes
 * and drags into changes in the CJobManager or commands to the super commander. Each row's cell
 * stores an SSepsViewRow with job, page, separation and check box, and the handlers go from row
 * number to record to separation. SetJobManager builds the rows; UpdateRows only rewrites them in
 * place. While m_Updating is set, SelectionChanged does nothing, so that the view's own changes
 * are not taken for the operator's.
 */
#include "views/SepsView.h"

#include "controls/ControlFixes.h"
#include "controls/HelpTagText.h"
#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/HelpTags.h"
#include "platform/ui/Keys.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Types.h"
#include "views/PageListDrawing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <cstring>

CSepsView::CSepsView(fw::PaneInfo const& info, fw::Commander* super, QWidget* parent)
    : fw::TableView(info, parent), fw::DropArea(viewport()), fw::Commander(super)
{
    // The table and the selector below get the address of this one flag, so it must live as long
    // as they do.
    SetUpdatingFlag(&m_Updating);
    SetRowHeight(kRowHeight);
    InsertCols(1, 0, nullptr, 0);
    SetColWidth(std::max(width(), 1), 1, 1);
    setSelectionMode(QAbstractItemView::MultiSelection);
    m_Selector = new CTableMultiRowSelector(this, &m_Updating);
    SetFocusWidget(this);
    // Qt then sends moves with no button held, which the hover handling in mouseMoveEvent needs.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

CSepsView::~CSepsView() = default;

void CSepsView::SetColumnWidths(int swatch, int box)
{
    m_SwatchWidth = swatch;
    m_BoxWidth = box;
    for (int row = 1; row <= RowCount(); ++row)
        if (fw::CheckBox* b = RowCheckBox(row))
            PlaceRowSubPane(b, row, QPoint(m_SwatchWidth + (m_BoxWidth - 18) / 2, 0));
}

int CSepsView::RowCount() const
{
    int rows = 0, cols = 0;
    GetTableSize(rows, cols);
    return rows;
}

// Rows count from 1. On false the record is left untouched, so callers must test the result before
// they read it.
bool CSepsView::GetRowRecord(int row, SSepsViewRow* record) const
{
    if (row < 1 || row > RowCount())
        return false;
    std::vector<uint8_t> data = GetCellData({row, 1});
    if (data.size() != sizeof(SSepsViewRow))
        return false;
    std::memcpy(record, data.data(), sizeof(SSepsViewRow));
    return true;
}

fw::CheckBox* CSepsView::RowCheckBox(int row) const
{
    SSepsViewRow rec;
    return GetRowRecord(row, &rec) ? static_cast<fw::CheckBox*>(rec.checkBox) : nullptr;
}

std::vector<SPageListRow> CSepsView::RowRecords() const
{
    std::vector<SPageListRow> rows;
    for (int row = 1; row <= RowCount(); ++row) {
        SSepsViewRow rec;
        if (GetRowRecord(row, &rec))
            rows.push_back({rec.job, rec.page, rec.sep, 0});
        else
            rows.push_back({});
    }
    return rows;
}

void CSepsView::Send(fw::CommandT command, void* param)
{
    // Without a super commander the command is dropped.
    if (fw::Commander* super = GetSuperCommander())
        super->ProcessCommand(command, param);
}

void CSepsView::SetSelected(int row, bool selected)
{
    m_Updating = 1;
    if (selected)
        SelectCell({row, 1});
    else
        UnselectCell({row, 1});
    // The flag ends at 0 whatever it was before, so a caller that holds it must set it again after
    // this call.
    m_Updating = 0;
}

void CSepsView::SetJobManager(CJobManager* jobs)
{
    m_Jobs = jobs;
    for (int row = 1; row <= RowCount(); ++row)
        if (fw::CheckBox* b = RowCheckBox(row)) {
            // The boxes are children of the viewport and do not go with their rows. They are
            // deleted while the records still hold their pointers, and the table forgets each one
            // first.
            ForgetRowSubPane(b);
            delete b;
        }
    m_Updating = 1;
    RemoveRows(RowCount(), 1);
    m_Updating = 0;

    int n = 0;
    for (SPageListRow const& r : ListSepRows(jobs)) {
        CRIPSep const* sep = jobs->GetJob(r.job)->GetPage(r.page)->GetSep(r.sep);
        ++n;
        // The box's message is its row number, by which ListenToMessage finds the row again.
        auto* box = new fw::CheckBox(fw::PaneInfo{}, fw::MessageT(n), "", sep->OpaqueInk() ? 1 : 0, viewport());
        box->resize(18, 16);
        box->AddListener(this);
        SSepsViewRow rec{r.job, r.page, r.sep, box};
        m_Updating = 1;
        InsertRows(1, n - 1, &rec, int(sizeof rec));
        m_Updating = 0;
        // Placed only now, because the row has to exist before a box can be put in it.
        PlaceRowSubPane(box, n, QPoint(m_SwatchWidth + (m_BoxWidth - 18) / 2, 0));
        box->show();
        if (sep->Selected())
            SetSelected(n, true);
    }
    if (n > 0)
        ScrollCellIntoFrame({1, 1});
    viewport()->update();
    // Called once, with the flag down, so that the finished selection is written back and
    // announced a single time.
    SelectionChanged();
}

// Adds and removes no rows: it suits changes that keep the number of separations, such as a move
// or an ink toggle. When the number changes, SetJobManager has to rebuild the table.
void CSepsView::UpdateRows()
{
    if (m_Jobs == nullptr)
        return;
    int n = 0;
    for (SPageListRow const& r : ListSepRows(m_Jobs)) {
        ++n;
        SSepsViewRow rec;
        if (!GetRowRecord(n, &rec))
            continue;
        CRIPSep const* sep = m_Jobs->GetJob(r.job)->GetPage(r.page)->GetSep(r.sep);
        if (auto* box = static_cast<fw::CheckBox*>(rec.checkBox)) {
            // Without this, SetValue could broadcast to ListenToMessage, and a mere refresh would
            // send kCmdToggleOpaqueInk.
            fw::StopBroadcastingScope quiet(*box);
            box->SetValue(sep->OpaqueInk() ? 1 : 0);
            box->SetValueMessage(fw::MessageT(n));
            box->update();
        }
        // Only the separation's place is replaced; the check box pointer read above stays with its
        // row.
        rec.job = r.job;
        rec.page = r.page;
        rec.sep = r.sep;
        SetCellData({n, 1}, &rec, int(sizeof rec));
        SetSelected(n, sep->Selected());
    }
    viewport()->update();
}

void CSepsView::HideHelpTag()
{
    if (!HelpTagsAvailable())
        return;
    m_HelpTag.Hide();
}

void CSepsView::SelectionChanged()
{
    if (m_Updating != 0)
        return;
    // The manager's marks are cleared and then set again from the highlighted rows, so that a row
    // no longer selected leaves no mark behind.
    if (m_Jobs != nullptr)
        m_Jobs->DeselectPagesAndSeps(false);
    if (GetSuperCommander() == nullptr)
        return;
    if (m_Jobs != nullptr)
        for (int row : SelectedRows()) {
            SSepsViewRow rec;
            if (GetRowRecord(row, &rec))
                m_Jobs->GetJob(rec.job)->GetPage(rec.page)->GetSep(rec.sep)->Select();
        }
    Send(kCmdPageSelectionChanged, nullptr);
}

QRect CSepsView::HighlightRect(fw::TableCell const&, QRect const& cellRect) const
{
    QRect r = cellRect;
    // Swatch and check box stay outside the highlight: with columns of 20 and 24 it begins 44 from
    // the cell's left edge.
    r.setLeft(cellRect.left() + m_SwatchWidth + m_BoxWidth);
    return r;
}

void CSepsView::ClickCell(fw::TableCell const& cell, fw::MouseDown const& md)
{
    m_DragArm.Disarm();
    SSepsViewRow rec;
    if (!GetRowRecord(cell.row, &rec))
        return;
    if ((md.modifiers & fw::kControlKey) != 0 || md.clickCount > 1) {
        ShowHighlightOnlyOf(cell.row);
        if (GetSuperCommander() != nullptr) {
            // The click record and the event it points to live only for this call, so the receiver
            // must not keep the pointer. The row is highlighted alone while the command runs.
            SPageListClick click{0, 0, rec.job, rec.page, rec.sep, &md};
            Send(kCmdSeparationMenu, &click);
            ShowHighlightOnlyOf(0);
            return;
        }
    }
    m_DragArm.Arm(cell.row, md.global);
    // The press keeps a selection of several rows so that they can be
    // dragged; a click that drags nothing picks its ink alone, as in the
    // page list (else an ink of a page whose inks are all on view could not
    // be clicked on to view it by itself).
    if (md.modifiers == 0 && md.clickCount == 1 && CellIsSelected({cell.row, 1}) && SelectedRows().size() > 1)
        m_SoleOnRelease = cell.row;
}

void CSepsView::mousePressEvent(QMouseEvent* e)
{
    // Both are cleared before the base handles the press, since ClickCell may set them again for
    // the new one.
    m_DragArm.Disarm();
    m_SoleOnRelease = 0;
    fw::TableView::mousePressEvent(e);
}

void CSepsView::mouseReleaseEvent(QMouseEvent* e)
{
    // Read and cleared first, so that the pick counts for this release only; 0 means that no row
    // waits for it.
    int const row = m_SoleOnRelease;
    m_SoleOnRelease = 0;
    fw::TableView::mouseReleaseEvent(e);
    if (e->button() == Qt::LeftButton)
        PickRowAlone(*this, row, RowCount(), m_Updating);
}

void CSepsView::mouseMoveEvent(QMouseEvent* e)
{
    // Once a drag starts, the base class does not see the move, so it cannot change the selection
    // with it.
    if (int const row = m_DragArm.RowToDrag(e); row > 0) {
        StartRowDrag(row);
        return;
    }
    fw::TableView::mouseMoveEvent(e);
    HoverTableRow(this, this, HighlightIsActive(), m_HelpTag, RowTag(e->position().toPoint()));
}

bool CSepsView::viewportEvent(QEvent* e)
{
    return TableTakesViewportEvent(e) || fw::TableView::viewportEvent(e);
}

std::optional<SRowTag> CSepsView::RowTag(QPoint local) const
{
    SSepsViewRow rec;
    fw::TableCell const cell = CellAt(local);
    if (m_Jobs == nullptr || cell.IsEmpty() || !GetRowRecord(cell.row, &rec))
        return std::nullopt;
    return RowTagOf(viewport(), GetCellRect(cell), PageListRowName(m_Jobs, rec.job, rec.page, rec.sep));
}

void CSepsView::StartRowDrag(int row)
{
    // The press has become a drag, so the release must no longer pick the row alone.
    m_SoleOnRelease = 0;
    SSepsViewRow rec;
    if (!GetRowRecord(row, &rec))
        return;
    ShowHighlightOnlyOf(row);
    fw::DragItem item;
    // The record is copied whole, check box pointer included, but ReceiveDragItem uses only job,
    // page and separation.
    item.AddFlavor(kFlavorSepsRow, &rec, int(sizeof rec));
    QRect const outline = GetCellRect({row, 1});
    fw::StartDrag(viewport(), {item}, outline, outline.center());
    ShowHighlightOnlyOf(0);
    viewport()->update();
}

void CSepsView::ListenToMessage(fw::MessageT message, void*)
{
    int const m = int(message);
    SSepsViewRow rec;
    if (m < 1 || m > RowCount() || !GetRowRecord(m, &rec))
        return;
    Send(kCmdToggleOpaqueInk, &rec);
}

bool CSepsView::HandleKeyPress(fw::KeyEvent const& key)
{
    bool const up = key.charCode == fw::char_UpArrow;
    bool const down = key.charCode == fw::char_DownArrow;
    // Left and Right are used up without effect, so they go no further up the commander chain.
    if (key.charCode == fw::char_LeftArrow || key.charCode == fw::char_RightArrow)
        return true;
    if (!up && !down)
        return fw::Commander::HandleKeyPress(key);
    std::vector<int> const selected = SelectedRows();
    if (selected.empty())
        return true;
    bool const extend = (key.modifiers & (fw::kShiftKey | fw::kCmdKey)) != 0;
    int const first = selected.front(), last = selected.back();
    if (up ? first <= 1 : last >= RowCount())
        return true;
    int const target = up ? first - 1 : last + 1;
    // Without Shift or Cmd the selection slides: with rows 3 to 5 selected, Down drops 3 and adds
    // 6, and Up drops 5 and adds 2. The drop is made quietly; SelectCell below runs with the flag
    // down, so the change can be reported.
    if (!extend)
        SetSelected(up ? last : first, false);
    SelectCell({target, 1});
    ScrollCellIntoFrame({target, 1});
    return true;
}

void CSepsView::keyPressEvent(QKeyEvent* e)
{
    fw::KeyEvent key;
    // The arrows are kept from the base table, whose own key handling would move the selection by
    // other rules.
    if (fw::TranslateKey(*e, &key) && key.charCode >= fw::char_LeftArrow && key.charCode <= fw::char_DownArrow) {
        HandleKeyPress(key);
        e->accept();
        return;
    }
    fw::TableView::keyPressEvent(e);
}

void CSepsView::enterEvent(QEnterEvent* e)
{
    fw::TableView::enterEvent(e);
    EnterTable(this, this);
}

void CSepsView::leaveEvent(QEvent* e)
{
    fw::TableView::leaveEvent(e);
    LeaveTable(this, m_HelpTag);
}

void CSepsView::resizeEvent(QResizeEvent* e)
{
    fw::TableView::resizeEvent(e);
    // The single column follows the viewport, which is narrower than the view when a scroll bar
    // shows; the width never falls below 1.
    SetColWidth(std::max(viewport()->width(), 1), 1, 1);
}

// ---- Drops -------------------------------------------------------------------

bool CSepsView::ItemIsAcceptable(fw::DragItem const& item) const
{
    return isVisible() && isEnabled() && item.HasFlavor(kFlavorSepsRow);
}

void CSepsView::EnterDropArea(bool)
{
    // -1 stands for no boundary, so that the first InsideDropArea also draws a line at boundary 0.
    m_InsertionRow = -1;
}

void CSepsView::InsideDropArea(QPoint local)
{
    // The scroll offset makes y count from the top of the list, not of its visible part.
    int const y = local.y() + verticalScrollBar()->value();
    int const b = SepsDropBoundary(y, RowCount());
    if (b == m_InsertionRow)
        return;
    m_InsertionRow = b;
    SetDropLine(b + 1);
}

void CSepsView::LeaveDropArea()
{
    SetDropLine(0);
    m_InsertionRow = -1;
}

void CSepsView::ReceiveDragItem(fw::DragItem const& item, QPoint)
{
    std::vector<uint8_t> const* data = item.FlavorData(kFlavorSepsRow);
    // Copied before the reset below, as the move still needs it.
    int const b = m_InsertionRow;
    SetDropLine(0);
    m_InsertionRow = -1;
    if (data != nullptr && data->size() == sizeof(SSepsViewRow) && m_Jobs != nullptr) {
        SSepsViewRow rec;
        std::memcpy(&rec, data->data(), sizeof rec);
        // The line is read through the rows around it, so that the separation
        // lands where the line was drawn whatever else the table lists.
        if (auto move = SepsDropMove({rec.job, rec.page, rec.sep, 0}, b, RowRecords())) {
            m_Jobs->MoveSep(move->from.job, move->from.page, move->from.sep, move->to.job, move->to.page,
                            move->to.sep);
            // The rows are reread after the manager has moved the separation and before the
            // command goes out, so that the receiver finds the table in the new order.
            UpdateRows();
            Send(kCmdSeparationMoved, nullptr);
        }
    }
    viewport()->update();
}

// ---- Drawing -----------------------------------------------------------------

void CSepsView::DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect)
{
    SSepsViewRow rec;
    if (m_Jobs == nullptr || !GetRowRecord(cell.row, &rec))
        return;
    CRIPJob const* job = m_Jobs->GetJob(rec.job);
    CRIPPage const* page = job->GetPage(rec.page);
    CRIPSep const* sep = page->GetSep(rec.sep);
    // Centres a swatch of 16 by 12: in a column 20 wide and a row 18 high it sits 2 from the left
    // and 3 from the top.
    QRect const swatch(rect.left() + (m_SwatchWidth - 16) / 2, rect.top() + (rect.height() - 12) / 2, 16, 12);
    DrawSwatch(painter, swatch, sep, PageListIconID(job->Location(), SepState(sep)), HighlightIsActive());
    std::string text;
    m_Jobs->GetSepDisplayName(&text, job, page, sep, true);
    // The text runs to the cell's right edge: with columns of 20 and 24, a cell 200 wide at 0
    // gives x 48 and a width of 152.
    int const x = rect.left() + m_SwatchWidth + m_BoxWidth + 4;
    DrawRowText(painter, QRect(x, rect.top(), rect.right() + 1 - x, rect.height()), text, ERowName::Separation, false);
}
