// The framework's controls that the program draws itself: a toggle button of
// graphics, a colour-icon button, a disclosure triangle, a text button, a
// colour swatch and a caption. Each tracks its clicks through the control's
// steps (Control::ClickSelf), which program classes replace.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdControls.h"

#include <QLabel>
#include <QWidget>

#include <string>

class QPainter;

namespace fw {

// The five graphics of a toggle button, by number (kNoGraphic: none).
struct ToggleGraphics {
    int on = kNoGraphic;
    int onPressed = kNoGraphic;
    int off = kNoGraphic;
    int offPressed = kNoGraphic;
    int transition = kNoGraphic;
    friend bool operator==(ToggleGraphics const&, ToggleGraphics const&) = default;
};

// A button of value 0 or 1 showing one graphic of its type for each state,
// pressed or not. A click toggles the value (Qt shows no transition graphic:
// the new state is drawn at once).
class ToggleButton : public PaneWidget<QWidget, Control> {
public:
    ToggleButton(PaneInfo const& info, MessageT valueMessage, uint32_t graphicsType, ToggleGraphics const& graphics,
                 int32_t value = 0, QWidget* parent = nullptr);

    uint32_t GetGraphicsType() const { return m_Type; }
    ToggleGraphics GetGraphics() const { return m_Graphics; }
    // Stores the five numbers and redraws.
    virtual void SetGraphics(int on, int onPressed, int off, int offPressed, int transition);

    void HotSpotAction(int16_t hotSpot, bool currInside, bool prevInside) override;
    void DoneTracking(int16_t hotSpot, bool goodTrack) override;
    void HotSpotResult(int16_t hotSpot) override;

    // The graphic that shows now: on or off, pressed or not.
    int CurrentGraphic() const;
    bool IsPressed() const { return m_Pressed; }

protected:
    // Draws graphic id of the button's type into the frame; nothing for
    // kNoGraphic or a graphic that is not registered.
    virtual void DrawGraphic(QPainter& painter, int id);
    void SetPressed(bool pressed);
    void paintEvent(QPaintEvent* e) override;

private:
    uint32_t m_Type;
    ToggleGraphics m_Graphics;
    bool m_Pressed = false;
};

// A button drawn with two colour icons, normal and pushed, scaled into its
// frame. Only points on the icon (its alpha mask) are hot; a click that ends
// there broadcasts the value message.
class CicnButton : public PaneWidget<QWidget, Control> {
public:
    CicnButton(PaneInfo const& info, MessageT valueMessage, int normalIconID, int pushedIconID,
               QWidget* parent = nullptr);

    int GetNormalIconID() const { return m_Normal; }
    int GetPushedIconID() const { return m_Pushed; }
    // Stores the numbers and redraws.
    virtual void SetIcons(int normalIconID, int pushedIconID);

    // True when the local point lies in the frame on an opaque pixel of the
    // normal icon.
    bool PointOnIcon(QPoint local) const;

    int16_t FindHotSpot(QPoint local) const override;
    bool PointInHotSpot(QPoint local, int16_t hotSpot) const override;
    void HotSpotAction(int16_t hotSpot, bool currInside, bool prevInside) override;
    void DoneTracking(int16_t hotSpot, bool goodTrack) override;
    void HotSpotResult(int16_t hotSpot) override;

    bool IsPressed() const { return m_Pressed; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_Normal;
    int m_Pushed;
    bool m_Pressed = false;
};

// A triangle that points right when closed (value 0) and down when open
// (value 1); a click toggles it.
class DisclosureTriangle : public PaneWidget<QWidget, Control> {
public:
    DisclosureTriangle(PaneInfo const& info, MessageT valueMessage, int32_t value = 0, QWidget* parent = nullptr);
    void HotSpotAction(int16_t hotSpot, bool currInside, bool prevInside) override;
    void DoneTracking(int16_t hotSpot, bool goodTrack) override;
    void HotSpotResult(int16_t hotSpot) override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_Pressed = false;
};

// A text that acts as a button, as in a group of choices: a click turns it
// on (value 1), and an "on" text is drawn bold and underlined.
class TextButton : public PaneWidget<QWidget, Control> {
public:
    TextButton(PaneInfo const& info, MessageT valueMessage, std::string const& text, ResIDT textTraitsID = 0,
               QWidget* parent = nullptr);
    std::string GetText() const { return m_Text; }
    void SetText(std::string const& text);
    void HotSpotResult(int16_t hotSpot) override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    std::string m_Text;
    ResIDT m_TraitsID;
};

// A colour swatch: a click that ends inside lets the user choose a new colour
// with the colour picker; a new colour is shown and the value message
// broadcast with a pointer to the colour (RGBColor) as its parameter.
class ColorSwatch : public PaneWidget<QWidget, Control> {
public:
    ColorSwatch(PaneInfo const& info, MessageT valueMessage, RGBColor color = {}, std::string const& prompt = {},
                QWidget* parent = nullptr);

    RGBColor GetSwatchColor() const { return m_Color; }
    // A colour other than the one shown: stored, drawn and broadcast.
    void SetSwatchColor(RGBColor const& color);
    std::string GetPrompt() const { return m_Prompt; }
    void SetPrompt(std::string const& prompt) { m_Prompt = prompt; }

    void HotSpotAction(int16_t hotSpot, bool currInside, bool prevInside) override;
    void DoneTracking(int16_t hotSpot, bool goodTrack) override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    RGBColor m_Color;
    std::string m_Prompt;
    bool m_Pressed = false;
};

// A caption: text drawn with the pane's text traits. A pane of several lines
// wraps its words. A pane too low for a second line of its font draws its
// text on one line (line breaks become blanks), so that a long text never
// runs into the pane below: a text wider than the pane gives way to an
// ellipsis, at its end unless the pane chooses otherwise, and then shows
// whole in a help tag while the pointer rests on the pane (unless the pane
// has a tool tip of its own). The pane's text (GetText) stays whole.
class StaticText : public PaneWidget<QLabel> {
public:
    StaticText(PaneInfo const& info, std::string const& text = {}, ResIDT textTraitsID = 0, QWidget* parent = nullptr);
    std::string GetText() const;
    void SetText(std::string const& text);
    ResIDT GetTextTraitsID() const { return m_TraitsID; }
    void SetTextTraitsID(ResIDT id);

    // Where a one-line text that does not fit loses characters to the
    // ellipsis: Qt::ElideRight (its end, the default), Qt::ElideLeft (its
    // start) or Qt::ElideMiddle.
    void SetElideMode(Qt::TextElideMode mode);
    Qt::TextElideMode GetElideMode() const { return m_Elide; }
    // True when the text's room is lower than one and a half lines of the
    // pane's font: too low for a second line.
    bool IsOneLine() const;
    // The text as drawn: a one-line pane's on one line, shortened to the
    // pane's width; a pane of several lines' whole.
    QString ShownText() const;
    // The text of the pane's help tag: the whole text when the pane draws
    // less of it, else none.
    QString WholeTextTag() const;

    void MouseEnter(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;

protected:
    void paintEvent(QPaintEvent* e) override;
    // The rectangle the text is drawn in: the contents within the margin.
    QRect TextRect() const;

private:
    void ShowWholeTextTag();
    void HideWholeTextTag();

    ResIDT m_TraitsID;
    Qt::TextElideMode m_Elide = Qt::ElideRight;
    bool m_TagShown = false;
};

} // namespace fw
