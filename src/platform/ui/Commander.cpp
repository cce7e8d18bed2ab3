/*
 * Keeps one process-wide target and routes commands, status questions and keys from it up the
 * super commander links until one answers. An event filter on a commander's widget turns Qt focus
 * events into target switches, while a switch made by code moves Qt's focus in return. The two
 * directions meet in SwitchTarget, which records the new target before it calls out, so the focus
 * events it causes find nothing left to do.
 */
#include "platform/ui/Commander.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>

namespace fw {

namespace {
Commander* gTarget = nullptr;
Commander* gTop = nullptr;
} // namespace

// Follows Qt's keyboard focus on a commander's widget. A child of the widget,
// so it goes with it.
class CommanderFocusWatch : public QObject {
public:
    // The widget is the QObject parent and deletes the watch, which nulls the commander's m_Watch.
    CommanderFocusWatch(Commander* c, QWidget* w) : QObject(w), m_Commander(c) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FocusIn)
            m_Commander->FocusGained();
        else if (e->type() == QEvent::FocusOut)
            m_Commander->FocusLost(static_cast<QFocusEvent*>(e)->reason());
        else if (e->type() == QEvent::KeyPress)
            return TabKey(static_cast<QKeyEvent*>(e));
        return false;
    }

    // Tab and Shift-Tab reach the target as keys before Qt's focus chain
    // takes them, so that a commander of the chain (a tab group) decides
    // where the keyboard goes; Qt moves the focus when none does.
    bool TabKey(QKeyEvent* e)
    {
        bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
        // Tab with Control or Alt held, or typed when this commander is not the target, stays with
        // Qt.
        if (!tab || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0 || !m_Commander->IsTarget())
            return false;
        KeyEvent key;
        if (!TranslateKey(*e, &key) || !m_Commander->ProcessKeyPress(key))
            return false;
        e->accept();
        return true;
    }

private:
    Commander* m_Commander;
};

Commander::Commander(Commander* super)
{
    SetSuperCommander(super);
}

Commander::~Commander()
{
    if (gTarget == this)
        gTarget = nullptr;
    if (gTop == this)
        gTop = nullptr;
    // A null m_Watch means no widget was bound or it has been destroyed, so m_FocusWidget may be
    // dereferenced only after this test.
    if (m_Watch) {
        m_FocusWidget->removeEventFilter(m_Watch);
        delete m_Watch.data();
    }
    // Clears the links directly: SetSuperCommander would erase from m_Subs while this loop walks
    // it.
    for (Commander* sub : m_Subs)
        sub->m_Super = nullptr;
    if (m_Super != nullptr)
        std::erase(m_Super->m_Subs, this);
}

void Commander::SetSuperCommander(Commander* super)
{
    if (super == m_Super)
        return;
    // A chain must not loop back to this commander.
    for (Commander* c = super; c != nullptr; c = c->m_Super)
        if (c == this)
            throw Error(err_Assertion, "a commander cannot be its own super commander");
    // The loop check comes before any change, so a throw leaves the old chain intact. With B under
    // A, putting A under B walks B, then A, and throws.
    if (m_Super != nullptr)
        std::erase(m_Super->m_Subs, this);
    m_Super = super;
    if (super != nullptr)
        super->m_Subs.push_back(this);
}

void Commander::SetFocusWidget(QWidget* widget)
{
    if (m_Watch) {
        m_FocusWidget->removeEventFilter(m_Watch);
        delete m_Watch.data();
    }
    m_FocusWidget = widget;
    if (widget != nullptr) {
        auto* watch = new CommanderFocusWatch(this, widget);
        widget->installEventFilter(watch);
        m_Watch = watch;
    }
}

Commander* Commander::GetTarget()
{
    return gTarget;
}

void Commander::SwitchTarget(Commander* c)
{
    if (c == gTarget)
        return;
    Commander* old = gTarget;
    // Set before the callbacks and focus calls: the old widget's FocusOut then finds another
    // target in FocusLost, and the new widget's FocusIn returns at the equality test above.
    gTarget = c;
    if (old != nullptr)
        old->DontBeTarget();
    if (gTarget != c) // DontBeTarget chose another target
        return;
    if (c != nullptr)
        c->BeTarget();
    // BeTarget may have switched again; that nested call has already placed the focus, so this one
    // must not move it.
    if (gTarget != c)
        return;
    QWidget* w = c != nullptr && c->m_Watch ? c->m_FocusWidget : nullptr;
    if (w != nullptr) {
        if (!w->hasFocus())
            w->setFocus(Qt::OtherFocusReason);
    } else if (old != nullptr && old->m_Watch && old->m_FocusWidget->hasFocus()) {
        old->m_FocusWidget->clearFocus();
    }
}

bool Commander::IsOnDuty() const
{
    for (Commander* c = gTarget; c != nullptr; c = c->m_Super)
        if (c == this)
            return true;
    return false;
}

void Commander::SetTopCommander(Commander* top)
{
    gTop = top;
}

Commander* Commander::GetTopCommander()
{
    return gTop;
}

bool Commander::ObeyCommand(CommandT command, void* param)
{
    return m_Super != nullptr ? m_Super->ObeyCommand(command, param) : false;
}

void Commander::FindCommandStatus(CommandT command, CommandStatus& status)
{
    if (m_Super != nullptr)
        m_Super->FindCommandStatus(command, status);
    else
        status.enabled = false;
}

bool Commander::HandleKeyPress(KeyEvent const& key)
{
    return m_Super != nullptr ? m_Super->HandleKeyPress(key) : false;
}

CommandStatus Commander::ProcessCommandStatus(CommandT command)
{
    CommandStatus status;
    FindCommandStatus(command, status);
    return status;
}

void Commander::FocusGained()
{
    SwitchTarget(this);
}

void Commander::FocusLost(Qt::FocusReason reason)
{
    // A popup menu or list that opens over the field takes Qt's focus for its
    // time only: the field stays the target.
    if (reason == Qt::PopupFocusReason)
        return;
    // When focus moves from field A to B, Qt sends A's FocusOut first, so the target is briefly
    // null until B's FocusIn sets it.
    if (gTarget == this)
        SwitchTarget(nullptr);
}

Commander* FirstCommander()
{
    if (Commander* t = Commander::GetTarget())
        return t;
    // The cast yields null both when no window is active and when the active one is not a
    // Commander.
    if (auto* c = dynamic_cast<Commander*>(QApplication::activeWindow()))
        return c;
    return Commander::GetTopCommander();
}

bool DispatchCommand(CommandT command, void* param)
{
    Commander* c = FirstCommander();
    return c != nullptr && c->ProcessCommand(command, param);
}

CommandStatus DispatchCommandStatus(CommandT command)
{
    Commander* c = FirstCommander();
    return c != nullptr ? c->ProcessCommandStatus(command) : CommandStatus{};
}

} // namespace fw
