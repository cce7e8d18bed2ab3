/*
 * Keeps a view's image size and passes changes of its frame size down to the panes directly inside
 * it. Framework resizes come through FrameSizeChanged and user resizes through resizeEvent; both
 * end in AdaptSubPanes, which hands each sub-pane the same width and height difference.
 */
#include "platform/ui/View.h"

#include "platform/ui/PressActivation.h"

#include <QResizeEvent>

#include <algorithm>

namespace fw {

void ViewPane::ResizeImageTo(int width, int height, bool refresh)
{
    // Negative sizes become 0, so shrinking by more than is left gives an empty image.
    m_ImageSize = QSize(std::max(width, 0), std::max(height, 0));
    if (refresh)
        Refresh();
}

void ViewPane::ResizeImageBy(int dw, int dh, bool refresh)
{
    ResizeImageTo(m_ImageSize.width() + dw, m_ImageSize.height() + dh, refresh);
}

std::vector<Pane*> ViewPane::GetSubPanes() const
{
    std::vector<Pane*> subs;
    for (QObject* child : Widget()->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        // Dialogs and other windows parented to this widget are children too, but their frames do
        // not depend on it.
        if (w == nullptr || w->isWindow())
            continue;
        if (Pane* p = PaneOf(w))
            subs.push_back(p);
    }
    return subs;
}

void ViewPane::AdaptSubPanes(int dw, int dh, bool refresh)
{
    if (dw == 0 && dh == 0)
        return;
    for (Pane* p : GetSubPanes())
        p->AdaptToSuperFrameSize(dw, dh, refresh);
}

View::View(PaneInfo const& info, QWidget* parent) : PaneWidget<QWidget, ViewPane>(info, parent) {}

void View::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The framework's own frame changes adapt the sub-panes at once; a size
    // the window system gives (the user dragging the window's edge) arrives
    // here as a spontaneous event.
    if (e->spontaneous() && e->oldSize().isValid())
        AdaptSubPanes(e->size().width() - e->oldSize().width(), e->size().height() - e->oldSize().height(), false);
}

Window::Window(PaneInfo const& info, Commander* super) : View(info, nullptr), Commander(super)
{
    SetFocusWidget(this);
    InstallPressActivation();
}

void Window::SetMinMaxSize(QSize minimum, QSize maximum)
{
    setMinimumSize(minimum);
    setMaximumSize(maximum);
}

} // namespace fw
