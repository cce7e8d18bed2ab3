/*
 * Joins Qt widgets to the framework's panes, so that window layouts can use them as controls,
 * views and text fields. For the value controls a user's action arrives as a Qt signal and is
 * stored with SetValue(), while ValueChanged() copies the stored value into the widget, mostly
 * with Qt's signals blocked so that the copy is not taken for a new action. Radio groups and
 * multi-panel views work as listeners and read the new value through the message parameter.
 * Choices are numbered from 1 in the framework and from 0 in Qt, hence the steps of one between
 * them.
 */
#include "platform/ui/LayerPanes.h"

#include "platform/ui/Graphics.h"
#include "platform/ui/Keys.h"

#include <QComboBox>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace fw {

namespace {

void DrawGraphicInto(QPainter& p, QRect const& frame, uint32_t type, int id, bool scaled)
{
    // The image is looked up at every paint, so one registered or replaced later appears at the
    // next repaint. A missing image draws nothing. Without scaling, the frame is not used and the
    // image keeps its own size at the top left corner.
    QImage image = FindGraphic(type, id);
    if (image.isNull())
        return;
    if (scaled)
        p.drawImage(frame, image);
    else
        p.drawImage(QPoint(0, 0), image);
}

} // namespace

// ---- Radio buttons ----------------------------------------------------------

RadioButton::RadioButton(PaneInfo const& info, MessageT valueMessage, std::string const& title, int32_t value,
                         QWidget* parent)
    : PaneWidget<QRadioButton, Control>(info, parent)
{
    setText(QString::fromStdString(title));
    setAutoExclusive(false); // the group decides
    SetMaxValue(1);
    SetValueMessage(valueMessage);
    {
        // The starting value is set silently, so that no listener takes it for a choice of the
        // user.
        StopBroadcastingScope quiet(*this);
        SetValue(value);
    }
    ValueChanged();
    QObject::connect(this, &QAbstractButton::clicked, [this] {
        DoneTracking(1, true);
        HotSpotResult(1);
    });
}

void RadioButton::HotSpotResult(int16_t)
{
    SetValue(1);
    ValueChanged(); // Qt unchecks a checked radio clicked again
}

void RadioButton::ValueChanged()
{
    QSignalBlocker block(this);
    setChecked(GetValue() != 0);
}

RadioGroup::RadioGroup(PaneInfo const& info, QWidget* parent) : View(info, parent) {}

// The sub-panes must exist by now; a radio button that is not among them has to be added through
// AddRadio().
void RadioGroup::FinishCreateSelf()
{
    for (Pane* p : GetSubPanes())
        if (auto* r = dynamic_cast<RadioButton*>(p))
            AddRadio(r);
}

void RadioGroup::AddRadio(RadioButton* radio)
{
    // Adding a button twice would also register the group twice as its listener.
    if (std::find(m_Radios.begin(), m_Radios.end(), radio) != m_Radios.end())
        return;
    m_Radios.push_back(radio);
    radio->AddListener(this);
    // If several buttons start switched on, the last one added wins and the one before is switched
    // off. The message of that change carries 0, which ListenToMessage() ignores.
    if (radio->GetValue() != 0) {
        if (m_Current != nullptr)
            m_Current->SetValue(0);
        m_Current = radio;
    }
}

// The message does not say who sent it, so the group looks for a button that is on but not
// current. With A current and B clicked, B becomes current first and A is then set to 0; A's own
// message carries 0 and ends at the first test. A parameter that is not null must point to an
// int32_t.
void RadioGroup::ListenToMessage(MessageT, void* param)
{
    if (param == nullptr || *static_cast<int32_t*>(param) == 0)
        return;
    for (RadioButton* r : m_Radios) {
        if (r != m_Current && r->GetValue() != 0) {
            RadioButton* old = m_Current;
            m_Current = r;
            if (old != nullptr)
                old->SetValue(0);
            return;
        }
    }
}

// ---- List box ---------------------------------------------------------------

ListBox::ListBox(PaneInfo const& info, MessageT valueMessage, QWidget* parent)
    : PaneWidget<QListWidget, Control>(info, parent)
{
    SetValueMessage(valueMessage);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Row 0 gives value 1, and Qt's row -1 for no current row gives 0.
    QObject::connect(this, &QListWidget::currentRowChanged, [this](int row) { SetValue(row + 1); });
    QObject::connect(this, &QListWidget::itemDoubleClicked, [this](QListWidgetItem*) {
        if (m_DoubleClick != msg_Nothing) {
            // The parameter points to a local copy, so listeners must read it during the broadcast
            // and not keep the pointer.
            int32_t v = GetValue();
            BroadcastMessage(m_DoubleClick, &v);
        }
    });
}

void ListBox::AppendItem(std::string const& text)
{
    // Blocked so that a change of the current row during the insertion does not reach SetValue().
    QSignalBlocker block(this);
    addItem(QString::fromStdString(text));
    ItemsChanged();
}

std::string ListBox::GetItemText(int item) const
{
    // Items count from 1. For a number out of range Qt returns null, and the caller gets an empty
    // string.
    QListWidgetItem* it = this->item(item - 1);
    return it != nullptr ? it->text().toStdString() : std::string();
}

void ListBox::ItemsChanged()
{
    SetMaxValue(count());
}

void ListBox::ValueChanged()
{
    QSignalBlocker block(this);
    setCurrentRow(GetValue() - 1);
}

// ---- Group boxes ------------------------------------------------------------

GroupBox::GroupBox(PaneInfo const& info, std::string const& title, bool primary, QWidget* parent)
    : PaneWidget<QGroupBox, ViewPane>(info, parent)
{
    setTitle(QString::fromStdString(title));
    setFlat(!primary);
}

CheckBoxGroupBox::CheckBoxGroupBox(PaneInfo const& info, MessageT valueMessage, std::string const& title,
                                   int32_t value, QWidget* parent)
    : PaneWidget<QGroupBox, Control>(info, parent)
{
    setTitle(QString::fromStdString(title));
    // Qt checks a box when it becomes checkable, so the ValueChanged() below is needed even for a
    // value of 0. While the box is unchecked, Qt disables the widgets inside it.
    setCheckable(true);
    SetMaxValue(1);
    SetValueMessage(valueMessage);
    {
        StopBroadcastingScope quiet(*this);
        SetValue(value);
    }
    ValueChanged();
    // clicked comes only from the user.
    QObject::connect(this, &QGroupBox::clicked, [this](bool on) { SetValue(on ? 1 : 0); });
}

void CheckBoxGroupBox::ValueChanged()
{
    QSignalBlocker block(this);
    setChecked(GetValue() != 0);
}

PopupGroupBox::PopupGroupBox(PaneInfo const& info, MessageT valueMessage, std::vector<std::string> const& items,
                             int32_t value, QWidget* parent)
    : PaneWidget<QGroupBox, Control>(info, parent), m_Popup(new QComboBox(this))
{
    for (std::string const& s : items)
        m_Popup->addItem(QString::fromStdString(s));
    m_Popup->move(8, 0);
    // Sized after the items are in, so that the popup's width can allow for their texts.
    m_Popup->adjustSize();
    SetMaxValue(int32_t(items.size()));
    SetValueMessage(valueMessage);
    {
        StopBroadcastingScope quiet(*this);
        SetValue(value);
    }
    ValueChanged();
    // activated comes only from the user.
    QObject::connect(m_Popup, &QComboBox::activated, [this](int index) { SetValue(index + 1); });
}

void PopupGroupBox::ValueChanged()
{
    QSignalBlocker block(m_Popup);
    // Value 0 gives index -1, which leaves the popup with no item chosen.
    m_Popup->setCurrentIndex(GetValue() - 1);
}

// ---- Tab groups -------------------------------------------------------------

namespace {
// Walks the commanders depth first, each one ahead of its own sub-commanders; this order is the
// order in which Tab visits them. Those without a focus widget are left out, but their
// sub-commanders are still searched.
void CollectCommanders(Commander* c, std::vector<Commander*>& out)
{
    for (Commander* sub : c->GetSubCommanders()) {
        if (QWidget* w = sub->GetFocusWidget(); w != nullptr)
            out.push_back(sub);
        CollectCommanders(sub, out);
    }
}
} // namespace

bool TabGroup::RotateTarget(bool backward)
{
    std::vector<Commander*> ring;
    CollectCommanders(this, ring);
    // Hidden and disabled fields drop out at each key press, so the ring follows the window's
    // present state. The focus widget cannot be null here, since CollectCommanders() took only
    // commanders that have one.
    std::erase_if(ring, [](Commander* c) {
        QWidget* w = c->GetFocusWidget();
        return !w->isVisible() || !w->isEnabled();
    });
    auto it = std::find(ring.begin(), ring.end(), GetTarget());
    // If the current target is not in the ring there is no place to step from, and
    // HandleKeyPress() passes the Tab on.
    if (ring.empty() || it == ring.end())
        return false;
    std::ptrdiff_t n = std::ptrdiff_t(ring.size());
    // Going back adds n - 1 instead of subtracting 1, so the index never turns negative: with
    // three fields, back from 0 is (0 + 2) % 3 = 2 and forward from 2 is (2 + 1) % 3 = 0.
    std::ptrdiff_t i = ((it - ring.begin()) + (backward ? n - 1 : 1)) % n;
    SwitchTarget(ring[size_t(i)]);
    return true;
}

bool TabGroup::HandleKeyPress(KeyEvent const& key)
{
    // Tab with Command or Option is left to the commanders further up, as is a Tab that could not
    // move the target.
    if (key.charCode == char_Tab && (key.modifiers & (kCmdKey | kOptionKey)) == 0 &&
        RotateTarget((key.modifiers & kShiftKey) != 0))
        return true;
    return Commander::HandleKeyPress(key);
}

TabGroupView::TabGroupView(PaneInfo const& info, Commander* super, QWidget* parent)
    : View(info, parent), m_TabGroup(new TabGroup(super))
{
}

TabGroupView::~TabGroupView()
{
    // The fields (sub-panes, deleted after this) leave the chain first.
    for (Commander* sub : std::vector<Commander*>(m_TabGroup->GetSubCommanders()))
        sub->SetSuperCommander(m_TabGroup->GetSuperCommander());
    delete m_TabGroup;
}

// ---- Scrollers --------------------------------------------------------------

Scroller::Scroller(PaneInfo const& info, PaneIDT scrollingViewID, QWidget* parent)
    : PaneWidget<QWidget, ViewPane>(info, parent), m_ViewID(scrollingViewID), m_Area(new QScrollArea(this))
{
    // The view keeps its own size inside the area; where it is larger than the area, it scrolls.
    m_Area->setWidgetResizable(false);
    m_Area->setGeometry(rect());
}

void Scroller::resizeEvent(QResizeEvent* e)
{
    PaneWidget<QWidget, ViewPane>::resizeEvent(e);
    m_Area->setGeometry(rect());
}

void Scroller::FinishCreateSelf()
{
    if (m_ViewID == kNoPaneID)
        return;
    for (Pane* p : GetSubPanes())
        if (p->GetPaneID() == m_ViewID) {
            // Installing the view gives it a new parent, which may change the list being walked,
            // so the loop ends here.
            InstallScrollingView(p->Widget());
            return;
        }
}

void Scroller::InstallScrollingView(QWidget* view)
{
    // QScrollArea deletes its old widget when given another, so the old view is taken out first
    // and kept, hidden, as a child of the scroller. A null view just empties the area.
    if (QWidget* old = m_Area->takeWidget()) {
        old->setParent(this);
        old->hide();
    }
    if (view != nullptr) {
        m_Area->setWidget(view);
        view->show();
        m_Area->horizontalScrollBar()->setValue(0);
        m_Area->verticalScrollBar()->setValue(0);
    }
}

// ---- Slider -----------------------------------------------------------------

Slider::Slider(PaneInfo const& info, MessageT valueMessage, int32_t value, int32_t min, int32_t max, QWidget* parent)
    : PaneWidget<QSlider, Control>(info, Qt::Horizontal, parent)
{
    SetValueMessage(valueMessage);
    {
        StopBroadcastingScope quiet(*this);
        SetMinValue(min);
        SetMaxValue(max);
        SetValue(value);
    }
    // QSlider cuts a value to the range it has at that moment, so both limits must be in place
    // first: with Qt's default maximum of 99, a value of 150 would be shown as 99.
    ValueChanged();
    QObject::connect(this, &QSlider::valueChanged, [this](int v) { SetValue(v); });
}

void Slider::SetMinValue(int32_t min)
{
    Control::SetMinValue(min);
    // Qt may move its own value to fit the new limit; with the signal blocked, that does not
    // overwrite the control's value.
    QSignalBlocker block(this);
    setMinimum(min);
}

void Slider::SetMaxValue(int32_t max)
{
    Control::SetMaxValue(max);
    QSignalBlocker block(this);
    setMaximum(max);
}

void Slider::ValueChanged()
{
    QSignalBlocker block(this);
    setValue(GetValue());
}

void Slider::resizeEvent(QResizeEvent* e)
{
    // The orientation follows the shape at every resize; a square slider is horizontal.
    setOrientation(height() > width() ? Qt::Vertical : Qt::Horizontal);
    PaneWidget<QSlider, Control>::resizeEvent(e);
}

// ---- Icons and pictures -----------------------------------------------------

IconPane::IconPane(PaneInfo const& info, int iconID, QWidget* parent) : PaneWidget<QWidget>(info, parent), m_IconID(iconID)
{
}

void IconPane::SetIconID(int id)
{
    m_IconID = id;
    update();
}

void IconPane::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawGraphicInto(p, rect(), kGraphicColorIcon, m_IconID, true);
}

Picture::Picture(PaneInfo const& info, int pictureID, QWidget* parent) : View(info, parent), m_PictureID(pictureID) {}

void Picture::SetPictureID(int id)
{
    m_PictureID = id;
    update();
}

void Picture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawGraphicInto(p, rect(), kGraphicPicture, m_PictureID, false);
}

PictureControl::PictureControl(PaneInfo const& info, MessageT valueMessage, int pictureID, QWidget* parent)
    : PaneWidget<QWidget, Control>(info, parent), m_PictureID(pictureID)
{
    SetValueMessage(valueMessage);
}

void PictureControl::HotSpotResult(int16_t)
{
    // A click reports the value message and leaves the value as it is.
    BroadcastValueMessage();
}

void PictureControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawGraphicInto(p, rect(), kGraphicPicture, m_PictureID, false);
}

GraphicButton::GraphicButton(PaneInfo const& info, MessageT valueMessage, uint32_t graphicsType, int normalID,
                             int pushedID, QWidget* parent)
    : PaneWidget<QWidget, Control>(info, parent), m_Type(graphicsType), m_Normal(normalID), m_Pushed(pushedID)
{
    SetValueMessage(valueMessage);
}

void GraphicButton::HotSpotAction(int16_t, bool currInside, bool)
{
    // While the mouse is held, the pushed graphic shows only as long as the pointer is inside;
    // DoneTracking() brings the normal one back wherever the button is released.
    m_Pressed = currInside;
    update();
}

void GraphicButton::DoneTracking(int16_t, bool)
{
    m_Pressed = false;
    update();
}

void GraphicButton::HotSpotResult(int16_t)
{
    BroadcastValueMessage();
}

void GraphicButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    DrawGraphicInto(p, rect(), m_Type, m_Pressed ? m_Pushed : m_Normal, true);
}

ControlPane::ControlPane(PaneInfo const& info, MessageT valueMessage, QWidget* parent)
    : PaneWidget<QWidget, Control>(info, parent)
{
    SetValueMessage(valueMessage);
}

void ControlPane::HotSpotResult(int16_t)
{
    BroadcastValueMessage();
}

// ---- Text view --------------------------------------------------------------

TextEditView::TextEditView(PaneInfo const& info, std::string const& text, bool readOnly, QWidget* parent)
    : PaneWidget<QPlainTextEdit>(info, parent)
{
    setReadOnly(readOnly);
    SetText(text);
}

std::string TextEditView::GetText() const
{
    return toPlainText().toStdString();
}

void TextEditView::SetText(std::string const& text)
{
    setPlainText(QString::fromStdString(text));
    ScrollToTopLeft();
}

void TextEditView::ScrollToTopLeft()
{
    // textCursor() returns a copy, so the move takes effect only through setTextCursor(). The
    // scroll bars are set last because setting the cursor can itself scroll the text.
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::Start);
    setTextCursor(c);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
}

void TextEditView::MoveCaretToEnd()
{
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
    ensureCursorVisible();
}

// ---- Multi-panel view and tabs ----------------------------------------------

MultiPanelView::MultiPanelView(PaneInfo const& info, QWidget* parent) : View(info, parent) {}

void MultiPanelView::FinishCreateSelf()
{
    // The panels are the sub-panes that are views, numbered from 1 in their order. A current
    // number of 0 means that there is no panel; clearing first lets the list be built afresh.
    m_Panels.clear();
    for (Pane* p : GetSubPanes())
        if (auto* v = dynamic_cast<View*>(p))
            m_Panels.push_back(v);
    m_Current = 0;
    if (!m_Panels.empty())
        SwitchToPanel(1);
}

View* MultiPanelView::GetPanel(int n) const
{
    return n >= 1 && n <= CountPanels() ? m_Panels[size_t(n - 1)] : nullptr;
}

bool MultiPanelView::SwitchToPanel(int n)
{
    // A number out of range changes nothing, so the panel on show stays.
    if (GetPanel(n) == nullptr)
        return false;
    m_Current = n;
    for (int i = 1; i <= CountPanels(); ++i) {
        View* v = GetPanel(i);
        if (i == n)
            v->Show();
        else
            v->Hide();
    }
    return true;
}

void MultiPanelView::InsertPanel(int n, View* panel)
{
    // With three panels, 9 becomes 4 and appends, while 0 becomes 1 and puts the panel in front.
    n = std::clamp(n, 1, CountPanels() + 1);
    panel->setParent(this);
    m_Panels.insert(m_Panels.begin() + (n - 1), panel);
    // Keeps the same panel on show: if panel 2 is current and one is inserted at 1, the current
    // number becomes 3.
    if (m_Current >= n)
        ++m_Current;
    if (m_Current == 0)
        SwitchToPanel(n);
    else
        panel->Hide();
}

void MultiPanelView::RemovePanel(int n)
{
    View* v = GetPanel(n);
    if (v == nullptr)
        return;
    // The panel leaves the list before it is deleted, so that SwitchToPanel() cannot touch it.
    m_Panels.erase(m_Panels.begin() + (n - 1));
    delete v;
    if (m_Panels.empty()) {
        m_Current = 0;
    } else if (n < m_Current) {
        --m_Current;
    } else if (n == m_Current) {
        // The next panel has moved into the freed number and is shown; after the last one, its
        // predecessor is: removing 3 of 3 gives min(3, 2) = 2.
        SwitchToPanel(std::min(n, CountPanels()));
    }
}

// Renumbers as RemovePanel() does but hands the view back hidden instead of deleting it. The code
// here does not change its parent, so the caller must give it a new one if it is to outlive this
// view.
View* MultiPanelView::TakePanel(int n)
{
    View* v = GetPanel(n);
    if (v == nullptr)
        return nullptr;
    m_Panels.erase(m_Panels.begin() + (n - 1));
    v->Hide();
    if (m_Panels.empty()) {
        m_Current = 0;
    } else if (n < m_Current) {
        --m_Current;
    } else if (n == m_Current) {
        SwitchToPanel(std::min(n, CountPanels()));
    }
    return v;
}

void MultiPanelView::ListenToMessage(MessageT, void* param)
{
    // Any parameter is read as an int32_t panel number, which fits the values that TabsControl
    // counts from 1.
    if (param != nullptr)
        SwitchToPanel(*static_cast<int32_t*>(param));
}

TabsControl::TabsControl(PaneInfo const& info, MessageT valueMessage, std::vector<std::string> const& titles,
                         int32_t value, QWidget* parent)
    : PaneWidget<QTabBar, Control>(info, parent)
{
    // A title's "&" is the word, not a mnemonic marker ("Backup & Output").
    for (std::string const& t : titles)
        addTab(QString::fromStdString(t).replace(QLatin1Char('&'), QLatin1String("&&")));
    // Without titles the range is 0 to 0, and ValueChanged() then asks Qt for index -1, no tab.
    SetMinValue(titles.empty() ? 0 : 1);
    SetMaxValue(int32_t(titles.size()));
    SetValueMessage(valueMessage != msg_Nothing ? valueMessage : msg_TabSwitched);
    {
        StopBroadcastingScope quiet(*this);
        SetValue(value);
    }
    ValueChanged();
    QObject::connect(this, &QTabBar::tabBarClicked, [this](int index) {
        // Qt reports a click beside the tabs as index -1.
        if (index >= 0)
            SetValue(index + 1);
    });
}

void TabsControl::ValueChanged()
{
    QSignalBlocker block(this);
    setCurrentIndex(GetValue() - 1);
}

// ---- Progress, arrows, focus ------------------------------------------------

ProgressBar::ProgressBar(PaneInfo const& info, int32_t value, int32_t min, int32_t max, bool indeterminate,
                         QWidget* parent)
    : PaneWidget<QProgressBar, Control>(info, parent)
{
    setTextVisible(false);
    SetMinValue(min);
    SetMaxValue(max);
    SetValue(value);
    ValueChanged();
    SetIndeterminate(indeterminate);
}

void ProgressBar::SetMinValue(int32_t min)
{
    Control::SetMinValue(min);
    // Qt shows the busy indicator only while its range is 0 to 0, so a new limit is kept in the
    // control alone until SetIndeterminate(false) passes both on.
    if (!m_Indeterminate)
        setMinimum(min);
}

void ProgressBar::SetMaxValue(int32_t max)
{
    Control::SetMaxValue(max);
    if (!m_Indeterminate)
        setMaximum(max);
}

void ProgressBar::SetIndeterminate(bool on)
{
    m_Indeterminate = on;
    if (on) {
        setRange(0, 0); // Qt's busy indicator
    } else {
        setRange(GetMinValue(), GetMaxValue());
        // A change of range can reset Qt's value, so it is copied again from the control.
        ValueChanged();
    }
}

void ProgressBar::ValueChanged()
{
    if (!m_Indeterminate)
        setValue(GetValue());
}

ChasingArrows::ChasingArrows(PaneInfo const& info, QWidget* parent) : PaneWidget<QWidget>(info, parent) {}

void ChasingArrows::showEvent(QShowEvent* e)
{
    PaneWidget<QWidget>::showEvent(e);
    // The timer runs only while the pane is visible, and 0 means none; the test keeps a repeated
    // show event from starting a second one. Eight phases of 100 ms make one turn in 0.8 seconds.
    if (m_Timer == 0)
        m_Timer = startTimer(100);
}

void ChasingArrows::hideEvent(QHideEvent* e)
{
    PaneWidget<QWidget>::hideEvent(e);
    if (m_Timer != 0)
        killTimer(m_Timer);
    m_Timer = 0;
}

void ChasingArrows::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != m_Timer)
        return;
    m_Phase = (m_Phase + 1) % 8;
    update();
}

void ChasingArrows::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int side = std::min(width(), height()) - 2;
    if (side <= 0)
        return;
    QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(palette().color(QPalette::WindowText), std::max(1.5, side / 8.0)));
    // Qt measures arcs in sixteenths of a degree, counterclockwise, so a negative start turns the
    // arrows clockwise: phase 2 gives -1440, or -90 degrees. The two arcs of 120 degrees lie
    // opposite each other with gaps of 60 between them.
    int start = -m_Phase * 45 * 16;
    p.drawArc(r, start, 120 * 16);
    p.drawArc(r, start + 180 * 16, 120 * 16);
}

FocusBorder::FocusBorder(PaneInfo const& info, QWidget* parent) : PaneWidget<QFrame, ViewPane>(info, parent) {}

void FocusBorder::SetFocusShown(bool shown)
{
    m_Shown = shown;
    update();
}

void FocusBorder::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (!m_Shown)
        return;
    QPainter p(this);
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    // The pen is two pixels wide and centred on the line; moving the rectangle in by one keeps the
    // whole stroke inside the widget.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

// ---- Stand-ins --------------------------------------------------------------

EraseAttachment::EraseAttachment(PaneInfo const& info, QWidget* parent) : PaneWidget<QWidget>(info, parent)
{
    // The pane itself shows nothing; its one effect is that Qt fills the parent's background
    // before each paint.
    if (parent != nullptr)
        parent->setAutoFillBackground(true);
    resize(0, 0);
    QWidget::hide();
}

} // namespace fw
