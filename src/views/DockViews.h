// The navigator's two places: docked as a tab of the main window's tab strip,
// or floating in a window of its own, and the drags between them.
//
// CFNavWindow, the floating navigator window: closing it or double-clicking
// its caption docks the navigator (command 32508); Control-dragging its
// caption starts a 'vand' drag, which the drop area CDockInfo takes (32508
// again). CDockTabs, the tab strip with a navigator tab: dragging that tab
// starts the navigator drag ('vanu'); a drop of it anywhere over the window
// floats the navigator there (32509 with the dragged item's top-left corner
// in global coordinates; the dispatcher puts the window 16 pixels below it).
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/FloatingWindow.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/View.h"
#include "views/DockDrags.h"

#include <QPointer>

#include <string>
#include <vector>

class CNavgView;

// The navigator switches between floating and docked.
constexpr fw::CommandT kCommandToggleNavigator = 32508;
// The navigator floats at a point: the parameter is two 16-bit words,
// vertical then horizontal, in global coordinates.
constexpr fw::CommandT kCommandFloatNavigatorAt = 32509;

// The floating navigator window's layout and its record in the window layout.
constexpr int kNavigatorWindowLayout = 10300;
constexpr int kNavigatorWindowKind = 1;
// Its navigator view.
constexpr fw::PaneIDT kNavigatorViewPane = 1;

class CFNavWindow : public fw::FloatingWindow {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FNAV");

    explicit CFNavWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    // The close box, the window system's close and a caption double-click
    // dock the navigator; the window is never deleted by them.
    void AttemptClose() override;
    void CaptionDoubleClicked(fw::MouseDown const& md) override;
    // Control held and the pointer moved: the 'vand' drag.
    void CaptionDragStarted(fw::MouseDown const& md) override;
    // Saves left, top, width and height under window kind 1.
    void BoundsChangedByOperator(QRect const& bounds) override;
    // Held back while the main window is not up, as the palettes are
    // (HoldUntilMainWindowShows).
    void setVisible(bool visible) override;

    // Floats the window at the place a drop gave it (its top left, global):
    // that place is the operator's, never the first place beside the main
    // window.
    void FloatAt(QPoint topLeft);

protected:
    void closeEvent(QCloseEvent* e) override;
    // Every show without a remembered place or a drop's puts the window
    // where the palettes first go, beside the main window, clear of the
    // palettes open then.
    void showEvent(QShowEvent* e) override;

private:
    bool m_Dropped = false; // floated at a drop: the operator's place
};

class CDockTabs : public fw::TabsControl, public fw::Commander, public CWindowWideDropArea {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("DOCK");

    CDockTabs(fw::PaneInfo const& info, fw::MessageT valueMessage, std::vector<std::string> const& titles,
              int32_t value = 1, fw::Commander* super = nullptr, QWidget* parent = nullptr);

    // The floating navigator view whose picture the tab drag shows, and the
    // number of the navigator's tab (0: none yet); the application sets both.
    void SetNavigatorView(CNavgView* view);
    CNavgView* GetNavigatorView() const;
    void SetNavigatorTab(int32_t tab) { m_NavigatorTab = tab; }
    int32_t GetNavigatorTab() const { return m_NavigatorTab; }

    // The tab under a point of the control (1 for the first, 0 none).
    int TabAt(QPoint local) const;

    // A press on the navigator tab that moves becomes the navigator drag; any
    // other press (or one that does not move) chooses a tab as usual.
    void ClickSelf(fw::MouseDown const& md) override;

    bool ItemIsAcceptable(fw::DragItem const& item) const override;
    void ReceiveDragItem(fw::DragItem const& item, QPoint local) override;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void StartNavigatorDrag(fw::MouseDown const& md);

    QPointer<QWidget> m_NavigatorView;
    int32_t m_NavigatorTab = 0;
};

class CDockInfo : public fw::View, public fw::Commander, public fw::DropArea {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("INFO");

    explicit CDockInfo(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr, QWidget* parent = nullptr);

    // Inside the view's frame, edges included.
    bool PointInDropArea(QPoint local) const override;
    bool ItemIsAcceptable(fw::DragItem const& item) const override;
    // The floating navigator dropped here: 32508.
    void ReceiveDragItem(fw::DragItem const& item, QPoint local) override;
};

// Registers 'FNAV', 'DOCK' and 'INFO' for layouts.
void RegisterDockClasses();
