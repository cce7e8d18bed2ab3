// The navigator's dock: the floating window docks on close and caption
// double-click and saves its bounds; its Control-drag lands only on the drop
// area; the navigator tab's drag floats the navigator where it is dropped,
// anywhere over the main window.
#include "DockFixture.h"

#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "uisupport/LayoutFiles.h"
#include "uisupport/UiTestSupport.h"
#include "views/DockViews.h"
#include "views/NavgView.h"
#include "views/SatelliteViews.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>

namespace {

using qvtest::AppCommander;

constexpr fw::CommandT kDock = 32508;
constexpr fw::CommandT kFloatAt = 32509;

std::vector<AppCommander::SCommand> Commands(std::initializer_list<fw::CommandT> list)
{
    std::vector<AppCommander::SCommand> out;
    for (fw::CommandT c : list)
        out.push_back({c});
    return out;
}

// The floating navigator window, shown at (300, 200), 200 x 196.
struct NavWindow {
    AppCommander app;
    std::unique_ptr<CFNavWindow> window;
    explicit NavWindow(bool withSuper = true)
    {
        window = std::make_unique<CFNavWindow>(fw::MakePaneInfo(kNavigatorWindowLayout),
                                               withSuper ? &app : nullptr);
        window->SetTitle("Navigator");
        window->SetBoundsByProgram(QRect(300, 200, 200, 196));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    fw::CaptionBar* Caption() const { return window->Caption(); }
};

TEST(DockNavigatorWindow, CloseAndCaptionDoubleClickDockAndKeepTheWindow)
{
    struct Case {
        char const* name;
        std::function<void(NavWindow&)> act;
    };
    std::vector<Case> cases = {
        {"close box", [](NavWindow& n) { ui_test::Click(n.Caption(), n.Caption()->CloseBoxRect().center()); }},
        {"caption double-click", [](NavWindow& n) { ui_test::DoubleClick(n.Caption(), QPoint(120, 8)); }},
        {"window system's close",
         [](NavWindow& n) { EXPECT_FALSE(qvtest::WindowSystemClose(n.window.get())); }},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        NavWindow n;
        c.act(n);
        EXPECT_EQ(n.app.obeyed, Commands({kDock}));
        EXPECT_TRUE(n.window->isVisible()); // hiding is the application's
    }
    // Without a super commander nobody hears it and nothing happens.
    NavWindow lone(false);
    ui_test::Click(lone.Caption(), lone.Caption()->CloseBoxRect().center());
    ui_test::DoubleClick(lone.Caption(), QPoint(120, 8));
    EXPECT_TRUE(lone.window->isVisible());
    EXPECT_TRUE(lone.app.obeyed.empty());
}

TEST(DockNavigatorWindow, ControlDragOfTheCaptionStartsTheDockDragAndAControlClickDoesNothing)
{
    qvtest::DragRecorder drags;
    NavWindow n;
    int const d = QApplication::startDragDistance();

    // A Control-click in place: no drag, no command, no move.
    ui_test::Press(n.Caption(), QPoint(60, 8), Qt::ControlModifier);
    ui_test::Release(n.Caption(), QPoint(60, 8), Qt::ControlModifier);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_TRUE(drags.drags.empty());
    EXPECT_TRUE(n.app.obeyed.empty());
    EXPECT_EQ(n.window->pos(), QPoint(300, 200));

    ui_test::Press(n.Caption(), QPoint(60, 8), Qt::ControlModifier);
    ui_test::MoveHeld(n.Caption(), QPoint(60 + d + 3, 8));
    ui_test::MoveHeld(n.Caption(), QPoint(60 + d + 30, 12));
    ui_test::Release(n.Caption(), QPoint(60 + d + 30, 12), Qt::ControlModifier);
    ASSERT_EQ(drags.drags.size(), 1u);
    auto const& drag = drags.drags[0];
    EXPECT_EQ(drag.source, n.window.get());
    ASSERT_EQ(drag.items.size(), 1u);
    ASSERT_TRUE(drag.items[0].HasFlavor(kFlavorNavigatorToDock));
    EXPECT_TRUE(drag.items[0].FlavorData(kFlavorNavigatorToDock)->empty());
    EXPECT_EQ(drag.outline, QRect(0, 0, 200, 196));
    EXPECT_EQ(drag.hotSpot, QPoint(60, 8));
    // The outline travels with the item: dropped with the pointer at (500,
    // 400), the item's rectangle starts 60 left of and 8 above it.
    EXPECT_EQ(ItemBoundsAt(drag.items[0], QPoint(500, 400)), QRect(440, 392, 200, 196));
    EXPECT_EQ(n.window->pos(), QPoint(300, 200)); // the drag is not a move
    EXPECT_TRUE(n.app.obeyed.empty());
}

TEST(DockNavigatorWindow, OperatorBoundsAreSavedUnderKindOneAndNothingWithoutAStore)
{
    qvtest::LayoutStoreScope store;
    NavWindow n;
    n.window->setGeometry(320, 230, 260, 240); // the operator's move and resize
    QApplication::processEvents();
    SWindowPosition p;
    ASSERT_TRUE(store.Fresh().GetWindowPosition(1, &p));
    EXPECT_EQ(p.valid, kWindowPositionSet | kWindowSizeSet);
    EXPECT_EQ(p.stamp, WindowStamp(1)); // the descriptor word handed back
    EXPECT_EQ(QRect(p.left, p.top, p.width, p.height), QRect(320, 230, 260, 240));

    // A program move is no operator's.
    n.window->SetBoundsByProgram(QRect(10, 20, 260, 240));
    QApplication::processEvents();
    EXPECT_EQ(store.Window(1).left, 320);

    gWindowLayout = nullptr;
    n.window->setGeometry(400, 300, 210, 200);
    QApplication::processEvents();
    gWindowLayout = &store.Layout();
    SWindowPosition q = store.Window(1);
    EXPECT_EQ(QRect(q.left, q.top, q.width, q.height), QRect(320, 230, 260, 240));
}

// A stand-in main window: the tab strip 331 over the panel area, the drop
// area where the navigator docks, and a page area elsewhere.
struct DockWindow {
    AppCommander app;
    std::unique_ptr<fw::Window> main;
    CDockTabs* tabs = nullptr;
    CDockInfo* info = nullptr;
    fw::View* page = nullptr;
    std::unique_ptr<fw::View> navigatorWindow; // holds the floating navigator view
    CNavgView* navigator = nullptr;

    DockWindow()
    {
        main = std::make_unique<fw::Window>(fw::MakePaneInfo(1000), &app);
        main->setGeometry(100, 100, 600, 400);
        tabs = new CDockTabs(fw::MakePaneInfo(331), 1331, {"Info", "Notes", "Navigator"}, 1, main.get(),
                             main.get());
        tabs->setGeometry(0, 0, 300, 24);
        info = new CDockInfo(fw::MakePaneInfo(350), main.get(), main.get());
        info->setGeometry(20, 40, 100, 60);
        page = new fw::View(fw::MakePaneInfo(200), main.get());
        page->setGeometry(320, 0, 280, 400);
        navigatorWindow = std::make_unique<fw::View>();
        navigatorWindow->resize(180, 150);
        navigator = new CNavgView(fw::MakePaneInfo(1), navigatorWindow.get());
        navigator->setGeometry(0, 16, 180, 134);
        tabs->SetNavigatorView(navigator);
        tabs->SetNavigatorTab(3);
        EXPECT_TRUE(ui_test::ShowAndActivate(main.get()));
    }
    QPoint TabCentre(int tab) const { return tabs->tabRect(tab - 1).center(); }
};

TEST(DockTabs, DraggingTheNavigatorTabFloatsItWhereItIsDropped)
{
    qvtest::DragRecorder drags;
    DockWindow w;
    int const d = QApplication::startDragDistance();
    QPoint const press = w.TabCentre(3);
    ui_test::Press(w.tabs, press);
    ui_test::MoveHeld(w.tabs, press + QPoint(d + 2, 0));
    ui_test::MoveHeld(w.tabs, press + QPoint(d + 20, 30));
    ui_test::Release(w.tabs, press + QPoint(d + 20, 30));
    ASSERT_EQ(drags.drags.size(), 1u);
    auto const& drag = drags.drags[0];
    EXPECT_EQ(drag.source, w.tabs);
    ASSERT_EQ(drag.items.size(), 1u);
    ASSERT_TRUE(drag.items[0].HasFlavor(kFlavorNavigatorFromDock));
    EXPECT_EQ(*drag.items[0].FlavorData(kFlavorNavigatorFromDock), std::vector<uint8_t>{1});
    // The navigator's enclosing view (180 x 150) centred under the press,
    // its top at the press, 8 pixels taller above and below.
    EXPECT_EQ(drag.outline, QRect(press.x() - 90, press.y() - 8, 180, 166));
    EXPECT_EQ(w.tabs->GetValue(), 1); // the press chose no tab

    // Dropped over the page area, far from the tabs: the item's top-left in
    // global coordinates.
    struct Case {
        char const* name;
        QPoint at; // window coordinates
    };
    for (Case c : {Case{"page area", QPoint(450, 300)}, Case{"tab strip", QPoint(40, 10)},
                   Case{"bare window", QPoint(200, 350)}}) {
        SCOPED_TRACE(c.name);
        w.app.obeyed.clear();
        EXPECT_TRUE(qvtest::DropOnWindow(w.main.get(), drag.items, c.at));
        QPoint const corner = w.main->mapToGlobal(c.at) + QPoint(-90, -8);
        ASSERT_EQ(w.app.obeyed.size(), 1u);
        EXPECT_EQ(w.app.obeyed[0], (AppCommander::SCommand{kFloatAt, corner.x(), corner.y()}));
    }
}

TEST(DockTabs, OnlyTheNavigatorTabDragsAndAStillClickChoosesATab)
{
    qvtest::DragRecorder drags;
    DockWindow w;
    int const d = QApplication::startDragDistance();
    for (int tab : {1, 2}) {
        SCOPED_TRACE(tab);
        QPoint const press = w.TabCentre(tab);
        ui_test::Press(w.tabs, press);
        ui_test::MoveHeld(w.tabs, press + QPoint(d + 10, 0));
        ui_test::Release(w.tabs, press + QPoint(d + 10, 0));
        EXPECT_TRUE(drags.drags.empty());
        EXPECT_EQ(w.tabs->GetValue(), tab); // the framework chose it
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }
    // The navigator tab clicked in place is chosen like any other.
    ui_test::Click(w.tabs, w.TabCentre(3));
    EXPECT_TRUE(drags.drags.empty());
    EXPECT_EQ(w.tabs->GetValue(), 3);
    EXPECT_TRUE(w.app.obeyed.empty());
}

TEST(DockDrops, EachAreaTakesOnlyItsFlavourAndNeedsASuperCommander)
{
    DockWindow w;
    fw::DragItem const vand = qvtest::ItemOf(kFlavorNavigatorToDock);
    fw::DragItem const vanu = qvtest::ItemOf(kFlavorNavigatorFromDock, {1});
    fw::DragItem const ubar = qvtest::ItemOf(kFlavorDockedBar, {0, 0, 0, 1});
    QPoint const onInfo(70, 70);

    EXPECT_TRUE(qvtest::DropOnWindow(w.main.get(), {vand}, onInfo));
    EXPECT_EQ(w.app.obeyed, Commands({kDock}));

    struct Case {
        char const* name;
        fw::DragItem item;
        QPoint at;
    };
    std::vector<Case> refused = {
        {"'vand' over the page", vand, QPoint(450, 300)},
        {"'vand' over the tabs", vand, QPoint(40, 10)},
        {"'ubar' on the drop area", ubar, onInfo},
        {"'ubar' over the page", ubar, QPoint(450, 300)},
    };
    for (auto const& c : refused) {
        SCOPED_TRACE(c.name);
        w.app.obeyed.clear();
        EXPECT_FALSE(qvtest::DropOnWindow(w.main.get(), {c.item}, c.at));
        EXPECT_TRUE(w.app.obeyed.empty());
    }
    // The navigator tab dropped on the drop area floats it (the tabs take it).
    w.app.obeyed.clear();
    EXPECT_TRUE(qvtest::DropOnWindow(w.main.get(), {vanu}, onInfo));
    ASSERT_EQ(w.app.obeyed.size(), 1u);
    EXPECT_EQ(w.app.obeyed[0].command, kFloatAt);

    // The drop area's edges count as inside.
    EXPECT_TRUE(w.info->PointInDropArea(QPoint(100, 60)));
    EXPECT_FALSE(w.info->PointInDropArea(QPoint(101, 30)));

    // Without super commanders the drops are taken and nothing is sent.
    w.app.obeyed.clear();
    w.info->SetSuperCommander(nullptr);
    w.tabs->SetSuperCommander(nullptr);
    qvtest::DropOnWindow(w.main.get(), {vand}, onInfo);
    qvtest::DropOnWindow(w.main.get(), {vanu}, QPoint(450, 300));
    EXPECT_TRUE(w.app.obeyed.empty());
}

TEST(DockDrops, ATabStripThatIsHiddenTakesNothing)
{
    DockWindow w;
    w.tabs->hide();
    EXPECT_FALSE(qvtest::DropOnWindow(w.main.get(), {qvtest::ItemOf(kFlavorNavigatorFromDock, {1})}, QPoint(450, 300)));
    EXPECT_TRUE(w.app.obeyed.empty());
}

TEST(DockLayouts, TheNavigatorWindowHasItsViewAndTheClassesBuildFromLayouts)
{
    fw::RegisterFrameworkClasses();
    RegisterSatelliteViewClasses();
    RegisterDockClasses();
    AppCommander app;
    std::unique_ptr<fw::Window> w(fw::MakeWindow(kNavigatorWindowLayout, &app));
    ASSERT_NE(w, nullptr) << fw::LastLayoutError();
    auto* nav = dynamic_cast<CFNavWindow*>(w.get());
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->GetPaneID(), kNavigatorWindowLayout);
    fw::Pane* view = fw::FindPaneByID(w.get(), kNavigatorViewPane);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetClassID(), fw::FourCharCode("NAVG"));
    // Below the caption, not under it.
    EXPECT_GE(view->Frame().top(), fw::CaptionBar::kHeight);

    ui_test::LayoutFolderScope folder;
    folder.Write(1000, {"wind",
                        1000,
                        QRect(0, 0, 400, 300),
                        {},
                        {{"DOCK", 331, QRect(0, 0, 300, 24), {{"items", "Info\nNotes\nNavigator"}, {"value", "2"}}},
                         {"INFO", 350, QRect(10, 40, 80, 40), {}}}});
    std::unique_ptr<fw::Window> main(fw::MakeWindow(1000, &app));
    ASSERT_NE(main, nullptr) << fw::LastLayoutError();
    auto* tabs = fw::FindPaneByID<CDockTabs>(main.get(), 331);
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->GetValue(), 2);
    EXPECT_EQ(tabs->GetSuperCommander(), main.get());
    auto* info = fw::FindPaneByID<CDockInfo>(main.get(), 350);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetSuperCommander(), main.get());
}

} // namespace
