/*
 * Draws a set of small controls and turns clicks on them into value changes or messages. While a
 * click is tracked, HotSpotAction records whether the pointer is inside and DoneTracking clears
 * that again; painting reads the flag, so each change of it asks for a redraw. HotSpotResult then
 * carries out the click by changing the value or broadcasting, except in the colour swatch, which
 * opens its picker from DoneTracking. The caption at the end is no control: it works out whether
 * its text fits on one line, and its painting and its help tag both rest on that answer.
 */
#include "platform/ui/GraphicControls.h"

#include "platform/ui/ColorPicker.h"
#include "platform/ui/HelpTags.h"
#include "platform/ui/TextTraits.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace fw {

// ---- ToggleButton -----------------------------------------------------------

ToggleButton::ToggleButton(PaneInfo const& info, MessageT valueMessage, uint32_t graphicsType,
                           ToggleGraphics const& graphics, int32_t value, QWidget* parent)
    : PaneWidget<QWidget, Control>(info, parent), m_Type(graphicsType), m_Graphics(graphics)
{
    SetMaxValue(1);
    SetValueMessage(valueMessage);
    // The first value is no change made by the operator, so listeners do not hear of it. The
    // maximum was set above so that a value of 1 lies within the range.
    StopBroadcastingScope quiet(*this);
    SetValue(value);
}

void ToggleButton::SetGraphics(int on, int onPressed, int off, int offPressed, int transition)
{
    m_Graphics = ToggleGraphics{on, onPressed, off, offPressed, transition};
    Refresh();
}

// Any value other than 0 counts as on. With value 1 and the button held down the result is
// onPressed; once the click has toggled the value and tracking is over it is off.
int ToggleButton::CurrentGraphic() const
{
    if (GetValue() != 0)
        return m_Pressed ? m_Graphics.onPressed : m_Graphics.on;
    return m_Pressed ? m_Graphics.offPressed : m_Graphics.off;
}

void ToggleButton::SetPressed(bool pressed)
{
    // Tracking may report the same state again and again; only a real change causes a redraw.
    if (pressed != m_Pressed) {
        m_Pressed = pressed;
        Refresh();
    }
}

void ToggleButton::HotSpotAction(int16_t, bool currInside, bool)
{
    SetPressed(currInside);
}

void ToggleButton::DoneTracking(int16_t, bool)
{
    SetPressed(false);
}

void ToggleButton::HotSpotResult(int16_t)
{
    // Flips between 0 and 1 and relies on the range set in the constructor: 1 - 0 is 1 and 1 - 1
    // is 0. No quiet scope here, unlike in the constructor.
    SetValue(1 - GetValue());
}

void ToggleButton::DrawGraphic(QPainter& painter, int id)
{
    if (id == kNoGraphic)
        return;
    QImage image = FindGraphic(m_Type, id);
    if (!image.isNull())
        painter.drawImage(rect(), image);
}

void ToggleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawGraphic(painter, CurrentGraphic());
}

// ---- CicnButton -------------------------------------------------------------

CicnButton::CicnButton(PaneInfo const& info, MessageT valueMessage, int normalIconID, int pushedIconID,
                       QWidget* parent)
    : PaneWidget<QWidget, Control>(info, parent), m_Normal(normalIconID), m_Pushed(pushedIconID)
{
    SetValueMessage(valueMessage);
}

void CicnButton::SetIcons(int normalIconID, int pushedIconID)
{
    m_Normal = normalIconID;
    m_Pushed = pushedIconID;
    Refresh();
}

bool CicnButton::PointOnIcon(QPoint local) const
{
    // This test must come first: it keeps the pixel lookup within the icon, and since an empty
    // frame contains no point, it also rules out a division by zero below.
    if (!rect().contains(local))
        return false;
    QImage icon = FindGraphic(kGraphicColorIcon, m_Normal);
    if (icon.isNull())
        return false;
    if (!icon.hasAlphaChannel())
        return true;
    // The icon is drawn scaled to the frame.
    int x = local.x() * icon.width() / width();
    // Multiplying before dividing keeps the precision. For an icon 32 high in a frame 64 high, y =
    // 63 gives 63 * 32 / 64 = 31, the last row.
    int y = local.y() * icon.height() / height();
    // Any alpha above zero is hot, so half-transparent edge pixels count too.
    return qAlpha(icon.pixel(x, y)) != 0;
}

// The whole icon is hot spot 1, and 0 means none. The normal icon decides even while the pushed
// one is drawn, so the hot area does not shift during a click.
int16_t CicnButton::FindHotSpot(QPoint local) const
{
    return PointOnIcon(local) ? 1 : 0;
}

bool CicnButton::PointInHotSpot(QPoint local, int16_t hotSpot) const
{
    return FindHotSpot(local) == hotSpot;
}

void CicnButton::HotSpotAction(int16_t, bool currInside, bool)
{
    m_Pressed = currInside;
    Refresh();
}

void CicnButton::DoneTracking(int16_t, bool)
{
    m_Pressed = false;
    Refresh();
}

void CicnButton::HotSpotResult(int16_t)
{
    // The button has no state to toggle, so the message is sent directly and not through a change
    // of value.
    BroadcastValueMessage();
}

void CicnButton::paintEvent(QPaintEvent*)
{
    QImage icon;
    if (m_Pressed)
        icon = FindGraphic(kGraphicColorIcon, m_Pushed);
    // Covers both the unpressed button and a pushed icon that cannot be found: the button then
    // keeps its normal look while held.
    if (icon.isNull())
        icon = FindGraphic(kGraphicColorIcon, m_Normal);
    if (icon.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(rect(), icon);
}

// ---- DisclosureTriangle -----------------------------------------------------

DisclosureTriangle::DisclosureTriangle(PaneInfo const& info, MessageT valueMessage, int32_t value, QWidget* parent)
    : PaneWidget<QWidget, Control>(info, parent)
{
    SetMaxValue(1);
    SetValueMessage(valueMessage);
    StopBroadcastingScope quiet(*this);
    SetValue(value);
}

void DisclosureTriangle::HotSpotAction(int16_t, bool currInside, bool)
{
    m_Pressed = currInside;
    Refresh();
}

void DisclosureTriangle::DoneTracking(int16_t, bool)
{
    m_Pressed = false;
    Refresh();
}

void DisclosureTriangle::HotSpotResult(int16_t)
{
    SetValue(1 - GetValue());
}

void DisclosureTriangle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    option.rect = rect();
    if (m_Pressed)
        option.state |= QStyle::State_Sunken;
    // The direction follows the value alone and pressing only adds the sunken look, so the
    // triangle turns when the click has changed the value.
    QStyle::PrimitiveElement arrow = GetValue() != 0 ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowRight;
    style()->drawPrimitive(arrow, &option, &painter, this);
}

// ---- TextButton -------------------------------------------------------------

TextButton::TextButton(PaneInfo const& info, MessageT valueMessage, std::string const& text, ResIDT textTraitsID,
                       QWidget* parent)
    : PaneWidget<QWidget, Control>(info, parent), m_Text(text), m_TraitsID(textTraitsID)
{
    SetMaxValue(1);
    SetValueMessage(valueMessage);
}

void TextButton::SetText(std::string const& text)
{
    m_Text = text;
    Refresh();
}

void TextButton::HotSpotResult(int16_t)
{
    // Sets rather than toggles: a click on a text that is already on leaves it on, and turning it
    // off is up to other code.
    SetValue(1);
}

void TextButton::paintEvent(QPaintEvent*)
{
    TextTraits traits;
    LoadTextTraits(m_TraitsID, &traits);
    QFont font = FontOfTextTraits(traits);
    // Added on top of the traits' font, so a text whose traits are already bold still shows its
    // state by the underline.
    if (GetValue() != 0) {
        font.setBold(true);
        font.setUnderline(true);
    }
    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(ToQColor(traits.color));
    Qt::Alignment align = traits.justification == kJustifyCenter  ? Qt::AlignHCenter
                          : traits.justification == kJustifyRight ? Qt::AlignRight
                                                                  : Qt::AlignLeft;
    painter.drawText(rect(), int(align | Qt::AlignVCenter), QString::fromStdString(m_Text));
}

// ---- ColorSwatch ------------------------------------------------------------

ColorSwatch::ColorSwatch(PaneInfo const& info, MessageT valueMessage, RGBColor color, std::string const& prompt,
                         QWidget* parent)
    : PaneWidget<QWidget, Control>(info, parent), m_Color(color), m_Prompt(prompt)
{
    SetValueMessage(valueMessage);
}

void ColorSwatch::SetSwatchColor(RGBColor const& color)
{
    // Choosing the colour already shown is no change: no redraw and no message.
    if (color == m_Color)
        return;
    m_Color = color;
    Refresh();
    // Listeners are handed the colour itself, not the control's value.
    if (GetValueMessage() != msg_Nothing) {
        // Listeners get a pointer to a local copy, so writing through it cannot alter the swatch,
        // and it must not be kept after the broadcast. The new colour is already stored, so
        // GetSwatchColor agrees with it.
        RGBColor chosen = m_Color;
        BroadcastMessage(GetValueMessage(), &chosen);
    }
}

void ColorSwatch::HotSpotAction(int16_t, bool currInside, bool)
{
    m_Pressed = currInside;
    Refresh();
}

void ColorSwatch::DoneTracking(int16_t, bool goodTrack)
{
    // Cleared before the picker opens, so that the swatch does not look pressed while the operator
    // chooses.
    m_Pressed = false;
    Refresh();
    if (!goodTrack)
        return;
    RGBColor chosen = m_Color;
    // The colour is taken over only when the picker reports a choice; otherwise the swatch stays
    // as it is.
    if (ColorPicker().PickColor(this, m_Prompt, m_Color, &chosen))
        SetSwatchColor(chosen);
}

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QRect r = rect();
    painter.fillRect(r, m_Pressed ? palette().dark() : palette().mid());
    // Insets of 1 and 3 leave a frame one pixel wide and a white ring two pixels wide around the
    // colour.
    painter.fillRect(r.adjusted(1, 1, -1, -1), Qt::white);
    painter.fillRect(r.adjusted(3, 3, -3, -3), ToQColor(m_Color));
}

// ---- StaticText -------------------------------------------------------------

StaticText::StaticText(PaneInfo const& info, std::string const& text, ResIDT textTraitsID, QWidget* parent)
    : PaneWidget<QLabel>(info, parent), m_TraitsID(textTraitsID)
{
    setWordWrap(true);
    // Otherwise QLabel would guess the format and could take text with tags in it for rich text.
    setTextFormat(Qt::PlainText);
    setText(QString::fromStdString(text));
    SetTextTraitsID(textTraitsID);
}

std::string StaticText::GetText() const
{
    return text().toStdString();
}

void StaticText::SetText(std::string const& text)
{
    setText(QString::fromStdString(text));
}

void StaticText::SetTextTraitsID(ResIDT id)
{
    m_TraitsID = id;
    TextTraits traits;
    LoadTextTraits(id, &traits);
    ApplyTextTraits(this, traits);
}

void StaticText::SetElideMode(Qt::TextElideMode mode)
{
    // Without an ellipsis a long line would run out of the pane, so this mode is replaced by the
    // default.
    if (mode == Qt::ElideNone)
        mode = Qt::ElideRight;
    if (mode != m_Elide) {
        m_Elide = mode;
        update();
    }
}

// Measuring and one-line drawing both use this rectangle, so what is judged to fit is what fits
// when drawn.
QRect StaticText::TextRect() const
{
    int const m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

// Compares the height with one and a half lines in whole numbers. For a font 16 high, a room of 23
// gives 46 < 48 and one line, while 24 gives 48 < 48, which is false, and the text wraps.
bool StaticText::IsOneLine() const
{
    // A pane laid out for two lines stays a pane of two lines under a font a
    // little taller than the one it was laid out for.
    return 2 * TextRect().height() < 3 * QFontMetrics(font()).height();
}

namespace {

// Works on its own copy, so the pane's text keeps its breaks. Each break character becomes one
// blank, hence a carriage return with a line feed becomes two.
QString OnOneLine(QString text)
{
    for (QChar& c : text)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

} // namespace

QString StaticText::ShownText() const
{
    if (!IsOneLine())
        return text();
    return QFontMetrics(font()).elidedText(OnOneLine(text()), m_Elide, TextRect().width());
}

QString StaticText::WholeTextTag() const
{
    if (!IsOneLine())
        return QString();
    QString const line = OnOneLine(text());
    // Compared with the flattened line, so line breaks alone do not call for a tag; the tag itself
    // shows the text with its breaks.
    return ShownText() != line ? text() : QString();
}

// Called on entering and again on moves within the pane, so it must bear repetition: m_TagShown
// keeps a tag that is up from being shown anew. A tool tip of the pane's own takes precedence.
void StaticText::ShowWholeTextTag()
{
    if (!toolTip().isEmpty() || !HelpTags().Available())
        return;
    QString const tag = WholeTextTag();
    // The text may have come to fit, or the pane been disabled, since the tag went up; the next
    // move then takes it down.
    if (tag.isEmpty() || !isVisible() || !isEnabled()) {
        HideWholeTextTag();
        return;
    }
    if (m_TagShown)
        return;
    HelpTags().ShowTag(this, QRect(mapToGlobal(QPoint(0, 0)), size()), tag.toStdString());
    m_TagShown = true;
}

void StaticText::HideWholeTextTag()
{
    // HideTag names no pane, so only a pane that put up a tag may call it; otherwise it could
    // remove another pane's.
    if (!m_TagShown)
        return;
    m_TagShown = false;
    HelpTags().HideTag();
}

void StaticText::MouseEnter(QPoint port, uint16_t modifiers)
{
    PaneWidget<QLabel>::MouseEnter(port, modifiers);
    ShowWholeTextTag();
}

void StaticText::MouseWithin(QPoint port, uint16_t modifiers)
{
    PaneWidget<QLabel>::MouseWithin(port, modifiers);
    ShowWholeTextTag();
}

void StaticText::MouseLeave()
{
    PaneWidget<QLabel>::MouseLeave();
    HideWholeTextTag();
}

void StaticText::paintEvent(QPaintEvent* e)
{
    // QLabel wraps the words itself; only the one-line case is drawn by hand, as word wrap is on
    // and would break the line.
    if (!IsOneLine()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter painter(this);
    Qt::Alignment const horizontal =
        QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignHorizontal_Mask;
    // The label's horizontal alignment is kept, mirrored for right-to-left layouts, but its
    // vertical one is dropped: a single line is always centred in height.
    style()->drawItemText(&painter, TextRect(), int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

} // namespace fw
