// Panes: the framework's notions on Qt widgets.
//
// A pane is a widget that also carries its pane information (pane ID, class
// ID, user constant, edge bindings) and the framework's operations that
// controls replace: ClickSelf, AdjustMouseSelf, MouseEnter, MouseWithin and
// MouseLeave. A pane class derives from PaneWidget<QtWidget>, which routes Qt's
// mouse events to those operations (mouse tracking on, so MouseWithin comes
// with every move); ClickSelf's default is the Qt widget's own handling of the
// press, so a control that only adds to the framework's click calls it.
//
// States: a pane is visible, enabled and active in the framework's sense when
// its widget is visible, enabled (both counting the superviews) and in the
// active window; live is all three at once.
//
// Coordinates: a pane's frame is its rectangle in its superview; local points
// are relative to the pane itself, port points to its window.
//
// Where the framework tracks a click in a loop of its own until the button
// goes up, a pane here calls TrackMouse from ClickSelf: the moves and the
// release of that press (Qt grabs the mouse for the pressed widget) go to the
// tracker, and the event loop keeps running meanwhile.
#pragma once

#include "platform/ui/Types.h"

#include <QMouseEvent>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <utility>

class QEnterEvent;

namespace fw {

// Which edges of a pane follow the same edges of its superview when the
// superview's frame changes size.
struct FrameBinding {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    friend bool operator==(FrameBinding const&, FrameBinding const&) = default;
};

struct PaneInfo {
    PaneIDT paneID = kNoPaneID;
    ClassIDT classID = 0;
    int32_t userCon = 0;
    FrameBinding bindings;
};

inline PaneInfo MakePaneInfo(PaneIDT paneID, ClassIDT classID = 0, int32_t userCon = 0, FrameBinding bindings = {})
{
    PaneInfo info;
    info.paneID = paneID;
    info.classID = classID;
    info.userCon = userCon;
    info.bindings = bindings;
    return info;
}

// The pane information with the class ID of the class being built, unless
// the caller named one (a registered factory passes the layout's).
inline PaneInfo WithClassID(PaneInfo info, ClassIDT classID)
{
    if (info.classID == 0)
        info.classID = classID;
    return info;
}

struct MouseDown {
    QPoint local;
    QPoint port;
    QPoint global;
    uint16_t modifiers = 0;
    int clickCount = 1;
    QMouseEvent* event = nullptr; // the Qt event of the press
};

struct MouseTrack {
    QPoint local; // relative to the tracking pane where it is now
    QPoint port;
    QPoint global;
    uint16_t modifiers = 0;
    bool buttonUp = false; // the last step of the press
};

class Pane {
public:
    Pane(QWidget* widget, PaneInfo const& info);
    virtual ~Pane();
    Pane(Pane const&) = delete;
    Pane& operator=(Pane const&) = delete;

    QWidget* Widget() const { return m_Widget; }
    PaneInfo const& GetPaneInfo() const { return m_Info; }
    PaneIDT GetPaneID() const { return m_Info.paneID; }
    void SetPaneID(PaneIDT id) { m_Info.paneID = id; }
    ClassIDT GetClassID() const { return m_Info.classID; }
    int32_t GetUserCon() const { return m_Info.userCon; }
    void SetUserCon(int32_t v) { m_Info.userCon = v; }
    FrameBinding GetFrameBinding() const { return m_Info.bindings; }
    void SetFrameBinding(FrameBinding b) { m_Info.bindings = b; }

    bool IsVisible() const;
    bool IsEnabled() const;
    bool IsActive() const;
    bool IsLive() const { return IsVisible() && IsEnabled() && IsActive(); }
    void Show();
    // Hiding a pane that holds the keyboard focus lets the focus go (the
    // target, if the pane's commander is it, leaves no target behind) instead
    // of passing it on to the next widget.
    void Hide();
    void Enable();
    void Disable();
    // Marks the pane for drawing; Draw draws it now.
    void Refresh();
    void Draw();

    // The frame in the superview's coordinates.
    QRect Frame() const;
    // Frame changes; a view's bound sub-panes follow a size change.
    void MoveBy(int dh, int dv, bool refresh);
    void PlaceInSuperFrameAt(int h, int v, bool refresh);
    void ResizeFrameBy(int dw, int dh, bool refresh);
    void ResizeFrameTo(int width, int height, bool refresh);
    // Follows a change of the superview's frame size by (dw, dh) as the
    // bindings say.
    virtual void AdaptToSuperFrameSize(int dw, int dh, bool refresh);

    QPoint LocalToPort(QPoint p) const;
    QPoint PortToLocal(QPoint p) const;

    // Clicks in a row at one place within the double-click time: 1, 2, 3...
    int GetClickCount() const { return m_ClickCount; }

    // The framework's operations.
    virtual void ClickSelf(MouseDown const& md);
    virtual void AdjustMouseSelf(QPoint port, uint16_t modifiers);
    virtual void MouseEnter(QPoint port, uint16_t modifiers);
    virtual void MouseWithin(QPoint port, uint16_t modifiers);
    virtual void MouseLeave();

    // Sends the moves and the release of the current press to the tracker.
    using Tracker = std::function<void(MouseTrack const&)>;
    void TrackMouse(Tracker tracker);
    bool IsTracking() const { return static_cast<bool>(m_Tracker); }

    // Entry points of PaneWidget; the bool results say the event was used.
    void DispatchPress(QMouseEvent* e);
    bool DispatchMove(QMouseEvent* e);
    bool DispatchRelease(QMouseEvent* e);
    void DispatchEnter(QEnterEvent* e);
    void DispatchLeave();

protected:
    // The widget's own handling of a press: what ClickSelf does by default.
    virtual void WidgetPress(QMouseEvent* e) = 0;
    // After the framework's frame operations changed the size by (dw, dh).
    virtual void FrameSizeChanged(int /*dw*/, int /*dh*/, bool /*refresh*/) {}

private:
    MouseTrack TrackOf(QMouseEvent* e, bool up) const;

    QWidget* m_Widget;
    PaneInfo m_Info;
    Tracker m_Tracker;
    int m_ClickCount = 0;
    unsigned long long m_LastPressTime = 0;
    QPoint m_LastPressGlobal;
    bool m_HasLastPress = false;
};

// The pane of a widget, null for a plain widget.
Pane* PaneOf(QWidget* w);
// The first pane with that ID: the root itself, then its sub-panes depth
// first in their order (the order they were added). Null when there is none.
Pane* FindPaneByID(QWidget* root, PaneIDT id);
template <class T>
T* FindPaneByID(QWidget* root, PaneIDT id)
{
    return dynamic_cast<T*>(FindPaneByID(root, id));
}

// A Qt widget class with a framework mixin (Pane, or a class derived from it).
template <class QtBase, class Mixin = Pane>
class PaneWidget : public QtBase, public Mixin {
public:
    template <class... Args>
    explicit PaneWidget(PaneInfo const& info, Args&&... args) : QtBase(std::forward<Args>(args)...), Mixin(this, info)
    {
        this->setMouseTracking(true);
    }

protected:
    void enterEvent(QEnterEvent* e) override
    {
        QtBase::enterEvent(e);
        this->DispatchEnter(e);
    }
    void leaveEvent(QEvent* e) override
    {
        QtBase::leaveEvent(e);
        this->DispatchLeave();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Qt's own double-click handling hands the event back as a press:
        // that one is Qt's, or the framework would take it again for ever.
        if (m_HandingToQt)
            QtBase::mousePressEvent(e);
        else
            this->DispatchPress(e);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { this->DispatchPress(e); }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!this->DispatchMove(e))
            QtBase::mouseMoveEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!this->DispatchRelease(e))
            QtBase::mouseReleaseEvent(e);
    }
    void WidgetPress(QMouseEvent* e) override
    {
        bool const outer = m_HandingToQt;
        m_HandingToQt = true;
        if (e->type() == QEvent::MouseButtonDblClick)
            QtBase::mouseDoubleClickEvent(e);
        else
            QtBase::mousePressEvent(e);
        m_HandingToQt = outer;
    }

private:
    bool m_HandingToQt = false;
};

} // namespace fw
