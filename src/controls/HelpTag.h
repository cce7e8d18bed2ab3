// The help tag of one control: whether its tag is on screen, as far as the
// control knows, and the steps that show and hide it through the layer's
// help-tag service. Every step does nothing while tags are unavailable.
//
// A control whose tag is on screen and that stops being live (disabled,
// hidden, its window deactivated) takes its tag down at once: Qt sends a
// disabled control no mouse moves at which it could.
#pragma once

#include <memory>
#include <string>

class QObject;

namespace fw {
class Pane;
}

class CHelpTag {
public:
    CHelpTag();
    ~CHelpTag();
    CHelpTag(CHelpTag const&) = delete;
    CHelpTag& operator=(CHelpTag const&) = delete;

    bool IsShown() const { return m_Shown; }

    // The buttons' step: without a text nothing changes (a tag on screen
    // stays); a live pane hands its tag to the system (again at every call);
    // a pane that is not live takes down the tag it showed.
    void Show(fw::Pane const& pane, char const* text);
    // Shows the text for a live pane at every call; takes down the tag this
    // control showed when the pane is not live.
    void Display(fw::Pane const& pane, std::string const& text);
    // Leaving, clicking: the flag drops and the system's tag is hidden,
    // whoever showed it.
    void Hide();
    // Takes down the tag only when this control showed it.
    void HideOwn();

private:
    friend class CHelpTagWatch;
    void Watch(fw::Pane const& pane);

    bool m_Shown = false;
    std::unique_ptr<QObject> m_Watch;
};
