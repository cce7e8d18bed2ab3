/*
 * Paints framed colour panes and ties a help tag to the mouse events of a colour swatch. Both pane
 * classes store a colour, ask for a redraw and let paintEvent hand the stored colour to one shared
 * painting function. The swatch asks for its tag when the mouse enters or moves within it and
 * hides it on leaving, on a hot-spot result and at the end of tracking, each time before the base
 * class gets the event.
 */
#include "controls/ColorPanes.h"

#include "controls/HelpTagText.h"

#include <QPainter>

namespace {

// The pane's colour until it is given one.
constexpr fw::RGBColor kInitialColor{65535, 0, 0};

// A one-pixel black outline on the frame's edge and the colour inside it.
void PaintColorFrame(QWidget* w, fw::RGBColor color)
{
    QPainter painter(w);
    QRect frame = w->rect();
    if (frame.isEmpty())
        return;
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen covers one pixel more than the rectangle's width and
    // height, so both are cut by one to keep the right and bottom lines inside the widget: a frame
    // of 10 by 8 is drawn as 9 by 7.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    QRect inside = frame.adjusted(1, 1, -1, -1);
    // A frame two pixels wide or high is all outline and has no inside to fill.
    if (!inside.isEmpty())
        painter.fillRect(inside, fw::ToQColor(color));
}

} // namespace

CColorPane::CColorPane(fw::PaneInfo const& info, QWidget* parent)
    : fw::PaneWidget<QWidget>(fw::WithClassID(info, class_ID), parent), m_Color(kInitialColor)
{
}

void CColorPane::SetColor(fw::RGBColor const& color)
{
    m_Color = color;
    Refresh();
}

void CColorPane::paintEvent(QPaintEvent*)
{
    PaintColorFrame(this, m_Color);
}

CColorView::CColorView(fw::PaneInfo const& info, QWidget* parent)
    : fw::View(fw::WithClassID(info, class_ID), parent), m_Color(kInitialColor)
{
}

void CColorView::SetColor(fw::RGBColor const& color)
{
    m_Color = color;
    Refresh();
}

void CColorView::paintEvent(QPaintEvent*)
{
    PaintColorFrame(this, m_Color);
}

CGAColorSwatchControl::CGAColorSwatchControl(fw::PaneInfo const& info, fw::MessageT valueMessage, fw::RGBColor color,
                                             std::string const& prompt, QWidget* parent)
    : fw::ColorSwatch(fw::WithClassID(info, class_ID), valueMessage, color, prompt, parent)
{
}

void CGAColorSwatchControl::ShowHelpTag()
{
    m_Tag.Show(*this, HelpTagText(GetPaneID(), kHelpTableByPaneID));
}

void CGAColorSwatchControl::MouseEnter(QPoint port, uint16_t modifiers)
{
    ShowHelpTag();
    fw::ColorSwatch::MouseEnter(port, modifiers);
}

void CGAColorSwatchControl::MouseWithin(QPoint port, uint16_t modifiers)
{
    // Asked for again on each move, as a click may have hidden the tag while the mouse stayed
    // inside.
    ShowHelpTag();
    fw::ColorSwatch::MouseWithin(port, modifiers);
}

void CGAColorSwatchControl::MouseLeave()
{
    m_Tag.Hide();
    fw::ColorSwatch::MouseLeave();
}

void CGAColorSwatchControl::HotSpotResult(int16_t hotSpot)
{
    m_Tag.Hide();
    fw::ColorSwatch::HotSpotResult(hotSpot);
}

void CGAColorSwatchControl::DoneTracking(int16_t hotSpot, bool goodTrack)
{
    // Off screen before the colour picker opens.
    m_Tag.Hide();
    fw::ColorSwatch::DoneTracking(hotSpot, goodTrack);
}
