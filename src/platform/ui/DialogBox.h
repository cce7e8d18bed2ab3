// Dialog boxes and the modal dialog handler.
//
// A dialog box is a window that listens to its buttons. Return and Enter
// press its default button, Escape and the window's close box its cancel
// button (a manager dialog names its Done button as the cancel button, so
// that closing the window goes the same way as Done and no window disappears
// behind its owner's back); a dialog without a cancel button closes as any
// window; there Escape presses the default button, the dialog's only way
// out (an OK-only box), so that every dialog closes by Escape. A dialog shown
// while a modal dialog holds the events (a dialog opened from it) becomes
// modal itself for as long as it shows: it is the one that gets the keys and
// clicks, and the one beneath waits until it has gone. A dialog that appears
// is raised and activated, so that it has the keyboard at once; one that
// goes while it has the keyboard hands it on to the modal dialog beneath,
// else to the window it answers to, else to the home window (the program's
// main window), so that the keys work on without a click first, window
// manager or not. A dialog first appears centred over the window it answers
// to (the first shown window up its commander chain, else the home window),
// not where its layout happens to put it. Negative messages and
// the messages of the default and cancel
// buttons go to the super commander as one command whose parameter points
// at a DialogResponse {dialog, the message's parameter}; a dialog without a
// super commander sends nothing.
//
// The layout's root gives the buttons ("defaultButton", "cancelButton": pane
// IDs); the dialog also listens to every control its links name.
#pragma once

#include "platform/ui/Broadcaster.h"
#include "platform/ui/Layout.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace fw {

constexpr MessageT msg_OK = 900;
constexpr MessageT msg_Cancel = 901;

// The command the framework makes up for menu 128 with no item (the menu's
// title): the one command a dialog in front leaves enabled.
constexpr CommandT SyntheticCommand(int menuID, int item)
{
    return -(CommandT(menuID) << 16 | CommandT(item));
}
constexpr CommandT cmd_Menu128Title = SyntheticCommand(128, 0); // -8388608

// The status a dialog in front gives every command: disabled, except the
// title of menu 128.
void DisableAllButMenu128(CommandT command, CommandStatus& status);

class DialogBox;

// The window that takes the keyboard back when the dialogs in front have
// gone (null: none).
void SetHomeWindow(QWidget* window);
QWidget* HomeWindow();

// Completes a click on the control of that ID as the user's would (its
// HotSpotResult); false when there is no such control in root.
bool PressControl(QWidget* root, PaneIDT id);

struct DialogResponse {
    DialogBox* dialog = nullptr;
    void* parameter = nullptr;
};

class DialogBox : public Window, public Listener, public LayoutFinish {
public:
    explicit DialogBox(PaneInfo const& info = {}, Commander* super = nullptr);
    // A dialog deleted while it shows leaves as a hidden one does (the
    // keyboard handed on).
    ~DialogBox() override;

    PaneIDT GetDefaultButtonID() const { return m_DefaultID; }
    PaneIDT GetCancelButtonID() const { return m_CancelID; }
    // Names the buttons (0: none) and listens to them.
    void SetDefaultButton(PaneIDT id);
    void SetCancelButton(PaneIDT id);

    // Presses a live button as a completed click does (its HotSpotResult);
    // false when there is no such control or it is not enabled and visible.
    bool PressButton(PaneIDT id);

    void ListenToMessage(MessageT message, void* param) override;
    bool HandleKeyPress(KeyEvent const& key) override;
    void FinishCreateSelf() override;

    // The response being relayed to the super commander (null outside a relay):
    // a commander told apart a dialog's relayed message from a menu command.
    static DialogResponse const* RelayInProgress();

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    MessageT ButtonMessage(PaneIDT id) const;
    // The button Escape (and Command-period) presses.
    PaneIDT EscapeButton() const { return m_CancelID != kNoPaneID ? m_CancelID : m_DefaultID; }
    // The window the dialog answers to: the first shown window up its
    // commander chain, else the home window (null: none).
    QWidget* Owner() const;
    // Centres the dialog over its owner, within the owner's screen.
    void PlaceOverOwner();

    PaneIDT m_DefaultID = kNoPaneID;
    PaneIDT m_CancelID = kNoPaneID;
    bool m_ModalWhileShown = false; // made modal by showing over a modal dialog
    bool m_Placed = false;          // has appeared: from then on its place is its own
};

// Runs a dialog of layout resID modally: the dialog's window is made with
// this handler as its super commander (whose own super is superCommander),
// is application-modal, and every linked control (and the dialog's relayed
// messages) reach the handler. Each DoDialog handles one pass of events and
// answers the last message heard, 0 for none. The dialog goes with the
// handler. A layout that cannot be made throws Error(err_Assertion).
class ModalDialogHandler : public Commander, public Listener {
public:
    ModalDialogHandler(int resID, Commander* superCommander);
    ~ModalDialogHandler() override;

    Window* GetDialog() const { return m_Dialog; }
    MessageT DoDialog();

    bool ObeyCommand(CommandT command, void* param) override;
    void ListenToMessage(MessageT message, void* param) override;

    // A test's stand-in for the operator: with a driver installed DoDialog
    // runs no events but calls driver(dialog, step) with steps 0, 1, 2...
    // The driver fills panes and presses buttons through SetValue (their
    // messages are heard as usual) or answers a message itself (non-zero).
    // A loop that asks past stepLimit steps throws Error(err_Assertion).
    using TestDriver = std::function<MessageT(Window* dialog, int step)>;
    static void SetTestDriver(TestDriver driver, int stepLimit = 100);

private:
    Window* m_Dialog = nullptr;
    MessageT m_Message = msg_Nothing;
    int m_Step = 0;
    std::unique_ptr<QTimer> m_Wake;
};

} // namespace fw
