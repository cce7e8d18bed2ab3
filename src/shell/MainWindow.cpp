#include "shell/MainWindow.h"

#include "database/WindowLayout.h"

#include <QCloseEvent>
#include <QEvent>
#include <QWindowStateChangeEvent>

CWindowLayoutDetach::CWindowLayoutDetach() : m_Detached(gWindowLayout) { gWindowLayout = nullptr; }
CWindowLayoutDetach::~CWindowLayoutDetach() { gWindowLayout = m_Detached; }

CMainWindow::CMainWindow(fw::PaneInfo const& info, fw::Commander* super) : fw::Window(info, super) {}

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

void CMainWindow::changeEvent(QEvent* e)
{
    fw::Window::changeEvent(e);
    if (e->type() == QEvent::ActivationChange) {
        bool const active = isActiveWindow();
        if (active != m_WasActive) {
            m_WasActive = active;
            Send(active ? kCommandMainWindowActivated : kCommandMainWindowDeactivated);
        }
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
    if (isVisible())
        SavePlace();
}

void CMainWindow::closeEvent(QCloseEvent* e)
{
    // The window stays; the quit command decides what happens.
    e->ignore();
    Send(kCommandQuit);
}
