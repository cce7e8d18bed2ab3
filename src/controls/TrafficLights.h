// CTrafficLights: a small round status lamp, red, amber or green, steady or
// blinking once a second (lit 60 ticks, white 60 ticks). The main window shows
// the state of the current input with one; the spectral window the result of
// a measurement.
#pragma once

#include "platform/ui/Pane.h"
#include "platform/ui/Periodical.h"

#include <QWidget>

class CTrafficLights : public fw::PaneWidget<QWidget>, public fw::Periodical {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("TRAF");

    // Colours of the lamp.
    static constexpr int kRed = 0;
    static constexpr int kAmber = 1;
    static constexpr int kGreen = 2;
    // Ticks between two blink toggles.
    static constexpr unsigned kBlinkTicks = 60;

    explicit CTrafficLights(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    // shown: the lamp is drawn at all; colour: kRed, kAmber, kGreen (any other
    // value paints black); blink: toggle every kBlinkTicks from now on. The
    // lamp starts lit either way.
    void SetState(bool shown, int colour, bool blink);

    bool IsShown() const { return m_Shown; }
    int GetColour() const { return m_Colour; }
    bool IsLit() const { return m_Lit; }

    // One pass of the event loop while blinking.
    void SpendTime() override;

    // The lamp's square within a frame of that size: a circle whose diameter
    // is two thirds of the frame's smaller side, centred.
    static QRect LampRect(QRect const& frame);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_Shown = false;
    int m_Colour = kGreen;
    bool m_Lit = false;
    unsigned m_NextToggle = 0;
};
