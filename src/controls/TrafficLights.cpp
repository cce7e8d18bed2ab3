#include "controls/TrafficLights.h"

#include "foundation/Memory.h"

#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>

CTrafficLights::CTrafficLights(fw::PaneInfo const& info, QWidget* parent)
    : fw::PaneWidget<QWidget>(fw::WithClassID(info, class_ID), parent)
{
}

void CTrafficLights::SetState(bool shown, int colour, bool blink)
{
    m_Shown = shown;
    m_Lit = true;
    m_Colour = colour;
    if (blink) {
        m_NextToggle = GetTicks() + kBlinkTicks;
        StartRepeating();
    } else {
        StopRepeating();
    }
    Refresh();
}

void CTrafficLights::SpendTime()
{
    if (!IsActive() || !IsVisible())
        return;
    // Nothing of the lamp can be seen: its window is hidden away, or it is
    // covered within its window.
    QWindow* window = this->window()->windowHandle();
    if (window == nullptr || !window->isExposed() || visibleRegion().isEmpty())
        return;
    unsigned now = GetTicks();
    // Due once the tick count has passed the toggle time; the difference is
    // read signed so that the count wrapping around does not make every pass
    // a toggle.
    if (static_cast<int>(now - m_NextToggle) <= 0)
        return;
    m_NextToggle = now + kBlinkTicks;
    m_Lit = !m_Lit;
    Refresh();
}

QRect CTrafficLights::LampRect(QRect const& frame)
{
    int left = frame.left(), top = frame.top();
    int right = left + frame.width(), bottom = top + frame.height();
    int h = (left + right) / 2;
    int v = (top + bottom) / 2;
    int radius = std::min((right - left) / 3, (bottom - top) / 3);
    return QRect(h - radius, v - radius, 2 * radius, 2 * radius);
}

void CTrafficLights::paintEvent(QPaintEvent*)
{
    if (!m_Shown)
        return;
    QRect lamp = LampRect(rect());
    if (lamp.isEmpty())
        return;
    QColor fill(Qt::white);
    if (m_Lit) {
        switch (m_Colour) {
        case kRed:
            fill = QColor(255, 0, 0);
            break;
        case kAmber:
            fill = fw::ToQColor(fw::RGBColor{0xFFFF, 0xA0A0, 0});
            break;
        case kGreen:
            fill = QColor(0, 255, 0);
            break;
        default:
            fill = Qt::black;
        }
    }
    // A black disc, then the fill one pixel inside it: a one-pixel outline.
    // Filled without smoothing, as pixels whose centres lie inside.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath rim, inside;
    rim.addEllipse(QRectF(lamp));
    inside.addEllipse(QRectF(lamp.adjusted(1, 1, -1, -1)));
    p.fillPath(rim, Qt::black);
    p.fillPath(inside, fill);
}
