// The main window's thumbnails: the pages of the selected jobs, two to a
// row. The selected thumbnails are the chosen pages (their expanded marks,
// all their separations selected); with fewer than two chosen the
// separations table shows them, with two or more the hierarchical list does.
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/TableView.h"
#include "views/PageListDrawing.h"
#include "views/PageListRows.h"

class CJobManager;
class CListPageListTable;
class CSepsView;
class CTableMultiSelector;
class CThumbnailManager;
namespace fw {
struct KeyEvent;
}

// One of four job managers with no jobs, made on first use and kept until
// the program ends; they empty the lists that show nothing.
CJobManager* EmptyJobManager(int which);

class CIconPageListTable : public fw::TableView, public fw::Commander {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("IPGL");
    static constexpr int kRowHeight = 83;

    explicit CIconPageListTable(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr,
                                QWidget* parent = nullptr);
    ~CIconPageListTable() override;

    void RebuildList(CJobManager* jobs, CThumbnailManager* thumbnails, CSepsView* seps, CListPageListTable* list);
    void HideHelpTag();

    int RowCount() const;
    // The cell's page; false for an empty or unreadable cell.
    bool GetCellRecord(fw::TableCell cell, SPageListRow* record) const;

    bool HandleKeyPress(fw::KeyEvent const& key) override;
    void ClickCell(fw::TableCell const& cell, fw::MouseDown const& md) override;
    void SelectionChanged() override;
    QRect HighlightRect(fw::TableCell const& cell, QRect const& cellRect) const override;
    bool PressBeforeSelection(QMouseEvent* e) override;

protected:
    void DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void Send(fw::CommandT command, void* param);
    // Shows the panel of the separations table (chosen < 2) or of the list.
    void SwitchPanels(int chosen);
    QRect ThumbnailBox(QRect const& cellRect) const;

    CJobManager* m_Jobs = nullptr;
    CThumbnailManager* m_Thumbnails = nullptr;
    CSepsView* m_Seps = nullptr;
    CListPageListTable* m_List = nullptr;
    char m_Updating = 0;
    CTableMultiSelector* m_Selector = nullptr;
    CRowHelpTag m_HelpTag;
};
