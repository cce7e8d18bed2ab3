#include "controls/HelpTag.h"

#include "controls/HelpTagText.h"
#include "platform/ui/HelpTags.h"
#include "platform/ui/Pane.h"

#include <QWidget>

namespace {

QRect HotRectangle(fw::Pane const& pane)
{
    QWidget* w = pane.Widget();
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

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
    if (!HelpTagsAvailable() || !m_Shown)
        return;
    m_Shown = false;
    fw::HelpTags().HideTag();
}
