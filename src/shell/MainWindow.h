// The main window (class 'MAIN', layout 1000): the framework's window with
// five behaviours of its own. It tells its super commander when it becomes
// active (32502) or inactive (32501), a floating palette of the program in
// front counting as the main window (palettes float over it and act on it:
// it is another window, a dialog or another program, that makes it
// inactive); it stores its place and size, and its
// maximised state, as record 0 of the current window layout store whenever
// the operator changes them; closing it quits (command 10) instead of
// closing it; and it carries the program's menu bar across its top, above
// the layout's frames.
#pragma once

#include "platform/ui/View.h"

class QCloseEvent;
class QEvent;
class QMenuBar;
class QMoveEvent;
class QResizeEvent;

constexpr fw::CommandT kCommandQuit = 10;
constexpr fw::CommandT kCommandMainWindowActivated = 32502;
constexpr fw::CommandT kCommandMainWindowDeactivated = 32501;

class CMainWindow : public fw::Window {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("MAIN");
    static constexpr int kLayoutID = 1000;
    // The window kind of its record in the window layout store.
    static constexpr int kWindowKind = 0;

    explicit CMainWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    // Writes position and size (flags 1 and 2; the zoom byte is left as
    // stored) into record 0; nothing without a store or while the window is
    // maximised, full screen or minimised.
    void SavePlace();
    // Writes the zoom state alone (flag 4).
    void SaveZoomState(bool zoomed);

    // Puts the bar across the window's top, as wide as the window. The
    // layout's frames are absolute, so each moves down by the bar's height
    // and the window grows by it: every frame keeps its size and its place
    // relative to the others, and what the window's size stores (the place
    // record) is the window with its bar. Once; a bar the platform shows
    // outside the window (a global menu) takes no room.
    void AttachMenuBar(QMenuBar* bar);
    QMenuBar* AttachedMenuBar() const;
    // The room the bar takes at the top (0 without one).
    int MenuBarHeight() const { return m_MenuBarHeight; }

    // A menu of the window's bar is opening: the press that opened it asked
    // for the window's activation, which the window system grants a moment
    // later. The window counts as active from now on, so that the menu shows
    // the commands as they stand in the active window and not greyed as in
    // the gap after a dialog closed.
    void MenuOpening();
    // The operator pressed on this window or on a palette while neither was
    // active: the press asked for the activation (the framework's press
    // hook), and the window counts as active from now on, before the press
    // reaches its control, so that a control enabled only in the active
    // window takes this very press.
    void PressActivating(QWidget* window);

protected:
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Send(fw::CommandT command);
    // Tells the super commander when the main window's activity changed.
    void UpdateActivity();
    bool m_WasActive = false;
    QMenuBar* m_MenuBar = nullptr; // a child: goes with the window
    int m_MenuBarHeight = 0;
};

// Detaches the window layout store for its lifetime, so that moves and zooms
// made by code (restoring a window) are not written back.
class CWindowLayoutDetach {
public:
    CWindowLayoutDetach();
    ~CWindowLayoutDetach();
    CWindowLayoutDetach(CWindowLayoutDetach const&) = delete;
    CWindowLayoutDetach& operator=(CWindowLayoutDetach const&) = delete;

private:
    class CWindowLayout* m_Detached;
};
