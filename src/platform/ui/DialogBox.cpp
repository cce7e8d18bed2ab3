#include "platform/ui/DialogBox.h"

#include "platform/ui/Control.h"
#include "platform/ui/Keys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <string>

namespace fw {

namespace {

thread_local DialogResponse const* gRelay = nullptr;

ModalDialogHandler::TestDriver& Driver()
{
    static ModalDialogHandler::TestDriver driver;
    return driver;
}
int gStepLimit = 100;

// Puts back the relay in progress when a relay ends, also by an exception.
class RelayScope {
public:
    explicit RelayScope(DialogResponse const* r) : m_Was(gRelay) { gRelay = r; }
    ~RelayScope() { gRelay = m_Was; }
    RelayScope(RelayScope const&) = delete;
    RelayScope& operator=(RelayScope const&) = delete;

private:
    DialogResponse const* m_Was;
};

enum class DialogKey { None, Default, Cancel };

DialogKey KindOfKey(KeyEvent const& key)
{
    bool cmd = (key.modifiers & kCmdKey) != 0;
    if (!cmd && (key.charCode == char_Return || key.charCode == char_Enter))
        return DialogKey::Default;
    if (!cmd && key.charCode == char_Escape && key.keyCode != vkey_Clear)
        return DialogKey::Cancel;
    if (cmd && key.charCode == '.')
        return DialogKey::Cancel;
    return DialogKey::None;
}

} // namespace

namespace {
QPointer<QWidget> gHomeWindow;
} // namespace

void SetHomeWindow(QWidget* window)
{
    gHomeWindow = window;
}

QWidget* HomeWindow()
{
    return gHomeWindow.data();
}

void DisableAllButMenu128(CommandT command, CommandStatus& status)
{
    status.enabled = command == cmd_Menu128Title;
}

bool PressControl(QWidget* root, PaneIDT id)
{
    auto* c = FindPaneByID<Control>(root, id);
    if (c == nullptr)
        return false;
    c->HotSpotResult(1);
    return true;
}

// ---- DialogBox --------------------------------------------------------------

DialogBox::DialogBox(PaneInfo const& info, Commander* super) : Window(info, super)
{
    // Inside a load the layout names the buttons; they are looked up once
    // the whole layout is built.
    m_DefaultID = LayoutInt("defaultButton", kNoPaneID);
    m_CancelID = LayoutInt("cancelButton", kNoPaneID);
}

DialogBox::~DialogBox()
{
    if (isVisible())
        hide();
}

DialogResponse const* DialogBox::RelayInProgress()
{
    return gRelay;
}

void DialogBox::FinishCreateSelf()
{
    LinkListenerToControls(this, this);
    SetDefaultButton(m_DefaultID);
    SetCancelButton(m_CancelID);
}

void DialogBox::SetDefaultButton(PaneIDT id)
{
    if (Pane* old = m_DefaultID != kNoPaneID ? FindPaneByID(this, m_DefaultID) : nullptr)
        if (auto* b = qobject_cast<QPushButton*>(old->Widget()))
            b->setDefault(false);
    m_DefaultID = id;
    if (auto* c = id != kNoPaneID ? FindPaneByID<Control>(this, id) : nullptr) {
        c->AddListener(this);
        if (auto* b = qobject_cast<QPushButton*>(c->Widget()))
            b->setDefault(true);
    }
}

void DialogBox::SetCancelButton(PaneIDT id)
{
    m_CancelID = id;
    if (auto* c = id != kNoPaneID ? FindPaneByID<Control>(this, id) : nullptr)
        c->AddListener(this);
}

MessageT DialogBox::ButtonMessage(PaneIDT id) const
{
    if (id == kNoPaneID)
        return msg_Nothing;
    auto* c = FindPaneByID<Control>(const_cast<DialogBox*>(this), id);
    return c != nullptr ? c->GetValueMessage() : msg_Nothing;
}

bool DialogBox::PressButton(PaneIDT id)
{
    if (id == kNoPaneID)
        return false;
    auto* c = FindPaneByID<Control>(this, id);
    if (c == nullptr || !c->Widget()->isVisibleTo(this) || !c->Widget()->isEnabled())
        return false;
    c->HotSpotResult(1);
    return true;
}

void DialogBox::ListenToMessage(MessageT message, void* param)
{
    bool relayed = message < 0 ||
                   (message != msg_Nothing && (message == ButtonMessage(m_DefaultID) || message == ButtonMessage(m_CancelID)));
    Commander* super = GetSuperCommander();
    if (!relayed || super == nullptr)
        return;
    DialogResponse response{this, param};
    RelayScope scope(&response);
    super->ProcessCommand(message, &response);
}

bool DialogBox::HandleKeyPress(KeyEvent const& key)
{
    switch (KindOfKey(key)) {
    case DialogKey::Default:
        if (PressButton(m_DefaultID))
            return true;
        break;
    case DialogKey::Cancel:
        if (PressButton(EscapeButton()))
            return true;
        break;
    case DialogKey::None:
        break;
    }
    return Window::HandleKeyPress(key);
}

void DialogBox::keyPressEvent(QKeyEvent* e)
{
    // Keys no field took (the dialog itself or a plain button has the focus).
    KeyEvent key;
    if (TranslateKey(*e, &key)) {
        DialogKey kind = KindOfKey(key);
        if ((kind == DialogKey::Default && PressButton(m_DefaultID)) ||
            (kind == DialogKey::Cancel && PressButton(EscapeButton()))) {
            e->accept();
            return;
        }
    }
    Window::keyPressEvent(e);
}

void DialogBox::setVisible(bool visible)
{
    if (visible && !isVisible() && isWindow() && windowModality() == Qt::NonModal) {
        // Over a modal dialog a plain window is blocked: it would show, and
        // neither typing nor clicks nor its own buttons would reach it.
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal != this) {
            setWindowModality(Qt::ApplicationModal);
            m_ModalWhileShown = true;
        }
    }
    bool const appearing = visible && !isVisible();
    bool const leaving = !visible && isVisible() && isActiveWindow();
    if (appearing && isWindow() && !m_Placed) {
        // Before the window is mapped: it appears in its place at once. Once
        // shown it keeps whatever place it has, the operator's included.
        m_Placed = true;
        PlaceOverOwner();
    }
    Window::setVisible(visible);
    if (appearing && isWindow()) {
        // A dialog the operator just opened has the keyboard: typing and
        // Escape go to it without a click first, window manager or not.
        raise();
        activateWindow();
    }
    if (!visible && m_ModalWhileShown) {
        m_ModalWhileShown = false;
        setWindowModality(Qt::NonModal);
    }
    if (leaving) {
        // The modal dialog beneath, else the window the dialog answers to
        // (the first window up its commander chain), else home.
        QWidget* next = QApplication::activeModalWidget();
        if (next == nullptr)
            next = Owner();
        if (next == nullptr || next == this)
            next = gHomeWindow.data();
        if (next != nullptr && next != this && next->isVisible())
            next->activateWindow();
    }
}

QWidget* DialogBox::Owner() const
{
    for (Commander* c = GetSuperCommander(); c != nullptr; c = c->GetSuperCommander())
        if (auto* w = dynamic_cast<QWidget*>(c); w != nullptr && w->isVisible() && w->window() != this)
            return w->window();
    return gHomeWindow.data();
}

// Centred over the owner, within its screen; with no owner shown, on the
// screen under the pointer (else the primary one).
void DialogBox::PlaceOverOwner()
{
    QWidget* owner = Owner();
    QRect over;
    QScreen* screen = nullptr;
    if (owner != nullptr && owner != this && owner->isVisible()) {
        over = owner->frameGeometry();
        screen = owner->screen();
    } else {
        // No window shown yet to answer to (the session's question, Log On
        // and the splash before the main window): the middle of the screen
        // the operator is at, the one under the pointer.
        screen = QGuiApplication::screenAt(QCursor::pos());
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        if (screen == nullptr)
            return;
        over = screen->availableGeometry();
    }
    QSize const size = frameGeometry().size();
    QPoint at(over.left() + (over.width() - size.width()) / 2, over.top() + (over.height() - size.height()) / 2);
    // Whole on the screen where it fits, its top left on it where not.
    if (screen != nullptr) {
        QRect const room = screen->availableGeometry();
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - size.height())));
    }
    move(at);
}

void DialogBox::closeEvent(QCloseEvent* e)
{
    if (m_CancelID == kNoPaneID) {
        Window::closeEvent(e);
        return;
    }
    // The cancel button decides; the window stays until its owner deletes it.
    e->ignore();
    PressButton(m_CancelID);
}

// ---- ModalDialogHandler -----------------------------------------------------

ModalDialogHandler::ModalDialogHandler(int resID, Commander* superCommander) : Commander(superCommander)
{
    m_Dialog = MakeWindow(resID, this);
    if (m_Dialog == nullptr)
        throw Error(err_Assertion, "dialog " + std::to_string(resID) + " cannot be made: " + LastLayoutError());
    m_Dialog->setWindowModality(Qt::ApplicationModal);
    try {
        LinkListenerToControls(this, m_Dialog);
    } catch (...) {
        delete m_Dialog;
        throw;
    }
    if (!Driver()) {
        // Wakes the pass of events regularly, so a loop that waits for a
        // message also sees the idle time go by.
        m_Wake = std::make_unique<QTimer>();
        m_Wake->start(100);
    }
}

ModalDialogHandler::~ModalDialogHandler()
{
    m_Wake.reset();
    delete m_Dialog;
}

void ModalDialogHandler::SetTestDriver(TestDriver driver, int stepLimit)
{
    Driver() = std::move(driver);
    gStepLimit = stepLimit;
}

MessageT ModalDialogHandler::DoDialog()
{
    m_Message = msg_Nothing;
    if (TestDriver const& driver = Driver()) {
        if (m_Step >= gStepLimit)
            throw Error(err_Assertion, "the dialog loop ran past " + std::to_string(gStepLimit) + " steps");
        MessageT answer = driver(m_Dialog, m_Step++);
        return answer != msg_Nothing ? answer : m_Message;
    }
    if (!m_Dialog->isVisible()) {
        m_Dialog->show();
        m_Dialog->raise();
        m_Dialog->activateWindow();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return m_Message;
}

bool ModalDialogHandler::ObeyCommand(CommandT command, void* param)
{
    DialogResponse const* relay = DialogBox::RelayInProgress();
    if (relay != nullptr && param == relay && relay->dialog == m_Dialog) {
        m_Message = command;
        return true;
    }
    return Commander::ObeyCommand(command, param);
}

void ModalDialogHandler::ListenToMessage(MessageT message, void*)
{
    m_Message = message;
}

} // namespace fw
