// Floating windows: frameless tool windows with a caption bar of their own,
// which gives the title, moves the window, counts double clicks, starts a
// drag with Control held and has a close box that asks the window to close.
//
// Moves: the caption asks the window system to move the window
// (QWindow::startSystemMove); where it cannot (no window manager, the
// offscreen platform), the caption follows the pointer itself. The window
// tells its bounds after every move or resize by the operator, never after
// one the program made through SetBoundsByProgram.
//
// Global positions are what the window system reports: exact under X11, not
// under Wayland, which keeps them from programs.
#pragma once

#include "platform/ui/Pane.h"
#include "platform/ui/View.h"

#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace fw {

class FloatingWindow;

class CaptionBar : public PaneWidget<QWidget, Pane> {
public:
    static constexpr int kHeight = 16;
    static constexpr int kCloseBoxSize = 10;

    CaptionBar(FloatingWindow* window, PaneInfo const& info = {});
    QRect CloseBoxRect() const;

    void ClickSelf(MouseDown const& md) override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    FloatingWindow* m_Window;
    bool m_CloseBoxHit = false;
};

class FloatingWindow : public Window {
public:
    explicit FloatingWindow(PaneInfo const& info = {}, Commander* super = nullptr);

    CaptionBar* Caption() const { return m_Caption; }
    void SetTitle(QString const& title);
    QString Title() const { return windowTitle(); }

    // The program places the window; no bounds notification follows.
    void SetBoundsByProgram(QRect const& bounds);

    // The close box: the window decides (closes by default).
    virtual void AttemptClose();
    // A second (or later) click of a series on the caption.
    virtual void CaptionDoubleClicked(MouseDown const& /*md*/) {}
    // A press with Control on the caption that moved past the drag distance.
    virtual void CaptionDragStarted(MouseDown const& /*md*/) {}
    // The operator moved or resized the window to these bounds.
    virtual void BoundsChangedByOperator(QRect const& /*bounds*/) {}

    // A palette that had the keyboard hands it, as it hides, to the window
    // it acts on (up its commander chain, else the home window): without a
    // window manager the window system would leave it to nobody, and keys
    // and the first click after the palette closed would find no window.
    void setVisible(bool visible) override;

protected:
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void GeometryChanged();

    CaptionBar* m_Caption;
    std::optional<QRect> m_ProgramBounds;
    QRect m_Known;
};

// The main window's zoom state is its maximised state.
bool IsZoomed(QWidget const* window);
void SetZoomed(QWidget* window, bool zoomed);

// The screens' available rectangles in global coordinates, the primary first.
std::vector<QRect> Screens();

} // namespace fw
