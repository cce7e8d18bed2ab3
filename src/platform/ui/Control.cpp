/*
 * Keeps a control's value inside its range and turns a mouse press into the hot spot steps. The
 * range setters store the new limit first, so that SetValue clamps against it. By default the
 * whole widget is hot spot 1 and the steps do nothing until a subclass overrides them.
 */
#include "platform/ui/Control.h"

#include <algorithm>
#include <memory>

namespace fw {

void Control::SetValue(int32_t value)
{
    // A maximum below the minimum counts as the minimum, because std::clamp needs ordered bounds:
    // with minimum 5 and maximum 0, every value becomes 5.
    value = std::clamp(value, m_Min, std::max(m_Min, m_Max));
    if (value == m_Value)
        return;
    m_Value = value;
    ValueChanged();
    BroadcastValueMessage();
    Refresh();
}

void Control::SetMinValue(int32_t min)
{
    m_Min = min;
    if (m_Value < min)
        SetValue(min);
}

void Control::SetMaxValue(int32_t max)
{
    m_Max = max;
    if (m_Value > std::max(m_Min, max))
        SetValue(max);
}

void Control::BroadcastValueMessage()
{
    if (m_ValueMessage == msg_Nothing)
        return;
    int32_t value = m_Value;
    BroadcastMessage(m_ValueMessage, &value);
}

int16_t Control::FindHotSpot(QPoint local) const
{
    return Widget()->rect().contains(local) ? 1 : 0;
}

bool Control::PointInHotSpot(QPoint local, int16_t) const
{
    return Widget()->rect().contains(local);
}

void Control::HotSpotAction(int16_t, bool, bool) {}

void Control::DoneTracking(int16_t, bool) {}

void Control::HotSpotResult(int16_t) {}

void Control::ClickSelf(MouseDown const& md)
{
    int16_t hotSpot = FindHotSpot(md.local);
    if (hotSpot <= 0)
        return;
    HotSpotAction(hotSpot, true, false);
    // Copies of the callback share this flag, so HotSpotAction is called again only when the
    // pointer crosses the edge.
    auto inside = std::make_shared<bool>(true);
    TrackMouse([this, hotSpot, inside](MouseTrack const& t) {
        bool now = PointInHotSpot(t.local, hotSpot);
        if (now != *inside)
            HotSpotAction(hotSpot, now, *inside);
        *inside = now;
        if (t.buttonUp) {
            DoneTracking(hotSpot, now);
            if (now)
                HotSpotResult(hotSpot);
        }
    });
}

} // namespace fw
