// The framework's standard controls over Qt's own widgets: a push button, a
// check box and a popup menu. Qt draws and tracks them; the user's actions
// arrive as the framework's click steps (DoneTracking, HotSpotResult), so
// that program classes derived from them replace those steps as on any
// control. Only the user's actions take these roads: Qt's change signals, which
// also fire for changes made by code, are not used.
#pragma once

#include "platform/ui/Control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <string>

namespace fw {

// A control over a Qt button: Qt tracks the press; the framework's steps
// follow from it (HotSpotAction at the press, DoneTracking at the release,
// inside or not, HotSpotResult for a completed click, also one made with the
// keyboard).
template <class QtButton>
class ButtonControl : public PaneWidget<QtButton, Control> {
public:
    ButtonControl(PaneInfo const& info, std::string const& title, QWidget* parent);
    void ClickSelf(MouseDown const& md) override { this->WidgetPress(md.event); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    // After a press released outside the button (Qt may have changed its look).
    virtual void TrackEndedOutside() {}

private:
    bool m_InRelease = false;
    bool m_Clicked = false;
};

extern template class ButtonControl<QPushButton>;
extern template class ButtonControl<QCheckBox>;
extern template class ButtonControl<QToolButton>;

// A push button: a click broadcasts the value message.
class PushButton : public ButtonControl<QPushButton> {
public:
    PushButton(PaneInfo const& info, MessageT valueMessage, std::string const& title, QWidget* parent = nullptr);
    void HotSpotResult(int16_t hotSpot) override;
};

// A check box of value 0 or 1: a click toggles the value (and the value
// message is broadcast for the change).
class CheckBox : public ButtonControl<QCheckBox> {
public:
    CheckBox(PaneInfo const& info, MessageT valueMessage, std::string const& title, int32_t value = 0,
             QWidget* parent = nullptr);
    void HotSpotResult(int16_t hotSpot) override;

protected:
    void ValueChanged() override;
    void TrackEndedOutside() override { ValueChanged(); }
};

// A popup menu whose value is the number of the chosen item (1 for the
// first), 0 for none. The maximum follows the number of items.
class PopupMenu : public PaneWidget<QComboBox, Control> {
public:
    PopupMenu(PaneInfo const& info, MessageT valueMessage, QWidget* parent = nullptr);

    int CountItems() const { return count(); }
    void AppendItem(std::string const& text);
    void InsertItem(int item, std::string const& text); // before item (1-based); past the end appends
    void DeleteItem(int item);
    void DeleteAllItems();
    std::string GetItemText(int item) const;
    void SetItemText(int item, std::string const& text);
    void EnableItem(int item, bool enabled);
    bool IsItemEnabled(int item) const;
    // As a menu's items: style bits (kStyleBold, kStyleItalic,
    // kStyleUnderline), an icon (null: none) and a mark (the check shows as
    // a check, another mark in the icon's place while it is set).
    void SetItemStyle(int item, int16_t style);
    int16_t GetItemStyle(int item) const;
    void SetItemIcon(int item, QImage const& icon);
    // The item's font by number (see TextTraits.h); its style stays.
    void SetItemFontNumber(int item, int32_t fontNumber);
    void SetItemMark(int item, char32_t mark);
    char32_t GetItemMark(int item) const; // kNoMark also for an item that does not exist

    void ClickSelf(MouseDown const& md) override { WidgetPress(md.event); }

protected:
    void ValueChanged() override;

private:
    void ItemsChanged();
    void Chosen(int index);
    void ShowIconOrMark(int item);
    void ShowFont(int item);
};

} // namespace fw
