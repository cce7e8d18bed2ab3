/*
 * Connects the corner box's core to its canvas. Mouse events are turned from view or port
 * positions into image coordinates and handed to the core, and the core's choice of cursor comes
 * back through UISwitchCursor. A new text only invalidates the box; the drawing itself happens in
 * DrawImageArea.
 */
#include "views/CornerView.h"

#include "platform/ui/TextTraits.h"

#include <QApplication>

namespace {

fw::CursorSpec Theme(int kind)
{
    return fw::CursorSpec{fw::CursorSpec::Kind::Theme, kind};
}

} // namespace

CCornerView::CCornerView(fw::PaneInfo const& info, QWidget* parent)
    : CSatelliteCanvas(fw::WithClassID(info, class_ID), parent)
{
}

CCornerView::~CCornerView() = default;

bool CCornerView::UIVisible()
{
    return IsVisible();
}

bool CCornerView::UIActive()
{
    return IsVisible() && IsActive();
}

// Handles the numbers 0, 9 and 10; with another number the stored cursor and the one on screen
// both stay.
void CCornerView::UISwitchCursor(int cursor)
{
    switch (cursor) {
    case 0:
        m_Cursor = Theme(fw::kThemeArrowCursor);
        break;
    case 9:
        m_Cursor = Theme(fw::kThemeCopyArrowCursor);
        break;
    case 10:
        m_Cursor = Theme(fw::kThemeCrossCursor);
        break;
    default:
        return;
    }
    fw::Cursors().ShowCursor(this, m_Cursor);
}

void CCornerView::SetText(char const* text)
{
    m_Text.clear();
    // Null and "" both count as no text, and null never reaches the string's assignment.
    m_HasText = text != nullptr && text[0] != '\0';
    if (m_HasText)
        m_Text = text;
    InvalidateAll();
}

void CCornerView::ClickSelf(fw::MouseDown const& md)
{
    QPoint const p = LocalToImage(md.local);
    MouseDown(p.x(), p.y(), ControlFlag(md.modifiers), ShiftFlag(md.modifiers));
    TrackMouse([this](fw::MouseTrack const& t) {
        if (!t.buttonUp)
            return; // the box has no handling of pointer movement
        // The release reports its own position and modifiers, not those of the press.
        QPoint const at = LocalToImage(t.local);
        MouseUp(at.x(), at.y(), ControlFlag(t.modifiers), ShiftFlag(t.modifiers), GetClickCount());
    });
}

void CCornerView::AdjustMouseSelf(QPoint port, uint16_t modifiers)
{
    QPoint const p = LocalToImage(PortToLocal(port));
    AdjustCursor(p.x(), p.y(), ControlFlag(modifiers), ShiftFlag(modifiers));
}

void CCornerView::MouseLeave()
{
    // Leaving brings no mouse event to read modifiers from, so Qt is asked for the keyboard's.
    CCornerBase::MouseLeave(ControlFlag(fw::TranslateModifiers(QApplication::keyboardModifiers())));
}

void CCornerView::DrawImageArea(QRect const& /*image*/)
{
    fw::Canvas& canvas = GetCanvas();
    BeginDraw();
    canvas.PenNormal();
    fw::TextTraits traits;
    fw::LoadTextTraits(kTextTraitsID, &traits);
    canvas.SetTextTraits(traits);
    canvas.PenNormal();
    // The frame in the view's own coordinates.
    QPoint const at = ImagePosition();
    // Right and bottom lie one past the last pixel, hence the -1 below: with left 0 and width 20,
    // the line runs down column 19.
    int const left = at.x(), top = at.y(), right = left + width(), bottom = top + height();
    canvas.EraseRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    canvas.MoveTo(right - 1, top);
    canvas.LineTo(right - 1, bottom - 1);
    canvas.LineTo(left, bottom - 1);
    if (m_HasText) {
        int const textWidth = canvas.StringWidth(m_Text);
        // Centred across: between 0 and 20, a text 8 wide starts at (0 + 20 - 8) / 2 = 6.
        canvas.MoveTo((left + right - textWidth) / 2, (top + bottom + canvas.Ascent()) / 2);
        canvas.DrawString(m_Text);
    }
    EndDraw();
}
