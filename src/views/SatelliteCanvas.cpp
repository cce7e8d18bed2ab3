/*
 * Keeps a scrolled image and its pending region for views whose cores draw in image coordinates.
 * Invalidating adds to the region and asks Qt for a paint; paintEvent or DrawPending then takes a
 * bounding box out of it and has DrawImageArea draw that box, clipped, between BeginDraw and
 * EndDraw.
 */
#include "views/SatelliteCanvas.h"

#include "raster/BitMap.h"
#include "viewmodel/RoamBase.h"

#include <QPaintEvent>
#include <QResizeEvent>

#include <algorithm>

CSatelliteCanvas::CSatelliteCanvas(fw::PaneInfo const& info, QWidget* parent) : fw::CanvasView(info, parent)
{
    m_Pending = QRegion(rect());
}

bool CSatelliteCanvas::ScrollImageTo(int x, int y, bool refresh)
{
    QPoint const to(x, y);
    if (to == m_ImagePosition)
        return false;
    m_ImagePosition = to;
    InvalidateAll();
    if (refresh)
        DrawPending();
    return true;
}

bool CSatelliteCanvas::ScrollPinnedImageTo(int x, int y, bool refresh)
{
    QSize const image = GetImageSize();
    // An image of 1000 in a frame of 300 allows 0 to 700; an image of 200 allows only 0.
    x = std::clamp(x, 0, std::max(0, image.width() - width()));
    y = std::clamp(y, 0, std::max(0, image.height() - height()));
    return ScrollImageTo(x, y, refresh);
}

void CSatelliteCanvas::GetFrameInImage(int& left, int& top, int& right, int& bottom) const
{
    left = m_ImagePosition.x();
    top = m_ImagePosition.y();
    right = left + width();
    bottom = top + height();
}

void CSatelliteCanvas::InvalidateAll()
{
    InvalidateLocal(rect());
}

void CSatelliteCanvas::InvalidateLocal(QRect const& local)
{
    QRect const r = local.intersected(rect());
    if (r.isEmpty())
        return;
    m_Pending += r;
    update(r);
}

void CSatelliteCanvas::DrawPending()
{
    while (!m_Pending.isEmpty()) {
        QRect const r = m_Pending.boundingRect();
        // Taken out before drawing, so that what the core invalidates meanwhile stays pending and
        // the loop draws it too.
        m_Pending -= r;
        DrawLocal(r);
    }
}

void CSatelliteCanvas::DrawLocal(QRect const& local)
{
    if (local.isEmpty())
        return;
    BeginDraw();
    GetCanvas().ClipRect(local.translated(m_ImagePosition));
    try {
        DrawImageArea(local.translated(m_ImagePosition));
    } catch (...) {
        // The focus and the depth must be given back on an exception too, or later draws would not
        // set the origin.
        EndDraw();
        throw;
    }
    EndDraw();
}

void CSatelliteCanvas::BeginDraw()
{
    fw::Canvas& canvas = GetCanvas();
    canvas.Focus();
    // Only the outermost call sets the origin, while Focus and Release are paired at each level.
    if (m_DrawDepth++ == 0)
        canvas.SetOrigin(m_ImagePosition.x(), m_ImagePosition.y());
}

void CSatelliteCanvas::EndDraw()
{
    if (m_DrawDepth == 0)
        return;
    --m_DrawDepth;
    GetCanvas().Release();
}

void CSatelliteCanvas::PenColor(fw::RGBColor color)
{
    GetCanvas().SetPenColor(color);
}

void CSatelliteCanvas::FillImageRect(SRect const& area, fw::RGBColor color)
{
    fw::Canvas& canvas = GetCanvas();
    canvas.SetBackColor(color);
    // SRect excludes its right and bottom edges, QRect's corners are included: 10 to 20 fills 10
    // to 19.
    canvas.EraseRect(QRect(QPoint(area.left, area.top), QPoint(area.right - 1, area.bottom - 1)));
    canvas.SetBackColor(satellite::kWhite);
}

void CSatelliteCanvas::CopyBitMap(CBitMap const& bitmap, QRect const& source, QRect const& destination)
{
    if (bitmap.Words() == nullptr || bitmap.Depth() != 4 || bitmap.Width() <= 0 || bitmap.Height() <= 0)
        return;
    GetCanvas().CopyBits(bitmap.Words(), bitmap.Width(), bitmap.Height(), source, destination);
}

bool CSatelliteCanvas::ControlFlag(uint16_t modifiers)
{
    return (modifiers & (fw::kControlKey | fw::kRightControlKey)) != 0;
}

bool CSatelliteCanvas::ShiftFlag(uint16_t modifiers)
{
    return (modifiers & (fw::kShiftKey | fw::kRightShiftKey)) != 0;
}

void CSatelliteCanvas::paintEvent(QPaintEvent* e)
{
    QRegion const due = m_Pending.intersected(e->region());
    if (!due.isEmpty()) {
        QRect const r = due.boundingRect();
        m_Pending -= r;
        DrawLocal(r);
    }
    // Comes last, so that the base copies a store that is already up to date.
    fw::CanvasView::paintEvent(e);
}

void CSatelliteCanvas::resizeEvent(QResizeEvent* e)
{
    fw::CanvasView::resizeEvent(e);
    // Old areas belong to the former frame size; the whole new frame replaces them.
    m_Pending = QRegion();
    InvalidateAll();
}
