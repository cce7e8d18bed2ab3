/*
 * Puts three curve cores on a satellite canvas through one template. The core issues pen, line and
 * erase callbacks, which go to the canvas, and DrawImageArea hands it the area to redraw.
 * UIFocusDraw opens and closes the drawing, so its calls must come in pairs.
 */
#include "views/CurveViews.h"

#include "viewmodel/RoamBase.h"

template <class Core>
TCurvePlotView<Core>::TCurvePlotView(fw::PaneInfo const& info, QWidget* parent) : Core(), CSatelliteCanvas(info, parent)
{
}

template <class Core>
TCurvePlotView<Core>::~TCurvePlotView() = default;

template <class Core>
void TCurvePlotView<Core>::UIRefreshView()
{
    InvalidateAll();
}

template <class Core>
void TCurvePlotView<Core>::UIFocusDraw(bool focus)
{
    if (!focus) {
        EndDraw();
        return;
    }
    BeginDraw();
    GetCanvas().PenNormal();
    GetCanvas().SetBackColor(satellite::kWhite);
}

template <class Core>
void TCurvePlotView<Core>::UIPenRed()
{
    PenColor(satellite::kRed);
}

template <class Core>
void TCurvePlotView<Core>::UIPenGreen()
{
    PenColor(satellite::kGreen);
}

template <class Core>
void TCurvePlotView<Core>::UIPenBlue()
{
    PenColor(satellite::kBlue);
}

template <class Core>
void TCurvePlotView<Core>::UIPenBlack()
{
    PenColor(satellite::kBlack);
}

template <class Core>
void TCurvePlotView<Core>::UIEraseRect(int left, int top, int right, int bottom)
{
    // Local coordinates: the canvas draws in image ones.
    QPoint const at = ImagePosition();
    // Shifted by the image position: with the view at image x 40, local left 5 erases from 45.
    FillImageRect(SRect{left + at.x(), top + at.y(), right + at.x(), bottom + at.y()}, satellite::kWhite);
}

template <class Core>
void TCurvePlotView<Core>::UIMoveTo(int x, int y)
{
    GetCanvas().MoveTo(x, y);
}

template <class Core>
void TCurvePlotView<Core>::UILineTo(int x, int y)
{
    GetCanvas().LineTo(x, y);
}

template <class Core>
void TCurvePlotView<Core>::DrawSelf(QRect const& local)
{
    InvalidateLocal(local);
    DrawPending();
}

template <class Core>
void TCurvePlotView<Core>::DrawImageArea(QRect const& image)
{
    // QRect's right() and bottom() are the last pixel inside, so 1 is added: left 10 and width 5
    // give 14, passed as 15.
    Core::Draw(image.left(), image.top(), image.right() + 1, image.bottom() + 1);
}

// The member bodies exist only here, and the header declares these instances extern; another core
// needs a line in both places to link.
template class TCurvePlotView<CCurveBase>;
template class TCurvePlotView<CGainBase>;
template class TCurvePlotView<CSpectralCurveBase>;
