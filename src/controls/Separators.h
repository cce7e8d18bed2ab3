// Separator lines with cursors of their own.
//
// CSeparatorMove lies between two views stacked in one superview, touching
// both; dragging it moves the boundary: the view above grows or shrinks, the
// view below follows, neither becomes shorter than its image, and the window's
// minimum height changes by the distance moved. The drag follows the pointer
// while Qt holds the mouse for the pressed separator, so the program keeps
// running during the drag.
//
// CSeparatorDrag is a plain separator line that shows its cursor while the
// pointer is over it.
#pragma once

#include "platform/ui/Cursors.h"
#include "platform/ui/Pane.h"
#include "platform/ui/View.h"

#include <QFrame>
#include <QPointer>

// The colour cursors of the separators.
constexpr int kSeparatorMoveCursor = 134;
constexpr int kSeparatorDragCursor = 141;

class CSeparatorMove : public fw::PaneWidget<QFrame> {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("SEPM");

    // Throws fw::Error(err_NilPointer) when its cursor is missing.
    explicit CSeparatorMove(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    void ClickSelf(fw::MouseDown const& md) override;
    void AdjustMouseSelf(QPoint port, uint16_t modifiers) override;

    // The views above and below, found by their frame edges among the
    // superview's views (the last in order when several touch); null when
    // there is none.
    fw::View* FindUpperView() const;
    fw::View* FindLowerView() const;

private:
    void Track(fw::MouseTrack const& t);

    fw::Cursor m_Cursor;
    QPointer<fw::View> m_Upper;
    QPointer<fw::View> m_Lower;
    int m_LastV = 0;
    int m_Total = 0;
};

class CSeparatorDrag : public fw::PaneWidget<QFrame> {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("SEPD");

    // Throws fw::Error(err_NilPointer) when its cursor is missing.
    explicit CSeparatorDrag(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    void AdjustMouseSelf(QPoint port, uint16_t modifiers) override;

private:
    fw::Cursor m_Cursor;
};
