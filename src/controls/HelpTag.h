// The help tag of one control: whether its tag is on screen, as far as the
// control knows, and the steps that show and hide it through the layer's
// help-tag service. Every step does nothing while tags are unavailable.
#pragma once

#include <string>

namespace fw {
class Pane;
}

class CHelpTag {
public:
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
    bool m_Shown = false;
};
