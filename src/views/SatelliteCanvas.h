// The drawing surface shared by the page view's satellites (navigator,
// magnifier, rulers, corner box) and the curve plots: a canvas view whose
// cores draw in image coordinates.
//
// The image may be scrolled inside the frame: the image point at the frame's
// top-left is the image position, and image point p shows at local point
// p - image position. While the view draws, the canvas origin is the image
// position, so the cores' coordinates go to the canvas unchanged.
//
// The canvas is the view's backing store: what a core draws shows at once,
// and a paint event only copies the store. Areas that must be drawn again
// (the whole view after a refresh request or a resize, or a rectangle the
// caller names) are kept as the pending region; the next paint event that
// covers part of it asks the core to draw the bounding box of that part
// (DrawPending). Qt's own exposures need no drawing: the store is whole.
#pragma once

#include "platform/ui/Canvas.h"

#include <QPoint>
#include <QRect>
#include <QRegion>

struct SRect;
class CBitMap;

namespace fw {
struct MouseDown;
}

class CSatelliteCanvas : public fw::CanvasView {
public:
    explicit CSatelliteCanvas(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    // ---- The image within the frame ----
    QPoint ImagePosition() const { return m_ImagePosition; }
    // Scrolls to (x, y). True when the position changed; the whole view is
    // pending then, and drawn now when refresh is true.
    bool ScrollImageTo(int x, int y, bool refresh);
    // The same, pinned so that the frame stays within the image where the
    // image is at least as large (at 0 where it is smaller).
    bool ScrollPinnedImageTo(int x, int y, bool refresh);
    QPoint LocalToImage(QPoint local) const { return local + m_ImagePosition; }
    QPoint ImageToLocal(QPoint image) const { return image - m_ImagePosition; }
    // The frame as left, top, right, bottom in image coordinates.
    void GetFrameInImage(int& left, int& top, int& right, int& bottom) const;

    // ---- What must be drawn again ----
    void InvalidateAll();
    void InvalidateLocal(QRect const& local);
    QRegion PendingRegion() const { return m_Pending; }
    bool UpdatePending() const { return !m_Pending.isEmpty(); }
    // Draws what is pending now, without waiting for the paint event.
    void DrawPending();

    // ---- Drawing on the canvas, in image coordinates ----
    // Focus (nested calls count), the canvas origin at the image position.
    void BeginDraw();
    void EndDraw();
    void PenColor(fw::RGBColor color);
    // Fills an image rectangle with a colour, whatever the pen.
    void FillImageRect(SRect const& area, fw::RGBColor color);
    // Copies the source rectangle of a packed bitmap (bitmap coordinates)
    // to the destination rectangle (image coordinates), scaled
    // nearest-neighbour; the pen's mode and pattern do not apply.
    void CopyBitMap(CBitMap const& bitmap, QRect const& source, QRect const& destination);

    // The control flag (either Control key) and the shift flag (either Shift
    // key) of an event's modifiers.
    static bool ControlFlag(uint16_t modifiers);
    static bool ShiftFlag(uint16_t modifiers);

protected:
    // Draws the image rectangle (left, top, right, bottom) through the core.
    virtual void DrawImageArea(QRect const& image) = 0;

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void DrawLocal(QRect const& local);

    QPoint m_ImagePosition{0, 0};
    QRegion m_Pending;
    int m_DrawDepth = 0;
};

// The standard pens of the views, as 16-bit components.
namespace satellite {
constexpr fw::RGBColor kRed{65535, 0, 0};
constexpr fw::RGBColor kGreen{0, 65535, 0};
constexpr fw::RGBColor kBlue{0, 0, 65535};
constexpr fw::RGBColor kBlack{0, 0, 0};
constexpr fw::RGBColor kWhite{65535, 65535, 65535};
constexpr fw::RGBColor kOrange{65535, 32768, 0};
constexpr fw::RGBColor kGrey{49152, 49152, 49152};
constexpr fw::RGBColor kLightGrey{57344, 57344, 57344};
// The dotted pen of the page view's satellites: diagonal stripes.
constexpr fw::Pattern8 kPenPattern{0x78, 0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C};
} // namespace satellite
