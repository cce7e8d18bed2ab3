/*
 * Draws page thumbnails in a two-column table and turns the operator's choice among them into
 * marks on the job manager's pages. RebuildList has to come first: it supplies the managers and
 * the two partner tables and fills the cells, each with an SPageListRow that drawing and mouse
 * code reads back through GetCellRecord. A selection change ends in SelectionChanged, which
 * rewrites the marks, lets SwitchPanels choose the partner table and then sends a command up the
 * chain. m_Updating, shared with the selector, holds that reaction back while code changes cells
 * itself.
 */
#include "views/IconPageListTable.h"

#include "controls/ControlFixes.h"
#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"
#include "inputs/cache/Thumbnails.h"
#include "inputs/null/NULLConnection.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Types.h"
#include "raster/BitMap.h"
#include "views/ListPageListTable.h"
#include "views/SepsView.h"

#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <array>
#include <cstring>
#include <memory>

CJobManager* EmptyJobManager(int which)
{
    static std::array<std::unique_ptr<CNULLJobManager>, 4> managers;
    // An index out of range goes to the nearest end: 7 gives the last manager, -1 the first. The
    // static array owns them, a caller only borrows.
    auto& m = managers[std::size_t(std::clamp(which, 0, 3))];
    if (!m)
        m = std::make_unique<CNULLJobManager>(nullptr);
    return m.get();
}

namespace {

// The panel a list lives in: its third enclosing view, or the list itself
// where it has fewer.
QWidget* EnclosingPanel(QWidget* w)
{
    QWidget* p = w;
    for (int i = 0; i < 3; ++i) {
        if (p->parentWidget() == nullptr)
            return w;
        p = p->parentWidget();
    }
    return p;
}

} // namespace

CIconPageListTable::CIconPageListTable(fw::PaneInfo const& info, fw::Commander* super, QWidget* parent)
    : fw::TableView(info, parent), fw::Commander(super)
{
    SetUpdatingFlag(&m_Updating);
    SetRowHeight(kRowHeight);
    InsertCols(2, 0, nullptr, 0);
    SetColWidth(std::max(width() / 2, 1), 1, 2);
    setSelectionMode(QAbstractItemView::MultiSelection);
    m_Selector = new CTableMultiSelector(this, &m_Updating);
    SetFocusWidget(this);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
}

CIconPageListTable::~CIconPageListTable() = default;

int CIconPageListTable::RowCount() const
{
    int rows = 0, cols = 0;
    GetTableSize(rows, cols);
    return rows;
}

bool CIconPageListTable::GetCellRecord(fw::TableCell cell, SPageListRow* record) const
{
    if (!IsValidCell(cell))
        return false;
    std::vector<uint8_t> data = GetCellData(cell);
    if (data.size() != sizeof(SPageListRow))
        return false;
    std::memcpy(record, data.data(), sizeof(SPageListRow));
    // The filler record has job -1 and fails here, as does every record while m_Jobs is null. The
    // caller's record has been written by then, so it counts only when the answer is true.
    return record->job >= 0 && m_Jobs != nullptr && record->job < m_Jobs->GetJobCount();
}

void CIconPageListTable::Send(fw::CommandT command, void* param)
{
    if (fw::Commander* super = GetSuperCommander())
        super->ProcessCommand(command, param);
}

void CIconPageListTable::RebuildList(CJobManager* jobs, CThumbnailManager* thumbnails, CSepsView* seps,
                                     CListPageListTable* list)
{
    m_Jobs = jobs;
    m_Thumbnails = thumbnails;
    m_Seps = seps;
    m_List = list;
    // With the flag up SelectionChanged returns at once. Otherwise emptying the table could clear
    // the Expanded marks that the loop below reads to restore the selection.
    m_Updating = 1;
    RemoveRows(RowCount(), 1);
    m_Updating = 0;
    int c = 0, r = 0, k = 0;
    SPageListRow const empty{-1, -1, -1, 0};
    for (SPageListRow const& page : ListThumbnailPages(jobs)) {
        m_Updating = 1;
        // A new row goes in at every even c, both its cells filled with the job -1 record. Five
        // pages make three rows, and the right cell of the third keeps the filler.
        if (c % 2 == 0)
            InsertRows(1, r++, &empty, int(sizeof empty));
        fw::TableCell const cell{c / 2 + 1, c % 2 + 1};
        SetCellData(cell, &page, int(sizeof page));
        if (jobs->GetJob(page.job)->GetPage(page.page)->Expanded()) {
            ++k;
            SelectCell(cell);
        }
        m_Updating = 0;
        ++c;
    }
    if (r > 0)
        ScrollCellIntoFrame({1, 1});
    viewport()->update();
    // The selection was restored silently, so the panels are set here from the count of expanded
    // pages.
    SwitchPanels(k);
}

void CIconPageListTable::SwitchPanels(int chosen)
{
    if (m_Seps == nullptr || m_List == nullptr)
        return;
    // The partner that goes out of sight is given a manager without jobs, so that it holds on to
    // no pages. Each partner has an empty manager of its own, 0 for the list and 1 for the
    // separations.
    if (chosen < 2) {
        EnclosingPanel(m_List)->hide();
        EnclosingPanel(m_Seps)->show();
        m_Seps->SetJobManager(m_Jobs);
        m_List->RebuildList(EmptyJobManager(0), false);
    } else {
        EnclosingPanel(m_Seps)->hide();
        EnclosingPanel(m_List)->show();
        m_List->RebuildList(m_Jobs, false);
        m_Seps->SetJobManager(EmptyJobManager(1));
    }
}

void CIconPageListTable::HideHelpTag()
{
    m_HelpTag.Hide();
}

void CIconPageListTable::SelectionChanged()
{
    if (m_Updating != 0)
        return;
    if (m_Jobs != nullptr)
        m_Jobs->DeselectPagesAndSeps(true);
    if (GetSuperCommander() == nullptr)
        return;
    int k = 0;
    for (fw::TableCell const& cell : SelectedCells()) {
        SPageListRow rec;
        if (!GetCellRecord(cell, &rec))
            continue;
        CRIPPage* page = m_Jobs->GetJob(rec.job)->GetPage(rec.page);
        page->Expand();
        ++k;
        for (int s = 0; s < page->GetSepCount(); ++s)
            page->GetSep(s)->Select();
    }
    // The marks have to be in place before this, because the list reads them while it is rebuilt;
    // the command goes last, when pages and panels agree.
    SwitchPanels(k);
    Send(kCmdPageSelectionChanged, nullptr);
}

bool CIconPageListTable::PressBeforeSelection(QMouseEvent* e)
{
    SPageListRow rec;
    fw::TableCell const cell = CellAt(e->position().toPoint());
    return !cell.IsEmpty() && GetCellRecord(cell, &rec) &&
           PageIsMismatched(m_Jobs->GetJob(rec.job), m_Jobs->GetJob(rec.job)->GetPage(rec.page));
}

void CIconPageListTable::ClickCell(fw::TableCell const& cell, fw::MouseDown const& md)
{
    SPageListRow rec;
    if (((md.modifiers & fw::kControlKey) == 0 && md.clickCount < 2) || !GetCellRecord(cell, &rec))
        return;
    if (md.clickCount > 1) {
        Send(kCmdShowSeparations, nullptr);
        return;
    }
    ShowHighlightOnlyOf(cell.row);
    if (GetSuperCommander() != nullptr) {
        // The record lives on the stack and points at md, so it is good only while the command is
        // being processed. The -1 says that no separation was clicked.
        SPageListClick click{0, 0, rec.job, rec.page, -1, &md};
        Send(kCmdPageMenu, &click);
    }
    ShowHighlightOnlyOf(0);
}

bool CIconPageListTable::HandleKeyPress(fw::KeyEvent const& key)
{
    uint32_t const c = key.charCode;
    if (c < fw::char_LeftArrow || c > fw::char_DownArrow)
        return fw::Commander::HandleKeyPress(key);
    std::vector<fw::TableCell> const selected = SelectedCells();
    if (selected.empty())
        return true;
    ArrowKey const arrow = c == fw::char_LeftArrow    ? ArrowKey::Left
                           : c == fw::char_RightArrow ? ArrowKey::Right
                           : c == fw::char_UpArrow    ? ArrowKey::Up
                                                      : ArrowKey::Down;
    fw::TableCell const first = selected.front(), last = selected.back();
    auto next = StepThumbnailCell({first.row, first.col}, {last.row, last.col}, RowCount(), arrow);
    if (!next)
        return true;
    // Without Shift or Command the end left behind is dropped: the first cell going forward, the
    // last going back. With one thumbnail chosen both are the same cell, so the choice simply
    // moves. The drop is silent, and SelectCell then reports the change.
    if ((key.modifiers & (fw::kShiftKey | fw::kCmdKey)) == 0) {
        bool const forward = arrow == ArrowKey::Down || arrow == ArrowKey::Right;
        m_Updating = 1;
        UnselectCell(forward ? first : last);
        m_Updating = 0;
    }
    SelectCell({next->row, next->col});
    ScrollCellIntoFrame({next->row, next->col});
    return true;
}

void CIconPageListTable::keyPressEvent(QKeyEvent* e)
{
    fw::KeyEvent key;
    if (fw::TranslateKey(*e, &key) && key.charCode >= fw::char_LeftArrow && key.charCode <= fw::char_DownArrow) {
        HandleKeyPress(key);
        e->accept();
        return;
    }
    fw::TableView::keyPressEvent(e);
}

void CIconPageListTable::mouseMoveEvent(QMouseEvent* e)
{
    fw::TableView::mouseMoveEvent(e);
    SPageListRow rec;
    fw::TableCell const cell = CellAt(e->position().toPoint());
    std::optional<SRowTag> tag;
    if (m_Jobs != nullptr && !cell.IsEmpty() && GetCellRecord(cell, &rec))
        tag = RowTagOf(viewport(), GetCellRect(cell), PageListRowName(m_Jobs, rec.job, rec.page, -1));
    HoverTableRow(this, this, HighlightIsActive(), m_HelpTag, tag);
}

bool CIconPageListTable::viewportEvent(QEvent* e)
{
    return TableTakesViewportEvent(e) || fw::TableView::viewportEvent(e);
}

void CIconPageListTable::enterEvent(QEnterEvent* e)
{
    fw::TableView::enterEvent(e);
    EnterTable(this, this);
}

void CIconPageListTable::leaveEvent(QEvent* e)
{
    fw::TableView::leaveEvent(e);
    LeaveTable(this, m_HelpTag);
}

void CIconPageListTable::resizeEvent(QResizeEvent* e)
{
    fw::TableView::resizeEvent(e);
    // The viewport's width leaves out the scroll bar. The division rounds down: 201 pixels give
    // two columns of 100.
    SetColWidth(std::max(viewport()->width() / 2, 1), 1, 2);
}

QRect CIconPageListTable::ThumbnailBox(QRect const& cell) const
{
    int const left = cell.left(), right = cell.right() + 1;
    // QRect's right() is the last pixel inside, hence the + 1 above. A cell from 0 with width 100
    // gives (0 + 100 - 64) / 2 + 1 = 19, so the box covers pixels 19 to 82.
    return QRect((left + right - 64) / 2 + 1, cell.top() + 4, 64, 64);
}

QRect CIconPageListTable::HighlightRect(fw::TableCell const&, QRect const& cellRect) const
{
    return ThumbnailBox(cellRect).adjusted(-2, -2, 2, 2);
}

void CIconPageListTable::DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect)
{
    SPageListRow rec;
    if (!GetCellRecord(cell, &rec))
        return;
    CRIPJob* job = m_Jobs->GetJob(rec.job);
    CRIPPage* page = job->GetPage(rec.page);
    QRect const box = ThumbnailBox(rect);
    CBitMap* bits = m_Thumbnails != nullptr ? m_Thumbnails->GetThumbnail(m_Jobs, job, page) : nullptr;
    painter.setBrush(Qt::NoBrush);
    if (bits != nullptr && !bits->IsPlanar() && bits->Depth() == 4 && bits->Words() != nullptr) {
        painter.fillRect(box, QColor::fromRgba64(57344, 57344, 57344));
        int const w = std::min(bits->Width(), 64), h = std::min(bits->Height(), 64);
        // The image borrows the bitmap's pixels without a copy, so bits has to stay alive until
        // drawImage is done. Rows are taken as packed, Width() * 4 bytes each.
        QImage const image(reinterpret_cast<uchar const*>(bits->Words()), bits->Width(), bits->Height(),
                           bits->Width() * 4, QImage::Format_RGB32);
        // A smaller picture is centred: 64 by 48 starts 8 pixels below the box's top. A larger one
        // is cut to its top left 64 by 64, not scaled.
        QRect const picture(box.left() + (64 - w) / 2, box.top() + (64 - h) / 2, w, h);
        painter.drawImage(picture.topLeft(), image, QRect(0, 0, w, h));
        painter.setPen(Qt::black);
        painter.drawRect(picture.adjusted(0, 0, -1, -1));
    }
    painter.setPen(Qt::black);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    QRect const icon(rect.left() + 3, rect.bottom() + 1 - 12, 16, 12);
    DrawRowIcon(painter, icon, PageListIconID(job->Location(), PageState(page)));
    std::string text;
    m_Jobs->GetPageDisplayName(&text, job, page);
    QFontMetrics const fm(painter.font());
    // Centres the text's ascent and descent on the 12-pixel icon: with ascent 11 and descent 3 the
    // baseline is (3 - 11 + 12) / 2 = 2 pixels above the icon's lower edge.
    int const baseline = icon.bottom() + 1 - (fm.descent() - fm.ascent() + 12) / 2;
    // The name keeps below the thumbnail and within its own cell: the next
    // column's thumbnail starts at its right edge.
    QRect const line(icon.right() + 1 + 2, box.bottom() + 1, rect.right() - icon.right() - 2,
                     rect.bottom() - box.bottom());
    DrawTextAt(painter, QPoint(line.left(), baseline), line, text, ERowName::Page, PageIsMismatched(job, page));
}
