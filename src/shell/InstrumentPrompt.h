// The measuring instrument's prompt as a window: a modal dialog (layout
// 32400) with the text in pane 1, OK (pane 2, 900) and Cancel (pane 3, 901).
// With an instrument attached OK is hidden: the instrument's own button is
// the OK, polled between passes of events.
#pragma once

#include "platform/InstrumentPrompt.h"

class CQVInstrumentPrompt : public CInstrumentPrompt {
public:
    static constexpr int kLayoutID = 32400;
    static constexpr int kOKButton = 2;
    static constexpr int kCancelButton = 3;

    bool RunPrompt(InstrumentPrompt_Type kind, char const* text, std::function<bool()> const& buttonPressed) override;
};

extern CQVInstrumentPrompt gQVInstrumentPrompt;
