// Buttons and a field with help tags.
//
// While the mouse rests over one of these controls the platform shows a tag
// naming what the control does; leaving the control takes the tag down. The
// text comes from the tables of controls/HelpTagText.h: table 1 by the
// control's graphic, else table 2 by the command it sends (CCicnButton has
// no such fallback). CHelpStdButton and CHelpPushButton have no text of
// their own and only take tags down when the mouse leaves. CHelpEditText, a
// read-only field showing a job-name filter pattern, names the pattern
// element under the mouse.
//
// Besides: a toggle button flips and broadcasts at every completed click; a
// bevel button never changes its value through a click or by code, and one
// whose menu starts at item 1 reports menu choices (0 for the current item
// chosen again); the paper-colour style buttons (icons 610 to 617) are hot in
// their whole frame; CCicnButton shows the copy-arrow cursor over its icon.
#pragma once

#include "controls/HelpTag.h"
#include "controls/ReadOnlyText.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/StdControls.h"

#include <memory>
#include <string>

// A push button that takes tags down when the mouse leaves it.
class CHelpPlainButton : public fw::PushButton {
public:
    CHelpPlainButton(fw::PaneInfo const& info, fw::MessageT valueMessage, std::string const& title, QWidget* parent);
    void MouseLeave() override;
    bool IsHelpTagShown() const { return m_Tag.IsShown(); }

private:
    CHelpTag m_Tag;
};

class CHelpStdButton : public CHelpPlainButton {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("HSBU");
    CHelpStdButton(fw::PaneInfo const& info, fw::MessageT valueMessage, std::string const& title,
                   QWidget* parent = nullptr);
};

class CHelpPushButton : public CHelpPlainButton {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("HPBU");
    CHelpPushButton(fw::PaneInfo const& info, fw::MessageT valueMessage, std::string const& title,
                    QWidget* parent = nullptr);
};

class CHelpToggleButton : public fw::ToggleButton {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("HTBU");

    CHelpToggleButton(fw::PaneInfo const& info, fw::MessageT valueMessage, uint32_t graphicsType,
                      fw::ToggleGraphics const& graphics, int32_t value = 0, QWidget* parent = nullptr);

    void ShowHelpTag();
    bool IsHelpTagShown() const { return m_Tag.IsShown(); }

    void MouseEnter(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;
    // Flips the value at once, draws and broadcasts.
    void HotSpotResult(int16_t hotSpot) override;
    void DoneTracking(int16_t hotSpot, bool goodTrack) override;
    // A transition of 0 means none; five numbers equal to the stored ones
    // change nothing.
    void SetGraphics(int on, int onPressed, int off, int offPressed, int transition) override;

protected:
    // Graphic 0 draws nothing; for the "ICON" type a colour icon of the number
    // is drawn when there is one, else the graphic as the framework draws it.
    void DrawGraphic(QPainter& painter, int id) override;

private:
    CHelpTag m_Tag;
};

class CHelpBevelButton : public fw::BevelButton {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("HBVB");

    // menu and currentMenuItem: the button's popup menu as its layout gives
    // it; a menu whose current item is 1 becomes a menu of choices (menu-
    // choice mode) without a current item.
    CHelpBevelButton(fw::PaneInfo const& info, fw::MessageT valueMessage, fw::BevelBehavior behavior,
                     std::string const& title = {}, std::unique_ptr<fw::Menu> menu = nullptr, int currentMenuItem = 0,
                     QWidget* parent = nullptr);

    bool IsMenuChoiceMode() const { return m_MenuChoice; }

    // Does nothing: the value changes only through the framework's own
    // operation (fw::BevelButton::SetValue).
    void SetValue(int32_t value) override;

    void ShowHelpTag();
    bool IsHelpTagShown() const { return m_Tag.IsShown(); }

    void ClickSelf(fw::MouseDown const& md) override;
    void MouseEnter(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;
    void HotSpotResult(int16_t hotSpot) override;

private:
    CHelpTag m_Tag;
    bool m_MenuChoice = false;
};

class CHelpCicnButton : public fw::CicnButton {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("HCIC");

    CHelpCicnButton(fw::PaneInfo const& info, fw::MessageT valueMessage, int normalIconID, int pushedIconID,
                    QWidget* parent = nullptr);

    void ShowHelpTag();
    bool IsHelpTagShown() const { return m_Tag.IsShown(); }

    void MouseEnter(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;
    // A paper-colour style button is hit anywhere in its frame.
    int16_t FindHotSpot(QPoint local) const override;
    bool PointInHotSpot(QPoint local, int16_t hotSpot) const override;
    void HotSpotResult(int16_t hotSpot) override;
    // Numbers equal to the stored ones change nothing.
    void SetIcons(int normalIconID, int pushedIconID) override;

private:
    CHelpTag m_Tag;
};

class CCicnButton : public fw::CicnButton {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("HICN");

    CCicnButton(fw::PaneInfo const& info, fw::MessageT valueMessage, int normalIconID, int pushedIconID,
                QWidget* parent = nullptr);

    void ShowHelpTag();
    bool IsHelpTagShown() const { return m_Tag.IsShown(); }
    fw::Cursor const& GetHoverCursor() const { return m_HoverCursor; }

    void AdjustMouseSelf(QPoint port, uint16_t modifiers) override;
    void MouseEnter(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;
    void HotSpotResult(int16_t hotSpot) override;

private:
    // The copy arrow of the theme (the theme's cursors are always there).
    static fw::Cursor MakeHoverCursor();

    CHelpTag m_Tag;
    fw::Cursor m_HoverCursor;
};

class CHelpEditText : public CNoEditText {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("HTXT");

    CHelpEditText(fw::PaneInfo const& info, fw::Commander* super, fw::ResIDT textTraitsID = 0, int maxChars = 255,
                  QWidget* parent = nullptr);

    // Shows the tag of the pattern element under the point (port
    // coordinates), or takes this field's tag down when there is none.
    void ShowPatternHelpTag(QPoint port);
    bool IsHelpTagShown() const { return m_Tag.IsShown(); }
    // The character whose span [h(i), h(i + 1)) holds the local x, or -1.
    int CharacterAt(int x) const;

    void MouseEnter(QPoint port, uint16_t modifiers) override;
    void MouseWithin(QPoint port, uint16_t modifiers) override;
    void MouseLeave() override;
    void HotSpotResult(int16_t hotSpot) override;

private:
    CHelpTag m_Tag;
};
