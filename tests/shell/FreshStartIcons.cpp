// The tool strip as a newcomer first sees it: the application object made on
// an empty data root, with no graphic registered beforehand (as in the
// program, where nothing else registers them), gives every icon and toggle
// button of the main window's docked tool bars its picture, drawn.
#include "controls/HelpButtons.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Layout.h"
#include "platform/ui/View.h"
#include "shell/AppOnTempHome.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FreshStartIcons : public shell_test::AppOnTempHome {
protected:
    FreshStartIcons() : AppOnTempHome("fresh-start-icons-home") {}
};

void CollectPanes(QWidget* w, std::vector<fw::Pane*>& out)
{
    if (fw::Pane* p = fw::PaneOf(w))
        out.push_back(p);
    for (QObject* child : w->children())
        if (auto* sub = qobject_cast<QWidget*>(child); sub != nullptr && !sub->isWindow())
            CollectPanes(sub, out);
}

TEST_F(FreshStartIcons, EveryDockedToolBarButtonHasItsPicture)
{
    std::vector<fw::Pane*> panes;
    CollectPanes(Main(), panes);
    int icons = 0, toggles = 0;
    for (fw::Pane* p : panes) {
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
