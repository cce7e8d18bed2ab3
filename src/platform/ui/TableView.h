// Tables: a QTableView over a model whose cells hold byte records, with the
// framework's geometry (a default column width, widths per column, one row
// height), the framework's operations (ClickCell, SelectionChanged,
// DrawCell) and its look (the cell's own drawing, the highlight inverted
// while the table is active and framed in XOR while it is not).
//
// Selection: a table selects one cell at a time by itself. The multi-row and
// multi-cell selectors of the controls library take the table's view and the
// owner's updating flag (UpdatingFlag() by default); whoever owns the table
// attaches them. SelectionChanged is not called while the flag is set, so a
// table that changes its own selection, or a selector clearing everything
// before it selects, leaves no trace. ClickCell always comes after the click
// selected, with the click count and the modifiers of the press.
//
// Cells count from 1 (row, column); 0, 0 is no cell. Cell rectangles are in
// the viewport's coordinates (the frame), image rectangles in those of the
// whole scrolled content.
#pragma once

#include "platform/ui/Pane.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include <cstdint>
#include <map>
#include <vector>

class QPainter;

namespace fw {

struct TableCell {
    int row = 0;
    int col = 0;
    bool IsEmpty() const { return row == 0 && col == 0; }
    friend bool operator==(TableCell const&, TableCell const&) = default;
};

// Rows and columns of byte records.
class TableModel : public QAbstractTableModel {
public:
    int rowCount(QModelIndex const& parent = {}) const override { return parent.isValid() ? 0 : m_Rows; }
    int columnCount(QModelIndex const& parent = {}) const override { return parent.isValid() ? 0 : m_Cols; }
    QVariant data(QModelIndex const&, int) const override { return {}; }

    // New rows (columns) after afterRow (0: at the top), each cell holding a
    // copy of the bytes.
    void InsertRows(int count, int afterRow, void const* data, int size);
    // One row per entry of rowBytes after afterRow, every cell of a row
    // holding that row's bytes; one insertion for the whole block.
    void InsertRowBlock(int afterRow, std::vector<std::vector<uint8_t>> const& rowBytes);
    void RemoveRows(int count, int fromRow);
    void InsertCols(int count, int afterCol, void const* data, int size);
    void RemoveCols(int count, int fromCol);
    void SetCellData(TableCell cell, void const* data, int size);
    std::vector<uint8_t> const& CellData(TableCell cell) const;
    bool IsValidCell(TableCell cell) const;

private:
    std::vector<uint8_t>& At(int row, int col) { return m_Cells[std::size_t(row) * m_Cols + col]; }
    int m_Rows = 0;
    int m_Cols = 0;
    std::vector<std::vector<uint8_t>> m_Cells; // row-major, 0-based
};

class TableView : public PaneWidget<QTableView, Pane> {
public:
    explicit TableView(PaneInfo const& info = {}, QWidget* parent = nullptr);
    ~TableView() override;

    // Geometry. The default width applies to columns inserted later.
    void SetDefaultColWidth(int width);
    void SetColWidth(int width, int fromCol, int toCol);
    int GetColWidth(int col) const;
    void SetRowHeight(int height);
    int GetRowHeight() const { return m_RowHeight; }

    // Storage.
    void InsertRows(int count, int afterRow, void const* data = nullptr, int size = 0);
    void InsertRowBlock(int afterRow, std::vector<std::vector<uint8_t>> const& rowBytes);
    void RemoveRows(int count, int fromRow);
    void InsertCols(int count, int afterCol, void const* data = nullptr, int size = 0);
    void RemoveCols(int count, int fromCol);
    void GetTableSize(int& rows, int& cols) const;
    void SetCellData(TableCell cell, void const* data, int size);
    std::vector<uint8_t> GetCellData(TableCell cell) const;
    bool IsValidCell(TableCell cell) const { return m_Model.IsValidCell(cell); }
    TableModel& Model() { return m_Model; }

    // Places.
    QRect GetCellRect(TableCell cell) const;  // in the frame; empty when hidden
    QRect GetImageCellBounds(TableCell cell) const;
    TableCell CellAt(QPoint framePoint) const;

    // Selection.
    char* UpdatingFlag() const { return m_Flag; }
    void SetUpdatingFlag(char* flag) { m_Flag = flag != nullptr ? flag : &m_OwnFlag; }
    bool CellIsSelected(TableCell cell) const;
    void SelectCell(TableCell cell);
    void UnselectCell(TableCell cell);
    void UnselectAllCells();
    std::vector<TableCell> SelectedCells() const; // in row, then column order
    std::vector<int> SelectedRows() const;

    void ScrollCellIntoFrame(TableCell cell);

    // A widget carried by a row: placed at the offset from the row's top left
    // in the scrolled image, following the row when the table scrolls and
    // hidden while the row is hidden or gone. The widget becomes a child of
    // the table's viewport.
    void PlaceRowSubPane(QWidget* pane, int row, QPoint offset);
    void ForgetRowSubPane(QWidget* pane);

    // Transient XOR marks, drawn at every paint until cleared: the drop line
    // above row (rows + 1: below the last; 0: none), and the highlight of
    // every row but one left off (0: all highlights shown).
    void SetDropLine(int beforeRow);
    int GetDropLine() const { return m_DropLine; }
    void ShowHighlightOnlyOf(int row);

    // True while the window is active: the highlight is inverted, else framed.
    virtual bool HighlightIsActive() const;

    // The framework's operations.
    virtual void ClickCell(TableCell const& cell, MouseDown const& md);
    virtual void SelectionChanged() {}
    virtual void DrawCell(QPainter& painter, TableCell const& cell, QRect const& rect);
    // The part of a selected cell that is highlighted.
    virtual QRect HighlightRect(TableCell const& /*cell*/, QRect const& cellRect) const { return cellRect; }

    // Entry of the click routing: a press on the viewport after the
    // selection took it. Returns false when the press was not on a cell.
    bool CellPressed(QMouseEvent* e);
    // A press the table takes before any selection sees it (the hierarchy's
    // disclosure triangles); true when taken.
    virtual bool PressBeforeSelection(QMouseEvent*) { return false; }

    // Paints one cell as the delegate asks.
    void PaintCell(QPainter& painter, TableCell const& cell, QRect const& rect, bool selected);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* e) override;
    void LayoutSubPanes();

private:
    struct SubPane {
        QPointer<QWidget> widget;
        int row;
        QPoint offset;
    };
    TableModel m_Model;
    int m_RowHeight = 16;
    char m_OwnFlag = 0;
    char* m_Flag = &m_OwnFlag;
    std::vector<SubPane> m_SubPanes;
    int m_DropLine = 0;
    int m_OnlyHighlight = 0;
    // Click counting.
    int m_ClickCount = 0;
    unsigned long long m_LastPressTime = 0;
    QPoint m_LastPressPos;
    TableCell m_LastPressCell;
};

// A table of nested rows. Rows are numbered in the wide-open order (every
// row, collapsed or not); rows inside a collapsed row are hidden. A row that
// can be collapsed shows a disclosure triangle in its first column, indented
// by its level; a click on the triangle toggles the row without selecting.
class HierarchyTable : public TableView {
public:
    static constexpr int kIndent = 16;     // per nesting level
    static constexpr int kTriangleSize = 12;

    explicit HierarchyTable(PaneInfo const& info = {}, QWidget* parent = nullptr);

    // Rows at the level of afterRow, after afterRow and all rows inside it
    // (afterRow 0: at the top, level 0). Returns the first new row.
    int InsertSiblingRows(int count, int afterRow, void const* data, int size, bool collapsable);
    // Rows as the first children of parentRow. Returns the first new row.
    int InsertChildRows(int count, int parentRow, void const* data, int size, bool collapsable);
    // A row after the last one inside parentRow.
    int AddLastChildRow(int parentRow, void const* data, int size, bool collapsable);
    // Rows appended after the last row in one insertion, each at its own
    // level (0, or at most one deeper than the row before it). A list built
    // row by row costs the header a pass over every row per insertion; a
    // whole list appended at once costs one. Returns the first new row (0
    // when rows is empty or a level is out of place, and nothing is added).
    struct NewRow {
        int level = 0;
        bool collapsable = false;
        std::vector<uint8_t> bytes;
    };
    int AppendRows(std::vector<NewRow> const& rows);
    // Removes the row with everything inside it.
    void RemoveRowWithChildren(int row);

    int GetNestingLevel(int row) const;
    int GetParentIndex(int row) const; // 0 at the top level
    bool IsCollapsable(int row) const;
    bool IsExpanded(int row) const;
    bool HasChildren(int row) const;
    // The last row inside row (row itself when it holds none).
    int LastInside(int row) const;

    void CollapseRow(int row);
    void ExpandRow(int row);
    void DeepCollapseRow(int row);
    void DeepExpandRow(int row);

    // Where the triangle of a row is drawn and hit, in the frame.
    QRect TriangleRect(int row) const;
    // Left edge of a row's content, past its indent and triangle.
    int ContentLeft(int row) const;

    // DrawCell of the hierarchy draws the triangle in the first column; an
    // override calls it before drawing past ContentLeft.
    // Notifications, once per change of state.
    virtual void RowCollapsed(int /*row*/) {}
    virtual void RowExpanded(int /*row*/) {}

    bool PressBeforeSelection(QMouseEvent* e) override;

protected:
    void DrawCell(QPainter& painter, TableCell const& cell, QRect const& rect) override;
    void DrawTriangle(QPainter& painter, int row, QRect const& rect);

private:
    // Rows come and go with their nesting only.
    using TableView::InsertRows;
    using TableView::InsertRowBlock;
    using TableView::RemoveRows;

    struct RowInfo {
        int level = 0;
        bool collapsable = false;
        bool expanded = true;
    };
    int InsertAt(int count, int position, int level, void const* data, int size, bool collapsable);
    // Re-derives the hidden state of rows first..last (1-based) from the rows
    // they lie inside; only rows whose enclosing rows changed need it, so an
    // insertion or a collapse costs its own rows, not the whole list.
    void UpdateHidden(int first, int last);

    std::vector<RowInfo> m_Info; // by row - 1
};

} // namespace fw
