#include "platform/ui/FloatingWindow.h"

#include "platform/ui/DialogBox.h"
#include "platform/ui/DragAndDrop.h"
#include "platform/ui/PressActivation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <memory>

namespace fw {

CaptionBar::CaptionBar(FloatingWindow* window, PaneInfo const& info)
    : PaneWidget<QWidget, Pane>(info, window), m_Window(window)
{
    setFixedHeight(kHeight);
}

QRect CaptionBar::CloseBoxRect() const
{
    return QRect(4, (kHeight - kCloseBoxSize) / 2, kCloseBoxSize, kCloseBoxSize);
}

void CaptionBar::ClickSelf(MouseDown const& md)
{
    if (CloseBoxRect().contains(md.local)) {
        // Closes only when released over the box.
        m_CloseBoxHit = true;
        TrackMouse([this](MouseTrack const& t) {
            if (t.buttonUp && CloseBoxRect().contains(t.local) && m_CloseBoxHit) {
                m_CloseBoxHit = false;
                m_Window->AttemptClose();
            }
        });
        return;
    }
    if (md.clickCount >= 2) {
        m_Window->CaptionDoubleClicked(md);
        return;
    }
    if (md.modifiers & kControlKey) {
        // The tracker is copied for each step: its state lives apart.
        auto started = std::make_shared<bool>(false);
        TrackMouse([this, md, started](MouseTrack const& t) {
            if (!*started && !t.buttonUp && DragThresholdPassed(md.global, t.global)) {
                *started = true;
                m_Window->CaptionDragStarted(md);
            }
        });
        return;
    }
    QWindow* handle = m_Window->windowHandle();
    if (handle != nullptr && handle->startSystemMove())
        return;
    // No system move here: the caption follows the pointer.
    QPoint grab = md.global - m_Window->pos();
    TrackMouse([this, grab](MouseTrack const& t) { m_Window->move(t.global - grab); });
}

void CaptionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xDD, 0xDD, 0xDD));
    p.setPen(QColor(0x88, 0x88, 0x88));
    p.drawLine(0, height() - 1, width(), height() - 1);
    p.setPen(Qt::black);
    p.drawRect(CloseBoxRect().adjusted(0, 0, -1, -1));
    QFont f = font();
    f.setPixelSize(kHeight - 5);
    p.setFont(f);
    p.drawText(rect().adjusted(kCloseBoxSize + 10, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
               m_Window->windowTitle());
}

FloatingWindow::FloatingWindow(PaneInfo const& info, Commander* super) : Window(info, super)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_Caption = new CaptionBar(this);
    m_Caption->setGeometry(0, 0, width(), CaptionBar::kHeight);
    m_Caption->SetFrameBinding(FrameBinding{true, true, true, false});
}

void FloatingWindow::SetTitle(QString const& title)
{
    setWindowTitle(title);
    m_Caption->update();
}

void FloatingWindow::SetBoundsByProgram(QRect const& bounds)
{
    // Bounds the window already has, and has reported, bring no move or
    // resize to match against: a mark left for them would claim the
    // operator's next drag of the same size as the program's.
    if (bounds == geometry() && bounds == m_Known)
        m_ProgramBounds.reset();
    else
        m_ProgramBounds = bounds;
    setGeometry(bounds);
    m_Caption->setGeometry(0, 0, bounds.width(), CaptionBar::kHeight);
}

void FloatingWindow::AttemptClose()
{
    close();
}

void FloatingWindow::setVisible(bool visible)
{
    QWindow* handle = windowHandle();
    // (Or is about to have it: a press on the close box asked for it.)
    bool const leaving = !visible && isVisible() &&
                         (QApplication::activeWindow() == this || WindowAskedByPress() == this ||
                          (handle != nullptr && handle == QGuiApplication::focusWindow()));
    Window::setVisible(visible);
    if (!leaving)
        return;
    QWidget* next = nullptr;
    for (Commander* c = GetSuperCommander(); next == nullptr && c != nullptr; c = c->GetSuperCommander())
        if (auto* w = dynamic_cast<QWidget*>(c); w != nullptr && w->isVisible() && w->window() != this)
            next = w->window();
    if (next == nullptr)
        next = HomeWindow();
    if (next != nullptr && next != this && next->isVisible() && QApplication::activeModalWidget() == nullptr)
        next->activateWindow();
}

void FloatingWindow::moveEvent(QMoveEvent* e)
{
    Window::moveEvent(e);
    GeometryChanged();
}

void FloatingWindow::resizeEvent(QResizeEvent* e)
{
    Window::resizeEvent(e);
    m_Caption->setGeometry(0, 0, width(), CaptionBar::kHeight);
    GeometryChanged();
}

// A change on the way to the program's bounds (the window system may report
// the move and the resize apart) is the program's; anything else is the
// operator's.
void FloatingWindow::GeometryChanged()
{
    QRect now = geometry();
    if (now == m_Known)
        return; // the other half of a change already seen
    bool program = m_ProgramBounds && (now == *m_ProgramBounds || now.topLeft() == m_ProgramBounds->topLeft() ||
                                       now.size() == m_ProgramBounds->size());
    if (!program || now == *m_ProgramBounds)
        m_ProgramBounds.reset();
    m_Known = now;
    if (!program && isVisible())
        BoundsChangedByOperator(now);
}

bool IsZoomed(QWidget const* window)
{
    return window->isMaximized();
}

void SetZoomed(QWidget* window, bool zoomed)
{
    if (zoomed)
        window->showMaximized();
    else
        window->showNormal();
}

std::vector<QRect> Screens()
{
    std::vector<QRect> rects;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr)
        rects.push_back(primary->availableGeometry());
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary)
            rects.push_back(s->availableGeometry());
    return rects;
}

} // namespace fw
