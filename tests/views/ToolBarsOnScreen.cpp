// The tool bars and the navigator window with the window system's own
// events: a caption double-click, and a real Control-drag of a tool bar
// window onto the strip, carried by the platform's drag (X11 under xvfb-run;
// offscreen there is no drag to carry it, and that case is skipped).
#include "DockFixture.h"

#include "controls/Separators.h"
#include "platform/ui/LayerPanes.h"
#include "uisupport/UiTestSupport.h"
#include "views/DockViews.h"
#include "views/ToolBars.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

using qvtest::AppCommander;

// The main window at (100, 100) with the strip along its top and one docked
// bar at 0; the bar's window floating at (300, 500).
struct Screen {
    AppCommander app;
    std::unique_ptr<fw::Window> main;
    CDropToolBar* strip = nullptr;
    CDragToolBar* bar = nullptr;
    std::unique_ptr<CFBarWindow> window;

    Screen()
    {
        main = std::make_unique<fw::Window>(fw::MakePaneInfo(1000), &app);
        main->setGeometry(100, 100, 600, 300);
        strip = new CDropToolBar(fw::MakePaneInfo(kDropToolBarPane), main.get(), main.get());
        strip->setGeometry(0, 0, 600, 32);
        (new fw::View(fw::MakePaneInfo(200), main.get()))->setGeometry(0, 40, 600, 260);
        bar = new CDragToolBar(fw::MakePaneInfo(kFirstDockedBarPane), main.get(), strip);
        bar->setGeometry(0, 0, 150, 32);
        (new CSeparatorDrag(fw::MakePaneInfo(0), bar))->setGeometry(0, 0, 4, 32);
        window = std::make_unique<CFBarWindow>(fw::MakePaneInfo(ToolBarWindowLayout(0)), &app);
        window->SetTitle("Tools");
        window->SetBoundsByProgram(QRect(300, 500, 150, 48));
        window->SetToolBarIndex(0);
        window->SetView(bar);
        bar->SetToolBarIndex(0);
        bar->SetWindow(window.get());
        EXPECT_TRUE(ui_test::ShowAndActivate(main.get()));
    }
    void Float()
    {
        window->Show();
        bar->hide();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

TEST(ToolBarsOnScreen, ACaptionDoubleClickDocksTheBar)
{
    qvtest::LayoutStoreScope store;
    Screen s;
    s.window->RestoreState();
    s.Float();
    ui_test::DoubleClick(s.window->Caption(), QPoint(70, 8));
    QApplication::processEvents();
    EXPECT_FALSE(s.window->isVisible());
    EXPECT_TRUE(s.bar->isVisible());
    EXPECT_FALSE(store.Bar(0).floating);
}

TEST(ToolBarsOnScreen, ACaptionDoubleClickDocksTheNavigator)
{
    AppCommander app;
    CFNavWindow window(fw::MakePaneInfo(kNavigatorWindowLayout), &app);
    window.SetBoundsByProgram(QRect(400, 300, 200, 196));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ui_test::DoubleClick(window.Caption(), QPoint(90, 8));
    ASSERT_EQ(app.obeyed.size(), 1u);
    EXPECT_EQ(app.obeyed[0].command, kCommandToggleNavigator);
}

TEST(ToolBarsOnScreen, AControlDragOfTheWindowOntoTheStripDocksIt)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the platform's drag (run under xvfb-run)";
    qvtest::LayoutStoreScope store;
    Screen s;
    s.window->RestoreState();
    s.Float();
    QApplication::processEvents();

    // Once the drag runs, the pointer goes over the strip at x 400 and is
    // released there (the drag's own loop takes these events).
    QWindow* mainHandle = s.main->windowHandle();
    ASSERT_NE(mainHandle, nullptr);
    bool dropped = false;
    QTimer::singleShot(200, [&] {
        QTest::mouseMove(mainHandle, QPoint(380, 12));
        QTest::qWait(50);
        QTest::mouseMove(mainHandle, QPoint(400, 14));
        QTest::qWait(50);
        QTest::mouseRelease(mainHandle, Qt::LeftButton, Qt::ControlModifier, QPoint(400, 14));
        dropped = true;
    });
    int const d = QApplication::startDragDistance();
    fw::CaptionBar* caption = s.window->Caption();
    ui_test::Press(caption, QPoint(60, 8), Qt::ControlModifier);
    ui_test::MoveHeld(caption, QPoint(60 + d + 4, 8));
    ui_test::MoveHeld(caption, QPoint(60 + d + 12, 10));
    QTest::qWait(500);
    ASSERT_TRUE(dropped);
    // The caption was held 60 right of the window's left: the bar docks with
    // its left 60 left of the pointer.
    EXPECT_FALSE(s.window->isVisible());
    EXPECT_TRUE(s.bar->isVisible());
    EXPECT_EQ(s.bar->Frame().left(), 340);
    EXPECT_FALSE(store.Bar(0).floating);
    ASSERT_FALSE(s.app.obeyed.empty());
    EXPECT_EQ(s.app.obeyed.back().command, kCommandRefreshToolBars);
}

} // namespace
