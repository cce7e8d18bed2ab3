// Panes that show a colour.
//
// CColorPane fills its frame, inset by one pixel, with its colour inside a
// one-pixel black outline (the colour read-outs of measurements); red until
// it is given a colour. CColorView is the same as a view whose sub-panes are
// drawn over the colour. CGAColorSwatchControl is the framework's colour
// swatch (a click lets the user choose a colour) with the help tag of its
// pane ID; the tag is taken down before the colour picker opens.
#pragma once

#include "controls/HelpTag.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Pane.h"
#include "platform/ui/View.h"

#include <QWidget>

class CColorPane : public fw::PaneWidget<QWidget> {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("COLP");

    explicit CColorPane(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    // Stores the colour and redraws the pane (also for the colour it has).
    void SetColor(fw::RGBColor const& color);
    fw::RGBColor const& GetColor() const { return m_Color; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    fw::RGBColor m_Color;
};

class CColorView : public fw::View {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("COLV");

    explicit CColorView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    void SetColor(fw::RGBColor const& color);
    fw::RGBColor const& GetColor() const { return m_Color; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    fw::RGBColor m_Color;
};

class CGAColorSwatchControl : public fw::ColorSwatch {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("HCSC");

    CGAColorSwatchControl(fw::PaneInfo const& info, fw::MessageT valueMessage, fw::RGBColor color = {},
                          std::string const& prompt = {}, QWidget* parent = nullptr);

    void ShowHelpTag();
    bool IsHelpTagShown() const { return m_Tag.IsShown(); }

    void MouseEnter(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;
    void HotSpotResult(int16_t hotSpot) override;
    void DoneTracking(int16_t hotSpot, bool goodTrack) override;

private:
    CHelpTag m_Tag;
};
