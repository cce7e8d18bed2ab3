// Views and windows.
//
// A view is a pane that contains panes. Its image (the extent of its content)
// has a size of its own, apart from its frame: a view may be shown smaller or
// larger than what it holds. When the view's frame changes size through the
// framework's operations (ResizeFrameBy, ResizeFrameTo), or a window is
// resized by the user, the sub-panes follow as their edge bindings say.
//
// A window is a view at the top of a widget tree and a commander: the
// commands its fields do not obey go to it, then to its super commander.
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/Pane.h"

#include <QSize>
#include <QWidget>

#include <vector>

class QResizeEvent;

namespace fw {

class ViewPane : public Pane {
public:
    ViewPane(QWidget* widget, PaneInfo const& info) : Pane(widget, info) {}

    QSize GetImageSize() const { return m_ImageSize; }
    void ResizeImageTo(int width, int height, bool refresh);
    void ResizeImageBy(int dw, int dh, bool refresh);

    // The panes directly inside, in their order.
    std::vector<Pane*> GetSubPanes() const;
    // Lets every sub-pane follow a change of this view's frame size.
    void AdaptSubPanes(int dw, int dh, bool refresh);

protected:
    void FrameSizeChanged(int dw, int dh, bool refresh) override { AdaptSubPanes(dw, dh, refresh); }

private:
    QSize m_ImageSize{0, 0};
};

class View : public PaneWidget<QWidget, ViewPane> {
public:
    explicit View(PaneInfo const& info = {}, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* e) override;
};

class Window : public View, public Commander {
public:
    // A top-level window whose commands go on to super.
    explicit Window(PaneInfo const& info = {}, Commander* super = nullptr);

    // The smallest and largest size the user may give the window.
    QSize GetMinimumSize() const { return minimumSize(); }
    QSize GetMaximumSize() const { return maximumSize(); }
    void SetMinMaxSize(QSize minimum, QSize maximum);
};

} // namespace fw
