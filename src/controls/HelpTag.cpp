/*
 * Puts up and takes down one control's help tag through the shared help-tag service. Display hands
 * the service the text and the widget's screen rectangle, sets the shown flag, and on its first
 * live call installs an event filter. The filter, like Display on a pane no longer live, ends in
 * HideOwn, which acts only on that flag.
 */
#include "controls/HelpTag.h"

#include "controls/HelpTagText.h"
#include "platform/ui/HelpTags.h"
#include "platform/ui/Pane.h"

#include <QEvent>
#include <QWidget>

// Takes the tag down when its control stops being live.
class CHelpTagWatch : public QObject {
public:
    CHelpTagWatch(CHelpTag* tag, fw::Pane const* pane) : m_Tag(tag), m_Pane(pane) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::EnabledChange:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            // Enabling a control also sends EnabledChange; the liveness test keeps its tag up
            // then.
            if (m_Tag->IsShown() && !m_Pane->IsLive())
                m_Tag->HideOwn();
            break;
        default:
            break;
        }
        return false;
    }

private:
    CHelpTag* m_Tag;
    fw::Pane const* m_Pane;
};

namespace {

QRect HotRectangle(fw::Pane const& pane)
{
    QWidget* w = pane.Widget();
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

CHelpTag::CHelpTag() = default;

// Defaulted here because the header only forward-declares QObject, which unique_ptr must see whole
// to delete.
CHelpTag::~CHelpTag() = default;

void CHelpTag::Watch(fw::Pane const& pane)
{
    if (m_Watch)
        return;
    m_Watch = std::make_unique<CHelpTagWatch>(this, &pane);
    pane.Widget()->installEventFilter(m_Watch.get());
}

void CHelpTag::Show(fw::Pane const& pane, char const* text)
{
    if (text == nullptr)
        return;
    Display(pane, text);
}

void CHelpTag::Display(fw::Pane const& pane, std::string const& text)
{
    if (!HelpTagsAvailable())
        return;
    if (pane.IsLive()) {
        Watch(pane);
        fw::HelpTags().ShowTag(pane.Widget(), HotRectangle(pane), text);
        m_Shown = true;
    } else {
        HideOwn();
    }
}

void CHelpTag::Hide()
{
    if (!HelpTagsAvailable())
        return;
    m_Shown = false;
    fw::HelpTags().HideTag();
}

void CHelpTag::HideOwn()
{
    // HideTag names no pane, so without the flag this could remove another control's tag.
    if (!HelpTagsAvailable() || !m_Shown)
        return;
    m_Shown = false;
    fw::HelpTags().HideTag();
}
