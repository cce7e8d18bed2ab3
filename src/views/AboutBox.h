// The about box: a dialog box of its own class so that its layout can name
// it. The layout gives the texts; the line under the purpose names the
// program's version, which only the build knows.
#pragma once

#include "platform/ui/DialogBox.h"

#include <string>

class CAboutQuarryviewDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("AQVD");
    // The layout of the about box.
    static constexpr int kLayoutID = 128;
    // The static text that names the version and the toolkit.
    static constexpr fw::PaneIDT kVersionPane = 3;

    explicit CAboutQuarryviewDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    // "Version <program version>, built with Qt <toolkit version>".
    static std::string VersionLine();

    void FinishCreateSelf() override;
};
