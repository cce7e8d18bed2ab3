// The about box: a dialog box of its own class so that its layout can name
// it; what it shows comes from the layout.
#pragma once

#include "platform/ui/DialogBox.h"

class CAboutQuarryviewDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("AQVD");
    // The layout of the about box.
    static constexpr int kLayoutID = 128;

    explicit CAboutQuarryviewDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);
};
