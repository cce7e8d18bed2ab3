/*
 * Shows a table whose cells hold raw bytes and leaves their drawing to the class's DrawCell.
 * Callers count rows and columns from 1, Qt and the stored arrays from 0, and the conversion is
 * done in the methods here. TableModel keeps the bytes, TableView adds selection, highlight, drop
 * line and widgets that ride on rows, and a filter on the application turns mouse presses into
 * ClickCell calls. HierarchyTable adds a level and an expanded flag for each row and folds
 * branches by hiding rows, so a row keeps its number while it is hidden.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/Keys.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace fw {

namespace {

// Copies the caller's bytes; null data or a size of 0 or less gives an empty cell.
std::vector<uint8_t> Bytes(void const* data, int size)
{
    std::vector<uint8_t> v;
    if (data != nullptr && size > 0)
        v.assign(static_cast<uint8_t const*>(data), static_cast<uint8_t const*>(data) + size);
    return v;
}

// Presses on a table's viewport reach the table before any event filter
// (the selectors filter the viewport and take the press): the router,
// filtering the application, lets the press go through the viewport's own
// route first, so that the selection is made, and then hands it to the
// table as a click on a cell.
class ClickRouter : public QObject {
public:
    // Made with the first table and owned by the application object, so a QApplication must exist
    // before a table is built.
    static ClickRouter& Get()
    {
        static ClickRouter* router = [] {
            auto* r = new ClickRouter;
            r->setParent(qApp);
            qApp->installEventFilter(r);
            return r;
        }();
        return *router;
    }
    void Add(QObject* viewport, TableView* table) { m_Tables[viewport] = table; }
    // The map holds plain pointers, so a table has to leave it before it is destroyed.
    void Remove(QObject* viewport) { m_Tables.erase(viewport); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
            return false;
        auto it = m_Tables.find(watched);
        // The press sent again below comes back through this filter; m_Routing lets it pass, and
        // without that test the filter would call itself without end.
        if (it == m_Tables.end() || m_Routing == watched)
            return false;
        TableView* table = it->second;
        auto* me = static_cast<QMouseEvent*>(e);
        // The table may use up the press here; then neither the selection nor ClickCell hears of
        // it.
        if (table->PressBeforeSelection(me))
            return true;
        // The outer value is kept because handling one press may cause a press on another table to
        // be routed inside it.
        QObject* outer = m_Routing;
        m_Routing = watched;
        QPointer<QObject> alive(watched);
        QCoreApplication::sendEvent(watched, e);
        m_Routing = outer;
        // A handler of the press may have destroyed the table. The pointer tells whether the
        // viewport still exists, the map whether its table is still registered.
        if (alive && m_Tables.count(watched) != 0)
            table->CellPressed(me);
        // The viewport has had the press already through sendEvent; returning false would deliver
        // it a second time.
        return true;
    }

private:
    std::unordered_map<QObject*, TableView*> m_Tables;
    QObject* m_Routing = nullptr;
};

// Replaces Qt's item painting entirely, so neither model text nor the style's selection colour
// appears; the selected state is passed on to PaintCell.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(TableView* table) : QStyledItemDelegate(table), m_Table(table) {}
    void paint(QPainter* painter, QStyleOptionViewItem const& option, QModelIndex const& index) const override
    {
        painter->save();
        m_Table->PaintCell(*painter, TableCell{index.row() + 1, index.column() + 1}, option.rect,
                           (option.state & QStyle::State_Selected) != 0);
        painter->restore();
    }

private:
    TableView* m_Table;
};

// Exclusive-or with white inverts each colour channel: black turns white, and filling the same
// area twice brings the old picture back.
void XorFill(QPainter& p, QRect const& r)
{
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(r, Qt::white);
    p.restore();
}

void XorFrame(QPainter& p, QRect const& r)
{
    if (r.width() <= 2 || r.height() <= 2) {
        XorFill(p, r);
        return;
    }
    XorFill(p, QRect(r.left(), r.top(), r.width(), 1));
    XorFill(p, QRect(r.left(), r.bottom(), r.width(), 1));
    XorFill(p, QRect(r.left(), r.top() + 1, 1, r.height() - 2));
    XorFill(p, QRect(r.right(), r.top() + 1, 1, r.height() - 2));
}

} // namespace

// ---- TableModel -----------------------------------------------------------------

void TableModel::InsertRows(int count, int afterRow, void const* data, int size)
{
    if (count <= 0)
        return;
    // 0 inserts above the first row; a number past the end appends.
    afterRow = std::clamp(afterRow, 0, m_Rows);
    // Qt wants the new rows' future indexes before anything changes: 3 rows after row 2 become
    // indexes 2 to 4. The cells and m_Rows must be up to date before endInsertRows, when the view
    // looks at the model again.
    beginInsertRows({}, afterRow, afterRow + count - 1);
    std::vector<uint8_t> bytes = Bytes(data, size);
    // Cells are stored row by row, so with 4 columns the rows after row 2 begin at element 8.
    m_Cells.insert(m_Cells.begin() + std::ptrdiff_t(afterRow) * m_Cols, std::size_t(count) * m_Cols, bytes);
    m_Rows += count;
    endInsertRows();
}

// Inserts rows with differing bytes in one step, so the view is told once and the later cells
// shift once. The cells of a row each get a copy of that row's bytes.
void TableModel::InsertRowBlock(int afterRow, std::vector<std::vector<uint8_t>> const& rowBytes)
{
    if (rowBytes.empty())
        return;
    int const count = int(rowBytes.size());
    afterRow = std::clamp(afterRow, 0, m_Rows);
    beginInsertRows({}, afterRow, afterRow + count - 1);
    std::vector<std::vector<uint8_t>> cells;
    cells.reserve(std::size_t(count) * m_Cols);
    for (auto const& bytes : rowBytes)
        for (int c = 0; c < m_Cols; ++c)
            cells.push_back(bytes);
    m_Cells.insert(m_Cells.begin() + std::ptrdiff_t(afterRow) * m_Cols, std::make_move_iterator(cells.begin()),
                   std::make_move_iterator(cells.end()));
    m_Rows += count;
    endInsertRows();
}

void TableModel::RemoveRows(int count, int fromRow)
{
    // Converts to a 0-based inclusive range cut to the table: 3 rows from row 9 of 10 give 8 to 9,
    // so two rows go. A count of 0 or a start past the end gives an empty range and returns before
    // Qt is told.
    int first = std::max(fromRow, 1) - 1;
    int last = std::min(first + count, m_Rows) - 1;
    if (last < first)
        return;
    beginRemoveRows({}, first, last);
    m_Cells.erase(m_Cells.begin() + std::ptrdiff_t(first) * m_Cols, m_Cells.begin() + std::ptrdiff_t(last + 1) * m_Cols);
    m_Rows -= last - first + 1;
    endRemoveRows();
}

void TableModel::InsertCols(int count, int afterCol, void const* data, int size)
{
    if (count <= 0)
        return;
    afterCol = std::clamp(afterCol, 0, m_Cols);
    beginInsertColumns({}, afterCol, afterCol + count - 1);
    std::vector<uint8_t> bytes = Bytes(data, size);
    // New columns fall inside each stored row, so the array is built afresh: old cells before the
    // gap, the new ones, then the rest. Old cells are moved, not copied.
    std::vector<std::vector<uint8_t>> next;
    next.reserve(std::size_t(m_Rows) * (m_Cols + count));
    for (int r = 0; r < m_Rows; ++r) {
        for (int c = 0; c < afterCol; ++c)
            next.push_back(std::move(At(r, c)));
        for (int c = 0; c < count; ++c)
            next.push_back(bytes);
        for (int c = afterCol; c < m_Cols; ++c)
            next.push_back(std::move(At(r, c)));
    }
    // m_Cols changes after the loop because At finds a cell by the old column count.
    m_Cells = std::move(next);
    m_Cols += count;
    endInsertColumns();
}

void TableModel::RemoveCols(int count, int fromCol)
{
    int first = std::max(fromCol, 1) - 1;
    int last = std::min(first + count, m_Cols) - 1;
    if (last < first)
        return;
    beginRemoveColumns({}, first, last);
    // Keeps the cells outside the removed range in their row order, reading them with the old
    // column count.
    std::vector<std::vector<uint8_t>> next;
    for (int r = 0; r < m_Rows; ++r)
        for (int c = 0; c < m_Cols; ++c)
            if (c < first || c > last)
                next.push_back(std::move(At(r, c)));
    m_Cells = std::move(next);
    m_Cols -= last - first + 1;
    endRemoveColumns();
}

bool TableModel::IsValidCell(TableCell cell) const
{
    return cell.row >= 1 && cell.row <= m_Rows && cell.col >= 1 && cell.col <= m_Cols;
}

void TableModel::SetCellData(TableCell cell, void const* data, int size)
{
    if (!IsValidCell(cell))
        return;
    At(cell.row - 1, cell.col - 1) = Bytes(data, size);
    QModelIndex i = index(cell.row - 1, cell.col - 1);
    // Tells the view to repaint this cell; its previous bytes are replaced as a whole, not merged.
    emit dataChanged(i, i);
}

std::vector<uint8_t> const& TableModel::CellData(TableCell cell) const
{
    // The result is a reference, so an invalid cell needs an empty vector that outlives the call.
    static std::vector<uint8_t> const none;
    if (!IsValidCell(cell))
        return none;
    return m_Cells[std::size_t(cell.row - 1) * m_Cols + (cell.col - 1)];
}

// ---- TableView ------------------------------------------------------------------

TableView::TableView(PaneInfo const& info, QWidget* parent) : PaneWidget<QTableView, Pane>(info, parent)
{
    // The model goes in before the connection below, since setModel gives the view a new selection
    // model.
    setModel(&m_Model);
    setItemDelegate(new CellDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Lowers the header's own minimum so that a column can shrink to nothing and a row to one
    // pixel.
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(m_RowHeight);
    setShowGrid(false);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setDragEnabled(false);
    // Per-pixel scrolling makes the scroll bar values pixels; GetImageCellBounds and keyPressEvent
    // count on that.
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setFocusPolicy(Qt::ClickFocus);
    // Changes made from code arrive here as well as the user's; while *m_Flag is not 0,
    // SelectionChanged is not called.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (*m_Flag == 0)
            SelectionChanged();
    });
    ClickRouter::Get().Add(viewport(), this);
}

TableView::~TableView()
{
    ClickRouter::Get().Remove(viewport());
}

void TableView::SetDefaultColWidth(int width)
{
    horizontalHeader()->setDefaultSectionSize(width);
}

void TableView::SetColWidth(int width, int fromCol, int toCol)
{
    for (int c = std::max(fromCol, 1); c <= std::min(toCol, m_Model.columnCount()); ++c)
        horizontalHeader()->resizeSection(c - 1, width);
}

int TableView::GetColWidth(int col) const
{
    return horizontalHeader()->sectionSize(col - 1);
}

void TableView::SetRowHeight(int height)
{
    m_RowHeight = std::max(1, height);
    verticalHeader()->setDefaultSectionSize(m_RowHeight);
    // Sets the rows that exist one by one as well, so those resized before follow the new height.
    for (int r = 0; r < m_Model.rowCount(); ++r)
        verticalHeader()->resizeSection(r, m_RowHeight);
    LayoutSubPanes();
}

void TableView::InsertRows(int count, int afterRow, void const* data, int size)
{
    m_Model.InsertRows(count, afterRow, data, size);
    // Rows carrying sub-panes past the insertion move down with them.
    for (auto& s : m_SubPanes)
        if (s.row > afterRow)
            s.row += std::max(count, 0);
    LayoutSubPanes();
}

void TableView::InsertRowBlock(int afterRow, std::vector<std::vector<uint8_t>> const& rowBytes)
{
    m_Model.InsertRowBlock(afterRow, rowBytes);
    // Rows below the insertion take their widgets along: with 2 rows added after row 3, a widget
    // on row 4 moves to row 6 and one on row 3 stays.
    for (auto& s : m_SubPanes)
        if (s.row > afterRow)
            s.row += int(rowBytes.size());
    LayoutSubPanes();
}

void TableView::RemoveRows(int count, int fromRow)
{
    m_Model.RemoveRows(count, fromRow);
    // Removing 2 rows from row 5 moves a widget on row 8 to row 6. One on row 5 or 6 gets row 0,
    // which is no valid cell, so LayoutSubPanes hides it; its entry stays until it is placed again
    // or forgotten.
    for (auto& s : m_SubPanes) {
        if (s.row >= fromRow + count)
            s.row -= count;
        else if (s.row >= fromRow)
            s.row = 0; // its row is gone
    }
    LayoutSubPanes();
}

void TableView::InsertCols(int count, int afterCol, void const* data, int size)
{
    m_Model.InsertCols(count, afterCol, data, size);
}

void TableView::RemoveCols(int count, int fromCol)
{
    m_Model.RemoveCols(count, fromCol);
}

void TableView::GetTableSize(int& rows, int& cols) const
{
    rows = m_Model.rowCount();
    cols = m_Model.columnCount();
}

void TableView::SetCellData(TableCell cell, void const* data, int size)
{
    m_Model.SetCellData(cell, data, size);
}

std::vector<uint8_t> TableView::GetCellData(TableCell cell) const
{
    return m_Model.CellData(cell);
}

QRect TableView::GetCellRect(TableCell cell) const
{
    // Hidden rows give a null rectangle just as missing cells do; callers here test isNull to
    // cover both.
    if (!IsValidCell(cell) || isRowHidden(cell.row - 1))
        return {};
    return visualRect(m_Model.index(cell.row - 1, cell.col - 1));
}

QRect TableView::GetImageCellBounds(TableCell cell) const
{
    QRect r = GetCellRect(cell);
    if (r.isNull())
        return r;
    // Adds the scroll position, so the result does not move with scrolling: a cell at viewport
    // height 10 with the bar at 200 lies at 210.
    return r.translated(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

TableCell TableView::CellAt(QPoint framePoint) const
{
    QModelIndex i = indexAt(framePoint);
    return i.isValid() ? TableCell{i.row() + 1, i.column() + 1} : TableCell{};
}

bool TableView::CellIsSelected(TableCell cell) const
{
    return IsValidCell(cell) && selectionModel()->isSelected(m_Model.index(cell.row - 1, cell.col - 1));
}

void TableView::SelectCell(TableCell cell)
{
    // Adds to the selection through the selection model, which does not apply the view's
    // single-selection mode; cells selected before stay selected.
    if (IsValidCell(cell))
        selectionModel()->select(m_Model.index(cell.row - 1, cell.col - 1), QItemSelectionModel::Select);
}

void TableView::UnselectCell(TableCell cell)
{
    if (IsValidCell(cell))
        selectionModel()->select(m_Model.index(cell.row - 1, cell.col - 1), QItemSelectionModel::Deselect);
}

void TableView::UnselectAllCells()
{
    selectionModel()->clearSelection();
}

std::vector<TableCell> TableView::SelectedCells() const
{
    std::vector<TableCell> cells;
    for (QModelIndex const& i : selectionModel()->selectedIndexes())
        cells.push_back(TableCell{i.row() + 1, i.column() + 1});
    // Qt does not promise an order for the selected indexes. SelectedRows relies on this sorting,
    // as it drops repeated rows by comparing with the last one stored.
    std::sort(cells.begin(), cells.end(),
              [](TableCell a, TableCell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    return cells;
}

std::vector<int> TableView::SelectedRows() const
{
    std::vector<int> rows;
    for (TableCell c : SelectedCells())
        if (rows.empty() || rows.back() != c.row)
            rows.push_back(c.row);
    return rows;
}

void TableView::ScrollCellIntoFrame(TableCell cell)
{
    if (IsValidCell(cell))
        scrollTo(m_Model.index(cell.row - 1, cell.col - 1), EnsureVisible);
}

void TableView::PlaceRowSubPane(QWidget* pane, int row, QPoint offset)
{
    // Drops an earlier entry first, so placing a widget again moves it instead of listing it
    // twice.
    ForgetRowSubPane(pane);
    pane->setParent(viewport());
    m_SubPanes.push_back({pane, row, offset});
    LayoutSubPanes();
}

void TableView::ForgetRowSubPane(QWidget* pane)
{
    // Also clears out entries whose widget has since been deleted. A forgotten widget is neither
    // hidden nor given another parent here.
    std::erase_if(m_SubPanes, [pane](SubPane const& s) { return s.widget == pane || !s.widget; });
}

// Puts each widget at its row's present position, or hides it when the row is hidden or gone.
// Anything that shifts or hides rows has to end with this call, or the widgets stay behind.
void TableView::LayoutSubPanes()
{
    for (auto& s : m_SubPanes) {
        if (!s.widget)
            continue;
        QRect r = GetCellRect(TableCell{s.row, 1});
        if (r.isNull()) {
            s.widget->hide();
            continue;
        }
        s.widget->move(columnViewportPosition(0) + s.offset.x(), r.top() + s.offset.y());
        s.widget->show();
    }
}

void TableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Comes after the base class has scrolled, since the positions are worked out from the new
    // offsets.
    LayoutSubPanes();
}

void TableView::updateGeometries()
{
    QTableView::updateGeometries();
    LayoutSubPanes();
}

void TableView::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    LayoutSubPanes();
}

void TableView::SetDropLine(int beforeRow)
{
    if (beforeRow == m_DropLine)
        return;
    // Numbers outside 1 to rows + 1 draw no line, so 0 takes it away.
    m_DropLine = beforeRow;
    viewport()->update();
}

void TableView::ShowHighlightOnlyOf(int row)
{
    if (row == m_OnlyHighlight)
        return;
    // 0 lifts the restriction, and PaintCell then highlights each selected cell again.
    m_OnlyHighlight = row;
    viewport()->update();
}

bool TableView::HighlightIsActive() const
{
    return isActiveWindow();
}

void TableView::ClickCell(TableCell const&, MouseDown const&) {}

void TableView::DrawCell(QPainter&, TableCell const&, QRect const&) {}

// Paints white, then the cell's content, then the highlight. The highlight inverts what is already
// there, so it has to come last; the save and restore keep the pen and brush of DrawCell away from
// it.
void TableView::PaintCell(QPainter& painter, TableCell const& cell, QRect const& rect, bool selected)
{
    painter.fillRect(rect, Qt::white);
    painter.save();
    DrawCell(painter, cell, rect);
    painter.restore();
    if (!selected || (m_OnlyHighlight != 0 && cell.row != m_OnlyHighlight))
        return;
    // Cut to the cell, because inverting a neighbour's pixels would leave marks that this cell's
    // next painting does not clear.
    QRect h = HighlightRect(cell, rect) & rect;
    if (h.isEmpty())
        return;
    // An active window shows the selection filled, an inactive one as a frame.
    if (HighlightIsActive())
        XorFill(painter, h);
    else
        XorFrame(painter, h);
}

void TableView::paintEvent(QPaintEvent* e)
{
    QTableView::paintEvent(e);
    int rows = m_Model.rowCount();
    if (m_DropLine < 1 || m_DropLine > rows + 1)
        return;
    // The line sits on the border above the row (below the last visible one
    // for rows + 1), two pixels high, inverted.
    int y = 0;
    // A hidden row has no border to draw on, so it is handled like rows + 1: the loop below walks
    // back to the last visible row and takes its lower edge.
    if (m_DropLine <= rows && !isRowHidden(m_DropLine - 1)) {
        y = rowViewportPosition(m_DropLine - 1);
    } else {
        int last = rows;
        while (last >= 1 && isRowHidden(last - 1))
            --last;
        y = last >= 1 ? rowViewportPosition(last - 1) + rowHeight(last - 1) : 0;
    }
    QPainter p(viewport());
    XorFill(p, QRect(0, y - 1, viewport()->width(), 2));
}

bool TableView::CellPressed(QMouseEvent* e)
{
    QPoint pos = e->position().toPoint();
    TableCell cell = CellAt(pos);
    // Presses beside the cells or with another button leave the click count as it was.
    if (cell.IsEmpty() || e->button() != Qt::LeftButton)
        return false;
    unsigned long long t = e->timestamp();
    int distance = QApplication::styleHints()->mouseDoubleClickDistance();
    // A press continues the series when it hits the same cell, soon enough and near enough to the
    // previous press; the time is tested for order first because the subtraction is unsigned.
    // Three quick presses count 1, 2, 3, and a press on another cell starts again at 1.
    bool again = m_ClickCount > 0 && cell == m_LastPressCell && t >= m_LastPressTime &&
                 t - m_LastPressTime <= static_cast<unsigned long long>(QApplication::doubleClickInterval()) &&
                 (pos - m_LastPressPos).manhattanLength() <= distance;
    m_ClickCount = again ? m_ClickCount + 1 : 1;
    // Qt may call a press a double click where the tests above start a new series; the count is
    // then raised to 2.
    if (e->type() == QEvent::MouseButtonDblClick)
        m_ClickCount = std::max(m_ClickCount, 2);
    // Stored before ClickCell runs, so the series is complete whatever the handler does.
    m_LastPressTime = t;
    m_LastPressPos = pos;
    m_LastPressCell = cell;

    MouseDown md;
    md.local = pos;
    // The press position is relative to the viewport, so it is mapped to the table widget before
    // the conversion to port coordinates.
    md.port = LocalToPort(viewport()->mapTo(this, pos));
    md.global = e->globalPosition().toPoint();
    md.modifiers = TranslateModifiers(e->modifiers());
    md.clickCount = m_ClickCount;
    md.event = e;
    ClickCell(cell, md);
    return true;
}

// Keys scroll and leave the selection alone. The scroll bars limit the values themselves, so no
// range test is needed.
void TableView::keyPressEvent(QKeyEvent* e)
{
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    switch (e->key()) {
    case Qt::Key_Up:
        v->setValue(v->value() - m_RowHeight);
        break;
    case Qt::Key_Down:
        v->setValue(v->value() + m_RowHeight);
        break;
    case Qt::Key_PageUp:
        // A page keeps one row in view: 200 pixels of viewport with rows of 20 scroll by 180. In a
        // very low viewport it still moves by one row.
        v->setValue(v->value() - std::max(m_RowHeight, viewport()->height() - m_RowHeight));
        break;
    case Qt::Key_PageDown:
        v->setValue(v->value() + std::max(m_RowHeight, viewport()->height() - m_RowHeight));
        break;
    case Qt::Key_Home:
        v->setValue(v->minimum());
        break;
    case Qt::Key_End:
        v->setValue(v->maximum());
        break;
    case Qt::Key_Left:
        h->setValue(h->value() - horizontalHeader()->defaultSectionSize());
        break;
    case Qt::Key_Right:
        h->setValue(h->value() + horizontalHeader()->defaultSectionSize());
        break;
    default:
        // Leaves unknown keys to the parent widget.
        e->ignore();
        return;
    }
    e->accept();
}

// ---- HierarchyTable ---------------------------------------------------------------

HierarchyTable::HierarchyTable(PaneInfo const& info, QWidget* parent) : TableView(info, parent) {}

// position is the number of rows before the new ones, and the first new row's number is returned,
// or 0 when nothing was inserted. m_Info[r - 1] describes row r, so the model and m_Info must grow
// at the same place; a mismatch would give later rows a wrong level.
int HierarchyTable::InsertAt(int count, int position, int level, void const* data, int size, bool collapsable)
{
    if (count <= 0)
        return 0;
    TableView::InsertRows(count, position, data, size);
    m_Info.insert(m_Info.begin() + position, std::size_t(count), RowInfo{level, collapsable, true});
    // Rows after the new ones never lie inside them (they are placed after
    // every row of their level's subtree), so only the new rows change.
    UpdateHidden(position + 1, LastInside(position + count));
    return position + 1;
}

// Finds the end of a row's branch, the run of following rows with a higher level. For levels 0, 1,
// 2, 1, 0 it gives 4 for row 1 and 3 for row 2. A row without children, or one that does not
// exist, gives its own number.
int HierarchyTable::LastInside(int row) const
{
    if (row < 1 || row > int(m_Info.size()))
        return row;
    int level = m_Info[std::size_t(row - 1)].level;
    int last = row;
    while (last < int(m_Info.size()) && m_Info[std::size_t(last)].level > level)
        ++last;
    return last;
}

int HierarchyTable::InsertSiblingRows(int count, int afterRow, void const* data, int size, bool collapsable)
{
    if (afterRow < 1 || afterRow > int(m_Info.size()))
        return InsertAt(count, 0, 0, data, size, collapsable);
    // Goes behind the whole branch of afterRow; directly behind the row itself, its children would
    // become children of the new row.
    return InsertAt(count, LastInside(afterRow), GetNestingLevel(afterRow), data, size, collapsable);
}

int HierarchyTable::InsertChildRows(int count, int parentRow, void const* data, int size, bool collapsable)
{
    if (parentRow < 1 || parentRow > int(m_Info.size()))
        return InsertAt(count, 0, 0, data, size, collapsable);
    // Directly below the parent, so the new rows come before its existing children;
    // AddLastChildRow puts a row after them.
    return InsertAt(count, parentRow, GetNestingLevel(parentRow) + 1, data, size, collapsable);
}

int HierarchyTable::AddLastChildRow(int parentRow, void const* data, int size, bool collapsable)
{
    if (parentRow < 1 || parentRow > int(m_Info.size()))
        return InsertAt(1, int(m_Info.size()), 0, data, size, collapsable);
    return InsertAt(1, LastInside(parentRow), GetNestingLevel(parentRow) + 1, data, size, collapsable);
}

int HierarchyTable::AppendRows(std::vector<NewRow> const& rows)
{
    if (rows.empty())
        return 0;
    int const first = int(m_Info.size()) + 1;
    // A row may go at most one level deeper than the row before it. After a last row of level 1,
    // levels 2, 3, 1 are accepted and a leading 3 is refused. In an empty table the first row must
    // have level 0. The check finishes before anything is added, so a refusal leaves the table
    // unchanged.
    int previous = m_Info.empty() ? 0 : m_Info.back().level;
    for (NewRow const& r : rows) {
        if (r.level < 0 || r.level > previous + 1 || (r.level > 0 && first == 1 && &r == &rows.front()))
            return 0;
        previous = r.level;
    }
    std::vector<std::vector<uint8_t>> bytes;
    bytes.reserve(rows.size());
    for (NewRow const& r : rows) {
        bytes.push_back(r.bytes);
        m_Info.push_back(RowInfo{r.level, r.collapsable, true});
    }
    TableView::InsertRowBlock(first - 1, bytes);
    // A last row that is collapsed, or lies in a collapsed branch, may enclose the new rows, so
    // they may have to start hidden.
    UpdateHidden(first, int(m_Info.size()));
    return first;
}

void HierarchyTable::RemoveRowWithChildren(int row)
{
    if (row < 1 || row > int(m_Info.size()))
        return;
    // The end of the branch is read while m_Info is still whole; the same range then leaves the
    // model and m_Info.
    int last = LastInside(row);
    TableView::RemoveRows(last - row + 1, row);
    m_Info.erase(m_Info.begin() + (row - 1), m_Info.begin() + last);
    // The rows that remain lie inside the same rows as before.
    viewport()->update();
}

int HierarchyTable::GetNestingLevel(int row) const
{
    return row >= 1 && row <= int(m_Info.size()) ? m_Info[std::size_t(row - 1)].level : 0;
}

int HierarchyTable::GetParentIndex(int row) const
{
    // The parent is the nearest row above with a lower level. Level 0 finds none and gives 0, as
    // does a row that does not exist.
    int level = GetNestingLevel(row);
    for (int r = row - 1; r >= 1; --r)
        if (m_Info[std::size_t(r - 1)].level < level)
            return r;
    return 0;
}

bool HierarchyTable::IsCollapsable(int row) const
{
    return row >= 1 && row <= int(m_Info.size()) && m_Info[std::size_t(row - 1)].collapsable;
}

bool HierarchyTable::IsExpanded(int row) const
{
    return row >= 1 && row <= int(m_Info.size()) && m_Info[std::size_t(row - 1)].expanded;
}

bool HierarchyTable::HasChildren(int row) const
{
    return LastInside(row) > row;
}

void HierarchyTable::CollapseRow(int row)
{
    if (!IsCollapsable(row) || !IsExpanded(row))
        return;
    // Just this row's flag changes; rows inside keep theirs, so expanding it later shows the
    // branch folded as it was.
    m_Info[std::size_t(row - 1)].expanded = false;
    UpdateHidden(row + 1, LastInside(row));
    // Called after the rows are hidden, so an override sees the finished state; a call that
    // changes nothing does not get here.
    RowCollapsed(row);
}

void HierarchyTable::ExpandRow(int row)
{
    if (!IsCollapsable(row) || IsExpanded(row))
        return;
    m_Info[std::size_t(row - 1)].expanded = true;
    UpdateHidden(row + 1, LastInside(row));
    RowExpanded(row);
}

void HierarchyTable::DeepCollapseRow(int row)
{
    // Works from the bottom up, so inner rows are folded before the rows around them.
    for (int r = LastInside(row); r > row; --r)
        CollapseRow(r);
    CollapseRow(row);
}

void HierarchyTable::DeepExpandRow(int row)
{
    ExpandRow(row);
    // The end is worked out anew on each pass, so rows that a RowExpanded override adds to the
    // branch are expanded too.
    for (int r = row + 1; r <= LastInside(row); ++r)
        ExpandRow(r);
}

// A row is hidden when any row it lies inside is collapsed.
void HierarchyTable::UpdateHidden(int first, int last)
{
    int const rows = int(m_Info.size());
    first = std::max(first, 1);
    last = std::min(last, rows);
    // A row without children gives an empty range, but its triangle has still turned, so the view
    // is repainted.
    if (first > last) {
        viewport()->update();
        return;
    }
    // The rows first lies inside, outermost first: walking back, each row of
    // a lower level than any seen so far encloses it.
    std::vector<std::pair<int, bool>> open; // level, expanded of the enclosing rows
    // The stack needs the rows around first even though they lie outside the range. With levels 0,
    // 1, 1, 2 and first at row 4, the walk collects row 3 and then row 1, and skips row 2 because
    // its level is no lower than row 3's.
    int level = m_Info[std::size_t(first - 1)].level;
    for (int r = first - 1; r >= 1 && level > 0; --r) {
        RowInfo const& info = m_Info[std::size_t(r - 1)];
        if (info.level < level) {
            open.emplace_back(info.level, !info.collapsable || info.expanded);
            level = info.level;
        }
    }
    std::reverse(open.begin(), open.end());
    bool changed = false;
    for (int r = first - 1; r < last; ++r) {
        RowInfo const& info = m_Info[std::size_t(r)];
        // Entries of the same or a higher level have ended before this row. In levels 0, 1, 1 the
        // third row removes the second, so collapsing the second does not hide the third.
        while (!open.empty() && open.back().first >= info.level)
            open.pop_back();
        // One collapsed row anywhere on the stack is enough, not just the direct parent. Rows that
        // are not collapsable count as open whatever their flag says.
        bool hidden = std::any_of(open.begin(), open.end(), [](auto const& o) { return !o.second; });
        // Leaves rows alone whose state is already right, and the widgets are laid out again just
        // when something changed.
        if (isRowHidden(r) != hidden) {
            setRowHidden(r, hidden);
            changed = true;
        }
        open.emplace_back(info.level, !info.collapsable || info.expanded);
    }
    if (changed)
        LayoutSubPanes();
    viewport()->update();
}

// Gives the drawn triangle and the area that reacts to presses alike, so the two cannot drift
// apart. It moves right by kIndent per level and is centred in the cell's height; a hidden row or
// one that is not collapsable gives an empty rectangle.
QRect HierarchyTable::TriangleRect(int row) const
{
    QRect cell = GetCellRect(TableCell{row, 1});
    if (cell.isNull() || !IsCollapsable(row))
        return {};
    return QRect(cell.left() + GetNestingLevel(row) * kIndent + 2, cell.top() + (cell.height() - kTriangleSize) / 2,
                 kTriangleSize, kTriangleSize);
}

int HierarchyTable::ContentLeft(int row) const
{
    QRect cell = GetCellRect(TableCell{row, 1});
    // Leaves room for the triangle even where none is drawn, so the contents of rows on one level
    // line up.
    return cell.left() + GetNestingLevel(row) * kIndent + kTriangleSize + 4;
}

// A left press on the triangle folds or unfolds the row and is used up, so it neither selects the
// row nor reaches ClickCell. The empty rectangle of a row without a triangle contains no point.
bool HierarchyTable::PressBeforeSelection(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return false;
    TableCell cell = CellAt(e->position().toPoint());
    if (cell.col != 1 || !TriangleRect(cell.row).contains(e->position().toPoint()))
        return false;
    if (IsExpanded(cell.row))
        CollapseRow(cell.row);
    else
        ExpandRow(cell.row);
    return true;
}

void HierarchyTable::DrawCell(QPainter& painter, TableCell const& cell, QRect const& rect)
{
    if (cell.col == 1)
        DrawTriangle(painter, cell.row, rect);
}

void HierarchyTable::DrawTriangle(QPainter& painter, int row, QRect const&)
{
    QRect t = TriangleRect(row);
    if (t.isNull())
        return;
    // Points down for an expanded row and right for a collapsed one, drawn a little inside the
    // rectangle.
    QPolygon shape;
    if (IsExpanded(row))
        shape << QPoint(t.left() + 1, t.top() + 3) << QPoint(t.right() - 1, t.top() + 3)
              << QPoint(t.center().x(), t.bottom() - 2);
    else
        shape << QPoint(t.left() + 3, t.top() + 1) << QPoint(t.left() + 3, t.bottom() - 1)
              << QPoint(t.right() - 2, t.center().y());
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawPolygon(shape);
}

} // namespace fw
