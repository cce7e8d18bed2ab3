// The commander chain: who obeys a command or a key.
//
// Commanders form a chain of their own, apart from the widget tree: each has
// a super commander (a field's is usually its window, a window's the
// application; a field in a floating palette may answer to the main window).
// One commander at a time is the target, the one that has the keyboard. A
// commander bound to a widget becomes the target when the widget gets Qt's
// keyboard focus and stops being it (DontBeTarget) when the widget loses the
// focus, whatever the cause; making it the target by code moves the focus.
// Tab and Shift-Tab typed at the target go up the chain as keys first (a tab
// group takes them there); only when nobody handles them does Qt's focus
// chain move the focus.
//
// Commands and keys start at the target and go up the super commanders until
// one obeys: the defaults of ObeyCommand, FindCommandStatus and HandleKeyPress
// hand on to the super commander; the last in the chain obeys nothing and
// disables everything.
#pragma once

#include "platform/ui/Keys.h"
#include "platform/ui/Types.h"

#include <QPointer>

#include <string>
#include <vector>

class QObject;
class QWidget;

namespace fw {

// What a menu shows for a command.
struct CommandStatus {
    bool enabled = false;
    bool usesMark = false;
    char32_t mark = 0; // the mark character (0: none)
    std::string name;  // a new item text, empty to keep the menu's
};

class Commander {
public:
    explicit Commander(Commander* super = nullptr);
    // Leaves the chain: the sub commanders lose their super commander, and a
    // target leaves no target behind (without a DontBeTarget call).
    virtual ~Commander();
    Commander(Commander const&) = delete;
    Commander& operator=(Commander const&) = delete;

    Commander* GetSuperCommander() const { return m_Super; }
    void SetSuperCommander(Commander* super);
    std::vector<Commander*> const& GetSubCommanders() const { return m_Subs; }

    // The widget whose keyboard focus makes this commander the target (null:
    // none, e.g. the application). Set once the widget exists.
    void SetFocusWidget(QWidget* widget);
    QWidget* GetFocusWidget() const { return m_FocusWidget; }

    // The target: the commander that has the keyboard (null: none).
    static Commander* GetTarget();
    // Makes c the target (null: none): the old target's DontBeTarget, then
    // c's BeTarget, and Qt's focus follows to c's widget (or leaves the old
    // target's widget when c has none).
    static void SwitchTarget(Commander* c);
    bool IsTarget() const { return GetTarget() == this; }
    // True for the target and every commander above it.
    bool IsOnDuty() const;

    // The last commander of every chain, where commands start when there is no
    // target and no commander window is active (the application).
    static void SetTopCommander(Commander* top);
    static Commander* GetTopCommander();

    // Obeys the command or hands it on; true when someone obeyed it.
    virtual bool ObeyCommand(CommandT command, void* param);
    // Fills the status of a command or hands the question on. The last in the
    // chain leaves the status disabled.
    virtual void FindCommandStatus(CommandT command, CommandStatus& status);
    // Handles a key or hands it on; true when someone handled it.
    virtual bool HandleKeyPress(KeyEvent const& key);

    // Entry points: start at this commander.
    bool ProcessCommand(CommandT command, void* param = nullptr) { return ObeyCommand(command, param); }
    CommandStatus ProcessCommandStatus(CommandT command);
    bool ProcessKeyPress(KeyEvent const& key) { return HandleKeyPress(key); }

protected:
    virtual void BeTarget() {}
    virtual void DontBeTarget() {}

private:
    friend class CommanderFocusWatch;
    void FocusGained();
    void FocusLost(Qt::FocusReason reason);

    Commander* m_Super = nullptr;
    std::vector<Commander*> m_Subs;
    QWidget* m_FocusWidget = nullptr;
    QPointer<QObject> m_Watch;
};

// Where menu commands and keys start: the target, else the commander of the
// active window, else the top commander (null when there is none).
Commander* FirstCommander();
// A command from a menu or a pane: processed from FirstCommander() upwards.
bool DispatchCommand(CommandT command, void* param = nullptr);
CommandStatus DispatchCommandStatus(CommandT command);

} // namespace fw
