// The tool strip as a newcomer first sees it: the application object made on
// an empty data root, with no graphic registered beforehand (as in the
// program, where nothing else registers them), gives every icon and toggle
// button of the main window, those of the docked tool bars among them, its
// picture, drawn.
#include "controls/HelpButtons.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Layout.h"
#include "platform/ui/View.h"
#include "shell/AppOnTempHome.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <string>

namespace {

class FreshStartIcons : public shell_test::AppOnTempHome {
protected:
    FreshStartIcons() : AppOnTempHome("fresh-start-icons-home") {}
};

TEST_F(FreshStartIcons, EveryDockedToolBarButtonHasItsPicture)
{
    int icons = 0, toggles = 0;
    for (QWidget* w : Main()->findChildren<QWidget*>()) {
        fw::Pane* p = fw::PaneOf(w);
        if (p == nullptr)
            continue;
        int const n = p->GetPaneID();
        if (auto* icon = dynamic_cast<CHelpCicnButton*>(p)) {
            SCOPED_TRACE("icon button " + std::to_string(n));
            ++icons;
            EXPECT_TRUE(fw::HasGraphic(fw::kGraphicColorIcon, icon->GetNormalIconID())) << icon->GetNormalIconID();
            EXPECT_FALSE(ui_test::IsBlank(ui_test::Grab(icon)));
        } else if (auto* toggle = dynamic_cast<CHelpToggleButton*>(p)) {
            SCOPED_TRACE("toggle " + std::to_string(n));
            ++toggles;
            EXPECT_TRUE(fw::HasGraphic(toggle->GetGraphicsType(), toggle->CurrentGraphic())) << toggle->CurrentGraphic();
            EXPECT_FALSE(ui_test::IsBlank(ui_test::Grab(toggle)));
        }
    }
    // The strip holds both kinds (the gallery's main window shows dozens).
    EXPECT_GT(icons, 0);
    EXPECT_GT(toggles, 0);
}

} // namespace
