/*
 * Joins the ruler core CRulerBase to its canvas. Pointer events arrive in frame or port
 * coordinates, are shifted by the image position and go to the core as image points; the core
 * answers through the UI callbacks, which draw in the same image coordinates. Setup has to wait
 * until the frame has its real size, so the plain constructor leaves it to FinishCreateSelf. A
 * UIFocusDraw(true) needs its UIFocusDraw(false), because focus calls nest.
 */
#include "views/RulerView.h"

#include "platform/ui/TextTraits.h"
#include "viewmodel/RoamBase.h"

#include <QString>

#include <algorithm>
#include <string>

namespace {

fw::CursorSpec Theme(int kind)
{
    return fw::CursorSpec{fw::CursorSpec::Kind::Theme, kind};
}

} // namespace

CRulerView::CRulerView(fw::PaneInfo const& info, QWidget* parent)
    : CSatelliteCanvas(fw::WithClassID(info, class_ID), parent)
{
    // Set here as well as in UIFocusDraw, so that text measured before the first drawing pass
    // already has the rulers' style.
    fw::TextTraits traits;
    fw::LoadTextTraits(kTextTraitsID, &traits);
    GetCanvas().SetTextTraits(traits);
}

CRulerView::CRulerView(fw::PaneInfo const& info, QWidget* parent, QSize frame) : CRulerView(info, parent)
{
    // The resize must come before Setup, which takes the orientation from the frame's shape.
    resize(frame);
    Setup();
}

CRulerView::~CRulerView() = default;

void CRulerView::FinishCreateSelf()
{
    // The layout has placed the ruler: its shape tells the orientation.
    Setup();
}

void CRulerView::UIScrollImageTo(int x, int y, bool refresh)
{
    ScrollPinnedImageTo(x, y, refresh);
}

void CRulerView::UIGetFrameSize(int& width, int& height)
{
    width = this->width();
    height = this->height();
}

void CRulerView::UIGetFrameRect(int& left, int& top, int& right, int& bottom)
{
    // Right and bottom are exclusive: a frame 20 wide at image position 100 gives left 100 and
    // right 120.
    GetFrameInImage(left, top, right, bottom);
}

void CRulerView::UIGetImageSize(int& width, int& height)
{
    QSize const image = GetImageSize();
    width = image.width();
    height = image.height();
}

void CRulerView::UISetImageSize(int width, int height)
{
    ResizeImageTo(width, height, false);
    // A new image size can move every mark, so the whole ruler becomes pending; the drawing itself
    // waits for the next paint.
    InvalidateAll();
}

void CRulerView::UIRefreshView()
{
    InvalidateAll();
}

bool CRulerView::UIVisible()
{
    return IsVisible();
}

bool CRulerView::UIActive()
{
    return IsVisible() && IsActive();
}

void CRulerView::UIEraseRuler(SRect& area)
{
    FillImageRect(area, satellite::kWhite);
}

void CRulerView::UIFocusDraw(bool begin)
{
    if (!begin) {
        EndDraw();
        return;
    }
    BeginDraw();
    fw::Canvas& canvas = GetCanvas();
    // Pen and text style are set afresh at each focus, so that an Xor mode from an earlier pass
    // does not carry over.
    canvas.PenNormal();
    fw::TextTraits traits;
    fw::LoadTextTraits(kTextTraitsID, &traits);
    canvas.SetTextTraits(traits);
}

void CRulerView::UIXorMode()
{
    GetCanvas().SetPenMode(fw::PenMode::Xor);
}

void CRulerView::UIMoveTo(int x, int y)
{
    GetCanvas().MoveTo(x, y);
}

void CRulerView::UILineTo(int x, int y)
{
    GetCanvas().LineTo(x, y);
}

void CRulerView::UISwitchCursor(int cursor)
{
    switch (cursor) {
    case 0:
        m_Cursor = Theme(fw::kThemeArrowCursor);
        break;
    case 2:
        m_Cursor = Theme(fw::kThemeClosedHandCursor);
        break;
    case 3:
        m_Cursor = Theme(fw::kThemeOpenHandCursor);
        break;
    default:
        // Other numbers keep both m_Cursor and the cursor on screen.
        return;
    }
    fw::Cursors().ShowCursor(this, m_Cursor);
}

// A vertical ruler is narrower than most of its labels ("2.8", "0.25"):
// there a label's characters stand one above the other, each centred, so
// that none is cut at the ruler's edges.
bool CRulerView::StacksLabel(std::string const& text)
{
    // Two pixels are kept free: in a ruler 16 wide, a label of 14 stays on one line and one of 15
    // is stacked.
    return Vertical() && GetCanvas().StringWidth(text) > width() - 2;
}

void CRulerView::UIDrawString(char const* text)
{
    std::string s = text != nullptr ? text : "";
    if (s.size() > 255)
        s.resize(255);
    fw::Canvas& canvas = GetCanvas();
    if (!StacksLabel(s)) {
        canvas.DrawString(s);
        return;
    }
    // The pen is read once, as each MoveTo below changes it. With a column of 8, a character 4
    // wide starts 2 to the right of the pen; with an ascent of 9 the baselines lie 10 apart.
    QPoint const pen = canvas.PenPosition();
    int const column = UIStringWidth(s.c_str());
    int const pitch = canvas.Ascent() + 1;
    QString const characters = QString::fromStdString(s);
    for (int i = 0; i < characters.size(); ++i) {
        std::string const c = QString(characters[i]).toStdString();
        canvas.MoveTo(pen.x() + (column - canvas.StringWidth(c)) / 2, pen.y() + i * pitch);
        canvas.DrawString(c);
    }
}

// Measures the label as UIDrawString lays it out, so that a position computed from this width fits
// what is drawn.
int CRulerView::UIStringWidth(char const* text)
{
    std::string const s = text != nullptr ? text : "";
    if (!StacksLabel(s))
        return GetCanvas().StringWidth(s);
    // The widest character: the stacked label's column.
    int widest = 0;
    QString const characters = QString::fromStdString(s);
    for (QChar c : characters)
        widest = std::max(widest, GetCanvas().StringWidth(QString(c).toStdString()));
    return widest;
}

int CRulerView::UIFontAscent()
{
    return GetCanvas().Ascent();
}

int CRulerView::UIFontDescent()
{
    return GetCanvas().Descent();
}

void CRulerView::ClickSelf(fw::MouseDown const& md)
{
    QPoint const p = LocalToImage(md.local);
    MouseDown(p.x(), p.y());
    TrackMouse([this](fw::MouseTrack const& t) {
        // The point is converted anew for each event, since the image may scroll during the drag.
        // Moves are passed on only while the ruler is active, but the release goes through
        // regardless, so that the core's MouseDown gets its MouseUp.
        QPoint const at = LocalToImage(t.local);
        if (t.buttonUp)
            MouseUp(at.x(), at.y(), GetClickCount());
        else if (UIActive())
            MouseMoved(at.x(), at.y(), ControlFlag(t.modifiers), ShiftFlag(t.modifiers));
    });
}

void CRulerView::AdjustMouseSelf(QPoint /*port*/, uint16_t /*modifiers*/)
{
    AdjustCursor();
}

void CRulerView::MouseWithin(QPoint port, uint16_t modifiers)
{
    if (!UIActive())
        return;
    QPoint const p = LocalToImage(PortToLocal(port));
    MouseMoved(p.x(), p.y(), ControlFlag(modifiers), ShiftFlag(modifiers));
}

void CRulerView::MouseLeave()
{
    // The qualified name is needed: a plain MouseLeave() would call this override again without
    // end.
    CRulerBase::MouseLeave();
}

void CRulerView::DrawImageArea(QRect const& image)
{
    // QRect's right and bottom are inclusive and the core's are not: left 100 with width 20 has
    // right() 119 and is passed as 120.
    CRulerBase::Draw(image.left(), image.top(), image.right() + 1, image.bottom() + 1);
}
