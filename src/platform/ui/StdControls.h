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

#include <string>

namespace fw {

// A push button: a click broadcasts the value message.
class PushButton : public PaneWidget<QPushButton, Control> {
public:
    PushButton(PaneInfo const& info, MessageT valueMessage, std::string const& title, QWidget* parent = nullptr);

    void HotSpotResult(int16_t hotSpot) override;
    void ClickSelf(MouseDown const& md) override { WidgetPress(md.event); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool m_InRelease = false;
    bool m_Clicked = false;
};

// A check box of value 0 or 1: a click toggles the value (and the value
// message is broadcast for the change).
class CheckBox : public PaneWidget<QCheckBox, Control> {
public:
    CheckBox(PaneInfo const& info, MessageT valueMessage, std::string const& title, int32_t value = 0,
             QWidget* parent = nullptr);

    void HotSpotResult(int16_t hotSpot) override;
    void ClickSelf(MouseDown const& md) override { WidgetPress(md.event); }

protected:
    void ValueChanged() override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool m_InRelease = false;
    bool m_Clicked = false;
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

    void ClickSelf(MouseDown const& md) override { WidgetPress(md.event); }

protected:
    void ValueChanged() override;

private:
    void ItemsChanged();
    void Chosen(int index);
};

} // namespace fw
