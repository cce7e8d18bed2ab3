// The six tool bars. Each exists twice: docked, as a CDragToolBar (panes 191
// to 196 of the main window) inside the drop tool bar CDropToolBar (pane 190,
// a strip along the main window), and floating, as a CFBarWindow (layouts
// 2000, 2100, ... 2500) holding a copy of the same controls. A bar is docked
// (bar shown, window hidden), floating (window shown, bar hidden) or hidden
// (both hidden); its state is kept per user in the window layout's tool bar
// record, which nothing reads or writes while gWindowLayout is null.
//
// Positions along the strip are in the strip's coordinates.
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/FloatingWindow.h"
#include "platform/ui/View.h"
#include "views/DockDrags.h"

#include <QPointer>

struct SToolBarPosition;

class CDropToolBar;
class CFBarWindow;

// Sent after a bar changed between docked and floating: the control box is
// refreshed by every command, so the copy now shown gets its states.
constexpr fw::CommandT kCommandRefreshToolBars = 32514;

constexpr int kToolBarCount = 6;
// Tool bar k: docked pane 191 + k, window layout 2000 + 100 k.
constexpr fw::PaneIDT kDropToolBarPane = 190;
constexpr fw::PaneIDT kFirstDockedBarPane = 191;
constexpr int kFirstToolBarWindowLayout = 2000;
constexpr int ToolBarWindowLayout(int index) { return kFirstToolBarWindowLayout + 100 * index; }
// The plain tool bar view inside a floating tool bar window.
constexpr fw::PaneIDT kToolBarWindowBarPane = 1;

// A view that holds tool controls.
class CToolBar : public fw::View {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("TBAR");
    explicit CToolBar(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);
};

class CDragToolBar : public CToolBar, public fw::Commander {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("DGTB");

    explicit CDragToolBar(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr, QWidget* parent = nullptr);

    void SetToolBarIndex(int32_t index) { m_Index = index; }
    int32_t GetToolBarIndex() const { return m_Index; }
    void SetWindow(CFBarWindow* window);
    CFBarWindow* GetWindow() const;

    // False once the operator moved the bar (its stored record is valid with
    // default placement 0); true otherwise, also without a store.
    bool UsesDefaultPlacement() const;

    // The operator's move of the bar: moves, then marks the bar placed by the
    // operator at its new left and saves (the store keeps nothing when the
    // left did not change). fw::Pane::MoveBy moves without saving.
    void MoveBarBy(int dh, int dv, bool refresh);

    // A press on the grip that moves starts the 'ubar' drag; other presses
    // reach the bar's controls. The grip is a separator line of the bar, or,
    // in a bar that has none, its margin left of the first control.
    void ClickSelf(fw::MouseDown const& md) override;

    // The strip that holds the bar, null when it is elsewhere.
    CDropToolBar* GetDropToolBar() const;

private:
    int32_t m_Index = -1;
    QPointer<QWidget> m_Window;
};

class CDropToolBar : public fw::View, public fw::Commander, public CWindowWideDropArea {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("DPTB");

    explicit CDropToolBar(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr, QWidget* parent = nullptr);

    // Pushes the shown bars apart so that none overlaps another: from the
    // right, bars past the strip's end move left; then from the left, bars
    // that overlap their left neighbour move right. Neighbours share their
    // border pixel; bars wider together than the strip stick out on the right.
    void ArrangeButtons();

    bool ItemIsAcceptable(fw::DragItem const& item) const override;
    // A docked bar dropped inside the strip moves along it, outside it
    // floats there; a floating window dropped inside docks, outside nothing.
    void ReceiveDragItem(fw::DragItem const& item, QPoint local) override;

    // Docks the bar of the window with its left edge at left (not left of
    // -1): the window hides, the bar shows, the strip is arranged and 32514
    // sent. The caption double-click and the 'dbar' drop end here.
    void DockBar(CFBarWindow* window, int left);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void MoveBarAlong(CDragToolBar* bar, int left);
    void FloatBar(CDragToolBar* bar, QPoint globalTopLeft);
};

class CFBarWindow : public fw::FloatingWindow {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FBAR");

    explicit CFBarWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    void SetToolBarIndex(int32_t index) { m_Index = index; }
    int32_t GetToolBarIndex() const { return m_Index; }
    void SetView(CDragToolBar* view);
    CDragToolBar* GetView() const;

    // Applies the stored state of the bar (once, when the application links
    // the window to its docked bar). The store is detached meanwhile.
    void RestoreState();
    // Commands 191 to 196: hides a shown bar, shows a hidden one where it was.
    void ToggleVisibility();

    // Show and hide mark the bar floating or not and save; fw::Pane's show
    // and hide (not virtual) leave the record alone.
    void Show();
    void Hide();

    // The close box and the window system's close hide the bar (it stays
    // marked floating); the caption double-click docks it; Control-dragging
    // the caption starts the 'dbar' drag.
    void AttemptClose() override;
    void CaptionDoubleClicked(fw::MouseDown const& md) override;
    void CaptionDragStarted(fw::MouseDown const& md) override;
    // Saves the floating left and top.
    void BoundsChangedByOperator(QRect const& bounds) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The stored record; false without a store or record.
    bool ReadRecord(SToolBarPosition* pos) const;
    void WriteRecord(SToolBarPosition const& pos) const;

    int32_t m_Index = -1;
    QPointer<QWidget> m_View;
};

// Registers 'TBAR', 'DGTB', 'DPTB' and 'FBAR' for layouts.
void RegisterToolBarClasses();
