// Small changes to the framework's controls, one behaviour each.
//
// CDisclosureTriangle broadcasts its value message once more after a click
// toggled it, so a listener always hears the click. COpaqueControl is an
// invisible click area that broadcasts its value message at every completed
// click. COffscreenView draws its background and sub-panes directly. CPicture
// draws its picture, and nothing at all when the picture is missing.
// CTextButton shows the contextual-menu arrow while the mouse is over it.
// CTabGroup moves the keyboard with Tab and Shift-Tab among its commanders,
// treating the paired number fields (controls/TextFields.h) as a ring of
// their own. The table selectors turn clicks with Command, Shift and Option
// into selections of rows or cells, raising the owner's flag byte around
// every deselection of all.
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/Control.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/View.h"

#include <QObject>

#include <vector>

class QAbstractItemView;

class CDisclosureTriangle : public fw::DisclosureTriangle {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FIXT");
    CDisclosureTriangle(fw::PaneInfo const& info, fw::MessageT valueMessage, int32_t value = 0,
                        QWidget* parent = nullptr);
    void HotSpotResult(int16_t hotSpot) override;
};

class COffscreenView : public fw::View {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FIXO");
    explicit COffscreenView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);
};

class COpaqueControl : public fw::PaneWidget<QWidget, fw::Control> {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("OPQC");
    COpaqueControl(fw::PaneInfo const& info, fw::MessageT valueMessage, QWidget* parent = nullptr);
    void HotSpotResult(int16_t hotSpot) override;
};

class CPicture : public fw::View {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FIXP");
    // The picture (graphic type "PICT") of that number, drawn at its own size
    // at the top left of the frame.
    CPicture(fw::PaneInfo const& info, int pictureID, QWidget* parent = nullptr);
    int GetPictureID() const { return m_PictureID; }
    void SetPictureID(int pictureID);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_PictureID;
};

class CTextButton : public fw::TextButton {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("HTBT");
    CTextButton(fw::PaneInfo const& info, fw::MessageT valueMessage, std::string const& text,
                fw::ResIDT textTraitsID = 0, QWidget* parent = nullptr);
    fw::Cursor const& GetHoverCursor() const { return m_HoverCursor; }
    void AdjustMouseSelf(QPoint port, uint16_t modifiers) override;

private:
    fw::Cursor m_HoverCursor;
};

// A commander over the fields of a window (its sub-commanders, at any depth,
// in the order they were added). Tab moves the target to the next one that
// can take it (its widget visible and enabled), Shift-Tab to the previous,
// cyclically. From a paired number field the step goes to the next paired
// field, whose caption gives way to it; from anything else it passes over the
// paired fields.
class CTabGroup : public fw::Commander {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FTAB");

    explicit CTabGroup(fw::Commander* super = nullptr);

    bool HandleKeyPress(fw::KeyEvent const& key) override;
    // Moves the target one step; false when the target is not in the group.
    bool RotateTarget(bool backward);

    // The framework's step: the neighbour of c in the ring of commanders that
    // have a widget (the first or last one when c is not in it).
    fw::Commander* FrameworkStep(fw::Commander* c, bool backward) const;
    // The step with the paired fields' rule.
    fw::Commander* TabStep(fw::Commander* c, bool backward) const;

private:
    std::vector<fw::Commander*> Ring() const;
};

// A cell of a table: row and column from 1; 0, 0 is no cell.
struct STableCell {
    int row = 0;
    int col = 0;
    bool IsEmpty() const { return row == 0 && col == 0; }
    friend bool operator==(STableCell const&, STableCell const&) = default;
};

// What a click on a cell does to the selection.
struct STableClick {
    bool deselectAll = false;    // first, with the owner's flag raised
    bool deselectCell = false;
    bool selectCell = false;
    bool selectBlock = false;    // from the anchor to the cell
    bool clearAnchor = false;
    bool anchorToCell = false;
    friend bool operator==(STableClick const&, STableClick const&) = default;
};

// The click rule. Command first: toggles the cell (deselecting clears the
// anchor). Shift without anchor: a selected cell stays, another becomes the
// only one. Shift with anchor: exactly the block from anchor to cell.
// Option: the cell alone, the anchor kept. No modifier: the cell becomes the
// anchor; a selected cell keeps the whole selection (to drag it), another
// becomes the only one.
STableClick TableClickRule(uint16_t modifiers, bool cellSelected, bool hasAnchor);

// The selectors act on the table's selection model and take the left clicks
// on its cells themselves (a double click also emits the table's
// doubleClicked). A selector is a child of its table and goes with it. flag:
// the owner's byte, 1 while all is being deselected.
class CTableSelector : public QObject {
public:
    CTableSelector(QAbstractItemView* table, char* deselectingFlag);

    STableCell GetAnchor() const { return m_Anchor; }
    void SetAnchor(STableCell cell) { m_Anchor = cell; }
    // A click on the cell with those modifiers.
    void ClickSelect(STableCell cell, uint16_t modifiers);
    bool CellIsSelected(STableCell cell) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    QAbstractItemView* Table() const { return m_Table; }
    virtual void SelectCell(STableCell cell, bool select) = 0;
    virtual void SelectBlock(STableCell from, STableCell to) = 0;

private:
    void DeselectAll();

    QAbstractItemView* m_Table; // the selector is its child: never outlives it
    char* m_Flag;
    STableCell m_Anchor;
};

// Whole rows.
class CTableMultiRowSelector : public CTableSelector {
public:
    CTableMultiRowSelector(QAbstractItemView* table, char* deselectingFlag);

protected:
    void SelectCell(STableCell cell, bool select) override;
    void SelectBlock(STableCell from, STableCell to) override;
};

// Single cells; a block is the rectangle between two cells.
class CTableMultiSelector : public CTableSelector {
public:
    CTableMultiSelector(QAbstractItemView* table, char* deselectingFlag);

protected:
    void SelectCell(STableCell cell, bool select) override;
    void SelectBlock(STableCell from, STableCell to) override;
};
