// The separations table of the separations window: one row per listed
// separation (PageListRows.h) with its ink swatch, an opaque-ink check box
// and its name with coverage. Its selection is the job manager's separation
// selection; rows are reordered within their page by dragging ('sepl').
#pragma once

#include "platform/ui/Broadcaster.h"
#include "platform/ui/Commander.h"
#include "platform/ui/DragAndDrop.h"
#include "platform/ui/TableView.h"
#include "views/PageListDrawing.h"
#include "views/PageListRows.h"

#include <memory>
#include <vector>

class CJobManager;
class CTableMultiRowSelector;
namespace fw {
class CheckBox;
struct KeyEvent;
} // namespace fw

// Commands the page lists and the table send up the chain.
enum : fw::CommandT {
    kCmdPageSelectionChanged = 32500,
    kCmdSeparationMenu = 32504,
    kCmdPageMenu = 32518,
    kCmdShowSeparations = 32522,
    kCmdToggleOpaqueInk = 32524,
    kCmdSeparationMoved = 32525,
};

inline constexpr fw::FlavorType kFlavorSepsRow = fw::FourCharCode("sepl");
inline constexpr fw::FlavorType kFlavorPageListRow = fw::FourCharCode("pagl");

class CSepsView : public fw::TableView, public fw::DropArea, public fw::Commander, public fw::Listener {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("SEPS");
    static constexpr int kRowHeight = 16;

    explicit CSepsView(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr, QWidget* parent = nullptr);
    ~CSepsView() override;

    // The widths of the swatch and check-box columns (the layout's panes 23
    // and 24); the name starts 4 pixels past them.
    void SetColumnWidths(int swatch, int box);

    void SetJobManager(CJobManager* jobs);
    CJobManager* GetJobManager() const { return m_Jobs; }
    void UpdateRows();
    void HideHelpTag();

    // Row n's record (1-based); false when the row holds none.
    bool GetRowRecord(int row, SSepsViewRow* record) const;
    fw::CheckBox* RowCheckBox(int row) const;
    int RowCount() const;
    int InsertionRow() const { return m_InsertionRow; }

    // Commander, listener, keys.
    bool HandleKeyPress(fw::KeyEvent const& key) override;
    void ListenToMessage(fw::MessageT message, void* param) override;

    // Drops.
    bool ItemIsAcceptable(fw::DragItem const& item) const override;
    void EnterDropArea(bool acceptable) override;
    void InsideDropArea(QPoint local) override;
    void LeaveDropArea() override;
    void ReceiveDragItem(fw::DragItem const& item, QPoint local) override;

    // The table.
    void ClickCell(fw::TableCell const& cell, fw::MouseDown const& md) override;
    void SelectionChanged() override;
    QRect HighlightRect(fw::TableCell const& cell, QRect const& cellRect) const override;

protected:
    void DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Send(fw::CommandT command, void* param);
    void SetSelected(int row, bool selected);
    std::vector<SPageListRow> RowRecords() const;
    void StartRowDrag(int row);
    // The full name of the row under the point and the row's place, none
    // off the rows.
    std::optional<SRowTag> RowTag(QPoint local) const;

    CJobManager* m_Jobs = nullptr;
    int m_InsertionRow = -1;
    char m_Updating = 0;
    int m_SwatchWidth = 24;
    int m_BoxWidth = 24;
    CTableMultiRowSelector* m_Selector = nullptr;
    // A press on a row that may still become a drag.
    CRowDragArm m_DragArm;
    // The selected row a plain click picks alone when it is released
    // without a drag; 0 for none.
    int m_SoleOnRelease = 0;
    CRowHelpTag m_HelpTag;
};
