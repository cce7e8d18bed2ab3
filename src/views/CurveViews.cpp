#include "views/CurveViews.h"

#include "viewmodel/RoamBase.h"

#include <algorithm>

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
    FillImageRect(SRect{left + at.x(), top + at.y(), right + at.x(), bottom + at.y()}, satellite::kWhite);
}

namespace {

// The cores plot on 200 x 200 pixels; a frame smaller than that (the
// palettes' layouts give less height) shows the whole plot scaled down,
// never its top-left corner cut off at the frame's edge.
constexpr int kPlotSize = 200;

} // namespace

template <class Core>
QPoint TCurvePlotView<Core>::PlotPoint(int x, int y) const
{
    int const side = std::min(width(), height());
    if (side <= 0 || side >= kPlotSize)
        return QPoint(x, y);
    return QPoint(x * (side - 1) / (kPlotSize - 1), y * (side - 1) / (kPlotSize - 1));
}

template <class Core>
void TCurvePlotView<Core>::UIMoveTo(int x, int y)
{
    QPoint const p = PlotPoint(x, y);
    GetCanvas().MoveTo(p.x(), p.y());
}

template <class Core>
void TCurvePlotView<Core>::UILineTo(int x, int y)
{
    QPoint const p = PlotPoint(x, y);
    GetCanvas().LineTo(p.x(), p.y());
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
    Core::Draw(image.left(), image.top(), image.right() + 1, image.bottom() + 1);
}

template class TCurvePlotView<CCurveBase>;
template class TCurvePlotView<CGainBase>;
template class TCurvePlotView<CSpectralCurveBase>;
