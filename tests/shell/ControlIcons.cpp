// The control box's buttons have their pictures: every icon and toggle
// button of the main window, the tool bar windows, the tools window and the
// duplex window, built through the program's registry from the shipped
// layouts, finds the graphic of each state the control box can give it in the
// shipped graphics folder, and draws something.
#include "controls/HelpButtons.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/GraphicsFolder.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "platform/ui/View.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

class ControlIconsTest : public testing::Test {
protected:
    void SetUp() override
    {
        fw::ForgetPaneClasses();
        fw::ForgetCommanderClasses();
        CQuarryviewUI::RegisterClasses();
        fw::SetLayoutFolder(std::string(QV_SOURCE_DIR) + "/resources/layouts/");
        fw::ForgetGraphics();
        // The source tree's folder, so that what is checked is what ships.
        ASSERT_GT(fw::RegisterGraphicsFolder(std::string(QV_SOURCE_DIR) + "/resources/graphics/"), 0);
    }
    void TearDown() override
    {
        fw::SetLayoutFolder({});
        fw::ForgetGraphics();
    }
};

void CollectPanes(QWidget* w, std::vector<fw::Pane*>& out)
{
    if (fw::Pane* p = fw::PaneOf(w))
        out.push_back(p);
    for (QObject* child : w->children())
        if (auto* sub = qobject_cast<QWidget*>(child); sub != nullptr && !sub->isWindow())
            CollectPanes(sub, out);
}

// The graphics of pane n in the order the control box hands them over.
std::vector<int> IconNumbers(int n)
{
    return {1000 + n, 2000 + n, 3000 + n}; // normal, pushed, disabled
}

std::vector<int> ToggleNumbers(int base)
{
    // on, on pressed, on disabled, off, off pressed, off disabled
    return {base, base + 1000, base + 2000, base + 3000, base + 4000, base + 5000};
}

struct SWindowCase {
    int layout;
    int toggleBase;     // added to the pane ID: the first of a toggle's six graphics
    int toggleGraphics; // the duplex window's side toggle is numbered as 100, not by its pane
};

TEST_F(ControlIconsTest, EveryIconAndToggleButtonHasTheGraphicsOfEveryState)
{
    std::vector<SWindowCase> const windows = {
        {1000, 4000, 0}, {2000, 4000, 0}, {2100, 4000, 0}, {2200, 4000, 0}, {2300, 4000, 0},
        {2400, 4000, 0}, {2500, 4000, 0}, {18000, 21000, 0}, {6300, 21000, 100},
    };
    for (SWindowCase const& c : windows) {
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        std::unique_ptr<fw::Window> window(fw::MakeWindow(c.layout, nullptr));
        ASSERT_NE(window, nullptr) << fw::LastLayoutError();
        std::vector<fw::Pane*> panes;
        CollectPanes(window.get(), panes);
        int buttons = 0;
        for (fw::Pane* p : panes) {
            int const n = p->GetPaneID();
            if (auto* icon = dynamic_cast<CHelpCicnButton*>(p)) {
                SCOPED_TRACE("icon button " + std::to_string(n));
                ++buttons;
                EXPECT_EQ(icon->GetNormalIconID(), 1000 + n);
                for (int id : IconNumbers(n))
                    EXPECT_TRUE(fw::HasGraphic(fw::kGraphicColorIcon, id)) << id;
                EXPECT_FALSE(ui_test::IsBlank(ui_test::Grab(icon)));
            } else if (auto* toggle = dynamic_cast<CHelpToggleButton*>(p)) {
                SCOPED_TRACE("toggle " + std::to_string(n));
                ++buttons;
                int const base = c.toggleBase + (c.toggleGraphics != 0 ? c.toggleGraphics : n);
                std::vector<int> const all = ToggleNumbers(base);
                // The layout's on, on pressed, off and off pressed.
                fw::ToggleGraphics const g = toggle->GetGraphics();
                EXPECT_EQ(std::vector<int>({g.on, g.onPressed, g.off, g.offPressed}),
                          std::vector<int>({all[0], all[1], all[3], all[4]}));
                for (int id : all)
                    EXPECT_TRUE(fw::HasGraphic(toggle->GetGraphicsType(), id)) << id;
                for (int value : {0, 1}) {
                    toggle->SetValue(value);
                    EXPECT_TRUE(fw::HasGraphic(toggle->GetGraphicsType(), toggle->CurrentGraphic())) << value;
                    EXPECT_FALSE(ui_test::IsBlank(ui_test::Grab(toggle))) << value;
                }
            }
        }
        EXPECT_GT(buttons, 0);
    }
}

TEST_F(ControlIconsTest, TheBevelButtonsFacesExist)
{
    // The zoom tools: the tool that is on, then the off form of the one shown;
    // the seam: settings 1 to 3, and none.
    for (int id : {4106, 4107, 4110, 7106, 7107, 7110, 21101, 21102, 21103, 23101})
        EXPECT_TRUE(fw::HasGraphic(fw::kGraphicColorIcon, id)) << id;
    // A face drawn on the bevel fits inside it.
    std::unique_ptr<fw::Window> window(fw::MakeWindow(1000, nullptr));
    ASSERT_NE(window, nullptr) << fw::LastLayoutError();
    for (int pane : {106, 140}) {
        auto* bevel = fw::FindPaneByID<fw::BevelButton>(window.get(), pane);
        ASSERT_NE(bevel, nullptr) << pane;
        QImage face = fw::FindGraphic(fw::kGraphicColorIcon, pane == 106 ? 4106 : 21101);
        EXPECT_LT(face.height(), bevel->Frame().height()) << pane;
        EXPECT_LT(face.width(), bevel->Frame().width()) << pane;
    }
    // Before any tool is chosen the zoom tools show the zoom-in tool's off face.
    EXPECT_EQ(fw::FindPaneByID<fw::BevelButton>(window.get(), 106)->GetContentResID(), 7106);
}

double Lightness(QImage const& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).lightnessF();
    return sum / (image.width() * image.height());
}

double Saturation(QImage const& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += QColor(image.pixel(x, y)).hsvSaturationF();
    return sum / (image.width() * image.height());
}

TEST_F(ControlIconsTest, StatesLookApartPressedIsDarkerAndDisabledIsGrey)
{
    // One toggle of a tool bar, one of the tools window, one icon button:
    // (normal, pressed, disabled) of each, on and off for the toggles.
    struct SCase {
        int normal, pressed, disabled;
    };
    std::vector<SCase> const cases = {
        {4104, 5104, 6104}, {7104, 8104, 9104}, {4144, 5144, 6144}, {7144, 8144, 9144},
        {21006, 22006, 23006}, {24006, 25006, 26006}, {1110, 2110, 3110}, {1117, 2117, 3117},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.normal);
        QImage normal = fw::FindGraphic(fw::kGraphicColorIcon, c.normal).convertToFormat(QImage::Format_ARGB32);
        QImage pressed = fw::FindGraphic(fw::kGraphicColorIcon, c.pressed).convertToFormat(QImage::Format_ARGB32);
        QImage disabled = fw::FindGraphic(fw::kGraphicColorIcon, c.disabled).convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(normal.isNull() || pressed.isNull() || disabled.isNull());
        EXPECT_NE(normal, pressed);
        EXPECT_NE(normal, disabled);
        EXPECT_LT(Lightness(pressed), Lightness(normal));
        EXPECT_LT(Saturation(disabled), Saturation(normal));
    }
    // On and off of a toggle look apart too.
    EXPECT_NE(fw::FindGraphic(fw::kGraphicColorIcon, 4104), fw::FindGraphic(fw::kGraphicColorIcon, 7104));
    EXPECT_NE(fw::FindGraphic(fw::kGraphicColorIcon, 21006), fw::FindGraphic(fw::kGraphicColorIcon, 24006));
}

} // namespace
