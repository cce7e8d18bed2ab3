#include "views/MagnView.h"

#include "raster/BitMap.h"

CMagnView::CMagnView(fw::PaneInfo const& info, QWidget* parent)
    : CSatelliteCanvas(fw::WithClassID(info, class_ID), parent)
{
}

CMagnView::~CMagnView() = default;

QRect CMagnView::MagnifiedRect(int frameWidth, int frameHeight, int bitmapWidth, int bitmapHeight, int factor)
{
    if (bitmapWidth <= 0 || bitmapHeight <= 0)
        return QRect();
    // The whole-pixel scale at which the bitmap fills the frame, and one
    // bitmap pixel's size in view pixels.
    int const sx = factor * (frameWidth / bitmapWidth);
    int const sy = factor * (frameHeight / bitmapHeight);
    // Shift the grid so that a pixel is centred in the frame. A bitmap
    // larger than the frame has no whole-pixel scale: no shift then.
    int ox = sx > 0 ? ((frameWidth - sx) / 2) % sx : 0;
    if (ox != 0)
        ox -= sx;
    int oy = sy > 0 ? ((frameHeight - sy) / 2) % sy : 0;
    if (oy != 0)
        oy -= sy;
    return QRect(QPoint(-ox, -oy), QPoint(frameWidth * factor - ox - 1, frameHeight * factor - oy - 1));
}

bool CMagnView::UIVisible()
{
    return IsVisible();
}

void CMagnView::UIDrawMagn(CBitMap& source, int enlargement, SMeasure* /*measure*/)
{
    QRect const destination = MagnifiedRect(width(), height(), source.Width(), source.Height(), enlargement);
    if (destination.isEmpty())
        return;
    CopyBitMap(source, QRect(0, 0, source.Width(), source.Height()), destination.translated(ImagePosition()));
}

void CMagnView::UIEraseMagn()
{
    QPoint const at = ImagePosition();
    FillImageRect(SRect{at.x(), at.y(), at.x() + width(), at.y() + height()}, satellite::kWhite);
}

void CMagnView::UIFocusDraw(bool begin)
{
    if (begin) {
        BeginDraw();
        GetCanvas().PenNormal();
    } else {
        EndDraw();
    }
}

void CMagnView::UIGetLimits(int& width, int& height)
{
    width = this->width();
    height = this->height();
}

void CMagnView::UIPenRed()
{
    PenColor(satellite::kRed);
}

void CMagnView::UIPenBlue()
{
    PenColor(satellite::kBlue);
}

void CMagnView::UIPenBlack()
{
    PenColor(satellite::kBlack);
}

void CMagnView::UIXorMode()
{
    GetCanvas().SetPenMode(fw::PenMode::Xor);
}

void CMagnView::UIPenPat(bool solid)
{
    GetCanvas().SetPenPattern(solid ? fw::kSolidPattern : satellite::kPenPattern, QPoint(0, 0));
}

void CMagnView::UIPenWidth(int width)
{
    GetCanvas().SetPenSize(width, width);
}

void CMagnView::UIMoveTo(int x, int y)
{
    GetCanvas().MoveTo(x, y);
}

void CMagnView::UILineTo(int x, int y)
{
    GetCanvas().LineTo(x, y);
}

void CMagnView::DrawImageArea(QRect const& /*image*/)
{
    // The core erases the whole magnifier whatever the area.
    Clear();
}
