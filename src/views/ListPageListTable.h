// The main window's hierarchical page list: the pages of the selected jobs,
// each with its listed separations as child rows. Its selection is written
// into the job records and announced with 32500; separations are reordered
// by dragging ('pagl'), pages collapse and expand, context clicks send
// 32504 and 32518.
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/DragAndDrop.h"
#include "platform/ui/TableView.h"
#include "views/PageListDrawing.h"
#include "views/PageListRows.h"

class CJobManager;
class CTableMultiRowSelector;
namespace fw {
struct KeyEvent;
}

class CListPageListTable : public fw::HierarchyTable, public fw::DropArea, public fw::Commander {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("LPGL");
    static constexpr int kRowHeight = 15;

    explicit CListPageListTable(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr,
                                QWidget* parent = nullptr);
    ~CListPageListTable() override;

    void RebuildList(CJobManager* jobs, bool allPages);
    void RefreshList();
    void HideHelpTag();

    CJobManager* GetJobManager() const { return m_Jobs; }
    bool AllPages() const { return m_AllPages; }
    int RowCount() const;
    bool GetRowRecord(int row, SPageListRow* record) const;
    int DropRow() const { return m_DropRow; }

    bool HandleKeyPress(fw::KeyEvent const& key) override;

    bool ItemIsAcceptable(fw::DragItem const& item) const override;
    void EnterDropArea(bool acceptable) override;
    void InsideDropArea(QPoint local) override;
    void LeaveDropArea() override;
    void ReceiveDragItem(fw::DragItem const& item, QPoint local) override;

    void ClickCell(fw::TableCell const& cell, fw::MouseDown const& md) override;
    void SelectionChanged() override;
    QRect HighlightRect(fw::TableCell const& cell, QRect const& cellRect) const override;
    void RowCollapsed(int row) override;
    void RowExpanded(int row) override;
    bool PressBeforeSelection(QMouseEvent* e) override;

protected:
    void DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Send(fw::CommandT command, void* param);
    void SetSelected(int row, bool selected);
    // Selects the separations of the page row (updating flag set for all but
    // the last, so that the selection-changed handling runs once).
    void SelectChildren(int pageRow);
    void InsertSepRow(int at, SPageListRow const& rec);
    void StartRowDrag(int row);
    // The full name of the row under the point and the row's place, none
    // off the rows.
    std::optional<SRowTag> RowTag(QPoint local) const;
    // The row under y (in the scrolled image), counting visible rows.
    int VisibleRowAt(int visibleIndex) const;

    CJobManager* m_Jobs = nullptr;
    bool m_AllPages = true;
    char m_Updating = 0;
    int m_DropRow = -1;
    CTableMultiRowSelector* m_Selector = nullptr;
    CRowDragArm m_DragArm;
    // A plain click on one of several selected rows: that row alone when
    // the button comes up without a drag (0: none).
    int m_SoleOnRelease = 0;
    CRowHelpTag m_HelpTag;
};
