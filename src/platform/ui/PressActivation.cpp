#include "platform/ui/PressActivation.h"

#include "platform/ui/DialogBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace fw {

namespace {

struct SPressHook {
    QPointer<QObject> owner;
    std::function<void(QWidget*)> hook;
};

// Sees every press before its widget does (an application filter runs ahead
// of the widget's own handling, which a disabled widget ends).
class PressActivation : public QObject {
public:
    std::vector<SPressHook> hooks;

    PressActivation()
    {
        // Whatever the window system answers ends the request.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            connect(app, &QGuiApplication::focusWindowChanged, this, [this] { m_Last = nullptr; });
    }
    QWidget* Asked() const { return m_Last.data(); }

    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        if ((e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick) || !e->spontaneous()
            || !receiver->isWidgetType())
            return false;
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton)
            return false;
        QWidget* window = static_cast<QWidget*>(receiver)->window();
        Qt::WindowType const type = window->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || QApplication::activePopupWidget() != nullptr
            || (window->windowFlags() & Qt::WindowDoesNotAcceptFocus) || !window->isVisible())
            return false;
        QWindow* handle = window->windowHandle();
        if (handle != nullptr && handle == QGuiApplication::focusWindow())
            return false;
        // A press that did not end at the widget goes on to its parents as
        // the same press: told once.
        if (window == m_Last && me->timestamp() == m_LastTime)
            return false;
        m_Last = window;
        m_LastTime = me->timestamp();
        window->activateWindow();
        std::erase_if(hooks, [](SPressHook const& h) { return h.owner.isNull(); });
        std::vector<SPressHook> const now = hooks; // a hook may add another
        for (SPressHook const& h : now)
            if (!h.owner.isNull())
                h.hook(window);
        return false;
    }

private:
    QPointer<QWidget> m_Last;
    quint64 m_LastTime = 0;
};

PressActivation* ThePressActivation()
{
    static QPointer<PressActivation> filter;
    if (filter.isNull() && QCoreApplication::instance() != nullptr) {
        filter = new PressActivation;
        filter->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
    return filter.data();
}

} // namespace

void AddPressActivationHook(QObject* owner, std::function<void(QWidget* window)> hook)
{
    if (PressActivation* filter = ThePressActivation())
        filter->hooks.push_back(SPressHook{owner, std::move(hook)});
}

QWidget* WindowAskedByPress()
{
    PressActivation* filter = ThePressActivation();
    return filter != nullptr ? filter->Asked() : nullptr;
}

void HandKeyboardBack(QWidget* asker)
{
    // The chooser's list of completions (opened as a path was typed: a
    // window of its own, holding the pointer) is still up when the chooser
    // is accepted, and went only with the chooser object, after the
    // hand-over below: a click in that moment, long on a loaded machine,
    // only closed the list. Pop-ups go first, so that the hand-over's round
    // trip to the window system finds them gone. (Hiding takes a pop-up off
    // the toolkit's stack; the bound only guards against one that stays.)
    for (int left = 8; left > 0 && QApplication::activePopupWidget() != nullptr; --left)
        QApplication::activePopupWidget()->hide();
    QWidget* back = asker != nullptr ? asker->window() : HomeWindow();
    if (back == nullptr || !back->isVisible())
        back = HomeWindow();
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && modal != back)
        back = modal; // the dialog the chooser was asked from
    if (back != nullptr && back->isVisible())
        back->activateWindow();
}

std::optional<bool> WindowWorkedIn(QWidget const* window)
{
    QWidget const* front = QApplication::activeWindow();
    if (front != nullptr ? front->windowType() == Qt::Popup : QApplication::activePopupWidget() != nullptr)
        return std::nullopt;
    return front != nullptr && (front == window || front->windowType() == Qt::Tool);
}

void InstallPressActivation()
{
    ThePressActivation();
}

} // namespace fw
