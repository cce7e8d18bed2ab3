// In-place drawing in the views' own vocabulary: a pen with a colour, a size,
// a transfer mode and an 8 x 8 pattern, lines, rectangles, ovals, text on a
// baseline, copies of packed pixel words, icons and their masks, clipping.
//
// The canvas draws into a QImage (RGB32, device pixel ratio 1) that is the
// view's backing store: a drawing call changes the store at once and reports
// the rectangle it touched, and the view repaints only that. Nothing is
// deferred to a paint event, so what the cores draw and erase within one
// event (the XOR overlays) is exact: drawing an XOR figure twice restores
// every pixel, because each primitive first gathers the pixels it covers and
// then applies the transfer to each of them once.
//
// Geometry follows the classic rules. Coordinates name the grid lines
// between pixels; the pixel (h, v) lies right of and below the point (h, v).
// The pen hangs right and down from its position: a line from a to b with an
// n x m pen covers the pen rectangle at every point of the line, both end
// points included, and leaves the pen at b. Framed rectangles and ovals keep
// the pen inside their rectangle. The oval of a circle of radius r round
// (x, y) is the one inscribed in the square x - r to x + r + 1, so radius 0 is
// one pixel.
//
// Patterns: row i of a pattern is byte i, its bit 7 the leftmost pixel. The
// pattern is anchored at its origin: the pixel (h, v) takes the bit of row
// (v - origin v) mod 8, column (h - origin h) mod 8. In copy mode a set bit
// paints the pen colour and a clear bit the background colour; in XOR mode a
// set bit inverts the pixel and a clear bit leaves it.
#pragma once

#include "platform/ui/Cursors.h"
#include "platform/ui/TextTraits.h"
#include "platform/ui/Types.h"
#include "platform/ui/View.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fw {

using Pattern8 = std::array<uint8_t, 8>;

constexpr Pattern8 kSolidPattern{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Every other pixel, alternating by row: the grey of dotted lines.
constexpr Pattern8 kGreyPattern{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

enum class PenMode { Copy, Xor };

class Canvas {
public:
    Canvas() = default;
    explicit Canvas(QSize size);

    // The store; resizing keeps what fits and makes the rest white.
    QImage const& Image() const { return m_Image; }
    QSize Size() const { return m_Image.size(); }
    void Resize(QSize size);
    // Moves the store's pixels by (dh, dv), as a scrolled view does: what
    // moves past an edge is lost, the strips it uncovers keep their old
    // pixels until they are drawn. Store coordinates; no focus needed.
    void ScrollStore(int dh, int dv);
    // Called with every rectangle a drawing call touched (store coordinates).
    void SetTouchedHandler(std::function<void(QRect const&)> handler) { m_Touched = std::move(handler); }

    // Drawing happens between balanced Focus and Release. The outermost
    // focus gives the normal pen (black, 1 x 1, solid, copy), a white
    // background, the whole store as clip and no origin offset. Drawing
    // without focus, and a release without a focus, throw Error(err_Assertion).
    void Focus();
    void Release();
    bool IsFocused() const { return m_FocusDepth > 0; }

    // Local coordinates: local (h, v) is store pixel (h - origin h, v - origin v).
    void SetOrigin(int h, int v) { m_Origin = QPoint(h, v); }
    QPoint Origin() const { return m_Origin; }
    // Clip rectangle in local coordinates (always within the store).
    void ClipRect(QRect const& local);
    void ClipToStore();
    QRect Clip() const; // local

    void PenNormal();
    void SetPenColor(RGBColor c);
    RGBColor PenColor() const { return m_PenColor; }
    void SetBackColor(RGBColor c);
    void SetPenSize(int width, int height);
    QSize PenSize() const { return m_PenSize; }
    void SetPenMode(PenMode mode) { m_Mode = mode; }
    PenMode Mode() const { return m_Mode; }
    void SetPenPattern(Pattern8 const& pattern, QPoint origin = {0, 0});
    Pattern8 PenPattern() const { return m_Pattern; }
    QPoint PatternOrigin() const { return m_PatternOrigin; }

    void MoveTo(int h, int v) { m_Pen = QPoint(h, v); }
    void Move(int dh, int dv) { m_Pen += QPoint(dh, dv); }
    QPoint PenPosition() const { return m_Pen; }
    void LineTo(int h, int v);
    void Line(int dh, int dv) { LineTo(m_Pen.x() + dh, m_Pen.y() + dv); }

    void PaintRect(QRect const& r);
    void FrameRect(QRect const& r);
    // Fills with the background colour (no pattern, no mode).
    void EraseRect(QRect const& r);
    // Inverts every pixel (no pattern).
    void InvertRect(QRect const& r);
    void PaintOval(QRect const& r);
    void FrameOval(QRect const& r);
    // The oval in the square h - r to h + r + 1.
    void FrameCircle(int h, int v, int radius);

    // Text with the traits' font (antialiasing off, so XOR text inverts
    // whole pixels), on the baseline at the pen; the pen advances by the
    // text's width.
    void SetTextTraits(TextTraits const& traits);
    void SetFont(QFont const& font);
    QFont const& Font() const { return m_Font; }
    void DrawString(std::string const& utf8);
    int StringWidth(std::string const& utf8) const;
    int Ascent() const;
    int Descent() const;

    // Copies packed 0x00RRGGBB words (row stride = width) from the source
    // rectangle to the destination rectangle, scaled nearest-neighbour:
    // destination pixel (x, y) takes source pixel
    // (src.left + (x - dst.left) * src.width / dst.width, likewise for y).
    // Copy mode always; the pen's pattern and mode do not apply. A source
    // rectangle outside the words is cut to them, with the destination cut
    // in proportion.
    void CopyBits(uint32_t const* words, int width, int height, QRect const& src, QRect const& dst);

    // An icon: its pixels where its alpha is at least half, scaled to dst.
    void PlotIcon(QImage const& icon, QRect const& dst);
    // Paints with the pen (colour, pattern, mode) where the image's alpha is
    // at least half, scaled to dst.
    void FillMask(QImage const& mask, QRect const& dst);

private:
    // Pixels of one primitive, in store coordinates: a bit per pixel of the
    // bounding rectangle.
    struct Coverage {
        QRect bounds;
        std::vector<uint8_t> bits;
        void Reset(QRect const& r);
        void Set(int x, int y);
        void SetRect(QRect const& r);
    };
    void Require() const;
    QRect ToStore(QRect const& local) const { return local.translated(-m_Origin); }
    QRect StoreClip() const { return m_Clip; }
    // Applies the pen's transfer to the covered pixels inside the clip.
    void Transfer(Coverage const& c);
    void Touched(QRect const& r);
    void OvalCoverage(QRect const& storeRect, QSize inset, Coverage* c) const;

    QImage m_Image;
    std::function<void(QRect const&)> m_Touched;
    int m_FocusDepth = 0;
    QPoint m_Origin{0, 0};
    QRect m_Clip;
    QPoint m_Pen{0, 0};
    RGBColor m_PenColor{0, 0, 0};
    RGBColor m_BackColor{0xFFFF, 0xFFFF, 0xFFFF};
    QSize m_PenSize{1, 1};
    PenMode m_Mode = PenMode::Copy;
    Pattern8 m_Pattern = kSolidPattern;
    QPoint m_PatternOrigin{0, 0};
    QFont m_Font;
    Coverage m_Scratch;
};

// A view whose drawing is a canvas the size of its frame.
class CanvasView : public View {
public:
    explicit CanvasView(PaneInfo const& info = {}, QWidget* parent = nullptr);
    // The store follows the frame also before the widget is shown (Qt sends
    // hidden widgets no resize events).
    Canvas& GetCanvas();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    Canvas m_Canvas;
};

// A cursor that turns: a list of frames, the first shown at Start, the next
// one each time Spin finds that the interval has passed (GetTicks) since the
// last frame, cycling through the list.
class AnimatedCursor {
public:
    // The busy cursor (the animated cursor list 128): the theme's watch, which
    // the desktop animates itself, stepped every 10 ticks.
    static AnimatedCursor Standard();
    AnimatedCursor(std::vector<CursorSpec> frames, unsigned intervalTicks);

    // Shows the first frame over the widget and starts timing.
    void Start(QWidget* over);
    // Shows the next frame when its time has come; true when it did.
    bool Spin();
    void Stop();
    bool IsRunning() const { return m_Running; }
    CursorSpec CurrentFrame() const { return m_Frames.empty() ? CursorSpec{} : m_Frames[m_Index]; }

private:
    std::vector<CursorSpec> m_Frames;
    unsigned m_Interval;
    std::size_t m_Index = 0;
    unsigned m_Last = 0;
    bool m_Running = false;
    QPointer<QWidget> m_Over;
};

} // namespace fw
