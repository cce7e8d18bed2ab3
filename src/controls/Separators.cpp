/*
 * Draws sunken separator lines, one of which can be dragged to shift the boundary between two
 * views. ClickSelf finds the neighbours and starts the tracking; Track then moves the line and
 * both views by each step of the pointer, and on release adds the sum to the window's minimum
 * height. The neighbours, the last pointer position and the sum are held in members for the length
 * of one drag.
 */
#include "controls/Separators.h"

#include <QWidget>

#include <algorithm>

namespace {

void MakeLine(QFrame* line)
{
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
}

} // namespace

CSeparatorMove::CSeparatorMove(fw::PaneInfo const& info, QWidget* parent)
    : fw::PaneWidget<QFrame>(fw::WithClassID(info, class_ID), parent), m_Cursor(fw::Cursor::Color(kSeparatorMoveCursor))
{
    MakeLine(this);
}

// Only vertical edges are compared, and they must meet exactly: a view at y 10 with height 90
// matches a separator at 100. Child windows are left out because their positions are not relative
// to this parent.
fw::View* CSeparatorMove::FindUpperView() const
{
    QWidget* super = parentWidget();
    if (super == nullptr)
        return nullptr;
    int top = geometry().top();
    fw::View* found = nullptr;
    for (QObject* child : super->children()) {
        auto* view = dynamic_cast<fw::View*>(child);
        if (view != nullptr && !view->isWindow() && view->y() + view->height() == top)
            found = view;
    }
    return found;
}

fw::View* CSeparatorMove::FindLowerView() const
{
    QWidget* super = parentWidget();
    if (super == nullptr)
        return nullptr;
    int below = geometry().top() + height();
    fw::View* found = nullptr;
    for (QObject* child : super->children()) {
        auto* view = dynamic_cast<fw::View*>(child);
        if (view != nullptr && !view->isWindow() && view->y() == below)
            found = view;
    }
    return found;
}

void CSeparatorMove::ClickSelf(fw::MouseDown const& md)
{
    fw::View* upper = FindUpperView();
    fw::View* lower = FindLowerView();
    if (upper == nullptr || lower == nullptr)
        return;
    m_Upper = upper;
    m_Lower = lower;
    // Global coordinates are used because the separator itself moves during the drag, which shifts
    // its local ones.
    m_LastV = md.global.y();
    m_Total = 0;
    TrackMouse([this](fw::MouseTrack const& t) { Track(t); });
}

void CSeparatorMove::Track(fw::MouseTrack const& t)
{
    int d = t.global.y() - m_LastV;
    m_LastV = t.global.y();
    // The views are held by QPointer, so one destroyed during the drag reads as null and the
    // moving stops.
    if (d != 0 && m_Upper && m_Lower) {
        // Neither view may become shorter than its image; the lower view's
        // limit is applied last and wins.
        int upperHeight = m_Upper->height();
        int lowerHeight = m_Lower->height();
        int upperImage = m_Upper->GetImageSize().height();
        int lowerImage = m_Lower->GetImageSize().height();
        // With an upper height of 100 and an image of 80, a step of -30 is cut to -20.
        if (upperHeight + d < upperImage)
            d = upperImage - upperHeight;
        if (lowerHeight - d < lowerImage)
            d = lowerHeight - lowerImage;
        if (d != 0) {
            MoveBy(0, d, false);
            m_Upper->ResizeFrameBy(0, d, false);
            m_Lower->MoveBy(0, d, false);
            // Moved down by d and shortened by d, the lower view keeps its bottom edge.
            m_Lower->ResizeFrameBy(0, -d, false);
            Refresh();
            m_Upper->Refresh();
            m_Lower->Refresh();
            m_Total += d;
        }
    }
    if (!t.buttonUp)
        return;
    m_Upper = nullptr;
    m_Lower = nullptr;
    if (m_Total == 0)
        return;
    QWidget* w = window();
    // A boundary moved down by 15 in all raises a minimum of 300 to 315.
    w->setMinimumHeight(std::clamp(w->minimumHeight() + m_Total, 0, QWIDGETSIZE_MAX));
    m_Total = 0;
}

void CSeparatorMove::AdjustMouseSelf(QPoint, uint16_t)
{
    m_Cursor.ShowOver(this);
}

CSeparatorDrag::CSeparatorDrag(fw::PaneInfo const& info, QWidget* parent)
    : fw::PaneWidget<QFrame>(fw::WithClassID(info, class_ID), parent), m_Cursor(fw::Cursor::Color(kSeparatorDragCursor))
{
    MakeLine(this);
}

void CSeparatorDrag::AdjustMouseSelf(QPoint, uint16_t)
{
    m_Cursor.ShowOver(this);
}
