// The shipped navigator and tool bar windows through the program's registry:
// each class ID builds its class, the navigator window holds its view, and
// each tool bar window holds the controls of its bar, each sending 1000 plus
// its pane ID, all linked to the listener.
#include "controls/ColorPanes.h"
#include "controls/HelpButtons.h"
#include "controls/Popups.h"
#include "controls/TextFields.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "shell/CommandDispatch.h"
#include "shell/QuarryviewUI.h"
#include "shell/RecordingShellCore.h"
#include "shell/ShellWindows.h"
#include "uisupport/UiTestSupport.h"
#include "views/DockFixture.h"
#include "views/DockViews.h"
#include "views/NavgView.h"
#include "views/ToolBars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

// Each test starts from a class registry holding just what CQuarryviewUI::RegisterClasses puts
// there, so windows are built through the program's own registrations. The commander app serves as
// the super commander of the windows made from layouts.
class DockLayoutsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Both registries are emptied first, so that an entry left by an earlier test in the same
        // process cannot hide a class that RegisterClasses fails to register.
        fw::ForgetPaneClasses();
        fw::ForgetCommanderClasses();
        CQuarryviewUI::RegisterClasses();
    }
    ui_test::RecordingCommander app{"app"};
};

// Compares the dynamic type exactly, where dynamic_cast would also accept a derived class. The
// null test comes first because typeid on a dereferenced null pointer throws std::bad_typeid; a
// pane that was not built gives false instead.
template <class T>
bool Is(QWidget* w)
{
    return w != nullptr && typeid(*w) == typeid(T);
}

TEST_F(DockLayoutsTest, EachClassIDBuildsItsClass)
{
    struct Case {
        char const* id;
        std::function<bool(QWidget*)> is;
    };
    std::vector<Case> panes = {{"TBAR", Is<CToolBar>}, {"DGTB", Is<CDragToolBar>}, {"DPTB", Is<CDropToolBar>},
                               {"INFO", Is<CDockInfo>}};
    // Declared before the owning pointers so that it is destroyed after them. A Qt parent deletes
    // the children it still has, so a parent dying first would leave a unique_ptr deleting its
    // pane a second time.
    fw::View holder;
    for (auto const& c : panes) {
        SCOPED_TRACE(c.id);
        fw::ClassIDT id = fw::ClassIDOfText(QString::fromLatin1(c.id));
        std::unique_ptr<QWidget> w(fw::CreatePane(fw::MakePaneInfo(42, id), &holder));
        EXPECT_TRUE(c.is(w.get()));
        EXPECT_EQ(fw::PaneOf(w.get())->GetClassID(), id);
    }
    std::unique_ptr<QWidget> tabs(fw::CreatePane(fw::MakePaneInfo(331, CDockTabs::class_ID), &holder));
    EXPECT_TRUE(Is<CDockTabs>(tabs.get()));
    // The two window classes are built without a parent, unlike the panes above, which go into
    // holder.
    std::unique_ptr<QWidget> nav(fw::CreatePane(fw::MakePaneInfo(10300, CFNavWindow::class_ID), nullptr));
    EXPECT_TRUE(Is<CFNavWindow>(nav.get()));
    std::unique_ptr<QWidget> bar(fw::CreatePane(fw::MakePaneInfo(2000, CFBarWindow::class_ID), nullptr));
    EXPECT_TRUE(Is<CFBarWindow>(bar.get()));
}

TEST_F(DockLayoutsTest, TheNavigatorWindowHoldsTheNavigatorBelowItsCaption)
{
    std::unique_ptr<fw::Window> w(fw::MakeWindow(kNavigatorWindowLayout, &app));
    ASSERT_NE(w, nullptr) << fw::LastLayoutError();
    ASSERT_NE(dynamic_cast<CFNavWindow*>(w.get()), nullptr);
    EXPECT_EQ(w->GetSuperCommander(), &app);
    auto* view = fw::FindPaneByID<CNavgView>(w.get(), kNavigatorViewPane);
    ASSERT_NE(view, nullptr);
    EXPECT_GE(view->Frame().top(), fw::CaptionBar::kHeight);
}

// The controls of the six bars as the control box sets them.
enum class EKind { Icon, Toggle, Bevel, Field, Colour, Popup, Paper };

// One expected control: its pane ID inside the bar and the class it must have, as tested by
// IsKind.
struct SControl {
    int pane;
    EKind kind;
};

// Casts from the widget and accepts derived classes, unlike Is above. The switch has no default,
// so a compiler can warn when a new kind is left out; the final return serves a value outside the
// enumerators.
bool IsKind(fw::Pane* p, EKind kind)
{
    QWidget* w = p->Widget();
    switch (kind) {
    case EKind::Icon: return dynamic_cast<CHelpCicnButton*>(w) != nullptr;
    case EKind::Toggle: return dynamic_cast<CHelpToggleButton*>(w) != nullptr;
    case EKind::Bevel: return dynamic_cast<CHelpBevelButton*>(w) != nullptr;
    case EKind::Field: return dynamic_cast<CEditText*>(w) != nullptr;
    case EKind::Colour: return dynamic_cast<CGAColorSwatchControl*>(w) != nullptr;
    case EKind::Popup: return dynamic_cast<fw::PopupMenu*>(w) != nullptr;
    case EKind::Paper: return dynamic_cast<CPageBevelButton*>(w) != nullptr;
    }
    return false;
}

TEST_F(DockLayoutsTest, EachToolBarWindowHoldsItsBarsControls)
{
    using K = EKind;
    // The row index is the bar number given to ToolBarWindowLayout, so the rows must stay in that
    // order, and kToolBarCount must not grow past the six rows without a new one here. The loop
    // looks up the listed panes; a control on a bar but not listed, such as 122, is not noticed by
    // it.
    std::vector<std::vector<SControl>> const bars = {
        {{101, K::Icon}, {102, K::Bevel}},
        {{104, K::Toggle}, {141, K::Toggle}, {105, K::Toggle}, {142, K::Toggle}, {106, K::Bevel}},
        {{132, K::Toggle}, {110, K::Icon}, {112, K::Icon}, {108, K::Toggle}, {109, K::Toggle}, {113, K::Icon},
         {111, K::Popup}},
        {{114, K::Toggle}, {115, K::Toggle}, {116, K::Field}},
        {{139, K::Toggle}, {140, K::Bevel}, {135, K::Toggle}, {117, K::Icon}, {118, K::Icon}, {119, K::Icon},
         {130, K::Paper}},
        {{120, K::Toggle}, {123, K::Toggle}, {147, K::Toggle}, {124, K::Toggle}, {125, K::Toggle}, {126, K::Field},
         {136, K::Field}, {128, K::Colour}, {138, K::Colour}, {133, K::Toggle}, {143, K::Toggle}, {144, K::Toggle},
         {145, K::Toggle}},
    };
    for (int k = 0; k < kToolBarCount; ++k) {
        SCOPED_TRACE(k);
        std::unique_ptr<fw::Window> w(fw::MakeWindow(ToolBarWindowLayout(k), &app));
        ASSERT_NE(w, nullptr) << fw::LastLayoutError();
        ASSERT_NE(dynamic_cast<CFBarWindow*>(w.get()), nullptr);
        // Bar 2, for example, has window ID 2200, the number that CloseToolBarWindow is given in
        // the last test of these.
        EXPECT_EQ(w->GetPaneID(), 2000 + 100 * k);
        EXPECT_FALSE(w->windowTitle().isEmpty());
        auto* bar = fw::FindPaneByID<CToolBar>(w.get(), kToolBarWindowBarPane);
        ASSERT_NE(bar, nullptr);
        // The bar's frame is in window coordinates. Its top-left is also added to each control's
        // geometry below, which is relative to the bar, before comparing with the window's
        // rectangle.
        EXPECT_GE(bar->Frame().top(), fw::CaptionBar::kHeight);
        std::vector<fw::PaneIDT> const linked = fw::GetLinkedPaneIDs(w.get());
        for (SControl const& c : bars[size_t(k)]) {
            SCOPED_TRACE(c.pane);
            fw::Pane* p = fw::FindPaneByID(bar, c.pane);
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(IsKind(p, c.kind));
            // Fully inside the window, below the caption.
            EXPECT_TRUE(w->rect().contains(p->Widget()->geometry().translated(bar->Frame().topLeft())));
            // Pane 101 must send 1101 and appear among the linked IDs. Text fields are left out of
            // both checks, and so is a pane that is not an fw::Control.
            if (auto* control = dynamic_cast<fw::Control*>(p);
                control != nullptr && c.kind != K::Field) {
                EXPECT_EQ(control->GetValueMessage(), 1000 + c.pane);
                EXPECT_NE(std::find(linked.begin(), linked.end(), c.pane), linked.end());
            }
        }
        ui_test::RecordingListener listener;
        EXPECT_NO_THROW(fw::LinkListenerToControls(&listener, w.get()));
    }
    // Button 122 sits on bar 5, as in the main window.
    std::unique_ptr<fw::Window> colour(fw::MakeWindow(ToolBarWindowLayout(5), &app));
    ASSERT_NE(colour, nullptr);
    EXPECT_NE(fw::FindPaneByID<CHelpCicnButton>(colour.get(), 122), nullptr);
}

// The navigator tab dropped over the main window, through the program's
// dispatcher: the floating navigator window's top-left goes to the dragged
// item's corner, 16 pixels lower, and the navigator floats.
TEST_F(DockLayoutsTest, ADroppedNavigatorTabPlacesTheWindowSixteenPixelsBelowTheItem)
{
    shell_test::RecordingCoreCalls core;
    CShellWindowsOfApp windows;
    int32_t job = 0, page = 0, separation = 0;
    CCommandDispatch dispatch{core, windows, SContextRow{job, page, separation}};
    // Stands at the top of the command chain and hands each command with its parameter to the
    // dispatcher, so a drop on the window travels the same way as in the program. The pointer must
    // be set before a command arrives.
    struct Forward : fw::Commander {
        CCommandDispatch* to = nullptr;
        bool ObeyCommand(fw::CommandT command, void* param) override { return to->Obey(command, param); }
    } top;
    top.to = &dispatch;

    std::unique_ptr<fw::Window> navigator(fw::MakeWindow(kNavigatorWindowLayout, &top));
    ASSERT_NE(navigator, nullptr) << fw::LastLayoutError();
    windows.RegisterWindow(shellwin::kNavigator, navigator.get());
    fw::Window main(fw::MakePaneInfo(1000), &top);
    main.setGeometry(100, 100, 600, 400);
    // The tabs cover x 0 to 299 and the plain view x 320 to 599, so the drop at (450, 300) lands
    // on the view and not on the tabs the item came from.
    auto* tabs = new CDockTabs(fw::MakePaneInfo(331), 1331, {"Info", "Navigator"}, 1, &main, &main);
    tabs->setGeometry(0, 0, 300, 24);
    (new fw::View(fw::MakePaneInfo(200), &main))->setGeometry(320, 0, 280, 400);
    ASSERT_TRUE(ui_test::ShowAndActivate(&main));

    // The item's rectangle starts 90 left of and 8 above the pointer.
    fw::DragItem item = qvtest::ItemOf(kFlavorNavigatorFromDock, {1});
    AddItemOutline(item, QRect(10, 12, 180, 166), QPoint(100, 20));
    ASSERT_TRUE(qvtest::DropOnWindow(&main, {item}, QPoint(450, 300)));
    // The item's corner is at (450 - 90, 300 - 8) = (360, 292) in the main window, and 16 lower
    // gives (360, 308). mapToGlobal is used instead of adding (100, 100), because the window
    // system may place the window elsewhere.
    EXPECT_EQ(navigator->pos(), main.mapToGlobal(QPoint(450 - 90, 300 - 8 + 16)));
    // The whole list is compared, so a second toggle or another core call would fail as well.
    EXPECT_EQ(core.Operations(), std::vector<std::string>{"ToggleNavigatorWindow()"});
}

// Commands 191 to 196 and the Close command reach the application's tool
// bar windows.
TEST(ToolBarCommands, ToggleAndCloseReachTheToolBarWindows)
{
    std::filesystem::path const home = std::filesystem::path(::testing::TempDir()) / "tool-bar-commands-home";
    std::filesystem::remove_all(home);
    // The emptied home is set before the application object is made, so files from an earlier run
    // cannot affect the starting state.
    setenv("QUARRYVIEW_HOME", home.c_str(), 1);
    // The block below ends the application object's life before the framework is reset a second
    // time.
    ui_test::ResetFramework();
    {
        CQuarryviewUI ui;
        ASSERT_TRUE(ui.Init());
        ui.CreateWindows();
        // Index 2 counts from zero: it is the window with ID 2200, its bar has pane ID 193, and
        // command 193 toggles it.
        auto* window = dynamic_cast<CFBarWindow*>(ui.mToolBarWindows[2]);
        ASSERT_NE(window, nullptr);
        CDragToolBar* bar = window->GetView();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetPaneID(), 193);
        // isHidden reads the bar's own flag, while isVisible would also depend on the window
        // around it. The two toggles must flip the flag and restore it, whatever it was at first.
        bool const shown = !bar->isHidden();
        ui.Dispatch().Obey(193, nullptr);
        EXPECT_EQ(!bar->isHidden(), !shown);
        ui.Dispatch().Obey(193, nullptr);
        EXPECT_EQ(!bar->isHidden(), shown);

        // The window is shown with its bar hidden, so that closing by a mere toggle of the bar
        // would bring the bar back and fail the last check.
        window->Show();
        bar->hide();
        ui.ShellWindows().CloseToolBarWindow(2200);
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(bar->isHidden());
    }
    ui_test::ResetFramework();
}

} // namespace
