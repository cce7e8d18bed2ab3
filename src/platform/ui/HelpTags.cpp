/*
 * Shows help tags as Qt tooltips behind a replaceable service: callers go through HelpTags(),
 * which returns what the slot holds, at first the Qt implementation.
 */
#include "platform/ui/HelpTags.h"

#include "platform/ui/Service.h"

#include <QToolTip>
#include <QWidget>

namespace fw {

namespace {

class QtHelpTags : public HelpTagService {
public:
    bool Available() override { return true; }
    void ShowTag(QWidget* owner, QRect const& hotGlobal, std::string const& text) override
    {
        if (owner == nullptr || text.empty()) {
            HideTag();
            return;
        }
        // Qt takes the tag's position in global coordinates but the hot rectangle in the owner's,
        // and hides the tag once the pointer leaves that rectangle.
        QRect hotLocal(owner->mapFromGlobal(hotGlobal.topLeft()), hotGlobal.size());
        QToolTip::showText(hotGlobal.bottomLeft() + QPoint(0, 2), QString::fromStdString(text), owner, hotLocal);
    }
    void HideTag() override { QToolTip::hideText(); }
};

QtHelpTags gQtHelpTags;
ServiceSlot<HelpTagService> gHelpTags(&gQtHelpTags);

} // namespace

HelpTagService& HelpTags()
{
    return gHelpTags.Get();
}

HelpTagService* InstallHelpTagService(HelpTagService* service)
{
    return gHelpTags.Install(service);
}

} // namespace fw
