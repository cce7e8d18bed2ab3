#include "shell/MainWindow.h"

#include "database/WindowLayout.h"
#include "platform/ui/PressActivation.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QEvent>
#include <QMenuBar>
#include <QWindow>
#include <QWindowStateChangeEvent>

CWindowLayoutDetach::CWindowLayoutDetach() : m_Detached(gWindowLayout) { gWindowLayout = nullptr; }
CWindowLayoutDetach::~CWindowLayoutDetach() { gWindowLayout = m_Detached; }

CMainWindow::CMainWindow(fw::PaneInfo const& info, fw::Commander* super) : fw::Window(info, super)
{
    // A change between two other windows (a palette and a dialog) reaches
    // no event of this window.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::focusWindowChanged, this, [this] { UpdateActivity(); });
    fw::AddPressActivationHook(this, [this](QWidget* window) { PressActivating(window); });
}

void CMainWindow::UpdateActivity()
{
    // A menu that opened while the window's activation was on its way holds
    // the focus for its time, and a menu's focus told after it closed is
    // followed by the keyboard's return: no change of activity (the window
    // counted as active as the menu opened).
    std::optional<bool> const active = fw::WindowWorkedIn(this);
    if (active && *active != m_WasActive) {
        m_WasActive = *active;
        Send(*active ? kCommandMainWindowActivated : kCommandMainWindowDeactivated);
    }
}

void CMainWindow::MenuOpening()
{
    if (m_WasActive || !isVisible() || QApplication::activeModalWidget() != nullptr)
        return;
    if (QWidget* front = QApplication::activeWindow();
        front != nullptr && front != this && front->windowType() != Qt::Popup)
        return; // another window of the program keeps the keyboard
    m_WasActive = true;
    Send(kCommandMainWindowActivated);
}

void CMainWindow::PressActivating(QWidget* window)
{
    // The window itself or a palette of the program (which acts on it).
    if (window != this && window->windowType() != Qt::Tool)
        return;
    if (m_WasActive || !isVisible() || QApplication::activeModalWidget() != nullptr)
        return;
    m_WasActive = true;
    Send(kCommandMainWindowActivated);
}

void CMainWindow::Send(fw::CommandT command)
{
    if (fw::Commander* super = GetSuperCommander())
        super->ProcessCommand(command, nullptr);
}

void CMainWindow::SavePlace()
{
    if (gWindowLayout == nullptr)
        return;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))
        return;
    SWindowPosition pos;
    if (!gWindowLayout->GetWindowPosition(kWindowKind, &pos))
        return;
    QRect const bounds = geometry();
    pos.valid |= kWindowPositionSet | kWindowSizeSet;
    pos.left = bounds.left();
    pos.top = bounds.top();
    pos.width = bounds.width();
    pos.height = bounds.height();
    // Cleared but not flagged: the merge keeps the stored zoom state.
    pos.valid &= ~kWindowVisibleSet;
    pos.visible = false;
    gWindowLayout->UpdateWindowPosition(kWindowKind, &pos);
}

void CMainWindow::SaveZoomState(bool zoomed)
{
    if (gWindowLayout == nullptr)
        return;
    SWindowPosition pos;
    if (!gWindowLayout->GetWindowPosition(kWindowKind, &pos))
        return;
    pos.valid = kWindowVisibleSet;
    pos.visible = zoomed;
    gWindowLayout->UpdateWindowPosition(kWindowKind, &pos);
}

void CMainWindow::AttachMenuBar(QMenuBar* bar)
{
    if (bar == nullptr || m_MenuBar != nullptr)
        return;
    // The frames in place before the bar joins them.
    std::vector<QWidget*> frames;
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child); w != nullptr && !w->isWindow())
            frames.push_back(w);
    bar->setParent(this);
    m_MenuBar = bar;
    int const h = bar->isNativeMenuBar() ? 0 : bar->sizeHint().height();
    m_MenuBarHeight = h;
    if (h > 0) {
        // Plain widget moves and a plain resize: no frame may stretch or
        // follow a binding here, the whole content moves down as one.
        for (QWidget* w : frames)
            w->move(w->x(), w->y() + h);
        QSize const minimum = minimumSize();
        if (minimum.height() > 0)
            setMinimumHeight(minimum.height() + h);
        if (maximumHeight() < QWIDGETSIZE_MAX)
            setMaximumHeight(std::min(QWIDGETSIZE_MAX, maximumHeight() + h));
        resize(width(), height() + h);
    }
    bar->setGeometry(0, 0, width(), h);
    bar->show();
}

QMenuBar* CMainWindow::AttachedMenuBar() const
{
    return m_MenuBar;
}

void CMainWindow::changeEvent(QEvent* e)
{
    fw::Window::changeEvent(e);
    if (e->type() == QEvent::ActivationChange) {
        UpdateActivity();
    } else if (e->type() == QEvent::WindowStateChange) {
        auto* change = static_cast<QWindowStateChangeEvent*>(e);
        bool const was = change->oldState() & Qt::WindowMaximized;
        bool const is = windowState() & Qt::WindowMaximized;
        if (was != is)
            SaveZoomState(is);
    }
}

void CMainWindow::moveEvent(QMoveEvent* e)
{
    fw::Window::moveEvent(e);
    if (isVisible())
        SavePlace();
}

void CMainWindow::resizeEvent(QResizeEvent* e)
{
    fw::Window::resizeEvent(e);
    if (m_MenuBar != nullptr)
        m_MenuBar->setGeometry(0, 0, width(), m_MenuBarHeight);
    if (isVisible())
        SavePlace();
}

void CMainWindow::closeEvent(QCloseEvent* e)
{
    // The window stays; the quit command decides what happens.
    e->ignore();
    Send(kCommandQuit);
}
