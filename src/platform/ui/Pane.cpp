/*
 * Carries out a pane's operations on the one QWidget it was built with, and turns that widget's
 * mouse events into the framework's clicks, tracking steps and hover calls. A left press passes
 * through DispatchPress, which counts clicks and calls ClickSelf; if that calls TrackMouse, the
 * tracker receives the moves that follow, up to the release. Without a tracker a move goes to
 * MouseWithin and then AdjustMouseSelf. Size changes end in ResizeFrameTo, which reports the
 * change to FrameSizeChanged, and AdaptToSuperFrameSize turns a superview's change into moves or
 * growth by the bindings.
 */
#include "platform/ui/Pane.h"

#include "platform/ui/Keys.h"

#include <QApplication>
#include <QEnterEvent>
#include <QStyleHints>

#include <algorithm>

namespace fw {

// Only the pointer is kept: the pane does not own its widget and never deletes it.
Pane::Pane(QWidget* widget, PaneInfo const& info) : m_Widget(widget), m_Info(info) {}

Pane::~Pane() = default;

bool Pane::IsVisible() const
{
    return m_Widget->isVisible();
}

bool Pane::IsEnabled() const
{
    return m_Widget->isEnabled();
}

bool Pane::IsActive() const
{
    return m_Widget->isActiveWindow();
}

void Pane::Show()
{
    m_Widget->show();
}

void Pane::Hide()
{
    // Qt would hand the keyboard focus of a hidden widget to the next one in
    // its focus chain, and with it the target; the framework leaves the
    // target to the commanders. The focus is let go first instead.
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && m_Widget->isAncestorOf(focus))
        focus->clearFocus();
    else if (m_Widget->hasFocus())
        m_Widget->clearFocus();
    m_Widget->hide();
}

void Pane::Enable()
{
    m_Widget->setEnabled(true);
}

void Pane::Disable()
{
    m_Widget->setEnabled(false);
}

void Pane::Refresh()
{
    m_Widget->update();
}

void Pane::Draw()
{
    m_Widget->repaint();
}

QRect Pane::Frame() const
{
    return m_Widget->geometry();
}

void Pane::MoveBy(int dh, int dv, bool refresh)
{
    m_Widget->move(m_Widget->pos() + QPoint(dh, dv));
    if (refresh)
        Refresh();
}

void Pane::PlaceInSuperFrameAt(int h, int v, bool refresh)
{
    m_Widget->move(h, v);
    if (refresh)
        Refresh();
}

void Pane::ResizeFrameBy(int dw, int dh, bool refresh)
{
    ResizeFrameTo(m_Widget->width() + dw, m_Widget->height() + dh, refresh);
}

// The change reported is measured, not taken from the request, because Qt holds a widget within
// its minimum and maximum size. With a width of 80 and a minimum of 50, a request for 30 reports
// -30, not -50. Negative sizes count as 0.
void Pane::ResizeFrameTo(int width, int height, bool refresh)
{
    QSize old = m_Widget->size();
    m_Widget->resize(std::max(width, 0), std::max(height, 0));
    QSize now = m_Widget->size();
    FrameSizeChanged(now.width() - old.width(), now.height() - old.height(), refresh);
    if (refresh)
        Refresh();
}

void Pane::AdaptToSuperFrameSize(int dw, int dh, bool refresh)
{
    // Each axis stands alone. When the superview widens by 20, a pane bound left and right grows
    // by 20, one bound only right moves by 20, and one not bound right stays as it is.
    FrameBinding b = m_Info.bindings;
    int moveH = 0, moveV = 0, growW = 0, growH = 0;
    if (b.right) {
        if (b.left)
            growW = dw;
        else
            moveH = dw;
    }
    if (b.bottom) {
        if (b.top)
            growH = dh;
        else
            moveV = dh;
    }
    if (moveH != 0 || moveV != 0)
        MoveBy(moveH, moveV, false);
    if (growW != 0 || growH != 0)
        ResizeFrameBy(growW, growH, false);
    if (refresh)
        Refresh();
}

QPoint Pane::LocalToPort(QPoint p) const
{
    return m_Widget->mapTo(m_Widget->window(), p);
}

QPoint Pane::PortToLocal(QPoint p) const
{
    return m_Widget->mapFrom(m_Widget->window(), p);
}

void Pane::ClickSelf(MouseDown const& md)
{
    WidgetPress(md.event);
}

void Pane::AdjustMouseSelf(QPoint, uint16_t) {}

void Pane::MouseEnter(QPoint, uint16_t) {}

void Pane::MouseWithin(QPoint, uint16_t) {}

void Pane::MouseLeave() {}

void Pane::TrackMouse(Tracker tracker)
{
    m_Tracker = std::move(tracker);
}

MouseTrack Pane::TrackOf(QMouseEvent* e, bool up) const
{
    MouseTrack t;
    t.local = e->position().toPoint();
    t.port = LocalToPort(t.local);
    t.global = e->globalPosition().toPoint();
    t.modifiers = TranslateModifiers(e->modifiers());
    t.buttonUp = up;
    return t;
}

void Pane::DispatchPress(QMouseEvent* e)
{
    // Other buttons go straight to the widget and leave the click count and any tracker alone.
    if (e->button() != Qt::LeftButton) {
        WidgetPress(e);
        return;
    }
    // A press whose release never came (the grab was broken) ends here.
    m_Tracker = nullptr;

    QPoint global = e->globalPosition().toPoint();
    unsigned long long t = e->timestamp();
    int distance = QApplication::styleHints()->mouseDoubleClickDistance();
    // Each press is compared with the one before it, not with the first of the row, so three quick
    // presses in one place count 1, 2, 3. The time order is tested first because the unsigned
    // difference would wrap round if the clock stepped back.
    bool again = m_HasLastPress && t >= m_LastPressTime &&
                 t - m_LastPressTime <= static_cast<unsigned long long>(QApplication::doubleClickInterval()) &&
                 (global - m_LastPressGlobal).manhattanLength() <= distance;
    m_ClickCount = again ? m_ClickCount + 1 : 1;
    // Qt's own double-click event counts as at least 2, even where the test above started a new
    // row.
    if (e->type() == QEvent::MouseButtonDblClick)
        m_ClickCount = std::max(m_ClickCount, 2);
    m_HasLastPress = true;
    m_LastPressTime = t;
    m_LastPressGlobal = global;

    MouseDown md;
    md.local = e->position().toPoint();
    md.port = LocalToPort(md.local);
    md.global = global;
    md.modifiers = TranslateModifiers(e->modifiers());
    md.clickCount = m_ClickCount;
    md.event = e;
    ClickSelf(md);
}

bool Pane::DispatchMove(QMouseEvent* e)
{
    if (m_Tracker) {
        bool held = (e->buttons() & Qt::LeftButton) != 0;
        // The tracker runs from a copy, since it may call TrackMouse and so replace the function
        // that is running. If the button is already up, the release was missed: this move becomes
        // the last step, with buttonUp set.
        Tracker tracker = m_Tracker;
        if (!held)
            m_Tracker = nullptr;
        tracker(TrackOf(e, !held));
        return true;
    }
    QPoint port = LocalToPort(e->position().toPoint());
    uint16_t mods = TranslateModifiers(e->modifiers());
    MouseWithin(port, mods);
    AdjustMouseSelf(port, mods);
    return false;
}

bool Pane::DispatchRelease(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_Tracker)
        return false;
    Tracker tracker = std::move(m_Tracker);
    // Cleared before the call, so a tracker set during the last step stays.
    m_Tracker = nullptr;
    tracker(TrackOf(e, true));
    return true;
}

void Pane::DispatchEnter(QEnterEvent* e)
{
    QPoint port = LocalToPort(e->position().toPoint());
    uint16_t mods = TranslateModifiers(QApplication::keyboardModifiers());
    MouseEnter(port, mods);
    AdjustMouseSelf(port, mods);
}

void Pane::DispatchLeave()
{
    MouseLeave();
}

Pane* PaneOf(QWidget* w)
{
    // A cross-cast: QWidget and Pane are separate bases of PaneWidget, so only a dynamic cast gets
    // from one to the other. A null widget gives null.
    return dynamic_cast<Pane*>(w);
}

Pane* FindPaneByID(QWidget* root, PaneIDT id)
{
    if (root == nullptr)
        return nullptr;
    if (Pane* p = PaneOf(root); p != nullptr && p->GetPaneID() == id)
        return p;
    for (QObject* child : root->children()) {
        if (auto* w = qobject_cast<QWidget*>(child)) {
            if (w->isWindow())
                continue; // a window of its own is not a sub-pane
            if (Pane* found = FindPaneByID(w, id))
                return found;
        }
    }
    return nullptr;
}

} // namespace fw
