// Controls: panes with a 32-bit value between a minimum and a maximum, and a
// value message they broadcast when the value changes.
//
// SetValue keeps the value within the range and broadcasts the value message
// (with a pointer to the value) only when the value changed, the message is
// not msg_Nothing and the control is broadcasting. ValueChanged shows the new
// value in the widget without any signal reaching a listener.
//
// A click is tracked in the framework's steps, which controls replace:
// FindHotSpot (which part a point hits; 0 none), HotSpotAction (the pressed
// state changed), DoneTracking (the button went up, inside or not) and
// HotSpotResult (the click ended inside: the step that acts). Controls drawn
// by the program get those steps from Control::ClickSelf; controls built on a
// Qt button or menu get them from the widget's own tracking (see
// StdControls.h).
#pragma once

#include "platform/ui/Broadcaster.h"
#include "platform/ui/Pane.h"

namespace fw {

class Control : public Pane, public Broadcaster {
public:
    Control(QWidget* widget, PaneInfo const& info) : Pane(widget, info) {}

    int32_t GetValue() const { return m_Value; }
    virtual void SetValue(int32_t value);
    int32_t GetMinValue() const { return m_Min; }
    int32_t GetMaxValue() const { return m_Max; }
    // Changing the range brings the value into it (through SetValue).
    virtual void SetMinValue(int32_t min);
    virtual void SetMaxValue(int32_t max);
    MessageT GetValueMessage() const { return m_ValueMessage; }
    void SetValueMessage(MessageT message) { m_ValueMessage = message; }

    // The value message with a pointer to the value, to the listeners.
    void BroadcastValueMessage();

    virtual int16_t FindHotSpot(QPoint local) const;
    virtual bool PointInHotSpot(QPoint local, int16_t hotSpot) const;
    virtual void HotSpotAction(int16_t hotSpot, bool currInside, bool prevInside);
    virtual void DoneTracking(int16_t hotSpot, bool goodTrack);
    virtual void HotSpotResult(int16_t hotSpot);

    // Tracks a press through the steps above.
    void ClickSelf(MouseDown const& md) override;

protected:
    // Shows the value in the widget; called after every change.
    virtual void ValueChanged() {}
    // Sets the stored value without a broadcast or ValueChanged: for the
    // steps of a control that changes its value its own way.
    void StoreValue(int32_t value) { m_Value = value; }

private:
    int32_t m_Value = 0;
    int32_t m_Min = 0;
    int32_t m_Max = 0;
    MessageT m_ValueMessage = msg_Nothing;
};

} // namespace fw
