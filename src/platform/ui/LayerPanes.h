// The framework's further pane classes that window layouts name: radio
// buttons and their group, a list box, group boxes (plain with a primary or
// secondary title, with a popup title, with a check box title), a view with a
// tab group, scrollers, a slider, icon and picture panes, a graphic button,
// plain and control panes, an offscreen view and a text view; and the kinds
// the layouts need beyond those: a multi-panel view, a tabs control, a
// progress bar, chasing arrows and a focus border.
//
// Stand-ins: the erase attachment is a hidden pane that makes its superview
// fill its background; the placeholder and the printout are plain views (the
// print system draws what they hold).
//
// Controls over Qt widgets show a value set by code silently (signals
// blocked); only what the user does reaches the framework, as SetValue.
#pragma once

#include "platform/ui/Broadcaster.h"
#include "platform/ui/Commander.h"
#include "platform/ui/Control.h"
#include "platform/ui/Layout.h"
#include "platform/ui/View.h"

#include <QFrame>
#include <QGroupBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTabBar>
#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QTimer;

namespace fw {

// Layer class IDs of the kinds the registry's list does not name.
constexpr ClassIDT class_DialogBox = FourCharCode("dlog");
constexpr ClassIDT class_MultiPanelView = FourCharCode("mpvw");
constexpr ClassIDT class_TabsControl = FourCharCode("tabs");
constexpr ClassIDT class_BevelButton = FourCharCode("bevl");
constexpr ClassIDT class_PopupButton = FourCharCode("popb");
constexpr ClassIDT class_ProgressBar = FourCharCode("prgb");
constexpr ClassIDT class_ChasingArrows = FourCharCode("chas");
constexpr ClassIDT class_FocusBorder = FourCharCode("focb");

// The message a tabs control sends when the layout gives none.
constexpr MessageT msg_TabSwitched = MessageT(FourCharCode("TABS"));

// A radio button: a click turns it on (value 1); its group turns the others off.
class RadioButton : public PaneWidget<QRadioButton, Control> {
public:
    RadioButton(PaneInfo const& info, MessageT valueMessage, std::string const& title, int32_t value = 0,
                QWidget* parent = nullptr);
    void ClickSelf(MouseDown const& md) override { WidgetPress(md.event); }
    void HotSpotResult(int16_t hotSpot) override;

protected:
    void ValueChanged() override;
};

// The radio buttons directly inside this view form a group: one on at most.
class RadioGroup : public View, public Listener, public LayoutFinish {
public:
    explicit RadioGroup(PaneInfo const& info = {}, QWidget* parent = nullptr);
    void FinishCreateSelf() override;
    // Adds a button to the group (it listens to the button).
    void AddRadio(RadioButton* radio);
    RadioButton* GetCurrentRadio() const { return m_Current; }
    void ListenToMessage(MessageT message, void* param) override;

private:
    std::vector<RadioButton*> m_Radios;
    RadioButton* m_Current = nullptr;
};

// A list of texts; the value is the selected item (1 for the first, 0 none).
// A double click broadcasts the "doubleClickMessage" as well.
class ListBox : public PaneWidget<QListWidget, Control> {
public:
    ListBox(PaneInfo const& info, MessageT valueMessage, QWidget* parent = nullptr);
    void AppendItem(std::string const& text);
    int CountItems() const { return count(); }
    std::string GetItemText(int item) const;
    void SetDoubleClickMessage(MessageT m) { m_DoubleClick = m; }
    void ClickSelf(MouseDown const& md) override { WidgetPress(md.event); }

protected:
    void ValueChanged() override;

private:
    void ItemsChanged();
    MessageT m_DoubleClick = msg_Nothing;
};

// A group box: a primary title is drawn framed, a secondary one flat.
class GroupBox : public PaneWidget<QGroupBox, ViewPane> {
public:
    GroupBox(PaneInfo const& info, std::string const& title, bool primary = true, QWidget* parent = nullptr);
    bool IsPrimary() const { return !isFlat(); }
};

// A group box whose title is a check box; the value is the check box's.
class CheckBoxGroupBox : public PaneWidget<QGroupBox, Control> {
public:
    CheckBoxGroupBox(PaneInfo const& info, MessageT valueMessage, std::string const& title, int32_t value = 0,
                     QWidget* parent = nullptr);

protected:
    void ValueChanged() override;
};

// A group box whose title is a popup menu; the value is the chosen item.
class PopupGroupBox : public PaneWidget<QGroupBox, Control> {
public:
    PopupGroupBox(PaneInfo const& info, MessageT valueMessage, std::vector<std::string> const& items,
                  int32_t value = 1, QWidget* parent = nullptr);
    QComboBox* GetPopup() const { return m_Popup; }

protected:
    void ValueChanged() override;

private:
    QComboBox* m_Popup;
};

// The framework's tab group: Tab and Shift-Tab move the target among its
// sub-commanders (at any depth) whose widgets are visible and enabled.
class TabGroup : public Commander {
public:
    explicit TabGroup(Commander* super = nullptr) : Commander(super) {}
    bool HandleKeyPress(KeyEvent const& key) override;
    bool RotateTarget(bool backward);
};

// A view whose fields answer to a tab group of their own.
class TabGroupView : public View, public LayoutCommanderHost {
public:
    explicit TabGroupView(PaneInfo const& info = {}, Commander* super = nullptr, QWidget* parent = nullptr);
    ~TabGroupView() override;
    TabGroup* GetTabGroup() const { return m_TabGroup; }
    Commander* GetInnerCommander() const override { return m_TabGroup; }

private:
    TabGroup* m_TabGroup;
};

// A scroller shows one of its sub-panes, the scrolling view ("scrollingView"
// in the layout), in a scrolled area inside it. (The area is a child and not
// the pane itself: Designer's loader would hand every sub-pane of a scroll
// area to it, each replacing and deleting the one before.)
class Scroller : public PaneWidget<QWidget, ViewPane>, public LayoutFinish {
public:
    Scroller(PaneInfo const& info, PaneIDT scrollingViewID, QWidget* parent = nullptr);
    void FinishCreateSelf() override;
    QWidget* GetScrollingView() const { return m_Area->widget(); }
    QScrollArea* GetScrollArea() const { return m_Area; }

protected:
    // Installs the view (the old one stays among the sub-panes, unshown).
    void InstallScrollingView(QWidget* view);
    void resizeEvent(QResizeEvent* e) override;

private:
    PaneIDT m_ViewID;
    QScrollArea* m_Area;
};

// A scroller that scrolls while the thumb moves (Qt's scroll bars always do).
class ActiveScroller : public Scroller {
public:
    using Scroller::Scroller;
};

// A scroller whose scrolling view may change.
class ScrollerView : public Scroller {
public:
    using Scroller::Scroller;
    void SetScrollingView(QWidget* view) { InstallScrollingView(view); }
};

// A slider from the minimum to the maximum, horizontal unless taller than wide.
class Slider : public PaneWidget<QSlider, Control> {
public:
    Slider(PaneInfo const& info, MessageT valueMessage, int32_t value, int32_t min, int32_t max,
           QWidget* parent = nullptr);
    void SetMinValue(int32_t min) override;
    void SetMaxValue(int32_t max) override;
    void ClickSelf(MouseDown const& md) override { WidgetPress(md.event); }

protected:
    void ValueChanged() override;
    void resizeEvent(QResizeEvent* e) override;
};

// A colour icon by number, scaled into the frame.
class IconPane : public PaneWidget<QWidget> {
public:
    IconPane(PaneInfo const& info, int iconID, QWidget* parent = nullptr);
    int GetIconID() const { return m_IconID; }
    void SetIconID(int id);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_IconID;
};

// A picture (graphic type "PICT") by number at the top left of the frame.
class Picture : public View {
public:
    Picture(PaneInfo const& info, int pictureID, QWidget* parent = nullptr);
    int GetPictureID() const { return m_PictureID; }
    void SetPictureID(int id);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_PictureID;
};

// A picture that is a button: a completed click broadcasts the value message.
class PictureControl : public PaneWidget<QWidget, Control> {
public:
    PictureControl(PaneInfo const& info, MessageT valueMessage, int pictureID, QWidget* parent = nullptr);
    int GetPictureID() const { return m_PictureID; }
    void HotSpotResult(int16_t hotSpot) override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int m_PictureID;
};

// A button of two graphics (normal, pushed) of one type, hot in its whole frame.
class GraphicButton : public PaneWidget<QWidget, Control> {
public:
    GraphicButton(PaneInfo const& info, MessageT valueMessage, uint32_t graphicsType, int normalID, int pushedID,
                  QWidget* parent = nullptr);
    void HotSpotAction(int16_t hotSpot, bool currInside, bool prevInside) override;
    void DoneTracking(int16_t hotSpot, bool goodTrack) override;
    void HotSpotResult(int16_t hotSpot) override;
    bool IsPressed() const { return m_Pressed; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    uint32_t m_Type;
    int m_Normal;
    int m_Pushed;
    bool m_Pressed = false;
};

// A pane with no drawing of its own.
class PlainPane : public PaneWidget<QWidget> {
public:
    explicit PlainPane(PaneInfo const& info = {}, QWidget* parent = nullptr) : PaneWidget<QWidget>(info, parent) {}
};

// A control with no drawing: a completed click broadcasts the value message.
class ControlPane : public PaneWidget<QWidget, Control> {
public:
    ControlPane(PaneInfo const& info, MessageT valueMessage, QWidget* parent = nullptr);
    void HotSpotResult(int16_t hotSpot) override;
};

// A view drawn in one piece (Qt draws every widget double-buffered).
class OffscreenView : public View {
public:
    explicit OffscreenView(PaneInfo const& info = {}, QWidget* parent = nullptr) : View(info, parent) {}
};

// A text in a scrolled view; read-only unless told otherwise. A new text
// shows from its top left.
class TextEditView : public PaneWidget<QPlainTextEdit> {
public:
    TextEditView(PaneInfo const& info, std::string const& text = {}, bool readOnly = true, QWidget* parent = nullptr);
    std::string GetText() const;
    void SetText(std::string const& text);
    void ScrollToTopLeft();
    // The caret after the last character, scrolled into view.
    void MoveCaretToEnd();
};

// Views shown one at a time. The panels are the views directly inside at the
// end of the load, numbered from 1 in their order; all exist from the start.
class MultiPanelView : public View, public Listener, public LayoutFinish {
public:
    explicit MultiPanelView(PaneInfo const& info = {}, QWidget* parent = nullptr);
    void FinishCreateSelf() override;

    int CountPanels() const { return int(m_Panels.size()); }
    View* GetPanel(int n) const;
    int GetCurrentIndex() const { return m_Current; }
    // Shows panel n (1 to count) and hides the others; false for another n.
    bool SwitchToPanel(int n);
    // Inserts the view (taken over) as panel n (1 to count + 1), hidden unless
    // it is the only one; the current panel keeps showing.
    void InsertPanel(int n, View* panel);
    // Removes and deletes panel n; the current one stays current, or the one
    // that takes its number (the last when it was the last).
    void RemovePanel(int n);
    // Removes panel n and hands it over (hidden, still a child); null for
    // another n. The current panel is kept as RemovePanel keeps it.
    View* TakePanel(int n);

    // A tabs control's message switches to the panel of its value.
    void ListenToMessage(MessageT message, void* param) override;

private:
    std::vector<View*> m_Panels;
    int m_Current = 0;
};

// A row of tabs; the value is the chosen tab (1 for the first).
class TabsControl : public PaneWidget<QTabBar, Control> {
public:
    TabsControl(PaneInfo const& info, MessageT valueMessage, std::vector<std::string> const& titles,
                int32_t value = 1, QWidget* parent = nullptr);
    void ClickSelf(MouseDown const& md) override { WidgetPress(md.event); }

protected:
    void ValueChanged() override;
};

// A progress bar from the minimum to the maximum; indeterminate shows a
// barber pole instead.
class ProgressBar : public PaneWidget<QProgressBar, Control> {
public:
    ProgressBar(PaneInfo const& info, int32_t value, int32_t min, int32_t max, bool indeterminate = false,
                QWidget* parent = nullptr);
    void SetMinValue(int32_t min) override;
    void SetMaxValue(int32_t max) override;
    void SetIndeterminate(bool on);
    bool IsIndeterminate() const { return m_Indeterminate; }

protected:
    void ValueChanged() override;

private:
    bool m_Indeterminate = false;
};

// Arrows that chase each other round while the pane is visible.
class ChasingArrows : public PaneWidget<QWidget> {
public:
    explicit ChasingArrows(PaneInfo const& info = {}, QWidget* parent = nullptr);
    int GetPhase() const { return m_Phase; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    int m_Timer = 0;
    int m_Phase = 0;
};

// A frame drawn round a view that has the keyboard focus.
class FocusBorder : public PaneWidget<QFrame, ViewPane> {
public:
    explicit FocusBorder(PaneInfo const& info = {}, QWidget* parent = nullptr);
    void SetFocusShown(bool shown);
    bool IsFocusShown() const { return m_Shown; }
    // The pane inside whose focus the border shows.
    void SetFocusPaneID(PaneIDT id) { m_FocusPane = id; }
    PaneIDT GetFocusPaneID() const { return m_FocusPane; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    bool m_Shown = false;
    PaneIDT m_FocusPane = kNoPaneID;
};

// Stand-ins (see above).
class EraseAttachment : public PaneWidget<QWidget> {
public:
    explicit EraseAttachment(PaneInfo const& info = {}, QWidget* parent = nullptr);
};

class PlaceHolder : public View {
public:
    explicit PlaceHolder(PaneInfo const& info = {}, QWidget* parent = nullptr) : View(info, parent) {}
};

class Printout : public View {
public:
    explicit Printout(PaneInfo const& info = {}, QWidget* parent = nullptr) : View(info, parent) {}
};

// Registers the framework's classes: the pane classes above and the landed
// ones by their class IDs, and the tab group commander 'tabg'.
void RegisterFrameworkClasses();

} // namespace fw
