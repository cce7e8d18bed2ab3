// Help tags: the small tag the system shows beside a control while the mouse
// rests on it. Here a Qt tooltip with the tag's text, placed under the hot
// rectangle and hidden when the pointer leaves it or on request.
#pragma once

#include <QRect>

#include <string>

class QWidget;

namespace fw {

class HelpTagService {
public:
    virtual ~HelpTagService() = default;
    // Whether tags can be shown at all (always, with Qt).
    virtual bool Available() = 0;
    // Shows the text (UTF-8) for the hot rectangle (global coordinates) of
    // the owner widget, replacing a tag on screen.
    virtual void ShowTag(QWidget* owner, QRect const& hotGlobal, std::string const& text) = 0;
    virtual void HideTag() = 0;
};

HelpTagService& HelpTags();
HelpTagService* InstallHelpTagService(HelpTagService* service); // null: the real one

} // namespace fw
